// The contractor registry and the bulk check runs on a real SQLite database and a real
// white-list store, over scripted registry clients behind the real registry service.
#include "masterdata/registries/ContractorRegistry.h"

#include "core/users/User.h"

#include "masterdata/contractors/ContractorTestSupport.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "masterdata/whitelist/WhiteListTestSupport.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The one clock reading shared by the service, the registry and the flat files. Dates inside the
// expected messages, such as 2026-03-15, come from it, so changing it means changing those texts
// too.
const QDateTime kNow(QDate(2026, 3, 15), QTime(9, 30, 15, 250));

// A valid NIP from a running number.
QString MakeNip(int n)
{
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    // Each n starts at its own ten, n * 10, which keeps the NIPs of different n apart. One extra
    // step is enough: raising the last digit adds 7 to the sum, so two neighbours cannot both
    // leave remainder 10.
    for (int k = n * 10;; ++k) {
        const QString head = QStringLiteral("%1").arg(123000000 + k, 9, 10, QChar(u'0')).right(9);
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += weights[i] * head[i].digitValue();
        // Remainder 10 has no single check digit, so that head is passed over. For n = 1,
        // 123000010 sums to 43, remainder 10, and is dropped; 123000011 sums to 50, remainder 6,
        // and gives 1230000116.
        if (sum % 11 != 10)
            return head + QString::number(sum % 11);
    }
}

// Answers for NIPs not in Unknown with the same made-up entity and records the NIPs of each call,
// so a test can read how the numbers were split. A single search goes through the list search and
// is recorded as a batch of one.
class TFakeRegon : public IRegonClient {
public:
    std::mutex Lock;
    QList<QStringList> Batches;
    QDate EndDate;
    QStringList Unknown;  // NIPs without an entity
    QList<TRegonEntity> SearchByNip(const QString& nip) override { return SearchByNips({nip}); }
    QList<TRegonEntity> SearchByNips(const QStringList& nips) override
    {
        std::lock_guard guard(Lock);
        // Recorded before the filter, so a batch shows what was asked, including NIPs that get no
        // entity.
        Batches << nips;
        QList<TRegonEntity> entities;
        for (const QString& nip : nips) {
            if (Unknown.contains(nip))
                continue;
            TRegonEntity e;
            e.Nip = nip;
            // The surplus spaces show whether the registry trims and collapses them: for a NIP
            // starting with 123 the name must end up as "Firma z REGON 123".
            e.Name = S("  Firma   z REGON ") + nip.left(3);
            e.Regon = S("123456785");
            e.EndDate = EndDate;
            e.Address.Street = S("ul. Długa");
            e.Address.BuildingNo = S("5");
            e.Address.City = S("Kraków");
            e.Address.PostalCode = S("30-001");
            entities << e;
        }
        return entities;
    }
};

// Finds every NIP it is asked for, with the status and accounts set by the test. While Error is
// filled in, both searches throw it instead. The query date is ignored.
class TFakeVat : public IVatWhiteListClient {
public:
    std::mutex Lock;
    QList<QStringList> Batches;
    QString Error;
    TVatListStatus Status = vlsActive;
    QStringList Accounts;
    TVatWhiteListEntry Entry(const QString& nip)
    {
        TVatWhiteListEntry e;
        e.Nip = nip;
        e.Found = true;
        e.Status = Status;
        // Marks a result as coming from the API; request ids of the flat file start with "Plik
        // płaski".
        e.RequestId = S("Req-1");
        e.RequestDateTime = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
        e.AccountNumbers = Accounts;
        return e;
    }
    TVatWhiteListEntry SearchByNip(const QString& nip, const QDate&) override
    {
        std::lock_guard guard(Lock);
        Batches << QStringList{nip};
        // Thrown after the call was recorded, so a failed query still counts in Batches.
        if (!Error.isEmpty())
            throw ERegistryServiceError(Error);
        return Entry(nip);
    }
    QList<TVatWhiteListEntry> SearchByNips(const QStringList& nips, const QDate&) override
    {
        std::lock_guard guard(Lock);
        Batches << nips;
        if (!Error.isEmpty())
            throw ERegistryServiceError(Error);
        QList<TVatWhiteListEntry> entries;
        for (const QString& nip : nips)
            entries << Entry(nip);
        return entries;
    }
};

// Records a call as country, number, a bar and the requester, for example DE123456789|9999999999,
// together with the thread it ran on, so tests can check what was asked and where.
class TFakeVies : public IViesClient {
public:
    std::mutex Lock;
    QStringList Calls;
    QList<std::thread::id> Threads;
    bool Valid = true;
    QString Address;
    bool Explode = false;
    TViesResult CheckVat(const QString& country, const QString& number, const QString&,
                         const QString& requester) override
    {
        {
            std::lock_guard guard(Lock);
            Calls << country + number + u'|' + requester;
            Threads << std::this_thread::get_id();
        }
        // A plain std::runtime_error, not the ERegistryServiceError of the VAT fake: it plays a
        // failure that must travel up to the caller.
        if (Explode)
            throw std::runtime_error("awaria");
        TViesResult r;
        r.CountryCode = country;
        r.VatNumber = number;
        r.Valid = Valid;
        r.Name = S("Firma UE");
        r.Address = Address;
        r.RequestIdentifier = S("WAPI1");
        r.RequestDate = QDateTime(QDate(2026, 3, 15), QTime(8, 0));
        return r;
    }
};

