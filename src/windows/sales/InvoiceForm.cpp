/*
 * Builds the controls of the invoice window and hands such windows out for editing or viewing,
 * either new or taken from a form pool. The Acquire functions find or create a window and fill it,
 * the Execute functions run it modally, and ReleaseTo takes it back, so each acquired window must
 * end in one ReleaseTo. The mode flags FReadOnly and FProforma are set before BuildLayout, which
 * reads them to decide on buttons, and a built window keeps its mode. FLoading is raised while
 * code refills a list, so that the change handlers do not take the refill for a user's choice.
 */
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceFormInternal.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/AppFormPool.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

namespace vendaro {

const QStringList& InvoiceCurrencyCodes()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // ResetState compares the combo with this list item by item, so the order counts as well as
    // the content.
    static const QStringList codes{
        QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF"),
        QStringLiteral("CZK"), QStringLiteral("SEK"), QStringLiteral("NOK"), QStringLiteral("DKK"), QStringLiteral("UAH"),
        QStringLiteral("JPY"), QStringLiteral("CAD"), QStringLiteral("AUD")};
    return codes;
}

// --- building ------------------------------------------------------------------------

TfrmInvoice::TfrmInvoice(QWidget* owner, const QString& caption) : TAppCodeForm(owner, caption)
{
    setWindowTitle(caption);
    // The default line editor. SetLineEditor can replace it and ReleaseTo clears it, so ResetState
    // installs the same one again.
    FLineEditor = [this](TInvoiceLine& line, TInvoiceCalculation calculation) {
        return EditLineWithWindow(line, calculation);
    };
}

TfrmInvoice::~TfrmInvoice()
{
    // The line pool belongs to this window, unlike the pool passed to ReleaseTo. Deleting a null
    // pointer is harmless, so a window that never had a line pool needs no test.
    delete FLinePool;
    FLinePool = nullptr;
}

// Makes an edit window that still shows no invoice: the caller must follow with LoadInvoice or
// ShowLoadedInvoice, as AcquireDraft does. The definition, drafts and contractors are borrowed
// pointers and must outlive the editing session. With a null owner the caller also has to free the
// window or give it to a pool.
TfrmInvoice* TfrmInvoice::CreateDraft(QWidget* owner, TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                      const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                      const QString& userName)
{
    // Tested before the window is created, so a refused call leaves nothing to free.
    if (!definition || !drafts)
        throw EArgumentNilError(invoiceform::kNeedsDefinition);
    auto* form = new TfrmInvoice(owner, QStringLiteral("Faktura"));
    try {
        form->FDefinition = definition;
        form->FDrafts = drafts;
        form->FInfo = info;
        form->FContractors = contractors;
        form->FUserName = userName;
        // Must be known before BuildLayout, because a pro forma window gets no "Wystaw" button.
        form->FProforma = definition->IsProforma();
        // A new window holds no contractor list yet, so the stamp is not tested here. Reuse passes
        // true, as its window may still hold the list from an earlier opening.
        form->LoadContractors(false);
        form->FCompanyAccounts = definition->Repository().CompanyBankAccounts();
        form->BuildLayout();
    } catch (...) {
        // The caller never receives the pointer when building fails, so the half-built window is
        // freed here before the error goes on.
        delete form;
        throw;
    }
    return form;
}

