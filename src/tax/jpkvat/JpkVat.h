#pragma once
// One JPK_VAT file (JPK_V7M for monthly VAT payers, JPK_V7K for quarterly
// ones): the request that describes it, the declaration part computed from
// the register entries, the codes that follow from the variant and the
// period, the check of a request and the writer of the file text. Pure
// computation on records: no database, no network.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/company/Company.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace vendaro {

// A request the check refused; the message is the check's.
VENDARO_EXCEPTION(EJpkVatError, Exception);

// JPK_V7M and JPK_V7K; stored as 1 and 2.
enum TJpkVatVariant : unsigned char { jvMonthly, jvQuarterly };
// Filing and correction; written and stored as ordinal + 1.
enum TJpkVatPurpose : unsigned char { jpFiling, jpCorrection };
// How a refund of the input-tax surplus is paid.
enum TJpkVatRefundTerm : unsigned char {
    jrtNone, jrt15Days, jrt25DaysVatAccount, jrt25Days, jrt40Days, jrt180Days, jrt60Days,
};
inline constexpr int JpkVatRefundTermCount = int(jrt60Days) + 1;
// The yes-marks of the declaration.
enum TJpkVatDeclarationFlag : unsigned char { jdfArt119, jdfArt120, jdfArt122, jdfArt136, jdfArt109b, jdfArt108d };
inline constexpr int JpkVatDeclarationFlagCount = int(jdfArt108d) + 1;

// A set of declaration flags (bit n for the flag of ordinal n).
struct TJpkVatDeclarationFlags {
    std::uint8_t Bits = 0;
    bool Has(TJpkVatDeclarationFlag f) const { return (Bits & (1u << int(f))) != 0; }
    void Include(TJpkVatDeclarationFlag f) { Bits = std::uint8_t(Bits | (1u << int(f))); }
    void Exclude(TJpkVatDeclarationFlag f) { Bits = std::uint8_t(Bits & ~(1u << int(f))); }
    bool IsEmpty() const { return Bits == 0; }
    bool operator==(const TJpkVatDeclarationFlags&) const = default;
};

// The declaration part (VAT-7 or VAT-7K) of a file; every amount is whole złoty.
struct TJpkVatDeclaration {
    // One value per amount field; P_nn is the field K_nn. The two margin fields stay 0.
    std::array<std::int64_t, JpkFieldCount> Fields{};
    std::int64_t P37 = 0; // total taxable base
    std::int64_t P38 = 0; // total output tax
    std::int64_t P39 = 0; // surplus from the previous declaration
    std::int64_t P48 = 0; // total deductible input tax
    std::int64_t P51 = 0; // tax payable
    std::int64_t P53 = 0; // surplus of input tax over output tax
    std::int64_t P54 = 0; // refund
    std::int64_t P62 = 0; // surplus carried to the next period
    std::int64_t P49 = 0; // cash-register relief deducted in this period
    std::int64_t P52 = 0; // cash-register relief to be refunded
    std::int64_t P60 = 0; // refund credited against future obligations
    QString P61;          // kind of that future obligation
    std::int64_t P68 = 0; // art. 89a correction of the taxable base
    std::int64_t P69 = 0; // art. 89a correction of the output tax
    TJpkVatRefundTerm RefundTerm = jrtNone;
    TJpkVatDeclarationFlags Flags;
    QString CorrectionReason; // empty unless the file is a correction

    std::int64_t Field(TJpkField field) const { return Fields[std::size_t(field)]; }

    // The amount truncated to grosze, then rounded to złoty half away from zero.
    static std::int64_t RoundToZloty(Money amount);
    // The declaration of the entries (receipt invoices, FP, left out of the sales side).
    static TJpkVatDeclaration Calculate(const TVatRegisterEntries& entries, std::int64_t carryForward,
                                        std::int64_t refund, TJpkVatRefundTerm refundTerm,
                                        std::int64_t cashRegisterRelief);
    bool operator==(const TJpkVatDeclaration&) const = default;
};

