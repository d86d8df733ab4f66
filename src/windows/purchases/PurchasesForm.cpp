#include "windows/purchases/PurchasesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ksef/inbox/KsefInboxContractors.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Dokumenty zakupu");

enum { colId, colIssue, colNumber, colSupplier, colTaxId, colNet, colVat, colGross, colCurrency, colPaid, colState,
       colKsef };

} // namespace

TfrmPurchases::TfrmPurchases(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    resize(1100, 640);
    TAppGroup* filter = AddGroup("grpFilter", Body(), QStringLiteral("Filtr"), ldHorizontal);
    edFrom = AddDate("edDateFrom", filter, QStringLiteral("Wystawione od:"));
    edTo = AddDate("edDateTo", filter, QStringLiteral("do:"));
    edText = AddText("edText", filter, QStringLiteral("Szukaj:"), 100, 200);
    edText->setToolTip(QStringLiteral("Numer, nazwa albo NIP dostawcy"));
    cbState = AddCombo("cbState", filter, QStringLiteral("Stan:"),
                       {QStringLiteral("wszystkie"), QStringLiteral("do sprawdzenia"), QStringLiteral("zatwierdzone")},
                       140);
    chkRejected = AddCheck("chkRejected", filter, QStringLiteral("także odrzucone"));
    TAppCodeForm::AddButton("btnRefresh", filter, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadItems(); });

    TAppGroup* actions = AddPanel("pnlActions", Body(), ldHorizontal);
    btnNew = TAppCodeForm::AddButton("btnNew", actions, QStringLiteral("Nowy"), aiAdd, [this] { NewInvoice(); });
    btnEdit = TAppCodeForm::AddButton("btnEdit", actions, QStringLiteral("Otwórz"), aiEdit, [this] { EditFocused(); });
    btnDelete = TAppCodeForm::AddButton("btnDelete", actions, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelected(); });
    btnApprove = TAppCodeForm::AddButton("btnApprove", actions, QStringLiteral("Zatwierdź"), aiSave,
                                         [this] { ApproveSelected(); });
    btnRevert = TAppCodeForm::AddButton("btnRevert", actions, QStringLiteral("Cofnij zatwierdzenie"), aiCancel,
                                        [this] { RevertSelected(); });
    btnReject = TAppCodeForm::AddButton("btnReject", actions, QStringLiteral("Odrzuć"), aiDelete,
                                        [this] { RejectSelected(); });
    btnReject->setToolTip(QStringLiteral("Odrzucona faktura (np. wydatek prywatny) - poza listą, ewidencją VAT i KPiR"));
    btnRestore = TAppCodeForm::AddButton("btnRestore", actions, QStringLiteral("Przywróć"), aiRefresh,
                                         [this] { RestoreSelected(); });

    btnSuppliers = TAppCodeForm::AddButton("btnSuppliers", actions, QStringLiteral("Dostawcy do kartoteki"), aiContractor,
                                           [this] { LinkSuppliers(); });
    btnSuppliers->setToolTip(QStringLiteral("Dostawcy faktur zakupu spoza kartoteki - powiązanie z kontrahentami "
                                            "kartoteki, a brakujący dodani do kartoteki"));
    SetControlVisible(btnSuppliers, false);

    TAppGroup* list = AddGroup("grpList", Body(), QStringLiteral("Faktury (Ctrl / Shift - zaznaczanie wielu)"));
    FView = AddGrid("grdPurchases", list, 380);
    GridPrepareView(FView);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridAddColumn(FView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddDateColumn(FView, QStringLiteral("Wystawiona"), 85);
    GridAddColumn(FView, QStringLiteral("Numer"), gvtString, 150, false);
    GridAddColumn(FView, QStringLiteral("Dostawca"), gvtString, 240, false);
    GridAddColumn(FView, QStringLiteral("NIP"), gvtString, 100, false);
    for (const char* caption : {"Netto", "VAT", "Brutto"})
        GridSetColumnFormat(GridAddColumn(FView, QString::fromUtf8(caption), gvtCurrency, 95, false),
                            QStringLiteral(",0.00"));
    GridAddColumn(FView, QStringLiteral("Waluta"), gvtString, 50, false);
    GridSetColumnFormat(GridAddColumn(FView, QStringLiteral("Zapłacono"), gvtCurrency, 95, false), QStringLiteral(",0.00"));
    GridAddColumn(FView, QStringLiteral("Stan"), gvtString, 110, false);
    GridAddColumn(FView, QStringLiteral("KSeF"), gvtString, 50, false);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditFocused(); });
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);

    connect(cbState, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            LoadItems();
    });
    connect(chkRejected, &QCheckBox::toggled, this, [this] {
        if (!FLoading)
            LoadItems();
    });
    connect(edText, &QLineEdit::returnPressed, this, [this] { LoadItems(); });
}

