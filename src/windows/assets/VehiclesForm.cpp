/*
 * Shows a company's vehicles in a searchable grid and lets the user add, edit and delete them.
 * LoadVehicles is the hub: it rereads FVehicles, refills the grid, restores the selection and
 * refreshes the summary and buttons, and the other operations end by calling it. Grid and list are
 * linked by the vehicle Id in a hidden column. The card is opened through the replaceable
 * VehicleEditor, and Initialize has to supply the repository, company and edit right first.
 */
#include "windows/assets/VehiclesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "windows/assets/VehicleForm.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Pojazdy firmy");

// An invalid date becomes an empty QVariant, so the cell holds no value at all.
QVariant DateCell(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(); }

} // namespace

TfrmVehicles::TfrmVehicles(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmVehicles"));
    setWindowTitle(kTitle);
    FToday = Clock::Today();
    TAppGroup* search = AddPanel("pnlSearch", Body(), ldHorizontal);
    TAppGroup* group = AddGroup("grpVehicles", Body(),
                                QStringLiteral("Pojazdy używane w działalności - samochody spalinowe, hybrydowe, "
                                               "elektryczne i wodorowe"));
    tvVehicles = AddGrid("tvVehicles", group, 300);
    GridPrepareView(tvVehicles);
    CreateColumns();
    FGridSearch = new TAppGridSearch(this, search, {tvVehicles}, 200);
    search->BoxLayout()->addStretch(1);
    TAppGroup* buttons = AddPanel("pnlButtons", group, ldHorizontal);
    btnAdd = AddButton("btnAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddVehicle(); });
    btnEdit = AddButton("btnEdit", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditVehicle(SelectedIndex()); });
    btnDelete = AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteFocused(); });
    buttons->BoxLayout()->addStretch(1);
    lblSummary = AddLabel("lblSummary", Body(), QString(), true);
    lblSummary->setWordWrap(true);
    StatusLabel()->setObjectName(QStringLiteral("lblStatus"));
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);

    // Connected after the columns are created, because a view gets a new selection model whenever
    // a model is set on it, and a connection to the old one would be lost.
    if (QItemSelectionModel* selection = tvVehicles->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(tvVehicles, &QAbstractItemView::doubleClicked, this, [this] { EditVehicle(SelectedIndex()); });
    tvVehicles->installEventFilter(this);
    // The lambda reads the repository, company and right when it is called, so it can be set here
    // although Initialize fills them later.
    VehicleEditor = [this](TVehicle& vehicle) {
        return TfrmVehicle::Execute(FRepository, vehicle, FCompany, FCanEdit, this);
    };
    SetStatus(QString());
    resize(1100, 560);
}

TfrmVehicles::~TfrmVehicles() = default;

