/*
 * Lists the cost settlements of one company and year and lets the user add, change and delete them
 * in the fields under the grid. A chosen year runs LoadItems, which reads the year's tax method
 * and settlements, fills the grid and switches the controls, and then NewAccrual, which empties
 * the fields. EditAccrual copies a row into the fields, and SaveAccrual builds a record from them,
 * with FEditId carrying the id between the two. Grid records, FRows and FItems share one order, so
 * an index from SelectedIndex holds until the next LoadItems.
 */
#include "windows/ledger/CostAccrualsForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "ledger/model/LedgerModel.h"
#include "ledger/repository/LedgerRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/LedgerWindowParts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Koszty na przełomie roku");
const QString kAmountFormat = QStringLiteral(",0.00");

// The braces fill TCostAccrualRow by position, so a field added or moved there must be matched
// here. SignAt(0) gives the sign of the 31 December entry and SignAt(1) that of 1 January. By the
// rule in the window's explanation, a deferred cost of 500.00 shows as -500.00 at the year's end
// and 500.00 on 1 January.
TCostAccrualRow RowOf(const TCostAccrual& a)
{
    return {a.Id,
            CostAccrualKindText(a.Kind),
            a.DocumentNo,
            a.Contractor,
            a.Description,
            CostAccrualColumnText(a.Column),
            a.Amount,
            a.Amount * a.SignAt(0),
            a.Amount * a.SignAt(1)};
}

} // namespace

// Testing the remainder against 0 and not against 1 covers negative odd ids too, for which C++
// yields -1. An entry of 2025 with source id 7 belongs to the accruals of 2024, one with source id
// 8 to those of 2025.
int CostAccrualYearOfEntry(int entryYear, int sourceId) { return sourceId % 2 != 0 ? entryYear - 1 : entryYear; }

TfrmCostAccruals::TfrmCostAccruals(QWidget* owner, TLedgerRepository* ledger, const TCompany& company, int year,
                                   const QString& login, bool canEdit, bool canDelete)
    : TAppCodeForm(owner, kTitle), FLedger(ledger), FCompany(company), FLogin(login), FCanEdit(canEdit),
      FCanDelete(canDelete)
{
    // The initializer list has merely stored the pointer; its first use is the query in LoadItems,
    // reached through SetYear near the end of the constructor.
    if (!ledger)
        throw EArgumentNilError(QStringLiteral("Okno kosztów na przełomie roku wymaga księgi przychodów i rozchodów."));
    setObjectName(QStringLiteral("frmCostAccruals"));
    setWindowTitle(kTitle);
    resize(1100, 700);
    SetDesignMinimumWidth(this, 800);
    SetDesignMinimumHeight(this, 560);
    // Index 0 of the year combo stands for this year, and Year() adds the index to it. The combo,
    // Year() and SetYear must therefore work from the same value, so it is read once and kept.
    FFirstYear = LedgerWindowFirstYear();

    TAppGroup* top = AddPanel("pnlYear", Body(), ldHorizontal);
    FYear = AddCombo("cbYear", top, QStringLiteral("Rok:"), LedgerWindowYears(FFirstYear), 90);
    FInfo = AddLabel("lblInfo", top, QString(), true);
    top->BoxLayout()->setStretchFactor(FInfo, 1);
    QLabel* explanation = AddLabel(
        "lblExplanation", Body(),
        QStringLiteral("Metoda memoriałowa (art. 22 ust. 5-5c ustawy o PIT): koszt dotyczący przychodów następnego roku "
                       "(albo część kosztu pośredniego za okres po 31 grudnia) przenosi się na następny rok - zapis ze "
                       "znakiem minus 31 grudnia i ze znakiem plus 1 stycznia. Koszt dotyczący przychodów roku "
                       "udokumentowany w następnym roku przed złożeniem zeznania - zapis ze znakiem plus 31 grudnia i "
                       "ze znakiem minus 1 stycznia (faktura zaksięgowana w następnym roku nie daje podwójnego kosztu). "
                       "Zapisy powstają przy księgowaniu grudnia i stycznia."),
        true);
    explanation->setWordWrap(true);

    FView = AddGrid("grdAccruals", Body(), 220);
    Body()->SetControlStretch(FView, 1);
    // Hidden column: the methods here find a settlement by its position in FItems, not by reading
    // the id from the grid.
    FColumns.Add(QStringLiteral("Id"), &TCostAccrualRow::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Rodzaj"), &TCostAccrualRow::Kind, 230);
    FColumns.Add(QStringLiteral("Dowód"), &TCostAccrualRow::DocumentNo, 110);
    FColumns.Add(QStringLiteral("Kontrahent"), &TCostAccrualRow::Contractor, 150);
    FColumns.Add(QStringLiteral("Opis"), &TCostAccrualRow::Description, 200);
    FColumns.Add(QStringLiteral("Kolumna KPiR"), &TCostAccrualRow::Column, 190);
    FColumns.Add(QStringLiteral("Kwota"), &TCostAccrualRow::Amount, 95).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Zapis 31.12"), &TCostAccrualRow::AtYearEnd, 95).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Zapis 1.01"), &TCostAccrualRow::AtYearStart, 95).Format = kAmountFormat;
    FColumns.CreateColumns(FView);
    // With no record focused, SelectedIndex gives -1 and EditAccrual returns without touching the
    // fields.
    PrepareLedgerWindowGrid(FView, QStringLiteral("Brak rozliczeń kosztów w wybranym roku."),
                            [this] { EditAccrual(SelectedIndex()); });

    // The fields must exist before SetYear below, because LoadItems ends in EnableForm and
    // NewAccrual writes into them.
    BuildForm();
    // Clearing the form with the reload drops FEditId. Otherwise a settlement opened in one year
    // could be saved under another, as SaveAccrual takes the year from the combo.
    connect(FYear, &QComboBox::currentIndexChanged, this, [this] {
        LoadItems(0);
        NewAccrual();
    });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, Format("%s (NIP %s) - metoda memoriałowa", company.ShortName, company.FormattedNip()));
    SetYear(year);
    ApplyWindowScale(this);
}

