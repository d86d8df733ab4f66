// Formats and export runs in the database, and the transfer service's workflow:
// save, approve, cancel, delete, the white list (a real day's store) and the
// export of a file in one transaction.
#include "finance/transfers/TransferService.h"
#include "TransferTestSupport.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vendaro::test {
namespace {

// The white-list tests expect a check made during the run to carry this date, so it has to match
// the day the fixture's clock reports.
const QDate kToday(2026, 10, 15);

// A file that cannot be opened gives a marker text instead of empty bytes, so a missing file is
// not mistaken for an empty one and shows up readably in a failed comparison.
QByteArray ReadAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(brak pliku)");
}

// ASSERT_TRUE returns only from this helper, so after a failed open the calling test goes on. The
// destructor of f closes the file and flushes it before the caller continues.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test a saved PLN account, the built-in formats and a service working on the fixture's
// repository. No white list is attached at first; a test that needs one builds it with
// WhiteListWithToday, keeps the returned pointer in a local variable and passes it to
// SetWhiteList.
class TransferExportTest : public TransferDbTest {
protected:
    void SetUp() override
    {
        TransferDbTest::SetUp();
        // NewTransfer proposes this account as the payer: the tests never set it, yet expect
        // kPayerNrb in the saved transfer.
        FAccount = SavedAccount(kPayerNrb, "PLN", true, "Główny");
        Repo().EnsureBuiltInFormats();
        // The name is written in lower case on purpose: the stored one is "CSV (Excel, średnik)",
        // so the lookup has to ignore case, or every test of this fixture stops here.
        ASSERT_TRUE(Repo().FindFormatByName(S("csv (excel, średnik)"), FCsv));
        FService = std::make_unique<TTransferService>(&Repo(), nullptr);
        // Has to come before the first Save or export, because the tests expect this name in
        // CreatedBy and ExportedBy.
        FService->SetCurrentUser(S("anowak"));
    }

    // A transfer of the company saved through the service.
    TTransfer Saved(const char* amount, const QDate& date = kToday, const char* nip = kNipA)
    {
        // Save receives t itself and fills in what the tests read afterwards: the id, the status
        // and the white-list outcome. With the default NIP and kRecipientNrb the transfer matches
        // the single entry WhiteListWithToday puts in its store.
        TTransfer t = FService->NewTransfer(FCompanyId);
        t.RecipientName = S("Hurtownia Elektronika Sp. z o.o.");
        t.RecipientAccount = kRecipientNrb;
        t.RecipientNip = S(nip);
        t.Amount = M(amount);
        t.Title = S("Faktura FV 1/2026");
        t.ExecutionDate = date;
        FService->Save(t);
        return t;
    }

    TTransfer Approved(const char* amount, const QDate& date = kToday)
    {
        // Approve works by id and does not touch this copy, which would stay a draft; the transfer
        // is therefore read again before it is returned.
        TTransfer t = Saved(amount, date);
        FService->Approve(FCompanyId, t.Id);
        Repo().FindTransfer(t.Id, t);
        return t;
    }

    // Reads the state from the database rather than from a test's copy, which goes stale after
    // calls that take only an id. For an absent id the expectation fails and the state of a fresh
    // TTransfer is returned.
    TTransferStatus StatusOf(int id)
    {
        TTransfer t;
        EXPECT_TRUE(Repo().FindTransfer(id, t));
        return t.Status;
    }

