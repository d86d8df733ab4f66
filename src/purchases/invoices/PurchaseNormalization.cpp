// Normalisation of a purchase invoice, the money arithmetic the purchase rules
// share, and the editing of lines with their position references.
#include "purchases/invoices/Purchase.h"

#include "base/Format.h"

#include <cmath>

namespace vendaro {

namespace {

using Int128 = __int128;

// Raw money counts ten-thousandths, so one grosz is 100 raw units: 1234 grosz become raw 123400,
// that is 12.34.
Money GroszToMoney(std::int64_t grosz)
{
    return Money::FromRaw(grosz * 100);
}

// For an empty list the message gives the range 0..-1, as no index is valid there.
[[noreturn]] void RaiseLineIndex(int index, int count)
{
    throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index, count - 1));
}

void CheckLineIndex(const TPurchaseLines& lines, int index)
{
    if (index < 0 || index >= lines.size())
        RaiseLineIndex(index, int(lines.size()));
}

} // namespace

// ---- money -----------------------------------------------------------------------------------

Money PurchasePercentOf(Money amount, int percent)
{
    // Raw times percent is the result in 1/10000 of a grosz, so the division by the scale leaves
    // whole groszy. The 128-bit product keeps large amounts from overflowing before that division.
    const Int128 product = Int128(amount.Raw()) * percent;
    Int128 grosz = product / Money::Scale;
    const Int128 remainder = product % Money::Scale;
    // Halves round away from zero, the same for corrections as for invoices: 23% of 1.50 is
    // 345000, which is 34 groszy and remainder 5000, so 0.35; for -1.50 it is -0.35.
    if (remainder >= 5000)
        ++grosz;
    else if (remainder <= -5000)
        --grosz;
    return GroszToMoney(std::int64_t(grosz));
}

Money PurchaseVatOf(Money net, const QString& rateCode)
{
    // A code without a percentage gives zero VAT, not an error.
    int percent = 0;
    if (!TryVatRatePercent(rateCode, percent))
        return {};
    return PurchasePercentOf(net, percent);
}

Money PurchaseToPln(Money amount, double exchangeRate)
{
    // The result is rounded to whole groszy, halves away from zero: 100.00 at 4.2567 gives about
    // 42567 hundredths, plus 0.5 and cut, so 425.67. A rate of 0 gives 0.
    double hundredths = amount.ToDouble() * exchangeRate / 0.01;
    hundredths += hundredths < 0 ? -0.5 : 0.5;
    return GroszToMoney(std::int64_t(std::trunc(hundredths)));
}

QList<Money> AllocateProportionally(Money total, const QList<Money>& weights)
{
    QList<Money> result;
    const int n = int(weights.size());
    if (n == 0)
        return result;

    // Shares as exact fractions over the common denominator W: base + remainder / W.
    QList<Int128> w;
    Int128 sum = 0;
    for (const Money& weight : weights) {
        w.append(weight.Raw());
        sum += weight.Raw();
    }
    // Weights that cancel out, or are all zero, give no proportion and would mean a division by
    // zero; the total is then split evenly.
    if (sum == 0) {
        for (Int128& x : w)
            x = 1;
        sum = n;
    }
    if (sum < 0) { // the same shares over a positive denominator keep the fractions' order
        for (Int128& x : w)
            x = -x;
        sum = -sum;
    }

    const Int128 t = RoundToGrosz(total).Raw() / 100;
    QList<Int128> base(n), fraction(n);
    // Through both loops the sum of the bases plus the rest equals t, so the parts are complete
    // when the rest reaches zero.
    Int128 rest = t;
    for (int i = 0; i < n; ++i) {
        const Int128 share = t * w[i];
        base[i] = share / sum;
        fraction[i] = share % sum;
        rest -= base[i];
    }
    // The strict comparison lets the first of equal remainders win, which makes the result
    // repeatable. A negative total leaves a negative rest, and then the lowest remainder is taken.
    // Moving the chosen remainder by a whole sum puts it behind the others for the next grosz.
    while (rest != 0) {
        int pick = 0;
        for (int i = 1; i < n; ++i)
            if (rest > 0 ? fraction[i] > fraction[pick] : fraction[i] < fraction[pick])
                pick = i;
        if (rest > 0) {
            ++base[pick];
            fraction[pick] -= sum;
            --rest;
        } else {
            --base[pick];
            fraction[pick] += sum;
            ++rest;
        }
    }
    for (const Int128& b : base)
        result.append(GroszToMoney(std::int64_t(b)));
    return result;
}

