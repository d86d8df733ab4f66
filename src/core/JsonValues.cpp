/*
 * Reads a string member without throwing on a wrong shape, clearing the output first so no old
 * text survives failure.
 */
#include "core/JsonValues.h"

namespace vendaro {

bool TryJsonString(const nlohmann::ordered_json& object, const char* name, QString& value)
{
    value.clear();
    if (!object.is_object())
        return false;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return false;
    value = QString::fromStdString(it->get<std::string>());
    return true;
}

} // namespace vendaro