    // Today's white-list store with the recipient's account listed for NIP A.
    std::unique_ptr<TWhiteListService> WhiteListWithToday()
    {
        // The service gets only a raw pointer to this repository, so the fixture owns it and keeps
        // it alive after this method returns. The schema must exist before RegisterFile below
        // writes to it.
        FWhiteListRepository = std::make_unique<TWhiteListRepository>(Conn());
        FWhiteListRepository->CreateSchema();
        auto service = std::make_unique<TWhiteListService>(FWhiteListRepository.get(), nullptr, FDir.Path());
        TWhiteListStoreBuilder builder;
        builder.SetHeader(kToday, 1);
        // An entry is the SHA-512, in hex, of the date text, the NIP and the account joined
        // without separators. A change in any of the three gives another hash, which is why kNipB
        // is later reported as not listed for the same account.
        const QByteArray hash = QCryptographicHash::hash(
            (WhiteListDateText(kToday) + S(kNipA) + kRecipientNrb).toUtf8(), QCryptographicHash::Sha512);
        builder.AddHash(wssActive, QString::fromLatin1(hash.toHex()));
        // The store must be written under the name the service itself derives for the day.
        // SaveToFile also returns the description that is registered next, so the order of these
        // two steps is fixed.
        TWhiteListFileInfo info = builder.SaveToFile(service->StoreFileName(kToday));
        FWhiteListRepository->RegisterFile(info);
        return service;
    }

    TCompanyBankAccount FAccount;
    TTransferFileFormat FCsv;
    std::unique_ptr<TTransferService> FService;
    std::unique_ptr<TWhiteListRepository> FWhiteListRepository;
    // Exported files go here. One test counts the files in this directory, so nothing extra may be
    // written to it during that test.
    TTempDir FDir;
};

// Runs on the base fixture because the SetUp of TransferExportTest already installs the formats,
// which would turn the first count from 2 into 0.
TEST_F(TransferDbTest, BuiltInFormatsAreInstalledRefreshedAndKeepTheUsersDeactivation)
{
    // The result counts the formats that were added or refreshed: two on an empty table, none when
    // everything is up to date, and one after the template below is altered.
    EXPECT_EQ(Repo().EnsureBuiltInFormats(), 2);
    EXPECT_EQ(Repo().EnsureBuiltInFormats(), 0);
    // The user deactivates the Elixir format; a new program version changes its template.
    Conn().ExecDirect(S("UPDATE przelew_format SET aktywny = 0, pozycja = 'stary' WHERE nazwa = 'Elixir-O (PLI)'"));
    EXPECT_EQ(Repo().EnsureBuiltInFormats(), 1);
    TTransferFileFormat elixir;
    ASSERT_TRUE(Repo().FindFormatByName(S("ELIXIR-O (PLI)"), elixir));
    // The refresh restores the template but leaves the active flag alone, so a format the user
    // switched off does not come back with a program update.
    EXPECT_FALSE(elixir.Active);
    EXPECT_TRUE(elixir.BuiltIn);
    EXPECT_EQ(elixir.LineTemplate, BuiltInTransferFormats().at(0).LineTemplate);
    // With true only active formats are returned, so the deactivated Elixir is left out; false
    // returns both.
    EXPECT_EQ(Repo().GetFormats(true).size(), 1);
    EXPECT_EQ(Repo().GetFormats(false).size(), 2);
}

