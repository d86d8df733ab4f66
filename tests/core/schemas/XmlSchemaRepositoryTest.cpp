/*
 * Checks how the schema store adds, lists, finds and resolves entries, each test working on a
 * temporary database of its own. Entries go in through AddMissing, which identifies them by file
 * name and content digest, and come back through lists or through lookups by name or by structure
 * and day. Resolve then starts from one found entry and gathers the files it refers to. Tests that
 * look at recorded times fix the global clock around the call that writes them and reset it
 * afterwards.
 */
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include "SchemaTestData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Keeps the order of the entries, so comparing the result checks the sorting or resolving order
// too.
QStringList FileNames(const TXmlSchemaFiles& files)
{
    QStringList names;
    for (const TXmlSchemaFile& f : files)
        names << f.FileName;
    return names;
}

} // namespace

TEST(XmlSchemaRepository, RefusesAMissingConnection)
{
    // The exception is caught by hand because its message is checked as well; FAIL reports a
    // constructor that accepts the null pointer.
    try {
        TXmlSchemaRepository repository(nullptr);
        FAIL();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Baza schematów XSD wymaga połączenia z bazą danych."));
    }
}

TEST(XmlSchemaRepository, CreateSchemaRunsTheModuleOnce)
{
    TTempDatabase db;
    RegisterXmlSchemaMigrations();
    RegisterXmlSchemaMigrations(); // a second registration is harmless
    TXmlSchemaRepository repository(&db.Connection());
    repository.CreateSchema();
    // The second call must leave the existing table alone, and the module's recorded version stays
    // at 1.
    repository.CreateSchema();
    EXPECT_TRUE(TableExists(db.Connection(), QStringLiteral("schemat_xml")));
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(db.Connection(), QStringLiteral("Schematy")), 1);
}

