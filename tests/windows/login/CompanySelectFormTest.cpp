// The company selection window driven through its controls: the list, the
// filter of the user's companies, adding and editing through the company data
// window, and the choice.
#include "windows/login/CompanySelectForm.h"
#include "windows/login/LoginTestSupport.h"

#include "masterdata/company/CompanyRepository.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Reads the WindowText role of the label's palette, the role a QLabel paints plain text with, so
// that a test can compare it with the theme's colours.
QColor TextColorOf(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// Fixture with its own database and repository for one test. The tests save companies first and
// then call Open, because the window gets its list from the repository while it is being set up.
class CompanySelectForm : public TLoginWindowTest {
protected:
    void SetUp() override
    {
        TLoginWindowTest::SetUp();
        RegisterCompanyMigrations();
        Companies.CreateSchema();
    }
    void TearDown() override
    {
        // The window was given a pointer to the repository, so it goes before the base class takes
        // its own set-up down.
        Window.reset();
        // Some tests fill this provider with lambdas, one of them capturing its local variables by
        // reference. Left in place, it would dangle and would also give the next test a company
        // window it does not expect.
        ClearProvider<CompanyWindowProvider>();
        TLoginWindowTest::TearDown();
    }

    TCompany Add(const QString& shortName, const QString& nip)
    {
        TCompany company;
        // Clear sets the kind and must come before the fields, or it would wipe what was just
        // assigned.
        company.Clear(ckBusiness);
        company.ShortName = shortName;
        company.Name = shortName + QStringLiteral(" sp. z o.o.");
        company.Nip = nip;
        company.Email = shortName.toLower() + QStringLiteral("@example.com");
        Companies.Save(company);
        return company;
    }

    // Saves a company of the revenue-records kind. It gets a person's first and last name and no
    // NIP, so the e-mail is what the list has left to identify it by.
    TCompany AddRecords(const QString& shortName, const QString& email)
    {
        TCompany company;
        company.Clear(ckRevenueRecords);
        company.ShortName = shortName;
        company.Name = shortName;
        company.FirstName = QStringLiteral("Jan");
        company.LastName = QStringLiteral("Kowalski");
        company.Email = email;
        Companies.Save(company);
        return company;
    }

    // The window on the repository, shown, with an editor that a test may replace.
    void Open(int preselected = 0, TCompanyFilterFunc filter = {})
    {
        // A second Open in the same test replaces the earlier window. The filter is set before
        // Initialize, so the first list shown is already filtered.
        Window = std::make_unique<TfrmCompanySelect>();
        Window->SetFilter(std::move(filter));
        Window->Initialize(&Companies, preselected);
        Window->show();
        QCoreApplication::processEvents();
    }

    // Row of the current index, not of the selection, as the grid's model counts it; -1 when there
    // is no current row, as in an empty list.
    int FocusedRow() const
    {
        const QModelIndex index = Window->Grid()->selectionModel()->currentIndex();
        return index.isValid() ? index.row() : -1;
    }

    // Display text of a cell. Column 0 is hidden, so the visible texts start at column 1.
    QString Cell(int row, int column) const { return Window->Grid()->model()->index(row, column).data().toString(); }

    // The order of these members matters: the repository is built on the connection of Db, so Db
    // must be constructed before it and destroyed after it.
    TTempDatabase Db;
    TCompanyRepository Companies{Db.Connection()};
    std::unique_ptr<TfrmCompanySelect> Window;
};

TEST_F(CompanySelectForm, ListColumnsAndInfo)
{
    // Beta is saved before Alfa, yet is expected in row 1: the rows follow the name, not the order
    // of saving.
    const TCompany beta = Add(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    Add(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    AddRecords(QStringLiteral("Najem"), QStringLiteral("jan@example.com"));
    Open(beta.Id);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Wybór firmy"));
    QTableView* grid = Window->Grid();
    EXPECT_TRUE(grid->isColumnHidden(0));
    const auto* model = grid->model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firma"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("NIP / e-mail"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Rodzaj"));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Alfa"));
    // The NIP is stored as ten bare digits and grouped 3-3-2-2 for display, so 5260250274 becomes
    // 526-025-02-74.
    EXPECT_EQ(Cell(0, 2), QStringLiteral("NIP 526-025-02-74"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Działalność gospodarcza"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Najem"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("jan@example.com"));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)"));
    // The preselected company is focused, and the info describes it.
    EXPECT_EQ(FocusedRow(), 1);
    EXPECT_EQ(Window->InfoLabel()->text(),
              QStringLiteral("Działalność gospodarcza\r\nNIP: 774-000-14-54\r\nE-mail: beta@example.com"));
    EXPECT_TRUE(Window->SelectButton()->isEnabled());
    SaveSnapshot(Window.get(), QStringLiteral("wybor_firmy"));

    // A revenue-records entry shows no NIP line.
    Window->SelectById(Companies.GetCompanies()[2].Id);
    // The id was taken from index 2 of GetCompanies, which works because the repository returns
    // the companies in the order of the list, with Najem last.
    EXPECT_EQ(Window->InfoLabel()->text(),
              QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)\r\nE-mail: jan@example.com"));
}

TEST_F(CompanySelectForm, AMissingPreselectionFocusesTheFirstRow)
{
    Add(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    Add(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    // Id 0 stands for no preselection and 999 for a company that does not exist; both end on row
    // 0. That row is Alfa, although Beta was saved first.
    Open(0);
    EXPECT_EQ(FocusedRow(), 0);
    Open(999);
    EXPECT_EQ(FocusedRow(), 0);
    TCompany selected;
    ASSERT_TRUE(Window->SelectedCompany(selected));
    EXPECT_EQ(selected.ShortName, QStringLiteral("Alfa"));
}

TEST_F(CompanySelectForm, NoCompaniesInvitesToAddTheFirst)
{
    // The mere presence of a company window enables adding and changes the info text to an
    // invitation. Its answer plays no part here, as no button is clicked.
    FillProvider<CompanyWindowProvider>(
        [](TCompany&, TCompanyRepository*, const TCompanyRegistryLookupFunc&) { return false; });
    Open();
    EXPECT_EQ(Window->Grid()->model()->rowCount(), 0);
    EXPECT_EQ(FocusedRow(), -1);
    EXPECT_FALSE(Window->SelectButton()->isEnabled());
    EXPECT_FALSE(Window->EditButton()->isEnabled());
    EXPECT_TRUE(Window->NewButton()->isEnabled());
    EXPECT_EQ(Window->InfoLabel()->text(),
              QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem „Nowa firma”."));
    SaveSnapshot(Window.get(), QStringLiteral("wybor_firmy_pusta"));
    // Confirming an empty list is refused with an error in the status line, and the window stays
    // without a choice.
    EXPECT_FALSE(Window->ConfirmSelection());
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Dodaj firmę, aby rozpocząć pracę."));
    EXPECT_TRUE(Window->StatusIsError());
    // The invitation keeps the normal text colour, since the user can act on it. Without a company
    // window the same empty list is shown as a warning.
    EXPECT_EQ(TextColorOf(Window->InfoLabel()), ThemeTextColor());
}

TEST_F(CompanySelectForm, WithoutTheCompanyWindowNothingCanBeAdded)
{
    // The fixture leaves the provider empty, so there is no editor. The two buttons are then
    // hidden, not just disabled, and a direct call of AddCompany is refused as well.
    Open();
    EXPECT_FALSE(Window->NewButton()->isVisible());
    EXPECT_FALSE(Window->EditButton()->isVisible());
    EXPECT_EQ(Window->InfoLabel()->text(), QStringLiteral("Brak firm w bazie danych."));
    EXPECT_FALSE(Window->AddCompany());
}

TEST_F(CompanySelectForm, AFilterThatHidesEverything)
{
    Add(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    Add(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    Open(0, [](const TCompany&) { return false; });
    // Companies hidden by the filter are counted apart from the list, which lets the window tell
    // "no access" from "no companies" and show a different text.
    EXPECT_EQ(Window->HiddenCount(), 2);
    EXPECT_TRUE(Window->Companies().isEmpty());
    EXPECT_EQ(Window->InfoLabel()->text(), QStringLiteral("Nie masz dostępu do żadnej firmy z bazy danych - firmy "
                                                          "przydziela administrator w oknie użytkownika (zakładka "
                                                          "„Firmy”)."));
    EXPECT_EQ(TextColorOf(Window->InfoLabel()), ThemeWarningColor());

    // A company added here stays listed (and can be chosen) whatever the filter says.
    Window->SetEditCompany([this](TCompany& company) {
        // The editor saves the company itself and answers true; the form relies on that answer to
        // refresh the list and report the name.
        company.ShortName = QStringLiteral("Gamma");
        company.Name = QStringLiteral("Gamma sp. z o.o.");
        company.Nip = QStringLiteral("1234563218");
        Companies.Save(company);
        return true;
    });
    // The window was opened without an editor, so the button shows that SetEditCompany updates the
    // controls of an open window.
    ASSERT_TRUE(Window->NewButton()->isVisible());
    Window->NewButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Dodano firmę Gamma."));
    EXPECT_FALSE(Window->StatusIsError());
    // Alfa and Beta stay hidden after the refresh; Gamma is the one exception to the filter.
    ASSERT_EQ(Window->Companies().size(), 1);
    EXPECT_EQ(Window->Companies()[0].ShortName, QStringLiteral("Gamma"));
    EXPECT_EQ(FocusedRow(), 0);
    EXPECT_TRUE(Window->ConfirmSelection());
}

TEST_F(CompanySelectForm, EditingRefreshesAndKeepsTheCompanyFocused)
{
    const TCompany alfa = Add(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    Add(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    Open(alfa.Id);
    // Counts the calls, so that one editor can answer the first click with a cancel and the second
    // with a change.
    int edits = 0;
    Window->SetEditCompany([&](TCompany& company) {
        ++edits;
        if (edits == 1)
            return false; // the user cancelled the company window
        company.ShortName = QStringLiteral("Zeta");
        Companies.Save(company);
        return true;
    });
    Window->EditButton()->click();
    // A cancelled edit leaves no message and does not touch the list.
    EXPECT_TRUE(Window->StatusText().isEmpty());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Alfa"));

    Window->EditButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Zapisano firmę Zeta."));
    // Renaming Alfa to Zeta moves it behind Beta, from row 0 to row 1. The focus must follow the
    // company's id; keeping the row number would leave it on Beta.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Beta"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Zeta"));
    EXPECT_EQ(FocusedRow(), 1);
}

TEST_F(CompanySelectForm, EditingWithoutAFocusedCompany)
{
    Open();
    Window->SetEditCompany([](TCompany&) { return true; });
    // Called directly, because the edit button is disabled while the list is empty and a click on
    // it would do nothing.
    EXPECT_FALSE(Window->EditSelected());
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Wybierz firmę z listy."));
    EXPECT_TRUE(Window->StatusIsError());
}

TEST_F(CompanySelectForm, TheCompanyWindowGetsTheRepositoryAndTheLookup)
{
    TCompanyRepository* given = nullptr;
    bool lookupGiven = false;
    FillProvider<CompanyWindowProvider>(
        [&](TCompany&, TCompanyRepository* repository, const TCompanyRegistryLookupFunc& lookup) {
            given = repository;
            // A std::function converts to true when it holds a target, so this records whether a
            // lookup arrived without calling it.
            lookupGiven = bool(lookup);
            return false;
        });
    Open();
    // The lookup is set after the window was opened and must still reach the company window, so it
    // is passed on at the time of the click.
    Window->SetRegistryLookup([](TCompany&, QString&) { return false; });
    Window->NewButton()->click();
    EXPECT_EQ(given, &Companies);
    EXPECT_TRUE(lookupGiven);
}

TEST_F(CompanySelectForm, ExecuteChoosesOrLeavesTheCompanyAsItCame)
{
    const TCompany alfa = Add(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    const TCompany beta = Add(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    TCompany company = alfa;
    // Execute hands its dialog to this runner instead of starting a modal loop, so the lambda
    // plays the user and returns the dialog's result.
    SetModalRunner([&](QDialog& dialog) {
        auto& window = static_cast<TfrmCompanySelect&>(dialog);
        dialog.show();
        EXPECT_EQ(window.Companies().size(), 2);
        window.CancelButton()->click();
        return dialog.result();
    });
    EXPECT_FALSE(TfrmCompanySelect::Execute(&Companies, company, {}, {}));
    // The company passed in is also the preselection; after a cancel it must still be Alfa.
    EXPECT_EQ(company.Id, alfa.Id);

    SetModalRunner([&](QDialog& dialog) {
        auto& window = static_cast<TfrmCompanySelect&>(dialog);
        dialog.show();
        window.SelectById(beta.Id);
        // Emitting the signal does not move the current row as a real double click would, hence
        // the SelectById before it. Row 1 is Beta, and column 1 is the first visible one.
        emit window.Grid()->doubleClicked(window.Grid()->model()->index(1, 1));
        return dialog.result();
    });
    EXPECT_TRUE(TfrmCompanySelect::Execute(&Companies, company, {}, {}));
    EXPECT_EQ(company.Id, beta.Id);
    EXPECT_EQ(company.ShortName, QStringLiteral("Beta"));
}

TEST_F(CompanySelectForm, AThemeChangeKeepsTheErrorColour)
{
    Open();
    // Confirming with an empty list is a simple way to get an error into the status line.
    Window->ConfirmSelection();
    ASSERT_TRUE(Window->StatusIsError());
    SetAppThemeMode(tmDark, false);
    EXPECT_TRUE(Window->StatusIsError());
    // ThemeErrorColor is asked after the switch, so the label must have been recoloured for the
    // dark theme and not merely have kept its old colour.
    EXPECT_EQ(TextColorOf(Window->findChild<QLabel*>(QStringLiteral("lblStatus"))), ThemeErrorColor());
    EXPECT_EQ(TextColorOf(Window->InfoLabel()), ThemeWarningColor()) << "no editor: the plain warning";
}

// No fixture is needed, because IdentityText is static and works on the company alone.
TEST(CompanySelectIdentity, NipOrEmail)
{
    TCompany company;
    company.Clear(ckBusiness);
    company.Nip = QStringLiteral("5260250274");
    company.Email = QStringLiteral("biuro@example.com");
    EXPECT_EQ(TfrmCompanySelect::IdentityText(company), QStringLiteral("NIP 526-025-02-74"));
    // The NIP stays filled in while the kind changes, which shows that the kind decides between
    // NIP and e-mail, not an empty field.
    company.Kind = ckRevenueRecords;
    EXPECT_EQ(TfrmCompanySelect::IdentityText(company), QStringLiteral("biuro@example.com"));
}

} // namespace
