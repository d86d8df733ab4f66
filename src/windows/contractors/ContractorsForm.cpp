/*
 * Shows a company's contractors in a grid, with search, filters, editing, deleting, history and a
 * bulk check in the public registries. LoadContractors reads the records into FAll, ApplyFilter
 * derives FContractors from them and fills the grid, and row indexes throughout refer to
 * FContractors. Cards go through FContractorEditor, after which the list is read again. A registry
 * check runs from CheckButtonClick through CheckRegistries to CheckDone, in the background or
 * directly. While it runs in the background, FBusy blocks editing and turns the check button into
 * a cancel button, and closing waits until the results are stored.
 */
#include "windows/contractors/ContractorsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/registries/ContractorRegistry.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridTable.h"
#include "windows/contractors/ContractorHistoryForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Kontrahenci");
const QString kCheckTitle = QStringLiteral("Sprawdzenie w rejestrach");
const QString kCheckCaption = QStringLiteral("Sprawdź w rejestrach");
const QString kCheckHint = QStringLiteral(
    "Status VAT (Wykaz podatników VAT), REGON (GUS) i VIES zaznaczonych (Ctrl / Shift + klik) albo wszystkich "
    "wyświetlonych kontrahentów; w trakcie - „Przerwij”");
const QString kCancelCaption = QStringLiteral("Przerwij");
const QString kCancelHint =
    QStringLiteral("Kończy sprawdzanie przed następnym zapytaniem i zapisuje wyniki otrzymane do tej pory");
const QString kNotice = QStringLiteral(
    "Status VAT - Wykaz podatników VAT (limit MF: 100 zapytań dziennie), brakujące dane i REGON - GUS: NIP-y w "
    "paczkach, wiele w jednym zapytaniu. VIES (podatnik VAT UE - numery VAT UE i polskie NIP-y) - każdy numer "
    "osobnym zapytaniem, więc przy wielu kontrahentach sprawdzanie trwa kilka minut. Postęp widać na dole okna, a "
    "przycisk „Przerwij” kończy sprawdzanie i zapisuje wyniki otrzymane do tej pory.");

// Enter on the grid edits the focused row, and is swallowed.
class TEnterFilter : public QObject {
public:
    // The parent owns the filter, so the caller needs no pointer to it.
    TEnterFilter(QObject* parent, std::function<void()> action) : QObject(parent), FAction(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the numeric keypad carries KeypadModifier, which is masked out so that both
            // Enter keys count. Ctrl+Enter or Shift+Enter keeps its modifier and goes on to the
            // grid.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                FAction();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FAction;
};

} // namespace

