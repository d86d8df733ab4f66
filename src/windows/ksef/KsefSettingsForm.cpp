#include "windows/ksef/KsefSettingsForm.h"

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
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <thread>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Ustawienia KSeF");

QDate ObligationItemDate(int index)
{
    switch (index) {
    case 0: return KsefLargeTaxpayerObligationDate();
    case 1: return KsefGeneralObligationDate();
    case 2: return KsefSmallTaxpayerObligationDate();
    default: return {};
    }
}

} // namespace

QString KsefTrustedProfileAddress()
{
    const QSettings settings;
    return settings
        .value(QStringLiteral("KSeF/AdresProfiluZaufanego"),
               QStringLiteral("https://moj.gov.pl/nforms/signer/upload?xFormsAppName=SIGNER"))
        .toString();
}

TfrmKsefSettings::TfrmKsefSettings(QWidget* owner, std::shared_ptr<TKsefService> service, const TCompany& company,
                                   const TUser& user, bool canEdit)
    : TAppCodeForm(owner, kTitle,
                   Format(QStringLiteral("%s (NIP %s) - Krajowy System e-Faktur"), company.ShortName,
                          company.FormattedNip()))
{
    if (!service)
        throw EArgumentNilError(QStringLiteral("Okno ustawień KSeF wymaga usługi KSeF."));
    FService = std::move(service);
    FManager = std::make_unique<TKsefCertificateManager>(FService);
    FCompany = company;
    FUser = user;
    FCanEdit = canEdit;
    FManager->Rights = {user.IsAdmin, canEdit};
    CertificateProvider = [] { return CurrentStoreCertificates(true); };
    SignIn = [this] { return TfrmKsefSignIn::Execute(FService, FCompany.Id); };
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
    setObjectName(QStringLiteral("frmKsefSettings"));
    resize(720, 470);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    TAppGroup* envTab = AddGroup("tabEnvironment", tabs, QStringLiteral("Środowisko i obowiązek"));
    FActiveInfo = AddLabel("lblActive", envTab, QString());
    TAppGroup* envPanel = AddPanel("pnlEnvironment", envTab, ldHorizontal);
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

    TAppGroup* accessTab = AddGroup("tabAccess", tabs, QStringLiteral("Dane dostępowe"));
    FCredentialsInfo = AddLabel("lblCredentials", accessTab, QString());
    FMethod = AddCombo("cbMethod", accessTab, QStringLiteral("Uwierzytelnianie:"), {}, 340);
    FToken = AddText("edToken", accessTab, QStringLiteral("Token KSeF:"), 1000);
    FToken->setEchoMode(QLineEdit::Password);
    FCertificate = AddCombo("cbCertificate", accessTab, QStringLiteral("Certyfikat:"), {});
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
        "magazynu Windows albo Profilem Zaufanym"));
    FImportButton = AddButton("btnImportCertificate", accessButtons, QStringLiteral("Wczytaj certyfikat KSeF z plików..."),
                              aiFolder, [this] { ImportKsefCertificate(); });
    FImportButton->setToolTip(QStringLiteral(
        "Certyfikat KSeF zapisany w programie: certyfikat i klucz pobrane z Aplikacji Podatnika KSeF (.crt + .key z "
        "hasłem, .pem albo .pfx / .p12) - do logowania albo do trybu offline"));

    TAppGroup* connectionTab = AddGroup("tabConnection", tabs, QStringLiteral("Połączenie"));
    TAppGroup* connectionPanel = AddPanel("pnlConnection", connectionTab, ldHorizontal);
    FCheckButton = AddButton("btnCheck", connectionPanel, QStringLiteral("Sprawdź połączenie"), aiTestConnection,
                             [this] { CheckConnection(); });
    FAutoSend = AddCheck("chkAutoSend", connectionPanel,
                         QStringLiteral("Wysyłaj faktury do KSeF w tle (co 5 minut, gdy program działa)"));
    FAutoSend->setToolTip(QStringLiteral(
        "Wystawione faktury (także offline i korekty techniczne) są wysyłane bez naciskania „Wyślij do KSeF”; stan "
        "przetwarzanych sprawdzany automatycznie. Odrzucone wymagają poprawy w oknie faktur."));
    FAutoDownload = AddCheck("chkAutoDownload", connectionTab,
                             QStringLiteral("Pobieraj faktury z KSeF w tle (co 15 minut, gdy program działa)"));
    FAutoDownload->setToolTip(QStringLiteral(
        "Nowe faktury z KSeF trafiają do okna „Faktury z KSeF” bez naciskania „Pobierz z KSeF”; faktury zakupu są "
        "przenoszone do programu jako „do sprawdzenia”, a ich dostawcy sprawdzani na białej liście."));
    FConnectionInfo = AddLabel("lblConnection", connectionTab,
                               QStringLiteral("Sprawdzenie uwierzytelnia firmę w aktywnym środowisku KSeF i od razu "
                                              "zamyka sesję. Może potrwać do kilku minut (weryfikacja certyfikatu w MF)."));
    TAppGroup* offlinePanel = AddPanel("pnlOffline", connectionTab, ldHorizontal);
    FOfflineButton = AddButton("btnOffline", offlinePanel, QStringLiteral("Certyfikat offline"), aiVerify,
                               [this] { OfflineButtonClick(); });
    FOfflineButton->setToolTip(QStringLiteral("Certyfikat KSeF typu Offline - podpisuje kod QR II na fakturach "
                                              "wystawionych w trybie offline (np. przy braku połączenia z KSeF)"));
    FOfflineInfo = AddLabel("lblOffline", offlinePanel, QString());
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    connect(FObligation, &QComboBox::currentIndexChanged, this, [this] { ObligationChanged(); });
    connect(FEnvironment, &QComboBox::currentIndexChanged, this, [this] {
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

TfrmKsefSettings::~TfrmKsefSettings() = default;

void TfrmKsefSettings::Execute(std::shared_ptr<TKsefService> service, const TCompany& company, const TUser& user,
                               bool canEdit, TKsefUnfinishedSendsFunc unfinishedSends)
{
    TfrmKsefSettings form(nullptr, std::move(service), company, user, canEdit);
    form.UnfinishedSends = std::move(unfinishedSends);
    RunModal(form);
}

QDateTime TfrmKsefSettings::LocalNow() const { return Clock ? Clock() : vendaro::Clock::Now(); }

void TfrmKsefSettings::SetLabel(QLabel* label, const QString& text, const QColor& color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void TfrmKsefSettings::LoadSettings()
{
    const bool hadSelection = FEnvironment->currentIndex() >= 0;
    const TKsefEnvironment remembered = SelectedEnvironment();
    TKsefSettingsRepository& repository = FService->Repository();
    FConfigured = repository.FindSettings(FCompany.Id, FSettings);
    if (!FConfigured) {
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
    LoadCertificates();
    SetLabel(FActiveInfo, active,
             FConfigured && IsKsefProduction(FSettings.Environment) ? ThemeTextColor() : ThemeWarningColor());
    FLoading = true;
    FEnvironments = AvailableKsefEnvironments();
    FEnvironment->clear();
    for (TKsefEnvironment environment : FEnvironments)
        FEnvironment->addItem(KsefEnvironmentName(environment)
                              + (FConfigured && environment == FSettings.Environment ? QStringLiteral(" (aktywne)")
                                                                                     : QString()));
    if (!(hadSelection && SelectEnvironment(remembered))
        && !(FConfigured && SelectEnvironment(FSettings.Environment)))
        SelectEnvironment(keProduction);
    ShowEnvironment();
    ShowOfflineCertificate();
    ShowObligation();
    FLoading = false;
}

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

TKsefAuthMethod TfrmKsefSettings::SelectedMethod() const
{
    const int index = FMethod->currentIndex();
    return index >= 0 && index < int(FMethods.size()) ? FMethods[size_t(index)] : kamToken;
}

bool TfrmKsefSettings::SelectMethod(TKsefAuthMethod method)
{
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
            FCertificates.clear();
            LogWarningFmt(QStringLiteral("KSeF: nie odczytano certyfikatów z magazynu Windows: %s"),
                          QString::fromUtf8(e.what()));
        }
    }
    for (const TKsefCredentials& c : FSettings.Credentials)
        if (c.Method == kamCertificate && !c.CertificateThumbprint.isEmpty()
            && IndexOfThumbprint(FCertificates, c.CertificateThumbprint) < 0) {
            TKsefCertificateInfo placeholder;
            placeholder.Thumbprint = NormalizeThumbprint(c.CertificateThumbprint);
            FCertificates.push_back(placeholder);
        }
    const bool wasLoading = FLoading;
    FLoading = true;
    FCertificate->clear();
    for (const TKsefCertificateInfo& info : FCertificates)
        FCertificate->addItem(info.Der.isEmpty()
                                  ? Format(QStringLiteral("Certyfikat %s - brak w magazynie certyfikatów tego komputera "
                                                          "albo nieważny"),
                                           info.Thumbprint)
                                  : CertificateDescription(info));
    FLoading = wasLoading;
}

bool TfrmKsefSettings::SelectCertificate(const QString& thumbprint)
{
    const int index = IndexOfThumbprint(FCertificates, thumbprint);
    FCertificate->setCurrentIndex(index);
    return index >= 0;
}

bool TfrmKsefSettings::FindSelectedCredentials(TKsefCredentials& credentials) const
{
    return FindKsefCredentials(FSettings.Credentials, SelectedEnvironment(), credentials);
}

void TfrmKsefSettings::ShowEnvironment()
{
    const TKsefEnvironment environment = SelectedEnvironment();
    const TKsefEnvironmentInfo info = KsefEnvironmentInfo(environment);
    SetLabel(FEnvironmentInfo, info.Description, info.SharedTestData ? ThemeWarningColor() : ThemeTextColor());
    const bool wasLoading = FLoading;
    FLoading = true;
    FMethods.clear();
    FMethod->clear();
    for (TKsefAuthMethod method : {kamToken, kamCertificate, kamExternalSignature, kamTestCertificate, kamKsefCertificate})
        if (IsKsefAuthMethodAllowed(method, environment)) {
            AddKsefAuthMethod(FMethods, method);
            FMethod->addItem(KsefAuthMethodName(method));
        }
    FToken->clear();
    TKsefCredentials saved;
    if (FindSelectedCredentials(saved)) {
        SelectMethod(saved.Method);
        FSubject->setCurrentIndex(int(saved.SubjectType));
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
        SelectMethod(kamToken);
        FSubject->setCurrentIndex(0);
        FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, -1));
        FCredentialsInfo->setText(Format(QStringLiteral("Brak danych dostępowych dla środowiska %s."), info.Name));
    }
    FLoading = wasLoading;
    LoadAuthCertificate();
    ShowMethod();
}

