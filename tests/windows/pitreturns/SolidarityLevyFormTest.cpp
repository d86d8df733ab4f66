// The window "Danina solidarnościowa (DSF-1)" on a real SQLite file with the
// fake e-Declarations gateway: the years offered, the summary below and above
// the threshold and for a correction, the remarks that stop a file, the entered
// figures saved and those only typed, the files with the controls of each
// state, the send right, and the command of the main window.
#include "base/Format.h"
#include "core/db/Database.h"
#include "core/users/AppFunctionCatalogue.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "support/Raised.h"
#include "support/TestMainHost.h"
#include "tax/pitreturns/SolidarityLevyService.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/main/AppSession.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/pit/PitReturnCommands.h"
#include "windows/pitreturns/PitReturnTestSupport.h"
#include "windows/pitreturns/SolidarityLevyForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {
namespace {

// Drives the levy window against a real service on the fixture's temporary database and compares
// its labels, enabled controls and stored rows with expected ones. SetUp prepares the service and
// Anna's declaration data but no window; a test that depends on the date or on stored figures sets
// them first and then calls Open, which loads them. The callbacks through which the window asks,
// prints and picks a path are lambdas that record into the fixture and answer from Answer and
// SavePath. The command tests reuse this data but let the main window's command create the window
// in TAppMdi.
QString U8(const char* text) { return QString::fromUtf8(text); }

class SolidarityLevyFormTest : public PitReturnWindowFixture {
protected:
    void SetUp() override
    {
        // Must run first: it makes the owners and the ledger repository that the rest of this
        // method uses, and fixes the clock.
        PitReturnWindowFixture::SetUp();
        // Twelve months of 10 000 revenue less 4 000 costs give the business 72 000 for 2026. The
        // summary therefore starts below the threshold, and tests that need a levy add 1 500 000
        // of other income.
        AddMonths(1, 12);
        // No schema files are passed, but the call also creates the fake gateway and Transport,
        // which the service takes on the next line.
        AddSchemas({});
        Service = std::make_unique<TSolidarityLevyService>(&Db.Connection(), Transport);
        Service->CreateSchema();
        // The name "DSF-1 (2)" comes back in the status text after a file is generated, so the two
        // must stay equal.
        Service->Schemas().AddMissing({StandInFormSchema(U("DSF-1_2.xsd"), U("DSF-1"), U("DSF-1 (2)"),
                                                         TSolidarityLevyXml::Namespace(), QDate(2022, 1, 1), QDate())});
        // The slots filled here are emptied by ClearModuleSchemaSlots in the base TearDown.
        FillModuleSchemaSlots(&Service->Schemas());
        Service->SetSchemaCacheDir(Dir.File(U("xsd-levy")));
        // Anna's home address for the declaration.
        TPitReturnData d;
        d.Settlement.Year = 2026;
        d.TaxOfficeCode = U("1206");
        d.Address = TPitReturnAddress::FromLines(U8("ul. Długa 5/12"), U8("31-147 Kraków"));
        // The two address lines carry street, postcode and town but no administrative units, so
        // these are filled in by hand.
        d.Address.Voivodeship = U8("MAŁOPOLSKIE");
        d.Address.County = U8("Kraków");
        d.Address.Commune = U8("Kraków");
        // Saved for Anna alone. Piotr stays without such data, and the remarks test relies on his
        // file being blocked.
        Service->Returns().Save(Anna.Id, d);
    }
    void TearDown() override
    {
        // The window works through a raw pointer to Service, and Service through the fixture's
        // database connection, so they go in this order before the base takes down its part.
        Form.reset();
        Service.reset();
        PitReturnWindowFixture::TearDown();
    }
    // Stores the figures through the service, past the window, so Changes does not move and a
    // window already open does not show them until it loads again. The year is fixed at 2026, the
    // one the window picks under the fixture's clock of February 2027.
    void Enter(int ownerId, const char* other, bool filedOutside = false, const char* foreignTax = "0")
    {
        TSolidarityLevyEntered e;
        e.OtherIncome = M(other);
        e.ForeignTax = M(foreignTax);
        e.FiledOutside = filedOutside;
        Service->SaveEntered(ownerId, 2026, e, U("anna"));
    }
    TfrmSolidarityLevy& Open(bool canEdit = true, bool canSend = true, const TCompany* company = nullptr)
    {
        // Destroys the previous window first, so a reference kept from an earlier Open is no
        // longer valid after this line.
        Form.reset();
        Form = std::make_unique<TfrmSolidarityLevy>(nullptr);
        Form->ConfirmFunc = [this](const QString& question) {
            Questions << question;
            return Answer;
        };
        Form->Printer = [this](const TPrintDocument& document) { Printed << document; };
        // Name and filter are joined with " | ", the form in which the UPO expectation compares
        // them. The returned SavePath is read at the moment of the call, so a test can change it
        // between two saves.
        Form->FileSaver = [this](const QString& name, const QString& filter) {
            Saved << (name + U(" | ") + filter);
            return SavePath;
        };
        Form->OnChanged = [this] { ++Changes; };
        // The callbacks are set before this call because the window loads itself while opening:
        // tests read IsLoaded straight after Open, with no LoadData between. A null company means
        // the fixture's own.
        Form->Initialize(Service.get(), company ? *company : Company, U("ksiegowa"), canEdit, 0, 0);
        Form->SetCanSend(canSend);
        return *Form;
    }
    // "Zapisz dane", the six entry fields, "Utwórz plik", "Wyślij", "Sprawdź stan / UPO", "Usuń plik".
    QString Controls() const
    {
        // The result has seven digits, a space and four digits, in the order of the lists below.
        // For example "1111111 1101" means that the data can be edited and a file created, sent or
        // deleted, while the status check is off. Qt also reports a widget as disabled when its
        // parent is, so a locked panel shows as zeros too.
        QString s;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 Form->SaveButton(), Form->OtherIncomeEdit(), Form->OtherContributionsEdit(),
                 Form->CfcDeductionEdit(), Form->ForeignTaxEdit(), Form->FiledOutsideCheck(), Form->NotesEdit()})
            s += w->isEnabled() ? u'1' : u'0';
        s += u' ';
        for (QPushButton* b :
             {Form->GenerateButton(), Form->SendButton(), Form->RefreshButton(), Form->DeleteFileButton()})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }

    std::unique_ptr<TSolidarityLevyService> Service;
    std::unique_ptr<TfrmSolidarityLevy> Form;
    QStringList Questions;
    bool Answer = true;
    QList<TPrintDocument> Printed;
    QStringList Saved;
    QString SavePath;
    int Changes = 0;
};

