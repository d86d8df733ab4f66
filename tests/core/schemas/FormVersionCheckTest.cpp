// Which form version applies to a period: a table of store contents, days and
// supported lists, with the status and the message of each.
#include "core/schemas/FormVersionCheck.h"
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

// Content, Id and the digest stay unset, so these entries suit a check in memory but have to be
// given content before a store takes them. A null QDate leaves that end of the period open. The
// file name is derived from the code, "VAT-UE(5)" giving "VAT-UE(5).xsd", which a supported list
// may name instead of the code.
TXmlSchemaFile Version(const QString& code, const QDate& from, const QDate& to, const QString& structure = "VAT-UE")
{
    TXmlSchemaFile f;
    f.Structure = structure;
    f.Code = code;
    f.FileName = code + QStringLiteral(".xsd");
    f.ValidFrom = from;
    f.ValidTo = to;
    return f;
}

struct TCase {
    const char* Name;
    TXmlSchemaFiles Versions;
    QDate Date;
    TFormPeriodKind Kind;
    QStringList Supported;
    TFormVersionStatus Status;
    QString Message;
};

TEST(FormVersionCheckTest, StatusAndMessageOfEachCase)
{
    // v4 and v5 meet without a gap, on 30.06.2020 and 01.07.2020, so a period that straddles the
    // change is decided by the one day it counts from.
    const TXmlSchemaFile v4 = Version("VAT-UE(4)", QDate(2017, 1, 1), QDate(2020, 6, 30));
    const TXmlSchemaFile v5 = Version("VAT-UE(5)", QDate(2020, 7, 1), QDate());
    const TXmlSchemaFile v6 = Version("VAT-UE(6)", QDate(2027, 1, 1), QDate());
    const TXmlSchemaFile v6open = Version("VAT-UE(6)", QDate(), QDate());
    // The same form as v5 but with a last day, for the rows where support runs out at the end of
    // 2026.
    TXmlSchemaFile v5ended = v5;
    v5ended.ValidTo = QDate(2026, 12, 31);
    // Its open period covers the days of all rows, so a lookup that ignored the structure would
    // find it where no VAT-UE form applies, as in the row "none".
    const TXmlSchemaFile other = Version("VAT-UE(9)", QDate(2000, 1, 1), QDate(), QStringLiteral("PIT-11"));

    // With fpkMonth, 31.07.2020 counts as 01.07.2020, the first day of v5, so it is current. With
    // fpkYear, 31.12.2020 counts as 01.01.2020, which v4 covers, so the supported v5 does not
    // help. An unsupported form gives fvsNewerForm when it follows the supported one, as v6 does
    // in 2027, but fvsNoForm when it precedes it, as v4 does in 2019. fvsExpired is for a
    // supported form that has ended with no stored successor.
    const std::vector<TCase> cases = {
        {"current", {v4, v5, other}, QDate(2026, 3, 15), fpkMonth, {"VAT-UE(5)"}, fvsCurrent, ""},
        {"current by file name, any case", {v4, v5}, QDate(2026, 3, 15), fpkDay, {"vat-ue(5).XSD"}, fvsCurrent, ""},
        {"newer with a start", {v4, v5, v6}, QDate(2027, 2, 10), fpkMonth, {"VAT-UE(5)"}, fvsNewerForm,
         "Dla 02.2027 obowiązuje nowy wzór VAT-UE(6) (od 01.01.2027), którego ta wersja programu nie obsługuje - "
         "zaktualizuj program."},
        {"newer without a start", {v5ended, v6open}, QDate(2027, 2, 10), fpkDay, {"VAT-UE(5)"}, fvsNewerForm,
         "Dla 10.02.2027 obowiązuje nowy wzór VAT-UE(6), którego ta wersja programu nie obsługuje - zaktualizuj "
         "program."},
        {"expired", {v4, v5ended}, QDate(2027, 5, 1), fpkYear, {"VAT-UE(5)"}, fvsExpired,
         "Wzór VAT-UE(5) obowiązuje do 31.12.2026. Dla 2027 r. obowiązuje nowy wzór, którego ta wersja programu nie "
         "obsługuje - zaktualizuj program."},
        {"older unsupported", {v4, v5}, QDate(2019, 5, 1), fpkMonth, {"VAT-UE(5)"}, fvsNoForm,
         "Dla 05.2019 obowiązuje wzór VAT-UE(4), którego program nie obsługuje."},
        {"before the first", {v5}, QDate(2019, 5, 1), fpkMonth, {"VAT-UE(5)"}, fvsNoForm,
         "Program nie ma wzoru VAT-UE dla 05.2019 (wzory od 01.07.2020)."},
        {"none", {other}, QDate(2026, 5, 1), fpkMonth, {"VAT-UE(5)"}, fvsNoForm, "Program nie ma wzoru VAT-UE dla 05.2026."},
        {"a month counts from its first day", {v4, v5}, QDate(2020, 7, 31), fpkMonth, {"VAT-UE(5)"}, fvsCurrent, ""},
        {"a year counts from 1 January", {v4, v5}, QDate(2020, 12, 31), fpkYear, {"VAT-UE(5)"}, fvsNoForm,
         "Dla 2020 r. obowiązuje wzór VAT-UE(4), którego program nie obsługuje."},
    };
    for (const TCase& c : cases) {
        const TFormVersionCheck check = FormVersionCheckIn(c.Versions, QStringLiteral("VAT-UE"), c.Date, c.Supported, c.Kind);
        // The row name is added to each expectation, and EXPECT lets the remaining rows run after
        // a mismatch.
        EXPECT_EQ(check.Status, c.Status) << c.Name;
        EXPECT_EQ(check.Message(), c.Message) << c.Name;
        // Generating and sending are both tied to fvsCurrent alone; the other three statuses block
        // them.
        EXPECT_EQ(check.CanGenerate(), c.Status == fvsCurrent) << c.Name;
        EXPECT_EQ(check.CanSend(), c.Status == fvsCurrent) << c.Name;
        // The sending message is the check's own message behind a fixed prefix, and it is empty
        // when nothing is blocked.
        EXPECT_EQ(check.SendBlockedMessage(),
                  c.Status == fvsCurrent ? QString() : QStringLiteral("Wysyłka wstrzymana. ") + c.Message)
            << c.Name;
    }
}

