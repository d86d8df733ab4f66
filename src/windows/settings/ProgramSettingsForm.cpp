/*
 * Shows the modal window of program parameters, one tab per subject, and writes back what the user
 * may change. The constructor builds every page, fills in defaults and hides all tabs but the
 * appearance one; Initialize then stores the options in FOptions and lets each Show... method
 * reveal and load its own tab. That order matters, because later slots such as BackupNow and Save
 * read FOptions and use tab visibility as a condition for acting. Save validates first, then
 * writes the shown tabs the user has the right to edit, and the look and idle time last.
 */
#include "windows/settings/ProgramSettingsForm.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbZipBackup.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/widgets/AppFolderPick.h"
#include "windows/admin/DbAutoBackupForm.h"
#include "windows/settings/FormHelpers.h"
#include "windows/settings/MailSettingsForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

namespace vendaro {

namespace {

using masterdata::Named;
using masterdata::TWaitCursor;

// Fills the port field before any account is read and replaces a stored port below 1, which the
// spin box would otherwise clamp to its minimum of 1.
constexpr int kDefaultMailPort = 465;


// The range also limits what is loaded: setValue clamps silently, so a stored keep count of 400 in
// a 0 to 365 box shows as 365, and 365 is what a later save writes. The box has no parent yet; the
// callers hand it straight to AddItem.
QSpinBox* NewSpin(int min, int max, int width)
{
    auto* spin = new QSpinBox;
    spin->setRange(min, max);
    spin->setFixedWidth(width);
    return spin;
}

// A masked field for a secret: the text is never shown unless the user asks.
void MaskSecret(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // The echo mode hides the characters on screen; the hints ask an input method or on-screen
    // keyboard not to predict from the text or keep it.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
}

} // namespace

// The pages must exist before ShowDefaults and the hiding loop run, as both use the widgets the
// Build... methods create. No stored parameter is read here; that waits for Initialize.
TfrmProgramSettings::TfrmProgramSettings(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Parametry programu"), AppTitle())
{
    setObjectName(QStringLiteral("frmProgramSettings"));
    setWindowTitle(QStringLiteral("Parametry programu"));
    // The window stays registered until its destructor removes the same pair of object and method.
    AddThemeListener(this, &TfrmProgramSettings::ThemeChanged);
    InitializeWindowScale();

    TAppGroup* tabs = AddGroup(Body(), QString(), ldTabbed);
    Tabs = tabs->Tabs();
    Tabs->setObjectName(QStringLiteral("pcTabs"));
    // All tabs in sight: the window is as wide as its tab captions.
    Tabs->setUsesScrollButtons(false);

    BuildAppearancePage(tabs);
    BuildBackupPage(tabs);
    BuildWhiteListPage(tabs);
    BuildRatesPage(tabs);
    BuildMailPage(tabs);
    BuildKsefPage(tabs);
    BuildRegistriesPage(tabs);

    // The window closes only when Save returns true; after a failed check or write it stays open
    // with the message and the entered values. FSaved is what Execute reports, so leaving by
    // "Anuluj" gives false.
    btnSave = Named(AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] {
                        if (Save()) {
                            FSaved = true;
                            done(mrOk);
                        }
                    }),
                    "btnSave");
    btnSave->setDefault(true);
    btnCancel = Named(AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel), "btnCancel");
    btnCancel->setAutoDefault(false);
    // An auto-default button takes over the Enter key while it has the focus. Switching that off
    // keeps Enter on "Zapisz" instead of starting a backup or sending a test message. Both buttons
    // come from the page builders, so the loop has to follow them.
    for (QPushButton* b : {btnBackupNow, FMailTestButton})
        b->setAutoDefault(false);

    ShowDefaults();
    // These tabs depend on the caller's options, so they stay hidden until the matching Show...
    // method finds its conditions met. The appearance tab needs no parameter store and is left
    // visible.
    for (QWidget* p : {tsBackup, tsWhiteList, tsRates, tsMail, tsKsef, tsRegistries})
        SetTabShown(p, false);
    SetStatus(QString());
    FitHeight();
}

// The order of the items in both lists carries meaning: SelectedScale uses the scale index to look
// up WindowScales, and SelectedTheme casts the theme index to TAppThemeMode. Captions put in
// another order would select the wrong value.
void TfrmProgramSettings::BuildAppearancePage(TAppGroup* tabs)
{
    TAppGroup* appearance = AddPage(tabs, QStringLiteral("Wygląd"), "tsAppearance");
    tsAppearance = appearance;
    TAppGroup* looks = AddPanel(appearance, ldHorizontal);
    QStringList scales;
    FillWindowScaleItems(scales);
    cbScale = Named(AddCombo(looks, QStringLiteral("Wielkość okien:"), scales, 100), "cbScale",
                    QStringLiteral("Wielkość okien programu: 100%, 125% lub 150%"));
    QStringList themes;
    FillAppThemeModeCaptions(themes);
    FThemeCombo = Named(AddCombo(looks, QStringLiteral("Motyw:"), themes, 130), "cbTheme",
                        QStringLiteral("Wygląd programu: jak w systemie, jasny lub ciemny - zapamiętany na tym komputerze"));
    looks->BoxLayout()->addStretch(1);
    QLabel* scaleNote = AddHint(appearance);
    scaleNote->setText(QStringLiteral("Wielkość okien jest zapamiętywana przy zalogowanym użytkowniku i działa od razu po "
                                      "zapisie."));
    FIdleSpin = Named(AddItem(appearance, NewSpin(0, TAppExitGuard::MaxIdleMinutes, 80),
                              QStringLiteral("Zamykaj program po bezczynności (min, 0 - nie):")),
                      "seIdleMinutes",
                      QStringLiteral("Bez klawiatury i myszy przez tyle minut program pokaże ostrzeżenie i zamknie się po ")
                          + QString::number(TAppExitGuard::CountdownSeconds)
                          + QStringLiteral(" s („Nie zamykaj” przerywa). 0 - program nie zamyka się sam. ")
                          + QStringLiteral("Ustawienie na tym komputerze, dla wszystkich programów Halvo."));
}

