#pragma once
// The bank statement window: every stored bank operation of the company with
// its suggested document, its proposed action and its white-list verdict, the
// panel of the chosen operation and the summary over the list. It holds no SQL
// and no matching rules of its own: it shows and drives the statement store,
// the settlement, the advice, the suggestions and the white-list control.
#include "finance/statements/BankStatementSettlement.h"
#include "core/print/PrintDocument.h"
#include "finance/statements/BankZawNr.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <QDateTime>
#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppElidedLabel;
class TAppGridView;
class TBankStatementRepository;
class TBankWhiteListChecker;
struct TPurchaseInvoice;

// What the "Czynność:" list offers for a settled operation with a surplus.
enum TBankSurplusAction { bsaInvoice, bsaRefund, bsaOther, bsaUndo };

// Lets the user complete and save the prepared purchase; true when it was
// saved, the record then holding its new id.
using TBankPurchaseEditor = std::function<bool(TPurchaseInvoice& invoice)>;

// One row of the grid, its cells as shown.
struct TBankStatementRow {
    int Id = 0;
    QDate Date;
    Money Amount;
    QString Currency;
    QString Counterparty;
    QString Title;
    QString Kind;
    QString Action;
    QString State;
    QString Level;
    QString Document;
    QString Remarks;
    QString WhiteList;
    QVariant Remaining;
};

