/*
 * Holds the rules and arithmetic of a stocktaking sheet, working only on values in memory. A
 * sheet's value is built up from its lines: each line picks its valuation price, multiplies it by
 * the quantity and rounds, and the sheet adds the results and takes off the reductions. Validation
 * goes from the sheet's own fields to its lines and stops at the first problem, while the warnings
 * are collected separately and block nothing. The text tables follow the order of the enums and
 * also set the range of codes accepted when a stored value is turned back into an enum. Line
 * numbers are not kept up to date by adding or removing lines, so Renumber has to run before they
 * are relied on.
 */
#include "ledger/stocktaking/Inventory.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"

#include <array>
#include <functional>

namespace vendaro {

namespace {

// Indexed by the ordinal of TInventoryReason, so the order must match the enum. The table's size
// is also the highest code that InventoryReasonOfCode accepts: a reason added to the enum without
// a text here could be stored but not read back.
const std::array<const char16_t*, 9> kReasonTexts = {
    u"początek roku",
    u"koniec roku",
    u"rozpoczęcie działalności",
    u"zmiana wspólnika",
    u"zmiana proporcji udziałów",
    u"utrata prawa do ryczałtu",
    u"likwidacja działalności",
    u"spis miesięczny",
    u"zarządzony przez naczelnika urzędu skarbowego",
};

// Follows the order of TInventoryItemKind and limits InventoryItemKindOfCode in the same way.
const std::array<const char16_t*, 7> kKindTexts = {
    u"Towary handlowe", u"Materiały (surowce)", u"Półwyroby", u"Produkcja w toku",
    u"Wyroby gotowe",   u"Braki",               u"Odpady",
};

constexpr int kMaxCompiledBy = 200;
constexpr int kMaxItemName = 200;
constexpr int kMaxUnitName = 20;

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

// The accepted years are 2000 to 2099, both included.
bool InValidYear(const QDateTime& value) { return value.date().year() >= 2000 && value.date().year() <= 2099; }

// The checks of the sheet's own fields, before its lines.
QString ValidateHeader(const TInventory& s)
{
    if (s.CompanyId == 0)
        return QStringLiteral("Wybierz firmę - spis należy do firmy.");
    if (!s.Date.isValid())
        return QStringLiteral("Podaj datę, na którą sporządzono spis z natury.");
    // The two yearly reasons fix the day: a year-start sheet dated 2 January is refused, as is a
    // year-end sheet dated 30 December. The other reasons allow any valid day.
    if (s.Reason == irYearStart && (s.Date.month() != 1 || s.Date.day() != 1))
        return QStringLiteral("Spis na początek roku sporządza się na 1 stycznia.");
    if (s.Reason == irYearEnd && (s.Date.month() != 12 || s.Date.day() != 31))
        return QStringLiteral("Spis na koniec roku sporządza się na 31 grudnia.");
    // The valuation day is optional; when given, it may equal the sheet's day but not precede it.
    if (s.ValuationDate.isValid() && s.ValuationDate < s.Date)
        return QStringLiteral("Data wyceny nie może być wcześniejsza niż data spisu.");
    if (const QString times = ValidateCountTimes(s.CountStart, s.CountEnd); !times.isEmpty())
        return times;
    if (s.IncidentalIndex < Money() || s.IncidentalIndex > Money::FromInt(1000))
        return QStringLiteral("Wskaźnik kosztów ubocznych musi wynosić od 0 do 1000%.");
    if (s.Reduction22p < Money() || s.ReductionUnpaid < Money())
        return QStringLiteral("Zmniejszenia wartości spisu nie mogą być ujemne.");
    // Compared with the rounded sum of the lines. Lines worth 100 with reductions of 60 and 50 are
    // refused, since 110 is more than 100; reductions equal to the value pass and leave a net
    // value of 0.
    if (s.ItemsValue() < s.Reduction22p + s.ReductionUnpaid)
        return QStringLiteral("Zmniejszenia są większe niż wartość spisanych składników.");
    if (s.CompiledBy.size() > kMaxCompiledBy)
        return Format(QStringLiteral("Osoby sporządzające spis - najwyżej %d znaków."), kMaxCompiledBy);
    return {};
}

} // namespace

// The stored codes depend on the order of the enums. Inserting a value in the middle of one would
// change the meaning of rows already saved.
int InventoryReasonCode(TInventoryReason reason) { return int(reason) + 1; }
int InventoryItemKindCode(TInventoryItemKind kind) { return int(kind) + 1; }
int InventoryValuationCode(TInventoryValuation valuation) { return int(valuation) + 1; }

TInventoryReason InventoryReasonOfCode(int code)
{
    // Checked before the cast, so a code outside the table never becomes an enum value: 1 gives
    // irYearStart, 9 gives irTaxOffice, 0 and 10 raise.
    if (code < 1 || code > int(kReasonTexts.size()))
        throw EInventoryError(Format(QStringLiteral("Nieznana przyczyna spisu z natury: %d."), code));
    return TInventoryReason(code - 1);
}

TInventoryItemKind InventoryItemKindOfCode(int code)
{
    if (code < 1 || code > int(kKindTexts.size()))
        throw EInventoryError(Format(QStringLiteral("Nieznany rodzaj składnika spisu: %d."), code));
    return TInventoryItemKind(code - 1);
}

// Does not raise for an unknown code, unlike the two conversions above.
TInventoryValuation InventoryValuationOfCode(int code) { return code == 2 ? ivAcquisitionPrice : ivPurchasePrice; }

QString InventoryReasonText(TInventoryReason reason)
{
    const int i = int(reason);
    // A value outside the table gives an empty text instead of reading past its end.
    return i >= 0 && i < int(kReasonTexts.size()) ? Text(kReasonTexts[size_t(i)]) : QString();
}

QString InventoryItemKindText(TInventoryItemKind kind)
{
    const int i = int(kind);
    return i >= 0 && i < int(kKindTexts.size()) ? Text(kKindTexts[size_t(i)]) : QString();
}

QString InventoryValuationText(TInventoryValuation valuation)
{
    return valuation == ivAcquisitionPrice ? QStringLiteral("Ceny nabycia (zakup + wskaźnik kosztów ubocznych)")
                                           : QStringLiteral("Ceny zakupu");
}

bool InventoryKindUsesIndex(TInventoryItemKind kind) { return kind == iikGoods || kind == iikMaterials; }

// ---- values ------------------------------------------------------------------

Money TInventoryItem::ValuationPrice(TInventoryValuation valuation, Money index) const
{
    if (Foreign)
        return Money();
    // With an index of 5, a price of 9.99 becomes 9.99 × 105 / 100 = 10.4895, rounded to 10.49.
    // When the index is zero or the kind does not take it, the price is returned as entered,
    // without rounding.
    if (valuation == ivAcquisitionPrice && InventoryKindUsesIndex(Kind) && !index.IsZero())
        return MulDivToGrosz(UnitPrice, Money::FromInt(100) + index, Money::FromInt(100));
    return UnitPrice;
}

Money TInventoryItem::Value(TInventoryValuation valuation, Money index) const
{
    // The quantity multiplies the price already rounded by ValuationPrice: 100 units at 9.99 with
    // an index of 5 give 100 × 10.49 = 1049.00, not the 1048.95 of an unrounded price.
    if (Foreign)
        return Money();
    // The exact product rounded once: a price of four places never rounds twice.
    return MulDivToGrosz(Quantity, ValuationPrice(valuation, index), Money::FromInt(1));
}

void TInventory::InitNew(int companyId, const QDate& date, TInventoryReason reason)
{
    *this = TInventory();
    // The assignment above also clears the id, the version and the lines, so the sheet counts as
    // new when it is saved.
    CompanyId = companyId;
    Date = date;
    ValuationDate = date;
    Reason = reason;
    Valuation = ivPurchasePrice;
}

void TInventory::RemoveItemAt(int index)
{
    if (index < 0 || index >= ItemCount())
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index, ItemCount() - 1));
    // The remaining lines keep their old numbers until Renumber is called.
    Items.removeAt(index);
}