TfrmPurchases::~TfrmPurchases() = default;

void TfrmPurchases::Initialize(TPurchaseRepository* repository, const TCompany& company, const QString& login,
                               bool canEdit, const TContractors& contractors, const TVehicles& vehicles)
{
    FRepository = repository;
    FCompany = company;
    FLogin = login;
    FCanEdit = canEdit;
    FContractors = contractors;
    FVehicles = vehicles;
    SetTitle(kTitle, company.ShortName);
    FLoading = true;
    const QDate today = Clock::Today();
    edFrom->SetDate(QDate(today.year(), 1, 1));
    edTo->Clear();
    FLoading = false;
    LoadItems();
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian faktur zakupu."));
}

TPurchaseListFilter TfrmPurchases::Filter() const
{
    TPurchaseListFilter filter;
    filter.DateFrom = edFrom->Date();
    filter.DateTo = edTo->Date();
    filter.Text = edText->text().trimmed();
    filter.StateCode = std::max(0, cbState->currentIndex());
    filter.IncludeRejected = chkRejected->isChecked();
    return filter;
}

void TfrmPurchases::LoadItems(int selectId)
{
    FItems.clear();
    if (FRepository) {
        try {
            FItems = FRepository->List(Filter());
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można wczytać faktur zakupu: ") + ExceptionText(e), true);
        }
    }
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->BeginUpdate();
    table->SetRecordCount(int(FItems.size()));
    for (int row = 0; row < FItems.size(); ++row) {
        const TPurchaseInvoice& p = FItems[row];
        table->SetValue(row, colId, p.Id);
        table->SetValue(row, colIssue, p.IssueDate.isValid() ? QVariant(p.IssueDate) : QVariant());
        table->SetValue(row, colNumber, p.Number);
        table->SetValue(row, colSupplier, p.SupplierName);
        table->SetValue(row, colTaxId, p.SupplierTaxId);
        table->SetValue(row, colNet, QVariant::fromValue(p.TotalNet));
        table->SetValue(row, colVat, QVariant::fromValue(p.TotalVat));
        table->SetValue(row, colGross, QVariant::fromValue(p.TotalGross));
        table->SetValue(row, colCurrency, p.CurrencyCode);
        table->SetValue(row, colPaid, QVariant::fromValue(p.PaidAmount));
        table->SetValue(row, colState, p.StatusCaption());
        table->SetValue(row, colKsef, p.KsefNumber.isEmpty() ? QString() : QStringLiteral("tak"));
    }
    table->EndUpdate();
    const int index = selectId != 0 ? IndexOfPurchaseInvoice(FItems, selectId) : -1;
    if (index >= 0)
        GridLocateInteger(FView, selectId, colId);
    else if (!FItems.isEmpty())
        GridFocusRecord(FView, 0);
    UpdateButtons();
}

QList<int> TfrmPurchases::SelectedIds() const
{
    QList<int> ids;
    if (const TAppGridTable* table = TAppGridTable::Find(FView))
        for (int record : table->SelectedRecordIndexes())
            if (record >= 0 && record < FItems.size())
                ids << FItems[record].Id;
    if (ids.isEmpty()) {
        TPurchaseInvoice focused;
        if (FocusedInvoice(focused))
            ids << focused.Id;
    }
    return ids;
}

