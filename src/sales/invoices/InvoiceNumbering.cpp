// Numbering series, the number pattern and the counters of the invoice repository.
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceRowMaps.h"

#include <QRegularExpression>
#include <QSet>

namespace vendaro {


namespace {

// The text goes only into the unknown-field error of ExpandPattern, so a field added to the chain
// of tests there has to be named here too.
const QString kFieldList = QStringLiteral("{NR}, {NR:n}, {DD}, {MM}, {RRRR}, {RR}");

// Walks the pattern; `number` gets the text of each number field, or, when
// `expression` is set, the pattern becomes an anchored expression instead.
QString ExpandPattern(const QString& pattern, int number, const QDate& date, bool expression)
{
    // Both modes share this one walk, so the text that FormatInvoiceNumber writes and the
    // expression that NumberInSeriesFromNumber matches follow the same field rules. A faulty
    // pattern ends in EInvoiceError in either mode.
    QString out;
    bool hasNumber = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c != u'{') {
            // Literal characters are escaped in the expression, otherwise a dot or a bracket in a
            // pattern such as FV.{NR} would act as regular expression syntax and match foreign
            // numbers.
            out += expression ? QRegularExpression::escape(QString(c)) : QString(c);
            ++i;
            continue;
        }
        // Only an opening brace starts a field; a closing brace met outside one is copied as plain
        // text.
        const qsizetype close = pattern.indexOf(u'}', i + 1);
        if (close < 0)
            throw EInvoiceError(
                Format(QStringLiteral("Wzorzec numeru \"%s\": brak zamknięcia nawiasu klamrowego."), pattern));
        // Upper case makes the field names case-insensitive: {nr:4} and {NR:4} are the same field.
        // ValidatePatternForPeriod upper-cases the pattern for the same reason.
        const QString field = pattern.mid(i + 1, close - i - 1).toUpper();
        i = close + 1;
        if (field == QLatin1String("NR")) {
            hasNumber = true;
            // In the expression a number field is a capture group that takes a run of digits of
            // any length, because the number is what has to be found out.
            out += expression ? QStringLiteral("([0-9]+)") : QString::number(number);
        } else if (field.startsWith(QLatin1String("NR:"))) {
            bool ok = false;
            const int width = field.mid(3).toInt(&ok);
            // Comparing the text with the number printed back lets just the plain spelling
            // through. For {NR:04} toInt gives 4, but "04" differs from "4", so the field is
            // refused, as are {NR:0} and {NR:11} by the range.
            if (!ok || width < 1 || width > 10 || field.mid(3) != QString::number(width))
                throw EInvoiceError(Format(
                    QStringLiteral("Wzorzec numeru \"%s\": nieprawidłowa szerokość pola {%s}."), pattern, field));
            hasNumber = true;
            // The width is a minimum and nothing is cut off: with {NR:4} the number 12 becomes
            // 0012, while 12345 stays 12345. The expression therefore doesn't check the width
            // either.
            out += expression ? QStringLiteral("([0-9]+)")
                              : QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
        } else if (field == QLatin1String("DD")) {
            // Date fields give their real digits in both modes. An expression built for 5 March
            // thus accepts 05 and 03 and nothing else in those places, which ties a number to its
            // date.
            out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
        } else if (field == QLatin1String("MM")) {
            out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
        } else if (field == QLatin1String("RRRR")) {
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        } else if (field == QLatin1String("RR")) {
            // Two digits of the year, so 2026 gives 26 and 2005 gives 05.
            out += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
        } else {
            throw EInvoiceError(Format(QStringLiteral("Wzorzec numeru \"%s\": nieznane pole {%s} (dozwolone: %s)."),
                                       pattern, field, kFieldList));
        }
    }
    // Without a number field each invoice of one date would get the same text. The check also
    // guarantees that the expression has a first capture group to read.
    if (!hasNumber)
        throw EInvoiceError(Format(QStringLiteral("Wzorzec numeru \"%s\" musi zawierać pole {NR}."), pattern));
    return out;
}

TInvoiceSeries ReadSeries(const TDbQuery& q) { return invoicemaps::Series().Read(q); }