int TInventory::Renumber()
{
    for (int i = 0; i < Items.size(); ++i)
        Items[i].No = i + 1;
    return ItemCount();
}

Money TInventory::ItemsValue() const
{
    // Lines are rounded before they are added, so the total agrees with the line values shown one
    // by one.
    Money sum;
    for (const TInventoryItem& item : Items)
        sum += item.Value(Valuation, IncidentalIndex);
    return sum;
}

Money TInventory::NetValue() const
{
    const Money net = ItemsValue() - (Reduction22p + ReductionUnpaid);
    // ValidateInventory refuses reductions above the lines' value, but this can be called on a
    // sheet that has not been checked, and then the floor of 0 applies.
    return net < Money() ? Money() : net;
}

QString TInventory::Caption(bool iso) const
{
    const QString day = iso ? Date.toString(QStringLiteral("yyyy-MM-dd")) : FormatDatePl(Date);
    return Format(QStringLiteral("Spis z natury na %s (%s)"), day, InventoryReasonText(Reason));
}

QString TInventory::ClosingText() const
{
    return Format(QStringLiteral("Spis zakończono na pozycji %d."), ItemCount());
}

bool TInventory::IsOpeningOf(int year) const
{
    // The two dates count whatever the sheet's reason: one of 31 December 2024 opens 2025 even if
    // it was made as a monthly one. Only a start of activity may fall on another day of the year.
    return Date == QDate(year, 1, 1) || Date == QDate(year - 1, 12, 31)
        || (Reason == irActivityStart && Date.isValid() && Date.year() == year);
}

