#include "support/TestSupport.h"

#include <stdexcept>

namespace vendaro::test {

TTempDir::TTempDir()
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TTempDatabase::TTempDatabase() : FPath(FDir.File(QStringLiteral("test.db"))), FConnection(std::make_unique<TDbConnection>())
{
    FConnection->OpenSQLite(FPath);
}

TTempDatabase::~TTempDatabase() { FConnection.reset(); }

std::unique_ptr<TDbConnection> TTempDatabase::OpenAnother() const
{
    auto c = std::make_unique<TDbConnection>();
    c->OpenSQLite(FPath, false);
    return c;
}

} // namespace vendaro::test
