// The transfer repository on a real SQLite file: the schema of "Przelewy", the
// company accounts with their rules, and transfers with their documents.
#include "finance/transfers/TransferRepository.h"
#include "TransferTestSupport.h"
#include "core/db/DbDialect.h"
#include "platform/db/DbTransaction.h"

namespace vendaro::test {

namespace {

// Fixture for the tests below, adding to the database support it inherits. NewTransfer prepares a
// record without saving it, Saved stores one, and AddExport supplies an export row for transfers
// to point at. GoogleTest builds a new fixture object for each test, so the account id kept here
// is never carried from one test to the next.
class TransferRepositoryTest : public TransferDbTest {
protected:
    // Returns a transfer that is not yet stored, though the first call does write to the database,
    // because it saves the payer account. `companyId` 0 stands for FCompanyId. Another id changes
    // just the transfer's company; the account stays the one kept in FAccountId.
    TTransfer NewTransfer(const QDate& date, const char* amount = "100", int companyId = 0)
    {
        // Saved once and reused: a second SavedAccount with the same number in the same company
        // would raise "Ten rachunek jest już zapisany w firmie.". Tests that make no transfer
        // start without this account.
        if (!FAccountId)
            FAccountId = SavedAccount(kPayerNrb, "PLN", true, "Główny").Id;
        TTransfer t = ValidTransfer();
        t.CompanyId = companyId ? companyId : FCompanyId;
        t.CompanyAccountId = FAccountId;
        t.ExecutionDate = date;
        t.Amount = M(amount);
        t.CreatedBy = S("jkowalski");
        return t;
    }
    // Takes a copy because SaveTransfer writes the new id, the timestamps and the normalised
    // fields back into its argument. Callers must use the returned record; the one they passed in
    // still lacks its id.
    TTransfer Saved(TTransfer t)
    {
        Repo().SaveTransfer(t);
        return t;
    }
    // Writes the row in plain SQL and takes the highest id as the new one, which holds while ids
    // grow with each insert. The count of 1 and the sum of 0 just fill the columns; no test reads
    // them.
    int AddExport()
    {
        TDbQuery q(Conn(), S("INSERT INTO przelew_eksport (id_firma, liczba, suma, data_eksportu) VALUES (:f, 1, 0, :d)"));
        q.ParamByName(u"f").SetAsInteger(FCompanyId);
        q.ParamByName(u"d").SetAsDateTime(Clock::Now());
        q.ExecSQL();
        return Text(Conn(), S("SELECT MAX(id) FROM przelew_eksport")).toInt();
    }

    // 0 until the first NewTransfer of the test, so a test that needs the account's id must make a
    // transfer first.
    int FAccountId = 0;
};

// Keeps the order of the list, so one comparison checks both which transfers came back and how
// they were sorted.
QStringList Ids(const TTransfers& transfers)
{
    QStringList ids;
    for (const TTransfer& t : transfers)
        ids << QString::number(t.Id);
    return ids;
}

TEST_F(TransferRepositoryTest, SchemaAfterTheCompanies)
{
    EXPECT_TRUE(Repo().SchemaExists());
    // Ordering by id gives the steps in the order they were recorded, which the position checks
    // below depend on.
    TDbQuery q(Conn(), S("SELECT modul, wersja FROM wersja_bazy ORDER BY id"));
    QStringList steps;
    for (q.Open(); !q.Eof(); q.Next())
        steps << q.Field(0).AsString() + u' ' + q.Field(1).AsString();
    // indexOf returns -1 for a missing entry, so the presence of step 2 is settled before
    // positions are compared.
    ASSERT_TRUE(steps.contains(S("Przelewy 2")));
    EXPECT_LT(steps.indexOf(S("Firmy 1")), steps.indexOf(S("Przelewy 1")));
    EXPECT_EQ(steps.indexOf(S("Przelewy 1")) + 1, steps.indexOf(S("Przelewy 2")));
    for (const char* table : {"firma_rachunek", "przelew_format", "przelew_eksport", "przelew", "przelew_dokument"})
        EXPECT_TRUE(TableExists(Conn(), S(table))) << table;
    for (const char* index : {"ix_przelew_firma_data", "ix_przelew_identyfikator_zbiorczy", "ix_przelew_dokument_faktura"})
        EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '") + S(index) + u'\''),
                  S("1"))
            << index;
    // The column order of the table is the order of every statement.
    TDbQuery columns(Conn(), S("SELECT name FROM pragma_table_info('przelew') ORDER BY cid"));
    // The names are joined exactly as the SELECT lists them. A column added to the table but not
    // to the statement, or put in a different place in one of them, makes the two texts differ.
    QStringList names;
    for (columns.Open(); !columns.Eof(); columns.Next())
        names << columns.Field(0).AsString();
    EXPECT_EQ(S("SELECT ") + names.join(S(", ")) + S(" FROM przelew"), TTransferRepository::TransferSelectSql());
    // A second run has nothing to do.
    Repo().CreateSchema();
    // Two rows, for steps 1 and 2: had the second run repeated a step, the count would be higher.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Przelewy'")), S("2"));
}

