/*
 * Fills the descriptive fields of one operation from the lines of its details field. ParseDetails
 * joins the lines and looks for a subfield separator. Without one, the whole text becomes the
 * title; with one, the numbered pieces are sorted into a table of slots, from which title, name,
 * address and account are drawn. Both paths end in ReadSplitPaymentMessage, which reads the Title
 * just set, so the title has to be assigned first.
 */
#include "finance/statements/BankOperationDetails.h"

#include <array>

namespace vendaro {

namespace {

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsSubfieldSeparator(QChar c) { return c == u'<' || c == u'?' || c == u'^' || c == u'~'; }

// Position of the subfield separator among the first four characters: one of
// < ? ^ ~ followed by two decimal digits; -1 when the text has no subfields.
qsizetype FindSubfieldSeparator(const QString& text)
{
    // The bound on p + 2 keeps both digit reads inside the text. In "020<00ab" the separator is
    // found at position 3, the last one tried.
    for (qsizetype p = 0; p < 4 && p + 2 < text.size(); ++p)
        if (IsSubfieldSeparator(text[p]) && IsAsciiDigit(text[p + 1]) && IsAsciiDigit(text[p + 2]))
            return p;
    return -1;
}

using TSubfields = std::array<QString, 100>;

QString JoinSubfields(const TSubfields& fields, int first, int last)
{
    QString out;
    // Slots are joined with nothing between them, so a word cut across two of them closes up
    // again; an unfilled slot adds nothing.
    for (int n = first; n <= last; ++n)
        out += fields[size_t(n)];
    return out.trimmed();
}

} // namespace

void ParseDetails(const QStringList& lines, TBankOperation& operation)
{
    // Joined without a space, so that a subfield number or word broken at a line end becomes
    // whole. Text without subfields is joined with spaces instead.
    const QString text = lines.join(QString());
    const qsizetype at = FindSubfieldSeparator(text);
    if (at < 0) {
        operation.Details = lines.join(u' ').trimmed();
        operation.Title = operation.Details;
        ReadSplitPaymentMessage(operation);
        return;
    }
    const QChar separator = text[at];
    operation.Details = text;
    operation.Code = text.left(at).trimmed();

    TSubfields fields;
    const QStringView rest = QStringView(text).mid(at + 1);
    for (QStringView piece : rest.tokenize(separator)) {
        // A piece without two leading digits has no slot and is passed over, which keeps n within
        // 0 to 99.
        if (piece.size() < 2 || !IsAsciiDigit(piece[0]) || !IsAsciiDigit(piece[1]))
            continue;
        const int n = (piece[0].unicode() - u'0') * 10 + (piece[1].unicode() - u'0');
        // Appending keeps both parts, in order, when a number occurs twice.
        fields[size_t(n)] += piece.mid(2);
    }

    operation.Title = JoinSubfields(fields, 20, 26);
    if (operation.Title.isEmpty())
        operation.Title = fields[0].trimmed();
    operation.CounterpartyName = JoinSubfields(fields, 32, 33);
    if (operation.CounterpartyName.isEmpty())
        operation.CounterpartyName = JoinSubfields(fields, 27, 28);
    operation.CounterpartyAddress = fields[29].trimmed();
    operation.CounterpartyAccount = NormalizeBankAccountNumber(fields[38]);
    if (operation.CounterpartyAccount.isEmpty()) {
        // Some banks give the sort code (30) and the account number (31) apart.
        operation.CounterpartyAccount = NormalizeBankAccountNumber(fields[31]);
        // With slot 30 empty the second reading gives the same value as the first, so a short
        // number is kept as it stands.
        if (operation.CounterpartyAccount.size() < 26)
            operation.CounterpartyAccount = NormalizeBankAccountNumber(fields[30] + fields[31]);
    }
    ReadSplitPaymentMessage(operation);
}

QString SplitPaymentField(const QString& text, const QString& upperText, const QString& tag,
                          const QStringList& terminators)
{
    const qsizetype at = upperText.indexOf(tag);
    if (at < 0)
        return {};
    const qsizetype start = at + tag.size();
    qsizetype end = upperText.size();
    for (const QString& terminator : terminators) {
        // Searching from start keeps the tag's own closing slash from ending the value: in
        // "/VAT/23,00/IDC/" the value runs from 5 to 10 and gives "23,00".
        const qsizetype found = upperText.indexOf(terminator, start);
        if (found >= 0 && found < end)
            end = found;
    }
    return text.mid(start, end - start).trimmed();
}

namespace {

// The upper-case copy is searched and the text cut at the same positions, so
// the copy keeps every position: each character is upper-cased on its own
// (QString::toUpper would turn "ß" into "SS").
QString SamePlaceUpper(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

} // namespace

QString SplitPaymentField(const QString& text, const QString& tag, const QStringList& terminators)
{
    return SplitPaymentField(text, SamePlaceUpper(text), tag, terminators);
}

void ReadSplitPaymentMessage(TBankOperation& operation)
{
    static const QString vat = QStringLiteral("/VAT/");
    static const QString idc = QStringLiteral("/IDC/");
    static const QString inv = QStringLiteral("/INV/");
    static const QStringList slash{QStringLiteral("/")};
    static const QStringList txt{QStringLiteral("/TXT/")};

    const QString& title = operation.Title;
    const QString upper = SamePlaceUpper(title);
    if (!upper.contains(vat) || !upper.contains(inv))
        return;
    operation.SplitPayment = true;
    QString vatText = SplitPaymentField(title, upper, vat, slash);
    const qsizetype comma = vatText.indexOf(u',');
    // Only the first comma becomes a point; a second one makes ReadPlainAmount refuse the text,
    // and SplitVat stays as it was.
    if (comma >= 0)
        vatText[comma] = u'.';
    if (const std::optional<Money> amount = ReadPlainAmount(vatText))
        operation.SplitVat = *amount;
    operation.SplitTaxId = SplitPaymentField(title, upper, idc, slash);
    // The invoice ends at /TXT/ and not at a slash, because a number such as "FV/12/2024" holds
    // slashes itself.
    operation.SplitInvoice = SplitPaymentField(title, upper, inv, txt);
}

} // namespace vendaro
