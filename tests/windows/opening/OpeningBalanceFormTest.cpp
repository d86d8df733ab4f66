// The opening data window on a real SQLite file: what its tabs show and
// enable in each state of the opening data (nothing stored, a transition on
// 1 January, 1 July 2025 with earlier turnovers), without the edit right,
// without invoices, with one owner and none, the store's refusals in the
// status line, the editors it opens by button, Enter and double click, and
// its look at 100 % and 150 % (pictures with VENDARO_SNAPSHOT_DIR set).
#include "base/Clock.h"
#include "base/Format.h"
#include "core/users/User.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/opening/AnnualTurnoverForm.h"
#include "windows/opening/OpeningBalanceForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QWindow>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by the namespace of the argument's type, so the overload has to live
// where QString does. With it a failed comparison shows readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
// Takes the plain form with a dot, such as "30000.55". Texts typed into the window use spaces and
// a comma instead.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first field of the first row; "(null)" for NULL.
QString Value(TDbConnection& c, const QString& sql)
{
    // A query without rows gives "(brak)", which keeps a missing row apart from a stored NULL.
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? U("(brak)") : (q.Field(0).IsNull() ? U("(null)") : q.Field(0).AsString());
}

const QString kSaveDayFirst = U("Najpierw zapisz dzień przejścia (zakładka Dzień przejścia i VAT).");
const QString kReadOnly = U("Brak prawa zmian - dane początkowe tylko do podglądu.");

// One company in a temporary database with the three repositories the window works on. The window
// is not opened in SetUp: it reads its data when it is created, so each test first stores the
// state it needs and then calls Open.
class OpeningBalanceFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The fixed time appears in the "saved by" texts, and the year 2026 decides which year is
        // proposed when nothing is stored.
        Clock::SetFixed(QDateTime(QDate(2026, 6, 3), QTime(11, 30)));
        TCompanyRepository companies(Db.Connection());
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        // Comes before the invoice repository, which takes the company's id in its constructor.
        companies.Save(Company);
        Opening = std::make_unique<TOpeningBalanceRepository>(&Db.Connection());
        Opening->CreateSchema();
        Invoices = std::make_unique<TInvoiceRepository>(&Db.Connection(), Company.Id);
        Invoices->CreateSchema();
        Advances = TPitAdvanceRepository::Create(&Db.Connection());
        Advances->CreateSchema();
    }
    void TearDown() override
    {
        // The repositories hold pointers to the connection of Db, so they are released while it is
        // still there.
        Advances.reset();
        Invoices.reset();
        Opening.reset();
        TWindowTest::TearDown();
    }
    // Stores an owner together with PIT settings for one year. The year has to match the
    // transition when a test looks at advances, because the periods to fill in depend on that
    // year's settings: monthly gives one row per month, quarterly one per quarter.
    int AddOwner(const char* last, int year = 2026, TAdvancePeriod period = apMonthly, const char* share = "100")
    {
        TOwner owner = TOwner::Make(Company.Id, M(share));
        owner.FirstName = U("Anna");
        owner.LastName = U(last);
        Advances->Ledger().Owners().Save(owner);
        TPitSettings s = NewPitSettings(Company.Id, owner.Id, year);
        s.AdvancePeriod = period;
        // The settings are saved as if on 2 January of their own year, not on the fixed day of the
        // test.
        Advances->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 2), QTime(9, 0))));
        return owner.Id;
    }
    void Transition(const QDate& day)
    {
        TOpeningBalance balance;
        // The result is ignored on purpose: with a stored row the call changes that row and keeps
        // its other values, and without one the balance stays at its defaults. That is why the
        // company id is set afterwards in both cases.
        Opening->Find(Company.Id, balance);
        balance.CompanyId = Company.Id;
        balance.TransitionDate = day;
        Opening->Save(balance, U("jnowak"));
    }
    TAnnualTurnover Turnover(int year, const char* sales)
    {
        // The same amount goes into both sums, as these tests do not tell them apart.
        TAnnualTurnover t = TAnnualTurnover::Make(Company.Id, year, M(sales), M(sales));
        Opening->SaveTurnover(t, U("jnowak"));
        return t;
    }
    // The window only borrows the repositories, so it must be gone before TearDown. Passing false
    // for withInvoices hands it a null repository, the case of a database without invoice
    // numbering.
    std::unique_ptr<TfrmOpeningBalance> Open(bool canEdit = true, bool canDelete = true, bool withInvoices = true)
    {
        return std::make_unique<TfrmOpeningBalance>(nullptr, Opening.get(), withInvoices ? Invoices.get() : nullptr,
                                                    Company, U("jnowak"), canEdit, Advances.get(), canDelete);
    }
    // The controls that are switched as one group by the transition day and the edit right. The
    // delete button is left out because it also depends on whether a ledger state is stored.
    static QList<QWidget*> LedgerControls(const TfrmOpeningBalance& form)
    {
        QList<QWidget*> controls{form.LedgerSalesEdit(),    form.LedgerOtherEdit(),   form.LedgerGoodsEdit(),
                                 form.LedgerIncidentalEdit(), form.LedgerSalariesEdit(), form.LedgerOtherCostsEdit(),
                                 form.LedgerResearchEdit(), form.SaveLedgerButton()};
        for (TAppNumberEdit* edit : form.LedgerRateEdits())
            controls << edit;
        return controls;
    }
    static bool AllEnabled(const QList<QWidget*>& controls, bool enabled)
    {
        // Every control must match: a group that is partly enabled gives false for either expected
        // value.
        return std::all_of(controls.begin(), controls.end(), [enabled](QWidget* w) { return w->isEnabled() == enabled; });
    }

    TTempDatabase Db;
    TCompany Company;
    std::unique_ptr<TOpeningBalanceRepository> Opening;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPitAdvanceRepository> Advances;
};

