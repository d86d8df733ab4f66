// The other-revenue windows on a real SQLite file: a new document's day and
// number, the read-only editor, the information line while typing, a save
// into another year, a duplicate number, a year with ledger rows only and the
// ledger rows that never open the editor.
#include "base/Clock.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/OtherRevenueForm.h"
#include "windows/ledger/OtherRevenuesForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must sit in QString's own
// namespace, which these macros open when Qt is built with one. A failed comparison then prints
// quoted, readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// Decodes as UTF-8 because the expected messages hold Polish letters and typographic quotes, which
// a Latin-1 conversion would garble.
QString U(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Each test gets its own database file, a repository on it, one stored business company and a
// clock that stands at 12 May 2026. The windows receive the repository as a raw pointer, so a test
// keeps its windows as locals, which are gone before TearDown releases the repository.
class OtherRevenueWindowsTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The expected years, days and document numbers depend on this date: the list opens on
        // 2026, and a new revenue in that year is dated 12 May.
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Repo = TOtherRevenueRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        TCompanyRepository companies(Db.Connection());
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        Company.AddressLine1 = U("ul. Polna 1");
        Company.AddressLine2 = U("00-001 Warszawa");
        // Saved() builds its revenues with Company.Id, so the company has to be stored before a
        // test adds the first one.
        companies.Save(Company);
    }
    void TearDown() override
    {
        // The repository works on Db's connection. Db is a member and is destroyed only after
        // TearDown, so the connection still exists here.
        Repo.reset();
        TWindowTest::TearDown();
    }
    // Stores a revenue of 1 200,00 directly through the repository, without a window. A list that
    // is already open doesn't show it until it loads again. The returned copy serves later
    // comparisons by Id.
    TOtherRevenue Saved(const char* number, const QDate& day)
    {
        TOtherRevenue r = NewOtherRevenue(Company.Id, day);
        r.DocumentNo = U(number);
        r.Description = U("Odszkodowanie z polisy AC");
        r.Amount = M("1200");
        Repo->Save(r);
        return r;
    }
    // Initialize already loads the year, so a hook that has to take part in the first load must be
    // set before it. FEditor can wait until after this helper, because it is called only when a
    // revenue is added or edited.
    std::unique_ptr<TfrmOtherRevenues> OpenList(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmOtherRevenues>();
        form->Initialize(Repo.get(), Company, canEdit);
        return form;
    }

    TTempDatabase Db;
    std::unique_ptr<TOtherRevenueRepository> Repo;
    TCompany Company;
};

// Numbering runs separately for each year: after PP/4/2026 comes PP/5/2026, and after PP/2/2025
// comes PP/3/2025. The day is today when the shown year is the current one, otherwise 1 January of
// the shown year.
TEST_F(OtherRevenueWindowsTest, ANewRevenueTakesTheShownYearsDayAndNumber)
{
    Saved("PP/4/2026", QDate(2026, 2, 1));
    Saved("PP/2/2025", QDate(2025, 6, 1));
    auto list = OpenList();
    EXPECT_EQ(list->YearEdit()->value(), 2026);
    QList<TOtherRevenue> offered;
    // Stands in for the modal editor. It initializes a real one to see what the user would be
    // offered, then answers false as a cancelled editor does, so neither AddRevenue call stores
    // anything that would shift the next number.
    list->FEditor = [&](TOtherRevenue& revenue) {
        TfrmOtherRevenue editor;
        editor.Initialize(Repo.get(), revenue, Company, true);
        offered << editor.EditedRevenue();
        return false;
    };
    EXPECT_FALSE(list->AddRevenue());
    list->YearEdit()->setValue(2025);
    EXPECT_FALSE(list->AddRevenue());
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].RevenueDate, QDate(2026, 5, 12));
    EXPECT_EQ(offered[0].DocumentNo, U("PP/5/2026"));
    EXPECT_EQ(offered[1].RevenueDate, QDate(2025, 1, 1));
    EXPECT_EQ(offered[1].DocumentNo, U("PP/3/2025"));
    // No kind was chosen anywhere above, so this is the default one.
    EXPECT_EQ(offered[1].Kind, orkInsurance);
}

