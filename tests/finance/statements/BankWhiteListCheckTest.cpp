// The white-list check of bank expenses over a real SQLite file: the real flat-file
// service over a day's store made here, the real registry service asking a VAT-list
// server on 127.0.0.1, and the real contractor check history.
#include "finance/statements/BankWhiteListCheck.h"
#include "core/Logger.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"

#include "finance/statements/BankSettlementFixture.h"
#include "support/HttpTestServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace vendaro::test {

namespace {

const QDate kDay(2025, 3, 15);  // the day of the flat file and of most operations
// No store is built or registered for this day, which gives the cases without a flat file.
const QDate kNoFileDay(2025, 3, 16);

// The flat file of kDay: kNipListed active with kAccListed (and alone), kNipExempt
// exempt, kNipMask active behind the virtual-account mask of its bank.
const char* const kNipListed = "5260250995";
const char* const kNipExempt = "7740001454";
const char* const kNipMask = "1234563218";
// Neither this NIP nor kNipOther gets a hash in the store, so only the registry can say more about
// them.
const char* const kNipUnknown = "1231231237";
const char* const kNipOther = "3213213218";
const char* const kAccListed = "81109010140000071219800001";
const char* const kAccOther = "54109010140000071219800002";
// Digits 3 to 14, 105010121234, equal the fixed digits of kMask, so the mask fits this account.
const char* const kAccVirtual = "17105010121234567812345678";
const char* const kMask = "XX105010121234YYYYXXXXXXXX";
// Not in the store. One test gives it to a contractor, to find the NIP from the account.
const char* const kAccOwned = "27114020040000300201355387";

// Builds one subject as the JSON text the test server puts into its answer. The account numbers
// are quoted here, while the flag is written as a bare true or false. An empty list gives an empty
// array, which means a taxpayer with no account on the list.
QString VatSubject(const char* nip, const char* status, const QStringList& accounts, bool virtualAccounts = false)
{
    QStringList quoted;
    for (const QString& a : accounts)
        quoted << u'"' + a + u'"';
    return QStringLiteral(R"({"name":"Firma %1","nip":"%1","statusVat":"%2","accountNumbers":[%3],)"
                          R"("hasVirtualAccounts":%4})")
        .arg(S(nip), S(status), quoted.join(u','), virtualAccounts ? S("true") : S("false"));
}

} // namespace

// Joins the real checker to a flat file for kDay, a contractor check history and a fixed clock.
// The registry is absent until a test calls UseRegistry, so the flat file decides alone by
// default.
class BankWhiteListCheckTest : public BankSettlementTest {
protected:
    void SetUp() override
    {
        // The base must run first: the repositories and the checker below use its connection,
        // stores and contractors.
        BankSettlementTest::SetUp();
        FWhiteListRepository = std::make_unique<TWhiteListRepository>(Conn());
        FWhiteListRepository->CreateSchema();
        FWhiteList = std::make_unique<TWhiteListService>(FWhiteListRepository.get(), nullptr, FDir.Path());
        FWhiteList->SetCurrentUser(S("jan"));
        TWhiteListStoreBuilder builder;
        // The day and the number given here are repeated in every hash below. They have to stay in
        // step, or the lookups would compute other hashes than those stored.
        builder.SetHeader(kDay, 2);
        builder.AddHash(wssActive, WhiteListPairHash(kDay, S(kNipListed), S(kAccListed), 2));
        // The NIP without an account. It lets the check tell an active taxpayer with an unlisted
        // account from a NIP the file does not know.
        builder.AddHash(wssActive, WhiteListPairHash(kDay, S(kNipListed), QString(), 2));
        // Only the NIP is stored, so this taxpayer is recognised whatever account was paid.
        builder.AddHash(wssExempt, WhiteListPairHash(kDay, S(kNipExempt), QString(), 2));
        // The hash is made from the masked account. The plain number of kAccVirtual is not in the
        // store and is found only once the mask is applied.
        builder.AddHash(wssActive,
                        WhiteListPairHash(kDay, S(kNipMask), ApplyWhiteListMask(S(kAccVirtual), S(kMask)), 2));
        builder.AddMask(S(kMask));
        // The service names the file and the repository registers it. Both are needed for the
        // service to find the store of kDay.
        TWhiteListFileInfo info = builder.SaveToFile(FWhiteList->StoreFileName(kDay));
        FWhiteListRepository->RegisterFile(info);
        History = std::make_unique<TContractorCheckHistory>(Conn(), CompanyId);
        History->CreateSchema();
        Checker = std::make_unique<TBankWhiteListChecker>(Store.get(), Purchases.get(), Contractors.get());
        Checker->SetWhiteList(FWhiteList.get());
        Checker->SetHistory(History.get());
        // Flat-file checks take their time from this clock, five days after kDay. That keeps the
        // day of the check apart from the day of the transfer.
        Checker->SetClock([] { return QDateTime(QDate(2025, 3, 20), QTime(11, 30)); });
    }
    void TearDown() override
    {
        // The checker holds a pointer to the white-list service, so it goes first, and both go
        // before the base tears down what they work on.
        Checker.reset();
        FWhiteList.reset();
        BankSettlementTest::TearDown();
    }