TEST_F(SolidarityLevyFormTest, ACompanyWithoutOwners)
{
    TCompany empty;
    const int id = AddLedgerCompany(Db.Connection(), "Bez właścicieli", "5261040828");
    // FindById fills the whole record, so the window gets the name and NIP that the subtitle below
    // is built from.
    ASSERT_TRUE(Repo->Ledger().Companies().FindById(id, empty));
    TfrmSolidarityLevy& form = Open(true, true, &empty);
    EXPECT_EQ(form.OwnerId(), 0);
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(form.StatusText(), U8("Firma nie ma właścicieli - dodaj ich w kartotece właścicieli."));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(GridRowCount(form.CalculationView()), 0);
    EXPECT_EQ(GridRowCount(form.IssuesView()), 0);
    EXPECT_EQ(GridRowCount(form.FilesView()), 0);
    // Both rights are granted here, so the zeros come from the missing owner and not from a
    // missing permission.
    EXPECT_EQ(Controls(), U("0000000 0000"));
    EXPECT_EQ(form.SummaryLabel()->text(), QString());
    EXPECT_EQ(form.TitleText(), U8("Danina solidarnościowa (DSF-1)"));
    EXPECT_EQ(form.SubtitleText(), U8("Bez właścicieli (NIP 526-104-08-28) - deklaracja właściciela o wysokości daniny, "
                                      "wysyłka e-Deklaracje"));
}