class TfrmBankStatement : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmBankStatement(QWidget* owner = nullptr);
    ~TfrmBankStatement() override;

    // Shows the window modally over the caller's objects; true when payments
    // or records of other modules were created or removed.
    static bool Execute(TBankStatementRepository* statements, TBankStatementSettlement* settlement,
                        const QString& user, bool canEdit, TBankWhiteListChecker* checker,
                        const TBankZawNrPayer& payer, bool warningsOnly, TBankPurchaseEditor purchaseEditor);

    // Raises EArgumentNilError without the store or the settlement.
    void Initialize(TBankStatementRepository* statements, TBankStatementSettlement* settlement,
                    const QString& user, bool canEdit, TBankWhiteListChecker* checker);
    // Reads and shows the list again; 0 keeps the focused operation.
    void Reload(int selectId = 0);
    int SelectedIndex() const;
    bool SelectOperation(int id);
    QDate Today() const;
    bool CanHandleSurplus(int index) const;
    int StrongCount() const;
    int ProposedCount() const;
    static QString OperationCountText(int count);
    QString ActionText(int index, TBankActionKind action) const;
    QString SurplusActionText(int index, TBankSurplusAction action) const;

    // ---- actions ----
    // The file the user picks; empty when cancelled. Replaceable (tests).
    std::function<QString()> ChooseStatementFile;
    bool ImportFile(const QString& fileName);
    // The number of operations settled.
    int SettleStrong();
    // -1: the chosen "Czynność:" entry.
    bool RunSelected(int action);
    // The number of proposed actions carried out.
    int RunProposed();
    // -1: the chosen "Czynność:" entry of a settled operation with a surplus.
    bool RunSurplusAction(int action);
    bool ApplySurplusSelected(int candidate);
    // An empty description takes the "Opis:" field's.
    bool CloseSurplusSelected(TBankSurplusKind kind, const QString& description);
    bool UndoSurplusSelected();
    // The result text; raises the store's error when the action cannot run.
    QString RunAction(int index, TBankActionKind action);
    // -1: the chosen "Faktura:" entry.
    bool SettleSelected(int candidate);
    bool SkipSelected();
    bool UndoSelected();
    // The run's text; empty without the edit right or a checker.
    QString CheckWhiteList(bool onlyPending);
    // The settled expenses among the ids that have no verdict yet.
    QString CheckWhiteListFor(const QList<int>& ids);
    // A null date takes the date field's.
    bool MarkZawNr(const QDate& date);
    bool UndoZawNr();
    bool ZawNrDocument(TPrintDocument& document);

    void FillCandidates();
    void FillActions();
    void UpdateControls();
    void UpdateWhiteListPanel();
    void UpdateSurplusStatus();

    // ---- properties ----
    const TBankZawNrPayer& Payer() const { return FPayer; }
    void SetPayer(const TBankZawNrPayer& payer) { FPayer = payer; }
    const TBankPurchaseEditor& PurchaseEditor() const { return FPurchaseEditor; }
    void SetPurchaseEditor(TBankPurchaseEditor editor) { FPurchaseEditor = std::move(editor); }
    const QList<TBankOperationAdvice>& Advice() const { return FAdvice; }
    const TBankAdviceContext& AdviceContext() const { return FContext; }
    const QList<TBankActionKind>& Actions() const { return FActions; }
    const QList<TBankSurplusAction>& SurplusActions() const { return FSurplusActions; }
    const TStoredBankOperations& Operations() const { return FOperations; }
    const TBankDocuments& Documents() const { return FDocuments; }
    const QList<TBankMatch>& Matches() const { return FMatches; }
    const QList<int>& Candidates() const { return FCandidates; }
    const std::function<QDateTime()>& Clock() const { return FClock; }
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }
    bool PaymentsChanged() const { return FChanged; }
    void SetPaymentsChanged(bool changed) { FChanged = changed; }
    IKsefCollectiveIdProviderPtr CollectiveIds() const { return FCollectiveIds; }
    // Handed to the settlement at once when it is set.
    void SetCollectiveIds(IKsefCollectiveIdProviderPtr provider);

    TAppGridView* View() const { return FView; }
    QLabel* InfoLabel() const { return FInfo; }
    QLabel* SummaryLabel() const { return FSummary; }
    QCheckBox* OnlyOpenCheck() const { return FOnlyOpen; }
    QCheckBox* OutsideOnlyCheck() const { return FOutsideOnly; }
    QCheckBox* WarningsOnlyCheck() const { return FWarningsOnly; }
    QPushButton* LoadButton() const { return FLoadButton; }
    QPushButton* StrongButton() const { return FStrongButton; }
    QPushButton* ProposedButton() const { return FProposedButton; }
    QPushButton* WhiteListButton() const { return FWhiteListButton; }
    QComboBox* ActionCombo() const { return FAction; }
    QLineEdit* SurplusNoteEdit() const { return FSurplusNote; }
    QPushButton* RunButton() const { return FRunButton; }
    QComboBox* CandidateCombo() const { return FCandidate; }
    QPushButton* SettleButton() const { return FSettleButton; }
    QPushButton* SkipButton() const { return FSkipButton; }
    QPushButton* UndoButton() const { return FUndoButton; }
    QLabel* WhiteListLabel() const { return FWhiteListInfo; }
    TAppDateEdit* ZawNrDateEdit() const { return FZawNrDate; }
    QPushButton* ZawNrButton() const { return FZawNrButton; }
    QPushButton* ZawNrPrintButton() const { return FZawNrPrintButton; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void BuildTop();
    void BuildGrid();
    void BuildPanel();
    TStoredBankOperations ReadOperations() const;
    void KeepOutsideProgram();
    // The operations held shown again (the row of selectId focused).
    void ShowOperations(int selectId);
    // After an import, with its operations listed: the white-list check over
    // them when they hold every pending one, their verdicts then taken into
    // the list; otherwise the check and the list read anew.
    QString CheckWhiteListOfListed();
    QList<TBankStatementRow> Rows() const;
    QString RemarksText(int index, const QHash<int, TBankOperationLink>& surplusLinks) const;
    QString SummaryText() const;
    QString CandidateText(int documentIndex) const;
    void AddCandidate(int documentIndex);
    bool IsOpen(int index) const;
    void WireActions();
    void WireAdvisedActions();
    // Runs one surplus action of the operation; reloads and reports its text.
    bool SurplusStep(TStoredBankOperation operation, bool changesPayments,
                     const std::function<QString(const TStoredBankOperation&)>& step);
    void AskAndUndo();
    QString RunCheck(const TStoredBankOperations& operations, bool onlyPending, bool always);

    TBankStatementRepository* FStatements = nullptr;
    TBankStatementSettlement* FSettlement = nullptr;
    IKsefCollectiveIdProviderPtr FCollectiveIds;
    TBankWhiteListChecker* FChecker = nullptr;
    TBankZawNrPayer FPayer;
    std::function<QDateTime()> FClock;
    QString FUser;
    bool FCanEdit = false;
    bool FChanged = false;
    TStoredBankOperations FOperations;
    TBankDocuments FDocuments;
    QList<TBankMatch> FMatches;
    QList<TBankOperationAdvice> FAdvice;
    TBankAdviceContext FContext;
    QList<int> FCandidates;
    QList<TBankActionKind> FActions;
    QList<TBankSurplusAction> FSurplusActions;
    QString FSurplusStatus;
    TBankPurchaseEditor FPurchaseEditor;

    QLabel* FInfo = nullptr;
    QLabel* FSummary = nullptr;
    QCheckBox* FOnlyOpen = nullptr;
    QCheckBox* FOutsideOnly = nullptr;
    QCheckBox* FWarningsOnly = nullptr;
    QPushButton* FLoadButton = nullptr;
    QPushButton* FStrongButton = nullptr;
    QPushButton* FProposedButton = nullptr;
    QPushButton* FWhiteListButton = nullptr;
    TAppGridView* FView = nullptr;
    QComboBox* FAction = nullptr;
    QLineEdit* FSurplusNote = nullptr;
    QPushButton* FRunButton = nullptr;
    QComboBox* FCandidate = nullptr;
    QPushButton* FSettleButton = nullptr;
    QPushButton* FSkipButton = nullptr;
    QPushButton* FUndoButton = nullptr;
    QLabel* FWhiteListInfo = nullptr;
    TAppDateEdit* FZawNrDate = nullptr;
    QPushButton* FZawNrButton = nullptr;
    QPushButton* FZawNrPrintButton = nullptr;
    std::unique_ptr<TGridBinding<TBankStatementRow>> FColumns;
};

} // namespace vendaro
