/*
 * Runs the modal window in which one invoice line is viewed or edited, with a live preview of its
 * net, VAT and gross value. Execute takes a window from the pool or creates one, loads the line
 * into the editors, and copies the result back only when the window closes with mrOk. FLine holds
 * the line between LoadLine, ReadLine and Save, while FCalculation decides whether the price
 * editor stands for the net or the gross price. Number editors keep the loaded value apart from
 * its displayed text, so opening and saving a line doesn't round it.
 */
#include "windows/sales/InvoiceLineForm.h"

#include "base/DecimalText.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "windows/sales/AppFormPool.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace vendaro {

namespace {

// Nothing typed but blanks (the value is then 0).
bool IsBlankNumber(const QString& text)
{
    // Plain, no-break (00A0) and narrow no-break (202F) spaces and tabs count as blank; empty text
    // passes too.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c.unicode() != 0x00A0 && c.unicode() != 0x202F && c != QLatin1Char('\t'))
            return false;
    return true;
}

// "1 234,5" with at least `shown` and at most `decimals` places.
QString DecimalDisplay(double value, int decimals, int shown)
{
    const std::optional<TDecimalText> parsed = ParseDecimalText(ShortestText(value));
    if (!parsed)
        return QString();
    const TFixedDigits digits = FixedDigits(*parsed, decimals);
    QString fraction = digits.Fraction;
    // Trailing zeros go only down to the `shown` minimum: 1.5 with 8 decimals and 2 shown turns
    // from "50000000" into "50". With 0 shown a whole number loses its fraction, and then the
    // comma as well.
    while (fraction.size() > shown && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString integer = digits.IntegerPart;
    // Working from the right keeps the remaining positions valid: "1234567" becomes "1234 567",
    // then "1 234 567".
    for (int i = int(integer.size()) - 3; i > 0; i -= 3)
        integer.insert(i, QLatin1Char(' '));
    QString text = integer;
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    // A negative value whose kept digits are all zeros is shown without a minus, so -0.001 at two
    // places gives "0,00" and not "-0,00".
    const bool zero = QString(digits.IntegerPart + digits.Fraction).count(QLatin1Char('0')) ==
                      digits.IntegerPart.size() + digits.Fraction.size();
    return digits.Negative && !zero ? QLatin1Char('-') + text : text;
}

} // namespace

// --- decimal edit ---------------------------------------------------------------

TInvoiceDecimalEdit::TInvoiceDecimalEdit(int decimals, int shownDecimals, QWidget* parent)
    : QLineEdit(parent), FDecimals(decimals), FShownDecimals(shownDecimals)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Text set by the code itself must not count as typing, or loading a value would mark it
        // as touched and emit ValueChanged.
        if (FSetting)
            return;
        FTouched = true;
        emit ValueChanged();
    });
}

void TInvoiceDecimalEdit::SetValue(double value)
{
    FSetting = true;
    // The exact number is kept next to its rounded text. A discount loaded as 1.234 shows two
    // places, yet Value() still returns 1.234 until somebody types.
    FLoaded = value;
    FTouched = false;
    setText(DecimalDisplay(value, FDecimals, FShownDecimals));
    FSetting = false;
}

bool TInvoiceDecimalEdit::IsValid() const
{
    // Blank text is accepted as zero; whether zero is allowed is decided by the window's Validate.
    return IsBlankNumber(text()) || ParseTypedQuantity(text(), FDecimals).has_value();
}

double TInvoiceDecimalEdit::Value() const
{
    if (!FTouched)
        return FLoaded;
    // Text that can't be parsed also reads as 0, so check IsValid first wherever a real zero must
    // be told from a typing error.
    return ParseTypedQuantity(text(), FDecimals).value_or(0.0);
}

void TInvoiceDecimalEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only typed, valid text is reformatted on leaving the field; invalid text stays as it is for
    // the user to correct. FSetting keeps this rewrite from being reported as another change.
    if (FTouched && IsValid()) {
        const double value = Value();
        FSetting = true;
        setText(DecimalDisplay(value, FDecimals, FShownDecimals));
        FSetting = false;
    }
}

// --- line window ----------------------------------------------------------------------

