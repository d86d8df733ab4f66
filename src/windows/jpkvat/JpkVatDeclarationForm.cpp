/*
 * Shows the computed VAT declaration in a modal window and collects the values the user adds to
 * it. Execute passes the request to Initialize, which fills the editors, and edits of the
 * settlement fields and marks then recompute the summary. UpdateSummary, Preview and Accept all
 * obtain their data from ReadRequest, which lays the editors' values over FRequest. Only Accept
 * validates the result and stores it in FRequest, from where Execute copies it to the caller, so a
 * cancelled window leaves the caller's request untouched.
 */
#include "windows/jpkvat/JpkVatDeclarationForm.h"

#include "base/Format.h"
#include "tax/jpkvat/JpkVatPrints.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/print/PrintReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <memory>

namespace vendaro {

namespace {

struct TFlagBox {
    const char* Name;
    const char16_t* Caption;
    TJpkVatDeclarationFlag Flag;
};

// Row order is the order on screen, while the box is stored under its Flag value, so rows may be
// rearranged freely. Every flag below JpkVatDeclarationFlagCount needs a row, because Initialize
// and ReadRequest dereference each slot of FFlagBoxes.
const TFlagBox kFlagBoxes[] = {
    {"chkP63", u"P_63 - usługi turystyki (art. 119 ustawy)", jdfArt119},
    {"chkP64", u"P_64 - dzieła sztuki, przedmioty kolekcjonerskie i antyki (art. 120 ust. 4 lub 5)", jdfArt120},
    {"chkP65", u"P_65 - złoto inwestycyjne (art. 122 ustawy)", jdfArt122},
    {"chkP66", u"P_66 - transakcje trójstronne, drugi w kolejności podatnik (art. 136 ustawy)", jdfArt136},
    {"chkP660", u"P_660 - ułatwianie dostaw przez interfejs elektroniczny (art. 109b ust. 4)", jdfArt109b},
    {"chkP67", u"P_67 - obniżenie zobowiązania podatkowego (art. 108d ustawy)", jdfArt108d},
};

// The program's icons by their number in the icon set.
constexpr TAppIcon kPreviewIcon = TAppIcon(31);
constexpr TAppIcon kCreateIcon = TAppIcon(5);
constexpr TAppIcon kCancelIcon = TAppIcon(19);

// Zero is shown as an empty field, which TryParseWhole reads back as 0.
QString AmountText(qint64 amount) { return amount < 1 ? QString() : QString::number(amount); }

QString PeriodText(const TJpkVatRequest& r)
{
    return TJpkVatPrints::DeclarationPeriodCaption(r.Variant == jvQuarterly, r.Year, r.Month);
}

} // namespace

TfrmJpkVatDeclaration::TfrmJpkVatDeclaration(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Deklaracja VAT"))
{
    setObjectName(QStringLiteral("frmJpkVatDeclaration"));
    setWindowTitle(QStringLiteral("Deklaracja VAT"));
    TAppGroup* columns = AddPanel(Body(), ldHorizontal);
    BuildSettlement(AddPanel(columns));
    BuildMarks(AddPanel(columns));
    BuildFooter();
    SetTitle(QStringLiteral("Deklaracja VAT"), QString());
    SetStatus(QString());
    setMinimumSize(960, 560);
    resize(1120, 640);
}

void TfrmJpkVatDeclaration::BuildSettlement(TAppGroup* column)
{
    TAppGroup* summary = AddGroup("grpSummary", column, QStringLiteral("Rozliczenie"));
    lblSummary = AddLabel("lblSummary", summary, QString(), true);
    lblSummary->setWordWrap(true);
    TAppGroup* relief = AddGroup("grpRelief", column, QStringLiteral("Ulga na zakup kas rejestrujących"));
    edRelief = AddText("edRelief", relief, QStringLiteral("Kwota ulgi przysługująca w okresie (zł):"), 15, 140);
    edRelief->setToolTip(QStringLiteral(
        "Kwota ulgi na zakup kas rejestrujących przysługująca w tym okresie (art. 111 ust. 4 ustawy)"));
    TAppGroup* refund = AddGroup("grpRefund", column, QStringLiteral("Zwrot nadwyżki podatku naliczonego"));
    edRefund = AddText("edRefund", refund, QStringLiteral("Kwota do zwrotu (P_54, zł):"), 15, 140);
    QStringList terms;
    // Terms are added in enum order from 0, so the combo index equals the TJpkVatRefundTerm value.
    // Initialize and ReadRequest cast between the two without a lookup.
    for (int t = 0; t < JpkVatRefundTermCount; ++t)
        terms << JpkVatRefundTermText(TJpkVatRefundTerm(t));
    cbRefundTerm = AddCombo("cbRefundTerm", refund, QStringLiteral("Termin zwrotu:"), terms, 420);
    TAppGroup* offset = AddGroup("grpOffset", refund,
                                 QStringLiteral("Zaliczenie zwrotu na poczet przyszłych zobowiązań (P_59 - P_61)"));
    edOffset = AddText("edOffset", offset, QStringLiteral("Kwota (zł):"), 15, 140);
    edOffsetObligation = AddText("edOffsetObligation", offset, QStringLiteral("Rodzaj zobowiązania:"), 240);
    edOffsetObligation->setToolTip(
        QStringLiteral("Rodzaj przyszłego zobowiązania podatkowego (P_61), np. PIT-36 za 2026 r."));
    for (QLineEdit* amount : {edRelief, edRefund, edOffset}) {
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(amount, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    }
    connect(edOffsetObligation, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    connect(cbRefundTerm, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    // The signals are already connected, but BuildMarks has not run yet. A change reaching
    // UpdateSummary now would make ReadRequest dereference null flag boxes.
    const QScopedValueRollback<bool> loading(FLoading, true);
    cbRefundTerm->setCurrentIndex(0);
}

void TfrmJpkVatDeclaration::BuildMarks(TAppGroup* column)
{
    TAppGroup* flags = AddGroup("grpFlags", column, QStringLiteral("Podatnik w okresie rozliczeniowym (P_63 - P_67)"));
    for (const TFlagBox& box : kFlagBoxes) {
        QCheckBox* check = AddCheck(box.Name, flags, QString::fromUtf16(box.Caption));
        FFlagBoxes[std::size_t(box.Flag)] = check;
        connect(check, &QCheckBox::toggled, this, [this] { FieldChanged(); });
    }
    grpCorrection = AddGroup("grpCorrection", column, QStringLiteral("Korekta deklaracji"));
    // Not connected to FieldChanged, as the summary does not show the reason; ReadRequest picks it
    // up when needed.
    edReason = AddText("edReason", grpCorrection, QStringLiteral("Uzasadnienie przyczyn korekty (P_ORDZU):"), 2000);
}

void TfrmJpkVatDeclaration::BuildFooter()
{
    AddFooterButton("btnPreview", QStringLiteral("Podgląd wydruku"), kPreviewIcon, [this] { Preview(); });
    QPushButton* create = AddFooterButton("btnCreate", QStringLiteral("Utwórz plik"), kCreateIcon, [this] {
        // The window closes only when Accept succeeds; otherwise it stays open with the error on
        // the status line.
        if (Accept())
            done(mrOk);
    });
    create->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), kCancelIcon, nullptr, mrCancel);
}

// `request` is both the starting point and the result, and is written only after the window closed
// with mrOk.
bool TfrmJpkVatDeclaration::Execute(TJpkVatRequest& request, QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmJpkVatDeclaration>(owner);
    form->Initialize(request);
    if (RunModal(*form) != mrOk)
        return false;
    request = form->Request();
    return true;
}

void TfrmJpkVatDeclaration::Initialize(const TJpkVatRequest& request)
{
    // The whole request is kept, since ReadRequest starts from it and so preserves everything that
    // has no editor here.
    FRequest = request;
    {
        // Keeps the setters below from recomputing the summary out of a mix of old and new values;
        // UpdateSummary runs once after the block.
        const QScopedValueRollback<bool> loading(FLoading, true);
        const QString title = Format("Deklaracja %s - %s", JpkVatDeclarationCode(request.Variant), PeriodText(request));
        setWindowTitle(title);
        SetTitle(title, Format("%s (NIP %s)%s", request.Taxpayer.ShortName, request.Taxpayer.FormattedNip(),
                               request.Purpose == jpCorrection ? QStringLiteral(" - korekta") : QString()));
        edRelief->setText(AmountText(request.CashRegisterRelief));
        edRefund->setText(AmountText(request.Refund));
        cbRefundTerm->setCurrentIndex(int(request.RefundTerm));
        edOffset->setText(AmountText(request.RefundOffset));
        edOffsetObligation->setText(request.RefundOffsetObligation);
        for (int f = 0; f < JpkVatDeclarationFlagCount; ++f)
            FFlagBoxes[std::size_t(f)]->setChecked(request.Flags.Has(TJpkVatDeclarationFlag(f)));
        edReason->setText(request.CorrectionReason);
        grpCorrection->setVisible(request.Purpose == jpCorrection);
    }
    UpdateSummary();
}

// Ordinary and no-break spaces are removed first, so "12 500" gives 12500 and a blank text gives
// 0. "12,50", "-5" and a number too large for qint64 are refused, and `value` is then 0.
bool TfrmJpkVatDeclaration::TryParseWhole(const QString& text, qint64& value)
{
    QString plain = text;
    plain.remove(QChar(u' ')).remove(QChar(0x00A0));
    value = 0;
    if (plain.isEmpty())
        return true;
    bool ok = false;
    const qint64 parsed = plain.toLongLong(&ok);
    if (!ok || parsed < 0)
        return false;
    value = parsed;
    return true;
}

// Names the faulty field on the status line and moves the focus to it if it can take it.
// UpdateSummary comes this way too, so the message appears while the user is still typing.
bool TfrmJpkVatDeclaration::ReadWhole(QLineEdit* edit, const QString& name, qint64& value)
{
    if (TryParseWhole(edit->text(), value))
        return true;
    SetStatus(Format("%s: podaj kwotę w pełnych złotych (liczba nieujemna).", name), true);
    if (edit->isVisible() && edit->isEnabled())
        FocusControl(edit);
    return false;
}

// Builds a request from FRequest and the editors, leaving FRequest alone. On false `request` holds
// the old values, not the edited ones.
bool TfrmJpkVatDeclaration::ReadRequest(TJpkVatRequest& request)
{
    request = FRequest;
    qint64 relief = 0, refund = 0, offset = 0;
    // Evaluation stops at the first unreadable amount, so only that field is reported and focused.
    if (!ReadWhole(edRelief, QStringLiteral("Ulga na zakup kas rejestrujących"), relief)
        || !ReadWhole(edRefund, QStringLiteral("Kwota zwrotu"), refund)
        || !ReadWhole(edOffset, QStringLiteral("Zaliczenie na poczet zobowiązań"), offset))
        return false;
    request.CashRegisterRelief = relief;
    request.Refund = refund;
    const int term = cbRefundTerm->currentIndex();
    // A term has meaning only with a refund: with a refund of 0 the result is jrtNone whatever the
    // combo shows, and from 1 zł up the selected term counts.
    request.RefundTerm = term >= 0 && refund >= 1 ? TJpkVatRefundTerm(term) : jrtNone;
    request.RefundOffset = offset;
    request.RefundOffsetObligation = edOffsetObligation->text().trimmed();
    // Starts from an empty set, so a mark that came with FRequest disappears when its box is
    // cleared.
    request.Flags = TJpkVatDeclarationFlags();
    for (int f = 0; f < JpkVatDeclarationFlagCount; ++f)
        if (FFlagBoxes[std::size_t(f)]->isChecked())
            request.Flags.Include(TJpkVatDeclarationFlag(f));
    request.CorrectionReason = FRequest.Purpose == jpCorrection ? edReason->text().trimmed() : QString();
    return true;
}

void TfrmJpkVatDeclaration::FieldChanged()
{
    if (!FLoading)
        UpdateSummary();
}

// Recomputes the declaration from the current editors and sets which fields can be edited. If an
// amount cannot be read, the last good summary and the enabled states stay as they were.
void TfrmJpkVatDeclaration::UpdateSummary()
{
    TJpkVatRequest request;
    if (!ReadRequest(request))
        return;
    const TJpkVatDeclaration d = request.Declaration();
    QString text = Format("Podatek należny (P_38): %s zł. Podatek naliczony do odliczenia (P_48): %s zł.",
                          FormatWholeAmount(d.P38), FormatWholeAmount(d.P48));
    if (request.CashRegisterRelief > 0)
        text += Format(" Ulga na kasy: odliczona %s zł (P_49), do zwrotu / przeniesienia %s zł (P_52).",
                       FormatWholeAmount(d.P49), FormatWholeAmount(d.P52));
    // With less than 1 zł to pay, the surplus and its split between refund and carry-over are
    // shown; otherwise just the amount due. P51 = 0 takes the first branch, P51 = 250 the second.
    if (d.P51 < 1)
        text += Format(" Do zapłaty: 0 zł. Nadwyżka podatku naliczonego (P_53): %s zł, zwrot (P_54): %s zł, do "
                       "przeniesienia (P_62): %s zł.",
                       FormatWholeAmount(d.P53), FormatWholeAmount(d.P54), FormatWholeAmount(d.P62));
    else
        text += Format(" Do zapłaty (P_51): %s zł.", FormatWholeAmount(d.P51));
    lblSummary->setText(text);
    // The field also stays open while it holds an amount: with P53 = 0 and a refund of 500
    // entered, the user must still be able to remove the 500. Term and offset follow the refund,
    // and the obligation follows the offset.
    edRefund->setEnabled(d.P53 > 0 || request.Refund > 0);
    cbRefundTerm->setEnabled(request.Refund > 0);
    edOffset->setEnabled(request.Refund > 0);
    edOffsetObligation->setEnabled(request.RefundOffset > 0);
    // Clears an earlier message once all amounts can be read, including a validation error left by
    // Accept.
    SetStatus(QString());
}

// Skips validation and leaves FRequest alone, so an unfinished declaration can be previewed too. A
// Printer, when set, receives the document instead of the preview window.
bool TfrmJpkVatDeclaration::Preview()
{
    TJpkVatRequest request;
    if (!ReadRequest(request))
        return false;
    try {
        const TPrintDocument document = TJpkVatPrints::DeclarationFromRequest(request);
        if (Printer)
            Printer(document);
        else
            TPrintReport::ShowDocument(document, this);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
    }
    return true;
}

bool TfrmJpkVatDeclaration::Accept()
{
    TJpkVatRequest request;
    if (!ReadRequest(request))
        return false;
    // An empty text means the request is valid. FRequest is replaced only after this check, so a
    // refused attempt leaves the base for the next ReadRequest unchanged.
    const QString error = TJpkVatBuilder::Validate(request);
    if (!error.isEmpty()) {
        SetStatus(error, true);
        return false;
    }
    FRequest = request;
    return true;
}

void TfrmJpkVatDeclaration::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The colour was taken from the theme in force earlier, so it has to be set again after a
    // change.
    SetTextColor(lblSummary, ThemeTextColor());
}

} // namespace vendaro
