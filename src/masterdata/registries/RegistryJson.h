#pragma once
// How the registry clients read members of the JSON answers.
#include <QString>

#include <nlohmann/json.hpp>

namespace vendaro {

using TRegistryJson = nlohmann::ordered_json;

// A member's text, trimmed; missing or null reads as empty. With `scalarsOnly` an
// object or an array reads as empty too, else as its JSON text.
inline QString RegistryJsonText(const TRegistryJson& object, const char* name, bool scalarsOnly = false)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null() || (scalarsOnly && (it->is_object() || it->is_array())))
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).trimmed();
    return QString::fromStdString(it->dump()).trimmed();
}

}  // namespace vendaro
