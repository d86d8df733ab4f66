/*
 * Measures a company's yearly sales against the art. 113 exemption limit and words the result for
 * screen and print. Summary settles the limit, gathers invoice lines, sales from before the
 * transition and sales from other modules, then hands them to FillVatExemptionDays, which builds
 * the daily record, the total and the day the limit was passed. The text, reminder and print code
 * reads those computed fields, so it needs a filled summary. Exempt status comes from the dated
 * VAT settings, and both Monitor and InvoiceDefaults depend on it.
 */
#include "tax/vatregister/VatExemption.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "core/print/PrintDocument.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatSalesSource.h"

#include <QHash>
#include <QMap>

namespace vendaro {

namespace {

// The statute's limit, when the tax settings keep none for the year.
const Money kStatuteLimit = Money::FromInt(200000);

// Gives the reason a summary line stays out of the limit; an empty string means it counts, and the
// reader sorts lines by that. A category 7 line is left out only when it has an exemption code and
// its basis mentions 43, so one exempt under "art. 113 ust. 1" still counts.
QString ExclusionOf(const QString& category, int exemption, const QString& basis)
{
    if (category == u"6_2")
        return QStringLiteral("wewnątrzwspólnotowa dostawa towarów - nie wlicza się (art. 113 ust. 2 pkt 1)");
    if (category == u"5")
        return QStringLiteral("procedura OSS - nie wlicza się (art. 113 ust. 2 pkt 1)");
    if (category == u"7" && exemption != 0 && basis.contains(QStringLiteral("43")))
        return QStringLiteral("sprzedaż zwolniona z art. 43 - nie wlicza się (art. 113 ust. 2 pkt 2)");
    return {};
}

} // namespace

// MulDiv yields whole hundredths of a percent, which are then scaled to an amount: 50 000 of 200
// 000 gives 2500, shown as 25,00. The guard keeps a missing limit from becoming a divisor.
Money TVatExemptionSummary::UsedPercent() const
{
    if (Limit.Sign() <= 0)
        return Money();
    // Hundredths of a percent, as an amount of two places.
    return Money::FromRaw(MulDiv(Total.Raw(), 10000, Limit.Raw()) * (Money::Scale / 100));
}

// The wording follows ExceededOn, not a comparison of Total with Limit. Once the limit has been
// passed, later negative amounts may bring the total back under it, and the text still reports the
// day.
QString TVatExemptionSummary::StatusText() const
{
    if (ExceededOn.isValid())
        return Format("Limit zwolnienia z VAT przekroczony %s (%s zł z %s zł)", FormatDatePl(ExceededOn),
                      FormatAmountPl(Total), FormatAmountPl(Limit));
    return Format("Limit zwolnienia z VAT: %s zł z %s zł (%s%%)", FormatAmountPl(Total), FormatAmountPl(Limit),
                  FormatAmountPl(UsedPercent()));
}

QString TVatExemptionSummary::ReminderText() const
{
    QString text = Format("Sprzedaż od początku %d r.: %s zł, limit %s zł (%s%%).", Year, FormatAmountPl(Total),
                          FormatAmountPl(Limit), FormatAmountPl(UsedPercent()));
    if (ExceededOn.isValid())
        text += Format(" Limit przekroczono %s - od sprzedaży, którą go przekroczono, trzeba rozliczać VAT (art. 113 "
                       "ust. 5); zgłoś rejestrację (VAT-R) przed kolejną sprzedażą.",
                       FormatDatePl(ExceededOn));
    else
        text += Format(" Do limitu pozostało %s zł.", FormatAmountPl(Limit - Total));
    return text;
}

// Both sides are multiplied instead of dividing, so the 90 % test has no rounding: with a limit of
// 200 000 the reminder starts at exactly 180 000. Without a positive limit there is no reminder.
bool TVatExemptionSummary::NeedsReminder() const
{
    return Limit.Sign() > 0 && (ExceededOn.isValid() || Total * 10 >= Limit * 9);
}

// A start on 1 January, or no start date, leaves the full base.
Money VatExemptionLimitFrom(Money base, const QDate& startDate)
{
    if (!startDate.isValid() || (startDate.month() == 1 && startDate.day() == 1))
        return base;
    const QDate yearEnd(startDate.year(), 12, 31);
    // The start day itself counts, hence the + 1. A start on 1 July 2025 leaves 184 of 365 days,
    // so 200 000 becomes 100 821.92.
    const qint64 days = startDate.daysTo(yearEnd) + 1;
    const qint64 daysOfYear = QDate(startDate.year(), 1, 1).daysInYear();
    return MulDivToGrosz(base, Money::FromInt(days), Money::FromInt(daysOfYear));
}

// Merges the day records already in Days with the counted documents, then rebuilds Days with
// running totals. Call it once per gathered summary: Days then holds the documents' amounts too,
// and a second call would add them again.
void FillVatExemptionDays(TVatExemptionSummary& summary)
{
    // The map merges several sources for one day and iterates in date order, which the running
    // total relies on.
    QMap<QDate, TVatExemptionDay> days;
    for (const TVatExemptionDay& extra : summary.Days) {
        TVatExemptionDay& d = days[extra.Day];
        d.Day = extra.Day;
        d.Amount += extra.Amount;
        d.Documents += extra.Documents;
    }
    for (const TVatExemptionDocument& doc : summary.Documents) {
        TVatExemptionDay& d = days[doc.Day];
        d.Day = doc.Day;
        d.Amount += doc.Amount;
        ++d.Documents;
    }
    summary.Days.clear();
    summary.Total = Money();
    summary.ExceededOn = QDate();
    for (TVatExemptionDay d : days) {
        summary.Total += d.Amount;
        d.Running = summary.Total;
        // Reaching the limit exactly is not passing it: 200 000 of 200 000 leaves ExceededOn null.
        // The validity test keeps the first such day when later ones are above the limit as well.
        if (!summary.ExceededOn.isValid() && summary.Limit.Sign() > 0 && d.Running > summary.Limit)
            summary.ExceededOn = d.Day;
        summary.Days.append(d);
    }
}

// Formats figures already in the summary and computes none, so FillVatExemptionDays must have run
// before. The first section explains the limit, the second lists the days, with left-out documents
// and warnings as its notes.
TPrintDocument BuildVatExemptionPrint(const QString& companyName, const TVatExemptionSummary& summary)
{
    TPrintDocument document = TPrintDocument::Make(
        QStringLiteral("Ewidencja sprzedaży (art. 109 ust. 1 ustawy o VAT)"), Format("%s - %d r.", companyName, summary.Year));
    TPrintSection limit = TPrintSection::Make(QStringLiteral("Limit zwolnienia (art. 113)"));
    limit.AddPair(QStringLiteral("Limit roczny"), FormatAmountPl(summary.BaseLimit) + QStringLiteral(" zł"));
    if (summary.StartDate.isValid())
        limit.AddPair(QStringLiteral("Działalność od"), FormatDatePl(summary.StartDate));
    limit.AddPair(QStringLiteral("Limit na rok"), FormatAmountPl(summary.Limit) + QStringLiteral(" zł"));
    limit.AddPair(QStringLiteral("Sprzedaż w roku"), FormatAmountPl(summary.Total) + QStringLiteral(" zł"));
    if (summary.ExceededOn.isValid())
        limit.AddPair(QStringLiteral("Limit przekroczono"), FormatDatePl(summary.ExceededOn));
    AddPrintSection(document, limit);
    TPrintSection days = TPrintSection::Make(QStringLiteral("Sprzedaż dzienna"));
    days.AddColumn(QStringLiteral("Dzień"), 14, paCenter);
    days.AddColumn(QStringLiteral("Dokumentów"), 12, paRight);
    days.AddColumn(QStringLiteral("Sprzedaż dnia"), 20, paRight);
    days.AddColumn(QStringLiteral("Od początku roku"), 20, paRight);
    // The row flag is set for the day the limit was passed; while ExceededOn is null, no dated row
    // matches it.
    for (const TVatExemptionDay& d : summary.Days)
        days.AddRow({FormatDatePl(d.Day), QString::number(d.Documents), FormatAmountPl(d.Amount),
                     FormatAmountPl(d.Running)},
                    d.Day == summary.ExceededOn);
    days.AddTotal({QStringLiteral("Razem"), QString(), FormatAmountPl(summary.Total), QString()});
    QStringList notes;
    for (const TVatExemptionDocument& doc : summary.Excluded)
        notes << Format("Nie wliczono: %s z %s, %s zł - %s.", doc.Number, FormatDatePl(doc.Day),
                        FormatAmountPl(doc.Amount), doc.Excluded);
    for (const QString& warning : summary.Warnings)
        notes << QStringLiteral("Uwaga: ") + warning;
    days.Notes = notes.join(QStringLiteral("\r\n"));
    AddPrintSection(document, days);
    return document;
}

// The connection is held by reference and must outlive the reader. The company is a copy, so later
// changes to the caller's object, such as a new start date, are not seen here.
TVatExemptionReader::TVatExemptionReader(TDbConnection& connection, const TCompany& company)
    : FConnection(connection), FCompany(company)
{
}

// Looks through all the dated settings, so a company that changed status can be both EverActive
// and EverExempt. With no settings the profile keeps its defaults, and ShowsVatRegisters is then
// true.
TVatStatusProfile TVatExemptionReader::Profile()
{
    TVatStatusProfile profile;
    const std::shared_ptr<IVatCompanyData> data = CompanyVatData(FConnection);
    if (!data->HasVatSettings())
        return profile;
    for (const TVatSettings& s : data->GetVatSettings(FCompany.Id)) {
        profile.HasSettings = true;
        profile.EverActive = profile.EverActive || s.Status == vpsActive;
        profile.EverExempt = profile.EverExempt || s.Status == vpsExemptSubjective;
    }
    return profile;
}

// No settings for the date means not exempt, the same answer as for any other status.
bool TVatExemptionReader::ExemptOn(const QDate& date)
{
    TVatSettings settings;
    return CompanyVatData(FConnection)->FindVatAt(FCompany.Id, date, settings)
        && settings.Status == vpsExemptSubjective;
}

// Rebuilds the whole summary from the database and the providers; whatever the caller had in it is
// discarded. The limit comes first, then the sales, and the daily totals last because they need
// both.
void TVatExemptionReader::Summary(TVatExemptionSummary& summary, int year)
{
    summary = TVatExemptionSummary();
    summary.Year = year;
    const std::shared_ptr<IVatCompanyData> data = CompanyVatData(FConnection);
    const QDate today = Clock::Today();
    // The current year is judged by today's status, any other year by its status on 31 December.
    summary.Exempt = ExemptOn(today.year() == year ? today : QDate(year, 12, 31));
    summary.BaseLimit = data->VatExemptionLimit(year);
    // A missing limit does not stop the calculation: the statute's amount stands in, and the
    // warning tells the user so.
    if (summary.BaseLimit.Sign() <= 0) {
        summary.BaseLimit = kStatuteLimit;
        summary.Warnings << Format("Ustawienia podatkowe nie podają limitu zwolnienia z VAT na %d r. - przyjęto %s zł "
                                   "(art. 113 ust. 1).",
                                   year, FormatAmountPl(kStatuteLimit));
    }
    // Only a start within this year shortens the limit. For earlier starts StartDate stays null,
    // and VatExemptionLimitFrom returns the base unchanged.
    if (FCompany.StartDate.isValid() && FCompany.StartDate.year() == year)
        summary.StartDate = FCompany.StartDate;
    summary.Limit = VatExemptionLimitFrom(summary.BaseLimit, summary.StartDate);

    if (TableExists(FConnection, QStringLiteral("faktura"))) {
        // The day of a sale is the sale date, else the end of the period, else the issue date. The
        // same expression selects, filters and sorts, so an invoice is placed in the year by the
        // very day it is shown under.
        const QString taxPoint = QStringLiteral("COALESCE(f.data_sprzedazy, f.okres_do, f.data_wystawienia)");
        // Each row is one summary line of an invoice, so an invoice may return several times. The
        // MIN(b.id) subquery picks a single buyer; joining all the buyers would repeat the lines
        // and inflate the sales. The left join keeps invoices that have no buyer row.
        TDbQuery q(FConnection,
                   QStringLiteral("SELECT f.id, f.numer, ") + taxPoint
                       + QStringLiteral(", f.zwolnienie, f.podstawa_zwolnienia, f.waluta, f.kurs_waluty, s.kategoria, "
                                        "s.netto, p.nazwa FROM faktura f JOIN faktura_podsumowanie s ON s.id_faktura = "
                                        "f.id LEFT JOIN faktura_podmiot p ON p.id = (SELECT MIN(b.id) FROM "
                                        "faktura_podmiot b WHERE b.id_faktura = f.id AND b.rodzaj = :nabywca) WHERE "
                                        "f.id_firma = :id_firma AND f.stan = :stan AND f.spoza_programu <> 1 AND ")
                       + taxPoint + QStringLiteral(" >= :od AND ") + taxPoint
                       + QStringLiteral(" < :do ORDER BY 3, f.id, s.id"));
        SetParamInteger(q, u"nabywca", PartyKindCode(ipkBuyer));
        SetParamId(q, u"id_firma", FCompany.Id);
        SetParamInteger(q, u"stan", InvoiceStateCode(isIssued));
        SetParamDate(q, u"od", QDate(year, 1, 1));
        SetParamDate(q, u"do", QDate(year + 1, 1, 1));
        // Each invoice once among the counted and once per reason among the left out.
        QHash<int, qsizetype> counted;
        QHash<QString, qsizetype> excluded;
        for (q.Open(); !q.Eof(); q.Next()) {
            TVatExemptionDocument doc;
            doc.InvoiceId = q.Field(0).AsInteger();
            doc.Number = q.Field(1).AsString();
            doc.Day = ReadDay(q.Field(2));
            const QString currency = q.Field(5).AsString().trimmed();
            // Rate 0 marks a złoty document, whose net is taken as it is; a blank currency is
            // treated as PLN.
            const qint64 rate = currency.isEmpty() || currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0
                ? 0
                : VatRateMicros(q.Field(6).AsString());
            const Money net = q.Field(8).AsMoney();
            // The rate is in millionths and both factors are raw values, so the scale of Money
            // cancels out: a rate of 4.25 is 4 250 000, and 100.00 becomes 425.00.
            doc.Amount = rate > 0 ? MulDivToGrosz(net, Money::FromRaw(rate), Money::FromRaw(1'000'000)) : net;
            doc.BuyerName = q.Field(9).AsString();
            doc.Excluded = ExclusionOf(q.Field(7).AsString().trimmed(), q.Field(3).AsInteger(), q.Field(4).AsString());
            if (doc.Excluded.isEmpty()) {
                const auto it = counted.constFind(doc.InvoiceId);
                if (it != counted.constEnd()) {
                    summary.Documents[*it].Amount += doc.Amount;
                } else {
                    counted.insert(doc.InvoiceId, summary.Documents.size());
                    summary.Documents.append(doc);
                }
            } else {
                // The reason is part of the key, so an invoice with two reasons gives two entries.
                // An invoice with mixed lines can also stand in both the counted and the left-out
                // list.
                const QString key = QString::number(doc.InvoiceId) + u'/' + doc.Excluded;
                const auto it = excluded.constFind(key);
                if (it != excluded.constEnd()) {
                    summary.Excluded[*it].Amount += doc.Amount;
                } else {
                    excluded.insert(key, summary.Excluded.size());
                    summary.Excluded.append(doc);
                }
            }
        }
    }
    // The sales before the program took over the company's records.
    QDate transition;
    Money before;
    if (data->SalesBeforeTransition(FCompany.Id, year, transition, before) == vosTurnover && transition.isValid()) {
        TVatExemptionDocument doc;
        doc.Number = QStringLiteral("Sprzedaż przed przejściem na program");
        // The earlier sales come as one sum, put on the day before the transition: 1 May gives 30
        // April. For a transition on 1 January that day lies in the previous year, so the sum goes
        // to 1 January.
        doc.Day = transition.addDays(-1).year() == year ? transition.addDays(-1) : QDate(year, 1, 1);
        doc.Amount = before;
        summary.Documents.prepend(doc);
    }
    // Sales that no invoice shows come from their modules; without them, a warning.
    const std::pair<const TVatExemptionExtraSales*, QString> extras[] = {
        {&Provider<VatExemptionFiscalSalesProvider>(),
         QStringLiteral("Sprzedaż z kasy fiskalnej (raporty dobowe) nie jest wliczona - program jej jeszcze nie "
                        "prowadzi. Dolicz ją sam.")},
        {&Provider<VatExemptionOtherSalesProvider>(),
         QStringLiteral("Sprzedaż bez faktur (ewidencja sprzedaży) nie jest wliczona - program jej jeszcze nie "
                        "prowadzi. Dolicz ją sam.")},
    };
    for (const auto& [source, warning] : extras) {
        if (*source)
            summary.Days += (*source)(FConnection, FCompany.Id, year);
        else
            summary.Warnings << warning;
    }
    // Must stay last: it folds the documents and the extra days together, and anything added
    // afterwards would be missing from Total and ExceededOn.
    FillVatExemptionDays(summary);
}

// Exemption is tested on the given day, whereas the summary covers that day's whole year. When the
// company is not exempt, summary is left untouched.
bool TVatExemptionReader::Monitor(const QDate& date, TVatExemptionSummary& summary)
{
    if (!ExemptOn(date))
        return false;
    Summary(summary, date.year());
    return true;
}

// The defaults are reset first, so an invalid date or a seller who is not exempt leaves no
// exemption from an earlier call.
void TVatExemptionReader::InvoiceDefaults(TInvoiceVatDefaults& defaults, const QDate& date)
{
    defaults = TInvoiceVatDefaults();
    if (!date.isValid() || !ExemptOn(date))
        return;
    defaults.SellerExempt = true;
    defaults.Exemption = ebAct;
    defaults.ExemptionText = FCompany.StartDate.isValid() && FCompany.StartDate.year() == date.year()
        ? QStringLiteral("Art. 113 ust. 9 ustawy o VAT")
        : QStringLiteral("Art. 113 ust. 1 ustawy o VAT");
}

} // namespace vendaro
