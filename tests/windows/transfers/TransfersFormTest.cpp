// The transfers list driven through its controls on a real database: the
// filter, the selection kept by id, the actions over the selection with their
// questions and partial failures, the export with its warnings, the side
// windows and the read-only state.
#include "windows/transfers/TransfersForm.h"

#include "base/Format.h"
#include "finance/transfers/TransferService.h"
#include "finance/transfers/TransferTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridTable.h"
#include "windows/transfers/TransferForm.h"
#include "windows/transfers/TransferRecipientSelectForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// Fixed day that the transfers are dated from. The form has to see the same day, because its
// filter start is compared with kToday minus 60 and the proposed export name is expected to
// contain 20261015.
const QDate kToday(2026, 10, 15);

// Each test saves its transfers through FService first and then opens a form on the same service,
// so the form and the checks read the same repository.
class TransfersFormTest : public TransferDbTest {
protected:
    // The base set-up runs before Repo() is used. The built-in formats are ensured before a form
    // opens, since a form reads its format list on opening and one test counts on finding exactly
    // two.
    void SetUp() override
    {
        PrepareWindowTests();
        TransferDbTest::SetUp();
        Repo().EnsureBuiltInFormats();
        FService = std::make_unique<TTransferService>(&Repo(), nullptr);
    }

    // Called by each test that needs it rather than by SetUp, so that
    // NewTransferNeedsACompanyAccount can begin with a company that has no account.
    void AddAccount() { SavedAccount(kPayerNrb, "PLN", true, "Główny"); }

    // Goes through the service like a real save, with the other fields filled with valid data, so
    // a test varies just the amount, date or name. The returned transfer carries the Id that
    // callers pass to Approve, Cancel or SelectTransfers.
    TTransfer Saved(const char* amount, const QDate& date = kToday, const char* name = "Hurtownia Elektronika")
    {
        TTransfer t = FService->NewTransfer(FCompanyId);
        t.RecipientName = S(name);
        t.RecipientAccount = kRecipientNrb;
        t.RecipientNip = S(kNipA);
        t.Amount = M(amount);
        t.Title = S("Faktura FV 1/2026");
        t.ExecutionDate = date;
        FService->Save(t);
        return t;
    }

