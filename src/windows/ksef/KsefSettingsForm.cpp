// The KSeF settings window's layout, and the showing of the environment, the
// sign-in method, the stored certificates and the token warning.
// The certificate requests are in KsefSettingsFormCertificates.cpp, the saving,
// activating and checking in KsefSettingsFormSave.cpp.
#include "windows/ksef/KsefSettingsForm.h"
#include "windows/ksef/KsefSettingsFormInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/ksef/KsefCertificateImportForm.h"
#include "windows/ksef/KsefSignInForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <thread>

namespace vendaro {

QString KsefTrustedProfileAddress()
{
    // The stored setting overrides the built-in default and is looked up again on each call. A
    // default-constructed QSettings depends on the application's organisation and name, so these
    // must be set first.
    const QSettings settings;
    return settings
        .value(QStringLiteral("KSeF/AdresProfiluZaufanego"),
               QStringLiteral("https://moj.gov.pl/nforms/signer/upload?xFormsAppName=SIGNER"))
        .toString();
}

// One layout read top to bottom: the window's rows in the order they stand.
TfrmKsefSettings::TfrmKsefSettings(QWidget* owner, std::shared_ptr<TKsefService> service, const TCompany& company,
                                   const TUser& user, bool canEdit)
    : TAppCodeForm(owner, ksefsettingsform::kTitle,
                   Format(QStringLiteral("%s (NIP %s) - Krajowy System e-Faktur"), company.ShortName,
                          company.FormattedNip()))
{
    // Refused before anything is built: LoadSettings and the certificate manager below depend on
    // the service. After the move the parameter is empty, so the rest goes through FService.
    if (!service)
        throw EArgumentNilError(QStringLiteral("Okno ustawień KSeF wymaga usługi KSeF."));
    FService = std::move(service);
    FManager = std::make_unique<TKsefCertificateManager>(FService);
    FCompany = company;
    FUser = user;
    FCanEdit = canEdit;
    FManager->Rights = {user.IsAdmin, canEdit};
    // After FManager, whose pointer one hook captures, and before LoadSettings, which already
    // calls CertificateProvider.
    InstallDefaultHooks();
    setObjectName(QStringLiteral("frmKsefSettings"));
    resize(720, 470);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    // The three tabs only create the controls; the stored values come from LoadSettings.
    BuildEnvironmentTab(tabs);
    BuildAccessTab(tabs);
    BuildConnectionTab(tabs);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // Connected once the tabs exist, so no handler runs on a half-built window while the combos
    // get their first rows.
    connect(FObligation, &QComboBox::currentIndexChanged, this, [this] { ObligationChanged(); });
    connect(FEnvironment, &QComboBox::currentIndexChanged, this, [this] {
        // Refilling the combo fires this signal as well; FLoading lets only a change outside such
        // a refill through.
        if (!FLoading)
            ShowEnvironment();
    });
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            ShowMethod();
    });
    connect(FAutoSend, &QCheckBox::toggled, this, [this] { AutoSendChanged(); });
    connect(FAutoDownload, &QCheckBox::toggled, this, [this] { AutoDownloadChanged(); });

    // Long notices wrap instead of widening the window.
    for (QLabel* label : Body()->findChildren<QLabel*>())
        label->setWordWrap(true);
    LoadSettings();
    resize(720, 470);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian"));
}

// The hooks as the program runs them; tests replace them with their own answers.
void TfrmKsefSettings::InstallDefaultHooks()
{
    CertificateProvider = [] { return CurrentStoreCertificates(true); };
    SignIn = [this] { return TfrmKsefSignIn::Execute(FService, FCompany.Id); };
    // Holds the manager's raw pointer, so the hook must not be called once the window, which owns
    // the manager, is gone.
    CertificateEnrollment = [manager = FManager.get()](const TKsefCertificateRequest& request,
                                                       const IKsefSignerPtr& signer, const QString& signedXml) {
        return manager->Execute(request, signer, signedXml);
    };
    EnrollmentSignature = [this](const TKsefConnectionInfo& info, IKsefSignerPtr& signer, QString& signedXml) {
        return SignCertificateRequest(info, signer, signedXml);
    };
    CertificateImport = [this](TKsefEnvironment environment, TKsefCertificateImportResult& result) {
        return TfrmKsefCertificateImport::Execute(FManager.get(), FCompany, environment, FUser.Login, result);
    };
    ConnectionCheck = [this](const TKsefConnectionInfo& info, QString& note) { return CheckAuthentication(info, note); };
}

