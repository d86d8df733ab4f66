// An area plugs into the program with one registration function and one line
// in the list of areas: here a small projects area with a ribbon command, a
// reminder at start and a session service, added to the program's list the
// way a module adds its line.
#include "app/AppModules.h"
#include "app/AppTestSupport.h"
#include "app/VendaroApp.h"
#include "app/mainwindow/MainForm.h"
#include "base/Exceptions.h"
#include "core/db/Database.h"
#include "core/users/UserRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QStringList gEvents;

// The area's service; it keeps what it was given by the session.
struct TProjectService {
    TDbConnection* Connection = nullptr;
};
std::unique_ptr<TProjectService> gProjects;

// The module's registration function: nothing else of the module touches
// the program.
void RegisterProjectsArea(TAppAreas& areas)
{
    areas.AddMainWindowParts([](TMainRegistry& registry) {
        TMainCommand command = MainCommandTemplate(QStringLiteral("Projects"));
        command.Preconditions = [](TMainCommandContext& context) { return context.Host.Connection() != nullptr; };
        command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
            auto* window = new QWidget;
            window->setWindowTitle(QStringLiteral("Projekty - ") + context.Host.CurrentCompany().ShortName);
            return window;
        };
        registry.Commands.Add(command);
        registry.Reminders.Add({QStringLiteral("RecurringInvoices"), QStringLiteral("projekty"), true, QString(), upView,
                                [](TMainHost& host) {
                                    gEvents << QStringLiteral("przypomnienie ") + host.CurrentCompany().ShortName;
                                },
                                QString()});
    });
    areas.Session.AddPreparation({QStringLiteral("Projects"), QStringLiteral("Nie można przygotować projektów: "), true,
                                  [](TSessionPrepareContext& context) {
                                      // Its place comes after the accounts and the companies.
                                      gEvents << QStringLiteral("przygotowanie (konta %1, firmy %2)")
                                                     .arg(context.Session.Users ? u"są" : u"brak",
                                                          context.Session.Companies ? u"są" : u"brak");
                                      if (!gProjects)
                                          gProjects = std::make_unique<TProjectService>(
                                              TProjectService{&context.Connection});
                                  }});
    areas.Session.AddRelease({QStringLiteral("Projects"), [](TAppSession& session) {
                                  // Its place comes after the accounts and before the companies.
                                  gEvents << QStringLiteral("zwolnienie (konta %1, firmy %2)")
                                                 .arg(session.Users ? u"są" : u"brak",
                                                      session.Companies ? u"są" : u"brak");
                                  gProjects.reset();
                              }});
}

class AreaRegistration : public TAppTest {
protected:
    void SetUp() override
    {
        TAppTest::SetUp();
        gEvents.clear();
        gProjects.reset();
        // The module's line in the list.
        RegisterAppAreas(AppAreaList() + QList<TAppAreaRegistration>{&RegisterProjectsArea});
    }
    void TearDown() override
    {
        Main.reset();
        TVendaroApp::FreeSession(Session);
        gProjects.reset();
        RegisterAppModules();
        TAppTest::TearDown();
    }

    TAppSession Session;
    std::unique_ptr<TfrmMain> Main;
};

TEST_F(AreaRegistration, AnAreaBringsItsCommandReminderAndSessionService)
{
    ConnectSession(Session);
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    EXPECT_EQ(gEvents, QStringList{QStringLiteral("przygotowanie (konta są, firmy są)")});
    ASSERT_NE(gProjects, nullptr);
    EXPECT_EQ(gProjects->Connection, &Session.Database->UniConnection());
    // A second preparation adds nothing.
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    const TProjectService* first = gProjects.get();
    EXPECT_EQ(gProjects.get(), first);

    TCompany company;
    company.Kind = ckBusiness;
    company.ShortName = QStringLiteral("Alfa");
    company.Name = QStringLiteral("Alfa sp. z o.o.");
    company.Nip = QStringLiteral("5260250274");
    Session.Companies->Save(company);
    Session.Company = company;
    ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), Session.User));
    TVendaroApp::ApplyCompanyRights(Session);

    // The main window shows the command on the ribbon and opens its window.
    Main = std::make_unique<TfrmMain>();
    Main->Initialize(Session);
    ASSERT_NE(Main->RibbonItem(QStringLiteral("Projects")), nullptr);
    EXPECT_TRUE(Main->RibbonItem(QStringLiteral("Projects"))->IsVisible());
    EXPECT_NE(Main->RibbonItem(QStringLiteral("Users")), nullptr) << "the program's own areas are all there";
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Projects")), crOpened);
    ASSERT_EQ(TAppMdi::WindowCount(), 1);

    // The reminder runs after the first showing.
    gEvents.clear();
    Main->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(gEvents, QStringList{QStringLiteral("przypomnienie Alfa")});
    Main->hide();
    Main.reset();

    // The service is freed in its place: after the accounts, before the companies.
    gEvents.clear();
    TVendaroApp::FreeSession(Session);
    EXPECT_EQ(gEvents, QStringList{QStringLiteral("zwolnienie (konta brak, firmy są)")});
    EXPECT_EQ(gProjects, nullptr);
    EXPECT_FALSE(Session.IsConnected());
}

