/*
 * Works out which sale or purchase documents each bank operation pays, with a level of confidence
 * and a Polish reason for the user. Normalised search keys of all documents are prepared once per
 * run and held at the same indexes as the documents; the texts of an operation are then tested
 * against them, sorted hashes ruling out most documents before any text search. Two judgements are
 * made for an operation, one for a single document and one for a KSeF collective identifier, and
 * Match keeps the better. SuggestMatches goes through the operations in their order and lowers the
 * outstanding amounts in its own copy after each firm match, so an earlier operation affects what
 * later ones can match. The remaining public functions make one judgement each or expose the text,
 * account and allocation rules.
 */
#include "finance/statements/BankMatchSuggestions.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankCollectiveLookup.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <optional>
#include <algorithm>
#include <vector>

namespace vendaro::bankmatch {

namespace {

// A normalised text without its spaces, each kept character remembering where
// it stood, so that a number is found whatever spaces it was written with.
struct TSpaceless {
    QString Text;
    QString Chars;
    // Runs parallel to Chars and increases: Pos[i] is the index in Text of Chars[i]. For "FV 12"
    // Chars is "FV12" and Pos is 0, 1, 3, 4.
    std::vector<qsizetype> Pos;

    explicit TSpaceless(const QString& normalized) : Text(normalized)
    {
        // Sized for the longest possible result and cut to the characters really written at the
        // end, so the loop never reallocates.
        Chars.resize(Text.size());
        Pos.reserve(size_t(Text.size()));
        QChar* d = Chars.data();
        qsizetype w = 0;
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (Text[i] != u' ') {
                d[w++] = Text[i];
                Pos.push_back(i);
            }
        Chars.truncate(w);
    }

    // The hashes of every piece of Chars (up to maxLength characters) that
    // starts and ends where HasToken would accept a number: a number's hash
    // missing here means HasToken is false, so most documents are passed over
    // without a search.
    std::vector<size_t> TokenHashes(qsizetype maxLength) const
    {
        // For "FV 12" the pieces are "FV", "FV12" and "12": "V12" is left out because an F stands
        // before the V, and "FV1" because a 2 follows it.
        std::vector<size_t> out;
        const qsizetype n = Chars.size();
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype first = Pos[size_t(k)];
            if (first > 0 && Text[first - 1].isLetterOrNumber())
                continue;
            for (qsizetype e = k; e < n && e - k < maxLength; ++e) {
                const qsizetype last = Pos[size_t(e)];
                // The view has to hash to the same value as the QString token hashed in KeysOf,
                // otherwise Holds would reject numbers that are there.
                if (last + 1 >= Text.size() || !Text[last + 1].isLetterOrNumber())
                    out.push_back(qHash(QStringView(Chars).mid(k, e - k + 1)));
            }
        }
        // Holds searches by halves and needs the hashes in ascending order.
        std::sort(out.begin(), out.end());
        return out;
    }

