/*
 * Lists a user's unfinished working copies of documents in a modal grid and hands the focused one
 * to callbacks that open or discard it. LoadDrafts reads the list into FDrafts and fills the grid
 * from it, so a row number is also an index into that vector, and SelectedIndex, OpenDraft and
 * DiscardDraft work with it. Every opening attempt that ends without a foreign exception, and
 * every successful discard, reloads the list, after which older indexes no longer count. The
 * reload may write to the status line, so both actions set their own text after it.
 */
#include "windows/sales/PendingDraftsForm.h"

#include "base/Format.h"
#include "core/drafts/DocumentDrafts.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vendaro {

bool TfrmPendingDrafts::HasPending(TDbConnection* connection, const TDocumentDraftOwner& owner)
{
    // Runs the same query as LoadDrafts, so true means the window would have at least one row if
    // it were opened now.
    return !TDocumentDrafts::ListForUser(connection, owner).empty();
}

void TfrmPendingDrafts::Execute(TDbConnection* connection, const TDocumentDraftOwner& owner,
                                TPendingDraftOpenFunc onOpen, TPendingDraftDiscardProc onDiscard,
                                TPendingDraftTypeNameFunc onTypeName)
{
    TfrmPendingDrafts form(nullptr, connection, owner);
    form.SetOnOpen(std::move(onOpen));
    form.SetOnDiscard(std::move(onDiscard));
    form.SetOnTypeName(std::move(onTypeName));
    // Comes after the callbacks: SetOnTypeName does not refresh the grid, and without it TypeName
    // shows bare type codes. With nothing loaded yet, 0 ends up focusing the first row.
    form.LoadDrafts(0);
    RunModal(form);
}

TfrmPendingDrafts::TfrmPendingDrafts(QWidget* owner, TDbConnection* connection, const TDocumentDraftOwner& draftOwner)
    : TAppCodeForm(owner, QStringLiteral("Niezakończone dokumenty")), FConnection(connection), FDraftOwner(draftOwner)
{
    setWindowTitle(QStringLiteral("Niezakończone dokumenty"));
    AddLabel("lblExplanation", Body(),
             QStringLiteral("Dokumenty, których edycji nie zakończono (np. po zamknięciu programu lub utracie "
                            "połączenia). Otwórz, aby dokończyć zmiany, albo odrzuć je - dokument zostanie bez zmian."),
             true);
    TAppGroup* buttons = AddPanel("pnButtons", Body(), ldHorizontal);
    FOpenButton = AddButton("btnOpen", buttons, QStringLiteral("Otwórz"), aiEdit, [this] { OpenDraft(SelectedIndex()); });
    FDiscardButton =
        AddButton("btnDiscard", buttons, QStringLiteral("Odrzuć zmiany"), aiDelete, [this] { DiscardClick(); });
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AddItem(buttons, filler, QString(), ahClient);
    FView = AddGrid("grdDrafts", Body(), 260);
    Body()->SetControlStretch(FView, 1);
    GridPrepareView(FView);
    TAppGridTable::Find(FView)->SetGroupByBoxVisible(false);
    using TItem = TDocumentDraftInfo;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The record's place in the list.
    columns.Add(QStringLiteral("Indeks"), gvtInteger, 40, [this](const TItem& draft) {
        // Gives the row number only for a reference to an element of FDrafts itself, for example 2
        // for the third one; with a copy of the record the subtraction would be meaningless.
        return int(&draft - FDrafts.data());
    }).Hidden = true;
    columns.Add(QStringLiteral("Dokument"), gvtString, 340, [](const TItem& draft) {
        // A caption of spaces alone counts as missing, and the type code stands in for it.
        return draft.Caption.trimmed().isEmpty() ? draft.DocumentType : draft.Caption;
    });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 140, [this](const TItem& draft) { return TypeName(draft.DocumentType); });
    columns.Add(QStringLiteral("Rozpoczęto"), gvtDateTime, 120, [](const TItem& draft) { return QVariant(draft.Started); });
    columns.Add(QStringLiteral("Ostatnia zmiana"), gvtDateTime, 120,
                [](const TItem& draft) { return QVariant(draft.Modified); });
    columns.Add(QStringLiteral("Stanowisko"), &TItem::Station, 120);
    columns.CreateColumns(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { OpenDraft(SelectedIndex()); });
    // A Qt view gets a new selection model when its model is set, so the connection is made after
    // the columns have been created.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FView->installEventFilter(this);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    // Auto-default buttons of a Qt dialog react to Enter, which here belongs to the grid. The loop
    // finds only buttons that already exist, so it has to follow the last one added.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    resize(900, 420);
    UpdateButtons();
}