// The order of the combo items is part of the logic: EditAccrual and NewAccrual turn the enum
// value into an index, and SaveAccrual turns the index back. A new kind or column has to keep both
// directions in step.
void TfrmCostAccruals::BuildForm()
{
    TAppGroup* form = AddGroup("grpAccrual", Body(), QStringLiteral("Rozliczenie"));
    TAppGroup* row1 = AddPanel("pnlKind", form, ldHorizontal);
    FKind = AddCombo("cbKind", row1, QStringLiteral("Rodzaj:"),
                     {CostAccrualKindText(cakDefer), CostAccrualKindText(cakBringBack)}, 300);
    FColumn = AddCombo("cbColumn", row1, QStringLiteral("Kolumna KPiR:"),
                       {CostAccrualColumnText(cacIncidental), CostAccrualColumnText(cacSalaries),
                        CostAccrualColumnText(cacOther)},
                       250);
    row1->BoxLayout()->addStretch(1);
    TAppGroup* row2 = AddPanel("pnlDocument", form, ldHorizontal);
    FDocumentNo = AddText("edDocumentNo", row2, QStringLiteral("Dowód (faktura):"), 100, 180);
    FContractor = AddText("edContractor", row2, QStringLiteral("Kontrahent:"), 200);
    FDescription = AddText("edDescription", form, QStringLiteral("Opis (czego dotyczy koszt):"), 200);
    TAppGroup* row3 = AddPanel("pnlPeriod", form, ldHorizontal);
    FPeriodFrom = AddDate("edPeriodFrom", row3, QStringLiteral("Okres kosztu od:"));
    FPeriodTo = AddDate("edPeriodTo", row3, QStringLiteral("do:"));
    FPeriodAmount = AddNumber("edPeriodAmount", row3, QStringLiteral("Koszt za cały okres:"), 2, 110);
    FPartButton = AddButton("btnPart", row3, QStringLiteral("Wylicz część po 31 grudnia"), aiPercent,
                            [this] { CalculatePart(); });
    row3->BoxLayout()->addStretch(1);
    TAppGroup* row4 = AddPanel("pnlAmount", form, ldHorizontal);
    FAmount = AddNumber("edAmount", row4, QStringLiteral("Kwota rozliczenia:"), 2, 110);
    // NewAccrual leaves the status alone so that the save and delete paths can report their own
    // result; the prompt is therefore set here.
    FNewButton = AddButton("btnNew", row4, QStringLiteral("Nowe"), aiAdd, [this] {
        NewAccrual();
        SetStatus(QStringLiteral("Wybierz rodzaj rozliczenia, podaj dowód, opis i kwotę."));
    });
    // EditAccrual refuses a bad index silently, so the button gives the message itself.
    FEditButton = AddButton("btnEdit", row4, QStringLiteral("Edytuj zaznaczone"), aiEdit, [this] {
        if (SelectedIndex() < 0)
            SetStatus(QStringLiteral("Zaznacz rozliczenie na liście."), true);
        else
            EditAccrual(SelectedIndex());
    });
    FSaveButton = AddButton("btnSave", row4, QStringLiteral("Zapisz"), aiSave, [this] { SaveAccrual(); });
    FDeleteButton = AddButton("btnDelete", row4, QStringLiteral("Usuń zaznaczone"), aiDelete, [this] { DeleteClick(); });
    // In a Qt dialog Enter can press an auto-default button, so typing in a field could otherwise
    // start a save or a delete.
    for (QPushButton* button : {FPartButton, FNewButton, FEditButton, FSaveButton, FDeleteButton})
        button->setAutoDefault(false);
    row4->BoxLayout()->addStretch(1);
}