TfrmContractors::TfrmContractors(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmContractors"));
    setWindowTitle(kTitle);
    resize(1100, 640);
    SetDesignMinimumWidth(this, 760);
    SetDesignMinimumHeight(this, 420);

    TAppGroup* list = AddGroup("grpContractors", Body(), QStringLiteral("Kartoteka kontrahentów"));
    Body()->SetControlStretch(list, 1);
    TAppGroup* tools = AddPanel("pnlTools", list, ldHorizontal);
    FSearch = AddText("edSearch", tools, QStringLiteral("Szukaj:"), 100, 220);
    FSearch->setToolTip(QStringLiteral("Fragment skrótu, nazwy, NIP / identyfikatora lub adresu"));
    FSearch->setClearButtonEnabled(true);
    FInactiveCheck = AddCheck("chkInactive", tools, QStringLiteral("Pokaż nieaktywnych"));
    FOverdueCheck = AddCheck("chkOverdue", tools, Format(QStringLiteral("Niesprawdzeni od ponad %d dni"), kOverdueDays));
    SetDesignFixedWidth(FOverdueCheck, 220);
    FOverdueCheck->setToolTip(QStringLiteral(
        "Aktywni kontrahenci z NIP-em / numerem VAT UE bez sprawdzenia statusu VAT albo sprawdzeni dawniej - potem "
        "„Sprawdź w rejestrach”"));
    tools->BoxLayout()->addStretch(1);
    // The buttons get a row of their own, so that the filters keep their width
    // when the check and history buttons show.
    TAppGroup* actions = AddPanel("pnlActions", list, ldHorizontal);
    actions->BoxLayout()->addStretch(1);
    FCheckButton = AddButton("btnCheck", actions, kCheckCaption, aiVerify, [this] { CheckButtonClick(); }, 170);
    FCheckButton->setToolTip(kCheckHint);
    FHistoryButton = AddButton("btnHistory", actions, QStringLiteral("Historia"), aiInfo, [this] { HistoryClick(); }, 120);
    FHistoryButton->setToolTip(QStringLiteral(
        "Zmiany danych zaznaczonego kontrahenta (kto, kiedy, co) i sprawdzenia statusu VAT i rachunków (dowody "
        "sprawdzenia)"));
    FAddButton = AddButton("btnAdd", actions, QStringLiteral("Dodaj"), aiAdd, [this] { AddContractor(); }, 100);
    FEditButton = AddButton("btnEdit", actions, QStringLiteral("Edytuj"), aiEdit, [this] { EditContractor(SelectedIndex()); }, 100);
    FDeleteButton = AddButton("btnDelete", actions, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClick(); }, 100);
    for (QPushButton* button : {FCheckButton, FHistoryButton, FAddButton, FEditButton, FDeleteButton}) {
        SetDesignFixedHeight(button, 30);
        // Qt lets an autoDefault button in a dialog react to Enter; with this off, Enter in the
        // search field does not press one of these.
        button->setAutoDefault(false);
    }

    FGrid = AddGrid("grdContractors", list, 320);
    FColumns.Add(QStringLiteral("Skrót"), gvtString, 130, [](const TContractor& c) -> QVariant {
        return c.IsActive ? c.ShortName : c.ShortName + QStringLiteral(" (nieaktywny)");
    });
    FColumns.Add(QStringLiteral("Nazwa"), &TContractor::Name, 210);
    FColumns.Add(QStringLiteral("NIP / identyfikator"), gvtString, 130,
                 [](const TContractor& c) -> QVariant { return c.TaxIdText(); });
    FColumns.Add(QStringLiteral("Adres"), gvtString, 200, [](const TContractor& c) -> QVariant { return c.Address.Text(); });
    FColumns.Add(QStringLiteral("Status VAT"), gvtString, 120,
                 [](const TContractor& c) -> QVariant { return c.VatStatusCaption(); });
    // A contractor without a check date gets an invalid QVariant, which leaves the cell without a
    // value instead of showing a made-up date.
    FColumns.Add(QStringLiteral("Sprawdzono VAT"), gvtDate, 100, [](const TContractor& c) -> QVariant {
        return c.VatStatusDate.isValid() ? QVariant(c.VatStatusDate.date()) : QVariant();
    });
    FColumns.Add(QStringLiteral("Nadrzędny"), gvtString, 140,
                 [](const TContractor& c) -> QVariant { return c.HasParent() ? c.Parent.Name : QString(); });
    FColumns.CreateColumns(FGrid);
    if (TAppGridTable* table = TAppGridTable::Ensure(FGrid))
        table->SetEmptyText(QStringLiteral("Brak kontrahentów - dodaj kontrahenta przyciskiem Dodaj."));
    // Several rows can be selected for the registry check, while editing, deleting and history
    // work on the one focused row.
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Focus and selection can change separately, so both signals refresh the buttons. FUpdating
    // mutes them while ApplyFilter fills the grid and moves the focus; it calls UpdateButtons
    // itself once the grid and FContractors agree.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this] { EditContractor(SelectedIndex()); });
    FGrid->installEventFilter(new TEnterFilter(this, [this] { EditContractor(SelectedIndex()); }));

    FSummary = AddLabel("lblSummary", list, QString());
    FSummary->setWordWrap(true);

    // Search and the overdue filter work on the records already in FAll. The inactive box below
    // changes which records are read, so it needs a new read from the repository.
    connect(FSearch, &QLineEdit::textChanged, this, [this] { ApplyFilter(SelectedContractor().Id); });
    connect(FOverdueCheck, &QCheckBox::toggled, this, [this] { ApplyFilter(SelectedContractor().Id); });
    connect(FInactiveCheck, &QCheckBox::toggled, this, [this] { LoadContractors(0); });

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, [this] { close(); });

    FContractorEditor = [this](TContractor& contractor) { return DefaultEditor(contractor); };
    // Reads the fields at the time of the click, so a history set later by SetHistory or a right
    // set by SetMayManageHistory still counts.
    FHistoryViewer = [this](const TContractor& contractor) {
        if (!FRepository)
            return;
        TfrmContractorHistory::Execute(&FRepository->ChangeHistory(), FHistory, contractor, FMayManageHistory,
                                       TfrmContractorHistory::HistoryBegan(FRepository->Connection()));
    };
    SetTitle(kTitle, QApplication::applicationDisplayName());
    SetControlVisible(FCheckButton, false);
    SetControlVisible(FHistoryButton, false);
    SetStatus(QString());
    UpdateButtons();
    ApplyWindowScale(this);
}