void TfrmVehicles::CreateColumns()
{
    // The Id must remain the first column: SelectedIndex and SelectVehicle look it up as column
    // number 0.
    FColumns.Add(QStringLiteral("Id"), &TVehicle::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Numer rejestracyjny"), &TVehicle::RegistrationNumber, 110);
    FColumns.Add(QStringLiteral("Marka i model"), gvtString, 200, [](const TVehicle& v) -> QVariant {
        // The outer trim removes the joining space when the make or the model is empty.
        return (v.Make.trimmed() + u' ' + v.Model.trimmed()).trimmed();
    });
    FColumns.Add(QStringLiteral("Napęd"), gvtString, 140,
                 [](const TVehicle& v) -> QVariant { return VehiclePowertrainCaption(v.Powertrain).toLower(); });
    FColumns.Add(QStringLiteral("Forma władania"), gvtString, 120,
                 [](const TVehicle& v) -> QVariant { return VehicleOwnershipCaption(v.Ownership).toLower(); });
    FColumns.Add(QStringLiteral("Odliczenie VAT %"), gvtInteger, 90,
                 [](const TVehicle& v) -> QVariant { return VehicleCostLimitAt(v, QDate()).VatPercent; });
    FColumns.Add(QStringLiteral("Limit w kosztach"), gvtCurrency, 110, [](const TVehicle& v) -> QVariant {
        const Money limit = VehicleCostLimitAt(v, QDate()).LimitAmount;
        // A limit below 1 leaves the cell empty instead of showing 0.
        return limit < Money::FromInt(1) ? QVariant() : QVariant::fromValue(limit);
    }).Format = QStringLiteral(",0");
    FColumns.Add(QStringLiteral("Używany od"), gvtDate, 85, [](const TVehicle& v) { return DateCell(v.UsedFrom); });
    FColumns.Add(QStringLiteral("Używany do"), gvtDate, 85, [](const TVehicle& v) { return DateCell(v.UsedTo); });
    FColumns.CreateColumns(tvVehicles);
    if (TAppGridTable* table = TAppGridTable::Find(tvVehicles))
        table->SetEmptyText(QStringLiteral("Firma nie ma pojazdów - dodaj pojazd przyciskiem Dodaj."));
}

void TfrmVehicles::Execute(TVehicleRepository* repository, const TCompany& company, bool canEdit, QWidget* owner)
{
    InitializeAppTheme();
    TfrmVehicles form(owner);
    form.Initialize(repository, company, canEdit);
    RunModal(form);
}

void TfrmVehicles::Initialize(TVehicleRepository* repository, const TCompany& company, bool canEdit)
{
    FRepository = repository;
    FCompany = company;
    FCanEdit = canEdit;
    SetTitle(kTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    LoadVehicles(0);
}

// Only ties the repository's lifetime to the window. The methods go on using FRepository, which
// Initialize must have set to the same object.
void TfrmVehicles::OwnRepository(std::unique_ptr<TVehicleRepository> repository)
{
    FOwnedRepository = std::move(repository);
}

void TfrmVehicles::LoadVehicles(int selectId)
{
    // 0 means keep the current selection. It has to be read before FVehicles is replaced, since
    // SelectedVehicle looks the focused Id up in the old list.
    if (selectId == 0)
        selectId = SelectedVehicle().Id;
    FVehicles = FRepository ? FRepository->GetVehicles(FCompany.Id) : TVehicles();
    FColumns.FillList(tvVehicles, FVehicles);
    // When the wanted vehicle is gone, the first one is selected. After deleting 7 from the Ids 5,
    // 7, 9, the search for 7 gives -1 and the selection goes to 5.
    const int index = VehicleIndexOf(FVehicles, selectId);
    if (index >= 0)
        SelectVehicle(index);
    else if (!FVehicles.isEmpty())
        SelectVehicle(0);
    UpdateSummary();
    UpdateButtons();
}

int TfrmVehicles::SelectedIndex() const
{
    // Goes by the Id in the focused row, not by its row number, so sorting or searching in the
    // grid cannot lead to the wrong vehicle. An Id of 0 means no focused vehicle and gives -1.
    const int id = GridFocusedInteger(tvVehicles, FColumns.Number(0));
    return id == 0 ? -1 : VehicleIndexOf(FVehicles, id);
}

TVehicle TfrmVehicles::SelectedVehicle() const
{
    const int index = SelectedIndex();
    return index >= 0 ? FVehicles[index] : TVehicle();
}

bool TfrmVehicles::SelectVehicle(int index)
{
    if (index < 0 || index >= FVehicles.size())
        return false;
    return GridLocateInteger(tvVehicles, FVehicles[index].Id, FColumns.Number(0));
}

bool TfrmVehicles::AddVehicle()
{
    if (!FCanEdit || !VehicleEditor)
        return false;
    TVehicle vehicle = NewVehicle(FCompany.Id, FToday);
    const bool saved = VehicleEditor(vehicle);
    // The list is reloaded after a cancel too, then with 0 to keep the selection. After a save the
    // record copied back supplies the new Id to select.
    LoadVehicles(saved ? vehicle.Id : 0);
    if (saved)
        SetStatus(Format("Dodano pojazd %s.", vehicle.Caption()));
    return saved;
}

// Does not test the edit right; the right is passed on to the card, which then refuses to save.
bool TfrmVehicles::EditVehicle(int index)
{
    if (index < 0 || index >= FVehicles.size() || !VehicleEditor)
        return false;
    // A copy, because the editor changes it and LoadVehicles replaces the list it came from.
    TVehicle vehicle = FVehicles[index];
    const bool saved = VehicleEditor(vehicle);
    LoadVehicles(vehicle.Id);
    if (saved)
        SetStatus(Format("Zapisano pojazd %s.", vehicle.Caption()));
    return saved;
}

// Asks first and leaves the deletion to DeleteVehicle. The index is looked up again after the
// answer, not carried over from before the question.
void TfrmVehicles::DeleteFocused()
{
    const TVehicle vehicle = SelectedVehicle();
    if (vehicle.Id == 0)
        return;
    if (AskConfirmation(Format("Usunąć pojazd %s z kartoteki?", vehicle.Caption()), QStringLiteral("Pojazdy"), false,
                        QStringLiteral("Usuń")))
        DeleteVehicle(SelectedIndex());
}

bool TfrmVehicles::DeleteVehicle(int index)
{
    if (!FCanEdit || !FRepository || index < 0 || index >= FVehicles.size())
        return false;
    // Copied so that the caption is still available for the message after the reload.
    const TVehicle vehicle = FVehicles[index];
    try {
        FRepository->Delete(vehicle.Id);
    } catch (const EVehicleError& e) {
        // On a refusal the list is not reloaded, and the reason stays in the status line.
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadVehicles(0);
    SetStatus(Format("Usunięto pojazd %s.", vehicle.Caption()));
    return true;
}

// The counts of vehicles in use refer to FToday, the day the window was created.
void TfrmVehicles::UpdateSummary()
{
    if (FVehicles.isEmpty())
        lblSummary->setText(QStringLiteral("Firma nie ma pojazdów - dodaj samochody używane w działalności (własne, w "
                                           "leasingu, w najmie lub prywatne)."));
    else
        lblSummary->setText(Format("Pojazdów: %d, używanych na dziś: %d, w tym elektrycznych i wodorowych: %d.",
                                   int(FVehicles.size()), VehiclesInUseCount(FVehicles, FToday),
                                   ZeroEmissionVehiclesInUseCount(FVehicles, FToday)));
    SetTextColor(lblSummary, ThemeTextColor());
}

QString TfrmVehicles::SummaryText() const { return lblSummary->text(); }

void TfrmVehicles::UpdateButtons()
{
    const bool focused = SelectedIndex() >= 0;
    SetControlEnabled(btnAdd, FCanEdit);
    // Without the right the card opens view-only.
    SetControlEnabled(btnEdit, focused);
    SetControlEnabled(btnDelete, focused && FCanEdit);
}

void TfrmVehicles::SetStatus(const QString& text, bool isError) { SetVehicleStatus(*this, text, isError); }

void TfrmVehicles::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Sets the summary and status again so that both take their colours from the new theme.
    UpdateSummary();
    SetStatus(StatusText(), StatusIsError());
}

bool TfrmVehicles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvVehicles && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens the card like a double click. Returning true consumes the key, so it does
        // not go on to the grid or a default button; with no vehicle focused it takes its normal
        // way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && SelectedIndex() >= 0) {
            EditVehicle(SelectedIndex());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