bool TfrmPurchases::FocusedInvoice(TPurchaseInvoice& invoice) const { return GridFocusedItem(FView, FItems, invoice); }

void TfrmPurchases::UpdateButtons()
{
    const QList<int> ids = SelectedIds();
    const bool any = !ids.isEmpty();
    // Undoing needs something to undo: an approved invoice, a rejected one.
    bool approved = false;
    bool rejected = false;
    for (const TPurchaseInvoice& item : FItems)
        if (ids.contains(item.Id)) {
            approved = approved || item.State == pstApproved;
            rejected = rejected || item.Rejected;
        }
    SetControlEnabled(btnNew, FCanEdit && FRepository);
    SetControlEnabled(btnEdit, any);
    for (QPushButton* b : {btnDelete, btnApprove, btnReject})
        SetControlEnabled(b, FCanEdit && any);
    SetControlEnabled(btnRevert, FCanEdit && approved);
    SetControlEnabled(btnRestore, FCanEdit && rejected);
    SetControlEnabled(btnSuppliers, FCanEdit && FContractorRepository && FRepository);
}

bool TfrmPurchases::Edit(TPurchaseInvoice& invoice)
{
    if (FEditor)
        return FEditor(invoice);
    if (FContractorSource) {
        FContractors = FContractorSource();
        FContractorSource = nullptr;
    }
    return TfrmPurchase::Execute(FRepository, invoice, FContractors, FVehicles, FLogin, FCanEdit, FEditorHooks);
}

bool TfrmPurchases::Confirm(const QString& question, const QString& title, const QString& yesCaption)
{
    if (FConfirm)
        return FConfirm(question, title, yesCaption);
    return AskConfirmation(question, title, false, yesCaption);
}

bool TfrmPurchases::NewInvoice()
{
    if (!FCanEdit || !FRepository)
        return false;
    TPurchaseInvoice invoice = NewPurchaseInvoice(FCompany.Id, Clock::Today());
    if (!Edit(invoice))
        return false;
    LoadItems(invoice.Id);
    SetStatus(Format(QStringLiteral("Zapisano fakturę %s."), invoice.Number));
    return true;
}

bool TfrmPurchases::EditFocused()
{
    TPurchaseInvoice focused;
    return FocusedInvoice(focused) && EditInvoiceById(focused.Id);
}

bool TfrmPurchases::EditInvoiceById(int id)
{
    if (!FRepository)
        return false;
    TPurchaseInvoice invoice;
    try {
        if (!FRepository->FindById(id, invoice)) {
            SetStatus(Format(QStringLiteral("Faktura zakupu o identyfikatorze %d nie istnieje."), id), true);
            return false;
        }
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    const bool saved = Edit(invoice);
    LoadItems(id);
    return saved;
}

int TfrmPurchases::DeleteSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty()
        || !Confirm(Format(QStringLiteral("Usunąć zaznaczone faktury zakupu (%d)?"), int(ids.size())), kTitle,
                    QStringLiteral("Usuń")))
        return 0;
    int deleted = 0;
    QStringList errors;
    for (int id : ids) {
        try {
            FRepository->Delete(id);
            ++deleted;
            if (FOnInvoiceRemoved)
                FOnInvoiceRemoved(id);
        } catch (const EPurchaseError& e) {
            const int index = IndexOfPurchaseInvoice(FItems, id);
            errors << (index >= 0 ? TPurchaseApproval::DocumentCaption(FItems[index]) : Format(QStringLiteral("id %d"), id))
                          + QStringLiteral(": ") + ExceptionText(e);
        }
    }
    LoadItems();
    QString status = Format(QStringLiteral("Usunięto faktur: %d."), deleted);
    if (!errors.isEmpty())
        status += QStringLiteral(" Nie usunięto: ") + errors.join(QStringLiteral("; ")) + u'.';
    SetStatus(status, !errors.isEmpty());
    return deleted;
}

