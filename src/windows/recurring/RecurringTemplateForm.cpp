/*
 * Edits one recurring invoice template in a modal window with tabs for the template, its line
 * names and its history. FTemplate is the working copy: LoadControls writes it to the controls,
 * ApplyControls reads the controls back, and RefreshLines and RefreshSchedule redraw the previews
 * from it. The source invoice and the line names bypass ApplyControls; they change through
 * SelectSource and SetLineName. FLoading marks changes made by the code itself, so that the change
 * handlers do not react to them. The template is stored in the repository by Save, and Execute
 * returns true when that succeeded.
 */
#include "windows/recurring/RecurringTemplateForm.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/widgets/AppDateRange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

using S = TRecurringSchedule;

// Column positions in the order AddLineColumns adds them, counting the hidden index column as 0.
// SetLineName and LineFocusChanged read grid cells by these numbers, so a column added or moved
// there must be matched here.
constexpr int kLineNoColumn = 1;
constexpr int kLineNameColumn = 2;

// Returns its argument so that the check can run inside the constructor's initializer list, before
// the constructor body calls the repository.
TRecurringInvoiceRepository* RequireRepository(TRecurringInvoiceRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno szablonu wymaga repozytorium faktur cyklicznych."));
    return repository;
}

// Shared by both branches of LoadSources, so an invoice added outside the regular list reads like
// the others.
QString SourceItemText(const QString& number, const QString& buyer, Money amountDue, const QString& currency,
                       const QDate& issueDate)
{
    return Format(QStringLiteral("%s - %s (%s %s, %s)"), number, buyer, FormatAmountPl(amountDue), currency,
                  DateText(issueDate));
}

// The order must follow the values of TRecurringCycle: LoadControls uses the enum value as the
// combo index and ApplyControls casts the index back.
QStringList CycleTexts()
{
    return {S::CycleText(rcMonth), S::CycleText(rcQuarter), S::CycleText(rcYear), S::CycleText(rcMonths)};
}

template <typename TLineRow>
void AddLineColumns(TGridBinding<TLineRow>& c)
{
    c.Add(QStringLiteral("Indeks"), &TLineRow::Index, 0).Hidden = true;
    c.Add(QStringLiteral("Lp."), &TLineRow::LineNo, 40);
    c.Add(QStringLiteral("Nazwa w szablonie"), &TLineRow::Name, 330);
    c.Add(QStringLiteral("Na najbliższej fakturze"), &TLineRow::Nearest, 330);
}

// The date of a history row: its invoice's date, or the planned one before the invoice exists.
QDate HistoryDate(const TRecurringHistoryItem& h) { return h.InvoiceDate.isValid() ? h.InvoiceDate : h.PlannedDate; }

// The binding reads the history items directly; the issue date and the state are computed for each
// row instead of being taken from one field.
void AddHistoryColumns(TGridBinding<TRecurringHistoryItem>& c)
{
    using H = TRecurringHistoryItem;
    c.Add(QStringLiteral("Id"), &H::Id, 0).Hidden = true;
    c.Add(QStringLiteral("Okres od"), &H::PeriodFrom, 90);
    c.Add(QStringLiteral("Okres do"), &H::PeriodTo, 90);
    // Uses the same HistoryDate as the filter in RefreshHistory, so a row is filtered by the date
    // it shows.
    c.Add(QStringLiteral("Data wystawienia"), gvtDate, 100, [](const H& h) { return GridCellValue(HistoryDate(h)); });
    c.Add(QStringLiteral("Faktura"), &H::InvoiceNumber, 130);
    // A row with InvoiceId 0 has no invoice yet, so its InvoiceState is not consulted and a fixed
    // text is shown.
    c.Add(QStringLiteral("Stan"), gvtString, 90, [](const H& h) {
        return h.InvoiceId != 0 ? InvoiceStateName(h.InvoiceState) : QStringLiteral("(w toku)");
    });
    c.Add(QStringLiteral("Brutto"), &H::TotalGross, 100).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Waluta"), &H::CurrencyCode, 50);
    c.Add(QStringLiteral("Wystawił"), &H::IssuedBy, 100);
}

// Rounds before the cast, because int() alone would cut a fraction off: 2.6 gives 3, not 2.
int Rounded(const TAppNumberEdit* edit) { return int(RoundToZloty(edit->Value()).ToDouble()); }

} // namespace

