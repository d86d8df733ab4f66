#include "finance/statements/BankMatchSuggestions.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankCollectiveLookup.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <algorithm>
#include <vector>

namespace vendaro::bankmatch {

namespace {

// A normalised text without its spaces, each kept character remembering where
// it stood, so that a number is found whatever spaces it was written with.
struct TSpaceless {
    QString Text;
    QString Chars;
    std::vector<qsizetype> Pos;

    explicit TSpaceless(const QString& normalized) : Text(normalized)
    {
        Chars.reserve(Text.size());
        Pos.reserve(size_t(Text.size()));
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (Text[i] != u' ') {
                Chars += Text[i];
                Pos.push_back(i);
            }
    }

    // `number` without spaces, not empty.
    bool HasToken(QStringView number) const
    {
        if (Chars.size() < number.size())
            return false;
        for (qsizetype at = Chars.indexOf(number); at >= 0; at = Chars.indexOf(number, at + 1)) {
            const qsizetype first = Pos[size_t(at)];
            const qsizetype last = Pos[size_t(at + number.size() - 1)];
            const bool before = first == 0 || !Text[first - 1].isLetterOrNumber();
            const bool after = last + 1 >= Text.size() || !Text[last + 1].isLetterOrNumber();
            if (before && after)
                return true;
        }
        return false;
    }
};

QString WithoutSpaces(const QString& text)
{
    QString out = text;
    out.remove(u' ');
    return out;
}

QString DigitsOf(const QString& text)
{
    QString out;
    for (QChar ch : text)
        if (ch.isDigit())
            out += ch;
    return out;
}

QString WithoutSpacesAndDashes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text)
        if (ch != u' ' && ch != u'-')
            out += ch;
    return out;
}

// `digits` (8 or more) in `text` (spaces and "-" removed), not inside a longer run of digits.
bool HasTaxId(const QString& text, const QString& digits)
{
    for (qsizetype at = text.indexOf(digits); at >= 0; at = text.indexOf(digits, at + 1)) {
        const qsizetype end = at + digits.size();
        const bool before = at == 0 || !text[at - 1].isDigit();
        const bool after = end >= text.size() || !text[end].isDigit();
        if (before && after)
            return true;
    }
    return false;
}

// A normalised number is searched only with more than 2 characters and a digit;
// the token is the number without spaces, empty when it is not searched.
QString NumberToken(const QString& normalizedNumber)
{
    if (normalizedNumber.size() <= 2 || DigitsOf(normalizedNumber).isEmpty())
        return {};
    return WithoutSpaces(normalizedNumber);
}

QString CurrencyOrPln(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    return c.isEmpty() ? QStringLiteral("PLN") : c;
}

// What a run needs of each document, worked out once.
struct TDocumentKeys {
    QString Number;    // normalised number
    QString NumberTok; // searched form of the number, empty when not searched
    QString Ksef;      // normalised KSeF number, empty when blank
    QString KsefTok;   // searched form of the KSeF number
    QString KsefUpper; // trimmed, upper case: the collective lookup's form
    QString NipDigits; // empty when fewer than 8 digits
    QStringList Accounts;
    QString Currency;
};

TDocumentKeys KeysOf(const TBankDocument& d)
{
    TDocumentKeys k;
    k.Number = NormalizeMatchText(d.Number);
    k.NumberTok = NumberToken(k.Number);
    const QString ksef = d.KsefNumber.trimmed();
    if (!ksef.isEmpty()) {
        k.Ksef = NormalizeMatchText(ksef);
        k.KsefTok = NumberToken(k.Ksef);
    }
    k.KsefUpper = ksef.toUpper();
    k.NipDigits = DigitsOf(d.PartyTaxId);
    if (k.NipDigits.size() < 8)
        k.NipDigits.clear();
    for (const QString& account : d.Accounts) {
        const QString a = NormalizeBankAccountNumber(account);
        if (!a.isEmpty())
            k.Accounts << a;
    }
    k.Currency = d.CurrencyOrPln();
    return k;
}

std::vector<TDocumentKeys> KeysOf(const TBankDocuments& documents)
{
    std::vector<TDocumentKeys> keys;
    keys.reserve(size_t(documents.size()));
    for (const TBankDocument& d : documents)
        keys.push_back(KeysOf(d));
    return keys;
}

