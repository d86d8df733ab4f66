/*
 * Checks the aid rules as plain calculations, without a database: the value of a one-off
 * write-off, the three-year window and its use in euro, holiday dates and names, the proposal made
 * from an asset card, the one-off note and the reminders. Small builders make the aids and the
 * card, and each test changes the fields it is about. Tests that depend on base rates first clear
 * the downloaded list, so the built-in table supplies the rate. Expected amounts are exact, so a
 * change in rounding shows as a failure.
 */
#include "assets/DeMinimis.h"

#include "assets/DeMinimisRates.h"
#include "assets/FixedAsset.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString S(const char* text) { return QString::fromUtf8(text); }

// The values are chosen so that zlotys divided by the rate give round euro amounts: 4200 at 4.2 is
// 1 000 euro. A rate of 0 stands for a rate not yet known.
TDeMinimisAid Aid(int id, const QDate& granted, const char* pln, double euroRate,
                  TDeMinimisSource source = dmsOther, TDeMinimisState state = dmtEstimated)
{
    TDeMinimisAid aid;
    aid.Id = id;
    aid.CompanyId = 1;
    aid.Source = source;
    aid.State = state;
    aid.GrantDate = granted;
    aid.AssetName = QStringLiteral("Pomoc %1").arg(id);
    aid.ValuePln = M(pln);
    aid.EuroRate = euroRate;
    return aid;
}

// A card written off at once by the de minimis method, entered in June 2025.
TFixedAsset OneOffCard()
{
    // The use and entry dates fall in June 2025, so the write-off month, the grant day and the
    // discount rate in the card tests all follow from that month.
    TFixedAsset card;
    card.Id = 9;
    card.CompanyId = 1;
    card.InventoryNumber = S("ST/2025/009");
    card.Name = S("Koparka");
    card.KstSymbol = S("583");
    card.AcquisitionDate = QDate(2025, 6, 2);
    card.UseDate = QDate(2025, 6, 3);
    card.EntryDate = QDate(2025, 6, 3);
    card.InitialValue = M("100000");
    card.Method = dmOneOffDeMinimis;
    card.Rate = M("20");
    return card;
}

} // namespace