class TFakeCeidg : public ICeidgClient {
public:
    TCeidgEntry Entry;
    TCeidgEntry SearchByNip(const QString&) override { return Entry; }
    QList<TCeidgEntry> SearchPartners(const QString&) override { return {}; }
};

// Puts the registry on a real service with fake clients behind it. SetUp attaches no white list,
// so a VAT check goes straight to the API fake unless the test has called WriteFlatFile; after
// that the file is consulted first.
class ContractorRegistryTest : public ContractorDbTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the white-list repository and the history below are built on
        // its connection and company id.
        ContractorDbTest::SetUp();
        FService.Clock = [] { return kNow; };
        FService.CeidgClientFactory = [this](const QString&) { return FCeidg; };
        // Reads FCeidgToken when it is called, so a test can set the token after SetUp and still
        // have it used.
        FService.CeidgTokenFallback = [this] { return FCeidgToken; };
        FWhiteListRepository = std::make_unique<TWhiteListRepository>(Conn());
        FWhiteList = std::make_unique<TWhiteListService>(FWhiteListRepository.get(), nullptr, FDir.Path());
        FWhiteList->SetCurrentUser(S("jan"));
        FHistory = std::make_unique<TContractorCheckHistory>(Conn(), FCompanyId);
        FHistory->CreateSchema();
        FRegistry.SetClock([] { return kNow; });
        FRegistry.SetUserName(S("jan"));
        FRegistry.SetRequesterNip(S("9999999999"));
        FRegistry.SetHistory(FHistory.get());
    }
    void TearDown() override
    {
        // Releases the white-list service while the database behind its repository is still up;
        // the base class takes its part down afterwards.
        FWhiteList.reset();
        ContractorDbTest::TearDown();
    }

    // Today's flat file: the pairs active, the NIPs alone active.
    void WriteFlatFile(const QList<QPair<QString, QString>>& active, const QStringList& exempt = {})
    {
        // An entry is a hash of date, NIP and account. A taxpayer without accounts is hashed with
        // an empty account, which is also how the NIPs in exempt are entered, in the exempt
        // section. With empty lists the file still exists but knows nobody.
        TWhiteListStoreBuilder builder;
        // The header carries the same date and the same 2 as the PairHash calls below, so they
        // have to be changed together.
        builder.SetHeader(kNow.date(), 2);
        for (const auto& pair : active)
            builder.AddHash(wssActive, PairHash(kNow.date(), pair.first, pair.second, 2));
        for (const QString& nip : exempt)
            builder.AddHash(wssExempt, PairHash(kNow.date(), nip, QString(), 2));
        builder.SaveToFile(FWhiteList->StoreFileName(kNow.date()));
        // Attached last, once the file is in place under the name the service gives for that day.
        FRegistry.SetWhiteList(FWhiteList.get());
    }

    TContractor StoredWithAccounts(TContractor c, const QStringList& accounts)
    {
        // Saved before the accounts, which are stored under the contractor's Id.
        c = Saved(c);
        for (const QString& number : accounts) {
            TContractorBankAccount a = Account(number, "PLN");
            Repo().SaveBankAccount(c.Id, a, S("Test"));
        }
        // Reads the contractor back with its accounts as the database holds them. Tests address
        // them by index and count on the order in which they were given.
        Repo().FindById(c.Id, c);
        return c;
    }

    int CheckRows(int companyId, const QString& kind)
    {
        // COALESCE lets rows without a document kind match an empty one, so QString() counts
        // ordinary checks and "FIRMA" counts those carried over from another company.
        return Text(Conn(), QStringLiteral("SELECT COUNT(*) FROM kontrahent_sprawdzenie WHERE id_firma = %1 AND "
                                           "COALESCE(rodzaj_dokumentu, '') = '%2'")
                                .arg(companyId)
                                .arg(kind))
            .toInt();
    }

    // Members are initialised in this order: FService is built from the client pointers above it
    // and FRegistry from FService, so neither may move up. The tests use the same pointers to
    // steer the fakes and read their records.
    std::shared_ptr<TFakeRegon> FRegon = std::make_shared<TFakeRegon>();
    std::shared_ptr<TFakeVat> FVat = std::make_shared<TFakeVat>();
    std::shared_ptr<TFakeVies> FVies = std::make_shared<TFakeVies>();
    std::shared_ptr<TFakeCeidg> FCeidg = std::make_shared<TFakeCeidg>();
    QString FCeidgToken;
    TOnlineRegistryService FService{FRegon, FVat, FVies};
    TTempDir FDir;
    std::unique_ptr<TWhiteListRepository> FWhiteListRepository;
    std::unique_ptr<TWhiteListService> FWhiteList;
    std::unique_ptr<TContractorCheckHistory> FHistory;
    TContractorRegistry FRegistry{&FService};
};

const QString kAccount1 = ValidNrb(S("109010140000071219812875"));
const QString kAccount2 = ValidNrb(S("102010260000042270201111"));

// ---- the editor's handlers -------------------------------------------------------------------

