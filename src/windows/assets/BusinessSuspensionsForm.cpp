/*
 * Shows the suspension periods of one company in a grid and edits one of them at a time in the
 * fields below it. EditPeriod copies a period into the fields and remembers its Id in FEditId,
 * where zero stands for a new period. Saving and deleting go through the repository; a refusal
 * ends in the status line, while a success sets FChanged, reloads the list and empties the fields.
 * Execute returns FChanged, so its caller learns whether anything was altered. The grid and its
 * columns have to be built before the first LoadItems, which fills them.
 */
#include "windows/assets/BusinessSuspensionsForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zawieszenie działalności");

} // namespace

// The free months run from the month after the suspension to the month of the resumption, both
// included. A suspension on 15.03.2026 resumed on 10.06.2026 gives "04.2026 - 06.2026". A record
// without a valid first day gives an empty text.
QString SuspensionMonthsText(const TBusinessSuspension& item)
{
    if (!item.SuspendedFrom.isValid())
        return {};
    // Goes to the first of the month before adding one, so that the length of the months plays no
    // part. The year turns over by itself: 20.12.2025 becomes 1.12.2025 and then 1.01.2026.
    const QDate first = QDate(item.SuspendedFrom.year(), item.SuspendedFrom.month(), 1).addMonths(1);
    const QString firstText = MonthYearText(first.year(), first.month());
    if (item.IsOpen())
        return QStringLiteral("od ") + firstText + QStringLiteral(" (trwa)");
    // Set to the first day like the start, so the comparisons below compare whole months.
    const QDate last(item.ResumedOn.year(), item.ResumedOn.month(), 1);
    // Happens when both days lie in one month: 5.03 to 25.03 gives first = 1.04 and last = 1.03,
    // so no month is free of depreciation.
    if (last < first)
        return QStringLiteral("(żaden miesiąc)");
    if (last == first)
        return firstText;
    return firstText + QStringLiteral(" - ") + MonthYearText(last.year(), last.month());
}

TfrmBusinessSuspensions::TfrmBusinessSuspensions(QWidget* owner, TBusinessSuspensionRepository* repository,
                                                 const TCompany& company, const QString& login, bool canEdit)
    : TAppCodeForm(owner, kTitle), FRepository(repository), FCompany(company), FLogin(login), FCanEdit(canEdit)
{
    // The repository is kept as a plain pointer and used by the loading, saving and deleting, so
    // it must outlive the window.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno okresów zawieszenia wymaga repozytorium okresów."));
    setObjectName(QStringLiteral("frmBusinessSuspensions"));
    resize(860, 520);
    SetTitle(kTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    AddLabel("lblInfo", Body(),
             QStringLiteral("Odpisów amortyzacyjnych nie dokonuje się od miesiąca następującego po miesiącu zawieszenia "
                            "działalności do końca miesiąca jej wznowienia (art. 22h ust. 1 pkt 1 ustawy o PIT) - "
                            "okres amortyzacji się wydłuża."),
             true);
    BuildGrid();
    TAppGroup* dates = AddPanel("pnlDates", Body(), ldHorizontal);
    FFrom = AddDate("edFrom", dates, QStringLiteral("Dzień zawieszenia:"));
    FTo = AddDate("edTo", dates, QStringLiteral("Dzień wznowienia (puste - trwa):"));
    dates->BoxLayout()->addStretch(1);
    FNotes = AddText("edNotes", Body(), QStringLiteral("Uwagi (np. wpis CEIDG):"), 500);
    BuildButtons();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Without the edit right the list can still be read and a period shown in the disabled fields.
    // SavePeriod and DeletePeriod test the right again, since they are public.
    for (QWidget* w : std::initializer_list<QWidget*>{FFrom, FTo, FNotes, FNewButton, FSaveButton, FDeleteButton})
        SetControlEnabled(w, FCanEdit);
    LoadItems(0);
    NewPeriod();
}

void TfrmBusinessSuspensions::BuildGrid()
{
    FView = AddGrid("grdSuspensions", Body(), 200);
    GridPrepareView(FView);
    using B = TBusinessSuspension;
    // Must stay the first column: LoadItems and SelectedIndex find the Id through
    // FColumns.Number(0).
    FColumns.Add(QStringLiteral("Id"), &B::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Zawieszenie"), &B::SuspendedFrom, 100);
    FColumns.Add(QStringLiteral("Wznowienie"), &B::ResumedOn, 100);
    FColumns.Add(QStringLiteral("Bez odpisów"), gvtString, 200, [](const B& b) { return QVariant(SuspensionMonthsText(b)); });
    FColumns.Add(QStringLiteral("Uwagi"), &B::Notes, 300);
    FColumns.CreateColumns(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditPeriod(SelectedIndex()); });
}

void TfrmBusinessSuspensions::BuildButtons()
{
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FNewButton = AddButton("btnNew", buttons, QStringLiteral("Nowy okres"), aiAdd, [this] {
        NewPeriod();
        SetStatus(QStringLiteral("Podaj dzień zawieszenia i (gdy znany) dzień wznowienia."));
    });
    AddButton("btnEdit", buttons, QStringLiteral("Edytuj zaznaczony"), aiEdit, [this] {
        if (!EditPeriod(SelectedIndex()))
            SetStatus(QStringLiteral("Zaznacz okres na liście."), true);
    });
    FSaveButton = AddButton("btnSave", buttons, QStringLiteral("Zapisz"), aiSave, [this] { SavePeriod(); });
    FDeleteButton = AddButton("btnDelete", buttons, QStringLiteral("Usuń zaznaczony"), aiDelete, [this] { AskDelete(); });
    buttons->BoxLayout()->addStretch(1);
}

// Runs the window modally and returns whether a period was saved or deleted. The way it was closed
// does not matter, because changes are stored at once and not on closing.
bool TfrmBusinessSuspensions::Execute(TBusinessSuspensionRepository* repository, const TCompany& company,
                                      const QString& login, bool canEdit, QWidget* owner)
{
    TfrmBusinessSuspensions form(owner ? owner : AppMainWindow(), repository, company, login, canEdit);
    RunModal(form);
    return form.PeriodsChanged();
}

// Reads the list anew and fills the grid from it, so the two hold the same periods. Zero as
// selectId means that no row is to be found again.
void TfrmBusinessSuspensions::LoadItems(int selectId)
{
    FItems = FRepository->GetSuspensions(FCompany.Id);
    FColumns.FillList(FView, FItems);
    if (selectId != 0)
        GridLocateInteger(FView, selectId, FColumns.Number(0));
}

// Goes from the focused row to its Id and from there to the place in FItems, so the result does
// not depend on the order of the grid rows. No focused period gives -1, which EditPeriod and
// DeletePeriod refuse.
int TfrmBusinessSuspensions::SelectedIndex() const
{
    const int id = GridFocusedInteger(FView, FColumns.Number(0));
    if (id == 0)
        return -1;
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Id == id)
            return i;
    return -1;
}

