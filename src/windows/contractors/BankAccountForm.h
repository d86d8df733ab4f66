#pragma once
// The dialog in which a contractor's bank account is entered or changed: its
// white-list status, the check of the number as it is typed, and the caller's
// save callback run before the dialog closes. It never touches the database.
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "windows/contractors/ContractorDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vendaro {

// Stores the account (in and out: it may get its id); true when stored, else a reason (may be empty).
using TBankAccountSaveFunc = std::function<bool(TContractorBankAccount& account, QString& message)>;

class TfrmBankAccount : public TContractorDialog {
    Q_OBJECT
public:
    explicit TfrmBankAccount(QWidget* owner = nullptr);

    static bool Execute(TContractorBankAccount& account, const QString& contractorName, TBankAccountSaveFunc saveFunc);

    void LoadAccount(const TContractorBankAccount& account, const QString& contractorName);
    // Validates and stores through the callback; true when the account was accepted.
    bool Save();
    // The account read from the editors, normalised.
    TContractorBankAccount ReadAccount() const;

    const TContractorBankAccount& Account() const { return FAccount; }
    TBankAccountSaveFunc SaveFunc() const { return FSaveFunc; }
    void SetSaveFunc(TBankAccountSaveFunc value) { FSaveFunc = std::move(value); }
    QString WhiteListText() const;

    QLineEdit* NumberEdit() const { return edNumber; }
    QComboBox* CurrencyCombo() const { return cbCurrency; }
    QLineEdit* SwiftEdit() const { return edSwift; }
    QLineEdit* BankNameEdit() const { return edBankName; }
    QLineEdit* DescriptionEdit() const { return edDescription; }
    QCheckBox* DefaultCheck() const { return chkDefault; }

protected:
    void ThemeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditorChange();
    void EditorExit(QLineEdit* edit);
    void RefreshWhiteList();
    void RefreshStatus();
    QWidget* FieldControl(TContractorField field) const;

    TContractorBankAccount FAccount;
    TBankAccountSaveFunc FSaveFunc;
    bool FUpdating = false;
    bool FShowValidation = false;

    QLineEdit* edNumber = nullptr;
    QComboBox* cbCurrency = nullptr;
    QLineEdit* edSwift = nullptr;
    QLineEdit* edBankName = nullptr;
    QLineEdit* edDescription = nullptr;
    QCheckBox* chkDefault = nullptr;
    QLabel* lblWhiteList = nullptr;
};

} // namespace vendaro
