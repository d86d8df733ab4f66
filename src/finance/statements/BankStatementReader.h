#pragma once
// The file entry of bank statements: the bytes of the file, their encoding,
// MT940 or CSV, and the MT940 reader itself. Stateless: every call owns its
// working state, so any thread may read.
#include "finance/statements/BankStatement.h"

#include <QByteArray>

namespace vendaro {

// A statement file larger than this is refused before it is read: a month of a
// busy account is a few megabytes.
constexpr qint64 kMaxStatementFileBytes = 50 * 1024 * 1024;

// Reads the file whole, once; `format` is "MT940", "CSV" or "CSV (<bank>)".
TBankStatements ReadStatementFile(const QString& fileName, QString& format);
// UTF-8 (a byte order mark skipped) when the bytes are valid UTF-8, else Windows-1250.
QString DecodeStatementBytes(const QByteArray& bytes);
TBankStatements ParseStatementText(const QString& text, QString& format);
// A :20: or :25: tag and a :61:, :60F: or :60M: tag, each at the start of a line.
bool IsMt940Text(const QString& text);
// At least one statement; raises EBankStatementError.
TBankStatements ParseMt940(const QString& text);

// The steps of the MT940 reader, each raising EBankStatementError.
QDate ParseStatementDate(const QString& text);
Money ParseStatementAmount(const QString& text);
struct TStatementBalance {
    QDate Date;
    QString CurrencyCode;
    Money Amount;
};
TStatementBalance ParseStatementBalance(const QString& text);
// The :61: field's lines into a new operation (only the first line is read).
void ParseOperationLine(const QStringList& lines, TBankOperation& operation);

} // namespace vendaro