void TfrmKsefSettings::LoadAuthCertificate()
{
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
        FHasAuthCertificate = false;
        FHasAuthPending = false;
        FAuthError = QStringLiteral("Nie odczytano certyfikatu KSeF zapisanego w programie: ") + e.Message();
    }
}

TKsefAuthCertificate TfrmKsefSettings::StoredAuthCertificate() const
{
    TKsefAuthCertificate result;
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
    TKsefCertificateInfo facts;
    try {
        facts = FAuthCertificate.CertificateInfo();
    } catch (const Exception&) {
        facts = TKsefCertificateInfo();
    }
    QString identity;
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
        if (hasSaved && saved.Method == kamToken && !saved.FToken.IsEmpty())
            text += QStringLiteral(" Zostaw pole puste, aby zachować zapisany token.");
        break;
    case kamCertificate:
        text = QStringLiteral("Certyfikat kwalifikowany, pieczęć albo certyfikat KSeF z magazynu „Osobisty” bieżącego "
                              "użytkownika Windows (także na karcie - przy połączeniu program zapyta o PIN). W bazie "
                              "zapisywany jest tylko odcisk certyfikatu.");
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
                              "(wniosek podpisujesz jednorazowo: certyfikatem z magazynu Windows albo Profilem "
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
    probe.Method = SelectedMethod();
    if (probe.Method == kamKsefCertificate)
        probe.KsefCertificate = StoredAuthCertificate();
    const QDateTime now = LocalNow();
    const QString text = probe.DeadlineNotice(now);
    SetLabel(FTokenWarning, text,
             probe.Method == kamKsefCertificate && IsCertificateExpired(probe.KsefCertificate.ValidTo, now)
                 ? ThemeErrorColor()
                 : ThemeWarningColor());
    SetControlVisible(FTokenWarning, !text.isEmpty());
}

