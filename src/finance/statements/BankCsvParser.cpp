/*
 * Turns the text of a bank's CSV export into statements. Parse looks for a header line and reads
 * the rows below it by the kind of each column; when no line qualifies, it falls back to fixed
 * cell positions without a header. Both ways fill one TCsvFileState, whose account and currency
 * serve rows that have none of their own. The rows are turned oldest first, grouped by account and
 * currency, and each group becomes a statement whose operations get their keys. Lines that do not
 * read as operations are skipped silently, but a file without a single operation throws.
 */
#include "finance/statements/BankCsvParser.h"

#include "base/PolishText.h"
#include "finance/statements/BankOperationDetails.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

const QString kNoRowsMessage = QStringLiteral(
    "Nie rozpoznano operacji w pliku CSV - potrzebny wiersz nagłówka z kolumnami daty i kwoty (np. „Data "
    "księgowania”, „Kwota”). Wyeksportuj historię rachunku do CSV albo MT940.");

// The header is looked for in the first 61 lines only.
constexpr int kLastHeaderLine = 60;

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiCapital(QChar c) { return c >= u'A' && c <= u'Z'; }

bool IsCurrencyCode(const QString& text)
{
    return text.size() == 3 && IsAsciiCapital(text[0]) && IsAsciiCapital(text[1]) && IsAsciiCapital(text[2]);
}

bool StartsWithAny(const QString& key, std::initializer_list<const char16_t*> prefixes)
{
    for (const char16_t* prefix : prefixes)
        if (key.startsWith(QStringView(prefix)))
            return true;
    return false;
}

bool ContainsAny(const QString& key, std::initializer_list<const char16_t*> parts)
{
    for (const char16_t* part : parts)
        if (key.contains(QStringView(part)))
            return true;
    return false;
}

bool IsOneOf(const QString& key, std::initializer_list<const char16_t*> texts)
{
    for (const char16_t* text : texts)
        if (key == QStringView(text))
            return true;
    return false;
}

// Sorts out headers that begin with "kwota"; the order of the tests decides. "kwota w walucie" is
// the foreign amount, but "kwota w walucie rachunku" fails the first test and is ignored by the
// second. "kwota wn" is a debit, "kwota uznania" a credit, and a plain "kwota operacji" the signed
// amount.
TBankCsvColumn ColumnOfAmountHeader(const QString& key)
{
    if (key.contains(u"w walucie") && !ContainsAny(key, {u"blokad", u"rachunku"}))
        return bccForeignAmount;
    if (ContainsAny(key, {u"blokad", u"w walucie", u"prowizj", u"oplat"}))
        return bccNone;
    if (ContainsAny(key, {u" wn", u"obciaz"}))
        return bccDebit;
    if (ContainsAny(key, {u" ma", u"uznan"}))
        return bccCredit;
    return bccAmount;
}

// Kinds of which only the first column counts.
bool IsSingleColumnKind(TBankCsvColumn column)
{
    // Kinds left out here may repeat. The currency has to: a second currency column beside the
    // foreign amount is what ReadForeignAmount reads.
    switch (column) {
    case bccBookingDate:
    case bccOperationDate:
    case bccValueDate:
    case bccAmount:
    case bccTitle:
    case bccBalance:
    case bccForeignAmount: return true;
    default: return false;
    }
}

int RecognisedColumns(const TCsvLayout& layout)
{
    int count = 0;
    for (TBankCsvColumn column : layout.Columns)
        if (column != bccNone)
            ++count;
    return count;
}

// The trimmed cell of the first column of a kind; blank when there is none.
QString CellOf(const QStringList& cells, const TCsvLayout& layout, TBankCsvColumn column)
{
    const int index = layout.IndexOf(column);
    // A row may have fewer cells than the header, so the index is checked against the row and a
    // missing cell reads as blank.
    return index >= 0 && index < cells.size() ? cells[index].trimmed() : QString();
}

bool ReadDate(const QString& text, QDate& date) { return !text.isEmpty() && ParseCsvDate(text, date); }

// Keeps the whole row as text, including columns of no recognised kind: "data: 2024-03-05; kwota:
// -10,00". Empty cells are left out, and a cell beyond the headers stands without a label.
QString RowDetails(const QStringList& cells, const TCsvLayout& layout)
{
    QStringList parts;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString cell = cells[i].trimmed();
        if (cell.isEmpty())
            continue;
        const QString key = i < layout.Headers.size() ? layout.Headers[i] : QString();
        parts << (key.isEmpty() ? cell : key + QStringLiteral(": ") + cell);
    }
    return parts.join(QStringLiteral("; "));
}

