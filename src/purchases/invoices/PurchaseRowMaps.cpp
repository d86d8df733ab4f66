/*
 * Translates purchase invoices, their amounts, lines, line parts and payments between objects and
 * database rows. Each mapping at the end pairs columns with fields: plain fields by member
 * pointer, the others through a Bind function for writing and a Read function for reading. The
 * Bind functions also enforce consistency, writing NULL or zero for values that do not apply to
 * the record, so what is read back can differ from what the object held before saving. The
 * repository builds a reader from a mapping once its query is open and calls it for each row.
 */
#include "purchases/invoices/PurchaseRowMaps.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"

namespace vendaro::purchasemaps {

namespace {

// For numeric columns where zero means not set and is stored as NULL. Queries rely on this:
// GetForVatPeriod looks for okres_vat_rok IS NULL.
constexpr unsigned kZero = cfNullable;
// Trimmed, and NULL when nothing is left.
constexpr unsigned kTrimmedOrNull = cfTrimmed | cfNullable;

// A stored code read by a reader of another module: its error becomes ours.
template <typename TRead>
auto Decoded(TRead read)
{
    // Our own error passes through unchanged; another Exception is turned into EPurchaseError with
    // the same message, so a caller that catches EPurchaseError sees a bad code whichever module
    // decodes it.
    try {
        return read();
    } catch (const EPurchaseError&) {
        throw;
    } catch (const Exception& e) {
        throw EPurchaseError(e.Message());
    }
}

using I = TPurchaseInvoice;

void BindState(TDbParam& p, const I& r) { BindIntegerValue(p, PurchaseStateCode(r.State)); }
void ReadState(const TDbField& f, I& r) { r.State = PurchaseStateFromCode(f.AsInteger()); }
void BindRejectReason(TDbParam& p, const I& r)
{
    // A reason is kept for rejected invoices alone: saving one that is no longer rejected clears
    // the stored text.
    BindTextValue(p, r.Rejected ? r.RejectReason : QString(), kTrimmedOrNull, false, 256);
}
void ReadRejectReason(const TDbField& f, I& r) { r.RejectReason = f.AsString(); }
void BindKind(TDbParam& p, const I& r) { BindTextValue(p, InvoiceKindCode(r.Kind)); }
// The kind comes from a reader of text codes that may raise its own error, hence Decoded.
void ReadKind(const TDbField& f, I& r) { r.Kind = Decoded([&] { return InvoiceKindFromCode(f.AsString()); }); }
void BindCorrected(TDbParam& p, const I& r)
{
    // The corrected number is written for correction kinds alone. GetCorrections searches this
    // column, so an invoice changed back to an ordinary kind stops showing up as a correction
    // after it is saved.
    BindTextValue(p, IsCorrectionKind(r.Kind) ? r.CorrectedNumber : QString(), kTrimmedOrNull, false, 256);
}
void ReadCorrected(const TDbField& f, I& r) { r.CorrectedNumber = f.AsString(); }
void BindCountry(TDbParam& p, const I& r)
{
    // Upper case on writing, so "pl" and "PL" are stored alike; a blank country becomes NULL.
    BindTextValue(p, TrimControl(r.SupplierCountry).toUpper(), kTrimmedOrNull, false, 2);
}
void ReadCountry(const TDbField& f, I& r) { r.SupplierCountry = f.AsString(); }
void BindKsefMarker(TDbParam& p, const I& r) { BindIntegerValue(p, JpkKsefMarkerCode(r.KsefMarker)); }
void ReadKsefMarker(const TDbField& f, I& r)
{
    const int marker = f.AsInteger();
    // The lookup reports an unknown code by returning false, so the error is raised here and names
    // the code that was found.
    if (!TryJpkKsefMarkerFromCode(marker, r.KsefMarker))
        throw EPurchaseError(Format("Nieznane oznaczenie KSeF faktury zakupu: %d.", marker));
}
// The number goes with its marker: under any marker other than jkmKsefNumber the column is
// cleared. It is stored in upper case, the form in which FindByKsefNumber looks for it.
void BindKsefNumber(TDbParam& p, const I& r)
{
    BindTextValue(p, r.KsefMarker == jkmKsefNumber ? TrimControl(r.KsefNumber).toUpper() : QString(), kTrimmedOrNull,
                  false, 35);
}
void ReadKsefNumber(const TDbField& f, I& r) { r.KsefNumber = f.AsString(); }
void BindDocument(TDbParam& p, const I& r) { BindTextValue(p, JpkPurchaseDocumentCode(r.Document), kTrimmedOrNull); }
void ReadDocument(const TDbField& f, I& r)
{
    // As with the kind, an error from the code reader comes out as EPurchaseError.
    r.Document = Decoded([&] { return JpkPurchaseDocumentFromCode(f.AsString()); });
}
// The import flag follows the transaction.
void BindImport(TDbParam& p, const I& r) { BindIntegerValue(p, IsGoodsImportTransaction(r.Transaction) ? 1 : 0); }
// Saving does not use this field: BindImport derives the column from the transaction. A value set
// by hand in Import is therefore lost.
void ReadImport(const TDbField& f, I& r) { r.Import = f.AsInteger() != 0; }
void BindCurrency(TDbParam& p, const I& r)
{
    // An empty currency is saved as PLN, and a longer text is cut to three characters: "euro"
    // becomes "EURO" and then "EUR".
    const QString currency = TrimControl(r.CurrencyCode).toUpper();
    BindTextValue(p, currency.isEmpty() ? QStringLiteral("PLN") : currency.left(3));
}
void ReadCurrency(const TDbField& f, I& r) { r.CurrencyCode = f.AsString(); }
// A rate and its date only for a foreign currency.
void BindRate(TDbParam& p, const I& r)
{
    // For a domestic invoice a rate left in the object is not saved, and ReadRate later gives 0.0.
    if (r.IsForeignCurrency())
        p.SetAsFloat(r.ExchangeRate);
    else
        p.SetNull(ftFloat);
}
void ReadRate(const TDbField& f, I& r) { r.ExchangeRate = f.IsNull() ? 0.0 : f.AsFloat(); }
void BindRateDate(TDbParam& p, const I& r) { BindDayValue(p, r.IsForeignCurrency() ? r.ExchangeRateDate : QDate()); }
// NULL becomes an invalid QDate, the same value that BindRateDate passes for a domestic invoice.
void ReadRateDate(const TDbField& f, I& r) { r.ExchangeRateDate = f.IsNull() ? QDate() : ReadDay(f); }
void BindPaymentForm(TDbParam& p, const I& r) { BindIntegerValue(p, PaymentFormCode(r.PaymentForm), kZero); }
void ReadPaymentForm(const TDbField& f, I& r)
{
    r.PaymentForm = Decoded([&] { return PaymentFormFromCode(f.AsInteger()); });
}
// Year and month are saved as a pair. With VatYear 0 and VatMonth 5 both columns become NULL, so
// no month is left without a year.
void BindVatMonth(TDbParam& p, const I& r) { BindIntegerValue(p, r.VatYear != 0 ? r.VatMonth : 0, kZero); }
void ReadVatMonth(const TDbField& f, I& r) { r.VatMonth = f.AsInteger(); }
void BindCostKind(TDbParam& p, const I& r) { BindIntegerValue(p, PurchaseCostKindColumnCode(r.CostKind)); }
void ReadCostKind(const TDbField& f, I& r) { r.CostKind = PurchaseCostKindFromColumnCode(f.AsInteger()); }
// Negative ids are first turned into 0 and then stored as NULL, so they do not count as a project.
// GetWithProjects tests for a value above zero.
void BindProject(TDbParam& p, const I& r) { BindIntegerValue(p, r.ProjectId > 0 ? r.ProjectId : 0, kZero); }
void ReadProject(const TDbField& f, I& r) { r.ProjectId = f.AsInteger(); }
void BindMarkup(TDbParam& p, const I& r)
{
    // NULL and zero differ here: a markup of 0.00 that was given is stored as a value, while NULL
    // means none was given. HasProjectMarkup carries the difference and must be set along with the
    // amount.
    if (r.HasProjectMarkup)
        BindAmountValue(p, r.ProjectMarkup, 2);
    else
        p.SetNull(ftBCD);
}
void ReadMarkup(const TDbField& f, I& r)
{
    // The flag is taken from the column itself, as the amount alone could not tell a given zero
    // from a missing markup.
    r.HasProjectMarkup = !f.IsNull();
    r.ProjectMarkup = ReadAmountValue(f);
}
void BindTransaction(TDbParam& p, const I& r) { BindIntegerValue(p, PurchaseTransactionCode(r.Transaction)); }
void ReadTransaction(const TDbField& f, I& r)
{
    const int transaction = f.AsInteger();
    // Codes below 1, such as 0, are read as a domestic purchase; the rest go through the code
    // table.
    r.Transaction = transaction < 1 ? ptrDomestic : PurchaseTransactionFromCode(transaction);
}
// The column holds a count of stored files, computed by HeaderSelect, so any number above zero
// means there is a file.
void ReadHasXml(const TDbField& f, I& r) { r.HasXml = f.AsInteger() > 0; }
// Fills the place of the Bind function for ma_plik, which is read-only and has nothing to write.
void NoBind(TDbParam&, const I&) {}

// ---- lines ------------------------------------------------------------------------------

using L = TPurchaseLine;

void BindUse(TDbParam& p, const L& l) { BindIntegerValue(p, PurchaseLineUseCode(l.Use)); }
void ReadUse(const TDbField& f, L& l) { l.Use = PurchaseLineUseFromCode(f.AsInteger()); }
void BindLineCostKind(TDbParam& p, const L& l) { BindIntegerValue(p, PurchaseCostKindColumnCode(l.CostKind)); }
void ReadLineCostKind(const TDbField& f, L& l) { l.CostKind = PurchaseCostKindFromColumnCode(f.AsInteger()); }
// Writes the outcome of AddsToAssetValue and not the raw Capitalize flag, so a flag that does not
// apply to the line is saved as 0 and reads back as false.
void BindCapitalize(TDbParam& p, const L& l) { BindIntegerValue(p, l.AddsToAssetValue() ? 1 : 0); }
void ReadCapitalize(const TDbField& f, L& l) { l.Capitalize = f.AsInteger() != 0; }
void BindAssetPosition(TDbParam& p, const L& l)
{
    // Follows the same test as BindCapitalize, so the position and the flag are saved or dropped
    // together.
    if (l.AddsToAssetValue())
        BindIntegerValue(p, l.AssetPosition);
    else
        p.SetNull(ftInteger);
}
void ReadAssetPosition(const TDbField& f, L& l) { l.AssetPosition = f.AsInteger(); }
// The deduction, vehicle and proportion of a line are its own only with its own settlement.
void BindLineDeduction(TDbParam& p, const L& l)
{
    // A deduction of 0 percent with its own settlement is stored as 0 and not as NULL, which is
    // why the zero-to-NULL option is not used here.
    if (l.OwnSettlement)
        BindIntegerValue(p, l.VatDeductionPercent);
    else
        p.SetNull(ftInteger);
}
void ReadLineDeduction(const TDbField& f, L& l) { l.VatDeductionPercent = f.AsInteger(); }
// Here zero does mean no vehicle, so both a missing vehicle and a line without its own settlement
// end up as NULL. SupplierVehicleIds reads line vehicles under the same condition.
void BindLineVehicle(TDbParam& p, const L& l) { BindIntegerValue(p, l.OwnSettlement ? l.VehicleId : 0, kZero); }
void ReadLineVehicle(const TDbField& f, L& l) { l.VehicleId = f.AsInteger(); }
// The conditional applies to both flags together: a proportion set on a line without its own
// settlement is saved as 0.
void BindProportion(TDbParam& p, const L& l) { BindIntegerValue(p, l.OwnSettlement && l.VatProportion ? 1 : 0); }
void ReadProportion(const TDbField& f, L& l) { l.VatProportion = f.AsInteger() != 0; }
// Text beyond 50 characters is cut off before saving; an empty account becomes NULL.
void BindAccount(TDbParam& p, const L& l) { BindTextValue(p, TrimControl(l.AccountNumber).left(50), cfNullable); }
void ReadAccount(const TDbField& f, L& l) { l.AccountNumber = f.AsString().trimmed(); }

void BindPartKind(TDbParam& p, const TPurchaseLinePart& r) { BindIntegerValue(p, PurchaseLinePartKindCode(r.Kind)); }
void ReadPartKind(const TDbField& f, TPurchaseLinePart& r) { r.Kind = PurchaseLinePartKindFromCode(f.AsInteger()); }
// The insured value only for the parts limited by it, and only when given.
void BindInsured(TDbParam& p, const TPurchaseLinePart& r)
{
    // A value of 0.00 counts as not given and becomes NULL, as does any value on a part of a kind
    // that is not limited by it.
    if (IsValueLimitedPart(r.Kind) && r.InsuredValue > Money())
        BindAmountValue(p, r.InsuredValue, 2);
    else
        p.SetNull(ftBCD);
}
void ReadInsured(const TDbField& f, TPurchaseLinePart& r) { r.InsuredValue = ReadAmountValue(f); }

void BindPaymentRowForm(TDbParam& p, const TPurchasePayment& r)
{
    BindIntegerValue(p, PaymentFormCode(r.PaymentForm), kZero);
}
void ReadPaymentRowForm(const TDbField& f, TPurchasePayment& r) { r.PaymentForm = PaymentFormFromCode(f.AsInteger()); }

} // namespace

// Besides stored columns this needs ma_plik and zaplacono, which HeaderSelect computes, so a query
// meant for this mapping should start from that text. Columns marked cfNoUpdate, the company and
// the creation data, are written on insert and left alone by an update. Those marked cfReadOnly
// are read and never written.
const TRowMap<TPurchaseInvoice>& Header()
{
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Custom(QStringLiteral("stan"), BindState, ReadState)
            .Boolean<&I::Rejected>(QStringLiteral("odrzucona"))
            .Custom(QStringLiteral("powod_odrzucenia"), BindRejectReason, ReadRejectReason)
            .Custom(QStringLiteral("rodzaj_faktury"), BindKind, ReadKind)
            .Text<&I::Number>(QStringLiteral("numer"), cfTrimmed, 256)
            .Custom(QStringLiteral("numer_korygowanej"), BindCorrected, ReadCorrected)
            .Integer<&I::ContractorId>(QStringLiteral("id_kontrahent"), kZero)
            .Text<&I::SupplierName>(QStringLiteral("dostawca_nazwa"), cfTrimmed, 512)
            .Custom(QStringLiteral("dostawca_kraj"), BindCountry, ReadCountry)
            .Text<&I::SupplierTaxId>(QStringLiteral("dostawca_nip"), kTrimmedOrNull, 50)
            .Day<&I::IssueDate>(QStringLiteral("data_wystawienia"))
            .Day<&I::PurchaseDate>(QStringLiteral("data_zakupu"))
            .Day<&I::ReceiptDate>(QStringLiteral("data_wplywu"))
            .Custom(QStringLiteral("oznaczenie_ksef"), BindKsefMarker, ReadKsefMarker)
            .Custom(QStringLiteral("numer_ksef"), BindKsefNumber, ReadKsefNumber)
            .Custom(QStringLiteral("dokument"), BindDocument, ReadDocument)
            .Custom(QStringLiteral("import"), BindImport, ReadImport)
            .Boolean<&I::SplitPayment>(QStringLiteral("podzielona_platnosc"))
            .Custom(QStringLiteral("waluta"), BindCurrency, ReadCurrency)
            .Custom(QStringLiteral("kurs_waluty"), BindRate, ReadRate)
            .Custom(QStringLiteral("data_kursu"), BindRateDate, ReadRateDate)
            .Amount<&I::TotalNet>(QStringLiteral("suma_netto"), 2)
            .Amount<&I::TotalVat>(QStringLiteral("suma_vat"), 2)
            .Amount<&I::TotalGross>(QStringLiteral("suma_brutto"), 2)
            .Amount<&I::TotalVatPln>(QStringLiteral("suma_vat_pln"), 2)
            .Day<&I::DueDate>(QStringLiteral("termin_platnosci"))
            .Custom(QStringLiteral("forma_platnosci"), BindPaymentForm, ReadPaymentForm)
            .Integer<&I::VatDeductionPercent>(QStringLiteral("odliczenie_vat"))
            .Integer<&I::VatYear>(QStringLiteral("okres_vat_rok"), kZero)
            .Custom(QStringLiteral("okres_vat_miesiac"), BindVatMonth, ReadVatMonth)
            .Custom(QStringLiteral("kolumna_kpir"), BindCostKind, ReadCostKind)
            .Integer<&I::VehicleId>(QStringLiteral("id_pojazd"), kZero)
            .Text<&I::Description>(QStringLiteral("opis"), cfBlankAsNull, 512)
            .Text<&I::Notes>(QStringLiteral("uwagi"), cfBlankAsNull, 1000)
            .Text<&I::CreatedBy>(QStringLiteral("utworzyl"), kTrimmedOrNull | cfNoUpdate, 50)
            .DateTime<&I::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&I::ModifiedBy>(QStringLiteral("zmienil"), kTrimmedOrNull, 50)
            .DateTime<&I::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Custom(QStringLiteral("id_projekt"), BindProject, ReadProject)
            .Custom(QStringLiteral("narzut_projekt"), BindMarkup, ReadMarkup)
            .Boolean<&I::PreviousProgram>(QStringLiteral("poprzedni_program"))
            .Custom(QStringLiteral("rodzaj_transakcji"), BindTransaction, ReadTransaction)
            .Custom(QStringLiteral("ma_plik"), NoBind, ReadHasXml, cfReadOnly)
            .Amount<&I::PaidAmount>(QStringLiteral("zaplacono"), 2, cfReadOnly)
            .Integer<&I::Version>(QStringLiteral("wersja"), cfReadOnly);
    });
}

