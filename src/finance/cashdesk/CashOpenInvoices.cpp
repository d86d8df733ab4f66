// The invoices a cash document may settle. Only the candidates leave the
// database: issued sales invoices (purchases not rejected) in the document's
// currency, of its contractor, that are not settled to the last grosz or that
// the document already holds. The amounts themselves are decided here, exactly.
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "finance/cashdesk/CashDeskInternal.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <algorithm>

namespace vendaro {

using namespace cashdesk;

namespace {

// " OR x.id IN (:trzymana0, :trzymana1)" for the invoices the document holds; empty without any.
QString HeldCondition(int count, const QString& alias)
{
    if (count == 0)
        return {};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral(":trzymana") + QString::number(i);
    return QStringLiteral(" OR ") + alias + QStringLiteral(".id IN (") + names.join(QStringLiteral(", ")) + u')';
}

// The currency of an invoice compared as the document's: trimmed, upper case, PLN when blank.
const QString kCurrencyCondition = QStringLiteral(
    "(UPPER(TRIM(f.waluta)) = :waluta OR (:pln = 1 AND (f.waluta IS NULL OR TRIM(f.waluta) = '')))");
const QString kContractorCondition =
    QStringLiteral(" AND (f.id_kontrahent = :id_kontrahent OR f.id_kontrahent IS NULL OR f.id_kontrahent = 0)");
// Only a sieve: a remainder of less than half a ten-thousandth is no remainder
// at the four places amounts keep, whatever a floating SUM made of it.
const QString kOpenSieve = QStringLiteral("(x.pozostalo * :znak > 0.00005");

void BindCommon(TDbQuery& q, int companyId, const TCashDocument& document, int sign, const QList<int>& held)
{
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"waluta", document.Currency());
    SetParamInteger(q, u"pln", document.Currency() == QStringLiteral("PLN") ? 1 : 0);
    SetParamInteger(q, u"znak", sign);
    if (document.ContractorId != 0)
        SetParamInteger(q, u"id_kontrahent", document.ContractorId);
    for (int i = 0; i < held.size(); ++i)
        SetParamInteger(q, QStringLiteral("trzymana") + QString::number(i), held[i]);
}

} // namespace

QString TCashDeskRepository::OpenSalesSql(bool byContractor, int heldCount)
{
    // An invoice marked paid at issue without any payment row is paid to the
    // grosz; only the others (and those the document holds) are summed.
    const QString paid = QStringLiteral(
        "COALESCE((SELECT SUM(w.kwota) FROM faktura_wplata w WHERE w.id_faktura = f.id), 0) + COALESCE((SELECT "
        "SUM(z.kwota) FROM faktura_zaplata z WHERE z.id_faktura = f.id), CASE WHEN f.stan_zaplaty = 1 THEN "
        "f.kwota_naleznosci ELSE 0 END)");
    return QStringLiteral("SELECT x.* FROM (SELECT f.id, f.numer, f.data_wystawienia, f.id_kontrahent, "
                          "f.kwota_naleznosci, p.nazwa, (SELECT MIN(t.termin) FROM faktura_termin_platnosci t WHERE "
                          "t.id_faktura = f.id) AS termin, ")
        + paid + QStringLiteral(" AS zaplacono, f.kwota_naleznosci - (") + paid
        + QStringLiteral(") AS pozostalo FROM faktura f LEFT JOIN faktura_podmiot p ON p.id_faktura = f.id AND "
                         "p.rodzaj = 2 AND p.kolejnosc = 0 WHERE f.id_firma = :id_firma AND f.stan = 2 AND "
                         "(COALESCE(f.stan_zaplaty, 0) <> 1 OR f.id IN (SELECT w.id_faktura FROM faktura_wplata w) "
                         "OR f.id IN (SELECT z.id_faktura FROM faktura_zaplata z)")
        + HeldCondition(heldCount, QStringLiteral("f")) + QStringLiteral(") AND ") + kCurrencyCondition
        + (byContractor ? kContractorCondition : QString()) + QStringLiteral(") x WHERE ") + kOpenSieve
        + HeldCondition(heldCount, QStringLiteral("x")) + QStringLiteral(") ORDER BY x.data_wystawienia, x.id");
}