TEST_F(ContractorRegistryTest, FlatFileGivesStatusFromTheListedAccountAndCountsOneOfTwo)
{
    // Just the first of two accounts is on the file. One listed pair is enough to make the
    // taxpayer active, but the missing second account lowers the outcome to a warning.
    WriteFlatFile({{S(kNipA), kAccount1}});
    TContractor c = StoredWithAccounts(NipContractor("Alfa", kNipA), {kAccount1, kAccount2});
    QString message;
    // Starts at a value other than the expected one, so a kind left untouched fails the test.
    TStatusKind kind = skSuccess;
    FRegistry.CheckVat(nullptr, c, message, kind);

    EXPECT_EQ(kind, skWarning);
    EXPECT_EQ(message, S("NIP 123-456-32-18: czynny podatnik VAT (biała lista - plik płaski MF z dnia 2026-03-15)."
                         " Rachunki w wykazie: 1 z 2."));
    EXPECT_EQ(c.VatStatus, vsActive);
    EXPECT_TRUE(c.VatRequestId.startsWith(S("Plik płaski 2026-03-15 nr ")));
    EXPECT_EQ(c.BankAccounts[0].WhiteListStatus, wlListed);
    EXPECT_EQ(c.BankAccounts[1].WhiteListStatus, wlNotListed);
    EXPECT_TRUE(FVat->Batches.isEmpty()) << "the file answered: the API is not asked";
    EXPECT_EQ(CheckRows(FCompanyId, QString()), 3) << "the status and both accounts";
}

TEST_F(ContractorRegistryTest, FlatFileFindsATaxpayerWithoutAccountsByNipAlone)
{
    // The empty account gives the hash of the NIP alone. The contractor has no stored accounts, so
    // there is nothing else to find it by.
    WriteFlatFile({{S(kNipA), QString()}});
    TContractor c = Saved(NipContractor("Alfa", kNipA));
    QString message;
    TStatusKind kind = skError;
    FRegistry.CheckVat(nullptr, c, message, kind);
    EXPECT_EQ(kind, skSuccess);
    EXPECT_EQ(message, S("NIP 123-456-32-18: czynny podatnik VAT (biała lista - plik płaski MF z dnia 2026-03-15)."));
}

TEST_F(ContractorRegistryTest, NotOnTheFileAsksTheApiAndKeepsTheFileAccountStatuses)
{
    // The file knows just kNipB. For kNipA it still decides that the account is not listed, while
    // the status comes from the API: one contractor ends up with results of two sources, told
    // apart by their request ids.
    WriteFlatFile({{S(kNipB), QString()}});
    FVat->Status = vlsExempt;
    TContractor c = StoredWithAccounts(NipContractor("Alfa", kNipA), {kAccount1});
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.CheckVat(nullptr, c, message, kind);
    EXPECT_EQ(c.VatStatus, vsExempt);
    EXPECT_EQ(c.VatRequestId, S("Req-1"));
    EXPECT_TRUE(c.BankAccounts[0].WhiteListRequestId.startsWith(S("Plik płaski"))) << "the file's account result stays";
    EXPECT_EQ(c.BankAccounts[0].WhiteListStatus, wlNotListed);
    EXPECT_EQ(message, S("NIP 123-456-32-18: brak na białej liście z pliku płaskiego MF z dnia 2026-03-15 - żaden z "
                         "rachunków nie jest na wykazie. Rachunki w wykazie: 0 z 1. Status z Wykazu VAT (API): "
                         "podatnik VAT zwolniony (identyfikator zapytania Req-1)."));
    // The API found the taxpayer, but 0 of 1 accounts is listed, so the outcome is no better than
    // a warning.
    EXPECT_EQ(kind, skWarning);
}