// ---- checks -----------------------------------------------------------------

QString ValidateInventoryItem(const TInventoryItem& item)
{
    // Name and unit are measured after trimming, so a text of spaces alone counts as missing.
    const QString name = item.Name.trimmed();
    const QString unit = item.UnitName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("podaj nazwę składnika.");
    if (name.size() > kMaxItemName)
        return Format(QStringLiteral("nazwa może mieć najwyżej %d znaków."), kMaxItemName);
    if (unit.isEmpty())
        return QStringLiteral("podaj jednostkę miary.");
    if (unit.size() > kMaxUnitName)
        return Format(QStringLiteral("jednostka miary może mieć najwyżej %d znaków."), kMaxUnitName);
    if (item.Quantity <= Money() || item.Quantity > Money::FromInt(999999999))
        return QStringLiteral("ilość musi być większa od zera.");
    if (item.UnitPrice < Money())
        return QStringLiteral("cena nie może być ujemna.");
    if (item.Foreign && item.ForeignOwner.trimmed().isEmpty())
        return QStringLiteral("towar obcy - podaj, czyją stanowi własność.");
    // An item owned by someone else must carry its owner and no price; a price typed in is refused
    // rather than ignored.
    if (item.Foreign && !item.UnitPrice.IsZero())
        return QStringLiteral("towarów obcych nie wycenia się - cena musi być pusta.");
    // A purchase price of 0 means that none was given. With a unit price of 10, a purchase price
    // of 12 or 10 passes and 8 is refused.
    if (!item.PurchasePrice.IsZero() && item.PurchasePrice < item.UnitPrice)
        return QStringLiteral("cena zakupu podaje się przy wycenie niższej niż cena zakupu (§ 22 ust. 8).");
    return {};
}


QString ValidateInventory(const TInventory& inventory)
{
    if (const QString header = ValidateHeader(inventory); !header.isEmpty())
        return header;
    // The number in the message comes from the place in the list, not from the line's No, so it is
    // right even before Renumber.
    for (int i = 0; i < inventory.Items.size(); ++i)
        if (const QString line = ValidateInventoryItem(inventory.Items[i]); !line.isEmpty())
            return Format(QStringLiteral("Pozycja %d: "), i + 1) + line;
    return {};
}

