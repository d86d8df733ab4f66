#pragma once
// The other-revenue documents of one year of the company, followed by the
// ledger entries that carry an other revenue without such a document (for
// example taken over from an earlier program), with their totals.
#include "ledger/model/LedgerModel.h"
#include "ledger/otherrevenue/OtherRevenue.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

namespace vendaro {

class TAppGridSearch;
class TAppGridView;
class TOtherRevenueRepository;

// Edits a revenue; true when it was saved (the revenue then holds the stored values).
using TOtherRevenueEditorFunc = std::function<bool(TOtherRevenue& revenue)>;
// The ledger entries of the company's year with an other revenue not written
// by an other-revenue document.
using TOtherRevenueLedgerFunc = std::function<TLedgerEntryArray(int year)>;

// One grid row: a document or a ledger entry.
struct TOtherRevenueRow {
    QDate Date;
    QString DocumentNo;
    QString Kind;
    QString Description;
    QString Payer;
    Money Amount;
};

class TfrmOtherRevenues : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmOtherRevenues(QWidget* owner = nullptr);

    static void Execute(TOtherRevenueRepository* repository, const TCompany& company, bool canEdit);

    void Initialize(TOtherRevenueRepository* repository, const TCompany& company, bool canEdit);
    // 0 keeps the selected document.
    void LoadRevenues(int selectId);
    void SelectRevenue(int index);
    bool AddRevenue();
    bool EditRevenue(int index);
    bool DeleteRevenue(int index);
    // Double click or Enter on the focused row.
    void OpenFocusedRow();
    void DeleteClick();
    void SetStatus(const QString& text, bool isError = false);

    // The selected document's index, -1 on a ledger row or without a row.
    int SelectedIndex() const;
    QString SummaryText() const;
    const TOtherRevenueArray& Revenues() const { return FRevenues; }
    const TLedgerEntryArray& LedgerRows() const { return FLedgerRows; }
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }
    QSpinBox* YearEdit() const { return seYear; }
    TAppGridView* Grid() const { return tvRevenues; }
    QPushButton* AddRevenueButton() const { return btnAdd; }
    QPushButton* EditRevenueButton() const { return btnEdit; }
    QPushButton* DeleteRevenueButton() const { return btnDelete; }

    TOtherRevenueEditorFunc FEditor;
    TOtherRevenueLedgerFunc FLedgerRevenues;

protected:
    void ThemeChanged() override;

private:
    void ShowSummary();
    void UpdateButtons();
    void AfterSave(const TOtherRevenue& stored, const char* message);

    TOtherRevenueRepository* FRepository = nullptr;
    TCompany FCompany;
    bool FCanEdit = false;
    QDate FToday;
    TOtherRevenueArray FRevenues;
    TLedgerEntryArray FLedgerRows;
    std::vector<TOtherRevenueRow> FRows;
    TGridBinding<TOtherRevenueRow> FColumns;
    bool FUpdating = false;
    QSpinBox* seYear = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    TAppGridSearch* FSearch = nullptr;
    TAppGridView* tvRevenues = nullptr;
    QLabel* lblSummary = nullptr;
};

} // namespace vendaro
