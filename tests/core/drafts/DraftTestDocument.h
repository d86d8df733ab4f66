/*
 * Gives draft tests a small document kind, a database that already holds its tables, and helpers
 * to fill and query them. TTestDocument describes a header, its lines and their notes, and lets a
 * test steer or observe several hooks through public members. TDraftsFixture runs
 * RegisterTestDocumentMigration on a temporary database under a fixed clock, after which
 * InsertDocument can write real rows. The names in kHeader, kLines and kNotes must match the
 * CREATE TABLE statements, so both have to change together.
 */
#pragma once
// A small document kind for the draft tests: a header (tdok) with a version
// column, its lines (tdok_poz) with one internal reference from a line to
// another line, and notes under a line (tdok_opis).
#include "base/Clock.h"
#include "base/Money.h"
#include "base/Exceptions.h"
#include "core/db/DbMigrator.h"
#include "core/drafts/DocumentDefinition.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "core/drafts/DocumentDrafts.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>

namespace vendaro::test {

inline const QString kHeader = QStringLiteral("tdok");
inline const QString kLines = QStringLiteral("tdok_poz");
inline const QString kNotes = QStringLiteral("tdok_opis");

// Validation errors, the edit decision and the caption can be set from a test. Left alone,
// validation adds no errors and the other two fall back to the base class.
class TTestDocument : public TDocumentDefinition {
public:
    explicit TTestDocument(const QString& type = QStringLiteral("TEST_DOK"), bool withVersion = true)
        : TDocumentDefinition(type, kHeader)
    {
        // Leaving this out gives a document kind without a version check column in its definition;
        // the tdok table has the wersja column either way.
        if (withVersion)
            SetVersionField(QStringLiteral("wersja"));
        // AddChild hands back the new table's definition by reference. The notes are added to that
        // one, not to the header, which makes the tree three levels deep.
        TDraftTableDef& lines = Header().AddChild(kLines, QStringLiteral("id_tdok"));
        lines.AddReference(QStringLiteral("id_poz_zrodlowej"), kLines);
        lines.AddChild(kNotes, QStringLiteral("id_poz"));
    }

    void InitializeNew(TDocumentDraftContext& context) override
    {
        // numer is NOT NULL in tdok, so a new document needs a value. It differs from the one in
        // InitializeCopy, so a test can tell which of the two ran.
        context.SetHeaderValue(QStringLiteral("numer"), QStringLiteral("NOWY"));
    }
    void InitializeCopy(TDocumentDraftContext& context) override
    {
        context.SetHeaderValue(QStringLiteral("numer"), QStringLiteral("KOPIA"));
    }
    void Validate(TDocumentDraftContext&, QStringList& errors) override { errors << ValidationErrors; }
    bool CanEdit(TDbConnection& connection, int documentId, QString& reason) override
    {
        if (CanEditHook)
            return CanEditHook(connection, documentId, reason);
        return TDocumentDefinition::CanEdit(connection, documentId, reason);
    }
    void AfterCommit(TDocumentDraftContext& context) override
    {
        // Kept in members so a test can read them once the commit has returned. Both start as
        // false and 0, so a nonzero id shows that the hook ran.
        AfterCommitIsNew = context.IsNew();
        AfterCommitDocumentId = context.DocumentId();
    }
    void CheckRestore(TDocumentDraftContext& context, QStringList& warnings) override
    {
        warnings << QStringLiteral("Numer: ") + context.GetHeaderValue(QStringLiteral("numer")).toString();
    }
    QString Caption(TDocumentDraftContext& context) override
    {
        // Tested before CaptionText, so the failure wins when both are set.
        if (CaptionFails)
            throw Exception(QStringLiteral("Opis niedostępny."));
        if (!CaptionText.isEmpty())
            return CaptionText;
        return TDocumentDefinition::Caption(context);
    }

    QStringList ValidationErrors;
    std::function<bool(TDbConnection&, int, QString&)> CanEditHook;
    bool AfterCommitIsNew = false;
    int AfterCommitDocumentId = 0;
    bool CaptionFails = false;
    QString CaptionText;
};

// The three owners share the first value and differ in the second, the name and the fourth; only
// OwnerAdmin ends with true. Values are matched by position, so they depend on the member order of
// TDocumentDraftOwner.
inline TDocumentDraftOwner OwnerAnna()
{
    return {1, 10, QStringLiteral("Anna"), QStringLiteral("STAN-A"), false};
}
inline TDocumentDraftOwner OwnerBartek()
{
    return {1, 20, QStringLiteral("Bartek"), QStringLiteral("STAN-B"), false};
}
inline TDocumentDraftOwner OwnerAdmin()
{
    return {1, 30, QStringLiteral("Admin"), QStringLiteral("SERWER"), true};
}

// The message of what `f` raises; "(nic)" when it raises nothing.
inline QString Msg(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nic)");
}