// Does the costly building ahead of the first opening, without a definition or drafts. Such a
// window is in edit mode, but it has to pass through Reuse before an invoice can be edited in it;
// until then CanReturnToPool answers false for it.
TfrmInvoice* TfrmInvoice::CreatePrepared(QWidget* owner, bool proforma, TContractorRepository* contractors)
{
    auto* form = new TfrmInvoice(owner, QStringLiteral("Faktura"));
    try {
        form->FProforma = proforma;
        form->FContractors = contractors;
        form->LoadContractors(false);
        form->BuildLayout();
        form->ShowInvoice();
        form->ShowModeText();
        // The repository is needed just for the list loaded above. Reuse supplies a fresh pointer,
        // so the waiting window does not hold one that may have expired.
        form->FContractors = nullptr;
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The invoice is copied into FInvoice, so the caller's object may go away while the window is
// open. No definition, drafts or contractors are set, and code shared with edit mode must expect
// null there.
TfrmInvoice* TfrmInvoice::CreateView(QWidget* owner, const TInvoice& invoice, bool proforma)
{
    auto* form = new TfrmInvoice(owner, proforma ? QStringLiteral("Faktura pro forma") : QStringLiteral("Faktura"));
    try {
        // Set before BuildLayout, which leaves out the save, issue and discard buttons in a
        // read-only window.
        form->FReadOnly = true;
        form->FProforma = proforma;
        form->FInvoice = invoice;
        form->BuildLayout();
        form->ShowInvoice();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The order matters: ConnectChanges and SetEditable use controls from all four groups, so they
// come after the last group is built. Connecting late also means that filling the lists during
// building raises no change handler.
void TfrmInvoice::BuildLayout()
{
    TAppGroup* top = AddPanel("pnTop", Body(), ldHorizontal);
    BuildDataGroup(top);
    BuildBuyerGroup(top);
    BuildLinesPanel();
    BuildBottomPanel();
    ConnectChanges();

    // These rows concern some invoices only, so they start hidden. ResetState hides the three
    // groups again before a pooled window shows its next invoice.
    FExternalGroup->setVisible(false);
    FKsefGroup->setVisible(false);
    FSeriesGroup->setVisible(false);
    SetControlVisible(FProject, false);
    // Without a provider the button would have nothing to call. Reuse tests the provider again,
    // because it may have been set or removed since the window was built.
    SetControlVisible(FAddBuyerButton, !FReadOnly && bool(Provider<ContractorCreateHookProvider>()));
    SetEditable();
    resize(1000, 720);
}

void TfrmInvoice::BuildDataGroup(TAppGroup* top)
{
    TAppGroup* data = AddGroup("grData", top, QStringLiteral("Dane faktury"));
    // One field a row: side by side the two numbers make the window wider
    // than a full HD screen at 150 %.
    FExternalGroup = AddPanel("pnExternal", data, ldVertical);
    const QString externalHint = QStringLiteral(
        "Faktura z dotychczasowego programu - po rejestracji służy do korekt, rozliczenia zaliczek i zapłat; nie jest "
        "wysyłana do KSeF, a jej VAT ujmuje ewidencja tylko przy metodzie kasowej.");
    FNumber = AddText("edNumber", FExternalGroup, QStringLiteral("Numer faktury"), 256, 180);
    FNumber->setToolTip(externalHint);
    FExternalKsef = AddText("edExternalKsef", FExternalGroup, QStringLiteral("Numer KSeF"), 35, 260);
    FExternalKsef->setToolTip(
        QStringLiteral("Numer KSeF faktury wystawionej w dotychczasowym programie - puste: faktura spoza KSeF"));
    TAppGroup* dates = AddPanel("pnDates", data, ldHorizontal);
    FIssueDate = AddDate("edIssueDate", dates, QStringLiteral("Data wystawienia"));
    FSaleDate = AddDate("edSaleDate", dates, QStringLiteral("Data sprzedaży"));
    dates->BoxLayout()->addStretch(1);
    // The place of issue and the project have a row of their own: beside the
    // dates or the currency they make the window wider than a full HD screen
    // at 150 % and squeeze the captions.
    TAppGroup* place = AddPanel("pnPlace", data, ldHorizontal);
    FIssuePlace = AddText("edIssuePlace", place, QStringLiteral("Miejsce wystawienia"), 256, 150);
    FProject = AddCombo("cbProject", place, QStringLiteral("Projekt"), {}, 200);
    place->BoxLayout()->addStretch(1);
    TAppGroup* money = AddPanel("pnCurrency", data, ldHorizontal);
    // Takes the same list that ResetState later compares with, so an unchanged combo is not
    // refilled on reuse.
    FCurrency = AddCombo("cbCurrency", money, QStringLiteral("Waluta"), InvoiceCurrencyCodes(), 80);
    FRate = AddNumber("edRate", money, QStringLiteral("Kurs"), 4, 90);
    FCalculation = AddCombo("cbCalculation", money, QStringLiteral("Liczenie"),
                            {QStringLiteral("od netto"), QStringLiteral("od brutto")}, 100);
    money->BoxLayout()->addStretch(1);
    FSeriesGroup = AddPanel("pnSeries", data, ldHorizontal);
    FSeries = AddCombo("cbSeries", FSeriesGroup, QStringLiteral("Seria numeracji"), {}, 320);
    FKsefGroup = AddPanel("pnKsef", data, ldHorizontal);
    FKsefNumber = AddText("edKsefNumber", FKsefGroup, QStringLiteral("Numer KSeF"), 120);
    FKsefNumber->setReadOnly(true);
    FCopyKsefButton = AddButton("btnCopyKsef", FKsefGroup, QStringLiteral("Kopiuj"), aiCopy, [this] {
        try {
            CopyKsefNumber();
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie skopiowano numeru KSeF: ") + ExceptionText(e), true);
        }
    });
    FCopyKsefButton->setToolTip(QStringLiteral("Kopiuj numer KSeF do schowka"));
}

// The buyer list starts empty and is filled when an invoice is shown or the window is reused. The
// info label wraps its text; showEvent gives it a steady height.
void TfrmInvoice::BuildBuyerGroup(TAppGroup* top)
{
    TAppGroup* buyer = AddGroup("grBuyer", top, QStringLiteral("Nabywca"));
    TAppGroup* buyerRow = AddPanel("pnBuyer", buyer, ldHorizontal);
    FBuyer = AddSearchCombo("cbBuyer", buyerRow, QStringLiteral("Kontrahent"), {});
    SetDesignMinimumWidth(FBuyer, 220);
    FAddBuyerButton = AddButton("btnAddBuyer", buyerRow, QStringLiteral("Nowy kontrahent"), aiAdd,
                                [this] { AddContractor(); });
    FBuyerInfo = AddLabel("lblBuyerInfo", buyer, QString());
    FBuyerInfo->setWordWrap(true);
    FBuyerInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TfrmInvoice::BuildLinesPanel()
{
    TAppGroup* lines = AddPanel("pnLines", Body());
    TAppGroup* lineButtons = AddPanel("pnLineButtons", lines, ldHorizontal);
    FAddLineButton = AddButton("btnAddLine", lineButtons, QStringLiteral("Dodaj"), aiAdd, [this] { AddLine(); });
    FEditLineButton =
        AddButton("btnEditLine", lineButtons, QStringLiteral("Edytuj"), aiEdit, [this] { EditLine(SelectedLine()); });
    FDeleteLineButton = AddButton("btnDeleteLine", lineButtons, QStringLiteral("Usuń"), aiDelete,
                                  [this] { DeleteLineClick(); });
    FCashMethodInfo = AddLabel("lblCashMethod", lineButtons, QString(), true);
    // Keeps the buttons together on the left while the cash-method note is hidden.
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AddItem(lineButtons, filler, QString(), ahClient);
    FLinesView = AddGrid("grdLines", lines, 220);
    lines->SetControlStretch(FLinesView, 1);
    GridPrepareView(FLinesView);
    GridAddColumn(FLinesView, QStringLiteral("Indeks"), gvtInteger, 40, true);
    GridAddColumn(FLinesView, QStringLiteral("Lp."), gvtInteger, 40, false);
    GridAddColumn(FLinesView, QStringLiteral("Stan"), gvtString, 50, false);
    GridAddColumn(FLinesView, QStringLiteral("Nazwa"), gvtString, 260, false);
    GridSetColumnFormat(GridAddColumn(FLinesView, QStringLiteral("Ilość"), gvtFloat, 70, false), QStringLiteral(",0.###"));
    GridAddColumn(FLinesView, QStringLiteral("J.m."), gvtString, 50, false);
    GridSetColumnFormat(GridAddColumn(FLinesView, QStringLiteral("Cena"), gvtFloat, 90, false), QStringLiteral(",0.00##"));
    GridAddColumn(FLinesView, QStringLiteral("Stawka"), gvtString, 60, false);
    for (const char* caption : {"Netto", "VAT", "Brutto"})
        GridSetColumnFormat(GridAddColumn(FLinesView, QString::fromUtf8(caption), gvtCurrency, 90, false),
                            QStringLiteral(",0.00"));
    // The totals line below sums the invoice as the calculator does; column sums
    // (before and after lines of a correction together) would only mislead.
    TAppGridTable* linesTable = TAppGridTable::Find(FLinesView);
    linesTable->SetGroupByBoxVisible(false);
    linesTable->SetAllowGrouping(false);
    linesTable->SetFooterVisible(false);
    linesTable->SetSummaryOff(true);
    connect(FLinesView, &QAbstractItemView::doubleClicked, this, [this] { EditLine(SelectedLine()); });
    // The connection belongs to the selection model the grid has at this moment. Setting another
    // model on the view later would create a new selection model, and the line buttons would stop
    // following the current row.
    if (QItemSelectionModel* selection = FLinesView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateLineButtons(); });
    FLinesView->installEventFilter(this);
    FTotals = AddLabel("lblTotals", lines, QString());
    // The design size first, so the window scale enlarges the bold text once, like the rest.
    SetDesignFontSize(FTotals, QApplication::font().pointSizeF());
    // The font is copied after the size was set, so the bold version keeps that size.
    QFont bold = FTotals->font();
    bold.setBold(true);
    FTotals->setFont(bold);
    FTotals->setWordWrap(true);
    TAppGroup* exemption = AddPanel("pnExemption", lines, ldHorizontal);
    FExemption = AddCombo("cbExemption", exemption, QStringLiteral("Podstawa zwolnienia (stawka zw)"),
                          {QStringLiteral("(brak)"), QStringLiteral("przepis ustawy (P_19A)"),
                           QStringLiteral("przepis dyrektywy (P_19B)"), QStringLiteral("inna podstawa (P_19C)")},
                          200);
    FExemptionText = AddText("edExemptionText", exemption, QStringLiteral("Przepis"), 256);
    FExemptionText->setToolTip(QStringLiteral("Np. „art. 113 ust. 1 ustawy o VAT” (zwolnienie podmiotowe) albo „art. 43 "
                                              "ust. 1 pkt 18 ustawy o VAT” (zwolnienie przedmiotowe)"));
}

// The payment and notes below the lines, and the footer buttons.
void TfrmInvoice::BuildBottomPanel()
{
    TAppGroup* bottom = AddPanel("pnBottom", Body(), ldHorizontal);
    TAppGroup* payment = AddGroup("grPayment", bottom, QString());
    TAppGroup* paymentRow = AddPanel("pnPayment", payment, ldHorizontal);
    // Item 0 stands for no payment form, so a form sits at its distance from pfCash plus one:
    // pfCash at index 1, the next form at index 2. The loop relies on the enum values from pfCash
    // to pfMobile having no gaps.
    QStringList forms{QStringLiteral("(nie podano)")};
    for (int form = pfCash; form <= pfMobile; ++form)
        forms << PaymentFormName(TPaymentForm(form));
    FPaymentForm = AddCombo("cbPaymentForm", paymentRow, QStringLiteral("Forma płatności"), forms, 150);
    FDueDate = AddDate("edDueDate", paymentRow, QStringLiteral("Termin płatności"));
    TAppGroup* accountRow = AddPanel("pnAccount", payment, ldHorizontal);
    FBankAccount = AddCombo("cbBankAccount", accountRow, QStringLiteral("Rachunek sprzedawcy"), {});
    SetDesignMinimumWidth(FBankAccount, 300);
    FAccountsButton = AddButton("btnAccounts", accountRow, QStringLiteral("Rachunki firmy"), aiEdit,
                                [this] { CompanyAccountsClick(); });
    SetControlVisible(FAccountsButton, !FReadOnly && bool(Provider<CompanyAccountsEditProvider>()));
    TAppGroup* notes = AddGroup("grNotes", bottom, QString());
    FNotes = AddMemo("mmNotes", notes, QStringLiteral("Uwagi (wewnętrzne)"), 48);
    // A plain text edit has no editingFinished signal, so the notes are not among the fields in
    // ConnectChanges; the window watches their events instead.
    FNotes->installEventFilter(this);

    // In a view window FSaveButton, FIssueButton and FDiscardButton stay null, and in a pro forma
    // FIssueButton does too. Code that uses them must test for null.
    if (!FReadOnly) {
        FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Save(); });
        if (!FProforma)
            FIssueButton = AddFooterButton("btnIssue", QStringLiteral("Wystaw"), aiOkAll, [this] { IssueClick(); });
        FDiscardButton =
            AddFooterButton("btnDiscard", QStringLiteral("Odrzuć zmiany"), aiCancel, [this] { DiscardClick(); });
    }
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Qt makes buttons in a dialog auto-default, so Enter pressed in a field could click one of
    // them. This runs last because findChildren sees just the buttons that already exist.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

// Called once per window. The connections survive the stay in a pool, so Reuse must not connect
// again, or each change would be handled twice.
void TfrmInvoice::ConnectChanges()
{
    // Change handlers: a date, a list or a finished text edit stores the draft at once.
    for (TAppDateEdit* edit : {FIssueDate, FSaleDate, FDueDate})
        connect(edit, &QDateEdit::dateChanged, this, [this, edit] { HeaderChanged(edit); });
    // editingFinished comes on Enter or when the field loses focus, and setText from code does not
    // raise it. The date and combo signals used here differ: they are also raised when code
    // changes the value.
    for (QLineEdit* edit : {FIssuePlace, FNumber, FExternalKsef, FExemptionText})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { HeaderChanged(edit); });
    connect(FRate, &TAppNumberEdit::ValueChanged, this, [this] { HeaderChanged(FRate); });
    for (QComboBox* combo : {FCalculation, FBankAccount, FExemption})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { HeaderChanged(combo); });
    for (QComboBox* combo : {FCurrency, FPaymentForm})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { CurrencyOrPaymentChanged(combo); });
    // Clearing the list or selecting index -1 raises this signal too. The index test keeps "no
    // buyer" away from SelectBuyer, and FLoading keeps out refills by code.
    connect(FBuyer, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FLoading && index >= 0)
            SelectBuyer(index);
    });
    connect(FSeries, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FLoading)
            SelectSeries(index);
    });
    connect(FProject, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FLoading)
            SelectProject(index);
    });
}

