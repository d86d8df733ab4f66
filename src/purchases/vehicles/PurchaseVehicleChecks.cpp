/*
 * Compares the VAT deduction on purchase invoices with the percentage their vehicles allow on the
 * invoice's event date, and derives warnings and a direct-debit payment from the same data.
 * Vehicles are looked up by id in a list the caller passes in; an id that is not found leaves
 * nothing to compare. A line with OwnSettlement is judged by its own vehicle and percentage, the
 * header by the invoice's. The percentage comes from VehicleVatDeductionAt in the check, in the
 * setter and in the list of problem invoices, so the three agree.
 */
#include "purchases/vehicles/PurchaseVehicleChecks.h"

#include "base/Format.h"
#include "core/WorkingDays.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

QString ShortDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// The vehicle falls under the rules of business-only use (VAT-26, mileage log).
bool IsBusinessOnlyRegime(const TVehicle& vehicle, const QDate& date)
{
    const TVehicleCostLimit limit = VehicleCostLimitAt(vehicle, date);
    return limit.Vat26Required || limit.MileageRequired;
}

// Id 0 stands for no vehicle and is not searched for. On failure the output is reset to an empty
// TVehicle, so a caller that reuses the variable does not see the previous vehicle.
bool FindVehicle(const TVehicles& vehicles, int id, TVehicle& vehicle)
{
    const int index = id != 0 ? VehicleIndexOf(vehicles, id) : -1;
    vehicle = index >= 0 ? vehicles[index] : TVehicle();
    return index >= 0;
}

void AppendOnce(TVehicles& list, const TVehicle& vehicle)
{
    if (VehicleIndexOf(list, vehicle.Id) < 0)
        list.append(vehicle);
}

} // namespace

bool FindPurchaseVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TVehicle& vehicle)
{
    return FindVehicle(vehicles, invoice.VehicleId, vehicle);
}

int PurchaseVehicleDeduction(const TPurchaseInvoice& invoice, const TVehicle& vehicle)
{
    return VehicleVatDeductionAt(vehicle, invoice.EventDate());
}

// A deduction of 0 agrees with every vehicle, because an invoice may go without deduction whatever
// the vehicle allows. Otherwise the percentages must be equal, so 50 on an invoice whose vehicle
// gives 100 is a mismatch too.
bool PurchaseDeductionMatchesVehicle(const TPurchaseInvoice& invoice, const TVehicle& vehicle)
{
    return invoice.VatDeductionPercent == 0 || invoice.VatDeductionPercent == PurchaseVehicleDeduction(invoice, vehicle);
}

// Reports the first offending line and stops, so correcting it may bring up the next one. The
// message is cleared first and stays empty when the result is false.
bool FindLineVehicleMismatch(const TPurchaseInvoice& invoice, const TVehicles& vehicles, QString& message)
{
    message.clear();
    const QDate date = invoice.EventDate();
    for (int i = 0; i < invoice.Lines.size(); ++i) {
        const TPurchaseLine& line = invoice.Lines[i];
        TVehicle vehicle;
        if (!line.OwnSettlement || line.VatDeductionPercent == 0 || !FindVehicle(vehicles, line.VehicleId, vehicle))
            continue;
        if (line.VatDeductionPercent == VehicleVatDeductionAt(vehicle, date))
            continue;
        // The line's own Position is shown when it is set; 0 falls back to the place in the list
        // counted from 1.
        message = Format(QStringLiteral("Pozycja %d, pojazd %s: odliczenie VAT %s, a w pozycji %d%%. Ustaw odliczenie "
                                        "pozycji według pojazdu albo 0%% lub popraw pojazd w kartotece pojazdów."),
                         line.Position != 0 ? line.Position : i + 1, vehicle.Caption(),
                         VehicleVatDeductionText(vehicle, date), line.VatDeductionPercent);
        return true;
    }
    return false;
}

TPurchaseVehicleCheck CheckPurchaseVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles)
{
    TPurchaseVehicleCheck check;
    const bool approved = invoice.State == pstApproved;
    QString message;
    // Lines go first and end the check, so at most one finding is returned. On an approved invoice
    // a mismatch is an error, in other states the same text is a warning.
    if (FindLineVehicleMismatch(invoice, vehicles, message)) {
        (approved ? check.Error : check.Warning) = message;
        return check;
    }
    TVehicle vehicle;
    if (!FindPurchaseVehicle(invoice, vehicles, vehicle))
        return check;
    const QDate date = invoice.EventDate();
    // Matching percentages still leave two things worth a warning: a day outside the period of
    // use, and a business-only vehicle that gives just 50% on that day because its VAT-26 does not
    // cover it. Neither becomes an error, whatever the invoice's state.
    if (PurchaseDeductionMatchesVehicle(invoice, vehicle)) {
        if (date.isValid() && !vehicle.IsUsedAt(date)) {
            QString period = QStringLiteral("od ") + ShortDate(vehicle.UsedFrom);
            if (vehicle.UsedTo.isValid())
                period += QStringLiteral(" do ") + ShortDate(vehicle.UsedTo);
            check.Warning = Format(QStringLiteral("Pojazd %s nie był używany w firmie w dniu %s (%s) - sprawdź pojazd "
                                                  "albo datę zakupu."),
                                   vehicle.Caption(), ShortDate(date), period);
        } else if (vehicle.Use == vuBusinessOnly && IsBusinessOnlyRegime(vehicle, date) &&
                   VehicleVatDeductionAt(vehicle, date) == 50) {
            check.Warning =
                Format(QStringLiteral("Pojazd %s: %s."), vehicle.Caption(), VehicleVatDeductionText(vehicle, date));
        }
        return check;
    }
    (approved ? check.Error : check.Warning) =
        Format(QStringLiteral("Pojazd %s: odliczenie VAT %s, a na fakturze %d%%. Ustaw odliczenie według pojazdu albo "
                              "0%% (faktura bez prawa do odliczenia) lub popraw pojazd w kartotece pojazdów."),
               vehicle.Caption(), VehicleVatDeductionText(vehicle, date), invoice.VatDeductionPercent);
    return check;
}