// The order of the steps matters. The controls must exist before they are disabled or filled,
// ReadSource must run before LoadControls because the source list and the line grid use FSource,
// and the events are connected last so that the first fill triggers no handler.
TfrmRecurringTemplate::TfrmRecurringTemplate(QWidget* owner, TRecurringInvoiceRepository* repository,
                                             const TRecurringTemplate& t, bool canEdit, const QString& userName,
                                             const QDate& today)
    : TAppCodeForm(owner, QStringLiteral("Faktura cykliczna"), t.Id != 0 ? t.Name : QStringLiteral("Nowy szablon")),
      FRepository(RequireRepository(repository)), FTemplate(t), FCanEdit(canEdit), FUserName(userName),
      FToday(today)
{
    setObjectName(QStringLiteral("frmRecurringTemplate"));
    // A template without an end date gets the same marker that ApplyControls writes for "Bez
    // końca", so the rest of the form deals with one representation.
    if (!FTemplate.LastDate.isValid())
        FTemplate.LastDate = S::NoEndDate();
    // Sources and history are read once, when the window opens. The history tab and the schedule
    // text then work on these lists in memory.
    FSources = FRepository->SourceInvoices();
    // A template with Id 0 was never saved, so its history stays empty and no period counts as
    // issued.
    if (FTemplate.Id != 0)
        FHistory = FRepository->History(FTemplate.Id);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    BuildTemplateTab(tabs);
    BuildLinesTab(tabs);
    BuildHistoryTab(tabs);
    BuildFooter();
    if (!FCanEdit)
        DisableForReading();
    ReadSource();
    LoadControls();
    ConnectEvents();
    resize(780, sizeHint().height());
}

void TfrmRecurringTemplate::BuildTemplateTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabTemplate", tabs, QStringLiteral("Szablon"));
    TAppGroup* nameRow = AddPanel("pnlName", page, ldHorizontal);
    FName = AddText("edName", nameRow, QStringLiteral("Nazwa szablonu"), 100, 320);
    FActive = AddCheck("chkActive", nameRow, QStringLiteral("Aktywny"));
    FActive->setToolTip(QStringLiteral("Wstrzymany szablon nie pojawia się na liście „Do wystawienia”"));
    // Created empty; LoadSources fills it, and keeps its entries parallel to FSources.
    FSourceCombo = AddSearchCombo("cbSource", page, QStringLiteral("Faktura wzorcowa"), {}, 520);
    FSourceCombo->setToolTip(QStringLiteral("Wystawiona faktura VAT (także uproszczona) - każda faktura cykliczna to "
                                            "jej kopia z nowymi datami (jak „Kopiuj”)"));
    TAppGroup* cycleRow = AddPanel("pnlCycle", page, ldHorizontal);
    FCycle = AddCombo("cbCycle", cycleRow, QStringLiteral("Cykl"), CycleTexts(), 140);
    FMonths = AddNumber("edMonths", cycleRow, QStringLiteral("Co ile miesięcy"), 0, 60);
    FIssueDay = AddNumber("edIssueDay", cycleRow, QStringLiteral("Dzień wystawienia"), 0, 60);
    FIssueDay->setToolTip(QStringLiteral("Dzień miesiąca (31 - ostatni dzień miesiąca)"));
    FPaymentDays = AddNumber("edPaymentDays", cycleRow, QStringLiteral("Termin płatności (dni)"), 0, 60);
    TAppGroup* periodRow = AddPanel("pnlPeriod", page, ldHorizontal);
    // The entries here and in the sale date combo below must stay in the order of their enums,
    // since the combo index is cast to the enum value and back.
    FPeriodMode = AddCombo("cbPeriodMode", periodRow, QStringLiteral("Okres faktury"),
                           {S::PeriodModeText(rpmCurrent), S::PeriodModeText(rpmPrevious)}, 190);
    FPeriodMode->setToolTip(QStringLiteral(
        "Bieżący (z góry) - okres, w którym wypada data wystawienia; poprzedni (z dołu) - okres przed nim (np. usługi "
        "za październik fakturowane w listopadzie)"));
    FSaleDate = AddCombo("cbSaleDate", periodRow, QStringLiteral("Data sprzedaży"),
                         {S::SaleDateText(rsdPeriodEnd), S::SaleDateText(rsdIssueDate)}, 170);
    FSaleDate->setToolTip(QStringLiteral("Usługi rozliczane okresowo - wykonane z upływem okresu (art. 19a ust. 3 "
                                         "ustawy o VAT): ostatni dzień okresu"));
    TAppGroup* datesRow = AddPanel("pnlDates", page, ldHorizontal);
    FFirstDate = AddDate("edFirstDate", datesRow, QStringLiteral("Pierwsze wystawienie"));
    FLastDate = AddDate("edLastDate", datesRow, QStringLiteral("Ostatnie wystawienie"));
    FNoEnd = AddCheck("chkNoEnd", datesRow, QStringLiteral("Bez końca"));
    TAppGroup* sendRow = AddPanel("pnlSend", page, ldHorizontal);
    FSendKsef = AddCheck("chkSendKsef", sendRow, QStringLiteral("Po wystawieniu wyślij do KSeF"));
    FSendEmail = AddCheck("chkSendEmail", sendRow, QStringLiteral("Po wystawieniu wyślij e-mailem do kontrahenta"));
    FSendEmail->setToolTip(QStringLiteral("Tylko faktury, które nie trafiają do nabywcy przez KSeF (konsument, "
                                          "nabywca zagraniczny, faktura spoza KSeF) - adres z faktury albo kartoteki"));
    FNotes = AddText("edNotes", page, QStringLiteral("Uwagi"), 500);
    FSchedule = AddLabel("lblSchedule", page, QString(), true);
}

