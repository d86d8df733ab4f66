/*
 * Lists a company's other revenues of one year and lets the user add, edit and delete them.
 * LoadRevenues fills the grid from two sources: the stored documents first, then the ledger
 * entries that have no document. A row number below the size of FRevenues is therefore also an
 * index into it, and the other methods rely on this. Each change goes through the editor or the
 * repository, then reloads the list and puts the focus back. FUpdating is raised while code moves
 * the year or the focus, so that the signals do not start a second load or an early refresh of the
 * buttons.
 */
#include "windows/ledger/OtherRevenuesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/OtherRevenueForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Pozostałe przychody");

// Enter on the grid opens the focused row, and is swallowed.
class TOpenRowFilter : public QObject {
public:
    TOpenRowFilter(QObject* parent, std::function<void()> action) : QObject(parent), FAction(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; with
            // Ctrl, Shift or Alt the key goes on to the grid as usual.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                FAction();
                // Without this the key would go on to the grid and could reach the dialog's
                // default button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FAction;
};

} // namespace

TfrmOtherRevenues::TfrmOtherRevenues(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmOtherRevenues"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1000, 560);
    SetDesignMinimumWidth(this, 700);
    SetDesignMinimumHeight(this, 400);
    FToday = Clock::Today();
    // The lambda reads the repository, the company and the right when it is called, so it can be
    // set here, before Initialize fills them.
    FEditor = [this](TOtherRevenue& revenue) {
        return TfrmOtherRevenue::Execute(FRepository, revenue, FCompany, FCanEdit);
    };

    TAppGroup* list = AddGroup("grpRevenues", Body(), QStringLiteral("Dowody przychodów"));
    Body()->SetControlStretch(list, 1);
    TAppGroup* tools = AddPanel("pnlTools", list, ldHorizontal);
    seYear = AddItem(tools, new QSpinBox(this), QStringLiteral("Rok:"));
    seYear->setObjectName(QStringLiteral("seYear"));
    seYear->setRange(2000, 2100);
    SetDesignFixedWidth(seYear, 80);
    btnAdd = AddButton("btnAdd", tools, QStringLiteral("Dodaj"), aiAdd, [this] { AddRevenue(); }, 100);
    btnEdit = AddButton("btnEdit", tools, QStringLiteral("Edytuj"), aiEdit, [this] { EditRevenue(SelectedIndex()); }, 100);
    btnDelete = AddButton("btnDelete", tools, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClick(); }, 100);
    // Push buttons in a dialog are auto-default at first, so Enter in the year or search field
    // could press one of them.
    for (QPushButton* button : {btnAdd, btnEdit, btnDelete})
        button->setAutoDefault(false);

    tvRevenues = AddGrid("grdRevenues", list, 300);
    FColumns.Add(QStringLiteral("Data"), &TOtherRevenueRow::Date, 90);
    FColumns.Add(QStringLiteral("Numer dowodu"), &TOtherRevenueRow::DocumentNo, 120);
    FColumns.Add(QStringLiteral("Rodzaj"), &TOtherRevenueRow::Kind, 240);
    FColumns.Add(QStringLiteral("Opis zdarzenia"), &TOtherRevenueRow::Description, 250);
    FColumns.Add(QStringLiteral("Płatnik"), &TOtherRevenueRow::Payer, 150);
    FColumns.Add(QStringLiteral("Kwota"), &TOtherRevenueRow::Amount, 110).Format = QStringLiteral(",0.00 \"zł\"");
    FColumns.CreateColumns(tvRevenues);
    if (TAppGridTable* table = TAppGridTable::Ensure(tvRevenues)) {
        table->SetEmptyText(QStringLiteral("Brak dowodów w wybranym roku - dodaj przychód przyciskiem Dodaj."));
        table->SetColumnAutoWidth(true);
    }
    tvRevenues->setSelectionMode(QAbstractItemView::SingleSelection);
    tvRevenues->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvRevenues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // While the grid is being filled the current row and the lists may not agree; SelectRevenue
    // refreshes the buttons once they do.
    connect(tvRevenues->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(tvRevenues, &QAbstractItemView::doubleClicked, this, [this] { OpenFocusedRow(); });
    // The filter belongs to the form and is deleted with it; Enter and a double click take the
    // same path.
    tvRevenues->installEventFilter(new TOpenRowFilter(this, [this] { OpenFocusedRow(); }));
    FSearch = new TAppGridSearch(this, tools, {tvRevenues}, 200);
    tools->BoxLayout()->addStretch(1);

    lblSummary = AddLabel("lblSummary", list, QString(), true);
    lblSummary->setWordWrap(true);
    // Runs for a year chosen by the user; code that sets the year raises FUpdating and loads the
    // list itself.
    connect(seYear, &QSpinBox::valueChanged, this, [this] {
        if (!FUpdating)
            LoadRevenues(0);
    });

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    SetTitle(kTitle, QApplication::applicationDisplayName());
    SetStatus(QString());
    UpdateButtons();
    ApplyWindowScale(this);
}

