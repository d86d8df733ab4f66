// The "Rodzaj ewidencji" tab of the tax settings window, driven through a
// year-records repository kept in memory: the year list, the explanation and
// its buttons, saving a kind and the wizard button.
#include "ledger/booksyear/BooksYear.h"
#include "masterdata/company/Company.h"
#include "support/windows/WindowTestSupport.h"
#include "windows/taxsettings/TaxSettingsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <map>

// Opens the tax settings window over a fake year-records repository and drives its records tab
// through the widgets, checking the grid, the editors, the status line and what reached the
// repository. Tests set up the fake, the books settings and the company first and then open the
// window, which takes them over while it is initialized. PrintTo sits in Qt's own namespace so
// that GoogleTest finds it by argument lookup and prints readable strings in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

const QString kTaxForms = U("Według formy opodatkowania (KPiR albo ewidencja przychodów)");
const QString kBooks = U("Księgi rachunkowe");

// Keeps the year records of one company in memory, with the refusals the real
// repository makes for the year's contents.
class TFakeBooksYears : public IJdgBooksYearRepository {
public:
    // The map yields years in ascending order, so the newest-first order of stored years expected
    // in the grid is not made here.
    TJdgBooksYearArray GetYears(int) override
    {
        TJdgBooksYearArray years;
        for (const auto& [year, record] : Stored)
            years.append(record);
        return years;
    }
    // The count is checked first because operator[] on a map would insert an entry for a missing
    // year.
    int LedgerEntryCount(int, int year) override { return Ledger.count(year) ? Ledger[year] : 0; }
    int BooksDocumentCount(int, int year) override { return Documents.count(year) ? Documents[year] : 0; }
    void SetKind(int companyId, int year, TJdgRecordsKind kind, const QString& notes, const QString& login,
                 const TJdgBooksYearFacts& facts) override
    {
        // Counted before any refusal, so Calls shows attempts, not successful saves.
        ++Calls;
        LastCompany = companyId;
        LastLogin = login;
        // An unchanged kind returns before the record is written, so new notes given with the same
        // kind are dropped.
        if (BooksYearKind(GetYears(companyId), year) == kind)
            return;
        if (kind == jrkBooks && !BooksUnavailableReason(facts).isEmpty())
            throw EJdgBooksYearError(BooksUnavailableReason(facts));
        // Each direction has its own obstacle: KPiR entries block a move to books, and documents
        // in the books block the way back. A throw leaves Stored as it was.
        if (kind == jrkBooks && LedgerEntryCount(companyId, year) > 0)
            throw EJdgBooksYearError(U("W roku %1 są zapisy KPiR").arg(year));
        if (kind == jrkTaxForms && BooksDocumentCount(companyId, year) > 0)
            throw EJdgBooksYearError(U("W roku %1 są dokumenty w księgach rachunkowych").arg(year));
        Stored[year] = TJdgBooksYear{.Year = year, .Kind = kind, .Notes = notes};
    }

    std::map<int, TJdgBooksYear> Stored;
    std::map<int, int> Ledger;
    std::map<int, int> Documents;
    int Calls = 0;
    int LastCompany = 0;
    QString LastLogin;
};

