/*
 * Decides from summary category codes whether a sale may carry the cash-method mark, and picks its
 * tax point day from three dates; neither function keeps state.
 */
#include "masterdata/taxsettings/VatRegisterRules.h"

namespace vendaro {

bool CashMethodCategoriesAllowed(const QStringList& categoryCodes)
{
    bool any = false;
    for (QString code : categoryCodes) {
        if (code.startsWith(QLatin1String("P_13_")))
            code = code.mid(5);
        // One such code refuses the whole list, even after an allowed one; "P_13_6_2" is cut to
        // "6_2" first.
        if (code == QLatin1String("6_2") || code == QLatin1String("5"))
            return false;
        static const QStringList allowed{QStringLiteral("1"),   QStringLiteral("2"),   QStringLiteral("3"),
                                         QStringLiteral("6_1"), QStringLiteral("6_3"), QStringLiteral("7"),
                                         QStringLiteral("11")};
        if (allowed.contains(code))
            any = true;
    }
    // Other codes are passed over; an empty list gives false.
    return any;
}

QDate VatTaxPointDay(const QDate& issueDate, const QDate& saleDate, const QDate& periodTo)
{
    if (saleDate.isValid())
        return saleDate;
    if (periodTo.isValid())
        return periodTo;
    return issueDate;
}

} // namespace vendaro