TEST(XmlSchemaRepository, AddMissingCountsByFileNameAndDigest)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    // The time is fixed so that AddedAt can be compared exactly further down.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
    EXPECT_EQ(repository.AddMissing(Fa3Set(QDate(2026, 2, 1))), 4);
    EXPECT_EQ(repository.AddMissing(Fa3Set(QDate(2026, 2, 1))), 0);

    // Same name with other content is a new entry; same content under a name
    // differing only in letter case is not; a repeat within one call counts once.
    TXmlSchemaFile changed = SchemaFromFile(QStringLiteral("common/KodyKrajow_v10-0E.xsd"));
    changed.Content += QStringLiteral("\n");
    TXmlSchemaFile upper = SchemaFromFile(QStringLiteral("common/StrukturyDanych_v10-0E.xsd"));
    upper.FileName = upper.FileName.toUpper();
    EXPECT_EQ(repository.AddMissing({changed, upper, changed}), 1);
    Clock::Reset();

    const TXmlSchemaFiles all = repository.GetSchemas();
    // Four files plus the changed copy give five entries. The order ignores letter case:
    // "schemat_FA" comes before "StrukturyDanych" because c precedes t, whereas a plain character
    // comparison would put the capital S first.
    EXPECT_EQ(FileNames(all), (QStringList{QStringLiteral("ElementarneTypyDanych_v10-0E.xsd"),
                                           QStringLiteral("KodyKrajow_v10-0E.xsd"),
                                           QStringLiteral("KodyKrajow_v10-0E.xsd"),
                                           QStringLiteral("schemat_FA(3)_v1-0E.xsd"),
                                           QStringLiteral("StrukturyDanych_v10-0E.xsd")}));
    // Index 3 depends on the order just checked.
    const TXmlSchemaFile& main = all[3];
    EXPECT_EQ(main.Structure, QStringLiteral("FA"));
    EXPECT_EQ(main.Code, QStringLiteral("FA (3)"));
    // Namespace and Sha256 were not set by the caller, so the store has derived both from the
    // content.
    EXPECT_EQ(main.Namespace, QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/"));
    EXPECT_EQ(main.Sha256, XmlSchemaContentHash(main.Content));
    EXPECT_EQ(main.Content, ReadSchemaText(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")));
    EXPECT_EQ(main.ValidFrom, QDate(2026, 2, 1));
    EXPECT_FALSE(main.ValidTo.isValid());
    // Stays invalid until SetValidity changes the period; adding an entry with dates does not
    // count as a change.
    EXPECT_FALSE(main.PeriodChanged.isValid());
    EXPECT_EQ(main.Source, xssProgram);
    EXPECT_EQ(main.AddedAt, QDateTime(QDate(2026, 3, 2), QTime(10, 30)));

    TXmlSchemaFile newest;
    ASSERT_TRUE(repository.FindByFileName(QStringLiteral("kodykrajow_v10-0e.xsd"), newest));
    // Two entries carry this name, and the one added later is returned.
    EXPECT_EQ(newest.Content, changed.Content);
    EXPECT_FALSE(repository.FindByFileName(QStringLiteral("brak.xsd"), newest));
    // The variable still held the entry found before, so this shows that a failed lookup clears
    // its output.
    EXPECT_TRUE(newest.FileName.isEmpty());

    const TXmlSchemaFiles keys = repository.GetSchemaKeys();
    ASSERT_EQ(keys.size(), 5);
    // The key list has the order of the full list but leaves out the content; the digest is still
    // there to tell two texts of one name apart.
    EXPECT_TRUE(keys[3].Content.isEmpty());
    EXPECT_EQ(keys[3].Sha256, main.Sha256);

    // One structure's entries, letter case ignored; helper files have none.
    const TXmlSchemaFiles fa = repository.GetStructureKeys(QStringLiteral(" fa "));
    // Blanks around the name are ignored as well. Of the five entries just the main file has a
    // structure, hence one result.
    ASSERT_EQ(fa.size(), 1);
    EXPECT_EQ(fa[0].Id, main.Id);
    EXPECT_TRUE(fa[0].Content.isEmpty());
    EXPECT_EQ(fa[0].ValidFrom, QDate(2026, 2, 1));
    EXPECT_TRUE(repository.GetStructureKeys(QStringLiteral("JPK_V7M")).isEmpty());
}

TEST(XmlSchemaRepository, AddMissingRefusesBadFilesAndAddsNothing)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    struct TCase {
        TXmlSchemaFile File;
        QString Message;
    };
    TXmlSchemaFile noContent;
    noContent.FileName = QStringLiteral("pusty.xsd");
    // A name must not lead out of a folder, so one with a path part is refused.
    TXmlSchemaFile badName = SmallSchema(QStringLiteral("../x.xsd"), QStringLiteral("X"), QStringLiteral("1"));
    // The end is one day before the start, the smallest reversed period.
    TXmlSchemaFile badPeriod =
        SmallSchema(QStringLiteral("okres.xsd"), QStringLiteral("X"), QStringLiteral("1"), QDate(2026, 2, 1),
                    QDate(2026, 1, 31));
    TXmlSchemaFile longCode = SmallSchema(QStringLiteral("kod.xsd"), QStringLiteral("X"), QStringLiteral("1"));
    // One character over the limit of 100.
    longCode.Code = QString(101, u'K');
    const std::vector<TCase> cases = {
        {noContent, QStringLiteral("Schemat pusty.xsd nie ma treści.")},
        {badName, QStringLiteral("Niedozwolona nazwa pliku schematu: \"../x.xsd\".")},
        {badPeriod, QStringLiteral("Schemat okres.xsd: koniec okresu obowiązywania przed jego początkiem.")},
        {longCode, QStringLiteral("Schemat kod.xsd: kod schematu dłuższy niż 100 znaków.")},
    };
    const TXmlSchemaFile good = SmallSchema(QStringLiteral("dobry.xsd"), QStringLiteral("X"), QStringLiteral("1"));
    for (const TCase& c : cases) {
        try {
            // The good file stands first, so it would stay behind if files were written one by one
            // before the bad one is reached.
            repository.AddMissing({good, c.File});
            ADD_FAILURE() << c.Message.toStdString();
        } catch (const EXmlSchemaError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // Checked once after all four refusals: no call may have left its good file in the store.
    EXPECT_TRUE(repository.GetSchemas().isEmpty());
}

TEST(XmlSchemaRepository, AddMissingJoinsTheCallersTransaction)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    // The table is created before the transaction begins, so the rollback undoes the added entry
    // and not the table that GetSchemas reads.
    repository.CreateSchema();
    {
        TDbTransaction transaction(db.Connection());
        // The entry counts as added inside the transaction, yet it must vanish with the rollback,
        // so AddMissing may not commit on its own.
        EXPECT_EQ(repository.AddMissing({SmallSchema(QStringLiteral("a.xsd"), QStringLiteral("A"), QStringLiteral("1"))}),
                  1);
        transaction.Rollback();
    }
    EXPECT_TRUE(repository.GetSchemas().isEmpty());
}

TEST(XmlSchemaRepository, FindMainTakesThePeriodOfTheDay)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    // JPK_V7M(2) until 31.01.2026, JPK_V7M(3) from 1.02.2026, an open-ended
    // older form, and another structure.
    repository.AddMissing({
        SmallSchema(QStringLiteral("v7m_1.xsd"), QStringLiteral("JPK_V7M"), QStringLiteral("1")),
        SmallSchema(QStringLiteral("v7m_2.xsd"), QStringLiteral("JPK_V7M"), QStringLiteral("2"), QDate(2022, 1, 1),
                    QDate(2026, 1, 31)),
        SmallSchema(QStringLiteral("v7m_3.xsd"), QStringLiteral("JPK_V7M"), QStringLiteral("3"), QDate(2026, 2, 1)),
        SmallSchema(QStringLiteral("v7k_3.xsd"), QStringLiteral("JPK_V7K"), QStringLiteral("3"), QDate(2026, 2, 1)),
    });
    struct TCase {
        QDate Day;
        QString Expected; // empty: none
    };
    // Both ends of a period belong to it: 31.01.2026 still gives form 2 and 01.02.2026 already
    // gives form 3. The undated v7m_1.xsd covers all of these days but yields to a form with a
    // start date, so it is chosen just for 31.12.2021, one day before form 2 begins.
    const std::vector<TCase> cases = {
        {QDate(2026, 2, 1), QStringLiteral("v7m_3.xsd")},
        {QDate(2030, 12, 31), QStringLiteral("v7m_3.xsd")},
        {QDate(2026, 1, 31), QStringLiteral("v7m_2.xsd")},
        {QDate(2022, 1, 1), QStringLiteral("v7m_2.xsd")},
        {QDate(2021, 12, 31), QStringLiteral("v7m_1.xsd")},
    };
    for (const TCase& c : cases) {
        TXmlSchemaFile f;
        // ASSERT stops here because the checks below would read an entry that was not found. The
        // lower-case name also shows that letter case does not matter.
        ASSERT_TRUE(repository.FindMain(QStringLiteral("jpk_v7m"), c.Day, f)) << c.Day.toString().toStdString();
        EXPECT_EQ(f.FileName, c.Expected) << c.Day.toString().toStdString();
        EXPECT_FALSE(f.Content.isEmpty());
    }
    TXmlSchemaFile none;
    // Three ways to find nothing: a structure with no entries, a day just before the first form
    // starts, and an empty structure name, which must not match entries without a structure. The
    // Id stays 0 after a miss.
    EXPECT_FALSE(repository.FindMain(QStringLiteral("VAT-UE"), QDate(2026, 2, 1), none));
    EXPECT_EQ(none.Id, 0);
    EXPECT_FALSE(repository.FindMain(QStringLiteral("JPK_V7K"), QDate(2026, 1, 31), none));
    EXPECT_FALSE(repository.FindMain(QString(), QDate(2026, 2, 1), none));
}

TEST(XmlSchemaRepository, FindMainPrefersTheNewestIdAndSkipsSupersededEntries)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    repository.AddMissing({SmallSchema(QStringLiteral("a.xsd"), QStringLiteral("S"), QStringLiteral("1"),
                                       QDate(2026, 1, 1))});
    // The content equals that of a.xsd, since structure and marker are the same, but the other
    // name makes it an entry of its own. The separate call gives it the higher id.
    repository.AddMissing({SmallSchema(QStringLiteral("b.xsd"), QStringLiteral("S"), QStringLiteral("1"),
                                       QDate(2026, 1, 1))});
    TXmlSchemaFile f;
    ASSERT_TRUE(repository.FindMain(QStringLiteral("S"), QDate(2026, 6, 1), f));
    EXPECT_EQ(f.FileName, QStringLiteral("b.xsd")); // same start: the newer id

    // A newer text of b.xsd that no longer applies in June supersedes the older
    // one, so June falls back to a.xsd.
    repository.AddMissing({SmallSchema(QStringLiteral("b.xsd"), QStringLiteral("S"), QStringLiteral("2"),
                                       QDate(2026, 1, 1), QDate(2026, 3, 31))});
    ASSERT_TRUE(repository.FindMain(QStringLiteral("S"), QDate(2026, 6, 1), f));
    EXPECT_EQ(f.FileName, QStringLiteral("a.xsd"));
    // 31.03.2026 is the last day of the new text of b.xsd, so it applies again and its higher id
    // wins over a.xsd, which starts on the same day.
    ASSERT_TRUE(repository.FindMain(QStringLiteral("S"), QDate(2026, 3, 31), f));
    EXPECT_EQ(f.Code, QStringLiteral("S 2"));

    // A changed period is found at once and records when it changed.
    Clock::SetFixed(QDateTime(QDate(2026, 4, 2), QTime(8, 0)));
    // f still holds the entry "S 2" from the lookup above, so its id is the one changed. The null
    // end date opens the period again, which brings June back to this entry.
    EXPECT_TRUE(repository.SetValidity(f.Id, QDate(2026, 1, 1), QDate()));
    Clock::Reset();
    ASSERT_TRUE(repository.FindMain(QStringLiteral("S"), QDate(2026, 6, 1), f));
    EXPECT_EQ(f.Code, QStringLiteral("S 2"));
    EXPECT_EQ(f.PeriodChanged, QDateTime(QDate(2026, 4, 2), QTime(8, 0)));
    // An unknown id changes nothing and is reported by the return value, not by an exception.
    EXPECT_FALSE(repository.SetValidity(9999, QDate(), QDate()));
}

