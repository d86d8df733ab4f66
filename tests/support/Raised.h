#pragma once
#include <QString>

#include <functional>

namespace vendaro::test {

// The message of the exception of type E that `f` raises; "(nic)" when none.
template <typename E>
QString Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("(nic)");
}

}  // namespace vendaro::test
