/*
 * Drives the KSeF settings window against a fake KSeF server and a temporary database. The fixture
 * points the production address at the fake and builds a repository and a service on top of it,
 * and Open creates a window for a given set of rights. The tests then call the window's methods
 * directly and compare its status texts, the rows read back through the repository and the
 * requests the fake recorded. Most actions need saved credentials first, so the tests usually
 * begin by entering the fake's token and calling SaveCredentials.
 */
#include "windows/ksef/KsefSettingsForm.h"

#include "ksef/client/KsefHttpTransport.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/DataProtection.h"
#include "support/FakeKsef.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The fake, the database and the service are new for each test, while the environment addresses
// are set through a free function and have to be put back in TearDown.
class KsefSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        // This comes before any window opens, so that requests for production reach the fake
        // instead of the real service.
        SetKsefEnvironmentAddressesForTests(keProduction, Fake.BaseUrl(), Fake.QrBaseUrl());
        Repo = std::make_shared<TKsefSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        Company = Fake.SaveCompany(Db.Connection());
        // The service gets a raw pointer to the repository, so Repo has to stay alive as long as
        // the service is used.
        Service = std::make_shared<TKsefService>(Repo.get(), std::make_shared<TKsefHttpTransport>());
        // Waits requested through Sleep return at once, which keeps the tests fast.
        Service->Sleep = [](int) {};
        User.Login = S("anna");
    }
    // Without this reset, production would still point at a fake that is destroyed together with
    // the fixture.
    void TearDown() override { SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString()); }

    // Administrator rights and the right to edit are separate: Open(false) is an ordinary user who
    // may save, Open(false, false) one who may only look. The call changes the shared User, so the
    // last Open decides its IsAdmin value.
    std::unique_ptr<TfrmKsefSettings> Open(bool admin, bool canEdit = true)
    {
        User.IsAdmin = admin;
        auto form = std::make_unique<TfrmKsefSettings>(nullptr, Service, Company, User, canEdit);
        form->CertificateProvider = nullptr;
        return form;
    }

    // Members are destroyed in reverse order, so the service goes before the repository, the
    // repository before the database, and the fake last.
    TFakeKsef Fake;
    TTempDatabase Db;
    std::shared_ptr<TKsefSettingsRepository> Repo;
    std::shared_ptr<TKsefService> Service;
    TCompany Company;
    TUser User;
};

} // namespace

// Follows one ordinary user from an empty configuration onwards. The steps build on each other:
// the obligation date, for example, can be saved only because the credentials were saved earlier.
TEST_F(KsefSettingsFormTest, NotConfiguredThenAUserSavesProductionAndItBecomesActive)
{
    auto form = Open(false);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("ksef-settings-environment"));
    EXPECT_EQ(form->ActiveInfoLabel()->text(),
              S("KSeF nie jest skonfigurowany - wybierz środowisko, wpisz dane dostępowe i zapisz."));
    EXPECT_EQ(form->ActiveInfoLabel()->palette().color(QPalette::WindowText), ThemeWarningColor());
    EXPECT_EQ(form->SelectedEnvironment(), keProduction);
    // The obligation date stays locked until KSeF is configured.
    EXPECT_FALSE(form->ObligationButton()->isEnabled());
    form->TokenEdit()->setText(Fake.KsefToken);
    // The first saved environment becomes active by itself, so a user without administrator rights
    // can finish the first setup.
    ASSERT_TRUE(form->SaveCredentials()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), S("Zapisano dane dostępowe środowiska ") + KsefEnvironmentName(keProduction)
                                      + S(". Ustawiono je jako aktywne."));
    EXPECT_TRUE(form->Configured());
    EXPECT_TRUE(form->MethodInfoLabel()->text().endsWith(S(" Zostaw pole puste, aby zachować zapisany token.")));
    // Saving again with an empty field keeps the token.
    ASSERT_TRUE(form->SaveCredentials());
    // The token is read back through the repository, which shows that the empty field did not
    // overwrite the stored value.
    TKsefCredentials saved;
    ASSERT_TRUE(Repo->FindCredentials(Company.Id, keProduction, saved));
    EXPECT_EQ(saved.FToken.Reveal(), Fake.KsefToken);
    // The environment is the administrator's to change, whatever the buttons show.
    EXPECT_FALSE(form->ActivateSelected());
    EXPECT_EQ(form->StatusText(), S("Środowisko KSeF zmienia administrator."));
    // The obligation date, now that KSeF is configured.
    form->ObligationCombo()->setCurrentIndex(3);
    // The choice at index 3 takes its date from the field, so an empty field is refused. The
    // choice at index 2 needs no typed date and yields 1 January 2027.
    form->ObligationDateEdit()->Clear();
    EXPECT_FALSE(form->SaveObligation());
    EXPECT_EQ(form->StatusText(), S("Podaj datę obowiązku wystawiania faktur w KSeF."));
    form->ObligationCombo()->setCurrentIndex(2);
    EXPECT_TRUE(form->SaveObligation());
    EXPECT_EQ(form->Settings().EffectiveObligationDate(), QDate(2027, 1, 1));
}

