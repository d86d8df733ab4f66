#pragma once
// The kinds of stock documents and the roles of their lines, with their
// stored codes, symbols, names and signs.
#include <QString>

#include <initializer_list>

namespace vendaro {

enum TStockDocumentKind { sdkReceipt, sdkIssue, sdkPurchase, sdkSale, sdkAssembly, sdkDisassembly, sdkTransfer };

// A set of kinds: bit n for the kind of ordinal n; empty means all in lists.
class TStockDocumentKinds {
public:
    constexpr TStockDocumentKinds() = default;
    constexpr TStockDocumentKinds(std::initializer_list<TStockDocumentKind> kinds)
    {
        for (TStockDocumentKind k : kinds)
            FBits |= 1u << k;
    }
    constexpr bool Contains(TStockDocumentKind kind) const { return (FBits >> kind) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }

private:
    unsigned FBits = 0;
};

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