TEST_F(ContractorRegistryTest, FileAndFailingApiKeepTheFileResultWithAWarning)
{
    // A file without entries is not the same as no file: the check has a result of its own, so the
    // API failure is appended to it as a warning instead of becoming the error expected in the
    // next test.
    WriteFlatFile({});
    FVat->Error = S("Usługa nie odpowiada.");
    TContractor c = Saved(NipContractor("Alfa", kNipA));
    const TContractor before = c;
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.CheckVat(nullptr, c, message, kind);
    EXPECT_EQ(kind, skWarning);
    EXPECT_TRUE(message.startsWith(S("NIP 123-456-32-18: brak na białej liście z pliku płaskiego MF z dnia "
                                     "2026-03-15 - podatnik bez rachunków")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(S(" Status VAT bez zmian. Wykaz VAT: Usługa nie odpowiada."))) << message.toStdString();
    EXPECT_EQ(c.VatStatus, before.VatStatus);
}

TEST_F(ContractorRegistryTest, NoFileAndFailingRegistryLeavesTheContractorAndReportsAnError)
{
    // No flat file was written, so the API is the sole source. Its failure must leave the status,
    // the name and the check history as they were.
    FVat->Error = S("Usługa nie odpowiada.");
    TContractor c = Saved(NipContractor("Alfa", kNipA));
    const TContractor before = c;
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.CheckVat(nullptr, c, message, kind);
    EXPECT_EQ(kind, skError);
    EXPECT_TRUE(message.contains(S("Usługa nie odpowiada."))) << message.toStdString();
    EXPECT_EQ(c.VatStatus, before.VatStatus);
    EXPECT_EQ(c.Name, before.Name);
    EXPECT_EQ(CheckRows(FCompanyId, QString()), 0);
}

TEST_F(ContractorRegistryTest, FetchAllTakesAnEndedEntityAndNotesTheEndAndCeidgRisk)
{
    // Earlier than kNow, so the entity has ceased. Its data is taken all the same, and the date
    // goes into the message.
    FRegon->EndDate = QDate(2025, 12, 31);
    FCeidgToken = S("token");
    FCeidg->Entry.Found = true;
    FCeidg->Entry.NipRevoked = true;
    // The first field is empty, so the message falls back to the general wording followed by the
    // date.
    FCeidg->Entry.Bankruptcies << TCeidgBankruptcy{QString(), QDate(2025, 6, 1)};
    TContractor c = Saved(NipContractor("Alfa", kNipA));
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.FetchAll(nullptr, c, message, kind);
    EXPECT_EQ(kind, skWarning);
    EXPECT_EQ(c.ShortName, S("Alfa")) << "a short name is kept";
    EXPECT_EQ(c.Name, S("Firma z REGON 123"));
    EXPECT_EQ(c.Address.Line1, S("ul. Długa 5"));
    EXPECT_EQ(c.Source, csRegistry);
    // The parts come in a fixed order: REGON, the end of business, VAT, CEIDG, then the advice.
    // Successful REGON and VAT answers do not hide the risk, hence the warning above.
    EXPECT_EQ(message, S("Pobrano dane z rejestru REGON: Firma z REGON 123. Podmiot zakończył działalność 31.12.2025. "
                         "NIP 123-456-32-18: czynny podatnik VAT (identyfikator zapytania Req-1). "
                         "CEIDG - uwaga: NIP uchylony; upadłość / restrukturyzacja (orzeczenie 01.06.2025). "
                         "Sprawdź kontrahenta przed transakcją."));
}

TEST_F(ContractorRegistryTest, FetchRegonRecordsNothing)
{
    // Fetching master data is not a check, so even a success must leave no row in the check
    // history.
    TContractor c = Saved(NipContractor("Alfa", kNipA));
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.FetchRegon(nullptr, c, message, kind);
    EXPECT_EQ(kind, skSuccess);
    EXPECT_EQ(CheckRows(FCompanyId, QString()), 0);
}

TEST_F(ContractorRegistryTest, FixedMessagesWithoutServiceOrForOtherIdentifiers)
{
    // A registry built on a null service must answer with a message and not use the pointer; that
    // counts as information. With a service present, an identifier of the wrong type is an error.
    TContractorRegistry none(nullptr);
    TContractor c = NipContractor("Alfa", kNipA);
    QString message;
    TStatusKind kind = skSuccess;
    none.FetchAll(nullptr, c, message, kind);
    EXPECT_EQ(message, S("Pobieranie danych z rejestrów nie jest dostępne w tym programie."));
    EXPECT_EQ(kind, skInfo);
    c.TaxIdType = tiOther;
    FRegistry.FetchAll(nullptr, c, message, kind);
    EXPECT_EQ(message, S("Dane z rejestrów REGON i Wykazu podatników VAT można pobrać tylko dla NIP."));
    EXPECT_EQ(kind, skError);
    FRegistry.CheckVies(nullptr, c, message, kind);
    EXPECT_EQ(message, S("W VIES można sprawdzić tylko NIP lub numer VAT UE."));
}

TEST_F(ContractorRegistryTest, ViesOfAnEuNumberFillsTheAddressFromItsLines)
{
    // CRLF parts the lines: the first becomes Line1 and the rest are joined with a comma into
    // Line2. The double space in the street collapses to one.
    FVies->Address = S("Hauptstr.  1\r\n10115 Berlin\r\nMitte");
    TContractor c;
    c.InitNew();
    c.TaxIdType = tiEuVat;
    c.TaxIdCountry = S("DE");
    c.TaxId = S("123456789");
    QString message;
    TStatusKind kind = skError;
    FRegistry.CheckVies(nullptr, c, message, kind);
    EXPECT_EQ(message, S("Numer DE123456789 jest ważny w VIES (numer konsultacji WAPI1)."));
    EXPECT_EQ(kind, skSuccess);
    EXPECT_EQ(c.Name, S("Firma UE"));
    EXPECT_EQ(c.Address.Line1, S("Hauptstr. 1"));
    EXPECT_EQ(c.Address.Line2, S("10115 Berlin, Mitte"));
    EXPECT_EQ(c.Address.CountryCode, S("DE"));
    EXPECT_EQ(FVies->Calls.value(0), S("DE123456789|9999999999"));
}

// ---- class functions -------------------------------------------------------------------------

TEST(ContractorRegistryRules, SplitAddressAndCountries)
{
    struct TCase {
        const char* Text;
        const char* Line1;
        const char* Line2;
    };
    // The first comma is the one split point: in the first case the second comma stays inside
    // Line2. Runs of spaces and tabs shrink to one space, and without a comma the whole text is
    // Line1.
    const TCase cases[] = {
        {"ul.  Polna 1,  00-001   Warszawa, Polska", "ul. Polna 1", "00-001 Warszawa, Polska"},
        {"Warszawa", "Warszawa", ""},
        {"  a\t\tb  ,c ", "a b", "c"},
    };
    for (const TCase& c : cases) {
        QString l1, l2;
        TContractorRegistry::SplitAddress(S(c.Text), l1, l2);
        EXPECT_EQ(l1, S(c.Line1)) << c.Text;
        EXPECT_EQ(l2, S(c.Line2)) << c.Text;
    }
    // VIES writes Greece as EL and Northern Ireland as XI, while an address needs GR and GB. Other
    // codes are kept, and the input is trimmed and put in upper case.
    EXPECT_EQ(TContractorRegistry::AddressCountry(S(" el")), S("GR"));
    EXPECT_EQ(TContractorRegistry::AddressCountry(S("XI")), S("GB"));
    EXPECT_EQ(TContractorRegistry::AddressCountry(S("de")), S("DE"));
}

TEST(ContractorRegistryRules, ViesAddressWithPlainLineFeedsIsNotSplit)
{
    TContractor c;
    c.InitNew();
    c.TaxIdType = tiEuVat;
    TViesResult r;
    r.Valid = true;
    r.CountryCode = S("EL");
    // A bare line feed counts as white space and not as a line end, so both parts land in Line1,
    // unlike the CRLF address in the CheckVies test.
    r.Address = S("Odos 1\n11111 Athina");
    TContractorRegistry::ApplyVies(c, r, kNow);
    EXPECT_EQ(c.Address.Line1, S("Odos 1 11111 Athina"));
    EXPECT_EQ(c.Address.Line2, QString());
    EXPECT_EQ(c.Address.CountryCode, S("GR"));
}

TEST(ContractorRegistryRules, FillFromRegonFillsOnlyGaps)
{
    TContractor c;
    c.InitNew();
    // Name is filled in beforehand, Regon and ShortName are not. Regon comes from the entity
    // without its outer spaces; ShortName follows the contractor's own name, not the entity's.
    c.Name = S("Moja nazwa");
    TRegonEntity e;
    e.Name = S("Inna");
    e.Regon = S(" 123456785 ");
    EXPECT_TRUE(TContractorRegistry::FillFromRegon(c, e));
    EXPECT_EQ(c.Name, S("Moja nazwa"));
    EXPECT_EQ(c.Regon, S("123456785"));
    EXPECT_EQ(c.ShortName, S("Moja nazwa"));
    // The result tells whether anything changed, so the same entity a second time gives false.
    EXPECT_FALSE(TContractorRegistry::FillFromRegon(c, e)) << "nothing left to fill";
}

// ---- sharing ---------------------------------------------------------------------------------

class ContractorShareTest : public ContractorRegistryTest {
protected:
    int AddCompany(const char* name, const QString& nip)
    {
        TCompanyRepository companies(Conn());
        TCompany c;
        c.Clear(ckBusiness);
        c.ShortName = S(name);
        c.Name = S(name);
        c.Nip = nip;
        companies.Save(c);
        return c.Id;
    }
    TContractor InCompany(int companyId, const QString& account)
    {
        // A repository bound to the given company. The same NIP is stored in each company, and it
        // is what links the records when a check is shared.
        TContractorRepository repo(Conn(), companyId);
        TContractor c = NipContractor("Alfa", kNipA);
        c.VatStatus = vsActive;
        // Forty days old, so a check made at kNow is newer and gets carried over. Two contractors
        // built here have equal dates, which counts as nothing new.
        c.VatStatusDate = kNow.addDays(-40);
        repo.Save(c, S("Test"));
        if (!account.isEmpty()) {
            TContractorBankAccount a = Account(account, "PLN");
            repo.SaveBankAccount(c.Id, a, S("Test"));
        }
        repo.FindById(c.Id, c);
        return c;
    }
};

TEST_F(ContractorShareTest, ACheckSharedToThreeCompaniesLeavesThreeFirmaRows)
{
    const int c3 = AddCompany("Trzecia", MakeNip(301));
    const int c4 = AddCompany("Czwarta", MakeNip(302));
    TContractor source = InCompany(FCompanyId, QString());
    for (int id : {FOtherCompanyId, c3, c4})
        InCompany(id, QString());
    // CheckVat passes its result on once the registry has both the contractors and a share right.
    // The earlier tests set neither, so their expected messages have no sentence about other
    // companies.
    FRegistry.SetContractors(&Repo());
    FRegistry.SetShareRight([](int) { return true; });
    QString message;
    TStatusKind kind = skSuccess;
    FRegistry.CheckVat(nullptr, source, message, kind);
    EXPECT_TRUE(message.endsWith(S(" Wynik przeniesiony do tych samych kontrahentów w innych firmach: 3 (firm: 3).")))
        << message.toStdString();
    for (int id : {FOtherCompanyId, c3, c4}) {
        // The shared result is logged once under the receiving company, with the source company
        // named as the document.
        EXPECT_EQ(CheckRows(id, S("FIRMA")), 1) << id;
        TContractorRepository repo(Conn(), id);
        TContractor there;
        ASSERT_TRUE(repo.FindByTaxId(tiNip, S("PL"), S(kNipA), there));
        // CheckVat has updated source itself, so the date compared here is that of the new check
        // and not the forty-day-old one.
        EXPECT_EQ(there.VatStatusDate, source.VatStatusDate);
    }
    EXPECT_EQ(Text(Conn(), S("SELECT dokument FROM kontrahent_sprawdzenie WHERE rodzaj_dokumentu = 'FIRMA' LIMIT 1")),
              S("Sprawdzenie w firmie Firma testowa"));
}

TEST_F(ContractorShareTest, CompaniesWithoutTheRightAreCountedAndNotTouched)
{
    TContractor source = InCompany(FCompanyId, QString());
    InCompany(FOtherCompanyId, QString());
    // Makes the source newer than the other company's record. With equal dates there would be
    // nothing to carry over.
    source.VatStatusDate = kNow;
    // The callback is asked with a company id. A refusal must show up in Skipped and in the
    // summary, and leave no row in the other company's history.
    const TContractorShareResult r =
        ShareContractorCheck(&Repo(), {source}, kNow, S("jan"), false, [](int) { return false; });
    EXPECT_EQ(r.Updated, 0);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.Summary(), S("Nie przeniesiono do firm bez prawa zmiany kontrahentów: 1."));
    EXPECT_EQ(CheckRows(FOtherCompanyId, S("FIRMA")), 0);
}

