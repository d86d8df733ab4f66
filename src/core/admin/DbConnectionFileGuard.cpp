#include "core/admin/DbConnectionFileGuard.h"
#include "base/Exceptions.h"
#include "core/FileEncryption.h"
#include "base/Format.h"
#include "core/db/DbConnectionConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vendaro {

namespace {

// A file without the encryption header is read as INI text. Text of an
// earlier version reads fine; binary bytes (a file cut or overwritten by
// something else) would read as an empty list, which a save would then
// replace, so they count as unreadable.
bool LooksLikeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace

bool TDbConnectionFileGuard::HasReadableForm(const QString& fileName, QString& reason)
{
    reason.clear();
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return true;
    QByteArray bytes = file.readAll();
    file.close();
    const bool readable = TFileEncryption::IsEncrypted(bytes) || LooksLikeText(bytes);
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

} // namespace vendaro