void TfrmKsefSettings::BuildEnvironmentTab(TAppGroup* tabs)
{
    TAppGroup* envTab = AddGroup("tabEnvironment", tabs, QStringLiteral("Środowisko i obowiązek"));
    FActiveInfo = AddLabel("lblActive", envTab, QString());
    TAppGroup* envPanel = AddPanel("pnlEnvironment", envTab, ldHorizontal);
    // Left without rows: LoadSettings fills them once it knows which environment is active and can
    // mark it.
    FEnvironment = AddCombo("cbEnvironment", envPanel, QStringLiteral("Środowisko:"), {}, 260);
    FActivateButton = AddButton("btnActivate", envPanel, QStringLiteral("Ustaw jako aktywne"), aiOk,
                                [this] { ActivateButtonClick(); });
    FEnvironmentInfo = AddLabel("lblEnvironmentInfo", envTab, QString());
    TAppGroup* obligation = AddGroup("grpObligation", envTab, QStringLiteral("Obowiązek wystawiania faktur w KSeF"));
    FObligation = AddCombo("cbObligation", obligation, QStringLiteral("Od:"),
                           {QStringLiteral("1 lutego 2026 - sprzedaż w 2024 r. powyżej 200 mln zł"),
                            QStringLiteral("1 kwietnia 2026 - pozostali podatnicy (termin ogólny)"),
                            QStringLiteral("1 stycznia 2027 - sprzedaż na fakturach do 10 000 zł brutto miesięcznie"),
                            QStringLiteral("inna data")},
                           420);
    TAppGroup* obligationPanel = AddPanel("pnlObligation", obligation, ldHorizontal);
    FObligationDate = AddDate("deObligation", obligationPanel, QStringLiteral("Data:"));
    FObligationButton = AddButton("btnObligation", obligationPanel, QStringLiteral("Zapisz"), aiSave,
                                  [this] { SaveObligation(); });
    FObligationInfo = AddLabel(
        "lblObligation", obligation,
        QStringLiteral("Od tej daty program przypomina o fakturach wystawionych, a niewysłanych do KSeF. Mały "
                       "podatnik, który w miesiącu przekroczy 10 000 zł sprzedaży na fakturach, wystawia w KSeF od "
                       "tego momentu - wybierz „inna data”."));
}

