#pragma once
// Sales invoices edited in working copies: the tables that make up one invoice,
// how a new, outside, copied or correcting working copy starts, and the commit
// that saves the working copy through the invoice repository inside the draft
// service's own transaction.
#include "core/drafts/DocumentDefinition.h"
#include "sales/invoices/Invoice.h"

#include <QDateTime>
#include <functional>

namespace vendaro {

class TInvoiceRepository;

// The draft document type of sales invoices.
inline const QString kSalesInvoiceDraftType = QStringLiteral("FAKTURA_SPRZEDAZY");

class TInvoiceDraftDefinition : public TDocumentDefinition {
public:
    // Raises EArgumentNilError without a repository (not owned; it must outlive the definition).
    TInvoiceDraftDefinition(TInvoiceRepository* repository, const QString& documentType);
    ~TInvoiceDraftDefinition() override;

    TInvoiceRepository& Repository() const { return *FRepository; }
    // "Today" of new and copied invoices; by default the program clock.
    const std::function<QDateTime()>& Clock() const { return FClock; }
    void SetClock(std::function<QDateTime()> clock);

    TDocumentDraftInfo BeginNew(TDocumentDrafts& drafts, TInvoiceKind kind);
    TDocumentDraftInfo BeginNewExternal(TDocumentDrafts& drafts, TInvoiceKind kind);
    // A correction of an issued invoice in a new working copy.
    TDocumentDraftInfo BeginCorrection(TDocumentDrafts& drafts, int invoiceId);
    // The invoice of a working copy: Id the document's id (0 for a new one),
    // Version the version the edit began from.
    TInvoice Load(TDocumentDrafts& drafts, const TDocumentDraftInfo& info);
    // Recalculates the invoice in place and writes it into the working copy.
    void Store(TDocumentDrafts& drafts, const TDocumentDraftInfo& info, TInvoice& invoice);
    virtual bool IsProforma() const { return false; }

    void InitializeNew(TDocumentDraftContext& context) override;
    void InitializeCopy(TDocumentDraftContext& context) override;
    bool CanEdit(TDbConnection& connection, int documentId, QString& reason) override;
    int CommitDocument(TDocumentDraftContext& context) override;
    void CheckRestore(TDocumentDraftContext& context, QStringList& warnings) override;
    QString Caption(TDocumentDraftContext& context) override;

    // Whether a working copy's kind is in progress (tests).
    TInvoiceKind NewKind() const { return FNewKind; }
    bool NewExternal() const { return FNewExternal; }

private:
    QDate Today() const;
    TInvoice ContextInvoice(TDocumentDraftContext& context);

    TInvoiceRepository* FRepository;
    TInvoiceKind FNewKind = ikVat;
    bool FNewExternal = false;
    std::function<QDateTime()> FClock;
};

} // namespace vendaro
