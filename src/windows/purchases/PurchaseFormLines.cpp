// The purchase editor's commands on lines (adding, editing, splitting, asset
// cards, the product catalogue), its payments and its attachments.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "masterdata/company/Company.h"
#include "purchases/products/PurchaseProducts.h"
#include "ui/framework/AppDateText.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/purchases/PurchaseAttachmentsForm.h"
#include "windows/purchases/PurchaseFormInternal.h"
#include "windows/purchases/PurchaseLineForm.h"

#include <QTableView>

namespace vendaro {

using namespace purchaseform;

// ---- lines ----------------------------------------------------------------------------------------

int TfrmPurchase::SelectedLine() const
{
    // The row number is used directly as an index into FInvoice.Lines, so the grid must list the
    // lines in the order of the document. A row past the end, such as row 3 of a document with
    // three lines, counts as no selection.
    const int row = GridFocusedRow(LinesView);
    if (row < 0 || row >= FInvoice.Lines.size())
        return -1;
    return row;
}

void TfrmPurchase::FocusLine(int index)
{
    // An index out of range leaves the focus where it is, but the controls are updated either way,
    // so their state fits the changed lines.
    if (index >= 0 && index < FInvoice.Lines.size())
        GridFocusRecord(LinesView, index);
    UpdateControls();
}

// The editor works on the caller's copy of the line and false means cancelled. It also receives
// FInvoice, so callers refresh that from the controls first.
bool TfrmPurchase::RunLineEditor(TPurchaseLine& line) { return FLineEditor && FLineEditor(line, FInvoice); }

bool TfrmPurchase::Ask(const QString& text, const QString& title, const QString& yes)
{
    // Checked first, so a test that sets FConfirm is not held up by a modal dialog.
    if (FConfirm)
        return FConfirm(text, title, yes);
    return AskConfirmation(text, title, false, yes);
}

bool TfrmPurchase::AddLine()
{
    if (!FCanEdit)
        return false;
    // Takes over the header edits before the line editor sees the document. They stay in FInvoice
    // even if the user then cancels the line.
    FInvoice = EditedInvoice();
    // A document booked as goods gets goods lines by default, any other cost kind gets cost lines;
    // the user can change this in the line editor.
    const TPurchaseLineUse use = FInvoice.CostKind == pckGoods ? pluGoods : pluCost;
    TPurchaseLine line = NewPurchaseLine(QString(), QStringLiteral("23"), Money(), Money(), use);
    line.CostKind = DefaultCostKind(use, FInvoice.CostKind);
    line.Position = NextPurchaseLinePosition(FInvoice.Lines);
    if (!RunLineEditor(line))
        return false;
    // Read before the insertion, so the line goes to the end: with three lines the new one gets
    // index 3, which is also the row to focus.
    const int index = int(FInvoice.Lines.size());
    FInvoice.InsertLine(index, line);
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    FocusLine(index);
    return true;
}

bool TfrmPurchase::EditLine(int index)
{
    if (index < 0 || index >= FInvoice.Lines.size())
        return false;
    FInvoice = EditedInvoice();
    TPurchaseLine line = FInvoice.Lines[index];
    // The edit right is checked after the editor has run, so a user without it can open and view a
    // line, but nothing is written back.
    if (!RunLineEditor(line) || !FCanEdit)
        return false;
    FInvoice.Lines[index] = line;
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    FocusLine(index);
    // The card keeps the values it was created with, so the user is told to correct it separately.
    if (line.FixedAssetId != 0)
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono kartę nr %d - zmiana pozycji nie zmienia karty (popraw "
                                        "wartość w karcie środka trwałego)."),
                         line.Position, line.FixedAssetId));
    return true;
}

bool TfrmPurchase::DeleteLine(int index)
{
    if (!FCanEdit || index < 0 || index >= FInvoice.Lines.size())
        return false;
    // A reference into the lines of FInvoice, usable only until FInvoice is replaced below. Use a
    // copy if the line is needed after that, as SplitLine does.
    const TPurchaseLine& line = FInvoice.Lines[index];
    if (line.FixedAssetId != 0) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono kartę środka trwałego nr %d - usuń najpierw kartę."),
                         line.Position, line.FixedAssetId),
                  true);
        return false;
    }
    FInvoice = EditedInvoice();
    FInvoice.DeleteLine(index);
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    return true;
}