// The grid shows each line name twice, as the template keeps it and as it would read on the
// nearest invoice. The edit field under it works on the focused row.
void TfrmRecurringTemplate::BuildLinesTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabLines", tabs, QStringLiteral("Pozycje"));
    FLinesView = AddGrid("grdLines", page, 150);
    GridPrepareView(FLinesView);
    AddLineColumns(FLineColumns);
    FLineColumns.CreateColumns(FLinesView);
    TAppGroup* row = AddPanel("pnlLineName", page, ldHorizontal);
    FLineName = AddText("edLineName", row, QStringLiteral("Nazwa pozycji"), 512, 470);
    FLineName->setToolTip(QStringLiteral("Znaczniki: {okres} (np. „listopad 2026”, „IV kwartał 2026”), {miesiac}, "
                                         "{rok}, {kwartal}, {od}, {do} (daty okresu)"));
    // The name field is not read by ApplyControls; its text enters the template when this button
    // calls SetLineName.
    FLineButton = AddButton("btnLineName", row, QStringLiteral("Zmień nazwę"), aiEdit,
                            [this] { SetLineName(GridFocusedRow(FLinesView), FLineName->text()); });
    AddLabel("lblTokens", page,
             QStringLiteral("Znaczniki w nazwie: {okres} - np. „listopad 2026”, {miesiac}, {rok}, {kwartal}, {od} i "
                            "{do} - daty okresu."),
             true);
}

void TfrmRecurringTemplate::BuildHistoryTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabHistory", tabs, QStringLiteral("Historia"));
    // Starts with the full range, so the whole history is visible until the user narrows it.
    FHistoryDates = new TAppDateRangeFilter(this, page, QStringLiteral("Data wystawienia:"), drpAll, {}, FToday);
    FHistoryView = AddGrid("grdHistory", page, 150);
    GridPrepareView(FHistoryView);
    AddHistoryColumns(FHistoryColumns);
    FHistoryColumns.CreateColumns(FHistoryView);
}

void TfrmRecurringTemplate::BuildFooter()
{
    // The window closes with mrOk only after a successful Save. On failure it stays open with the
    // message in the status and the input intact.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    // Both variants end with mrCancel, which Execute reports as not saved; they differ in name,
    // caption and icon.
    FCloseButton = FCanEdit ? AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel)
                            : AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

// The close button and the history date filter are left out, so a reader can still filter the
// history and leave. Code that later enables FMonths or FLastDate must include FCanEdit in its
// condition, or it would undo this.
void TfrmRecurringTemplate::DisableForReading()
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             FName, FActive, FSourceCombo, FCycle, FMonths, FIssueDay, FPaymentDays, FPeriodMode, FSaleDate,
             FFirstDate, FLastDate, FNoEnd, FSendKsef, FSendEmail, FNotes, FLineName, FLineButton, FSaveButton})
        SetControlEnabled(control, false);
}

