#pragma once
// The text writer of the e-Declarations documents of the annual returns and
// the formatters of their values. Forward only: the builders emit elements in
// the order of the official schema, the writer keeps tags, indentation (two
// spaces a level), escaping and balance; every line ends with CR LF.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

namespace vendaro {

// An unbalanced document: a program error of the builder, never of the data.
VENDARO_EXCEPTION(EPitXmlError, Exception);

class TPitXmlWriter {
public:
    // Writes the XML declaration line.
    TPitXmlWriter();

    // `attributes` go in as given, after the name, with their leading space;
    // only constants and schema values are ever passed there.
    void Open(const QString& name, const QString& attributes = QString());
    // Raises EPitXmlError when nothing is open.
    void Close();
    // A leaf on one line; an empty value still gets both tags.
    void Element(const QString& name, const QString& value, const QString& attributes = QString());
    // Raises EPitXmlError naming the innermost element still open.
    QString Text() const;

    // "&", "<", ">" and the double quote as entities, in that order; the
    // apostrophe stays.
    static QString Escape(const QString& value);

private:
    QChar* Grow(qsizetype length);
    void Line(std::initializer_list<QStringView> parts);

    QString FText;
    QStringList FOpen;
};

// "1234.50": two decimals, a point, no grouping, whatever the locale.
QString PitAmountText(Money amount);
// Whole złoty, halves away from zero: 1234.50 gives "1235", -0.50 gives "-1".
QString PitWholeAmountText(Money amount);
// A share in percent, written as an amount.
QString PitPercentText(Money percent);
// Whole grosze, halves away from zero.
Money PitRoundGrosz(Money amount);
// Only the characters 0 to 9.
QString PitDigitsOnly(const QString& text);

} // namespace vendaro
