// The owner's ZUS settings: codes, title codes and the check of a record
// against the owner's other records.
#include "OwnerTestSupport.h"

#include "masterdata/owners/ZusSettings.h"

namespace vendaro::test {

namespace {

// Make moves the date to the first of the month, so ValidFrom is set again afterwards to keep the
// exact day asked for, such as the 15th or an invalid date. Id 0 stands for a record not yet
// stored.
TZusSettings Zus(int id, QDate from, TZusContributionKind kind)
{
    TZusSettings z = TZusSettings::Make(1, from);
    z.Id = id;
    z.ValidFrom = from;
    z.Kind = kind;
    return z;
}

// The title code joins the four digits of the contribution kind with one digit for the pension
// right and one for the disability. Preferential with retirement and light disability gives 0570,
// 1 and 1, so 057011, and the text form groups it as 05 70 1 1. With neither set, the last two
// digits are zeros.
TEST(ZusSettings, TitleCodesAndCodes)
{
    TZusSettings z = Zus(0, D(2025, 1, 1), zkPreferential);
    z.PensionRight = zprRetirement;
    z.Disability = zdLight;
    EXPECT_EQ(z.InsuranceTitleCode(), U("057011"));
    EXPECT_EQ(z.InsuranceTitleCodeText(), U("05 70 1 1"));
    EXPECT_EQ(Zus(0, D(2025, 1, 1), zkFull).InsuranceTitleCode(), U("051000"));
    EXPECT_EQ(Zus(0, D(2025, 1, 1), zkFull).InsuranceTitleCodeText(), U("05 10 0 0"));
    EXPECT_EQ(ZusContributionKindCode(zkHealthOnly), 5);
    EXPECT_EQ(ZusContributionKindFromCode(3), zkPreferential);
    // Codes outside the known values raise an error that names the value instead of falling back
    // to a default.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { ZusContributionKindFromCode(6); }), U("Nieznany rodzaj składek ZUS: 6."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { ZusPensionRightFromCode(3); }), U("Nieznany kod prawa do emerytury lub renty: 3."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { ZusDisabilityFromCode(-1); }), U("Nieznany stopień niepełnosprawności: -1."));
    EXPECT_EQ(ZusReliefMonths(zkStartRelief), 6);
    EXPECT_FALSE(ZusKindPaysSocial(zkHealthOnly));
    // 17 May becomes 1 May, because settings apply from the first day of a month.
    EXPECT_EQ(TZusSettings::Make(4, D(2025, 5, 17)).ValidFrom, D(2025, 5, 1));
}

TEST(ZusSettings, ChecksInOrder)
{
    // Both stored records are preferential and form one unbroken run from January 2024. Its 24
    // months end on 31.12.2025, although the second record starts only in March 2025.
    const TZusSettingsList stored{Zus(1, D(2024, 1, 1), zkPreferential), Zus(2, D(2025, 3, 1), zkPreferential)};
    // Takes the record by value, changes the copy and returns it, so that a table row can set
    // further fields in place.
    const auto with = [](TZusSettings z, std::function<void(TZusSettings&)> f) {
        f(z);
        return z;
    };
    // A row names the expected status, the field to point at and the full message; success points
    // at no field. A record of the same month is refused for Id 0 but accepted for Id 2, since a
    // record must not collide with its own stored version. The basis may reach 999999.99 but not
    // 1000000. Using up the relief gives only a warning: June 2025 lies within the 24 months,
    // January 2026 is just past them.
    struct TCase {
        const char* Name;
        TZusSettings Settings;
        TStatusKind Kind;
        TZusSettingsField Field;
        const char* Message;
    } cases[]{
        {"no date", Zus(0, {}, zkFull), skError, zfValidFrom, "Podaj datę, od której obowiązują dane ZUS."},
        {"15th", Zus(0, D(2025, 5, 15), zkFull), skError, zfValidFrom, "Dane ZUS obowiązują od pierwszego dnia miesiąca - składki rozlicza się za pełne miesiące."},
        {"same month, new record", Zus(0, D(2025, 3, 1), zkFull), skError, zfValidFrom, "Dane ZUS od 01.03.2025 już istnieją - zmień je zamiast dodawać nowe."},
        {"same month, same record", Zus(2, D(2025, 3, 1), zkFull), skSuccess, zfNone, "Dane poprawne: od 01.03.2025 Pełne składki, kod tytułu ubezpieczenia 05 10 0 0."},
        {"start relief with sickness", with(Zus(0, D(2025, 6, 1), zkStartRelief), [](TZusSettings& z) { z.VoluntarySickness = true; }), skError, zfVoluntarySickness, "Ulga na start (tylko składka zdrowotna) - bez ubezpieczeń społecznych, także chorobowego."},
        {"health only with a basis", with(Zus(0, D(2025, 6, 1), zkHealthOnly), [](TZusSettings& z) { z.DeclaredBase = M("5000"); }), skError, zfDeclaredBase, "Tylko składka zdrowotna (inny tytuł, np. umowa o pracę) - bez podstawy składek społecznych."},
        {"health only, exempt", with(Zus(0, D(2025, 6, 1), zkHealthOnly), [](TZusSettings& z) { z.LaborFundExempt = true; }), skSuccess, zfNone, "Dane poprawne: od 01.06.2025 Tylko składka zdrowotna (inny tytuł, np. umowa o pracę), kod tytułu ubezpieczenia 05 10 0 0."},
        {"basis 999 999.99", with(Zus(0, D(2025, 6, 1), zkFull), [](TZusSettings& z) { z.DeclaredBase = M("999999.99"); }), skSuccess, zfNone, "Dane poprawne: od 01.06.2025 Pełne składki, kod tytułu ubezpieczenia 05 10 0 0."},
        {"basis 1 000 000", with(Zus(0, D(2025, 6, 1), zkFull), [](TZusSettings& z) { z.DeclaredBase = M("1000000"); }), skError, zfDeclaredBase, "Podstawa składek jest niepoprawna."},
        {"negative basis", with(Zus(0, D(2025, 6, 1), zkFull), [](TZusSettings& z) { z.DeclaredBase = M("-1"); }), skError, zfDeclaredBase, "Podstawa składek jest niepoprawna."},
        {"small plus without basis", Zus(0, D(2025, 6, 1), zkSmallPlus), skError, zfDeclaredBase, "Podaj podstawę składek małego ZUS plus - wyliczoną z dochodu z poprzedniego roku."},
        {"preferential within 24 months", Zus(0, D(2025, 6, 1), zkPreferential), skSuccess, zfNone, "Dane poprawne: od 01.06.2025 Preferencyjne składki (30% minimalnego wynagrodzenia), kod tytułu ubezpieczenia 05 70 0 0; najwyżej 24 miesięcy (do 31.12.2025)."},
        {"preferential after 24 months", Zus(0, D(2026, 1, 1), zkPreferential), skWarning, zfKind, "Preferencyjne składki (30% minimalnego wynagrodzenia) przysługuje najwyżej 24 miesięcy - stosowana od 01.01.2024, okres kończy się 31.12.2025."},
    };
    for (const TCase& c : cases) {
        const TZusValidationResult r = ValidateZusSettings(c.Settings, stored);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, U(c.Message)) << c.Name;
    }
}

// The full contributions from July 2024 break the preferential run, so the relief counts from 1
// September 2024 and lasts until the end of August 2026. January 2026 is therefore accepted here,
// whereas counted from January 2024 it would bring the warning of the previous test.
TEST(ZusSettings, ARunOfOtherContributionsStartsTheReliefAnew)
{
    const TZusSettingsList stored{Zus(1, D(2024, 1, 1), zkPreferential), Zus(2, D(2024, 7, 1), zkFull),
                                  Zus(3, D(2024, 9, 1), zkPreferential)};
    EXPECT_EQ(ZusReliefStart(Zus(0, D(2026, 1, 1), zkPreferential), stored), D(2024, 9, 1));
    EXPECT_EQ(ValidateZusSettings(Zus(0, D(2026, 1, 1), zkPreferential), stored).Kind, skSuccess);
    // The index is that of the latest record starting on or before the day: 31 August 2024 still
    // falls under the July record, and a day before the first record gives -1.
    EXPECT_EQ(ZusSettingsIndexAt(stored, D(2024, 8, 31)), 1);
    EXPECT_EQ(ZusSettingsIndexAt(stored, D(2023, 12, 31)), -1);
    // The third argument is the Id of a record to leave out. Without record 2 the January record
    // covers the same day.
    EXPECT_EQ(ZusSettingsIndexAt(stored, D(2024, 8, 31), 2), 0);
}

} // namespace

} // namespace vendaro::test