TEST_F(TransferDbTest, UserFormatsAreSavedCopiedAndDeletedUnlessAnExportUsedThem)
{
    Repo().EnsureBuiltInFormats();
    TTransferFileFormat builtIn;
    ASSERT_TRUE(Repo().FindFormatByName(S("CSV (Excel, średnik)"), builtIn));
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveFormat(builtIn); }),
              S("Formatu wbudowanego nie można zmieniać - utwórz kopię i zmień kopię."));
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().DeleteFormat(builtIn.Id); }),
              S("Formatu wbudowanego nie można usunąć."));

    // SaveFormat normalises the object it is given and sets its Id: the name loses its outer
    // spaces and " .CSV" becomes "csv". The comparison with the stored row further down relies on
    // this.
    TTransferFileFormat copy = TTransferFileFormat::CopyAsNew(builtIn, S("  Arkusz  "));
    copy.FileExtension = S(" .CSV");
    Repo().SaveFormat(copy);
    EXPECT_GT(copy.Id, 0);
    EXPECT_EQ(copy.Name, S("Arkusz"));
    EXPECT_EQ(copy.FileExtension, S("csv"));
    TTransferFileFormat stored;
    ASSERT_TRUE(Repo().FindFormat(copy.Id, stored));
    EXPECT_EQ(stored, copy);

    // Differs from "Arkusz" only in case, which is enough to count as a duplicate name.
    TTransferFileFormat twin = TTransferFileFormat::CopyAsNew(builtIn, S("ARKUSZ"));
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveFormat(twin); }), S("Format o nazwie \"ARKUSZ\" już istnieje."));
    // The name is made unique as well, so the refusal can only come from the template. The brace
    // opened at character 1 is never closed, and the message names both the part and that
    // position.
    twin.LineTemplate = S("{LP");
    twin.Name = S("Inny");
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveFormat(twin); }),
              S("Pozycja - Znak 1: brak zamknięcia mnemonika \"}\"."));
    TTransferFileFormat missing = copy;
    // A non-zero Id means a change of an existing row, so an unknown one is refused rather than
    // inserted as a new format.
    missing.Id = 999;
    missing.Name = S("Brak");
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveFormat(missing); }), S("Nie znaleziono formatu do zmiany."));

    // Built-in formats first, then the user's by name.
    const TTransferFileFormats all = Repo().GetFormats(false);
    // By name alone "Arkusz" would come before "CSV"; finding it last shows that built-in formats
    // take precedence over the alphabet.
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].BuiltIn && all[1].BuiltIn);
    EXPECT_EQ(all[2].Name, S("Arkusz"));

    TTransferExport run;
    run.CompanyId = FCompanyId;
    run.FormatId = copy.Id;
    run.FormatName = copy.Name;
    // Five characters of path plus 300 make 305, more than is kept: the run read back below has a
    // name cut to 260.
    run.FileName = S("/tmp/") + QString(300, u'x');
    run.Count = 2;
    run.Total = M("100.5");
    Repo().AddExport(run);
    EXPECT_GT(run.Id, 0);
    EXPECT_EQ(run.ExportedAt, Clock::Now());
    // A format that an export run refers to cannot be deleted; deactivating it hides it from the
    // active list while the run keeps its reference.
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().DeleteFormat(copy.Id); }),
              S("Formatu \"Arkusz\" nie można usunąć - użyto go w eksportach przelewów. Oznacz go jako nieaktywny."));
    copy.Active = false;
    Repo().SaveFormat(copy); // deactivating it is allowed
    EXPECT_EQ(Repo().GetFormats(true).size(), 2);

    TTransferExport noFormat = run;
    noFormat.Id = 0;
    // A FormatId of 0 stands for no format and is stored as NULL. The name is kept in the run
    // itself, so the history can still show it.
    noFormat.FormatId = 0;
    noFormat.FormatName = S("Usunięty format");
    Repo().AddExport(noFormat);
    EXPECT_EQ(Text(Conn(), S("SELECT id_przelew_format FROM przelew_eksport WHERE id = ") + QString::number(noFormat.Id)),
              S("(null)"));
    const TTransferExports runs = Repo().GetExports(FCompanyId);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].Id, noFormat.Id); // newest first
    EXPECT_EQ(runs[1].FileName.size(), 260);
    EXPECT_EQ(runs[1].Total, M("100.5"));
    EXPECT_EQ(runs[0].FormatName, S("Usunięty format"));

    TTransferFileFormat unused = TTransferFileFormat::CopyAsNew(builtIn, S("Do usunięcia"));
    Repo().SaveFormat(unused);
    Repo().DeleteFormat(unused.Id);
    EXPECT_FALSE(Repo().FindFormat(unused.Id, unused));
    Repo().DeleteFormat(12345); // missing: nothing happens
}

