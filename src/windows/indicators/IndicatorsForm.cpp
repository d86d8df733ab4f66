/*
 * Shows one group of indicator values at a time and lets a user with the right change the manual
 * ones. A choice in the tree or a new date leads to LoadValues, which refills FValues, the grid,
 * the legal texts and the buttons; the commands end there too after a change. The grid only knows
 * row ids, and SelectedValue turns the focused id back into a record of FValues. FLoading silences
 * the date and tree signals while code sets those controls. Initialize must follow construction,
 * since until then there is no service and no values are loaded.
 */
#include "windows/indicators/IndicatorsForm.h"

#include "masterdata/indicators/IndicatorService.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/GridBinding.h"
#include "windows/indicators/IndicatorValueForm.h"
#include "windows/indicators/IndicatorFormHelpers.h"
#include "windows/settings/FormHelpers.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

namespace vendaro {

namespace {

using masterdata::TWaitCursor;

// Zero-based position of the hidden Id column, the eighth one added in BuildValueColumns. Adding
// or removing a column before it means changing this number, or rows will be located by the wrong
// field.
constexpr int colId = 7;

} // namespace

TfrmIndicators::TfrmIndicators(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Wskaźniki"))
{
    setObjectName(QStringLiteral("frmIndicators"));
    setWindowTitle(QStringLiteral("Wskaźniki"));
    resize(1100, 680);
    setMinimumSize(900, 560);
    // Confirm and Editor are public members with dialogs as defaults, so a caller can put its own
    // answer in their place. An empty function counts as a refusal in DeleteSelectedValue and
    // EditValue.
    Confirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Usuwanie wartości wskaźnika"), false, QStringLiteral("Usuń"));
    };
    Editor = [](TIndicatorService* service, TIndicatorGroup group, TIndicatorValue& value) {
        return TfrmIndicatorValue::Execute(service, group, value);
    };

    TAppGroup* columns = AddPanel(Body(), ldHorizontal);
    Body()->SetControlStretch(columns, 1);
    TAppGroup* left = BuildGroupTree(columns);

    TAppGroup* tabGroup = AddGroup(columns, QString(), ldTabbed);
    tabs = tabGroup->Tabs();
    tabs->setObjectName(QStringLiteral("tabsIndicators"));
    columns->BoxLayout()->setStretchFactor(tabGroup, 1);
    // Both sides fill the window's height, whichever page is shown.
    columns->BoxLayout()->setAlignment(left, Qt::Alignment());
    columns->BoxLayout()->setAlignment(tabGroup, Qt::Alignment());
    // The values page has to be the first tab, because LoadValues writes the group's caption to
    // tab 0. It also creates tvValues, which BuildValueColumns needs.
    BuildValuesPage(tabGroup);
    BuildValueColumns();
    BuildLegalPage(tabGroup);

    // In a dialog Qt lets Enter press an auto-default button; with this off, Enter in the date
    // field or the grid does not start one of these commands.
    for (QPushButton* b : {btnUpdate, btnAdd, btnEdit, btnDelete})
        b->setAutoDefault(false);
    QPushButton* close = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    close->setAutoDefault(false);

    connect(edDate, &QDateEdit::dateChanged, this, [this] {
        if (!FLoading)
            LoadValues(SelectedValueId());
    });
    // The position under the root is cast straight to TIndicatorGroup, which works because
    // BuildGroupTree adds the groups in enum order from 0. The root has no parent and is skipped,
    // so clicking it leaves the shown group alone.
    connect(tvGroups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (FLoading || !item || !item->parent())
            return;
        FGroup = TIndicatorGroup(item->parent()->indexOfChild(item));
        LoadValues(0);
    });
    // Qt gives a view a new selection model whenever its model is set, so this connection must
    // come after any step that does so.
    connect(tvValues->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(tvValues, &QAbstractItemView::doubleClicked, this, [this] { EditSelectedValue(); });
    tvValues->installEventFilter(this);

    // Without the flag the date's signal would call LoadValues while the form is still being
    // built.
    FLoading = true;
    edDate->SetDate(DefaultDate());
    FLoading = false;
    RefreshTexts();
    UpdateButtons();
}

// The tree of indicator groups on the left.
TAppGroup* TfrmIndicators::BuildGroupTree(TAppGroup* columns)
{
    TAppGroup* left = AddGroup(columns, QStringLiteral("Wskaźniki"));
    left->setObjectName(QStringLiteral("grpGroups"));
    tvGroups = AddItem(left, new QTreeWidget(left));
    tvGroups->setObjectName(QStringLiteral("tvGroups"));
    tvGroups->setHeaderHidden(true);
    tvGroups->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* root = new QTreeWidgetItem(tvGroups, {QStringLiteral("Wskaźniki")});
    for (int g = 0; g < IndicatorGroupCount; ++g)
        new QTreeWidgetItem(root, {IndicatorGroupCaption(TIndicatorGroup(g))});
    tvGroups->expandAll();
    // The tree is as wide as its longest group: the values beside it get the rest.
    int widest = 0;
    for (int g = 0; g < root->childCount(); ++g)
        widest = std::max(widest, tvGroups->fontMetrics().horizontalAdvance(root->child(g)->text(0)));
    // Room for the longest caption, two levels of indentation, both frame edges and 16 pixels to
    // spare. With a caption of 180, an indentation of 20 and a frame of 1 this gives 180 + 40 + 2
    // + 16 = 238.
    tvGroups->setMinimumWidth(widest + 2 * tvGroups->indentation() + 2 * tvGroups->frameWidth() + 16);
    tvGroups->setSizePolicy(QSizePolicy::Fixed, tvGroups->sizePolicy().verticalPolicy());
    left->SetControlStretch(tvGroups, 1);
    return left;
}

// The values of the chosen group: the date, the commands, the search and the grid.
void TfrmIndicators::BuildValuesPage(TAppGroup* tabGroup)
{
    TAppGroup* valuesPage = AddGroup(tabGroup, QStringLiteral("Wartości"));
    TAppGroup* toolbar = AddPanel(valuesPage, ldHorizontal);
    edDate = WithHint(AddDate("edDate", toolbar, QStringLiteral("Stan na dzień")),
                      QStringLiteral("Dzień, dla którego zaznaczane są wartości obowiązujące (kolumna \"Obowiązuje\")"));
    btnUpdate = AddButton("btnUpdate", toolbar, QStringLiteral("Aktualizuj"), aiRefresh, [this] { UpdateFromCatalog(); });
    btnAdd = AddButton("btnAdd", toolbar, QStringLiteral("Dodaj"), aiAdd, [this] { AddValue(); });
    btnEdit = AddButton("btnEdit", toolbar, QStringLiteral("Zmień"), aiEdit, [this] { EditSelectedValue(); });
    btnDelete = AddButton("btnDelete", toolbar, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelectedValue(); });
    tvValues = AddGrid("tvValues", valuesPage, 360);
    FGridSearch = new TAppGridSearch(this, toolbar, {tvValues}, 160);
    toolbar->BoxLayout()->addStretch(1);
    valuesPage->SetControlStretch(tvValues, 1);
}

