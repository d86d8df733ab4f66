/*
 * Ties the fields of an invoice, its child rows and its numbering series to named database
 * columns, one row map for each kind of row. Plain fields are mapped by member pointer, while a
 * column whose stored value is a code or depends on another field goes through a Bind and Read
 * pair handed to Custom. Columns added with Outer have no field behind them and must be supplied
 * by the code that runs the query. BindLineGross and BindSummaryVatPln bind one parameter again
 * once the invoice's calculation method or currency is known, which a single row cannot tell, so
 * they belong after the row's ordinary binding.
 */
#include "sales/invoices/InvoiceRowMaps.h"

#include "base/Format.h"
#include "platform/db/DbQuery.h"

namespace vendaro::invoicemaps {

namespace {

// Given to text columns where an empty string stands for no value. A few text columns take
// cfNullable directly instead, so the two flags are not interchangeable.
constexpr unsigned kBlank = cfBlankAsNull;
// Given to numbers and amounts that may be absent. A column declared without it, such as the
// header's totals, holds a figure that counts even when it is 0.
constexpr unsigned kZero = cfNullable;

// ---- faktura: the header's stored codes and derived columns -------------------------------

void BindKind(TDbParam& p, const TInvoice& r) { BindTextValue(p, InvoiceKindCode(r.Kind), cfNullable); }
// The kind is stored as a text code, unlike the state and the calculation, which are stored as
// integers.
void ReadKind(const TDbField& f, TInvoice& r) { r.Kind = InvoiceKindFromCode(f.AsString()); }
void BindState(TDbParam& p, const TInvoice& r) { BindIntegerValue(p, InvoiceStateCode(r.State)); }
void ReadState(const TDbField& f, TInvoice& r) { r.State = InvoiceStateFromCode(f.AsInteger()); }
// Trims and upper-cases before storing, so " eur " is written as "EUR". A blank code goes out
// under the blank flag, which fits IsPln, where blank counts as PLN.
void BindCurrency(TDbParam& p, const TInvoice& r) { BindTextValue(p, r.CurrencyCode.trimmed().toUpper(), kBlank); }
void ReadCurrency(const TDbField& f, TInvoice& r) { r.CurrencyCode = f.AsString(); }
void BindCalculation(TDbParam& p, const TInvoice& r) { BindIntegerValue(p, InvoiceCalculationCode(r.Calculation)); }
void ReadCalculation(const TDbField& f, TInvoice& r) { r.Calculation = InvoiceCalculationFromCode(f.AsInteger()); }
// The VAT in złoty of a PLN invoice is no separate amount.
void BindVatPln(TDbParam& p, const TInvoice& r) { BindAmountValue(p, r.TotalVatPln, 2, IsPln(r.CurrencyCode) ? kZero : 0); }
// NULL reads as 0, so a 0 in TotalVatPln after loading does not tell a missing amount from a
// stored zero; the currency has to be looked at for that.
void ReadVatPln(const TDbField& f, TInvoice& r) { r.TotalVatPln = ReadAmountValue(f); }
void BindExemptionText(TDbParam& p, const TInvoice& r)
{
    // The text is written only while an exemption is set. Text left over in the record after
    // Exemption goes back to ebNone is replaced by an empty string here, so it does not survive a
    // save and reload.
    BindTextValue(p, r.Exemption != ebNone ? r.ExemptionText : QString(), kBlank);
}
void ReadExemptionText(const TDbField& f, TInvoice& r) { r.ExemptionText = f.AsString(); }
void BindCorrectionReason(TDbParam& p, const TInvoice& r)
{
    // Only a correction keeps its reason. Changing the kind to an ordinary invoice drops the text
    // at the next write, even though the field in memory still holds it.
    BindTextValue(p, IsCorrectionKind(r.Kind) ? r.CorrectionReason : QString(), kBlank);
}
void ReadCorrectionReason(const TDbField& f, TInvoice& r) { r.CorrectionReason = f.AsString(); }
void BindCorrectionType(TDbParam& p, const TInvoice& r)
{
    // An invoice that is not a correction binds 0 whatever CorrectionType holds, so a type left
    // from an earlier kind is not stored. The kind must therefore be final before the row is
    // bound.
    BindIntegerValue(p, IsCorrectionKind(r.Kind) ? CorrectionTypeCode(r.CorrectionType) : 0, kZero);
}
void ReadCorrectionType(const TDbField& f, TInvoice& r) { r.CorrectionType = CorrectionTypeFromCode(f.AsInteger()); }
// The same payment form codes serve the header, the payment rows and the received payments, so a
// change to PaymentFormCode or its reverse affects three tables.
void BindPaymentForm(TDbParam& p, const TInvoice& r) { BindIntegerValue(p, PaymentFormCode(r.PaymentForm), kZero); }
void ReadPaymentForm(const TDbField& f, TInvoice& r) { r.PaymentForm = PaymentFormFromCode(f.AsInteger()); }
// The sums of the settlement entries are written for lists and reports; the
// invoice reads its entries instead.
void BindCharges(TDbParam& p, const TInvoice& r)
{
    // Adds up only the entries of kind sekCharge. The settlement list must be complete before the
    // header is bound, because the column gets whatever the list sums to at that moment.
    BindAmountValue(p, SettlementTotal(r.Settlements, sekCharge), 2, kZero);
}
void BindDeductions(TDbParam& p, const TInvoice& r)
{
    // The counterpart for sekDeduction entries, with the same need for a complete list. Neither
    // sum has a reader in Header.
    BindAmountValue(p, SettlementTotal(r.Settlements, sekDeduction), 2, kZero);
}
// 0 made in the program, 1 entered from outside, 2 taken from KSeF.
void BindExternal(TDbParam& p, const TInvoice& r)
{
    // External is tested first, so an invoice made in the program writes 0 even if
    // ExternalFromKsef is still true. With External set, the second flag picks 2 or 1.
    BindIntegerValue(p, !r.External ? 0 : (r.ExternalFromKsef ? 2 : 1));
}
void ReadExternal(const TDbField& f, TInvoice& r)
{
    const int external = f.AsInteger();
    // Every code other than 0 counts as external, but only 2 sets the KSeF flag as well: 1 gives
    // true and false, 2 gives true and true, 0 clears both.
    r.External = external != 0;
    r.ExternalFromKsef = external == 2;
}
void BindExternalKsefNumber(TDbParam& p, const TInvoice& r)
{
    // The condition is External alone, so a number typed in for an invoice with code 1 is kept
    // too. Trimming and upper-casing give one spelling of the number in the database.
    BindTextValue(p, r.External ? r.ExternalKsefNumber.trimmed().toUpper() : QString(), kBlank);
}
void ReadExternalKsefNumber(const TDbField& f, TInvoice& r) { r.ExternalKsefNumber = f.AsString(); }

// ---- faktura_podmiot ---------------------------------------------------------------------

using TEntry = TInvoicePartyEntry;
using TParty = TInvoiceParty;
using TAddress = TContractorAddress;

// Decides for the role, the role description and the share whether they are stored at all, so
// these three columns stay consistent with the party's kind.
bool IsThird(const TEntry& e) { return e.Kind == ipkThirdParty; }
void BindPartyKind(TDbParam& p, const TEntry& e) { BindIntegerValue(p, PartyKindCode(e.Kind)); }
void ReadPartyKind(const TDbField& f, TEntry& e) { e.Kind = PartyKindFromCode(f.AsInteger()); }
// Only a third party has a role; the others store NULL.
void BindRole(TDbParam& p, const TEntry& e)
{
    // The NULL is set with an explicit type, as there is no value to take one from. A role left in
    // the entry of another kind of party is not written.
    if (IsThird(e))
        BindIntegerValue(p, PartyRoleCode(e.Party.Role));
    else
        p.SetNull(ftSmallint);
}
void ReadRole(const TDbField& f, TEntry& e)
{
    // On NULL the role is left as it was, so the entry to be filled should be a fresh one; in a
    // reused entry the role of the previous row would remain.
    if (!f.IsNull())
        e.Party.Role = PartyRoleOfCode(f.AsInteger());
}
void BindRoleText(TDbParam& p, const TEntry& e)
{
    // Both conditions must hold: a third party, and the role rlOther. For any other role the
    // description is bound as an empty string, so a stale text disappears from the row.
    BindTextValue(p, IsThird(e) && e.Party.Role == rlOther ? e.Party.OtherRoleDescription : QString(), kBlank);
}
void ReadRoleText(const TDbField& f, TEntry& e) { e.Party.OtherRoleDescription = f.AsString(); }
void BindShare(TDbParam& p, const TEntry& e)
{
    // HasShare, not the value, decides between a number and NULL. A third party with HasShare set
    // and a share of 0 writes 0, which is different from having no share.
    if (IsThird(e) && e.Party.HasShare)
        p.SetAsFloat(e.Party.Share);
    else
        p.SetNull(ftFloat);
}
void ReadShare(const TDbField& f, TEntry& e)
{
    // The reverse of BindShare: the NULL itself carries the HasShare flag. A stored 0 gives
    // HasShare true and Share 0, while NULL gives false and 0, so code that reads Share must check
    // the flag first.
    e.Party.HasShare = !f.IsNull();
    e.Party.Share = f.IsNull() ? 0.0 : f.AsFloat();
}
// Unlike the role and the share, this is written for every kind of party, since the tax identifier
// belongs to the identity columns shared by them.
void BindTaxIdType(TDbParam& p, const TEntry& e) { BindIntegerValue(p, TaxIdTypeCode(e.Party.TaxIdType)); }
void ReadTaxIdType(const TDbField& f, TEntry& e) { e.Party.TaxIdType = TaxIdTypeOfCode(f.AsInteger()); }

// ---- the other child tables ------------------------------------------------------------

void BindSummaryCategory(TDbParam& p, const TInvoiceSummaryItem& s)
{
    // Summary passes no reader for this column, so reading a row through the map leaves Category
    // untouched and the calling code has to set it.
    BindTextValue(p, SummaryCategoryCode(s.Category), cfNullable);
}
// An untaxed category has no tax amounts.
void BindSummaryVat(TDbParam& p, const TInvoiceSummaryItem& s)
{
    // The category decides, not the amount: a taxed category with a VAT of 0 goes through
    // BindAmountValue, while an untaxed one gets NULL even if Vat holds a figure.
    if (IsTaxedSummaryCategory(s.Category))
        BindAmountValue(p, s.Vat, 2);
    else
        p.SetNull(ftBCD);
}
// NULL reads as 0, so an untaxed row and a taxed row with no tax look the same in this field.
// Category tells them apart.
void ReadSummaryVat(const TDbField& f, TInvoiceSummaryItem& s) { s.Vat = ReadAmountValue(f); }
void BindSummaryVatPlnTaxed(TDbParam& p, const TInvoiceSummaryItem& s)
{
    // A summary item does not know its invoice's currency, so this covers only the taxed or
    // untaxed choice. The PLN case is settled later by BindSummaryVatPln on the same parameter.
    if (IsTaxedSummaryCategory(s.Category))
        BindAmountValue(p, s.VatPln, 2);
    else
        p.SetNull(ftBCD);
}
void ReadSummaryVatPln(const TDbField& f, TInvoiceSummaryItem& s) { s.VatPln = ReadAmountValue(f); }

void BindDocumentKind(TDbParam& p, const TInvoiceDocumentRef& r) { BindIntegerValue(p, DocumentKindCode(r.Kind)); }
// Takes the stored codes as starting at 1 in the order of the enumerators: 1 becomes the
// enumerator with value 0, 3 the one with value 2. Reordering TInvoiceDocumentKind would change
// the meaning of rows already stored.
void ReadDocumentKind(const TDbField& f, TInvoiceDocumentRef& r) { r.Kind = TInvoiceDocumentKind(f.AsInteger() - 1); }
void BindSettlementKind(TDbParam& p, const TInvoiceSettlementItem& r)
{
    BindIntegerValue(p, SettlementEntryKindCode(r.Kind));
}
void ReadSettlementKind(const TDbField& f, TInvoiceSettlementItem& r)
{
    // Counts from 1 like the document kind, so the order of TSettlementEntryKind is part of the
    // stored format. SettlementTotal tells charges from deductions by this kind.
    r.Kind = TSettlementEntryKind(f.AsInteger() - 1);
}
void BindPaymentRowForm(TDbParam& p, const TInvoicePayment& r) { BindIntegerValue(p, PaymentFormCode(r.Form), kZero); }
void ReadPaymentRowForm(const TDbField& f, TInvoicePayment& r) { r.Form = PaymentFormFromCode(f.AsInteger()); }
void ReadKsefState(const TDbField& f, TInvoiceKsefInfo& k) { k.State = KsefInvoiceStateFromCode(f.AsInteger()); }
void ReadOfflineReason(const TDbField& f, TInvoiceKsefInfo& k)
{
    k.OfflineReason = KsefOfflineReasonFromCode(f.AsInteger());
}
// Stands in as the writing side of the KSeF columns that are only read. It leaves the parameter
// untouched, so it does not even set NULL.
void NoBind(TDbParam&, const TInvoiceKsefInfo&) {}
void BindReceivedForm(TDbParam& p, const TInvoiceReceivedPayment& r)
{
    BindIntegerValue(p, PaymentFormCode(r.Form), kZero);
}
void ReadReceivedForm(const TDbField& f, TInvoiceReceivedPayment& r) { r.Form = PaymentFormFromCode(f.AsInteger()); }
// Uses the same text codes as the invoice header, so the kind of a series and the kind of an
// invoice can be compared directly in SQL.
void BindSeriesKind(TDbParam& p, const TInvoiceSeries& s) { BindTextValue(p, InvoiceKindCode(s.Kind), cfNullable); }
void ReadSeriesKind(const TDbField& f, TInvoiceSeries& s) { s.Kind = InvoiceKindFromCode(f.AsString()); }
void BindSeriesPeriod(TDbParam& p, const TInvoiceSeries& s) { BindIntegerValue(p, NumberingPeriodCode(s.Period)); }
void ReadSeriesPeriod(const TDbField& f, TInvoiceSeries& s)
{
    const int period = f.AsInteger();
    // The range is checked before the conversion, so a code such as 0 or 5 stops the loading of
    // the series with an error naming the number. A new numbering period needs this limit widened
    // as well as its code added.
    if (period < 1 || period > 4)
        throw EInvoiceError(Format(QStringLiteral("Nieznany okres numeracji: %d."), period));
    s.Period = NumberingPeriodFromCode(period);
}

// A child list's row begins with its invoice and its position, both bound by the writer.
template <class R>
TRowMap<R>& ChildOf(TRowMap<R>& m)
{
    // Returns the map it was given, so the caller chains its own columns right after these two.
    // Tables that keep another column between the invoice and the position cannot use it and spell
    // the columns out.
    return m.Outer(QStringLiteral("id_faktura")).Outer(QStringLiteral("kolejnosc"));
}

// The goods columns an invoice line and an order line share, in their stored order.
template <class M>
void GoodsColumns(M& m)
{
    using L = TInvoiceLine;
    // The template keyword is required because the type of the map is itself a template parameter;
    // without it the compiler would read the angle bracket as a comparison. Quantity and net price
    // are floats, not two-place amounts, so a unit price such as 0.125 is not declared with a
    // two-decimal scale.
    m.template Text<&L::Name>(QStringLiteral("nazwa"), kBlank)
        .template Text<&L::Index>(QStringLiteral("indeks"), kBlank)
        .template Text<&L::Gtin>(QStringLiteral("gtin"), kBlank)
        .template Text<&L::Pkwiu>(QStringLiteral("pkwiu"), kBlank)
        .template Text<&L::Cn>(QStringLiteral("cn"), kBlank)
        .template Text<&L::Pkob>(QStringLiteral("pkob"), kBlank)
        .template Text<&L::UnitName>(QStringLiteral("jednostka"), kBlank)
        .template Float<&L::Quantity>(QStringLiteral("ilosc"))
        .template Float<&L::NetPrice>(QStringLiteral("cena_netto"));
}

// The tax columns shared by invoice lines and order lines. They are kept apart from GoodsColumns
// because the two tables place different price and value columns between the two groups. A column
// added here appears in both maps, so both tables must have it.
template <class M>
void TaxColumns(M& m)
{
    using L = TInvoiceLine;
    // The VAT amount, the OSS rate and the excise amount are optional figures and carry the zero
    // flag. VatRate is text, so it can hold a rate that is not a number.
    m.template Amount<&L::VatAmount>(QStringLiteral("kwota_vat"), 2, kZero)
        .template Text<&L::VatRate>(QStringLiteral("stawka_vat"), kBlank)
        .template Float<&L::OssRate>(QStringLiteral("stawka_oss"), kZero)
        .template Boolean<&L::Annex15>(QStringLiteral("zalacznik_15"))
        .template Amount<&L::ExciseAmount>(QStringLiteral("kwota_akcyzy"), 2, kZero)
        .template Text<&L::Gtu>(QStringLiteral("gtu"), kBlank)
        .template Text<&L::ProcedureCode>(QStringLiteral("procedura"), kBlank);
}

} // namespace

// Tells whether an amount in złoty would only repeat the invoice's own currency. Blank or
// all-space text counts as PLN, and case and outer spaces are ignored: "", " pln " and "PLN" give
// true, "EUR" gives false.
bool IsPln(const QString& currency)
{
    const QString c = currency.trimmed();
    return c.isEmpty() || c.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0;
}

// The map of the invoice header. Several of its writers look at a second field (the kind, the
// exemption, the currency or the External flag), so the whole invoice should be settled before
// binding starts. The child rows have maps of their own and are not reached from here, apart from
// the two settlement sums.
const TRowMap<TInvoice>& Header()
{
    using I = TInvoice;
    // The lambda captures nothing, so the column list cannot depend on a particular invoice.
    // Whatever varies from row to row has to be decided inside a Bind function.
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        // The net, VAT and gross totals and the amount due carry no zero flag, while optional
        // figures such as the order value do. The two settlement sums pass nullptr as their
        // reader: they are written but not loaded back.
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::CompanyId>(QStringLiteral("id_firma"))
            .Custom(QStringLiteral("rodzaj_faktury"), BindKind, ReadKind)
            .Custom(QStringLiteral("stan"), BindState, ReadState)
            .Integer<&I::SeriesId>(QStringLiteral("id_faktura_seria"), kZero)
            .Text<&I::Number>(QStringLiteral("numer"), kBlank)
            .Integer<&I::NumberInSeries>(QStringLiteral("numer_w_serii"), kZero)
            .Integer<&I::ContractorId>(QStringLiteral("id_kontrahent"), kZero)
            .Day<&I::IssueDate>(QStringLiteral("data_wystawienia"))
            .Text<&I::IssuePlace>(QStringLiteral("miejsce_wystawienia"), kBlank)
            .Day<&I::SaleDate>(QStringLiteral("data_sprzedazy"))
            .Day<&I::PeriodFrom>(QStringLiteral("okres_od"))
            .Day<&I::PeriodTo>(QStringLiteral("okres_do"))
            .Custom(QStringLiteral("waluta"), BindCurrency, ReadCurrency)
            .Float<&I::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero)
            .Day<&I::ExchangeRateDate>(QStringLiteral("data_kursu"))
            .Text<&I::ExchangeTableNo>(QStringLiteral("numer_tabeli_kursu"), kBlank)
            .Custom(QStringLiteral("sposob_liczenia"), BindCalculation, ReadCalculation)
            .Amount<&I::TotalNet>(QStringLiteral("suma_netto"), 2)
            .Amount<&I::TotalVat>(QStringLiteral("suma_vat"), 2)
            .Amount<&I::TotalGross>(QStringLiteral("suma_brutto"), 2)
            .Custom(QStringLiteral("suma_vat_pln"), BindVatPln, ReadVatPln)
            .Amount<&I::AmountDue>(QStringLiteral("kwota_naleznosci"), 2)
            .Boolean<&I::CashMethod>(QStringLiteral("metoda_kasowa"))
            .Boolean<&I::SelfBilling>(QStringLiteral("samofakturowanie"))
            .Boolean<&I::ReverseCharge>(QStringLiteral("odwrotne_obciazenie"))
            .Boolean<&I::SplitPayment>(QStringLiteral("podzielona_platnosc"))
            .Enum<&I::Exemption>(QStringLiteral("zwolnienie"))
            .Custom(QStringLiteral("podstawa_zwolnienia"), BindExemptionText, ReadExemptionText)
            .Boolean<&I::NewVehiclesFlag>(QStringLiteral("nowe_srodki_transportu"))
            .Boolean<&I::Art42Section5>(QStringLiteral("obowiazek_art_42_5"))
            .Boolean<&I::TriangularProcedure>(QStringLiteral("procedura_trojstronna"))
            .Enum<&I::Margin>(QStringLiteral("procedura_marzy"))
            .Custom(QStringLiteral("przyczyna_korekty"), BindCorrectionReason, ReadCorrectionReason)
            .Custom(QStringLiteral("typ_korekty"), BindCorrectionType, ReadCorrectionType)
            .Text<&I::CorrectionPeriod>(QStringLiteral("okres_korekty"), kBlank)
            .Text<&I::CorrectedNumber>(QStringLiteral("poprawny_numer"), kBlank)
            .Amount<&I::AmountBeforeCorrection>(QStringLiteral("kwota_zaplaty_przed_korekta"), 2, kZero)
            .Float<&I::RateBeforeCorrection>(QStringLiteral("kurs_przed_korekta"), kZero)
            .Amount<&I::OrderValue>(QStringLiteral("wartosc_zamowienia"), 2, kZero)
            .Boolean<&I::ReceiptInvoice>(QStringLiteral("faktura_do_paragonu"))
            .Boolean<&I::RelatedParties>(QStringLiteral("podmioty_powiazane"))
            .Boolean<&I::ExciseRefund>(QStringLiteral("zwrot_akcyzy"))
            .Text<&I::DeliveryTerms>(QStringLiteral("warunki_dostawy"), kBlank)
            .Float<&I::ContractRate>(QStringLiteral("kurs_umowny"), kZero)
            .Text<&I::ContractCurrency>(QStringLiteral("waluta_umowna"), kBlank)
            .Boolean<&I::Intermediary>(QStringLiteral("podmiot_posredniczacy"))
            .Enum<&I::PaymentStatus>(QStringLiteral("stan_zaplaty"))
            .Day<&I::PaymentDate>(QStringLiteral("data_zaplaty"))
            .Custom(QStringLiteral("forma_platnosci"), BindPaymentForm, ReadPaymentForm)
            .Text<&I::OtherPaymentDescription>(QStringLiteral("opis_innej_platnosci"), kBlank)
            .Text<&I::DiscountTerms>(QStringLiteral("skonto_warunki"), kBlank)
            .Text<&I::DiscountAmount>(QStringLiteral("skonto_wysokosc"), kBlank)
            .Text<&I::PaymentLink>(QStringLiteral("link_platnosci"), kBlank)
            .Text<&I::Ipksef>(QStringLiteral("ipksef"), kBlank)
            .Custom(QStringLiteral("suma_obciazen"), BindCharges, nullptr)
            .Custom(QStringLiteral("suma_odliczen"), BindDeductions, nullptr)
            .Amount<&I::ToPay>(QStringLiteral("do_zaplaty"), 2, kZero)
            .Amount<&I::ToSettle>(QStringLiteral("do_rozliczenia"), 2, kZero)
            .Memo<&I::Footer>(QStringLiteral("stopka"), kBlank)
            .Memo<&I::Footer2>(QStringLiteral("stopka_2"), kBlank)
            .Text<&I::RegistryFullName>(QStringLiteral("rejestr_pelna_nazwa"), kBlank)
            .Text<&I::Krs>(QStringLiteral("krs"), kBlank)
            .Text<&I::Regon>(QStringLiteral("regon"), kBlank)
            .Text<&I::Bdo>(QStringLiteral("bdo"), kBlank)
            .Memo<&I::Notes>(QStringLiteral("uwagi"), kBlank)
            .Text<&I::CreatedBy>(QStringLiteral("utworzyl"), kBlank)
            .DateTime<&I::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&I::ModifiedBy>(QStringLiteral("zmienil"), kBlank)
            .DateTime<&I::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Text<&I::IssuedBy>(QStringLiteral("wystawil"), kBlank)
            .DateTime<&I::IssuedAt>(QStringLiteral("data_zatwierdzenia"))
            .Custom(QStringLiteral("spoza_programu"), BindExternal, ReadExternal)
            .Custom(QStringLiteral("numer_ksef_spoza_programu"), BindExternalKsefNumber, ReadExternalKsefNumber);
    });
}

