// Several workstations on one SQLite file, as real programs: this test program
// started again (see support/ChildProcess.h) for each workstation.
#include "sales/invoices/InvoiceTestSupport.h"
#include "base/Format.h"
#include "platform/db/DbTypes.h"
#include "support/ChildProcess.h"

#include <QSet>
#include <iostream>

namespace vendaro::test {
namespace {

std::unique_ptr<TDbConnection> OpenFile(const QString& path, int busyTimeoutMs)
{
    TDbOpenParams p;
    p.Dialect = TDbDialect::SQLite;
    p.Database = path;
    p.CreateIfMissing = false;
    p.BusyTimeoutMs = busyTimeoutMs;
    auto c = std::make_unique<TDbConnection>();
    c->Open(p);
    return c;
}

// A company whose invoice tables and numbering series are in use already.
int CompanyInUse(TTempDatabase& db)
{
    const int company = AddCompany(db.Connection(), "Firma testowa", "5261040828");
    TInvoiceRepository repository(&db.Connection(), company);
    repository.CreateSchema();
    repository.EnsureDefaultSeries();
    return company;
}

// A draft that passes every check.
TInvoice Draft(int company, double quantity)
{
    TInvoice inv = NewInvoice(company, ikVat, QDate(2026, 3, 5));
    inv.SaleDate = inv.IssueDate;
    inv.SetParty(ipkBuyer, Buyer());
    inv.Lines.append(SaleLine(1, "Usługa serwisowa", quantity, 100));
    inv.PaymentForm = pfCash;
    return inv;
}

// What a workstation tells: its lines of output after it ended.
QStringList Finished(QProcess& child)
{
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(300000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A workstation opening the invoices of a company: "ok", or the message it met.
const TChildRoutineRegistration SeriesRoutine("invoice-series", [](const QStringList& a) {
    try {
        auto c = OpenFile(a[0], 10000);
        TInvoiceRepository repository(c.get(), a[1].toInt());
        WaitForGo();
        repository.EnsureDefaultSeries();
        std::cout << "ok" << std::endl;
    } catch (const Exception& e) {
        std::cout << "error " << e.Message().toStdString() << std::endl;
    }
    return 0;
});

// A workstation issuing invoices one after another: "issued ID" for each, and
// every refusal as "refused MESSAGE".
const TChildRoutineRegistration IssueRoutine("invoice-issue", [](const QStringList& a) {
    // The program starts with the usual wait; the work then waits only briefly
    // for the others, so that some of it is refused.
    auto c = OpenFile(a[0], 10000);
    TInvoiceRepository repository(c.get(), a[1].toInt());
    const int count = a[2].toInt();
    c->ExecDirect(S("PRAGMA busy_timeout = ") + QString::number(a[3].toInt()));
    WaitForGo();
    for (int i = 0; i < count; ++i) {
        TInvoice inv = Draft(a[1].toInt(), 1 + i % 3);
        try {
            repository.Save(inv, S("anna"));
            const TInvoice issued = repository.Issue(inv.Id, S("anna"));
            std::cout << "issued " << issued.Id << std::endl;
        } catch (const Exception& e) {
            std::cout << "refused " << e.Message().toStdString() << std::endl;
        }
    }
    return 0;
});

TEST(InvoiceWorkstations, TwoOpeningTheInvoicesOfANewCompanyBothGetTheDefaultSeries)
{
    for (int round = 0; round < 10; ++round) {
        TTempDatabase db;
        const int company = AddCompany(db.Connection(), "Firma testowa", "5261040828");
        // The tables are there (another company uses them); this one has no series yet.
        TInvoiceRepository(&db.Connection(), company).CreateSchema();
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 2; ++i)
            children.push_back(StartChild(S("invoice-series"), {db.FilePath(), QString::number(company)}));
        LetGo(children);
        for (const auto& child : children)
            EXPECT_EQ(Finished(*child), QStringList{S("ok")}) << "round " << round;
        TInvoiceRepository repository(&db.Connection(), company);
        QStringList symbols;
        for (const TInvoiceSeries& s : repository.GetSeries(false))
            symbols << s.Symbol + (s.IsDefault ? S("*") : S(""));
        symbols.sort();
        EXPECT_EQ(symbols.join(u' '), S("FV* KOR* ZAL*")) << "round " << round;
    }
}

TEST(InvoiceWorkstations, FourIssuingAtOnceLoseNothingAndSayWhenTheDatabaseIsBusy)
{
    TTempDatabase db;
    const int company = CompanyInUse(db);
    constexpr int PerStation = 200;
    std::vector<std::unique_ptr<QProcess>> children;
    // A short wait for the other programs, so that some are refused.
    for (int i = 0; i < 4; ++i)
        children.push_back(StartChild(S("invoice-issue"), {db.FilePath(), QString::number(company),
                                                           QString::number(PerStation), S("30")}));
    LetGo(children);
    QSet<int> issued;
    int refused = 0;
    for (const auto& child : children) {
        const QStringList lines = Finished(*child);
        EXPECT_EQ(lines.size(), PerStation);
        for (const QString& line : lines) {
            if (line.startsWith(S("issued "))) {
                issued.insert(line.mid(7).toInt());
            } else {
                ++refused;
                EXPECT_EQ(line, S("refused ") + DatabaseBusyText());
            }
        }
    }
    EXPECT_EQ(issued.size() + refused, 4 * PerStation);

    // Every invoice a workstation was told is issued is issued, once, and the
    // numbers of the month run 1, 2, 3... without a gap or a repeat.
    TDbQuery q(db.Connection(), S("SELECT id, numer, numer_w_serii FROM faktura WHERE stan = :stan ORDER BY numer_w_serii"));
    q.ParamByName(u"stan").SetAsInteger(InvoiceStateCode(isIssued));
    q.Open();
    QSet<int> stored;
    int expected = 1;
    for (; !q.Eof(); q.Next()) {
        stored.insert(q.Field(0).AsInteger());
        EXPECT_EQ(q.Field(2).AsInteger(), expected);
        EXPECT_EQ(q.Field(1).AsString(), Format(S("FV/%d/03/2026"), expected));
        ++expected;
    }
    EXPECT_EQ(QSet<int>(stored).subtract(issued), QSet<int>());
    EXPECT_EQ(QSet<int>(issued).subtract(stored), QSet<int>());
}

TEST(InvoiceWorkstations, ABusyDatabaseIsNamedInPolishWhereverItIsMet)
{
    TTempDatabase db;
    const int company = CompanyInUse(db);
    TInvoice inv = Draft(company, 1);
    TInvoiceRepository(&db.Connection(), company).Save(inv, S("anna"));

    // Another program holds the file for writing.
    auto other = db.OpenAnother();
    other->StartTransaction();
    auto mine = OpenFile(db.FilePath(), 0);
    TInvoiceRepository repository(mine.get(), company);
    const struct {
        const char* What;
        std::function<void()> Run;
    } cases[] = {
        {"a save", [&] { TInvoice copy = repository.Load(inv.Id); repository.Save(copy, S("anna")); }},
        {"an issue", [&] { repository.Issue(inv.Id, S("anna")); }},
        {"a transaction", [&] { mine->StartTransaction(); }},
        {"a statement", [&] { mine->ExecDirect(S("UPDATE faktura SET uwagi = 'x'")); }},
    };
    for (const auto& c : cases) {
        try {
            c.Run();
            ADD_FAILURE() << c.What << " went through";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), DatabaseBusyText()) << c.What;
            EXPECT_TRUE(e.IsBusy()) << c.What;
            EXPECT_EQ(e.DriverText(), S("database is locked")) << c.What;
        }
        EXPECT_FALSE(mine->InTransaction()) << c.What;
    }
    other->Rollback();
    EXPECT_EQ(repository.Issue(inv.Id, S("anna")).Number, S("FV/1/03/2026"));
}

} // namespace
} // namespace vendaro::test
