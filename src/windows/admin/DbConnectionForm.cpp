#include "windows/admin/DbConnectionForm.h"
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

namespace {

std::atomic<int> gActiveTasks{0};

enum TColumn { colNr, colName, colProvider, colDefault, colCount };

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Names compare as the user reads them: letter case ignored, Polish letters included.
bool SameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

QString WithoutFolder(const QString& path) { return QFileInfo(path).fileName(); }

// An editable drop-down whose list is replaced without touching its text.
void SetDropDownItems(QComboBox* combo, const QStringList& items)
{
    const QString text = combo->currentText();
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

} // namespace

void TAdminDropDown::showPopup()
{
    if (OnBeforePopup)
        OnBeforePopup();
    QComboBox::showPopup();
}

// ---- creation ---------------------------------------------------------------------

TfrmDbConnection::TfrmDbConnection(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Połączenia z bazą danych")),
      FSearchToken(std::make_shared<TServerSearchToken>())
{
    setObjectName(QStringLiteral("frmDbConnection"));
    BuildLayout();
    ShowStatus(QString(), false);
    RefreshHeader();
    UpdateControls();
    ApplyWindowScale(this);
}

TfrmDbConnection::~TfrmDbConnection()
{
    // Workers still running keep their own copies and the token; what they
    // send back finds the token cancelled and touches nothing of this window.
    FSearchToken->Cancel();
    if (FTesting || FCreatingDatabase)
        unsetCursor();
}

void TfrmDbConnection::BuildLayout()
{
    // 900 x 540 with the narrower fonts of other desktops; a little wider here.
    resize(920, 540);
    SetDesignMinimumWidth(this, 780);
    SetDesignMinimumHeight(this, 480);

    // Header: the file and the default connection.
    lblFile = SubtitleLabel();
    lblDefault = Named("lblDefault", new QLabel(this));
    lblDefault->setTextFormat(Qt::PlainText);
    Header()->BoxLayout()->addWidget(lblDefault, 0, Qt::AlignRight | Qt::AlignBottom);

    auto* content = Named("pnlContent", new QWidget(this));
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);

    // Left: the saved connections.
    auto* listGroup = Named("grpConnections", new QGroupBox(QStringLiteral("Połączenia"), content));
    auto* listBox = new QVBoxLayout(listGroup);
    grdConnections = AddGrid("grdConnections", nullptr, 300);
    grdConnections->setParent(listGroup);
    FModel = new QStandardItemModel(0, colCount, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Nazwa"), QStringLiteral("Typ bazy"), QStringLiteral("Domyślne")});
    grdConnections->setModel(FModel);
    grdConnections->setColumnHidden(colNr, true);
    grdConnections->setColumnWidth(colName, 130);
    grdConnections->setColumnWidth(colProvider, 95);
    grdConnections->setColumnWidth(colDefault, 70);
    grdConnections->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    grdConnections->horizontalHeader()->setStretchLastSection(false);
    grdConnections->setTabKeyNavigation(false);
    adminui::SetGridEmptyText(grdConnections, QStringLiteral("<Brak danych>"));
    connect(grdConnections->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { GridRowFocused(); });
    listBox->addWidget(grdConnections, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->setSpacing(6);
    btnAdd = AddButton("btnAdd", nullptr, QStringLiteral("Dodaj"), aiAdd, [this] { AddConnection(); });
    btnDelete = AddButton("btnDelete", nullptr, QStringLiteral("Usuń"), aiDelete, [this] { DeleteConnection(); });
    btnSetDefault =
        AddButton("btnSetDefault", nullptr, QStringLiteral("Domyślne"), aiDefault, [this] { SetDefaultConnection(); });
    // The three buttons share the width of the list.
    for (QPushButton* b : {btnAdd, btnDelete, btnSetDefault}) {
        b->setParent(listGroup);
        b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
        listButtons->addWidget(b, 1);
    }
    listBox->addLayout(listButtons);
    SetDesignFixedWidth(listGroup, 350);
    columns->addWidget(listGroup);

    // Right: the selected connection.
    auto* paramsGroup = Named("grpParams", new QGroupBox(QStringLiteral("Parametry połączenia"), content));
    auto* paramsBox = new QVBoxLayout(paramsGroup);
    pcParams = Named("pcParams", new QTabWidget(paramsGroup));
    auto* page = Named("tsConnection", new QWidget(pcParams));
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);

    edName = Named("edName", new QLineEdit(page));
    form->addRow(QStringLiteral("Nazwa:"), edName);

    cbProvider = Named("cbProvider", new QComboBox(page));
    cbProvider->setEditable(false);
    cbProvider->setMaxVisibleItems(20);
    cbProvider->addItems(TdmDatabase::GetProgramProviderNames());
    cbProvider->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Typ bazy:"), cbProvider);

    cbServer = Named("cbServer", new TAdminDropDown(page));
    cbServer->setEditable(true);
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->setMaxVisibleItems(15);
    btnFindServers = AddButton("btnFindServers", nullptr, QStringLiteral("Szukaj"), aiSearch, [this] { FindServers(); });
    SetDesignFixedHeight(btnFindServers, 26);
    form->addRow(QStringLiteral("Serwer:"), adminui::NewFieldRow(page, cbServer, btnFindServers));

    sePort = Named("sePort", new QSpinBox(page));
    sePort->setRange(0, 65535);
    // 0 is the kind's default port and shows as an empty field.
    sePort->setSpecialValueText(QStringLiteral(" "));
    SetDesignFixedWidth(sePort, 90);
    form->addRow(QStringLiteral("Port:"), sePort);

    cbDatabase = Named("cbDatabase", new TAdminDropDown(page));
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    cbDatabase->setMaxVisibleItems(15);
    cbDatabase->OnBeforePopup = [this] { DatabaseDropDown(); };
    btnBrowseDatabase = Named("btnBrowseDatabase", new QPushButton(page));
    btnBrowseDatabase->setToolTip(QStringLiteral("Wybierz plik bazy danych"));
    AssignAppIcon(btnBrowseDatabase, aiFolder, 16);
    SetDesignFixedSize(btnBrowseDatabase, 32, 26);
    connect(btnBrowseDatabase, &QPushButton::clicked, this, [this] { BrowseDatabase(); });
    btnCreateDatabase = AddButton("btnCreateDatabase", nullptr, QStringLiteral("Utwórz bazę"), aiDatabase, [this] { CreateDatabase(); });
    SetDesignFixedHeight(btnCreateDatabase, 26);
    {
        auto* row = new QWidget(page);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        box->addWidget(cbDatabase, 1);
        box->addWidget(btnBrowseDatabase);
        box->addWidget(btnCreateDatabase);
        form->addRow(QStringLiteral("Baza danych:"), row);
    }

    cbWindowsAuth = Named("cbWindowsAuth", new QCheckBox(QStringLiteral("Uwierzytelnianie Windows (konto zalogowanego użytkownika)"), page));
    form->addRow(QString(), cbWindowsAuth);

    edUser = Named("edUser", new QLineEdit(page));
    form->addRow(QStringLiteral("Użytkownik:"), edUser);
    edPassword = Named("edPassword", new QLineEdit(page));
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Hasło:"), edPassword);
    cbShowPassword = Named("cbShowPassword", new QCheckBox(QStringLiteral("Pokaż hasło"), page));
    connect(cbShowPassword, &QCheckBox::toggled, this, [this](bool on) {
        edPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    form->addRow(QString(), cbShowPassword);
    pcParams->addTab(page, QStringLiteral("Połączenie"));

    // The provider options travel with the connection but are not edited here.
    auto* advanced = Named("tsAdvanced", new QWidget(pcParams));
    auto* advancedBox = new QVBoxLayout(advanced);
    lblOptionsHint = new QLabel(QStringLiteral("Opcje specyficzne dla typu bazy - jedna w wierszu, w formacie Nazwa=Wartość, np. ClientLibrary=fbclient.dll"),
                                advanced);
    lblOptionsHint->setWordWrap(true);
    mmOptions = Named("mmOptions", new QPlainTextEdit(advanced));
    advancedBox->addWidget(lblOptionsHint);
    advancedBox->addWidget(mmOptions, 1);
    lblOptionsHint->setVisible(false);
    mmOptions->setVisible(false);
    pcParams->addTab(advanced, QStringLiteral("Opcje zaawansowane"));
    pcParams->setTabVisible(1, false);
    paramsBox->addWidget(pcParams, 1);

    auto* testRow = new QHBoxLayout;
    btnTest = AddButton("btnTest", nullptr, QStringLiteral("Testuj połączenie"), aiTestConnection, [this] { TestConnection(); });
    btnTest->setParent(paramsGroup);
    testRow->addWidget(btnTest);
    testRow->addStretch(1);
    paramsBox->addLayout(testRow);
    lblStatus = adminui::NewStatusLabel(paramsGroup);
    SetDesignMinimumHeight(lblStatus, 36);
    paramsBox->addWidget(lblStatus);
    columns->addWidget(paramsGroup, 1);

    AddItem(Body(), content, QString(), ahClient);
    Body()->SetControlStretch(content, 1);

    // Footer: the window size on the left, the buttons on the right.
    auto* scaleCaption = new QLabel(QStringLiteral("Wielkość okien:"), this);
    cbScale = Named("cbScale", new QComboBox(this));
    cbScale->setToolTip(QStringLiteral("Wielkość okien programu: 100%, 125% lub 150% (zmiana działa od razu)"));
    scaleCaption->setBuddy(cbScale);
    {
        FLoadingScale = true;
        QStringList items;
        FillWindowScaleItems(items);
        cbScale->addItems(items);
        cbScale->setCurrentIndex(WindowScaleIndex(WindowScale()));
        FLoadingScale = false;
    }
    SetDesignFixedWidth(cbScale, 80);
    connect(cbScale, &QComboBox::currentIndexChanged, this, [this](int index) { ScaleChosen(index); });
    Footer()->BoxLayout()->insertWidget(0, scaleCaption, 0, Qt::AlignVCenter);
    Footer()->BoxLayout()->insertWidget(1, cbScale, 0, Qt::AlignVCenter);
    Footer()->BoxLayout()->insertSpacing(2, 12);

    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    btnSave->setAutoDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Every edit goes into the selected connection at once.
    connect(edName, &QLineEdit::textChanged, this, [this] { EditorChange(edtName); });
    connect(cbProvider, &QComboBox::currentIndexChanged, this, [this] { EditorChange(edtProvider); });
    connect(cbServer, &QComboBox::editTextChanged, this, [this] { EditorChange(edtServer); });
    connect(cbServer->lineEdit(), &QLineEdit::editingFinished, this, [this] { ServerConfirmed(); });
    connect(cbServer, &QComboBox::activated, this, [this] { ServerConfirmed(); });
    connect(sePort, &QSpinBox::valueChanged, this, [this] { EditorChange(edtPort); });
    connect(cbDatabase, &QComboBox::editTextChanged, this, [this] { EditorChange(edtDatabase); });
    connect(cbWindowsAuth, &QCheckBox::toggled, this, [this] { EditorChange(edtWindowsAuth); });
    connect(edUser, &QLineEdit::textChanged, this, [this] { EditorChange(edtUser); });
    connect(edPassword, &QLineEdit::textChanged, this, [this] { EditorChange(edtPassword); });
    connect(mmOptions, &QPlainTextEdit::textChanged, this, [this] { EditorChange(edtOptions); });
}

bool TfrmDbConnection::Execute(const QString& fileName)
{
    InitializeAppTheme();
    // At start-up there is no main window yet: the window is then a window of
    // its own with its own taskbar entry.
    TfrmDbConnection form(AppMainWindow());
    form.LoadFromFile(fileName);
    if (form.ConnectionCount() == 0)
        form.AddSuggestedConnection();
    return RunModal(form) == mrOk;
}

int TfrmDbConnection::ActiveBackgroundTasks() { return gActiveTasks.load(); }

QWidget* TfrmDbConnection::InitialFocusControl() const
{
    return FSelectedIndex >= 0 ? static_cast<QWidget*>(edName) : grdConnections;
}

// ---- status -------------------------------------------------------------------------

QString TfrmDbConnection::StatusText() const { return lblStatus->text(); }

void TfrmDbConnection::ShowStatus(const QString& text, bool isError)
{
    FStatusIsError = isError;
    adminui::ShowStatusText(lblStatus, text, isError ? ThemeErrorColor() : ThemeSuccessColor());
}

void TfrmDbConnection::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ShowStatus(lblStatus->text(), FStatusIsError);
}

void TfrmDbConnection::ShowFieldError(int index, QWidget* editor, const QString& text)
{
    SelectConnection(index);
    pcParams->setCurrentIndex(0);
    if (isVisible())
        FocusControl(editor);
    ShowStatus(text, true);
}

// ---- loading ------------------------------------------------------------------------

void TfrmDbConnection::LoadFromFile(const QString& fileName)
{
    FFileName = fileName;
    FSelectedIndex = -1;
    FDefaultIndex = -1;
    FItems.clear();
    FFileUnreadable = false;
    FSetAsideFile.clear();
    ShowStatus(QString(), false);

    const QFileInfo info(fileName);
    FFileSize = info.isFile() ? info.size() : -1;
    FFileTime = info.isFile() ? info.lastModified() : QDateTime();

    TDbConnectionConfig config;
    QString reason;
    try {
        config.LoadFromFile(fileName);
        // Bytes that are no settings text read as an empty list: unreadable too.
        if (!TDbConnectionFileGuard::HasReadableForm(fileName, reason))
            config.Clear();
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
    }
    if (!reason.isEmpty()) {
        FFileUnreadable = info.isFile();
        QString text = QStringLiteral("Nie można odczytać pliku połączeń: ") + reason;
        if (FFileUnreadable)
            text += QStringLiteral(" Zapis nie nadpisze tego pliku - zostanie on zachowany pod inną nazwą.");
        ShowStatus(text, true);
    }
    for (int i = 0; i < config.Count(); ++i)
        FItems.push_back(config.GetItem(i));
    FDefaultIndex = config.DefaultName().isEmpty() ? -1 : config.IndexOf(config.DefaultName());

    RefreshList();
    RefreshHeader();
    SelectConnection(FDefaultIndex >= 0 ? FDefaultIndex : (FItems.empty() ? -1 : 0));
}

// ---- editors ------------------------------------------------------------------------

QString TfrmDbConnection::CurrentProvider() const { return cbProvider->currentText(); }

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
    p.Password = edPassword->text();
    p.WindowsAuthentication = cbWindowsAuth->isChecked() && TdmDatabase::SupportsWindowsAuthentication(p.Provider);
    p.SpecificOptions = mmOptions->toPlainText().trimmed();
}

void TfrmDbConnection::LoadEditors()
{
    FUpdating = true;
    const bool selected = FSelectedIndex >= 0 && FSelectedIndex < int(FItems.size());
    const TDbConnectionParams p = selected ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    edName->setText(p.Name);
    int kind = -1;
    if (!p.Provider.isEmpty()) {
        kind = cbProvider->findText(p.Provider, Qt::MatchFixedString);
        if (kind < 0) {
            // A kind from a file written elsewhere is shown and saved back as it is.
            cbProvider->addItem(p.Provider);
            kind = cbProvider->count() - 1;
        }
    }
    cbProvider->setCurrentIndex(kind);
    SetDropDownItems(cbServer, {});
    cbServer->setEditText(p.Server);
    sePort->setValue(p.Port);
    SetDropDownItems(cbDatabase, {});
    cbDatabase->setEditText(p.Database);
    cbWindowsAuth->setChecked(p.WindowsAuthentication);
    edUser->setText(p.UserName);
    edPassword->setText(p.Password);
    mmOptions->setPlainText(p.SpecificOptions);
    FConfirmedServer = p.Server;
    FUpdating = false;
    UpdateControls();
}

void TfrmDbConnection::SelectConnection(int index)
{
    StoreEditors();
    if (index < 0 || index >= int(FItems.size()))
        index = -1;
    FSelectedIndex = index;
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

void TfrmDbConnection::EditorChange(TEditor editor)
{
    if (FUpdating || FSelectedIndex < 0)
        return;
    StoreEditors();
    RefreshRow(FSelectedIndex);
    RefreshHeader();
    if (editor == edtProvider) {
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
        SetDropDownItems(cbDatabase, {});
        FUpdating = false;
        UpdateControls();
    }
}

void TfrmDbConnection::ServerConfirmed()
{
    if (FUpdating || FSelectedIndex < 0)
        return;
    const QString server = cbServer->currentText().trimmed();
    if (server == FConfirmedServer)
        return;
    FConfirmedServer = server;
    FUpdating = true;
    SetDropDownItems(cbDatabase, {});
    FUpdating = false;
    if (!server.isEmpty() && TdmDatabase::SupportsDatabaseList(CurrentProvider()))
        LoadDatabases();
}

void TfrmDbConnection::DatabaseDropDown()
{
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
    const int nr = FModel->data(FModel->index(current.row(), colNr)).toInt();
    if (nr > 0 && nr != FSelectedIndex + 1)
        SelectConnection(nr - 1);
}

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
    if (fileKind) {
        cbServer->setEnabled(false);
        sePort->setEnabled(false);
    }

    const bool windowsAuth = TdmDatabase::SupportsWindowsAuthentication(kind);
    cbWindowsAuth->setVisible(windowsAuth);
    const bool signIn = selected && !fileKind && !(windowsAuth && cbWindowsAuth->isChecked());
    edUser->setEnabled(signIn);
    edPassword->setEnabled(signIn);
    cbShowPassword->setEnabled(signIn);
}

// ---- grid and header ------------------------------------------------------------------------

void TfrmDbConnection::RefreshRow(int index)
{
    if (index < 0 || index >= int(FItems.size()) || index >= FModel->rowCount())
        return;
    const TDbConnectionParams& p = FItems[size_t(index)];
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
    const QString name = FDefaultIndex >= 0 && FDefaultIndex < int(FItems.size()) ? FItems[size_t(FDefaultIndex)].Name
                                                                                  : QString();
    lblDefault->setText(QStringLiteral("Domyślne: ") + (FDefaultIndex >= 0 ? name : QStringLiteral("(brak)")));
}

// ---- adding and removing ---------------------------------------------------------------------

QString TfrmDbConnection::UniqueConnectionName(const QString& base) const
{
    auto used = [this](const QString& name) {
        for (const TDbConnectionParams& p : FItems)
            if (SameName(p.Name, name))
                return true;
        return false;
    };
    if (!used(base))
        return base;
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
    if (FDefaultIndex < 0)
        FDefaultIndex = int(FItems.size()) - 1;
    FSelectedIndex = int(FItems.size()) - 1;
    RefreshList();
    RefreshHeader();
    LoadEditors();
    pcParams->setCurrentIndex(0);
    if (isVisible() && FocusControl(edName))
        edName->selectAll();
}

void TfrmDbConnection::AddSuggestedConnection()
{
    AddConnection();
    TDbConnectionParams& p = FItems[size_t(FSelectedIndex)];
    const QString title = AppProgramTitle().trimmed();
    if (!title.isEmpty())
        p.Name = UniqueConnectionName(title);
    // On this computer the program's own database is a SQLite file in its
    // data folder: one confirmation and the program works.
    p.Provider = kProviderSQLite;
    p.Database = SuggestedDatabaseFile();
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
    FSelectedIndex = -1;
    FItems.erase(FItems.begin() + index);
    if (index == FDefaultIndex)
        FDefaultIndex = FItems.empty() ? -1 : 0;
    else if (index < FDefaultIndex)
        --FDefaultIndex;
    RefreshList();
    RefreshHeader();
    SelectConnection(index < int(FItems.size()) ? index : int(FItems.size()) - 1);
}

void TfrmDbConnection::SetDefaultConnection()
{
    if (FSelectedIndex < 0)
        return;
    StoreEditors();
    FDefaultIndex = FSelectedIndex;
    RefreshList();
    RefreshHeader();
    UpdateControls();
}

TDbConnectionParams TfrmDbConnection::Connections(int index)
{
    StoreEditors();
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : TDbConnectionParams{};
}

// ---- server search and database list ----------------------------------------------------------

void TfrmDbConnection::FindServers()
{
    if (FSearchingServers)
        return;
    StoreEditors();
    if (FSelectedIndex < 0 || FItems[size_t(FSelectedIndex)].Provider.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz typ bazy danych, aby wyszukać serwery."), true);
        return;
    }
    const TDbConnectionParams copy = FItems[size_t(FSelectedIndex)];
    if (!TdmDatabase::SupportsServerList(copy.Provider)) {
        ShowStatus(Format("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów.", copy.Provider), true);
        return;
    }
    FSearchingServers = true;
    UpdateControls();
    ShowStatus(Format("Wyszukiwanie serwerów (%s)...", copy.Provider), false);
    StartBackgroundList(blServers, copy);
}

void TfrmDbConnection::LoadDatabases()
{
    if (FLoadingDatabases)
        return;
    StoreEditors();
    const TDbConnectionParams copy = FSelectedIndex >= 0 ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    if (FSelectedIndex < 0 || !TdmDatabase::SupportsDatabaseList(copy.Provider)) {
        ShowStatus(Format("Dla typu bazy \"%s\" nie można pobrać listy baz danych.", copy.Provider), true);
        return;
    }
    if (copy.Server.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz serwer, aby pobrać listę baz danych."), true);
        return;
    }
    FLoadingDatabases = true;
    ShowStatus(Format("Pobieranie listy baz danych z serwera %s...", copy.Server), false);
    StartBackgroundList(blDatabases, copy);
}

void TfrmDbConnection::StartBackgroundList(TBackgroundList kind, const TDbConnectionParams& params)
{
    ++gActiveTasks;
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([kind, params, token, window = this] {
        QStringList list;
        QString error;
        bool success = false;
        try {
            success = kind == blDatabases ? TdmDatabase::GetDatabaseList(params, list, error)
                                          : TdmDatabase::GetServerList(params.Provider, list, error);
        } catch (const std::exception& e) {
            success = false;
            error = ExceptionText(e);
        }
        adminui::QueueToMainThread([kind, params, token, window, list, success, error] {
            if (!token->IsCancelled()) {
                if (kind == blServers)
                    window->ServersFound(params.Provider, list, success, error);
                else
                    window->DatabasesLoaded(params, list, success, error);
            }
            --gActiveTasks;
        });
    });
}

void TfrmDbConnection::ServersFound(const QString& provider, const QStringList& list, bool success,
                                    const QString& error)
{
    FSearchingServers = false;
    UpdateControls();
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    if (!SameText(CurrentProvider(), provider)) {
        ShowStatus(Format("Wyszukiwanie serwerów (%s) zakończone, ale wybrano inny typ bazy.", provider), false);
        return;
    }
    FUpdating = true;
    SetDropDownItems(cbServer, list);
    FUpdating = false;
    if (list.isEmpty()) {
        ShowStatus(Format("Nie znaleziono serwerów (%s) w sieci.", provider), true);
        return;
    }
    ShowStatus(Format("Znalezione serwery (%s): %d - wybierz z listy pola Serwer.", provider, int(list.size())), false);
    if (isVisible() && cbServer->isVisible())
        cbServer->showPopup();
}

void TfrmDbConnection::DatabasesLoaded(const TDbConnectionParams& params, const QStringList& list, bool success,
                                       const QString& error)
{
    FLoadingDatabases = false;
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    if (!SameText(CurrentProvider(), params.Provider) || !SameText(cbServer->currentText().trimmed(), params.Server))
        return;
    FUpdating = true;
    SetDropDownItems(cbDatabase, list);
    FUpdating = false;
    if (list.isEmpty()) {
        ShowStatus(Format("Na serwerze %s nie ma baz danych dostępnych dla użytkownika.", params.Server), true);
        return;
    }
    ShowStatus(Format("Bazy danych na serwerze %s: %d - wybierz z listy pola Baza danych.", params.Server,
                      int(list.size())),
               false);
    if (isVisible() && cbDatabase->isVisible() && !cbServer->view()->isVisible())
        cbDatabase->showPopup();
}

// ---- test and database creation ---------------------------------------------------------------

void TfrmDbConnection::SetBusyCursor(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else if (!FTesting && !FCreatingDatabase)
        unsetCursor();
}

bool TfrmDbConnection::TestConnection()
{
    StoreEditors();
    if (FSelectedIndex < 0) {
        ShowStatus(QStringLiteral("Wybierz połączenie do sprawdzenia."), true);
        return false;
    }
    if (FTesting)
        return false;
    const TDbConnectionParams copy = FItems[size_t(FSelectedIndex)];
    if (copy.Provider.trimmed().isEmpty()) {
        ShowFieldError(FSelectedIndex, cbProvider, QStringLiteral("Wybierz typ bazy danych."));
        return false;
    }
    QString reason;
    if (TdmDatabase::IsSqlCompactProvider(copy.Provider) && !ActivateSqlCompact(reason)) {
        ShowStatus(QStringLiteral("Nie udało się połączyć: ") + reason, true);
        return false;
    }
    FTesting = true;
    UpdateControls();
    SetBusyCursor(true);
    ShowStatus(QStringLiteral("Łączenie..."), false);
    ++gActiveTasks;
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([copy, token, window = this] {
        bool connected = false;
        bool missing = false;
        QString error;
        try {
            // A test leaves no trace: a SQLite file that the test itself
            // brought into being is removed again.
            const bool sqlite = SameText(copy.Provider.trimmed(), kProviderSQLite);
            const bool existed = sqlite && QFileInfo::exists(copy.Database.trimmed());
            {
                TdmDatabase database;
                connected = database.Connect(copy);
                error = database.LastError();
                database.Disconnect();
            }
            if (sqlite && !existed) {
                const QFileInfo created(copy.Database.trimmed());
                if (created.isFile() && created.size() == 0)
                    QFile::remove(created.filePath());
            }
            if (!connected && IsSqlServerProvider(copy.Provider) && !copy.Server.trimmed().isEmpty()
                && !copy.Database.trimmed().isEmpty()) {
                bool exists = true;
                QString existsError;
                if (TDbMaintenance::DatabaseExists(copy, copy.Database.trimmed(), exists, existsError) && !exists)
                    missing = true;
            }
        } catch (const std::exception& e) {
            connected = false;
            error = ExceptionText(e);
        }
        adminui::QueueToMainThread([copy, token, window, connected, missing, error] {
            if (!token->IsCancelled())
                window->ConnectionTested(copy, connected, missing, error);
            --gActiveTasks;
        });
    });
    return true;
}

void TfrmDbConnection::ConnectionTested(const TDbConnectionParams& params, bool connected, bool databaseMissing,
                                        const QString& error)
{
    FTesting = false;
    SetBusyCursor(false);
    UpdateControls();
    if (connected)
        ShowStatus(Format("Połączenie \"%s\" działa poprawnie.", params.Name), false);
    else if (databaseMissing)
        ShowStatus(Format("Baza %s nie istnieje na serwerze %s - kliknij „Utwórz bazę”, aby ją założyć.",
                          params.Database.trimmed(), params.Server.trimmed()),
                   true);
    else
        ShowStatus(QStringLiteral("Nie udało się połączyć: ") + error, true);
}

bool TfrmDbConnection::CreateDatabase()
{
    StoreEditors();
    if (FCreatingDatabase)
        return false;
    const TDbConnectionParams copy = FSelectedIndex >= 0 ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    if (FSelectedIndex < 0 || !IsSqlServerProvider(copy.Provider)) {
        ShowStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby utworzyć bazę danych."), true);
        return false;
    }
    if (copy.Server.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Podaj serwer, na którym ma powstać baza danych."), true);
        return false;
    }
    const QString name = NewDatabaseName();
    QString reason;
    if (!ValidateDatabaseName(name, reason)) {
        ShowFieldError(FSelectedIndex, cbDatabase, reason);
        return false;
    }
    FCreatingDatabase = true;
    UpdateControls();
    SetBusyCursor(true);
    ShowStatus(Format("Tworzenie bazy %s na serwerze %s...", name, copy.Server), false);
    ++gActiveTasks;
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([copy, name, token, window = this] {
        bool success = false;
        bool existed = false;
        QString error;
        try {
            if (TDbMaintenance::DatabaseExists(copy, name, existed, error))
                success = existed || TDbMaintenance::CreateDatabase(copy, name, error);
        } catch (const std::exception& e) {
            success = false;
            error = ExceptionText(e);
        }
        adminui::QueueToMainThread([copy, name, token, window, success, existed, error] {
            if (!token->IsCancelled())
                window->DatabaseCreated(copy, name, success, existed, error);
            --gActiveTasks;
        });
    });
    return true;
}

bool TfrmDbConnection::IsSameServer(const TDbConnectionParams& params) const
{
    return FSelectedIndex >= 0 && SameText(CurrentProvider(), params.Provider)
        && SameText(cbServer->currentText().trimmed(), params.Server.trimmed());
}

void TfrmDbConnection::DatabaseCreated(const TDbConnectionParams& params, const QString& name, bool success,
                                       bool existed, const QString& error)
{
    FCreatingDatabase = false;
    SetBusyCursor(false);
    UpdateControls();
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    // The database goes into the connection it was made for; when the user
    // has meanwhile chosen another server, only the message is shown.
    if (IsSameServer(params)) {
        FUpdating = true;
        SetDropDownItems(cbDatabase, {});
        cbDatabase->setEditText(name);
        FUpdating = false;
        StoreEditors();
        RefreshRow(FSelectedIndex);
    }
    if (existed)
        ShowStatus(Format("Baza %s już istnieje na serwerze %s - wybrano ją w połączeniu.", name, params.Server),
                   false);
    else
        ShowStatus(Format("Utworzono bazę %s (sortowanie %s). Tabele program utworzy przy pierwszym połączeniu.", name,
                          QStringLiteral("Polish_CI_AS")),
                   false);
}

// ---- saving -----------------------------------------------------------------------------------

bool TfrmDbConnection::ValidateConnections()
{
    StoreEditors();
    for (int i = 0; i < int(FItems.size()); ++i) {
        const TDbConnectionParams& p = FItems[size_t(i)];
        if (p.Name.isEmpty()) {
            ShowFieldError(i, edName, Format("Połączenie nr %d: podaj nazwę.", i + 1));
            return false;
        }
        if (p.Name.contains(u'[') || p.Name.contains(u']')) {
            ShowFieldError(i, edName, Format("Nazwa \"%s\" nie może zawierać znaków [ ].", p.Name));
            return false;
        }
        for (int j = 0; j < i; ++j) {
            if (SameName(FItems[size_t(j)].Name, p.Name)) {
                ShowFieldError(i, edName, Format("Nazwa \"%s\" jest użyta więcej niż raz.", p.Name));
                return false;
            }
        }
        if (p.Provider.trimmed().isEmpty()) {
            ShowFieldError(i, cbProvider, Format("Połączenie \"%s\": wybierz typ bazy danych.", p.Name));
            return false;
        }
    }
    return true;
}

bool TfrmDbConnection::Save()
{
    if (FFileName.isEmpty()) {
        ShowStatus(QStringLiteral("Nie wskazano pliku połączeń."), true);
        return false;
    }
    if (!ValidateConnections())
        return false;
    QString setAside;
    QString unreadableReason;
    try {
        // A file that cannot be read is never overwritten: it may hold
        // connections that another installation can still read.
        const QFileInfo info(FFileName);
        const bool changed = info.isFile() && (info.size() != FFileSize || info.lastModified() != FFileTime);
        if (info.isFile() && (FFileUnreadable || changed)
            && !TDbConnectionFileGuard::CanRead(FFileName, unreadableReason))
            setAside = TDbConnectionFileGuard::SetAside(FFileName, Clock::Now());

        TDbConnectionConfig config;
        for (const TDbConnectionParams& p : FItems)
            config.AddOrUpdate(p);
        config.SetDefaultName(FDefaultIndex >= 0 ? FItems[size_t(FDefaultIndex)].Name : QString());
        config.SaveToFile(FFileName);
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nie można zapisać pliku połączeń: ") + ExceptionText(e), true);
        return false;
    }
    const QFileInfo saved(FFileName);
    FFileSize = saved.size();
    FFileTime = saved.lastModified();
    FFileUnreadable = false;
    FSetAsideFile = setAside;
    ShowStatus(Format("Zapisano połączenia: %d.", int(FItems.size())), false);
    if (!setAside.isEmpty())
        ShowWarning(Format("Dotychczasowego pliku połączeń nie można było odczytać (%s), dlatego go nie nadpisano - zachowano go jako %s. Połączenia zapisano w nowym pliku %s.",
                           unreadableReason, setAside, FFileName),
                    QStringLiteral("Plik połączeń"));
    return true;
}

// ---- other ------------------------------------------------------------------------------------

void TfrmDbConnection::BrowseDatabase()
{
    QFileDialog dialog(this, QStringLiteral("Wybierz plik bazy danych"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The file may not exist yet: SQLite creates it at the first connection.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("Pliki baz danych (*.sdf *.db *.db3 *.sqlite *.fdb *.gdb *.ib *.mdb *.accdb *.dbf)"),
                           QStringLiteral("Wszystkie pliki (*)")});
    dialog.setSizeGripEnabled(true);
    const QString current = cbDatabase->currentText().trimmed();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.absoluteDir().exists())
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    cbDatabase->setEditText(dialog.selectedFiles().constFirst());
}

void TfrmDbConnection::ScaleChosen(int index)
{
    if (FLoadingScale || index < 0 || index >= int(WindowScales.size()))
        return;
    const int percent = WindowScales[size_t(index)];
    try {
        ChangeWindowScale(percent, true);
        ShowStatus(Format("Wielkość okien: %s.", WindowScaleText(percent)), false);
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nie udało się zapisać wielkości okien: ") + ExceptionText(e), true);
    }
}

} // namespace vendaro
