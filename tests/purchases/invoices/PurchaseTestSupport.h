#pragma once
// Small builders for purchase tests: amounts from text, lines and invoices in one call.
#include "purchases/invoices/Purchase.h"

#include <ostream>

namespace vendaro {
// Amounts in failure messages as text, not bytes.
inline void PrintTo(const Money& value, std::ostream* os)
{
    *os << value.ToString().toStdString();
}
} // namespace vendaro

namespace vendaro::test {

inline Money M(const char* text)
{
    return Money::Parse(QString::fromLatin1(text));
}

inline TPurchaseLine Line(const char* name, const char* rate, const char* net, const char* vat,
                          TPurchaseLineUse use = pluGoods)
{
    return NewPurchaseLine(QString::fromUtf8(name), QString::fromLatin1(rate), M(net), M(vat), use);
}

// An approved PLN invoice with a number and supplier, issued and received on `date`.
inline TPurchaseInvoice Invoice(const QDate& date = QDate(2026, 3, 10))
{
    TPurchaseInvoice p = NewPurchaseInvoice(1, date);
    p.Number = QStringLiteral("FV/1/2026");
    p.SupplierName = QStringLiteral("Dostawca sp. z o.o.");
    return p;
}

inline TPurchaseInvoice InvoiceWithLines(const QList<TPurchaseLine>& lines, const QDate& date = QDate(2026, 3, 10))
{
    TPurchaseInvoice p = Invoice(date);
    for (const TPurchaseLine& l : lines)
        p.Lines.append(l);
    return p;
}

} // namespace vendaro::test
