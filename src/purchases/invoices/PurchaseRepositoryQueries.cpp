// The reading side of the purchase repository: one invoice, the period
// selections, the lookups and the supplier history (the list: PurchaseListRows.cpp).
#include "purchases/invoices/PurchaseRepository.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepositoryInternal.h"
#include "purchases/invoices/PurchaseRowMaps.h"

namespace vendaro {

namespace purchasesql {

// The reader is tied to the result of this query, so build it after Open, as FindById does, and
// use it before the query is closed.
THeaderColumns::THeaderColumns(const TDbQuery& query) : Reader(purchasemaps::Header().Reader(query)) {}

// The reader already carries its query, so the first argument is not used. Pass columns made from
// the same query.
TPurchaseInvoice ReadHeader(const TDbQuery&, const THeaderColumns& columns) { return columns.Reader.Read(); }

// Upper case comes first, so that small letters pass the A-Z test. For example "pl 123-456"
// becomes "PL123456" and then "123456". The result can be empty, and callers must treat that as no
// tax id, not as a key to match.
QString TaxKey(const QString& taxId)
{
    QString key;
    for (const QChar ch : taxId.toUpper())
        if ((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z'))
            key += ch;
    // Two leading letters are dropped without a check against a list of countries: "AB1" gives
    // "1", while "AB" alone is too short and stays.
    if (key.size() >= 3 && key[0].isLetter() && key[1].isLetter())
        key.remove(0, 2);
    return key;
}

// QChar decides what a letter is, so Polish letters stay, unlike in TaxKey. "Alfa, Sp. z o.o."
// becomes "ALFASPZOO". A name made of punctuation alone gives an empty key.
QString NameKey(const QString& name)
{
    QString key;
    for (const QChar ch : name.toUpper())
        if (ch.isLetter() || ch.isDigit())
            key += ch;
    return key;
}

} // namespace purchasesql

using namespace purchasesql;

namespace {

// Needs the table alias f and a bound :id_firma. A NULL flag counts as 0, so rows where odrzucona
// or poprzedni_program was never filled in are still selected.
const QString kApprovedInBooks = QStringLiteral(
    "f.id_firma = :id_firma AND f.stan = 2 AND COALESCE(f.odrzucona, 0) = 0 AND COALESCE(f.poprzedni_program, 0) = 0");

// The earlier purchases of the same supplier: by tax id, else (with the
// contractor key) by contractor, else by name among those without a tax id.
QString SupplierCondition(const TPurchaseInvoice& inv, bool byContractor)
{
    // The trimmed text is compared as it stands, without TaxKey. The order of the tests matters: a
    // tax id wins even when a contractor is known.
    if (!inv.SupplierTaxId.trimmed().isEmpty())
        return QStringLiteral("f.dostawca_nip = :dostawca_nip");
    if (byContractor && inv.ContractorId != 0)
        return QStringLiteral("f.id_kontrahent = :id_kontrahent");
    // The row mapping stores an empty tax id as NULL, which is why IS NULL finds the purchases
    // without one.
    return QStringLiteral("f.dostawca_nip IS NULL AND f.dostawca_nazwa = :dostawca_nazwa");
}

// Binds the values for all three forms of SupplierCondition although the SQL holds one of them, so
// callers need not repeat the choice. This relies on the setters accepting a name that the
// statement lacks. Tax id and name are trimmed just as the row mapping trims them on saving.
void BindSupplier(TDbQuery& q, const TPurchaseInvoice& inv)
{
    SetParamText(q, u"dostawca_nip", inv.SupplierTaxId.trimmed());
    SetParamInteger(q, u"id_kontrahent", inv.ContractorId);
    SetParamText(q, u"dostawca_nazwa", inv.SupplierName.trimmed());
}

// The month must be 1 to 12; QDate is invalid otherwise, and so are the bounds computed from it.
QDate FirstOfMonth(int year, int month) { return QDate(year, month, 1); }

} // namespace

// Adds to the stored columns the two computed ones that the header mapping reads, ma_plik and
// zaplacono. The text ends after the table alias f, so the caller appends its own WHERE with
// f-prefixed columns.
QString TPurchaseRepository::HeaderSelect(bool sqlServer)
{
    // SUM over no rows is NULL. Outside SQL Server the sum is wrapped below, so an invoice without
    // payments gives 0 as a REAL there.
    const QString paid = QStringLiteral("(SELECT SUM(z.kwota) FROM faktura_zakupu_zaplata z WHERE z.id_faktura_zakupu = f.id)");
    return QStringLiteral("SELECT f.*, (SELECT COUNT(*) FROM faktura_zakupu_plik p WHERE p.id_faktura_zakupu = f.id) "
                          "AS ma_plik, ")
         + (sqlServer ? paid : QStringLiteral("CAST(COALESCE(") + paid + QStringLiteral(", 0) AS REAL)"))
         + QStringLiteral(" AS zaplacono FROM faktura_zakupu f");
}

// Rows come in their saved order, with the id deciding between equal positions. An invoice without
// amounts gives an empty list. The SELECT names its columns, so a field added to the Amount
// mapping must be added here as well.
TPurchaseAmounts TPurchaseRepository::ReadAmounts(int invoiceId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id, stawka, netto, vat, vat_pln, srodek_trwaly FROM faktura_zakupu_kwota "
                                           "WHERE id_faktura_zakupu = :id ORDER BY kolejnosc, id"));
    SetParamInteger(q, u"id", invoiceId);
    TPurchaseAmounts amounts;
    q.Open();
    const auto reader = purchasemaps::Amount().Reader(q);
    for (; !q.Eof(); q.Next())
        amounts << reader.Read();
    return amounts;
}

// Works in two passes: first the lines, then the parts of all of them in a single query, handed
// out by line id. FindById calls it after the header result is closed.
TPurchaseLines TPurchaseRepository::ReadLines(int invoiceId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT * FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = :id "
                                           "ORDER BY kolejnosc, id"));
    SetParamInteger(q, u"id", invoiceId);
    TPurchaseLines lines;
    q.Open();
    const auto reader = purchasemaps::Line().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TPurchaseLine l = reader.Read();
        // Without its own settlement a line follows the invoice: what is stored is not its own.
        if (!l.OwnSettlement) {
            // The mapping saves such a line with a NULL deduction and no vehicle, so the defaults
            // of a new line replace whatever was read back.
            const TPurchaseLine fresh;
            l.VatDeductionPercent = fresh.VatDeductionPercent;
            l.VehicleId = fresh.VehicleId;
            l.VatProportion = fresh.VatProportion;
        }
        lines << l;
    }
    // Parts belong to lines, so without lines the second query is skipped.
    if (lines.isEmpty())
        return lines;
    // Sorted by line and then by position, so appending the rows one by one keeps the parts of
    // each line in their saved order.
    TDbQuery parts(FConnection, QStringLiteral("SELECT s.id_pozycja, s.rodzaj, s.netto, s.suma_ubezpieczenia "
                                               "FROM faktura_zakupu_pozycja_skladnik s JOIN faktura_zakupu_pozycja l "
                                               "ON l.id = s.id_pozycja WHERE l.id_faktura_zakupu = :id "
                                               "ORDER BY s.id_pozycja, s.kolejnosc, s.id"));
    SetParamInteger(parts, u"id", invoiceId);
    parts.Open();
    const auto partReader = purchasemaps::LinePart().Reader(parts);
    for (; !parts.Eof(); parts.Next()) {
        // The line id is taken by its place in the SELECT, since the mapping ties id_pozycja to no
        // field of a part. Keep it the first column.
        const int lineId = parts.Field(0).AsInteger();
        for (TPurchaseLine& l : lines)
            if (l.Id == lineId) {
                l.Parts << partReader.Read();
                break;
            }
    }
    return lines;
}