// The active flag, the two send flags and the notes have no handler because neither preview needs
// an immediate redraw for them. ApplyControls picks them up at its next call, at the latest in
// Save.
void TfrmRecurringTemplate::ConnectEvents()
{
    connect(FName, &QLineEdit::textChanged, this, [this] { ControlChanged(false); });
    connect(FCycle, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(true); });
    for (TAppNumberEdit* edit : {FMonths, FIssueDay, FPaymentDays})
        connect(edit, &TAppNumberEdit::ValueChanged, this, [this] { ControlChanged(false); });
    for (QComboBox* combo : {FPeriodMode, FSaleDate})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(false); });
    for (TAppDateEdit* edit : {FFirstDate, FLastDate})
        connect(edit, &QDateTimeEdit::dateChanged, this, [this] { ControlChanged(false); });
    connect(FNoEnd, &QCheckBox::toggled, this, [this] { NoEndChanged(); });
    // SelectSource sets the combo index itself; the FLoading test keeps that from calling it a
    // second time.
    connect(FSourceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FLoading)
            SelectSource(index);
    });
    // A Qt view gets a new selection model when its model is replaced, so this has to be connected
    // after BuildLinesTab has set up the grid.
    connect(FLinesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { LineFocusChanged(); });
    connect(FHistoryDates, &TAppDateRangeFilter::Changed, this, [this] { RefreshHistory(); });
}

// Builds a template from an existing invoice without storing it. An invoice that SourceProblem
// rejects raises ERecurringInvoiceError with that text, before the invoice is loaded.
TRecurringTemplate TfrmRecurringTemplate::FromInvoice(TRecurringInvoiceRepository* repository, int invoiceId)
{
    RequireRepository(repository);
    const QString problem = repository->SourceProblem(invoiceId);
    if (!problem.isEmpty())
        throw ERecurringInvoiceError(problem);
    return TRecurringTemplate::FromSourceInvoice(repository->Invoices().Load(invoiceId));
}

// savedId is written on both outcomes, but it is meaningful only when the result is true. The form
// lives on the stack, so its values are read before it goes out of scope.
bool TfrmRecurringTemplate::Execute(TRecurringInvoiceRepository* repository, const TRecurringTemplate& t,
                                    bool canEdit, const QString& userName, const QDate& today, int& savedId)
{
    TfrmRecurringTemplate form(nullptr, repository, t, canEdit, userName, today);
    const bool saved = RunModal(form) == mrOk;
    savedId = form.SavedId();
    return saved;
}

// Read-only mode disables the name field, so there is no control to propose for the focus.
QWidget* TfrmRecurringTemplate::InitialFocusControl() const { return FCanEdit ? FName : nullptr; }

// Leaves an empty invoice when no source is set or it cannot be found. The second reset drops
// whatever a failed search may have left in FSource; without lines, RefreshLines then shows an
// empty grid.
void TfrmRecurringTemplate::ReadSource()
{
    FSource = TInvoice{};
    if (FTemplate.SourceInvoiceId == 0 || !FRepository->Invoices().FindById(FTemplate.SourceInvoiceId, FSource))
        FSource = TInvoice{};
}

// Combo index i must mean FSources[i], because SelectSource and LoadControls translate between
// them by position. The extra item is therefore appended to both lists. On a repeated call it
// would be found by its id, so it is not added twice.
void TfrmRecurringTemplate::LoadSources()
{
    FSourceCombo->clear();
    QStringList texts;
    bool listed = false;
    for (const TInvoiceListItem& item : FSources) {
        texts << SourceItemText(item.Number, item.BuyerName, item.AmountDue, item.CurrencyCode, item.IssueDate);
        listed = listed || item.Id == FTemplate.SourceInvoiceId;
    }
    // A source that can no longer be chosen (cancelled since) is still shown, with its state.
    if (!listed && FSource.Id != 0 && FSource.Id == FTemplate.SourceInvoiceId) {
        TInvoiceListItem extra;
        extra.Id = FSource.Id;
        extra.Number = FSource.Number + QStringLiteral(" (") + InvoiceStateName(FSource.State).toLower()
                       + QLatin1Char(')');
        extra.BuyerName = FSource.PartyOf(ipkBuyer).Name;
        extra.AmountDue = FSource.AmountDue;
        extra.CurrencyCode = FSource.CurrencyCode;
        extra.IssueDate = FSource.IssueDate;
        FSources.append(extra);
        texts << SourceItemText(extra.Number, extra.BuyerName, extra.AmountDue, extra.CurrencyCode, extra.IssueDate);
    }
    FSourceCombo->addItems(texts);
}

