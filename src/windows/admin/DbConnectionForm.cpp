// The connection manager's layout, status line, loading of the connection
// file, saving and the remaining choices (database file, scale).
// The editors, grid and adding or removing of connections are in
// DbConnectionFormEditors.cpp; the server search, database list, connection
// test and database creation in DbConnectionFormServers.cpp.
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

// The hook runs before the base class opens the list, so a handler can still change the items that
// are about to be shown. BuildConnectionPage hangs DatabaseDropDown on it for cbDatabase. Without
// a handler the control opens like a plain combo box.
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
    // The layout has to come first: ShowStatus writes to lblStatus, which exists only after
    // BuildLayout. The scale is applied last, when all controls built here are in place.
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

// The layout top to bottom: header, the list, the parameters, the footer, then the wiring.
void TfrmDbConnection::BuildLayout()
{
    // 900 x 540 with the narrower fonts of other desktops; a little wider here.
    resize(920, 540);
    SetDesignMinimumWidth(this, 780);
    SetDesignMinimumHeight(this, 480);

    // Header: the file and the default connection.
    lblFile = SubtitleLabel();
    lblDefault = Named("lblDefault", new QLabel(this));
    // By default QLabel guesses the format, and a text with something like <b> in it would be
    // drawn as markup. Plain text shows every character as it stands.
    lblDefault->setTextFormat(Qt::PlainText);
    Header()->BoxLayout()->addWidget(lblDefault, 0, Qt::AlignRight | Qt::AlignBottom);

    auto* content = Named("pnlContent", new QWidget(this));
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);

    // Left: the saved connections.
    BuildConnectionList(content, columns);

    // Right: the selected connection.
    BuildParameters(content, columns);

    AddItem(Body(), content, QString(), ahClient);
    Body()->SetControlStretch(content, 1);

    BuildFooter();

    // The editors are wired last on purpose. Filling cbProvider and setting its index while the
    // pages are built emits change signals, and with the wiring already in place these would reach
    // EditorChange as if the user had edited something.
    ConnectEditors();
}

// Left: the saved connections and their three buttons.
void TfrmDbConnection::BuildConnectionList(QWidget* content, QHBoxLayout* columns)
{
    auto* listGroup = Named("grpConnections", new QGroupBox(QStringLiteral("Połączenia"), content));
    auto* listBox = new QVBoxLayout(listGroup);
    grdConnections = AddGrid("grdConnections", nullptr, 300);
    grdConnections->setParent(listGroup);
    // The four captions follow the order of the column constants, so a new column needs a change
    // in both places. The number column stays in the model and is only hidden.
    FModel = new QStandardItemModel(0, colCount, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Nazwa"), QStringLiteral("Typ bazy"), QStringLiteral("Domyślne")});
    grdConnections->setModel(FModel);
    grdConnections->setColumnHidden(colNr, true);
    grdConnections->setColumnWidth(colName, 130);
    grdConnections->setColumnWidth(colProvider, 95);
    grdConnections->setColumnWidth(colDefault, 70);
    // The name column takes the width the others leave. Stretching of the last section is switched
    // off, or the default column would grow as well instead of keeping its 70.
    grdConnections->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    grdConnections->horizontalHeader()->setStretchLastSection(false);
    // Tab leaves the grid for the next control instead of walking from cell to cell.
    grdConnections->setTabKeyNavigation(false);
    adminui::SetGridEmptyText(grdConnections, QStringLiteral("<Brak danych>"));
    // This connection must stay below setModel: the view gets a new selection model with every
    // model, so a connection made earlier would hang on the old one and GridRowFocused would never
    // run.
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
        // With the Ignored policy the caption no longer dictates a button's width, so the equal
        // stretch of 1 gives each button a third of the row and a long caption cannot widen the
        // list.
        b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
        listButtons->addWidget(b, 1);
    }
    listBox->addLayout(listButtons);
    // The list keeps a design width of 350 and the parameter group, added with stretch 1, takes
    // the rest: at the initial 920 that is 920 - 350 - 10 of spacing = 560, less the margins of
    // the window. Widening the window therefore widens only the parameters.
    SetDesignFixedWidth(listGroup, 350);
    columns->addWidget(listGroup);
}