void TfrmBusinessSuspensions::NewPeriod()
{
    // Also drops the link to the period edited before; otherwise the next save would overwrite
    // that one.
    FEditId = 0;
    FFrom->Clear();
    FTo->Clear();
    FNotes->clear();
}

bool TfrmBusinessSuspensions::EditPeriod(int index)
{
    if (index < 0 || index >= FItems.size())
        return false;
    const TBusinessSuspension& item = FItems[index];
    FEditId = item.Id;
    FFrom->SetDate(item.SuspendedFrom);
    if (item.IsOpen())
        FTo->Clear();
    else
        FTo->SetDate(item.ResumedOn);
    FNotes->setText(item.Notes);
    SetStatus(QStringLiteral("Zmień dane okresu ") + item.Text() + QStringLiteral(" i zapisz."));
    return true;
}

bool TfrmBusinessSuspensions::SavePeriod()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian."), true);
        return false;
    }
    TBusinessSuspension item;
    item.Id = FEditId;
    item.CompanyId = FCompany.Id;
    item.SuspendedFrom = FFrom->Date();
    item.ResumedOn = FTo->Date();
    item.Notes = FNotes->text();
    try {
        // The dates are not checked here; the repository refuses them by exception. On a refusal
        // the fields and FEditId stay as they are, so the user can correct the entry and save
        // again.
        FRepository->Save(item, FLogin);
    } catch (const EBusinessSuspensionError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    LoadItems(item.Id);
    NewPeriod();
    SetStatus(Format("Zapisano zawieszenie %s - bez odpisów: %s.", item.Text(), SuspensionMonthsText(item)));
    return true;
}

bool TfrmBusinessSuspensions::DeletePeriod(int index)
{
    if (!FCanEdit || index < 0 || index >= FItems.size())
        return false;
    // A copy, because LoadItems replaces FItems while the text of the deleted period is still
    // needed for the message.
    const TBusinessSuspension item = FItems[index];
    try {
        FRepository->Delete(FCompany.Id, item.Id);
    } catch (const EBusinessSuspensionError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    LoadItems(0);
    // The deleted period may be the one in the fields. Clearing them also resets FEditId, so a
    // later save does not refer to a period that is gone.
    NewPeriod();
    SetStatus(QStringLiteral("Usunięto zawieszenie ") + item.Text() + u'.');
    return true;
}

void TfrmBusinessSuspensions::AskDelete()
{
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz okres na liście."), true);
        return;
    }
    if (AskConfirmation(Format("Usunąć zawieszenie %s? Odpisy „do zaksięgowania” zostaną przeliczone.",
                               FItems[index].Text()),
                        kTitle, false, QStringLiteral("Usuń")))
        DeletePeriod(index);
}

} // namespace vendaro
