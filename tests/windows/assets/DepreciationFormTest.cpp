// The window of the monthly write-offs over a real database: periods, the
// whole year, previous-program records, generation, posting and its undo,
// and the statement.
#include "assets/FixedAssetTestSupport.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/print/PrintReport.h"
#include "windows/assets/DepreciationForm.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Fills just the fields that the ordering test looks at; amounts and state keep their defaults.
TDepreciationRecord Row(int year, int month, const char* name, bool previous = false)
{
    TDepreciationRecord r;
    r.Year = year;
    r.Month = month;
    r.AssetName = S(name);
    r.PreviousProgram = previous;
    return r;
}

// The transition into the program and the owners' split, when set.
class TTestCompanyData final : public IFixedAssetCompanyData {
public:
    void CreateSchema() override {}
    // An unset Transition is an invalid date, which stands for a company without a transition day.
    // Tests that need one set the field.
    QDate TransitionDate(int) override { return Transition; }
    QString OwnersText(int, const TDepreciationEntries&) override { return Owners; }
    QDate Transition;
    QString Owners;
};

// The fixture gives each test one company with one card, an administrator and a clerk. The
// repository shares FCompanyData with the tests, so a test can change the transition day or the
// owners' text after the repository is built.
class DepreciationWindow : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Fixed before anything is created, so the window's current month is March 2026 in every
        // test here.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        FCompanyData = std::make_shared<TTestCompanyData>();
        FAssets = std::make_unique<TInsertingRepository>(&FDb.Connection(), FCompanyData);
        FAssets->CreateSchema();
        // The company is saved first because the card needs its id; it is then read back, since
        // the form takes the whole TCompany.
        FCompanyId = SaveTestCompany(FDb.Connection(), S("Firma testowa"), S("5261040828"));
        FAssets->Companies().FindById(FCompanyId, FCompany);
        // 12 000,00 at 20% used in March 2025: 200,00 a month from April.
        TFixedAsset a = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 3, 10));
        a.InventoryNumber = S("ST/1");
        a.Name = S("Maszyna");
        a.KstSymbol = S("803");
        a.InitialValue = M("12000");
        a.Rate = M("20");
        FCardId = FAssets->Insert(a);
        FAdmin.Login = S("admin");
        FAdmin.IsAdmin = true;
        FClerk.Login = S("jan");
    }
    void TearDown() override
    {
        Clock::SetFixed(QDateTime());
        TWindowTest::TearDown();
    }
    std::unique_ptr<TfrmDepreciation> Form(const TUser& user, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmDepreciation>(nullptr, FAssets.get(), FCompany, user, canEdit);
        // Printed documents are collected in FPrinted instead of going to a printer. The lambda
        // holds the fixture's pointer, so a form must not outlive the fixture.
        form->SetPrinter([this](const TPrintDocument& d) { FPrinted << d; });
        return form;
    }

    // Declared before the repository, so it is destroyed after it; the repository works on this
    // database's connection.
    TTempDatabase FDb;
    std::shared_ptr<TTestCompanyData> FCompanyData;
    std::unique_ptr<TInsertingRepository> FAssets;
    int FCompanyId = 0;
    int FCardId = 0;
    TCompany FCompany;
    TUser FAdmin;
    TUser FClerk;
    QList<TPrintDocument> FPrinted;
};

} // namespace

TEST(DepreciationRows, OrderOfTheRows)
{
    // The April rows come before May whatever their names, and "Ąb" sorts next to "ab", not after
    // the plain letters. The two ST/2 names differ only in case, so the program's own record goes
    // before the previous program's one, although the input has them the other way round. The
    // asterisk marks the previous program's record in the result.
    TDepreciationRecords rows{Row(2025, 5, "b"), Row(2025, 4, "ST/2 Wiertarka", true), Row(2025, 4, "st/2 wiertarka"),
                              Row(2025, 4, "Ąb"), Row(2025, 4, "ab")};
    SortDepreciationRows(rows);
    QStringList names;
    for (const TDepreciationRecord& r : rows)
        names << r.AssetName + (r.PreviousProgram ? S("*") : QString());
    EXPECT_EQ(names, (QStringList{S("ab"), S("Ąb"), S("st/2 wiertarka"), S("ST/2 Wiertarka*"), S("b")}));
}

