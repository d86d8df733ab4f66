#pragma once
// What the cash desk windows share: which errors they show on their status
// line, the window subtitle, the desk and category lists, amounts with their
// currency and the dates of date editors.
#include "finance/cashdesk/CashDesk.h"

#include <QStringList>
#include <exception>
#include <functional>

class QTableView;

namespace vendaro {

class TAppCodeForm;
struct TPrintDocument;
class TAppGroup;
class TAppDateEdit;
struct TCompany;

// True for the errors of the cash desk, the company, invoices, purchases and
// print documents (subclasses included); their message then goes to the
// window's status line as an error. False for anything else, which the
// caller raises again.
// Asks a yes/no question; true for yes.
using TCashConfirmFunc = std::function<bool(const QString& question)>;
// Shows a printout.
using TCashPrintProc = std::function<void(const TPrintDocument& document)>;

// The footer of a cash editor: "Zapisz" (closing with OK when `save` passes)
// and "Anuluj" when editing is allowed, else "Zamknij" alone.
void AddCashEditorFooter(TAppCodeForm& form, bool canEdit, std::function<bool()> save);

bool HandleCashDeskError(TAppCodeForm* form, const std::exception& error);
// The short name, with "(NIP ...)" when the company has one.
QString CashCompanyCaption(const TCompany& company);
// "Wszystkie kasy" first when asked, then each desk (" - nieaktywna" after an inactive one).
QStringList CashDeskChoiceItems(const TCashDesks& desks, bool withAll);
QStringList CashCategoryItems(const QList<TCashCategory>& categories);
// The amount with the trimmed, upper-cased code; PLN for a blank one.
QString CashAmountWithCurrency(Money amount, const QString& currency);
// The editor's day; a null date when it is empty.
QDate CashEditDate(const TAppDateEdit* edit);
// Shows the day; a null date empties the editor.
void SetCashEditDate(TAppDateEdit* edit, const QDate& date);

// The display of the money columns of the cash grids.
inline const QString kCashMoneyFormat = QStringLiteral(",0.00");
// Enter in the grid runs `open` and Delete runs `remove` (when given); the key
// goes no further, so Enter never presses the window's default button.
void InstallCashGridKeys(QTableView* view, std::function<void()> open, std::function<void()> remove = nullptr);
// Ends a row of fixed-width controls: the free room stays at its end
// instead of widening the captions.
void EndCashRow(TAppGroup* row);
// Leaves the grid's columns of these numbers out of its footer sums (balances add up to nothing).
void ExcludeCashSummaries(QTableView* view, const QList<int>& columnNumbers, bool excluded = true);

} // namespace vendaro
