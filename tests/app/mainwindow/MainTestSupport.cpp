/*
 * Replaces the modal loop for tests and builds the users and companies they work with. While a
 * TDialogRecorder lives, its runner gets each modal dialog, notes the program's own ones in Shown
 * and returns an answer at once, so no test waits for a click.
 */
#include "MainTestSupport.h"

#include "base/Clock.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace vendaro::test {

struct TDialogRecorder::TScope {
    explicit TScope(TAppModalRunner runner) : Scope(std::move(runner)) {}
    TAppModalRunnerScope Scope;
};

TDialogRecorder::TDialogRecorder(int answer) : Answer(answer)
{
    // The runner holds a pointer to this recorder, whose unique_ptr member and declared destructor
    // rule out copying and moving. Answer and Other are read at each dialog, so a test may change
    // them between two dialogs.
    FScope = std::make_unique<TScope>([this](QDialog& dialog) -> int {
        if (auto* app = qobject_cast<TfrmAppDialog*>(&dialog)) {
            Shown.append({app->Options().Kind, app->Options().EffectiveTitle(), app->Options().Message});
            return app->Options().NormalizeResult(Answer);
        }
        if (Other)
            return Other(dialog);
        return mrCancel;
    });
}

// Defaulted here because unique_ptr needs the complete TScope to delete it. FScope is declared
// last and so goes first, before the members its runner uses.
TDialogRecorder::~TDialogRecorder() = default;

TUser MakeUser(int id, const QString& login, std::initializer_list<std::pair<QString, TUserPermissions>> rights)
{
    TUser user;
    user.Id = id;
    user.Login = login;
    user.FullName = login;
    user.IsActive = true;
    for (const auto& [key, set] : rights)
        user.Permissions.SetPermissions(key, set);
    return user;
}

TUser MakeAdmin(int id, const QString& login)
{
    TUser user = MakeUser(id, login);
    user.IsAdmin = true;
    user.FullName = QStringLiteral("Administrator");
    return user;
}

TCompany MakeCompany(int id, const QString& shortName, const QString& nip)
{
    TCompany company;
    company.Id = id;
    company.ShortName = shortName;
    company.Name = shortName + QStringLiteral(" sp. z o.o.");
    company.Nip = nip;
    return company;
}

} // namespace vendaro::test
