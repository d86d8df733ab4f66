#pragma once
// The JPK_V7 marks and amount fields that register entries and the documents
// feeding the register carry: the KSeF marker of an entry, the document mark of
// a purchase, the amount fields K_10 .. K_47 with the two margin fields, and the
// choice of the KSeF marker that the document editors offer.
#include "base/Money.h"

#include <QString>
#include <QStringList>
#include <array>

namespace vendaro {

// The KSeF marker of a register entry; stored as the ordinal plus one.
enum TJpkKsefMarker : unsigned char { jkmKsefNumber, jkmOffline, jkmOutsideKsef, jkmOtherDocument };

// The JPK_V7 document mark of a purchase: none, MK (the supplier's cash
// method), VAT_RR (flat-rate farmer), WEW (internal document).
enum TJpkPurchaseDocument : unsigned char { jpdNone, jpdCashMethod, jpdFlatRateFarmer, jpdInternal };

// The JPK_V7 amount fields in declaration order: the sales side (K_10 .. K_36,
// K_360 and the sales margin, 29 members), then the purchase side (K_40 .. K_47
// and the purchase margin, 9 members).
enum TJpkField : unsigned char {
    jf10, jf11, jf12, jf13, jf14, jf15, jf16, jf17, jf18, jf19,
    jf20, jf21, jf22, jf23, jf24, jf25, jf26, jf27, jf28, jf29,
    jf30, jf31, jf32, jf33, jf34, jf35, jf36, jf360, jfSalesMargin,
    jf40, jf41, jf42, jf43, jf44, jf45, jf46, jf47, jfPurchaseMargin,
};
inline constexpr int JpkFieldCount = int(jfPurchaseMargin) + 1;

// One amount per JPK_V7 field, all zero at the start.
struct TJpkAmounts {
    std::array<Money, JpkFieldCount> Values{};

    Money GetValue(TJpkField field) const { return Values[std::size_t(field)]; }
    void SetValue(TJpkField field, Money amount) { Values[std::size_t(field)] = amount; }
    // Adds to one field.
    void AddValue(TJpkField field, Money amount) { Values[std::size_t(field)] += amount; }
    // Adds another set field by field.
    void Add(const TJpkAmounts& other);
    bool IsEmpty() const;
    // K_16 + K_18 + K_20 + K_24 + K_26 + K_28 + K_30 + K_32 + K_33 + K_34 - K_35 - K_36 - K_360.
    Money OutputTax() const;
    // K_41 + K_43 + K_44 + K_45 + K_46 + K_47.
    Money InputTax() const;
    // A floating-point amount in złoty rounded to the grosz, halves away from
    // zero; a tolerance of 1e-7 away from zero absorbs the binary form of the
    // number (2.675 is held as 2.67499999...).
    static Money RoundCents(double amount);

    bool operator==(const TJpkAmounts&) const = default;
};

// Stored code of a KSeF marker: the ordinal plus one.
int JpkKsefMarkerCode(TJpkKsefMarker marker);
// The marker of a stored code 1..4; false for any other code.
bool TryJpkKsefMarkerFromCode(int code, TJpkKsefMarker& marker);
// The element of the JPK file: "NrKSeF", "OFF", "BFK", "DI".
QString JpkKsefMarkerElement(TJpkKsefMarker marker);

// "MK", "VAT_RR", "WEW", or an empty text for none.
QString JpkPurchaseDocumentCode(TJpkPurchaseDocument document);
// The mark of a code, trimmed and compared without regard to case (an empty
// text is none); any other code raises EArgumentOutOfRangeError
// "Nieznane oznaczenie dowodu zakupu: %s.".
TJpkPurchaseDocument JpkPurchaseDocumentFromCode(const QString& code);

// "K_10" .. "K_36", "K_360", "SprzedazVAT_Marza", "K_40" .. "K_47", "ZakupVAT_Marza".
QString JpkFieldName(TJpkField field);
// The field whose name equals the trimmed text without regard to case.
bool TryJpkFieldOf(const QString& name, TJpkField& field);

// The three captions of the KSeF marker choice: "KSeF", "bez KSeF", "inny dokument".
QStringList KsefMarkerChoices();
// 0 for a KSeF number and offline, 1 outside KSeF, 2 another document.
int KsefMarkerChoiceIndex(TJpkKsefMarker marker);
// 0: offline when the trimmed number is empty, else a KSeF number; 1: outside
// KSeF; 2: another document. Another index gives outside KSeF.
TJpkKsefMarker KsefMarkerFromChoice(int index, const QString& ksefNumber);

} // namespace vendaro
