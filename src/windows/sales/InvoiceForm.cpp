#include "windows/sales/InvoiceForm.h"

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

namespace {

const QString kNeedsDefinition = QStringLiteral("Okno faktury wymaga definicji i wersji roboczych faktur.");

// An account number compared by its characters alone.
QString AccountKey(const QString& number)
{
    QString key = number.trimmed();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('-'));
    return key.toUpper();
}

QString DateText(const QDate& date) { return FormatDatePl(date); }

class THourglass {
public:
    THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

const QStringList& InvoiceCurrencyCodes()
{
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
    FLineEditor = [this](TInvoiceLine& line, TInvoiceCalculation calculation) {
        return EditLineWithWindow(line, calculation);
    };
}

TfrmInvoice::~TfrmInvoice()
{
    delete FLinePool;
    FLinePool = nullptr;
}

TfrmInvoice* TfrmInvoice::CreateDraft(QWidget* owner, TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                      const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                      const QString& userName)
{
    if (!definition || !drafts)
        throw EArgumentNilError(kNeedsDefinition);
    auto* form = new TfrmInvoice(owner, QStringLiteral("Faktura"));
    try {
        form->FDefinition = definition;
        form->FDrafts = drafts;
        form->FInfo = info;
        form->FContractors = contractors;
        form->FUserName = userName;
        form->FProforma = definition->IsProforma();
        form->LoadContractors(false);
        form->FCompanyAccounts = definition->Repository().CompanyBankAccounts();
        form->BuildLayout();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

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
        form->FContractors = nullptr;
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

TfrmInvoice* TfrmInvoice::CreateView(QWidget* owner, const TInvoice& invoice, bool proforma)
{
    auto* form = new TfrmInvoice(owner, proforma ? QStringLiteral("Faktura pro forma") : QStringLiteral("Faktura"));
    try {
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

void TfrmInvoice::BuildLayout()
{
    TAppGroup* top = AddPanel("pnTop", Body(), ldHorizontal);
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

    TAppGroup* buyer = AddGroup("grBuyer", top, QStringLiteral("Nabywca"));
    TAppGroup* buyerRow = AddPanel("pnBuyer", buyer, ldHorizontal);
    FBuyer = AddSearchCombo("cbBuyer", buyerRow, QStringLiteral("Kontrahent"), {});
    SetDesignMinimumWidth(FBuyer, 220);
    FAddBuyerButton = AddButton("btnAddBuyer", buyerRow, QStringLiteral("Nowy kontrahent"), aiAdd,
                                [this] { AddContractor(); });
    FBuyerInfo = AddLabel("lblBuyerInfo", buyer, QString());
    FBuyerInfo->setWordWrap(true);
    FBuyerInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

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
    if (QItemSelectionModel* selection = FLinesView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateLineButtons(); });
    FLinesView->installEventFilter(this);
    FTotals = AddLabel("lblTotals", lines, QString());
    // The design size first, so the window scale enlarges the bold text once, like the rest.
    SetDesignFontSize(FTotals, QApplication::font().pointSizeF());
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

    TAppGroup* bottom = AddPanel("pnBottom", Body(), ldHorizontal);
    TAppGroup* payment = AddGroup("grPayment", bottom, QString());
    TAppGroup* paymentRow = AddPanel("pnPayment", payment, ldHorizontal);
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
    FNotes->installEventFilter(this);

    if (!FReadOnly) {
        FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Save(); });
        if (!FProforma)
            FIssueButton = AddFooterButton("btnIssue", QStringLiteral("Wystaw"), aiOkAll, [this] { IssueClick(); });
        FDiscardButton =
            AddFooterButton("btnDiscard", QStringLiteral("Odrzuć zmiany"), aiCancel, [this] { DiscardClick(); });
    }
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // Change handlers: a date, a list or a finished text edit stores the draft at once.
    for (TAppDateEdit* edit : {FIssueDate, FSaleDate, FDueDate})
        connect(edit, &QDateEdit::dateChanged, this, [this, edit] { HeaderChanged(edit); });
    for (QLineEdit* edit : {FIssuePlace, FNumber, FExternalKsef, FExemptionText})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { HeaderChanged(edit); });
    connect(FRate, &TAppNumberEdit::ValueChanged, this, [this] { HeaderChanged(FRate); });
    for (QComboBox* combo : {FCalculation, FBankAccount, FExemption})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { HeaderChanged(combo); });
    for (QComboBox* combo : {FCurrency, FPaymentForm})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { CurrencyOrPaymentChanged(combo); });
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

    FExternalGroup->setVisible(false);
    FKsefGroup->setVisible(false);
    FSeriesGroup->setVisible(false);
    SetControlVisible(FProject, false);
    SetControlVisible(FAddBuyerButton, !FReadOnly && bool(Provider<ContractorCreateHookProvider>()));
    SetEditable();
    resize(1000, 720);
}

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