// Sets the row's amount from one signed column, or from the debit and credit
// columns whatever signs they carry. False when it does not read.
bool ReadRowAmount(const QStringList& cells, const TCsvLayout& layout, Money& amount)
{
    // A signed amount column decides alone; if its cell does not read, the debit and credit
    // columns are not tried.
    if (layout.IndexOf(bccAmount) >= 0)
        return ParseCsvAmount(CellOf(cells, layout, bccAmount), amount);
    Money debit;
    Money credit;
    const bool hasDebit = ParseCsvAmount(CellOf(cells, layout, bccDebit), debit);
    const bool hasCredit = ParseCsvAmount(CellOf(cells, layout, bccCredit), credit);
    if (!hasDebit && !hasCredit)
        return false;
    try {
        // Signs in the cells are dropped because some files write debits as negative and others do
        // not. A debit of "100,00" or "-100,00" with a blank credit gives -100,00; a credit of
        // 250,00 beside a debit of 0,00 gives 250,00.
        amount = (hasCredit ? credit.Abs() : Money()) - (hasDebit ? debit.Abs() : Money());
    } catch (const EMoneyOverflow&) {
        return false;
    }
    return true;
}

// Sets the foreign amount only when it reads, is not zero, and has a three-letter code in the
// currency column directly to its right. Otherwise the operation keeps neither amount nor
// currency.
void ReadForeignAmount(const QStringList& cells, const TCsvLayout& layout, TBankOperation& operation)
{
    const int f = layout.IndexOf(bccForeignAmount);
    Money amount;
    if (f < 0 || f >= cells.size() || !ParseCsvAmount(cells[f], amount) || amount.IsZero())
        return;
    QString currency;
    if (f + 1 < layout.Columns.size() && f + 1 < cells.size() && layout.Columns[f + 1] == bccCurrency)
        currency = cells[f + 1].trimmed().toUpper();
    if (!IsCurrencyCode(currency))
        return;
    amount = amount.Abs();
    // The sign follows the account amount whatever the file shows, so operation.Amount has to be
    // set before this is called.
    operation.ForeignAmount = operation.Amount.Sign() < 0 ? -amount : amount;
    operation.ForeignCurrency = currency;
}

// Rows of one account in one currency. The pointers lead into TCsvFileState::Rows, so that list
// must live and stay unchanged until the statements are built.
struct TCsvGroup {
    QString Account;
    QString CurrencyCode;
    QList<TCsvRow*> Rows;
};

// Expects a group with at least one row, oldest first, since the first and last rows give the
// period and the balances. The operations are moved out of the rows, so a group can be built only
// once.
TBankStatement BuildStatement(TCsvGroup& group, TOperationKeyCounter& keys)
{
    TBankStatement statement;
    statement.Account = group.Account;
    statement.CurrencyCode = group.CurrencyCode;
    const TCsvRow& first = *group.Rows.first();
    const TCsvRow& last = *group.Rows.last();
    statement.Reference = (QStringLiteral("CSV ") + OperationKeyDate(first.Operation.BookingDate) + u'-'
                           + OperationKeyDate(last.Operation.BookingDate))
                              .left(35);
    statement.OpeningDate = first.Operation.BookingDate;
    statement.ClosingDate = last.Operation.BookingDate;
    // One row without a balance is enough to leave both balances out.
    if (std::all_of(group.Rows.begin(), group.Rows.end(), [](const TCsvRow* row) { return row->HasBalance; })) {
        try {
            // The balance in a row is the one after its operation: 900,00 after -100,00 means an
            // opening balance of 1 000,00. The subtraction comes first, so if it overflows,
            // neither flag has been set yet.
            statement.OpeningBalance = first.Balance - first.Operation.Amount;
            statement.ClosingBalance = last.Balance;
            statement.HasOpening = true;
            statement.HasClosing = true;
        } catch (const EMoneyOverflow&) {
            // An opening balance beyond the range of amounts is no balance.
            statement.OpeningBalance = Money();
        }
    }
    statement.Operations.reserve(group.Rows.size());
    for (TCsvRow* row : group.Rows) {
        TBankOperation& operation = row->Operation;
        // The key text identifies the operation by its contents. Changing the fields, their order
        // or their format would give the same operation another key when its file is read again.
        // It must be put together before the operation is moved into the statement.
        const QString keyText = QStringList{QStringLiteral("CSV"),
                                            statement.Account,
                                            OperationKeyDate(operation.ValueDate),
                                            OperationKeyDate(operation.BookingDate),
                                            OperationKeyAmount(operation.Amount),
                                            operation.Title,
                                            operation.CounterpartyName,
                                            operation.CounterpartyAccount,
                                            operation.Reference}
                                    .join(u'|');
        operation.Key = keys.Next(keyText);
        statement.Operations.append(std::move(operation));
    }
    return statement;
}

