// The store of the annual PIT returns on a real SQLite file: its two steps and
// constraints, the return data saved and put together again (carried over,
// from the owner card, a partner's partnership), the refund account, the file
// mark, and the generated files with their sending state, two stations
// included.
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/pit/PitAdvanceTestSupport.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/ReturnFileTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The base fixture supplies the database, a company and its owner. This class adds the repository
// under test and builders for return data and files. SetUp creates no return tables, so a test
// either calls CreateSchema or relies on Save to do it.
class PitReturnRepositoryTest : public PitAdvanceFixture {
protected:
    void SetUp() override
    {
        PitAdvanceFixture::SetUp();
        Returns = std::make_unique<TPitReturnRepository>(&Db.Connection());
    }
    void TearDown() override
    {
        // Released before the base fixture takes down its part, because the repository works on
        // that fixture's connection.
        Returns.reset();
        PitAdvanceFixture::TearDown();
    }

    // A sole trader of another company: Jan Kowalski, 100 %.
    int OtherOwner(int& companyId)
    {
        companyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5261040828");
        TOwner owner = TOwner::Make(companyId, M("100"));
        owner.FirstName = U("Jan");
        owner.LastName = U("Kowalski");
        Repo->Ledger().Owners().Save(owner);
        return owner.Id;
    }
    // Some values are deliberately untidy: the office code has spaces around it, the flat number
    // is empty and the account is typed in groups. The tests below expect them stored trimmed, as
    // NULL and normalised.
    static TPitReturnData Data(int year)
    {
        TPitReturnData d;
        d.Settlement.Year = year;
        d.TaxOfficeCode = U(" 1471 ");
        d.Address.Voivodeship = U("mazowieckie");
        d.Address.County = U("Warszawa");
        d.Address.Commune = U("Warszawa");
        d.Address.Street = U("Polna");
        d.Address.HouseNumber = U("1");
        d.Address.FlatNumber = U("");
        d.Address.City = U("Warszawa");
        d.Address.PostalCode = U("00-001");
        d.Phone = U("600100200");
        d.Email = U("anna@example.com");
        d.OppKrs = U("0000123456");
        d.OppAmount = M("150.40");
        d.OppPurpose = U("Na leczenie");
        d.OppConsent = true;
        d.RefundAccount = U("61 1090 1014 0000 0712 1981 2874");
        d.Correction = true;
        return d;
    }
    // Zero for the owner or the company means the fixture's own. The file starts as a production
    // one, so a test that sends it to the test gate can see the environment replaced.
    TPitReturnFile File(int year, int ownerId = 0, int companyId = 0)
    {
        TPitReturnFile f;
        f.CompanyId = companyId ? companyId : CompanyId;
        f.OwnerId = ownerId ? ownerId : OwnerId;
        f.Year = year;
        f.Form = U("PIT-36L");
        f.FileName = U("PIT-36L_2026_Nowak_Anna.xml");
        f.Xml = U("<Deklaracja>ą</Deklaracja>");
        f.Sha256 = U("abc=");
        f.SchemaCode = U("PIT-36L(19)");
        f.Tax = M("1140");
        f.Balance = M("0");
        f.Environment = edeProduction;
        f.CreatedBy = U("anna");
        return f;
    }
    // AddFile takes the object by reference and fills in its id, so the returned copy can be used
    // for later calls.
    TPitReturnFile Added(int year = 2026, int ownerId = 0, int companyId = 0)
    {
        TPitReturnFile f = File(year, ownerId, companyId);
        Returns->AddFile(f);
        return f;
    }
    // Reads a column straight from the table, past the repository, to check what is really stored.
    QString Stored(const QString& sql) { return Value(Db.Connection(), sql); }

    std::unique_ptr<TPitReturnRepository> Returns;
};