TEST_F(TransferRepositoryTest, StatementsAndConstruction)
{
    // With true the insert returns the new id through OUTPUT INSERTED, which is SQL Server syntax;
    // with false that clause must be absent, as SQLite does not know it.
    EXPECT_TRUE(TTransferRepository::TransferInsertSql(true).contains(S(", identyfikator_zbiorczy) OUTPUT INSERTED.id VALUES (:id_firma, ")));
    EXPECT_FALSE(TTransferRepository::TransferInsertSql(false).contains(S("OUTPUT")));
    // Each parameter brings one colon, so this counts the values bound by the insert. A new column
    // in the statement has to raise the number.
    EXPECT_EQ(TTransferRepository::TransferInsertSql(false).count(u':'), 31);
    const QString update = TTransferRepository::TransferUpdateSql();
    EXPECT_TRUE(update.startsWith(S("UPDATE przelew SET id_firma = :id_firma, rodzaj = :rodzaj, ")));
    // The update leaves out who created the transfer and when. That is how a later save keeps the
    // first creator even if the caller's record names another one.
    EXPECT_FALSE(update.contains(S("utworzyl")));
    EXPECT_FALSE(update.contains(S("data_utworzenia")));
    EXPECT_TRUE(update.endsWith(S("identyfikator_zbiorczy = :identyfikator_zbiorczy WHERE id = :id")));
    EXPECT_EQ(TTransferRepository::AccountInsertSql(true),
              S("INSERT INTO firma_rachunek (id_firma, nazwa, numer, waluta, domyslny, aktywny) OUTPUT INSERTED.id "
                "VALUES (:id_firma, :nazwa, :numer, :waluta, :domyslny, :aktywny)"));
    // With just DateFrom set, the condition has the company and the lower bound, and no trace of
    // the bounds left empty.
    TTransferFilter filter;
    filter.DateFrom = QDate(2026, 1, 1);
    EXPECT_TRUE(TTransferRepository::TransferListSql(filter).endsWith(
        S("WHERE id_firma = :id_firma AND data_realizacji >= :data_od ORDER BY data_realizacji DESC, id DESC")));
    // The documents are picked by the same condition, placed in a subquery, so they belong to the
    // same transfers as the list and take the same parameters. A change to one condition must
    // reach the other.
    EXPECT_TRUE(TTransferRepository::TransferListDocumentsSql(filter).endsWith(
        S("FROM przelew_dokument WHERE id_przelew IN (SELECT id FROM przelew WHERE id_firma = :id_firma AND "
          "data_realizacji >= :data_od) ORDER BY id_przelew, lp")));

    // A connection that was never opened is refused in the constructor, before any statement could
    // fail on it.
    TDbConnection closed;
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TTransferRepository r(closed); }),
              S("Repozytorium przelewów wymaga połączenia z bazą danych."));
    // Provider names are matched without regard to case.
    EXPECT_TRUE(TTransferRepository::IsSupportedProvider(S("sql server")));
    EXPECT_TRUE(TTransferRepository::IsSupportedProvider(S("SQLite")));
    EXPECT_FALSE(TTransferRepository::IsSupportedProvider(S("PostgreSQL")));
}

