#pragma once
// PFX / P12 containers (PKCS#12) of KSeF certificates: one certificate with a
// usable private key is chosen (a KSeF-issued one first), its key becomes the
// key blob and is checked against the certificate. Read with OpenSSL,
// containers with legacy encryption (RC2, 3DES) included; nothing is stored.
#include "ksef/client/KsefCertificateFile.h"

namespace vendaro {

bool IsPfxFile(const QString& fileName);
TKsefImportedCertificate ImportPfxFile(const QString& fileName, const QString& password);
TKsefImportedCertificate ImportPfxBytes(const QByteArray& bytes, const QString& password);

} // namespace vendaro
