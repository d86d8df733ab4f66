/*
 * Turns schema files on disk, or a small generated text, into the entries that repository tests
 * store. Paths are given relative to the program's schema folder and pass through one function
 * that finds it, then through one that reads the text as UTF-8. A missing folder or file is
 * recorded as a test failure and not thrown, so the caller goes on with an empty text.
 */
#pragma once
// The official schemas and examples the schema tests read: the program's own
// copy in this tree (schemas/), found as the program finds it.
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace vendaro::test {

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
inline QString SchemasPath(const QString& relative)
{
    const QString folder = BuiltInSchemasFolder();
    EXPECT_FALSE(folder.isEmpty()) << "the program's schemas were not found";
    return folder + u'/' + relative;
}

inline QString ReadSchemaText(const QString& relative)
{
    QFile f(SchemasPath(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    return QString::fromUtf8(f.readAll());
}

inline TXmlSchemaFile SchemaFromFile(const QString& relative, const QString& structure = {}, const QString& code = {},
                                     const QDate& from = {}, const QDate& to = {})
{
    TXmlSchemaFile f;
    // The folder is dropped, so "common/KodyKrajow_v10-0E.xsd" is stored as
    // "KodyKrajow_v10-0E.xsd". Namespace and digest are left unset for the store to fill.
    f.FileName = QFileInfo(relative).fileName();
    f.Content = ReadSchemaText(relative);
    f.Structure = structure;
    f.Code = code;
    f.ValidFrom = from;
    f.ValidTo = to;
    return f;
}

// The FA(3) invoice schema with the three files it imports, main file first.
inline TXmlSchemaFiles Fa3Set(const QDate& from = {}, const QDate& to = {})
{
    // Just the main file gets a structure, a code and dates, so lookups by structure do not return
    // the helpers. Tests rely on the order, for instance by removing the last entry to lose
    // KodyKrajow.
    return {SchemaFromFile(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd"), QStringLiteral("FA"),
                           QStringLiteral("FA (3)"), from, to),
            SchemaFromFile(QStringLiteral("common/StrukturyDanych_v10-0E.xsd")),
            SchemaFromFile(QStringLiteral("common/ElementarneTypyDanych_v10-0E.xsd")),
            SchemaFromFile(QStringLiteral("common/KodyKrajow_v10-0E.xsd"))};
}

inline QString Fa3Example() { return ReadSchemaText(QStringLiteral("examples/fa3/FA_3_Przykład_1.xml")); }

// A small schema of one structure whose text differs by `marker`.
inline TXmlSchemaFile SmallSchema(const QString& fileName, const QString& structure, const QString& marker,
                                  const QDate& from = {}, const QDate& to = {})
{
    // The marker goes into both the code and an XML comment: structure "S" with marker "2" gives
    // the code "S 2" and a text with its own digest. Equal structure and marker give equal content
    // even under different file names. The marker must not contain "--", which XML forbids inside
    // a comment.
    TXmlSchemaFile f;
    f.FileName = fileName;
    f.Structure = structure;
    f.Code = structure + QStringLiteral(" ") + marker;
    f.ValidFrom = from;
    f.ValidTo = to;
    f.Content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "targetNamespace=\"urn:test:%1\" elementFormDefault=\"qualified\">\n"
                               "  <!-- %2 -->\n"
                               "  <xs:element name=\"Dokument\" type=\"xs:string\"/>\n"
                               "</xs:schema>\n")
                    .arg(structure, marker);
    return f;
}

} // namespace vendaro::test
