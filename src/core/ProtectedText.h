#pragma once
#include "base/Exceptions.h"

#include <QString>

namespace vendaro {

// Secrets kept in program parameters (the mail password, the CEIDG token, the
// REGON key) are stored as the one-line Base64 text of the installation's
// encryption of their UTF-8 bytes, so that every workstation of the database
// reads them and nobody reads them from the table itself.

// The stored form; empty for an empty text.
QString ProtectSettingText(const QString& text);

// Reverses ProtectSettingText: the stored text is trimmed and empty gives an
// empty text. Raises Exception with `notBase64`, `notUtf8` or the decryption's
// own reason when it cannot be read.
QString UnprotectSettingText(const QString& stored, const QString& notBase64, const QString& notUtf8);

} // namespace vendaro