// Covers the controls that depend on the mode alone. The edit and delete buttons also depend on
// the current row, so they are left to UpdateLineButtons.
void TfrmInvoice::SetEditable()
{
    const bool edit = !FReadOnly;
    for (QWidget* control : std::initializer_list<QWidget*>{
             FIssueDate, FSaleDate, FIssuePlace, FCurrency, FRate, FCalculation, FBuyer, FAddBuyerButton, FPaymentForm,
             FDueDate, FBankAccount, FNotes, FAddLineButton, FNumber, FExternalKsef, FExemption, FExemptionText, FSeries})
        control->setEnabled(edit);
    FNotes->setReadOnly(!edit);
    UpdateLineButtons();
}

// The date is disabled in a view window and a disabled control cannot take the focus, so none is
// named there.
QWidget* TfrmInvoice::InitialFocusControl() const { return FReadOnly ? nullptr : FIssueDate; }

// Reserves room for three lines of buyer details, so a shorter or longer text does not move the
// layout. With a line spacing of 15 pixels and a scale of 150 the minimum is 45 and the maximum 45
// + 4 * 150 / 100 = 51. It is worked out at each showing, from the font in use then.
void TfrmInvoice::showEvent(QShowEvent* event)
{
    const QFontMetrics metrics(FBuyerInfo->font());
    FBuyerInfo->setMaximumHeight(metrics.lineSpacing() * 3 + 4 * FormScalePercent(this) / 100);
    FBuyerInfo->setMinimumHeight(metrics.lineSpacing() * 3);
    TAppCodeForm::showEvent(event);
}

