// The purchase sources: the regular posting of a purchase invoice, the KSeF
// purchases issued before the transition day, and the cost entry itself with
// its columns by cost kind and the parts of vehicle costs that stay out.
#include "ledger/posting/LedgerSources.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "ledger/model/LedgerModel.h"
#include "purchases/invoices/PurchaseLineParts.h"
#include "sales/invoices/InvoiceTypes.h"

#include <array>

namespace vendaro {

namespace {

QString IsoDate(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// Trimming the joined text keeps the first note free of a leading space and makes an empty text
// harmless.
void AddNote(QString& notes, const QString& text) { notes = (notes + u' ' + text).trimmed(); }

// What the vehicle rules work on: the normalized invoice, its line costs and
// which lines the leasing and insurance parts already took care of.
struct TVehicleCostWork {
    // The struct borrows the locals of PurchaseCostPosting through references, so it must not
    // outlive that call. Changes to Columns and Notes land directly in the caller's variables.
    const TPurchaseInvoice& Invoice;
    // Runs parallel to Invoice.Lines: index i is the same line in both, and in Handled as well.
    const QList<Money>& LineCosts;
    QDate Day;
    TPurchaseCostsByKind& Columns;
    // Set by TakeOutVehicleParts and read by TakeOutPrivateUse. A line marked here is not reduced
    // a second time by the percent for private use, so the parts have to be worked out first.
    QList<bool> Handled;
    QString& Notes;
};

// Lines without a vehicle or with a zero cost are passed over, since nothing could be taken out of
// them.
bool IsVehicleCostLine(const TVehicleCostWork& work, int i)
{
    return work.Invoice.LineVehicleId(i) != 0 && !work.LineCosts[i].IsZero();
}

// Leasing instalments and insurance policies of vehicles: the parts that stay
// out of costs leave the line's column, each vehicle's note follows the lines.
void TakeOutVehicleParts(TVehicleCostWork& work, const TLedgerPostingContext& context)
{
    struct TVehicleParts {
        int VehicleId = 0;
        TPurchaseVehicleCostRule Rule;
        TPurchaseLinePartCost Cost;
    };
    QList<TVehicleParts> vehicles;
    const TPurchaseLines& lines = work.Invoice.Lines;
    for (int i = 0; i < lines.size(); ++i) {
        const TPurchaseLine& line = lines[i];
        // Goods and lines that are no cost are left alone; the goods column is not touched by the
        // vehicle rules at all, as the kinds in TakeOutPrivateUse leave it out too.
        if (!IsVehicleCostLine(work, i) || line.CostKind == pckNotCost || line.CostKind == pckGoods)
            continue;
        const int vehicleId = work.Invoice.LineVehicleId(i);
        // The rule is asked for once per vehicle, and a second line of the same vehicle adds to
        // the same record. The list keeps the order in which vehicles first appear, which is also
        // the order of their notes.
        auto it = std::find_if(vehicles.begin(), vehicles.end(),
                               [vehicleId](const TVehicleParts& v) { return v.VehicleId == vehicleId; });
        if (it == vehicles.end()) {
            vehicles.append({vehicleId, context.VehicleCostRule(vehicleId, work.Day), {}});
            // Appending may move the list's storage, so the iterator is taken again before it is
            // used below.
            it = vehicles.end() - 1;
        }
        const TPurchaseLineParts parts = PurchaseLineParts(line);
        if (!parts.isEmpty()) {
            const TPurchaseLinePartCost cost = ComputeLinePartCost(parts, work.LineCosts[i], it->Rule);
            it->Cost.Add(cost);
            // Only the excluded part leaves the column. For a line of 1000 with 250 excluded, the
            // column falls by 250 and keeps the other 750 of that line.
            work.Columns[std::size_t(line.CostKind)] -= cost.Excluded();
            work.Handled[i] = true;
        } else if (LooksLikeVehicleFinanceLine(line.Name) && (it->Rule.PitPercent < 100 || it->Rule.CapitalShare < 1)) {
            // The line is not marked as handled, so its cost stays subject to the percent in
            // TakeOutPrivateUse. The note appears only where the rule limits something: a percent
            // below 100 or a capital share below 1.
            AddNote(work.Notes,
                    Format(QStringLiteral("Pozycja %d bez składników (rata leasingu / polisa) - uzupełnij je w oknie "
                                          "pozycji."),
                           line.Position));
        }
    }
    // The notes wait until all lines are read, because a vehicle's total may grow with any later
    // line.
    for (const TVehicleParts& vehicle : vehicles)
        AddNote(work.Notes, LinePartCostNote(vehicle.Rule, vehicle.Cost));
}

// A car used privately as well: only its percent of the running costs counts.
void TakeOutPrivateUse(TVehicleCostWork& work, const TLedgerPostingContext& context)
{
    static constexpr std::array<TPurchaseCostKind, 4> kKinds{pckIncidental, pckSalaries, pckOther, pckResearch};
    QList<int> vehicles;
    for (int i = 0; i < work.Invoice.Lines.size(); ++i)
        if (IsVehicleCostLine(work, i) && !work.Handled[i] && !vehicles.contains(work.Invoice.LineVehicleId(i)))
            vehicles.append(work.Invoice.LineVehicleId(i));
    for (const int vehicleId : vehicles) {
        // The full rule wins when both callbacks are set. PurchaseCostPosting calls this function
        // only when at least one of them is there, and that is what makes the fallback callable.
        const int percent = context.VehicleCostRule ? context.VehicleCostRule(vehicleId, work.Day).PitPercent
                                                    : context.VehiclePitPercent(vehicleId);
        // Only 1 to 99 percent splits the cost; any other value leaves the columns as they are.
        if (percent <= 0 || percent >= 100)
            continue;
        Money excluded;
        // Lines are added up per vehicle and kind before the percent is applied, so rounding to
        // the grosz happens once per sum and not on each line.
        for (const TPurchaseCostKind kind : kKinds) {
            Money sum;
            for (int i = 0; i < work.Invoice.Lines.size(); ++i)
                if (IsVehicleCostLine(work, i) && !work.Handled[i] && work.Invoice.LineVehicleId(i) == vehicleId &&
                    work.Invoice.Lines[i].CostKind == kind)
                    sum += work.LineCosts[i];
            if (sum.IsZero())
                continue;
            const Money kept = MulDivToGrosz(sum, Money::FromInt(percent), Money::FromInt(100));
            // The excluded part is the remainder, not a second rounded product, so both parts add
            // up to the sum exactly. With 400 at 75 percent, 300 is kept and 100 leaves the
            // column.
            work.Columns[std::size_t(kind)] -= sum - kept;
            excluded += sum - kept;
        }
        if (!excluded.IsZero())
            AddNote(work.Notes,
                    Format(QStringLiteral("Samochód - %d%% wydatków w kosztach (art. 23 ust. 1 pkt 46a), poza kosztami "
                                          "%s zł."),
                           percent, FormatLedgerMoney(excluded)));
    }
}

// The value does not enter any cost column here. It feeds the note on the entry and, when no cost
// is left, the reason for skipping.
Money AssetValueOf(const TPurchaseInvoice& normalized)
{
    Money value;
    for (int i = 0; i < normalized.Lines.size(); ++i)
        if (IsAssetLineUse(normalized.Lines[i].Use))
            value += normalized.LineNetPln(i);
    return value;
}

// Each kind is tested on its own, because a total could hide amounts that cancel out: 50 of goods
// and -50 of other costs still make an entry.
bool AllCostsZero(const TPurchaseCostsByKind& columns)
{
    return columns[pckGoods].IsZero() && columns[pckIncidental].IsZero() && columns[pckSalaries].IsZero() &&
           columns[pckOther].IsZero() && columns[pckResearch].IsZero();
}

TLedgerEntry PurchaseCostEntry(const TPurchaseInvoice& purchase, const TPurchaseCostsByKind& columns,
                               const QDate& day, const TLedgerPostingContext& context)
{
    TLedgerEntry entry = NewPostingEntry(context, lsPurchase, purchase.Id, day);
    entry.KsefNumber = purchase.KsefNumber;
    entry.DocumentNo = purchase.Number;
    // The contractor's name is filled in only when there is no tax number, so an entry carries one
    // or the other.
    if (!purchase.SupplierTaxId.isEmpty())
        entry.ContractorTaxId = PrefixedTaxId(purchase.SupplierCountry, purchase.SupplierTaxId);
    else
        entry.ContractorName = purchase.SupplierName;
    QString description = purchase.Description;
    if (description.isEmpty())
        description = IsCorrectionKind(purchase.Kind) ? QStringLiteral("Korekta zakupu") : QStringLiteral("Zakup");
    entry.Description = ShortenText(description + QStringLiteral(" - ") + purchase.SupplierName, 200);
    entry.GoodsPurchase = columns[pckGoods];
    entry.IncidentalCosts = columns[pckIncidental];
    entry.Salaries = columns[pckSalaries];
    // Research costs count within the other costs and are repeated in their own field. With 300 of
    // other costs and 200 of research, OtherCosts is 500 and ResearchAmount 200, so adding the two
    // fields would count research twice.
    entry.OtherCosts = columns[pckOther] + columns[pckResearch];
    entry.ResearchAmount = columns[pckResearch];
    if (!columns[pckResearch].IsZero())
        entry.ResearchDescription = entry.Description;
    return entry;
}

} // namespace

// The checks run in order and the first match decides. Skips with an empty text give the user no
// reason, the others explain what happened to the invoice. A KSeF purchase from before the
// transition is routed before the cash method is looked at.
TLedgerPosting PurchasePosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord)
        return TLedgerPosting::Skip({});
    if (purchase.State != pstApproved)
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Faktura zakupu %s jest „do sprawdzenia” - zatwierdź ją, aby ująć koszt."),
                   purchase.Number));
    if (purchase.PreviousProgram)
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Faktura zakupu %s z poprzedniego programu - koszt jest w jego księdze."), purchase.Number));
    if (IsKsefPurchaseBeforeTransition(purchase, context))
        return TransitionPurchasePosting(purchase, context);
    if (IsCashMethodPurchase(purchase, context))
        return TLedgerPosting::Skip({});
    return PurchaseCostPosting(purchase, context);
}

