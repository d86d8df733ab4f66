/*
 * Answers questions about stored operations from their own fields and turns enums into database
 * codes and Polish texts and back. Nothing here reads the database: Remaining and Surplus rely on
 * link sums that the repository has filled in, and without link rows both give zero. Codes read
 * back that match no enumerator become the open state or the "none" value instead of an error.
 */
#include "finance/statements/BankStatementRecords.h"

#include "base/Format.h"
#include "base/PolishText.h"

namespace vendaro {

bool TBankWhiteListInfo::NotListed() const { return Status == bwsNotListed; }

// Filing ZAW-NR settles the unlisted case alone; a missing tax id or an unchecked result still
// needs action after it. An inactive payer does not.
bool TBankWhiteListInfo::NeedsAction() const
{
    return (Status == bwsNotListed && !ZawNrDate.isValid()) || Status == bwsNoTaxId || Status == bwsUnchecked;
}

// Without a valid deadline the answer is false, even when a filing exists.
bool TBankWhiteListInfo::ZawNrInTime(const QDate& deadline) const
{
    return ZawNrDate.isValid() && deadline.isValid() && ZawNrDate <= deadline;
}

bool TStoredBankOperation::HasDocumentLinks() const { return DocumentCount > 0; }

namespace {

// Link rows exist when the sums saw any: a document row, a surplus row, or an
// amount of a row of neither kind.
bool HasLinkRows(const TStoredBankOperation& o)
{
    return o.DocumentCount > 0 || o.SurplusCount > 0 || !o.CollectiveAmount.IsZero();
}

Money PositiveOrZero(Money value) { return value > Money() ? value : Money(); }

} // namespace

// Uses the absolute amount because expenses are negative: -100 with 60 linked leaves 40, and 120
// linked leaves 0, not -20.
Money TStoredBankOperation::Remaining() const
{
    if (!HasLinkRows(*this))
        return {};
    return PositiveOrZero(Operation.Amount.Abs() - CollectiveAmount);
}

// CollectiveAmount includes the surplus rows, so they are taken out first. For 1000 with 900 on
// documents and 60 on surplus rows, Surplus is 1000 - (960 - 60) = 100, while Remaining is 40.
Money TStoredBankOperation::Surplus() const
{
    if (!HasLinkRows(*this))
        return {};
    return PositiveOrZero(Operation.Amount.Abs() - (CollectiveAmount - SurplusAmount));
}

QString TStoredBankOperation::CurrencyOrPln() const
{
    const QString code = CurrencyCode.trimmed().toUpper();
    return code.isEmpty() ? QStringLiteral("PLN") : code;
}

// Seven calendar days, with no shift for weekends: 2024-03-05 gives 2024-03-12. Without an
// effective date there is no deadline.
QDate TStoredBankOperation::ZawNrDeadline() const
{
    const QDate day = Operation.EffectiveDate();
    return day.isValid() ? day.addDays(7) : QDate();
}

QString TStoredBankOperation::Description() const
{
    QString text = QStringLiteral("Wyciąg bankowy ") + IsoDayText(Operation.EffectiveDate()) + QStringLiteral(": ")
                   + FormatAmountPl(Operation.Amount) + u' ' + CurrencyOrPln();
    const QString name = Operation.CounterpartyName.trimmed();
    if (!name.isEmpty())
        text += QStringLiteral(", ") + name;
    return text;
}

// Keys are compared as text, so both sides must be built here: kind code 1, document 15 and no
// payment give "1:15:0".
QString BankDocumentKey(TBankDocumentKind kind, int documentId, int paymentId)
{
    return Format(QStringLiteral("%d:%d:%d"), BankDocumentKindCode(kind), documentId, paymentId);
}

QString TBankOperationLink::KeyText() const { return BankDocumentKey(Kind, DocumentId, PaymentId); }

bool TBankOperationLink::HasDocument() const { return DocumentId != 0; }

// Three new operations from one statement and two known ones give "Wczytano operacji: 3 (wyciągów:
// 1), pominięto wczytane wcześniej: 2."
QString TBankImportResult::Summary() const
{
    QString text = Added != 0 ? Format(QStringLiteral("Wczytano operacji: %d (wyciągów: %d)"), Added, Statements)
                              : QStringLiteral("Brak nowych operacji");
    if (Duplicates > 0)
        text += Format(QStringLiteral(", pominięto wczytane wcześniej: %d"), Duplicates);
    text += u'.';
    if (!Warnings.isEmpty())
        text += u' ' + Warnings;
    return text;
}

// Gives 1, 2 and 3. The repository's SQL has 1 and 2 written into its conditions, so the enum's
// order must not change.
int BankOperationStateCode(TBankOperationState state) { return int(state) + 1; }

// An unknown code reads as open, so the operation still shows up for settlement.
TBankOperationState BankOperationStateFromCode(int code)
{
    switch (code) {
    case 2: return bosSettled;
    case 3: return bosSkipped;
    default: return bosOpen;
    }
}

QString BankOperationStateText(TBankOperationState state)
{
    switch (state) {
    case bosSettled: return QStringLiteral("rozliczona");
    case bosSkipped: return QStringLiteral("pominięta");
    case bosOpen: break;
    }
    return QStringLiteral("do rozliczenia");
}

int BankWhiteListStatusCode(const TBankWhiteListInfo& info) { return int(info.Status); }

// The range check needs the enumerators from bwsListed to bwsBelowLimit to stay contiguous, 1 to
// 6. Unlike the operation state, the code is the enum value itself.
TBankWhiteListStatus BankWhiteListStatusFromCode(int code)
{
    return code >= int(bwsListed) && code <= int(bwsBelowLimit) ? TBankWhiteListStatus(code) : bwsNone;
}

QString BankWhiteListStatusText(TBankWhiteListStatus status)
{
    switch (status) {
    case bwsListed: return QStringLiteral("na wykazie");
    case bwsNotListed: return QStringLiteral("SPOZA WYKAZU");
    case bwsNotActive: return QStringLiteral("odbiorca nie jest czynnym podatnikiem VAT");
    case bwsNoTaxId: return QStringLiteral("brak NIP-u odbiorcy");
    case bwsUnchecked: return QStringLiteral("nie sprawdzono");
    case bwsBelowLimit: return QStringLiteral("poniżej 15 000 zł");
    case bwsNone: break;
    }
    return {};
}

int BankSurplusKindCode(TBankSurplusKind kind) { return int(kind); }

// Codes 1 to 3 are kinds; 0 and everything else mean no surplus.
TBankSurplusKind BankSurplusKindFromCode(int code)
{
    return code >= int(bskInvoice) && code <= int(bskOther) ? TBankSurplusKind(code) : bskNone;
}

// The direction changes the text of a refund and of no other kind.
QString BankSurplusKindText(TBankSurplusKind kind, bool refundToContractor)
{
    switch (kind) {
    case bskInvoice: return QStringLiteral("zaliczenie na fakturę");
    case bskRefund:
        return refundToContractor ? QStringLiteral("zwrot do kontrahenta") : QStringLiteral("zwrot od kontrahenta");
    case bskOther: return QStringLiteral("odsetki / inne");
    case bskNone: break;
    }
    return {};
}

Money LinksTotal(const TBankOperationLinks& links)
{
    Money total;
    for (const TBankOperationLink& link : links)
        total += link.Amount;
    return total;
}

// Returns the first match, or -1 when the id is not in the list.
int IndexOfStoredOperation(const TStoredBankOperations& operations, int id)
{
    for (qsizetype i = 0; i < operations.size(); ++i)
        if (operations[i].Id == id)
            return int(i);
    return -1;
}

// Keeps order and length, as OperationCurrencies does, so the same index means the same operation
// in both results.
TBankOperations ToBankOperations(const TStoredBankOperations& operations)
{
    TBankOperations out;
    out.reserve(operations.size());
    for (const TStoredBankOperation& o : operations)
        out.append(o.Operation);
    return out;
}

QStringList OperationCurrencies(const TStoredBankOperations& operations)
{
    QStringList out;
    out.reserve(operations.size());
    // The code goes out as stored; a blank one is not replaced by PLN here.
    for (const TStoredBankOperation& o : operations)
        out.append(o.CurrencyCode);
    return out;
}

} // namespace vendaro
