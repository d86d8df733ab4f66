#pragma once
// "Zbycie / wycofanie": a fixed asset leaves the business by sale, donation
// or withdrawal to private property. The window writes the disposal into the
// card, then books what it needs: the sale invoice through the caller's
// invoicing function, or the internal VAT document of a free transfer with
// VAT; while the user edits it explains the PIT and VAT consequences.
#include "assets/FixedAsset.h"
#include "core/Providers.h"
#include "masterdata/company/BusinessSuspension.h"
#include "masterdata/company/Company.h"
#include "purchases/vehicles/Vehicle.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppElidedLabel;
class TAppNumberEdit;
class TFixedAssetRepository;
class TVatRegisterRepository;

// Invoices the sale of the card: true with the saved invoice's id and, once
// issued, its number (empty for a draft); false or id 0 when none was saved.
using TFixedAssetSaleInvoiceFunc = std::function<bool(const TFixedAsset& card, int& invoiceId, QString& number)>;
// Filled by the invoicing of asset sales; empty until that module is there.
struct FixedAssetSaleInvoicingProvider {
    using Type = TFixedAssetSaleInvoiceFunc;
    static constexpr const char* Name = "FixedAssetSaleInvoicing";
};

class TfrmFixedAssetDisposal : public TAppCodeForm {
    Q_OBJECT
public:
    // A null `today` is the clock's day.
    TfrmFixedAssetDisposal(QWidget* owner, TFixedAssetRepository* repository, const TFixedAsset& asset,
                           const TCompany& company, TVatRegisterRepository* vatRegister,
                           TFixedAssetSaleInvoiceFunc saleInvoicing, const QDate& today = QDate());

    // True when the disposal was saved: `asset` then receives the saved card.
    static bool Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                        TVatRegisterRepository* vatRegister, TFixedAssetSaleInvoiceFunc saleInvoicing,
                        QString& resultText, bool& isError, QWidget* owner = nullptr);

    // A kind the list does not hold changes nothing.
    void SetKind(TDisposalKind kind);
    // The card as the controls describe it.
    TFixedAsset EditedAsset() const;
    bool SaveDisposal();

    const TFixedAsset& Asset() const { return FAsset; }
    bool WasSaved() const { return FWasSaved; }
    const QString& ResultText() const { return FResultText; }
    bool ResultIsError() const { return FResultIsError; }
    bool InfoIsWarning() const { return FInfoIsWarning; }
    QComboBox* KindCombo() const { return FKind; }
    TAppDateEdit* DateEdit() const { return FDate; }
    TAppNumberEdit* ValueEdit() const { return FValue; }
    QCheckBox* ChargeVatCheck() const { return FChargeVat; }
    QComboBox* RateCombo() const { return FRate; }
    TAppElidedLabel* VatText() const { return FVatText; }
    QLineEdit* DocumentEdit() const { return FDocument; }
    QCheckBox* PostVatCheck() const { return FPostVat; }
    QCheckBox* InvoiceCheck() const { return FCreateInvoice; }
    QLabel* InfoText() const { return FInfo; }
    QPushButton* SaveButton() const { return FSaveButton; }

private:
    void BuildControls();
    void LoadDisposal();
    void KindChanged();
    void ControlChanged();
    void UpdateControls();
    void UpdateInfo();
    QStringList InfoItems(bool& warning) const;
    void AddVatItems(const TFixedAsset& edited, QStringList& items, bool& warning) const;
    TDisposalKind SelectedKind() const;
    bool IsBooked() const;
    bool HasWindowDisposal() const;
    bool BookVat(QString& text);
    bool CreateInvoice(QString& text);
    bool SaveCard(TFixedAsset& card, QString& error);

    TFixedAssetRepository* FRepository;
    TCompany FCompany;
    TFixedAsset FAsset;
    TFixedAssetChanges FChanges;
    TVehicles FVehicles;
    QDate FTransition;
    TBusinessSuspensions FSuspensions;
    TVatRegisterRepository* FVatRegister;
    TFixedAssetSaleInvoiceFunc FSaleInvoicing;
    QDate FToday;
    bool FLoading = false;
    bool FWasSaved = false;
    QString FResultText;
    bool FResultIsError = false;
    bool FInfoIsWarning = false;
    QComboBox* FKind = nullptr;
    TAppDateEdit* FDate = nullptr;
    TAppNumberEdit* FValue = nullptr;
    QCheckBox* FChargeVat = nullptr;
    QComboBox* FRate = nullptr;
    TAppElidedLabel* FVatText = nullptr;
    QLineEdit* FDocument = nullptr;
    QCheckBox* FPostVat = nullptr;
    QCheckBox* FCreateInvoice = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
    TAppGroup* FValueRow = nullptr;
    TAppGroup* FDocumentRow = nullptr;
};

} // namespace vendaro
