/*
 * Turns one bank operation into advice: what kind of payment it is and which actions the user may
 * take, the first being the proposed one. AdviseBankOperation is the entry: it classifies the
 * operation by account, name, title and sign, looks for a record already in the program, then
 * builds the action list from both results and the invoice match. Texts are compared after
 * normalisation, so the phrase lists are kept in lower case without diacritics. The usedKnown
 * flags are shared by the calls for one list of operations, so a known record goes to one
 * operation only and the order of calls matters.
 */
#include "finance/statements/BankOperationAdvice.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <limits>

namespace vendaro {

namespace {

// Letters a to z upper-cased, every other character as it is.
QString AsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& ch : out)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
    return out;
}

// " eur " gives "EUR" and a blank code gives "PLN", so both sides of a currency comparison have
// one form.
QString CurrencyOrPlnAscii(const QString& code)
{
    const QString c = AsciiUpper(code.trimmed());
    return c.isEmpty() ? QStringLiteral("PLN") : c;
}

// Phrases searched anywhere in a title that has passed NormalizeAdviceText; an entry with a
// capital or a Polish letter would never match.
const QStringList& OwnMoneyTexts()
{
    static const QStringList texts{
        QStringLiteral("wplata wlasna"), QStringLiteral("wyplata wlasna"),   QStringLiteral("wplata wl."),
        QStringLiteral("wyplata wl."),   QStringLiteral("srodki wlasne"),    QStringLiteral("przelew wlasny"),
        QStringLiteral("na cele prywatne"),
    };
    return texts;
}

const QStringList& BankFeeTexts()
{
    // "prowizj" is a stem, so it finds "prowizja" as well as "prowizji". The bare word "oplata" is
    // not listed: ClassifyBankOperation accepts it only at the start of a title.
    static const QStringList texts{QStringLiteral("prowizj"), QStringLiteral("oplata za"),
                                   QStringLiteral("oplata miesieczna")};
    return texts;
}

// An action keeps the place of its first insertion. The order counts, because Proposed() takes the
// first entry.
void AddAction(QList<TBankActionKind>& actions, TBankActionKind action)
{
    if (!actions.contains(action))
        actions.append(action);
}

} // namespace

QString TBankKnownRecord::CurrencyOrPln() const { return CurrencyOrPlnAscii(CurrencyCode); }

bool TBankOperationAdvice::InProgram() const { return KnownIndex >= 0; }

// A match too weak to set Matched still leaves the operation outside the program.
bool TBankOperationAdvice::OutsideProgram() const { return !InProgram() && !Matched; }

TBankActionKind TBankOperationAdvice::Proposed() const { return Actions.isEmpty() ? bakSkip : Actions.first(); }

bool TBankOperationAdvice::HasAction(TBankActionKind action) const { return Actions.contains(action); }

// `known` has to be the list the advice was made with, since KnownIndex is a position in it. A
// record already in the program wins over the caption of the proposed action.
QString TBankOperationAdvice::Text(const TBankKnownRecords& known) const
{
    // The upper bound guards against a list shorter than the one used for the advice; the text
    // then falls back to the proposed action.
    if (InProgram() && KnownIndex < known.size())
        return QStringLiteral("W programie: ") + known[KnownIndex].Caption;
    const TBankActionKind action = Proposed();
    const QString caption = BankActionKindText(action);
    // Month 3 of 2024 is shown as "03.2024".
    if (action == bakZusPayment)
        return Format(QStringLiteral("%s za %.2d.%d"), caption, ZusMonth, ZusYear);
    if (action == bakSkipTax && !TaxText.isEmpty())
        return caption + QStringLiteral(" (") + TaxText + u')';
    // The ledger cost is offered for ordinary expenses too, so the suffix depends on the kind and
    // not on the action alone.
    if (action == bakLedgerCost && Kind == bokBankFee)
        return caption + QStringLiteral(" (opłata bankowa)");
    return caption;
}

