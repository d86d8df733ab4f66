/*
 * Exercises TAppCodeForm, the base of windows built in code: its builders, value editors, status
 * line, footer, modal results and placement. TfrmContractor and TfrmNamed are sample windows;
 * other tests build a bare form and add just what they check. Tests that measure geometry show the
 * form and process events first, since sizes and positions are settled by the layout. Modal
 * behaviour is tested through a runner that stands in for the modal loop, so no test blocks.
 */
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QGroupBox>

using namespace vendaro;

namespace {

class AppCodeFormTest : public test::TUiTest {};

// A small editor as a module would build it.
class TfrmContractor : public TAppCodeForm {
public:
    explicit TfrmContractor(QWidget* owner = nullptr)
        : TAppCodeForm(owner, QStringLiteral("Kontrahent"), QStringLiteral("Dane kontrahenta i rachunki"))
    {
        TAppGroup* data = AddGroup(Body(), QStringLiteral("Dane podstawowe"));
        // No width is given, so this field stretches with the window. The NIP below it passes 140
        // and keeps that width at 100% scale.
        FName = AddText(data, QStringLiteral("Nazwa:"), 200);
        FNip = AddText(data, QStringLiteral("NIP:"), 13, 140);
        FDate = AddDate(data, QStringLiteral("Data rejestracji:"));
        FLimit = AddNumber(data, QStringLiteral("Limit kredytu:"), 2, 140);
        FKind = AddCombo(data, QStringLiteral("Rodzaj:"), {QStringLiteral("Firma"), QStringLiteral("Osoba fizyczna")}, 200);
        FActive = AddCheck(data, QStringLiteral("Aktywny kontrahent (widoczny na listach wyboru)"));
        // A group with the ldTabbed layout turns the groups added to it into pages, and their
        // captions into tab texts.
        TAppGroup* tabs = AddGroup(Body(), QString(), ldTabbed);
        TAppGroup* accounts = AddGroup(tabs, QStringLiteral("Rachunki bankowe"));
        FGrid = AddGrid(accounts, 140);
        // The form is the model's parent and frees it, because setModel does not take ownership.
        auto* model = new QStandardItemModel(0, 3, this);
        model->setHorizontalHeaderLabels({QStringLiteral("Bank"), QStringLiteral("Numer rachunku"), QStringLiteral("Waluta")});
        for (int i = 0; i < 6; ++i)
            model->appendRow({new QStandardItem(QStringLiteral("PKO BP")),
                              new QStandardItem(QStringLiteral("12 1020 1026 0000 0402 0000 %1").arg(1000 + i)),
                              new QStandardItem(QStringLiteral("PLN"))});
        FGrid->setModel(model);
        TAppGroup* notes = AddGroup(tabs, QStringLiteral("Uwagi"));
        FNotes = AddMemo(notes, QString(), 80);
        // Two kinds of footer button: Zapisz runs an action and gives no modal result, while
        // Anuluj has no action and ends the window with mrCancel.
        FSave = AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] { SetStatus(QStringLiteral("Zapisano kontrahenta.")); });
        FCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    }

    // Plain pointers to controls that live in the form's widget tree; nothing here deletes them.
    QLineEdit* FName;
    QLineEdit* FNip;
    TAppDateEdit* FDate;
    TAppNumberEdit* FLimit;
    QComboBox* FKind;
    QCheckBox* FActive;
    TAppGridView* FGrid;
    QPlainTextEdit* FNotes;
    QPushButton* FSave;
    QPushButton* FCancel;

protected:
    // The control that has the focus once the window is shown; the first test checks it against
    // focusWidget().
    QWidget* InitialFocusControl() const override { return FName; }
};

TEST_F(AppCodeFormTest, SampleWindowShowsItsFrameAndContent)
{
    TfrmContractor form;
    form.show();
    // Showing leaves work in the event queue. It has to run before focus and widths are read, or
    // the checks would see the state before the layout.
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kontrahent"));
    EXPECT_TRUE(form.LogoLabel()->isHidden());
    EXPECT_FALSE(form.SubtitleLabel()->isHidden());
    EXPECT_EQ(form.focusWidget(), form.FName);
    EXPECT_EQ(form.FNip->width(), 140);
    EXPECT_GT(form.FName->width(), 300);
    EXPECT_LE(form.width(), WorkAreaOf(&form).width());
    form.FLimit->SetValue(Money::Parse(u"1234567.5"));
    form.FDate->SetDate(QDate(2024, 3, 5));
    // click() runs the action given to AddFooterButton, and its effect is visible in the status
    // text.
    form.FSave->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapisano kontrahenta."));
    QApplication::processEvents();
    test::SaveSnapshot(&form, QStringLiteral("window-contractor"));
}

