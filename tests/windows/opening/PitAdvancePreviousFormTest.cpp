// The window of a PIT advance taken over from the previous program, on a real
// SQLite file: what it shows of the period, the read-only window, the store's
// refusals in the status line, a save, the modal run and its look at 100 %
// and 150 % (pictures with VENDARO_SNAPSHOT_DIR set, under Xvfb).
#include "base/Clock.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "windows/opening/PitAdvancePreviousForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

// PrintTo has to live in the namespace QString itself belongs to, because GoogleTest finds it by
// argument-dependent lookup. The two macros open and close Qt's own namespace when Qt is built
// with one and are empty otherwise. With it a failed comparison prints readable UTF-8 text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// One owner with a share of 100 in one business company, with PIT settings for 2026 and a
// transition date of 1 April 2026. January to March are therefore periods of the previous program,
// while April already belongs to this one.
class PitAdvancePreviousFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 6, 3), QTime(11, 30)));
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        // The schema comes first, because the company, owner and settings below are written over
        // the same connection.
        Repo->CreateSchema();
        TCompanyRepository companies(Db.Connection());
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = U("Kowalski");
        company.Name = U("Jan Kowalski");
        company.Nip = U("5260250995");
        companies.Save(company);
        TOwner owner = TOwner::Make(company.Id, M("100"));
        owner.FirstName = U("Anna");
        owner.LastName = U("Nowak");
        Repo->Ledger().Owners().Save(owner);
        // Read only after Save, since the owner gets its stored Id there; the company's Id is used
        // the same way above.
        OwnerId = owner.Id;
        TPitSettings s = NewPitSettings(company.Id, owner.Id, 2026);
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 2), QTime(9, 0))));
        // This store is needed only during SetUp. What stays is the row with the transition date,
        // which decides the months PeriodsBeforeTransition returns.
        TOpeningBalanceRepository store(&Db.Connection());
        store.CreateSchema();
        TOpeningBalance balance;
        balance.CompanyId = company.Id;
        balance.TransitionDate = QDate(2026, 4, 1);
        store.Save(balance, U("jnowak"));
    }
    void TearDown() override
    {
        // Repo works on Db's connection, so it goes first, while the database is still open.
        Repo.reset();
        TWindowTest::TearDown();
    }
    // Reads the periods anew on each call, so a month saved a moment ago comes back with its
    // stored amounts and Id. A month before the transition that has no stored advance still has an
    // entry, with Id 0.
    TPitAdvance Period(int month)
    {
        const TPitAdvanceArray periods = Repo->PeriodsBeforeTransition(OwnerId);
        return periods.value(IndexOfAdvancePeriod(periods, month));
    }

    // Declared before Repo: members are destroyed in reverse order, so the connection outlives the
    // repository using it.
    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int OwnerId = 0;
};

