#pragma once

namespace vendaro {

class TXmlSchemaRepository;

// Process-wide references (not owned) through which the JPK_FA and JPK_MAG
// code reach the session's schema store. Empty until the database preparation
// publishes the store; the session withdraws it before freeing it.
TXmlSchemaRepository* JpkFaSchemaRepository();
void SetJpkFaSchemaRepository(TXmlSchemaRepository* repository);
TXmlSchemaRepository* JpkMagSchemaRepository();
void SetJpkMagSchemaRepository(TXmlSchemaRepository* repository);
// Empties both slots where they still hold `repository`.
void WithdrawModuleSchemaSlots(const TXmlSchemaRepository* repository);

} // namespace vendaro
