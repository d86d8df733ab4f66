/*
 * Edits the turnover record of one year in a modal window. The constructor fills the fields from
 * its own copy of the record, and Save checks the typed amounts, writes an edited copy through the
 * repository and only then takes that copy over. Execute returns the record to its caller after a
 * successful save, so a cancelled or refused edit leaves the caller's data as it was. The right to
 * change is applied twice, in the enabled state of the controls and again in Save.
 */
#include "windows/opening/AnnualTurnoverForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/company/Company.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "windows/opening/OpeningFields.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kReadOnly = QStringLiteral("Brak prawa zmian - obroty tylko do podglądu.");

// Unreadable text becomes zero here and can't be told from a typed 0, so Save tests the fields
// with TypedFieldAmount before it relies on this value.
Money FieldAmountOrZero(const TAppNumberEdit* edit)
{
    Money amount;
    return TypedFieldAmount(edit, amount) ? amount : Money();
}

} // namespace

TfrmAnnualTurnover::TfrmAnnualTurnover(QWidget* owner, TOpeningBalanceRepository* repository,
                                       const TAnnualTurnover& turnover, const QString& login, bool canEdit)
    : TAppCodeForm(owner,
                   turnover.Id != 0 ? Format(QStringLiteral("Obroty roku %d"), turnover.Year)
                                    : QStringLiteral("Obroty roku sprzed przejścia"),
                   QStringLiteral("Dane początkowe firmy")),
      FRepository(repository), FTurnover(turnover), FLogin(login), FCanEdit(canEdit)
{
    // Save uses FRepository without a test of its own, so a null one is refused before any control
    // is built.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno obrotów wymaga repozytorium danych początkowych."));
    setObjectName(QStringLiteral("frmAnnualTurnover"));
    resize(520, 360);

    TAppGroup* amounts = AddGroup("grpTurnover", Body(), QStringLiteral("Obroty"));
    AddLabel("lblTurnover", amounts,
             QStringLiteral("Kwoty z dotychczasowej ewidencji (KPiR, ewidencji przychodów, rejestrów VAT). Rok "
                            "przejścia - obroty od 1 stycznia do dnia przed przejściem."),
             true);
    FYear = new QSpinBox;
    // The range has to precede setValue further down: QSpinBox clamps to its current range, which
    // ends at 99 by default, so 2024 would turn into 99.
    FYear->setRange(OpeningFirstYear, OpeningLastYear);
    FYear->setFixedWidth(80);
    FYear->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FYear->setObjectName(QStringLiteral("edYear"));
    AddItem(amounts, FYear, QStringLiteral("Rok:"));
    FSales = AddNumber("edSales", amounts, QStringLiteral("Sprzedaż brutto (z VAT):"), 2, 150);
    FRevenue = AddNumber("edRevenue", amounts, QStringLiteral("Przychód z działalności:"), 2, 150);
    AddLabel("lblLimits", amounts,
             QStringLiteral("Sprzedaż brutto decyduje o statusie małego podatnika (JPK_V7K, metoda kasowa, zaliczki "
                            "kwartalne PIT), przychód - o prawie do ryczałtu i ryczałtu kwartalnego w następnym "
                            "roku."),
             true);

    TAppGroup* taxReturn = AddGroup("grpTaxReturn", Body(), QStringLiteral("Zeznanie PIT"));
    FHasTaxReturn = AddCheck("chkTaxReturn", taxReturn, QStringLiteral("Podaj przychód wykazany w zeznaniu PIT za ten rok"));
    FTaxReturn = AddNumber("edTaxReturn", taxReturn, QStringLiteral("Przychód z zeznania:"), 2, 150);
    AddLabel("lblTaxReturn", taxReturn,
             QStringLiteral("Kwota trafia do danych autoryzujących przy wysyłce JPK_VAT dwa lata później (np. zeznanie "
                            "za 2024 - wysyłki w 2026 r.)."),
             true);

    // The window closes with mrOk only when Save succeeds; after a refusal it stays open with the
    // typed values and the reason in the status line.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // A record with year 0 gets last year as its proposal, for example 2024 when the window is
    // opened during 2025.
    FYear->setValue(turnover.Year != 0 ? turnover.Year : Clock::Today().year() - 1);
    FSales->SetValue(turnover.SalesGross);
    FRevenue->SetValue(turnover.Revenue);
    FHasTaxReturn->setChecked(turnover.HasTaxReturnRevenue);
    FTaxReturn->SetValue(turnover.TaxReturnRevenue);
    // Connected after setChecked, so filling the box doesn't call the handler; the UpdateTaxReturn
    // call below sets the starting state instead.
    connect(FHasTaxReturn, &QCheckBox::toggled, this, [this] { UpdateTaxReturn(); });
    // FTaxReturn is left out because its state also depends on the check box; UpdateTaxReturn
    // handles it.
    for (QWidget* control : std::initializer_list<QWidget*>{FYear, FSales, FRevenue, FHasTaxReturn, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    UpdateTaxReturn();
    if (!FCanEdit)
        SetStatus(kReadOnly);
    ApplyWindowScale(this);
}

bool TfrmAnnualTurnover::Execute(TOpeningBalanceRepository* repository, TAnnualTurnover& turnover,
                                 const QString& login, bool canEdit)
{
    InitializeAppTheme();
    TfrmAnnualTurnover form(nullptr, repository, turnover, login, canEdit);
    if (RunModal(form) != mrOk)
        return false;
    turnover = form.Turnover();
    return true;
}

TAnnualTurnover TfrmAnnualTurnover::EditedTurnover() const
{
    // Starting from the held record keeps its Id and whatever else has no field in this window.
    TAnnualTurnover t = FTurnover;
    t.Year = FYear->value();
    t.SalesGross = FieldAmountOrZero(FSales);
    t.Revenue = FieldAmountOrZero(FRevenue);
    t.HasTaxReturnRevenue = FHasTaxReturn->isChecked();
    // With the box cleared the stored amount is zero, even if the disabled field still shows 5
    // 000,00.
    t.TaxReturnRevenue = t.HasTaxReturnRevenue ? FieldAmountOrZero(FTaxReturn) : Money();
    return t;
}

bool TfrmAnnualTurnover::Save()
{
    if (!FCanEdit) {
        ShowStatus(kReadOnly, true);
        return false;
    }
    Money amount;
    // The tax return amount counts only while its box is ticked, so bad text left in the disabled
    // field doesn't block the save. The parsed value is dropped here; EditedTurnover reads the
    // fields again.
    for (const TAppNumberEdit* edit : {FSales, FRevenue, FTaxReturn})
        if ((edit != FTaxReturn || FHasTaxReturn->isChecked()) && !TypedFieldAmount(edit, amount)) {
            ShowStatus(QStringLiteral("Kwota jest niepoprawna - wpisz liczbę, np. 1 250,00."), true);
            return false;
        }
    // Saved through a local copy, so FTurnover keeps its earlier content when the repository
    // throws.
    TAnnualTurnover edited = EditedTurnover();
    try {
        FRepository->SaveTurnover(edited, FLogin);
    } catch (const EOpeningBalanceError& e) {
        ShowStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        ShowStatus(e.Message(), true);
        return false;
    }
    FTurnover = edited;
    ShowStatus(Format(QStringLiteral("Zapisano obroty roku %d."), FTurnover.Year), false);
    return true;
}

QWidget* TfrmAnnualTurnover::InitialFocusControl() const
{
    if (!FCanEdit)
        return nullptr;
    // A new record starts at the year, a stored one at the first amount.
    return FTurnover.Id != 0 ? static_cast<QWidget*>(FSales) : static_cast<QWidget*>(FYear);
}

void TfrmAnnualTurnover::UpdateTaxReturn() { SetControlEnabled(FTaxReturn, FCanEdit && FHasTaxReturn->isChecked()); }

void TfrmAnnualTurnover::ShowStatus(const QString& text, bool isError)
{
    SetStatus(text, isError);
    // Applied after SetStatus, and only to a non-empty message that is not an error.
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

void TfrmAnnualTurnover::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Showing the text again gives it the new theme's colour. The read-only notice is skipped, as
    // the constructor sets it without ShowStatus and it would otherwise turn into a success
    // message.
    if (StatusText() != kReadOnly)
        ShowStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
