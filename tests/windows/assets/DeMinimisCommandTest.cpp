// The de minimis parts of the main window on a test host: the status text
// and its gate, the reminder question and its answer, the command that opens
// the register (with the asset store for a business, without it for revenue
// records), the one-off limit the store gets, and the euro rate of the
// session's exchange rates.
#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/assets/DeMinimisCommand.h"
#include "windows/assets/DeMinimisForm.h"

#include <QFile>
#include <QPushButton>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// A log that cannot be opened gives an empty text, so a check for a message fails instead of
// passing unnoticed.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The answer follows the company's id, so putting an empty TCompany into the host is enough to
// make it a host without a company.
class TDeMinimisHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

// Starts from a new user each time, so rights given earlier do not carry over. A test that needs a
// second function adds it with another SetPermissions.
TUser UserWith(const QString& function, TUserPermissions rights)
{
    TUser user;
    user.Id = 2;
    user.Login = S("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(function, rights);
    return user;
}

// What the register showed when the command opened it.
struct TOpened {
    bool Shown = false;
    bool HasAssets = false;
    bool FromAssetsVisible = false;
    bool CanAdd = false;
    Money Limit;
    int Aids = 0;
    bool HasEuroRate = false;
};

// Sets up a host with a connected session and a stored business, then registers the de minimis
// parts in a registry of its own. Tests run commands, status texts and reminders through that
// registry. Modal windows end up in Answer(), which notes what they showed in Shown, YesCaptions
// and Opened.
class DeMinimisCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The year of the limit and the age of the aids depend on today, so the day is held at 10
        // March 2026.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        // The provider is shared beyond this fixture, so it is emptied before and after each test.
        // One left behind could call a lambda whose captured locals are gone.
        ClearProvider<DeMinimisHolidayImportProvider>();
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) { return Answer(dialog); });
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = S("SQLite");
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        // A fatal failure here keeps the test body from running on a session without a connection.
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = S("Kowalski");
        Host.Company.Name = S("Jan Kowalski");
        Host.Company.Nip = S("5260250995");
        TCompanyRepository companies(*Host.Connection());
        // Saving gives the company its id. Without it HasCompany() would be false and the command
        // would be refused.
        companies.Save(Host.Company);
        RegisterDeMinimisMainWindowParts(Registry);
        // Plays the main window: each view name announced is noted and the status text of that
        // name is read again.
        Host.FollowSessionView(&Follower, [this](const QString& what) {
            Views << what;
            Registry.Status.Read(Host, what);
        });
    }
    void TearDown() override
    {
        ClearProvider<DeMinimisHolidayImportProvider>();
        Registry.Hooks.ClearAll();
        FDialogs.reset();
        // The session is cleared while its database still exists, because the exchange-rate
        // services put into it work on that connection.
        Session.Clear();
        Session.Database.reset();
        Clock::SetFixed(QDateTime());
        TWindowTest::TearDown();
    }

    // Takes the user's place in modal windows. Message dialogs get yes or no by AnswerYes, the
    // register is read and closed, and other dialogs are cancelled. The register's state has to be
    // copied here, since the test regains control only after the command has finished.
    int Answer(QDialog& dialog)
    {
        if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog)) {
            Shown << (shown->Options().EffectiveTitle() + S(": ") + shown->Options().Message);
            YesCaptions << shown->Options().ButtonCaption(dbYes);
            return AnswerYes ? int(mrYes) : int(mrNo);
        }
        if (auto* form = dynamic_cast<TfrmDeMinimis*>(&dialog)) {
            Opened.Shown = true;
            Opened.HasAssets = form->Assets() != nullptr;
            // isHidden() tells whether the button itself was hidden, while isVisible() would also
            // be false as long as the window around it is not on screen.
            Opened.FromAssetsVisible = !form->FromAssetsButton()->isHidden();
            Opened.CanAdd = form->AddOtherButton()->isEnabled();
            // Asks for the limit of 2026. The value -1 marks a missing store or limit function,
            // which keeps it apart from 0, the answer when there is no rate.
            Opened.Limit = form->Assets() && form->Assets()->DeMinimisLimitFunc()
                               ? form->Assets()->DeMinimisLimitFunc()(2026)
                               : Money::FromInt(-1);
            Opened.Aids = int(form->Aids().size());
            Opened.HasEuroRate = static_cast<bool>(form->EuroRate());
            return int(mrClose);
        }
        return int(mrCancel);
    }
    // Saves an aid of 4000 zł at a rate of 4, so 1000 euro. An empty certificate text means that
    // none was issued. The table need not exist beforehand: the gate test finds it missing just
    // before its first call here.
    TDeMinimisAid Stored(TDeMinimisState state, const QDate& granted, const char* certificate)
    {
        TDeMinimisAid aid;
        aid.CompanyId = Host.Company.Id;
        aid.Source = dmsOther;
        aid.State = state;
        aid.GrantDate = granted;
        aid.Grantor = S("PUP");
        aid.AssetName = S("Dotacja");
        aid.ValuePln = M("4000");
        aid.EuroRate = 4;
        aid.CertificateNo = S(certificate);
        TDeMinimisRepository(Host.Connection()).Save(aid, S("admin"));
        return aid;
    }
    QString StatusText() { return ReadDeMinimisMainState(Host); }
    // Repository and service go under one name as two different types. The service gets only a raw
    // pointer, so the session's shared pointer is what keeps the repository alive.
    void AddExchangeRates()
    {
        auto repository = std::make_shared<TExchangeRateRepository>(Host.Connection());
        repository->CreateSchema();
        Session.Services.Put(S("ExchangeRates"), repository);
        Session.Services.Put(S("ExchangeRates"), std::make_shared<TExchangeRateService>(repository.get(), nullptr));
    }
    // Both %1 places take the day, and the rate stands unquoted so that it goes in as a number.
    // AddExchangeRates() must run first, as it creates the table.
    void AddEurRate(const char* day, const char* rate)
    {
        Host.Connection()->ExecDirect(S("INSERT INTO kurs_waluty (waluta, data_kursu, kurs, numer_tabeli, zrodlo, "
                                     "data_wprowadzenia) VALUES ('EUR', '%1 00:00:00.000', %2, '1/A/NBP', 1, '%1 "
                                     "12:00:00.000')")
                                       .arg(S(day), S(rate)));
    }

    TTempDatabase Db;
    TAppSession Session;
    TDeMinimisHost Host;
    TMainRegistry Registry;
    QObject Follower;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    QStringList YesCaptions;
    QStringList Views;
    bool AnswerYes = false;
    TOpened Opened;
};

} // namespace

