#pragma once
// The one way the program's libcurl clients hold a request to its limits.
#include "core/OutsideLimits.h"

#include <QByteArray>
#include <curl/curl.h>

namespace vendaro {

// The overall deadline and the largest announced answer; the body written is
// counted by the client's own write function, which refuses more than the limit.
void ApplyCurlLimits(CURL* curl, const THttpLimits& limits);

// True when a transfer that ended with `code` ran into its deadline, not into
// a connection that never came or a silence (those are the network's failures).
bool CurlDeadlinePassed(CURL* curl, CURLcode code, int deadlineMs);

// An answer kept in memory up to a limit: CurlWriteCappedBody (the write
// function, with the body as its data) stops the transfer at the first byte
// beyond MaxBytes and marks it TooLarge.
struct TCurlCappedBody {
    QByteArray Bytes;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
};
size_t CurlWriteCappedBody(char* data, size_t size, size_t count, void* body);

} // namespace vendaro