QWidget* TfrmInvoice::InitialFocusControl() const { return FReadOnly ? nullptr : FIssueDate; }

void TfrmInvoice::showEvent(QShowEvent* event)
{
    const QFontMetrics metrics(FBuyerInfo->font());
    FBuyerInfo->setMaximumHeight(metrics.lineSpacing() * 3 + 4 * FormScalePercent(this) / 100);
    FBuyerInfo->setMinimumHeight(metrics.lineSpacing() * 3);
    TAppCodeForm::showEvent(event);
}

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
    savedId = 0;
    TfrmInvoice* form = AcquireDraft(pool, definition, drafts, info, contractors, userName, ksefNote);
    TInvoiceFormOutcome outcome = ifoNone;
    if (restored) {
        try {
            form->ShowRestoreWarnings();
        } catch (...) {
            form->ReleaseTo(pool, false);
            throw;
        }
    }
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
    TfrmInvoice* form = nullptr;
    TInvoice loaded;
    const bool early = pool && definition && drafts;
    if (early) {
        loaded = definition->Load(*drafts, info);
        const bool correction = IsCorrectionKind(loaded.Kind);
        form = qobject_cast<TfrmInvoice*>(pool->Acquire([definition, correction](QWidget* w) {
            auto* candidate = qobject_cast<TfrmInvoice*>(w);
            return candidate && candidate->CanReuse(definition, correction);
        }));
    }
    if (form) {
        try {
            form->Reuse(definition, drafts, info, contractors, userName);
        } catch (...) {
            form->ReleaseTo(pool, false);
            throw;
        }
    } else {
        form = CreateDraft(nullptr, definition, drafts, info, contractors, userName);
        if (pool)
            pool->Adopt(form);
    }
    form->FKsefNote = ksefNote;
    try {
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

void TfrmInvoice::ExecuteView(const TInvoice& invoice, const QString& ksefNote, TAppFormPool* pool)
{
    TfrmInvoice* form = AcquireView(pool, invoice, false, ksefNote);
    RunPooledModal(*form, {}, [&](bool keep) { form->ReleaseTo(pool, keep); });
}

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
    std::unique_ptr<TfrmInvoice> form(CreateView(nullptr, proforma, true));
    RunModal(*form);
}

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

void TfrmInvoice::Reuse(TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts, const TDocumentDraftInfo& info,
                        TContractorRepository* contractors, const QString& userName)
{
    if (!definition || !drafts)
        throw EArgumentNilError(kNeedsDefinition);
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
    FInvoice = invoice;
    FLoading = true;
    FContractorList.clear();
    FBuyer->clear();
    FLoading = false;
    SetControlVisible(FExternalKsef, true);
    ShowInvoice();
    SetKsefNote(ksefNote);
}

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
    setResult(mrNone);
    FLoading = true;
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

bool TfrmInvoice::CanReturnToPool() const
{
    if (!FReadOnly && (!FDefinition || !FDrafts))
        return false;
    return !isVisible();
}

