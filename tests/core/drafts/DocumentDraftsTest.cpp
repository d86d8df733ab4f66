/*
 * Checks the whole life of a document draft against an SQLite test database. BeginNew, BeginEdit
 * or BeginCopy fill working tables and a registry row, SetValue, AddRow and DeleteRow change them,
 * and Commit writes the result to the real tables or Discard drops it. BeginEdit also takes a
 * lock, so one document has one editor at a time. Users are played by several TDocumentDrafts
 * objects with different owners, some on a second connection. The tests compare counts before and
 * after a call, since a refused or failed step must leave both the draft and the real tables as
 * they were.
 */
#include "DraftTestDocument.h"

#include "base/Money.h"
#include "core/db/DbDialect.h"
#include "core/Logger.h"
#include "platform/db/DbTransaction.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class DocumentDrafts : public TDraftsFixture {
protected:
    // Registry rows, working rows and locks of all drafts together.
    QString DraftState()
    {
        // Read as drafts/header rows/lines/locks: 1/1/3/1 is one edit of a document with three
        // lines. New documents and copies end in 0 because they lock nothing. Rows of the notes
        // table are not counted.
        return QStringLiteral("%1/%2/%3/%4")
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy")))
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_rob")))
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz_rob")))
            .arg(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_blokada")));
    }
    // Gives the saved lines as name=price in the order of lp, with the id deciding between equal
    // lp values, so one comparison covers names, prices and order.
    QString RealLines(int documentId)
    {
        TDbQuery q(C(), QStringLiteral("SELECT nazwa, cena FROM tdok_poz WHERE id_tdok = :id ORDER BY lp, id"));
        q.ParamByName(u"id").SetAsInteger(documentId);
        QStringList lines;
        for (q.Open(); !q.Eof(); q.Next())
            lines << q.Field(0).AsString() + u'=' + q.Field(1).AsMoney().ToString();
        return lines.join(u',');
    }
};

TEST_F(DocumentDrafts, ServiceNeedsConnectionAndDefinition)
{
    EXPECT_EQ(Msg([&] { TDocumentDrafts d(nullptr, &Definition, OwnerAnna()); }),
              QStringLiteral("Wersje robocze dokumentów: brak połączenia z bazą danych."));
    EXPECT_EQ(Msg([&] { TDocumentDrafts d(&C(), nullptr, OwnerAnna()); }),
              QStringLiteral("Wersje robocze dokumentów: brak definicji typu dokumentu."));
    // ListForUser is static and gets its connection as an argument, so it has to make this check
    // by itself.
    EXPECT_EQ(Msg([&] { TDocumentDrafts::ListForUser(nullptr, OwnerAnna()); }),
              QStringLiteral("Wersje robocze dokumentów: brak połączenia z bazą danych."));
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    // The lookup ignores case and answers with the name from the definition.
    EXPECT_EQ(drafts.DraftTableName(QStringLiteral("TDOK_POZ")), QStringLiteral("tdok_poz_rob"));
    EXPECT_EQ(Msg([&] { drafts.DraftTableName(QStringLiteral("faktura")); }),
              QStringLiteral("Dokument typu TEST_DOK nie ma tabeli faktura."));
}

TEST_F(DocumentDrafts, NewDocumentCommitsWithVersionOneAndLinesOnTheNewHeader)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    EXPECT_TRUE(info.IsNew());
    EXPECT_FALSE(info.Changed);
    EXPECT_EQ(info.Caption, QStringLiteral("TEST_DOK - nowy dokument"));
    EXPECT_EQ(info.Station, QStringLiteral("STAN-A"));
    // Both times are set from one instant when the draft begins, so equal times go with an
    // unchanged draft.
    EXPECT_EQ(info.Started, info.Modified);
    // No lock is taken: there is no real document yet that a second user could open.
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/0/0"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy WHERE id_dokument IS NULL AND wersja_zrodla "
                                   "IS NULL AND id_firma = 1 AND id_uzytkownik = 10")),
              1);
    // The test sets no number, so NOWY is a start value put in by the definition.
    EXPECT_EQ(drafts.GetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("numer")).toString(),
              QStringLiteral("NOWY"));

    drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("kwota"), QVariant::fromValue(Money::Parse(u"60.5")));
    drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("data_dok"), QDate(2026, 10, 14));
    const int a = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    const int b = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    const int c = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    int lp = 0;
    // The counter gives A with 0.25, B with 0.5 and C with 0.75, as expected from RealLines after
    // the commit.
    for (int row : {a, b, c}) {
        ++lp;
        drafts.SetValue(info.Id, kLines, row, QStringLiteral("lp"), lp);
        drafts.SetValue(info.Id, kLines, row, QStringLiteral("nazwa"), QString(QChar(u'A' + lp - 1)));
        drafts.SetValue(info.Id, kLines, row, QStringLiteral("cena"), QVariant::fromValue(Money::FromInt(lp) / 4));
    }
    // A forward reference (A to C, which is written after A) and a backward one.
    drafts.SetValue(info.Id, kLines, a, QStringLiteral("id_poz_zrodlowej"), c);
    // With A pointing at C and C at A no order of inserts can satisfy both. The commit has to know
    // the real ids of the lines before it can fill in the last reference.
    drafts.SetValue(info.Id, kLines, c, QStringLiteral("id_poz_zrodlowej"), a);
    EXPECT_TRUE(drafts.Get(info.Id).Changed);

    const int id = drafts.Commit(info.Id);
    EXPECT_GT(id, 0);
    // The definition is told after the commit whether the document is new and which id it got.
    EXPECT_TRUE(Definition.AfterCommitIsNew);
    EXPECT_EQ(Definition.AfterCommitDocumentId, id);
    // The draft never set a version; the commit itself starts a new document at 1.
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja FROM tdok WHERE id = %1").arg(id)), 1);
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT numer FROM tdok WHERE id = %1").arg(id)).toString(),
              QStringLiteral("NOWY"));
    // A plain date is stored as a full time stamp at midnight.
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT data_dok FROM tdok WHERE id = %1").arg(id)).toString(),
              QStringLiteral("2026-10-14 00:00:00.000"));
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT kwota FROM tdok WHERE id = %1").arg(id)).toDouble(), 60.5);
    EXPECT_EQ(RealLines(id), QStringLiteral("A=0.25,B=0.5,C=0.75"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz WHERE id_tdok = %1").arg(id)), 3);
    // Joining through real ids shows that the working ids were translated, and the condition on
    // id_tdok that both ends lie in the new document.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz a JOIN tdok_poz c ON a.id_poz_zrodlowej = c.id "
                                   "WHERE a.nazwa = 'A' AND c.nazwa = 'C' AND a.id_tdok = %1 AND c.id_tdok = %1")
                        .arg(id)),
              1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz c JOIN tdok_poz a ON c.id_poz_zrodlowej = a.id "
                                   "WHERE a.nazwa = 'A' AND c.nazwa = 'C'")),
              1);
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
    // A committed draft is gone, so its id now gives the same message as a discarded one.
    EXPECT_EQ(Msg([&] { drafts.Get(info.Id); }),
              QStringLiteral("Wersja robocza %1 nie istnieje (została zatwierdzona lub odrzucona).").arg(info.Id));
}

