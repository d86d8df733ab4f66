/*
 * Checks and prints the mileage log of a vehicle: trips, odometer readings, and the comparison of
 * the two. Nothing is stored here; the callers pass in the trip and reading lists, and the
 * functions filter them by date only, never by vehicle, so a list must already belong to one
 * vehicle. Validation and checks return user texts, with an empty string or empty list meaning no
 * objection. The monthly check first makes sure the month has any entry and then hands over to the
 * period check, and the printout appends the warnings of that same check to its notes.
 */
#include "purchases/vehicles/VehicleMileage.h"

#include "base/Format.h"
#include "purchases/vehicles/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace vendaro {

namespace {

QString DotsDate(const QDate& date) { return FormatDateDots(date); }

} // namespace

// Stops at the first failing field and returns its message, so the user sees one problem at a
// time; an empty string means the trip passed. Text fields are tested trimmed, so spaces alone
// count as missing.
QString TMileageTrip::Validate() const
{
    if (VehicleId <= 0)
        return QStringLiteral("Wybierz pojazd.");
    if (!TripDate.isValid())
        return QStringLiteral("Podaj datę wyjazdu.");
    if (Purpose.trimmed().isEmpty())
        return QStringLiteral("Podaj cel wyjazdu.");
    if (RouteFrom.trimmed().isEmpty() || RouteTo.trimmed().isEmpty())
        return QStringLiteral("Podaj trasę wyjazdu (skąd i dokąd).");
    if (!(Kilometers > 0))
        return QStringLiteral("Podaj liczbę przejechanych kilometrów.");
    // Exactly 10000 km still passes.
    if (Kilometers > 10000)
        return QStringLiteral("Liczba kilometrów jednego wyjazdu jest za duża.");
    if (Driver.trimmed().isEmpty())
        return QStringLiteral("Podaj imię i nazwisko kierującego pojazdem.");
    return QString();
}

// Trims both ends because Validate accepts places with surrounding spaces.
QString TMileageTrip::RouteText() const { return RouteFrom.trimmed() + QStringLiteral(" - ") + RouteTo.trimmed(); }

QString TOdometerReading::Validate() const
{
    if (VehicleId <= 0)
        return QStringLiteral("Wybierz pojazd.");
    if (!ReadingDate.isValid())
        return QStringLiteral("Podaj dzień stanu licznika.");
    // Zero is allowed, as for a vehicle that has not been driven yet.
    if (Reading < 0)
        return QStringLiteral("Stan licznika nie może być ujemny.");
    return QString();
}

// FromCode below names codes 1 and 3 literally, so reordering the enum would break the round trip.
int OdometerKindCode(TOdometerKind kind) { return int(kind) + 1; }

// An unknown code does not raise an error here; it is read as a period-end reading.
TOdometerKind OdometerKindFromCode(int code)
{
    if (code == 1)
        return okStart;
    if (code == 3)
        return okFinish;
    return okPeriodEnd;
}

QString OdometerKindCaption(TOdometerKind kind)
{
    switch (kind) {
    case okStart:
        return QStringLiteral("rozpoczęcie ewidencji");
    case okFinish:
        return QStringLiteral("zakończenie ewidencji");
    case okPeriodEnd:
        break;
    }
    return QStringLiteral("koniec okresu rozliczeniowego");
}

void AppendTrip(TMileageTrips& trips, const TMileageTrip& trip) { trips.append(trip); }
void AppendReading(TOdometerReadings& readings, const TOdometerReading& reading) { readings.append(reading); }

// Both end dates are included. CheckMileage relies on this when it starts an interval on the day
// after a reading.
double SumTripKilometers(const TMileageTrips& trips, const QDate& from, const QDate& to)
{
    double sum = 0;
    for (const TMileageTrip& trip : trips)
        if (trip.TripDate >= from && trip.TripDate <= to)
            sum += trip.Kilometers;
    return sum;
}

// Takes the first start reading in list order, not the earliest by date. When there is none, the
// output is reset so the caller cannot pick up an old value.
bool FindStartReading(const TOdometerReadings& readings, TOdometerReading& reading)
{
    for (const TOdometerReading& r : readings)
        if (r.Kind == okStart) {
            reading = r;
            return true;
        }
    reading = {};
    return false;
}