// ---- lines -------------------------------------------------------------------------------------

Money TPurchaseInvoice::LineNetPln(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    return IsForeignCurrency() ? PurchaseToPln(line.Net, ExchangeRate) : line.Net;
}

// One line entered by hand or read from a document is enough to make the lines the source of the
// amounts. An empty list counts as having none.
bool TPurchaseInvoice::HasOwnLines() const
{
    for (const TPurchaseLine& line : Lines)
        if (!line.FromAmounts)
            return true;
    return false;
}

void TPurchaseInvoice::RebuildLinesFromAmounts()
{
    if (HasOwnLines())
        return;
    Lines.clear();
    // The description can name a line only when there is a single amount; with several, each line
    // is named after its rate.
    const bool named = Amounts.size() == 1 && !Description.trimmed().isEmpty();
    for (int i = 0; i < Amounts.size(); ++i) {
        const TPurchaseAmount& amount = Amounts[i];
        // The fixed asset mark of the amount comes before the cost kind of the invoice.
        TPurchaseLineUse use = pluCost;
        if (amount.FixedAsset)
            use = pluFixedAsset;
        else if (CostKind == pckGoods)
            use = pluGoods;
        else if (CostKind == pckNotCost)
            use = pluNotCost;
        const QString name = named ? Description.trimmed().left(512)
                                   : Format(QStringLiteral("Zakup w stawce %s"), amount.Rate);
        TPurchaseLine line = NewPurchaseLine(name, amount.Rate, amount.Net, amount.Vat, use);
        line.CostKind = DefaultCostKind(use, CostKind);
        line.Position = i + 1;
        line.VatPln = amount.VatPln;
        line.FromAmounts = true;
        Lines.append(line);
    }
}

// After this the direction turns: normalisation works the amounts out of the lines and no longer
// replaces the lines from the amounts.
void TPurchaseInvoice::ConvertAmountsToLines()
{
    RebuildLinesFromAmounts();
    for (TPurchaseLine& line : Lines)
        line.FromAmounts = false;
}

// One above the highest position, so gaps are not filled: 1, 2, 5 gives 6. An empty list gives 1.
int NextPurchaseLinePosition(const TPurchaseLines& lines)
{
    int highest = 0;
    for (const TPurchaseLine& line : lines)
        highest = std::max(highest, line.Position);
    return highest + 1;
}

int IndexOfPurchaseLinePosition(const TPurchaseLines& lines, int position)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].Position == position)
            return i;
    return -1;
}

QList<int> AssetLineIndexes(const TPurchaseLines& lines)
{
    QList<int> indexes;
    for (int i = 0; i < lines.size(); ++i)
        if (IsAssetLineUse(lines[i].Use))
            indexes.append(i);
    return indexes;
}

// Removes the line alone. Positions and asset references of the others stay as they were, unlike
// in DeleteLine.
void DeletePurchaseLineAt(TPurchaseLines& lines, int index)
{
    CheckLineIndex(lines, index);
    lines.removeAt(index);
}

// Expects previousPositions[i] to be the old position of the line that now stands at i. Asset
// references are translated from old to new positions, then the positions become 1..n. With old
// positions 2 and 3 left after a deletion, a reference to 3 becomes 2. A reference whose target is
// not found becomes 0.
void RenumberPurchaseLines(TPurchaseLines& lines, const QList<int>& previousPositions)
{
    for (TPurchaseLine& line : lines) {
        if (line.AssetPosition == 0)
            continue;
        int target = 0;
        for (int i = 0; i < previousPositions.size() && i < lines.size(); ++i)
            if (previousPositions[i] == line.AssetPosition)
                target = i + 1;
        line.AssetPosition = target;
    }
    for (int i = 0; i < lines.size(); ++i)
        lines[i].Position = i + 1;
}

void TPurchaseInvoice::InsertLine(int index, const TPurchaseLine& line)
{
    const int count = int(Lines.size());
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > count)
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem pozycji (0..%d)."), index, count));
    QList<int> previous;
    for (const TPurchaseLine& l : Lines)
        previous.append(l.Position);
    // The marker -1 keeps the two lists aligned without matching a reference to an existing line.
    // Inserting at index 1 into 1, 2, 3 gives 1, -1, 2, 3, so a reference to 2 becomes 3.
    previous.insert(index, -1);
    TPurchaseLine inserted = line;
    inserted.Position = -1;
    Lines.insert(index, inserted);
    RenumberPurchaseLines(Lines, previous);
}