TfrmContractors::~TfrmContractors()
{
    // A run still asking the registries finds nothing to deliver to.
    if (FRun)
        FRun->Cancel();
}

// Runs the list as a modal window and returns when it closes, so the repository has to live at
// least that long. No registry is set here, so the bulk check button stays hidden.
void TfrmContractors::Execute(TContractorRepository* repository, const TCompany& company, bool canEdit,
                              TContractorEditorConfigure configureEditor)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmContractors>();
    form->Initialize(repository, company, canEdit, std::move(configureEditor));
    RunModal(*form);
}

// The repository is kept as a raw pointer and not owned; it must outlive the form. The list is
// read at once, and the registry and the history may follow in later calls.
void TfrmContractors::Initialize(TContractorRepository* repository, const TCompany& company, bool canEdit,
                                 TContractorEditorConfigure configureEditor)
{
    FRepository = repository;
    FCompany = company;
    FCanEdit = canEdit;
    FConfigureEditor = std::move(configureEditor);
    SetTitle(kTitle, Format(QStringLiteral("%s (NIP %s)"), company.ShortName, company.FormattedNip()));
    LoadContractors(0);
}

// The registry is not owned. Null hides the check button; otherwise it shows if the user may also
// edit.
void TfrmContractors::SetRegistry(TContractorRegistry* value)
{
    FRegistry = value;
    UpdateButtons();
}

void TfrmContractors::SetHistory(TContractorCheckHistory* value)
{
    FHistory = value;
    UpdateButtons();
}

// selectId 0 means "keep the focused contractor", looked up before the old list is replaced. An id
// that matches no row, such as the -1 passed by DeleteContractor, puts the focus on the first row.
void TfrmContractors::LoadContractors(int selectId)
{
    if (selectId == 0)
        selectId = SelectedContractor().Id;
    FAll = FRepository ? FRepository->GetContractors(!FInactiveCheck->isChecked()) : TContractors();
    ApplyFilter(selectId);
}

// Compares without regard to case, as a fragment of the short name, name, formatted identifier,
// bare TaxId or address. The search text is expected to be trimmed already.
bool TfrmContractors::MatchesSearch(const TContractor& contractor, const QString& search)
{
    if (search.isEmpty())
        return true;
    const QString needle = search.toLower();
    if (contractor.ShortName.toLower().contains(needle) || contractor.Name.toLower().contains(needle) ||
        contractor.TaxIdText().toLower().contains(needle))
        return true;
    // Lets a number typed with hyphens match the bare TaxId: "123-456-78-90" is looked up as
    // "1234567890". The empty check matters for a search of just "-", since every string contains
    // the empty string and each contractor would match.
    QString digits = needle;
    digits.remove(u'-');
    if (!digits.isEmpty() && contractor.TaxId.toLower().contains(digits))
        return true;
    return contractor.Address.Text().toLower().contains(needle);
}

// Rebuilds the shown list from FAll and focuses the row with selectId, or the first row if that
// contractor is filtered out or gone. Both conditions have to hold when search and the overdue box
// are used together.
void TfrmContractors::ApplyFilter(int selectId)
{
    const QString search = FSearch->text().trimmed();
    const bool overdue = FOverdueCheck->isChecked();
    // One moment for the whole pass, so that all rows are measured against the same limit.
    const QDateTime today = Clock::Now();
    if (search.isEmpty() && !overdue) {
        // Nothing to leave out: the shown list shares the records read.
        FContractors = FAll;
    } else {
        FContractors.clear();
        for (const TContractor& contractor : std::as_const(FAll))
            if (MatchesSearch(contractor, search) &&
                (!overdue || NeedsRegistryCheck(contractor, today, kOverdueDays)))
                FContractors.append(contractor);
    }

    // FillList and FocusRecord can raise the selection signals while the grid is half changed; the
    // flag holds the handlers back until the single UpdateButtons below.
    FUpdating = true;
    FColumns.FillList(FGrid, FContractors);
    int index = -1;
    for (qsizetype i = 0; i < FContractors.size(); ++i)
        if (selectId != 0 && FContractors.at(i).Id == selectId) {
            index = int(i);
            break;
        }
    if (index < 0 && !FContractors.empty())
        index = 0;
    if (index >= 0)
        if (TAppGridTable* table = TAppGridTable::Find(FGrid))
            table->FocusRecord(index);
    FUpdating = false;
    UpdateButtons();
    UpdateSummary();
}

