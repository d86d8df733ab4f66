#pragma once
// How the registry clients read members of the JSON answers.
#include "core/OutsideInput.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace vendaro {

using TRegistryJson = nlohmann::ordered_json;

// A member's text, trimmed: a string as it is, a number or true/false as JSON
// writes it. Missing, null, an object or an array read as empty: what a server
// nests is never written out whole.
inline QString RegistryJsonText(const TRegistryJson& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return {};
    return OutsideJsonScalarText(*it).trimmed();
}

// The answer parsed with the limits of every outside JSON; discarded when it is not
// JSON, too large or too deep.
inline TRegistryJson ParseRegistryJson(const QString& text) { return ParseOutsideJson(text); }

}  // namespace vendaro
