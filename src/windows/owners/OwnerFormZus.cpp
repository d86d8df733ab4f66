// The card's page "ZUS": the owner's ZUS data in versions from the first day
// of a month, one edited at a time with the check shown while typing.
#include "windows/owners/OwnerForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/owners/OwnerRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

// Shared by the live check and by SaveZus, so text that cannot be read as an amount gets the same
// explanation in both places.
const QString kBaseHint =
    QStringLiteral("Podstawę składek podaj w złotych, np. 5652,00 (puste - najniższa podstawa).");

QString Yes(bool value) { return value ? QStringLiteral("tak") : QString(); }

// The combo index is cast straight to TZusContributionKind and back, so a caption's position must
// equal the numeric value of its kind. Adding a kind in the wrong place would show and save a
// different one. The two lists below follow the same rule for their own enums.
QStringList KindCaptions()
{
    QStringList items;
    for (TZusContributionKind kind : {zkFull, zkStartRelief, zkPreferential, zkSmallPlus, zkHealthOnly})
        items << ZusContributionKindCaption(kind);
    return items;
}

QStringList PensionCaptions()
{
    QStringList items;
    for (TZusPensionRight right : {zprNone, zprRetirement, zprDisabilityPension})
        items << ZusPensionRightCaption(right);
    return items;
}

QStringList DisabilityCaptions()
{
    QStringList items;
    for (TZusDisability disability : {zdNone, zdLight, zdModerate, zdSevere})
        items << ZusDisabilityCaption(disability);
    return items;
}

} // namespace

void TfrmOwner::BuildZusPage(TAppGroup* tabs)
{
    grpZus = AddGroup("grpZus", tabs, QStringLiteral("ZUS"), ldHorizontal);
    TAppGroup* list = AddPanel("grpZusList", grpZus);
    AddLabel(list, QStringLiteral("Wersje danych ZUS:"));
    grdZusVersions = AddGrid("grdZusVersions", list, 240);
    // Wide enough for its columns; the editor beside it takes the rest.
    grdZusVersions->setMinimumWidth(500);
    GridPrepareView(grdZusVersions);
    // SelectedZusIndex reads the id back through Number(0), so this hidden column has to stay the
    // first one added.
    FZusColumns.Add(QStringLiteral("Id"), &TZusSettings::Id, 0).Hidden = true;
    FZusColumns.Add(QStringLiteral("Od"), &TZusSettings::ValidFrom, 80);
    FZusColumns.Add(QStringLiteral("Składki"), gvtString, 120,
                    [](const TZusSettings& z) { return QVariant(ZusContributionKindCaption(z.Kind)); });
    FZusColumns.Add(QStringLiteral("Kod tytułu"), gvtString, 75,
                    [](const TZusSettings& z) { return QVariant(z.InsuranceTitleCodeText()); });
    FZusColumns.Add(QStringLiteral("Chorobowe"), gvtString, 70,
                    [](const TZusSettings& z) { return QVariant(Yes(z.VoluntarySickness)); });
    FZusColumns.Add(QStringLiteral("Bez FP"), gvtString, 55,
                    [](const TZusSettings& z) { return QVariant(Yes(z.LaborFundExempt)); });
    // A zero base leaves the cell blank instead of printing 0,00, just as the editor shows it as
    // an empty field.
    FZusColumns
        .Add(QStringLiteral("Podstawa"), gvtCurrency, 85,
             [](const TZusSettings& z) {
                 return z.DeclaredBase == Money() ? QVariant() : QVariant::fromValue(z.DeclaredBase);
             })
        .Format = QStringLiteral(",0.00");
    FZusColumns.CreateColumns(grdZusVersions);
    // Qt gives a view a new selection model each time setModel is called, so this connection would
    // be lost if the grid got another model later.
    connect(grdZusVersions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ZusFocusedChanged(); });
    BuildZusEditor(grpZus);
}