    // The registry service over a VAT-list server that answers the subjects of
    // `Subjects` (NIP without entry: not on the list), or fails with `Failure`.
    void UseRegistry()
    {
        // The handler reads Subjects and Failure when a request arrives. A test may fill them
        // after UseRegistry, but must do so before Check.
        FServer = std::make_unique<THttpTestServer>([this](const httplib::Request& request, httplib::Response& r) {
            // A failure takes precedence over the subjects, so a test need not clear them.
            if (!Failure.isEmpty()) {
                r.status = 500;
                r.set_content(QStringLiteral(R"({"code":"WL-195","message":"%1"})").arg(Failure).toStdString(),
                              "application/json");
                return;
            }
            QStringList entries;
            // The last part of the path lists the NIPs separated by commas. Each gets its own
            // entry, and one without a subject gets an empty array rather than being left out.
            for (const QString& nip : QString::fromStdString(request.path).section(u'/', -1).split(u','))
                entries << QStringLiteral(R"({"identifier":"%1","subjects":[%2]})").arg(nip, Subjects.value(nip));
            // Counting starts at 1, so the first answer is req-1. The time is fixed and differs
            // from the checker's clock, which shows whose time is stored.
            r.set_content(QStringLiteral(R"({"result":{"entries":[%1],"requestId":"req-%2",)"
                                         R"("requestDateTime":"15-03-2025 09:00:00"}})")
                              .arg(entries.join(u','))
                              .arg(++FRequestNo)
                              .toStdString(),
                          "application/json");
        });
        FRegistry = std::make_unique<TOnlineRegistryService>(
            nullptr, std::make_shared<TVatWhiteListClient>(FServer->Url(S(""))), nullptr);
        Checker->SetRegistry(FRegistry.get());
    }
    // Counts requests received, not NIPs asked for, since one request can carry several.
    int VatRequests() const { return FServer ? int(FServer->Requests().size()) : 0; }

    // An expense booked on `day` to `account`; `splitNip` is the NIP of its split-payment message.
    TStoredBankOperation Expense(const char* paid, const char* account, const char* splitNip = "",
                                 const char* currency = "PLN", const QDate& day = kDay)
    {
        TBankOperation o;
        // Callers give the paid amount as a positive number; the sign makes it an expense.
        o.Amount = -M(paid);
        o.BookingDate = day;
        o.ValueDate = day;
        o.Title = S("Zapłata");
        // The spaces are deliberate: the history must show the name trimmed.
        o.CounterpartyName = S(" Dostawca ");
        o.CounterpartyAccount = S(account);
        o.SplitTaxId = S(splitNip);
        return ImportOne(o, currency);
    }
    // The rows of a query, its columns joined by '|'.
    QStringList Rows(const char* sql)
    {
        // The query decides the order of the rows, so callers that compare whole results sort by
        // id.
        TDbQuery q(Conn(), S(sql));
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList columns;
            for (int i = 0; i < q.FieldCount(); ++i)
                columns << q.Field(i).AsString();
            rows << columns.join(u'|');
        }
        return rows;
    }
    // What a run left behind, the row numbers of the flat-file checks put
    // aside: the operations' results (the evidence by the row it names), the
    // checks' rows, the history and the log's lines after `logStart`.
    QStringList Outcome(const TStoredBankOperations& items, qint64 logStart)
    {
        // Row numbers differ between two runs of the same checks. The number in the evidence is
        // therefore replaced by the hash and the document of the row it points to, which also
        // proves that it points to the right row. Text of another form, such as a registry's
        // request id, passes unchanged.
        const auto resolve = [this](QString text) {
            static const QRegularExpression evidence(S("Plik płaski \\S+ nr (\\d+)"));
            const QRegularExpressionMatch m = evidence.match(text);
            if (m.hasMatch())
                text.replace(m.capturedStart(), m.capturedLength(),
                             Text(Conn(), S("SELECT skrot || '/' || dokument FROM biala_lista_sprawdzenie WHERE id = ")
                                              + m.captured(1)));
            return text;
        };
        QStringList out;
        for (const TStoredBankOperation& o : items) {
            // The items hold the state from before the run, so the result is read again from the
            // store.
            const TBankWhiteListInfo w = Reload(o.Id).WhiteList;
            out << QStringList{QString::number(int(w.Status)), w.Message, FormatAmountPl(w.Value), w.TaxId,
                               w.CheckedBy, resolve(w.Evidence)}
                       .join(u'|');
        }
        // Selected without the id but sorted by it, so the order of the checks is compared as
        // well.
        out << Rows("SELECT nip, rachunek, data_wykazu, wynik, maska, skrot, uzytkownik, dokument "
                    "FROM biala_lista_sprawdzenie ORDER BY id");
        for (const QString& row : Rows("SELECT * FROM kontrahent_sprawdzenie ORDER BY id"))
            out << resolve(row.section(u'|', 1)); // without the row's own number
        // Lines still waiting in the logger would be absent from the file read next.
        FlushLog();
        QFile log(LogFileName());
        if (log.open(QIODevice::ReadOnly)) {
            // Skips what earlier runs wrote; only the lines from logStart on belong to this one.
            log.seek(logStart);
            for (const QString& line : QString::fromUtf8(log.readAll()).split(S("\r\n"), Qt::SkipEmptyParts))
                out << line.mid(24); // after the line's time
        }
        return out;
    }
    static qint64 LogSize()
    {
        // Without the flush, lines waiting from earlier work would land after the measured size
        // and be counted as part of the next run.
        FlushLog();
        return QFileInfo(LogFileName()).size();
    }

    // Narrows the history of all statement operations to one of them. An empty result means that
    // no decision was logged for it.
    TContractorChecks HistoryOf(int operationId)
    {
        return FilterContractorChecks(History->ForDocuments(S("WYCIAG")), S("WYCIAG"), operationId);
    }

    // Declared before the white-list service, so the folder outlives the service that keeps its
    // files there.
    TTempDir FDir;
    std::unique_ptr<TWhiteListRepository> FWhiteListRepository;
    std::unique_ptr<TWhiteListService> FWhiteList;
    std::unique_ptr<THttpTestServer> FServer;
    std::unique_ptr<TOnlineRegistryService> FRegistry;
    std::unique_ptr<TContractorCheckHistory> History;
    std::unique_ptr<TBankWhiteListChecker> Checker;
    // Subject JSON by NIP, as VatSubject makes it.
    QHash<QString, QString> Subjects;
    QString Failure;
    // Atomic because the server's handler increments it, possibly on another thread than the
    // test's.
    std::atomic<int> FRequestNo{0};
};