// What reading collects before the rows are grouped. Labels and LabelAccounts run in parallel: the
// account at an index belongs to the label at the same index.
struct TCsvFileState {
    QList<TCsvRow> Rows;
    QString OwnAccount;
    QString FileCurrency;
    QStringList Labels;
    QStringList LabelAccounts;
};

// Looks through a line above the header for the account, the currency and pairs of account name
// and number. The first account and the first currency found are kept for the whole file.
void ReadAboveHeader(const QString& line, const TCsvLayout& layout, TCsvFileState& state)
{
    // The code must not touch other letters, so "EUR" counts in "Saldo (EUR)" but not in "EUROPA".
    static const QRegularExpression currency =
        CompiledPattern(QStringLiteral("(?<![A-Z])(PLN|EUR|USD|GBP|CHF|CZK|SEK|NOK|DKK)(?![A-Z])"));
    const QString account = FindAccountInText(line);
    if (state.OwnAccount.isEmpty())
        state.OwnAccount = account;
    const QStringList cells = SplitCsvLine(line, layout.Separator);
    // A line such as "Konto firmowe (PLN);" followed by an account number names that account. A
    // first cell that holds a number itself is no name and is not recorded.
    if (!account.isEmpty() && cells.size() > 1 && FindAccountInText(cells[0]).isEmpty()) {
        const QString label = NormalizeLabel(cells[0]);
        if (!label.isEmpty()) {
            state.Labels << label;
            state.LabelAccounts << account;
        }
    }
    if (state.FileCurrency.isEmpty()) {
        const QRegularExpressionMatch match = currency.match(line.toUpper());
        if (match.hasMatch())
            state.FileCurrency = match.captured(1);
    }
}

// The lines above the header have to be read first, because the rows below may refer to an account
// by the name introduced there.
void ReadWithLayout(const QStringList& lines, const TCsvLayout& layout, TCsvFileState& state)
{
    for (int i = 0; i < layout.HeaderLine; ++i)
        ReadAboveHeader(lines[i], layout, state);
    for (qsizetype i = layout.HeaderLine + 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        TCsvRow row;
        if (!ParseCsvRow(SplitCsvLine(lines[i], layout.Separator), layout, row))
            continue;
        if (row.OwnAccount.isEmpty() && !row.OwnAccountName.isEmpty()) {
            // The row gives its own account by name only, so the number is looked up. Both sides
            // pass through NormalizeLabel, and of equal names the last one counts. An unknown name
            // leaves the account empty, and Parse then uses the file's account.
            const qsizetype at = state.Labels.lastIndexOf(NormalizeLabel(row.OwnAccountName));
            if (at >= 0)
                row.OwnAccount = state.LabelAccounts[at];
        }
        state.Rows.append(std::move(row));
    }
}

// Reads a comma-separated file by position. The first line may be a summary with the account in
// the third cell and the currency in the fifth; it is taken as such only when the third cell reads
// as an account number, and otherwise tried as an operation.
void ReadHeaderless(const QStringList& lines, TCsvFileState& state)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList cells = SplitCsvLine(lines[i], u',');
        if (i == 0 && cells.size() > 2) {
            const QString account = CsvAccountNumber(cells[2]);
            if (!account.isEmpty()) {
                state.OwnAccount = account;
                if (cells.size() > 4)
                    state.FileCurrency = cells[4].trimmed().toUpper();
                continue;
            }
        }
        TCsvRow row;
        if (ParseHeaderlessRow(cells, row))
            state.Rows.append(std::move(row));
    }
}

} // namespace

int TCsvLayout::IndexOf(TBankCsvColumn column) const { return int(Columns.indexOf(column)); }

int TCsvLayout::Count(TBankCsvColumn column) const { return int(Columns.count(column)); }

