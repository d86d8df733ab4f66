// The command "Kontrahenci" and the contractor objects of the main window:
// what each level of the user's rights on the contractors gives.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/contractors/ContractorsArea.h"
#include "windows/contractors/ContractorsForm.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Runs the contractors' command and the hooked-up creator and opener under a real main window, and
// compares what they give for different rights and companies. The hooks are installed in SetUp,
// before a test grants a right, so tests of the providers grant first and then call RefreshAll,
// while the command is run right after Grant. The card is a script, which calls OnSave itself and
// so shows whether the set-up it was handed lets a change reach the database. Host is shared by
// fixture and command, so changing its user or company changes the next run.
class ContractorsAreaTest : public TContractorMainWindowTest<ContractorWindowTest> {
protected:
    // Runs the command as the main window does; the list it opens is returned.
    TfrmContractors* RunCommand()
    {
        // Has to live until Run returns: a refusal is a modal dialog, which is answered and
        // recorded only while this scope exists.
        auto answer = AnswerDialogs(mrOk);
        const TMainCommand* command = Registry.Commands.Find(S("Contractors"));
        // EXPECT, because the ASSERT macros of gtest return without a value and do not compile in
        // a function that returns one.
        EXPECT_NE(command, nullptr);
        TMainCommandRoad::Run(Host, Registry.Commands, S("Contractors"));
        return qobject_cast<TfrmContractors*>(TAppMdi::Find(S("CONTRACTORS")));
    }
};

TEST_F(ContractorsAreaTest, TheCommandNeedsACompany)
{
    const TMainCommand* command = Registry.Commands.Find(S("Contractors"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Kontrahenci"));
    EXPECT_EQ(command->FunctionCode, S("CONTRACTORS"));
    Grant({upView});
    // An id of 0 is what HasCompany() takes for no company. The view right is granted, so the
    // refusal can only come from the missing company.
    Host.Company.Id = 0;
    EXPECT_EQ(RunCommand(), nullptr);
    EXPECT_EQ(Dialogs, QStringList{S("Kontrahenci: Wybierz firmę - kontrahenci należą do firmy.")});
}

TEST_F(ContractorsAreaTest, RightsDecideEditingAndTheRegistryCheck)
{
    Stored(NipContractor("Alfa", kNipA));
    struct TCase {
        const char* Name;
        TUserPermissions Levels;
        bool CanEdit;
        bool Check;
    };
    // Adding alone already makes the list editable, but the registry check needs the edit right:
    // it is the one level that differs between the second and the third case.
    const TCase cases[] = {
        {"view only", {upView}, false, false},
        {"add without edit: no registry lookups", {upView, upAdd}, true, false},
        {"edit", {upView, upAdd, upEdit}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Closes the list of the previous case, so that the one found by RunCommand was opened
        // under the rights of this case.
        TAppMdi::FreeAll();
        Grant(c.Levels);
        TfrmContractors* list = RunCommand();
        ASSERT_NE(list, nullptr) << Dialogs.join(u'|').toStdString();
        EXPECT_EQ(list->CanEdit(), c.CanEdit);
        EXPECT_EQ(list->Registry() != nullptr, c.Check);
        // isVisibleTo asks whether the button would show if the list did, so the answer does not
        // depend on the list being on screen.
        EXPECT_EQ(list->CheckButton()->isVisibleTo(list), c.Check);
        EXPECT_EQ(list->AddContractorButton()->isEnabled(), c.CanEdit);
        // The company's NIP is kept as ten plain digits and shown in groups of 3-3-2-2.
        EXPECT_EQ(list->SubtitleText(), S("Firma testowa (NIP 999-999-99-99)"));
        ASSERT_EQ(list->Contractors().size(), 1);
        EXPECT_NE(list->History(), nullptr);
    }
}

TEST_F(ContractorsAreaTest, ViewOnlyCardOpensWithSavingRefusedAndNoCreator)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    Grant({upView});
    // Grant only changes the user's permissions; the providers follow them at the next refresh.
    Registry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<ContractorCreatorProvider>()) << "adding from documents needs the add right";
    ASSERT_TRUE(Provider<ContractorOpenerProvider>());

    QString message;
    // Starts as true, so that false afterwards proves that OnSave wrote the refusal.
    bool saved = true;
    ScriptCard([&](TContractor& contractor, const TContractorEditorSetup& setup) {
        contractor.Name = S("Zmieniona");
        setup.OnSave(contractor, message, saved);
        return saved;
    });
    // The opener returns true although nothing was saved: its result tells that the contractor was
    // found and the card shown. The unknown id below gives false.
    EXPECT_TRUE(Provider<ContractorOpenerProvider>()(alfa.Id));
    EXPECT_EQ(CardsShown, 1);
    EXPECT_FALSE(saved);
    EXPECT_EQ(message, S("Tylko podgląd - brak uprawnień do zmian kontrahentów."));
    EXPECT_EQ(LastSetup.Repository, nullptr);
    EXPECT_TRUE(LastSetup.OnCheckVat) << "the registry buttons are always there";
    TContractor stored;
    // Read back from the database, since the script changed the name only in the card's own
    // record.
    ASSERT_TRUE(Repo->FindById(alfa.Id, stored));
    EXPECT_EQ(stored.Name, alfa.Name);
    EXPECT_FALSE(Provider<ContractorOpenerProvider>()(alfa.Id + 100)) << "an unknown contractor";

    Grant({});
    Registry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<ContractorOpenerProvider>());
}