// The result comes from FChanged and not from the way the window was closed: saves and deletions
// reach the repository at once, so closing the window undoes none of them.
bool TfrmCostAccruals::Execute(TLedgerRepository* ledger, const TCompany& company, int year, const QString& login,
                               bool canEdit, bool canDelete)
{
    InitializeAppTheme();
    TfrmCostAccruals form(nullptr, ledger, company, year, login, canEdit, canDelete);
    RunModal(form);
    return form.AccrualsChanged();
}

// An empty combo reports index -1, which counts as the first year. With a first year of 2020,
// index 3 gives 2023.
int TfrmCostAccruals::Year() const { return FFirstYear + std::max(0, FYear->currentIndex()); }

// The explicit load is needed when the year is already the selected one, since Qt then sends no
// currentIndexChanged.
void TfrmCostAccruals::SetYear(int year)
{
    SelectLedgerWindowYear(FYear, FFirstYear, year);
    LoadItems(0);
    NewAccrual();
}

QString TfrmCostAccruals::InfoText() const { return FInfo->text(); }

// A selectId of 0 leaves the focus to the grid; another value focuses the settlement with that id,
// if the year has it.
void TfrmCostAccruals::LoadItems(int selectId)
{
    const int year = Year();
    // The method is read again for each year, because it decides both the information text and
    // whether the form may be edited. The year's settlements are listed in either case.
    FMemorial = FLedger->MemorialCostsIn(FCompany.Id, year);
    const QString info =
        FMemorial ? Format("Rok %d: metoda memoriałowa - zapisy 31.12.%d i 1.01.%d.", year, year, year + 1)
                  : Format("W ustawieniach PIT roku %d jest metoda uproszczona (art. 22 ust. 6b) - rozliczenia dotyczą "
                           "metody memoriałowej (kartoteka właściciela, ustawienia PIT: „Koszty”).",
                           year);
    FInfo->setText(info);
    FInfo->setToolTip(info);
    FItems = FLedger->GetCostAccruals(FCompany.Id, year);
    FRows.clear();
    // FRows is rebuilt in the order of FItems, which is what lets a focused record number serve as
    // an index into FItems.
    for (const TCostAccrual& a : std::as_const(FItems))
        FRows.push_back(RowOf(a));
    FColumns.Fill(FView, FRows);
    if (selectId != 0)
        for (int i = 0; i < FItems.size(); ++i)
            if (FItems[i].Id == selectId)
                if (TAppGridTable* table = TAppGridTable::Find(FView))
                    table->FocusRecord(i);
    // Comes last because FMemorial may have changed with the year.
    EnableForm();
}

