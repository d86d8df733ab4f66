/*
 * Lists the bank file layouts and lets the user add, change, copy and delete them. FFormats holds
 * the loaded formats behind the grid rows, and LoadFormats refills both from the repository. Each
 * successful action reloads the list, so the rows show what was stored. Editing and the delete
 * question go through the function members EditFormat and Confirm, which the constructor sets to
 * the real windows. The actions test rights and selection themselves, as they can be started from
 * the buttons, by double click or from the grid's events.
 */
#include "windows/transfers/TransferFormatsForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferService.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/transfers/CompanyAccountForm.h"
#include "windows/transfers/TransferFormatForm.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace vendaro {

namespace {


const QString kTitle = QStringLiteral("Formaty plików przelewów");

} // namespace

TfrmTransferFormats::TfrmTransferFormats(QWidget* owner)
    : TAppCodeForm(owner, kTitle,
                   QStringLiteral("Układ pliku dla banku definiowany mnemonikami - formaty wbudowane można "
                                  "skopiować i zmienić"))
{
    setObjectName(QStringLiteral("frmTransferFormats"));
    setWindowTitle(kTitle);
    resize(900, 460);

    TAppGroup* group = AddGroup("grpFormats", Body(), QStringLiteral("Formaty plików"));
    FView = AddGrid("grdFormats", group, 260);
    GridPrepareView(FView);
    TAppGridTable::Find(FView)->SetEmptyText(QStringLiteral("Brak formatów plików."));
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TTransferFileFormat;
    // Kept as a member, because LoadFormats fills the grid through the same binding every time.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Nazwa"), &TItem::Name, 200);
    columns.Add(QStringLiteral("Rozszerzenie"), &TItem::FileExtension, 80);
    columns.Add(QStringLiteral("Kodowanie"), gvtString, 110, [](const TItem& f) { return TransferEncodingText(f.Encoding); });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 90, [](const TItem& f) {
        return f.BuiltIn ? QStringLiteral("wbudowany") : QStringLiteral("użytkownika");
    });
    columns.Add(QStringLiteral("Aktywny"), gvtString, 60,
                [](const TItem& f) { return f.Active ? QStringLiteral("tak") : QStringLiteral("nie"); });
    columns.Add(QStringLiteral("Opis"), &TItem::Description, 260);
    columns.CreateColumns(FView);
    ApplyPlainTransferList(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditSelected(); });
    // What may be done depends on the focused row, for example a built-in format cannot be
    // deleted, so the buttons are set anew when the focus moves.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FView->installEventFilter(this);

    TAppGroup* buttons = AddPanel("pnlFormatButtons", group, ldHorizontal);
    btnAdd = TAppCodeForm::AddButton("btnAdd", buttons, QStringLiteral("Nowy"), aiAdd, [this] { AddFormat(); });
    btnEdit = TAppCodeForm::AddButton("btnEdit", buttons, QStringLiteral("Zmień"), aiEdit, [this] { EditSelected(); },
                                      120);
    btnCopy = TAppCodeForm::AddButton("btnCopy", buttons, QStringLiteral("Kopiuj"), aiDefault, [this] { CopySelected(); });
    btnDelete =
        TAppCodeForm::AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelected(); });
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    // In a dialog an auto-default button can be pressed by Enter while the focus is elsewhere.
    // Turning this off leaves Enter to the list.
    for (QPushButton* button : {btnAdd, btnEdit, btnCopy, btnDelete, btnClose})
        button->setAutoDefault(false);

    // The lambda reads the service, company and ids through this when it is called, so it can be
    // set here, before Initialize supplies them.
    EditFormat = [this](TTransferFileFormat& format, bool readOnly) {
        return TfrmTransferFormat::Execute(FService, format, readOnly, FCompanyId, FIds, this);
    };
    Confirm = [](const QString& question) { return AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")); };
    SetStatus(QString());
    UpdateButtons();
}

TfrmTransferFormats::~TfrmTransferFormats() = default;

// The result of the modal run is not needed: every change has been stored by the time the window
// closes.
void TfrmTransferFormats::Execute(TTransferService* service, int companyId, const QList<int>& ids, bool canEdit,
                                  QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTransferFormats>(owner ? owner : AppMainWindow());
    form->Initialize(service, companyId, ids, canEdit);
    RunModal(*form);
}

void TfrmTransferFormats::Initialize(TTransferService* service, int companyId, const QList<int>& ids, bool canEdit)
{
    FService = service;
    FCompanyId = companyId;
    FIds = ids;
    FCanEdit = canEdit;
    // Cleared before loading, since LoadFormats may put an error message there.
    SetStatus(QString());
    LoadFormats(0);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Brak uprawnień do zmian - tylko podgląd formatów."));
}

void TfrmTransferFormats::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

void TfrmTransferFormats::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetStatus(StatusText(), StatusIsError());
}

QWidget* TfrmTransferFormats::InitialFocusControl() const { return FView; }

