#pragma once
// The structured titles of domestic transfers that Polish banks read: the
// split-payment message (/VAT/…/IDC/…/INV/…/TXT/…) and the tax-transfer
// message (/TI/…/OKR/…/SFP/…/TXT/…). The bank-statement reader parses the same
// form back, so it is fixed in both directions. The builders neither validate
// nor cut: the 140-character limit is a rule of the transfer's validation.
#include "base/Money.h"

#include <QString>
#include <QStringList>

namespace vendaro {

// The VAT amount with two decimals, a decimal comma and no grouping: 3450 gives
// "3450,00", 0.5 gives "0,50", whatever the locale.
QString FormatSplitPaymentAmount(Money amount);

// "/VAT/<amount>/IDC/<NIP digits>/INV/<invoice>" and "/TXT/<text>" only when
// the trimmed text is not empty. VAT, IDC and INV are written even when empty.
QString SplitPaymentTitle(Money vatAmount, const QString& recipientNip, const QString& invoiceNumber,
                          const QString& freeText);

// "/TI/<type><identifier>/OKR/<period>/SFP/<form>", then "/TXT/" and the
// obligation identification with the free text after one space, when that is
// not empty.
QString TaxTransferTitle(const QString& identifierType, const QString& identifier, const QString& period,
                         const QString& formSymbol, const QString& obligationId, const QString& freeText);

// The six types of the obliged party's identifier: "N", "R", "P", "1", "2", "3".
const QStringList& TaxIdentifierTypes();
// One of the six codes exactly (letter case counts, nothing trimmed).
bool IsValidTaxIdentifierType(const QString& text);
// "N - NIP" and the like; any other text comes back unchanged.
QString TaxIdentifierTypeText(const QString& code);

} // namespace vendaro
