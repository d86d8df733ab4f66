/*
 * Works on values already loaded and touches no database: state codes, the effective state, list
 * texts and the check of numbering settings. The list row and the repository go through the same
 * state rule, so the state a list shows is the one that edits, cancelling and realising are
 * checked against.
 */
#include "sales/proforma/Proforma.h"

#include "base/Format.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

int ProformaStateCode(TProformaState state) { return int(state) + 1; }

TProformaState ProformaStateFromCode(int code)
{
    // The range test comes before the cast, which would turn 0 or 4 into a value outside the enum.
    // Code 2 becomes ordinal 1, prsRealized.
    if (code < 1 || code > 3)
        throw EProformaError(Format(QStringLiteral("Nieznany stan pro formy: %d."), code));
    return TProformaState(code - 1);
}

QString ProformaStateCaption(TProformaState state)
{
    switch (state) {
    case prsOpen: return QStringLiteral("otwarta");
    case prsRealized: return QStringLiteral("zrealizowana");
    case prsCancelled: return QStringLiteral("anulowana");
    }
    return {};
}

TProformaState EffectiveProformaState(TProformaState stored, int invoiceId, TInvoiceState invoiceState)
{
    // Only a stored prsRealized depends on the invoice; a cancelled pro forma stays cancelled
    // whatever its link says. The result is computed, not written back.
    if (stored == prsRealized && (invoiceId == 0 || invoiceState == isCancelled))
        return prsOpen;
    return stored;
}

TProformaState TProformaListItem::EffectiveState() const
{
    return EffectiveProformaState(State, InvoiceId, InvoiceState);
}

QString TProformaListItem::InvoiceText() const
{
    if (InvoiceId == 0)
        return {};
    QString text = InvoiceNumber.trimmed();
    // A linked invoice without a number shows as "(robocza)"; if it is cancelled too, the text
    // becomes "(robocza) (anulowana)".
    if (text.isEmpty())
        text = QStringLiteral("(robocza)");
    if (InvoiceState == isCancelled)
        text += QStringLiteral(" (anulowana)");
    return text;
}

int IndexOfProformaItem(const TProformaListItems& items, int id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].Id == id)
            return i;
    return -1;
}

TProformaNumbering TProformaNumbering::Default()
{
    return TProformaNumbering{QStringLiteral("PF/{NR}/{MM}/{RRRR}"), npMonthly};
}

QString TProformaNumbering::Validate(bool strict) const
{
    const QString pattern = Pattern.trimmed();
    if (pattern.isEmpty())
        return QStringLiteral("Podaj wzorzec numeru pro formy, np. PF/{NR}/{MM}/{RRRR}.");
    if (pattern.size() > kProformaPatternMaxLength)
        return QStringLiteral("Wzorzec numeru pro formy może mieć najwyżej 100 znaków.");
    QString message;
    // The lenient check leaves Period out, which lets SaveNumbering accept a stored pattern that
    // the period rule would refuse.
    const bool valid = strict ? ValidatePatternForPeriod(pattern, Period, message)
                              : ValidateNumberPattern(pattern, message);
    return valid ? QString() : message;
}

bool TProformaNumbering::SameAs(const TProformaNumbering& other) const
{
    // Spaces around the pattern are no difference, so they alone do not bring on the strict check.
    return Pattern.trimmed() == other.Pattern.trimmed() && Period == other.Period;
}

QString ProformaPatternParamKey(int companyId) { return Format(QStringLiteral("proforma.%d.wzorzec"), companyId); }

QString ProformaPeriodParamKey(int companyId)
{
    return Format(QStringLiteral("proforma.%d.okres_numeracji"), companyId);
}

} // namespace vendaro