TEST_F(OtherRevenueWindowsTest, AReadOnlyEditorShowsEverythingAndSavesNothing)
{
    TOtherRevenue stored = Saved("PP/1/2026", QDate(2026, 3, 5));
    stored.Payer = U("PZU SA");
    // Saved() leaves the payer blank, so the record is saved again to give the payer field
    // something to show.
    Repo->Save(stored);
    TfrmOtherRevenue editor;
    editor.Initialize(Repo.get(), stored, Company, false);
    EXPECT_EQ(editor.DocumentNoEdit()->text(), U("PP/1/2026"));
    EXPECT_EQ(editor.AmountEdit()->text(), U("1 200,00"));
    EXPECT_EQ(editor.PayerEdit()->text(), U("PZU SA"));
    EXPECT_EQ(editor.KindCombo()->currentText(), U("Odszkodowanie z ubezpieczenia"));
    EXPECT_EQ(editor.TitleText(), U("Przychód PP/1/2026"));
    EXPECT_FALSE(editor.SaveButton()->isEnabled());
    // setText changes the field from code whatever the user may type. The disabled button is
    // therefore not enough, and SaveRevenue itself has to refuse.
    editor.DescriptionEdit()->setText(U("zmiana"));
    EXPECT_FALSE(editor.SaveRevenue());
    EXPECT_EQ(editor.StatusText(), U("Tylko podgląd - zmiany pozostałych przychodów są zablokowane."));
    TOtherRevenue back;
    // Reads the record back from the database, since the editor's own fields now hold the changed
    // text.
    ASSERT_TRUE(Repo->FindById(stored.Id, back));
    EXPECT_EQ(back.Description, U("Odszkodowanie z polisy AC"));
}

TEST_F(OtherRevenueWindowsTest, TheInformationLineNamesTheFirstProblemWhileTyping)
{
    TfrmOtherRevenue editor;
    editor.Initialize(Repo.get(), NewOtherRevenue(Company.Id, QDate(2026, 3, 5)), Company, true);
    EXPECT_EQ(editor.DocumentNoEdit()->text(), U("PP/1/2026"));
    // The line shows one problem at a time, so the description is filled first; the amount then
    // becomes the first problem reported.
    editor.DescriptionEdit()->setText(U("Odsetki za zwłokę"));
    // Text that is no number and an empty field are told apart: "12x" is reported as incorrect,
    // while a cleared field counts as zero and is reported as not greater than zero.
    editor.AmountEdit()->setText(U("12x"));
    EXPECT_TRUE(editor.InfoText().startsWith(U("Kwota jest niepoprawna - wpisz liczbę, np. 1 250,00.\n")));
    editor.AmountEdit()->clear();
    EXPECT_TRUE(editor.InfoText().startsWith(U("Kwota przychodu musi być większa od zera.\n")));
    // A space between the thousands, a decimal comma and the currency sign are all accepted. With
    // no problem left, the line holds just the tax note, with the month taken from the date: 5
    // March 2026 gives 03.2026.
    editor.AmountEdit()->setText(U("12 500,00 zł"));
    EXPECT_EQ(editor.InfoText(), U("Przychód bez VAT - nie trafia do ewidencji VAT ani JPK. W KPiR: kolumna "
                                   "„pozostałe przychody” w miesiącu 03.2026."));
    // The enum value is used as the index, so the combo must list the kinds in the enum's order.
    editor.KindCombo()->setCurrentIndex(int(orkInterest));
    EXPECT_EQ(editor.DescriptionEdit()->toolTip(), U("Opis zdarzenia, np. odsetki za zwłokę od kontrahenta"));
    // Without a date the month can't be named, so the note ends right after the column name.
    editor.DateEdit()->Clear();
    EXPECT_TRUE(editor.InfoText().startsWith(U("Podaj datę uzyskania przychodu.\n")));
    EXPECT_TRUE(editor.InfoText().endsWith(U("kolumna „pozostałe przychody”.")));
}

