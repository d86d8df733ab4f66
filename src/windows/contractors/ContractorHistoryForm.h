#pragma once
// One contractor's history: the changes of its data (who, when, what) and its
// checks in the VAT registers, each tab read on its first showing; and the
// company's switch that suspends the anonymisation of the whole history,
// which only an administrator may turn (others see its state).
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vendaro {

class TAppGridView;
class TDbConnection;

// One row of the checks tab: the entry and its result compared with the previous check.
struct TContractorCheckRow {
    TContractorCheck Check;
    QString Result;
};

class TfrmContractorHistory : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmContractorHistory(QWidget* owner = nullptr);

    // `mayEdit`: the user may suspend or resume the anonymisation (administrators).
    // `historyBegan`: the day the change log began on this database (HistoryBegan).
    static void Execute(TContractorChangeHistory* changes, TContractorCheckHistory* checks,
                        const TContractor& contractor, bool mayEdit, const QDate& historyBegan);
    // The day the contractor change log was created on the database; invalid when unknown.
    static QDate HistoryBegan(TDbConnection& connection);
    void SetHistoryBegan(const QDate& value) { FHistoryBegan = value; }

    void Bind(TContractorChangeHistory* changes, TContractorCheckHistory* checks, const TContractor& contractor,
              bool mayEdit);
    void LoadTab(int index);
    static QString CheckResultText(const TContractorChecks& checks, int index);

    QTabWidget* Tabs() const { return FTabs; }
    TAppGridView* ChangesView() const { return FChangesView; }
    TAppGridView* ChecksView() const { return FChecksView; }
    bool ChangesLoaded() const { return FChangesLoaded; }
    bool ChecksLoaded() const { return FChecksLoaded; }
    int ChangesLoads() const { return FChangesLoads; }
    const std::vector<TContractorChange>& ChangeRows() const { return FChangeRows; }
    const std::vector<TContractorCheckRow>& CheckRows() const { return FCheckRows; }
    bool ChecksTabVisible() const;
    QCheckBox* SuspendCheck() const { return FSuspend; }
    QLineEdit* ReasonEdit() const { return FReason; }
    QPushButton* SuspendButton() const { return FSuspendButton; }
    void SaveSuspension();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefreshStrip();
    void SuspendChanged();

    TContractorChangeHistory* FChanges = nullptr;
    TContractorCheckHistory* FChecks = nullptr;
    TContractor FContractor;
    bool FMayEdit = false;
    QDate FHistoryBegan;
    bool FStripReadable = false;
    bool FChangesLoaded = false;
    bool FChecksLoaded = false;
    int FChangesLoads = 0;
    std::vector<TContractorChange> FChangeRows;
    std::vector<TContractorCheckRow> FCheckRows;
    TGridBinding<TContractorChange> FChangeColumns;
    TGridBinding<TContractorCheckRow> FCheckColumns;
    QTabWidget* FTabs = nullptr;
    QWidget* FChecksPage = nullptr;
    TAppGridView* FChangesView = nullptr;
    TAppGridView* FChecksView = nullptr;
    QCheckBox* FSuspend = nullptr;
    QLineEdit* FReason = nullptr;
    QPushButton* FSuspendButton = nullptr;
};

} // namespace vendaro