TfrmInvoiceLine::TfrmInvoiceLine(QWidget* owner, TInvoiceCalculation calculation, bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Pozycja faktury")), FCalculation(calculation), FCanEdit(canEdit)
{
    setWindowTitle(QStringLiteral("Pozycja faktury"));
    TAppGroup* product = AddGroup("grProduct", Body(), QStringLiteral("Towar lub usługa"));
    TAppGroup* nameRow = AddPanel("pnName", product, ldHorizontal);
    FName = AddText("edName", nameRow, QStringLiteral("Nazwa"), 512);
    FProductButton = AddButton("btnProduct", nameRow, QStringLiteral("Z kartoteki..."), aiProduct,
                               [this] { LookupProduct(); });
    TAppGroup* codes = AddPanel("pnCodes", product, ldHorizontal);
    FPkwiu = AddText("edPkwiu", codes, QStringLiteral("PKWiU"), 50, 140);
    FUnit = AddText("edUnit", codes, QStringLiteral("Jednostka"), 20, 80);
    // The empty first entry means no GTU code, and LoadLine falls back to its index 0.
    QStringList gtu{QString()};
    gtu << GtuCodes();
    FGtu = AddCombo("cbGtu", codes, QStringLiteral("GTU"), gtu, 100);

    TAppGroup* amounts = AddGroup("grAmounts", Body(), QStringLiteral("Ilość i cena"));
    TAppGroup* row = AddPanel("pnAmounts", amounts, ldHorizontal);
    // The two numbers are the most places kept and the fewest shown: quantity 6 and 0, price 8 and
    // 2, discount 2 and 2.
    FQuantity = AddItem(row, Named("edQuantity", new TInvoiceDecimalEdit(6, 0, this)), QStringLiteral("Ilość"));
    FPrice = AddItem(row, Named("edPrice", new TInvoiceDecimalEdit(8, 2, this)), QStringLiteral("Cena netto"));
    FDiscount = AddItem(row, Named("edDiscount", new TInvoiceDecimalEdit(2, 2, this)), QStringLiteral("Opust (kwota)"));
    for (QLineEdit* edit : {static_cast<QLineEdit*>(FQuantity), static_cast<QLineEdit*>(FPrice),
                            static_cast<QLineEdit*>(FDiscount)})
        SetDesignFixedWidth(edit, 120);
    FVatRate = AddCombo("cbVatRate", row, QStringLiteral("Stawka VAT"), VatRateCodes(), 90);
    FPreview = AddLabel("lblPreview", amounts, QString());
    // The price caption is found through its buddy link to the editor, because SetMode has to
    // change its text with the calculation mode.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == FPrice)
            FPriceCaption = label;

    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zatwierdź"), aiOk, [this] { Save(); });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    for (QLineEdit* edit : {FName, FPkwiu, FUnit})
        connect(edit, &QLineEdit::textChanged, this, [this] { EditorChanged(); });
    for (TInvoiceDecimalEdit* edit : {FQuantity, FPrice, FDiscount})
        connect(edit, &TInvoiceDecimalEdit::ValueChanged, this, [this] { EditorChanged(); });
    for (QComboBox* combo : {FVatRate, FGtu})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { EditorChanged(); });
    SetMode();
    // Without a lookup function the catalogue button stays hidden until AcquireLine passes one in.
    SetProductLookup({});
}

QWidget* TfrmInvoiceLine::InitialFocusControl() const { return FName; }

void TfrmInvoiceLine::SetMode()
{
    if (FPriceCaption)
        FPriceCaption->setText(FCalculation == icGross ? QStringLiteral("Cena brutto") : QStringLiteral("Cena netto"));
    for (QWidget* editor : std::initializer_list<QWidget*>{FName, FPkwiu, FUnit, FQuantity, FPrice, FDiscount,
                                                          FVatRate, FGtu})
        editor->setEnabled(FCanEdit);
    FSaveButton->setEnabled(FCanEdit);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Podgląd - pozycji nie można zmieniać."));
    else
        SetStatus(QString());
}

void TfrmInvoiceLine::SetProductLookup(const TInvoiceProductLookupFunc& lookup)
{
    FProductLookup = lookup;
    SetControlVisible(FProductButton, bool(FProductLookup));
    // Depends on FCanEdit, so Reuse must set the new mode before AcquireLine calls this.
    FProductButton->setEnabled(bool(FProductLookup) && FCanEdit);
}

