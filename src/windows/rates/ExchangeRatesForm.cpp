/*
 * Shows one year's exchange rates in a grid, with a form for rates entered by hand and a lookup of
 * the rate before an event date. FRates holds the rows last read and fills the grid, so actions on
 * the focused row reach their record through SelectedRate. Successful saves, deletions and
 * downloads end by calling LoadRates, which refills both and refreshes the buttons. FLoading mutes
 * the filter combos while code refills them, and FEditId tells whether the manual form changes a
 * rate or adds one. Until Initialize binds a service, the editing, download and lookup controls
 * stay disabled.
 */
#include "windows/rates/ExchangeRatesForm.h"

#include "base/Format.h"
#include "base/TypedNumber.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "windows/settings/FormHelpers.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/GridBinding.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <memory>

namespace vendaro {

namespace {

using masterdata::Named;
using masterdata::TWaitCursor;

// Position of the hidden "Id" column in the order the constructor adds them, counted from 0:
// "Dzień kursu" is 0, "Kurs" 2, "Wpisał" 5, "Id" 6. SelectRate and SelectedRateId find rows
// through it, so a column inserted earlier must move this number.
constexpr int colId = 6;

// First entry of the currency combo. SelectedCurrency turns it into an empty string, which stands
// for no currency filter.
const QString kAllCurrencies = QStringLiteral("Wszystkie waluty");


} // namespace

// Builds the controls, then the columns, then the connections, and fills the years last. FService
// is still null here, so the dates come from the system clock and UpdateButtons leaves the
// service's controls disabled until Initialize.
TfrmExchangeRates::TfrmExchangeRates(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Kursy walut"))
{
    setObjectName(QStringLiteral("frmExchangeRates"));
    setWindowTitle(QStringLiteral("Kursy walut"));
    resize(1100, 620);
    // A public hook, so a caller can answer the question without a dialog. DeleteSelectedRate
    // takes an empty hook as a refusal.
    Confirm = [](const QString& question) { return AskConfirmation(question); };

    TAppGroup* columns = AddPanel(Body(), ldHorizontal);
    TAppGroup* list = AddGroup(columns, QStringLiteral("Kursy walut"));
    list->setObjectName(QStringLiteral("grpRates"));
    TAppGroup* filter = AddPanel(list, ldHorizontal);
    cbYear = Named(AddCombo(filter, QStringLiteral("Rok"), {}, 80), "cbYear");
    cbCurrency = Named(AddCombo(filter, QStringLiteral("Waluta"), {}, 140), "cbCurrency");
    tvRates = Named(AddGrid(list, 360), "tvRates");
    FGridSearch = new TAppGridSearch(this, filter, {tvRates}, 160);
    btnDownload = Named(AddButton(filter, QStringLiteral("Pobierz z NBP"), aiDownload, [this] { DownloadRates(); }),
                        "btnDownload", QStringLiteral("Pobiera średnie kursy tabeli A NBP z wybranego roku"));
    btnDelete = Named(AddButton(filter, QStringLiteral("Usuń kurs"), aiDelete, [this] { DeleteSelectedRate(); }),
                      "btnDelete", QStringLiteral("Usuwa zaznaczony kurs wpisany ręcznie"));
    filter->BoxLayout()->addStretch(1);
    list->SetControlStretch(tvRates, 1);
    columns->BoxLayout()->setStretchFactor(list, 1);

    GridPrepareView(tvRates);
    using TItem = TExchangeRate;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& rateColumns = *FColumns;
    rateColumns.Add(QStringLiteral("Dzień kursu"), &TItem::RateDate, 90);
    rateColumns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 60);
    rateColumns.Add(QStringLiteral("Kurs"), gvtString, 90, [](const TItem& r) { return FormatExchangeRate(r.Rate); });
    rateColumns.Add(QStringLiteral("Tabela NBP"), &TItem::TableNo, 120);
    rateColumns.Add(QStringLiteral("Źródło"), gvtString, 70, [](const TItem& r) { return ExchangeRateSourceText(r.Source); });
    rateColumns.Add(QStringLiteral("Wpisał"), &TItem::EnteredBy, 100);
    rateColumns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    rateColumns.CreateColumns(tvRates);
    // Column 2 is the rate. It is bound as formatted text, so it needs right alignment set by hand
    // to line up like a number.
    TAppGridTable::Find(tvRates)->Column(rateColumns.Number(2))->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (TAppGridTable* table = TAppGridTable::Find(tvRates))
        table->SetEmptyText(QStringLiteral("Brak kursów walut w wybranym okresie."));

    TAppGroup* side = AddPanel(columns, ldVertical);
    TAppGroup* manual = AddGroup(side, QStringLiteral("Kurs wpisany ręcznie"));
    manual->setObjectName(QStringLiteral("grpManual"));
    edManualCurrency = Named(AddText(manual, QStringLiteral("Waluta"), 3, 80), "edManualCurrency",
                             QStringLiteral("Kod waluty ISO 4217, np. EUR"));
    edManualDate = Named(AddDate(manual, QStringLiteral("Dzień kursu")), "edManualDate",
                         QStringLiteral("Dzień tabeli NBP, z której pochodzi kurs"));
    edManualRate = Named(AddText(manual, QStringLiteral("Kurs (PLN)"), 30, 120), "edManualRate",
                         QStringLiteral("Kurs średni za 1 jednostkę waluty, np. 4,2512"));
    edManualTableNo = Named(AddText(manual, QStringLiteral("Numer tabeli"), 20, 160), "edManualTableNo");
    TAppGroup* manualButtons = AddPanel(manual, ldHorizontal);
    btnNewRate = Named(AddButton(manualButtons, QStringLiteral("Nowy kurs"), aiAdd, [this] {
                           NewManualRate();
                           ShowStatus(QString(), skHint);
                       }),
                       "btnNewRate");
    btnSaveRate = Named(AddButton(manualButtons, QStringLiteral("Zapisz kurs"), aiSave, [this] { SaveManualRate(); }),
                        "btnSaveRate");

    TAppGroup* lookup = AddGroup(side, QStringLiteral("Kurs dnia poprzedniego"));
    lookup->setObjectName(QStringLiteral("grpLookup"));
    edLookupCurrency = Named(AddText(lookup, QStringLiteral("Waluta"), 3, 80), "edLookupCurrency",
                             QStringLiteral("Kod waluty ISO 4217, np. EUR"));
    edLookupDate = Named(AddDate(lookup, QStringLiteral("Dzień zdarzenia")), "edLookupDate",
                         QStringLiteral("Dzień zdarzenia (np. data wystawienia faktury lub poniesienia kosztu)"));
    btnLookup = Named(AddButton(lookup, QStringLiteral("Ustal kurs"), aiSearch, [this] {
                          LookupPreviousDayRate(edLookupCurrency->text(), edLookupDate->Date());
                      }),
                      "btnLookup");
    lblLookupResult = Named(AddLabel(lookup, QString(), true), "lblLookupResult");
    lblLookupResult->setWordWrap(true);
    lblLookupResult->setMinimumWidth(300);
    // Room for two wrapped lines: the form layout does not grow a row for a wrapping label.
    lblLookupResult->setMinimumHeight(2 * lblLookupResult->fontMetrics().lineSpacing() + 6);
    lblLookupResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Qt makes push buttons in a dialog auto-default, so Enter in an edit field could press one of
    // them. Turning it off keeps Enter from starting a download, a deletion or a save.
    for (QPushButton* b : {btnDownload, btnDelete, btnNewRate, btnSaveRate, btnLookup})
        b->setAutoDefault(false);

    QPushButton* close = Named(AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose), "btnClose");
    close->setAutoDefault(false);