// Creates the fields for all sign-in methods at once; ShowMethod later shows those the chosen
// method uses.
void TfrmKsefSettings::BuildAccessTab(TAppGroup* tabs)
{
    TAppGroup* accessTab = AddGroup("tabAccess", tabs, QStringLiteral("Dane dostępowe"));
    FCredentialsInfo = AddLabel("lblCredentials", accessTab, QString());
    FMethod = AddCombo("cbMethod", accessTab, QStringLiteral("Uwierzytelnianie:"), {}, 340);
    FToken = AddText("edToken", accessTab, QStringLiteral("Token KSeF:"), 1000);
    // Hides what is typed. ShowEnvironment does not put a stored token into this field; it empties
    // the field and shows a preview of the token in the credentials label.
    FToken->setEchoMode(QLineEdit::Password);
    FCertificate = AddCombo("cbCertificate", accessTab, QStringLiteral("Certyfikat:"), {});
    // The row number is the subject type: ShowEnvironment selects int(saved.SubjectType), so the
    // two texts must keep the order of that enum.
    FSubject = AddCombo("cbSubject", accessTab, QStringLiteral("Identyfikacja podmiotu:"),
                        {QStringLiteral("Nazwa podmiotu certyfikatu (certificateSubject)"),
                         QStringLiteral("Odcisk certyfikatu SHA-256 (certificateFingerprint)")},
                        340);
    FMethodInfo = AddLabel("lblMethodInfo", accessTab, QString());
    FTokenWarning = AddLabel("lblTokenWarning", accessTab, QString());
    FKsefCertificateInfo = AddLabel("lblKsefCertificate", accessTab, QString());
    TAppGroup* accessButtons = AddPanel("pnlAccessButtons", accessTab, ldHorizontal);
    FSaveButton = AddButton("btnSave", accessButtons, QStringLiteral("Zapisz dane dostępowe"), aiSave,
                            [this] { SaveButtonClick(); });
    FDeleteButton = AddButton("btnDelete", accessButtons, QStringLiteral("Usuń"), aiDelete,
                              [this] { DeleteButtonClick(); });
    FRequestButton = AddButton("btnRequestCertificate", accessButtons,
                               QStringLiteral("Zamów certyfikat KSeF w programie..."), aiAdd,
                               [this] { RequestButtonClick(); });
    FRequestButton->setToolTip(QStringLiteral(
        "Certyfikat KSeF zapisany w programie: wniosek o certyfikat KSeF typu Authentication do logowania (metoda "
        "„Certyfikat KSeF zapisany w programie”); po tokenie KSeF wniosek podpisujesz jednorazowo - certyfikatem z "
        "folderu certyfikatów programu albo Profilem Zaufanym"));
    FImportButton = AddButton("btnImportCertificate", accessButtons, QStringLiteral("Wczytaj certyfikat KSeF z plików..."),
                              aiFolder, [this] { ImportKsefCertificate(); });
    FImportButton->setToolTip(QStringLiteral(
        "Certyfikat KSeF zapisany w programie: certyfikat i klucz pobrane z Aplikacji Podatnika KSeF (.crt + .key z "
        "hasłem, .pem albo .pfx / .p12) - do logowania albo do trybu offline"));
}

void TfrmKsefSettings::BuildConnectionTab(TAppGroup* tabs)
{
    TAppGroup* connectionTab = AddGroup("tabConnection", tabs, QStringLiteral("Połączenie"));
    // The background switches first, each on its own line; then the check
    // with its explanation (and later its result) beside the button.
    FAutoSend = AddCheck("chkAutoSend", connectionTab,
                         QStringLiteral("Wysyłaj faktury do KSeF w tle (co 5 minut, gdy program działa)"));
    FAutoSend->setToolTip(QStringLiteral(
        "Wystawione faktury (także offline i korekty techniczne) są wysyłane bez naciskania „Wyślij do KSeF”; stan "
        "przetwarzanych sprawdzany automatycznie. Odrzucone wymagają poprawy w oknie faktur."));
    FAutoDownload = AddCheck("chkAutoDownload", connectionTab,
                             QStringLiteral("Pobieraj faktury z KSeF w tle (co 15 minut, gdy program działa)"));
    FAutoDownload->setToolTip(QStringLiteral(
        "Nowe faktury z KSeF trafiają do okna „Faktury z KSeF” bez naciskania „Pobierz z KSeF”; faktury zakupu są "
        "przenoszone do programu jako „do sprawdzenia”, a ich dostawcy sprawdzani na białej liście."));
    TAppGroup* connectionPanel = AddPanel("pnlConnection", connectionTab, ldHorizontal);
    FCheckButton = AddButton("btnCheck", connectionPanel, QStringLiteral("Sprawdź połączenie"), aiTestConnection,
                             [this] { CheckConnection(); });
    FConnectionInfo = AddLabel("lblConnection", connectionPanel,
                               QStringLiteral("Sprawdzenie uwierzytelnia firmę w aktywnym środowisku KSeF i od razu "
                                              "zamyka sesję. Może potrwać do kilku minut (weryfikacja certyfikatu w MF)."));
    FConnectionInfo->setWordWrap(true);
    // The label takes the width left beside the button, so the long explanation wraps there.
    connectionPanel->BoxLayout()->setStretchFactor(FConnectionInfo, 1);
    TAppGroup* offlinePanel = AddPanel("pnlOffline", connectionTab, ldHorizontal);
    FOfflineButton = AddButton("btnOffline", offlinePanel, QStringLiteral("Certyfikat offline"), aiVerify,
                               [this] { OfflineButtonClick(); });
    FOfflineButton->setToolTip(QStringLiteral("Certyfikat KSeF typu Offline - podpisuje kod QR II na fakturach "
                                              "wystawionych w trybie offline (np. przy braku połączenia z KSeF)"));
    FOfflineInfo = AddLabel("lblOffline", offlinePanel, QString());
}

