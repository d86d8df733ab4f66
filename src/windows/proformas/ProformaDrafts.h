#pragma once
// Unfinished pro forma drafts, kept with the sales invoices' drafts: told apart
// by their document type, resumed in the invoice editor and discarded through
// a drafts service of their own.
#include "core/drafts/DocumentDrafts.h"

namespace vendaro {

class TContractorRepository;
class TInvoiceRepository;

struct TProformaDraftsOps {
    // The draft is a pro forma's (its document type in any letter case).
    static bool IsProformaDraft(const TDocumentDraftInfo& info);
    // Opens a pro forma draft again in the editor; false at once for another kind.
    static bool ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                            const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info);
    // Raises EDocumentDraftError for a draft of another kind.
    static void DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                             const TDocumentDraftInfo& info);
    // Drops the owner's pro forma drafts nobody changed; how many.
    static int DiscardUnchanged(TInvoiceRepository* repository, const TDocumentDraftOwner& owner);
};

} // namespace vendaro