TEST_F(DocumentDrafts, EditCopiesRowsWithSourceIdsAndWritesChangesBack)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 3);
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginEdit(doc);
    EXPECT_EQ(info.DocumentId, doc);
    // The version read here is kept in the registry and compared at commit; 3 is the version a
    // successful commit turns into 4.
    EXPECT_EQ(info.SourceVersion, 3);
    EXPECT_EQ(info.Caption, QStringLiteral("TEST_DOK - dokument %1").arg(doc));
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/3/1"));
    // Three things must hold for a copied line: id_zrodlowy names its real line, the values were
    // copied, and the parent column holds the id of the working header instead of the real one.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz_rob r JOIN tdok_poz p ON p.id = r.id_zrodlowy "
                                   "AND p.nazwa = r.nazwa AND r.id_tdok = r.id_nadrzedny_roboczy")),
              3);
    // The internal reference now holds the working id of line A.
    const TDraftRowIdArray lines = drafts.RowIds(info.Id, kLines);
    ASSERT_EQ(lines.size(), 3u);
    // In the real table line B refers to line A, so the second working line must refer to the
    // first.
    EXPECT_EQ(drafts.GetValue(info.Id, kLines, lines[1], QStringLiteral("id_poz_zrodlowej")).toInt(), lines[0]);

    // The draft now holds one line of each kind: A changed, B untouched, C deleted and D added. D
    // refers to B by its working id, as a form would store it.
    drafts.SetValue(info.Id, kLines, lines[0], QStringLiteral("cena"), QVariant::fromValue(Money::Parse(u"11.11")));
    drafts.DeleteRow(info.Id, kLines, lines[2]);
    const int added = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    drafts.SetValue(info.Id, kLines, added, QStringLiteral("lp"), 9);
    drafts.SetValue(info.Id, kLines, added, QStringLiteral("nazwa"), QStringLiteral("D"));
    drafts.SetValue(info.Id, kLines, added, QStringLiteral("id_poz_zrodlowej"), lines[1]);

    // Editing writes into the existing document, so the id that comes back is the old one.
    EXPECT_EQ(drafts.Commit(info.Id), doc);
    EXPECT_FALSE(Definition.AfterCommitIsNew);
    // D comes last because its lp is 9, and since it was given no price it reads as 0.
    EXPECT_EQ(RealLines(doc), QStringLiteral("A=11.11,B=20,D=0"));
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja FROM tdok WHERE id = %1").arg(doc)), 4);
    // Follows D to B and B to A through real ids, so a new line pointing at an old one was
    // translated and the old link survived.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz d JOIN tdok_poz b ON d.id_poz_zrodlowej = b.id "
                                   "JOIN tdok_poz a ON b.id_poz_zrodlowej = a.id WHERE d.nazwa = 'D' AND b.nazwa = 'B' "
                                   "AND a.nazwa = 'A'")),
              1);
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
}

TEST_F(DocumentDrafts, ConflictsKeepTheDraftWithTheirMessages)
{
    // Meanwhile is what somebody else does between BeginEdit and Commit. It runs on a second
    // connection and gets the document and its first line.
    struct TCase {
        const char* Name;
        std::function<void(TDbConnection&, int doc, int lineA)> Meanwhile;
        QString Expected;
    };
    const std::vector<TCase> cases = {
        {"zmieniony",
         [](TDbConnection& other, int doc, int) {
             // Raising the version is enough for a conflict, even with no other value changed.
             other.ExecDirect(QStringLiteral("UPDATE tdok SET wersja = wersja + 1 WHERE id = %1").arg(doc));
         },
         QStringLiteral("Dokument został zmieniony po rozpoczęciu edycji (przez innego użytkownika lub program). "
                        "Zmian nie zapisano - wersja robocza została zachowana.")},
        {"usuniety",
         [](TDbConnection& other, int doc, int) {
             // References go first, then lines, then the header, so no row is deleted while
             // another one still points at it.
             other.ExecDirect(QStringLiteral("UPDATE tdok_poz SET id_poz_zrodlowej = NULL WHERE id_tdok = %1").arg(doc));
             other.ExecDirect(QStringLiteral("DELETE FROM tdok_poz WHERE id_tdok = %1").arg(doc));
             other.ExecDirect(QStringLiteral("DELETE FROM tdok WHERE id = %1").arg(doc));
         },
         QStringLiteral("Dokument został usunięty po rozpoczęciu edycji. Zmian nie zapisano - wersja robocza została "
                        "zachowana.")},
        {"wiersz",
         [](TDbConnection& other, int doc, int lineA) {
             // The header and its version stay untouched here, so the conflict must be noticed at
             // the missing line and not by the version check.
             other.ExecDirect(QStringLiteral("UPDATE tdok_poz SET id_poz_zrodlowej = NULL WHERE id_tdok = %1").arg(doc));
             other.ExecDirect(QStringLiteral("DELETE FROM tdok_poz WHERE id = %1").arg(lineA));
         },
         QStringLiteral("Wiersz %1 tabeli tdok_poz nie należy już do dokumentu (zmiana po rozpoczęciu edycji). Zmian "
                        "nie zapisano - wersja robocza została zachowana.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int doc = InsertDocument(QStringLiteral("FV/%1").arg(QLatin1String(c.Name)), 2);
        // The line with the lowest id is A, the one deleted in the third case and named in its
        // message.
        const int lineA = int(Count(QStringLiteral("SELECT MIN(id) FROM tdok_poz WHERE id_tdok = %1").arg(doc)));
        TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
        const TDocumentDraftInfo info = drafts.BeginEdit(doc);
        const TDraftRowIdArray lines = drafts.RowIds(info.Id, kLines);
        drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), QStringLiteral("poprawka"));
        // Changes B, not A, so the value can still be looked up in the draft after each of the
        // three conflicts.
        drafts.SetValue(info.Id, kLines, lines[1], QStringLiteral("nazwa"), QStringLiteral("B2"));
        const QString before = DraftState();

        auto other = Db.OpenAnother();
        c.Meanwhile(*other, doc, lineA);
        // Taken after the other user's change, because the failed commit must leave the real lines
        // the way that change left them.
        const QString realBefore = RealLines(doc);

        try {
            drafts.Commit(info.Id);
            // ADD_FAILURE lets the test go on, so the checks below, the Discard and the remaining
            // cases still run.
            ADD_FAILURE() << "commit went through";
        } catch (const EDocumentDraftConflict& e) {
            // Just the third text has a %1, for the id of line A. Calling arg on a text without a
            // marker would make Qt print a warning.
            EXPECT_EQ(e.Message(), c.Expected.contains(u"%1") ? c.Expected.arg(lineA) : c.Expected);
        }
        // Rows the commit had written before it met the conflict must be undone along with the
        // rest.
        EXPECT_EQ(DraftState(), before);
        EXPECT_EQ(RealLines(doc), realBefore);
        EXPECT_EQ(drafts.GetValue(info.Id, kLines, lines[1], QStringLiteral("nazwa")).toString(), QStringLiteral("B2"));
        EXPECT_TRUE(drafts.Get(info.Id).Changed);
        // Removes the draft and its lock before the next case; in the second case the document
        // itself no longer exists.
        drafts.Discard(info.Id);
    }
}