void TfrmOwner::BuildZusEditor(TAppGroup* page)
{
    TAppGroup* editor = AddPanel("grpZusEdit", page);
    deZusFrom = AddDate("deZusFrom", editor, QStringLiteral("Obowiązuje od:"));
    deZusFrom->setToolTip(QStringLiteral("Pierwszy dzień miesiąca, od którego obowiązują dane ZUS"));
    cbZusKind = AddCombo("cbZusKind", editor, QStringLiteral("Rodzaj składek:"), KindCaptions());
    cbPensionRight = AddCombo("cbPensionRight", editor, QStringLiteral("Emerytura / renta:"), PensionCaptions());
    cbDisability = AddCombo("cbDisability", editor, QStringLiteral("Niepełnosprawność:"), DisabilityCaptions());
    cbDisability->setToolTip(QStringLiteral("Stopień niepełnosprawności - ostatnia cyfra kodu tytułu ubezpieczenia"));
    chkSickness = AddCheck("chkSickness", editor, QStringLiteral("Dobrowolne ubezpieczenie chorobowe"));
    chkLaborFundExempt = AddCheck("chkLaborFundExempt", editor, QStringLiteral("Bez Funduszu Pracy"));
    chkLaborFundExempt->setToolTip(QStringLiteral("Bez Funduszu Pracy, np. kobieta od 55 lat, mężczyzna od 60 lat"));
    edDeclaredBase = AddText("edDeclaredBase", editor, QStringLiteral("Podstawa składek (zł):"), 15, 120);
    edDeclaredBase->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edDeclaredBase->setToolTip(QStringLiteral(
        "Zadeklarowana podstawa składek społecznych w zł; puste - najniższa podstawa (mały ZUS plus - podstawa "
        "wyliczona z dochodu)"));
    lblZusInfo = AddLabel("lblZusInfo", editor, QString(), true);
    lblZusInfo->setMinimumHeight(50);
    lblZusInfo->setMaximumWidth(440);
    TAppGroup* buttons = AddPanel("pnlZusButtons", editor, ldHorizontal);
    btnNewZus = AddButton("btnNewZus", buttons, QStringLiteral("Nowa wersja"), aiAdd, [this] { NewZusClick(); });
    btnSaveZus = AddButton("btnSaveZus", buttons, QStringLiteral("Zapisz ZUS"), aiSave, [this] { SaveZus(); });
    btnDeleteZus =
        AddButton("btnDeleteZus", buttons, QStringLiteral("Usuń wersję"), aiDelete, [this] { DeleteZusClick(); });

    // Signals are connected only after all the controls exist, because ZusChange leads to
    // UpdateZusInfo, which reads every field and writes to the label and the delete button. A
    // combo already emits currentIndexChanged when its first item is added, which would otherwise
    // reach pointers not set yet.
    connect(deZusFrom, &QDateEdit::dateChanged, this, [this] { ZusChange(); });
    for (QComboBox* combo : {cbZusKind, cbPensionRight, cbDisability})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ZusChange(); });
    for (QCheckBox* check : {chkSickness, chkLaborFundExempt})
        connect(check, &QCheckBox::toggled, this, [this] { ZusChange(); });
    connect(edDeclaredBase, &QLineEdit::textChanged, this, [this] { ZusChange(); });
}

// Switches the whole page without looking at the contribution kind or the saved state. Those
// narrower rules are applied by UpdateZusInfo, so it has to run after the items are enabled.
void TfrmOwner::SetZusItemsEnabled(bool enabled)
{
    for (QWidget* item : std::initializer_list<QWidget*>{grdZusVersions, deZusFrom, cbZusKind, cbPensionRight,
                                                         cbDisability, chkSickness, chkLaborFundExempt,
                                                         edDeclaredBase, btnNewZus, btnSaveZus, btnDeleteZus})
        SetControlEnabled(item, enabled);
}

// Reads the versions again and chooses what the editor shows: the version with selectId, or for 0
// the one in force today. If that finds nothing, the last one in the list is taken, and an empty
// list opens a draft. FZus is replaced in each case, so unsaved typing is lost.
void TfrmOwner::LoadZusVersions(int selectId)
{
    FZusHistory = FOwner.Id != 0 && Owners() ? Owners()->GetZusSettings(FOwner.Id) : TZusSettingsList();
    TZusSettingsList shown;
    // One normalized copy is added per version in the same order, so an index into FZusHistory
    // also serves as the grid record in SelectZus. The history itself keeps the versions as they
    // were read.
    for (const TZusSettings& version : FZusHistory)
        shown << version.Normalized();
    {
        // Filling the grid can move the current row. The flag keeps ZusFocusedChanged from loading
        // a version before this method has chosen one.
        QScopedValueRollback<bool> selecting(FSelectingZus, true);
        FZusColumns.FillList(grdZusVersions, shown);
    }
    int index = selectId != 0 ? ZusSettingsIndexOf(FZusHistory, selectId) : ZusSettingsIndexAt(FZusHistory, FToday);
    if (index < 0 && !FZusHistory.isEmpty())
        index = int(FZusHistory.size()) - 1;
    if (index < 0)
        NewZusVersion(FToday);
    else
        SelectZus(index);
}

