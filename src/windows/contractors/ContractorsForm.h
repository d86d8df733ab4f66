#pragma once
// The company's contractor file: the list with its search and filters, add,
// edit and delete through the contractor card, a contractor's history, and
// the check of many contractors at once in the public registries. The
// registries are asked on a worker thread; the answers are applied and saved
// on the main thread, also after "Przerwij", and a close asked during a check
// waits for that save.
#include "masterdata/company/Company.h"
#include "masterdata/registries/ContractorRegistryCheck.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/contractors/ContractorEditorSetup.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppGridView;

// Opens the card of a contractor (in and out); true when it was saved.
using TContractorEditorFunc = std::function<bool(TContractor& contractor)>;
// Shows the history of one contractor.
using TContractorHistoryViewerProc = std::function<void(const TContractor& contractor)>;

class TfrmContractors : public TAppCodeForm {
    Q_OBJECT
public:
    static constexpr int kOverdueDays = 30;

    explicit TfrmContractors(QWidget* owner = nullptr);
    ~TfrmContractors() override;

    static QString WindowKey() { return kContractorsFunctionCode; }
    // The modal list, without registry and history.
    static void Execute(TContractorRepository* repository, const TCompany& company, bool canEdit,
                        TContractorEditorConfigure configureEditor);

    void Initialize(TContractorRepository* repository, const TCompany& company, bool canEdit,
                    TContractorEditorConfigure configureEditor);
    // Reads the list again and selects the contractor; 0 keeps the selection.
    void LoadContractors(int selectId);

    bool CheckRegistries(bool selectedOnly);
    void CancelCheck();
    bool CheckCancelling() const;
    QList<int> SelectedIndexes() const;
    TContractorCheckItems RegistryCheckItems(bool selectedOnly) const;
    void SelectContractor(int index);
    TContractorParents ParentCandidates(int excludeId);
    TContractorParents LinkCandidates(int excludeId);
    void ConfigureEditor(TContractorEditorSetup& setup, int excludeId);
    bool DefaultEditor(TContractor& contractor);
    bool AddContractor();
    bool EditContractor(int index);
    bool DeleteContractor(int index);
    void SetListStatus(const QString& text, bool isError);

    const TContractors& Contractors() const { return FContractors; }
    TContractorRegistry* Registry() const { return FRegistry; }
    void SetRegistry(TContractorRegistry* value);
    TContractorCheckHistory* History() const { return FHistory; }
    void SetHistory(TContractorCheckHistory* value);
    QPushButton* CheckButton() const { return FCheckButton; }
    QPushButton* HistoryButton() const { return FHistoryButton; }
    TContractorHistoryViewerProc HistoryViewer() const { return FHistoryViewer; }
    void SetHistoryViewer(TContractorHistoryViewerProc value) { FHistoryViewer = std::move(value); }
    QCheckBox* OverdueCheck() const { return FOverdueCheck; }
    QCheckBox* InactiveCheck() const { return FInactiveCheck; }
    QLineEdit* SearchEdit() const { return FSearch; }
    TAppGridView* Grid() const { return FGrid; }
    QPushButton* AddContractorButton() const { return FAddButton; }
    QPushButton* EditContractorButton() const { return FEditButton; }
    QPushButton* DeleteContractorButton() const { return FDeleteButton; }
    bool Busy() const { return FBusy; }
    bool RunInBackground() const { return FRunInBackground; }
    void SetRunInBackground(bool value) { FRunInBackground = value; }
    int SelectedIndex() const;
    TContractor SelectedContractor() const;
    QString SummaryText() const;
    QString StatusLineText() const { return StatusText(); }
    TContractorEditorFunc ContractorEditor() const { return FContractorEditor; }
    void SetContractorEditor(TContractorEditorFunc value) { FContractorEditor = std::move(value); }
    bool CanEdit() const { return FCanEdit; }
    // Whether the history window lets the user suspend the company's anonymisation (administrators).
    void SetMayManageHistory(bool value) { FMayManageHistory = value; }

    // Whether the contractor matches the search text (an empty text matches all).
    static bool MatchesSearch(const TContractor& contractor, const QString& search);

protected:
    bool CanClose() override;
    void ThemeChanged() override;

private:
    void ApplyFilter(int selectId);
    void UpdateButtons();
    void UpdateSummary();
    void CheckButtonClick();
    void DeleteClick();
    void HistoryClick();
    void SaveFromList(TContractor& contractor, QString& message, bool& saved);
    void CheckDone(const TContractorCheckItems& items, const TContractorRegistryBatch& batch);
    void CheckProgress(const QString& text, int done, int total);
    QString PreviewText(const TContractorCheckItems& items) const;

    TContractorRepository* FRepository = nullptr;
    TCompany FCompany;
    bool FCanEdit = false;
    bool FMayManageHistory = false;
    TContractors FAll;
    TContractors FContractors;  // the shown rows; shares FAll while nothing is filtered
    bool FUpdating = false;
    TContractorEditorConfigure FConfigureEditor;
    TContractorEditorFunc FContractorEditor;
    TContractorRegistry* FRegistry = nullptr;
    TContractorCheckHistory* FHistory = nullptr;
    TContractorHistoryViewerProc FHistoryViewer;
    bool FBusy = false;
    bool FRunInBackground = true;
    bool FCancelled = false;
    std::shared_ptr<TContractorQueryRun> FRun;
    int FCheckCount = 0;
    bool FCloseAfterCheck = false;

    TGridBinding<TContractor> FColumns;
    TAppGridView* FGrid = nullptr;
    QLineEdit* FSearch = nullptr;
    QCheckBox* FInactiveCheck = nullptr;
    QCheckBox* FOverdueCheck = nullptr;
    QPushButton* FCheckButton = nullptr;
    QPushButton* FHistoryButton = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLabel* FSummary = nullptr;
};

} // namespace vendaro