// Matches on the date alone, so a start or finish reading also serves as the month-end reading. If
// several share the day, the first in the list wins.
bool FindReadingOn(const TOdometerReadings& readings, const QDate& date, TOdometerReading& reading)
{
    for (const TOdometerReading& r : readings)
        if (r.ReadingDate == date) {
            reading = r;
            return true;
        }
    reading = {};
    return false;
}

QString KilometersText(double kilometers)
{
    // One decimal, kept only when it is not zero.
    const qint64 tenths = qint64(std::llround(std::fabs(kilometers) * 10));
    QString whole = QString::number(tenths / 10);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, u' ');
    // The tenths test prevents a "-0": -0.04 rounds to 0 tenths and loses its sign.
    QString text = (kilometers < 0 && tenths != 0 ? QStringLiteral("-") : QString()) + whole;
    if (tenths % 10 != 0)
        text += u',' + QString::number(tenths % 10);
    return text;
}

// Looks for a missing start, missing month-end readings, and readings that disagree with the
// trips. The trips passed in should reach back to the last reading before the period, since the
// first interval may begin there.
QStringList CheckMileage(const TMileageTrips& trips, const TOdometerReadings& readings, const QDate& from,
                         const QDate& to)
{
    QStringList warnings;
    TOdometerReading start;
    const bool hasStart = FindStartReading(readings, start);
    if (!hasStart)
        warnings << QStringLiteral("Brak stanu licznika na dzień rozpoczęcia ewidencji.");
    QDate finish;
    for (const TOdometerReading& r : readings)
        if (r.Kind == okFinish)
            finish = r.ReadingDate;

    // A month end is required only if it is not before the start of the log, not past the end of
    // the period, and earlier than the finish. For a period ending 10 March, the March reading is
    // not demanded.
    for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
        const QDate monthEnd = month.addMonths(1).addDays(-1);
        TOdometerReading onEnd;
        if ((!hasStart || !(monthEnd < start.ReadingDate)) && (!finish.isValid() || finish > monthEnd)
            && !(monthEnd > to) && !FindReadingOn(readings, monthEnd, onEnd))
            warnings << Format(QStringLiteral("Brak stanu licznika na koniec okresu %.2d.%d."), month.month(),
                               month.year());
    }

    // Sorts a copy because neighbours are compared by date; the stable sort keeps list order for
    // readings of the same day.
    TOdometerReadings sorted = readings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TOdometerReading& a, const TOdometerReading& b) {
        return a.ReadingDate < b.ReadingDate;
    });
    for (int i = 1; i < sorted.size(); ++i) {
        const TOdometerReading& later = sorted[i];
        // Only the later reading must fall in the period, so the first one is still compared with
        // its predecessor from before it.
        if (later.ReadingDate < from || later.ReadingDate > to)
            continue;
        const TOdometerReading& earlier = sorted[i - 1];
        const double difference = later.Reading - earlier.Reading;
        if (difference < 0) {
            warnings << Format(QStringLiteral("Stan licznika %s z %s jest mniejszy niż poprzedni."),
                               KilometersText(later.Reading), DotsDate(later.ReadingDate));
            // The trip comparison is pointless for a falling counter, but this reading still
            // becomes the base for the next pair.
            continue;
        }
        // Trips on the day of the earlier reading belong to the previous interval, so none is
        // counted twice. Readings of 10 000 on 31 January and 10 850 on 28 February are set
        // against trips from 1 to 28 February.
        const double driven = SumTripKilometers(trips, earlier.ReadingDate.addDays(1), later.ReadingDate);
        // Half a kilometre is tolerated, and the tiny addition keeps floating-point noise from
        // flagging an exact 0.5. With 850 km on the counter, trips of 849.6 km pass and 849 km
        // give a warning.
        if (std::fabs(difference - driven) > 0.5 + 1e-9)
            warnings << Format(QStringLiteral("Od %s do %s licznik wskazuje %s km, a wpisy - %s km (każde "
                                              "wykorzystanie pojazdu musi być wpisane)."),
                               DotsDate(earlier.ReadingDate), DotsDate(later.ReadingDate), KilometersText(difference),
                               KilometersText(driven));
    }
    return warnings;
}

