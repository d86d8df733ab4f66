#pragma once
// The legacy code pages of bank, rate and institution files. Every such file is
// written through this one helper, so a character that the page cannot hold
// is always written as "?" (Qt's own converters write 0x1A or 0x7F instead, and
// iconv's transliteration would silently change letters).
#include <QByteArray>
#include <QString>

namespace vendaro {

enum class TCodePage { Windows1250, Cp852, Iso8859_2, Ascii };

// The text in the page; a character the page lacks becomes one "?" (a
// character outside the basic plane too, not two).
QByteArray EncodeCodePage(const QString& text, TCodePage page);
// The bytes read in the page; a byte the page does not define becomes U+FFFD.
QString DecodeCodePage(const QByteArray& bytes, TCodePage page);

} // namespace vendaro
