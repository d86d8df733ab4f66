#pragma once
// The de minimis aid register of a company: the list of aids with the
// three-year euro total against the limit and the to-do list
// (TfrmDeMinimis), the editor of one aid with the value of a one-off
// write-off, the euro value and the limit check (TfrmDeMinimisAid), and the
// editor of the applicant data of the information form
// (TfrmDeMinimisApplicant). Their dialogs, questions and printing are
// function references that the opener may replace; the defaults are set in
// the constructors.
#include "assets/DeMinimis.h"
#include "assets/DeMinimisRates.h"
#include "assets/FixedAsset.h"
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppGridView;
class TAppNumberEdit;
class TDeMinimisRepository;
class TFixedAssetRepository;

// The ceiling of de minimis aid in any three years, in euro; a total of
// exactly this much is still within it.
inline const Money kDeMinimisLimitEur = Money::FromRaw(300000LL * Money::Scale);

// "1 234 567,89": euro amounts of the register windows.
QString FormatEuro(Money value);

// Edits the aid in place; true when it was saved.
using TDeMinimisEditorFunc = std::function<bool(TDeMinimisAid& aid)>;
// Edits the applicant data in place; true when they were saved.
using TDeMinimisApplicantEditorFunc = std::function<bool(TDeMinimisApplicant& applicant)>;
// A question to the user; true for Yes.
using TDeMinimisConfirmFunc = std::function<bool(const QString& text)>;
using TDeMinimisPrintProc = std::function<void(const TPrintDocument& document)>;
// Supplies the base rates; false with the reason when it has none.
using TDeMinimisRatesProvider = std::function<bool(TDeMinimisBaseRates& rates, QString& error)>;

// The default rates provider of the aid editor: downloads the authority's
// list on a worker thread while `window` waits (hourglass, a modal wait that
// keeps painting), then on the main thread makes the rows the downloaded
// list, stores them with the time of the download and answers the merged
// table. A failed store is a warning in the log and still an answer.
TDeMinimisRatesProvider DeMinimisDownloadRatesProvider(TDeMinimisRepository* repository, QWidget* window);

// ---- the register -------------------------------------------------------------------------------

class TfrmDeMinimis : public TAppCodeForm {
    Q_OBJECT
public:
    // Without an asset store the button "Z jednorazowej amortyzacji" is hidden.
    TfrmDeMinimis(QWidget* owner, TDeMinimisRepository* repository, TFixedAssetRepository* assets,
                  const TCompany& company, const QString& user, bool canEdit);
    ~TfrmDeMinimis() override;

    // The register, modal.
    static void Execute(TDeMinimisRepository* repository, TFixedAssetRepository* assets, const TCompany& company,
                        const QString& user, bool canEdit, const TEuroRateFunc& euroRate, const QString& taxOffice,
                        QWidget* owner = nullptr);

    // Reads the register again; 0 keeps the focused row.
    void LoadAids(int selectId);
    // Euro counted to the limit in the three years up to today.
    Money UsedEur() const;
    // The focused aid's index in Aids(); -1 when none.
    int SelectedIndex() const;
    bool SelectAid(int id);
    // The company's one-off de minimis cards that have no aid yet.
    TFixedAssets Candidates();
    TDeMinimisAid AidFromAsset(const TFixedAsset& asset) const;
    // The walk over the candidates; the number of aids added.
    int AddFromAssets();
    bool AddOther();
    bool EditAid();
    bool DeleteAid();
    bool PrintRequest();
    bool PrintInformationForm();
    void PrintRegister();
    void UpdateButtons();

