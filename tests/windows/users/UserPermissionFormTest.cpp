/*
 * Drives the permission dialog through its public controls and compares what Permissions()
 * reports, which boxes are ticked and what the labels say. The tests hand a form one function and
 * a starting set with LoadPermissions, act on it, then read the result. The last test calls the
 * static Execute instead, with a TAppModalRunnerScope installed beforehand so that a callback
 * operates the modal dialog. Two rules run through the cases: a level outside the function's offer
 * cannot be held, and no level stands without View.
 */
#include "UsersWindowsTestSupport.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/UserPermissionForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class UserPermissionForm : public TUsersUiTest {};

// Ticked walks this list, so a level missing here would go unnoticed in the comparisons built on
// it.
const TUserPermission AllLevels[] = {upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive};

// Code, caption and group are all QString, so swapped arguments still compile; keep the order in
// step with the fields of TAppFunction.
TAppFunction Function(const QString& code, const QString& caption, const QString& group, TUserPermissions available)
{
    return TAppFunction{code, caption, group, available};
}

// Reads the boxes rather than Permissions(), so a test can compare the two and notice when they
// drift apart. Hidden and disabled boxes count too.
TUserPermissions Ticked(const TfrmUserPermission& form)
{
    TUserPermissions set;
    for (const TUserPermission level : AllLevels)
        if (form.CheckBox(level)->isChecked())
            set.Include(level);
    return set;
}

QColor StatusColor(const TfrmUserPermission& form)
{
    return form.StatusLabel()->palette().color(QPalette::WindowText);
}

TEST_F(UserPermissionForm, TransferBoxesShowOnlyWhenOffered)
{
    struct TCase {
        TUserPermissions Available;
        bool Send;
        bool Receive;
    };
    const TCase cases[] = {
        {BasicPermissions, false, false},
        {BasicPermissions | upSend, true, false},
        {BasicPermissions | upReceive, false, true},
        {AllPermissions, true, true},
    };
    for (const TCase& c : cases) {
        // A new form for each case keeps the visibility left by one offer from leaking into the
        // next.
        TfrmUserPermission form;
        form.LoadPermissions(Function(QStringLiteral("F"), QStringLiteral("Funkcja"), QString(), c.Available), {},
                             QString(), false);
        // Qt reports isVisible() as true only once the window itself is shown, so the checks below
        // need this.
        form.show();
        QApplication::processEvents();
        for (const TUserPermission level : {upView, upAdd, upEdit, upDelete, upPrint})
            EXPECT_TRUE(form.CheckBox(level)->isVisible()) << int(level);
        EXPECT_EQ(form.CheckBox(upSend)->isVisible(), c.Send);
        EXPECT_EQ(form.CheckBox(upReceive)->isVisible(), c.Receive);
        // The captions are checked in all four cases, so they must be set even while the box is
        // hidden.
        EXPECT_EQ(form.CheckBox(upSend)->text(), QStringLiteral("Wysyłka"));
        EXPECT_EQ(form.CheckBox(upReceive)->text(), QStringLiteral("Pobieranie"));
        form.hide();
    }
}

TEST_F(UserPermissionForm, LevelsNotOfferedAreDisabledWithTheirHint)
{
    TfrmUserPermission form;
    form.LoadPermissions(Function(QStringLiteral("REPORTS"), QStringLiteral("Zestawienia"), QString(),
                                  TUserPermissions{upView, upPrint}),
                         {}, QString(), false);
    // Unlike the two transfer boxes, these levels are disabled and explain themselves in a tooltip
    // when the function does not offer them.
    for (const TUserPermission level : {upAdd, upEdit, upDelete}) {
        EXPECT_FALSE(form.CheckBox(level)->isEnabled());
        EXPECT_EQ(form.CheckBox(level)->toolTip(), QStringLiteral("Uprawnienie niedostępne dla tej funkcji."));
    }
    EXPECT_TRUE(form.CheckBox(upView)->isEnabled());
    EXPECT_TRUE(form.CheckBox(upView)->toolTip().isEmpty());

    // "All" means all that is offered: REPORTS ends with View and Print, and the button goes
    // disabled because nothing is left to add.
    Click(form.AllButton());
    EXPECT_EQ(form.Permissions(), (TUserPermissions{upView, upPrint}));
    EXPECT_EQ(Ticked(form), (TUserPermissions{upView, upPrint}));
    EXPECT_FALSE(form.AllButton()->isEnabled());
    // Levels outside the offer are ignored also when set directly.
    form.SetPermission(upDelete, true);
    EXPECT_EQ(form.Permissions(), (TUserPermissions{upView, upPrint}));
}