    // The form receives a plain pointer to FService and must therefore be destroyed before the
    // fixture; a local unique_ptr in the test body ensures that. Events are processed once so that
    // the pending show and layout work is done before a test reads the controls.
    std::unique_ptr<TfrmTransfers> Open(bool canEdit)
    {
        auto form = std::make_unique<TfrmTransfers>();
        form->Initialize(FService.get(), FCompanyId, S("Firma: Firma testowa"), canEdit, nullptr);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Keeps the order of Transfers(), so comparing the result checks the sorting of the list as
    // well as its content.
    static QStringList Names(const TfrmTransfers& form)
    {
        QStringList names;
        for (const TTransfer& t : form.Transfers())
            names << t.RecipientName;
        return names;
    }

    // Owned here and lent to the forms as a raw pointer, so it has to outlive them.
    std::unique_ptr<TTransferService> FService;
};

// Pins the lower date bound from both sides. With today at 15 October 2026 the filter starts on 16
// August: the transfer of that day is listed and the one of 15 August is not. There is no upper
// bound, so the transfer 30 days ahead appears too, while the cancelled one is hidden by the
// default status choice.
TEST_F(TransfersFormTest, OpensSixtyDaysBackWithoutCancelled)
{
    AddAccount();
    Saved("100", kToday.addDays(-61), "Za stary");
    Saved("100", kToday.addDays(-60), "Pierwszy dzień");
    Saved("100", kToday.addDays(30), "Przyszły");
    const TTransfer cancelled = Saved("100", kToday, "Anulowany");
    FService->Cancel(FCompanyId, cancelled.Id);

    auto form = Open(true);
    EXPECT_EQ(form->SubtitleText(), S("Firma: Firma testowa"));
    SaveSnapshot(form.get(), S("transfers-list"));
    const TTransferFilter filter = form->Filter();
    EXPECT_EQ(filter.DateFrom, kToday.addDays(-60));
    EXPECT_FALSE(filter.DateTo.isValid());
    // The latest execution date comes first, so the future transfer stands above the one from the
    // first day of the range.
    EXPECT_EQ(Names(*form), (QStringList{S("Przyszły"), S("Pierwszy dzień")}));
    // Two transfers of 100 give the sum of 200. One row is already selected after opening, without
    // any click, which is why the second part counts 1 and 100.
    EXPECT_EQ(form->SummaryText(), S("Przelewów: 2, suma 200,00 zł  |  zaznaczonych: 1, suma 100,00 zł"));
    EXPECT_EQ(form->EditButton()->text(), S("Zmień"));

    // Widening the status brings back the cancelled transfer but not the one 61 days old, because
    // the date bound still applies. The next line reads the list without processing events, so the
    // change of index has to reload at once.
    form->StatusCombo()->setCurrentIndex(5); // "Wszystkie"
    EXPECT_EQ(Names(*form), (QStringList{S("Przyszły"), S("Anulowany"), S("Pierwszy dzień")}));
    form->StatusCombo()->setCurrentIndex(4); // "anulowany"
    EXPECT_EQ(form->StatusCombo()->currentText(), S("anulowany"));
    EXPECT_EQ(Names(*form), QStringList{S("Anulowany")});
    EXPECT_EQ(form->EditButton()->text(), S("Podgląd"));

    // A view-only transfer is opened read-only and reloads nothing.
    bool readOnly = false;
    // Stands in for the modal editor and reports a successful edit, so the false expected below
    // comes from the read-only rule and not from the callback.
    form->EditTransfer = [&](TTransfer&, bool flag) {
        readOnly = flag;
        return true;
    };
    EXPECT_FALSE(form->EditFocused());
    EXPECT_TRUE(readOnly);
}

// clearSelection() drops the selected rows but leaves the current index of the selection model,
// and SelectedIds() falls back to that row. The actions then work on the focused transfer, as the
// count of 1 in the question shows.
TEST_F(TransfersFormTest, AFocusedRowCountsAsTheSelection)
{
    AddAccount();
    const TTransfer t = Saved("100");
    auto form = Open(true);
    form->View()->selectionModel()->clearSelection();
    EXPECT_EQ(form->SelectedIds(), QList<int>{t.Id});
    QString question;
    // Keeps the question and answers no: the delete has to return 0 and leave the row in place.
    // The same call is repeated below with yes.
    form->Confirm = [&](const QString& text) {
        question = text;
        return false;
    };
    EXPECT_EQ(form->DeleteSelected(), 0);
    EXPECT_EQ(question, S("Usunąć zaznaczone przelewy (1)?"));
    EXPECT_EQ(form->Transfers().size(), 1);
    form->Confirm = [](const QString&) { return true; };
    EXPECT_EQ(form->DeleteSelected(), 1);
    EXPECT_EQ(form->StatusText(), S("Usunięto przelewy: 1."));
    EXPECT_TRUE(form->Transfers().isEmpty());
    // With the list empty there is no focused transfer left to edit.
    EXPECT_FALSE(form->EditButton()->isEnabled());
}

// Covers a bulk action over three different states. Just one transfer is still a draft, yet the
// expected count is 2 of 3, so approving something already past that state can count as done. The
// refused one turns the status into an error but does not undo the others.
TEST_F(TransfersFormTest, ApprovingReportsThePartThatFailedAndKeepsTheSelection)
{
    AddAccount();
    const TTransfer draft = Saved("100", kToday, "Roboczy");
    const TTransfer approved = Saved("200", kToday.addDays(1), "Zatwierdzony");
    FService->Approve(FCompanyId, approved.Id);
    const TTransfer exported = Saved("300", kToday.addDays(2), "Wyeksportowany");
    FService->Approve(FCompanyId, exported.Id);
    TTransferFileFormat csv;
    ASSERT_TRUE(Repo().FindFormatByName(S("CSV (Excel, średnik)"), csv));
    TTempDir dir;
    // Asserted because the test depends on it: without a completed export the third transfer would
    // stay approved and the partial failure would not occur.
    ASSERT_TRUE(FService->ExportToFile(FCompanyId, {exported.Id}, csv.Id, dir.Path() + S("/a.csv"), true).Succeeded());

    auto form = Open(true);
    form->SelectTransfers({draft.Id, approved.Id, exported.Id});
    EXPECT_EQ(form->SelectedIds().size(), 3);
    EXPECT_EQ(form->ApproveSelected(), 2);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(S("Zatwierdzono do wysłania: 2 z 3. "))) << form->StatusText().toStdString();
    // Selected ids follow the rows, not the creation order. They are sorted before the comparison,
    // whose expected list is ascending because the transfers were saved in that order.
    QList<int> selected = form->SelectedIds();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{draft.Id, approved.Id, exported.Id}));
    TTransfer stored;
    ASSERT_TRUE(Repo().FindTransfer(draft.Id, stored));
    EXPECT_EQ(stored.Status, tsApproved);
}

