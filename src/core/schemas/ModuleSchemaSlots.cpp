#include "core/schemas/ModuleSchemaSlots.h"

#include <atomic>

namespace vendaro {

namespace {
std::atomic<TXmlSchemaRepository*> gJpkFa{nullptr};
std::atomic<TXmlSchemaRepository*> gJpkMag{nullptr};

void Withdraw(std::atomic<TXmlSchemaRepository*>& slot, const TXmlSchemaRepository* repository)
{
    TXmlSchemaRepository* expected = const_cast<TXmlSchemaRepository*>(repository);
    slot.compare_exchange_strong(expected, nullptr);
}
} // namespace

TXmlSchemaRepository* JpkFaSchemaRepository() { return gJpkFa.load(); }
void SetJpkFaSchemaRepository(TXmlSchemaRepository* repository) { gJpkFa.store(repository); }
TXmlSchemaRepository* JpkMagSchemaRepository() { return gJpkMag.load(); }
void SetJpkMagSchemaRepository(TXmlSchemaRepository* repository) { gJpkMag.store(repository); }

void WithdrawModuleSchemaSlots(const TXmlSchemaRepository* repository)
{
    if (!repository)
        return;
    Withdraw(gJpkMag, repository);
    Withdraw(gJpkFa, repository);
}

} // namespace vendaro