// Turns the grid's focused record into an index in FContractors, or -1. The upper bound guards
// against a grid that still shows more rows than the list holds. It relies on records standing in
// the order given to FillList.
int TfrmContractors::SelectedIndex() const
{
    const TAppGridTable* table = TAppGridTable::Find(FGrid);
    const int record = table ? table->FocusedRecordIndex() : -1;
    return record >= 0 && record < int(FContractors.size()) ? record : -1;
}

// Returns a copy, so it stays valid when the list is read again; a blank contractor stands for "no
// row".
TContractor TfrmContractors::SelectedContractor() const
{
    const int index = SelectedIndex();
    return index >= 0 ? FContractors.at(index) : TContractor();
}

QList<int> TfrmContractors::SelectedIndexes() const
{
    QList<int> result;
    if (const TAppGridTable* table = TAppGridTable::Find(FGrid))
        for (const int record : table->SelectedRecordIndexes())
            if (record >= 0 && record < int(FContractors.size()))
                result << record;
    // Puts the rows in list order, so the check does not depend on the order in which they were
    // clicked.
    std::sort(result.begin(), result.end());
    return result;
}

// An index out of range leaves the focus where it is and just refreshes the buttons.
void TfrmContractors::SelectContractor(int index)
{
    if (index >= 0 && index < int(FContractors.size()))
        if (TAppGridTable* table = TAppGridTable::Find(FGrid))
            table->FocusRecord(index);
    UpdateButtons();
}

QString TfrmContractors::SummaryText() const { return FSummary->text(); }

// Counts against FAll, which holds inactive contractors only when their box is ticked. With 40
// read and 12 left by the search "abc" the text starts "Kontrahentów: 40, wyświetlono: 12 (szukaj:
// „abc”)".
void TfrmContractors::UpdateSummary()
{
    QString text;
    if (FAll.isEmpty()) {
        text = FInactiveCheck->isChecked()
                   ? QStringLiteral("Firma nie ma kontrahentów - dodaj kontrahenta przyciskiem Dodaj.")
                   : QStringLiteral("Brak aktywnych kontrahentów - dodaj kontrahenta przyciskiem Dodaj.");
    } else {
        text = Format(QStringLiteral("Kontrahentów: %d"), int(FAll.size()));
        // The filters are named only when they leave something out; a search that matches every
        // record adds nothing to the text.
        if (int(FContractors.size()) < int(FAll.size())) {
            QStringList reasons;
            const QString search = FSearch->text().trimmed();
            if (!search.isEmpty())
                reasons << Format(QStringLiteral("szukaj: „%s”"), search);
            if (FOverdueCheck->isChecked())
                reasons << FOverdueCheck->text().toLower();
            text += Format(QStringLiteral(", wyświetlono: %d"), int(FContractors.size()));
            if (!reasons.isEmpty())
                text += QStringLiteral(" (") + reasons.join(QStringLiteral(", ")) + QStringLiteral(")");
        }
        const QDateTime today = Clock::Now();
        int overdue = 0;
        // Counted over all records read and not just those shown, so the number stays the same
        // while the user types a search.
        for (const TContractor& contractor : std::as_const(FAll))
            if (NeedsRegistryCheck(contractor, today, kOverdueDays))
                ++overdue;
        if (overdue > 0)
            text += Format(QStringLiteral(", bez sprawdzenia VAT od ponad %d dni: %d"), kOverdueDays, overdue);
        text += u'.';
    }
    FSummary->setText(text);
}

void TfrmContractors::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The label is made late in the constructor, so a theme change before that has nothing to
    // update.
    if (FSummary)
        UpdateSummary();
}

// The one place that derives button states from the focused row, the rights and FBusy; call it
// after changing any of these.
void TfrmContractors::UpdateButtons()
{
    const int index = SelectedIndex();
    SetControlEnabled(FAddButton, FCanEdit && FRepository && !FBusy);
    // Editing does not ask for FCanEdit: a user with view rights may open the card, and
    // SaveFromList refuses the save.
    SetControlEnabled(FEditButton, index >= 0 && !FBusy);
    SetControlEnabled(FDeleteButton, index >= 0 && FCanEdit && !FBusy);

    SetControlVisible(FCheckButton, FRegistry && FCanEdit);
    if (FBusy) {
        FCheckButton->setText(kCancelCaption);
        FCheckButton->setToolTip(kCancelHint);
        AssignAppIcon(FCheckButton, aiCancel, 16);
        // During a check the same button cancels. Once cancelled it is disabled until CheckDone
        // clears FBusy, so the request is made once.
        SetControlEnabled(FCheckButton, !FCancelled);
    } else {
        FCheckButton->setText(kCheckCaption);
        FCheckButton->setToolTip(kCheckHint);
        AssignAppIcon(FCheckButton, aiVerify, 16);
        SetControlEnabled(FCheckButton, FRegistry && FCanEdit && FRepository && !FContractors.empty());
    }

    SetControlVisible(FHistoryButton, FRepository && FHistoryViewer);
    // The index test has to come first, because at() must not be called with -1.
    SetControlEnabled(FHistoryButton, index >= 0 && FContractors.at(index).Id != 0 && !FBusy);
}

