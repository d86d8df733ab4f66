/*
 * Holds the small functions over statement, operation, document and match records that the
 * readers, the settlement and the database maps share. They bring values to one comparable form:
 * account numbers reduced to letters and digits, amounts read exactly from text, document kinds
 * turned into stored codes. For a reader the path is from split lines to amounts and records, and
 * then to a key for each operation. The key counter holds the only state that lasts between calls.
 */
#include "finance/statements/BankStatement.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/users/UserCrypto.h"

namespace vendaro {

QDate TBankOperation::EffectiveDate() const { return BookingDate.isValid() ? BookingDate : ValueDate; }

QString TBankOperation::Describe() const
{
    const QString name = CounterpartyName.trimmed();
    const QString title = Title.trimmed();
    if (title.isEmpty())
        return name;
    if (name.isEmpty())
        return title;
    return name + QStringLiteral(" - ") + title;
}

Money TBankStatement::Total() const
{
    Money total;
    for (const TBankOperation& operation : Operations)
        total += operation.Amount;
    return total;
}

bool TBankStatement::IsBalanced() const
{
    // With either balance missing there is nothing to compare, so the statement passes. An opening
    // of 100.00 with operations of -30.00 and 5.00 balances only against 75.00.
    if (!HasOpening || !HasClosing)
        return true;
    try {
        return OpeningBalance + Total() == ClosingBalance;
    } catch (const EMoneyOverflow&) {
        return false;
    }
}

// Codes start at 1, which leaves 0 free for "no document". The enum order fixes the stored values,
// so a new kind belongs at its end and also needs a case in BankDocumentKindOfCode.
int BankDocumentKindCode(TBankDocumentKind kind) { return int(kind) + 1; }

TBankDocumentKind BankDocumentKindOfCode(int code)
{
    switch (code) {
    case 2: return bdkPurchase;
    case 3: return bdkLedger;
    case 4: return bdkZus;
    default: return bdkSale;
    }
}

QString BankDocumentKindCaption(TBankDocumentKind kind)
{
    switch (kind) {
    case bdkPurchase: return QStringLiteral("Faktura zakupu");
    case bdkLedger: return QStringLiteral("Zapis KPiR");
    case bdkZus: return QStringLiteral("Zapłata ZUS");
    case bdkSale: break;
    }
    return QStringLiteral("Faktura sprzedaży");
}

QString TBankDocument::KindCaption() const { return BankDocumentKindCaption(Kind); }

QString TBankDocument::Describe() const
{
    QString text = KindCaption() + u' ' + Number;
    const QString party = PartyName.trimmed();
    if (!party.isEmpty())
        text += QStringLiteral(" - ") + party;
    return text;
}

QString TBankDocument::CurrencyOrPln() const
{
    const QString code = CurrencyCode.trimmed().toUpper();
    return code.isEmpty() ? QStringLiteral("PLN") : code;
}

int IndexOfBankDocument(const TBankDocuments& documents, TBankDocumentKind kind, int id)
{
    for (qsizetype i = 0; i < documents.size(); ++i)
        if (documents[i].Kind == kind && documents[i].Id == id)
            return int(i);
    return -1;
}

QString TBankMatch::LevelText() const
{
    switch (Level) {
    case bmlWeak: return QStringLiteral("możliwe");
    case bmlMedium: return QStringLiteral("prawdopodobne");
    case bmlStrong: return QStringLiteral("pewne");
    case bmlNone: break;
    }
    return {};
}

// Both the identifier and at least one index are needed; with only one of them Describe falls back
// to the single DocumentIndex.
bool TBankMatch::IsCollective() const { return !CollectiveId.trimmed().isEmpty() && !DocumentIndexes.isEmpty(); }

QString TBankMatch::Describe(const TBankDocuments& documents) const
{
    if (IsCollective()) {
        QStringList numbers;
        for (int index : DocumentIndexes) {
            // Indexes outside the list are passed over, so the count in the text is that of the
            // numbers listed and can be lower than the size of DocumentIndexes.
            if (index < 0 || index >= documents.size())
                continue;
            const TBankDocument& document = documents[index];
            const QString number = document.Number.trimmed();
            numbers << (number.isEmpty() ? document.KsefNumber.trimmed() : number);
        }
        return Format(QStringLiteral("%s: %s (identyfikator zbiorczy)"), InvoiceCountText(int(numbers.size())),
                      numbers.join(QStringLiteral(", ")));
    }
    if (DocumentIndex >= 0 && DocumentIndex < documents.size())
        return documents[DocumentIndex].Describe();
    return {};
}

namespace {

// A letter or decimal digit of any script, read as a whole code point.
bool IsAccountCharacter(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return category == QChar::Number_DecimalDigit || category == QChar::Letter_Uppercase
        || category == QChar::Letter_Lowercase || category == QChar::Letter_Titlecase
        || category == QChar::Letter_Modifier || category == QChar::Letter_Other;
}

} // namespace

QString NormalizeBankAccountNumber(const QString& text)
{
    // The kept characters are written over the upper-cased copy (the result is
    // never longer): every list and check normalises each operation's account.
    QString out = text.toUpper();
    // data() detaches the string, so writing through d changes only this copy. The write position
    // w never passes the read position i, so no character is overwritten before it has been read.
    QChar* d = out.data();
    const qsizetype n = out.size();
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c.unicode() < 0x80) {
            if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
                d[w++] = c;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            if (IsAccountCharacter(QChar::surrogateToUcs4(c, d[i + 1]))) {
                const QChar low = d[i + 1];
                d[w++] = c;
                d[w++] = low;
            }
            // The extra step passes the low half, so a surrogate pair is kept or dropped as one
            // character. A lone surrogate is neither a letter nor a digit and falls out below.
            ++i;
            continue;
        }
        if (IsAccountCharacter(c.unicode()))
            d[w++] = c;
    }
    out.truncate(w);
    // Two letters and 26 digits make 28, counted after spaces and dashes are gone. The same
    // account therefore compares equal with or without "PL", while numbers of another length or
    // country keep their letters.
    if (out.size() == 28 && out.startsWith(QLatin1String("PL")))
        out.remove(0, 2);
    return out;
}

