// What the card writes and prints: the card with its balance plan, its
// changes, the disposal through the plugged-in editor, the OT and LT protocols.
#include "windows/assets/FixedAssetForm.h"
#include "windows/assets/AssetStoreCall.h"

#include "assets/FixedAssetRepository.h"
#include "assets/balance/FixedAssetBalanceRepository.h"
#include "assets/prints/FixedAssetPrints.h"
#include "base/Format.h"
#include "platform/db/DbTransaction.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/owners/TaxLossForm.h"

#include <QComboBox>
#include <QLineEdit>

namespace vendaro {

// Two results go back to the caller, and they can differ. The return value and the copy into asset
// depend on WasSaved, while dataChanged reports any write. If the user only adds a change to an
// already stored card, dataChanged comes back true, the method returns false and the caller's
// asset keeps the value it came in with.
bool TfrmFixedAsset::Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                             const TUser& user, bool canEdit, TFinalProportionFunc finalProportion,
                             const TFixedAssetConfigureProc& configure, bool& dataChanged)
{
    TfrmFixedAsset form(AppMainWindow(), repository, asset, company, user, canEdit);
    form.SetFinalProportionFunc(std::move(finalProportion));
    // The configure callback runs before the first UpdateInfo, so whatever it plugs into the form
    // is in place when the opening figures are worked out.
    if (configure)
        configure(form);
    form.UpdateInfo();
    RunModal(form);
    dataChanged = form.DataChanged();
    if (form.WasSaved())
        asset = form.Asset();
    return form.WasSaved();
}

bool TfrmFixedAsset::Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                             const TUser& user, bool canEdit, TFinalProportionFunc finalProportion,
                             const TFixedAssetConfigureProc& configure)
{
    bool dataChanged = false;
    return Execute(repository, asset, company, user, canEdit, std::move(finalProportion), configure, dataChanged);
}

// Single store writes (changes, balance events, units) go through here. Callers take false as
// "nothing was written" and return before reloading or setting a success status. SaveAsset handles
// its own exceptions instead, because it must tell which of its two steps was refused.
bool TfrmFixedAsset::StoreCall(const std::function<void()>& call) { return RunAssetStoreCall(*this, call); }

bool TfrmFixedAsset::SaveAsset()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - karty nie można zapisać."), true);
        return false;
    }
    TFixedAsset stored = EditedAsset();
    // Read before the write: the Id in stored is filled in by the time the plan step uses it, so a
    // later test could no longer tell a new card from an existing one.
    const bool isNew = stored.Id == 0;
    TFixedAssetBalancePlan plan = EditedBalancePlan();
    if (FBalanceEnabled) {
        if (const QString message = ValidateBalancePlan(plan, stored); !message.isEmpty()) {
            SetStatus(QStringLiteral("Plan bilansowy: ") + message, true);
            return false;
        }
    }
    // The card and its plan are one write: a plan the store refuses (saved
    // meanwhile elsewhere, impairments that no longer fit) leaves the stored
    // card as it was, never a card whose plan breaks the store's own rule.
    TFixedAssetValidationResult result;
    bool planStep = false;
    QString refusal;
    try {
        RunInTransaction(FRepository->Connection(), [&] {
            result = FRepository->Save(stored);
            if (FBalanceEnabled) {
                planStep = true;
                // A new card has no Id until Save has run, so the plan can be tied to it only
                // here, inside the transaction.
                plan.AssetId = stored.Id;
                FBalance->SavePlan(plan, FUser.Login);
            }
        });
    } catch (const EFixedAssetError& e) {
        refusal = e.Message();
    } catch (const ECompanyError& e) {
        refusal = e.Message();
    }
    if (!refusal.isEmpty()) {
        SetStatus(planStep ? QStringLiteral("Plan bilansowy: ") + refusal : refusal, true);
        return false;
    }
    // The form's state changes only after the transaction has gone through. After a refusal FAsset
    // still holds the old card, with Id 0 if it was new, so the next attempt is again treated as a
    // first save.
    FAsset = stored;
    FWasSaved = true;
    FDataChanged = true;
    FChanges = FRepository->GetChanges(FAsset.Id);
    if (FBalanceEnabled)
        FBalancePlan = plan;
    // The controls are reloaded from what was stored, so the plan fields show the normalized plan.
    // UpdateControls comes after FAsset has its Id, which is what unlocks entering units and
    // impairments.
    LoadAssetControls();
    LoadChanges();
    LoadBalancePlan();
    ShowTitle();
    UpdateControls();
    UpdateInfo();
    QString status = isNew ? QStringLiteral("Zapisano kartę - możesz dodawać zmiany (ulepszenia, stawka).")
                           : QStringLiteral("Zapisano kartę.");
    const bool warning = result.Kind == skWarning;
    if (warning)
        status += QStringLiteral(" Uwaga: ") + result.Message;
    SetStatus(status, warning);
    return true;
}

