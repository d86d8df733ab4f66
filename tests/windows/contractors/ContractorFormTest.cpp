// The contractor's card on a real database: the identifier kinds and their
// prefixes, the relation and its preview, the duplicate question, the
// accounts and links stored through their dialogs (after the offer to save a
// new contractor), Enter in the lists, the registry buttons against local
// registry servers, and the rights of the user who opens the card.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"
#include "support/HttpTestServer.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorForm.h"
#include "windows/contractors/ContractorFormHooks.h"
#include "windows/contractors/ContractorHistoryForm.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/contractors/ContractorsArea.h"
#include "windows/contractors/ContractorsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The tests open the contractor's card on the fixture's repository, type into its controls and
// check three places: the status line, the contractor read from the controls, and the rows in the
// database. The card's dialogs run through scoped runners, so a test first sets a script and then
// calls the method that asks. Registry checks use plain handlers or local HTTP servers, and
// optional services reach the card through providers. The rights tests go through the main
// window's hooks, which must be refreshed after each change of permissions.
const QString kNrb1 = ValidNrb(QStringLiteral("102010260000042270201111"));
const QString kNrb2 = ValidNrb(QStringLiteral("102010260000042270202222"));
const QString kNrb3 = ValidNrb(QStringLiteral("102010260000042270203333"));

// Sends the focus event directly, so the tidying on leaving a field runs even when the card is not
// shown.
void LeaveField(QWidget* edit)
{
    QFocusEvent event(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &event);
}

// sendEvent delivers the key at once. Qt passes a key event the widget does not accept on to its
// parents, so an Enter the grid ignored would reach the card and its default button.
void PressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

class ContractorFormTest : public ContractorWindowTest {
protected:
    // Providers outlive the test that fills them. Clearing them here covers tests that stop early
    // at a failed ASSERT, so the next card does not find a price list or e-invoice service left
    // over.
    void TearDown() override
    {
        ClearProvider<ContractorPriceListsProvider>();
        ClearProvider<ContractorEInvoicesProvider>();
        ContractorWindowTest::TearDown();
    }
    // The candidates are read from the database at the moment of this call, so a contractor meant
    // as a parent or link has to be stored first. The setup only borrows the repository, which
    // stays with the fixture.
    TContractorEditorSetup CardSetup()
    {
        TContractorEditorSetup setup;
        ContractorCandidates(Repo->GetContractors(true), 0, setup.ParentCandidates, setup.LinkCandidates);
        setup.Repository = Repo.get();
        return setup;
    }
    // Configure comes before LoadContractor, so the candidates and the repository are known when
    // the contractor is shown.
    std::unique_ptr<TfrmContractor> Open(const TContractor& contractor, const TContractorEditorSetup& setup)
    {
        auto form = std::make_unique<TfrmContractor>();
        form->Configure(setup);
        form->LoadContractor(contractor);
        return form;
    }
    std::unique_ptr<TfrmContractor> OpenNew()
    {
        TContractor contractor;
        contractor.InitNew();
        return Open(contractor, CardSetup());
    }
    // Reads the database again each time, so it tells what was really stored and not what the card
    // shows.
    int ContractorCount() { return Repo->GetContractors(false).size(); }

    // Message dialogs get `answer`; an account dialog is filled with `number` and saved (when set).
    std::unique_ptr<TAppModalRunnerScope> Script(int answer, QString number = QString())
    {
        // The runner answers dialogs only as long as the returned pointer lives, which is why the
        // tests hold it in a small block around one action. The answer and the number are captured
        // by value because the function runs after Script has returned.
        return std::make_unique<TAppModalRunnerScope>([this, answer, number](QDialog& dialog) {
            if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
                // Each message is kept as "title: text", so that a test can compare the whole
                // sequence of questions; LastDialog keeps the options for checks of the button
                // captions.
                Dialogs << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
                LastDialog = message->Options();
                return answer;
            }
            if (auto* account = dynamic_cast<TfrmBankAccount*>(&dialog)) {
                ++AccountDialogs;
                // What the dialog proposes is noted before anything is typed, so the tests see the
                // card's own choice of currency and default mark.
                AccountCurrency = account->CurrencyCombo()->currentText();
                AccountDefault = account->DefaultCheck()->isChecked();
                if (number.isEmpty())
                    return int(mrCancel);
                account->NumberEdit()->setText(number);
                // The dialog's own Save decides the answer: an account it refuses counts as a
                // cancelled dialog and is not reported as added.
                return account->Save() ? int(mrOk) : int(mrCancel);
            }
            if (auto* link = dynamic_cast<TfrmContractorLink*>(&dialog)) {
                ++LinkDialogs;
                LinkCandidates = link->Candidates().size();
                // Takes the last contractor in the list and leaves the role as the dialog proposes
                // it.
                link->RelatedCombo()->setCurrentIndex(link->RelatedCombo()->count() - 1);
                const bool saved = link->Save();
                // Read before the dialog is gone, so a failed save can be explained in the test's
                // output.
                LinkStatus = link->StatusText();
                return saved ? int(mrOk) : int(mrCancel);
            }
            // A dialog the script does not know is cancelled, so it cannot block the run.
            return int(mrCancel);
        });
    }

    int AccountDialogs = 0;
    int LinkDialogs = 0;
    // Starts at -1 to tell a dialog that did not open from one that opened without candidates.
    int LinkCandidates = -1;
    QString LinkStatus;
    QString AccountCurrency;
    bool AccountDefault = false;
};

// ---- identifiers --------------------------------------------------------------------------

