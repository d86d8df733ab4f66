/*
 * Turns fixed-asset events into internal documents of the VAT register, and gathers a year's
 * corrections for a summary line and a print. BookFixedAssetSupply stores the id of the new sales
 * document in the card, so the two stores have to change together. ListVatAdjustments loads cards,
 * changes and vehicles and hands them to VatAdjustmentRowsOf, which computes the corrections anew
 * on each call. The document number is what ties a correction to its entry: the list marks rows by
 * it, and AddVatAdjustmentEntry looks it up before saving.
 */
#include "assets/vat/FixedAssetVatBooking.h"

#include "assets/FixedAssetRepository.h"
#include "assets/DepreciationRecords.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "platform/db/DbTransaction.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace vendaro {

QString FixedAssetSupplyDescription(const TFixedAsset& card)
{
    return Format("%s %s: %s.", DisposalKindCaption(card.DisposalKind), card.Caption(), card.DisposalText());
}

TVatRegisterEntry BookFixedAssetSupply(TFixedAssetRepository& assets, TVatRegisterRepository& vatRegister,
                                       TFixedAsset& card)
{
    // The entry is added first because the card has to store its id. The link is set on the card
    // passed in, which below is the working copy.
    auto addAndLink = [&](TFixedAsset& linked) {
        const TVatRegisterEntry entry =
            vatRegister.AddFixedAssetSupply(linked.CompanyId, linked.DisposalDate, linked.DisposalReason,
                                            FixedAssetSupplyDescription(linked), linked.DisposalVatRate,
                                            linked.DisposalValue, linked.DisposalVat);
        linked.DisposalVatEntryId = entry.Id;
        return entry;
    };
    // The card is saved on a copy: a rolled-back save must not leave the
    // caller's card with a version or link the database does not have.
    TFixedAsset linked = card;
    TVatRegisterEntry entry;
    // The addresses are compared: only one and the same connection object lets a single
    // transaction cover both writes.
    if (&assets.Connection() == &vatRegister.Connection()) {
        RunInTransaction(assets.Connection(), [&] {
            entry = addAndLink(linked);
            assets.Save(linked);
        });
    } else {
        // Two connections cannot share a transaction, so the entry is already in the register when
        // the card is saved and must be taken back by hand if that fails.
        entry = addAndLink(linked);
        try {
            assets.Save(linked);
        } catch (...) {
            vatRegister.Delete(entry.Id); // no internal document stays without its card
            throw;
        }
    }
    // Reached only when both writes went through, so the caller's card gets the link and the saved
    // state together.
    card = linked;
    return entry;
}

namespace {

// A register without its tables gives an empty set. Sales entries are left out, and the numbers
// are trimmed so that stray spaces in a stored number do not hide a match.
QSet<QString> PurchaseNumbers(TVatRegisterRepository& vatRegister, int companyId, int year)
{
    QSet<QString> numbers;
    if (!vatRegister.SchemaExists())
        return numbers;
    for (const TVatRegisterEntry& e : vatRegister.GetEntries(companyId, year, 1, 12))
        if (e.Kind == vrkPurchase)
            numbers.insert(e.DocumentNumber.trimmed());
    return numbers;
}

} // namespace

TVatAdjustmentRows VatAdjustmentRowsOf(const TFixedAssets& cards, const TFixedAssetChanges& changes,
                                       const TVehicles& vehicles, const QSet<QString>& recorded, int year,
                                       const TFinalProportionFunc& finalProportion)
{
    // The changes by card once, not a pass over all of them for every card.
    QHash<int, TFixedAssetChanges> byCard;
    for (const TFixedAssetChange& change : changes)
        byCard[change.AssetId].append(change);
    TVatAdjustmentRows rows;
    for (const TFixedAsset& card : cards) {
        // For a card without changes value() gives an empty list, and the share deducted at
        // purchase then stays in force.
        const TVatAdjustments list = ComputeVatAdjustments(card, byCard.value(card.Id),
                                                           IsVatVehicleAsset(card, vehicles), finalProportion);
        for (const TVatAdjustment& a : list) {
            // The year is that of the VAT period, not the year corrected: the annual correction
            // for 2025 is recorded in 01.2026 and so belongs to the list of 2026.
            if (a.RecordYear != year)
                continue;
            TVatAdjustmentRow row;
            row.Adjustment = a;
            row.AssetCaption = card.Caption();
            row.InRegister = recorded.contains(a.DocumentNumber);
            rows.append(row);
        }
    }
    // The sort must be stable: rows of one month keep the order of the cards and, within a card,
    // the order in which the corrections were computed.
    std::stable_sort(rows.begin(), rows.end(), [](const TVatAdjustmentRow& a, const TVatAdjustmentRow& b) {
        return a.Adjustment.RecordMonth < b.Adjustment.RecordMonth;
    });
    return rows;
}

