#include "ksef/client/KsefKeyDecryption.h"

#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefDer.h"

#include <openssl/evp.h>

namespace vendaro {

namespace {

const QString PasswordMissing = QStringLiteral(
    "Klucz prywatny jest chroniony hasłem - wpisz hasło podane przy generowaniu certyfikatu w Aplikacji Podatnika KSeF.");
const QString PasswordWrong = QStringLiteral("Nieprawidłowe hasło do klucza prywatnego (albo plik klucza jest uszkodzony).");

// Wipes the bytes when the scope ends, also on an exception.
struct TWipeGuard {
    QByteArray& Bytes;
    ~TWipeGuard() { WipeSecretBytes(Bytes); }
};

} // namespace

bool CipherFromOid(const QString& oid, QString& cipherName, int& keyLength)
{
    static const struct {
        const char* Oid;
        const char* Name;
        int Length;
    } table[] = {{"2.16.840.1.101.3.4.1.2", "AES", 16},
                 {"2.16.840.1.101.3.4.1.22", "AES", 24},
                 {"2.16.840.1.101.3.4.1.42", "AES", 32},
                 {"1.2.840.113549.3.7", "3DES", 24}};
    for (const auto& row : table)
        if (oid == QLatin1String(row.Oid)) {
            cipherName = QString::fromLatin1(row.Name);
            keyLength = row.Length;
            return true;
        }
    cipherName.clear();
    keyLength = 0;
    return false;
}

QString Pbkdf2HashFromOid(const QString& oid)
{
    if (oid == u"1.2.840.113549.2.7")
        return QStringLiteral("SHA1");
    if (oid == u"1.2.840.113549.2.9")
        return QStringLiteral("SHA256");
    if (oid == u"1.2.840.113549.2.10")
        return QStringLiteral("SHA384");
    if (oid == u"1.2.840.113549.2.11")
        return QStringLiteral("SHA512");
    throw EKsefCertificateFile(Format(
        QStringLiteral("Klucz zaszyfrowano nieobsługiwaną funkcją PBKDF2 (OID %s) - zapisz klucz ponownie z szyfrowaniem AES (PKCS#8)."),
        oid));
}

QByteArray Pkcs12PasswordBytes(const QString& password)
{
    QByteArray out;
    if (password.isEmpty())
        return out;
    for (QChar c : password) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    out.append('\0');
    out.append('\0');
    return out;
}

QByteArray Pkcs12KdfBytes(quint8 id, const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    const int u = 20;
    const int v = 64;
    auto repeatTo = [v](const QByteArray& data) {
        QByteArray out;
        if (data.isEmpty())
            return out;
        const qsizetype size = (data.size() + v - 1) / v * v;
        while (out.size() < size)
            out.append(data);
        out.truncate(size);
        return out;
    };
    const QByteArray d(v, char(id));
    QByteArray i = repeatTo(salt) + repeatTo(password);
    QByteArray result;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        RaiseLastCryptoError(QStringLiteral("BCryptCreateHash SHA1"));
    unsigned char a[20];
    try {
        while (result.size() < length) {
            unsigned int n = 0;
            if (!EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) || !EVP_DigestUpdate(ctx, d.constData(), size_t(v)) ||
                !EVP_DigestUpdate(ctx, i.constData(), size_t(i.size())) || !EVP_DigestFinal_ex(ctx, a, &n))
                RaiseLastCryptoError(QStringLiteral("BCryptHashData / BCryptFinishHash SHA1"));
            for (int it = 1; it < iterations; ++it)
                if (!EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) || !EVP_DigestUpdate(ctx, a, size_t(u)) ||
                    !EVP_DigestFinal_ex(ctx, a, &n))
                    RaiseLastCryptoError(QStringLiteral("BCryptHashData / BCryptFinishHash SHA1"));
            result.append(reinterpret_cast<const char*>(a), u);
            if (result.size() >= length || i.isEmpty())
                continue;
            // I_j := (I_j + B + 1) mod 2^(8v) for every v-byte block of I.
            unsigned char b[64];
            for (int k = 0; k < v; ++k)
                b[k] = a[k % u];
            for (qsizetype j = 0; j < i.size(); j += v) {
                unsigned carry = 1;
                for (int k = v - 1; k >= 0; --k) {
                    carry += quint8(i[j + k]) + b[k];
                    i[j + k] = char(carry & 0xFF);
                    carry >>= 8;
                }
            }
            OPENSSL_cleanse(b, sizeof b);
        }
    } catch (...) {
        EVP_MD_CTX_free(ctx);
        OPENSSL_cleanse(a, sizeof a);
        WipeSecretBytes(i);
        WipeSecretBytes(result);
        throw;
    }
    EVP_MD_CTX_free(ctx);
    OPENSSL_cleanse(a, sizeof a);
    WipeSecretBytes(i);
    result.truncate(length);
    return result;
}

