/*
 * Keeps a list of named connection records in memory and turns it into INI text and back, with
 * encryption on the way to disk. Saving goes from the list through ToIniText, UTF-8 and
 * TFileEncryption to a file that is replaced in one step; loading runs the other way, checks the
 * bytes first and accepts unencrypted settings text too. Names are compared without regard to
 * letter case, both in the list and in the INI sections and keys. The escaping in ToIniText and
 * the unescaping in LoadFromIniText must change together, since the Format key in [General] is the
 * only sign that a file is escaped.
 */
#include "core/db/DbConnectionConfig.h"
#include "core/AppDataDirectory.h"
#include "core/FileEncryption.h"
#include "base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace vendaro {

namespace {

// LocateFile tests for this suffix and cuts it off by length to get the program name, so it must
// stay the same text that FileNameOf appends.
const QString& FileSuffix()
{
    static const QString suffix = QStringLiteral("_Polaczenia.dat");
    return suffix;
}

const QString& SectionPrefix()
{
    static const QString prefix = QStringLiteral("Connection:");
    return prefix;
}

// A provider option is stored as a key of its own behind this prefix, so the line Charset=UTF8
// becomes the key Option.Charset and cannot collide with Server or Port.
const QString& OptionPrefix()
{
    static const QString prefix = QStringLiteral("Option.");
    return prefix;
}

bool SameName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Files written since values are encoded say so in [General] ("Format=2");
// the values of files without it are read as they stand, as before.
constexpr QStringView kFormatKey = u"Format";
// LoadFromIniText compares with this text exactly; any other value makes it take the texts of the
// file without unescaping.
constexpr QStringView kEncodedFormat = u"2";

// Two places depend on this range: the encoder escapes these characters, and AddOrUpdate refuses
// them in names.
bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

// A value, name or option name as it goes into the INI text: "%", control
// characters and blanks at either end (which the reading trims) become "%XX"
// of their UTF-8 bytes, so that every text comes back byte for byte and no
// text can start a line of its own.
QString EncodeIniText(const QString& text)
{
    // Finds the stretch between the outer blanks. For a text of blanks only, first reaches the
    // end, so every character is escaped.
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace())
        ++first;
    qsizetype last = text.size();
    while (last > first && text.at(last - 1).isSpace())
        --last;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Escaping the percent sign itself keeps a literal %41 from being read back as A. The text
        // "50% " becomes 50%25%20, while blanks inside a text stay as they are.
        if (c == u'%' || IsControl(c) || i < first || i >= last) {
            // The uchar cast matters where char is signed, since a byte above 0x7F would otherwise
            // give a negative number. The padding keeps two digits, so a leading tab is %09 and a
            // trailing no-break space is %C2%A0.
            for (const char byte : QString(c).toUtf8())
                out += u'%' + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

// Collects bytes and decodes the UTF-8 once at the end, because one character may be spread over
// several escapes: %C4%85 gives the two bytes of a single letter.
QString DecodeIniText(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    QByteArray bytes;
    bytes.reserve(text.size());
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A percent sign without two hexadecimal digits after it is kept as a plain character, so
        // 100% and 5%x come back unchanged.
        if (text.at(i) == u'%' && i + 2 < text.size() && hex(text.at(i + 1)) >= 0 && hex(text.at(i + 2)) >= 0) {
            bytes += char(hex(text.at(i + 1)) * 16 + hex(text.at(i + 2)));
            i += 2;
        } else {
            qsizetype end = i + 1;
            // A surrogate pair has to be converted in one piece; half of it alone has no UTF-8
            // form.
            if (text.at(i).isHighSurrogate() && end < text.size())
                ++end;
            bytes += QStringView(text).mid(i, end - i).toUtf8();
            i = end - 1;
        }
    }
    return QString::fromUtf8(bytes);
}

// --- INI text, read as the program has always read it ---

struct TIniSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Keys; // in file order
};

// Walks the lines with one current section. Keys before the first header are dropped, and so are
// lines without an equals sign. Repeated keys are all kept in order; FindKey later takes the
// first.
std::vector<TIniSection> ParseIni(const QString& text)
{
    std::vector<TIniSection> sections;
    TIniSection* current = nullptr;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            bool seen = false;
            for (const TIniSection& s : sections)
                seen = seen || SameName(s.Name, name);
            // A section repeated later in the file is ignored with its keys.
            if (!seen) {
                sections.push_back(TIniSection{name, {}});
                // The vector may move its elements when it grows, so the pointer is taken again
                // after each push_back and not used across one.
                current = &sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        // The first equals sign separates key and value, so Password=a=b has the value a=b.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString key = line.left(eq);
        while (!key.isEmpty() && key.back().isSpace())
            key.chop(1);
        QString value = line.mid(eq + 1);
        qsizetype lead = 0;
        while (lead < value.size() && value.at(lead).isSpace())
            ++lead;
        current->Keys.emplace_back(key, value.mid(lead));
    }
    return sections;
}

