// The invoice list's documents and drafts (new, edit, copy, correction, issue,
// delete, unfinished drafts) and its outputs: print, PDF, e-mail, payments,
// footer and the buyer's card.
#include "windows/sales/InvoicesForm.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesFormInternal.h"
#include "windows/sales/PendingDraftsForm.h"

namespace vendaro {

using namespace invoicesform;

namespace {

// Used in this file only to name such a draft in DocumentTypeName; the open and discard paths here
// accept kSalesInvoiceDraftType alone.
const QString kProformaDraftType = QStringLiteral("FAKTURA_PROFORMA");

// Gatekeeper for the draft paths below. Case is ignored, so a type stored in other letter case
// still counts as a sales invoice draft.
bool IsSalesDraftType(const QString& type) { return type.compare(kSalesInvoiceDraftType, Qt::CaseInsensitive) == 0; }

} // namespace

// --- documents and drafts ----------------------------------------------------------

bool TfrmInvoices::OpenDraft(const TDocumentDraftInfo& info, bool restored)
{
    int savedId = 0;
    const TInvoiceFormOutcome outcome = DraftEditor ? DraftEditor(info, restored, savedId) : ifoNone;
    // An editor that saved nothing leaves savedId at 0, and the draft's own document is selected
    // instead. Keeping the changes to invoice 41 as a draft thus reloads with 41; saving a new
    // invoice as 58 reloads with 58.
    LoadInvoices(savedId != 0 ? savedId : info.DocumentId);
    switch (outcome) {
    case ifoSaved:
        SetStatus(QStringLiteral("Zapisano fakturę roboczą."));
        break;
    case ifoIssued: {
        TInvoice invoice;
        // The editor hands back only an id, so the number for the message is read from the
        // repository. If the invoice is not found, no message is set.
        if (FRepository->FindById(savedId, invoice))
            SetStatus(invoice.External ? Format(QStringLiteral("Zarejestrowano fakturę spoza programu %s."), invoice.Number)
                                       : Format(QStringLiteral("Wystawiono fakturę %s."), invoice.Number));
        break;
    }
    case ifoDiscarded:
        SetStatus(QStringLiteral("Odrzucono zmiany - faktura bez zmian."));
        break;
    case ifoKeptDraft:
        SetStatus(QStringLiteral("Zmiany zostały w wersji roboczej - dokończ je później (Niezakończone)."));
        break;
    case ifoNone:
        SetStatus(QString());
        break;
    }
    return true;
}

// Only begin runs inside the try: a draft that cannot be started becomes a red-line status and
// false. OpenDraft stays outside, so an exception raised while the editor is open goes on to the
// caller, as does any other type thrown by begin.
bool TfrmInvoices::StartDraft(const std::function<TDocumentDraftInfo()>& begin)
{
    TDocumentDraftInfo info;
    try {
        info = begin();
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return OpenDraft(info, false);
}

bool TfrmInvoices::NewInvoice(TInvoiceKind kind)
{
    // The order of the && matters: without the right to edit, begin never runs and no draft is
    // created.
    return FCanEdit && StartDraft([&] { return FDefinition->BeginNew(*FDrafts, kind); });
}

bool TfrmInvoices::NewExternalInvoice(TInvoiceKind kind)
{
    return FCanEdit && StartDraft([&] { return FDefinition->BeginNewExternal(*FDrafts, kind); });
}

bool TfrmInvoices::CopyInvoice(int index)
{
    TInvoiceListItem item;
    // begin is called before StartDraft returns, so the lambda can hold the local item by
    // reference. A copy starts straight from FDrafts, while new invoices and corrections go
    // through FDefinition.
    return FCanEdit && Row(index, item) && StartDraft([&] { return FDrafts->BeginCopy(item.Id); });
}

bool TfrmInvoices::CorrectInvoice(int index)
{
    TInvoiceListItem item;
    return FCanEdit && Row(index, item) &&
           StartDraft([&] { return FDefinition->BeginCorrection(*FDrafts, item.Id); });
}

bool TfrmInvoices::EditInvoice(int index)
{
    TInvoiceListItem item;
    return Row(index, item) && OpenForEdit(item);
}

// Opens an invoice known only by its id, for callers that have no row index. The list is read
// first, so the search works on current data.
bool TfrmInvoices::EditInvoiceById(int id)
{
    LoadInvoices(0);
    const TInvoiceListItem* found = nullptr;
    // Searches FAllItems rather than FItems, because the filters may hide the wanted invoice from
    // the visible rows.
    for (const TInvoiceListItem& item : FAllItems)
        if (item.Id == id)
            found = &item;
    if (!found) {
        SetStatus(QStringLiteral("Nie ma faktury sprzedaży w programie - mogła zostać usunięta."), true);
        return false;
    }
    // Copied by value because found points into FAllItems, which the LoadInvoices below reads
    // anew; the pointer must not be used after that.
    const TInvoiceListItem item = *found;
    // An invoice within the chosen dates only needs the grid moved to it; one outside them needs
    // another load that names it as the row to select.
    if (PassesDateFilter(item))
        GridLocateInteger(FView, id, colId);
    else
        LoadInvoices(id);
    return OpenForEdit(item);
}

// Decides between viewing and editing. Without the edit right, or once the invoice is no longer a
// draft, it is only shown. Otherwise an unfinished edit found for the document settles the way:
// none starts a new one, the user's own asks what to do, and someone else's blocks the editing.
bool TfrmInvoices::OpenForEdit(const TInvoiceListItem& item)
{
    try {
        if (!FCanEdit || item.State != isDraft) {
            const TInvoice invoice = FRepository->Load(item.Id);
            if (Viewer)
                Viewer(invoice);
            return true;
        }
        TDocumentDraftInfo draft;
        if (!FDrafts->FindForDocument(item.Id, draft))
            return OpenDraft(FDrafts->BeginEdit(item.Id), false);
        // Ownership goes by user, not by station: the same user's edit left on another computer
        // can be restored here, and the question names that station. With FDraftOwner.UserId 7, a
        // draft of user 7 asks, while one of user 9 ends in the status below.
        if (draft.UserId == FDraftOwner.UserId) {
            const int answer = AskRestore(
                Format(QStringLiteral("Faktura ma niezakończoną edycję z %s (stanowisko %s). Przywrócić wprowadzone "
                                      "wtedy zmiany?"),
                       FormatDateTimePl(draft.Modified), draft.Station));
            if (answer == mrYes)
                return OpenDraft(draft, true);
            if (answer == mrNo) {
                // The old draft goes before BeginEdit, so the new edit starts from the stored
                // invoice and not from the abandoned changes.
                FDrafts->Discard(draft.Id);
                return OpenDraft(FDrafts->BeginEdit(item.Id), false);
            }
            // Cancel leaves the unfinished edit untouched, to be asked about again next time.
            return false;
        }
        SetStatus(Format(QStringLiteral("Fakturę edytuje użytkownik %s."), draft.OwnerText()), true);
        return false;
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

// Finds a draft of any user, not just the current one, so a colleague's unfinished edit also stops
// issuing and deleting.
bool TfrmInvoices::HasOpenDraft(int invoiceId)
{
    TDocumentDraftInfo draft;
    return FDrafts->FindForDocument(invoiceId, draft);
}

void TfrmInvoices::IssueClicked()
{
    TInvoiceListItem item;
    if (!Row(SelectedIndex(), item))
        return;
    // Issuing and registering cannot be taken back by editing, so each has its own warning; Yes is
    // the default button in both.
    const bool yes =
        item.External
            ? Confirm(Format(QStringLiteral("Zarejestrować fakturę spoza programu %s? Po rejestracji nie można jej "
                                            "zmieniać - błędną rejestrację usuwa się."),
                             item.Number),
                      QStringLiteral("Faktura spoza programu"), true, QStringLiteral("Zarejestruj"))
            : Confirm(QStringLiteral("Wystawić fakturę? Wystawionej faktury nie można zmieniać - błędy poprawia się "
                                     "korektą."),
                      QStringLiteral("Wystawienie faktury"), true, QStringLiteral("Wystaw"));
    if (yes)
        IssueInvoice(SelectedIndex());
}

// Does the work without asking, the question being left to IssueClicked. An open edit is refused
// first, since its changes are not yet in the stored invoice and would be missing from the issued
// one.
bool TfrmInvoices::IssueInvoice(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || !Row(index, item))
        return false;
    try {
        if (HasOpenDraft(item.Id)) {
            SetStatus(QStringLiteral("Faktura ma niezakończoną edycję - zapisz albo odrzuć zmiany przed wystawieniem."),
                      true);
            return false;
        }
        if (item.External) {
            const TInvoice invoice = FRepository->RegisterExternal(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            // The number comes from the invoice returned by the repository, not from item, which
            // was read before the operation.
            SetStatus(Format(QStringLiteral("Zarejestrowano fakturę spoza programu %s."), invoice.Number));
        } else {
            const TInvoice invoice = FRepository->Issue(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            SetStatus(Format(QStringLiteral("Wystawiono fakturę %s."), invoice.Number));
        }
        return true;
    } catch (const EInvoiceError& e) {
        // The status line gets the message in one line: "A\r\nB" is shown as "A B".
        SetStatus(QString(e.Message()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), true);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

void TfrmInvoices::DeleteClicked()
{
    TInvoiceListItem item;
    if (!Row(SelectedIndex(), item))
        return;
    const QString question = item.State != isDraft
                                 ? Format(QStringLiteral("Usunąć zarejestrowaną fakturę spoza programu %s?"), item.Number)
                                 : QStringLiteral("Usunąć fakturę roboczą?");
    // No is the default here, unlike in the issue question, so a hasty Enter does not delete.
    if (Confirm(question, kTitle, false, QStringLiteral("Usuń")))
        DeleteInvoice(SelectedIndex());
}

bool TfrmInvoices::DeleteInvoice(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || !Row(index, item))
        return false;
    try {
        // An unfinished edit must be discarded first; otherwise it would be left pointing at an
        // invoice that no longer exists.
        if (HasOpenDraft(item.Id)) {
            SetStatus(QStringLiteral("Faktura ma niezakończoną edycję - odrzuć zmiany przed usunięciem."), true);
            return false;
        }
        FRepository->Delete(item.Id);
        LoadInvoices(0);
        // item is a copy taken before the deletion, so its number and state can still be used
        // after the row has gone.
        SetStatus(item.State != isDraft ? Format(QStringLiteral("Usunięto fakturę spoza programu %s."), item.Number)
                                        : QStringLiteral("Usunięto fakturę roboczą."));
        return true;
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

// The drafts window works through two callbacks: one resumes a draft in this form's own editor,
// the other discards it. Both check the type before touching FDrafts.
void TfrmInvoices::ShowPendingDrafts()
{
    TfrmPendingDrafts::Execute(
        &FRepository->Connection(), FDraftOwner,
        [this](const TDocumentDraftInfo& info) {
            return ResumePendingDraft(FRepository, FContractors, FDraftOwner, info, [this](const TDocumentDraftInfo& d) {
                if (!IsSalesDraftType(d.DocumentType))
                    return false;
                // The draft is read again by id, so the editor gets its present state rather than
                // the row the window listed.
                return OpenDraft(FDrafts->Get(d.Id), true);
            });
        },
        [this](const TDocumentDraftInfo& info) {
            DiscardPendingDraft(FRepository, FDraftOwner, info, [this](const TDocumentDraftInfo& d) {
                // Discarding returns no value, so an unsupported type is reported by an exception,
                // where resuming answers false.
                if (!IsSalesDraftType(d.DocumentType))
                    throw EDocumentDraftError(
                        Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), d.DocumentType));
                FDrafts->Discard(d.Id);
            });
        },
        &TfrmInvoices::DocumentTypeName);
    // Resumed drafts may have saved or issued invoices, so the list is read once more when the
    // window closes.
    LoadInvoices(0);
}

// Static counterpart of OpenDraft for callers without an open invoice list: it builds its own
// definition and drafts and reloads nothing. False means only that the type is not a sales
// invoice; the editor's outcome and savedId are not passed on.
bool TfrmInvoices::ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                               const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info)
{
    if (!IsSalesDraftType(info.DocumentType))
        return false;
    TInvoiceDraftDefinition definition(repository, kSalesInvoiceDraftType);
    // drafts keeps to the definition declared above it; that order of declaration makes definition
    // the last to be destroyed.
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    int savedId = 0;
    TfrmInvoice::ExecuteDraft(&definition, &drafts, drafts.Get(info.Id), contractors, owner.UserName, true, savedId);
    return true;
}

void TfrmInvoices::DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                                const TDocumentDraftInfo& info)
{
    if (!IsSalesDraftType(info.DocumentType))
        throw EDocumentDraftError(Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), info.DocumentType));
    TInvoiceDraftDefinition definition(repository, kSalesInvoiceDraftType);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    drafts.Discard(info.Id);
}

// Serves as the naming callback of the drafts window. A type it does not know is returned as it
// is, so the row still shows something.
QString TfrmInvoices::DocumentTypeName(const QString& documentType)
{
    if (IsSalesDraftType(documentType))
        return QStringLiteral("Faktura sprzedaży");
    if (documentType.compare(kProformaDraftType, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Faktura pro forma");
    return documentType;
}

// --- print, PDF, e-mail, payments, footer, contractor --------------------------

bool TfrmInvoices::PrintInvoice(int index)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    // The list row lacks the full document, so the invoice is loaded here. Catching std::exception
    // brings errors of both the loading and the printer hook to the status line.
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        if (Printer)
            Printer(invoice);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SaveInvoicePdf(int index, const QString& fileName)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        // A given fileName skips the PdfFile hook. When neither yields a name, as after a
        // cancelled choice, the method ends with false and leaves the status alone.
        const QString file = fileName.isEmpty() ? (PdfFile ? PdfFile(invoice) : QString()) : fileName;
        if (file.isEmpty())
            return false;
        TInvoicePrintReport::SaveInvoicePdf(invoice, file);
        SetStatus(Format(QStringLiteral("Zapisano fakturę %s w pliku %s."), invoice.Number, file));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SendInvoiceEmail(int index)
{
    TInvoiceListItem item;
    if (!FEmail || !Row(index, item))
        return false;
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        QString status;
        bool isError = false;
        const bool result = FEmail->Send(invoice, status, isError);
        // The e-mail service words its own result; an empty text leaves the present status line in
        // place.
        if (!status.isEmpty())
            SetStatus(status, isError);
        return result;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::ShowPayments(int index)
{
    TInvoiceListItem item;
    if (FBusy || !Row(index, item))
        return false;
    // Drafts, cancelled and other states are refused before the payments editor opens.
    if (item.State != isIssued) {
        SetStatus(QStringLiteral("Zapłaty dotyczą tylko faktur wystawionych."), true);
        return false;
    }
    const bool changed = PaymentsEditor && PaymentsEditor(item);
    if (changed) {
        LoadInvoices(item.Id);
        // Read again after the reload, because item still holds the amounts from before the
        // change. For an invoice of 1000 with a new payment of 400, only the fresh row gives 400
        // paid and 600 outstanding.
        TInvoiceListItem now;
        if (Row(SelectedIndex(), now))
            SetStatus(Format(QStringLiteral("Faktura %s: zapłacono %s, pozostało %s %s."), now.Number,
                             FormatAmountPl(now.Paid), FormatAmountPl(now.Outstanding), now.CurrencyCode));
    }
    return changed;
}

bool TfrmInvoices::EditFooter()
{
    // FCanEdit is handed to the editor instead of being tested here, so the footer can be opened
    // without the right to change it.
    if (FooterEditor && FooterEditor(FCompany, FCanEdit)) {
        SetStatus(QStringLiteral("Zapisano stopkę faktur - teksty trafią do faktur wystawianych od teraz."));
        return true;
    }
    return false;
}

bool TfrmInvoices::OpenContractor(int index)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    int contractorId = item.ContractorId;
    // An invoice not linked to a contractor (id 0) is matched by the buyer's tax number. Only a
    // normalized number of exactly 10 characters is looked up, as a Polish NIP; a foreign or
    // incomplete one finds nobody. The match serves this preview and is not written to the
    // invoice.
    if (contractorId == 0 && FContractors) {
        const QString nip = NormalizeNip(item.BuyerTaxId);
        TContractor contractor;
        if (nip.size() == 10 && FContractors->FindByTaxId(tiNip, QStringLiteral("PL"), nip, contractor))
            contractorId = contractor.Id;
    }
    return contractorId != 0 && ContractorPreview && ContractorPreview(contractorId);
}

} // namespace vendaro