// The tooltip repeats the text, so that a long message can be read in full even where the label is
// too narrow for it.
void TfrmContractors::SetListStatus(const QString& text, bool isError)
{
    SetStatus(text, isError);
    StatusLabel()->setToolTip(text);
}

// Reads the active contractors anew instead of using FAll, so the window's search and boxes do not
// narrow the choice. excludeId is the contractor being edited. Without a repository the result is
// empty.
TContractorParents TfrmContractors::ParentCandidates(int excludeId)
{
    TContractorParents parents;
    TContractorParents links;
    ContractorCandidates(FRepository ? FRepository->GetContractors(true) : TContractors(), excludeId, parents, links);
    return parents;
}

TContractorParents TfrmContractors::LinkCandidates(int excludeId)
{
    TContractorParents parents;
    TContractorParents links;
    ContractorCandidates(FRepository ? FRepository->GetContractors(true) : TContractors(), excludeId, parents, links);
    return links;
}

// The save handler for cards opened from this list. It reports through message and saved and turns
// a std::exception into text, so the card can stay open with the user's entries.
void TfrmContractors::SaveFromList(TContractor& contractor, QString& message, bool& saved)
{
    // Set first, so that the early return and the failure path both leave it false.
    saved = false;
    if (!FCanEdit || !FRepository) {
        message = kContractorViewOnlyText;
        return;
    }
    try {
        FRepository->Save(contractor, QString());
        saved = true;
        message = kContractorSavedText;
    } catch (const std::exception& e) {
        message = kContractorSaveFailedText + ExceptionText(e);
    }
}

// Gives a card its candidates, repository, history and save handler. excludeId keeps the edited
// contractor out of the candidates.
void TfrmContractors::ConfigureEditor(TContractorEditorSetup& setup, int excludeId)
{
    ContractorCandidates(FRepository ? FRepository->GetContractors(true) : TContractors(), excludeId,
                         setup.ParentCandidates, setup.LinkCandidates);
    setup.Repository = FRepository;
    setup.CheckHistory = FHistory;
    setup.MayManageHistory = FMayManageHistory;
    setup.OnSave = [this](TContractor& contractor, QString& message, bool& saved) {
        SaveFromList(contractor, message, saved);
    };
    // Has to run last: the caller's function may replace what was set above, as the main window
    // does with OnSave for users who may edit.
    if (FConfigureEditor)
        FConfigureEditor(setup);
}

// Opens the card through the provider. Without one it reports an error in the status line and
// returns false, which callers treat like a card that was not saved.
bool TfrmContractors::DefaultEditor(TContractor& contractor)
{
    if (!Provider<ContractorEditorProvider>()) {
        SetListStatus(QStringLiteral("Karta kontrahenta nie jest dostępna w tej wersji programu."), true);
        return false;
    }
    TContractorEditorSetup setup;
    ConfigureEditor(setup, contractor.Id);
    return Provider<ContractorEditorProvider>()(contractor, setup);
}

bool TfrmContractors::AddContractor()
{
    if (!FCanEdit || !FRepository || FBusy)
        return false;
    TContractor contractor;
    contractor.InitNew();
    if (!FContractorEditor || !FContractorEditor(contractor))
        return false;
    // Relies on the editor having written the new Id into contractor. If the current filter hides
    // the new record, the focus goes to the first row.
    LoadContractors(contractor.Id);
    SetListStatus(Format(QStringLiteral("Dodano kontrahenta %s."), contractor.ShortName), false);
    return true;
}

