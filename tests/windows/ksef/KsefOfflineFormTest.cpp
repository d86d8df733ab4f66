// The offline window in both modes: reasons, end day, deadline text and checks.
#include "windows/ksef/KsefOfflineForm.h"

#include "base/Clock.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The fixed clock makes "today" Thursday 5 March 2026, and the expected deadline texts below are
// worked out from that day.
class KsefOfflineFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0))); // a Thursday
    }
    // Puts the real clock back so that the fixed day does not leak into later tests.
    void TearDown() override
    {
        Clock::Reset();
        TWindowTest::TearDown();
    }
};

} // namespace

// In end mode the day is required: the window offers two reasons and starts at today, so an end on
// Thursday 5 March gives Friday 6 March as the deadline.
TEST_F(KsefOfflineFormTest, EndModeOpensWithTodayAndNeedsADay)
{
    TfrmKsefOffline form(nullptr, true);
    EXPECT_EQ(form.windowTitle(), S("Koniec niedostępności / awarii KSeF"));
    EXPECT_EQ(form.ReasonCombo()->count(), 2);
    EXPECT_EQ(form.SelectedReason(), korUnavailability);
    EXPECT_EQ(form.SelectedEndDate(), QDate(2026, 3, 5));
    EXPECT_EQ(form.DeadlineInfo()->text(), S("Termin wysyłki faktur: 06.03.2026."));
    EXPECT_EQ(form.OkButton()->text(), S("Zapisz koniec"));
    form.show();
    SaveSnapshot(&form, S("ksef_offline_koniec"));
    // The text is read after an explicit UpdateInfo, so the check does not depend on Clear
    // signalling a change.
    form.EndDateEdit()->Clear();
    form.UpdateInfo();
    EXPECT_EQ(form.DeadlineInfo()->text(), S("Podaj dzień zakończenia."));
    QString message;
    EXPECT_FALSE(form.Validate(message));
    EXPECT_EQ(message, S("Podaj dzień zakończenia niedostępności / awarii KSeF."));
    // Offline24 is not among the two reasons of this mode, so SelectReason reports false.
    EXPECT_FALSE(form.SelectReason(korOffline24));
    // The day is still empty here, so OkClick must show the same message that Validate returned.
    form.OkClick();
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(), S("Podaj dzień zakończenia niedostępności / awarii KSeF."));
}

TEST_F(KsefOfflineFormTest, IssueModeReasonsTextsAndChecks)
{
    TfrmKsefOffline form(nullptr, false);
    form.Initialize(S("FV/7/03/2026"), QDate(2026, 3, 5));
    EXPECT_EQ(form.SubtitleText(), S("Faktura FV/7/03/2026"));
    EXPECT_EQ(form.ReasonCombo()->count(), 4);
    // offline24: the date is off and ignored.
    form.EndDateEdit()->SetDate(QDate(2026, 3, 4));
    EXPECT_FALSE(form.EndDateEdit()->isEnabled());
    // The field holds 4 March, yet the form reports no end day, and the deadline is counted from
    // the issue day, 5 March.
    EXPECT_FALSE(form.SelectedEndDate().isValid());
    EXPECT_EQ(form.DeadlineInfo()->text(), S("Termin wysyłki do KSeF: 06.03.2026."));

    ASSERT_TRUE(form.SelectReason(korFailure));
    form.EndDateEdit()->Clear();
    form.UpdateInfo();
    EXPECT_EQ(form.DeadlineInfo()->text(),
              S("Termin wysyłki - po ogłoszeniu zakończenia (7 dni roboczych po nim)."));
    QString message;
    // Unlike in end mode, an empty day is valid here, because a failure may still be going on when
    // the invoice is issued.
    EXPECT_TRUE(form.Validate(message));

    // The day is checked from both sides: 6 March is after the fixed today, 4 March is before the
    // issue day, and 5 March, equal to both, passes.
    form.EndDateEdit()->SetDate(QDate(2026, 3, 6));
    EXPECT_FALSE(form.Validate(message));
    EXPECT_EQ(message, S("Dzień zakończenia nie może być w przyszłości - wpisz go po ogłoszeniu przez MF."));
    form.EndDateEdit()->SetDate(QDate(2026, 3, 4));
    EXPECT_FALSE(form.Validate(message));
    EXPECT_EQ(message, S("Faktura wystawiona 05.03.2026 - po zakończeniu awaria KSeF. Wybierz offline24."));
    form.EndDateEdit()->SetDate(QDate(2026, 3, 5));
    EXPECT_TRUE(form.Validate(message));

    ASSERT_TRUE(form.SelectReason(korTotalFailure));
    EXPECT_EQ(form.OkButton()->text(), S("Wystaw poza KSeF"));
    EXPECT_TRUE(form.DeadlineInfo()->text().startsWith(S("Faktura poza KSeF: wydruk bez kodów QR")));
    form.show();
    SaveSnapshot(&form, S("ksef_offline_wystaw"));
    ASSERT_TRUE(form.SelectReason(korOffline24));
    EXPECT_EQ(form.OkButton()->text(), S("Wystaw offline"));
}

// The runner scope answers the modal dialog with the lambda, so no event loop waits for a user.
// The reason goes in as offline24 and comes back as unavailability although the result is false.
TEST_F(KsefOfflineFormTest, CancelReturnsFalseWithTheLastChoice)
{
    TAppModalRunnerScope runner([](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmKsefOffline&>(dialog);
        form.SelectReason(korUnavailability);
        return int(mrCancel);
    });
    TKsefOfflineReason reason = korOffline24;
    QDate end;
    EXPECT_FALSE(TfrmKsefOffline::ChooseIssue(S("FV/1"), QDate(2026, 3, 5), reason, end));
    EXPECT_EQ(reason, korUnavailability);
    // The same runner is still in scope, and its choice of unavailability exists in end mode too.
    EXPECT_FALSE(TfrmKsefOffline::ChooseEnd(reason, end));
}

} // namespace vendaro::test
