// The transfer file format windows driven through their controls on a real
// database: the list with and without rights, copy names, deletion refusals,
// the editor's read-only state, mnemonic insertion, the check that locates
// its error and the preview.
#include "windows/transfers/TransferFormatsForm.h"

#include "finance/transfers/TransferService.h"
#include "finance/transfers/TransferTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/transfers/TransferFormatForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// The tests write formats straight through Repo(), while the windows reach the same database
// through FService. A format saved by UserFormat() before OpenList() is therefore among the rows
// the list loads.
class TransferFormatsFormTest : public TransferDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        TransferDbTest::SetUp();
        // Two formats are installed here. The row counts below rest on that: one user format makes
        // three rows, and deleting it leaves two.
        Repo().EnsureBuiltInFormats();
        // The service works on the fixture's own repository, so what a window saves can be read
        // back with Repo().
        FService = std::make_unique<TTransferService>(&Repo(), nullptr);
    }

    // The caller owns the window, which dies at the end of the test body, before the service it
    // was given. EditFormat and Confirm are not assigned here; a test that edits, copies or
    // confirms sets them first.
    std::unique_ptr<TfrmTransferFormats> OpenList(bool canEdit)
    {
        auto form = std::make_unique<TfrmTransferFormats>();
        form->Initialize(FService.get(), FCompanyId, {}, canEdit);
        form->show();
        // show() leaves events in the queue; running them now lets the test read a window that has
        // finished opening.
        QCoreApplication::processEvents();
        return form;
    }

    // With an empty ids list the preview uses sample data; with ids the preview button shows their
    // count. The readOnly flag can be false and the editor still opens read-only, as it does for a
    // built-in format.
    std::unique_ptr<TfrmTransferFormat> OpenEditor(const TTransferFileFormat& format, bool readOnly = false,
                                                   const QList<int>& ids = {})
    {
        auto form = std::make_unique<TfrmTransferFormat>();
        form->Initialize(FService.get(), format, readOnly, FCompanyId, ids);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // An editor that saves the format unchanged, as the user pressing "Zapisz" would.
    TTransferFormatEditFunc SaveUnchanged(int* calls = nullptr, bool* lastReadOnly = nullptr)
    {
        // The lambda keeps the raw pointers, so the caller's counters must outlive the form that
        // holds it. The format is an in-out argument: it is overwritten after a successful save
        // and stays as it was when the save is refused.
        return [this, calls, lastReadOnly](TTransferFileFormat& format, bool readOnly) {
            if (calls)
                ++*calls;
            if (lastReadOnly)
                *lastReadOnly = readOnly;
            TfrmTransferFormat editor;
            editor.Initialize(FService.get(), format, readOnly, FCompanyId, {});
            // The editor is not shown and no modal loop runs; Save() is called directly. A
            // read-only editor refuses it, so the function then returns false.
            if (!editor.Save())
                return false;
            // After Save() the editor's format carries the Id of the stored row, and this
            // assignment passes it on to the caller.
            format = editor.FileFormat();
            return true;
        };
    }

    // Saves through the repository, without the editor. SaveFormat() fills in the Id of the object
    // it gets, so the returned format can be selected in a list by that Id.
    TTransferFileFormat UserFormat(const char* name)
    {
        TTransferFileFormat format = TTransferFileFormat::MakeNew();
        format.Name = S(name);
        format.LineTemplate = S("{KWOTA}");
        Repo().SaveFormat(format);
        return format;
    }

    // Windows get this as a raw pointer. They are locals of the test bodies, so they are gone
    // before the fixture releases the service.
    std::unique_ptr<TTransferService> FService;
};