QString ValidateCountTimes(const QDateTime& countStart, const QDateTime& countEnd)
{
    // Each time is checked only when given, so a count that has started but not ended passes.
    // Equal start and end pass as well.
    if ((countStart.isValid() && !InValidYear(countStart)) || (countEnd.isValid() && !InValidYear(countEnd)))
        return QStringLiteral("Początek albo koniec spisu ma nieprawidłową datę.");
    if (countStart.isValid() && countEnd.isValid() && countStart > countEnd)
        return QStringLiteral("Koniec spisu jest wcześniejszy niż jego początek.");
    return {};
}

QStringList InventoryWarnings(const TInventory& inventory)
{
    QStringList warnings;
    // For a sheet of 1 January, a valuation on 15 January is 14 days later and gives no warning;
    // 16 January does.
    if (inventory.ValuationDate.isValid() && inventory.Date.isValid()
        && inventory.Date.daysTo(inventory.ValuationDate) > 14)
        warnings << QStringLiteral("Wycena później niż 14 dni od zakończenia spisu (§ 22 ust. 7 rozporządzenia).");
    if (inventory.Items.isEmpty())
        warnings << QStringLiteral("Spis nie ma pozycji - wartość spisu wynosi 0 zł.");
    for (const TInventoryItem& item : inventory.Items)
        if (!item.Foreign && item.UnitPrice.IsZero()) {
            // Only the first line priced at zero is reported. It is named by its No, so the sheet
            // should be numbered beforehand.
            warnings << Format(QStringLiteral("Pozycja %d (%s) ma cenę 0 zł."), item.No, item.Name);
            break;
        }
    return warnings;
}

// ---- lists -------------------------------------------------------------------

int InventoryCount(const TInventoryArray& inventories) { return int(inventories.size()); }

void AppendInventory(TInventoryArray& inventories, const TInventory& inventory) { inventories.append(inventory); }

int IndexOfInventory(const TInventoryArray& inventories, int id)
{
    for (int i = 0; i < inventories.size(); ++i)
        if (inventories[i].Id == id)
            return i;
    return -1;
}

bool FindOpeningInventory(const TInventoryArray& inventories, int year, TInventory& inventory)
{
    const QDate yearStart(year, 1, 1);
    const QDate yearBefore(year - 1, 12, 31);
    // The order of the conditions is the order of preference.
    const std::array<std::function<bool(const TInventory&)>, 3> passes = {
        [&](const TInventory& s) { return s.Date == yearStart; },
        [&](const TInventory& s) { return s.Date == yearBefore; },
        [&](const TInventory& s) { return s.Reason == irActivityStart && s.Date.isValid() && s.Date.year() == year; },
    };
    // The conditions form the outer loop: a sheet of 1 January wins over one of 31 December even
    // when it stands later in the list.
    for (const auto& matches : passes)
        for (const TInventory& s : inventories)
            if (matches(s)) {
                inventory = s;
                return true;
            }
    inventory = TInventory();
    return false;
}

bool FindInventoryOn(const TInventoryArray& inventories, const QDate& day, TInventory& inventory)
{
    const TInventory* found = nullptr;
    // No early exit, so when several sheets share the day the last one in the list is taken.
    for (const TInventory& s : inventories)
        if (s.Date == day)
            found = &s;
    inventory = found ? *found : TInventory();
    return found != nullptr;
}

Money IncidentalCostIndex(Money purchases, Money incidentalCosts)
{
    // Also keeps the division below away from a zero or negative divisor.
    if (purchases <= Money())
        return Money();
    // costs × 100 / purchases in ten-thousandths: the raw quotient of the two
    // raw amounts scaled by 100 × 10 000.
    return Money::FromRaw(MulDiv(incidentalCosts.Raw(), 100 * 10000, purchases.Raw(), 1, TRoundingMode::HalfEven));
}

} // namespace vendaro
