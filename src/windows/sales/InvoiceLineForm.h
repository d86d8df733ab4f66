#pragma once
// The small window in which one line of a sales invoice or pro forma is
// entered or changed, with a live preview of its net, VAT and gross amounts.
// It works on a copy of the line and gives it back only when the user confirms;
// it never touches the database.
#include "sales/invoices/Invoice.h"
#include "ui/framework/AppCodeForm.h"

#include <QLineEdit>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace vendaro {

class TAppFormPool;

// Fills a line from the product catalogue (in and out); true when it did.
using TInvoiceProductLookupFunc = std::function<bool(TInvoiceLine& line, TInvoiceCalculation calculation)>;

// A decimal editor for quantities and prices, with up to `decimals` places
// ("1 234,56789"). A value loaded and never edited is given back exactly as
// it was loaded, so a line confirmed untouched keeps its stored figures.
class TInvoiceDecimalEdit : public QLineEdit {
    Q_OBJECT
public:
    TInvoiceDecimalEdit(int decimals, int shownDecimals, QWidget* parent = nullptr);
    int Decimals() const { return FDecimals; }
    void SetValue(double value);
    // The loaded value while untouched, else the typed one (0 for an empty text).
    double Value() const;
    // An empty text or a number with at most Decimals() places.
    bool IsValid() const;
    bool IsTouched() const { return FTouched; }

signals:
    void ValueChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int FDecimals;
    int FShownDecimals;
    double FLoaded = 0;
    bool FTouched = false;
    bool FSetting = false;
};

class TfrmInvoiceLine : public TAppCodeForm {
    Q_OBJECT
public:
    // True when the user confirmed; `line` then holds the confirmed line.
    static bool Execute(TInvoiceLine& line, TInvoiceCalculation calculation, bool canEdit,
                        const TInvoiceProductLookupFunc& productLookup, TAppFormPool* pool);
    static TfrmInvoiceLine* AcquireLine(TAppFormPool* pool, TInvoiceCalculation calculation, bool canEdit,
                                        const TInvoiceProductLookupFunc& productLookup);
    // The amounts the line will have: from the invoice calculator, so that the
    // preview and the stored amounts agree. True for a whole-number rate.
    static bool PreviewValues(const TInvoiceLine& line, TInvoiceCalculation calculation, Money& net, Money& vat,
                              Money& gross);

    TfrmInvoiceLine(QWidget* owner, TInvoiceCalculation calculation, bool canEdit);

    void Reuse(TInvoiceCalculation calculation, bool canEdit);
    bool CanReturnToPool() const;
    void ReleaseTo(TAppFormPool* pool, bool keep);
    void SetProductLookup(const TInvoiceProductLookupFunc& lookup);
    void LoadLine(const TInvoiceLine& line);
    TInvoiceLine ReadLine() const;
    bool Validate(QString& error) const;
    bool Save();
    bool LookupProduct();
    QString PreviewText() const;

    const TInvoiceLine& Line() const { return FLine; }
    bool CanEdit() const { return FCanEdit; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* PkwiuEdit() const { return FPkwiu; }
    QLineEdit* UnitEdit() const { return FUnit; }
    TInvoiceDecimalEdit* QuantityEdit() const { return FQuantity; }
    TInvoiceDecimalEdit* PriceEdit() const { return FPrice; }
    TInvoiceDecimalEdit* DiscountEdit() const { return FDiscount; }
    QComboBox* VatRateCombo() const { return FVatRate; }
    QComboBox* GtuCombo() const { return FGtu; }
    QLabel* PreviewLabel() const { return FPreview; }
    QPushButton* ProductButton() const { return FProductButton; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void SetMode();
    void EditorChanged();
    void RefreshPreview();

    TInvoiceLine FLine;
    TInvoiceCalculation FCalculation;
    bool FCanEdit;
    bool FLoading = false;
    TInvoiceProductLookupFunc FProductLookup;
    QPushButton* FProductButton = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FPkwiu = nullptr;
    QLineEdit* FUnit = nullptr;
    TInvoiceDecimalEdit* FQuantity = nullptr;
    TInvoiceDecimalEdit* FPrice = nullptr;
    TInvoiceDecimalEdit* FDiscount = nullptr;
    QComboBox* FVatRate = nullptr;
    QComboBox* FGtu = nullptr;
    QLabel* FPreview = nullptr;
    QLabel* FPriceCaption = nullptr;
    QPushButton* FSaveButton = nullptr;
};

} // namespace vendaro