QString BankOperationKindText(TBankOperationKind kind)
{
    switch (kind) {
    case bokExpense: return QStringLiteral("wydatek");
    case bokIncome: return QStringLiteral("wpływ");
    case bokOwnTransfer: return QStringLiteral("przeksięgowanie własne");
    case bokOwner: return QStringLiteral("wpłata / wypłata właściciela");
    case bokZus: return QStringLiteral("składki ZUS");
    case bokTax: return QStringLiteral("podatek");
    case bokBankFee: return QStringLiteral("opłata bankowa");
    }
    return {};
}

QString BankActionKindText(TBankActionKind action)
{
    switch (action) {
    case bakLink: return QStringLiteral("Powiąż z zapisem w programie");
    case bakSettleInvoice: return QStringLiteral("Rozlicz z fakturą");
    case bakAddPurchase: return QStringLiteral("Dodaj fakturę zakupu");
    case bakLedgerCost: return QStringLiteral("Zapisz koszt w KPiR");
    case bakZusPayment: return QStringLiteral("Zapisz zapłatę składek ZUS");
    case bakSkipOwnTransfer: return QStringLiteral("Pomiń - przeksięgowanie własne");
    case bakSkipOwner: return QStringLiteral("Pomiń - wpłata / wypłata właściciela");
    case bakSkipTax: return QStringLiteral("Pomiń - zapłata podatku");
    case bakSkip: return QStringLiteral("Pomiń (bez dokumentu)");
    }
    return {};
}

// Only the three skips with a definite cause have a reason; the plain bakSkip gives an empty text
// like the actions that are not skips.
QString BankSkipReasonText(TBankActionKind action)
{
    switch (action) {
    case bakSkipOwnTransfer: return QStringLiteral("Przeksięgowanie między rachunkami własnymi");
    case bakSkipOwner: return QStringLiteral("Wpłata / wypłata właściciela (poza KPiR)");
    case bakSkipTax: return QStringLiteral("Zapłata podatku (poza KPiR)");
    default: return {};
    }
}

// The plain bakSkip is left out, so an operation with nothing but that fallback does not count as
// automatic.
bool IsAutomaticAction(TBankActionKind action)
{
    return action == bakLink || action == bakSkipOwnTransfer || action == bakSkipOwner || action == bakSkipTax;
}

QString NormalizeAdviceText(const QString& text)
{
    // Every operation's name and title pass here each time the list is read:
    // in one pass over the copy without diacritics, A to Z are lowered and
    // runs of ASCII blanks become one space.
    QString out = RemovePolishDiacritics(text);
    QChar* d = out.data();
    const qsizetype n = out.size();
    // The write position w never passes the read position i, because each character read writes at
    // most one. That is what makes the rewrite in place possible.
    qsizetype w = 0;
    bool blank = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r') {
            if (!blank)
                d[w++] = QChar(u' ');
            blank = true;
            continue;
        }
        d[w++] = c >= u'A' && c <= u'Z' ? QChar(char16_t(c + (u'a' - u'A'))) : d[i];
        blank = false;
    }
    // Cuts the tail left over from the longer text. A blank run at either end is still one space
    // here and goes with trimmed(): " Opłata\t\tZA " ends as "oplata za".
    out.truncate(w);
    return out.trimmed();
}

