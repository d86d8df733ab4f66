// The window "Zeznanie roczne PIT" on a real SQLite file: the years offered,
// the owners' returns with their summary, taxpayer line, partnership note and
// address controls, the check with warnings and with a blocking finding, the
// data and the XML file saved, the files of the send tab filed through the
// fake e-Declarations gateway with the buttons of each state, and the command
// of the main window.
#include "core/db/Database.h"
#include "core/users/AppFunctionCatalogue.h"
#include "core/users/User.h"
#include "core/schemas/BuiltInSchemas.h"
#include "support/TestMainHost.h"
#include "tax/pitreturns/PitReturnService.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/main/AppSession.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/pit/PitReturnCommands.h"
#include "windows/pitreturns/PitReturnForm.h"
#include "windows/pitreturns/PitReturnTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {
namespace {

// Expected messages with Polish letters have to be decoded as UTF-8 to equal the texts of the
// window.
QString U8(const char* text) { return QString::fromUtf8(text); }

// The stand-in forms of 2026, PIT-36L for Anna and PIT-36 for Piotr.
TXmlSchemaFiles Forms2026()
{
    const TPitReturnSchemas ns = TPitReturnSchemas::ForYear(2026);
    return {StandInFormSchema(U("PIT-36L_21_2026.xsd"), U("PIT-36L"), U("PIT-36L (21)"), ns.Pit36L, QDate(2026, 1, 1),
                              QDate(2026, 12, 31)),
            StandInFormSchema(U("PIT-36_32_2026.xsd"), U("PIT-36"), U("PIT-36 (32)"), ns.Pit36, QDate(2026, 1, 1),
                              QDate(2026, 12, 31))};
}

// Reads the code list from the source tree, whose path is compiled in. If the file cannot be
// opened the result still carries the file name, with empty content.
TXmlSchemaFile TaxOfficeCodeList()
{
    TXmlSchemaFile f;
    f.FileName = U("KodyUrzedowSkarbowych_v8-0E.xsd");
    QFile file(QStringLiteral(VENDARO_SCHEMAS_DIR "/common/KodyUrzedowSkarbowych_v8-0E.xsd"));
    if (file.open(QIODevice::ReadOnly))
        f.Content = QString::fromUtf8(file.readAll());
    return f;
}

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Keeps one return window at a time together with what it works on, and replaces its dialogs by
// lists and preset answers. A test adds its data, calls WithService if it needs schemas and
// sending, and then Open; the order matters because Open looks at Service.
class PitReturnFormTest : public PitReturnWindowFixture {
protected:
    void SetUp() override
    {
        PitReturnWindowFixture::SetUp();
        // The return tables are created on the same connection as the ledger of the base fixture,
        // so the window finds owners, settlements and returns in one database.
        Returns = std::make_unique<TPitReturnRepository>(&Db.Connection());
        Returns->CreateSchema();
    }
    void TearDown() override
    {
        // The window holds plain pointers to the service and the repository, and the service one
        // to the repository. They therefore go in this order, all before the base class takes down
        // what lies under them.
        Form.reset();
        Service.reset();
        Returns.reset();
        PitReturnWindowFixture::TearDown();
    }
    // Has to run before Open, which passes on the validator and the service only if they already
    // exist. Without this call the window works as on an installation with no schema store.
    void WithService()
    {
        AddSchemas(Forms2026());
        Service = std::make_unique<TPitReturnService>(Returns.get(), &Schemas->Validator, Transport);
    }
    TfrmPitReturn& Open(int year = 2027, bool canEdit = true, bool canSend = true, const TCompany* company = nullptr)
    {
        // The old window is destroyed before the new one is built, so two never work on the same
        // repository. A reference returned by an earlier Open is dead from here on.
        Form.reset();
        // The validator is passed only together with a service, so the tests know two setups: both
        // there or both missing.
        Form = std::make_unique<TfrmPitReturn>(nullptr, Returns.get(), Service ? &Schemas->Validator : nullptr,
                                               company ? *company : Company, year, U("ksiegowa"), canEdit);
        Form->SetService(Service.get());
        Form->SetCanSend(canSend);
        // The answer is read when the question is asked, not when the window is opened. A test can
        // therefore flip Answer between two calls on the same window.
        Form->ConfirmFunc = [this](const QString& question) {
            Questions << question;
            return Answer;
        };
        // Stands in for the save dialog: it notes the proposed name and the filter and returns
        // SavePath. An empty SavePath plays the user who cancels.
        Form->FileSaver = [this](const QString& name, const QString& filter) {
            Saved << (name + U(" | ") + filter);
            return SavePath;
        };
        Form->PrintProc = [this](const TPrintDocument& document) { Printed << document; };
        return *Form;
    }
    // The enabled state of the eight send-tab buttons, in their order.
    QString SendButtons() const
    {
        QString s;
        for (QPushButton* b : {Form->GenerateButton(), Form->SendButton(), Form->RefreshButton(),
                               Form->SaveXmlButton(), Form->SaveUpoButton(), Form->PreviewButton(),
                               Form->PreviewUpoButton(), Form->DeleteFileButton()})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }
    void UseSignedFile(TfrmPitReturn& form, QString file)
    {
        // The method is found by its data value, so the order of the list does not matter. The
        // path is captured by value because the callback outlives this call; an empty one means
        // the dialog was cancelled.
        form.Send()->MethodBox()->setCurrentIndex(form.Send()->MethodBox()->findData(int(esmSignedFile)));
        form.Send()->ChooseFile = [file](const QString&, const QString&) { return file; };
    }

