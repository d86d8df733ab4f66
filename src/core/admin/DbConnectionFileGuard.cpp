#include "core/admin/DbConnectionFileGuard.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbConnectionConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vendaro {

bool TDbConnectionFileGuard::HasReadableForm(const QString& fileName, QString& reason)
{
    reason.clear();
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return true;
    QByteArray bytes = file.readAll();
    file.close();
    const bool readable = TDbConnectionConfig::HasReadableForm(bytes);
    bytes.fill('\0');
    if (!readable)
        reason = QStringLiteral("plik nie jest zaszyfrowanym plikiem połączeń ani tekstem ustawień");
    return readable;
}

bool TDbConnectionFileGuard::CanRead(const QString& fileName, QString& reason)
{
    reason.clear();
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        return true;
    if (!HasReadableForm(fileName, reason))
        return false;
    try {
        TDbConnectionConfig config;
        config.LoadFromFile(fileName);
        return true;
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
        return false;
    }
}

QString TDbConnectionFileGuard::AsideFileName(const QString& fileName, const QDateTime& at)
{
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString ext = suffix.isEmpty() ? QString() : u'.' + suffix;
    const QString stem = base + QStringLiteral("_nieczytelny_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString candidate = QDir(folder).filePath(stem + ext);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = QDir(folder).filePath(stem + u'_' + QString::number(n) + ext);
    return candidate;
}

QString TDbConnectionFileGuard::SetAside(const QString& fileName, const QDateTime& at)
{
    const QString target = AsideFileName(fileName, at);
    QFile file(fileName);
    if (!file.rename(target))
        throw EDbConnectionConfig(
            Format("Nie można przenieść nieczytelnego pliku połączeń \"%s\" do \"%s\": %s", fileName, target,
                   file.errorString()));
    return target;
}

QString TDbConnectionFileGuard::SaveKeepingUnreadable(const TDbConnectionConfig& config, const QString& fileName,
                                                      const QDateTime& at, QString* reason)
{
    QString why;
    QString aside;
    if (QFileInfo(fileName).isFile() && !CanRead(fileName, why))
        aside = SetAside(fileName, at);
    config.SaveToFile(fileName);
    if (reason)
        *reason = why;
    return aside;
}

QString TDbConnectionFileGuard::AddDefaultConnection(const QString& fileName, const TDbConnectionParams& params,
                                                     const QDateTime& at, QString* reason)
{
    TDbConnectionConfig config;
    QString why;
    if (HasReadableForm(fileName, why))
        config.LoadFromFile(fileName);
    config.AddOrUpdate(params);
    config.SetDefaultName(params.Name);
    return SaveKeepingUnreadable(config, fileName, at, reason);
}

} // namespace vendaro