const TIniSection* FindSection(const std::vector<TIniSection>& sections, const QString& name)
{
    for (const TIniSection& s : sections) {
        if (SameName(s.Name, name))
            return &s;
    }
    return nullptr;
}

const QString* FindKey(const TIniSection& section, const QString& key)
{
    for (const auto& kv : section.Keys) {
        if (SameName(kv.first, key))
            return &kv.second;
    }
    return nullptr;
}

// A missing key and a key with an empty value give the same empty text here; FindKey tells them
// apart.
QString ReadString(const TIniSection& section, const QString& key)
{
    const QString* value = FindKey(section, key);
    return value ? *value : QString();
}

// Takes decimal or 0x hexadecimal numbers, so 0x1F gives 31. Text that is not a number as a whole,
// such as 12a or an empty value, gives the default.
int ReadInteger(const TIniSection& section, const QString& key, int defaultValue)
{
    const QString* value = FindKey(section, key);
    if (!value)
        return defaultValue;
    const QString text = value->trimmed();
    bool ok = false;
    int result = 0;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        result = int(text.mid(2).toUInt(&ok, 16));
    else
        result = text.toInt(&ok, 10);
    return ok ? result : defaultValue;
}

// A number other than 0 is true. A word such as "true" is no number, so it gives the default.
bool ReadBool(const TIniSection& section, const QString& key, bool defaultValue)
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Text by its byte-order mark: UTF-8, UTF-16 LE or BE; UTF-8 without one.
QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.mid(2));
    }
    return QString::fromUtf8(bytes);
}

void AppendKey(QString& text, const QString& key, const QString& value)
{
    text += key + u'=' + EncodeIniText(value) + QStringLiteral("\r\n");
}

// A file without the encryption header is read as INI text. Text of an
// earlier version reads fine; bytes that are not text (a file cut or
// overwritten by something else) are no file of the program.
bool LooksLikeText(const QByteArray& bytes)
{
    // Checked before the test for zero bytes, because in UTF-16 each ASCII character brings one.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // A zero byte is valid UTF-8, so the decoder below would not reject it.
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString, so hasError means something only
    // after this line. Stateless makes a sequence cut off at the end count as an error too.
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace

QString TDbConnectionConfig::FileNameOf(const QString& exeFileName)
{
    return ProgramBaseName(exeFileName) + FileSuffix();
}

QString TDbConnectionConfig::DefaultFileName(const QString& exeFileName)
{
    return DataFilePath(FileNameOf(exeFileName), exeFileName);
}

// For C:/App/Sklep_Polaczenia.dat the program path handed to FindDataFile is C:/App/Sklep.exe;
// neither this path nor the given one has to exist here.
QString TDbConnectionConfig::LocateFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // The length test also turns away a name that is nothing but the suffix, which would leave the
    // program without a base name.
    if (name.size() <= FileSuffix().size() || !name.endsWith(FileSuffix(), Qt::CaseInsensitive))
        return fileName;
    // Only the program's folder and base name matter for finding its data; the
    // suffix keeps a base name with dots whole.
    const QString program = QDir(info.path()).filePath(name.left(name.size() - FileSuffix().size()) + QStringLiteral(".exe"));
    const QString found = FindDataFile(name, program);
    return found.isEmpty() ? fileName : found;
}

TDbConnectionParams TDbConnectionConfig::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EArgumentError(Format("Indeks listy poza zakresem (%d).", index));
    return FConnections[size_t(index)];
}

int TDbConnectionConfig::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (SameName(FConnections[size_t(i)].Name, name))
            return i;
    }
    return -1;
}

bool TDbConnectionConfig::Find(const QString& name, TDbConnectionParams& params) const
{
    const int index = IndexOf(name);
    if (index < 0) {
        params = TDbConnectionParams();
        return false;
    }
    params = FConnections[size_t(index)];
    return true;
}

bool TDbConnectionConfig::GetDefault(TDbConnectionParams& params) const { return Find(FDefaultName, params); }

