#pragma once
// "Seria numeracji": one numbering series of sales invoices (kind, symbol,
// name, pattern, period, flags), the counter of the period of a given day with
// a preview of the next number, and the catalogue products bound to it.
#include "core/Providers.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"
#include <memory>

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TAppNumberEdit;

using TInvoiceSeriesConfirmFunc = std::function<bool(const QString& question)>;
// Lets the user pick a catalogue product into the line; false when cancelled.
using TInvoiceSeriesProductLookupFunc = std::function<bool(TInvoiceLine& line, TInvoiceCalculation calculation)>;
// Installed by the stock invoicing module; empty: the products tab is hidden.
using SeriesProductLookupProvider = TProviderKey<TInvoiceSeriesProductLookupFunc, "SeriesProductLookup">;

class TfrmInvoiceSeries : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository. A null counter date is today.
    TfrmInvoiceSeries(QWidget* owner, TInvoiceRepository* repository, const TInvoiceSeries& series,
                      const QDate& counterDate, bool canEdit);
    ~TfrmInvoiceSeries() override;

    // True when saved; `series` then holds the saved series.
    static bool Execute(TInvoiceRepository* repository, TInvoiceSeries& series, const QDate& counterDate,
                        bool canEdit, QWidget* owner = nullptr);

    TInvoiceSeries EditedSeries() const;
    bool Save();
    bool AddProduct();
    bool RemoveProduct(int index);

    const TInvoiceSeries& Series() const { return FSeries; }
    const TInvoiceSeriesProducts& Products() const { return FProducts; }
    bool Locked() const { return FLocked; }
    TInvoiceSeriesConfirmFunc Confirm;

    QComboBox* KindCombo() const { return FKind; }
    QLineEdit* SymbolEdit() const { return FSymbol; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* PatternEdit() const { return FPattern; }
    QComboBox* PeriodCombo() const { return FPeriod; }
    QCheckBox* DefaultCheck() const { return FDefault; }
    QCheckBox* ActiveCheck() const { return FActive; }
    TAppNumberEdit* LastNumberEdit() const { return FLastNumber; }
    QLabel* CounterInfoLabel() const { return FCounterInfo; }
    QLabel* PreviewLabel() const { return FPreview; }
    QLabel* LockLabel() const { return FLockLabel; }
    QPushButton* SaveButton() const { return FSave; }
    QPushButton* AddProductButton() const { return FAddProduct; }
    QPushButton* RemoveProductButton() const { return FRemoveProduct; }
    QTabWidget* Tabs() const { return FTabs; }
    QWidget* ProductsPage() const { return FProductsPage; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void RefreshCounter();
    void RefreshPreview();
    void RefreshProducts();
    void EnableControls();
    int LastNumber() const;

    TInvoiceRepository* FRepository;
    TInvoiceSeries FSeries;
    QDate FCounterDate;
    bool FCanEdit;
    bool FLocked = false;
    bool FLoading = false;
    TInvoiceSeriesProducts FProducts;
    std::unique_ptr<TGridBinding<TInvoiceSeriesProduct>> FColumns;
    QComboBox* FKind = nullptr;
    QLineEdit* FSymbol = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FPattern = nullptr;
    QComboBox* FPeriod = nullptr;
    QCheckBox* FDefault = nullptr;
    QCheckBox* FActive = nullptr;
    QLabel* FLockLabel = nullptr;
    TAppNumberEdit* FLastNumber = nullptr;
    QLabel* FCounterInfo = nullptr;
    QLabel* FPreview = nullptr;
    QLabel* FProductsInfo = nullptr;
    QPushButton* FAddProduct = nullptr;
    QPushButton* FRemoveProduct = nullptr;
    TAppGridView* FProductsView = nullptr;
    QPushButton* FSave = nullptr;
    QTabWidget* FTabs = nullptr;
    QWidget* FProductsPage = nullptr;
    QWidget* FCounterPage = nullptr;
};

} // namespace vendaro
