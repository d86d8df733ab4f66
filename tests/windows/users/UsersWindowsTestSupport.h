#pragma once
// What the tests of the user, role and session windows share: a migrated
// database with the user tables, a small rights catalogue, companies from
// the company repository, and helpers that act as the user would (clicks,
// keys, double clicks) and answer modal windows.
#include "core/users/User.h"
#include "core/users/UserRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

class QAbstractButton;
class QDialog;
class QTableView;
class QWidget;

#include <ostream>

namespace vendaro {
class TfrmAppDialog;
}

// Failed comparisons of texts print the text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vendaro::test {

// The program-wide window state put back between tests: settings in a
// private folder (emptied), the clock, the dialog runner, the scale and the
// light look.
class TUsersUiTest : public TWindowTest {};

class TUsersWindowTest : public TUsersUiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A saved account with the password "hasło".
    TUser AddUser(const QString& login, const QString& fullName, bool admin = false, bool active = true);
    TUserRole AddRole(const QString& name, const TFunctionPermissionArray& permissions, bool active = true,
                      const QString& description = QString());
    // Two companies saved through the company repository, as the main window gives them.
    TUserCompanyInfoArray AddCompanies();

    TTempDatabase Db;
    TUserRepository Repo{Db.Connection()};

private:
    TAppFunctionArray FSavedCatalogue;
};

// The test catalogue: invoices (with sending), purchases (with receiving),
// the ledger, a report offering only View and Print.
void RegisterTestCatalogue();

// Shows the window, processes events, runs `act`, hides it and returns its result.
TAppModalRunner ShowAndAct(std::function<void(QDialog&)> act);
// Answers a program dialog with Yes or No and records its message.
TAppModalRunner AnswerDialog(bool yes, QString* message = nullptr);

void Click(QAbstractButton* button);
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickCell(QTableView* view, int row, int column);
void ClickCell(QTableView* view, int row, int column);
void Type(QWidget* edit, const QString& text);

} // namespace vendaro::test