TEST_F(PitReturnRepositoryTest, TheTwoStepsAndTheirConstraints)
{
    // The question can be asked before the tables exist, and asking does not create them.
    EXPECT_FALSE(Returns->SchemaExists());
    Returns->CreateSchema();
    EXPECT_TRUE(Returns->SchemaExists());
    TDbMigrator& migrator = TDbMigrator::Global();
    // Version 2 stands for both steps: the first makes the table of return data, the second the
    // table of generated files.
    EXPECT_EQ(migrator.CurrentVersion(Db.Connection(), kPitReturnMigrationModule), 2);
    EXPECT_FALSE(migrator.IsDeferred(kPitReturnMigrationModule));
    EXPECT_EQ(Stored(U("SELECT opis FROM wersja_bazy WHERE modul = 'ZeznaniaPIT' AND wersja = 1")),
        U("Zeznania roczne PIT właścicieli - adres, kontakt, wniosek OPP, rachunek do zwrotu"));
    EXPECT_EQ(Stored(U("SELECT opis FROM wersja_bazy WHERE modul = 'ZeznaniaPIT' AND wersja = 2")),
        U("Zeznania roczne PIT: pliki do wysyłki przez e-Deklaracje (stan, UPO)"));

    // Plain SQL goes past the repository's own checks, so a failure here comes from the table's
    // constraints. The file table gets three more columns: form, file name and XML.
    const auto insert = [&](const QString& table, int owner) {
        TDbQuery q(
            Db.Connection(), U("INSERT INTO ") + table + U(" (id_firma, id_wlasciciel, rok")
                                 + (table == U("zeznanie_pit") ? U(") VALUES (:f, :w, 2026)")
                                                               : U(", formularz, nazwa_pliku, plik_xml) VALUES "
                                                                   "(:f, :w, 2026, 'PIT-36', 'a.xml', '<x/>')")));
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"w").SetAsInteger(owner);
        q.ExecSQL();
    };
    // No owner has this id, so the reference to the owners has to refuse the row in both tables.
    EXPECT_ANY_THROW(insert(U("zeznanie_pit"), OwnerId + 99));
    EXPECT_ANY_THROW(insert(U("zeznanie_pit_plik"), OwnerId + 99));
    EXPECT_NO_THROW(insert(U("zeznanie_pit"), OwnerId));
    EXPECT_ANY_THROW(insert(U("zeznanie_pit"), OwnerId)); // uq_zeznanie_pit_rok
    // Two files for the same owner and year are accepted, unlike the return data: a year may have
    // several generated files, such as a return and its correction.
    EXPECT_NO_THROW(insert(U("zeznanie_pit_plik"), OwnerId));
    EXPECT_NO_THROW(insert(U("zeznanie_pit_plik"), OwnerId));
}

TEST_F(PitReturnRepositoryTest, SavingTwiceUpdatesTheOneRowOfTheYear)
{
    // The clock is fixed at a different moment for each save, so the creation and modification
    // times can be told apart.
    Clock::SetFixed(QDateTime(QDate(2027, 3, 1), QTime(10, 0)));
    Returns->Save(OwnerId, Data(2026)); // creates the tables itself
    Clock::SetFixed(QDateTime(QDate(2027, 3, 2), QTime(11, 0)));
    // The second save clears the phone, the amount and the correction mark. This shows that Save
    // writes emptied fields too and does not merge them with the old row.
    TPitReturnData changed = Data(2026);
    changed.Phone = U("");
    changed.OppAmount = Money();
    changed.Correction = false;
    Returns->Save(OwnerId, changed);

    EXPECT_EQ(Count(Db.Connection(), U("zeznanie_pit")), 1);
    // The creation time is that of the first save and the modification time that of the second.
    // The code " 1471 " is stored without its spaces, the empty amount as 0, and the consent is
    // still 1.
    EXPECT_EQ(Stored(U("SELECT id_firma || '|' || rok || '|' || kod_urzedu || '|' || opp_kwota || '|' || opp_zgoda "
                       "|| '|' || korekta || '|' || data_utworzenia || '|' || data_modyfikacji FROM zeznanie_pit")),
        QString::number(CompanyId) + U("|2026|1471|0|1|0|2027-03-01 10:00:00.000|2027-03-02 11:00:00.000"));
    // Empty texts are NULL; the file columns are Save's to leave alone.
    EXPECT_EQ(Stored(U("SELECT COALESCE(telefon, 'NULL') || COALESCE(nr_lokalu, 'NULL') || COALESCE(plik, 'NULL') "
                       "FROM zeznanie_pit")),
        U("NULLNULLNULL"));

    // Both Save and Load check the owner first and name the id in the message, zero included.
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->Save(OwnerId + 99, Data(2026)); }),
        QString::fromUtf8("Właściciel o identyfikatorze %1 nie istnieje.").arg(OwnerId + 99));
    EXPECT_EQ(
        Raised<EPitReturnError>([&] { Returns->Load(0, 2026); }), U("Właściciel o identyfikatorze 0 nie istnieje."));
}

