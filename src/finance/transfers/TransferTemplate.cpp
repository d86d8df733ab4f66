/*
 * Turns a transfer template into the text of a bank file. Render walks the template, copies
 * literal text and hands each braced expression to Evaluate, which splits it at the pipes, checks
 * the name against the catalogue, has Resolve fetch a typed value, formats it and passes the text
 * through the modifiers in order. The public entry points first build a context, with a normalised
 * copy of the transfer when there is a current one. Template errors travel as
 * ETransferFormatError, and Render adds the position. The two catalogues are built once, on first
 * use, and not changed afterwards.
 */
#include "finance/transfers/TransferTemplate.h"

#include "base/PolishText.h"
#include "base/Format.h"
#include "core/OutsideInput.h"

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Declared noreturn, so functions that end in a call to it, such as Resolve and ApplyModifier,
// need no return after it.
[[noreturn]] void Fail(const QString& message) { throw ETransferFormatError(message); }

TTransferMnemonic Entry(const char* name, TTransferMnemonicScope scope, TTransferValueKind kind, const char* text)
{
    return {QString::fromLatin1(name), scope, kind, S(text)};
}

// What one mnemonic is resolved against: the data and, for the line template,
// its transfer already normalised (once per rendering, not once per mnemonic).
struct TResolveContext {
    // Borrowed, like the Line pointer: both objects must outlive the rendering that uses this
    // context.
    const TTransferExportData& Data;
    int Index;
    // Null when there is no current transfer; Resolve then refuses the line mnemonics instead of
    // reading through it.
    const TTransfer* Line;
};

// A bank file keeps its records whatever a name holds: a CR, LF, NUL or other
// control character in a field would start a record or a line of its own.
TMnemonicValue TextValue(const QString& text)
{
    // Kind keeps its vkText default, so FormatMnemonicValue returns the text as it is and rejects
    // a FORMAT.
    TMnemonicValue v;
    v.Text = ControlCharsToSpaces(text);
    return v;
}

// A value whose line breaks and tabs are the program's own (the TAB mnemonic,
// the name and address parts joined by LF for the LINIE modifier).
TMnemonicValue OwnTextValue(const QString& text)
{
    TMnemonicValue v;
    v.Text = text;
    return v;
}

TMnemonicValue AmountValue(Money amount)
{
    TMnemonicValue v;
    v.Kind = vkAmount;
    v.Amount = amount;
    return v;
}

TMnemonicValue DateValue(const QDateTime& date)
{
    TMnemonicValue v;
    v.Kind = vkDate;
    v.Date = date;
    return v;
}

TMnemonicValue NumberValue(qint64 number)
{
    TMnemonicValue v;
    v.Kind = vkInteger;
    v.Number = number;
    return v;
}

// The non-blank parts trimmed, joined by LF.
QString JoinParts(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        // Control characters are replaced before the join, so the only LFs in the result are the
        // ones between parts.
        const QString t = ControlCharsToSpaces(part).trimmed();
        if (!t.isEmpty())
            kept << t;
    }
    return kept.join(u'\n');
}

// An invalid date stays an invalid QDateTime, which is later printed as an empty text.
QDateTime AtMidnight(const QDate& date) { return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime(); }