// isHidden tells whether the row itself was hidden. isVisible would answer false for every row as
// long as the window is not on the screen.
bool TfrmInvoice::IsExternalRowVisible() const { return !FExternalGroup->isHidden(); }
bool TfrmInvoice::IsKsefRowVisible() const { return !FKsefGroup->isHidden(); }
bool TfrmInvoice::IsSeriesRowVisible() const { return !FSeriesGroup->isHidden(); }
bool TfrmInvoice::IsProjectVisible() const { return !FProject->isHidden(); }

// --- opening and pooling -------------------------------------------------------------------

TInvoiceFormOutcome TfrmInvoice::ExecuteDraft(TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                              const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                              const QString& userName, bool restored, int& savedId,
                                              const QString& ksefNote, TAppFormPool* pool)
{
    // Cleared first, so the caller reads 0 when nothing was saved or an exception ends the call.
    savedId = 0;
    TfrmInvoice* form = AcquireDraft(pool, definition, drafts, info, contractors, userName, ksefNote);
    TInvoiceFormOutcome outcome = ifoNone;
    // The warnings come before the modal run, so a failure here has to release the window itself.
    // It is not kept for reuse.
    if (restored) {
        try {
            form->ShowRestoreWarnings();
        } catch (...) {
            form->ReleaseTo(pool, false);
            throw;
        }
    }
    // The outcome and the id are copied into the caller's variables because ReleaseTo may delete
    // the window, after which its fields cannot be read.
    RunPooledModal(
        *form,
        [&] {
            outcome = form->FOutcome;
            savedId = form->FSavedId;
        },
        [&](bool keep) { form->ReleaseTo(pool, keep); });
    return outcome;
}