// A number without a country code gets PL in front, so 26 digits become 28 characters. Spaces and
// hyphens are dropped and letters raised to capitals, while another country's prefix is kept. An
// empty account is stored as NULL, which the helper shows as "(null)".
TEST_F(PitReturnRepositoryTest, TheRefundAccountIsStoredNormalised)
{
    const struct {
        const char* Typed;
        const char* Stored;
    } cases[] = {
        {"61 1090 1014 0000 0712 1981 2874", "PL61109010140000071219812874"},
        {"61-1090-1014-0000-0712-1981-2874", "PL61109010140000071219812874"},
        {" pl61 1090 1014 0000 0712 1981 2874", "PL61109010140000071219812874"},
        {"de89 3704 0044 0532 0130 00", "DE89370400440532013000"},
        {"", "(null)"},
    };
    // Each pass saves the same owner and year, so the table keeps one row and the query needs no
    // condition.
    for (const auto& c : cases) {
        TPitReturnData d = Data(2026);
        d.RefundAccount = U(c.Typed);
        Returns->Save(OwnerId, d);
        EXPECT_EQ(Stored(U("SELECT rachunek FROM zeznanie_pit")), U(c.Stored)) << c.Typed;
    }
}

TEST_F(PitReturnRepositoryTest, LoadCarriesTheLastSavedYearOver)
{
    // The owner card gets an office that differs from the one in Data, so the checks can tell
    // which source a value came from.
    TOwner owner = Repo->RequireOwner(OwnerId);
    owner.Nip = U("5260250995");
    owner.BirthDate = QDate(1980, 5, 14);
    owner.TaxOfficeCode = U("1435");
    Repo->Ledger().Owners().Save(owner);
    TPitReturnData earlier = Data(2025);
    // The blank office in the earlier row makes Load look further, to the owner card, for this one
    // field.
    earlier.TaxOfficeCode = U("");
    Returns->Save(OwnerId, earlier);

    // No row exists for 2026 yet. Address, contact, organisation and account come from the row of
    // 2025, while the tax form and the rates belong to the year asked for.
    const TPitReturnData d = Returns->Load(OwnerId, 2026);
    EXPECT_EQ(d.Settlement.Year, 2026);
    EXPECT_EQ(d.Settlement.TaxForm, tfLinear);
    EXPECT_EQ(d.Rates.LinearRate, Repo->RatesFor(2026).LinearRate);
    EXPECT_EQ(d.FirstName, U("Anna"));
    EXPECT_EQ(d.Nip, U("5260250995"));
    EXPECT_EQ(d.BirthDate, QDate(1980, 5, 14));
    // The office of the stored row is empty: the owner card's.
    EXPECT_EQ(d.TaxOfficeCode, U("1435"));
    EXPECT_EQ(d.Address.Street, U("Polna"));
    EXPECT_EQ(d.Address.PostalCode, U("00-001"));
    EXPECT_EQ(d.Address.FlatNumber, QString());
    EXPECT_EQ(d.Phone, U("600100200"));
    EXPECT_EQ(d.OppKrs, U("0000123456"));
    EXPECT_EQ(d.OppPurpose, U("Na leczenie"));
    EXPECT_TRUE(d.OppConsent);
    EXPECT_EQ(d.RefundAccount, U("PL61109010140000071219812874"));
    // Only the year's own row gives these.
    EXPECT_EQ(d.OppAmount, Money());
    EXPECT_FALSE(d.Correction);
    EXPECT_FALSE(d.Settlement.IsPartner);
    EXPECT_EQ(d.Partnership.Name, QString());

    // Once the year has its own row, that row comes first: its amount and correction mark appear,
    // and its office 1471 replaces the card's 1435.
    Returns->Save(OwnerId, Data(2026));
    const TPitReturnData own = Returns->Load(OwnerId, 2026);
    EXPECT_EQ(own.OppAmount, M("150.40"));
    EXPECT_TRUE(own.Correction);
    EXPECT_EQ(own.TaxOfficeCode, U("1471"));
}

