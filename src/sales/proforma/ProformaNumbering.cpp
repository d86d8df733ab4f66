// The pro forma numbering: the company's pattern and period as program
// parameters, the counter rows per period, previews that write nothing, and
// the number taken inside the transaction that inserts the pro forma.
#include "sales/proforma/ProformaRepository.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

namespace {

const QString kParametersModule = QStringLiteral("ParametryProgramu");
// Bounds the tries of NextNumber; a pattern whose text does not change with the counter would
// otherwise keep it looping on a taken number.
constexpr int kMaxAttempts = 1000;
// The same kind of bound for the preview, which costs one look-up per candidate.
constexpr int kMaxPreviewCandidate = 100000;

// Together with the company these parts pick one counter row; a change in one of them means
// another row, whose count starts again.
struct TCounterKey {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

TCounterKey CounterKeyOf(TNumberingPeriod period, const QDate& date)
{
    // SeriesCounterKey works on an invoice series, so a temporary one carrying just the period is
    // passed. Pro formas thus split their periods by the same rule as invoices.
    TInvoiceSeries series;
    series.Period = period;
    TCounterKey key;
    SeriesCounterKey(series, date, key.Year, key.Month, key.Day);
    return key;
}

// Serves the statements ending in kCounterWhere and the insert of a new counter row alike; the
// parameter names have to stay the same in both.
void BindKey(TDbQuery& q, int companyId, const TCounterKey& key)
{
    q.ParamByName(u"id_firma").SetAsInteger(companyId);
    q.ParamByName(u"rok").SetAsInteger(key.Year);
    q.ParamByName(u"miesiac").SetAsInteger(key.Month);
    q.ParamByName(u"dzien").SetAsInteger(key.Day);
}

const QString kCounterWhere =
    QStringLiteral(" WHERE id_firma = :id_firma AND rok = :rok AND miesiac = :miesiac AND dzien = :dzien");

} // namespace

TProformaNumbering TProformaRepository::Numbering()
{
    TProformaNumbering numbering = TProformaNumbering::Default();
    // Numbers can be asked for before SaveNumbering has created the parameter table; the defaults
    // apply until then.
    if (!TableExists(Connection(), QStringLiteral("parametr_programu")))
        return numbering;
    TProgramParameters params(&Connection());
    const QString pattern = params.GetString(ProformaPatternParamKey(CompanyId())).trimmed();
    if (!pattern.isEmpty())
        numbering.Pattern = pattern;
    const int period = params.GetInteger(ProformaPeriodParamKey(CompanyId()), 1);
    // A code outside 1..4 keeps the default period instead of raising an error. Pattern and period
    // fall back separately, so a blank pattern does not discard a stored period.
    if (period >= 1 && period <= 4)
        numbering.Period = NumberingPeriodFromCode(period);
    return numbering;
}

void TProformaRepository::SaveNumbering(const TProformaNumbering& numbering)
{
    TProformaNumbering given = numbering;
    given.Pattern = given.Pattern.trimmed();
    // Settings stored before a period rule existed can be saved again unchanged.
    const QString problem = given.Validate(!given.SameAs(Numbering()));
    if (!problem.isEmpty())
        throw EProformaError(problem);
    // Both writes below need the parameter table, so its module is registered and migrated before
    // the transaction starts.
    if (!TDbMigrator::Global().HasModule(kParametersModule))
        RegisterProgramParametersMigration();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(Connection(), kParametersModule, error))
        throw EProformaError(error);
    // One transaction, because the pattern was checked against this very period; half a save would
    // pair it with the old one.
    InTransaction([&] {
        TProgramParameters params(&Connection());
        params.SetString(ProformaPatternParamKey(CompanyId()), given.Pattern);
        params.SetInteger(ProformaPeriodParamKey(CompanyId()), NumberingPeriodCode(given.Period));
    });
}

bool TProformaRepository::NumberTaken(const QString& number)
{
    // Looks at the whole company, not at one period. With the pattern PF/{NR} counted monthly, the
    // second month starts again at 1 and meets PF/1 from the first.
    TDbQuery q(Connection(), QStringLiteral("SELECT COUNT(*) FROM faktura_proforma WHERE id_firma = :id_firma "
                                            "AND numer = :numer"));
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.ParamByName(u"numer").SetAsString(number.trimmed());
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

QString TProformaRepository::PreviewNumber(const QDate& date) { return PreviewNumberFor(Numbering(), date); }

QString TProformaRepository::PreviewNumberFor(const TProformaNumbering& numbering, const QDate& date)
{
    const TCounterKey key = CounterKeyOf(numbering.Period, date);
    TDbQuery q(Connection(), QStringLiteral("SELECT ostatni_numer FROM faktura_proforma_licznik") + kCounterWhere);
    BindKey(q, CompanyId(), key);
    q.Open();
    // No counter row means that nothing was numbered in this period, so the first candidate is 1.
    int candidate = q.Eof() ? 0 : q.Field(0).AsInteger();
    q.Close();
    const QString pattern = numbering.Pattern.trimmed();
    QString number;
    // Steps over numbers already in use: with a last number of 7 and number 8 taken, it shows 9.
    // The counter itself is not raised, so another save may get the number first.
    do {
        ++candidate;
        number = FormatInvoiceNumber(pattern, candidate, date);
    } while (candidate <= kMaxPreviewCandidate && NumberTaken(number));
    return number;
}

// Has to run in the transaction that inserts the pro forma, as Save does; a failed insert then
// takes the raised counter back with it.
QString TProformaRepository::NextNumber(const QDate& date, int& numberInPeriod)
{
    const TProformaNumbering numbering = Numbering();
    const TCounterKey key = CounterKeyOf(numbering.Period, date);
    // The counter is raised before it is read. The write keeps the row locked for this
    // transaction, so two stations do not read the same value.
    TDbQuery update(Connection(), QStringLiteral("UPDATE faktura_proforma_licznik SET ostatni_numer = ostatni_numer + 1")
                                      + kCounterWhere);
    TDbQuery read(Connection(), QStringLiteral("SELECT ostatni_numer FROM faktura_proforma_licznik") + kCounterWhere);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        BindKey(update, CompanyId(), key);
        // No row updated means the first number of the period. The new row starts at 1, which the
        // read below then returns.
        if (update.ExecSQL() == 0) {
            TDbQuery insert(Connection(), QStringLiteral("INSERT INTO faktura_proforma_licznik (id_firma, rok, miesiac, "
                                                         "dzien, ostatni_numer) VALUES (:id_firma, :rok, :miesiac, "
                                                         ":dzien, 1)"));
            BindKey(insert, CompanyId(), key);
            insert.ExecSQL();
        }
        BindKey(read, CompanyId(), key);
        read.Open();
        numberInPeriod = read.Field(0).AsInteger();
        read.Close();
        const QString number = FormatInvoiceNumber(numbering.Pattern, numberInPeriod, date);
        // A taken number sends the loop round with the counter raised once more: from 4, with
        // number 5 in use, the second pass returns number 6 and numberInPeriod is 6.
        if (!NumberTaken(number))
            return number;
    }
    throw EProformaError(Format(
        QStringLiteral("Nie udało się nadać numeru pro formy (wzorzec %s) - zmień wzorzec numeracji."),
        numbering.Pattern));
}

} // namespace vendaro
