// "Zaliczki PIT" on a real SQLite file with the advance store: the layout and
// its rights, the refusals of the two calculations by year and month, the
// enabled state of the buttons, approval, payment, undo and deletion with the
// question and the lock, the transfer and the interest request.
#include "finance/arrears/ArrearsInterestRequest.h"
#include "masterdata/whitelist/WhiteList.h"
#include "support/Raised.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "windows/pitreturns/PitAdvancesTestSupport.h"

#include <QComboBox>
#include <QLayout>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

using PitAdvancesFormTest = PitAdvancesWindowTest;

// "CBAPUDTI": the eight managed buttons, upper case when enabled.
QString Enabled(const TfrmPitAdvances& form)
{
    // The order of the pairs is the order of letters in the expected strings, so moving one
    // changes every comparison. "CBaPuDtI", for example, means that approval, undo and transfer
    // are off and the other five are on.
    const QList<std::pair<QChar, QPushButton*>> buttons = {
        {u'c', form.CalculateButton()}, {u'b', form.CurrentButton()},   {u'a', form.ApproveButton()},
        {u'p', form.PaymentButton()},   {u'u', form.UnapproveButton()}, {u'd', form.DeleteButton()},
        {u't', form.TransferButton()},  {u'i', form.InterestButton()},
    };
    QString text;
    for (const auto& [letter, button] : buttons)
        text += button->isEnabled() ? letter.toUpper() : letter;
    return text;
}

TEST_F(PitAdvancesFormTest, IsBuiltWithTheGridTheListsAndTheAdministratorsControls)
{
    // The repository is checked in the constructor, so a window without one never comes into
    // being.
    EXPECT_EQ(Raised<EArgumentNilError>(
                  [&] { TfrmPitAdvances form(nullptr, nullptr, Company, User, true); }),
              U("Okno zaliczek wymaga repozytorium zaliczek PIT."));
    TfrmPitAdvances& form = Open();
    EXPECT_EQ(form.TitleText(), U("Zaliczki PIT"));
    EXPECT_EQ(form.SubtitleText(), U("Kowalski (NIP ") + Company.FormattedNip() + u')');
    EXPECT_EQ(form.Today(), QDate(2026, 5, 12));
    // With today in 2026 the list runs from five years back to one year ahead: 2021 to 2027 makes
    // seven entries.
    EXPECT_EQ(form.YearCombo()->count(), 7);
    EXPECT_EQ(form.YearCombo()->itemText(0), U("2021"));
    EXPECT_EQ(form.YearCombo()->itemText(6), U("2027"));
    EXPECT_EQ(form.Year(), 2026);
    EXPECT_EQ(form.OwnerCombo()->currentText(), Owner.DisplayName());
    EXPECT_EQ(form.OwnerId(), Owner.Id);
    // The day is 12 May, so May is still running and April is the last month that can be
    // calculated.
    EXPECT_EQ(form.CalculateToMonth(), 4);
    EXPECT_EQ(form.DetailsText(), U("Brak obliczonych zaliczek - wybierz „Przelicz”."));

    TAppGridTable* table = TAppGridTable::Find(form.View());
    ASSERT_NE(table, nullptr);
    QStringList captions;
    // Only the advance and the paid amount may carry a total. The tax since 1 January, for
    // instance, already contains the earlier months, and adding its rows would count them again.
    QStringList summed;
    for (int number = 0; number < table->ColumnCount(); ++number) {
        const TAppGridColumn* column = GridColumnByNumber(form.View(), number);
        captions << column->Caption();
        if (IsSummableColumn(column))
            summed << column->Caption();
    }
    EXPECT_EQ(captions.join(u'|'), U("Id|Okres|Przychód|Koszty|Dochód|Składki społ.|Zdrowotna|Strata|Podstawa|"
                                     "Podatek od 1.01|Zaliczki poprz.|Zaliczka|Termin|Stan|Zapłacono|Data zapłaty"));
    EXPECT_EQ(summed, QStringList({U("Zaliczka"), U("Zapłacono")}));

    // Undo and the reason are the administrator's; deletion is everybody's.
    EXPECT_FALSE(form.UnapproveButton()->isVisibleTo(&form));
    EXPECT_FALSE(form.UnlockReasonEdit()->isVisibleTo(&form));
    EXPECT_TRUE(form.DeleteButton()->isVisibleTo(&form));
    User.IsAdmin = true;
    // Open replaces the fixture's Form and destroys the earlier window, so the reference form must
    // not be used from here on. The user is made an administrator before the call because the
    // window is built for the user it is given.
    TfrmPitAdvances& admin = Open();
    EXPECT_TRUE(admin.UnapproveButton()->isVisibleTo(&admin));
    EXPECT_TRUE(admin.UnlockReasonEdit()->isVisibleTo(&admin));
    EXPECT_EQ(admin.UnlockReasonEdit()->maxLength(), 500);
}

