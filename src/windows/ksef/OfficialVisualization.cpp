#include "windows/ksef/OfficialVisualization.h"

#include "ui/framework/AppDialog.h"
#include "ui/widgets/AppDocumentView.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

namespace vendaro {

namespace {

QString& LastError()
{
    static QString error;
    return error;
}

QPointer<QDialog>& LastViewer()
{
    static QPointer<QDialog> viewer;
    return viewer;
}

TDocumentHook& DocumentHook()
{
    static TDocumentHook hook;
    return hook;
}

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void SetXmlVisualization(TXmlVisualizationFunc visualization)
{
    FillProvider<XmlVisualizationProvider>(std::move(visualization));
}

const TXmlVisualizationFunc& XmlVisualization()
{
    return Provider<XmlVisualizationProvider>();
}

void SetDocumentHook(TDocumentHook hook) { DocumentHook() = std::move(hook); }

QString LastVisualizationError() { return LastError(); }

QDialog* LastVisualizationViewer() { return LastViewer().data(); }

void ShowHtmlDocument(const QString& title, const QString& subtitle, const QString& fileName, const QString& html)
{
    if (DocumentHook()) {
        DocumentHook()(title, fileName, html);
        return;
    }
    LastViewer() = TfrmAppDocumentView::Open(title, subtitle, html, QFileInfo(fileName).completeBaseName());
}

void ShowDocumentError(const QString& title, const QString& message)
{
    LastError() = message;
    if (!DocumentHook())
        ShowError(message, title);
}

bool PreviewOfficialVisualization(const QString& title, const QString& xml, const QString& fileName)
{
    LastError().clear();
    if (xml.trimmed().isEmpty()) {
        ShowDocumentError(title, QStringLiteral("Brak treści dokumentu do podglądu."));
        return false;
    }
    if (!Provider<XmlVisualizationProvider>()) {
        ShowDocumentError(title, QStringLiteral("Wizualizacja urzędowa nie jest dostępna w tej wersji programu - zapisz "
                                                "plik XML i otwórz go w aplikacji Ministerstwa Finansów."));
        return false;
    }
    QString html;
    try {
        TWaitCursor wait;
        html = Provider<XmlVisualizationProvider>()(xml);
    } catch (const EXmlVisualizationError& e) {
        ShowDocumentError(title, e.Message());
        return false;
    }
    ShowHtmlDocument(title, QStringLiteral("Wizualizacja urzędowa (arkusz Ministerstwa Finansów)"), fileName, html);
    return true;
}

bool ShowUpoDocument(const QString& title, const QString& upoText, const QString& documentName)
{
    LastError().clear();
    if (upoText.trimmed().isEmpty()) {
        ShowDocumentError(title, QStringLiteral("Wybrany dokument nie ma UPO - sprawdź jego stan."));
        return false;
    }
    QString html;
    try {
        html = TXmlVisualization::UpoToHtml(upoText, documentName);
    } catch (const EXmlVisualizationError& e) {
        ShowDocumentError(title, e.Message());
        return false;
    }
    ShowHtmlDocument(title, QStringLiteral("Urzędowe Poświadczenie Odbioru"), QStringLiteral("UPO_") + documentName, html);
    return true;
}

} // namespace vendaro
