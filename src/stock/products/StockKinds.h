#pragma once
// The kinds of stock documents and the roles of their lines, with their
// stored codes, symbols, names and signs.
#include <QString>

namespace vendaro {

enum TStockDocumentKind { sdkReceipt, sdkIssue, sdkPurchase, sdkSale, sdkAssembly, sdkDisassembly, sdkTransfer };

enum TStockLineRole { slrItem, slrComponent, slrTransferOut };

// Stored as ordinal + 1; an unknown code reads as sdkReceipt.
int StockDocumentKindStoredCode(TStockDocumentKind kind);
TStockDocumentKind StockDocumentKindFromCode(int code);
QString StockDocumentKindCode(TStockDocumentKind kind); // "PW", "RW", ...
QString StockDocumentKindName(TStockDocumentKind kind);
int StockDocumentKindSign(TStockDocumentKind kind);       // +1, -1, 0 for the assembly kinds

// Stored as ordinal + 1; an unknown code reads as slrItem.
int StockLineRoleCode(TStockLineRole role);
TStockLineRole StockLineRoleFromCode(int code);

} // namespace vendaro