TEST(FormVersionCheckTest, FieldsOfTheCheck)
{
    const TXmlSchemaFile v5 = Version("VAT-UE(5)", QDate(2020, 7, 1), QDate(2026, 12, 31));
    const TFormVersionCheck current = FormVersionCheckIn({v5}, "VAT-UE", QDate(2025, 4, 9), {"VAT-UE(5)"}, fpkMonth);
    EXPECT_EQ(current.Structure, QStringLiteral("VAT-UE"));
    EXPECT_EQ(current.Code, QStringLiteral("VAT-UE(5)"));
    EXPECT_EQ(current.FileName, QStringLiteral("VAT-UE(5).xsd"));
    EXPECT_EQ(current.ValidFrom, QDate(2020, 7, 1));
    EXPECT_EQ(current.ValidTo, QDate(2026, 12, 31));
    // 09.04.2027 lies after the last day, 31.12.2026, so the form that ran out is reported in
    // ExpiredCode and ExpiredTo.
    const TFormVersionCheck expired = FormVersionCheckIn({v5}, "VAT-UE", QDate(2027, 4, 9), {"VAT-UE(5)"}, fpkDay);
    EXPECT_EQ(expired.ExpiredCode, QStringLiteral("VAT-UE(5)"));
    EXPECT_EQ(expired.ExpiredTo, QDate(2026, 12, 31));
    EXPECT_EQ(FormPeriodText(QDate(2025, 4, 9), fpkDay), QStringLiteral("09.04.2025"));
}

TEST(FormVersionCheckTest, AnEmptyListIsRefused)
{
    const QString message = QStringLiteral("Sprawdzenie wzoru VAT-UE wymaga listy wzorów obsługiwanych przez program.");
    // A list holding just an empty and a blank string is refused like one with no items, so blanks
    // do not count as supported forms.
    for (const QStringList& list : {QStringList(), QStringList{QString(), QStringLiteral("  ")}}) {
        EXPECT_EQ(test::Raised<EArgumentError>([&] { FormVersionCheckIn({}, "VAT-UE", QDate(2025, 1, 1), list, fpkDay); }),
                  message);
        // No schema slots are filled in this test, so the refusal has to come from the list and
        // not from a lookup.
        EXPECT_EQ(test::Raised<EArgumentError>([&] { FormVersionCheckForYear("VAT-UE", 2025, list); }), message);
    }
}

// The session's store gives the verdicts of the same entries checked in memory,
// whatever else it holds.
TEST(FormVersionCheckTest, TheStoreGivesTheVerdictsOfItsEntries)
{
    // The gap between 31.12.2026 and 01.01.2028 is deliberate input: of the days below, 2019 falls
    // in form 4, 2025 in form 5, March 2027 in the gap and 2028 in form 6.
    TXmlSchemaFiles files = {Version("VAT-UE(4)", QDate(2017, 1, 1), QDate(2020, 6, 30)),
                             Version("VAT-UE(5)", QDate(2020, 7, 1), QDate(2026, 12, 31)),
                             Version("VAT-UE(6)", QDate(2028, 1, 1), QDate()),
                             Version("PIT-11(29)", QDate(2000, 1, 1), QDate(), QStringLiteral("PIT-11"))};
    // The store refuses a file without content, so each entry gets a minimal schema.
    for (TXmlSchemaFile& f : files)
        f.Content = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    test::TTempDatabase db;
    TXmlSchemaRepository store(&db.Connection());
    store.AddMissing(files);
    // FormVersionCheckFor takes no store as an argument and relies on these slots, so they are
    // filled after the entries are added and before the first check.
    FillModuleSchemaSlots(&store);
    for (const QDate& day : {QDate(2019, 5, 1), QDate(2025, 4, 9), QDate(2027, 3, 1), QDate(2028, 2, 1)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // The lower-case structure name must match in both paths, since the entries are stored as
        // "VAT-UE".
        const TFormVersionCheck stored = FormVersionCheckFor("vat-ue", day, {"VAT-UE(5)"}, fpkMonth);
        const TFormVersionCheck known = FormVersionCheckIn(files, "vat-ue", day, {"VAT-UE(5)"}, fpkMonth);
        EXPECT_EQ(stored.Status, known.Status);
        EXPECT_EQ(stored.Message(), known.Message());
        EXPECT_EQ(stored.Code, known.Code);
        EXPECT_EQ(stored.ValidTo, known.ValidTo);
    }
    // The slots outlive this test's scope while the store and its database do not, so they are
    // cleared before both are destroyed.
    ClearModuleSchemaSlots();
}

} // namespace
} // namespace vendaro