TEST_F(ContractorShareTest, NewerOrEqualStatusesStayAndAccountsMatchAcrossWritings)
{
    TContractor source = InCompany(FCompanyId, kAccount1);
    // The same number with a PL prefix and extra spaces. A comparison of the bare texts would miss
    // it, and the result would not arrive.
    TContractor other = InCompany(FOtherCompanyId, S("PL ") + kAccount1.left(2) + S(" ") + kAccount1.mid(2));
    source.BankAccounts[0].WhiteListStatus = wlListed;
    source.BankAccounts[0].WhiteListDate = kNow;
    source.BankAccounts[0].WhiteListRequestId = S("Req-9");
    // Both VAT dates are equal, so just the account result is newer. Passing true also writes the
    // source contractor's own record, counted in SourceUpdated; the calls with false report no
    // such save.
    TContractorShareResult r = ShareContractorCheck(&Repo(), {source}, kNow, S("jan"), true, [](int) { return true; });
    EXPECT_EQ(r.Updated, 1);
    EXPECT_EQ(r.SourceUpdated, 1);
    EXPECT_TRUE(r.Summary().startsWith(S("Wynik zapisany w kartotece kontrahentów: 1.")));
    TContractorRepository repo(Conn(), FOtherCompanyId);
    repo.FindById(other.Id, other);
    EXPECT_EQ(other.BankAccounts[0].WhiteListStatus, wlListed);
    EXPECT_EQ(other.BankAccounts[0].WhiteListRequestId, S("Req-9"));
    // The same results again: nothing newer, nothing saved.
    r = ShareContractorCheck(&Repo(), {source}, kNow, S("jan"), false, [](int) { return true; });
    EXPECT_EQ(r.Updated, 0);
    EXPECT_EQ(r.Summary(), QString());
}

