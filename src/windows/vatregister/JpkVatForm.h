#pragma once
// "Ewidencja VAT i JPK_VAT": the VAT register of one month of the chosen
// company (its entries, totals and the register commands) and the company's
// JPK_VAT files of that month or year. The window holds no SQL: everything
// goes through one JPK_VAT service, which the opener ties to the window.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSubmission.h"
#include "tax/vatregister/VatRegisterTypes.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/jpkvat/JpkVatDeclarationForm.h"

#include <functional>
#include <optional>

class QComboBox;
class QSpinBox;

namespace vendaro {

class TAppElidedLabel;
class TAppGridSearch;
class TAppGridView;
class TJpkVatService;

// Replaces the entry editor: true when the entry was saved (it then holds
// the saved values).
using TVatEntryEditor = std::function<bool(TVatRegisterEntry& entry)>;
// Replaces the declaration window: true to go on with the file.
using TJpkVatDeclarationEditor = std::function<bool(TJpkVatRequest& request)>;

class TfrmJpkVat : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmJpkVat(QWidget* owner = nullptr);
    ~TfrmJpkVat() override;

    // The modal window over a service the caller keeps.
    static void Execute(TJpkVatService* service, const TCompany& company, const TUser& user, bool canSend,
                        QWidget* owner = nullptr);

    // Binds the service and loads the month before the date (today when invalid).
    void Initialize(TJpkVatService* service, const TCompany& company, const TUser& user, const QDate& date = {});
    void LoadPeriod(int year, int month);
    // Caption and hint of the status line; the error colour for errors.
    void SetStatus(const QString& text, bool isError);
    static bool TryParseAmount(const QString& text, Money& amount);

    // --- the register tab
    bool ImportInvoices();
    // Index in Entries() of the focused row, -1 for none.
    int SelectedEntryIndex() const;
    bool SelectEntry(int index);
    bool AddEntry(TVatRegisterKind kind);
    bool EditEntry(int index);
    // No question here: the button asks.
    bool DeleteEntry(int index);
    void EditPayments();
    bool ReconcileWithKsef();
    bool PrintRegister();
    // What the month's declaration gives, for the totals line.
    static QString DeclarationSummaryText(const TJpkVatRequest& request);

    // --- state
    const TVatRegisterEntries& Entries() const { return FEntries; }
    const TJpkVatSubmissions& Submissions() const { return FSubmissions; }
    int Year() const { return FYear; }
    int Month() const { return FMonth; }
    TJpkEnvironment Environment() const { return FEnvironment; }
    void SetEnvironment(TJpkEnvironment environment) { FEnvironment = environment; }
    const TJpkSendSettings& SendSettings() const { return FSendSettings; }
    // Stores a copy, sends to production and refreshes the file commands.
    void SetSendSettings(const TJpkSendSettings& settings);
    TJpkVatAuthMethod AuthMethod() const { return FSendSettings.AuthMethod; }
    // jamNone is ignored.
    void SetAuthMethod(TJpkVatAuthMethod method);
    bool CanSend() const { return FCanSend; }
    void SetCanSend(bool canSend);
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }

    // --- hooks: replace the dialogs (all empty in the program)
    TVatEntryEditor EntryEditor;
    std::function<void()> PaymentsEditor;
    TJpkVatDeclarationEditor DeclarationEditor;
    TJpkVatPrinter Printer;
    std::function<void()> ReconciliationViewer;
    std::function<bool(const QString& question)> KsefErrorsConfirm;

    // --- controls
    QSpinBox* YearEdit() const { return edYear; }
    QComboBox* MonthCombo() const { return cbMonth; }
    TAppElidedLabel* PeriodInfoLabel() const { return lblPeriodInfo; }
    TAppElidedLabel* TotalsLabel() const { return lblTotals; }
    TAppElidedLabel* StatusLine() const { return lblStatus; }
    TAppGridView* EntriesView() const { return tvEntries; }
    TAppGroup* TabsGroup() const { return grpTabs; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }

protected:
    void ThemeChanged() override;

private:
    void BuildPeriodBar();
    void BuildEntriesTab();
    void BuildFilesTab();
    void BuildEntryColumns();
    void PeriodChanged();
    // The period line; `entries` gets the month's entries when the request read them.
    QString PeriodInformation(std::optional<TVatRegisterEntries>& entries);
    void FillEntries();
    bool EditEntryRecord(TVatRegisterEntry entry);
    void ConfirmDeleteEntry();
    bool IsCashMethod();
    void UpdateEntryCommands();
    // Runs a command that changes data; the module's failures go to the status line.
    bool RunAction(const std::function<void()>& action, const QString& successText);

    TAppGridSearch* FGridSearch = nullptr;
    TJpkVatService* FService = nullptr;
    TCompany FCompany;
    TUser FUser;
    int FYear = 0;
    int FMonth = 0;
    TVatRegisterEntries FEntries;
    QString FDeclarationText;
    TJpkVatSubmissions FSubmissions;
    TJpkSendSettings FSendSettings;
    TJpkEnvironment FEnvironment = jgeProduction;
    bool FLoading = false;
    bool FCanSend = false;
    bool FStatusIsError = false;

    QSpinBox* edYear = nullptr;
    QComboBox* cbMonth = nullptr;
    TAppGroup* pnlPeriod = nullptr;
    TAppElidedLabel* lblPeriodInfo = nullptr;
    TAppElidedLabel* lblStatus = nullptr;
    QPushButton* btnReconcile = nullptr;
    TAppGroup* grpTabs = nullptr;
    TAppGroup* tabEntries = nullptr;
    TAppGroup* tabFiles = nullptr;
    TAppGridView* tvEntries = nullptr;
    TAppElidedLabel* lblTotals = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnNewSale = nullptr;
    QPushButton* btnNewPurchase = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDeleteEntry = nullptr;
    QPushButton* btnPayments = nullptr;
    QPushButton* btnPrintRegister = nullptr;
};

} // namespace vendaro
