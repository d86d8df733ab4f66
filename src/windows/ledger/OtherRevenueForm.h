#pragma once
// One other-revenue document: its number, day, kind, description, amount,
// payer and notes, with a line that tells the first problem while the user
// types and where the revenue goes in the KPiR. Read-only without the right.
#include "ledger/otherrevenue/OtherRevenue.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TOtherRevenueRepository;

class TfrmOtherRevenue : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmOtherRevenue(QWidget* owner = nullptr);

    // Modal; true when saved, the caller's record then holding the stored values.
    static bool Execute(TOtherRevenueRepository* repository, TOtherRevenue& revenue, const TCompany& company,
                        bool canEdit);

    void Initialize(TOtherRevenueRepository* repository, const TOtherRevenue& revenue, const TCompany& company,
                    bool canEdit);
    TOtherRevenue EditedRevenue() const;
    void UpdateInfo();
    bool SaveRevenue();
    void SetStatus(const QString& text, bool isError = false);

    const TOtherRevenue& Revenue() const { return FRevenue; }
    bool Saved() const { return FSaved; }
    QString InfoText() const;
    QLineEdit* DocumentNoEdit() const { return edDocumentNo; }
    TAppDateEdit* DateEdit() const { return deDate; }
    QComboBox* KindCombo() const { return cbKind; }
    QLineEdit* DescriptionEdit() const { return edDescription; }
    QLineEdit* AmountEdit() const { return edAmount; }
    QLineEdit* PayerEdit() const { return edPayer; }
    QLineEdit* NotesEdit() const { return edNotes; }
    QPushButton* SaveButton() const { return btnSave; }

protected:
    void ThemeChanged() override;

private:
    void ShowRevenue();
    void DataChange();

    TOtherRevenueRepository* FRepository = nullptr;
    TCompany FCompany;
    bool FCanEdit = false;
    TOtherRevenue FRevenue;
    bool FLoading = false;
    bool FSaved = false;
    bool FInfoIsWarning = false;
    QLineEdit* edDocumentNo = nullptr;
    TAppDateEdit* deDate = nullptr;
    QComboBox* cbKind = nullptr;
    QLineEdit* edDescription = nullptr;
    QLineEdit* edAmount = nullptr;
    QLineEdit* edPayer = nullptr;
    QLineEdit* edNotes = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnSave = nullptr;
};

} // namespace vendaro