// ---- bulk runs -------------------------------------------------------------------------------

class ContractorRunTest : public ContractorRegistryTest {
protected:
    TContractorCheckItems StoreMany(int count)
    {
        TContractors list;
        for (int i = 0; i < count; ++i) {
            TContractor c = NipContractor("K", "0");
            c.ShortName = QStringLiteral("K%1").arg(i);
            // Numbering restarts with each call, so a second call in one test stores contractors
            // with NIPs the first one already used.
            c.TaxId = MakeNip(i + 1);
            list << Saved(c);
        }
        return ContractorCheckItems(list);
    }
};

TEST_F(ContractorRunTest, FortyFiveNipsMakeRegonAndVatBatches)
{
    TContractorCheckItems items = StoreMany(45);
    QList<int> totals;
    // The first flag asks REGON and the second VIES; the VAT list is queried with either setting.
    // A progress callback that returns true lets the run go on.
    const TContractorRegistryBatch batch = QueryRegistriesForContractors(
        items, &FService, S("9999999999"), true, false, [&](const QString&, int, int total) {
            totals << total;
            return true;
        });
    QList<int> regon, vat;
    for (const QStringList& b : FRegon->Batches)
        regon << int(b.size());
    for (const QStringList& b : FVat->Batches)
        vat << int(b.size());
    // 45 NIPs make 3 REGON queries at 20 each and 2 VAT queries at 30 each. Together they are the
    // 5 steps that the first progress call must already announce as the total.
    EXPECT_EQ(regon, (QList<int>{20, 20, 5}));
    EXPECT_EQ(vat, (QList<int>{30, 15}));
    EXPECT_EQ(totals.value(0), 5);
    EXPECT_EQ(batch.Lookups.size(), 45);
    EXPECT_TRUE(batch.Lookups[0].VatChecked && batch.Lookups[0].HasRegon()) << "VAT answers merged into REGON lookups";

    // Asking and saving are separate steps: the batch just holds the answers, and this call writes
    // them to the contractors and the history.
    const TContractorCheckResult result =
        CheckContractorsInRegistries(items, batch, Repo(), kNow, FHistory.get(), S("jan"), QString(), 0, QString());
    EXPECT_EQ(result.Summary(),
              S("Status VAT sprawdzony: 45 (czynni: 45, pozostali: 0), znalezieni w REGON: 45, zapisani: 45."));
}

TEST_F(ContractorRunTest, BatchesOfNipsDropRepeatsAndPutInvalidOnesFirst)
{
    // With a size of 1 the first batch still has two entries, because the invalid 123 is added to
    // it outside the limit. The repeat is dropped although it is written with PL and a space.
    const QList<QStringList> batches = NipBatches({MakeNip(1), S("123"), S("PL ") + MakeNip(1), MakeNip(2)}, 1);
    EXPECT_EQ(batches, (QList<QStringList>{{MakeNip(1), S("123")}, {MakeNip(2)}}));
    // Without a valid NIP the invalid one still gets a batch, so it is not lost.
    EXPECT_EQ(NipBatches({S("1")}, 20), (QList<QStringList>{{S("1")}}));
    EXPECT_EQ(VatQueryCount(31), 2);
}

