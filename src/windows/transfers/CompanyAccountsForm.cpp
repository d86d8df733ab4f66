/*
 * Shows one company's bank accounts in a grid and lets the user add, change or delete them.
 * Initialize has to follow the constructor, because it supplies the repository, the company and
 * the editing right that the other methods read. LoadAccounts refills FAccounts and the grid
 * together, so a focused row can be turned back into its account by position. After a successful
 * add, change or delete the list is read again from the repository and the result is reported in
 * the status line.
 */
#include "windows/transfers/CompanyAccountsForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/whitelist/WhiteList.h"
#include "finance/transfers/TransferRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/transfers/CompanyAccountForm.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace vendaro {

namespace {


const QString kTitle = QStringLiteral("Rachunki firmy");

} // namespace

TfrmCompanyAccounts::TfrmCompanyAccounts(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmCompanyAccounts"));
    setWindowTitle(kTitle);
    resize(820, 440);

    TAppGridView* view = AddGrid(Body(), 260);
    view->setObjectName(QStringLiteral("grdAccounts"));
    FView = view;
    GridPrepareView(view);
    TAppGridTable::Find(view)->SetEmptyText(
        QStringLiteral("Brak rachunków firmy - dodaj rachunek, z którego będą wykonywane przelewy."));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCompanyBankAccount;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Opis"), &TItem::Name, 220);
    // Formatted for display only; the record keeps AccountNumber as it was read.
    columns.Add(QStringLiteral("Numer rachunku"), gvtString, 260, [](const TItem& a) { return FormatNrb(a.AccountNumber); });
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 60);
    columns.Add(QStringLiteral("Domyślny"), gvtString, 70,
                [](const TItem& a) { return a.IsDefault ? QStringLiteral("tak") : QString(); });
    columns.Add(QStringLiteral("Aktywny"), gvtString, 70,
                [](const TItem& a) { return a.Active ? QStringLiteral("tak") : QStringLiteral("nie"); });
    columns.CreateColumns(view);
    ApplyPlainTransferList(FView);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { EditSelected(); });
    // A view gets a new selection model whenever its model is replaced, so this connection holds
    // just as long as the grid keeps its present model.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    view->installEventFilter(this);

    btnAdd = AddFooterButton(QStringLiteral("Dodaj"), aiAdd, [this] { AddAccount(); });
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit = AddFooterButton(QStringLiteral("Zmień"), aiEdit, [this] { EditSelected(); });
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = AddFooterButton(QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelected(); });
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // In a dialog, Enter presses an auto-default button. Switching that off leaves Enter in the
    // list to the grid and its event filter.
    for (QPushButton* button : {btnAdd, btnEdit, btnDelete, btnClose})
        button->setAutoDefault(false);

    // FRepository is still null here. The lambda captures this and reads the pointer when it is
    // called, so it uses the repository set later by Initialize.
    EditAccount = [this](TCompanyBankAccount& account) {
        return TfrmCompanyAccount::Execute(FRepository, account, this);
    };
    Confirm = [](const QString& question) { return AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")); };
    SetStatus(QString());
    UpdateButtons();
}

// Defined here because the header just declares TGridBinding, and the unique_ptr in FColumns needs
// the complete type to delete it.
TfrmCompanyAccounts::~TfrmCompanyAccounts() = default;

// The main window becomes the parent, but the unique_ptr owns the form and deletes it as soon as
// the modal loop ends, also when something throws.
void TfrmCompanyAccounts::Execute(TTransferRepository* repository, int companyId, const QString& companyName,
                                  bool canEdit)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmCompanyAccounts>(AppMainWindow());
    form->Initialize(repository, companyId, companyName, canEdit);
    RunModal(*form);
}

// The right and the company are stored before LoadAccounts, which queries by FCompanyId and ends
// in UpdateButtons, where FCanEdit decides what is enabled.
void TfrmCompanyAccounts::Initialize(TTransferRepository* repository, int companyId, const QString& companyName,
                                     bool canEdit)
{
    FRepository = repository;
    FCompanyId = companyId;
    FCanEdit = canEdit;
    SetTitle(kTitle, companyName);
    setWindowTitle(kTitle);
    SetStatus(QString());
    LoadAccounts(0);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Brak uprawnień do zmian - tylko podgląd rachunków."));
}

void TfrmCompanyAccounts::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

// The status colour was chosen from the old theme, so the same text and error flag are set once
// more to pick up the new one.
void TfrmCompanyAccounts::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetStatus(StatusText(), StatusIsError());
}