TEST_F(DepreciationWindow, OpensOnTheCurrentMonthUnlessGivenOneOfTheList)
{
    auto form = Form(FAdmin);
    EXPECT_EQ(form->Year(), 2026);
    EXPECT_EQ(form->Month(), 3);
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP ") + FCompany.FormattedNip() + u')');
    EXPECT_EQ(form->SummaryText(), S("Brak odpisów za 03.2026 - wygeneruj odpisy (do końca wybranego miesiąca)."));
    EXPECT_FALSE(form->PrintButton()->isEnabled());
    EXPECT_FALSE(form->Print());
    EXPECT_EQ(form->StatusText(), S("Brak odpisów za 03.2026 - nie ma czego drukować."));
    // This form was given no callback for entries, so the button is hidden. Execute below passes
    // one and the button appears. The form is never shown here, hence isVisibleTo and not
    // isVisible.
    EXPECT_FALSE(form->EntryButton()->isVisibleTo(form.get()));
    struct TCase {
        int Year;
        int Month;
        int ShownYear;
        int ShownMonth;
    };
    // Only 2025.07 is accepted. A wrong year or month drops the whole pair, not just the wrong
    // half: 2025 with month 0 or 13 opens on 03.2026, not on a month of 2025.
    for (const TCase& c : std::vector<TCase>{{2025, 7, 2025, 7}, {0, 5, 2026, 3}, {2025, 0, 2026, 3},
                                             {2025, 13, 2026, 3}, {2019, 5, 2026, 3}, {2028, 5, 2026, 3}}) {
        // Reset for each case, so a dialog that never opened fails the comparison instead of
        // passing on the values of the case before.
        int year = 0;
        int month = 0;
        bool entryShown = false;
        // Stands in for the modal loop. The state is copied out here because Execute gives the
        // caller no access to its dialog afterwards. The cast relies on Execute opening no other
        // dialog.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto& shown = static_cast<TfrmDepreciation&>(dialog);
            year = shown.Year();
            month = shown.Month();
            entryShown = shown.EntryButton()->isVisibleTo(&shown);
            return int(mrClose);
        });
        TfrmDepreciation::Execute(FAssets.get(), FCompany, FClerk, false, c.Year, c.Month, [] {});
        EXPECT_EQ(year, c.ShownYear) << c.Year << "." << c.Month;
        EXPECT_EQ(month, c.ShownMonth) << c.Year << "." << c.Month;
        EXPECT_TRUE(entryShown);
    }
}

TEST_F(DepreciationWindow, GeneratesMarksAndUndoesAndPrintsTheYear)
{
    auto form = Form(FAdmin);
    // Generation runs up to the end of the chosen month, so December produces April to December at
    // once, while the list shows December alone: 1 record.
    form->SetPeriod(2025, 12, false);
    ASSERT_TRUE(form->Generate());
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(S("Odpisy do 12.2025. ")));
    EXPECT_EQ(form->Records().size(), 1);
    // The whole year shows the 9 months from April, 9 x 200,00 = 1 800,00. May stays the selected
    // month under the whole-year view, and the marking below depends on it.
    form->SetPeriod(2025, 5, true);
    ASSERT_EQ(form->Records().size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(form->Records()[i].Month, 4 + i);
    EXPECT_EQ(form->SummaryText(),
              S("Odpisy za 2025 r.: 1 800,00 zł, w tym niekosztowe 0,00 zł; do zaksięgowania: 9 z 9."));
    // Marking takes the month of the combo only.
    ASSERT_TRUE(form->MarkPosted());
    EXPECT_EQ(form->StatusText(), S("Oznaczono jako zaksięgowane odpisy za 05.2025: 1."));
    EXPECT_TRUE(form->SummaryText().endsWith(S("do zaksięgowania: 8 z 9.")));
    // Row 0 is April, so row 1 is May, the month just marked.
    EXPECT_EQ(GridGetValue(form->View(), 1, 8).toString(), S("Zaksięgowany"));

    ASSERT_TRUE(form->Print());
    ASSERT_EQ(FPrinted.size(), 1);
    // A reference into FPrinted, so nothing may be printed again while it is in use; another
    // append could move the list's elements.
    const TPrintDocument& doc = FPrinted[0];
    EXPECT_TRUE(doc.Landscape);
    EXPECT_EQ(doc.Title, S("Odpisy amortyzacyjne"));
    EXPECT_EQ(doc.Subtitle, S("Firma testowa - rok 2025"));
    EXPECT_EQ(doc.Footer, S("Vendaro - Halvo Software"));
    const TPrintSection& section = doc.Sections[0];
    EXPECT_EQ(section.Columns[0].Caption, S("Miesiąc"));
    EXPECT_EQ(section.Pairs[0].Caption, S("Podatnik"));
    EXPECT_EQ(section.Rows[0].Cells[0], S("2025.04"));
    // In the whole-year print the first column is the month, so the total leaves it empty and puts
    // its label in the second.
    EXPECT_EQ(section.Totals[0].Cells[0], QString());
    EXPECT_EQ(section.Totals[0].Cells[1], S("Razem"));
    EXPECT_EQ(section.Totals[0].Cells[2], S("1 800,00"));
    SaveSnapshot(form.get(), S("depreciation_year"));
    TTempDir dir;
    const QString pdf = dir.Path() + S("/odpisy.pdf");
    TPrintReport report;
    report.Prepare(doc);
    // The document is exported and its text read back, which checks what reaches the page and not
    // only the model. This needs pdftotext on the path; if it can't be started, the wait below
    // fails.
    report.ExportToPdf(pdf);
    QProcess process;
    process.start(S("pdftotext"), {S("-layout"), pdf, S("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* expected : {"Odpisy amortyzacyjne", "Zestawienie odpisów amortyzacyjnych - rok 2025", "Podatnik",
                                 "Miesiąc", "2025.04", "Razem", "1 800,00", "Vendaro - Halvo Software"})
        EXPECT_TRUE(text.contains(S(expected))) << expected << "\n" << text.toStdString();

    // Undo with a reason; then the month is to post again.
    form->WholeYearCheck()->setChecked(false);
    // With the whole year switched off, the list holds May alone, so Records()[0] from here on is
    // the May record.
    form->UnlockReasonEdit()->setText(S("błędna kwota"));
    ASSERT_TRUE(form->UnmarkPosted());
    EXPECT_EQ(form->StatusText(), S("Cofnięto zaksięgowanie odpisów za 05.2025: 1."));
    // The reason is cleared after a successful undo, so it can't serve a second one by accident.
    // The second UnmarkPosted below is refused for that reason.
    EXPECT_TRUE(form->UnlockReasonEdit()->text().isEmpty());
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(S("Cofnięto zaksięgowanie odpisów amortyzacyjnych firmy %1 za 05.2025 (1 odpisów): "
                                "admin - błędna kwota")
                                  .arg(FCompanyId)));
    EXPECT_EQ(form->Records()[0].State, dsPending);
    EXPECT_FALSE(form->UnmarkPosted()); // without a reason
    EXPECT_TRUE(form->StatusIsError());

    // A posted month that the plan no longer gives: left as it is, reported in red.
    ASSERT_TRUE(form->MarkPosted());
    // At 24 000,00 the plan gives 24 000 x 20% / 12 = 400,00 a month, while the posted May record
    // holds 200,00. Generate still returns true and leaves that record alone; the difference shows
    // only in the status.
    FDb.Connection().ExecDirect(S("UPDATE srodek_trwaly SET wartosc_poczatkowa = 24000"));
    ASSERT_TRUE(form->Generate());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Records()[0].Amount, M("200"));
}