TEST_F(PitAdvancesFormTest, ACompanyWithoutOwnersOffersOnlyTheAlwaysEnabledButtons)
{
    // Only the Id is exchanged, which is enough to leave the owner list empty: the fixture's one
    // owner was saved under the first company's Id.
    Company.Id = AddLedgerCompany(Db.Connection(), "Pusta", "1234563218");
    TfrmPitAdvances& form = Open();
    EXPECT_EQ(form.OwnerCombo()->currentIndex(), -1);
    EXPECT_EQ(form.OwnerId(), 0);
    EXPECT_TRUE(form.Advances().isEmpty());
    EXPECT_EQ(form.DetailsText(), U("Brak obliczonych zaliczek - wybierz „Przelicz”."));
    EXPECT_EQ(Enabled(form), U("cbapudti"));
    for (QPushButton* b : {form.PrintButton(), form.AnnualButton(), form.ReliefsButton()})
        EXPECT_TRUE(b->isEnabled());
    // The flag shows that the editor is not reached without an owner. The three calls return false
    // and leave the status line empty, unlike the refusals in the other tests, which explain
    // themselves.
    bool edited = false;
    form.ReliefsEditor = [&](const TOwner&, int, TTaxForm) { edited = true; };
    EXPECT_FALSE(form.PrintAnnual());
    EXPECT_FALSE(form.EditReliefs());
    EXPECT_FALSE(form.CalculateAdvances());
    EXPECT_FALSE(edited);
    EXPECT_TRUE(Printed.isEmpty());
    EXPECT_EQ(form.StatusText(), QString());
}