void TfrmInvoiceLine::Reuse(TInvoiceCalculation calculation, bool canEdit)
{
    // Reusing an open window would wipe the line its user is still editing.
    if (isVisible())
        throw EInvalidOperation(QStringLiteral("Okna pozycji nie można użyć ponownie - okno jest otwarte."));
    FCalculation = calculation;
    FCanEdit = canEdit;
    FLine = TInvoiceLine();
    FLoading = false;
    // An mrOk left from the previous use must not pass for a confirmation, since Execute copies
    // the line on that value.
    setResult(mrNone);
    SetMode();
}

bool TfrmInvoiceLine::CanReturnToPool() const { return !isVisible(); }

void TfrmInvoiceLine::ReleaseTo(TAppFormPool* pool, bool keep)
{
    if (!pool) {
        // With no pool the window owns itself and ends here. Callers should treat the form as gone
        // after ReleaseTo in either case.
        delete this;
        return;
    }
    const bool kept = keep && CanReturnToPool();
    // A window waiting in the pool must not hold on to the last caller's function and whatever it
    // captured.
    if (kept)
        FProductLookup = nullptr;
    pool->Release(this, kept);
}

TfrmInvoiceLine* TfrmInvoiceLine::AcquireLine(TAppFormPool* pool, TInvoiceCalculation calculation, bool canEdit,
                                              const TInvoiceProductLookupFunc& productLookup)
{
    // Declared outside the try block so that the handler can release a form that was already
    // obtained when a later step throws.
    TfrmInvoiceLine* form = nullptr;
    try {
        if (pool)
            form = qobject_cast<TfrmInvoiceLine*>(
                pool->Acquire([](QWidget* w) { return qobject_cast<TfrmInvoiceLine*>(w) != nullptr; }));
        if (form) {
            form->Reuse(calculation, canEdit);
        } else {
            form = new TfrmInvoiceLine(nullptr, calculation, canEdit);
            if (pool)
                pool->Adopt(form);
        }
        form->SetProductLookup(productLookup);
    } catch (...) {
        if (form)
            form->ReleaseTo(pool, false);
        throw;
    }
    return form;
}

bool TfrmInvoiceLine::Execute(TInvoiceLine& line, TInvoiceCalculation calculation, bool canEdit,
                              const TInvoiceProductLookupFunc& productLookup, TAppFormPool* pool)
{
    TfrmInvoiceLine* form = AcquireLine(pool, calculation, canEdit, productLookup);
    form->LoadLine(line);
    // The line is copied out in the first callback, while the form still exists; after the release
    // only the local result is used. On cancel the caller's line stays unchanged.
    const int result = RunPooledModal(
        *form,
        [&] {
            if (form->result() == mrOk)
                line = form->FLine;
        },
        [&](bool keep) { form->ReleaseTo(pool, keep); });
    return result == mrOk;
}

void TfrmInvoiceLine::LoadLine(const TInvoiceLine& line)
{
    FLine = line;
    // Setting the editors one by one fires their change signals, and a preview taken midway would
    // mix old and new fields. One refresh follows at the end.
    FLoading = true;
    FName->setText(line.Name);
    FPkwiu->setText(line.Pkwiu);
    // An empty name marks a new line, which starts with the unit "szt." and quantity 1. A named
    // line keeps its empty unit or zero quantity.
    FUnit->setText(line.UnitName.isEmpty() && line.Name.isEmpty() ? QStringLiteral("szt.") : line.UnitName);
    FQuantity->SetValue(line.Quantity == 0 && line.Name.isEmpty() ? 1.0 : line.Quantity);
    FPrice->SetValue(FCalculation == icGross ? line.GrossPrice : line.NetPrice);
    FDiscount->SetValue(line.Discount);
    // An empty rate defaults to 23. A rate missing from the list leaves nothing selected, so
    // ReadLine returns an empty rate for Validate to judge.
    FVatRate->setCurrentIndex(FVatRate->findText(line.VatRate.isEmpty() ? QStringLiteral("23") : line.VatRate));
    const int gtu = FGtu->findText(line.Gtu);
    FGtu->setCurrentIndex(gtu < 0 ? 0 : gtu);
    FLoading = false;
    RefreshPreview();
}

