// Entries the register adds by itself: the internal document of a fixed
// asset given away, and the bad-debt decrease and increase of art. 89a.
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceTypes.h"
#include "tax/vatregister/VatRegisterRepository.h"

namespace vendaro {

namespace {

// The net and tax fields of a domestic rate; the tax field is absent for 0% and exempt.
struct TRateBuckets {
    const char* Rate;
    TJpkField Net;
    // An int rather than a TJpkField so that -1 can stand for a missing field; it is cast back
    // only after a check for >= 0.
    int Tax; // -1: no tax
};

// The rate texts are matched exactly, so "23" finds its row and "23%" does not. A new domestic
// rate needs a row here, otherwise AddFixedAssetSupply refuses it.
const TRateBuckets kRates[] = {
    {"23", jf19, jf20}, {"8", jf17, jf18}, {"5", jf15, jf16}, {"0 KR", jf13, -1}, {"zw", jf10, -1},
};

// Lower limit for a net or tax amount. Comparing with < also turns away zero and negative amounts.
const Money kGrosz = Money::FromRaw(100);

// The share as the note words it: "50", "12,5", "33,33" (the "%" is the text's own).
QString PercentText(double share)
{
    // The share is a fraction of one: 0.125 becomes 12.5, is formatted as "12,5%" and loses its
    // last character. Rounding before formatting is what keeps one third at "33,33".
    return FormatPercentPl(TJpkAmounts::RoundCents(share * 100.0)).chopped(1);
}

} // namespace

// Builds one sales entry in the month of the given date. The checks throw before anything is
// saved, and the lock check, the duplicate check and the save share one transaction. The entry is
// returned as it stands after Save.
TVatRegisterEntry TVatRegisterRepository::AddFixedAssetSupply(int companyId, const QDate& date,
                                                              const QString& documentNumber,
                                                              const QString& description, const QString& rate,
                                                              Money net, Money tax)
{
    CreateSchema();
    return RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, date.year(), date.month());
        if (net < kGrosz)
            throw EVatRegisterError(
                QStringLiteral("Przekazanie środka trwałego: podaj wartość rynkową (podstawę opodatkowania)."));
        // Stays null when no row matches, which is how an unknown or foreign rate is told apart
        // from a rate without tax.
        const TRateBuckets* bucket = nullptr;
        for (const TRateBuckets& r : kRates)
            if (rate == QString::fromLatin1(r.Rate))
                bucket = &r;
        if (!bucket)
            throw EVatRegisterError(
                Format("Przekazanie środka trwałego: stawka VAT %s nie dotyczy dostawy w kraju.", rate));
        // Tax is demanded just for rates that have a tax field; "0 KR" and "zw" pass whatever the
        // tax argument holds.
        if (bucket->Tax >= 0 && tax < kGrosz)
            throw EVatRegisterError(
                Format("Przekazanie środka trwałego: brak podatku należnego przy stawce %s%%.", rate));
        // Trimmed once, so the duplicate check and the stored entry use the same text.
        const QString number = documentNumber.trimmed();
        // The search covers the company's sales entries of every period, not just the month of the
        // date, because a document number may be entered once. The period found goes into the
        // message: year 2025 and month 3 read as "03.2025".
        TDbQuery same(*FConnection, QStringLiteral("SELECT rok, miesiac FROM rejestr_vat WHERE id_firma = :id_firma "
                                                   "AND rodzaj = 1 AND numer_dokumentu = :numer ORDER BY id"));
        SetParamId(same, u"id_firma", companyId);
        SetParamText(same, u"numer", number);
        same.Open();
        if (!same.Eof())
            throw EVatRegisterError(Format("Dowód %s jest już w ewidencji sprzedaży (%s).", number,
                                           Format("%.2d.%d", same.Field(1).AsInteger(), same.Field(0).AsInteger())));
        same.Close();
        TCompany company;
        if (!FCompanies->FindById(companyId, company))
            throw EVatRegisterError(Format("Firma o identyfikatorze %d nie istnieje.", companyId));
        // The period comes from the date itself, the same year and month that CheckOpen has tested
        // above.
        TVatRegisterEntry e = NewVatRegisterEntry(companyId, vrkSales, date.year(), date.month());
        e.DocumentNumber = number;
        e.IssueDate = date;
        e.DeliveryDate = date;
        e.CounterpartyCountry = QStringLiteral("PL");
        // The company gives the asset away itself: the internal document names it.
        e.CounterpartyTaxId = company.Nip;
        e.CounterpartyName = company.Name;
        e.SalesDocument = jsdInternal;
        e.KsefMarker = jkmOtherDocument;
        // Longer descriptions are cut to 500 characters without an error.
        e.Notes = description.trimmed().left(500);
        e.Amounts.SetValue(bucket->Net, net);
        // Without a tax field the tax argument is left out of the entry; casting -1 to a field
        // would address no valid one.
        if (bucket->Tax >= 0)
            e.Amounts.SetValue(TJpkField(bucket->Tax), tax);
        Save(e);
        return e;
    });
}

