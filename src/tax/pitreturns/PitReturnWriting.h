#pragma once
// Small helpers of the return writers: element names under a namespace
// prefix, numbered positions in their formats, the date form of the returns
// and the pieces the three forms write alike.
#include "base/Format.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QDate>
#include <QString>
#include <QStringView>

namespace vendaro {

// Names of the elements of one attachment or form part: "zb36:P_22", or
// "P_22" when the prefix is empty (the form's own positions).
class TPitPrefixed {
public:
    explicit TPitPrefixed(const QString& prefix = QString())
        : FLead(prefix.isEmpty() ? QString() : prefix + u':')
    {
    }

    QString operator()(QStringView name) const { return FLead + name.toString(); }
    // The position "P_" + number.
    QString P(int number) const { return FLead + QStringLiteral("P_") + QString::number(number); }
    // A member of a group: "P_D" + number.
    QString Group(QStringView group, int number) const { return FLead + group.toString() + QString::number(number); }

private:
    QString FLead;
};

// Numbered positions in the formats of the returns: "amount" with two
// decimals, "whole" złoty, the flag "1".
class TPitPositions {
public:
    explicit TPitPositions(TPitXmlWriter& w, const QString& prefix = QString()) : W(w), N(prefix) {}

    void Amount(int position, Money value) { W.Element(N.P(position), PitAmountText(value)); }
    void Whole(int position, Money value) { W.Element(N.P(position), PitWholeAmountText(value)); }
    void Flag(int position) { W.Element(N.P(position), QStringLiteral("1")); }
    void Text(int position, const QString& value) { W.Element(N.P(position), value); }
    void AmountIfPositive(int position, Money value)
    {
        if (value > Money())
            Amount(position, value);
    }
    // The trimmed text, only when there is one.
    void TextIfGiven(int position, const QString& value)
    {
        if (!value.trimmed().isEmpty())
            Text(position, value.trimmed());
    }
    // Due and paid advance of each period; months 7 to 12 have their own bases.
    void Periods(const TPitReturnPeriodArray& periods, int dueFirstHalf, int paidFirstHalf, int dueSecondHalf,
                 int paidSecondHalf)
    {
        for (const TPitReturnPeriod& p : periods) {
            const bool first = p.Month <= 6;
            Whole((first ? dueFirstHalf : dueSecondHalf) + p.Month, p.Due);
            Whole((first ? paidFirstHalf : paidSecondHalf) + p.Month, p.Paid);
        }
    }

private:
    TPitXmlWriter& W;
    TPitPrefixed N;
};

// "yyyy-mm-dd"; empty for a date not entered.
inline QString PitDateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The public-benefit organisation from `oppFirst` on, then the telephone and
// the e-mail in the two positions after it.
void WritePitOppAndContact(TPitXmlWriter& w, const TPitReturnData& data, int oppFirst);

// The spouse's NIP when it has ten digits, else the PESEL, the first given
// name, surname and date of birth; the names carry `lead` ("etd:" or none).
void WritePitSpouseIdentity(TPitXmlWriter& w, const TPitSpouse& spouse, const QString& lead,
                            const QString& birthDateAttributes);

} // namespace vendaro
