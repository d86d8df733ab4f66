#pragma once
// The main-window command "Środki trwałe": the company's register of fixed
// assets as a tab, with an asset store (and, for who may edit, a VAT register
// store) that live as long as the window; the card opened read-only from a
// document; the card made from a purchase invoice line.
#include "assets/DeMinimis.h"
#include "ui/main/MainCommands.h"

namespace vendaro {

class TMainHost;
class TMainRegistry;
struct TFixedAsset;
struct TPurchaseInvoice;

inline const QString kFixedAssetsWindowKey = QStringLiteral("FIXED_ASSETS");

TMainCommand MakeFixedAssetsCommand();
void RegisterFixedAssetsMainWindowParts(TMainRegistry& registry);

// Opens the stored card read-only; false when there is none (the message is shown).
bool OpenFixedAssetCard(TMainHost& host, int cardId);

// A new card of the line's kind for the day, with the line's name, value, VAT
// and links; EPurchaseError for a line that is not a fixed asset or an intangible.
TFixedAsset NewAssetCardFromPurchaseLine(const TPurchaseInvoice& invoice, int lineIndex, const QDate& day);

// A new card from a line of a purchase invoice, edited and saved by the user:
// true with the card's id. The open register window reloads on it.
bool CreateAssetCardFromPurchase(TMainHost& host, const TPurchaseInvoice& invoice, int lineIndex, int& cardId);

} // namespace vendaro