void TfrmIndicators::BuildValueColumns()
{
    GridPrepareView(tvValues);
    using TItem = TIndicatorValue;
    // Kept as a member because LoadValues fills the grid through it on each reload, long after
    // this method has returned.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& valueColumns = *FColumns;
    // A stored code without a definition shows the code itself, so the row stays recognisable.
    valueColumns.Add(QStringLiteral("Wskaźnik"), gvtString, 260, [](const TItem& v) {
        TIndicatorDefinition d;
        return TryGetIndicatorDefinition(v.Code, d) ? d.Name : v.Code;
    });
    valueColumns.Add(QStringLiteral("Obowiązuje od"), &TItem::ValidFrom, 90);
    valueColumns.Add(QStringLiteral("Wartość"), gvtString, 110, [](const TItem& v) { return v.ValueText(); });
    // Marks a row when the value found for its code on FValuesDay is this very record. If rows 4
    // and 9 share a code and the search gives 9, only row 9 shows "tak". It reads FValues and
    // FValuesDay, so both must be up to date before the grid is filled.
    valueColumns.Add(QStringLiteral("Obowiązuje"), gvtString, 70, [this](const TItem& v) {
        TIndicatorValue valid;
        const bool inForce = TryFindIndicatorValue(FValues, v.Code, FValuesDay, valid) && valid.Id == v.Id;
        return inForce ? QStringLiteral("tak") : QString();
    });
    valueColumns.Add(QStringLiteral("Źródło"), gvtString, 60, [](const TItem& v) { return IndicatorSourceCaption(v.Source); });
    valueColumns.Add(QStringLiteral("Akt prawny"), &TItem::LegalAct, 170);
    valueColumns.Add(QStringLiteral("Wpisał"), &TItem::EnteredBy, 80);
    // Hidden from the user, yet needed: selecting and finding rows goes through this column.
    valueColumns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    valueColumns.CreateColumns(tvValues);
    TAppGridTable::Find(tvValues)->Column(valueColumns.Number(2))->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (TAppGridTable* table = TAppGridTable::Find(tvValues)) {
        table->SetEmptyText(QStringLiteral("Brak wartości wskaźników - dodaj wartość lub zaktualizuj wskaźniki."));
        // A plain list: no grouping and no group box; the columns fit the view.
        table->ClearGrouping();
        table->SetGroupByBoxVisible(false);
        table->SetAllowGrouping(false);
        // Fitted to the view, a column keeps at least the width of its heading.
        const QFontMetrics heading(tvValues->horizontalHeader()->font());
        for (TAppGridColumn* column : table->Columns()) {
            column->SetGroupable(false);
            column->SetMinWidth(heading.horizontalAdvance(column->Caption()) + 16);
        }
        table->SetColumnAutoWidth(true);
    }
}