TEST_F(TransferRepositoryTest, PayerIsTheCompanyAsStored)
{
    const TTransferPayer payer = Repo().Payer(FCompanyId);
    EXPECT_EQ(payer.Name, S("Firma testowa sp. z o.o."));
    EXPECT_EQ(payer.Address1, S("ul. Polna 1"));
    EXPECT_EQ(payer.Address2, S("00-001 Warszawa"));
    EXPECT_EQ(payer.Nip, S("9999999999"));
    // An unknown company raises an error instead of giving a payer with blank fields.
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().Payer(999); }), S("Nie znaleziono firmy (id 999)."));
}

// Saving an account as default takes the flag from the previous default of the same company and
// currency. Here "Drugi" takes it from "Pierwszy", while the EUR account and the other company's
// PLN account keep theirs.
TEST_F(TransferRepositoryTest, OneDefaultPerCompanyAndCurrency)
{
    const TCompanyBankAccount first = SavedAccount(kPayerNrb, "PLN", true, "Pierwszy");
    const TCompanyBankAccount euro = SavedAccount(kOtherNrb, "eur", true, "Walutowy");
    EXPECT_EQ(euro.CurrencyCode, S("EUR"));
    const TCompanyBankAccount other = SavedAccount(kPayerNrb, "PLN", true, "Innej firmy", FOtherCompanyId);
    // The prefix and the spaces are dropped before storing, so the number comes back in its plain
    // form.
    const TCompanyBankAccount second = SavedAccount(S(" PL ") + FormatNrb(kRecipientNrb), "PLN", true, "Drugi");
    EXPECT_EQ(second.AccountNumber, kRecipientNrb);

    TCompanyBankAccount a;
    ASSERT_TRUE(Repo().FindAccount(first.Id, a));
    EXPECT_FALSE(a.IsDefault);
    ASSERT_TRUE(Repo().FindAccount(euro.Id, a));
    EXPECT_TRUE(a.IsDefault); // another currency keeps its default
    ASSERT_TRUE(Repo().FindAccount(other.Id, a));
    EXPECT_TRUE(a.IsDefault); // another company keeps its default
    EXPECT_EQ(a.CompanyId, FOtherCompanyId);

    // Default first, then by currency, description and id.
    QStringList names;
    for (const TCompanyBankAccount& account : Repo().GetAccounts(FCompanyId, false))
        names << account.Name;
    // Walutowy and Drugi are both defaults, and EUR sorts before PLN. Pierwszy lost its flag when
    // Drugi was saved, so it comes last.
    EXPECT_EQ(names, (QStringList{S("Walutowy"), S("Drugi"), S("Pierwszy")}));

    // Saving the default with the flag cleared leaves its currency without one.
    TCompanyBankAccount cleared = second;
    cleared.IsDefault = false;
    Repo().SaveAccount(cleared);
    // DefaultAccount can still succeed here by falling back to an active account that is not
    // marked, so the flag of the account it found has to be tested too.
    EXPECT_FALSE(Repo().DefaultAccount(FCompanyId, S("PLN"), a) && a.IsDefault);
}

