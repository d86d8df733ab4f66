/*
 * Lets the user pick one open invoice and the amount to settle on it. The constructor builds the
 * controls, fills the grid from its own copy of the invoices and proposes an amount, which is
 * proposed again whenever the current cell moves. The button, the double click and Execute all go
 * through Choose, which checks the input and reports a refusal on the status line. A hidden column
 * ties each grid row to its place in FInvoices, so that list must stay unchanged once the grid is
 * filled.
 */
#include "windows/cashdesk/CashSettlementForm.h"

#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kMoneyFormat = QStringLiteral(",0.00");

} // namespace

TfrmCashSettlement::TfrmCashSettlement(QWidget* owner, const TCashOpenInvoices& invoices, Money limit,
                                       const QString& currency)
    : TAppCodeForm(owner, QStringLiteral("Faktura do rozliczenia"),
                   QStringLiteral("Faktury z kwotą do rozliczenia w walucie ") + currency),
      FInvoices(invoices), FLimit(limit), FCurrency(currency)
{
    setObjectName(QStringLiteral("frmCashSettlement"));
    setWindowTitle(QStringLiteral("Faktura do rozliczenia"));
    resize(900, 440);
    TAppGroup* top = AddPanel("pnlAmount", Body(), ldHorizontal);
    // Made before the grid, because the grid's focus signal leads to ProposeAmount, which writes
    // to this field.
    FAmount = AddNumber("edAmount", top, QStringLiteral("Kwota rozliczenia:"), 2, 130);
    BuildGrid(top);
    FInfo = AddLabel("lblInfo", top, QString(), true);

    QPushButton* choose = AddFooterButton("btnChoose", QStringLiteral("Wybierz"), aiOk, [this] {
        // These two are thrown away: the call only decides whether the window may close, and
        // Execute calls Choose again to fetch the values.
        TCashOpenInvoice invoice;
        Money amount;
        if (Choose(invoice, amount))
            done(mrOk);
    });
    choose->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel)->setAutoDefault(false);

    FColumns->FillList(FView, FInvoices);
    QString info = Format("Faktur: %d.", int(FInvoices.size()));
    if (FLimit > Money())
        info += QStringLiteral(" Kwota dowodu bez rozliczeń: ") + CashAmountWithCurrency(FLimit, FCurrency) + u'.';
    FInfo->setText(info);
    FInfo->setToolTip(info);
    if (!FInvoices.isEmpty())
        GridFocusRecord(FView, 0);
    // Called directly so that the first proposal does not depend on the focus signal having fired.
    ProposeAmount();
}

// Placed here, where GridBinding.h makes the type behind FColumns complete; the header only
// declares it.
TfrmCashSettlement::~TfrmCashSettlement() = default;

void TfrmCashSettlement::BuildGrid(TAppGroup* searchRow)
{
    TAppGridView* view = AddGrid("grdInvoices", Body(), 240);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCashOpenInvoice;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The row's position in FInvoices, so that search and sorting never break the mapping.
    columns.Add(QStringLiteral("Indeks"), gvtInteger, 0, [this](const TItem& item) {
        // The address difference is a valid position only for records inside FInvoices itself, not
        // for copies. Numbering starts at 1: the third invoice gives 2 + 1 = 3, and SelectedIndex
        // turns it back into 2.
        return QVariant(int(&item - FInvoices.constData()) + 1);
    }).Hidden = true;
    columns.Add(QStringLiteral("Faktura"), &TItem::Number, 140);
    columns.Add(QStringLiteral("Data wystawienia"), &TItem::IssueDate, 100);
    columns.Add(QStringLiteral("Termin płatności"), &TItem::DueDate, 100);
    columns.Add(QStringLiteral("Kontrahent"), &TItem::PartyName, 220);
    columns.Add(QStringLiteral("Należność"), &TItem::Total, 100).Format = kMoneyFormat;
    columns.Add(QStringLiteral("Zapłacono"), &TItem::Paid, 100).Format = kMoneyFormat;
    columns.Add(QStringLiteral("Do rozliczenia"), &TItem::Available, 110).Format = kMoneyFormat;
    columns.CreateColumns(view);
    FSearch = new TAppGridSearch(this, searchRow, {view}, 180);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
        TCashOpenInvoice invoice;
        Money amount;
        if (Choose(invoice, amount))
            done(mrOk);
    });
    // A view has no selection model before it has a model, and setModel installs a new one, so
    // this connection has to follow the column setup. currentChanged fires on every move of the
    // current cell, and a typed amount is then replaced by the proposal.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { ProposeAmount(); });
}

bool TfrmCashSettlement::Execute(const TCashOpenInvoices& invoices, Money limit, const QString& currency,
                                 TCashOpenInvoice& invoice, Money& amount, QWidget* owner)
{
    // Cleared first, so a cancelled picker leaves an empty invoice and a zero amount.
    invoice = {};
    amount = Money();
    InitializeAppTheme();
    TfrmCashSettlement form(owner, invoices, limit, currency);
    if (RunModal(form) != mrOk)
        return false;
    // The form is closed but still exists, so the focus and the amount can be read once more.
    return form.Choose(invoice, amount);
}

QWidget* TfrmCashSettlement::InitialFocusControl() const { return FView; }

int TfrmCashSettlement::SelectedIndex() const
{
    const int index = GridFocusedInteger(FView, FColumns->Number(0)) - 1;
    // A focused value of 0 becomes -1 and fails the range check, as does a number beyond the list.
    return index >= 0 && index < FInvoices.size() ? index : -1;
}

void TfrmCashSettlement::ProposeAmount()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    Money proposal = FInvoices[index].Available;
    // The smaller of the two wins: with 500.00 available, a limit of 200.00 proposes 200.00, while
    // a limit of 0 proposes the full 500.00.
    if (FLimit > Money() && FLimit < proposal)
        proposal = FLimit;
    FAmount->SetValue(proposal);
}

bool TfrmCashSettlement::Choose(TCashOpenInvoice& invoice, Money& amount)
{
    invoice = {};
    amount = Money();
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz fakturę na liście."), true);
        return false;
    }
    const Money value = FAmount->Value();
    if (value <= Money()) {
        SetStatus(QStringLiteral("Podaj kwotę rozliczenia większą od zera."), true);
        return false;
    }
    const TCashOpenInvoice& chosen = FInvoices[index];
    // The bound is what is left on the invoice; FLimit only shapes the proposal. An amount equal
    // to the available one passes.
    if (value > chosen.Available) {
        SetStatus(Format("Kwota rozliczenia jest większa niż do rozliczenia faktury %s (%s).", chosen.Number,
                         CashAmountWithCurrency(chosen.Available, chosen.CurrencyCode)),
                  true);
        return false;
    }
    invoice = chosen;
    amount = value;
    return true;
}

} // namespace vendaro
