// The owners command and area: the road of "Właściciele" with a test window
// in place of the owners list, the partners lookup, the unlock taken from the
// session's user, and the tax-office dictionary that follows the session.
#include "windows/owners/OwnersArea.h"
#include "windows/owners/OwnersCommand.h"

#include "base/Clock.h"
#include "core/db/DbMigrator.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/BuiltInSchemas.h"
#include "masterdata/owners/TaxOffices.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"

#include <QFile>
#include <QMainWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Plays the main window for the command. The tests change its public fields between two runs, and
// the next run sees the new values.
class TOwnersHost : public TMainHost {
public:
    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    // Not owned. While it stays null the command finds no session, so the window gets no partners
    // lookup.
    TAppSession* SessionRecord = nullptr;

    bool IsConnected() const override { return true; }
    // A company counts as chosen by its Id alone, so assigning an empty TCompany is enough to take
    // the company away.
    bool HasCompany() const override { return Company.Id != 0; }
    // The same rule holds for the user: Id 0 means nobody is logged in, whatever the other fields
    // say.
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return QStringLiteral("SQLite"); }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return nullptr; }
    bool IsDestroying() const override { return false; }
    TAppSession* Session() const override { return SessionRecord; }
};

// Stands for the owners list window: it only shows what it was given.
class TfrmTestOwners : public TAppCodeForm {
public:
    // Keeps a copy of the inputs, so a test can read what the window was given at opening even
    // after the host's user or company has changed.
    explicit TfrmTestOwners(const TOwnersWindowInputs& inputs)
        : TAppCodeForm(nullptr, QStringLiteral("Właściciele"), inputs.Company.ShortName), Inputs(inputs)
    {
    }
    TOwnersWindowInputs Inputs;
};

// Makes a logged-in user (Id other than 0) who is no administrator. The rights are stored under
// "OWNERS", the same code the command carries as its FunctionCode; under another code they would
// not count for it.
TUser Viewer(bool edit)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    TUserPermissions rights{upView};
    if (edit)
        rights.Include(upEdit);
    user.Permissions.SetPermissions(QStringLiteral("OWNERS"), rights);
    return user;
}

// Each test runs the command against Host and reads three traces: the result code, the messages in
// Shown, and the window found under its key.
class OwnersCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        // Dialogs are answered here instead of waiting for a person. Each TfrmAppDialog leaves one
        // line in Shown as "title: message", and every dialog ends with mrOk.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            return int(mrOk);
        });
        // The factory is the only place that raises Built, so the count tells a window really made
        // from one merely brought to the front.
        Command = MakeOwnersCommand([this](TMainCommandContext&, const TOwnersWindowInputs& inputs) {
            ++Built;
            return new TfrmTestOwners(inputs);
        });
        // The starting state passes the checks of the road: a user with the view right and a
        // business company with an Id and a NIP. A test then spoils just the part it is about.
        Host.User = Viewer(false);
        Host.Company.Id = 7;
        Host.Company.Kind = ckBusiness;
        Host.Company.ShortName = QStringLiteral("Kowalski s.c.");
        Host.Company.Nip = QStringLiteral("5260250995");
    }
    // The order matters. The dialog runner goes first because it captures this fixture, then the
    // windows, then the framework that holds them. The main window is deleted last, after the
    // application's pointer to it has been cleared, so nothing is left pointing at a deleted
    // window.
    void TearDown() override
    {
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
    }

    // Looks the window up again on each call, because a pointer kept across FreeAll would be
    // stale. Gives null when no window is open under the key.
    TfrmTestOwners* Window() const { return dynamic_cast<TfrmTestOwners*>(TAppMdi::Find(kOwnersWindowKey)); }

    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TMainCommand Command;
    TOwnersHost Host;
    int Built = 0;
};