bool TfrmPurchase::SplitLine(int index)
{
    if (!FCanEdit || index < 0 || index >= FInvoice.Lines.size())
        return false;
    FInvoice = EditedInvoice();
    const TPurchaseLine line = FInvoice.Lines[index];
    TPurchaseLine part = line;
    // The part starts as a new line: no row Id, position, quantity, asset card or product link.
    // Keeping the card number would tie two lines to one card.
    part.Id = 0;
    part.Position = 0;
    part.Quantity = 0;
    part.FixedAssetId = 0;
    part.ProductId = 0;
    // Proposes half of each amount by taking the second of two equal shares, so 100.00 gives
    // 50.00. This is just a starting value that the line editor can change before the split.
    auto half = [](Money amount) { return AllocateProportionally(amount, {Money::FromInt(1), Money::FromInt(1)}).value(1); };
    part.Net = half(line.Net);
    part.Vat = half(line.Vat);
    part.VatPln = half(line.VatPln);
    if (!RunLineEditor(part))
        return false;
    try {
        // Throws when the part cannot be split off; the message goes to the status and the
        // normalizing and refilling below are skipped.
        FInvoice.SplitLine(index, part);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    // The part sits right after its source line. Splitting index 1 at position 2 focuses row 2,
    // and the message names position 3.
    FocusLine(index + 1);
    SetStatus(Format(QStringLiteral("Wydzielono z pozycji %d część %s (%s) jako pozycję %d."), line.Position,
                     Amount(part.Net), PurchaseLineUseCaption(part.Use), line.Position + 1));
    return true;
}

bool TfrmPurchase::CreateAssetCard(int index)
{
    if (!FCanEdit || !FAssetCardCreator || index < 0 || index >= FInvoice.Lines.size())
        return false;
    const TPurchaseLine line = FInvoice.Lines[index];
    if (!IsAssetLineUse(line.Use)) {
        SetStatus(QStringLiteral("Kartę tworzy się z pozycji o przeznaczeniu „środek trwały” albo „wartość "
                                 "niematerialna i prawna”."),
                  true);
        return false;
    }
    if (line.FixedAssetId != 0) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono już kartę nr %d."), line.Position, line.FixedAssetId),
                  true);
        return false;
    }
    // A card made earlier whose link was refused: a second one would be a duplicate.
    if (FUnlinkedCards.contains(line.Position)) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono już kartę nr %d."), line.Position,
                         FUnlinkedCards.value(line.Position)),
                  true);
        return false;
    }
    // The card refers to the stored document by its Id, so an unsaved or unapproved one is turned
    // back before anything is created.
    if (FInvoice.Id == 0 || FInvoice.State != pstApproved) {
        SetStatus(QStringLiteral("Najpierw zatwierdź i zapisz fakturę - karta powstaje z zapisanej faktury."), true);
        return false;
    }
    // Stores the pending edits first, so that the card is made from the same values the repository
    // holds.
    if (!Save())
        return false;
    int cardId = 0;
    if (!FAssetCardCreator(FInvoice, index, cardId) || cardId == 0)
        return false;
    try {
        // Entered before linking: if SetLineFixedAsset throws, the card exists without a link, and
        // the entry stays so the check above refuses a second one.
        FUnlinkedCards.insert(line.Position, cardId);
        FRepository->SetLineFixedAsset(FInvoice.Id, line.Position, cardId, FLogin);
        FUnlinkedCards.remove(line.Position);
        // The document is read back after linking so that FInvoice carries the card number, then
        // prepared and shown as a whole; the focus is set last because reloading the controls
        // refills the grid.
        FInvoice = FRepository->Load(FInvoice.Id);
        FInvoice.ConvertAmountsToLines();
        NormalizePurchaseInvoice(FInvoice);
        LoadControls();
        FocusLine(index);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    SetStatus(Format(QStringLiteral("Utworzono kartę nr %d z pozycji %d (%s) - wartość początkowa %s zł."), cardId,
                     line.Position, line.Name, Amount(FInvoice.AssetLineValue(index))));
    return true;
}