// Tests the limit on both sides: exactly 15 000 needs no check, 15 000,01 does. The method returns
// 0 in both cases, so the status text and its error flag are what tell the outcomes apart.
TEST_F(TransfersFormTest, SmallTransfersNeedNoWhiteListCheck)
{
    AddAccount();
    const TTransfer a = Saved("100");
    const TTransfer b = Saved("15000");
    auto form = Open(true);
    form->SelectTransfers({a.Id, b.Id});
    EXPECT_EQ(form->CheckWhiteListSelected(), 0);
    EXPECT_EQ(form->StatusText(), S("Zaznaczone przelewy nie wymagają sprawdzenia białej listy (kwota do 15 000 zł "
                                    "lub podatkowy)."));
    EXPECT_FALSE(form->StatusIsError());

    // Above the limit without today's list the service's message is shown.
    const TTransfer big = Saved("15000,01");
    // The form was opened before this transfer was saved, so the list has to be read again. The id
    // passed in becomes the selection, replacing the two small transfers.
    form->LoadTransfers({big.Id});
    EXPECT_EQ(form->CheckWhiteListSelected(), 0);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->StatusText().isEmpty());
}

// Takes one approved transfer through the three ways an export can end: no file chosen, warnings
// declined, warnings accepted. The file on disk is checked after the last two, because a declined
// question must come before anything is written.
TEST_F(TransfersFormTest, ExportAsksAboutWarningsAndWritesNothingOnNo)
{
    AddAccount();
    const TTransfer big = Saved("20000");
    FService->Approve(FCompanyId, big.Id);
    auto form = Open(true);
    ASSERT_FALSE(form->Formats().isEmpty());
    // The format is looked up by name, so the test does not depend on its position in the combo
    // box.
    form->FormatCombo()->setCurrentIndex(IndexOfTransferFormatName(form->Formats(), S("CSV (Excel, średnik)")));
    TTempDir dir;
    const QString path = dir.Path() + S("/przelewy.csv");

    // Cancelling the file dialog changes nothing.
    form->SetStatus(S("bez zmian"));
    QString proposed;
    // Joins the suggested name and the extension with a bar so that one comparison checks both.
    // Returning false with an empty path is how a cancelled dialog looks to the form.
    form->SelectFile = [&](const QString& name, const QString& extension, QString& out) {
        proposed = name + u'|' + extension;
        out.clear();
        return false;
    };
    EXPECT_FALSE(form->ExportSelected());
    EXPECT_EQ(proposed, S("przelewy_20261015.csv|csv"));
    EXPECT_EQ(form->StatusText(), S("bez zmian"));

    form->SelectFile = [&](const QString&, const QString&, QString& out) {
        out = path;
        return true;
    };
    QString question;
    form->Confirm = [&](const QString& text) {
        question = text;
        return false;
    };
    EXPECT_FALSE(form->ExportSelected());
    // Only the closing line of the question is fixed here; the warnings in front of it may change
    // their wording without breaking the test.
    EXPECT_TRUE(question.endsWith(S("\r\n\r\nWyeksportować przelewy mimo to?"))) << question.toStdString();
    EXPECT_TRUE(form->StatusText().startsWith(S("Eksport przerwany - ")));
    EXPECT_FALSE(QFile::exists(path));

    form->Confirm = [](const QString&) { return true; };
    EXPECT_TRUE(form->ExportSelected());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(form->StatusIsError());
    // The list is read again after the export, so the row carries its new status and the edit
    // button turns to viewing.
    EXPECT_EQ(form->Transfers().first().Status, tsExported);
    EXPECT_EQ(form->EditButton()->text(), S("Podgląd"));
}