// Finds the decrease by document number and due day; AddBadDebtCorrection uses it to refuse a
// second one. Increases carry no due date, so the date range does not pick them up. Returns false
// without a schema or a valid day.
bool TVatRegisterRepository::FindBadDebtCorrection(int companyId, const QString& documentNumber, const QDate& dueDay,
                                                   TVatRegisterEntry& entry)
{
    if (!SchemaExists() || !dueDay.isValid())
        return false;
    // The half-open range from the day to the next one also matches a stored value that has a time
    // of day, which an equality test would miss. With several matches the lowest id wins.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM rejestr_vat WHERE id_firma = :id_firma AND rodzaj = 1 AND "
                                            "korekta_89a = 1 AND numer_dokumentu = :numer AND termin_platnosci_89a >= "
                                            ":od AND termin_platnosci_89a < :do ORDER BY id"));
    SetParamId(q, u"id_firma", companyId);
    SetParamText(q, u"numer", documentNumber.trimmed());
    SetParamDate(q, u"od", dueDay);
    SetParamDate(q, u"do", dueDay.addDays(1));
    q.Open();
    if (q.Eof())
        return false;
    const int id = q.Field(0).AsInteger();
    q.Close();
    return FindById(id, entry);
}

// Returns decreases and increases together, oldest period first; the payment date tells them
// apart, as AddBadDebtIncrease sets it and AddBadDebtCorrection clears it.
TVatRegisterEntries TVatRegisterRepository::GetBadDebtCorrections(int companyId)
{
    TVatRegisterEntries entries;
    if (!SchemaExists())
        return entries;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM rejestr_vat WHERE id_firma = :id_firma AND rodzaj = 1 AND "
                                            "korekta_89a = 1 ORDER BY rok, miesiac, id"));
    SetParamId(q, u"id_firma", companyId);
    q.Open();
    // The ids are collected and the query closed before FindById runs its own queries on the same
    // connection.
    QList<int> ids;
    for (; !q.Eof(); q.Next())
        ids << q.Field(0).AsInteger();
    q.Close();
    for (int id : ids) {
        TVatRegisterEntry e;
        if (FindById(id, e))
            entries.append(e);
    }
    return entries;
}

// Derives the decrease from the invoice's existing sales entry, not from the invoice lines, so it
// reverses what the register declared. The share is the unpaid part of the gross, above 0 and up
// to 1.
TVatRegisterEntry TVatRegisterRepository::AddBadDebtCorrection(int companyId, int invoiceId, int year, int month,
                                                               const QDate& dueDate, double share)
{
    CreateSchema();
    return RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, year, month);
        // Written as a negation so that NaN is refused too; share <= 0.0 would let it through.
        if (!(share > 0.0) || share > 1.0)
            throw EVatRegisterError(
                QStringLiteral("Korekta art. 89a: niezapłacona część faktury musi być większa od zera."));
        if (!dueDate.isValid())
            throw EVatRegisterError(QStringLiteral("Korekta art. 89a wymaga terminu płatności faktury."));
        TInvoice invoice;
        bool found = false;
        // The invoice table may not exist in this database; then the invoice counts as not found
        // instead of the query failing.
        if (TableExists(*FConnection, QStringLiteral("faktura"))) {
            TInvoiceRepository invoices(FConnection, companyId);
            // The company is compared again after loading, so an id belonging to another company
            // ends in the same "not found" message.
            found = invoices.FindById(invoiceId, invoice) && invoice.CompanyId == companyId;
        }
        if (!found)
            throw EVatRegisterError(
                Format("Korekta art. 89a: %s.", Format("brak faktury o identyfikatorze %d", invoiceId)));
        // Takes the invoice's earliest ordinary entry as the source. Corrections under art. 89a
        // are excluded, otherwise a share could be taken of an amount that is already a
        // correction.
        TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM rejestr_vat WHERE id_firma = :id_firma AND rodzaj = 1 "
                                                "AND id_faktura = :id_faktura AND korekta_89a = 0 ORDER BY rok, "
                                                "miesiac, id"));
        SetParamId(q, u"id_firma", companyId);
        SetParamId(q, u"id_faktura", invoiceId);
        q.Open();
        TVatRegisterEntry source;
        const int sourceId = q.Eof() ? 0 : q.Field(0).AsInteger();
        q.Close();
        if (sourceId == 0 || !FindById(sourceId, source))
            throw EVatRegisterError(Format(
                "Korekta art. 89a: %s.",
                Format("faktura %s nie ma wpisu w ewidencji sprzedaży - wczytaj ją do ewidencji VAT", invoice.Number)));
        if (invoice.CashMethod)
            throw EVatRegisterError(Format("Faktura %s jest rozliczana metodą kasową - podatek powstaje przy zapłacie, "
                                           "ulga na złe długi jej nie dotyczy.",
                                           source.DocumentNumber));
        if (IsCorrectionKind(invoice.Kind))
            throw EVatRegisterError(Format(
                "Faktura %s jest korektą - korektę art. 89a ujmuje się do faktury pierwotnej.", source.DocumentNumber));
        // The due date is part of the key, so one invoice may have separate corrections for
        // different due dates.
        TVatRegisterEntry existing;
        if (FindBadDebtCorrection(companyId, source.DocumentNumber, dueDate, existing))
            throw EVatRegisterError(Format("Korekta art. 89a faktury %s jest już w ewidencji (%s).",
                                           source.DocumentNumber, existing.PeriodText()));
        TJpkAmounts amounts;
        // Net and tax of the 5, 8 and 23 % rates are scaled and rounded one by one, then negated.
        // With a share of 0.5, a net of 1000.00 and tax of 230.00 give -500.00 and -115.00. Fields
        // outside this list stay empty, which is why an invoice with none of these rates is
        // refused below.
        for (TJpkField f : {jf15, jf16, jf17, jf18, jf19, jf20})
            amounts.SetValue(f, -TJpkAmounts::RoundCents(source.Amounts.GetValue(f).ToDouble() * share));
        if (amounts.IsEmpty())
            throw EVatRegisterError(Format(
                "Faktura %s nie ma podatku w stawkach 5 / 8 / 23%% - brak korekty art. 89a.", source.DocumentNumber));
        // Copying the source keeps the counterparty and document number; everything that belongs
        // to the original sale has to be reset here. A field added to TVatRegisterEntry is carried
        // over unless it is cleared in this block.
        TVatRegisterEntry e = source;
        // Zero marks a new entry; keeping the source's id would point at the original sale.
        e.Id = 0;
        e.Year = year;
        e.Month = month;
        e.Source = vrsManual;
        e.InvoiceId = 0;
        e.SalesDocument = jsdNone;
        e.Gtu = TJpkGtus();
        e.Procedures = TJpkProcedures();
        e.ChangedByHand = false;
        e.Correction89a = true;
        e.Correction89aDueDate = dueDate;
        // An empty payment date marks the entry as a decrease; the duplicate check in
        // AddBadDebtIncrease counts rows where it is set.
        e.Correction89aPaymentDate = QDate();
        e.Amounts = amounts;
        e.Notes = Format("Ulga na złe długi (art. 89a ust. 1) - niezapłacone %s%% brutto faktury.", PercentText(share));
        Save(e);
        return e;
    });
}