TEST_F(ContractorFormTest, ANumberWithAnEuPrefixTurnsIntoAnEuVatNumber)
{
    // The prefix works while typing: DE123456789 is split into the country DE and the number
    // 123456789, and the kind changes with it. The buttons follow the kind, because only VIES can
    // check such a number.
    auto form = OpenNew();
    EXPECT_EQ(form->StatusText(), S("Uzupełnij dane kontrahenta.")) << "a new card is not scolded at once";
    form->ShortNameEdit()->setText(S("Müller"));
    form->TaxIdEdit()->setText(S("DE123456789"));
    EXPECT_EQ(form->TaxIdTypeCombo()->currentIndex(), int(tiEuVat));
    EXPECT_EQ(form->TaxIdCountryCombo()->currentText(), CountryDisplayText(S("DE")));
    EXPECT_TRUE(form->TaxIdCountryCombo()->isEnabled());
    EXPECT_EQ(form->TaxIdEdit()->text(), S("123456789"));
    EXPECT_EQ(form->StatusKind(), skInfo);
    EXPECT_EQ(form->StatusText(),
              S("Numer z prefiksem DE - identyfikator zmieniony na numer VAT UE (DE - Niemcy). Sprawdź go w VIES."));
    EXPECT_EQ(form->CheckVatButton()->text(), S("Sprawdź w VIES"));
    EXPECT_FALSE(form->RegistryButton()->isEnabled()) << "REGON and the white list know only NIPs";
    EXPECT_TRUE(form->ViesButton()->isEnabled());
    // Contractor() is put together from the controls, so this checks that the split number would
    // also be saved that way.
    const TContractor c = form->Contractor();
    EXPECT_EQ(c.TaxIdType, tiEuVat);
    EXPECT_EQ(c.TaxIdCountry, S("DE"));
    EXPECT_EQ(c.TaxId, S("123456789"));

    // A Polish prefix keeps the NIP; the number is tidied when the field is left.
    form->TaxIdTypeCombo()->setCurrentIndex(int(tiNip));
    // Unlike DE, the prefix PL leaves both the kind and the text alone while typing. It is dropped
    // only when the field is left, giving 1234563218.
    form->TaxIdEdit()->setText(S("PL1234563218"));
    EXPECT_EQ(form->TaxIdTypeCombo()->currentIndex(), int(tiNip));
    EXPECT_EQ(form->TaxIdEdit()->text(), S("PL1234563218"));
    LeaveField(form->TaxIdEdit());
    EXPECT_EQ(form->TaxIdEdit()->text(), S("1234563218"));
    EXPECT_EQ(form->CheckVatButton()->text(), S("Sprawdź na białej liście"));
    EXPECT_TRUE(form->RegistryButton()->isEnabled());
}

TEST_F(ContractorFormTest, FieldsAreTidiedWhenLeft)
{
    auto form = OpenNew();
    // One row per field: what is typed and what must remain after the field is left. The pointers
    // belong to the card, which lives to the end of the test.
    struct TCase {
        QLineEdit* Edit;
        const char* Typed;
        const char* Kept;
    };
    const TCase cases[] = {
        {form->NameEdit(), "  Alfa   sp.  z o.o. ", "Alfa sp. z o.o."},
        {form->RegonEdit(), " 123-456-785 ", "123456785"},
        {form->EoriEdit(), "pl1234563218 000", "PL1234563218000"},
        {form->EmailEdit(), " biuro @alfa.pl", "biuro@alfa.pl"},
        {form->DocumentEmailEdit(), "a@alfa.pl,b@alfa.pl ;c@alfa.pl", "a@alfa.pl; b@alfa.pl; c@alfa.pl"},
        {form->PhoneEdit(), "+48 22 123 45 67", "+48221234567"},
    };
    // Each field has its own rule. Names keep single spaces, numbers lose spaces and dashes, EORI
    // gets capital letters, and the list of addresses is joined with a semicolon and a space
    // whichever separator was typed.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        c.Edit->setText(S(c.Typed));
        LeaveField(c.Edit);
        EXPECT_EQ(c.Edit->text(), S(c.Kept));
    }
}

TEST_F(ContractorFormTest, AChangedNipForgetsTheViesMark)
{
    // The VIES mark belongs to the number that was checked. Writing the same digits with dashes
    // keeps it, while another NIP clears both the mark and its date.
    TContractor alfa = NipContractor("Alfa", kNipA);
    alfa.ViesActive = true;
    alfa.ViesDate = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    alfa = Stored(alfa);
    auto form = Open(alfa, CardSetup());
    form->TaxIdEdit()->setText(S("123-456-32-18"));
    EXPECT_TRUE(form->Contractor().ViesActive) << "the same NIP with dashes";
    form->TaxIdEdit()->setText(S(kNipB));
    EXPECT_FALSE(form->Contractor().ViesActive);
    EXPECT_FALSE(form->Contractor().ViesDate.isValid());
}

TEST_F(ContractorFormTest, NoIdentifierHidesTheNumberRows)
{
    auto form = OpenNew();
    // The card has to be shown, because isVisible is false for every control of a hidden window
    // and the check would prove nothing.
    form->show();
    form->TaxIdTypeCombo()->setCurrentIndex(int(tiNone));
    EXPECT_FALSE(form->TaxIdEdit()->isVisible());
    EXPECT_FALSE(form->TaxIdCountryCombo()->isVisible());
    EXPECT_FALSE(form->ViesButton()->isEnabled());
    form->TaxIdTypeCombo()->setCurrentIndex(int(tiOther));
    // The second kind brings the row back, which shows that it was the kind that hid it.
    EXPECT_TRUE(form->TaxIdEdit()->isVisible());
    EXPECT_EQ(form->TaxIdCountryCombo()->currentText(), S("(nie podano)"));
}

// ---- relation and preview -----------------------------------------------------------------