TfrmKsefSettings::~TfrmKsefSettings() = default;

void TfrmKsefSettings::Execute(std::shared_ptr<TKsefService> service, const TCompany& company, const TUser& user,
                               bool canEdit, TKsefUnfinishedSendsFunc unfinishedSends)
{
    TfrmKsefSettings form(nullptr, std::move(service), company, user, canEdit);
    // Set after the constructor has run, so loading the settings there must not depend on this
    // function.
    form.UnfinishedSends = std::move(unfinishedSends);
    RunModal(form);
}

// Inside the class Clock is the member that can replace the time, so the program's own clock needs
// its namespace; an unset member falls back to it.
QDateTime TfrmKsefSettings::LocalNow() const { return Clock ? Clock() : vendaro::Clock::Now(); }

// Sets the colour with each text, so a warning colour from an earlier call does not stay on an
// ordinary message. Only WindowText changes; the rest of the label's palette is kept.
void TfrmKsefSettings::SetLabel(QLabel* label, const QString& text, const QColor& color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Rebuilds the window from the stored settings. The order matters: settings first, then
// certificates, which need the saved credentials, then the environment rows, and then
// ShowEnvironment, which selects among all of these. It can be called again on an open window and
// then tries to keep the chosen environment.
void TfrmKsefSettings::LoadSettings()
{
    // Taken before the combo is cleared. On the first load there is no row, and
    // SelectedEnvironment would answer keProduction, so hadSelection tells a real choice from that
    // fallback.
    const bool hadSelection = FEnvironment->currentIndex() >= 0;
    const TKsefEnvironment remembered = SelectedEnvironment();
    TKsefSettingsRepository& repository = FService->Repository();
    FConfigured = repository.FindSettings(FCompany.Id, FSettings);
    if (!FConfigured) {
        // Starts from a fresh record so nothing of an earlier load remains. Credentials can exist
        // without a stored active environment, so they are collected one environment at a time,
        // from the full list and not just from the environments the combo offers.
        FSettings = TKsefCompanySettings();
        FSettings.CompanyId = FCompany.Id;
        for (TKsefEnvironment environment : AllKsefEnvironments()) {
            TKsefCredentials credentials;
            if (repository.FindCredentials(FCompany.Id, environment, credentials))
                FSettings.Credentials.push_back(credentials);
        }
    }
    QString active;
    if (FConfigured) {
        active = Format(QStringLiteral("Aktywne środowisko: %s%s."), KsefEnvironmentName(FSettings.Environment),
                        FSettings.ChangedBy.isEmpty()
                            ? QString()
                            : Format(QStringLiteral(" (ustawił %s, %s)"), FSettings.ChangedBy,
                                     DateTimeText(FSettings.ChangedAt)));
        if (!IsKsefEnvironmentAvailable(FSettings.Environment))
            active += QStringLiteral(" To środowisko jest niedostępne w tej wersji programu - ")
                      + QStringLiteral("ustaw środowisko produkcyjne.");
    } else {
        active = QStringLiteral("KSeF nie jest skonfigurowany - wybierz środowisko, wpisz dane dostępowe i zapisz.");
    }
    // Must follow the reading of FSettings and precede ShowEnvironment: a saved certificate absent
    // from the folder gets its row here, and ShowEnvironment then selects it.
    LoadCertificates();
    // The plain colour needs both a stored configuration and the production environment; anything
    // else is shown as a warning.
    SetLabel(FActiveInfo, active,
             FConfigured && IsKsefProduction(FSettings.Environment) ? ThemeTextColor() : ThemeWarningColor());
    // Clearing, filling and selecting can all move the current row; with the flag up the guarded
    // handlers stay quiet and ShowEnvironment runs once, by the direct call below.
    FLoading = true;
    // The combo rows follow this list, so SelectedEnvironment can use the row number as its index.
    FEnvironments = AvailableKsefEnvironments();
    FEnvironment->clear();
    for (TKsefEnvironment environment : FEnvironments)
        FEnvironment->addItem(KsefEnvironmentName(environment)
                              + (FConfigured && environment == FSettings.Environment ? QStringLiteral(" (aktywne)")
                                                                                     : QString()));
    // Tried in order: the row chosen before the reload, the active environment, production.
    // SelectEnvironment fails when an environment is no longer offered, and the next one is tried.
    // A first opening without settings has hadSelection and FConfigured both false and ends at
    // keProduction.
    if (!(hadSelection && SelectEnvironment(remembered))
        && !(FConfigured && SelectEnvironment(FSettings.Environment)))
        SelectEnvironment(keProduction);
    ShowEnvironment();
    ShowOfflineCertificate();
    ShowObligation();
    // Lowered only now: ShowEnvironment restores the value it found, here true, so the guard also
    // covers the two calls after it.
    FLoading = false;
}

// Answers keProduction when no row is selected or the combo does not exist yet, so the result
// alone does not prove a choice.
TKsefEnvironment TfrmKsefSettings::SelectedEnvironment() const
{
    const int index = FEnvironment ? FEnvironment->currentIndex() : -1;
    return index >= 0 && index < int(FEnvironments.size()) ? FEnvironments[size_t(index)] : keProduction;
}

bool TfrmKsefSettings::SelectEnvironment(TKsefEnvironment environment)
{
    for (size_t i = 0; i < FEnvironments.size(); ++i)
        if (FEnvironments[i] == environment) {
            FEnvironment->setCurrentIndex(int(i));
            return true;
        }
    return false;
}

// Falls back to kamToken without a valid row. FMethods holds the methods in row order and can be
// shorter than the full set, so a row number must not be cast to the enum.
TKsefAuthMethod TfrmKsefSettings::SelectedMethod() const
{
    const int index = FMethod->currentIndex();
    return index >= 0 && index < int(FMethods.size()) ? FMethods[size_t(index)] : kamToken;
}

bool TfrmKsefSettings::SelectMethod(TKsefAuthMethod method)
{
    // Fails, with the row unchanged, for a method the current environment does not allow.
    const int index = IndexOfKsefAuthMethod(FMethods, method);
    if (index < 0)
        return false;
    FMethod->setCurrentIndex(index);
    return true;
}

void TfrmKsefSettings::LoadCertificates()
{
    FCertificates.clear();
    if (CertificateProvider) {
        try {
            FCertificates = CertificateProvider();
        } catch (const std::exception& e) {
            // Trouble with the certificate folder is logged and does not stop the window; the list
            // then counts as empty.
            FCertificates.clear();
            LogWarningFmt(QStringLiteral("KSeF: nie odczytano certyfikatów z folderu certyfikatów programu: %s"),
                          QString::fromUtf8(e.what()));
        }
    }
    // A saved certificate that the provider did not return gets an entry with nothing but its
    // thumbprint, so the saved choice stays visible and selectable. Entries added here are
    // searched too: one missing certificate saved for two environments gives one row.
    for (const TKsefCredentials& c : FSettings.Credentials)
        if (c.Method == kamCertificate && !c.CertificateThumbprint.isEmpty()
            && IndexOfThumbprint(FCertificates, c.CertificateThumbprint) < 0) {
            TKsefCertificateInfo placeholder;
            placeholder.Thumbprint = NormalizeThumbprint(c.CertificateThumbprint);
            FCertificates.push_back(placeholder);
        }
    // Saved and restored rather than set to false, because a caller may already have raised the
    // flag and still need it.
    const bool wasLoading = FLoading;
    FLoading = true;
    FCertificate->clear();
    // Rows keep the order of FCertificates, which lets SelectCertificate use an index as a row. An
    // empty Der marks an entry without certificate data.
    for (const TKsefCertificateInfo& info : FCertificates)
        FCertificate->addItem(info.Der.isEmpty()
                                  ? Format(QStringLiteral("Certyfikat %s - brak w folderze certyfikatów programu "
                                                          "albo nieważny"),
                                           info.Thumbprint)
                                  : CertificateDescription(info));
    FLoading = wasLoading;
}

bool TfrmKsefSettings::SelectCertificate(const QString& thumbprint)
{
    // An unknown thumbprint gives -1, which clears the selection instead of leaving another
    // certificate chosen.
    const int index = IndexOfThumbprint(FCertificates, thumbprint);
    FCertificate->setCurrentIndex(index);
    return index >= 0;
}

bool TfrmKsefSettings::FindSelectedCredentials(TKsefCredentials& credentials) const
{
    // Searches the credentials held in memory, without going to the database.
    return FindKsefCredentials(FSettings.Credentials, SelectedEnvironment(), credentials);
}

// Rebuilds what depends on the environment: the allowed methods, the saved credentials and the
// stored KSeF certificate. It ends in ShowMethod, which adapts the fields.
void TfrmKsefSettings::ShowEnvironment()
{
    const TKsefEnvironment environment = SelectedEnvironment();
    const TKsefEnvironmentInfo info = KsefEnvironmentInfo(environment);
    SetLabel(FEnvironmentInfo, info.Description, info.SharedTestData ? ThemeWarningColor() : ThemeTextColor());
    const bool wasLoading = FLoading;
    FLoading = true;
    FMethods.clear();
    FMethod->clear();
    // A forbidden method takes no row, so the later ones move up: without kamExternalSignature,
    // kamTestCertificate stands in row 2 instead of 3. FMethods maps the row back to the method.
    for (TKsefAuthMethod method : {kamToken, kamCertificate, kamExternalSignature, kamTestCertificate, kamKsefCertificate})
        if (IsKsefAuthMethodAllowed(method, environment)) {
            AddKsefAuthMethod(FMethods, method);
            FMethod->addItem(KsefAuthMethodName(method));
        }
    // A token typed for one environment must not be carried over to another.
    FToken->clear();
    TKsefCredentials saved;
    if (FindSelectedCredentials(saved)) {
        SelectMethod(saved.Method);
        FSubject->setCurrentIndex(int(saved.SubjectType));
        // With another method saved, a default certificate is preselected, so the combo is ready
        // if the user switches to kamCertificate.
        if (saved.Method == kamCertificate)
            SelectCertificate(saved.CertificateThumbprint);
        else
            FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, -1));
        FCredentialsInfo->setText(Format(QStringLiteral("Zapisane dane dostępowe środowiska %s: %s%s (zmienił %s, %s)."),
                                         info.Name, KsefAuthMethodName(saved.Method),
                                         saved.Method == kamToken ? QStringLiteral(", token ") + saved.TokenPreview()
                                                                  : QString(),
                                         saved.ChangedBy, DateTimeText(saved.ChangedAt)));
    } else {
        // Nothing saved: the fields return to defaults, so the previous environment's choices do
        // not remain.
        SelectMethod(kamToken);
        FSubject->setCurrentIndex(0);
        FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, -1));
        FCredentialsInfo->setText(Format(QStringLiteral("Brak danych dostępowych dla środowiska %s."), info.Name));
    }
    FLoading = wasLoading;
    // The certificate must be read before ShowMethod, whose warning uses it. ShowMethod is called
    // directly because its handler was silent during the refill.
    LoadAuthCertificate();
    ShowMethod();
}