// The counterpart of AddBadDebtCorrection after a payment. The caller supplies the amounts, which
// are stored as given, without a check of their sign or of their size against the decrease.
TVatRegisterEntry TVatRegisterRepository::AddBadDebtIncrease(int companyId, const TVatRegisterEntry& decrease,
                                                             int year, int month, const QDate& paymentDate,
                                                             const TJpkAmounts& amounts)
{
    CreateSchema();
    return RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, year, month);
        // An increase has its due date cleared, so it fails this test and cannot serve as the base
        // of another increase.
        if (!decrease.Correction89a || !decrease.Correction89aDueDate.isValid())
            throw EVatRegisterError(
                QStringLiteral("Zwiększenie art. 89a ust. 4 dotyczy wpisu korekty z terminem płatności."));
        if (!paymentDate.isValid())
            throw EVatRegisterError(QStringLiteral("Zwiększenie art. 89a ust. 4 wymaga daty zapłaty."));
        if (amounts.IsEmpty())
            throw EVatRegisterError(Format("Faktura %s: brak kwot zwiększenia.", decrease.DocumentNumber));
        // The key is document number, year and month, without the payment date, so payments
        // falling in one month have to come as one call with their amounts combined.
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM rejestr_vat WHERE id_firma = :id_firma AND rodzaj "
                                                "= 1 AND korekta_89a = 1 AND data_zaplaty_89a IS NOT NULL AND "
                                                "numer_dokumentu = :numer AND rok = :rok AND miesiac = :miesiac"));
        SetParamId(q, u"id_firma", companyId);
        SetParamText(q, u"numer", decrease.DocumentNumber.trimmed());
        SetParamInteger(q, u"rok", year);
        SetParamInteger(q, u"miesiac", month);
        q.Open();
        // COUNT(*) gives a row even when nothing matches, so no Eof check is needed.
        if (q.Field(0).AsInteger() > 0)
            throw EVatRegisterError(Format("Zwiększenie art. 89a faktury %s za %s jest już w ewidencji.",
                                           decrease.DocumentNumber, Format("%.2d.%d", month, year)));
        q.Close();
        TVatRegisterEntry e = decrease;
        e.Id = 0;
        e.CompanyId = companyId;
        e.Year = year;
        e.Month = month;
        e.Source = vrsManual;
        e.InvoiceId = 0;
        e.ChangedByHand = false;
        // Swapping the due date for a payment date turns the copied decrease into an increase;
        // with the due date left in, FindBadDebtCorrection could return this entry. Correction89a
        // stays true from the copy.
        e.Correction89aDueDate = QDate();
        e.Correction89aPaymentDate = paymentDate;
        e.Amounts = amounts;
        // The note names the period of the decrease, not of the payment: March 2025 reads as
        // "2025-03".
        e.Notes = Format("Zapłata po uldze na złe długi (art. 89a ust. 4) - korekta za %d-%.2d.", decrease.Year,
                         decrease.Month);
        Save(e);
        return e;
    });
}

} // namespace vendaro
