/*
 * Replays stock moves in date order to find which receipts each issue used up, what it cost and
 * what remains in each warehouse. Opening balances go in first, then incoming moves add slices and
 * outgoing moves consume them, oldest first or by expiry. An issue larger than the stock leaves a
 * debt at a provisional price, which later arrivals in the same warehouse pay off, correcting the
 * cost of the earlier issue. Transfers carry the consumed slices to the target warehouse with
 * their prices and batches. The remaining functions value, describe and check batches.
 */
#include "stock/products/StockFifo.h"

#include "stock/products/ProductMath.h"

#include "base/Format.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace vendaro {

namespace {

// The working lists of one run.
class TFifoRun {
public:
    TFifoRun(bool batchOrder, Money shortagePrice) : FBatchOrder(batchOrder), FShortagePrice(shortagePrice) {}

    // Pays the warehouse's open debts before keeping anything, oldest debt first. With a debt of 5
    // and an arrival of 8, 5 go to the debt and only 3 become available stock. Without this, stock
    // and debt would exist side by side in one warehouse.
    void Store(TFifoSlice slice)
    {
        // The index is advanced in the body because erasing a paid debt moves the next one into
        // the same position.
        for (size_t i = 0; i < FDebts.size() && slice.Quantity > Money();) {
            TFifoDebt& debt = FDebts[i];
            if (debt.WarehouseId != slice.WarehouseId) {
                ++i;
                continue;
            }
            const Money c = std::min(debt.Quantity, slice.Quantity);
            debt.Quantity -= c;
            slice.Quantity -= c;
            if (debt.Allocation >= 0)
                Settle(debt.Allocation, slice, c);
            if (debt.Quantity <= Money())
                FDebts.erase(FDebts.begin() + std::ptrdiff_t(i));
            else
                ++i;
        }
        if (slice.Quantity <= Money())
            return;
        // The number records arrival order and breaks ties in Take. It is given only to stock that
        // is kept, so a slice wholly used by debts gets none.
        slice.Sequence = ++FSequence;
        FSlices.push_back(std::move(slice));
    }