// Numbers are compared in their normalised form and across currencies: the third text below is the
// number saved for EUR, and it is refused for PLN as well.
TEST_F(TransferRepositoryTest, AccountNumbersAreUniqueInACompany)
{
    SavedAccount(kPayerNrb, "PLN", false, "Główny");
    SavedAccount(kOtherNrb, "EUR", false, "Walutowy");
    for (const QString& typed : {FormatNrb(kPayerNrb), S("PL") + kPayerNrb, S("pl ") + FormatNrb(kOtherNrb)})
        EXPECT_EQ(Raised<ETransferError>([&] { SavedAccount(typed, "PLN"); }), S("Ten rachunek jest już zapisany w firmie."))
            << typed.toStdString();
    // The same number in another company is accepted.
    EXPECT_GT(SavedAccount(FormatNrb(kPayerNrb), "PLN", false, "", FOtherCompanyId).Id, 0);

    // Validation comes first; a change of a missing account or of another company's is refused.
    TCompanyBankAccount bad = TCompanyBankAccount::MakeNew(FCompanyId);
    bad.AccountNumber = S("123");
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveAccount(bad); }),
              S("Podaj polski numer rachunku NRB (26 cyfr) z poprawną sumą kontrolną."));
    TCompanyBankAccount missing = TCompanyBankAccount::MakeNew(FCompanyId);
    // A non-zero id makes the save a change, so an unknown id is an error and does not insert a
    // new account.
    missing.Id = 999;
    missing.AccountNumber = kRecipientNrb;
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveAccount(missing); }), S("Nie znaleziono rachunku firmy do zmiany."));
    TCompanyBankAccount moved = Repo().GetAccounts(FCompanyId, false).first();
    moved.CompanyId = FOtherCompanyId;
    // Neither company has this number yet, so the refusal can come just from the changed company
    // and not from the check for duplicates.
    moved.AccountNumber = kRecipientNrb;
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveAccount(moved); }), S("Nie znaleziono rachunku firmy do zmiany."));
}

TEST_F(TransferRepositoryTest, DefaultAccountCases)
{
    TCompanyBankAccount a;
    EXPECT_FALSE(Repo().DefaultAccount(FCompanyId, S("PLN"), a));
    // With nothing found, the output record is blank.
    EXPECT_EQ(a, TCompanyBankAccount());

    // Only an inactive account marked default: none.
    TCompanyBankAccount inactive = SavedAccount(kPayerNrb, "PLN", true, "Archiwalny");
    inactive.Active = false;
    Repo().SaveAccount(inactive);
    EXPECT_FALSE(Repo().DefaultAccount(FCompanyId, S("PLN"), a));

    // Two active accounts, neither default: the description that sorts first in the Polish
    // alphabet (Ł before M, which code points would put after it).
    const TCompanyBankAccount zeta = SavedAccount(kRecipientNrb, "PLN", false, "Mazowsze");
    // Mazowsze is saved first and M has the lower code point, so neither the order of saving nor a
    // plain comparison of characters would put Łódź first.
    const TCompanyBankAccount lodz = SavedAccount(kOtherNrb, "PLN", false, "Łódź");
    // The currency code is matched without regard to case.
    ASSERT_TRUE(Repo().DefaultAccount(FCompanyId, S("pln"), a));
    EXPECT_EQ(a.Id, lodz.Id);
    // There is no fallback across currencies: an empty code finds nothing, and neither does EUR,
    // although two active PLN accounts exist.
    EXPECT_FALSE(Repo().DefaultAccount(FCompanyId, QString(), a));
    EXPECT_FALSE(Repo().DefaultAccount(FCompanyId, S("EUR"), a));

    // The active default wins.
    TCompanyBankAccount chosen = zeta;
    chosen.IsDefault = true;
    Repo().SaveAccount(chosen);
    ASSERT_TRUE(Repo().DefaultAccount(FCompanyId, S("PLN"), a));
    EXPECT_EQ(a.Id, zeta.Id);
    // True asks for active accounts, so Archiwalny is left out of the three that are stored.
    EXPECT_EQ(Repo().GetAccounts(FCompanyId, true).size(), 2);
}

