/*
 * Lays out the bank statement window and keeps its list in step with the database. Execute creates
 * the form, Initialize hands it the repository and settlement objects, and Reload then reads
 * operations, documents, matches and advice, in that order, since each step uses the earlier ones.
 * FOperations, FMatches and FAdvice are parallel lists sharing one index, so they must be replaced
 * or filtered together. ShowOperations turns them into grid rows and refreshes the panel for the
 * selected operation. Selection is tracked by operation id, because positions change with every
 * reload.
 */
#include "windows/statements/BankStatementForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "ui/widgets/AppWrapLayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Wyciąg bankowy");
const QString kMoneyFormat = QStringLiteral(",0.00");

// The hourglass while the suggestions may wait on KSeF; the old cursor comes
// back also when they fail.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set must be restored exactly once. The
    // flag remembers whether this object set one.
    explicit TWaitCursor(bool show) : FShown(show)
    {
        if (FShown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (FShown)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take away one set by someone else.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShown;
};

// A one-line label that takes the width of its row, eliding what does not fit.
void StretchLabel(QLabel* label)
{
    // The small minimum lets the row shrink, and QWIDGETSIZE_MAX lifts any earlier upper limit.
    // The vertical policy is kept as it was.
    label->setMinimumWidth(200);
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    label->setSizePolicy(QSizePolicy::Expanding, label->sizePolicy().verticalPolicy());
}

// A blank or whitespace-only code is shown as PLN; any other code is returned unchanged.
QString StoredCurrency(const TStoredBankOperation& o)
{
    return o.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN") : o.CurrencyCode;
}

} // namespace

// Controls are built first and wired afterwards, because the connections need the finished
// buttons. The form holds no data yet; that arrives with Initialize.
TfrmBankStatement::TfrmBankStatement(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmBankStatement"));
    setWindowTitle(kTitle);
    resize(1180, 680);
    BuildTop();
    BuildGrid();
    BuildPanel();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    WireActions();
    WireAdvisedActions();
}

TfrmBankStatement::~TfrmBankStatement() = default;

// Creates the explanatory text, the wrapping row of buttons and filters, and the summary line.
void TfrmBankStatement::BuildTop()
{
    TAppElidedLabel* info = AddSummaryLabel("lblInfo", Body());
    FInfo = info;
    FInfo->setText(QStringLiteral("Wczytaj wyciąg MT940 albo CSV - wpływy dopasowywane do faktur sprzedaży, wydatki "
                                  "do faktur zakupu; operacje spoza programu z proponowaną czynnością."));
    FInfo->setToolTip(QStringLiteral(
        "Wczytaj wyciąg z banku w formacie MT940 albo CSV (historia rachunku z bankowości internetowej). Wpływy są "
        "dopasowywane do faktur sprzedaży, wydatki do faktur zakupu (numer faktury w tytule, NIP lub rachunek "
        "kontrahenta, kwota). Operacje, których nie ma w programie, mają rodzaj i proponowaną czynność (np. nowa "
        "faktura zakupu, koszt w KPiR, zapłata ZUS). Ten sam plik wczytany ponownie nie dubluje operacji. Wydatki "
        "powyżej 15 000 zł są sprawdzane na białej liście na dzień przelewu."));
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StretchLabel(FInfo);

    // The buttons and filters wrap onto a second line when the window is narrow (150 %).
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlButtons"));
    auto* wrap = new TWrapLayout(row);
    // The buttons and boxes are created without a layout group and placed in the wrapping layout
    // instead.
    const auto button = [&](const char* name, const QString& caption, TAppIcon icon) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, {});
        // An auto-default button in a dialog reacts to Enter, which could start a bulk action by
        // accident.
        b->setAutoDefault(false);
        wrap->addWidget(b);
        return b;
    };
    const auto check = [&](const char* name, const QString& caption) {
        QCheckBox* box = AddCheck(name, nullptr, caption);
        wrap->addWidget(box);
        return box;
    };
    FLoadButton = button("btnLoad", QStringLiteral("Wczytaj wyciąg (MT940 / CSV)"), aiFolder);
    FStrongButton = button("btnStrong", QStringLiteral("Zatwierdź pewne"), aiOkAll);
    FProposedButton = button("btnProposed", QStringLiteral("Wykonaj proponowane"), aiOkAll);
    FProposedButton->setToolTip(QStringLiteral("Powiązania z zapisami w programie i pominięcia (przeksięgowania "
                                               "własne, wpłaty / wypłaty właściciela, podatki) dla wszystkich "
                                               "operacji do rozliczenia"));
    FWhiteListButton = button("btnWhiteList", QStringLiteral("Sprawdź na białej liście"), aiVerify);
    FOnlyOpen = check("chkOnlyOpen", QStringLiteral("Tylko do rozliczenia"));
    // Checked before the signals are connected further down, so this default starts no reload.
    FOnlyOpen->setChecked(true);
    FOnlyOpen->setToolTip(QStringLiteral("Operacje do rozliczenia i rozliczone zbiorczo z nierozliczoną nadwyżką"));
    FOutsideOnly = check("chkOutsideOnly", QStringLiteral("Tylko spoza programu"));
    FWarningsOnly = check("chkWarningsOnly", QStringLiteral("Tylko ostrzeżenia (biała lista)"));
    AddItem(Body(), row, QString(), ahClient);
    for (QCheckBox* box : {FOnlyOpen, FOutsideOnly, FWarningsOnly})
        connect(box, &QCheckBox::toggled, this, [this] {
            // The filters can change before Initialize, as Execute does with the warnings box.
            // There is no repository to read then, and the first Reload picks up the state of the
            // boxes.
            if (FStatements)
                Reload(0);
        });

    FSummary = AddLabel("lblSummary", Body(), QString(), true);
}

