#pragma once
// "Zapłaty faktury": the payments of one issued sales invoice (those recorded
// on the invoice, read-only, and those registered later), what is left or
// overpaid, and registering a payment or refund and deleting a registered one.
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <memory>

namespace vendaro {

class TAppNumberEdit;
template <class TRecord>
class TGridBinding;

// A veto on adding or deleting a payment: empty when allowed, else the reason.
using TInvoicePaymentCheckFunc = std::function<QString(const TInvoiceReceivedPayment& payment)>;
// Told after the payments changed; its text is appended to the status.
using TInvoicePaymentsChangedFunc = std::function<QString(int invoiceId)>;

class TfrmInvoicePayments : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmInvoicePayments(QWidget* owner = nullptr);
    ~TfrmInvoicePayments() override;

    // True when payments were registered or deleted.
    static bool Execute(TInvoiceRepository* repository, const TInvoiceListItem& item, const QString& user,
                        bool canEdit, TInvoicePaymentCheckFunc paymentCheck,
                        TInvoicePaymentsChangedFunc onPaymentsChanged, QWidget* owner = nullptr);

    // Raises EArgumentNilError without a repository.
    void Initialize(TInvoiceRepository* repository, const TInvoiceListItem& item, const QString& user, bool canEdit);
    void LoadPayments(int selectId);
    int SelectedIndex() const;
    bool AddPayment(const QDate& date, Money amount, TPaymentForm form, const QString& description);
    bool AddPaymentAtIssue();
    bool AddPaymentAtDue();
    bool DeleteSelected();

    Money PaidTotal() const;
    Money Outstanding() const;
    bool PaymentsChanged() const { return FChanged; }
    const TInvoiceReceivedPayments& Payments() const { return FPayments; }
    TPaymentForm SelectedForm() const;

    TInvoicePaymentCheckFunc PaymentCheck;
    TInvoicePaymentsChangedFunc OnPaymentsChanged;
    // The question before a deletion; tests replace it.
    std::function<bool(const QString& question)> ConfirmDelete;

    TAppGridView* View() const { return FView; }
    QLabel* InfoLabel() const { return FInfo; }
    QLabel* SummaryLabel() const { return FSummary; }
    TAppDateEdit* DateEdit() const { return FDate; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QComboBox* FormCombo() const { return FFormCombo; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    QPushButton* AddPaymentButton() const { return FAddButton; }
    QPushButton* AtIssueButton() const { return FAtIssueButton; }
    QPushButton* AtDueButton() const { return FAtDueButton; }
    QPushButton* DeletePaymentButton() const { return FDeleteButton; }

private:
    void UpdateControls();
    // Runs change on the repository unless PaymentCheck vetoes the payment; a
    // veto or a failure is shown, and false returned.
    bool ChangePayment(const TInvoiceReceivedPayment& payment, const std::function<void()>& change);
    QString FollowUpText();
    Money EnteredAmount() const;
    QString CurrencyText() const;

    TInvoiceRepository* FRepository = nullptr;
    TInvoiceListItem FItem;
    QString FUser;
    bool FCanEdit = false;
    bool FChanged = false;
    TInvoiceReceivedPayments FPayments;
    std::unique_ptr<TGridBinding<TInvoiceReceivedPayment>> FColumns;
    TAppGridView* FView = nullptr;
    QLabel* FInfo = nullptr;
    QLabel* FSummary = nullptr;
    TAppDateEdit* FDate = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QComboBox* FFormCombo = nullptr;
    QLineEdit* FDescription = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FAtIssueButton = nullptr;
    QPushButton* FAtDueButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
};

} // namespace vendaro