// Without a saved return the contact details and the address come from the owner card, whose two
// free-text lines have to be split into fields.
TEST_F(PitReturnRepositoryTest, LoadBeforeTheTablesTakesTheOwnerCard)
{
    TOwner owner = Repo->RequireOwner(OwnerId);
    owner.TaxOfficeCode = U("1435");
    owner.AddressLine1 = U("ul. Długa 12/4");
    owner.AddressLine2 = U("05-500 Piaseczno");
    owner.Phone = U("601202303");
    owner.Email = U("a.nowak@example.com");
    Repo->Ledger().Owners().Save(owner);

    const TPitReturnData d = Returns->Load(OwnerId, 2026);
    // Load only reads: the table is still absent afterwards.
    EXPECT_FALSE(TableExists(Db.Connection(), U("zeznanie_pit")));
    EXPECT_EQ(d.TaxOfficeCode, U("1435"));
    EXPECT_EQ(d.Phone, U("601202303"));
    EXPECT_EQ(d.Email, U("a.nowak@example.com"));
    // The street loses its "ul." prefix, and "12/4" is split at the slash into house 12 and flat
    // 4. The second line is split into postal code and city.
    EXPECT_EQ(d.Address.Street, U("Długa"));
    EXPECT_EQ(d.Address.HouseNumber, U("12"));
    EXPECT_EQ(d.Address.FlatNumber, U("4"));
    EXPECT_EQ(d.Address.PostalCode, U("05-500"));
    EXPECT_EQ(d.Address.City, U("Piaseczno"));
    EXPECT_EQ(d.OppAmount, Money());
}

// The partnership's figures are put together from the inputs of those owners who have tax settings
// for the year, so the totals depend on more than the owner whose return is loaded.
TEST_F(PitReturnRepositoryTest, APartnersReturnHasThePartnershipOfEveryOwnersInput)
{
    // Anna 40 %, Piotr 40 % (linear as well), Ewa 20 % without settings of the year.
    TOwner anna = Repo->RequireOwner(OwnerId);
    anna.Share = M("40");
    Repo->Ledger().Owners().Save(anna);
    TOwner piotr = TOwner::Make(CompanyId, M("40"));
    piotr.FirstName = U("Piotr");
    piotr.LastName = U("Wiśniewski");
    Repo->Ledger().Owners().Save(piotr);
    TOwner ewa = TOwner::Make(CompanyId, M("20"));
    ewa.FirstName = U("Ewa");
    ewa.LastName = U("Zając");
    Repo->Ledger().Owners().Save(ewa);
    // These settings bring the second partner's part into the totals. The third partner gets none
    // on purpose.
    TPitSettings s = NewPitSettings(CompanyId, piotr.Id, 2026);
    s.TaxForm = tfLinear;
    s.AdvancePeriod = apMonthly;
    s.FirstRevenueDate = QDate(2026, 1, 2);
    Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))),
        MakeTaxSettingsUnlock(U("admin"), true, U("Wspólnik")));
    AddMonths(1, 12);

    const TPitReturnData d = Returns->Load(OwnerId, 2026);
    ASSERT_TRUE(d.Settlement.IsPartner);
    TCompany company;
    ASSERT_TRUE(Repo->Ledger().Companies().FindById(CompanyId, company));
    EXPECT_EQ(d.Partnership.Name, company.Name);
    EXPECT_EQ(d.Partnership.Nip, company.Nip);
    EXPECT_EQ(d.Partnership.Share, M("40"));
    // 120 000 revenue and 48 000 costs of the year, Ewa's fifth left out.
    EXPECT_EQ(d.Partnership.Revenue, M("96000"));
    EXPECT_EQ(d.Partnership.Costs, M("38400"));
    EXPECT_TRUE(d.Partnership.RevenueByRate.isEmpty());

    // Anna leaves on 30 June: her share on that day, not the none of 31 December.
    TOwner none;
    // The shares listed are those after the exit, 80 and 20, and again make 100. An exit brings in
    // no new owner, so an empty one is passed.
    TOwnerShareChange change;
    change.Kind = sckExit;
    change.Date = QDate(2026, 7, 1);
    change.ExitOwnerId = OwnerId;
    change.Basis = U("Wystąpienie wspólnika");
    change.Shares = {TOwnerPart::Make(piotr.Id, M("80")), TOwnerPart::Make(ewa.Id, M("20"))};
    Repo->Ledger().Owners().ApplyShareChange(CompanyId, change, none);
    // The exit date is the day before the date of the change, the last day on which the owner
    // still holds a share. Load has to take the share of that day.
    ASSERT_EQ(Repo->RequireOwner(OwnerId).ExitDate, QDate(2026, 6, 30));
    EXPECT_EQ(Returns->Load(OwnerId, 2026).Partnership.Share, M("40"));
}

