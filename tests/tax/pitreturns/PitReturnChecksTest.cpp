// The checks of a return, as one table: a sound owner changed in one way per
// case, and every finding that change brings, in the checks' order.
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnTestData.h"

#include <functional>

namespace vendaro::test {

using namespace pitreturn;

namespace {

// A sole trader at the scale with an income of 80 000 (tax 6 000) and a
// complete owner record: no finding at all.
TPitReturnData Sound(TTaxForm form = tfScale, int year = 2025)
{
    TPitReturnData d = Owner(form, year);
    d.Settlement.Revenue = Amount("100000");
    d.Settlement.Costs = Amount("20000");
    // PIT-28 takes its revenue split by rate, so the split has to carry the whole 100 000. At 8.5%
    // the tax is 8 500, on which the OPP limit of the lump-sum cases rests.
    if (form == tfLumpSum)
        d.Settlement.RevenueByRate = {Rate("8.5", "100000")};
    return d;
}

// The settlement agrees with the return unless a case says otherwise.
void AgreeTax(TPitReturnData& d)
{
    // The lump sum has its own calculator, so the form decides which one supplies the tax. The
    // result depends on the figures, so this has to run after a case has made its change.
    const Money tax = d.Settlement.TaxForm == tfLumpSum ? TPitReturn28::Calculate(d).Tax : TPitReturnBuilder::Calculate(d).Tax;
    d.Settlement.Calculation.Tax = tax;
    d.Settlement.TaxDue = tax;
}

// Leaves the spouse's record untouched. A case using it must fill in the spouse's data or expect
// the findings for what is missing.
void JointMarried(TPitReturnData& d)
{
    d.Settlement.Joint = true;
    d.Settlement.HasSpouse = true;
    d.Settlement.Spouse.Kind = pskMarried;
}

// Turns each issue into one line, "! " for a blocking one and "~ " for a warning, so a plain list
// comparison checks severity, wording and order together.
QStringList Texts(const TPitReturnIssueArray& issues)
{
    QStringList texts;
    for (const auto& i : issues)
        texts << (i.Blocking ? QStringLiteral("! ") : QStringLiteral("~ ")) + i.Text;
    return texts;
}

struct Case {
    const char* name;
    std::function<TPitReturnData()> make;
    QStringList want;
    bool agreeTax = true;
};

// The same finding answers every malformed NIP of the owner, whatever is wrong with it.
const QString NipText = U8("! NIP właściciela - wymagany w zeznaniu z działalności (załącznik PIT/B).");

// The limit is passed as it is printed, with a decimal comma, for instance "90,00". The text is
// the same whether the amount is too high, too low or not a multiple of ten grosze.
QString OppText(const char* limit)
{
    return U8("! Kwota dla OPP - od 0,10 zł do ") + QString::fromLatin1(limit) +
           U8(" zł (1,5% podatku należnego).");
}

template <typename F>
std::function<TPitReturnData()> Changed(F change, TTaxForm form = tfScale, int year = 2025)
{
    // Captures by value, because the returned function runs later in RunCases, when the arguments
    // of Changed are gone. Each call starts again from a sound owner, so changes don't add up
    // between cases.
    return [=] {
        TPitReturnData d = Sound(form, year);
        change(d);
        return d;
    };
}

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPitReturnData d = c.make();
        // Without this, a change that moves the tax, such as costs raised to the level of the
        // revenue, would also bring the warning that the return differs from the yearly
        // settlement.
        if (c.agreeTax)
            AgreeTax(d);
        // The whole list is compared, so an unexpected extra finding fails a case just as a
        // missing one does.
        EXPECT_EQ(Texts(TPitReturnBuilder::Validate(d)), c.want);
    }
}

} // namespace