TEST_F(UserPermissionForm, LoadedSetFollowsTheViewRuleAndTheOffer)
{
    struct TCase {
        TUserPermissions Available;
        TUserPermissions Loaded;
        TUserPermissions Shown;
    };
    // The third case fixes the order of the rules. Send and Receive first bring in View, then the
    // offer drops both, leaving View; filtering first would leave nothing. In the second case Add
    // and Send fall out of the offer. An empty set stays empty and gains no View.
    const TCase cases[] = {
        {BasicPermissions, {upEdit}, {upView, upEdit}},
        {TUserPermissions{upView, upPrint}, {upView, upAdd, upPrint, upSend}, {upView, upPrint}},
        {BasicPermissions, {upSend, upReceive}, {upView}},
        {BasicPermissions | upSend, {}, {}},
    };
    for (const TCase& c : cases) {
        TfrmUserPermission form;
        form.LoadPermissions(Function(QStringLiteral("F"), QStringLiteral("F"), QString(), c.Available), c.Loaded,
                             QString(), false);
        EXPECT_EQ(form.Permissions(), c.Shown);
        EXPECT_EQ(Ticked(form), c.Shown);
    }
}

TEST_F(UserPermissionForm, TickingAnyLevelTicksViewAndClearingViewClearsAll)
{
    TfrmUserPermission form;
    form.LoadPermissions(Function(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"),
                                  BasicPermissions | upSend),
                         {}, QStringLiteral("jan"), false);
    form.show();
    QApplication::processEvents();
    // The user ticks "Dodawanie" alone.
    form.CheckBox(upAdd)->click();
    SaveSnapshot(&form, QStringLiteral("permission-dialog"));
    EXPECT_EQ(Ticked(form), (TUserPermissions{upView, upAdd}));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Uprawnienia: podgląd, dodawanie"));
    EXPECT_EQ(StatusColor(form), ThemeTextColor());
    // Edit gives View a second dependent level, so the next click has to take the set from View,
    // Add and Edit down to nothing.
    form.CheckBox(upEdit)->click();
    form.CheckBox(upView)->click();
    EXPECT_TRUE(Ticked(form).IsEmpty());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Uprawnienia: brak"));
    // An empty set is shown in the warning colour, while a set with levels uses the normal text
    // colour.
    EXPECT_EQ(StatusColor(form), ThemeWarningColor());
    EXPECT_FALSE(form.NoneButton()->isEnabled());
    EXPECT_TRUE(form.AllButton()->isEnabled());

    Click(form.AllButton());
    EXPECT_EQ(form.Permissions(), BasicPermissions | upSend);
    EXPECT_FALSE(form.AllButton()->isEnabled());
    // Clearing a level other than View removes that level alone: the basic levels plus Send become
    // just the basic levels.
    form.CheckBox(upSend)->click();
    EXPECT_EQ(form.Permissions(), BasicPermissions);
    Click(form.NoneButton());
    EXPECT_TRUE(form.Permissions().IsEmpty());
}