void TPurchaseInvoice::DeleteLine(int index)
{
    CheckLineIndex(Lines, index);
    const int deletedPosition = Lines[index].Position;
    Lines.removeAt(index);
    QList<int> previous;
    for (TPurchaseLine& l : Lines) {
        previous.append(l.Position);
        // A reference of 0 names no line, and CapitalizationTargets then takes all asset lines as
        // targets.
        if (l.AssetPosition == deletedPosition)
            l.AssetPosition = 0;
    }
    RenumberPurchaseLines(Lines, previous);
}

void TPurchaseInvoice::SplitLine(int index, const TPurchaseLine& part)
{
    CheckLineIndex(Lines, index);
    TPurchaseLine& line = Lines[index];
    // The part must be nonzero, smaller than the line and of its sign, so both halves keep the
    // sign of the original: 30 can be taken from 100, -30 cannot. A line with zero net cannot be
    // split.
    const bool sameSign = (part.Net > Money()) == (line.Net > Money());
    if (part.Net.IsZero() || part.Net.Abs() >= line.Net.Abs() || !sameSign)
        throw EPurchaseError(Format(QStringLiteral("Wydzielana część pozycji %d musi mieć netto mniejsze od netto "
                                                   "pozycji (%s) i tego samego znaku."),
                                    line.Position, line.Net.ToFixed(2, u',')));

    TPurchaseLine added = part;
    added.Id = 0;
    added.Rate = line.Rate;
    added.SourceLine = line.SourceLine;
    added.FixedAssetId = 0;
    added.FromAmounts = false;
    added.Parts.clear();
    if (added.Name.trimmed().isEmpty())
        added.Name = line.Name;

    // Net and VAT are moved, not recomputed, so the two lines still add up to the original.
    line.Net -= part.Net;
    line.Vat -= part.Vat;
    if (!line.VatPln.IsZero())
        line.VatPln -= part.VatPln;
    // The quantity is reduced only where something positive remains; otherwise the line keeps its
    // own.
    if (part.Quantity > 0 && line.Quantity > 0 && line.Quantity > part.Quantity)
        line.Quantity -= part.Quantity;
    line.Parts.clear();
    // Both halves become own lines, or the next rebuild from the amounts would undo the split.
    line.FromAmounts = false;
    // Must come last: the insertion may move the list's storage, after which the reference "line"
    // is no longer valid.
    InsertLine(index + 1, added);
}

// Gives the lines whose asset value this line raises: the referenced one, or every asset line when
// there is no reference. The result is empty for a bad index, for a line that adds to no asset and
// for a reference to a line that is not an asset.
QList<int> TPurchaseInvoice::CapitalizationTargets(int index) const
{
    QList<int> targets;
    if (index < 0 || index >= Lines.size() || !Lines[index].AddsToAssetValue())
        return targets;
    const TPurchaseLine& line = Lines[index];
    if (line.AssetPosition == 0)
        return AssetLineIndexes(Lines);
    const int target = IndexOfPurchaseLinePosition(Lines, line.AssetPosition);
    if (target >= 0 && IsAssetLineUse(Lines[target].Use))
        targets.append(target);
    return targets;
}

bool TPurchaseInvoice::LineCountsAsFixedAsset(int index) const
{
    const TPurchaseLine& line = LineAt(index);
    if (line.Use == pluFixedAsset)
        return true;
    const QList<int> targets = CapitalizationTargets(index);
    if (targets.isEmpty())
        return false;
    // A single target of another asset use is enough to keep the line out of the fixed asset
    // amounts.
    for (int t : targets)
        if (Lines[t].Use != pluFixedAsset)
            return false;
    return true;
}

QDate TPurchaseInvoice::ExchangeRateBaseDate() const
{
    if (PurchaseDate.isValid()
        && (Transaction == ptrServicesImport || Transaction == ptrServicesImportEu || Transaction == ptrBuyerLiable))
        return PurchaseDate;
    return IssueDate;
}

// ---- normalisation ------------------------------------------------------------------------------