// Binds the four columns that identify one counter row. The statements that read, raise, set or
// insert a counter take their key from here, so they meet on the same row; each of them must have
// these four parameter names.
void BindCounterKey(TDbQuery& q, const TInvoiceSeries& series, const QDate& date)
{
    int year = 0, month = 0, day = 0;
    SeriesCounterKey(series, date, year, month, day);
    SetParamInteger(q, u"id_faktura_seria", series.Id);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"miesiac", month);
    SetParamInteger(q, u"dzien", day);
}

} // namespace

QString FormatInvoiceNumber(const QString& pattern, int number, const QDate& date)
{
    return ExpandPattern(pattern, number, date, false);
}

// Validates by a trial run of the formatter, so the rules can't drift apart from real numbering.
// The number and the date are arbitrary, since no error in ExpandPattern depends on them. On
// success the message is empty.
bool ValidateNumberPattern(const QString& pattern, QString& message)
{
    message.clear();
    try {
        FormatInvoiceNumber(pattern, 1, QDate(2026, 1, 1));
        return true;
    } catch (const EInvoiceError& e) {
        message = e.Message();
        return false;
    }
}

// Checks that numbers stay distinct once the counter starts again. With monthly numbering
// FV/{NR}/{RRRR} would give FV/1/2026 in January and again in February, so the month is required
// as well as the year. The pattern's own syntax is checked first.
bool ValidatePatternForPeriod(const QString& pattern, TNumberingPeriod period, QString& message)
{
    if (!ValidateNumberPattern(pattern, message))
        return false;
    // Searching for whole fields with their braces keeps literal text such as MM outside braces
    // from counting as the month.
    const QString upper = pattern.toUpper();
    const bool year = upper.contains(QLatin1String("{RRRR}")) || upper.contains(QLatin1String("{RR}"));
    const bool month = upper.contains(QLatin1String("{MM}"));
    const bool day = upper.contains(QLatin1String("{DD}"));
    switch (period) {
    case npMonthly:
        if (!(month && year))
            message = Format(QStringLiteral(
                "Wzorzec numeru \"%s\": przy numeracji miesięcznej wzorzec musi zawierać miesiąc i rok ({MM} i {RRRR} "
                "albo {RR}) - numery z różnych miesięcy nie mogą się powtarzać, np. FV/{NR}/{MM}/{RRRR}."), pattern);
        break;
    case npYearly:
        if (!year)
            message = Format(QStringLiteral(
                "Wzorzec numeru \"%s\": przy numeracji rocznej wzorzec musi zawierać rok ({RRRR} albo {RR}) - numery "
                "z różnych lat nie mogą się powtarzać, np. FV/{NR}/{RRRR}."), pattern);
        break;
    case npDaily:
        if (!(day && month && year))
            message = Format(QStringLiteral(
                "Wzorzec numeru \"%s\": przy numeracji dziennej wzorzec musi zawierać dzień, miesiąc i rok ({DD}, {MM} "
                "i {RRRR} albo {RR}) - numery z różnych dni nie mogą się powtarzać, np. {RRRR}/{MM}/{DD}/{NR}."),
                             pattern);
        break;
    // A continuous counter doesn't start again, so the number alone keeps the texts apart and no
    // date field is needed.
    case npContinuous: break;
    }
    // The syntax check left the message empty, so text in it now can only come from the switch
    // above.
    return message.isEmpty();
}

