#pragma once
// "Środki trwałe i WNiP": the company's register of fixed assets and
// intangibles with their tax depreciation for the window's day, and the
// place from which cards are added, edited, deleted and disposed of, and the
// depreciation, suspension, VAT correction and de minimis windows and the
// register printouts are opened.
#include "assets/DeMinimis.h"
#include "assets/prints/FixedAssetPrints.h"
#include "core/Providers.h"
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/assets/FixedAssetDisposalForm.h"
#include "windows/assets/FixedAssetForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace vendaro {

class TAppGridSearch;
class TDbConnection;
class TDeMinimisRepository;
class TFixedAssetRepository;
class TVatRegisterRepository;

// The "Pokaż:" choice; the combo's item index is the ordinal.
enum TFixedAssetFilter : unsigned char { ffInUse, ffAll, ffDisposed, ffIntangible };

// Edits one card (a new one has id 0); true when saved, the card then holding the stored one.
using TFixedAssetEditorFunc = std::function<bool(TFixedAsset& asset)>;
// Edits a card's disposal; true when it was saved.
using TFixedAssetDisposalEditorFunc = std::function<bool(TFixedAsset& asset, QString& text, bool& isError)>;

// The de minimis register window; empty until that window is part of the program.
using TDeMinimisRegisterWindowFunc =
    std::function<void(TDeMinimisRepository& aids, TFixedAssetRepository& assets, const TCompany& company,
                       const QString& login, bool canEdit, const TEuroRateFunc& euroRate, const QString& taxOffice)>;
using DeMinimisRegisterWindowProvider = TProviderKey<TDeMinimisRegisterWindowFunc, "DeMinimisRegisterWindow">;

// The supplier's correcting invoice of a card's purchase, for a card returned to the seller.
TFixedAssetReturnDocumentFunc PurchaseReturnDocument(TDbConnection& connection, int companyId);

class TfrmFixedAssets : public TAppCodeForm {
    Q_OBJECT
public:
    // A null day is the clock's day. Refuses a missing register (EArgumentNilError).
    TfrmFixedAssets(QWidget* owner, TFixedAssetRepository* repository, const TCompany& company, const TUser& user,
                    bool canEdit, const QDate& day = QDate());
    ~TfrmFixedAssets() override;

    // 0 keeps the focused card.
    void LoadAssets(int focusId = 0);
    int SelectedIndex() const;
    void SetFilter(TFixedAssetFilter filter);
    bool AddAsset(TFixedAssetKind kind);
    bool EditAsset(int index);
    // Asks first; then DeleteAsset.
    bool AskDeleteAsset();
    bool DeleteAsset(int index);
    bool DisposeAsset(int index);
    bool EditSuspensions();
    void PrintRegister(int year);
    void PrintTable(int year);
    bool PrintReceipt();
    void OpenDepreciation();
    void OpenVatAdjustments();
    void OpenDeMinimis();

    const TFixedAssetPlannedList& Items() const { return FVisible; }
    TAppGridView* View() const { return FView; }
    QString SummaryText() const;
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }
    QComboBox* FilterCombo() const { return FFilter; }
    QPushButton* AddCardButton() const { return FAddButton; }
    QPushButton* AddIntangibleButton() const { return FAddIntangibleButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* DisposalButton() const { return FDisposalButton; }

    TFixedAssetEditorFunc AssetEditor;
    TFixedAssetDisposalEditorFunc DisposalEditor;
    TFixedAssetSaleInvoiceFunc SaleInvoicing;
    std::function<void()> DepreciationEditor;
    std::function<bool()> SuspensionEditor;
    std::function<void()> VatAdjustmentsViewer;
    TVatRegisterRepository* VatRegister = nullptr;
    TFixedAssetPrintProc PrintProc;
    std::function<void()> DeMinimisViewer;
    TEuroRateFunc EuroRate;
    QString TaxOffice;

private:
    void BuildToolbar();
    void BuildGrid();
    void SetDefaults();
    bool DefaultEditor(TFixedAsset& asset);
    TFinalProportionFunc FinalProportion() const;
    TDeMinimisAids LoadAids() const;
    QString DeMinimisReturnNote(const TFixedAsset& asset) const;
    bool Passes(const TFixedAsset& asset) const;
    QString StateText(const TFixedAssetPlanned& item) const;
    void UpdateButtons();
    int FocusedId() const;

    TFixedAssetRepository* FRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit;
    QDate FToday;
    TFixedAssetPlannedList FAll;
    TFixedAssetPlannedList FVisible;
    bool FEditorChanged = false;
    TAppGroup* FSearchRow = nullptr;
    QComboBox* FFilter = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FAddIntangibleButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FDisposalButton = nullptr;
};

} // namespace vendaro
