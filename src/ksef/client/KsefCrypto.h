#pragma once
// Stateless cryptographic routines of the KSeF client on OpenSSL 3: digests,
// random bytes, Base64 and hexadecimal text, AES and 3DES in CBC mode, PBKDF2,
// RSA-OAEP encryption and signature checks with a certificate's public key,
// and the symmetric key of one KSeF session. The official-document gateways
// and the ZUS exchange use the same routines under the same names.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct evp_pkey_st;

namespace vendaro {

VENDARO_EXCEPTION(EKsefCrypto, Exception);

// The AES-256 key of one KSeF session, its IV and the key encrypted for KSeF.
struct TKsefEncryptionData {
    QByteArray SymmetricKey;
    QByteArray InitializationVector;
    QByteArray EncryptedSymmetricKey;
    QString PublicKeyId;

    // Overwrites the symmetric key with zeros, then empties every field.
    void Clear();
};

struct TEvpPkeyDeleter {
    void operator()(evp_pkey_st* key) const;
};
// An owned OpenSSL key; released when it goes out of scope.
using TKsefKeyHandle = std::unique_ptr<evp_pkey_st, TEvpPkeyDeleter>;

enum class TCryptDirection { cdEncrypt, cdDecrypt };

// "Błąd kryptograficzny (%s), kod 0x%.8x" with the OpenSSL reason appended.
QString CryptoErrorText(const QString& context, quint32 code);
// The text of the newest OpenSSL error for a failed step (the queue is emptied).
QString LastCryptoErrorText(const QString& context);
[[noreturn]] void RaiseLastCryptoError(const QString& context);
void CheckNtStatus(qint32 status, const QString& context);
void CheckSecurityStatus(qint32 status, const QString& context);
// Raises with the thread's errno when the flag is false.
void CheckWin32(bool success, const QString& context);

QByteArray Sha256Bytes(const QByteArray& data);
QByteArray Sha1Bytes(const QByteArray& data);
int HashLength(const QString& hashName);
QByteArray HashBytes(const QString& hashName, const QByteArray& data);
QByteArray RandomBytes(int count);

QString EncodeBase64(const QByteArray& data);
QByteArray DecodeBase64(const QString& text);
QString EncodeBase64Url(const QByteArray& data);
QString HexText(const QByteArray& data);

QByteArray AesCbcCrypt(TCryptDirection direction, const QByteArray& key, const QByteArray& iv, const QByteArray& data);
QByteArray AesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data);
int CipherBlockLength(const QString& cipherName);
QByteArray SymmetricCbcCrypt(TCryptDirection direction, const QString& cipherName, const QByteArray& key,
                             const QByteArray& iv, const QByteArray& data);
QByteArray SymmetricCbcDecrypt(const QString& cipherName, const QByteArray& key, const QByteArray& iv,
                               const QByteArray& data);
QByteArray Pbkdf2(const QString& hashName, const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyLength);

QString CertificatePublicKeyOid(const QByteArray& der);
TKsefKeyHandle ImportCertificatePublicKey(const QByteArray& der);
QByteArray RsaOaepEncrypt(const QByteArray& der, const QByteArray& data);
bool VerifySha256Signature(const QByteArray& der, const QByteArray& data, const QByteArray& signature);
TKsefEncryptionData NewKsefEncryptionData(const QByteArray& der, const QString& publicKeyId);

// ECDSA signatures: OpenSSL's DER form to the raw r||s of XML-DSig and KSeF and back.
QByteArray EcdsaDerToRaw(const QByteArray& der, int halfLength);
QByteArray EcdsaRawToDer(const QByteArray& raw);

// Overwrites the bytes with zeros and empties the array.
void WipeSecretBytes(QByteArray& bytes);

} // namespace vendaro