// The reverse of FormatInvoiceNumber for a number typed or taken from elsewhere. With
// FV/{NR}/{MM}/{RRRR} and a date in March 2026, "fv/12/03/2026" gives 12, while a date in April
// gives false, because the month is then expected to be 04. On false the output is 0.
bool NumberInSeriesFromNumber(const QString& pattern, const QString& number, const QDate& date, int& numberInSeries)
{
    numberInSeries = 0;
    QString expression;
    try {
        expression = ExpandPattern(pattern, 0, date, true);
    } catch (const EInvoiceError&) {
        // A faulty pattern counts as "no match" here and isn't reported; callers that need the
        // reason use ValidateNumberPattern.
        return false;
    }
    // The anchors demand that the whole text fits. Without them a longer number that merely
    // contains a matching part would be taken as one of this series.
    const QRegularExpression re(QStringLiteral("^") + expression + QStringLiteral("$"),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(number.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // Group 1 is the first number field of the pattern. toInt fails when the digits don't fit an
    // int, such as 99999999999, and such a number is refused, as is zero, because NextNumber
    // starts counting at 1.
    const int value = m.captured(1).toInt(&ok);
    if (!ok || value <= 0)
        return false;
    numberInSeries = value;
    return true;
}

// Fills a series in memory and stores nothing. The id and the default and active flags keep the
// initial values of the type; SaveSeries inserts the series when its id is 0.
TInvoiceSeries MakeSeries(int companyId, TInvoiceKind kind, const QString& symbol, const QString& name,
                          const QString& pattern, TNumberingPeriod period)
{
    TInvoiceSeries s;
    s.CompanyId = companyId;
    s.Kind = kind;
    s.Symbol = symbol;
    s.Name = name;
    s.Pattern = pattern;
    s.Period = period;
    return s;
}

// Maps a date to the counter it belongs to, with 0 in the parts the period doesn't use. For 15
// March 2026 monthly gives 2026, 3, 0, yearly 2026, 0, 0, daily 2026, 3, 15 and continuous 0, 0,
// 0. Dates of one period share a key, and a new period starts a new counter row without any reset.
void SeriesCounterKey(const TInvoiceSeries& series, const QDate& date, int& year, int& month, int& day)
{
    year = month = day = 0;
    switch (series.Period) {
    case npMonthly: year = date.year(); month = date.month(); break;
    case npYearly: year = date.year(); break;
    case npDaily: year = date.year(); month = date.month(); day = date.day(); break;
    case npContinuous: break;
    }
}

// The range is half-open: "from" belongs to it and "to" is the first day after it. A monthly
// series and 10 December 2026 give 1 December 2026 and 1 January 2027. The periods must stay the
// same as in SeriesCounterKey, because SetLastNumber compares a counter with the invoices found in
// this range. False means no limits, and both dates are then null.
bool SeriesPeriodRange(const TInvoiceSeries& series, const QDate& date, QDate& from, QDate& to)
{
    from = to = QDate();
    switch (series.Period) {
    case npMonthly: from = QDate(date.year(), date.month(), 1); to = from.addMonths(1); return true;
    case npYearly: from = QDate(date.year(), 1, 1); to = from.addYears(1); return true;
    case npDaily: from = date; to = date.addDays(1); return true;
    case npContinuous: return false;
    }
    // Reached only when the stored period is none of the enum's values; it is then treated as
    // having no range.
    return false;
}

// Names the period for the user; SetLastNumber puts it into its error message.
QString SeriesPeriodText(const TInvoiceSeries& series, const QDate& date)
{
    switch (series.Period) {
    case npMonthly: return PolishMonthName(date.month()) + QLatin1Char(' ') + QString::number(date.year());
    case npYearly: return QStringLiteral("rok ") + QString::number(date.year());
    case npDaily: return QStringLiteral("dzień ") + date.toString(QStringLiteral("dd.MM.yyyy"));
    case npContinuous: return QStringLiteral("numeracja ciągła");
    }
    return {};
}

// The source of the series for the other methods here. It is limited to the repository's company,
// and the order by symbol matters: FindDefaultSeries takes the first match when no series is
// marked as default.
TInvoiceSeriesArray TInvoiceRepository::GetSeries(bool activeOnly)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma, rodzaj_faktury, symbol, nazwa, wzorzec, "
                                            "okres_numeracji, domyslna, aktywna FROM faktura_seria WHERE id_firma = "
                                            ":id_firma") +
                                 (activeOnly ? QStringLiteral(" AND aktywna = 1") : QString()) +
                                 QStringLiteral(" ORDER BY symbol"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    TInvoiceSeriesArray result;
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadSeries(q));
    return result;
}