TEST_F(OpeningBalanceFormTest, TheWindowInEachStateOfTheOpeningData)
{
    // The settings are for 2025, so the owner has periods to fill in once the transition moves to
    // July of that year.
    AddOwner("Nowak", 2025);
    // An empty BalanceInfo means that the balance is stored; the loop then checks the start and
    // end of the text and the date field instead of the whole wording.
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        QString BalanceInfo;
        QString LedgerInfo;
        bool LedgerEnabled;
        QString AdvanceInfo;
        bool AdvanceWarning;
        int ProposedYear;
    };
    // The cases share one database and build on each other, so their order matters: the third
    // replaces the transition day set by the second. It also stores 2024 and 2023, which leaves
    // 2022 as the proposed year. Its six periods are January to June 2025 for an owner with
    // monthly advances.
    const std::vector<TCase> cases{
        {"nic", [] {},
         U("Dane początkowe nie są zapisane - program prowadzi firmę od początku działalności albo od początku roku."),
         kSaveDayFirst, false, kSaveDayFirst, false, 2025},
        {"1 stycznia", [&] { Transition(QDate(2026, 1, 1)); }, {},
         U("Przejście 1 stycznia - KPiR roku 2026 prowadzi program od początku roku, stanu nie wpisuje się."), false,
         U("Przejście 1 stycznia - zaliczki roku 2026 liczy program od początku roku."), false, 2025},
        {"1 lipca 2025",
         [&] {
             Transition(QDate(2025, 7, 1));
             Turnover(2024, "100000");
             Turnover(2023, "90000");
         },
         {}, U("Sumy z dotychczasowej księgi od 1.01.2025 do 30.06.2025 (dzień przed przejściem). Stan nie jest "
               "zapisany."),
         true,
         U("Do wpisania z poprzedniego programu: 6 z 6 okresów sprzed przejścia. Bez nich program liczy te okresy sam "
           "ze stanu KPiR i zaliczki poprzednie nie zgodzą się z wpłatami."),
         true, 2022},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Has to precede Open, because the window shows what was stored when it was created.
        c.Setup();
        auto form = Open();
        EXPECT_EQ(form->TitleText(), U("Dane początkowe"));
        EXPECT_EQ(form->SubtitleText(), U("Kowalski - przejście do programu w trakcie roku"));
        if (!c.BalanceInfo.isEmpty()) {
            EXPECT_EQ(form->BalanceInfoLabel()->text(), c.BalanceInfo);
            EXPECT_TRUE(form->TransitionDateEdit()->IsEmpty());
        } else {
            EXPECT_TRUE(form->BalanceInfoLabel()->text().startsWith(U("Zapisano: przejście ")));
            EXPECT_TRUE(form->BalanceInfoLabel()->text().endsWith(U(", nadwyżka VAT 0 zł (jnowak, 3.06.2026 11:30).")));
            EXPECT_EQ(form->TransitionDateEdit()->Date(), form->Balance().TransitionDate);
        }
        EXPECT_EQ(form->LedgerInfoLabel()->text(), c.LedgerInfo);
        EXPECT_TRUE(AllEnabled(LedgerControls(*form), c.LedgerEnabled));
        EXPECT_EQ(form->AdvanceInfoLabel()->text(), c.AdvanceInfo);
        EXPECT_EQ(form->AdvanceInfoIsWarning(), c.AdvanceWarning);
        EXPECT_EQ(form->Tabs()->count(), 5);
        QList<int> offered;
        // Stands in for the editor window. It notes the proposed year and returns false, as a
        // cancelled editor would, so AddTurnover reports false and the next case starts with the
        // same rows.
        form->TurnoverEditor = [&](TAnnualTurnover& t) {
            offered << t.Year;
            return false;
        };
        EXPECT_FALSE(form->AddTurnover());
        EXPECT_EQ(offered, QList<int>{c.ProposedYear});
    }
    // 1 July 2025: the part of the transition year.
    auto form = Open();
    ASSERT_EQ(form->Turnovers().size(), 2);
    form->TurnoverEditor = [&](TAnnualTurnover& t) {
        // The real editor is used here without being shown, so its own checks and its save run.
        // The copy back into t tells the window which year was stored.
        TfrmAnnualTurnover editor(nullptr, Opening.get(), t, U("jnowak"), true);
        // Replaces the proposed 2022 by the year of the transition itself, which is accepted as
        // its part before 1 July.
        editor.YearEdit()->setValue(2025);
        editor.SalesEdit()->setText(U("40 000,00"));
        const bool saved = editor.Save();
        t = editor.Turnover();
        return saved;
    };
    ASSERT_TRUE(form->AddTurnover());
    EXPECT_EQ(form->StatusText(), U("Zapisano obroty roku 2025."));
    ASSERT_EQ(form->Turnovers().size(), 3);
    // Newest year first: 2025 is row 0 and carries the note about the partial year, while 2024 in
    // row 1 is a full year and has none.
    EXPECT_EQ(GridGetValue(form->TurnoverView(), 0, 1).toInt(), 2025);
    EXPECT_EQ(GridGetValue(form->TurnoverView(), 0, 5).toString(), U("niepełny rok - do dnia przejścia"));
    EXPECT_TRUE(GridGetValue(form->TurnoverView(), 1, 5).toString().isEmpty());
    EXPECT_TRUE(GridGetValue(form->TurnoverView(), 0, 4).isNull());
    // The selection must move to the row just saved.
    EXPECT_EQ(form->Turnovers()[form->SelectedTurnoverIndex()].Year, 2025);
}

