/*
 * Converts document kinds and line roles to and from their stored integers, and gives each kind
 * its symbol, Polish name and stock sign. All functions are stateless lookups, and the decoders
 * fall back to the first enumerator.
 */
#include "stock/products/StockKinds.h"

namespace vendaro {

int StockDocumentKindStoredCode(TStockDocumentKind kind) { return int(kind) + 1; }

TStockDocumentKind StockDocumentKindFromCode(int code)
{
    // Ordinals run from 0 to 6, so sdkTransfer is stored as 7. Reordering the enum would change
    // what stored codes mean, and the bound must grow with a new kind.
    return code >= 1 && code <= 7 ? TStockDocumentKind(code - 1) : sdkReceipt;
}

QString StockDocumentKindCode(TStockDocumentKind kind)
{
    switch (kind) {
    case sdkReceipt: return QStringLiteral("PW");
    case sdkIssue: return QStringLiteral("RW");
    case sdkPurchase: return QStringLiteral("PZ");
    case sdkSale: return QStringLiteral("WZ");
    case sdkAssembly: return QStringLiteral("KPL");
    case sdkDisassembly: return QStringLiteral("DKP");
    case sdkTransfer: return QStringLiteral("MM");
    }
    return {};
}

QString StockDocumentKindName(TStockDocumentKind kind)
{
    switch (kind) {
    case sdkReceipt: return QStringLiteral("Przyjęcie wewnętrzne");
    case sdkIssue: return QStringLiteral("Rozchód wewnętrzny");
    case sdkPurchase: return QStringLiteral("Przyjęcie z zakupu");
    case sdkSale: return QStringLiteral("Wydanie ze sprzedaży");
    case sdkAssembly: return QStringLiteral("Kompletacja");
    case sdkDisassembly: return QStringLiteral("Dekompletacja");
    case sdkTransfer: return QStringLiteral("Przesunięcie międzymagazynowe");
    }
    return {};
}

int StockDocumentKindSign(TStockDocumentKind kind)
{
    switch (kind) {
    case sdkIssue:
    case sdkSale: return -1;
    case sdkAssembly:
    case sdkDisassembly: return 0;
    // Receipts, purchases and transfers land here; a new kind would also count as +1 unless given
    // its own case.
    default: return 1;
    }
}

int StockLineRoleCode(TStockLineRole role) { return int(role) + 1; }

TStockLineRole StockLineRoleFromCode(int code)
{
    return code >= 1 && code <= 3 ? TStockLineRole(code - 1) : slrItem;
}

} // namespace vendaro