TEST_F(TransferExportTest, SaveApproveCancelAndDeleteFollowTheStates)
{
    // Exactly 15 000,00 does not yet require the white list; one grosz more, set further down,
    // does.
    TTransfer t = Saved("15000.00");
    EXPECT_GT(t.Id, 0);
    EXPECT_EQ(t.Status, tsDraft);
    EXPECT_EQ(t.PayerAccount, kPayerNrb);
    EXPECT_EQ(t.CreatedBy, S("anowak"));
    EXPECT_EQ(t.WhiteListStatus, twsNotRequired);

    FService->Approve(FCompanyId, t.Id);
    EXPECT_EQ(StatusOf(t.Id), tsApproved);
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Approve(FCompanyId, t.Id); }),
              S("Zatwierdzić można tylko przelew roboczy (przelew jest w stanie \"") + TransferStatusText(tsApproved)
                  + S("\")."));
    // Saving an approved transfer puts it back to draft; above 15 000,00 the white list is required.
    Repo().FindTransfer(t.Id, t);
    t.Amount = M("15000.01");
    FService->Save(t);
    // Save writes the new state back into t. No white list is attached in this test, so the
    // required check stays undone and the status is "not checked".
    EXPECT_EQ(t.Status, tsDraft);
    EXPECT_EQ(t.WhiteListStatus, twsNotChecked);

    // Another company's transfer is refused by every operation.
    for (auto op : {&TTransferService::Approve, &TTransferService::Cancel, &TTransferService::Delete})
        EXPECT_EQ(Raised<ETransferError>([&] { (FService.get()->*op)(FOtherCompanyId, t.Id); }),
                  S("Przelew należy do innej firmy."));
    // The company is right here but the id is unknown, which gives a different message from the
    // foreign company above.
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Approve(FCompanyId, 999); }), S("Nie znaleziono przelewu."));

    FService->Cancel(FCompanyId, t.Id);
    EXPECT_EQ(StatusOf(t.Id), tsCancelled);
    FService->Cancel(FCompanyId, t.Id); // already cancelled: nothing
    // The local t still says draft, because Cancel changed only the database. Save refuses all the
    // same, so it goes by the stored state and not by the one in the object it is given.
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Save(t); }),
              S("Przelewu w stanie \"") + TransferStatusText(tsCancelled) + S("\" nie można zmieniać."));
    FService->Delete(FCompanyId, t.Id);
    EXPECT_FALSE(Repo().FindTransfer(t.Id, t));
    FService->Delete(FCompanyId, t.Id); // absent: ignored

    TTransfer noAccount = FService->NewTransfer(FCompanyId);
    // NewTransfer has filled in the company's account; clearing it stands for a transfer with no
    // account chosen.
    noAccount.CompanyAccountId = 0;
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Save(noAccount); }),
              S("Wybierz aktywny rachunek firmy, z którego ma być wykonany przelew."));
}

TEST_F(TransferExportTest, WhiteListChecksAgainstTodaysStoreAndKeepsTheOutcome)
{
    auto whiteList = WhiteListWithToday();
    // The service is handed a bare pointer, so whiteList has to live as long as calls may use it.
    FService->SetWhiteList(whiteList.get());
    EXPECT_TRUE(FService->CanCheckWhiteList());

    // Nobody calls CheckWhiteList here: Save runs the check on its own, since the amount is above
    // the limit and a white list is attached.
    TTransfer listed = Saved("20000.00");
    EXPECT_EQ(listed.WhiteListStatus, twsListed);
    EXPECT_EQ(listed.WhiteListDate.date(), kToday);
    EXPECT_TRUE(listed.WhiteListEvidence.startsWith(S("Plik płaski 2026-10-15 nr "))) << (listed.WhiteListEvidence).toStdString();
    TTransfer stored;
    Repo().FindTransfer(listed.Id, stored);
    EXPECT_EQ(stored.WhiteListEvidence, listed.WhiteListEvidence);

    // A changed amount keeps the outcome; another NIP checks again and is not listed.
    listed.Amount = M("21000.00");
    FService->Save(listed);
    EXPECT_EQ(listed.WhiteListEvidence, stored.WhiteListEvidence);
    // The outcome belongs to the NIP and account, not to the amount. A new NIP makes the earlier
    // result worthless, so Save looks it up again and finds no entry.
    listed.RecipientNip = S(kNipB);
    FService->Save(listed);
    EXPECT_EQ(listed.WhiteListStatus, twsNotListed);
    EXPECT_EQ(FService->ExportWarnings({listed}).size(), 1);
    EXPECT_TRUE(FService->ExportWarnings({listed}).first().contains(S("nie jest na białej liście")));

    QString message;
    // Each of the three refusals has its own cause: an amount under the limit, then a missing NIP
    // at 21 000,00, then no white list at all. False means that no check was made, and message
    // says why.
    TTransfer small = listed;
    small.Amount = M("100");
    EXPECT_FALSE(FService->CheckWhiteList(small, message));
    EXPECT_EQ(message, S("Przelew nie wymaga sprawdzenia białej listy (kwota do 15 000 zł lub przelew podatkowy)."));
    TTransfer noNip = listed;
    noNip.RecipientNip.clear();
    EXPECT_FALSE(FService->CheckWhiteList(noNip, message));
    EXPECT_EQ(message, S("Podaj NIP odbiorcy - sprawdzenie rachunku na białej liście wymaga NIP."));
    FService->SetWhiteList(nullptr);
    EXPECT_FALSE(FService->CheckWhiteList(listed, message));
    EXPECT_EQ(message, S("Sprawdzanie białej listy nie jest dostępne w tym programie."));
}