TVatAdjustmentRows ListVatAdjustments(TFixedAssetRepository& assets, TVatRegisterRepository* vatRegister,
                                      int companyId, int year, const TFinalProportionFunc& finalProportion)
{
    if (!assets.SchemaExists())
        return {};
    const QSet<QString> recorded = vatRegister ? PurchaseNumbers(*vatRegister, companyId, year) : QSet<QString>();
    return VatAdjustmentRowsOf(assets.GetAssets(companyId), assets.GetCompanyChanges(companyId),
                               assets.GetVehicles(companyId), recorded, year, finalProportion);
}

QString VatAdjustmentKindText(TVatAdjustmentKind kind)
{
    switch (kind) {
    case vakAnnual: return QStringLiteral("roczna");
    case vakSale: return QStringLiteral("sprzedaż");
    case vakVehicle: return QStringLiteral("pojazd (art. 90b)");
    }
    // Reached only for a value outside the enumerators; the text is then empty.
    return {};
}

QString VatAdjustmentRowsSummary(const TVatAdjustmentRows& rows)
{
    // The amounts are signed and offset each other: corrections of 300.00 and -100.00 count as 2
    // with a total of 200.00.
    Money total;
    for (const TVatAdjustmentRow& row : rows)
        total += row.Adjustment.Amount;
    return Format("Korekt: %d, razem %s", int(rows.size()), MoneyText(total));
}

TPrintDocument BuildVatAdjustmentsPrint(const QString& companyName, int year, const TVatAdjustmentRows& rows)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Korekty VAT naliczonego od środków trwałych"),
                                                   Format("%s - okresy rozliczeniowe %d r.", companyName, year));
    TPrintSection list = TPrintSection::Make(QStringLiteral("Korekty (art. 90b, art. 91 ustawy o VAT)"));
    list.AddColumn(QStringLiteral("Środek trwały"), 30, paLeft);
    list.AddColumn(QStringLiteral("Rodzaj"), 12, paLeft);
    list.AddColumn(QStringLiteral("Rok"), 6, paCenter);
    list.AddColumn(QStringLiteral("Okresy"), 6, paRight);
    list.AddColumn(QStringLiteral("Odliczenie"), 9, paRight);
    list.AddColumn(QStringLiteral("Kwota VAT"), 14, paRight);
    list.AddColumn(QStringLiteral("Okres VAT"), 9, paCenter);
    list.AddColumn(QStringLiteral("Dokument"), 22, paLeft);
    list.AddColumn(QStringLiteral("W ewidencji"), 9, paCenter);
    Money total;
    for (const TVatAdjustmentRow& row : rows) {
        const TVatAdjustment& a = row.Adjustment;
        // The cells follow the order of the AddColumn calls, so a new column needs a cell here and
        // in the total row.
        list.AddRow({row.AssetCaption, VatAdjustmentKindText(a.Kind), QString::number(a.Year), QString::number(a.Years),
                     FormatPercentPl(a.Percent), FormatAmountPl(a.Amount), a.PeriodText(), a.DocumentNumber,
                     row.InRegister ? QStringLiteral("tak") : QStringLiteral("nie")});
        total += a.Amount;
    }
    // The empty cells keep the sum under the sixth column, the VAT amount.
    list.AddTotal({QStringLiteral("Razem"), QString(), QString(), QString(), QString(), FormatAmountPl(total), QString(),
                   QString(), QString()});
    AddPrintSection(document, list);
    return document;
}

TVatRegisterEntry AddVatAdjustmentEntry(TVatRegisterRepository& vatRegister, const TCompany& company,
                                        const TVatAdjustment& adjustment)
{
    // The tables must exist before the number is looked up and the entry saved; they are created
    // ahead of the transaction.
    vatRegister.CreateSchema();
    return RunInTransaction(vatRegister.Connection(), [&] {
        // The lookup shares the transaction with the save and covers the whole record year, so a
        // number booked in another month of that year is found too.
        if (PurchaseNumbers(vatRegister, company.Id, adjustment.RecordYear).contains(adjustment.DocumentNumber))
            throw EVatRegisterError(Format("Korekta %s jest już w ewidencji zakupu.", adjustment.DocumentNumber));
        TVatRegisterEntry entry =
            NewVatRegisterEntry(company.Id, vrkPurchase, adjustment.RecordYear, adjustment.RecordMonth);
        const QDate first(adjustment.RecordYear, adjustment.RecordMonth, 1);
        entry.DocumentNumber = adjustment.DocumentNumber;
        // Gives the last day of a month of any length: for February 2028, 1 March less one day is
        // 29 February.
        entry.IssueDate = first.addMonths(1).addDays(-1);
        entry.ReceiptDate = entry.IssueDate;
        entry.CounterpartyCountry = QStringLiteral("PL");
        // The document is internal, so the company stands as its own counterparty.
        entry.CounterpartyTaxId = company.Nip;
        entry.CounterpartyName = company.Name.trimmed().isEmpty() ? QStringLiteral("brak") : company.Name.left(256);
        entry.KsefMarker = jkmOtherDocument;
        entry.PurchaseDocument = jpdInternal;
        // The sign is kept: VAT to return enters as a negative amount.
        entry.Amounts.SetValue(jf44, adjustment.Amount);
        entry.Notes = adjustment.Description.left(500);
        vatRegister.Save(entry); // refuses a locked month
        return entry;
    });
}

} // namespace vendaro