TEST_F(OpeningBalanceFormTest, SavingTheDayTheSurplusAndTheLedgerState)
{
    AddOwner("Nowak", 2025);
    auto form = Open();
    form->TransitionDateEdit()->SetDate(QDate(2025, 7, 1));
    // Not a whole number of złoty, so the save must be refused. The ledger fields further down do
    // accept grosze.
    form->CarryForwardEdit()->setText(U("1 250,50"));
    EXPECT_FALSE(form->SaveBalance());
    EXPECT_EQ(form->StatusText(), U("Nadwyżkę VAT do przeniesienia podaj w pełnych złotych (jak P_62 w deklaracji)."));
    EXPECT_TRUE(form->StatusIsError());
    // Nothing reloaded: the typed values stay.
    EXPECT_EQ(form->CarryForwardEdit()->text(), U("1 250,50"));
    EXPECT_FALSE(form->Balance().IsStored());
    form->CarryForwardEdit()->setText(U("1250"));
    ASSERT_TRUE(form->SaveBalance());
    EXPECT_EQ(form->StatusText(), U("Zapisano dane początkowe: przejście ") + form->Balance().Text() + U("."));
    EXPECT_EQ(form->Balance().VatCarryForward, M("1250"));
    // The stored day opens the ledger fields at once, in the same window. Delete stays off, since
    // there is no ledger state to remove yet.
    EXPECT_TRUE(AllEnabled(LedgerControls(*form), true));
    EXPECT_FALSE(form->DeleteLedgerButton()->isEnabled());

    form->LedgerSalesEdit()->setText(U("120 000"));
    form->LedgerOtherCostsEdit()->setText(U("30 000,55"));
    // The edits follow the order of the captions listed below: 17, 15, 14, 12.5, 12, 10 and then
    // 8.5, which makes index 6. The check by RateAmount confirms that the amount landed on the
    // right rate.
    form->LedgerRateEdits()[6]->setText(U("5000")); // 8,5 %
    ASSERT_TRUE(form->SaveLedger());
    EXPECT_EQ(form->StatusText(), U("Zapisano stan KPiR roku 2025."));
    EXPECT_EQ(form->Ledger().SalesRevenue, M("120000"));
    EXPECT_EQ(form->Ledger().OtherCosts, M("30000.55"));
    EXPECT_EQ(form->Ledger().RateAmount(M("8.5")), M("5000"));
    EXPECT_TRUE(form->LedgerInfoLabel()->text().endsWith(U(" Zapisano: jnowak, 3.06.2026 11:30.")));
    EXPECT_TRUE(form->DeleteLedgerButton()->isEnabled());
    QStringList captions;
    // The search is limited to the group of rates, so a caption elsewhere in the window cannot
    // satisfy the check.
    for (QLabel* label : form->findChild<QWidget*>(QStringLiteral("grpLedgerRates"))->findChildren<QLabel*>())
        captions << label->text();
    for (const char* rate : {"17%:", "15%:", "14%:", "12,5%:", "12%:", "10%:", "8,5%:", "5,5%:", "3%:", "2%:"})
        EXPECT_TRUE(captions.contains(U(rate))) << rate;

    // The delete asks; "Nie" keeps it, "Usuń" removes it.
    QStringList asked;
    int answer = mrNo;
    // The answer is captured by reference, so changing the variable between the two calls changes
    // what the next dialog returns. The caption of the yes button is recorded too, because it must
    // name the action.
    TAppModalRunnerScope dialogs([&](QDialog& dialog) {
        if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
            asked << shown->Options().EffectiveTitle() + U(": ") + shown->Options().Message + U(" [") +
                         shown->Options().Captions[dbYes] + U("]");
        return answer;
    });
    // Refusing must leave the stored state alone, and the method reports false just as it would
    // for a failed delete.
    EXPECT_FALSE(form->AskDeleteLedger());
    EXPECT_TRUE(form->Ledger().IsStored());
    answer = mrYes;
    ASSERT_TRUE(form->AskDeleteLedger());
    EXPECT_EQ(asked.last(), U("Dane początkowe: Usunąć stan KPiR z danych początkowych? Sumy od początku roku "
                              "przestaną go obejmować. [Usuń]"));
    EXPECT_EQ(form->StatusText(), U("Usunięto stan KPiR."));
    EXPECT_FALSE(form->Ledger().IsStored());
    // The fields are reloaded after the delete, so the old 120 000 must not remain on screen.
    EXPECT_EQ(form->LedgerSalesEdit()->text(), U("0,00"));
}