// Stores the spelling of the list, not the caller's: "sklep" selects the connection "Sklep" and is
// kept as "Sklep".
void TDbConnectionConfig::SetDefaultName(const QString& name)
{
    if (name.isEmpty()) {
        FDefaultName.clear();
        return;
    }
    const int index = IndexOf(name);
    if (index < 0)
        throw EDbConnectionConfig(Format("Połączenie \"%s\" nie istnieje.", name));
    FDefaultName = FConnections[size_t(index)].Name;
}

// Both checks throw before anything changes, so a refused record leaves the list and the default
// as they were.
void TDbConnectionConfig::AddOrUpdate(const TDbConnectionParams& params)
{
    if (params.Name.trimmed().isEmpty() || params.Name.contains(u'[') || params.Name.contains(u']'))
        throw EDbConnectionConfig(Format(
            "Nieprawidłowa nazwa połączenia \"%s\". Nazwa nie może być pusta ani zawierać znaków [ ].", params.Name));
    if (std::any_of(params.Name.cbegin(), params.Name.cend(), IsControl))
        throw EDbConnectionConfig(Format(
            "Nieprawidłowa nazwa połączenia \"%s\". Nazwa nie może zawierać znaków sterujących (np. końca wiersza).",
            params.Name));
    const int index = IndexOf(params.Name);
    // Replacing in place keeps the order, which counts because Delete and LoadFromIniText fall
    // back to the first entry as the default.
    if (index >= 0)
        FConnections[size_t(index)] = params;
    else
        FConnections.push_back(params);
    if (FDefaultName.isEmpty())
        FDefaultName = params.Name;
}

void TDbConnectionConfig::Delete(const QString& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return;
    FConnections.erase(FConnections.begin() + index);
    // Deleting the default hands that role to the first remaining connection, or to none when the
    // list is now empty. Deleting another connection leaves the default alone.
    if (SameName(name, FDefaultName))
        FDefaultName = FConnections.empty() ? QString() : FConnections.front().Name;
}

void TDbConnectionConfig::GetNames(QStringList& list) const
{
    list.clear();
    list.reserve(Count());
    for (const TDbConnectionParams& p : FConnections)
        list << p.Name;
}

void TDbConnectionConfig::Clear()
{
    FConnections.clear();
    FDefaultName.clear();
}

