/*
 * Shows the payments of one invoice in a modal window and registers or deletes them through the
 * invoice repository. Execute sets the two hooks, calls Initialize and runs the window; its result
 * tells whether a change went through. Adding and deleting both pass through ChangePayment, which
 * asks the veto hook before it touches the repository. After a change LoadPayments reads the list
 * again, rebuilds the summary and refreshes the buttons, and only then is the follow-up hook told.
 * The focused grid row serves as an index into FPayments, so the grid and that list must be filled
 * together.
 */
#include "windows/sales/InvoicePaymentsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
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

// The position of the hidden "Id" column, 0, which LoadPayments uses to find a row. "Id" must
// therefore stay the first column added in the constructor.
enum { colId };

// The combo is filled in this order and SelectedForm maps its index back through the same array,
// so index 1 is pfCash. The first entry is the one preselected.
const TPaymentForm kForms[] = {pfTransfer, pfCash, pfCard, pfMobile, pfVoucher, pfCheque, pfCredit};

const QString kTitle = QStringLiteral("Zapłaty faktury");

} // namespace

// Builds the controls only; there is no repository or invoice until Initialize has run.
TfrmInvoicePayments::TfrmInvoicePayments(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmInvoicePayments"));
    resize(900, 520);
    FInfo = AddLabel("lblInfo", Body(), QString());
    FInfo->setWordWrap(true);
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FView = AddGrid("grdPayments", Body(), 250);
    GridPrepareView(FView);
    using TItem = TInvoiceReceivedPayment;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Data"), &TItem::PaymentDate, 90);
    columns.Add(QStringLiteral("Kwota"), &TItem::Amount, 110).Format = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Forma"), gvtString, 120,
                [](const TItem& p) { return p.Form == pfNone ? QString() : PaymentFormName(p.Form); });
    columns.Add(QStringLiteral("Źródło"), gvtString, 150, [](const TItem& p) {
        return p.AtIssue ? QStringLiteral("z faktury") : QStringLiteral("zarejestrowana");
    });
    columns.Add(QStringLiteral("Opis"), &TItem::Description, 220);
    columns.Add(QStringLiteral("Zarejestrował"), &TItem::CreatedBy, 100);
    columns.CreateColumns(FView);
    // The delete button depends on the focused row, so each move in the grid has to refresh the
    // controls.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });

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
    FDescription = AddText("edDescription", group, QStringLiteral("Opis:"), 256);
    TAppGroup* buttons = AddPanel("pnlButtons", group, ldHorizontal);
    // The amount is passed on as typed, rounded to the grosz. Unlike the two dated buttons, this
    // one does not turn a zero into the outstanding amount.
    FAddButton = AddButton("btnAddPayment", buttons, QStringLiteral("Dodaj zapłatę"), aiAdd, [this] {
        AddPayment(FDate->Date(), RoundToGrosz(FAmount->Value()), SelectedForm(), FDescription->text());
    });
    FAtIssueButton = AddButton("btnAtIssue", buttons, QStringLiteral("Zapłata w dacie wystawienia"), aiAdd,
                               [this] { AddPaymentAtIssue(); });
    FAtDueButton = AddButton("btnAtDue", buttons, QStringLiteral("Zapłata w terminie płatności"), aiAdd,
                             [this] { AddPaymentAtDue(); });
    // The question needs the payment's amount and date, so the row is looked up here first;
    // DeleteSelected then looks it up again and checks the rights itself. ConfirmDelete, when set,
    // takes the place of the dialog.
    FDeleteButton = AddButton("btnDeletePayment", buttons, QStringLiteral("Usuń zapłatę"), aiDelete, [this] {
        const int index = SelectedIndex();
        if (index < 0)
            return;
        const TInvoiceReceivedPayment& p = FPayments[index];
        const QString question = Format(QStringLiteral("Usunąć zapłatę %s z dnia %s?"), FormatAmountPl(p.Amount),
                                        FormatDatePl(p.PaymentDate));
        if (ConfirmDelete ? ConfirmDelete(question) : AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")))
            DeleteSelected();
    });
    buttons->BoxLayout()->addStretch(1);
    AddLabel("lblHint", group,
             QStringLiteral("Kwota ujemna - zwrot dla nabywcy. Zarejestrowanej zapłaty się nie zmienia - usuń ją i "
                            "dodaj ponownie. Zapłaty z faktury (np. z pliku KSeF) są tylko do odczytu."),
             true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

// The hooks are put in place before the window runs, so that the first change is already checked
// and reported. The result is true even if a later change in the same session was refused.
bool TfrmInvoicePayments::Execute(TInvoiceRepository* repository, const TInvoiceListItem& item, const QString& user,
                                  bool canEdit, TInvoicePaymentCheckFunc paymentCheck,
                                  TInvoicePaymentsChangedFunc onPaymentsChanged, QWidget* owner)
{
    TfrmInvoicePayments form(owner ? owner : AppMainWindow());
    form.PaymentCheck = std::move(paymentCheck);
    form.OnPaymentsChanged = std::move(onPaymentsChanged);
    form.Initialize(repository, item, user, canEdit);
    RunModal(form);
    return form.PaymentsChanged();
}

void TfrmInvoicePayments::Initialize(TInvoiceRepository* repository, const TInvoiceListItem& item,
                                     const QString& user, bool canEdit)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zapłat wymaga repozytorium faktur."));
    FRepository = repository;
    FItem = item;
    FUser = user;
    // Two conditions in one flag: the caller's right to edit and an issued invoice. The methods
    // that add or delete test only this flag, so both rules hold for them too.
    FCanEdit = canEdit && item.State == isIssued;
    SetTitle(kTitle + u' ' + item.Number);
    QString info = QStringLiteral("Nabywca: ") + item.BuyerName;
    if (item.External) {
        info += QStringLiteral(" - faktura spoza programu");
        if (!item.KsefNumber.isEmpty())
            info += QStringLiteral(" (KSeF ") + item.KsefNumber + u')';
    }
    info += QStringLiteral(". Wystawiona: ") + FormatDatePl(item.IssueDate);
    info += item.DueDate.isValid() ? QStringLiteral(", termin płatności: ") + FormatDatePl(item.DueDate)
                                   : QStringLiteral(", bez terminu płatności");
    FInfo->setText(info + u'.');
    const QString ending = QStringLiteral(" (kwota, forma i opis z pól powyżej)");
    FAtIssueButton->setToolTip(QStringLiteral("Zapłata z dnia wystawienia faktury: ") + FormatDatePl(item.IssueDate) +
                               ending);
    FAtDueButton->setToolTip(item.DueDate.isValid()
                                 ? QStringLiteral("Zapłata z dnia terminu płatności: ") + FormatDatePl(item.DueDate) +
                                       ending
                                 : QStringLiteral("Faktura nie ma terminu płatności"));
    FDate->SetDate(Clock::Today());
    // The payments must be loaded before the amount is proposed, because Outstanding subtracts the
    // loaded list. With 1230.00 due and 1000.00 paid the field starts at 230.00; for a paid or
    // overpaid invoice it starts at zero.
    LoadPayments(0);
    FAmount->SetValue(Outstanding().Sign() > 0 ? Outstanding() : Money());
    if (!FCanEdit)
        SetStatus(item.State == isIssued ? QStringLiteral("Tylko podgląd - brak prawa zmian")
                                         : QStringLiteral("Zapłaty dotyczą tylko faktur wystawionych."));
}

QString TfrmInvoicePayments::CurrencyText() const
{
    return FItem.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : FItem.CurrencyCode;
}

Money TfrmInvoicePayments::PaidTotal() const { return ReceivedPaymentsTotal(FPayments); }

// Positive is still to pay, negative is overpaid. With 100.00 due and payments of 130.00 the
// result is -30.00; a refund, stored as -30.00, brings the total to 100.00 and the result back to
// zero.
Money TfrmInvoicePayments::Outstanding() const { return FItem.AmountDue - PaidTotal(); }

// Gives pfNone when nothing is selected in the combo, where the index is -1.
TPaymentForm TfrmInvoicePayments::SelectedForm() const
{
    const int index = FFormCombo->currentIndex();
    return index >= 0 && index < int(std::size(kForms)) ? kForms[index] : pfNone;
}

// Replaces FPayments and everything shown from it. A selectId of 0 means that no particular row is
// to be found, as after a deletion; otherwise the row with that Id is focused.
void TfrmInvoicePayments::LoadPayments(int selectId)
{
    // A draft has no payments to show.
    FPayments = FItem.State == isIssued ? FRepository->GetPayments(FItem.Id) : TInvoiceReceivedPayments();
    FColumns->FillList(FView, FPayments);
    if (selectId != 0)
        GridLocateInteger(FView, selectId, colId);
    const Money outstanding = Outstanding();
    const QString currency = CurrencyText();
    QString last;
    if (outstanding.Sign() > 0)
        last = QStringLiteral("pozostało: ") + FormatAmountPl(outstanding) + u' ' + currency;
    else if (outstanding.Sign() < 0)
        last = QStringLiteral("nadpłata: ") + FormatAmountPl(outstanding.Abs()) + u' ' + currency;
    else
        last = QStringLiteral("zapłacona w całości");
    FSummary->setText(Format(QStringLiteral("Do zapłaty: %s %s, zapłacono: %s %s, %s"), FormatAmountPl(FItem.AmountDue),
                             currency, FormatAmountPl(PaidTotal()), currency, last) +
                      u'.');
    UpdateControls();
}

// Returns a valid index into FPayments or -1, so callers need no further range check. A row whose
// Id is 0 counts as not selected, since there is no stored record to delete by that Id.
int TfrmInvoicePayments::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    if (row < 0 || row >= FPayments.size() || FPayments[row].Id == 0)
        return -1;
    return row;
}

