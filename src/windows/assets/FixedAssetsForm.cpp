/*
 * Shows a company's assets with their depreciation figures and leads from the list to editing,
 * disposal, write-offs, VAT adjustments, de minimis aid and printing. Each load reads the cards,
 * changes, transition day and suspensions, plans all the cards for the window's day, and keeps the
 * whole register beside the filtered list that the grid shows. Row actions find their card in the
 * filtered list by the focused id, work on a copy, and reload the list afterwards. Dialogs and
 * printing go through replaceable function members, which get their defaults in the constructor
 * before the first load. The store is not owned and must outlive the window.
 */
#include "windows/assets/FixedAssetsForm.h"

#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceTypes.h"
#include "tax/vatregister/VatProportion.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "windows/assets/AssetStoreCall.h"
#include "windows/assets/BusinessSuspensionsForm.h"
#include "windows/assets/DepreciationForm.h"
#include "windows/assets/VatAdjustments91Form.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Środki trwałe i WNiP");

// The values are the grid's column indexes, so their order must match the order of the columns
// added in BuildGrid.
enum TAssetColumn {
    acId, acNumber, acName, acKst, acUse, acValue, acMethod, acAccumulated, acNet, acYear, acState
};

// What a row shows beside the card's own fields, worked out with its plan.
struct TAssetRowFigures {
    Money Accumulated; // by the month of the window's day
    Money Year;        // the write-offs of the day's year
    QString Method;
};

// Plans the cards (moved into `planned`, in their order) and works out their
// rows' figures for the day. The plans are pure arithmetic and most of what
// the list costs, so a long register is planned on several processors at once.
void PlanCards(TFixedAssets& cards, const QHash<int, TFixedAssetChanges>& changes, const QDate& transition,
               const TBusinessSuspensions& suspensions, const QDate& day, TFixedAssetPlannedList& planned,
               std::vector<TAssetRowFigures>& figures)
{
    const qsizetype count = cards.size();
    planned.resize(count);
    figures.assign(size_t(count), {});
    // Raw places, taken before the helpers start: nothing detaches under them.
    TFixedAsset* source = cards.data();
    TFixedAssetPlanned* target = planned.data();
    TAssetRowFigures* rows = figures.data();
    // Stands for the changes of a card that has none. The threads look changes up with constFind,
    // because operator[] would insert into the hash they share.
    const TFixedAssetChanges none;
    constexpr qsizetype PartSize = 128;
    // Rounds up, so that a last, shorter part is not lost: 300 cards give (300 + 127) / 128 = 3
    // parts, the third covering places 256 to 299.
    const qsizetype parts = (count + PartSize - 1) / PartSize;
    // Each thread takes its next part by raising this counter, so no two threads get the same part
    // and the results need no lock.
    std::atomic<qsizetype> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        // An exception that left a thread's function would end the program, so it is caught here
        // and carried to the calling thread.
        try {
            for (qsizetype part = next++; part < parts; part = next++) {
                for (qsizetype i = part * PartSize; i < std::min(count, (part + 1) * PartSize); ++i) {
                    const auto found = changes.constFind(source[i].Id);
                    const TFixedAssetChanges& own = found == changes.cend() ? none : *found;
                    TFixedAssetPlanned& item = target[i];
                    item.Plan = CalculateDepreciationPlan(source[i], own, transition, suspensions);
                    item.Changes = own;
                    // The card is moved only after its plan is calculated. From here on source[i]
                    // is a moved-from card, so the method text must be read from the item.
                    item.Asset = std::move(source[i]);
                    rows[i].Accumulated = item.Plan.AccumulatedAt(day.year(), day.month());
                    // Asked of the item once its plan, changes and card are all in place.
                    rows[i].Year = item.YearAmount(day.year());
                    rows[i].Method = item.Asset.MethodText();
                }
            }
        } catch (...) {
            // Several threads can fail at the same time; the lock lets only the first exception be
            // kept.
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            // Puts the counter past the last part, so the other threads finish the part they have
            // and take no more.
            next = parts;
        }
    };
    // Threads pay off from some hundreds of cards on; a handful is enough.
    const qsizetype processors = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    // One is taken off because the calling thread works too. 512 cards make 4 parts, so on 8
    // processors there are 4 - 1 = 3 helpers; 511 cards are planned without any; 2000 cards make
    // 16 parts, but the limit of 8 gives at most 7 helpers.
    const qsizetype helpers = count < 4 * PartSize ? 0 : std::min<qsizetype>({parts, processors, 8}) - 1;
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    // The helpers use this function's local variables by reference, so all must be joined before
    // it returns. After the joins `failure` can be read without the lock.
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// Gives the card's editor a function that finds the correction invoice of the asset's purchase.
// The function holds a reference to the connection, which must outlive it; the purchase store is
// opened anew at each call.
TFixedAssetReturnDocumentFunc PurchaseReturnDocument(TDbConnection& connection, int companyId)
{
    return [&connection, companyId](const TFixedAsset& asset, QString& number, QDate& date) {
        // The results are cleared first, so an asset without a purchase or without a correction
        // returns false with an empty number and an invalid date.
        number.clear();
        date = QDate();
        if (asset.PurchaseInvoiceId == 0)
            return false;
        // Purchase and company errors count as no document found, so the editor still opens; other
        // exceptions go on to the caller.
        try {
            TPurchaseRepository purchases(connection, companyId);
            TPurchaseInvoice invoice;
            if (!purchases.SchemaExists() || !purchases.FindById(asset.PurchaseInvoiceId, invoice))
                return false;
            // The first correction with a correction kind and a number that is not blank wins;
            // later ones are not looked at.
            for (const TPurchaseInvoice& correction : purchases.GetCorrections(invoice)) {
                const QString trimmed = correction.Number.trimmed();
                if (!IsCorrectionKind(correction.Kind) || trimmed.isEmpty())
                    continue;
                number = trimmed;
                // The receipt date goes first: issued on 28 March and received on 2 April gives 2
                // April. Without a receipt date it is 28 March.
                date = correction.ReceiptDate.isValid() ? correction.ReceiptDate : correction.IssueDate;
                return true;
            }
        } catch (const EPurchaseError&) {
        } catch (const ECompanyError&) {
        }
        return false;
    };
}

