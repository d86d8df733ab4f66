/*
 * Converts register entries to and from their stored rows and writes them to the two tables. The
 * row maps declare the columns once, and the SQL text, the binding and the reading are derived
 * from them. VatRegisterRowOf and VatRegisterEntryOf translate between enums and stored codes;
 * amounts travel apart from the row, as one record per non-zero field. TVatRegisterWriter prepares
 * each statement on first use and keeps it for later entries. It opens no transaction, so the
 * caller must provide one to keep an entry and its amounts together.
 */
#include "tax/vatregister/VatRegisterRows.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>

namespace vendaro {

// Built once, on the first call, and shared afterwards. A new column needs its line here and an
// assignment in both VatRegisterRowOf and VatRegisterEntryOf, otherwise its value is lost in one
// direction. The creation time is marked cfNoUpdate because Update binds a row in which that time
// was never set.
const TRowMap<TVatRegisterRow>& VatRegisterRowMap()
{
    using R = TVatRegisterRow;
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::CompanyId>(QStringLiteral("id_firma"))
            .Integer<&R::KindCode>(QStringLiteral("rodzaj"))
            .Integer<&R::Year>(QStringLiteral("rok"))
            .Integer<&R::Month>(QStringLiteral("miesiac"))
            .Integer<&R::SourceCode>(QStringLiteral("zrodlo"))
            .Integer<&R::InvoiceId>(QStringLiteral("id_faktura"), cfNullable)
            .Integer<&R::PurchaseId>(QStringLiteral("id_faktura_zakupu"), cfNullable)
            .Text<&R::DocumentNumber>(QStringLiteral("numer_dokumentu"))
            .Day<&R::IssueDate>(QStringLiteral("data_wystawienia"))
            .Day<&R::DeliveryDate>(QStringLiteral("data_dostawy"), cfNullable)
            .Day<&R::ReceiptDate>(QStringLiteral("data_otrzymania"), cfNullable)
            .Text<&R::CounterpartyCountry>(QStringLiteral("kraj_kontrahenta"), cfNullable)
            .Text<&R::CounterpartyTaxId>(QStringLiteral("nip_kontrahenta"))
            .Text<&R::CounterpartyName>(QStringLiteral("nazwa_kontrahenta"))
            .Integer<&R::KsefMarkerCode>(QStringLiteral("oznaczenie_ksef"))
            .Text<&R::KsefNumber>(QStringLiteral("numer_ksef"), cfNullable)
            .Integer<&R::SalesDocument>(QStringLiteral("dokument_sprzedazy"))
            .Integer<&R::PurchaseDocument>(QStringLiteral("dokument_zakupu"))
            .Boolean<&R::Import>(QStringLiteral("import_towarow"))
            .Integer<&R::Gtu>(QStringLiteral("gtu"))
            .Integer<&R::Procedures>(QStringLiteral("procedury"))
            .Boolean<&R::Correction89a>(QStringLiteral("korekta_89a"))
            .Day<&R::Correction89aDueDate>(QStringLiteral("termin_platnosci_89a"), cfNullable)
            .Day<&R::Correction89aPaymentDate>(QStringLiteral("data_zaplaty_89a"), cfNullable)
            .Text<&R::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Boolean<&R::ChangedByHand>(QStringLiteral("zmieniony_recznie"))
            .Boolean<&R::CashMethod>(QStringLiteral("metoda_kasowa"))
            .Day<&R::PaymentDate>(QStringLiteral("data_zaplaty"), cfNullable)
            .Amount<&R::ProportionVat>(QStringLiteral("vat_naliczony_proporcja"), 2, cfNullable)
            .Integer<&R::Proportion>(QStringLiteral("proporcja"), cfNullable)
            .DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .DateTime<&R::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        return m;
    }();
    return map;
}

// The field is stored by name, not by enum number, so reordering TJpkField leaves stored amounts
// readable. Amounts have two decimal places.
const TRowMap<TVatRegisterAmountRow>& VatRegisterAmountRowMap()
{
    using R = TVatRegisterAmountRow;
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::EntryId>(QStringLiteral("id_rejestr_vat"))
            .Text<&R::Field>(QStringLiteral("pole"))
            .Amount<&R::Amount>(QStringLiteral("kwota"), 2);
        return m;
    }();
    return map;
}