// The page of the connection's own fields.
void TfrmDbConnection::BuildConnectionPage()
{
    // The page is a child of pcParams, so BuildParameters creates the tab widget before it calls
    // this method.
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
    // Adding items to an empty combo box selects the first one. Index -1 takes that back, so no
    // kind of database appears chosen until a connection sets it or the user picks one.
    cbProvider->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Typ bazy:"), cbProvider);

    cbServer = Named("cbServer", new TAdminDropDown(page));
    cbServer->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to the drop-down list. Here the
    // text stays in the edit field only.
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->setMaxVisibleItems(15);
    btnFindServers = AddButton("btnFindServers", nullptr, QStringLiteral("Szukaj"), aiSearch, [this] { FindServers(); });
    SetDesignFixedHeight(btnFindServers, 26);
    form->addRow(QStringLiteral("Serwer:"), adminui::NewFieldRow(page, cbServer, btnFindServers));

    sePort = Named("sePort", new QSpinBox(page));
    // The special text replaces the number only at the minimum, so the range has to start at 0. It
    // is one space because Qt takes an empty special text as none and would show the 0.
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
    // Only the way the text is drawn changes. The text itself stays the same, so textChanged is
    // not emitted and EditorChange is not called for the password.
    connect(cbShowPassword, &QCheckBox::toggled, this, [this](bool on) {
        edPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    form->addRow(QString(), cbShowPassword);
    pcParams->addTab(page, QStringLiteral("Połączenie"));
}

// Right: the selected connection, its test and its status.
void TfrmDbConnection::BuildParameters(QWidget* content, QHBoxLayout* columns)
{
    auto* paramsGroup = Named("grpParams", new QGroupBox(QStringLiteral("Parametry połączenia"), content));
    auto* paramsBox = new QVBoxLayout(paramsGroup);
    pcParams = Named("pcParams", new QTabWidget(paramsGroup));
    BuildConnectionPage();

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
    // Index 1 is this page because BuildConnectionPage has already added its own as 0, and
    // ShowFieldError relies on that 0 too. The hidden page still owns mmOptions, which
    // ConnectEditors wires like the visible editors, so the control must not be dropped with the
    // tab.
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
}

void TfrmDbConnection::BuildFooter()
{
    // Footer: the window size on the left, the buttons on the right.
    auto* scaleCaption = new QLabel(QStringLiteral("Wielkość okien:"), this);
    cbScale = Named("cbScale", new QComboBox(this));
    cbScale->setToolTip(QStringLiteral("Wielkość okien programu: 100%, 125% lub 150% (zmiana działa od razu)"));
    scaleCaption->setBuddy(cbScale);
    {
        // ScaleChosen returns at once while this flag is set, and its signal is connected only
        // further down. Filling the list and showing the current scale therefore neither applies
        // nor saves a scale.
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

    // The window closes only after a successful save. When Save returns false it stays open with
    // the reason in the status line. The mrOk set here is what makes Execute return true.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    btnSave->setAutoDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
}

void TfrmDbConnection::ConnectEditors()
{
    // Every edit goes into the selected connection at once.
    connect(edName, &QLineEdit::textChanged, this, [this] { EditorChange(edtName); });
    connect(cbProvider, &QComboBox::currentIndexChanged, this, [this] { EditorChange(edtProvider); });
    connect(cbServer, &QComboBox::editTextChanged, this, [this] { EditorChange(edtServer); });
    // The server counts as confirmed when Enter is pressed or the focus leaves the field, and when
    // an entry is picked from the list, not at each keystroke. Picking an entry and then leaving
    // the field triggers both signals, so ServerConfirmed has to cope with being called twice for
    // the same server.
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
    // The theme is prepared before the form is constructed, because this window may be the first
    // one of the program. The suggested connection is added whenever loading gave no entries,
    // which includes a file that could not be read. The result is true only when the window was
    // closed through a successful Save.
    InitializeAppTheme();
    // At start-up there is no main window yet: the window is then a window of
    // its own with its own taskbar entry.
    TfrmDbConnection form(AppMainWindow());
    form.LoadFromFile(fileName);
    if (form.ConnectionCount() == 0)
        form.AddSuggestedConnection();
    return RunModal(form) == mrOk;
}

QWidget* TfrmDbConnection::InitialFocusControl() const
{
    // With a connection selected, typing can start in its name; with an empty list the name has
    // nothing to belong to and the grid gets the focus. The cast gives both branches of the
    // conditional a common pointer type.
    return FSelectedIndex >= 0 ? static_cast<QWidget*>(edName) : grdConnections;
}

// ---- status -------------------------------------------------------------------------

QString TfrmDbConnection::StatusText() const { return lblStatus->text(); }

void TfrmDbConnection::ShowStatus(const QString& text, bool isError)
{
    // The kind is remembered because the label holds only a text and a colour. ThemeChanged needs
    // it to choose the colour again.
    FStatusIsError = isError;
    adminui::ShowStatusText(lblStatus, text, isError ? ThemeErrorColor() : ThemeSuccessColor());
}

void TfrmDbConnection::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The colour was fixed when the text was shown, so the same text is shown once more to take
    // the error or success colour of the new theme.
    ShowStatus(lblStatus->text(), FStatusIsError);
}

void TfrmDbConnection::ShowFieldError(int index, QWidget* editor, const QString& text)
{
    // The connection is selected first so that the editors show the faulty entry, then the first
    // tab is opened because the checked fields are on it. Focus moves only in a visible window, as
    // Save can also be called without one. The message is written last, so it is the one that
    // remains.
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
    // Both indexes are reset before the list is emptied, so neither points into entries that no
    // longer exist. The same form can load another file this way.
    FSelectedIndex = -1;
    FDefaultIndex = -1;
    FItems.clear();
    FFileUnreadable = false;
    FSetAsideFile.clear();
    ShowStatus(QString(), false);

    const QFileInfo info(fileName);
    // Size and time are the fingerprint that Save compares to notice a change made by someone
    // else. A missing file gets -1, which no real size equals: if a file of 2048 bytes appears
    // later, 2048 != -1 and Save treats it as changed.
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
        // A reason can come from the exception or from HasReadableForm, and both end here. Only an
        // existing file is marked unreadable, since a missing one has nothing to preserve; the
        // promise not to overwrite it is added to the message under the same condition.
        FFileUnreadable = info.isFile();
        QString text = QStringLiteral("Nie można odczytać pliku połączeń: ") + reason;
        if (FFileUnreadable)
            text += QStringLiteral(" Zapis nie nadpisze tego pliku - zostanie on zachowany pod inną nazwą.");
        ShowStatus(text, true);
    }
    for (int i = 0; i < config.Count(); ++i)
        FItems.push_back(config.GetItem(i));
    // The file names its default connection, while the window keeps its position. Save turns the
    // position back into the name, so renaming the default connection does not cost it that role.
    FDefaultIndex = config.DefaultName().isEmpty() ? -1 : config.IndexOf(config.DefaultName());

    RefreshList();
    RefreshHeader();
    // The default connection is preferred, then the first one, then none. Three entries without a
    // default select 0, and an empty list gives -1.
    SelectConnection(FDefaultIndex >= 0 ? FDefaultIndex : (FItems.empty() ? -1 : 0));
}

// ---- saving -----------------------------------------------------------------------------------

bool TfrmDbConnection::ValidateConnections()
{
    // The checks below read only FItems, so what stands in the editors has to be stored there
    // first.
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
        // Each name is compared only with those before it, which covers every pair once. For the
        // names A, B, A the match is found at i = 2 and j = 0, so the later of the two entries is
        // selected for correction.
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
        // True when the file differs from the one last loaded or saved here. A file that has
        // vanished does not count, as there is nothing to overwrite.
        const bool changed = info.isFile() && (info.size() != FFileSize || info.lastModified() != FFileTime);
        // The file is checked again only if it was unreadable at loading or has changed since. It
        // is set aside only if it still cannot be read, and this must happen before SaveToFile
        // writes to the same name.
        if (info.isFile() && (FFileUnreadable || changed)
            && !TDbConnectionFileGuard::CanRead(FFileName, unreadableReason))
            setAside = TDbConnectionFileGuard::SetAside(FFileName, Clock::Now());

        // The list is built from nothing, so connections deleted in the window do not return from
        // the old file. ValidateConnections has already made sure that the names differ.
        TDbConnectionConfig config;
        for (const TDbConnectionParams& p : FItems)
            config.AddOrUpdate(p);
        config.SetDefaultName(FDefaultIndex >= 0 ? FItems[size_t(FDefaultIndex)].Name : QString());
        config.SaveToFile(FFileName);
    } catch (const std::exception& e) {
        // Returning here leaves the remembered size, time and unreadable mark as they were, so the
        // next attempt makes the same check of the file.
        ShowStatus(QStringLiteral("Nie można zapisać pliku połączeń: ") + ExceptionText(e), true);
        return false;
    }
    // A new QFileInfo is needed because the object reads the file's data once and keeps it.
    // Remembering the values of the file just written stops the next Save from taking it for a
    // change made elsewhere.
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
        // For D:/dane/sklep.db the dialog opens in D:/dane with sklep.db filled in. If that folder
        // does not exist, the dialog keeps its own starting folder and only the file name is taken
        // over. A text without a path is resolved against the current directory.
        const QFileInfo info(current);
        if (info.absoluteDir().exists())
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Setting the text emits editTextChanged, so the chosen path goes into the selected connection
    // through EditorChange just as if it had been typed.
    cbDatabase->setEditText(dialog.selectedFiles().constFirst());
}

void TfrmDbConnection::ScaleChosen(int index)
{
    // A combo box reports -1 when nothing is selected. The position is used directly as an index
    // into WindowScales, so FillWindowScaleItems has to list its items in the same order.
    if (FLoadingScale || index < 0 || index >= int(WindowScales.size()))
        return;
    const int percent = WindowScales[size_t(index)];
    try {
        // The scale takes effect at once and does not wait for the save button, and the cancel
        // button has no handler here that would set it back. An exception ends up in the status
        // line and leaves the window open.
        ChangeWindowScale(percent, true);
        ShowStatus(Format("Wielkość okien: %s.", WindowScaleText(percent)), false);
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nie udało się zapisać wielkości okien: ") + ExceptionText(e), true);
    }
}

} // namespace vendaro
