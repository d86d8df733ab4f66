#pragma once
// The banks' CSV exports of the account history: the header line found by its
// Polish column names, the rows read into operations and grouped into one
// statement per own account and currency. A file without a recognisable header
// is read in one fixed header-less comma layout.
#include "finance/statements/BankStatement.h"

#include <QList>

namespace vendaro {

enum TBankCsvColumn {
    bccNone,
    bccBookingDate,
    bccOperationDate,
    bccValueDate,
    bccAmount,
    bccDebit,
    bccCredit,
    bccCurrency,
    bccParty,
    bccPartyAccount,
    bccSourceAccount,
    bccTargetAccount,
    bccTitle,
    bccDescription,
    bccType,
    bccBalance,
    bccOwnAccount,
    bccReference,
    bccAddress,
    bccForeignAmount
};

// The recognised header.
struct TCsvLayout {
    QChar Separator = u';';
    int HeaderLine = 0;
    QStringList Headers; // each cell as NormalizeHeaderKey gives it
    QList<TBankCsvColumn> Columns;
    QString Bank;

    // Index of the first column of the kind; -1 when none.
    int IndexOf(TBankCsvColumn column) const;
    int Count(TBankCsvColumn column) const;
    // A date column, an amount (or both debit and credit) and more than two recognised columns.
    bool IsUsable() const;
};

// One data row.
struct TCsvRow {
    TBankOperation Operation;
    QString OwnAccount;
    QString OwnAccountName;
    QString CurrencyCode;
    Money Balance;
    bool HasBalance = false;
};

class TBankCsvParser {
public:
    // The statements of the text, in the order their account and currency first
    // occur; `bank` names the bank whose layout was recognised. Raises
    // EBankStatementError when no row reads.
    static TBankStatements Parse(const QString& text, QString& bank);
};

bool FindCsvLayout(const QStringList& lines, TCsvLayout& layout);
TCsvLayout BuildCsvLayout(const QStringList& cells, QChar separator);
TBankCsvColumn ColumnOfHeader(const QString& key);
QString DetectCsvBank(const TCsvLayout& layout, const QString& headerLine);
QStringList SplitCsvLine(const QString& line, QChar separator);
bool ParseCsvRow(const QStringList& cells, const TCsvLayout& layout, TCsvRow& row);
bool ParseHeaderlessRow(const QStringList& cells, TCsvRow& row);
void ReadLabelledDetails(const QStringList& pieces, TBankOperation& operation, bool& titleFound);
bool ParseCsvDate(const QString& text, QDate& date);
// Exact; more than two decimals round to two, halves away from zero.
bool ParseCsvAmount(const QString& text, Money& amount);
QString CsvAccountNumber(const QString& text);
QString FindAccountInText(const QString& text);
QString NormalizeHeaderKey(const QString& text);
QString NormalizeLabel(const QString& text);

} // namespace vendaro
