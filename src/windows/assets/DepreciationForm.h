#pragma once
// "Odpisy amortyzacyjne": the monthly write-off records of the company's
// cards for a month or a whole year, with generating them from the plans,
// marking a month posted in the KPiR, undoing that (administrators, with a
// reason), and the statement that documents the KPiR entry.
#include "assets/DepreciationRecords.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TFixedAssetRepository;

// Month, then name without regard to case (Polish), then the program's own record first.
void SortDepreciationRows(TDepreciationRecords& records);

class TfrmDepreciation : public TAppCodeForm {
    Q_OBJECT
public:
    // A null `today` is the clock's day.
    TfrmDepreciation(QWidget* owner, TFixedAssetRepository* repository, const TCompany& company, const TUser& user,
                     bool canEdit, const QDate& today = QDate());

    // Opens on the year and month given when the list holds them, else on the current month.
    static void Execute(TFixedAssetRepository* repository, const TCompany& company, const TUser& user, bool canEdit,
                        int year, int month, std::function<void()> entryEditor, QWidget* owner = nullptr);

    void SetPeriod(int year, int month, bool wholeYear);
    int Year() const;
    int Month() const;
    int FirstYear() const { return FFirstYear; }
    void LoadRecords();
    bool Generate();
    bool MarkPosted();
    bool UnmarkPosted();
    bool Print();
    TPrintDocument PrintDocument() const;
    QString OwnersText() const;

    const TDepreciationRecords& Records() const { return FRecords; }
    TAppGridView* View() const { return FView; }
    QString SummaryText() const;
    QLineEdit* UnlockReasonEdit() const { return FUnlockReason; }
    QPushButton* GenerateButton() const { return FGenerateButton; }
    QPushButton* PostButton() const { return FPostButton; }
    QPushButton* UnpostButton() const { return FUnpostButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* EntryButton() const { return FEntryButton; }
    QCheckBox* WholeYearCheck() const { return FWholeYear; }
    const std::function<void()>& EntryEditor() const { return FEntryEditor; }
    void SetEntryEditor(std::function<void()> editor);
    const std::function<void(const TPrintDocument&)>& Printer() const { return FPrinter; }
    void SetPrinter(std::function<void(const TPrintDocument&)> printer) { FPrinter = std::move(printer); }

private:
    void BuildPeriodRow();
    void BuildGrid();
    void BuildUnlockRow();
    void ConnectPeriod(bool connectIt);
    QString PeriodText() const;
    QString PeriodWords() const;
    void UpdateSummary();
    // Runs a store call; its refusal goes to the status line and answers false.
    bool StoreCall(const std::function<void()>& call);
    QString MonthText() const;

    TFixedAssetRepository* FRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit;
    QDate FToday;
    int FFirstYear;
    TDepreciationRecords FRecords;
    TGridBinding<TDepreciationRecord> FColumns;
    QComboBox* FYear = nullptr;
    QComboBox* FMonth = nullptr;
    QCheckBox* FWholeYear = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QLineEdit* FUnlockReason = nullptr;
    QPushButton* FGenerateButton = nullptr;
    QPushButton* FPostButton = nullptr;
    QPushButton* FUnpostButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FEntryButton = nullptr;
    std::function<void()> FEntryEditor;
    std::function<void(const TPrintDocument&)> FPrinter;
    QList<QMetaObject::Connection> FPeriodConnections;
};

} // namespace vendaro
