// The connection manager's editors and their reactions, the grid and header
// of connections, and adding, removing and choosing the default connection.
#include "windows/admin/DbConnectionForm.h"
#include "windows/admin/DbConnectionFormInternal.h"
#include "core/AppDataDirectory.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/ProgramTitle.h"
#include "core/admin/DbConnectionFileGuard.h"
#include "core/admin/SqlCompact.h"
#include "core/db/Database.h"
#include "core/db/DbMaintenance.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/admin/AdminBackground.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vendaro {

using namespace dbconnectionform;

// ---- editors ------------------------------------------------------------------------

QString TfrmDbConnection::CurrentProvider() const { return cbProvider->currentText(); }

// Copies the editors into the selected item of FItems. The other methods call it before they move
// the selection or read the list, so typed text is not lost. It does nothing while FUpdating is
// set, because LoadEditors then has the editors half filled and they would overwrite the item with
// a mix of two connections.
void TfrmDbConnection::StoreEditors()
{
    if (FUpdating || FSelectedIndex < 0 || FSelectedIndex >= int(FItems.size()))
        return;
    TDbConnectionParams& p = FItems[size_t(FSelectedIndex)];
    p.Name = edName->text().trimmed();
    p.Provider = CurrentProvider();
    p.Server = cbServer->currentText().trimmed();
    p.Port = sePort->value();
    p.Database = cbDatabase->currentText().trimmed();
    p.UserName = edUser->text().trimmed();
    // Unlike the texts around it, the password is not trimmed: leading or trailing spaces may
    // belong to it.
    p.Password = edPassword->text();
    // The box can stay ticked after a change to a kind without Windows sign-in, where it is
    // hidden; the second condition stores false then.
    p.WindowsAuthentication = cbWindowsAuth->isChecked() && TdmDatabase::SupportsWindowsAuthentication(p.Provider);
    p.SpecificOptions = mmOptions->toPlainText().trimmed();
}

// The reverse of StoreEditors. Without a valid selection a default-constructed connection fills
// the editors, which clears out what the previous one left there.
void TfrmDbConnection::LoadEditors()
{
    FUpdating = true;
    const bool selected = FSelectedIndex >= 0 && FSelectedIndex < int(FItems.size());
    const TDbConnectionParams p = selected ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    edName->setText(p.Name);
    int kind = -1;
    if (!p.Provider.isEmpty()) {
        // MatchFixedString ignores letter case, so a kind spelled differently in the file still
        // finds its entry, and the next StoreEditors saves the spelling of the list.
        kind = cbProvider->findText(p.Provider, Qt::MatchFixedString);
        if (kind < 0) {
            // A kind from a file written elsewhere is shown and saved back as it is.
            cbProvider->addItem(p.Provider);
            kind = cbProvider->count() - 1;
        }
    }
    cbProvider->setCurrentIndex(kind);
    // The old lists belong to another connection. SetDropDownItems keeps the text of the box, so
    // the new text has to be set after it.
    SetDropDownItems(cbServer, {});
    cbServer->setEditText(p.Server);
    sePort->setValue(p.Port);
    SetDropDownItems(cbDatabase, {});
    cbDatabase->setEditText(p.Database);
    cbWindowsAuth->setChecked(p.WindowsAuthentication);
    edUser->setText(p.UserName);
    edPassword->setText(p.Password);
    mmOptions->setPlainText(p.SpecificOptions);
    // The loaded server counts as confirmed, so leaving the field unchanged does not make
    // ServerConfirmed ask for databases.
    FConfirmedServer = p.Server;
    FUpdating = false;
    UpdateControls();
}

// Any index outside the list means "no selection" and becomes -1.
void TfrmDbConnection::SelectConnection(int index)
{
    // Must come before FSelectedIndex changes; later, the text of the old connection would be
    // written into the new one.
    StoreEditors();
    if (index < 0 || index >= int(FItems.size()))
        index = -1;
    FSelectedIndex = index;
    // Moving the current row can call back into GridRowFocused, which returns while this flag is
    // set.
    FListUpdating = true;
    if (index >= 0)
        grdConnections->setCurrentIndex(FModel->index(index, colName));
    else {
        grdConnections->clearSelection();
        grdConnections->setCurrentIndex(QModelIndex());
    }
    FListUpdating = false;
    LoadEditors();
}