// Editing needs the user's right and a year kept by the memorial method; deleting needs the delete
// right on top. The edit button is not in the list, as loading a row into the fields changes
// nothing stored.
void TfrmCostAccruals::EnableForm()
{
    const bool editable = FCanEdit && FMemorial;
    for (QWidget* control : std::initializer_list<QWidget*>{FKind, FColumn, FDocumentNo, FContractor, FDescription,
                                                            FPeriodFrom, FPeriodTo, FPeriodAmount, FPartButton,
                                                            FAmount, FNewButton, FSaveButton})
        SetControlEnabled(control, editable);
    SetControlEnabled(FDeleteButton, editable && FCanDelete);
}

// The bounds check turns a missing focus, or a record number outside FItems, into -1, the value
// the callers test for.
int TfrmCostAccruals::SelectedIndex() const
{
    const int row = GridFocusedRecordIndex(FView);
    return row >= 0 && row < FItems.size() ? row : -1;
}

// With FEditId at 0 the next save no longer carries the id of a settlement opened before. The
// defaults are a deferral in the column for other costs.
void TfrmCostAccruals::NewAccrual()
{
    FEditId = 0;
    FKind->setCurrentIndex(int(cakDefer));
    FColumn->setCurrentIndex(int(cacOther));
    FDocumentNo->clear();
    FContractor->clear();
    FDescription->clear();
    FPeriodFrom->Clear();
    FPeriodTo->Clear();
    FPeriodAmount->SetValue(Money());
    FAmount->SetValue(Money());
}

// Returns false for an index outside the list and leaves the fields as they were. Nothing is
// stored until SaveAccrual runs, which picks up the id remembered here.
bool TfrmCostAccruals::EditAccrual(int index)
{
    if (index < 0 || index >= FItems.size())
        return false;
    const TCostAccrual& a = FItems[index];
    FEditId = a.Id;
    FKind->setCurrentIndex(int(a.Kind));
    FColumn->setCurrentIndex(int(a.Column));
    FDocumentNo->setText(a.DocumentNo);
    FContractor->setText(a.Contractor);
    FDescription->setText(a.Description);
    FPeriodFrom->SetDate(a.PeriodFrom);
    FPeriodTo->SetDate(a.PeriodTo);
    FPeriodAmount->SetValue(a.PeriodAmount);
    FAmount->SetValue(a.Amount);
    SetStatus(QStringLiteral("Zmień dane rozliczenia ") + a.Text() + QStringLiteral(" i zapisz."));
    return true;
}

// Proposes the settlement amount as the share of a period's cost that falls after 31 December of
// the chosen year. It fills the amount field, where the user can still change it, and saves
// nothing. Missing dates, a reversed period or a cost not above zero are refused.
bool TfrmCostAccruals::CalculatePart()
{
    const QDate from = FPeriodFrom->Date();
    const QDate to = FPeriodTo->Date();
    const Money cost = FPeriodAmount->Value();
    if (!from.isValid() || !to.isValid() || to < from || cost <= Money()) {
        SetStatus(QStringLiteral("Podaj okres kosztu (od - do) i koszt za cały okres."), true);
        return false;
    }
    const int year = Year();
    const Money part = PeriodShareAfterYear(cost, from, to, year);
    // Both end days count, hence the added 1: 1 December 2024 to 31 January 2025 is 62 days.
    const int total = int(from.daysTo(to) + 1);
    // Counts from the later of 31 December and the day before the period starts. For that period
    // in 2024 it gives 31 days, so the status reads 31 of 62. A period of 10 to 19 January 2025
    // counts from 9 January and gives its full 10 days; one that ends before the new year would
    // come out negative and becomes 0.
    const int after = std::max(0, int(std::max(from.addDays(-1), QDate(year, 12, 31)).daysTo(to)));
    FAmount->SetValue(part);
    SetStatus(Format("Część kosztu po 31 grudnia %d: %s zł (%d z %d dni).", year, FormatLedgerMoney(part),
                     std::min(after, total), total));
    return true;
}

