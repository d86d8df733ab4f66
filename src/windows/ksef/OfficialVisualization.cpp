/*
 * Converts an official XML document to HTML with a registered function and shows the page in a
 * non-modal viewer that can save it. PreviewOfficialVisualization checks the text and the
 * converter, converts under a wait cursor and opens the viewer. Reported failures go through Fail,
 * which both shows the message and keeps it for LastVisualizationError. The last error and the
 * last viewer are shared by the whole process.
 */
#include "windows/ksef/OfficialVisualization.h"

#include "ui/framework/AppDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vendaro {

namespace {

// A static inside the function is created on first use, so it does not depend on the
// initialisation order of other files.
QString& LastError()
{
    static QString error;
    return error;
}

// The QPointer turns null when the viewer deletes itself on close, so a closed viewer is reported
// as null and not as a dangling pointer.
QPointer<QDialog>& LastViewer()
{
    static QPointer<QDialog> viewer;
    return viewer;
}

void Fail(const QString& message, const QString& title)
{
    LastError() = message;
    ShowError(message, title);
}

// Restores the cursor in the destructor, so an exception from the converter cannot leave it stuck.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QDialog* OpenViewer(const QString& title, const QString& html, const QString& suggestedName)
{
    auto* dialog = new QDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("frmHtmlViewer"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* subtitle = new QLabel(QStringLiteral("Wizualizacja urzędowa (arkusz Ministerstwa Finansów)"), dialog);
    subtitle->setObjectName(QStringLiteral("lblSubtitle"));
    layout->addWidget(subtitle);
    auto* browser = new QTextBrowser(dialog);
    browser->setObjectName(QStringLiteral("txtHtml"));
    // Keeps a click on a link from replacing the visualisation in the browser.
    browser->setOpenLinks(false);
    browser->setHtml(html);
    layout->addWidget(browser, 1);
    auto* save = new QPushButton(QStringLiteral("Zapisz HTML..."), dialog);
    save->setObjectName(QStringLiteral("btnSave"));
    dialog->setProperty("suggestedName", suggestedName);
    // Captures copies of the strings, because the button is clicked long after OpenViewer has
    // returned.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, html, suggestedName] {
        const QString name = QFileDialog::getSaveFileName(dialog, QStringLiteral("Zapisz wizualizację"),
                                                          suggestedName + QStringLiteral(".html"),
                                                          QStringLiteral("Strona HTML (*.html)"));
        if (name.isEmpty())
            return;
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
            ShowError(QStringLiteral("Nie zapisano pliku: ") + file.errorString(), QStringLiteral("Zapisz wizualizację"));
    });
    layout->addWidget(save, 0, Qt::AlignRight);
    dialog->resize(900, 700);
    dialog->show();
    return dialog;
}

} // namespace

void SetXmlVisualization(TXmlVisualizationFunc visualization)
{
    FillProvider<XmlVisualizationProvider>(std::move(visualization));
}

const TXmlVisualizationFunc& XmlVisualization()
{
    return Provider<XmlVisualizationProvider>();
}

QString LastVisualizationError() { return LastError(); }

QDialog* LastVisualizationViewer() { return LastViewer().data(); }

bool PreviewOfficialVisualization(const QString& title, const QString& xml, const QString& fileName)
{
    LastError().clear();
    if (xml.trimmed().isEmpty()) {
        Fail(QStringLiteral("Brak treści dokumentu do podglądu."), title);
        return false;
    }
    if (!Provider<XmlVisualizationProvider>()) {
        Fail(QStringLiteral("Wizualizacja urzędowa nie jest dostępna w tej wersji programu - zapisz plik XML i otwórz "
                            "go w aplikacji Ministerstwa Finansów."),
             title);
        return false;
    }
    QString html;
    try {
        // Lives only inside the try block, so the normal cursor is back before the handler below
        // shows its message. Exceptions of other types pass to the caller.
        TWaitCursor wait;
        html = Provider<XmlVisualizationProvider>()(xml);
    } catch (const EXmlVisualizationError& e) {
        Fail(e.Message(), title);
        return false;
    }
    // Drops the folder and the last suffix: "out/a.b.xml" gives "a.b", which the save dialog
    // offers as "a.b.html".
    LastViewer() = OpenViewer(title, html, QFileInfo(fileName).completeBaseName());
    return true;
}

} // namespace vendaro