TEST(DeMinimisOneOff, AidValueOfTheWriteOff)
{
    struct TCase {
        const char* Name;
        const char* Initial;
        const char* OneOff;
        QDate Month;
        double Standard, Tax, Discount;
        const char* Expected;
    };
    // For June at 6.73 and tax 32, a rate of 20 gives 1200 / 20 = 60 months of 1 666.67.
    // Discounted at 6.73 / 1200 a month they are worth about 84 714, so the gain is about 15 286,
    // and 32% of it is 4 891.55. With a discount of 0 both paths are worth 100 000 and the aid is
    // 0. A missing value, write-off or rate gives 0 as well.
    const std::vector<TCase> cases = {
        {"no discount: both paths equal", "100000", "100000", QDate(2025, 6, 1), 20, 19, 0, "0"},
        {"June at 6.73, tax 19", "100000", "100000", QDate(2025, 6, 15), 20, 19, 6.73, "2904.36"},
        {"June at 6.73, tax 32", "100000", "100000", QDate(2025, 6, 15), 20, 32, 6.73, "4891.55"},
        {"write-off above the value counts as the value", "100000", "150000", QDate(2025, 6, 1), 20, 32, 6.73,
         "4891.55"},
        {"no value", "0", "100", QDate(2025, 6, 1), 20, 32, 6.73, "0"},
        {"no write-off", "100000", "0", QDate(2025, 6, 1), 20, 32, 6.73, "0"},
        {"no standard rate", "100000", "100000", QDate(2025, 6, 1), 0, 32, 6.73, "0"},
        {"no tax rate", "100000", "100000", QDate(2025, 6, 1), 20, 0, 6.73, "0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDeMinimisRules::OneOffAidValue(M(c.Initial), M(c.OneOff), c.Month, c.Standard, c.Tax, c.Discount),
                  M(c.Expected))
            << c.Name;
}

TEST(DeMinimisOneOff, TheRestStartsInTheJanuaryAfterTheWriteOff)
{
    // The same part written off at once in December and in January: the rest
    // of December's write-off follows the next month (index 1), January's
    // eleven months later (index 12), discounted more, so December's aid is the larger.
    const auto value = [](int month, double standard) {
        // Half of the value is written off at once, so a rest remains whose starting month can be
        // seen in the result. A full write-off would leave nothing to move.
        return TDeMinimisRules::OneOffAidValue(M("60000"), M("30000"), QDate(2025, month, 1), standard, 19, 6);
    };
    // The yearly 6% becomes 0.5% a month, a factor of 1.005. The power k is the number of months
    // between the write-off and the instalment.
    const double monthly = 1.0 + 6.0 / 1200;
    // December: 30 000 at once, the rest in 30 months of 1 000 (rate 20) from index 1.
    double restDecember = 0;
    for (int k = 1; k <= 30; ++k)
        restDecember += 1000 / std::pow(monthly, k);
    // The path without aid: the whole 60 000 in 60 instalments of 1 000. It starts at index 1
    // whatever the month, so one sum serves both comparisons.
    double ordinary = 0;
    for (int k = 1; k <= 60; ++k)
        ordinary += 1000 / std::pow(monthly, k);
    // The aid is the tax saved by the earlier costs: 19% of the write-off plus the discounted
    // rest, less the ordinary path. Rounding comes once, at the end.
    EXPECT_EQ(value(12, 20), TDeMinimisRules::RoundMoney(0.19 * (30000 + restDecember - ordinary)));
    // The same 30 instalments are moved to indexes 12 to 41, which lowers their present value.
    double restJanuary = 0;
    for (int k = 12; k < 12 + 30; ++k)
        restJanuary += 1000 / std::pow(monthly, k);
    EXPECT_EQ(value(1, 20), TDeMinimisRules::RoundMoney(0.19 * (30000 + restJanuary - ordinary)));
    EXPECT_GT(value(12, 20), value(1, 20));

    // A rate of 32 gives 1200 / 32 = 37.5 months, rounded to the even 38.
    double ordinary38 = 0;
    for (int k = 1; k <= 38; ++k)
        ordinary38 += 60000.0 / 38 / std::pow(monthly, k);
    // The instalment is 60 000 / 38, about 1 578.95. The month count is what gets rounded, and the
    // instalments still add up to the full value.
    EXPECT_EQ(TDeMinimisRules::OneOffAidValue(M("60000"), M("60000"), QDate(2025, 6, 1), 32, 19, 6),
              TDeMinimisRules::RoundMoney(0.19 * (60000 - ordinary38)));
}

TEST(DeMinimisWindow, ThreeYearsBackAndTheAidsInThem)
{
    // 2021 has no 29 February, so the start moves back to the 28th.
    EXPECT_EQ(TDeMinimisRules::WindowStart(QDate(2024, 2, 29)), QDate(2021, 2, 28));
    EXPECT_EQ(TDeMinimisRules::WindowStart(QDate(2025, 6, 15)), QDate(2022, 6, 15));
    // An invalid day gives an invalid start and not some default date.
    EXPECT_FALSE(TDeMinimisRules::WindowStart(QDate()).isValid());

    const TDeMinimisAids aids = {
        Aid(1, QDate(2022, 6, 16), "4200", 4.2),                      // 1 000 €, in
        Aid(2, QDate(2022, 6, 15), "4200", 4.2),                      // the window's first day: out
        Aid(3, QDate(2025, 6, 16), "4200", 4.2),                      // after the day: out
        Aid(4, QDate(2025, 6, 15), "8400", 4.2),                      // 2 000 €, in
        Aid(5, QDate(2024, 1, 1), "4200", 4.2, dmsNonDeMinimis),      // never counted
        Aid(6, QDate(2024, 1, 1), "4200", 4.2, dmsOther, dmtCancelled), // cancelled
        Aid(7, QDate(2024, 1, 1), "4200", 0),                         // no rate: 0 €
    };
    const QDate day(2025, 6, 15);
    // The aids with ids 1, 4 and 7 count: 1 000 + 2 000 + 0 euro. The last argument is the id of
    // an aid to leave out, and 0 leaves out none.
    EXPECT_EQ(TDeMinimisRules::UsedEur(aids, day, 0), M("3000"));
    // Leaving out aid 4 takes away its 2 000 euro, as is needed when an aid is weighed against the
    // others.
    EXPECT_EQ(TDeMinimisRules::UsedEur(aids, day, 4), M("1000"));
    EXPECT_EQ(TDeMinimisRules::UsedEur({}, day, 0), Money());

    QList<int> ids;
    // The window ends on the grant day of the aid passed in, and that aid is not listed. Aid 7 is
    // listed although it adds 0 euro, so a missing rate does not hide it.
    for (const TDeMinimisAid& a : TDeMinimisRules::AidsInWindow(aids, aids[3]))
        ids << a.Id;
    EXPECT_EQ(ids, (QList<int>{1, 7}));
}

TEST(DeMinimisWindow, AidsOfTheSameAsset)
{
    TDeMinimisAid own = Aid(1, QDate(2025, 7, 20), "100", 4.2, dmsOneOffDepreciation);
    own.AssetId = 9;
    // An aid from another source for the same asset, the one that should be found.
    TDeMinimisAid grant = Aid(2, QDate(2025, 8, 1), "100", 4.2, dmsOther);
    grant.AssetId = 9;
    TDeMinimisAid cancelled = Aid(3, QDate(2025, 7, 20), "100", 4.2, dmsOneOffDepreciation, dmtCancelled);
    cancelled.AssetId = 9;
    TDeMinimisAid otherAsset = Aid(4, QDate(2025, 7, 20), "100", 4.2, dmsOneOffDepreciation);
    otherAsset.AssetId = 10;
    const TDeMinimisAids aids = {own, grant, cancelled, otherAsset};
    // The aid itself, the cancelled one and the one of asset 10 are left out, which leaves the
    // grant with id 2.
    const TDeMinimisAids found = TDeMinimisRules::AidsOfAsset(aids, own);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].Id, 2);
    // An aid without an asset has nothing to be matched by, so the list is empty.
    EXPECT_TRUE(TDeMinimisRules::AidsOfAsset(aids, Aid(5, QDate(2025, 7, 20), "1", 4.2)).isEmpty());
}