TEST_F(OpeningBalanceFormTest, WithoutTheRightsEverythingIsShownAndNothingChanged)
{
    AddOwner("Nowak", 2025);
    Transition(QDate(2025, 7, 1));
    // A turnover, a ledger state and a series are all stored before the window opens. Otherwise
    // the delete and edit buttons could be disabled simply because there is nothing to act on, and
    // the test would not be about rights.
    const TAnnualTurnover stored = Turnover(2024, "100000");
    TLedgerOpening ledger = TLedgerOpening::Make(Company.Id, 2025);
    ledger.SalesRevenue = M("1000");
    Opening->SaveLedgerOpening(ledger, U("jnowak"));
    Invoices->EnsureDefaultSeries();
    auto form = Open(false, false);
    EXPECT_EQ(form->StatusText(), U("Tylko podgląd - nie masz prawa zmiany danych początkowych."));
    const QList<QWidget*> locked{form->TransitionDateEdit(), form->CarryForwardEdit(), form->SaveBalanceButton(),
                                 form->AddSeriesButton(),     form->AddTurnoverButton(), form->DeleteTurnoverButton(),
                                 form->DeleteLedgerButton()};
    EXPECT_TRUE(AllEnabled(locked, false));
    EXPECT_TRUE(AllEnabled(LedgerControls(*form), false));
    // Both edit buttons stay enabled without the right, because they are also the way to view a
    // row.
    EXPECT_TRUE(form->EditTurnoverButton()->isEnabled());
    EXPECT_TRUE(form->EditSeriesButton()->isEnabled());
    // Calls the methods directly, past the disabled buttons, to show that each one checks the
    // right itself.
    EXPECT_FALSE(form->SaveBalance());
    EXPECT_EQ(form->StatusText(), kReadOnly);
    EXPECT_FALSE(form->SaveLedger());
    EXPECT_EQ(form->StatusText(), kReadOnly);
    EXPECT_FALSE(form->DeleteSelectedTurnover());
    // Deleting hangs on its own level, so the message names that level and not the general lack of
    // edit rights.
    EXPECT_EQ(form->StatusText(), PermissionDeniedMessage(upDelete));
    EXPECT_FALSE(form->DeleteLedger());
    EXPECT_FALSE(form->AddTurnover());
    EXPECT_FALSE(form->AddSeries());
    EXPECT_EQ(Opening->GetTurnovers(Company.Id).size(), 1);

    // The default editors open read-only.
    QStringList opened;
    // No editor is replaced here, so the window creates its own one and this callback receives it.
    // Any other dialog is noted by its object name, which would break the comparison of the list
    // below.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* turnover = qobject_cast<TfrmAnnualTurnover*>(&dialog)) {
            opened << U("obroty ") + turnover->TitleText() + (turnover->SaveButton()->isEnabled() ? U(" zmiana") : U(" podgląd"));
            EXPECT_EQ(turnover->StatusText(), U("Brak prawa zmian - obroty tylko do podglądu."));
            EXPECT_FALSE(turnover->Save());
        } else {
            opened << dialog.objectName();
        }
        return int(mrCancel);
    });
    // False because nothing was changed; the editor itself did open, as the recorded title shows.
    EXPECT_FALSE(form->EditSelectedTurnover());
    EXPECT_EQ(opened, QStringList{U("obroty Obroty roku 2024 podgląd")});
    TAnnualTurnover back;
    ASSERT_TRUE(Opening->FindTurnover(Company.Id, 2024, back));
    EXPECT_EQ(back.SalesGross, stored.SalesGross);
}