TEST_F(TransferRepositoryTest, SaveAccountJoinsTheCallersTransaction)
{
    {
        TDbTransaction caller(Conn());
        SavedAccount(kPayerNrb, "PLN", true);
        // The save must leave the caller's transaction open. If it committed on its own, the
        // rollback below would come too late and the account would stay.
        EXPECT_TRUE(Conn().InTransaction());
        caller.Rollback();
    }
    EXPECT_TRUE(Repo().GetAccounts(FCompanyId, false).isEmpty());
    {
        TDbTransaction caller(Conn());
        SavedAccount(kPayerNrb, "PLN", true);
        caller.Commit();
    }
    EXPECT_EQ(Repo().GetAccounts(FCompanyId, false).size(), 1);
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(TransferRepositoryTest, DeleteAccountRefusedWhileTransfersUseIt)
{
    TTransfer t = Saved(NewTransfer(QDate(2026, 10, 1)));
    // A cancelled transfer still counts as a use of the account, so the deletion below is refused
    // with a count of 1.
    Repo().SetTransferStatus(t.Id, tsCancelled, 0);
    TCompanyBankAccount account;
    ASSERT_TRUE(Repo().FindAccount(FAccountId, account));
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().DeleteAccount(FAccountId); }),
              S("Rachunku Główny - ") + FormatNrb(kPayerNrb)
                  + S(" nie można usunąć - jest użyty w przelewach (1). Oznacz go jako nieaktywny."));
    EXPECT_TRUE(Repo().FindAccount(FAccountId, account));

    const TCompanyBankAccount unused = SavedAccount(kOtherNrb);
    Repo().DeleteAccount(unused.Id);
    EXPECT_FALSE(Repo().FindAccount(unused.Id, account));
    Repo().DeleteAccount(unused.Id); // a missing account is no error
}

