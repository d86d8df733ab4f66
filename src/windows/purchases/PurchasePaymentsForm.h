#pragma once
// "Zapłaty faktury zakupu": the payments recorded for one purchase invoice,
// what is paid and left to pay, adding a payment (a negative amount is a
// refund) and deleting one; read-only without the right to change purchases.
#include "purchases/invoices/Purchase.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

namespace vendaro {

class TAppNumberEdit;
class TPurchaseRepository;
template <class TRecord>
class TGridBinding;

class TfrmPurchasePayments : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmPurchasePayments(QWidget* owner = nullptr);
    ~TfrmPurchasePayments() override;

    // Modal; true when payments were added or deleted.
    static bool Execute(TPurchaseRepository* repository, int purchaseId, const QString& user, bool canEdit,
                        QWidget* owner = nullptr);

    // Raises EArgumentNilError without a repository.
    void Initialize(TPurchaseRepository* repository, int purchaseId, const QString& user, bool canEdit);
    void LoadPayments();
    int SelectedIndex() const;
    bool AddPayment(const QDate& date, Money amount, TPaymentForm form, const QString& notes);
    bool DeleteSelected();

    Money PaidTotal() const;
    Money LeftToPay() const { return FInvoice.TotalGross - PaidTotal(); }
    bool PaymentsChanged() const { return FChanged; }
    bool CanEdit() const { return FCanEdit; }
    const TPurchasePayments& Payments() const { return FPayments; }

    // The question before a deletion; tests replace it.
    std::function<bool(const QString& question)> ConfirmDelete;

    TAppGridView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    TAppDateEdit* DateEdit() const { return FDate; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QComboBox* FormCombo() const { return FFormCombo; }
    QLineEdit* NotesEdit() const { return FNotes; }
    QPushButton* AddPaymentButton() const { return FAddButton; }
    QPushButton* DeletePaymentButton() const { return FDeleteButton; }

private:
    void BuildEntry();
    void UpdateControls();
    TPaymentForm SelectedForm() const;
    QString CurrencyText() const;

    TPurchaseRepository* FRepository = nullptr;
    TPurchaseInvoice FInvoice;
    QString FUser;
    bool FCanEdit = false;
    bool FChanged = false;
    TPurchasePayments FPayments;
    std::unique_ptr<TGridBinding<TPurchasePayment>> FColumns;
    TAppGridView* FView = nullptr;
    QLabel* FInfo = nullptr;
    QLabel* FSummary = nullptr;
    TAppDateEdit* FDate = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QComboBox* FFormCombo = nullptr;
    QLineEdit* FNotes = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
};

} // namespace vendaro
