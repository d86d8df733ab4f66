#pragma once
// What the window that opens a contractor's card hands to the card: where it
// saves, the check history, the four registry buttons and the contractors it
// may offer as parent and as links. The card itself opens through
// ContractorEditorProvider, which the card's unit fills; while it is empty no card
// can be opened and every caller says so. The two main-window operations that
// other windows use (add a contractor from a document, show a card by id) are
// the hooks ContractorCreatorProvider and ContractorOpenerProvider, set by the main window by
// the user's rights and empty otherwise.
#include "core/Providers.h"
#include "masterdata/company/Contractor.h"
#include "masterdata/registries/ContractorRegistry.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vendaro {

class TContractorRepository;
class TContractorCheckHistory;

// Saves the contractor (in and out); sets the message the card shows and whether it was stored.
using TContractorSaveEvent = std::function<void(TContractor& contractor, QString& message, bool& saved)>;

struct TContractorEditorSetup {
    TContractorRepository* Repository = nullptr;  // null: the card cannot store accounts and links itself
    TContractorSaveEvent OnSave;                  // empty: the card cannot save
    TContractorCheckHistory* CheckHistory = nullptr;
    bool MayManageHistory = false;                // the history window may suspend anonymisation (administrators)
    TContractorActionEvent OnFetchRegistry;
    TContractorActionEvent OnCheckVat;
    TContractorActionEvent OnFetchAllRegistries;
    TContractorActionEvent OnCheckVies;
    TContractorParents ParentCandidates;
    TContractorParents LinkCandidates;
};

// Changes the set-up of a card before it opens.
using TContractorEditorConfigure = std::function<void(TContractorEditorSetup& setup)>;
// Shows the card of the contractor (in and out) with the set-up; true when it saved.
using TContractorEditorSlotFunc = std::function<bool(TContractor& contractor, const TContractorEditorSetup& setup)>;
using ContractorEditorProvider = TProviderKey<TContractorEditorSlotFunc, "ContractorEditor">;

// Adds a contractor filled from a document (in and out); true when it was saved.
using TContractorCreatorFunc = std::function<bool(TContractor& contractor)>;
// Shows the card of a stored contractor; true when it was shown.
using TContractorOpenerFunc = std::function<bool(int contractorId)>;
using ContractorCreatorProvider = TProviderKey<TContractorCreatorFunc, "ContractorCreator">;
using ContractorOpenerProvider = TProviderKey<TContractorOpenerFunc, "ContractorOpener">;

// Adds accounts read from a purchase invoice to a stored contractor: the number
// added, and the texts of the accounts it rejected. Filled by the e-invoice
// inbox; while empty, a contractor added from a document gets no accounts.
using TInvoiceBankAccountsFunc = std::function<int(TContractorRepository& repository, int contractorId,
                                                   const TContractorBankAccounts& accounts, QStringList& rejected)>;
using InvoiceBankAccountsProvider = TProviderKey<TInvoiceBankAccountsFunc, "InvoiceBankAccounts">;

// The parent and link candidates from the company's active contractors: every
// contractor but `excludeId` is a link candidate, those without a relation
// also parent candidates; in the given order.
void ContractorCandidates(const TContractors& active, int excludeId, TContractorParents& parents,
                          TContractorParents& links);

inline const QString kContractorViewOnlyText =
    QStringLiteral("Tylko podgląd - brak uprawnień do zmian kontrahentów.");
inline const QString kContractorSavedText = QStringLiteral("Zapisano kontrahenta w bazie danych.");
inline const QString kContractorSaveFailedText = QStringLiteral("Nie udało się zapisać kontrahenta: ");
inline const QString kContractorsNeedCompanyText = QStringLiteral("Wybierz firmę - kontrahenci należą do firmy.");
inline const QString kContractorsFunctionCode = QStringLiteral("CONTRACTORS");

} // namespace vendaro