TEST(PitReturnChecks, OwnerRecord)
{
    // The NIP rows pin the shape of the number: spaces are ignored, ten digits are needed, the
    // first may not be 0, and the second and third may not both be 0. That is why 500... is
    // refused while 506... passes.
    RunCases({
        {"sound", Changed([](TPitReturnData&) {}), {}},
        {"NIP with spaces", Changed([](TPitReturnData& d) { d.Nip = QStringLiteral(" 526 025 09 95 "); }), {}},
        {"NIP starting with 0", Changed([](TPitReturnData& d) { d.Nip = QStringLiteral("0260250995"); }), {NipText}},
        {"NIP with second and third digits 0",
         Changed([](TPitReturnData& d) { d.Nip = QStringLiteral("5000250995"); }), {NipText}},
        {"NIP with only the second digit 0", Changed([](TPitReturnData& d) { d.Nip = QStringLiteral("5060250995"); }),
         {}},
        {"NIP of nine digits", Changed([](TPitReturnData& d) { d.Nip = QStringLiteral("526025099"); }), {NipText}},
        {"names missing and too long",
         Changed([](TPitReturnData& d) {
             // A name of spaces only counts as missing, and so does a null date. The last name is
             // one character over its limit of 81, which gives the length finding instead of the
             // missing one.
             d.FirstName = QStringLiteral("   ");
             d.LastName = QString(82, u'x');
             d.BirthDate = QDate();
         }),
         {U8("! Brak danych: imię."), U8("! nazwisko - najwyżej 81 znaków."), U8("! Brak danych: data urodzenia.")}},
        {"tax office of three digits", Changed([](TPitReturnData& d) { d.TaxOfficeCode = QStringLiteral("126"); }),
         {U8("! Urząd skarbowy - kod 4 cyfry (dane właściciela).")}},
        {"telephone of 16 and street of 65 characters",
         Changed([](TPitReturnData& d) {
             // Both values sit exactly on their limits, 16 and 65, and must pass; the next case
             // adds one character to each.
             d.Phone = QString(16, u'1');
             d.Address.Street = QString(65, u'a');
         }),
         {}},
        {"telephone of 17 and street of 66 characters",
         Changed([](TPitReturnData& d) {
             // The street is reported before the telephone although it is set after it: the order
             // is that of the checks.
             d.Phone = QString(17, u'1');
             d.Address.Street = QString(66, u'a');
         }),
         {U8("! Ulica - najwyżej 65 znaków."), U8("! Telefon - najwyżej 16 znaków.")}},
        {"address empty",
         Changed([](TPitReturnData& d) {
             // Clears every address field. The empty street brings no finding, so it is optional,
             // and the empty postal code is reported as a wrong form, not as missing data.
             d.Address = TPitReturnAddress();
             // The flat number may be left out, so only its length is checked: 11 characters
             // against a limit of 10.
             d.Address.FlatNumber = QString(11, u'1');
         }),
         {U8("! Brak danych: województwo."), U8("! Brak danych: powiat."), U8("! Brak danych: gmina."),
          U8("! Brak danych: nr domu."), U8("! Nr lokalu - najwyżej 10 znaków."), U8("! Brak danych: miejscowość."),
          U8("! Kod pocztowy w postaci 00-000.")}},
        {"PIT-36L skips the address entirely",
         Changed([](TPitReturnData& d) { d.Address = TPitReturnAddress(); }, tfLinear), {}},
        {"e-mail without a domain", Changed([](TPitReturnData& d) { d.Email = QStringLiteral("anna@"); }),
         {U8("! Nieprawidłowy adres e-mail.")}},
        {"e-mail with a space", Changed([](TPitReturnData& d) { d.Email = QStringLiteral("an na@x.pl"); }),
         {U8("! Nieprawidłowy adres e-mail.")}},
    });
}

TEST(PitReturnChecks, FormYearAndDonations)
{
    TPitRelief donation;
    donation.Kind = prkDonationPublic;
    donation.RecipientName = QStringLiteral("Fundacja Ala");
    // Blank text must count as no NIP, otherwise the spaces would satisfy the requirement for a
    // KRS or NIP. No KRS is set either.
    donation.RecipientNip = QStringLiteral("  ");
    donation.Amount = Amount("100");
    // The same donation goes through three settings. Only the scale in 2026 brings the finding:
    // for 2025 the recipient isn't checked, and under the linear tax the donation is no deduction,
    // so its recipient doesn't matter.
    RunCases({
        {"tax card", Changed([](TPitReturnData&) {}, tfTaxCard),
         {U8("! Zeznanie PIT-16A - program tworzy pliki zeznań PIT-36 (skala), PIT-36L (podatek liniowy) i PIT-28 "
             "(ryczałt).")}},
        {"year 2024", Changed([](TPitReturnData&) {}, tfScale, 2024),
         {U8("! Plik zeznania za 2024 r. - program ma wzory PIT-36 (32), PIT-36L (21) i PIT-28 (27 / 28) dla lat "
             "podatkowych od 2025.")}},
        {"no recipient check before 2026",
         Changed([=](TPitReturnData& d) { d.Settlement.ReliefEntries = {donation}; }, tfScale, 2025), {}},
        {"a 2026 donation without KRS or NIP",
         Changed([=](TPitReturnData& d) { d.Settlement.ReliefEntries = {donation}; }, tfScale, 2026),
         {U8("! Darowizna dla „Fundacja Ala” - od 2026 r. załącznik PIT/O wymaga numeru KRS albo NIP obdarowanego "
             "(Zaliczki PIT - „Ulgi i małżonek”).")}},
        {"a 2026 donation not allowed for the linear tax",
         Changed([=](TPitReturnData& d) { d.Settlement.ReliefEntries = {donation}; }, tfLinear, 2026), {}},
    });
    // The code falls back to PIT-36 for a form the program has no file for. It therefore doesn't
    // prove that a return can be written; the blocking finding above does that.
    TPitReturnData card = Sound(tfTaxCard);
    EXPECT_EQ(TPitReturnBuilder::FormCode(card), QStringLiteral("PIT-36"));
}

