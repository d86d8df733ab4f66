#include "windows/ksef/KsefSettingsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "sales/ksef/settings/KsefSettingsRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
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

QString ShortNumberList(const QStringList& numbers)
{
    if (numbers.size() <= 3)
        return numbers.join(QStringLiteral(", "));
    return numbers.mid(0, 3).join(QStringLiteral(", ")) + Format(QStringLiteral(" i %d inne"), int(numbers.size()) - 3);
}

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

    LoadSettings();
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
    FAuthCertificate = TKsefStoredOfflineCertificate();
    FAuthError.clear();
    try {
        FHasAuthCertificate = FService->Repository().FindActiveCertificate(FCompany.Id, SelectedEnvironment(),
                                                                          kctAuthentication, FAuthCertificate, false);
    } catch (const Exception& e) {
        FAuthError = e.Message();
    }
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
    if (probe.Method == kamKsefCertificate && FHasAuthCertificate) {
        probe.KsefCertificate.Id = FAuthCertificate.Id;
        probe.KsefCertificate.CertificateDer = FAuthCertificate.CertificateDer;
        probe.KsefCertificate.ValidTo = FAuthCertificate.ValidTo;
    }
    const QDateTime now = LocalNow();
    const QString text = probe.DeadlineNotice(now);
    SetLabel(FTokenWarning, text,
             probe.Method == kamKsefCertificate && IsCertificateExpired(probe.KsefCertificate.ValidTo, now)
                 ? ThemeErrorColor()
                 : ThemeWarningColor());
    SetControlVisible(FTokenWarning, !text.isEmpty());
}

// The stored login certificate of the chosen environment, in one line.
void TfrmKsefSettings::ShowKsefCertificate()
{
    QString text;
    if (SelectedMethod() == kamKsefCertificate) {
        if (!FAuthError.isEmpty())
            text = FAuthError;
        else if (FHasAuthCertificate)
            text = Format(QStringLiteral("Certyfikat KSeF %s (%s), ważny do %s."), FAuthCertificate.SerialNumber,
                          KsefCertificateOriginText(FAuthCertificate.Origin),
                          CertificateValidToText(FAuthCertificate.ValidTo));
    }
    FKsefCertificateInfo->setText(text);
    SetControlVisible(FKsefCertificateInfo, !text.isEmpty());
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

bool TfrmKsefSettings::SaveAutoSend(bool enabled)
{
    if (!FCanEdit || !FConfigured)
        return false;
    try {
        FService->Repository().SetAutoSend(FCompany.Id, enabled, FUser.Login);
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    FSettings.AutoSend = enabled;
    SetStatus(enabled ? QStringLiteral("Wysyłka faktur do KSeF w tle włączona - program wysyła je co kilka minut.")
                      : QStringLiteral("Wysyłka faktur do KSeF w tle wyłączona - faktury wysyłasz przyciskiem „Wyślij "
                                       "do KSeF”."));
    return true;
}

bool TfrmKsefSettings::SaveAutoDownload(bool enabled)
{
    if (!FCanEdit || !FConfigured)
        return false;
    try {
        FService->Repository().SetAutoDownload(FCompany.Id, enabled, FUser.Login);
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    FSettings.AutoDownload = enabled;
    SetStatus(enabled ? QStringLiteral("Pobieranie faktur z KSeF w tle włączone - program sprawdza nowe faktury co 15 "
                                       "minut.")
                      : QStringLiteral("Pobieranie faktur z KSeF w tle wyłączone - faktury pobierasz przyciskiem "
                                       "„Pobierz z KSeF”."));
    return true;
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