TEST_F(DepreciationWindow, PreviousProgramRecordsAndRights)
{
    TDepreciationRecord old;
    // May 2025 lies before this day, so the record saved below counts as one from the previous
    // program.
    FCompanyData->Transition = QDate(2025, 7, 1);
    old.Year = 2025;
    old.Month = 5;
    old.Amount = M("150");
    old.Accumulated = M("900");
    old.NetValue = M("11100");
    FAssets->SavePreviousDepreciation(FCardId, {old}, S("import"));
    auto form = Form(FClerk, false);
    // Nothing is generated in this test, so the imported record is the only row.
    form->SetPeriod(2025, 5, false);
    ASSERT_EQ(form->Records().size(), 1);
    EXPECT_EQ(GridGetValue(form->View(), 0, 8).toString(), S("z poprzedniego programu"));
    // The record counts in the total of 1 but not among those to post, hence 0 of 1.
    EXPECT_EQ(form->SummaryText(), S("Odpisy za 05.2025: 150,00 zł, w tym niekosztowe 0,00 zł; do zaksięgowania: 0 z 1. "
                                     "Z poprzedniego programu (przed dniem przejścia): 1."));
    ASSERT_TRUE(form->Print());
    const TPrintSection& section = FPrinted[0].Sections[0];
    // For a single month there is no month column: the asset comes first, and the label of the
    // total moves to the first cell.
    EXPECT_EQ(section.Columns[0].Caption, S("Środek trwały / WNiP"));
    EXPECT_EQ(section.Rows[0].Cells.last(), S("poprzedni program"));
    EXPECT_EQ(section.Totals[0].Cells[0], S("Razem"));
    EXPECT_EQ(section.Notes, S("Odpisy sprzed dnia przejścia - z poprzedniego programu (import), zaksięgowane w "
                               "tamtym programie."));
    EXPECT_EQ(FPrinted[0].Subtitle, S("Firma testowa - maj 2025"));
    EXPECT_FALSE(form->GenerateButton()->isEnabled());
    EXPECT_FALSE(form->PostButton()->isEnabled());
    // The method refuses as well, so the right to edit does not rest on the disabled button alone.
    EXPECT_FALSE(form->Generate());
    // The undo controls are hidden from the clerk, not just disabled; the administrator's form
    // below shows the reason field.
    EXPECT_FALSE(form->UnlockReasonEdit()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->UnpostButton()->isVisibleTo(form.get()));
    auto admin = Form(FAdmin);
    EXPECT_TRUE(admin->UnlockReasonEdit()->isVisibleTo(admin.get()));
    EXPECT_EQ(admin->OwnersText(), QString());
    // Partners: the split in the summary and on the print.
    FCompanyData->Owners = S("Anna 50% 75,00 zł, Jan 50% 75,00 zł");
    // The form has to load again to pick up the new owners' text, which was set on the shared
    // company data after the form was opened.
    form->LoadRecords();
    EXPECT_TRUE(form->SummaryText().endsWith(S(" Podział na wspólników: Anna 50% 75,00 zł, Jan 50% 75,00 zł.")));
    // The split comes first in the notes and the remark about the previous program follows it, so
    // neither replaces the other.
    EXPECT_TRUE(form->PrintDocument().Sections[0].Notes.startsWith(
        S("Podział odpisów na wspólników: Anna 50% 75,00 zł, Jan 50% 75,00 zł. Odpisy sprzed dnia przejścia")));
}

} // namespace vendaro::test
