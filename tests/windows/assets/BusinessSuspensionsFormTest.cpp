// The window of the company's business suspensions over a real database.
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/assets/BusinessSuspensionsForm.h"

#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Leaves the id and the company unset, so a caller that stores the period must set CompanyId
// itself. A null `to` stands for a suspension that still runs.
TBusinessSuspension Period(const QDate& from, const QDate& to)
{
    TBusinessSuspension s;
    s.SuspendedFrom = from;
    s.ResumedOn = to;
    return s;
}

// The repository works on FDb's connection through a pointer and the forms borrow the repository
// in turn, so the database has to outlive both. TearDown therefore drops the repository before the
// base class cleans up.
class BusinessSuspensionsWindow : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        FRepository = std::make_unique<TBusinessSuspensionRepository>(&FDb.Connection());
        FRepository->CreateSchema();
        const int id = SaveTestCompany(FDb.Connection(), QStringLiteral("Firma testowa"), QStringLiteral("5261040828"));
        // Read back by id so that FCompany carries the stored key, under which Stored() files its
        // periods and the form looks them up.
        TCompanyRepository(FDb.Connection()).FindById(id, FCompany);
    }
    void TearDown() override
    {
        FRepository.reset();
        TWindowTest::TearDown();
    }
    // Writes past the form, straight through the repository, for tests that need a period before
    // the window opens. The id returned is the one Save put into the record.
    int Stored(const QDate& from, const QDate& to)
    {
        TBusinessSuspension s = Period(from, to);
        s.CompanyId = FCompany.Id;
        FRepository->Save(s, QStringLiteral("anna"));
        return s.Id;
    }

    TTempDatabase FDb;
    std::unique_ptr<TBusinessSuspensionRepository> FRepository;
    TCompany FCompany;
};

} // namespace

TEST(BusinessSuspensionMonths, TheMonthsWithoutDepreciation)
{
    struct TCase {
        QDate From;
        QDate To;
        const char* Text;
    };
    // The free months run from the month after the suspension day through the month of resumption.
    // From 2 to 30 March no month is left, while 31 March to 1 April already gives April. A start
    // on the 1st does not free its own month, and 15 December moves on to January of the next
    // year.
    for (const TCase& c : std::vector<TCase>{{QDate(2026, 3, 2), QDate(2026, 3, 30), "(żaden miesiąc)"},
                                             {QDate(2026, 3, 1), QDate(2026, 4, 30), "04.2026"},
                                             {QDate(2026, 3, 31), QDate(2026, 4, 1), "04.2026"},
                                             {QDate(2026, 3, 15), QDate(2026, 6, 10), "04.2026 - 06.2026"},
                                             {QDate(2026, 12, 15), QDate(), "od 01.2027 (trwa)"}})
        EXPECT_EQ(SuspensionMonthsText(Period(c.From, c.To)), QString::fromUtf8(c.Text));
}

TEST_F(BusinessSuspensionsWindow, SavesChangesAndDeletesPeriods)
{
    // The last argument is the right to change periods. The view-only test below passes false and
    // is refused on saving.
    TfrmBusinessSuspensions form(nullptr, FRepository.get(), FCompany, QStringLiteral("anna"), true);
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Firma testowa (NIP ") + FCompany.FormattedNip() + u')');
    // No suspension day: the store's message, the fields kept.
    form.NotesEdit()->setText(QStringLiteral("wpis CEIDG"));
    EXPECT_FALSE(form.SavePeriod());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.NotesEdit()->text(), QStringLiteral("wpis CEIDG"));
    form.FromEdit()->SetDate(QDate(2026, 3, 15));
    // Asserted, because the lines below read row 0 of the list.
    ASSERT_TRUE(form.SavePeriod());
    EXPECT_TRUE(form.PeriodsChanged());
    EXPECT_EQ(form.StatusText(), QString::fromUtf8("Zapisano zawieszenie od 15.03.2026 (trwa) - bez odpisów: od 04.2026 (trwa)."));
    ASSERT_EQ(form.Items().size(), 1);
    EXPECT_TRUE(GridGetValue(form.View(), 0, 2).toString().isEmpty()); // an open period: no resumption
    // A successful save empties the fields for the next entry, unlike the refused one above, which
    // kept the note.
    EXPECT_TRUE(form.NotesEdit()->text().isEmpty());

    // Loads row 0 into the fields and ties the next save to it. The list still holding one item
    // afterwards shows that the period was changed and not added again.
    ASSERT_TRUE(form.EditPeriod(0));
    EXPECT_EQ(form.FromEdit()->Date(), QDate(2026, 3, 15));
    form.ToEdit()->SetDate(QDate(2026, 6, 10));
    ASSERT_TRUE(form.SavePeriod());
    ASSERT_EQ(form.Items().size(), 1);
    EXPECT_EQ(form.Items()[0].ResumedOn, QDate(2026, 6, 10));
    EXPECT_EQ(GridGetValue(form.View(), 0, 3).toString(), QStringLiteral("04.2026 - 06.2026"));
    SaveSnapshot(&form, QStringLiteral("business_suspensions"));

    ASSERT_TRUE(form.DeletePeriod(0));
    EXPECT_EQ(form.StatusText(), QString::fromUtf8("Usunięto zawieszenie od 15.03.2026 do 10.06.2026."));
    EXPECT_TRUE(form.Items().isEmpty());
    // The list is empty now, so index 0 is out of range and has to be refused with false.
    EXPECT_FALSE(form.DeletePeriod(0));
}

TEST_F(BusinessSuspensionsWindow, ViewOnlyAndClosingWithoutChanges)
{
    // Stored before the form is built, because the grid is read below without a call to LoadItems.
    const int id = Stored(QDate(2026, 3, 2), QDate(2026, 3, 30));
    TfrmBusinessSuspensions form(nullptr, FRepository.get(), FCompany, QStringLiteral("jan"), false);
    EXPECT_EQ(GridGetValue(form.View(), 0, 3).toString(), QString::fromUtf8("(żaden miesiąc)"));
    for (QWidget* w : std::initializer_list<QWidget*>{form.FromEdit(), form.ToEdit(), form.NotesEdit(),
                                                      form.SaveButton(), form.DeleteButton(), form.NewButton()})
        EXPECT_FALSE(w->isEnabled());
    // Loading with an id also selects the row of that period, here the only one.
    form.LoadItems(id);
    EXPECT_EQ(form.SelectedIndex(), 0);
    // Without the right to change, a period can still be brought into the fields for reading. Only
    // saving and deleting are refused.
    ASSERT_TRUE(form.EditPeriod(form.SelectedIndex()));
    EXPECT_EQ(form.FromEdit()->Date(), QDate(2026, 3, 2));
    // Called directly, past the disabled button, so the form has to check the right by itself.
    EXPECT_FALSE(form.SavePeriod());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Brak prawa zmian."));
    EXPECT_FALSE(form.DeletePeriod(0));

    // Answers the modal window at once, as nobody is there to close it. Execute gets the right to
    // change here, so its false comes from the absence of changes and not from a missing right.
    TAppModalRunnerScope runner([](QDialog&) { return int(mrClose); });
    EXPECT_FALSE(TfrmBusinessSuspensions::Execute(FRepository.get(), FCompany, QStringLiteral("anna"), true));
}

} // namespace vendaro::test