TfrmInvoice* TfrmInvoice::AcquireDraft(TAppFormPool* pool, TInvoiceDraftDefinition* definition,
                                       TDocumentDrafts* drafts, const TDocumentDraftInfo& info,
                                       TContractorRepository* contractors, const QString& userName,
                                       const QString& ksefNote)
{
    // The invoice is loaded before a window is chosen, because a pooled window may be laid out for
    // corrections or for ordinary invoices and must match. Without a pool there is no choice to
    // make and the new window loads the invoice itself. A null definition or drafts skips the
    // search and ends in the error raised by CreateDraft.
    TfrmInvoice* form = nullptr;
    TInvoice loaded;
    const bool early = pool && definition && drafts;
    if (early) {
        loaded = definition->Load(*drafts, info);
        const bool correction = IsCorrectionKind(loaded.Kind);
        // The pool deals in plain widgets, so the cast filters out other window types before
        // CanReuse is asked.
        form = qobject_cast<TfrmInvoice*>(pool->Acquire([definition, correction](QWidget* w) {
            auto* candidate = qobject_cast<TfrmInvoice*>(w);
            return candidate && candidate->CanReuse(definition, correction);
        }));
    }
    if (form) {
        try {
            // Reuse may stop halfway, with some fields replaced and FLoading still raised, so a
            // window that failed here is released without being kept.
            form->Reuse(definition, drafts, info, contractors, userName);
        } catch (...) {
            form->ReleaseTo(pool, false);
            throw;
        }
    } else {
        form = CreateDraft(nullptr, definition, drafts, info, contractors, userName);
        // The pool must know the window before any ReleaseTo with that pool, including those in
        // the error paths below.
        if (pool)
            pool->Adopt(form);
    }
    // Set after Reuse, whose ResetState clears the note, and before the invoice is shown.
    form->FKsefNote = ksefNote;
    try {
        // An invoice already loaded to choose the window is handed over, not read from the draft a
        // second time.
        if (early)
            form->ShowLoadedInvoice(loaded);
        else
            form->LoadInvoice();
    } catch (...) {
        form->ReleaseTo(pool, false);
        throw;
    }
    return form;
}