// Owns everything the window works on. Books.Years points at the Years member, so both must
// outlive the window a test opens.
class BooksKindTabTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Clear comes first, since it would wipe the fields set below it.
        Company.Clear(ckBusiness);
        Company.Id = 7;
        Company.ShortName = U("Kowalski");
        Company.Nip = U("5260250995");
        Books.Years = &Years;
        // A provider that allows books; the SQLite case below overrides it.
        Books.Facts.Provider = U("SQL Server");
    }

    std::unique_ptr<TfrmTaxSettings> Open()
    {
        TUser user;
        user.Login = U("jnowak");
        auto form = std::make_unique<TfrmTaxSettings>();
        // The date is fixed before initialization because the grid's years and its first focus
        // depend on it: with 2026 the grid offers 2024 to 2027.
        form->SetToday(QDate(2026, 5, 12));
        form->Initialize(nullptr, Company, user);
        form->InitializeBooks(Books);
        return form;
    }

    // Reads the model, not the view, so hidden columns can be read too. Each row must have an item
    // in the asked column.
    static QStringList Column(const TfrmTaxSettings& form, int column)
    {
        auto* model = qobject_cast<QStandardItemModel*>(form.RecordsView()->model());
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->item(r, column)->text();
        return texts;
    }
    // Takes the year from hidden column 0 of the focused row, or gives 0 when no row has the
    // focus.
    static int FocusedYear(const TfrmTaxSettings& form)
    {
        const QModelIndex current = form.RecordsView()->currentIndex();
        return current.isValid() ? current.siblingAtColumn(0).data().toInt() : 0;
    }

    TFakeBooksYears Years;
    TTaxSettingsBooks Books;
    TCompany Company;
};

TEST_F(BooksKindTabTest, WithoutYearRecordsTheTabStaysHidden)
{
    // Replaces the settings made in SetUp, which drops the repository.
    Books = TTaxSettingsBooks();
    auto form = Open();
    // The tab is hidden but not removed, so it still counts as the last one.
    EXPECT_EQ(form->TabsWidget()->tabText(form->TabsWidget()->count() - 1), U("Rodzaj ewidencji"));
    EXPECT_FALSE(form->RecordsTabVisible());
    EXPECT_FALSE(form->SaveRecordsKind());
    EXPECT_EQ(form->RecordsView()->model()->rowCount(), 0);
}

TEST_F(BooksKindTabTest, ListsStoredYearsBeforeTheFourAroundTheCurrentOne)
{
    Years.Stored[2019] = TJdgBooksYear{.Year = 2019, .Kind = jrkBooks, .Notes = U("wybór")};
    Years.Stored[2022] = TJdgBooksYear{.Year = 2022, .Kind = jrkTaxForms, .Notes = QString()};
    Years.Ledger[2025] = 14;
    Years.Documents[2019] = 3;
    auto form = Open();
    EXPECT_TRUE(form->RecordsTabVisible());
    // Stored years outside the range come first, newest to oldest: 2022, 2019. Then follow two
    // years before 2026, 2026 itself and one after it.
    EXPECT_EQ(Column(*form, 1), QStringList({"2022", "2019", "2024", "2025", "2026", "2027"}));
    EXPECT_EQ(Column(*form, 2), QStringList({kTaxForms, kBooks, kTaxForms, kTaxForms, kTaxForms, kTaxForms}));
    EXPECT_EQ(Column(*form, 3), QStringList({"0", "0", "0", "14", "0", "0"}));
    EXPECT_EQ(Column(*form, 4), QStringList({"0", "3", "0", "0", "0", "0"}));
    EXPECT_EQ(Column(*form, 5), QStringList({"", U("wybór"), "", "", "", ""}));
    EXPECT_TRUE(form->RecordsView()->isColumnHidden(0));
    EXPECT_EQ(FocusedYear(*form), 2026);
    EXPECT_EQ(form->RecordsYearEdit()->value(), 2026);
    EXPECT_EQ(form->RecordsKindCombo()->currentText(), kTaxForms);

    // Moving the focus loads the year into the editors.
    form->RecordsView()->setCurrentIndex(form->RecordsView()->model()->index(1, 1));
    EXPECT_EQ(form->RecordsYearEdit()->value(), 2019);
    EXPECT_EQ(form->RecordsKindCombo()->currentText(), kBooks);
    EXPECT_EQ(form->RecordsNotesEdit()->text(), U("wybór"));
    // Row 3 is 2025, which has no record, so the notes left from 2019 must be emptied.
    form->RecordsView()->setCurrentIndex(form->RecordsView()->model()->index(3, 1));
    EXPECT_EQ(form->RecordsYearEdit()->value(), 2025);
    EXPECT_EQ(form->RecordsKindCombo()->currentText(), kTaxForms);
    EXPECT_EQ(form->RecordsNotesEdit()->text(), QString());
}

