#pragma once
#include "base/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// Failures of the schema store, its validator and its update.
VENDARO_EXCEPTION(EXmlSchemaError, Exception);

// Where a stored schema came from: carried by the program or downloaded from
// the maker's service.
enum TXmlSchemaSource { xssProgram, xssServer };

// One entry of the schema store: an XSD (or code-list) file with the structure
// it belongs to and the period in which it applies.
struct TXmlSchemaFile {
    int Id = 0;
    QString FileName;
    QString Structure;  // structure code, e.g. "FA", "JPK_V7M"; empty for a helper file
    QString Code;       // display code of the entry, e.g. "FA (3)"
    QString Namespace;  // target namespace
    QString Content;    // the text of the file
    QString Sha256;     // Base64 of the SHA-256 of the content (XmlSchemaContentHash)
    QDate ValidFrom;    // an invalid date: open start
    QDate ValidTo;      // an invalid date: open end
    QDateTime PeriodChanged; // when an update last changed the validity period
    TXmlSchemaSource Source = xssProgram;
    QDateTime AddedAt;

    // "code, file name"; the file name alone when there is no code.
    QString Description() const;
};

using TXmlSchemaFiles = QList<TXmlSchemaFile>;

// "program" or "serwer Halvo".
QString XmlSchemaSourceCaption(TXmlSchemaSource source);

// The text without a leading byte-order mark (U+FEFF); other texts unchanged.
QString StripUtf8Bom(const QString& text);

// Base64 (standard alphabet, padded) of the SHA-256 of the text's UTF-8 bytes,
// a leading byte-order mark dropped first.
QString XmlSchemaContentHash(const QString& text);

// The distinct (case ignored), non-empty file names of every schemaLocation
// attribute of the text, each cut to the part after the last "/" or "\".
QStringList XmlSchemaReferences(const QString& text);

// The double-quoted targetNamespace of the schema start tag (with or without a
// prefix); empty when there is none.
QString XmlSchemaTargetNamespace(const QString& text);

// Every schemaLocation value that names a folder rewritten to the bare file
// name, so that a set of files written into one folder finds its imports there.
QString FlattenSchemaLocations(const QString& text);

// Whether a schema file name can be a bare file name in a folder: not empty,
// at most 200 characters, no folder separators, drive colons, control
// characters, and not "." or "..".
bool IsValidXmlSchemaFileName(const QString& fileName);

// Two schema file names are the same file when they differ only in letter case.
bool SameXmlSchemaFileName(const QString& a, const QString& b);

} // namespace vendaro