TEST_F(OtherRevenueWindowsTest, ASaveIntoAnotherYearSwitchesTheList)
{
    const TOtherRevenue first = Saved("PP/1/2026", QDate(2026, 3, 5));
    auto list = OpenList();
    // The list learns of the new date through the reference. The editor's revenue must be copied
    // back before returning, or the list could not tell that the document has moved to 2025.
    list->FEditor = [&](TOtherRevenue& revenue) {
        TfrmOtherRevenue editor;
        editor.Initialize(Repo.get(), revenue, Company, true);
        editor.DateEdit()->SetDate(QDate(2025, 12, 30));
        const bool saved = editor.SaveRevenue();
        revenue = editor.Revenue();
        return saved;
    };
    ASSERT_EQ(list->SelectedIndex(), 0);
    EXPECT_TRUE(list->EditRevenue(0));
    // The list follows the saved document from 2026 to 2025 and selects it there. The document
    // keeps its number PP/1/2026 although its date is now in another year.
    EXPECT_EQ(list->YearEdit()->value(), 2025);
    ASSERT_EQ(list->Revenues().size(), 1);
    EXPECT_EQ(list->Revenues()[0].Id, first.Id);
    EXPECT_EQ(list->SelectedIndex(), 0);
    EXPECT_EQ(list->StatusText(), U("Zapisano przychód PP/1/2026."));
}

TEST_F(OtherRevenueWindowsTest, ADuplicateNumberStaysOnTheEditorsStatusLine)
{
    Saved("PP/1/2026", QDate(2026, 3, 5));
    TfrmOtherRevenue editor;
    TOtherRevenue fresh = NewOtherRevenue(Company.Id, QDate(2026, 3, 6));
    // The day differs from the stored document's, so the number alone causes the refusal.
    fresh.DocumentNo = U("PP/1/2026");
    editor.Initialize(Repo.get(), fresh, Company, true);
    editor.DescriptionEdit()->setText(U("Dotacja"));
    editor.AmountEdit()->setText(U("100"));
    EXPECT_FALSE(editor.SaveRevenue());
    EXPECT_EQ(editor.StatusText(), U("Dowód o numerze PP/1/2026 jest już zapisany w tej firmie."));
    EXPECT_TRUE(editor.StatusIsError());
    EXPECT_FALSE(editor.Saved());
    // A refused save leaves the typed text in place, so the user can correct the number and try
    // again.
    EXPECT_EQ(editor.DescriptionEdit()->text(), U("Dotacja"));
}