TEST_F(AreaRegistration, AFailingServiceStopsThePreparationWithItsPrefix)
{
    RegisterAppAreas(AppAreaList() + QList<TAppAreaRegistration>{[](TAppAreas& areas) {
                         areas.Session.AddPreparation(
                             {QStringLiteral("Bdo"), QStringLiteral("Nie można przygotować modułu BDO: "), true,
                              [](TSessionPrepareContext&) { throw EUserError(QStringLiteral("brak tabeli")); }});
                         areas.Session.AddPreparation({QStringLiteral("Payroll"), QString(), true,
                                                       [](TSessionPrepareContext&) { gEvents << QStringLiteral("płace"); }});
                     }});
    ConnectSession(Session);
    bool adminCreated = false;
    QString error;
    EXPECT_FALSE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    EXPECT_EQ(error, QStringLiteral("Nie można przygotować modułu BDO: brak tabeli"));
    EXPECT_TRUE(adminCreated) << "the accounts were prepared before";
    EXPECT_TRUE(gEvents.isEmpty()) << "nothing after the failing place";
    EXPECT_NE(Session.Companies, nullptr);
}

TEST(SessionServices, PlacesAreKnownAndTakenOnce)
{
    TSessionServices services;
    const auto prepare = [](TSessionPrepareContext&) {};
    const auto release = [](TAppSession&) {};
    services.AddPreparation({QStringLiteral("Projects"), QString(), true, prepare});
    services.AddRelease({QStringLiteral("Projects"), release});
    EXPECT_TRUE(services.HasPreparation(QStringLiteral("Projects")));
    EXPECT_TRUE(services.HasRelease(QStringLiteral("Projects")));

    const auto refusal = [](const std::function<void()>& add) {
        try {
            add();
        } catch (const EArgumentError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(refusal([&] { services.AddPreparation({QStringLiteral("Faktury"), QString(), true, prepare}); }),
              QStringLiteral("Nieznane miejsce przygotowania sesji: Faktury."));
    EXPECT_EQ(refusal([&] { services.AddPreparation({QStringLiteral("Projects"), QString(), true, prepare}); }),
              QStringLiteral("Przygotowanie sesji „Projects” jest już zarejestrowane."));
    EXPECT_EQ(refusal([&] { services.AddPreparation({QStringLiteral("Bdo"), QString(), true, {}}); }),
              QStringLiteral("Przygotowanie sesji „Bdo” nie ma działania."));
    EXPECT_EQ(refusal([&] { services.AddRelease({QStringLiteral("Faktury"), release}); }),
              QStringLiteral("Nieznane miejsce zwolnienia sesji: Faktury."));
    EXPECT_EQ(refusal([&] { services.AddRelease({QStringLiteral("Projects"), release}); }),
              QStringLiteral("Zwolnienie sesji „Projects” jest już zarejestrowane."));
    EXPECT_EQ(refusal([&] { services.AddRelease({QStringLiteral("Bdo"), {}}); }),
              QStringLiteral("Zwolnienie sesji „Bdo” nie ma działania."));
}

// The places decide the order, not the order of registration.
TEST(SessionServices, ReleasesRunInTheOrderOfTheirPlaces)
{
    TSessionServices services;
    QStringList freed;
    for (const char* slot : {"Companies", "Schemas", "Users", "SchemaUpdater", "Parameters"})
        services.AddRelease({QString::fromLatin1(slot), [&freed, slot](TAppSession&) {
                                 freed << QString::fromLatin1(slot);
                                 if (QString::fromLatin1(slot) == QStringLiteral("Users"))
                                     throw EUserError(QStringLiteral("zajęte"));
                             }});
    TAppSession session;
    services.Release(session);
    EXPECT_EQ(freed, (QStringList{QStringLiteral("Users"), QStringLiteral("Parameters"), QStringLiteral("SchemaUpdater"),
                                  QStringLiteral("Schemas"), QStringLiteral("Companies")}));
}

} // namespace

} // namespace vendaro::test