void TfrmIndicators::BuildLegalPage(TAppGroup* tabGroup)
{
    // The texts are long: a plain column of wrapping labels, which (unlike
    // rows of a form) grows with the wrapped text.
    FLegalPage = AddGroup(tabGroup, QStringLiteral("Podstawa prawna"));
    auto* legalBox = new QWidget(FLegalPage);
    legalBox->setObjectName(QStringLiteral("pnlLegal"));
    auto* legalLayout = new QVBoxLayout(legalBox);
    legalLayout->setContentsMargins(0, 0, 0, 0);
    legalLayout->setSpacing(12);
    lblLegal = new QLabel(legalBox);
    lblLegal->setObjectName(QStringLiteral("lblLegal"));
    lblRequired = new QLabel(legalBox);
    lblRequired->setObjectName(QStringLiteral("lblRequired"));
    lblCalculation = new QLabel(legalBox);
    lblCalculation->setObjectName(QStringLiteral("lblCalculation"));
    for (QLabel* l : {lblLegal, lblRequired, lblCalculation}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        legalLayout->addWidget(l);
    }
    // The stretch takes the spare height, so the labels stay together at the top.
    legalLayout->addStretch(1);
    legalBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AddItem(FLegalPage, legalBox, QString(), ahClient);
    FLegalPage->SetControlStretch(legalBox, 1);
}

TfrmIndicators::~TfrmIndicators() = default;

// Opens the window on its own, without an owner. The form lives only for this call and is
// destroyed once RunModal returns; the right to edit is taken as the caller gives it.
void TfrmIndicators::Execute(TIndicatorService* service, bool canEdit)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmIndicators>(nullptr);
    form->Initialize(service, canEdit);
    RunModal(*form);
}

// The service is stored first because DefaultDate asks it for today's date. It is not owned and
// must outlive the form. SelectGroup then makes the first load.
void TfrmIndicators::Initialize(TIndicatorService* service, bool canEdit)
{
    FService = service;
    FCanEdit = canEdit;
    SetTitle(QStringLiteral("Wskaźniki"), QStringLiteral("Stawki i kwoty ustawowe obowiązujące od wskazanych dni"));
    FLoading = true;
    edDate->SetDate(DefaultDate());
    FLoading = false;
    SelectGroup(igMileageRates);
    if (FService && !FCanEdit)
        ShowStatus(QStringLiteral("Brak uprawnień do zmian wskaźników - tylko podgląd."), false);
}

QDate TfrmIndicators::DefaultDate() const { return FService ? FService->Today() : QDate::currentDate(); }