    std::unique_ptr<TPitReturnRepository> Returns;
    std::unique_ptr<TPitReturnService> Service;
    std::unique_ptr<TfrmPitReturn> Form;
    QStringList Questions;
    bool Answer = true;
    QStringList Saved;
    QString SavePath;
    QList<TPrintDocument> Printed;
};

TEST_F(PitReturnFormTest, YearsOfferedAndChosen)
{
    struct TCase {
        QDate Today;
        int Year;
        QStringList Years;
        QString Chosen;
    };
    // The window starts at the year before today's, if it is offered, and the list begins at 2025.
    // Today in 2027 gives 2026; today in 2025 would give 2024, which is not offered, so 2025 is
    // taken. The third case asks for 2027 in 2026: the list grows to 2027, but the choice follows
    // today and is 2025.
    const std::vector<TCase> cases = {
        {QDate(2027, 2, 10), 2027, {U("2025"), U("2026"), U("2027")}, U("2026")},
        {QDate(2025, 3, 1), 2025, {U("2025")}, U("2025")},
        // A year asked beyond today's still gets its entry.
        {QDate(2026, 3, 1), 2027, {U("2025"), U("2026"), U("2027")}, U("2025")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Today.toString(Qt::ISODate).toStdString());
        // The date has to be set before Open, since the list and the chosen year are worked out as
        // the window is built.
        SetToday(c.Today);
        TfrmPitReturn& form = Open(c.Year);
        EXPECT_EQ(Items(form.YearCombo()), c.Years);
        EXPECT_EQ(form.YearCombo()->currentText(), c.Chosen);
    }
    EXPECT_EQ(Form->TitleText(), U8("Zeznanie roczne PIT"));
    EXPECT_EQ(Form->SubtitleText(), U8("Kowalski (NIP 526-025-09-95)"));
}

TEST_F(PitReturnFormTest, ACompanyWithoutOwners)
{
    TCompany empty;
    const int id = AddLedgerCompany(Db.Connection(), "Bez właścicieli", "5261040828");
    ASSERT_TRUE(Repo->Ledger().Companies().FindById(id, empty));
    // The service is there, so the disabled send buttons below are due to the missing taxpayer and
    // not to missing schemas.
    WithService();
    TfrmPitReturn& form = Open(2027, true, true, &empty);
    EXPECT_EQ(form.OwnerCombo()->count(), 0);
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(form.StatusText(), U8("Firma nie ma właścicieli - dodaj właściciela w kartotece właścicieli."));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.SummaryLabel()->text(),
              U8("Brak rozliczenia rocznego - sprawdź ustawienia PIT właściciela i zaliczki roku."));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.FileButton()->isEnabled());
    EXPECT_FALSE(form.PrintButton()->isEnabled());
    EXPECT_EQ(SendButtons(), U("00000000"));
    EXPECT_FALSE(form.CheckReturn());
    // The check reports its own reason and replaces the message of the opening. It must return
    // early, as no settlement is loaded that it could read.
    EXPECT_EQ(form.StatusText(), U8("Wybierz podatnika i rok z rozliczeniem rocznym."));
}

