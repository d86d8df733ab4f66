#pragma once
// The preview of an official XML document (JPK, returns, declarations) as the
// Ministry of Finance's own visualisation, shown in an HTML viewer.
#include "core/Providers.h"
#include "base/Exceptions.h"

#include <QString>
#include <functional>

class QDialog;

namespace vendaro {

VENDARO_EXCEPTION(EXmlVisualizationError, Exception);

// Turns an official document into HTML by its form's official style sheet;
// raises EXmlVisualizationError. Empty until the program has that service.
using TXmlVisualizationFunc = std::function<QString(const QString& xml)>;
using XmlVisualizationProvider = TProviderKey<TXmlVisualizationFunc, "XmlVisualization">;
void SetXmlVisualization(TXmlVisualizationFunc visualization);
const TXmlVisualizationFunc& XmlVisualization();

// The message of the last failed preview; emptied by every preview.
QString LastVisualizationError();
// The viewer of the last successful preview (non-modal, deletes itself on close).
QDialog* LastVisualizationViewer();

// True when the viewer opened; false after a failure reported to the user.
bool PreviewOfficialVisualization(const QString& title, const QString& xml, const QString& fileName);

} // namespace vendaro
