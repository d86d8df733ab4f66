/*
 * Shows the payments of one purchase invoice and writes each addition or deletion to the
 * repository at once, not on closing. Initialize has to come first, as it supplies the repository,
 * the invoice, the user and the right to edit. After a successful change LoadPayments reads the
 * list again, and the paid and remaining sums are worked out from it. FChanged records that
 * something was stored, and Execute returns it.
 */
#include "windows/purchases/PurchasePaymentsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// The order fills the combo in BuildEntry and maps its index back in SelectedForm, so both follow
// this one array. The first entry is the form selected at the start.
const TPaymentForm kForms[] = {pfTransfer, pfCash, pfCard, pfMobile, pfVoucher, pfCheque, pfCredit};

const QString kTitle = QStringLiteral("Zapłaty faktury zakupu");

} // namespace

TfrmPurchasePayments::TfrmPurchasePayments(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmPurchasePayments"));
    resize(860, 500);
    FInfo = AddLabel("lblInfo", Body(), QString());
    FInfo->setWordWrap(true);
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FView = AddGrid("grdPayments", Body(), 240);
    GridPrepareView(FView);
    using TItem = TPurchasePayment;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // Hidden but needed: AddPayment looks up the new row by its Id with index 0, so this column
    // should stay first.
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Data"), &TItem::PaymentDate, 90);
    columns.Add(QStringLiteral("Kwota"), &TItem::Amount, 110).Format = QStringLiteral(",0.00");
    // A payment without a form shows a blank cell instead of a name.
    columns.Add(QStringLiteral("Forma"), gvtString, 120,
                [](const TItem& p) { return p.PaymentForm == pfNone ? QString() : PaymentFormName(p.PaymentForm); });
    columns.Add(QStringLiteral("Uwagi"), &TItem::Notes, 260);
    columns.Add(QStringLiteral("Zarejestrował"), &TItem::CreatedBy, 100);
    columns.CreateColumns(FView);
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    BuildEntry();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

void TfrmPurchasePayments::BuildEntry()
{
    TAppGroup* group = AddGroup("grpNewPayment", Body(), QStringLiteral("Nowa zapłata"));
    TAppGroup* row = AddPanel("pnlNewPayment", group, ldHorizontal);
    FDate = AddDate("edDate", row, QStringLiteral("Data:"));
    FAmount = AddNumber("edAmount", row, QStringLiteral("Kwota:"), 2, 120);
    QStringList forms;
    for (TPaymentForm form : kForms)
        forms.append(PaymentFormName(form));
    FFormCombo = AddCombo("cbForm", row, QStringLiteral("Forma:"), forms, 150);
    FFormCombo->setCurrentIndex(0);
    row->BoxLayout()->addStretch(1);
    FNotes = AddText("edNotes", group, QStringLiteral("Uwagi:"), 256);
    TAppGroup* buttons = AddPanel("pnlButtons", group, ldHorizontal);
    FAddButton = AddButton("btnAddPayment", buttons, QStringLiteral("Dodaj zapłatę"), aiAdd, [this] {
        // The amount is rounded to whole grosze before it is passed on, so the stored value has no
        // more than two decimals.
        AddPayment(FDate->Date(), RoundToGrosz(FAmount->Value()), SelectedForm(), FNotes->text());
    });
    FDeleteButton = AddButton("btnDeletePayment", buttons, QStringLiteral("Usuń zapłatę"), aiDelete, [this] {
        const int index = SelectedIndex();
        if (index < 0)
            return;
        const TPurchasePayment& p = FPayments[index];
        // The question is put together as text before the dialog opens; DeleteSelected then looks
        // up the focused row again by itself.
        const QString question = Format(QStringLiteral("Usunąć zapłatę %s z dnia %s?"), FormatAmountPl(p.Amount),
                                        FormatDatePl(p.PaymentDate));
        // When ConfirmDelete is set it replaces the standard dialog, and its false answer also
        // stops the deletion.
        if (ConfirmDelete ? ConfirmDelete(question) : AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")))
            DeleteSelected();
    });
    buttons->BoxLayout()->addStretch(1);
    AddLabel("lblHint", group,
             QStringLiteral("Kwota ujemna - zwrot od dostawcy. Zapisanej zapłaty się nie zmienia - usuń ją i dodaj "
                            "ponownie."),
             true);
}

bool TfrmPurchasePayments::Execute(TPurchaseRepository* repository, int purchaseId, const QString& user, bool canEdit,
                                   QWidget* owner)
{
    TfrmPurchasePayments form(owner ? owner : AppMainWindow());
    form.Initialize(repository, purchaseId, user, canEdit);
    RunModal(form);
    // The modal result is ignored because the changes are already stored by the time the window
    // closes.
    return form.PaymentsChanged();
}

void TfrmPurchasePayments::Initialize(TPurchaseRepository* repository, int purchaseId, const QString& user,
                                      bool canEdit)
{
    // Thrown before any field is set, so a failed call leaves the form as it was.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zapłat wymaga repozytorium faktur zakupu."));
    FRepository = repository;
    // The invoice is read by its id here; LoadPayments depends on its Id and TotalGross, so this
    // must come before that call.
    FInvoice = repository->Load(purchaseId);
    FUser = user;
    FCanEdit = canEdit;
    SetTitle(kTitle + u' ' + FInvoice.Number);
    // A name may end in a dot ("Sp. z o.o."): the date follows after a semicolon.
    QString info = QStringLiteral("Dostawca: ") + FInvoice.SupplierName + QStringLiteral("; wystawiona: ")
                   + FormatDatePl(FInvoice.IssueDate);
    info += FInvoice.DueDate.isValid() ? QStringLiteral(", termin płatności: ") + FormatDatePl(FInvoice.DueDate)
                                       : QStringLiteral(", bez terminu płatności");
    FInfo->setText(info + u'.');
    FDate->SetDate(Clock::Today());
    LoadPayments();
    // Needs the payments loaded just above. With a total of 1230 and 1000 paid it proposes 230;
    // with 1300 paid the rest is -70 and the field gets zero.
    FAmount->SetValue(LeftToPay().Sign() > 0 ? LeftToPay() : Money());
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian faktur zakupu."));
}

QString TfrmPurchasePayments::CurrencyText() const
{
    // An invoice without a currency code is shown as PLN.
    return FInvoice.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : FInvoice.CurrencyCode;
}

Money TfrmPurchasePayments::PaidTotal() const
{
    Money sum;
    // Refunds are negative and lower the total: 1000 and -200 give 800.
    for (const TPurchasePayment& p : FPayments)
        sum += p.Amount;
    return sum;
}

TPaymentForm TfrmPurchasePayments::SelectedForm() const
{
    const int index = FFormCombo->currentIndex();
    // An index outside the array, such as Qt's -1 for no choice, gives pfNone.
    return index >= 0 && index < int(std::size(kForms)) ? kForms[index] : pfNone;
}

void TfrmPurchasePayments::LoadPayments()
{
    FPayments = FRepository->GetPayments(FInvoice.Id);
    FColumns->FillList(FView, FPayments);
    // The sign picks the wording. A total of 500 with 520 paid leaves -20, shown through Abs as an
    // overpayment of 20.
    const Money left = LeftToPay();
    const QString currency = CurrencyText();
    QString last;
    if (left.Sign() > 0)
        last = QStringLiteral("pozostało: ") + FormatAmountPl(left) + u' ' + currency;
    else if (left.Sign() < 0)
        last = QStringLiteral("nadpłata: ") + FormatAmountPl(left.Abs()) + u' ' + currency;
    else
        last = QStringLiteral("zapłacona w całości");
    FSummary->setText(Format(QStringLiteral("Do zapłaty: %s %s, zapłacono: %s %s, %s"),
                             FormatAmountPl(FInvoice.TotalGross), currency, FormatAmountPl(PaidTotal()), currency,
                             last)
                      + u'.');
    // The delete button depends on the focused row, which the refill may have changed.
    UpdateControls();
}

int TfrmPurchasePayments::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    // The row is used as the index into FPayments, so both must keep the same order; -1 stands for
    // no usable row.
    return row >= 0 && row < FPayments.size() ? row : -1;
}

void TfrmPurchasePayments::UpdateControls()
{
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it from different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(FDate), static_cast<QWidget*>(FAmount),
                       static_cast<QWidget*>(FFormCombo), static_cast<QWidget*>(FNotes),
                       static_cast<QWidget*>(FAddButton)})
        SetControlEnabled(w, FCanEdit);
    SetControlEnabled(FDeleteButton, FCanEdit && SelectedIndex() >= 0);
}