// A view has no outcome to report, so no function for collecting results is passed. This path asks
// for ordinary invoice windows; pro formas are viewed through ExecuteProformaView.
void TfrmInvoice::ExecuteView(const TInvoice& invoice, const QString& ksefNote, TAppFormPool* pool)
{
    TfrmInvoice* form = AcquireView(pool, invoice, false, ksefNote);
    RunPooledModal(*form, {}, [&](bool keep) { form->ReleaseTo(pool, keep); });
}

// Works like AcquireDraft, but the invoice is given by the caller and nothing needs loading. A
// reused window gets its note inside ReuseView, a new one through SetKsefNote after adoption.
TfrmInvoice* TfrmInvoice::AcquireView(TAppFormPool* pool, const TInvoice& invoice, bool proforma,
                                      const QString& ksefNote)
{
    TfrmInvoice* form = nullptr;
    const bool correction = IsCorrectionKind(invoice.Kind);
    if (pool)
        form = qobject_cast<TfrmInvoice*>(pool->Acquire([proforma, correction](QWidget* w) {
            auto* candidate = qobject_cast<TfrmInvoice*>(w);
            return candidate && candidate->CanReuseView(proforma, correction);
        }));
    if (form) {
        try {
            form->ReuseView(invoice, ksefNote);
        } catch (...) {
            form->ReleaseTo(pool, false);
            throw;
        }
        return form;
    }
    form = CreateView(nullptr, invoice, proforma);
    if (pool)
        pool->Adopt(form);
    try {
        form->SetKsefNote(ksefNote);
    } catch (...) {
        form->ReleaseTo(pool, false);
        throw;
    }
    return form;
}

