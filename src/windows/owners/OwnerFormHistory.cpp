// The card's page "Historia danych": the identity the owner had before each
// change of names, PESEL or birth date, kept for the change report to ZUS.
#include "windows/owners/OwnerForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/owners/OwnerRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QLabel>
#include <QPushButton>

namespace vendaro {

// Lists the owner's former identities in a grid and lets a user with the delete right remove one.
// LoadIdentityHistory fills FIdentityHistory and the grid from the same list, so an entry found in
// one can be looked up in the other by its Id. The button goes to DeleteHistoryClick, which finds
// the focused entry, asks, and hands its index to DeleteIdentityHistory. That method deletes
// through RunOwnerCall and loads the list again, so indexes taken before a deletion must not be
// used after it.
void TfrmOwner::BuildHistoryPage(TAppGroup* tabs)
{
    FHistoryGroup = AddGroup("grpHistory", tabs, QStringLiteral("Historia danych"));
    FHistoryInfo = AddLabel("lblHistoryInfo", FHistoryGroup, QString(), true);
    FHistoryGrid = AddGrid("grdHistory", FHistoryGroup, 180);
    GridPrepareView(FHistoryGrid);
    // SelectedHistoryIndex reads the focused entry's Id through Number(0), so this hidden column
    // has to stay the first one added.
    FHistoryColumns.Add(QStringLiteral("Id"), &TOwnerIdentity::Id, 0).Hidden = true;
    FHistoryColumns.Add(QStringLiteral("Zmieniono"), &TOwnerIdentity::ChangedAt, 125);
    FHistoryColumns.Add(QStringLiteral("Poprzednie nazwisko"), &TOwnerIdentity::LastName, 160);
    FHistoryColumns.Add(QStringLiteral("Poprzednie imię"), &TOwnerIdentity::FirstName, 120);
    FHistoryColumns.Add(QStringLiteral("Poprzedni PESEL"), &TOwnerIdentity::Pesel, 100);
    FHistoryColumns.Add(QStringLiteral("Poprzednia data urodzenia"), &TOwnerIdentity::BirthDate, 120);
    FHistoryColumns.CreateColumns(FHistoryGrid);
    FHistoryGroup->SetControlStretch(FHistoryGrid, 1);
    TAppGroup* buttons = AddPanel("pnlHistoryButtons", FHistoryGroup, ldHorizontal);
    FDeleteHistoryButton = AddButton("btnDeleteHistory", buttons, QStringLiteral("Usuń wpis"), aiDelete,
                                     [this] { DeleteHistoryClick(); });
}

void TfrmOwner::LoadIdentityHistory()
{
    // An owner not saved yet has Id 0 and gets an empty list, which also clears rows left in the
    // grid by an earlier load.
    const bool saved = FOwner.Id != 0;
    FIdentityHistory = saved && Owners() ? Owners()->GetIdentityHistory(FOwner.Id) : TOwnerIdentities();
    FHistoryColumns.FillList(FHistoryGrid, FIdentityHistory);
    if (!saved)
        FHistoryInfo->setText(
            QStringLiteral("Najpierw zapisz właściciela - historia danych należy do zapisanego właściciela."));
    else if (!FIdentityHistory.isEmpty())
        FHistoryInfo->setText(QStringLiteral(
            "Poprzednie dane identyfikacyjne zapisane przy ich zmianie. Zmianę zgłasza się w ZUS w 7 dni - ZIUA (okno "
            "deklaracji ZUS, „Zmiana danych”) albo przez CEIDG. Wpis zapisany przy poprawce pomyłki można usunąć."));
    else
        FHistoryInfo->setText(QStringLiteral(
            "Brak zmian danych identyfikacyjnych. Przy zmianie imienia, nazwiska, PESEL albo daty urodzenia program "
            "zapamięta tu poprzednie dane - do zgłoszenia zmiany w ZUS (ZIUA)."));
    SetTextColor(FHistoryInfo, ThemeTextColor());
    // The button needs the right, a saved owner and at least one entry. DeleteIdentityHistory
    // checks the right again, because it is public and can be called without the button.
    SetControlEnabled(FDeleteHistoryButton, FCanDeleteHistory && saved && !FIdentityHistory.isEmpty());
}

int TfrmOwner::SelectedHistoryIndex() const
{
    if (GridFocusedRow(FHistoryGrid) < 0)
        return -1;
    // The entry is matched by Id and not by row number, so the result does not depend on the grid
    // showing rows in the order of the list. Without a focused row or a matching Id the method
    // gives -1.
    const int id = GridFocusedInteger(FHistoryGrid, FHistoryColumns.Number(0));
    for (int i = 0; i < FIdentityHistory.size(); ++i)
        if (FIdentityHistory[i].Id == id)
            return i;
    return -1;
}

void TfrmOwner::DeleteHistoryClick()
{
    if (!FCanDeleteHistory)
        return;
    const int index = SelectedHistoryIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz wpis historii danych."), true);
        return;
    }
    const TOwnerIdentity& entry = FIdentityHistory[index];
    if (AskConfirmation(Format("Usunąć wpis historii danych z %s (%s)? Program nie podpowie tych danych w zgłoszeniu "
                               "zmiany do ZUS (ZIUA).",
                               DateTimeText(entry.ChangedAt), entry.Description()),
                        QStringLiteral("Historia danych"), false, QStringLiteral("Usuń")))
        DeleteIdentityHistory(index);
}

bool TfrmOwner::DeleteIdentityHistory(int index)
{
    if (!FCanDeleteHistory || !Owners())
        return false;
    if (index < 0 || index >= FIdentityHistory.size()) {
        SetStatus(QStringLiteral("Zaznacz wpis historii danych."), true);
        return false;
    }
    // A copy, not a reference: LoadIdentityHistory replaces the whole list below, and the status
    // text still needs the deleted entry's description.
    const TOwnerIdentity entry = FIdentityHistory[index];
    if (!RunOwnerCall([&] { Owners()->DeleteIdentityHistory(entry.Id); }))
        return false;
    LoadIdentityHistory();
    SetStatus(QStringLiteral("Usunięto wpis historii danych: ") + entry.Description() + u'.');
    return true;
}

} // namespace vendaro