TEST_F(ContractorFormTest, TheRelationNeedsAParentAndShowsInThePreview)
{
    // Stored before the card is opened, since OpenNew reads the list of possible parents at that
    // moment.
    const TContractor gmina = Stored(NipContractor("Gmina", kNipB));
    auto form = OpenNew();
    form->ShortNameEdit()->setText(S("Szkoła"));
    form->NameEdit()->setText(S("Szkoła Podstawowa nr 1"));
    form->TaxIdEdit()->setText(S(kNipA));
    EXPECT_FALSE(form->ParentCombo()->isEnabled()) << "no relation, no parent";
    EXPECT_EQ(form->RelationRecipientLabel()->text(), S("Podmiot3: brak - kontrahent samodzielny"));

    form->RelationCombo()->setCurrentIndex(int(crJstUnit));
    EXPECT_TRUE(form->ParentCombo()->isEnabled());
    // A relation without a parent is allowed while editing, but the note warns that it will not
    // reach the invoice.
    EXPECT_EQ(form->RelationNoteLabel()->text(),
              S("Wybierz kontrahenta nadrzędnego - bez niego relacja nie trafi na fakturę."));

    // Two entries: the empty choice at 0 and the one stored contractor at 1. Asserted because the
    // next line selects by index.
    ASSERT_EQ(form->ParentCombo()->count(), 2);
    form->ParentCombo()->setCurrentIndex(1);
    EXPECT_EQ(form->Contractor().Parent.Id, gmina.Id);
    // With a parent the roles are split: the parent becomes the buyer and the card's own
    // contractor the recipient with role 8. The labels and the XML preview must agree on this.
    EXPECT_TRUE(form->RelationBuyerLabel()->text().startsWith(S("Podmiot2 (nabywca): JST=1 · GV=2 · ")));
    EXPECT_EQ(form->RelationRecipientLabel()->text(), S("Podmiot3 (rola 8): NIP 123-456-32-18, Szkoła"));
    const QString xml = form->PreviewMemo()->toPlainText();
    EXPECT_TRUE(xml.contains(S("<JST>1</JST>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(S("<Rola>8</Rola>"))) << xml.toStdString();

    form->RelationCombo()->setCurrentIndex(int(crNone));
    EXPECT_FALSE(form->ParentCombo()->isEnabled());
}

TEST_F(ContractorFormTest, AStoredParentShowsAlsoWhenNoLongerACandidate)
{
    const TContractor gmina = Stored(NipContractor("Gmina", kNipB));
    TContractor unit = NipContractor("Szkoła", kNipA);
    unit.Relation = crJstUnit;
    unit.Parent = gmina.AsParent();
    unit = Stored(unit);
    TContractorEditorSetup setup = CardSetup();
    // The list is emptied on purpose. The second entry of the combo can then come only from the
    // parent stored with the contractor, and without it the card would show no parent.
    setup.ParentCandidates.clear();
    auto form = Open(unit, setup);
    ASSERT_EQ(form->ParentCombo()->count(), 2);
    EXPECT_EQ(form->ParentCombo()->currentIndex(), 1);
    EXPECT_EQ(form->ParentItems().first().Id, gmina.Id);
}

// ---- saving -----------------------------------------------------------------------------------

TEST_F(ContractorFormTest, ADuplicateIdentifierIsAskedAbout)
{
    Stored(NipContractor("Alfa", kNipA));
    auto form = OpenNew();
    form->ShortNameEdit()->setText(S("Alfa oddział"));
    form->NameEdit()->setText(S("Alfa sp. z o.o. oddział"));
    form->TaxIdEdit()->setText(S(kNipA));
    form->AddressLine1Edit()->setText(S("ul. Polna 2"));
    form->AddressLine2Edit()->setText(S("00-001 Warszawa"));
    {
        // The question is answered with No: the save fails, nothing is written and the status
        // names the contractor already holding the NIP. The typed data stays in the card, so the
        // next block can save it without filling anything again.
        auto answer = Script(mrNo);
        EXPECT_FALSE(form->Save());
    }
    EXPECT_EQ(LastDialog.Message, S("W kartotece jest już kontrahent z identyfikatorem NIP 123-456-32-18: Alfa. Zapisać "
                                    "kolejnego kontrahenta z tym samym identyfikatorem (np. oddział)?"));
    EXPECT_EQ(LastDialog.ButtonCaption(dbYes), S("Zapisz"));
    EXPECT_EQ(form->StatusKind(), skWarning);
    EXPECT_EQ(form->StatusText(),
              S("Nie zapisano - kontrahent z identyfikatorem NIP 123-456-32-18 jest już w kartotece (Alfa)."));
    EXPECT_EQ(ContractorCount(), 1);
    {
        // With Yes a second contractor with the same identifier is allowed, as a branch may share
        // the NIP of its company.
        auto answer = Script(mrYes);
        EXPECT_TRUE(form->Save());
    }
    EXPECT_EQ(ContractorCount(), 2);
    EXPECT_TRUE(form->WasSaved());
    EXPECT_GT(form->SavedContractor().Id, 0);
    EXPECT_EQ(form->StatusText(), S("Zapisano dane kontrahenta."));

    // Saved again unchanged: no question.
    Dialogs.clear();
    {
        // The script would answer No, so a question asked here would also make the save fail.
        auto answer = Script(mrNo);
        EXPECT_TRUE(form->Save());
    }
    EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join(u'|').toStdString();
}

TEST_F(ContractorFormTest, AStoredContractorGivenAnothersNipIsAskedAbout)
{
    Stored(NipContractor("Alfa", kNipA));
    const TContractor beta = Stored(NipContractor("Beta", kNipB));
    auto form = Open(beta, CardSetup());
    // The check also covers a stored contractor whose number changes to one held by another.
    form->TaxIdEdit()->setText(S(kNipA));
    {
        auto answer = Script(mrNo);
        EXPECT_FALSE(form->Save());
    }
    ASSERT_EQ(Dialogs.size(), 1);
    TContractor stored;
    // Read from the database, because the card still shows the refused number.
    ASSERT_TRUE(Repo->FindById(beta.Id, stored));
    EXPECT_EQ(stored.TaxId, S(kNipB));
}

TEST_F(ContractorFormTest, AnErrorStopsTheSaveOnItsField)
{
    auto form = OpenNew();
    form->ShortNameEdit()->setText(S("Alfa"));
    form->NameEdit()->setText(S("Alfa sp. z o.o."));
    // The last digit is wrong. With the NIP weights 6, 5, 7, 2, 3, 4, 5, 6, 7 the first nine
    // digits give 118, and 118 modulo 11 is 8, so only 1234563218 passes.
    form->TaxIdEdit()->setText(S("1234563219"));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusKind(), skError);
    EXPECT_EQ(form->LastValidation().Field, cfTaxId);
    EXPECT_EQ(ContractorCount(), 0);
}

TEST_F(ContractorFormTest, ASaveHandlerThatRefusesIsShown)
{
    TContractorEditorSetup setup;
    // The handler takes over the saving and reports a refusal through the flag and the message.
    // The card must show that message as an error and must not count as saved.
    setup.OnSave = [](TContractor&, QString& message, bool& saved) {
        saved = false;
        message = kContractorViewOnlyText;
    };
    auto form = Open(Stored(NipContractor("Alfa", kNipA)), setup);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusKind(), skError);
    EXPECT_EQ(form->StatusText(), S("Tylko podgląd - brak uprawnień do zmian kontrahentów."));
    EXPECT_FALSE(form->WasSaved());
}

// ---- accounts and links ----------------------------------------------------------------------

TEST_F(ContractorFormTest, AddingAnAccountToANewContractorAsksToSaveItFirst)
{
    auto form = OpenNew();
    form->ShortNameEdit()->setText(S("Alfa"));
    form->NameEdit()->setText(S("Alfa sp. z o.o."));
    form->TaxIdEdit()->setText(S(kNipA));
    form->AddressLine1Edit()->setText(S("ul. Polna 1"));
    form->AddressLine2Edit()->setText(S("00-001 Warszawa"));
    EXPECT_TRUE(form->AccountHintLabel()->text().startsWith(
        S("Rachunki i powiązania można dodać po zapisaniu kontrahenta. Rachunek domyślny")))
        << form->AccountHintLabel()->text().toStdString();
    {
        // A number is scripted although the answer is No, so an account dialog opened by mistake
        // would add an account and be noticed. The refusal gives two messages, first the question
        // and then the explanation.
        auto answer = Script(mrNo, kNrb1);
        EXPECT_FALSE(form->AddBankAccount());
    }
    EXPECT_EQ(Dialogs, (QStringList{S("Zapis kontrahenta: Kontrahent nie jest jeszcze zapisany, a rachunki można dodać "
                                      "tylko do zapisanego kontrahenta. Zapisać kontrahenta teraz?"),
                                    S("Informacja: Najpierw zapisz kontrahenta - rachunki można dodać tylko do "
                                      "zapisanego kontrahenta.")}))
        << Dialogs.join(u'|').toStdString();
    EXPECT_EQ(AccountDialogs, 0);
    EXPECT_EQ(ContractorCount(), 0);
    EXPECT_EQ(form->Tabs()->currentIndex(), int(TfrmContractor::tabAccounts));

    // Yes: saved first, then the first account is PLN and default.
    {
        // Yes saves the contractor first, because an account row needs the contractor's id, and
        // then opens the account dialog in the same call.
        auto answer = Script(mrYes, kNrb1);
        EXPECT_TRUE(form->AddBankAccount());
    }
    EXPECT_EQ(AccountDialogs, 1);
    // The dialog's proposal for the first account, noted before the script typed the number.
    EXPECT_EQ(AccountCurrency, S("PLN"));
    EXPECT_TRUE(AccountDefault);
    ASSERT_EQ(ContractorCount(), 1);
    const int id = form->SavedContractor().Id;
    ASSERT_EQ(Repo->GetBankAccounts(id).size(), 1);
    EXPECT_TRUE(Repo->GetBankAccounts(id).first().IsDefault);
    EXPECT_EQ(form->SelectedBankAccount(), 0);
    EXPECT_TRUE(form->StatusText().startsWith(S("Dodano rachunek "))) << form->StatusText().toStdString();
    EXPECT_TRUE(form->HistoryButton()->isEnabled());

    // A second PLN account is not the default.
    {
        // PLN already has a default account, so the second one must be proposed without the mark.
        auto answer = Script(mrYes, kNrb2);
        EXPECT_TRUE(form->AddBankAccount());
    }
    EXPECT_FALSE(AccountDefault);
    EXPECT_EQ(form->SelectedBankAccount(), 1);
}

TEST_F(ContractorFormTest, CancellingAfterAnAccountWasAddedStillReportsTheSave)
{
    TContractor contractor = NipContractor("Alfa", kNipA);
    auto runner = std::make_unique<TAppModalRunnerScope>([&](QDialog& dialog) {
        if (auto* card = dynamic_cast<TfrmContractor*>(&dialog)) {
            // The outer runner opens inside the card, and from there this inner one answers the
            // save question and the account dialog. It ends with the branch, after which the card
            // itself is cancelled.
            auto inner = Script(mrYes, kNrb1);
            card->AddBankAccount();
            return int(mrCancel);
        }
        return int(mrCancel);
    });
    // Cancel cannot undo the save made for the account, so Execute has to report true and hand
    // back the stored contractor with its id. A caller told false would not know of the new
    // record.
    EXPECT_TRUE(TfrmContractor::Execute(contractor, CardSetup()));
    EXPECT_GT(contractor.Id, 0) << "the record as saved before the account was added";
    EXPECT_EQ(Repo->GetBankAccounts(contractor.Id).size(), 1);
}

TEST_F(ContractorFormTest, DeletingTheLastRowSelectsTheNewLast)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    for (const QString& number : {kNrb1, kNrb2, kNrb3}) {
        // A local copy, because the save takes the account by reference and may write to it.
        TContractorBankAccount account = Account(number, "PLN");
        Repo->SaveBankAccount(alfa.Id, account, QString());
    }
    auto form = Open(alfa, CardSetup());
    form->SelectBankAccount(2);
    ASSERT_EQ(form->SelectedBankAccount(), 2);
    {
        auto answer = Script(mrYes);
        EXPECT_TRUE(form->DeleteBankAccount());
    }
    EXPECT_EQ(LastDialog.ButtonCaption(dbYes), S("Usuń"));
    EXPECT_EQ(Repo->GetBankAccounts(alfa.Id).size(), 2);
    // Row 2 is gone, so the selection moves to row 1 instead of pointing past the end of the list.
    EXPECT_EQ(form->SelectedBankAccount(), 1);
    EXPECT_TRUE(form->StatusText().startsWith(S("Usunięto rachunek "))) << form->StatusText().toStdString();

    // The default of the currency, then a refused question changes nothing.
    form->SelectBankAccount(1);
    EXPECT_TRUE(form->SetDefaultBankAccount());
    EXPECT_TRUE(Repo->GetBankAccounts(alfa.Id)[1].IsDefault);
    {
        // A refused question must leave both rows in the database.
        auto answer = Script(mrNo);
        EXPECT_FALSE(form->DeleteBankAccount());
    }
    EXPECT_EQ(Repo->GetBankAccounts(alfa.Id).size(), 2);
}