// An invalid `day` means today. The day is fixed for the life of the window and decides the
// figures, the states, the filter and the years of the prints.
TfrmFixedAssets::TfrmFixedAssets(QWidget* owner, TFixedAssetRepository* repository, const TCompany& company,
                                 const TUser& user, bool canEdit, const QDate& day)
    : TAppCodeForm(owner, kTitle), FRepository(repository), FCompany(company), FUser(user), FCanEdit(canEdit),
      FToday(day.isValid() ? day : Clock::Today())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno środków trwałych wymaga ewidencji środków trwałych."));
    setObjectName(QStringLiteral("frmFixedAssets"));
    resize(1180, 600);
    SetTitle(kTitle, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));
    // The toolbar must come before the grid, because BuildGrid puts the search box into the row
    // that BuildToolbar makes.
    BuildToolbar();
    BuildGrid();
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FSummary->setWordWrap(true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetDefaults();
    LoadAssets(0);
    // Connected last, so that setting the combo's first value does not start a load before the
    // grid and the summary label exist.
    connect(FFilter, &QComboBox::currentIndexChanged, this, [this] { LoadAssets(0); });
}

TfrmFixedAssets::~TfrmFixedAssets() = default;

void TfrmFixedAssets::BuildToolbar()
{
    // Three rows, so that the tools stay whole in a window of the least width at 150 %.
    TAppGroup* cards = AddPanel("pnlCards", Body(), ldHorizontal);
    FAddButton = AddButton("btnAdd", cards, QStringLiteral("Dodaj środek trwały"), aiAdd, [this] { AddAsset(fakTangible); });
    FAddIntangibleButton =
        AddButton("btnAddIntangible", cards, QStringLiteral("Dodaj WNiP"), aiAdd, [this] { AddAsset(fakIntangible); });
    FEditButton = AddButton("btnEdit", cards, QStringLiteral("Edytuj"), aiEdit, [this] { EditAsset(SelectedIndex()); });
    FDeleteButton = AddButton("btnDelete", cards, QStringLiteral("Usuń"), aiDelete, [this] { AskDeleteAsset(); });
    FDisposalButton = AddButton("btnDisposal", cards, QStringLiteral("Zbycie / wycofanie..."), aiEdit,
                                [this] { DisposeAsset(SelectedIndex()); });
    // The combo's index is cast to TFixedAssetFilter and back, so the items must stay in the order
    // of that type's values.
    FFilter = AddCombo("cbFilter", cards, QStringLiteral("Pokaż:"),
                       {QStringLiteral("W używaniu"), QStringLiteral("Wszystkie"), QStringLiteral("Zbyte i zlikwidowane"),
                        QStringLiteral("Wartości niematerialne i prawne")},
                       240);
    FFilter->setCurrentIndex(int(ffInUse));
    cards->BoxLayout()->addStretch(1);

    TAppGroup* windows = AddPanel("pnlWindows", Body(), ldHorizontal);
    AddButton("btnDepreciation", windows, QStringLiteral("Odpisy..."), aiSettings, [this] { OpenDepreciation(); });
    AddButton("btnSuspensions", windows, QStringLiteral("Zawieszenie działalności"), aiSettings,
              [this] { EditSuspensions(); });
    AddButton("btnVat91", windows, QStringLiteral("Korekty VAT (art. 91)"), aiSettings, [this] { OpenVatAdjustments(); });
    AddButton("btnDeMinimis", windows, QStringLiteral("Pomoc de minimis"), aiSettings, [this] { OpenDeMinimis(); });
    windows->BoxLayout()->addStretch(1);

    TAppGroup* prints = AddPanel("pnlPrints", Body(), ldHorizontal);
    AddButton("btnRegister", prints, QStringLiteral("Ewidencja"), aiPrint, [this] { PrintRegister(FToday.year()); });
    AddButton("btnTable", prints, QStringLiteral("Tabela amortyzacyjna"), aiPrint, [this] { PrintTable(FToday.year()); });
    AddButton("btnReceipt", prints, QStringLiteral("Druk OT"), aiPrint, [this] { PrintReceipt(); });
    // BuildGrid adds the search box to this row and the closing stretch after it, which is why no
    // stretch is added here.
    FSearchRow = prints;
}