TEST(XmlSchemaRepository, ResolveFollowsImportsAndIncludesOnce)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    repository.AddMissing(Fa3Set());
    TXmlSchemaFile main;
    ASSERT_TRUE(repository.FindByFileName(QStringLiteral("schemat_FA(3)_v1-0E.xsd"), main));
    // The main file comes first and each referenced file follows once, even if several files refer
    // to it.
    EXPECT_EQ(FileNames(repository.Resolve(main)),
              (QStringList{QStringLiteral("schemat_FA(3)_v1-0E.xsd"), QStringLiteral("StrukturyDanych_v10-0E.xsd"),
                           QStringLiteral("ElementarneTypyDanych_v10-0E.xsd"), QStringLiteral("KodyKrajow_v10-0E.xsd")}));
}

TEST(XmlSchemaRepository, ResolveNamesTheMissingImport)
{
    TTempDatabase db;
    TXmlSchemaRepository repository(&db.Connection());
    TXmlSchemaFiles set = Fa3Set();
    // The set ends with this file, so removing the last entry leaves a reference that the store
    // cannot satisfy.
    set.removeLast(); // KodyKrajow_v10-0E.xsd
    repository.AddMissing(set);
    TXmlSchemaFile main;
    // The set was stored without dates, so its main file applies on this day as well.
    ASSERT_TRUE(repository.FindMain(QStringLiteral("FA"), QDate(2026, 2, 1), main));
    try {
        repository.Resolve(main);
        FAIL();
    } catch (const EXmlSchemaError& e) {
        // The message names the file that holds the unmet reference, here a helper and not the
        // main schema, so Resolve has to follow the references of referenced files too.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Brak schematu KodyKrajow_v10-0E.xsd potrzebnego do ElementarneTypyDanych_v10-0E.xsd."));
    }
}
