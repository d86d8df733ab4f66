/*
 * Lists the registered demands and notes, prints a stored one again and cancels one after a
 * confirmation. Initialize must supply the repository before anything else is called; it loads
 * FRecords, and the grid shows those records. Both buttons turn the focused row into an index into
 * FRecords and pass it to Reprint or CancelDocument, which check it again. A successful
 * cancellation reloads the whole list, so indexes from before it are no longer valid.
 */
#include "windows/settlements/DebtLettersForm.h"

#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"

#include <QBoxLayout>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Rejestr wezwań i not");
const QString kChoose = QStringLiteral("Wybierz dokument na liście.");

} // namespace

TfrmDebtLetters::TfrmDebtLetters(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmDebtLetters"));
    resize(1100, 520);
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    AddButton("btnReprint", buttons, QStringLiteral("Drukuj ponownie"), aiPrint, [this] { Reprint(FocusedIndex()); });
    AddButton("btnCancelDocument", buttons, QStringLiteral("Anuluj dokument"), aiCancel,
              [this] { CancelDocument(FocusedIndex()); });
    buttons->BoxLayout()->addStretch(1);
    FView = AddGrid("grdDebtLetters", Body(), 400);
    GridPrepareView(FView);
    using TItem = TDebtLetterRecord;
    // Kept as a member because LoadList refills the grid through it after every load.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Data"), &TItem::DocumentDate, 80);
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 140, [](const TItem& r) { return DebtLetterKindCaption(r.Kind); });
    columns.Add(QStringLiteral("Numer"), &TItem::Number, 100);
    columns.Add(QStringLiteral("Dłużnik"), &TItem::DebtorName, 220);
    columns.Add(QStringLiteral("NIP"), gvtString, 95, [](const TItem& r) { return VatIdText(QString(), r.DebtorTaxId); });
    columns.Add(QStringLiteral("Należność"), &TItem::Outstanding, 100).Format = amount;
    columns.Add(QStringLiteral("Odsetki"), &TItem::Interest, 90).Format = amount;
    columns.Add(QStringLiteral("Rekompensata"), &TItem::Compensation, 90).Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 50);
    columns.Add(QStringLiteral("Stan"), gvtString, 80, [](const TItem& r) {
        return r.Cancelled ? QStringLiteral("anulowany") : QStringLiteral("wystawiony");
    });
    columns.Add(QStringLiteral("Wystawił"), &TItem::CreatedBy, 80);
    columns.CreateColumns(FView);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Printer and Confirm are replaceable members: Reprint and CancelDocument reach the user only
    // through them and the status line, so other code can supply its own output and answer.
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    Confirm = [](const QString& question) {
        return AskConfirmation(question, kTitle, false, QStringLiteral("Anuluj dokument"));
    };
}

TfrmDebtLetters::~TfrmDebtLetters() = default;

void TfrmDebtLetters::Execute(TDebtLetterRepository* repository, const QString& user)
{
    TfrmDebtLetters form;
    form.Initialize(repository, user);
    RunModal(form);
}

void TfrmDebtLetters::Initialize(TDebtLetterRepository* repository, const QString& user)
{
    // A missing repository is a programming error and throws, unlike read failures, which LoadList
    // turns into a status text.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Rejestr wezwań i not wymaga repozytorium."));
    FRepository = repository;
    FUser = user;
    LoadList();
}

void TfrmDebtLetters::LoadList()
{
    // Remembers the failure, because afterwards the list is empty either way and the hint about an
    // empty register would overwrite the error message.
    bool failed = false;
    try {
        FRecords = FRepository->List();
    } catch (const std::exception& e) {
        FRecords.clear();
        SetStatus(ExceptionText(e), true);
        failed = true;
    }
    // Also runs after a failed read, so the grid is emptied together with FRecords and no row
    // points to a missing record.
    FColumns->FillList(FView, FRecords);
    if (!failed && FRecords.isEmpty())
        SetStatus(QStringLiteral("Rejestr jest pusty - dokument trafia do rejestru przy wydruku wezwania albo noty."));
}

// Takes the grid row directly as an index into FRecords, which holds only while the grid keeps the
// order of that list. With no usable row it gives -1, which both actions answer with the prompt to
// choose a document.
int TfrmDebtLetters::FocusedIndex() const
{
    const int row = GridFocusedRow(FView);
    return IsRecord(row) ? row : -1;
}

// Prints the document loaded from the register by its id, without computing the letter again.
// Cancelled entries are accepted as well.
bool TfrmDebtLetters::Reprint(int index)
{
    if (!IsRecord(index)) {
        SetStatus(kChoose, true);
        return false;
    }
    try {
        Printer(FRepository->LoadDocument(FRecords[index].Id));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmDebtLetters::CancelDocument(int index)
{
    if (!IsRecord(index)) {
        SetStatus(kChoose, true);
        return false;
    }
    // A copy, not a reference: LoadList replaces FRecords below, and the final message still needs
    // this record's number.
    const TDebtLetterRecord record = FRecords[index];
    const QString caption = DebtLetterKindCaption(record.Kind);
    // Tested before the question, so the user is not asked to confirm something that cannot be
    // done.
    if (record.Cancelled) {
        SetStatus(Format("%s %s jest już anulowany.", caption, record.Number), true);
        return false;
    }
    // Only an interest note gets the extra clause, since cancelling it frees its interest to be
    // charged again; for a demand the placeholder is filled with nothing.
    const QString tail = record.Kind == dlkInterestNote
                             ? QStringLiteral(", a odsetki z noty będzie można naliczyć ponownie")
                             : QString();
    if (!Confirm(Format("Anulować %s %s dla %s? Dokument zostanie w rejestrze jako anulowany%s.", caption,
                        record.Number, record.DebtorName, tail)))
        return false;
    try {
        FRepository->Cancel(record.Id, FUser);
        // Reloading shows the entry's new state. It comes before the success message because
        // LoadList may write to the status line itself.
        LoadList();
        SetStatus(Format("Anulowano: %s %s.", caption, record.Number));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
