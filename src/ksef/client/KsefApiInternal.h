#pragma once
// Reading helpers shared by the operation units of the KSeF client.
#include "ksef/client/KsefApi.h"

#include <nlohmann/json.hpp>

namespace vendaro {

// A 32-bit whole-number member; 0 when missing or not a number.
int KsefInt32Member(const TKsefJson& object, const QString& name);
// The member of an object, or nullptr.
const TKsefJson* KsefMember(const TKsefJson& object, const QString& name);

// The "status" object of an answer: its number "code" (else the reason as a
// malformed answer), "description" and joined "details"; returns the object.
const TKsefJson& KsefReadStatus(const TKsefJson& object, const QString& noCodeReason, int& code,
                                QString& description, QString& details);

inline QString KsefJsonString(const TKsefJson& value)
{
    return QString::fromStdString(value.get<std::string>());
}

inline std::string Key(const char* name)
{
    return std::string(name);
}

// ASCII-only upper case (the client changes only a-z).
inline QString KsefAsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

} // namespace vendaro
