#pragma once
// A main-window host for the tests of an area's commands and hooks: a
// logged-in administrator ("Admin", id 1) without a chosen company, on
// SQLite, bound to the session the test gives (none at first).
#include "ui/main/MainHost.h"

namespace vendaro::test {

class TTestMainHost : public TMainHost {
public:
    TTestMainHost()
    {
        User.Clear();
        User.Id = 1;
        User.Login = QStringLiteral("Admin");
        User.IsAdmin = true;
        Company.Clear(ckBusiness);
    }

    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    TAppSession* BoundSession = nullptr;

    bool IsConnected() const override { return true; }
    bool HasCompany() const override { return false; }
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return QStringLiteral("SQLite"); }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return nullptr; }
    bool IsDestroying() const override { return false; }
    TAppSession* Session() const override { return BoundSession; }
};

} // namespace vendaro::test