namespace {

// One expense and the result it must store. Paid is positive and in the given currency, while
// Value is the expected worth of the transaction in PLN, or 0 where nothing could be set.
struct TWhiteListCase {
    const char* Name;
    const char* Paid;
    const char* Account;
    const char* SplitNip;
    const char* Currency;
    TBankWhiteListStatus Status;
    const char* Message;
    const char* Value;
    bool OtherDay = false; // booked on kNoFileDay
};

void ExpectStored(const TStoredBankOperation& o, const TWhiteListCase& c)
{
    // Names the case in a failure, as the comparisons below look alike for every row.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(o.WhiteList.Status, c.Status);
    EXPECT_EQ(o.WhiteList.Message, S(c.Message));
    EXPECT_EQ(o.WhiteList.Value, M(c.Value));
}

} // namespace

// Runs one batch through every outcome the flat file can give without a registry, then checks the
// stored results, the counts, the summary text and the history. Later lines pick operations by
// their position in the table, so new cases belong at its end or the indexes must follow.
TEST_F(BankWhiteListCheckTest, FlatFileDecidesWithoutRegistry)
{
    // The euro's rate is known for kDay only.
    Checker->SetPlnAmount([](const QString& currency, const QDate& date, Money amount) {
        // 1 000 EUR x 4.30 = 4 300,00 PLN, which is under the limit. The -1 stands for an unknown
        // rate; the other euro case, a day later, is then checked without regard to the limit.
        return currency == S("EUR") && date == kDay ? RoundToGroszHalfEven(amount * M("4.30")) : Money::FromInt(-1);
    });
    // The limit itself is not exceeded: 15 000,00 is left alone, while 15 000,01 is checked.
    const TWhiteListCase cases[] = {
        {"at the limit, never checked: nothing stored", "15000", kAccOther, kNipListed, "PLN", bwsNone, "", "0"},
        {"above the limit on a listed account", "15000.01", kAccListed, kNipListed, "PLN", bwsListed, "",
         "15000.01"},
        {"a virtual account behind the bank's mask", "20000", kAccVirtual, kNipMask, "PLN", bwsListed,
         "rachunek wirtualny (maska XX105010121234YYYYXXXXXXXX)", "20000"},
        {"an exempt taxpayer", "20000", kAccOther, kNipExempt, "PLN", bwsNotActive,
         "podatnik VAT zwolniony - sankcja nie dotyczy", "20000"},
        {"an active taxpayer, the account not on the list", "20000", kAccOther, kNipListed, "PLN", bwsNotListed,
         "rachunku nie ma na wykazie z dnia 2025-03-15", "20000"},
        {"a foreign IBAN skips the account check", "20000", "DE89370400440532013000", kNipListed, "PLN",
         bwsNotListed, "rachunku nie ma na wykazie z dnia 2025-03-15", "20000"},
        {"a NIP the file does not know, no registry", "20000", kAccOther, kNipUnknown, "PLN", bwsNotListed,
         "rachunku nie ma w pliku płaskim z dnia 2025-03-15 (status podatnika nieustalony - sprawdź w API "
         "Wykazu VAT)",
         "20000"},
        {"EUR below the limit after conversion", "1000", kAccOther, kNipListed, "EUR", bwsBelowLimit,
         "wartość transakcji 4 300,00 zł", "4300"},
        {"EUR without a rate: checked without the limit", "1000", kAccListed, kNipListed, "EUR", bwsUnchecked,
         "brak pliku płaskiego MF z dnia 2025-03-16 i dostępu do API Wykazu VAT; brak kursu NBP - sprawdzono bez "
         "progu",
         "0", true},
        {"no NIP anywhere", "20000", kAccOther, "", "PLN", bwsNoTaxId,
         "brak NIP-u odbiorcy - rozlicz z fakturą zakupu albo dopisz rachunek do kontrahenta w kartotece", "20000"},
        {"no account in the statement", "20000", "", kNipListed, "PLN", bwsUnchecked,
         "brak rachunku odbiorcy w wyciągu", "20000"},
    };
    TStoredBankOperations items;
    for (const TWhiteListCase& c : cases)
        items << Expense(c.Paid, c.Account, c.SplitNip, c.Currency, c.OtherDay ? kNoFileDay : kDay);
    // The same day without a file, but in PLN. Its message must lack the remark about the rate
    // that the euro case carries. It is not in the table, so it is compared separately.
    const TStoredBankOperation noFile = Expense("20000", kAccOther, kNipListed, "PLN", kNoFileDay);
    items << noFile;
    // Asked before any check: an expense at the limit needs nothing, and one above it needs
    // attention as long as it has no result.
    EXPECT_FALSE(TBankWhiteListChecker::NeedsAttention(items[0]));
    EXPECT_TRUE(TBankWhiteListChecker::NeedsAttention(items[1]));

    const TBankWhiteListRun run = Checker->Check(items, S("anna"), false);
    for (int i = 0; i < int(std::size(cases)); ++i)
        ExpectStored(Reload(items[i].Id), cases[i]);
    const TStoredBankOperation noFileStored = Reload(noFile.Id);
    EXPECT_EQ(noFileStored.WhiteList.Status, bwsUnchecked);
    EXPECT_EQ(noFileStored.WhiteList.Message,
              S("brak pliku płaskiego MF z dnia 2025-03-16 i dostępu do API Wykazu VAT"));

    // Listed are the plain account and the virtual one. Not listed are the other account, the
    // foreign one and the unknown NIP. With the exempt taxpayer that makes 2 + 3 + 1 = 6 checked.
    EXPECT_EQ(run.Listed, 2);
    EXPECT_EQ(run.NotListed, 3);
    EXPECT_EQ(run.NotActive, 1);
    EXPECT_EQ(run.Checked, 6);
    // The euro case without a rate, the one without a NIP, the one without an account and the PLN
    // expense without a file. The euro amount below the limit is in none of the counts.
    EXPECT_EQ(run.Unchecked, 4);
    EXPECT_EQ(run.Errors, QString());
    EXPECT_EQ(BankWhiteListRunText(run),
              S("Biała lista - wydatki powyżej 15 000 zł: na wykazie 2, SPOZA WYKAZU 3 (złóż ZAW-NR w 7 dni od "
                "przelewu), odbiorca nie jest czynnym podatnikiem VAT 1, bez sprawdzenia 4."));

    const TStoredBankOperation listed = Reload(items[1].Id);
    EXPECT_EQ(listed.WhiteList.TaxId, S(kNipListed));
    EXPECT_EQ(listed.WhiteList.CheckedBy, S("anna"));
    // Only the beginning is fixed, because the number that follows is a row id.
    EXPECT_TRUE(listed.WhiteList.Evidence.startsWith(S("Plik płaski 2025-03-15 nr "))) << listed.WhiteList.Evidence.toStdString();
    EXPECT_EQ(Reload(items[9].Id).WhiteList.TaxId, QString());
    // The time is stored even when the check could not decide, so the user sees when it was tried.
    EXPECT_EQ(noFileStored.WhiteList.CheckedAt, QDateTime(QDate(2025, 3, 20), QTime(11, 30)));

    const TContractorChecks listedLog = HistoryOf(items[1].Id);
    ASSERT_EQ(listedLog.size(), 1);
    EXPECT_EQ(listedLog[0].Source, ccsWhiteListFile);
    EXPECT_EQ(listedLog[0].Account, S(kAccListed));
    EXPECT_EQ(listedLog[0].AccountStatus, wlListed);
    EXPECT_EQ(listedLog[0].Name, S("Dostawca"));
    EXPECT_EQ(listedLog[0].User, S("anna"));
    // The history repeats the operation's evidence, which ties both records to the same check.
    EXPECT_EQ(listedLog[0].RequestId, listed.WhiteList.Evidence);
    EXPECT_EQ(listedLog[0].Document, listed.Description());
    const TContractorChecks exemptLog = HistoryOf(items[3].Id);
    ASSERT_EQ(exemptLog.size(), 1);
    // The exempt status was settled by the NIP alone, so the entry claims nothing about the
    // account.
    EXPECT_EQ(exemptLog[0].Account, QString());
    EXPECT_EQ(exemptLog[0].VatStatus, vsExempt);
    EXPECT_EQ(exemptLog[0].AccountStatus, wlNotChecked);
    EXPECT_TRUE(HistoryOf(items[9].Id).isEmpty()) << "no NIP: nothing decided, nothing logged";
}