// Leaves out the amounts, which WriteAmounts stores, and both timestamps, which Insert and Update
// set.
TVatRegisterRow VatRegisterRowOf(const TVatRegisterEntry& e)
{
    TVatRegisterRow r;
    r.Id = e.Id;
    r.CompanyId = e.CompanyId;
    r.KindCode = VatRegisterKindCode(e.Kind);
    r.Year = e.Year;
    r.Month = e.Month;
    // Shifted by one so that stored codes start at 1: enum value 0 is stored as 1.
    // VatRegisterEntryOf and the repository's query by source depend on the same shift.
    r.SourceCode = int(e.Source) + 1;
    r.InvoiceId = e.InvoiceId;
    r.PurchaseId = e.PurchaseId;
    r.DocumentNumber = e.DocumentNumber;
    r.IssueDate = e.IssueDate;
    r.DeliveryDate = e.DeliveryDate;
    r.ReceiptDate = e.ReceiptDate;
    r.CounterpartyCountry = e.CounterpartyCountry;
    r.CounterpartyTaxId = e.CounterpartyTaxId;
    r.CounterpartyName = e.CounterpartyName;
    r.KsefMarkerCode = JpkKsefMarkerCode(e.KsefMarker);
    r.KsefNumber = e.KsefNumber;
    r.SalesDocument = int(e.SalesDocument);
    r.PurchaseDocument = int(e.PurchaseDocument);
    r.Import = e.Import;
    r.Gtu = e.Gtu.Bits;
    r.Procedures = e.Procedures.Bits;
    r.Correction89a = e.Correction89a;
    r.Correction89aDueDate = e.Correction89aDueDate;
    r.Correction89aPaymentDate = e.Correction89aPaymentDate;
    r.Notes = e.Notes;
    r.ChangedByHand = e.ChangedByHand;
    r.CashMethod = e.CashMethod;
    r.PaymentDate = e.PaymentDate;
    r.ProportionVat = e.ProportionVat;
    r.Proportion = e.Proportion;
    return r;
}

// Tolerates codes outside the known ranges by falling back to a default, so one odd row does not
// stop a whole list from loading. The amounts are not filled here; ReadEntries adds them from the
// second table.
TVatRegisterEntry VatRegisterEntryOf(const TVatRegisterRow& r)
{
    TVatRegisterEntry e;
    e.Id = r.Id;
    e.CompanyId = r.CompanyId;
    // The result of the conversion is ignored, so the variable starts with a defined kind. The
    // KSeF marker below is handled the same way.
    TVatRegisterKind kind = vrkSales;
    TryVatRegisterKindFromCode(r.KindCode, kind);
    e.Kind = kind;
    e.Year = r.Year;
    e.Month = r.Month;
    // Codes 1 to 4 become enum values 0 to 3. Anything else, such as 0 or 5, is read as a manual
    // entry.
    e.Source = r.SourceCode >= 1 && r.SourceCode <= 4 ? TVatRegisterSource(r.SourceCode - 1) : vrsManual;
    e.InvoiceId = r.InvoiceId;
    e.PurchaseId = r.PurchaseId;
    e.DocumentNumber = r.DocumentNumber;
    e.IssueDate = r.IssueDate;
    e.DeliveryDate = r.DeliveryDate;
    e.ReceiptDate = r.ReceiptDate;
    e.CounterpartyCountry = r.CounterpartyCountry;
    e.CounterpartyTaxId = r.CounterpartyTaxId;
    e.CounterpartyName = r.CounterpartyName;
    TJpkKsefMarker marker = jkmOutsideKsef;
    TryJpkKsefMarkerFromCode(r.KsefMarkerCode, marker);
    e.KsefMarker = marker;
    e.KsefNumber = r.KsefNumber;
    // Range-checked before the cast, so a stored 4 or -1 becomes jsdNone and not an enum value
    // without a name. The purchase document follows the same rule.
    e.SalesDocument = r.SalesDocument >= 0 && r.SalesDocument <= 3 ? TJpkSalesDocument(r.SalesDocument) : jsdNone;
    e.PurchaseDocument =
        r.PurchaseDocument >= 0 && r.PurchaseDocument <= 3 ? TJpkPurchaseDocument(r.PurchaseDocument) : jpdNone;
    e.Import = r.Import;
    // The mask keeps bits 1 to 13 and drops bit 0 and everything from bit 14 up: a stored 0x4003
    // is read as 0x0002.
    e.Gtu.Bits = std::uint16_t(r.Gtu & 0x3FFE);
    // Keeps as many low bits as there are procedures; a count of 3, for example, would give the
    // mask 7. Adding a procedure widens the mask by itself, as long as the bits still fit in 16.
    e.Procedures.Bits = std::uint16_t(r.Procedures & ((1 << JpkProcedureCount) - 1));
    e.Correction89a = r.Correction89a;
    e.Correction89aDueDate = r.Correction89aDueDate;
    e.Correction89aPaymentDate = r.Correction89aPaymentDate;
    e.Notes = r.Notes;
    e.ChangedByHand = r.ChangedByHand;
    e.CashMethod = r.CashMethod;
    e.PaymentDate = r.PaymentDate;
    e.ProportionVat = r.ProportionVat;
    e.Proportion = r.Proportion;
    return e;
}