// Searches the company's own list, inactive series included, so an id that belongs to another
// company is reported as not found. AssignProduct and UnassignProduct rely on that as their
// company check. On false the output is a fresh, empty series.
bool TInvoiceRepository::FindSeriesById(int id, TInvoiceSeries& series)
{
    series = TInvoiceSeries{};
    for (const TInvoiceSeries& s : GetSeries(false))
        if (s.Id == id) {
            series = s;
            return true;
        }
    return false;
}

// Inserts a series with id 0 and updates one with any other id. All checks run before the first
// write, so a refused series changes no row.
void TInvoiceRepository::SaveSeries(TInvoiceSeries& series)
{
    if (series.Symbol.trimmed().isEmpty())
        throw EInvoiceError(QStringLiteral("Podaj symbol serii numeracji."));
    QString message;
    if (!ValidateNumberPattern(series.Pattern, message))
        throw EInvoiceError(message);
    // The repository's company replaces whatever the caller had set, so a series can't be saved
    // into another company.
    series.CompanyId = FCompanyId;
    bool periodCheck = true;
    if (series.Id != 0) {
        TInvoiceSeries stored;
        if (!FindSeriesById(series.Id, stored))
            throw EInvoiceError(Format(QStringLiteral("Seria numeracji o identyfikatorze %d nie istnieje."), series.Id));
        // These three settings decide how numbers look and which counter they use. Once numbers
        // have been given they are frozen, while the symbol, the name and the flags may still
        // change. The invoices are queried only if one of the three differs.
        const bool frozenChanged =
            stored.Kind != series.Kind || stored.Pattern != series.Pattern || stored.Period != series.Period;
        if (frozenChanged && HasNumberedInvoices(series.Id))
            throw EInvoiceError(Format(
                QStringLiteral("Seria %s ma już faktury z numerami - nie można zmienić jej rodzaju, wzorca ani okresu "
                               "numeracji (numery mogłyby się powtórzyć). Dodaj nową serię."),
                stored.Symbol));
        // An unchanged pattern and period aren't tested again, so a stored series that doesn't
        // meet the period rule can still be renamed or switched off. A new series is always
        // tested.
        periodCheck = stored.Pattern != series.Pattern || stored.Period != series.Period;
    }
    if (periodCheck && !ValidatePatternForPeriod(series.Pattern, series.Period, message))
        throw EInvoiceError(message);
    const QDateTime now = Clock::Now();
    // One binder serves the three statements below, though each uses only some of the names; the
    // flag-clearing UPDATE has just three of them. It counts on the SetParam helpers accepting a
    // name that the statement lacks.
    auto bind = [&](TDbQuery& q) {
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamText(q, u"rodzaj_faktury", InvoiceKindCode(series.Kind));
        SetParamText(q, u"symbol", series.Symbol.trimmed());
        SetParamTextNullIfBlank(q, u"nazwa", series.Name);
        SetParamTextNullIfBlank(q, u"wzorzec", series.Pattern);
        SetParamInteger(q, u"okres_numeracji", NumberingPeriodCode(series.Period));
        SetParamInteger(q, u"domyslna", series.IsDefault ? 1 : 0);
        SetParamInteger(q, u"aktywna", series.Active ? 1 : 0);
        SetParamDate(q, u"data_utworzenia", now);
        SetParamDate(q, u"data_modyfikacji", now);
        SetParamInteger(q, u"id", series.Id);
    };
    RunInTransaction(*FConnection, [&] {
        // Takes the mark from the other series of the same company and kind, which keeps one
        // default for each kind. For a new series the id is still 0, so the condition on id
        // excludes none of the stored ones. Sharing the transaction with the save below means the
        // old default isn't lost if that save fails.
        if (series.IsDefault) {
            TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura_seria SET domyslna = 0 WHERE id_firma = :id_firma "
                                                    "AND rodzaj_faktury = :rodzaj_faktury AND id <> :id"));
            bind(q);
            q.ExecSQL();
        }
        if (series.Id != 0) {
            // The creation date is bound but left out of this statement, so an update keeps the
            // original one.
            TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura_seria SET rodzaj_faktury = :rodzaj_faktury, "
                                                    "symbol = :symbol, nazwa = :nazwa, wzorzec = :wzorzec, "
                                                    "okres_numeracji = :okres_numeracji, domyslna = :domyslna, "
                                                    "aktywna = :aktywna, data_modyfikacji = :data_modyfikacji WHERE "
                                                    "id = :id AND id_firma = :id_firma"));
            bind(q);
            q.ExecSQL();
        } else {
            // The new id goes back into the caller's object, so saving that object again updates
            // this row and doesn't add a second.
            series.Id = InsertReturningId(
                QStringLiteral("faktura_seria"),
                {QStringLiteral("id_firma"), QStringLiteral("rodzaj_faktury"), QStringLiteral("symbol"),
                 QStringLiteral("nazwa"), QStringLiteral("wzorzec"), QStringLiteral("okres_numeracji"),
                 QStringLiteral("domyslna"), QStringLiteral("aktywna"), QStringLiteral("data_utworzenia"),
                 QStringLiteral("data_modyfikacji")},
                bind);
        }
    });
}

