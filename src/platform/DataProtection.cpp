/*
 * Encrypts small pieces of data with AES-256-GCM under a key file private to the user, and keeps
 * the results as values in an INI settings file. Saving goes through ProtectBytes, which creates
 * the key file when there is none; loading goes through TryUnprotectBytes, which only reads it.
 * The entropy given when saving must be given again when loading. The two file paths are shared by
 * the whole process and guarded by one mutex.
 */
#include "platform/DataProtection.h"

#include "base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendaro {

namespace {

// Blob: magic "HVDP", version 1, 12-byte nonce, 16-byte tag, ciphertext.
constexpr char Magic[] = {'H', 'V', 'D', 'P'};
constexpr int MagicSize = 4;
constexpr char Version = 1;
// With these sizes the nonce starts at byte 5, the tag at 17 and the ciphertext at 33, so 33 bytes
// is the shortest valid blob.
constexpr int HeaderSize = MagicSize + 1;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr int KeySize = 32;

// Guards the two paths below, not the files they name. It is not recursive, so a function that
// holds it must not call another that takes it.
std::mutex gLock;
QString gKeyFile;      // empty: the default
QString gSettingsFile; // empty: the default

const QString ProtectError = QStringLiteral("Nie można zaszyfrować danych kontem użytkownika: ");

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The key, or an exception with the reason. Only a regular file of 32 bytes,
// owned by this user and closed to everybody else, is accepted.
bool ReadKey(const QString& path, QByteArray& key, QString& reason)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link in the key's place an error. The checks below use the open
    // descriptor, so they concern the same file that is then read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemError(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    // The mask 077 covers the group and other permissions: mode 0600 passes, while 0640 leaves 040
    // and is refused.
    if (::fstat(fd, &st) != 0)
        reason = SystemError(errno);
    else if (!S_ISREG(st.st_mode) || st.st_size != KeySize)
        reason = Format(QStringLiteral("plik klucza %s jest uszkodzony"), path);
    else if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        reason = Format(QStringLiteral("plik klucza %s jest dostępny dla innych użytkowników"), path);
    else
        ok = true;
    if (ok) {
        key.resize(KeySize);
        ssize_t got = 0;
        // read may return fewer bytes than asked or be interrupted by a signal, so it is repeated
        // until the key is full, the file ends or an error occurs.
        while (got < KeySize) {
            const ssize_t n = ::read(fd, key.data() + got, size_t(KeySize - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got != KeySize) {
            // A partly read key is still secret material, so it is wiped before the array is
            // emptied.
            WipeBytes(key);
            key.clear();
            reason = Format(QStringLiteral("plik klucza %s jest uszkodzony"), path);
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

// A new random key, written to a private temporary file and linked into place,
// so that of two programs starting together one key wins and both use it.
bool CreateKey(const QString& path, QString& reason)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        reason = Format(QStringLiteral("nie można utworzyć folderu %s"), info.absolutePath());
        return false;
    }
    QByteArray key(KeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KeySize) != 1) {
        reason = QStringLiteral("brak liczb losowych");
        return false;
    }
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
    // The process id keeps two programs' temporary files apart, and O_EXCL refuses a name that
    // already exists. Mode 0600 is what ReadKey will later insist on.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = SystemError(errno);
        WipeBytes(key);
        return false;
    }
    // The key has to be on disk before it gets its final name, or a crash could leave an empty key
    // file there.
    bool ok = ::write(fd, key.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    if (!ok)
        reason = SystemError(errno);
    ::close(fd);
    WipeBytes(key);
    // link fails when the name exists, where rename would overwrite the other program's key and
    // make its data unreadable. EEXIST therefore counts as success: the caller reads the winner's
    // key.
    if (ok && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST) {
        reason = SystemError(errno);
        ok = false;
    }
    ::unlink(temp.constData());
    return ok;
}

bool LoadOrCreateKey(QByteArray& key, QString& reason)
{
    const QString path = DataProtectionKeyFile();
    if (ReadKey(path, key, reason))
        return true;
    // A key file that exists but was refused is not replaced, since the data encrypted with it
    // would be lost. exists() follows links, so a dangling one needs the separate test.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    if (!CreateKey(path, reason))
        return false;
    // Read back from the file instead of keeping the generated bytes, as the key now in place may
    // be the other program's.
    return ReadKey(path, key, reason);
}

// These bytes are authenticated but not encrypted. The entropy is not stored in the blob, so
// another entropy makes decryption fail.
QByteArray AdditionalData(const QByteArray& header, const QByteArray& entropy)
{
    return header + entropy;
}

QString SettingsGroup(const QString& keyPath)
{
    QString group = keyPath;
    // QSettings separates groups by a slash, so a path like A\B becomes group B inside A.
    group.replace(u'\\', u'/');
    return group;
}

} // namespace

QString DataProtectionKeyFile()
{
    std::lock_guard guard(gLock);
    if (!gKeyFile.isEmpty())
        return gKeyFile;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/ochrona-danych.key");
}

void SetDataProtectionKeyFile(const QString& path)
{
    // An empty path brings back the default.
    std::lock_guard guard(gLock);
    gKeyFile = path;
}

QString ProtectedValueSettingsFile()
{
    std::lock_guard guard(gLock);
    if (!gSettingsFile.isEmpty())
        return gSettingsFile;
    // Created only to learn where Qt puts the user's INI file; nothing is read from it here.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"),
                             QStringLiteral("Vendaro"));
    return settings.fileName();
}