TEST_F(AppCodeFormTest, BuildersApplyTheProgramsDefaults)
{
    TAppCodeForm form(nullptr, QStringLiteral("Budowa"));
    QLineEdit* stretched = form.AddText(form.Body(), QStringLiteral("Nazwa:"), 100);
    QLineEdit* fixed = form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 200);
    QComboBox* combo = form.AddCombo(form.Body(), QStringLiteral("Rodzaj:"), {QStringLiteral("A"), QStringLiteral("B")});
    QComboBox* narrowCombo = form.AddCombo(form.Body(), QStringLiteral("Stawka:"), {QStringLiteral("23%")}, 200);
    TAppNumberEdit* whole = form.AddNumber(form.Body(), QStringLiteral("Ilość:"), 0, 100);
    TAppNumberEdit* amount = form.AddNumber(form.Body(), QStringLiteral("Kwota:"), 2, 120);
    QPushButton* button = form.AddButton(form.Body(), QStringLiteral("&Przelicz"), aiRefresh, [] {});
    TAppGroup* tabs = form.AddGroup(form.Body(), QString(), ldTabbed);
    TAppGroup* captioned = form.AddGroup(form.Body(), QStringLiteral("Adres"));
    TAppGroup* page = form.AddGroup(tabs, QStringLiteral("Strona"));
    form.show();
    QApplication::processEvents();

    EXPECT_EQ(stretched->maxLength(), 100);
    EXPECT_EQ(stretched->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(fixed->width(), 200);
    // Both fields start at the same x although their captions differ in length, so the captions
    // share one column.
    EXPECT_EQ(fixed->x(), stretched->x());
    EXPECT_GT(stretched->width(), fixed->width());
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_EQ(combo->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(narrowCombo->width(), 200);
    // With 0 decimals the format has no fraction; with 2 it shows two fixed places. Both group the
    // thousands.
    EXPECT_EQ(whole->DisplayFormat(), QStringLiteral(",0.;-,0."));
    EXPECT_EQ(amount->DisplayFormat(), QStringLiteral(",0.00;-,0.00"));
    EXPECT_EQ(amount->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The ampersand marks the shortcut and is not drawn, so the width is measured on "Przelicz"
    // without it, plus 56 pixels for the rest of the button.
    EXPECT_EQ(button->width(), button->fontMetrics().horizontalAdvance(QStringLiteral("Przelicz")) + 56);
    EXPECT_EQ(button->height(), 32);
    // A frame comes with a caption on an ordinary group. The tabbed group has no frame, and
    // neither has its page, whose caption went to the tab.
    EXPECT_EQ(tabs->Frame(), nullptr);
    ASSERT_NE(captioned->Frame(), nullptr);
    EXPECT_EQ(captioned->Frame()->title(), QStringLiteral("Adres"));
    EXPECT_EQ(tabs->Tabs()->tabText(0), QStringLiteral("Strona"));
    EXPECT_EQ(page->Frame(), nullptr);
}

TEST_F(AppCodeFormTest, NumberAndDateEditorsKeepTheirValues)
{
    TAppCodeForm form(nullptr, QStringLiteral("Edytory"));
    TAppNumberEdit* amount = form.AddNumber(form.Body(), QStringLiteral("Kwota:"), 2, 120);
    TAppDateEdit* date = form.AddDate(form.Body(), QStringLiteral("Data:"));
    EXPECT_EQ(date->width(), 120);
    amount->setText(QStringLiteral("1234567,555"));
    // setText does not emit editingFinished, so the test emits it to play the user leaving the
    // field. That is when the text is read, rounded and formatted.
    emit amount->editingFinished();
    // The third decimal is rounded up at the half: 1234567,555 becomes 1234567.56.
    EXPECT_EQ(amount->Value(), Money::Parse(u"1234567.56"));
    EXPECT_EQ(amount->text(), QStringLiteral("1 234 567,56"));
    // A dot is accepted as the decimal sign too, and the text comes back with a comma and two
    // places.
    amount->setText(QStringLiteral("-7.5"));
    emit amount->editingFinished();
    EXPECT_EQ(amount->text(), QStringLiteral("-7,50"));
    amount->setText(QString());
    emit amount->editingFinished();
    // An emptied field reads as zero, not as an invalid amount.
    EXPECT_EQ(amount->Value(), Money());

    // A new date field is empty, and an empty field gives an invalid QDate. Callers have to test
    // for that before they use the date.
    EXPECT_TRUE(date->IsEmpty());
    EXPECT_FALSE(date->Date().isValid());
    date->SetDate(QDate(2025, 3, 14));
    EXPECT_EQ(date->Date(), QDate(2025, 3, 14));
    EXPECT_EQ(date->text(), QStringLiteral("14.03.2025"));
    date->Clear();
    EXPECT_TRUE(date->IsEmpty());
    EXPECT_EQ(date->text().trimmed(), QString());
}

TEST_F(AppCodeFormTest, StatusLineColoursErrorsAndFollowsTheTheme)
{
    TAppCodeForm form(nullptr, QStringLiteral("Status"));
    form.SetStatus(QStringLiteral("Nie zapisano: brak numeru."), true);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusLabel()->toolTip(), QStringLiteral("Nie zapisano: brak numeru."));
    EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), QColor(209, 28, 28));
    // The status is not set again here: the line already shown has to take the dark theme's error
    // colour by itself.
    SetAppThemeMode(tmDark, false);
    EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), QColor(255, 107, 107));
    // Without the second argument the status is no error, so the mark of the previous message is
    // cleared along with its colour.
    form.SetStatus(QStringLiteral("Zapisano."));
    EXPECT_FALSE(form.StatusIsError());
    EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), QColor(230, 230, 230));
}

