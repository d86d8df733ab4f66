/*
 * Gives each editor test its own database, a clock standing at a known moment and a script in
 * place of the person at the screen. SetUp builds the objects from the bottom up: company, invoice
 * repository, contractor, draft definition, draft service; the upper ones hold raw pointers to the
 * lower ones, so TearDown releases them in the opposite order. A test starts a draft through
 * FDefinition or FDrafts, then either drives the window directly after Open or runs it modally
 * through Execute. In the modal case TEditorScript receives the dialogs that open and returns
 * their modal results.
 */
#pragma once
// The invoice editor on a real SQLite file: a company with its default series,
// one contractor, the draft service of user anna, and a modal runner that
// plays the user: the editor, the line window and the program's questions
// each go to a script of the test.
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceDraftTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/sales/AppFormPool.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceLineForm.h"

#include "sales/invoices/InvoiceCalculator.h"
#include "ui/grid/AppGridHelpers.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vendaro::test {

// Passed to the modal runner through std::ref, so the questions collected during a run can be read
// by the test afterwards.
struct TEditorScript {
    std::function<int(TfrmInvoice&)> Invoice;
    std::function<int(TfrmInvoiceLine&)> Line;
    std::function<int(TfrmAppDialog&)> Dialog;
    QStringList Questions;

    int operator()(QDialog& dialog)
    {
        // The concrete window class picks the script. A window without a script counts as
        // cancelled, so an unplanned one ends at once instead of blocking the test.
        if (auto* line = qobject_cast<TfrmInvoiceLine*>(&dialog))
            return Line ? Line(*line) : mrCancel;
        if (auto* invoice = qobject_cast<TfrmInvoice*>(&dialog))
            return Invoice ? Invoice(*invoice) : mrCancel;
        if (auto* question = qobject_cast<TfrmAppDialog*>(&dialog)) {
            // Noted before the answer is given, so a test can check the text whether or not it
            // supplies its own Dialog script.
            Questions << question->Options().Message;
            if (Dialog)
                return Dialog(*question);
            // With no Dialog script the user agrees to everything; a test that expects silence has
            // to check that Questions is empty.
            question->Answer(dbYes);
            return question->result();
        }
        return mrCancel;
    }
};

class InvoiceEditorTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Set before any data is created, because tests compare dates such as 5 March 2026 with
        // texts and lookups that depend on today.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 15)));
        FCompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        FRepository = std::make_unique<TInvoiceRepository>(&Conn(), FCompanyId);
        FRepository->CreateSchema();
        FRepository->EnsureDefaultSeries();
        FContractors = std::make_unique<TContractorRepository>(Conn(), FCompanyId);
        FContractors->CreateSchema();
        TContractor buyer;
        buyer.InitNew();
        buyer.ShortName = S("Hurtownia");
        buyer.Name = S("Hurtownia Elektronika Sp. z o.o.");
        buyer.TaxId = S("5260250995");
        buyer.Address.Line1 = S("ul. Długa 5");
        buyer.Address.Line2 = S("30-001 Kraków");
        FContractors->Save(buyer, S("test"));
        // Read after Save, since the new contractor's id comes from the saved object.
        FBuyerId = buyer.Id;
        FDefinition = std::make_unique<TInvoiceDraftDefinition>(FRepository.get(), kSalesInvoiceDraftType);
        FDrafts = std::make_unique<TDocumentDrafts>(&Conn(), FDefinition.get(), Owner(1, "anna"));
    }
    void TearDown() override
    {
        // The draft service points to the definition and the definition to the repository, so
        // users go before what they use.
        FDrafts.reset();
        FDefinition.reset();
        FContractors.reset();
        FRepository.reset();
        // Providers outlive the fixture; one filled by a test would otherwise answer in the next
        // test too.
        ClearProvider<InvoiceRateLookupProvider>();
        ClearProvider<InvoiceVatDefaultsLookupProvider>();
        ClearProvider<ContractorCreateHookProvider>();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    TDocumentDraftOwner Owner(int userId, const char* name, int companyId = 0) const
    {
        // A companyId of 0 stands for the fixture's own company.
        return DraftOwner(companyId ? companyId : FCompanyId, userId, name);
    }
    TDbConnection& Conn() { return FDb.Connection(); }
    QString Sql(const char* sql) { return Text(Conn(), S(sql)); }
    TfrmInvoice* Open(const TDocumentDraftInfo& info, TAppFormPool* pool = nullptr)
    {
        // Without a pool the tests take the returned window into a unique_ptr.
        return TfrmInvoice::AcquireDraft(pool, FDefinition.get(), FDrafts.get(), info, FContractors.get(), S("anna"),
                                         QString());
    }
    TInvoiceFormOutcome Execute(const TDocumentDraftInfo& info, TEditorScript& script, int& savedId,
                                TAppFormPool* pool = nullptr)
    {
        // The scope covers just this call; the script is held by reference and must outlive it.
        TAppModalRunnerScope runner(std::ref(script));
        return TfrmInvoice::ExecuteDraft(FDefinition.get(), FDrafts.get(), info, FContractors.get(), S("anna"), false,
                                         savedId, QString(), pool);
    }
    // An issued invoice of 2 March 2026 to the fixtures' buyer, paid in cash; its id.
    int IssuedInvoice(const TInvoiceLines& lines)
    {
        TInvoice invoice = NewInvoice(FCompanyId, ikVat, QDate(2026, 3, 2));
        invoice.SaleDate = invoice.IssueDate;
        invoice.SetParty(ipkBuyer, Buyer());
        invoice.PaymentForm = pfCash;
        invoice.Lines = lines;
        // Save comes first, as Issue works on the id of the stored invoice.
        FRepository->Save(invoice, S("anna"));
        FRepository->Issue(invoice.Id, S("anna"));
        return invoice.Id;
    }
    // Fills the line window like a user and confirms it.
    static int TypeLine(TfrmInvoiceLine& form, const char* name, const char* quantity, const char* price,
                        const char* rate = "23")
    {
        form.NameEdit()->setText(S(name));
        form.QuantityEdit()->setText(S(quantity));
        form.PriceEdit()->setText(S(price));
        // findText gives -1 for a rate that is not in the list, which clears the selection instead
        // of picking another rate.
        form.VatRateCombo()->setCurrentIndex(form.VatRateCombo()->findText(S(rate)));
        form.Save();
        return form.result();
    }

    // Declared first and so destroyed last, after the objects that use its connection.
    TTempDatabase FDb;
    int FCompanyId = 0;
    int FBuyerId = 0;
    std::unique_ptr<TInvoiceRepository> FRepository;
    std::unique_ptr<TContractorRepository> FContractors;
    std::unique_ptr<TInvoiceDraftDefinition> FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
};

} // namespace vendaro::test