// A date and an amount are not enough: with a single amount column a third recognised column is
// needed, which keeps a line of text with two lucky words from passing as the header. A debit
// column counts only together with a credit column.
bool TCsvLayout::IsUsable() const
{
    const bool hasDate = IndexOf(bccBookingDate) >= 0 || IndexOf(bccOperationDate) >= 0 || IndexOf(bccValueDate) >= 0;
    const bool hasAmount = IndexOf(bccAmount) >= 0 || (IndexOf(bccDebit) >= 0 && IndexOf(bccCredit) >= 0);
    return hasDate && hasAmount && RecognisedColumns(*this) > 2;
}

// Sets the bank's name before the rows are checked, so it is filled in even when the call throws.
TBankStatements TBankCsvParser::Parse(const QString& text, QString& bank)
{
    const QStringList lines = SplitStatementLines(text);

    TCsvFileState state;
    TCsvLayout layout;
    if (FindCsvLayout(lines, layout)) {
        bank = layout.Bank;
        ReadWithLayout(lines, layout, state);
    } else {
        bank = QStringLiteral("Santander");
        ReadHeaderless(lines, state);
    }
    if (state.Rows.isEmpty())
        throw EBankStatementError(kNoRowsMessage);
    // The currency of a headerless file comes straight from a cell and may be anything. Cleared,
    // it gives way to PLN below.
    if (!IsCurrencyCode(state.FileCurrency))
        state.FileCurrency.clear();
    // Files that run from newest to oldest are turned round, which also reverses the operations
    // within a day. When the first and last day are equal the order stays. This has to come before
    // the grouping, which takes pointers to the rows and relies on their order.
    if (state.Rows.size() >= 2 && state.Rows.first().Operation.BookingDate > state.Rows.last().Operation.BookingDate)
        std::reverse(state.Rows.begin(), state.Rows.end());

    QList<TCsvGroup> groups;
    for (TCsvRow& row : state.Rows) {
        // The row's own account and currency go before those of the file.
        const QString account = row.OwnAccount.isEmpty() ? state.OwnAccount : row.OwnAccount;
        QString currency = row.CurrencyCode.isEmpty() ? state.FileCurrency : row.CurrencyCode;
        if (currency.isEmpty())
            currency = QStringLiteral("PLN");
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TCsvGroup& g) {
            return g.Account == account && g.CurrencyCode == currency;
        });
        if (group == groups.end()) {
            groups.append(TCsvGroup{account, currency, {}});
            // The append may move the list's storage, so the iterator from the search is no longer
            // valid and is taken anew.
            group = groups.end() - 1;
        }
        group->Rows.append(&row);
    }

    // One counter for the whole file, shared by all its statements.
    TOperationKeyCounter keys;
    TBankStatements statements;
    for (TCsvGroup& group : groups)
        statements.append(BuildStatement(group, keys));
    return statements;
}

// Takes the first line that gives a usable layout, even if a later one would give more columns. On
// false the layout is left as it was.
bool FindCsvLayout(const QStringList& lines, TCsvLayout& layout)
{
    static const QChar separators[] = {u';', u',', u'\t'};
    const qsizetype last = std::min<qsizetype>(lines.size() - 1, kLastHeaderLine);
    for (qsizetype i = 0; i <= last; ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        std::optional<TCsvLayout> best;
        int bestCount = 0;
        for (QChar separator : separators) {
            TCsvLayout candidate = BuildCsvLayout(SplitCsvLine(lines[i], separator), separator);
            if (!candidate.IsUsable())
                continue;
            const int count = RecognisedColumns(candidate);
            // Only a higher count replaces the best so far, so on a tie the earlier separator
            // wins: semicolon, then comma, then tab.
            if (!best || count > bestCount) {
                best = std::move(candidate);
                bestCount = count;
            }
        }
        if (best) {
            layout = std::move(*best);
            layout.HeaderLine = int(i);
            layout.Bank = DetectCsvBank(layout, lines[i]);
            return true;
        }
    }
    return false;
}

