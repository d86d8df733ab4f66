/*
 * Gives access to settlements and surpluses kept by another module, through factories registered
 * at run time, and holds the helpers for picking and summing surpluses. A caller registers a
 * factory first; creating a source then calls it with the connection, and without one the result
 * is null. Currency codes pass through a single normalising function, so the helpers can compare
 * them directly.
 */
#include "finance/settlements/SettlementSource.h"

#include "finance/settlements/SettlementSurplus.h"
#include "core/print/PrintDocument.h"
#include "finance/settlements/SettlementText.h"

#include <QStringList>
#include <algorithm>

namespace vendaro {

// Folds a-z to upper case and compares code units, independent of the locale. Letters such as "ł"
// and "Ł" stay different and sort after "Z". When one text is the beginning of the other, the
// shorter goes first: "ab" comes before "ABC".
int CompareTextAscii(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - (u'a' - u'A'));
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - (u'a' - u'A'));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A code of blanks counts as missing and gives "PLN"; " eur " gives "EUR".
QString SettlementCurrency(const QString& code)
{
    const QString trimmed = code.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("PLN") : AsciiUpper(trimmed);
}

TSettlementSourcePayment TSettlementSourcePayment::Make(const QDate& paymentDate, Money amount)
{
    return TSettlementSourcePayment{paymentDate, amount};
}

QString TSettlementSourceItem::Currency() const { return SettlementCurrency(CurrencyCode); }

void AddSourcePayment(TSettlementSourcePayments& payments, const TSettlementSourcePayment& payment)
{
    payments.append(payment);
}

void AddSourceItem(TSettlementSourceItems& items, const TSettlementSourceItem& item) { items.append(item); }

void RegisterSettlementSource(TSettlementSourceFactory factory)
{
    FillProvider<SettlementSourceProvider>(std::move(factory));
}

void UnregisterSettlementSource() { ClearProvider<SettlementSourceProvider>(); }

ISettlementSourcePtr CreateSettlementSource(TDbConnection& connection)
{
    // Having no factory is a normal state, so callers must be ready for a null source.
    const TSettlementSourceFactory& factory = Provider<SettlementSourceProvider>();
    return factory ? factory(connection) : nullptr;
}

ISettlementSourcePtr SettlementSourceFor(TDbConnection& connection, int companyId, const QDate& asOf)
{
    ISettlementSourcePtr source = CreateSettlementSource(connection);
    // The source is asked about the company and day only when it exists. Null therefore means
    // either no source or one that does not handle this case.
    return source && source->Handles(companyId, asOf) ? source : nullptr;
}

// ---- surpluses ---------------------------------------------------------------------------

QString TSettlementSurplus::Currency() const { return SettlementCurrency(CurrencyCode); }

void RegisterSettlementSurplusSource(TSettlementSurplusSourceFactory factory)
{
    FillProvider<SettlementSurplusSourceProvider>(std::move(factory));
}

void UnregisterSettlementSurplusSource() { ClearProvider<SettlementSurplusSourceProvider>(); }

ISettlementSurplusSourcePtr CreateSettlementSurplusSource(TDbConnection& connection)
{
    const TSettlementSurplusSourceFactory& factory = Provider<SettlementSurplusSourceProvider>();
    return factory ? factory(connection) : nullptr;
}

void AddSurplus(TSettlementSurpluses& surpluses, const TSettlementSurplus& surplus) { surpluses.append(surplus); }

TSettlementSurpluses SurplusesOfSide(const TSettlementSurpluses& surpluses, bool receivable)
{
    TSettlementSurpluses side;
    for (const TSettlementSurplus& s : surpluses)
        if (s.Receivable == receivable)
            side.append(s);
    return side;
}

// Letter case is kept, so letters in two ids must agree exactly to match.
QString SurplusTaxIdKey(const QString& taxId)
{
    QString key = taxId.trimmed();
    key.remove(u'-');
    key.remove(u' ');
    return key;
}

TSettlementSurpluses SurplusesOfCounterparty(const TSettlementSurpluses& surpluses, const QString& taxId,
                                             const QString& name)
{
    const QString key = SurplusTaxIdKey(taxId);
    const QString trimmedName = name.trimmed();
    TSettlementSurpluses found;
    for (const TSettlementSurplus& s : surpluses) {
        const QString own = SurplusTaxIdKey(s.TaxId);
        // With a tax id given, only that id decides and the name is ignored. Without one, the name
        // is compared, but just among surpluses that have no id themselves, so a namesake with an
        // id is not picked up.
        const bool match = !key.isEmpty() ? own == key
                                          : own.isEmpty() && SameTextAscii(s.Counterparty.trimmed(), trimmedName);
        if (match)
            found.append(s);
    }
    return found;
}

Money SurplusSum(const TSettlementSurpluses& surpluses, const QString& currency)
{
    const QString code = SettlementCurrency(currency);
    Money sum;
    // Both codes are already normalised, so plain equality is enough. Negative amounts are
    // included in the sum.
    for (const TSettlementSurplus& s : surpluses)
        if (s.Currency() == code)
            sum += s.Amount;
    return sum;
}

QString SurplusAmountsText(const TSettlementSurpluses& surpluses)
{
    // Currencies keep the order in which a positive amount first occurs. The sum then takes all
    // amounts of that currency: 100 and -30 in PLN show 70, while a currency holding just -30 is
    // not listed.
    QStringList currencies;
    for (const TSettlementSurplus& s : surpluses)
        if (s.Amount > Money() && !currencies.contains(s.Currency()))
            currencies.append(s.Currency());
    QStringList parts;
    for (const QString& currency : currencies)
        parts.append(FormatAmount(SurplusSum(surpluses, currency)) + u' ' + currency);
    return parts.join(QStringLiteral(", "));
}

} // namespace vendaro
