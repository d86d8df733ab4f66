#pragma once
// The printouts of the JPK_VAT module as print documents: the month's VAT
// register (sales, purchases and the JPK fields), the declaration VAT-7 or
// VAT-7K from a request or from a stored file, and the UPO of a sent file.
// Pure builders: nothing is read or written.
#include "base/Exceptions.h"
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSubmission.h"

#include <QMap>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EJpkVatPrintError, Exception);

// Declaration values by element name of the file ("P_10" .. "P_ORDZU"): whole
// złoty amounts, "1" for marks, or free text.
using TJpkDeclarationValues = QMap<QString, QString>;

struct TJpkVatPrints {
    static TPrintDocument Registers(const TCompany& company, int year, int month, const TVatRegisterEntries& entries);
    static TPrintDocument Declaration(const TCompany& company, bool quarterly, int year, int month,
                                      TJpkVatPurpose purpose, const QString& taxOfficeCode, const QString& source,
                                      const TJpkDeclarationValues& values);
    static TPrintDocument DeclarationFromRequest(const TJpkVatRequest& request);
    static TPrintDocument DeclarationFromSubmission(const TCompany& company, const TJpkVatSubmission& submission);
    static TPrintDocument Upo(const TCompany& company, const TJpkVatSubmission& submission);

    // "Firma sp. z o.o., NIP 526-104-08-28".
    static QString CompanyCaption(const TCompany& company);
    // "marzec 2026".
    static QString PeriodCaption(int year, int month);
    // "1 kwartał 2026" for a quarterly declaration, else the month's caption.
    static QString DeclarationPeriodCaption(bool quarterly, int year, int month);
    // Empty for 0.
    static QString AmountOrBlank(Money amount);
    static QString CounterpartyCell(const TVatRegisterEntry& entry);
    static QString MarkingsCell(const TVatRegisterEntry& entry);
    // The simple child elements of the first element of that name (any
    // namespace prefix; an empty name: the whole text), by local name.
    static QMap<QString, QString> ElementValues(const QString& text, const QString& elementName);
    // The declaration values a request gives.
    static TJpkDeclarationValues RequestValues(const TJpkVatRequest& request);
    // A UPO element's value as printed.
    static QString UpoValue(const QString& element, const QString& value);
};

// The label tables of the declaration printout, in print order.
struct TJpkPrintLabel {
    const char* Code;
    const char16_t* Label;
};
const QList<TJpkPrintLabel>& JpkDeclarationSalesLabels();
const QList<TJpkPrintLabel>& JpkDeclarationPurchaseLabels();
const QList<TJpkPrintLabel>& JpkDeclarationSettlementLabels();
const QList<TJpkPrintLabel>& JpkDeclarationRefundTermLabels();
const QList<TJpkPrintLabel>& JpkDeclarationMarkingLabels();
const QList<TJpkPrintLabel>& JpkUpoLabels();

inline const QString kJpkPrintFooter = QStringLiteral("Vendaro - Halvo Software");

} // namespace vendaro
