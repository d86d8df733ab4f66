// The Polish causes of failed HTTP exchanges, one per kind of failure.
#include "core/net/HttpFailure.h"

#include <cerrno>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace vendaro {

namespace {

// One row of the table: the curl result code, the errno that came with it, and the full expected
// sentence. Cause holds UTF-8 bytes, so the comparison has to go through QString::fromUtf8.
struct TFailureCase {
    int Code;
    long OsError;
    const char* Cause;
};

} // namespace

TEST(HttpFailure, EachFailureHasAShortPolishCause)
{
    // CURLE_COULDNT_CONNECT takes four rows because errno picks its sentence: a refusal, two
    // unreachable codes that share one text, and 0 for the general text. The last row is a code
    // without a sentence of its own, which falls back to the number: CURLE_TOO_MANY_REDIRECTS is
    // 47, hence "(kod 47)".
    const TFailureCase cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, "nie można odnaleźć serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED,
         "serwer api.ksef.mf.gov.pl odmówił połączenia - usługa może być chwilowo niedostępna, spróbuj ponownie później"},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, "brak drogi do serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem"},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, "brak drogi do serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem"},
        {CURLE_COULDNT_CONNECT, 0,
         "nie można połączyć się z serwerem api.ksef.mf.gov.pl - sprawdź połączenie z internetem"},
        {CURLE_OPERATION_TIMEDOUT, 0,
         "serwer api.ksef.mf.gov.pl nie odpowiedział w wyznaczonym czasie - spróbuj ponownie później"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "certyfikat serwera api.ksef.mf.gov.pl nie jest zaufany - połączenie przerwano"},
        {CURLE_SSL_CONNECT_ERROR, 0, "nie można nawiązać bezpiecznego połączenia (TLS) z serwerem api.ksef.mf.gov.pl"},
        {CURLE_RECV_ERROR, 0, "serwer api.ksef.mf.gov.pl przerwał połączenie - spróbuj ponownie później"},
        {CURLE_ABORTED_BY_CALLBACK, 0, "przerwano na żądanie użytkownika"},
        {CURLE_TOO_MANY_REDIRECTS, 0, "błąd połączenia z serwerem api.ksef.mf.gov.pl (kod 47)"},
    };
    for (const TFailureCase& c : cases)
        EXPECT_EQ(HttpFailureCause(c.Code, c.OsError, QStringLiteral("api.ksef.mf.gov.pl")), QString::fromUtf8(c.Cause))
            << "curl " << c.Code << ", errno " << c.OsError;
}

TEST(HttpFailure, AFailureWithoutAnAddressStillReads)
{
    // A null host must not leave a hole in the sentence, so "(brak adresu)" takes its place.
    EXPECT_EQ(HttpFailureCause(CURLE_COULDNT_RESOLVE_HOST, 0, QString()),
              QStringLiteral("nie można odnaleźć serwera (brak adresu) - sprawdź połączenie z internetem"));
    // With nullptr there is nothing to read an address from. The whole text is compared, so the
    // English detail in the third argument must not leak into the Polish sentence.
    EXPECT_EQ(HttpFailureCauseOf(nullptr, CURLE_OPERATION_TIMEDOUT, "Operation timed out after 10 ms"),
              QStringLiteral("serwer (brak adresu) nie odpowiedział w wyznaczonym czasie - spróbuj ponownie później"));
}

} // namespace vendaro