// The two calculations by the chosen year and today's month.
TEST_F(PitAdvancesFormTest, TheCalculationsRefuseWhatHasNotEndedOrIsNotRunning)
{
    // The ledger entries are written once and shared by the cases; what differs is the clock, the
    // chosen year and whether a preliminary advance exists.
    AddMonths(1, 5);
    struct TCase {
        const char* Name;
        QDate Today;
        int Year;
        bool CurrentFirst; // a preliminary advance calculated first
        bool Calculated;
        QString Status;
        bool IsError;
        QString Shape; // "month:state" of the loaded advances
    };
    const QString noEnded = U("Zaliczki liczy się po zakończeniu miesiąca - w tym roku nie ma jeszcze zakończonego "
                              "okresu. Stan okresu, który trwa - przycisk „Bieżący okres”.");
    const QList<TCase> cases = {
        {"next year", QDate(2026, 5, 12), 2027, false, false, noEnded, true, U("")},
        {"january without a preliminary advance", QDate(2026, 1, 20), 2026, false, false, noEnded, true, U("")},
        {"january with a preliminary advance", QDate(2026, 1, 20), 2026, true, true,
         U("Odświeżono zaliczkę wstępną za ") + MonthYearText(2026, 1) + U(" (stan na ") + DateText(QDate(2026, 1, 20))
             + U(")."),
         false, U("1:wstępna")},
        {"may", QDate(2026, 5, 12), 2026, false, true,
         U("Przeliczono zaliczki do ") + MonthYearText(2026, 4) + u'.', false,
         U("1:wyliczona 2:wyliczona 3:wyliczona 4:wyliczona")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has to start without stored advances, otherwise those of the case before would
        // appear in its shape. The ledger entries are left in place.
        Repo.reset();
        Db.Connection().ExecDirect(U("DELETE FROM zaliczka_pit"));
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        // The clock is set before the window is opened, because the window takes its "today" from
        // it.
        SetToday(c.Today);
        TfrmPitAdvances& form = Open();
        // With 0 as the first argument the fixture's one owner stays chosen and only the year
        // changes.
        form.SetSelection(0, c.Year);
        // In January no month of the year has ended, so "Przelicz" normally has nothing to do. A
        // preliminary advance that already exists is refreshed instead, and the call then counts
        // as successful.
        if (c.CurrentFirst)
            ASSERT_TRUE(form.CalculateCurrentPeriod());
        EXPECT_EQ(form.CalculateAdvances(), c.Calculated);
        EXPECT_EQ(form.StatusText(), c.Status);
        EXPECT_EQ(form.StatusIsError(), c.IsError);
        QStringList shape;
        // The text shows at once which months were calculated and in what state. An empty text
        // means that a refusal left no advances behind.
        for (const TPitAdvance& a : form.Advances())
            shape << QString::number(a.PeriodMonth) + u':' + a.StateText();
        EXPECT_EQ(shape.join(u' '), c.Shape);
    }
}

TEST_F(PitAdvancesFormTest, TheRunningPeriodIsCalculatedOnlyInTodaysYear)
{
    AddMonths(1, 5);
    TfrmPitAdvances& form = Open();
    // Today lies in May 2026, so 2025 has no running period: the button is off, and a direct call
    // is refused with a message naming both years.
    form.SetSelection(0, 2025);
    EXPECT_FALSE(form.CurrentButton()->isEnabled());
    EXPECT_FALSE(form.CalculateCurrentPeriod());
    EXPECT_EQ(form.StatusText(), U("Okres, który trwa, jest w roku 2026 - wybierz ten rok. Zaliczki roku 2025 - "
                                   "przycisk „Przelicz”."));
    EXPECT_TRUE(form.StatusIsError());

    form.SetSelection(0, 2026);
    // The ended months are calculated along with the running one, which gives five advances from
    // an empty list: January to April, and May as the preliminary one.
    ASSERT_TRUE(form.CalculateCurrentPeriod());
    ASSERT_EQ(form.Advances().size(), 5);
    EXPECT_EQ(FocusedMonth(), 5);
    const TPitAdvance& may = form.Advances()[4];
    EXPECT_TRUE(may.IsProvisional());
    // Five months of 10 000 - 4 000 give an income of 30 000 zł and 19 % of it is 5 700 zł. The
    // four earlier advances of 1 140 zł make 4 560 zł, which leaves 1 140 zł for May.
    EXPECT_TRUE(form.StatusText().startsWith(U("Obliczono zaliczkę wstępną za ") + MonthYearText(2026, 5)
                                             + U(" według stanu na ") + DateText(QDate(2026, 5, 12)) + U(": 1 140,00 zł "
                                             "(od początku roku: podatek 5 700,00 zł, zaliczki poprzednie 4 560,00 zł).")))
        << form.StatusText().toStdString();
    EXPECT_TRUE(form.DetailsText().startsWith(MonthYearText(2026, 5) + U(" (wstępna - stan na ")));

    // A preliminary advance cannot be approved: the button says so and the store refuses too.
    EXPECT_EQ(Enabled(form), U("CBaPuDtI"));
    EXPECT_FALSE(form.ApproveSelected());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.Advances()[4].State, pasCalculated);
}

