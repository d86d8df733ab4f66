#pragma once
// Reading members of JSON objects that come from outside (files, settings,
// servers) without trusting their shape.
#include <nlohmann/json.hpp>

#include <QString>

namespace vendaro {

// True with the member's text when `object` is an object whose member `name`
// is a string; false (and `value` empty) for anything else.
bool TryJsonString(const nlohmann::ordered_json& object, const char* name, QString& value);

} // namespace vendaro
