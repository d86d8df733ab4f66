/*
 * Fills the start's login providers with the remembered login, the password reset and the
 * two-factor step, and empties them again. Installing only stores functions; the store, the
 * station name and the reset callback are made when the start calls a provider with its repository
 * and database. What the providers return keeps plain pointers to those objects, so both must
 * outlive the login window that uses it.
 */
#include "app/login/LoginFeatures.h"

#include "app/login/LoginProviders.h"
#include "core/db/Database.h"

#include "core/db/ProgramParameters.h"
#include "core/mail/MailSettings.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppWindows.h"
#include "windows/login/PasswordResetForm.h"
#include "windows/login/TwoFactorLogin.h"

namespace vendaro {

TPasswordResetLoginFunc PasswordResetLoginFunc(TUserRepository* users, TDbConnection* connection)
{
    if (!users || !connection)
        return {};
    // Each call makes a new TPasswordReset, so nothing carries over from one reset to the next.
    return [users, connection](QString& login) {
        TPasswordReset reset(users);
        reset.ProgramTitle = AppTitle();
        // Looks up the mail account when the reset asks for it, because the company test needs the
        // user. That test refers to the caller's user and must not be kept after this call.
        reset.MailSettingsFunc = [connection](const TUser& user, TMailSettings& settings, QString& error) {
            TProgramParameters parameters(connection);
            return FindPasswordResetMailSettings(
                &parameters, [&user](int companyId) { return user.CanAccessCompany(companyId); }, settings, error);
        };
        return TfrmPasswordReset::Execute(&reset, login);
    };
}

TRememberedLoginStore SessionRememberedLoginStore(const QString& programKey, const TDbConnection* connection)
{
    return TRememberedLoginStore::Make(programKey, TRememberedLoginStore::ScopeOf(connection),
                                       RememberedLoginRegistryKey);
}

void InstallLoginFeatures()
{
    FillProvider<RememberedLoginProvider>([](TUserRepository& users, TdmDatabase& database,
                                             const QString& programKey) -> TLoginConfigureProc {
        // Store and station are worked out once here and copied into the set-up function, while
        // the repository is held by pointer.
        const TRememberedLoginStore store = SessionRememberedLoginStore(programKey, &database.UniConnection());
        const QString station = LoginStationName();
        TUserRepository* repository = &users;
        return [repository, store, station](TfrmLogin& window) {
            TRememberedLoginSetup::Configure(&window, repository, store, station);
        };
    });
    FillProvider<PasswordResetProvider>([](TUserRepository& users, TdmDatabase& database) -> TResetPasswordFunc {
        return PasswordResetLoginFunc(&users, &database.UniConnection());
    });
    FillProvider<TwoFactorLoginProvider>(
        [](TfrmLogin& window, TDbConnection& connection) { TTwoFactorLogin::Configure(&window, &connection); });
}

// Empties the same three providers that InstallLoginFeatures fills; a provider added there needs
// its line here too.
void ClearLoginFeatures()
{
    ClearProvider<RememberedLoginProvider>();
    ClearProvider<PasswordResetProvider>();
    ClearProvider<TwoFactorLoginProvider>();
}

QString LoginStationName() { return TTwoFactorLogin::ComputerName(); }

} // namespace vendaro
