#pragma once
// The editor of one transfer: its kind, the company account it is paid from,
// date, amount, recipient, title and the split-payment and tax fields. While
// the user types it shows the title as the bank receives it, the white-list
// situation of the recipient account and the invoices the transfer pays.
// Saving and the white-list check go through the transfer service.
#include "finance/transfers/Transfer.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TTransferService;

// Lets the user choose a recipient; true when one was chosen, then filled in.
using TTransferSelectRecipientFunc = std::function<bool(TTransferRecipient& recipient)>;

class TfrmTransfer : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTransfer(QWidget* owner = nullptr);
    ~TfrmTransfer() override;

    // Shows the editor modally; true when the transfer was saved, which then
    // comes back as stored. Otherwise it stays as it was.
    static bool Execute(TTransferService* service, TTransfer& transfer, bool readOnly,
                        TTransferSelectRecipientFunc selectRecipient, QWidget* owner = nullptr);
    // "1 234,56", "1234.56"; exact, then halves to the even grosz. Not an
    // amount: empty, not a number, or 10^13 and more (the value is then 0).
    static bool TryParseAmount(const QString& text, Money& value);
    // "1234,56"; empty for 0.
    static QString AmountText(Money value);

    void Initialize(TTransferService* service, const TTransfer& transfer, bool readOnly,
                    TTransferSelectRecipientFunc selectRecipient);
    TTransfer GetTransfer() const;
    void ApplyRecipient(const TTransferRecipient& recipient);
    bool SelectRecipient();
    bool CheckWhiteList();
    bool Save();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TTransfer& Transfer() const { return FTransfer; }
    bool ReadOnly() const { return FReadOnly; }
    QString FullTitleText() const;
    QString WhiteListText() const;
    QString DocumentsText() const;
    const TCompanyBankAccounts& Accounts() const { return FAccounts; }

    QComboBox* KindCombo() const { return cbKind; }
    QComboBox* AccountCombo() const { return cbAccount; }
    TAppDateEdit* ExecutionEdit() const { return deExecution; }
    QLineEdit* AmountEdit() const { return edAmount; }
    QLineEdit* RecipientNameEdit() const { return edRecipientName; }
    QLineEdit* Address1Edit() const { return edAddress1; }
    QLineEdit* Address2Edit() const { return edAddress2; }
    QLineEdit* NipEdit() const { return edNip; }
    QLineEdit* RecipientAccountEdit() const { return edRecipientAccount; }
    QLineEdit* TitleEdit() const { return edTitle; }
    QLineEdit* NotesEdit() const { return edNotes; }
    QLineEdit* InvoiceEdit() const { return edInvoice; }
    QLineEdit* VatEdit() const { return edVat; }
    QComboBox* TaxIdTypeCombo() const { return cbTaxIdType; }
    QLineEdit* TaxIdEdit() const { return edTaxId; }
    QLineEdit* TaxPeriodEdit() const { return edTaxPeriod; }
    QLineEdit* TaxFormEdit() const { return edTaxForm; }
    QLineEdit* TaxObligationEdit() const { return edTaxObligation; }
    QLabel* FullTitleLabel() const { return lblFullTitle; }
    QLabel* WhiteListLabel() const { return lblWhiteList; }
    QLabel* DocumentsLabel() const { return lblDocuments; }
    QLabel* TitleCaption() const;
    TAppGroup* SplitPaymentGroup() const { return grpSplit; }
    TAppGroup* TaxGroup() const { return grpTax; }
    TAppGroup* WhiteListGroup() const { return grpWhiteList; }
    QPushButton* SelectRecipientButton() const { return btnSelectRecipient; }
    QPushButton* CheckWhiteListButton() const { return btnCheckWhiteList; }
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CancelButton() const { return btnCancel; }
    // The twenty controls a read-only window disables.
    QList<QWidget*> EditControls() const;

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void FillAccounts();
    void ApplyKind();
    void UpdateFullTitle();
    void UpdateWhiteList();
    void UpdateDocuments();
    void EditorChanged();
    QWidget* FieldControl(TTransferField field) const;

    TTransferService* FService = nullptr;
    TTransfer FTransfer;
    TTransfer FChecked;
    TCompanyBankAccounts FAccounts;
    bool FReadOnly = false;
    bool FLoading = false;
    TTransferSelectRecipientFunc FSelectRecipient;

    QComboBox* cbKind = nullptr;
    QComboBox* cbAccount = nullptr;
    TAppDateEdit* deExecution = nullptr;
    QLineEdit* edAmount = nullptr;
    QLineEdit* edRecipientName = nullptr;
    QLineEdit* edAddress1 = nullptr;
    QLineEdit* edAddress2 = nullptr;
    QLineEdit* edNip = nullptr;
    QLineEdit* edRecipientAccount = nullptr;
    QLineEdit* edTitle = nullptr;
    QLineEdit* edNotes = nullptr;
    QLineEdit* edInvoice = nullptr;
    QLineEdit* edVat = nullptr;
    QComboBox* cbTaxIdType = nullptr;
    QLineEdit* edTaxId = nullptr;
    QLineEdit* edTaxPeriod = nullptr;
    QLineEdit* edTaxForm = nullptr;
    QLineEdit* edTaxObligation = nullptr;
    QLabel* lblFullTitle = nullptr;
    QLabel* lblWhiteList = nullptr;
    QLabel* lblDocuments = nullptr;
    TAppGroup* grpTitle = nullptr;
    TAppGroup* grpSplit = nullptr;
    TAppGroup* grpTax = nullptr;
    TAppGroup* grpWhiteList = nullptr;
    QPushButton* btnSelectRecipient = nullptr;
    QPushButton* btnCheckWhiteList = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace vendaro
