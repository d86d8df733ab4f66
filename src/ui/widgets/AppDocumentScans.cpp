/*
 * Ties a footer button to a document's scan in the archive: Bind supplies the archive side and the
 * id, HasScan decides whether the button is visible, and ShowScan opens the preview. An id of 0
 * stands for an unsaved document, for which ShowPending opens the preview by itself; Saved then
 * replaces it with the real id.
 */
#include "ui/widgets/AppDocumentScans.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDialog.h"

#include <QPushButton>
#include <QTimer>

namespace vendaro {

TAppDocumentScanButton::TAppDocumentScanButton(TAppCodeForm* form) : QObject(form), FForm(form)
{
    if (!form)
        throw EArgumentNilError(QStringLiteral("Przycisk skanu wymaga okna dokumentu."));
    setObjectName(QStringLiteral("_appDocumentScanButton"));
    FButton = form->AddFooterButton(QStringLiteral("Skan"), aiSearch, [this] { ShowScan(); });
    FButton->setObjectName(QStringLiteral("btnScan"));
    FButton->setToolTip(QStringLiteral("Podgląd skanu dokumentu z archiwum dokumentów - okno obok, można przewijać "
                                       "strony przy wpisywaniu"));
    form->SetControlVisible(FButton, false);
}

void TAppDocumentScanButton::Bind(TAppDocumentScansPtr scans, int id)
{
    FScans = std::move(scans);
    FId = id;
    // FScans and FId must be set by now, because HasScan asks with them.
    if (FForm)
        FForm->SetControlVisible(FButton, HasScan());
}

bool TAppDocumentScanButton::HasScan()
{
    if (!FScans)
        return false;
    try {
        return FScans->HasScan(FId);
    } catch (...) {
        return false;
    }
}

bool TAppDocumentScanButton::ShowScan()
{
    if (!HasScan())
        return false;
    try {
        FScans->ShowScan(FForm, FId);
        return true;
    } catch (const std::exception& e) {
        if (FForm)
            FForm->SetStatus(QStringLiteral("Nie można pokazać skanu dokumentu: ") + ExceptionText(e), true);
        return false;
    }
}

void TAppDocumentScanButton::ShowPending()
{
    if (FId != 0 || !HasScan())
        return;
    if (!FTimer) {
        FTimer = new QTimer(this);
        FTimer->setObjectName(QStringLiteral("tmrScanPreview"));
        FTimer->setInterval(50);
        // The timer stops itself, so each start gives at most one preview, and calling ShowPending
        // again restarts the wait. Visibility is tested when the time is up, so a window closed
        // meanwhile opens nothing.
        connect(FTimer, &QTimer::timeout, this, [this] {
            FTimer->stop();
            if (FForm && FForm->isVisible())
                ShowScan();
        });
    }
    FTimer->start();
}

bool TAppDocumentScanButton::Saved(int id)
{
    if (FScans) {
        try {
            FScans->Saved(id);
        } catch (const std::exception& e) {
            ShowWarning(QStringLiteral("Dokument zapisano, ale skanu z archiwum nie powiązano z dokumentem: ") +
                            ExceptionText(e),
                        QStringLiteral("Skan dokumentu"));
            return false;
        }
    }
    // Reached only when linking succeeded or there is no archive side; after a failure the old id
    // stays, and HasScan goes on asking about the pending scan.
    FId = id;
    if (FForm)
        FForm->SetControlVisible(FButton, HasScan());
    return true;
}

} // namespace vendaro
