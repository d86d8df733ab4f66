// The contractor editor: the save road, the bank account and link lists,
// the registries, the history, the e-invoice settings and the price list.
#include "windows/contractors/ContractorForm.h"
#include "windows/contractors/ContractorFormInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/contractors/ContractorFormHooks.h"
#include "windows/contractors/ContractorHistoryForm.h"
#include "windows/settings/FormHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace vendaro {

using namespace contractorform;

namespace {

// The hourglass while a registry is asked; put back however the call ends.
using masterdata::TWaitCursor;

// This caption is entry 0 of the price list combo, so the ids in FPriceListIds sit one place lower
// than their combo entries. LoadPriceLists and StorePriceList both convert by that one.
const QString kNoPriceList = QStringLiteral("(bez cennika - ceny z kartoteki)");

// Success, information, warning, error: in rising severity.
TStatusKind MoreSevere(TStatusKind a, TStatusKind b)
{
    // The ranks are spelled out so that the comparison does not lean on the order of the enum. Any
    // kind without a case of its own ranks highest, and on a tie the first argument is returned,
    // which is the same kind anyway.
    auto rank = [](TStatusKind kind) {
        switch (kind) {
        case skSuccess: return 0;
        case skInfo: return 1;
        case skWarning: return 2;
        default: return 3;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace

// ---- saving -----------------------------------------------------------------------------------

bool TfrmContractor::DuplicateCheckPassed()
{
    // Returning true means the save may go on. Without a repository there is nothing to compare
    // with, and an empty identifier is not treated as a duplicate.
    if (!FRepository)
        return true;
    const TContractor c = Contractor();
    if (c.TaxId.isEmpty())
        return true;
    // A stored contractor is asked about only when its identifier differs from the one it was loaded with.
    if (c.Id > 0 && c.TaxIdType == FLoadedTaxIdType &&
        c.TaxIdCountry.compare(FLoadedTaxIdCountry, Qt::CaseInsensitive) == 0 &&
        c.TaxId.compare(FLoadedTaxId, Qt::CaseInsensitive) == 0)
        return true;
    // Stays empty when the lookup below finds no other holder; the question and the status text
    // then name the identifier alone.
    QString holderName;
    try {
        if (!FRepository->TaxIdExists(c.TaxIdType, c.TaxIdCountry, c.TaxId, c.Id))
            return true;
        TContractor holder;
        if (FRepository->FindByTaxId(c.TaxIdType, c.TaxIdCountry, c.TaxId, holder) && holder.Id != c.Id)
            holderName = holder.ShortName.trimmed().isEmpty() ? holder.Name.trimmed() : holder.ShortName.trimmed();
    } catch (const std::exception& e) {
        // A lookup that fails stops the save, because it leaves open whether the identifier is
        // already taken.
        ShowStatus(QStringLiteral("Nie zapisano kontrahenta: ") + ExceptionText(e), skError);
        return false;
    }
    const QString question =
        Format(QStringLiteral("W kartotece jest już kontrahent z identyfikatorem %s%s. Zapisać kolejnego kontrahenta z "
                              "tym samym identyfikatorem (np. oddział)?"),
               c.TaxIdText(), holderName.isEmpty() ? QString() : QStringLiteral(": ") + holderName);
    if (AskConfirmation(question, QStringLiteral("Kontrahent jest już w kartotece"), false, QStringLiteral("Zapisz")))
        return true;
    ShowStatus(Format(QStringLiteral("Nie zapisano - kontrahent z identyfikatorem %s jest już w kartotece%s."),
                      c.TaxIdText(), holderName.isEmpty() ? QString() : QStringLiteral(" (") + holderName + u')'),
               skWarning);
    return false;
}

bool TfrmContractor::Save()
{
    // The order matters: the fields are validated before the register is searched, and nothing is
    // written until both checks pass. Each check reports its own reason, so a plain false is
    // enough here.
    if (!Validate())
        return false;
    if (!DuplicateCheckPassed())
        return false;
    // The save works on a copy. FContractor is replaced only after the handler or the repository
    // has succeeded, so a failed save leaves it as it was.
    TContractor record = Contractor();
    // Exactly one of three roads runs: a set OnSave takes precedence over the repository, and with
    // neither the record only lives in the form.
    if (OnSave) {
        QString message;
        // Starts as true, so a handler that leaves the flag alone counts as having saved. To
        // refuse, it must set the flag to false, and an empty message is then replaced by a
        // general one.
        bool saved = true;
        OnSave(record, message, saved);
        if (!saved) {
            ShowStatus(message.isEmpty() ? QStringLiteral("Nie udało się zapisać kontrahenta.") : message, skError);
            return false;
        }
        // The record is taken back from the handler because it may have been completed there. The
        // Id matters most: the lists, the history and the price list all depend on it being above
        // 0.
        FContractor = record;
    } else if (FRepository) {
        try {
            FRepository->Save(record, QString());
        } catch (const std::exception& e) {
            ShowStatus(QStringLiteral("Nie zapisano kontrahenta: ") + ExceptionText(e), skError);
            return false;
        }
        FContractor = record;
    } else {
        // With no store only the timestamps are kept up: the creation time is set once, the
        // modification time at every save. The Id is not touched, so such a contractor still
        // counts as not stored.
        if (!FContractor.CreatedAt.isValid())
            FContractor.CreatedAt = Clock::Now();
        FContractor.ModifiedAt = Clock::Now();
    }
    // From here on the contractor counts as saved, whatever happens to the price list. Remembering
    // the identifier gives DuplicateCheckPassed a new base, so saving again with the same number
    // does not repeat the question.
    FWasSaved = true;
    FSavedContractor = Contractor();
    RememberLoadedIdentifier(FSavedContractor);
    // ReloadLists refreshes the header itself, so the header is refreshed directly only when there
    // are no stored lists to read.
    if (FRepository && FContractor.Id > 0)
        ReloadLists();
    else
        RefreshHeader();
    // The price list comes last because it is assigned to the contractor's Id, which a new record
    // gets only by being saved. A failure here gives a warning but still returns true, since the
    // contractor's own data is already stored.
    try {
        StorePriceList();
    } catch (const std::exception& e) {
        ShowOutcome(QStringLiteral("Zapisano dane kontrahenta, ale nie zmieniono cennika: ") + ExceptionText(e),
                    skWarning);
        return true;
    }
    ShowOutcome(QStringLiteral("Zapisano dane kontrahenta."), skSuccess);
    return true;
}

// ---- the lists ------------------------------------------------------------------------------

int TfrmContractor::SelectedBankAccount() const
{
    // The grid row is used directly as an index into FAccountRows, so anything outside that list
    // becomes -1. Callers test for a negative value before they index.
    const int row = GridFocusedRow(grdAccounts);
    return row >= 0 && row < int(FAccountRows.size()) ? row : -1;
}

int TfrmContractor::SelectedLink() const
{
    const int row = GridFocusedRow(grdLinks);
    return row >= 0 && row < int(FLinkRows.size()) ? row : -1;
}

void TfrmContractor::SelectBankAccount(int index)
{
    // An index out of range, such as the -1 left after deleting the last account, moves no focus,
    // but the buttons are still brought up to date.
    if (index >= 0 && index < int(FAccountRows.size()))
        GridFocusRecord(grdAccounts, index);
    UpdateButtons();
}

void TfrmContractor::SelectLink(int index)
{
    if (index >= 0 && index < int(FLinkRows.size()))
        GridFocusRecord(grdLinks, index);
    UpdateButtons();
}

void TfrmContractor::UpdateButtons()
{
    // The first button stands for the whole set: while it does not exist, there is nothing to
    // update.
    if (!btnAccountAdd)
        return;
    const bool repository = FRepository != nullptr;
    const bool stored = FContractor.Id > 0;
    // Adding is enabled even for a contractor that is not stored yet, because EnsureStored then
    // offers to save it first. Editing, deleting and setting the default also need a focused row.
    btnAccountAdd->setEnabled(repository);
    btnLinkAdd->setEnabled(repository);
    const bool account = repository && SelectedBankAccount() >= 0;
    btnAccountEdit->setEnabled(account);
    btnAccountDelete->setEnabled(account);
    btnAccountDefault->setEnabled(account);
    const bool link = repository && SelectedLink() >= 0;
    btnLinkEdit->setEnabled(link);
    btnLinkDelete->setEnabled(link);
    if (FHistoryButton)
        FHistoryButton->setEnabled(repository && stored);
    // The lack of a repository is named before the lack of a saved record, since saving could not
    // help without a database. The same prefix goes in front of both hints.
    const QString state = !repository ? QStringLiteral("Rachunki i powiązania wymagają połączenia z bazą danych. ")
                          : !stored   ? QStringLiteral("Rachunki i powiązania można dodać po zapisaniu kontrahenta. ")
                                      : QString();
    lblAccountHint->setText(state +
                            QStringLiteral("Rachunek domyślny wybiera się osobno dla każdej waluty - na fakturę w EUR ") +
                            QStringLiteral("program podstawi domyślny rachunek EUR."));
    lblLinkHint->setText(
        state + QStringLiteral("Podmioty dodawane do każdej nowej faktury tego kontrahenta, np. płatnik, ") +
        QStringLiteral("odbiorca, faktor, dodatkowy nabywca z udziałem. Role 8 (JST) i 10 (grupa VAT) ustawia się w "
                       "zakładce ") +
        QStringLiteral("„Powiązania”, przez kontrahenta nadrzędnego."));
}

bool TfrmContractor::EnsureStored(const QString& subject)
{
    // Gate for everything that is stored under the contractor's Id. Without a repository it gives
    // up at once, a stored contractor passes without a question, and for a new one the user may
    // save on the spot.
    if (!FRepository) {
        ShowError(Format(QStringLiteral("Brak połączenia z bazą danych - %s nie można zapisać."), subject));
        return false;
    }
    if (FContractor.Id >= 1)
        return true;
    // A successful Save alone is not enough. The Id is tested again because an OnSave handler may
    // report success without giving one, and the rows to be added need it.
    if (AskConfirmation(Format(QStringLiteral("Kontrahent nie jest jeszcze zapisany, a %s można dodać tylko do "
                                              "zapisanego kontrahenta. Zapisać kontrahenta teraz?"),
                               subject),
                        QStringLiteral("Zapis kontrahenta"), true, QStringLiteral("Zapisz")))
        return Save() && FContractor.Id > 0;
    ShowInfo(Format(QStringLiteral("Najpierw zapisz kontrahenta - %s można dodać tylko do zapisanego kontrahenta."),
                    subject));
    return false;
}

void TfrmContractor::ReloadLists()
{
    // For a stored contractor both lists are read afresh and the copies in FContractor are
    // replaced. Otherwise the grids are filled from what FContractor already holds.
    if (FRepository && FContractor.Id > 0) {
        FContractor.BankAccounts = FRepository->GetBankAccounts(FContractor.Id);
        FContractor.Links = FRepository->GetLinks(FContractor.Id);
    }
    FillGrids();
    RefreshHeader();
}

TContractorParents TfrmContractor::EffectiveLinkCandidates() const
{
    // A list of candidates that was set explicitly wins even when it is empty; FParents is used
    // only if none was set. The contractor itself is left out so that it cannot be linked to
    // itself, which for a record with Id 0 needs no filtering.
    TContractorParents result;
    for (const TContractorParent& candidate : FLinkCandidatesSet ? FLinkCandidates : FParents)
        if (FContractor.Id == 0 || candidate.Id != FContractor.Id)
            result.append(candidate);
    return result;
}

bool TfrmContractor::RunBankAccountEditor(TContractorBankAccount& account)
{
    // The save function captures the Id and the repository pointer by value and uses the pointer
    // without a test, so callers must pass EnsureStored first. It turns an exception into a
    // message and false, which lets the editor report the failure instead of being unwound by it.
    const int contractorId = FContractor.Id;
    TContractorRepository* repository = FRepository;
    TBankAccountSaveFunc save = [repository, contractorId](TContractorBankAccount& a, QString& message) {
        try {
            repository->SaveBankAccount(contractorId, a, QString());
            return true;
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            return false;
        }
    };
    const QString name = FContractor.ShortName;
    // An editor function that was set replaces the standard dialog and gets the same arguments,
    // including the save function.
    if (FBankAccountEditor)
        return FBankAccountEditor(account, name, save);
    return TfrmBankAccount::Execute(account, name, save);
}

bool TfrmContractor::RunLinkEditor(TContractorLink& link)
{
    // Built like RunBankAccountEditor, with the same precondition: EnsureStored must have passed,
    // because the pointer is used without a test. The list of candidates is worked out anew at
    // each call.
    const int contractorId = FContractor.Id;
    TContractorRepository* repository = FRepository;
    TContractorLinkSaveFunc save = [repository, contractorId](TContractorLink& l, QString& message) {
        try {
            repository->SaveLink(contractorId, l, QString());
            return true;
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            return false;
        }
    };
    const TContractorParents candidates = EffectiveLinkCandidates();
    const QString name = FContractor.ShortName;
    if (FLinkEditor)
        return FLinkEditor(link, candidates, name, save);
    return TfrmContractorLink::Execute(link, candidates, name, save);
}

bool TfrmContractor::AddBankAccount()
{
    // The tab is switched first, so the accounts are in view while EnsureStored asks its question
    // and while the editor is open.
    FTabs->setCurrentIndex(tabAccounts);
    if (!EnsureStored(QStringLiteral("rachunki")))
        return false;
    TContractorBankAccount account;
    account.Currency = QStringLiteral("PLN");
    // The new account is proposed as the default only when no default is found for PLN. This is
    // worked out after EnsureStored, because a save made there reloads the accounts.
    account.IsDefault = DefaultBankAccountIndex(FContractor.BankAccounts, QStringLiteral("PLN")) < 0;
    account.WhiteListStatus = wlNotChecked;
    if (!RunBankAccountEditor(account))
        return false;
    ReloadLists();
    // The position of the new row is known only after the reload, so it is looked up by the Id
    // that the save wrote into the account.
    for (int i = 0; i < int(FAccountRows.size()); ++i)
        if (FAccountRows[size_t(i)].Id == account.Id)
            SelectBankAccount(i);
    ShowOutcome(Format(QStringLiteral("Dodano rachunek %s (%s)."), account.FormattedNumber(), account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::EditBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek do edycji."), skError);
        return false;
    }
    if (!EnsureStored(QStringLiteral("rachunki")))
        return false;
    // The editor gets a copy of the row, so cancelling it leaves the list unchanged.
    TContractorBankAccount account = FAccountRows[size_t(index)];
    if (!RunBankAccountEditor(account))
        return false;
    ReloadLists();
    SelectBankAccount(index);
    ShowOutcome(Format(QStringLiteral("Zapisano rachunek %s (%s)."), account.FormattedNumber(), account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::DeleteBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek do usunięcia."), skError);
        return false;
    }
    // Only the repository is checked here, not EnsureStored: offering to save a new contractor
    // makes no sense when a row is to be removed.
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - rachunku nie można usunąć."), skError);
        return false;
    }
    // A copy rather than a reference, because the lists are reloaded before the last message,
    // which still needs the account number.
    const TContractorBankAccount account = FAccountRows[size_t(index)];
    if (!AskConfirmation(Format(QStringLiteral("Usunąć rachunek %s (%s)?"), account.FormattedNumber(), account.Currency),
                         QStringLiteral("Usuwanie rachunku"), false, QStringLiteral("Usuń")))
        return false;
    try {
        FRepository->DeleteBankAccount(account.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    ReloadLists();
    // The focus stays at the same position, or moves to the new last row. With three rows and
    // index 2 deleted, qMin(2, 1) gives 1; when the only row goes, qMin(0, -1) gives -1 and
    // nothing is focused.
    SelectBankAccount(qMin(index, int(FAccountRows.size()) - 1));
    ShowOutcome(Format(QStringLiteral("Usunięto rachunek %s."), account.FormattedNumber()), skSuccess);
    return true;
}

bool TfrmContractor::SetDefaultBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek, który ma być domyślny."), skError);
        return false;
    }
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - rachunku nie można zmienić."), skError);
        return false;
    }
    const TContractorBankAccount account = FAccountRows[size_t(index)];
    try {
        FRepository->SetDefaultBankAccount(account.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    // The whole list is read again, not just this row, so that the default marks of the
    // contractor's other accounts are shown as they are now stored.
    ReloadLists();
    SelectBankAccount(index);
    ShowOutcome(Format(QStringLiteral("Rachunek %s jest domyślny dla waluty %s."), account.FormattedNumber(),
                       account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::AddLink()
{
    FTabs->setCurrentIndex(tabLinks);
    if (!EnsureStored(QStringLiteral("powiązania")))
        return false;
    TContractorLink link;
    // The payer role is only a starting value for the editor, which may change it before the link
    // is saved.
    link.Role = rlPayer;
    if (!RunLinkEditor(link))
        return false;
    ReloadLists();
    for (int i = 0; i < int(FLinkRows.size()); ++i)
        if (FLinkRows[size_t(i)].Id == link.Id)
            SelectLink(i);
    ShowOutcome(Format(QStringLiteral("Dodano powiązanie: %s - %s."), link.Related.Name, link.Caption()), skSuccess);
    return true;
}

bool TfrmContractor::EditLink()
{
    const int index = SelectedLink();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz powiązanie do edycji."), skError);
        return false;
    }
    if (!EnsureStored(QStringLiteral("powiązania")))
        return false;
    TContractorLink link = FLinkRows[size_t(index)];
    if (!RunLinkEditor(link))
        return false;
    ReloadLists();
    SelectLink(index);
    ShowOutcome(Format(QStringLiteral("Zapisano powiązanie: %s - %s."), link.Related.Name, link.Caption()), skSuccess);
    return true;
}

bool TfrmContractor::DeleteLink()
{
    const int index = SelectedLink();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz powiązanie do usunięcia."), skError);
        return false;
    }
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - powiązania nie można usunąć."), skError);
        return false;
    }
    const TContractorLink link = FLinkRows[size_t(index)];
    // The text is put together before the deletion, since both the question and the closing
    // message use it. A link without an assigned party is described by its caption alone.
    const QString text =
        link.Related.IsAssigned() ? link.Related.Name + QStringLiteral(" - ") + link.Caption() : link.Caption();
    if (!AskConfirmation(Format(QStringLiteral("Usunąć powiązanie: %s?"), text), QStringLiteral("Usuwanie powiązania"),
                         false, QStringLiteral("Usuń")))
        return false;
    try {
        FRepository->DeleteLink(link.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    ReloadLists();
    SelectLink(qMin(index, int(FLinkRows.size()) - 1));
    ShowOutcome(Format(QStringLiteral("Usunięto powiązanie: %s."), text), skSuccess);
    return true;
}

bool TfrmContractor::OpenGridRow(QWidget* grid)
{
    // The result tells whether the grid is one of the two lists, not whether anything was edited.
    // It is true even with no row focused or after a cancelled edit.
    if (grid == grdAccounts) {
        if (SelectedBankAccount() >= 0)
            EditBankAccount();
        return true;
    }
    if (grid == grdLinks) {
        if (SelectedLink() >= 0)
            EditLink();
        return true;
    }
    return false;
}

// ---- registries ------------------------------------------------------------------------------

bool TfrmContractor::PrepareAction(const TContractorActionEvent& handler, const QString& missingText,
                                   std::initializer_list<TTaxIdType> kinds, const QString& otherKindText)
{
    // The controls are read first, so that the checks and the handler work on what has been typed.
    // This also keeps the entries from being lost when RunHandler loads the controls again
    // afterwards.
    ReadControls();
    if (!handler) {
        ShowStatus(missingText, skInfo);
        return false;
    }
    const TContractor c = Contractor();
    // The kinds are those the registry can answer for: CheckVat passes NIP and EU VAT numbers,
    // while FetchRegistry passes NIP only.
    if (std::find(kinds.begin(), kinds.end(), c.TaxIdType) == kinds.end()) {
        ShowStatus(otherKindText, skError);
        return false;
    }
    // Only an error reported for the identifier or its country stops the action. An error in
    // another field, for instance one the registry may fill in, lets it go on.
    const TValidationResult result = ValidateContractor(c);
    if (result.IsError() && (result.Field == cfTaxIdCountry || result.Field == cfTaxId)) {
        FLastValidation = result;
        ShowStatus(result.Message, skError);
        GoToField(result);
        return false;
    }
    return true;
}

void TfrmContractor::RunHandler(const TContractorActionEvent& handler, QString& message, TStatusKind& kind)
{
    // The handler gets a copy, with an empty message and success as the starting values, so it
    // needs to set the kind only when something else happened.
    TContractor record = Contractor();
    message.clear();
    kind = skSuccess;
    try {
        // The cursor object lives only inside the try block, so the hourglass is gone before the
        // controls are loaded and the outcome is shown.
        const TWaitCursor wait;
        handler(this, record, message, kind);
    } catch (const std::exception& e) {
        // A handler reports through its message; one that raises is shown the same way.
        message = ExceptionText(e);
        kind = skError;
    }
    // The copy is taken back after an exception as well, which keeps whatever the handler had
    // filled in by then. It has to happen before LoadControls, so that the controls show the
    // handler's values.
    FContractor = record;
    FShowValidation = true;
    LoadControls();
    ShowOutcome(message, kind);
}

bool TfrmContractor::RegistryAction(const TContractorActionEvent& handler, const QString& missingText,
                                    std::initializer_list<TTaxIdType> kinds, const QString& otherKindText)
{
    if (!PrepareAction(handler, missingText, kinds, otherKindText))
        return false;
    QString message;
    TStatusKind kind = skSuccess;
    RunHandler(handler, message, kind);
    // Only an error counts as a failure; an action that ended with a warning or plain information
    // returns true.
    return kind != skError;
}

bool TfrmContractor::CheckVat()
{
    return RegistryAction(OnCheckVat, QStringLiteral("Sprawdzanie statusu VAT nie jest dostępne w tym programie."),
                          {tiNip, tiEuVat}, QStringLiteral("Status VAT można sprawdzić tylko dla NIP lub numeru VAT UE."));
}

bool TfrmContractor::FetchRegistry()
{
    return RegistryAction(OnFetchRegistry,
                          QStringLiteral("Pobieranie danych z rejestru nie jest dostępne w tym programie."), {tiNip},
                          QStringLiteral("Dane z rejestru GUS można pobrać tylko dla NIP."));
}

bool TfrmContractor::CheckVies()
{
    return RegistryAction(OnCheckVies, QStringLiteral("Sprawdzanie numerów w VIES nie jest dostępne w tym programie."),
                          {tiNip, tiEuVat}, QStringLiteral("W VIES można sprawdzić tylko NIP lub numer VAT UE."));
}

bool TfrmContractor::FetchAllRegistries()
{
    const QString otherKind =
        QStringLiteral("Dane z rejestrów REGON i Wykazu podatników VAT można pobrać tylko dla NIP.");
    // A combined handler has priority. Otherwise the two single ones are used as far as they are
    // set, and with neither CheckVat runs and reports that it is not available. The empty text for
    // an absent handler can never be shown, as the handler was just tested.
    if (OnFetchAllRegistries)
        return RegistryAction(OnFetchAllRegistries, QString(), {tiNip}, otherKind);
    if (!OnFetchRegistry)
        return CheckVat();
    if (!OnCheckVat)
        return FetchRegistry();
    // The checks run once, before both calls. RunHandler is then called directly, since going
    // through RegistryAction would repeat them in between.
    if (!PrepareAction(OnFetchRegistry, QString(), {tiNip}, otherKind))
        return false;
    QString regonMessage;
    TStatusKind regonKind = skSuccess;
    RunHandler(OnFetchRegistry, regonMessage, regonKind);
    QString vatMessage;
    TStatusKind vatKind = skSuccess;
    // The VAT check starts from the record as the registry fetch left it, because RunHandler
    // stored it in FContractor. It runs even if the fetch failed.
    RunHandler(OnCheckVat, vatMessage, vatKind);
    // Each RunHandler has already shown its own outcome, so the joint one comes last to keep the
    // first from being lost. A success followed by a warning is shown as a warning and still
    // returns true. Trimming removes the joining space when one of the messages is empty.
    const TStatusKind kind = MoreSevere(regonKind, vatKind);
    ShowOutcome((regonMessage + u' ' + vatMessage).trimmed(), kind);
    return kind != skError;
}

// ---- history, e-invoice settings, price list ------------------------------------------------------

void TfrmContractor::ShowHistory()
{
    // History is read for a stored contractor only, the same condition under which UpdateButtons
    // enables the history button.
    if (!FRepository || FContractor.Id <= 0)
        return;
    try {
        TfrmContractorHistory::Execute(&FRepository->ChangeHistory(), FCheckHistory, Contractor(), FMayManageHistory,
                                       TfrmContractorHistory::HistoryBegan(FRepository->Connection()));
    } catch (const std::exception& e) {
        ShowStatus(ExceptionText(e), skError);
    }
}

bool TfrmContractor::EditEInvoice()
{
    // While the slot is empty the method ends quietly, before EnsureStored could ask the user to
    // save for nothing.
    if (!Provider<ContractorEInvoicesProvider>())
        return false;
    if (!EnsureStored(QStringLiteral("ustawienia e-faktury")))
        return false;
    TContractor record = Contractor();
    const bool saved = Provider<ContractorEInvoicesProvider>()->Edit(record);
    // The tooltip is refreshed whether or not the settings were saved, so it shows what the
    // provider holds at this moment. The edited record is not copied back into FContractor.
    RefreshEInvoiceHint();
    if (saved)
        ShowOutcome(QStringLiteral("Zapisano ustawienia e-faktury kontrahenta."), skSuccess);
    return saved;
}

void TfrmContractor::RefreshEInvoiceHint()
{
    if (!FEInvoiceButton)
        return;
    QString hint = QStringLiteral(
        "Faktury e-mailem dla kontrahenta z UE: format (PDF z XML ZUGFeRD / Factur-X, XRechnung, Peppol BIS), "
        "identyfikator Peppol i numer referencyjny nabywcy");
    // The current format is added only when the provider has a caption for it; otherwise the
    // tooltip keeps just the general description.
    if (Provider<ContractorEInvoicesProvider>()) {
        const QString caption = Provider<ContractorEInvoicesProvider>()->FormatCaption(FContractor.Id);
        if (!caption.isEmpty())
            hint += QStringLiteral(" - teraz: ") + caption;
    }
    FEInvoiceButton->setToolTip(hint);
}

void TfrmContractor::LoadPriceLists()
{
    if (!FPriceList)
        return;
    // Everything is reset before the provider is tested. With an empty slot the combo then holds
    // only the entry for no price list and is disabled, and the loaded id of 0 has the same
    // meaning.
    FPriceListIds.clear();
    FLoadedPriceListId = 0;
    FPriceList->clear();
    FPriceList->addItem(kNoPriceList);
    if (!Provider<ContractorPriceListsProvider>()) {
        FPriceList->setEnabled(false);
        return;
    }
    QStringList names;
    try {
        // Choices fills the ids and the names as parallel lists, and the combo relies on their
        // common order. A contractor that is not stored has no assignment to ask for, hence 0.
        Provider<ContractorPriceListsProvider>()->Choices(FContractor.Id, FPriceListIds, names);
        FLoadedPriceListId
            = FContractor.Id >= 1 ? Provider<ContractorPriceListsProvider>()->PriceListOf(FContractor.Id) : 0;
    } catch (const std::exception& e) {
        // Both lists are cleared together so that ids and captions cannot get out of step. If the
        // choices could not be read, entry 0 stays selected and matches the loaded id of 0, so a
        // later save assigns nothing.
        FPriceListIds.clear();
        names.clear();
        ShowStatus(ExceptionText(e), skWarning);
    }
    FPriceList->addItems(names);
    // Combo positions are one higher than positions in FPriceListIds. With the ids 5 and 9 and a
    // loaded id of 9, the match is at i = 1 and entry 2 is selected; a loaded id of 0 leaves entry
    // 0.
    int selected = 0;
    for (int i = 0; i < int(FPriceListIds.size()); ++i)
        if (FPriceListIds[size_t(i)] == FLoadedPriceListId)
            selected = i + 1;
    FPriceList->setCurrentIndex(selected);
    FPriceList->setEnabled(Provider<ContractorPriceListsProvider>()->CanEdit());
}

void TfrmContractor::StorePriceList()
{
    // Nothing is written without the combo, the provider, the right to edit or a stored
    // contractor. These cases are not errors, so Save still reports success.
    if (!FPriceList || !Provider<ContractorPriceListsProvider>() || !Provider<ContractorPriceListsProvider>()->CanEdit()
        || FContractor.Id <= 0)
        return;
    const int index = FPriceList->currentIndex();
    // Reverses the shift made in LoadPriceLists: with the ids 5 and 9, entry 2 gives 9. Entry 0,
    // and also -1 for no selection, gives 0, which stands for no price list.
    const int chosen = index >= 1 && index <= int(FPriceListIds.size()) ? FPriceListIds[size_t(index - 1)] : 0;
    if (chosen == FLoadedPriceListId)
        return;
    Provider<ContractorPriceListsProvider>()->Assign(FContractor.Id, chosen);
    // Updated only after Assign has returned. If it throws, the old id remains, so the next save
    // sees the difference and tries again.
    FLoadedPriceListId = chosen;
}

} // namespace vendaro