// The map of an invoice line, assembled from its own columns and the two shared groups. Lines
// before and after a correction use the same map and are told apart by the Before flag.
const TRowMap<TInvoiceLine>& Line()
{
    using L = TInvoiceLine;
    return DeclaredRowMap<L>([](TRowMap<L>& m) {
        // The line has no use for its invoice's id as a field, so that column is Outer and must be
        // bound by the writer for every line.
        m.Key<&L::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_faktura"))
            .Integer<&L::LineNo>(QStringLiteral("nr_wiersza"))
            .Boolean<&L::Before>(QStringLiteral("stan_przed"))
            .Integer<&L::CorrectedLineId>(QStringLiteral("id_faktura_wiersz_korygowany"), kZero)
            .Text<&L::UuId>(QStringLiteral("uu_id"), kBlank)
            .Day<&L::SaleDate>(QStringLiteral("data_sprzedazy"));
        // Called in the middle of the declaration so that the shared columns take their place
        // between the sale date and the gross price.
        GoodsColumns(m);
        // Gross price and discount may be absent. The gross value is declared here without the
        // zero flag because its treatment depends on the invoice's calculation, which
        // BindLineGross applies.
        m.Float<&L::GrossPrice>(QStringLiteral("cena_brutto"), kZero)
            .Float<&L::Discount>(QStringLiteral("rabat"), kZero)
            .Amount<&L::NetValue>(QStringLiteral("wartosc_netto"), 2)
            .Amount<&L::GrossValue>(QStringLiteral("wartosc_brutto"), 2);
        // The chain is broken off for the helper, which works on the map in place, and taken up
        // again on the same map below.
        TaxColumns(m);
        m.Float<&L::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero)
            .Integer<&L::ProductId>(QStringLiteral("id_towar"), kZero);
    });
}

