#pragma once
#include "platform/db/DbConnection.h"

#include <type_traits>

namespace vendaro {

// A multi-statement save: starts a transaction, or joins the caller's open one.
// Only the transaction it started is committed or rolled back by it; a joined
// one is decided by its owner. Without Commit, the destructor rolls back.
class TDbTransaction {
public:
    explicit TDbTransaction(TDbConnection& connection) : FConnection(connection)
    {
        if (!connection.InTransaction()) {
            connection.StartTransaction();
            FOwns = true;
        }
    }
    ~TDbTransaction()
    {
        if (FOwns && !FDone && FConnection.InTransaction()) {
            try {
                FConnection.Rollback();
            } catch (...) {
                // Nothing more can be done; the exception in flight tells why.
            }
        }
    }
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    bool Owns() const { return FOwns; }
    void Commit()
    {
        if (FOwns && !FDone)
            FConnection.Commit();
        FDone = true;
    }
    void Rollback()
    {
        if (FOwns && !FDone && FConnection.InTransaction())
            FConnection.Rollback();
        FDone = true;
    }

private:
    TDbConnection& FConnection;
    bool FOwns = false;
    bool FDone = false;
};

// Runs `work` in a transaction of its own or in the caller's; returns its result.
template <typename TWork>
auto RunInTransaction(TDbConnection& connection, TWork&& work) -> std::invoke_result_t<TWork&>
{
    TDbTransaction transaction(connection);
    if constexpr (std::is_void_v<std::invoke_result_t<TWork&>>) {
        work();
        transaction.Commit();
    } else {
        auto result = work();
        transaction.Commit();
        return result;
    }
}

} // namespace vendaro