// Works on a copy, so a cancelled card leaves the list's record untouched. The list is read again
// whether or not the card was saved, and the result says only whether it was.
bool TfrmContractors::EditContractor(int index)
{
    if (index < 0 || index >= int(FContractors.size()) || FBusy)
        return false;
    TContractor contractor = FContractors.at(index);
    // The editor gets the contractor by reference and may change its Id; this keeps the original
    // to find the row again.
    const int id = contractor.Id;
    const bool saved = FContractorEditor && FContractorEditor(contractor);
    LoadContractors(contractor.Id != 0 ? contractor.Id : id);
    if (saved)
        SetListStatus(Format(QStringLiteral("Zapisano kontrahenta %s."), contractor.ShortName), false);
    return saved;
}

void TfrmContractors::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0 || FContractors.at(index).Id == 0)
        return;
    if (AskConfirmation(Format(QStringLiteral("Usunąć kontrahenta %s z kartoteki?"), FContractors.at(index).ShortName),
                        kTitle, false, QStringLiteral("Usuń")))
        DeleteContractor(index);
}

// Deletes without asking; the question belongs to DeleteClick. The rights and the index are
// checked here again, since the method can be called without the button. A failed delete shows its
// message and leaves the list as it was.
bool TfrmContractors::DeleteContractor(int index)
{
    if (!FCanEdit || !FRepository || FBusy || index < 0 || index >= int(FContractors.size()))
        return false;
    // A copy, because the name is still needed for the status after LoadContractors has replaced
    // the list.
    const TContractor contractor = FContractors.at(index);
    try {
        FRepository->Delete(contractor.Id, QString());
    } catch (const std::exception& e) {
        SetListStatus(ExceptionText(e), true);
        return false;
    }
    // The row that takes the deleted one's place stays selected; after the last, the new last.
    const int next = index + 1 < int(FContractors.size()) ? FContractors.at(index + 1).Id
                     : index > 0                          ? FContractors.at(index - 1).Id
                                                          : 0;
    // With ids 5, 8, 9, deleting 8 selects 9 and deleting 9 selects 8. When the only row goes,
    // next is 0, which LoadContractors would read as "keep the focused one" and look up the
    // deleted contractor; -1 avoids that.
    LoadContractors(next == 0 ? -1 : next);
    SetListStatus(Format(QStringLiteral("Usunięto kontrahenta %s."), contractor.ShortName), false);
    return true;
}

void TfrmContractors::HistoryClick()
{
    const int index = SelectedIndex();
    if (index < 0 || FContractors.at(index).Id == 0 || FBusy || !FHistoryViewer)
        return;
    FHistoryViewer(FContractors.at(index));
}

// Turns rows into items to check. With selectedOnly and no selected rows the focused row is used;
// otherwise every shown row counts, which leaves out those hidden by the filters.
TContractorCheckItems TfrmContractors::RegistryCheckItems(bool selectedOnly) const
{
    TContractors chosen;
    if (selectedOnly) {
        QList<int> indexes = SelectedIndexes();
        if (indexes.isEmpty() && SelectedIndex() >= 0)
            indexes << SelectedIndex();
        for (const int index : indexes)
            chosen << FContractors.at(index);
    } else {
        for (const TContractor& contractor : std::as_const(FContractors))
            chosen << contractor;
    }
    return ContractorCheckItems(chosen);
}

QString TfrmContractors::PreviewText(const TContractorCheckItems& items) const
{
    const int nips = int(CheckItemNips(items, false).size());
    const int vies = FRegistry && FRegistry->Service() ? int(items.size()) : 0;
    // The REGON count rounds up to batches of 20: 45 numbers give (45 + 19) / 20 = 3 queries, 40
    // give 2 and none gives 0. VIES takes one query per item, hence the plain item count, or 0
    // without an online service.
    return Format(QStringLiteral("%d (NIP-ów: %d - zapytań do Wykazu VAT: %d, do REGON: %d, do VIES: %d)"),
                  int(items.size()), nips, VatQueryCount(nips), (nips + 19) / 20, vies);
}