TEST_F(PitReturnRepositoryTest, TheFileMarkOfTheStoredReturn)
{
    TPitReturnRecord record;
    // Looking for a record before the tables exist answers false and does not raise.
    EXPECT_FALSE(Returns->FindRecord(OwnerId, 2026, record));
    Returns->CreateSchema();
    // The mark is written into an existing row of the year, so the data must be saved first.
    // MarkFile creates no row by itself.
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->MarkFile(OwnerId, 2026, U("a.xml"), U("anna")); }),
        U("Brak zapisanych danych zeznania za 2026 r. - zapisz dane przed utworzeniem pliku."));
    Returns->Save(OwnerId, Data(2026));
    ASSERT_TRUE(Returns->FindRecord(OwnerId, 2026, record));
    EXPECT_EQ(record.FileName, QString());
    EXPECT_FALSE(record.FileDate.isValid());

    // The fixed clock makes the file date predictable, as MarkFile takes it from the clock and not
    // from its caller.
    Clock::SetFixed(QDateTime(QDate(2027, 4, 1), QTime(8, 15)));
    Returns->MarkFile(OwnerId, 2026, U("/home/anna/PIT-36L_2026_Nowak_Anna.xml"), U("anna"));
    ASSERT_TRUE(Returns->FindRecord(OwnerId, 2026, record));
    EXPECT_GT(record.Id, 0);
    EXPECT_EQ(record.Year, 2026);
    EXPECT_EQ(record.FileName, U("/home/anna/PIT-36L_2026_Nowak_Anna.xml"));
    EXPECT_EQ(record.FileDate, QDateTime(QDate(2027, 4, 1), QTime(8, 15)));
    EXPECT_EQ(record.SavedBy, U("anna"));
    // A later save keeps the mark.
    Returns->Save(OwnerId, Data(2026));
    ASSERT_TRUE(Returns->FindRecord(OwnerId, 2026, record));
    EXPECT_EQ(record.SavedBy, U("anna"));
}

TEST_F(PitReturnRepositoryTest, FilesAreAddedWithTheirChecksAndListedNewestFirst)
{
    Returns->CreateSchema();
    // Year 0 asks for the files of all years.
    EXPECT_TRUE(Returns->GetFiles(OwnerId, 0).isEmpty());
    TPitReturnFile empty = File(2026);
    // Spaces and line ends alone count as empty, both for the XML here and for the file name
    // below.
    empty.Xml = U(" \r\n");
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->AddFile(empty); }), U("Plik zeznania jest pusty."));
    TPitReturnFile unnamed = File(2026);
    unnamed.FileName = U("  ");
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->AddFile(unnamed); }), U("Podaj nazwę pliku zeznania."));

    const TPitReturnFile first = Added(2025);
    TPitReturnFile second = File(2026);
    // One character more than the 120 that are kept; the name is cut, not refused.
    second.FileName = QString(121, u'x');
    // The reference number and the status are set by the caller but must not be stored: a file
    // becomes sent through MarkSent, not by being added.
    second.ReferenceNumber = U("nie z tego miejsca");
    second.StatusCode = 200;
    Returns->AddFile(second);
    const TPitReturnFile third = Added(2026);
    // AddFile also fills in the creation time, taken from the clock.
    EXPECT_EQ(second.CreatedAt, QDateTime(QDate(2027, 2, 10), QTime(9, 0)));

    // The newest comes first, which for these three means descending ids.
    EXPECT_EQ(Ids(Returns->GetFiles(OwnerId, 0)), (QList<int>{third.Id, second.Id, first.Id}));
    EXPECT_EQ(Ids(Returns->GetFiles(OwnerId, 2026)), (QList<int>{third.Id, second.Id}));

    TPitReturnFile read;
    ASSERT_TRUE(Returns->FindFile(second.Id, read));
    EXPECT_EQ(read.FileName, QString(120, u'x'));
    EXPECT_FALSE(read.IsSent()); // a new file is never sent
    EXPECT_EQ(read.StatusCode, 0);
    EXPECT_EQ(read.Environment, edeProduction);
    EXPECT_EQ(read.Form, U("PIT-36L"));
    EXPECT_EQ(read.Tax, M("1140"));
    EXPECT_EQ(read.Xml, U("<Deklaracja>ą</Deklaracja>"));
    EXPECT_EQ(read.CreatedBy, U("anna"));
    EXPECT_EQ(read.StateText(), U("Niewysłany"));
    EXPECT_EQ(read.KindText(), U("PIT-36L"));
    // A failed search clears the object, so the file read before cannot be mistaken for the
    // result.
    EXPECT_FALSE(Returns->FindFile(third.Id + 10, read));
    EXPECT_EQ(read.Id, 0);
    // The oldest of three files is last in the list, at index 2. An id that is not in the list
    // gives -1.
    EXPECT_EQ(IndexOfFile(Returns->GetFiles(OwnerId, 0), first.Id), 2);
    EXPECT_EQ(IndexOfFile(Returns->GetFiles(OwnerId, 0), 999), -1);
}