QString TfrmPurchases::ApprovalResultText(const TPurchaseApprovalResult& result, bool approving)
{
    QString text = Format(approving ? QStringLiteral("Zatwierdzono: %d, pominięto: %d.")
                                    : QStringLiteral("Cofnięto zatwierdzenie: %d, pominięto: %d."),
                          result.Changed, result.Skipped);
    if (!result.Removed.isEmpty())
        text += QStringLiteral(" Usunięto wpisy: ") + result.Removed.join(QStringLiteral("; ")) + u'.';
    if (!result.Errors.isEmpty())
        text += QStringLiteral(" Błędy: ") + result.Errors.join(QStringLiteral("; ")) + u'.';
    if (!result.Warnings.isEmpty())
        text += QStringLiteral(" Uwagi: ") + result.Warnings.join(QStringLiteral("; ")) + u'.';
    return text;
}

TPurchaseApprovalResult TfrmPurchases::ApproveSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return {};
    const TPurchaseApprovalResult result = TPurchaseApproval::ApproveInvoices(FRepository, ids, FVehicles, FLogin);
    LoadItems(result.LastId);
    SetStatus(ApprovalResultText(result, true), !result.Errors.isEmpty() || !result.Warnings.isEmpty());
    return result;
}

TPurchaseApprovalResult TfrmPurchases::RevertSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return {};
    const TPurchaseApprovalResult result = TPurchaseApproval::RevertInvoices(FRepository, ids, FLogin);
    LoadItems(result.LastId);
    SetStatus(ApprovalResultText(result, false), !result.Errors.isEmpty() || !result.Warnings.isEmpty());
    return result;
}

int TfrmPurchases::RejectSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return 0;
    QString reason;
    if (FAskReason) {
        if (!FAskReason(reason))
            return 0;
    } else {
        bool ok = false;
        reason = QInputDialog::getText(this, kTitle, QStringLiteral("Powód odrzucenia (np. wydatek prywatny):"),
                                       QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return 0;
    }
    int changed = 0;
    QStringList errors;
    for (int id : ids) {
        try {
            FRepository->SetRejected(id, true, reason.trimmed(), FLogin);
            ++changed;
        } catch (const EPurchaseError& e) {
            errors << Format(QStringLiteral("id %d: %s"), id, ExceptionText(e));
        }
    }
    LoadItems();
    SetStatus(Format(QStringLiteral("Odrzucono faktur: %d."), changed)
                  + (errors.isEmpty() ? QString() : QStringLiteral(" Błędy: ") + errors.join(QStringLiteral("; ")) + u'.'),
              !errors.isEmpty());
    return changed;
}

int TfrmPurchases::RestoreSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return 0;
    int changed = 0;
    QStringList errors;
    for (int id : ids) {
        try {
            FRepository->SetRejected(id, false, QString(), FLogin);
            ++changed;
        } catch (const EPurchaseError& e) {
            errors << Format(QStringLiteral("id %d: %s"), id, ExceptionText(e));
        }
    }
    LoadItems();
    SetStatus(Format(QStringLiteral("Przywrócono faktur: %d."), changed)
                  + (errors.isEmpty() ? QString() : QStringLiteral(" Błędy: ") + errors.join(QStringLiteral("; ")) + u'.'),
              !errors.isEmpty());
    return changed;
}

void TfrmPurchases::SetContractorRepository(TContractorRepository* repository)
{
    FContractorRepository = repository;
    SetControlVisible(btnSuppliers, FContractorRepository != nullptr);
    UpdateButtons();
}

bool TfrmPurchases::LinkSuppliers()
{
    if (!FCanEdit || !FContractorRepository || !FRepository)
        return false;
    TSupplierLinkResult result;
    try {
        result = LinkSupplierContractors(*FRepository, *FContractorRepository, FLogin);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    if (FOnSuppliersLinked)
        FOnSuppliersLinked(result);
    LoadItems();
    SetStatus(SupplierLinkSummary(result), !result.Messages.isEmpty());
    return result.Created + result.Linked > 0;
}

} // namespace vendaro
