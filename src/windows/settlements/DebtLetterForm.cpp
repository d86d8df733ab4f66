/*
 * Builds one payment demand or interest note from the options on screen, lists its invoices and
 * prints it, registering it at the first print. Initialize fills the controls with change handling
 * muted and calls Rebuild, which turns them into FLetter; a later change of a control goes through
 * OptionChanged to Rebuild. Print takes FLetter as the last Rebuild left it. FSavedId ties
 * printing to editing: a registering print sets it, an option change puts it back to 0, and only 0
 * lets Print register. The request's rate and register pointers are borrowed and must outlive the
 * window.
 */
#include "windows/settlements/DebtLetterForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtLetterPrint.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/interest/InterestRateRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "windows/settings/FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace vendaro {

namespace {

const QString kAmount = QStringLiteral(",0.00");

} // namespace

// Builds the controls only; no data is read before Initialize. The caption given here is
// provisional, as Rebuild sets the title again from the chosen kind.
TfrmDebtLetter::TfrmDebtLetter(QWidget* owner) : TAppCodeForm(owner, DebtLetterKindCaption(dlkPaymentDemand))
{
    setObjectName(QStringLiteral("frmDebtLetter"));
    resize(900, 600);
    // The option controls are already connected when this returns, while the grid and FColumns do
    // not exist yet. Nothing later in the constructor may change an option, because the change
    // would run Rebuild, which needs both.
    BuildOptions();
    FSurplusInfo = AddLabel("lblSurplus", Body(), QString(), false);
    FSurplusInfo->setWordWrap(true);
    SetTextColor(FSurplusInfo, ThemeWarningColor());
    SetControlVisible(FSurplusInfo, false);
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FView = AddGrid("grdItems", Body(), 260);
    GridPrepareView(FView);
    BuildColumns();
    AddFooterButton("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // The default output is a report window owned by this form. The member is public, so a caller
    // can replace it before Print to send the document elsewhere.
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
}

TfrmDebtLetter::~TfrmDebtLetter() = default;

void TfrmDebtLetter::BuildOptions()
{
    FOptionsGroup = AddGroup("grpDocument", Body(), QStringLiteral("Dokument"), ldVertical);
    TAppGroup* first = AddPanel("pnlDocument", FOptionsGroup, ldHorizontal);
    // The order of the entries is part of the logic: Initialize selects by int(Kind), and
    // ReadOptions takes index 1 as the interest note. Reordering them here alone would swap the
    // two documents.
    FKind = AddCombo("cbKind", first, QStringLiteral("Rodzaj:"),
                     {DebtLetterKindCaption(dlkPaymentDemand), DebtLetterKindCaption(dlkInterestNote)}, 190);
    FNumber = AddText("edNumber", first, QStringLiteral("Numer:"), 40, 140);
    FPlace = AddText("edPlace", first, QStringLiteral("Miejscowość:"), 60, 160);
    FDocumentDate = AddDate("edDocumentDate", first, QStringLiteral("Data:"));
    TAppGroup* second = AddPanel("pnlInterest", FOptionsGroup, ldHorizontal);
    FInterestDate = AddDate("edInterestDate", second, QStringLiteral("Odsetki do dnia:"));
    FPaymentDays = AddNumber("edPaymentDays", second, QStringLiteral("Termin zapłaty (dni):"), 0, 70);
    // Position matters here too: ReadOptions takes index 1 as statutory interest and any other
    // index as commercial.
    FInterestKind = AddCombo("cbInterestKind", second, QStringLiteral("Odsetki:"),
                             {QStringLiteral("handlowe (transakcje handlowe)"),
                              QStringLiteral("ustawowe za opóźnienie (KC)")},
                             230);
    FCompensation = AddCheck("chkCompensation", second, QStringLiteral("Rekompensata 40/70/100 EUR"));
    FPaidFrom = AddDate("edPaidFrom", FOptionsGroup,
                        QStringLiteral("Nota obejmuje też faktury zapłacone po terminie - wpłaty od dnia:"));
    FRatesInfo = AddLabel("lblRates", FOptionsGroup, QString(), true);
    AddButton("btnUpdateRates", FOptionsGroup, QStringLiteral("Pobierz stopy NBP"), aiDownload, [this] { UpdateRates(); });

    // One handler serves all the option controls, and sender() tells OptionChanged which one
    // moved. That works inside a lambda because each connect passes this as the context object.
    const auto changed = [this] { OptionChanged(sender()); };
    connect(FKind, &QComboBox::currentIndexChanged, this, changed);
    connect(FNumber, &QLineEdit::textChanged, this, changed);
    connect(FPlace, &QLineEdit::textChanged, this, changed);
    connect(FInterestKind, &QComboBox::currentIndexChanged, this, changed);
    connect(FCompensation, &QCheckBox::toggled, this, changed);
    for (TAppDateEdit* edit : {FDocumentDate, FInterestDate, FPaidFrom})
        connect(edit, &QDateEdit::dateChanged, this, changed);
    connect(FPaymentDays, &TAppNumberEdit::ValueChanged, this, changed);
}

void TfrmDebtLetter::BuildColumns()
{
    using TItem = TDebtLetterItem;
    // The binding is a member because Rebuild uses it again for every refill of the grid; the
    // columns themselves are created once, at the end of this method.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Faktura"), &TItem::Number, 160);
    columns.Add(QStringLiteral("Termin zapłaty"), &TItem::DueDate, 90);
    columns.Add(QStringLiteral("Do zapłaty"), &TItem::Outstanding, 110).Format = kAmount;
    columns.Add(QStringLiteral("Dni po terminie"), gvtInteger, 80, [](const TItem& i) { return i.Interest.Days; });
    columns.Add(QStringLiteral("Odsetki"), gvtCurrency, 100, [](const TItem& i) {
        return QVariant::fromValue(i.Interest.Interest);
    }).Format = kAmount;
    // Empty for an invoice that earns no compensation (none asked, or no euro rate).
    columns.Add(QStringLiteral("Rekompensata PLN"), gvtCurrency, 110, [](const TItem& i) {
        return i.CompensationEur > 0 ? QVariant::fromValue(i.Compensation) : QVariant();
    }).Format = kAmount;
    columns.Add(QStringLiteral("Zapłacona"), &TItem::PaidDate, 90);
    columns.CreateColumns(FView);
}

void TfrmDebtLetter::Execute(const TDebtLetterRequest& request)
{
    TfrmDebtLetter form;
    form.Initialize(request);
    RunModal(form);
}

void TfrmDebtLetter::Initialize(const TDebtLetterRequest& request)
{
    // The lists and parties are copied, so the opener may drop them, but Rates and Register are
    // copied as bare pointers and are used until the window closes.
    FRequest = request;
    // This one date drives the default options, the year of the proposed number and the start of
    // the late payments when there is no register.
    const QDate day = request.DocumentDate.isValid() ? request.DocumentDate : Clock::Today();
    TDebtLetterOptions options = DefaultDebtLetterOptions(request.Kind, day);
    // Commercial interest and the compensation belong to transactions
    // between businesses; a debtor without a tax id is taken as a consumer.
    if (request.Debtor.TaxId.trimmed().isEmpty()) {
        options.InterestKind = ikStatutory;
        options.WithCompensation = false;
    }
    const QString taxId = request.Debtor.TaxId.trimmed();
    SetTitle(DebtLetterKindCaption(request.Kind),
             QStringLiteral("Dłużnik: ") + request.Debtor.Name
                 + (taxId.isEmpty() ? QString() : QStringLiteral(" (NIP ") + taxId + u')'));
    // Rates and number are fetched before the first control is set and before FLoading goes up. If
    // either throws, the exception leaves this method with change handling still working.
    LoadRates();
    const QString number = ProposedNumber(options.Kind, day);
    // Without this flag each setter below would run Rebuild on half-filled controls, and a change
    // of the kind would also ask for another number.
    FLoading = true;
    FKind->setCurrentIndex(int(options.Kind));
    FNumber->setText(number);
    FPlace->setText(request.Place);
    FDocumentDate->SetDate(options.DocumentDate);
    FInterestDate->SetDate(options.InterestDate);
    FPaymentDays->SetValue(Money::FromInt(7));
    FInterestKind->setCurrentIndex(int(options.InterestKind));
    FCompensation->setChecked(options.WithCompensation);
    // The register knows which late payments earlier notes covered; without
    // it the note takes the late payments of the document's year.
    if (request.Register)
        FPaidFrom->Clear();
    else
        FPaidFrom->SetDate(QDate(day.year(), 1, 1));
    FLoading = false;
    // Forgets the letter of an earlier request, so that the first Print after Initialize registers
    // this one.
    FSavedId = 0;
    FSavedNumber.clear();
    Rebuild();
}

// Numbers run per kind and year, and the year is the document's: a letter dated 30 December 2024
// but written in January 2025 asks for the next number of 2024. An invalid date falls back to
// today. Errors of the register pass to the caller.
QString TfrmDebtLetter::ProposedNumber(TDebtLetterKind kind, const QDate& day) const
{
    const QDate when = day.isValid() ? day : Clock::Today();
    if (FRequest.Register)
        return FRequest.Register->NextNumber(kind, when.year());
    return DefaultDebtLetterOptions(kind, when).Number;
}

void TfrmDebtLetter::LoadRates()
{
    // A missing repository and an empty table end the same way, with the built-in rates. A failed
    // read is not caught here, so it is not mistaken for an empty table.
    FRates = FRequest.Rates ? FRequest.Rates->GetRates() : TReferenceRates();
    if (FRates.empty())
        FRates = BuiltInReferenceRates();
    // back() requires a non-empty list, which is why the fallback comes first. Calling this the
    // latest change relies on the rates being ordered by date, oldest first.
    const TReferenceRate& last = FRates.back();
    FRatesInfo->setText(Format("Stopa referencyjna NBP: %s%% od %s (ostatnia zmiana w programie). Odsetki handlowe: "
                               "stopa z 1 stycznia / 1 lipca + 10 pkt proc., ustawowe: stopa z dnia + 5,5 pkt proc.",
                               FormatAmount(last.Rate), DateText(last.EffectiveFrom)));
}

// Reads the controls as they stand and checks nothing; refusing bad values is left to
// BuildDebtLetter, whose message Rebuild shows.
TDebtLetterOptions TfrmDebtLetter::ReadOptions() const
{
    TDebtLetterOptions options;
    options.Kind = FKind->currentIndex() == 1 ? dlkInterestNote : dlkPaymentDemand;
    options.Number = FNumber->text().trimmed();
    options.Place = FPlace->text().trimmed();
    options.DocumentDate = FDocumentDate->Date();
    options.InterestDate = FInterestDate->Date();
    // Held within int; anything outside 1..90 is refused by the letter's checks.
    const std::int64_t days = RoundToZloty(FPaymentDays->Value()).Raw() / Money::Scale;
    // Clamping must come before the cast: 4294967303 cut down to 32 bits would become 7 and pass
    // as a valid term, whereas clamped it becomes 1000 and is refused. A normal 7 stays 7.
    options.PaymentDays = int(std::clamp<std::int64_t>(days, -1000, 1000));
    options.InterestKind = FInterestKind->currentIndex() == 1 ? ikStatutory : ikCommercial;
    options.WithCompensation = FCompensation->isChecked();
    // The field is hidden for a demand but may still hold a date, so a null date is passed instead
    // of the leftover.
    options.PaidFrom = options.Kind == dlkInterestNote ? FPaidFrom->Date() : QDate();
    return options;
}

// Sets the number without the change signal coming back into OptionChanged. It lowers FLoading at
// the end, so it must not be called inside the muted part of Initialize.
void TfrmDebtLetter::SetNumber(const QString& number)
{
    FLoading = true;
    FNumber->setText(number);
    FLoading = false;
}

void TfrmDebtLetter::OptionChanged(QObject* sender)
{
    if (FLoading)
        return;
    const TDebtLetterOptions options = ReadOptions();
    // The proposed number depends on the kind, so a change of kind replaces the number even if it
    // was typed by hand.
    const bool kindChanged = sender == FKind;
    // A registered letter changed and printed again is a new entry of the
    // register and needs its own number; a number the user typed is kept.
    const bool renumber = kindChanged
                          || (FSavedId > 0 && sender != FNumber
                              && options.Number.compare(FSavedNumber, Qt::CaseInsensitive) == 0);
    // Reset only after renumber is worked out, since that test needs the old id. Example: a letter
    // saved with id 12 gets a new place while its number is unchanged, so a fresh number is
    // proposed. Had the user first typed another number, the id would already be 0 and that number
    // would stay.
    FSavedId = 0;
    if (renumber) {
        try {
            SetNumber(ProposedNumber(options.Kind, options.DocumentDate));
        } catch (const std::exception& e) {
            SetStatus(ExceptionText(e), true);
            return;
        }
    }
    Rebuild();
}

// Updates the label and also returns the text, which Rebuild puts in front of the status line. An
// empty text hides the label.
QString TfrmDebtLetter::ShowSurplusWarning(TDebtLetterKind kind)
{
    const QString text = SurplusWarning(FRequest.Surpluses, kind);
    FSurplusInfo->setText(text);
    FSurplusInfo->setToolTip(text);
    SetTextColor(FSurplusInfo, ThemeWarningColor());
    SetControlVisible(FSurplusInfo, !text.isEmpty());
    return text;
}

bool TfrmDebtLetter::Rebuild()
{
    // The old letter is dropped before anything can fail, so after a failed rebuild Print finds no
    // letter and cannot output the previous one.
    FHasLetter = false;
    FLetter = TDebtLetter();
    const TDebtLetterOptions options = ReadOptions();
    SetTitle(DebtLetterKindCaption(options.Kind));
    SetControlVisible(FPaidFrom, options.Kind == dlkInterestNote);
    const QString surplus = ShowSurplusWarning(options.Kind);
    try {
        BuildDebtLetter(FLetter, options, FRequest.Creditor, FRequest.CreditorAccount, FRequest.Debtor,
                        FRequest.Invoices, FRates, FRequest.EurRate);
        FHasLetter = true;
    } catch (const std::exception& e) {
        // BuildDebtLetter fills FLetter in place and may throw halfway; the partly filled letter
        // is discarded.
        FLetter = TDebtLetter();
        SetStatus(ExceptionText(e), true);
    }
    // Runs after a failure too, with an empty list, so the grid does not keep rows of a letter
    // that no longer exists.
    FColumns->FillList(FView, FHasLetter ? FLetter.Items : TDebtLetterItems());
    if (!FHasLetter) {
        FSummary->clear();
        return false;
    }
    const QString summary = FLetter.Summary();
    FSummary->setText(summary
                      + Format(" Do zapłaty: %s %s do %s.", FormatAmount(FLetter.Total()), FLetter.CurrencyCode,
                               DateText(options.Deadline())));
    // A surplus turns the status into a warning even when the letter has none of its own;
    // otherwise the letter's Warnings decide.
    if (!surplus.isEmpty())
        SetStatus(surplus + u' ' + summary, true);
    else
        SetStatus(summary, !FLetter.Warnings.isEmpty());
    return true;
}

bool TfrmDebtLetter::Print()
{
    // With no letter at hand it tries once more to build one; if that fails, the reason Rebuild
    // wrote stays in the status line.
    if (!FHasLetter && !Rebuild())
        return false;
    try {
        // Registration comes before printing, and the id is kept at once. If Save returns 12 and
        // Printer then throws, the next Print finds 12, skips Save and prints the same entry
        // again.
        if (FRequest.Register && FSavedId == 0) {
            FSavedId = FRequest.Register->Save(FLetter, FRequest.CurrentUser);
            // Trimmed like the number from ReadOptions, because OptionChanged compares the two to
            // see whether the registered number is still in use.
            FSavedNumber = FLetter.Options.Number.trimmed();
        }
        Printer(DebtLetterToPrintDocument(FLetter));
        // Without a register the id stays 0 and nothing is claimed. A repeated print of an
        // unchanged letter shows the message again, although no second entry is made.
        if (FSavedId >= 1)
            SetStatus(Format("%s zapisano w rejestrze wezwań i not.", FLetter.Caption()));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmDebtLetter::UpdateRates()
{
    if (!FRequest.Rates) {
        SetStatus(QStringLiteral("Stopy NBP można pobrać tylko przy połączeniu z bazą danych."), true);
        return false;
    }
    // Two small files: the user waits for them here, as for any other button.
    masterdata::TWaitCursor wait;
    try {
        const int count = FRequest.Rates->UpdateFromNbp();
        // The new rates must be in FRates before Rebuild, which computes the interest from that
        // member and not from the repository.
        LoadRates();
        Rebuild();
        // Placed last because Rebuild writes its own text to the status line and would replace the
        // count.
        SetStatus(Format("Pobrano stopy referencyjne z NBP - nowe lub zmienione: %d.", count));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// Takes the town from the second address line by dropping a leading Polish postal code: "00-950
// Warszawa" gives "Warszawa". A line without a code comes back trimmed, and so does a bare
// "00-950", because the pattern requires some text after the code.
QString TfrmDebtLetter::PlaceFromAddress(const QString& addressLine2)
{
    static const QRegularExpression postal(QStringLiteral("^\\d{2}-\\d{3}\\s+(.+)$"));
    const QString line = addressLine2.trimmed();
    const QRegularExpressionMatch match = postal.match(line);
    return match.hasMatch() ? match.captured(1).trimmed() : line;
}

QString TfrmDebtLetter::SurplusWarning(const TSettlementSurpluses& surpluses, TDebtLetterKind kind)
{
    QStringList texts;
    for (const TSettlementSurplus& s : surpluses) {
        // Zero and negative amounts are left out before counting, so surpluses of 150 and 0 give
        // the singular sentence, and a list with nothing above 0 gives an empty text.
        if (s.Amount <= Money())
            continue;
        const QString description = s.Description.trimmed();
        texts << Format("%s %s", FormatAmount(s.Amount), s.Currency())
                     + (description.isEmpty() ? QString() : QStringLiteral(" (") + description + u')');
    }
    // The word is already inflected to fit after "przed wysłaniem" in both sentences below.
    const QString word = kind == dlkInterestNote ? QStringLiteral("noty odsetkowej") : QStringLiteral("wezwania");
    if (texts.isEmpty())
        return {};
    if (texts.size() == 1)
        return Format("Kontrahent ma nierozliczoną nadpłatę %s - rozważ jej zaliczenie przed wysłaniem %s.", texts[0],
                      word);
    return Format("Kontrahent ma nierozliczone nadpłaty: %s - rozważ ich zaliczenie przed wysłaniem %s.",
                  texts.join(QStringLiteral(", ")), word);
}

void TfrmDebtLetter::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The warning colour was set on the label explicitly, so it has to be taken again from the new
    // theme.
    SetTextColor(FSurplusInfo, ThemeWarningColor());
}

} // namespace vendaro
