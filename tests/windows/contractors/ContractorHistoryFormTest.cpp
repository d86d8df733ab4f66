// The history window: each tab read once, the checks tab only with a check
// history, results compared with the previous check of the same kind, and the
// company's anonymisation switch in administrators' hands only.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "base/Format.h"
#include "windows/contractors/ContractorHistoryForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Drives the history window against a real change log and, in the last test, a real check history,
// reading the outcome back through the form's accessors. A test binds the form to the logs, a
// contractor and an administrator flag, then loads tabs by showing the form or calling LoadTab,
// and checks status text, rows and enabled controls. The comparison with earlier checks is tested
// on its own, as a static function over hand-built rows with no form or database.
class ContractorHistoryFormTest : public ContractorWindowTest {};

// The defaults describe a check that carried no bank account, which suits the cases where the VAT
// status alone decides the result.
TContractorCheck Check(TContractorCheckSource source, TVatStatus status, const char* account = "",
                       TWhiteListStatus accountStatus = wlNotChecked)
{
    TContractorCheck c;
    c.Source = source;
    c.VatStatus = status;
    c.Account = S(account);
    c.AccountStatus = accountStatus;
    return c;
}

TEST_F(ContractorHistoryFormTest, ChangesAloneAndEachTabReadOnce)
{
    TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    alfa.Notes = S("nowe uwagi");
    // The second save, with changed notes, makes sure the log has a change to show for this id.
    Repo->Save(alfa, S("Kartoteka"));
    TContractor person;
    person.InitNew();
    // Only the id ties this blank contractor to the logged changes, so the rows still load while
    // the subtitle has no tax id to add.
    person.Id = alfa.Id;
    person.ShortName = S("Alfa");
    person.TaxIdType = tiNone;

    TfrmContractorHistory form;
    form.Bind(&Repo->ChangeHistory(), nullptr, person, false);
    EXPECT_FALSE(form.ChecksTabVisible());
    EXPECT_EQ(form.SubtitleText(), S("Alfa")) << "no tax id: the short name alone";
    form.show();
    EXPECT_TRUE(form.ChangesLoaded());
    EXPECT_FALSE(form.ChangeRows().empty());
    EXPECT_EQ(form.StatusText(), Format(S("Zmian: %d."), int(form.ChangeRows().size())));
    // Showing the form has already read the changes, so going to the other tab and back must leave
    // the load count at 1. The checks tab is asked for here with a null check history.
    form.LoadTab(1);
    form.LoadTab(0);
    EXPECT_EQ(form.ChangesLoads(), 1);
    SaveSnapshot(&form, S("contractor-history"));
}

TEST_F(ContractorHistoryFormTest, AnEmptyLogNamesTheDayItBegan)
{
    TContractor ghost = NipContractor("Nowy", kNipB);
    // An id with no logged changes, so the tab has to explain its emptiness with the start date.
    ghost.Id = 999;
    const QDate began = TfrmContractorHistory::HistoryBegan(Conn());
    ASSERT_TRUE(began.isValid());
    TfrmContractorHistory form;
    form.SetHistoryBegan(began);
    form.Bind(&Repo->ChangeHistory(), nullptr, ghost, false);
    EXPECT_EQ(form.SubtitleText(), S("Nowy (NIP 526-025-09-95)"));
    form.LoadTab(0);
    EXPECT_EQ(form.StatusText(), S("Brak zapisanych zmian - historia zmian jest prowadzona od ") +
                                     began.toString(S("dd.MM.yyyy")) + u'.');
}