// Cancels a running check, or asks which contractors to check and starts one. The question shows
// the number of queries beforehand, because the services have limits and a long list takes
// minutes.
void TfrmContractors::CheckButtonClick()
{
    if (FBusy) {
        CancelCheck();
        return;
    }
    const TContractorCheckItems all = RegistryCheckItems(false);
    if (all.isEmpty()) {
        SetListStatus(QStringLiteral("Brak aktywnych kontrahentów z NIP-em lub numerem VAT UE na liście."), true);
        return;
    }
    const TContractorCheckItems selected = RegistryCheckItems(true);
    // A choice is offered only when the selection is smaller than the list: 3 of 12 gives two
    // buttons, 12 of 12 a plain confirmation.
    const bool realSelection = !selected.isEmpty() && selected.size() < all.size();
    const QString notice = QStringLiteral("\r\n\r\n") + kNotice;
    TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, QString(), kCheckTitle);
    if (realSelection) {
        options.Message = Format(QStringLiteral("Zaznaczeni kontrahenci: %s.%sWszyscy wyświetleni: %s."),
                                 PreviewText(selected), QStringLiteral("\r\n"), PreviewText(all)) +
                          notice + QStringLiteral("\r\n\r\n") +
                          QStringLiteral("Kilku kontrahentów zaznaczysz na liście Ctrl / Shift + klik, wszystkich - Ctrl+A.");
        options.Buttons = {dbYes, dbNo, dbCancel};
        options.Captions[dbYes] = Format(QStringLiteral("Zaznaczeni (%d)"), int(selected.size()));
        options.Captions[dbNo] = Format(QStringLiteral("Wszyscy (%d)"), int(all.size()));
        // ApplyFilter focuses a row by itself, so one selected row says little about what the user
        // wants and "all" is the default. Two or more rows look like a deliberate choice.
        options.DefaultButton = SelectedIndexes().size() < 2 ? dbNo : dbYes;
    } else {
        options.Message = Format(QStringLiteral("Sprawdzić w rejestrach kontrahentów: %s?"), PreviewText(all)) + notice;
        options.Buttons = {dbYes, dbCancel};
        options.Captions[dbYes] = QStringLiteral("Sprawdź");
        options.DefaultButton = dbYes;
    }
    if (!FSearch->text().trimmed().isEmpty() || FOverdueCheck->isChecked())
        options.Message += QStringLiteral("\r\n") + QStringLiteral("Lista jest zawężona (wyszukiwanie lub filtr) - „wszyscy” to ") +
                           QStringLiteral("tylko wyświetleni.");
    const int answer = ShowAppDialog(options);
    // Yes means "selected" in the dialog with a choice and "all" in the plain one; realSelection
    // carries that difference.
    if (answer == mrYes)
        CheckRegistries(realSelection);
    else if (answer == mrNo && realSelection)
        CheckRegistries(false);
}

// Returns true once the check was started or carried out, whatever its outcome; false means that
// it never began. In the background case the results come later, through CheckDone.
bool TfrmContractors::CheckRegistries(bool selectedOnly)
{
    if (!FRegistry || !FCanEdit || !FRepository || FBusy)
        return false;
    TContractorCheckItems items = RegistryCheckItems(selectedOnly);
    try {
        // Comes before any state changes, so a failure here leaves the window idle with just the
        // message.
        CheckItemsAgainstWhiteListFile(items, FRegistry);
    } catch (const std::exception& e) {
        SetListStatus(ExceptionText(e), true);
        return false;
    }
    FCancelled = false;
    FCloseAfterCheck = false;
    FCheckCount = int(items.size());
    TOnlineRegistryService* service = FRegistry->Service();
    const QString requester = FRegistry->RequesterNip();
    if (FRunInBackground && !items.isEmpty()) {
        // Set before the run starts, because CheckProgress drops reports that arrive while FBusy
        // is false.
        FBusy = true;
        UpdateButtons();
        SetListStatus(Format(QStringLiteral("Sprawdzanie %d kontrahentów w rejestrach..."), FCheckCount), false);
        FRun = TContractorQueryRun::Start(
            this, items, service, requester, true, true,
            [this](const QString& text, int done, int total) { CheckProgress(text, done, total); },
            [this, items](const TContractorRegistryBatch& batch) { CheckDone(items, batch); });
    } else {
        TContractorRegistryBatch batch;
        try {
            batch = QueryRegistriesForContractors(items, service, requester, true, true, {});
        } catch (const std::exception& e) {
            // A failure becomes an empty batch with an error text, so the direct path also ends in
            // CheckDone and is reported there.
            batch = TContractorRegistryBatch();
            batch.Error = ExceptionText(e);
        }
        CheckDone(items, batch);
    }
    return true;
}

void TfrmContractors::CheckProgress(const QString& text, int done, int total)
{
    // Late reports after a cancel are dropped, so they do not overwrite the message that the check
    // is being stopped.
    if (!FBusy || FCancelled)
        return;
    SetListStatus(Format(QStringLiteral("Sprawdzanie %d kontrahentów w rejestrach: %s (razem zapytanie %d z %d). "
                                        "„Przerwij” kończy sprawdzanie i zapisuje wyniki otrzymane do tej pory."),
                         FCheckCount, text, done + 1, total),
                  false);
}