TEST_F(PitAdvancePreviousFormTest, WhatTheWindowShowsAndTheReadOnlyWindow)
{
    // The constructor itself refuses a missing repository by raising, so no window comes into
    // being.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TfrmPitAdvancePrevious(nullptr, nullptr, Period(2), U("jnowak"), true); }),
              U("Okno zaliczki wymaga repozytorium zaliczek PIT."));
    // Saved past the window, straight into the store. Period(2) is read after this line, so the
    // form has to show stored values and not typed ones.
    const TPitAdvance stored = Repo->SavePrevious(OwnerId, 2, M("1234"), M("1234.5"), QDate(2026, 3, 19), U("jnowak"));
    TfrmPitAdvancePrevious form(nullptr, Repo.get(), Period(2), U("jnowak"), false);
    EXPECT_EQ(form.TitleText(), U("Zaliczka PIT za 02.2026"));
    EXPECT_EQ(form.SubtitleText(), U("Zaliczka z poprzedniego programu"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblAdvance"))->text(),
              U("Kwota z dotychczasowego programu: zaliczka należna za 02.2026 - kwota tego okresu, nie narastająco od "
                "początku roku (także 0, gdy zaliczki nie było). Termin wpłaty: 20.03.2026."));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblPayment"))->text(), U("Bez zapłaty - zostaw 0 i pustą datę."));
    EXPECT_EQ(form.findChild<QGroupBox*>()->title(), U("Zaliczka"));
    // The advance is kept in whole units and the payment with two decimals, which is why 1234
    // reads "1 234" and 1234.5 reads "1 234,50".
    EXPECT_EQ(form.AmountEdit()->Decimals(), 0);
    EXPECT_EQ(form.PaidAmountEdit()->Decimals(), 2);
    EXPECT_EQ(form.AmountEdit()->text(), U("1 234"));
    EXPECT_EQ(form.PaidAmountEdit()->text(), U("1 234,50"));
    EXPECT_EQ(form.PaidDateEdit()->Date(), QDate(2026, 3, 19));
    // The list type is spelled out because the pointers are of different widget classes, from
    // which a plain braced list could not deduce one element type.
    for (QWidget* w : std::initializer_list<QWidget*>{form.AmountEdit(), form.PaidAmountEdit(), form.PaidDateEdit(),
                                                      form.SaveButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form.StatusText(), U("Brak prawa zmian - zaliczka tylko do podglądu."));
    EXPECT_FALSE(form.StatusIsError());
    // Called directly, past the disabled button: Save checks the right to change by itself. The
    // notice that was plain information before now counts as an error, and the row read back still
    // holds 1234.
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusIsError());
    TPitAdvance back;
    ASSERT_TRUE(Repo->FindAdvance(stored.Id, back));
    EXPECT_EQ(back.Advance, M("1234"));

    // A period not stored yet: empty fields.
    TfrmPitAdvancePrevious fresh(nullptr, Repo.get(), Period(3), U("jnowak"), true);
    EXPECT_EQ(fresh.AmountEdit()->text(), U("0"));
    EXPECT_EQ(fresh.PaidAmountEdit()->text(), U("0,00"));
    EXPECT_TRUE(fresh.PaidDateEdit()->IsEmpty());
    EXPECT_TRUE(fresh.SaveButton()->isEnabled());
    EXPECT_TRUE(fresh.StatusText().isEmpty());
}

TEST_F(PitAdvancePreviousFormTest, RefusalsStayInTheStatusLineAndASaveReportsIt)
{
    // The same window goes through two refusals and then a successful save, so each step changes
    // just the one thing that stood in the way.
    TfrmPitAdvancePrevious form(nullptr, Repo.get(), Period(1), U("jnowak"), true);
    form.AmountEdit()->setText(U("500"));
    form.PaidAmountEdit()->setText(U("500"));
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), U("Podaj datę zapłaty zaliczki."));
    EXPECT_TRUE(form.StatusIsError());
    // The refusal comes before anything is written: the year still has no advance at all.
    EXPECT_EQ(Repo->GetAdvances(OwnerId, 2026).size(), 0);

    // An approved advance from the transition day on.
    TPitAdvance april;
    // Built by hand, because Period() only knows months before the transition. The company is
    // borrowed from January's period.
    april.CompanyId = Period(1).CompanyId;
    april.OwnerId = OwnerId;
    april.Year = 2026;
    april.PeriodMonth = 4;
    april.State = pasApproved;
    Repo->WriteAdvance(april);
    // With the date given, the first refusal is out of the way and the next one must come from the
    // approved April advance.
    form.PaidDateEdit()->SetDate(QDate(2026, 2, 18));
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), U("Zaliczka za 04.2026 (od dnia przejścia) jest zatwierdzona - najpierw cofnij jej "
                                   "zatwierdzenie w oknie Zaliczki PIT."));
    // Only April's state changes here; the fields of the window stay as they were, so the save
    // that follows shows that the approval was the obstacle.
    april.State = pasCalculated;
    Repo->WriteAdvance(april);

    ASSERT_TRUE(form.Save());
    EXPECT_EQ(form.StatusText(), U("Zapisano zaliczkę za 01.2026."));
    EXPECT_FALSE(form.StatusIsError());
    // After a save the form holds the stored advance: it has an Id, and the login given to the
    // constructor stands as the approver.
    EXPECT_NE(form.Advance().Id, 0);
    EXPECT_EQ(form.Advance().Advance, M("500"));
    EXPECT_EQ(form.Advance().PaidDate, QDate(2026, 2, 18));
    EXPECT_EQ(form.Advance().ApprovedBy, U("jnowak"));
    EXPECT_TRUE(TPitAdvanceRepository::IsPreviousProgram(form.Advance()));
}