    const TDeMinimisAids& Aids() const { return FAids; }
    TAppGridView* View() const { return FView; }
    QString SummaryText() const;
    QPushButton* FromAssetsButton() const { return FFromAssetsButton; }
    QPushButton* AddOtherButton() const { return FAddButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* RequestButton() const { return FRequestButton; }
    QPushButton* InformationButton() const { return FInformationButton; }
    QPushButton* RegisterButton() const { return FRegisterButton; }
    TFixedAssetRepository* Assets() const { return FAssets; }

    const TDeMinimisEditorFunc& Editor() const { return FEditor; }
    void SetEditor(TDeMinimisEditorFunc editor) { FEditor = std::move(editor); }
    const TDeMinimisApplicantEditorFunc& ApplicantEditor() const { return FApplicantEditor; }
    void SetApplicantEditor(TDeMinimisApplicantEditorFunc editor) { FApplicantEditor = std::move(editor); }
    void SetConfirm(TDeMinimisConfirmFunc confirm) { FConfirm = std::move(confirm); }
    void SetNextAssetConfirm(TDeMinimisConfirmFunc confirm) { FNextAssetConfirm = std::move(confirm); }
    void SetPrintProc(TDeMinimisPrintProc print) { FPrintProc = std::move(print); }
    const TEuroRateFunc& EuroRate() const { return FEuroRate; }
    void SetEuroRate(TEuroRateFunc euroRate) { FEuroRate = std::move(euroRate); }
    const QString& TaxOffice() const { return FTaxOffice; }
    void SetTaxOffice(const QString& taxOffice) { FTaxOffice = taxOffice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildButtons();
    void BuildGrid();
    void UpdateSummary();
    void ShowSummary(const QString& text);
    // The focused aid; false when none.
    bool FocusedAid(TDeMinimisAid& aid) const;
    // Reads the register into FAids; false (and the error status) when it cannot.
    bool ReadAids();

    TDeMinimisRepository* FRepository;
    TFixedAssetRepository* FAssets;
    TCompany FCompany;
    bool FCanEdit;
    QString FUser;
    TDeMinimisAids FAids;
    TGridBinding<TDeMinimisAid> FColumns;
    TAppGridView* FView = nullptr;
    QPushButton* FFromAssetsButton = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FRequestButton = nullptr;
    QPushButton* FInformationButton = nullptr;
    QPushButton* FRegisterButton = nullptr;
    QLabel* FSummary = nullptr;
    TEuroRateFunc FEuroRate;
    TDeMinimisEditorFunc FEditor;
    TDeMinimisApplicantEditorFunc FApplicantEditor;
    TDeMinimisConfirmFunc FConfirm;
    TDeMinimisConfirmFunc FNextAssetConfirm;
    TDeMinimisPrintProc FPrintProc;
    QString FTaxOffice;
};

// ---- one aid ------------------------------------------------------------------------------------

class TfrmDeMinimisAid : public TAppCodeForm {
    Q_OBJECT
public:
    // `aids` is the register (for the limit check), `assets` the cards offered for other aid.
    TfrmDeMinimisAid(QWidget* owner, TDeMinimisRepository* repository, const TDeMinimisAid& aid,
                     const TDeMinimisAids& aids, const QString& user, const TEuroRateFunc& euroRate,
                     const TFixedAssets& assets);
    ~TfrmDeMinimisAid() override;

    // Modal; on a save the aid receives the saved record (its id too) and the answer is true.
    static bool Execute(TDeMinimisRepository* repository, TDeMinimisAid& aid, const TDeMinimisAids& aids,
                        const QString& user, const TEuroRateFunc& euroRate, const TFixedAssets& assets,
                        QWidget* owner = nullptr);

    // The aid as the controls show it.
    TDeMinimisAid Aid() const;
    void Recalculate();
    bool FetchEuroRate();
    bool FetchDiscountRate();
    void UpdateInfo();
    bool Save();
    void ApplyDateMode();

    TAppDateEdit* GrantDateEdit() const { return FGrantDate; }
    QComboBox* DateModeCombo() const { return FDateMode; }
    QLabel* PaymentInfo() const { return FPaymentInfo; }
    TAppNumberEdit* OneOffEdit() const { return FOneOff; }
    TAppNumberEdit* TaxRateEdit() const { return FTaxRate; }
    TAppNumberEdit* DiscountRateEdit() const { return FDiscountRate; }
    TAppNumberEdit* ValuePlnEdit() const { return FValuePln; }
    TAppNumberEdit* EuroRateEdit() const { return FEuroRateEdit; }
    QComboBox* StateCombo() const { return FState; }
    QLineEdit* CertificateNoEdit() const { return FCertificateNo; }
    QComboBox* KindCombo() const { return FKind; }
    QComboBox* AssetCombo() const { return FAsset; }
    QCheckBox* OfficeNotifiedCheck() const { return FOfficeNotified; }
    QLabel* LimitInfo() const { return FLimitInfo; }
    QLabel* EuroInfo() const { return FValueEur; }
    QPushButton* RateButton() const { return FRateButton; }
    QPushButton* DiscountButton() const { return FDiscountButton; }
    QTabWidget* Pages() const;
    const TDeMinimisAid& SavedAid() const { return FAid; }
    const TDeMinimisRatesProvider& RatesProvider() const { return FRatesProvider; }
    void SetRatesProvider(TDeMinimisRatesProvider provider) { FRatesProvider = std::move(provider); }

private:
    void BuildAidPage(TAppGroup* tabs);
    void BuildCalculationPage(TAppGroup* tabs);
    void BuildValuePage(TAppGroup* tabs);
    void FillControls();
    void ShowDate(TAppDateEdit* edit, const QDate& date);
    void Changed();
    void UpdatePaymentInfo();

    TDeMinimisRepository* FRepository;
    TDeMinimisAid FAid;
    TDeMinimisAids FAids;
    QString FUser;
    TEuroRateFunc FEuroRate;
    TFixedAssets FAssets;
    TAppGroup* FTabs = nullptr;
    QComboBox* FKind = nullptr;
    QComboBox* FAsset = nullptr;
    QCheckBox* FOfficeNotified = nullptr;
    TAppDateEdit* FGrantDate = nullptr;
    QLineEdit* FGrantor = nullptr;
    QLineEdit* FLegalBasis = nullptr;
    QLineEdit* FAidForm = nullptr;
    QLineEdit* FDescription = nullptr;
    TAppNumberEdit* FInitialValue = nullptr;
    TAppNumberEdit* FOneOff = nullptr;
    TAppNumberEdit* FStandardRate = nullptr;
    TAppNumberEdit* FTaxRate = nullptr;
    TAppNumberEdit* FDiscountRate = nullptr;
    TAppNumberEdit* FValuePln = nullptr;
    TAppNumberEdit* FEuroRateEdit = nullptr;
    QLabel* FValueEur = nullptr;
    QLabel* FLimitInfo = nullptr;
    QComboBox* FState = nullptr;
    QLineEdit* FCertificateNo = nullptr;
    TAppDateEdit* FCertificateDate = nullptr;
    QPlainTextEdit* FNotes = nullptr;
    QPushButton* FRateButton = nullptr;
    QPushButton* FDiscountButton = nullptr;
    QComboBox* FDateMode = nullptr;
    QLabel* FPaymentInfo = nullptr;
    TDeMinimisRatesProvider FRatesProvider;
    // While code fills the controls their change handlers do nothing.
    bool FLoading = false;
    bool FSaved = false;
};

// ---- the applicant data -------------------------------------------------------------------------

class TfrmDeMinimisApplicant : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmDeMinimisApplicant(QWidget* owner, TDeMinimisRepository* repository, const TDeMinimisApplicant& applicant,
                           const TCompany& company);

    // Modal; on a save the data receive the saved record and the answer is true.
    static bool Execute(TDeMinimisRepository* repository, TDeMinimisApplicant& applicant, const TCompany& company,
                        QWidget* owner = nullptr);

    TDeMinimisApplicant Applicant() const;
    bool Save();
    // The check box of link question a) to e) (0..4); null outside.
    QCheckBox* GetLinkCheck(int index) const;
    QCheckBox* LinkCheck(int index) const { return GetLinkCheck(index); }
    QCheckBox* ReorganizationCheck(int index) const;

    const TDeMinimisApplicant& SavedApplicant() const { return FApplicant; }
    QLineEdit* CommuneEdit() const { return FCommune; }
    QLineEdit* PkdEdit() const { return FPkd; }
    QLineEdit* LinkedTaxIdsEdit() const { return FLinkedTaxIds; }
    QLineEdit* PersonEdit() const { return FPerson; }
    QComboBox* SizeCombo() const { return FSize; }
    TAppNumberEdit* LinkedAidEdit() const { return FLinkedAid; }
    QTabWidget* Pages() const;

private:
    void BuildSubjectPage(TAppGroup* tabs, const TCompany& company);
    void BuildLinksPage(TAppGroup* tabs);
    void BuildActivityPage(TAppGroup* tabs);
    void FillControls();

    TDeMinimisRepository* FRepository;
    TDeMinimisApplicant FApplicant;
    TAppGroup* FTabs = nullptr;
    QLineEdit* FCommune = nullptr;
    QLineEdit* FLegalForm = nullptr;
    QComboBox* FSize = nullptr;
    QLineEdit* FPkd = nullptr;
    QCheckBox* FPkd2007 = nullptr;
    TAppDateEdit* FFounded = nullptr;
    std::array<QCheckBox*, 5> FLinks{};
    QLineEdit* FLinkedTaxIds = nullptr;
    TAppNumberEdit* FLinkedAid = nullptr;
    std::array<QCheckBox*, 4> FReorganization{};
    QPlainTextEdit* FReorganizationNotes = nullptr;
    QCheckBox* FFishery = nullptr;
    QCheckBox* FAgriculture = nullptr;
    QCheckBox* FAidForAgriFishery = nullptr;
    QLineEdit* FSeparation = nullptr;
    QCheckBox* FSameCosts = nullptr;
    QLineEdit* FPerson = nullptr;
    QLineEdit* FPosition = nullptr;
    QLineEdit* FPhone = nullptr;
    bool FSaved = false;
};

} // namespace vendaro
