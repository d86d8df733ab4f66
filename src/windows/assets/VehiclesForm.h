#pragma once
// "Pojazdy firmy": the company's vehicles with their powertrain, form of
// ownership, VAT deduction, cost limit and period of use; adding, editing
// (through the vehicle card) and deleting them.
#include "masterdata/company/Company.h"
#include "purchases/vehicles/Vehicle.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace vendaro {

class TAppGridSearch;
class TAppGridView;
class TVehicleRepository;

// Edits a vehicle in place; true when it was saved.
using TVehicleEditorFunc = std::function<bool(TVehicle& vehicle)>;

class TfrmVehicles : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmVehicles(QWidget* owner = nullptr);
    ~TfrmVehicles() override;

    static void Execute(TVehicleRepository* repository, const TCompany& company, bool canEdit,
                        QWidget* owner = nullptr);

    void Initialize(TVehicleRepository* repository, const TCompany& company, bool canEdit);
    // A store the window keeps for as long as it lives (the main window's tab).
    void OwnRepository(std::unique_ptr<TVehicleRepository> repository);
    // 0 keeps the focused vehicle.
    void LoadVehicles(int selectId = 0);
    int SelectedIndex() const;
    bool SelectVehicle(int index);
    bool AddVehicle();
    bool EditVehicle(int index);
    bool DeleteVehicle(int index);
    // Non-errors in the success colour.
    void SetStatus(const QString& text, bool isError = false);

    QDate Today() const { return FToday; }
    const TVehicles& Vehicles() const { return FVehicles; }
    TVehicle SelectedVehicle() const;
    QString SummaryText() const;
    TAppGridView* View() const { return tvVehicles; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }

    TVehicleEditorFunc VehicleEditor;

    TAppGridView* tvVehicles = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QLabel* lblSummary = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void ThemeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateColumns();
    void UpdateSummary();
    void UpdateButtons();
    void DeleteFocused();

    TVehicleRepository* FRepository = nullptr;
    std::unique_ptr<TVehicleRepository> FOwnedRepository;
    TCompany FCompany;
    bool FCanEdit = false;
    TVehicles FVehicles;
    QDate FToday;
    TAppGridSearch* FGridSearch = nullptr;
    TGridBinding<TVehicle> FColumns;
};

} // namespace vendaro