// A reversal, an income and an expense at the limit must leave no result and no count. The first
// two are far above the limit and carry a NIP, so the amount or a lacking NIP cannot be what
// excludes them.
TEST_F(BankWhiteListCheckTest, ReversalsIncomesAndTheLimitAreNoWork)
{
    TBankOperation reversal;
    reversal.Amount = M("-50000");
    reversal.Reversal = true;
    reversal.BookingDate = kDay;
    reversal.ValueDate = kDay;
    reversal.CounterpartyAccount = S(kAccOther);
    reversal.SplitTaxId = S(kNipListed);
    // Copied from the reversal, then given a positive amount and no reversal flag, so only its
    // direction rules it out.
    TBankOperation income = reversal;
    income.Amount = M("50000");
    income.Reversal = false;
    const TStoredBankOperations items = {ImportOne(reversal), ImportOne(income), Expense("15000", kAccOther)};
    EXPECT_FALSE(TBankWhiteListChecker::IsExpense(items[0]));
    EXPECT_FALSE(TBankWhiteListChecker::IsExpense(items[1]));
    const TBankWhiteListRun run = Checker->Check(items, S("anna"), false);
    for (const TStoredBankOperation& o : items)
        EXPECT_EQ(Reload(o.Id).WhiteList.Status, bwsNone);
    EXPECT_EQ(BankWhiteListRunText(run), S("Biała lista: brak wydatków powyżej 15 000 zł do sprawdzenia."));
}

