/*
 * Shows one contractor's stored changes and register checks in two grids, with a strip below them
 * for suspending the anonymisation. Execute builds the form and Bind hands it the data sources and
 * resets the loaded flags; LoadTab queries the rows later, when the form is shown or a tab is
 * switched. A tab that has loaded is not queried again until the next Bind. The strip has its own
 * cycle: RefreshStrip reads the switch, SuspendChanged follows a toggle, and SaveSuspension writes
 * the switch and reads it back.
 */
#include "windows/contractors/ContractorHistoryForm.h"

#include "base/Format.h"
#include "core/db/DbMigrator.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace vendaro {

namespace {

// Years after which the history of a year is anonymised (1 January of year + 7).
constexpr int kRetentionYears = 7;

} // namespace

TfrmContractorHistory::TfrmContractorHistory(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Historia"))
{
    setObjectName(QStringLiteral("frmContractorHistory"));
    setWindowTitle(QStringLiteral("Historia"));
    resize(1100, 560);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Body()->SetControlStretch(tabs, 1);
    FTabs = tabs->Tabs();
    // Must stay the first tab: LoadTab knows the tabs by position, 0 for the changes and 1 for the
    // checks.
    TAppGroup* changes = AddGroup("tabChanges", tabs, QStringLiteral("Zmiany"));
    FChangesView = AddGrid("grdChanges", changes, 340);
    FChangeColumns.Add(QStringLiteral("Kiedy"), &TContractorChange::ChangedAt, 120);
    FChangeColumns.Add(QStringLiteral("Kto"), &TContractorChange::User, 90);
    FChangeColumns.Add(QStringLiteral("Skąd"), &TContractorChange::Source, 160);
    FChangeColumns.Add(QStringLiteral("Operacja"), gvtString, 80, [](const TContractorChange& c) -> QVariant {
        return ChangeOperationCaption(c.Operation);
    });
    FChangeColumns.Add(QStringLiteral("Pole"), &TContractorChange::Field, 200);
    FChangeColumns.Add(QStringLiteral("Było"), &TContractorChange::OldValue, 220);
    FChangeColumns.Add(QStringLiteral("Jest"), &TContractorChange::NewValue, 220);
    FChangeColumns.CreateColumns(FChangesView);

    TAppGroup* checks = AddGroup("tabChecks", tabs, QStringLiteral("Sprawdzenia"));
    FChecksPage = checks;
    FChecksView = AddGrid("grdChecks", checks, 340);
    // The entry is nested in the row as Check, so its columns use lambdas; a member pointer
    // reaches only the row's own fields, such as Result.
    FCheckColumns.Add(QStringLiteral("Sprawdzono"), gvtDateTime, 120,
                      [](const TContractorCheckRow& r) -> QVariant { return GridCellValue(r.Check.CheckedAt); });
    FCheckColumns.Add(QStringLiteral("Źródło"), gvtString, 150, [](const TContractorCheckRow& r) -> QVariant {
        return ContractorCheckSourceCaption(r.Check.Source);
    });
    // Worked out in LoadTab, because a column sees one row and the comparison needs the older
    // entries as well.
    FCheckColumns.Add(QStringLiteral("Wynik"), &TContractorCheckRow::Result, 340);
    FCheckColumns.Add(QStringLiteral("Identyfikator zapytania"), gvtString, 170,
                      [](const TContractorCheckRow& r) -> QVariant { return r.Check.RequestId; });
    FCheckColumns.Add(QStringLiteral("Dokument"), gvtString, 200,
                      [](const TContractorCheckRow& r) -> QVariant { return r.Check.Document; });
    FCheckColumns.Add(QStringLiteral("Użytkownik"), gvtString, 90,
                      [](const TContractorCheckRow& r) -> QVariant { return r.Check.User; });
    FCheckColumns.CreateColumns(FChecksView);
    // Covers later switches only; the tab that is current when the form opens gives no change
    // signal and is loaded by showEvent.
    connect(FTabs, &QTabWidget::currentChanged, this, [this](int index) { LoadTab(index); });

    TAppGroup* strip = AddPanel("pnlSuspension", Body(), ldHorizontal);
    FSuspend = AddCheck("chkSuspend", strip, QStringLiteral("Wstrzymaj anonimizację historii w tej firmie"));
    // With 7 years the text reads R+7: history of 2020 is anonymised from 1 January 2027. The
    // constant is local to this file and feeds only this wording, so changing it does not move the
    // anonymisation itself.
    FSuspend->setToolTip(Format(
        QStringLiteral("Dane historii z roku R są anonimizowane od 1 stycznia roku R+%d (przedawnienie zobowiązania "
                       "podatkowego - art. 70 § 1 i art. 86 § 1 Ordynacji podatkowej). Wstrzymaj na czas kontroli "
                       "albo postępowania, gdy bieg przedawnienia jest zawieszony (art. 70 § 6)."),
        kRetentionYears));
    FReason = AddText("edReason", strip, QStringLiteral("Powód:"), 256, 320);
    FSuspendButton = AddButton("btnSuspend", strip, QStringLiteral("Zapisz"), aiSave, [this] { SaveSuspension(); });
    strip->BoxLayout()->addStretch(1);
    connect(FSuspend, &QCheckBox::toggled, this, [this] { SuspendChanged(); });

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    ApplyWindowScale(this);
}

// The form lives on the stack and borrows both histories, which must outlive the modal run. The
// start date is set before RunModal because the first load, on showing, may already need it for
// its status text.
void TfrmContractorHistory::Execute(TContractorChangeHistory* changes, TContractorCheckHistory* checks,
                                    const TContractor& contractor, bool mayEdit, const QDate& historyBegan)
{
    InitializeAppTheme();
    TfrmContractorHistory form;
    form.SetHistoryBegan(historyBegan);
    form.Bind(changes, checks, contractor, mayEdit);
    RunModal(form);
}

// Takes the day on which migration 1 of the change log's module was applied. A null QDateTime
// gives an invalid date, which LoadTab prints as "-".
QDate TfrmContractorHistory::HistoryBegan(TDbConnection& connection)
{
    // The log began when its table was made on this database.
    return TDbMigrator::Global().AppliedAt(connection, kContractorChangeMigrationModule, 1).date();
}

// Reads no rows itself. It clears the loaded flags, so the next showEvent or tab change queries
// for the new contractor; call it before the form is shown, as Execute does.
void TfrmContractorHistory::Bind(TContractorChangeHistory* changes, TContractorCheckHistory* checks,
                                 const TContractor& contractor, bool mayEdit)
{
    FChanges = changes;
    FChecks = checks;
    FContractor = contractor;
    FMayEdit = mayEdit;
    FChangesLoaded = false;
    FChecksLoaded = false;
    // A null check history hides the tab instead of removing it, so the positions LoadTab relies
    // on do not shift.
    FTabs->setTabVisible(FTabs->indexOf(FChecksPage), checks != nullptr);
    const QString subtitle = contractor.TaxId.trimmed().isEmpty()
                                 ? contractor.ShortName
                                 : Format(QStringLiteral("%s (%s)"), contractor.ShortName, contractor.TaxIdText());
    SetTitle(QStringLiteral("Historia"), subtitle);
    RefreshStrip();
}

bool TfrmContractorHistory::ChecksTabVisible() const { return FTabs->isTabVisible(FTabs->indexOf(FChecksPage)); }

// A form can be shown more than once; the loaded flags make the repeated call harmless.
void TfrmContractorHistory::showEvent(QShowEvent* event)
{
    TAppCodeForm::showEvent(event);
    LoadTab(FTabs->currentIndex());
}

void TfrmContractorHistory::LoadTab(int index)
{
    try {
        if (index == 0 && FChanges && !FChangesLoaded) {
            const TContractorChanges changes = FChanges->ForContractor(FContractor.Id);
            FChangeRows.assign(changes.cbegin(), changes.cend());
            FChangeColumns.Fill(FChangesView, FChangeRows);
            // Reached only when the query and the fill succeeded. After an exception the flag
            // stays false and the next showing of the tab tries again. FChangesLoads counts
            // successful reads and is not reset by Bind.
            FChangesLoaded = true;
            ++FChangesLoads;
            if (!FChangeRows.empty()) {
                SetStatus(Format(QStringLiteral("Zmian: %d."), int(FChangeRows.size())));
            } else {
                SetStatus(Format(QStringLiteral("Brak zapisanych zmian - historia zmian jest prowadzona od %s."),
                                 FHistoryBegan.isValid() ? DateText(FHistoryBegan) : QStringLiteral("-")));
            }
        } else if (index == 1 && FChecks && !FChecksLoaded) {
            // The country goes along only for an EU VAT number; for other kinds of tax id an empty
            // one is passed.
            const TContractorChecks checks = FChecks->ForContractor(
                FContractor.Id, FContractor.TaxId, FContractor.TaxIdType == tiEuVat ? FContractor.TaxIdCountry : QString());
            FCheckRows.clear();
            for (int i = 0; i < checks.size(); ++i)
                FCheckRows.push_back({checks[i], CheckResultText(checks, i)});
            FCheckColumns.Fill(FChecksView, FCheckRows);
            FChecksLoaded = true;
            SetStatus(FCheckRows.empty()
                          ? QStringLiteral("Kontrahenta jeszcze nie sprawdzano w rejestrach VAT.")
                          : Format(QStringLiteral("Sprawdzeń: %d. Identyfikator zapytania MF / numer konsultacji VIES "
                                                  "jest dowodem sprawdzenia."),
                                   int(FCheckRows.size())));
        }
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
    }
}

// Adds to an entry's result what it was before, if it changed. The list must run from newest to
// oldest, since the search goes forward from index + 1 and stops at the first comparable entry.
// Example: entry 0 finds account A off the list, entry 1 concerns account B, entry 2 found A
// listed. Entry 1 is skipped, and entry 0 gets "zmiana: było na wykazie".
QString TfrmContractorHistory::CheckResultText(const TContractorChecks& checks, int index)
{
    const TContractorCheck& check = checks[index];
    QString text = check.ResultText();
    for (int i = index + 1; i < checks.size(); ++i) {
        const TContractorCheck& older = checks[i];
        if (check.HasAccount()) {
            if (!older.HasAccount() || older.Account != check.Account)
                continue;
            if (older.AccountStatus != check.AccountStatus)
                text += QStringLiteral(" - zmiana: było ") +
                        (older.AccountStatus == wlListed ? QStringLiteral("na wykazie") : QStringLiteral("spoza wykazu"));
            break;
        }
        // VAT status is compared only within the same kind of source: VIES with VIES, the others
        // among themselves. Account checks are passed over.
        if (older.HasAccount() || (older.Source == ccsVies) != (check.Source == ccsVies))
            continue;
        if (older.VatStatus != check.VatStatus) {
            // The older result continues a sentence here, so its first letter is lowered; the
            // guard is needed because an empty string has no character 0.
            QString previous = older.ResultText();
            if (!previous.isEmpty())
                previous[0] = previous[0].toLower();
            text += QStringLiteral(" - zmiana: było ") + previous;
        }
        break;
    }
    return text;
}

// Without a change history, or when reading fails, the box ends up unticked and the strip
// disabled, so an unknown state can't be saved over the real one.
void TfrmContractorHistory::RefreshStrip()
{
    QString reason;
    QString user;
    QDateTime date;
    bool suspended = false;
    FStripReadable = false;
    if (FChanges) {
        try {
            suspended = FChanges->IsSuspended(reason, user, date);
            FStripReadable = true;
        } catch (const std::exception& e) {
            SetStatus(ExceptionText(e), true);
        }
    }
    {
        // Keeps this tick from reaching SuspendChanged, which takes a toggle for the user's edit
        // and enables the save button.
        const QSignalBlocker blocker(FSuspend);
        FSuspend->setChecked(suspended);
    }
    FReason->setText(reason);
    FReason->setToolTip(suspended && !user.isEmpty()
                            ? Format(QStringLiteral("Wstrzymał: %s, %s"), user, DateTimeText(date))
                            : QString());
    // Only an administrator turns the company's switch; others see its state.
    SetControlEnabled(FSuspend, FStripReadable && FMayEdit);
    SetControlEnabled(FReason, FStripReadable && FMayEdit && FSuspend->isChecked());
    // Just after reading there is nothing to save; a toggle enables the button.
    SetControlEnabled(FSuspendButton, false);
}

void TfrmContractorHistory::SuspendChanged()
{
    // The user can toggle only a box that RefreshStrip left enabled, so the state has been read by
    // now.
    SetControlEnabled(FReason, FMayEdit && FSuspend->isChecked());
    SetControlEnabled(FSuspendButton, FMayEdit);
}

// Public, so it checks the right itself and does not rely on the disabled button. If storing
// fails, the entries stay as typed for another attempt.
void TfrmContractorHistory::SaveSuspension()
{
    if (!FChanges || !FMayEdit)
        return;
    const bool suspended = FSuspend->isChecked();
    try {
        FChanges->SetSuspension(suspended, FReason->text());
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return;
    }
    // Reading back brings the reason, user and date into the strip and disables the button again.
    // The status is set afterwards so that it is the last message shown.
    RefreshStrip();
    SetStatus(suspended ? QStringLiteral("Anonimizacja historii w tej firmie wstrzymana.")
                        : QStringLiteral("Anonimizacja historii w tej firmie wznowiona - dane po okresie "
                                         "przechowywania zostaną zanonimizowane przy następnym uruchomieniu programu."));
}

} // namespace vendaro