// Ends both kinds of check: stores the results, passes them on to other companies, reads the list
// again and reports. It also runs after a cancel, with the results received so far.
void TfrmContractors::CheckDone(const TContractorCheckItems& items, const TContractorRegistryBatch& batch)
{
    // Cleared first, so that the UpdateButtons calls below show the normal buttons and a closing
    // window is not held back.
    FBusy = false;
    FRun.reset();
    const QString user = FRegistry ? FRegistry->UserName() : QString();
    try {
        const QDateTime checkedAt = Clock::Now();
        const TContractorCheckResult result = CheckContractorsInRegistries(
            items, batch, *FRepository, checkedAt, FHistory, user, QString(), 0, QString());
        const TContractorShareResult shared =
            ShareContractorCheck(FRepository, result.Contractors, checkedAt, user, false,
                                 FRegistry ? FRegistry->ShareRight() : TCompanyEditRight());
        for (const QString& message : shared.Messages)
            LogWarning(QStringLiteral("Przeniesienie sprawdzenia kontrahenta do innej firmy: ") + message);
        QString status = result.Summary();
        const QString sharedText = shared.Summary();
        if (!sharedText.isEmpty())
            status += u' ' + sharedText;
        LogInfo(QStringLiteral("Sprawdzenie kontrahentów w rejestrach: ") + result.Summary());
        // All messages go to the log, but just the first three to the status line. Five messages
        // give three in full and "i 2 innych".
        for (int i = 0; i < result.Messages.size(); ++i) {
            LogInfo(QStringLiteral("Sprawdzenie kontrahentów w rejestrach: ") + result.Messages[i]);
            if (i < 3)
                status += u' ' + result.Messages[i];
        }
        if (result.Messages.size() > 3)
            status += Format(QStringLiteral(" (i %d innych komunikatów - dziennik programu)."),
                             int(result.Messages.size()) - 3);
        LoadContractors(0);
        SetListStatus(status, result.Failed > 0 || !batch.Error.isEmpty());
    } catch (const std::exception& e) {
        // The list is read again after a failure too, so the grid shows what the repository holds
        // now.
        LoadContractors(0);
        SetListStatus(ExceptionText(e), true);
    }
    UpdateButtons();
    // Set by CanClose when the user wanted to close during the check. FBusy is false by now, so
    // this close is let through.
    if (FCloseAfterCheck) {
        FCloseAfterCheck = false;
        close();
    }
}

// Only asks the run to stop. FBusy stays true until CheckDone has stored the partial results, and
// a second call does nothing.
void TfrmContractors::CancelCheck()
{
    if (!FBusy || FCancelled)
        return;
    FCancelled = true;
    if (FRun)
        FRun->Cancel();
    SetListStatus(QStringLiteral("Przerywanie sprawdzania - koniec po bieżącym zapytaniu, potem zapis wyników "
                                 "otrzymanych do tej pory..."),
                  false);
    UpdateButtons();
}

// CheckDone leaves FCancelled set until the next check starts, so the flag means something only
// together with FBusy.
bool TfrmContractors::CheckCancelling() const { return FBusy && FCancelled; }

// Refuses to close during a check, but remembers the wish, so that CheckDone closes the window
// after storing the results. If the check is already being cancelled, the question is skipped.
bool TfrmContractors::CanClose()
{
    if (!FBusy)
        return true;
    if (!FCancelled) {
        TAppDialogOptions options = TAppDialogOptions::Create(
            dkConfirmation,
            QStringLiteral("Trwa sprawdzanie kontrahentów w rejestrach.\r\n\r\nPrzerwać sprawdzanie? Wyniki otrzymane do "
                           "tej pory zostaną zapisane, a okno zamknie się po zapisie."),
            kCheckTitle);
        options.Buttons = {dbYes, dbCancel};
        options.Captions[dbYes] = QStringLiteral("Przerwij i zamknij");
        options.Captions[dbCancel] = QStringLiteral("Czekaj");
        options.DefaultButton = dbYes;
        if (ShowAppDialog(options) != mrYes)
            return false;
        // The check can finish while the question is open. CheckDone then ran without
        // FCloseAfterCheck, so nothing is left to wait for and the window may close now.
        if (!FBusy)
            return true;
        CancelCheck();
    }
    FCloseAfterCheck = true;
    SetListStatus(QStringLiteral("Przerywanie sprawdzania - okno zamknie się po zapisaniu wyników otrzymanych do tej "
                                 "pory."),
                  false);
    return false;
}

} // namespace vendaro