// The registry is asked only about what the flat file left open, with all NIPs of one day in a
// single request. Six operations on two days therefore cost two requests.
TEST_F(BankWhiteListCheckTest, RegistryAnswersOncePerDayForWhatTheFileLeftOpen)
{
    UseRegistry();
    // Unlike in the test without a registry, the same NIP and account now end as listed: the
    // registry's answer replaces the file's uncertain one.
    Subjects[S(kNipUnknown)] = VatSubject(kNipUnknown, "Czynny", {S(kAccOther)});
    Subjects[S(kNipOther)] = VatSubject(kNipOther, "Czynny", {});
    const char* const kVirtualNip = "9999999999";
    // Active with virtual accounts but none listed. The answer cannot rule the account out, so the
    // operation stays unchecked instead of counting as not listed.
    Subjects[S(kVirtualNip)] = VatSubject(kVirtualNip, "Czynny", {}, true);
    // Has no entry in Subjects, so the server answers with an empty list, which reads as a
    // taxpayer not on the VAT list.
    const char* const kMissingNip = "1010000002";
    const TWhiteListCase cases[] = {
        {"the API lists the account", "20000", kAccOther, kNipUnknown, "PLN", bwsListed, "", "20000"},
        {"active without the account", "20000", kAccOwned, kNipOther, "PLN", bwsNotListed,
         "rachunku nie ma na wykazie z dnia 2025-03-15", "20000"},
        {"active with virtual accounts", "20000", kAccOwned, kVirtualNip, "PLN", bwsUnchecked,
         "odbiorca ma rachunki wirtualne - sprawdź rachunek w pliku płaskim MF (biała lista)", "20000"},
        {"not on the VAT list", "20000", kAccOwned, kMissingNip, "PLN", bwsNotActive,
         "brak podmiotu w wykazie podatników VAT - sankcja nie dotyczy", "20000"},
        {"the exempt taxpayer of the file needs no query", "20000", kAccOther, kNipExempt, "PLN", bwsNotActive,
         "podatnik VAT zwolniony - sankcja nie dotyczy", "20000"},
    };
    TStoredBankOperations items;
    for (const TWhiteListCase& c : cases)
        items << Expense(c.Paid, c.Account, c.SplitNip, c.Currency);
    // kNipOther again, but a day later. The answer for the first day must not be reused, since the
    // list is valid for a given day.
    items << Expense("20000", kAccOther, kNipOther, "PLN", kNoFileDay);

    const TBankWhiteListRun run = Checker->Check(items, S("anna"), false);
    for (int i = 0; i < int(std::size(cases)); ++i)
        ExpectStored(Reload(items[i].Id), cases[i]);
    // The assertion guards the access to the first request below.
    ASSERT_EQ(VatRequests(), 2) << "one query for each day";
    const QString firstDay = FServer->Requests()[0].Path;
    EXPECT_TRUE(firstDay.contains(S(kNipUnknown)) && firstDay.contains(S(kMissingNip))) << firstDay.toStdString();
    EXPECT_FALSE(firstDay.contains(S(kNipExempt))) << firstDay.toStdString();
    // The list is asked for as of the booking day, not as of the clock's 20 March.
    EXPECT_TRUE(firstDay.endsWith(S("?date=2025-03-15"))) << firstDay.toStdString();
    EXPECT_EQ(Reload(items[5].Id).WhiteList.Message, S("rachunku nie ma na wykazie z dnia 2025-03-16"));
    // All but the one with virtual accounts: one listed, two not listed and two not active.
    EXPECT_EQ(run.Checked, 5);

    const TStoredBankOperation listed = Reload(items[0].Id);
    EXPECT_EQ(listed.WhiteList.Evidence, S("req-1"));
    // Taken from the server's answer; the checker's clock would give 20 March, 11:30.
    EXPECT_EQ(listed.WhiteList.CheckedAt, QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    const TContractorChecks log = HistoryOf(items[0].Id);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].Source, ccsVatApi);
    // The name comes from the statement, although the registry's subject is called Firma and its
    // NIP.
    EXPECT_EQ(log[0].Name, S("Dostawca"));
    EXPECT_EQ(HistoryOf(items[3].Id).value(0).VatStatus, vsNotRegistered);
}

