/*
 * Carries a setting through UTF-8, encryption and Base64, and back in the reverse order.
 */
#include "core/ProtectedText.h"

#include "core/FileEncryption.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>

namespace vendaro {

QString ProtectSettingText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QByteArray plain = text.toUtf8();
    const QByteArray sealed = TFileEncryption::Encrypt(plain);
    plain.fill('\0');
    return QString::fromLatin1(sealed.toBase64());
}

QString UnprotectSettingText(const QString& stored, const QString& notBase64, const QString& notUtf8)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return {};
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    // By default Qt skips characters outside Base64; this option refuses the whole text instead of
    // handing altered bytes to Decrypt.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !ascii)
        throw Exception(notBase64);
    QByteArray plain = TFileEncryption::Decrypt(*decoded);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(plain);
    // Wiped before the error test, so the throw and the return both leave this buffer cleared.
    plain.fill('\0');
    if (utf8.hasError())
        throw Exception(notUtf8);
    return result;
}

} // namespace vendaro