TEST_F(DocumentDrafts, CopyGetsNoSourceIdsAndKeepsItsLinksInside)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 2);
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo copy = drafts.BeginCopy(doc);
    EXPECT_TRUE(copy.IsNew());
    // The source is read and not edited, hence no lock.
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/2/0"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_rob WHERE id_zrodlowy IS NOT NULL")) +
                  Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz_rob WHERE id_zrodlowy IS NOT NULL")),
              0);
    // Both columns are empty, as for a document begun from nothing, so the later commit inserts
    // instead of updating.
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja_zrodla IS NULL AND id_dokument IS NULL FROM dokument_roboczy")), 1);
    // The definition gives copies a number of its own instead of the source's FV/1.
    EXPECT_EQ(drafts.GetValue(copy.Id, kHeader, copy.HeaderRowId, QStringLiteral("numer")).toString(),
              QStringLiteral("KOPIA"));
    const TDraftRowIdArray lines = drafts.RowIds(copy.Id, kLines, copy.HeaderRowId);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(drafts.GetValue(copy.Id, kLines, lines[0], QStringLiteral("id_tdok")).toInt(), copy.HeaderRowId);
    // The parent column and the inner reference point at rows of the copy. Left as real ids they
    // would tie the copy to the source document.
    EXPECT_EQ(drafts.GetValue(copy.Id, kLines, lines[1], QStringLiteral("id_poz_zrodlowej")).toInt(), lines[0]);

    // The source stays free for anyone.
    TDocumentDrafts bartek(&C(), &Definition, OwnerBartek());
    // Begins an edit of the source while the copy is open, which a lock would refuse, and drops it
    // at once.
    bartek.Discard(bartek.BeginEdit(doc).Id);

    const int id = drafts.Commit(copy.Id);
    EXPECT_NE(id, doc);
    EXPECT_EQ(RealLines(id), RealLines(doc));
    // Both ends of the link must lie in the new document; a line still tied to the source would
    // not be counted.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok_poz b JOIN tdok_poz a ON b.id_poz_zrodlowej = a.id "
                                   "WHERE b.id_tdok = %1 AND a.id_tdok = %1")
                        .arg(id)),
              1);
}

TEST_F(DocumentDrafts, CopyOfAReferenceOutsideTheDocumentIsRefused)
{
    const int first = InsertDocument(QStringLiteral("FV/1"), 1);
    const int second = InsertDocument(QStringLiteral("FV/2"), 1);
    const int foreignLine = int(Count(QStringLiteral("SELECT id FROM tdok_poz WHERE id_tdok = %1").arg(first)));
    // A line of FV/2 now points at a line of FV/1. A copy could not translate this reference,
    // because the target is not among the copied rows.
    C().ExecDirect(QStringLiteral("UPDATE tdok_poz SET id_poz_zrodlowej = %1 WHERE id_tdok = %2").arg(foreignLine).arg(second));
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    EXPECT_EQ(Msg([&] { drafts.BeginCopy(second); }),
              QStringLiteral("Kolumna tdok_poz.id_poz_zrodlowej = %1 wskazuje wiersz spoza dokumentu (to nie jest "
                             "odwołanie wewnętrzne).")
                  .arg(foreignLine));
    // The failure comes while the working rows are being copied, and the registry row must go
    // together with them.
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
    // An id of 0 means that no document was given and has its own message; 999 is well formed but
    // not found.
    EXPECT_EQ(Msg([&] { drafts.BeginCopy(0); }), QStringLiteral("Podaj dokument do skopiowania."));
    EXPECT_EQ(Msg([&] { drafts.BeginCopy(999); }), QStringLiteral("Dokument TEST_DOK o id 999 nie istnieje."));
}

TEST_F(DocumentDrafts, AnotherUsersLockIsSeenOnAnotherConnection)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    TDocumentDrafts anna(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = anna.BeginEdit(doc);

    // Plays a second workstation: its own connection to the same database and its own definition
    // object.
    auto other = Db.OpenAnother();
    TTestDocument definition;
    TDocumentDrafts bartek(other.get(), &definition, OwnerBartek());
    try {
        bartek.BeginEdit(doc);
        ADD_FAILURE() << "second edit began";
    } catch (const EDocumentDraftLocked& e) {
        EXPECT_FALSE(e.SameUser());
        // The exception carries the record of the draft that holds the lock, so a caller can show
        // its owner.
        EXPECT_EQ(e.Info().Id, info.Id);
        EXPECT_EQ(e.Message(), QStringLiteral("Dokument edytuje użytkownik Anna (stanowisko STAN-A) od 15.10.2026 09:30."));
    }
    try {
        // The owner is refused as well. Her message offers to restore or discard the draft instead
        // of naming another user.
        anna.BeginEdit(doc);
        ADD_FAILURE() << "second edit began";
    } catch (const EDocumentDraftLocked& e) {
        EXPECT_TRUE(e.SameUser());
        EXPECT_EQ(e.Message(), QStringLiteral("Dokument ma niezakończoną edycję rozpoczętą 15.10.2026 09:30 na "
                                              "stanowisku STAN-A. Przywróć ją albo odrzuć."));
    }
    // Neither refused edit left a registry or working row behind.
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/1/1"));

    // Of two registry rows for one document the older one is found.
    C().ExecDirect(QStringLiteral("INSERT INTO dokument_roboczy (typ_dokumentu, id_dokument, rozpoczeto, zmieniono) "
                                  "VALUES ('TEST_DOK', %1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')")
                       .arg(doc));
    TDocumentDraftInfo found;
    ASSERT_TRUE(bartek.FindForDocument(doc, found));
    // The added row has the earlier start time but the higher id. The first draft is found, so age
    // goes by the id and not by rozpoczeto.
    EXPECT_EQ(found.Id, info.Id);
    EXPECT_EQ(found.HeaderRowId, info.HeaderRowId);
    // A failed search also clears the record, so the id from the previous search cannot be used by
    // mistake.
    EXPECT_FALSE(bartek.FindForDocument(doc + 1, found));
    EXPECT_EQ(found.Id, 0);
}

