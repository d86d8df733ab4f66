#pragma once
// One row for every attempt to send an invoice or a pro forma by e-mail, kept
// in faktura_email (invoices) or faktura_proforma_email (pro formas), and the
// short history text the message window shows.
#include "base/Exceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

class TDbConnection;

VENDARO_EXCEPTION(EInvoiceEmailError, Exception);

inline const QString kInvoiceEmailMigrationModule = QStringLiteral("FakturyEmail");

struct TInvoiceEmailLogEntry {
    int Id = 0;
    int InvoiceId = 0;
    QDateTime SentAt;
    QString Address;
    QString Subject;
    QString UserName;
    bool Success = false;
    QString Message;
    QString Attachment;  // kind of the extra attachments; not kept for pro formas
};

using TInvoiceEmailLogEntries = QList<TInvoiceEmailLogEntry>;

// Registers the steps of "FakturyEmail" with the global migrator (once).
void RegisterInvoiceEmailMigrations();

class TInvoiceEmailLog {
public:
    // Raises EInvoiceEmailError without a connection.
    explicit TInvoiceEmailLog(TDbConnection* connection);
    static TInvoiceEmailLog* CreateForProformas(TDbConnection* connection);

    void Add(const TInvoiceEmailLogEntry& entry);
    // All rows of one document, newest first.
    TInvoiceEmailLogEntries History(int invoiceId);
    // "Wysłano wcześniej: ..." with the first three successful entries; empty when none.
    static QString HistoryText(const TInvoiceEmailLogEntries& entries);

    bool IsProforma() const { return FProforma; }
    const QString& TableName() const { return FTable; }

private:
    void EnsureSchema();

    TDbConnection* FConnection;
    bool FSchemaReady = false;
    bool FProforma = false;
    QString FTable;
    QString FKeyColumn;
};

} // namespace vendaro
