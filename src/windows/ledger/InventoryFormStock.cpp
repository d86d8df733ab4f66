// The sheet window's actions that reach beyond the sheet: the incidental-cost
// index from the KPiR, and the lines filled from and reconciled with
// warehouse stock through the stock link.
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/repository/LedgerRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridFormat.h"
#include "windows/ledger/InventoryForm.h"

#include <QComboBox>
#include <QScopedValueRollback>

namespace vendaro {

// Fetches the index for the sheet's year up to its month and puts it into the editor, switching
// the method to acquisition price. Nothing is stored; the new values reach the ledger only with
// the next save.
void TfrmInventory::ComputeIndex()
{
    ReadEditors();
    if (!FInventory.Date.isValid()) {
        SetStatus(QStringLiteral("Podaj datę spisu."), true);
        return;
    }
    int year = FInventory.Date.year();
    int month = FInventory.Date.month();
    // A sheet of 1 January closes the year before: its index is that year's.
    if (month == 1 && FInventory.Date.day() == 1) {
        // A sheet of 1 January 2024 asks for December 2023, while one of 2 January 2024 asks for
        // January 2024. Here the date alone decides, whatever the reason chosen.
        --year;
        month = 12;
    }
    Money index;
    try {
        index = FRepository->IncidentalIndex(FInventory.CompanyId, year, month);
    } catch (const ELedgerError& error) {
        SetStatus(error.Message(), true);
        return;
    } catch (const ECompanyError& error) {
        SetStatus(error.Message(), true);
        return;
    }
    {
        // Index and method change together, so the signals are held back and the lines are valued
        // once for the final pair rather than in between with only one of them new.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FIndex->SetValue(index);
        FValuation->setCurrentIndex(int(ivAcquisitionPrice));
    }
    // The lines stay: only their prices and values follow the new index.
    ValuesChanged();
    SetStatus(Format("Wskaźnik kosztów ubocznych z KPiR (styczeń - %s %d): %s%%.", PolishMonthName(month), year,
                     FormatGridNumber(index, QStringLiteral("0.####"))));
}

// Replaces all lines with the company's stock at the end of the stock day. The stock is collected
// and the question answered before Items is touched, so every return of false leaves the lines as
// they were.
bool TfrmInventory::FillFromStock()
{
    const TInventoryStockSource source = InventoryStockSource();
    if (!FCanEdit || !source.Items)
        return false;
    ReadEditors();
    if (!FInventory.Date.isValid()) {
        SetStatus(QStringLiteral("Podaj datę spisu."), true);
        return false;
    }
    const QDate day = InventoryStockDay(FInventory);
    const QString dayText = FormatDatePl(day);
    // An error of the warehouse goes to the program's handling: the sheet is
    // untouched until the lines are in hand.
    TInventoryItemArray kept;
    int skipped = 0;
    for (const TInventoryItem& item : source.Items(FInventory.CompanyId, day)) {
        // Only quantities above zero become lines; the rest are counted so that the status can
        // mention them.
        if (item.Quantity > Money())
            kept.append(item);
        else
            ++skipped;
    }
    // Tested before the question, so an empty warehouse can never clear a sheet that already has
    // lines.
    if (kept.isEmpty()) {
        SetStatus(Format("W magazynie nie ma towarów na stanie na koniec dnia %s.", dayText), true);
        return false;
    }
    // A sheet without lines is filled without asking. With lines present, a missing confirm hook
    // counts as No.
    if (FInventory.ItemCount() > 0
        && !(FConfirmFunc
             && FConfirmFunc(Format("Zastąpić pozycje spisu (%d) stanem magazynu na koniec dnia %s (towarów: %d)?",
                                    FInventory.ItemCount(), dayText, int(kept.size())),
                             QStringLiteral("Zastąp"))))
        return false;
    FInventory.Items = kept;
    RenderItems(0);
    QString status = Format("Wczytano pozycje ze stanu magazynu na koniec dnia %s: %d (ceny - ostatnie ceny zakupu). "
                            "Sprawdź ilości ze spisem, a przy cenie rynkowej niższej od ceny zakupu popraw cenę (§ 22).",
                            dayText, int(kept.size()));
    if (skipped > 0)
        status += Format(" Pominięto towary ze stanem ujemnym: %d.", skipped);
    SetStatus(status, skipped > 0);
    return true;
}

// Saves the sheet, previews the differences, asks, and then lets the stock link issue the
// documents. A No or an error after the first step returns false, yet the sheet remains saved.
bool TfrmInventory::ReconcileStock()
{
    const TInventoryStockSource source = InventoryStockSource();
    if (!FCanEdit || !source.Preview || !source.Reconcile)
        return false;
    if (!Save())
        return false;
    // Worked out after Save, which has read the editors; taken earlier, it could miss a date or
    // reason just typed.
    const QDate day = InventoryStockDay(FInventory);
    const QString dayText = FormatDatePl(day);
    TInventoryStockReconciliation result;
    QString note;
    try {
        const TInventoryStockReconciliation preview = source.Preview(FInventory, day);
        if (preview.Unlinked >= 1)
            note = Format(" Pozycje wpisane ręcznie, spoza kartoteki magazynu (%d), nie są rozliczane.", preview.Unlinked);
        // The question appears only when there are differences. Without them Reconcile still runs,
        // and its result decides the final message.
        if (preview.HasDifferences
            && !(FConfirmFunc
                 && FConfirmFunc(Format("Rozliczyć spis z magazynem (stan na koniec dnia %s)? Różnice: %s. Nadwyżki "
                                        "trafią do magazynu przyjęciem wewnętrznym (PW), niedobory - rozchodem "
                                        "wewnętrznym (RW).%s",
                                        dayText, preview.Text, note),
                                 QStringLiteral("Rozlicz"))))
            return false;
        result = source.Reconcile(FInventory, day, FLogin);
    } catch (const std::exception& error) {
        SetStatus(QStringLiteral("Nie rozliczono spisu z magazynem: ") + ExceptionText(error), true);
        return false;
    }
    if (result.HasDifferences)
        SetStatus(Format("Rozliczono spis z magazynem: %s - dokumenty %s.", result.Text, result.Documents) + note);
    else
        SetStatus(Format("Stan magazynu na koniec dnia %s jest zgodny ze spisem - bez dokumentów.", dayText) + note);
    return true;
}

} // namespace vendaro