void TInvoiceRepository::EnsureDefaultSeries()
{
    // Two workstations may open the invoices of a new company at the same
    // moment. The look and the inserts are one write transaction, so the
    // second waits and finds the series; where a database still refuses a
    // duplicate symbol, the work is done once more on what is there now.
    const auto ensure = [this] {
        RunInTransaction(*FConnection, [this] {
            const TInvoiceSeriesArray all = GetSeries(false);
            // Only these three kinds get a series of their own. FindDefaultSeries lets settlement
            // and simplified invoices use the VAT series, and the corrections of advance and
            // settlement invoices use the correction series.
            for (TInvoiceKind kind : {ikVat, ikCorrection, ikAdvance}) {
                // Inactive series count as well, so a series that the user has switched off isn't
                // created anew.
                const bool exists =
                    std::any_of(all.begin(), all.end(), [kind](const TInvoiceSeries& s) { return s.Kind == kind; });
                if (exists)
                    continue;
                // The symbol also opens the pattern, so the VAT series gets FV/{NR}/{MM}/{RRRR}.
                // Month and year are both there because the period is monthly and SaveSeries would
                // refuse the pattern otherwise.
                const QString symbol = kind == ikVat ? QStringLiteral("FV") : InvoiceKindCode(kind);
                TInvoiceSeries s = MakeSeries(FCompanyId, kind, symbol, InvoiceKindName(kind),
                                              Format(QStringLiteral("%s/{NR}/{MM}/{RRRR}"), symbol), npMonthly);
                s.IsDefault = true;
                SaveSeries(s);
            }
        });
    };
    // Read before ensure() opens a transaction of its own, so it tells only about the caller's.
    const bool joined = FConnection->InTransaction();
    try {
        ensure();
    } catch (const EDatabaseError& e) {
        // Inside a caller's transaction the caller decides (its work would be undone).
        if (joined || !e.IsUniqueViolation())
            throw;
        // The second run reads the series again and skips the kinds that the other workstation has
        // added by now. An error in this run goes to the caller.
        ensure();
    }
}

// Looks through the active series in two steps. The kind's own series come first, and the
// substitute kind is tried only if there are none. Within a kind the marked default wins,
// otherwise the first by symbol. A settlement invoice with no settlement series thus gets the
// default VAT series.
bool TInvoiceRepository::FindDefaultSeries(TInvoiceKind kind, TInvoiceSeries& series)
{
    series = TInvoiceSeries{};
    QList<TInvoiceKind> candidates{kind};
    if (kind == ikSettlement || kind == ikSimplified)
        candidates << ikVat;
    if (kind == ikAdvanceCorrection || kind == ikSettlementCorrection)
        candidates << ikCorrection;
    const TInvoiceSeriesArray active = GetSeries(true);
    for (TInvoiceKind candidate : candidates) {
        // Points into the list read above, which stays alive and unchanged until the method
        // returns.
        const TInvoiceSeries* first = nullptr;
        for (const TInvoiceSeries& s : active) {
            if (s.Kind != candidate)
                continue;
            if (s.IsDefault) {
                series = s;
                return true;
            }
            if (!first)
                first = &s;
        }
        if (first) {
            series = *first;
            return true;
        }
    }
    return false;
}