TEST_F(DeMinimisCommandTest, TheCommandItsRightAndItsRefusal)
{
    const TMainCommand* command = Registry.Commands.Find(S("DeMinimis"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Pomoc de minimis"));
    EXPECT_EQ(command->FunctionCode, S("ZUS_DECLARATIONS"));
    EXPECT_EQ(command->Level, upView);
    EXPECT_EQ(command->Icon, aiBilling);
    EXPECT_TRUE(command->Hint.startsWith(S("Rejestr pomocy de minimis firmy: wakacje składkowe (ZUS)")));
    // Shown with the owner's ZUS of the books mode.
    Host.Mode.OwnerZus = false;
    EXPECT_FALSE(command->Condition(Host));
    Host.Mode.OwnerZus = true;
    EXPECT_TRUE(command->Condition(Host));

    const TCompany company = Host.Company;
    Host.Company = TCompany();
    // The condition holds at this point, so the refusal comes from the missing company alone. The
    // user gets a message and the register stays closed.
    EXPECT_EQ(TMainCommandRoad::Run(Host, Registry.Commands, S("DeMinimis")), crNoCompany);
    EXPECT_EQ(Shown.last(), S("Pomoc de minimis: Wybierz firmę - rejestr pomocy de minimis dotyczy wybranej firmy."));
    EXPECT_FALSE(Opened.Shown);
    Host.Company = company;
}

TEST_F(DeMinimisCommandTest, ABusinessOpensTheRegisterWithTheAssetStoreAndItsLimit)
{
    AddExchangeRates();
    // The limit is 50 000 euro at the rate from the start of October of the previous year, rounded
    // to full thousands: 50 000 x 4.3123 = 215 615, which gives 216 000.
    AddEurRate("2025-10-01", "4.3123");
    Host.User = UserWith(S("FIXED_ASSETS"), {upView, upAdd});
    // View alone on the declarations, so the right to add seen below can only come from
    // FIXED_ASSETS.
    Host.User.Permissions.SetPermissions(S("ZUS_DECLARATIONS"), {upView});
    Stored(dmtConfirmed, QDate(2025, 5, 5), "Z/1");
    EXPECT_EQ(TMainCommandRoad::Run(Host, Registry.Commands, S("DeMinimis")), crExecuted);
    ASSERT_TRUE(Opened.Shown);
    EXPECT_TRUE(Opened.HasAssets);
    EXPECT_TRUE(Opened.FromAssetsVisible);
    EXPECT_TRUE(Opened.CanAdd) << "add on FIXED_ASSETS is the edit right";
    EXPECT_EQ(Opened.Limit, Money::FromInt(216000));
    EXPECT_EQ(Opened.Aids, 1);
    EXPECT_TRUE(Opened.HasEuroRate);
    EXPECT_EQ(Views, QStringList{S("DeMinimis")}) << "the main window reads the texts again";
    EXPECT_TRUE(TableExists(*Host.Connection(), S("srodek_trwaly")));

    // Without a rate of 1-10 October of the previous year the limit is 0.
    Host.Connection()->ExecDirect(S("DELETE FROM kurs_waluty"));
    // Emptied so that values of the first opening cannot pass for those of the second.
    Opened = {};
    TMainCommandRoad::Run(Host, Registry.Commands, S("DeMinimis"));
    // Zero and not -1: the store and its limit function are there, but no rate is found. The limit
    // of the first opening is not kept either.
    EXPECT_EQ(Opened.Limit, Money());
}

TEST_F(DeMinimisCommandTest, RevenueRecordsOpenTheRegisterWithoutTheAssetStore)
{
    Host.Company.Kind = ckRevenueRecords;
    Host.User = UserWith(S("ZUS_DECLARATIONS"), {upView});
    // The user may even edit fixed assets, so it is the kind of company that keeps the store away.
    Host.User.Permissions.SetPermissions(S("FIXED_ASSETS"), {upView, upEdit});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Registry.Commands, S("DeMinimis")), crExecuted);
    ASSERT_TRUE(Opened.Shown);
    EXPECT_FALSE(Opened.HasAssets);
    EXPECT_FALSE(Opened.FromAssetsVisible);
    EXPECT_FALSE(Opened.HasEuroRate) << "the session has no exchange-rate service";
    EXPECT_TRUE(TableExists(*Host.Connection(), S("pomoc_de_minimis")));

    // A business user without view on the fixed assets: no store either, and view alone does not edit.
    Host.Company.Kind = ckBusiness;
    Host.User = UserWith(S("ZUS_DECLARATIONS"), {upView});
    Opened = {};
    TMainCommandRoad::Run(Host, Registry.Commands, S("DeMinimis"));
    EXPECT_FALSE(Opened.HasAssets);
    EXPECT_FALSE(Opened.CanAdd);
}