TEST_F(ContractorFormTest, EnterInTheAccountGridEditsTheRowAndDoesNotSave)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    TContractorBankAccount account = Account(kNrb1, "PLN", true);
    Repo->SaveBankAccount(alfa.Id, account, QString());
    auto form = Open(alfa, CardSetup());
    form->show();
    form->Tabs()->setCurrentIndex(TfrmContractor::tabAccounts);
    form->SelectBankAccount(0);
    // The grid needs a row and the focus, as in real use, before Enter can mean "edit this
    // account".
    form->AccountsGrid()->setFocus();
    {
        // No number is given, so the account dialog is counted and then cancelled; the test needs
        // only to know that it opened.
        auto answer = Script(mrCancel);
        PressEnter(form->AccountsGrid());
    }
    EXPECT_EQ(AccountDialogs, 1);
    EXPECT_FALSE(form->WasSaved()) << "Enter did not reach the default button";
    EXPECT_TRUE(form->isVisible());

    // Without a row nothing opens.
    form->LoadContractor(Stored(NipContractor("Beta", kNipB)));
    {
        auto answer = Script(mrCancel);
        PressEnter(form->AccountsGrid());
    }
    EXPECT_EQ(AccountDialogs, 1);
    EXPECT_FALSE(form->WasSaved());
}