TEST_F(TransferExportTest, ExportWritesTheFileAndLogsItInOneTransaction)
{
    // The later day is saved first and the ids are passed out of order below, so neither the order
    // of the ids nor that of the argument gives the expected file.
    const TTransfer later = Approved("200.00", kToday.addDays(1));
    const TTransfer first = Approved("100.00");
    const TTransfer second = Approved("300.00");
    // Neither folder exists yet; the export has to create both.
    const QString fileName = FDir.File(S("nowy/folder/przelewy.csv"));

    const TTransferExportResult r =
        FService->ExportToFile(FCompanyId, {later.Id, second.Id, first.Id}, FCsv.Id, fileName, false);
    ASSERT_TRUE(r.Succeeded()) << (r.Error).toStdString();
    EXPECT_EQ(r.ExportInfo.Count, 3);
    EXPECT_EQ(r.ExportInfo.Total, M("600"));
    EXPECT_EQ(r.ExportInfo.ExportedBy, S("anowak"));
    EXPECT_EQ(r.Describe(), S("Przelewy: zapisano plik przelewy.csv (CSV (Excel, średnik)) - przelewów 3, suma 600,00 PLN."));
    // Same day in id order, then the later day.
    const QStringList lines = QString::fromUtf8(ReadAll(fileName)).split(S("\r\n"));
    // A header, three transfers and the empty piece after the final CR LF make five.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].startsWith(S("1;2026-10-15;100,00;")));
    EXPECT_TRUE(lines[2].startsWith(S("2;2026-10-15;300,00;")));
    EXPECT_TRUE(lines[3].startsWith(S("3;2026-10-16;200,00;")));
    for (int id : {later.Id, first.Id, second.Id}) {
        TTransfer t;
        Repo().FindTransfer(id, t);
        EXPECT_EQ(t.Status, tsExported);
        EXPECT_EQ(t.ExportId, r.ExportInfo.Id);
    }
    EXPECT_EQ(Repo().GetExports(FCompanyId).size(), 1);

    // Exported: cancelling keeps the export link, deleting is refused.
    FService->Cancel(FCompanyId, first.Id);
    TTransfer cancelled;
    Repo().FindTransfer(first.Id, cancelled);
    EXPECT_EQ(cancelled.ExportId, r.ExportInfo.Id);
    // This transfer is cancelled, a state in which the earlier test could delete one. Here the
    // export link still blocks deletion, so the record behind a written file is not lost.
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Delete(FCompanyId, first.Id); }),
              S("Przelewu wyeksportowanego do pliku nie można usunąć - można go anulować."));
}