// Everything set while FLoading is true is a copy of the template, not an edit, so ControlChanged
// must not read half-filled controls back into FTemplate. The enabling and the refreshes follow
// once all values are in place.
void TfrmRecurringTemplate::LoadControls()
{
    FLoading = true;
    LoadSources();
    const TRecurringTemplate& t = FTemplate;
    FName->setText(t.Name);
    FActive->setChecked(t.Active);
    // Stays -1, which clears the selection, when the template has no source or the source is not
    // in the list.
    int source = -1;
    for (int i = 0; i < FSources.size(); ++i)
        if (FSources[i].Id == t.SourceInvoiceId && t.SourceInvoiceId != 0)
            source = i;
    FSourceCombo->setCurrentIndex(source);
    FCycle->setCurrentIndex(int(t.Cycle));
    FMonths->SetValue(Money::FromInt(t.IntervalMonths()));
    FIssueDay->SetValue(Money::FromInt(t.IssueDay));
    FPaymentDays->SetValue(Money::FromInt(t.PaymentDays));
    FPeriodMode->setCurrentIndex(int(t.PeriodMode));
    FSaleDate->setCurrentIndex(int(t.SaleDate));
    FFirstDate->SetDate(t.FirstDate);
    // A template without an end shows an empty date field instead of the marker date; NoEndChanged
    // uses that emptiness to tell that a date has to be proposed.
    FNoEnd->setChecked(!t.HasEnd());
    if (t.HasEnd())
        FLastDate->SetDate(t.LastDate);
    else
        FLastDate->Clear();
    FSendKsef->setChecked(t.SendKsef);
    FSendEmail->setChecked(t.SendEmail);
    FNotes->setText(t.Notes);
    FLoading = false;
    EnableMonths();
    SetControlEnabled(FLastDate, FCanEdit && t.HasEnd());
    RefreshLines();
    RefreshSchedule();
    RefreshHistory();
}

// Copies the fields without validating them, so FTemplate may be temporarily invalid while the
// user types. RefreshSchedule shows the problem, and a refusal by the repository surfaces in Save.
void TfrmRecurringTemplate::ApplyControls()
{
    TRecurringTemplate& t = FTemplate;
    t.Name = FName->text().trimmed();
    t.Active = FActive->isChecked();
    // A combo without a selection has index -1, which is no valid enum value; the template then
    // keeps its previous one. The two combos below follow the same rule.
    if (FCycle->currentIndex() >= 0)
        t.Cycle = TRecurringCycle(FCycle->currentIndex());
    t.Months = Rounded(FMonths);
    // The typed number counts only for rcMonths. For the other cycles the interval follows from
    // the cycle, so Months is overwritten and cannot keep a stale value.
    if (t.Cycle != rcMonths)
        t.Months = t.IntervalMonths();
    t.IssueDay = Rounded(FIssueDay);
    t.PaymentDays = Rounded(FPaymentDays);
    if (FPeriodMode->currentIndex() >= 0)
        t.PeriodMode = TRecurringPeriodMode(FPeriodMode->currentIndex());
    if (FSaleDate->currentIndex() >= 0)
        t.SaleDate = TRecurringSaleDate(FSaleDate->currentIndex());
    t.FirstDate = FFirstDate->Date();
    t.LastDate = FNoEnd->isChecked() ? S::NoEndDate() : FLastDate->Date();
    t.SendKsef = FSendKsef->isChecked();
    t.SendEmail = FSendEmail->isChecked();
    t.Notes = FNotes->text().trimmed();
}

void TfrmRecurringTemplate::EnableMonths()
{
    SetControlEnabled(FMonths, FCanEdit && FCycle->currentIndex() == int(rcMonths));
}

// Common handler of the fields that affect the previews. fromCycle is true only for the cycle
// combo, since only then may the months field have to be rewritten.
void TfrmRecurringTemplate::ControlChanged(bool fromCycle)
{
    if (FLoading)
        return;
    ApplyControls();
    EnableMonths();
    // Shows the interval of the chosen fixed cycle in the disabled field. FLoading stops the
    // resulting ValueChanged from entering this method again. After a switch to rcMonths the
    // number already there stays as the starting value.
    if (fromCycle && FTemplate.Cycle != rcMonths) {
        FLoading = true;
        FMonths->SetValue(Money::FromInt(FTemplate.IntervalMonths()));
        FLoading = false;
    }
    RefreshLines();
    RefreshSchedule();
}

