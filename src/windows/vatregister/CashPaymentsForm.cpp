/*
 * Shows one company's cash-method invoices for a chosen year and lets the user open their payments
 * or ask for the buyer's VAT status. LoadYear is the single place that fills FInvoices, the grid
 * and the summary, and the actions that change data end in it. The selected row is turned into an
 * index into FInvoices, which holds only until the next load. The register is borrowed and must
 * outlive the window, while the invoice repository is owned and works over the register's
 * connection.
 */
#include "windows/vatregister/CashPaymentsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/InvoicePaymentsForm.h"
#include "windows/vatregister/CashPaymentHooks.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zapłaty - metoda kasowa VAT");

// An unknown status is worded by the 180th day: if that day is today or earlier it reads
// "nieustalony", if it is still ahead "niesprawdzony". With the 180th day on 10 June, the wording
// changes on 10 June itself.
QString BuyerStatusText(const TVatCashInvoice& i)
{
    if (!i.StatusKnown)
        return i.Day180 <= Clock::Today() ? QStringLiteral("nieustalony") : QStringLiteral("niesprawdzony");
    return i.BuyerActive ? QStringLiteral("czynny VAT") : QStringLiteral("nieczynny VAT");
}

} // namespace

TfrmCashPayments::TfrmCashPayments(QWidget* owner, TVatRegisterRepository* vatRegister, const TCompany& company,
                                   const TUser& user)
    : TAppCodeForm(owner, kTitle), FRegister(vatRegister), FCompany(company), FUser(user)
{
    // Stops before the first use of the register; further down its connection is taken without
    // another test.
    if (!vatRegister)
        throw EArgumentNilError(QStringLiteral("Okno zapłat metody kasowej wymaga ewidencji VAT."));
    setObjectName(QStringLiteral("frmCashPayments"));
    resize(1100, 560);
    // Either right is enough. The result is passed to the payments window and also governs the
    // buyer status button.
    FCanEdit = user.HasPermission(QStringLiteral("INVOICES"), upEdit) || user.HasPermission(QStringLiteral("INVOICES"), upAdd);
    TAppGroup* top = AddPanel("pnlYear", Body(), ldHorizontal);
    FYear = new QSpinBox;
    FYear->setObjectName(QStringLiteral("edYear"));
    FYear->setRange(2020, 2100);
    FYear->setValue(Clock::Today().year());
    AddItem(top, FYear, QStringLiteral("Rok dostawy:"));
    // Only this button loads the year typed in the box; changing the box alone does not touch the
    // list.
    AddButton("btnRefresh", top, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadYear(FYear->value()); });
    top->BoxLayout()->addStretch(1);
    AddLabel("lblInfo", Body(),
             QStringLiteral("Podatek z faktury rozliczanej metodą kasową powstaje z dniem zapłaty, w części "
                            "zapłaconej. Gdy nabywca nie był czynnym podatnikiem VAT w dniu dostawy, niezapłacona reszta "
                            "wchodzi do ewidencji w miesiącu 180. dnia od dostawy."),
             true);
    FView = AddGrid("grdInvoices", Body(), 300);
    GridPrepareView(FView);
    // Must stay the first column: LoadYear finds the selected invoice again through column number
    // 0. It is hidden because the user has no use for the id.
    FColumns.Add(QStringLiteral("Id"), &TVatCashInvoice::InvoiceId, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Numer"), &TVatCashInvoice::Number, 130);
    FColumns.Add(QStringLiteral("Dostawa"), &TVatCashInvoice::DeliveryDay, 95);
    FColumns.Add(QStringLiteral("Nabywca"), &TVatCashInvoice::BuyerName, 170);
    FColumns.Add(QStringLiteral("NIP"), &TVatCashInvoice::BuyerTaxId, 95);
    FColumns.Add(QStringLiteral("Brutto"), &TVatCashInvoice::Gross, 95);
    FColumns.Add(QStringLiteral("Zapłacono"), &TVatCashInvoice::Paid, 95);
    // What is left is computed from the invoice when the grid is filled, so it needs a function
    // and a stated type in place of a field.
    FColumns.Add(QStringLiteral("Pozostało"), gvtCurrency, 95,
                 [](const TVatCashInvoice& i) -> QVariant { return QVariant::fromValue(i.Rest()); });
    FColumns.Add(QStringLiteral("Waluta"), &TVatCashInvoice::CurrencyCode, 60);
    FColumns.Add(QStringLiteral("Status VAT"), gvtString, 115,
                 [](const TVatCashInvoice& i) -> QVariant { return BuyerStatusText(i); });
    FColumns.Add(QStringLiteral("180. dzień"), &TVatCashInvoice::Day180, 95);
    FColumns.Add(QStringLiteral("Miesiące VAT"), gvtString, 150,
                 [](const TVatCashInvoice& i) -> QVariant { return i.VatMonths.join(QStringLiteral(", ")); });
    FColumns.CreateColumns(FView);
    // Connected once the columns exist; each move to another cell sets the buttons again.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FPaymentsButton = AddButton("btnPayments", buttons, QStringLiteral("Zapłaty"), aiExchangeRate, [this] {
        // The list is read again only when the payments window reports a change, as paid amounts
        // and VAT months may then differ.
        if (EditPayments())
            LoadYear(FYear->value());
    });
    FStatusButton = AddButton("btnBuyerStatus", buttons, QStringLiteral("Sprawdź status nabywcy"), aiRefresh,
                              [this] { CheckBuyerStatus(); });
    buttons->BoxLayout()->addStretch(1);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    FInvoiceRepository = std::make_unique<TInvoiceRepository>(&FRegister->Connection(), company.Id);
    TVatRegisterRepository* vat = FRegister;
    const QString login = user.Login;
    const bool canEdit = FCanEdit;
    // The default editor builds both hooks anew for each call over the same register. They have no
    // owner of their own and rely on the register outliving this window.
    PaymentsEditor = [this, vat, login, canEdit](TInvoiceRepository* repository, const TInvoiceListItem& item) {
        return TfrmInvoicePayments::Execute(repository, item, login, canEdit, CashPaymentCheck(vat),
                                            CashPaymentsChanged(vat), this);
    };
    SetTitle(kTitle, company.ShortName);
}