// Matches the name exactly, letter case included. File values are tested first because they need
// no current transfer; the check in the middle guards everything below it, where the line is
// dereferenced. A new mnemonic needs a branch here, on the right side of that check, and an entry
// in TransferMnemonics: without the entry Evaluate rejects the name before it gets here, and
// without the branch the last Fail reports it as unknown.
TMnemonicValue Resolve(const QString& name, const TResolveContext& c)
{
    const TTransferExportData& d = c.Data;
    if (name == u"DATA_PLIKU") return DateValue(d.FileDate);
    if (name == u"LICZBA") return NumberValue(d.Transfers.size());
    if (name == u"SUMA") return AmountValue(TransfersTotal(d.Transfers));
    if (name == u"NUMER_EKSPORTU") return NumberValue(d.ExportId);
    if (name == u"NAZWA_FIRMY") return TextValue(d.Payer.Name);
    if (name == u"ADRES_FIRMY_1") return TextValue(d.Payer.Address1);
    if (name == u"ADRES_FIRMY_2") return TextValue(d.Payer.Address2);
    if (name == u"NIP_FIRMY") return TextValue(d.Payer.Nip);
    // The parts stay separated by LF so that LINIE or LINIA can start a new line at each; if no
    // modifier splits them, Render turns the breaks into spaces.
    if (name == u"DANE_FIRMY") return OwnTextValue(JoinParts({d.Payer.Name, d.Payer.Address1, d.Payer.Address2}));
    // Read from the first transfer as stored, not from a normalised copy; empty for a file without
    // transfers.
    if (name == u"RACHUNEK_FIRMY")
        return TextValue(d.Transfers.isEmpty() ? QString() : d.Transfers.first().PayerAccount);
    if (name == u"TAB") return OwnTextValue(QStringLiteral("\t"));

    if (!c.Line || c.Index < 0 || c.Index >= d.Transfers.size())
        Fail(Format(S("Mnemonik {%s} można użyć tylko w szablonie pozycji."), name));
    const TTransfer& t = *c.Line;
    if (name == u"LP") return NumberValue(c.Index + 1);
    if (name == u"ID_PRZELEWU") return NumberValue(t.Id);
    if (name == u"RODZAJ") return NumberValue(TransferKindToCode(t.Kind));
    if (name == u"RODZAJ_OPIS") return TextValue(TransferKindText(t.Kind));
    if (name == u"KLASYFIKACJA") return TextValue(TransferKindElixirCode(t.Kind));
    if (name == u"DATA") return DateValue(AtMidnight(t.ExecutionDate));
    if (name == u"KWOTA") return AmountValue(t.Amount);
    if (name == u"WALUTA") return TextValue(t.CurrencyCode);
    if (name == u"RACHUNEK_ZLECENIODAWCY") return TextValue(t.PayerAccount);
    // Skips the two check digits of the NRB and takes the next eight, the bank's clearing number;
    // an account that is too short gives a shorter or empty text.
    if (name == u"BANK_ZLECENIODAWCY") return TextValue(t.PayerAccount.mid(2, 8));
    if (name == u"RACHUNEK_ODBIORCY") return TextValue(t.RecipientAccount);
    if (name == u"BANK_ODBIORCY") return TextValue(t.RecipientAccount.mid(2, 8));
    if (name == u"NAZWA_ODBIORCY") return TextValue(t.RecipientName);
    if (name == u"ADRES_ODBIORCY_1") return TextValue(t.RecipientAddress1);
    if (name == u"ADRES_ODBIORCY_2") return TextValue(t.RecipientAddress2);
    if (name == u"NIP_ODBIORCY") return TextValue(t.RecipientNip);
    if (name == u"DANE_ODBIORCY")
        return OwnTextValue(JoinParts({t.RecipientName, t.RecipientAddress1, t.RecipientAddress2}));
    if (name == u"TYTUL") return TextValue(t.BankTitle());
    if (name == u"OPIS") return TextValue(t.Title);
    if (name == u"KWOTA_VAT") return AmountValue(t.VatAmount);
    if (name == u"NUMER_FAKTURY") return TextValue(t.InvoiceNumber);
    if (name == u"TYP_IDENTYFIKATORA") return TextValue(t.TaxIdentifierType);
    if (name == u"IDENTYFIKATOR") return TextValue(t.TaxIdentifier);
    if (name == u"OKRES") return TextValue(t.TaxPeriod);
    if (name == u"SYMBOL_FORMULARZA") return TextValue(t.TaxForm);
    if (name == u"IDENTYFIKACJA_ZOBOWIAZANIA") return TextValue(t.TaxObligationId);
    if (name == u"UWAGI") return TextValue(t.Notes);
    Fail(Format(S("Nieznany mnemonik {%s}."), name));
}

