// The cost sources of the later modules' documents: a month's depreciation,
// the disposal of a fixed asset, an owner's ZUS payment and the bills of
// civil-law contracts with their payer contributions.
#include "ledger/posting/LedgerSources.h"

#include "base/Format.h"
#include "ledger/model/LedgerModel.h"

namespace vendaro {

namespace {

// The payee name shared by the owner payment and payer contribution entries. It enters the
// fingerprint through ContractorName, so a change of spelling makes those entries look changed.
const QString& ZusName()
{
    static const QString name = QStringLiteral("Zakład Ubezpieczeń Społecznych");
    return name;
}

// Takes back depreciation already counted as cost: the entry carries the returned amount with a
// minus sign in OtherCosts, on the disposal day. With 1200.00 returned, the column holds -1200.00.
TLedgerPosting ReturnToSellerPosting(const TLedgerAssetDisposal& disposal, const QString& label,
                                     const TLedgerPostingContext& context)
{
    // A negative amount is refused together with zero, because the sign change below would turn it
    // into a positive cost.
    if (disposal.ReturnedCosts <= Money())
        return TLedgerPosting::Skip(
            Format(QStringLiteral("%s - zwrot do sprzedawcy: brak odpisów w kosztach do wycofania."), label));
    TLedgerEntry entry = NewPostingEntry(context, lsFixedAssetDisposal, disposal.AssetId, disposal.Date);
    entry.DocumentNo = ShortenText(
        disposal.Reason.isEmpty() ? QStringLiteral("Zwrot ") + disposal.InventoryNumber : disposal.Reason, 100);
    entry.Description =
        ShortenText(QStringLiteral("Korekta odpisów amortyzacyjnych - zwrot do sprzedawcy: ") + label, 200);
    entry.OtherCosts = -disposal.ReturnedCosts;
    entry.Notes = QStringLiteral("Zwrot środka trwałego do sprzedawcy - wycofanie odpisów zaliczonych do kosztów (art. "
                                 "22 ust. 7b), wartość niezamortyzowana nie jest kosztem.");
    return TLedgerPosting::Make(entry);
}

// Posts what is left of the asset's value as a cost. Sale and liquidation take the amount the same
// way and differ in the document number's prefix, the AssetSale flag and the notes.
TLedgerPosting SaleOrLiquidationPosting(const TLedgerAssetDisposal& disposal, const QString& label,
                                        const QString& kindText, const TLedgerPostingContext& context)
{
    if (disposal.DeductibleNetValue <= Money())
        return TLedgerPosting::Skip({});
    const bool sale = disposal.Kind == ldkSale;
    TLedgerEntry entry = NewPostingEntry(context, lsFixedAssetDisposal, disposal.AssetId, disposal.Date);
    entry.DocumentNo = ShortenText(
        (sale ? QStringLiteral("Sprzedaż") : QStringLiteral("LT")) + u' ' + disposal.InventoryNumber, 100);
    entry.Description =
        ShortenText(Format(QStringLiteral("Niezamortyzowana wartość - %s: %s"), kindText, label), 200);
    entry.OtherCosts = disposal.DeductibleNetValue;
    entry.AssetSale = sale;
    QString notes;
    // The two values differ when part of the value is left out of costs. With a NetValue of
    // 10000.00 and a DeductibleNetValue of 7500.00, the entry holds 7500.00 and this note names
    // the 10000.00.
    if (disposal.DeductibleNetValue != disposal.NetValue)
        notes = Format(QStringLiteral("Wartość niezamortyzowana %s zł, w kosztach proporcjonalnie do limitu samochodu "
                                      "osobowego. "),
                       FormatLedgerMoney(disposal.NetValue));
    if (!sale) {
        notes += QStringLiteral("Likwidacja - bez kosztu, gdy środek stracił przydatność przez zmianę rodzaju "
                                "działalności (art. 23 ust. 1 pkt 6).");
        if (!disposal.Reason.isEmpty())
            notes += QStringLiteral(" Przyczyna: ") + disposal.Reason;
    }
    entry.Notes = ShortenText(notes.trimmed(), 500);
    return TLedgerPosting::Make(entry);
}

} // namespace

// One entry gathers a month's records, so its source id is the month key, such as 202402 for
// February 2024, and not a record's id. Posting the same month again therefore yields the same
// source and id.
TLedgerPosting DepreciationPosting(int year, int month, Money deductible, Money nonDeductible, int recordCount,
                                   const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord || recordCount == 0)
        return TLedgerPosting::Skip({});
    // The month's last day, got by stepping a month on from the first and then a day back:
    // February 2024 goes to 1 March and then to 29 February. December passes through the next year
    // the same way.
    const QDate day = QDate(year, month, 1).addMonths(1).addDays(-1);
    TLedgerEntry entry = NewPostingEntry(context, lsDepreciation, MonthKey(year, month), day);
    entry.DocumentNo = Format(QStringLiteral("AM/%.2d/%d"), month, year);
    entry.Description = Format(QStringLiteral("Odpisy amortyzacyjne za %.2d/%d (%d)"), month, year, recordCount);
    entry.OtherCosts = deductible;
    if (!nonDeductible.IsZero())
        entry.Notes = Format(QStringLiteral("Część odpisów niebędąca kosztem: %s zł."), FormatLedgerMoney(nonDeductible));
    // Records exist but none of their amount is a cost, so this skip carries a reason, unlike the
    // silent one for a month without records.
    if (deductible.IsZero())
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Odpisy za %.2d/%d nie są kosztem podatkowym - brak zapisu."), month, year));
    return TLedgerPosting::Make(entry);
}