// Binds the gross value again according to the invoice's calculation. It writes the same parameter
// as the Line map, and the later binding is the one that stands, so call it after the map has
// bound the line. A line with GrossValue 0 gets the zero flag on an icNet invoice and none on a
// gross one. A query without this parameter is left alone.
void BindLineGross(TDbQuery& query, const TInvoiceLine& line, TInvoiceCalculation calculation)
{
    // A net invoice derives the gross value of a line; a gross one keeps it.
    if (TDbParam* p = query.FindParam(u"wartosc_brutto"))
        BindAmountValue(*p, line.GrossValue, 2, calculation == icNet ? kZero : 0);
}

// Order lines reuse TInvoiceLine but store fewer of its fields. The corrected line, sale date,
// gross price, discount, gross value, exchange rate and product id have no column here, so values
// set in them are neither saved nor loaded.
const TRowMap<TInvoiceLine>& OrderLine()
{
    using L = TInvoiceLine;
    return DeclaredRowMap<L>([](TRowMap<L>& m) {
        m.Key<&L::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_faktura"))
            .Integer<&L::LineNo>(QStringLiteral("nr_wiersza"))
            .Boolean<&L::Before>(QStringLiteral("stan_przed"))
            .Text<&L::UuId>(QStringLiteral("uu_id"), kBlank);
        // The net value stands alone between the two shared groups, where an invoice line has its
        // gross price, discount and both values.
        GoodsColumns(m);
        m.Amount<&L::NetValue>(QStringLiteral("wartosc_netto"), 2);
        TaxColumns(m);
    });
}

