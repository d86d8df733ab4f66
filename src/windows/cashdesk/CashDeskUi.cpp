/*
 * Supplies the helpers that the cash windows call for errors, captions, choice lists, dates,
 * footers and grids. They keep no shared state: each works on the form, view or editor passed to
 * it. Grid keys are the one lasting part, handled by an event filter that lives as long as its
 * view and runs the functions given to it.
 */
#include "windows/cashdesk/CashDeskUi.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "purchases/invoices/Purchase.h"
#include "sales/invoices/Invoice.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

// Turns Enter and Delete in a grid into calls of the two functions. The view is its parent and
// deletes it.
class TCashGridKeys : public QObject {
public:
    TCashGridKeys(QTableView* view, std::function<void()> open, std::function<void()> remove)
        : QObject(view), FOpen(std::move(open)), FRemove(std::move(remove))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries the keypad modifier, so that one is ignored. Ctrl+Enter or
        // Shift+Delete is left to the grid.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const std::function<void()>* action = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            action = &FOpen;
        else if (key->key() == Qt::Key_Delete)
            action = &FRemove;
        // An empty function counts as no action: without `remove`, Delete goes on to the grid as
        // usual.
        if (!action || !*action)
            return false;
        // The override is only accepted, so that the key press follows and comes here.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override keeps a window shortcut on the same key from taking it first.
            event->accept();
            return true;
        }
        (*action)();
        return true;
    }

private:
    std::function<void()> FOpen;
    std::function<void()> FRemove;
};

} // namespace

bool HandleCashDeskError(TAppCodeForm* form, const std::exception& error)
{
    const bool own = dynamic_cast<const ECashDeskError*>(&error) || dynamic_cast<const ECompanyError*>(&error) ||
                     dynamic_cast<const EInvoiceError*>(&error) || dynamic_cast<const EPurchaseError*>(&error) ||
                     dynamic_cast<const EPrintDocumentError*>(&error);
    // The result does not depend on the form: without one, a known error still counts as handled
    // but is shown nowhere.
    if (own && form)
        form->SetStatus(ExceptionText(error), true);
    return own;
}

QString CashCompanyCaption(const TCompany& company)
{
    // A tax number of spaces counts as none, so the caption gets no empty brackets.
    if (company.Nip.trimmed().isEmpty())
        return company.ShortName;
    return Format("%s (NIP %s)", company.ShortName, company.FormattedNip());
}

QStringList CashDeskChoiceItems(const TCashDesks& desks, bool withAll)
{
    QStringList items;
    // This item shifts the indexes by one: desk 0 is then item 1.
    if (withAll)
        items << QStringLiteral("Wszystkie kasy");
    for (const TCashDesk& desk : desks)
        items << (desk.Active ? desk.Describe() : desk.Describe() + QStringLiteral(" - nieaktywna"));
    return items;
}

QStringList CashCategoryItems(const QList<TCashCategory>& categories)
{
    QStringList items;
    // The order is kept, so an item's index is also its index in `categories`.
    for (TCashCategory category : categories)
        items << CashCategoryCaption(category);
    return items;
}

QString CashAmountWithCurrency(Money amount, const QString& currency)
{
    // For example, " eur " becomes "EUR", and a code of spaces becomes "PLN".
    const QString code = currency.trimmed().toUpper();
    return CashAmountText(amount, code.isEmpty() ? QStringLiteral("PLN") : code);
}

QDate CashEditDate(const TAppDateEdit* edit)
{
    return edit && !edit->IsEmpty() ? edit->Date() : QDate();
}

void SetCashEditDate(TAppDateEdit* edit, const QDate& date)
{
    if (!edit)
        return;
    if (date.isValid())
        edit->SetDate(date);
    else
        edit->Clear();
}

} // namespace vendaro

namespace vendaro {

void InstallCashGridKeys(QTableView* view, std::function<void()> open, std::function<void()> remove)
{
    // A second call for the same view adds another filter instead of replacing the first, and Qt
    // asks the newest one first.
    view->installEventFilter(new TCashGridKeys(view, std::move(open), std::move(remove)));
}

void AddCashEditorFooter(TAppCodeForm& form, bool canEdit, std::function<bool()> save)
{
    // Closing here never gives mrOk, so a caller that tests for it treats the record as unchanged.
    if (!canEdit) {
        form.AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
        return;
    }
    // The lambda runs long after this function returns, so it keeps a pointer to the form and its
    // own copy of `save`. When `save` fails the window stays open with the input intact.
    TAppCodeForm* window = &form;
    QPushButton* button = form.AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [window, save] {
        if (save())
            window->done(mrOk);
    });
    // Enter saves. Cancel gives up auto-default, or it would become the default button as soon as
    // it had the focus.
    button->setDefault(true);
    form.AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel)->setAutoDefault(false);
}

void EndCashRow(TAppGroup* row)
{
    if (row && row->BoxLayout())
        row->BoxLayout()->addStretch(1);
}

void ExcludeCashSummaries(QTableView* view, const QList<int>& columnNumbers, bool excluded)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    bool changed = false;
    // Unknown numbers and columns already in the wanted state are skipped, so the sums are
    // refreshed once at most, and not at all when nothing changed.
    for (int number : columnNumbers)
        if (TAppGridColumn* column = table->Column(number); column && column->SummaryExcluded() != excluded) {
            column->SetSummaryExcluded(excluded);
            changed = true;
        }
    if (changed)
        RefreshGridSummaries(view);
}

} // namespace vendaro