TEST_F(ContractorsAreaTest, EditorsGetCandidatesWithoutThemselvesAndSaveThroughTheSharedRepository)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    TContractor unit = NipContractor("Odbiorca", kNipB);
    unit.Relation = crRecipient;
    // Alfa is stored before this line, so the parent is taken from a record that already has its
    // id.
    unit.Parent = alfa.AsParent();
    unit = Stored(unit);
    Grant({upView, upAdd, upEdit});
    Registry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<ContractorCreatorProvider>());
    ASSERT_TRUE(Provider<ContractorOpenerProvider>());

    QString message;
    bool saved = false;
    ScriptCard([&](TContractor& contractor, const TContractorEditorSetup& setup) {
        contractor.Notes = S("uwagi");
        setup.OnSave(contractor, message, saved);
        return saved;
    });
    EXPECT_TRUE(Provider<ContractorOpenerProvider>()(alfa.Id));
    EXPECT_TRUE(saved);
    EXPECT_EQ(message, S("Zapisano kontrahenta w bazie danych."));
    // Two contractors are stored and the one being edited is left out: 2 - 1 = 1.
    ASSERT_EQ(LastSetup.LinkCandidates.size(), 1);
    EXPECT_EQ(LastSetup.LinkCandidates[0].Id, unit.Id);
    EXPECT_TRUE(LastSetup.ParentCandidates.isEmpty()) << "a recipient is offered as a link, not as a parent";
    // The card saves through the repository owned by the main objects, not through the fixture's
    // Repo, which only works on the same database.
    EXPECT_EQ(LastSetup.Repository, &TContractorMainObjects::Current()->ContractorRepository());
}

TEST_F(ContractorsAreaTest, AContractorFromAnInvoiceKeepsOnlyTheAccountsStored)
{
    // The creator needs the add right only; edit is left out on purpose to show it.
    Grant({upView, upAdd});
    Registry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<ContractorCreatorProvider>());
    ScriptCard([](TContractor& contractor, const TContractorEditorSetup& setup) {
        EXPECT_TRUE(contractor.BankAccounts.isEmpty()) << "the card gets the record without accounts";
        QString message;
        bool saved = false;
        setup.OnSave(contractor, message, saved);
        return saved;
    });
    const QString good = ValidNrb(S("102010260000042270201111"));
    // Takes the place of the invoice's account saving: of the two accounts it stores the first and
    // rejects the second, so the record has to come back with one.
    FillProvider<InvoiceBankAccountsProvider>(
        [&](TContractorRepository& repository, int id, const TContractorBankAccounts& accounts, QStringList& rejected) {
            TContractorBankAccount first = accounts[0];
            repository.SaveBankAccount(id, first, S("Test"));
            rejected << accounts[1].AccountNumber + S(" - zły numer");
            return 1;
        });
    TContractor fromInvoice = NipContractor("Beta", kNipB);
    fromInvoice.BankAccounts << Account(good, "PLN", true) << Account(S("12 3"), "PLN");
    EXPECT_TRUE(Provider<ContractorCreatorProvider>()(fromInvoice));
    // The creator writes into the caller's record: the id from the save and, in place of the two
    // accounts passed in, the one that was stored.
    ASSERT_GT(fromInvoice.Id, 0);
    ASSERT_EQ(fromInvoice.BankAccounts.size(), 1);
    EXPECT_EQ(fromInvoice.BankAccounts[0].AccountNumber, good);

    // A card closed without saving gives the record back without accounts.
    ScriptCard([](TContractor&, const TContractorEditorSetup&) { return false; });
    TContractor cancelled = NipContractor("Gamma", kNipC);
    cancelled.BankAccounts << Account(good, "PLN", true);
    EXPECT_FALSE(Provider<ContractorCreatorProvider>()(cancelled));
    EXPECT_TRUE(cancelled.BankAccounts.isEmpty());
}

TEST_F(ContractorsAreaTest, AChangeOfCompanyDropsTheCompanysObjects)
{
    Grant({upView, upAdd, upEdit});
    // The objects exist since SetUp; the refresh below changes what they hold, so the repository
    // and registry are asked for again after it.
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    ASSERT_NE(objects, nullptr);
    TContractorRepository* first = &objects->ContractorRepository();
    EXPECT_EQ(first->CompanyId(), Host.Company.Id);
    EXPECT_EQ(objects->ContractorRegistry().Contractors(), first);
    TCompanyRepository companies(Conn());
    TCompany other;
    other.Clear(ckBusiness);
    other.ShortName = S("Druga");
    other.Name = S("Druga");
    other.Nip = S(kNipCompany2);
    // Saved before it becomes the host's company, because the host and the repositories go by its
    // id.
    companies.Save(other);
    Host.Company = other;
    Registry.Hooks.RefreshAll(Host);
    EXPECT_EQ(objects->ContractorRegistry().Contractors()->CompanyId(), other.Id);
    EXPECT_EQ(objects->ContractorRegistry().RequesterNip(), S(kNipCompany2));

    // Without a company the history is null and the opener is unset, while asking for the
    // repository raises the same sentence that the command shows in its dialog.
    Host.Company.Id = 0;
    Registry.Hooks.RefreshAll(Host);
    EXPECT_EQ(objects->CheckHistory(), nullptr);
    EXPECT_FALSE(Provider<ContractorOpenerProvider>());
    EXPECT_EQ(Raised<EContractorError>([&] { objects->ContractorRepository(); }),
              S("Wybierz firmę - kontrahenci należą do firmy."));
}

} // namespace