// The December and January re-posting after a save, as one sentence.
QString TfrmCostAccruals::RepostText()
{
    QString text;
    try {
        // The settlement is already stored at this point, so a failure becomes a warning text and
        // does not make the save look refused.
        text = FLedger->PostCostAccrualMonths(FCompany.Id, Year(), FLogin);
    } catch (const Exception& e) {
        FStatusWarning = true;
        return QStringLiteral("Nie zaksięgowano ponownie grudnia i stycznia: ") + e.Message();
    }
    // A month that was not posted can also be reported inside an ordinary result, recognised by
    // this phrase alone. The wording must stay equal to the one the repository returns.
    if (text.contains(QStringLiteral("Nie zaksięgowano ")))
        FStatusWarning = true;
    return text.isEmpty() ? QStringLiteral("Zapisy w KPiR powstaną przy księgowaniu grudnia i stycznia.") : text;
}

// Stores the fields as a new or changed settlement, then has December and January posted again.
// When the ledger refuses the record, the fields and FEditId stay, so the user can correct the
// entry and save again.
bool TfrmCostAccruals::SaveAccrual()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian."), true);
        return false;
    }
    TCostAccrual a;
    a.Id = FEditId;
    a.CompanyId = FCompany.Id;
    a.Year = Year();
    a.Kind = FKind->currentIndex() == 1 ? cakBringBack : cakDefer;
    // The clamp keeps the cast inside the enum: a combo without a selection, index -1, gives the
    // first column.
    a.Column = TCostAccrualColumn(std::clamp(FColumn->currentIndex(), 0, int(cacOther)));
    a.DocumentNo = FDocumentNo->text();
    a.Contractor = FContractor->text();
    a.Description = FDescription->text();
    a.PeriodFrom = FPeriodFrom->Date();
    a.PeriodTo = FPeriodTo->Date();
    a.PeriodAmount = FPeriodAmount->Value();
    a.Amount = FAmount->Value();
    try {
        FLedger->SaveCostAccrual(a, FLogin);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Set before the posting, because the caller must learn of the stored settlement even if the
    // posting fails.
    FChanged = true;
    LoadItems(a.Id);
    NewAccrual();
    const QString repost = RepostText();
    // SetStatus clears the flag, so it is copied first and put back after the message, together
    // with the warning colour.
    const bool warning = FStatusWarning;
    SetStatus(Format("Zapisano rozliczenie %s (%s zł). %s", a.Text(), FormatLedgerMoney(a.Amount), repost));
    if (warning) {
        FStatusWarning = true;
        SetTextColor(StatusLabel(), ThemeWarningColor());
    }
    return true;
}

void TfrmCostAccruals::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz rozliczenie na liście."), true);
        return;
    }
    if (AskConfirmation(Format("Usunąć rozliczenie %s? Zapisy w KPiR z 31 grudnia i 1 stycznia zostaną usunięte.",
                               FItems[index].Text()),
                        kTitle, false, QStringLiteral("Usuń")))
        DeleteAccrual(index);
}

// Checks the rights and the index itself, since it can be called without the button and its
// question.
bool TfrmCostAccruals::DeleteAccrual(int index)
{
    if (!FCanEdit || !FCanDelete || index < 0 || index >= FItems.size())
        return false;
    // A copy, because LoadItems replaces FItems before the status names the deleted settlement.
    const TCostAccrual a = FItems[index];
    try {
        FLedger->DeleteCostAccrual(a.Id);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    LoadItems(0);
    NewAccrual();
    SetStatus(QStringLiteral("Usunięto rozliczenie ") + a.Text() + QStringLiteral(" razem z zapisami w KPiR."));
    return true;
}

// Each new message drops an earlier warning, so a caller that wants one raises the flag after this
// call. Text that is not an error gets the success colour; an empty text keeps what the base class
// set.
void TfrmCostAccruals::SetStatus(const QString& text, bool isError)
{
    FStatusWarning = false;
    TAppCodeForm::SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

// The status colour was taken from the previous theme, so the same text is set again. That call
// clears the warning flag, which is why it is saved before and restored after.
void TfrmCostAccruals::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    const bool warning = FStatusWarning;
    SetStatus(StatusText(), StatusIsError());
    if (warning) {
        FStatusWarning = true;
        SetTextColor(StatusLabel(), ThemeWarningColor());
    }
}

} // namespace vendaro