TLedgerPosting AssetDisposalPosting(const TLedgerAssetDisposal& disposal, const TLedgerPostingContext& context)
{
    // The date is tested on its own because IsBeforeTransition answers false when no transition
    // day is set, and a disposal without a date would then pass.
    if (context.Kind == lkRevenueRecord || !disposal.Date.isValid() || IsBeforeTransition(disposal.Date, context))
        return TLedgerPosting::Skip({});
    const QString label = (disposal.InventoryNumber + u' ' + disposal.Name).trimmed();
    const QString kindText = DisposalKindText(disposal.Kind).toLower();
    switch (disposal.Kind) {
    case ldkReturn:
        return ReturnToSellerPosting(disposal, label, context);
    case ldkSale:
    case ldkLiquidation:
        return SaleOrLiquidationPosting(disposal, label, kindText, context);
    // Other kinds give no entry but a reason that points to manual entry. A kind added to the enum
    // lands here until it gets its own case.
    default:
        return TLedgerPosting::Skip(Format(QStringLiteral("%s - %s: wartość niezamortyzowana nie jest kosztem (niedobór "
                                                          "niezawiniony - zapis ręczny)."),
                                           label, kindText));
    }
}

TLedgerPosting ZusPaymentPosting(const TLedgerZusPayment& payment, const TZusPaymentSplit& split, bool socialAsCost,
                                 const QString& ownerName, const TLedgerPostingContext& context, int ownerId)
{
    if (context.Kind == lkRevenueRecord || IsBeforeTransition(payment.PaymentDate, context))
        return TLedgerPosting::Skip({});
    // The health part never enters the sum. With social 1000.00, labor fund 100.00 and health
    // 400.00, the cost is 1100.00 when social counts as cost and 100.00 otherwise; the notes still
    // list the three parts.
    const Money cost = (socialAsCost ? split.Social : Money()) + split.LaborFund;
    if (cost <= Money())
        return TLedgerPosting::Skip({});
    // The entry falls on the payment day, while its document number and description name the month
    // the contributions are for.
    TLedgerEntry entry = NewPostingEntry(context, lsZusPayment, payment.Id, payment.PaymentDate);
    entry.DocumentNo = Format(QStringLiteral("ZUS %.2d/%d"), payment.Month, payment.Year);
    entry.ContractorName = ZusName();
    entry.Description = ShortenText(Format(QStringLiteral("Składki ZUS za %.2d/%d - %s%s"), payment.Month, payment.Year,
                                           ownerId != 0 ? QStringLiteral("wspólnik ") : QString(), ownerName),
                                    200);
    entry.OtherCosts = cost;
    entry.OwnerId = ownerId;
    entry.Notes = ShortenText(
        Format(QStringLiteral("Zapłata %s zł: społeczne %s zł (%s), Fundusz Pracy %s zł, zdrowotna %s zł (nie jest "
                              "kosztem)."),
               FormatLedgerMoney(payment.Amount), FormatLedgerMoney(split.Social),
               socialAsCost ? QStringLiteral("w kosztach") : QStringLiteral("odliczane od dochodu - poza kosztami"),
               FormatLedgerMoney(split.LaborFund), FormatLedgerMoney(split.Health)),
        500);
    return TLedgerPosting::Make(entry);
}

