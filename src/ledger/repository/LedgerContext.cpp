// The posting context of a company's year: the transition day, the VAT
// settings' warning and the callbacks through which the posting sources ask
// the other registers.
#include "base/MulDiv.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <QHash>
#include <optional>

namespace vendaro {

namespace {

// What the callbacks of one context read once and keep for its life: the
// registers they open and the vehicles, contractors and invoices found.
struct TContextCache {
    TDbConnection* Connection = nullptr;
    int CompanyId = 0;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TVehicleRepository> Vehicles;
    // Empty until the first question about contractors. The callback that fills it opens
    // Contractors in the same step, so once this holds a value, even false, the pointer next to it
    // is set. VehiclesExist and Vehicles work the same way.
    std::optional<bool> ContractorsExist;
    std::optional<bool> VehiclesExist;
    // This map and the two below it are filled whatever OneRun says, so a context does not see an
    // advance invoice, a contractor or a vehicle change after it first asked for it.
    QHash<int, Money> AdvanceNets;
    QHash<int, bool> Related;
    QHash<int, std::optional<TVehicle>> VehicleById;
    // A year's list asks these of every invoice: in one run the answers of a
    // day, a year and a month are read once.
    bool OneRun = false;
    QHash<QDate, bool> VatPayerOn;
    QHash<int, bool> CashMethodOf;
    // Months get consecutive keys that cannot clash across years: December 2024 is 2024 * 12 + 12
    // - 1 = 24299 and January 2025 is 24300.
    QHash<int, QList<TLedgerAssetDisposal>> SalesOfMonth; // year * 12 + month - 1
    std::optional<bool> AssetsExist;

    // Opened on first use, so a context whose callbacks never need an invoice opens no repository.
    // The reference stays valid as long as the cache lives.
    TInvoiceRepository& InvoiceRepo()
    {
        if (!Invoices)
            Invoices = std::make_unique<TInvoiceRepository>(Connection, CompanyId);
        return *Invoices;
    }