// Both refusals come before the window is made. The messages go to the user through the dialog
// runner, and the second one names the company by its ShortName.
TEST_F(OwnersCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.Id, QStringLiteral("Owners"));
    EXPECT_EQ(Command.FunctionCode, QStringLiteral("OWNERS"));
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Właściciele: Wybierz firmę - kartoteka właścicieli dotyczy wybranej firmy."));

    // The company is still the empty one, so it needs an Id to get past the "no company" check and
    // reach the check of its kind.
    Host.Company.Id = 8;
    Host.Company.Kind = ckRevenueRecords;
    Host.Company.ShortName = QStringLiteral("Ewidencja Anny");
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Właściciele: Ewidencja Anny prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka właścicieli (PIT, ZUS) jej nie dotyczy."));
    // Covers both runs: neither refusal may call the factory.
    EXPECT_EQ(Built, 0);
}

// The rights are read when a window is made, not while it is open. A change of user therefore
// shows only in the next window.
TEST_F(OwnersCommandTest, OpensOneWindowWithTheRightsOfTheClick)
{
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Inputs.Company.Id, 7);
    EXPECT_EQ(Window()->Inputs.User.Login, QStringLiteral("jnowak"));
    EXPECT_FALSE(Window()->Inputs.CanEdit);
    EXPECT_FALSE(bool(Window()->Inputs.PartnersLookup)); // no session, no registry service
    EXPECT_FALSE(Window()->Inputs.TaxSettings);

    // A second click brings the open window to the front.
    Host.User = Viewer(true);
    // The user now has the edit right, but the open window still has the inputs of the first
    // click. Built stays at 1 and CanEdit stays false.
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crBroughtToFront);
    EXPECT_EQ(Built, 1);
    EXPECT_FALSE(Window()->Inputs.CanEdit);

    // With the window gone, the same click makes a new one, and this time the edit right is taken
    // up.
    TAppMdi::FreeAll();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    EXPECT_TRUE(Window()->Inputs.CanEdit);

    // A user without the view right is refused.
    TAppMdi::FreeAll();
    // An empty set removes the view right as well. The window was closed just before, so the
    // answer cannot come from one that was still open.
    Host.User.Permissions.SetPermissions(QStringLiteral("OWNERS"), {});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoRight);
}

// A session with the registry service is all it takes for the window to get a lookup. The lookup
// is then called to see that its refusals reach the caller as exceptions.
TEST_F(OwnersCommandTest, ThePartnersLookupGoesThroughTheSessionsRegistryService)
{
    TAppSession session;
    // The service is built from three nulls. That is enough here, because the call is expected to
    // stop at the missing NIP.
    session.Services.Put<TOnlineRegistryService>(QStringLiteral("Test"),
                                                 std::make_shared<TOnlineRegistryService>(nullptr, nullptr, nullptr));
    Host.SessionRecord = &session;
    // Has to happen before the command runs: the lookup called below is the one the window
    // received at opening.
    Host.Company.Nip.clear();
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_TRUE(bool(Window()->Inputs.PartnersLookup));
    EXPECT_EQ(Raised<Exception>([&] { Window()->Inputs.PartnersLookup(); }),
              U("Firma nie ma NIP-u - wspólników spółki cywilnej wyszukuje się w CEIDG po NIP spółki."));
    // Here both the service and the NIP are missing. The message about the service is expected, so
    // that check has to come before the one for the NIP.
    EXPECT_EQ(Raised<Exception>([&] { LookupOwnerPartners(nullptr, Host.Company); }),
              U("Pobieranie danych z rejestrów nie jest dostępne w tym programie."));
    // The window holds a lookup tied to the local session. It must be closed here, because
    // TearDown runs only after that session has been destroyed.
    TAppMdi::FreeAll();
}