// Works in two passes, because FORMAT acts on the typed value and the other modifiers on its text.
// FORMAT therefore counts wherever it stands: for 12.34, both KWOTA|FORMAT:GR|ZERA:8 and
// KWOTA|ZERA:8|FORMAT:GR give 00001234. The split at the pipe comes first, so no modifier argument
// can contain one.
QString Evaluate(const QString& expression, bool lineFlag, const TResolveContext& c)
{
    if (expression.trimmed().isEmpty())
        Fail(S("Pusty mnemonik {}."));
    const QStringList parts = expression.split(u'|');
    const QString name = parts.first().trimmed().toUpper();
    if (name.isEmpty())
        Fail(S("Pusty mnemonik {}."));
    const TTransferMnemonic* mnemonic = FindTransferMnemonic(name);
    if (!mnemonic)
        Fail(Format(S("Nieznany mnemonik {%s}."), name));
    // Refuses a line mnemonic in a header or footer; the similar check in Resolve covers a line
    // template whose index is outside the list.
    if (mnemonic->Scope == msLine && !lineFlag)
        Fail(Format(S("Mnemonik {%s} można użyć tylko w szablonie pozycji."), name));

    int formatIndex = -1;
    QString pattern;
    for (int i = 1; i < parts.size(); ++i) {
        // The trimmed upper-case copy only serves to recognise the word; the pattern is cut from
        // the original part, so its spaces and letter case survive.
        const QString upper = parts[i].trimmed().toUpper();
        if (!upper.startsWith(u"FORMAT:") && upper != u"FORMAT")
            continue;
        if (formatIndex >= 0)
            Fail(S("Modyfikator FORMAT podano więcej niż raz."));
        formatIndex = i;
        // Only the first colon separates, so the pattern may hold more of them, as in
        // FORMAT:GG:MI.
        const qsizetype colon = parts[i].indexOf(u':');
        pattern = colon < 0 ? QString() : parts[i].mid(colon + 1);
        if (pattern.isEmpty())
            Fail(S("Modyfikator FORMAT wymaga wzoru (np. FORMAT:RRRRMMDD)."));
    }

    QString text = FormatMnemonicValue(Resolve(name, c), pattern, formatIndex >= 0);
    for (int i = 1; i < parts.size(); ++i) {
        if (i == formatIndex)
            continue;
        // A doubled or trailing pipe leaves an empty part, which is an error and not skipped.
        if (parts[i].trimmed().isEmpty())
            Fail(Format(S("Pusty modyfikator w mnemoniku {%s}."), name));
        // Passed untrimmed, since spaces in an argument count, for example in the characters of
        // USUN or the separator of LINIE.
        text = ApplyModifier(text, parts[i]);
    }
    return text;
}

