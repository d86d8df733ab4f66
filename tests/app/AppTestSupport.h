#pragma once
// What the tests of the start share: the lines the program log gained during a
// test, a script that answers every modal window of the start (program
// dialogs, the login window, the company selection) the way a user would, and
// a fixture that gives each test a program folder of its own and puts the
// program-wide state of the start back afterwards.
#include "support/TestSupport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

class QDialog;

// Readable texts in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{ \"" << list.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

namespace vendaro {
class TfrmAppDialog;
class TfrmLogin;
struct TAppSession;
class TfrmCompany;
class TfrmCompanySelect;
class TAppModalRunnerScope;
} // namespace vendaro

namespace vendaro::test {

// The text the program log file gained since the capture was made.
class TLogCapture {
public:
    TLogCapture();
    QString Text() const;
    bool Contains(const QString& text) const { return Text().contains(text); }
    int Count(const QString& text) const { return int(Text().count(text)); }

private:
    QString FFile;
    qint64 FStart = 0;
};

// An empty SQLite database file, as the first start's "Utwórz bazę" makes
// it (a saved connection never creates a missing file); an existing file is
// left as it is.
void MakeDatabaseFile(const QString& path);

// One program dialog as the script saw it.
struct TSeenDialog {
    QString Title;
    QString Message;
    QString Details;
    QStringList Buttons; // captions of the shown buttons, in the order Yes, No, OK, Cancel
};

// Answers the modal windows while it exists. A window without a handler is
// cancelled; a program dialog without a handler is answered with its default
// button. Login and company windows are shown (modal) before their handler
// runs and closed afterwards when the handler left them open.
class TModalScript {
public:
    TModalScript();
    ~TModalScript();
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    std::function<int(TfrmAppDialog&)> AppDialog;
    std::function<void(TfrmLogin&)> Login;
    std::function<void(TfrmCompanySelect&)> CompanySelect;
    std::function<void(TfrmCompany&)> Company;

    QList<TSeenDialog> Dialogs;
    int LoginWindows = 0;
    int CompanyWindows = 0;
    int CompanyDataWindows = 0;

    bool SawDialog(const QString& title) const;
    const TSeenDialog* Find(const QString& title) const;

private:
    int Run(QDialog& dialog);
    std::unique_ptr<TAppModalRunnerScope> FScope;
};

// The modal result of a program dialog's button with the given caption
// (its default button when no shown button has it).
int AnswerWith(TfrmAppDialog& dialog, const QString& caption);

// Types into a line edit and clicks a button of a window.
void Click(QWidget* button);

// Each test: a program folder of its own (the data folder, the connection
// settings file), lock files in a folder of its own, the slots of the start
// empty, and the program-wide state of the start put back afterwards.
class TAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The connection settings file of the test's program folder.
    QString ConfigFile() const;
    // Saves a SQLite connection to `databaseFile` as the default one; the
    // database file is made too when its folder exists.
    void SaveSqliteConnection(const QString& databaseFile, const QString& name = QStringLiteral("Test"));
    // Connects the session to the SQLite file "firma.db" of the program folder
    // (not yet prepared).
    void ConnectSession(TAppSession& session);
    // On a prepared session: saves the company "Alfa", chooses it and logs
    // the administrator in with its rights.
    void ChooseCompanyAsAdmin(TAppSession& session);

    TTempDir ProgramDir;
    TTempDir Locks;
};

} // namespace vendaro::test