// The plain add button does not require an outstanding amount, so a refund or an overpayment can
// still be entered. The two dated buttons do require one, and the due-date button also needs a due
// date. Payments recorded on the invoice cannot be deleted.
void TfrmInvoicePayments::UpdateControls()
{
    const bool outstanding = Outstanding().Sign() > 0;
    for (QWidget* w : {static_cast<QWidget*>(FDate), static_cast<QWidget*>(FAmount),
                       static_cast<QWidget*>(FFormCombo), static_cast<QWidget*>(FDescription),
                       static_cast<QWidget*>(FAddButton)})
        SetControlEnabled(w, FCanEdit);
    SetControlEnabled(FAtIssueButton, FCanEdit && outstanding);
    SetControlEnabled(FAtDueButton, FCanEdit && outstanding && FItem.DueDate.isValid());
    const int index = SelectedIndex();
    SetControlEnabled(FDeleteButton, FCanEdit && index >= 0 && !FPayments[index].AtIssue);
}

// By now the payment change is already stored, so an exception from the hook becomes status text
// instead of making the change look failed. The leading space lets callers append the result
// directly.
QString TfrmInvoicePayments::FollowUpText()
{
    if (!OnPaymentsChanged)
        return {};
    QString text;
    try {
        text = OnPaymentsChanged(FItem.Id);
    } catch (const std::exception& e) {
        text = ExceptionText(e);
    }
    return text.isEmpty() ? QString() : u' ' + text;
}

