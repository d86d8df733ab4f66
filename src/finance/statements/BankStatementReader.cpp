/*
 * Turns a bank statement file into TBankStatements. ReadStatementFile refuses what is missing, too
 * large or unreadable, DecodeStatementBytes makes text of the bytes, and ParseStatementText picks
 * the MT940 reader or the CSV parser. For MT940, TMt940Reading takes one line at a time and keeps
 * a field open until the next tag or the end of the block shows it is complete; ApplyField then
 * writes it into the current statement. Finish gives the operations their keys and moves the
 * statement to Result, so it must also run after the last line. A malformed balance or operation
 * line throws, and the caller then gets no statements at all.
 */
#include "finance/statements/BankStatementReader.h"

#include "base/Format.h"
#include "finance/statements/BankCsvParser.h"
#include "finance/statements/BankOperationDetails.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>

namespace vendaro {

namespace {

// Raised by ParseMt940 when no statement came out of the text, for instance when it holds a
// reference but neither an operation nor a balance.
const QString kNoMt940Message = QStringLiteral(
    "Plik nie zawiera wyciągu w formacie MT940 (brak pól :20:, :25:, :61:). Pobierz z banku wyciąg w formacie "
    "MT940.");

// Leading spaces stay, so an indented ":61:" does not match the tag pattern and counts as a
// continuation line.
QString TrimEnd(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return end == line.size() ? line : line.left(end);
}

// The working state of one MT940 text.
class TMt940Reading {
public:
    TBankStatements Result;

    void Line(const QString& rawLine);
    void Finish();

private:
    TBankStatement FStatement;
    // True from the first tag line until Finish; it tells a statement being read from the gap
    // between two statements.
    bool FStarted = false;
    // The tag of the open field; empty means no field is open, and ApplyField then does nothing.
    QString FTag;
    // The open field's text: first what followed the tag on its own line, then the continuation
    // lines.
    QStringList FLines;
    // Finish does not reset this counter, so the operations of all statements in one text share
    // it.
    TOperationKeyCounter FKeys;