void TfrmInvoice::ReleaseTo(TAppFormPool* pool, bool keep)
{
    if (!pool) {
        delete this;
        return;
    }
    const bool kept = keep && CanReturnToPool();
    if (kept) {
        FDefinition = nullptr;
        FDrafts = nullptr;
        FContractors = nullptr;
        FInvoice = TInvoice();
        FLineEditor = nullptr;
    }
    pool->Release(this, kept);
}

// --- showing a loaded invoice -----------------------------------------------------------------

void TfrmInvoice::LoadInvoice()
{
    if (!FDefinition || !FDrafts)
        throw EArgumentNilError(kNeedsDefinition);
    ShowLoadedInvoice(FDefinition->Load(*FDrafts, FInfo));
}

void TfrmInvoice::ShowLoadedInvoice(const TInvoice& invoice)
{
    FInvoice = invoice;
    if (!FReadOnly && !FProforma && FDefinition) {
        try {
            FDefinition->Repository().ApplyCashMethod(FInvoice);
        } catch (...) {
            // The flag stays as loaded.
        }
    }
    ShowInvoice();
    ShowModeText();
    if (!FInvoice.External && SuggestRate(false))
        StoreDraft();
    ShowRateMessage();
}

void TfrmInvoice::ShowRestoreWarnings()
{
    if (!FDrafts)
        return;
    QStringList warnings;
    FDrafts->RestoreWarnings(FInfo.Id, warnings);
    if (warnings.isEmpty()) {
        SetStatus(QStringLiteral("Przywrócono niezakończoną edycję faktury."));
        return;
    }
    QString text = warnings.join(QLatin1Char(' ')).trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    SetStatus(QStringLiteral("Przywrócono niezakończoną edycję. ") + text, true);
}

void TfrmInvoice::ShowModeText()
{
    if (FReadOnly)
        return;
    if (FInvoice.External)
        SetStatus(QStringLiteral("Faktura z dotychczasowego programu - po rejestracji służy do korekt, rozliczenia zaliczek "
                                 "i zapłat; nie jest wysyłana do KSeF, a jej VAT ujmuje ewidencja tylko przy metodzie "
                                 "kasowej."));
    else if (FProforma)
        SetStatus(QStringLiteral("Zmiany zapisują się na bieżąco w wersji roboczej - „Zapisz” przenosi je do pro formy."));
    else
        SetStatus(QStringLiteral("Zmiany zapisują się na bieżąco w wersji roboczej - „Zapisz” przenosi je do faktury."));
}

void TfrmInvoice::FillCurrencies()
{
    const QString code = FInvoice.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN")
                                                                   : FInvoice.CurrencyCode.trimmed().toUpper();
    int index = FCurrency->findText(code);
    if (index < 0) {
        FCurrency->addItem(code);
        index = FCurrency->count() - 1;
    }
    FCurrency->setCurrentIndex(index);
}