void SetProtectedValueSettingsFile(const QString& path)
{
    std::lock_guard guard(gLock);
    gSettingsFile = path;
}

void WipeBytes(QByteArray& bytes)
{
    // OPENSSL_cleanse is not optimised away as a plain memset before release may be. data()
    // detaches first, so another QByteArray sharing the contents keeps them.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

// Returns header, nonce, tag and ciphertext in one array, 33 bytes longer than the data; empty
// data gives a blob of just those 33. Raises EWindowsDataProtection when there is no usable key or
// the encryption fails.
QByteArray ProtectBytes(const QByteArray& data, const QByteArray& entropy)
{
    QByteArray key;
    QString reason;
    if (!LoadOrCreateKey(key, reason))
        throw EWindowsDataProtection(ProtectError + reason);

    QByteArray header(Magic, MagicSize);
    header.append(Version);
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    QByteArray tag(TagSize, '\0');
    QByteArray cipher(data.size(), Qt::Uninitialized);
    const QByteArray aad = AdditionalData(header, entropy);

    // A fresh nonce for each call, because GCM loses its protection when one repeats under the
    // same key. Equal data thus gives different blobs.
    bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), NonceSize) == 1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The update without an output buffer feeds in the additional data, which must come before the
    // data itself.
    ok = ok && ctx
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size()))
            == 1;
    if (ok && !data.isEmpty())
        ok = EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                               reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()))
            == 1;
    // GCM adds no padding, so the final call writes no further bytes; the tag can be fetched only
    // after it.
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + data.size(), &length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Done before the throw, so the key is wiped on failure as well.
    WipeBytes(key);
    if (!ok)
        throw EWindowsDataProtection(ProtectError + QStringLiteral("błąd szyfrowania AES-GCM"));
    return header + nonce + tag + cipher;
}

