#pragma once

namespace vendaro {

class TAppAreas;
class TMainHost;
struct TMainRegistry;

// Products and stock: the migration "Towary", the session's product
// repository (prepared in the place "Products", freed in the same place) and
// the contractor window's price-list slot.
void RegisterStockArea(TAppAreas& areas);
// The main window's part: the contractor window's price-list slot, filled
// with the chosen company's price lists at every refresh of the session view
// and emptied without a company and when the window closes.
void RegisterStockMainWindowParts(TMainRegistry& registry);
void RefreshContractorPriceLists(TMainHost& host);

} // namespace vendaro
