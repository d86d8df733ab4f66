#pragma once
// Reading what comes from outside without trusting it: JSON parsed only after a
// linear check of its size and nesting, a Retry-After read without overflow,
// excerpts of outside text fit for a message, and a UTF-8 check.
#include "core/OutsideLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace vendaro {

// True when no array or object in the text nests deeper than `maxDepth`; one
// pass, strings skipped. Says nothing about whether the text is valid JSON.
bool JsonNestingWithin(std::string_view text, int maxDepth);

// The parsed value, or a discarded one (is_discarded()) when the text is not
// JSON, is longer than `maxBytes` or nests deeper than `maxDepth`. The check
// runs before the parser, which copies deep members recursively.
nlohmann::ordered_json ParseOutsideJson(std::string_view text, qint64 maxBytes = kMaxJsonBytes,
                                        int maxDepth = kMaxJsonDepth);
nlohmann::ordered_json ParseOutsideJson(const QByteArray& text, qint64 maxBytes = kMaxJsonBytes,
                                        int maxDepth = kMaxJsonDepth);
nlohmann::ordered_json ParseOutsideJson(const QString& text, qint64 maxBytes = kMaxJsonBytes,
                                        int maxDepth = kMaxJsonDepth);
nlohmann::json ParseOutsidePlainJson(std::string_view text, qint64 maxBytes = kMaxJsonBytes,
                                     int maxDepth = kMaxJsonDepth);

// A scalar's text (a string as it is, a number or true/false as JSON writes
// it); empty for null, an array or an object, which are never written out.
QString OutsideJsonScalarText(const nlohmann::ordered_json& value);

// The text fit to quote in a message or the log: control characters as
// spaces, runs of blanks as one, trimmed, at most `maxChars` with "..." after a cut.
QString OutsideExcerpt(const QString& text, int maxChars = kOutsideExcerptChars);

// Every control character (C0, DEL, C1) and line or paragraph separator as a space.
QString ControlCharsToSpaces(const QString& text);

bool IsValidUtf8(const QByteArray& bytes);

// "90 s", "10 min", "2 h": a limit of time for a message.
QString DurationText(int milliseconds);
// "512 B", "64 KB", "32 MB": a limit of size for a message.
QString ByteSizeText(qint64 bytes);

// A Retry-After header in seconds from `nowUtc`: a whole number of seconds or an
// HTTP date. -1 when absent or unreadable (a sign, a fraction, text); a date
// already past gives 0. Saturated at kRetryAfterSaturationSeconds.
int ParseRetryAfter(const QString& value, const QDateTime& nowUtc);
// When to try again, `seconds` from now: "14:35" today, "20.12.2026 14:35" on another day.
QString RetryTimeText(int seconds);
// The wait to keep: within kRetryAfterMinSeconds..kRetryAfterMaxSeconds.
int ClampRetryAfter(int seconds);
// True when the server asks for more than kRetryAfterMaxSeconds.
inline bool RetryAfterBeyondRange(int seconds) { return seconds > kRetryAfterMaxSeconds; }

} // namespace vendaro