TEST_F(BankWhiteListCheckTest, FailingRegistryLeavesTheFileNoteAndCutsTheMessage)
{
    UseRegistry();
    // Longer than a stored message may be, so the cut at 256 characters falls within the run of x.
    Failure = QString(300, u'x');
    const TStoredBankOperation o = Expense("20000", kAccOther, kNipUnknown);
    Checker->Check({o}, S("anna"), false);
    const TStoredBankOperation stored = Reload(o.Id);
    EXPECT_EQ(stored.WhiteList.Status, bwsUnchecked);
    EXPECT_EQ(stored.WhiteList.Message.size(), 256);
    // The file's finding comes first and the registry's error after it, so cutting the end keeps
    // the part that matters most.
    EXPECT_TRUE(stored.WhiteList.Message.startsWith(
        S("rachunku nie ma w pliku płaskim z dnia 2025-03-15 Wykaz VAT: Wykaz podatników VAT (MF): xxx")))
        << stored.WhiteList.Message.toStdString();
    // Nothing was decided, so the history gets no entry, just as for an expense without a NIP.
    EXPECT_TRUE(HistoryOf(o.Id).isEmpty());
}

// The NIP is looked for first on the settled invoice, then in the split-payment message, then
// among the contractors' accounts. The NIPs are chosen so that the stored status shows which
// source was used: the invoice's gives not listed, the other gives not active.
TEST_F(BankWhiteListCheckTest, NipFromTheInvoiceThenTheMessageThenTheContractorsAccounts)
{
    // 10 000,00 paid on an invoice of 20 000,00: the whole transaction counts.
    const int invoiceId = Purchase("FZ/1/2025", 0, kNipListed);
    TPurchaseInvoice invoice;
    ASSERT_TRUE(Purchases->FindById(invoiceId, invoice));
    // 16 260,16 net and 3 739,84 VAT make 20 000,00 gross, so the payment of 10 000,00 belongs to
    // a transaction above the limit.
    invoice.Amounts = {NewPurchaseAmount(S("23"), M("16260.16"), M("3739.84"), false)};
    Purchases->Save(invoice, S("anna"));
    // The message names another NIP than the invoice does, so a wrong order would end as an exempt
    // taxpayer.
    const TStoredBankOperation paid = Expense("10000", kAccOther, kNipExempt);
    Store->MarkSettled(paid.Id, bdkPurchase, invoiceId, 0, S("FZ/1/2025"), S("anna"), false);

    TContractor owner = NipContractor("Właściciel rachunku", kNipExempt);
    // Saved before the account, which is stored under the contractor's id.
    Contractors->Save(owner, {});
    TContractorBankAccount account = Account(kAccOwned);
    Contractors->SaveBankAccount(owner.Id, account, {});
    // Has neither an invoice nor a split-payment NIP, which leaves the account as the only way to
    // the taxpayer.
    const TStoredBankOperation byAccount = Expense("20000", kAccOwned);

    // The settled expense is read again, because its copy was made before the invoice was linked.
    Checker->Check({Reload(paid.Id), byAccount}, S("anna"), false);
    const TStoredBankOperation paidStored = Reload(paid.Id);
    EXPECT_EQ(paidStored.WhiteList.Value, M("20000"));
    EXPECT_EQ(paidStored.WhiteList.TaxId, S(kNipListed)) << "the invoice's NIP before the message's";
    EXPECT_EQ(paidStored.WhiteList.Status, bwsNotListed);
    const TStoredBankOperation ownedStored = Reload(byAccount.Id);
    EXPECT_EQ(ownedStored.WhiteList.TaxId, S(kNipExempt));
    EXPECT_EQ(ownedStored.WhiteList.Status, bwsNotActive);
    EXPECT_EQ(HistoryOf(byAccount.Id).value(0).ContractorId, owner.Id);
    // The invoice's NIP belongs to no contractor saved in this test, so the entry has no
    // contractor id.
    EXPECT_EQ(HistoryOf(paid.Id).value(0).ContractorId, 0);
}