TEST_F(DocumentDrafts, ARaceForTheLockIsLostWithTheLockedError)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    auto other = Db.OpenAnother();
    TTestDocument bartekDefinition;
    TDocumentDrafts bartek(other.get(), &bartekDefinition, OwnerBartek());
    TDocumentDrafts anna(&C(), &Definition, OwnerAnna());
    // Anna starts editing on her workstation after Bartek's check found no
    // draft and before his lock is written.
    bartekDefinition.CanEditHook = [&](TDbConnection&, int id, QString&) {
        // The hook runs inside Bartek's BeginEdit. Anna can write here because his connection does
        // not hold SQLite's single write lock at this point.
        anna.BeginEdit(id);
        return true;
    };
    // Bartek's lock row now breaks the primary key of dokument_blokada. The caller must see the
    // same exception as when a draft is found at once, with Anna's data in it.
    try {
        bartek.BeginEdit(doc);
        ADD_FAILURE() << "second edit began";
    } catch (const EDocumentDraftLocked& e) {
        EXPECT_FALSE(e.SameUser());
        EXPECT_EQ(e.Info().UserName, QStringLiteral("Anna"));
    }
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/1/1"));
    // Bartek is user 20; the registry row of his lost attempt has to be rolled back with the lock.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy WHERE id_uzytkownik = 20")), 0);
}

TEST_F(DocumentDrafts, BeginEditRefusals)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    EXPECT_EQ(Msg([&] { drafts.BeginEdit(0); }), QStringLiteral("Podaj dokument do edycji."));
    EXPECT_EQ(Msg([&] { drafts.BeginEdit(999); }), QStringLiteral("Dokument TEST_DOK o id 999 nie istnieje."));
    // Counted before a document exists, so this covers the two refusals above.
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    Definition.CanEditHook = [](TDbConnection&, int, QString& reason) {
        // A refusal with a blank reason must still give the user a text, so the standard sentence
        // takes its place.
        reason = QStringLiteral("   ");
        return false;
    };
    EXPECT_EQ(Msg([&] { drafts.BeginEdit(doc); }), QStringLiteral("Tego dokumentu nie można zmieniać."));
    Definition.CanEditHook = [](TDbConnection&, int, QString& reason) {
        // A reason that is not blank is shown as it stands.
        reason = QStringLiteral("Dokument jest zaksięgowany.");
        return false;
    };
    EXPECT_EQ(Msg([&] { drafts.BeginEdit(doc); }), QStringLiteral("Dokument jest zaksięgowany."));
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
}

TEST_F(DocumentDrafts, OnlyTheOwnerChangesADraftAndAnAdministratorTakesOver)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    TDocumentDrafts anna(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = anna.BeginEdit(doc);
    TDocumentDrafts bartek(&C(), &Definition, OwnerBartek());
    TDocumentDrafts admin(&C(), &Definition, OwnerAdmin());
    // One text for every change by someone other than the owner. The administrator gets it too: he
    // must call TakeOver before he may edit or commit.
    const QString notYours = QStringLiteral(
        "Wersja robocza należy do użytkownika Anna - zmienić ją może tylko on. Administrator może ją przejąć.");
    EXPECT_EQ(Msg([&] { bartek.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), 1); }), notYours);
    EXPECT_EQ(Msg([&] { admin.AddRow(info.Id, kLines, info.HeaderRowId); }), notYours);
    EXPECT_EQ(Msg([&] { admin.Commit(info.Id); }), notYours);
    // The two rights differ: taking over another user's draft needs an administrator, discarding
    // it is open to the owner as well.
    EXPECT_EQ(Msg([&] { bartek.TakeOver(info.Id); }),
              QStringLiteral("Wersję roboczą użytkownika Anna może przejąć tylko administrator."));
    EXPECT_EQ(Msg([&] { bartek.Discard(info.Id); }),
              QStringLiteral("Wersję roboczą użytkownika Anna może odrzucić tylko on albo administrator."));
    // Anyone may read it and see its warnings.
    EXPECT_EQ(bartek.GetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("numer")).toString(),
              QStringLiteral("FV/1"));
    QStringList warnings{QStringLiteral("stara")};
    // The call replaces the list instead of adding to it, so the old entry is gone.
    bartek.RestoreWarnings(info.Id, warnings);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Numer: FV/1")});

    // Ownership moves with user, name and station. The draft does not count as changed by this,
    // and its lock stays with the same draft.
    admin.TakeOver(info.Id);
    const TDocumentDraftInfo taken = admin.Get(info.Id);
    EXPECT_EQ(taken.UserId, 30);
    EXPECT_EQ(taken.UserName, QStringLiteral("Admin"));
    EXPECT_EQ(taken.Station, QStringLiteral("SERWER"));
    EXPECT_FALSE(taken.Changed);
    // Anna has lost the draft at once: even Touch, which changes no value, checks the owner.
    EXPECT_EQ(Msg([&] { anna.Touch(info.Id); }),
              QStringLiteral("Wersja robocza należy do użytkownika Admin - zmienić ją może tylko on. Administrator może "
                             "ją przejąć."));
    admin.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), QStringLiteral("przejęte"));
    EXPECT_EQ(admin.Commit(info.Id), doc);
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));

    // An administrator may also discard another user's draft; its lock goes with it.
    const TDocumentDraftInfo second = anna.BeginEdit(doc);
    admin.Discard(second.Id);
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
    // The owner taking over his own draft only moves it to this workstation.
    const TDocumentDraftInfo third = anna.BeginNew();
    TDocumentDraftOwner elsewhere = OwnerAnna();
    elsewhere.Station = QStringLiteral("LAPTOP");
    TDocumentDrafts annaElsewhere(&C(), &Definition, elsewhere);
    // The user is the same and just the station differs, so no administrator is needed.
    annaElsewhere.TakeOver(third.Id);
    EXPECT_EQ(anna.Get(third.Id).Station, QStringLiteral("LAPTOP"));
}