TEST_F(PitReturnFormTest, TheOwnersReturnsAsShown)
{
    AddMonths(1, 12);
    TfrmPitReturn& form = Open();
    // isVisible is false for every child of a window not yet shown, so the checks on hidden
    // address fields would pass without meaning anything. Showing the window first makes both
    // answers count.
    form.show();
    ASSERT_TRUE(form.IsLoaded());
    // The owners' order is relied on elsewhere: index 0 files PIT-36L, index 1 files PIT-36.
    EXPECT_EQ(Items(form.OwnerCombo()), QStringList({Anna.DisplayName(), Piotr.DisplayName()}));
    EXPECT_EQ(form.StatusText(), U8("Zeznanie PIT-36L za 2026 r. - uzupełnij dane i zapisz plik XML."));
    EXPECT_TRUE(form.SummaryLabel()->text().startsWith(U8("PIT-36L (")));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(U8(" - termin 30.04.2027."))) << form.SummaryLabel()->text().toStdString();
    // An empty PESEL leaves its place blank in the line, whereas a missing birth date is spelled
    // out as "brak", as the second owner shows further down.
    EXPECT_EQ(form.TaxpayerLabel()->text(), U8("Anna Nowak, NIP 5260250995, PESEL , data urodzenia 17.05.1980 (zmiana - "
                                               "kartoteka właścicieli)"));
    EXPECT_EQ(form.TaxOfficeEdit()->text(), U("1206"));
    // PIT-36L carries no address; the partners' note tells the share.
    for (QWidget* control : form.AddressControls())
        EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
    EXPECT_TRUE(form.TaxOfficeEdit()->isVisible());
    EXPECT_TRUE(form.PartnershipLabel()->isVisible());
    EXPECT_TRUE(form.PartnershipLabel()->text().startsWith(U8("Wspólnik spółki ")));
    EXPECT_TRUE(form.PartnershipLabel()->text().contains(U8("udział 50% ("))) << form.PartnershipLabel()->text().toStdString();
    SaveSnapshot(&form, U("pit-return-data"));

    // Piotr at the scale: the address again, and no birth date.
    form.OwnerCombo()->setCurrentIndex(1);
    ASSERT_TRUE(form.IsLoaded());
    EXPECT_EQ(form.Data().Settlement.OwnerId, Piotr.Id);
    EXPECT_TRUE(form.SummaryLabel()->text().startsWith(U8("PIT-36 (")));
    for (QWidget* control : form.AddressControls())
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    EXPECT_TRUE(form.TaxpayerLabel()->text().contains(U8("data urodzenia brak (zmiana"))) << form.TaxpayerLabel()->text().toStdString();
}