TEST_F(PitAdvancesFormTest, ApprovalPaymentAndTheButtonsFollowTheFocusedAdvance)
{
    // Each month brings an income of 6 000 zł, and 19 % of it is the 1 140 zł that the transfer
    // and the payment below are compared with.
    AddMonths(1, 4);
    User.IsAdmin = true;
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    ASSERT_EQ(form.Advances().size(), 4);
    EXPECT_EQ(FocusedMonth(), 4);
    // The focused April is only calculated, so it can be approved but not undone, and the transfer
    // is off. The letters describe the focused advance, not the whole list.
    EXPECT_EQ(Enabled(form), U("CBAPuDtI"));

    Focus(1);
    ASSERT_TRUE(form.ApproveSelected());
    EXPECT_EQ(form.StatusText(), U("Zatwierdzono zaliczkę za ") + MonthYearText(2026, 1) + u'.');
    // Approving reloads the list, yet the focus stays on January. The steps that follow act on the
    // focused advance and rely on this.
    EXPECT_EQ(FocusedMonth(), 1);
    EXPECT_EQ(form.Advances()[0].State, pasApproved);
    EXPECT_EQ(form.Advances()[0].ApprovedBy, U("ksiegowa"));
    // Approved, but without a transfer function the transfer stays off.
    EXPECT_EQ(Enabled(form), U("CBaPUDtI"));
    // Both variables are captured by reference, so setting accept later changes the answer of the
    // function already installed.
    QList<TTransfer> saved;
    bool accept = false;
    form.SetTransferProc([&](TTransfer& t) {
        saved << t;
        return accept;
    });
    // Installing the function is enough to switch the transfer button on; the list does not have
    // to be loaded again.
    EXPECT_EQ(Enabled(form), U("CBaPUDTI"));
    // Not saved by the transfer window: nothing is said.
    form.SetStatus(QString());
    // The proc had already recorded the transfer before it declined, so the accepted one further
    // down is the second in saved.
    EXPECT_FALSE(form.CreateTransfer());
    EXPECT_EQ(form.StatusText(), QString());
    accept = true;
    // The function supplies the blank transfer, and the window then fills in the amount and the
    // recipient. The odd CreatedBy text shows that what the function had set survives this.
    form.NewTransferFunc = [] {
        TTransfer t = TTransfer::MakeNew(0, QDate(2026, 5, 12));
        t.CreatedBy = U("z usługi przelewów");
        return t;
    };
    ASSERT_TRUE(form.CreateTransfer());
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].CreatedBy, U("z usługi przelewów"));
    EXPECT_EQ(saved[1].Amount, M("1140"));
    EXPECT_EQ(saved[1].RecipientName, U("Urząd Skarbowy"));
    EXPECT_EQ(form.StatusText(), U("Zapisano przelew zaliczki za ") + MonthYearText(2026, 1)
                                     + U(" (1 140,00 zł) na mikrorachunek ") + FormatNrb(saved[1].RecipientAccount)
                                     + U(". Po zapłacie wpisz datę i kwotę zapłaty."));
    EXPECT_FALSE(form.StatusIsError());

    // The payment fields offer the advance and today until a payment is saved.
    EXPECT_EQ(form.PaidAmountEdit()->Value(), M("1140"));
    EXPECT_EQ(form.PaidDateEdit()->Date(), QDate(2026, 5, 12));
    // The paid date may lie before today. From now on the payment fields show the saved values
    // instead of the suggested ones.
    ASSERT_TRUE(form.SetPayment(QDate(2026, 2, 18), M("1140")));
    EXPECT_EQ(form.StatusText(), U("Zapisano zapłatę zaliczki za ") + MonthYearText(2026, 1) + u'.');
    EXPECT_EQ(form.Advances()[0].PaidAmount, M("1140"));
    EXPECT_EQ(form.PaidDateEdit()->Date(), QDate(2026, 2, 18));
    EXPECT_EQ(FocusedMonth(), 1);
    // Fully paid: no transfer, and asked anyway the builder says why.
    EXPECT_EQ(Enabled(form), U("CBaPUDtI"));
    EXPECT_FALSE(form.CreateTransfer());
    EXPECT_EQ(form.StatusText(), U("Zaliczka za 01.2026 nie ma kwoty do zapłaty."));
    EXPECT_TRUE(form.StatusIsError());

    // The store refuses a negative amount and a positive one without a date; 0 clears.
    EXPECT_FALSE(form.SetPayment(QDate(2026, 2, 18), M("-1")));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.SetPayment(QDate(), M("100")));
    EXPECT_TRUE(form.StatusIsError());
    // Reading the amount again proves that neither refused call overwrote the saved payment of 1
    // 140 zł.
    EXPECT_EQ(form.Advances()[0].PaidAmount, M("1140"));
    // An amount of zero is accepted without a date and removes the date along with the amount, so
    // the advance counts as unpaid again.
    ASSERT_TRUE(form.SetPayment(QDate(), Money()));
    EXPECT_TRUE(form.Advances()[0].PaidAmount.IsZero());
    EXPECT_FALSE(form.Advances()[0].PaidDate.isValid());

    // Undo: the administrator needs a reason; the store checks it.
    EXPECT_FALSE(form.UnapproveSelected(QString()));
    EXPECT_TRUE(form.StatusIsError());
    ASSERT_TRUE(form.UnapproveSelected(U("Korekta faktury")));
    EXPECT_EQ(form.StatusText(), U("Cofnięto zatwierdzenie zaliczki za ") + MonthYearText(2026, 1) + u'.');
    // Undoing returns the advance to the calculated state. Its payment was cleared just before, so
    // this test does not cover undoing a paid advance.
    EXPECT_EQ(form.Advances()[0].State, pasCalculated);
}

