/*
 * Holds the arithmetic and field checks for investments and their movements, without touching the
 * database. Signed amounts feed the balance on a day, which the repository uses to refuse
 * overdrawn investments. The validators return the first failing message as text, so the caller
 * decides how to raise it.
 */
#include "assets/construction/FixedAssetConstruction.h"

#include "base/Exceptions.h"
#include "base/Format.h"

namespace vendaro {

namespace {

const Money kMaxAmount = Money::Parse(u"999999999.99");
constexpr int kNumberMax = 30;
constexpr int kNameMax = 200;
constexpr int kNotesMax = 500;
constexpr int kDocumentMax = 100;

} // namespace

QString TFixedAssetConstruction::Caption() const { return (Number + u' ' + Name).trimmed(); }

int ConstructionItemKindCode(TConstructionItemKind kind) { return int(kind) + 1; }

TConstructionItemKind ConstructionItemKindOfCode(int code)
{
    // The check must come before the cast: an unchecked 0 would wrap to 255 in the unsigned char
    // enum. Codes 1, 2 and 3 give outlay, transfer and write-off.
    if (code < 1 || code > int(cikWriteOff) + 1)
        throw EArgumentOutOfRangeError(Format("Nieznany rodzaj ruchu środka trwałego w budowie: %d.", code));
    return TConstructionItemKind(code - 1);
}

Money ConstructionItemSignedAmount(const TFixedAssetConstructionItem& item)
{
    return item.Kind == cikOutlay ? item.Amount : -item.Amount;
}

Money ConstructionBalanceAt(const TFixedAssetConstructionItems& items, const QDate& day)
{
    // The order of the items does not matter. An invalid QDate sorts before valid ones, so without
    // the isValid test an undated movement would count on every day. An outlay of 1000 on 5 March
    // and a transfer of 400 on 10 March give 1000 on 9 March and 600 on 10 March.
    Money balance;
    for (const TFixedAssetConstructionItem& item : items)
        if (item.Date.isValid() && item.Date <= day)
            balance += ConstructionItemSignedAmount(item);
    return balance;
}

QString ValidateConstruction(const TFixedAssetConstruction& construction)
{
    const QString number = construction.Number.trimmed();
    const QString name = construction.Name.trimmed();
    if (number.isEmpty())
        return QStringLiteral("Podaj numer środka trwałego w budowie.");
    if (number.size() > kNumberMax)
        return Format("Numer może mieć najwyżej %d znaków.", kNumberMax);
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę inwestycji (środka trwałego w budowie).");
    if (name.size() > kNameMax)
        return Format("Nazwa może mieć najwyżej %d znaków.", kNameMax);
    if (!construction.StartDate.isValid())
        return QStringLiteral("Podaj datę rozpoczęcia inwestycji.");
    if (construction.Notes.trimmed().size() > kNotesMax)
        return QStringLiteral("Uwagi są za długie.");
    return {};
}

QString ValidateConstructionItem(const TFixedAssetConstructionItem& item)
{
    if (!item.Date.isValid())
        return QStringLiteral("Podaj datę ruchu.");
    if (item.Amount.Sign() <= 0 || item.Amount > kMaxAmount)
        return QStringLiteral("Podaj kwotę (większą od 0).");
    if (item.Document.trimmed().size() > kDocumentMax)
        return QStringLiteral("Numer dokumentu jest za długi.");
    if (item.Description.trimmed().size() > kNotesMax)
        return QStringLiteral("Opis jest za długi.");
    return {};
}

} // namespace vendaro