TEST_F(PitReturnFormTest, TheBalanceOfTheSummary)
{
    struct TCase {
        const char* Name;
        bool Revenue;
        const char* Extra; // paid above the December advance
        QString Text;
    };
    // The cases share one database and their order matters: the first needs an empty year, the
    // second then adds the twelve months to it.
    const std::vector<TCase> cases = {
        {"nothing earned, nothing paid", false, "0", U8("; do zapłaty 0,00 zł - termin ")},
        {"100 paid too much", true, "100", U8("; nadpłata 100,00 zł - termin ")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Revenue) {
            AddMonths(1, 12);
            const TPitAdvanceArray advances = Repo->Calculate(Anna.Id, 2026, 12);
            for (const TPitAdvance& a : advances) {
                // Each advance is approved before its payment is entered. All are paid exactly
                // except December, which gets 100 more, so the payments exceed the advances by 100
                // and the summary has to show an overpayment of just that amount.
                Repo->Approve(a.Id, U("ksiegowa"));
                Repo->SetPayment(a.Id, QDate(2026, a.PeriodMonth, 20),
                                 a.PeriodMonth == 12 ? a.Advance + M(c.Extra) : a.Advance);
            }
        }
        TfrmPitReturn& form = Open();
        ASSERT_TRUE(form.IsLoaded());
        EXPECT_TRUE(form.SummaryLabel()->text().contains(c.Text)) << form.SummaryLabel()->text().toStdString();
    }
}

TEST_F(PitReturnFormTest, TheCheckWithWarningsAndABlockingFinding)
{
    AddMonths(1, 12);
    WithService();
    TfrmPitReturn& form = Open();
    // No advance computed yet: a warning only.
    ASSERT_TRUE(form.CheckReturn()) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(U8("Dane kompletne, ostrzeżenia: Zaliczki obliczone za 0 z 12")))
        << form.StatusText().toStdString();
    EXPECT_FALSE(form.StatusIsError());

    // A blocking finding stops the check, the file, the print and the generation ...
    form.TaxOfficeEdit()->setText(U(" 12 "));
    form.OppKrsEdit()->setText(U(""));
    form.AccountEdit()->setText(U("61 1090 1014 0000 0712 1981 2874"));
    // A usable path is set on purpose: were the check skipped, SaveFile would get through the
    // dialog and leave a file, which the check after the loop would find.
    SavePath = Dir.File(U("zeznanie.xml"));
    struct TAction {
        const char* Name;
        std::function<bool()> Run;
    };
    // The four actions have to stop at the same check. Trying them in one loop shows that none can
    // be used to get round a blocking finding.
    const std::vector<TAction> actions = {
        {"check", [&] { return form.CheckReturn(); }},
        {"file", [&] { return form.SaveFile(); }},
        {"print", [&] { return form.PrintReturn(); }},
        {"generate", [&] { return form.GenerateFile(); }},
    };
    for (const TAction& a : actions) {
        SCOPED_TRACE(a.Name);
        EXPECT_FALSE(a.Run());
        EXPECT_TRUE(form.StatusIsError());
        EXPECT_TRUE(form.StatusText().contains(U8("Urząd skarbowy - kod 4 cyfry (dane właściciela)."))) << form.StatusText().toStdString();
    }
    EXPECT_FALSE(QFile::exists(SavePath));
    EXPECT_TRUE(Printed.isEmpty());
    EXPECT_TRUE(Service->Returns()->GetFiles(Anna.Id, 0).isEmpty());

    // ... while the data are still stored, the office as typed without its blanks.
    ASSERT_TRUE(form.SaveData());
    EXPECT_EQ(form.StatusText(), U8("Zapisano dane zeznania."));
    // Storing only tidies the values and does not demand complete data. The code keeps its two
    // digits without the blanks, and the account loses its spaces and gains the country prefix PL.
    const TPitReturnData stored = Returns->Load(Anna.Id, 2026);
    EXPECT_EQ(stored.TaxOfficeCode, U("12"));
    EXPECT_EQ(stored.RefundAccount, U("PL61109010140000071219812874"));
    // Without the edit right nothing is stored.
    TfrmPitReturn& reader = Open(2027, false);
    EXPECT_FALSE(reader.SaveButton()->isEnabled());
    EXPECT_FALSE(reader.SaveData());
}