QString NormalizeBreaks(const QString& text)
{
    QString t = text;
    // The pairs go first; otherwise the CR of each pair would become a second LF and one break
    // would turn into two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// Scans the template once and does not rescan what it has written, so braces inside a value are
// plain text. A doubled brace is tested before a single one: {{{LP}}} gives {1} for the first
// transfer. Positions in messages start at 1 and are counted after the breaks are normalised, so a
// CR LF counts as one character.
QString Render(const QString& templateText, bool lineFlag, const TResolveContext& c, const QString& lineBreak)
{
    const QString t = NormalizeBreaks(templateText);
    QString out;
    out.reserve(t.size() + 64);
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = t.at(i);
        if (ch == u'{') {
            if (i + 1 < n && t.at(i + 1) == u'{') {
                out += u'{';
                i += 2;
                continue;
            }
            // The first closing brace ends the expression, so a modifier argument cannot hold one.
            // An opening brace or a line break before it is taken as a sign that the closing brace
            // was forgotten.
            const qsizetype close = t.indexOf(u'}', i + 1);
            const QString expression = close < 0 ? QString() : t.mid(i + 1, close - i - 1);
            if (close < 0 || expression.contains(u'{') || expression.contains(u'\n'))
                Fail(Format(S("Znak %d: brak zamknięcia mnemonika \"}\"."), int(i + 1)));
            QString value;
            try {
                // Caught and thrown again only to put the position of the opening brace in front
                // of the message.
                value = Evaluate(expression, lineFlag, c);
            } catch (const ETransferFormatError& e) {
                Fail(Format(S("Znak %d: %s"), int(i + 1), e.Message()));
            }
            // A record ends only where the template breaks its line.
            value.replace(u'\n', u' ');
            value.replace(u'\r', u' ');
            out += value;
            i = close + 1;
        } else if (ch == u'}') {
            if (i + 1 < n && t.at(i + 1) == u'}') {
                out += u'}';
                i += 2;
                continue;
            }
            Fail(Format(S("Znak %d: pojedynczy znak \"}\" - użyj }} dla znaku }."), int(i + 1)));
        } else if (ch == u'\n') {
            out += lineBreak;
            ++i;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

// A whole number of grosze, halves to the even neighbour.
qint64 WholeGrosze(Money amount)
{
    // Rounding to two places first leaves a raw value divisible by 100, so the division loses
    // nothing: 12.345 becomes raw 123400 and then 1234.
    return RoundTo(amount, 2, TRoundingMode::HalfEven).Raw() / 100;
}

// The sign is written separately because the division by 100 would lose it for small amounts: -5
// grosze gives 0 and 05, and only the prefix makes it -0.05.
QString TwoDecimals(Money amount, QChar separator)
{
    const qint64 grosze = WholeGrosze(amount);
    const qint64 a = grosze < 0 ? -grosze : grosze;
    return (grosze < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + separator
        + QStringLiteral("%1").arg(a % 100, 2, 10, QChar(u'0'));
}

// Checks lengths, widths, counts and line numbers alike. Blank or non-numeric text fails, and so
// does a value outside minimum to 10000; the upper bound also limits the padding a template can
// ask for.
int NumberParameter(const QString& name, const QString& text, int minimum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < minimum || value > 10000)
        Fail(Format(S("Modyfikator %s wymaga liczby (np. %s:35)."), name, name));
    return value;
}

// A parameter that falls back to a default when missing or blank.
int NumberOr(const QString& name, const QStringList& params, int index, int minimum, int fallback)
{
    // Only a missing or blank parameter falls back; a wrong one, as in LINIE:abc, still fails.
    if (index >= params.size() || params[index].trimmed().isEmpty())
        return fallback;
    return NumberParameter(name, params[index], minimum);
}

} // namespace

QString TTransferMnemonic::ScopeText() const { return Scope == msFile ? S("plik") : S("pozycja"); }

QString TTransferMnemonic::KindText() const
{
    switch (Kind) {
    case vkText: return S("tekst");
    case vkAmount: return S("kwota");
    case vkDate: return S("data");
    case vkInteger: return S("liczba");
    }
    // Reached only with a value outside the enumeration.
    return {};
}

QString RenderTransferTemplate(const QString& templateText, bool lineFlag, const TTransferExportData& data,
                               int transferIndex, const QString& lineBreak)
{
    // Declared outside the condition so that the pointer stored in the context stays valid until
    // Render returns.
    TTransfer line;
    // Without lineFlag the index is ignored, so a header or footer gets no transfer even if the
    // index is valid.
    const bool hasLine = lineFlag && transferIndex >= 0 && transferIndex < data.Transfers.size();
    if (hasLine)
        line = NormalizeTransfer(data.Transfers.at(transferIndex));
    return Render(templateText, lineFlag, TResolveContext{data, transferIndex, hasLine ? &line : nullptr}, lineBreak);
}

// Sets up the same context as RenderTransferTemplate but bypasses Render, so LFs in a value such
// as DANE_FIRMY are returned as they are.
QString EvaluateMnemonic(const QString& expression, bool lineFlag, const TTransferExportData& data,
                         int transferIndex)
{
    TTransfer line;
    const bool hasLine = lineFlag && transferIndex >= 0 && transferIndex < data.Transfers.size();
    if (hasLine)
        line = NormalizeTransfer(data.Transfers.at(transferIndex));
    return Evaluate(expression, lineFlag, TResolveContext{data, transferIndex, hasLine ? &line : nullptr});
}

// There is no lineFlag here: a valid index alone opens the line values, and the catalogue is not
// consulted.
TMnemonicValue ResolveMnemonicValue(const QString& name, const TTransferExportData& data, int transferIndex)
{
    TTransfer line;
    const bool hasLine = transferIndex >= 0 && transferIndex < data.Transfers.size();
    if (hasLine)
        line = NormalizeTransfer(data.Transfers.at(transferIndex));
    return Resolve(name, TResolveContext{data, transferIndex, hasLine ? &line : nullptr});
}

// The pattern is read only when hasFormat is set; the flag, not an empty pattern, selects the
// default format.
QString FormatMnemonicValue(const TMnemonicValue& value, const QString& pattern, bool hasFormat)
{
    switch (value.Kind) {
    case vkAmount: {
        if (!hasFormat)
            return TwoDecimals(value.Amount, u'.');
        const QString p = pattern.trimmed().toUpper();
        if (p == u"0.00")
            return TwoDecimals(value.Amount, u'.');
        if (p == u"0,00")
            return TwoDecimals(value.Amount, u',');
        if (p == u"GR")
            return QString::number(WholeGrosze(value.Amount));
        Fail(Format(S("Nieznany format kwoty \"%s\" (dozwolone: GR, 0.00, 0,00)."), pattern));
    }
    case vkDate:
        // A missing date becomes an empty text even with a FORMAT, so DOMYSLNIE can still replace
        // it.
        if (!value.Date.isValid())
            return {};
        return FormatTransferDate(value.Date, hasFormat ? pattern : QStringLiteral("RRRR-MM-DD"));
    case vkInteger: {
        const QString number = QString::number(value.Number);
        if (!hasFormat)
            return number;
        const QString p = pattern.trimmed();
        // Only the number of zeros matters: 42 with 000000 becomes 000042, while a number longer
        // than the pattern is kept whole.
        if (p.isEmpty() || p.count(u'0') != p.size())
            Fail(Format(S("Nieznany format liczby \"%s\" (dozwolone: zera, np. 000000)."), pattern));
        return number.size() >= p.size() ? number : QString(p.size() - number.size(), u'0') + number;
    }
    case vkText:
        if (hasFormat)
            Fail(S("Modyfikator FORMAT dotyczy tylko kwot, dat i liczb."));
        return value.Text;
    }
    return {};
}

// Codes are looked up in an upper-case copy, but other characters are copied from the pattern
// itself and keep their case. MM is the month and MI the minutes. For 7 March 2026, rr/mm/dd gives
// 26/03/07.
QString FormatTransferDate(const QDateTime& date, const QString& pattern)
{
    const QString upper = pattern.toUpper();
    const QDate d = date.date();
    const QTime t = date.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        // Tested before RR, which would otherwise match twice and print 2026 as 2626.
        if (upper.mid(i, 4) == u"RRRR") {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QChar(u'0'));
            i += 4;
            continue;
        }
        const QString code = upper.mid(i, 2);
        if (code == u"RR") out += two(d.year() % 100);
        else if (code == u"MM") out += two(d.month());
        else if (code == u"DD") out += two(d.day());
        else if (code == u"GG") out += two(t.hour());
        else if (code == u"MI") out += two(t.minute());
        else if (code == u"SS") out += two(t.second());
        else {
            out += pattern.at(i);
            ++i;
            continue;
        }
        i += 2;
    }
    return out;
}

