#pragma once
// The text builder of the FA(3) e-invoice: lines with two-space indentation
// and CR LF, written exactly as built, because KSeF hashes these bytes. Beside
// it the value formats of the FA(3) file: numbers with a decimal point and no
// grouping, dates as yyyy-mm-dd, flags as 1 and 2.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <QStringView>

namespace vendaro::fa {

class TXmlWriter {
public:
    // Indentation of FLevel * 2 spaces (none while FLevel is not above 0),
    // the text unchanged, CR LF.
    void Line(QStringView text);
    // "<name>" and one level deeper.
    void Open(QStringView name);
    // One level back and "</name>".
    void Close(QStringView name);
    // <name>escaped value</name> on one line; the value is not trimmed.
    void Element(QStringView name, QStringView value);
    // Element with the trimmed value, or nothing when that is empty.
    void Optional(QStringView name, QStringView value);
    // Each CR LF-separated piece that is not blank, untrimmed, through Line.
    void Raw(QStringView text);
    const QString& Text() const { return FBuilder; }
    int Level() const { return FLevel; }

private:
    void Indent();

    QString FBuilder;
    int FLevel = 0;
};

// "&", "<", ">", the double quotation mark and the apostrophe as the five
// entities, CR and LF as "&#13;" and "&#10;", the characters XML 1.0 forbids
// left out; nothing else changes.
QString XmlEscape(QStringView text);
void AppendXmlEscaped(QString& out, QStringView text);

// Two decimals, rounded half away from zero: 1234.50, -12.00, 0.00.
QString FormatXmlAmount(Money value);
// At most 8 decimals, trailing zeros dropped: 12.5, 3, 0.12345679.
QString FormatXmlPrice(double value);
// At most 6 decimals, trailing zeros dropped.
QString FormatXmlQuantity(double value);
// At most `places` decimals, rounded half away from zero on the value's
// shortest decimal text, trailing zeros and a bare point dropped.
QString FormatXmlDecimal(double value, int places);
// yyyy-mm-dd.
QString FormatXmlDate(const QDate& date);
// "1" for true, "2" for false.
QString XmlFlag(bool value);

} // namespace vendaro::fa
