#pragma once
// What the start-up gives the login window of the login features: the
// password reset by an e-mailed code, the remembered login of this computer
// and the name of this computer.
#include "app/login/RememberedLogin.h"

#include <QString>
#include <functional>

namespace vendaro {

class TDbConnection;
class TUserRepository;

// The login window's reset callback: runs the password reset window for a
// login (which it may change) and answers whether a new password was set.
using TPasswordResetLoginFunc = std::function<bool(QString& login)>;

// A reset on the user repository, with the program's title and the mail
// account that sends reset codes (program parameters of the connection; a
// company account only of a company the user may work in). Empty without a
// repository or a connection.
TPasswordResetLoginFunc PasswordResetLoginFunc(TUserRepository* users, TDbConnection* connection);

// The store of the remembered login of the connection's database under the
// program key.
TRememberedLoginStore SessionRememberedLoginStore(const QString& programKey, const TDbConnection* connection);

// Puts the remembered login, the password reset and the two-factor step into
// the start's slots, so that the login window offers them.
void InstallLoginFeatures();
// Empties those slots again.
void ClearLoginFeatures();

// The name of this computer that tokens and trusts record: COMPUTERNAME when
// set, else the host name.
QString LoginStationName();

} // namespace vendaro
