#pragma once
// The official JPK_V7M and JPK_V7K schemas the program carries, with the type
// schemas they import: a file is validated against them before it is stored
// or sent, and a period whose schema the program lacks gets no file.
#include "tax/jpkvat/JpkVat.h"

#include <QStringList>

namespace vendaro {

// "Schemat_JPK_V7M(3)_v1-0E.xsd": the schema file of a variant and version.
QString JpkVatSchemaFile(TJpkVatVariant variant, int version);
// The paths inside the schemas folder of that schema and of every file it
// imports, the main file first.
QStringList JpkVatSchemaPaths(TJpkVatVariant variant, int version);
// Adds one official schema (the first path, inside the schemas folder) with
// the files it imports to the built-in list, with its structure, code and the
// days it applies to; a missing file is logged and leaves the schema out.
void RegisterJpkSchemaSet(const QStringList& paths, const QString& structure, const QString& code,
                          const QDate& validFrom, const QDate& validTo);
// Adds the four schemas (both variants, versions 2 and 3) to the built-in
// list; a missing file is logged and leaves its schema out.
void RegisterJpkVatSchemas();

} // namespace vendaro
