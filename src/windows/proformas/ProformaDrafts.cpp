/*
 * Works on pro forma drafts without needing the list window: a call that touches drafts builds its
 * own repository, definition and drafts service over the caller's invoice repository and drops
 * them on return. Calls that get a draft check its document type first, so another kind never
 * reaches the pro forma definition.
 */
#include "windows/proformas/ProformaDrafts.h"

#include "base/Format.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/proforma/ProformaDraftDefinition.h"
#include "sales/proforma/ProformaRepository.h"
#include "windows/sales/InvoiceForm.h"

namespace vendaro {

bool TProformaDraftsOps::IsProformaDraft(const TDocumentDraftInfo& info)
{
    return info.DocumentType.compare(kProformaDraftType, Qt::CaseInsensitive) == 0;
}

bool TProformaDraftsOps::ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                                     const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info)
{
    if (!IsProformaDraft(info))
        return false;
    // The three locals point to one another, so their order matters: the definition uses the
    // repository, and the drafts service uses the definition.
    TProformaRepository proformas(repository);
    TProformaDraftDefinition definition(&proformas);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    int savedId = 0;
    // The draft is read again by its id, and true is returned whatever the editor's outcome.
    TfrmInvoice::ExecuteDraft(&definition, &drafts, drafts.Get(info.Id), contractors, owner.UserName, true, savedId);
    return true;
}

void TProformaDraftsOps::DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                                      const TDocumentDraftInfo& info)
{
    if (!IsProformaDraft(info))
        throw EDocumentDraftError(Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), info.DocumentType));
    TProformaRepository proformas(repository);
    TProformaDraftDefinition definition(&proformas);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    drafts.Discard(info.Id);
}

int TProformaDraftsOps::DiscardUnchanged(TInvoiceRepository* repository, const TDocumentDraftOwner& owner)
{
    TProformaRepository proformas(repository);
    TProformaDraftDefinition definition(&proformas);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    return drafts.DiscardUnchanged();
}

} // namespace vendaro
