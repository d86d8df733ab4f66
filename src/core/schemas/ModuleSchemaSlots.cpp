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

void FillModuleSchemaSlots(TXmlSchemaRepository* repository)
{
    FillProvider<JpkFaSchemaRepositoryProvider>(repository);
    FillProvider<JpkMagSchemaRepositoryProvider>(repository);
}

void ClearModuleSchemaSlots()
{
    ClearProvider<JpkMagSchemaRepositoryProvider>();
    ClearProvider<JpkFaSchemaRepositoryProvider>();
}

} // namespace vendaro
