#pragma once
// Pro formas edited in working copies: the rows are those of an invoice draft,
// only the document type tells them apart. New, edit and copy drafts start
// here; the commit saves through the pro forma repository inside the drafts'
// own transaction.
#include "sales/invoices/InvoiceDraftDefinition.h"

namespace vendaro {

class TProformaRepository;

inline const QString kProformaDraftType = QStringLiteral("FAKTURA_PROFORMA");

class TProformaDraftDefinition : public TInvoiceDraftDefinition {
public:
    enum TBeginMode { bmNew, bmEdit, bmCopy };

    // Raises EArgumentNilError without a repository (not owned).
    explicit TProformaDraftDefinition(TProformaRepository* proformas);

    TProformaRepository& Proformas() const { return *FProformas; }
    TBeginMode Mode() const { return FMode; }
    int SourceId() const { return FSourceId; }

    TDocumentDraftInfo BeginNewProforma(TDocumentDrafts& drafts);
    TDocumentDraftInfo BeginEditProforma(TDocumentDrafts& drafts, int proformaId);
    TDocumentDraftInfo BeginCopyProforma(TDocumentDrafts& drafts, int proformaId);

    void InitializeNew(TDocumentDraftContext& context) override;
    void InitializeCopy(TDocumentDraftContext& context) override;
    bool CanEdit(TDbConnection& connection, int documentId, QString& reason) override;
    int CommitDocument(TDocumentDraftContext& context) override;
    QString Caption(TDocumentDraftContext& context) override;
    bool IsProforma() const override { return true; }

private:
    TDocumentDraftInfo BeginIn(TDocumentDrafts& drafts, TBeginMode mode, int sourceId);
    TInvoice ContextProforma(TDocumentDraftContext& context);

    TProformaRepository* FProformas;
    TBeginMode FMode = bmNew;
    int FSourceId = 0;
};

} // namespace vendaro