TEST_F(ContractorFormTest, LinksAreStoredThroughTheirDialog)
{
    // Both contractors are stored before CardSetup reads the candidates, and the card leaves its
    // own contractor out, so only the payer remains to be linked.
    const TContractor payer = Stored(NipContractor("Płatnik", kNipB));
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    auto form = Open(alfa, CardSetup());
    {
        auto answer = Script(mrYes);
        EXPECT_TRUE(form->AddLink()) << form->StatusText().toStdString();
    }
    EXPECT_EQ(LinkDialogs, 1) << LinkStatus.toStdString();
    EXPECT_EQ(LinkCandidates, 1) << "the contractor itself is no candidate";
    EXPECT_EQ(LinkStatus, S("Zapisano powiązanie."));
    const TContractorLinks links = Repo->GetLinks(alfa.Id);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().Related.Id, payer.Id);
    // The script does not choose a role, so this is the one the dialog proposes.
    EXPECT_EQ(links.first().Role, rlPayer);
    EXPECT_EQ(form->SelectedLink(), 0);
    EXPECT_TRUE(form->StatusText().startsWith(S("Dodano powiązanie: "))) << form->StatusText().toStdString();
    {
        auto answer = Script(mrYes);
        EXPECT_TRUE(form->DeleteLink());
    }
    EXPECT_TRUE(Repo->GetLinks(alfa.Id).isEmpty());
    EXPECT_EQ(form->SelectedLink(), -1);
}

TEST_F(ContractorFormTest, WithoutADatabaseTheListsCannotChange)
{
    // An empty setup has neither a repository nor a save handler.
    TContractorEditorSetup setup;
    auto form = Open(NipContractor("Alfa", kNipA), setup);
    EXPECT_FALSE(form->AccountAddButton()->isEnabled());
    EXPECT_FALSE(form->LinkAddButton()->isEnabled());
    EXPECT_FALSE(form->HistoryButton()->isEnabled());
    EXPECT_TRUE(form->AccountHintLabel()->text().startsWith(
        S("Rachunki i powiązania wymagają połączenia z bazą danych. ")));
    EXPECT_FALSE(form->EditBankAccount());
    EXPECT_EQ(form->StatusText(), S("Zaznacz rachunek do edycji."));
    // Saved only in the window.
    EXPECT_TRUE(form->Save());
    EXPECT_TRUE(form->SavedContractor().CreatedAt.isValid());
    EXPECT_EQ(ContractorCount(), 0);
}

// ---- registry buttons --------------------------------------------------------------------------

