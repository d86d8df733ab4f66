#pragma once
// The company's own bank accounts: the accounts transfers are paid from and
// sales invoices offer for payment. Lists the accounts of one company (active
// and inactive, the default ones first) and adds, changes and deletes them;
// without editing rights it only shows them.
#include "finance/transfers/Transfer.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TTransferRepository;

// Edits an account (in and out); true when it was saved, the stored account then in the argument.
using TCompanyAccountEditFunc = std::function<bool(TCompanyBankAccount& account)>;
// Asks a question; true for yes.
using TCompanyAccountConfirmFunc = std::function<bool(const QString& question)>;

class TfrmCompanyAccounts : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmCompanyAccounts(QWidget* owner = nullptr);
    ~TfrmCompanyAccounts() override;

    // Builds the window for the company, shows it modally and frees it.
    static void Execute(TTransferRepository* repository, int companyId, const QString& companyName, bool canEdit);

    void Initialize(TTransferRepository* repository, int companyId, const QString& companyName, bool canEdit);
    void LoadAccounts(int selectId);
    // Focuses the account's row; false when it is not in the list.
    bool SelectAccount(int id);
    // The account of the focused row; false and an empty account without one.
    bool SelectedAccount(TCompanyBankAccount& account) const;
    bool AddAccount();
    bool EditSelected();
    bool DeleteSelected();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    bool CanEdit() const { return FCanEdit; }
    int CompanyId() const { return FCompanyId; }
    const TCompanyBankAccounts& Accounts() const { return FAccounts; }
    QTableView* View() const { return FView; }
    QPushButton* AddAccountButton() const { return btnAdd; }
    QPushButton* EditAccountButton() const { return btnEdit; }
    QPushButton* DeleteAccountButton() const { return btnDelete; }
    QPushButton* CloseWindowButton() const { return btnClose; }

    // How an account is edited and how a deletion is confirmed; tests replace them.
    TCompanyAccountEditFunc EditAccount;
    TCompanyAccountConfirmFunc Confirm;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void UpdateButtons();

    TTransferRepository* FRepository = nullptr;
    int FCompanyId = 0;
    bool FCanEdit = false;
    TCompanyBankAccounts FAccounts;
    std::unique_ptr<TGridBinding<TCompanyBankAccount>> FColumns;

    QTableView* FView = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace vendaro