// Puts the default first, so a selection list can preselect its first entry, then the other active
// series that accept the kind, by symbol. Without a default or a substitute the list is empty.
TInvoiceSeriesArray TInvoiceRepository::SeriesChoices(TInvoiceKind kind)
{
    TInvoiceSeries def;
    if (!FindDefaultSeries(kind, def))
        return {};
    TInvoiceSeriesArray result{def};
    for (const TInvoiceSeries& s : GetSeries(true))
        if (s.Id != def.Id && s.AcceptsKind(kind))
            result.append(s);
    return result;
}

// The assignment table and the product catalogue are both optional in the database. Without the
// first there are no assignments; without the second the ids are returned with empty codes and
// names.
TInvoiceSeriesProducts TInvoiceRepository::SeriesProducts(int seriesId)
{
    TInvoiceSeriesProducts result;
    if (!TableExists(*FConnection, QStringLiteral("faktura_seria_towar")))
        return result;
    const bool catalogue = TableExists(*FConnection, QStringLiteral("towar"));
    // The join with the series limits the rows to this company. The left join keeps an assignment
    // whose product is no longer in the catalogue, so it can still be seen and removed.
    TDbQuery q(*FConnection,
               catalogue ? QStringLiteral("SELECT st.id_faktura_seria, st.id_towar, t.kod, t.nazwa FROM "
                                          "faktura_seria_towar st JOIN faktura_seria s ON s.id = st.id_faktura_seria "
                                          "LEFT JOIN towar t ON t.id = st.id_towar WHERE s.id_firma = :id_firma AND "
                                          "st.id_faktura_seria = :id_faktura_seria ORDER BY t.kod, t.nazwa, st.id_towar")
                         : QStringLiteral("SELECT st.id_faktura_seria, st.id_towar FROM faktura_seria_towar st JOIN "
                                          "faktura_seria s ON s.id = st.id_faktura_seria WHERE s.id_firma = :id_firma "
                                          "AND st.id_faktura_seria = :id_faktura_seria ORDER BY st.id_towar"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id_faktura_seria", seriesId);
    // The shorter statement returns two columns, so fields 2 and 3 may be read only when the
    // catalogue was joined.
    for (q.Open(); !q.Eof(); q.Next())
        result.append(TInvoiceSeriesProduct{q.Field(0).AsInteger(), q.Field(1).AsInteger(),
                                            catalogue ? q.Field(2).AsString() : QString(),
                                            catalogue ? q.Field(3).AsString() : QString()});
    return result;
}

// A product belongs to at most one series of each kind within a company. Moving product 7 from VAT
// series 1 to VAT series 2 deletes the first row and inserts the second, while its assignment to a
// correction series stays.
void TInvoiceRepository::AssignProduct(int seriesId, int productId)
{
    if (productId < 1)
        throw EInvoiceError(QStringLiteral("Wybierz towar albo usługę z kartoteki."));
    TInvoiceSeries series;
    if (!FindSeriesById(seriesId, series))
        throw EInvoiceError(Format(QStringLiteral("Seria numeracji o identyfikatorze %d nie istnieje."), seriesId));
    // The transaction keeps the product from losing its old series if the insert fails. Since the
    // delete also covers the target series, assigning the same pair twice leaves a single row.
    RunInTransaction(*FConnection, [&] {
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura_seria_towar WHERE id_towar = :id_towar AND "
                                                "id_faktura_seria IN (SELECT id FROM faktura_seria WHERE id_firma = "
                                                ":id_firma AND rodzaj_faktury = :rodzaj_faktury)"));
        SetParamInteger(q, u"id_towar", productId);
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamText(q, u"rodzaj_faktury", InvoiceKindCode(series.Kind));
        q.ExecSQL();
        InsertRow(QStringLiteral("faktura_seria_towar"), {QStringLiteral("id_faktura_seria"), QStringLiteral("id_towar")},
                  [&](TDbQuery& row) {
                      SetParamInteger(row, u"id_faktura_seria", seriesId);
                      SetParamInteger(row, u"id_towar", productId);
                  });
    });
}