TEST_F(PitReturnFormTest, SavingTheXmlFile)
{
    AddMonths(1, 12);
    WithService();
    TfrmPitReturn& form = Open();
    // An empty amount is stored as zero; the loaded record is compared with Money() below.
    form.OppAmountEdit()->setText(QString());
    // Cancelled in the dialog: the data were saved all the same.
    form.TaxOfficeEdit()->setText(U("1207"));
    SavePath.clear();
    // The data are stored before the file name is asked for, so the new office 1207 is in the
    // database although the user cancelled.
    EXPECT_FALSE(form.SaveFile());
    EXPECT_EQ(form.StatusText(), U8("Anulowano zapis pliku."));
    // The proposed name is made of form, year, surname and first name; the generated files of the
    // send tab are named the same way.
    EXPECT_EQ(Saved.last(), U("PIT-36L_2026_Nowak_Anna.xml | Plik XML (*.xml)|*.xml"));
    EXPECT_EQ(Returns->Load(Anna.Id, 2026).TaxOfficeCode, U("1207"));
    EXPECT_EQ(Returns->Load(Anna.Id, 2026).OppAmount, Money());

    SavePath = Dir.File(U("PIT-36L.xml"));
    ASSERT_TRUE(form.SaveFile()) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(U8("Zapisano plik ") + SavePath + U8(". Dane kompletne, ostrzeżenia: ")))
        << form.StatusText().toStdString();
    QFile file(SavePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file has to begin with the XML declaration itself; three bytes of a byte-order mark
    // before it would make startsWith fail.
    EXPECT_TRUE(bytes.startsWith("<?xml")) << "no byte-order mark";
    EXPECT_TRUE(bytes.contains(">1207<"));
    TPitReturnRecord record;
    // A successful save also leaves a record of the path and of the user given to the window in
    // Open, so it can be told later where the file went and who wrote it.
    ASSERT_TRUE(Returns->FindRecord(Anna.Id, 2026, record));
    EXPECT_EQ(record.FileName, SavePath);
    EXPECT_EQ(record.SavedBy, U("ksiegowa"));

    // A folder in place of the file: the error is shown, nothing half written.
    const QString folder = Dir.File(U("folder.xml"));
    // A folder cannot be opened for writing as a file, so this forces a write error on any system
    // without touching access rights.
    ASSERT_TRUE(QDir().mkpath(folder));
    SavePath = folder;
    EXPECT_FALSE(form.SaveFile());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().startsWith(U8("Nie zapisano pliku "))) << form.StatusText().toStdString();
}

TEST_F(PitReturnFormTest, WithoutServiceOrValidator)
{
    AddMonths(1, 12);
    TfrmPitReturn& form = Open();
    EXPECT_EQ(form.Service(), nullptr);
    EXPECT_TRUE(form.Files().isEmpty());
    EXPECT_EQ(SendButtons(), U("00000000"));
    EXPECT_FALSE(form.GenerateFile());
    // Without schemas the check falls back to the program's own rules and says so in the text, but
    // it still succeeds. The printout cannot do that, as it takes the descriptions of the items
    // from the schema.
    ASSERT_TRUE(form.CheckReturn());
    EXPECT_TRUE(form.StatusText().startsWith(
        U8("Dane kompletne - bez sprawdzenia schematem MF (brak bazy schematów), ostrzeżenia: Zaliczki obliczone")))
        << form.StatusText().toStdString();
    EXPECT_FALSE(form.PrintReturn());
    EXPECT_EQ(form.StatusText(), U8("Wydruk wymaga schematów MF (opisy pozycji) - brak bazy schematów."));
    EXPECT_TRUE(form.StatusIsError());
}