bool TfrmPendingDrafts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The key is consumed even when no row is focused and OpenDraft refuses, so Enter
            // never travels on from the grid.
            OpenDraft(SelectedIndex());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

QString TfrmPendingDrafts::TypeName(const QString& code) const { return FOnTypeName ? FOnTypeName(code) : code; }

int TfrmPendingDrafts::SelectedIndex() const
{
    // A focused row without an element in FDrafts becomes -1, so any result of 0 or more can be
    // used as an index.
    const int index = GridFocusedRow(FView);
    return index >= 0 && index < int(FDrafts.size()) ? index : -1;
}

// A selectId of 0 keeps the focused draft, found again by its Id and not by its row. With Ids 4,
// 9, 7 and 9 focused, a reload giving 9, 4, 7 moves the focus to row 0; if 9 is gone, the first
// row is focused. The Id must be taken before FDrafts is replaced.
void TfrmPendingDrafts::LoadDrafts(int selectId)
{
    if (selectId == 0) {
        const int index = SelectedIndex();
        selectId = index >= 0 ? FDrafts[index].Id : 0;
    }
    FDrafts = TDocumentDrafts::ListForUser(FConnection, FDraftOwner);
    FColumns->Fill(FView, FDrafts);
    int focus = -1;
    for (int row = 0; row < int(FDrafts.size()) && selectId != 0; ++row)
        if (FDrafts[size_t(row)].Id == selectId) {
            focus = row;
            break;
        }
    if (focus < 0 && !FDrafts.empty())
        focus = 0;
    if (focus >= 0)
        GridFocusRecord(FView, focus);
    // A list with rows leaves the status text as it was; callers that have something to say write
    // it after this method.
    if (FDrafts.empty())
        SetStatus(QStringLiteral("Brak niezakończonych dokumentów."));
    UpdateButtons();
}

void TfrmPendingDrafts::UpdateButtons()
{
    const bool selected = SelectedIndex() >= 0;
    FOpenButton->setEnabled(selected && bool(FOnOpen));
    FDiscardButton->setEnabled(selected && bool(FOnDiscard));
}

bool TfrmPendingDrafts::OpenDraft(int index)
{
    if (index < 0 || index >= int(FDrafts.size()) || !FOnOpen)
        return false;
    // A copy, so that the callback's argument stays valid even if FDrafts is reloaded while it
    // runs.
    const TDocumentDraftInfo draft = FDrafts[index];
    bool opened = false;
    try {
        // False means that this type cannot be opened, while EDocumentDraftError brings its own
        // text. Any other exception leaves the method before the reload.
        opened = FOnOpen(draft);
        if (opened)
            SetStatus(QString());
        else
            SetStatus(Format(QStringLiteral("Nie można otworzyć dokumentu rodzaju „%s”."), TypeName(draft.DocumentType)),
                      true);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
        opened = false;
    }
    const QString status = StatusText();
    const bool error = StatusIsError();
    // Reloads after a failed opening too. A successful one has emptied the status, so the note
    // about an empty list can then stay visible.
    LoadDrafts(0);
    // The reload's own note must not hide what the opening said.
    if (!status.isEmpty())
        SetStatus(status, error);
    return opened;
}

bool TfrmPendingDrafts::DiscardClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return false;
    if (!AskConfirmation(Format(QStringLiteral("Odrzucić niezapisane zmiany: %s?"), FDrafts[index].Caption) +
                             QStringLiteral("\nDokument zostanie bez zmian."),
                         QStringLiteral("Niezakończone dokumenty"), false, QStringLiteral("Odrzuć zmiany")))
        return false;
    return DiscardDraft(index);
}

bool TfrmPendingDrafts::DiscardDraft(int index)
{
    if (index < 0 || index >= int(FDrafts.size()) || !FOnDiscard)
        return false;
    const TDocumentDraftInfo draft = FDrafts[index];
    try {
        // When this throws EDocumentDraftError, the list and its focus stay as they are; the
        // reload comes only after a completed discard.
        FOnDiscard(draft);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadDrafts(0);
    // Written after the reload, so discarding the last draft shows this text and not the note
    // about an empty list. It reads the copy, because the reload has replaced the record in
    // FDrafts.
    SetStatus(Format(QStringLiteral("Odrzucono zmiany: %s."), draft.Caption));
    return true;
}

// Defined here because the header only declares TGridBinding, and the unique_ptr needs the
// complete type to delete it.
TfrmPendingDrafts::~TfrmPendingDrafts() = default;

} // namespace vendaro
