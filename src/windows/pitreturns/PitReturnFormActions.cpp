// The actions of the PIT return window: the check, saving the data and the
// file, the control print, and the files of the send tab.
#include "base/Format.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "core/users/User.h"
#include "tax/pitreturns/PitReturnPrint.h"
#include "tax/pitreturns/PitReturnService.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/pitreturns/PitReturnForm.h"
#include "windows/pitreturns/ReturnWindowParts.h"
#include "windows/settings/FormHelpers.h"

namespace vendaro {

// Without an FValidator any text passes, so true alone does not prove that a schema was applied;
// CheckReturn and PrintReturn test FValidator themselves where that matters. The error is emptied
// first, so no message of an earlier call survives.
bool TfrmPitReturn::ValidateXml(const QString& xml, QString& error) const
{
    error.clear();
    if (!FValidator)
        return true;
    // The date follows the settlement year and not today: a return for 2024 is checked with 1
    // January 2024, even when it is made later.
    const TXmlSchemaValidationResult result = FValidator->Validate(
        xml, TPitReturnBuilder::FormCode(FData), QDate(FData.Settlement.Year, 1, 1));
    if (result.IsValid())
        return true;
    // The general error goes first, then the first entry of the list; value(0) gives an empty text
    // when the list is empty too.
    error = result.Error.isEmpty() ? result.ErrorList().value(0) : result.Error;
    return false;
}

// The gate before saving a file, printing and generating. Blocking issues and a schema error stop
// it, warnings only lengthen the message. The verdict stays in the status line, where SaveFile and
// GenerateFile pick it up through StatusText.
bool TfrmPitReturn::CheckReturn()
{
    if (!FLoaded) {
        SetStatus(QStringLiteral("Wybierz podatnika i rok z rozliczeniem rocznym."), true);
        return false;
    }
    // Validate and Build both work from FData, so the controls have to be read before either of
    // them.
    ReadControls();
    const TPitReturnIssueArray issues = TPitReturnBuilder::Validate(FData);
    if (HasBlockingIssues(issues)) {
        SetStatus(PitIssuesText(issues), true);
        return false;
    }
    return Guarded([&] {
        const QString xml = TPitReturnBuilder::Build(FData);
        QString error;
        if (!ValidateXml(xml, error)) {
            SetStatus(QStringLiteral("Plik niezgodny ze schematem MF: ") + error, true);
            return false;
        }
        if (!FValidator) {
            // Without a schema store the file is checked by the program's own rules only.
            SetStatus(issues.isEmpty()
                          ? QStringLiteral("Dane kompletne - bez sprawdzenia schematem MF (brak bazy schematów).")
                          : QStringLiteral("Dane kompletne - bez sprawdzenia schematem MF (brak bazy schematów), "
                                           "ostrzeżenia: ")
                                + PitIssuesText(issues));
            return true;
        }
        SetStatus(issues.isEmpty() ? QStringLiteral("Dane kompletne - plik zgodny ze schematem MF.")
                                   : QStringLiteral("Dane kompletne, ostrzeżenia: ") + PitIssuesText(issues));
        return true;
    });
}

// Stores the data without running CheckReturn, so an unfinished return can be kept. It needs a
// loaded return and the right to edit.
bool TfrmPitReturn::SaveData()
{
    if (!FLoaded || !FCanEdit)
        return false;
    ReadControls();
    return Guarded([&] {
        FRepository->Save(FData.Settlement.OwnerId, FData);
        SetStatus(QStringLiteral("Zapisano dane zeznania."));
        return true;
    });
}

// Runs in the order check, save data, choose path, write, mark; each step that fails ends the call
// and leaves the earlier ones done.
bool TfrmPitReturn::SaveFile(const QString& path)
{
    if (!CheckReturn())
        return false;
    // Taken now because SaveData puts its own text in the status line; the final message repeats
    // this verdict after the file name.
    const QString verdict = StatusText();
    if (!SaveData())
        return false;
    QString target = path;
    // A path given by the caller skips the dialog. Cancelling the dialog gives false, though the
    // data saved just before stay saved.
    if (target.isEmpty()) {
        target = FileSaver(TPitReturnBuilder::FileName(FData), QStringLiteral("Plik XML (*.xml)|*.xml"));
        if (target.isEmpty()) {
            SetStatus(QStringLiteral("Anulowano zapis pliku."));
            return false;
        }
    }
    return Guarded([&] {
        const QString error = WriteReturnContent(target, TPitReturnBuilder::Build(FData));
        if (!error.isEmpty()) {
            SetStatus(error, true);
            return false;
        }
        // The file is marked only once the write has succeeded, so a failed write leaves no record
        // of a file.
        FRepository->MarkFile(FData.Settlement.OwnerId, FData.Settlement.Year, target, FLogin);
        SetStatus(Format("Zapisano plik %s. %s", target, verdict));
        return true;
    });
}

bool TfrmPitReturn::PrintReturn()
{
    if (!CheckReturn())
        return false;
    // CheckReturn also succeeds without a validator, but the print takes its descriptions from the
    // validator's schema repository, so it needs a test of its own.
    if (!FValidator) {
        SetStatus(QStringLiteral("Wydruk wymaga schematów MF (opisy pozycji) - brak bazy schematów."), true);
        return false;
    }
    return Guarded([&] {
        const QString xml = TPitReturnBuilder::Build(FData);
        const QString subtitle = Format("%s %s - %s", FData.FirstName, FData.LastName, FCompany.ShortName);
        const TPrintDocument document =
            PitReturnPrintDocument(xml, TPitReturnBuilder::FormCode(FData), QDate(FData.Settlement.Year, 1, 1),
                                   FValidator->Repository(), subtitle);
        PrintProc(document);
        return true;
    });
}

bool TfrmPitReturn::GenerateFile()
{
    // CheckReturn stands last because it writes to the status line; without the service or the
    // right to edit the call ends silently.
    if (!FService || !FCanEdit || !CheckReturn())
        return false;
    const QString verdict = StatusText();
    if (!SaveData())
        return false;
    return Guarded([&] {
        // Declared outside the inner block, which ends the wait cursor before the list is
        // refreshed and the result is still needed.
        TPitReturnFile file;
        {
            const masterdata::TWaitCursor wait;
            file = FService->Generate(FData, FLogin);
        }
        RefreshFiles();
        // The new row can be found only after RefreshFiles has brought it into the list.
        FocusFile(file.Id);
        UpdateButtons();
        SetStatus(Format("Utworzono plik %s (zgodny ze schematem %s). %s", file.FileName, file.SchemaCode, verdict));
        return true;
    });
}

bool TfrmPitReturn::SendFile(int fileId)
{
    if (!FService || !FCanEdit)
        return false;
    // The row supplies the file name for the question and the owner for the authorisation data; an
    // id that is not in FFiles ends the call without a message.
    const int index = IndexOfFile(FFiles, fileId);
    if (index < 0)
        return false;
    return SendReturnFileByPanel(
        *FService, *FSend, fileId, FFiles[index].FileName, FFiles[index].OwnerId, FLogin, ConfirmFunc,
        [this] { RefreshFiles(); }, [this](const QString& text, bool error) { SetStatus(text, error); });
}

bool TfrmPitReturn::RefreshFile(int fileId)
{
    if (!FService)
        return false;
    // Asking for the state needs the same permission as sending, and a refusal is told in the
    // status line.
    if (!CanSend()) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    return Guarded([&] {
        TPitReturnFile file;
        {
            const masterdata::TWaitCursor wait;
            file = FService->RefreshStatus(fileId);
        }
        RefreshFiles();
        FocusFile(file.Id);
        UpdateButtons();
        // A rejected file is shown as an error although the query itself succeeded, so the method
        // still returns true.
        SetStatus(Format("%s: %s", file.FileName, file.StateText()), file.IsRejected());
        return true;
    });
}

bool TfrmPitReturn::DeleteFile(int fileId)
{
    if (!FService || !FCanEdit)
        return false;
    const int index = IndexOfFile(FFiles, fileId);
    if (index < 0)
        return false;
    // The question comes before the guarded part, so a refusal changes neither the store nor the
    // status line.
    if (!ConfirmFunc(Format("Usunąć niewysłany plik %s?", FFiles[index].FileName)))
        return false;
    return Guarded([&] {
        FService->Returns()->DeleteFile(fileId);
        RefreshFiles();
        SetStatus(QStringLiteral("Usunięto plik."));
        return true;
    });
}

void TfrmPitReturn::SaveXml()
{
    SaveReturnFileXml(FocusedFile(), FileSaver, [this](const QString& text, bool error) { SetStatus(text, error); });
}

void TfrmPitReturn::SaveUpo()
{
    SaveReturnFileUpo(FocusedFile(), FileSaver, [this](const QString& text, bool error) { SetStatus(text, error); });
}

void TfrmPitReturn::Preview()
{
    // An Id of 0 means that no stored file is focused, and then nothing opens.
    const TPitReturnFile f = FocusedFile();
    if (f.Id != 0)
        PreviewOfficialVisualization(f.FileName, f.Xml, f.FileName);
}

void TfrmPitReturn::PreviewUpo()
{
    PreviewReturnFileUpo(FocusedFile(), [this](const QString& text, bool error) { SetStatus(text, error); });
}

} // namespace vendaro
