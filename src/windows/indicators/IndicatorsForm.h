#pragma once
// "Wskaźniki": the stored statutory values of one group at a time, the
// catalogue update, and the manual values of users with the right; the
// legal basis of the group and, for the ZUS bases, the contributions they give.
#include "masterdata/indicators/Indicator.h"
#include "ui/framework/AppCodeForm.h"

#include <QDate>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TAppGridSearch;
class TAppGridView;
class TIndicatorService;

using TIndicatorConfirmFunc = std::function<bool(const QString& question)>;
using TIndicatorEditFunc = std::function<bool(TIndicatorService* service, TIndicatorGroup group, TIndicatorValue& value)>;

class TfrmIndicators : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmIndicators(QWidget* owner = nullptr);
    ~TfrmIndicators() override;

    static void Execute(TIndicatorService* service, bool canEdit);
    void Initialize(TIndicatorService* service, bool canEdit);

    void SelectGroup(TIndicatorGroup group);
    void SetDate(const QDate& date);
    QDate SelectedDate() const;
    void LoadValues(int selectId);
    bool SelectValue(int id);
    int SelectedValueId() const;

    bool UpdateFromCatalog();
    bool AddValue();
    bool EditSelectedValue();
    bool DeleteSelectedValue();

    TIndicatorGroup Group() const { return FGroup; }
    const TIndicatorValues& Values() const { return FValues; }
    bool CanEdit() const { return FCanEdit; }
    QString LegalText() const;
    QString CalculationText() const;

    TIndicatorConfirmFunc Confirm;
    TIndicatorEditFunc Editor;

    QTreeWidget* tvGroups = nullptr;
    QTabWidget* tabs = nullptr;
    TAppDateEdit* edDate = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    TAppGridView* tvValues = nullptr;
    QLabel* lblLegal = nullptr;
    QLabel* lblRequired = nullptr;
    QLabel* lblCalculation = nullptr;

protected:
    void ThemeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAppGroup* BuildGroupTree(TAppGroup* columns);
    void BuildValuesPage(TAppGroup* tabGroup);
    void BuildValueColumns();
    void BuildLegalPage(TAppGroup* tabGroup);
    QDate DefaultDate() const;
    void ShowStatus(const QString& text, bool isError);
    void UpdateButtons();
    void RefreshTexts();
    const TIndicatorValue* SelectedValue() const;
    // The focused manual row of a user who may edit; a catalogue row shows the refusal.
    const TIndicatorValue* ManualSelection(const QString& catalogRowRefusal);
    bool EditValue(TIndicatorValue value);

    TIndicatorService* FService = nullptr;
    bool FCanEdit = false;
    TIndicatorGroup FGroup = igMileageRates;
    TIndicatorValues FValues;
    std::unique_ptr<TGridBinding<TIndicatorValue>> FColumns;
    QDate FValuesDay;  // the day whose values in force the list marks
    bool FLoading = false;
    QString FCalculation;
    TAppGroup* FLegalPage = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
};

} // namespace vendaro
