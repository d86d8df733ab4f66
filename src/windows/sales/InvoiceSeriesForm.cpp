/*
 * Builds the editor window for one numbering series and moves its data between the controls and
 * the invoice repository. The constructor creates the tabs, fills them from the given series and
 * then connects the change signals. After that EditedSeries turns the controls back into a record,
 * which the counter, the preview and Save work from. FSeries holds the last saved state and its Id
 * decides what is possible: with Id 0 there is no stored counter to read and no product can be
 * assigned. FLoading silences the counter and preview refreshes while code, not the user, changes
 * the fields.
 */
#include "windows/sales/InvoiceSeriesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro {

namespace {

// Position of the hidden index column. It must stay the first column added to the binding, because
// the remove button reads the cell at this position.
enum { colIndex };

// The form uses the combo position as the enum value in both directions, so the kinds must start
// at zero and have no gaps; otherwise the window would show and save a different kind.
QStringList KindNames()
{
    QStringList names;
    for (int k = ikVat; k <= ikSettlementCorrection; ++k)
        names.append(InvoiceKindName(TInvoiceKind(k)));
    return names;
}

// Same rule as for the kinds: list position and enum value must be equal, since the constructor
// and EditedSeries cast one into the other.
QStringList PeriodNames()
{
    QStringList names;
    for (int p = npMonthly; p <= npDaily; ++p)
        names.append(NumberingPeriodName(TNumberingPeriod(p)));
    return names;
}

} // namespace