// What the single-document match needs of the operation, worked out once per operation.
struct TOperationKeys {
    TSpaceless Title;
    QString Party; // party text without spaces and "-"
    QString Account;
    QString SplitInvoice; // normalised, empty when blank
    QString Currency;

    TOperationKeys(const TBankOperation& o, const QString& currency)
        : Title(NormalizeMatchText(o.Title)),
          Party(WithoutSpacesAndDashes(QStringList{o.Title, o.CounterpartyName, o.Details, o.SplitTaxId}.join(u' '))),
          Account(NormalizeBankAccountNumber(o.CounterpartyAccount)),
          SplitInvoice(o.SplitInvoice.trimmed().isEmpty() ? QString() : NormalizeMatchText(o.SplitInvoice)),
          Currency(CurrencyOrPln(currency))
    {
    }
};

TBankDocumentKind WantedKind(const TBankOperation& o) { return o.Amount.Sign() < 0 ? bdkPurchase : bdkSale; }

bool IsCandidate(const TBankDocument& d, const TDocumentKeys& k, TBankDocumentKind kind, const QString& currency)
{
    return d.Kind == kind && d.Outstanding > Money() && k.Currency == currency;
}

TBankMatch NoMatch()
{
    TBankMatch m;
    m.Level = bmlNone;
    m.DocumentIndex = -1;
    return m;
}

TBankMatch SingleDocument(const TBankOperation& operation, const TOperationKeys& op, const TBankDocuments& documents,
                          const std::vector<TDocumentKeys>& keys)
{
    TBankMatch result = NoMatch();
    if (operation.Reversal || operation.Amount.IsZero())
        return result;
    const TBankDocumentKind kind = WantedKind(operation);
    const Money a = operation.Amount.Abs();
    int best = 0;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const TBankDocument& d = documents[i];
        const TDocumentKeys& k = keys[size_t(i)];
        if (!IsCandidate(d, k, kind, op.Currency))
            continue;
        const bool mppNumber = !op.SplitInvoice.isEmpty() && op.SplitInvoice == k.Number;
        const bool mppKsef = !op.SplitInvoice.isEmpty() && !k.Ksef.isEmpty() && op.SplitInvoice == k.Ksef;
        const bool ksefInTitle = mppKsef || (!k.KsefTok.isEmpty() && op.Title.HasToken(k.KsefTok));
        const bool number = mppNumber || ksefInTitle || (!k.NumberTok.isEmpty() && op.Title.HasToken(k.NumberTok));
        const bool nip = !k.NipDigits.isEmpty() && HasTaxId(op.Party, k.NipDigits);
        bool account = false;
        if (!op.Account.isEmpty())
            for (const QString& docAccount : k.Accounts)
                if (SameBankAccount(op.Account, docAccount)) {
                    account = true;
                    break;
                }
        const bool party = nip || account;
        const Money o = d.Outstanding;
        const bool equal = a == o, partial = a < o;
        TBankMatchLevel level = bmlNone;
        if (number && equal)
            level = bmlStrong;
        else if ((number && partial) || (party && equal))
            level = bmlMedium;
        else if (number || (party && partial) || (equal && !number && !party))
            level = bmlWeak;
        if (level == bmlNone || level < result.Level)
            continue;
        if (level == result.Level) {
            ++best;
            continue;
        }
        QStringList reason;
        if (mppNumber)
            reason << QStringLiteral("numer faktury w komunikacie MPP");
        else if (mppKsef)
            reason << QStringLiteral("numer KSeF w komunikacie MPP");
        else if (ksefInTitle)
            reason << QStringLiteral("numer KSeF w tytule");
        else if (number)
            reason << QStringLiteral("numer faktury w tytule");
        if (nip)
            reason << QStringLiteral("NIP kontrahenta");
        if (account)
            reason << QStringLiteral("rachunek kontrahenta z kartoteki");
        if (equal)
            reason << QStringLiteral("kwota równa należności");
        else if (partial)
            reason << Format(QStringLiteral("zapłata częściowa (należność %s)"), FormatAmountPl(o));
        else
            reason << Format(QStringLiteral("kwota większa niż należność (%s)"), FormatAmountPl(o));
        result.Level = level;
        result.DocumentIndex = int(i);
        result.Reason = reason.join(QStringLiteral(", "));
        best = 1;
    }
    if (best >= 2) {
        if (result.Level == bmlWeak) {
            result = NoMatch();
            result.Reason = Format(QStringLiteral("kwota pasuje do kilku dokumentów (%d) - wskaż fakturę"), best);
        } else {
            result.Level = TBankMatchLevel(int(result.Level) - 1);
            result.Reason += Format(QStringLiteral("; pasuje też do innych dokumentów (%d)"), best - 1);
        }
    }
    return result;
}

