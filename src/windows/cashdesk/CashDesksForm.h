/*
 * Declares two windows on TAppCodeForm: one that edits a single desk and one that lists the desks
 * and starts the editing. The editor works on its own copy of the record, and Execute hands the
 * result back through its reference argument. The list reaches the editor and the confirmation
 * through replaceable functions, so its add, edit and delete steps are not tied to one dialog.
 * Both windows keep the repository as a plain pointer, so it has to stay alive as long as they do.
 */
#pragma once
// The company's cash desks: the list with each desk's balance today and the
// last day of its closed reports, and the editor of one desk (symbol, name,
// currency, start of the records, number patterns with an example, periods).
#include "finance/cashdesk/CashDesk.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;
class TAppGridSearch;
class TCashDeskRepository;

// Edits one desk; true when it was saved (the record then holds the stored desk).
using TCashDeskEditorFunc = std::function<bool(TCashDesk& desk)>;

class TfrmCashDesk : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmCashDesk(QWidget* owner, TCashDeskRepository* repository, const TCompany& company, const TCashDesk& desk,
                 const QString& userName, bool canEdit);
    ~TfrmCashDesk() override;

    // Takes more than a TCashDeskEditorFunc passes, so it cannot be stored as one directly: a
    // lambda has to bind the repository, company, user name and edit right, and forward the desk.
    static bool Execute(TCashDeskRepository* repository, const TCompany& company, TCashDesk& desk,
                        const QString& userName, bool canEdit, QWidget* owner = nullptr);

    // Returns a separate record and, being const, leaves FDesk as it is.
    TCashDesk EditedDesk() const;
    bool Save();
    void UpdateExample();

    // Refers to the form's own member, so a caller that needs the desk after the form is gone has
    // to copy it.
    const TCashDesk& Desk() const { return FDesk; }
    QLineEdit* SymbolEdit() const { return FSymbol; }
    QLineEdit* NameEdit() const { return FName; }
    QComboBox* CurrencyCombo() const { return FCurrency; }
    QCheckBox* ActiveCheck() const { return FActive; }
    TAppDateEdit* OpeningDateEdit() const { return FOpeningDate; }
    TAppNumberEdit* OpeningBalanceEdit() const { return FOpeningBalance; }
    QLineEdit* ReceiptPatternEdit() const { return FReceiptPattern; }
    QLineEdit* PaymentPatternEdit() const { return FPaymentPattern; }
    QLineEdit* ReportPatternEdit() const { return FReportPattern; }
    QComboBox* NumberingCombo() const { return FNumbering; }
    QComboBox* ReportPeriodCombo() const { return FReportPeriod; }
    QLabel* ExampleLabel() const { return FExample; }
    QPlainTextEdit* NotesMemo() const { return FNotes; }

private:
    void BuildDeskGroup();
    void BuildRecordsGroup();
    void BuildNumberingGroup();
    void BuildFooter();
    void LoadValues();
    void EnableControls();

    TCashDeskRepository* FRepository = nullptr;
    // Held by value: changes made here do not reach the record passed to the constructor.
    TCashDesk FDesk;
    QString FUserName;
    bool FCanEdit = false;
    // The control pointers start as null, so whatever reads or fills the controls must run after
    // they are built.
    QLineEdit* FSymbol = nullptr;
    QLineEdit* FName = nullptr;
    QComboBox* FCurrency = nullptr;
    QCheckBox* FActive = nullptr;
    TAppDateEdit* FOpeningDate = nullptr;
    TAppNumberEdit* FOpeningBalance = nullptr;
    QLineEdit* FReceiptPattern = nullptr;
    QLineEdit* FPaymentPattern = nullptr;
    QLineEdit* FReportPattern = nullptr;
    QComboBox* FNumbering = nullptr;
    QComboBox* FReportPeriod = nullptr;
    QLabel* FExample = nullptr;
    QPlainTextEdit* FNotes = nullptr;
};

// A desk of the list with what the list shows beside it.
struct TCashDeskListRow {
    TCashDesk Desk;
    Money BalanceToday;
    // A default QDate is null, so a row whose date was never set can be told from one with a real
    // day.
    QDate ClosedUntil;
};

class TfrmCashDesks : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository; a null day means today.
    TfrmCashDesks(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                  const TCashDeskAccess& access, const QDate& today = QDate());
    // Defined outside the header because FColumns points to a type that is only declared here;
    // unique_ptr needs the complete type to delete it.
    ~TfrmCashDesks() override;

    // Has no day parameter; a caller that needs a given day constructs the form itself, as
    // CreateJdgCashWindow does.
    static void Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDeskAccess& access,
                        QWidget* owner = nullptr);

    void LoadData(int selectId);
    // The focused desk's index in Desks(); -1 without one.
    int SelectedRow() const;
    bool AddDesk();
    bool EditDesk();
    bool DeleteDesk();

    const TCashDesks& Desks() const { return FDesks; }
    QTableView* View() const { return FView; }
    TAppGridSearch* Search() const { return FSearch; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* AddDeskButton() const { return FAddButton; }
    QPushButton* EditDeskButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }

    const TCashDeskEditorFunc& Editor() const { return FEditor; }
    // Taken by value and moved, so a temporary lambda is handed over without a copy. An empty
    // function is stored as given, and calling one throws std::bad_function_call.
    void SetEditor(TCashDeskEditorFunc editor) { FEditor = std::move(editor); }
    const TCashConfirmFunc& Confirm() const { return FConfirm; }
    void SetConfirm(TCashConfirmFunc confirm) { FConfirm = std::move(confirm); }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void BuildGrid();
    void UpdateButtons();

    TCashDeskRepository* FRepository = nullptr;
    TCompany FCompany;
    TCashDeskAccess FAccess;
    QDate FToday;
    TCashDesks FDesks;
    // Each row carries its own copy of a desk, so a change to a record in FDesks does not show
    // here until the rows are renewed too.
    QList<TCashDeskListRow> FRows;
    std::unique_ptr<TGridBinding<TCashDeskListRow>> FColumns;
    QTableView* FView = nullptr;
    TAppGridSearch* FSearch = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    TCashDeskEditorFunc FEditor;
    TCashConfirmFunc FConfirm;
};

} // namespace vendaro