TEST_F(PitReturnFormTest, FilesFromGenerationToTheUpo)
{
    AddMonths(1, 12);
    WithService();
    // The print names the office from the code list the program carries, as the start registers it
    // (this test program runs from a folder of its own, without the program's schema folder).
    RegisterBuiltInSchemaFiles({TaxOfficeCodeList()});
    TfrmPitReturn& form = Open();
    form.show();
    EXPECT_EQ(SendButtons(), U("10000000")) << "no file yet";
    // Printing works from the data of the return and needs no generated file: the send tab is
    // still empty here.
    ASSERT_TRUE(form.PrintReturn()) << form.StatusText().toStdString();
    ASSERT_EQ(Printed.size(), 1);

    ASSERT_TRUE(form.GenerateFile()) << form.StatusText().toStdString();
    ASSERT_EQ(form.Files().size(), 1);
    // The new file is focused right after generation, so it can be sent without choosing it. Its
    // id is kept, because the list grows later.
    const TPitReturnFile file = form.FocusedFile();
    EXPECT_EQ(file.Id, form.Files()[0].Id);
    // The tail of the expected text is cut from the actual status, starting at "Dane kompletne".
    // So only the beginning is fixed here, and the wording of the warnings is left open; if that
    // part were missing, the two texts could not be equal.
    EXPECT_EQ(form.StatusText(),
              U8("Utworzono plik PIT-36L_2026_Nowak_Anna.xml (zgodny ze schematem PIT-36L (21)). ")
                  + form.StatusText().mid(form.StatusText().indexOf(U8("Dane kompletne"))));
    EXPECT_EQ(SendButtons(), U("11010101")) << "not sent";

    // The question, answered No, then Yes.
    Answer = false;
    // Answering No leaves the file unsent and the buttons usable, so the same file can be sent by
    // the next call.
    EXPECT_FALSE(form.SendFile(file.Id));
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions.last().startsWith(U8("Wysłać plik PIT-36L_2026_Nowak_Anna.xml przez e-Deklaracje (Produkcyjne "
                                               "(bramka.e-deklaracje.mf.gov.pl)) z danymi autoryzującymi")))
        << Questions.last().toStdString();
    EXPECT_FALSE(form.Files()[0].IsSent());
    Answer = true;
    ASSERT_TRUE(form.SendFile(file.Id)) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(U8("Wysłano PIT-36L_2026_Nowak_Anna.xml - numer referencyjny ")));
    // After sending, send and delete are off and refresh is on. Generate stays on, so another file
    // for the same year can be made.
    EXPECT_EQ(SendButtons(), U("10110100")) << "sent";
    SaveSnapshot(&form, U("pit-return-send"));

    // A sent file is not deleted, not even when asked directly.
    EXPECT_FALSE(form.DeleteFile(file.Id));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(), U8("Nie można usunąć pliku wysłanego do urzędu skarbowego."));
    EXPECT_EQ(Questions.last(), U8("Usunąć niewysłany plik PIT-36L_2026_Nowak_Anna.xml?"));

    ASSERT_TRUE(form.RefreshFile(file.Id)) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(U8("PIT-36L_2026_Nowak_Anna.xml: ")));
    EXPECT_FALSE(form.StatusIsError());
    // One refresh through the fake gateway brings the confirmation, which turns on the two UPO
    // buttons. Refresh itself stays available.
    EXPECT_EQ(SendButtons(), U("10111110")) << "accepted with its UPO";

    // The UPO saved; a folder in its place gives an error and the window goes on.
    SavePath = Dir.File(U("UPO.xml"));
    form.SaveUpo();
    EXPECT_EQ(form.StatusText(), U8("Zapisano UPO: ") + SavePath + U8("."));
    EXPECT_EQ(Saved.last(), U8("UPO_PIT-36L_2026_Nowak_Anna.xml | Urzędowe poświadczenie odbioru (*.xml)|*.xml"));
    QFile upo(SavePath);
    ASSERT_TRUE(upo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(upo.readAll().startsWith("<Potwierdzenie>"));
    // The same trick as with the return file: a folder at the target path makes the write fail.
    // The next successful save then has to clear the error state.
    SavePath = Dir.File(U("folder"));
    ASSERT_TRUE(QDir().mkpath(SavePath));
    form.SaveUpo();
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().startsWith(U8("Nie zapisano pliku "))) << form.StatusText().toStdString();
    SavePath = Dir.File(U("plik.xml"));
    form.SaveXml();
    EXPECT_EQ(form.StatusText(), U8("Zapisano plik: ") + SavePath + U8("."));
    EXPECT_FALSE(form.StatusIsError());

    // A second file, not sent, is deleted after the question.
    ASSERT_TRUE(form.GenerateFile());
    ASSERT_EQ(form.Files().size(), 2);
    const int second = form.FocusedFile().Id;
    // Both files have the same name, since it is built from form, year and person, so only the id
    // tells them apart when deleting.
    EXPECT_NE(second, file.Id);
    Answer = false;
    EXPECT_FALSE(form.DeleteFile(second));
    Answer = true;
    ASSERT_TRUE(form.DeleteFile(second));
    EXPECT_EQ(form.StatusText(), U8("Usunięto plik."));
    // The file left is the sent one; deleting its unsent neighbour must not touch it.
    EXPECT_EQ(form.Files().size(), 1);
}