// An aggregate without GROUP BY returns one row even when there are no payments, so Eof needs no
// test; the sum is then NULL.
Money TPurchaseRepository::PaidSum(int invoiceId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT SUM(kwota) FROM faktura_zakupu_zaplata WHERE id_faktura_zakupu = :id"));
    SetParamInteger(q, u"id", invoiceId);
    q.Open();
    return ReadAmountValue(q.Field(0));
}

// An empty string stands both for no stored file and for a file with no text; LinesFromStoredXml
// treats the two alike.
QString TPurchaseRepository::StoredXml(int invoiceId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT plik_xml FROM faktura_zakupu_plik WHERE id_faktura_zakupu = :id"));
    SetParamInteger(q, u"id", invoiceId);
    q.Open();
    return q.Eof() ? QString() : q.Field(0).AsString();
}

// Offers lines read from the invoice's stored XML in place of lines made from the amounts. Expects
// Id, State and Amounts to be filled in already. Every refusal is an empty list, after which
// FindById falls back to the amounts.
TPurchaseLines TPurchaseRepository::LinesFromStoredXml(const TPurchaseInvoice& inv)
{
    if (inv.State != pstToCheck || inv.Amounts.isEmpty())
        return {};
    // One amount marked as a fixed asset is enough to rule out the XML lines for the whole
    // invoice.
    for (const TPurchaseAmount& a : inv.Amounts)
        if (a.FixedAsset)
            return {};
    // The reader is a callable that may be unset; calling it without this test would fail.
    const TPurchaseXmlLineReader& reader = PurchaseXmlLineReader();
    if (!reader)
        return {};
    const QString xml = StoredXml(inv.Id);
    if (xml.trimmed().isEmpty())
        return {};
    TPurchaseLines lines;
    // Any failure to read the XML counts as having no lines, so a bad file cannot stop the invoice
    // from loading.
    try {
        lines = reader(xml, inv);
    } catch (...) {
        return {};
    }
    Money linesNet, linesVat, amountsNet, amountsVat;
    for (TPurchaseLine& l : lines) {
        linesNet += l.Net;
        linesVat += l.Vat;
        // These lines come from the file, so they must not carry the mark of lines made from the
        // amounts.
        l.FromAmounts = false;
    }
    for (const TPurchaseAmount& a : inv.Amounts) {
        amountsNet += a.Net;
        amountsVat += a.Vat;
    }
    // Net and VAT must each agree to the last digit. With amounts of 100.00 and 23.00, lines of
    // 60.00 + 40.00 net and 13.80 + 9.20 VAT are accepted; with 9.19 in the last place the VAT is
    // 22.99 and all the lines are dropped.
    if (lines.isEmpty() || linesNet != amountsNet || linesVat != amountsVat)
        return {};
    return lines;
}