// Returns nothing, as each addition, edit and deletion is stored at once and closing the window
// has nothing left to confirm.
void TfrmOtherRevenues::Execute(TOtherRevenueRepository* repository, const TCompany& company, bool canEdit)
{
    InitializeAppTheme();
    TfrmOtherRevenues form;
    form.Initialize(repository, company, canEdit);
    RunModal(form);
}

void TfrmOtherRevenues::Initialize(TOtherRevenueRepository* repository, const TCompany& company, bool canEdit)
{
    FRepository = repository;
    FCompany = company;
    FCanEdit = canEdit;
    SetTitle(kTitle, Format("%s (NIP %s) - przychody bez VAT: odszkodowania, ubezpieczenia, dotacje, odsetki",
                            company.ShortName, company.FormattedNip()));
    {
        // The signal is held back and the list loaded explicitly below: setValue stays silent when
        // the year is already the same, and would load twice when it is not.
        const QScopedValueRollback<bool> updating(FUpdating, true);
        seYear->setValue(FToday.year());
    }
    LoadRevenues(0);
}

// Gives the index of the focused document, or -1 for no focus and for a ledger entry. With 3
// documents and 2 entries, rows 0 to 2 return themselves while rows 3 and 4 return -1.
int TfrmOtherRevenues::SelectedIndex() const
{
    const int index = GridFocusedRecordIndex(tvRevenues);
    return index >= 0 && index < FRevenues.size() ? index : -1;
}

// Reads the chosen year again and rebuilds the rows. A selectId of 0 means keeping the document
// focused now; any other value is the Id to focus after loading.
void TfrmOtherRevenues::LoadRevenues(int selectId)
{
    if (selectId == 0) {
        // Must be read before FRevenues is replaced, because the focused row still refers to the
        // old list.
        const int selected = SelectedIndex();
        selectId = selected >= 0 ? FRevenues[selected].Id : 0;
    }
    const int year = seYear->value();
    FRevenues = FRepository && year >= 1901
                    ? FRepository->GetRevenues(FCompany.Id, QDate(year, 1, 1), QDate(year, 12, 31))
                    : TOtherRevenueArray();
    // The source of ledger entries is optional; without it the grid holds documents only.
    FLedgerRows = FLedgerRevenues && year >= 1901 ? FLedgerRevenues(year) : TLedgerEntryArray();
    FRows.clear();
    FRows.reserve(size_t(FRevenues.size() + FLedgerRows.size()));
    // Documents have to be added before the ledger entries, or SelectedIndex would return the
    // wrong record.
    for (const TOtherRevenue& r : std::as_const(FRevenues))
        FRows.push_back({r.RevenueDate, r.DocumentNo, OtherRevenueKindText(r.Kind), r.Description, r.Payer, r.Amount});
    for (const TLedgerEntry& e : std::as_const(FLedgerRows))
        FRows.push_back({e.EventDate, e.DocumentNo, QStringLiteral("Zapis w KPiR"), e.Description, e.ContractorName,
                         e.OtherRevenue});
    {
        const QScopedValueRollback<bool> updating(FUpdating, true);
        FColumns.Fill(tvRevenues, FRows);
    }
    // An Id that is gone, for instance deleted or of another year, falls back to the first
    // document. With no documents the index stays -1 and no row is focused, even when ledger
    // entries are listed.
    int index = IndexOfOtherRevenue(FRevenues, selectId);
    if (index < 0 && !FRevenues.isEmpty())
        index = 0;
    SelectRevenue(index);
    ShowSummary();
}

// Focuses the row, or clears the focus for an index outside the rows. The signal is held back
// while focusing, so the buttons are refreshed explicitly at the end.
void TfrmOtherRevenues::SelectRevenue(int index)
{
    if (index >= 0 && index < int(FRows.size())) {
        const QScopedValueRollback<bool> updating(FUpdating, true);
        if (TAppGridTable* table = TAppGridTable::Find(tvRevenues))
            table->FocusRecord(index);
    } else {
        tvRevenues->setCurrentIndex(QModelIndex());
    }
    UpdateButtons();
}

void TfrmOtherRevenues::ShowSummary()
{
    const Money documents = OtherRevenuesTotal(FRevenues);
    Money ledger;
    for (const TLedgerEntry& e : std::as_const(FLedgerRows))
        ledger += e.OtherRevenue;
    // Left empty when there are no such entries. With documents of 1 000 zł and entries of 250 zł
    // it reports 250 for the entries and 1 250 for both.
    const QString ledgerPart =
        FLedgerRows.isEmpty()
            ? QString()
            : Format(" Zapisy w KPiR bez dowodu (np. z poprzedniego programu): %d, razem %s; łącznie %s.",
                     int(FLedgerRows.size()), OtherRevenueMoneyText(ledger), OtherRevenueMoneyText(documents + ledger));
    const int year = seYear->value();
    QString text;
    if (!FRevenues.isEmpty())
        text = Format("Dowodów w %d r.: %d, razem %s (KPiR - pozostałe przychody, bez VAT).", year,
                      int(FRevenues.size()), OtherRevenueMoneyText(documents));
    else
        text = Format("Brak %s w %d r. - dodaj dowód przyciskiem Dodaj (np. odszkodowanie z ubezpieczenia).",
                      ledgerPart.isEmpty() ? QStringLiteral("pozostałych przychodów")
                                           : QStringLiteral("dowodów pozostałych przychodów"),
                      year);
    lblSummary->setText(text + ledgerPart);
    SetTextColor(lblSummary, ThemeTextColor());
}