TEST_F(PitReturnFormTest, WithoutTheSendRightAndASignedFileNotChosen)
{
    AddMonths(1, 12);
    WithService();
    TfrmPitReturn& form = Open(2027, true, false);
    ASSERT_TRUE(form.GenerateFile());
    const int id = form.FocusedFile().Id;
    // Compared with "11010101" only the second character changes. Making, saving, previewing and
    // deleting a file do not need the right to send.
    EXPECT_EQ(SendButtons(), U("10010101"));
    // A refresh talks to the gateway as well, so it needs the same right as sending and names it
    // in its message.
    EXPECT_FALSE(form.RefreshFile(id));
    EXPECT_EQ(form.StatusText(), PermissionDeniedMessage(upSend));
    EXPECT_TRUE(form.StatusIsError());

    // The right held, the signed file's dialog cancelled: no question, no message.
    form.SetCanSend(true);
    // The buttons follow the right at once, without opening the window again.
    EXPECT_EQ(SendButtons(), U("11010101"));
    UseSignedFile(form, QString());
    // A marker text shows that the status was left alone: after the cancelled dialog it must still
    // be there. No question appears either, so the signed file is chosen before the user is asked
    // to confirm.
    form.SetStatus(U("przed"));
    EXPECT_FALSE(form.SendFile(id));
    EXPECT_EQ(form.StatusText(), U("przed"));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_FALSE(form.Files()[0].IsSent());
}

TEST_F(PitReturnFormTest, Snapshots)
{
    AddMonths(1, 12);
    WithService();
    for (int scale : {100, 150}) {
        // The scale is set before Open so that the window is built at that size from the start.
        ChangeWindowScale(scale, false);
        TfrmPitReturn& form = Open();
        form.show();
        ASSERT_TRUE(form.GenerateFile());
        const QString name = QStringLiteral("pit-return-%1-").arg(scale);
        form.Tabs()->Tabs()->setCurrentIndex(0);
        SaveSnapshot(&form, name + U("partner"));
        form.OwnerCombo()->setCurrentIndex(1);
        form.CheckReturn(); // Piotr has no address: a long status of findings
        EXPECT_TRUE(form.StatusIsError());
        SaveSnapshot(&form, name + U("scale-long-status"));
        form.OwnerCombo()->setCurrentIndex(0);
        form.Tabs()->Tabs()->setCurrentIndex(1);
        SaveSnapshot(&form, name + U("send"));
        // The window keeps within the screen of a user.
        EXPECT_LE(form.width(), 1600);
    }
    // The scale belongs to the whole application, so later tests need it back at 100.
    ChangeWindowScale(100, false);
}

// --- the command ------------------------------------------------------------