// Gives one plain false for a foreign blob, a missing key, wrong entropy or altered contents, and
// data is then empty.
bool TryUnprotectBytes(const QByteArray& blob, const QByteArray& entropy, QByteArray& data)
{
    data.clear();
    // The length is tested first, so the fixed positions read below all lie within the blob.
    if (blob.size() < HeaderSize + NonceSize + TagSize || !blob.startsWith(QByteArray(Magic, MagicSize))
        || blob.at(MagicSize) != Version)
        return false;
    QByteArray key;
    QString reason;
    // Reading never makes a key: without one nothing could be opened anyway.
    if (!ReadKey(DataProtectionKeyFile(), key, reason))
        return false;

    const QByteArray header = blob.left(HeaderSize);
    const QByteArray nonce = blob.mid(HeaderSize, NonceSize);
    QByteArray tag = blob.mid(HeaderSize + NonceSize, TagSize);
    const QByteArray cipher = blob.mid(HeaderSize + NonceSize + TagSize);
    const QByteArray aad = AdditionalData(header, entropy);
    QByteArray plain(cipher.size(), Qt::Uninitialized);

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    bool ok = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size()))
            == 1;
    if (ok && !cipher.isEmpty())
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                               reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()))
            == 1;
    // The expected tag must be set before the final call, which is where it is compared; until
    // that succeeds the decrypted bytes are unverified and must not be handed out.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + cipher.size(), &length) == 1;
    EVP_CIPHER_CTX_free(ctx);
    WipeBytes(key);
    if (!ok) {
        WipeBytes(plain);
        return false;
    }
    data = plain;
    WipeBytes(plain);
    return true;
}

TProtectedRegistryValue TProtectedRegistryValue::Make(const QString& keyPath, const QString& valueName,
                                                      const QByteArray& entropy)
{
    TProtectedRegistryValue value;
    value.FKey = keyPath;
    while (value.FKey.endsWith(u'\\'))
        value.FKey.chop(1);
    value.FValueName = valueName;
    // This constructor copies the bytes, so the value does not depend on a buffer that the caller
    // may wipe or release.
    value.FEntropy = QByteArray(entropy.constData(), entropy.size());
    return value;
}

// Tells only that a value is stored, not that it can be decrypted.
bool TProtectedRegistryValue::Exists() const
{
    const QSettings settings(ProtectedValueSettingsFile(), QSettings::IniFormat);
    return settings.contains(SettingsGroup(FKey) + u'/' + FValueName);
}

bool TProtectedRegistryValue::LoadText(QString& text) const
{
    text.clear();
    const QString name = SettingsGroup(FKey) + u'/' + FValueName;
    QByteArray blob;
    {
        // The inner scope closes this QSettings before Clear opens its own on the same file.
        const QSettings settings(ProtectedValueSettingsFile(), QSettings::IniFormat);
        if (!settings.contains(name))
            return false;
        blob = settings.value(name).toByteArray();
    }
    QByteArray plain;
    if (!TryUnprotectBytes(blob, FEntropy, plain)) {
        // A blob that cannot be opened is deleted, so loading can change the settings file
        // although the method is const.
        Clear();
        return false;
    }
    text = QString::fromUtf8(plain);
    WipeBytes(plain);
    return true;
}

void TProtectedRegistryValue::SaveSecretText(QString text) const
{
    // The local copy is blanked whether or not SaveText throws.
    try {
        SaveText(text);
    } catch (...) {
        text.fill(u'\0');
        throw;
    }
    text.fill(u'\0');
}

void TProtectedRegistryValue::SaveText(const QString& text) const
{
    QByteArray plain = text.toUtf8();
    QByteArray blob;
    // The UTF-8 copy is wiped on both paths, before the settings file is touched.
    try {
        blob = ProtectBytes(plain, FEntropy);
    } catch (...) {
        WipeBytes(plain);
        throw;
    }
    WipeBytes(plain);

    const QString file = ProtectedValueSettingsFile();
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(SettingsGroup(FKey) + u'/' + FValueName, blob);
    // Forces the write now, so that status() reports its outcome; otherwise a failure would
    // surface only after this method had returned.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EWindowsDataProtection(Format(QStringLiteral("Nie można zapisać danych w ustawieniach (%s)."), FKey));
}

void TProtectedRegistryValue::Clear() const
{
    const QString name = SettingsGroup(FKey) + u'/' + FValueName;
    QSettings settings(ProtectedValueSettingsFile(), QSettings::IniFormat);
    // With nothing stored the file is left alone, so clearing twice does no harm.
    if (!settings.contains(name))
        return;
    settings.remove(name);
    settings.sync();
}

} // namespace vendaro
