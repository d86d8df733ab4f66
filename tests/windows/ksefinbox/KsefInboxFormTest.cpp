// The window "Faktury z KSeF" offscreen: an empty store, a download from an
// in-memory KSeF into purchases, the refusal to close while busy, and the
// window destroyed while its download still runs.
#include "windows/ksefinbox/KsefInboxForm.h"

#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceXml.h"
#include "sales/ksef/inbox/KsefInvoiceDownloader.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Builds the XML of a purchase whose buyer has the same NIP as the company saved in SetUp. The
// number, date, seller and amount must agree with the metadata in TMemorySource.
QByteArray PurchaseXml()
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 2));
    inv.Number = S("FZ/7/2026");
    inv.SaleDate = QDate(2026, 3, 2);
    inv.CurrencyCode = S("PLN");
    TInvoiceParty seller;
    seller.TaxIdType = tiNip;
    seller.TaxId = S("5260250995");
    seller.Name = S("Hurtownia Elektronika Sp. z o.o.");
    seller.Address.CountryCode = S("PL");
    seller.Address.Line1 = S("ul. Długa 5");
    // The buyer starts as a copy of the seller, so the address is shared and only the number and
    // the name differ.
    TInvoiceParty buyer = seller;
    buyer.TaxId = S("5261040828");
    buyer.Name = S("Firma testowa sp. z o.o.");
    // Removes whatever parties the new invoice came with, leaving exactly one seller and one
    // buyer.
    inv.Parties.clear();
    inv.Parties.append(MakePartyEntry(ipkSeller, seller));
    inv.Parties.append(MakePartyEntry(ipkBuyer, buyer));
    TInvoiceLine line;
    line.LineNo = 1;
    line.Name = S("Toner");
    line.UnitName = S("szt.");
    line.Quantity = 2;
    line.NetPrice = 150;
    line.VatRate = S("23");
    inv.Lines << line;
    inv.PaymentForm = pfTransfer;
    // Fills in the totals before the XML is built: 2 x 150 = 300 net, 23% VAT is 69, gross 369,
    // the amount given in the metadata.
    TInvoiceCalculator::Calculate(inv, {});
    return TInvoiceXml::Build(inv, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC), S("test")).toUtf8();
}

// KSeF in memory: one purchase; Query can be held until released.
class TMemorySource : public IKsefInvoiceSource {
public:
    TMemorySource()
    {
        Xml = PurchaseXml();
        Metadata.KsefNumber = S("5260250995-20260302-0A1B2C3D4E5F-AB");
        Metadata.InvoiceNumber = S("FZ/7/2026");
        Metadata.IssueDate = QDate(2026, 3, 2);
        Metadata.SellerNip = S("5260250995");
        Metadata.SellerName = S("Hurtownia Elektronika Sp. z o.o.");
        Metadata.GrossAmount = Money::Parse(u"369");
        Metadata.CurrencyCode = S("PLN");
        Metadata.FormCode = S("FA");
        Metadata.FormSystemCode = S("FA (3)");
        // The hash is computed from the very bytes that Download returns, so metadata and file
        // agree.
        Metadata.InvoiceHash = TKsefInvoiceDownloader::HashOf(Xml);
    }
    // May run on the window's worker thread. It waits while Hold is set, and the predicate is
    // tested again after each wake-up, so a spurious one does not let it through.
    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject subject, const QDateTime&, QDateTime& hwm) override
    {
        std::unique_lock lock(Lock);
        Waiting.wait(lock, [this] { return !Hold; });
        hwm = QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
        // The company has no sales in this source: a query as seller is empty, and other subjects
        // get the one purchase.
        if (subject == kisSeller)
            return {};
        return {Metadata};
    }
    QByteArray Download(const TKsefInvoiceMetadata&) override { return Xml; }
    void Finish() override { ++Finished; }
    // Hold changes under the lock, so a waiting Query cannot miss the change. The lock is released
    // before the notification, so that the woken thread can take it at once.
    void Release()
    {
        {
            std::lock_guard guard(Lock);
            Hold = false;
        }
        Waiting.notify_all();
    }

    TKsefInvoiceMetadata Metadata;
    QByteArray Xml;
    std::mutex Lock;
    std::condition_variable Waiting;
    // Guarded by Lock once a worker runs; a test sets it before starting the download.
    bool Hold = false;
    // Counts calls to Finish, so a test can check that a download closed the source exactly once.
    int Finished = 0;
};

