/*
 * Applies request limits to curl handles and judges afterwards which limit ended a transfer.
 */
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
    // Curl may stop slightly early, so 50 ms of slack is allowed: with a 30000 ms deadline,
    // 29950000 microseconds give 29950 + 50, which counts as passed.
    return total / 1000 + 50 >= deadlineMs;
}

size_t CurlWriteCappedBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<TCurlCappedBody*>(user);
    const size_t bytes = size * count;
    if (body->Bytes.size() + qint64(bytes) > body->MaxBytes) {
        body->TooLarge = true;
        return 0; // stops the transfer
    }
    body->Bytes.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace vendaro