void TfrmKsefSettings::LoadAuthCertificate()
{
    // Cleared first, so a certificate of the environment shown before cannot appear for this one
    // when nothing is found or the reading fails.
    FHasAuthCertificate = false;
    FHasAuthPending = false;
    FAuthCertificate = TKsefStoredOfflineCertificate();
    FAuthPending = TKsefStoredOfflineCertificate();
    FAuthError.clear();
    try {
        FHasAuthCertificate = FService->Repository().FindActiveCertificate(FCompany.Id, SelectedEnvironment(),
                                                                          kctAuthentication, FAuthCertificate, false);
        FHasAuthPending = FService->Repository().FindPendingCertificate(FCompany.Id, SelectedEnvironment(),
                                                                       kctAuthentication, FAuthPending);
        TKsefSecret::Wipe(FAuthPending.KeyBlob); // the window never needs the key
    } catch (const Exception& e) {
        // Both flags go down together: if the first search succeeds and the second throws, the
        // certificate already found does not count either, and FAuthError carries the reason.
        FHasAuthCertificate = false;
        FHasAuthPending = false;
        FAuthError = QStringLiteral("Nie odczytano certyfikatu KSeF zapisanego w programie: ") + e.Message();
    }
}

TKsefAuthCertificate TfrmKsefSettings::StoredAuthCertificate() const
{
    TKsefAuthCertificate result;
    // The flag tells whether FAuthCertificate may be used; without it the caller gets an empty
    // record.
    if (!FHasAuthCertificate)
        return result;
    result.Id = FAuthCertificate.Id;
    result.SerialNumber = FAuthCertificate.SerialNumber;
    result.Name = FAuthCertificate.Name;
    result.CertificateDer = FAuthCertificate.CertificateDer;
    result.KeyAlgorithm = FAuthCertificate.KeyAlgorithm;
    result.Origin = FAuthCertificate.Origin;
    result.ValidFrom = FAuthCertificate.ValidFrom;
    result.ValidTo = FAuthCertificate.ValidTo;
    return result;
}