TEST_F(PitAdvancesFormTest, ANonAdministratorCannotUndoEvenWhenAskedDirectly)
{
    AddMonths(1, 2);
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    // Approving needs no administrator, so the same ordinary user can approve January here and is
    // then refused the undo.
    Focus(1);
    ASSERT_TRUE(form.ApproveSelected());
    // The unlock is made from the logged-in user; the typed reason cannot make an administrator.
    EXPECT_FALSE(form.UnapproveSelected(U("admin")));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.Advances()[0].State, pasApproved);
}

TEST_F(PitAdvancesFormTest, DeletionAsksWithTheLinesAndCarriesThePaymentsOver)
{
    AddMonths(1, 4);
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    Focus(1);
    ASSERT_TRUE(form.ApproveSelected());
    ASSERT_TRUE(form.SetPayment(QDate(2026, 2, 18), M("1140")));

    // Approved advances among them and no administrator: the lock, nothing asked.
    EXPECT_FALSE(form.DeleteFromSelected(U("Korekta")));
    // A reason was given, so the refusal comes from the user and not from an empty text. The empty
    // list of questions shows that the lock is checked before the user is asked anything.
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.StatusText().isEmpty());
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(form.Advances().size(), 4);

    User.IsAdmin = true;
    // The administrator's window reads the same advances from the database. Focus works on the
    // current Form, which is now this one.
    TfrmPitAdvances& admin = Open();
    // February is made to look taken over from the previous program, which adds a remark to its
    // line in the question, a closing note there and a warning to the final status.
    admin.IsPreviousProgram = [](const TPitAdvance& a) { return a.PeriodMonth == 2; };
    Focus(1);
    // The Ids are copied before the deletion, to show afterwards that declining kept the row and
    // that accepting replaced it.
    const QList<int> ids = {admin.Advances()[0].Id, admin.Advances()[1].Id};
    // Declined: nothing changes and nothing is said.
    Answer = false;
    EXPECT_FALSE(admin.DeleteFromSelected(U("Korekta")));
    EXPECT_EQ(admin.StatusText(), QString());
    EXPECT_EQ(admin.Advances()[0].Id, ids[0]);
    ASSERT_EQ(Questions.size(), 1);
    // The question is one heading, a line for each of the four periods, an empty line and then the
    // notes. Index 8 is the last one read, hence at least nine lines.
    const QStringList lines = Questions[0].split(U("\r\n"));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], U("Usunąć zaliczki PIT za okresy:"));
    EXPECT_EQ(lines[1], U("- ") + MonthYearText(2026, 1) + U(": zatwierdzona, zaliczka 1 140,00 zł, zapłacono "
                                                              "1 140,00 zł"));
    // February has no payment, so its line leaves out the paid part that January's line has.
    EXPECT_EQ(lines[2], U("- ") + MonthYearText(2026, 2) + U(": wyliczona, zaliczka 1 140,00 zł, z poprzedniego "
                                                              "programu"));
    EXPECT_EQ(lines[5], QString());
    EXPECT_TRUE(lines[6].startsWith(U("Późniejsze okresy zależą od wcześniejszych")));
    EXPECT_TRUE(lines[8].startsWith(U("Zaliczki z poprzedniego programu zostaną przeliczone")));

    Answer = true;
    // Deleting from January takes all later periods with it, and they are calculated again in the
    // same step. The list therefore has four advances afterwards, not none.
    ASSERT_TRUE(admin.DeleteFromSelected(U("Korekta")));
    // The (1) counts the payments carried over: only January had one.
    EXPECT_TRUE(admin.StatusText().startsWith(
        U("Usunięto i przeliczono zaliczki za: ") + MonthYearText(2026, 1) + U(", ") + MonthYearText(2026, 2)
        + U(", ") + MonthYearText(2026, 3) + U(", ") + MonthYearText(2026, 4)
        + U(". Sprawdź nowe zaliczki i zatwierdź je ponownie. Zapłaty przeniesiono do nowych zaliczek tych okresów "
            "(1). Uwaga: zaliczki z poprzedniego programu")))
        << admin.StatusText().toStdString();
    // The call succeeded, but the warning about the previous program puts the status line in its
    // error state. StatusIsError alone therefore does not tell that a deletion failed.
    EXPECT_TRUE(admin.StatusIsError());
    ASSERT_EQ(admin.Advances().size(), 4);
    // A new Id means that January was deleted and stored anew. The approval is lost with the old
    // row, while the payment of 1 140 zł moves to the new one.
    EXPECT_NE(admin.Advances()[0].Id, ids[0]);
    EXPECT_EQ(admin.Advances()[0].State, pasCalculated);
    EXPECT_EQ(admin.Advances()[0].PaidAmount, M("1140"));
    // The focus is on the first new advance of the deleted periods.
    EXPECT_EQ(FocusedMonth(), 1);
}