TVehicles FullDeductionVehicles(const TPurchaseInvoice& invoice, const TVehicles& vehicles)
{
    const QDate date = invoice.EventDate();
    TVehicles result;
    // A vehicle counts when 100% was deducted, its use falls under the VAT-26 and mileage rules,
    // and the date really gives 100%. A heavy truck also gives 100%, but outside those rules, so
    // no log is asked for.
    const auto consider = [&](int vehicleId, int percent) {
        TVehicle vehicle;
        if (percent == 100 && FindVehicle(vehicles, vehicleId, vehicle) && vehicle.Use == vuBusinessOnly &&
            IsBusinessOnlyRegime(vehicle, date) && VehicleVatDeductionAt(vehicle, date) == 100)
            AppendOnce(result, vehicle);
    };
    // The header's vehicle matters while something is settled by it: an invoice without lines, or
    // at least one line without OwnSettlement. If every line settles itself, the header is left
    // out.
    bool lineWithoutOwnSettlement = invoice.Lines.isEmpty();
    for (const TPurchaseLine& line : invoice.Lines) {
        if (line.OwnSettlement)
            consider(line.VehicleId, line.VatDeductionPercent);
        else
            lineWithoutOwnSettlement = true;
    }
    if (lineWithoutOwnSettlement)
        consider(invoice.VehicleId, invoice.VatDeductionPercent);
    return result;
}

QString MileageLogWarning(const TPurchaseInvoice& invoice, const TVehicles& vehicles,
                          const TMileageLogCallback& mileage)
{
    const QDate date = invoice.EventDate();
    if (!date.isValid() || !mileage)
        return QString();
    QString result;
    for (const TVehicle& vehicle : FullDeductionVehicles(invoice, vehicles)) {
        const QString gaps = mileage(vehicle.Id, date).trimmed();
        if (gaps.isEmpty())
            continue;
        result += u' ' + Format(QStringLiteral("Pojazd %s (odliczenie 100%%): %s Bez ewidencji przebiegu odliczenie "
                                               "wynosi 50%% (art. 86a ust. 6 i 7 ustawy o VAT)."),
                                vehicle.Caption(), gaps);
        result = result.trimmed();
    }
    return result;
}

// Returns indexes into invoices, not ids, so they hold until the list is reordered or changed in
// length.
QList<int> PurchasesWithVehicleProblems(const TPurchaseInvoices& invoices, const TVehicles& vehicles)
{
    QList<int> result;
    for (int i = 0; i < invoices.size(); ++i) {
        TVehicle vehicle;
        QString message;
        if ((FindPurchaseVehicle(invoices[i], vehicles, vehicle) &&
             !PurchaseDeductionMatchesVehicle(invoices[i], vehicle)) ||
            FindLineVehicleMismatch(invoices[i], vehicles, message))
            result.append(i);
    }
    return result;
}

bool SetPurchaseVehicle(TPurchaseInvoice& invoice, const TVehicle& vehicle)
{
    const int oldVehicle = invoice.VehicleId;
    const int oldPercent = invoice.VatDeductionPercent;
    invoice.VehicleId = vehicle.Id;
    // An invoice at 0% keeps it, since no deduction was claimed; another percentage is replaced by
    // the one the new vehicle gives.
    if (oldPercent != 0)
        invoice.VatDeductionPercent = PurchaseVehicleDeduction(invoice, vehicle);
    return invoice.VehicleId != oldVehicle || invoice.VatDeductionPercent != oldPercent;
}

QString VehicleListText(const TVehicles& vehicles)
{
    QStringList names;
    for (const TVehicle& v : vehicles)
        names << (v.RegistrationNumber.isEmpty() ? v.Caption() : v.RegistrationNumber);
    return names.join(QStringLiteral(", "));
}

bool FindDirectDebitVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TVehicle& vehicle)
{
    return FindPurchaseVehicle(invoice, vehicles, vehicle) && vehicle.HasDirectDebit();
}

bool DirectDebitPayment(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TPurchasePayment& payment)
{
    payment = TPurchasePayment();
    TVehicle vehicle;
    // Needs a valid due date, a positive gross total and nothing paid yet; one partial payment is
    // enough to refuse. The payment was reset above, so false leaves it empty.
    if (invoice.Rejected || invoice.TotalGross <= Money() || !invoice.DueDate.isValid() ||
        !invoice.PaidAmount.IsZero() || !FindDirectDebitVehicle(invoice, vehicles, vehicle))
        return false;
    payment.PurchaseId = invoice.Id;
    payment.PaymentDate = NextWorkingDayOrZero(invoice.DueDate);
    payment.Amount = invoice.TotalGross;
    payment.PaymentForm = pfTransfer;
    payment.Notes =
        Format(QStringLiteral("Polecenie zapłaty (pojazd %s) - zapłata w terminie płatności"), vehicle.Caption());
    return true;
}

QDate NextWorkingDayOrZero(const QDate& date) { return date.isValid() ? NextWorkingDay(date) : QDate(); }

} // namespace vendaro