// The lookup makes sure the series belongs to this company, because the DELETE itself has no
// company condition. Removing a pair that isn't assigned is no error.
void TInvoiceRepository::UnassignProduct(int seriesId, int productId)
{
    TInvoiceSeries series;
    if (!FindSeriesById(seriesId, series))
        throw EInvoiceError(Format(QStringLiteral("Seria numeracji o identyfikatorze %d nie istnieje."), seriesId));
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura_seria_towar WHERE id_faktura_seria = "
                                            ":id_faktura_seria AND id_towar = :id_towar"));
    SetParamInteger(q, u"id_faktura_seria", seriesId);
    SetParamInteger(q, u"id_towar", productId);
    q.ExecSQL();
}

// Returns the active series of the company that hold at least one of the given products and accept
// the kind. Products without an assignment add nothing.
TInvoiceSeriesArray TInvoiceRepository::ProductSeries(const QList<int>& productIds, TInvoiceKind kind)
{
    if (productIds.isEmpty() || !TableExists(*FConnection, QStringLiteral("faktura_seria_towar")))
        return {};
    QStringList ids;
    for (int id : productIds)
        if (id > 0)
            ids << QString::number(id); // integers only: nothing else enters the statement
    // An empty list would produce "IN ()", which isn't valid SQL in common databases.
    if (ids.isEmpty())
        return {};
    QSet<int> seriesIds;
    TDbQuery q(*FConnection, QStringLiteral("SELECT DISTINCT st.id_faktura_seria FROM faktura_seria_towar st JOIN "
                                            "faktura_seria s ON s.id = st.id_faktura_seria WHERE s.id_firma = "
                                            ":id_firma AND s.aktywna = 1 AND st.id_towar IN (") +
                                 ids.join(QStringLiteral(", ")) + QStringLiteral(")"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    for (q.Open(); !q.Eof(); q.Next())
        seriesIds.insert(q.Field(0).AsInteger());
    q.Close();
    TInvoiceSeriesArray result;
    // Going through GetSeries gives complete series in symbol order; the query above supplies only
    // their ids.
    for (const TInvoiceSeries& s : GetSeries(true))
        if (seriesIds.contains(s.Id) && s.AcceptsKind(kind))
            result.append(s);
    return result;
}

// Raises the counter first and reads it afterwards. The first invoice of March 2026 finds no row,
// inserts 1 and gets FV/1/03/2026; the next raises it to 2. No transaction is opened here: the
// write and the later read are separate statements and rely on the caller's transaction to keep
// another workstation from counting in between.
QString TInvoiceRepository::NextNumber(const TInvoiceSeries& series, const QDate& date, int& numberInSeries)
{
    const QString keyCondition = QStringLiteral(
        "id_faktura_seria = :id_faktura_seria AND rok = :rok AND miesiac = :miesiac AND dzien = :dzien");
    for (int attempt = 1;; ++attempt) {
        TDbQuery update(*FConnection,
                        QStringLiteral("UPDATE faktura_seria_licznik SET ostatni_numer = ostatni_numer + 1 WHERE ") +
                            keyCondition);
        BindCounterKey(update, series, date);
        // No row changed means that this period has no counter yet, so one is inserted below with
        // 1 as its first number.
        if (update.ExecSQL() > 0)
            break;
        try {
            InsertRow(QStringLiteral("faktura_seria_licznik"),
                      {QStringLiteral("id_faktura_seria"), QStringLiteral("rok"), QStringLiteral("miesiac"),
                       QStringLiteral("dzien"), QStringLiteral("ostatni_numer")},
                      [&](TDbQuery& q) {
                          BindCounterKey(q, series, date);
                          SetParamInteger(q, u"ostatni_numer", 1);
                      });
            break;
        } catch (...) {
            // An insert may fail because another workstation has just added the same row. One more
            // round then finds that row with the UPDATE. A second failure has some other cause and
            // is passed on.
            if (attempt >= 2)
                throw;
        }
    }
    numberInSeries = GetLastNumber(series, date);
    return FormatInvoiceNumber(series.Pattern, numberInSeries, date);
}

// Gives 0 when the period has no counter row yet, which fits NextNumber, where the first number is
// 1. It only reads and reserves nothing.
int TInvoiceRepository::GetLastNumber(const TInvoiceSeries& series, const QDate& date)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ostatni_numer FROM faktura_seria_licznik WHERE id_faktura_seria = "
                                            ":id_faktura_seria AND rok = :rok AND miesiac = :miesiac AND dzien = "
                                            ":dzien"));
    BindCounterKey(q, series, date);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Looks at the invoices themselves, not at the counter, so it shows which numbers are really in
