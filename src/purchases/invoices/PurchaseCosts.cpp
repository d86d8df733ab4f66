// What a purchase costs in PLN: net plus the VAT that is not deducted, per line
// and per KPiR column, the initial value of the fixed assets bought on it, and
// the per-line overrides of deduction, vehicle and project.
#include "purchases/invoices/Purchase.h"

#include "base/Format.h"

namespace vendaro {

namespace {

// Works out in PLN what the lines of a purchase add to costs or to a fixed asset. The line getters
// first settle whether a line follows the invoice or its own settings. The undeducted VAT is then
// worked out for groups of lines and shared back, and the cost, per-kind and asset figures are
// built on it from a normalised copy, which leaves the caller's invoice unchanged. In a foreign
// currency VAT comes from the stored PLN amount, not from a conversion.
Money LineVatPln(const TPurchaseInvoice& invoice, const TPurchaseLine& line)
{
    return invoice.IsForeignCurrency() ? line.VatPln : line.Vat;
}

} // namespace

int TPurchaseInvoice::LineVatDeductionPercent(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    return line.OwnSettlement ? line.VatDeductionPercent : VatDeductionPercent;
}

// With its own settlement the line's vehicle is taken as it stands, so a zero there does not fall
// back to the invoice's vehicle.
int TPurchaseInvoice::LineVehicleId(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    return line.OwnSettlement ? line.VehicleId : VehicleId;
}

bool TPurchaseInvoice::LineVatProportion(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    return line.OwnSettlement && line.VatProportion;
}

// A line project of -1 means none on purpose and 0 means inherit. With project 7 on the invoice,
// lines holding -1, 0 and 3 give 0, 7 and 3.
int TPurchaseInvoice::LineProjectId(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    if (line.ProjectId == -1)
        return 0;
    return line.ProjectId > 0 ? line.ProjectId : ProjectId;
}

// A line with its own settlement that merely repeats the invoice's percent and vehicle, without a
// proportion, is not an override.
bool TPurchaseInvoice::HasLineSettlementOverrides() const
{
    for (const TPurchaseLine& line : Lines)
        if (!line.FromAmounts && line.OwnSettlement
            && (line.VatDeductionPercent != VatDeductionPercent || line.VehicleId != VehicleId || line.VatProportion))
            return true;
    return false;
}

QList<int> TPurchaseInvoice::ProjectIds() const
{
    QList<int> ids;
    if (ProjectId > 0)
        ids.append(ProjectId);
    for (const TPurchaseLine& line : Lines)
        if (line.ProjectId > 0 && !ids.contains(line.ProjectId))
            ids.append(line.ProjectId);
    return ids;
}

QString TPurchaseInvoice::ProjectLinkSignature() const
{
    QString text = Format(QStringLiteral("%d;%s"), ProjectId,
                          HasProjectMarkup ? ProjectMarkup.ToString() : QStringLiteral("-"));
    for (const TPurchaseLine& line : Lines)
        if (line.ProjectId != 0)
            text += Format(QStringLiteral(";%d=%d"), line.Position, line.ProjectId);
    return text;
}

// Takes the deduction once from the VAT of a whole group (same rate, fixed asset flag and percent)
// and shares the rest by VAT, so the lines add up to the group's figure. Lines at 50% with VAT
// 10.00 and 30.00 leave 20.00, shared as 5.00 and 15.00. Lines without a positive rate stay at
// zero.
QList<Money> TPurchaseInvoice::NonDeductibleVatPerLine() const
{
    const int n = int(Lines.size());
    QList<Money> result(n);
    QList<bool> assigned(n, false);
    for (int i = 0; i < n; ++i) {
        if (assigned[i] || !Lines[i].HasPositiveRate())
            continue;
        const bool fixedAsset = LineCountsAsFixedAsset(i);
        const int percent = LineVatDeductionPercent(i);
        QList<int> members;
        QList<Money> weights;
        Money total;
        for (int j = i; j < n; ++j) {
            if (assigned[j] || !Lines[j].HasPositiveRate()
                || Lines[j].Rate.compare(Lines[i].Rate, Qt::CaseInsensitive) != 0
                || LineCountsAsFixedAsset(j) != fixedAsset || LineVatDeductionPercent(j) != percent)
                continue;
            assigned[j] = true;
            members.append(j);
            weights.append(LineVatPln(*this, Lines[j]));
            total += weights.last();
        }
        const Money rest = total - PurchasePercentOf(total, percent);
        const QList<Money> shares = AllocateProportionally(rest, weights);
        for (int k = 0; k < members.size(); ++k)
            result[members[k]] = shares[k];
    }
    return result;
}

// For a VAT payer only the undeducted VAT is a cost, otherwise all of it: net 100.00 with VAT
// 23.00 at 50% costs 111.50 or 123.00.
QList<Money> PurchaseLineCostAmounts(const TPurchaseInvoice& invoice, bool vatPayer)
{
    TPurchaseInvoice copy = invoice;
    NormalizePurchaseInvoice(copy);
    const QList<Money> nonDeductible = copy.NonDeductibleVatPerLine();
    QList<Money> costs(copy.Lines.size());
    for (int i = 0; i < copy.Lines.size(); ++i) {
        const TPurchaseLine& line = copy.Lines[i];
        if (IsAssetLineUse(line.Use) || line.Use == pluNotCost || line.CostKind == pckNotCost
            || !copy.CapitalizationTargets(i).isEmpty())
            continue;
        costs[i] = copy.LineNetPln(i) + (vatPayer ? nonDeductible[i] : LineVatPln(copy, line));
    }
    return costs;
}

TPurchaseCostsByKind PurchaseCostsByKind(const TPurchaseInvoice& invoice, bool vatPayer)
{
    TPurchaseCostsByKind result{};
    TPurchaseInvoice copy = invoice;
    NormalizePurchaseInvoice(copy);
    const QList<Money> costs = PurchaseLineCostAmounts(copy, vatPayer);
    // Lines that are no cost come back as zero, so pckNotCost is never used as an index here.
    for (int i = 0; i < costs.size(); ++i)
        if (!costs[i].IsZero())
            result[std::size_t(copy.Lines[i].CostKind)] += costs[i];
    return result;
}

Money TPurchaseInvoice::AssetLineValue(int index) const
{
    TPurchaseInvoice copy = *this;
    NormalizePurchaseInvoice(copy);
    if (index < 0 || index >= copy.Lines.size() || !IsAssetLineUse(copy.Lines[index].Use))
        return {};
    const QList<Money> nonDeductible = copy.NonDeductibleVatPerLine();
    Money value = copy.LineNetPln(index) + nonDeductible[index];
    for (int j = 0; j < copy.Lines.size(); ++j) {
        const QList<int> targets = copy.CapitalizationTargets(j);
        const int at = int(targets.indexOf(index));
        if (at < 0)
            continue;
        const Money added = copy.LineNetPln(j) + nonDeductible[j];
        if (targets.size() == 1) {
            value += added;
            continue;
        }
        // A line capitalised into several assets is split by their net values: 100.00 over assets
        // of 300.00 and 700.00 adds 30.00 to the first and 70.00 to the second.
        QList<Money> weights;
        for (int t : targets)
            weights.append(copy.LineNetPln(t));
        value += AllocateProportionally(added, weights)[at];
    }
    return value;
}

Money TPurchaseInvoice::NonDeductibleVatTotal() const
{
    Money vat;
    for (const TPurchaseAmount& amount : Amounts)
        vat += IsForeignCurrency() ? amount.VatPln : amount.Vat;
    const TJpkAmounts deducted = JpkPurchaseAmounts();
    return vat - deducted.GetValue(jf41) - deducted.GetValue(jf43);
}

TPurchaseTotalsPln TPurchaseInvoice::TotalsPln() const
{
    TPurchaseTotalsPln totals;
    const bool foreign = IsForeignCurrency();
    for (const TPurchaseAmount& amount : Amounts) {
        totals.Net += foreign ? PurchaseToPln(amount.Net, ExchangeRate) : amount.Net;
        totals.Vat += foreign ? amount.VatPln : amount.Vat;
    }
    // Self-assessed VAT is not paid to the supplier, so net 1000.00 with VAT 230.00 gives a gross
    // of 1000.00, not 1230.00.
    totals.Gross = IsSelfAssessedTransaction(Transaction) ? totals.Net : totals.Net + totals.Vat;
    return totals;
}

} // namespace vendaro