// The lines the program log gains from now on.
class TLogTail {
public:
    // Remembers the size of the log at construction, so the object must be made right before the
    // action under test. A log that does not exist yet counts as size 0.
    TLogTail() : FStart(QFileInfo(LogFileName()).size()) {}
    QStringList Lines() const
    {
        QFile file(LogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Should the log have become shorter than the remembered size, reading starts at its end
        // instead of beyond it.
        file.seek(std::min(FStart, file.size()));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            lines << line.trimmed(); // the log ends its lines with CR LF
        return lines;
    }
    // The lines that hold `text`.
    QStringList With(const QString& text) const { return Lines().filter(text); }

private:
    qint64 FStart;
};

TEST_F(DocumentDrafts, AnAdministratorActingOnAnotherUsersDraftWritesAWarning)
{
    const int doc = InsertDocument(QStringLiteral("FV/2"), 1);
    TDocumentDrafts anna(&C(), &Definition, OwnerAnna());
    TDocumentDrafts admin(&C(), &Definition, OwnerAdmin());
    // Verb and Done are the two forms of the same Polish verb, at the start and at the end of the
    // log line.
    struct TCase {
        const char* Verb;    // the start of the line
        const char* Done;    // who did it, at its end
        bool TakeOver;
    };
    // Both cases edit the same document, so the first must remove its draft before the second can
    // begin. The Discard in the take-over branch does this.
    for (const TCase c : {TCase{"Przejęto", "przejął", true}, TCase{"Odrzucono", "odrzucił", false}}) {
        SCOPED_TRACE(c.Verb);
        const TDocumentDraftInfo info = anna.BeginEdit(doc);
        // Made after BeginEdit, so lines written while the draft began are not counted.
        TLogTail log;
        if (c.TakeOver)
            admin.TakeOver(info.Id);
        else
            admin.Discard(info.Id);
        const QStringList lines = log.With(QStringLiteral(" wersję roboczą "));
        ASSERT_EQ(lines.size(), 1) << log.Lines().join(u'|').toStdString();
        // The two-argument arg fills %1 and %2 in one step and the next call fills %3. The text
        // stops at "od " because the start time follows.
        EXPECT_TRUE(lines[0].contains(QStringLiteral("[%1] %2 wersję roboczą %3 dokumentu TEST_DOK użytkownika Anna "
                                                     "(stanowisko STAN-A) od ")
                                          .arg(LogLevelWord(TLogLevel::Warning), QString::fromUtf8(c.Verb))
                                          .arg(info.Id)))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" (%1: Admin).").arg(QString::fromUtf8(c.Done))))
            << lines[0].toStdString();
        if (c.TakeOver) {
            // Now the administrator's own draft: taking it over again and
            // discarding it write nothing.
            TLogTail own;
            // The draft belongs to the administrator since the first TakeOver, so these two calls
            // concern his own work.
            admin.TakeOver(info.Id);
            admin.Discard(info.Id);
            EXPECT_TRUE(own.With(QStringLiteral(" wersję roboczą ")).isEmpty()) << own.Lines().join(u'|').toStdString();
        }
    }
    // The owner acting on her own draft, from another workstation too: nothing.
    const TDocumentDraftInfo own = anna.BeginNew();
    // The warning depends on the user and not on the station, so the laptop must not cause one.
    TLogTail log;
    TDocumentDraftOwner elsewhere = OwnerAnna();
    elsewhere.Station = QStringLiteral("LAPTOP");
    TDocumentDrafts annaElsewhere(&C(), &Definition, elsewhere);
    annaElsewhere.TakeOver(own.Id);
    annaElsewhere.Discard(own.Id);
    EXPECT_TRUE(log.With(QStringLiteral(" wersję roboczą ")).isEmpty()) << log.Lines().join(u'|').toStdString();
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
}