// Writes an edit through to the item at once, then to its grid row and to the header, which shows
// the name when the edited connection is the default.
void TfrmDbConnection::EditorChange(TEditor editor)
{
    if (FUpdating || FSelectedIndex < 0)
        return;
    StoreEditors();
    RefreshRow(FSelectedIndex);
    RefreshHeader();
    if (editor == edtProvider) {
        // Servers and databases found for the previous kind no longer apply. Their lists are
        // emptied while the typed texts stay, and handlers that run meanwhile return because of
        // FUpdating.
        FUpdating = true;
        SetDropDownItems(cbServer, {});
        SetDropDownItems(cbDatabase, {});
        FUpdating = false;
        UpdateControls();
        // SQL Server Compact is a Windows library: say so at once.
        QString reason;
        if (TdmDatabase::IsSqlCompactProvider(CurrentProvider()) && !ActivateSqlCompact(reason))
            ShowStatus(reason, true);
    } else if (editor == edtWindowsAuth) {
        FUpdating = true;
        // The databases were listed under the other way of signing in. The emptied list makes
        // DatabaseDropDown fetch it again at the next opening.
        SetDropDownItems(cbDatabase, {});
        FUpdating = false;
        UpdateControls();
    }
}

// Reacts when the server text is final, not to each letter. With "A" confirmed, confirming "A"
// again does nothing; "B" empties the database list and loads that of "B". An empty server just
// empties the list.
void TfrmDbConnection::ServerConfirmed()
{
    if (FUpdating || FSelectedIndex < 0)
        return;
    const QString server = cbServer->currentText().trimmed();
    if (server == FConfirmedServer)
        return;
    // Remembered before the load starts, so a repeated confirmation of the same text does not
    // start another.
    FConfirmedServer = server;
    FUpdating = true;
    SetDropDownItems(cbDatabase, {});
    FUpdating = false;
    if (!server.isEmpty() && TdmDatabase::SupportsDatabaseList(CurrentProvider()))
        LoadDatabases();
}

void TfrmDbConnection::DatabaseDropDown()
{
    // A filled list is reused until something empties it, and a load already running is not
    // doubled.
    if (FSelectedIndex < 0 || cbDatabase->count() > 0 || FLoadingDatabases)
        return;
    if (!cbServer->currentText().trimmed().isEmpty() && TdmDatabase::SupportsDatabaseList(CurrentProvider()))
        LoadDatabases();
}

void TfrmDbConnection::GridRowFocused()
{
    if (FUpdating || FListUpdating)
        return;
    const QModelIndex current = grdConnections->currentIndex();
    if (!current.isValid())
        return;
    // The number column counts from 1: a row showing 3 selects index 2. An unfilled cell reads as
    // 0 and is skipped, and the row already selected is left alone so its editors are not
    // reloaded.
    const int nr = FModel->data(FModel->index(current.row(), colNr)).toInt();
    if (nr > 0 && nr != FSelectedIndex + 1)
        SelectConnection(nr - 1);
}

