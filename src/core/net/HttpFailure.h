#pragma once
// The one reading of a failed HTTP exchange for the user. libcurl's own text
// ("Could not resolve host: ...") says little to a Polish user and nothing
// about what to do; every client of the program turns the library's result
// into one short Polish cause here and keeps the library's text for the log.
#include <QString>

namespace vendaro {

// The short Polish cause of a failed exchange with `host`, from libcurl's
// result code and, for a failed connection, the system's error number
// (refused and no route are both "could not connect" to libcurl), e.g.
// "nie można odnaleźć serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem".
QString HttpFailureCause(int curlCode, long osError, const QString& host);

// The cause of the failed transfer on a curl handle (`curl` is a CURL*): the
// host and the system's error number are read from the handle; the library's
// own text (the error buffer, else the code's description) goes to the log.
QString HttpFailureCauseOf(void* curl, int curlCode, const char* errorBuffer);

} // namespace vendaro
