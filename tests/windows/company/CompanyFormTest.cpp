// The company data window driven through its controls: titles, the kind look, the
// registry fetch, validation with focus, and saving through a real repository.
#include "windows/company/CompanyForm.h"

#include "masterdata/company/CompanyRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The tests open TfrmCompany without a modal loop, type into its controls and read back its texts,
// its edited company and the repository. Open builds and shows a window, Fill types a company that
// passes validation, and a real database in the fixture takes the saves. Registry lookups are
// plain functions given by the test, so the fetch needs no network. Only the Execute test goes
// through the modal path, with a runner that answers in place of the user.
QString S(const char* text) { return QString::fromUtf8(text); }

// The fixture is built anew for each test, so each one starts with its own database and no stored
// companies.
class CompanyFormTest : public TWindowTest {
protected:

    // The window is shown and the events are processed before it is returned, because isVisible
    // and focusWidget, which the tests read, depend on a shown window. Without a lookup the fetch
    // button stays hidden, and without a repository a test can only look at the editing.
    std::unique_ptr<TfrmCompany> Open(const TCompany& company, TCompanyRepository* repository = nullptr,
                                      TCompanyRegistryLookupFunc lookup = {})
    {
        auto form = std::make_unique<TfrmCompany>();
        form->Initialize(company, repository);
        form->SetRegistryLookup(std::move(lookup));
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Clear sets the kind, so that a test starts from the business look and has to switch to
    // revenue records itself.
    static TCompany NewCompany()
    {
        TCompany company;
        company.Clear(ckBusiness);
        return company;
    }

    // The NIP is typed with dashes on purpose: a save has to reduce 123-456-32-18 to 1234563218,
    // which the stored record is checked for.
    static void Fill(TfrmCompany& form)
    {
        form.ShortNameEdit()->setText(S("Piekarnia"));
        form.NameEdit()->setText(S("Piekarnia Jan Nowak"));
        form.NipEdit()->setText(S("123-456-32-18"));
    }

    TTempDatabase Db;
};

TEST_F(CompanyFormTest, NewAndStoredCompanyTitlesAndKindLook)
{
    auto fresh = Open(NewCompany());
    EXPECT_EQ(fresh->TitleText(), S("Nowa firma"));
    EXPECT_EQ(fresh->windowTitle(), S("Firma"));
    EXPECT_TRUE(fresh->KindCombo()->isEnabled());
    EXPECT_EQ(fresh->KindCombo()->currentText(), S("Działalność gospodarcza"));
    EXPECT_FALSE(fresh->FetchButton()->isVisible());  // no lookup function
    EXPECT_TRUE(fresh->BdoEdit()->isVisible());
    EXPECT_EQ(fresh->NipCaption()->text(), S("NIP:"));

    // Revenue records: BDO and the ZUS short name hidden and stored empty, the NIP optional.
    fresh->BdoEdit()->setText(S("000012345"));
    // Both boxes get a text first, so that the empty fields checked below come from the change of
    // kind and not from boxes nobody filled.
    fresh->ZusShortNameEdit()->setText(S("PIEKARNIA"));
    fresh->KindCombo()->setCurrentIndex(1);
    EXPECT_FALSE(fresh->BdoEdit()->isVisible());
    EXPECT_FALSE(fresh->ZusShortNameEdit()->isVisible());
    EXPECT_EQ(fresh->NipCaption()->text(), S("NIP (opcjonalnie):"));
    EXPECT_FALSE(TAppCodeForm::FocusControl(fresh->FieldControl(cpfBdo)));  // a hidden box is never focused
    const TCompany edited = fresh->EditedCompany();
    EXPECT_EQ(edited.Kind, ckRevenueRecords);
    EXPECT_TRUE(edited.Bdo.isEmpty());
    EXPECT_TRUE(edited.ZusShortName.isEmpty());

    TCompany stored = NewCompany();
    // A non-zero Id makes the company a stored one: the title takes its short name and the kind
    // can no longer be changed.
    stored.Id = 7;
    stored.ShortName = S("Sklep");
    stored.BirthDate = QDate(1980, 5, 6);
    auto opened = Open(stored);
    EXPECT_EQ(opened->TitleText(), S("Firma Sklep"));
    EXPECT_FALSE(opened->KindCombo()->isEnabled());
    // A cleared date editor gives no date.
    opened->BirthDateEdit()->Clear();
    EXPECT_FALSE(opened->EditedCompany().BirthDate.isValid());
}

TEST_F(CompanyFormTest, FetchFromRegistry)
{
    int calls = 0;
    // The lookup counts its calls, so the test can tell a refusal inside the form from a failed
    // lookup. It compares with bare digits, which means the form must tidy the typed number before
    // it asks.
    TCompanyRegistryLookupFunc lookup = [&calls](TCompany& company, QString& message) {
        ++calls;
        if (company.Nip == S("1234563218")) {
            company.Name = S("Piekarnia Jan Nowak z CEIDG");
            company.AddressLine1 = S("Długa 5");
            message = S("CEIDG: działalność aktywna, rozpoczęcie 01.04.2015. Sprawdź dane i zapisz („Zapisz”).");
            return true;
        }
        message = S("REGON: nie znaleziono podmiotu.");
        return false;
    };
    auto form = Open(NewCompany(), nullptr, lookup);
    EXPECT_TRUE(form->FetchButton()->isVisible());

    // Spaces alone count as an empty NIP: the form reports the error, moves the focus to the box
    // and does not call the lookup.
    form->NipEdit()->setText(S("   "));
    EXPECT_FALSE(form->FetchFromRegistry());
    EXPECT_EQ(form->StatusText(), S("Wpisz NIP firmy - dane z rejestrów są pobierane po NIP."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form->NipEdit());
    EXPECT_EQ(calls, 0);

    form->NipEdit()->setText(S("5260250995"));
    form->NameEdit()->setText(S("Moja nazwa"));
    EXPECT_FALSE(form->FetchFromRegistry());
    EXPECT_EQ(form->NameEdit()->text(), S("Moja nazwa"));  // a failed fetch changes nothing
    EXPECT_TRUE(form->StatusIsError());

    // Prefix, space and dashes are dropped on the way to the lookup, which matches only
    // 1234563218.
    form->NipEdit()->setText(S("PL 123-456-32-18"));
    EXPECT_TRUE(form->FetchFromRegistry());
    EXPECT_EQ(form->NameEdit()->text(), S("Piekarnia Jan Nowak z CEIDG"));
    EXPECT_EQ(form->AddressLine1Edit()->text(), S("Długa 5"));
    EXPECT_FALSE(form->StatusIsError());
    // A fetch fills the controls only; Company() keeps the last saved state, here still the empty
    // new company.
    EXPECT_EQ(form->Company().Name, QString());  // nothing is kept before "Zapisz"
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A lookup that raises: its message in the status line, the cursor restored.
    form->SetRegistryLookup([](TCompany&, QString&) -> bool { throw ECompanyError(S("Rejestr nie odpowiada.")); });
    // The exception must not leave FetchFromRegistry. An override cursor left behind would stay on
    // for the whole application, hence the check after it.
    EXPECT_FALSE(form->FetchFromRegistry());
    EXPECT_EQ(form->StatusText(), S("Rejestr nie odpowiada."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CompanyFormTest, ValidationFocusesTheFieldAndSaveStores)
{
    TCompanyRepository repository(Db.Connection());
    auto form = Open(NewCompany(), &repository);
    form->ShortNameEdit()->setText(S("Piekarnia"));
    form->NameEdit()->setText(S("Piekarnia Jan Nowak"));
    // The names are filled and the NIP is not, so the NIP is the box that must get the focus.
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form->NipEdit());

    Fill(*form);
    form->StartDateEdit()->SetDate(QDate(2015, 4, 1));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), S("Zapisano firmę."));
    // The id given by the repository comes back into the form's company, and the load below relies
    // on it.
    EXPECT_GT(form->Company().Id, 0);
    TCompany stored = repository.Load(form->Company().Id);
    EXPECT_EQ(stored.Nip, S("1234563218"));
    EXPECT_EQ(stored.StartDate, QDate(2015, 4, 1));

    // A second company with the same NIP: the repository's message, the window stays.
    auto second = Open(NewCompany(), &repository);
    Fill(*second);
    // Only the short name differs from the first company, which leaves the NIP as the reason for
    // the refusal.
    second->ShortNameEdit()->setText(S("Druga"));
    EXPECT_FALSE(second->Save());
    EXPECT_TRUE(second->StatusText().startsWith(S("Firma z NIP 123-456-32-18 już istnieje")));
}

TEST_F(CompanyFormTest, ExecuteHandsBackTheSavedCompany)
{
    TCompanyRepository repository(Db.Connection());
    TCompany company = NewCompany();
    {
        // The runner takes the place of the modal loop. The cast is unchecked, so only the company
        // window may open while this scope lives. The click runs the real save, and the dialog's
        // own result is returned, so a refused save would show as a failed Execute.
        TAppModalRunnerScope answer([](QDialog& dialog) {
            auto& form = static_cast<TfrmCompany&>(dialog);
            Fill(form);
            form.SaveButton()->click();
            return dialog.result();
        });
        EXPECT_TRUE(TfrmCompany::Execute(company, &repository, {}));
    }
    EXPECT_GT(company.Id, 0);
    EXPECT_EQ(company.ShortName, S("Piekarnia"));

    // The braces above end the first runner before the cancelling one is set. Execute must leave
    // the caller's company without an id when the dialog is rejected.
    TCompany untouched = NewCompany();
    TAppModalRunnerScope cancel([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(TfrmCompany::Execute(untouched, &repository, {}));
    EXPECT_EQ(untouched.Id, 0);
}

}  // namespace