TEST_F(PitAdvancesFormTest, TheFocusStaysOnTheSameAdvanceOrFallsToTheLast)
{
    AddMonths(1, 4);
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    Focus(2);
    // An Id of 0 asks for no particular advance, so the window keeps the one focused before the
    // reload.
    form.LoadAdvances(0);
    EXPECT_EQ(FocusedMonth(), 2);
    // The row is removed behind the window's back, so the Id it had focused no longer exists at
    // the next load.
    Db.Connection().ExecDirect(U("DELETE FROM zaliczka_pit WHERE miesiac = 2"));
    form.LoadAdvances(0);
    EXPECT_EQ(form.Advances().size(), 3);
    // The focus goes to the last advance left, April, and not to the neighbouring March or to the
    // start of the list.
    EXPECT_EQ(FocusedMonth(), 4);
}

TEST_F(PitAdvancesFormTest, TheInterestRequestCarriesTheAdvanceItsDeadlineAndThePayment)
{
    AddMonths(1, 2);
    TfrmPitAdvances& form = Open();
    // Nothing has been calculated yet, so no period can be focused. The request is refused with an
    // exception here, while OpenInterest reports its refusal on the status line.
    EXPECT_EQ(Raised<EArgumentError>([&] { form.InterestRequest(); }), U("Zaznacz okres na liście."));
    ASSERT_TRUE(form.CalculateAdvances());
    Focus(1);
    TArrearsInterestRequest request = form.InterestRequest();
    EXPECT_EQ(request.Kind, aikTax);
    EXPECT_EQ(request.CalculationDate, QDate(2026, 5, 12));
    EXPECT_EQ(request.Title, U("Zaliczka na podatek dochodowy za ") + MonthYearText(2026, 1) + U(" - ")
                                 + Owner.DisplayName());
    ASSERT_EQ(request.Debts.size(), 1);
    EXPECT_EQ(request.Debts[0].Description, U("Zaliczka za ") + MonthYearText(2026, 1));
    EXPECT_EQ(request.Debts[0].Amount, M("1140"));
    EXPECT_EQ(request.Debts[0].DueDate, form.Advances()[0].Deadline);
    EXPECT_TRUE(request.Debts[0].Payments.isEmpty());
    // The 500 zł is part of the 1 140 zł, and the request lists it with its own date.
    ASSERT_TRUE(form.SetPayment(QDate(2026, 2, 25), M("500")));
    // A request is a copy made at the time of the call, so it has to be built again to contain the
    // payment.
    request = form.InterestRequest();
    ASSERT_EQ(request.Debts[0].Payments.size(), 1);
    EXPECT_EQ(request.Debts[0].Payments[0].Date, QDate(2026, 2, 25));
    EXPECT_EQ(request.Debts[0].Payments[0].Amount, M("500"));

    // No calculator registered: "Odsetki" says so on the status line.
    ASSERT_FALSE(HasArrearsInterestCalculator());
    EXPECT_FALSE(form.OpenInterest());
    EXPECT_EQ(form.StatusText(), U("Kalkulator odsetek jest niedostępny w tym programie."));
    EXPECT_TRUE(form.StatusIsError());
    QString shown;
    // A viewer set on the window receives the request even though no calculator is registered, so
    // the same call now succeeds.
    form.InterestViewer = [&](const TArrearsInterestRequest& r) { shown = r.Title; };
    EXPECT_TRUE(form.OpenInterest());
    EXPECT_EQ(shown, request.Title);

    // An advance of 0 and one without a deadline have no interest.
    Db.Connection().ExecDirect(U("UPDATE zaliczka_pit SET zaliczka = 0 WHERE miesiac = 2"));
    Db.Connection().ExecDirect(U("UPDATE zaliczka_pit SET termin = NULL WHERE miesiac = 1"));
    // The window works on the advances it has loaded; without this reload the two direct changes
    // to the table would not be seen.
    form.LoadAdvances(0);
    Focus(2);
    // February's advance is now 0, which switches the button off. Asking for the request directly
    // still raises the reason.
    EXPECT_FALSE(form.InterestButton()->isEnabled());
    EXPECT_EQ(Raised<EArgumentError>([&] { form.InterestRequest(); }),
              U("Zaliczka za ") + MonthYearText(2026, 2) + U(" wynosi 0 zł - bez odsetek."));
    Focus(1);
    EXPECT_EQ(Raised<EArgumentError>([&] { form.InterestRequest(); }),
              U("Zaliczka za ") + MonthYearText(2026, 1) + U(" nie ma terminu płatności - odsetek nie można obliczyć."));
}