TEST_F(DocumentDrafts, ListsAndTheCleanUpOfUnchangedDrafts)
{
    TDocumentDrafts anna(&C(), &Definition, OwnerAnna());
    TDocumentDrafts bartek(&C(), &Definition, OwnerBartek());
    TTestDocument otherKind(QStringLiteral("INNY_DOK"));
    TDocumentDrafts annaOther(&C(), &otherKind, OwnerAnna());
    TDocumentDraftOwner noCompany = OwnerAnna();
    // Company 0 stands for no company and is stored as NULL, as the count below shows.
    noCompany.CompanyId = 0;
    TDocumentDrafts annaNoCompany(&C(), &Definition, noCompany);

    const int unchanged = anna.BeginNew().Id;
    const TDocumentDraftInfo changed = anna.BeginNew();
    // Adding a row alone marks the draft changed, so the clean-up keeps it.
    anna.AddRow(changed.Id, kLines, changed.HeaderRowId);
    const int others = bartek.BeginNew().Id;
    const int otherKindDraft = annaOther.BeginNew().Id;
    const int withoutCompany = annaNoCompany.BeginNew().Id;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy WHERE id_firma IS NULL")), 1);

    // Joins the ids and marks a record with "h" when its HeaderRowId is filled, so one text checks
    // the choice of drafts, their order and this field.
    auto ids = [](const std::vector<TDocumentDraftInfo>& list) {
        QStringList text;
        for (const auto& i : list)
            text << QString::number(i.Id) + (i.HeaderRowId ? QStringLiteral("h") : QString());
        return text.join(u',');
    };
    // One instant for all: newest draft first.
    EXPECT_EQ(ids(anna.List()), QStringLiteral("%1h,%2h").arg(changed.Id).arg(unchanged));
    // true adds the drafts of other users but keeps to the same document type and company; the
    // draft of the other type and the one without a company stay out.
    EXPECT_EQ(ids(anna.List(true)), QStringLiteral("%1h,%2h,%3h").arg(others).arg(changed.Id).arg(unchanged));
    EXPECT_EQ(ids(annaNoCompany.List()), QStringLiteral("%1h").arg(withoutCompany));
    // ListForUser has no definition, so it covers both document types and leaves HeaderRowId at 0,
    // hence no "h". The draft without a company is not in it.
    EXPECT_EQ(ids(TDocumentDrafts::ListForUser(&C(), OwnerAnna())),
              QStringLiteral("%1,%2,%3").arg(otherKindDraft).arg(changed.Id).arg(unchanged));

    // Of five drafts one goes. The other four are changed, Bartek's, of another type or without a
    // company, and a second run finds nothing more.
    EXPECT_EQ(anna.DiscardUnchanged(), 1);
    EXPECT_EQ(Msg([&] { anna.Get(unchanged); }),
              QStringLiteral("Wersja robocza %1 nie istnieje (została zatwierdzona lub odrzucona).").arg(unchanged));
    EXPECT_EQ(anna.DiscardUnchanged(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy")), 4);
    // The id exists, so the message names the draft's real type instead of saying that it is gone.
    EXPECT_EQ(Msg([&] { anna.Get(otherKindDraft); }),
              QStringLiteral("Wersja robocza %1 dotyczy dokumentu typu INNY_DOK, a nie TEST_DOK.").arg(otherKindDraft));
}

TEST_F(DocumentDrafts, AFailedAddRowLeavesNoRowBehind)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    // AddRow also renews the draft's description, which now throws. The row and the changed flag
    // must be undone together with it.
    Definition.CaptionFails = true;
    EXPECT_EQ(Msg([&] { drafts.AddRow(info.Id, kLines, info.HeaderRowId); }), QStringLiteral("Opis niedostępny."));
    Definition.CaptionFails = false;
    EXPECT_TRUE(drafts.RowIds(info.Id, kLines).empty());
    EXPECT_FALSE(drafts.Get(info.Id).Changed);
}

TEST_F(DocumentDrafts, RowsAndValues)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    // A second draft of the same owner. Its rows pass the owner check, so a refusal below is due
    // to the row belonging to another draft.
    const TDocumentDraftInfo other = drafts.BeginNew();
    const int a = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    const int b = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    const int a1 = drafts.AddRow(info.Id, kNotes, a);
    // The id is not kept; the expected list uses a1 + 1 because the note is inserted right after
    // a1.
    drafts.AddRow(info.Id, kNotes, a);
    const int b1 = drafts.AddRow(info.Id, kNotes, b);
    const int otherLine = drafts.AddRow(other.Id, kLines, other.HeaderRowId);

    EXPECT_EQ(drafts.RowIds(info.Id, kNotes), (TDraftRowIdArray{a1, a1 + 1, b1}));
    // The last argument narrows the rows to one parent; without it the notes of both lines come
    // back.
    EXPECT_EQ(drafts.RowIds(info.Id, kNotes, b), (TDraftRowIdArray{b1}));
    EXPECT_EQ(drafts.GetValue(info.Id, kNotes, a1, QStringLiteral("id_poz")).toInt(), a);

    EXPECT_TRUE(drafts.GetValue(info.Id, kLines, a, QStringLiteral("nazwa")).isNull());
    // Column names are found without regard to case, in writing and in reading.
    drafts.SetValue(info.Id, kLines, a, QStringLiteral("NAZWA"), QStringLiteral("Śruba"));
    EXPECT_EQ(drafts.GetValue(info.Id, kLines, a, QStringLiteral("Nazwa")).toString(), QStringLiteral("Śruba"));
    drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), QString(5000, u'x'));
    EXPECT_EQ(drafts.GetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi")).toString().size(), 5000);
    // An empty QVariant writes NULL, so a value can be cleared again.
    drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), QVariant());
    EXPECT_TRUE(drafts.GetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi")).isNull());
    // A double goes in and an exact Money comes out.
    drafts.SetValue(info.Id, kLines, a, QStringLiteral("cena"), 12.345);
    EXPECT_EQ(drafts.GetValue(info.Id, kLines, a, QStringLiteral("cena")).value<Money>(), Money::Parse(u"12.345"));

    const QString wrongRow = QStringLiteral("Wiersz %1 tabeli tdok_poz nie należy do wersji roboczej %2.");
    EXPECT_EQ(Msg([&] { drafts.SetValue(info.Id, kLines, otherLine, QStringLiteral("nazwa"), QStringLiteral("X")); }),
              wrongRow.arg(otherLine).arg(info.Id));
    // The refused write left the other draft's line as it was.
    EXPECT_TRUE(drafts.GetValue(other.Id, kLines, otherLine, QStringLiteral("nazwa")).isNull());
    // Bookkeeping columns exist in the working table but not in the real one, and GetValue knows
    // columns of the real table only.
    EXPECT_EQ(Msg([&] { drafts.GetValue(info.Id, kLines, a, QStringLiteral("id_zrodlowy")); }),
              QStringLiteral("Tabela tdok_poz nie ma kolumny id_zrodlowy."));
    EXPECT_EQ(Msg([&] { drafts.AddRow(info.Id, kHeader, 0); }),
              QStringLiteral("Nagłówek dokumentu jest jeden - nie można dodać kolejnego."));
    // The parent row exists, but in the other draft, so it is refused like a missing one.
    EXPECT_EQ(Msg([&] { drafts.AddRow(info.Id, kLines, other.HeaderRowId); }),
              QStringLiteral("Wiersz nadrzędny %1 tabeli tdok nie należy do wersji roboczej %2.")
                  .arg(other.HeaderRowId)
                  .arg(info.Id));
    // A draft has exactly one header row; removing it means discarding the whole draft.
    EXPECT_EQ(Msg([&] { drafts.DeleteRow(info.Id, kHeader, info.HeaderRowId); }),
              QStringLiteral("Nie można usunąć nagłówka dokumentu - odrzuć wersję roboczą."));
    EXPECT_EQ(Msg([&] { drafts.DeleteRow(info.Id, kLines, otherLine); }), wrongRow.arg(otherLine).arg(info.Id));
    EXPECT_EQ(Msg([&] { drafts.RowIds(info.Id, QStringLiteral("faktura")); }),
              QStringLiteral("Dokument typu TEST_DOK nie ma tabeli faktura."));

    // A line goes with its notes, and nothing else goes.
    drafts.DeleteRow(info.Id, kLines, a);
    EXPECT_EQ(drafts.RowIds(info.Id, kLines), (TDraftRowIdArray{b}));
    EXPECT_EQ(drafts.RowIds(info.Id, kNotes), (TDraftRowIdArray{b1}));
    // The other draft shares the same working tables, so deleting the line must be limited to this
    // draft.
    EXPECT_EQ(drafts.RowIds(other.Id, kLines), (TDraftRowIdArray{otherLine}));
}