QStringList CheckMileageMonth(const TMileageTrips& trips, const TOdometerReadings& readings, int year, int month)
{
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    bool any = false;
    // A trip of zero kilometres does not count as an entry, whereas a single reading of any kind
    // does.
    for (const TMileageTrip& trip : trips)
        if (trip.TripDate >= first && trip.TripDate <= last && trip.Kilometers != 0)
            any = true;
    for (const TOdometerReading& r : readings)
        if (r.ReadingDate >= first && r.ReadingDate <= last)
            any = true;
    if (!any)
        return {Format(QStringLiteral("Brak wpisów ewidencji przebiegu w %.2d.%d."), month, year)};
    return CheckMileage(trips, readings, first, last);
}

TPrintDocument BuildMileagePrint(const QString& companyName, const TVehicle& vehicle, const QDate& from,
                                 const QDate& to, const TMileageTrips& trips, const TOdometerReadings& readings)
{
    TPrintDocument document = TPrintDocument::Make(
        QStringLiteral("Ewidencja przebiegu pojazdu"),
        Format(QStringLiteral("%s - %s, okres %s - %s"), companyName, vehicle.RegistrationNumber, DotsDate(from),
               DotsDate(to)),
        true);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Wykorzystanie pojazdu"));
    section.AddPair(QStringLiteral("Numer rejestracyjny"), vehicle.RegistrationNumber);
    // Trimming removes the stray space when the make or model is empty.
    section.AddPair(QStringLiteral("Pojazd"), (vehicle.Make + u' ' + vehicle.Model).trimmed());
    TOdometerReading start;
    if (FindStartReading(readings, start))
        section.AddPair(QStringLiteral("Rozpoczęcie ewidencji"),
                        Format(QStringLiteral("%s, stan licznika %s km"), DotsDate(start.ReadingDate),
                               KilometersText(start.Reading)));
    for (const TOdometerReading& r : readings)
        if (r.Kind == okFinish)
            section.AddPair(QStringLiteral("Zakończenie ewidencji"),
                            Format(QStringLiteral("%s, stan licznika %s km"), DotsDate(r.ReadingDate),
                                   KilometersText(r.Reading)));
    section.AddColumn(QStringLiteral("Nr"), 6, paRight);
    section.AddColumn(QStringLiteral("Data"), 10, paCenter);
    section.AddColumn(QStringLiteral("Cel wyjazdu"), 28);
    section.AddColumn(QStringLiteral("Trasa (skąd - dokąd)"), 30);
    section.AddColumn(QStringLiteral("Km"), 9, paRight);
    section.AddColumn(QStringLiteral("Kierujący"), 17);
    double total = 0;
    // Walks calendar months and clips each to the period, so 15 January to 10 March prints 15-31
    // January, all of February and 1-10 March. The clipped months do not overlap, so the subtotals
    // add up to the total. Trips keep their list order within a month.
    for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
        const QDate last = month.addMonths(1).addDays(-1);
        const QDate first = std::max(from, month);
        const QDate end = std::min(to, last);
        double kilometers = 0;
        for (const TMileageTrip& t : trips)
            if (t.TripDate >= first && t.TripDate <= end) {
                section.AddRow({QString::number(t.Number), DotsDate(t.TripDate), t.Purpose, t.RouteText(),
                                KilometersText(t.Kilometers), t.Driver});
                kilometers += t.Kilometers;
            }
        TOdometerReading onEnd;
        // The subtotal fills all six columns, with blanks where needed, to stay aligned with the
        // trip rows. The reading is looked up on the calendar month end, not on the clipped end,
        // and its cell stays empty if none exists.
        section.AddRow({QString(), QString(), Format(QStringLiteral("Razem %d.%.2d"), month.year(), month.month()),
                        FindReadingOn(readings, last, onEnd)
                            ? Format(QStringLiteral("licznik %s km"), KilometersText(onEnd.Reading))
                            : QString(),
                        KilometersText(kilometers), QString()},
                       true);
        total += kilometers;
    }
    section.AddTotal({QString(), QString(), QStringLiteral("Razem w okresie"), QString(), KilometersText(total),
                      QString()});
    QString notes = QStringLiteral("Ewidencja prowadzona na podstawie art. 86a ust. 6 i 7 ustawy o VAT.");
    // Warnings do not block the printout; they are printed on it above the signature line.
    for (const QString& warning : CheckMileage(trips, readings, from, to))
        notes += QStringLiteral("\r\nUwaga: ") + warning;
    notes += QStringLiteral("\r\n\r\nPotwierdzam wpisy ewidencji.\r\n\r\n") + QString(46, u'.')
             + QStringLiteral("\r\ndata i podpis podatnika");
    section.Notes = notes;
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
