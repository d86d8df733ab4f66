/*
 * Hands one schema store pointer to three separately keyed provider slots, so each consumer reads
 * its own slot while the three are filled and emptied together.
 */
#include "core/schemas/ModuleSchemaSlots.h"

namespace vendaro {

TXmlSchemaRepository* JpkFaSchemaRepository()
{
    return Provider<JpkFaSchemaRepositoryProvider>();
}
TXmlSchemaRepository* JpkMagSchemaRepository()
{
    return Provider<JpkMagSchemaRepositoryProvider>();
}

TXmlSchemaRepository* FormVersionSchemaRepository()
{
    return Provider<FormVersionSchemaRepositoryProvider>();
}

void FillModuleSchemaSlots(TXmlSchemaRepository* repository)
{
    FillProvider<JpkFaSchemaRepositoryProvider>(repository);
    FillProvider<JpkMagSchemaRepositoryProvider>(repository);
    FillProvider<FormVersionSchemaRepositoryProvider>(repository);
}

void ClearModuleSchemaSlots()
{
    // Emptied in the reverse of the order in which they were filled.
    ClearProvider<FormVersionSchemaRepositoryProvider>();
    ClearProvider<JpkMagSchemaRepositoryProvider>();
    ClearProvider<JpkFaSchemaRepositoryProvider>();
}

} // namespace vendaro
