// The income JPK window on a real SQLite ledger, sending to the fake JPK
// gateway on 127.0.0.1: the choice of taxpayer and year, the rights, the
// three ways of sending (the qualified signature with a throwaway PKCS#12
// file in the program's certificate folder), the status with the UPO, saving,
// previews, deleting, and the KPiR window's button that opens it.
#include "ledger/jpk/JpkIncomeTestSupport.h"
#include "support/SchemaSources.h"
#include "support/XmlSignatureCheck.h"
#include "support/KsefTestFiles.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/ledger/JpkIncomeForm.h"
#include "windows/ledger/LedgerForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>

namespace vendaro::test {
namespace {

// These names carry the whole choice: form code, the taxpayer's NIP, then the first and last day
// of the period. With the full year 2026 chosen, the person's file bears 7740001454 and the
// partnership's file bears the company's own 5261040828, so comparing a name also checks who
// files.
const QString kPersonFile = QStringLiteral("JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml");
const QString kCompanyFile = QStringLiteral("JPK_PKPIR_5261040828_2026-01-01_2026-12-31.xml");

// A file that cannot be opened gives an empty array instead of stopping the test, so a comparison
// with expected text fails at the caller's line.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test builds a ledger through the base fixture's helpers, opens a window over it and then
// calls the window's methods directly. Modal dialogs, file choices, questions and document
// previews are answered by hooks that record what they were given in the lists below, so no test
// waits for a person. What was sent is read back from the fake gateway.
class JpkIncomeFormTest : public TJpkIncomeFixture {
protected:
    // The order matters: the built-in schema list is copied before the base SetUp empties it, and
    // the forms are registered after that call, as otherwise they would be emptied with the rest.
    // The fake gateway and the dialog hooks come last, before any window exists.
    void SetUp() override
    {
        // The window tests' program-wide state, as every window test starts.
        ClearAppSettings();
        // No runner may be left from an earlier test; the scope object created further down
        // installs this fixture's own.
        SetModalRunner(nullptr);
        ChangeWindowScale(100, false);
        SetAppThemeMode(tmLight, false);
        // The fixture empties the built-in schema list; the other window tests get theirs back.
        SavedSchemas = BuiltInSchemaFiles();
        TJpkIncomeFixture::SetUp();
        // This program does not find the program's schemas folder: the two
        // forms come from the source tree, as the program registers them.
        for (TLedgerKind kind : {lkBook, lkRevenueRecord}) {
            // The request is never used to make a file. Only its kind is set, because the form
            // code and system code are derived from it.
            TJpkIncomeRequest form;
            form.Kind = kind;
            // Registered from the first day of 2026 with a null end date, so the files for 2026
            // made below can be checked against their schema.
            ASSERT_TRUE(RegisterSchemaSetFromSources(JpkIncomeSchemaPaths(kind), form.FormCode(), form.SystemCode(),
                                                     QDate(2026, 1, 1), QDate()));
        }
        // The fixture's own store gets what was just registered; entries it already holds are left
        // alone.
        Schemas->AddMissing(BuiltInSchemaFiles());
        Fake = std::make_unique<TFakeJpkGateway>(kJpkIncomeSigSchema);
        Dialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Asked << shown->Options().EffectiveTitle() + U(": ") + shown->Options().Message;
            // Every modal dialog gets the same result, whatever its type; only the program's own
            // message dialogs are noted, as "title: message". The member is read at the moment of
            // the call, so a test can change it after SetUp.
            return Answer;
        });
        // Only the title is kept; the two other arguments are ignored, so the tests prove which
        // document was shown and not its content.
        SetDocumentHook([this](const QString& title, const QString&, const QString&) { Shown << title; });
    }
    // Hooks go first, since they refer to this fixture or to variables of the test body. The fake
    // gateway, the certificate folder and the base fixture follow, and the schema list is put back
    // last, after the base class has finished with it.
    void TearDown() override
    {
        SetDocumentHook(nullptr);
        // The certificate test installs a prompt that counts in a local variable. That variable is
        // gone by now, so the prompt must not outlive the test.
        SetKeyPasswordPrompt(nullptr);
        Dialogs.reset();
        Fake.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        // Two removals for one path: the first clears a folder with its certificates, the second a
        // plain file, which one test places there on purpose. Either left behind would change the
        // certificate list of the next window.
        QDir(CertificateStoreFolder()).removeRecursively();
        QFile::remove(CertificateStoreFolder());
        TJpkIncomeFixture::TearDown();
        // Emptied before the saved list is registered again, so the next test starts with exactly
        // the schemas found at SetUp and not with this fixture's additions as well.
        ClearBuiltInSchemaFiles();
        RegisterBuiltInSchemaFiles(SavedSchemas);
        // The picture test ends at 150 percent, and the scale is program-wide.
        ChangeWindowScale(100, false);
    }
    // The window over the fixture's ledger, sending to the fake; the file
    // dialogs answer with the save folder, the question with ConfirmAnswer.
    std::unique_ptr<TfrmJpkIncome> Open(int year = 2026, bool canSend = true, bool canEdit = true,
                                        bool canDelete = true)
    {
        // The window receives plain pointers to the fixture's repository and validator, so it must
        // be gone before the base TearDown. Tests keep it in a local variable, which ensures that
        // order.
        auto form = std::make_unique<TfrmJpkIncome>(nullptr, Repo.get(), Validator.get(),
                                                    Repo->Companies().Load(CompanyId), year, U("anna"));
        // Address and certificate are replaced together: the sender is pointed at the local
        // gateway and given that gateway's certificate to accept. Both must be set before the
        // first send or status check.
        form->Sender().GatewayAddress = Fake->BaseUrl();
        form->Sender().GatewayCertificate = Fake->CertificateDer();
        // The window starts with its rights off, so they are given here, as the real opener has to
        // do.
        form->SetCanSend(canSend);
        form->SetRights(canEdit, canDelete);
        form->FileSaver = [this](const QString& name) {
            Suggested << name;
            // An empty path is the answer of a cancelled save dialog. Otherwise the suggested name
            // is used unchanged, so the file on disk also shows what the window proposed.
            return SaveCancelled ? QString() : Folder.Path() + u'/' + name;
        };
        // While OpenPath is empty this answers like a cancelled open dialog.
        form->FileOpener = [this] { return OpenPath; };
        form->ConfirmFunc = [this](const QString& question) {
            Questions << question;
            return ConfirmAnswer;
        };
        return form;
    }
    // A sole owner with a closed year of the book.
    int SoleOwnerWithClosedYear()
    {
        const int owner = Person("Kowalski", "7740001454", "100");
        Book(1, 10, 1, "FV 1/2026");
        // All twelve months are closed because an open month adds a warning to the status and
        // turns it into an error, which would break the exact texts compared later.
        CloseMonths(lkBook, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        return owner;
    }
    // Returns false for a missing button too, but the expectation inside has then already failed,
    // so a renamed button cannot pass as a disabled one.
    bool ButtonEnabled(TfrmJpkIncome& form, const char* name)
    {
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button && button->isEnabled();
    }

    TXmlSchemaFiles SavedSchemas;
    std::unique_ptr<TFakeJpkGateway> Fake;
    std::unique_ptr<TAppModalRunnerScope> Dialogs;
    QStringList Asked;
    // Yes by default, so a delete question is confirmed and the tests reach what comes after it.
    int Answer = int(mrYes);
    QStringList Shown;
    QStringList Questions;
    // The answer to questions asked through ConfirmFunc, such as the one before sending to
    // production. It is separate from Answer, which serves the modal dialogs.
    bool ConfirmAnswer = true;
    QStringList Suggested;
    bool SaveCancelled = false;
    QString OpenPath;
    // Takes the saved files of one test. Its being empty is itself checked where a dialog was
    // cancelled.
    TTempDir Folder;
};

// The window is built directly and not through Open, because Open gives every right by default and
// this test needs the state before that.
TEST_F(JpkIncomeFormTest, OpensWithItsListsFromTheFirstYearAndTheSendButtonsOff)
{
    Person("Kowalski", "7740001454", "100");
    auto form = std::make_unique<TfrmJpkIncome>(nullptr, Repo.get(), Validator.get(),
                                                Repo->Companies().Load(CompanyId), 2025, U("anna"));
    EXPECT_EQ(form->TitleText(), U("Pliki JPK_PKPIR / JPK_EWP"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-104-08-28)"));
    // Opened for 2025: the list starts at 2026 and ends at today's year (2027).
    EXPECT_EQ(form->Year(), 2026);
    ASSERT_EQ(form->YearCombo()->count(), 2);
    EXPECT_EQ(form->YearCombo()->itemText(0), U("2026"));
    EXPECT_EQ(form->YearCombo()->itemText(1), U("2027"));
    EXPECT_EQ(form->FromMonthCombo()->itemText(0), U("01 - styczeń"));
    EXPECT_EQ(form->ToMonthCombo()->currentText(), U("12 - grudzień"));
    EXPECT_EQ(form->PurposeCombo()->itemText(0), U("złożenie po raz pierwszy"));
    EXPECT_EQ(form->PurposeCombo()->itemText(1), U("korekta"));
    EXPECT_EQ(form->PurposeCombo()->itemText(2), U("na żądanie organu"));
    ASSERT_EQ(form->OwnerCombo()->count(), 1);
    EXPECT_EQ(form->OwnerCombo()->currentText(), U("Kowalski Jan"));
    EXPECT_EQ(form->EnvironmentCombo()->currentText(), U("testowe"));
    EXPECT_EQ(form->AuthMethodCombo()->currentText(), U("Dane autoryzujące (kwota przychodu)"));
    EXPECT_EQ(form->AuthMethodCombo()->count(), 3);
    // The window is never shown here, so isVisible would be false for every field. isVisibleTo
    // asks whether the field would appear if its window did.
    EXPECT_TRUE(form->AmountEdit()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CertificateCombo()->isVisibleTo(form.get()));
    // Every right starts off until the opener gives it.
    ASSERT_EQ(form->SendButtons().size(), 4);
    for (QPushButton* b : form->SendButtons())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(form->CreateButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    form->SetCanSend(true);
    for (QPushButton* b : form->SendButtons())
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    TAppGridTable* table = TAppGridTable::Find(form->View());
    ASSERT_NE(table, nullptr);
    QStringList captions;
    // The grid also has a column that is not visible, so only the visible ones are collected and
    // compared as one list, which checks their order too.
    for (const TAppGridColumn* column : table->Columns())
        if (column->Visible())
            captions << column->Caption();
    EXPECT_EQ(captions, (QStringList{U("Plik"), U("Okres od"), U("Okres do"), U("Cel"), U("Podatnik"), U("Utworzono"),
                                     U("Stan"), U("Numer referencyjny")}));
    // The way shows its own field.
    form->SetAuthMethod(jamQualifiedSignature);
    EXPECT_FALSE(form->AmountEdit()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->CertificateCombo()->isVisibleTo(form.get()));
    form->SetAuthMethod(jamExternalSignature);
    EXPECT_FALSE(form->AmountEdit()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CertificateCombo()->isVisibleTo(form.get()));
}

// Each case opens a fresh window on a ledger without owners, calls one action and expects false,
// the exact status text and the error flag. Since nothing can be filed in this ledger, the cases
// also fix the order of the checks: a missing right is reported before a missing owner or file.
TEST_F(JpkIncomeFormTest, RefusalsOfTheChoiceAndOfTheRights)
{
    const QString denied = PermissionDeniedMessage(upSend);
    struct TCase {
        const char* name;
        bool canSend, canEdit, canDelete;
        std::function<bool(TfrmJpkIncome&)> action;
        QString status;
    };
    const std::vector<TCase> cases{
        {"create without an owner", true, true, true, [](TfrmJpkIncome& f) { return f.CreateFile(); },
         U("Wybierz podatnika (właściciela).")},
        {"create without the edit right", true, false, true, [](TfrmJpkIncome& f) { return f.CreateFile(); },
         PermissionDeniedMessage(upEdit)},
        {"send without the right", false, true, true, [](TfrmJpkIncome& f) { return f.SendSelected(); }, denied},
        {"metadata without the right", false, true, true, [](TfrmJpkIncome& f) { return f.ExportUnsigned(); },
         denied},
        {"signed file without the right", false, true, true, [](TfrmJpkIncome& f) { return f.SendSigned(); },
         denied},
        {"status without the right", false, true, true, [](TfrmJpkIncome& f) { return f.RefreshSelected(); },
         denied},
        {"send without a file", true, true, true, [](TfrmJpkIncome& f) { return f.SendSelected(); },
         U("Zaznacz plik do wysłania.")},
        {"status without a file", true, true, true, [](TfrmJpkIncome& f) { return f.RefreshSelected(); },
         U("Zaznacz wysłany plik.")},
        {"preview without a file", true, true, true, [](TfrmJpkIncome& f) { return f.PreviewSelected(); },
         U("Wybierz plik na liście.")},
    };
    for (const TCase& c : cases) {
        // A new window for each case keeps the status of the previous refusal from satisfying the
        // next one.
        auto form = Open(2026, c.canSend, c.canEdit, c.canDelete);
        EXPECT_TRUE(form->OwnerCombo()->count() == 0) << c.name;
        EXPECT_FALSE(c.action(*form)) << c.name;
        EXPECT_EQ(form->StatusText(), c.status) << c.name;
        EXPECT_TRUE(form->StatusIsError()) << c.name;
    }
    // Counted over all cases together: no refusal may have uploaded anything.
    EXPECT_EQ(Fake->PutCount(), 0);
}

// Only the send right is missing here. The test walks one file through creating, saving,
// previewing and deleting, and the steps depend on each other, as each works on the file selected
// by the creation.
TEST_F(JpkIncomeFormTest, WithoutTheSendRightTheFileIsStillCreatedSavedPreviewedAndDeleted)
{
    SoleOwnerWithClosedYear();
    auto form = Open(2026, false);
    ASSERT_TRUE(form->CreateFile()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(),
              U("Utworzono plik ") + kPersonFile + U(" (złożenie po raz pierwszy, zgodny ze schematem JPK_PKPIR (3))."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->LastFile().IsValid());
    for (const char* name : {"btnSend", "btnExportUnsigned", "btnSendSigned", "btnRefresh"})
        EXPECT_FALSE(ButtonEnabled(*form, name)) << name;
    // Called directly although the button is disabled: the method has to check the right by itself
    // and not rely on the button.
    EXPECT_FALSE(form->SendSelected());
    EXPECT_EQ(form->StatusText(), PermissionDeniedMessage(upSend));

    ASSERT_TRUE(form->SaveSelectedXml());
    EXPECT_EQ(Suggested, QStringList{kPersonFile});
    const QString path = Folder.Path() + u'/' + kPersonFile;
    // Compared as bytes, so a change of encoding or line endings on the way to disk would show.
    EXPECT_EQ(ReadAll(path), form->SelectedSubmission().Xml.toUtf8());
    // The three bytes are the UTF-8 byte-order mark, which must not be written before the XML.
    EXPECT_FALSE(ReadAll(path).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(form->StatusText(), U("Zapisano ") + QDir::toNativeSeparators(path) + u'.');
    // The official preview: the document viewer, or the visualisation's own failure.
    if (!form->PreviewSelected())
        EXPECT_FALSE(LastVisualizationError().isEmpty());
    else
        EXPECT_EQ(Shown.value(0), kPersonFile);
    // The preview above may or may not have noted a title, depending on the branch taken, so the
    // list starts anew.
    Shown.clear();
    // Saving and previewing a missing UPO are refused with different texts, so both are checked.
    EXPECT_FALSE(form->SaveSelectedUpo());
    EXPECT_EQ(form->StatusText(), U("Plik nie ma jeszcze UPO - sprawdź stan wysyłki."));
    EXPECT_FALSE(form->PreviewSelectedUpo());
    EXPECT_EQ(form->StatusText(), U("Wybrany plik nie ma UPO - sprawdź jego stan."));

    // Deleting asks (No is the default), then deletes.
    ASSERT_TRUE(form->ConfirmDeleteSelected());
    EXPECT_EQ(Asked, QStringList{U("Pliki JPK: Usunąć niewysłany plik ") + kPersonFile + u'?'});
    EXPECT_EQ(form->StatusText(), U("Usunięto plik ") + kPersonFile + u'.');
    EXPECT_TRUE(form->Submissions().isEmpty());
    EXPECT_EQ(Fake->PutCount(), 0);
}

// The refusal comes before the question: Asked stays empty although Answer would have been Yes.
// DeleteSelected, which needs no question, must refuse by itself as well.
TEST_F(JpkIncomeFormTest, WithoutTheDeleteRightNothingIsDeleted)
{
    SoleOwnerWithClosedYear();
    auto form = Open(2026, true, true, false);
    ASSERT_TRUE(form->CreateFile());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->ConfirmDeleteSelected());
    EXPECT_FALSE(form->DeleteSelected());
    EXPECT_EQ(form->StatusText(), PermissionDeniedMessage(upDelete));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(form->Submissions().size(), 1);
}

// Creation can succeed and still need attention: CreateFile returns true and the file is stored,
// while the status is marked as an error. Ten of twelve months are closed, so the warning names 11
// and 12.
TEST_F(JpkIncomeFormTest, AValidFileWithWarningsIsStoredAndReportedAsAnError)
{
    Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    CloseMonths(lkBook, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto form = Open();
    ASSERT_TRUE(form->CreateFile()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Utworzono plik ") + kPersonFile
                                      + U(" (złożenie po raz pierwszy, zgodny ze schematem JPK_PKPIR (3)). Uwaga: "
                                          "Niezamknięte miesiące 2026: 11, 12 - zamknij je przed wysłaniem pliku."));
    EXPECT_TRUE(form->StatusIsError());
    ASSERT_EQ(form->Submissions().size(), 1);
    // The new file becomes the selected one, which the save, send and preview calls of the other
    // tests count on.
    EXPECT_EQ(form->SelectedSubmission().Id, form->Submissions()[0].Id);
    TAppGridTable* table = TAppGridTable::Find(form->View());
    // The column index is one higher than the place among the visible captions: the taxpayer is at
    // 4 there and at 5 here, the state at 6 there and at 7 here.
    EXPECT_EQ(table->DisplayText(0, 5), U("Kowalski Jan"));
    EXPECT_EQ(table->DisplayText(0, 7), U("Niewysłany"));

    // An invalid choice stores nothing: months the wrong way round.
    form->SetSelection(0, 2026, 6, 3, jipCorrection);
    // From June to March is refused before anything is stored, so the count below stays at the one
    // file made earlier.
    EXPECT_FALSE(form->CreateFile());
    EXPECT_EQ(form->StatusText(), U("Wybierz miesiące okresu pliku (od - do, 1-12)."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Submissions().size(), 1);
}

// Who files depends on the chosen year. Both hold 50 in 2026, so the company files; the second
// partner's share ends on 2026-12-31, so from 2027 a single person is left. The default way of
// sending changes with the taxpayer.
TEST_F(JpkIncomeFormTest, APartnershipFilesAsTheCompanyUntilOnePartnerRemains)
{
    Person("Kowalski", "7740001454", "50");
    Person("Nowak", "5213017228", "50", QDate(), QDate(2026, 12, 31));
    Book(1, 10, 1, "FV 1/2026");
    auto form = Open();
    EXPECT_TRUE(form->IsPartnership());
    ASSERT_EQ(form->OwnerCombo()->count(), 1);
    EXPECT_EQ(form->OwnerCombo()->currentText(), U("Kowalski (spółka)"));
    EXPECT_EQ(form->AuthMethod(), jamQualifiedSignature);
    ASSERT_TRUE(form->CreateFile()) << form->StatusText().toStdString();
    // The file name takes the company's NIP, not that of either partner.
    EXPECT_EQ(form->SelectedSubmission().FileName, kCompanyFile);
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(0, 5), U("Kowalski (spółka)"));
    // Without a certificate in the folder the send names what is missing.
    EXPECT_FALSE(form->SendSelected());
    // A partnership starts with the qualified signature, and the certificate list is empty here,
    // so the send stops at the prompt before reaching the gateway.
    EXPECT_EQ(form->StatusText(), CertificatePrompt(0));

    // In 2027 one partner is left: that person files, with authorisation data.
    form->YearCombo()->setCurrentIndex(1);
    // Choosing the second entry, 2027, must refresh the taxpayer list and the way of sending
    // without any further call.
    EXPECT_FALSE(form->IsPartnership());
    ASSERT_EQ(form->OwnerCombo()->count(), 1);
    EXPECT_EQ(form->OwnerCombo()->currentText(), U("Kowalski Jan"));
    EXPECT_EQ(form->AuthMethod(), jamAuthData);
    // The 2026 file keeps the company as its taxpayer.
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(0, 5), U("Kowalski (spółka)"));
}

TEST_F(JpkIncomeFormTest, TheEnvironmentAndTheWayDecideWhetherAndHowItSends)
{
    SoleOwnerWithClosedYear();
    auto form = Open();
    ASSERT_TRUE(form->CreateFile());
    // The outside way sends nothing from "Wyślij" and explains the two steps.
    form->SetAuthMethod(jamExternalSignature);
    // The file is complete and the right is given, so it is the chosen way alone that stops this
    // send.
    EXPECT_FALSE(form->SendSelected());
    EXPECT_EQ(form->StatusText(), U("Podpis poza programem: zapisz metadane do podpisu, a po podpisaniu wyślij "
                                    "podpisany plik."));
    // Production asks; No sends nothing and leaves the status.
    form->SetAuthMethod(jamAuthData);
    form->EnvironmentCombo()->setCurrentIndex(1);
    // A marker text: if a declined question or a cancelled dialog wrote any status, the
    // comparisons with "przed" below would fail.
    form->SetStatus(U("przed"), false);
    ConfirmAnswer = false;
    EXPECT_FALSE(form->SendSelected());
    EXPECT_EQ(Questions,
              QStringList{U("Wysłać plik ") + kPersonFile + U(" do Ministerstwa Finansów (środowisko produkcyjne)?")});
    EXPECT_EQ(form->StatusText(), U("przed"));
    // An empty reference means that the gateway never opened a session.
    EXPECT_EQ(Fake->LastReference(), QString());
    EXPECT_FALSE(form->SelectedSubmission().IsSent());
    // Cancelled dialogs write and send nothing and keep the status.
    SaveCancelled = true;
    EXPECT_FALSE(form->SaveSelectedXml());
    EXPECT_FALSE(form->ExportUnsigned());
    // This one is stopped by OpenPath, which is still empty; SaveCancelled affects only the two
    // calls before it.
    EXPECT_FALSE(form->SendSigned());
    EXPECT_EQ(form->StatusText(), U("przed"));
    EXPECT_TRUE(QDir(Folder.Path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Fake->LastReference(), QString());
}

// The full course of one file: created, sent, checked twice, its UPO saved and shown, and finally
// refused for deletion. The fake reports "in progress" at the first check and accepts at the
// second, so the order and number of calls are part of the test.
TEST_F(JpkIncomeFormTest, CreatedSentWithAuthorisationDataCheckedTwiceAndItsUpoSavedAndShown)
{
    SoleOwnerWithClosedYear();
    auto form = Open();
    ASSERT_TRUE(form->CreateFile());
    // The authorisation data need an amount of income. It is entered by hand in the window, so the
    // test has to fill it before sending.
    form->AmountEdit()->SetValue(M("120000"));
    int progress = 0;
    // Counts the progress windows: one for the send and one for each of the two status checks,
    // which makes the 3 expected further down.
    form->ProgressShown = [&](QProgressDialog&) { ++progress; };
    // The test environment sends without a question.
    ASSERT_TRUE(form->SendSelected()) << form->StatusText().toStdString();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_EQ(Fake->LastAuthNip(), U("7740001454"));
    EXPECT_EQ(form->StatusText(), U("Wysłano plik ") + kPersonFile + U(" - sprawdź stan za kilka minut."));
    EXPECT_FALSE(form->StatusIsError());
    // A copy taken at this moment. It does not follow later status checks, which is why it is read
    // again after the second one.
    TJpkIncomeSubmission sent = form->SelectedSubmission();
    EXPECT_TRUE(sent.IsSent());
    EXPECT_EQ(sent.AuthMethod, jamAuthData);
    EXPECT_EQ(sent.ReferenceNumber, Fake->LastReference());
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(0, 8), sent.ReferenceNumber);
    // The window's content must be usable again after the send.
    EXPECT_TRUE(form->Body()->isEnabled());

    ASSERT_TRUE(form->RefreshSelected());
    EXPECT_EQ(form->StatusText(), kPersonFile + U(": W trakcie weryfikacji: Sesja zakończona, trwa weryfikacja "
                                                  "dokumentu (środowisko testowe)"));
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_TRUE(form->RefreshSelected());
    sent = form->SelectedSubmission();
    // The UPO text is compared with the saved file below, so code 200 has to be reached first.
    EXPECT_EQ(sent.StatusCode, 200);
    EXPECT_EQ(form->StatusText(), kPersonFile + U(": Przyjęty (UPO) (środowisko testowe)"));
    EXPECT_EQ(progress, 3);

    ASSERT_TRUE(form->SaveSelectedUpo());
    const QString upoPath = Folder.Path() + U("/UPO_") + kPersonFile;
    EXPECT_EQ(ReadAll(upoPath), sent.Upo.toUtf8());
    EXPECT_EQ(form->StatusText(), U("Zapisano UPO: ") + QDir::toNativeSeparators(upoPath) + u'.');
    ASSERT_TRUE(form->PreviewSelectedUpo());
    EXPECT_EQ(Shown, QStringList{U("UPO - ") + kPersonFile});

    // A sent file: the question, then the store's refusal.
    EXPECT_FALSE(form->ConfirmDeleteSelected());
    // The question is the same as for an unsent file and is answered Yes; the refusal comes only
    // afterwards, and the file stays in the list.
    EXPECT_EQ(Asked, QStringList{U("Pliki JPK: Usunąć niewysłany plik ") + kPersonFile + u'?'});
    EXPECT_EQ(form->StatusText(), U("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Submissions().size(), 1);
}

// Signing outside the program takes two steps in one window: ExportUnsigned writes the metadata
// and SendSigned takes the signed copy back. The test first tries the second step with unusable
// files, then runs both steps properly.
TEST_F(JpkIncomeFormTest, MetadataForAnOutsideSignatureAndASignedFileThatIsNot)
{
    SoleOwnerWithClosedYear();
    auto form = Open();
    ASSERT_TRUE(form->CreateFile());
    ASSERT_TRUE(form->ExportUnsigned());
    const QString name = U("JPK_PKPIR_7740001454_2026-01-01_2026-12-31_InitUpload.xml");
    EXPECT_EQ(Suggested, QStringList{name});
    const QString path = Folder.Path() + u'/' + name;
    EXPECT_TRUE(ReadAll(path).contains("InitUpload"));
    EXPECT_EQ(form->StatusText(), U("Metadane zapisane: ") + QDir::toNativeSeparators(path) + U(" - podpisz je na ")
                                      + JpkEServicesPortal()
                                      + U(" („Podpisz dokument elektronicznie”, podpis zaufany albo kwalifikowany) i "
                                          "wyślij podpisany plik bez zamykania okna."));
    // The unsigned metadata sent back are refused; a missing file too.
    OpenPath = path;
    // The exported file is returned through the open dialog just as it was written, so only the
    // signature is missing.
    EXPECT_FALSE(form->SendSigned());
    EXPECT_EQ(form->StatusText(), U("Plik metadanych nie zawiera podpisu."));
    // A path given as argument is used instead of asking FileOpener, which would still answer with
    // the metadata file.
    EXPECT_FALSE(form->SendSigned(Folder.Path() + U("/brak.xml")));
    EXPECT_TRUE(form->StatusText().startsWith(U("Nie można odczytać pliku "))) << form->StatusText().toStdString();
    EXPECT_EQ(Fake->LastReference(), QString());

    // New metadata, signed outside (with a byte-order mark, as some signing
    // tools write it), chosen and sent.
    ASSERT_TRUE(form->ExportUnsigned());
    std::string why;
    // The second export has the same name, so this path now holds the newer metadata. On failure
    // the result is empty and the reason is in why.
    const std::string signedXml = SignXmlEnveloped(ReadAll(path).toStdString(), why);
    ASSERT_FALSE(signedXml.empty()) << why;
    OpenPath = Folder.Path() + U("/podpisany.xml");
    QFile out(OpenPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\xEF\xBB\xBF");
    out.write(signedXml.data(), qint64(signedXml.size()));
    // Closing writes out the buffered bytes; the window opens the same file by its path in the
    // next step.
    out.close();
    ASSERT_TRUE(form->SendSigned()) << form->StatusText().toStdString();
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_TRUE(Fake->LastSigned());
    // What the gateway received must be the stored XML itself, so the signed metadata belong to
    // the file shown as selected.
    EXPECT_EQ(QString::fromUtf8(Fake->LastFile()), form->SelectedSubmission().Xml);
    EXPECT_EQ(form->SelectedSubmission().AuthMethod, jamExternalSignature);
    EXPECT_EQ(form->StatusText(), U("Wysłano plik ") + kPersonFile + U(" - sprawdź stan za kilka minut."));
}

// The fault is made by putting an empty plain file where the folder belongs. Its parent has to
// exist for that, so only the parent is created.
TEST_F(JpkIncomeFormTest, AnUnreadableCertificateFolderIsReportedAndListsNothing)
{
    // A file where the folder should be.
    const QString folder = CertificateStoreFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Two partners make the company the taxpayer, which starts the window with the qualified
    // signature and so with the certificate list in use.
    Person("Kowalski", "7740001454", "50");
    Person("Nowak", "5213017228", "50");
    auto form = Open();
    EXPECT_EQ(form->AuthMethod(), jamQualifiedSignature);
    EXPECT_EQ(form->CertificateCombo()->count(), 0);
    // Only the beginning is compared, as the reason after the colon is not fixed by this test.
    EXPECT_TRUE(form->StatusText().startsWith(U("Nie odczytano certyfikatów z folderu certyfikatów programu: ")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusIsError());
    QFile::remove(folder);
}

// Covers the whole way of a certificate: file in the folder, entry in the list, password prompt,
// signature, and the thumbprint remembered after sending. The file must exist before the window
// opens, since the list is checked straight after that.
TEST_F(JpkIncomeFormTest, APartnershipSignsWithTheCertificateFromTheProgramsFolder)
{
    // A throwaway qualified certificate in a PKCS#12 file with a password.
    const QString folder = CertificateStoreFolder();
    QDir().mkpath(folder);
    TTempDir work;
    TOpenSslFiles files(work.Path());
    files.MakeKey(U("c.key"), U("rsa"));
    // The subject name supplies the text expected in the list, and the serial number carries the
    // signer's NIP with the prefix TINPL. The added extension marks the certificate as qualified.
    files.MakeCertificate(U("c.pem"), U("c.key"), U("/C=PL/CN=Jan Kowalski/serialNumber=TINPL-7740001454"), {}, {},
                          {QcComplianceExtension()});
    // The certificate itself unencrypted, as the folder is listed without passwords.
    files.Run({U("pkcs12"), U("-export"), U("-in"), U("c.pem"), U("-inkey"), U("c.key"), U("-certpbe"), U("NONE"),
               U("-passout"), U("pass:tajne"), U("-out"), folder + U("/podpis.p12")});
    int asked = 0;
    // Stands in for the password dialog and returns true for a confirmed entry. The password must
    // equal the one given to the pkcs12 command above.
    SetKeyPasswordPrompt([&](const TKsefCertificateInfo&, QString& password) {
        ++asked;
        password = U("tajne");
        return true;
    });
    Person("Kowalski", "7740001454", "50");
    Person("Nowak", "5213017228", "50");
    Book(1, 10, 1, "FV 1/2026");
    auto form = Open();
    ASSERT_EQ(form->CertificateCombo()->count(), 1)
        << form->StatusText().toStdString() << " | " << StoreCertificates().size() << " in " << folder.toStdString();
    EXPECT_EQ(form->CertificateCombo()->currentIndex(), 0);
    EXPECT_TRUE(form->CertificateCombo()->currentText().startsWith(U("Jan Kowalski (wystawca: ")))
        << form->CertificateCombo()->currentText().toStdString();
    ASSERT_TRUE(form->CreateFile());
    ASSERT_TRUE(form->SendSelected()) << form->StatusText().toStdString();
    // Exactly once: neither listing the folder nor creating the file may ask for the password, and
    // the send may not ask twice.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Fake->LastSigned());
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_EQ(form->SelectedSubmission().AuthMethod, jamQualifiedSignature);
    // The certificate used is remembered by its thumbprint, compared here with the only one in the
    // folder.
    EXPECT_EQ(LastCertificateThumbprint(), CurrentStoreCertificates(false).at(0).Thumbprint);
}

TEST_F(JpkIncomeFormTest, PicturesAtBothScales)
{
    SoleOwnerWithClosedYear();
    for (int scale : {100, 150}) {
        // Set before the window is opened, so the window is built at this scale. At 150 the
        // expected size is 1100 * 150 / 100 = 1650 by 640 * 150 / 100 = 960.
        ChangeWindowScale(scale, false);
        auto form = Open();
        EXPECT_EQ(form->size(), QSize(1100 * scale / 100, 640 * scale / 100));
        ASSERT_TRUE(form->CreateFile());
        form->show();
        // The layout has to be finished before the label is measured. More than one and a half
        // line heights means that the text takes at least two lines.
        ProcessPendingEvents();
        // The long label wraps instead of widening the window.
        EXPECT_GT(form->InfoLabel()->height(), form->InfoLabel()->fontMetrics().height() * 3 / 2) << scale;
        SaveSnapshot(form.get(), QStringLiteral("jpk-income-%1").arg(scale));
        form->hide();
    }
}

// The ledger window knows nothing of the JPK window; it only calls the procedure it was given. The
// button follows the procedure: disabled without one, enabled once it is set, and disabled again
// when it is taken away.
TEST_F(JpkIncomeFormTest, TheLedgerWindowsButtonRunsTheProcedureForItsYear)
{
    TUser user;
    user.Login = U("anna");
    user.IsAdmin = true;
    TfrmLedger ledger(nullptr, Repo.get(), Repo->Companies().Load(CompanyId), user, true, true, QDate(2026, 5, 12));
    EXPECT_FALSE(ledger.JpkButton()->isEnabled());
    QList<int> years;
    ledger.SetJpkProc([&years](int year) { years << year; });
    EXPECT_TRUE(ledger.JpkButton()->isEnabled());
    ledger.JpkButton()->click();
    // The procedure receives the year the ledger window shows, exactly once per click.
    EXPECT_EQ(years, QList<int>{ledger.Year()});
    ledger.SetJpkProc(nullptr);
    EXPECT_FALSE(ledger.JpkButton()->isEnabled());
}

} // namespace
} // namespace vendaro::test
