/*
 * Prepares the data and plays the user for the tests of the users windows. The fixture fixes the
 * clock, swaps the function catalogue for a small known one and creates the schema, after which
 * its Add methods store accounts, roles and companies and return them for use in expectations. The
 * free functions send clicks, keys and text to widgets and process the pending events before
 * returning, so a test can check the outcome at once. Modal dialogs are run by callbacks that show
 * them, act on them and hand back their result.
 */
#include "UsersWindowsTestSupport.h"
#include "support/TestSupport.h"
#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// Password hashes of these tests use the lowest accepted iteration count.
class TFastPasswordHashes : public ::testing::Environment {
public:
    // Hashing is slow by design and AddUser hashes a password for each account, so the count is
    // lowered for the whole run and restored at its end.
    void SetUp() override { SetPasswordHashIterations(MinPasswordHashIterations); }
    void TearDown() override { SetPasswordHashIterations(DefaultPasswordHashIterations); }
};

// Initializing this variable registers the environment before the tests start. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const gFastHashes = ::testing::AddGlobalTestEnvironment(new TFastPasswordHashes);

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& point)
{
    // For a release the set of held buttons is empty, because Qt reports the state after the
    // event; for the other types the left button is still down.
    QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Starts from an empty catalogue, so the result does not depend on what was registered before. The
// entries differ in their available permissions: REPORTS offers only viewing and printing,
// INVOICES adds sending to the basic set.
void RegisterTestCatalogue()
{
    ClearAppFunctions();
    RegisterAppFunction(QStringLiteral("INVOICES"), QStringLiteral("Faktury sprzedaży"), QStringLiteral("Sprzedaż"),
                        BasicPermissions | upSend);
    RegisterAppFunction(QStringLiteral("PURCHASES"), QStringLiteral("Zakupy"), QStringLiteral("Zakupy"),
                        BasicPermissions | upReceive);
    RegisterAppFunction(QStringLiteral("KPIR"), QStringLiteral("Księga przychodów i rozchodów"),
                        QStringLiteral("Księgowość"), BasicPermissions);
    RegisterAppFunction(QStringLiteral("REPORTS"), QStringLiteral("Zestawienia"), QStringLiteral("Księgowość"),
                        TUserPermissions{upView, upPrint});
}

void TUsersWindowTest::SetUp()
{
    TUsersUiTest::SetUp();
    Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // The copy has to be taken before the test catalogue replaces the current one, as TearDown
    // rebuilds the catalogue from it.
    FSavedCatalogue = AppFunctions();
    RegisterTestCatalogue();
    Repo.CreateSchema();
}

void TUsersWindowTest::TearDown()
{
    ClearAppFunctions();
    for (const TAppFunction& function : FSavedCatalogue)
        RegisterAppFunction(function.Code, function.Caption, function.Group, function.Available);
    TUsersUiTest::TearDown();
}

// Accounts share one password, which tests use to log in. The user is returned after saving, so it
// carries the id that later calls need.
TUser TUsersWindowTest::AddUser(const QString& login, const QString& fullName, bool admin, bool active)
{
    TUser user;
    user.Clear();
    user.Login = login;
    user.FullName = fullName;
    user.IsAdmin = admin;
    user.IsActive = active;
    user.SetPassword(QStringLiteral("hasło"));
    Repo.Save(user);
    return user;
}

TUserRole TUsersWindowTest::AddRole(const QString& name, const TFunctionPermissionArray& permissions, bool active,
                                    const QString& description)
{
    TUserRole role;
    role.Clear();
    role.Name = name;
    role.Description = description;
    role.IsActive = active;
    role.Permissions = permissions;
    Repo.SaveRole(role);
    return role;
}

// The result keeps the order of the rows, so tests may rely on index 0 being "Piekarnia Kłos" and
// index 1 "Usługi Żak".
TUserCompanyInfoArray TUsersWindowTest::AddCompanies()
{
    TCompanyRepository companies(Db.Connection());
    TUserCompanyInfoArray result;
    const struct {
        const char* ShortName;
        const char* Nip;
    } rows[] = {{"Piekarnia Kłos", "1234563218"}, {"Usługi Żak", "5260250995"}};
    for (const auto& row : rows) {
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = QString::fromUtf8(row.ShortName);
        company.Name = company.ShortName + QStringLiteral(" sp. z o.o.");
        company.Nip = QString::fromLatin1(row.Nip);
        companies.Save(company);
        result.Add(TUserCompanyInfo{company.Id, company.ShortName, company.FormattedNip()});
    }
    return result;
}

// The runner keeps its own copy of the action, but whatever the action captured by reference must
// live as long as the runner does.
TAppModalRunner ShowAndAct(std::function<void(QDialog&)> act)
{
    return [act](QDialog& dialog) {
        // Zero equals QDialog::Rejected, so a dialog that the action leaves unanswered counts as
        // cancelled. No event loop is entered, which is why the test cannot hang here.
        dialog.setResult(0);
        dialog.show();
        QApplication::processEvents();
        act(dialog);
        const int result = dialog.result();
        dialog.hide();
        return result;
    };
}

TAppModalRunner AnswerDialog(bool yes, QString* message)
{
    return ShowAndAct([yes, message](QDialog& dialog) {
        auto* app = qobject_cast<TfrmAppDialog*>(&dialog);
        // A failed assertion leaves only this callback; the dialog then keeps the result 0. The
        // message pointer is optional and is filled before the answer is given.
        ASSERT_NE(app, nullptr);
        if (message)
            *message = app->Options().Message;
        app->Answer(yes ? dbYes : dbNo);
    });
}

void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    // Qt ignores click() on a disabled button, so without this check a test would carry on as if
    // the click had happened.
    ASSERT_TRUE(button->isEnabled());
    button->click();
    QApplication::processEvents();
}

// The events go straight to the target, so it needs neither the keyboard focus nor an active
// window.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

void ClickCell(QTableView* view, int row, int column)
{
    // The rectangle is in viewport coordinates, so the events must go to the viewport and not to
    // the view. The cell has to be visible and laid out.
    const QPoint point = view->visualRect(view->model()->index(row, column)).center();
    SendMouse(view->viewport(), QEvent::MouseButtonPress, point);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, point);
    QApplication::processEvents();
}

void DoubleClickCell(QTableView* view, int row, int column)
{
    const QPoint point = view->visualRect(view->model()->index(row, column)).center();
    // A real double click reaches a widget as press, release, double click, release. The first
    // pair also moves the current row, as it would for a user.
    SendMouse(view->viewport(), QEvent::MouseButtonPress, point);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, point);
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, point);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, point);
    QApplication::processEvents();
}

void Type(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->setFocus();
        line->clear();
        // Inserted and not set with setText, so that the text passes the validator of the field as
        // typed input does. The old content is cleared first; widgets of other types are left as
        // they are.
        line->insert(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(edit)) {
        memo->setFocus();
        memo->clear();
        memo->insertPlainText(text);
    }
    QApplication::processEvents();
}

} // namespace vendaro::test
