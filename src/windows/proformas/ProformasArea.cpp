#include "windows/proformas/ProformasArea.h"

#include "windows/proformas/ProformaDrafts.h"
#include "windows/sales/InvoicesCommands.h"

namespace vendaro {

void RegisterProformasArea(TAppAreas&)
{
    TProformaDraftHandlers handlers;
    handlers.IsProformaDraft = &TProformaDraftsOps::IsProformaDraft;
    handlers.ResumeDraft = &TProformaDraftsOps::ResumeDraft;
    handlers.DiscardDraft = &TProformaDraftsOps::DiscardDraft;
    handlers.DiscardUnchanged = &TProformaDraftsOps::DiscardUnchanged;
    FillProvider<ProformaDraftsProvider>(std::move(handlers));
}

} // namespace vendaro