// Works out the state of the controls from the selection, the busy flags and the kind of database.
// It has to be called again after any of these changes.
void TfrmDbConnection::UpdateControls()
{
    const bool selected = FSelectedIndex >= 0;
    const QString kind = CurrentProvider();
    const bool fileKind = TdmDatabase::IsFileProvider(kind);
    for (QWidget* w : std::initializer_list<QWidget*>{edName, cbProvider, cbServer, sePort, cbDatabase, cbWindowsAuth,
                                                      mmOptions})
        w->setEnabled(selected);
    btnDelete->setEnabled(selected);
    btnTest->setEnabled(selected && !FTesting);
    btnCreateDatabase->setEnabled(selected && !FCreatingDatabase);
    btnSetDefault->setEnabled(selected && FSelectedIndex != FDefaultIndex);
    btnFindServers->setEnabled(selected && !FSearchingServers && TdmDatabase::SupportsServerList(kind));

    btnCreateDatabase->setVisible(IsSqlServerProvider(kind));
    btnCreateDatabase->setToolTip(
        Format("Utwórz bazę danych programu (%s) na serwerze SQL Server", NewDatabaseName()));
    // A database in a file is chosen in a file dialog; it has no server,
    // port or sign-in.
    btnBrowseDatabase->setVisible(fileKind || kind.isEmpty());
    btnBrowseDatabase->setEnabled(selected);
    // Has to follow the loop above, which enables both controls for any selected connection.
    if (fileKind) {
        cbServer->setEnabled(false);
        sePort->setEnabled(false);
    }

    const bool windowsAuth = TdmDatabase::SupportsWindowsAuthentication(kind);
    cbWindowsAuth->setVisible(windowsAuth);
    // The tick counts just where Windows sign-in is supported; a hidden, still ticked box must not
    // lock the user name and password.
    const bool signIn = selected && !fileKind && !(windowsAuth && cbWindowsAuth->isChecked());
    edUser->setEnabled(signIn);
    edPassword->setEnabled(signIn);
    cbShowPassword->setEnabled(signIn);
}

// ---- grid and header ------------------------------------------------------------------------

void TfrmDbConnection::RefreshRow(int index)
{
    // A row the model does not have yet is skipped, so RefreshList sets the row count first.
    if (index < 0 || index >= int(FItems.size()) || index >= FModel->rowCount())
        return;
    const TDbConnectionParams& p = FItems[size_t(index)];
    // The former value is restored, not false: RefreshList calls this in a loop with the flag
    // already set and needs it to last until its end.
    const bool wasUpdating = FListUpdating;
    FListUpdating = true;
    FModel->setData(FModel->index(index, colNr), index + 1);
    FModel->setData(FModel->index(index, colName), p.Name.isEmpty() ? QStringLiteral("(bez nazwy)") : p.Name);
    FModel->setData(FModel->index(index, colProvider), p.Provider);
    FModel->setData(FModel->index(index, colDefault), index == FDefaultIndex ? QStringLiteral("tak") : QString());
    FListUpdating = wasUpdating;
}

void TfrmDbConnection::RefreshList()
{
    FListUpdating = true;
    FModel->setRowCount(int(FItems.size()));
    for (int i = 0; i < int(FItems.size()); ++i)
        RefreshRow(i);
    // Changing the rows may have moved the grid's current row, so it is put back to match
    // FSelectedIndex.
    if (FSelectedIndex >= 0 && FSelectedIndex < int(FItems.size()))
        grdConnections->setCurrentIndex(FModel->index(FSelectedIndex, colName));
    else {
        grdConnections->clearSelection();
        grdConnections->setCurrentIndex(QModelIndex());
    }
    FListUpdating = false;
}

void TfrmDbConnection::RefreshHeader()
{
    lblFile->setText(QStringLiteral("Plik: ")
                     + (FFileName.isEmpty() ? QStringLiteral("(nie wskazano)") : WithoutFolder(FFileName)));
    lblFile->setToolTip(FFileName);
    lblFile->setVisible(true);
    // The name comes from FItems, not from the editor, so callers store the editors before
    // refreshing the header.
    const QString name = FDefaultIndex >= 0 && FDefaultIndex < int(FItems.size()) ? FItems[size_t(FDefaultIndex)].Name
                                                                                  : QString();
    lblDefault->setText(QStringLiteral("Domyślne: ") + (FDefaultIndex >= 0 ? name : QStringLiteral("(brak)")));
}

// ---- adding and removing ---------------------------------------------------------------------

QString TfrmDbConnection::UniqueConnectionName(const QString& base) const
{
    // Letter case is ignored through SameName, so names differing just in case count as taken.
    auto used = [this](const QString& name) {
        for (const TDbConnectionParams& p : FItems)
            if (SameName(p.Name, name))
                return true;
        return false;
    };
    if (!used(base))
        return base;
    // With "Nowe połączenie" and "Nowe połączenie 2" taken, the result is "Nowe połączenie 3". The
    // loop ends because the list holds a finite number of names.
    for (int n = 2;; ++n) {
        const QString name = Format("%s %d", base, n);
        if (!used(name))
            return name;
    }
}

