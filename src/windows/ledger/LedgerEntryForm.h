#pragma once
// The editor of one entry of the KPiR or of the revenue record: a new or a
// stored manual entry in every field, or an entry posted from a document,
// whose date, numbers, contractor and amounts stay the document's. The store
// checks and saves; the editor holds only the layout and what may be changed.
#include "ledger/model/LedgerModel.h"
#include "masterdata/owners/Owner.h"
#include "sales/invoices/ProjectChoice.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/widgets/AppDocumentScans.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppNumberEdit;
class TLedgerRepository;

class TfrmLedgerEntry : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmLedgerEntry(QWidget* owner, TLedgerRepository* repository, const TLedgerEntry& entry, const QString& login,
                    bool canEdit);

    // Modal; true when saved, the caller's entry then holding the stored one.
    // Without the right to change and without scans it serves as a viewer.
    static bool Execute(TLedgerRepository* repository, TLedgerEntry& entry, const QString& login, bool canEdit,
                        TAppDocumentScansPtr scans);
    // The document archive's link of KPiR entries of the company; empty
    // while the archive has not filled its slot.
    static TAppDocumentScansPtr LedgerEntryScans(int companyId, int pendingDocumentId = 0);

    bool Save();
    TLedgerEntry EditedEntry() const;

    const TLedgerEntry& Entry() const { return FEntry; }
    bool WasSaved() const { return FWasSaved; }
    TAppDocumentScanButton* ScanButton() const { return FScanButton; }
    TAppDocumentScansPtr Scans() const { return FScans; }
    void SetScans(TAppDocumentScansPtr scans);
    TAppDateEdit* EventDateEdit() const { return FEventDate; }
    TAppDateEdit* EntryDateEdit() const { return FEntryDate; }
    QLineEdit* KsefNumberEdit() const { return FKsefNumber; }
    QLineEdit* DocumentNoEdit() const { return FDocumentNo; }
    QLineEdit* TaxIdEdit() const { return FTaxId; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    QLineEdit* NotesEdit() const { return FNotes; }
    TAppNumberEdit* SalesEdit() const { return FSales; }
    TAppNumberEdit* OtherCostsEdit() const { return FOtherCosts; }
    TAppNumberEdit* GoodsEdit() const { return FGoods; }
    const QList<TAppNumberEdit*>& RateEdits() const { return FRates; }
    const QList<Money>& RateValues() const { return FRateValues; }
    QLabel* TotalsLabel() const { return FTotals; }
    QLabel* InfoLabel() const { return FInfo; }
    QComboBox* OwnerCombo() const { return FOwner; }
    bool OwnerVisible() const { return FOwnerVisible; }
    QCheckBox* AssetSaleCheck() const { return FAssetSale; }
    const TOwners& Owners() const { return FOwners; }
    QComboBox* ProjectCombo() const { return FProject; }
    const TProjectChoices& Projects() const { return FProjects; }
    bool ProjectVisible() const { return FProjectVisible; }
    QCheckBox* OwnMarkupCheck() const { return FOwnMarkup; }
    TAppNumberEdit* MarkupEdit() const { return FMarkup; }
    QPushButton* SaveButton() const { return FSaveButton; }

    // The event date when it may be changed, else the description.
    QWidget* InitialFocusControl() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool IsBook() const { return FEntry.Kind == lkBook; }
    bool IsManual() const { return FEntry.Source == lsManual; }
    // A panel of the row whose fields carry their captions above them.
    TAppGroup* AddColumn(const char* name, TAppGroup* row);
    void BuildDocumentGroup();
    void BuildPartnerAndProject(TAppGroup* group);
    void BuildAmountsGroup();
    void BuildRatesGroup();
    void BuildFooter();
    void LoadEntry();
    void LoadChoices();
    void ApplyReadOnly();
    void UpdateTotals();
    void ReadAmounts(TLedgerEntry& entry) const;

    TLedgerRepository* FRepository = nullptr;
    TLedgerEntry FEntry;
    QString FLogin;
    bool FCanEdit = false;
    bool FWasSaved = false;
    bool FLoading = false;
    TAppDocumentScansPtr FScans;

    TAppDateEdit* FEventDate = nullptr;
    TAppDateEdit* FEntryDate = nullptr;
    QLineEdit* FKsefNumber = nullptr;
    QLineEdit* FDocumentNo = nullptr;
    QLineEdit* FTaxId = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FAddress = nullptr;
    QLineEdit* FDescription = nullptr;
    TAppNumberEdit* FSales = nullptr;
    TAppNumberEdit* FOther = nullptr;
    TAppNumberEdit* FGoods = nullptr;
    TAppNumberEdit* FIncidental = nullptr;
    TAppNumberEdit* FSalaries = nullptr;
    TAppNumberEdit* FOtherCosts = nullptr;
    QLineEdit* FFreeText = nullptr;
    TAppNumberEdit* FFreeAmount = nullptr;
    QLineEdit* FResearchText = nullptr;
    TAppNumberEdit* FResearchAmount = nullptr;
    QList<TAppNumberEdit*> FRates;
    QList<Money> FRateValues;
    QLineEdit* FNotes = nullptr;
    QLabel* FTotals = nullptr;
    QLabel* FInfo = nullptr;
    TOwners FOwners;
    QComboBox* FOwner = nullptr;
    bool FOwnerVisible = false;
    QCheckBox* FAssetSale = nullptr;
    TProjectChoices FProjects;
    QComboBox* FProject = nullptr;
    QCheckBox* FOwnMarkup = nullptr;
    TAppNumberEdit* FMarkup = nullptr;
    bool FProjectVisible = false;
    QPushButton* FSaveButton = nullptr;
    TAppDocumentScanButton* FScanButton = nullptr;
};

} // namespace vendaro