QString InvoiceCountText(int count)
{
    return QString::number(count) + u' '
        + PolishPlural(count, QStringLiteral("faktura"), QStringLiteral("faktury"), QStringLiteral("faktur"));
}

int BankOperationCount(const TBankOperations& operations) { return int(operations.size()); }
void AddBankOperation(TBankOperations& operations, const TBankOperation& operation) { operations.append(operation); }
int BankStatementCount(const TBankStatements& statements) { return int(statements.size()); }
void AddBankStatement(TBankStatements& statements, const TBankStatement& statement) { statements.append(statement); }
int BankDocumentCount(const TBankDocuments& documents) { return int(documents.size()); }
void AddBankDocument(TBankDocuments& documents, const TBankDocument& document) { documents.append(document); }

std::optional<Money> ReadPlainAmount(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // Refuses an empty text, "-" and ".", which pass the loop without a digit; "-150.00" goes on
    // to Money.
    if (!digits)
        return std::nullopt;
    // Money's own reader takes the checked text exactly and refuses an overflow.
    return Money::TryParse(text);
}

QStringList SplitStatementLines(const QString& text)
{
    QString normalized = text;
    // The pair has to be folded first, or its CR would become a line feed of its own and add an
    // empty line after each real one. A text that closes with a line end yields a last empty line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    return normalized.split(u'\n');
}

QRegularExpression CompiledPattern(const QString& pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

QString OperationKeyDate(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")); }

// Changing this form, or that of the date, changes the key built from it, which then no longer
// equals the one stored for the same operation.
QString OperationKeyAmount(Money amount) { return amount.ToFixed(2, u'.'); }

QString TOperationKeyCounter::Next(const QString& keyText)
{
    // A text not seen before starts at 0, so the first gets 1. Two equal operations hash "...#1"
    // and "...#2". A counter carried over to a second file would go on counting and give its
    // operations other keys.
    const int occurrence = ++FSeen[keyText];
    return TextSha256Hex(keyText + u'#' + QString::number(occurrence));
}

} // namespace vendaro