TEST_F(TransferRepositoryTest, SavesAndReadsATransferWithItsDocuments)
{
    TTransfer t = NewTransfer(QDate(2026, 10, 20), "1000.005");
    t.Kind = tkSplitPayment;
    t.RecipientNip = S("PL 526-104-08-28");
    t.InvoiceNumber = S("FV/1");
    t.VatAmount = M("100");
    t.WhiteListStatus = twsListed;
    t.WhiteListDate = QDateTime(QDate(2026, 10, 15), QTime(8, 0));
    // 27 characters and 40 more make 67; the stored text is cut to 50.
    t.WhiteListEvidence = S("Plik płaski 2026-10-15 nr 7") + QString(40, u'x');
    t.CollectiveId = S("abc");
    t.Notes = S("Kadry/lista 3");
    // The first document has no number and is named after its position, "Dokument 1". The second
    // has invoice id 0, which is stored as NULL and read back as 0.
    t.Documents = {MakeTransferDocument(5, QString(), S("ksef-1"), M("600"), M("60")),
                   MakeTransferDocument(0, S("FV/2"), QString(), M("400"), M("40"))};
    Repo().SaveTransfer(t);
    ASSERT_GT(t.Id, 0);
    EXPECT_EQ(t.CreatedAt, Clock::Now());
    EXPECT_EQ(t.ModifiedAt, Clock::Now());
    EXPECT_EQ(t.RecipientNip, S(kNipA)); // the record comes back normalised

    TTransfer read;
    ASSERT_TRUE(Repo().FindTransfer(t.Id, read));
    EXPECT_EQ(read.Kind, tkSplitPayment);
    EXPECT_EQ(read.Amount, M("1000.01")); // stored with two decimals, halves away from zero
    EXPECT_EQ(read.ExecutionDate, QDate(2026, 10, 20));
    EXPECT_EQ(read.WhiteListStatus, twsListed);
    EXPECT_EQ(read.WhiteListDate, t.WhiteListDate);
    EXPECT_EQ(read.WhiteListEvidence.size(), 50);
    EXPECT_EQ(read.CollectiveId, S("ABC"));
    EXPECT_EQ(read.CreatedBy, S("jkowalski"));
    EXPECT_EQ(read.PayerAccount, kPayerNrb);
    ASSERT_EQ(read.Documents.size(), 2);
    EXPECT_EQ(read.Documents[0], MakeTransferDocument(5, S("Dokument 1"), S("KSEF-1"), M("600"), M("60")));
    EXPECT_EQ(read.Documents[1], MakeTransferDocument(0, S("FV/2"), QString(), M("400"), M("40")));
    EXPECT_EQ(Text(Conn(), S("SELECT id_faktura_zakupu FROM przelew_dokument WHERE lp = 2")), S("(null)"));
    EXPECT_EQ(Text(Conn(), S("SELECT id_przelew_eksport FROM przelew")), S("(null)"));
    EXPECT_EQ(Text(Conn(), S("SELECT odbiorca_adres1 FROM przelew")), S("(null)"));

    // A second save renumbers the documents from 1 and keeps the creator.
    Clock::Advance(60000);
    TTransfer changed = read;
    changed.Documents = {read.Documents[1], read.Documents[0]};
    // Both creator fields are changed on purpose: the save has to ignore them and keep the stored
    // ones.
    changed.CreatedBy = S("ktos_inny");
    changed.CreatedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    Repo().SaveTransfer(changed);
    ASSERT_TRUE(Repo().FindTransfer(t.Id, read));
    EXPECT_EQ(read.CreatedBy, S("jkowalski"));
    EXPECT_EQ(read.CreatedAt, t.CreatedAt);
    EXPECT_EQ(read.ModifiedAt, Clock::Now());
    // The name given at the first save was stored with the document, so it remains "Dokument 1"
    // although the document is now second.
    EXPECT_EQ(TransferDocumentNumbers(read.Documents, S("|")), S("FV/2|Dokument 1"));
    // Lowest position 1, highest 2, two rows: the new documents replaced the old ones. Had they
    // been added, the count would be 4.
    EXPECT_EQ(Text(Conn(), S("SELECT MIN(lp) || '-' || MAX(lp) || '-' || COUNT(*) FROM przelew_dokument")), S("1-2-2"));

    TTransfer missing = NewTransfer(QDate(2026, 10, 1));
    missing.Id = 999;
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SaveTransfer(missing); }), S("Nie znaleziono przelewu do zmiany."));
    EXPECT_FALSE(Repo().FindTransfer(999, read));
    // `read` still held the transfer found earlier, so this shows that a failed search clears the
    // output record.
    EXPECT_EQ(read, TTransfer());
}