TEST_F(AppCodeFormTest, CompactFooterShowsOnlyWhatItHas)
{
    TAppCodeForm form(nullptr, QStringLiteral("Stopka"));
    // A compact footer is visible as long as it has a visible button or a status text to show. The
    // steps below add and remove these one at a time.
    form.CompactFooter(true);
    EXPECT_TRUE(form.Footer()->isHidden());
    form.SetStatus(QStringLiteral("Wczytano 5 pozycji."));
    EXPECT_FALSE(form.Footer()->isHidden());
    form.SetStatus(QString());
    EXPECT_TRUE(form.Footer()->isHidden());

    // Tabbed mode: the main window shows the status; the footer stays hidden.
    TAppCodeForm* reported = nullptr;
    FillProvider<CodeFormStatusProvider>([&](TAppCodeForm* f) { reported = f; });
    form.SetStatus(QStringLiteral("Wczytano."));
    // Cleared right after use: the provider is shared by the program and its function refers to a
    // local variable of this test.
    ClearProvider<CodeFormStatusProvider>();
    EXPECT_TRUE(form.Footer()->isHidden());
    EXPECT_EQ(reported, &form);

    QPushButton* button = form.AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrOk);
    EXPECT_FALSE(form.Footer()->isHidden());
    // The button is hidden through the form, so the footer can take it into account. With the
    // status emptied as well nothing is left to show, and the footer goes.
    form.SetControlVisible(button, false);
    form.SetStatus(QString());
    EXPECT_TRUE(form.Footer()->isHidden());
    form.CompactFooter(false);
    EXPECT_FALSE(form.Footer()->isHidden());
}

TEST_F(AppCodeFormTest, SmallContentKeepsTheDesignedSize)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    form.AddGrid(form.Body(), 100);
    // False means that the fit left the window as it was: the small grid needs less than the
    // designed 640 by 480, and the window is not shrunk to it.
    EXPECT_FALSE(form.FitToContent());
    EXPECT_EQ(form.size(), QSize(640, 480));
    EXPECT_FALSE(TAppCodeForm::FocusControl(nullptr));
}

TEST_F(AppCodeFormTest, ModalResultButtonsAndEscapeEndAModalWindow)
{
    TAppCodeForm form(nullptr, QStringLiteral("Wybór"));
    form.AddFooterButton(QStringLiteral("OK"), aiOk, nullptr, mrOk);
    QPushButton* cancel = form.AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    EXPECT_EQ(TAppCodeForm::ButtonModalResult(cancel), mrCancel);
    EXPECT_FALSE(TAppCodeForm::ButtonHasAction(cancel));
    const auto run = [&](const std::function<void()>& act) {
        // Takes the place of the modal loop for as long as the scope lives: it shows the dialog,
        // performs one action and returns the result at once.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            // The form is reused for three runs, so the result of the previous one is cleared;
            // otherwise an action without effect would seem to succeed.
            dialog.setResult(0);
            dialog.show();
            act();
            return dialog.result();
        });
        return RunModal(form);
    };
    // The OK button was added first and is the first one found. Its click ends the run with mrOk,
    // and the window is hidden afterwards.
    EXPECT_EQ(run([&] { form.findChildren<QPushButton*>().first()->click(); }), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(run([&] {
                  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                  QApplication::sendEvent(&form, &escape);
              }),
              mrCancel);
    // Closing the window counts as cancelling, the same result as Escape.
    EXPECT_EQ(run([&] { form.close(); }), mrCancel);
}