TEST_F(TransferExportTest, ExportRefusalsAndWarnings)
{
    const TTransfer draft = Saved("100.00");
    const TTransfer approved = Approved("200.00");
    const QString fileName = FDir.File(S("p.csv"));
    struct TCase {
        QList<int> Ids;
        int FormatId;
        QString FileName;
        QString Error;
    };
    // Each row breaks one condition. The last two mix a valid transfer with a bad one: the whole
    // batch is refused, not just the bad item.
    const std::vector<TCase> cases = {
        {{}, FCsv.Id, fileName, S("Zaznacz przelewy do eksportu.")},
        {{approved.Id}, FCsv.Id, S("  "), S("Podaj nazwę pliku.")},
        {{approved.Id}, 999, fileName, S("Wybierz aktywny format pliku przelewów.")},
        {{approved.Id, 999}, FCsv.Id, fileName, S("Nie znaleziono przelewu (id 999) w wybranej firmie.")},
        {{approved.Id, draft.Id}, FCsv.Id, fileName,
         draft.Describe() + S(": eksportować można tylko przelewy \"do wysłania\" (przelew jest w stanie \"")
             + TransferStatusText(tsDraft) + S("\").")},
    };
    for (const TCase& c : cases) {
        const TTransferExportResult r = FService->ExportToFile(FCompanyId, c.Ids, c.FormatId, c.FileName, false);
        EXPECT_FALSE(r.Executed);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Describe(), S("Przelewy: ") + c.Error);
    }
    // After all the refusals there is no file, and the valid transfer that took part in four of
    // them is still approved.
    EXPECT_FALSE(QFile::exists(fileName));
    EXPECT_EQ(StatusOf(approved.Id), tsApproved);

    // Above 15 000,00 without today's white-list data: confirmation first, then the export.
    const TTransfer big = Approved("16000.00");
    // The last argument says whether the user has accepted the warnings. With false the export
    // stops before writing or recording anything; the same call with true goes through.
    const TTransferExportResult ask = FService->ExportToFile(FCompanyId, {big.Id}, FCsv.Id, fileName, false);
    ASSERT_TRUE(ask.NeedsConfirmation());
    EXPECT_EQ(ask.Warnings, QStringList{big.Describe() + S(": rachunek odbiorcy nie został sprawdzony na białej "
                                                            "liście w dniu zlecenia przelewu (dziś).")});
    EXPECT_FALSE(QFile::exists(fileName));
    EXPECT_TRUE(Repo().GetExports(FCompanyId).isEmpty());
    const TTransferExportResult done = FService->ExportToFile(FCompanyId, {big.Id}, FCsv.Id, fileName, true);
    EXPECT_TRUE(done.Succeeded()) << (done.Error).toStdString();

    // Listed yesterday, today's data present: checked again, no warning.
    auto whiteList = WhiteListWithToday();
    FService->SetWhiteList(whiteList.get());
    const TTransfer other = Approved("17000.00");
    // Approved has just stored today's outcome, so it is overwritten directly in the database with
    // yesterday's. Otherwise there would be nothing for the export to check again.
    Repo().SetWhiteList(other.Id, twsListed, QDateTime(kToday.addDays(-1), QTime(8, 0)), S("Plik płaski 2026-10-14 nr 1"));
    const TTransferExportResult checked =
        FService->ExportToFile(FCompanyId, {other.Id}, FCsv.Id, FDir.File(S("q.csv")), false);
    EXPECT_TRUE(checked.Succeeded()) << (checked.Describe()).toStdString();
    TTransfer rechecked;
    Repo().FindTransfer(other.Id, rechecked);
    EXPECT_EQ(rechecked.WhiteListDate.date(), kToday);
}