void TfrmInvoice::ShowInvoice()
{
    if (!FLayoutKindSet) {
        FLayoutKindSet = true;
        FLayoutCorrection = IsCorrectionKind(FInvoice.Kind);
    }
    FLoading = true;
    try {
        FIssueDate->SetDate(FInvoice.IssueDate);
        FSaleDate->SetDate(FInvoice.SaleDate);
        FIssuePlace->setText(FInvoice.IssuePlace);
        FillCurrencies();
        FRate->SetValue(Money::FromDouble(FInvoice.ExchangeRate));
        FCalculation->setCurrentIndex(FInvoice.Calculation == icGross ? 1 : 0);
        SelectBuyerOfInvoice();
        FPaymentForm->setCurrentIndex(int(FInvoice.PaymentForm));
        FDueDate->SetDate(FInvoice.PaymentTerms.isEmpty() ? QDate() : FInvoice.PaymentTerms.first().DueDate);
        FillBankAccounts();
        FNotes->setPlainText(FInvoice.Notes);
        FNumber->setText(FInvoice.Number);
        FExternalKsef->setText(FInvoice.ExternalKsefNumber);
        FExemption->setCurrentIndex(int(FInvoice.Exemption));
        FExemptionText->setText(FInvoice.ExemptionText);
        FillProjects();
        FillSeries();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    FExternalGroup->setVisible(FInvoice.External);
    RefreshKsefRow();
    if (FReadOnly && FInvoice.External)
        SetControlVisible(FExternalKsef, false);
    if (FIssueButton)
        FIssueButton->setText(FInvoice.External ? QStringLiteral("Zarejestruj") : QStringLiteral("Wystaw"));
    FRate->setEnabled(!FReadOnly && FInvoice.IsForeignCurrency());
    SetInvoiceTitle();
    RefreshBuyerInfo();
    RefreshLines();
    RefreshTotals();
    RefreshCashMethodInfo();
}

void TfrmInvoice::SetInvoiceTitle()
{
    QString number = FInvoice.Number.trimmed();
    if (number.isEmpty())
        number = FInvoice.Id != 0 ? QStringLiteral("robocza") : QStringLiteral("nowa");
    if (FProforma) {
        SetTitle(QStringLiteral("Faktura pro forma ") + number,
                 FReadOnly ? QStringLiteral("Podgląd pro formy") : QStringLiteral("Edycja pro formy"));
        return;
    }
    QString subtitle = FReadOnly ? QStringLiteral("Podgląd - ") + InvoiceStateName(FInvoice.State)
                                 : QStringLiteral("Edycja faktury");
    if (FInvoice.External)
        subtitle += QStringLiteral(" (spoza programu)");
    SetTitle(InvoiceKindName(FInvoice.Kind) + QLatin1Char(' ') + number, subtitle);
}

// --- applying the controls ------------------------------------------------------------------------

void TfrmInvoice::ApplyControls()
{
    FInvoice.IssueDate = FIssueDate->Date();
    FInvoice.SaleDate = FSaleDate->Date();
    FInvoice.IssuePlace = FIssuePlace->text().trimmed();
    FInvoice.CurrencyCode = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    if (FInvoice.IsForeignCurrency()) {
        FInvoice.ExchangeRate = FRate->Value().ToDouble();
    } else {
        FInvoice.ExchangeRate = 0;
        FInvoice.ExchangeRateDate = QDate();
        FInvoice.ExchangeTableNo.clear();
    }
    FInvoice.Calculation = FCalculation->currentIndex() == 1 ? icGross : icNet;
    if (FPaymentForm->currentIndex() >= 0)
        FInvoice.PaymentForm = TPaymentForm(FPaymentForm->currentIndex());
    const QDate due = FDueDate->Date();
    if (!due.isValid()) {
        FInvoice.PaymentTerms.clear();
    } else if (FInvoice.PaymentTerms.isEmpty()) {
        TInvoicePaymentTerm term;
        term.DueDate = due;
        FInvoice.PaymentTerms.append(term);
    } else {
        FInvoice.PaymentTerms.first().DueDate = due;
    }
    ApplyBankAccount();
    FInvoice.Notes = FNotes->toPlainText();
    FInvoice.Exemption = FExemption->currentIndex() >= 1 ? TExemptionBasis(FExemption->currentIndex()) : ebNone;
    FInvoice.ExemptionText = FExemptionText->text().trimmed();
    if (FInvoice.External) {
        FInvoice.Number = FNumber->text().trimmed();
        FInvoice.ExternalKsefNumber = FExternalKsef->text().trimmed();
    }
    const int series = FSeries->currentIndex();
    if (series >= 0 && series < int(FSeriesChoices.size()))
        FInvoice.SeriesId = FSeriesChoices[series].Id;
}

bool TfrmInvoice::ControlsChanged() const
{
    if (FReadOnly)
        return false;
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    const QString invoiceCurrency = FInvoice.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : FInvoice.CurrencyCode;
    if (currency.compare(invoiceCurrency, Qt::CaseInsensitive) != 0)
        return true;
    if (FIssueDate->Date() != FInvoice.IssueDate || FSaleDate->Date() != FInvoice.SaleDate)
        return true;
    if (FIssuePlace->text().trimmed() != FInvoice.IssuePlace.trimmed())
        return true;
    const bool foreign = currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0;
    const double rate = foreign ? FRate->Value().ToDouble() : 0;
    const double invoiceRate = foreign ? FInvoice.ExchangeRate : 0;
    if (std::fabs(rate - invoiceRate) > 0.000001)
        return true;
    if ((FCalculation->currentIndex() == 1 ? icGross : icNet) != FInvoice.Calculation)
        return true;
    const TPaymentForm form =
        FPaymentForm->currentIndex() >= 0 ? TPaymentForm(FPaymentForm->currentIndex()) : FInvoice.PaymentForm;
    if (form != FInvoice.PaymentForm)
        return true;
    const QDate due = FInvoice.PaymentTerms.isEmpty() ? QDate() : FInvoice.PaymentTerms.first().DueDate;
    if (FDueDate->Date() != due)
        return true;
    if (FNotes->toPlainText() != FInvoice.Notes)
        return true;
    const int account = FBankAccount->currentIndex();
    if (account >= 0 && account != CurrentAccountChoice())
        return true;
    const TExemptionBasis exemption = FExemption->currentIndex() >= 1 ? TExemptionBasis(FExemption->currentIndex()) : ebNone;
    if (exemption != FInvoice.Exemption || FExemptionText->text().trimmed() != FInvoice.ExemptionText.trimmed())
        return true;
    if (FInvoice.External && (FNumber->text().trimmed() != FInvoice.Number.trimmed() ||
                              FExternalKsef->text().trimmed() != FInvoice.ExternalKsefNumber.trimmed()))
        return true;
    const int series = FSeries->currentIndex();
    if (series >= 0 && series < int(FSeriesChoices.size()) && FSeriesChoices[series].Id != FInvoice.SeriesId)
        return true;
    return false;
}

// --- change handlers ------------------------------------------------------------------------------

void TfrmInvoice::HeaderChanged(QObject* sender)
{
    if (FLoading || FReadOnly)
        return;
    if (sender == FRate) {
        FInvoice.ExchangeRateDate = QDate();
        FInvoice.ExchangeTableNo.clear();
    }
    if (sender == FIssueDate || sender == FSaleDate)
        SuggestRate(false);
    if (StoreDraft())
        ShowRateMessage();
}

void TfrmInvoice::CurrencyOrPaymentChanged(QObject* sender)
{
    if (FLoading || FReadOnly)
        return;
    SelectDefaultBankAccount();
    if (sender == FCurrency)
        SuggestRate(true);
    if (StoreDraft())
        ShowRateMessage();
}

bool TfrmInvoice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FNotes && event->type() == QEvent::FocusOut && !FLoading && !FReadOnly &&
        FNotes->toPlainText() != FInvoice.Notes)
        HeaderChanged(FNotes);
    if (watched == FLinesView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditLine(SelectedLine());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

// --- exchange rate ------------------------------------------------------------------------------------

bool TfrmInvoice::SuggestRate(bool force)
{
    FRateMessage.clear();
    FRateMessageError = false;
    if (FReadOnly || !Provider<InvoiceRateLookupProvider>() || IsCorrectionKind(FInvoice.Kind))
        return false;
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    if (currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0)
        return false;
    if (!force && !FRate->Value().IsZero() && !FInvoice.ExchangeRateDate.isValid())
        return false;
    TInvoice dated = FInvoice;
    dated.IssueDate = FIssueDate->Date();
    dated.SaleDate = FSaleDate->Date();
    const QDate reference = dated.RateReferenceDate();
    if (!reference.isValid())
        return false;
    TInvoiceRate rate;
    QString error;
    bool found = false;
    {
        THourglass hourglass;
        found = Provider<InvoiceRateLookupProvider>()(currency, reference, rate, error) && rate.Rate > 0;
    }
    if (found) {
        FRateMessage = rate.Describe(currency, reference);
        FRateMessageError = !rate.Warning.isEmpty();
    } else {
        rate = TInvoiceRate();
        FRateMessage = error.isEmpty() ? Format(QStringLiteral("Brak kursu %s - wpisz kurs ręcznie."), currency) : error;
        FRateMessageError = true;
    }
    const bool changed = std::fabs(rate.Rate - FRate->Value().ToDouble()) > 0.0000001 ||
                         rate.RateDate != FInvoice.ExchangeRateDate || rate.TableNo != FInvoice.ExchangeTableNo;
    if (!changed && !FRateMessageError)
        FRateMessage.clear();
    FLoading = true;
    FRate->SetValue(Money::FromDouble(rate.Rate));
    FLoading = false;
    FInvoice.ExchangeRateDate = rate.RateDate;
    FInvoice.ExchangeTableNo = rate.TableNo;
    return changed;
}

void TfrmInvoice::ShowRateMessage()
{
    if (!FRateMessage.isEmpty() && !StatusIsError())
        SetStatus(FRateMessage, FRateMessageError);
    FRateMessage.clear();
}

// --- bank accounts ------------------------------------------------------------------------------------

int TfrmInvoice::CurrentAccountChoice() const { return FShownAccountChoice; }

void TfrmInvoice::FillBankAccounts()
{
    FAccountChoices.clear();
    FChoiceCurrencies.clear();
    QStringList captions;
    FAccountChoices.append(TInvoiceBankAccount());
    FChoiceCurrencies.append(QString());
    captions << QStringLiteral("(brak)");
    for (const TCompanyBankAccount& account : FCompanyAccounts) {
        const TCompanyBankAccount normalized = NormalizeCompanyBankAccount(account);
        FAccountChoices.append(TInvoiceRepository::BankAccountFromCompany(account));
        FChoiceCurrencies.append(normalized.CurrencyCode);
        captions << normalized.Describe();
    }
    int current = 0;
    const int main = MainBankAccountIndex(FInvoice.BankAccounts);
    if (main >= 0) {
        current = -1;
        const QString key = AccountKey(FInvoice.BankAccounts[main].Number);
        for (int i = 1; i < int(FAccountChoices.size()); ++i)
            if (AccountKey(FAccountChoices[i].Number) == key) {
                current = i;
                break;
            }
        if (current < 0) {
            const TInvoiceBankAccount& own = FInvoice.BankAccounts[main];
            FAccountChoices.append(own);
            FChoiceCurrencies.append(QString());
            QString caption = own.Number.trimmed();
            if (!own.BankName.trimmed().isEmpty())
                caption += QStringLiteral(" (") + own.BankName.trimmed() + QLatin1Char(')');
            captions << caption;
            current = int(FAccountChoices.size()) - 1;
        }
    }
    FShownAccountChoice = current;
    const bool loading = FLoading;
    FLoading = true;
    FBankAccount->clear();
    FBankAccount->addItems(captions);
    FBankAccount->setCurrentIndex(current);
    FLoading = loading;
}

void TfrmInvoice::ApplyBankAccount()
{
    const int selected = FBankAccount->currentIndex();
    if (selected < 0 || selected >= int(FAccountChoices.size()) || selected == FShownAccountChoice)
        return;
    const int main = MainBankAccountIndex(FInvoice.BankAccounts);
    TInvoiceBankAccounts accounts;
    if (selected > 0)
        accounts.append(FAccountChoices[selected]);
    for (int i = 0; i < int(FInvoice.BankAccounts.size()); ++i)
        if (i != main)
            accounts.append(FInvoice.BankAccounts[i]);
    FInvoice.BankAccounts = accounts;
    FShownAccountChoice = selected;
}

bool TfrmInvoice::SelectBankAccount(int index)
{
    if (FReadOnly || index < 0 || index >= FBankAccount->count())
        return false;
    FLoading = true;
    FBankAccount->setCurrentIndex(index);
    FLoading = false;
    return StoreDraft();
}

void TfrmInvoice::SelectDefaultBankAccount()
{
    if (FReadOnly || FPaymentForm->currentIndex() != int(pfTransfer))
        return;
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    const int selected = FBankAccount->currentIndex();
    const int companyCount = int(FCompanyAccounts.size());
    if (selected >= 1 && selected <= companyCount &&
        (FChoiceCurrencies[selected].isEmpty() ||
         FChoiceCurrencies[selected].compare(currency, Qt::CaseInsensitive) == 0))
        return;
    for (int i = 1; i <= companyCount && i < int(FChoiceCurrencies.size()); ++i)
        if (FChoiceCurrencies[i].compare(currency, Qt::CaseInsensitive) == 0) {
            FLoading = true;
            FBankAccount->setCurrentIndex(i);
            FLoading = false;
            return;
        }
}

void TfrmInvoice::ReloadBankAccounts()
{
    if (FDefinition)
        FCompanyAccounts = FDefinition->Repository().CompanyBankAccounts();
    FLoading = true;
    const int selected = FBankAccount->currentIndex();
    FillBankAccounts();
    if (selected >= 0 && selected < FBankAccount->count())
        FBankAccount->setCurrentIndex(selected);
    FLoading = false;
}

void TfrmInvoice::CompanyAccountsClick()
{
    if (FReadOnly || !FDefinition || !Provider<CompanyAccountsEditProvider>())
        return;
    try {
        TCompanyRepository companies(FDefinition->Repository().Connection());
        TCompany company;
        const int companyId = FDefinition->Repository().CompanyId();
        if (!companies.FindById(companyId, company))
            company.Name.clear();
        Provider<CompanyAccountsEditProvider>()(companyId, company.Name);
        ReloadBankAccounts();
        SelectDefaultBankAccount();
        if (ControlsChanged())
            StoreDraft();
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
    }
}

// --- KSeF row -----------------------------------------------------------------------------------------

QString TfrmInvoice::KsefText() const
{
    if (FInvoice.External)
        return FReadOnly ? FInvoice.ExternalKsefNumber.trimmed() : QString();
    if (FInvoice.Ksef.OutsideKsef)
        return QStringLiteral("Wystawiona poza KSeF (awaria całkowita KSeF)");
    if (!FKsefNote.isEmpty() && !FProforma &&
        (!FInvoice.Ksef.Exists || FInvoice.Ksef.State == kisPending || FInvoice.Ksef.State == kisRejected))
        return FKsefNote;
    if (FInvoice.Ksef.Exists) {
        if (!FInvoice.Ksef.KsefNumber.trimmed().isEmpty())
            return FInvoice.Ksef.KsefNumber.trimmed();
        QString text = KsefInvoiceStateName(FInvoice.Ksef.State);
        if (FInvoice.Ksef.Offline)
            text += QStringLiteral(" (offline)");
        return text + QStringLiteral(" - bez numeru KSeF");
    }
    return QString();
}

void TfrmInvoice::RefreshKsefRow()
{
    const QString text = KsefText();
    const QString number =
        FInvoice.External ? FInvoice.ExternalKsefNumber.trimmed() : FInvoice.Ksef.KsefNumber.trimmed();
    FKsefNumber->setText(text);
    FKsefNumber->setToolTip(number.isEmpty() ? text : QString());
    FKsefGroup->setVisible(!text.isEmpty());
    FCopyKsefButton->setEnabled(!text.isEmpty() && !number.isEmpty());
}

void TfrmInvoice::SetKsefNote(const QString& note)
{
    FKsefNote = note;
    RefreshKsefRow();
}

bool TfrmInvoice::CopyKsefNumber()
{
    const QString number =
        FInvoice.External ? FInvoice.ExternalKsefNumber.trimmed() : FInvoice.Ksef.KsefNumber.trimmed();
    if (number.isEmpty())
        return false;
    TAppClipboard::SetText(number);
    SetStatus(QStringLiteral("Skopiowano numer KSeF do schowka: ") + number);
    return true;
}

} // namespace vendaro
