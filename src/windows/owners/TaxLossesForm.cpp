// "Straty z lat ubiegłych": the losses of one owner with what each had
// deducted, what is left and the deduction of the year the card shows.
#include "windows/owners/TaxLossForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/TypedNumber.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace vendaro {

namespace {

// Shows the losses of one owner as seen from a chosen year, and reads them again from the
// repository after each edit or successful deletion. Adding and editing go through a replaceable
// editor function, which by default opens the single-loss window; deleting asks first through a
// replaceable question. The year is fixed when the window is created and decides the column
// captions, which losses count as passed and the total in the summary. The two functions that read
// typed numbers also serve the single-loss window.
const QString kListTitle = QStringLiteral("Straty z lat ubiegłych");

// The last deduction year itself still counts as open: a loss deductible until 2024 has not passed
// in 2024, but has in 2025.
bool Passed(const TTaxLoss& loss, int year) { return loss.LastYear() < year; }

} // namespace

Money NumberEditValue(const TAppNumberEdit* edit)
{
    const QString typed = edit->text().trimmed();
    if (typed.isEmpty())
        return Money();
    const std::optional<Money> value =
        ParseTypedAmount(typed, TTypedAmountRules{edit->Decimals(), TExcessPlaces::RoundHalfAwayFromZero});
    return value ? *value : Money();
}

int NumberEditYear(const QLineEdit* edit)
{
    const QString typed = edit->text().trimmed();
    const std::optional<Money> value =
        typed.isEmpty() ? std::nullopt : ParseTypedAmount(typed, TTypedAmountRules{4, TExcessPlaces::RoundHalfEven});
    // The division of whole numbers drops the fraction, so 2024.9 gives 2024. The range is checked
    // on the 64-bit value before the cast, and a number too large for int becomes 0.
    const qint64 whole = value ? value->Raw() / Money::Scale : 0;
    return whole > INT32_MAX || whole < INT32_MIN ? 0 : int(whole);
}

// The grid and the summary label must exist before LoadLosses at the end, which fills both.
TfrmTaxLosses::TfrmTaxLosses(QWidget* owner, TTaxSettingsRepository* repository, const TOwner& ownerRecord, int year,
                             const QString& login, bool canEdit)
    : TAppCodeForm(owner, kListTitle, ownerRecord.DisplayName()), FRepository(repository), FOwnerRecord(ownerRecord),
      FLogin(login), FCanEdit(canEdit), FYear(year)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno strat wymaga repozytorium ustawień podatkowych."));
    setObjectName(QStringLiteral("frmTaxLosses"));
    resize(820, 520);
    TAppGroup* buttons = AddPanel("pnlLossButtons", Body(), ldHorizontal);
    FAddButton = TAppCodeForm::AddButton("btnAddLoss", buttons, QStringLiteral("Dodaj stratę"), aiAdd,
                                         [this] { AddLoss(); });
    FEditButton = TAppCodeForm::AddButton("btnEditLoss", buttons, QStringLiteral("Edytuj"), aiEdit,
                                          [this] { EditLoss(SelectedIndex()); });
    FDeleteButton = TAppCodeForm::AddButton("btnDeleteLoss", buttons, QStringLiteral("Usuń"), aiDelete,
                                            [this] { DeleteClick(); });
    buttons->BoxLayout()->addStretch(1);
    // The edit button stays enabled without the right to change: the editor gets the same right
    // and then serves as a preview.
    SetControlEnabled(FAddButton, FCanEdit);
    SetControlEnabled(FDeleteButton, FCanEdit);

    FView = AddGrid("grdLosses", Body(), 260);
    GridPrepareView(FView);
    BuildColumns();
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditLoss(SelectedIndex()); });
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    QLabel* info = AddLabel("lblLossesInfo", Body(),
                            QStringLiteral("Stratę z działalności odlicza się w pięciu kolejnych latach: w roku "
                                           "najwyżej 50% straty albo raz jednorazowo do 5 000 000 zł (straty od "
                                           "2019 r.). Przy przejściu z innego programu wpisz straty z ostatnich "
                                           "pięciu lat i odliczenia dokonane w latach poprzednich. Odliczenie roku "
                                           "pomniejsza zaliczki i zeznanie (przy ryczałcie - przychód)."),
                            true);
    info->setWordWrap(true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // The buttons look up Editor and Confirm when clicked, so functions assigned after
    // construction are the ones used.
    Editor = [this](TTaxLoss& loss) { return TfrmTaxLoss::Execute(FRepository, loss, FLogin, FCanEdit, this); };
    Confirm = [](const QString& message) {
        return AskConfirmation(message, kListTitle, false, QStringLiteral("Usuń"));
    };
    LoadLosses(0);
}