void TfrmOtherRevenues::UpdateButtons()
{
    const bool document = SelectedIndex() >= 0;
    SetControlEnabled(btnAdd, FCanEdit && FRepository);
    // Open without the edit right too, since the editor then shows the document with saving
    // disabled.
    SetControlEnabled(btnEdit, document);
    SetControlEnabled(btnDelete, FCanEdit && document);
}

void TfrmOtherRevenues::OpenFocusedRow()
{
    const int row = GridFocusedRecordIndex(tvRevenues);
    // Rows from FRevenues.size() on are ledger entries, which have no document to open; the user
    // is told where to change them. With nothing focused the row is negative, fails this test, and
    // the method ends without doing anything.
    if (row >= FRevenues.size() && row < int(FRows.size())) {
        SetStatus(QStringLiteral("Zapis w KPiR bez dowodu pozostałego przychodu (np. z poprzedniego programu) - zmiana w "
                                 "oknie Księga przychodów i rozchodów."));
        return;
    }
    if (SelectedIndex() >= 0)
        EditRevenue(SelectedIndex());
}

// Shows the stored record in the list. If its date lies in another year the list moves there: a
// document saved with 30.12.2025 from the 2026 list switches the year to 2025, as it would
// otherwise vanish from sight. The message is a format with one place for the document number.
void TfrmOtherRevenues::AfterSave(const TOtherRevenue& stored, const char* message)
{
    if (stored.RevenueDate.isValid() && stored.RevenueDate.year() != seYear->value()) {
        const QScopedValueRollback<bool> updating(FUpdating, true);
        seYear->setValue(stored.RevenueDate.year());
    }
    LoadRevenues(stored.Id);
    SetStatus(Format(message, stored.DocumentNo));
}

bool TfrmOtherRevenues::AddRevenue()
{
    if (!FCanEdit || !FRepository || !FEditor)
        return false;
    const int year = seYear->value();
    // The current year gets today's date, another year its 1 January, so the new document starts
    // in the year on view.
    const QDate date = year == FToday.year() ? FToday : QDate(year, 1, 1);
    TOtherRevenue revenue = NewOtherRevenue(FCompany.Id, date);
    if (!FEditor(revenue))
        return false;
    AfterSave(revenue, "Dodano przychód %s.");
    return true;
}

// Does not ask for the edit right, because the same path serves viewing; the editor receives the
// right and refuses to save without it.
bool TfrmOtherRevenues::EditRevenue(int index)
{
    if (index < 0 || index >= FRevenues.size() || !FEditor)
        return false;
    // A copy, so an edit that is given up leaves the list untouched.
    TOtherRevenue revenue = FRevenues[index];
    if (!FEditor(revenue))
        return false;
    AfterSave(revenue, "Zapisano przychód %s.");
    return true;
}

void TfrmOtherRevenues::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0 || FRevenues[index].Id == 0)
        return;
    if (AskConfirmation(Format("Usunąć przychód %s?", OtherRevenueCaption(FRevenues[index])), kTitle, false,
                        QStringLiteral("Usuń")))
        DeleteRevenue(index);
}

// Asks nothing; the confirmation is the work of DeleteClick. The right and the index are checked
// here again for direct calls, and a refusal by the repository leaves the list as it was.
bool TfrmOtherRevenues::DeleteRevenue(int index)
{
    if (!FCanEdit || !FRepository || index < 0 || index >= FRevenues.size())
        return false;
    // Copied because LoadRevenues replaces the list before the message uses the number.
    const TOtherRevenue revenue = FRevenues[index];
    try {
        FRepository->Delete(revenue.Id);
    } catch (const EOtherRevenueError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // If the deleted document had the focus, its Id is no longer found and the first document is
    // focused instead.
    LoadRevenues(0);
    SetStatus(Format("Usunięto przychód %s.", revenue.DocumentNo));
    return true;
}

void TfrmOtherRevenues::SetStatus(const QString& text, bool isError)
{
    TAppCodeForm::SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

QString TfrmOtherRevenues::SummaryText() const { return lblSummary->text(); }

// The summary and the status have colours set by hand, so both are written again in the new theme;
// the rows are not reloaded.
void TfrmOtherRevenues::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ShowSummary();
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