TEST_F(SolidarityLevyFormTest, YearsOfferedAndChosen)
{
    // The clock has to be moved before Open, because the window works out its years from today.
    // June 2025 offers 2021 to 2025 and chooses the previous year, 2024.
    SetToday(QDate(2025, 6, 1));
    TfrmSolidarityLevy& form = Open();
    EXPECT_EQ(form.Years(), QList<int>({2021, 2022, 2023, 2024, 2025}));
    EXPECT_EQ(form.YearCombo()->currentText(), U("2024"));
    EXPECT_EQ(form.Year(), 2024);

    // In 2021 only 2021 is offered and none chosen: the previous year, refused by the service.
    SetToday(QDate(2021, 6, 1));
    TfrmSolidarityLevy& early = Open();
    EXPECT_EQ(early.Years(), QList<int>({2021}));
    EXPECT_EQ(early.YearCombo()->currentIndex(), -1);
    // The combo has nothing selected, yet Year() still answers 2021 - 1 = 2020. That year goes to
    // the service, whose refusal becomes the window's status.
    EXPECT_EQ(early.Year(), 2020);
    EXPECT_FALSE(early.IsLoaded());
    EXPECT_TRUE(early.StatusIsError());
    EXPECT_FALSE(early.StatusText().isEmpty());
    EXPECT_EQ(early.SummaryLabel()->text(), QString());
    // Asks the service directly for the same year, which shows that the window passes on the
    // service's message unchanged.
    EXPECT_EQ(Raised<Exception>([&] { Service->Prepare(Anna.Id, 2020); }), early.StatusText());
}

TEST_F(SolidarityLevyFormTest, TheSummaryBelowAndAboveTheThresholdAndForACorrection)
{
    TfrmSolidarityLevy& form = Open();
    ASSERT_TRUE(form.IsLoaded()) << form.StatusText().toStdString();
    // The amount is taken from the window's own calculation, so this checks the wording and
    // formatting and not the arithmetic.
    const QString below = Format("Dochody po pomniejszeniach %s zł - poniżej progu, deklaracji się nie składa",
                                 FormatAmount(form.Request().Calculation.IncomeAfter));
    EXPECT_EQ(form.SummaryLabel()->text(), below);
    EXPECT_EQ(form.SummaryLabel()->toolTip(), below);
    EXPECT_EQ(form.StatusText(), Anna.DisplayName() + U8(", dochody 2026 r.: ") + below + U("."));
    EXPECT_TRUE(form.BusinessLabel()->text().startsWith(U8("Dochód z działalności: ")));
    EXPECT_GT(GridRowCount(form.CalculationView()), 0);

    // Above it; then ticked as filed outside the program and saved: a correction.
    form.OtherIncomeEdit()->setText(U("1500000"));
    form.OtherIncomeEdit()->SetValue(M("1500000"));
    ASSERT_TRUE(form.SaveData()) << form.StatusText().toStdString();
    // One change after the first save also shows that opening and loading the window do not raise
    // OnChanged.
    EXPECT_EQ(Changes, 1);
    const QString due = Format("Danina do zapłaty: %s zł - deklaracja DSF-1 do 30.04.2027",
                               FormatAmount(form.Request().Calculation.ToPay));
    EXPECT_EQ(form.SummaryLabel()->text(), due);
    EXPECT_EQ(form.StatusText(), U8("Zapisano dane daniny za 2026 r. - ") + due + U("."));
    // No file exists in the program at this point; the tick alone turns the declaration into a
    // correction.
    form.FiledOutsideCheck()->setChecked(true);
    ASSERT_TRUE(form.SaveData());
    EXPECT_EQ(Changes, 2);
    EXPECT_TRUE(form.SummaryLabel()->text().contains(U8(" - korekta deklaracji do "))) << form.SummaryLabel()->text().toStdString();
}

TEST_F(SolidarityLevyFormTest, RemarksThatStopAFileAndWarningsThatDoNot)
{
    // Anna: a foreign tax above the levy only warns. Piotr: no tax office nor birth date blocks.
    Enter(Anna.Id, "1500000", false, "50000");
    Enter(Piotr.Id, "1500000");
    TfrmSolidarityLevy& form = Open();
    ASSERT_TRUE(form.IsLoaded());
    EXPECT_FALSE(form.IssuesText().isEmpty());
    EXPECT_FALSE(form.IssuesText().contains(U8("Błąd: "))) << form.IssuesText().toStdString();
    EXPECT_TRUE(form.IssuesText().startsWith(U8("Uwaga: "))) << form.IssuesText().toStdString();
    EXPECT_TRUE(form.GenerateButton()->isEnabled());

    // Changing the combo is enough to load the other owner; no LoadData call follows. Index 1 is
    // Piotr, as the next line confirms.
    form.OwnerCombo()->setCurrentIndex(1);
    ASSERT_EQ(form.OwnerId(), Piotr.Id);
    ASSERT_TRUE(form.IsLoaded());
    EXPECT_TRUE(form.IssuesText().contains(U8("Błąd: "))) << form.IssuesText().toStdString();
    // One line per remark, kind and text, joined by CR LF.
    const QStringList lines = form.IssuesText().split(U("\r\n"));
    // Equal counts also mean that a remark's own text holds no CR LF, which would split it into
    // two lines here.
    EXPECT_EQ(lines.size(), GridRowCount(form.IssuesView()));
    EXPECT_FALSE(form.GenerateButton()->isEnabled());
    // Errors stop the file but not the saving of data.
    EXPECT_TRUE(form.SaveButton()->isEnabled());
}