TEST_F(TransferFormatsFormTest, ListShowsBuiltInFormatsForViewingOnly)
{
    UserFormat("Mój format");
    auto form = OpenList(true);
    ASSERT_EQ(form->Formats().size(), 3);
    TAppGridTable* table = TAppGridTable::Find(form->View());
    // Built-in formats first, then by name.
    EXPECT_EQ(table->DisplayText(0, 0), S("CSV (Excel, średnik)"));
    EXPECT_EQ(table->DisplayText(1, 0), S("Elixir-O (PLI)"));
    // DisplayText() takes the row, then the column. Column 3 tells the origin: rows 0 and 1 are
    // built in, row 2 is the format added above.
    EXPECT_EQ(table->DisplayText(0, 3), S("wbudowany"));
    EXPECT_EQ(table->DisplayText(2, 3), S("użytkownika"));
    EXPECT_EQ(table->DisplayText(2, 4), S("tak"));
    SaveSnapshot(form.get(), S("transfer-formats"));

    // A built-in format: viewed, copied, never deleted.
    EXPECT_EQ(form->EditButton()->text(), S("Podgląd"));
    EXPECT_TRUE(form->CopyButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    bool readOnly = false;
    // The callback answers true, as if the user had saved. EditSelected() must still return false,
    // because the result of viewing a read-only format does not count as a change.
    form->EditFormat = [&](TTransferFileFormat&, bool flag) {
        readOnly = flag;
        return true;
    };
    EXPECT_FALSE(form->EditSelected()); // viewing saves nothing
    EXPECT_TRUE(readOnly);

    // Selection goes by Id, not by row number. The buttons follow it at once: the same button now
    // offers a change instead of a view.
    ASSERT_TRUE(form->SelectFormat(form->Formats()[2].Id));
    EXPECT_EQ(form->EditButton()->text(), S("Zmień"));
    EXPECT_TRUE(form->DeleteButton()->isEnabled());
}

TEST_F(TransferFormatsFormTest, WithoutRightsEveryFormatIsOnlyViewed)
{
    // With rights this format could be changed and deleted, as the previous test shows, so the
    // refusals here come from canEdit alone.
    const TTransferFileFormat own = UserFormat("Mój format");
    auto form = OpenList(false);
    EXPECT_EQ(form->StatusText(), S("Brak uprawnień do zmian - tylko podgląd formatów."));
    // Missing rights are a plain notice, not an error state.
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_TRUE(form->SelectFormat(own.Id));
    EXPECT_EQ(form->EditButton()->text(), S("Podgląd"));
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->AddButton()->isEnabled());
    EXPECT_FALSE(form->CopyButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    // Disabled buttons only stop clicks. Calling the methods directly checks that they refuse by
    // themselves.
    EXPECT_FALSE(form->AddFormat());
    EXPECT_FALSE(form->CopySelected());
    EXPECT_FALSE(form->DeleteSelected());

    // The editor opened for viewing a user format has no built-in notice.
    auto editor = OpenEditor(own, true);
    EXPECT_TRUE(editor->ReadOnly());
    EXPECT_TRUE(editor->StatusText().isEmpty());
    // The subtitle follows the kind of format, not the read-only flag, so a viewed user format
    // still has the subtitle of a change.
    EXPECT_EQ(editor->SubtitleText(), S("Zmiana formatu pliku"));
    EXPECT_FALSE(editor->SaveButton()->isEnabled());
}

TEST_F(TransferFormatsFormTest, CopiesOfABuiltInFormatGetFreeNames)
{
    auto form = OpenList(true);
    // Copying passes through EditFormat, so it must be set before CopySelected(). As the editor
    // changes nothing, the name proposed by the list is the name that gets stored.
    form->EditFormat = SaveUnchanged();
    // Taken by value, because the copies made below change the list this element comes from.
    const TTransferFileFormat elixir = form->Formats()[IndexOfTransferFormatName(form->Formats(), S("Elixir-O (PLI)"))];
    const int elixirId = elixir.Id;
    ASSERT_TRUE(form->SelectFormat(elixirId));
    ASSERT_TRUE(form->CopySelected());
    EXPECT_EQ(form->StatusText(), S("Utworzono format Elixir-O (PLI) (kopia) (kopia formatu Elixir-O (PLI))."));
    // A new copy becomes the selected row. Without going back to the original, the second copy
    // would be made from the first one.
    ASSERT_TRUE(form->SelectFormat(elixirId));
    ASSERT_TRUE(form->CopySelected());
    TTransferFileFormat second;
    ASSERT_TRUE(form->SelectedFormat(second));
    // The first copy already took "(kopia)", so numbering continues with 2; there is no "(kopia
    // 1)".
    EXPECT_EQ(second.Name, S("Elixir-O (PLI) (kopia 2)"));
    EXPECT_FALSE(second.BuiltIn);
    EXPECT_EQ(second.LineTemplate, elixir.LineTemplate);
}

TEST_F(TransferFormatsFormTest, CopyNameIgnoresLetterCase)
{
    // This name equals "Elixir-O (PLI) (kopia)" only when case is ignored, so the proposal must
    // move on to "(kopia 2)". "Inny" meets no such name and gets the plain suffix.
    UserFormat("ELIXIR-O (PLI) (KOPIA)");
    auto form = OpenList(true);
    EXPECT_EQ(form->CopyName(S("Elixir-O (PLI)")), S("Elixir-O (PLI) (kopia 2)"));
    EXPECT_EQ(form->CopyName(S("Inny")), S("Inny (kopia)"));
}

TEST_F(TransferFormatsFormTest, DeletionAsksAndRefusesBuiltIns)
{
    const TTransferFileFormat own = UserFormat("Mój format");
    auto form = OpenList(true);
    // Delete is disabled for a built-in row, and refused if reached anyway.
    EXPECT_FALSE(form->DeleteSelected());
    // Confirm is replaced further down, so this refusal has to come without a question.
    EXPECT_EQ(form->StatusText(), S("Formatu wbudowanego nie można usunąć."));
    EXPECT_TRUE(form->StatusIsError());

    QString question;
    bool answer = false;
    // The answer is captured by reference, so one callback first declines and, after the variable
    // changes, agrees.
    form->Confirm = [&](const QString& text) {
        question = text;
        return answer;
    };
    ASSERT_TRUE(form->SelectFormat(own.Id));
    EXPECT_FALSE(form->DeleteSelected());
    EXPECT_EQ(question, S("Usunąć format pliku \"Mój format\"?"));
    EXPECT_EQ(form->Formats().size(), 3);
    // The declined deletion left the row selected, so the second call needs no new selection.
    // Three formats become two.
    answer = true;
    EXPECT_TRUE(form->DeleteSelected());
    EXPECT_EQ(form->StatusText(), S("Usunięto format: Mój format."));
    EXPECT_EQ(form->Formats().size(), 2);
}

TEST_F(TransferFormatsFormTest, BuiltInFormatOpensReadOnlyButChecksAndPreviews)
{
    TTransferFileFormat elixir;
    ASSERT_TRUE(Repo().FindFormatByName(S("Elixir-O (PLI)"), elixir));
    auto editor = OpenEditor(elixir);
    // OpenEditor() passed readOnly as false; the editor turns read-only by itself because the
    // format is built in.
    EXPECT_TRUE(editor->ReadOnly());
    EXPECT_EQ(editor->SubtitleText(), S("Format wbudowany - tylko podgląd (do zmian utwórz kopię)"));
    EXPECT_EQ(editor->StatusText(),
              S("Format wbudowany nie podlega zmianom - możesz go skopiować na liście formatów."));
    EXPECT_FALSE(editor->SaveButton()->isEnabled());
    EXPECT_FALSE(editor->InsertButton()->isEnabled());
    EXPECT_TRUE(editor->LineMemo()->isReadOnly());
    // Both calls go past the disabled buttons and the read-only memo, and must still be refused.
    EXPECT_FALSE(editor->Save());
    EXPECT_FALSE(editor->InsertMnemonic(S("KWOTA")));

    // Checking and previewing change nothing, so they work on a read-only format. The result
    // replaces the built-in notice in the status line.
    EXPECT_TRUE(editor->Check());
    SaveSnapshot(editor.get(), S("transfer-format-builtin"));
    EXPECT_EQ(editor->StatusText(), S("Format jest poprawny."));
    EXPECT_EQ(editor->PreviewButton()->text(), S("Podgląd"));
    ASSERT_TRUE(editor->Preview());
    EXPECT_FALSE(editor->PreviewMemo()->toPlainText().isEmpty());
    // No transfer ids were given, hence the sample data and a button caption without a count. The
    // test fixes only the start and end of the message, not the part between them.
    EXPECT_TRUE(editor->StatusText().startsWith(S("Podgląd: ")));
    EXPECT_TRUE(editor->StatusText().endsWith(S(", dane przykładowe.")));
}

TEST_F(TransferFormatsFormTest, LineMnemonicsGoOnlyIntoTheLineTemplate)
{
    auto editor = OpenEditor(TTransferFileFormat::MakeNew());
    EXPECT_EQ(editor->SubtitleText(), S("Nowy format pliku"));
    EXPECT_TRUE(editor->ActiveCheck()->isChecked());
    // A new editor starts with the line template as the insertion target, before any memo is
    // entered.
    EXPECT_EQ(editor->ActiveTemplate(), editor->LineMemo());

    // InsertMnemonic() writes to the active template. KWOTA belongs to a single transfer, so with
    // the header active it is refused and the header stays empty.
    editor->SetActiveTemplate(editor->HeaderMemo());
    EXPECT_FALSE(editor->InsertMnemonic(S("KWOTA")));
    EXPECT_EQ(editor->StatusText(),
              S("Mnemonik {KWOTA} dotyczy przelewu - można go użyć tylko w szablonie pozycji."));
    EXPECT_TRUE(editor->HeaderMemo()->toPlainText().isEmpty());
    // The mnemonic is passed without braces; an unknown name gets its own message, different from
    // the one for a wrong place.
    EXPECT_FALSE(editor->InsertMnemonic(S("NIE_MA")));
    EXPECT_EQ(editor->StatusText(), S("Nieznany mnemonik NIE_MA."));
    // Other controls never become the target.
    editor->SetActiveTemplate(editor->NameEdit());
    // The earlier target is kept rather than cleared, so insertion still has a template to write
    // to.
    EXPECT_EQ(editor->ActiveTemplate(), editor->HeaderMemo());

    // Entering the line template makes it the target.
    editor->LineMemo()->setFocus();
    QCoreApplication::processEvents();
    // The line template has to be the target before the insertion below; with the header still
    // active, KWOTA would be refused as above.
    if (editor->ActiveTemplate() != editor->LineMemo())
        editor->SetActiveTemplate(editor->LineMemo()); // no focus without an active window
    EXPECT_TRUE(editor->InsertMnemonic(S("KWOTA")));
    // The braces are added on insertion: "KWOTA" goes in and "{KWOTA}" appears in the memo.
    EXPECT_EQ(editor->LineMemo()->toPlainText(), S("{KWOTA}"));
    EXPECT_TRUE(editor->StatusText().startsWith(S("Wstawiono {KWOTA} - ")));
}

TEST_F(TransferFormatsFormTest, InsertButtonNeedsAFocusedMnemonic)
{
    auto editor = OpenEditor(TTransferFileFormat::MakeNew());
    editor->MnemonicView()->selectionModel()->clear();
    editor->MnemonicView()->setCurrentIndex({});
    // click() does nothing on a disabled button, so the message below also shows that the button
    // stays enabled without a focused mnemonic.
    editor->InsertButton()->click();
    EXPECT_EQ(editor->StatusText(), S("Zaznacz mnemonik na liście."));
    EXPECT_TRUE(editor->StatusIsError());
}

TEST_F(TransferFormatsFormTest, CheckPutsTheCaretAtTheFooterError)
{
    TTransferFileFormat format = TTransferFileFormat::MakeNew();
    format.Name = S("Z błędem");
    format.LineTemplate = S("{KWOTA}");
    // The name and the line template are valid, so the unknown mnemonic in the second footer line
    // is the one error to be found.
    format.FooterTemplate = S("KONIEC\n{NIE_MA}");
    auto editor = OpenEditor(format);
    EXPECT_FALSE(editor->Check());
    EXPECT_TRUE(editor->StatusIsError());
    EXPECT_TRUE(editor->StatusText().startsWith(S("Stopka - "))) << editor->StatusText().toStdString();
    // The check also makes the faulty template the active one, so a mnemonic inserted next would
    // go there.
    EXPECT_EQ(editor->ActiveTemplate(), editor->FooterMemo());
    const QTextCursor cursor = editor->FooterMemo()->textCursor();
    EXPECT_FALSE(cursor.hasSelection());
    // Positions count from 0: "KONIEC" fills 0 to 5 and the line break is 6, which puts the brace
    // at 7.
    EXPECT_EQ(cursor.position(), 7); // before the "{"
    // Saving checks first and stores nothing.
    EXPECT_FALSE(editor->Save());
    // A new format has Id 0 until it is stored, so 0 proves that the refused save wrote nothing.
    EXPECT_EQ(editor->FileFormat().Id, 0);
    // The preview of an invalid format stays empty.
    EXPECT_FALSE(editor->Preview());
    EXPECT_TRUE(editor->PreviewMemo()->toPlainText().isEmpty());
}

TEST_F(TransferFormatsFormTest, SavingDropsTrailingEmptyLinesAndRefusesTakenNames)
{
    TTransferFileFormat format = TTransferFileFormat::MakeNew();
    auto editor = OpenEditor(format);
    // This name belongs to a built-in format. The templates are valid, so the name is what the
    // first save fails on.
    editor->NameEdit()->setText(S("Elixir-O (PLI)"));
    editor->LineMemo()->setPlainText(S("{KWOTA}\n\n\n"));
    editor->HeaderMemo()->setPlainText(S("NAGLOWEK\r\n"));
    EXPECT_FALSE(editor->Save());
    EXPECT_TRUE(editor->StatusText().startsWith(S("Nie zapisano formatu: "))) << editor->StatusText().toStdString();

    // The same editor goes on after the refusal; changing the name is enough for the second save.
    editor->NameEdit()->setText(S("Nowy"));
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(editor->StatusText(), S("Zapisano format: Nowy."));
    TTransferFileFormat stored;
    // The row is read back from the database, so the trimmed text is checked as stored, not as the
    // memos hold it.
    ASSERT_TRUE(Repo().FindFormat(editor->FileFormat().Id, stored));
    EXPECT_EQ(stored.LineTemplate, S("{KWOTA}"));
    EXPECT_EQ(stored.HeaderTemplate, S("NAGLOWEK"));
}

TEST_F(TransferFormatsFormTest, PreviewOverChosenTransfersCountsThem)
{
    // No transfers with these ids are created, and no preview is run: the caption depends on the
    // number of ids alone.
    auto editor = OpenEditor(Repo().GetFormats(false).first(), false, {11, 12, 13});
    EXPECT_EQ(editor->PreviewButton()->text(), S("Podgląd (3)"));
    EXPECT_EQ(editor->PreviewButton()->toolTip(), S("Treść pliku dla zaznaczonych przelewów"));
}

} // namespace

} // namespace vendaro::test