TBankMatch CollectivePayment(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                             const std::vector<TDocumentKeys>& keys, TBankCollectiveLookup* lookup, QString& note)
{
    note.clear();
    TBankMatch result = NoMatch();
    if (!lookup || !lookup->Enabled() || operation.Reversal || operation.Amount.IsZero())
        return result;
    const QStringList identifiers = FindCollectiveIds(operation.Title + u' ' + operation.SplitInvoice);
    if (identifiers.isEmpty())
        return result;
    const bool fromMessage = !FindCollectiveIds(operation.SplitInvoice).isEmpty();
    QStringList numbers;
    for (const QString& identifier : identifiers) {
        QStringList invoices;
        if (!lookup->TryInvoicesOf(identifier, invoices)) {
            note = QStringLiteral("identyfikator zbiorczy KSeF - brak połączenia z KSeF");
            return result;
        }
        for (const QString& number : invoices)
            if (!numbers.contains(number))
                numbers << number;
    }
    if (numbers.isEmpty()) {
        note = QStringLiteral("identyfikator zbiorczy KSeF nieznany w KSeF");
        return result;
    }
    const TBankDocumentKind kind = WantedKind(operation);
    const QString wantedCurrency = CurrencyOrPln(currency);
    QList<int> chosen;
    int found = 0;
    for (const QString& number : numbers) {
        bool any = false;
        for (qsizetype i = 0; i < documents.size(); ++i) {
            const TDocumentKeys& k = keys[size_t(i)];
            if (!IsCandidate(documents[i], k, kind, wantedCurrency) || k.KsefUpper != number)
                continue;
            any = true;
            if (!chosen.contains(int(i)))
                chosen << int(i);
        }
        if (any)
            ++found;
    }
    const QString count = InvoiceCountText(int(numbers.size()));
    if (chosen.isEmpty()) {
        note = Format(QStringLiteral("identyfikator zbiorczy KSeF (%s) - brak ich należności w programie"), count);
        return result;
    }
    std::stable_sort(chosen.begin(), chosen.end(), [&](int x, int y) {
        const QDate& dx = documents[x].IssueDate;
        const QDate& dy = documents[y].IssueDate;
        return dx != dy ? dx < dy : x < y;
    });
    Money total;
    QList<Money> outstanding;
    for (int index : chosen) {
        total += documents[index].Outstanding;
        outstanding << documents[index].Outstanding;
    }
    const Money a = operation.Amount.Abs();
    Money rest;
    const QList<Money> allotments = AllocateOldestFirst(a, outstanding, rest);
    const bool allFound = found == numbers.size();
    if (allFound && a == total)
        result.Level = bmlStrong;
    else if (a <= total && (allFound || a == total))
        result.Level = bmlMedium;
    else
        result.Level = bmlWeak;
    QStringList reason;
    reason << Format(QStringLiteral("identyfikator zbiorczy KSeF%s (%s)"),
                     fromMessage ? QStringLiteral(" w komunikacie MPP") : QString(), count);
    if (!allFound)
        reason << Format(QStringLiteral("w programie %d z %d"), found, int(numbers.size()));
    if (a == total)
        reason << QStringLiteral("kwota równa sumie należności");
    else if (a < total)
        reason << Format(QStringLiteral("zapłata częściowa (suma należności %s) - od najstarszej faktury"),
                         FormatAmountPl(total));
    else
        reason << Format(
            QStringLiteral("kwota większa niż suma należności (%s) - faktury w całości, nadwyżka %s nierozliczona"),
            FormatAmountPl(total), FormatAmountPl(a - total));
    result.Reason = reason.join(QStringLiteral(", "));
    result.DocumentIndex = chosen.first();
    result.CollectiveId = identifiers.join(QStringLiteral(", "));
    result.DocumentIndexes = chosen;
    result.Amounts = allotments;
    return result;
}