TfrmInvoiceSeries::TfrmInvoiceSeries(QWidget* owner, TInvoiceRepository* repository, const TInvoiceSeries& series,
                                     const QDate& counterDate, bool canEdit)
    : TAppCodeForm(owner,
                   series.Id != 0 ? QStringLiteral("Seria numeracji ") + series.Symbol
                                  : QStringLiteral("Nowa seria numeracji"),
                   QStringLiteral("Numeracja faktur")),
      FRepository(repository), FSeries(series), FCounterDate(counterDate.isValid() ? counterDate : Clock::Today()),
      FCanEdit(canEdit)
{
    // Has to come before the lock check below, which already calls the repository.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno serii numeracji wymaga repozytorium faktur."));
    setObjectName(QStringLiteral("frmInvoiceSeries"));
    resize(560, 440);
    // A new series cannot have invoices, so the repository is asked only about a stored one. The
    // answer is taken once, when the window is built, and later saves do not renew it.
    FLocked = series.Id != 0 && FRepository->HasNumberedInvoices(series.Id);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    FTabs = tabs->Tabs();
    TAppGroup* main = AddGroup("tabSeries", tabs, QStringLiteral("Seria"));
    FKind = AddCombo("cbKind", main, QStringLiteral("Rodzaj faktury:"), KindNames(), 280);
    FSymbol = AddText("edSymbol", main, QStringLiteral("Symbol:"), 20, 120);
    FName = AddText("edName", main, QStringLiteral("Nazwa:"), 100);
    FPattern = AddText("edPattern", main, QStringLiteral("Wzorzec numeru:"), 100);
    AddLabel("lblPatternInfo", main,
             QStringLiteral("Pola wzorca: {NR} - numer w okresie, {NR:4} - numer dopełniony zerami, {DD} - dzień, "
                            "{MM} - miesiąc, {RRRR} - rok, {RR} - rok dwucyfrowo; np. FV/{NR}/{MM}/{RRRR} albo "
                            "{RRRR}/{MM}/{DD}/{NR:4}. Wzorzec musi zawierać pola okresu numeracji: dzienna - {DD}, "
                            "{MM} i rok, miesięczna - {MM} i rok, roczna - rok."),
             true);
    FPeriod = AddCombo("cbPeriod", main, QStringLiteral("Okres numeracji:"), PeriodNames(), 160);
    FDefault = AddCheck("chkDefault", main, QStringLiteral("Seria domyślna rodzaju faktury"));
    FActive = AddCheck("chkActive", main, QStringLiteral("Aktywna"));
    FLockLabel = AddLabel("lblLocked", main,
                          QStringLiteral("Seria ma faktury z numerami nadanymi w programie - rodzaju, wzorca i okresu "
                                         "numeracji nie można zmienić. Inny układ numerów - dodaj nową serię."),
                          true);
    main->SetControlVisible(FLockLabel, FLocked);

    TAppGroup* counter = AddGroup("tabCounter", tabs, QStringLiteral("Licznik numerów"));
    FCounterPage = counter;
    FCounterInfo = AddLabel("lblCounterInfo", counter, QString(), true);
    FLastNumber = AddNumber("edLastNumber", counter, QStringLiteral("Ostatni wystawiony numer:"), 0, 120);
    FPreview = AddLabel("lblPreview", counter, QString());

    TAppGroup* products = AddGroup("tabProducts", tabs, QStringLiteral("Towary i usługi z tą serią"));
    FProductsPage = products;
    FProductsInfo = AddLabel("lblProductsInfo", products, QString(), true);
    TAppGroup* buttons = AddPanel("pnlProductButtons", products, ldHorizontal);
    FAddProduct = AddButton("btnAddProduct", buttons, QStringLiteral("Dodaj z kartoteki..."), aiAdd,
                            [this] { AddProduct(); });
    FRemoveProduct = AddButton("btnRemoveProduct", buttons, QStringLiteral("Usuń"), aiDelete, [this] {
        // The index comes from the hidden column, not from the row number, because RemoveProduct
        // expects a place in FProducts. Without a focused row nothing is removed, whatever was
        // read here.
        const int index = GridFocusedInteger(FProductsView, colIndex);
        if (GridFocusedRow(FProductsView) >= 0)
            RemoveProduct(index);
    });
    FProductsView = AddGrid("grdProducts", products, 140);
    GridPrepareView(FProductsView);
    using TItem = TInvoiceSeriesProduct;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The record's place in the list.
    columns.Add(QStringLiteral("Indeks"), gvtInteger, 0, [this](const TItem& p) {
        // Address arithmetic: the third record gives 2. It holds only while the binding passes
        // references to the elements of FProducts itself; a copied record would give a meaningless
        // index.
        return int(&p - FProducts.constData());
    }).Hidden = true;
    // A product gone from the catalogue shows its number in the name.
    columns.Add(QStringLiteral("Kod"), gvtString, 120, [](const TItem& p) {
        return p.Code.isEmpty() && p.Name.isEmpty() ? QVariant() : QVariant(p.Code);
    });
    columns.Add(QStringLiteral("Nazwa"), gvtString, 330, [](const TItem& p) {
        return p.Code.isEmpty() && p.Name.isEmpty()
                   ? Format(QStringLiteral("(pozycja kartoteki nr %d - brak w kartotece)"), p.ProductId)
                   : p.Name;
    });
    columns.CreateColumns(FProductsView);

    // The window closes with mrOk only after a successful Save. After a failure it stays open with
    // the message in the status line and the typed values kept.
    FSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSave->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Default question, held in a public member so that a caller can replace it. RemoveProduct
    // goes ahead without asking when it is empty.
    Confirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Towary i usługi z serią"), false, QStringLiteral("Usuń"));
    };

    FLoading = true;
    FKind->setCurrentIndex(int(series.Kind));
    FSymbol->setText(series.Symbol);
    FName->setText(series.Name);
    FPattern->setText(series.Pattern);
    FPeriod->setCurrentIndex(int(series.Period));
    FDefault->setChecked(series.IsDefault);
    // A new series starts as active, whatever the passed record says.
    FActive->setChecked(series.Id == 0 || series.Active);
    FLoading = false;

    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
    connect(FPattern, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
    connect(FLastNumber, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
    // Another period means another counter, so the last number is read again and replaces the one
    // in the field. RefreshCounter ends by refreshing the preview, so the period needs no second
    // connection.
    connect(FPeriod, &QComboBox::currentIndexChanged, this, [this] { RefreshCounter(); });

    EnableControls();
    RefreshCounter();
    RefreshProducts();
    if (!canEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian serii numeracji."));
    // A stored series opens on its counter, which matches the field InitialFocusControl picks.
    if (series.Id != 0)
        FTabs->setCurrentWidget(FCounterPage);
}

// The caller's record is overwritten only when the window ends with mrOk; on cancel it keeps its
// old content.
bool TfrmInvoiceSeries::Execute(TInvoiceRepository* repository, TInvoiceSeries& series, const QDate& counterDate,
                                bool canEdit, QWidget* owner)
{
    TfrmInvoiceSeries form(owner ? owner : AppMainWindow(), repository, series, counterDate, canEdit);
    if (RunModal(form) != mrOk)
        return false;
    series = form.Series();
    return true;
}

QWidget* TfrmInvoiceSeries::InitialFocusControl() const
{
    return FSeries.Id == 0 ? static_cast<QWidget*>(FSymbol) : static_cast<QWidget*>(FLastNumber);
}

void TfrmInvoiceSeries::EnableControls()
{
    // Kind, pattern and period are frozen once the series has numbered invoices. Symbol, name,
    // flags and the last number need only the right to edit.
    const bool structure = FCanEdit && !FLocked;
    for (QWidget* w : {static_cast<QWidget*>(FKind), static_cast<QWidget*>(FPattern), static_cast<QWidget*>(FPeriod)})
        SetControlEnabled(w, structure);
    for (QWidget* w : {static_cast<QWidget*>(FSymbol), static_cast<QWidget*>(FName), static_cast<QWidget*>(FDefault),
                       static_cast<QWidget*>(FActive), static_cast<QWidget*>(FLastNumber),
                       static_cast<QWidget*>(FSave)})
        SetControlEnabled(w, FCanEdit);
    // Assignment is stored under the series Id, so a new series must be saved first; a product
    // lookup must be installed too.
    SetControlEnabled(FAddProduct, FCanEdit && FSeries.Id != 0 && bool(Provider<SeriesProductLookupProvider>()));
    SetControlEnabled(FRemoveProduct, FCanEdit && !FProducts.isEmpty());
}

TInvoiceSeries TfrmInvoiceSeries::EditedSeries() const
{
    // Starts from the saved record so that the Id and whatever has no control here survive the
    // edit. A combo without a selection (index -1) leaves the old value instead of being cast to
    // an invalid enum.
    TInvoiceSeries s = FSeries;
    if (FKind->currentIndex() >= 0)
        s.Kind = TInvoiceKind(FKind->currentIndex());
    s.Symbol = FSymbol->text().trimmed();
    s.Name = FName->text().trimmed();
    s.Pattern = FPattern->text().trimmed();
    if (FPeriod->currentIndex() >= 0)
        s.Period = TNumberingPeriod(FPeriod->currentIndex());
    s.IsDefault = FDefault->isChecked();
    s.Active = FActive->isChecked();
    return s;
}

int TfrmInvoiceSeries::LastNumber() const
{
    // Drops spaces and cuts the text at the first comma or dot, so "1 250,00" gives 1250. Negative
    // input becomes 0, and the upper limit leaves room in an int for the + 1 in the preview.
    const QString text = FLastNumber->text().trimmed().remove(u' ');
    bool ok = false;
    const qint64 value = text.section(u',', 0, 0).section(u'.', 0, 0).toLongLong(&ok);
    if (ok)
        return int(std::clamp<qint64>(value, 0, 999999999));
    // Reached when the text is not a whole number, for example when it is empty. The raw value is
    // divided by 10000, so 12500000 gives 1250.
    return int(std::clamp<qint64>(FLastNumber->Value().Raw() / 10000, 0, 999999999));
}

void TfrmInvoiceSeries::RefreshCounter()
{
    if (FLoading)
        return;
    // The counter is looked up for the kind and period now chosen in the controls, not for those
    // last saved.
    const TInvoiceSeries e = EditedSeries();
    int highest = 0;
    // Setting the value fires textChanged; the flag suppresses that preview, and it is built once
    // at the end, when the number and the info text are both in place.
    FLoading = true;
    if (FSeries.Id != 0) {
        FLastNumber->SetValue(Money::FromInt(FRepository->GetLastNumber(e, FCounterDate)));
        highest = FRepository->HighestNumber(e, FCounterDate);
    } else {
        FLastNumber->SetValue(Money());
    }
    FLoading = false;
    QString text = Format(QStringLiteral("Licznik okresu %s (stan na %s). Przy przejściu z innego programu wpisz "
                                         "ostatni numer wystawiony poza programem w tym okresie - następna faktura "
                                         "otrzyma kolejny."),
                          SeriesPeriodText(e, FCounterDate), FCounterDate.toString(QStringLiteral("d.MM.yyyy")));
    if (highest > 0)
        text += Format(QStringLiteral(" Najwyższy numer nadany w programie w tym okresie: %d."), highest);
    FCounterInfo->setText(text);
    RefreshPreview();
}

void TfrmInvoiceSeries::RefreshPreview()
{
    if (FLoading)
        return;
    const TInvoiceSeries e = EditedSeries();
    QString message;
    bool valid;
    // A new series, or one whose pattern or period was changed, must have a pattern that fits its
    // period. An unchanged stored series gets only the general pattern check, so an existing
    // pattern is not rejected here for its period.
    if (FSeries.Id == 0 || e.Pattern != FSeries.Pattern || e.Period != FSeries.Period)
        valid = ValidatePatternForPeriod(e.Pattern, e.Period, message);
    else
        valid = ValidateNumberPattern(e.Pattern, message);
    // With 41 in the field the preview formats number 42, which {NR:4} shows as 0042. An invalid
    // pattern puts the validator's message in the same label.
    if (valid)
        FPreview->setText(QStringLiteral("Następna faktura w tym okresie: ") +
                          FormatInvoiceNumber(e.Pattern, LastNumber() + 1, FCounterDate));
    else
        FPreview->setText(message);
}

void TfrmInvoiceSeries::RefreshProducts()
{
    // Emptied first, so a new series or a missing product lookup leaves no old records behind. The
    // closing EnableControls call is needed because the remove button depends on this list.
    FProducts.clear();
    const bool shown = bool(Provider<SeriesProductLookupProvider>());
    const int index = FTabs->indexOf(FProductsPage);
    if (index >= 0)
        FTabs->setTabVisible(index, shown);
    if (shown) {
        if (FSeries.Id != 0)
            FProducts = FRepository->SeriesProducts(FSeries.Id);
        FColumns->FillList(FProductsView, FProducts);
        FProductsInfo->setText(FSeries.Id != 0
                                   ? QStringLiteral("Faktura z pozycją z tej listy dostanie tę serię, jeśli serii nie "
                                                    "wybrano w oknie faktury.")
                                   : QStringLiteral("Zapisz serię, aby przypisać do niej towary i usługi."));
    }
    EnableControls();
}

bool TfrmInvoiceSeries::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - seria tylko do podglądu."), true);
        return false;
    }
    TInvoiceSeries e = EditedSeries();
    const int number = LastNumber();
    try {
        // The series goes first, because the counter is then read and written for the saved
        // record. The counter is written only when it differs: with 41 stored, entering 57 writes
        // it and leaving 41 does not.
        FRepository->SaveSeries(e);
        if (number != FRepository->GetLastNumber(e, FCounterDate))
            FRepository->SetLastNumber(e, FCounterDate, number);
    } catch (const EInvoiceError& error) {
        // Takes over the Id from the record in case the series was stored before the counter step
        // failed, so that the next Save works on the same series.
        FSeries.Id = e.Id;
        SetStatus(error.Message(), true);
        EnableControls();
        return false;
    }
    FSeries = e;
    // Runs after FSeries is replaced, since it reads the new Id; this is what makes adding
    // products possible right after the first save.
    RefreshProducts();
    SetStatus(Format(QStringLiteral("Zapisano serię %s."), e.Symbol));
    return true;
}