    void ApplyField();
    void GiveKeys();
};

void TMt940Reading::Line(const QString& rawLine)
{
    // A tag is two digits and an optional capital letter: ":60F:C240301PLN100,00" gives the tag
    // "60F" and the text "C240301PLN100,00".
    static const QRegularExpression tagLine = CompiledPattern(QStringLiteral(R"(^:(\d{2}[A-Z]?):(.*)$)"));
    QString line = TrimEnd(rawLine);
    if (line.startsWith(u'{')) {
        // Only the text block {4: carries fields; {1:}, {2:}, {3:} are headers.
        const qsizetype at = line.indexOf(QStringLiteral("{4:"));
        // Nothing follows the block mark on this line, or it is a header line; the fields start on
        // a later line.
        if (at < 0 || at + 3 >= line.size())
            return;
        // "{4::20:ABC" becomes ":20:ABC" and goes on as an ordinary tag line.
        line = line.mid(at + 3);
    }
    // The end of the text block. A line such as "- opłata" does not match and stays part of the
    // open field.
    if (line == u"-" || line.startsWith(QStringLiteral("-}"))) {
        Finish();
        return;
    }
    const QRegularExpressionMatch match = tagLine.match(line);
    if (match.hasMatch()) {
        // The previous field is known to be complete only now. It must be applied before the check
        // below, which asks whether the statement already has operations or an opening balance.
        ApplyField();
        const QString tag = match.captured(1);
        // A new :20: closes a statement that has no "-" line at its end. While the statement has
        // neither operations nor an opening balance, it just replaces the reference.
        if (FStarted && tag == u"20" && (!FStatement.Operations.isEmpty() || FStatement.HasOpening))
            Finish();
        // Set after Finish, which clears it.
        FStarted = true;
        FTag = tag;
        FLines = QStringList{match.captured(2)};
        return;
    }
    // Lines before the first tag or after the end of a block belong to no field and are dropped.
    if (!FTag.isEmpty() && !line.isEmpty())
        FLines << line;
}

// Writes the open field into the current statement by its tag and closes it; a tag not named here
// is dropped. Balances, the account and the numbers use the first line, while :61: and :86: hand
// over all lines.
void TMt940Reading::ApplyField()
{
    if (FTag.isEmpty())
        return;
    const QString first = FLines.isEmpty() ? QString() : FLines.first();
    if (FTag == u"20") {
        FStatement.Reference = first.trimmed();
    } else if (FTag == u"25") {
        FStatement.Account = NormalizeBankAccountNumber(first);
    } else if (FTag == u"28C" || FTag == u"28") {
        FStatement.Number = first.trimmed();
    } else if (FTag == u"60F" || FTag == u"60M") {
        FStatement.CurrencyCode.clear();
        const TStatementBalance balance = ParseStatementBalance(first);
        FStatement.OpeningDate = balance.Date;
        FStatement.CurrencyCode = balance.CurrencyCode;
        FStatement.OpeningBalance = balance.Amount;
        FStatement.HasOpening = true;
    } else if (FTag == u"62F" || FTag == u"62M") {
        const TStatementBalance balance = ParseStatementBalance(first);
        FStatement.ClosingDate = balance.Date;
        // The currency of the opening balance wins; the closing one fills in where no opening
        // balance gave a currency.
        if (FStatement.CurrencyCode.isEmpty())
            FStatement.CurrencyCode = balance.CurrencyCode;
        FStatement.ClosingBalance = balance.Amount;
        FStatement.HasClosing = true;
    } else if (FTag == u"61") {
        TBankOperation operation;
        ParseOperationLine(FLines, operation);
        FStatement.Operations.append(std::move(operation));
    } else if (FTag == u"86") {
        // One details field per operation: a second one is not read.
        if (!FStatement.Operations.isEmpty() && FStatement.Operations.last().Details.isEmpty())
            ParseDetails(FLines, FStatement.Operations.last());
    }
    // With the tag cleared, a second call does nothing, so Finish may call ApplyField right after
    // Line did.
    FTag.clear();
    FLines.clear();
}

// Must wait until the statement is complete, because an :86: field can still add details to an
// operation after its :61: line was read.
void TMt940Reading::GiveKeys()
{
    for (TBankOperation& operation : FStatement.Operations) {
        // Import looks these keys up to recognise operations already stored. Changing the parts,
        // their order or their format would make files imported before look new.
        const QString keyText = QStringList{FStatement.Account,
                                            OperationKeyDate(operation.ValueDate),
                                            OperationKeyDate(operation.BookingDate),
                                            OperationKeyAmount(operation.Amount),
                                            operation.Reference,
                                            operation.BankReference,
                                            operation.Title,
                                            operation.CounterpartyAccount}
                                    .join(u'|');
        operation.Key = FKeys.Next(keyText);
    }
}

// Runs at the end of a block, at a :20: that starts another statement and after the last line.
// Without a started statement it adds nothing, so repeated calls do no harm. A statement with no
// operation and no balance is dropped.
void TMt940Reading::Finish()
{
    ApplyField();
    if (FStarted && (!FStatement.Operations.isEmpty() || FStatement.HasOpening || FStatement.HasClosing)) {
        GiveKeys();
        Result.append(std::move(FStatement));
    }
    // Starts the next statement from empty fields, whether the last one was moved out or dropped.
    FStatement = TBankStatement();
    FStarted = false;
}

// An unnamed bank and the name "CSV" both give plain "CSV", so "CSV (CSV)" cannot appear.
QString FormatName(const QString& bank)
{
    if (bank.isEmpty() || bank == u"CSV")
        return QStringLiteral("CSV");
    return QStringLiteral("CSV (") + bank + u')';
}

} // namespace

// Sets `format` only when parsing succeeds; after an exception it keeps the caller's value.
TBankStatements ReadStatementFile(const QString& fileName, QString& format)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        throw EBankStatementError(Format(QStringLiteral("Plik %s nie istnieje."), fileName));
    // The limit itself is allowed: 52,428,800 bytes pass, one more is refused.
    if (info.size() > kMaxStatementFileBytes)
        throw EBankStatementError(
            Format(QStringLiteral("Plik %s jest za duży na wyciąg bankowy (ponad 50 MB)."), fileName));
    // Qt refuses a folder with a text of its own; the user gets the system's reason.
    if (info.isDir())
        throw EBankStatementError(
            Format(QStringLiteral("Nie można odczytać pliku %s: %s"), fileName, qt_error_string(EISDIR)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EBankStatementError(
            Format(QStringLiteral("Nie można odczytać pliku %s: %s"), fileName, file.errorString()));
    // One read of at most one byte past the limit, so a file that grew since
    // its size was taken is refused too.
    const QByteArray bytes = file.read(kMaxStatementFileBytes + 1);
    // A failed read also returns an empty array, so without this check it would be parsed as an
    // empty file.
    if (file.error() != QFileDevice::NoError)
        throw EBankStatementError(
            Format(QStringLiteral("Nie można odczytać pliku %s: %s"), fileName, file.errorString()));
    if (bytes.size() > kMaxStatementFileBytes)
        throw EBankStatementError(
            Format(QStringLiteral("Plik %s jest za duży na wyciąg bankowy (ponad 50 MB)."), fileName));
    file.close();
    return ParseStatementText(DecodeStatementBytes(bytes), format);
}

// Tries strict UTF-8 first, because Windows-1250 text with Polish letters rarely passes as UTF-8:
// "ą" is the single byte B9 there, which cannot start a UTF-8 character.
QString DecodeStatementBytes(const QByteArray& bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    // Stateless makes a character cut off at the end of the bytes count as an error instead of
    // being kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result is assigned to `text`, so hasError must be asked
    // after this line.
    QString text = utf8.decode(rest);
    if (!utf8.hasError() && !text.contains(QChar::ReplacementCharacter))
        return text;
    return DecodeCodePage(rest.toByteArray(), TCodePage::Windows1250);
}

TBankStatements ParseStatementText(const QString& text, QString& format)
{
    if (IsMt940Text(text)) {
        // Parsed before `format` is set, so a failure leaves `format` untouched.
        TBankStatements statements = ParseMt940(text);
        format = QStringLiteral("MT940");
        return statements;
    }
    QString bank;
    TBankStatements statements = TBankCsvParser::Parse(text, bank);
    format = FormatName(bank);
    return statements;
}

// Both patterns must match, which keeps a CSV with a stray tag-like text from being taken for
// MT940.
bool IsMt940Text(const QString& text)
{
    static const QRegularExpression header = CompiledPattern(QStringLiteral(R"((^|[\r\n{]):(20|25):)"));
    static const QRegularExpression body = CompiledPattern(QStringLiteral(R"((^|[\r\n]):(61|60F|60M):)"));
    return header.match(text).hasMatch() && body.match(text).hasMatch();
}

TBankStatements ParseMt940(const QString& text)
{
    TMt940Reading reading;
    for (const QString& line : SplitStatementLines(text))
        reading.Line(line);
    reading.Finish();
    if (reading.Result.isEmpty())
        throw EBankStatementError(kNoMt940Message);
    // The move is spelled out because returning a member of a local object would copy it.
    return std::move(reading.Result);
}

// Reads YYMMDD with the century fixed at 2000: "240305" is 5 March 2024, and "240230" throws
// because there is no such day.
QDate ParseStatementDate(const QString& text)
{
    const auto fail = [&] { return EBankStatementError(Format(QStringLiteral("Błędna data w wyciągu: %s"), text)); };
    // Compares with '0' to '9' because QChar::isDigit also accepts digits of other scripts.
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw fail();
    const int year = 2000 + QStringView(text).mid(0, 2).toInt();
    const int month = QStringView(text).mid(2, 2).toInt();
    const int day = QStringView(text).mid(4, 2).toInt();
    if (!QDate::isValid(year, month, day))
        throw fail();
    return QDate(year, month, day);
}

// Takes the number without its sign; the callers apply the debit or credit mark. "1234,5" is read
// as 1234.5.
Money ParseStatementAmount(const QString& text)
{
    QString number = text.trimmed();
    number.replace(u',', u'.');
    // MT940 allows an amount to end with the comma: "100," becomes "100." and then "100.0".
    if (number.endsWith(u'.'))
        number += u'0';
    const std::optional<Money> amount = ReadPlainAmount(number);
    if (!amount)
        throw EBankStatementError(Format(QStringLiteral("Błędna kwota w wyciągu: %s"), text));
    return *amount;
}

// "D240301PLN1234,56" gives 1 March 2024, PLN and -1234.56; with C the amount stays positive. Text
// after the amount is not read.
TStatementBalance ParseStatementBalance(const QString& text)
{
    static const QRegularExpression balance =
        CompiledPattern(QStringLiteral(R"(^([CD])(\d{6})([A-Z]{3})(\d+,\d{0,2}))"));
    const QRegularExpressionMatch match = balance.match(text.trimmed());
    if (!match.hasMatch())
        throw EBankStatementError(Format(QStringLiteral("Błędne saldo w wyciągu: %s"), text));
    TStatementBalance result;
    result.Date = ParseStatementDate(match.captured(2));
    result.CurrencyCode = match.captured(3);
    result.Amount = ParseStatementAmount(match.captured(4));
    if (match.capturedView(1) == u"D")
        result.Amount = -result.Amount;
    return result;
}

// "2403050306DN1234,50NTRFREF1//B77" gives value date 2024-03-05, booking date 2024-03-06, amount
// -1234.50, type "NTRF", reference "REF1" and bank reference "B77". The optional letter after the
// mark, here N, is matched but not kept.
void ParseOperationLine(const QStringList& lines, TBankOperation& operation)
{
    static const QRegularExpression pattern =
        CompiledPattern(QStringLiteral(R"(^(\d{6})(\d{4})?(R?[CD])([A-Z])?(\d+,\d{0,2})([A-Z][A-Z0-9]{3})(.*)$)"));
    const QString line = lines.isEmpty() ? QString() : lines.first().trimmed();
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        throw EBankStatementError(Format(QStringLiteral("Błędny wiersz operacji (:61:) w wyciągu: %s"), line));

    operation.ValueDate = ParseStatementDate(match.captured(1));
    // Stays in force when the entry date is missing or is not a real day.
    operation.BookingDate = operation.ValueDate;
    const QStringView entry = match.capturedView(2);
    if (!entry.isEmpty()) {
        // The entry date has no year: the one nearest the value date.
        const int month = entry.mid(0, 2).toInt();
        const int day = entry.mid(2, 2).toInt();
        const int valueMonth = operation.ValueDate.month();
        int year = operation.ValueDate.year();
        // A gap of more than six months means the two dates lie on either side of New Year: value
        // date 2024-01-02 with entry 1229 gives 2023-12-29, and 2023-12-29 with 0102 gives
        // 2024-01-02.
        if (month - valueMonth > 6)
            --year;
        else if (valueMonth - month > 6)
            ++year;
        // 0229 in a year without that day falls back to the value date instead of refusing the
        // file.
        if (QDate::isValid(year, month, day))
            operation.BookingDate = QDate(year, month, day);
    }
    const QStringView mark = match.capturedView(3);
    operation.Reversal = mark.startsWith(u'R');
    operation.Amount = ParseStatementAmount(match.captured(5));
    // A reversal turns the sign round: D and RC lower the balance, C and RD raise it.
    if (mark == u"D" || mark == u"RC")
        operation.Amount = -operation.Amount;
    operation.TransactionType = match.captured(6);

    const QString rest = match.captured(7);
    // Splits at the first "//"; a later one stays inside the bank reference.
    const qsizetype split = rest.indexOf(QStringLiteral("//"));
    if (split >= 0) {
        operation.Reference = rest.left(split).trimmed();
        operation.BankReference = rest.mid(split + 2).trimmed();
    } else {
        operation.Reference = rest.trimmed();
    }
    // NONREF is the standard's word for "no reference"; clearing it here keeps it out of the
    // operation's key too.
    if (operation.Reference.compare(QStringLiteral("NONREF"), Qt::CaseInsensitive) == 0)
        operation.Reference.clear();
}

} // namespace vendaro
