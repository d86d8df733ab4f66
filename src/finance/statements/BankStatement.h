#pragma once
// The records through which bank statements travel from the file readers to the
// store and the settlement, and the small pure functions over them. Nothing here
// touches the database, a file or the screen.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendaro {

// The failure of the statement readers; callers show its message unchanged.
VENDARO_EXCEPTION(EBankStatementError, Exception);

// One operation of a statement. Amount: positive is money in, negative money out.
struct TBankOperation {
    QDate ValueDate;
    QDate BookingDate; // invalid when the source gives none
    Money Amount;
    bool Reversal = false;
    QString TransactionType;
    QString Reference; // never "NONREF"
    QString BankReference;
    QString Code;
    QString Title;
    QString CounterpartyName;
    QString CounterpartyAddress;
    QString CounterpartyAccount; // normalised
    QString Details;
    bool SplitPayment = false;
    Money SplitVat;
    QString SplitTaxId;
    QString SplitInvoice;
    Money ForeignAmount; // with the sign of Amount; zero when none
    QString ForeignCurrency;
    QString Key; // 64 lower-case hexadecimal digits

    // BookingDate when there is one, else ValueDate.
    QDate EffectiveDate() const;
    // "name - title", or the one of the two that is not blank.
    QString Describe() const;
};

using TBankOperations = QList<TBankOperation>;

// One statement of one account.
struct TBankStatement {
    QString Reference;
    QString Account; // normalised; may be blank for CSV
    QString Number;
    QString CurrencyCode;
    QDate OpeningDate;
    Money OpeningBalance;
    QDate ClosingDate;
    Money ClosingBalance;
    bool HasOpening = false;
    bool HasClosing = false;
    TBankOperations Operations;

    // Signed sum of the operations, reversals included. Raises EMoneyOverflow
    // when the sum leaves the range of amounts.
    Money Total() const;
    // Opening balance plus the operations equal the closing balance exactly;
    // true unless both balances were read. False when the sum overflows.
    bool IsBalanced() const;
};

using TBankStatements = QList<TBankStatement>;

enum TBankDocumentKind { bdkSale, bdkPurchase, bdkLedger, bdkZus };

int BankDocumentKindCode(TBankDocumentKind kind);
// 2, 3, 4 give purchase, ledger, ZUS; any other value a sale.
TBankDocumentKind BankDocumentKindOfCode(int code);
QString BankDocumentKindCaption(TBankDocumentKind kind);

// One open document offered to the match suggestions.
struct TBankDocument {
    TBankDocumentKind Kind = bdkSale;
    int Id = 0;
    QString Number;
    QString KsefNumber;
    QString PartyName;
    QString PartyTaxId;
    QStringList Accounts;
    Money Outstanding;
    QString CurrencyCode; // blank means PLN
    QDate IssueDate;

    QString KindCaption() const;
    // "caption number", and " - party" when the party name is not blank.
    QString Describe() const;
    QString CurrencyOrPln() const;
};

using TBankDocuments = QList<TBankDocument>;

// Index of the first document of that kind and id; -1 when none.
int IndexOfBankDocument(const TBankDocuments& documents, TBankDocumentKind kind, int id);

enum TBankMatchLevel { bmlNone, bmlWeak, bmlMedium, bmlStrong };

// The suggestion for one operation.
struct TBankMatch {
    TBankMatchLevel Level = bmlNone;
    int DocumentIndex = -1;
    QString Reason;
    QString CollectiveId;
    QList<int> DocumentIndexes;
    QList<Money> Amounts;

    QString LevelText() const;
    bool IsCollective() const;
    // The documents a collective match pays, or the one document; blank when none.
    QString Describe(const TBankDocuments& documents) const;
};

// The account number in the one form compared across bank statements: upper
// case, letters and decimal digits only, a Polish IBAN as its 26 digits.
QString NormalizeBankAccountNumber(const QString& text);

// "1 faktura", "3 faktury", "12 faktur".
QString InvoiceCountText(int count);

int BankOperationCount(const TBankOperations& operations);
void AddBankOperation(TBankOperations& operations, const TBankOperation& operation);
int BankStatementCount(const TBankStatements& statements);
void AddBankStatement(TBankStatements& statements, const TBankStatement& statement);
int BankDocumentCount(const TBankDocuments& documents);
void AddBankDocument(TBankDocuments& documents, const TBankDocument& document);

// ---- shared by the readers ----------------------------------------------------

// An amount written with "." as decimal point, an optional sign and no other
// character, read exactly (never through a floating-point number); nothing when
// the text is not such a number or leaves the range of amounts.
std::optional<Money> ReadPlainAmount(QStringView text);

// The lines of a text whatever its line ends (CR LF, LF or CR alone).
QStringList SplitStatementLines(const QString& text);

// A pattern compiled at once, so that the compiled form is complete before
// any thread matches with it: the readers keep theirs in function statics.
QRegularExpression CompiledPattern(const QString& pattern);

// The invariant forms of key texts: "20240115" and "-150.00".
QString OperationKeyDate(const QDate& date);
QString OperationKeyAmount(Money amount);

// Gives operation keys: the SHA-256 of the key text, "#" and the number of the
// same key text seen so far in this file (1 for the first), in lower-case hex.
// One counter serves one file, so identical operations get different keys and
// a second reading of the file the same ones.
class TOperationKeyCounter {
public:
    QString Next(const QString& keyText);

private:
    QHash<QString, int> FSeen;
};

} // namespace vendaro