TEST(PitReturnChecks, SpouseOtherIncomeAndInternetRelief)
{
    RunCases({
        {"joint, spouse record empty, own address",
         Changed([](TPitReturnData& d) {
             JointMarried(d);
             // With an address of the spouse's own, each required field is asked for separately.
             // The empty street and flat number stay silent, as they do for the owner.
             d.Settlement.Spouse.SameAddress = false;
             // Three digits are no usable NIP, and there is no PESEL, so one finding covers both
             // numbers.
             d.Settlement.Spouse.Nip = QStringLiteral("123");
         }),
         {U8("! Wspólne rozliczenie: NIP albo PESEL małżonka (Zaliczki PIT - „Ulgi i małżonek”)."),
          U8("! Brak danych: imię małżonka."), U8("! Brak danych: nazwisko małżonka."),
          U8("! Brak danych: data urodzenia małżonka."), U8("! Brak danych: województwo małżonka."),
          U8("! Brak danych: powiat małżonka."), U8("! Brak danych: gmina małżonka."),
          U8("! Brak danych: nr domu małżonka."), U8("! Brak danych: miejscowość małżonka."),
          U8("! Kod pocztowy małżonka w postaci 00-000."),
          U8("~ Wspólne rozliczenie: małżonek bez przychodów - kolumna małżonka w części E pusta (sprawdź, czy "
             "wpisano przychody według źródeł).")}},
        {"joint with a widowed spouse: no address checked",
         Changed([](TPitReturnData& d) {
             JointMarried(d);
             TPitSpouse& s = d.Settlement.Spouse;
             // The kind switches the address checks off: SameAddress is false and no address is
             // given, yet nothing about it is reported.
             s.Kind = pskWidowed;
             s.SameAddress = false;
             // A PESEL alone is enough to identify the spouse, and the dash in it is tolerated.
             s.Pesel = QStringLiteral("790101-12345");
             s.FirstName = QString(31, u'J');
             s.LastName = QStringLiteral("Nowak");
             s.BirthDate = QDate(1979, 1, 1);
             // Gives the spouse some revenue, without which the warning about an empty spouse
             // column in part E would join the expected list.
             s.Incomes = {TPitIncomeLine{pisPension, QStringLiteral("ZUS"), Amount("30000"), Money(), Amount("2000")}};
         }),
         {U8("! imię małżonka - najwyżej 30 znaków.")}},
        {"other incomes under the linear tax",
         Changed(
             [](TPitReturnData& d) {
                 // Only a warning, since the return itself can still be written. It quotes the
                 // income, revenue less costs, with the thousands grouped and a decimal comma.
                 d.Settlement.HasOtherIncome = true;
                 d.Settlement.OtherIncome.Incomes = {
                     TPitIncomeLine{pisEmployment, QStringLiteral("X"), Amount("1234567.89"), Money(), Money()}};
             },
             tfLinear),
         {U8("~ Inne przychody podatnika (wynagrodzenia, emerytury, umowy zlecenia..., dochód 1 234 567,89 zł) nie "
             "wchodzą do zeznania PIT-36L - wykaż je w osobnym zeznaniu PIT-37 albo PIT-36.")}},
        {"internet relief of both spouses",
         Changed([](TPitReturnData& d) {
             // The results are indexed by person. A needed declaration gets the name of the window
             // to open added to its text, while a refusal is shown as it stands. The spouse's text
             // is marked with a prefix and appears even though this settlement isn't joint.
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Internet[prpTaxpayer] =
                 MakePitInternetCheck(piNeedsDeclaration, QStringLiteral("Potwierdź pierwszy rok."), QString());
             d.Settlement.Reliefs.Internet[prpSpouse] =
                 MakePitInternetCheck(piDenied, QStringLiteral("Ulga wykorzystana."), QString());
         }),
         {U8("~ Potwierdź pierwszy rok. Okno: Zaliczki PIT - „Ulgi i małżonek”."), U8("~ Małżonek: Ulga wykorzystana.")}},
        {"internet relief allowed: nothing to say",
         Changed([](TPitReturnData& d) {
             // The text of an allowed relief must not reach the findings, so "OK" appears nowhere.
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Internet[prpTaxpayer] = MakePitInternetCheck(piAllowed, QStringLiteral("OK"), {});
         }),
         {}},
    });
}

