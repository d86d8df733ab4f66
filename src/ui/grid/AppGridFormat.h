#pragma once
// Numbers, dates and sums as grid cells and summaries show them, in the
// program's fixed Polish forms (never the machine's locale).
#include "base/Money.h"

#include <QString>
#include <QVariant>

#include <string>

namespace vendaro {

// A number through a display format in the spreadsheet style: "," asks for
// thousands separated by a space, "0" for a digit, "#" for an optional
// decimal digit, "." for the decimal comma; ";" separates the sections for
// positive, negative and zero values; other characters (and quoted text)
// are shown as they are. ",0.00" gives "1 234,56"; ",0.####" gives "2,5";
// ",0" gives "1 235". Halves round away from zero.
QString FormatGridNumber(Money value, const QString& format);

// A display format read once for many values (a column of a large list):
// Format gives what FormatGridNumber gives for the same format.
class TGridNumberFormat {
public:
    explicit TGridNumberFormat(const QString& format);
    QString Format(Money value) const;
    // Format(value) added to the end of `out` without a text of its own
    // (a large list's search texts are written so); plain formats only.
    void AppendTo(std::u16string& out, Money value) const;
    // Digits, comma, spaces and minus only: no letters and no literal text.
    bool IsPlain() const { return FPlain; }

    struct TPattern {
        QString Prefix;
        QString Suffix;
        bool Thousands = false;
        int Decimals = 0;   // mandatory
        int Optional = 0;   // '#' after the point
        bool HasDigits = false;
    };

private:
    TPattern FPositive;
    TPattern FNegative;
    TPattern FZero;
    bool FHasNegative = false;
    bool FHasZero = false;
    bool FPlain = false;
};

// A cell value as an amount: Money, integers and floating values (floating
// values through their shortest decimal text); false for anything else.
bool GridValueToMoney(const QVariant& value, Money& result);

} // namespace vendaro