TfrmCashPayments::~TfrmCashPayments() = default;

void TfrmCashPayments::Execute(TVatRegisterRepository* vatRegister, const TCompany& company, const TUser& user,
                               QWidget* owner)
{
    // Without an owner the dialog belongs to the main window. The constructor leaves the list
    // empty, so the year is loaded before the modal loop starts.
    TfrmCashPayments form(owner ? owner : AppMainWindow(), vatRegister, company, user);
    form.LoadYear(Clock::Today().year());
    RunModal(form);
}

void TfrmCashPayments::LoadYear(int year)
{
    // The invoice id is remembered, not the row, since the same invoice may stand in another row
    // after loading. It has to be read before FInvoices is replaced; 0 stands for no selection.
    const int selected = SelectedIndex() >= 0 ? FInvoices[SelectedIndex()].InvoiceId : 0;
    if (FYear->value() != year)
        FYear->setValue(year);
    FInvoices = FRegister->CashInvoices(FCompany.Id, year);
    FColumns.FillList(FView, FInvoices);
    if (selected != 0)
        GridLocateInteger(FView, selected, FColumns.Number(0));
    Money gross, paid;
    for (const TVatCashInvoice& i : FInvoices) {
        gross += i.Gross;
        paid += i.Paid;
    }
    FSummary->setText(Format("Faktur: %d, brutto: %s, zapłacono: %s, pozostało: %s.", int(FInvoices.size()),
                             FormatAmountPl(gross), FormatAmountPl(paid), FormatAmountPl(gross - paid)));
    // Called directly because refilling the grid need not move the current cell, yet the selection
    // may have gone, as in a year without invoices.
    UpdateControls();
}

// A focused row beyond the loaded list counts as none: with 3 invoices, rows 0 to 2 are returned
// and row 3 gives -1. Callers may therefore index FInvoices with any result that is not negative.
int TfrmCashPayments::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    return row >= 0 && row < FInvoices.size() ? row : -1;
}

// The payments window wants a TInvoiceListItem, which the register does not supply, so the invoice
// is looked up in the invoice repository. Nothing reloads FInvoices in here, which keeps the
// reference to the selected invoice valid; the button's handler reloads afterwards.
bool TfrmCashPayments::EditPayments()
{
    const int index = SelectedIndex();
    if (index < 0 || !PaymentsEditor)
        return false;
    const TVatCashInvoice& invoice = FInvoices[index];
    TInvoiceListFilter filter;
    filter.DateFrom = invoice.IssueDate;
    filter.DateTo = invoice.IssueDate;
    filter.Text = invoice.Number;
    // Issue date and number only narrow the list; the id decides, so another invoice that fits the
    // filter is never opened.
    for (const TInvoiceListItem& item : FInvoiceRepository->List(filter))
        if (item.Id == invoice.InvoiceId)
            return PaymentsEditor(FInvoiceRepository.get(), item);
    SetStatus(Format("Nie znaleziono faktury %s.", invoice.Number), true);
    return false;
}

bool TfrmCashPayments::CheckBuyerStatus()
{
    const int index = SelectedIndex();
    if (index < 0)
        return false;
    QString message;
    // The id is taken before LoadYear replaces the list. The list is loaded again after a failure
    // as well, and the message is shown either way, as an error when the check did not succeed.
    const bool ok = FRegister->CheckBuyerStatus(FInvoices[index].InvoiceId, message);
    LoadYear(FYear->value());
    SetStatus(message, !ok);
    return ok;
}

void TfrmCashPayments::UpdateControls()
{
    const bool selected = SelectedIndex() >= 0;
    // A selection is enough to open the payments, because that window receives FCanEdit itself.
    // Asking for the status needs the right here.
    SetControlEnabled(FPaymentsButton, selected);
    SetControlEnabled(FStatusButton, selected && FCanEdit);
}

} // namespace vendaro
