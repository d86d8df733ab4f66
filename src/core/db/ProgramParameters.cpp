/*
 * Keeps settings as text in parametr_programu and converts them to integers and booleans only on
 * the way in and out. The getters all go through Read, and the typed setters go through SetString,
 * which updates a row or inserts it. Nothing is cached, so each read runs a query of its own. The
 * table has to exist first: RegisterProgramParametersMigration hands its creation to the global
 * migrator. The connection is borrowed and must outlive the object.
 */
#include "core/db/ProgramParameters.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

// Both limits repeat the column widths in the CREATE TABLE at the end, where 100 and 4000 are
// written out again; change them together.
constexpr int kMaxName = 100;
constexpr int kMaxValue = 4000;

void CheckName(const QString& name)
{
    // The trimmed text serves this test only: a name of spaces is refused, while " a " passes and
    // is used with its spaces.
    if (TrimControl(name).isEmpty())
        throw EProgramParameterError(QStringLiteral("Parametry programu: podaj nazwę parametru."));
    if (name.size() > kMaxName)
        throw EProgramParameterError(Format("Parametry programu: nazwa parametru dłuższa niż %d znaków.", kMaxName));
}

} // namespace

TProgramParameters::TProgramParameters(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
}

std::optional<QString> TProgramParameters::Read(const QString& name) const
{
    CheckName(name);
    TDbQuery q(*FConnection, QStringLiteral("SELECT wartosc FROM parametr_programu WHERE nazwa = :nazwa"));
    SetParamTextNotNull(q, u"nazwa", name);
    q.Open();
    // No row gives nullopt, so a stored empty text counts as a value and the caller's default does
    // not replace it.
    if (q.Eof())
        return std::nullopt;
    return q.Field(0).AsString();
}

bool TProgramParameters::Exists(const QString& name) const { return Read(name).has_value(); }

QString TProgramParameters::GetString(const QString& name, const QString& defaultValue) const
{
    const auto v = Read(name);
    return v ? *v : defaultValue;
}

int TProgramParameters::GetInteger(const QString& name, int defaultValue) const
{
    const auto v = Read(name);
    if (!v)
        return defaultValue;
    // Text that is no number, such as "12a", and a number too big for int, such as "3000000000",
    // both give the default instead of an error.
    bool ok = false;
    const int result = TrimControl(*v).toInt(&ok);
    return ok ? result : defaultValue;
}

bool TProgramParameters::GetBoolean(const QString& name, bool defaultValue) const
{
    const auto v = Read(name);
    if (!v)
        return defaultValue;
    const QString t = TrimControl(*v);
    if (t == u"1")
        return true;
    if (t == u"0")
        return false;
    // Only "1" and "0" count, the two texts SetBoolean writes; "true" or "2" gives the default.
    return defaultValue;
}

void TProgramParameters::SetString(const QString& name, const QString& value)
{
    CheckName(name);
    if (value.size() > kMaxValue)
        throw EProgramParameterError(Format("Parametr %s: wartość dłuższa niż %d znaków.", name, kMaxValue));
    TDbQuery upd(*FConnection, QStringLiteral("UPDATE parametr_programu SET wartosc = :wartosc, data_modyfikacji = "
                                              ":data_modyfikacji WHERE nazwa = :nazwa"));
    SetParamTextNotNull(upd, u"wartosc", value);
    SetParamTextNotNull(upd, u"nazwa", name);
    SetParamDateNotNull(upd, u"data_modyfikacji", Clock::Now());
    // The count of changed rows decides: with no row of that name yet it is 0, and the INSERT
    // below creates one.
    if (upd.ExecSQL() > 0)
        return;
    TDbQuery ins(*FConnection, QStringLiteral("INSERT INTO parametr_programu (nazwa, wartosc, data_modyfikacji) VALUES "
                                              "(:nazwa, :wartosc, :data_modyfikacji)"));
    SetParamTextNotNull(ins, u"nazwa", name);
    SetParamTextNotNull(ins, u"wartosc", value);
    SetParamDateNotNull(ins, u"data_modyfikacji", Clock::Now());
    ins.ExecSQL();
}

void TProgramParameters::SetInteger(const QString& name, int value) { SetString(name, QString::number(value)); }

void TProgramParameters::SetBoolean(const QString& name, bool value)
{
    SetString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TProgramParameters::Delete(const QString& name)
{
    CheckName(name);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM parametr_programu WHERE nazwa = :nazwa"));
    SetParamTextNotNull(q, u"nazwa", name);
    q.ExecSQL();
}

// The database narrows the list and startsWith settles it: for the prefix "a_", LIKE also lets
// "abc" through and the loop drops it.
QStringList TProgramParameters::Names(const QString& prefix) const
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT nazwa FROM parametr_programu WHERE nazwa LIKE :prefiks ORDER BY nazwa"));
    SetParamTextNotNull(q, u"prefiks", prefix + u'%');
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString n = q.Field(0).AsString();
        // LIKE ignores case and reads "_" and "%" in the prefix as wildcards.
        if (n.startsWith(prefix, Qt::CaseSensitive))
            names << n;
    }
    return names;
}

void RegisterProgramParametersMigration()
{
    TDbMigrator::Global().AddProc(QStringLiteral("ParametryProgramu"), 1, QStringLiteral("Tabela parametrów programu"),
                                  [](TDbConnection& c) {
                                      // The primary key keeps one row per name, which Read relies
                                      // on when it takes just the first row.
                                      c.ExecDirect(QStringLiteral("CREATE TABLE parametr_programu (nazwa ")
                                                   + SqlVarcharType(c, 100) + QStringLiteral(" NOT NULL, wartosc ")
                                                   + SqlVarcharType(c, 4000) + QStringLiteral(", data_modyfikacji ")
                                                   + SqlDateTimeType(c)
                                                   + QStringLiteral(", CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"));
                                  });
}

} // namespace vendaro