void TfrmFixedAssets::BuildGrid()
{
    FView = AddGrid("grdAssets", Body(), 380);
    GridPrepareView(FView);
    // The id column has zero width, but FocusedId and the locating of a card after a reload read
    // it.
    GridAddColumn(FView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddColumn(FView, QStringLiteral("Nr inw."), gvtString, 100, false);
    GridAddColumn(FView, QStringLiteral("Określenie"), gvtString, 220, false);
    GridAddColumn(FView, QStringLiteral("KŚT"), gvtString, 45, false);
    GridAddDateColumn(FView, QStringLiteral("Przyjęcie"), 85);
    GridSetColumnFormat(GridAddColumn(FView, QStringLiteral("Wartość pocz."), gvtCurrency, 105, false),
                        QStringLiteral(",0.00"));
    GridAddColumn(FView, QStringLiteral("Metoda"), gvtString, 150, false);
    for (const auto& [caption, width] : {std::pair{"Umorzenie", 105}, std::pair{"Netto", 105},
                                         std::pair{"Odpis w roku", 100}})
        GridSetColumnFormat(GridAddColumn(FView, QString::fromUtf8(caption), gvtCurrency, width, false),
                            QStringLiteral(",0.00"));
    GridAddColumn(FView, QStringLiteral("Stan"), gvtString, 140, false);
    FGridSearch = new TAppGridSearch(this, FSearchRow, {FView}, 200);
    FSearchRow->BoxLayout()->addStretch(1);
    connect(FView, &QTableView::doubleClicked, this, [this] { EditAsset(SelectedIndex()); });
}

// Sets the default action behind each button. The actions capture the window and read its members
// at the click, so the VAT register, invoicing and euro rate set after construction still reach
// them, and a caller can replace an action.
void TfrmFixedAssets::SetDefaults()
{
    AssetEditor = [this](TFixedAsset& asset) { return DefaultEditor(asset); };
    DisposalEditor = [this](TFixedAsset& asset, QString& text, bool& isError) {
        return TfrmFixedAssetDisposal::Execute(FRepository, asset, FCompany, VatRegister, SaleInvoicing, text,
                                               isError, this);
    };
    DepreciationEditor = [this] { TfrmDepreciation::Execute(FRepository, FCompany, FUser, FCanEdit, 0, 0, nullptr, this); };
    SuspensionEditor = [this] {
        // The store lives only for the dialog, and its schema is created first, since the table
        // may not exist yet.
        TBusinessSuspensionRepository suspensions(&FRepository->Connection());
        suspensions.CreateSchema();
        return TfrmBusinessSuspensions::Execute(&suspensions, FCompany, FUser.Login, FCanEdit, this);
    };
    VatAdjustmentsViewer = [this] {
        TfrmVatAdjustments91::Execute(FRepository, VatRegister, FCompany, FCanEdit, FinalProportion(), this);
    };
    PrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    // When no module fills this slot the viewer stays empty, and OpenDeMinimis then does nothing.
    if (Provider<DeMinimisRegisterWindowProvider>()) {
        DeMinimisViewer = [this] {
            const auto& window = Provider<DeMinimisRegisterWindowProvider>();
            if (!window)
                return;
            TDeMinimisRepository aids(&FRepository->Connection());
            aids.CreateSchema();
            window(aids, *FRepository, FCompany, FUser.Login, FCanEdit, EuroRate, TaxOffice);
        };
    }
}

// The returned function holds the connection and the company's id, not the window, so it depends
// only on the connection staying alive.
TFinalProportionFunc TfrmFixedAssets::FinalProportion() const
{
    TDbConnection* connection = &FRepository->Connection();
    const int companyId = FCompany.Id;
    return [connection, companyId](int year) {
        TVatProportionRepository proportions(connection);
        return proportions.FinalFor(companyId, year);
    };
}

// A missing table means that the company has no aid, and a failed read is treated the same, so the
// de minimis register cannot stop the asset list from loading.
TDeMinimisAids TfrmFixedAssets::LoadAids() const
{
    if (!TableExists(FRepository->Connection(), QStringLiteral("pomoc_de_minimis")))
        return {};
    try {
        TDeMinimisRepository aids(&FRepository->Connection());
        return aids.GetAids(FCompany.Id);
    } catch (const EDeMinimisError&) {
        return {};
    }
}

// A combo without a selection has index -1 and is read as 0. The intangible filter looks only at
// the kind, so it also shows intangibles already disposed of; the in-use filter is the case after
// the switch.
bool TfrmFixedAssets::Passes(const TFixedAsset& asset) const
{
    switch (TFixedAssetFilter(FFilter->currentIndex() < 0 ? 0 : FFilter->currentIndex())) {
    case ffAll: return true;
    case ffDisposed: return asset.IsDisposedAt(FToday);
    case ffIntangible: return asset.Kind == fakIntangible;
    case ffInUse: break;
    }
    return !asset.IsDisposedAt(FToday);
}

// Disposal goes before full depreciation, so an asset both disposed of and written off shows its
// disposal.
QString TfrmFixedAssets::StateText(const TFixedAssetPlanned& item) const
{
    if (item.Asset.IsDisposedAt(FToday))
        return DisposalKindCaption(item.Asset.DisposalKind) + u' ' + DateText(item.Asset.DisposalDate);
    // A plan can be complete and yet end in the future: with a last month in 2030, a window whose
    // day is in 2024 still shows the asset as in use.
    if (item.Plan.FullyDepreciated && item.Plan.LastMonth.isValid() && item.Plan.LastMonth <= FToday)
        return QStringLiteral("Umorzony w pełni");
    return QStringLiteral("W używaniu");
}

int TfrmFixedAssets::FocusedId() const { return GridFocusedInteger(FView, acId); }

// Turns the focused row into a place in FVisible by searching for the id, so the grid's row
// position is not relied on. Returns -1 when nothing is focused or the id is not in the list.
int TfrmFixedAssets::SelectedIndex() const
{
    const int id = FocusedId();
    if (id == 0)
        return -1;
    for (int i = 0; i < int(FVisible.size()); ++i)
        if (FVisible[i].Asset.Id == id)
            return i;
    return -1;
}

// Reads everything again, plans the cards and refills the grid, the summary and the buttons. A
// `focusId` of 0 means keeping the card focused now.
void TfrmFixedAssets::LoadAssets(int focusId)
{
    // The focus must be read before the rows are replaced below.
    if (focusId == 0)
        focusId = FocusedId();
    FAll.clear();
    const QDate transition = FRepository->TransitionDate(FCompany.Id);
    const TBusinessSuspensions suspensions = FRepository->GetSuspensions(FCompany.Id);
    // The company's changes are read at once and grouped by card, instead of being asked for card
    // by card.
    QHash<int, TFixedAssetChanges> changes;
    for (const TFixedAssetChange& change : FRepository->GetCompanyChanges(FCompany.Id))
        changes[change.AssetId].append(change);
    TFixedAssets cards = FRepository->GetAssets(FCompany.Id);
    std::vector<TAssetRowFigures> figures;
    // This moves the cards into FAll, so `cards` holds nothing usable afterwards. The figures keep
    // the order of FAll.
    PlanCards(cards, changes, transition, suspensions, FToday, FAll, figures);
    cards.clear();
    // The rows of the list by their place in FAll; a filter that hides
    // nothing shares the whole register instead of copying it (both lists
    // are read with at() from here on, which never detaches them).
    std::vector<int> shown;
    shown.reserve(size_t(FAll.size()));
    for (int i = 0; i < int(FAll.size()); ++i)
        if (Passes(FAll.at(i).Asset))
            shown.push_back(i);
    if (shown.size() == size_t(FAll.size())) {
        FVisible = FAll;
    } else {
        FVisible.clear();
        FVisible.reserve(qsizetype(shown.size()));
        for (const int i : shown)
            FVisible.append(FAll.at(i));
    }

    const int year = FToday.year();
    Money initial;
    Money accumulated;
    Money yearAmount;
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->BeginUpdate();
    table->SetRecordCount(int(FVisible.size()));
    // The table itself, found once: the cells are most of the list's cost
    // after the plans.
    for (int row = 0; row < int(FVisible.size()); ++row) {
        const TFixedAssetPlanned& item = FVisible.at(row);
        const TFixedAsset& a = item.Asset;
        // The figures follow FAll, not the visible rows. If the second of three cards is hidden,
        // `shown` is {0, 2}, and row 1 takes figures[2].
        const TAssetRowFigures& figure = figures[size_t(shown[size_t(row)])];
        table->SetValue(row, acId, a.Id);
        table->SetValue(row, acNumber, a.InventoryNumber);
        table->SetValue(row, acName, a.Name);
        table->SetValue(row, acKst, a.KstSymbol);
        table->SetValue(row, acUse, GridCellValue(a.UseDate));
        table->SetValue(row, acValue, GridCellValue(a.InitialValue));
        table->SetValue(row, acMethod, figure.Method);
        table->SetValue(row, acAccumulated, GridCellValue(figure.Accumulated));
        // Net is the plan's base less what is written off by the day's month: 12 000.00 with 3
        // 000.00 written off shows 9 000.00.
        table->SetValue(row, acNet, GridCellValue(item.Plan.Base - figure.Accumulated));
        table->SetValue(row, acYear, GridCellValue(figure.Year));
        table->SetValue(row, acState, StateText(item));
        initial += a.InitialValue;
        accumulated += figure.Accumulated;
        yearAmount += figure.Year;
    }
    table->EndUpdate();
    // The wanted card may be gone after a delete or hidden by the filter; the first row then takes
    // the focus.
    if (focusId == 0 || !GridLocateInteger(FView, focusId, acId))
        if (!FVisible.isEmpty())
            GridFocusRecord(FView, 0);

    // Emptiness is judged by the whole register: a filter that hides every card gives zero totals,
    // not the invitation to add the first one.
    QString summary =
        FAll.isEmpty()
            ? QStringLiteral("Ewidencja jest pusta - dodaj środek trwały albo wartość niematerialną i prawną.")
            : Format("Pozycji: %d. Wartość początkowa %s, umorzenie %s, wartość netto %s; odpisy %d r.: %s.",
                     int(FVisible.size()), MoneyText(initial), MoneyText(accumulated),
                     MoneyText(initial - accumulated), year, MoneyText(yearAmount));
    const TDeMinimisReminders reminders = TDeMinimisRules::Reminders(LoadAids(), FToday);
    if (reminders.Count() > 0)
        summary += QStringLiteral("\nPomoc de minimis - do zrobienia: ") + reminders.StatusText()
                   + QStringLiteral(" (przycisk „Pomoc de minimis”).");
    FSummary->setText(summary);
    // Called after the focus is settled, because the buttons depend on the selected card.
    UpdateButtons();
}

QString TfrmFixedAssets::SummaryText() const { return FSummary->text(); }

// Editing needs only a selected card, not the right to edit, because the editor is given that
// right and opens the card for viewing too.
void TfrmFixedAssets::UpdateButtons()
{
    const bool focused = SelectedIndex() >= 0;
    SetControlEnabled(FAddButton, FCanEdit);
    SetControlEnabled(FAddIntangibleButton, FCanEdit);
    SetControlEnabled(FEditButton, focused);
    SetControlEnabled(FDeleteButton, FCanEdit && focused);
    SetControlEnabled(FDisposalButton, FCanEdit && focused);
}

// The combo's signal is blocked, as its handler would load the list a second time; the direct call
// also loads when the index does not change.
void TfrmFixedAssets::SetFilter(TFixedAssetFilter filter)
{
    const QSignalBlocker block(FFilter);
    FFilter->setCurrentIndex(int(filter));
    LoadAssets(0);
}

bool TfrmFixedAssets::DefaultEditor(TFixedAsset& asset)
{
    const TFixedAssetReturnDocumentFunc returnDocument = PurchaseReturnDocument(FRepository->Connection(), FCompany.Id);
    const TDeMinimisAids aids = LoadAids();
    const TEuroRateFunc euroRate = EuroRate;
    // Without the right to edit this stays empty, and the card gets no disposal editor.
    const TFixedAssetDisposalEditorFunc disposal = FCanEdit ? DisposalEditor : nullptr;
    bool changed = false;
    const bool saved = TfrmFixedAsset::Execute(
        FRepository, asset, FCompany, FUser, FCanEdit, FinalProportion(),
        [&](TfrmFixedAsset& form) {
            form.SetReturnDocumentFunc(returnDocument);
            form.SetDeMinimis(aids, euroRate);
            if (disposal)
                form.SetDisposalEditor(
                    [disposal](TFixedAsset& card, QString& text, bool& isError) { return disposal(card, text, isError); });
        },
        changed);
    // Kept apart from `saved`: the card's window can report a change without the card being saved,
    // and the callers reload the list for either.
    FEditorChanged = changed;
    return saved;
}

bool TfrmFixedAssets::AddAsset(TFixedAssetKind kind)
{
    if (!FCanEdit)
        return false;
    TFixedAsset asset = TFixedAsset::New(FCompany.Id, kind, FToday);
    asset.InventoryNumber = FRepository->NextInventoryNumber(FCompany.Id, kind, FToday.year());
    // Cleared first, because a replaced AssetEditor may not set it, and the value of an earlier
    // edit would cause a needless reload.
    FEditorChanged = false;
    const bool saved = AssetEditor && AssetEditor(asset);
    if (saved || FEditorChanged)
        LoadAssets(asset.Id);
    if (saved)
        SetStatus(Format("Dodano %s.", asset.Caption()));
    return saved;
}

// Besides making the text, this cancels the de minimis aid of a returned asset in the register, so
// it is called only once the card has been saved.
QString TfrmFixedAssets::DeMinimisReturnNote(const TFixedAsset& asset) const
{
    // Applies only when all three hold: the asset is disposed of, by return to the seller, and was
    // written off at once as de minimis aid.
    if (!asset.IsDisposed() || asset.DisposalKind != dkReturn || asset.Method != dmOneOffDeMinimis)
        return {};
    try {
        TDeMinimisRepository aids(&FRepository->Connection());
        TDeMinimisAid aid;
        if (!aids.CancelForReturnedAsset(FCompany.Id, asset.Id, asset.DisposalDate, asset.DisposalReason, FUser.Login,
                                         aid))
            return {};
        const QString certificate = aid.CertificateNo.trimmed();
        // Starts with a space because it is appended to the status text. The tax office is
        // mentioned only when the aid has a certificate number.
        return QStringLiteral(" Pomoc de minimis z odpisu jednorazowego anulowana")
               + (certificate.isEmpty() ? QStringLiteral(".")
                                        : Format(" - poinformuj urząd skarbowy (zaświadczenie nr %s).", certificate));
    } catch (const EDeMinimisError& e) {
        // The card is already saved, so an error here only adds its message to the status.
        return u' ' + e.Message();
    }
}

bool TfrmFixedAssets::EditAsset(int index)
{
    if (index < 0 || index >= int(FVisible.size()))
        return false;
    // The editor works on a copy, so cancelling leaves the list as it was, and the reload can
    // replace FVisible while the id and caption are still needed.
    TFixedAsset asset = FVisible.at(index).Asset;
    FEditorChanged = false;
    const bool saved = AssetEditor && AssetEditor(asset);
    if (saved || FEditorChanged)
        LoadAssets(asset.Id);
    if (saved)
        SetStatus(Format("Zapisano %s.", asset.Caption()) + DeMinimisReturnNote(asset));
    return saved;
}

bool TfrmFixedAssets::AskDeleteAsset()
{
    const int index = SelectedIndex();
    if (index < 0)
        return false;
    if (!AskConfirmation(Format("Usunąć z ewidencji %s? Środek sprzedany lub zlikwidowany wyksięgowuje się datą "
                                "zbycia na karcie.",
                                FVisible.at(index).Asset.Caption()),
                         QStringLiteral("Środki trwałe"), false, QStringLiteral("Usuń")))
        return false;
    return DeleteAsset(index);
}

bool TfrmFixedAssets::DeleteAsset(int index)
{
    if (!FCanEdit || index < 0 || index >= int(FVisible.size()))
        return false;
    // Copied because the reload replaces the list, while the caption is used after it.
    const TFixedAsset asset = FVisible.at(index).Asset;
    // A failed delete ends here with the list and the status text left as they are.
    if (!RunAssetStoreCall(*this, [&] { FRepository->Delete(asset.Id); }))
        return false;
    LoadAssets(0);
    SetStatus(Format("Usunięto %s.", asset.Caption()));
    return true;
}

bool TfrmFixedAssets::DisposeAsset(int index)
{
    if (!FCanEdit || index < 0 || index >= int(FVisible.size()))
        return false;
    TFixedAsset asset = FVisible.at(index).Asset;
    QString text;
    bool isError = false;
    const bool saved = DisposalEditor && DisposalEditor(asset, text, isError);
    // The list is reloaded whether or not the disposal was saved; the status changes only when it
    // was, and `isError` lets a saved disposal still report a problem.
    LoadAssets(asset.Id);
    if (saved)
        SetStatus(text, isError);
    return saved;
}

// Changed suspension periods shift the write-offs, so the company's plans are refreshed before the
// list is loaded. The result stays true even if that refresh fails, because the periods have
// already been changed.
bool TfrmFixedAssets::EditSuspensions()
{
    const bool changed = SuspensionEditor && SuspensionEditor();
    if (!changed)
        return false;
    TDepreciationGeneration outcome;
    if (RunAssetStoreCall(*this, [&] { outcome = FRepository->RefreshCompany(FCompany.Id); })) {
        LoadAssets(0);
        SetStatus(QStringLiteral("Zmieniono okresy zawieszenia działalności - plany amortyzacji przeliczone. ")
                      + outcome.Summary(),
                  !outcome.Differences.isEmpty());
    }
    // Differences found by the refresh show the status as an error, so that the user notices them.
    return changed;
}

void TfrmFixedAssets::OpenDepreciation()
{
    if (DepreciationEditor)
        DepreciationEditor();
    // Reloaded whatever the dialog did, as it returns nothing to this method that would tell of a
    // change.
    LoadAssets(0);
}

void TfrmFixedAssets::OpenVatAdjustments()
{
    if (VatAdjustmentsViewer)
        VatAdjustmentsViewer();
}

void TfrmFixedAssets::OpenDeMinimis()
{
    if (!DeMinimisViewer)
        return;
    DeMinimisViewer();
    LoadAssets(0);
}

// Prints from FAll, so the filter on the screen does not shorten the register; the depreciation
// table does the same.
void TfrmFixedAssets::PrintRegister(int year)
{
    if (PrintProc)
        PrintProc(AssetRegisterDocument(FCompany, FAll, year));
}

void TfrmFixedAssets::PrintTable(int year)
{
    // The suspensions are read at the time of printing, since the window keeps no copy of them
    // after a load.
    if (PrintProc)
        PrintProc(DepreciationTableDocument(FCompany, FAll, year, FRepository->GetSuspensions(FCompany.Id)));
}

// Unlike the other prints this one concerns a single card and needs a selection; without one it
// shows a message and returns false.
bool TfrmFixedAssets::PrintReceipt()
{
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz kartę na liście."), true);
        return false;
    }
    if (PrintProc)
        PrintProc(AssetReceiptDocument(FCompany, FVisible.at(index)));
    return true;
}

} // namespace vendaro
