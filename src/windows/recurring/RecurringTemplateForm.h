/*
 * Declares the editor window for a single TRecurringTemplate. The caller passes the template by
 * const reference and the form holds its own in FTemplate, so the caller's object is not edited
 * through the form. What was saved comes back through SavedId(), or through the savedId argument
 * of Execute. FSources and FSource hold the possible source invoices and one whole invoice, and
 * the two grids are bound through typed column bindings at the end of the class. The controls are
 * reachable from outside through plain accessors.
 */
#pragma once
// "Faktura cykliczna": the editor of one recurring invoice template, with the
// next issues of its schedule, the names it gives to the source invoice's
// lines and its issue history.
#include "sales/recurring/RecurringInvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace vendaro {

class TAppDateEdit;
class TAppDateRangeFilter;
class TAppNumberEdit;
class TAppGridView;

class TfrmRecurringTemplate : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmRecurringTemplate(QWidget* owner, TRecurringInvoiceRepository* repository, const TRecurringTemplate& t,
                          bool canEdit, const QString& userName, const QDate& today);

    // True when the template was saved; savedId is its id then.
    static bool Execute(TRecurringInvoiceRepository* repository, const TRecurringTemplate& t, bool canEdit,
                        const QString& userName, const QDate& today, int& savedId);
    // A new, unsaved template copying the invoice; raises ERecurringInvoiceError
    // when the invoice cannot serve as a source.
    static TRecurringTemplate FromInvoice(TRecurringInvoiceRepository* repository, int invoiceId);

    void ApplyControls();
    void RefreshSchedule();
    bool SelectSource(int index);
    bool SetLineName(int index, const QString& name);
    bool Save();

    // The reference points into the form itself, so it must not be kept after the window is gone.
    // Sources() has the same limit.
    const TRecurringTemplate& Template() const { return FTemplate; }
    int SavedId() const { return FSavedId; }
    const TInvoiceListItems& Sources() const { return FSources; }
    // These accessors are const but hand out pointers through which the control can be changed.
    // They return the member as it stands, so the result is null until that control has been
    // built.
    QLineEdit* NameEdit() const { return FName; }
    QComboBox* SourceCombo() const { return FSourceCombo; }
    QComboBox* CycleCombo() const { return FCycle; }
    TAppNumberEdit* MonthsEdit() const { return FMonths; }
    TAppNumberEdit* IssueDayEdit() const { return FIssueDay; }
    QComboBox* PeriodModeCombo() const { return FPeriodMode; }
    QComboBox* SaleDateCombo() const { return FSaleDate; }
    TAppNumberEdit* PaymentDaysEdit() const { return FPaymentDays; }
    TAppDateEdit* FirstDateEdit() const { return FFirstDate; }
    TAppDateEdit* LastDateEdit() const { return FLastDate; }
    QCheckBox* NoEndCheck() const { return FNoEnd; }
    QCheckBox* SendKsefCheck() const { return FSendKsef; }
    QCheckBox* SendEmailCheck() const { return FSendEmail; }
    QCheckBox* ActiveCheck() const { return FActive; }
    QLabel* ScheduleLabel() const { return FSchedule; }
    TAppGridView* LinesView() const { return FLinesView; }
    QLineEdit* LineNameEdit() const { return FLineName; }
    QPushButton* LineButton() const { return FLineButton; }
    TAppGridView* HistoryView() const { return FHistoryView; }
    TAppDateRangeFilter* HistoryDates() const { return FHistoryDates; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CloseButton() const { return FCloseButton; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    // A row of the line grid: a line of the source and its names.
    struct TLineRow {
        // Index and LineNo are two separate values, so one must not be passed where the other is
        // expected. Both start at 0 in a row that nobody has filled in yet.
        int Index = 0;
        int LineNo = 0;
        QString Name;
        QString Nearest;
    };

    void BuildTemplateTab(TAppGroup* tabs);
    void BuildLinesTab(TAppGroup* tabs);
    void BuildHistoryTab(TAppGroup* tabs);
    void BuildFooter();
    void DisableForReading();
    void ConnectEvents();
    void LoadControls();
    void LoadSources();
    void ControlChanged(bool fromCycle);
    void NoEndChanged();
    void EnableMonths();
    void RefreshLines();
    void RefreshHistory();
    void LineFocusChanged();
    void ReadSource();
    // A const method, so it works out a name for the line without changing the template or the
    // loaded source.
    QString LineTemplateName(const TInvoiceLine& line) const;

    // A plain pointer that the form does not manage through a smart pointer, so the repository has
    // to live at least as long as the form uses it.
    TRecurringInvoiceRepository* FRepository;
    TRecurringTemplate FTemplate;
    bool FCanEdit;
    QString FUserName;
    // The current day comes in from the caller, which lets one fixed date be used for a whole
    // editing session.
    QDate FToday;
    // Stays 0 until a value is assigned, so check the result of Execute before using the id.
    int FSavedId = 0;
    TInvoiceListItems FSources;
    // One full invoice with its lines, next to the shorter list entries in FSources. Both are held
    // by value, so they do not follow later changes in the database by themselves.
    TInvoice FSource;
    TRecurringHistory FHistory;
    bool FLoading = false;

    QLineEdit* FName = nullptr;
    QComboBox* FSourceCombo = nullptr;
    QComboBox* FCycle = nullptr;
    TAppNumberEdit* FMonths = nullptr;
    TAppNumberEdit* FIssueDay = nullptr;
    QComboBox* FPeriodMode = nullptr;
    QComboBox* FSaleDate = nullptr;
    TAppNumberEdit* FPaymentDays = nullptr;
    TAppDateEdit* FFirstDate = nullptr;
    TAppDateEdit* FLastDate = nullptr;
    QCheckBox* FNoEnd = nullptr;
    QCheckBox* FSendKsef = nullptr;
    QCheckBox* FSendEmail = nullptr;
    QCheckBox* FActive = nullptr;
    QLineEdit* FNotes = nullptr;
    QLabel* FSchedule = nullptr;
    TAppGridView* FLinesView = nullptr;
    QLineEdit* FLineName = nullptr;
    QPushButton* FLineButton = nullptr;
    TAppDateRangeFilter* FHistoryDates = nullptr;
    TAppGridView* FHistoryView = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    // Members are destroyed in reverse order and before the base class, so both bindings go while
    // child widgets of the form still exist. Keep them as members, because a local binding would
    // not outlive the method that set it up.
    TGridBinding<TLineRow> FLineColumns;
    TGridBinding<TRecurringHistoryItem> FHistoryColumns;
};

} // namespace vendaro
