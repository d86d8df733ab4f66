// The window "Faktury z KSeF" offscreen: an empty store, a download from an
// in-memory KSeF into purchases, the refusal to close while busy, and the
// window destroyed while its download still runs.
#include "windows/ksef/KsefInboxForm.h"
#include "windows/ksef/KsefReconciliationForm.h"
#include "windows/ksef/OfficialVisualization.h"
#include "ui/widgets/AppDocumentView.h"

#include "core/db/DbMigrator.h"
#include "ksef/inbox/KsefServiceInvoiceSource.h"
#include "ksef/session/KsefService.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/DataProtection.h"
#include "support/FakeKsef.h"

#include <nlohmann/json.hpp>
#include "ksef/settings/KsefSettingsSchema.h"
#include "support/TestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/print/PrintReport.h"

#include "base/Clock.h"
#include "core/users/User.h"
#include "ksef/inbox/KsefInvoiceDownloader.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceXml.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace vendaro::test {

namespace {

// Exercises the KSeF inbox window, the reconciliation window and the official document previews
// against a temporary database. The inbox gets its invoice source from a factory: a sync queries
// sales and purchases, downloads the files, stores them and moves the purchases into the program.
// Most inbox tests use one purchase kept in memory, whose query can be held to catch the window
// while busy; the last one goes through the real service to a fake KSeF server. Several hooks,
// addresses and file paths are global, so the tests that set them also clear them.
QString S(const char* text) { return QString::fromUtf8(text); }

// Builds the invoice file with the program's own calculator and XML writer. The line gives 2 x 150
// = 300 net, 23% VAT adds 69, and the gross is 369, the amount the metadata of the memory source
// repeats.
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
    // Copied from the seller and given its own NIP and name, so both share one address. The
    // buyer's NIP is that of the company in the fixture, which makes this invoice its purchase.
    TInvoiceParty buyer = seller;
    buyer.TaxId = S("5261040828");
    buyer.Name = S("Firma testowa sp. z o.o.");
    // Emptied first, so the invoice holds exactly the seller and the buyer added here.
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
    // Has to come before Build: the line so far carries only a quantity, a price and a rate, with
    // no totals.
    TInvoiceCalculator::Calculate(inv, {});
    return TInvoiceXml::Build(inv, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC), S("test")).toUtf8();
}

// KSeF in memory: one purchase; Query can be held until released.
class TMemorySource : public IKsefInvoiceSource {
public:
    TMemorySource()
    {
        // Set first, because the hash at the end of the constructor is taken from it.
        Xml = PurchaseXml();
        // The number starts with the seller's NIP and the issue date, matching the fields set
        // below.
        Metadata.KsefNumber = S("5260250995-20260302-0A1B2C3D4E5F-AB");
        Metadata.InvoiceNumber = S("FZ/7/2026");
        Metadata.IssueDate = QDate(2026, 3, 2);
        Metadata.SellerNip = S("5260250995");
        Metadata.SellerName = S("Hurtownia Elektronika Sp. z o.o.");
        Metadata.GrossAmount = Money::Parse(u"369");
        Metadata.CurrencyCode = S("PLN");
        Metadata.FormCode = S("FA");
        Metadata.FormSystemCode = S("FA (3)");
        // Taken from the very bytes that Download returns, so the listed hash and the downloaded
        // file agree.
        Metadata.InvoiceHash = TKsefInvoiceDownloader::HashOf(Xml);
    }
    // Blocks as long as Hold is set, then returns the purchase unless the company is asked about
    // as seller. The time mark is filled in both cases, so even the empty sales list reports how
    // far it reaches.
    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject subject, const QDateTime&, QDateTime& hwm) override
    {
        std::unique_lock lock(Lock);
        // The condition is checked before waiting, so the query passes straight through when Hold
        // was never set or has already been cleared.
        Waiting.wait(lock, [this] { return !Hold; });
        hwm = QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
        if (subject == kisSeller)
            return {};
        return {Metadata};
    }
    QByteArray Download(const TKsefInvoiceMetadata&) override { return Xml; }
    // Counted so that a test can see that one sync ends its source once, although it queries
    // twice.
    void Finish() override { ++Finished; }
    // Clears the hold under the lock and wakes the waiting query after giving the lock up, so the
    // woken thread can take it at once. Calling it when nothing is held does no harm.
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
    // A test sets it before the sync starts its worker; from then on it is changed only under the
    // lock.
    bool Hold = false;
    int Finished = 0;
};

class KsefInboxFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The same day as the time mark that the memory source returns.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        TCompanyRepository companies(Db.Connection());
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = S("Firma testowa");
        company.Name = S("Firma testowa sp. z o.o.");
        company.Nip = S("5261040828");
        company.AddressLine1 = S("ul. Polna 1");
        company.AddressLine2 = S("00-001 Warszawa");
        companies.Save(company);
        // The id is read after the save, and the inbox repository below is bound to it.
        CompanyId = company.Id;
        Repository = std::make_shared<TKsefInboxRepository>(&Db.Connection(), CompanyId);
        Repository->CreateSchema();
        Source = std::make_shared<TMemorySource>();
    }
    void TearDown() override
    {
        // The test that destroys a busy window has already given up its source, hence the null
        // check. In the other cases the release keeps a worker from waiting for good.
        if (Source)
            Source->Release();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    // Makes a window on the shared repository and source without showing it or starting a sync.
    // The right to receive is set afterwards, and a test can refuse it.
    std::unique_ptr<TfrmKsefInbox> Form(bool canReceive = true)
    {
        auto form = std::make_unique<TfrmKsefInbox>();
        // The factory captures this copy and not the fixture, so the source stays alive for a
        // worker even after the fixture has dropped its own share.
        std::shared_ptr<TMemorySource> source = Source;
        form->Initialize(Repository, S("Firma testowa (NIP 526-104-08-28)"), S("anna"), true, false, S("TEST"),
                         [source] { return source; }, QDate(2026, 2, 1));
        form->SetCanReceive(canReceive);
        return form;
    }
    // Counts the rows for the whole table, whatever the company, and returns the number as text.
    QString Count()
    {
        TDbQuery q(Db.Connection(), S("SELECT COUNT(*) FROM ksef_faktura"));
        q.Open();
        return q.Field(0).AsString();
    }

    // Declared before the repository that holds its connection, so it is destroyed after it.
    TTempDatabase Db;
    int CompanyId = 0;
    std::shared_ptr<TKsefInboxRepository> Repository;
    std::shared_ptr<TMemorySource> Source;
};

} // namespace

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
    for (QPushButton* hidden : {form->OpenDocumentButton(), form->PreviewButton(), form->PdfButton(),
                                form->ContractorsButton(), form->ProductsButton()})
        EXPECT_TRUE(hidden->isHidden()) << hidden->text().toStdString();
    // Called directly, past the disabled button: Sync checks the right itself and names the
    // missing one.
    EXPECT_FALSE(form->Sync());
    EXPECT_EQ(form->ResultInfo()->text(), PermissionDeniedMessage(upReceive));
    form->SetCanReceive(true);
    EXPECT_TRUE(form->SyncButton()->isEnabled());
    // With the right granted, the background download is now the only thing in the way, and the
    // message changes accordingly.
    form->BackgroundBusy = [] { return true; };
    EXPECT_FALSE(form->Sync());
    EXPECT_EQ(form->StatusText(), S("Trwa pobieranie faktur z KSeF w tle - lista odświeży się po jego zakończeniu."));
    // Nothing has been downloaded yet, so the start date can still be chosen; the refused syncs
    // did not lock it.
    EXPECT_TRUE(form->DateFromEdit()->isEnabled());
    SaveSnapshot(form.get(), S("ksef_inbox_empty"));
}

