#pragma once
// What the fixed-asset register writes into the VAT register: the internal
// sales document of a free transfer with VAT, linked to its card, and the
// internal purchase documents of the corrections of deducted input VAT; and
// the list of a year's corrections with whether the register has them.
#include "assets/vat/VatAdjustment91.h"
#include "masterdata/company/Company.h"
#include "core/print/PrintDocument.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QSet>

namespace vendaro {

class TFixedAssetRepository;
class TVatRegisterRepository;

// "Darowizna, nieodpłatne przekazanie ST/1 Maszyna (491): wartość rynkowa ..."
QString FixedAssetSupplyDescription(const TFixedAsset& card);

// Adds the card's internal sales document and saves the card linked to it, in
// one transaction when both stores share a connection (otherwise the entry is
// deleted again when the link cannot be saved). `card` receives the saved
// card only on success; a refusal leaves it as it was and raises.
TVatRegisterEntry BookFixedAssetSupply(TFixedAssetRepository& assets, TVatRegisterRepository& vatRegister,
                                       TFixedAsset& card);

// One correction of the list.
struct TVatAdjustmentRow {
    TVatAdjustment Adjustment;
    QString AssetCaption;
    bool InRegister = false; // the company's purchase register has an entry with its number
};
using TVatAdjustmentRows = QList<TVatAdjustmentRow>;

// The rows of the cards' corrections recorded in the year's VAT periods;
// `recorded`: the document numbers of the company's purchase register.
TVatAdjustmentRows VatAdjustmentRowsOf(const TFixedAssets& cards, const TFixedAssetChanges& changes,
                                       const TVehicles& vehicles, const QSet<QString>& recorded, int year,
                                       const TFinalProportionFunc& finalProportion);

// The corrections of the company's cards recorded in the year's VAT periods,
// by period, card and kind; without a register none counts as recorded.
TVatAdjustmentRows ListVatAdjustments(TFixedAssetRepository& assets, TVatRegisterRepository* vatRegister,
                                      int companyId, int year, const TFinalProportionFunc& finalProportion);

// "roczna", "sprzedaż", "pojazd (art. 90b)".
QString VatAdjustmentKindText(TVatAdjustmentKind kind);
// "Korekt: 2, razem 1 234,00 zł".
QString VatAdjustmentRowsSummary(const TVatAdjustmentRows& rows);
// The year's list as a print.
TPrintDocument BuildVatAdjustmentsPrint(const QString& companyName, int year, const TVatAdjustmentRows& rows);

// The purchase entry of one correction: internal document (WEW) of the
// company, dated the last day of its VAT month, K_44 the amount. A number the
// company's purchase register already has is refused; a locked month too.
TVatRegisterEntry AddVatAdjustmentEntry(TVatRegisterRepository& vatRegister, const TCompany& company,
                                        const TVatAdjustment& adjustment);

} // namespace vendaro