TEST_F(ContractorHistoryFormTest, ResultsComparedWithThePreviousCheckOfTheSameKind)
{
    const QString account = S("61109010140000071219812874");
    struct TCase {
        const char* Name;
        TContractorChecks Rows;  // newest first
        const char* Appended;
    };
    // Row 0 is always the one judged. In the first case row 1 concerns another account and is
    // passed over, so row 2, the same account while still listed, supplies the earlier state. In
    // the third case the file check skips the VIES row and is compared with the VAT API row at
    // index 2, so those two sources count as one kind.
    const TCase cases[] = {
        {"account went off the list",
         {Check(ccsVatApi, vsActive, "61109010140000071219812874", wlNotListed),
          Check(ccsVatApi, vsActive, "11112222333344445555666677", wlNotListed),
          Check(ccsVatApi, vsActive, "61109010140000071219812874", wlListed)},
         " - zmiana: było na wykazie"},
        {"VIES never against the white list",
         {Check(ccsVies, vsActive), Check(ccsVatApi, vsNotRegistered)},
         ""},
        {"status changed since the last list check",
         {Check(ccsWhiteListFile, vsActive), Check(ccsVies, vsNotRegistered), Check(ccsVatApi, vsExempt)},
         " - zmiana: było "},
        {"same status", {Check(ccsVatApi, vsActive), Check(ccsVatApi, vsActive)}, ""},
    };
    for (const TCase& c : cases) {
        const QString text = TfrmContractorHistory::CheckResultText(c.Rows, 0);
        EXPECT_TRUE(text.startsWith(c.Rows[0].ResultText())) << c.Name;
        const QString appended = text.mid(c.Rows[0].ResultText().size());
        // The bare prefix marks the case whose ending is built from row 2's own result text, with
        // its first letter lowered because it continues a sentence. The first case has a longer
        // text, so it goes to the literal comparison below.
        if (QString::fromUtf8(c.Appended) == S(" - zmiana: było "))
            EXPECT_EQ(appended, S(" - zmiana: było ") + [&] {
                QString previous = c.Rows[2].ResultText();
                previous[0] = previous[0].toLower();
                return previous;
            }()) << c.Name;
        else
            EXPECT_EQ(appended, S(c.Appended)) << c.Name;
    }
    Q_UNUSED(account);
}

TEST_F(ContractorHistoryFormTest, OnlyAnAdministratorSuspendsTheAnonymisation)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    TContractorCheckHistory checks(Conn(), Host.Company.Id);
    checks.CreateSchema();
    TfrmContractorHistory viewer;
    viewer.Bind(&Repo->ChangeHistory(), &checks, alfa, false);
    EXPECT_TRUE(viewer.ChecksTabVisible());
    EXPECT_FALSE(viewer.SuspendCheck()->isEnabled()) << "others only see the state";
    viewer.LoadTab(1);
    EXPECT_EQ(viewer.StatusText(), S("Kontrahenta jeszcze nie sprawdzano w rejestrach VAT."));

    TfrmContractorHistory admin;
    admin.Bind(&Repo->ChangeHistory(), &checks, alfa, true);
    ASSERT_TRUE(admin.SuspendCheck()->isEnabled());
    // The button stays disabled until the tick differs from the stored state.
    EXPECT_FALSE(admin.SuspendButton()->isEnabled());
    admin.SuspendCheck()->setChecked(true);
    EXPECT_TRUE(admin.SuspendButton()->isEnabled());
    admin.SaveSuspension();
    EXPECT_TRUE(admin.StatusIsError()) << "a reason is needed";
    // A refused save must leave the stored state alone, not just show an error.
    EXPECT_FALSE(Repo->ChangeHistory().IsSuspended());
    admin.ReasonEdit()->setText(S("kontrola podatkowa"));
    admin.SaveSuspension();
    EXPECT_EQ(admin.StatusText(), S("Anonimizacja historii w tej firmie wstrzymana."));
    EXPECT_TRUE(Repo->ChangeHistory().IsSuspended());

    // This window was bound before the suspension, so it is bound again to pick up the state the
    // other window stored.
    viewer.Bind(&Repo->ChangeHistory(), &checks, alfa, false);
    EXPECT_TRUE(viewer.SuspendCheck()->isChecked());
    EXPECT_FALSE(viewer.SuspendCheck()->isEnabled());
}

} // namespace