// The invoice id and the position have no field in the amount; they are declared as Outer, to be
// supplied from outside the record. ReadAmounts does not select them, so reading must not depend
// on them.
const TRowMap<TPurchaseAmount>& Amount()
{
    using A = TPurchaseAmount;
    return DeclaredRowMap<A>([](TRowMap<A>& m) {
        m.Key<&A::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_faktura_zakupu"))
            .Outer(QStringLiteral("kolejnosc"))
            .Text<&A::Rate>(QStringLiteral("stawka"), cfTrimmed, 10)
            .Amount<&A::Net>(QStringLiteral("netto"), 2)
            .Amount<&A::Vat>(QStringLiteral("vat"), 2)
            .Amount<&A::VatPln>(QStringLiteral("vat_pln"), 2)
            .Boolean<&A::FixedAsset>(QStringLiteral("srodek_trwaly"));
    });
}

// Here kolejnosc is a real field, Position, unlike in the amounts. ReadLines selects every column
// of the table, so a new column needs an entry here but no change to that query. The deduction,
// vehicle and proportion that this mapping reads are not final until ReadLines has checked
// OwnSettlement.
const TRowMap<TPurchaseLine>& Line()
{
    return DeclaredRowMap<L>([](TRowMap<L>& m) {
        m.Key<&L::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_faktura_zakupu"))
            .Integer<&L::Position>(QStringLiteral("kolejnosc"))
            .Integer<&L::SourceLine>(QStringLiteral("nr_wiersza_fa"), kZero)
            .Text<&L::Name>(QStringLiteral("nazwa"), cfTrimmed, 512)
            .Text<&L::ProductCode>(QStringLiteral("indeks"), kTrimmedOrNull, 50)
            .Text<&L::UnitName>(QStringLiteral("jednostka"), kTrimmedOrNull, 20)
            .Float<&L::Quantity>(QStringLiteral("ilosc"), kZero)
            .Float<&L::UnitNetPrice>(QStringLiteral("cena_netto"), kZero)
            .Amount<&L::Net>(QStringLiteral("netto"), 2)
            .Text<&L::Rate>(QStringLiteral("stawka"), cfTrimmed, 10)
            .Amount<&L::Vat>(QStringLiteral("vat"), 2)
            .Amount<&L::VatPln>(QStringLiteral("vat_pln"), 2)
            .Custom(QStringLiteral("przeznaczenie"), BindUse, ReadUse)
            .Custom(QStringLiteral("kolumna_kpir"), BindLineCostKind, ReadLineCostKind)
            .Custom(QStringLiteral("do_wartosci_st"), BindCapitalize, ReadCapitalize)
            .Custom(QStringLiteral("pozycja_st"), BindAssetPosition, ReadAssetPosition)
            .Integer<&L::FixedAssetId>(QStringLiteral("id_srodek_trwaly"), kZero)
            .Boolean<&L::OwnSettlement>(QStringLiteral("wlasne_rozliczenie"))
            .Custom(QStringLiteral("odliczenie_vat"), BindLineDeduction, ReadLineDeduction)
            .Custom(QStringLiteral("id_pojazd"), BindLineVehicle, ReadLineVehicle)
            .Custom(QStringLiteral("proporcja_vat"), BindProportion, ReadProportion)
            .Integer<&L::ProjectId>(QStringLiteral("id_projekt"), kZero)
            .Integer<&L::ProductId>(QStringLiteral("id_towar"), kZero)
            .Custom(QStringLiteral("konto_ksiegowe"), BindAccount, ReadAccount);
    });
}