TEST_F(PitAdvancesFormTest, TheRequestOfTheLumpSumAndItsDebtsAndPayments)
{
    TArrearsInterestRequest request = TArrearsInterestRequest::Make(aikTax, QDate(2026, 5, 12));
    EXPECT_EQ(request.TaxRate, atrBasic);
    EXPECT_EQ(request.PaymentOrder, apoPrincipalFirst);
    EXPECT_TRUE(request.ContractRate.IsZero());
    EXPECT_TRUE(request.CurrencyCode.isEmpty());
    // AddDebt returns the index of the new debt, counted from 0, and trims the description.
    // AddPayment takes this index, so with one debt 0 is valid and 1 is refused.
    EXPECT_EQ(request.AddDebt(U("  Zaliczka  "), M("10"), QDate(2026, 2, 20)), 0);
    EXPECT_EQ(request.Debts[0].Description, U("Zaliczka"));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { request.AddPayment(1, QDate(2026, 3, 1), M("5")); }),
              U("Brak zaległości 1."));
    EXPECT_EQ(Raised<EArgumentError>([&] { OpenArrearsInterest(request); }),
              U("Kalkulator odsetek jest niedostępny w tym programie."));
    QString opened;
    // The calculator is registered for the whole program, and this one writes to a local variable.
    // It must be removed before the test ends.
    SetArrearsInterestCalculator([&](const TArrearsInterestRequest& r) { opened = r.Debts[0].Description; });
    OpenArrearsInterest(request);
    // An empty function unregisters the calculator. Left in place, it would also break the
    // interest test that requires none to be registered.
    SetArrearsInterestCalculator({});
    EXPECT_EQ(opened, U("Zaliczka"));

    // A lump-sum owner's advance is named as the lump sum.
    AddMonths(1, 1);
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    Db.Connection().ExecDirect(U("UPDATE zaliczka_pit SET forma_opodatkowania = %1").arg(TaxFormCode(tfLumpSum)));
    // Only the stored tax form was changed and nothing was calculated again, so the new title
    // shows that the wording follows the form kept with the advance.
    form.LoadAdvances(0);
    Focus(1);
    EXPECT_TRUE(form.InterestRequest().Title.startsWith(U("Zaliczka na ryczałt od przychodów ewidencjonowanych za ")));
}