TEST_F(PitAdvancePreviousFormTest, ExecuteHandsBackOnlyASavedAdvance)
{
    // February is not stored yet, so its Id is 0; that is how the checks below tell a cancelled
    // run from a saved one.
    TPitAdvance advance = Period(2);
    {
        // The runner stands in for the modal loop: the lambda gets the dialog, acts as the user,
        // and its return value is the modal result. The braces end this runner before the next one
        // is installed.
        TAppModalRunnerScope cancel([](QDialog& dialog) {
            static_cast<TfrmPitAdvancePrevious&>(dialog).AmountEdit()->setText(U("77"));
            return int(mrCancel);
        });
        EXPECT_FALSE(TfrmPitAdvancePrevious::Execute(Repo.get(), advance, U("jnowak"), true));
        // The 77 typed before cancelling was never saved, and the caller's advance still has no
        // Id.
        EXPECT_EQ(advance.Id, 0);
    }
    {
        // The refusal keeps the window open; the user then gives the day.
        QStringList statuses;
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto& form = static_cast<TfrmPitAdvancePrevious&>(dialog);
            form.AmountEdit()->setText(U("900"));
            form.PaidAmountEdit()->setText(U("900"));
            form.SaveButton()->click();
            // Copied at once, since the second click replaces the status, and kept outside the
            // lambda because the form is gone once Execute returns.
            statuses << form.StatusText();
            form.PaidDateEdit()->SetDate(QDate(2026, 3, 20));
            form.SaveButton()->click();
            // Hands back the result the dialog set itself. A fixed OK here would hide a save
            // button that fails to close the window.
            return form.result();
        });
        ASSERT_TRUE(TfrmPitAdvancePrevious::Execute(Repo.get(), advance, U("jnowak"), true));
        EXPECT_EQ(statuses, QStringList{U("Podaj datę zapłaty zaliczki.")});
    }
    EXPECT_NE(advance.Id, 0);
    EXPECT_EQ(advance.Advance, M("900"));
    EXPECT_EQ(advance.PaidDate, QDate(2026, 3, 20));
}

// The window fits a 1600 x 1000 screen at both scales; its groups show their
// whole labels. With VENDARO_SNAPSHOT_DIR set the windows are saved for a look.
TEST_F(PitAdvancePreviousFormTest, TheWindowAtBothScales)
{
    // A stored advance gives both the editable and the read-only window real amounts to lay out.
    Repo->SavePrevious(OwnerId, 3, M("2500"), M("2500"), QDate(2026, 4, 20), U("jnowak"));
    for (int scale : {100, 150}) {
        // Set before the form is built, so that its layout is made at this scale from the start.
        ChangeWindowScale(scale, false);
        for (bool canEdit : {true, false}) {
            TfrmPitAdvancePrevious form(nullptr, Repo.get(), Period(3), U("jnowak"), canEdit);
            form.show();
            // The frame and label sizes count only once the window is on screen. The wait is
            // bounded at 200 rounds of at most 20 ms, about 4 seconds, so a window that is never
            // exposed cannot hang the test.
            for (int round = 0; round < 200 && !form.windowHandle()->isExposed(); ++round)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ProcessPendingEvents();
            const QSize size = form.frameGeometry().size();
            const qreal factor = form.devicePixelRatioF();
            // Qt sizes are logical, the limit is in screen pixels: a width of 800 at a factor of
            // 1.5 counts as 1200.
            EXPECT_LE(size.width() * factor, 1600) << scale;
            EXPECT_LE(size.height() * factor, 1000) << scale;
            for (QLabel* label : form.findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
                    // Only wrapped labels can lose lines when too low. One pixel is allowed for
                    // rounding: a label needing 40 passes at 39 and fails at 38.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1)
                        << label->objectName().toStdString() << " " << scale;
                }
            }
            // Scale and mode are both in the name, as in zaliczka-poprzednia-150-podglad, so the
            // four pictures do not overwrite each other.
            SaveSnapshot(&form, QStringLiteral("zaliczka-poprzednia-%1-%2")
                                    .arg(scale)
                                    .arg(canEdit ? QStringLiteral("edycja") : QStringLiteral("podglad")));
            form.hide();
        }
    }
    // The scale is not tied to a form, so it is put back for the tests that run later.
    ChangeWindowScale(100, false);
}

} // namespace
} // namespace vendaro::test
