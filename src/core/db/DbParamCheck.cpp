/*
 * Stops a statement that has parameters without a value by raising EDbParamNotSet from a hook that
 * TDbQuery calls on execution, installed directly or through an environment variable.
 */
#include "core/db/DbParamCheck.h"
#include "base/Format.h"
#include "platform/db/DbQuery.h"

#include <atomic>

namespace vendaro {

namespace {
std::atomic<bool> gOn{false};
}

void CheckUnsetParams(const TDbQuery& query)
{
    const QStringList unset = query.UnsetParamNames();
    if (unset.isEmpty())
        return;
    QStringList names;
    for (const QString& n : unset)
        names << u':' + n;
    QString sql = query.SQL();
    // The message shows the statement on one line and at most 300 characters of it plus "..."; the
    // exception also receives the full text.
    sql.replace(u'\r', u' ').replace(u'\n', u' ');
    sql = sql.trimmed();
    if (sql.size() > 300)
        sql = sql.left(300) + QStringLiteral("...");
    throw EDbParamNotSet(Format("Parametr zapytania bez wartości: %s - warstwa bazy danych zapisałaby NULL (kontrola "
                                "parametrów, DbParamCheck). Ustaw wartość; zamierzony NULL: typ parametru przed Clear "
                                "albo SetNull. SQL: %s",
                                names.join(QStringLiteral(", ")), sql),
                         0, query.SQL());
}

void SetParamCheck(bool on)
{
    gOn = on;
    TDbQuery::SetExecuteHook(on ? &CheckUnsetParams : nullptr);
}

bool IsParamCheckOn() { return gOn; }

bool InstallParamCheckFromEnvironment()
{
    // Any value other than "1" leaves the check as it was rather than switching it off.
    const bool on = qEnvironmentVariable("HALVO_PARAM_CHECK").trimmed() == u"1";
    if (on && !gOn)
        SetParamCheck(true);
    return on;
}

} // namespace vendaro