// Sets up the operations grid through a binding from row fields to columns, and refreshes the
// panel when the current row changes.
void TfrmBankStatement::BuildGrid()
{
    TAppGridView* view = AddGrid("grdOperations", Body(), 200);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TRow = TBankStatementRow;
    auto columns = std::make_unique<TGridBinding<TRow>>();
    // The id column is hidden but must stay first: the code finds and restores the selection
    // through FColumns->Number(0).
    columns->Add(QStringLiteral("Id"), &TRow::Id, 0).Hidden = true;
    columns->Add(QStringLiteral("Data"), &TRow::Date, 80);
    columns->Add(QStringLiteral("Kwota"), &TRow::Amount, 100).Format = kMoneyFormat;
    columns->Add(QStringLiteral("Waluta"), &TRow::Currency, 50);
    columns->Add(QStringLiteral("Kontrahent"), &TRow::Counterparty, 180);
    columns->Add(QStringLiteral("Tytuł"), &TRow::Title, 220);
    columns->Add(QStringLiteral("Rodzaj"), &TRow::Kind, 120);
    columns->Add(QStringLiteral("Czynność"), &TRow::Action, 260);
    columns->Add(QStringLiteral("Stan"), &TRow::State, 90);
    columns->Add(QStringLiteral("Dopasowanie"), &TRow::Level, 95);
    columns->Add(QStringLiteral("Dokument"), &TRow::Document, 200);
    columns->Add(QStringLiteral("Uwagi"), &TRow::Remarks, 200);
    columns->Add(QStringLiteral("Biała lista"), &TRow::WhiteList, 190);
    // Takes the value as a variant, so a row without a surplus shows an empty cell and not 0.00.
    columns->Add(QStringLiteral("Nierozliczone"), gvtCurrency, 95, [](const TRow& row) { return row.Remaining; })
        .Format = kMoneyFormat;
    columns->CreateColumns(view);
    // The form keeps the binding, since later calls fill the grid and look up column numbers
    // through it.
    FColumns = std::move(columns);
    // The many columns keep their widths and scroll sideways.
    if (TAppGridTable* table = TAppGridTable::Find(view))
        table->SetColumnAutoWidth(false);
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
            // Guards against a selection change before Initialize, when there are no operations to
            // describe.
            if (!FStatements)
                return;
            FillCandidates();
            FillActions();
            UpdateControls();
        });
}