// Everything one JPK_VAT file is written from.
struct TJpkVatRequest {
    TJpkVatVariant Variant = jvMonthly;
    int Year = 0;
    int Month = 0; // for a quarterly file one month of the quarter
    TJpkVatPurpose Purpose = jpFiling;
    QString TaxOfficeCode;
    QString SystemName;
    QDateTime CreatedAt; // local time of creation
    TCompany Taxpayer;
    QString TaxpayerEmailSource; // where the e-mail came from when not the company's own; windows only
    TVatRegisterEntries Entries;            // the register part: entries of the month
    TVatRegisterEntries DeclarationEntries; // the month, or the three months of the quarter
    std::int64_t CarryForward = 0;
    std::int64_t Refund = 0;
    TJpkVatRefundTerm RefundTerm = jrtNone;
    std::int64_t RefundOffset = 0;
    QString RefundOffsetObligation;
    std::int64_t CashRegisterRelief = 0;
    TJpkVatDeclarationFlags Flags;
    QString CorrectionReason;

    // A filing of the period with the producing system's name and the clock's local time.
    static TJpkVatRequest Make(TJpkVatVariant variant, int year, int month, const TCompany& taxpayer,
                               const QString& taxOfficeCode);
    bool HasDeclaration() const;
    // A first or last name makes the taxpayer a natural person, whatever the company's kind.
    bool IsNaturalPerson() const;
    int SchemaVersion() const;
    TJpkVatDeclaration Declaration() const;
};

// 0 outside January 2022 .. December 2050, 2 up to January 2026, 3 from February 2026.
int JpkVatSchemaVersion(int year, int month);
// Monthly files always; quarterly files in the last month of a quarter.
bool JpkVatHasDeclaration(TJpkVatVariant variant, int month);
int JpkVatPurposeCode(TJpkVatPurpose purpose);
// "P_540" .. "P_57"; empty for no refund.
QString JpkVatRefundTermField(TJpkVatRefundTerm term);
QString JpkVatRefundTermText(TJpkVatRefundTerm term);
// "P_63" .. "P_67".
QString JpkVatFlagField(TJpkVatDeclarationFlag flag);
// "JPK_V7M (3)".
QString JpkVatSystemCode(TJpkVatVariant variant, int version);
// Version 2 first, then version 3: the form codes the program writes.
QStringList JpkVatSystemCodes(TJpkVatVariant variant);
// "VAT-7" or "VAT-7K".
QString JpkVatDeclarationCode(TJpkVatVariant variant);
// 22/16 below version 3, 23/17 from it.
int JpkVatDeclarationVariant(TJpkVatVariant variant, int version);
// "VAT-7 (23)".
QString JpkVatDeclarationSystemCode(TJpkVatVariant variant, int version);
// The tns namespace of the variant's schema (below version 3: version 2's).
QString JpkVatNamespace(TJpkVatVariant variant, int version);
// The etd namespace (type definitions) of the schema version.
QString JpkVatTypesNamespace(int version);

// "yyyy-mm-dd" whatever the user's locale.
QString FormatJpkDate(const QDate& date);
// A local moment of creation in UTC by the zone's rule at that instant: "2026-03-05T08:41:07Z".
QString FormatJpkMoment(const QDateTime& local);
// "1234.50", "0.00", "-12.00"; a finer fraction rounded half away from zero.
QString FormatJpkAmount(Money amount);
// Element text of a JPK_VAT file: the five entities, tab, LF and CR as a blank
// each, the other control characters left out.
QString EscapeXmlText(QStringView text);

struct TJpkVatBuilder {
    // The first problem of the request as a message for the user; empty when
    // the file can be built. Never raises for bad data.
    static QString Validate(const TJpkVatRequest& request);
    // The same check, handing back the declaration part it computed on the
    // way (left empty when the file has none or the check stopped before it).
    static QString Validate(const TJpkVatRequest& request, std::optional<TJpkVatDeclaration>& declaration);
    // The whole file text from the XML declaration on; raises EJpkVatError
    // with the check's message and writes nothing when the check fails.
    static QString Build(const TJpkVatRequest& request);
};

} // namespace vendaro