TEST_F(OpeningBalanceFormTest, TheSeriesTabWithAndWithoutInvoices)
{
    Transition(QDate(2025, 7, 1));
    // With a null invoice repository the tab explains itself by a text and offers nothing, while
    // the window still opens.
    auto bare = Open(true, true, false);
    EXPECT_EQ(bare->SeriesInfoLabel()->text(), U("Numeracja faktur jest dostępna w bazach SQL Server i SQLite."));
    EXPECT_EQ(GridRowCount(bare->SeriesView()), 0);
    EXPECT_FALSE(bare->AddSeriesButton()->isEnabled());
    EXPECT_FALSE(bare->EditSeriesButton()->isEnabled());
    EXPECT_FALSE(bare->AddSeries());

    auto form = Open();
    // The counters are shown for the transition day, not for the current day of the test.
    EXPECT_TRUE(form->SeriesInfoLabel()->text().startsWith(U("Liczniki numeracji na 1.07.2025. Gdy faktury")));
    QList<TInvoiceSeries> offered;
    QList<QDate> days;
    // Does the work of the series editor, including both saves. The window only learns from the
    // returned true that it has to reload, and it finds the new row by itself. The series is
    // recorded before the changes, so the checks below see the proposed defaults.
    form->SeriesEditor = [&](TInvoiceSeries& series, const QDate& day) {
        offered << series;
        days << day;
        series.Symbol = U("FX");
        series.Name = U("Faktury eksportowe");
        Invoices->SaveSeries(series);
        // With 41 as the last number on 1 July 2025, the pattern {NR}/{RRRR} must give 42/2025 as
        // the next one, which the grid shows two checks further on.
        Invoices->SetLastNumber(series, day, 41);
        return true;
    };
    ASSERT_TRUE(form->AddSeries());
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].Pattern, U("{NR}/{RRRR}"));
    EXPECT_EQ(offered[0].Period, npYearly);
    EXPECT_EQ(offered[0].Kind, ikVat);
    EXPECT_TRUE(offered[0].Active);
    EXPECT_EQ(days, QList<QDate>{QDate(2025, 7, 1)});
    EXPECT_EQ(form->StatusText(), U("Zapisano serię FX."));
    const int row = form->SelectedSeriesIndex();
    ASSERT_GE(row, 0);
    EXPECT_EQ(form->Series()[row].Symbol, U("FX"));
    EXPECT_EQ(GridGetValue(form->SeriesView(), row, 6).toInt(), 41);
    EXPECT_EQ(GridGetValue(form->SeriesView(), row, 7).toString(), U("42/2025"));
    // Enter on the grid opens the focused series.
    form->SeriesEditor = [&](TInvoiceSeries& series, const QDate&) {
        offered << series;
        return false;
    };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the grid, so the test needs neither a visible window nor keyboard focus.
    QCoreApplication::sendEvent(form->SeriesView(), &enter);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1].Symbol, U("FX"));
}