// Builds the area for the selected operation: its action, the candidate invoice, the white-list
// result and the ZAW-NR filing.
void TfrmBankStatement::BuildPanel()
{
    TAppGroup* group = AddGroup("grpOperation", Body(), QStringLiteral("Operacja"));
    TAppGroup* actionRow = AddPanel("pnlAction", group, ldHorizontal);
    // One box serves two lists of choices: FActions for an open operation and FSurplusActions for
    // one that is no longer open.
    FAction = AddCombo("cbAction", actionRow, QStringLiteral("Czynność:"), {});
    FSurplusNote = AddText("edSurplusNote", actionRow, QStringLiteral("Opis:"), 200, 240);
    FSurplusNote->setToolTip(QStringLiteral("Opis rozliczenia nadwyżki bez dokumentu (zwrot, odsetki / inne), np. "
                                            "„zwrot przelewem” - zapisywany z rozliczeniem"));
    // Hidden from the start, because the note matters only when a surplus is closed without a
    // document.
    SetControlVisible(FSurplusNote, false);
    FRunButton = AddButton("btnRun", actionRow, QStringLiteral("Wykonaj"), aiOk, {});

    TAppGroup* candidateRow = AddPanel("pnlCandidate", group, ldHorizontal);
    FCandidate = AddCombo("cbCandidate", candidateRow, QStringLiteral("Faktura:"), {});
    FSettleButton = AddButton("btnSettle", candidateRow, QStringLiteral("Rozlicz z wybraną fakturą"), aiOk, {});
    FSkipButton = AddButton("btnSkip", candidateRow, QStringLiteral("Pomiń (bez faktury)"), aiNo, {});
    FUndoButton = AddButton("btnUndo", candidateRow, QStringLiteral("Cofnij"), aiCancel, {});

    TAppElidedLabel* note = AddSummaryLabel("lblSettleNote", group);
    note->setText(QStringLiteral("Rozliczenie tworzy zapłatę faktury (przelew, data księgowania, opis z wyciągu); "
                                 "„Cofnij” usuwa utworzoną zapłatę."));
    note->setToolTip(QStringLiteral("Rozliczenie tworzy zapłatę faktury (przelew, data księgowania, opis z "
                                    "wyciągu). Wpływ na fakturę zakupu albo wydatek na fakturę sprzedaży - zwrot "
                                    "(kwota ujemna). „Cofnij” usuwa utworzoną zapłatę."));
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StretchLabel(note);

    FWhiteListInfo = AddLabel("lblWhiteList", group, QString());
    FWhiteListInfo->setWordWrap(true);

    TAppGroup* zawRow = AddPanel("pnlZawNr", group, ldHorizontal);
    FZawNrDate = AddDate("edZawNrDate", zawRow, QStringLiteral("ZAW-NR złożone dnia:"));
    FZawNrButton = AddButton("btnZawNr", zawRow, QStringLiteral("Zapisz złożenie ZAW-NR"), aiSave, {});
    FZawNrPrintButton = AddButton("btnZawNrPrint", zawRow, QStringLiteral("Dane do ZAW-NR"), aiPrint, {});
    zawRow->BoxLayout()->addStretch(1);
}

QWidget* TfrmBankStatement::InitialFocusControl() const { return FView; }

// Shows the window modally and returns whether payments changed, so that the caller can refresh
// its own lists. The objects passed in are borrowed and must outlive the call.
bool TfrmBankStatement::Execute(TBankStatementRepository* statements, TBankStatementSettlement* settlement,
                                const QString& user, bool canEdit, TBankWhiteListChecker* checker,
                                const TBankZawNrPayer& payer, bool warningsOnly, TBankPurchaseEditor purchaseEditor)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmBankStatement>(nullptr);
    form->SetPayer(payer);
    form->SetPurchaseEditor(std::move(purchaseEditor));
    // Set before Initialize so that the first read already uses the filter and the list is not
    // loaded twice.
    form->WarningsOnlyCheck()->setChecked(warningsOnly);
    form->Initialize(statements, settlement, user, canEdit, checker);
    RunModal(*form);
    return form->PaymentsChanged();
}