TEST_F(ContractorRunTest, AStopAtTheSecondVatBatchSavesWhatCameAndAsksNoVies)
{
    TContractorCheckItems items = StoreMany(45);
    // Returning false stops the run before the step just announced. The match is on the exact
    // progress text, so rewording that text would let this run go through to the end.
    const TContractorRegistryBatch batch = QueryRegistriesForContractors(
        items, &FService, S("9999999999"), true, true,
        [](const QString& text, int, int) { return text != S("Wykaz VAT - zapytanie 2 z 2"); });
    // REGON is asked in full first, then VAT, then VIES. The stop falls after the first VAT query,
    // so there are 45 REGON answers and 30 statuses, and VIES has not begun.
    EXPECT_TRUE(batch.Cancelled);
    EXPECT_TRUE(FVies->Calls.isEmpty());
    EXPECT_EQ(FVat->Batches.size(), 1);
    const TContractorCheckResult result =
        CheckContractorsInRegistries(items, batch, Repo(), kNow, FHistory.get(), S("jan"), QString(), 0, QString());
    EXPECT_EQ(result.Messages.value(0), S("Sprawdzanie przerwane - zapisano wyniki otrzymane przed przerwaniem, "
                                          "pozostali kontrahenci bez zmian."));
    EXPECT_EQ(result.Checked, 30);
    EXPECT_EQ(result.RegonFound, 45);
    EXPECT_EQ(result.Saved, 45) << "REGON filled in the REGON of all";
}

TEST_F(ContractorRunTest, OnlyAnAccountDateChangedSavesThatAccountAlone)
{
    TContractor c = StoredWithAccounts(NipContractor("Alfa", kNipA), {kAccount1});
    // Fills the stored record with what the run would otherwise write, so that in the end just the
    // account differs.
    c.Regon = S("123456785");
    c.VatStatus = vsActive;
    c.VatStatusDate = kNow;
    Repo().Save(c, S("Test"));
    WriteFlatFile({{S(kNipA), kAccount1}});
    // The file finds the account; its status date stays the same as stored.
    TContractorCheckItems items = ContractorCheckItems({c});
    CheckItemsAgainstWhiteListFile(items, &FRegistry);
    ASSERT_TRUE(items[0].UsedFile && items[0].FileStatusKnown);
    // The file check has put its own date and request id on the contractor. Putting the stored
    // ones back is needed, or the contractor itself would differ and be saved too.
    items[0].Contractor.VatStatusDate = c.VatStatusDate;
    items[0].Contractor.VatRequestId = c.VatRequestId;
    // An empty batch: no registry was asked, so the file's results are all there is to save. The
    // history may be null.
    const TContractorCheckResult result = CheckContractorsInRegistries(
        items, TContractorRegistryBatch(), Repo(), kNow, nullptr, S("jan"), QString(), 0, QString());
    // Saved counts contractor records, so it stays 0 although an account is written. The
    // contractor must still be listed, or its account result would not reach other companies.
    EXPECT_EQ(result.Saved, 0);
    ASSERT_EQ(result.Contractors.size(), 1) << "listed for sharing";
    TContractor stored;
    Repo().FindById(c.Id, stored);
    EXPECT_EQ(stored.BankAccounts[0].WhiteListStatus, wlListed);
    EXPECT_TRUE(stored.BankAccounts[0].WhiteListRequestId.startsWith(S("Plik płaski")));
}

TEST_F(ContractorRunTest, AContractorDeletedDuringTheRunIsSkipped)
{
    TContractorCheckItems items = StoreMany(1);
    const TContractorRegistryBatch batch =
        QueryRegistriesForContractors(items, &FService, QString(), true, false, nullptr);
    // Deleted between asking and saving, while items still hold a copy. The save has to look the
    // record up again, as writing the copy would bring the contractor back.
    Repo().Delete(items[0].Contractor.Id, S("Test"));
    const TContractorCheckResult result =
        CheckContractorsInRegistries(items, batch, Repo(), kNow, nullptr, S("jan"), QString(), 0, QString());
    EXPECT_EQ(result.Saved, 0);
    EXPECT_EQ(Repo().ContractorCount(), 0) << "not brought back";
    EXPECT_TRUE(result.Messages.value(0).endsWith(S(": kontrahent został usunięty w trakcie sprawdzania - pominięto.")));
}

TEST_F(ContractorRunTest, OneViesNumberRunsOnTheCallingThreadAndAFailureReachesTheCaller)
{
    TContractorCheckItems items = StoreMany(1);
    QueryRegistriesForContractors(items, &FService, QString(), false, true, nullptr);
    ASSERT_EQ(FVies->Threads.size(), 1);
    // A single number is looked up without a worker thread, which the recorded thread id shows.
    EXPECT_EQ(FVies->Threads[0], std::this_thread::get_id());

    // Now four items, two of them with the NIP of MakeNip(1). With several numbers the lookups may
    // run on other threads, and the exception has to be carried back to this one.
    items << StoreMany(3);
    FVies->Explode = true;
    EXPECT_THROW(QueryRegistriesForContractors(items, &FService, QString(), false, true, nullptr), std::runtime_error);
}

TEST_F(ContractorRunTest, TheQueryRunDeliversItsBatchOnTheMainThread)
{
    TContractorCheckItems items = StoreMany(6);
    QObject context;
    bool done = false;
    int progressCalls = 0;
    TContractorRegistryBatch batch;
    std::thread::id deliveredOn;
    // Start returns before the answers are in, and the second callback brings the finished batch.
    // The callbacks write to locals by reference; these are declared before run, so they outlive
    // it.
    auto run = TContractorQueryRun::Start(
        &context, items, &FService, S("9999999999"), true, true,
        [&](const QString&, int, int) { ++progressCalls; },
        [&](const TContractorRegistryBatch& b) {
            batch = b;
            deliveredOn = std::this_thread::get_id();
            done = true;
        });
    QElapsedTimer timer;
    timer.start();
    // The batch arrives through this thread's event loop, so events must be processed for done to
    // change. After 30 seconds the loop gives up, and a missing delivery fails the assertion
    // instead of hanging the test.
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(batch.Vies.size(), 6);
    EXPECT_GT(progressCalls, 0);
    const TContractorCheckResult result =
        CheckContractorsInRegistries(items, batch, Repo(), kNow, FHistory.get(), S("jan"), QString(), 0, QString());
    EXPECT_EQ(result.Saved, 6);
}