// With the last argument true, Check passes over operations that already have a decided or
// below-limit result. One without a NIP counts as pending and is tried again.
TEST_F(BankWhiteListCheckTest, OnlyPendingKeepsDecidedResultsAndBelowLimit)
{
    const int invoiceId = Purchase("FZ/2/2025", 0, kNipListed);
    const TStoredBankOperation small = Expense("1230", kAccOther);
    Store->MarkSettled(small.Id, bdkPurchase, invoiceId, 0, S("FZ/2/2025"), S("anna"), false);
    const TStoredBankOperation noNip = Expense("20000", kAccOther);
    Checker->Check({Reload(small.Id), noNip}, S("anna"), false);
    // Settled with an invoice, so its value is known and stored. An expense at the limit with no
    // invoice stays without any result.
    EXPECT_EQ(Reload(small.Id).WhiteList.Status, bwsBelowLimit);
    EXPECT_EQ(Reload(small.Id).WhiteList.Message, S("wartość transakcji 1 230,00 zł"));
    EXPECT_EQ(Reload(noNip.Id).WhiteList.Status, bwsNoTaxId);

    // The invoice grows past the limit: a pending run leaves the stored result, a full run sees it.
    TPurchaseInvoice invoice;
    ASSERT_TRUE(Purchases->FindById(invoiceId, invoice));
    // Raises the invoice from 1 230,00 to 20 000,00, so the stored result below the limit is now
    // out of date.
    invoice.Amounts = {NewPurchaseAmount(S("23"), M("16260.16"), M("3739.84"), false)};
    Purchases->Save(invoice, S("anna"));
    TStoredBankOperation again = Reload(noNip.Id);
    // Changed in memory only, which suffices because Check takes the message's NIP from the
    // operation it is given.
    again.Operation.SplitTaxId = S(kNipListed); // as if the message had named it
    const TBankWhiteListRun pending = Checker->Check({Reload(small.Id), again}, S("ewa"), true);
    EXPECT_EQ(Reload(small.Id).WhiteList.Status, bwsBelowLimit);
    EXPECT_EQ(Reload(noNip.Id).WhiteList.Status, bwsNotListed);
    // Only the expense that now has a NIP is counted; the one passed over adds nothing.
    EXPECT_EQ(pending.Checked, 1);
    // The full run computes the value anew from the invoice, so a change to an invoice reaches a
    // below-limit result only this way.
    Checker->Check({Reload(small.Id)}, S("ewa"), false);
    EXPECT_EQ(Reload(small.Id).WhiteList.Status, bwsNotListed);
    EXPECT_EQ(Reload(small.Id).WhiteList.Value, M("20000"));
}

TEST_F(BankWhiteListCheckTest, ZawNrFilingSurvivesARecheckAndAFailedSaveIsReported)
{
    const TStoredBankOperation o = Expense("20000", kAccOther, kNipListed);
    Checker->Check({o}, S("anna"), false);
    // Recorded between two checks. The second one replaces the result and who made it, but must
    // keep the day and the author of the filing.
    Store->SetZawNr(o.Id, QDate(2025, 3, 18), S("anna"));
    Checker->Check({Reload(o.Id)}, S("ewa"), false);
    const TStoredBankOperation stored = Reload(o.Id);
    EXPECT_EQ(stored.WhiteList.ZawNrDate, QDate(2025, 3, 18));
    EXPECT_EQ(stored.WhiteList.ZawNrBy, S("anna"));
    EXPECT_EQ(stored.WhiteList.CheckedBy, S("ewa"));

    // A failed history entry is said; the result stands.
    Conn().ExecDirect(S("DROP TABLE kontrahent_sprawdzenie"));
    const TBankWhiteListRun run = Checker->Check({Reload(o.Id)}, S("ewa"), false);
    EXPECT_EQ(run.Checked, 1);
    // The history is secondary to the result: the check still counts, and the error is passed on
    // in Errors and in the summary text.
    EXPECT_TRUE(run.Errors.startsWith(S("Historia sprawdzeń: "))) << run.Errors.toStdString();
    EXPECT_TRUE(BankWhiteListRunText(run).contains(S(". Historia sprawdzeń: ")));

    // Without the statement store no result could be saved, so the constructor refuses at once.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TBankWhiteListChecker(nullptr, nullptr, nullptr); }),
              S("Kontrola białej listy wymaga repozytorium wyciągów."));
}

// A run over many operations must leave the same results, check rows, history and log as a
// separate run for each. The repeated pairs matter most: an answer reused within a run still has
// to be recorded for every operation.
TEST_F(BankWhiteListCheckTest, OneRunStoresWhatChecksOneByOneStore)
{
    const TWhiteListCase cases[] = {
        {"listed", "20000", kAccListed, kNipListed, "PLN", bwsListed, "", "20000"},
        {"the same pair again", "30000", kAccListed, kNipListed, "PLN", bwsListed, "", "30000"},
        {"virtual", "20000", kAccVirtual, kNipMask, "PLN", bwsListed,
         "rachunek wirtualny (maska XX105010121234YYYYXXXXXXXX)", "20000"},
        {"exempt", "20000", kAccOther, kNipExempt, "PLN", bwsNotActive,
         "podatnik VAT zwolniony - sankcja nie dotyczy", "20000"},
        {"active, other account", "20000", kAccOther, kNipListed, "PLN", bwsNotListed,
         "rachunku nie ma na wykazie z dnia 2025-03-15", "20000"},
        {"the same again", "25000", kAccOther, kNipListed, "PLN", bwsNotListed,
         "rachunku nie ma na wykazie z dnia 2025-03-15", "25000"},
        {"unknown NIP", "20000", kAccOther, kNipUnknown, "PLN", bwsNotListed,
         "rachunku nie ma w pliku płaskim z dnia 2025-03-15 (status podatnika nieustalony - sprawdź w API "
         "Wykazu VAT)",
         "20000"},
        {"no file", "20000", kAccListed, kNipListed, "PLN", bwsUnchecked,
         "brak pliku płaskiego MF z dnia 2025-03-16 i dostępu do API Wykazu VAT", "20000", true},
    };
    TStoredBankOperations items;
    for (const TWhiteListCase& c : cases)
        items << Expense(c.Paid, c.Account, c.SplitNip, c.Currency, c.OtherDay ? kNoFileDay : kDay);

    // Measured just before the run, so that Outcome compares only its lines and not those of the
    // setup.
    const qint64 oneRunLog = LogSize();
    const TBankWhiteListRun run = Checker->Check(items, S("anna"), false);
    EXPECT_EQ(run.Errors, QString());
    for (int i = 0; i < int(std::size(cases)); ++i)
        ExpectStored(Reload(items[i].Id), cases[i]);
    // Taken before the tables are emptied, since the evidence is resolved through their rows.
    const QStringList oneRun = Outcome(items, oneRunLog);

    // Clears the rows that would otherwise pile up. The operations keep their results, and the
    // full checks below overwrite them.
    Conn().ExecDirect(S("DELETE FROM biala_lista_sprawdzenie"));
    Conn().ExecDirect(S("DELETE FROM kontrahent_sprawdzenie"));
    const qint64 oneByOneLog = LogSize();
    // The items are the copies made before the first run, so both ways start from the same input.
    for (const TStoredBankOperation& o : items)
        Checker->Check({o}, S("anna"), false);
    const QStringList oneByOne = Outcome(items, oneByOneLog);
    EXPECT_EQ(oneRun, oneByOne);
    // Seven of the eight operations have a file to ask; the one without adds no row. There are
    // more rows than operations because an unlisted account is asked about twice, first with the
    // account and then by its NIP alone.
    EXPECT_EQ(Rows("SELECT id FROM biala_lista_sprawdzenie").size(), 11) << "a row for every check, repeated or not";
    EXPECT_EQ(oneRun.filter(S("Biała lista - sprawdzenie: ")).size(), 11) << oneRun.join(u'\n').toStdString();
}