TEST_F(TransferRepositoryTest, ListsByDateAndStateWithTheirDocuments)
{
    const TTransfer older = Saved(NewTransfer(QDate(2026, 9, 30)));
    TTransfer a = NewTransfer(QDate(2026, 10, 1));
    a.Documents = {MakeTransferDocument(1, S("A1"), {}, M("100"), {})};
    a = Saved(a);
    TTransfer b = NewTransfer(QDate(2026, 10, 1), "300");
    b.Documents = {MakeTransferDocument(2, S("B1"), {}, M("100"), {}), MakeTransferDocument(3, S("B2"), {}, M("200"), {})};
    b = Saved(b);
    const TTransfer later = Saved(NewTransfer(QDate(2026, 10, 31)));
    // Its date lies inside the ranges asked for below, so just the company condition keeps it out
    // of the lists.
    Saved(NewTransfer(QDate(2026, 10, 5), "100", FOtherCompanyId));

    TTransferFilter filter;
    filter.CompanyId = FCompanyId;
    // The latest date comes first, and on the same date the higher id: b was saved after a, so it
    // precedes a.
    EXPECT_EQ(Ids(Repo().GetTransfers(filter)),
              (QStringList{QString::number(later.Id), QString::number(b.Id), QString::number(a.Id),
                           QString::number(older.Id)}));
    filter.DateFrom = QDate(2026, 10, 1);
    const TTransfers from = Repo().GetTransfers(filter);
    EXPECT_EQ(Ids(from), (QStringList{QString::number(later.Id), QString::number(b.Id), QString::number(a.Id)}));
    // Documents are read by ascending transfer id while the transfers run newest first, so they
    // must be matched by id and not by position.
    EXPECT_EQ(TransferDocumentNumbers(from[1].Documents, S(",")), S("B1,B2"));
    EXPECT_EQ(TransferDocumentNumbers(from[2].Documents, S(",")), S("A1"));
    filter.DateTo = QDate(2026, 10, 1); // the whole last day
    EXPECT_EQ(Ids(Repo().GetTransfers(filter)), (QStringList{QString::number(b.Id), QString::number(a.Id)}));

    // States are filtered after reading; the documents come with the transfers kept.
    Repo().SetTransferStatus(b.Id, tsExported, AddExport());
    TTransferFilter exported;
    exported.CompanyId = FCompanyId;
    exported.Statuses = {tsExported};
    const TTransfers onlyExported = Repo().GetTransfers(exported);
    ASSERT_EQ(Ids(onlyExported), QStringList{QString::number(b.Id)});
    EXPECT_EQ(onlyExported[0].Documents.size(), 2);
    exported.Statuses = {tsCancelled};
    EXPECT_TRUE(Repo().GetTransfers(exported).isEmpty());
}

// Many transfers at once (as an export reads and marks them): each as
// FindTransfer reads it, documents with their own, across more than one batch.
TEST_F(TransferRepositoryTest, ManyTransfersAreReadAndMarkedTogether)
{
    QList<int> ids;
    for (int i = 0; i < 1203; ++i) {
        TTransfer t = NewTransfer(QDate(2026, 10, 1).addDays(i % 9));
        // True for i = 1, 401, 801 and 1201, so four transfers spread along the list have two
        // documents each.
        if (i % 400 == 1)
            t.Documents = {MakeTransferDocument(0, S("FV/%1").arg(i), QString(), M("1"), M("0")),
                           MakeTransferDocument(0, S("FV/%1/b").arg(i), QString(), M("2"), M("0"))};
        ids << Saved(t).Id;
    }
    QList<int> asked = ids;
    asked << ids[5] << 999999; // a repeated id and a missing one
    const TTransfers found = Repo().FindTransfers(asked);
    // 1205 ids were asked for and 1203 transfers come back: the repeated id gives one record and
    // the missing one is passed over without an error.
    ASSERT_EQ(found.size(), ids.size());
    QList<int> foundIds;
    for (const TTransfer& t : found) {
        foundIds << t.Id;
        // 1 and 401 have documents, 802 and 1202 have none, so both kinds are compared in full
        // with what FindTransfer reads.
        if (t.Id == ids[1] || t.Id == ids[401] || t.Id == ids[802] || t.Id == ids[1202]) {
            TTransfer one;
            ASSERT_TRUE(Repo().FindTransfer(t.Id, one));
            EXPECT_EQ(t, one);
        }
    }
    // The result is compared without relying on its order. `ids` is already ascending because the
    // transfers were saved one after another.
    std::sort(foundIds.begin(), foundIds.end());
    EXPECT_EQ(foundIds, ids);
    EXPECT_TRUE(Repo().FindTransfers({}).isEmpty());

    Clock::Advance(1000);
    const int exportId = AddExport();
    Repo().SetTransfersStatus(ids, tsExported, exportId);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM przelew WHERE stan = %1 AND id_przelew_eksport = %2")
                               .arg(TransferStatusToCode(tsExported))
                               .arg(exportId)),
              QString::number(ids.size()));
    TTransfer last;
    ASSERT_TRUE(Repo().FindTransfer(ids.back(), last));
    EXPECT_EQ(last.ModifiedAt, Clock::Now());
    // Marking is stricter than reading: an id that FindTransfers passes over is an error here, and
    // the message names it.
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SetTransfersStatus({ids[0], 999999}, tsApproved, 0); }),
              S("Nie znaleziono przelewu (id 999999)."));
}