bool TfrmInvoiceSeries::AddProduct()
{
    // Repeats the conditions of the button, because this method is public and can be called
    // without it.
    if (!FCanEdit || FSeries.Id == 0 || !Provider<SeriesProductLookupProvider>())
        return false;
    TInvoiceLine line;
    if (!Provider<SeriesProductLookupProvider>()(line, icNet))
        return false;
    // The lookup may succeed with a line that has no catalogue product; there would be nothing to
    // assign.
    if (line.ProductId <= 0) {
        SetStatus(QStringLiteral("Wybierz towar albo usługę z kartoteki."), true);
        return false;
    }
    try {
        FRepository->AssignProduct(FSeries.Id, line.ProductId);
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    RefreshProducts();
    SetStatus(Format(QStringLiteral("Dodano do serii %s: %s."), FSeries.Symbol, line.Name));
    return true;
}

bool TfrmInvoiceSeries::RemoveProduct(int index)
{
    if (!FCanEdit || index < 0 || index >= FProducts.size())
        return false;
    // A copy, so the record stays valid even if FProducts changes while the question is open or
    // during the refresh.
    const TInvoiceSeriesProduct product = FProducts[index];
    const QString label = product.Name.isEmpty()
                              ? Format(QStringLiteral("pozycja kartoteki nr %d"), product.ProductId)
                              : product.Name;
    if (Confirm && !Confirm(Format(QStringLiteral("Usunąć „%s” z serii %s? Faktury z tą pozycją dostaną serię "
                                                  "domyślną."),
                                   label, FSeries.Symbol)))
        return false;
    try {
        FRepository->UnassignProduct(FSeries.Id, product.ProductId);
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    RefreshProducts();
    SetStatus(Format(QStringLiteral("Usunięto z serii %s: %s."), FSeries.Symbol, label));
    return true;
}

// Defined here because the header only forward-declares TGridBinding, and the unique_ptr needs the
// complete type to delete it.
TfrmInvoiceSeries::~TfrmInvoiceSeries() = default;

} // namespace vendaro