// Connects the form to its data and performs the first load. The statement repository and the
// settlement are required; a null in either throws before any field is changed.
void TfrmBankStatement::Initialize(TBankStatementRepository* statements, TBankStatementSettlement* settlement,
                                   const QString& user, bool canEdit, TBankWhiteListChecker* checker)
{
    if (!statements || !settlement)
        throw EArgumentNilError(QStringLiteral("Okno wyciągu wymaga repozytorium wyciągów i rozliczania."));
    FStatements = statements;
    FSettlement = settlement;
    // A provider given to the form earlier replaces the one in the settlement. Without it the
    // settlement keeps what its creator set.
    if (FCollectiveIds)
        FSettlement->SetCollectiveIds(FCollectiveIds);
    FChecker = checker;
    FUser = user;
    FCanEdit = canEdit;
    Reload(0);
    if (!FCanEdit) {
        QString text = QStringLiteral("Tylko podgląd - brak uprawnienia do rozliczania wyciągu.");
        // Reload may have just put the surplus text in the status line. Since the view-only notice
        // replaces that line, the surplus text is appended to keep both visible.
        if (!FSurplusStatus.isEmpty())
            text += u' ' + FSurplusStatus;
        SetStatus(text);
    }
}

// Works before and after Initialize: the provider is remembered, and passed on at once if the
// settlement is already there. The list is not reloaded here.
void TfrmBankStatement::SetCollectiveIds(IKsefCollectiveIdProviderPtr provider)
{
    FCollectiveIds = std::move(provider);
    if (FSettlement)
        FSettlement->SetCollectiveIds(FCollectiveIds);
}

// An FClock that has been set takes the place of the system date.
QDate TfrmBankStatement::Today() const { return FClock ? FClock().date() : vendaro::Clock::Today(); }

// Chooses what to read from the filter boxes. Warnings take precedence over operations outside the
// program, and those over open ones, matching the boxes that ShowOperations disables.
TStoredBankOperations TfrmBankStatement::ReadOperations() const
{
    if (FWarningsOnly->isChecked()) {
        TStoredBankOperations warnings;
        // Reads without the narrower filters, so a settled operation that needs attention is also
        // listed.
        for (const TStoredBankOperation& o : FStatements->Operations(false))
            if (TBankWhiteListChecker::NeedsAttention(o))
                warnings << o;
        return warnings;
    }
    if (FOutsideOnly->isChecked())
        return FStatements->Operations(true);
    if (FOnlyOpen->isChecked())
        return FStatements->OperationsToSettle();
    return FStatements->Operations(false);
}

// Drops operations that are closed or known to the program. All three parallel lists are rebuilt
// with the same condition, so one index still means one operation. FDocuments and FContext are
// left alone, which keeps the indexes stored in the matches and advice valid.
void TfrmBankStatement::KeepOutsideProgram()
{
    TStoredBankOperations operations;
    QList<TBankMatch> matches;
    QList<TBankOperationAdvice> advice;
    for (int i = 0; i < FOperations.size(); ++i) {
        if (FOperations[i].State != bosOpen || !FAdvice[i].OutsideProgram())
            continue;
        operations << FOperations[i];
        matches << FMatches[i];
        advice << FAdvice[i];
    }
    FOperations = operations;
    FMatches = matches;
    FAdvice = advice;
}

// Reads everything again and selects the operation with the given id; 0 means the one focused now.
// Any index or reference into the lists taken before the call is invalid afterwards.
void TfrmBankStatement::Reload(int selectId)
{
    // The focused id has to be taken now, because filling the grid discards the selection.
    if (selectId == 0)
        selectId = GridFocusedInteger(FView, FColumns->Number(0));
    FOperations = ReadOperations();
    FDocuments = FSettlement->Documents();
    {
        // The hourglass appears only when a provider of collective ids is set. The braces end it
        // right after the suggestions, also when an exception passes through.
        const TWaitCursor wait(FSettlement->CollectiveIds() != nullptr);
        FMatches = FSettlement->Suggest(FOperations, FDocuments);
    }
    // Starts from an empty context so that no known records from the previous load remain; the
    // indexes in the new advice refer to this fresh one.
    FContext = TBankAdviceContext();
    FAdvice = FSettlement->Advise(FOperations, FDocuments, FMatches, FContext);
    if (FOutsideOnly->isChecked() && !FWarningsOnly->isChecked())
        KeepOutsideProgram();
    ShowOperations(selectId);
}