QByteArray Pkcs12Kdf(quint8 id, const QString& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray bytes = Pkcs12PasswordBytes(password);
    TWipeGuard guard{bytes};
    return Pkcs12KdfBytes(id, bytes, salt, iterations, length);
}

QByteArray DecryptKeyData(const QString& cipherName, const QByteArray& key, const QByteArray& iv,
                          const QByteArray& data)
{
    QByteArray plain;
    try {
        plain = SymmetricCbcDecrypt(cipherName, key, iv, data);
    } catch (const EKsefCrypto&) {
        throw EKsefCertificatePassword(PasswordWrong);
    }
    bool ok = !plain.isEmpty() && quint8(plain.at(0)) == 0x30;
    try {
        TKsefDerReader r = TKsefDerReader::Create(plain);
        r.Skip();
        ok = ok && r.AtEnd();
    } catch (const EKsefDer&) {
        ok = false;
    }
    if (!ok) {
        WipeSecretBytes(plain);
        throw EKsefCertificatePassword(PasswordWrong);
    }
    return plain;
}

QByteArray DecryptPkcs8(const QByteArray& encryptedPrivateKeyInfo, const QString& password)
{
    QString algorithm;
    QByteArray params;
    QByteArray encrypted;
    try {
        TKsefDerReader outer = TKsefDerReader::Create(encryptedPrivateKeyInfo).ReadSequence();
        TKsefDerReader alg = outer.ReadSequence();
        algorithm = alg.ReadOid();
        if (!alg.AtEnd())
            params = alg.ReadRaw();
        encrypted = outer.ReadOctetString();
    } catch (const EKsefDer&) {
        throw EKsefCertificateFile(QStringLiteral("Nieprawidłowy zaszyfrowany klucz prywatny (PKCS#8)."));
    }
    if (password.isEmpty())
        throw EKsefCertificatePassword(PasswordMissing);

    if (algorithm == u"1.2.840.113549.1.5.13") {
        QString hash = QStringLiteral("SHA1");
        QString cipher;
        int keyLength = 0;
        QByteArray salt;
        QByteArray iv;
        qint64 iterations = 0;
        try {
            TKsefDerReader p = TKsefDerReader::Create(params).ReadSequence();
            TKsefDerReader kdf = p.ReadSequence();
            const QString kdfOid = kdf.ReadOid();
            if (kdfOid != u"1.2.840.113549.1.5.12")
                throw EKsefCertificateFile(Format(
                    QStringLiteral("Klucz zaszyfrowano nieobsługiwaną funkcją wyprowadzania klucza (OID %s) - zapisz klucz ponownie z szyfrowaniem PBKDF2 i AES (PKCS#8)."),
                    kdfOid));
            TKsefDerReader pb = kdf.ReadSequence();
            if (pb.PeekTag() != 0x04)
                throw EKsefCertificateFile(QStringLiteral("Nieobsługiwane parametry PBKDF2 klucza prywatnego."));
            salt = pb.ReadOctetString();
            iterations = pb.ReadSmallInteger();
            qint64 declaredLength = 0;
            if (!pb.AtEnd() && pb.PeekTag() == 0x02)
                declaredLength = pb.ReadSmallInteger();
            if (!pb.AtEnd() && pb.PeekTag() == 0x30) {
                TKsefDerReader prf = pb.ReadSequence();
                hash = Pbkdf2HashFromOid(prf.ReadOid());
            }
            TKsefDerReader scheme = p.ReadSequence();
            const QString schemeOid = scheme.ReadOid();
            if (!CipherFromOid(schemeOid, cipher, keyLength))
                throw EKsefCertificateFile(Format(
                    QStringLiteral("Klucz zaszyfrowano nieobsługiwanym algorytmem (OID %s) - zapisz klucz ponownie z szyfrowaniem AES (PKCS#8)."),
                    schemeOid));
            iv = scheme.ReadOctetString();
            if (declaredLength != 0 && declaredLength != keyLength)
                throw EKsefCertificateFile(QStringLiteral("Nieprawidłowa długość klucza w parametrach PBKDF2."));
        } catch (const EKsefDer&) {
            throw EKsefCertificateFile(QStringLiteral("Nieprawidłowe parametry szyfrowania klucza prywatnego (PBES2)."));
        }
        if (iterations < 1)
            throw EKsefCertificateFile(QStringLiteral("Nieprawidłowa liczba iteracji PBKDF2 klucza prywatnego."));
        if (iterations > 10000000)
            throw EKsefCertificateFile(Format(
                QStringLiteral("Za duża liczba iteracji szyfrowania klucza prywatnego (PBKDF2): %d, program przyjmuje najwyżej %d. Zapisz klucz ponownie (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF."),
                iterations, 10000000));
        QByteArray passwordBytes = password.toUtf8();
        TWipeGuard passwordGuard{passwordBytes};
        QByteArray key = Pbkdf2(hash, passwordBytes, salt, int(iterations), keyLength);
        TWipeGuard keyGuard{key};
        return DecryptKeyData(cipher, key, iv, encrypted);
    }
    if (algorithm == u"1.2.840.113549.1.12.1.3") {
        QByteArray salt;
        qint64 iterations = 0;
        try {
            TKsefDerReader p = TKsefDerReader::Create(params).ReadSequence();
            salt = p.ReadOctetString();
            iterations = p.ReadSmallInteger();
        } catch (const EKsefDer&) {
            throw EKsefCertificateFile(QStringLiteral("Nieprawidłowe parametry szyfrowania klucza prywatnego (PKCS#12)."));
        }
        if (iterations < 1)
            throw EKsefCertificateFile(QStringLiteral("Nieprawidłowa liczba iteracji klucza prywatnego."));
        if (iterations > 1000000)
            throw EKsefCertificateFile(Format(
                QStringLiteral("Za duża liczba iteracji szyfrowania klucza prywatnego (PKCS#12): %d, program przyjmuje najwyżej %d. Zapisz klucz ponownie (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF."),
                iterations, 1000000));
        QByteArray key = Pkcs12Kdf(1, password, salt, int(iterations), 24);
        TWipeGuard keyGuard{key};
        const QByteArray iv = Pkcs12Kdf(2, password, salt, int(iterations), 8);
        return DecryptKeyData(QStringLiteral("3DES"), key, iv, encrypted);
    }
    throw EKsefCertificateFile(Format(
        QStringLiteral("Klucz zaszyfrowano nieobsługiwanym algorytmem (OID %s) - zapisz klucz ponownie z szyfrowaniem AES (PKCS#8, np. openssl pkcs8 -topk8 -v2 aes-256-cbc)."),
        algorithm));
}