// A part has no key field: it is known by its line and position, both supplied from outside.
// ReadLines therefore takes the line id from the result itself. A column added here must also be
// added to the SELECT there.
const TRowMap<TPurchaseLinePart>& LinePart()
{
    using P = TPurchaseLinePart;
    return DeclaredRowMap<P>([](TRowMap<P>& m) {
        m.Outer(QStringLiteral("id_pozycja"))
            .Outer(QStringLiteral("kolejnosc"))
            .Custom(QStringLiteral("rodzaj"), BindPartKind, ReadPartKind)
            .Amount<&P::Net>(QStringLiteral("netto"), 2)
            .Custom(QStringLiteral("suma_ubezpieczenia"), BindInsured, ReadInsured);
    });
}

// A payment holds the id of its invoice in its own field, PurchaseId, so it can be saved and read
// without the invoice at hand. The repository sums kwota from this table for the paid amount and
// takes the earliest data_zaplaty with a positive kwota as the first payment date.
const TRowMap<TPurchasePayment>& Payment()
{
    using P = TPurchasePayment;
    return DeclaredRowMap<P>([](TRowMap<P>& m) {
        m.Key<&P::Id>(QStringLiteral("id"))
            .Integer<&P::PurchaseId>(QStringLiteral("id_faktura_zakupu"))
            .Day<&P::PaymentDate>(QStringLiteral("data_zaplaty"))
            .Amount<&P::Amount>(QStringLiteral("kwota"), 2)
            .Custom(QStringLiteral("forma_platnosci"), BindPaymentRowForm, ReadPaymentRowForm)
            .Text<&P::Notes>(QStringLiteral("opis"), cfBlankAsNull, 256)
            .Text<&P::CreatedBy>(QStringLiteral("utworzyl"), kTrimmedOrNull, 50)
            .DateTime<&P::CreatedAt>(QStringLiteral("data_utworzenia"));
    });
}

} // namespace vendaro::purchasemaps
