#pragma once
// The one way the program's libcurl clients hold a request to its limits.
#include "core/OutsideLimits.h"

#include <curl/curl.h>

namespace vendaro {

// The overall deadline and the largest announced answer; the body written is
// counted by the client's own write function, which refuses more than the limit.
void ApplyCurlLimits(CURL* curl, const THttpLimits& limits);

// True when a transfer that ended with `code` ran into its deadline, not into
// a connection that never came or a silence (those are the network's failures).
bool CurlDeadlinePassed(CURL* curl, CURLcode code, int deadlineMs);

} // namespace vendaro
