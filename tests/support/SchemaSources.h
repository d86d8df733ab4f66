#pragma once
// Schema sets read from the source tree's schemas folder, for the test
// programs that run where the program's own schemas folder is not found.
// Only for test programs: VENDARO_SCHEMAS_DIR is theirs.
#include "core/schemas/BuiltInSchemas.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vendaro::test {

// Adds the set (main schema first) to the built-in list; false when a file is missing.
inline bool RegisterSchemaSetFromSources(const QStringList& paths, const QString& structure, const QString& code,
                                         const QDate& validFrom, const QDate& validTo)
{
    TXmlSchemaFiles files;
    for (const QString& path : paths) {
        QFile file(QStringLiteral(VENDARO_SCHEMAS_DIR "/") + path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        TXmlSchemaFile f;
        f.FileName = QFileInfo(path).fileName();
        f.Content = QString::fromUtf8(file.readAll());
        files.append(f);
    }
    files[0].Structure = structure;
    files[0].Code = code;
    files[0].ValidFrom = validFrom;
    files[0].ValidTo = validTo;
    RegisterBuiltInSchemaFiles(files);
    return true;
}

} // namespace vendaro::test