TEST_F(PitReturnRepositoryTest, SendingStatusesAndTheUpo)
{
    Returns->CreateSchema();
    const TPitReturnFile f = Added();
    // A file has to be sent before its status can be updated, whatever the reply says.
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->UpdateStatus(f.Id, Reply("", 200)); }),
        U("Plik nie został wysłany - brak stanu do sprawdzenia."));
    // A reference number of spaces alone is refused, since that number is what marks a file as
    // sent.
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->MarkSent(f.Id, edeProduction, Reply("  ", 301), U("anna")); }),
        U("Brak numeru referencyjnego wysyłki."));
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->MarkSent(f.Id + 9, edeProduction, Reply("r", 301), U("anna")); }),
        QString::fromUtf8("Plik zeznania o identyfikatorze %1 nie istnieje.").arg(f.Id + 9));

    Clock::SetFixed(QDateTime(QDate(2027, 4, 20), QTime(12, 0)));
    // The reference is stored trimmed. The file was added for production and goes to the test gate
    // here, and the reply carries a UPO although it is just the answer to the send.
    Returns->MarkSent(f.Id, edeTest, Reply(" ref-1 ", 301, "Dokument w trakcie przetwarzania", "<upo/>"), U("jan"));
    TPitReturnFile read;
    ASSERT_TRUE(Returns->FindFile(f.Id, read));
    EXPECT_EQ(read.ReferenceNumber, U("ref-1"));
    EXPECT_EQ(read.Environment, edeTest); // the environment of the send replaces the stored one
    EXPECT_EQ(read.StatusCode, 301);
    EXPECT_EQ(read.SentAt, QDateTime(QDate(2027, 4, 20), QTime(12, 0)));
    EXPECT_EQ(read.StatusAt, read.SentAt);
    EXPECT_EQ(read.SentBy, U("jan"));
    EXPECT_EQ(read.Upo, QString()); // the send writes no UPO
    EXPECT_EQ(read.StateText(), U("W trakcie weryfikacji: Dokument w trakcie przetwarzania"));
    // A second send is refused and the message gives the first number, so a file keeps one
    // reference for good.
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->MarkSent(f.Id, edeTest, Reply("ref-2", 301), U("jan")); }),
        U("Plik PIT-36L_2026_Nowak_Anna.xml został już wysłany (numer referencyjny ref-1)."));

    // The first reply brings the UPO and the next one has none. The UPO already stored has to
    // survive such a later reply.
    Returns->UpdateStatus(f.Id, Reply("ref-1", 200, QString(600, u'o').toUtf8().constData(), "<UPO>1</UPO>"));
    Returns->UpdateStatus(f.Id, Reply("ref-1", 200, "Sukces"));
    ASSERT_TRUE(Returns->FindFile(f.Id, read));
    EXPECT_EQ(read.Upo, U("<UPO>1</UPO>"));
    EXPECT_EQ(read.StateText(), U("Przyjęty (UPO) - bramka testowa"));
    // Acceptance by the test gate does not count as a reported return, so FindReported must pass
    // over this file.
    EXPECT_FALSE(read.IsReported());
    TPitReturnFile reported;
    EXPECT_FALSE(Returns->FindReported(OwnerId, 2026, reported));
    // A description of 600 characters is cut to 512. The table has one file at this point, so the
    // query needs no condition.
    Returns->UpdateStatus(f.Id, Reply("ref-1", 300, QString(600, u'o').toUtf8().constData()));
    EXPECT_EQ(Stored(U("SELECT LENGTH(opis_statusu) FROM zeznanie_pit_plik")), U("512"));

    // A production file accepted is the reported return, the newest one.
    const TPitReturnFile older = Added();
    const TPitReturnFile newer = Added();
    // Both files are accepted in the same year, with the same reference and status. That leaves
    // the order of adding to decide, and the later one is returned.
    for (const TPitReturnFile& p : {older, newer}) {
        Returns->MarkSent(p.Id, edeProduction, Reply("prod", 200, "Sukces"), U("jan"));
    }
    ASSERT_TRUE(Returns->FindReported(OwnerId, 2026, reported));
    EXPECT_EQ(reported.Id, newer.Id);
    EXPECT_TRUE(reported.IsReported());
    EXPECT_FALSE(Returns->FindReported(OwnerId, 2025, reported));
}

