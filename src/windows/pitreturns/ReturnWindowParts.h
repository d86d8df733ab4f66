#pragma once
// What the windows of the annual returns (PIT return, solidarity levy) share:
// the rows that wrap at 150 %, the send by the way chosen on the send panel,
// its question, and the writing of a stored file's content.
#include "base/Exceptions.h"
#include "gateways/EDeclarationGateway.h"
#include "tax/pitreturns/ReturnFile.h"
#include "ui/widgets/AppWrapLayout.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/settings/FormHelpers.h"

#include <QDate>
#include <QResizeEvent>
#include <QWidget>
#include <functional>

namespace vendaro {

// "Wysłać plik %s przez e-Deklaracje (%s) %s?" with the panel's gateway.
QString ReturnSendQuestion(const QString& fileName, const TEDeclarationSendControls& panel, const QString& phrase);
// Writes the text as UTF-8 without a byte-order mark through QSaveFile, so a
// failed write leaves no half file; the error text, or empty when written.
QString WriteReturnContent(const QString& path, const QString& content);

// The buttons of a stored file, alike in both windows. The saver gets the
// proposed name and the filter and gives the path (empty: cancelled, no
// message); the status line gets the text and whether it is an error.
using TReturnFileSaverFunc = std::function<QString(const QString& proposedName, const QString& filter)>;
using TReturnStatusProc = std::function<void(const QString& text, bool isError)>;
// The saver of the windows: Qt's save dialog with the title, the proposed name
// and the filter given as "description|pattern"; empty when cancelled.
QString AskReturnFilePath(QWidget* owner, const QString& title, const QString& proposedName, const QString& filter);
// Asks the saver with the proposed name and the filter and writes the content;
// the status "Zapisano %s: %s." with the word and the path, or the write error.
void SaveReturnContent(const QString& proposedName, const QString& filter, const QString& content,
                       const QString& word, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status);
// "Zapisz UPO" without a UPO, and "Podgląd UPO".
extern const QString kReturnFileNoUpo;
// "Zapisz XML" of a stored file (nothing without one) and "Zapisz UPO" (an
// error without a UPO), through SaveReturnContent.
void SaveReturnFileXml(const TReturnFile& file, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status);
void SaveReturnFileUpo(const TReturnFile& file, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status);
// "Podgląd UPO": an error without a UPO.
void PreviewReturnFileUpo(const TReturnFile& file, const TReturnStatusProc& status);

// Sends the file by the way chosen on the panel (what Prepare gave: the signer
// or the signed document); the authorisation data are the owner's proposed
// ones with the amount typed on the panel.
template <class TService>
auto SendByPanelMethod(TService& service, const TEDeclarationSendControls& panel, int fileId, int ownerId,
                       const IKsefSignerPtr& signer, const QString& signedXml, const QString& login)
{
    const TEDeclarationEnvironment environment = panel.GetEnvironment();
    switch (panel.GetMethod()) {
    case esmSignature: return service.SendWithSignature(fileId, environment, signer, login);
    case esmSignedFile: return service.SendExternallySigned(fileId, environment, signedXml, login);
    case esmAuthData: break;
    }
    TJpkAuthData auth = service.DefaultAuthData(ownerId, QDate());
    auth.Amount = panel.GetAuthAmount();
    return service.SendWithAuthData(fileId, environment, auth, login);
}

// The start of "Wyślij": the panel prepares the way chosen (its error goes to
// the status) and the question is asked; false when either stops the send.
bool PrepareReturnSend(TEDeclarationSendControls& panel, const QString& fileName,
                       const std::function<bool(const QString& question)>& confirm, const TReturnStatusProc& status,
                       IKsefSignerPtr& signer, QString& signedXml);
// After a send, or a failed one: the list shows what the store holds before
// the status tells the reference number or the error.
void ReportReturnSend(const TReturnFile& sent, const QString& error, const std::function<void()>& refreshFiles,
                      const TReturnStatusProc& status);

// "Wyślij" of a stored file of either window, behind the wait cursor; true when sent.
template <class TService>
bool SendReturnFileByPanel(TService& service, TEDeclarationSendControls& panel, int fileId, const QString& fileName,
                           int ownerId, const QString& login,
                           const std::function<bool(const QString& question)>& confirm,
                           const std::function<void()>& refreshFiles, const TReturnStatusProc& status)
{
    IKsefSignerPtr signer;
    QString signedXml;
    if (!PrepareReturnSend(panel, fileName, confirm, status, signer, signedXml))
        return false;
    TReturnFile sent;
    try {
        const masterdata::TWaitCursor wait;
        sent = SendByPanelMethod(service, panel, fileId, ownerId, signer, signedXml, login);
    } catch (const Exception& e) {
        ReportReturnSend(sent, e.Message(), refreshFiles, status);
        return false;
    }
    ReportReturnSend(sent, QString(), refreshFiles, status);
    return true;
}

// A row of the return windows that wraps its controls onto further lines when
// the window is narrow (150 %). Inside a tab page the layout that holds it
// does not ask for its height at the given width, so the row keeps its least
// height equal to the height its lines take.
class TReturnWrapRow : public QWidget {
public:
    TReturnWrapRow(QWidget* parent, const char* name) : QWidget(parent), FLayout(new TWrapLayout(this))
    {
        setObjectName(QString::fromLatin1(name));
    }
    TWrapLayout* Layout() const { return FLayout; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int height = FLayout->heightForWidth(event->size().width());
        if (height > 0 && height != minimumHeight())
            setMinimumHeight(height);
    }

private:
    TWrapLayout* FLayout;
};

} // namespace vendaro