QString TfrmKsefSettings::AuthCertificateText() const
{
    // FHasAuthCertificate is not checked here, so the caller must do it.
    TKsefCertificateInfo facts;
    try {
        // Certificate data that cannot be read costs only the details taken from it: the stored
        // name, number, end date and origin are still shown.
        facts = FAuthCertificate.CertificateInfo();
    } catch (const Exception&) {
        facts = TKsefCertificateInfo();
    }
    QString identity;
    // The NIP wins when both are present, and a PESEL, being a personal number, is shown masked.
    if (!facts.Nip().isEmpty())
        identity = QStringLiteral(", NIP ") + facts.Nip();
    else if (!facts.Pesel().isEmpty())
        identity = QStringLiteral(", PESEL ") + MaskPesel(facts.Pesel());
    const QString name = FAuthCertificate.Name.isEmpty() ? facts.CommonName : FAuthCertificate.Name;
    return Format(QStringLiteral("Certyfikat KSeF %s: „%s”%s, numer %s, ważny do %s, %s."),
                  KsefCertificatePurposeText(kctAuthentication), name, identity, FAuthCertificate.SerialNumber,
                  DateText(CertificateLocalDate(FAuthCertificate.ValidTo)),
                  KsefCertificateOriginText(FAuthCertificate.Origin));
}