// The summary of one tax category of an invoice. It has neither a key nor a position, and its
// category is write-only, so a reader must find out the category in another way before using the
// amounts.
const TRowMap<TInvoiceSummaryItem>& Summary()
{
    using S = TInvoiceSummaryItem;
    return DeclaredRowMap<S>([](TRowMap<S>& m) {
        m.Outer(QStringLiteral("id_faktura"))
            .Custom(QStringLiteral("kategoria"), BindSummaryCategory, nullptr)
            .Amount<&S::Net>(QStringLiteral("netto"), 2)
            .Custom(QStringLiteral("podatek"), BindSummaryVat, ReadSummaryVat)
            .Custom(QStringLiteral("podatek_pln"), BindSummaryVatPlnTaxed, ReadSummaryVatPln);
    });
}

// Settles the VAT in złoty once the invoice's currency is known. It acts only for a taxed category
// of a PLN invoice, binding the amount again with the zero flag. For a foreign currency the map's
// amount stays, and for an untaxed category its NULL does. It must follow the map's own binding,
// which would otherwise overwrite it.
void BindSummaryVatPln(TDbQuery& query, const TInvoiceSummaryItem& item, bool pln)
{
    // The VAT in złoty of a PLN invoice is no separate amount.
    if (TDbParam* p = query.FindParam(u"podatek_pln"); p && pln && IsTaxedSummaryCategory(item.Category))
        BindAmountValue(*p, item.VatPln, 2, kZero);
}

