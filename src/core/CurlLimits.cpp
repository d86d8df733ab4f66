#include "core/CurlLimits.h"

namespace vendaro {

void ApplyCurlLimits(CURL* curl, const THttpLimits& limits)
{
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.DeadlineMs));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxAnswerBytes));
}

bool CurlDeadlinePassed(CURL* curl, CURLcode code, int deadlineMs)
{
    if (code != CURLE_OPERATION_TIMEDOUT)
        return false;
    curl_off_t total = 0; // microseconds
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
    return total / 1000 + 50 >= deadlineMs;
}

} // namespace vendaro