// Puts the loaded lists on screen. It reads no operations itself, so Reload must have filled the
// lists first.
void TfrmBankStatement::ShowOperations(int selectId)
{
    const QList<TBankStatementRow> rows = Rows();
    FColumns->FillList(FView, rows);
    if (QItemSelectionModel* selection = FView->selectionModel()) {
        // Clearing would fire currentChanged and refresh the panel for a selection that is about
        // to change. With signals blocked, the panel is filled by the calls below.
        const QSignalBlocker block(selection);
        selection->clear();
    }
    if (selectId != 0)
        GridLocateInteger(FView, selectId, FColumns->Number(0));
    FSummary->setText(SummaryText());
    // A box is disabled while a stronger filter makes it irrelevant, in the same precedence that
    // ReadOperations uses.
    SetControlEnabled(FOnlyOpen, !FWarningsOnly->isChecked() && !FOutsideOnly->isChecked());
    SetControlEnabled(FOutsideOnly, !FWarningsOnly->isChecked());
    FillCandidates();
    FillActions();
    UpdateControls();
    // Comes last, because it may write the status line. Callers with a message of their own
    // therefore set it after Reload.
    UpdateSurplusStatus();
}

// Builds one display row for each operation, reading matches and advice at the same index.
QList<TBankStatementRow> TfrmBankStatement::Rows() const
{
    // The surplus rows of the listed operations, read once when any has one.
    QHash<int, TBankOperationLink> surplusLinks;
    bool anySurplus = false;
    for (const TStoredBankOperation& o : FOperations)
        anySurplus = anySurplus || o.SurplusCount > 0;
    if (anySurplus)
        for (const TBankOperationLink& link : FStatements->Links(0))
            if (link.Surplus != bskNone)
                surplusLinks.insert(link.OperationId, link);

    const QDate today = Today();
    QList<TBankStatementRow> rows;
    rows.reserve(FOperations.size());
    for (int i = 0; i < FOperations.size(); ++i) {
        const TStoredBankOperation& o = FOperations[i];
        const TBankMatch& match = FMatches[i];
        const TBankOperationAdvice& advice = FAdvice[i];
        const bool open = o.State == bosOpen;
        TBankStatementRow row;
        row.Id = o.Id;
        row.Date = o.Operation.EffectiveDate();
        row.Amount = o.Operation.Amount;
        row.Currency = StoredCurrency(o);
        row.Counterparty = o.Operation.CounterpartyName;
        row.Title = o.Operation.Title;
        row.Kind = BankOperationKindText(advice.Kind);
        // Advice is shown only for open operations, as the others have nothing left to propose.
        row.Action = open ? advice.Text(FContext.Known) : QString();
        const Money remaining = o.Remaining();
        if (o.Operation.Reversal && open)
            row.State = QStringLiteral("storno");
        else if (remaining > Money())
            row.State = QStringLiteral("rozliczona – nadwyżka");
        else
            row.State = BankOperationStateText(o.State);
        row.Level = match.LevelText();
        // A closed operation shows the document text stored with it, while an open one shows the
        // suggested match, if there is one.
        if (!open)
            row.Document = o.DocumentText;
        else if (match.DocumentIndex >= 0)
            row.Document = match.Describe(FDocuments);
        row.Remarks = RemarksText(i, surplusLinks);
        row.WhiteList = BankWhiteListColumnText(o, today);
        // Filled only for a positive remainder; otherwise the variant stays empty and so does the
        // cell.
        if (remaining > Money())
            row.Remaining = QVariant::fromValue(remaining);
        rows << row;
    }
    return rows;
}

// For an open operation the remark is the reason for its match; for a closed one it says who
// settled, linked or skipped it and when. A surplus settlement is added after a semicolon.
QString TfrmBankStatement::RemarksText(int index, const QHash<int, TBankOperationLink>& surplusLinks) const
{
    const TStoredBankOperation& o = FOperations[index];
    QString text;
    switch (o.State) {
    case bosOpen: text = FMatches[index].Reason; break;
    case bosSettled:
        text = (o.Linked ? QStringLiteral("powiązał ") : QStringLiteral("rozliczył ")) + o.SettledBy + u' '
               + DateTimeText(o.SettledAt);
        break;
    case bosSkipped: text = QStringLiteral("pominął ") + o.SettledBy + u' ' + DateTimeText(o.SettledAt); break;
    }
    const auto link = surplusLinks.constFind(o.Id);
    if (link != surplusLinks.constEnd())
        text += QStringLiteral("; nadwyżkę rozliczył ") + link->SettledBy + u' ' + DateTimeText(link->SettledAt);
    return text;
}