// Adds the identity and address columns to a map that the caller has already begun. It is visible
// outside this unit, so another table of parties can share the columns behind different leading
// ones.
void AddPartyIdentityColumns(TRowMap<TInvoicePartyEntry>& m)
{
    // Several member pointers in a row form a path, for example from the entry to its party, to
    // the address, to its first line. The correspondence address is written whether or not
    // HasCorrespondenceAddress is set, so that flag, not the text, says if the address applies.
    m.Text<&TEntry::Party, &TParty::BuyerKey>(QStringLiteral("id_nabywcy"), kBlank)
        .Text<&TEntry::Party, &TParty::Name>(QStringLiteral("nazwa"), kBlank)
        .Custom(QStringLiteral("rodzaj_identyfikatora"), BindTaxIdType, ReadTaxIdType)
        .Text<&TEntry::Party, &TParty::TaxIdCountry>(QStringLiteral("kraj_identyfikatora"), kBlank)
        .Text<&TEntry::Party, &TParty::TaxId>(QStringLiteral("identyfikator_podatkowy"), kBlank)
        .Text<&TEntry::TaxpayerPrefix>(QStringLiteral("prefiks_podatnika"), kBlank)
        .Text<&TEntry::Party, &TParty::Eori>(QStringLiteral("eori"), kBlank)
        .Text<&TEntry::Party, &TParty::Address, &TAddress::CountryCode>(QStringLiteral("kod_kraju"), kBlank)
        .Text<&TEntry::Party, &TParty::Address, &TAddress::Line1>(QStringLiteral("adres_linia1"), kBlank)
        .Text<&TEntry::Party, &TParty::Address, &TAddress::Line2>(QStringLiteral("adres_linia2"), kBlank)
        .Text<&TEntry::Party, &TParty::Address, &TAddress::Gln>(QStringLiteral("gln"), kBlank)
        .Boolean<&TEntry::Party, &TParty::HasCorrespondenceAddress>(QStringLiteral("ma_adres_koresp"))
        .Text<&TEntry::Party, &TParty::CorrespondenceAddress, &TAddress::CountryCode>(
            QStringLiteral("koresp_kod_kraju"), kBlank)
        .Text<&TEntry::Party, &TParty::CorrespondenceAddress, &TAddress::Line1>(
            QStringLiteral("koresp_adres_linia1"), kBlank)
        .Text<&TEntry::Party, &TParty::CorrespondenceAddress, &TAddress::Line2>(
            QStringLiteral("koresp_adres_linia2"), kBlank)
        .Text<&TEntry::Party, &TParty::CorrespondenceAddress, &TAddress::Gln>(QStringLiteral("koresp_gln"),
                                                                             kBlank)
        .Text<&TEntry::Party, &TParty::CustomerNo>(QStringLiteral("numer_klienta"), kBlank);
}