// Splits the modifier at its first colon. The name is trimmed and its letter case ignored, while
// the argument is kept exactly as written. Each known name returns from its own branch, so the
// last line is reached only by an unknown one. Lengths are QString sizes, that is UTF-16 units,
// not bytes of the written file.
QString ApplyModifier(const QString& text, const QString& modifier)
{
    const qsizetype colon = modifier.indexOf(u':');
    const QString name = (colon < 0 ? modifier : modifier.left(colon)).trimmed().toUpper();
    const QString argument = colon < 0 ? QString() : modifier.mid(colon + 1);

    if (name == u"MAX")
        return text.left(NumberParameter(name, argument, 0));
    // Pads but never cuts, so a field of fixed width needs MAX:35 as well as DOPELNIJ:35.
    if (name == u"DOPELNIJ") {
        const int n = NumberParameter(name, argument, 0);
        return text.size() >= n ? text : text + QString(n - text.size(), u' ');
    }
    if (name == u"DOPELNIJ_L") {
        const int n = NumberParameter(name, argument, 0);
        return text.size() >= n ? text : QString(n - text.size(), u' ') + text;
    }
    // Works on the text already formatted: 12.50 with ZERA:8 becomes 00012.50.
    if (name == u"ZERA") {
        const int n = NumberParameter(name, argument, 0);
        return text.size() >= n ? text : QString(n - text.size(), u'0') + text;
    }
    if (name == u"WIELKIE")
        return text.toUpper();
    if (name == u"MALE")
        return text.toLower();
    if (name == u"BEZ_PL")
        return RemovePolishDiacritics(text);
    // Removes the plain space only; tabs and no-break spaces stay.
    if (name == u"BEZ_SPACJI") {
        QString t = text;
        return t.remove(u' ');
    }
    if (name == u"USUN") {
        if (argument.isEmpty())
            Fail(S("Modyfikator USUN wymaga znaków do usunięcia (np. USUN:\")."));
        QString t = text;
        // Each character of the argument is deleted wherever it occurs, not the argument as a
        // whole: USUN:-/ turns 12-3/4 into 1234.
        for (QChar c : argument)
            t.remove(c);
        return t;
    }
    if (name == u"CUDZYSLOW") {
        QString t = text;
        // Inner quotes are doubled before the outer ones are added. A MAX placed after this
        // modifier could cut off the closing quote, so a length limit belongs before it.
        t.replace(u'"', QStringLiteral("\"\""));
        // A spreadsheet would run a cell that starts like a formula (names come
        // from outside, e.g. imported invoices): an apostrophe keeps it text.
        if (!t.isEmpty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@'))
            t.prepend(u'\'');
        return u'"' + t + u'"';
    }
    if (name == u"XML") {
        QString t = text;
        // The ampersand goes first, because the entities written by the next lines contain one and
        // would be escaped a second time.
        t.replace(u'&', QStringLiteral("&amp;"));
        t.replace(u'<', QStringLiteral("&lt;"));
        t.replace(u'>', QStringLiteral("&gt;"));
        t.replace(u'"', QStringLiteral("&quot;"));
        t.replace(u'\'', QStringLiteral("&apos;"));
        return t;
    }
    if (name == u"LINIE" || name == u"PODZIEL") {
        // The parameters are width, separator and count. The separator cannot be a colon, which
        // splits here, and a pipe is obtained by leaving it empty: LINIE:35::2 gives at most two
        // lines joined by a pipe.
        const QStringList params = argument.split(u':');
        const int width = NumberOr(name, params, 0, 1, 35);
        const QString separator = params.size() > 1 && !params[1].isEmpty() ? params[1] : QStringLiteral("|");
        const int count = NumberOr(name, params, 2, 1, 4);
        // The separator inside the text would make a line of its own (Elixir-O's
        // 4 x 35 fields): it becomes a hyphen, or a space where the separator holds one.
        QString source = text;
        // Done before the split, so that widths are measured on the text that is really written.
        source.replace(separator, separator.contains(u'-') ? QStringLiteral(" ") : QStringLiteral("-"));
        TTransferTexts pieces;
        if (name == u"LINIE") {
            pieces = WrapTransferText(source, width);
        } else {
            QString flat = source;
            flat.replace(u'\n', u' ');
            // Cuts at fixed offsets, through words if need be: ABCDEFG with PODZIEL:3 gives
            // ABC|DEF|G.
            for (qsizetype at = 0; at < flat.size(); at += width)
                pieces << flat.mid(at, width);
        }
        // Pieces beyond the count are dropped without an error.
        return pieces.mid(0, count).join(separator);
    }
    if (name == u"LINIA") {
        const QStringList params = argument.split(u':');
        if (colon < 0 || params[0].trimmed().isEmpty())
            Fail(S("Modyfikator LINIA wymaga numeru wiersza (np. LINIA:1)."));
        const int line = NumberParameter(name, params[0], 1);
        const int width = NumberOr(name, params, 1, 1, 35);
        const TTransferTexts lines = WrapTransferText(text, width);
        // A line past the end is empty and not an error, so a template can lay out LINIA:1 to
        // LINIA:4 whatever the length of the text.
        return line <= lines.size() ? lines.at(line - 1) : QString();
    }
    // Sees the text as earlier modifiers left it. After DOPELNIJ, a value of padding alone still
    // counts as blank and is replaced, so the default itself comes out unpadded.
    if (name == u"DOMYSLNIE")
        return text.trimmed().isEmpty() ? argument : text;
    Fail(Format(S("Nieznany modyfikator \"%s\"."), name));
}

// Each line of the input is wrapped by itself, so its breaks are kept. ABCDE FGHIJKL at width 5
// gives ABCDE, FGHIJ and KL: the first cut falls on the space, the second inside a word that is
// too long.
TTransferTexts WrapTransferText(const QString& text, int width)
{
    if (width < 1)
        width = 35;
    TTransferTexts out;
    for (const QString& raw : NormalizeBreaks(text).split(u'\n')) {
        QString line = raw.trimmed();
        while (line.size() > width) {
            // Looks one character past the width, so that a word ending exactly at the limit still
            // fits.
            const qsizetype space = line.left(width + 1).lastIndexOf(u' ');
            // The line never starts with a space here, so the cut is at least 1 and the loop
            // always shortens the line.
            const qsizetype cut = space > 0 ? space : width;
            QString piece = line.left(cut);
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            out << piece;
            line = line.mid(cut);
            while (!line.isEmpty() && line.front().isSpace())
                line.remove(0, 1);
        }
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

QString JoinTransferTexts(const TTransferTexts& texts) { return texts.join(QStringLiteral("\r\n")); }

// Evaluate reads the name and the scope from this list, but formatting follows the kind of the
// value Resolve returns, so the two must be kept in step by hand. The scope must agree as well: a
// name marked msFile but resolved below the transfer check would fail in a header.
const TTransferMnemonics& TransferMnemonics()
{
    static const TTransferMnemonics list = {
        Entry("DATA_PLIKU", msFile, vkDate, "Data utworzenia pliku"),
        Entry("LICZBA", msFile, vkInteger, "Liczba przelewów w pliku"),
        Entry("SUMA", msFile, vkAmount, "Suma kwot przelewów w pliku"),
        Entry("NUMER_EKSPORTU", msFile, vkInteger, "Numer eksportu (paczki przelewów) w programie"),
        Entry("NAZWA_FIRMY", msFile, vkText, "Nazwa firmy (zleceniodawcy)"),
        Entry("ADRES_FIRMY_1", msFile, vkText, "Adres firmy - wiersz 1 (ulica i numer)"),
        Entry("ADRES_FIRMY_2", msFile, vkText, "Adres firmy - wiersz 2 (kod pocztowy i miejscowość)"),
        Entry("NIP_FIRMY", msFile, vkText, "NIP firmy"),
        Entry("DANE_FIRMY", msFile, vkText,
              "Nazwa i adres firmy w kolejnych wierszach - do podziału modyfikatorem LINIE"),
        Entry("RACHUNEK_FIRMY", msFile, vkText, "Rachunek firmy (zleceniodawcy) pierwszego przelewu"),
        Entry("TAB", msFile, vkText, "Znak tabulacji"),
        Entry("LP", msLine, vkInteger, "Numer kolejny przelewu w pliku"),
        Entry("ID_PRZELEWU", msLine, vkInteger, "Identyfikator przelewu w programie"),
        Entry("RODZAJ", msLine, vkInteger, "Rodzaj przelewu: 1 zwykły, 2 MPP, 3 podatkowy"),
        Entry("RODZAJ_OPIS", msLine, vkText, "Rodzaj przelewu słownie"),
        Entry("KLASYFIKACJA", msLine, vkText, "Klasyfikacja polecenia Elixir: 51 zwykły, 53 MPP, 71 podatkowy"),
        Entry("DATA", msLine, vkDate, "Data realizacji przelewu"),
        Entry("KWOTA", msLine, vkAmount, "Kwota przelewu"),
        Entry("WALUTA", msLine, vkText, "Waluta przelewu (PLN)"),
        Entry("RACHUNEK_ZLECENIODAWCY", msLine, vkText, "Rachunek firmy (NRB, 26 cyfr)"),
        Entry("BANK_ZLECENIODAWCY", msLine, vkText, "Numer rozliczeniowy banku firmy (8 cyfr z rachunku)"),
        Entry("RACHUNEK_ODBIORCY", msLine, vkText, "Rachunek odbiorcy (NRB, 26 cyfr)"),
        Entry("BANK_ODBIORCY", msLine, vkText, "Numer rozliczeniowy banku odbiorcy (8 cyfr z rachunku)"),
        Entry("NAZWA_ODBIORCY", msLine, vkText, "Nazwa odbiorcy"),
        Entry("ADRES_ODBIORCY_1", msLine, vkText, "Adres odbiorcy - wiersz 1"),
        Entry("ADRES_ODBIORCY_2", msLine, vkText, "Adres odbiorcy - wiersz 2"),
        Entry("NIP_ODBIORCY", msLine, vkText, "NIP odbiorcy"),
        Entry("DANE_ODBIORCY", msLine, vkText,
              "Nazwa i adres odbiorcy w kolejnych wierszach - do podziału modyfikatorem LINIE"),
        Entry("TYTUL", msLine, vkText,
              "Tytuł przelewu przekazywany do banku (MPP: /VAT/.../IDC/.../INV/...; podatkowy: /TI/.../OKR/.../SFP/...)"),
        Entry("OPIS", msLine, vkText, "Tytuł wpisany przez użytkownika (bez pól komunikatu MPP / US)"),
        Entry("KWOTA_VAT", msLine, vkAmount, "MPP: kwota VAT"),
        Entry("NUMER_FAKTURY", msLine, vkText, "MPP: numer KSeF lub numer faktury (pole INV)"),
        Entry("TYP_IDENTYFIKATORA", msLine, vkText, "Przelew podatkowy: typ identyfikatora (N, R, P, 1, 2, 3)"),
        Entry("IDENTYFIKATOR", msLine, vkText, "Przelew podatkowy: identyfikator zobowiązanego"),
        Entry("OKRES", msLine, vkText, "Przelew podatkowy: okres, np. 26M10"),
        Entry("SYMBOL_FORMULARZA", msLine, vkText, "Przelew podatkowy: symbol formularza, np. VAT-7"),
        Entry("IDENTYFIKACJA_ZOBOWIAZANIA", msLine, vkText, "Przelew podatkowy: identyfikacja zobowiązania"),
        Entry("UWAGI", msLine, vkText, "Uwagi do przelewu (nie trafiają do banku, chyba że w szablonie)"),
    };
    return list;
}

// Descriptions only: an entry here does not make a modifier work. That takes a branch in
// ApplyModifier, or in Evaluate for FORMAT.
const TTransferModifierInfos& TransferModifiers()
{
    static const TTransferModifierInfos list = {
        {S("FORMAT:wzór"), S("Kwota: GR (w groszach), 0.00, 0,00. Data: RRRR, RR, MM, DD, GG, MI, SS (np. "
                             "RRRRMMDD). Liczba: zera z lewej, np. 000000.")},
        {S("MAX:n"), S("Najwyżej n znaków (dłuższy tekst jest obcinany).")},
        {S("DOPELNIJ:n"), S("Spacje z prawej do długości n.")},
        {S("DOPELNIJ_L:n"), S("Spacje z lewej do długości n.")},
        {S("ZERA:n"), S("Zera z lewej do długości n.")},
        {S("WIELKIE"), S("Wielkie litery.")},
        {S("MALE"), S("Małe litery.")},
        {S("BEZ_PL"), S("Bez polskich znaków (ą -> a, Ł -> L).")},
        {S("BEZ_SPACJI"), S("Usuwa spacje.")},
        {S("USUN:znaki"), S("Usuwa podane znaki, np. USUN:\" usuwa cudzysłowy.")},
        {S("CUDZYSLOW"), S("W cudzysłowie; cudzysłów wewnątrz podwojony (CSV).")},
        {S("XML"), S("Znaki specjalne XML (&amp; &lt; &gt; &quot; &apos;).")},
        {S("LINIE:n:s:k"), S("Podział na wiersze po n znaków (na granicy słów) połączone separatorem s (domyślnie "
                             "|), najwyżej k wierszy (domyślnie 4). Np. LINIE:35 - format Elixir 4 x 35.")},
        {S("PODZIEL:n:s:k"),
         S("Podział na części po dokładnie n znaków (bez szukania granicy słów) połączone separatorem s "
           "(domyślnie |), najwyżej k części (domyślnie 4). Np. PODZIEL:35 - tytuł Elixir: bank skleja części, "
           "więc tekst (np. numer faktury w MPP) pozostaje bez zmian.")},
        {S("LINIA:k:n"), S("Tylko k-ty wiersz podziału po n znaków (domyślnie 35).")},
        {S("DOMYSLNIE:tekst"), S("Tekst wstawiany, gdy wartość jest pusta.")},
    };
    return list;
}

// The pointer leads into the static list, so it stays valid between calls and must not be deleted.
const TTransferMnemonic* FindTransferMnemonic(const QString& name)
{
    const QString wanted = name.trimmed();
    for (const TTransferMnemonic& m : TransferMnemonics())
        if (m.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

} // namespace vendaro