// Gives each cell of a possible header a column kind. Headers and Columns stay parallel to the
// cells, with bccNone for the unknown ones, so an index found here fits the cells of the rows too.
TCsvLayout BuildCsvLayout(const QStringList& cells, QChar separator)
{
    TCsvLayout layout;
    layout.Separator = separator;
    for (const QString& cell : cells) {
        const QString key = NormalizeHeaderKey(cell);
        TBankCsvColumn column = ColumnOfHeader(key);
        // A later column of the same kind is ignored, not dropped, as removing it would shift all
        // columns after it.
        if (IsSingleColumnKind(column) && layout.Columns.contains(column))
            column = bccNone;
        layout.Headers << key;
        layout.Columns << column;
    }
    // Beside a title, a description column says what kind of operation it was.
    const int description = layout.IndexOf(bccDescription);
    // Once it is a type column, ParseCsvRow no longer searches it for labelled details and uses it
    // as the title only when the title cell is blank.
    if (description >= 0 && layout.IndexOf(bccTitle) >= 0 && layout.IndexOf(bccType) < 0)
        layout.Columns[description] = bccType;
    return layout;
}

// Expects a key from NormalizeHeaderKey: lower case, without Polish letters or punctuation. The
// tests run from the specific to the general and the first hit decides, so a new rule must stand
// before any broader one that would catch its text.
TBankCsvColumn ColumnOfHeader(const QString& key)
{
    if (key.isEmpty())
        return bccNone;
    if (key.startsWith(u"data ksiegowania") || IsOneOf(key, {u"data rozliczenia", u"data zaksiegowania"}))
        return bccBookingDate;
    if (key.startsWith(u"data waluty"))
        return bccValueDate;
    if (StartsWithAny(key, {u"data operacji", u"data transakcji"}) || IsOneOf(key, {u"data", u"data zlecenia"}))
        return bccOperationDate;
    if (key.startsWith(u"saldo"))
        return bccBalance;
    if (key.startsWith(u"kwota"))
        return ColumnOfAmountHeader(key);
    if (IsOneOf(key, {u"obciazenia", u"obciazenie", u"wyplywy", u"wyplyw", u"wydatki", u"wn", u"debet", u"strona wn"}))
        return bccDebit;
    if (IsOneOf(key, {u"uznania", u"uznanie", u"wplywy", u"wplyw", u"ma", u"kredyt", u"strona ma"}))
        return bccCredit;
    if (key.startsWith(u"waluta"))
        return bccCurrency;
    if (key.startsWith(u"tytul"))
        return bccTitle;
    if (key.startsWith(u"adres"))
        return bccAddress;
    if (ContainsAny(key, {u"rachunek zrodlowy", u"rachunek obciazany"}))
        return bccSourceAccount;
    if (ContainsAny(key, {u"rachunek docelowy", u"rachunek uznawany"}))
        return bccTargetAccount;
    // A bare "konto" or "rachunek" is the company's own account. This exact test has to precede
    // the general one for accounts below, which would otherwise see the same words.
    if (IsOneOf(key, {u"konto", u"rachunek", u"moj rachunek", u"rachunek wlasny", u"nr rachunku wlasnego"})
        || key.contains(u"karty"))
        return bccOwnAccount;
    const bool party = ContainsAny(key, {u"kontrahent", u"odbiorc", u"nadawc", u"zleceniodawc", u"beneficj"});
    // "rachunek odbiorcy" names a party and an account, so it is the counterparty's account. It
    // must be settled before the party test further down, which would take it for the name.
    // Without a party only the listed headers count, such as "numer konta".
    if (ContainsAny(key, {u"rachun", u"konto", u"konta", u"iban"})) {
        if (party)
            return bccPartyAccount;
        if (IsOneOf(key, {u"numer konta", u"nr konta", u"nr rachunku", u"numer rachunku", u"na konto/z konta",
                          u"z konta/na konto", u"iban"}))
            return bccPartyAccount;
    }
    if (party || key.contains(u"platnik"))
        return bccParty;
    if (StartsWithAny(key, {u"typ", u"rodzaj"}))
        return bccType;
    if (StartsWithAny(key, {u"opis", u"szczegol"}))
        return bccDescription;
    if (ContainsAny(key, {u"referenc", u"nr transakcji", u"numer transakcji", u"id transakcji",
                          u"identyfikator transakcji"}))
        return bccReference;
    return bccNone;
}

// The name is only passed on to the caller; rows are read by the column kinds alone. The tests go
// by typical sets of headers, and the first that fits decides.
QString DetectCsvBank(const TCsvLayout& layout, const QString& headerLine)
{
    const auto has = [&](const char16_t* key) { return layout.Headers.contains(QStringView(key)); };
    if (has(u"dane kontrahenta") && has(u"nr transakcji"))
        return QStringLiteral("ING Bank Śląski");
    // Needs the raw line, since NormalizeHeaderKey has already turned the "#" of the headers into
    // a space.
    if (headerLine.trimmed().startsWith(u'#'))
        return QStringLiteral("mBank");
    if (has(u"typ transakcji") && has(u"opis transakcji"))
        return QStringLiteral("PKO BP");
    if (layout.IndexOf(bccSourceAccount) >= 0 || layout.IndexOf(bccTargetAccount) >= 0)
        return QStringLiteral("Pekao");
    if (has(u"obciazenia") && has(u"uznania"))
        return QStringLiteral("Millennium");
    return QStringLiteral("CSV");
}