void TfrmKsefSettings::ShowMethod()
{
    const TKsefAuthMethod method = SelectedMethod();
    // Visibility follows the selected row, not the saved credentials: kamExternalSignature shows
    // just the subject, kamCertificate the certificate and the subject, and kamTestCertificate and
    // kamKsefCertificate none of the three.
    SetControlVisible(FToken, method == kamToken);
    SetControlVisible(FCertificate, method == kamCertificate);
    SetControlVisible(FSubject, method == kamExternalSignature || method == kamCertificate);
    TKsefCredentials saved;
    const bool hasSaved = FindSelectedCredentials(saved);
    QString text;
    switch (method) {
    case kamToken:
        text = QStringLiteral("Token wygenerujesz w Aplikacji Podatnika KSeF (Tokeny > Generuj token) z uprawnieniami "
                              "do wystawiania i przeglądania faktur. W bazie jest zapisywany w postaci zaszyfrowanej.");
        // The hint to leave the field empty needs a stored token; credentials saved for another
        // method have none to keep.
        if (hasSaved && saved.Method == kamToken && !saved.FToken.IsEmpty())
            text += QStringLiteral(" Zostaw pole puste, aby zachować zapisany token.");
        break;
    case kamCertificate:
        text = QStringLiteral("Certyfikat kwalifikowany, pieczęć albo certyfikat KSeF z folderu certyfikatów "
                              "programu bieżącego użytkownika. W bazie "
                              "zapisywany jest tylko odcisk certyfikatu.");
        // Placeholders count as entries, so this is added only when the combo has no rows at all.
        if (FCertificates.empty())
            text += QStringLiteral(" Na tym komputerze nie ma ważnego certyfikatu kwalifikowanego ani certyfikatu KSeF.");
        break;
    case kamExternalSignature:
        text = QStringLiteral("Dokument uwierzytelnienia podpisujesz poza programem - podpisem zaufanym (Profil Zaufany "
                              "na ")
               + KsefTrustedProfileAddress()
               + QStringLiteral(") albo podpisem / pieczęcią kwalifikowaną (np. karta bez sterownika Windows) - i "
                                "wczytujesz podpisany plik przy „Sprawdź połączenie” albo przy pierwszej wysyłce lub "
                                "pobieraniu faktur. Sesja wystarcza na kolejne połączenia do 7 dni, także po ponownym "
                                "uruchomieniu programu.");
        break;
    case kamTestCertificate:
        text = QStringLiteral("Certyfikat samopodpisany z NIP-em firmy tworzony przy każdym połączeniu - tylko "
                              "środowisko testowe, bez danych dostępowych.");
        break;
    case kamKsefCertificate:
        text = QStringLiteral("Logowanie certyfikatem KSeF typu Authentication zapisanym w programie - na każdym "
                              "stanowisku, bez karty i bez podpisywania dokumentów. Certyfikat zamówisz w programie "
                              "(wniosek podpisujesz jednorazowo: certyfikatem z folderu certyfikatów programu albo Profilem "
                              "Zaufanym) albo wczytasz z plików z Aplikacji Podatnika KSeF; klucz jest zapisywany w "
                              "bazie w postaci zaszyfrowanej.");
        break;
    }
    FMethodInfo->setText(text);
    ShowTokenWarning();
    ShowKsefCertificate();
    UpdateControls();
}

void TfrmKsefSettings::ShowTokenWarning()
{
    TKsefCredentials probe;
    // The probe carries the method picked in the combo, so the notice changes before anything is
    // saved. The KSeF certificate is attached just for its own method.
    probe.Method = SelectedMethod();
    if (probe.Method == kamKsefCertificate)
        probe.KsefCertificate = StoredAuthCertificate();
    // One reading of the time serves both the text and the colour, so they cannot disagree at the
    // moment of expiry.
    const QDateTime now = LocalNow();
    const QString text = probe.DeadlineNotice(now);
    // The error colour is kept for a KSeF certificate past its validity; other notices are
    // warnings.
    SetLabel(FTokenWarning, text,
             probe.Method == kamKsefCertificate && IsCertificateExpired(probe.KsefCertificate.ValidTo, now)
                 ? ThemeErrorColor()
                 : ThemeWarningColor());
    // Without a notice the label is hidden, so it leaves no empty row.
    SetControlVisible(FTokenWarning, !text.isEmpty());
}

} // namespace vendaro