TEST_F(DocumentDrafts, ValidationStopsTheCommitBeforeAnythingIsWritten)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    // The definition reports this error when the commit asks it to validate.
    Definition.ValidationErrors = {QStringLiteral("Brak numeru.")};
    try {
        drafts.Commit(info.Id);
        ADD_FAILURE() << "commit went through";
    } catch (const EDocumentDraftValidation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dokument zawiera błędy:\nBrak numeru."));
        EXPECT_EQ(e.Errors(), QStringList{QStringLiteral("Brak numeru.")});
    }
    // No header was inserted and the draft remains, so the user can correct it and commit again.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok")), 0);
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/0/0"));
}

TEST_F(DocumentDrafts, ReferencesThatLeaveTheDraftAreRefused)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    const int a = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    // SetValue takes the id unchecked. Only the commit, which has to translate it into a real id,
    // finds that the draft has no row 999.
    drafts.SetValue(info.Id, kLines, a, QStringLiteral("id_poz_zrodlowej"), 999);
    EXPECT_EQ(Msg([&] { drafts.Commit(info.Id); }),
              QStringLiteral("Kolumna tdok_poz.id_poz_zrodlowej wskazuje wiersz 999, którego nie ma w dokumencie."));
    // A header inserted before the reference was looked up must not stay behind.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok")), 0);
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/1/0"));
}

TEST_F(DocumentDrafts, ANewDocumentCannotTakeOverAnotherDocumentsLine)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    const int line = int(Count(QStringLiteral("SELECT id FROM tdok_poz WHERE id_tdok = %1").arg(doc)));
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    // A new document has no lock and no source version, so neither can protect the line of FV/1;
    // the check on the row has to.
    const TDocumentDraftInfo info = drafts.BeginNew();
    const int a = drafts.AddRow(info.Id, kLines, info.HeaderRowId);
    // A module writing its working rows with its own SQL names a real line.
    drafts.CheckOwner(info.Id);
    // With id_zrodlowy set, the commit treats the working row as an existing line to update.
    // CheckOwner before and Touch after stand in for what SetValue does by itself.
    C().ExecDirect(QStringLiteral("UPDATE tdok_poz_rob SET id_zrodlowy = %1 WHERE id = %2").arg(line).arg(a));
    drafts.Touch(info.Id);
    EXPECT_EQ(Msg([&] { drafts.Commit(info.Id); }),
              QStringLiteral("Wiersz %1 tabeli tdok_poz nie należy już do dokumentu (zmiana po rozpoczęciu edycji). "
                             "Zmian nie zapisano - wersja robocza została zachowana.")
                  .arg(line));
    // The line still belongs to FV/1, and the header of the new document was rolled back.
    EXPECT_EQ(Count(QStringLiteral("SELECT id_tdok FROM tdok_poz WHERE id = %1").arg(line)), doc);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM tdok")), 1);
}

TEST_F(DocumentDrafts, CommitInsideACallersTransactionIsDecidedByTheCaller)
{
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1);
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginEdit(doc);
    drafts.SetValue(info.Id, kHeader, info.HeaderRowId, QStringLiteral("uwagi"), QStringLiteral("zmiana"));
    {
        TDbTransaction caller(C());
        // Commit finds an open transaction and works inside it, so it must neither end it nor make
        // its changes final.
        EXPECT_EQ(drafts.Commit(info.Id), doc);
        EXPECT_TRUE(C().InTransaction());
        caller.Rollback();
    }
    // The rollback brings back the draft, its rows and its lock, although Commit had returned
    // normally.
    EXPECT_EQ(DraftState(), QStringLiteral("1/1/1/1"));
    EXPECT_TRUE(ScalarValue(C(), QStringLiteral("SELECT uwagi FROM tdok WHERE id = %1").arg(doc)).isNull());
    {
        TDbTransaction caller(C());
        // The same draft can be committed again, because the rollback also restored the version
        // that it is compared with.
        drafts.Commit(info.Id);
        caller.Commit();
    }
    EXPECT_EQ(DraftState(), QStringLiteral("0/0/0/0"));
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT uwagi FROM tdok WHERE id = %1").arg(doc)).toString(),
              QStringLiteral("zmiana"));
}

TEST_F(DocumentDrafts, WithoutAVersionColumnOnlyADeletedDocumentConflicts)
{
    // The second argument leaves out the version column, so the 7 stored in wersja plays no part.
    TTestDocument plain(QStringLiteral("TEST_BEZ_WERSJI"), false);
    const int doc = InsertDocument(QStringLiteral("FV/1"), 1, 7);
    TDocumentDrafts drafts(&C(), &plain, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginEdit(doc);
    // The source version is stored as 0 here, while a new document or a copy has NULL. This tells
    // an edit without a version from a new document.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM dokument_roboczy WHERE id = %1 AND wersja_zrodla = 0")
                        .arg(info.Id)),
              1);
    // Saved meanwhile by someone else: without a version there is nothing to
    // tell, and the draft's header is written over it.
    C().ExecDirect(QStringLiteral("UPDATE tdok SET numer = 'FV/9', wersja = 99 WHERE id = %1").arg(doc));
    EXPECT_EQ(drafts.Commit(info.Id), doc);
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT numer FROM tdok WHERE id = %1").arg(doc)).toString(),
              QStringLiteral("FV/1"));

    const TDocumentDraftInfo again = drafts.BeginEdit(doc);
    C().ExecDirect(QStringLiteral("DELETE FROM tdok_poz WHERE id_tdok = %1").arg(doc));
    C().ExecDirect(QStringLiteral("DELETE FROM tdok WHERE id = %1").arg(doc));
    // Even without a version the commit must notice that its header row is gone instead of
    // updating nothing in silence.
    EXPECT_EQ(Msg([&] { drafts.Commit(again.Id); }),
              QStringLiteral("Dokument został usunięty po rozpoczęciu edycji. Zmian nie zapisano - wersja robocza "
                             "została zachowana."));
}

