#pragma once
// The row mappings of the cash desk's tables, shared by the parts of the store.
#include "core/db/RowMap.h"
#include "finance/cashdesk/CashDesk.h"

namespace vendaro::cashdesk {

// A row mapping whose enumerations are stored by their own codes (ordinal + 1)
// and read back through their tolerant readers.
template <class R>
class TCashRowMap : public TRowMap<R> {
public:
    template <auto M, auto ToCode, auto OfCode>
    TCashRowMap& Coded(const QString& name, unsigned flags = cfNone)
    {
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Enum;
        c.Flags = flags;
        c.GetEnum = [](const void* r) { return ToCode(static_cast<const R*>(r)->*M); };
        c.SetEnum = [](void* r, int v) { static_cast<R*>(r)->*M = OfCode(v); };
        this->Add(std::move(c));
        return *this;
    }
};

// kasa
const TCashRowMap<TCashDesk>& DeskRows();
// kasa_dokument without kategoria (a text code, bound and read by the store)
const TCashRowMap<TCashDocument>& DocumentRows();
// kasa_dokument_rozliczenie
const TCashRowMap<TCashSettlement>& SettlementRows();
// kasa_raport
const TCashRowMap<TCashReport>& ReportRows();

// Texts are written trimmed and within their column widths.
QString Cut(const QString& text, int width);

} // namespace vendaro::cashdesk