TLedgerPosting TransitionPurchasePosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context)
{
    const QDate issue = purchase.IssueDate;
    const QDate transition = context.TransitionDate;
    // Only the calendar year is compared. An invoice of 30 December with a transition on 15
    // January is skipped with advice, while one of 5 January is booked on 15 January.
    if (issue.year() != transition.year())
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Faktura zakupu %s z KSeF z %s - sprzed dnia przejścia do programu (%s), z roku %d innego "
                           "niż rok przejścia: koszt nie jest księgowany automatycznie. Sprawdź, czy faktura jest w "
                           "księdze dotychczasowego programu za %d r.; jeśli jej nie ma - ujmij koszt ręcznie."),
            purchase.Number, FormatDatePl(issue), FormatDatePl(transition), issue.year(), issue.year()));
    // The cost is worked out first by the issue date, so the VAT status and vehicle rules are
    // those of that day; only the event date moves to the transition.
    TLedgerPosting posting = PurchaseCostPosting(purchase, context);
    if (!posting.Built)
        return posting;
    TLedgerEntry entry = posting.Entry;
    entry.EventDate = transition;
    const QString note = Format(QStringLiteral("Faktura z dnia %s sprzed dnia przejścia do programu (%s), nieujęta w "
                                               "księdze dotychczasowego programu - koszt w dniu przejścia."),
                                IsoDate(issue), IsoDate(transition));
    entry.Notes = ShortenText((note + u' ' + entry.Notes).trimmed(), 500);
    posting = TLedgerPosting::Make(entry);
    // Must follow Make, which replaces the whole posting; set earlier, the date would be lost.
    posting.IssuedBeforeTransition = issue;
    return posting;
}