// The order of checks matters to the user: a selection that cannot be exported is refused before a
// file name is requested. The counter in SelectFile shows whether the dialog was reached.
TEST_F(TransfersFormTest, ExportRefusesTheSelectionBeforeItAsksForAFile)
{
    AddAccount();
    const TTransfer draft = Saved("100", kToday, "Roboczy");
    const TTransfer approved = Saved("200", kToday, "Zatwierdzony");
    FService->Approve(FCompanyId, approved.Id);
    auto form = Open(true);
    form->FormatCombo()->setCurrentIndex(IndexOfTransferFormatName(form->Formats(), S("CSV (Excel, średnik)")));
    int asked = 0;
    form->SelectFile = [&](const QString&, const QString&, QString& out) {
        ++asked;
        out.clear();
        return false;
    };

    // A draft among the chosen: refused at once, with the reason, and no file dialog.
    form->SelectTransfers({draft.Id, approved.Id});
    EXPECT_FALSE(form->ExportSelected());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(S("Przelewy: ")));
    EXPECT_TRUE(form->StatusText().contains(S("eksportować można tylko przelewy \"do wysłania\"")))
        << form->StatusText().toStdString();

    // Only transfers ready to go: the file name is asked for.
    form->SelectTransfers({approved.Id});
    // False again, but now because the file choice is cancelled. The counter at 1 shows that the
    // selection itself passed.
    EXPECT_FALSE(form->ExportSelected());
    EXPECT_EQ(asked, 1);
}

// Starts without AddAccount() and adds the account while the form is open. The second attempt
// succeeds on the same form, so the account check has to be made on each call and not once on
// opening.
TEST_F(TransfersFormTest, NewTransferNeedsACompanyAccount)
{
    auto form = Open(true);
    int edits = 0;
    // The comma expression counts the call and returns false; the count of 0 below proves that the
    // refusal comes before the editor.
    form->EditTransfer = [&](TTransfer&, bool) { return ++edits, false; };
    EXPECT_FALSE(form->NewTransfer());
    EXPECT_EQ(form->StatusText(),
              S("Firma nie ma rachunku bankowego - dodaj rachunek w oknie \"Rachunki firmy\"."));
    EXPECT_EQ(edits, 0);

    AddAccount();
    // Saves the transfer itself, as the real editor does before it reports success; the form then
    // has to reload to show it.
    form->EditTransfer = [&](TTransfer& transfer, bool readOnly) {
        EXPECT_FALSE(readOnly);
        transfer.RecipientName = S("Nowy odbiorca");
        transfer.RecipientAccount = kRecipientNrb;
        transfer.Amount = M("50");
        transfer.Title = S("Zapłata");
        FService->Save(transfer);
        return true;
    };
    EXPECT_TRUE(form->NewTransfer());
    EXPECT_TRUE(form->StatusText().startsWith(S("Dodano przelew: ")));
    EXPECT_EQ(Names(*form), QStringList{S("Nowy odbiorca")});
}

