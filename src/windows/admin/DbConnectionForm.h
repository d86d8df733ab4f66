#pragma once
// The window "Połączenia z bazą danych": the saved database connections of
// one connection settings file are added, edited, tested, deleted and one of
// them chosen as the default; servers and their databases are looked up and
// the program's database created on a SQL Server. Nothing reaches the file
// until Save.
//
// Network and database work (server search, database list, connection test,
// database creation) runs on worker threads with copies of the connection and
// connections of their own; the results come back to the main thread by a
// queued call and are dropped once the window is gone (the window token).
#include "core/db/DbConnectionConfig.h"
#include "ui/framework/AppCodeForm.h"

#include <QComboBox>
#include <QDateTime>
#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QHBoxLayout;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;

namespace vendaro {

// The window token of the connection window's workers: set when the window
// is destroyed; a result that finds it set changes nothing.
class IServerSearchToken {
public:
    virtual ~IServerSearchToken() = default;
    virtual bool IsCancelled() const = 0;
    virtual void Cancel() = 0;
};

class TServerSearchToken : public IServerSearchToken {
public:
    bool IsCancelled() const override { return FCancelled.load(); }
    void Cancel() override { FCancelled.store(true); }

private:
    std::atomic<bool> FCancelled{false};
};

enum TBackgroundList { blServers, blDatabases };

// An editable drop-down that tells before it opens its list.
class TAdminDropDown : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnBeforePopup;
    void showPopup() override;
};

class TfrmDbConnection : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmDbConnection(QWidget* owner = nullptr);
    ~TfrmDbConnection() override;

    // Shows the window modally for the connection file; true when it closed
    // through a successful save.
    static bool Execute(const QString& fileName);
    // Workers started by connection windows whose results were not handled yet.
    static int ActiveBackgroundTasks();

    void LoadFromFile(const QString& fileName);
    bool Save();
    // Starts the test of the selected connection; false when it did not start
    // (the reason is in the status line). The result follows in the status line.
    bool TestConnection();
    // Starts the creation of the program's database on the selected SQL Server;
    // false when it did not start. The result follows in the status line.
    bool CreateDatabase();
    void AddConnection();
    void AddSuggestedConnection();
    void DeleteConnection();
    void SetDefaultConnection();
    void FindServers();
    void LoadDatabases();
    void SelectConnection(int index);

    QString NewDatabaseName() const;
    QString NewConnectionProvider() const;
    // The first proposal when no connection is saved: a SQLite file in the
    // program's data folder, named after the program's database.
    QString SuggestedDatabaseFile() const;

    TDbConnectionParams Connections(int index);
    int ConnectionCount() const { return int(FItems.size()); }
    const QString& FileName() const { return FFileName; }
    int SelectedIndex() const { return FSelectedIndex; }
    int DefaultIndex() const { return FDefaultIndex; }
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }
    bool IsSearchingServers() const { return FSearchingServers; }
    bool IsLoadingDatabases() const { return FLoadingDatabases; }
    bool IsTesting() const { return FTesting; }
    bool IsCreatingDatabase() const { return FCreatingDatabase; }
    // The file could not be read when it was loaded (a save keeps it aside).
    bool FileWasUnreadable() const { return FFileUnreadable; }
    // Where the last save put an unreadable file; empty when it did not.
    const QString& SetAsideFileName() const { return FSetAsideFile; }

    // Controls, as the window's code and its tests reach them.
    QLabel* lblFile = nullptr;
    QLabel* lblDefault = nullptr;
    TAppGridView* grdConnections = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSetDefault = nullptr;
    QTabWidget* pcParams = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbProvider = nullptr;
    TAdminDropDown* cbServer = nullptr;
    QPushButton* btnFindServers = nullptr;
    QSpinBox* sePort = nullptr;
    TAdminDropDown* cbDatabase = nullptr;
    QPushButton* btnBrowseDatabase = nullptr;
    QPushButton* btnCreateDatabase = nullptr;
    QCheckBox* cbWindowsAuth = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbShowPassword = nullptr;
    QLabel* lblOptionsHint = nullptr;
    QPlainTextEdit* mmOptions = nullptr;
    QPushButton* btnTest = nullptr;
    QLabel* lblStatus = nullptr;
    QComboBox* cbScale = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    enum TEditor { edtName, edtProvider, edtServer, edtPort, edtDatabase, edtWindowsAuth, edtUser, edtPassword, edtOptions };

    void BuildLayout();
    void BuildConnectionList(QWidget* content, QHBoxLayout* columns);
    void BuildParameters(QWidget* content, QHBoxLayout* columns);
    void BuildConnectionPage();
    void BuildFooter();
    void ConnectEditors();
    void ShowStatus(const QString& text, bool isError);
    void ShowFieldError(int index, QWidget* editor, const QString& text);
    void StoreEditors();
    void LoadEditors();
    void EditorChange(TEditor editor);
    void ServerConfirmed();
    void DatabaseDropDown();
    void GridRowFocused();
    void UpdateControls();
    void RefreshList();
    void RefreshRow(int index);
    void RefreshHeader();
    QString UniqueConnectionName(const QString& base) const;
    bool ValidateConnections();
    QString CurrentProvider() const;
    void BrowseDatabase();
    void ScaleChosen(int index);
    void StartBackgroundList(TBackgroundList kind, const TDbConnectionParams& params);
    void ServersFound(const QString& provider, const QStringList& list, bool success, const QString& error);
    void DatabasesLoaded(const TDbConnectionParams& params, const QStringList& list, bool success, const QString& error);
    void ConnectionTested(const TDbConnectionParams& params, bool connected, bool databaseMissing, const QString& error);
    void DatabaseCreated(const TDbConnectionParams& params, const QString& name, bool success, bool existed,
                         const QString& error);
    bool IsSameServer(const TDbConnectionParams& params) const;
    void SetBusyCursor(bool busy);

    QString FFileName;
    std::vector<TDbConnectionParams> FItems;
    int FDefaultIndex = -1;
    int FSelectedIndex = -1;
    bool FUpdating = false;
    bool FListUpdating = false;
    bool FStatusIsError = false;
    std::shared_ptr<IServerSearchToken> FSearchToken;
    bool FSearchingServers = false;
    bool FLoadingDatabases = false;
    bool FTesting = false;
    bool FCreatingDatabase = false;
    bool FLoadingScale = false;
    bool FFileUnreadable = false;
    qint64 FFileSize = -1;
    QDateTime FFileTime;
    QString FSetAsideFile;
    QString FConfirmedServer;
    QStandardItemModel* FModel = nullptr;
};

} // namespace vendaro