// A refund account is optional: blank text passes. Once given, it needs 26 digits, and spaces
// between groups are allowed.
TEST(PitReturnChecks, PartnershipOppAndRefundAccount)
{
    const auto partner = [](const char* share) {
        // The inner lambda copies the pointer to the share, which stays valid because every caller
        // passes a string literal.
        return [=](TPitReturnData& d) {
            d.Settlement.IsPartner = true;
            d.Partnership.Name = QStringLiteral("Nowak s.c.");
            d.Partnership.Share = Amount(share);
            // Twice the partner's own 100 000 and 20 000, so a share of 50% agrees exactly. The
            // check only asks that the partnership's figures are not below the partner's, so the
            // same numbers also pass with 100%.
            d.Partnership.Revenue = Amount("200000");
            d.Partnership.Costs = Amount("40000");
        };
    };
    const auto opp = [](const char* amount) {
        return [=](TPitReturnData& d) {
            // The spaces around the number are deliberate: they must not count against the ten
            // digits.
            d.OppKrs = QStringLiteral(" 0000123456 ");
            d.OppAmount = Amount(amount);
        };
    };
    // The OPP limit is 1.5% of the tax of 6 000, which is 90, and the limit itself is allowed.
    // Below it the amount still has to be at least 0.10 and a multiple of ten grosze, so 12.34 and
    // 0.09 fail as 90.01 does.
    RunCases({
        {"share of exactly 100", Changed(partner("100")), {}},
        {"share of 0", Changed(partner("0")), {U8("! Udział wspólnika w spółce - od 0 do 100%.")}},
        {"partnership NIP and figures below the partner's",
         Changed([=](TPitReturnData& d) {
             partner("50")(d);
             d.Partnership.Nip = QStringLiteral("0000000000");
             // One grosz below the partner's own costs of 20 000. The revenue of 200 000 stays
             // high enough, so the costs alone bring the finding.
             d.Partnership.Costs = Amount("19999.99");
             d.Partnership.Name.clear();
         }),
         {U8("! Brak danych: nazwa spółki."), U8("! Nieprawidłowy NIP spółki."),
          U8("! Przychód i koszty spółki nie mogą być mniejsze od części wspólnika.")}},
        {"OPP amount equal to the limit", Changed(opp("90")), {}},
        {"OPP amount one grosz above", Changed(opp("90.01")), {OppText("90,00")}},
        {"OPP amount with a grosz digit", Changed(opp("12.34")), {OppText("90,00")}},
        {"OPP amount below ten grosze", Changed(opp("0.09")), {OppText("90,00")}},
        {"OPP with a tax of 0",
         Changed([=](TPitReturnData& d) {
             opp("0.10")(d);
             // Costs equal to revenue bring the tax, and with it the limit, down to 0. Even the
             // smallest amount otherwise accepted, 0.10, is then too much.
             d.Settlement.Costs = d.Settlement.Revenue;
         }),
         {OppText("0,00")}},
        {"KRS of nine digits",
         Changed([=](TPitReturnData& d) {
             opp("10")(d);
             // Set after the helper, which would otherwise overwrite it. The amount of 10 is
             // within the limit, so only the number is reported.
             d.OppKrs = QStringLiteral("123456789");
         }),
         {U8("! Numer KRS organizacji pożytku publicznego - 10 cyfr.")}},
        {"empty refund account", Changed([](TPitReturnData& d) { d.RefundAccount = QStringLiteral("  "); }), {}},
        {"refund account of 26 digits in groups",
         Changed([](TPitReturnData& d) { d.RefundAccount = QStringLiteral("12 1020 1026 0000 0402 0187 5811"); }), {}},
        {"refund account too short",
         Changed([](TPitReturnData& d) { d.RefundAccount = QStringLiteral("12 1020"); }),
         {U8("! Nieprawidłowy numer rachunku do zwrotu nadpłaty.")}},
    });
}