QString TfrmDbConnection::NewDatabaseName() const { return DefaultDatabaseName(); }

QString TfrmDbConnection::NewConnectionProvider() const { return kProviderSqlServer; }

QString TfrmDbConnection::SuggestedDatabaseFile() const
{
    return QDir(DataFolder()).filePath(NewDatabaseName() + QStringLiteral(".db"));
}

void TfrmDbConnection::AddConnection()
{
    StoreEditors();
    TDbConnectionParams p;
    p.Name = UniqueConnectionName(QStringLiteral("Nowe połączenie"));
    p.Provider = NewConnectionProvider();
    FItems.push_back(p);
    // The first connection added becomes the default, so a non-empty list does not stay without
    // one.
    if (FDefaultIndex < 0)
        FDefaultIndex = int(FItems.size()) - 1;
    FSelectedIndex = int(FItems.size()) - 1;
    RefreshList();
    RefreshHeader();
    // Until this runs the editors still show the previous connection while FSelectedIndex points
    // at the new one; a StoreEditors in between would copy the old values into it.
    LoadEditors();
    pcParams->setCurrentIndex(0);
    // Focus moves just when the window is already on screen; the selected name can then be typed
    // over.
    if (isVisible() && FocusControl(edName))
        edName->selectAll();
}

void TfrmDbConnection::AddSuggestedConnection()
{
    AddConnection();
    // The reference stays valid because nothing is added to or removed from FItems below.
    TDbConnectionParams& p = FItems[size_t(FSelectedIndex)];
    const QString title = AppProgramTitle().trimmed();
    if (!title.isEmpty())
        p.Name = UniqueConnectionName(title);
    // On this computer the program's own database is a SQLite file in its
    // data folder: one confirmation and the program works.
    p.Provider = kProviderSQLite;
    p.Database = SuggestedDatabaseFile();
    // The item was changed directly, behind the editors. Grid, header and editors are filled
    // again, or the next StoreEditors would bring back the values set by AddConnection.
    RefreshList();
    RefreshHeader();
    LoadEditors();
    // A file that could not be read keeps its message: it matters more.
    if (!FStatusIsError)
        ShowStatus(Format("Proponowane połączenie z bazą programu w pliku %s - kliknij „Zapisz”, a program zaproponuje utworzenie bazy przy pierwszym połączeniu.",
                          p.Database),
                   false);
}

void TfrmDbConnection::DeleteConnection()
{
    const int index = FSelectedIndex;
    if (index < 0 || index >= int(FItems.size()))
        return;
    // Cleared before the erase, so the StoreEditors inside SelectConnection does not write the
    // deleted connection's text over the one that takes its place.
    FSelectedIndex = -1;
    FItems.erase(FItems.begin() + index);
    // Keeps the default on the same connection. With default 3, deleting 1 makes it 2, deleting 3
    // itself makes it 0, and deleting 4 leaves it; an emptied list gives -1.
    if (index == FDefaultIndex)
        FDefaultIndex = FItems.empty() ? -1 : 0;
    else if (index < FDefaultIndex)
        --FDefaultIndex;
    RefreshList();
    RefreshHeader();
    // Selects the connection that moved into the freed place, or the last one when the end was
    // deleted: of three, deleting index 2 selects 1. An empty list gives -1.
    SelectConnection(index < int(FItems.size()) ? index : int(FItems.size()) - 1);
}

void TfrmDbConnection::SetDefaultConnection()
{
    if (FSelectedIndex < 0)
        return;
    // Brings a name still being typed into FItems before the grid and header show it.
    StoreEditors();
    FDefaultIndex = FSelectedIndex;
    RefreshList();
    RefreshHeader();
    UpdateControls();
}

// Stores the editors first, so the returned copy includes edits in progress; that is why it is not
// const. An index outside the list gives a default-constructed connection.
TDbConnectionParams TfrmDbConnection::Connections(int index)
{
    StoreEditors();
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : TDbConnectionParams{};
}

} // namespace vendaro