// use in the period of the date. A continuous series is searched without date limits.
int TInvoiceRepository::HighestNumber(const TInvoiceSeries& series, const QDate& date)
{
    QDate from, to;
    const bool period = SeriesPeriodRange(series, date, from, to);
    TDbQuery q(*FConnection, QStringLiteral("SELECT MAX(numer_w_serii) FROM faktura WHERE id_firma = :id_firma AND "
                                            "id_faktura_seria = :id_faktura_seria AND numer_w_serii IS NOT NULL") +
                                 (period ? QStringLiteral(" AND data_wystawienia >= :data_od AND data_wystawienia < "
                                                          ":data_do")
                                         : QString()));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id_faktura_seria", series.Id);
    // Both dates are bound even for a continuous series, where they are null and the statement has
    // no such parameters.
    SetParamDate(q, u"data_od", from);
    SetParamDate(q, u"data_do", to);
    q.Open();
    // An aggregate without grouping always returns one row, so no test for the end of the data is
    // needed.
    return q.Field(0).AsInteger();
}

// Drafts and other invoices without a number in the series don't count, so they don't freeze the
// settings in SaveSeries.
bool TInvoiceRepository::HasNumberedInvoices(int seriesId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura WHERE id_firma = :id_firma AND "
                                            "id_faktura_seria = :id_faktura_seria AND numer_w_serii IS NOT NULL"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id_faktura_seria", seriesId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// Sets the number after which counting goes on: with 40 the next invoice of the period gets 41.
// The series is read again by its id, and the period and symbol come from the stored row, so a
// changed copy held by the caller can't lead to another counter.
void TInvoiceRepository::SetLastNumber(const TInvoiceSeries& series, const QDate& date, int number)
{
    if (number < 0)
        throw EInvoiceError(QStringLiteral("Ostatni numer serii nie może być ujemny."));
    TInvoiceSeries stored;
    if (!FindSeriesById(series.Id, stored))
        throw EInvoiceError(Format(QStringLiteral("Seria numeracji o identyfikatorze %d nie istnieje."), series.Id));
    RunInTransaction(*FConnection, [&] {
        const int highest = HighestNumber(stored, date);
        // Going below a used number would make NextNumber give it out a second time. If the
        // highest is 12, then 12 is accepted and 11 refused; a higher value is allowed and leaves
        // a gap.
        if (number < highest)
            throw EInvoiceError(Format(QStringLiteral("Seria %s ma już w okresie %s fakturę z numerem %d nadanym w "
                                                      "programie - ostatni numer nie może być niższy."),
                                       stored.Symbol, SeriesPeriodText(stored, date), highest));
        TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura_seria_licznik SET ostatni_numer = :ostatni_numer "
                                                "WHERE id_faktura_seria = :id_faktura_seria AND rok = :rok AND "
                                                "miesiac = :miesiac AND dzien = :dzien"));
        BindCounterKey(q, stored, date);
        SetParamInteger(q, u"ostatni_numer", number);
        // A period in which nothing was numbered has no counter row to update, so the row is
        // created with the given value.
        if (q.ExecSQL() == 0)
            InsertRow(QStringLiteral("faktura_seria_licznik"),
                      {QStringLiteral("id_faktura_seria"), QStringLiteral("rok"), QStringLiteral("miesiac"),
                       QStringLiteral("dzien"), QStringLiteral("ostatni_numer")},
                      [&](TDbQuery& row) {
                          BindCounterKey(row, stored, date);
                          SetParamInteger(row, u"ostatni_numer", number);
                      });
    });
}

} // namespace vendaro