TEST_F(SolidarityLevyFormTest, EnteredFiguresSavedAndOnlyTyped)
{
    Enter(Anna.Id, "1500000");
    TfrmSolidarityLevy& form = Open();
    ASSERT_TRUE(form.IsLoaded());
    // Taken before anything is typed, so that the comparison with the file's ToPay can tell the
    // saved 1 500 000 from the typed 5 000 000.
    const Money toPay = form.Request().Calculation.ToPay;
    EXPECT_EQ(form.OtherIncomeEdit()->Value(), M("1500000"));

    // Typed but not saved: not in the file nor in the print, gone on "Przelicz".
    form.OtherIncomeEdit()->SetValue(M("5000000"));
    ASSERT_TRUE(form.GenerateFile()) << form.StatusText().toStdString();
    EXPECT_EQ(form.StatusText(), U8("Utworzono plik ") + form.FocusedFile().FileName + U8(" (zgodny ze schematem DSF-1 (2))."));
    EXPECT_EQ(form.FocusedFile().ToPay, toPay);
    // The one change is the generated file: Enter went past the window, and typing does not count.
    EXPECT_EQ(Changes, 1);
    ASSERT_TRUE(form.PrintCurrent());
    ASSERT_EQ(Printed.size(), 1);
    form.OtherIncomeEdit()->SetValue(M("5000000"));
    form.LoadData();
    EXPECT_EQ(form.OtherIncomeEdit()->Value(), M("1500000"));
    ASSERT_TRUE(form.PrintFile(form.FocusedFile().Id));
    EXPECT_EQ(Printed.size(), 2);

    // Empty amount fields are stored as 0.
    for (TAppNumberEdit* edit : {form.OtherIncomeEdit(), form.OtherContributionsEdit(), form.CfcDeductionEdit(),
                                 form.ForeignTaxEdit()})
        edit->clear();
    form.NotesEdit()->setText(U8("Dochody z najmu"));
    ASSERT_TRUE(form.SaveData()) << form.StatusText().toStdString();
    TSolidarityLevyEntered stored;
    // Read back from the repository and not from the fields, which would show zero or empty
    // whatever had been stored.
    ASSERT_TRUE(Service->Repository().FindEntered(Anna.Id, 2026, stored));
    EXPECT_EQ(stored.OtherIncome, Money());
    EXPECT_EQ(stored.OtherContributions, Money());
    EXPECT_EQ(stored.CfcDeduction, Money());
    EXPECT_EQ(stored.ForeignTax, Money());
    EXPECT_EQ(stored.Notes, U8("Dochody z najmu"));

    // Without the edit right nothing is stored.
    TfrmSolidarityLevy& reader = Open(false);
    EXPECT_EQ(Controls(), U("0000000 0000"));
    // The methods are called directly, so the refusal has to come from them and not merely from
    // the disabled buttons.
    EXPECT_FALSE(reader.SaveData());
    EXPECT_FALSE(reader.GenerateFile());
}