QWidget* TfrmCompanyAccounts::InitialFocusControl() const { return FView; }

// Reads the accounts and refills the grid; a selectId of 0 asks for no particular row. Without a
// repository, or when reading fails, the list ends up empty, so no rows of an earlier load stay on
// screen as if they were current.
void TfrmCompanyAccounts::LoadAccounts(int selectId)
{
    FAccounts.clear();
    if (FRepository) {
        try {
            FAccounts = FRepository->GetAccounts(FCompanyId, false);
        } catch (const std::exception& e) {
            FAccounts.clear();
            SetStatus(QStringLiteral("Nie można wczytać rachunków: ") + ExceptionText(e), true);
        }
    }
    FColumns->FillList(FView, FAccounts);
    if (selectId != 0)
        SelectAccount(selectId);
    // Called outright, since a refill need not report a change of the current row.
    UpdateButtons();
}

bool TfrmCompanyAccounts::SelectAccount(int id)
{
    const bool found = GridFocusRecord(FView, IndexOfAccount(FAccounts, id));
    UpdateButtons();
    return found;
}

// Fills the caller's own variable from FAccounts by the focused row, which works as long as the
// grid shows FAccounts in the same order.
bool TfrmCompanyAccounts::SelectedAccount(TCompanyBankAccount& account) const
{
    return GridFocusedItem(FView, FAccounts, account);
}

// Adding needs no row, the other two do. Without editing rights and with a row focused, btnAdd and
// btnDelete are off, while btnEdit stays on and reads "Podgląd".
void TfrmCompanyAccounts::UpdateButtons()
{
    TCompanyBankAccount account;
    const bool focused = SelectedAccount(account);
    SetControlEnabled(btnAdd, FRepository && FCanEdit);
    SetControlEnabled(btnEdit, focused);
    btnEdit->setText(FCanEdit ? QStringLiteral("Zmień") : QStringLiteral("Podgląd"));
    SetControlEnabled(btnDelete, focused && FCanEdit);
}

bool TfrmCompanyAccounts::AddAccount()
{
    if (!FRepository || !FCanEdit || !EditAccount)
        return false;
    // The new account already carries the company's id. Its own Id is read after EditAccount has
    // saved it, to focus the new row.
    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(FCompanyId);
    // The first account is offered as the default one.
    account.IsDefault = FAccounts.isEmpty();
    if (!EditAccount(account))
        return false;
    LoadAccounts(account.Id);
    SetStatus(QStringLiteral("Dodano rachunek: ") + account.Describe() + u'.');
    return true;
}

bool TfrmCompanyAccounts::EditSelected()
{
    TCompanyBankAccount account;
    if (!SelectedAccount(account))
        return false;
    // View mode writes the account to the status line instead of opening the editor. A default
    // account that is inactive gives its description followed by " (domyślny) - nieaktywny.". The
    // result is false because nothing was saved.
    if (!FCanEdit) {
        QString text = account.Describe();
        if (account.IsDefault)
            text += QStringLiteral(" (domyślny)");
        if (!account.Active)
            text += QStringLiteral(" - nieaktywny");
        SetStatus(text + u'.');
        return false;
    }
    if (!EditAccount || !EditAccount(account))
        return false;
    LoadAccounts(account.Id);
    SetStatus(QStringLiteral("Zapisano rachunek: ") + account.Describe() + u'.');
    return true;
}

// Rights, repository and row are checked here as well as in UpdateButtons, because the grid's
// event filter calls this method without going through the button.
bool TfrmCompanyAccounts::DeleteSelected()
{
    TCompanyBankAccount account;
    if (!FCanEdit || !FRepository || !SelectedAccount(account))
        return false;
    // An empty Confirm counts as a refusal, so nothing is deleted without a yes.
    if (!Confirm || !Confirm(Format("Usunąć rachunek %s?", account.Describe())))
        return false;
    try {
        FRepository->DeleteAccount(account.Id);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    // The deleted account has no row to return to, hence 0. The message below uses the local copy,
    // which the reload does not touch.
    LoadAccounts(0);
    SetStatus(QStringLiteral("Usunięto rachunek: ") + account.Describe() + u'.');
    return true;
}

// List events lead to the same methods as the footer buttons; what HandleTransferListEvent does
// not take goes on to the base form.
bool TfrmCompanyAccounts::eventFilter(QObject* watched, QEvent* event)
{
    if (HandleTransferListEvent(
            FView, watched, event, [this] { EditSelected(); }, [this] { AddAccount(); }, [this] { DeleteSelected(); }))
        return true;
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