void TfrmInvoice::ExecuteProformaView(const TInvoice& proforma)
{
    // No pool takes part here, so the unique_ptr frees the window, also when the modal run throws.
    std::unique_ptr<TfrmInvoice> form(CreateView(nullptr, proforma, true));
    RunModal(*form);
}

// The mode and the pro forma flag must match because they decided which buttons exist. A window
// with no layout kind set fits both kinds; one laid out for a correction is refused for an
// ordinary invoice, and the other way round. A visible window is still in use.
bool TfrmInvoice::CanReuse(const TInvoiceDraftDefinition* definition, bool correction) const
{
    if (FReadOnly || !definition)
        return false;
    return definition->IsProforma() == FProforma && (!FLayoutKindSet || FLayoutCorrection == correction) &&
           !isVisible();
}

bool TfrmInvoice::CanReuseView(bool proforma, bool correction) const
{
    return FReadOnly && FProforma == proforma && (!FLayoutKindSet || FLayoutCorrection == correction) && !isVisible();
}

// Turns a pooled edit window over to another draft. It repeats the mode tests of CanReuse but not
// the one for the correction layout, so callers should ask CanReuse first. Afterwards the window
// is empty and the invoice still has to be loaded.
void TfrmInvoice::Reuse(TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts, const TDocumentDraftInfo& info,
                        TContractorRepository* contractors, const QString& userName)
{
    if (!definition || !drafts)
        throw EArgumentNilError(invoiceform::kNeedsDefinition);
    if (FReadOnly || definition->IsProforma() != FProforma || isVisible())
        throw EInvalidOperation(
            QStringLiteral("Tego okna faktury nie można użyć ponownie (inny tryb okna albo okno otwarte)."));
    FDefinition = definition;
    FDrafts = drafts;
    FInfo = info;
    FContractors = contractors;
    FUserName = userName;
    ResetState();
    LoadContractors(true);
    FCompanyAccounts = definition->Repository().CompanyBankAccounts();
    // Refilling the list and selecting -1 both raise currentIndexChanged, which would otherwise
    // reach SelectBuyer before the invoice is loaded.
    FLoading = true;
    RefillBuyerList();
    FBuyer->setCurrentIndex(-1);
    FLoading = false;
    SetControlVisible(FAddBuyerButton, bool(Provider<ContractorCreateHookProvider>()));
    SetControlVisible(FAccountsButton, bool(Provider<CompanyAccountsEditProvider>()));
    SetEditable();
}