// Builds [General] and then one section per record, in list order. The password stands readable in
// this text; encryption comes only in SaveToFile.
QString TDbConnectionConfig::ToIniText() const
{
    QString text;
    text += QStringLiteral("[General]\r\n");
    AppendKey(text, QStringLiteral("Default"), FDefaultName);
    AppendKey(text, kFormatKey.toString(), kEncodedFormat.toString());
    text += QStringLiteral("\r\n");
    for (const TDbConnectionParams& p : FConnections) {
        text += u'[' + SectionPrefix() + EncodeIniText(p.Name) + QStringLiteral("]\r\n");
        AppendKey(text, QStringLiteral("Provider"), p.Provider);
        AppendKey(text, QStringLiteral("Server"), p.Server);
        AppendKey(text, QStringLiteral("Port"), QString::number(p.Port));
        AppendKey(text, QStringLiteral("Database"), p.Database);
        AppendKey(text, QStringLiteral("UserName"), p.UserName);
        AppendKey(text, QStringLiteral("Password"), p.Password);
        AppendKey(text, QStringLiteral("WindowsAuthentication"), p.WindowsAuthentication ? QStringLiteral("1")
                                                                                         : QStringLiteral("0"));
        // The line end after the last option yields an empty last piece, which has no equals sign
        // and is skipped below.
        const QStringList options = p.SpecificOptions.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        for (const QString& line : options) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue; // no name: nothing to store it under
            AppendKey(text, OptionPrefix() + EncodeIniText(line.left(eq)), line.mid(eq + 1));
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TDbConnectionConfig::LoadFromIniText(const QString& text)
{
    Clear();
    const std::vector<TIniSection> sections = ParseIni(text);
    const TIniSection* general = FindSection(sections, QStringLiteral("General"));
    // Read without decoding, since this value decides whether decoding applies at all. Without the
    // marker a stored 100%25 stays 100%25; with it the value is 100%.
    const bool encoded = general && ReadString(*general, kFormatKey.toString()).trimmed() == kEncodedFormat;
    auto decode = [encoded](const QString& value) { return encoded ? DecodeIniText(value) : value; };
    auto read = [&](const TIniSection& section, const QString& key) { return decode(ReadString(section, key)); };
    for (const TIniSection& section : sections) {
        if (!section.Name.startsWith(SectionPrefix(), Qt::CaseInsensitive))
            continue;
        TDbConnectionParams p;
        p.Name = decode(section.Name.mid(SectionPrefix().size()));
        p.Provider = read(section, QStringLiteral("Provider"));
        p.Server = read(section, QStringLiteral("Server"));
        p.Port = ReadInteger(section, QStringLiteral("Port"), 0);
        p.Database = read(section, QStringLiteral("Database"));
        p.UserName = read(section, QStringLiteral("UserName"));
        p.Password = read(section, QStringLiteral("Password"));
        // Without this key the result is true only for SQL Server with an empty user name, so
        // Provider and UserName must be read before it. A stored 0 or 1 overrides that.
        p.WindowsAuthentication = ReadBool(section, QStringLiteral("WindowsAuthentication"),
                                           SameName(p.Provider, QStringLiteral("SQL Server")) && p.UserName.isEmpty());
        // Rebuilds the options text with CR LF after each line, the form that ToIniText splits
        // again. Options repeated in a section are all kept, unlike the single keys above.
        for (const auto& kv : section.Keys) {
            if (kv.first.startsWith(OptionPrefix(), Qt::CaseInsensitive))
                p.SpecificOptions += decode(kv.first.mid(OptionPrefix().size())) + u'=' + decode(kv.second)
                    + QStringLiteral("\r\n");
        }
        // The first section of a name wins.
        if (IndexOf(p.Name) < 0)
            FConnections.push_back(p);
    }
    QString defaultName;
    if (general)
        defaultName = read(*general, QStringLiteral("Default"));
    // A default that is empty or not in the list falls back to the first connection. A match takes
    // the spelling of the list.
    const int index = defaultName.isEmpty() ? -1 : IndexOf(defaultName);
    if (index >= 0)
        FDefaultName = FConnections[size_t(index)].Name;
    else if (!FConnections.empty())
        FDefaultName = FConnections.front().Name;
}

bool TDbConnectionConfig::HasReadableForm(const QByteArray& bytes)
{
    return TFileEncryption::IsEncrypted(bytes) || LooksLikeText(bytes);
}

void TDbConnectionConfig::LoadFromFile(const QString& fileName)
{
    // Clearing first means that a failure in reading or decrypting leaves an empty list, not the
    // previous one.
    Clear();
    if (!QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDbConnectionConfig(Format("Nie można odczytać pliku \"%s\": %s", fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();
    // Bytes that are no settings text would read as an empty list, which the
    // next save would then replace.
    if (!HasReadableForm(bytes)) {
        bytes.fill('\0');
        throw EDbConnectionConfig(Format("Nie można odczytać pliku \"%s\": %s", fileName,
                                         QStringLiteral("plik nie jest zaszyfrowanym plikiem połączeń ani tekstem ustawień")));
    }
    // Settings text skips this step and goes to the parser as it stands; the next SaveToFile
    // writes it encrypted.
    if (TFileEncryption::IsEncrypted(bytes))
        bytes = TFileEncryption::Decrypt(bytes);
    LoadFromIniText(DecodeText(bytes));
    // The bytes may contain passwords, so this buffer is overwritten once parsing is done, as it
    // is before the exception above.
    bytes.fill('\0');
}

void TDbConnectionConfig::SaveToFile(const QString& fileName) const
{
    const QFileInfo info(fileName);
    // A name without a slash has no folder to create and is taken relative to the current
    // directory.
    if (fileName.contains(u'/')) {
        const QString folder = info.path();
        if (!QDir().mkpath(folder))
            throw EDbConnectionConfig(Format("Nie można utworzyć katalogu \"%s\".", folder));
    }
    // Holds the passwords in readable form, so it is zeroed as soon as Encrypt has built the
    // container from it.
    QByteArray plain = ToIniText().toUtf8();
    const QByteArray container = TFileEncryption::Encrypt(plain);
    plain.fill('\0');
    // Written beside the target and renamed over it, so that a reader never sees
    // half a file and a failure leaves the old file and no side file.
    QSaveFile file(fileName);
    // The steps stop at the first failure, a short write included, so commit replaces the old file
    // only after the whole container has been written.
    if (!file.open(QIODevice::WriteOnly) || file.write(container) != container.size() || !file.commit()) {
        // Copied before cancelWriting, so that the message still tells of the failed step.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EDbConnectionConfig(Format("Nie można zapisać pliku \"%s\": %s", fileName, reason));
    }
}

} // namespace vendaro