TEST_F(TransferExportTest, FailedExportLeavesNoFileRowOrStateAndKeepsAnEarlierFile)
{
    const TTransfer t = Approved("100.00");
    TTransferFileFormat broken = TTransferFileFormat::CopyAsNew(FCsv, S("Zepsuty"));
    Repo().SaveFormat(broken);
    // SaveFormat would refuse this template, so a valid copy is saved first and then spoiled by
    // SQL. The brace stands after the "x", hence character 2 in the error.
    Conn().ExecDirect(S("UPDATE przelew_format SET pozycja = 'x{KWOTA|MAX}' WHERE nazwa = 'Zepsuty'"));
    const QString fileName = FDir.File(S("wczesniejszy.csv"));
    WriteAll(fileName, "earlier");

    const TTransferExportResult r = FService->ExportToFile(FCompanyId, {t.Id}, broken.Id, fileName, false);
    EXPECT_FALSE(r.Executed);
    EXPECT_EQ(r.Error, S("Błąd formatu pliku: Znak 2: Modyfikator MAX wymaga liczby (np. MAX:35)."));
    EXPECT_EQ(ReadAll(fileName), QByteArray("earlier"));
    // Hidden files are counted too, so a leftover temporary file would be noticed even under a dot
    // name.
    EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
    EXPECT_TRUE(Repo().GetExports(FCompanyId).isEmpty());
    EXPECT_EQ(StatusOf(t.Id), tsApproved);

    // A path under a file cannot be created.
    const QString underFile = fileName + S("/a/b.csv");
    // fileName is an ordinary file and cannot act as a folder. Such a write error comes back in
    // Error, whereas the database failure below is thrown.
    const TTransferExportResult io = FService->ExportToFile(FCompanyId, {t.Id}, FCsv.Id, underFile, false);
    EXPECT_TRUE(io.Error.startsWith(S("Nie można zapisać pliku: "))) << (io.Error).toStdString();
    EXPECT_TRUE(Repo().GetExports(FCompanyId).isEmpty());
    EXPECT_EQ(StatusOf(t.Id), tsApproved);

    // The database refuses the new states after the file was written: the
    // failure passes on, the earlier file stays, nothing is recorded.
    Conn().ExecDirect(S("CREATE TRIGGER blokada BEFORE UPDATE OF stan ON przelew BEGIN "
                        "SELECT RAISE(ABORT, 'zablokowane'); END"));
    EXPECT_THROW(FService->ExportToFile(FCompanyId, {t.Id}, FCsv.Id, fileName, false), std::exception);
    EXPECT_EQ(ReadAll(fileName), QByteArray("earlier"));
    EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_TRUE(Repo().GetExports(FCompanyId).isEmpty());
    // The trigger blocks every change of stan, so it must be gone before the successful export at
    // the end.
    Conn().ExecDirect(S("DROP TRIGGER blokada"));
    EXPECT_EQ(StatusOf(t.Id), tsApproved);

    // The earlier file is replaced by a successful export.
    const TTransferExportResult ok = FService->ExportToFile(FCompanyId, {t.Id}, FCsv.Id, fileName, false);
    ASSERT_TRUE(ok.Succeeded()) << (ok.Error).toStdString();
    EXPECT_TRUE(ReadAll(fileName).startsWith("\xEF\xBB\xBFLp;"));
    EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(TransferExportTest, PreviewRendersTheSamplesOrTheChosenTransfers)
{
    // With no ids the samples are rendered: a header and three transfers, each ending in CR LF,
    // make four breaks. One chosen transfer gives two.
    const QString sample = FService->Preview(FCsv, FCompanyId, {});
    EXPECT_EQ(sample.count(S("\r\n")), 4);
    // Left as a draft on purpose: a preview does not ask for approval, unlike an export.
    const TTransfer t = Saved("123.45");
    const QString chosen = FService->Preview(FCsv, FCompanyId, {t.Id});
    EXPECT_EQ(chosen.count(S("\r\n")), 2);
    EXPECT_TRUE(chosen.contains(S(";123,45;"))) << (chosen).toStdString();
    EXPECT_EQ(Raised<ETransferError>([&] { FService->Preview(FCsv, FOtherCompanyId, {t.Id}); }),
              S("Nie znaleziono przelewu (id ") + QString::number(t.Id) + S(") w wybranej firmie."));
}

} // namespace
} // namespace vendaro::test
