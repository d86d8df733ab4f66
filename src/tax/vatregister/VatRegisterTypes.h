#pragma once
// One entry of the VAT register (sales or purchase side) with its JPK_V7 marks
// and amounts, the rules that bring an entry into its stored form, the checks
// an entry must pass before it is saved, and the texts of the register.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/taxsettings/JpkTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace vendaro {

VENDARO_EXCEPTION(EVatRegisterError, Exception);
// A change refused because the month's JPK_VAT file was sent or accepted.
VENDARO_EXCEPTION(EVatRegisterLocked, EVatRegisterError);

enum TVatRegisterKind : unsigned char { vrkSales, vrkPurchase };
enum TVatRegisterSource : unsigned char { vrsManual, vrsSalesInvoice, vrsPurchaseInvoice, vrsFiscalReport };
enum TJpkSalesDocument : unsigned char { jsdNone, jsdCashReport, jsdInternal, jsdReceiptInvoice };
enum TJpkProcedure : unsigned char {
    jprWstoEe, jprIed, jprTp, jprTtWnt, jprTtD, jprMrT, jprMrUz, jprI42, jprI63, jprBSpv, jprBSpvDostawa,
    jprBMpvProwizja,
};
inline constexpr int JpkProcedureCount = int(jprBMpvProwizja) + 1;
enum TVatPeriodLock : unsigned char { vplOpen, vplAccepted, vplAwaitingUpo };

// A set of GTU numbers 1..13 (bit n for GTU n).
struct TJpkGtus {
    std::uint16_t Bits = 0;
    bool Has(int gtu) const { return gtu >= 1 && gtu <= 13 && (Bits & (1u << gtu)) != 0; }
    void Include(int gtu)
    {
        if (gtu >= 1 && gtu <= 13)
            Bits = std::uint16_t(Bits | (1u << gtu));
    }
    bool IsEmpty() const { return Bits == 0; }
    bool operator==(const TJpkGtus&) const = default;
};

// A set of procedure marks (bit n for the procedure of ordinal n).
struct TJpkProcedures {
    std::uint16_t Bits = 0;
    bool Has(TJpkProcedure p) const { return (Bits & (1u << int(p))) != 0; }
    void Include(TJpkProcedure p) { Bits = std::uint16_t(Bits | (1u << int(p))); }
    bool IsEmpty() const { return Bits == 0; }
    bool operator==(const TJpkProcedures&) const = default;
};

struct TVatRegisterEntry {
    int Id = 0;
    int CompanyId = 0;
    TVatRegisterKind Kind = vrkSales;
    int Year = 0;
    int Month = 0;
    TVatRegisterSource Source = vrsManual;
    int InvoiceId = 0;
    int PurchaseId = 0;
    QString DocumentNumber;
    QDate IssueDate;
    QDate DeliveryDate;
    QDate ReceiptDate;
    QString CounterpartyCountry;
    QString CounterpartyTaxId;
    QString CounterpartyName;
    TJpkKsefMarker KsefMarker = jkmOutsideKsef;
    QString KsefNumber;
    TJpkSalesDocument SalesDocument = jsdNone;
    TJpkPurchaseDocument PurchaseDocument = jpdNone;
    bool Import = false;
    TJpkGtus Gtu;
    TJpkProcedures Procedures;
    bool Correction89a = false;
    QDate Correction89aDueDate;
    QDate Correction89aPaymentDate;
    TJpkAmounts Amounts;
    QString Notes;
    // An imported entry the user changed by hand: a new import leaves it.
    bool ChangedByHand = false;
    // A share of a cash-method invoice, due by its payments (or the unpaid
    // rest on the 180th day); PaymentDate the last payment of the month.
    bool CashMethod = false;
    QDate PaymentDate;
    // Purchase lines deducted under the VAT proportion: their full VAT and
    // the percent applied (0 with no such line).
    Money ProportionVat;
    int Proportion = 0;

    // "%.2d.%d" of the month and year.
    QString PeriodText() const;
    bool operator==(const TVatRegisterEntry&) const = default;
};

using TVatRegisterEntries = QList<TVatRegisterEntry>;

struct TVatRegisterValidationResult {
    QString Field;
    QString Message;
    bool HasError() const { return !Message.isEmpty(); }
};

struct TVatRegisterImportResult {
    int Added = 0;
    int Updated = 0;
    int Removed = 0;
    QStringList Skipped;
    QStringList Warnings;
    QString Text() const;
};

// Ordinal plus one: sales 1, purchase 2.
int VatRegisterKindCode(TVatRegisterKind kind);
// The kind of a stored code; false for another code.
bool TryVatRegisterKindFromCode(int code, TVatRegisterKind& kind);
QString VatRegisterSourceCaption(TVatRegisterSource source);
QString JpkKsefMarkerCaption(TJpkKsefMarker marker);
QString JpkFieldCaption(TJpkField field);
// Empty, "RO", "WEW", "FP".
QString JpkSalesDocumentCode(TJpkSalesDocument document);
// The document of a mark, trimmed and without regard to case; another mark
// raises EArgumentOutOfRangeError "Nieznany typ dokumentu sprzedaży: %s.".
TJpkSalesDocument JpkSalesDocumentOf(const QString& mark);
TJpkPurchaseDocument JpkPurchaseDocumentOf(const QString& mark);
QString JpkProcedureElement(TJpkProcedure procedure);
bool TryJpkProcedureOf(const QString& code, TJpkProcedure& procedure);
// "GTU_01,GTU_13": the entry's GTU marks in ascending order.
QString JpkGtuText(const TVatRegisterEntry& entry);
// The entry's procedure codes in declaration order, joined by ",".
QString JpkProceduresText(const TVatRegisterEntry& entry);
// True when the field belongs to the sales side (K_10 .. the sales margin).
inline bool IsSalesJpkField(TJpkField field) { return field <= jfSalesMargin; }






TVatRegisterEntry NewVatRegisterEntry(int companyId, TVatRegisterKind kind, int year, int month);
void NewVatRegisterEntry(TVatRegisterEntry& entry, int companyId, TVatRegisterKind kind, int year, int month);
void AddVatRegisterEntry(TVatRegisterEntries& entries, const TVatRegisterEntry& entry);
TVatRegisterEntry NormalizeVatRegisterEntry(const TVatRegisterEntry& entry);
// The first failing rule of the normalised entry; an empty message when valid.
TVatRegisterValidationResult ValidateVatRegisterEntry(const TVatRegisterEntry& entry);
QString ImportResultSummary(const TVatRegisterImportResult& result);
// Whether the text as a whole is a KSeF number by the pattern of the JPK schemas.
bool IsKsefNumberText(const QString& text);

} // namespace vendaro