TEST_F(KsefInboxFormTest, DownloadMovesThePurchaseIntoTheProgram)
{
    auto form = Form();
    // Sync then does all its work before it returns, so the results can be checked without
    // handling events.
    form->RunInBackground = false;
    ASSERT_TRUE(form->Sync());
    EXPECT_FALSE(form->Busy());
    // Checked with an assertion that stops the test, because the first row is read next.
    ASSERT_EQ(form->Shown().size(), 1);
    EXPECT_EQ(form->Shown()[0].State, kbsImported);
    EXPECT_EQ(form->View()->model()->index(0, 8).data().toString(), S("w zakupach"));
    EXPECT_TRUE(form->ResultInfo()->text().startsWith(
        S("Nowe faktury w KSeF: 1, pobrane pliki: 1, przeniesione do programu: 1")))
        << form->ResultInfo()->text().toStdString();
    // Sales are named as well, though the source listed none: the time mark of an empty answer
    // counts too.
    EXPECT_TRUE(form->SyncInfo()->text().startsWith(S("Pobrano z KSeF: sprzedaż do ")));
    // The date only sets where the first download begins, so it is locked once one has been made.
    EXPECT_FALSE(form->DateFromEdit()->isEnabled());
    EXPECT_EQ(Source->Finished, 1);
    SaveSnapshot(form.get(), S("ksef_inbox_downloaded"));
}

// A catalogue that can only grow: finding, picking and editing all decline, so adding a new
// product is the one way left to link a line.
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
        // Uses the size before the product is added, so the first product gets 500 and a second
        // would get 501.
        product.Id = 500 + int(Items.size());
        Items.push_back(product);
    }
    bool CanAdd() const override { return true; }
    QString NextCode(TProductKind) override { return S("T/1"); }
};

TEST_F(KsefInboxFormTest, LinesOfMovedPurchasesGoToTheProductCatalogue)
{
    auto catalog = std::make_shared<TMemoryCatalog>();
    // Set before the window is made, and cleared at the end because it is global: the empty-store
    // test expects the products button to be hidden.
    SetPurchaseProductCatalog(catalog);
    auto form = Form();
    form->RunInBackground = false;
    ASSERT_TRUE(form->Sync());
    // Given after the sync, which has already moved the purchase; linking works on the lines
    // stored in this repository.
    form->SetPurchaseRepository(std::make_shared<TPurchaseRepository>(Db.Connection(), CompanyId));
    EXPECT_FALSE(form->ProductsButton()->isHidden());
    QString asked;
    // Answers the question with yes and keeps its text, so no dialog opens.
    form->OnConfirmProducts = [&asked](const QString& text) {
        asked = text;
        return true;
    };
    EXPECT_TRUE(form->LinkProducts());
    EXPECT_EQ(asked, S("Dodać do kartoteki towarów i usług 1 pozycji z faktur zakupu z KSeF: „Toner”?"));
    EXPECT_EQ(form->ResultInfo()->text(),
              S("Dodano do kartoteki pozycji: 1. Powiązano pozycji faktur zakupu: 1 (faktur: 1)."));
    TDbQuery q(Db.Connection(), S("SELECT id_towar FROM faktura_zakupu_pozycja"));
    q.Open();
    // 500 is the id the catalogue gave its first product, so the purchase line points to the
    // product just added.
    EXPECT_EQ(q.Field(0).AsInteger(), 500);
    // Everything is in the catalogue now.
    EXPECT_FALSE(form->LinkProducts());
    // The second call finds no unlinked line, so it reports that and returns false without adding
    // the product again.
    EXPECT_EQ(form->ResultInfo()->text(), S("Pozycje towarów i usług faktur zakupu z KSeF są już w kartotece (środki "
                                            "trwałe i WNiP - poza kartoteką)."));
    ClearPurchaseProductCatalog();
}

