#pragma once
// The preview of an official XML document (JPK, returns, declarations) as the
// Ministry of Finance's own visualisation, the preview of a UPO receipt, and
// the document viewer calls the windows of every module use.
#include "core/Providers.h"
#include "core/visualization/XmlVisualization.h"

#include <QString>
#include <functional>

class QDialog;

namespace vendaro {

// Turns an official document into HTML by its form's official style sheet;
// raises EXmlVisualizationError. Filled by the KSeF inbox area.
using TXmlVisualizationFunc = std::function<QString(const QString& xml)>;
using XmlVisualizationProvider = TProviderKey<TXmlVisualizationFunc, "XmlVisualization">;
void SetXmlVisualization(TXmlVisualizationFunc visualization);
const TXmlVisualizationFunc& XmlVisualization();

// When set, documents and their errors go to the hook instead of windows
// (title, file name, HTML); used where no window may open.
using TDocumentHook = std::function<void(const QString& title, const QString& fileName, const QString& html)>;
void SetDocumentHook(TDocumentHook hook);

// The message of the last failed preview; emptied by every preview.
QString LastVisualizationError();
// The viewer of the last shown document (non-modal, deletes itself on close).
QDialog* LastVisualizationViewer();

// Shows the HTML in the document viewer (file name without its extension),
// or hands it to the document hook.
void ShowHtmlDocument(const QString& title, const QString& subtitle, const QString& fileName, const QString& html);
// Keeps the message as the last error and, without a hook, shows it.
void ShowDocumentError(const QString& title, const QString& message);

// True when the viewer opened; false after a failure reported to the user.
bool PreviewOfficialVisualization(const QString& title, const QString& xml, const QString& fileName);
// The UPO receipt as a table; false when there is none or it cannot be read.
bool ShowUpoDocument(const QString& title, const QString& upoText, const QString& documentName);

} // namespace vendaro
