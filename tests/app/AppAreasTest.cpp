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
    // The service comes after the accounts and the companies in the start.
    areas.Session.Add(
        {QStringLiteral("Projects"), 70, QStringLiteral("Nie można przygotować projektów: "), true,
         [](TSessionPrepareContext& context) {
             gEvents << QStringLiteral("przygotowanie (konta %1, firmy %2)")
                            .arg(context.Session.Users ? u"są" : u"brak", context.Session.Companies ? u"są" : u"brak");
             if (!context.Session.Service<TProjectService>())
                 context.Session.Services.Put(QStringLiteral("Projects"),
                                              std::make_shared<TProjectService>(TProjectService{&context.Connection}),
                                              [] {
                                                  // Freed before the accounts and the companies it was made after.
                                                  gEvents << QStringLiteral("zwolnienie");
                                              });
         }});
}

class AreaRegistration : public TAppTest {
protected:
    void SetUp() override
    {
        TAppTest::SetUp();
        gEvents.clear();
        // The module's line in the list.
        RegisterAppAreas(AppAreaList() + QList<TAppAreaRegistration>{&RegisterProjectsArea});
    }
    void TearDown() override
    {
        Main.reset();
        TVendaroApp::FreeSession(Session);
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
    ASSERT_NE(Session.Service<TProjectService>(), nullptr);
    EXPECT_EQ(Session.Service<TProjectService>()->Connection, &Session.Database->UniConnection());
    // A second preparation adds nothing.
    const TProjectService* first = Session.Service<TProjectService>();
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    EXPECT_EQ(Session.Service<TProjectService>(), first);

    ChooseCompanyAsAdmin(Session);
    if (HasFatalFailure())
        return;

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

    // The service is freed in the reverse order of the making: before the
    // accounts and the companies that were made before it.
    gEvents.clear();
    QStringList freedWith;
    Session.Services.Put(QStringLiteral("Sprawdzenie"), std::make_shared<int>(0), [&] {
        freedWith << (Session.Service<TProjectService>() ? QStringLiteral("projekty są") : QStringLiteral("brak"));
    });
    TVendaroApp::FreeSession(Session);
    EXPECT_EQ(gEvents, QStringList{QStringLiteral("zwolnienie")});
    EXPECT_EQ(freedWith, QStringList{QStringLiteral("projekty są")}) << "what was made last goes first";
    EXPECT_EQ(Session.Service<TProjectService>(), nullptr);
    EXPECT_FALSE(Session.IsConnected());
}

TEST_F(AreaRegistration, AFailingServiceStopsThePreparationWithItsPrefix)
{
    RegisterAppAreas(AppAreaList() + QList<TAppAreaRegistration>{[](TAppAreas& areas) {
                         // Registered in the other order: the places decide.
                         areas.Session.Add({QStringLiteral("Payroll"), 110, QString(), true,
                                            [](TSessionPrepareContext&) { gEvents << QStringLiteral("płace"); }});
                         areas.Session.Add(
                             {QStringLiteral("Bdo"), 100, QStringLiteral("Nie można przygotować modułu BDO: "), true,
                              [](TSessionPrepareContext&) { throw EUserError(QStringLiteral("brak tabeli")); }});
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

TEST(SessionServices, NamesAreTakenOnce)
{
    TSessionServices services;
    const auto prepare = [](TSessionPrepareContext&) {};
    services.Add({QStringLiteral("Projects"), 70, QString(), true, prepare});
    EXPECT_TRUE(services.Has(QStringLiteral("Projects")));

    const auto refusal = [](const std::function<void()>& add) {
        try {
            add();
        } catch (const EArgumentError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(refusal([&] {
                  services.Add({QStringLiteral("Projects"), 75, QString(), true, prepare});
              }),
              QStringLiteral("Usługa sesji „Projects” jest już zarejestrowana."));
    EXPECT_EQ(refusal([&] {
                  services.Add({QString(), 75, QString(), true, prepare});
              }),
              QStringLiteral("Usługa sesji nie ma nazwy."));
    // A service made on first need has no preparation.
    services.Add({QStringLiteral("Ksef"), SessionPlace::OnFirstNeed, QString(), false, {}});
    EXPECT_TRUE(services.Has(QStringLiteral("Ksef")));
}

// The places decide the start order, not the order of registration; services
// at one place keep the order of the list.
TEST(SessionServices, PreparationsRunInTheOrderOfTheirPlaces)
{
    TSessionServices services;
    for (const auto& [name, place] : std::vector<std::pair<const char*, int>>{
             {"Schemas", 130}, {"Companies", 20}, {"Users", 10}, {"Transfers", 60}, {"Products", 60}})
        services.Add({QString::fromLatin1(name), place, QString(), true, [](TSessionPrepareContext&) {}});
    EXPECT_EQ(services.Names(),
              (QStringList{QStringLiteral("Users"), QStringLiteral("Companies"), QStringLiteral("Transfers"),
                           QStringLiteral("Products"), QStringLiteral("Schemas")}));
}

// The session frees its services in the reverse order of their making; a
// failing release is logged and the others are still freed.
TEST(SessionServices, ServicesAreFreedInTheReverseOrderOfTheirMaking)
{
    TAppSession session;
    QStringList freed;
    session.Services.Put(QStringLiteral("Users"), std::make_shared<int>(1), [&] { freed << QStringLiteral("Users"); });
    session.Services.Put(QStringLiteral("Parameters"), std::make_shared<double>(2), [&] {
        freed << QStringLiteral("Parameters");
        throw EUserError(QStringLiteral("zajęte"));
    });
    session.Services.Put(QStringLiteral("Schemas"), std::make_shared<QString>(),
                         [&] { freed << QStringLiteral("Schemas"); });
    EXPECT_EQ(*session.Service<int>(), 1);
    EXPECT_EQ(session.Services.Owners(),
              (QStringList{QStringLiteral("Users"), QStringLiteral("Parameters"), QStringLiteral("Schemas")}));
    session.Clear();
    EXPECT_EQ(freed, (QStringList{QStringLiteral("Schemas"), QStringLiteral("Parameters"), QStringLiteral("Users")}));
    EXPECT_EQ(session.Services.Count(), 0);
    EXPECT_EQ(session.Service<int>(), nullptr);
}

} // namespace

} // namespace vendaro::test
