// The tax settings model: codes, captions, normalisation, the version lookup
// and the statutory deadlines on the working-day calendar.
#include "base/Exceptions.h"
#include "core/users/User.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "masterdata/taxsettings/VatSettings.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

QDate D(int y, int m, int d) { return QDate(y, m, d); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Two steps are checked together: the day the rule names, and its move past weekends and holidays.
// Expected dates are worked out by hand, so a change in the calendar of holidays shows here as
// well.
TEST(TaxDeadlines, StatutoryDaysMoveToTheNextWorkingDay)
{
    struct Case {
        const char* Name;
        QDate Actual;
        QDate Expected;
    };
    // A statement falls due on the 20th of the month after the first revenue, but on 31 December
    // when that revenue comes in December. It is also 31 December when there is no revenue, or one
    // from another year. After a tax card year it is 20 January whatever the revenue: in 2024 a
    // Saturday, hence the 22nd. The quarterly notice is due on the 25th of the quarter's second
    // month, so 1 April and 30 June give the same day.
    const std::vector<Case> cases{
        // 20 April 2025 is Easter Sunday, 21 April Easter Monday.
        {"statement after a first revenue on 5 March", TaxFormStatementDeadline(2025, D(2025, 3, 5), false),
         D(2025, 4, 22)},
        // 31 December 2028 is a Sunday and 1 January a holiday.
        {"statement after a first revenue in December", TaxFormStatementDeadline(2028, D(2028, 12, 10), false),
         D(2029, 1, 2)},
        {"statement after a tax card year", TaxFormStatementDeadline(2024, D(2024, 6, 1), true), D(2024, 1, 22)},
        {"statement without a first revenue", TaxFormStatementDeadline(2025, QDate(), false), D(2025, 12, 31)},
        {"statement with a first revenue of another year", TaxFormStatementDeadline(2025, D(2024, 3, 5), false),
         D(2025, 12, 31)},
        // 25 and 26 December are holidays, then a weekend.
        {"JPK for November 2025", VatReturnDeadline(2025, 11), D(2025, 12, 29)},
        {"JPK for December runs into January", VatReturnDeadline(2025, 12), D(2026, 1, 26)},
        {"JPK of a day", VatReturnDeadlineOf(D(2025, 11, 17)), D(2025, 12, 29)},
        // 25 May 2025 is a Sunday.
        {"VAT-R for quarterly settlement from April", VatQuarterlyNoticeDeadline(D(2025, 4, 1)), D(2025, 5, 26)},
        {"VAT-R from any day of the quarter", VatQuarterlyNoticeDeadline(D(2025, 6, 30)), D(2025, 5, 26)},
        {"cash-method notice without a start", CashMethodNoticeDeadlineFrom(2025, QDate()), D(2025, 2, 20)},
        {"cash-method notice after a start in March", CashMethodNoticeDeadlineFrom(2025, D(2025, 3, 3)),
         D(2025, 4, 22)},
        {"cash-method notice after a start in December", CashMethodNoticeDeadlineFrom(2025, D(2025, 12, 1)),
         D(2025, 12, 31)},
        {"PIT advance for December", PitAdvanceDueDate(2025, 12), D(2026, 1, 20)},
        // 20 September 2025 is a Saturday.
        {"ZUS for August", ZusDueDate(2025, 8), D(2025, 9, 22)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Actual, c.Expected) << c.Name;
}

// These numbers are what the database columns hold, so changing one would give saved rows another
// meaning. Reading a code back comes in two kinds: the form, the advance period and the VAT status
// and period throw on an unknown number, the rest fall back to a default.
TEST(TaxSettingsCodes, StoredCodesAndTheirFailures)
{
    EXPECT_EQ(TaxFormCode(tfScale), 1);
    EXPECT_EQ(StatementChannelCode(pscNone), 0);
    EXPECT_EQ(VatStatusCode(vpsExemptObjective), 3);
    EXPECT_EQ(VatPeriodFromCode(2), vpQuarterly);
    EXPECT_EQ(TaxFormFromCode(4), tfTaxCard);
    // Code 5 is one past the tax card, the last form. The message carries the number, which helps
    // to find the faulty row.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TaxFormFromCode(5); }),
              QString::fromUtf8("Nieznana forma opodatkowania: 5."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { AdvancePeriodFromCode(0); }),
              QString::fromUtf8("Nieznany sposób wpłaty zaliczek: 0."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { VatStatusFromCode(9); }),
              QString::fromUtf8("Nieznany status podatnika VAT: 9."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { VatPeriodFromCode(-1); }),
              QString::fromUtf8("Nieznany okres rozliczeniowy VAT: -1."));
    // The lenient codes read anything unknown as their first member.
    EXPECT_EQ(SocialContributionsFromCode(7), scmFromIncome);
    EXPECT_EQ(CostMethodFromCode(0), cmSimplified);
    // 4 is one past the last known channel, so it falls back to none, while 3 is still read as the
    // tax office.
    EXPECT_EQ(StatementChannelFromCode(4), pscNone);
    EXPECT_EQ(StatementChannelFromCode(3), pscTaxOffice);
    EXPECT_EQ(VatPeriodJpkName(vpQuarterly), QStringLiteral("JPK_V7K"));
}

// A rate must be one from a fixed list; being in range is not enough. 12.4 is refused although it
// lies between the accepted 8.5 and 12.5.
TEST(TaxSettingsModel, RatesCodesAndTexts)
{
    EXPECT_TRUE(IsLumpSumRate(M("12.5")));
    EXPECT_TRUE(IsLumpSumRate(M("8.5")));
    EXPECT_FALSE(IsLumpSumRate(M("12.4")));
    EXPECT_FALSE(IsLumpSumRate(M("19")));
    EXPECT_TRUE(IsTaxOfficeCode(QStringLiteral("1471")));
    // Exactly four digits pass. The leading blank is a fault here because this check does not
    // trim; Normalized does that, so it has to run before the code is checked.
    for (const char* bad : {"147", "14710", " 1471", "147a", ""})
        EXPECT_FALSE(IsTaxOfficeCode(QString::fromLatin1(bad))) << bad;
    // Tax amounts are shown in whole zloty, rounded, so 1 234 567.5 becomes 1 234 568. ZUS amounts
    // keep their grosze.
    EXPECT_EQ(TaxMoneyText(M("1234567.5")), QString::fromUtf8("1 234 568 zł"));
    EXPECT_EQ(ZusMoneyText(M("1234.5")), QString::fromUtf8("1 234,50 zł"));
    // The caller gives the first sentence, and the function adds the deadline and the way to
    // unlock. The repository tests expect the same ending.
    EXPECT_EQ(TaxSettingsLockedMessage(QStringLiteral("Zdanie."), D(2025, 4, 22)),
              QString::fromUtf8("Zdanie. Termin minął 22.04.2025 - zmianę może odblokować administrator, podając "
                                "powód."));
}

// AddTaxLimit does not replace an equal year and kind, so two entries can stand side by side and
// the first one added wins.
TEST(TaxSettingsModel, LimitsFindTheFirstOfAYearAndKind)
{
    TTaxLimitArray limits;
    AddTaxLimit(limits, MakeTaxLimit(2025, tlLumpSum, M("100"), QString()));
    AddTaxLimit(limits, MakeTaxLimit(2025, tlLumpSum, M("200"), QString()));
    // The starting 5, and later the 100, show that the call always writes its result: a miss sets
    // zero. Callers must look at the returned flag, as an amount they held before is lost.
    Money amount = M("5");
    EXPECT_TRUE(FindTaxLimit(limits, 2025, tlLumpSum, amount));
    EXPECT_EQ(amount, M("100"));
    EXPECT_FALSE(FindTaxLimit(limits, 2026, tlLumpSum, amount));
    EXPECT_EQ(amount, Money());
    // Ties the kind to the code its value is stored under in the indicator table; the repository
    // test reads the row by this text.
    EXPECT_EQ(TaxLimitKindIndicatorCode(tlPitCashMethod), QStringLiteral("PIT_KASOWY_LIMIT"));
}

// The reason is trimmed, so blanks alone count as no reason. The object itself refuses nothing: it
// carries the login, the administrator flag and the reason, and the repository decides on them
// when it saves.
TEST(TaxSettingsModel, UnlockComesFromTheLoggedInUser)
{
    TUser admin;
    admin.Login = QStringLiteral("anna");
    admin.IsAdmin = true;
    const TTaxSettingsUnlock unlock = MakeTaxSettingsUnlock(admin, QStringLiteral("  korekta  "));
    EXPECT_EQ(unlock.UserLogin, QStringLiteral("anna"));
    EXPECT_TRUE(unlock.IsAdmin);
    EXPECT_TRUE(unlock.HasReason());
    EXPECT_FALSE(MakeTaxSettingsUnlock(admin, QStringLiteral("   ")).HasReason());
}

// Versions start on the first day of a month, so 17 March becomes 1 March. IndexAt and the return
// deadlines rest on whole months.
TEST(VatSettingsModel, NewNormalisedAndCompared)
{
    const TVatSettings v = NewVatSettings(7, D(2025, 3, 17));
    EXPECT_EQ(v.ValidFrom, D(2025, 3, 1));
    EXPECT_EQ(v.Status, vpsActive);
    EXPECT_EQ(v.Period, vpMonthly);
    EXPECT_EQ(v.JpkName(), QStringLiteral("JPK_V7M"));

    TVatSettings exempt = v;
    exempt.Status = vpsExemptSubjective;
    exempt.Period = vpQuarterly;
    exempt.CashMethod = true;
    exempt.TaxOfficeCode = QStringLiteral(" 1471 ");
    // Returns a changed copy and leaves the original as it was, which the comparison below relies
    // on. An exempt status puts the period back to monthly and the cash method off, and has no JPK
    // name at all.
    const TVatSettings n = exempt.Normalized();
    EXPECT_EQ(n.Period, vpMonthly);
    EXPECT_FALSE(n.CashMethod);
    EXPECT_EQ(n.TaxOfficeCode, QStringLiteral("1471"));
    EXPECT_TRUE(n.JpkName().isEmpty());
    TVatSettings plain = v;
    plain.Status = vpsExemptSubjective;
    plain.TaxOfficeCode = QStringLiteral("1471");
    // Here exempt still has the quarterly period, the cash method and the blanks around its office
    // code. It equals the plain version because both sides are compared after normalisation, so
    // input that would be stored alike is no change.
    EXPECT_FALSE(exempt.DiffersFrom(plain));
    plain.TaxOfficeCode = QStringLiteral("1472");
    EXPECT_TRUE(exempt.DiffersFrom(plain));
}

// Picks the version with the latest start that is not after the day. The array holds April before
// January, so the answer, an index into this order, shows that no sorting is expected. The last
// argument leaves out one id, with 0 leaving out none.
TEST(VatSettingsModel, IndexAtFindsTheVersionInForce)
{
    TVatSettingsArray versions;
    TVatSettings jan = NewVatSettings(1, D(2025, 1, 1));
    jan.Id = 10;
    TVatSettings apr = NewVatSettings(1, D(2025, 4, 1));
    apr.Id = 11;
    TVatSettingsArrayHelper::Add(versions, apr);
    TVatSettingsArrayHelper::Add(versions, jan);
    EXPECT_EQ(TVatSettingsArrayHelper::IndexAt(versions, D(2025, 3, 31), 0), 1);
    EXPECT_EQ(TVatSettingsArrayHelper::IndexAt(versions, D(2025, 4, 1), 0), 0);
    // With version 10 left out, April is the only one remaining and starts a day too late, so
    // nothing is in force. This answers what would apply if that version were gone.
    EXPECT_EQ(TVatSettingsArrayHelper::IndexAt(versions, D(2025, 3, 31), 10), -1);
    EXPECT_EQ(TVatSettingsArrayHelper::IndexAt(versions, D(2024, 12, 31), 0), -1);
    TVatSettings jan2 = jan;
    jan2.Id = 12;
    TVatSettingsArray twins{jan, jan2};
    // Two versions with the same start: the first in the array wins.
    EXPECT_EQ(TVatSettingsArrayHelper::IndexAt(twins, D(2025, 2, 1), 0), 0);
    EXPECT_EQ(TVatSettingsArrayHelper::IndexOf(versions, 11), 0);
    EXPECT_EQ(TVatSettingsArrayHelper::IndexOf(versions, 99), -1);
}

// Sets fields the chosen form has no use for and expects them back at their defaults. Otherwise a
// value left over from an earlier form would stay stored unseen and come back when the form is
// changed.
TEST(PitSettingsModel, NormalisationClearsWhatTheFormDoesNotUse)
{
    TPitSettings card = NewPitSettings(1, 2, 2025);
    card.TaxForm = tfTaxCard;
    card.AdvancePeriod = apQuarterly;
    card.IpBox = true;
    card.CashMethod = true;
    card.OtherDeductions = M("100");
    card.OtherDeductionsDescription = QStringLiteral("x");
    card.SimplifiedIncome = M("1000");
    card.SimplifiedIncomeYear = 2023;
    card.SocialContributions = scmAsCost;
    const TPitSettings n = card.Normalized();
    EXPECT_EQ(n.AdvancePeriod, apMonthly);
    EXPECT_FALSE(n.IpBox);
    EXPECT_FALSE(n.CashMethod);
    EXPECT_EQ(n.OtherDeductions, Money());
    EXPECT_TRUE(n.OtherDeductionsDescription.isEmpty());
    EXPECT_EQ(n.SimplifiedIncome, Money());
    EXPECT_EQ(n.SimplifiedIncomeYear, 0);
    EXPECT_EQ(n.SocialContributions, scmFromIncome);

    // The counterpart: a linear tax with simplified advances keeps the income and its year, which
    // the tax card lost. It drops the lump-sum rate, which belongs to another form, and the
    // advances without the tax reduction.
    TPitSettings linear = NewPitSettings(1, 2, 2025);
    linear.TaxForm = tfLinear;
    linear.AdvancePeriod = apSimplified;
    linear.SimplifiedIncome = M("1000");
    linear.SimplifiedIncomeYear = 2023;
    linear.AdvancesWithoutTaxReduction = true;
    linear.LumpSumRate = M("17");
    const TPitSettings l = linear.Normalized();
    EXPECT_EQ(l.SimplifiedIncome, M("1000"));
    EXPECT_EQ(l.SimplifiedIncomeYear, 2023);
    EXPECT_FALSE(l.AdvancesWithoutTaxReduction);
    EXPECT_EQ(l.LumpSumRate, Money());
}

// The answer depends on three things: the settings, those of the year before, and the start of the
// business. They are changed one after another on the same context.
TEST(PitSettingsModel, RequiredNotices)
{
    TTaxContext context = NewTaxContext(QDateTime(D(2025, 3, 1), QTime(9, 0)));
    TPitSettings s = NewPitSettings(1, 2, 2025);
    s.TaxForm = tfLumpSum;
    s.CashMethod = true;
    // No year before and a business that did not begin in the year: nothing.
    TPitRequiredNotices r = s.RequiredNotices(TPitSettings(), context);
    EXPECT_FALSE(r.Statement);
    EXPECT_FALSE(r.CashMethodNotice);
    // A business that starts within the year has no earlier choice to carry on, so both notices
    // are needed.
    context.BusinessStartDate = D(2025, 2, 1);
    r = s.RequiredNotices(TPitSettings(), context);
    EXPECT_TRUE(r.Statement);
    EXPECT_TRUE(r.CashMethodNotice);
    // The start date still stands, but now there is a year before with the same form, so no
    // statement is needed. That year did not use the cash method, so its notice remains.
    TPitSettings previous = NewPitSettings(1, 2, 2024);
    previous.TaxForm = tfLumpSum;
    r = s.RequiredNotices(previous, context);
    EXPECT_FALSE(r.Statement);
    EXPECT_TRUE(r.CashMethodNotice);
}

} // namespace
} // namespace vendaro