// ---- the whole road over the real clients and local servers -----------------------------------

TEST_F(ContractorRunTest, WholeRunOverLocalServersSkipsTheNipsTheFileKnew)
{
    THttpTestServer vat([](const httplib::Request& request, httplib::Response& response) {
        // "/api/search/nips/a,b,c": every NIP an active taxpayer.
        const QString path = QString::fromStdString(request.path);
        const QStringList nips = path.section(u'/', -1).split(u',');
        QStringList entries;
        // The argument replaces all three %1, so the identifier, the name and the nip of an entry
        // agree.
        for (const QString& nip : nips)
            entries << QStringLiteral(R"({"identifier":"%1","subjects":[{"name":"Firma %1","statusVat":"Czynny",)"
                                      R"("nip":"%1","accountNumbers":[]}]})")
                           .arg(nip);
        response.set_content(QStringLiteral(R"({"result":{"entries":[%1],"requestId":"r-1",)"
                                            R"("requestDateTime":"15-03-2026 09:00:00"}})")
                                 .arg(entries.join(u','))
                                 .toStdString(),
                             "application/json");
    });
    THttpTestServer vies([](const httplib::Request& request, httplib::Response& response) {
        // The NIPs that MakeNip gives in this test start with 123, so all five are reported valid.
        const bool valid = request.body.find("\"vatNumber\":\"123") != std::string::npos;
        // The reply names vatNumber 1 whatever was asked. Five results must still come out, so
        // they cannot be told apart by the number in the answer.
        response.set_content(std::string(R"({"countryCode":"PL","vatNumber":"1","valid":)") + (valid ? "true" : "false")
                                 + R"(,"requestIdentifier":"WAPI","requestDate":"2026-03-15T08:00:00Z"})",
                             "application/json");
    });
    // There is no REGON client, which is why the run below is started with REGON switched off.
    TOnlineRegistryService service(nullptr, std::make_shared<TVatWhiteListClient>(vat.Url(S(""))),
                                   std::make_shared<TViesClient>(vies.Url(S("/vies"))));
    service.Clock = [] { return kNow; };

    TContractorCheckItems items = StoreMany(5);
    // The first contractor is on the file with an empty account, the other four are missing from
    // it. FileStatusKnown then keeps just the first out of the VAT query.
    WriteFlatFile({{items[0].Contractor.TaxId, QString()}});
    CheckItemsAgainstWhiteListFile(items, &FRegistry);
    ASSERT_TRUE(items[0].FileStatusKnown);

    QObject context;
    bool done = false;
    TContractorRegistryBatch batch;
    auto run = TContractorQueryRun::Start(&context, items, &service, S("9999999999"), false, true, {},
                                          [&](const TContractorRegistryBatch& b) {
                                              batch = b;
                                              done = true;
                                          });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    // The four remaining NIPs fit into one query, since it takes up to 30.
    ASSERT_EQ(vat.Requests().size(), 1);
    EXPECT_FALSE(vat.Requests()[0].Path.contains(items[0].Contractor.TaxId)) << "the file gave its status";
    // The file settles the VAT status but says nothing about VIES, so all five numbers are still
    // asked there.
    EXPECT_EQ(vies.Requests().size(), 5);
    ASSERT_EQ(batch.Vies.size(), 5);

    // Saving joins both sources: one status from the file and four from the API make the five
    // checked, and REGON adds none.
    const TContractorCheckResult result =
        CheckContractorsInRegistries(items, batch, Repo(), kNow, FHistory.get(), S("jan"), QString(), 0, QString());
    EXPECT_EQ(result.Summary(),
              S("Status VAT sprawdzony: 5 (czynni: 5, pozostali: 0), znalezieni w REGON: 0, zapisani: 5."));
    TContractor first;
    Repo().FindById(items[0].Contractor.Id, first);
    EXPECT_TRUE(first.VatRequestId.startsWith(S("Plik płaski 2026-03-15 nr ")));
    EXPECT_TRUE(first.ViesActive);
    EXPECT_TRUE(first.ViesDate.isValid());
}

}  // namespace

namespace {

TEST(ContractorEditRight, AdministratorsEverywhereOthersOnlyInTheirCompanies)
{
    // No users or companies are written here, so the answers rest on the TUser values alone.
    test::TTempDatabase db;
    TUser admin;
    admin.IsAdmin = true;
    // The function returns a callable that takes a company id, the form in which the sharing code
    // asks for the right. The admin flag allows even company 7, which is not in the user's list;
    // the clerk has company 1 and is refused company 2.
    EXPECT_TRUE(ContractorEditRight(db.Connection(), admin)(7));
    TUser clerk;
    clerk.CompanyIds.append(1);
    EXPECT_FALSE(ContractorEditRight(db.Connection(), clerk)(2)) << "no access to the company at all";
}

}  // namespace