inline qint64 Scalar(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    // -1 means no row. A COUNT query returns a row even for an empty table, so it gives 0 there.
    return q.Eof() ? -1 : q.Field(0).AsLargeInt();
}

inline QVariant ScalarValue(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0).Value();
}

// The test document's real tables and working tables, made by migration steps
// as a module would make them.
inline void RegisterTestDocumentMigration(TDbMigrator& migrator)
{
    RegisterDocumentDraftsMigration(migrator);
    migrator.AddProc(QStringLiteral("TestDokument"), 1, QStringLiteral("Dokument testowy"), [](TDbConnection& c) {
        c.ExecDirect(QStringLiteral(
            "CREATE TABLE tdok (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, numer VARCHAR(30) NOT NULL, "
            "data_dok TIMESTAMP, kwota DECIMAL(18,2) DEFAULT 0, uwagi TEXT, wersja INTEGER)"));
        c.ExecDirect(QStringLiteral(
            "CREATE TABLE tdok_poz (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "id_tdok INTEGER NOT NULL REFERENCES tdok (id), lp INTEGER, nazwa VARCHAR(100), cena DECIMAL(18,2), "
            "id_poz_zrodlowej INTEGER REFERENCES tdok_poz (id))"));
        c.ExecDirect(QStringLiteral(
            "CREATE TABLE tdok_opis (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "id_poz INTEGER NOT NULL REFERENCES tdok_poz (id), tresc VARCHAR(200))"));
        // The real tables exist by now. Working tables are made parent first, because the last
        // argument names the parent's working table; the header has no parent and passes none.
        TDocumentDraftSchema::CreateDraftTable(c, kHeader, QStringLiteral("tdok_rob"));
        TDocumentDraftSchema::CreateDraftTable(c, kLines, QStringLiteral("tdok_poz_rob"), QStringLiteral("tdok_rob"));
        TDocumentDraftSchema::CreateDraftTable(c, kNotes, QStringLiteral("tdok_opis_rob"),
                                               QStringLiteral("tdok_poz_rob"));
    });
}

// A migrated database with the test document, a fixed clock, and helpers to
// write real documents directly.
class TDraftsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the migration, so steps that ask Clock for the time also see the fixed one.
        Clock::SetFixed(QDateTime(QDate(2026, 10, 15), QTime(9, 30)));
        RegisterTestDocumentMigration(FMigrator);
        QString error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built database.
        ASSERT_TRUE(FMigrator.Migrate(Db.Connection(), error)) << error.toStdString();
    }
    // The fixed time is shared by the whole process and would otherwise leak into later tests.
    void TearDown() override { Clock::Reset(); }

    TDbConnection& C() { return Db.Connection(); }

    // A real document with lines "A", "B", ... (prices 10, 20, ...); the
    // second line refers to the first. Returns the header id.
    int InsertDocument(const QString& number, int lineCount, int version = 3)
    {
        TDbQuery h(C(), QStringLiteral("INSERT INTO tdok (numer, kwota, wersja) VALUES (:numer, :kwota, :wersja)"));
        h.ParamByName(u"numer").SetAsString(number);
        // The amount is 100 whatever the lines add up to; three lines give 60.
        h.ParamByName(u"kwota").SetAsMoney(Money::FromInt(100));
        h.ParamByName(u"wersja").SetAsInteger(version);
        h.ExecSQL();
        const int id = int(h.LastInsertId());
        int first = 0;
        for (int i = 0; i < lineCount; ++i) {
            TDbQuery l(C(), QStringLiteral("INSERT INTO tdok_poz (id_tdok, lp, nazwa, cena, id_poz_zrodlowej) "
                                           "VALUES (:id_tdok, :lp, :nazwa, :cena, :ref)"));
            l.ParamByName(u"id_tdok").SetAsInteger(id);
            l.ParamByName(u"lp").SetAsInteger(i + 1);
            l.ParamByName(u"nazwa").SetAsString(QString(QChar(u'A' + i)));
            l.ParamByName(u"cena").SetAsMoney(Money::FromInt(10 * (i + 1)));
            // With lineCount 3 the rows are A/10, B/20 and C/30, and only B gets a reference, to
            // the id kept from A. This relies on A being inserted first.
            if (i == 1)
                l.ParamByName(u"ref").SetAsInteger(first);
            else
                l.ParamByName(u"ref").SetNull(ftInteger);
            l.ExecSQL();
            if (i == 0)
                first = int(l.LastInsertId());
        }
        return id;
    }

    qint64 Count(const QString& sql) { return Scalar(C(), sql); }

    // GoogleTest builds a new fixture object for each test, so the database, migrator and
    // definition are not shared between tests.
    TTempDatabase Db;
    TDbMigrator FMigrator;
    TTestDocument Definition;
};

} // namespace vendaro::test
