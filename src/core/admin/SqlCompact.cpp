/*
 * Answers for a database kind whose runtime does not exist on this platform. Availability is a
 * constant false, and activation and creation end in the fixed message kNoRuntime. Only the option
 * check does real work, reading the option lines through OptionValue.
 */
#include "core/admin/SqlCompact.h"
#include "base/Format.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace vendaro {

namespace {

const QString kNoRuntime = QStringLiteral("SQL Server Compact 4.0 działa tylko w systemie Windows - na tym komputerze baza SQL Server Compact nie jest dostępna.");

// The value of the first option line of that name (case ignored); empty
// when there is none.
QString OptionValue(const QString& options, QStringView name, bool& found)
{
    found = false;
    for (const QString& line : options.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            return eq < 0 ? QString() : line.mid(eq + 1);
        }
    }
    return QString();
}

} // namespace

bool IsSqlCompactAvailable() { return false; }

bool ActivateSqlCompact(QString& error)
{
    error = kNoRuntime;
    return false;
}

bool CreateSqlCompactDatabase(const QString& fileName, QString& error, int /*localeId*/)
{
    error.clear();
    if (fileName.trimmed().isEmpty()) {
        error = QStringLiteral("Podaj plik bazy danych SQL Server Compact.");
        return false;
    }
    // Mistakes in the file name are reported before the missing runtime, so the caller learns of a
    // blank or already used name first; a usable name still ends in false.
    if (QFileInfo::exists(fileName)) {
        error = Format("Plik bazy danych %s już istnieje.", fileName);
        return false;
    }
    return ActivateSqlCompact(error);
}

bool IsSqlCompactOptions(const QString& options)
{
    bool found = false;
    // A prefixed line with another value does not end the check: "SQL Server.Provider=prDirect"
    // beside "Provider=prCompact" still gives true, through the plain name.
    const QString prefixed = OptionValue(options, u"SQL Server.Provider", found);
    if (found && prefixed.trimmed().compare(u"prCompact", Qt::CaseInsensitive) == 0)
        return true;
    const QString plain = OptionValue(options, u"Provider", found);
    return found && plain.trimmed().compare(u"prCompact", Qt::CaseInsensitive) == 0;
}

} // namespace vendaro