// Looks the name up in a table built once from JpkFieldName, the function that also names the rows
// in WriteAmounts. Matching is exact, including case. Changing a field's name there would make
// amounts stored under the old name unknown, and ReadEntries would then skip them. The output is
// left untouched when the answer is false.
bool VatRegisterFieldOfName(const QString& name, TJpkField& field)
{
    static const QHash<QString, TJpkField> fields = [] {
        QHash<QString, TJpkField> map;
        for (int i = 0; i < JpkFieldCount; ++i)
            map.insert(JpkFieldName(TJpkField(i)), TJpkField(i));
        return map;
    }();
    const auto it = fields.constFind(name);
    if (it == fields.constEnd())
        return false;
    field = *it;
    return true;
}

// ---- writer -------------------------------------------------------------------------------------

TVatRegisterWriter::TVatRegisterWriter(TDbConnection& connection) : FConnection(connection) {}

// Defined here because the header only forward-declares TDbQuery, which the unique_ptr members
// must be able to delete.
TVatRegisterWriter::~TVatRegisterWriter() = default;

// Only adds rows, so the entry must have none when this runs: Insert has a fresh id, and Update
// deletes the old rows first.
void TVatRegisterWriter::WriteAmounts(int entryId, const TJpkAmounts& amounts)
{
    if (!FInsertAmount)
        FInsertAmount = std::make_unique<TDbQuery>(
            FConnection, VatRegisterAmountRowMap().InsertSql(QStringLiteral("rejestr_vat_kwota"),
                                                             FConnection.Dialect(), false));
    TVatRegisterAmountRow row;
    row.EntryId = entryId;
    for (int i = 0; i < JpkFieldCount; ++i) {
        const Money amount = amounts.Values[std::size_t(i)];
        // A zero is not stored; a missing row leaves the field at its initial value when the entry
        // is read back.
        if (amount.IsZero())
            continue;
        row.Field = JpkFieldName(TJpkField(i));
        row.Amount = amount; // the mapping rounds to the column's two places
        VatRegisterAmountRowMap().Bind(*FInsertAmount, row);
        FInsertAmount->ExecSQL();
    }
}

// Changes the entry passed in by setting its Id. Both timestamps get the same moment.
void TVatRegisterWriter::Insert(TVatRegisterEntry& entry, const QDateTime& now)
{
    if (!FInsert)
        FInsert = std::make_unique<TDbQuery>(
            FConnection, VatRegisterRowMap().InsertSql(QStringLiteral("rejestr_vat"), FConnection.Dialect(), true));
    TVatRegisterRow row = VatRegisterRowOf(entry);
    row.CreatedAt = now;
    row.ModifiedAt = now;
    VatRegisterRowMap().Bind(*FInsert, row);
    // The id must be known before the amounts are written, since each amount row refers to it.
    entry.Id = int(ExecInsertReturningId(*FInsert));
    WriteAmounts(entry.Id, entry.Amounts);
}

// Does not check whether a row was matched, so the entry must already exist; Save makes sure of
// that with FindById.
void TVatRegisterWriter::Update(const TVatRegisterEntry& entry, const QDateTime& now)
{
    if (!FUpdate)
        FUpdate = std::make_unique<TDbQuery>(FConnection, VatRegisterRowMap().UpdateSql(QStringLiteral("rejestr_vat")));
    TVatRegisterRow row = VatRegisterRowOf(entry);
    row.ModifiedAt = now;
    VatRegisterRowMap().Bind(*FUpdate, row);
    FUpdate->ExecSQL();
    if (!FDeleteAmounts)
        FDeleteAmounts = std::make_unique<TDbQuery>(
            FConnection, QStringLiteral("DELETE FROM rejestr_vat_kwota WHERE id_rejestr_vat = :id"));
    // Old amounts are removed in full before the new ones are written. A field that held 100.00
    // and is now zero gets no new row, so without this delete the old 100.00 would remain.
    FDeleteAmounts->ParamByName(u"id").SetAsInteger(entry.Id);
    FDeleteAmounts->ExecSQL();
    WriteAmounts(entry.Id, entry.Amounts);
}

void TVatRegisterWriter::Remove(int id)
{
    // The same statement that Update uses, prepared by whichever of the two runs first.
    if (!FDeleteAmounts)
        FDeleteAmounts = std::make_unique<TDbQuery>(
            FConnection, QStringLiteral("DELETE FROM rejestr_vat_kwota WHERE id_rejestr_vat = :id"));
    FDeleteAmounts->ParamByName(u"id").SetAsInteger(id);
    // Amounts go before the entry, so at no point does an amount row refer to an entry already
    // removed.
    FDeleteAmounts->ExecSQL();
    if (!FDelete)
        FDelete = std::make_unique<TDbQuery>(FConnection, QStringLiteral("DELETE FROM rejestr_vat WHERE id = :id"));
    FDelete->ParamByName(u"id").SetAsInteger(id);
    FDelete->ExecSQL();
}

} // namespace vendaro