// Gives each test an empty inbox for one company and a source shared with the windows it opens.
class KsefInboxFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        TCompanyRepository companies(Db.Connection());
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = S("Firma testowa");
        company.Name = S("Firma testowa sp. z o.o.");
        // The same number as the buyer in PurchaseXml, which makes the downloaded invoice a
        // purchase of this company.
        company.Nip = S("5261040828");
        company.AddressLine1 = S("ul. Polna 1");
        company.AddressLine2 = S("00-001 Warszawa");
        companies.Save(company);
        // The id is taken after Save, and the repository below is bound to it.
        CompanyId = company.Id;
        Repository = std::make_shared<TKsefInboxRepository>(&Db.Connection(), CompanyId);
        Repository->CreateSchema();
        Source = std::make_shared<TMemorySource>();
    }
    void TearDown() override
    {
        // Releases a query that may still be held, so a worker cannot wait forever after a test
        // that ended early. The pointer is null when a test has already given up its source.
        if (Source)
            Source->Release();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    std::unique_ptr<TfrmKsefInbox> Form(bool canReceive = true)
    {
        auto form = std::make_unique<TfrmKsefInbox>();
        // The factory captures a copy of the shared pointer instead of the fixture, so the source
        // stays alive for a worker that outlasts the window.
        std::shared_ptr<TMemorySource> source = Source;
        form->Initialize(Repository, S("Firma testowa (NIP 526-104-08-28)"), S("anna"), true, false, S("TEST"),
                         [source] { return source; }, QDate(2026, 2, 1));
        form->SetCanReceive(canReceive);
        return form;
    }
    // Counts the stored rows directly in the table, independent of what a window shows.
    QString Count()
    {
        TDbQuery q(Db.Connection(), S("SELECT COUNT(*) FROM ksef_faktura"));
        q.Open();
        return q.Field(0).AsString();
    }

    TTempDatabase Db;
    int CompanyId = 0;
    std::shared_ptr<TKsefInboxRepository> Repository;
    std::shared_ptr<TMemorySource> Source;
};

} // namespace

// Starts without the right to receive and grants it later on the same window, so the buttons must
// follow the change without a new Initialize.
TEST_F(KsefInboxFormTest, EmptyStoreSaysSoAndDisablesWhatNeedsRows)
{
    auto form = Form(false);
    EXPECT_EQ(form->windowTitle(), S("Faktury z KSeF"));
    EXPECT_EQ(form->SyncInfo()->text(),
              S("Faktur jeszcze nie pobierano - pierwsze pobieranie obejmie faktury od daty z pola."));
    EXPECT_FALSE(form->SyncButton()->isEnabled()); // no right to receive
    EXPECT_FALSE(form->ImportButton()->isEnabled());
    EXPECT_FALSE(form->SkipButton()->isEnabled());
    EXPECT_FALSE(form->SuppliersButton()->isEnabled()); // no contractor registry in the session
    EXPECT_TRUE(form->ClearButton()->isHidden());       // not an administrator
    // These actions are hidden rather than disabled, because this window was given nothing that
    // could carry them out.
    for (QPushButton* hidden : {form->OpenDocumentButton(), form->PreviewButton(), form->PdfButton(),
                                form->ContractorsButton(), form->ProductsButton()})
        EXPECT_TRUE(hidden->isHidden()) << hidden->text().toStdString();
    form->SetCanReceive(true);
    EXPECT_TRUE(form->SyncButton()->isEnabled());
    EXPECT_TRUE(form->DateFromEdit()->isEnabled());
    SaveSnapshot(form.get(), S("ksef_inbox_empty"));
}

TEST_F(KsefInboxFormTest, DownloadMovesThePurchaseIntoTheProgram)
{
    auto form = Form();
    // Sync then runs in the calling thread and has finished when it returns, so no event loop is
    // needed here.
    form->RunInBackground = false;
    ASSERT_TRUE(form->Sync());
    EXPECT_FALSE(form->Busy());
    ASSERT_EQ(form->Shown().size(), 1);
    // One call both downloads the file and moves the invoice into purchases; the state and the
    // text in the table must agree on that.
    EXPECT_EQ(form->Shown()[0].State, kbsImported);
    EXPECT_EQ(form->View()->model()->index(0, 8).data().toString(), S("w zakupach"));
    EXPECT_TRUE(form->ResultInfo()->text().startsWith(
        S("Nowe faktury w KSeF: 1, pobrane pliki: 1, przeniesione do programu: 1")))
        << form->ResultInfo()->text().toStdString();
    EXPECT_TRUE(form->SyncInfo()->text().startsWith(S("Pobrano z KSeF: sprzedaż do ")));
    // The start date serves the first download only, so the field is locked once there is a point
    // to continue from.
    EXPECT_FALSE(form->DateFromEdit()->isEnabled());
    EXPECT_EQ(Source->Finished, 1);
    SaveSnapshot(form.get(), S("ksef_inbox_downloaded"));
}