// The lump-sum checks sit between those of the owner and those of the OPP, so each case that needs
// it breaks something on both sides to make the order visible.
TEST(PitReturnChecks, LumpSumFindingsComeAfterTheOwnerAndBeforeTheOpp)
{
    RunCases({
        {"a 7 % revenue and a wrong KRS",
         Changed(
             [](TPitReturnData& d) {
                 // Added next to the 8.5% row, not in its place. The rows now sum to 100 100
                 // against a revenue of 100 000, and the only finding expected from this is the
                 // one for the rate.
                 d.Settlement.RevenueByRate.append(Rate("7", "100"));
                 d.Email = QStringLiteral("x");
                 d.OppKrs = QStringLiteral("1");
                 d.OppAmount = Amount("10");
             },
             tfLumpSum),
         {U8("! Nieprawidłowy adres e-mail."),
          U8("! Przychód ze stawką 7% - poza zakresem pliku PIT-28 programu (stawki: 2%, 3%, 5,5%, 8,5%, 10%, 12%, "
             "12,5%, 14%, 15%, 17%)."),
          U8("! Numer KRS organizacji pożytku publicznego - 10 cyfr.")}},
        {"a PIT-28 partner with 100 % passes the general check only",
         Changed(
             [](TPitReturnData& d) {
                 d.Settlement.IsPartner = true;
                 d.Partnership.Name = QStringLiteral("Nowak s.c.");
                 d.Partnership.Nip = QStringLiteral("6761013717");
                 // The general check accepts a share up to and including 100%, as an earlier case
                 // shows, while PIT-28/B wants less than 100%. Only the second finding may appear.
                 d.Partnership.Share = Amount("100");
                 d.Partnership.RevenueByRate = {Rate("8.5", "100000")};
             },
             tfLumpSum),
         {U8("! Udział wspólnika w przychodach spółki - większy od 0 i mniejszy od 100% (PIT-28/B).")}},
        {"the OPP limit from the lump sum",
         Changed(
             [](TPitReturnData& d) {
                 d.OppKrs = QStringLiteral("0000123456");
                 // The limit is 1.5% of the lump-sum tax of 8 500, which is 127.50. The amount is
                 // a whole multiple of ten grosze, so only the limit can refuse it.
                 d.OppAmount = Amount("127.60");
             },
             tfLumpSum),
         {OppText("127,50")}},
    });
}

TEST(PitReturnChecks, WarningsOfTheSettlement)
{
    // Calls Validate directly instead of using RunCases, because AgreeTax would overwrite the
    // differing tax set below.
    TPitReturnData d = Sound();
    d.Settlement.PeriodsCalculated = 10;
    d.Settlement.PeriodsExpected = 12;
    d.Settlement.HasResearch = true;
    // Both years have to come out in one warning, joined by a comma, not in one warning each.
    d.Settlement.ResearchUnsavedYears = {2023, 2024};
    d.Settlement.IpBoxApplied = true;
    // Only a right that has income and carries the flag for missing nexus costs is reported.
    // Program Y has the flag but no income, and Patent Z has income but no flag, so neither
    // appears.
    d.Settlement.IpBox.Rights = {TIpRightResult{QStringLiteral("Program X"), Amount("1000"), true},
                                 TIpRightResult{QStringLiteral("Program Y"), Money(), true},
                                 TIpRightResult{QStringLiteral("Patent Z"), Amount("1000"), false}};
    // One zloty above the 6 000 the return works out, enough to bring the warning; both amounts
    // are quoted in it.
    d.Settlement.Calculation.Tax = Amount("6001");
    EXPECT_EQ(
        Texts(TPitReturnBuilder::Validate(d)),
        (QStringList{
            U8("~ Zaliczki obliczone za 10 z 12 okresów roku - zeznanie wykaże tylko obliczone zaliczki."),
            U8("~ Podatek w zeznaniu (6000,00 zł) różni się od rozliczenia rocznego (6001,00 zł) - sprawdź wskaźniki "
               "roku i odliczenia."),
            U8("~ PIT/BR: rodzaj działalności badawczo-rozwojowej nie został zapisany - przyjęto prace rozwojowe "
               "(poz. 80). Sprawdź w oknie „B+R i IP Box”, zakładka „Ulga B+R”."),
            U8("~ Ulga B+R: brak zapisanego odliczenia za 2023, 2024 r. - koszty z tych lat liczone w całości jako "
               "nieodliczone. Zapisz odliczenia wcześniejszych lat w oknie „B+R i IP Box”."),
            U8("~ PIT/IP: prawo „Program X” bez kosztów do wskaźnika nexus - przyjęto wskaźnik 1 (sprawdź oznaczenie "
               "kosztów prawa)."),
        }));
    // All five findings are warnings, so together they must still let the return be written.
    EXPECT_FALSE(HasBlockingIssues(TPitReturnBuilder::Validate(d)));
}

} // namespace vendaro::test