TEST_F(DeMinimisCommandTest, TheStatusTextFollowsItsGate)
{
    // A company that never opened the register has no table, and reading makes none.
    EXPECT_EQ(StatusText(), QString());
    EXPECT_FALSE(TableExists(*Host.Connection(), S("pomoc_de_minimis")));

    Stored(dmtEstimated, QDate(2026, 1, 5), "");
    // Each aid feeds another part of the text: the estimated one lacks a certificate, the
    // cancelled one has certificate Z/7 and an office still to be told.
    Stored(dmtCancelled, QDate(2025, 4, 5), "Z/7");
    const QString full = S("de minimis bez zaświadczenia: 1, anulowana - powiadom urząd: 1");
    struct TCase {
        const char* Name;
        QString Function;
        TCompanyKind Kind;
        bool Texts;
    };
    const std::vector<TCase> cases = {
        {"fixed assets", S("FIXED_ASSETS"), ckBusiness, true},
        {"ZUS declarations alone", S("ZUS_DECLARATIONS"), ckBusiness, true},
        {"other rights", S("INVOICES"), ckBusiness, false},
        {"revenue records", S("FIXED_ASSETS"), ckRevenueRecords, false},
    };
    // Both aids stay stored through all cases, so only the user's rights and the kind of company
    // decide whether the text appears.
    for (const TCase& c : cases) {
        Host.User = UserWith(c.Function, {upView});
        Host.Company.Kind = c.Kind;
        EXPECT_EQ(StatusText(), c.Texts ? full : QString()) << c.Name;
        // Notices is 1 although two aids are stored, so it does not count every aid the text
        // mentions.
        EXPECT_EQ(DeMinimisMainState(Host).Notices, c.Texts ? 1 : 0) << c.Name;
        EXPECT_EQ(DeMinimisMainState(Host).RemindersText.isEmpty(), !c.Texts) << c.Name;
    }
    // Read with the session through the main window's status texts.
    Host.User = UserWith(S("FIXED_ASSETS"), {upView});
    Host.Company.Kind = ckBusiness;
    Registry.Status.ReadAll(Host, srSession);
    EXPECT_EQ(Registry.Status.Text(S("DeMinimis")), full);
}