    // Consumes slices of one warehouse and returns the parts used, each with its own price. Taking
    // 6 from 4 at 10.00 and 10 at 12.00 yields 4 at 10.00 and 2 at 12.00, leaving 8. The parts add
    // up to the requested quantity, as any remainder becomes a final shortage part. LineId is left
    // for the caller to fill in.
    std::vector<TFifoAllocation> Take(int warehouseId, Money quantity, int requestedLineId)
    {
        std::vector<size_t> order;
        for (size_t i = 0; i < FSlices.size(); ++i)
            if (FSlices[i].WarehouseId == warehouseId)
                order.push_back(i);
        // Requested receipt first; then, for goods tracked by batch, the earlier
        // expiry (none last); then the older arrival.
        const auto key = [&](size_t i) {
            const TFifoSlice& s = FSlices[i];
            const bool requested = requestedLineId != 0 && s.SourceLineId == requestedLineId;
            const bool noExpiry = !s.Expiry.isValid();
            // Slices without an expiry get 0 here and rely on the preceding tuple element to place
            // them last; without batch order both elements are constant and arrival decides.
            const qint64 expiry = FBatchOrder && !noExpiry ? s.Expiry.toJulianDay() : 0;
            return std::make_tuple(requested ? 0 : 1, FBatchOrder && noExpiry ? 1 : 0, expiry, s.Sequence);
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

        std::vector<TFifoAllocation> result;
        Money rest = quantity;
        for (size_t i : order) {
            if (rest <= Money())
                break;
            TFifoSlice& s = FSlices[i];
            const Money t = std::min(s.Quantity, rest);
            TFifoAllocation a;
            a.SourceLineId = s.SourceLineId;
            a.WarehouseId = s.WarehouseId;
            a.Batch = s.Batch;
            a.Expiry = s.Expiry;
            a.Quantity = t;
            a.Price = s.Price;
            result.push_back(std::move(a));
            s.Quantity -= t;
            rest -= t;
        }
        // Emptied slices are removed only after the loop, since the order list holds indexes into
        // this vector.
        FSlices.erase(std::remove_if(FSlices.begin(), FSlices.end(),
                                     [](const TFifoSlice& s) { return s.Quantity <= Money(); }),
                      FSlices.end());
        if (rest > Money()) {
            TFifoAllocation a;
            a.WarehouseId = warehouseId;
            a.Quantity = rest;
            a.Price = FShortagePrice;
            a.Shortage = true;
            result.push_back(std::move(a));
        }
        return result;
    }

    // Moves c units of an earlier shortage onto the slice that has now arrived. If 4 units were
    // short and 3 arrive, the shortage part drops to 1 and a new part of 3 is added at the
    // arrival's price. The line is marked so that Run averages its cost again at the end.
    void Settle(int index, const TFifoSlice& slice, Money c)
    {
        FAllocations[size_t(index)].Quantity -= c;
        TFifoAllocation a;
        a.LineId = FAllocations[size_t(index)].LineId;
        a.SourceLineId = slice.SourceLineId;
        a.WarehouseId = slice.WarehouseId;
        a.Batch = slice.Batch;
        a.Expiry = slice.Expiry;
        a.Quantity = c;
        a.Price = slice.Price;
        FRepriced.insert(a.LineId);
        FAllocations.push_back(std::move(a));
    }

    bool FBatchOrder;
    Money FShortagePrice;
    std::vector<TFifoSlice> FSlices;
    // Only appended to during a run, never erased from, because debts refer to its entries by
    // index.
    std::vector<TFifoAllocation> FAllocations;
    std::vector<TFifoDebt> FDebts;
    std::vector<TFifoLineCost> FCosts;
    std::map<std::pair<int, int>, std::vector<TFifoAllocation>> FTransfers;
    std::set<int> FRepriced;
    int FSequence = 0;
};

// Weights each price by quantity: 4 at 10.00 and 2 at 12.00 make 64.00 over 6, about 10.67.
// Products are kept to four decimals so that rounding small parts does not distort the average.
template <typename TAllocations>
Money AveragePrice(const TAllocations& allocations)
{
    Money quantity;
    Money value;
    for (const TFifoAllocation& a : allocations) {
        quantity += a.Quantity;
        value += MultiplyRounded(a.Quantity, a.Price, 4);
    }
    return DivideRounded(value, quantity);
}

// Order within one day: receipts, then transfers, then issues. Goods received that day can thus be
// moved and issued the same day without a false shortage.
int Rank(const TFifoMove& move)
{
    if (move.Kind == sdkTransfer)
        return 1;
    return move.Quantity > Money() ? 0 : 2;
}

} // namespace

TFifoResult TStockFifo::Run(const std::vector<TFifoMove>& moves, bool batchOrder, Money openingPrice,
                            Money shortagePrice, const QDate& dateLimit)
{
    TFifoRun run(batchOrder, shortagePrice);

    std::vector<const TFifoMove*> kept;
    kept.reserve(moves.size());
    std::map<int, Money> opening;
    for (const TFifoMove& move : moves) {
        // An undated move passes the limit, and the sort below puts it ahead of the dated ones.
        if (dateLimit.isValid() && move.Date.isValid() && move.Date > dateLimit)
            continue;
        if (move.Opening)
            opening[move.WarehouseId] += move.Quantity;
        else if (!move.Quantity.IsZero())
            kept.push_back(&move);
    }

    for (const auto& [warehouseId, balance] : opening) {
        if (balance > Money()) {
            TFifoSlice slice;
            slice.WarehouseId = warehouseId;
            slice.Price = openingPrice;
            slice.Quantity = balance;
            run.Store(std::move(slice));
        } else if (balance < Money()) {
            // A negative opening balance is a debt with no issue line behind it, so index -1 lets
            // arrivals reduce it without repricing anything.
            run.FDebts.push_back({warehouseId, -1, -balance});
        }
    }

    std::stable_sort(kept.begin(), kept.end(), [](const TFifoMove* a, const TFifoMove* b) {
        const auto key = [](const TFifoMove* m) {
            // For equal document ids the outgoing quantity sorts before the incoming one. A
            // transfer needs this: its incoming line looks up what its outgoing line took.
            return std::make_tuple(m->Date.isValid() ? m->Date.toJulianDay() : LLONG_MIN, Rank(*m), m->DocumentId,
                                   m->Quantity > Money() ? 1 : 0, m->Position, m->LineId);
        };
        return key(a) < key(b);
    });

    for (const TFifoMove* move : kept) {
        const std::pair<int, int> transferKey{move->DocumentId, move->Position};
        if (move->Quantity < Money()) {
            std::vector<TFifoAllocation> taken = run.Take(move->WarehouseId, -move->Quantity, move->RequestedLineId);
            for (TFifoAllocation& a : taken) {
                a.LineId = move->LineId;
                run.FAllocations.push_back(a);
                if (a.Shortage) {
                    // A transfer's shortage gets no index, so a later arrival clears the debt but
                    // leaves the transfer's cost alone. The missing units have already gone to the
                    // target at the shortage price.
                    const int index = move->Kind == sdkTransfer ? -1 : int(run.FAllocations.size()) - 1;
                    run.FDebts.push_back({move->WarehouseId, index, a.Quantity});
                }
            }
            // The average has to be taken before the parts are moved into FTransfers, which
            // empties this vector.
            run.FCosts.push_back({move->LineId, AveragePrice(taken)});
            if (move->Kind == sdkTransfer)
                run.FTransfers[transferKey] = std::move(taken);
            continue;
        }
        // The two sides of a transfer are matched by document and position. An incoming line with
        // no match, or with another role, is handled below as an ordinary receipt at its own
        // price.
        const auto transfer = move->Kind == sdkTransfer && move->Role == slrItem ? run.FTransfers.find(transferKey)
                                                                                   : run.FTransfers.end();
        if (transfer != run.FTransfers.end()) {
            for (const TFifoAllocation& a : transfer->second) {
                TFifoSlice slice;
                // Keeps the original receipt line, so a batch requested by that line can still be
                // found after the move, while document and date become those of the transfer.
                slice.SourceLineId = a.SourceLineId;
                slice.SourceDocumentId = move->DocumentId;
                slice.SourceDate = move->Date;
                slice.WarehouseId = move->WarehouseId;
                slice.Batch = a.Batch;
                slice.Expiry = a.Expiry;
                slice.Price = a.Price;
                slice.Quantity = a.Quantity;
                run.Store(std::move(slice));
            }
            run.FCosts.push_back({move->LineId, AveragePrice(transfer->second)});
            continue;
        }
        TFifoSlice slice;
        slice.SourceLineId = move->LineId;
        slice.SourceDocumentId = move->DocumentId;
        slice.SourceDate = move->Date;
        slice.WarehouseId = move->WarehouseId;
        slice.Batch = move->Batch.trimmed();
        slice.Expiry = move->Expiry;
        slice.Price = move->Price;
        slice.Quantity = move->Quantity;
        run.Store(std::move(slice));
    }

    // Costs recorded at the time of issue used the shortage price. Suppose 6 at 10.00 and 4 short
    // at 12.00 gave 10.80; once those 4 are covered at 15.00, the cost becomes 12.00.
    if (!run.FRepriced.empty()) {
        std::map<int, std::vector<TFifoAllocation>> byLine;
        for (const TFifoAllocation& a : run.FAllocations)
            if (a.Quantity > Money() && run.FRepriced.count(a.LineId))
                byLine[a.LineId].push_back(a);
        for (TFifoLineCost& cost : run.FCosts)
            if (run.FRepriced.count(cost.LineId))
                cost.Price = AveragePrice(byLine[cost.LineId]);
    }

    TFifoResult result;
    result.Slices = std::move(run.FSlices);
    result.Allocations.reserve(run.FAllocations.size());
    // Shortage parts that were paid in full are down to zero and are dropped. Settled parts were
    // appended later, so the parts of one line need not be adjacent.
    for (TFifoAllocation& a : run.FAllocations)
        if (a.Quantity > Money())
            result.Allocations.push_back(std::move(a));
    result.Costs = std::move(run.FCosts);
    return result;
}

// A negative warehouse id sums over all warehouses; 0 is matched as an ordinary id. Unpaid debts
// are not subtracted.
Money TFifoResult::Quantity(int warehouseId) const
{
    Money sum;
    for (const TFifoSlice& s : Slices)
        if (warehouseId < 0 || s.WarehouseId == warehouseId)
            sum += s.Quantity;
    return sum;
}

// Rounds to two decimals only at the end: two slices of 0.2 at 0.33 give 0.132, so 0.13.
// StockBatchesValue rounds each batch first and would give 0.14.
Money TFifoResult::Value(int warehouseId) const
{
    Money sum;
    for (const TFifoSlice& s : Slices)
        if (warehouseId < 0 || s.WarehouseId == warehouseId)
            sum += MultiplyRounded(s.Quantity, s.Price, 4);
    return RoundTo2(sum);
}

// Plain receipts and zero-quantity moves have no cost entry; for them price is set to zero and the
// result is false, which tells a missing cost from a real zero.
bool TFifoResult::CostOf(int lineId, Money& price) const
{
    for (const TFifoLineCost& cost : Costs)
        if (cost.LineId == lineId) {
            price = cost.Price;
            return true;
        }
    price = Money();
    return false;
}

Money TStockBatch::Value() const { return MultiplyRounded(Quantity, Price, 2); }

QString TStockBatch::ProductText() const { return (Code + u' ' + Name).trimmed(); }

int TStockBatch::DaysLeft(const QDate& today) const
{
    // The largest int stands for no expiry, so such batches sort after the dated ones. Otherwise 0
    // means the last valid day and a negative number a past one, in line with IsExpired.
    if (!Expiry.isValid())
        return 2147483647;
    return int(today.daysTo(Expiry));
}

bool TStockBatch::IsExpired(const QDate& today) const { return Expiry.isValid() && Expiry < today; }

QString TStockBatch::Caption() const
{
    QStringList parts;
    if (!Batch.isEmpty())
        parts << QStringLiteral("partia ") + Batch;
    if (Expiry.isValid())
        parts << QStringLiteral("ważna do ") + Expiry.toString(QStringLiteral("dd.MM.yyyy"));
    const QString prefix = parts.isEmpty() ? QString() : parts.join(QStringLiteral(", ")) + u' ';
    QString source;
    if (SourceLineId != 0) {
        source = DocumentNumber + u' ';
        if (Date.isValid())
            source += QStringLiteral("z ") + Date.toString(QStringLiteral("dd.MM.yyyy"));
        source = source.trimmed();
    } else {
        source = QStringLiteral("stan sprzed wyceny FIFO");
    }
    return prefix + u'(' + source + QStringLiteral(") - ") + FormatQuantity(Quantity) + u' ' + UnitName;
}

int StockBatchCount(const TStockBatchArray& batches) { return int(batches.size()); }

void AddStockBatch(TStockBatchArray& batches, const TStockBatch& batch) { batches.push_back(batch); }

Money StockBatchesValue(const TStockBatchArray& batches)
{
    Money sum;
    for (const TStockBatch& b : batches)
        sum += b.Value();
    return sum;
}

TStockBatchUseArray BatchUsesOfLine(const TStockBatchUseArray& uses, int lineId)
{
    TStockBatchUseArray result;
    for (const TStockBatchUse& use : uses)
        if (use.LineId == lineId)
            result.push_back(use);
    return result;
}

// Uses without a batch number are left out, so the quantities shown may add up to less than the
// line's.
QString BatchUsesText(const TStockBatchUseArray& uses)
{
    QStringList parts;
    for (const TStockBatchUse& use : uses)
        if (!use.Batch.isEmpty())
            parts << Format(QStringLiteral("%s (%s)"), use.Batch, FormatQuantity(use.Quantity));
    return parts.join(QStringLiteral(", "));
}

// Returns an invalid date when no use has an expiry; callers have to test for it.
QDate EarliestExpiry(const TStockBatchUseArray& uses)
{
    QDate earliest;
    for (const TStockBatchUse& use : uses)
        if (use.Expiry.isValid() && (!earliest.isValid() || use.Expiry < earliest))
            earliest = use.Expiry;
    return earliest;
}

// Returns an empty text when both values are acceptable. A blank batch and a missing expiry pass,
// since both are optional here; the length is measured after trimming, and the years 2000 and 2099
// are themselves allowed.
QString ValidateBatch(const QString& batch, const QDate& expiry)
{
    if (batch.trimmed().size() > 50)
        return Format(QStringLiteral("Numer partii może mieć najwyżej %d znaków."), 50);
    if (expiry.isValid() && (expiry.year() < 2000 || expiry.year() > 2099))
        return QStringLiteral("Data ważności jest nieprawidłowa.");
    return {};
}

} // namespace vendaro