void TfrmInvoice::ReuseView(const TInvoice& invoice, const QString& ksefNote)
{
    if (!FReadOnly || isVisible())
        throw EInvalidOperation(
            QStringLiteral("Tego okna faktury nie można użyć ponownie jako podglądu (okno edycji albo otwarte)."));
    ResetState();
    // Assigned after ResetState, which empties FInvoice.
    FInvoice = invoice;
    FLoading = true;
    FContractorList.clear();
    FBuyer->clear();
    FLoading = false;
    // Puts the field back to its state after building, whatever the previous invoice did to it,
    // before ShowInvoice runs.
    SetControlVisible(FExternalKsef, true);
    ShowInvoice();
    SetKsefNote(ksefNote);
}

// Clears what belongs to one invoice. FReadOnly, FProforma and the layout kind describe the
// controls as built and stay; the contractor list stays too, so LoadContractors can test its
// stamp. Any new field that holds data of one invoice must be reset here, or it shows up in the
// next one opened.
void TfrmInvoice::ResetState()
{
    FInvoice = TInvoice();
    FOutcome = ifoNone;
    FSavedId = 0;
    FKsefNote.clear();
    FRateMessage.clear();
    FRateMessageError = false;
    FProjectChoices.clear();
    FProjectId = 0;
    FSavedProjectId = 0;
    FProjectLoaded = false;
    FSeriesChoices.clear();
    FSeriesManual = false;
    FSeriesAutoId = 0;
    FLineEditor = [this](TInvoiceLine& line, TInvoiceCalculation calculation) {
        return EditLineWithWindow(line, calculation);
    };
    // The dialog remembers the result of its last modal run, so it is cleared before the next one.
    setResult(mrNone);
    FLoading = true;
    // The combo is refilled just when it differs from the standard list. If an earlier invoice had
    // added a code, 14 items against 13 would differ and the standard ones would be restored.
    QStringList current;
    for (int i = 0; i < FCurrency->count(); ++i)
        current << FCurrency->itemText(i);
    if (current != InvoiceCurrencyCodes()) {
        FCurrency->clear();
        FCurrency->addItems(InvoiceCurrencyCodes());
    }
    FLoading = false;
    TAppGridTable* table = TAppGridTable::Find(FLinesView);
    table->BeginUpdate();
    table->SetRecordCount(0);
    table->EndUpdate();
    FExternalGroup->setVisible(false);
    FKsefGroup->setVisible(false);
    FSeriesGroup->setVisible(false);
    RefreshCashMethodInfo();
    SetStatus(QString());
}

// An edit window without a definition or drafts was never opened on a draft, or has already been
// released, so it is not kept. A view window has neither by nature and needs only to be closed.
bool TfrmInvoice::CanReturnToPool() const
{
    if (!FReadOnly && (!FDefinition || !FDrafts))
        return false;
    return !isVisible();
}

// Ends the caller's use of the window: it may be deleted here, so the pointer must not be touched
// afterwards. The keep argument is a wish that CanReturnToPool can still refuse.
void TfrmInvoice::ReleaseTo(TAppFormPool* pool, bool keep)
{
    if (!pool) {
        delete this;
        return;
    }
    const bool kept = keep && CanReturnToPool();
    if (kept) {
        // A waiting window drops its borrowed pointers, which may not outlive the session, and the
        // invoice data. The line editor goes too, with whatever it captured; Reuse and ReuseView
        // restore it through ResetState.
        FDefinition = nullptr;
        FDrafts = nullptr;
        FContractors = nullptr;
        FInvoice = TInvoice();
        FLineEditor = nullptr;
    }
    pool->Release(this, kept);
}

} // namespace vendaro