void NormalizePurchaseInvoice(TPurchaseInvoice& invoice)
{
    // An import flag on a domestic purchase decides the transaction; afterwards the flag follows
    // the transaction, so the two agree.
    if (invoice.Import && invoice.Transaction == ptrDomestic)
        invoice.Transaction = ptrGoodsImport;
    invoice.Import = IsGoodsImportTransaction(invoice.Transaction);

    invoice.RebuildLinesFromAmounts();

    // The next position is worked out anew for each line, so 1, 0, 0 becomes 1, 2, 3.
    for (TPurchaseLine& line : invoice.Lines)
        if (line.Position == 0)
            line.Position = NextPurchaseLinePosition(invoice.Lines);

    const bool selfAssessed = IsSelfAssessedTransaction(invoice.Transaction);
    const bool foreign = invoice.IsForeignCurrency();
    const bool ownLines = invoice.HasOwnLines();

    if (ownLines) {
        invoice.Amounts.clear();
        for (int i = 0; i < invoice.Lines.size(); ++i) {
            TPurchaseLine& line = invoice.Lines[i];
            if (selfAssessed)
                line.Vat = PurchaseVatOf(line.Net, line.Rate);
            // VAT in PLN equals the VAT for a PLN invoice and is zero without a positive rate.
            // Self-assessed VAT is counted from the net in PLN; otherwise a value already given is
            // kept and only a missing one is converted.
            if (!foreign)
                line.VatPln = line.Vat;
            else if (!line.HasPositiveRate())
                line.VatPln = Money();
            else if (selfAssessed)
                line.VatPln = PurchaseVatOf(invoice.LineNetPln(i), line.Rate);
            else if (line.VatPln.IsZero() && invoice.ExchangeRate > 0)
                line.VatPln = PurchaseToPln(line.Vat, invoice.ExchangeRate);

            // Lines are summed by rate, case ignored, with fixed assets apart: two cost lines and
            // one asset line, all at 23%, give two amounts.
            const bool fixedAsset = invoice.LineCountsAsFixedAsset(i);
            int target = -1;
            for (int a = 0; a < invoice.Amounts.size(); ++a)
                if (invoice.Amounts[a].FixedAsset == fixedAsset
                    && invoice.Amounts[a].Rate.compare(line.Rate, Qt::CaseInsensitive) == 0) {
                    target = a;
                    break;
                }
            if (target < 0) {
                invoice.Amounts.append(NewPurchaseAmount(line.Rate, Money(), Money(), fixedAsset));
                target = int(invoice.Amounts.size()) - 1;
            }
            TPurchaseAmount& amount = invoice.Amounts[target];
            amount.Net += line.Net;
            amount.Vat += line.Vat;
            amount.VatPln += line.VatPln;
        }
    }

    invoice.TotalNet = invoice.TotalVat = invoice.TotalVatPln = Money();
    for (TPurchaseAmount& amount : invoice.Amounts) {
        // With own lines the VAT stays the sum of the lines. Two lines of 1.50 at 23% give 0.35 +
        // 0.35 = 0.70, while counting from 3.00 would give 0.69.
        if (selfAssessed && !ownLines)
            amount.Vat = PurchaseVatOf(amount.Net, amount.Rate);
        if (!foreign)
            amount.VatPln = amount.Vat;
        else if (!amount.HasPositiveRate())
            amount.VatPln = Money();
        else if (selfAssessed && !ownLines)
            amount.VatPln = PurchaseVatOf(PurchaseToPln(amount.Net, invoice.ExchangeRate), amount.Rate);
        else if (amount.VatPln.IsZero() && invoice.ExchangeRate > 0)
            amount.VatPln = PurchaseToPln(amount.Vat, invoice.ExchangeRate);
        invoice.TotalNet += amount.Net;
        invoice.TotalVat += amount.Vat;
        invoice.TotalVatPln += amount.VatPln;
    }
    // The buyer accounts for self-assessed VAT, so it does not add to what the supplier is owed.
    invoice.TotalGross = selfAssessed ? invoice.TotalNet : invoice.TotalNet + invoice.TotalVat;

    // Generated lines mirror their amounts: the VAT worked out above for a
    // self-assessed invoice reaches its line too, so a second pass changes nothing.
    if (!ownLines)
        for (int i = 0; i < invoice.Lines.size() && i < invoice.Amounts.size(); ++i) {
            // Pairing by index works because the rebuild made one line per amount in the same
            // order.
            invoice.Lines[i].Vat = invoice.Amounts[i].Vat;
            invoice.Lines[i].VatPln = invoice.Amounts[i].VatPln;
        }
}

} // namespace vendaro
