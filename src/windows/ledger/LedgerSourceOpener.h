#pragma once
// The source document behind a KPiR entry, opened from the KPiR window: a
// sales invoice, a purchase, a stocktaking sheet, an other revenue, the cost
// accruals of the turn of a year, the invoices of the cash method, and for a
// manual entry the document found by its number. The windows are given by
// the caller (the main window's command gives the real ones). The sources of
// later modules (daily reports, asset disposals, ZUS payments) are opened
// through their modules' slots.
#include "core/Providers.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/Company.h"

#include <QString>
#include <functional>
#include <map>

namespace vendaro {

class TDbConnection;
class TLedgerRepository;
class TMainHost;
struct TInvoice;
struct TInventory;
struct TOtherRevenue;
struct TPurchaseInvoice;

struct TLedgerSourceWindows {
    std::function<void(const TInvoice&)> ShowInvoice; // read-only
    std::function<void(TPurchaseInvoice&)> ShowPurchase;
    std::function<void(TInventory&)> ShowInventory; // read-only
    std::function<void(TOtherRevenue&)> ShowOtherRevenue;
    std::function<void(int year)> ShowCostAccruals;
    // The sources of later modules; false while none opens them.
    std::function<bool(const TLedgerEntry&)> ShowOtherSource;
    // An error while opening, titled "Dokument zapisu KPiR".
    std::function<void(const QString&)> ShowError;
};

class TLedgerSourceOpener {
public:
    TLedgerSourceOpener(TDbConnection& connection, const TCompany& company, TLedgerRepository* ledger,
                        TLedgerSourceWindows windows);

    // True when something was shown or handled (an error shown counts too).
    bool Open(const TLedgerEntry& entry);

private:
    bool OpenSource(const TLedgerEntry& entry);
    bool ShowInvoiceById(int id);
    bool ShowPurchaseById(int id);
    bool SearchManual(const TLedgerEntry& entry);
    bool SearchPurchase(const TLedgerEntry& entry);
    bool SearchInvoice(const TLedgerEntry& entry);
    bool SearchOtherRevenue(const TLedgerEntry& entry);

    TDbConnection& FConnection;
    TCompany FCompany;
    TLedgerRepository* FLedger;
    TLedgerSourceWindows FWindows;
};

// The openers of the sources that later modules own, each filled by its
// module: lsFiscalReport by the fiscal cash registers, lsFixedAssetDisposal
// by the fixed-asset register, lsZusPayment by the owners' ZUS declarations.
using TLedgerSourceViewerFunc = std::function<bool(TMainHost& host, const TLedgerEntry& entry)>;
using LedgerFiscalReportViewerProvider = TProviderKey<TLedgerSourceViewerFunc, "LedgerFiscalReportViewer">;
using LedgerAssetDisposalViewerProvider = TProviderKey<TLedgerSourceViewerFunc, "LedgerAssetDisposalViewer">;
using LedgerZusPaymentViewerProvider = TProviderKey<TLedgerSourceViewerFunc, "LedgerZusPaymentViewer">;
// The slot of a source; null for the sources the ledger opens itself.
const TLedgerSourceViewerFunc* LedgerSourceViewer(TLedgerSource source);

// The depreciation window of the fixed-asset register for the KPiR window,
// filled by that register: the month's depreciation without the right to
// change it, and with an entry editor the manual entry that books it.
struct TLedgerDepreciationWindows {
    std::function<void(TMainHost& host, int year, int month)> Show;
    std::function<void(TMainHost& host, int year, int month, const std::function<bool()>& entryEditor)> ShowWithEntry;
};
using LedgerDepreciationWindowsProvider =
    TProviderKey<std::shared_ptr<const TLedgerDepreciationWindows>, "LedgerDepreciationWindows">;

} // namespace vendaro
