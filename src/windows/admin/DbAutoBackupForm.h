#pragma once
// The automatic backup in front of the user: the small window that makes one
// copy on a worker thread and closes itself after a clean success, and the
// prompts around it (whether a copy is due, the copy when the program closes,
// the extra close option "Utwórz kopię bazy i zamknij", the reminder for
// administrators at start, and the log lines of every run).
#include "core/admin/DbAutoBackup.h"
#include "core/db/DbConnectionConfig.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppExitGuard.h"

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vendaro {

class TProgramParameters;

enum TAutoBackupStatusKind { abkInfo = 0, abkSuccess = 1, abkWarning = 2, abkError = 3 };

// The window token of the automatic backup window's worker.
class IDbAutoBackupToken {
public:
    virtual ~IDbAutoBackupToken() = default;
    virtual bool IsReleased() const = 0;
    virtual void Release() = 0;
};

class TDbAutoBackupToken : public IDbAutoBackupToken {
public:
    bool IsReleased() const override { return FReleased.load(); }
    void Release() override { FReleased.store(true); }

private:
    std::atomic<bool> FReleased{false};
};

// The open database of the running program: true with its connection
// settings and program parameters while one is open. The parameters stay
// owned by the caller.
using TDbCloseBackupContextFunc = std::function<bool(TDbConnectionParams& params, TProgramParameters*& parameters)>;

class TfrmDbAutoBackup : public TAppCodeForm {
    Q_OBJECT
public:
    // How long the window stays after a clean success before it closes itself.
    static int CloseDelayMs;

    explicit TfrmDbAutoBackup(QWidget* owner = nullptr);
    ~TfrmDbAutoBackup() override;

    // Makes one copy with its window, shown modally; the result of the copy.
    static TDbAutoBackupResult Execute(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings);

    void Prepare(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings);
    void Start();
    void SetStatus(const QString& text, TAutoBackupStatusKind kind);

    bool IsBusy() const { return FBusy; }
    bool IsFinished() const { return FFinished; }
    const TDbAutoBackupResult& BackupResult() const { return FResult; }
    QString StatusText() const;
    TAutoBackupStatusKind StatusKind() const { return FStatusKind; }
    QString InfoText() const;

    QLabel* lblInfo = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* tmrClose = nullptr;

    // Escape: refused with the waiting message while the copy runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool CanClose() override;
    void ThemeChanged() override;

private:
    void Finish(const TDbAutoBackupResult& result);
    void UpdateState();

    TDbConnectionParams FParams;
    TDbAutoBackupSettings FSettings;
    TDbAutoBackupResult FResult;
    bool FBusy = false;
    bool FFinished = false;
    TAutoBackupStatusKind FStatusKind = abkInfo;
    std::shared_ptr<IDbAutoBackupToken> FToken;
};

// The prompts of the automatic backup. Everything runs on the main thread;
// the copy itself runs on the window's worker.
class TDbAutoBackupUI {
public:
    // Reads the settings and decides whether a copy is due now. False when the
    // database kind has no automatic backup, there are no program parameters
    // or the settings cannot be read (logged).
    static bool CheckDue(const TDbConnectionParams& params, const TProgramParameters* parameters,
                         TDbAutoBackupSettings& settings, bool& due);
    static void LogResult(const TDbAutoBackupResult& result, const QString& caption);
    // The copy at close, when `allowed` (an administrator is logged in) and a
    // copy is due; true when a copy was made.
    static bool RunIfDue(const TDbConnectionParams& params, const TProgramParameters* parameters, bool allowed);
    // The action of the close option: makes a copy; true when the program may close.
    static bool RunAtClose(const TDbConnectionParams& params, const TProgramParameters* parameters);
    // The close option of the close question (the main window puts it into
    // AppExitCloseOptionProvider); offered only when no copy is due anyway.
    static TAppExitCloseOption CloseOption(TDbCloseBackupContextFunc context);
    // The reminder at start for an administrator; true when it was shown.
    static bool RemindIfDue(const TDbConnectionParams& params, const TProgramParameters* parameters);
};

} // namespace vendaro