// Makes one version current in both the grid and the editor; an index outside the history is
// ignored. Without the flag, focusing the row would come back here through ZusFocusedChanged.
void TfrmOwner::SelectZus(int index)
{
    if (index < 0 || index >= FZusHistory.size())
        return;
    {
        QScopedValueRollback<bool> selecting(FSelectingZus, true);
        GridFocusRecord(grdZusVersions, index);
    }
    FZus = FZusHistory[index];
    ShowZus();
}

// Finds the version by the id in the focused row, not by the row number, so the result does not
// depend on the order of rows in the view. Returns -1 when no row is focused.
int TfrmOwner::SelectedZusIndex() const
{
    if (GridFocusedRow(grdZusVersions) < 0)
        return -1;
    return ZusSettingsIndexOf(FZusHistory, GridFocusedInteger(grdZusVersions, FZusColumns.Number(0)));
}

void TfrmOwner::ZusFocusedChanged()
{
    if (FSelectingZus)
        return;
    // With no focused row the editor keeps what it shows, which is what a new draft needs.
    const int index = SelectedZusIndex();
    if (index >= 0)
        SelectZus(index);
}

// Starts an unsaved draft that takes over the settings of the version in FZus, but not its id or
// date. The source is FZus, not the controls, so changes typed but not saved are not carried over.
// FZus is copied first because the next line overwrites it.
void TfrmOwner::NewZusVersion(const QDate& date)
{
    const TZusSettings shown = FZus;
    FZus = TZusSettings::Make(FOwner.Id, date);
    if (shown.IsSet()) {
        FZus.Kind = shown.Kind;
        FZus.PensionRight = shown.PensionRight;
        FZus.Disability = shown.Disability;
        FZus.VoluntarySickness = shown.VoluntarySickness;
        FZus.LaborFundExempt = shown.LaborFundExempt;
        FZus.DeclaredBase = shown.DeclaredBase;
    }
    {
        QScopedValueRollback<bool> selecting(FSelectingZus, true);
        // The draft has no row in the grid. Clearing the current index also lets a click on the
        // previously focused row count as a change, so the user can go back to it.
        grdZusVersions->selectionModel()->clearCurrentIndex();
        grdZusVersions->clearSelection();
    }
    ShowZus();
}

void TfrmOwner::NewZusClick()
{
    // Goes to day 1 before adding the month: 31 January gives 1 February, while adding a month to
    // the 31st directly would give the last day of February.
    NewZusVersion(QDate(FToday.year(), FToday.month(), 1).addMonths(1));
    SetStatus(QStringLiteral("Nowa wersja danych ZUS - uzupełnij dane i zapisz."));
}

void TfrmOwner::ShowZus()
{
    {
        // Each setter below may emit a change signal. FLoading holds back the check until all
        // fields belong to the same version, and then it runs once after the block.
        QScopedValueRollback<bool> loading(FLoading, true);
        deZusFrom->SetDate(FZus.ValidFrom);
        cbZusKind->setCurrentIndex(int(FZus.Kind));
        cbPensionRight->setCurrentIndex(int(FZus.PensionRight));
        cbDisability->setCurrentIndex(int(FZus.Disability));
        chkSickness->setChecked(FZus.VoluntarySickness);
        chkLaborFundExempt->setChecked(FZus.LaborFundExempt);
        // Grouping spaces are removed so the field holds plain editable text such as 5652,00.
        edDeclaredBase->setText(FZus.DeclaredBase == Money() ? QString() : FormatAmountPl(FZus.DeclaredBase, 2).remove(u' '));
    }
    UpdateZusInfo();
}

void TfrmOwner::ZusChange()
{
    if (!FLoading)
        UpdateZusInfo();
}

