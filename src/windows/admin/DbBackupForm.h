#pragma once
// The window "Kopia i odtworzenie bazy danych": backs up the database of one
// connection, shows its backups and restores one of them. A SQLite database
// is copied into ZIP archives in a folder of this computer; a SQL Server
// database into the server's own backup files, or into verified ZIP archives
// when the server runs on this computer and the program parameters ask for
// them (or the folder is on a network drive).
//
// Every operation runs on a worker thread with copies of the connection and
// the folders; the window shows a moving progress bar, cannot be closed until
// the operation ends, and applies what comes back only while it exists.
#include "core/admin/DbAutoBackup.h"
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"
#include "ui/framework/AppCodeForm.h"

#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;

namespace vendaro {

enum TBackupStatusKind { bskInfo, bskSuccess, bskWarning, bskError };
enum TBackupOperation { boNone, boLoad, boBackup, boRestore };

// Releases the program's connections (and its lock of a SQLite file) before a
// restore; false when they stay open.
using TDbReleaseDatabaseFunc = std::function<bool()>;
// The signature of TfrmDbBackup::Execute (a test or a caller may put its own).
using TDbBackupExecuteFunc = std::function<bool(const TDbConnectionParams& params, TDbReleaseDatabaseFunc release)>;
// The work of one operation, run on the worker: its kind and message.
using TDbBackupWork = std::function<std::pair<TBackupStatusKind, QString>(const TDbMaintenanceProgress& progress)>;

// The window token of the backup window's workers.
class IDbBackupToken {
public:
    virtual ~IDbBackupToken() = default;
    virtual bool IsReleased() const = 0;
    virtual void Release() = 0;
};

class TDbBackupToken : public IDbBackupToken {
public:
    bool IsReleased() const override { return FReleased.load(); }
    void Release() override { FReleased.store(true); }

private:
    std::atomic<bool> FReleased{false};
};

class TfrmDbBackup : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmDbBackup(QWidget* owner = nullptr);
    ~TfrmDbBackup() override;

    // Shows the window for the connection; true when a restore succeeded in it.
    // `releaseDatabase` (may be empty) is called before a restore starts.
    static bool Execute(const TDbConnectionParams& params, TDbReleaseDatabaseFunc releaseDatabase = {});
    // The backup command of the running program. `releaseDatabase` closes the
    // program's connections (empty: nothing to close), `restart` restarts the
    // program (empty: the caller restarts it by the result), `execute` is
    // called in place of Execute when given. After the window: a restore is
    // logged for `user` and the user told. True when the program has to
    // restart: the database was restored or its connections were released.
    static bool ExecuteForProgram(const TDbConnectionParams& params, const QString& user,
                                  TDbReleaseDatabaseFunc releaseDatabase, std::function<void()> restart = {},
                                  TDbBackupExecuteFunc execute = {});

    // "512 KB", "1,5 MB", "2,0 GB".
    static QString FormatBackupSize(qint64 bytes);

    void LoadDatabase(const TDbConnectionParams& params);
    bool StartBackup();
    bool StartRestore();
    void RefreshHistory();
    void SetStatus(const QString& text, TBackupStatusKind kind);
    void SetReleaseDatabase(TDbReleaseDatabaseFunc release) { FReleaseDatabase = std::move(release); }

    const TDbConnectionParams& Params() const { return FParams; }
    const TDbReleaseDatabaseFunc& ReleaseDatabase() const { return FReleaseDatabase; }
    const QList<TDbBackupInfo>& History() const { return FHistory; }
    bool IsBusy() const { return FOperation != boNone; }
    TBackupOperation Operation() const { return FOperation; }
    bool Restored() const { return FRestored; }
    QString StatusText() const;
    TBackupStatusKind StatusKind() const { return FStatusKind; }
    const TDbZipMode& ZipMode() const { return FZipMode; }

    // Controls, as the window's code and its tests reach them.
    QLabel* lblSubtitle = nullptr;
    QLineEdit* edBackupDirectory = nullptr;
    QPushButton* btnBackupDirectory = nullptr;
    QPushButton* btnBackup = nullptr;
    QLabel* lblBackupHint = nullptr;
    TAppGridView* grdHistory = nullptr;
    QLineEdit* edRestoreFile = nullptr;
    QPushButton* btnRestoreFile = nullptr;
    QCheckBox* chkConfirmRestore = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnRefresh = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnClose = nullptr;

public:
    // Escape: refused with the waiting message while an operation runs.
    void reject() override;

protected:
    bool CanClose() override;
    void ThemeChanged() override;

private:
    // What a worker hands back.
    struct TWorkResult {
        TBackupOperation Operation = boNone;
        TBackupStatusKind Kind = bskError;
        QString Text;
        QList<TDbBackupInfo> History;
        bool HistoryRead = false;
        QString BackupDirectory;
        TDbZipMode ZipMode;
    };

    void BuildLayout();
    bool IsReady() const;
    bool IsSqlite() const;
    bool CheckLocalFolder();
    void RunInBackground(TBackupOperation operation, const QString& text, TDbBackupWork work);
    void FinishOperation(const TWorkResult& result);
    void UpdateControls();
    void UpdateHints();
    void FillHistory();
    void HistoryRowFocused();
    void SetEmptyText(const QString& text);

    TDbConnectionParams FParams;
    QList<TDbBackupInfo> FHistory;
    TBackupOperation FOperation = boNone;
    bool FRestored = false;
    std::shared_ptr<IDbBackupToken> FToken;
    TBackupStatusKind FStatusKind = bskInfo;
    TDbReleaseDatabaseFunc FReleaseDatabase;
    TDbZipMode FZipMode;
    QStandardItemModel* FModel = nullptr;
    QString FEmptyText;
};

} // namespace vendaro