// Splits one line into cells with the quotes resolved. The line a;"b;""c""";d gives three cells:
// a, then b;"c", then d. An empty line gives one empty cell, and a quote left open takes the rest
// of the line into the last cell.
QStringList SplitCsvLine(const QString& line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (i < size) {
        // Plain characters are taken a run at a time.
        qsizetype end = i;
        // Inside quotes only a quote ends the run, so separators there stay part of the cell.
        while (end < size && line[end] != u'"' && (quoted || line[end] != separator))
            ++end;
        cell.append(line.constData() + i, end - i);
        if (end == size)
            break;
        i = end + 1;
        if (line[end] == separator) {
            cells << cell;
            cell.clear();
        } else if (!quoted) {
            quoted = true;
        } else if (i < size && line[i] == u'"') {
            // Two quotes inside a quoted cell stand for one, and the second must be skipped so
            // that it does not close the cell.
            cell += u'"';
            ++i;
        } else {
            quoted = false;
        }
    }
    cells << cell;
    return cells;
}

// Reads one line below the header. False means the line is no operation, as with totals or notes
// that have no date or amount, and leaves row as it was.
bool ParseCsvRow(const QStringList& cells, const TCsvLayout& layout, TCsvRow& row)
{
    QDate booking;
    QDate operationDate;
    QDate value;
    const bool hasBooking = ReadDate(CellOf(cells, layout, bccBookingDate), booking);
    const bool hasOperation = ReadDate(CellOf(cells, layout, bccOperationDate), operationDate);
    const bool hasValue = ReadDate(CellOf(cells, layout, bccValueDate), value);
    if (!hasBooking && !hasOperation && !hasValue)
        return false;
    TBankOperation operation;
    // Missing dates are filled from the others: with only an operation date of 5 March both dates
    // become 5 March, and with only a value date the booking date takes it.
    operation.BookingDate = hasBooking ? booking : (hasOperation ? operationDate : value);
    operation.ValueDate = hasValue ? value : (hasOperation ? operationDate : operation.BookingDate);
    if (!ReadRowAmount(cells, layout, operation.Amount))
        return false;

    operation.CounterpartyName = CellOf(cells, layout, bccParty);
    operation.CounterpartyAddress = CellOf(cells, layout, bccAddress);
    operation.CounterpartyAccount = CsvAccountNumber(CellOf(cells, layout, bccPartyAccount));
    // Files with source and target accounts do not say which is the other party's; the sign does.
    // Money going out went to the target account, money coming in came from the source. This is
    // why the amount is read before the parties.
    if (operation.CounterpartyAccount.isEmpty())
        operation.CounterpartyAccount = CsvAccountNumber(
            CellOf(cells, layout, operation.Amount.Sign() < 0 ? bccTargetAccount : bccSourceAccount));
    operation.Reference = CellOf(cells, layout, bccReference).left(40);

    QString title = CellOf(cells, layout, bccTitle);
    const QString description = CellOf(cells, layout, bccDescription);
    const QString type = CellOf(cells, layout, bccType);
    const int d = layout.IndexOf(bccDescription);
    if (d >= 0) {
        // A description split over several cells by unquoted separators.
        QStringList pieces;
        // Takes the description cell and, to its right, the cells without a header or beyond the
        // last one, where the split parts end up. Cells under a named header belong to their own
        // columns.
        for (qsizetype i = d; i < cells.size(); ++i)
            if (i == d || i >= layout.Headers.size() || layout.Headers[i].isEmpty())
                pieces << cells[i].trimmed();
        bool titleFound = false;
        ReadLabelledDetails(pieces, operation, titleFound);
        if (titleFound)
            title = operation.Title;
    }
    // The title falls back to the description and then to the type, so that an operation without a
    // title still shows what it was.
    if (title.isEmpty())
        title = description.isEmpty() ? type : description;
    operation.Title = title;
    operation.Details = RowDetails(cells, layout);
    ReadSplitPaymentMessage(operation);
    ReadForeignAmount(cells, layout, operation);

    row = TCsvRow();
    row.OwnAccount = CsvAccountNumber(CellOf(cells, layout, bccOwnAccount));
    // What does not read as a number is kept as a name, for ReadWithLayout to look up among the
    // labels above the header.
    if (row.OwnAccount.isEmpty())
        row.OwnAccountName = CellOf(cells, layout, bccOwnAccount);
    const QString currency = CellOf(cells, layout, bccCurrency).toUpper();
    if (IsCurrencyCode(currency))
        row.CurrencyCode = currency;
    row.HasBalance = ParseCsvAmount(CellOf(cells, layout, bccBalance), row.Balance);
    if (!row.HasBalance)
        row.Balance = Money();
    row.Operation = std::move(operation);
    return true;
}