TEST_F(PitReturnRepositoryTest, PendingFilesAreTheProductionFilesInVerification)
{
    Returns->CreateSchema();
    int otherCompany = 0;
    const int otherOwner = OtherOwner(otherCompany);
    // A file is pending when it was sent to production and its status is 0, 301 or 302. Statuses
    // 100, 200, 300 and 411 are not pending, and neither is a test file with 301.
    const struct {
        bool Other;
        TEDeclarationEnvironment Environment;
        int Status; // -1: not sent
        bool Pending;
    } cases[] = {
        {false, edeProduction, -1, false},
        {false, edeProduction, 301, true},
        {false, edeProduction, 0, true},
        {false, edeTest, 301, false},
        {false, edeProduction, 200, false},
        {false, edeProduction, 300, false},
        {false, edeProduction, 411, false},
        {false, edeProduction, 100, false},
        {true, edeProduction, 302, true},
    };
    // New ids are put in front because the repository lists the newest first, so the lists can be
    // compared as they are.
    QList<int> all, own;
    for (const auto& c : cases) {
        const TPitReturnFile f = c.Other ? Added(2026, otherOwner, otherCompany) : Added();
        // With -1 the file is left as added. Status 0 is different: that file has been sent and
        // has no status yet, and it is pending.
        if (c.Status >= 0)
            Returns->MarkSent(f.Id, c.Environment, Reply("ref", c.Status), U("jan"));
        if (c.Pending) {
            all.prepend(f.Id);
            if (!c.Other)
                own.prepend(f.Id);
        }
    }
    // Company 0 takes in the files of both companies; a real id narrows the list to its own.
    EXPECT_EQ(Ids(Returns->GetPendingFiles(0)), all);
    EXPECT_EQ(Ids(Returns->GetPendingFiles(CompanyId)), own);
    const TPitReturnFiles pending = Returns->GetPendingFiles(otherCompany);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].CompanyId, otherCompany);
    EXPECT_EQ(pending[0].ReferenceNumber, U("ref"));
    EXPECT_EQ(pending[0].StatusCode, 302);
    EXPECT_TRUE(pending[0].SentAt.isValid());
    // The kind and the year have to be filled in the listed file as well, because a message about
    // it is built from them.
    EXPECT_EQ(QString::fromUtf8("%1 za %2").arg(pending[0].KindText()).arg(pending[0].Year), U("PIT-36L za 2026"));
}

TEST_F(PitReturnRepositoryTest, TheStateTextsOfAFile)
{
    // The objects are built in memory, so this tests the texts without the database. The
    // description is the same in each case, which shows when it is used: for a rejected file, but
    // not for an unsent or an accepted one. The advice to send a correction is added for 411 just
    // when the file is not a correction already.
    const struct {
        const char* Reference;
        int Status;
        bool Correction;
        const char* Kind;
        const char* Text;
    } cases[] = {
        {"", 0, false, "PIT-36", "Niewysłany"},
        {"r", 411, false, "PIT-36", "Odrzucony: Duplikat - zeznanie za ten rok już złożono, wyślij korektę"},
        {"r", 411, true, "PIT-36 korekta", "Odrzucony: Duplikat"},
        {"r", 200, true, "PIT-36 korekta", "Przyjęty (UPO)"},
    };
    for (const auto& c : cases) {
        TPitReturnFile f;
        f.Form = U("PIT-36");
        f.ReferenceNumber = U(c.Reference);
        f.StatusCode = c.Status;
        f.StatusDescription = U("Duplikat");
        f.Correction = c.Correction;
        f.Environment = edeProduction;
        EXPECT_EQ(f.KindText(), U(c.Kind));
        EXPECT_EQ(f.StateText(), U(c.Text)) << c.Status;
    }
}