TEST_F(UserPermissionForm, TitlesAndHintsNameTheFunctionAndWhoseRightsTheyAre)
{
    TfrmUserPermission form;
    form.LoadPermissions(Function(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"),
                                  BasicPermissions),
                         {}, QStringLiteral("jan"), false);
    EXPECT_EQ(form.TitleText(), QStringLiteral("Faktury"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Uprawnienia - Faktury"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Grupa: Sprzedaż · Użytkownik: jan"));
    // Only the ending is compared here, since that sentence changes between user and role; the
    // full text is checked after the second load.
    EXPECT_TRUE(form.HintLabel()->text().endsWith(QStringLiteral("Zmiany zostaną zapisane razem z użytkownikiem.")));

    // Loading the same form again must replace all the earlier texts. With no caption the code
    // serves as title, with no group that part of the subtitle is left out, and true switches the
    // wording from user to role.
    form.LoadPermissions(Function(QStringLiteral("KR_JOURNAL"), QString(), QString(), BasicPermissions), {},
                         QStringLiteral("Księgowa"), true);
    EXPECT_EQ(form.TitleText(), QStringLiteral("KR_JOURNAL"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Uprawnienia - KR_JOURNAL"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Rola: Księgowa"));
    EXPECT_EQ(form.HintLabel()->text(),
              QStringLiteral("Podgląd udostępnia funkcję w menu. Pozostałe uprawnienia wymagają podglądu - zaznaczenie "
                             "dowolnego z nich zaznacza podgląd, odznaczenie podglądu czyści pozostałe. Zmiany zostaną "
                             "zapisane razem z rolą."));
}

TEST_F(UserPermissionForm, ExecuteReturnsTheSetOnlyWhenConfirmed)
{
    const TAppFunction invoices =
        Function(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"), BasicPermissions);
    {
        // Clearing "Podgląd" with Add and Edit ticked, then "Zatwierdź": the empty set comes back.
        TAppModalRunnerScope runner(ShowAndAct([](QDialog& dialog) {
            // A reference cast throws if some other dialog opens, so the callback cannot carry on
            // with the wrong window.
            auto& form = dynamic_cast<TfrmUserPermission&>(dialog);
            // The caller passed Add and Edit only; View was added on loading.
            EXPECT_EQ(Ticked(form), (TUserPermissions{upView, upAdd, upEdit}));
            form.CheckBox(upView)->click();
            Click(form.OkButton());
        }));
        TUserPermissions set{upAdd, upEdit};
        EXPECT_TRUE(TfrmUserPermission::Execute(invoices, set, QStringLiteral("jan"), false));
        EXPECT_TRUE(set.IsEmpty());
    }
    {
        // Escape leaves the caller's set as it was.
        TAppModalRunnerScope runner(ShowAndAct([](QDialog& dialog) {
            auto& form = dynamic_cast<TfrmUserPermission&>(dialog);
            // The form now differs from the caller's set, so the unchanged View below shows that
            // Escape discards the edit.
            Click(form.AllButton());
            PressKey(&form, Qt::Key_Escape);
        }));
        TUserPermissions set{upView};
        EXPECT_FALSE(TfrmUserPermission::Execute(invoices, set, QStringLiteral("jan"), false));
        EXPECT_EQ(set, (TUserPermissions{upView}));
    }
    {
        // Enter presses "Zatwierdź".
        TAppModalRunnerScope runner(ShowAndAct([](QDialog& dialog) {
            auto& form = dynamic_cast<TfrmUserPermission&>(dialog);
            form.CheckBox(upPrint)->click();
            // The key goes to the check box, not to the button. A check box does not use Return,
            // so it reaches the dialog, which presses its default button.
            PressKey(form.CheckBox(upPrint), Qt::Key_Return);
        }));
        TUserPermissions set;
        EXPECT_TRUE(TfrmUserPermission::Execute(invoices, set, QString(), false));
        EXPECT_EQ(set, (TUserPermissions{upView, upPrint}));
    }
}

} // namespace