void TfrmKsefSettings::ShowKsefCertificate()
{
    const TKsefAuthMethod method = SelectedMethod();
    const QDateTime now = LocalNow();
    QStringList pieces;
    int level = 0;
    if (!FAuthError.isEmpty()) {
        pieces << FAuthError;
        level = 2;
    } else {
        if (FHasAuthCertificate) {
            pieces << AuthCertificateText();
            if (IsCertificateExpired(FAuthCertificate.ValidTo, now))
                level = 2;
            else if (!CertificateValidityNotice(kctAuthentication, FAuthCertificate.ValidTo, now).isEmpty())
                level = 1;
            if (method != kamKsefCertificate) {
                if (level == 2)
                    pieces << QStringLiteral("Certyfikat wygasł - zamów nowy.");
                else if (level == 1)
                    pieces << QStringLiteral("Wkrótce wygasa - zamów nowy.");
                pieces << Format(QStringLiteral("Aby logować się nim, wybierz metodę „%s” i zapisz dane dostępowe."),
                                 KsefAuthMethodName(kamKsefCertificate));
            }
        } else {
            switch (method) {
            case kamKsefCertificate:
                pieces << Format(QStringLiteral("Brak certyfikatu KSeF do uwierzytelniania zapisanego w programie "
                                                "(środowisko %s) - zamów go w programie albo wczytaj z plików z "
                                                "Aplikacji Podatnika KSeF."),
                                 KsefEnvironmentName(SelectedEnvironment()));
                level = 1;
                break;
            case kamToken:
                pieces << Format(QStringLiteral("Zalecane przed końcem logowania tokenem (%s): certyfikat KSeF zamówiony "
                                                "w programie - wniosek podpiszesz jednorazowo certyfikatem z magazynu "
                                                "Windows albo Profilem Zaufanym ("),
                                 DateText(KsefTokenLastDay()))
                              + KsefTrustedProfileAddress()
                              + QStringLiteral(") - albo wczytany z plików z Aplikacji Podatnika KSeF.");
                break;
            case kamExternalSignature:
                pieces << QStringLiteral("Wygodniej: certyfikat KSeF zamówiony w programie - logowanie bez podpisywania "
                                         "dokumentu co 7 dni, na każdym stanowisku (wniosek podpiszesz jednorazowo, "
                                         "także Profilem Zaufanym).");
                break;
            case kamCertificate:
            case kamTestCertificate:
                pieces << QStringLiteral("Certyfikat KSeF zapisany w programie działa na każdym stanowisku, bez karty - "
                                         "zamów go w programie albo wczytaj z plików z Aplikacji Podatnika KSeF.");
                break;
            }
        }
        if (FHasAuthPending) {
            pieces << Format(QStringLiteral("Wniosek o certyfikat %s w toku (%s, %s) - sprawdź wniosek."),
                             FAuthPending.ReferenceNumber, FAuthPending.RequestedBy,
                             DateTimeText(FAuthPending.RequestedAt));
            level = std::max(level, 1);
        }
    }
    SetLabel(FKsefCertificateInfo, pieces.join(u' '),
             level == 2 ? ThemeErrorColor() : level == 1 ? ThemeWarningColor() : ThemeTextColor());
    FRequestButton->setText(FHasAuthPending ? QStringLiteral("Sprawdź wniosek")
                                            : QStringLiteral("Zamów certyfikat KSeF w programie..."));
}

void TfrmKsefSettings::ShowOfflineCertificate()
{
    FOfflineButton->setText(QStringLiteral("Certyfikat offline"));
    if (!FConfigured) {
        SetLabel(FOfflineInfo, QStringLiteral("Tryb offline (kod QR II) - po skonfigurowaniu KSeF."), ThemeTextColor());
    } else {
        try {
            TKsefStoredOfflineCertificate certificate;
            TKsefSettingsRepository& repository = FService->Repository();
            if (repository.FindPendingOfflineCertificate(FCompany.Id, FSettings.Environment, certificate)) {
                TKsefSecret::Wipe(certificate.KeyBlob);
                FOfflineButton->setText(QStringLiteral("Sprawdź wniosek"));
                SetLabel(FOfflineInfo,
                         Format(QStringLiteral("Wniosek o certyfikat trybu offline %s w toku (%s, %s)."),
                                certificate.ReferenceNumber, certificate.RequestedBy,
                                DateTimeText(certificate.RequestedAt)),
                         ThemeWarningColor());
            } else if (repository.FindActiveCertificate(FCompany.Id, FSettings.Environment, kctOffline, certificate,
                                                        false)) {
                const QDateTime local = certificate.ValidTo.toLocalTime();
                QString text = Format(QStringLiteral("Certyfikat trybu offline %s ważny do %s."), certificate.SerialNumber,
                                      DateText(local.date()));
                const bool soon = local < LocalNow().addMonths(1);
                if (soon)
                    text += QStringLiteral(" Wkrótce wygasa - wystąp o nowy.");
                SetLabel(FOfflineInfo, text, soon ? ThemeWarningColor() : ThemeTextColor());
            } else {
                SetLabel(FOfflineInfo,
                         QStringLiteral("Brak certyfikatu trybu offline - faktury offline wymagają kodu QR II "
                                        "podpisanego certyfikatem KSeF typu Offline."),
                         ThemeWarningColor());
            }
        } catch (const Exception& e) {
            SetLabel(FOfflineInfo, e.Message(), ThemeErrorColor());
        }
    }
    UpdateControls();
}

bool TfrmKsefSettings::CanRequestOfflineCertificate() const
{
    TKsefCredentials credentials;
    return FConfigured && FindKsefCredentials(FSettings.Credentials, FSettings.Environment, credentials)
           && TKsefCertificateManager::MethodAllowsRequest(credentials.Method);
}

bool TfrmKsefSettings::CanSignRequest(const TKsefCredentials& credentials) const
{
    if (!TKsefCertificateManager::MethodAllowsRequest(credentials.Method))
        return false;
    if (credentials.Method == kamCertificate) {
        const int index = IndexOfThumbprint(FCertificates, credentials.CertificateThumbprint);
        return index >= 0 && !FCertificates[size_t(index)].Der.isEmpty();
    }
    if (credentials.Method == kamKsefCertificate)
        return TKsefService::LoginCertificateProblem(credentials, LocalNow().toUTC()).isEmpty();
    return true;
}