class PitReturnCommandTest : public PitReturnFormTest {
protected:
    void SetUp() override
    {
        PitReturnFormTest::SetUp();
        // The callback runs in place of the modal loop and returns OK at once. The state of the
        // window is copied here, because the command owns the window and it may be gone once the
        // call returns. Messages and return windows are told apart by their type.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + U(": ") + shown->Options().Message);
            if (auto* form = qobject_cast<TfrmPitReturn*>(&dialog)) {
                Opened << form->YearCombo()->currentText().toInt();
                HadService << (form->Service() != nullptr);
                CanSendSeen << form->CanSend();
                // The right to change is not asked for directly: an enabled Save button stands for
                // it, which also needs a loaded return.
                EditSeen << form->SaveButton()->isEnabled();
            }
            return int(mrOk);
        });
        Command = MakePitReturnCommand();
        // The session is bound by the path of the database file, so the command sees the data that
        // the fixture has written to it.
        ASSERT_TRUE(Main.Bind(Db.FilePath(), Company));
    }
    void TearDown() override
    {
        // The callback writes into members of this class, so it is taken away before the rest is
        // torn down.
        FDialogs.reset();
        PitReturnFormTest::TearDown();
    }
    void Rights(const TUserPermissions& rights) { Main.Rights(rights); }

    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    // Opened and the three lists below grow together, one entry for each window, so the same index
    // speaks of the same window.
    QList<int> Opened;
    QList<bool> HadService, CanSendSeen, EditSeen;
    TMainCommand Command;
    TReturnCommandSession Main;
    // Host and Session are references into Main, so they have to be declared after it: members are
    // initialised in the order of declaration.
    TReturnCommandSession::THost& Host = Main.Host;
    TAppSession& Session = Main.Session;
};

TEST_F(PitReturnCommandTest, RefusesBeforeAnyRightAndOpensWithoutASchemaStore)
{
    EXPECT_EQ(Command.Id, U("PitReturn"));
    EXPECT_EQ(Command.FunctionCode, U("PIT_ADVANCES"));
    EXPECT_EQ(Command.Level, upView);
    // No right at all: the company checks come first, with their own dialogs.
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U8("Zeznanie PIT: Wybierz firmę - zeznanie roczne dotyczy właścicieli wybranej firmy."));
    Host.Company = Company;
    // Only the kind of the company changes here, from a business to one with revenue records,
    // which is enough to fail the precondition.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U8("Zeznanie PIT: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                               "skarbowym - zeznanie PIT z działalności jej nie dotyczy."));
    EXPECT_TRUE(Opened.isEmpty());
    Host.Company = Company;

    // Viewing only, no schema store: the previous year, no service, neither edit nor send.
    Rights(TUserPermissions{upView});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    // The command opens the return of the previous year, 2026, since a return is filed after its
    // year has ended. A missing schema store does not stop the window; it just gets no service.
    ASSERT_EQ(Opened, QList<int>({2026}));
    EXPECT_EQ(HadService, QList<bool>({false}));
    EXPECT_EQ(CanSendSeen, QList<bool>({false}));
    EXPECT_EQ(EditSeen, QList<bool>({false}));

    // With the session's schema store the window gets the service, and the rights of the user.
    auto schemas = std::make_shared<TXmlSchemaRepository>(Host.Connection());
    schemas->CreateSchema();
    // The command finds the store by the name "Schemas" in the services of the session. It is
    // shared, so the session keeps it alive together with the local pointer.
    Session.Services.Put(U("Schemas"), schemas);
    // Adding is the right that turns on editing here and sending is a separate one, so the window
    // gets two independent answers from one set of rights.
    Rights(TUserPermissions{upView, upAdd, upSend});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    EXPECT_EQ(HadService.last(), true);
    EXPECT_EQ(CanSendSeen.last(), true);
    EXPECT_EQ(EditSeen.last(), true);
}

} // namespace
} // namespace vendaro::test
