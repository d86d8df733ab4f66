/*
 * Tests the links between invoices and projects and the revenue rows computed from them, on the
 * database the base fixture opens. A link is written through the repository, and a separate
 * provider then reads revenues over the same connection, so the tests check the stored rows as
 * well as the returned values. The last test reaches the same repository through free functions
 * backed by process-wide hooks, which have to be cleared before the next test runs.
 */
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/ProjectRevenues.h"

namespace vendaro::test {
namespace {

class ProjectRevenues : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        // The base SetUp has to run first, because the repository takes the connection it opens.
        FProjects = std::make_unique<TInvoiceProjectRepository>(&Conn());
        FProjects->SetClock([] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); });
        FProjects->CreateSchema();
    }
    void TearDown() override
    {
        // The hooks were installed with a raw pointer to FProjects, so they are dropped while that
        // object and the database still exist.
        ClearInvoiceProjectHooks();
        InvoiceDbTest::TearDown();
    }
    int Issued(TInvoice invoice)
    {
        const int id = SavedDraft(invoice);
        Repo().Issue(id, S("anna"));
        return id;
    }
    std::unique_ptr<TInvoiceProjectRepository> FProjects;
};

TEST_F(ProjectRevenues, LinksAreOnePerInvoiceAndProjectZeroRemovesThem)
{
    EXPECT_TRUE(FProjects->SchemaExists());
    const int id = SavedDraft();
    FProjects->SetProject(FCompanyId, id, 7, S("anna"));
    FProjects->SetProject(FCompanyId, id, 8, S("jan"));
    EXPECT_EQ(FProjects->GetProject(id), 8);
    // The count of 1 shows that the second SetProject replaced the first link, and zmienil now
    // names the later user.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) || ' ' || zmienil FROM faktura_projekt")), S("1 jan"));
    EXPECT_EQ(FProjects->ProjectInvoiceCount(8), 1);
    FProjects->SetProject(FCompanyId, id, 0, S("jan"));
    EXPECT_EQ(FProjects->GetProject(id), 0);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_projekt")), S("0"));
    EXPECT_EQ(Raised<EInvoiceProjectError>([&] { FProjects->SetProject(FCompanyId, 0, 7, S("jan")); }),
              S("Projekt można przypisać tylko do zapisanej faktury."));
    EXPECT_EQ(Raised<EArgumentNilError>([] { TInvoiceProjectRepository repository(nullptr); }),
              S("Projekty faktur wymagają połączenia z bazą danych."));
}

TEST_F(ProjectRevenues, OnlyIssuedInvoicesCountWithForeignNetInPlnAndCorrectionsOfLinkedInvoices)
{
    const int draft = SavedDraft();
    FProjects->SetProject(FCompanyId, draft, 5, S("anna"));
    TInvoice euro = Draft(QDate(2026, 3, 2));
    euro.CurrencyCode = S("EUR");
    euro.ExchangeRate = 4.3215;
    euro.ExchangeRateDate = QDate(2026, 2, 27);
    euro.Lines = {SaleLine(1, "Konsultacja", 1, 100)};
    const int euroId = Issued(euro);
    FProjects->SetProject(FCompanyId, euroId, 5, S("anna"));
    const int plnId = Issued(Draft(QDate(2026, 3, 3)));
    FProjects->SetProject(FCompanyId, plnId, 6, S("anna"));
    TInvoice correction = Repo().NewCorrection(plnId);
    correction.CorrectionReason = S("Rabat");
    // Taking the quantity at index 1 down to 1 removes 100 net, which is the -100 expected from
    // the correction below.
    correction.Lines[1].Quantity = 1;
    const int correctionId = Issued(correction);

    TProjectRevenueProvider provider(&Conn());
    const TProjectRevenues five = provider.GetRevenues(FCompanyId, 5);
    // The draft is linked to project 5 too but is left out, so one row remains: 100 EUR x 4.3215 =
    // 432.15 PLN.
    ASSERT_EQ(five.size(), 1);
    EXPECT_EQ(five[0].InvoiceId, euroId);
    EXPECT_EQ(five[0].Amount, M("432.15"));
    EXPECT_EQ(five[0].Description, S("Faktura"));
    EXPECT_EQ(five[0].Counterparty, S("Hurtownia Elektronika Sp. z o.o."));

    const TProjectRevenues six = provider.GetRevenues(FCompanyId, 6);
    ASSERT_EQ(six.size(), 2);
    // The correction was never linked itself; it takes project 6 from the invoice it corrects.
    EXPECT_EQ(six[1].InvoiceId, correctionId);
    EXPECT_EQ(six[1].ProjectId, 6);
    EXPECT_EQ(six[1].Amount, M("-100"));
    // Project 0 means no project filter: the euro invoice, the PLN invoice and its correction make
    // 3.
    EXPECT_EQ(provider.GetRevenues(FCompanyId, 0).size(), 3);

    // An invoice made by project billing never counts.
    Conn().ExecDirect(S("CREATE TABLE projekt_rozliczenie (id INTEGER PRIMARY KEY, id_faktura INTEGER)"));
    Conn().ExecDirect(S("INSERT INTO projekt_rozliczenie (id_faktura) VALUES (") + QString::number(euroId) + S(")"));
    EXPECT_TRUE(provider.GetRevenues(FCompanyId, 5).isEmpty());
}

TEST_F(ProjectRevenues, HooksNeedTheProjectChoicesOfTheProjectsModule)
{
    EXPECT_FALSE(InvoiceProjectLinksAvailable());
    InstallInvoiceProjectHooks(FProjects.get(), true, S("anna"));
    EXPECT_FALSE(InvoiceProjectLinksAvailable());
    const int id = SavedDraft();
    SetInvoiceProject(FCompanyId, id, 3, S("anna"));
    EXPECT_EQ(GetInvoiceProject(id), 3);
    EXPECT_EQ(GetInvoiceProject(0), 0);
    // An empty list is enough: availability depends on a provider being set, not on what it
    // returns.
    FillProvider<ProjectChoicesProvider>([](int, int) { return TProjectChoices{}; });
    EXPECT_TRUE(InvoiceProjectLinksAvailable());
    ClearProvider<ProjectChoicesProvider>();
    ClearInvoiceProjectHooks();
    // The link row is still stored, but without hooks the free function answers 0.
    EXPECT_EQ(GetInvoiceProject(id), 0);
    EXPECT_FALSE(InvoiceProjectCanEdit());

    TProjectChoice closed{4, S("P-4"), S("Hala"), false, false, true};
    EXPECT_EQ(closed.Caption(), S("P-4 - Hala (zamknięty)"));
}

} // namespace
} // namespace vendaro::test
