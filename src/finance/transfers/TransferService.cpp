#include "finance/transfers/TransferService.h"

#include "base/Clock.h"
#include "base/Exceptions.h"

namespace vendaro {

TTransferService::TTransferService(TTransferRepository* repository, TWhiteListService* whiteList)
    : FRepository(repository), FWhiteList(whiteList)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa przelewów wymaga repozytorium."));
}

QDateTime TTransferService::CurrentTime() const { return FClock ? FClock() : vendaro::Clock::Now(); }

QDate TTransferService::Today() const { return CurrentTime().date(); }

} // namespace vendaro