TEST_F(OtherRevenueWindowsTest, AYearWithLedgerRowsOnly)
{
    auto list = std::make_unique<TfrmOtherRevenues>();
    int asked = 0;
    // Set before Initialize, which calls it once for the shown year; the counter confirms that.
    // The entry is dated in whichever year is asked for.
    list->FLedgerRevenues = [&](int year) {
        ++asked;
        TLedgerEntry e = NewLedgerEntry(Company.Id, lkBook, QDate(year, 4, 2));
        e.DocumentNo = U("N/7");
        e.Description = U("Odszkodowanie z poprzedniego programu");
        e.OtherRevenue = M("250");
        return TLedgerEntryArray{e};
    };
    bool editorOpened = false;
    // The assignment is also the return value, so this editor reports success as soon as it is
    // called.
    list->FEditor = [&](TOtherRevenue&) { return editorOpened = true; };
    list->Initialize(Repo.get(), Company, true);
    ASSERT_EQ(list->LedgerRows().size(), 1);
    EXPECT_EQ(asked, 1);
    // A ledger row is visible but is no revenue document, so nothing counts as selected and
    // editing and deleting stay disabled.
    EXPECT_EQ(list->SelectedIndex(), -1);
    EXPECT_FALSE(list->EditRevenueButton()->isEnabled());
    EXPECT_FALSE(list->DeleteRevenueButton()->isEnabled());
    EXPECT_TRUE(list->AddRevenueButton()->isEnabled());
    EXPECT_EQ(list->SummaryText(),
              U("Brak dowodów pozostałych przychodów w 2026 r. - dodaj dowód przyciskiem Dodaj (np. odszkodowanie z "
                "ubezpieczenia). Zapisy w KPiR bez dowodu (np. z poprzedniego programu): 1, razem 250,00 zł; łącznie "
                "250,00 zł."));
    // Record 0 is the ledger row here, as the year has no documents. Opening it must end in the
    // status message without reaching FEditor.
    TAppGridTable::Find(list->Grid())->FocusRecord(0);
    list->OpenFocusedRow();
    EXPECT_FALSE(editorOpened);
    EXPECT_EQ(list->StatusText(), U("Zapis w KPiR bez dowodu pozostałego przychodu (np. z poprzedniego programu) - "
                                    "zmiana w oknie Księga przychodów i rozchodów."));

    // A document of the year comes before the ledger row and sums apart.
    Saved("PP/1/2026", QDate(2026, 1, 5));
    // The document was stored behind the window's back, so the list has to be loaded again before
    // it appears.
    list->LoadRevenues(0);
    EXPECT_EQ(list->SelectedIndex(), 0);
    // Documents and ledger rows are totalled separately and then together: 1 200,00 + 250,00 = 1
    // 450,00.
    EXPECT_EQ(list->SummaryText(), U("Dowodów w 2026 r.: 1, razem 1 200,00 zł (KPiR - pozostałe przychody, bez VAT). "
                                     "Zapisy w KPiR bez dowodu (np. z poprzedniego programu): 1, razem 250,00 zł; "
                                     "łącznie 1 450,00 zł."));
    list->OpenFocusedRow();
    EXPECT_TRUE(editorOpened);
}

TEST_F(OtherRevenueWindowsTest, DeletingAsksFirst)
{
    Saved("PP/1/2026", QDate(2026, 3, 5));
    auto list = OpenList();
    {
        // Answers each dialog with No for as long as the scope lives. The inner block ends it
        // before the Yes runner below takes over.
        TAppModalRunnerScope no([](QDialog&) { return int(mrNo); });
        list->DeleteClick();
    }
    EXPECT_EQ(list->Revenues().size(), 1);
    {
        TAppModalRunnerScope yes([](QDialog&) { return int(mrYes); });
        list->DeleteClick();
    }
    EXPECT_TRUE(list->Revenues().isEmpty());
    EXPECT_EQ(list->StatusText(), U("Usunięto przychód PP/1/2026."));
    EXPECT_EQ(list->SummaryText(), U("Brak pozostałych przychodów w 2026 r. - dodaj dowód przyciskiem Dodaj (np. "
                                     "odszkodowanie z ubezpieczenia)."));
    auto readOnly = OpenList(false);
    EXPECT_FALSE(readOnly->AddRevenueButton()->isEnabled());
}

// Saves one picture of the list and one of the editor and compares nothing, so a change in layout
// doesn't fail here.
TEST_F(OtherRevenueWindowsTest, Pictures)
{
    Saved("PP/1/2026", QDate(2026, 3, 5));
    auto list = OpenList();
    list->show();
    SaveSnapshot(list.get(), U("other-revenues"));
    TfrmOtherRevenue editor;
    editor.Initialize(Repo.get(), list->Revenues()[0], Company, true);
    editor.show();
    SaveSnapshot(&editor, U("other-revenue"));
}

} // namespace
} // namespace vendaro::test