// An invalid date in the field falls back to the default day, so the search for values in force
// gets a day to work with.
QDate TfrmIndicators::SelectedDate() const
{
    const QDate day = edDate->Date();
    return day.isValid() ? day : DefaultDate();
}

// Sets FGroup itself and keeps the tree's handler quiet, so the values are loaded once and not a
// second time by the signal. The load also happens if the group was already current.
void TfrmIndicators::SelectGroup(TIndicatorGroup group)
{
    FGroup = group;
    FLoading = true;
    if (QTreeWidgetItem* root = tvGroups->topLevelItem(0))
        if (QTreeWidgetItem* item = root->child(int(group)))
            tvGroups->setCurrentItem(item);
    FLoading = false;
    LoadValues(0);
}

// Reloads explicitly because dateChanged does not fire for an unchanged date; the flag prevents a
// double load when it does fire.
void TfrmIndicators::SetDate(const QDate& date)
{
    FLoading = true;
    edDate->SetDate(date);
    FLoading = false;
    LoadValues(SelectedValueId());
}

// Reads the group again and then restores the focus. Id 0 means no wish, and an id no longer in
// the list is treated alike: the first row gets the focus. Refilling FValues invalidates pointers
// handed out by SelectedValue, so callers copy what they still need.
void TfrmIndicators::LoadValues(int selectId)
{
    FValues.clear();
    tabs->setTabText(0, IndicatorGroupCaption(FGroup));
    if (FService) {
        try {
            FValues = FService->GetGroupValues(FGroup);
        } catch (const std::exception& e) {
            // After a failed read the list is left empty, so rows of the previous group never
            // stand under the new group's caption.
            FValues.clear();
            ShowStatus(QStringLiteral("Nie można wczytać wartości wskaźników: ") + ExceptionText(e), true);
        }
    }
    // Must be set before Fill, because the "Obowiązuje" column compares against this day.
    FValuesDay = SelectedDate();
    FColumns->Fill(tvValues, FValues);
    if (selectId == 0 || !GridLocateInteger(tvValues, selectId, colId)) {
        if (!FValues.empty())
            GridLocateInteger(tvValues, FValues.front().Id, colId);
        else
            tvValues->setCurrentIndex({});
    }
    RefreshTexts();
    UpdateButtons();
}

// Searches only the rows now in the grid; a value of another group is not found until that group
// is selected.
bool TfrmIndicators::SelectValue(int id)
{
    const bool found = GridLocateInteger(tvValues, id, colId);
    UpdateButtons();
    return found;
}

int TfrmIndicators::SelectedValueId() const { return GridFocusedInteger(tvValues, colId); }

// The pointer leads into FValues and holds only until the next LoadValues. Null means that no row
// has the focus or that its id is not in the list.
const TIndicatorValue* TfrmIndicators::SelectedValue() const
{
    const int id = SelectedValueId();
    if (id == 0)
        return nullptr;
    for (const TIndicatorValue& v : FValues)
        if (v.Id == id)
            return &v;
    return nullptr;
}

QString TfrmIndicators::LegalText() const { return lblLegal->text() + QStringLiteral("\r\n") + lblRequired->text(); }

QString TfrmIndicators::CalculationText() const { return FCalculation; }

void TfrmIndicators::RefreshTexts()
{
    lblLegal->setText(QStringLiteral("Podstawa prawna: ") + IndicatorGroupLegalText(FGroup));
    lblRequired->setText(QStringLiteral("Dane wymagane przepisami: ") + IndicatorGroupCalculationText(FGroup));
    FCalculation.clear();
    // Contributions are worked out for the ZUS bases only, as two summaries that differ in the
    // second argument. For other groups the text stays empty and its label is hidden. An
    // EIndicatorError becomes the text itself, so the page still opens when the calculation fails.
    if (FService && FGroup == igZusBases) {
        try {
            const QDate day = SelectedDate();
            FCalculation = FService->ComputeZusContributions(day, false, true).Summary() + QStringLiteral("\r\n")
                         + FService->ComputeZusContributions(day, true, true).Summary();
        } catch (const EIndicatorError& e) {
            FCalculation = QStringLiteral("Nie można wyliczyć składek ZUS: ") + e.Message();
        }
    }
    lblCalculation->setText(FCalculation);
    lblCalculation->setVisible(!FCalculation.isEmpty());
}