TEST_F(PitReturnRepositoryTest, OnlyAFileNotSentIsDeleted)
{
    Returns->CreateSchema();
    const TPitReturnFile kept = Added();
    const TPitReturnFile gone = Added();
    // Deleting a file that does not exist passes quietly, since the result wanted is already
    // there.
    EXPECT_NO_THROW(Returns->DeleteFile(gone.Id + 50));
    Returns->DeleteFile(gone.Id);
    Returns->MarkSent(kept.Id, edeProduction, Reply("ref", 301), U("jan"));
    EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->DeleteFile(kept.Id); }),
        U("Nie można usunąć pliku wysłanego do urzędu skarbowego."));

    // Sent by another station between the read and the delete: kept.
    const TPitReturnFile raced = Added();
    auto other = Db.OpenAnother();
    TPitReturnRepository station(other.get());
    {
        // The hook runs its function just before the DELETE, after the repository has read the
        // file as unsent. The earlier check alone would let the delete through, so the statement
        // itself has to refuse a file sent in the meantime.
        TBeforeStatement between(U("DELETE FROM zeznanie_pit_plik"),
            [&] { station.MarkSent(raced.Id, edeProduction, Reply("ref-b", 301), U("ewa")); });
        EXPECT_EQ(Raised<EPitReturnError>([&] { Returns->DeleteFile(raced.Id); }),
            U("Nie można usunąć pliku wysłanego do urzędu skarbowego."));
    }
    // The sent file and the one sent during the delete both remain; the unsent one is gone.
    EXPECT_EQ(Ids(Returns->GetFiles(OwnerId, 0)), (QList<int>{raced.Id, kept.Id}));
}

// Two connections to one database stand for two stations. Whichever writes its number first keeps
// it, because the number is needed to ask for the status of that sending.
TEST_F(PitReturnRepositoryTest, OfTwoStationsMarkingOneFileTheFirstNumberStays)
{
    Returns->CreateSchema();
    const TPitReturnFile f = Added();
    auto other = Db.OpenAnother();
    TPitReturnRepository station(other.get());
    {
        // The second station marks the file after this one read it unsent.
        TBeforeStatement between(U("UPDATE zeznanie_pit_plik SET srodowisko"),
            [&] { station.MarkSent(f.Id, edeProduction, Reply("ref-first", 301), U("ewa")); });
        // The message holds the other station's number, which did not exist when this one first
        // read the file, so the row has to be read again after the update changes nothing.
        EXPECT_EQ(Raised<EPitReturnError>(
                      [&] { Returns->MarkSent(f.Id, edeProduction, Reply("ref-second", 301), U("jan")); }),
            U("Plik PIT-36L_2026_Nowak_Anna.xml został już wysłany (numer referencyjny ref-first)."));
    }
    TPitReturnFile read;
    ASSERT_TRUE(Returns->FindFile(f.Id, read));
    EXPECT_EQ(read.ReferenceNumber, U("ref-first"));
    // The sender also stays that of the first station, so the losing send has written no part of
    // the row.
    EXPECT_EQ(read.SentBy, U("ewa"));
}

TEST_F(PitReturnRepositoryTest, AnOwnerWithAStoredReturnIsNotDeleted)
{
    int otherCompany = 0;
    const int otherOwner = OtherOwner(otherCompany);
    // The saved return is what blocks the deletion; the blocker text names its table and the
    // number of rows in it.
    Returns->Save(otherOwner, Data(2026));
    TOwnerRepository owners(&Db.Connection());
    EXPECT_EQ(owners.DeleteBlockers(otherOwner), U("zeznanie_pit (1)"));
    // The exact message is left open; it is enough that an owner error is raised. The search that
    // follows proves that the owner was kept.
    EXPECT_NE(Raised<EOwnerError>([&] { owners.Delete(otherOwner); }), U("(nic)"));
    TOwner still;
    EXPECT_TRUE(owners.FindById(otherOwner, still));
}

} // namespace
} // namespace vendaro::test