TEST_F(SolidarityLevyFormTest, FilesFromGenerationToTheUpo)
{
    Enter(Anna.Id, "1500000");
    TfrmSolidarityLevy& form = Open();
    form.show();
    // Nothing to preview or save yet.
    form.Preview();
    // With no file in the list, Preview reports an error, and SaveXml stops before it asks for a
    // path, so Saved stays empty.
    EXPECT_EQ(form.StatusText(), U8("Wybierz plik na liście."));
    EXPECT_TRUE(form.StatusIsError());
    form.SaveXml();
    EXPECT_TRUE(Saved.isEmpty());
    EXPECT_EQ(Controls(), U("1111111 1000"));

    ASSERT_TRUE(form.GenerateFile());
    const TSolidarityLevyFile file = form.FocusedFile();
    ASSERT_NE(file.Id, 0);
    EXPECT_EQ(Controls(), U("1111111 1101")) << "not sent";

    Answer = false;
    // The send is declined, and the question must still have been asked exactly once.
    EXPECT_FALSE(form.SendFile(file.Id));
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions.last().startsWith(U8("Wysłać plik ") + file.FileName
                                            + U8(" przez e-Deklaracje (Produkcyjne (bramka.e-deklaracje.mf.gov.pl)) "
                                                 "z danymi autoryzującymi")))
        << Questions.last().toStdString();
    Answer = true;
    // Generating the file has already raised Changes, so the later checks count from here: one
    // more for sending, two after the status refresh.
    const int before = Changes;
    ASSERT_TRUE(form.SendFile(file.Id)) << form.StatusText().toStdString();
    EXPECT_EQ(Changes, before + 1);
    EXPECT_TRUE(form.StatusText().startsWith(U8("Wysłano ") + file.FileName + U8(" - numer referencyjny ")));
    // Once sent, the file can be neither sent again nor deleted; the status check takes their
    // place, and a new file may still be created.
    EXPECT_EQ(Controls(), U("1111111 1010")) << "sent";
    SaveSnapshot(&form, U("solidarity-levy-files"));

    // The status turns accepted on the production gateway: the request is prepared again, a correction now.
    ASSERT_TRUE(form.RefreshFile(file.Id)) << form.StatusText().toStdString();
    EXPECT_EQ(Changes, before + 2);
    EXPECT_TRUE(form.StatusText().startsWith(file.FileName + U(": ")));
    // The accepted file now counts as the filed declaration, so the next one for the year is a
    // correction without the "filed outside" tick.
    EXPECT_TRUE(form.Request().Correction());
    EXPECT_TRUE(form.SummaryLabel()->text().contains(U8("korekta deklaracji"))) << form.SummaryLabel()->text().toStdString();
    EXPECT_EQ(form.FocusedFile().Id, file.Id);
    EXPECT_FALSE(form.FocusedFile().Upo.isEmpty());

    // "Zapisz XML" to a folder: the error in red, the window goes on.
    SavePath = Dir.File(U("folder.xml"));
    // A directory with the target's name makes the write fail without touching permissions.
    ASSERT_TRUE(QDir().mkpath(SavePath));
    form.SaveXml();
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().startsWith(U8("Nie zapisano pliku "))) << form.StatusText().toStdString();
    SavePath = Dir.File(U("UPO.xml"));
    form.SaveUpo();
    EXPECT_EQ(form.StatusText(), U8("Zapisano UPO: ") + SavePath + U8("."));
    EXPECT_EQ(Saved.last(), U8("UPO_") + file.FileName + U8(" | Urzędowe poświadczenie odbioru (*.xml)|*.xml"));

    // A second file, a correction, deleted after its question.
    ASSERT_TRUE(form.GenerateFile());
    const TSolidarityLevyFile second = form.FocusedFile();
    EXPECT_TRUE(second.Correction);
    Answer = false;
    EXPECT_FALSE(form.DeleteFile(second.Id));
    EXPECT_EQ(Questions.last(), U8("Usunąć niewysłany plik ") + second.FileName + U("?"));
    Answer = true;
    ASSERT_TRUE(form.DeleteFile(second.Id));
    EXPECT_EQ(form.StatusText(), U8("Usunięto plik."));
    // The file already sent remains; only the unsent correction is gone.
    EXPECT_EQ(form.Files().size(), 1);
}