TEST_F(BooksKindTabTest, ChoosingBooksExplainsThemWithoutStoring)
{
    auto form = Open();
    EXPECT_TRUE(form->RecordsInfoLabel()->text().startsWith(U("Rodzaj ewidencji wynika z formy opodatkowania")));
    form->RecordsYearEdit()->setValue(2027);
    // The enum value serves as the combo index, so the order of the combo's entries must match the
    // enum.
    form->RecordsKindCombo()->setCurrentIndex(jrkBooks);
    EXPECT_TRUE(form->RecordsInfoLabel()->text().startsWith(U("Rok 2027 w księgach rachunkowych: KPiR, PIT")));
    EXPECT_FALSE(form->RecordsInfoIsWarning());
    EXPECT_TRUE(form->SaveKindButton()->isEnabled());
    EXPECT_TRUE(form->TransitionButton()->isEnabled());
    // Changing the editors must not reach the repository; only saving does.
    EXPECT_EQ(Years.Calls, 0);
    EXPECT_FALSE(form->RecordsChanged());
}

TEST_F(BooksKindTabTest, WhereBooksAreUnavailableOnlyTheTaxRecordsCanBeSaved)
{
    struct Case {
        const char* provider;
        TCompanyKind kind;
        const char* reasonStart;
    };
    // Each row breaks one condition and keeps the other good: the database in the first, the
    // company kind in the second. Only the start of the message is compared.
    const Case cases[] = {
        {"SQLite", ckBusiness, "Księgi rachunkowe działają tylko w bazie MS SQL Server - ta firma jest w bazie lokalnej "
                               "(SQLite). Przenieś dane"},
        {"SQL Server", ckRevenueRecords, "Firma prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        Books.Facts.Provider = U(c.provider);
        Company.Kind = c.kind;
        // A new window for each case, because the changed settings are passed in on opening.
        auto form = Open();
        EXPECT_TRUE(form->RecordsInfoLabel()->text().startsWith(U(c.reasonStart)));
        EXPECT_TRUE(form->RecordsInfoIsWarning());
        EXPECT_FALSE(form->TransitionButton()->isEnabled());
        EXPECT_TRUE(form->SaveKindButton()->isEnabled());
        form->RecordsKindCombo()->setCurrentIndex(jrkBooks);
        // Only the choice of books disables saving; going back to the tax records enables it
        // again.
        EXPECT_FALSE(form->SaveKindButton()->isEnabled());
        EXPECT_TRUE(form->RecordsInfoLabel()->text().startsWith(U(c.reasonStart)));
        form->RecordsKindCombo()->setCurrentIndex(jrkTaxForms);
        EXPECT_TRUE(form->SaveKindButton()->isEnabled());
    }
}

TEST_F(BooksKindTabTest, ARefusalEndsInTheStatusLine)
{
    // The provider allows books, so the refusal comes from these five KPiR entries in the year the
    // window opens on.
    Years.Ledger[2026] = 5;
    auto form = Open();
    form->RecordsKindCombo()->setCurrentIndex(jrkBooks);
    form->RecordsNotesEdit()->setText(U("przychody"));
    // The repository's exception must be caught in the window and turned into a false result and a
    // status text.
    EXPECT_FALSE(form->SaveRecordsKind());
    EXPECT_EQ(form->StatusText(), U("W roku 2026 są zapisy KPiR"));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->RecordsChanged());
    EXPECT_TRUE(Years.Stored.empty());
    // The editors keep what the user typed.
    EXPECT_EQ(form->RecordsKindCombo()->currentIndex(), int(jrkBooks));
    EXPECT_EQ(form->RecordsNotesEdit()->text(), U("przychody"));
}