TEST_F(OpeningBalanceFormTest, TheAdvancesOfTheOwners)
{
    // A transition on 1 April leaves January to March to be filled in: three periods for a monthly
    // owner, one for a quarterly one.
    Transition(QDate(2026, 4, 1));
    {
        // Each stage has its own scope and window, because the owners are added behind the
        // window's back and a new one is needed to see them.
        auto none = Open();
        EXPECT_EQ(none->AdvanceInfoLabel()->text(), U("Firma nie ma właściciela - dodaj go w kartotece właścicieli "
                                                      "(ustawienia podatku dochodowego)."));
        EXPECT_TRUE(none->AdvanceInfoIsWarning());
        EXPECT_FALSE(none->AdvanceOwnerCombo()->isEnabled());
        EXPECT_FALSE(none->EditAdvanceButton()->isEnabled());
    }
    const int first = AddOwner("Nowak", 2026, apMonthly, "50");
    {
        auto one = Open();
        // With a single owner there is nothing to choose, so the box shows the name but stays
        // disabled.
        EXPECT_FALSE(one->AdvanceOwnerCombo()->isEnabled());
        EXPECT_EQ(one->AdvanceOwnerCombo()->currentText(), U("Nowak Anna"));
        EXPECT_EQ(one->AdvanceInfoLabel()->text(),
                  U("Do wpisania z poprzedniego programu: 3 z 3 okresów sprzed przejścia. Bez nich program liczy te "
                    "okresy sam ze stanu KPiR i zaliczki poprzednie nie zgodzą się z wpłatami."));
        EXPECT_TRUE(one->AdvanceInfoIsWarning());
        EXPECT_EQ(GridGetValue(one->AdvanceView(), 0, 6).toString(), U("brak - wpisz z poprzedniego programu"));
        EXPECT_TRUE(GridGetValue(one->AdvanceView(), 0, 3).isNull());
    }
    AddOwner("Zieliński", 2026, apQuarterly, "50");
    auto form = Open();
    EXPECT_TRUE(form->AdvanceOwnerCombo()->isEnabled());
    // Declared outside the loop because the editor captures it by reference. On each pass it
    // compares the period it was given with the row the loop has just focused.
    int month = 1;
    form->AdvanceEditor = [&](TPitAdvance& advance) {
        EXPECT_EQ(advance.PeriodMonth, month);
        // Assigning the stored advance back hands the window the saved values, not the ones it
        // offered.
        advance = Advances->SavePrevious(advance.OwnerId, advance.PeriodMonth, M("300"), Money(), QDate(), U("jnowak"));
        return true;
    };
    for (month = 1; month <= 3; ++month) {
        // Rows follow the periods from January, so month 1 is row 0.
        ASSERT_TRUE(GridFocusRecord(form->AdvanceView(), month - 1));
        if (month == 2) {
            // A double click opens the focused period as the button does.
            emit form->AdvanceView()->doubleClicked(form->AdvanceView()->currentIndex());
        } else {
            ASSERT_TRUE(form->EditSelectedAdvance());
        }
        // The month is padded to two digits, so month 1 reads 01.2026. For the double click, which
        // returns nothing, this text is the proof that the editor ran.
        EXPECT_EQ(form->StatusText(), Format(U("Zapisano zaliczkę PIT za %s z poprzedniego programu."),
                                             QStringLiteral("%1.2026").arg(month, 2, 10, QLatin1Char('0'))));
        EXPECT_EQ(form->Advances()[form->SelectedAdvanceIndex()].PeriodMonth, month);
    }
    EXPECT_EQ(form->AdvanceInfoLabel()->text(), U("Wpisano wszystkie okresy sprzed przejścia (3). Przelicz zaliczki w "
                                                  "oknie Zaliczki PIT - pierwszy okres z programu uwzględni je jako "
                                                  "zaliczki poprzednie."));
    EXPECT_FALSE(form->AdvanceInfoIsWarning());
    EXPECT_EQ(GridGetValue(form->AdvanceView(), 2, 6).toString(), U("z poprzedniego programu"));
    // Only the first owner received rows; saving for one must not touch the other.
    EXPECT_EQ(Advances->GetAdvances(first, 2026).size(), 3);
    // The quarterly partner: one quarter, shown by its period text.
    form->AdvanceOwnerCombo()->setCurrentIndex(1);
    ASSERT_EQ(form->Advances().size(), 1);
    EXPECT_EQ(GridGetValue(form->AdvanceView(), 0, 1).toString(), U("I kwartał 2026"));
}