    // A vehicle that is not found is kept as an empty optional, so it is not looked up again. The
    // reference points into the hash and may be invalidated by the next insertion; use it at once
    // and do not hold it across another call.
    const std::optional<TVehicle>& Vehicle(int id)
    {
        auto it = VehicleById.find(id);
        if (it != VehicleById.end())
            return *it;
        std::optional<TVehicle> found;
        // This tests whether the question was asked, not its answer: a stored false also skips the
        // block, so a missing table is checked for once per context.
        if (!VehiclesExist) {
            Vehicles = std::make_unique<TVehicleRepository>(Connection);
            VehiclesExist = Vehicles->SchemaExists();
        }
        TVehicle vehicle;
        if (*VehiclesExist && Vehicles->FindById(id, vehicle))
            found = vehicle;
        return *VehicleById.insert(id, found);
    }
};

// The VAT status of a day, read from the company's VAT settings; a company
// without them counts as an active VAT payer.
void SetVatPayerCallback(TLedgerPostingContext& context, TTaxSettingsRepository* taxSettings, int companyId,
                         bool hasVatSettings, const std::shared_ptr<TContextCache>& cache)
{
    context.IsVatPayer = [taxSettings, companyId, hasVatSettings, cache](const QDate& day) {
        if (!hasVatSettings)
            return true;
        auto it = cache->VatPayerOn.constFind(day);
        if (it != cache->VatPayerOn.constEnd())
            return *it;
        TVatSettings settings;
        // A day for which no settings are found counts as a payer's day. Only settings that are
        // found with another status than vpsActive give false.
        const bool payer = !taxSettings->FindVatAt(companyId, day, settings) || settings.Status == vpsActive;
        if (cache->OneRun)
            cache->VatPayerOn.insert(day, payer);
        return payer;
    };
}

// The callbacks that read the invoices and vehicles registers.
void SetInvoiceAndVehicleCallbacks(TLedgerPostingContext& context, const std::shared_ptr<TContextCache>& cache)
{
    // Sums an advance invoice's net amounts in PLN. An invoice that is not found or not issued
    // gives zero, and that zero is cached like any other answer.
    context.AdvanceNetPln = [cache](int invoiceId) {
        auto it = cache->AdvanceNets.constFind(invoiceId);
        if (it != cache->AdvanceNets.constEnd())
            return *it;
        Money net;
        TInvoice invoice;
        if (cache->InvoiceRepo().FindById(invoiceId, invoice) && invoice.State == isIssued) {
            // A rate of zero or below becomes zero Money, which the loop reads as "take the nets
            // as they are". Otherwise each summary item is rounded before it is added: two items
            // of 10.01 at 4.50 give 45.04 + 45.04 = 90.08, while converting their sum would give
            // 90.09.
            const Money rate = invoice.ExchangeRate > 0 ? Money::FromDouble(invoice.ExchangeRate) : Money();
            for (const TInvoiceSummaryItem& item : invoice.Summary)
                net += rate.IsZero() ? item.Net
                                     : MulDivToGrosz(item.Net, rate, Money::FromInt(1), TRoundingMode::HalfEven);
        }
        cache->AdvanceNets.insert(invoiceId, net);
        return net;
    };

    context.VehiclePitPercent = [cache](int vehicleId) {
        const std::optional<TVehicle>& vehicle = cache->Vehicle(vehicleId);
        // This callback has no day to pass on, so the limit is asked for with a null date;
        // VehicleCostRule below passes the day it gets. A vehicle that is not found limits
        // nothing: 100 percent here, the neutral rule there.
        return vehicle ? VehicleCostLimitAt(*vehicle, QDate()).PitPercent : 100;
    };

    context.VehicleCostRule = [cache](int vehicleId, const QDate& day) {
        const std::optional<TVehicle>& vehicle = cache->Vehicle(vehicleId);
        return vehicle ? TPurchaseVehicleCostRule::FromVehicle(*vehicle, day) : TPurchaseVehicleCostRule::Neutral();
    };
}

// The cash method is an owner's choice: with several owners (or none) the
// ledger cannot say, so no cash-method source runs.
void SetCashMethodCallback(TLedgerPostingContext& context, TTaxSettingsRepository* taxSettings,
                           const TOwners& owners, const std::shared_ptr<TContextCache>& cache)
{
    if (owners.size() == 1) {
        const int ownerId = owners.first().Id;
        context.CashMethodYear = [taxSettings, ownerId, cache](int cashYear) {
            auto it = cache->CashMethodOf.constFind(cashYear);
            if (it != cache->CashMethodOf.constEnd())
                return *it;
            TPitSettings pit;
            // A year without PIT settings for the owner counts as a year without the cash method.
            const bool cashMethod = taxSettings->FindPit(ownerId, cashYear, pit) && pit.CashMethod;
            if (cache->OneRun)
                cache->CashMethodOf.insert(cashYear, cashMethod);
            return cashMethod;
        };
    }
}

// The callbacks that read the contractors and the corrected invoices.
void SetContractorAndSalesCallbacks(TLedgerPostingContext& context, const std::shared_ptr<TContextCache>& cache)
{
    // False also stands for "not known": a missing contractors table and a contractor that is not
    // found both give it, and the answer is kept for the context's life.
    context.RelatedContractor = [cache](int contractorId) {
        auto it = cache->Related.constFind(contractorId);
        if (it != cache->Related.constEnd())
            return *it;
        if (!cache->ContractorsExist) {
            cache->Contractors = std::make_unique<TContractorRepository>(*cache->Connection, cache->CompanyId);
            cache->ContractorsExist = cache->Contractors->SchemaExists();
        }
        TContractor contractor;
        const bool related =
            *cache->ContractorsExist && cache->Contractors->FindById(contractorId, contractor) && contractor.RelatedParty;
        cache->Related.insert(contractorId, related);
        return related;
    };

    // Follows a chain of corrections back to the invoice it started from: for a correction of a
    // correction of an invoice it makes two moves. Only the first corrected invoice of each
    // document is followed. If the next one cannot be read, the last one reached is returned,
    // which may itself be a correction.
    context.SalesRoot = [cache](const TInvoice& invoice) {
        TInvoice current = invoice;
        // The limit ends the walk even when the stored links form a loop; the document reached
        // after 50 moves is then returned.
        for (int moves = 0; moves < 50; ++moves) {
            if (!IsCorrectionKind(current.Kind) || current.Corrected.isEmpty() || current.Corrected.first().InvoiceId == 0)
                break;
            TInvoice corrected;
            if (!cache->InvoiceRepo().FindById(current.Corrected.first().InvoiceId, corrected))
                break;
            current = corrected;
        }
        return current;
    };
}

// Without the fixed-asset register no sale sells an asset.
void SetAssetSaleCallback(TLedgerPostingContext& context, const std::shared_ptr<TContextCache>& cache)
{
    context.AssetSaleInvoice = [cache](const TInvoice& invoice) {
        const auto& assets = Provider<LedgerAssetsFeedProvider>();
        if (!assets || !assets->SchemaExists || !assets->GetDisposals)
            return false;
        // Outside one run the question is put again on every call, so the answer follows a
        // register that appears or goes while the context is in use.
        if (!cache->OneRun || !cache->AssetsExist)
            cache->AssetsExist = assets->SchemaExists(*cache->Connection);
        if (!*cache->AssetsExist)
            return false;
        // Returns its own copy of the month's disposals, so the list being walked below does not
        // depend on the hash, which may grow when the second month is read.
        const auto disposalsOf = [&](const QDate& day) {
            if (!cache->OneRun)
                return assets->GetDisposals(*cache->Connection, cache->CompanyId, day.year(), day.month());
            const int key = day.year() * 12 + day.month() - 1;
            auto it = cache->SalesOfMonth.constFind(key);
            if (it == cache->SalesOfMonth.constEnd())
                it = cache->SalesOfMonth.insert(
                    key, assets->GetDisposals(*cache->Connection, cache->CompanyId, day.year(), day.month()));
            return *it;
        };
        // Disposals are read by month, so the sale date adds a day only when it falls in another
        // month: issued on 2 February and sold on 30 January reads both months, two February dates
        // read one.
        QList<QDate> days{invoice.IssueDate};
        if (invoice.SaleDate.isValid() &&
            (invoice.SaleDate.year() != invoice.IssueDate.year() || invoice.SaleDate.month() != invoice.IssueDate.month()))
            days << invoice.SaleDate;
        for (const QDate& day : days)
            for (const TLedgerAssetDisposal& disposal : disposalsOf(day)) {
                if (disposal.Kind != ldkSale)
                    continue;
                // A sale is recognised by the asset's number or name standing anywhere in an
                // invoice line's name, ignoring case. An empty text has to be ruled out first,
                // because every string contains it, and a name under three characters is not used,
                // as it would fit too many lines.
                const QString number = disposal.InventoryNumber.trimmed().toUpper();
                const QString name = disposal.Name.trimmed().toUpper();
                for (const TInvoiceLine& line : invoice.Lines) {
                    const QString lineName = line.Name.toUpper();
                    if ((!number.isEmpty() && lineName.contains(number)) || (name.size() >= 3 && lineName.contains(name)))
                        return true;
                }
            }
        return false;
    };
}

} // namespace

// Sets the plain values first, then the callbacks, which share one cache. Warnings are added to
// the caller's list without clearing it. Pass oneRun only for a context used for a single pass,
// since the day, year and month answers are then frozen at their first reading.
TLedgerPostingContext TLedgerRepository::Context(int companyId, int year, TLedgerKind kind, QStringList& warnings,
                                                bool oneRun)
{
    TLedgerPostingContext context;
    context.CompanyId = companyId;
    context.Kind = kind;
    // Only the revenue record needs a default rate. A zero rate stops the build here, before any
    // callback is set.
    if (kind == lkRevenueRecord) {
        context.LumpSumRate = DefaultLumpSumRate(companyId, year);
        if (context.LumpSumRate.IsZero())
            throw ELedgerError(QStringLiteral(
                "Właściciel nie ma stawki ryczałtu w ustawieniach PIT - ustaw ją w kartotece właścicieli."));
    }
    // The opening data belong to a later module; without it there is no transition day.
    if (const auto& opening = Provider<LedgerOpeningFeedProvider>(); opening && opening->TransitionDate)
        context.TransitionDate = opening->TransitionDate(*FConnection, companyId);

    // Read once and captured as a plain flag: VAT settings added later do not reach a context that
    // already exists.
    const bool hasVatSettings = !FTaxSettings->GetVatSettings(companyId).isEmpty();
    if (!hasVatSettings)
        warnings << QStringLiteral(
            "Firma nie ma ustawień VAT - przychody i koszty ujęto w kwotach netto (jak czynny podatnik VAT).");

    // The callbacks keep this raw pointer and the connection, while the cache is shared and lives
    // as long as the callbacks do. The context must therefore not outlive this repository.
    TTaxSettingsRepository* taxSettings = FTaxSettings.get();
    auto cache = std::make_shared<TContextCache>();
    cache->Connection = FConnection;
    cache->CompanyId = companyId;
    cache->OneRun = oneRun;

    SetVatPayerCallback(context, taxSettings, companyId, hasVatSettings, cache);
    SetInvoiceAndVehicleCallbacks(context, cache);
    SetCashMethodCallback(context, taxSettings, Owners().GetOwners(companyId), cache);
    SetContractorAndSalesCallbacks(context, cache);
    SetAssetSaleCallback(context, cache);
    return context;
}

} // namespace vendaro
