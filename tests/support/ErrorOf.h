#pragma once
// The message of the program's exception that a call raises, or "<bez błędu>"
// when it raises none: one line per refusal in the tests' tables.
#include "base/Exceptions.h"

#include <QString>

namespace vendaro::test {

template <typename TFunc>
QString ErrorOf(TFunc&& func)
{
    try {
        func();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<bez błędu>");
}

} // namespace vendaro::test
