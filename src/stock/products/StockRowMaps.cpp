/*
 * Ties table columns to record fields for warehouses, stock documents and stock lines, so that one
 * declaration serves both reading a row and binding a statement. Plain columns name a member of
 * the record, while a column whose stored form differs from the field goes through a pair of bind
 * and read functions that must undo each other. The column names have to match the tables and the
 * selects read through the maps.
 */
#include "stock/products/StockRowMaps.h"

#include "platform/db/DbQuery.h"
#include "stock/products/StockKinds.h"

namespace vendaro::stockmaps {

namespace {

using D = TStockDocument;
using L = TStockLine;

// The stored number comes from the stock kind functions, not from the enumerator itself; a kind
// added to only one of the two conversions would not survive being saved and read back.
void BindKind(TDbParam& p, const D& d) { BindIntegerValue(p, StockDocumentKindStoredCode(d.Kind)); }
void ReadKind(const TDbField& f, D& d) { d.Kind = StockDocumentKindFromCode(f.AsInteger()); }
void BindSource(TDbParam& p, const D& d) { BindIntegerValue(p, StockSourceCode(d.Source)); }
void ReadSource(const TDbField& f, D& d) { d.Source = StockSourceFromCode(f.AsInteger()); }

void BindRole(TDbParam& p, const L& l) { BindIntegerValue(p, StockLineRoleCode(l.Role)); }
void ReadRole(const TDbField& f, L& l) { l.Role = StockLineRoleFromCode(f.AsInteger()); }
// A line in the product's own unit has no factor; a stored NULL reads as 1.
void BindFactor(TDbParam& p, const L& l)
{
    // The unit decides, not the factor: a line with an empty unit and a factor of 5 stores NULL
    // and reads back with factor 1.
    if (l.LineUnit.isEmpty())
        p.SetNull(ftBCD);
    else
        BindAmountValue(p, l.Factor, 4);
}
void ReadFactor(const TDbField& f, L& l) { l.Factor = f.IsNull() ? Money::FromInt(1) : f.AsMoney(); }

} // namespace

// The company and the creation stamp are marked cfNoUpdate, the change stamp and the version are
// not, so a caller that updates a warehouse has to fill those in the record first.
const TRowMap<TWarehouse>& Warehouse()
{
    using W = TWarehouse;
    return DeclaredRowMap<W>([](TRowMap<W>& m) {
        m.Key<&W::Id>(QStringLiteral("id"))
            .Integer<&W::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&W::Code>(QStringLiteral("kod"), cfNullable)
            .Text<&W::Name>(QStringLiteral("nazwa"), cfNullable)
            .Text<&W::Description>(QStringLiteral("opis"), cfNullable)
            .Boolean<&W::Active>(QStringLiteral("aktywny"))
            .Text<&W::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&W::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&W::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&W::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&W::Version>(QStringLiteral("wersja"));
    });
}

// The Party columns name two members each, so three columns fill one nested TStockParty. Unlike in
// the warehouse map, the company and creation columns carry no cfNoUpdate, so an update should
// start from a record that was read in full.
const TRowMap<TStockDocument>& Document()
{
    return DeclaredRowMap<D>([](TRowMap<D>& m) {
        m.Key<&D::Id>(QStringLiteral("id"))
            .Integer<&D::CompanyId>(QStringLiteral("id_firma"))
            .Custom(QStringLiteral("rodzaj"), BindKind, ReadKind)
            .Integer<&D::Year>(QStringLiteral("rok"))
            .Integer<&D::Sequence>(QStringLiteral("numer_kolejny"))
            .Day<&D::Date>(QStringLiteral("data"))
            .Text<&D::Description>(QStringLiteral("opis"), cfNullable)
            .Custom(QStringLiteral("zrodlo"), BindSource, ReadSource)
            .Integer<&D::SourceId>(QStringLiteral("id_zrodlo"), cfNullable)
            .Text<&D::SourceNumber>(QStringLiteral("numer_zrodla"), cfNullable)
            .Text<&D::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&D::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&D::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&D::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&D::Version>(QStringLiteral("wersja"))
            .Integer<&D::WarehouseId>(QStringLiteral("id_magazyn"), cfNullable)
            .Integer<&D::TargetWarehouseId>(QStringLiteral("id_magazyn_docelowy"), cfNullable)
            .Integer<&D::Party, &TStockParty::Id>(QStringLiteral("id_kontrahent"), cfNullable)
            .Text<&D::Party, &TStockParty::Name>(QStringLiteral("kontrahent_nazwa"), cfNullable)
            .Text<&D::Party, &TStockParty::TaxId>(QStringLiteral("kontrahent_identyfikator"), cfNullable)
            .Integer<&D::InvoiceId>(QStringLiteral("id_faktura_wz"), cfReadOnly)
            .Text<&D::InvoiceNumber>(QStringLiteral("numer_faktury_wz"), cfReadOnly)
            .Integer<&D::OrderId>(QStringLiteral("id_zamowienie"), cfNullable)
            .Integer<&D::PurchaseInvoiceId>(QStringLiteral("id_faktura_zakupu"), cfReadOnly)
            .Text<&D::PurchaseInvoiceNumber>(QStringLiteral("numer_faktury_zakupu"), cfReadOnly);
    });
}

// Document, position, role and set carry cfNoUpdate, while product, quantity, price, warehouse,
// unit and factor do not. BindFactor looks at LineUnit of the same record, so a changed unit must
// come with its factor. The select has to supply the read-only columns at the end under these
// names.
const TRowMap<TStockLine>& Line()
{
    return DeclaredRowMap<L>([](TRowMap<L>& m) {
        m.Key<&L::Id>(QStringLiteral("id"))
            .Integer<&L::DocumentId>(QStringLiteral("id_magazyn_dokument"), cfNoUpdate)
            .Integer<&L::Position>(QStringLiteral("kolejnosc"), cfNoUpdate)
            .Integer<&L::ProductId>(QStringLiteral("id_towar"))
            .Amount<&L::Quantity>(QStringLiteral("ilosc"), 4)
            .Amount<&L::Price>(QStringLiteral("cena"), 4)
            .Custom(QStringLiteral("rola"), BindRole, ReadRole, cfNoUpdate)
            .Integer<&L::SetId>(QStringLiteral("id_towar_zestaw"), cfNullable | cfNoUpdate)
            .Integer<&L::WarehouseId>(QStringLiteral("id_magazyn"), cfNullable)
            .Text<&L::LineUnit>(QStringLiteral("jednostka"), cfNullable)
            .Custom(QStringLiteral("przelicznik"), BindFactor, ReadFactor)
            .Text<&L::Batch>(QStringLiteral("partia"), cfReadOnly)
            .Day<&L::Expiry>(QStringLiteral("data_waznosci"), cfReadOnly)
            .Integer<&L::BatchLineId>(QStringLiteral("id_partia"), cfReadOnly)
            .Text<&L::Code>(QStringLiteral("kod"), cfReadOnly)
            .Text<&L::Name>(QStringLiteral("nazwa"), cfReadOnly)
            .Text<&L::UnitName>(QStringLiteral("jednostka_towaru"), cfReadOnly);
    });
}

} // namespace vendaro::stockmaps