TEST_F(TransferRepositoryTest, StatusWhiteListAndDeletion)
{
    const TTransfer t = Saved(NewTransfer(QDate(2026, 10, 1)));
    Clock::Advance(1000);
    Repo().SetTransferStatus(t.Id, tsApproved, 0);
    EXPECT_EQ(Text(Conn(), S("SELECT id_przelew_eksport FROM przelew")), S("(null)")); // no export id: NULL stays
    const int exportId = AddExport();
    Repo().SetTransferStatus(t.Id, tsExported, exportId);
    // Export id 0 means "leave as it is", not "clear": before the export it left NULL in place,
    // and now it leaves the stored id.
    Repo().SetTransferStatus(t.Id, tsCancelled, 0); // keeps the stored export id
    TTransfer read;
    ASSERT_TRUE(Repo().FindTransfer(t.Id, read));
    EXPECT_EQ(read.Status, tsCancelled);
    EXPECT_EQ(read.ExportId, exportId);
    EXPECT_EQ(read.ModifiedAt, Clock::Now());
    EXPECT_EQ(Raised<ETransferError>([&] { Repo().SetTransferStatus(999, tsApproved, 0); }),
              S("Nie znaleziono przelewu (id 999)."));

    const QDateTime checked(QDate(2026, 10, 15), QTime(10, 0));
    Repo().SetWhiteList(t.Id, twsNotListed, checked, QString(60, u'e'));
    ASSERT_TRUE(Repo().FindTransfer(t.Id, read));
    EXPECT_EQ(read.WhiteListStatus, twsNotListed);
    EXPECT_EQ(read.WhiteListDate, checked);
    EXPECT_EQ(read.WhiteListEvidence, QString(50, u'e'));
    Repo().SetWhiteList(t.Id, twsNotRequired, QDateTime(), QString());
    // In SQLite, joining text to NULL gives NULL, so "(null)" shows that empty evidence is stored
    // as NULL. An empty string with no date would give "null" instead.
    EXPECT_EQ(Text(Conn(), S("SELECT COALESCE(data_bialej_listy, 'null') || dowod_bialej_listy FROM przelew")), S("(null)"));

    // An unknown stored code is refused on reading.
    Conn().ExecDirect(S("UPDATE przelew SET status_bialej_listy = 7"));
    // The code was written past the repository in plain SQL. Reading raises an error that names
    // the code, so the value is not passed on as some known status.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { Repo().FindTransfer(t.Id, read); }),
              S("Nieznany status białej listy przelewu: 7."));
    Conn().ExecDirect(S("UPDATE przelew SET status_bialej_listy = 0"));

    // Deletion inside a caller's transaction is the caller's to undo.
    TTransfer withDocuments = NewTransfer(QDate(2026, 10, 2));
    withDocuments.Documents = {MakeTransferDocument(1, S("X"), {}, M("100"), {})};
    withDocuments = Saved(withDocuments);
    {
        TDbTransaction caller(Conn());
        Repo().DeleteTransfer(withDocuments.Id);
        caller.Rollback();
    }
    EXPECT_TRUE(Repo().FindTransfer(withDocuments.Id, read));
    Repo().DeleteTransfer(withDocuments.Id);
    EXPECT_FALSE(Repo().FindTransfer(withDocuments.Id, read));
    // Deleting the transfer removes its documents with it, so no rows are left that belong to
    // nothing.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM przelew_dokument")), S("0"));
    Repo().DeleteTransfer(withDocuments.Id); // a missing transfer is no error
}

} // namespace

} // namespace vendaro::test