// The map of all the parties of an invoice, told apart by their kind. The kind comes between the
// invoice and the position, so ChildOf does not fit and the columns are listed one by one.
const TRowMap<TInvoicePartyEntry>& Party()
{
    return DeclaredRowMap<TEntry>([](TRowMap<TEntry>& m) {
        m.Outer(QStringLiteral("id_faktura"))
            .Custom(QStringLiteral("rodzaj"), BindPartyKind, ReadPartyKind)
            .Outer(QStringLiteral("kolejnosc"))
            .Integer<&TEntry::Party, &TParty::ContractorId>(QStringLiteral("id_kontrahent"), kZero)
            .Custom(QStringLiteral("rola"), BindRole, ReadRole)
            .Custom(QStringLiteral("opis_roli"), BindRoleText, ReadRoleText)
            .Custom(QStringLiteral("udzial"), BindShare, ReadShare);
        AddPartyIdentityColumns(m);
        // These two columns have no field in the map, so the code around it must bind them when
        // writing and fetch them itself when reading.
        m.Outer(QStringLiteral("jst"))
            .Outer(QStringLiteral("gv"))
            .Integer<&TEntry::TaxpayerStatus>(QStringLiteral("status_podatnika"), kZero)
            .Integer<&TEntry::AuthorizedRole>(QStringLiteral("rola_upowaznionego"), kZero);
    });
}