TLedgerPosting ContractBillPosting(const TContractLedgerBill& bill, const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord)
        return TLedgerPosting::Skip({});
    // Tested before the zero gross so that a bill paid too early is reported with its number,
    // where ZUS payments and asset disposals from before the transition are skipped silently.
    if (IsBeforeTransition(bill.PaymentDate, context))
        return TLedgerPosting::Skip(Format(QStringLiteral("Rachunek %s - wypłata przed dniem przejścia do programu "
                                                          "(koszt w księdze dotychczasowego programu)."),
                                           bill.Number));
    if (bill.Gross.IsZero())
        return TLedgerPosting::Skip({});
    TLedgerEntry entry = NewPostingEntry(context, lsContractBill, bill.BillId, bill.PaymentDate);
    entry.DocumentNo = ShortenText(bill.Number, 100);
    entry.ContractorName = ShortenText(bill.PersonFullName, 200);
    entry.ContractorAddress = ShortenText(bill.PersonAddress, 200);
    entry.Description = ShortenText(bill.Description(), 200);
    entry.Salaries = bill.Gross;
    // The contributions are not in this entry's amounts; ContractBillContributionsPosting records
    // them. Since notes are hashed, a change of the contributions changes this entry's fingerprint
    // as well.
    if (!bill.PayerContributions().IsZero())
        entry.Notes = ShortenText(Format(QStringLiteral("Składki ZUS płatnika %s zł - osobny zapis (termin według "
                                                        "zapłaty DRA)."),
                                         FormatLedgerMoney(bill.PayerContributions())),
                                  500);
    return TLedgerPosting::Make(entry);
}

TLedgerPosting ContractBillContributionsPosting(const TContractLedgerBill& bill, const QDate& costDay,
                                                const QString& note, const TLedgerPostingContext& context)
{
    // The transition test uses the cost day, not the bill's payment day, so a bill paid before the
    // transition can still have its contributions posted here when their cost day comes later.
    if (context.Kind == lkRevenueRecord || bill.PayerContributions().IsZero() || IsBeforeTransition(costDay, context))
        return TLedgerPosting::Skip({});
    // The bill's own entry has the same source id; the distinct source value keeps the two apart.
    TLedgerEntry entry = NewPostingEntry(context, lsContractBillContributions, bill.BillId, costDay);
    entry.DocumentNo = ShortenText(bill.Number, 100);
    entry.ContractorName = ZusName();
    entry.Description = ShortenText(bill.ContributionsDescription(), 200);
    entry.OtherCosts = bill.PayerContributions();
    entry.Notes = ShortenText((bill.ContributionsText() + u' ' + note).trimmed(), 500);
    return TLedgerPosting::Make(entry);
}

} // namespace vendaro