TEST_F(KsefInboxFormTest, BusyWindowRefusesToCloseAndItsDeathStoresNothing)
{
    // Set before the sync starts, so the worker is sure to stop in its first query.
    Source->Hold = true;
    {
        auto form = Form();
        form->show();
        ASSERT_TRUE(form->Sync());
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(form->SyncButton()->isEnabled());
        EXPECT_FALSE(form->close());
        EXPECT_EQ(form->StatusText(), S("Trwa pobieranie faktur z KSeF - zaczekaj na zakończenie."));
        EXPECT_TRUE(form->Progress()->isVisible());
        // The worker reports its listing step, then waits in the query.
        QDeadlineTimer listing(30000);
        // Waits for the step text to reach the window, so that the message checked below is the
        // one for listing and not an earlier one.
        while (form->ProgressStep() != S("Pobieranie listy faktur z KSeF (sprzedaż)...") && !listing.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The window measures time by the fixed clock, so moving it by 75 seconds gives exactly
        // 1:15 without any real waiting.
        Clock::Advance(75000);
        // Fired by hand, so the test does not depend on when the real timer would run.
        ASSERT_TRUE(FireTimer(form->ProgressTimer()));
        EXPECT_EQ(form->StatusText(), S("Pobieranie listy faktur z KSeF (sprzedaż)... (1:15)"));
    } // destroyed while the worker still waits in Query
    // The only sign left of a worker whose window is gone: this expires when the last owner of the
    // source lets go of it.
    const std::weak_ptr<TMemorySource> watch = Source;
    Source->Release();
    // The test drops its own share after the release; otherwise the watch could never expire.
    Source.reset();
    QDeadlineTimer deadline(30000);
    while (!watch.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(watch.expired());
    // The worker ended normally after its release, yet the purchase it listed was not stored, as
    // its window no longer existed.
    EXPECT_EQ(Count(), S("0"));
}

TEST_F(KsefInboxFormTest, ReconciliationShowsTheCentsAndPrintsThem)
{
    // The settings table comes from a migration here, and has to exist before the row for this
    // company can be inserted.
    RegisterKsefSettingsMigrations();
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(Db.Connection(), S("KSeF"), error)) << error.toStdString();
    Db.Connection().ExecDirect(S("INSERT INTO ksef_ustawienie (id_firma, srodowisko) VALUES (") +
                               QString::number(CompanyId) + S(", 'PROD')"));
    // The three steps of a download done by hand, in the order they depend on each other: list the
    // invoice, store its file, then import it as a purchase.
    Repository->AddListedInvoice(S("PROD"), kikPurchase, Source->Metadata);
    Repository->StoreInvoiceFile(S("PROD"), Source->Metadata.KsefNumber, Source->Xml);
    Repository->ImportDownloaded(S("PROD"), S("anna"));
    // Both amounts were 369 and are now set one grosz apart, 1234.56 in the purchases and 1234.57
    // in the KSeF list. The updates have no condition because each table holds only this invoice.
    Db.Connection().ExecDirect(S("UPDATE faktura_zakupu SET suma_brutto = 1234.56, data_wplywu = '2026-03-02 00:00:00.000'"));
    Db.Connection().ExecDirect(S("UPDATE ksef_faktura SET brutto = 1234.57"));
    // Both kinds are marked as downloaded up to 1 April, which lies after the end of the month
    // being checked.
    for (TKsefInboxKind kind : {kikSales, kikPurchase})
        Repository->SaveSyncPoint(S("PROD"), kind, QDateTime(QDate(2026, 4, 1), QTime(6, 0), Qt::UTC));

    TCompany company = TCompanyRepository(Db.Connection()).Load(CompanyId);
    TfrmKsefReconciliation form;
    std::vector<TPrintDocument> printed;
    // Collects the documents instead of sending them to a printer; the test renders the collected
    // one itself further down.
    form.Printer = [&printed](const TPrintDocument& d) { printed.push_back(d); };
    form.Initialize(&Db.Connection(), company, 2026, 3, false);
    EXPECT_EQ(form.windowTitle(), S("Uzgodnienie z KSeF - 03.2026"));
    // A reference into the window, usable as long as the window lives.
    const TKsefReconciliationResult& r = form.Outcome();
    // Stops the test when there are fewer issues, because the second one is read next.
    ASSERT_EQ(r.Issues.size(), 2);
    EXPECT_EQ(r.Issues[1].Kind, kikPurchaseAmountDiffers);
    EXPECT_EQ(form.View()->model()->rowCount(), 2);
    EXPECT_TRUE(form.SummaryLabel()->text().startsWith(
        S("Uzgodnienie z KSeF za 03.2026: błędy 1, ostrzeżenia 1, informacje 0. Faktury z KSeF pobrano do ")));
    form.Print();
    ASSERT_EQ(printed.size(), 1u);
    SaveSnapshot(&form, S("ksef_reconciliation"));

    TTempDir dir;
    const QString pdf = dir.Path() + S("/uzgodnienie.pdf");
    TPrintReport report;
    report.Prepare(printed[0]);
    report.ExportToPdf(pdf);
    QProcess process;
    // The amounts are checked in the text of the finished PDF, read back by an external program.
    // That program has to be installed: if it cannot start, the wait below returns false and the
    // test stops.
    process.start(S("pdftotext"), {S("-layout"), pdf, S("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(S("Uzgodnienie z KSeF"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("1 234,56"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("1 234,57"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Zakup - inna kwota"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Firma testowa - 2026.03"))) << text.toStdString();
}

TEST_F(KsefInboxFormTest, OfficialPreviewFailsClearlyAndOpensTheViewer)
{
    int dialogs = 0;
    // Counts the dialogs and closes each at once; the total is compared at the end.
    SetModalRunner([&dialogs](QDialog&) {
        ++dialogs;
        return 0;
    });
    // Content made only of spaces counts as no content.
    EXPECT_FALSE(PreviewOfficialVisualization(S("JPK_VAT"), S("   "), S("JPK_VAT.xml")));
    EXPECT_EQ(LastVisualizationError(), S("Brak treści dokumentu do podglądu."));
    // The content is acceptable here, but no visualization function has been set yet, which gives
    // a different message.
    EXPECT_FALSE(PreviewOfficialVisualization(S("JPK_VAT"), S("<JPK/>"), S("JPK_VAT.xml")));
    EXPECT_TRUE(LastVisualizationError().startsWith(S("Wizualizacja urzędowa nie jest dostępna")));
    // Produces a page only for documents that mention JPK and throws for others; the text of the
    // exception has to reach the user unchanged.
    SetXmlVisualization([](const QString& xml) -> QString {
        if (!xml.contains(u"JPK"))
            throw EXmlVisualizationError(S("Dokument nie ma formularza Ministerstwa Finansów."));
        return S("<h1>JPK</h1>");
    });
    EXPECT_FALSE(PreviewOfficialVisualization(S("Deklaracja"), S("<Inny/>"), S("inny.xml")));
    EXPECT_EQ(LastVisualizationError(), S("Dokument nie ma formularza Ministerstwa Finansów."));
    EXPECT_TRUE(PreviewOfficialVisualization(S("JPK_VAT"), S("<JPK/>"), S("JPK_VAT.2026.03.xml")));
    // A success clears the error left by the refusal before it.
    EXPECT_TRUE(LastVisualizationError().isEmpty());
    auto* viewer = qobject_cast<TfrmAppDocumentView*>(LastVisualizationViewer());
    ASSERT_NE(viewer, nullptr);
    // Only the last extension is cut: JPK_VAT.2026.03.xml becomes JPK_VAT.2026.03, so the dots in
    // the period survive.
    EXPECT_EQ(viewer->FileName(), S("JPK_VAT.2026.03"));
    EXPECT_EQ(viewer->SubtitleLabel()->text(), S("Wizualizacja urzędowa (arkusz Ministerstwa Finansów)"));
    EXPECT_EQ(viewer->Html(), S("<h1>JPK</h1>"));
    // One dialog for each of the three refusals; the viewer opened by the success did not go
    // through the modal runner.
    EXPECT_EQ(dialogs, 3);
    SetXmlVisualization({});
    SetModalRunner({});
    // The viewer is not owned by this function's scope, so the test deletes it.
    delete viewer;
}

TEST_F(KsefInboxFormTest, UpoAndDocumentsGoToTheHookWhenOneIsSet)
{
    QStringList shown;
    // Fifteen characters are just enough for the opening <!DOCTYPE html>, which shows that the
    // hook gets a finished page and not the XML.
    SetDocumentHook([&shown](const QString& title, const QString& fileName, const QString& html) {
        shown << title << fileName << html.left(15);
    });
    // Spaces and line breaks alone count as a missing receipt, while XML without the expected
    // element gets its own message below.
    EXPECT_FALSE(ShowUpoDocument(S("UPO"), S("  \n "), S("JPK_VAT.xml")));
    EXPECT_EQ(LastVisualizationError(), S("Wybrany dokument nie ma UPO - sprawdź jego stan."));
    EXPECT_FALSE(ShowUpoDocument(S("UPO"), S("<Inne/>"), S("JPK_VAT.xml")));
    EXPECT_EQ(LastVisualizationError(), S("UPO nie zawiera potwierdzenia (element Potwierdzenie)."));
    // Neither refusal reached the hook, so it is called only with a receipt that can be shown.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(ShowUpoDocument(S("UPO"), S("<Potwierdzenie><Przyjeto>true</Przyjeto></Potwierdzenie>"), S("JPK_VAT.xml")));
    EXPECT_TRUE(LastVisualizationError().isEmpty());
    // The hook gets the file name with UPO_ in front and the extension kept; the viewer further
    // down shows it without the extension.
    EXPECT_EQ(shown, (QStringList{S("UPO"), S("UPO_JPK_VAT.xml"), S("<!DOCTYPE html>")}));
    // Removing the hook also prepares the second half of the test, which needs the viewer.
    SetDocumentHook({});

    // Without a hook the receipt opens in the document viewer under its file name.
    ASSERT_TRUE(ShowUpoDocument(S("UPO pliku"), S("<Potwierdzenie><Przyjeto>true</Przyjeto></Potwierdzenie>"),
                                S("JPK_VAT.xml")));
    auto* viewer = qobject_cast<TfrmAppDocumentView*>(LastVisualizationViewer());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->FileName(), S("UPO_JPK_VAT"));
    EXPECT_EQ(viewer->SubtitleLabel()->text(), S("Urzędowe Poświadczenie Odbioru"));
    // The XML value true is shown to the user as the Polish word for yes.
    EXPECT_TRUE(viewer->Html().contains(S("<tr><th>Dokument przyjęty</th><td>tak</td></tr>")));
    delete viewer;
}

TEST_F(KsefInboxFormTest, DownloadFromTheFakeKsefThroughTheService)
{
    TFakeKsef fake;
    TTempDir dir;
    SetDataProtectionKeyFile(dir.File(S("ochrona.key")));
    SetProtectedValueSettingsFile(dir.File(S("Vendaro.ini")));
    // Sends the calls meant for the production environment to the local fake server. The setting
    // is global and is cleared at the end.
    SetKsefEnvironmentAddressesForTests(keProduction, fake.BaseUrl(), fake.QrBaseUrl());
    TCompanyRepository companies(Db.Connection());
    TCompany company = companies.Load(CompanyId);
    // The company takes over the NIP of the fake server, whose token is saved in the credentials
    // below.
    company.Nip = fake.Nip;
    companies.Save(company);
    TKsefSettingsRepository settings(&Db.Connection());
    settings.CreateSchema();
    settings.SetEnvironment(CompanyId, keProduction, S("anna"));
    TKsefCredentials credentials;
    credentials.CompanyId = CompanyId;
    credentials.Environment = keProduction;
    credentials.Method = kamToken;
    credentials.SetToken(fake.KsefToken);
    settings.SaveCredentials(credentials, S("anna"));
    // Takes a bare pointer to settings, which is declared earlier and so outlives this local share
    // of the service.
    auto service = std::make_shared<TKsefService>(&settings, nullptr);
    // Waits inside the service return at once, so the test does not spend real time on them.
    service->Sleep = [](int) {};
    // The fake's key certificate is valid around the real time, not the fixed clock of the window.
    service->Clock = [] { return QDateTime::currentDateTimeUtc(); };

    // Copies, which the server scripts below capture by reference; they have to stay in place
    // while the server answers.
    const TKsefInvoiceMetadata m = Source->Metadata;
    const QByteArray xml = Source->Xml;
    std::vector<std::string> subjects;
    // Plays the metadata query: it records which side was asked about and lists the purchase only
    // for Subject2, the buyer. Subject1 gets an empty list, just as the memory source answers for
    // the seller.
    fake.AddScript("POST", "^/v2/invoices/query/metadata$",
                   [&](const TFakeKsef::TRequest& r, TFakeKsef::TAnswer& a) {
                       const nlohmann::json body = nlohmann::json::parse(r.Body);
                       subjects.push_back(body.value("subjectType", ""));
                       nlohmann::json list = nlohmann::json::array();
                       if (body.value("subjectType", "") == "Subject2")
                           list.push_back({{"ksefNumber", m.KsefNumber.toStdString()},
                                           {"invoiceNumber", m.InvoiceNumber.toStdString()},
                                           {"issueDate", "2026-03-02"},
                                           {"acquisitionDate", "2026-03-02T09:00:00Z"},
                                           {"seller", {{"nip", "5260250995"}, {"name", m.SellerName.toStdString()}}},
                                           {"grossAmount", 369.0},
                                           {"currency", "PLN"},
                                           {"formCode", {{"systemCode", "FA (3)"}, {"value", "FA"}}},
                                           {"invoiceHash", m.InvoiceHash.toStdString()}});
                       // No further page and no cut-off list, so one request for each subject is
                       // enough. The time mark is the one the memory source gives.
                       a = TFakeKsef::TAnswer::Of(200, nlohmann::json({{"hasMore", false},
                                                                       {"isTruncated", false},
                                                                       {"permanentStorageHwmDate", "2026-03-05T08:00:00Z"},
                                                                       {"invoices", list}})
                                                           .dump());
                       return true;
                   });
    // Matches whatever KSeF number is asked for and returns the same bytes from which the listed
    // hash was taken.
    fake.AddScript("GET", "^/v2/invoices/ksef/", [&](const TFakeKsef::TRequest&, TFakeKsef::TAnswer& a) {
        a = TFakeKsef::TAnswer::Of(200, xml.toStdString(), "application/xml");
        return true;
    });

    // Not made with Form, because the source comes from the service and the environment is PROD,
    // the one whose address was redirected.
    auto form = std::make_unique<TfrmKsefInbox>();
    form->Initialize(Repository, S("Firma testowa (NIP 526-025-02-74)"), S("anna"), true, true, S("PROD"),
                     [service, this] { return TKsefServiceInvoiceSource::Create(service, CompanyId); },
                     QDate(2026, 2, 1));
    form->SetCanReceive(true);
    form->show();
    ASSERT_TRUE(form->Sync());
    // The sync runs in the background here, so events are handled until it ends, for at most a
    // minute.
    QDeadlineTimer deadline(60000);
    while (form->Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(form->Busy());
    // Exactly one query for each side, sales first and then purchases; a repeated query would add
    // a third entry.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Subject1", "Subject2"})) << form->ResultInfo()->text().toStdString();
    EXPECT_EQ(fake.RequestsTo("GET", "/v2/invoices/ksef/").size(), 1u);
    ASSERT_EQ(form->Shown().size(), 1);
    EXPECT_EQ(form->Shown()[0].State, kbsImported) << form->Shown()[0].Message.toStdString();
    EXPECT_TRUE(form->ResultInfo()->text().startsWith(
        S("Nowe faktury w KSeF: 1, pobrane pliki: 1, przeniesione do programu: 1.")))
        << form->ResultInfo()->text().toStdString();
    // The access token must not appear in the text shown to the user.
    EXPECT_FALSE(form->ResultInfo()->text().contains(fake.KsefToken));
    EXPECT_TRUE(form->ClearButton()->isVisible());
    EXPECT_TRUE(form->ResultInfo()->isVisible());
    EXPECT_FALSE(form->Progress()->isVisible());
    SaveSnapshot(form.get(), S("ksef_inbox_fake_ksef"));
    form.reset();

    // A rate-limit wait ends at the service's stop, so it never holds up the program's exit.
    const IKsefInvoiceSourcePtr source = TKsefServiceInvoiceSource::Create(service, CompanyId);
    // Replaces the empty sleep from above, so any sleep after the stop fails the test.
    service->Sleep = [](int) { FAIL() << "no real sleep after the stop"; };
    service->Cancel();
    QElapsedTimer waited;
    waited.start();
    // A wait of 120 seconds has to end with the cancel exception; the limit of five seconds below
    // shows that it did not run its course.
    EXPECT_THROW(source->Wait(120), EKsefCancelled);
    EXPECT_LT(waited.elapsed(), 5000);
    // The address, key file and settings file are shared by the whole test program, so they are
    // put back for the tests that follow.
    SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString());
    SetDataProtectionKeyFile(QString());
    SetProtectedValueSettingsFile(QString());
}

} // namespace vendaro::test