// Ticking the box does not clear the date, it only disables the field, and ApplyControls then
// ignores it. Unticking it proposes a date only if the field is empty: a first issue on 15 March
// 2026 gives 15 March 2027.
void TfrmRecurringTemplate::NoEndChanged()
{
    if (FLoading)
        return;
    const bool hasEnd = !FNoEnd->isChecked();
    SetControlEnabled(FLastDate, FCanEdit && hasEnd);
    if (hasEnd && FLastDate->IsEmpty()) {
        // QDate::addMonths gives the month's last day for a day the month lacks.
        const QDate from = FFirstDate->IsEmpty() ? FToday : FFirstDate->Date();
        // Without the flag, setting the date would run ControlChanged here and again at the end of
        // the method.
        FLoading = true;
        FLastDate->SetDate(from.addMonths(12));
        FLoading = false;
    }
    ControlChanged(false);
}

// Describes the next three issues not yet made and counts the missed ones. With today 10 November
// and unissued dates of 5 October, 5 November, 5 December, 5 January and 5 February, the text
// starts with "Zaległe: 2." and lists the last three.
void TfrmRecurringTemplate::RefreshSchedule()
{
    const QString problem = FTemplate.Validate();
    // The problem is shown only once a source is chosen, so a new, still empty template does not
    // open with an error.
    if (!problem.isEmpty() && FTemplate.SourceInvoiceId != 0) {
        FSchedule->setText(problem);
        FSchedule->setToolTip(problem);
        return;
    }
    const TRecurringIssuedPeriods issued(FHistory);
    QStringList entries;
    int overdue = 0;
    for (const TRecurringOccurrence& o : S::FirstOccurrences(FTemplate, S::MaxOccurrences)) {
        // Issued periods are recognised by their start date and count neither as overdue nor as
        // upcoming.
        if (issued.IsPeriodIssued(FTemplate.Id, o.PeriodFrom))
            continue;
        // An issue dated today is upcoming, not overdue.
        if (o.IssueDate < FToday) {
            ++overdue;
            continue;
        }
        entries << Format(QStringLiteral("%s (%s)"), DateText(o.IssueDate),
                          S::PeriodText(FTemplate, o.PeriodFrom, o.PeriodTo));
        if (entries.size() == 3)
            break;
    }
    QString text = entries.isEmpty()
                       ? QStringLiteral("Brak kolejnych wystawień w harmonogramie.")
                       : QStringLiteral("Najbliższe wystawienia: ") + entries.join(QStringLiteral(", "))
                             + QLatin1Char('.');
    if (overdue > 0)
        text = Format(QStringLiteral("Zaległe: %d. "), overdue) + text;
    FSchedule->setText(text);
    FSchedule->setToolTip(text);
}

// The name with its tokens unexpanded. A missing or blank entry falls back to the name on the
// source invoice, so a line is not left unnamed merely because the template lacks an entry for it.
QString TfrmRecurringTemplate::LineTemplateName(const TInvoiceLine& line) const
{
    QString name;
    if (FindLineName(FTemplate.LineNames, line.LineNo, name) && !name.trimmed().isEmpty())
        return name;
    return line.Name;
}

// Rebuilds the rows from FSource and expands the tokens for one occurrence. For a nearest period
// of November 2026, "Hosting {okres}" is previewed as "Hosting listopad 2026".
void TfrmRecurringTemplate::RefreshLines()
{
    const TRecurringOccurrences schedule = S::FirstOccurrences(FTemplate, S::MaxOccurrences);
    // The first occurrence is the fallback for a schedule with no date from today on, such as one
    // that has ended; the tokens then still have a period to show.
    TRecurringOccurrence nearest = S::OccurrenceAt(FTemplate, 0);
    for (const TRecurringOccurrence& o : schedule)
        if (o.IssueDate >= FToday) {
            nearest = o;
            break;
        }
    QList<TLineRow> rows;
    for (const TInvoiceLine& line : FSource.Lines) {
        if (line.Before)
            continue;
        const QString name = LineTemplateName(line);
        // LineNo comes from the invoice and can differ from the row position, because the lines
        // marked Before are skipped.
        rows.append({int(rows.size()), line.LineNo, name, S::ApplyTokens(name, FTemplate, nearest)});
    }
    // The focus is kept across the refill. With row 4 focused and only two rows left it moves to
    // row 1, and a missing focus (-1) becomes row 0. The empty case is excluded because std::clamp
    // needs its upper bound not below the lower one.
    const int focused = GridFocusedRow(FLinesView);
    const bool loading = FLoading;
    FLoading = true;
    FLineColumns.FillList(FLinesView, rows);
    if (!rows.isEmpty())
        GridFocusRecord(FLinesView, std::clamp(focused, 0, int(rows.size()) - 1));
    // Restores the earlier value instead of writing false, so a caller that had set the flag keeps
    // it.
    FLoading = loading;
    // Called directly because the name may have changed while the focused row did not, in which
    // case the selection signal is not enough.
    LineFocusChanged();
}