TKsefCertificateRequest TfrmKsefSettings::BuildCertificateRequest(TKsefCertificateType purpose,
                                                                  TKsefEnvironment environment)
{
    TKsefCredentials saved;
    if (FConfigured && environment == FSettings.Environment
        && FindKsefCredentials(FSettings.Credentials, environment, saved))
        return FManager->PrepareRequest(FCompany.Id, purpose, QString());
    try {
        EnsureKsefEnvironmentAvailable(environment);
    } catch (const EKsefEnvironment& e) {
        throw EKsefSettingsError(e.Message());
    }
    TKsefCertificateRequest request;
    TCompanyRepository companies(FService->Repository().Connection());
    if (!companies.FindById(FCompany.Id, request.Info.Company))
        throw EKsefSettingsError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - wybierz firmę."), FCompany.Id));
    if (request.Info.Company.Nip.trimmed().isEmpty())
        throw EKsefSettingsError(Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."),
                                        request.Info.Company.ShortName));
    request.Info.Environment = environment;
    if (!FService->Repository().FindCredentials(FCompany.Id, environment, request.Info.Credentials)) {
        request.Info.Credentials = TKsefCredentials();
        request.Info.Credentials.CompanyId = FCompany.Id;
        request.Info.Credentials.Environment = environment;
        request.Info.Credentials.Method = kamExternalSignature;
    }
    FService->Authenticator(environment);
    request.Purpose = purpose;
    request.Name = TKsefCertificateManager::DefaultName(request.Info.Company.ShortName, purpose);
    TKsefStoredOfflineCertificate pending;
    if (FService->Repository().FindPendingCertificate(FCompany.Id, environment, purpose, pending)) {
        request.PendingId = pending.Id;
        request.ReferenceNumber = pending.ReferenceNumber;
        request.KeyBlob = pending.KeyBlob;
        if (!pending.Name.isEmpty())
            request.Name = pending.Name;
    }
    return request;
}

bool TfrmKsefSettings::SignCertificateRequest(const TKsefConnectionInfo& info, IKsefSignerPtr& signer,
                                              QString& signedXml)
{
    QString thumbprint;
    if (!TfrmKsefSignIn::ExecuteDocument(FService, info, FCertificates, signedXml, thumbprint))
        return false;
    if (!thumbprint.isEmpty()) {
        signer = std::make_shared<TKsefStoreSigner>(thumbprint);
        RememberLastCertificate(thumbprint);
    }
    return true;
}

void TfrmKsefSettings::RequestButtonClick()
{
    if (FHasAuthPending) {
        RequestKsefCertificate();
        return;
    }
    TKsefCredentials saved;
    const bool withoutSignature = FindSelectedCredentials(saved) && CanSignRequest(saved);
    if (AskConfirmation(Format(QStringLiteral("Wystąpić do KSeF (%s) o %scertyfikat KSeF do uwierzytelniania? Certyfikat "
                                              "zastąpi logowanie tokenem albo podpisem: działa na każdym stanowisku, a "
                                              "jego klucz zostanie zapisany w bazie (zaszyfrowany).%s"),
                               KsefEnvironmentName(SelectedEnvironment()),
                               FHasAuthCertificate ? QStringLiteral("nowy ") : QString(),
                               withoutSignature ? QString()
                                                : QStringLiteral(" Wniosek podpiszesz jednorazowo - certyfikatem z "
                                                                 "magazynu Windows albo poza programem (Profil "
                                                                 "Zaufany).")),
                        QStringLiteral("Certyfikat KSeF"), true, QStringLiteral("Wystąp")))
        RequestKsefCertificate();
}

bool TfrmKsefSettings::RequestKsefCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - certyfikat KSeF zamawia użytkownik z prawem zmian ustawień KSeF."),
                  true);
        return false;
    }
    TKsefCertificateRequest request;
    try {
        request = BuildCertificateRequest(kctAuthentication, SelectedEnvironment());
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    IKsefSignerPtr signer;
    QString signedXml;
    if (!CanSignRequest(request.Info.Credentials)) {
        try {
            if (!EnrollmentSignature || !EnrollmentSignature(request.Info, signer, signedXml)) {
                SetStatus(QStringLiteral("Bez podpisu - wniosku o certyfikat KSeF nie złożono."));
                return false;
            }
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
            return false;
        }
    }
    return RunCertificateRequest(request, signer, signedXml,
                                 request.IsPending()
                                     ? QStringLiteral("Trwa sprawdzanie wniosku o certyfikat KSeF do uwierzytelniania...")
                                     : QStringLiteral("Trwa wniosek o certyfikat KSeF do uwierzytelniania (logowanie "
                                                      "podpisem może potrwać do kilku minut)..."));
}

