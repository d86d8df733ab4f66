/*
 * Checks the button that opens the archive scan of a document. TFakeScans stands in for the
 * archive and can be told to fail at each step; the button asks it for a scan on Bind, shows one
 * on click or after a short timer, and reports a saved document to it. The tests follow a scan
 * from waiting beside a new document to being linked by the save. Failures of the archive must end
 * in a hidden button, a status text or a warning, never in an exception for the caller.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/widgets/AppDocumentScans.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace vendaro;

namespace {

// The archive side as the tests want it.
class TFakeScans : public IAppDocumentScans {
public:
    QList<int> Linked;      // ids with a scan
    bool Pending = false;   // a scan waits for a new document
    bool FailHas = false;
    bool FailShow = false;
    bool FailSaved = false;
    QList<int> Shown;
    QList<int> Saves;

    bool HasScan(int id) override
    {
        if (FailHas)
            throw Exception(QStringLiteral("Brak tabel archiwum."));
        // Id 0 stands for a document not saved yet, so it asks for the waiting scan instead of a
        // linked one.
        return id == 0 ? Pending : Linked.contains(id);
    }
    void ShowScan(QWidget*, int id) override
    {
        if (FailShow)
            throw Exception(QStringLiteral("Plik skanu nie istnieje."));
        Shown << id;
    }
    void Saved(int id) override
    {
        if (FailSaved)
            throw Exception(QStringLiteral("Dokument archiwum usunięto."));
        Saves << id;
        // The waiting scan is used up by the first save; a later save is recorded but links
        // nothing.
        if (Pending) {
            Pending = false;
            Linked << id;
        }
    }
    void Removed(int id) override { Linked.removeAll(id); }
};

class AppDocumentScans : public test::TUiTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Faktura zakupu")};
    std::shared_ptr<TFakeScans> Scans = std::make_shared<TFakeScans>();
    TAppDocumentScanButton* Button = new TAppDocumentScanButton(&Form);
};

TEST_F(AppDocumentScans, NoArchiveSideOrNoScanHidesTheButton)
{
    // The form is not shown in this test, so isVisible would be false in any case. isVisibleTo
    // tells whether the button itself is hidden.
    EXPECT_FALSE(Button->Button()->isVisibleTo(&Form));
    EXPECT_EQ(Button->Button()->text(), QStringLiteral("Skan"));
    EXPECT_FALSE(bool(Provider<AppDocumentScansProvider>()));
    Button->Bind(nullptr, 5);
    EXPECT_FALSE(Button->HasScan());
    EXPECT_FALSE(Button->ShowScan());
    Button->Bind(Scans, 5);
    EXPECT_FALSE(Button->Button()->isVisibleTo(&Form));
    Scans->Linked << 5;
    // Bound again after the list changed, so that the button asks the archive anew.
    Button->Bind(Scans, 5);
    EXPECT_TRUE(Button->Button()->isVisibleTo(&Form));
    Scans->FailHas = true;
    Button->Bind(Scans, 5);
    // Scan 5 is still linked, but an archive that throws counts as having no scan.
    EXPECT_FALSE(Button->Button()->isVisibleTo(&Form));
    try {
        TAppDocumentScanButton none(nullptr);
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Przycisk skanu wymaga okna dokumentu."));
    }
}

TEST_F(AppDocumentScans, APendingScanOpensBesideANewDocumentAndIsLinkedOnSave)
{
    Scans->Pending = true;
    Button->Bind(Scans, 0);
    Form.show();
    Button->ShowPending();
    // ShowPending only starts the timer. Nothing is shown until it fires.
    EXPECT_TRUE(Button->PendingTimer()->isActive());
    EXPECT_TRUE(Scans->Shown.isEmpty());
    EXPECT_EQ(Button->PendingTimer()->interval(), 50);
    EXPECT_TRUE(test::FireTimer(Button->PendingTimer()));
    EXPECT_EQ(Scans->Shown, QList<int>{0});
    EXPECT_FALSE(Button->PendingTimer()->isActive());
    // Saving as 41 moves the waiting scan to that id, and the button takes the id over, so the
    // click below shows 41 and not 0 again.
    EXPECT_TRUE(Button->Saved(41));
    EXPECT_EQ(Button->DocumentId(), 41);
    EXPECT_TRUE(Button->Button()->isVisible());
    Button->Button()->click();
    EXPECT_EQ(Scans->Shown, (QList<int>{0, 41}));
}

TEST_F(AppDocumentScans, AHiddenWindowGetsNoPreview)
{
    Scans->Pending = true;
    Button->Bind(Scans, 0);
    Button->ShowPending();
    // The timer does run, but the form was never shown, so no scan is opened beside it.
    EXPECT_TRUE(test::FireTimer(Button->PendingTimer()));
    EXPECT_TRUE(Scans->Shown.isEmpty());
}

TEST_F(AppDocumentScans, FailuresAreToldAndTheDocumentStaysSaved)
{
    Scans->Linked << 7;
    Scans->FailShow = true;
    Button->Bind(Scans, 7);
    // The error of the archive is turned into false and an error on the status line.
    EXPECT_FALSE(Button->ShowScan());
    EXPECT_EQ(Form.StatusText(), QStringLiteral("Nie można pokazać skanu dokumentu: Plik skanu nie istnieje."));
    EXPECT_TRUE(Form.StatusIsError());
    Scans->FailSaved = true;
    QString warning;
    // Takes the place of running dialogs modally, so the test does not wait for a user. It keeps
    // title and message of the warning and answers OK.
    TAppModalRunnerScope runner([&warning](QDialog& dialog) {
        if (auto* box = qobject_cast<TfrmAppDialog*>(&dialog))
            warning = box->Options().Title + QStringLiteral(" / ") + box->Options().Message;
        return int(mrOk);
    });
    // False means only that the link failed; the message says that the document itself was saved.
    EXPECT_FALSE(Button->Saved(8));
    EXPECT_EQ(warning, QStringLiteral("Skan dokumentu / Dokument zapisano, ale skanu z archiwum nie powiązano z "
                                      "dokumentem: Dokument archiwum usunięto."));
}

} // namespace
