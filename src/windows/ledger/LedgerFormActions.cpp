// The KPiR window's actions: posting, manual entries, closing and reopening
// months and the partners' contributions mode. The repository decides and
// refuses; the window reports its answer in the status line.
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "ui/framework/AppDialog.h"
#include "windows/ledger/LedgerForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

namespace vendaro {

// Posts the month shown in the controls through the repository and reloads the grid. Without the
// edit flag or a known kind for the year it returns false before the repository is asked.
bool TfrmLedger::PostMonth()
{
    if (!FCanEdit || !FHasKind)
        return false;
    TLedgerPostResult result;
    try {
        // Both kinds of refusal end as a status text. The return comes before the reload, so the
        // grid keeps the entries it had.
        result = FRepository->Post(FCompany.Id, Year(), Month(), FUser.Login);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadEntries(0);
    SetStatus(Format("Zaksięgowano %s %d: nowe %d, odświeżone %d, usunięte %d.", PolishMonthName(Month()), Year(),
                     result.Created, result.Updated, result.Removed));
    // The status line has room for the three counts alone, so skipped documents and warnings go to
    // MessageProc. They do not turn the result into a failure.
    if ((!result.Skipped.isEmpty() || !result.Warnings.isEmpty()) && MessageProc)
        MessageProc(result.Summary());
    return true;
}

// A new entry needs one definite open month, so whole-year view and a closed month are refused
// before the editor opens. The result tells whether the editor saved.
bool TfrmLedger::AddEntry()
{
    if (!FCanEdit || !FHasKind)
        return false;
    if (WholeYear()) {
        SetStatus(QStringLiteral("Wybierz miesiąc zapisu."), true);
        return false;
    }
    if (MonthClosed()) {
        SetStatus(QStringLiteral("Miesiąc jest zamknięty - zapis może dodać administrator po otwarciu miesiąca."), true);
        return false;
    }
    const QDate first(Year(), Month(), 1);
    // The proposed day is today in the current month, else the last day of the chosen one. For
    // February 2024 that is 1 February plus a month, less a day: 29 February.
    const QDate day = FToday.year() == Year() && FToday.month() == Month() ? FToday : first.addMonths(1).addDays(-1);
    TLedgerEntry entry = NewLedgerEntry(FCompany.Id, FKind, day);
    // In the revenue record the entry date is never before today. A March entry added on 10 April
    // gets 31 March as its day and 10 April as EntryDate; for a future month both are the month's
    // last day.
    if (FKind == lkRevenueRecord)
        entry.EntryDate = std::max(day, FToday);
    const bool saved = EntryEditor && EntryEditor(entry);
    // A saving editor leaves the stored entry in `entry`, so its Id selects the new row and
    // OrdinalNo is the number reported. The reload also runs after a cancel.
    LoadEntries(entry.Id);
    if (saved)
        SetStatus(Format("Dodano zapis nr %d.", entry.OrdinalNo));
    return saved;
}

void TfrmLedger::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    if (AskConfirmation(Format("Usunąć zapis %s?", FEntries[index].DocumentRef()), QStringLiteral("KPiR"), false,
                        QStringLiteral("Usuń")))
        DeleteEntry(index);
}

// Both the edit flag and the delete level are needed, whoever calls; DeleteClick adds just the
// question.
bool TfrmLedger::DeleteEntry(int index)
{
    if (!FCanEdit || !FCanDelete || index < 0 || index >= FEntries.size())
        return false;
    // A copy, because the reload below refreshes the list while the last status text still needs
    // this entry.
    const TLedgerEntry entry = FEntries[index];
    try {
        FRepository->DeleteEntry(entry.Id);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    QString suffix;
    if (Scans) {
        // The entry is already deleted here, so a failure to detach its scan cannot cancel the
        // deletion. It is added to the status, which is then shown as an error, and the method
        // still returns true.
        try {
            Scans->Removed(entry.Id);
        } catch (const Exception& e) {
            suffix = QStringLiteral(" Skanu w archiwum dokumentów nie odłączono: ") + e.Message();
        }
    }
    LoadEntries(0);
    SetStatus(Format("Usunięto zapis %s.", entry.DocumentRef()) + suffix, !suffix.isEmpty());
    return true;
}

void TfrmLedger::CloseClick()
{
    if (AskConfirmation(Format("Zamknąć %s %d? Zmiany w zamkniętym miesiącu wymagają otwarcia przez administratora "
                               "(z powodem).",
                               PolishMonthName(Month()), Year()),
                        QStringLiteral("KPiR"), false, QStringLiteral("Zamknij miesiąc")))
        CloseMonth();
}

bool TfrmLedger::CloseMonth()
{
    if (!FCanEdit || !FHasKind)
        return false;
    try {
        FRepository->ClosePeriod(FCompany.Id, Year(), Month(), FUser.Login);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadEntries(0);
    SetStatus(Format("Zamknięto %s %d.", PolishMonthName(Month()), Year()));
    return true;
}

void TfrmLedger::ReopenClick()
{
    // The reason is cleared on success alone, so after a refusal the user can correct it and try
    // again.
    if (ReopenMonth(FReason->text()))
        FReason->clear();
}

bool TfrmLedger::ReopenMonth(const QString& reason)
{
    int opened = 0;
    try {
        // The login, the administrator flag and the typed reason travel together in the unlock
        // object, and the repository accepts or refuses on them.
        opened = FRepository->ReopenPeriod(FCompany.Id, Year(), Month(),
                                           MakeTaxSettingsUnlock(FUser.Login, FUser.IsAdmin, reason));
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadEntries(0);
    SetStatus(Format("Otwarto miesięcy: %d.", opened));
    // Zero opened months is no exception, yet it counts as failure here, so ReopenClick keeps the
    // reason text.
    return opened > 0;
}

bool TfrmLedger::SetPartnerMode(TPartnerContributionMode mode)
{
    if (!FCanEdit)
        return false;
    try {
        FRepository->SetPartnerContributionMode(FCompany.Id, mode, FUser.Login);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    {
        // The mode is already stored, so the combo box must follow without emitting its change
        // signal. Index 1 is the company book, index 0 any other mode.
        const QSignalBlocker blocker(PartnerModeCombo());
        PartnerModeCombo()->setCurrentIndex(mode == pcmCompanyBook ? 1 : 0);
    }
    // No reload is needed: the entries themselves change at the next posting of an open month, as
    // the text tells the user.
    SetStatus(Format("Składki ZUS wspólników: %s. Zapisy z zapłat ZUS zmienią się po „Zaksięguj miesiąc” w otwartych "
                     "miesiącach (zamknięte - bez zmian).",
                     PartnerContributionModeCaption(mode)));
    return true;
}

bool TfrmLedger::IsManualDepreciation(const TLedgerEntry& entry, bool hasRecords, Money deductible)
{
    if (entry.Source != lsManual || !hasRecords)
        return false;
    const QString number = entry.DocumentNo.trimmed().toUpper();
    const QString description = entry.Description.toLower();
    // The number must be AM alone or AM followed by something other than a letter A to Z.
    // "am/3/2024" passes after upper-casing, while "AMBER/7" fails on its B.
    const bool looksLike =
        description.contains(QStringLiteral("amortyz")) || number == QStringLiteral("AM") ||
        (number.startsWith(QStringLiteral("AM")) && number.size() > 2 &&
         !(number[2] >= QLatin1Char('A') && number[2] <= QLatin1Char('Z')));
    if (looksLike)
        return true;
    // Without telling text the amount decides: salaries 0.00 plus other costs 1500.00 match a
    // deductible of exactly 1500.00. Zero costs are excluded, or an entry without costs would
    // match a month whose deductible is zero.
    const Money costs = entry.Salaries + entry.OtherCosts;
    return !costs.IsZero() && costs == deductible;
}

} // namespace vendaro
