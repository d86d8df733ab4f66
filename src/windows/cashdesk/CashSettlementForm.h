#pragma once
// The invoice picker of a cash document: the open invoices the store offers,
// a search box, and the amount to settle proposed from what is left on the
// focused invoice (or the part of the document not yet settled).
#include "finance/cashdesk/CashDeskRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <memory>

class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;
class TAppGridSearch;

class TfrmCashSettlement : public TAppCodeForm {
    Q_OBJECT
public:
    // A limit of 0 or less means no limit.
    TfrmCashSettlement(QWidget* owner, const TCashOpenInvoices& invoices, Money limit, const QString& currency);
    ~TfrmCashSettlement() override;

    // Shows the picker modally; true with the chosen invoice and amount.
    static bool Execute(const TCashOpenInvoices& invoices, Money limit, const QString& currency,
                        TCashOpenInvoice& invoice, Money& amount, QWidget* owner = nullptr);

    // The focused invoice's index in Invoices(); -1 without one.
    int SelectedIndex() const;
    // Checks the focused invoice and the amount; false with the reason on the status line.
    bool Choose(TCashOpenInvoice& invoice, Money& amount);

    const TCashOpenInvoices& Invoices() const { return FInvoices; }
    QTableView* View() const { return FView; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QLabel* InfoLabel() const { return FInfo; }
    TAppGridSearch* Search() const { return FSearch; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void BuildGrid(TAppGroup* parent);
    void ProposeAmount();

    TCashOpenInvoices FInvoices;
    Money FLimit;
    QString FCurrency;
    std::unique_ptr<TGridBinding<TCashOpenInvoice>> FColumns;
    QTableView* FView = nullptr;
    TAppGridSearch* FSearch = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QLabel* FInfo = nullptr;
};

} // namespace vendaro
