// The company account windows driven through their controls on a real
// database: the list with and without rights, the editor, deletion refusals
// and the default account of a currency.
#include "windows/transfers/CompanyAccountsForm.h"

#include "finance/transfers/TransferTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/transfers/CompanyAccountForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// The tests drive the real list window over the database of the base fixture. Where a dialog would
// open, they either replace the window's EditAccount and Confirm callbacks or answer the real
// editor through a modal runner, so nothing waits for a user. Results are read from the grid, the
// status line and the repository.
class CompanyAccountsFormTest : public TransferDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        TransferDbTest::SetUp();
    }

    // A null repository means the fixture's own one. The window is shown and pending events are
    // run, so the grid has settled before a test reads cells or sends keys.
    std::unique_ptr<TfrmCompanyAccounts> Open(bool canEdit, TTransferRepository* repository = nullptr)
    {
        auto form = std::make_unique<TfrmCompanyAccounts>();
        form->Initialize(repository ? repository : &Repo(), FCompanyId, S("Firma testowa"), canEdit);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Reads the text as the grid displays it, so number grouping and the yes/no words are tested
    // too.
    static QString Cell(TfrmCompanyAccounts& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }

    // Reads one grid row per loaded account, which relies on the list having no group rows.
    static QStringList Column(TfrmCompanyAccounts& form, int column)
    {
        QStringList values;
        for (int row = 0; row < form.Accounts().size(); ++row)
            values << Cell(form, row, column);
        return values;
    }

    // The event goes straight to the widget and is handled before the call returns, so neither
    // focus nor the event loop is involved. No key release follows.
    static void PressKey(QWidget* widget, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
};

TEST_F(CompanyAccountsFormTest, AnEmptyCompanyOffersTheFirstAccountAsDefault)
{
    auto form = Open(true);
    EXPECT_EQ(form->TitleText(), S("Rachunki firmy"));
    EXPECT_EQ(TAppGridTable::Find(form->View())->EmptyText(),
              S("Brak rachunków firmy - dodaj rachunek, z którego będą wykonywane przelewy."));
    EXPECT_TRUE(form->AddAccountButton()->isEnabled());
    EXPECT_FALSE(form->EditAccountButton()->isEnabled());
    EXPECT_FALSE(form->DeleteAccountButton()->isEnabled());
    EXPECT_TRUE(form->StatusText().isEmpty());
    // A plain list: no grouping, no group box, also after the grid's services saw it shown.
    QCoreApplication::processEvents();
    EXPECT_FALSE(TAppGridTable::Find(form->View())->GroupByBoxVisible());
    EXPECT_FALSE(TAppGridTable::Find(form->View())->AllowGrouping());

    // With no focused row Enter does nothing.
    int edits = 0;
    // This handler counts its calls, so a zero after the key press shows that the editor was not
    // asked for.
    form->EditAccount = [&](TCompanyBankAccount&) {
        ++edits;
        return false;
    };
    PressKey(form->View(), Qt::Key_Return);
    EXPECT_EQ(edits, 0);

    TCompanyBankAccount offered;
    // Stands in for the editor. It copies the account as offered before filling it in, so the
    // defaults can be checked afterwards. The first call finds an empty list and stores kPayerNrb,
    // the second stores kOtherNrb, because a company cannot hold the same number twice. Returning
    // true tells the window that something was saved.
    form->EditAccount = [&](TCompanyBankAccount& account) {
        offered = account;
        account.AccountNumber = form->Accounts().isEmpty() ? kPayerNrb : kOtherNrb;
        account.Name = S("Główny");
        Repo().SaveAccount(account);
        return true;
    };
    // A handler that returned true makes the window reload, so the row, the status line and the
    // selection below all reflect the stored account.
    EXPECT_TRUE(form->AddAccount());
    EXPECT_TRUE(offered.IsDefault);
    EXPECT_TRUE(offered.Active);
    EXPECT_EQ(offered.CurrencyCode, S("PLN"));
    EXPECT_EQ(offered.CompanyId, FCompanyId);
    ASSERT_EQ(form->Accounts().size(), 1);
    EXPECT_EQ(Cell(*form, 0, 0), S("Główny"));
    EXPECT_EQ(Cell(*form, 0, 1), FormatNrb(kPayerNrb));
    EXPECT_EQ(Cell(*form, 0, 2), S("PLN"));
    EXPECT_EQ(Cell(*form, 0, 3), S("tak"));
    EXPECT_EQ(Cell(*form, 0, 4), S("tak"));
    EXPECT_EQ(form->StatusText(), S("Dodano rachunek: Główny - ") + FormatNrb(kPayerNrb) + S("."));
    EXPECT_FALSE(form->StatusIsError());
    TCompanyBankAccount selected;
    ASSERT_TRUE(form->SelectedAccount(selected));
    // The new account is selected after the reload, which is also what enables the edit button.
    EXPECT_EQ(selected.Id, form->Accounts()[0].Id);
    EXPECT_TRUE(form->EditAccountButton()->isEnabled());

    // The second is not offered as the default.
    EXPECT_TRUE(form->AddAccount());
    // A default already exists by now, so the flag is left off and the first account keeps it.
    EXPECT_FALSE(offered.IsDefault);
}

TEST_F(CompanyAccountsFormTest, AViewerSeesTheAccountsOnly)
{
    // Saved as an active default first and then switched off, which leaves an account that is
    // default and inactive at once. The description shown after the double click has to mention
    // both.
    TCompanyBankAccount account = SavedAccount(kPayerNrb, "PLN", true, "Stary");
    account.Active = false;
    Repo().SaveAccount(account);
    SavedAccount(kOtherNrb, "EUR", false, "Walutowy");

    auto form = Open(false);
    EXPECT_EQ(form->StatusText(), S("Brak uprawnień do zmian - tylko podgląd rachunków."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(Column(*form, 4), (QStringList{S("nie"), S("tak")}));
    EXPECT_FALSE(form->AddAccountButton()->isEnabled());
    ASSERT_TRUE(form->SelectAccount(account.Id));
    // For a viewer the edit button stays usable but is relabelled as a preview, while adding and
    // deleting are disabled.
    EXPECT_TRUE(form->EditAccountButton()->isEnabled());
    EXPECT_EQ(form->EditAccountButton()->text(), S("Podgląd"));
    EXPECT_FALSE(form->DeleteAccountButton()->isEnabled());

    int edits = 0;
    // Would return true if it were called, so a count of zero shows that the double click only
    // described the account.
    form->EditAccount = [&](TCompanyBankAccount&) { return ++edits > 0; };
    // A double click on the inactive default account describes it.
    const QModelIndex index = form->View()->model()->index(TAppGridTable::Find(form->View())->RowOfRecord(0), 0);
    // The signal is emitted directly instead of simulating the mouse. The record number is first
    // turned into a grid row, since the two need not be equal.
    emit form->View()->doubleClicked(index);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(form->StatusText(), S("Stary - ") + FormatNrb(kPayerNrb) + S(" (domyślny) - nieaktywny."));
    EXPECT_FALSE(form->StatusIsError());
    // The methods refuse on their own as well, not just through disabled buttons.
    EXPECT_FALSE(form->AddAccount());
    EXPECT_FALSE(form->DeleteSelected());
    // The argument false includes inactive accounts: both are counted although one is switched
    // off.
    EXPECT_EQ(Repo().GetAccounts(FCompanyId, false).size(), 2);
}

TEST_F(CompanyAccountsFormTest, EnterEditsAndASecondDefaultClearsTheFirst)
{
    const TCompanyBankAccount first = SavedAccount(kPayerNrb, "PLN", true, "Pierwszy");
    const TCompanyBankAccount second = SavedAccount(kOtherNrb, "PLN", false, "Drugi");
    auto form = Open(true);
    EXPECT_EQ(form->EditAccountButton()->text(), S("Zmień"));
    ASSERT_TRUE(form->SelectAccount(second.Id));

    // The real editor, answered by the test: the second becomes the default.
    TAppModalRunnerScope runner([](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmCompanyAccount*>(&dialog);
        if (!editor)
            return int(mrCancel);
        editor->DefaultCheck()->setChecked(true);
        editor->SaveButton()->click();
        // The save button has already closed the editor with its result, so that value is passed
        // on as the answer of the dialog.
        return editor->result();
    });
    // Enter runs the whole edit before it returns, so the checks can follow at once.
    PressKey(form->View(), Qt::Key_Return);
    EXPECT_EQ(form->StatusText(), S("Zapisano rachunek: Drugi - ") + FormatNrb(kOtherNrb) + S("."));
    EXPECT_EQ(Column(*form, 0), (QStringList{S("Drugi"), S("Pierwszy")}));
    // An account that is not the default shows an empty cell here, unlike the active column, which
    // spells out its "nie".
    EXPECT_EQ(Column(*form, 3), (QStringList{S("tak"), QString()}));
    TCompanyBankAccount selected;
    ASSERT_TRUE(form->SelectedAccount(selected));
    EXPECT_EQ(selected.Id, second.Id);
    TCompanyBankAccount stored;
    // Read back from the database to show that the first account lost the flag in storage and not
    // just on screen.
    ASSERT_TRUE(Repo().FindAccount(first.Id, stored));
    EXPECT_FALSE(stored.IsDefault);
}

TEST_F(CompanyAccountsFormTest, DeletionConfirmedRefusedAndDone)
{
    const TCompanyBankAccount used = SavedAccount(kPayerNrb, "PLN", true, "Używany");
    const TCompanyBankAccount spare = SavedAccount(kOtherNrb, "PLN", false, "Zapasowy");
    // One stored transfer uses the first account, and this is the (1) in the refusal further down.
    TTransfer t = ValidTransfer();
    t.CompanyId = FCompanyId;
    t.CompanyAccountId = used.Id;
    Repo().SaveTransfer(t);

    auto form = Open(true);
    QStringList questions;
    bool answer = false;
    // Both variables are captured by reference, so the answer can be changed between deletions
    // without replacing the handler.
    form->Confirm = [&](const QString& question) {
        questions << question;
        return answer;
    };
    ASSERT_TRUE(form->SelectAccount(used.Id));
    EXPECT_FALSE(form->DeleteSelected()); // answered no
    // Comparing the whole list also proves that the question was asked exactly once.
    EXPECT_EQ(questions, QStringList{S("Usunąć rachunek Używany - ") + FormatNrb(kPayerNrb) + S("?")});

    answer = true;
    // False again, but for another reason: the deletion was confirmed and then refused because the
    // account is in use. The message offers making it inactive instead.
    EXPECT_FALSE(form->DeleteSelected());
    EXPECT_EQ(form->StatusText(), S("Rachunku Używany - ") + FormatNrb(kPayerNrb)
                                      + S(" nie można usunąć - jest użyty w przelewach (1). Oznacz go jako nieaktywny."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Accounts().size(), 2);

    ASSERT_TRUE(form->SelectAccount(spare.Id));
    // The answer is still yes, so the Delete key goes through the same confirmation and removes
    // the unused account.
    PressKey(form->View(), Qt::Key_Delete);
    EXPECT_EQ(form->StatusText(), S("Usunięto rachunek: Zapasowy - ") + FormatNrb(kOtherNrb) + S("."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(form->Accounts().size(), 1);
}

TEST_F(CompanyAccountsFormTest, AFailingListIsReported)
{
    // Documents go first, then transfers, then accounts, so that no table is dropped while another
    // may still refer to it.
    Conn().ExecDirect(S("DROP TABLE przelew_dokument"));
    Conn().ExecDirect(S("DROP TABLE przelew"));
    Conn().ExecDirect(S("DROP TABLE firma_rachunek"));
    auto form = Open(true);
    // Just the beginning is compared, because the rest is the database's own error text.
    EXPECT_TRUE(form->StatusText().startsWith(S("Nie można wczytać rachunków: "))) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->Accounts().isEmpty());

    // Without a repository nothing is loaded and nothing can be added.
    auto bare = std::make_unique<TfrmCompanyAccounts>();
    // Editing is allowed here, so the missing repository alone is what disables the button.
    bare->Initialize(nullptr, FCompanyId, S("Firma"), true);
    EXPECT_FALSE(bare->AddAccountButton()->isEnabled());
    EXPECT_FALSE(bare->AddAccount());
}

TEST_F(CompanyAccountsFormTest, TheEditorNormalisesAndKeepsRefusedInput)
{
    TfrmCompanyAccount editor;
    editor.Initialize(&Repo(), TCompanyBankAccount::MakeNew(FCompanyId));
    editor.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.SubtitleText(), S("Nowy rachunek firmy"));
    // A dialog with only a close button.
    EXPECT_FALSE(editor.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(editor.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(editor.CurrencyEdit()->text(), S("PLN"));
    EXPECT_TRUE(editor.ActiveCheck()->isChecked());
    EXPECT_EQ(editor.NameEdit()->maxLength(), 100);
    EXPECT_EQ(editor.NumberEdit()->maxLength(), 40);
    EXPECT_EQ(editor.CurrencyEdit()->maxLength(), 3);
    EXPECT_EQ(editor.NumberEdit()->toolTip(), S("Numer rachunku NRB (26 cyfr) lub IBAN PL - spacje są pomijane"));

    // The currency is upper-cased as typed.
    editor.CurrencyEdit()->clear();
    // Typed as key events, because setText would skip the handling of keyboard input. The fourth
    // letter finds the field full at three characters, so "eurx" ends as EUR.
    for (const QChar c : S("eurx")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor.CurrencyEdit(), &key);
    }
    EXPECT_EQ(editor.CurrencyEdit()->text(), S("EUR"));

    // Far too short for an account number: it has 6 digits where 26 are needed.
    editor.NumberEdit()->setText(S("PL 12 3456"));
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(editor.StatusText(), S("Podaj polski numer rachunku NRB (26 cyfr) z poprawną sumą kontrolną."));
    EXPECT_TRUE(editor.StatusIsError());
    EXPECT_EQ(editor.NumberEdit()->text(), S("PL 12 3456")); // the input stays

    // A PL prefix and grouping spaces are accepted on input and removed before storing. The name
    // loses its outer spaces as well.
    editor.NumberEdit()->setText(S("PL ") + FormatNrb(kPayerNrb));
    editor.NameEdit()->setText(S(" Walutowy "));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(editor.Account().AccountNumber, kPayerNrb);
    EXPECT_EQ(editor.Account().Name, S("Walutowy"));
    EXPECT_EQ(editor.Account().CurrencyCode, S("EUR"));
    // The saved record is available from the editor with its new id, and the change editor below
    // is opened from it.
    EXPECT_GT(editor.Account().Id, 0);
    EXPECT_EQ(editor.StatusText(), S("Zapisano rachunek: Walutowy - ") + FormatNrb(kPayerNrb) + S(" (EUR)."));

    // A refusal of the repository keeps the editor open with its message.
    TfrmCompanyAccount duplicate;
    duplicate.Initialize(&Repo(), TCompanyBankAccount::MakeNew(FCompanyId));
    duplicate.NumberEdit()->setText(FormatNrb(kPayerNrb));
    EXPECT_FALSE(duplicate.Save());
    EXPECT_EQ(duplicate.StatusText(), S("Nie zapisano rachunku: Ten rachunek jest już zapisany w firmie."));

    // A stored account opens as a change, its number grouped.
    TfrmCompanyAccount change;
    change.Initialize(&Repo(), editor.Account());
    EXPECT_EQ(change.SubtitleText(), S("Zmiana rachunku firmy"));
    EXPECT_EQ(change.NumberEdit()->text(), FormatNrb(kPayerNrb));
}

TEST_F(CompanyAccountsFormTest, CancellingAfterAFailedSaveChangesNothing)
{
    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(FCompanyId);
    account.Name = S("Przed");
    TAppModalRunnerScope runner([](QDialog& dialog) {
        // The cast to a reference throws if another dialog appears, so the test cannot pass on the
        // wrong one.
        auto& editor = dynamic_cast<TfrmCompanyAccount&>(dialog);
        editor.NameEdit()->setText(S("Po"));
        // Too short a number makes the save fail after the name has already been changed in the
        // editor.
        editor.NumberEdit()->setText(S("123"));
        editor.SaveButton()->click();
        // The runner gets the dialog without a modal loop, so it may not be visible. A result
        // other than mrOk then counts as still open.
        EXPECT_TRUE(editor.isVisible() || editor.result() != mrOk); // the editor stays open
        EXPECT_TRUE(editor.StatusIsError());
        return int(mrCancel);
    });
    EXPECT_FALSE(TfrmCompanyAccount::Execute(&Repo(), account));
    // The edited name stayed inside the dialog, and the caller's account is written to on success
    // alone.
    EXPECT_EQ(account.Name, S("Przed"));
    EXPECT_TRUE(Repo().GetAccounts(FCompanyId, false).isEmpty());
}

} // namespace

} // namespace vendaro::test

namespace vendaro::test {

namespace {

// Reopening the unnamed namespace in the same source continues the earlier one, so the fixture is
// still visible here.
TEST_F(CompanyAccountsFormTest, TheEditorOpensCentredOnTheList)
{
    auto list = Open(true);
    // Moved away from its initial place, so a dialog put at some default position is unlikely to
    // pass by chance.
    list->move(60, 40);
    QCoreApplication::processEvents();
    TfrmCompanyAccount editor(list.get());
    editor.Initialize(&Repo(), TCompanyBankAccount::MakeNew(FCompanyId));
    editor.show();
    QCoreApplication::processEvents();
    // Frames are compared, title bars included. Halving odd and even sizes can shift a centre by
    // one pixel in each direction, which gives the allowed total of 2.
    const QPoint offset = editor.frameGeometry().center() - list->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ',' << offset.y();
}

} // namespace

} // namespace vendaro::test
