#pragma once
// "Faktury pro forma": the list of the company's pro formas. From it the user
// creates, edits, copies, cancels, restores and deletes pro formas, issues a
// VAT invoice from an open one, resumes unfinished pro forma drafts, prints
// one, saves it as PDF, sends it by e-mail and edits the pro forma numbering.
// Pro formas are edited as working copies in the invoice editor; this window
// starts the drafts and reacts to how the editor ended.
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "sales/proforma/ProformaDraftDefinition.h"
#include "sales/proforma/ProformaRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoicesForm.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QPushButton;

namespace vendaro {

class TAppDateRangeFilter;
class TAppGridSearch;
class TAppGridView;
class TContractorRepository;

// Opens a draft modally; how the editor ended, savedId the saved document's id.
using TProformaDraftEditorFunc =
    std::function<TInvoiceFormOutcome(const TDocumentDraftInfo& info, bool restored, int& savedId)>;
using TProformaShowProc = std::function<void(const TInvoice& proforma)>;
// The chosen PDF file; empty when the user cancels.
using TProformaPdfFileFunc = std::function<QString(const TInvoice& proforma)>;

class TfrmProformas : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository (not owned). Does not load the list.
    TfrmProformas(QWidget* owner, TInvoiceRepository* repository, TContractorRepository* contractors,
                  const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit);
    ~TfrmProformas() override;

    static void Execute(TInvoiceRepository* repository, TContractorRepository* contractors,
                        const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit);
    static bool IsProformaDraft(const TDocumentDraftInfo& info);
    static bool ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                            const TDocumentDraftOwner& draftOwner, const TDocumentDraftInfo& info);
    static void DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& draftOwner,
                             const TDocumentDraftInfo& info);
    // The suggested PDF name: the number (or "proforma") with the characters
    // file names may not hold as "_", and ".pdf".
    static QString ProposedPdfName(const TInvoice& proforma);

    void LoadProformas(int selectId);
    int SelectedIndex() const;
    bool TryGetItem(int index, TProformaListItem& item) const;
    void UpdateButtons();
    QDate Today() const;

    bool NewProforma();
    bool EditProforma(int index);
    bool CopyProforma(int index);
    // Asks first; false when the user declines.
    bool AskRealizeProforma(int index);
    bool RealizeProforma(int index);
    bool AskCancelProforma(int index);
    bool CancelProforma(int index);
    bool AskDeleteProforma(int index);
    bool DeleteProforma(int index);
    bool PrintProforma(int index);
    bool SaveProformaPdf(int index, const QString& fileName = QString());
    bool SendProformaEmail(int index);
    bool EditNumbering();
    bool OpenDraft(const TDocumentDraftInfo& info, bool restored);
    void PendingClick();
    void EnableEmail(IInvoiceEmailPtr email);

    TProformaRepository* Proformas() const { return FProformas.get(); }
    const TProformaListItems& Items() const { return FItems; }
    const TProformaListItems& AllItems() const { return FAllItems; }
    TAppDateRangeFilter* DateFilter() const { return FDates; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    TAppGridView* View() const { return FView; }
    TProformaDraftDefinition* Definition() const { return FDefinition.get(); }
    TDocumentDrafts* Drafts() const { return FDrafts.get(); }
    TInvoiceDraftDefinition* InvoiceDefinition() const { return FInvoiceDefinition.get(); }
    TDocumentDrafts* InvoiceDrafts() const { return FInvoiceDrafts.get(); }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* CopyButton() const { return FCopyButton; }
    QPushButton* RealizeButton() const { return FRealizeButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* PendingButton() const { return FPendingButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* PdfButton() const { return FPdfButton; }
    QPushButton* EmailButton() const { return FEmailButton; }
    QPushButton* MailSettingsButton() const { return FMailSettingsButton; }
    QPushButton* NumberingButton() const { return FNumberingButton; }

    TProformaDraftEditorFunc DraftEditor;
    TProformaDraftEditorFunc InvoiceEditor;
    TProformaShowProc Viewer;
    TProformaShowProc Printer;
    TProformaPdfFileFunc PdfFile;
    TInvoicePdfWriteProc PdfWriter;
    std::function<QDateTime()> Clock;
    // The program's questions, replaceable in tests.
    TInvoicesConfirmFunc Confirm;
    TInvoicesRestoreFunc AskRestore;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void FillGrid();
    int SelectedId() const;
    void DatesChanged();
    bool HasOpenDraft(int proformaId);
    bool StartDraft(const std::function<TDocumentDraftInfo()>& begin);
    bool OpenForEdit(const TProformaListItem& item);
    void OpenRealizedInvoice(const TProformaListItem& item, int invoiceId);
    QString AskPdfFileName(const TInvoice& proforma);

    TInvoiceRepository* FInvoices;
    std::unique_ptr<TProformaRepository> FProformas;
    TContractorRepository* FContractors;
    TDocumentDraftOwner FDraftOwner;
    TCompany FCompany;
    bool FCanEdit;
    std::unique_ptr<TProformaDraftDefinition> FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
    std::unique_ptr<TInvoiceDraftDefinition> FInvoiceDefinition;
    std::unique_ptr<TDocumentDrafts> FInvoiceDrafts;
    TProformaListItems FAllItems;
    TProformaListItems FItems;
    TGridBinding<TProformaListItem> FColumns;
    TAppDateRangeFilter* FDates = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    bool FLoading = false;
    TAppGridView* FView = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FCopyButton = nullptr;
    QPushButton* FRealizeButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FPendingButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FPdfButton = nullptr;
    QPushButton* FEmailButton = nullptr;
    QPushButton* FMailSettingsButton = nullptr;
    QPushButton* FNumberingButton = nullptr;
    IInvoiceEmailPtr FEmail;
    QString FEmailBlocked;
};

} // namespace vendaro