// The positions are fixed: two dates, title, counterparty, its account, amount and balance. Fewer
// than seven cells, or a date or amount that does not read, make it no operation. The balance may
// fail without losing the row.
bool ParseHeaderlessRow(const QStringList& cells, TCsvRow& row)
{
    TBankOperation operation;
    if (cells.size() < 7 || !ParseCsvDate(cells[0], operation.ValueDate)
        || !ParseCsvDate(cells[1], operation.BookingDate) || !ParseCsvAmount(cells[5], operation.Amount))
        return false;
    operation.Title = cells[2].trimmed();
    operation.CounterpartyName = cells[3].trimmed();
    operation.CounterpartyAccount = CsvAccountNumber(cells[4]);
    operation.Details = cells.join(QStringLiteral("; ")).trimmed();
    ReadSplitPaymentMessage(operation);
    row = TCsvRow();
    row.HasBalance = ParseCsvAmount(cells[6], row.Balance);
    if (!row.HasBalance)
        row.Balance = Money();
    row.Operation = std::move(operation);
    return true;
}

// Reads pieces like "Tytuł: Faktura 12" and puts the value into the field its label names,
// replacing what the columns gave. Pieces without a label or a value change nothing. titleFound
// tells the caller whether operation.Title was set here.
void ReadLabelledDetails(const QStringList& pieces, TBankOperation& operation, bool& titleFound)
{
    titleFound = false;
    for (const QString& piece : pieces) {
        const qsizetype colon = piece.indexOf(u':');
        if (piece.indexOf(u':', 1) < 0)
            continue;
        const QString label = NormalizeHeaderKey(piece.left(colon));
        // Cut at the first colon, so a value may hold more of them: "Tytuł: FV: 12" gives "FV:
        // 12".
        const QString value = piece.mid(colon + 1).trimmed();
        if (value.isEmpty())
            continue;
        const bool party = ContainsAny(label, {u"odbiorc", u"nadawc"});
        if (label.startsWith(u"rachunek") && party) {
            operation.CounterpartyAccount = CsvAccountNumber(value);
        } else if (label.startsWith(u"nazwa") && party) {
            operation.CounterpartyName = value;
        } else if (label.startsWith(u"adres")) {
            operation.CounterpartyAddress = value;
        } else if (label.startsWith(u"tytul")) {
            operation.Title = value;
            titleFound = true;
        } else if (label.startsWith(u"referencj")) {
            operation.Reference = value.left(40);
        }
    }
}

