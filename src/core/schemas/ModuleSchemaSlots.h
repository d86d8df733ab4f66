#pragma once
// The session's schema store as the JPK_FA and JPK_MAG code reach it: two
// providers (not owning the store) that the schemas area fills once the
// database preparation made the store and clears before the store is freed.
#include "core/Providers.h"

namespace vendaro {

class TXmlSchemaRepository;

using JpkFaSchemaRepositoryProvider = TProviderKey<TXmlSchemaRepository*, "JpkFaSchemaRepository">;
using JpkMagSchemaRepositoryProvider = TProviderKey<TXmlSchemaRepository*, "JpkMagSchemaRepository">;
// The form versions of the form-version check.
using FormVersionSchemaRepositoryProvider = TProviderKey<TXmlSchemaRepository*, "FormVersionSchemaRepository">;

// Null while the store is not published.
TXmlSchemaRepository* JpkFaSchemaRepository();
TXmlSchemaRepository* JpkMagSchemaRepository();
TXmlSchemaRepository* FormVersionSchemaRepository();
// Publishes the store through every provider; empties them all.
void FillModuleSchemaSlots(TXmlSchemaRepository* repository);
void ClearModuleSchemaSlots();

} // namespace vendaro