    connect(cbYear, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
    // Qt gives a view a new selection model when its model is replaced, so this connection has to
    // come after the grid and its columns are set up.
    connect(tvRates->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(tvRates, &QAbstractItemView::doubleClicked, this, [this] { EditSelectedRate(); });

    // The combos are already connected at this point; FLoading inside FillYears keeps this filling
    // from reading the rates.
    FillYears();
    edManualDate->SetDate(Today());
    edLookupDate->SetDate(Today());
    UpdateButtons();
}

TfrmExchangeRates::~TfrmExchangeRates() = default;

// Runs the window modally and destroys it on return, so the service has to outlive this call but
// is not owned by it.
void TfrmExchangeRates::Execute(TExchangeRateService* service, bool canEdit)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmExchangeRates>(nullptr);
    form->Initialize(service, canEdit);
    RunModal(*form);
}

// The service is stored first because Today, FillYears and the rest depend on it. Both combos are
// filled before LoadRates, which takes its year and currency from them. With a null service the
// grid stays empty and the window still opens.
void TfrmExchangeRates::Initialize(TExchangeRateService* service, bool canEdit)
{
    FService = service;
    FCanEdit = canEdit;
    SetTitle(QStringLiteral("Kursy walut"),
             service ? QStringLiteral("Średnie kursy NBP (tabela A) pobierane automatycznie") : QString());
    // Filled again although the constructor did it: the service's idea of today may fall in
    // another year than the system clock's.
    FillYears();
    edLookupDate->SetDate(Today());
    FillCurrencies();
    NewManualRate();
    LoadRates(0);
    if (FService && !FCanEdit)
        ShowStatus(QStringLiteral("Brak uprawnień do zmian kursów walut - tylko podgląd."), skHint);
}

QDate TfrmExchangeRates::Today() const { return FService ? FService->Today() : QDate::currentDate(); }

// Offers the current year and the ten before it, newest first: for 2025 the entries run from 2025
// down to 2015, eleven in all. The current year ends up selected, and FLoading keeps the combo's
// signals from loading rates for half-filled lists.
void TfrmExchangeRates::FillYears()
{
    FLoading = true;
    cbYear->clear();
    const int year = Today().year();
    for (int y = year; y >= year - 10; --y)
        cbYear->addItem(QString::number(y));
    cbYear->setCurrentIndex(0);
    FLoading = false;
}

// Refills the currencies and restores the one that was selected. A currency that is no longer
// stored, for instance after its last rate was deleted, falls back to all currencies. When the
// reading fails, the first entry is still there and the filter keeps working.
void TfrmExchangeRates::FillCurrencies()
{
    const QString remembered = SelectedCurrency();
    FLoading = true;
    cbCurrency->clear();
    cbCurrency->addItem(kAllCurrencies);
    if (FService) {
        try {
            cbCurrency->addItems(FService->Repository().GetCurrencies());
        } catch (const std::exception& e) {
            ShowStatus(QStringLiteral("Nie można wczytać kursów walut: ") + ExceptionText(e), skError);
        }
    }
    const int index = remembered.isEmpty() ? 0 : cbCurrency->findText(remembered);
    cbCurrency->setCurrentIndex(index < 0 ? 0 : index);
    FLoading = false;
}

// On unreadable text the value becomes 0.0 and the result is false, so callers must test the
// result and not the number. "4,2512" gives 4.2512 and true.
bool TfrmExchangeRates::TryParseRate(const QString& text, double& value)
{
    const std::optional<double> parsed = ParseTypedQuantity(text);
    value = parsed.value_or(0.0);
    return parsed.has_value();
}

int TfrmExchangeRates::SelectedYear() const
{
    bool ok = false;
    const int year = cbYear->currentText().toInt(&ok);
    return ok ? year : Today().year();
}

// An empty result means all currencies. The index test also covers an empty combo, whose current
// index is -1.
QString TfrmExchangeRates::SelectedCurrency() const
{
    if (cbCurrency->currentIndex() <= 0 || cbCurrency->currentText() == kAllCurrencies)
        return {};
    return cbCurrency->currentText();
}

// Sets both filters under FLoading so that the list is read once at the end and not once per
// combo. A year outside the offered range is appended, so 2010 lands at the end of the list and is
// selected there. An empty or unknown currency selects all currencies.
void TfrmExchangeRates::SetFilter(int year, const QString& currency)
{
    FLoading = true;
    const QString yearText = QString::number(year);
    int index = cbYear->findText(yearText);
    if (index < 0) {
        cbYear->addItem(yearText);
        index = cbYear->count() - 1;
    }
    cbYear->setCurrentIndex(index);
    const int currencyIndex = cbCurrency->findText(NormalizeCurrencyCode(currency));
    cbCurrency->setCurrentIndex(currency.isEmpty() || currencyIndex < 0 ? 0 : currencyIndex);
    FLoading = false;
    LoadRates(0);
}

void TfrmExchangeRates::FilterChange()
{
    if (!FLoading)
        LoadRates(0);
}

// Reads the rates of the whole selected year, 1 January to 31 December, and refills the grid.
// FRates is cleared first, so a failed reading leaves an empty list and not the rows of the former
// filter. This also invalidates pointers taken from SelectedRate. A selectId of 0 asks for no
// particular row.
void TfrmExchangeRates::LoadRates(int selectId)
{
    FRates.clear();
    if (FService) {
        const int year = SelectedYear();
        try {
            FRates = FService->Repository().GetRates(SelectedCurrency(), QDate(year, 1, 1), QDate(year, 12, 31));
        } catch (const std::exception& e) {
            ShowStatus(QStringLiteral("Nie można wczytać kursów walut: ") + ExceptionText(e), skError);
        }
    }
    FColumns->Fill(tvRates, FRates);
    if (selectId != 0)
        SelectRate(selectId);
    UpdateButtons();
}

bool TfrmExchangeRates::SelectRate(int id)
{
    const bool found = GridLocateInteger(tvRates, id, colId);
    UpdateButtons();
    return found;
}

int TfrmExchangeRates::SelectedRateId() const { return GridFocusedInteger(tvRates, colId); }

// The grid row serves as the index into FRates, so the two must be filled together, as LoadRates
// does. The pointer holds until the next LoadRates; copy the record when it is needed longer.
const TExchangeRate* TfrmExchangeRates::SelectedRate() const
{
    const int row = GridFocusedRow(tvRates);
    return row >= 0 && row < int(FRates.size()) ? &FRates[size_t(row)] : nullptr;
}

// Brings the controls in line with the service, the edit right, the focused row and FEditId, so it
// has to run after a change to one of them. The lookup needs a service but no edit right, and
// deleting needs a rate entered by hand.
void TfrmExchangeRates::UpdateButtons()
{
    const TExchangeRate* selected = SelectedRate();
    const bool manualSelected = selected && selected->Source == ersManual;
    const bool editing = FService && FCanEdit;
    // The editing flag includes the null check of FService, so CanDownload is reached only with a
    // service present.
    SetControlEnabled(btnDownload, editing && FService->CanDownload());
    SetControlEnabled(btnDelete, editing && manualSelected);
    for (QWidget* w : std::initializer_list<QWidget*>{edManualCurrency, edManualDate, edManualRate, edManualTableNo,
                                                      btnNewRate, btnSaveRate})
        SetControlEnabled(w, editing);
    SetControlEnabled(btnLookup, FService != nullptr);
    btnSaveRate->setText(FEditId != 0 ? QStringLiteral("Zapisz zmianę") : QStringLiteral("Zapisz kurs"));
}

void TfrmExchangeRates::NewManualRate()
{
    FEditId = 0;
    edManualCurrency->clear();
    edManualRate->clear();
    edManualTableNo->clear();
    // The newest publication day up to and including today.
    edManualDate->SetDate(PreviousNbpPublicationDay(Today().addDays(1)));
    UpdateButtons();
}

void TfrmExchangeRates::SetManualRate(const QString& currency, const QDate& date, const QString& rate,
                                      const QString& tableNo)
{
    edManualCurrency->setText(currency);
    edManualDate->SetDate(date);
    edManualRate->setText(rate);
    edManualTableNo->setText(tableNo);
}

// Copies the focused manual rate into the form and remembers its id, which turns the next save
// into a change of that rate. Nothing is stored yet. A downloaded rate is refused with a message,
// and a row without an assigned rate is passed over silently.
bool TfrmExchangeRates::EditSelectedRate()
{
    if (!FCanEdit)
        return false;
    const TExchangeRate* selected = SelectedRate();
    if (!selected)
        return false;
    if (selected->Source != ersManual) {
        if (IsRateAssigned(*selected))
            ShowStatus(QStringLiteral("Kursu pobranego z NBP nie można zmieniać."), skError);
        return false;
    }
    FEditId = selected->Id;
    SetManualRate(selected->CurrencyCode, selected->RateDate, FormatExchangeRate(selected->Rate), selected->TableNo);
    ShowStatus(Format("Zmiana kursu %s z dnia %s.", selected->CurrencyCode, DateText(selected->RateDate)), skHint);
    UpdateButtons();
    return true;
}

// Checks the typed number here and leaves the other fields to the service, whose error text is
// shown as it comes. On failure the form and FEditId stay untouched, so the user can correct the
// entry and save again.
bool TfrmExchangeRates::SaveManualRate()
{
    if (!FService || !FCanEdit)
        return false;
    TExchangeRate rate;
    // An id of 0 marks a new rate; another value names the stored rate being changed.
    rate.Id = FEditId;
    rate.CurrencyCode = edManualCurrency->text();
    rate.TableNo = edManualTableNo->text();
    rate.RateDate = edManualDate->Date();
    rate.Source = ersManual;
    if (!TryParseRate(edManualRate->text(), rate.Rate)) {
        ShowStatus(QStringLiteral("Podaj kurs waluty jako liczbę, np. 4,2512."), skError);
        FocusControl(edManualRate);
        return false;
    }
    try {
        FService->SaveManualRate(rate);
    } catch (const EExchangeRateError& e) {
        ShowStatus(e.Message(), skError);
        return false;
    }
    FillCurrencies();
    // Moves the year filter so that the saved rate can be seen: with 2025 selected, a rate dated
    // 29 December 2024 switches the list to 2024. The currency filter is kept, so a rate in
    // another currency may still be outside the list.
    if (rate.RateDate.year() != SelectedYear())
        SetFilter(rate.RateDate.year(), SelectedCurrency());
    LoadRates(rate.Id);
    NewManualRate();
    ShowStatus(QStringLiteral("Zapisano kurs: ") + ExchangeRateText(rate) + u'.', skSuccess);
    return true;
}

bool TfrmExchangeRates::DeleteSelectedRate()
{
    if (!FService || !FCanEdit)
        return false;
    const TExchangeRate* selected = SelectedRate();
    if (!selected)
        return false;
    // A copy, because LoadRates below clears FRates and the pointer would dangle before the final
    // message uses the rate.
    const TExchangeRate rate = *selected;
    if (rate.Source != ersManual) {
        ShowStatus(QStringLiteral("Kursu pobranego z NBP nie można usunąć."), skError);
        return false;
    }
    if (!Confirm || !Confirm(Format("Usunąć kurs %s?", ExchangeRateText(rate))))
        return false;
    try {
        FService->DeleteManualRate(rate.Id);
    } catch (const EExchangeRateError& e) {
        ShowStatus(e.Message(), skError);
        return false;
    }
    // The form was editing the rate just deleted. Resetting it clears FEditId, so a later save
    // does not refer to an id that is gone.
    if (FEditId == rate.Id)
        NewManualRate();
    LoadRates(0);
    ShowStatus(QStringLiteral("Usunięto kurs: ") + ExchangeRateText(rate) + u'.', skSuccess);
    return true;
}

// Downloads the selected year. The current year goes through the service's synchronisation, which
// reports failure in its result, while an earlier year is asked for by its full date range and
// reports failure by exception. Either failure returns before the lists are reloaded, leaving the
// shown rows as they were.
bool TfrmExchangeRates::DownloadRates()
{
    if (!FService || !FCanEdit || !FService->CanDownload())
        return false;
    const int year = SelectedYear();
    {
        TWaitCursor wait;
        if (year == Today().year()) {
            const TExchangeRateSyncResult result = FService->SyncCurrentYear();
            ShowStatus(result.Summary(), result.Succeeded() ? skSuccess : skError);
            if (!result.Succeeded())
                return false;
        } else {
            try {
                const int saved = FService->DownloadRates(QDate(year, 1, 1), QDate(year, 12, 31));
                ShowStatus(Format("Kursy walut NBP z roku %d: zapisano kursów %d.", year, saved), skSuccess);
            } catch (const EExchangeRateError& e) {
                ShowStatus(e.Message(), skError);
                return false;
            }
        }
    }
    FillCurrencies();
    LoadRates(0);
    return true;
}

// Puts the found rate or the error in the label and returns whether one was found. FLookupIsError
// records which of the two the label holds, so that ThemeChanged can choose its colour again.
bool TfrmExchangeRates::LookupPreviousDayRate(const QString& currency, const QDate& eventDate)
{
    lblLookupResult->clear();
    FLookupIsError = false;
    if (!FService)
        return false;
    TExchangeRate rate;
    QString error;
    bool found = false;
    {
        TWaitCursor wait;
        found = FService->TryGetPreviousDayRate(currency, eventDate, rate, error);
    }
    if (!found) {
        FLookupIsError = true;
        lblLookupResult->setText(error);
        SetTextColor(lblLookupResult, ThemeErrorColor());
        ShowStatus(error, skError);
        return false;
    }
    lblLookupResult->setText(Format("Kurs dnia poprzedniego dla %s: %s", DateText(eventDate), ExchangeRateText(rate)));
    SetTextColor(lblLookupResult, ThemeHintTextColor());
    ShowStatus(QString(), skHint);
    if (rate.Id != 0) {
        // The lookup may have downloaded the tables of the days before.
        const int selected = SelectedRateId();
        // The focused row's id was taken beforehand, since refilling the grid loses the focus;
        // LoadRates uses it to find the row again.
        FillCurrencies();
        LoadRates(selected);
    }
    return true;
}

QString TfrmExchangeRates::LookupResultText() const { return lblLookupResult->text(); }

// Remembers the kind so that ThemeChanged can repeat the call. SetStatus knows only error or not,
// so the colours for success and for a non-empty hint are set after it.
void TfrmExchangeRates::ShowStatus(const QString& text, TStatusKind kind)
{
    FStatusKind = kind;
    SetStatus(text, kind == skError);
    if (kind == skSuccess)
        SetTextColor(StatusLabel(), ThemeSuccessColor());
    else if (kind == skHint && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeTextColor());
}

// Colours set by hand do not follow a theme, so the status and the lookup result are coloured
// again once the base class has switched.
void TfrmExchangeRates::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ShowStatus(StatusText(), FStatusKind);
    SetTextColor(lblLookupResult, FLookupIsError ? ThemeErrorColor() : ThemeHintTextColor());
}

} // namespace vendaro