// Accepts 2024-03-05, 05.03.2024 and 20240305, with "-", "." or "/" between the parts of the first
// two. Those two may be followed by more text, such as a time; the compact form must stand alone.
// The date is set only on success.
bool ParseCsvDate(const QString& text, QDate& date)
{
    static const QRegularExpression yearFirst =
        CompiledPattern(QStringLiteral(R"(^(\d{4})[-./](\d{1,2})[-./](\d{1,2}))"));
    static const QRegularExpression dayFirst =
        CompiledPattern(QStringLiteral(R"(^(\d{1,2})[-./](\d{1,2})[-./](\d{4}))"));
    static const QRegularExpression compact = CompiledPattern(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    const QString trimmed = text.trimmed();
    int year = 0;
    int month = 0;
    int day = 0;
    if (QRegularExpressionMatch m = yearFirst.match(trimmed); m.hasMatch()) {
        year = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        day = m.capturedView(3).toInt();
    } else if (m = dayFirst.match(trimmed); m.hasMatch()) {
        day = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        year = m.capturedView(3).toInt();
    } else if (m = compact.match(trimmed); m.hasMatch()) {
        year = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        day = m.capturedView(3).toInt();
    } else {
        return false;
    }
    // The patterns check only the shape, so 2024-02-30 gets this far and is refused here.
    if (!QDate::isValid(year, month, day))
        return false;
    date = QDate(year, month, day);
    return true;
}

// Reads amounts as banks write them: "1 234,50 PLN", "1.234,50" and "1,234.50" all become 1234.50.
// Spaces, apostrophes and letters are dropped, while any other sign outside digits and "+,-."
// makes the text unreadable. The amount is set only on success.
bool ParseCsvAmount(const QString& text, Money& amount)
{
    const QString trimmed = text.trimmed();
    QString number;
    number.reserve(trimmed.size());
    bool digit = false;
    for (QChar c : trimmed) {
        if (IsAsciiDigit(c)) {
            number += c;
            digit = true;
        } else if (c == u'+' || c == u',' || c == u'-' || c == u'.') {
            number += c;
        } else if (c.isSpace() || c == u'\'' || c == QChar(0x00A0) || c == QChar(0x202F) || c.isLetter()) {
            continue;
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    const qsizetype lastComma = number.lastIndexOf(u',');
    const qsizetype lastPoint = number.lastIndexOf(u'.');
    // With both signs present the later one is the decimal sign and the other only groups
    // thousands. A lone comma is taken as the decimal sign, a lone point is left as it is.
    if (lastComma >= 0 && lastPoint >= 0) {
        if (lastComma > lastPoint) {
            number.remove(u'.');
            number[number.indexOf(u',')] = u'.';
        } else {
            number.remove(u',');
        }
    } else if (lastComma >= 0) {
        number[number.indexOf(u',')] = u'.';
    }
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    const std::optional<Money> read = ReadPlainAmount(number);
    if (!read)
        return false;
    // The store keeps two decimals; rounding here makes the key, the stored
    // amount and the balance check agree.
    amount = RoundToGrosz(*read);
    return true;
}

// Returns the normalised number when it has 26 digits or looks like an IBAN, with two capitals,
// two digits and at least 15 characters in all. Anything else gives an empty text, which callers
// take as "no account here".
QString CsvAccountNumber(const QString& text)
{
    const QString number = NormalizeBankAccountNumber(text);
    if (number.size() == 26 && std::all_of(number.begin(), number.end(), IsAsciiDigit))
        return number;
    if (number.size() >= 15 && IsAsciiCapital(number[0]) && IsAsciiCapital(number[1]) && IsAsciiDigit(number[2])
        && IsAsciiDigit(number[3]))
        return number;
    return {};
}

// Finds 26 digits, two and then six groups of four, with or without single spaces and a leading
// "PL". A longer run of digits does not match, so no part of another number is taken for an
// account.
QString FindAccountInText(const QString& text)
{
    static const QRegularExpression account =
        CompiledPattern(QStringLiteral(R"((?<!\d)(?:PL)?\d{2}(?:[ ]?\d{4}){6}(?!\d))"));
    const QRegularExpressionMatch match = account.match(text);
    return match.hasMatch() ? NormalizeBankAccountNumber(match.captured(0)) : QString();
}

// Makes headers comparable: "#Data księgowania" becomes "data ksiegowania". The texts in
// ColumnOfHeader and DetectCsvBank are written in this form and would not match any other.
QString NormalizeHeaderKey(const QString& text)
{
    QString key = RemovePolishDiacritics(text.trimmed()).toLower();
    for (QChar& c : key)
        if (!c.isLetter() && !c.isDigit() && c != u'/')
            c = u' ';
    key = key.simplified();
    // A slash survives with the spaces around it removed, so "Na konto / Z konta" and "na konto/z
    // konta" give the same key.
    key.replace(QStringLiteral(" /"), QStringLiteral("/"));
    key.replace(QStringLiteral("/ "), QStringLiteral("/"));
    return key;
}

// Makes account names comparable: "Konto Główne (PLN)" and "konto główne" both give "konto
// glowne". The lower case has to come first, as the pattern for the currency knows only small
// letters.
QString NormalizeLabel(const QString& text)
{
    static const QRegularExpression currencySuffix = CompiledPattern(QStringLiteral(R"(\s*\([a-z]{3}\)$)"));
    QString label = RemovePolishDiacritics(text.trimmed()).toLower();
    label.remove(currencySuffix);
    return label.simplified();
}

} // namespace vendaro