TEST_F(DocumentDrafts, SchemaMismatchIsFoundAtFirstUse)
{
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    // BeginNew uses just the header table, so the altered lines table is not looked at until the
    // first call that needs it.
    const TDocumentDraftInfo info = drafts.BeginNew();
    C().ExecDirect(QStringLiteral("ALTER TABLE tdok_poz ADD jm VARCHAR(10)"));
    C().ExecDirect(QStringLiteral("ALTER TABLE tdok_poz_rob ADD stara INTEGER"));
    C().ExecDirect(QStringLiteral("ALTER TABLE tdok_poz_rob ADD starsza INTEGER"));
    const QString missing = QStringLiteral("Tabela robocza tdok_poz_rob nie ma kolumn tabeli tdok_poz: jm. Dodaj krok "
                                           "migracji (TDocumentDraftSchema.AddMissingColumns).");
    // The working table lacks jm and has two columns too many. Missing columns are reported first,
    // and the extra ones show up once jm has been added.
    EXPECT_EQ(Msg([&] { drafts.AddRow(info.Id, kLines, info.HeaderRowId); }), missing);
    // Nothing was cached: the next use checks again.
    EXPECT_EQ(Msg([&] { drafts.RowIds(info.Id, kLines); }), QStringLiteral("(nic)"));
    // There is no row 1, yet the message is about the columns, so the schema is checked before the
    // row. RowIds got through above because it needs none of the copied columns.
    EXPECT_EQ(Msg([&] { drafts.GetValue(info.Id, kLines, 1, QStringLiteral("jm")); }), missing);
    TDocumentDraftSchema::AddMissingColumns(C(), kLines, QStringLiteral("tdok_poz_rob"));
    // jm is there now, so the check reaches the superfluous columns and names both in one message.
    EXPECT_EQ(Msg([&] { drafts.AddRow(info.Id, kLines, info.HeaderRowId); }),
              QStringLiteral("Tabela robocza tdok_poz_rob ma kolumny, których nie ma w tabeli tdok_poz: stara, starsza. "
                             "Usuń je krokiem migracji."));
}

TEST_F(DocumentDrafts, DescriptionIsCutTo400Characters)
{
    // 450 characters go in and the first 400 are kept, without an error.
    Definition.CaptionText = QString(450, u'd');
    TDocumentDrafts drafts(&C(), &Definition, OwnerAnna());
    const TDocumentDraftInfo info = drafts.BeginNew();
    EXPECT_EQ(info.Caption, QString(400, u'd'));
}

} // namespace

// A document whose tables have columns named like the commit's own
// parameters keeps their values.
TEST_F(DocumentDrafts, ColumnsNamedLikeTheCommitsParametersKeepTheirValues)
{
    // Apart from numer and wersja, these columns bear names that the commit uses for its
    // parameters. If the two shared a name in one statement, one value would overwrite the other.
    C().ExecDirect(QStringLiteral("CREATE TABLE hdok (id INTEGER PRIMARY KEY AUTOINCREMENT, numer VARCHAR(30), "
                                  "wersja_zrodla INTEGER, wartosc INTEGER, kol1 INTEGER, wersja INTEGER)"));
    C().ExecDirect(QStringLiteral("CREATE TABLE hdok_poz (id INTEGER PRIMARY KEY AUTOINCREMENT, id_hdok INTEGER, "
                                  "wersja_zrodla INTEGER, id_poz INTEGER REFERENCES hdok_poz (id))"));
    TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("hdok"), QStringLiteral("hdok_rob"));
    TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("hdok_poz"), QStringLiteral("hdok_poz_rob"),
                                           QStringLiteral("hdok_rob"));
    TDocumentDefinition definition(QStringLiteral("KOLIZJA"), QStringLiteral("hdok"));
    definition.SetVersionField(QStringLiteral("wersja"));
    TDraftTableDef& lines = definition.Header().AddChild(QStringLiteral("hdok_poz"), QStringLiteral("id_hdok"));
    lines.AddReference(QStringLiteral("id_poz"), QStringLiteral("hdok_poz"));
    // The four numbers all differ, so a value that lands in the wrong column shows in the
    // comparison below.
    C().ExecDirect(QStringLiteral("INSERT INTO hdok (numer, wersja_zrodla, wartosc, kol1, wersja) VALUES ('A', 77, 5, 6, 3)"));
    const int doc = int(Count(QStringLiteral("SELECT MAX(id) FROM hdok")));

    TDocumentDrafts drafts(&C(), &definition, OwnerAnna());
    const TDocumentDraftInfo edit = drafts.BeginEdit(doc);
    drafts.SetValue(edit.Id, QStringLiteral("hdok"), edit.HeaderRowId, QStringLiteral("numer"), QStringLiteral("B"));
    // Two lines, the first one pointing at the second (written after it).
    const int first = drafts.AddRow(edit.Id, QStringLiteral("hdok_poz"), edit.HeaderRowId);
    const int second = drafts.AddRow(edit.Id, QStringLiteral("hdok_poz"), edit.HeaderRowId);
    // 11 and 12 mark the two lines, so the join below can tell them apart after the commit.
    drafts.SetValue(edit.Id, QStringLiteral("hdok_poz"), first, QStringLiteral("wersja_zrodla"), 11);
    drafts.SetValue(edit.Id, QStringLiteral("hdok_poz"), second, QStringLiteral("wersja_zrodla"), 12);
    drafts.SetValue(edit.Id, QStringLiteral("hdok_poz"), first, QStringLiteral("id_poz"), second);
    EXPECT_EQ(drafts.Commit(edit.Id), doc);
    // Just numer and the version change: A becomes B and 3 becomes 4. The values 77, 5 and 6 must
    // come through the update untouched.
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT numer || '/' || wersja_zrodla || '/' || wartosc || '/' || kol1 "
                                              "|| '/' || wersja FROM hdok")),
              QVariant(QStringLiteral("B/77/5/6/4")));
    // The first line points at the real id of the second, and the second points nowhere.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM hdok_poz a JOIN hdok_poz b ON a.id_poz = b.id "
                                   "WHERE a.wersja_zrodla = 11 AND b.wersja_zrodla = 12 AND b.id_poz IS NULL")),
              1);

    // A new document and a stale version: the check still holds.
    const TDocumentDraftInfo created = drafts.BeginNew();
    // Covers the insert as well: 9 is a value of the document, not the version the draft started
    // from.
    drafts.SetValue(created.Id, QStringLiteral("hdok"), created.HeaderRowId, QStringLiteral("wersja_zrodla"), 9);
    const int newDoc = drafts.Commit(created.Id);
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja_zrodla FROM hdok WHERE id = %1").arg(newDoc)), 9);
    // The version starts at 1 and does not take up the 9.
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja FROM hdok WHERE id = %1").arg(newDoc)), 1);
    const TDocumentDraftInfo stale = drafts.BeginEdit(doc);
    // The draft began at version 4 and the document now stands at 10. The check must compare these
    // two, not the 77 in the column that shares the parameter's name.
    C().ExecDirect(QStringLiteral("UPDATE hdok SET wersja = 10 WHERE id = %1").arg(doc));
    EXPECT_THROW(drafts.Commit(stale.Id), EDocumentDraftConflict);
    EXPECT_EQ(Count(QStringLiteral("SELECT wersja_zrodla FROM hdok WHERE id = %1").arg(doc)), 77);
}
