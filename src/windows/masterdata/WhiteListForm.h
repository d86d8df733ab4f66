#pragma once
// The VAT white list kept from the ministry's daily flat file: the state of
// the day's file, its download in the background with progress and cancel, a
// manual check of a NIP and account, and the history of checks. Works only
// through the white-list service (one for the whole run) and its repository.
#include "masterdata/whitelist/WhiteListService.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TAppGridSearch;

// Shared with the running download's callbacks: they look at Alive before
// they touch the window. Written and read on the main thread only.
struct TWhiteListFormToken {
    bool Alive = true;
};

using TWhiteListConfirmFunc = std::function<bool(const QString& question)>;

// The function key of the window's main-window command, and what the command
// says when the program has no white-list service.
inline const QString kWhiteListFunctionKey = QStringLiteral("WHITE_LIST");
inline const QString kWhiteListUnavailableText =
    QStringLiteral("Biała lista nie jest dostępna - brak połączenia z bazą danych.");

class TfrmWhiteList : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmWhiteList(QWidget* owner = nullptr);
    ~TfrmWhiteList() override;

    // Modal: builds, initialises, shows and frees the window.
    static void Execute(TWhiteListService* service, bool canCheck);

    void Initialize(TWhiteListService* service, bool canCheck);
    void RefreshFileInfo();
    bool DownloadFile(bool background);
    bool CheckContractor();
    void LoadHistory();
    void SetCheckData(const QString& nip, const QString& account, const QDate& date, const QString& reference);
    void SetHistoryFilter(const QString& nip, const QDate& from, const QDate& to);

    const TWhiteListChecks& Checks() const { return FChecks; }
    bool CanCheck() const { return FCanCheck; }
    QString CheckResultText() const;
    int CheckResultKind() const { return FCheckResultKind; }
    QString FileInfoText() const;
    bool FileInfoIsWarning() const { return FFileInfoWarning; }

    QLabel* FileInfoLabel() const { return FFileInfo; }
    QLabel* CheckResultLabel() const { return FCheckResult; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QPushButton* DownloadButton() const { return FDownloadButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QPushButton* CheckButton() const { return FCheckButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QLineEdit* NipEdit() const { return FNip; }
    QLineEdit* AccountEdit() const { return FAccount; }
    TAppDateEdit* DayEdit() const { return FDay; }
    QLineEdit* ReferenceEdit() const { return FReference; }
    QLineEdit* HistoryNipEdit() const { return FHistoryNip; }
    TAppDateEdit* FromEdit() const { return FFrom; }
    TAppDateEdit* ToEdit() const { return FTo; }
    QTableView* HistoryView() const { return FHistory; }
    QTimer* RefreshTimer() const { return FRefreshTimer; }

    // Asks a Yes/No question; the window's own asks with "Pobierz" for Yes.
    TWhiteListConfirmFunc Confirm;

    static constexpr int RefreshIntervalMs = 15000;

protected:
    bool CanClose() override;
    void ThemeChanged() override;

private:
    QDate Today() const;
    QDate ActionDay() const;
    void UpdateButtons();
    void ShowStatus(const QString& text, bool isError);
    void ShowCheckResult(const QString& text, int kind);
    void PaintFileInfo();
    void Complete(const TWhiteListDownloadResult& result);

    TWhiteListService* FService = nullptr;
    bool FCanCheck = false;
    TWhiteListChecks FChecks;
    std::unique_ptr<TGridBinding<TWhiteListCheck>> FColumns;
    bool FStatusError = false;
    int FCheckResultKind = 0;
    bool FFileInfoWarning = false;
    std::shared_ptr<TWhiteListFormToken> FToken;
    QTimer* FRefreshTimer = nullptr;
    TAppGridSearch* FGridSearch = nullptr;

    QLabel* FFileInfo = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FDownloadButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QLineEdit* FNip = nullptr;
    QLineEdit* FAccount = nullptr;
    TAppDateEdit* FDay = nullptr;
    QLineEdit* FReference = nullptr;
    QPushButton* FCheckButton = nullptr;
    QLabel* FCheckResult = nullptr;
    QLineEdit* FHistoryNip = nullptr;
    TAppDateEdit* FFrom = nullptr;
    TAppDateEdit* FTo = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QTableView* FHistory = nullptr;
};

} // namespace vendaro
