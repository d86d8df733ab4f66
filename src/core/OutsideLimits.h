#pragma once
// Every limit the program puts on what comes from outside (answers of servers,
// downloaded files), with the reason for each, in one place. The clients take
// these as their defaults; tests set small ones on the client they test.
#include <QtGlobal>

namespace vendaro {

// What an HTTP request does decides how long it may take and how much it may bring.
enum THttpRequestKind {
    hrkQuery,    // a question with a short answer: JSON or SOAP of a registry, a KSeF query or status
    hrkUpload,   // sending an invoice or a part of a batch package to KSeF
    hrkDownload, // fetching one document: an invoice file, a UPO, a schema
    hrkFile,     // a large file saved straight to disk: the white list's flat file
    hrkCount
};

struct THttpLimits {
    int DeadlineMs = 0;         // the whole exchange, however the bytes move
    qint64 MaxAnswerBytes = 0;  // the body received (after decompression)
};

// - Connect: a server that has not accepted a connection in 15 s is down or
//   blocked; waiting longer only keeps the user in front of a frozen window.
// - Query: the largest answer of a registry or of a KSeF metadata page is well
//   under a megabyte; 2 minutes and 32 MB leave room for slow links and long
//   pages, while a server that drips bytes or sends without end is cut off.
// - Upload: a batch part is up to 100 MB; at 1 Mbit/s that is about 14
//   minutes, so an hour covers slow links; the answer is a short JSON.
// - Download: an invoice file is at most 3 MB with attachments, a UPO and a
//   schema are smaller; 10 minutes and 64 MB.
// - File: the white list's flat file is a few hundred MB written to disk,
//   never held in memory; 3 hours and 4 GB.
constexpr int kHttpConnectTimeoutMs = 15 * 1000;

constexpr THttpLimits DefaultHttpLimits(THttpRequestKind kind)
{
    constexpr qint64 mb = 1024 * 1024;
    switch (kind) {
    case hrkUpload: return {60 * 60 * 1000, 4 * mb};
    case hrkDownload: return {10 * 60 * 1000, 64 * mb};
    case hrkFile: return {3 * 60 * 60 * 1000, 4096 * mb};
    case hrkQuery:
    case hrkCount: break;
    }
    return {2 * 60 * 1000, 32 * mb};
}

// JSON: no answer of the APIs the program talks to nests deeper than about
// ten levels; 64 is plenty and keeps the parser and every walk over the value
// far from the end of the stack (a deep answer used to crash the program).
constexpr int kMaxJsonDepth = 64;
// A JSON answer is read into memory whole; nothing it answers needs more.
constexpr qint64 kMaxJsonBytes = DefaultHttpLimits(hrkQuery).MaxAnswerBytes;

// A 429's Retry-After: a wait below a second is no pause at all, and one above
// an hour is not worth keeping the run (and the user) waiting; such a run ends
// with the time to try again. Values are saturated at ten years, so no sum or
// product of them overflows an int.
constexpr int kRetryAfterMinSeconds = 1;
constexpr int kRetryAfterMaxSeconds = 60 * 60;
constexpr int kRetryAfterSaturationSeconds = 10 * 366 * 24 * 60 * 60;

// A short excerpt of an outside text quoted in a message or the log.
constexpr int kOutsideExcerptChars = 200;

} // namespace vendaro