TBankMatch Match(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                 const std::vector<TDocumentKeys>& keys, TBankCollectiveLookup* lookup)
{
    QString note;
    const TBankMatch collective = CollectivePayment(operation, currency, documents, keys, lookup, note);
    TBankMatch single = SingleDocument(operation, TOperationKeys(operation, currency), documents, keys);
    if (collective.Level > bmlNone && collective.Level >= single.Level)
        return collective;
    if (collective.Level > bmlNone)
        note = collective.Reason;
    if (!note.trimmed().isEmpty())
        single.Reason = single.Reason.isEmpty() ? note : single.Reason + QStringLiteral("; ") + note;
    return single;
}

} // namespace

QList<TBankMatch> SuggestMatches(const TBankOperations& operations, const QStringList& currencies,
                                 const TBankDocuments& documents, TBankCollectiveLookup* lookup)
{
    if (lookup)
        lookup->NewPass();
    TBankDocuments working = documents;
    const std::vector<TDocumentKeys> keys = KeysOf(working);
    QList<TBankMatch> out;
    out.reserve(operations.size());
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const TBankOperation& operation = operations[i];
        const QString currency = i < currencies.size() ? currencies[i] : QString();
        TBankMatch match = Match(operation, currency, working, keys, lookup);
        if (match.Level == bmlMedium || match.Level == bmlStrong) {
            if (match.IsCollective()) {
                const qsizetype n = std::min(match.DocumentIndexes.size(), match.Amounts.size());
                for (qsizetype k = 0; k < n; ++k)
                    working[match.DocumentIndexes[k]].Outstanding -= match.Amounts[k];
            } else if (match.DocumentIndex >= 0) {
                working[match.DocumentIndex].Outstanding -= operation.Amount.Abs();
            }
        }
        out.append(std::move(match));
    }
    return out;
}

TBankMatch MatchOperation(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                          TBankCollectiveLookup* lookup)
{
    return Match(operation, currency, documents, KeysOf(documents), lookup);
}

TBankMatch MatchSingleDocument(const TBankOperation& operation, const QString& currency,
                               const TBankDocuments& documents)
{
    return SingleDocument(operation, TOperationKeys(operation, currency), documents, KeysOf(documents));
}

TBankMatch MatchCollectivePayment(const TBankOperation& operation, const QString& currency,
                                  const TBankDocuments& documents, TBankCollectiveLookup* lookup, QString& note)
{
    return CollectivePayment(operation, currency, documents, KeysOf(documents), lookup, note);
}

QString NormalizeMatchText(const QString& text)
{
    const QString upper = text.toUpper();
    QString out;
    out.reserve(upper.size());
    bool space = false;
    for (QChar ch : upper) {
        if (ch.isSpace()) {
            space = !out.isEmpty();
            continue;
        }
        if (space) {
            const QChar last = out.back();
            if (ch != u'-' && ch != u'/' && last != u'-' && last != u'/')
                out += u' ';
            space = false;
        }
        out += ch;
    }
    return out;
}

bool ContainsNumberToken(const QString& normalizedText, const QString& normalizedNumber)
{
    const QString number = WithoutSpaces(normalizedNumber);
    if (number.isEmpty())
        return false;
    return TSpaceless(normalizedText).HasToken(number);
}

bool TextContainsNumber(const QString& number, const QString& text)
{
    const QString token = NumberToken(NormalizeMatchText(number));
    return !token.isEmpty() && TSpaceless(NormalizeMatchText(text)).HasToken(token);
}

bool TextContainsTaxId(const QString& taxId, const QString& text)
{
    const QString digits = DigitsOf(taxId);
    return digits.size() >= 8 && HasTaxId(WithoutSpacesAndDashes(text), digits);
}

bool SameBankAccount(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    if (first == second)
        return true;
    const bool firstShorter = first.size() < second.size();
    const QString& shorter = firstShorter ? first : second;
    const QString& longer = firstShorter ? second : first;
    return shorter.size() >= 16 && longer.endsWith(shorter);
}

QList<Money> AllocateOldestFirst(Money amount, const QList<Money>& amounts, Money& rest)
{
    rest = amount > Money() ? amount : Money();
    QList<Money> out;
    out.reserve(amounts.size());
    for (const Money& due : amounts) {
        const Money allot = std::min(due > Money() ? due : Money(), rest);
        rest -= allot;
        out << allot;
    }
    return out;
}

} // namespace vendaro::bankmatch