TEST_F(ContractorFormTest, RegistryButtonsCheckTheKindAndTheNumberFirst)
{
    int calls = 0;
    // One handler serves two buttons and counts the calls, so the test can tell a check stopped by
    // the card from one that reached the registry.
    TContractorActionEvent handler = [&](QObject*, TContractor&, QString& message, TStatusKind&) {
        ++calls;
        message = S("ok");
    };
    TContractorEditorSetup setup = CardSetup();
    auto form = Open(NipContractor("Alfa", kNipA), setup);
    // No handler is set for this button yet. The card answers with information, not with an error,
    // because the user did nothing wrong.
    EXPECT_FALSE(form->CheckVat());
    EXPECT_EQ(form->StatusKind(), skInfo);
    EXPECT_EQ(form->StatusText(), S("Sprawdzanie statusu VAT nie jest dostępne w tym programie."));

    form->OnFetchRegistry = handler;
    form->OnCheckVies = handler;
    // The prefix turns the identifier into an EU VAT number, which the register of Polish
    // companies does not know.
    form->TaxIdEdit()->setText(S("DE123456789"));
    EXPECT_FALSE(form->FetchRegistry());
    EXPECT_EQ(form->StatusKind(), skError);
    EXPECT_EQ(form->StatusText(), S("Dane z rejestru GUS można pobrać tylko dla NIP."));
    form->TaxIdTypeCombo()->setCurrentIndex(int(tiNone));
    EXPECT_FALSE(form->CheckVies());
    EXPECT_EQ(form->StatusText(), S("W VIES można sprawdzić tylko NIP lub numer VAT UE."));
    EXPECT_EQ(calls, 0);

    // A wrong check digit stops on the number; a missing address does not stop the lookup.
    form->TaxIdTypeCombo()->setCurrentIndex(int(tiNip));
    // The number is checked before the handler is called, so a mistyped digit costs no query.
    form->TaxIdEdit()->setText(S("1234563219"));
    EXPECT_FALSE(form->FetchRegistry());
    EXPECT_EQ(form->LastValidation().Field, cfTaxId);
    EXPECT_EQ(calls, 0);
    form->TaxIdEdit()->setText(S(kNipA));
    // The lookup is there to supply the address, so its absence may not stop the query as it might
    // stop a save.
    form->AddressLine1Edit()->clear();
    form->AddressLine2Edit()->clear();
    EXPECT_TRUE(form->FetchRegistry());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(form->StatusText(), S("ok"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

TEST_F(ContractorFormTest, BothRegistriesWithoutACombinedHandlerShowBothResults)
{
    auto form = Open(NipContractor("Alfa", kNipA), CardSetup());
    // The handler writes into the contractor it is given, and the card then has to show the new
    // REGON in its box.
    form->OnFetchRegistry = [](QObject*, TContractor& c, QString& message, TStatusKind& kind) {
        c.Regon = S("123456785");
        message = S("Dane z REGON pobrane.");
        kind = skSuccess;
    };
    form->OnCheckVat = [](QObject*, TContractor&, QString& message, TStatusKind& kind) {
        message = S("Podmiot nie figuruje w wykazie.");
        kind = skWarning;
    };
    EXPECT_TRUE(form->FetchAllRegistries());
    // Without a combined handler the card calls both in turn and joins their texts. Of success and
    // warning the warning is kept, so a good first answer does not hide the second.
    EXPECT_EQ(form->StatusText(), S("Dane z REGON pobrane. Podmiot nie figuruje w wykazie."));
    EXPECT_EQ(form->StatusKind(), skWarning);
    EXPECT_EQ(form->RegonEdit()->text(), S("123456785"));

    form->OnCheckVat = [](QObject*, TContractor&, QString&, TStatusKind&) {
        // Only the second registry fails here, and the whole fetch must then report an error
        // without letting the exception out.
        throw Exception(S("Serwer nie odpowiada."));
    };
    EXPECT_FALSE(form->FetchAllRegistries());
    EXPECT_EQ(form->StatusKind(), skError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone also after a failure";
}

// Adds local white-list and VIES servers to the card's fixture, so the buttons run the real
// clients over HTTP with fixed answers.
class ContractorFormRegistryTest : public ContractorFormTest, protected TLocalRegistries {
protected:
    void SetUp() override
    {
        ContractorFormTest::SetUp();
        Vat = std::make_unique<THttpTestServer>([](const httplib::Request& request, httplib::Response& response) {
            // The NIP is the last part of the request's path. It is put into the answer, so the
            // reply concerns the number that was asked about.
            const QString nip = QString::fromStdString(request.path).section(u'/', -1);
            response.set_content(
                QStringLiteral(R"({"result":{"subject":{"name":"ALFA SPÓŁKA Z O.O.","statusVat":"Czynny",)"
                               R"("nip":"%1","accountNumbers":[]},"requestId":"wl-7",)"
                               R"("requestDateTime":"15-03-2026 09:00:00"}})")
                    .arg(nip)
                    .toStdString(),
                "application/json");
        });
        // Gives the same answer to every request, so it suits only tests that ask about
        // DE123456789.
        Vies = std::make_unique<THttpTestServer>([](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"countryCode":"DE","vatNumber":"123456789","valid":true,)"
                                 R"("requestIdentifier":"V-9","requestDate":"2026-03-15T08:00:00Z",)"
                                 R"("name":"Müller GmbH","address":"Hauptstr. 1\n10115 Berlin"})",
                                 "application/json");
        });
        // Comes after the base SetUp, which prepares the repository and the connection, and after
        // both servers are created, so the registries can be pointed at them.
        StartRegistries(Repo.get(), Conn(), Host.Company.Id);
        // Gives the service the history in which its checks are recorded; the white-list test
        // counts those entries.
        Registry->SetHistory(History.get());
    }
    void TearDown() override
    {
        // The service works on the repository, so it is stopped before the base class takes the
        // database down.
        StopRegistries();
        ContractorFormTest::TearDown();
    }
    TContractorEditorSetup RegistrySetup()
    {
        TContractorEditorSetup setup = CardSetup();
        setup.CheckHistory = History.get();
        // The card gets the service's own events, the combined one included, so here it does not
        // fall back on two separate calls.
        setup.OnFetchRegistry = Registry->FetchRegonEvent();
        setup.OnCheckVat = Registry->CheckVatEvent();
        setup.OnFetchAllRegistries = Registry->FetchAllEvent();
        setup.OnCheckVies = Registry->CheckViesEvent();
        return setup;
    }
};

TEST_F(ContractorFormRegistryTest, TheWhiteListButtonShowsTheStatus)
{
    auto form = Open(Stored(NipContractor("Alfa", kNipA)), RegistrySetup());
    EXPECT_EQ(form->VatStatusLabel()->text(), ContractorVatStatusCaption(vsNotChecked, false));
    EXPECT_TRUE(form->CheckVat()) << form->StatusText().toStdString();
    const TContractor c = form->Contractor();
    EXPECT_EQ(c.VatStatus, vsActive);
    EXPECT_TRUE(c.VatStatusDate.isValid());
    EXPECT_EQ(form->VatStatusLabel()->text(), ContractorVatStatusCaption(vsActive, false));
    EXPECT_EQ(form->VatBadgeLabel()->text(), ContractorVatStatusCaption(vsActive, false));
    // The request id has no accessor on the card, so its label is found by object name; renaming
    // the label breaks this test.
    EXPECT_EQ(form->findChild<QLabel*>(S("lblVatRequestId"))->text(), c.VatRequestId);
    EXPECT_FALSE(form->StatusText().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // At least one entry, since the check must leave a trace in the history besides the status
    // shown.
    EXPECT_GE(History->ForContractor(c.Id, c.TaxId, QString()).size(), 1);
}

TEST_F(ContractorFormRegistryTest, TheViesButtonChecksAnEuNumber)
{
    auto form = Open(NipContractor("Müller", kNipA), RegistrySetup());
    form->TaxIdEdit()->setText(S("DE123456789"));
    EXPECT_TRUE(form->CheckVies()) << form->StatusText().toStdString();
    const TContractor c = form->Contractor();
    EXPECT_EQ(c.VatStatus, vsActive);
    EXPECT_EQ(c.TaxIdCountry, S("DE"));
    EXPECT_EQ(form->CheckVatButton()->text(), S("Sprawdź w VIES"));
}

TEST_F(ContractorFormRegistryTest, RegonWithoutAServiceSaysSo)
{
    auto form = Open(NipContractor("Alfa", kNipA), RegistrySetup());
    // The result is left unchecked on purpose: what matters is that the user gets some text and
    // that the wait cursor is gone.
    form->FetchRegistry();
    EXPECT_FALSE(form->StatusText().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- the price list and the e-invoice slot --------------------------------------------------

class TFakePriceLists : public IContractorPriceLists {
public:
    void Choices(int, std::vector<int>& ids, QStringList& names) override
    {
        // The two lists run in parallel: 3 belongs to "Hurt" and 7 to "Detal".
        ids = {3, 7};
        names = {S("Hurt"), S("Detal")};
    }
    // A contractor without an entry gets 0, and value() does not add one to the map.
    int PriceListOf(int contractorId) override { return Assigned.value(contractorId); }
    bool CanEdit() override { return true; }
    void Assign(int contractorId, int priceListId) override { Assigned[contractorId] = priceListId; }
    QMap<int, int> Assigned;
};

TEST_F(ContractorFormTest, ThePriceListItemExistsOnlyWithItsService)
{
    {
        // The card is opened before any service is set and closed before one is, because the
        // optional item is decided when the card is built.
        auto form = OpenNew();
        EXPECT_EQ(form->PriceListCombo(), nullptr);
        EXPECT_EQ(form->EInvoiceButton(), nullptr) << "no e-invoice service yet";
    }
    auto lists = std::make_shared<TFakePriceLists>();
    FillProvider<ContractorPriceListsProvider>(lists);
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    lists->Assigned[alfa.Id] = 7;
    auto form = Open(alfa, CardSetup());
    ASSERT_NE(form->PriceListCombo(), nullptr);
    // The two price lists and one entry before them, so index 1 selected below means "Hurt" with
    // the id 3.
    EXPECT_EQ(form->PriceListCombo()->count(), 3);
    EXPECT_EQ(form->PriceListCombo()->currentText(), S("Detal"));
    form->PriceListCombo()->setCurrentIndex(1);
    EXPECT_TRUE(form->Save());
    EXPECT_EQ(lists->Assigned.value(alfa.Id), 3);
    ClearProvider<ContractorPriceListsProvider>();
}

TEST_F(ContractorFormTest, TheHistoryStripIsForAdministratorsOnly)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "clerk");
        TContractorEditorSetup setup = CardSetup();
        setup.MayManageHistory = admin;
        auto form = Open(alfa, setup);
        ASSERT_TRUE(form->HistoryButton()->isEnabled());
        int shown = 0;
        // Starts with the opposite of the expected value, so the test cannot pass if the history
        // window did not open.
        bool suspendEnabled = !admin;
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            if (auto* history = dynamic_cast<TfrmContractorHistory*>(&dialog)) {
                ++shown;
                suspendEnabled = history->SuspendCheck()->isEnabled();
            }
            return int(mrClose);
        });
        form->HistoryButton()->click();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(suspendEnabled, admin);
    }
}

