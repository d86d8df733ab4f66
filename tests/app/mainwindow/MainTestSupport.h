#pragma once
// What the main window tests share: settings in a private folder, a pinned
// font, dialogs answered by the test (and remembered), and a host that
// stands for the main window in the engine tests.
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

struct TShownDialog {
    TAppDialogKind Kind = dkInformation;
    QString Title;
    QString Message;
};

// Answers every program dialog with `answer` (mrOk, mrYes, ...) and keeps
// what was shown; other modal windows go to `other` (closed with mrCancel
// when empty).
class TDialogRecorder {
public:
    explicit TDialogRecorder(int answer = mrOk);
    ~TDialogRecorder();
    QList<TShownDialog> Shown;
    int Answer;
    std::function<int(QDialog&)> Other;
    QString LastMessage() const { return Shown.isEmpty() ? QString() : Shown.last().Message; }
    QString LastTitle() const { return Shown.isEmpty() ? QString() : Shown.last().Title; }

private:
    struct TScope;
    std::unique_ptr<TScope> FScope;
};

// A user holding the given levels on the keys; active, not an administrator.
TUser MakeUser(int id, const QString& login, std::initializer_list<std::pair<QString, TUserPermissions>> rights = {});
TUser MakeAdmin(int id = 1, const QString& login = QStringLiteral("Admin"));
TCompany MakeCompany(int id, const QString& shortName, const QString& nip = QString());

class TFakeHost : public TMainHost {
public:
    bool Connected = true;
    QString Provider = QStringLiteral("SQLite");
    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    bool Destroying = false;
    QWidget* Window = nullptr;

    bool IsConnected() const override { return Connected; }
    bool HasCompany() const override { return Company.Id != 0; }
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return Connected ? Provider : QString(); }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return Window; }
    bool IsDestroying() const override { return Destroying; }
};

// Settings cleared, clock reset, dialogs not answered, scale 100 %.
class TMainTest : public TWindowTest {};

} // namespace vendaro::test