TEST_F(BooksKindTabTest, ASavedKindReloadsTheGridOnItsYear)
{
    auto form = Open();
    form->RecordsYearEdit()->setValue(2027);
    form->RecordsKindCombo()->setCurrentIndex(jrkBooks);
    // The fake stores notes exactly as it gets them, so the spaces must be removed before the
    // call.
    form->RecordsNotesEdit()->setText(U("  przekroczenie limitu  "));
    // A click on a disabled button does nothing, so this check explains a failure of those below.
    EXPECT_TRUE(form->SaveKindButton()->isEnabled());
    form->SaveKindButton()->click();
    EXPECT_EQ(form->StatusText(), U("Zapisano rodzaj ewidencji roku 2027: Księgi rachunkowe."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->RecordsChanged());
    EXPECT_EQ(Years.LastCompany, 7);
    EXPECT_EQ(Years.LastLogin, U("jnowak"));
    ASSERT_EQ(Years.Stored.count(2027), 1u);
    EXPECT_EQ(Years.Stored[2027].Notes, U("przekroczenie limitu"));
    // The focus follows the saved year instead of returning to 2026.
    EXPECT_EQ(FocusedYear(*form), 2027);
    // Nothing is stored outside the range, so the rows are 2024 to 2027 and index 3 is 2027. A
    // stored year inside the range keeps its place.
    EXPECT_EQ(Column(*form, 2)[3], kBooks);
    EXPECT_EQ(form->RecordsNotesEdit()->text(), U("przekroczenie limitu"));
}

TEST_F(BooksKindTabTest, SavingTheSameKindKeepsTheOldNotes)
{
    Years.Stored[2026] = TJdgBooksYear{.Year = 2026, .Kind = jrkTaxForms, .Notes = U("stare")};
    auto form = Open();
    EXPECT_EQ(form->RecordsNotesEdit()->text(), U("stare"));
    form->RecordsNotesEdit()->setText(U("nowe"));
    EXPECT_TRUE(form->SaveRecordsKind());
    EXPECT_EQ(form->StatusText(), U("Zapisano rodzaj ewidencji roku 2026: %1.").arg(kTaxForms));
    // The save counts as successful, but the reload brings back the stored notes and replaces the
    // typed ones.
    EXPECT_EQ(form->RecordsNotesEdit()->text(), U("stare"));
    EXPECT_EQ(Years.Stored[2026].Notes, U("stare"));
}

TEST_F(BooksKindTabTest, TheWizardButtonFollowsTheWizard)
{
    {
        auto form = Open();
        EXPECT_TRUE(form->TransitionItem()->isHidden());
    }
    bool saves = false;
    int runs = 0;
    // The variables are captured by reference, so setting saves later changes what the same
    // window's next click does. The result tells the window whether anything was stored.
    Books.Transition = [&] {
        ++runs;
        if (saves)
            Years.Stored[2027] = TJdgBooksYear{.Year = 2027, .Kind = jrkBooks, .Notes = U("kreator")};
        return saves;
    };
    auto form = Open();
    EXPECT_FALSE(form->TransitionItem()->isHidden());
    // The focus moves to 2024, away from the default 2026, so that an unwanted reload would show.
    form->RecordsView()->setCurrentIndex(form->RecordsView()->model()->index(0, 1));
    form->TransitionButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(form->RecordsChanged());
    EXPECT_EQ(form->StatusText(), QString());
    EXPECT_EQ(FocusedYear(*form), 2024);
    EXPECT_EQ(Column(*form, 2)[3], kTaxForms);

    saves = true;
    form->TransitionButton()->click();
    EXPECT_TRUE(form->RecordsChanged());
    EXPECT_EQ(form->StatusText(), U("Kreator przejścia na księgi rachunkowe zapisał zmiany."));
    // After a wizard that saved, the focus returns to the current year, not to 2027, which the
    // wizard changed.
    EXPECT_EQ(FocusedYear(*form), 2026);
    EXPECT_EQ(Column(*form, 2)[3], kBooks);
}

} // namespace
} // namespace vendaro::test
