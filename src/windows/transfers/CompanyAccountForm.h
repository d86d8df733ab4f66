#pragma once
// The editor of one bank account of the company: description, number (NRB, or
// an IBAN with PL; spaces are dropped), currency and the default and active
// flags. Nothing is stored before "Zapisz"; a refused save keeps the editor
// open with the user's input.
#include "finance/transfers/Transfer.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendaro {

class TTransferRepository;

// The status line of the account windows: the text (also its hint) in the
// theme's error colour for an error, in its success colour for any other text.
void SetAccountWindowStatus(TAppCodeForm& form, const QString& text, bool isError);

// A plain list of the transfer windows: no grouping and no group box.
void ApplyPlainTransferList(QTableView* view);
// The list grid's events: its shown state keeps it plain (the grid's services
// prepare a shown grid for grouping), and Enter edits, Insert adds and Delete
// deletes (a key without an action is left alone). True when the key was taken.
bool HandleTransferListEvent(QTableView* view, QObject* watched, QEvent* event, const std::function<void()>& edit,
                             const std::function<void()>& add, const std::function<void()>& remove);

class TfrmCompanyAccount : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmCompanyAccount(QWidget* owner = nullptr);
    ~TfrmCompanyAccount() override;

    // Shows the editor modally; true when the account was saved, which then
    // comes back stored (normalised, with its id). Otherwise it stays as it was.
    static bool Execute(TTransferRepository* repository, TCompanyBankAccount& account, QWidget* owner = nullptr);

    void Initialize(TTransferRepository* repository, const TCompanyBankAccount& account);
    // The account with the three texts as typed and the two flags ticked.
    TCompanyBankAccount GetAccount() const;
    // Validates and stores; false with the reason on the status line.
    bool Save();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TCompanyBankAccount& Account() const { return FAccount; }
    QLineEdit* NameEdit() const { return edName; }
    QLineEdit* NumberEdit() const { return edNumber; }
    QLineEdit* CurrencyEdit() const { return edCurrency; }
    QCheckBox* DefaultCheck() const { return chkDefault; }
    QCheckBox* ActiveCheck() const { return chkActive; }
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CancelButton() const { return btnCancel; }

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    TTransferRepository* FRepository = nullptr;
    TCompanyBankAccount FAccount;

    QLineEdit* edName = nullptr;
    QLineEdit* edNumber = nullptr;
    QLineEdit* edCurrency = nullptr;
    QCheckBox* chkDefault = nullptr;
    QCheckBox* chkActive = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace vendaro