// Sums up the listed operations, so the figures follow the current filters.
QString TfrmBankStatement::SummaryText() const
{
    int warnings = 0;
    int open = 0;
    int inProgram = 0;
    int outside = 0;
    Money inflows;
    Money outflows;
    for (int i = 0; i < FOperations.size(); ++i) {
        const TStoredBankOperation& o = FOperations[i];
        // Counted before the test for open operations, because a settled payment can still carry a
        // white-list warning.
        if (TBankWhiteListChecker::NeedsAttention(o))
            ++warnings;
        if (o.State != bosOpen)
            continue;
        ++open;
        if (FAdvice[i].InProgram())
            ++inProgram;
        else if (FAdvice[i].OutsideProgram())
            ++outside;
        // Subtracting a negative amount makes the expense total positive: amounts of 1000.00,
        // 250.50 and -300.00 give inflows of 1250.50 and outflows of 300.00.
        if (o.Operation.Amount > Money())
            inflows += o.Operation.Amount;
        else
            outflows -= o.Operation.Amount;
    }
    QString text = Format(QStringLiteral("Do rozliczenia: %d (wpływy %s, wydatki %s), dopasowania pewne: %d, w "
                                         "programie: %d, spoza programu: %d."),
                          open, FormatAmountPl(inflows), FormatAmountPl(outflows), StrongCount(), inProgram, outside);
    if (warnings >= 1)
        text += Format(QStringLiteral(" Ostrzeżenia białej listy: %d."), warnings);
    if (!FSettlement->CollectiveError().isEmpty())
        text += QStringLiteral(" Identyfikatory zbiorcze: brak połączenia z KSeF.");
    return text;
}

// Reports unsettled surpluses in the status line. They come from the repository and not from
// FOperations, so the window's filters do not hide them.
void TfrmBankStatement::UpdateSurplusStatus()
{
    int count = 0;
    QStringList currencies;
    QHash<QString, Money> sums;
    for (const TStoredBankOperation& o : FStatements->SurplusOperations(QDate())) {
        const Money remaining = o.Remaining();
        if (remaining <= Money())
            continue;
        ++count;
        const QString currency = o.CurrencyOrPln();
        // A hash has no fixed order, so the currencies are listed separately as they first appear.
        // The test must precede the sum, which creates the entry. Surpluses of 100.00 PLN, 20.00
        // EUR and 50.00 PLN are reported as 150.00 PLN, then 20.00 EUR.
        if (!sums.contains(currency))
            currencies << currency;
        sums[currency] += remaining;
    }
    QString text;
    if (count > 0) {
        QStringList parts;
        for (const QString& currency : currencies)
            parts << FormatAmountPl(sums.value(currency)) + u' ' + currency;
        text = Format(QStringLiteral("Nierozliczone nadwyżki: %s, %s."), OperationCountText(count),
                      parts.join(QStringLiteral(", ")));
    }
    if (!text.isEmpty())
        SetStatus(text);
    else if (!FSurplusStatus.isEmpty() && StatusText() == FSurplusStatus)
        SetStatus(QString());
    FSurplusStatus = text;
}

// Picks the Polish plural form: 1 "operacja", 2 to 4 "operacje", otherwise "operacji". The last
// digit decides except for 12 to 14, so 22 gives "operacje", but 12, 21 and 112 give "operacji".
QString TfrmBankStatement::OperationCountText(int count)
{
    const int last = count % 10;
    const int lastTwo = count % 100;
    QString noun;
    if (count == 1)
        noun = QStringLiteral("operacja");
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        noun = QStringLiteral("operacje");
    else
        noun = QStringLiteral("operacji");
    return QString::number(count) + u' ' + noun;
}

// Finds the selected operation by its id and not by its grid row. Returns -1 when no row is
// focused, which callers have to test before indexing the lists.
int TfrmBankStatement::SelectedIndex() const
{
    const int id = GridFocusedInteger(FView, FColumns->Number(0));
    return id == 0 ? -1 : IndexOfStoredOperation(FOperations, id);
}

// Selects an operation from code and tells whether it was found. The panel is refreshed
// explicitly, since no change signal comes when that row was already current.
bool TfrmBankStatement::SelectOperation(int id)
{
    const bool found = GridLocateInteger(FView, id, FColumns->Number(0));
    FillCandidates();
    FillActions();
    UpdateControls();
    return found;
}

} // namespace vendaro
