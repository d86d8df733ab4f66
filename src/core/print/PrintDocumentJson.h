#pragma once
// A print document as JSON, so that a stored printout reprints exactly as it
// was first printed: compact, keys in a fixed order, plain ASCII (every
// character above 127 as \uXXXX with upper-case digits).
#include "core/print/PrintDocument.h"

namespace vendaro {

QString PrintDocumentToJson(const TPrintDocument& document);
// Raises EPrintDocumentError for a text that is not such a document (not
// JSON, a key missing, a value of another type).
TPrintDocument PrintDocumentFromJson(const QString& json);

} // namespace vendaro