TEST_F(OpeningBalanceFormTest, TheTurnoverWindow)
{
    Transition(QDate(2025, 7, 1));
    const TAnnualTurnover stored = Turnover(2024, "100000");
    // The window cannot work without its repository and must refuse in the constructor, before
    // anything is shown.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TfrmAnnualTurnover(nullptr, nullptr, TAnnualTurnover(), U("a"), true); }),
              U("Okno obrotów wymaga repozytorium danych początkowych."));
    struct TCase {
        int Year;
        const char* Sales;
        bool TaxReturn;
        QString Error;
    };
    // In turn: a year already stored, a year after the transition, a negative amount, and a valid
    // year that is saved. Each year except the last must leave the table as it was.
    const std::vector<TCase> cases{
        {2024, "5", false, U("Obroty roku 2024 są już wpisane - zmień je.")},
        {2026, "5", false, U("Obroty roku 2026 prowadzi program (przejście 1.07.2025) - wpisuje się tylko lata sprzed "
                             "przejścia.")},
        {2022, "-1", false, U("Sprzedaż brutto nie może być ujemna.")},
        {2022, "5000", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Year);
        // Year 0 marks a new turnover: the title is the general one and the year field starts at
        // 2025, where it can be changed.
        TfrmAnnualTurnover form(nullptr, Opening.get(), TAnnualTurnover::Make(Company.Id, 0, {}, {}), U("jnowak"), true);
        EXPECT_EQ(form.TitleText(), U("Obroty roku sprzed przejścia"));
        EXPECT_EQ(form.SubtitleText(), U("Dane początkowe firmy"));
        EXPECT_EQ(form.YearEdit()->value(), 2025);
        EXPECT_FALSE(form.TaxReturnEdit()->isEnabled());
        form.YearEdit()->setValue(c.Year);
        form.SalesEdit()->setText(U(c.Sales));
        // Filled in although the field is disabled, to prove that the check box decides what is
        // stored and not the text left in the field.
        form.TaxReturnEdit()->setText(U("777"));
        EXPECT_EQ(form.Save(), c.Error.isEmpty());
        EXPECT_EQ(form.StatusText(), c.Error.isEmpty() ? Format(U("Zapisano obroty roku %d."), c.Year) : c.Error);
    }
    // The cleared check stores no tax-return revenue, whatever the field holds.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT przychod_zeznanie FROM obrot_roczny WHERE rok = 2022")), U("(null)"));

    TAnnualTurnover edited = stored;
    {
        // The cast relies on the editor being the only dialog that can open within this scope.
        TAppModalRunnerScope runner([](QDialog& dialog) {
            auto& form = static_cast<TfrmAnnualTurnover&>(dialog);
            EXPECT_EQ(form.TitleText(), U("Obroty roku 2024"));
            form.SalesEdit()->setText(U("1"));
            return int(mrCancel);
        });
        // Cancelling must leave the caller's variable untouched, even though the sales field was
        // changed to 1 in the window.
        EXPECT_FALSE(TfrmAnnualTurnover::Execute(Opening.get(), edited, U("jnowak"), true));
        EXPECT_EQ(edited.SalesGross, stored.SalesGross);
    }
    TAppModalRunnerScope runner([](QDialog& dialog) {
        auto& form = static_cast<TfrmAnnualTurnover&>(dialog);
        // The check box comes first, because it is what enables the revenue field.
        form.HasTaxReturnCheck()->setChecked(true);
        EXPECT_TRUE(form.TaxReturnEdit()->isEnabled());
        form.TaxReturnEdit()->setText(U("98 765,43"));
        form.SaveButton()->click();
        // The callback runs in place of the dialog's own loop, so it has to return the result that
        // the click on the save button has set.
        return form.result();
    });
    ASSERT_TRUE(TfrmAnnualTurnover::Execute(Opening.get(), edited, U("jnowak"), true));
    EXPECT_TRUE(edited.HasTaxReturnRevenue);
    EXPECT_EQ(edited.TaxReturnRevenue, M("98765.43"));
}