void TfrmProgramSettings::BuildBackupPage(TAppGroup* tabs)
{
    TAppGroup* backup = AddPage(tabs, QStringLiteral("Kopie bazy danych"), "tsBackup");
    tsBackup = backup;
    chkBackupEnabled = Named(AddCheck(backup, QStringLiteral("Automatyczna kopia bazy danych przy zamykaniu programu")),
                             "chkBackupEnabled");
    // The captions must follow the order of the TDbBackupFrequency values, because the index is
    // cast to that type in BackupSettings and back from it in ShowBackup. An entry inserted in the
    // middle would change the meaning of settings already stored.
    cbBackupFrequency = Named(AddCombo(backup, QStringLiteral("Częstotliwość:"),
                                       {QStringLiteral("Przy każdym zamknięciu programu"),
                                        QStringLiteral("Raz dziennie (przy zamknięciu programu)"),
                                        QStringLiteral("Raz w tygodniu (przy zamknięciu programu)")},
                                       320),
                              "cbBackupFrequency");
    edBackupDirectory = Named(AddText(backup, QStringLiteral("Katalog kopii:"), 260), "edBackupDirectory");
    AddPickButton(edBackupDirectory, QStringLiteral("Katalog kopii bazy danych"), QString());
    chkBackupZip = Named(AddCheck(backup, QStringLiteral("Kopia SQL Server w pliku ZIP (SQL Server na tym komputerze)")),
                         "chkBackupZip");
    seBackupKeepCount = Named(AddItem(backup, NewSpin(0, 365, 80), QStringLiteral("Zachowaj kopii automatycznych:")),
                              "seBackupKeepCount");
    seBackupReminderDays = Named(AddItem(backup, NewSpin(0, 365, 80), QStringLiteral("Przypomnij po dniach bez kopii:")),
                                 "seBackupReminderDays");
    lblBackupHint = Named(AddHint(backup), "lblBackupHint");
    lblBackupLast = Named(AddLabel(backup, QString(), true), "lblBackupLast");
    btnBackupNow = Named(AddButton(backup, QStringLiteral("Wykonaj kopię teraz"), aiDatabase, [this] { BackupNow(); }),
                         "btnBackupNow");
    // Connected after all controls of the page exist, since the rules also touch btnBackupNow.
    // From here on a setChecked in ShowDefaults or ShowBackup runs them too, whenever it changes
    // the state.
    connect(chkBackupEnabled, &QCheckBox::toggled, this, [this] { ApplyBackupEnableRules(); });
}

void TfrmProgramSettings::BuildWhiteListPage(TAppGroup* tabs)
{
    TAppGroup* whiteList = AddPage(tabs, QStringLiteral("Biała lista VAT (plik płaski MF)"), "tsWhiteList");
    tsWhiteList = whiteList;
    chkWhiteListAuto = Named(
        AddCheck(whiteList, QStringLiteral("Pobieraj dzisiejszy wykaz automatycznie po uruchomieniu programu")),
        "chkWhiteListAuto");
    edWhiteListDirectory =
        Named(AddText(whiteList, QStringLiteral("Wspólny katalog danych:"), WhiteListDirectoryMaxLength),
              "edWhiteListDirectory",
              QStringLiteral("Wspólny katalog plików białej listy dla wszystkich stanowisk, np. "
                             "/mnt/serwer/Halvo/BialaLista; puste - katalog lokalny każdego komputera"));
    AddPickButton(edWhiteListDirectory, QStringLiteral("Wspólny katalog danych białej listy"), QString());
    // Left empty here: the text depends on whether the user may edit the settings, which is known
    // only once ShowWhiteList has the options. The hints of the other pages are filled in the same
    // way.
    lblWhiteListHint = Named(AddHint(whiteList), "lblWhiteListHint");
}

void TfrmProgramSettings::BuildRatesPage(TAppGroup* tabs)
{
    TAppGroup* rates = AddPage(tabs, QStringLiteral("Kursy walut"), "tsRates");
    tsRates = rates;
    FRatesBackgroundCheck = Named(AddCheck(rates, QStringLiteral("Sprawdzaj brakujące kursy NBP w tle")),
                                  "chkRatesBackground");
    FRatesHint = Named(AddHint(rates), "lblRatesHint");
}