// Contacts hang on a party row, not on the invoice, so the writer needs the id of that party row
// before it can bind a contact.
const TRowMap<TPartyContact>& Contact()
{
    return DeclaredRowMap<TPartyContact>([](TRowMap<TPartyContact>& m) {
        m.Outer(QStringLiteral("id_faktura_podmiot"))
            .Outer(QStringLiteral("kolejnosc"))
            .Text<&TPartyContact::Email>(QStringLiteral("email"), kBlank)
            .Text<&TPartyContact::Phone>(QStringLiteral("telefon"), kBlank);
    });
}

// The link to the corrected invoice is optional, and its number, date and KSeF number are stored
// beside it, so the reference can be read without the other invoice being present in the database.
const TRowMap<TInvoiceCorrectedRef>& Corrected()
{
    using R = TInvoiceCorrectedRef;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Integer<&R::InvoiceId>(QStringLiteral("id_faktura_korygowana"), kZero)
            .Text<&R::Number>(QStringLiteral("numer"), kBlank)
            .Day<&R::IssueDate>(QStringLiteral("data_wystawienia"))
            .Text<&R::KsefNumber>(QStringLiteral("numer_ksef"), kBlank);
    });
}

// Works like the corrected reference, with an optional id next to the number and the KSeF number,
// but keeps no issue date.
const TRowMap<TInvoiceAdvanceRef>& Advance()
{
    using R = TInvoiceAdvanceRef;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Integer<&R::InvoiceId>(QStringLiteral("id_faktura_zaliczkowa"), kZero)
            .Text<&R::Number>(QStringLiteral("numer"), kBlank)
            .Text<&R::KsefNumber>(QStringLiteral("numer_ksef"), kBlank);
    });
}

const TRowMap<TInvoiceAdvancePayment>& AdvancePayment()
{
    using R = TInvoiceAdvancePayment;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Day<&R::PaymentDate>(QStringLiteral("data_zaplaty"))
            .Amount<&R::Amount>(QStringLiteral("kwota"), 2)
            .Float<&R::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero);
    });
}

// Related documents of several kinds share one table. The kind stands before the position, which
// is why ChildOf is not used.
const TRowMap<TInvoiceDocumentRef>& Document()
{
    using R = TInvoiceDocumentRef;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        m.Outer(QStringLiteral("id_faktura"))
            .Custom(QStringLiteral("rodzaj"), BindDocumentKind, ReadDocumentKind)
            .Outer(QStringLiteral("kolejnosc"))
            .Text<&R::Number>(QStringLiteral("numer"), kBlank)
            .Day<&R::DocumentDate>(QStringLiteral("data_dokumentu"));
    });
}

// LineNo is optional, so a description can belong to the whole invoice or to one line. Key and
// value take the plain nullable flag, not the blank one used for most optional text.
const TRowMap<TInvoiceDescription>& Description()
{
    using R = TInvoiceDescription;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Integer<&R::LineNo>(QStringLiteral("nr_wiersza"), kZero)
            .Text<&R::Key>(QStringLiteral("klucz"), cfNullable)
            .Text<&R::Value>(QStringLiteral("wartosc"), cfNullable);
    });
}

// Charges and deductions share this table, separated by the kind. The header's two sums are
// derived from the same entries, so changing entries without writing the header again leaves those
// sums out of date.
const TRowMap<TInvoiceSettlementItem>& Settlement()
{
    using R = TInvoiceSettlementItem;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        m.Outer(QStringLiteral("id_faktura"))
            .Custom(QStringLiteral("rodzaj"), BindSettlementKind, ReadSettlementKind)
            .Outer(QStringLiteral("kolejnosc"))
            .Amount<&R::Amount>(QStringLiteral("kwota"), 2)
            .Text<&R::Reason>(QStringLiteral("powod"), cfNullable);
    });
}

// A term can be given as a date, or as a quantity, a unit and a starting event. The map demands
// neither form, so any rule about which must be filled belongs to the caller.
const TRowMap<TInvoicePaymentTerm>& PaymentTerm()
{
    using R = TInvoicePaymentTerm;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Day<&R::DueDate>(QStringLiteral("termin"))
            .Integer<&R::Quantity>(QStringLiteral("ilosc"), kZero)
            .Text<&R::UnitName>(QStringLiteral("jednostka"), kBlank)
            .Text<&R::StartEvent>(QStringLiteral("zdarzenie_poczatkowe"), kBlank);
    });
}

// Payments noted on the invoice itself, kept as an ordered child list without a key. Payments with
// a row id of their own use ReceivedPayment.
const TRowMap<TInvoicePayment>& Payment()
{
    using R = TInvoicePayment;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Amount<&R::Amount>(QStringLiteral("kwota"), 2)
            .Day<&R::PaymentDate>(QStringLiteral("data_zaplaty"))
            .Custom(QStringLiteral("forma_platnosci"), BindPaymentRowForm, ReadPaymentRowForm)
            .Text<&R::OtherDescription>(QStringLiteral("opis_innej_platnosci"), kBlank);
    });
}

