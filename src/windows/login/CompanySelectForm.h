#pragma once
// The company selection window: the user picks the company to work in, and
// may add a company or open the data of the focused one through the company
// data window. It reads nothing but the company list; every other service
// comes to it as a callback from its caller.
#include "core/Providers.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/CompanyRegistry.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace vendaro {

class TCompanyRepository;

// Opens the company data window on the record; true when the user saved it,
// the record then holding the saved company (its id filled for a new one).
using TCompanyEditFunc = std::function<bool(TCompany& company)>;
// The company data window itself (it saves the company through the repository).
using TCompanyWindowFunc =
    std::function<bool(TCompany& company, TCompanyRepository* repository, const TCompanyRegistryLookupFunc& lookup)>;

// Filled by the company data window when it is part of the program; while it
// is empty the selection window cannot add or edit companies and says so.
using CompanyWindowProvider = TProviderKey<TCompanyWindowFunc, "CompanyWindow">;

class TfrmCompanySelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompanySelect(QWidget* parent = nullptr);
    ~TfrmCompanySelect() override;

    // Runs the window on the company list of the repository, starting on the
    // incoming company; true with the chosen company in `company` on OK.
    static bool Execute(TCompanyRepository* repository, TCompany& company, const TCompanyRegistryLookupFunc& lookup,
                        const TCompanyFilterFunc& filter);
    // "NIP 123-456-78-90", or the e-mail of a revenue-records entry.
    static QString IdentityText(const TCompany& company);

    void Initialize(TCompanyRepository* repository, int preselectedId);
    void LoadCompanies(int preselectedId);
    void SelectById(int companyId);
    bool SelectedCompany(TCompany& company) const;
    void UpdateInfo();
    bool AddCompany();
    bool EditSelected();
    bool ConfirmSelection();
    void SetStatus(const QString& text, bool isError);

    const TCompanies& Companies() const { return FCompanies; }
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }
    const TCompanyEditFunc& EditCompany() const { return FEditCompany; }
    void SetEditCompany(TCompanyEditFunc func);
    const TCompanyRegistryLookupFunc& RegistryLookup() const { return FRegistryLookup; }
    void SetRegistryLookup(TCompanyRegistryLookupFunc func) { FRegistryLookup = std::move(func); }
    const TCompanyFilterFunc& Filter() const { return FFilter; }
    void SetFilter(TCompanyFilterFunc func) { FFilter = std::move(func); }
    int HiddenCount() const { return FHiddenCount; }

    QTableView* Grid() const { return grdCompanies; }
    QPushButton* NewButton() const { return btnNew; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* SelectButton() const { return btnSelect; }
    QPushButton* CancelButton() const { return btnCancel; }
    QLabel* InfoLabel() const { return lblInfo; }

private:
    void BuildLayout();
    bool RunCompanyEditor(TCompany& company, const QString& pattern);
    void ThemeChanged();
    int FocusedId() const;

    QLabel* imgLogo = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSubtitle = nullptr;
    QTableView* grdCompanies = nullptr;
    QStandardItemModel* tvCompanies = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnCancel = nullptr;

    TCompanyRepository* FRepository = nullptr;
    TCompanies FCompanies;
    TCompanyEditFunc FEditCompany;
    TCompanyRegistryLookupFunc FRegistryLookup;
    TCompanyFilterFunc FFilter;
    QList<int> FAddedIds;
    int FHiddenCount = 0;
    bool FStatusIsError = false;
};

} // namespace vendaro