bool TfrmPurchasePayments::AddPayment(const QDate& date, Money amount, TPaymentForm form, const QString& notes)
{
    if (!FCanEdit)
        return false;
    TPurchasePayment payment;
    payment.PurchaseId = FInvoice.Id;
    payment.PaymentDate = date;
    payment.Amount = amount;
    payment.PaymentForm = form;
    payment.Notes = notes.trimmed();
    try {
        // A refusal by the repository arrives as an Exception and is shown in the status. The
        // entry fields are not cleared then, so the user can correct them and try again.
        FRepository->AddPayment(payment, FUser);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    LoadPayments();
    // The Id is not set in this method, so finding the row counts on the repository having filled
    // it in.
    GridLocateInteger(FView, payment.Id, 0);
    SetStatus(Format(QStringLiteral("Zapisano %s z dnia %s."),
                     amount.Sign() < 0 ? QStringLiteral("zwrot") : QStringLiteral("zapłatę"), FormatDatePl(date)));
    // Worked out again from the reloaded list, so the next proposal already takes in the payment
    // just stored.
    FAmount->SetValue(LeftToPay().Sign() > 0 ? LeftToPay() : Money());
    FNotes->clear();
    return true;
}

bool TfrmPurchasePayments::DeleteSelected()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0)
        return false;
    try {
        // The Id is read from the list before LoadPayments replaces it.
        FRepository->DeletePayment(FPayments[index].Id, FUser);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    LoadPayments();
    SetStatus(QStringLiteral("Usunięto zapłatę."));
    return true;
}

// Placed in this file because the unique_ptr to the grid binding needs the complete type when it
// is destroyed.
TfrmPurchasePayments::~TfrmPurchasePayments() = default;

} // namespace vendaro