QString TCashDeskRepository::OpenPurchasesSql(bool byContractor, int heldCount)
{
    const QString paid = QStringLiteral(
        "COALESCE((SELECT SUM(z.kwota) FROM faktura_zakupu_zaplata z WHERE z.id_faktura_zakupu = f.id), 0)");
    return QStringLiteral("SELECT x.* FROM (SELECT f.id, f.numer, f.data_wystawienia, f.id_kontrahent, "
                          "f.suma_brutto, f.dostawca_nazwa, f.termin_platnosci, ")
        + paid + QStringLiteral(" AS zaplacono, f.suma_brutto - ") + paid
        + QStringLiteral(" AS pozostalo FROM faktura_zakupu f WHERE f.id_firma = :id_firma AND "
                         "COALESCE(f.odrzucona, 0) = 0 AND ")
        + kCurrencyCondition + (byContractor ? kContractorCondition : QString()) + QStringLiteral(") x WHERE ")
        + kOpenSieve + HeldCondition(heldCount, QStringLiteral("x"))
        + QStringLiteral(") ORDER BY x.data_wystawienia, x.id");
}

TCashOpenInvoices TCashDeskRepository::OpenInvoices(const TCashDocument& document)
{
    TCashSettlementKind kind = cskSale;
    if (!CashCategorySettles(document.Category, kind))
        return {};
    const int sign = CashSettlementSign(document.Kind, kind);
    // What the stored document itself paid counts as not paid for it.
    QHash<int, Money> own;
    QList<int> held;
    TCashDocument stored;
    if (document.Id != 0 && FindDocument(document.Id, stored) && stored.Kind == document.Kind) {
        for (const TCashSettlement& s : stored.Settlements) {
            if (s.Kind == kind && s.PaymentId != 0) {
                own[s.InvoiceId] += s.Amount;
                held.append(s.InvoiceId);
            }
        }
    }
    for (const TCashSettlement& s : document.Settlements)
        if (s.Kind == kind && !held.contains(s.InvoiceId))
            held.append(s.InvoiceId);
    TCashOpenInvoices result = OpenCandidates(document, kind, sign, held);
    TCashOpenInvoices offered;
    for (TCashOpenInvoice& invoice : result) {
        invoice.Paid -= own.value(invoice.InvoiceId) * sign;
        invoice.Available = (invoice.Total - invoice.Paid) * sign;
        if (invoice.Available > Money() || CashSettlementIndex(document.Settlements, kind, invoice.InvoiceId) >= 0)
            offered.append(invoice);
    }
    std::stable_sort(offered.begin(), offered.end(), [](const TCashOpenInvoice& a, const TCashOpenInvoice& b) {
        return a.IssueDate != b.IssueDate ? a.IssueDate < b.IssueDate : a.InvoiceId < b.InvoiceId;
    });
    return offered;
}

TCashOpenInvoices TCashDeskRepository::OpenCandidates(const TCashDocument& document, TCashSettlementKind kind,
                                                      int sign, const QList<int>& held)
{
    const bool byContractor = document.ContractorId != 0;
    TDbQuery q(*FConnection, kind == cskSale ? OpenSalesSql(byContractor, int(held.size()))
                                             : OpenPurchasesSql(byContractor, int(held.size())));
    BindCommon(q, FCompanyId, document, sign, held);
    // Both statements give the same columns in the same order.
    TCashOpenInvoices result;
    for (q.Open(); !q.Eof(); q.Next()) {
        TCashOpenInvoice invoice;
        invoice.Kind = kind;
        invoice.InvoiceId = q.Field(0).AsInteger();
        invoice.Number = q.Field(1).AsString();
        invoice.IssueDate = q.Field(2).IsNull() ? QDate() : ReadDay(q.Field(2));
        invoice.ContractorId = q.Field(3).AsInteger();
        invoice.Total = ReadSum(q.Field(4));
        invoice.PartyName = q.Field(5).AsString();
        invoice.DueDate = q.Field(6).IsNull() ? QDate() : ReadDay(q.Field(6));
        invoice.Paid = ReadSum(q.Field(7));
        invoice.CurrencyCode = document.Currency();
        result.append(invoice);
    }
    return result;
}

} // namespace vendaro