void TfrmProgramSettings::BuildMailPage(TAppGroup* tabs)
{
    TAppGroup* mail = AddPage(tabs, QStringLiteral("Poczta e-mail"), "tsMail");
    tsMail = mail;
    FMailHost = Named(AddText(mail, QStringLiteral("Serwer SMTP:"), 200, 260), "edMailHost");
    TAppGroup* portRow = AddPanel(mail, ldHorizontal);
    // With a minimum of 1 the field cannot give port 0, so a missing port has to be replaced
    // before it is shown; ShowMail does that.
    FMailPort = Named(AddItem(portRow, NewSpin(1, 65535, 80), QStringLiteral("Port:")), "seMailPort");
    FMailSsl = Named(AddCheck(portRow, QStringLiteral("Połączenie szyfrowane (SSL/TLS)")), "chkMailSsl");
    portRow->BoxLayout()->addStretch(1);
    FMailUser = Named(AddText(mail, QStringLiteral("Użytkownik:"), 200), "edMailUser");
    FMailPassword = Named(AddText(mail, QStringLiteral("Hasło:"), 200), "edMailPassword");
    MaskSecret(FMailPassword);
    FMailFrom = Named(AddText(mail, QStringLiteral("Adres nadawcy:"), 254), "edMailFrom");
    FMailFromName = Named(AddText(mail, QStringLiteral("Nazwa nadawcy:"), 100), "edMailFromName");
    FMailTestButton = Named(AddButton(mail, QStringLiteral("Wyślij test"), aiMail, [this] { SendMailTest(); }),
                            "btnMailTest",
                            QStringLiteral("Wiadomość testowa na adres nadawcy - sprawdzenie ustawień przed zapisem"));
    FMailHint = Named(AddHint(mail), "lblMailHint");
}

void TfrmProgramSettings::BuildKsefPage(TAppGroup* tabs)
{
    TAppGroup* ksef = AddPage(tabs, QStringLiteral("KSeF"), "tsKsef");
    tsKsef = ksef;
    FKsefTokenWarningCheck = Named(
        AddCheck(ksef, QStringLiteral("Ostrzeżenie o końcu logowania do KSeF (token, certyfikat) na pasku stanu")),
        "chkKsefTokenWarning");
    FKsefHint = Named(AddHint(ksef), "lblKsefHint");
}

