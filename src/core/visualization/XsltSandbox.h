#pragma once
// libxslt run as a sandbox for downloaded style sheets: the sheet and every
// document it reads (includes, imports, document(), external entities) must
// lie under one folder; writing files, creating folders and the network are
// refused; the EXSLT document element is not available.
#include <QByteArray>
#include <QString>

namespace vendaro {

struct TXsltOutcome {
    bool Ok = false;
    QString Html;
    QString Error; // the parser's or the processor's reason, trimmed
};

// A data document: no DTD, no entities, no network. Empty reason when well-formed.
QString CheckDataDocument(const QByteArray& utf8);

// Loads the sheet (under root), then transforms the document with it.
// SheetUnreadable tells a sheet that could not be parsed from a failed run.
struct TXsltRun {
    TXsltOutcome Outcome;
    bool DocumentInvalid = false;
    bool SheetUnreadable = false;
};
TXsltRun RunSandboxedXslt(const QByteArray& documentUtf8, const QString& sheetPath, const QString& root);

} // namespace vendaro