// A catalogue in memory that can add products but finds none, so linking has to create the product
// from the invoice line.
class TMemoryCatalog : public IPurchaseProductCatalog {
public:
    TProductArray Items;
    int CompanyId() const override { return 1; }
    TProductArray Products() override { return Items; }
    bool Find(int, TProduct&) override { return false; }
    bool Pick(TProductKinds, TProduct&) override { return false; }
    bool Edit(TProduct&) override { return false; }
    void Save(TProduct& product) override
    {
        // The id depends on the size before the insertion: the first product gets 500, the next
        // 501.
        product.Id = 500 + int(Items.size());
        Items.push_back(product);
    }
    bool CanAdd() const override { return true; }
    QString NextCode(TProductKind) override { return S("T/1"); }
};

TEST_F(KsefInboxFormTest, LinesOfMovedPurchasesGoToTheProductCatalogue)
{
    auto catalog = std::make_shared<TMemoryCatalog>();
    // Registered through a free function and therefore visible beyond this test, until it is
    // cleared at the end.
    SetPurchaseProductCatalog(catalog);
    auto form = Form();
    form->RunInBackground = false;
    ASSERT_TRUE(form->Sync());
    // Set after the download; with a purchase repository and a catalogue present, the products
    // button becomes visible.
    form->SetPurchaseRepository(std::make_shared<TPurchaseRepository>(Db.Connection(), CompanyId));
    EXPECT_FALSE(form->ProductsButton()->isHidden());
    QString asked;
    // Stands in for the question to the user: it keeps the text for the check below and answers
    // yes.
    form->OnConfirmProducts = [&asked](const QString& text) {
        asked = text;
        return true;
    };
    EXPECT_TRUE(form->LinkProducts());
    EXPECT_EQ(asked, S("Dodać do kartoteki towarów i usług 1 pozycji z faktur zakupu z KSeF: „Toner”?"));
    EXPECT_EQ(form->ResultInfo()->text(),
              S("Dodano do kartoteki pozycji: 1. Powiązano pozycji faktur zakupu: 1 (faktur: 1)."));
    // Reads the link from the purchase line itself; 500 is the id that the catalogue gave to its
    // first product.
    TDbQuery q(Db.Connection(), S("SELECT id_towar FROM faktura_zakupu_pozycja"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 500);
    // Everything is in the catalogue now.
    EXPECT_FALSE(form->LinkProducts());
    // The second call finds no unlinked line, so it returns false and explains that in the result
    // text.
    EXPECT_EQ(form->ResultInfo()->text(), S("Pozycje towarów i usług faktur zakupu z KSeF są już w kartotece (środki "
                                            "trwałe i WNiP - poza kartoteką)."));
    // Takes the catalogue out again, so that later tests start without one.
    ClearPurchaseProductCatalog();
}

// Checks two things about a download in progress: the user cannot close the window, and destroying
// it anyway is harmless to the worker and stores no invoice.
TEST_F(KsefInboxFormTest, BusyWindowRefusesToCloseAndItsDeathStoresNothing)
{
    // Set before Sync, so the worker is certain to stop in Query and the window stays busy for the
    // checks.
    Source->Hold = true;
    {
        auto form = Form();
        form->show();
        ASSERT_TRUE(form->Sync());
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(form->SyncButton()->isEnabled());
        EXPECT_FALSE(form->close());
        EXPECT_EQ(form->StatusText(), S("Trwa pobieranie faktur z KSeF - zaczekaj na zakończenie."));
        // Lets pending events run first, so that the progress bar has had its chance to appear.
        ProcessPendingEvents();
        EXPECT_TRUE(form->Progress()->isVisible());
    } // destroyed while the worker still waits in Query
    // A weak pointer observes the source without keeping it alive. Once the fixture drops its own
    // reference, the source expires when the last holder, the worker, lets go.
    const std::weak_ptr<TMemorySource> watch = Source;
    // Release has to come before the reset, because afterwards the test has no pointer left to
    // wake the worker with.
    Source->Release();
    Source.reset();
    // Waits at most 30 seconds for the worker to end, and keeps processing events so that a late
    // result would be delivered and noticed.
    QDeadlineTimer deadline(30000);
    while (!watch.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(watch.expired());
    // Query did return the purchase after the release, yet nothing was stored, because the window
    // it was meant for no longer exists.
    EXPECT_EQ(Count(), S("0"));
}

} // namespace vendaro::test
