/*
 * Holds the tooltip texts, the amount format and the combo positions that the units of the editor
 * have to agree on.
 */
#pragma once
// Texts and small conversions shared by the units of the purchase editor.
#include "base/Money.h"
#include "base/PolishText.h"

#include <QString>

namespace vendaro::purchaseform {

inline const QString kKindHint = QStringLiteral(
    "Rodzaj dokumentu zakupu: faktura (także korygująca, zaliczkowa, uproszczona), faktura VAT RR, dokument "
    "wewnętrzny (WEW) albo „Inny dokument” - dokument, który nie jest fakturą (np. polisa ubezpieczeniowa - VAT zw, "
    "rachunek, bilet, nota; w JPK DI).");
inline const QString kOtherKindHint = QStringLiteral(
    "Dokument, który nie jest fakturą - np. polisa ubezpieczeniowa (VAT zw), rachunek, bilet, nota. W JPK oznaczenie "
    "DI.");
// Position of the last KindCombo entry, counted from zero.
inline constexpr int kOtherIndex = 10;

inline QString Amount(Money value) { return FormatAmountPl(value, 2); }

// Maps a percent to its DeductionCombo entry: 50 gives 1, 0 gives 2, and everything else, 100
// included, gives 0.
inline int DeductionIndex(int percent)
{
    if (percent == 50)
        return 1;
    if (percent == 0)
        return 2;
    return 0;
}

} // namespace vendaro::purchaseform