// Both windows fit a 1600 x 1000 screen at 100 % and 150 %; pictures of every
// tab with VENDARO_SNAPSHOT_DIR set.
TEST_F(OpeningBalanceFormTest, TheWindowsAtBothScales)
{
    AddOwner("Nowak");
    Transition(QDate(2026, 4, 1));
    // Needed later in the loop, where the editor opens on the first stored turnover.
    Turnover(2025, "250000");
    for (int scale : {100, 150}) {
        ChangeWindowScale(scale, false);
        auto form = Open();
        form->show();
        // The size is measured after the window system has exposed the window, since the frame may
        // be unknown before that. The number of rounds is limited, so a platform that never
        // exposes it does not hang the test.
        for (int round = 0; round < 200 && !form->windowHandle()->isExposed(); ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ProcessPendingEvents();
        // Half a pixel of rounding where Qt's own scale factor applies.
        const qreal factor = form->devicePixelRatioF();
        EXPECT_LE(form->frameGeometry().width() * factor, 1600.5) << scale;
        EXPECT_LE(form->frameGeometry().height() * factor, 1000.5) << scale;
        for (int tab = 0; tab < form->Tabs()->count(); ++tab) {
            // Each tab is brought to the front before its picture is taken; the file name counts
            // tabs from 1.
            form->Tabs()->setCurrentIndex(tab);
            SaveSnapshot(form.get(), QStringLiteral("dane-poczatkowe-%1-%2").arg(scale).arg(tab + 1));
        }
        form->hide();
        // Built inside the loop so that it is laid out at the scale of this round.
        TfrmAnnualTurnover turnover(nullptr, Opening.get(), Opening->GetTurnovers(Company.Id).first(), U("jnowak"),
                                    true);
        turnover.show();
        ProcessPendingEvents();
        EXPECT_LE(turnover.frameGeometry().height() * factor, 1000.5) << scale;
        SaveSnapshot(&turnover, QStringLiteral("obroty-%1").arg(scale));
        turnover.hide();
    }
    // The scale reaches beyond this window, so it is put back to 100 for the tests that follow.
    ChangeWindowScale(100, false);
}

} // namespace
} // namespace vendaro::test
