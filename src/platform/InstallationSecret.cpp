/*
 * Loads two 32-byte tables from a small text file and creates that file with random content when
 * its path is still free. ReadInstallationSecret works out the path, calls CreateSecretFile if
 * nothing is there, and then parses what is on disk instead of using the bytes just generated. A
 * program that lost the race to create the file therefore ends up with the winner's tables.
 * Buffers that held the secret are overwritten after use, and failures to create, open or parse
 * the file are raised as EInstallationSecret.
 */
#include "platform/InstallationSecret.h"
#include "base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendaro {

namespace {

constexpr int TableSize = 32;
// A secret file is two lines of hexadecimal digits; anything far longer is not one.
constexpr qint64 MaxFileSize = 4096;

QString SystemMessage(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

[[noreturn]] void RaiseCreate(const QString& path, int code)
{
    throw EInstallationSecret(Format("Nie można utworzyć pliku klucza instalacji \"%s\": %s", path, SystemMessage(code)));
}

bool WriteAll(int fd, const QByteArray& data)
{
    // write may take fewer bytes than asked, so the loop moves on by what was accepted and repeats
    // a call that a signal interrupted. On false, errno still holds the reason for the caller.
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Creates the file with new random tables unless it exists. The content is
// written to a private side file first and then linked under the final name,
// so that a program starting at the same moment never reads a half-written
// file, and an existing secret is never replaced.
void CreateSecretFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath returns only true or false, so the reason comes from errno, or EACCES when errno is
    // zero.
    if (!QDir().mkpath(folder))
        RaiseCreate(path, errno ? errno : EACCES);

    unsigned char random[2 * TableSize];
    if (RAND_bytes(random, sizeof random) != 1)
        throw EInstallationSecret(Format("Nie można utworzyć pliku klucza instalacji \"%s\": brak danych losowych.", path));
    // 64 digits and a line feed for each table, 130 bytes in all.
    QByteArray content = QByteArray(reinterpret_cast<const char*>(random), TableSize).toHex() + '\n'
                       + QByteArray(reinterpret_cast<const char*>(random) + TableSize, TableSize).toHex() + '\n';
    OPENSSL_cleanse(random, sizeof random);

    // mkstemp writes the chosen name over the six X characters, so `side` names the real file
    // afterwards. It lies beside the target because a hard link cannot cross file systems.
    QByteArray side = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(side.data()); // created with mode 0600
    if (fd < 0) {
        const int code = errno;
        content.fill('\0');
        RaiseCreate(path, code);
    }
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may change errno.
    const int writeError = errno;
    ::close(fd);
    content.fill('\0');
    if (!written) {
        ::unlink(side.constData());
        RaiseCreate(path, writeError);
    }
    const QByteArray target = QFile::encodeName(path);
    int rc = ::link(side.constData(), target.constData());
    int code = errno;
    if (rc != 0 && code != EEXIST) {
        // File systems without hard links: a rename that never replaces.
        rc = ::renameat2(AT_FDCWD, side.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        code = errno;
    }
    ::unlink(side.constData());
    // EEXIST counts as success: another program has put its secret in place, and the caller reads
    // that one.
    if (rc != 0 && code != EEXIST)
        RaiseCreate(path, code);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ReadTable(const QByteArray& hex, std::array<unsigned char, 32>& table)
{
    if (hex.size() != 2 * TableSize)
        return false;
    for (int i = 0; i < TableSize; ++i) {
        const int hi = HexValue(hex[2 * i]);
        const int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127.
        table[size_t(i)] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

TInstallationSecretTables::~TInstallationSecretTables()
{
    // A plain fill of an object about to die may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(First.data(), First.size());
    OPENSSL_cleanse(Second.data(), Second.size());
}

QString InstallationSecretFileName()
{
    const QString named = qEnvironmentVariable(InstallationSecretVariable).trimmed();
    if (!named.isEmpty())
        return named;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Halvo Software/Vendaro-instalacja.key");
}

void ReadInstallationSecret(TInstallationSecretTables& tables)
{
    const QString path = InstallationSecretFileName();
    if (!QFileInfo::exists(path))
        CreateSecretFile(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInstallationSecret(Format("Nie można odczytać pliku klucza instalacji \"%s\": %s", path, file.errorString()));
    // One byte above the limit is requested, so an oversized file shows up as 4097 bytes without
    // being read whole.
    QByteArray content = file.read(MaxFileSize + 1);
    file.close();
    // simplified() turns line ends and runs of blanks into single spaces and trims the ends, so
    // CRLF or a missing last line feed does no harm.
    const QList<QByteArray> lines = content.simplified().split(' ');
    // The count is checked before the lines are indexed. When the second line is bad,
    // `tables.First` has already been filled although the call raises.
    const bool ok = content.size() <= MaxFileSize && lines.size() == 2 && ReadTable(lines[0], tables.First)
                 && ReadTable(lines[1], tables.Second);
    content.fill('\0');
    if (!ok)
        throw EInstallationSecret(Format("Plik klucza instalacji \"%s\" jest uszkodzony.", path));
}

} // namespace vendaro