// The store rejects the second of three operations. The ones before and after it must still be
// saved, even when the error also ended the transaction and took the first one's work with it.
TEST_F(BankWhiteListCheckTest, AFailedSaveInTheMiddleIsToldAndLosesNothingElse)
{
    // ABORT fails the one statement; ROLLBACK also ends the transaction it ran in.
    for (const char* raise : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(raise);
        const TStoredBankOperations items = {Expense("20000", kAccListed, kNipListed),
                                             Expense("21000", kAccListed, kNipListed),
                                             Expense("22000", kAccOther, kNipListed)};
        // Rows from the first pass of the loop remain, so only the difference is compared. Each
        // listed account adds one row and the unlisted one two: 1 + 1 + 2 = 4.
        const int checksBefore = int(Rows("SELECT id FROM biala_lista_sprawdzenie").size());
        // Fires only for the middle operation's row, and only on an update, which is how its
        // result is saved.
        Conn().ExecDirect(Format(S("CREATE TRIGGER odrzuc BEFORE UPDATE ON wyciag_operacja WHEN NEW.id = %d "
                                   "BEGIN SELECT RAISE(%s, 'zapis odrzucony'); END"),
                                 items[1].Id, S(raise)));
        const TBankWhiteListRun run = Checker->Check(items, S("anna"), false);
        // Dropped before the results are read, and so that the second pass can create it again
        // under the same name.
        Conn().ExecDirect(S("DROP TRIGGER odrzuc"));

        EXPECT_TRUE(run.Errors.contains(S("zapis odrzucony"))) << run.Errors.toStdString();
        // The rejected operation is listed as well, but it is not counted, because the counts
        // cover what was stored.
        EXPECT_EQ(run.Listed, 1);
        EXPECT_EQ(run.NotListed, 1);
        EXPECT_EQ(Reload(items[0].Id).WhiteList.Status, bwsListed);
        EXPECT_EQ(Reload(items[1].Id).WhiteList.Status, bwsNone);
        EXPECT_EQ(Reload(items[2].Id).WhiteList.Status, bwsNotListed);
        EXPECT_EQ(HistoryOf(items[0].Id).size(), 1);
        // A history entry would claim a result the operation does not have.
        EXPECT_TRUE(HistoryOf(items[1].Id).isEmpty());
        EXPECT_EQ(HistoryOf(items[2].Id).size(), 1);
        // Each check keeps its row, the failed operation's too, once.
        EXPECT_EQ(int(Rows("SELECT id FROM biala_lista_sprawdzenie").size()) - checksBefore, 4);
        EXPECT_FALSE(Conn().InTransaction());
    }
}

// When the caller has already opened a transaction, Check works inside it and neither commits nor
// ends it. Rolling back then removes the result, the check's row and the history entry together.
TEST_F(BankWhiteListCheckTest, TheCallersTransactionDecides)
{
    const TStoredBankOperation o = Expense("20000", kAccListed, kNipListed);
    Conn().StartTransaction();
    // The count is right at this moment, although nothing is permanent until the caller commits.
    EXPECT_EQ(Checker->Check({o}, S("anna"), false).Listed, 1);
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_EQ(Reload(o.Id).WhiteList.Status, bwsNone);
    EXPECT_TRUE(Rows("SELECT id FROM biala_lista_sprawdzenie").isEmpty());
    EXPECT_TRUE(HistoryOf(o.Id).isEmpty());
}

} // namespace vendaro::test
