/*
 * Puts the JPK_V7M and JPK_V7K schemas on the built-in list, each with its imported type schemas
 * and the days it applies to. RegisterJpkVatSchemas goes through both versions and variants, and a
 * null last day leaves the newest version open-ended. Each set is read and registered by itself,
 * so one that fails does not stop the others.
 */
#include "tax/jpkvat/JpkVatSchemas.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"

namespace vendaro {

QString JpkVatSchemaFile(TJpkVatVariant variant, int version)
{
    return FormatInvariant("Schemat_JPK_V7%s(%d)_v1-0E.xsd", variant == jvQuarterly ? "K" : "M", version);
}

QStringList JpkVatSchemaPaths(TJpkVatVariant variant, int version)
{
    QStringList paths{QStringLiteral("jpk/") + JpkVatSchemaFile(variant, version)};
    // The two versions import different releases of the type schemas, and version 3 has no
    // separate elementary types file.
    if (version < 3)
        paths << QStringLiteral("common/StrukturyDanych_v8-0E.xsd") << QStringLiteral("common/ElementarneTypyDanych_v8-0E.xsd")
              << QStringLiteral("common/KodyKrajow_v8-0E.xsd") << QStringLiteral("common/KodyUrzedowSkarbowych_v7-0E.xsd");
    else
        paths << QStringLiteral("common/StrukturyDanych_v12-0E.xsd") << QStringLiteral("common/KodyKrajow_v13-0E.xsd")
              << QStringLiteral("common/KodyUrzedowSkarbowych_v8-0E.xsd");
    return paths;
}

void RegisterJpkSchemaSet(const QStringList& paths, const QString& structure, const QString& code,
                          const QDate& validFrom, const QDate& validTo)
{
    try {
        TXmlSchemaFiles files;
        for (const QString& path : paths)
            files.append(ReadBuiltInSchemaFile(path));
        // Only the first file gets the structure, code and dates, which is why the path list must
        // start with the main schema.
        files[0].Structure = structure;
        files[0].Code = code;
        files[0].ValidFrom = validFrom;
        files[0].ValidTo = validTo;
        // Reached only when each file of the set has been read, so an incomplete set is not
        // registered.
        RegisterBuiltInSchemaFiles(files);
    } catch (const Exception& e) {
        LogWarning(Format("Brak wbudowanego schematu %s: ", code) + e.Message());
    }
}

void RegisterJpkVatSchemas()
{
    // The months each version applies to: January 2022 to January 2026, then February 2026 on.
    for (int version : {2, 3})
        for (TJpkVatVariant variant : {jvMonthly, jvQuarterly})
            RegisterJpkSchemaSet(JpkVatSchemaPaths(variant, version),
                                 variant == jvQuarterly ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M"),
                                 JpkVatSystemCode(variant, version), version < 3 ? QDate(2022, 1, 1) : QDate(2026, 2, 1),
                                 version < 3 ? QDate(2026, 1, 31) : QDate());
}

} // namespace vendaro
