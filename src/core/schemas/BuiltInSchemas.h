#pragma once
#include "core/schemas/XmlSchema.h"

namespace vendaro {

// The schema files the program carries. The list starts empty; the modules
// that ship official schemas add theirs through RegisterBuiltInSchemaFiles from
// their registration functions, which the application calls in a fixed order.
// Any thread may read the list.

// Adds files to the built-in list. Each gets Source xssProgram, its digest and,
// when not given, the target namespace of its content. A file whose name is
// already listed with the same content is skipped; with other content, or with
// an unusable name or no content, the call raises EXmlSchemaError and adds
// nothing.
void RegisterBuiltInSchemaFiles(const TXmlSchemaFiles& files);

// The built-in files in the order they were registered.
TXmlSchemaFiles BuiltInSchemaFiles();

// True with the built-in file of that name (letter case ignored).
bool FindBuiltInSchemaFile(const QString& fileName, TXmlSchemaFile& file);

// Tests: empties the built-in list.
void ClearBuiltInSchemaFiles();

// The folder of the official schemas, catalog and examples that come with the
// program: "schemas" beside the program file, else the installed copy
// (share/vendaro/schemas beside the program's bin folder), else, for a
// program run from its build tree, the copy in the source tree. Empty when
// none of them is there. Only these copies are ever read.
QString BuiltInSchemasFolder();

// One file of that folder by its path inside it ("ksef/schemat_FA(3)_v1-0E.xsd"):
// FileName is the bare name, Content the text. Raises EXmlSchemaError when
// the file is missing or the path leaves the folder.
TXmlSchemaFile ReadBuiltInSchemaFile(const QString& relativePath);

} // namespace vendaro