TPurchaseProductCandidates TfrmPurchase::LinkLinesToProducts()
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FCanEdit || !catalog)
        return {};
    FInvoice = EditedInvoice();
    FProducts = catalog->Products();
    // Links are set on the lines in memory and count as stored only after Save, which is why the
    // status asks the user to save.
    const int linked = LinkPurchaseLinesToProducts(FInvoice, FProducts, FRepository->SupplierProductLinks(FInvoice));
    RefreshLines();
    TPurchaseProductCandidates candidates = PurchaseProductCandidates({FInvoice}, FProducts);
    const QString linkText =
        linked >= 1 ? Format(QStringLiteral(" Powiązano z kartoteką pozycji: %d - zapisz fakturę, żeby zapamiętać "
                                            "powiązanie."),
                             linked)
                    : QString();
    if (candidates.isEmpty()) {
        SetStatus(QStringLiteral("Pozycje towarów i usług są już w kartotece (środki trwałe i WNiP - poza kartoteką).")
                  + linkText);
    } else if (!catalog->CanAdd()) {
        SetStatus(Format(QStringLiteral("Pozycji spoza kartoteki: %d - brak prawa dodawania do kartoteki towarów i "
                                        "usług."),
                         int(candidates.size()))
                      + linkText,
                  true);
        // Emptied so that the button handler stops instead of offering an addition the user has no
        // right to make.
        candidates.clear();
    }
    return candidates;
}

bool TfrmPurchase::AddLinesToProducts(const TPurchaseProductCandidates& candidates)
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FCanEdit || !catalog || candidates.isEmpty())
        return false;
    // The helper takes a list of documents, so FInvoice goes in as a copy and is assigned back
    // below; without that the new links would be lost.
    TPurchaseInvoices invoices{FInvoice};
    const TPurchaseProductsResult result = AddPurchaseProducts(catalog.get(), invoices, candidates, FProducts);
    FInvoice = invoices[0];
    RefreshLines();
    QString status = Format(QStringLiteral("Dodano do kartoteki pozycji: %d, powiązano pozycji faktury: %d - zapisz "
                                           "fakturę, żeby zapamiętać powiązanie."),
                            int(result.Added.size()), result.Linked);
    if (!result.Errors.isEmpty())
        status += QStringLiteral(" Nie dodano: ") + result.Errors.join(QStringLiteral("; ")) + u'.';
    SetStatus(status, !result.Errors.isEmpty());
    // True as soon as one product was added, even if others failed: two added and one refused
    // gives true with a warning status.
    return !result.Added.empty();
}

// ---- payments and attachments ------------------------------------------------------------------------

bool TfrmPurchase::AddPayment(const QDate& date, Money amount)
{
    // A payment row refers to the document by Id, so a document not stored yet (Id 0) cannot take
    // payments.
    if (!FCanEdit || FInvoice.Id == 0)
        return false;
    TPurchasePayment payment;
    payment.PurchaseId = FInvoice.Id;
    payment.PaymentDate = date;
    payment.Amount = amount;
    payment.PaymentForm = FInvoice.PaymentForm;
    try {
        FRepository->AddPayment(payment, FLogin);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    RefreshPayments();
    RefreshSummary();
    SetStatus(Format(QStringLiteral("Zapisano zapłatę %s z dnia %s."), Amount(amount), DateText(date)));
    return true;
}

bool TfrmPurchase::DeleteSelectedPayment()
{
    const int row = GridFocusedRow(PaymentsView);
    // The row is checked against FPayments before it is used as an index, which also covers an
    // empty grid.
    if (!FCanEdit || FInvoice.Id == 0 || row < 0 || row >= FPayments.size())
        return false;
    try {
        FRepository->DeletePayment(FPayments[row].Id, FLogin);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    RefreshPayments();
    RefreshSummary();
    return true;
}

bool TfrmPurchase::OpenAttachments()
{
    if (FInvoice.Id == 0)
        return false;
    // FCanEdit is passed on, so a user without edit rights can still open the window. The true
    // returned below means it was shown, not that anything changed.
    TfrmPurchaseAttachments::Execute(FRepository, FInvoice.Id, FInvoice.Number, FLogin, FCanEdit);
    return true;
}

} // namespace vendaro