void TfrmTaxLosses::BuildColumns()
{
    FColumns.Add(QStringLiteral("Id"), &TTaxLoss::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Rok straty"), &TTaxLoss::LossYear, 80);
    FColumns.Add(QStringLiteral("Strata"), &TTaxLoss::Amount, 120).Format = QStringLiteral(",0.00");
    FColumns
        .Add(QStringLiteral("Odliczono"), gvtCurrency, 120,
             [](const TTaxLoss& loss) { return QVariant::fromValue(loss.Deducted()); })
        .Format = QStringLiteral(",0.00");
    FColumns
        .Add(QStringLiteral("Pozostało"), gvtCurrency, 120,
             [this](const TTaxLoss& loss) {
                 // A passed loss shows an empty cell instead of its remainder, since what is left
                 // of it can no longer be deducted.
                 return Passed(loss, FYear) ? QVariant() : QVariant::fromValue(loss.Remaining());
             })
        .Format = QStringLiteral(",0.00");
    // With FYear 2025, a loss whose period ended in 2024 gets the mark after its years; one ending
    // in 2025 does not.
    FColumns.Add(QStringLiteral("Lata odliczania"), gvtString, 110, [this](const TTaxLoss& loss) {
        return QVariant(Format("%d-%d", loss.FirstYear(), loss.LastYear())
                        + (Passed(loss, FYear) ? QStringLiteral(" (minął)") : QString()));
    });
    FColumns
        .Add(Format("Odliczenie %d", FYear), gvtCurrency, 120,
             [this](const TTaxLoss& loss) { return QVariant::fromValue(loss.DeductedIn(FYear)); })
        .Format = QStringLiteral(",0.00");
    FColumns.CreateColumns(FView);
}

void TfrmTaxLosses::Execute(TTaxSettingsRepository* repository, const TOwner& ownerRecord, int year,
                            const QString& login, bool canEdit, QWidget* parent)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTaxLosses>(parent, repository, ownerRecord, year, login, canEdit);
    RunModal(*form);
}

// Reloads the list and restores the focus by Id, as row numbers may shift. A selectId of 0 means
// keeping the loss focused now; if that one is gone, the first row gets the focus, and an empty
// list gets none.
void TfrmTaxLosses::LoadLosses(int selectId)
{
    if (selectId == 0) {
        // The focused Id has to be taken before FLosses is replaced, because the row number refers
        // to the old list.
        const int focused = SelectedIndex();
        if (focused >= 0)
            selectId = FLosses[focused].Id;
    }
    FLosses = FRepository->GetLosses(FOwnerRecord.Id);
    FColumns.FillList(FView, FLosses);
    const int index = TTaxLossArrayHelper::IndexOfId(FLosses, selectId);
    if (index >= 0)
        GridFocusRecord(FView, index);
    else if (!FLosses.isEmpty())
        GridFocusRecord(FView, 0);
    FSummary->setText(Format("Odliczenie strat w %d r.: %s (pomniejsza zaliczki i zeznanie).", FYear,
                             FormatTaxLossAmount(TTaxLossArrayHelper::DeductionIn(FLosses, FYear))));
}

int TfrmTaxLosses::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    // A grid row outside the list gives -1, so callers need to test only for a negative index.
    return row >= 0 && row < FLosses.size() ? row : -1;
}

bool TfrmTaxLosses::AddLoss()
{
    if (!FCanEdit || !Editor)
        return false;
    // Proposes the year before the shown one, so FYear 2025 gives a loss of 2024, with a zero
    // amount for the user to fill in.
    TTaxLoss loss = NewTaxLoss(FOwnerRecord.CompanyId, FOwnerRecord.Id, FYear - 1, Money());
    const bool saved = Editor(loss);
    // The editor changes the loss in place, so after a save its Id leads the focus to the new row.
    // The reload also runs after a cancel.
    LoadLosses(loss.Id);
    if (saved)
        SetStatus(QStringLiteral("Zapisano ") + loss.Description() + u'.');
    return saved;
}

bool TfrmTaxLosses::EditLoss(int index)
{
    if (index < 0 || index >= FLosses.size() || !Editor)
        return false;
    // A copy, not a reference: LoadLosses replaces the list while this loss's Id is still in use.
    TTaxLoss loss = FLosses[index];
    const bool saved = Editor(loss);
    LoadLosses(loss.Id);
    return saved;
}

void TfrmTaxLosses::DeleteClick()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0 || !Confirm)
        return;
    // The question stands here and not in DeleteLoss, which deletes at once when called directly.
    if (Confirm(Format("Usunąć %s razem z odliczeniami?", FLosses[index].Description())))
        DeleteLoss(index);
}

bool TfrmTaxLosses::DeleteLoss(int index)
{
    if (!FCanEdit || index < 0 || index >= FLosses.size())
        return false;
    // Copied because the status text needs the description after LoadLosses has replaced the list.
    const TTaxLoss loss = FLosses[index];
    try {
        FRepository->DeleteLoss(loss.Id);
    } catch (const ETaxSettingsError& e) {
        // On a refusal the list is not reloaded, so the rows and the focus stay as they were.
        SetStatus(e.Message(), true);
        return false;
    }
    LoadLosses(0);
    SetStatus(QStringLiteral("Usunięto ") + loss.Description() + u'.');
    return true;
}

} // namespace vendaro