// The unlock is made anew from the host on each call, so a change to the user shows in the next
// unlock and not in one already taken.
TEST_F(OwnersCommandTest, TheUnlockComesFromTheLoggedInUser)
{
    TTaxSettingsUnlock unlock = SessionTaxSettingsUnlock(Host, QStringLiteral("korekta"));
    EXPECT_EQ(unlock.UserLogin, QStringLiteral("jnowak"));
    EXPECT_FALSE(unlock.IsAdmin);
    Host.User.IsAdmin = true;
    unlock = SessionTaxSettingsUnlock(Host, QStringLiteral("korekta"));
    EXPECT_TRUE(unlock.IsAdmin);
    EXPECT_TRUE(unlock.HasReason());
    // IsAdmin is still true in the user record; the zero Id alone has to be enough to withhold the
    // administrator's unlock.
    Host.User.Id = 0; // nobody logged in: no administrator
    EXPECT_FALSE(SessionTaxSettingsUnlock(Host, QStringLiteral("korekta")).IsAdmin);
}

// Follows the tax-office list through the life of a main window: the built-in list first, then the
// one stored in the session's database, a newer one after a refresh, and the built-in one again at
// the end.
TEST(OwnersArea, RegistersTheTablesAndFollowsTheSessionsCodeList)
{
    TAppAreas areas;
    RegisterOwnersArea(areas);
    // The window tests run the program from a private folder without the
    // schema folder: the built-in code list comes from the source tree here.
    TXmlSchemaFile builtIn;
    if (!FindBuiltInSchemaFile(QStringLiteral("KodyUrzedowSkarbowych_v8-0E.xsd"), builtIn)) {
        QFile file(QStringLiteral(VENDARO_SCHEMAS_DIR "/common/KodyUrzedowSkarbowych_v8-0E.xsd"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        builtIn.FileName = QStringLiteral("KodyUrzedowSkarbowych_v8-0E.xsd");
        builtIn.Content = QString::fromUtf8(file.readAll());
        RegisterBuiltInSchemaFiles({builtIn});
    }
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("Wlasciciele")));
    EXPECT_FALSE(TDbMigrator::Global().IsDeferred(QStringLiteral("Wlasciciele")));
    // The list is shared by the whole process, so one loaded by an earlier test could otherwise
    // show through here.
    ResetTaxOffices();

    TTempDatabase db;
    // Declared after the database and so destroyed before it, which keeps the connection alive as
    // long as the repository in the session.
    TAppSession session;
    session.Services.Put<TXmlSchemaRepository>(QStringLiteral("Test"),
                                               std::make_unique<TXmlSchemaRepository>(&db.Connection()));
    TOwnersHost host;
    host.SessionRecord = &session;
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);

    // Builds the smallest schema that still reads as a code list: the type TKodUS with a single
    // enumeration value. With "0009" the list holds one office, so the first code tells which file
    // was loaded.
    const auto codeList = [](const char* name, const char* code) {
        TXmlSchemaFile f;
        f.FileName = QString::fromLatin1(name);
        f.Content = QStringLiteral("<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:simpleType name=\"TKodUS\"><xsd:restriction base=\"xsd:string\"><xsd:enumeration value=\"")
            + QString::fromLatin1(code) + QStringLiteral("\"/></xsd:restriction></xsd:simpleType></xsd:schema>");
        return f;
    };
    // Stored before the hooks run, so that initialising already finds a list newer than the
    // built-in v8-0E.
    session.Service<TXmlSchemaRepository>()->AddMissing({codeList("KodyUrzedowSkarbowych_v9-0E.xsd", "0009")});
    registry.Hooks.InstallAll(host);
    registry.Hooks.InitializeAll(host);
    EXPECT_EQ(TaxOfficeListSource(), U("KodyUrzedowSkarbowych_v9-0E.xsd (baza danych, źródło: program)"));
    // A schema update stores a newer list: the next refresh loads it.
    session.Service<TXmlSchemaRepository>()->AddMissing({codeList("KodyUrzedowSkarbowych_v10-0E.xsd", "0010")});
    registry.Hooks.RefreshAll(host);
    EXPECT_EQ(TaxOffices().first().Code, QStringLiteral("0010"));
    // Clearing the hooks must also drop the list read from the session's database, as the session
    // and the database end with this test.
    registry.Hooks.ClearAll();
    EXPECT_TRUE(TaxOfficeListSource().endsWith(U("(schemat wbudowany w program)")));
}

} // namespace

} // namespace vendaro::test