TEST_F(AppCodeFormTest, EscapeClosesAWindowWhoseOnlyWayOutIsClose)
{
    const auto escape = [](TAppCodeForm& form) {
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            dialog.setResult(0);
            dialog.show();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &key);
            return dialog.result();
        });
        const int result = RunModal(form);
        // The visibility is returned with the result, because Escape must both give a result and
        // take the window off the screen.
        return std::pair{result, form.isVisible()};
    };
    TAppCodeForm history(nullptr, QStringLiteral("Historia"));
    // There is no cancel button here. A closing button without an action of its own is enough for
    // Escape to end the window with mrClose.
    history.AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    EXPECT_EQ(escape(history), std::pair(int(mrClose), false));

    // A "Zamknij" that does work of its own is not pressed by Escape.
    TAppCodeForm busy(nullptr, QStringLiteral("Praca"));
    int clicks = 0;
    busy.AddFooterButton(QStringLiteral("Zamknij"), aiExit, [&] { ++clicks; }, mrClose);
    escape(busy);
    EXPECT_EQ(clicks, 0);
}

TEST_F(AppCodeFormTest, HiddenAndDisabledItemsTakeTheirCaptions)
{
    TAppCodeForm form(nullptr, QStringLiteral("Pozycje"));
    QLineEdit* first = form.AddText(form.Body(), QStringLiteral("Pierwsze:"), 10);
    QLineEdit* second = form.AddText(form.Body(), QStringLiteral("Drugie:"), 10);
    form.show();
    QApplication::processEvents();
    // Taken before the first row is hidden. The second field must then move up, which shows that
    // the whole row is gone and leaves no gap.
    const int secondTop = second->y();
    form.SetControlVisible(first, false);
    QApplication::processEvents();
    EXPECT_FALSE(first->isVisible());
    EXPECT_LT(second->y(), secondTop);
    // The builder keeps the caption label in a property of the control. That link lets the form
    // disable the caption together with its field.
    auto* caption = qobject_cast<QLabel*>(second->property("_appCaption").value<QObject*>());
    ASSERT_NE(caption, nullptr);
    form.SetControlEnabled(second, false);
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(caption->isEnabled());
}

TEST_F(AppCodeFormTest, LargerScaleAndDarkThemeForALook)
{
    // Scale and theme are set before the form is built, so the builders themselves have to apply
    // them.
    ChangeWindowScale(125, false);
    SetAppThemeMode(tmDark, false);
    TfrmContractor form;
    form.SetStatus(QStringLiteral("Nieprawidłowy NIP."), true);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(FormScalePercent(&form), 125);
    // The 140 passed to AddText are pixels at 100%: 140 times 1.25 gives 175.
    EXPECT_EQ(form.FNip->width(), 175);
    test::SaveSnapshot(&form, QStringLiteral("window-contractor-125-dark"));
}

} // namespace

