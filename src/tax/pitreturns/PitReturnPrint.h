#pragma once
// The control print of a PIT return's XML. The program holds no texts of the
// form's positions: each position's description and type come from the
// documentation of the official schemas in the schema store, so the print
// follows whatever version the file was written for.
#include "base/Exceptions.h"
#include "core/print/PrintDocument.h"
#include "core/schemas/XmlSchema.h"

#include <QDate>
#include <QHash>
#include <QString>

namespace vendaro {

class TXmlSchemaRepository;

VENDARO_EXCEPTION(EPitReturnPrintError, Exception);

// What the schemas say of one element.
struct TPitSchemaItem {
    QString Description;
    QString TypeName;
};

// The documentation and named simple types of a set of schemas.
class TPitSchemaDocs {
public:
    // Reads every schema with content; EPitReturnPrintError for one that does not parse.
    explicit TPitSchemaDocs(const TXmlSchemaFiles& schemas);

    // Key: namespace + "|" + name; an empty item when absent.
    bool Find(const QString& ns, const QString& name, TPitSchemaItem& item) const;
    // The known type ("TKwota2", "TData", ...) the name derives from, following
    // at most ten restrictions; else the name reached.
    QString KnownType(const QString& typeName) const;

    const QHash<QString, QString>& BaseTypes() const { return FBaseTypes; }

private:
    friend struct TPitSchemaWalk;
    QHash<QString, TPitSchemaItem> FItems;
    QHash<QString, QString> FBaseTypes;
};

// The value as the print shows a value of that known type; unchanged when it
// does not convert or the type is another.
QString PitPrintValue(const QString& value, const QString& knownType);

// The print of the return: the main schema of the structure valid on the day,
// resolved with everything it uses, describes the positions of `xml`.
TPrintDocument PitReturnPrintDocument(const QString& xml, const QString& structure, const QDate& date,
                                      TXmlSchemaRepository* schemas, const QString& subtitle);

} // namespace vendaro