class TFakeEInvoices : public IContractorEInvoices {
public:
    // Gives a format only for a stored contractor, so a new card has no "teraz" part in the
    // button's hint.
    QString FormatCaption(int contractorId) override { return contractorId > 0 ? S("XRechnung") : QString(); }
    bool Edit(TContractor& contractor) override
    {
        // Remembers the id it was called with; 0 means that the card did not get as far as the
        // editor.
        EditedId = contractor.Id;
        return true;
    }
    int EditedId = 0;
};

TEST_F(ContractorFormTest, TheEInvoiceButtonNeedsItsServiceAndAStoredContractor)
{
    auto service = std::make_shared<TFakeEInvoices>();
    // Set before the card is opened, because the button exists only when the service is there at
    // that time.
    FillProvider<ContractorEInvoicesProvider>(service);
    auto form = OpenNew();
    ASSERT_NE(form->EInvoiceButton(), nullptr);
    EXPECT_FALSE(form->EInvoiceButton()->toolTip().contains(S(" - teraz: ")));
    form->ShortNameEdit()->setText(S("Müller"));
    form->NameEdit()->setText(S("Müller GmbH"));
    form->TaxIdEdit()->setText(S("DE123456789"));
    form->AddressLine1Edit()->setText(S("Hauptstr. 1"));
    {
        // With No the contractor stays unsaved and the service must not be called, as its settings
        // belong to a stored record.
        auto answer = Script(mrNo);
        EXPECT_FALSE(form->EditEInvoice());
    }
    EXPECT_EQ(service->EditedId, 0);
    EXPECT_TRUE(Dialogs.last().endsWith(
        S("Najpierw zapisz kontrahenta - ustawienia e-faktury można dodać tylko do zapisanego kontrahenta.")));
    {
        // Yes saves the contractor and then calls the service with the new id. The button's hint
        // has to be refreshed afterwards, or it would still lack the format.
        auto answer = Script(mrYes);
        EXPECT_TRUE(form->EditEInvoice()) << form->StatusText().toStdString();
    }
    EXPECT_GT(service->EditedId, 0);
    EXPECT_EQ(form->StatusText(), S("Zapisano ustawienia e-faktury kontrahenta."));
    EXPECT_TRUE(form->EInvoiceButton()->toolTip().endsWith(S(" - teraz: XRechnung")));
    ClearProvider<ContractorEInvoicesProvider>();
}

// ---- rights, through the main window's objects -----------------------------------------------

class ContractorCardRightsTest : public TContractorMainWindowTest<ContractorFormTest> {};

TEST_F(ContractorCardRightsTest, ViewOnlyOpensTheCardAndRefusesTheSave)
{
    ASSERT_TRUE(Provider<ContractorEditorProvider>()) << "the main window installs the card";
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    // The providers are set by the hooks, so new permissions count only after RefreshAll.
    Grant({upView});
    Registry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<ContractorOpenerProvider>());
    QString status;
    // Starts as true, so the check for a disabled button fails if the card did not open.
    bool addEnabled = true;
    int cards = 0;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* card = dynamic_cast<TfrmContractor*>(&dialog)) {
            ++cards;
            card->NameEdit()->setText(S("Zmieniona"));
            addEnabled = card->AccountAddButton()->isEnabled();
            // A click on the real button, as the card opens for viewing and has to refuse at the
            // moment of saving.
            card->SaveButton()->click();
            status = card->StatusText();
        }
        return int(mrCancel);
    });
    // True although nothing was saved: the opener tells whether the card was shown.
    EXPECT_TRUE(Provider<ContractorOpenerProvider>()(alfa.Id));
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(status, S("Tylko podgląd - brak uprawnień do zmian kontrahentów."));
    EXPECT_FALSE(addEnabled) << "no repository for a card shown to look at";
    TContractor stored;
    ASSERT_TRUE(Repo->FindById(alfa.Id, stored));
    EXPECT_EQ(stored.Name, alfa.Name);
}

