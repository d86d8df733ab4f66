#pragma once

namespace vendaro {

class TAppAreas;

// Products and stock: the migration "Towary" and the session's product
// repository (prepared in the place "Products", freed in the same place).
void RegisterStockArea(TAppAreas& areas);

} // namespace vendaro
