#pragma once
// "Zapłaty - metoda kasowa VAT": the company's sales invoices settled by the
// cash method in a year, with what was paid, what is left, the buyer's VAT
// status on the delivery day, the 180th day and the VAT months of their
// entries. Payments are edited in the invoice payments window, guarded and
// followed by the cash-method hooks; the buyer's status is asked anew here.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <memory>

class QSpinBox;

namespace vendaro {

class TfrmCashPayments : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmCashPayments(QWidget* owner, TVatRegisterRepository* vatRegister, const TCompany& company, const TUser& user);
    ~TfrmCashPayments() override;

    static void Execute(TVatRegisterRepository* vatRegister, const TCompany& company, const TUser& user,
                        QWidget* owner = nullptr);

    void LoadYear(int year);
    int SelectedIndex() const;
    // The payments window of the selected invoice; true when payments changed.
    bool EditPayments();
    // Asks the VAT list for the selected invoice's buyer; false with the reason shown.
    bool CheckBuyerStatus();

    // The payments window; tests replace it.
    std::function<bool(TInvoiceRepository* invoices, const TInvoiceListItem& item)> PaymentsEditor;

    const TVatCashInvoices& Invoices() const { return FInvoices; }
    TAppGridView* View() const { return FView; }
    QSpinBox* YearEdit() const { return FYear; }
    QPushButton* PaymentsButton() const { return FPaymentsButton; }
    QPushButton* StatusButton() const { return FStatusButton; }
    QLabel* SummaryLabel() const { return FSummary; }

private:
    void UpdateControls();

    TVatRegisterRepository* FRegister;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit = false;
    std::unique_ptr<TInvoiceRepository> FInvoiceRepository;
    TVatCashInvoices FInvoices;
    TGridBinding<TVatCashInvoice> FColumns;
    TAppGridView* FView = nullptr;
    QSpinBox* FYear = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FPaymentsButton = nullptr;
    QPushButton* FStatusButton = nullptr;
};

} // namespace vendaro