TInvoiceLine TfrmInvoiceLine::ReadLine() const
{
    // Starting from FLine carries over the fields that have no editor here, including the price of
    // the other mode: in gross mode NetPrice stays as loaded.
    TInvoiceLine line = FLine;
    line.Name = FName->text().trimmed();
    line.Pkwiu = FPkwiu->text().trimmed();
    line.UnitName = FUnit->text().trimmed();
    line.Quantity = FQuantity->Value();
    if (FCalculation == icGross)
        line.GrossPrice = FPrice->Value();
    else
        line.NetPrice = FPrice->Value();
    line.Discount = FDiscount->Value();
    line.VatRate = FVatRate->currentText();
    line.Gtu = FGtu->currentText();
    return line;
}

bool TfrmInvoiceLine::Validate(QString& error) const
{
    error.clear();
    const TInvoiceLine line = ReadLine();
    if (line.Name.isEmpty())
        error = QStringLiteral("Podaj nazwę towaru lub usługi.");
    else if (!FQuantity->IsValid() || !FPrice->IsValid() || !FDiscount->IsValid())
        error = Format(QStringLiteral("Wpisz liczbę - ilość do %d, cena do %d miejsc po przecinku."),
                       FQuantity->Decimals(), FPrice->Decimals());
    else if (line.Quantity == 0)
        error = QStringLiteral("Podaj ilość różną od zera.");
    else if (FPrice->Value() < 0)
        error = QStringLiteral("Cena nie może być ujemna (zmniejszenie wartości - ujemna ilość albo opust).");
    else if (line.Discount < 0)
        error = QStringLiteral("Opust nie może być ujemny.");
    else if (!IsValidVatRate(line.VatRate))
        error = QStringLiteral("Wybierz stawkę VAT.");
    return error.isEmpty();
}

bool TfrmInvoiceLine::Save()
{
    if (!FCanEdit)
        return false;
    QString error;
    if (!Validate(error)) {
        SetStatus(error, true);
        return false;
    }
    // FLine and the result must both be set before close(), as Execute reads them once the window
    // ends. Cancelling skips this, so FLine keeps the loaded line.
    FLine = ReadLine();
    setResult(mrOk);
    close();
    return true;
}

bool TfrmInvoiceLine::PreviewValues(const TInvoiceLine& line, TInvoiceCalculation calculation, Money& net, Money& vat,
                                    Money& gross)
{
    TInvoiceLine work = line;
    // Totals stored in the line are cleared on a copy, so the amounts come from the current price,
    // quantity and discount.
    work.NetValue = Money();
    work.GrossValue = Money();
    TInvoiceCalculator::RecalcLineValue(work, calculation);
    TInvoiceCalculator::LineAmounts(work, calculation, false, net, vat, gross);
    int percent = 0;
    // Tells whether the rate is a percentage; the three amounts are filled in either way.
    return TryVatRatePercent(line.VatRate, percent);
}

QString TfrmInvoiceLine::PreviewText() const
{
    Money net, vat, gross;
    // Runs on unvalidated input, so a half-typed number that can't be parsed counts as 0 in the
    // preview.
    PreviewValues(ReadLine(), FCalculation, net, vat, gross);
    return Format(QStringLiteral("Wartość netto: %s   VAT: %s   brutto: %s"), FormatAmountPl(net), FormatAmountPl(vat),
                  FormatAmountPl(gross));
}

void TfrmInvoiceLine::RefreshPreview() { FPreview->setText(PreviewText()); }

void TfrmInvoiceLine::EditorChanged()
{
    if (FLoading)
        return;
    RefreshPreview();
    // Only an error is cleared by the next edit; other messages, such as the one from
    // LookupProduct, stay.
    if (StatusIsError())
        SetStatus(QString());
}

bool TfrmInvoiceLine::LookupProduct()
{
    if (!FCanEdit || !FProductLookup)
        return false;
    // The lookup gets a copy with the current edits, so a cancelled search leaves the editors
    // untouched. On success LoadLine also replaces FLine, which carries fields without an editor,
    // such as Index, into the saved line.
    TInvoiceLine line = ReadLine();
    const bool found = FProductLookup(line, FCalculation);
    if (found) {
        LoadLine(line);
        SetStatus(Format(QStringLiteral("Pozycja z kartoteki: %s %s."), line.Index, line.Name));
        FocusControl(FQuantity);
    }
    return found;
}

} // namespace vendaro