void TfrmProgramSettings::BuildRegistriesPage(TAppGroup* tabs)
{
    TAppGroup* registries = AddPage(tabs, QStringLiteral("Dane z rejestrów (CEIDG)"), "tsRegistries");
    tsRegistries = registries;
    edCeidgToken = Named(AddText(registries, QStringLiteral("Token CEIDG:"), CeidgTokenMaxLength), "edCeidgToken",
                         QStringLiteral("Token API Hurtowni Danych CEIDG - wydaje go bezpłatnie ministerstwo na wniosek"));
    MaskSecret(edCeidgToken);
    edRegonKey = Named(AddText(registries, QStringLiteral("Klucz REGON:"), RegonKeyMaxLength), "edRegonKey",
                       QStringLiteral("Klucz użytkownika usługi BIR (REGON) - wydaje go bezpłatnie GUS na wniosek"));
    MaskSecret(edRegonKey);
    chkShowRegistryKeys = Named(AddCheck(registries, QStringLiteral("Pokaż token i klucz")), "chkShowRegistryKeys");
    // One box switches both fields and changes only how they are displayed, not their text.
    // Without the right to edit, ShowRegistryKeys disables the box and leaves the fields empty.
    connect(chkShowRegistryKeys, &QCheckBox::toggled, this, [this](bool show) {
        for (QLineEdit* edit : {edCeidgToken, edRegonKey})
            edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    lblRegistriesHint = Named(AddHint(registries), "lblRegistriesHint");
}

// Gives each control a sensible value before anything is loaded. The values matter later as well:
// when a Show... method fails to read its settings, the fields keep what was set here.
void TfrmProgramSettings::ShowDefaults()
{
    // Defaults until Initialize: the current look, the default backup and white-list settings.
    cbScale->setCurrentIndex(WindowScaleIndex(WindowScale()));
    FThemeCombo->setCurrentIndex(int(AppThemeMode()));
    FIdleSpin->setValue(TAppExitGuard::IdleMinutes());
    const TDbAutoBackupSettings backupDefaults = TDbAutoBackup::DefaultSettings();
    chkBackupEnabled->setChecked(backupDefaults.Enabled);
    cbBackupFrequency->setCurrentIndex(int(backupDefaults.Frequency));
    edBackupDirectory->setText(backupDefaults.Directory);
    chkBackupZip->setChecked(backupDefaults.Zip);
    seBackupKeepCount->setValue(backupDefaults.KeepCount);
    seBackupReminderDays->setValue(backupDefaults.ReminderDays);
    const TWhiteListSettings whiteListDefaults;
    chkWhiteListAuto->setChecked(whiteListDefaults.AutoDownload);
    edWhiteListDirectory->setText(whiteListDefaults.DataDirectory);
    FMailPort->setValue(kDefaultMailPort);
}

// Every page has to be created through this method, because FPages is the list Fail searches for
// the tab that holds a rejected field. A page added with AddGroup alone would not be brought to
// the front.
TAppGroup* TfrmProgramSettings::AddPage(TAppGroup* tabs, const QString& caption, const char* name)
{
    TAppGroup* group = AddGroup(tabs, caption);
    group->setObjectName(QString::fromLatin1(name));
    FPages << group;
    return group;
}

// Ends the registration made in the constructor; a theme change after this point would otherwise
// call a method of a destroyed window.
TfrmProgramSettings::~TfrmProgramSettings() { RemoveThemeListener(this, &TfrmProgramSettings::ThemeChanged); }

// The theme is initialized before the form is constructed, because the constructor already reads
// the theme mode and the hint colour. The form is destroyed on return, so the result is taken from
// FSaved while it still exists.
bool TfrmProgramSettings::Execute(const TProgramSettingsOptions& options)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmProgramSettings>(nullptr);
    form->Initialize(options);
    RunModal(*form);
    return form->FSaved;
}

bool TfrmProgramSettings::Execute() { return Execute(TProgramSettingsOptions()); }

// The label gets an explicit colour, which does not follow a theme change by itself. FHints keeps
// the labels so that ThemeChanged can colour them again.
QLabel* TfrmProgramSettings::AddHint(TAppGroup* group)
{
    QLabel* label = AddLabel(group, QString(), true);
    label->setWordWrap(true);
    SetTextColor(label, ThemeHintTextColor());
    FHints << label;
    return label;
}

// A tab is hidden, not removed, so its widgets live on and can be read or filled at any time. A
// page that is not in the tab widget gives index -1 and is ignored.
void TfrmProgramSettings::SetTabShown(QWidget* page, bool shown)
{
    const int index = Tabs->indexOf(page);
    if (index >= 0)
        Tabs->setTabVisible(index, shown);
}

// Asks whether the tab is offered at all, not whether its page is on screen: page->isVisible()
// would be false for every tab but the current one, and Save would then skip the others. Save and
// BackupNow rely on this answer.
bool TfrmProgramSettings::IsTabShown(QWidget* page) const
{
    const int index = Tabs->indexOf(page);
    return index >= 0 && Tabs->isTabVisible(index);
}

void TfrmProgramSettings::FitHeight()
{
    // The window takes the height its tallest page needs.
    adjustSize();
    FitToContent();
}

// Parameters may be null: each Show... method and the backup condition test it, so then only the
// appearance tab remains. FOptions is assigned first because ApplyBackupEnableRules and
// RefreshLastBackup read the member, not the argument.
void TfrmProgramSettings::Initialize(const TProgramSettingsOptions& options)
{
    FOptions = options;
    TProgramParameters* params = options.Parameters;
    const QString adminOnly = QStringLiteral(" Ustawienie zmienia administrator programu.");

    // 1. Backup tab and its ZIP box.
    const bool backupShown = params && TDbAutoBackup::IsSupported(options.ConnectionParams.Provider);
    SetTabShown(tsBackup, backupShown);
    SetControlVisible(chkBackupZip, backupShown && !IsSqliteProvider(options.ConnectionParams.Provider));

    // 2.-6. White list, registry keys, exchange rates, mail, KSeF.
    ShowWhiteList(options);
    ShowRegistryKeys(options);
    ShowExchangeRates(options, adminOnly);
    ShowMail(options);
    ShowKsef(options, adminOnly);

    // 7. Height; 8. the backup tab last (it may look at the backup folder).
    FitHeight();
    if (backupShown)
        ShowBackup(options);
}

void TfrmProgramSettings::ShowWhiteList(const TProgramSettingsOptions& options)
{
    TProgramParameters* params = options.Parameters;
    const bool whiteListShown = params && options.WhiteList;
    SetTabShown(tsWhiteList, whiteListShown);
    if (whiteListShown) {
        // A failed read is reported in the status line and goes no further: the fields keep their
        // defaults, and the hint and the edit rights below are still set.
        try {
            const TWhiteListSettings s = ReadWhiteListSettings(params);
            chkWhiteListAuto->setChecked(s.AutoDownload);
            edWhiteListDirectory->setText(s.DataDirectory);
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień białej listy: ") + ExceptionText(e), true);
        }
        lblWhiteListHint->setText(
            QStringLiteral("Wspólny katalog (np. udział sieciowy) - wykaz pobiera jedno stanowisko, pozostałe korzystają "
                           "z gotowych danych. Puste pole - katalog lokalny każdego komputera. Pobieranie trwające na "
                           "innym stanowisku jest widoczne dla pozostałych.")
            + (options.CanEditWhiteList ? QString()
                                        : QStringLiteral(" Ustawienia białej listy zmienia administrator programu.")));
        SetControlEnabled(chkWhiteListAuto, options.CanEditWhiteList);
        SetControlEnabled(edWhiteListDirectory, options.CanEditWhiteList);
    }
}

// The keys are read even for a user without the right to edit, but then only to tell in the hint
// whether a token is stored. With a stored token and no right, the fields stay empty and the hint
// ends with "zapisano token". Read errors come back as text here, not as exceptions.
void TfrmProgramSettings::ShowRegistryKeys(const TProgramSettingsOptions& options)
{
    TProgramParameters* params = options.Parameters;
    // Registry keys: shown and editable only with the right.
    edCeidgToken->clear();
    edRegonKey->clear();
    const bool registriesShown = params && options.Registries;
    SetTabShown(tsRegistries, registriesShown);
    if (registriesShown) {
        QString error;
        const QString token = TryReadCeidgToken(params, error);
        if (!error.isEmpty())
            SetStatus(error, true);
        QString regonError;
        const QString regon = TryReadRegonKey(params, regonError);
        if (!regonError.isEmpty())
            SetStatus(regonError, true);
        QString hint = QStringLiteral(
            "Token API Hurtowni Danych CEIDG służy do pobierania danych firm (data rozpoczęcia działalności, właściciel, "
            "adres); klucz REGON - do zapytań w usłudze BIR GUS. Oba wydawane są bezpłatnie na wniosek. Puste pole - "
            "brak tokenu lub klucza.");
        if (options.CanEditRegistries) {
            edCeidgToken->setText(token);
            edRegonKey->setText(regon);
        } else {
            hint += QStringLiteral(" Token zmienia administrator programu (")
                    + (token.isEmpty() ? QStringLiteral("brak tokenu") : QStringLiteral("zapisano token"))
                    + QStringLiteral(").");
        }
        lblRegistriesHint->setText(hint);
        for (QWidget* w : std::initializer_list<QWidget*>{edCeidgToken, edRegonKey, chkShowRegistryKeys})
            SetControlEnabled(w, options.CanEditRegistries);
    }
}

// Follows the same pattern as the white list: a read error leaves the box unchanged, and adminOnly
// is appended only for a user who cannot edit. That text starts with a space because it continues
// a finished sentence.
void TfrmProgramSettings::ShowExchangeRates(const TProgramSettingsOptions& options, const QString& adminOnly)
{
    TProgramParameters* params = options.Parameters;
    const bool ratesShown = params && options.ExchangeRates;
    SetTabShown(tsRates, ratesShown);
    if (ratesShown) {
        try {
            FRatesBackgroundCheck->setChecked(ReadRatesBackgroundCheck(params));
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień kursów walut: ") + ExceptionText(e), true);
        }
        SetControlEnabled(FRatesBackgroundCheck, options.CanEditExchangeRates);
        FRatesHint->setText(
            QStringLiteral("Po zalogowaniu program sprawdza, których kursów NBP z bieżącego roku brakuje w bazie, i "
                           "pobiera je. W tle - program nie czeka na to przed wyborem firmy (przydatne, gdy baza danych "
                           "odpowiada wolno); brakujące kursy pojawią się po chwili. Zmiana działa od następnego "
                           "uruchomienia.")
            + (options.CanEditExchangeRates ? QString() : adminOnly));
    }
}

void TfrmProgramSettings::ShowMail(const TProgramSettingsOptions& options)
{
    TProgramParameters* params = options.Parameters;
    const bool isAdmin = options.CurrentUserIsAdmin;
    // Mail: the stored password stays in memory only, the field stays empty.
    SetTabShown(tsMail, params != nullptr);
    if (params) {
        QString error;
        const TMailSettings s = ReadMailSettings(params, ProgramMailAccountId, error);
        if (!error.isEmpty())
            SetStatus(error, true);
        // MailSettings passes this on for the case of an empty password field, so changing only
        // the server and saving keeps the password.
        FMailStoredPassword = s.Password;
        FMailHost->setText(s.Host);
        // A stored port of 0, for example, is shown as 465, while 587 is shown unchanged.
        FMailPort->setValue(s.Port < 1 ? kDefaultMailPort : s.Port);
        FMailSsl->setChecked(s.UseSsl);
        FMailUser->setText(s.UserName);
        FMailPassword->clear();
        FMailFrom->setText(s.FromAddress);
        // An empty sender name is shown as the program's title, and the next save by an
        // administrator stores that title as the name.
        FMailFromName->setText(s.FromName.isEmpty() ? AppTitle() : s.FromName);
        for (QWidget* w : std::initializer_list<QWidget*>{FMailHost, FMailPort, FMailSsl, FMailUser, FMailPassword,
                                                          FMailFrom, FMailFromName, FMailTestButton})
            SetControlEnabled(w, isAdmin);
        FMailHint->setText(
            QStringLiteral("Z tego konta program wysyła kody „Nie pamiętam hasła” z okna logowania (na adres e-mail "
                           "użytkownika). Bez konta - poczta firmy zapisana przez administratora. Pusty serwer - konto "
                           "wyłączone.")
            + (FMailStoredPassword.isEmpty() ? QString()
                                             : QStringLiteral(" Hasło zapisane - wpisz je tylko, gdy chcesz je zmienić."))
            + (isAdmin ? QString() : QStringLiteral(" Konto zmienia administrator programu.")));
    }
}

void TfrmProgramSettings::ShowKsef(const TProgramSettingsOptions& options, const QString& adminOnly)
{
    TProgramParameters* params = options.Parameters;
    const bool ksefShown = params && options.Ksef;
    SetTabShown(tsKsef, ksefShown);
    if (ksefShown) {
        try {
            FKsefTokenWarningCheck->setChecked(ReadKsefTokenWarning(params));
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień KSeF: ") + ExceptionText(e), true);
        }
        SetControlEnabled(FKsefTokenWarningCheck, options.CanEditKsef);
        FKsefHint->setText(
            QStringLiteral("Gdy firma loguje się do KSeF tokenem: od miesiąca przed końcem logowania tokenem pole firmy "
                           "na pasku stanu pokazuje ostrzeżenie, a po tym terminie - informację o końcu logowania "
                           "tokenem (pełny opis w podpowiedzi). Certyfikat KSeF zapisany w programie (logowanie i tryb "
                           "offline): ostrzeżenie 30 dni przed końcem ważności, po wygaśnięciu - informacja. Ustawienie "
                           "dla wszystkich stanowisk; zmiana działa od razu.")
            + (options.CanEditKsef ? QString() : adminOnly));
    }
}

// The backup tab, shown: its settings, the hint on the folder, the last backup.
void TfrmProgramSettings::ShowBackup(const TProgramSettingsOptions& options)
{
    TProgramParameters* params = options.Parameters;
    try {
        const TDbAutoBackupSettings s = TDbAutoBackup::LoadSettings(*params);
        chkBackupEnabled->setChecked(s.Enabled);
        cbBackupFrequency->setCurrentIndex(int(s.Frequency));
        edBackupDirectory->setText(s.Directory);
        chkBackupZip->setChecked(s.Zip);
        seBackupKeepCount->setValue(s.KeepCount);
        seBackupReminderDays->setValue(s.ReminderDays);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można odczytać ustawień kopii bazy danych: ") + ExceptionText(e), true);
    }
    // What an empty folder field means depends on the provider. For SQLite the default is derived
    // from the database path and lies on this computer; a SQL Server backup is written by the
    // server process, so there the path refers to the server's machine.
    const QString folder =
        IsSqliteProvider(options.ConnectionParams.Provider)
            ? Format("Katalog kopii jest na tym komputerze (puste pole - %s).",
                     TDbFileBackup::DefaultBackupDirectory(options.ConnectionParams.Database))
            : QStringLiteral("Katalog kopii jest na komputerze z SQL Server (puste pole - katalog kopii serwera, a z "
                             "kopią w pliku ZIP - ")
                  + TDbZipBackup::DefaultDirectory()
                  + QStringLiteral("); dysk sieciowy tego komputera - kopia ZIP zapisywana przez program.");
    lblBackupHint->setText(QStringLiteral("Kopia wykonuje się przy zamykaniu programu. ") + folder
                           + QStringLiteral(" Usuwane są tylko najstarsze kopie automatyczne.")
                           + (options.CanEditBackup
                                  ? QString()
                                  : QStringLiteral(" Ustawienia kopii zmienia administrator programu.")));
    // Called directly although the check box has a handler, because toggled is not emitted when
    // the loaded state equals the current one, and CanEditBackup would then not take effect.
    ApplyBackupEnableRules();
    // Has to come after the folder field is filled and the tab is shown: it searches the folder in
    // that field and returns at once for a hidden tab.
    RefreshLastBackup();
}

// Takes the right to edit from FOptions, as it also runs from the check box with no options at
// hand. Frequency and keep count concern automatic copies, so they need the box ticked as well;
// the folder and the ZIP box stay editable because BackupNow uses them too. With the right and the
// box clear, those two fields are disabled and the backup button is still shown.
void TfrmProgramSettings::ApplyBackupEnableRules()
{
    const bool can = FOptions.CanEditBackup;
    for (QWidget* w : std::initializer_list<QWidget*>{chkBackupEnabled, edBackupDirectory, chkBackupZip,
                                                      seBackupReminderDays})
        SetControlEnabled(w, can);
    SetControlEnabled(cbBackupFrequency, can && chkBackupEnabled->isChecked());
    SetControlEnabled(seBackupKeepCount, can && chkBackupEnabled->isChecked());
    SetControlVisible(btnBackupNow, can);
}

void TfrmProgramSettings::RefreshLastBackup()
{
    if (!IsTabShown(tsBackup))
        return;
    QDateTime last;
    QString error;
    // Uses the folder as typed, saved or not, so that after BackupNow the label refers to the
    // folder the copy was sent to. A failure is shown in the label itself and leaves the status
    // line free for the result of the backup.
    if (TDbAutoBackup::LastBackupTime(FOptions.ConnectionParams, last, error, edBackupDirectory->text().trimmed()))
        lblBackupLast->setText(TDbAutoBackup::LastBackupText(last, QDateTime::currentDateTime()));
    else
        lblBackupLast->setText(QStringLiteral("Nie można odczytać daty ostatniej kopii: ") + error);
}

// Runs a backup with the values now in the controls and does not store them, so a folder can be
// tried before saving. The settings are read once, so those validated are those used. The date is
// refreshed after a failure too.
void TfrmProgramSettings::BackupNow()
{
    if (!IsTabShown(tsBackup) || !FOptions.CanEditBackup)
        return;
    QString error;
    const TDbAutoBackupSettings settings = BackupSettings();
    if (!TDbAutoBackup::ValidateSettings(settings, error)) {
        SetStatus(error, true);
        return;
    }
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(FOptions.ConnectionParams, settings);
    SetStatus(result.Message, !result.Success);
    RefreshLastBackup();
}

// With no selection the index is -1 and the scale in use is returned; index 1 gives
// WindowScales[1].
int TfrmProgramSettings::SelectedScale() const
{
    const int index = cbScale->currentIndex();
    return index >= 0 && index < int(WindowScales.size()) ? WindowScales[size_t(index)] : WindowScale();
}

// The upper limit relies on tmDark being the last mode. A mode added after it would be taken as
// out of range and read as the current theme until this test is changed.
TAppThemeMode TfrmProgramSettings::SelectedTheme() const
{
    const int index = FThemeCombo->currentIndex();
    return index >= 0 && index <= int(tmDark) ? TAppThemeMode(index) : AppThemeMode();
}

TDbAutoBackupSettings TfrmProgramSettings::BackupSettings() const
{
    TDbAutoBackupSettings s;
    s.Enabled = chkBackupEnabled->isChecked();
    // An empty selection gives -1, which max turns into 0, the first frequency, so the cast does
    // not receive a negative number.
    s.Frequency = TDbBackupFrequency(std::max(0, cbBackupFrequency->currentIndex()));
    s.Directory = edBackupDirectory->text().trimmed();
    s.Zip = chkBackupZip->isChecked();
    s.KeepCount = seBackupKeepCount->value();
    s.ReminderDays = seBackupReminderDays->value();
    return s;
}

TWhiteListSettings TfrmProgramSettings::WhiteListSettings() const
{
    TWhiteListSettings s;
    s.DataDirectory = edWhiteListDirectory->text().trimmed();
    s.AutoDownload = chkWhiteListAuto->isChecked();
    return s;
}

QString TfrmProgramSettings::CeidgToken() const { return edCeidgToken->text().trimmed(); }

QString TfrmProgramSettings::RegonKey() const { return edRegonKey->text().trimmed(); }

// MailSettingsFromFields leaves SavedByAdmin false, so the flag is set here from the logged-in
// user. It also works while the mail tab is hidden, since the fields exist from construction on;
// Save calls it before it knows whether the mail will be written.
TMailSettings TfrmProgramSettings::MailSettings() const
{
    TMailSettings s = MailSettingsFromFields(FMailHost, FMailPort, FMailSsl, FMailUser, FMailPassword,
                                             FMailStoredPassword, FMailFrom, FMailFromName);
    s.SavedByAdmin = FOptions.CurrentUserIsAdmin;
    return s;
}

void TfrmProgramSettings::Fail(const QString& message, QWidget* focus)
{
    SetStatus(message, true);
    if (focus) {
        // The page is brought to the front before the focus is set, because a control on a tab
        // that is not current cannot be seen. isAncestorOf covers any depth of nesting: cbScale
        // sits in a panel inside the appearance page and is still found.
        for (QWidget* p : std::as_const(FPages))
            if (p->isAncestorOf(focus))
                Tabs->setCurrentWidget(p);
        FocusControl(focus);
    }
}

bool TfrmProgramSettings::Save()
{
    TProgramParameters* params = FOptions.Parameters;
    const bool isAdmin = FOptions.CurrentUserIsAdmin;
    // 1. to 4.: every check before anything is written.
    if (cbScale->currentIndex() < 0) {
        Fail(QStringLiteral("Wybierz wielkość okien."), cbScale);
        return false;
    }
    // The same condition guards the check and the write, so a wrong value on a tab that is hidden
    // or read-only for this user cannot block saving the rest.
    const bool saveBackup = IsTabShown(tsBackup) && FOptions.CanEditBackup;
    if (saveBackup) {
        QString error;
        if (!TDbAutoBackup::ValidateSettings(BackupSettings(), error)) {
            // The field to focus is picked by the first word of the Polish message: "Katalog"
            // leads to the folder, "Liczba" to the keep count, everything else to the reminder.
            // Rewording the messages in ValidateSettings means changing these tests too.
            Fail(error, error.startsWith(u"Katalog")  ? static_cast<QWidget*>(edBackupDirectory)
                        : error.startsWith(u"Liczba") ? static_cast<QWidget*>(seBackupKeepCount)
                                                      : static_cast<QWidget*>(seBackupReminderDays));
            return false;
        }
    }
    const bool saveWhiteList = IsTabShown(tsWhiteList) && FOptions.CanEditWhiteList;
    if (saveWhiteList) {
        QString error;
        if (!CheckWhiteListDirectory(edWhiteListDirectory->text(), error)) {
            Fail(error, edWhiteListDirectory);
            return false;
        }
    }
    const bool saveMail = params && isAdmin;
    // Read once, so the values validated below are the same ones that are stored later.
    const TMailSettings mail = MailSettings();
    // An empty server switches the account off, so the remaining fields need not be complete and
    // are not validated.
    if (saveMail && !mail.Host.isEmpty()) {
        const QString error = mail.Validate();
        if (!error.isEmpty()) {
            // Chosen by words found in the message, and the first match wins: a text with both
            // "nadawcy" and "port" goes to the sender address. The order of the tests is therefore
            // part of the rule.
            QWidget* focus = error.contains(u"hasło")        ? static_cast<QWidget*>(FMailPassword)
                             : error.contains(u"szyfrowan") ? static_cast<QWidget*>(FMailSsl)
                             : error.contains(u"nadawcy")   ? static_cast<QWidget*>(FMailFrom)
                             : error.contains(u"port")      ? static_cast<QWidget*>(FMailPort)
                                                            : static_cast<QWidget*>(FMailHost);
            Fail(error, focus);
            return false;
        }
    }

    // 5. The writes; what was saved before a failure stays saved.
    try {
        // Dereferencing params is allowed here because saveBackup needs the backup tab shown, and
        // Initialize shows it only when Parameters is not null.
        if (saveBackup)
            TDbAutoBackup::SaveSettings(*params, BackupSettings());
        if (saveWhiteList)
            SaveWhiteListSettings(params, WhiteListSettings());
        // The right must be tested, not just the tab: without it ShowRegistryKeys left both fields
        // empty, and writing them would replace the stored keys with empty text. For a user with
        // the right, an empty field is written as such and means no key.
        if (IsTabShown(tsRegistries) && FOptions.CanEditRegistries) {
            SaveCeidgToken(params, CeidgToken());
            SaveRegonKey(params, RegonKey());
        }
        if (IsTabShown(tsRates) && FOptions.CanEditExchangeRates)
            SaveRatesBackgroundCheck(params, FRatesBackgroundCheck->isChecked());
        if (IsTabShown(tsKsef) && FOptions.CanEditKsef)
            SaveKsefTokenWarning(params, FKsefTokenWarningCheck->isChecked());
        if (saveMail) {
            TMailSettingsStore::Save(params, ProgramMailAccountId, mail);
            // Keeps the remembered password in step with the store. This matters when a later step
            // throws and the window stays open: the field is empty by then, and the next save or
            // test takes the password from here.
            FMailStoredPassword = mail.Host.isEmpty() ? QString() : mail.Password;
            FMailPassword->clear();
        }
        // The look and the idle time are handled without params, so they are saved also when the
        // window was opened without a parameter store. Theme and idle time are set only when they
        // differ from the current ones.
        ChangeWindowScale(SelectedScale(), true);
        if (SelectedTheme() != AppThemeMode())
            SetAppThemeMode(SelectedTheme(), true);
        if (FIdleSpin->value() != TAppExitGuard::IdleMinutes())
            TAppExitGuard::SetIdleMinutes(FIdleSpin->value());
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie udało się zapisać parametrów: ") + ExceptionText(e), true);
        return false;
    }

    // 6.
    const int idle = TAppExitGuard::IdleMinutes();
    SetStatus(Format("Zapisano. Wielkość okien: %s, motyw: %s, zamykanie programu: %s.", WindowScaleText(WindowScale()),
                     AppThemeModeCaption(AppThemeMode()),
                     idle < 1 ? QStringLiteral("tylko przez użytkownika") : Format("po %d min bezczynności", idle)));
    return true;
}

// Tries the entered account before it is saved; with the password field empty, the stored password
// is used. Unlike in Save, an empty server is not skipped here but goes through Validate, as there
// is nothing to send through without one.
bool TfrmProgramSettings::SendMailTest()
{
    if (!FOptions.Parameters || !FOptions.CurrentUserIsAdmin)
        return false;
    const TMailSettings s = MailSettings();
    const QString problem = s.Validate();
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }
    const TMailMessage message = MailTestMessage(s, QStringLiteral("konta e-mail programu (kody resetu hasła)"));
    try {
        // Declared inside the try block so that it is gone before either result is shown, also
        // when Send throws.
        TWaitCursor wait;
        NewMailSender()->Send(s, message);
    } catch (const EMailError& e) {
        SetStatus(e.Message(), true);
        LogWarningFmt(QStringLiteral("Konto e-mail programu: test nieudany - %s"), e.Message());
        return false;
    }
    SetStatus(Format("Wysłano wiadomość testową na adres %s - sprawdź skrzynkę.", s.FromAddress));
    LogInfoFmt(QStringLiteral("Konto e-mail programu: wysłano wiadomość testową (%s:%d)."), s.Host, s.Port);
    return true;
}

// The base class adapts first, then the colours set by hand are renewed. Setting the status again
// with its own text and error flag gives it the colour of the new theme.
void TfrmProgramSettings::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    for (QLabel* hint : std::as_const(FHints))
        SetTextColor(hint, ThemeHintTextColor());
    SetStatus(StatusText(), StatusIsError());
    // Keeps the combo box from signalling a choice the user did not make while it is moved to the
    // new mode. A theme picked but not yet saved is replaced by the one now in force.
    const QSignalBlocker block(FThemeCombo);
    FThemeCombo->setCurrentIndex(int(AppThemeMode()));
}

} // namespace vendaro
