#pragma once
// "Zaliczki PIT": the monthly or quarterly income-tax advances of one owner of
// the company for one year. The window calculates them from the books (also a
// preliminary advance of the period still running), approves them in order,
// records their payment, prepares the tax transfer, opens the arrears-interest
// calculator, prints one calculation and the annual settlement, and opens the
// reliefs window. The advance store decides the arithmetic and the rules of
// approval, undo and deletion; the window decides what it passes, which
// buttons work, what it asks and what it reports on its status line.
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "finance/arrears/ArrearsInterestRequest.h"
#include "finance/transfers/Transfer.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "tax/pit/PitAdvance.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppElidedLabel;
class TAppGridSearch;
class TAppGridView;
class TAppNumberEdit;
class TPitAdvanceRepository;

// Saves a prepared transfer; true when it was saved.
using TPitAdvanceTransferFunc = std::function<bool(TTransfer& transfer)>;
// Opens the reliefs of an owner for a year and tax form.
using TPitReliefsEditor = std::function<void(const TOwner& owner, int year, TTaxForm taxForm)>;
// Whether an advance was taken over from the previous program; the store keeps
// no such mark yet, so without a function no advance is.
using TPitPreviousProgramFunc = std::function<bool(const TPitAdvance& advance)>;

// "II kwartał 2026" for a quarterly advance, else the month and year.
QString AdvancePeriodCaption(const TPitAdvance& advance);

class TfrmPitAdvances : public TAppCodeForm {
    Q_OBJECT
public:
    // EArgumentNilError without a repository. A null `today`: the program
    // clock's day. The window does not own the repository.
    TfrmPitAdvances(QWidget* owner, TPitAdvanceRepository* repository, const TCompany& company, const TUser& user,
                    bool canEdit, const QDate& today = QDate());
    ~TfrmPitAdvances() override;

    void SetSelection(int ownerIndex, int year);
    int OwnerId() const;
    int Year() const;
    int CalculateToMonth() const;
    void LoadAdvances(int selectId);
    int SelectedIndex() const;

    bool CalculateAdvances();
    bool CalculateCurrentPeriod();
    bool ApproveSelected();
    bool SetPayment(const QDate& date, Money amount);
    bool UnapproveSelected(const QString& reason);
    bool DeleteFromSelected(const QString& reason);
    void PrintSelected();
    bool CreateTransfer();
    // EArgumentError without a selection, for an advance of 0 or without a deadline.
    TArrearsInterestRequest InterestRequest() const;
    bool OpenInterest();
    bool PrintAnnual();
    bool EditReliefs();

    const TOwners& Owners() const { return FOwners; }
    const TPitAdvanceArray& Advances() const { return FAdvances; }
    TAppGridView* View() const { return FView; }
    QString DetailsText() const;
    QDate Today() const { return FToday; }
    void SetToday(const QDate& today) { FToday = today; }
    void SetTransferProc(TPitAdvanceTransferFunc proc);

    // The replaceable collaborators.
    TArrearsInterestViewer InterestViewer;
    std::function<bool(const QString& question)> ConfirmFunc;
    std::function<void(const TPrintDocument& document)> PrintProc;
    std::function<TTransfer()> NewTransferFunc;
    TPitReliefsEditor ReliefsEditor;
    TPitPreviousProgramFunc IsPreviousProgram;

    // The controls, for tests and the look of the window.
    QComboBox* OwnerCombo() const { return FOwner; }
    QComboBox* YearCombo() const { return FYear; }
    TAppDateEdit* PaidDateEdit() const { return FPaidDate; }
    TAppNumberEdit* PaidAmountEdit() const { return FPaidAmount; }
    QLineEdit* UnlockReasonEdit() const { return FUnlockReason; }
    QPushButton* CalculateButton() const { return FCalculateButton; }
    QPushButton* CurrentButton() const { return FCurrentButton; }
    QPushButton* ApproveButton() const { return FApproveButton; }
    QPushButton* PaymentButton() const { return FPaymentButton; }
    QPushButton* UnapproveButton() const { return FUnapproveButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* TransferButton() const { return FTransferButton; }
    QPushButton* InterestButton() const { return FInterestButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* AnnualButton() const { return FAnnualButton; }
    QPushButton* ReliefsButton() const { return FReliefsButton; }

private:
    void CreateTopRow();
    void CreateGrid();
    void CreateLowerRows();
    void UpdateDetails();
    void UpdateButtons();
    QString PeriodCaptionOfMonth(int month) const;
    const TOwner* ChosenOwner() const;
    // Runs a store action; its refusal (and, when asked, a company error)
    // goes to the status line as an error and gives false.
    bool StoreGuarded(bool companyErrors, const std::function<bool()>& action);
    QString DeletionQuestion(const TPitAdvanceArray& affected, QStringList& captions, int& payments,
                             bool& previousProgram) const;

    TPitAdvanceRepository* FRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit;
    QDate FToday;
    int FFirstYear = 0;
    bool FLoading = false;
    TOwners FOwners;
    TPitAdvanceArray FAdvances;
    TGridBinding<TPitAdvance> FColumns;
    TPitAdvanceTransferFunc FTransferProc;
    TAppGroup* FSearchPanel = nullptr;
    TAppGroup* FReasonPanel = nullptr;

    QComboBox* FOwner = nullptr;
    QComboBox* FYear = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    TAppGridView* FView = nullptr;
    TAppElidedLabel* FDetails = nullptr;
    TAppDateEdit* FPaidDate = nullptr;
    TAppNumberEdit* FPaidAmount = nullptr;
    QLineEdit* FUnlockReason = nullptr;
    QPushButton* FCalculateButton = nullptr;
    QPushButton* FCurrentButton = nullptr;
    QPushButton* FApproveButton = nullptr;
    QPushButton* FPaymentButton = nullptr;
    QPushButton* FUnapproveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FTransferButton = nullptr;
    QPushButton* FInterestButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FAnnualButton = nullptr;
    QPushButton* FReliefsButton = nullptr;
};

} // namespace vendaro