void TfrmRecurringTemplate::LineFocusChanged()
{
    const int row = GridFocusedRow(FLinesView);
    FLineName->setText(row >= 0 ? GridGetValue(FLinesView, row, kLineNameColumn).toString() : QString());
}

// Filters the list read at opening and leaves FHistory whole, since RefreshSchedule needs all of
// it to recognise issued periods.
void TfrmRecurringTemplate::RefreshHistory()
{
    const TAppDateRange range = FHistoryDates->Range();
    TRecurringHistory shown;
    for (const TRecurringHistoryItem& h : FHistory)
        if (range.Contains(HistoryDate(h)))
            shown.append(h);
    FHistoryColumns.FillList(FHistoryView, shown);
}

// Returns false and leaves the template unchanged when the window is read-only, the index is out
// of range or the invoice is refused.
bool TfrmRecurringTemplate::SelectSource(int index)
{
    if (!FCanEdit || index < 0 || index >= FSources.size())
        return false;
    const TInvoiceListItem source = FSources[index];
    // Checked again on selection, because the list was read at opening and the invoice may have
    // changed since.
    const QString problem = FRepository->SourceProblem(source.Id);
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }
    // Brings the typed name into FTemplate first; the test below would otherwise not see the
    // field's current text and could replace it.
    ApplyControls();
    const TRecurringTemplate derived = TRecurringTemplate::FromSourceInvoice(FRepository->Invoices().Load(source.Id));
    FTemplate.SourceInvoiceId = source.Id;
    // Line names are matched by line number, so the names kept for the previous invoice have no
    // meaning for this one and are replaced as a whole.
    FTemplate.LineNames = derived.LineNames;
    if (FTemplate.Name.isEmpty())
        FTemplate.Name = derived.Name;
    ReadSource();
    FLoading = true;
    FSourceCombo->setCurrentIndex(index);
    FName->setText(FTemplate.Name);
    FLoading = false;
    RefreshLines();
    RefreshSchedule();
    SetStatus(Format(QStringLiteral("Faktura wzorcowa %s - nazwy pozycji z tej faktury (miesiąc i rok zamienione na "
                                    "{okres})."),
                     source.Number));
    return true;
}

// index is a grid row, not a line number. Blank names are refused, in line with LineTemplateName,
// which treats a blank entry as none.
bool TfrmRecurringTemplate::SetLineName(int index, const QString& name)
{
    if (!FCanEdit || index < 0 || index >= GridRowCount(FLinesView))
        return false;
    if (name.trimmed().isEmpty()) {
        SetStatus(QStringLiteral("Podaj nazwę pozycji."), true);
        return false;
    }
    const int lineNo = GridGetValue(FLinesView, index, kLineNoColumn).toInt();
    ApplyControls();
    bool found = false;
    for (TRecurringLineName& entry : FTemplate.LineNames)
        if (entry.LineNo == lineNo) {
            entry.Name = name.trimmed();
            found = true;
        }
    // The template may have no entry for a line whose name came from the invoice, so one is added.
    if (!found)
        AddLineName(FTemplate.LineNames, {lineNo, name.trimmed()});
    RefreshLines();
    // The refill restores the row focused before, which need not be the one renamed when index was
    // passed by a caller.
    GridFocusRecord(FLinesView, index);
    SetStatus(QString());
    return true;
}

// Works on a copy, so a failed save leaves FTemplate as it was. On success the copy is taken back
// with whatever the repository set in it, including the id returned through SavedId.
bool TfrmRecurringTemplate::Save()
{
    if (!FCanEdit)
        return false;
    ApplyControls();
    try {
        TRecurringTemplate saved = FTemplate;
        FRepository->Save(saved, FUserName);
        FTemplate = saved;
        FSavedId = saved.Id;
        return true;
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
}

} // namespace vendaro