// Adding and updating need only the service and the right; changing and deleting also need a
// focused manual row. It therefore runs after each load and each change of row.
void TfrmIndicators::UpdateButtons()
{
    const bool editing = FService && FCanEdit;
    const TIndicatorValue* selected = SelectedValue();
    const bool manual = selected && selected->Source == isManual;
    SetControlEnabled(btnUpdate, editing);
    SetControlEnabled(btnAdd, editing);
    SetControlEnabled(btnEdit, editing && manual);
    SetControlEnabled(btnDelete, editing && manual);
}

bool TfrmIndicators::UpdateFromCatalog()
{
    if (!FService || !FCanEdit)
        return false;
    // The id is taken before the update, since the reload replaces the rows it was read from.
    const int selected = SelectedValueId();
    TIndicatorUpdateResult result;
    {
        TWaitCursor wait;
        result = FService->UpdateFromCatalog();
    }
    // Shown before the reload, so that a failure to load the values can still replace this
    // message. The list is reloaded after a failed update as well.
    ShowStatus(result.Summary(), !result.Succeeded());
    LoadValues(selected);
    return result.Succeeded();
}

bool TfrmIndicators::AddValue()
{
    if (!FService || !FCanEdit)
        return false;
    // Only the code of the focused row and the shown day are filled in. The focused row may be a
    // catalogue one, which is how a user adds a newer value beside it.
    TIndicatorValue value;
    if (const TIndicatorValue* selected = SelectedValue())
        value.Code = selected->Code;
    value.ValidFrom = SelectedDate();
    return EditValue(value);
}

// Repeats the checks behind the buttons, because a double click or Enter gets here whatever the
// buttons' state. Having no right or no focused row gives null silently; only a catalogue row gets
// a message.
const TIndicatorValue* TfrmIndicators::ManualSelection(const QString& catalogRowRefusal)
{
    if (!FService || !FCanEdit)
        return nullptr;
    const TIndicatorValue* selected = SelectedValue();
    if (selected && selected->Source != isManual) {
        ShowStatus(catalogRowRefusal, true);
        return nullptr;
    }
    return selected;
}

bool TfrmIndicators::EditSelectedValue()
{
    const TIndicatorValue* selected = ManualSelection(
        QStringLiteral("Wartości dostarczonej przez Halvo nie można zmieniać - dodaj nową wartość z inną datą."));
    return selected && EditValue(*selected);
}

// Takes its own copy, since the reload would destroy a record of FValues. The editor works on it
// by reference, and the id it holds afterwards picks the row to focus; if that is 0, the first row
// is taken.
bool TfrmIndicators::EditValue(TIndicatorValue value)
{
    if (!Editor || !Editor(FService, FGroup, value))
        return false;
    LoadValues(value.Id);
    ShowStatus(QStringLiteral("Zapisano: ") + value.Description() + QStringLiteral("."), false);
    return true;
}

bool TfrmIndicators::DeleteSelectedValue()
{
    const TIndicatorValue* selected = ManualSelection(QStringLiteral("Wartości dostarczonej przez Halvo nie można usunąć."));
    if (!selected)
        return false;
    // Copied because the reload below empties FValues, while the caption is still needed for the
    // final message.
    const TIndicatorValue value = *selected;
    const QString caption = value.Description();
    if (!Confirm || !Confirm(Format("Usunąć wartość wskaźnika: %s?", caption)))
        return false;
    try {
        FService->DeleteManualValue(value.Id);
    } catch (const EIndicatorError& e) {
        ShowStatus(e.Message(), true);
        return false;
    }
    LoadValues(0);
    ShowStatus(QStringLiteral("Usunięto: ") + caption + QStringLiteral("."), false);
    return true;
}

bool TfrmIndicators::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvValues && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelectedValue();
            // Reports the key as handled even when the edit was refused, so Enter goes no further
            // to the grid.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

void TfrmIndicators::ShowStatus(const QString& text, bool isError) { ShowIndicatorStatus(*this, text, isError); }

void TfrmIndicators::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Sets the same text and error state again once the base class has dealt with the new theme.
    ShowStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
