/*
 * Carries out the steps that the annual return windows share for a stored file: preparing and
 * confirming a send, reporting its result, and saving or previewing its XML and UPO. The windows
 * pass in their saver, question and status line as functions, so the code here holds no window
 * state. A send goes through PrepareReturnSend first and ends in ReportReturnSend. Both save
 * buttons end in SaveReturnContent, which asks for a path, writes through WriteReturnContent and
 * reports the outcome.
 */
#include "windows/pitreturns/ReturnWindowParts.h"

#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "windows/jpkvat/JpkSendRunner.h"
#include "windows/ksef/OfficialVisualization.h"

#include <QFileDialog>

namespace vendaro {

QString ReturnSendQuestion(const QString& fileName, const TEDeclarationSendControls& panel, const QString& phrase)
{
    return Format("Wysłać plik %s przez e-Deklaracje (%s) %s?", fileName,
                  EDeclarationEnvironmentCaption(panel.GetEnvironment()), phrase);
}

// The signer and the signed document are handed back through the last two parameters, and may be
// filled even when the user then declines; only a true result permits their use.
bool PrepareReturnSend(TEDeclarationSendControls& panel, const QString& fileName,
                       const std::function<bool(const QString& question)>& confirm, const TReturnStatusProc& status,
                       IKsefSignerPtr& signer, QString& signedXml)
{
    QString phrase, error;
    if (!panel.Prepare(signer, signedXml, phrase, error)) {
        // An empty error means that the panel stopped without anything to report, so the status
        // line keeps its text.
        if (!error.isEmpty())
            status(error, true);
        return false;
    }
    return confirm(ReturnSendQuestion(fileName, panel, phrase));
}

void ReportReturnSend(const TReturnFile& sent, const QString& error, const std::function<void()>& refreshFiles,
                      const TReturnStatusProc& status)
{
    // The refresh may write to the status line itself, as the levy window's does when the list
    // cannot be read, so the result of the send is told after it.
    refreshFiles();
    // After a failure the sent file is an empty one, so its fields are read only in the other
    // branch.
    if (!error.isEmpty())
        status(error, true);
    else
        status(Format("Wysłano %s - numer referencyjny %s. %s", sent.FileName, sent.ReferenceNumber,
                      sent.StatusDescription),
               false);
}

QString WriteReturnContent(const QString& path, const QString& content)
{
    // Just one leading mark is dropped; a U+FEFF further on is part of the text and stays.
    const QString text = content.startsWith(QChar(0xFEFF)) ? content.mid(1) : content;
    QString error;
    return WriteUtf8TextFile(path, text, error) ? QString() : error;
}

const QString kReturnFileNoUpo = QStringLiteral("Wybrany plik nie ma UPO - sprawdź jego stan.");

QString AskReturnFilePath(QWidget* owner, const QString& title, const QString& proposedName, const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    // Qt wants the description with its pattern in brackets, so from "Plik XML (*.xml)|*.xml" only
    // "Plik XML (*.xml)" is passed on. A filter without a bar is used whole.
    QFileDialog dialog(owner, title, QString(), parts.size() >= 2 ? parts[0] : filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "levy" becomes "levy.xml".
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(proposedName);
    return RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
}

void SaveReturnContent(const QString& proposedName, const QString& filter, const QString& content,
                       const QString& word, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status)
{
    const QString path = saver(proposedName, filter);
    if (path.isEmpty())
        return;
    // A failed write leaves no half file and the window usable.
    const QString error = WriteReturnContent(path, content);
    if (!error.isEmpty())
        status(error, true);
    else
        status(Format("Zapisano %s: %s.", word, path), false);
}

void SaveReturnFileXml(const TReturnFile& file, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status)
{
    if (file.Id != 0)
        SaveReturnContent(file.FileName, QStringLiteral("Plik e-Deklaracji (*.xml)|*.xml"), file.Xml,
                          QStringLiteral("plik"), saver, status);
}

void SaveReturnFileUpo(const TReturnFile& file, const TReturnFileSaverFunc& saver, const TReturnStatusProc& status)
{
    // An empty file, as given when no row is focused, has no UPO either, so it leads to the same
    // message.
    if (file.Upo.isEmpty())
        status(kReturnFileNoUpo, true);
    else
        SaveReturnContent(QStringLiteral("UPO_") + file.FileName,
                          QStringLiteral("Urzędowe poświadczenie odbioru (*.xml)|*.xml"), file.Upo,
                          QStringLiteral("UPO"), saver, status);
}

void PreviewReturnFileUpo(const TReturnFile& file, const TReturnStatusProc& status)
{
    if (file.Upo.isEmpty()) {
        status(kReturnFileNoUpo, true);
        return;
    }
    ShowUpoDocument(QStringLiteral("UPO - ") + file.FileName, file.Upo, file.FileName);
}

} // namespace vendaro