// Call this after a change has been added or deleted. It refreshes the stored card and the list of
// changes but does not reload the card's controls, so edits not yet saved stay in the fields. If
// the card can't be found, the previous FAsset is kept.
void TfrmFixedAsset::ReloadAfterWrite()
{
    FDataChanged = true;
    FChanges = FRepository->GetChanges(FAsset.Id);
    TFixedAsset stored;
    if (FRepository->FindById(FAsset.Id, stored))
        FAsset = stored;
    LoadChanges();
    UpdateInfo();
}

bool TfrmFixedAsset::AddChange()
{
    if (FAsset.Id == 0 || !FCanEdit) {
        SetStatus(QStringLiteral("Najpierw zapisz kartę - zmiany należą do zapisanego środka trwałego."), true);
        return false;
    }
    TFixedAssetChange change;
    change.AssetId = FAsset.Id;
    // The combo index is the enum value itself; with nothing selected (index -1) the first kind is
    // used.
    change.Kind = TFixedAssetChangeKind(FChangeKind->currentIndex() < 0 ? 0 : FChangeKind->currentIndex());
    change.Date = FChangeDate->Date();
    change.Amount = NumberEditValue(FChangeAmount);
    change.Rate = NumberEditValue(FChangeRate);
    change.Description = FChangeDescription->text();
    if (!StoreCall([&] { FRepository->SaveChange(change); }))
        return false;
    ReloadAfterWrite();
    SetStatus(QStringLiteral("Zapisano zmianę: ") + change.Text());
    return true;
}

bool TfrmFixedAsset::DeleteChange(int index)
{
    if (index < 0 || index >= int(FChanges.size()) || !FCanEdit)
        return false;
    // The Id is copied out first because ReloadAfterWrite replaces FChanges, after which the index
    // may point at another change or past the end.
    const int id = FChanges[index].Id;
    if (!StoreCall([&] { FRepository->DeleteChange(id); }))
        return false;
    ReloadAfterWrite();
    SetStatus(QStringLiteral("Usunięto zmianę."));
    return true;
}

// Fills in the correcting invoice for a return, but never over the user's own entry: the kind must
// be dkReturn and the reason blank, and the date is set only if it is still empty. It returns true
// only when a number was put in.
bool TfrmFixedAsset::SuggestReturnDocument()
{
    if (!FReturnDocumentFunc || FDisposalKind->currentIndex() != int(dkReturn)
        || !FDisposalReason->text().trimmed().isEmpty())
        return false;
    QString number;
    QDate date;
    if (!FReturnDocumentFunc(EditedAsset(), number, date) || number.isEmpty())
        return false;
    const bool loading = FLoading;
    // Setting the text and date fires the controls' change signals; the flag marks these as the
    // form's own edits. The earlier value is restored rather than false, so a call made during
    // another load doesn't end that load's protection.
    FLoading = true;
    FDisposalReason->setText(number);
    if (FDisposalDate->IsEmpty() && date.isValid())
        FDisposalDate->SetDate(date);
    FLoading = loading;
    SetStatus(Format("Z faktur zakupu: faktura korygująca %s (otrzymana %s).", number,
                     date.isValid() ? DateText(date) : QStringLiteral("?")));
    return true;
}

bool TfrmFixedAsset::PrintReceipt()
{
    if (FAsset.Id == 0) {
        SetStatus(QStringLiteral("Najpierw zapisz kartę."), true);
        return false;
    }
    // The protocol documents the stored card; edits not yet saved stay out of it.
    const TDepreciationPlan plan = FRepository->Plan(FAsset);
    const TPrintDocument document =
        AssetReceiptDocument(FCompany, TFixedAssetPlanned::Make(FAsset, plan, FChanges));
    if (FPrintProc)
        FPrintProc(document);
    return true;
}

// Unlike the receipt, this prints from the fields as they stand, so a disposal can be printed
// before it is saved. It needs only that the edited card counts as disposed.
bool TfrmFixedAsset::PrintLiquidation()
{
    const TFixedAsset edited = EditedAsset();
    if (!edited.IsDisposed()) {
        SetStatus(QStringLiteral("Podaj datę i sposób zbycia lub likwidacji."), true);
        return false;
    }
    const TPrintDocument document =
        AssetDisposalDocument(FCompany, TFixedAssetPlanned::Make(edited, CurrentPlan(), FChanges));
    if (FPrintProc)
        FPrintProc(document);
    return true;
}

// The order of the tests matters: without an editor or the right to change, nothing is saved.
// Otherwise the card is saved first, so the editor starts from the stored state, and a refused
// save stops here with SaveAsset's own status showing.
bool TfrmFixedAsset::OpenDisposal()
{
    if (!FDisposalEditor || !FCanEdit || !SaveAsset())
        return false;
    // The editor works on a copy, so when it returns false FAsset is untouched. The save made just
    // before it still stands.
    TFixedAsset card = FAsset;
    QString message;
    bool isError = false;
    if (!FDisposalEditor(card, message, isError))
        return false;
    FAsset = card;
    FWasSaved = true;
    FDataChanged = true;
    LoadAssetControls();
    UpdateControls();
    UpdateInfo();
    SetStatus(message.trimmed(), isError);
    return true;
}

} // namespace vendaro