TEST(DeMinimisHoliday, GrantDayNameAndNewAid)
{
    struct TCase {
        QDate Month;
        TDeMinimisGrantDateMode Mode;
        QDate Payment;
        QDate Expected;
    };
    // In first-day mode the payment date is ignored. In payment mode it is used when given;
    // otherwise the grant day is the 20th of the next month, so December 2025 gives 20 January
    // 2026. Without a month there is no grant day, even with a payment date.
    const std::vector<TCase> cases = {
        {QDate(2025, 3, 17), gdmFirstDay, QDate(2025, 4, 10), QDate(2025, 3, 1)},
        {QDate(2025, 3, 1), gdmPayment, QDate(), QDate(2025, 4, 20)},
        {QDate(2025, 12, 31), gdmPayment, QDate(), QDate(2026, 1, 20)},
        {QDate(2025, 3, 1), gdmPayment, QDate(2025, 4, 10), QDate(2025, 4, 10)},
        {QDate(), gdmPayment, QDate(2025, 4, 10), QDate()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDeMinimisRules::HolidayGrantDate(c.Month, c.Mode, c.Payment), c.Expected)
            << c.Month.toString().toStdString();
    // Starting from day 31 must not skip February: the month is moved on first and the 20th is
    // taken in it.
    EXPECT_EQ(TDeMinimisRules::DefaultPaymentDate(QDate(2025, 1, 31)), QDate(2025, 2, 20));

    EXPECT_EQ(TDeMinimisRules::HolidayAidName(QDate(2025, 3, 17), S("  Jan Kowalski ")),
              S("Wakacje składkowe - składki społeczne za 03.2025 (Jan Kowalski)"));
    // A name of spaces only is treated as missing, so no empty parentheses are added.
    EXPECT_EQ(TDeMinimisRules::HolidayAidName(QDate(2025, 3, 17), S(" ")),
              S("Wakacje składkowe - składki społeczne za 03.2025"));

    const TDeMinimisAid aid = TDeMinimisRules::NewHolidayAid(1, 3, S("Jan Kowalski"), QDate(2025, 3, 17),
                                                             M("1600.325"), gdmPayment, QDate());
    EXPECT_EQ(aid.Source, dmsContributionHoliday);
    EXPECT_EQ(aid.State, dmtEstimated);
    EXPECT_EQ(aid.HolidayOwnerId, 3);
    EXPECT_EQ(aid.HolidayMonth, QDate(2025, 3, 1));
    EXPECT_EQ(aid.GrantDate, QDate(2025, 4, 20));
    EXPECT_EQ(aid.Grantor, S("Zakład Ubezpieczeń Społecznych"));
    EXPECT_EQ(aid.AssetName, S("Wakacje składkowe - składki społeczne za 03.2025 (Jan Kowalski)"));
    // The amount is rounded to the grosz, with the half going up: 1600.325 becomes 1600.33.
    EXPECT_EQ(aid.ValuePln, M("1600.33"));
    EXPECT_EQ(aid.EuroRate, 0);
    // An estimated holiday saves without its euro rate.
    EXPECT_EQ(TDeMinimisRules::ValidateAid(aid), QString());
}

TEST(DeMinimisCard, ProposalFromTheCard)
{
    // A list left in memory by an earlier test would replace the built-in table and change the
    // expected rate.
    SetDownloadedBaseRates({});
    // The second argument is the fallback discount rate. The table covers June 2025, so the 9 must
    // not appear in the result.
    const TDeMinimisAid aid = TDeMinimisRules::AidFromAsset(OneOffCard(), 9);
    EXPECT_EQ(aid.Source, dmsOneOffDepreciation);
    EXPECT_EQ(aid.AssetId, 9);
    EXPECT_EQ(aid.AssetName, S("ST/2025/009 Koparka (583)"));
    EXPECT_EQ(aid.OneOffMonth, QDate(2025, 6, 1));
    // The proposed grant day is the 20th of the month after the write-off month, here June.
    EXPECT_EQ(aid.GrantDate, QDate(2025, 7, 20));
    EXPECT_EQ(aid.DiscountRate, M("6.73")); // 5.73 of the built-in table plus one point
    EXPECT_EQ(aid.TaxRate, M("32"));
    EXPECT_EQ(aid.ValuePln, M("4891.55"));
    EXPECT_EQ(aid.Grantor, S("Naczelnik Urzędu Skarbowego właściwy dla podatku dochodowego"));

    TFixedAsset old = OneOffCard();
    old.EntryDate = QDate(2016, 3, 1); // before the built-in table: the fallback rate
    // The fallback is used as it is, without the extra point, and is rounded to four decimals:
    // 2.123456 gives 2.1235.
    EXPECT_EQ(TDeMinimisRules::AidFromAsset(old, 2.123456).DiscountRate, M("2.1235"));
}

TEST(DeMinimisCard, OneOffNote)
{
    SetDownloadedBaseRates({});
    // Today lies before the grant day of 20 July, so no euro rate of the grant day can exist yet.
    const QDate today(2025, 6, 20);
    TFixedAsset linear = OneOffCard();
    // A card with another depreciation method has no one-off aid, so the note is empty.
    linear.Method = dmLinear;
    EXPECT_TRUE(TDeMinimisRules::OneOffInfo({}, linear, {}, today).isEmpty());
    TFixedAsset returned = OneOffCard();
    // A returned asset gets no note either, although its method is still the one-off one.
    returned.DisposalKind = dkReturn;
    returned.DisposalDate = QDate(2025, 8, 1);
    EXPECT_TRUE(TDeMinimisRules::OneOffInfo({}, returned, {}, today).isEmpty());

    // No euro rate at all.
    EXPECT_EQ(TDeMinimisRules::OneOffInfo({}, OneOffCard(), {}, today),
              S("De minimis: pomoc z odpisu ok. 4 891,55 zł (dzień udzielenia 20.07.2025); inna pomoc w 3 latach: "
                "0,00 euro z 300 000,00 euro limitu (wartość tej pomocy w euro - po podaniu kursu)."));

    // The grant day lies ahead: today's rate with its note.
    const TEuroRateFunc rates = [](const QDate& day) { return day == QDate(2025, 6, 20) ? 4.0 : 0.0; };
    // With a rate of 4.0 the aid is 4 891.55 / 4 = 1 222.89 euro, and 300 000 less that leaves 298
    // 777.11. The note says that today's rate was used, because the rate of the grant day is 0.
    EXPECT_EQ(TDeMinimisRules::OneOffInfo({}, OneOffCard(), rates, today),
              S("De minimis: pomoc z odpisu ok. 4 891,55 zł (dzień udzielenia 20.07.2025, kurs euro z dziś) = "
                "1 222,89 euro; w 3 latach z tą pomocą 1 222,89 euro z 300 000,00 euro, pozostanie 298 777,11 euro."));

    // From the register: 20 000 € of this aid and 290 000 € of others go over the ceiling.
    TDeMinimisAid stored = Aid(5, QDate(2025, 7, 20), "80000", 4.0, dmsOneOffDepreciation);
    // The asset id links this aid to the card. Its stored 80 000 zł and rate of 4.0 then replace
    // the estimate and today's rate.
    stored.AssetId = 9;
    // 1 160 000 / 4 gives the 290 000 euro. Together with the 20 000 of the stored aid that is 310
    // 000, which is 10 000 above the limit.
    const TDeMinimisAid others = Aid(6, QDate(2024, 1, 10), "1160000", 4.0);
    const QString over = TDeMinimisRules::OneOffInfo({stored, others}, OneOffCard(), rates, today);
    EXPECT_EQ(over, S("De minimis: pomoc z odpisu z rejestru 80 000,00 zł (dzień udzielenia 20.07.2025) = 20 000,00 "
                      "euro; w 3 latach z tą pomocą 310 000,00 euro z 300 000,00 euro, pozostanie -10 000,00 euro. "
                      "PRZEKROCZONY LIMIT - odpis jednorazowy de minimis w tej wysokości nie przysługuje."));
    // 1 120 000 / 4 is 280 000 euro, so the sum is exactly 300 000. Reaching the limit is allowed:
    // the note ends with the remaining 0,00 and has no warning.
    const TDeMinimisAid exactly = Aid(6, QDate(2024, 1, 10), "1120000", 4.0);
    const QString atCeiling = TDeMinimisRules::OneOffInfo({stored, exactly}, OneOffCard(), rates, today);
    EXPECT_TRUE(atCeiling.endsWith(S("pozostanie 0,00 euro."))) << atCeiling.toStdString();
}

TEST(DeMinimisReminderList, CertificatesAndNotices)
{
    // All the aids share one grant day, so only their source, state, certificate and notice flag
    // decide what is due.
    const QDate granted(2025, 5, 1);
    TDeMinimisAid waiting = Aid(1, granted, "1234.5", 0);
    TDeMinimisAid holiday = Aid(2, granted, "800", 0, dmsContributionHoliday);
    // Cancelled after a certificate was issued, so the office has to be told. Its copy with the
    // notice flag set must cause no reminder.
    TDeMinimisAid notice = Aid(3, granted, "500", 4.2, dmsOneOffDepreciation, dmtCancelled);
    notice.CertificateNo = S("US/12/2025");
    TDeMinimisAid notified = notice;
    notified.Id = 4;
    notified.OfficeNotified = true;
    const TDeMinimisAid nonDeMinimis = Aid(5, granted, "100", 0, dmsNonDeMinimis);
    // Confirmed counts as settled even though no certificate number is set here.
    const TDeMinimisAid confirmed = Aid(6, granted, "100", 4.2, dmsOther, dmtConfirmed);
    const TDeMinimisAids aids = {waiting, holiday, notice, notified, nonDeMinimis, confirmed};

    // Thirty days after the grant nothing is due yet.
    const TDeMinimisReminders early = TDeMinimisRules::Reminders(aids, granted.addDays(30));
    EXPECT_EQ(early.CertificateCount, 0);
    // A notice does not wait for the thirty days; it is due as soon as the aid is cancelled.
    EXPECT_EQ(early.NoticeCount, 1);
    EXPECT_EQ(early.StatusText(), S("de minimis: anulowana - powiadom urząd: 1"));

    const TDeMinimisReminders due = TDeMinimisRules::Reminders(aids, granted.addDays(31));
    // One day later the waiting aid and the holiday are due. The aid that is not de minimis never
    // asks for a certificate.
    EXPECT_EQ(due.CertificateCount, 2);
    EXPECT_EQ(due.NoticeCount, 1);
    EXPECT_EQ(due.Count(), 3);
    // Notices come before certificates, although the cancelled aid stands third in the input. A
    // holiday has its own wording, because its certificate comes from another office. Lines are
    // joined by CR LF with none after the last.
    EXPECT_EQ(due.Text, S("- Pomoc 3 - pomoc anulowana (np. zwrot środka trwałego), a urząd wydał zaświadczenie nr "
                          "US/12/2025 - powiadom urząd o korekcie\r\n"
                          "- Pomoc 1 (udzielona 01.05.2025, ok. 1 234,50 zł) - wniosek o zaświadczenie do urzędu "
                          "skarbowego\r\n"
                          "- Pomoc 2 (udzielona 01.05.2025, ok. 800,00 zł) - wpisz numer i datę zaświadczenia o "
                          "pomocy de minimis z ZUS (PUE/eZUS)"));
    EXPECT_EQ(due.StatusText(), S("de minimis bez zaświadczenia: 2, anulowana - powiadom urząd: 1"));

    struct TCase {
        int Certificates, Notices;
        const char* Expected;
    };
    // The prefix changes with the counts: without certificates a plain one introduces the notices,
    // and with nothing due the text is empty, so there is nothing to show.
    for (const TCase& c : std::vector<TCase>{{2, 1, "de minimis bez zaświadczenia: 2, anulowana - powiadom urząd: 1"},
                                             {0, 1, "de minimis: anulowana - powiadom urząd: 1"},
                                             {3, 0, "de minimis bez zaświadczenia: 3"},
                                             {0, 0, ""}}) {
        TDeMinimisReminders r;
        r.CertificateCount = c.Certificates;
        r.NoticeCount = c.Notices;
        EXPECT_EQ(r.StatusText(), S(c.Expected)) << c.Certificates << c.Notices;
    }
    EXPECT_TRUE(TDeMinimisRules::Reminders({}, granted).Text.isEmpty());
}
