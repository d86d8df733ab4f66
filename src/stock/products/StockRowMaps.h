#pragma once
// The stock documents' tables declared once against their records: the
// warehouse, the document header and its lines.
#include "core/db/RowMap.h"
#include "stock/products/StockDocument.h"

namespace vendaro::stockmaps {

// magazyn: the warehouses of a company.
const TRowMap<TWarehouse>& Warehouse();
// magazyn_dokument; the invoice and purchase links are written by their own
// statements (read only here).
const TRowMap<TStockDocument>& Document();
// magazyn_pozycja with the product's code, name and unit of the join (read only).
const TRowMap<TStockLine>& Line();

} // namespace vendaro::stockmaps