TEST_F(ContractorCardRightsTest, AddWithoutEditSavesANewCardButChecksNoRegistries)
{
    Grant({upView, upAdd});
    Registry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<ContractorCreatorProvider>());
    TContractor fromInvoice = NipContractor("Alfa", kNipA);
    QString status;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* card = dynamic_cast<TfrmContractor*>(&dialog)) {
            card->SaveButton()->click();
            status = card->StatusText();
            // Returns the result set by the card itself, so the creator sees a real save and not a
            // scripted answer.
            return card->result();
        }
        return int(mrCancel);
    });
    EXPECT_TRUE(Provider<ContractorCreatorProvider>()(fromInvoice));
    EXPECT_EQ(status, S("Zapisano dane kontrahenta."));
    // The creator writes the id back into the caller's contractor, which an invoice needs in order
    // to refer to the new record.
    EXPECT_GT(fromInvoice.Id, 0);
    EXPECT_EQ(ContractorCount(), 1);

    // From here on this newer runner answers, so opening the list does not meet the one written
    // for the card.
    auto answer = AnswerDialogs(mrOk);
    TMainCommandRoad::Run(Host, Registry.Commands, S("Contractors"));
    auto* list = qobject_cast<TfrmContractors*>(TAppMdi::Find(S("CONTRACTORS")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Registry(), nullptr) << "the list's registry check needs the edit right";
}

TEST_F(ContractorFormTest, ShowContractorByIdAsksTheOpenerOnlyForAStoredId)
{
    int opened = 0;
    EXPECT_FALSE(ShowContractorById(5)) << "no opener";
    // The opener notes the id by reference, so a call with 0 that slipped through would be seen,
    // as would a wrong id.
    FillProvider<ContractorOpenerProvider>([&](int id) {
        opened = id;
        return true;
    });
    // An id of 0 means there is no stored contractor, so the function refuses before asking the
    // opener.
    EXPECT_FALSE(ShowContractorById(0));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(ShowContractorById(5));
    EXPECT_EQ(opened, 5);
}

TEST_F(ContractorFormTest, PreviewColumnsShowTheirIconWhileTheOpenerIsSet)
{
    TAppGridView grid;
    GridPrepareView(&grid);
    GridAddColumn(&grid, S("Numer"), gvtString, 100, false);
    GridAddColumn(&grid, S("Nabywca"), gvtString, 200, false);
    // Columns are numbered from 0, so this marks the buyer. Without an opener the column gets its
    // hint but no icon.
    GridMarkPreviewColumns(&grid, {1});
    EXPECT_TRUE(GridColumnByNumber(&grid, 1)->HeaderIcon().isNull());
    EXPECT_EQ(GridColumnByNumber(&grid, 1)->HeaderHint(),
              S("Dwuklik - dane kontrahenta z kartoteki (bez prawa zmian - podgląd)"));
    FillProvider<ContractorOpenerProvider>([](int) { return true; });
    // Marked again because the icon is chosen when the column is marked; setting the opener alone
    // does not change the header.
    GridMarkPreviewColumns(&grid, {1});
    EXPECT_FALSE(GridColumnByNumber(&grid, 1)->HeaderIcon().isNull());
    EXPECT_TRUE(GridColumnByNumber(&grid, 0)->HeaderHint().isEmpty());
}

// ---- pictures ----------------------------------------------------------------------------------

TEST_F(ContractorFormTest, PicturesOfEveryTab)
{
    // The contractor is filled so that each tab has something to show: a relation, accounts in two
    // currencies, a link, payment terms and a VAT status.
    const TContractor gmina = Stored(NipContractor("Gmina Miasto", kNipB));
    TContractor unit = NipContractor("Szkoła", kNipA);
    unit.Name = S("Szkoła Podstawowa nr 1 im. Marii Konopnickiej");
    unit.Relation = crJstUnit;
    unit.Parent = gmina.AsParent();
    unit.Email = S("sekretariat@sp1.pl");
    unit.Phone = S("+48221234567");
    unit.PaymentMethod = pmTransfer;
    unit.PaymentDays = 14;
    unit.Notes = S("Faktury do 10. dnia miesiąca.");
    unit.VatStatus = vsActive;
    unit.VatStatusDate = QDateTime(QDate(2026, 3, 14), QTime(10, 5));
    unit.VatRequestId = S("AbC-12345-xyz");
    unit = Stored(unit);
    TContractorBankAccount account = Account(kNrb1, "PLN", true);
    account.BankName = S("Bank Przykładowy S.A.");
    Repo->SaveBankAccount(unit.Id, account, QString());
    // A second default account is possible because the mark counts per currency.
    TContractorBankAccount eur = Account(S("DE89370400440532013000"), "EUR", true);
    Repo->SaveBankAccount(unit.Id, eur, QString());
    TContractorLink link;
    link.Related = gmina.AsParent();
    link.Role = rlPayer;
    Repo->SaveLink(unit.Id, link, QString());
    FillProvider<ContractorPriceListsProvider>(std::make_shared<TFakePriceLists>());

    auto form = Open(unit, CardSetup());
    form->show();
    const char* names[] = {"basic", "correspondence", "accounts", "relation", "links", "payment", "preview"};
    // The names above follow the order of the tabs. The assertion keeps names[i] inside the array
    // when a tab is added, and both have to be changed together.
    ASSERT_EQ(form->Tabs()->count(), 7);
    for (int i = 0; i < form->Tabs()->count(); ++i) {
        form->Tabs()->setCurrentIndex(i);
        // Lets the page just chosen lay itself out and paint before the picture is taken.
        ProcessPendingEvents();
        SaveSnapshot(form.get(), S("contractor-") + S(names[i]));
    }
    form->Tabs()->setCurrentIndex(0);
    form->TaxIdEdit()->setText(S("DE123456789"));
    SaveSnapshot(form.get(), S("contractor-eu-vat"));
    // The first card is closed before the scale changes, so the second one is built wholly at 150
    // percent.
    form.reset();

    ChangeWindowScale(150, false);
    auto large = Open(unit, CardSetup());
    large->show();
    // Indexes 0 and 3 give the pictures of the basic data and the relation at the larger scale.
    for (int i : {0, 3}) {
        large->Tabs()->setCurrentIndex(i);
        ProcessPendingEvents();
        SaveSnapshot(large.get(), S("contractor-150-") + S(names[i]));
    }
}

} // namespace