    // `number` without spaces, not empty.
    bool HasToken(QStringView number) const
    {
        if (Chars.size() < number.size())
            return false;
        // The search resumes one character further, not after the whole hit, so that an
        // overlapping occurrence is tried too when the first one fails the boundary test.
        for (qsizetype at = Chars.indexOf(number); at >= 0; at = Chars.indexOf(number, at + 1)) {
            const qsizetype first = Pos[size_t(at)];
            // An empty number would give the index before `at` here, which is why callers rule it
            // out first.
            const qsizetype last = Pos[size_t(at + number.size() - 1)];
            // The neighbours are looked up in Text, where the spaces still stand, so a space
            // counts as a boundary. "12/2024" is found in "FV 12/2024" but not in "FV112/2024",
            // where another digit comes directly before it.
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

// Turns "123-456-78-90" into "1234567890", so that a tax number is found however it was grouped.
// Only the plain space and the hyphen are dropped; the rest keeps its order.
QString WithoutSpacesAndDashes(const QString& text)
{
    QString out = text;
    QChar* d = out.data();
    qsizetype w = 0;
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        if (d[i] != u' ' && d[i] != u'-')
            d[w++] = d[i];
    out.truncate(w);
    return out;
}

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes digits of other scripts.
bool IsDecimalDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }

// `digits` (8 or more) in `text` (spaces and "-" removed), not inside a longer run of digits.
bool HasTaxId(const QString& text, const QString& digits)
{
    for (qsizetype at = text.indexOf(digits); at >= 0; at = text.indexOf(digits, at + 1)) {
        const qsizetype end = at + digits.size();
        // Only digits count as a continuation of the number, so letters may touch it:
        // "PL1234567890" holds "1234567890", while "91234567890" does not.
        const bool before = at == 0 || !IsDecimalDigit(text[at - 1]);
        const bool after = end >= text.size() || !IsDecimalDigit(text[end]);
        if (before && after)
            return true;
    }
    return false;
}

// The hashes of the maximal runs of 8 or more digits: a NIP is found (HasTaxId)
// only as such a run.
std::vector<size_t> DigitRunHashes(const QString& text)
{
    std::vector<size_t> out;
    for (qsizetype i = 0; i < text.size();) {
        if (!IsDecimalDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && IsDecimalDigit(text[end]))
            ++end;
        // The limit of 8 goes with the one in KeysOf that clears shorter tax numbers. If KeysOf
        // let shorter ones through, their runs would be missing here and HasTaxIdOf would never
        // find them.
        if (end - i >= 8)
            out.push_back(qHash(QStringView(text).mid(i, end - i)));
        i = end;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Different texts may share a hash, so true means only "possibly there" and the caller confirms it
// on the text; false is final.
bool Holds(const std::vector<size_t>& sorted, size_t hash) { return std::binary_search(sorted.begin(), sorted.end(), hash); }

// A normalised number is searched only with more than 2 characters and a digit;
// the token is the number without spaces, empty when it is not searched.
QString NumberToken(const QString& normalizedNumber)
{
    // The length is taken with the spaces still in: "12" is not searched, "123" is, and so is "A
    // 1", whose token is "A1". Very short or digitless numbers would turn up in titles by chance.
    if (normalizedNumber.size() <= 2 || DigitsOnly(normalizedNumber).isEmpty())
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
    // Has one entry for each of Accounts, at the same index; HasAccountOf relies on that.
    std::vector<size_t> AccountTails; // AccountTail of each account
    QString Currency;
    int CurrencyId = 0; // the same number for the same currency within a run
    size_t NumberHash = 0, KsefHash = 0, NipHash = 0;
};

// Two accounts that SameBankAccount holds for have equal tails: their last 16
// characters, or the whole number when it is shorter.
size_t AccountTail(const QString& account)
{
    // The 16 must agree with the shortest suffix SameBankAccount accepts. With 20 here, a
    // 16-character account would be hashed whole and no longer meet its longer form.
    return qHash(account.size() >= 16 ? QStringView(account).right(16) : QStringView(account));
}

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
    k.NipDigits = DigitsOnly(d.PartyTaxId);
    // An empty value switches the tax number test off for this document, as HasTaxIdOf checks for
    // it first.
    if (k.NipDigits.size() < 8)
        k.NipDigits.clear();
    for (const QString& account : d.Accounts) {
        const QString a = NormalizeBankAccountNumber(account);
        // Accounts that normalise to nothing are dropped together with their tail, which keeps
        // both lists in step.
        if (!a.isEmpty()) {
            k.Accounts << a;
            k.AccountTails.push_back(AccountTail(a));
        }
    }
    k.Currency = d.CurrencyOrPln();
    // A token that is not searched still gets the hash of an empty string; HasNumber tests the
    // token for emptiness before it uses the hash.
    k.NumberHash = qHash(k.NumberTok);
    k.KsefHash = qHash(k.KsefTok);
    k.NipHash = qHash(k.NipDigits);
    return k;
}

// The keys of every document, and the longest number or KSeF number searched.
struct TRunKeys {
    std::vector<TDocumentKeys> Documents;
    qsizetype LongestToken = 0;
    QHash<QString, int> Currencies; // currency -> CurrencyId, from 1

    // The id of a currency (trimmed, upper case, "PLN" when blank); 0 when no document has it.
    int CurrencyId(const QString& code) const { return Currencies.value(CurrencyOrPln(code)); }
};

TRunKeys KeysOf(const TBankDocuments& documents)
{
    TRunKeys keys;
    keys.Documents.reserve(size_t(documents.size()));
    for (const TBankDocument& d : documents) {
        keys.Documents.push_back(KeysOf(d));
        TDocumentKeys& k = keys.Documents.back();
        // TokenHashes cuts its pieces at this length, so it must cover every token searched in the
        // run; a longer one would be missed without a sign.
        keys.LongestToken = std::max({keys.LongestToken, k.NumberTok.size(), k.KsefTok.size()});
        // An unknown currency gives 0, and ids start from 1, so 0 marks a new currency here. For
        // an operation it means that no document has its currency, and IsCandidate then rejects
        // them all.
        k.CurrencyId = keys.Currencies.value(k.Currency);
        if (k.CurrencyId == 0) {
            k.CurrencyId = int(keys.Currencies.size()) + 1;
            keys.Currencies.insert(k.Currency, k.CurrencyId);
        }
    }
    return keys;
}

// What the single-document match needs of the operation, worked out once per operation.
struct TOperationKeys {
    TSpaceless Title;
    QString Party; // party text without spaces and "-"
    QString Account;
    QString SplitInvoice; // normalised, empty when blank
    int CurrencyId;
    size_t Tail;
    std::vector<size_t> Tokens;    // TSpaceless::TokenHashes of the title
    std::vector<size_t> DigitRuns; // DigitRunHashes of the party text

    // Members are initialised in the order of their declaration, not of this list. Title must stay
    // declared before Tokens, Party before DigitRuns and Account before Tail, since the later ones
    // are computed from the earlier.
    TOperationKeys(const TBankOperation& o, const QString& currency, const TRunKeys& run)
        : Title(NormalizeMatchText(o.Title)),
          Party(WithoutSpacesAndDashes(QStringList{o.Title, o.CounterpartyName, o.Details, o.SplitTaxId}.join(u' '))),
          Account(NormalizeBankAccountNumber(o.CounterpartyAccount)),
          SplitInvoice(o.SplitInvoice.trimmed().isEmpty() ? QString() : NormalizeMatchText(o.SplitInvoice)),
          CurrencyId(run.CurrencyId(currency)), Tail(AccountTail(Account)), Tokens(Title.TokenHashes(run.LongestToken)),
          DigitRuns(DigitRunHashes(Party))
    {
    }

    // `hash` must be the hash of this very token. The cheap tests come first and the search of the
    // title last, to rule out a chance equality of hashes.
    bool HasNumber(const QString& token, size_t hash) const
    {
        return !token.isEmpty() && Holds(Tokens, hash) && Title.HasToken(token);
    }
    bool HasTaxIdOf(const TDocumentKeys& k) const
    {
        return !k.NipDigits.isEmpty() && Holds(DigitRuns, k.NipHash) && HasTaxId(Party, k.NipDigits);
    }
    bool HasAccountOf(const TDocumentKeys& k) const
    {
        if (Account.isEmpty())
            return false;
        // Equal tails are necessary but not sufficient, so SameBankAccount decides on those that
        // remain.
        for (size_t i = 0; i < k.AccountTails.size(); ++i)
            if (k.AccountTails[i] == Tail && SameBankAccount(Account, k.Accounts[qsizetype(i)]))
                return true;
        return false;
    }
};

// Money going out pays a purchase and money coming in pays a sale. A zero amount would count as a
// sale, but both callers return before asking.
TBankDocumentKind WantedKind(const TBankOperation& o) { return o.Amount.Sign() < 0 ? bdkPurchase : bdkSale; }

bool IsCandidate(const TBankDocument& d, const TDocumentKeys& k, TBankDocumentKind kind, int currencyId)
{
    // In SuggestMatches the outstanding amount falls as operations are matched, so a document
    // fully paid by an earlier one stops being a candidate here.
    return d.Kind == kind && d.Outstanding > Money() && k.CurrencyId == currencyId;
}

// What held for one candidate document.
struct TCriteria {
    // Number is also set by each of the three more specific flags before it. When neither Equal
    // nor Partial holds, the operation is larger than the outstanding amount.
    bool MppNumber = false, MppKsef = false, KsefInTitle = false, Number = false, Nip = false, Account = false;
    bool Equal = false, Partial = false;
    Money Outstanding;
};

QString ReasonOf(const TCriteria& c)
{
    QStringList reason;
    // Names only the most specific ground. Number has to be tested last, because it is true for
    // the others as well and would hide them.
    if (c.MppNumber)
        reason << QStringLiteral("numer faktury w komunikacie MPP");
    else if (c.MppKsef)
        reason << QStringLiteral("numer KSeF w komunikacie MPP");
    else if (c.KsefInTitle)
        reason << QStringLiteral("numer KSeF w tytule");
    else if (c.Number)
        reason << QStringLiteral("numer faktury w tytule");
    if (c.Nip)
        reason << QStringLiteral("NIP kontrahenta");
    if (c.Account)
        reason << QStringLiteral("rachunek kontrahenta z kartoteki");
    if (c.Equal)
        reason << QStringLiteral("kwota równa należności");
    else if (c.Partial)
        reason << Format(QStringLiteral("zapłata częściowa (należność %s)"), FormatAmountPl(c.Outstanding));
    else
        reason << Format(QStringLiteral("kwota większa niż należność (%s)"), FormatAmountPl(c.Outstanding));
    return reason.join(QStringLiteral(", "));
}

TBankMatch NoMatch()
{
    TBankMatch m;
    m.Level = bmlNone;
    m.DocumentIndex = -1;
    return m;
}

TBankMatch SingleDocument(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                          const TRunKeys& run)
{
    TBankMatch result = NoMatch();
    if (operation.Reversal || operation.Amount.IsZero())
        return result;
    const TBankDocumentKind kind = WantedKind(operation);
    const Money a = operation.Amount.Abs();
    const int currencyId = run.CurrencyId(currency);
    // The operation's texts are prepared at its first candidate: an operation
    // without one (no open document of its kind and currency) needs none.
    std::optional<TOperationKeys> keys;
    // Counts the documents that reached the best level so far; two or more make the match
    // ambiguous.
    int best = 0;
    TCriteria criteria;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const TBankDocument& d = documents[i];
        const TDocumentKeys& k = run.Documents[size_t(i)];
        if (!IsCandidate(d, k, kind, currencyId))
            continue;
        if (!keys)
            keys.emplace(operation, currency, run);
        const TOperationKeys& op = *keys;
        TCriteria c;
        // The test for an empty message keeps a blank invoice number from equalling a blank
        // document number.
        c.MppNumber = !op.SplitInvoice.isEmpty() && op.SplitInvoice == k.Number;
        c.MppKsef = !op.SplitInvoice.isEmpty() && !k.Ksef.isEmpty() && op.SplitInvoice == k.Ksef;
        c.KsefInTitle = c.MppKsef || op.HasNumber(k.KsefTok, k.KsefHash);
        c.Number = c.MppNumber || c.KsefInTitle || op.HasNumber(k.NumberTok, k.NumberHash);
        c.Nip = op.HasTaxIdOf(k);
        c.Account = op.HasAccountOf(k);
        const bool party = c.Nip || c.Account;
        c.Outstanding = d.Outstanding;
        c.Equal = a == c.Outstanding;
        c.Partial = a < c.Outstanding;
        TBankMatchLevel level = bmlNone;
        // With 500.00 outstanding: number found and 500.00 paid is strong; number and 300.00, or
        // tax number or account and 500.00, is medium; number and 700.00, tax number or account
        // and 300.00, or 500.00 alone is weak. A known party paying 700.00 without a number gives
        // nothing.
        if (c.Number && c.Equal)
            level = bmlStrong;
        else if ((c.Number && c.Partial) || (party && c.Equal))
            level = bmlMedium;
        else if (c.Number || (party && c.Partial) || (c.Equal && !c.Number && !party))
            level = bmlWeak;
        // The comparison, like the step down by one further on, relies on the levels being
        // numbered in rising order without gaps.
        if (level == bmlNone || level < result.Level)
            continue;
        // On a tie the first document in list order stays the proposal and the later one is only
        // counted.
        if (level == result.Level) {
            ++best;
            continue;
        }
        result.Level = level;
        result.DocumentIndex = int(i);
        criteria = c;
        best = 1;
    }
    // The reason of the best candidate only, written once.
    if (result.Level > bmlNone)
        result.Reason = ReasonOf(criteria);
    // A tie lowers the confidence by one level: strong becomes medium, medium becomes weak, and
    // weak becomes no match with only a hint. With three tied medium documents the first is
    // proposed as weak and the reason mentions 2 others.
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
                             const TRunKeys& run, TBankCollectiveLookup* lookup, QString& note)
{
    // `note` tells why an identifier led to no document. It stays empty when the lookup is absent
    // or disabled, when no identifier is found, and when a match is returned, whose Reason says it
    // instead.
    note.clear();
    TBankMatch result = NoMatch();
    if (!lookup || !lookup->Enabled() || operation.Reversal || operation.Amount.IsZero())
        return result;
    // The space keeps the end of the title and the start of the split payment invoice from running
    // together into one text.
    const QStringList identifiers = FindCollectiveIds(operation.Title + u' ' + operation.SplitInvoice);
    if (identifiers.isEmpty())
        return result;
    const bool fromMessage = !FindCollectiveIds(operation.SplitInvoice).isEmpty();
    QStringList numbers;
    for (const QString& identifier : identifiers) {
        QStringList invoices;
        // One failed lookup gives up the whole collective match, since counts and totals from only
        // some of the identifiers would mislead.
        if (!lookup->TryInvoicesOf(identifier, invoices)) {
            note = QStringLiteral("identyfikator zbiorczy KSeF - brak połączenia z KSeF");
            return result;
        }
        // An invoice listed under two identifiers is kept once, because the size of `numbers` is
        // what `found` is compared with.
        for (const QString& number : invoices)
            if (!numbers.contains(number))
                numbers << number;
    }
    if (numbers.isEmpty()) {
        note = QStringLiteral("identyfikator zbiorczy KSeF nieznany w KSeF");
        return result;
    }
    const TBankDocumentKind kind = WantedKind(operation);
    const int wantedCurrency = run.CurrencyId(currency);
    QList<int> chosen;
    // Counts invoice numbers, not documents: two documents with the same KSeF number add two
    // entries to `chosen` but only one here.
    int found = 0;
    for (const QString& number : numbers) {
        bool any = false;
        for (qsizetype i = 0; i < documents.size(); ++i) {
            const TDocumentKeys& k = run.Documents[size_t(i)];
            // The comparison is exact, so the lookup's numbers must already be trimmed and in
            // upper case. An invoice with nothing outstanding is no candidate and therefore counts
            // as not found.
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
    // AllocateOldestFirst serves the amounts in the order given, so this sort is what makes the
    // oldest invoice be paid first. Equal dates fall back to the list order.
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
    // With 300.00 outstanding in total: 300.00 paid is strong when all invoices were found and
    // medium when some are missing; 200.00 is medium with all found and weak otherwise; 400.00 is
    // weak in both cases.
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
    // The oldest invoice stands for the group where a single index is expected. DocumentIndexes
    // and Amounts run parallel, both in the sorted order.
    result.DocumentIndex = chosen.first();
    result.CollectiveId = identifiers.join(QStringLiteral(", "));
    result.DocumentIndexes = chosen;
    result.Amounts = allotments;
    return result;
}

TBankMatch Match(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                 const TRunKeys& run, TBankCollectiveLookup* lookup)
{
    QString note;
    const TBankMatch collective = CollectivePayment(operation, currency, documents, run, lookup, note);
    TBankMatch single = SingleDocument(operation, currency, documents, run);
    // At equal levels the collective match wins, as it rests on an identifier given in the
    // operation itself.
    if (collective.Level > bmlNone && collective.Level >= single.Level)
        return collective;
    if (collective.Level > bmlNone)
        note = collective.Reason;
    // The weaker collective finding, or the reason why there was none, is added to the single
    // match's reason so the user still sees it.
    if (!note.trimmed().isEmpty())
        single.Reason = single.Reason.isEmpty() ? note : single.Reason + QStringLiteral("; ") + note;
    return single;
}

} // namespace

QList<TBankMatch> SuggestMatches(const TBankOperations& operations, const QStringList& currencies,
                                 const TBankDocuments& documents, TBankCollectiveLookup* lookup)
{
    // Called once before the loop, so all operations share one pass of the lookup; MatchOperation
    // and MatchCollectivePayment do not start one.
    if (lookup)
        lookup->NewPass();
    // The caller's documents stay as they are. The keys remain valid through the loop because only
    // Outstanding changes, and no key is made from it.
    TBankDocuments working = documents;
    const TRunKeys keys = KeysOf(working);
    QList<TBankMatch> out;
    out.reserve(operations.size());
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const TBankOperation& operation = operations[i];
        // An operation without a currency entry gets an empty code, which is treated as PLN.
        const QString currency = i < currencies.size() ? currencies[i] : QString();
        TBankMatch match = Match(operation, currency, working, keys, lookup);
        // Weak proposals reserve nothing. For an invoice of 500.00 named in two titles, 300.00 is
        // a medium match and leaves 200.00, so a following 200.00 becomes a strong one.
        if (match.Level == bmlMedium || match.Level == bmlStrong) {
            if (match.IsCollective()) {
                const qsizetype n = std::min(match.DocumentIndexes.size(), match.Amounts.size());
                for (qsizetype k = 0; k < n; ++k)
                    working[match.DocumentIndexes[k]].Outstanding -= match.Amounts[k];
            } else if (match.DocumentIndex >= 0) {
                // Cannot go below zero: a single match at these levels is equal to or smaller than
                // the outstanding amount.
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
    // Prepares the keys of all documents on each call and lowers no outstanding amount, so for a
    // list of operations SuggestMatches is both cheaper and more exact.
    return Match(operation, currency, documents, KeysOf(documents), lookup);
}

TBankMatch MatchSingleDocument(const TBankOperation& operation, const QString& currency,
                               const TBankDocuments& documents)
{
    const TRunKeys run = KeysOf(documents);
    return SingleDocument(operation, currency, documents, run);
}

TBankMatch MatchCollectivePayment(const TBankOperation& operation, const QString& currency,
                                  const TBankDocuments& documents, TBankCollectiveLookup* lookup, QString& note)
{
    return CollectivePayment(operation, currency, documents, KeysOf(documents), lookup, note);
}

QString NormalizeMatchText(const QString& text)
{
    // Written in place over the upper-cased copy: the output never outgrows it.
    QString out = text.toUpper();
    // Turns " fv 12 / 2024 " into "FV 12/2024": upper case, each run of white space made one
    // space, and none left at the ends or beside "-" and "/".
    QChar* d = out.data();
    qsizetype w = 0;
    bool space = false;
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const QChar ch = d[i];
        if (ch.isSpace()) {
            // A space is only remembered here and written when another character follows, which
            // drops trailing ones; with nothing written yet it is forgotten, which drops leading
            // ones and makes d[w - 1] below valid.
            space = w > 0;
            continue;
        }
        if (space) {
            const QChar last = d[w - 1];
            if (ch != u'-' && ch != u'/' && last != u'-' && last != u'/')
                d[w++] = QChar(u' ');
            space = false;
        }
        d[w++] = ch;
    }
    out.truncate(w);
    return out;
}

// Both arguments must already be normalised. Unlike TextContainsNumber it sets no minimum length
// and asks for no digit, so even a single character is searched.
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
    const QString digits = DigitsOnly(taxId);
    // Fewer than 8 digits are refused, the same limit as in the matching run.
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
    // Lets a 26-character number equal its 28-character form with a two-letter prefix. Under 16
    // characters only identical numbers match, as a short ending could belong to many accounts.
    return shorter.size() >= 16 && longer.endsWith(shorter);
}

QList<Money> AllocateOldestFirst(Money amount, const QList<Money>& amounts, Money& rest)
{
    // A zero or negative amount leaves nothing to share out, so each allotment is then zero.
    rest = amount > Money() ? amount : Money();
    QList<Money> out;
    out.reserve(amounts.size());
    for (const Money& due : amounts) {
        // Gives 100, 150 and 0 for 250 against 100, 200 and 50, and leaves a rest of 50 for 400. A
        // due of zero or less takes nothing but still gets its entry, so the result keeps the
        // indexes of `amounts`.
        const Money allot = std::min(due > Money() ? due : Money(), rest);
        rest -= allot;
        out << allot;
    }
    return out;
}

} // namespace vendaro::bankmatch