// Reloads the list and focuses the format with the given id; 0 asks for no particular one and
// leaves the first row focused. If reading fails, the list is shown empty with the error in the
// status line.
void TfrmTransferFormats::LoadFormats(int selectId)
{
    FFormats.clear();
    if (FService && FService->Repository()) {
        try {
            FFormats = FService->Repository()->GetFormats(false);
        } catch (const std::exception& e) {
            FFormats.clear();
            SetStatus(QStringLiteral("Nie można wczytać formatów: ") + ExceptionText(e), true);
        }
    }
    FColumns->FillList(FView, FFormats);
    TAppGridTable* table = TAppGridTable::Find(FView);
    if (!FFormats.isEmpty())
        table->FocusRecord(0);
    if (selectId != 0)
        SelectFormat(selectId);
    // Needed for an empty list as well, where no row gets the focus and the buttons must still be
    // set.
    UpdateButtons();
}

bool TfrmTransferFormats::SelectFormat(int id)
{
    const bool found = GridFocusRecord(FView, IndexOfTransferFormatId(FFormats, id));
    UpdateButtons();
    return found;
}

// Takes the item from FFormats by the focused row, so the list and the grid must be filled
// together, as LoadFormats does.
bool TfrmTransferFormats::SelectedFormat(TTransferFileFormat& format) const
{
    return GridFocusedItem(FView, FFormats, format);
}

// Tries names until one is not among the loaded formats. For "Bank" the first try is "Bank
// (kopia)"; if that exists, "Bank (kopia 2)" follows, then "Bank (kopia 3)". The first copy has no
// number, so counting starts at 2.
QString TfrmTransferFormats::CopyName(const QString& name) const
{
    QString candidate = name + QStringLiteral(" (kopia)");
    for (int number = 2; IndexOfTransferFormatName(FFormats, candidate) >= 0; ++number)
        candidate = Format("%s (kopia %d)", name, number);
    return candidate;
}

void TfrmTransferFormats::UpdateButtons()
{
    TTransferFileFormat format;
    const bool focused = SelectedFormat(format);
    SetControlEnabled(btnAdd, FService && FCanEdit);
    SetControlEnabled(btnEdit, focused);
    // The || binds tighter than the conditional, so either missing rights or a built-in format
    // turns the caption to "Podgląd". The button stays enabled in both cases, because viewing is
    // allowed.
    btnEdit->setText(!FCanEdit || format.BuiltIn ? QStringLiteral("Podgląd") : QStringLiteral("Zmień"));
    // BuiltIn is not tested here: copying is the way to get a changeable version of a built-in
    // format.
    SetControlEnabled(btnCopy, focused && FCanEdit);
    SetControlEnabled(btnDelete, focused && FCanEdit && !format.BuiltIn);
}

bool TfrmTransferFormats::AddFormat()
{
    if (!FService || !FCanEdit || !EditFormat)
        return false;
    TTransferFileFormat format = TTransferFileFormat::MakeNew();
    if (!EditFormat(format, false))
        return false;
    // The editor has saved the format by now and returned it with its id, which finds the new row
    // after reloading.
    LoadFormats(format.Id);
    SetStatus(EndSentence(QStringLiteral("Dodano format: ") + format.Name));
    return true;
}

bool TfrmTransferFormats::EditSelected()
{
    TTransferFileFormat format;
    if (!SelectedFormat(format) || !EditFormat)
        return false;
    const bool readOnly = !FCanEdit || format.BuiltIn;
    // The editor is opened first and readOnly tested afterwards, so a read-only view is shown but
    // still ends with false. False therefore means that nothing was changed, not that no window
    // appeared.
    if (!EditFormat(format, readOnly) || readOnly)
        return false;
    LoadFormats(format.Id);
    SetStatus(EndSentence(QStringLiteral("Zapisano format: ") + format.Name));
    return true;
}

bool TfrmTransferFormats::CopySelected()
{
    TTransferFileFormat source;
    if (!FCanEdit || !SelectedFormat(source) || !EditFormat)
        return false;
    // The copy exists only in memory until the editor saves it, so cancelling leaves nothing
    // behind. The user may rename it there, which is why the status shows copy.Name and not the
    // suggested name.
    TTransferFileFormat copy = TTransferFileFormat::CopyAsNew(source, CopyName(source.Name));
    if (!EditFormat(copy, false))
        return false;
    LoadFormats(copy.Id);
    SetStatus(Format("Utworzono format %s (kopia formatu %s).", copy.Name, source.Name));
    return true;
}

bool TfrmTransferFormats::DeleteSelected()
{
    TTransferFileFormat format;
    // Repeats the conditions of the button, because the grid's event handler can call this while
    // the button is disabled.
    if (!FService || !FService->Repository() || !FCanEdit || !SelectedFormat(format))
        return false;
    if (format.BuiltIn) {
        SetStatus(QStringLiteral("Formatu wbudowanego nie można usunąć."), true);
        return false;
    }
    // Without a Confirm function nothing is deleted; a missing question counts as a refusal.
    if (!Confirm || !Confirm(Format("Usunąć format pliku \"%s\"?", format.Name)))
        return false;
    try {
        // When the repository refuses by an exception, its text is shown and the list and focus
        // stay as they are.
        FService->Repository()->DeleteFormat(format.Id);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    // The deleted id can no longer be found, so the focus goes to the first row.
    LoadFormats(0);
    SetStatus(EndSentence(QStringLiteral("Usunięto format: ") + format.Name));
    return true;
}

bool TfrmTransferFormats::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's events are offered to the shared list handler together with the edit, add and
    // delete actions. True means it has dealt with the event, which then goes no further.
    if (HandleTransferListEvent(
            FView, watched, event, [this] { EditSelected(); }, [this] { AddFormat(); }, [this] { DeleteSelected(); }))
        return true;
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