// Covers the whole life of a check: start, refusal to close or to start again while it runs,
// result, and the exact order of requests.
TEST_F(KsefSettingsFormTest, ConnectionCheckRunsOnAWorkerAndClosesTheSession)
{
    {
        // Credentials are saved through a separate window that is gone before the check, so the
        // second window has to work from what was stored.
        auto setup = Open(true);
        setup->TokenEdit()->setText(Fake.KsefToken);
        ASSERT_TRUE(setup->SaveCredentials());
    }
    auto form = Open(true);
    form->Clock = [] { return QDateTime(QDate(2026, 11, 20), QTime(10, 0)); }; // before the token warnings
    form->show();
    // Drops the requests recorded so far, so that the list compared below holds just those of the
    // check.
    Fake.ClearRequests();
    ASSERT_TRUE(form->CheckConnection());
    EXPECT_TRUE(form->Checking());
    EXPECT_FALSE(form->CheckButton()->isEnabled());
    // A running check must keep the window open; close returns false and the status line says why.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->StatusText(), S("Trwa komunikacja z KSeF - poczekaj na wynik."));
    EXPECT_FALSE(form->CheckConnection()); // a second click does nothing
    // The limit of 60 seconds turns a stuck worker into a failed test instead of an endless loop.
    QDeadlineTimer deadline(60000);
    // Events are processed while waiting, because a plain block on this thread would keep queued
    // events from reaching the window.
    while (form->Checking() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(form->Checking());
    SaveSnapshot(form.get(), QStringLiteral("ksef-settings-connection"));
    EXPECT_EQ(form->ConnectionInfoLabel()->text(),
              S("Połączono z KSeF (środowisko ") + KsefEnvironmentName(keProduction)
                  + S(") - uwierzytelnienie firmy Hurtownia poprawne."))
        << form->ConnectionInfoLabel()->text().toStdString();
    EXPECT_EQ(form->ConnectionInfoLabel()->palette().color(QPalette::WindowText), ThemeSuccessColor());
    std::vector<std::string> steps;
    // The status path ends in a reference number that the test cannot know beforehand, so a path
    // starting with "/v2/auth/20" is reduced to a fixed text. Paths such as "/v2/auth/challenge"
    // do not match the prefix and stay as they are.
    for (const auto& r : Fake.Requests())
        steps.push_back(r.Method + " " + (r.Path.rfind("/v2/auth/20", 0) == 0 ? std::string("/v2/auth/<numer>") : r.Path));
    // The order matters: the challenge and the certificates come before the token is sent, the
    // status is asked for before redeeming, and the closing DELETE ends the session so that the
    // check leaves none open.
    const std::vector<std::string> expected{"POST /v2/auth/challenge", "GET /v2/security/public-key-certificates",
                                            "POST /v2/auth/ksef-token", "GET /v2/auth/<numer>",
                                            "POST /v2/auth/token/redeem", "DELETE /v2/auth/sessions/current"};
    EXPECT_EQ(steps, expected);
    // With the check finished, the same call that was refused above succeeds.
    EXPECT_TRUE(form->close());
}

// The switches are stored by their own calls, with no SaveCredentials after them.
TEST_F(KsefSettingsFormTest, BackgroundSwitchesAreStoredAtOnceWithTheTextOfTheirState)
{
    auto form = Open(false);
    EXPECT_FALSE(form->SaveAutoSend(true)) << "nothing to switch before KSeF is set up";
    form->TokenEdit()->setText(Fake.KsefToken);
    ASSERT_TRUE(form->SaveCredentials()) << form->StatusText().toStdString();

    ASSERT_TRUE(form->SaveAutoSend(true));
    EXPECT_TRUE(form->Settings().AutoSend);
    EXPECT_EQ(form->StatusText(), S("Wysyłka faktur do KSeF w tle włączona - program wysyła je co kilka minut."));
    // Switching on and then off shows that the later state wins and that the status text describes
    // that state.
    ASSERT_TRUE(form->SaveAutoDownload(true));
    ASSERT_TRUE(form->SaveAutoDownload(false));
    EXPECT_FALSE(form->Settings().AutoDownload);
    EXPECT_EQ(form->StatusText(),
              S("Pobieranie faktur z KSeF w tle wyłączone - faktury pobierasz przyciskiem „Pobierz z KSeF”."));

    // Read from the database, not from the window, to show that both switches were really stored
    // and that one did not overwrite the other.
    TKsefCompanySettings stored;
    ASSERT_TRUE(Repo->FindSettings(Company.Id, stored));
    EXPECT_TRUE(stored.AutoSend);
    EXPECT_FALSE(stored.AutoDownload);
    EXPECT_FALSE(Open(false, false)->SaveAutoSend(false)) << "a read-only user switches nothing";
    // Reads the row again after the refusal: the value is still true, so the refused call wrote
    // nothing.
    ASSERT_TRUE(Repo->FindSettings(Company.Id, stored));
    EXPECT_TRUE(stored.AutoSend);
}

// The right is checked in two places: the button is disabled, and SaveCredentials refuses on its
// own when called directly.
TEST_F(KsefSettingsFormTest, ReadOnlyUserSeesTheSettingsOnly)
{
    auto form = Open(false, false);
    EXPECT_EQ(form->StatusText(), S("Tylko podgląd - brak prawa zmian"));
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    EXPECT_FALSE(form->SaveCredentials());
    EXPECT_EQ(form->StatusText(), S("Brak prawa zmian - ustawienia KSeF tylko do podglądu."));
}

TEST_F(KsefSettingsFormTest, OfflineRequestIsTheAdministratorsAndImportGoesThroughTheImportWindow)
{
    auto form = Open(false);
    form->TokenEdit()->setText(Fake.KsefToken);
    ASSERT_TRUE(form->SaveCredentials());
    EXPECT_FALSE(form->OfflineButton()->isEnabled());
    // Called directly, past the disabled button, to show that the method checks for an
    // administrator itself.
    EXPECT_FALSE(form->RequestOfflineCertificate());
    EXPECT_EQ(form->StatusText(), S("Certyfikat KSeF trybu offline zamawia administrator."));
    EXPECT_EQ(form->OfflineInfoLabel()->text(),
              S("Brak certyfikatu trybu offline - faktury offline wymagają kodu QR II podpisanego certyfikatem KSeF "
                "typu Offline."));
    // A token cannot carry a certificate request: without a signature nothing is sent.
    form->EnrollmentSignature = [](const TKsefConnectionInfo&, IKsefSignerPtr&, QString&) { return false; };
    // Cleared after the credentials were saved, so the empty list below proves that the refused
    // signature stopped the request before anything was sent.
    Fake.ClearRequests();
    EXPECT_FALSE(form->RequestKsefCertificate());
    EXPECT_EQ(form->StatusText(), S("Bez podpisu - wniosku o certyfikat KSeF nie złożono."));
    EXPECT_TRUE(Fake.Requests().empty());
    form->show();
    // Moves to the second tab, since the index counts from zero, so that the snapshot shows that
    // page.
    if (auto* tabs = form->findChild<QTabWidget*>())
        tabs->setCurrentIndex(1);
    SaveSnapshot(form.get(), QStringLiteral("ksef-settings-access"));
}

// Needs credentials in two environments. Production is saved first and becomes active, which
// leaves the test environment as the one to switch to.
TEST_F(KsefSettingsFormTest, ActivationWaitsForInvoicesInProcessing)
{
    SetKsefTestEnvironmentsEnabledForTests(true);
    // Both environments lead to the same fake, so its token works for each of them.
    SetKsefEnvironmentAddressesForTests(keTest, Fake.BaseUrl(), Fake.QrBaseUrl());
    auto form = Open(true);
    form->TokenEdit()->setText(Fake.KsefToken);
    ASSERT_TRUE(form->SaveCredentials());
    ASSERT_TRUE(form->SelectEnvironment(keTest));
    form->TokenEdit()->setText(Fake.KsefToken);
    ASSERT_TRUE(form->SaveCredentials());
    EXPECT_TRUE(form->ActivateButton()->isEnabled());
    TKsefUnfinishedSends unfinished;
    // The lambda holds a reference to the local variable, so assigning to it later changes what
    // the window sees on its next call. The code passed in is written into the answer, so the
    // result names the environment that was asked about.
    form->UnfinishedSends = [&unfinished](const QString& code) {
        TKsefUnfinishedSends result = unfinished;
        result.EnvironmentCode = code;
        return result;
    };
    // Six numbers are one more than the message lists: five are named and the rest is given as a
    // count, 6 - 5 = 1.
    unfinished.Processing = 6;
    for (int i = 1; i <= 6; ++i)
        unfinished.ProcessingNumbers << QStringLiteral("FV %1/2026").arg(i);
    EXPECT_FALSE(form->ActivateSelected());
    EXPECT_EQ(form->StatusText(),
              S("Nie można zmienić środowiska KSeF - w środowisku ") + KsefEnvironmentName(keProduction)
                  + S(" są faktury w przetwarzaniu (6: FV 1/2026, FV 2/2026, FV 3/2026, FV 4/2026, FV 5/2026 i 1 "
                      "innych). Sprawdź ich stan przyciskiem „Stan KSeF” w oknie faktur sprzedaży; po zmianie "
                      "środowiska nie będzie to możliwe."));
    // With no unfinished invoices the same activation goes through, so the refusal came from the
    // counts alone.
    unfinished = TKsefUnfinishedSends();
    ASSERT_TRUE(form->ActivateSelected());
    EXPECT_EQ(form->StatusText(), S("Aktywne środowisko KSeF: ") + KsefEnvironmentName(keTest) + S("."));
    EXPECT_EQ(form->Settings().Environment, keTest);
    // TearDown resets production only, so the address and the switch set by this test are put back
    // here.
    SetKsefEnvironmentAddressesForTests(keTest, QString(), QString());
    SetKsefTestEnvironmentsEnabledForTests(false);
}
