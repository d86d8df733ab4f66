#pragma once
// What the tests of the return file stores share: a second station that acts
// between a store's read and its write, through the statement hook.
#include "core/db/DbParamCheck.h"
#include "gateways/EDeclarationGateway.h"
#include "platform/db/DbQuery.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace vendaro::test {

// A gateway reply.
inline TEDeclarationResult Reply(const char* reference, int status, const char* description = "",
                                 const char* upo = "")
{
    return {QString::fromUtf8(reference), status, QString::fromUtf8(description), QString::fromUtf8(upo)};
}

// The ids of a list of files, in its order.
template <class F>
QList<int> Ids(const QList<F>& files)
{
    QList<int> ids;
    for (const F& f : files)
        ids << f.Id;
    return ids;
}

// Runs `action` once, just before the first statement that begins with
// `prefix`; the parameter check stays as it was.
class TBeforeStatement {
public:
    TBeforeStatement(QString prefix, std::function<void()> action) : FChecked(IsParamCheckOn())
    {
        Prefix() = std::move(prefix);
        Action() = std::move(action);
        TDbQuery::SetExecuteHook(&Hook);
    }
    ~TBeforeStatement()
    {
        Action() = nullptr;
        SetParamCheck(FChecked);
    }
    TBeforeStatement(const TBeforeStatement&) = delete;
    TBeforeStatement& operator=(const TBeforeStatement&) = delete;

private:
    static QString& Prefix()
    {
        static QString prefix;
        return prefix;
    }
    static std::function<void()>& Action()
    {
        static std::function<void()> action;
        return action;
    }
    static void Hook(const TDbQuery& query)
    {
        if (IsParamCheckOn())
            CheckUnsetParams(query);
        if (Action() && query.SQL().startsWith(Prefix())) {
            const std::function<void()> action = std::exchange(Action(), nullptr);
            action();
        }
    }

    bool FChecked;
};

} // namespace vendaro::test