// Does not look at the invoice's state, the previous program or the cash method, so callers have
// to settle these first, as PurchasePosting does.
TLedgerPosting PurchaseCostPosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord)
        return TLedgerPosting::Skip({});
    const QDate day = purchase.IssueDate;
    const bool vatPayer = context.VatPayerAt(day);
    // Normalizing works on a copy, as the caller's invoice is const and the entry below is still
    // filled from it.
    TPurchaseInvoice normalized = purchase;
    NormalizePurchaseInvoice(normalized);
    TPurchaseCostsByKind columns = PurchaseCostsByKind(normalized, vatPayer);

    const Money assetValue = AssetValueOf(normalized);
    QString notes;
    if (!assetValue.IsZero())
        notes = Format(QStringLiteral("Środek trwały / WNiP %s zł - poza kosztami (amortyzacja)."),
                       FormatLedgerMoney(assetValue));

    if (context.VehiclePitPercent || context.VehicleCostRule) {
        const QList<Money> lineCosts = PurchaseLineCostAmounts(normalized, vatPayer);
        // The work refers to columns and notes themselves, so the checks and the entry below
        // already see the reduced amounts.
        TVehicleCostWork work{normalized, lineCosts, day, columns, QList<bool>(lineCosts.size(), false), notes};
        if (context.VehicleCostRule)
            TakeOutVehicleParts(work, context);
        TakeOutPrivateUse(work, context);
    }

    // Tested after the vehicle rules, which may have emptied the columns. An asset then explains
    // the missing cost; without one the skip is silent.
    if (AllCostsZero(columns)) {
        if (assetValue.IsZero())
            return TLedgerPosting::Skip({});
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Faktura zakupu %s - środek trwały, koszt przez odpisy amortyzacyjne."), purchase.Number));
    }

    TLedgerEntry entry = PurchaseCostEntry(purchase, columns, day, context);
    // The currency and rate go in front of the notes collected so far, and the limit of 500 covers
    // them together.
    if (purchase.IsForeignCurrency())
        notes = (Format(QStringLiteral("%s × kurs %s. "), purchase.CurrencyCode,
                        LedgerRateText(purchase.ExchangeRate)) +
                 notes)
                    .trimmed();
    entry.Notes = ShortenText(notes, 500);
    return TLedgerPosting::Make(entry);
}

} // namespace vendaro
