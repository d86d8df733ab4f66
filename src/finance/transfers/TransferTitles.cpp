/*
 * Builds the structured titles of split payment and tax transfers as slash-marked fields in a
 * fixed order, and holds the codes of tax identifier types with their labels. The functions keep
 * no state apart from the constant list of codes.
 */
#include "finance/transfers/TransferTitles.h"

#include "masterdata/whitelist/WhiteList.h"

namespace vendaro {

QString FormatSplitPaymentAmount(Money amount) { return amount.ToFixed(2, u','); }

// The free text field is left out when blank. With VAT of 23 and invoice FV1 the title starts with
// /VAT/23,00/IDC/ and ends with /INV/FV1.
QString SplitPaymentTitle(Money vatAmount, const QString& recipientNip, const QString& invoiceNumber,
                          const QString& freeText)
{
    QString title = QStringLiteral("/VAT/") + FormatSplitPaymentAmount(vatAmount) + QStringLiteral("/IDC/")
        + WhiteListNip(recipientNip) + QStringLiteral("/INV/") + invoiceNumber.trimmed();
    const QString text = freeText.trimmed();
    if (!text.isEmpty())
        title += QStringLiteral("/TXT/") + text;
    return title;
}

QString TaxTransferTitle(const QString& identifierType, const QString& identifier, const QString& period,
                         const QString& formSymbol, const QString& obligationId, const QString& freeText)
{
    // The type code and the identifier are joined without a separator, so N and 123 give /TI/N123.
    QString title = QStringLiteral("/TI/") + identifierType.trimmed().toUpper() + identifier.trimmed().toUpper()
        + QStringLiteral("/OKR/") + period.trimmed().toUpper() + QStringLiteral("/SFP/")
        + formSymbol.trimmed().toUpper();
    QString text = obligationId.trimmed();
    const QString free = freeText.trimmed();
    if (!free.isEmpty())
        text = (text + u' ' + free).trimmed();
    if (!text.isEmpty())
        title += QStringLiteral("/TXT/") + text;
    return title;
}

const QStringList& TaxIdentifierTypes()
{
    static const QStringList types{QStringLiteral("N"), QStringLiteral("R"), QStringLiteral("P"),
                                   QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    return types;
}

// Exact match: a lower-case or padded code is not valid.
bool IsValidTaxIdentifierType(const QString& text) { return TaxIdentifierTypes().contains(text); }

QString TaxIdentifierTypeText(const QString& code)
{
    if (code == u"N")
        return QStringLiteral("N - NIP");
    if (code == u"R")
        return QStringLiteral("R - REGON");
    if (code == u"P")
        return QStringLiteral("P - PESEL");
    if (code == u"1")
        return QStringLiteral("1 - dowód osobisty");
    if (code == u"2")
        return QStringLiteral("2 - paszport");
    if (code == u"3")
        return QStringLiteral("3 - inny dokument tożsamości");
    // An unknown code is shown as it is.
    return code;
}

} // namespace vendaro