// The rights are enforced twice: the buttons that change data are disabled, and the methods behind
// them refuse when called directly. Opening a transfer for viewing and the two side windows stay
// available.
TEST_F(TransfersFormTest, AViewOnlyUserSeesEverythingReadOnly)
{
    AddAccount();
    Saved("100");
    auto form = Open(false);
    EXPECT_EQ(form->StatusText(),
              S("Firma tylko do podglądu - przelewów nie można zmieniać ani eksportować."));
    EXPECT_EQ(form->EditButton()->text(), S("Podgląd"));
    EXPECT_TRUE(form->EditButton()->isEnabled());
    for (QPushButton* button : {form->NewButton(), form->DeleteButton(), form->ApproveButton(),
                                form->CancelTransferButton(), form->WhiteListButton(), form->ExportButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(form->AccountsButton()->isEnabled());
    EXPECT_TRUE(form->FormatsButton()->isEnabled());
    bool readOnly = false;
    form->EditTransfer = [&](TTransfer&, bool flag) { return readOnly = flag, true; };
    EXPECT_FALSE(form->EditFocused());
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(form->ApproveSelected(), 0);
    EXPECT_FALSE(form->ExportSelected());
}

// The format chosen in the combo box can vanish while the side window is open. Two formats are
// loaded and the second is chosen and turned off, so after ShowFormats() one remains and the
// choice falls back to index 0.
TEST_F(TransfersFormTest, ClosingTheFormatListReloadsTheChoice)
{
    auto form = Open(true);
    ASSERT_EQ(form->Formats().size(), 2);
    form->FormatCombo()->setCurrentIndex(1);
    TTransferFileFormat chosen;
    ASSERT_TRUE(form->SelectedFormat(chosen));
    form->OnShowFormats = [&] {
        // Built-in formats cannot be saved through the repository; the test turns one off in the table.
        Conn().ExecDirect(Format("UPDATE przelew_format SET aktywny = 0 WHERE id = %d", chosen.Id));
    };
    form->ShowFormats();
    ASSERT_EQ(form->Formats().size(), 1);
    TTransferFileFormat now;
    ASSERT_TRUE(form->SelectedFormat(now));
    EXPECT_NE(now.Id, chosen.Id);
    EXPECT_EQ(form->FormatCombo()->currentIndex(), 0);

    int accounts = 0;
    form->OnShowAccounts = [&] { ++accounts; };
    form->SetStatus(S("coś"));
    // Returning from the accounts window clears the old message, since a complaint about a missing
    // account may no longer hold.
    form->ShowAccounts();
    EXPECT_EQ(accounts, 1);
    EXPECT_TRUE(form->StatusText().isEmpty());
}

// Runs the real editor twice, without and with a recipient source. An empty function hides the
// select button, and calling SelectRecipient() anyway must open nothing.
TEST_F(TransfersFormTest, TheEditorOffersRecipientsOnlyWithASource)
{
    AddAccount();
    Saved("100");
    for (const bool withSource : {false, true}) {
        auto form = std::make_unique<TfrmTransfers>();
        int calls = 0;
        TTransferRecipientsFunc recipients;
        if (withSource)
            recipients = [&] { return ++calls, TTransferRecipients{}; };
        form->Initialize(FService.get(), FCompanyId, S("Firma"), true, recipients);
        QStringList shown;
        // The runner is called for every modal dialog, including the recipient list opened from
        // inside the editor, so one lambda tells them apart by type. It notes the editor before
        // calling SelectRecipient(), which gives the order expected below, and cancels each
        // dialog.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            if (auto* editor = dynamic_cast<TfrmTransfer*>(&dialog)) {
                shown << (editor->SelectRecipientButton()->isHidden() ? S("bez wyboru") : S("z wyborem"));
                editor->SelectRecipient();
            } else if (dynamic_cast<TfrmTransferRecipientSelect*>(&dialog)) {
                shown << S("lista odbiorców");
            }
            return int(mrCancel);
        });
        EXPECT_FALSE(form->EditFocused());
        EXPECT_EQ(shown, withSource ? (QStringList{S("z wyborem"), S("lista odbiorców")})
                                    : QStringList{S("bez wyboru")});
        EXPECT_EQ(calls, withSource ? 1 : 0);
    }
}

} // namespace

} // namespace vendaro::test