QByteArray DecryptOpenSslKey(const TKsefPemBlock& block, const QString& password)
{
    const QStringList parts = block.DekInfo.split(u',');
    if (parts.size() != 2)
        throw EKsefCertificateFile(QStringLiteral("Nieprawidłowy nagłówek DEK-Info klucza prywatnego."));
    const QString name = parts.at(0).trimmed().toUpper();
    QString cipher;
    int keyLength = 0;
    if (name == u"AES-128-CBC") {
        cipher = QStringLiteral("AES");
        keyLength = 16;
    } else if (name == u"AES-192-CBC") {
        cipher = QStringLiteral("AES");
        keyLength = 24;
    } else if (name == u"AES-256-CBC") {
        cipher = QStringLiteral("AES");
        keyLength = 32;
    } else if (name == u"DES-EDE3-CBC") {
        cipher = QStringLiteral("3DES");
        keyLength = 24;
    } else {
        throw EKsefCertificateFile(Format(
            QStringLiteral("Klucz zaszyfrowano starym formatem OpenSSL z szyfrem %s, którego program nie obsługuje - zapisz klucz w formacie PKCS#8 (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF."),
            name));
    }
    if (password.isEmpty())
        throw EKsefCertificatePassword(PasswordMissing);
    const QString hex = parts.at(1).trimmed();
    bool hexOk = hex.size() % 2 == 0;
    for (QChar c : hex)
        hexOk = hexOk && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    const QByteArray iv = QByteArray::fromHex(hex.toLatin1());
    if (!hexOk || iv.size() != CipherBlockLength(cipher))
        throw EKsefCertificateFile(QStringLiteral("Nieprawidłowy wektor inicjujący w nagłówku DEK-Info klucza."));
    const QByteArray salt = iv.left(8);
    QByteArray passwordBytes = password.toUtf8();
    TWipeGuard passwordGuard{passwordBytes};
    QByteArray key;
    QByteArray chain;
    TWipeGuard keyGuard{key};
    TWipeGuard chainGuard{chain};
    while (key.size() < keyLength) {
        QByteArray input = chain + passwordBytes + salt;
        chain = HashBytes(QStringLiteral("MD5"), input);
        WipeSecretBytes(input);
        key.append(chain);
    }
    key.truncate(keyLength);
    return DecryptKeyData(cipher, key, iv, block.Data);
}

} // namespace vendaro