void TfrmOwner::UpdateZusInfo()
{
    const TZusContributionKind kind =
        cbZusKind->currentIndex() >= 0 ? TZusContributionKind(cbZusKind->currentIndex()) : zkFull;
    // The social fields are only disabled, not emptied, so switching the kind there and back keeps
    // what was typed. EditedZus leaves their values out of the result.
    const bool social = FOwner.Id != 0 && ZusKindPaysSocial(kind);
    for (QWidget* item : std::initializer_list<QWidget*>{chkSickness, chkLaborFundExempt, edDeclaredBase})
        SetControlEnabled(item, social);
    SetControlEnabled(btnDeleteZus, FOwner.Id != 0 && FZus.Id != 0);
    Money base;
    // Has to come before EditedZus, which turns unreadable text into a zero base. The check would
    // then judge the version as if the field were empty and the typing error would go unnoticed.
    if (!TryParseAmount(edDeclaredBase->text(), base)) {
        FZusInfoWarning = true;
        SetInfo(lblZusInfo, kBaseHint, true);
        return;
    }
    const TZusValidationResult check = ValidateZusSettings(EditedZus(), FZusHistory);
    FZusInfoWarning = check.Kind == skWarning || check.Kind == skError;
    const QString start =
        FZus.Id != 0 ? QStringLiteral("Zapisana wersja. ") : QStringLiteral("Nowa wersja - niezapisana. ");
    SetInfo(lblZusInfo, start + check.Message, FZusInfoWarning);
}

// Builds the version from the controls without changing FZus. Starting from a copy of FZus keeps
// what has no control here, such as the Id. An empty combo has index -1, which is raised to 0.
TZusSettings TfrmOwner::EditedZus() const
{
    TZusSettings zus = FZus;
    zus.OwnerId = FOwner.Id;
    zus.ValidFrom = deZusFrom->Date();
    zus.Kind = TZusContributionKind(std::max(0, cbZusKind->currentIndex()));
    zus.PensionRight = TZusPensionRight(std::max(0, cbPensionRight->currentIndex()));
    zus.Disability = TZusDisability(std::max(0, cbDisability->currentIndex()));
    if (ZusKindPaysSocial(zus.Kind)) {
        zus.VoluntarySickness = chkSickness->isChecked();
        zus.LaborFundExempt = chkLaborFundExempt->isChecked();
        Money base;
        zus.DeclaredBase = TryParseAmount(edDeclaredBase->text(), base) ? base : Money();
    } else {
        // Values left in the disabled fields must not reach the record: 5652,00 typed for full
        // contributions becomes a zero base once a kind without social contributions is chosen.
        zus.VoluntarySickness = false;
        zus.LaborFundExempt = false;
        zus.DeclaredBase = Money();
    }
    return zus;
}

bool TfrmOwner::SaveZus()
{
    // A version carries its owner's id, so an owner not saved yet cannot have one.
    if (FOwner.Id == 0) {
        SetStatus(QStringLiteral("Najpierw zapisz właściciela."), true);
        return false;
    }
    Money base;
    // Stops here because EditedZus would otherwise save unreadable text as a zero base.
    if (!TryParseAmount(edDeclaredBase->text(), base)) {
        SetStatus(kBaseHint, true);
        return false;
    }
    TZusSettings zus = EditedZus();
    if (!RunOwnerCall([&] { Owners()->SaveZus(zus); }))
        return false;
    // Reloading by id keeps the editor on this version even if it starts next month; an id of 0
    // would move it to the one in force today.
    LoadZusVersions(zus.Id);
    SetStatus(Format("Zapisano dane ZUS od %s.", DateText(zus.ValidFrom)));
    return true;
}

// Asks before deleting, while DeleteZus does it without a question. A draft has nothing to delete,
// so nothing is asked.
void TfrmOwner::DeleteZusClick()
{
    if (FZus.Id == 0)
        return;
    if (AskConfirmation(Format("Usunąć dane ZUS obowiązujące od %s?", DateText(FZus.ValidFrom)),
                        QStringLiteral("Dane ZUS"), false, QStringLiteral("Usuń")))
        DeleteZus();
}

bool TfrmOwner::DeleteZus()
{
    if (FZus.Id == 0) {
        SetStatus(QStringLiteral("Wybierz zapisaną wersję danych ZUS."), true);
        return false;
    }
    // Copied out because FZus is cleared before the final message is built.
    const QDate from = FZus.ValidFrom;
    const int id = FZus.Id;
    if (!RunOwnerCall([&] { Owners()->DeleteZus(id); }))
        return false;
    // If this was the only version, the reload opens a draft, and NewZusVersion would fill it with
    // the deleted data if FZus still held it.
    FZus = TZusSettings();
    LoadZusVersions(0);
    SetStatus(Format("Usunięto dane ZUS od %s.", DateText(from)));
    return true;
}

} // namespace vendaro