TEST_F(DeMinimisCommandTest, FailuresAreWarningsAndNeverStopTheReading)
{
    Host.User = UserWith(S("FIXED_ASSETS"), {upView});
    Stored(dmtCancelled, QDate(2025, 4, 5), "Z/7");
    int imports = 0;
    // The import runs as part of reading the status text and throws here. The exception must end
    // in the log and not reach the caller.
    FillProvider<DeMinimisHolidayImportProvider>(
        [&](TDbConnection&, TDeMinimisRepository&, int companyId, const QString& login) {
            ++imports;
            EXPECT_EQ(companyId, Host.Company.Id);
            EXPECT_EQ(login, S("jnowak"));
            throw Exception(S("deklaracja ZUS nieczytelna 41"));
        });
    // The failed import does not cost the user the reminder: the aid already in the register is
    // still counted.
    EXPECT_EQ(StatusText(), S("de minimis: anulowana - powiadom urząd: 1"));
    // Also proves that the checks inside the lambda ran, since they would pass silently if it were
    // never called.
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(LogText().contains(S("Rejestr pomocy de minimis - wakacje składkowe z deklaracji ZUS: deklaracja ZUS "
                                     "nieczytelna 41")));

    // A register that cannot be read: the warning of the status text, empty texts.
    ClearProvider<DeMinimisHolidayImportProvider>();
    Host.Connection()->ExecDirect(S("DROP TABLE pomoc_de_minimis"));
    // A missing table counts as an empty register and gives no error, as the gate test shows. A
    // table without the expected columns is needed to make the reading fail.
    Host.Connection()->ExecDirect(S("CREATE TABLE pomoc_de_minimis (zly INTEGER)"));
    Registry.Status.ReadAll(Host, srSession);
    EXPECT_EQ(Registry.Status.Text(S("DeMinimis")), QString());
    EXPECT_EQ(DeMinimisMainState(Host).Notices, 0);
    EXPECT_TRUE(LogText().contains(S("Nie odczytano przypomnień rejestru pomocy de minimis: ")));
}

TEST_F(DeMinimisCommandTest, TheReminderAsksAndYesOpensTheRegister)
{
    Host.User = UserWith(S("ZUS_DECLARATIONS"), {upView});
    Stored(dmtCancelled, QDate(2025, 4, 5), "Z/7");
    Registry.Status.ReadAll(Host, srSession);
    const QString question =
        S("Przypomnienie de minimis: Rejestr pomocy de minimis firmy Kowalski:\r\n\r\n- Dotacja - pomoc anulowana (np. "
          "zwrot środka trwałego), a urząd wydał zaświadczenie nr Z/7 - powiadom urząd o korekcie\r\n\r\nPo "
          "powiadomieniu urzędu zaznacz to w pozycji pomocy („Urząd powiadomiony o anulowaniu”). Otworzyć rejestr "
          "pomocy de minimis?");
    // Run returns the titles of the reminders that asked. AnswerYes is still false, so the
    // question is declined and the register stays closed.
    EXPECT_EQ(Registry.Reminders.Run(Host, rmFirstShow), QStringList{S("Przypomnienie de minimis")});
    EXPECT_EQ(Shown, QStringList{question});
    EXPECT_EQ(YesCaptions, QStringList{S("Otwórz rejestr")});
    EXPECT_FALSE(Opened.Shown);

    AnswerYes = true;
    // The earlier no does not silence the reminder: it asks again when the company changes, and
    // yes leads to the register.
    Registry.Reminders.Run(Host, rmCompanyChanged);
    EXPECT_TRUE(Opened.Shown);

    // Once the office is told there is nothing to ask.
    TDeMinimisRepository aids(Host.Connection());
    // Changes the stored entry itself. A second aid beside it would leave the old one asking.
    TDeMinimisAid aid = aids.GetAids(Host.Company.Id).first();
    aid.OfficeNotified = true;
    aids.Save(aid, S("admin"));
    Registry.Status.ReadAll(Host, srSession);
    // Shown collects over the whole test, so the two earlier questions must go before the check
    // for none.
    Shown.clear();
    Registry.Reminders.Run(Host, rmCompanyChanged);
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(DeMinimisCommandTest, TheEuroRateOfADayOrTheWorkingDayBefore)
{
    // Without the service the function itself is empty, so callers must test it before calling.
    EXPECT_FALSE(static_cast<bool>(DeMinimisEuroRate(Host))) << "no exchange-rate service";
    AddExchangeRates();
    AddEurRate("2026-03-06", "4.2711"); // a Friday
    AddEurRate("2026-03-09", "4.2801"); // the Monday
    const TEuroRateFunc rate = DeMinimisEuroRate(Host);
    ASSERT_TRUE(static_cast<bool>(rate));
    EXPECT_DOUBLE_EQ(rate(QDate(2026, 3, 9)), 4.2801);
    // The search goes only backwards: Sunday 8 March takes Friday's 4.2711, although Monday's
    // 4.2801 is the closer day.
    EXPECT_DOUBLE_EQ(rate(QDate(2026, 3, 8)), 4.2711); // Sunday: the Friday before
    EXPECT_DOUBLE_EQ(rate(QDate(2026, 3, 6)), 4.2711);
    // With no rate on or before the day the result is 0, as it is for a null date, so 0 means no
    // rate and must not be used to convert.
    EXPECT_DOUBLE_EQ(rate(QDate(2020, 1, 2)), 0.0);
    EXPECT_DOUBLE_EQ(rate(QDate()), 0.0);
}

} // namespace vendaro::test