Money TfrmInvoicePayments::EnteredAmount() const
{
    const Money entered = RoundToGrosz(FAmount->Value());
    return entered.IsZero() ? Outstanding() : entered;
}

// The veto comes first, so a refused payment never reaches the repository. FChanged is set only
// after the change returned without an exception, and it is never reset. On false the callers stop
// before reloading, which leaves the list and the typed values as they were.
bool TfrmInvoicePayments::ChangePayment(const TInvoiceReceivedPayment& payment, const std::function<void()>& change)
{
    if (PaymentCheck) {
        const QString veto = PaymentCheck(payment);
        if (!veto.isEmpty()) {
            SetStatus(veto, true);
            return false;
        }
    }
    try {
        change();
        FChanged = true;
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return true;
}

bool TfrmInvoicePayments::AddPayment(const QDate& date, Money amount, TPaymentForm form, const QString& description)
{
    if (!FCanEdit)
        return false;
    TInvoiceReceivedPayment payment;
    payment.InvoiceId = FItem.Id;
    payment.PaymentDate = date;
    payment.Amount = amount;
    payment.Form = form;
    payment.Description = description.trimmed();
    // The lambda takes the payment by reference, and its Id is read afterwards to focus the new
    // row.
    if (!ChangePayment(payment, [&] { FRepository->RegisterPayment(payment, FUser); }))
        return false;
    LoadPayments(payment.Id);
    // Measured after the reload, so the new payment is included: 100.00 due, 80.00 paid and 30.00
    // added gives -10.00. The payment is kept; the user only gets a warning.
    const bool overpaid = Outstanding().Sign() < 0;
    QString status = Format(QStringLiteral("Zarejestrowano %s z dnia %s."),
                            amount.Sign() < 0 ? QStringLiteral("zwrot") : QStringLiteral("zapłatę"),
                            FormatDatePl(date));
    if (overpaid)
        status += QStringLiteral(" Uwaga: suma zapłat przekracza kwotę do zapłaty (nadpłata).");
    status += FollowUpText();
    SetStatus(status, overpaid);
    // The new rest is proposed for the next payment and the description is cleared. The date and
    // the form stay, which helps when several payments are entered in a row.
    FAmount->SetValue(Outstanding().Sign() > 0 ? Outstanding() : Money());
    FDescription->clear();
    return true;
}

// Repeats the conditions of the button's enabled state, so a direct call is held to the same
// rules. The amount comes from EnteredAmount, and the date field is ignored.
bool TfrmInvoicePayments::AddPaymentAtIssue()
{
    if (!FCanEdit || Outstanding().Sign() <= 0)
        return false;
    return AddPayment(FItem.IssueDate, EnteredAmount(), SelectedForm(), FDescription->text());
}

bool TfrmInvoicePayments::AddPaymentAtDue()
{
    if (!FCanEdit || Outstanding().Sign() <= 0 || !FItem.DueDate.isValid())
        return false;
    return AddPayment(FItem.DueDate, EnteredAmount(), SelectedForm(), FDescription->text());
}

bool TfrmInvoicePayments::DeleteSelected()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0 || FPayments[index].AtIssue)
        return false;
    // A copy, because the reload below replaces the list that the index points into.
    const TInvoiceReceivedPayment payment = FPayments[index];
    if (!ChangePayment(payment, [&] { FRepository->DeletePayment(payment.Id); }))
        return false;
    LoadPayments(0);
    SetStatus(QStringLiteral("Usunięto zapłatę.") + FollowUpText());
    return true;
}

// Defined here because the header only declares TGridBinding, and the unique_ptr needs the
// complete type to delete it.
TfrmInvoicePayments::~TfrmInvoicePayments() = default;

} // namespace vendaro