namespace {

// The same tests on an account already normalised.
bool IsDigitsOnly(QStringView normalized)
{
    // An empty text passes this loop, so the callers test the length first.
    for (QChar ch : normalized)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

bool IsZusNormalized(QStringView normalized)
{
    // The first two digits are skipped and the next eight compared, at positions 2 to 9.
    return normalized.size() == 26 && IsDigitsOnly(normalized) && normalized.mid(2, 8) == u"60000002";
}

// Beyond the eight digits at positions 2 to 9, the three that follow, at 10 to 12, must match as
// well.
bool IsTaxMicroNormalized(QStringView normalized)
{
    return normalized.size() == 26 && IsDigitsOnly(normalized) && normalized.mid(2, 8) == u"10100071"
        && normalized.mid(10, 3) == u"222";
}

} // namespace

bool IsZusAccount(const QString& account) { return IsZusNormalized(NormalizeBankAccountNumber(account)); }

bool IsTaxMicroAccount(const QString& account) { return IsTaxMicroNormalized(NormalizeBankAccountNumber(account)); }

// True when every word of one owner's name stands in the counterparty's name as a whole word. The
// order of words is free and extra words, such as an address, do no harm.
bool MatchesOwnerName(const QString& counterpartyName, const QStringList& ownerNames)
{
    if (ownerNames.isEmpty())
        return false;
    // The spaces added at both ends let the first and last words be found by the same " word "
    // search as those in the middle.
    const QString name = u' ' + NormalizeAdviceText(counterpartyName) + u' ';
    for (const QString& owner : ownerNames) {
        const QStringList words = NormalizeAdviceText(owner).split(u' ');
        // A single word would match too many strangers. This also drops a blank owner, which
        // splits into one empty word.
        if (words.size() < 2)
            continue;
        bool all = true;
        // A one-letter word, such as an initial, rules out the whole owner entry instead of being
        // ignored.
        for (const QString& word : words)
            if (word.size() <= 1 || !name.contains(u' ' + word + u' ')) {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    return false;
}

bool ContainsAnyText(const QString& text, const QStringList& parts)
{
    // One pass over the text, a part tried only where its first character
    // stands: every listed operation is tested against each list.
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view[i];
        for (const QString& part : parts)
            if (!part.isEmpty() && part.front() == c && view.sliced(i).startsWith(part))
                return true;
    }
    // An empty part counts as contained in any text, even an empty one; the loop above skips it
    // because it has no first character.
    for (const QString& part : parts)
        if (part.isEmpty())
            return true;
    return false;
}

// The first test that holds decides, so the order is part of the rule: a transfer to an own
// account stays bokOwnTransfer even when its title speaks of a fee or of ZUS.
TBankOperationKind ClassifyBankOperation(const TBankOperation& operation, const TBankAdviceContext& context)
{
    const QString account = NormalizeBankAccountNumber(operation.CounterpartyAccount);
    // Without this test a blank entry among the own accounts would turn every operation without an
    // account into an own transfer.
    if (!account.isEmpty())
        for (const QString& own : context.OwnAccounts)
            if (NormalizeBankAccountNumber(own) == account)
                return bokOwnTransfer;
    const QString name = NormalizeAdviceText(operation.CounterpartyName);
    const QString title = NormalizeAdviceText(operation.Title);
    // The name has to be "zus" or begin with "zus " including the space, so a longer word that
    // merely starts with these letters is not taken.
    if (IsZusNormalized(account) || name == u"zus" || name.startsWith(QStringLiteral("zus "))
        || name.contains(QStringLiteral("zaklad ubezpieczen spolecznych")))
        return bokZus;
    if (IsTaxMicroNormalized(account) || AsciiUpper(operation.Title).contains(QStringLiteral("/SFP/"))
        || name.contains(QStringLiteral("urzad skarbowy")))
        return bokTax;
    if (ContainsAnyText(title, OwnMoneyTexts()) || MatchesOwnerName(operation.CounterpartyName, context.OwnerNames))
        return bokOwner;
    // Only money going out can be a fee; a refund with "prowizja" in its title goes on to
    // bokIncome.
    if (operation.Amount.Sign() < 0
        && (ContainsAnyText(title, BankFeeTexts()) || title.startsWith(QStringLiteral("oplata"))))
        return bokBankFee;
    // A zero amount falls to bokExpense.
    return operation.Amount.Sign() > 0 ? bokIncome : bokExpense;
}

// Returns true when the title names the period. On false the year and month are still set, as a
// guess from the date, or to 0 when the date is invalid.
bool ZusPeriodFromText(const QString& title, const QDate& effectiveDate, int& year, int& month)
{
    // The checks for neighbouring digits keep the six digits from being picked out of a longer
    // number, such as an account or a document number.
    static const QRegularExpression yearMonth =
        CompiledPattern(QStringLiteral("(?<!\\d)(20\\d{2})(0[1-9]|1[0-2])(?!\\d)"));
    // Also reads the end of a full date: "15.03.2024" gives month 3 of 2024, because the day is
    // followed by a month and not by a year.
    static const QRegularExpression monthYear =
        CompiledPattern(QStringLiteral("(?<!\\d)(0?[1-9]|1[0-2])[./](20\\d{2})(?!\\d)"));
    if (const QRegularExpressionMatch m = yearMonth.match(title); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        return true;
    }
    // Tried second, so "202403" wins over "02.2024" in the same title. The groups stand in the
    // opposite order here.
    if (const QRegularExpressionMatch m = monthYear.match(title); m.hasMatch()) {
        month = m.captured(1).toInt();
        year = m.captured(2).toInt();
        return true;
    }
    // Falls back to the month before the payment: 15 January 2024 gives December 2023.
    const QDate before = effectiveDate.addMonths(-1);
    year = before.isValid() ? before.year() : 0;
    month = before.isValid() ? before.month() : 0;
    return false;
}

// Builds a caption from the tagged fields of a tax transfer title: "/SFP/PIT-5/OKR/24M03" gives
// "PIT-5 za 03.2024". Without a form symbol the result is empty; without a readable period it is
// the symbol alone.
QString TaxPeriodText(const QString& title)
{
    static const QRegularExpression form = CompiledPattern(QStringLiteral("/SFP/([A-Z0-9-]+)"));
    static const QRegularExpression period = CompiledPattern(QStringLiteral("/OKR/(\\d{2})([MKRP])(\\d{2})?"));
    const QString upper = AsciiUpper(title);
    const QRegularExpressionMatch f = form.match(upper);
    if (!f.hasMatch())
        return {};
    const QString symbol = f.captured(1);
    const QRegularExpressionMatch p = period.match(upper);
    if (!p.hasMatch())
        return symbol;
    const int year = 2000 + p.captured(1).toInt();
    const QString digits = p.captured(3);
    const int number = digits.isEmpty() ? 0 : digits.toInt();
    const QChar letter = p.captured(2).at(0);
    if (letter == u'K')
        return Format(QStringLiteral("%s za %d. kwartał %d"), symbol, number, year);
    if (letter == u'M')
        return Format(QStringLiteral("%s za %.2d.%d"), symbol, number, year);
    if (letter == u'P')
        return Format(QStringLiteral("%s za %d. półrocze %d"), symbol, number, year);
    // The pattern leaves only R here, shown as a whole year with no number.
    return Format(QStringLiteral("%s za %d"), symbol, year);
}

// Finds the unused record with the same amount and currency nearest in time, at most 5 days away,
// and marks it as used. Returns its index in `known`, or -1.
int FindKnownRecord(const TBankOperation& operation, const QString& currency, const TBankKnownRecords& known,
                    QList<bool>& usedKnown)
{
    // The caller may start with an empty list; flags set by earlier calls are kept.
    while (usedKnown.size() < known.size())
        usedKnown.append(false);
    const QString wanted = CurrencyOrPlnAscii(currency);
    const QDate effective = operation.EffectiveDate();
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < known.size(); ++i) {
        if (usedKnown[i])
            continue;
        const TBankKnownRecord& record = known[i];
        const bool same = record.Amount == operation.Amount && record.CurrencyOrPln() == wanted;
        // The record may be kept in the currency of the original payment, for example a EUR entry
        // paid from a PLN account. A blank foreign currency matches nothing, because
        // CurrencyOrPln() never returns a blank.
        const bool foreign = !operation.ForeignAmount.IsZero() && record.Amount == operation.ForeignAmount
            && record.CurrencyOrPln() == AsciiUpper(operation.ForeignCurrency);
        if (!(same || foreign) || !record.Date.isValid() || !effective.isValid())
            continue;
        // The nearer of the two dates counts: a record of 3 May, an effective date of 10 May and a
        // value date of 6 May give 3 days, not 7.
        qint64 distance = qAbs(record.Date.daysTo(effective));
        if (operation.ValueDate.isValid())
            distance = std::min(distance, qAbs(record.Date.daysTo(operation.ValueDate)));
        // The strict comparison keeps the earlier record in the list when two are equally near.
        if (distance <= 5 && distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
        usedKnown[best] = true;
    return best;
}

// Takes a record out of usedKnown as a side effect, so call it once per operation in a run, with
// one usedKnown list for the same context.Known.
TBankOperationAdvice AdviseBankOperation(const TBankOperation& operation, const QString& currency,
                                         const TBankMatch& match, bool openDocumentInCurrency,
                                         const TBankAdviceContext& context, QList<bool>& usedKnown)
{
    TBankOperationAdvice advice;
    advice.Kind = ClassifyBankOperation(operation, context);
    // A weaker match leaves Matched false; settling may then still be offered, but lower in the
    // list.
    advice.Matched = match.DocumentIndex >= 0 && (match.Level == bmlMedium || match.Level == bmlStrong);
    if (advice.Kind == bokZus)
        ZusPeriodFromText(operation.Title, operation.EffectiveDate(), advice.ZusYear, advice.ZusMonth);
    else if (advice.Kind == bokTax)
        advice.TaxText = TaxPeriodText(operation.Title);
    // Stands before the search for a known record, so a reversal does not use up a record that
    // another operation needs.
    if (operation.Reversal) {
        advice.Actions = {bakSkip};
        return advice;
    }
    // From here on the order of additions is the order of preference: an existing record, then a
    // matched invoice, then what suits the kind.
    advice.KnownIndex = FindKnownRecord(operation, currency, context.Known, usedKnown);
    QList<TBankActionKind>& actions = advice.Actions;
    if (advice.KnownIndex >= 0)
        AddAction(actions, bakLink);
    if (advice.Matched)
        AddAction(actions, bakSettleInvoice);
    switch (advice.Kind) {
    case bokExpense:
        if (context.CanAddPurchase)
            AddAction(actions, bakAddPurchase);
        break;
    case bokOwnTransfer: AddAction(actions, bakSkipOwnTransfer); break;
    case bokOwner: AddAction(actions, bakSkipOwner); break;
    case bokZus:
        // Money coming back from ZUS is no contribution payment, so it gets no such action.
        if (operation.Amount.Sign() < 0 && context.CanZus)
            AddAction(actions, bakZusPayment);
        break;
    case bokTax: AddAction(actions, bakSkipTax); break;
    case bokBankFee:
        if (context.CanLedger)
            AddAction(actions, bakLedgerCost);
        break;
    case bokIncome: break;
    }
    // Settling without a suggested match comes after the action for the kind but before the ledger
    // cost. An unmatched expense with all options open gets: add purchase, settle, ledger cost,
    // skip.
    if (openDocumentInCurrency && !advice.Matched
        && (advice.Kind == bokExpense || advice.Kind == bokIncome || advice.Kind == bokBankFee))
        AddAction(actions, bakSettleInvoice);
    if (advice.Kind == bokExpense && context.CanLedger)
        AddAction(actions, bakLedgerCost);
    // Added last for every kind, so the list is never empty and a plain skip is proposed only when
    // nothing else fits.
    AddAction(actions, bakSkip);
    return advice;
}

} // namespace vendaro
