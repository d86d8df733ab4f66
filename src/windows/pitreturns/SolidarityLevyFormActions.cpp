// The actions of the solidarity levy window: saving the entered figures, the
// files and their filing, the prints and the stored files' content.
#include "base/Format.h"
#include "core/users/User.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/pitreturns/ReturnWindowParts.h"
#include "windows/pitreturns/SolidarityLevyForm.h"
#include "windows/settings/FormHelpers.h"

namespace vendaro {

// Stores the typed figures in three steps: Validate checks one copy of them, SaveEntered gets that
// same copy, and LoadData then reads everything back, so the window continues from the stored data
// and not from the edits.
bool TfrmSolidarityLevy::SaveData()
{
    if (!FCanEdit || !FLoaded)
        return false;
    const TSolidarityLevyEntered entered = Entered();
    const QString invalid = entered.Validate();
    if (!invalid.isEmpty()) {
        SetStatus(invalid, true);
        return false;
    }
    return Guarded([&] {
        // The year is read before LoadData, so the message names the year that was saved.
        const int year = Year();
        FService->SaveEntered(OwnerId(), year, entered, FLogin);
        LoadData();
        // The summary is read after LoadData, so the message quotes the reloaded figures.
        SetStatus(QStringLiteral("Zapisano dane daniny za ") + QString::number(year) + QStringLiteral(" r. - ")
                  + FSummary->text() + QStringLiteral("."));
        NotifyChanged();
        return true;
    });
}

bool TfrmSolidarityLevy::GenerateFile()
{
    if (!FCanEdit || !FLoaded)
        return false;
    // The file is made from the request as last loaded: values typed since are not in it.
    return Guarded([&] {
        // Declared outside the inner block because the wait cursor covers just the Generate call,
        // while the file's id and names are needed after it.
        TSolidarityLevyFile file;
        {
            const masterdata::TWaitCursor wait;
            file = FService->Generate(FRequest, FLogin);
        }
        // The list is refreshed before FocusFile, because the new file has no row to focus until
        // then.
        RefreshFiles();
        FocusFile(file.Id);
        UpdateButtons();
        SetStatus(Format("Utworzono plik %s (zgodny ze schematem %s).", file.FileName, file.SchemaCode));
        NotifyChanged();
        return true;
    });
}

bool TfrmSolidarityLevy::SendFile(int fileId)
{
    if (!FCanEdit || !FService)
        return false;
    // An id that is not in the loaded FFiles ends the action without a message. The file name
    // handed to the send panel comes from the same entry.
    const int index = IndexOfSolidarityLevyFile(FFiles, fileId);
    if (index < 0)
        return false;
    if (!SendReturnFileByPanel(
            *FService, *FSend, fileId, FFiles[index].FileName, OwnerId(), FLogin, ConfirmFunc,
            [this] { RefreshFiles(); }, [this](const QString& text, bool error) { SetStatus(text, error); }))
        return false;
    NotifyChanged();
    return true;
}

bool TfrmSolidarityLevy::RefreshFile(int fileId)
{
    if (!CanSend()) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    if (!FService)
        return false;
    return Guarded([&] {
        TSolidarityLevyFile file;
        {
            const masterdata::TWaitCursor wait;
            file = FService->RefreshStatus(fileId);
        }
        // A file accepted on the production gateway makes the next one a correction.
        LoadData();
        // LoadData has rebuilt the window by now, so the row is focused again by the file's id.
        FocusFile(file.Id);
        UpdateButtons();
        // A rejected file is shown as an error although the status query itself succeeded, and the
        // method still returns true.
        SetStatus(Format("%s: %s", file.FileName, file.StateText()), file.IsRejected());
        NotifyChanged();
        return true;
    });
}

bool TfrmSolidarityLevy::DeleteFile(int fileId)
{
    if (!FCanEdit || !FService)
        return false;
    const int index = IndexOfSolidarityLevyFile(FFiles, fileId);
    if (index < 0)
        return false;
    // The question names the file by its entry in FFiles; a refusal returns false with nothing
    // deleted.
    if (!ConfirmFunc(Format("Usunąć niewysłany plik %s?", FFiles[index].FileName)))
        return false;
    return Guarded([&] {
        FService->Repository().DeleteFile(fileId);
        RefreshFiles();
        SetStatus(QStringLiteral("Usunięto plik."));
        NotifyChanged();
        return true;
    });
}

bool TfrmSolidarityLevy::PrintCurrent()
{
    if (!FLoaded)
        return false;
    return Guarded([&] {
        // A default-constructed file stands for "no file": the print shows the loaded request
        // alone, without figures typed since the load.
        Printer(TSolidarityLevyService::PrintDocument(FRequest, TSolidarityLevyFile()));
        return true;
    });
}

bool TfrmSolidarityLevy::PrintFile(int fileId)
{
    if (!FLoaded)
        return false;
    const int index = IndexOfSolidarityLevyFile(FFiles, fileId);
    if (index < 0)
        return false;
    return Guarded([&] {
        // The print combines the request as last loaded with the stored file's entry from FFiles.
        Printer(TSolidarityLevyService::PrintDocument(FRequest, FFiles[index]));
        return true;
    });
}

void TfrmSolidarityLevy::SaveXml()
{
    SaveReturnFileXml(FocusedFile(), FileSaver, [this](const QString& text, bool error) { SetStatus(text, error); });
}

void TfrmSolidarityLevy::SaveUpo()
{
    SaveReturnFileUpo(FocusedFile(), FileSaver, [this](const QString& text, bool error) { SetStatus(text, error); });
}

void TfrmSolidarityLevy::Preview()
{
    const TSolidarityLevyFile f = FocusedFile();
    // Id 0 means that FocusedFile found no focused file.
    if (f.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik na liście."), true);
        return;
    }
    PreviewOfficialVisualization(f.FileName, f.Xml, f.FileName);
}

void TfrmSolidarityLevy::PreviewUpo()
{
    PreviewReturnFileUpo(FocusedFile(), [this](const QString& text, bool error) { SetStatus(text, error); });
}

} // namespace vendaro