// Own accounts and factor accounts share the table, with the Factor flag to separate them.
const TRowMap<TInvoiceBankAccount>& BankAccount()
{
    using R = TInvoiceBankAccount;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Boolean<&R::Factor>(QStringLiteral("rachunek_faktora"))
            .Text<&R::Number>(QStringLiteral("numer"), cfNullable)
            .Text<&R::Swift>(QStringLiteral("swift"), kBlank)
            .Integer<&R::OwnBankType>(QStringLiteral("rachunek_wlasny_banku"), kZero)
            .Text<&R::BankName>(QStringLiteral("nazwa_banku"), kBlank)
            .Text<&R::Description>(QStringLiteral("opis"), kBlank);
    });
}

// Here the line number has no zero flag, so each vehicle is expected to name its line. Kind is
// stored as a bare integer, without the code conversion that the other kinds go through.
const TRowMap<TInvoiceNewVehicle>& NewVehicle()
{
    using R = TInvoiceNewVehicle;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        ChildOf(m).Integer<&R::LineNo>(QStringLiteral("nr_wiersza"))
            .Day<&R::ApprovalDate>(QStringLiteral("data_dopuszczenia"))
            .Integer<&R::Kind>(QStringLiteral("rodzaj"))
            .Text<&R::MileageOrHours>(QStringLiteral("przebieg_lub_godziny"), cfNullable)
            .Text<&R::Make>(QStringLiteral("marka"), kBlank)
            .Text<&R::Model>(QStringLiteral("model"), kBlank)
            .Text<&R::Color>(QStringLiteral("kolor"), kBlank)
            .Text<&R::RegistrationNo>(QStringLiteral("numer_rejestracyjny"), kBlank)
            .Text<&R::ProductionYear>(QStringLiteral("rok_produkcji"), kBlank)
            .Text<&R::Vin>(QStringLiteral("numer_vin"), kBlank)
            .Text<&R::BodyNo>(QStringLiteral("numer_nadwozia"), kBlank)
            .Text<&R::ChassisNo>(QStringLiteral("numer_podwozia"), kBlank)
            .Text<&R::FrameNo>(QStringLiteral("numer_ramy"), kBlank)
            .Text<&R::VehicleType>(QStringLiteral("typ"), kBlank)
            .Text<&R::HullNo>(QStringLiteral("numer_kadluba"), kBlank)
            .Text<&R::SerialNo>(QStringLiteral("numer_fabryczny"), kBlank);
    });
}

// Unlike the child lists, this row has its own key and carries the invoice id as an ordinary
// field, so it can be written alone without an outer value being bound.
const TRowMap<TInvoiceReceivedPayment>& ReceivedPayment()
{
    using R = TInvoiceReceivedPayment;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::InvoiceId>(QStringLiteral("id_faktura"))
            .Day<&R::PaymentDate>(QStringLiteral("data_zaplaty"))
            .Amount<&R::Amount>(QStringLiteral("kwota"), 2)
            .Custom(QStringLiteral("forma_platnosci"), BindReceivedForm, ReadReceivedForm)
            .Text<&R::Description>(QStringLiteral("opis"), kBlank)
            .Float<&R::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero)
            .Text<&R::CreatedBy>(QStringLiteral("utworzyl"), kBlank)
            .DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"));
    });
}

// The map of a numbering series. Reading can throw, because ReadSeriesPeriod rejects a period
// outside 1 to 4.
const TRowMap<TInvoiceSeries>& Series()
{
    using S = TInvoiceSeries;
    return DeclaredRowMap<S>([](TRowMap<S>& m) {
        m.Key<&S::Id>(QStringLiteral("id"))
            .Integer<&S::CompanyId>(QStringLiteral("id_firma"))
            .Custom(QStringLiteral("rodzaj_faktury"), BindSeriesKind, ReadSeriesKind)
            .Text<&S::Symbol>(QStringLiteral("symbol"), cfNullable)
            .Text<&S::Name>(QStringLiteral("nazwa"), kBlank)
            .Text<&S::Pattern>(QStringLiteral("wzorzec"), kBlank)
            .Custom(QStringLiteral("okres_numeracji"), BindSeriesPeriod, ReadSeriesPeriod)
            .Boolean<&S::IsDefault>(QStringLiteral("domyslna"))
            .Boolean<&S::Active>(QStringLiteral("aktywna"));
    });
}

// A map meant for reading: it has no key and no outer columns, and the state and the offline
// reason have no real writer. Binding through it would leave those two parameters as they were.
const TRowMap<TInvoiceKsefInfo>& KsefInfo()
{
    using K = TInvoiceKsefInfo;
    return DeclaredRowMap<K>([](TRowMap<K>& m) {
        m.Text<&K::EnvironmentCode>(QStringLiteral("srodowisko"))
            .Custom(QStringLiteral("stan"), NoBind, ReadKsefState)
            .Text<&K::KsefNumber>(QStringLiteral("numer_ksef"))
            .DateTime<&K::AcceptedAt>(QStringLiteral("data_przyjecia"))
            .Text<&K::FileHash>(QStringLiteral("skrot_pliku"))
            .Boolean<&K::Offline>(QStringLiteral("tryb_offline"))
            .Text<&K::OfflineQrUrl>(QStringLiteral("kod_qr_offline"))
            .Day<&K::SendDeadline>(QStringLiteral("termin_wysylki"))
            .Custom(QStringLiteral("przyczyna_offline"), NoBind, ReadOfflineReason)
            .Day<&K::OfflineEndDate>(QStringLiteral("koniec_awarii"));
    });
}

} // namespace vendaro::invoicemaps