// Loads the header, then amounts, then lines, for an invoice of the current company. An id of
// another company counts as not found. On false the output is a blank invoice, not the caller's
// earlier contents.
bool TPurchaseRepository::FindById(int id, TPurchaseInvoice& invoice)
{
    invoice = TPurchaseInvoice();
    TDbQuery q(FConnection, HeaderSelect(FIsSqlServer) + QStringLiteral(" WHERE f.id = :id AND f.id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        return false;
    TPurchaseInvoice inv = ReadHeader(q, THeaderColumns(q));
    // The header is already copied into inv, so its result is closed before the next reads open
    // theirs on the same connection.
    q.Close();
    // The amounts must come before the lines: both LinesFromStoredXml and RebuildLinesFromAmounts
    // work from them.
    inv.Amounts = ReadAmounts(id);
    inv.Lines = ReadLines(id);
    if (inv.Lines.isEmpty())
        inv.Lines = LinesFromStoredXml(inv);
    if (!inv.HasOwnLines())
        inv.RebuildLinesFromAmounts();
    // Handed over last, so if a read above throws, the caller holds a blank invoice and not a
    // half-filled one.
    invoice = std::move(inv);
    return true;
}

// For callers that hold an id which must exist. An invoice of another company raises the same
// error as a missing one.
TPurchaseInvoice TPurchaseRepository::Load(int id)
{
    TPurchaseInvoice invoice;
    if (!FindById(id, invoice))
        throw EPurchaseError(Format("Faktura zakupu o identyfikatorze %d nie istnieje.", id));
    return invoice;
}

// Opens the query itself, so bind the parameters first and do not open it. The id must be the
// first selected column. All ids are gathered before any invoice is loaded.
QList<int> TPurchaseRepository::Ids(TDbQuery& q)
{
    QList<int> ids;
    for (q.Open(); !q.Eof(); q.Next())
        ids << q.Field(0).AsInteger();
    return ids;
}

// Keeps the order of the ids. Each invoice costs several queries, and an id that no longer exists
// raises EPurchaseError for the whole list.
TPurchaseInvoices TPurchaseRepository::LoadAll(const QList<int>& ids)
{
    TPurchaseInvoices list;
    list.reserve(ids.size());
    for (int id : ids)
        list << Load(id);
    return list;
}

// Selects in two steps. An invoice with a stored VAT year and month is found by them; one without
// is found by its dates, in wide bounds. GetVatPeriod then decides on the loaded invoice. For
// self-assessed transactions the purchase date may stand in for the upper bound: bought on 28
// March and issued on 4 April, the invoice is still a candidate for March.
TPurchaseInvoices TPurchaseRepository::GetForVatPeriod(int year, int month)
{
    const QDate first = FirstOfMonth(year, month);
    // Coarse bounds in SQL, the exact period rule in code. An invoice issued
    // more than twelve months back still counts when it was received in time.
    TDbQuery q(FConnection,
               QStringLiteral("SELECT f.id FROM faktura_zakupu f WHERE ") + kApprovedInBooks
                   + QStringLiteral(" AND ((f.okres_vat_rok = :rok AND f.okres_vat_miesiac = :miesiac) OR "
                                    "(f.okres_vat_rok IS NULL AND (f.data_wystawienia >= :s OR f.data_wplywu >= :s) AND "
                                    "((f.data_wystawienia < :n AND (f.data_wplywu IS NULL OR f.data_wplywu < :n)) OR "
                                    "(f.rodzaj_transakcji IN (")
                   + SelfAssessedTransactionCodes()
                   + QStringLiteral(") AND COALESCE(f.data_zakupu, f.data_wystawienia) < :n)))) "
                                    "ORDER BY f.data_wystawienia, f.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"miesiac", month);
    // For March 2024 the bounds are 2023-03-01 and 2024-04-01. An invoice issued in December 2022
    // passes if it was received on 5 March 2024.
    SetParamDate(q, u"s", first.addMonths(-12));
    // The upper bound is the first day of the next month and is itself excluded; December rolls
    // over to 1 January.
    SetParamDate(q, u"n", first.addMonths(1));
    TPurchaseInvoices result;
    for (const TPurchaseInvoice& inv : LoadAll(Ids(q)))
        if (inv.GetVatPeriod() == TPurchaseVatPeriod{year, month})
            result << inv;
    return result;
}

// Covers self-assessed transactions and goes by dates alone in SQL: a stored VAT period plays no
// part in the query. As in GetForVatPeriod, the bounds are wide and the invoice itself, here
// through OutputTaxPeriod, has the last word.
TPurchaseInvoices TPurchaseRepository::GetForOutputTaxPeriod(int year, int month)
{
    const QDate first = FirstOfMonth(year, month);
    TDbQuery q(FConnection, QStringLiteral("SELECT f.id FROM faktura_zakupu f WHERE ") + kApprovedInBooks
                                + QStringLiteral(" AND f.rodzaj_transakcji IN (") + SelfAssessedTransactionCodes()
                                + QStringLiteral(") AND f.data_wystawienia >= :s AND (f.data_wystawienia < :n OR "
                                                 "COALESCE(f.data_zakupu, f.data_wystawienia) < :n) "
                                                 "ORDER BY f.data_wystawienia, f.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"s", first.addMonths(-12));
    SetParamDate(q, u"n", first.addMonths(1));
    TPurchaseInvoices result;
    for (const TPurchaseInvoice& inv : LoadAll(Ids(q)))
        if (inv.OutputTaxPeriod() == TPurchaseVatPeriod{year, month})
            result << inv;
    return result;
}

// Both days are included. The withFile flag narrows the result to invoices with a stored file.
TPurchaseInvoices TPurchaseRepository::GetApproved(const QDate& from, const QDate& to, bool withFile)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT f.id FROM faktura_zakupu f WHERE ") + kApprovedInBooks
                                + QStringLiteral(" AND f.data_wystawienia >= :od AND f.data_wystawienia < :do_nastepnego_dnia")
                                + (withFile ? QStringLiteral(" AND EXISTS (SELECT 1 FROM faktura_zakupu_plik p "
                                                             "WHERE p.id_faktura_zakupu = f.id)")
                                            : QString())
                                + QStringLiteral(" ORDER BY f.data_wystawienia, f.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"od", from);
    // The bound is the day after and is excluded, so with 31 March as the last day a time of 15:00
    // on that day still falls inside.
    SetParamDate(q, u"do_nastepnego_dnia", to.addDays(1));
    TPurchaseInvoices list = LoadAll(Ids(q));
    // One more query per invoice; its sum replaces the PaidAmount that came with the header.
    for (TPurchaseInvoice& inv : list)
        inv.PaidAmount = PaidSum(inv.Id);
    return list;
}

// An invoice counts when its header or at least one of its lines has the project; EXISTS keeps it
// to one row however many lines match. Unlike kApprovedInBooks, purchases marked poprzedni_program
// are included.
TPurchaseInvoices TPurchaseRepository::GetWithProjects(int projectId)
{
    // Zero asks for any project. The text is used twice below, for the header and for the lines,
    // and in the zero case the SQL has no :id_projekt.
    const QString match = projectId != 0 ? QStringLiteral(" = :id_projekt") : QStringLiteral(" > 0");
    TDbQuery q(FConnection, QStringLiteral("SELECT f.id FROM faktura_zakupu f WHERE f.id_firma = :id_firma AND f.stan = 2 "
                                           "AND COALESCE(f.odrzucona, 0) = 0 AND (f.id_projekt")
                                + match
                                + QStringLiteral(" OR EXISTS (SELECT 1 FROM faktura_zakupu_pozycja l WHERE "
                                                 "l.id_faktura_zakupu = f.id AND l.id_projekt")
                                + match + QStringLiteral(")) ORDER BY f.data_wystawienia, f.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id_projekt", projectId);
    return LoadAll(Ids(q));
}

// Looks first for the same number from the same supplier, then for the same KSeF number. The
// invoice's own row is left out, so a saved invoice is not its own duplicate. Do not pass one
// object for both arguments, as existing is cleared before inv is read.
bool TPurchaseRepository::FindDuplicate(const TPurchaseInvoice& inv, TPurchaseInvoice& existing)
{
    existing = TPurchaseInvoice();
    // Tax ids are compared by their keys, so "123-456-78-90", "PL1234567890"
    // and "1234567890" are one supplier; without a tax id, the name decides.
    const QString taxKey = TaxKey(inv.SupplierTaxId);
    const QString name = inv.SupplierName.trimmed();
    // SQL narrows by number alone, because the supplier test needs TaxKey, which is computed in
    // code.
    TDbQuery q(FConnection, QStringLiteral("SELECT id, dostawca_nip, dostawca_nazwa FROM faktura_zakupu "
                                           "WHERE id_firma = :id_firma AND id <> :id AND numer = :numer ORDER BY id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", inv.Id);
    SetParamTextNotNull(q, u"numer", inv.Number.trimmed());
    int found = 0;
    for (q.Open(); !q.Eof() && !found; q.Next()) {
        const QString storedKey = TaxKey(q.Field(1).AsString());
        // Without a tax key on the new invoice, the stored one must lack it too: "Alfa" with no
        // tax id does not match a stored "Alfa" that has one.
        if (!taxKey.isEmpty() ? storedKey == taxKey : (storedKey.isEmpty() && q.Field(2).AsString() == name))
            found = q.Field(0).AsInteger();
    }
    q.Close();
    // Catches the same document entered under a different number. FindByKsefNumber does not leave
    // out the invoice's own row, so the id is compared here.
    if (!found && inv.KsefMarker == jkmKsefNumber && !inv.KsefNumber.trimmed().isEmpty()) {
        TPurchaseInvoice byKsef;
        if (FindByKsefNumber(inv.KsefNumber, byKsef) && byKsef.Id != inv.Id)
            found = byKsef.Id;
    }
    return found && FindById(found, existing);
}

// A looser search than FindDuplicate: the tax id is ignored and names are compared by NameKey. The
// lowest matching id wins, and exceptId leaves out one invoice.
bool TPurchaseRepository::FindByNumberAndName(const QString& number, const QString& supplierName,
                                              TPurchaseInvoice& existing, int exceptId)
{
    existing = TPurchaseInvoice();
    const QString key = NameKey(supplierName);
    // An empty name key would equal that of any stored name without letters or digits, so it is
    // refused.
    if (number.trimmed().isEmpty() || key.isEmpty())
        return false;
    TDbQuery q(FConnection, QStringLiteral("SELECT id, dostawca_nazwa FROM faktura_zakupu WHERE id_firma = :id_firma "
                                           "AND numer = :numer AND id <> :id ORDER BY id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNotNull(q, u"numer", number.trimmed());
    SetParamInteger(q, u"id", exceptId);
    int found = 0;
    // "Alfa Sp. z o.o." and "ALFA SP Z OO" both give "ALFASPZOO" and so match.
    for (q.Open(); !q.Eof() && !found; q.Next())
        if (NameKey(q.Field(1).AsString()) == key)
            found = q.Field(0).AsInteger();
    q.Close();
    return found && FindById(found, existing);
}

// Trims and upper-cases the number just as BindKsefNumber does on saving; without that the
// comparison could miss a stored number.
bool TPurchaseRepository::FindByKsefNumber(const QString& ksefNumber, TPurchaseInvoice& invoice)
{
    invoice = TPurchaseInvoice();
    const QString number = ksefNumber.trimmed().toUpper();
    if (number.isEmpty())
        return false;
    TDbQuery q(FConnection, QStringLiteral("SELECT id FROM faktura_zakupu WHERE id_firma = :id_firma AND numer_ksef = :numer_ksef"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"numer_ksef", number);
    q.Open();
    if (q.Eof())
        return false;
    const int id = q.Field(0).AsInteger();
    q.Close();
    return FindById(id, invoice);
}

// Tries the KSeF number, then the document number within a span of years, and narrows several
// candidates step by step. It returns true for a single remaining invoice; a tie gives false and a
// blank invoice, never a guess.
bool TPurchaseRepository::FindForLedgerDocument(const QString& number, const QString& ksefNumber, const QString& taxId,
                                                const QDate& date, TPurchaseInvoice& invoice)
{
    invoice = TPurchaseInvoice();
    if (!ksefNumber.trimmed().isEmpty() && FindByKsefNumber(ksefNumber, invoice))
        return true;
    // Must mirror the UPPER and REPLACE of the query below: "fv 12 / 2024" becomes "FV12/2024".
    const QString numberKey = number.trimmed().toUpper().remove(u' ');
    if (numberKey.isEmpty() || !date.isValid())
        return false;
    struct TCandidate {
        int Id;
        QString TaxId;
        QDate IssueDate;
    };
    QList<TCandidate> candidates;
    TDbQuery q(FConnection, QStringLiteral("SELECT id, dostawca_nip, data_wystawienia FROM faktura_zakupu "
                                           "WHERE id_firma = :id_firma AND UPPER(REPLACE(numer, ' ', '')) = :numer "
                                           "AND data_wystawienia >= :od AND data_wystawienia < :do ORDER BY id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNotNull(q, u"numer", numberKey);
    // A document dated 15 March 2024 is searched among invoices issued from 1 January 2023 up to
    // the end of 2024.
    SetParamDate(q, u"od", QDate(date.year() - 1, 1, 1));
    SetParamDate(q, u"do", QDate(date.year() + 1, 1, 1));
    for (q.Open(); !q.Eof(); q.Next())
        candidates << TCandidate{q.Field(0).AsInteger(), TaxKey(q.Field(1).AsString()), q.Field(2).AsDate()};
    q.Close();
    const QString taxKey = TaxKey(taxId);
    auto keep = [&candidates](auto test) {
        QList<TCandidate> kept;
        for (const TCandidate& c : candidates)
            if (test(c))
                kept << c;
        return kept;
    };
    // The tax key serves to choose among several candidates. If none has it, the list stays as it
    // was.
    if (candidates.size() > 1 && !taxKey.isEmpty()) {
        const auto sameTax = keep([&](const TCandidate& c) { return c.TaxId == taxKey; });
        if (!sameTax.isEmpty())
            candidates = sameTax;
    }
    if (candidates.size() > 1) {
        const auto sameMonth = keep([&](const TCandidate& c) {
            return c.IssueDate.year() == date.year() && c.IssueDate.month() == date.month();
        });
        // The month is used when it settles the matter: with invoices of 10 February and 5 March
        // and a document of 20 March, the March one remains. With none or two in that month,
        // nothing is narrowed.
        if (sameMonth.size() == 1)
            candidates = sameMonth;
    }
    return candidates.size() == 1 && FindById(candidates.first().Id, invoice);
}

// Finds invoices that name this one's number as the corrected number, from the same supplier,
// latest first by receipt date or, without it, by issue date. The contractor key is not used, and
// rejected corrections are included.
TPurchaseInvoices TPurchaseRepository::GetCorrections(const TPurchaseInvoice& inv)
{
    const QString number = inv.Number.trimmed();
    if (number.isEmpty())
        return {};
    TDbQuery q(FConnection, QStringLiteral("SELECT f.id FROM faktura_zakupu f WHERE f.id_firma = :id_firma AND f.id <> :id "
                                           "AND f.numer_korygowanej = :numer AND ")
                                + SupplierCondition(inv, false)
                                + QStringLiteral(" ORDER BY COALESCE(f.data_wplywu, f.data_wystawienia) DESC, f.id DESC"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", inv.Id);
    SetParamTextNotNull(q, u"numer", number);
    BindSupplier(q, inv);
    return LoadAll(Ids(q));
}

// Joins the vehicles of the supplier's other invoice headers with those of lines that have their
// own settlement. Rejected invoices are left out; the state is not tested.
QList<int> TPurchaseRepository::SupplierVehicleIds(const TPurchaseInvoice& inv)
{
    // With nothing known of the supplier, the condition would search for an empty name.
    if (inv.SupplierTaxId.trimmed().isEmpty() && inv.ContractorId == 0 && inv.SupplierName.trimmed().isEmpty())
        return {};
    const QString supplier = SupplierCondition(inv, true);
    // Used in both halves of the UNION, so the two must call the invoice table f. The text starts
    // with a space because it follows AND directly.
    const QString others =
        QStringLiteral(" f.id_firma = :id_firma AND f.id <> :id AND COALESCE(f.odrzucona, 0) = 0 AND ") + supplier;
    TDbQuery q(FConnection, QStringLiteral("SELECT f.id_pojazd FROM faktura_zakupu f WHERE f.id_pojazd IS NOT NULL AND")
                                + others
                                + QStringLiteral(" UNION SELECT l.id_pojazd FROM faktura_zakupu_pozycja l JOIN faktura_zakupu f "
                                                 "ON f.id = l.id_faktura_zakupu WHERE l.wlasne_rozliczenie = 1 AND "
                                                 "l.id_pojazd IS NOT NULL AND")
                                + others);
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", inv.Id);
    BindSupplier(q, inv);
    QList<int> ids;
    for (q.Open(); !q.Eof(); q.Next())
        if (!ids.contains(q.Field(0).AsInteger()))
            ids << q.Field(0).AsInteger();
    return ids;
}

// Returns one link per earlier line, repeats included, with the newest invoice first, so the first
// match for a name or code is the latest choice.
TPurchaseProductLinks TPurchaseRepository::SupplierProductLinks(const TPurchaseInvoice& inv)
{
    const QString taxId = inv.SupplierTaxId.trimmed();
    // The conditional is empty when both tax id and name are empty; a contractor alone is still
    // enough to search by.
    if ((taxId.isEmpty() ? inv.SupplierName.trimmed() : taxId).isEmpty() && inv.ContractorId == 0)
        return {};
    TDbQuery q(FConnection, QStringLiteral("SELECT l.nazwa, l.indeks, l.id_towar FROM faktura_zakupu_pozycja l "
                                           "JOIN faktura_zakupu f ON f.id = l.id_faktura_zakupu WHERE l.id_towar IS NOT NULL "
                                           "AND f.id_firma = :id_firma AND f.id <> :id AND COALESCE(f.odrzucona, 0) = 0 AND ")
                                + SupplierCondition(inv, true)
                                + QStringLiteral(" ORDER BY f.data_wystawienia DESC, f.id DESC, l.kolejnosc"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", inv.Id);
    BindSupplier(q, inv);
    TPurchaseProductLinks links;
    for (q.Open(); !q.Eof(); q.Next())
        links << TPurchaseProductLink{q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsInteger()};
    return links;
}

// Counts over the lines of all companies and all states, since the query has no condition on the
// invoice.
int TPurchaseRepository::ProductLineCount(int productId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_towar = :id_towar"));
    SetParamInteger(q, u"id_towar", productId);
    q.Open();
    return q.Field(0).AsInteger();
}

bool TPurchaseRepository::IsInVatRegister(int invoiceId)
{
    // The register is another module's table, made when that module is used.
    if (!TableExists(FConnection, QStringLiteral("rejestr_vat")))
        return false;
    {
        // WHERE 1 = 0 returns no rows but still the list of columns, which shows whether the link
        // column exists before the next query names it.
        TDbQuery columns(FConnection, QStringLiteral("SELECT * FROM rejestr_vat WHERE 1 = 0"));
        columns.Open();
        if (columns.FieldIndex(u"id_faktura_zakupu") < 0)
            return false;
    }
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM rejestr_vat WHERE id_faktura_zakupu = :id"));
    SetParamInteger(q, u"id", invoiceId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// Starts from the default rules and overwrites what the database holds, so a missing settings
// table or row leaves the defaults.
TPurchaseVatRules TPurchaseRepository::VatRules(const TPurchaseInvoice& inv)
{
    TPurchaseVatRules rules;
    if (TableExists(FConnection, QStringLiteral("ustawienie_vat"))) {
        const QDate first = inv.DefaultVatPeriod().FirstDay();
        // Picks the latest setting in force on the first day of the period. With settings from 1
        // January and 1 July and a period starting on 1 May, the bound is 2 May and the January
        // row is taken.
        TDbQuery q(FConnection, QStringLiteral("SELECT okres_vat, metoda_kasowa FROM ustawienie_vat WHERE id_firma = "
                                               ":id_firma AND data_od < :do ORDER BY data_od DESC, id DESC"));
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamDate(q, u"do", first.addDays(1));
        q.Open();
        if (!q.Eof()) {
            rules.Quarterly = q.Field(0).AsInteger() == 2;
            rules.CashMethod = q.Field(1).AsInteger() != 0;
        }
    }
    // An invoice with Id 0 is not saved yet, so it has no payments to look up. Rows with a zero or
    // negative kwota do not count as the first payment.
    if (inv.Id != 0) {
        TDbQuery q(FConnection, QStringLiteral("SELECT MIN(data_zaplaty) FROM faktura_zakupu_zaplata "
                                               "WHERE id_faktura_zakupu = :id AND kwota > 0"));
        SetParamInteger(q, u"id", inv.Id);
        q.Open();
        rules.FirstPaymentDate = q.Field(0).AsDate();
    }
    return rules;
}

} // namespace vendaro