bool TfrmKsefSettings::RunCertificateRequest(const TKsefCertificateRequest& request, const IKsefSignerPtr& signer,
                                             const QString& signedXml, const QString& progress)
{
    // The worker holds copies and the hook (which holds the service); it touches no control.
    auto work = [enrollment = CertificateEnrollment, request, signer, signedXml, service = FService]() {
        return enrollment(request, signer, signedXml);
    };
    if (!RunInBackground) {
        TKsefOfflineEnrollmentResult result;
        try {
            result = work();
        } catch (const std::exception& e) {
            SetStatus(QString::fromUtf8(e.what()), true);
            UpdateControls();
            return false;
        }
        ApplyCertificateResult(request, result);
        return true;
    }
    FChecking = true;
    UpdateControls();
    SetStatus(progress);
    QPointer<TfrmKsefSettings> self(this);
    std::thread([work, request, self] {
        auto result = std::make_shared<TKsefOfflineEnrollmentResult>();
        QString error;
        try {
            *result = work();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            qApp, [self, request, result, error] {
                if (!self)
                    return;
                self->FChecking = false;
                if (!error.isEmpty()) {
                    self->SetStatus(error, true);
                    self->UpdateControls();
                    return;
                }
                self->ApplyCertificateResult(request, *result);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

void TfrmKsefSettings::ApplyCertificateResult(const TKsefCertificateRequest& request,
                                              const TKsefOfflineEnrollmentResult& result)
{
    TKsefCertificateOutcome outcome;
    try {
        outcome = FManager->ApplyResult(request, result, FUser.Login, false);
    } catch (const Exception& e) {
        LoadSettings();
        SetStatus(e.Message(), true);
        return;
    }
    QString text = outcome.Text;
    bool error = outcome.Kind == kcokRejected;
    if (outcome.Kind == kcokIssued && request.Purpose == kctAuthentication) {
        bool failed = false, asked = false;
        text += OfferUseForLogin(request.Info.Environment, outcome.Text, failed, asked);
        error = error || failed;
    }
    LoadSettings();
    SetStatus(text, error);
}

QString TfrmKsefSettings::OfferUseForLogin(TKsefEnvironment environment, const QString& summary, bool& failed,
                                           bool& asked)
{
    failed = false;
    asked = false;
    TKsefCredentials saved;
    bool hasSaved = false;
    try {
        hasSaved = FService->Repository().FindCredentials(FCompany.Id, environment, saved);
    } catch (const Exception&) {
        hasSaved = false;
    }
    if (hasSaved && saved.Method == kamKsefCertificate)
        return QStringLiteral(" Logowanie do KSeF tym certyfikatem.");
    QString question = summary + QStringLiteral("\r\n\r\n")
                       + Format(QStringLiteral("Użyć tego certyfikatu do logowania do KSeF (środowisko %s, metoda „%s”)?"),
                                KsefEnvironmentName(environment), KsefAuthMethodName(kamKsefCertificate));
    if (hasSaved && saved.Method == kamToken)
        question += QStringLiteral(" Zapisany token KSeF zostanie usunięty z programu.");
    else if (hasSaved)
        question += Format(QStringLiteral(" Dotychczasowa metoda „%s” zostanie zastąpiona."), KsefAuthMethodName(saved.Method));
    asked = true;
    if (!AskConfirmation(question, QStringLiteral("Certyfikat KSeF"), true, QStringLiteral("Użyj do logowania")))
        return Format(QStringLiteral(" Metoda logowania bez zmian - certyfikat wybierzesz w danych dostępowych („%s”)."),
                      KsefAuthMethodName(kamKsefCertificate));
    try {
        FManager->UseForLogin(FCompany.Id, environment, FUser.Login);
        return Format(QStringLiteral(" Logowanie do KSeF w środowisku %s: „%s”."), KsefEnvironmentName(environment),
                      KsefAuthMethodName(kamKsefCertificate))
               + ActivateIfUnconfigured(environment);
    } catch (const Exception& e) {
        failed = true;
        return QStringLiteral(" Nie zmieniono metody logowania: ") + e.Message();
    }
}

bool TfrmKsefSettings::ImportKsefCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - certyfikat KSeF wczytuje użytkownik z prawem zmian ustawień KSeF."),
                  true);
        return false;
    }
    const TKsefEnvironment environment = SelectedEnvironment();
    TKsefCertificateImportResult result;
    try {
        if (!CertificateImport || !CertificateImport(environment, result))
            return false;
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    QString text = Format(QStringLiteral("Wczytano certyfikat KSeF %s (środowisko %s)."),
                          KsefCertificatePurposeText(result.Purpose), KsefEnvironmentName(environment));
    bool failed = false, asked = false;
    if (result.Purpose == kctAuthentication)
        text += OfferUseForLogin(environment, result.FullText(), failed, asked);
    if (!result.Notice.isEmpty())
        text += u' ' + result.Notice;
    LoadSettings();
    SetStatus(text, failed);
    if (!result.Notice.isEmpty() && !asked)
        ShowInfo(result.FullText(), QStringLiteral("Certyfikat KSeF"));
    return true;
}

void TfrmKsefSettings::OfflineButtonClick()
{
    bool active = false, pending = false;
    if (FConfigured) {
        try {
            TKsefStoredOfflineCertificate certificate;
            active = FService->Repository().FindActiveCertificate(FCompany.Id, FSettings.Environment, kctOffline,
                                                                  certificate, false);
            pending = FService->Repository().FindPendingOfflineCertificate(FCompany.Id, FSettings.Environment,
                                                                          certificate);
            TKsefSecret::Wipe(certificate.KeyBlob);
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
            return;
        }
    }
    if (pending) {
        RequestOfflineCertificate();
        return;
    }
    if (AskConfirmation(Format(QStringLiteral("Wystąpić do KSeF (%s) o %scertyfikat typu Offline? Certyfikat podpisuje "
                                              "kod QR II na fakturach wystawionych w trybie offline; jego klucz zostanie "
                                              "zapisany w bazie (zaszyfrowany), aby faktury offline mogło wystawiać "
                                              "każde stanowisko."),
                               KsefEnvironmentName(FSettings.Environment), active ? QStringLiteral("nowy ") : QString()),
                        QStringLiteral("Certyfikat KSeF trybu offline"), true, QStringLiteral("Wystąp")))
        RequestOfflineCertificate();
}

bool TfrmKsefSettings::RequestOfflineCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit || !FUser.IsAdmin) {
        SetStatus(QStringLiteral("Certyfikat KSeF trybu offline zamawia administrator."), true);
        return false;
    }
    if (!FConfigured) {
        SetStatus(QStringLiteral("KSeF nie jest skonfigurowany - najpierw zapisz dane dostępowe i ustaw środowisko."),
                  true);
        return false;
    }
    if (!CanRequestOfflineCertificate()) {
        SetStatus(QStringLiteral("Wniosek o certyfikat KSeF trybu offline wymaga uwierzytelnienia podpisem w programie "
                                 "(certyfikat KSeF zapisany w programie, certyfikat kwalifikowany albo pieczęć z magazynu "
                                 "Windows) - po tokenie KSeF ministerstwo odrzuca wniosek. Zmień metodę uwierzytelniania "
                                 "aktywnego środowiska."),
                  true);
        return false;
    }
    TKsefCertificateRequest request;
    try {
        request = FManager->PrepareRequest(FCompany.Id, kctOffline, QString());
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return RunCertificateRequest(request, nullptr, QString(),
                                 request.IsPending() ? QStringLiteral("Trwa sprawdzanie wniosku o certyfikat KSeF trybu "
                                                                      "offline...")
                                                     : QStringLiteral("Trwa wniosek o certyfikat KSeF trybu offline..."));
}

void TfrmKsefSettings::UpdateControls()
{
    TKsefCredentials saved;
    const bool hasSaved = FindSelectedCredentials(saved);
    const bool active = FConfigured && SelectedEnvironment() == FSettings.Environment;
    const bool busy = FChecking;
    for (QWidget* control : std::initializer_list<QWidget*>{FMethod, FToken, FCertificate, FSubject, FSaveButton})
        SetControlEnabled(control, FCanEdit && !busy);
    SetControlEnabled(FEnvironment, !busy);
    SetControlEnabled(FDeleteButton, hasSaved && FCanEdit && !busy);
    SetControlEnabled(FActivateButton, FCanEdit && FUser.IsAdmin && hasSaved && !active && !busy);
    SetControlEnabled(FCheckButton, hasSaved && IsKsefEnvironmentAvailable(SelectedEnvironment())
                                        && (active || saved.Method != kamExternalSignature) && !busy);
    const bool certificates = FCanEdit && !busy && IsKsefEnvironmentAvailable(SelectedEnvironment())
                              && !FCompany.Nip.trimmed().isEmpty();
    SetControlEnabled(FRequestButton, certificates);
    SetControlEnabled(FImportButton, certificates);
    SetControlEnabled(FOfflineButton, FCanEdit && FUser.IsAdmin && CanRequestOfflineCertificate() && !busy);
}

void TfrmKsefSettings::ShowObligation()
{
    const QDate date = FSettings.EffectiveObligationDate();
    int choice = 3;
    for (int i = 0; i < 3; ++i)
        if (ObligationItemDate(i) == date)
            choice = i;
    const bool wasLoading = FLoading;
    FLoading = true;
    FObligation->setCurrentIndex(choice);
    FObligationDate->SetDate(date);
    FAutoSend->setChecked(FConfigured && FSettings.AutoSend);
    FAutoDownload->setChecked(FConfigured && FSettings.AutoDownload);
    FLoading = wasLoading;
    const bool editable = FCanEdit && FConfigured;
    for (QWidget* control : std::initializer_list<QWidget*>{FAutoSend, FAutoDownload, FObligation, FObligationButton})
        SetControlEnabled(control, editable);
    SetControlEnabled(FObligationDate, editable && choice == 3);
    if (FConfigured)
        FObligationInfo->setText(
            Format(QStringLiteral("Obowiązek od %s%s. Od tej daty program przypomina o fakturach wystawionych, a "
                                  "niewysłanych do KSeF. Mały podatnik, który w miesiącu przekroczy 10 000 zł sprzedaży "
                                  "na fakturach, wystawia w KSeF od tego momentu - wybierz „inna data”."),
                   DateText(date),
                   FSettings.ObligationFrom.isValid() ? QString() : QStringLiteral(" (termin ogólny - nie zapisano)")));
    else
        FObligationInfo->setText(Format(QStringLiteral("Datę obowiązku można zapisać po skonfigurowaniu KSeF firmy. Do "
                                                       "tego czasu przypomnienia liczą się od %s."),
                                        DateText(KsefDefaultObligationDate())));
}

void TfrmKsefSettings::ObligationChanged()
{
    const int index = FObligation->currentIndex();
    if (index >= 0 && index < 3)
        FObligationDate->SetDate(ObligationItemDate(index));
    SetControlEnabled(FObligationDate, FCanEdit && FConfigured && index == 3);
}

QDate TfrmKsefSettings::EditedObligation() const
{
    const int index = FObligation->currentIndex();
    if (index >= 0 && index < 3)
        return ObligationItemDate(index);
    return FObligationDate->Date();
}

bool TfrmKsefSettings::SaveObligation()
{
    if (!FCanEdit || !FConfigured)
        return false;
    const QDate date = EditedObligation();
    if (!date.isValid()) {
        SetStatus(QStringLiteral("Podaj datę obowiązku wystawiania faktur w KSeF."), true);
        return false;
    }
    try {
        FService->Repository().SetObligationFrom(FCompany.Id, date, FUser.Login);
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    LoadSettings();
    SetStatus(Format(QStringLiteral("Zapisano: obowiązek wystawiania faktur w KSeF od %s."), DateText(date)));
    return true;
}

bool TfrmKsefSettings::SaveSwitch(const std::function<void()>& store, bool& setting, bool enabled, const QString& onText,
                                  const QString& offText)
{
    if (!FCanEdit || !FConfigured)
        return false;
    try {
        store();
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    setting = enabled;
    SetStatus(enabled ? onText : offText);
    return true;
}

bool TfrmKsefSettings::SaveAutoSend(bool enabled)
{
    return SaveSwitch([&] { FService->Repository().SetAutoSend(FCompany.Id, enabled, FUser.Login); },
                      FSettings.AutoSend, enabled,
                      QStringLiteral("Wysyłka faktur do KSeF w tle włączona - program wysyła je co kilka minut."),
                      QStringLiteral("Wysyłka faktur do KSeF w tle wyłączona - faktury wysyłasz przyciskiem „Wyślij "
                                     "do KSeF”."));
}

bool TfrmKsefSettings::SaveAutoDownload(bool enabled)
{
    return SaveSwitch([&] { FService->Repository().SetAutoDownload(FCompany.Id, enabled, FUser.Login); },
                      FSettings.AutoDownload, enabled,
                      QStringLiteral("Pobieranie faktur z KSeF w tle włączone - program sprawdza nowe faktury co 15 "
                                     "minut."),
                      QStringLiteral("Pobieranie faktur z KSeF w tle wyłączone - faktury pobierasz przyciskiem "
                                     "„Pobierz z KSeF”."));
}

void TfrmKsefSettings::AutoSendChanged()
{
    if (FLoading)
        return;
    if (!SaveAutoSend(FAutoSend->isChecked())) {
        FLoading = true;
        FAutoSend->setChecked(FSettings.AutoSend);
        FLoading = false;
    }
}

void TfrmKsefSettings::AutoDownloadChanged()
{
    if (FLoading)
        return;
    if (!SaveAutoDownload(FAutoDownload->isChecked())) {
        FLoading = true;
        FAutoDownload->setChecked(FSettings.AutoDownload);
        FLoading = false;
    }
}

TKsefCredentials TfrmKsefSettings::EditedCredentials() const
{
    TKsefCredentials credentials;
    TKsefCredentials saved;
    const bool hasSaved = FindSelectedCredentials(saved);
    if (hasSaved)
        credentials = saved;
    credentials.CompanyId = FCompany.Id;
    credentials.Environment = SelectedEnvironment();
    credentials.Method = SelectedMethod();
    const QString token = FToken->text().trimmed();
    if (!token.isEmpty())
        credentials.SetToken(token);
    else if (!(hasSaved && saved.Method == kamToken))
        credentials.AssignToken(TKsefSecret(), QString());
    const int certificate = FCertificate->currentIndex();
    credentials.CertificateThumbprint = certificate >= 0 && certificate < int(FCertificates.size())
                                            ? FCertificates[size_t(certificate)].Thumbprint
                                            : QString();
    credentials.SubjectType = FSubject->currentIndex() == 1 ? ksiCertificateFingerprint : ksiCertificateSubject;
    return credentials;
}

void TfrmKsefSettings::SaveButtonClick()
{
    TKsefCredentials saved;
    if (FindSelectedCredentials(saved) && saved.Method == kamToken && !saved.FToken.IsEmpty()
        && SelectedMethod() != kamToken
        && !AskConfirmation(Format(QStringLiteral("Zapisać metodę „%s”? Zapisany token KSeF zostanie usunięty z "
                                                  "programu."),
                                   KsefAuthMethodName(SelectedMethod())),
                            kTitle, true, QStringLiteral("Zapisz")))
        return;
    SaveCredentials();
}

QString TfrmKsefSettings::ActivateIfUnconfigured(TKsefEnvironment environment)
{
    if (FConfigured)
        return {};
    if (IsKsefProduction(environment) || FUser.IsAdmin) {
        FService->SwitchEnvironment(FCompany.Id, environment, FUser.Login);
        return QStringLiteral(" Ustawiono je jako aktywne.");
    }
    return QStringLiteral(" Środowisko inne niż produkcyjne ustawia jako aktywne administrator.");
}

bool TfrmKsefSettings::SaveCredentials()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - ustawienia KSeF tylko do podglądu."), true);
        return false;
    }
    QString text;
    try {
        TKsefCredentials credentials = EditedCredentials();
        FService->Repository().SaveCredentials(credentials, FUser.Login);
        if (credentials.Method == kamCertificate)
            RememberLastCertificate(credentials.CertificateThumbprint);
        text = Format(QStringLiteral("Zapisano dane dostępowe środowiska %s."), KsefEnvironmentName(credentials.Environment))
               + ActivateIfUnconfigured(credentials.Environment);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadSettings();
    SetStatus(text);
    return true;
}

void TfrmKsefSettings::DeleteButtonClick()
{
    TKsefCredentials saved;
    if (!FindSelectedCredentials(saved))
        return;
    const bool active = FConfigured && SelectedEnvironment() == FSettings.Environment;
    if (AskConfirmation(Format(QStringLiteral("Usunąć dane dostępowe KSeF środowiska %s?%s"),
                               KsefEnvironmentName(SelectedEnvironment()),
                               active ? QStringLiteral(" To aktywne środowisko - bez danych dostępowych program nie "
                                                       "połączy się z KSeF.")
                                      : QString()),
                        kTitle, false, QStringLiteral("Usuń")))
        DeleteCredentials();
}

bool TfrmKsefSettings::DeleteCredentials()
{
    TKsefCredentials saved;
    if (!FCanEdit || !FindSelectedCredentials(saved))
        return false;
    const TKsefEnvironment environment = SelectedEnvironment();
    try {
        FService->Repository().DeleteCredentials(FCompany.Id, environment);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LogInfoFmt(QStringLiteral("KSeF: usunięto dane dostępowe firmy %s, środowisko %s - %s."), FCompany.ShortName,
               KsefEnvironmentCode(environment), FUser.Login);
    LoadSettings();
    SetStatus(Format(QStringLiteral("Usunięto dane dostępowe środowiska %s."), KsefEnvironmentName(environment)));
    return true;
}

TKsefUnfinishedSends TfrmKsefSettings::UnfinishedSendsFor(TKsefEnvironment environment) const
{
    if (!UnfinishedSends || !FConfigured || environment == FSettings.Environment)
        return {};
    return UnfinishedSends(KsefEnvironmentCode(FSettings.Environment));
}

void TfrmKsefSettings::ActivateButtonClick()
{
    const TKsefEnvironmentInfo info = KsefEnvironmentInfo(SelectedEnvironment());
    QString question;
    if (info.IsProduction)
        question = QStringLiteral("Ustawić środowisko produkcyjne KSeF jako aktywne? Faktury wysyłane do KSeF będą "
                                  "miały pełną moc prawną.");
    else if (info.SharedTestData)
        question = QStringLiteral("Ustawić środowisko testowe KSeF jako aktywne? Dane wysyłane do środowiska testowego "
                                  "są widoczne dla innych użytkowników - nie wysyłaj prawdziwych faktur. Faktury nie "
                                  "mają mocy prawnej.");
    else
        question = Format(QStringLiteral("Ustawić środowisko %s KSeF jako aktywne? Faktury wysłane do tego środowiska "
                                         "nie mają mocy prawnej."),
                          info.Name);
    const TKsefUnfinishedSends unfinished = UnfinishedSendsFor(SelectedEnvironment());
    if (unfinished.Processing >= 1) {
        ActivateSelected();
        return;
    }
    if (unfinished.Pending > 0)
        question += QStringLiteral("\r\n\r\n")
                    + Format(QStringLiteral("Uwaga: w środowisku %s są faktury przygotowane do wysyłki, ale nieprzyjęte "
                                            "przez KSeF (%d: %s). Po zmianie zostaną wysłane do nowego środowiska z "
                                            "nowym plikiem - wydrukowane wcześniej kody QR tych faktur będą "
                                            "nieaktualne."),
                             KsefEnvironmentName(FSettings.Environment), unfinished.Pending,
                             ShortNumberList(unfinished.PendingNumbers));
    if (AskConfirmation(question, QStringLiteral("Środowisko KSeF"), false, QStringLiteral("Ustaw")))
        ActivateSelected();
}

bool TfrmKsefSettings::ActivateSelected()
{
    if (!FCanEdit || !FUser.IsAdmin) {
        SetStatus(QStringLiteral("Środowisko KSeF zmienia administrator."), true);
        return false;
    }
    const TKsefEnvironment environment = SelectedEnvironment();
    TKsefCredentials saved;
    if (!FindSelectedCredentials(saved)) {
        SetStatus(Format(QStringLiteral("Najpierw zapisz dane dostępowe środowiska %s."), KsefEnvironmentName(environment)),
                  true);
        return false;
    }
    const TKsefUnfinishedSends unfinished = UnfinishedSendsFor(environment);
    if (unfinished.Processing >= 1) {
        SetStatus(Format(QStringLiteral("Nie można zmienić środowiska KSeF - w środowisku %s są faktury w przetwarzaniu "
                                        "(%d: %s). Sprawdź ich stan przyciskiem „Stan KSeF” w oknie faktur sprzedaży; "
                                        "po zmianie środowiska nie będzie to możliwe."),
                         KsefEnvironmentName(FSettings.Environment), unfinished.Processing,
                         ShortNumberList(unfinished.ProcessingNumbers)),
                  true);
        return false;
    }
    try {
        FService->SwitchEnvironment(FCompany.Id, environment, FUser.Login);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadSettings();
    SetStatus(Format(QStringLiteral("Aktywne środowisko KSeF: %s."), KsefEnvironmentName(environment)));
    return true;
}

bool TfrmKsefSettings::CheckAuthentication(const TKsefConnectionInfo& info, QString& note)
{
    const TKsefTokens tokens = FService->Authenticate(info);
    try {
        FService->Authenticator(info.Environment)->Revoke(tokens);
    } catch (const EKsefError&) {
        // The session ends by itself; the check itself succeeded.
    }
    note = Format(QStringLiteral("Połączono z KSeF (środowisko %s) - uwierzytelnienie firmy %s poprawne."),
                  KsefEnvironmentName(info.Environment), info.Company.ShortName);
    return true;
}

void TfrmKsefSettings::ShowConnectionResult(bool success, const QString& text)
{
    if (!text.isEmpty())
        SetLabel(FConnectionInfo, text, success ? ThemeSuccessColor() : ThemeErrorColor());
}

bool TfrmKsefSettings::CheckConnection()
{
    if (FChecking)
        return false;
    const TKsefEnvironment environment = SelectedEnvironment();
    const bool active = FConfigured && environment == FSettings.Environment;
    QString note;
    if (!active && FConfigured)
        note = Format(QStringLiteral(" Uwaga: to środowisko nie jest aktywne - faktury są wysyłane do środowiska %s."),
                      KsefEnvironmentName(FSettings.Environment));
    TKsefConnectionInfo info;
    try {
        if (active) {
            info = FService->GetConnectionInfo(FCompany.Id);
        } else {
            try {
                EnsureKsefEnvironmentAvailable(environment);
            } catch (const EKsefEnvironment& e) {
                throw EKsefSettingsError(e.Message());
            }
            if (FCompany.Nip.trimmed().isEmpty())
                throw EKsefSettingsError(
                    Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."), FCompany.ShortName));
            info.Company = FCompany;
            info.Environment = environment;
            if (!FService->Repository().FindCredentials(FCompany.Id, environment, info.Credentials))
                throw EKsefSettingsError(
                    FConfigured ? Format(QStringLiteral("Brak danych dostępowych dla środowiska %s - wpisz je i zapisz."),
                                         KsefEnvironmentName(environment))
                                : Format(QStringLiteral("KSeF nie jest skonfigurowany - wpisz dane dostępowe środowiska "
                                                        "%s i zapisz."),
                                         KsefEnvironmentName(environment)));
        }
        if (info.Credentials.Method == kamExternalSignature && !active)
            throw EKsefSettingsError(QStringLiteral("Podpis poza programem sprawdzisz w aktywnym środowisku - najpierw "
                                                    "ustaw je jako aktywne."));
        if (info.Credentials.Method == kamKsefCertificate) {
            const QString problem = TKsefService::LoginCertificateProblem(info.Credentials, LocalNow().toUTC());
            if (!problem.isEmpty())
                throw EKsefSettingsError(problem);
        }
        FService->Authenticator(environment);
    } catch (const Exception& e) {
        ShowConnectionResult(false, e.Message());
        SetStatus(e.Message(), true);
        return false;
    }
    const QString warning = info.Credentials.DeadlineWarning(LocalNow());
    if (!warning.isEmpty())
        note += QStringLiteral(" ") + warning;
    if (info.Credentials.Method == kamExternalSignature) {
        bool signedIn = false;
        try {
            signedIn = SignIn && SignIn();
        } catch (const Exception& e) {
            ShowConnectionResult(false, e.Message());
            SetStatus(e.Message(), true);
            return false;
        }
        const QString text = signedIn ? QStringLiteral("Połączono z KSeF (podpis poza programem) - sesja ważna do 7 dni, "
                                                       "także po ponownym uruchomieniu programu.")
                                      : QStringLiteral("Nie połączono z KSeF - dokument uwierzytelnienia nie został "
                                                       "podpisany.");
        ShowConnectionResult(signedIn, text);
        SetStatus(text, !signedIn);
        return signedIn;
    }
    // The worker keeps the service and the check alive; it touches no control.
    auto work = [check = ConnectionCheck, service = FService, info, note]() -> QString {
        try {
            QString checkNote;
            return check(info, checkNote) ? QStringLiteral("+") + checkNote + note : QStringLiteral("-") + checkNote;
        } catch (const std::exception& e) {
            return QStringLiteral("-") + QString::fromUtf8(e.what());
        }
    };
    if (!RunInBackground) {
        const QString outcome = work();
        FinishCheck(outcome);
        return outcome.startsWith(u'+');
    }
    FChecking = true;
    UpdateControls();
    SetLabel(FConnectionInfo, QStringLiteral("Trwa sprawdzanie połączenia z KSeF..."), ThemeTextColor());
    QPointer<TfrmKsefSettings> self(this);
    std::thread([work, self] {
        const QString outcome = work();
        QMetaObject::invokeMethod(
            qApp, [self, outcome] {
                if (self) {
                    self->FChecking = false;
                    self->FinishCheck(outcome);
                }
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

void TfrmKsefSettings::FinishCheck(const QString& outcome)
{
    const bool success = outcome.startsWith(u'+');
    const QString text = outcome.mid(1);
    ShowConnectionResult(success, text);
    SetStatus(text, !success);
    UpdateControls();
}

bool TfrmKsefSettings::CanClose()
{
    if (FChecking) {
        SetStatus(QStringLiteral("Trwa komunikacja z KSeF - poczekaj na wynik."), true);
        return false;
    }
    return true;
}

void TfrmKsefSettings::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    if (FTokenWarning)
        ShowTokenWarning();
    if (FKsefCertificateInfo)
        ShowKsefCertificate();
}

} // namespace vendaro
