#pragma once
// The "Skan" button of document editors whose document may have a scan in
// the document archive: it opens the scan beside the editor, opens a pending
// scan by itself when a new document is entered from it, and links the
// pending scan to the document when it is saved. The archive side is the
// document archive's business; until that module fills the factory slot
// below, editors have no archive side and the button stays hidden.
#include "core/Providers.h"
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QTimer;
class QWidget;

namespace vendaro {

class TAppCodeForm;

class IAppDocumentScans {
public:
    virtual ~IAppDocumentScans() = default;
    // A saved document (id not 0): a scan is linked to it; a new one (0): a
    // scan is pending for it.
    virtual bool HasScan(int id) = 0;
    // Shows the scan in a preview window beside the window; raises when none.
    virtual void ShowScan(QWidget* window, int id) = 0;
    // The document was saved under the id: a pending scan is linked to it.
    virtual void Saved(int id) = 0;
    // The document was deleted: its link to a scan goes.
    virtual void Removed(int id) = 0;
};

using TAppDocumentScansPtr = std::shared_ptr<IAppDocumentScans>;

// The archive side for an editor: the kind of documents linked (purchases,
// ledger entries...), the company and the pending archive document (0 for
// none). Empty until the document archive registers itself; callers test it.
using TAppDocumentScansFactory =
    std::function<TAppDocumentScansPtr(const QString& linkKind, int companyId, int pendingDocumentId)>;
using AppDocumentScansProvider = TProviderKey<TAppDocumentScansFactory, "AppDocumentScans">;

class TAppDocumentScanButton : public QObject {
    Q_OBJECT
public:
    // Adds the hidden footer button; raises EArgumentNilError without a window.
    explicit TAppDocumentScanButton(TAppCodeForm* form);

    QPushButton* Button() const { return FButton; }
    TAppDocumentScansPtr Scans() const { return FScans; }
    int DocumentId() const { return FId; }
    QTimer* PendingTimer() const { return FTimer; }

    // Keeps both and shows the button exactly when the document has a scan.
    void Bind(TAppDocumentScansPtr scans, int id);
    // False without an archive side; a failing archive counts as no scan.
    bool HasScan();
    // Shows the scan beside the window; a failure goes to the status line.
    bool ShowScan();
    // For a new document with a pending scan: the preview opens 50 ms after
    // the window became visible.
    void ShowPending();
    // After a successful save: links a pending scan; false (with a warning)
    // when linking failed, the document staying saved.
    bool Saved(int id);

private:
    QPointer<TAppCodeForm> FForm;
    QPushButton* FButton = nullptr;
    TAppDocumentScansPtr FScans;
    int FId = 0;
    QTimer* FTimer = nullptr;
};

} // namespace vendaro