TEST_F(SolidarityLevyFormTest, WithoutTheSendRight)
{
    Enter(Anna.Id, "1500000");
    TfrmSolidarityLevy& form = Open(true, false);
    ASSERT_TRUE(form.GenerateFile());
    // Creating and deleting files needs no send right. Sending and the status check do, and the
    // call to RefreshFile below is refused with the same permission message.
    EXPECT_EQ(Controls(), U("1111111 1001"));
    EXPECT_FALSE(form.RefreshFile(form.FocusedFile().Id));
    EXPECT_EQ(form.StatusText(), PermissionDeniedMessage(upSend));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.SendFile(form.FocusedFile().Id));
    // The missing right is checked before the confirmation, so the user is not asked about
    // something that would then be refused.
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(SolidarityLevyFormTest, Snapshots)
{
    Enter(Anna.Id, "1500000", false, "100");
    for (int scale : {100, 150}) {
        // The scale is set before Open so that the window is built at it. Snapshot names carry
        // scale and tab, such as "solidarity-levy-150-3".
        ChangeWindowScale(scale, false);
        TfrmSolidarityLevy& form = Open();
        form.show();
        ASSERT_TRUE(form.GenerateFile());
        const QString name = QStringLiteral("solidarity-levy-%1-").arg(scale);
        for (int tab = 0; tab < 3; ++tab) {
            form.Tabs()->Tabs()->setCurrentIndex(tab);
            SaveSnapshot(&form, name + QString::number(tab + 1));
        }
        EXPECT_LE(form.width(), 1600);
    }
    // The scale is set outside any one window and would carry over to tests run later.
    ChangeWindowScale(100, false);
}

// --- the command ------------------------------------------------------------

class SolidarityLevyCommandTest : public SolidarityLevyFormTest {
protected:
    void SetUp() override
    {
        SolidarityLevyFormTest::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        // Answers modal dialogs with OK so that no test waits for a user. Message dialogs are also
        // noted as "title: message", the text compared with Shown; other dialogs are answered
        // without a record.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + U(": ") + shown->Options().Message);
            return int(mrOk);
        });
        Command = MakeSolidarityLevyCommand();
        // The session opens its own connection to the same database file, so the command's window
        // sees the owners and ledger entries written by the fixture.
        ASSERT_TRUE(Main.Bind(Db.FilePath(), Company));
        // View and edit without upSend, which is why the opened window later reports CanSend() as
        // false.
        Main.Rights(TUserPermissions{upView, upEdit});
    }
    void TearDown() override
    {
        // Child windows are freed while the main window still exists, and the pointer to it is
        // cleared before it is deleted. The database parts follow in the base.
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        SolidarityLevyFormTest::TearDown();
    }
    // Gives null when nothing is open under the key "DSF" or when the window there is of another
    // type.
    TfrmSolidarityLevy* Window() const { return dynamic_cast<TfrmSolidarityLevy*>(TAppMdi::Find(U("DSF"))); }

    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TMainCommand Command;
    TReturnCommandSession Main;
    // Another name for Main.Host, so a company set through it is the one the command sees.
    TReturnCommandSession::THost& Host = Main.Host;
};

TEST_F(SolidarityLevyCommandTest, RefusesThenOpensOnceUnderDsf)
{
    EXPECT_EQ(Command.Id, U("SolidarityLevy"));
    EXPECT_EQ(Command.FunctionCode, U("PIT_ADVANCES"));
    EXPECT_EQ(Command.EffectiveWindowKey(), U("DSF"));
    // An empty company has Id 0, which makes HasCompany() false.
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U8("Danina solidarnościowa: Wybierz firmę - danina solidarnościowa dotyczy właścicieli "
                               "wybranej firmy."));
    Host.Company = Company;
    // Changes the kind in the host's copy alone; the stored company and the fixture's Company stay
    // as they were, so the later assignment restores it.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U8("Danina solidarnościowa: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                               "skarbowym - danina solidarnościowa z działalności jej nie dotyczy."));
    EXPECT_EQ(Window(), nullptr);

    Host.Company = Company;
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    TfrmSolidarityLevy* form = Window();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsLoaded()) << form->StatusText().toStdString();
    EXPECT_EQ(form->OwnerId(), Anna.Id);
    EXPECT_EQ(form->Year(), 2026);
    EXPECT_TRUE(form->SaveButton()->isEnabled());
    EXPECT_FALSE(form->CanSend());
    // A second click brings the open window to front.
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crBroughtToFront);
    EXPECT_EQ(Window(), form);
    // The same pointer and a count of one together show that the second run created no further
    // window.
    EXPECT_EQ(TAppMdi::Count(), 1);
}

} // namespace
} // namespace vendaro::test