namespace {

// Each builder takes the control's object name first and builds the same
// control as without it.
class TfrmNamed : public TAppCodeForm {
public:
    TfrmNamed() : TAppCodeForm(nullptr, QStringLiteral("Nazwy"))
    {
        TAppGroup* data = AddGroup("grpData", Body(), QStringLiteral("Dane"));
        AddPanel("pnlRow", data, ldHorizontal);
        AddText("edName", data, QStringLiteral("Nazwa:"), 20, 120);
        AddMemo("mmNotes", data, QStringLiteral("Uwagi:"), 40);
        AddDate("deDate", data, QStringLiteral("Data:"));
        AddNumber("neLimit", data, QStringLiteral("Limit:"), 2, 100);
        AddCombo("cbKind", data, QStringLiteral("Rodzaj:"), {QStringLiteral("Firma")});
        AddSearchCombo("cbBank", data, QStringLiteral("Bank:"), {QStringLiteral("mBank")});
        AddCheck("chkActive", data, QStringLiteral("Aktywny"));
        AddLabel("lblInfo", data, QStringLiteral("Informacja"), true);
        AddSummaryLabel("lblSummary", data);
        AddButton("btnFind", data, QStringLiteral("Szukaj"), aiSearch, [] {});
        AddGrid("grdItems", data, 80);
        AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    }
};

TEST_F(AppCodeFormTest, BuildersTakeTheControlsObjectName)
{
    TfrmNamed form;
    struct TCase {
        const char* Name;
        const char* Class;
    };
    // The class names are those of Qt's meta objects, with the namespace included. A panel is a
    // TAppGroup as well, as the row for pnlRow shows.
    const TCase cases[] = {
        {"grpData", "vendaro::TAppGroup"},       {"pnlRow", "vendaro::TAppGroup"},
        {"edName", "QLineEdit"},                 {"mmNotes", "QPlainTextEdit"},
        {"deDate", "vendaro::TAppDateEdit"},     {"neLimit", "vendaro::TAppNumberEdit"},
        {"cbKind", "QComboBox"},                 {"cbBank", "QComboBox"},
        {"chkActive", "QCheckBox"},              {"lblInfo", "QLabel"},
        {"lblSummary", "vendaro::TAppElidedLabel"}, {"btnFind", "QPushButton"},
        {"grdItems", "vendaro::TAppGridView"},   {"btnClose", "QPushButton"},
    };
    for (const TCase& c : cases) {
        const QList<QWidget*> found = form.findChildren<QWidget*>(QLatin1String(c.Name));
        // Exactly one match: a caption or a wrapper made by the builder must not carry the
        // control's name too, or a search by name could return the wrong widget.
        ASSERT_EQ(found.size(), 1) << c.Name;
        EXPECT_TRUE(found.first()->inherits(c.Class)) << c.Name << " is " << found.first()->metaObject()->className();
    }
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("edName"));
    // The name shifts the other arguments by one place, so the length and the modal result are
    // checked to have arrived where they belong.
    EXPECT_EQ(edit->maxLength(), 20);
    auto* close = form.findChild<QPushButton*>(QStringLiteral("btnClose"));
    EXPECT_EQ(TAppCodeForm::ButtonModalResult(close), mrCancel);
}

} // namespace

TEST_F(AppCodeFormTest, LongStatusWrapsAndKeepsTheWindowsWidth)
{
    TfrmContractor form;
    form.show();
    QApplication::processEvents();
    const int width = form.width();
    const int statusHeight = form.StatusLabel()->height();
    // Twelve sentences are far too long for one line of the window, so the status has to wrap.
    QString message;
    for (int i = 0; i < 12; ++i)
        message += QStringLiteral("Kod weryfikacyjny jest nieprawidłowy albo wygasł, wpisz nowy kod z aplikacji. ");
    form.SetStatus(message.trimmed(), true);
    // The fit may make the window taller to hold the wrapped text, but it must not widen it to put
    // the text on one line.
    form.FitToContent();
    QApplication::processEvents();
    EXPECT_EQ(form.width(), width);
    EXPECT_GT(form.StatusLabel()->height(), statusHeight);
    EXPECT_EQ(form.StatusText(), message.trimmed());
}

TEST_F(AppCodeFormTest, NeverPlacedWindowOpensCentredOnItsOwnerOrTheScreen)
{
    const QRect work = WorkAreaOf(nullptr);
    TfrmContractor owner;
    // Moved before it is shown, away from the centre, so that a child centred on its owner can be
    // told from one centred on the screen.
    owner.move(work.left() + 20, work.top() + 30);
    owner.show();
    QApplication::processEvents();
    // Placed by the program: it stays there (the fit only trims its height).
    ASSERT_EQ(owner.x(), work.left() + 20);

    TAppCodeForm child(&owner, QStringLiteral("Okno podrzędne"));
    child.AddText(child.Body(), QStringLiteral("Nazwa:"), 50);
    child.show();
    QApplication::processEvents();
    // One pixel of tolerance, because halving an odd width or height rounds.
    EXPECT_LE(std::abs(CenterOf(child.frameGeometry()).x() - CenterOf(owner.frameGeometry()).x()), 1);
    EXPECT_LE(std::abs(CenterOf(child.frameGeometry()).y() - CenterOf(owner.frameGeometry()).y()), 1);

    // Shown again after the user moved it: stays where it was.
    child.hide();
    // A new position unlike the centre: if showing placed the window a second time, it would jump
    // back over its owner.
    child.move(work.left() + 5, work.top() + 7);
    child.show();
    QApplication::processEvents();
    EXPECT_EQ(child.pos(), QPoint(work.left() + 5, work.top() + 7));

    TAppCodeForm alone(nullptr, QStringLiteral("Bez właściciela"));
    alone.show();
    QApplication::processEvents();
    EXPECT_LE(std::abs(CenterOf(alone.frameGeometry()).x() - CenterOf(work).x()), 1);
    EXPECT_LE(std::abs(CenterOf(alone.frameGeometry()).y() - CenterOf(work).y()), 1);
    // Tells a centred window from one left at the edge of the work area.
    EXPECT_NE(alone.x(), work.left());
}