TEST_F(PitAdvancesFormTest, PrintsTheCalculationAndTheAnnualSettlementAndOpensTheReliefs)
{
    AddMonths(1, 4);
    TfrmPitAdvances& form = Open();
    // Without a focused period nothing is printed and the status line says why; the count of one
    // document further down confirms it.
    form.PrintSelected();
    EXPECT_EQ(form.StatusText(), U("Zaznacz okres na liście."));
    ASSERT_TRUE(form.CalculateAdvances());
    Focus(1);
    ASSERT_TRUE(form.ApproveSelected());
    form.PrintSelected();
    ASSERT_EQ(Printed.size(), 1);
    EXPECT_EQ(Printed[0].Title, U("Obliczenie zaliczki na podatek dochodowy"));
    EXPECT_EQ(Printed[0].Subtitle, Owner.DisplayName() + U(" - Kowalski, 2026.01"));
    ASSERT_EQ(Printed[0].Sections.size(), 1);
    const TPrintSection& section = Printed[0].Sections[0];
    EXPECT_EQ(section.Title, TaxFormCaption(tfLinear) + U(" - 2026.01"));
    ASSERT_GE(section.Pairs.size(), 4);
    EXPECT_EQ(section.Pairs[0].Caption, U("1."));
    // The state is the last pair, after the numbered lines of the calculation. Only its beginning
    // is compared, up to the login of the person who approved.
    const TPrintPair& stateLine = section.Pairs[section.Pairs.size() - 1];
    EXPECT_EQ(stateLine.Caption, U("Stan"));
    EXPECT_TRUE(stateLine.Value.startsWith(U("zatwierdzona (ksiegowa, ")));

    ASSERT_TRUE(form.PrintAnnual());
    ASSERT_EQ(Printed.size(), 2);
    EXPECT_TRUE(form.StatusText().endsWith(u'.'));

    QList<int> years;
    // The editor receives the owner and the tax form along with the year. Collecting the years
    // shows later that it was called just once.
    form.ReliefsEditor = [&](const TOwner& o, int year, TTaxForm taxForm) {
        EXPECT_EQ(o.Id, Owner.Id);
        EXPECT_EQ(taxForm, tfLinear);
        years << year;
    };
    EXPECT_TRUE(form.EditReliefs());
    // The fixture saves tax settings for 2026 alone. For 2025 there is no tax form to hand over,
    // so the editor is not called and years still holds only 2026.
    form.SetSelection(0, 2025);
    EXPECT_FALSE(form.EditReliefs());
    EXPECT_EQ(form.StatusText(), Owner.DisplayName() + U(" nie ma ustawień podatku dochodowego na 2025 r. - uzupełnij "
                                                         "je w kartotece właścicieli."));
    EXPECT_EQ(years, QList<int>({2026}));
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

TEST_F(PitAdvancesFormTest, Snapshot)
{
    // The fifth month gives the preliminary advance of May its own revenue and costs.
    AddMonths(1, 5);
    User.IsAdmin = true;
    TfrmPitAdvances& form = Open();
    ASSERT_TRUE(form.CalculateAdvances());
    Focus(1);
    ASSERT_TRUE(form.ApproveSelected());
    ASSERT_TRUE(form.SetPayment(QDate(2026, 2, 18), M("1140")));
    // Calculated after January was approved and paid, so the picture shows an approved and paid
    // advance, calculated ones and a preliminary one together.
    ASSERT_TRUE(form.CalculateCurrentPeriod());
    form.show();
    SaveSnapshot(&form, U("pit_advances"));
    // The window is already shown at this point, so the scroll bar has its real range and the
    // second picture reaches the right-hand columns.
    form.View()->horizontalScrollBar()->setValue(form.View()->horizontalScrollBar()->maximum());
    SaveSnapshot(&form, U("pit_advances_right"));
    // A narrow window wraps the top row onto more lines.
    QWidget* top = form.findChild<QWidget*>(U("pnlTop"));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->layout(), nullptr);
    // The layout is asked what height it would need at two widths, so the result does not depend
    // on the size of the window shown above.
    EXPECT_GT(top->layout()->heightForWidth(500), top->layout()->heightForWidth(3000));
}

} // namespace
} // namespace vendaro::test
