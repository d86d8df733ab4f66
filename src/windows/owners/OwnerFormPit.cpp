// The card's page "Podatek dochodowy": the owner's income-tax settings of one
// year with the check and its deadlines shown while typing, the partners'
// forms, the losses and the statement printout.
#include "windows/owners/OwnerForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxFormStatement.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/taxsettings/TaxSettingsValidation.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>

namespace vendaro {

namespace {

// Edits one owner's income-tax settings for one year and judges them again after changes to the
// form. LoadYear puts the stored or fresh settings into FPit, ShowPit copies them to the controls
// with FLoading set, and EditedPit builds new settings from the controls on top of FPit. Control
// signals go through PitChange to UpdatePitInfo, which validates the edited values and shows
// deadlines and partner warnings. Saving and deleting run through RunWithUnlock, which turns
// refusals into status messages. FPit stands for the stored state, with Id 0 meaning that the year
// has no saved settings.
const QString kSaveOwnerFirst = QStringLiteral("Najpierw zapisz właściciela.");

QString DateOrDash(const QDate& date) { return date.isNull() ? QStringLiteral("-") : DateText(date); }

// "12 500,00"; empty for 0.
QString AmountText(Money amount) { return amount == Money() ? QString() : FormatAmountPl(amount, 2); }

Money ParsedOrMinusOne(const QString& text)
{
    Money amount;
    return TryParseAmount(text, amount) ? amount : Money::FromInt(-1);
}

// The note follows the form picked in the combo, not the saved one, since UpdatePitEnabling passes
// the current choice. The tax card is handled by the default branch.
QString DeductionsNote(TTaxForm form)
{
    switch (form) {
    case tfScale:
        return QStringLiteral("Składki w kosztach trafią do KPiR (kol. 15) z zapłat ZUS; odliczane od dochodu - w "
                              "zaliczkach i zeznaniu. Strata pomniejsza też zaliczki; inne odliczenia - tylko w "
                              "zeznaniu PIT-36.");
    case tfLinear:
        return QStringLiteral("Liniowy: składka zdrowotna w limicie rocznym - od dochodu albo w kosztach. Strata "
                              "pomniejsza też zaliczki; inne odliczenia - tylko w zeznaniu PIT-36L.");
    case tfLumpSum:
        return QStringLiteral("Ryczałt: składki społeczne odlicza się od przychodu, a 50% zapłaconej składki "
                              "zdrowotnej - od przychodu (art. 11 ustawy o ryczałcie). Inne odliczenia - w zeznaniu "
                              "PIT-28.");
    default:
        return QStringLiteral("Karta podatkowa - bez odliczeń od dochodu.");
    }
}

} // namespace

void TfrmOwner::BuildPitPage(TAppGroup* tabs)
{
    grpPit = AddGroup("grpPit", tabs, QStringLiteral("Podatek dochodowy"));
    TAppGroup* columns = AddPanel("pnlPitColumns", grpPit, ldHorizontal);
    TAppGroup* left = AddPanel("pnlPitLeft", columns);
    BuildPitFormColumn(left);
    BuildPitMethodRows(left);
    BuildDeductionsGroup(columns);
    lblPitInfo = AddLabel("lblPitInfo", grpPit, QString(), true);
    lblPitInfo->setMinimumHeight(50);
    TAppGroup* buttons = AddPanel("pnlPitButtons", grpPit, ldHorizontal);
    btnSavePit = AddButton("btnSavePit", buttons, QStringLiteral("Zapisz podatek dochodowy"), aiSave,
                           [this] { SavePit(); });
    btnDeletePit = AddButton("btnDeletePit", buttons, QStringLiteral("Usuń ustawienia roku"), aiDelete,
                             [this] { DeletePitClick(); });
    FStatementButton = AddButton("btnStatement", buttons, QStringLiteral("Oświadczenie..."), aiPrint,
                                 [this] { PrintStatement(); }, 130);
    FStatementButton->setToolTip(QStringLiteral(
        "Wydruk oświadczenia o formie opodatkowania (i zawiadomienia o metodzie kasowej) z instrukcją złożenia: CEIDG, "
        "e-Urząd Skarbowy (INF-FO) albo pismo"));
    buttons->BoxLayout()->addStretch(1);
    // Signals are connected last: filling a combo already changes its index, and PitChange would
    // then reach controls of the page that do not exist yet.
    ConnectPitChanges();
}

void TfrmOwner::BuildPitFormColumn(TAppGroup* column)
{
    // One control a row: with pairs side by side both columns would not fit
    // a 1600-pixel screen at 150 %.
    seYear = AddItem(column, new QSpinBox(this), QStringLiteral("Rok podatkowy:"));
    seYear->setObjectName(QStringLiteral("seYear"));
    seYear->setRange(2000, 2100);
    seYear->setFixedWidth(80);
    deFirstRevenue = AddDate("deFirstRevenue", column, QStringLiteral("Pierwszy przychód w roku:"));
    deFirstRevenue->setToolTip(
        QStringLiteral("Pierwszy przychód w roku - od niego liczy się termin zmiany formy opodatkowania"));
    // ShowPit and EditedPit cast between the item index and TTaxForm, so the items must keep the
    // order of the enum values. The same holds for the statement channel and the advance period
    // below.
    cbTaxForm = AddCombo("cbTaxForm", column, QStringLiteral("Forma opodatkowania:"),
                         {TaxFormCaption(tfScale), TaxFormCaption(tfLinear), TaxFormCaption(tfLumpSum),
                          TaxFormCaption(tfTaxCard)});
    FStatementChannel = AddCombo("cbStatementChannel", column, QStringLiteral("Oświadczenie o formie:"),
                                 {StatementChannelCaption(pscNone), StatementChannelCaption(pscCeidg),
                                  StatementChannelCaption(pscEUrzad), StatementChannelCaption(pscTaxOffice)},
                                 220);
    FStatementChannel->setToolTip(QStringLiteral(
        "Jak złożono oświadczenie o wyborze lub zmianie formy opodatkowania na ten rok: wniosek o zmianę wpisu w "
        "CEIDG, formularz INF-FO w e-Urzędzie Skarbowym albo pismo (osobiście, pocztą, ePUAP). Termin - 20. dzień "
        "miesiąca po miesiącu pierwszego przychodu."));
    FStatementDate = AddDate("deStatementDate", column, QStringLiteral("złożone:"));
    FStatementDate->setFixedWidth(110);

    cbAdvancePeriod = AddCombo("cbAdvancePeriod", column, QStringLiteral("Zaliczki:"),
                               {QStringLiteral("Miesięcznie"), QStringLiteral("Kwartalnie"),
                                QStringLiteral("Uproszczone (miesięcznie)")});
    FSimplifiedGroup = new TAppGroup(this, QString(), ldHorizontal, true);
    FSimplifiedGroup->setObjectName(QStringLiteral("grpSimplified"));
    AddItem(column, FSimplifiedGroup, QStringLiteral("Dochód z zeznania (zł):"));
    FSimplifiedIncome = AddText("edSimplifiedIncome", FSimplifiedGroup, QString(), 20, 120);
    FSimplifiedIncome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts empty because its two choices depend on the tax year; ShowPit fills them for each
    // year loaded.
    FSimplifiedYear = AddCombo("cbSimplifiedYear", FSimplifiedGroup, QStringLiteral("za rok:"), {}, 70);
    FSimplifiedGroup->BoxLayout()->addStretch(1);
}

void TfrmOwner::BuildPitMethodRows(TAppGroup* column)
{
    FWithoutTaxReduction = AddCheck("chkWithoutTaxReduction", column,
                                    QStringLiteral("Zaliczki bez kwoty zmniejszającej podatek"));
    FWithoutTaxReduction->setToolTip(QStringLiteral(
        "Zaznacz, gdy zaliczki z działalności mają być liczone bez kwoty zmniejszającej podatek, np. odlicza ją już "
        "pracodawca (PIT-2) albo ZUS od emerytury lub renty. Według art. 44 ust. 3 zaliczka należna uwzględnia całą "
        "kwotę od początku roku - bez niej zaliczki są wyższe (nadpłata), a zeznanie roczne odejmie kwotę raz."));
    TAppGroup* cashRow = AddPanel("pnlCashMethod", column, ldHorizontal);
    FCashMethod = AddCheck("chkCashMethod", cashRow, QStringLiteral("Metoda kasowa PIT (art. 14c)"));
    FCashMethod->setToolTip(QStringLiteral(
        "Przychód z faktur dla przedsiębiorców i koszty z faktur zakupu w KPiR w dniu zapłaty (najpóźniej 2 lata od "
        "wystawienia faktury). Wybór na cały rok - oświadczenie do 20 lutego, przychód z poprzedniego roku do limitu "
        "(2 mln zł od 2026 r.)."));
    // Unlike the combos that are cast to an enum, this one is mapped by hand in ShowPit and
    // EditedPit: index 1 is cmAccrual, anything else cmSimplified.
    FCostMethod = AddCombo("cbCostMethod", cashRow, QStringLiteral("Koszty:"),
                           {CostMethodCaption(cmSimplified), CostMethodCaption(cmAccrual)}, 210);
    FCostMethod->setToolTip(QStringLiteral(
        "Memoriałowa: koszty bezpośrednie w roku przychodu - rozliczenie w oknie KPiR „Koszty na przełomie roku” "
        "(art. 22 ust. 5-5c); uproszczona: koszt w dacie poniesienia (art. 22 ust. 6b)."));
    cashRow->BoxLayout()->addStretch(1);
    FCashNoticeDate = AddDate("deCashNotice", column, QStringLiteral("Zawiadomienie o metodzie kasowej:"));
    FCashNoticeDate->setFixedWidth(110);
    FCashNoticeDate->setToolTip(QStringLiteral(
        "Data pisemnego zawiadomienia naczelnika urzędu skarbowego o wyborze lub rezygnacji z metody kasowej PIT "
        "(art. 14c; do 20 lutego, nie przez CEIDG)"));
    auto* rateRow = new TAppGroup(this, QString(), ldHorizontal, true);
    AddItem(column, rateRow, QStringLiteral("Stawka ryczałtu:"));
    // The captions are built from LumpSumRates() in its own order, which lets ShowPit and
    // EditedPit use the combo index as an index into that list.
    QStringList rates;
    for (const Money& rate : LumpSumRates())
        rates << ShareNumberText(rate) + u'%';
    cbLumpSumRate = AddCombo("cbLumpSumRate", rateRow, QString(), rates, 90);
    chkIpBox = AddCheck("chkIpBox", rateRow, QStringLiteral("IP Box (5%)"));
    rateRow->BoxLayout()->addStretch(1);
}

void TfrmOwner::BuildDeductionsGroup(TAppGroup* columns)
{
    FDeductionsGroup = AddGroup("grpDeductions", columns,
                                QStringLiteral("Odliczenia roku (bez terminu - można je zmieniać w trakcie roku)"));
    // The index is cast to TSocialContributionMode and back, so the order of these captions is
    // tied to the enum.
    FSocialContributions =
        AddCombo("cbSocialContributions", FDeductionsGroup, QStringLiteral("Składki społeczne właściciela:"),
                 {SocialContributionsCaption(scmFromIncome), SocialContributionsCaption(scmAsCost)});
    FLossInfo = AddItem(FDeductionsGroup, new QLabel(this), QStringLiteral("Straty z lat ubiegłych:"));
    FLossInfo->setObjectName(QStringLiteral("lblLossInfo"));
    FLossInfo->setWordWrap(true);
    FLossInfo->setMaximumWidth(380);
    FLossesButton = AddButton("btnLosses", FDeductionsGroup, QStringLiteral("Straty z lat ubiegłych..."), aiMinus,
                              [this] { LossesClick(); }, 180);
    FOtherDeductions = AddText("edOtherDeductions", FDeductionsGroup, QStringLiteral("Inne odliczenia roczne (zł):"),
                               20, 120);
    FOtherDeductions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FOtherDescription = AddText("edOtherDescription", FDeductionsGroup,
                                QStringLiteral("Opis innych odliczeń (np. IKZE, ulga B+R):"), 200);
    FDeductionsInfo = AddLabel("lblDeductionsInfo", FDeductionsGroup, QString(), true);
    FDeductionsInfo->setMaximumWidth(500);
}

void TfrmOwner::ConnectPitChanges()
{
    // Choosing another year replaces FPit and all the controls with that year's settings; values
    // typed but not saved are not carried over. The FLoading test stops ShowPit's own setValue
    // from starting a second load.
    connect(seYear, &QSpinBox::valueChanged, this, [this](int year) {
        if (!FLoading)
            LoadYear(year);
    });
    for (TAppDateEdit* date : {deFirstRevenue, FStatementDate, FCashNoticeDate})
        connect(date, &QDateEdit::dateChanged, this, [this] { PitChange(); });
    for (QComboBox* combo : {cbTaxForm, FStatementChannel, cbAdvancePeriod, FSimplifiedYear, FCostMethod,
                             cbLumpSumRate, FSocialContributions})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { PitChange(); });
    for (QCheckBox* check : {FWithoutTaxReduction, FCashMethod, chkIpBox})
        connect(check, &QCheckBox::toggled, this, [this] { PitChange(); });
    for (QLineEdit* edit : {FSimplifiedIncome, FOtherDeductions})
        connect(edit, &QLineEdit::textChanged, this, [this] { PitChange(); });
}

// A coarse switch for the page. UpdatePitEnabling sets several of the same controls by tax form,
// so the later of the two calls decides their state. The year, the tax form, the first revenue
// date and the save button are set here and not there.
void TfrmOwner::SetPitItemsEnabled(bool enabled)
{
    for (QWidget* item : std::initializer_list<QWidget*>{seYear, cbTaxForm, cbAdvancePeriod, cbLumpSumRate, chkIpBox,
                                                         deFirstRevenue, btnSavePit, btnDeletePit, FStatementChannel,
                                                         FStatementDate, FCashNoticeDate, FStatementButton})
        SetControlEnabled(item, enabled);
}

// Reads the year's settings into FPit, or prepares new ones when the owner is unsaved or nothing
// is stored for that year. FindPit fills a separate variable, so FPit takes its content only when
// the search succeeds.
void TfrmOwner::LoadYear(int year)
{
    FPit = TPitSettings();
    TPitSettings stored;
    if (FOwner.Id != 0 && FRepository && FRepository->FindPit(FOwner.Id, year, stored))
        FPit = stored;
    else
        FPit = NewPitSettings(FOwner.CompanyId, FOwner.Id, year);
    ShowPit();
}

void TfrmOwner::ShowPit()
{
    {
        // The setters below emit change signals. With FLoading set, PitChange ignores them;
        // otherwise the page would be validated many times with half of the new year and half of
        // the old. The rollback restores the flag's former value, so a load inside a larger load
        // does not end the outer one early, and UpdatePitInfo runs once after the block.
        QScopedValueRollback<bool> loading(FLoading, true);
        if (seYear->value() != FPit.Year)
            seYear->setValue(FPit.Year);
        cbTaxForm->setCurrentIndex(int(FPit.TaxForm));
        cbAdvancePeriod->setCurrentIndex(int(FPit.AdvancePeriod));
        // A rate missing from the list gives index -1, which leaves the combo without a selection;
        // EditedPit reads that back as a zero rate.
        cbLumpSumRate->setCurrentIndex(int(LumpSumRates().indexOf(FPit.LumpSumRate)));
        chkIpBox->setChecked(FPit.IpBox);
        deFirstRevenue->SetDate(FPit.FirstRevenueDate);
        FSocialContributions->setCurrentIndex(int(FPit.SocialContributions));
        // Must come after the year has been set, because the loss text is worked out for the year
        // in seYear.
        UpdateLossInfo();
        FOtherDeductions->setText(AmountText(FPit.OtherDeductions));
        FSimplifiedIncome->setText(AmountText(FPit.SimplifiedIncome));
        FOtherDescription->setText(FPit.OtherDeductionsDescription);
        FSimplifiedYear->clear();
        // The income may come from two or three years back: for 2026 the items are 2024 and 2023.
        FSimplifiedYear->addItems({QString::number(FPit.Year - 2), QString::number(FPit.Year - 3)});
        // For 2026 a stored 2023 gives 2023 + 3 = 2026 and selects index 1. Any other stored year,
        // including one not set, selects 2024 at index 0.
        FSimplifiedYear->setCurrentIndex(FPit.Year == FPit.SimplifiedIncomeYear + 3 ? 1 : 0);
        FWithoutTaxReduction->setChecked(FPit.AdvancesWithoutTaxReduction);
        FCashMethod->setChecked(FPit.CashMethod);
        FCostMethod->setCurrentIndex(FPit.CostMethod == cmAccrual ? 1 : 0);
        FStatementChannel->setCurrentIndex(int(FPit.StatementChannel));
        FStatementDate->SetDate(FPit.StatementDate);
        FCashNoticeDate->SetDate(FPit.CashMethodNoticeDate);
    }
    UpdatePitInfo();
}

TPitSettings TfrmOwner::EditedPit() const
{
    // Starting from FPit keeps what no control shows, such as the Id and the details of the last
    // unlock.
    TPitSettings pit = FPit;
    pit.CompanyId = FOwner.CompanyId;
    pit.OwnerId = FOwner.Id;
    pit.Year = seYear->value();
    // A combo without a selection has index -1; the lower bound of 0 keeps the cast from producing
    // a value outside the enum.
    pit.TaxForm = TTaxForm(std::max(0, cbTaxForm->currentIndex()));
    pit.AdvancePeriod = TAdvancePeriod(std::max(0, cbAdvancePeriod->currentIndex()));
    pit.SocialContributions = TSocialContributionMode(std::max(0, FSocialContributions->currentIndex()));
    const int rate = cbLumpSumRate->currentIndex();
    pit.LumpSumRate = rate >= 0 && rate < LumpSumRates().size() ? LumpSumRates()[rate] : Money();
    pit.IpBox = chkIpBox->isChecked();
    pit.AdvancesWithoutTaxReduction = FWithoutTaxReduction->isChecked();
    pit.CashMethod = FCashMethod->isChecked();
    pit.FirstRevenueDate = deFirstRevenue->Date();
    pit.StatementDate = FStatementDate->Date();
    pit.CashMethodNoticeDate = FCashNoticeDate->Date();
    pit.OtherDeductions = ParsedOrMinusOne(FOtherDeductions->text());
    pit.SimplifiedIncome = ParsedOrMinusOne(FSimplifiedIncome->text());
    pit.OtherDeductionsDescription = FOtherDescription->text();
    // The reverse of the choice made in ShowPit: for 2026, index 1 gives 2023 and otherwise 2024.
    pit.SimplifiedIncomeYear = pit.Year - (FSimplifiedYear->currentIndex() == 1 ? 3 : 2);
    pit.CostMethod = FCostMethod->currentIndex() == 1 ? cmAccrual : cmSimplified;
    pit.StatementChannel = TPitStatementChannel(std::max(0, FStatementChannel->currentIndex()));
    // Normalising comes last, when every field has its edited value, so validation, saving and
    // printing all work from the same normalised settings and not from the raw controls.
    return pit.Normalized();
}

void TfrmOwner::PitChange()
{
    if (!FLoading)
        UpdatePitInfo();
}

// Narrows the controls to those that apply to the chosen form. With the linear form, for example,
// IP Box, the cost method and social contributions are available, while the lump-sum rate and the
// advances without tax reduction are not. An unsaved owner disables all of these controls, since
// settings need an owner Id.
void TfrmOwner::UpdatePitEnabling(TTaxForm form, bool saved)
{
    const bool scaleOrLinear = form == tfScale || form == tfLinear;
    const bool notCard = form != tfTaxCard;
    SetControlEnabled(cbLumpSumRate, saved && form == tfLumpSum);
    SetControlEnabled(chkIpBox, saved && scaleOrLinear);
    SetControlEnabled(cbAdvancePeriod, saved && notCard);
    SetControlEnabled(FSimplifiedGroup, saved);
    // Visibility rather than enabling hides the simplified income when it does not apply: it
    // appears for the scale or linear form together with simplified advances.
    SetControlVisible(FSimplifiedGroup, scaleOrLinear && cbAdvancePeriod->currentIndex() == int(apSimplified));
    SetControlEnabled(FWithoutTaxReduction, saved && form == tfScale);
    for (QWidget* item : std::initializer_list<QWidget*>{FCashMethod, FStatementChannel, FStatementDate,
                                                         FCashNoticeDate, FStatementButton, FLossesButton,
                                                         FOtherDeductions, FOtherDescription})
        SetControlEnabled(item, saved && notCard);
    SetControlEnabled(FCostMethod, saved && scaleOrLinear);
    SetControlEnabled(FSocialContributions, saved && scaleOrLinear);
    // Deleting depends on a stored row, not on the form, so it stays possible after the user
    // switches the combo to the tax card.
    SetControlEnabled(btnDeletePit, FPit.Id != 0);
    FDeductionsInfo->setText(DeductionsNote(form));
}

// Uses FRepository without a test, so callers must check it first. The start of today is passed,
// which keeps the time of day out of the result. ECompanyError can come out of this call and is
// handled by the callers.
TTaxContext TfrmOwner::YearContext(int year) const
{
    return FRepository->CompanyContext(FOwner.CompanyId, year, FToday.startOfDay());
}

// Gives empty settings when there is no repository, no saved owner or no row for the year before.
// PitInfoDeadlines tells that case apart with Exists().
TPitSettings TfrmOwner::PreviousPit(int year) const
{
    TPitSettings previous;
    if (FRepository && FOwner.Id != 0 && !FRepository->FindPit(FOwner.Id, year - 1, previous))
        previous = TPitSettings();
    return previous;
}

void TfrmOwner::UpdatePitInfo()
{
    const bool saved = FOwner.Id != 0;
    const TTaxForm form = TTaxForm(std::max(0, cbTaxForm->currentIndex()));
    // Done before the early return, so that an unsaved owner still gets its controls disabled even
    // though nothing can be validated.
    UpdatePitEnabling(form, saved);
    if (!saved || !FRepository)
        return;
    const TPitSettings settings = EditedPit();
    const TPitSettings previous = PreviousPit(settings.Year);
    TTaxContext context;
    // Without the company's data for the year there is nothing to validate against, so the refusal
    // itself becomes the warning text.
    try {
        context = YearContext(settings.Year);
    } catch (const ECompanyError& e) {
        FPitInfoWarning = true;
        SetInfo(lblPitInfo, e.Message(), true);
        return;
    }
    // New settings with Id 0 are only defaults, so validation gets an empty object as the stored
    // state and does not treat them as something already saved.
    const TPitSettings stored = FPit.Id != 0 ? FPit : TPitSettings();
    const TTaxValidationResult result = ValidatePitSettings(settings, stored, previous, context);
    QString text = (FPit.Id != 0 ? QStringLiteral("Zapisane ustawienia.")
                                 : QStringLiteral("Ustawienia na ten rok nie są jeszcze zapisane."))
                   + u' ' + result.Message + PitInfoDeadlines(settings, previous, context, result);
    if (!stored.UnlockedBy.isEmpty())
        text += Format(" Ostatnie odblokowanie: %s (%s) - %s.", stored.UnlockedBy, DateOrDash(stored.UnlockedAt.date()),
                       stored.UnlockReason);
    const QString partners = PartnersWarning();
    if (!partners.isEmpty())
        text += u' ' + partners;
    // The line turns into a warning when the partners' forms give one, even if this owner's own
    // settings pass validation.
    FPitInfoWarning = result.IsError() || !partners.isEmpty();
    SetInfo(lblPitInfo, text, FPitInfoWarning);
}

// Adds the deadlines that the validation message does not already name, so that no date is given
// twice in the same line.
QString TfrmOwner::PitInfoDeadlines(const TPitSettings& settings, const TPitSettings& previous,
                                    const TTaxContext& context, const TTaxValidationResult& result) const
{
    QString text;
    // The form deadline also depends on whether the previous year was taxed by the tax card, and
    // that is claimed only when the previous year has settings at all.
    const bool previousTaxCard = previous.Exists() && previous.Normalized().TaxForm == tfTaxCard;
    const QString formDeadline =
        DateOrDash(TaxFormStatementDeadline(settings.Year, settings.FirstRevenueDate, previousTaxCard));
    if (!result.Message.contains(formDeadline))
        text += Format(" Termin zmiany formy opodatkowania: %s.", formDeadline);
    // Giving up the cash method has a deadline as well, so it is shown when the box is ticked now
    // or when the saved settings have it. Unticking a saved choice therefore keeps the date on
    // screen.
    if (FCashMethod->isChecked() || (FPit.Id != 0 && FPit.CashMethod)) {
        const QString cashDeadline = DateOrDash(settings.CashMethodNoticeDeadline(context));
        // Finding the date in the message is not enough. A first revenue in January puts the form
        // deadline on 20 February, the same day as the cash method notice, so a message about the
        // form could hide this deadline. The field must concern the cash method too.
        const bool aboutCash = result.Field == tsfPitCashMethod || result.Field == tsfPitCashMethodNotice;
        if (!(aboutCash && result.Message.contains(cashDeadline)))
            text += Format(" Termin zmiany metody kasowej PIT: %s.", cashDeadline);
    }
    return text;
}

// Takes the other owners' forms from the repository, so a partner's change counts once it has been
// saved. The owner on this card and partners without settings for the year are left out. An
// unsaved company or a missing repository gives an empty list.
TPartnerTaxFormArray TfrmOwner::PartnerTaxForms(int year) const
{
    TPartnerTaxFormArray partners;
    if (!Owners() || FOwner.CompanyId == 0)
        return partners;
    for (const TOwner& other : Owners()->GetOwners(FOwner.CompanyId)) {
        TPitSettings pit;
        if (other.Id != FOwner.Id && FRepository->FindPit(other.Id, year, pit))
            partners.append({other.DisplayName(), pit.TaxForm});
    }
    return partners;
}

QString TfrmOwner::PartnersWarning() const
{
    // Reads the controls and not FPit, so the warning follows the form being chosen before it is
    // saved.
    const TPitSettings settings = EditedPit();
    const QString name = FOwner.DisplayName().isEmpty() ? QStringLiteral("ten właściciel") : FOwner.DisplayName();
    return PartnerTaxFormsWarning(name, settings.TaxForm, settings.Year, PartnerTaxForms(settings.Year));
}

// Separates an owner with no losses entered from one whose losses give no deduction this year; the
// second still gets the full text, with an amount of zero.
void TfrmOwner::UpdateLossInfo()
{
    if (FOwner.Id == 0 || !FRepository) {
        FLossInfo->setText(kSaveOwnerFirst);
        return;
    }
    const int year = seYear->value();
    const TTaxLossArray losses = FRepository->GetLosses(FOwner.Id);
    if (losses.isEmpty())
        FLossInfo->setText(QStringLiteral("brak wpisanych strat"));
    else
        FLossInfo->setText(Format("odliczenie w %d r.: %s zł (strat do odliczenia w tym roku: %d)", year,
                                  FormatAmountPl(TTaxLossArrayHelper::DeductionIn(losses, year), 2),
                                  int(TTaxLossArrayHelper::OpenIn(losses, year).size())));
}

void TfrmOwner::LossesClick()
{
    if (FOwner.Id == 0) {
        SetStatus(kSaveOwnerFirst, true);
        return;
    }
    if (FLossesEditor)
        FLossesEditor(seYear->value());
    // The losses may have been changed in the editor, so the text is read again from the
    // repository.
    UpdateLossInfo();
}

// The shared path for changes that may fall after a deadline. The change receives an empty unlock
// unless an administrator has typed a reason. The three tax and company errors caught here become
// status messages and false; any other exception passes on to the caller.
bool TfrmOwner::RunWithUnlock(const std::function<void(const TTaxSettingsUnlock&)>& change,
                              const QString& successText)
{
    TTaxSettingsUnlock unlock;
    // A reason made of spaces counts as none, and text typed by someone who is not an
    // administrator is ignored.
    if (FUser.IsAdmin && !edUnlockReason->text().trimmed().isEmpty())
        unlock = MakeTaxSettingsUnlock(FUser, edUnlockReason->text());
    try {
        change(unlock);
    } catch (const ETaxSettingsLocked& e) {
        // An administrator can answer this refusal, so the message asks for a reason and the
        // cursor moves to its field; repeating the action then sends the unlock. Other users see
        // the plain refusal.
        if (FUser.IsAdmin) {
            SetStatus(e.Message() + QStringLiteral(" Wpisz powód odblokowania i zapisz ponownie."), true);
            FocusControl(edUnlockReason);
        } else {
            SetStatus(e.Message(), true);
        }
        return false;
    } catch (const ETaxSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Cleared after success so that one reason does not silently unlock the next change. After a
    // refusal the text stays for another try.
    edUnlockReason->clear();
    SetStatus(successText);
    return true;
}

bool TfrmOwner::SavePit()
{
    if (FOwner.Id == 0 || !FRepository) {
        SetStatus(kSaveOwnerFirst, true);
        return false;
    }
    // Checked on the raw text, because EditedPit would already have turned unreadable input into
    // -1. Both fields are checked whatever the tax form, so the simplified income counts even
    // while its group is hidden.
    for (QLineEdit* edit : {FOtherDeductions, FSimplifiedIncome}) {
        Money amount;
        if (!TryParseAmount(edit->text(), amount)) {
            SetStatus(Format("Kwota „%s” jest niepoprawna - podaj kwotę w złotych, np. 12 500,00.", edit->text()),
                      true);
            return false;
        }
    }
    TPitSettings settings = EditedPit();
    const QString success = Format("Zapisano ustawienia podatku dochodowego na rok %d.", settings.Year);
    if (!RunWithUnlock([&](const TTaxSettingsUnlock& unlock) {
            FRepository->SavePit(settings, NewTaxContext(FToday.startOfDay()), unlock);
        },
                       success))
        return false;
    // FPit changes only after the repository has accepted the save. A refusal leaves the old
    // stored state for later comparison and the typed values in the controls.
    FPit = settings;
    ShowPit();
    const QString partners = PartnersWarning();
    // Replaces the plain success text set by RunWithUnlock. It is shown in the error colour to
    // draw attention, yet the save has succeeded and the method still returns true.
    if (!partners.isEmpty())
        SetStatus(Format("Zapisano ustawienia podatku dochodowego na rok %d. Uwaga: %s", settings.Year, partners),
                  true);
    return true;
}

void TfrmOwner::DeletePitClick()
{
    if (FPit.Id == 0)
        return;
    if (AskConfirmation(Format("Usunąć ustawienia podatku dochodowego na rok %d?", FPit.Year),
                        QStringLiteral("Podatek dochodowy"), false, QStringLiteral("Usuń")))
        DeletePit();
}

// Removes the stored settings of the year in FPit. Confirmation belongs to DeletePitClick, so a
// direct call deletes without asking.
bool TfrmOwner::DeletePit()
{
    if (FPit.Id == 0 || !FRepository) {
        SetStatus(QStringLiteral("Ustawienia podatku dochodowego na ten rok nie są zapisane."), true);
        return false;
    }
    const int year = FPit.Year;
    const int ownerId = FOwner.Id;
    if (!RunWithUnlock([&](const TTaxSettingsUnlock& unlock) {
            FRepository->DeletePit(ownerId, year, NewTaxContext(FToday.startOfDay()), unlock);
        },
                       Format("Usunięto ustawienia podatku dochodowego na rok %d.", year)))
        return false;
    // With the row gone, FindPit finds nothing and the page shows fresh settings for the same
    // year, with the delete button disabled.
    LoadYear(year);
    return true;
}

// Prints what the controls show, saved or not, so a statement can be prepared before the settings
// are stored. Nothing is saved here; the status text asks the user to enter the channel and date
// after filing.
bool TfrmOwner::PrintStatement()
{
    if (FOwner.Id == 0 || !FRepository) {
        SetStatus(kSaveOwnerFirst, true);
        return false;
    }
    const TPitSettings settings = EditedPit();
    try {
        // Looking up the context, building the document and showing it share one try block, so a
        // failure in any of these steps ends as a status message and false.
        const TPrintDocument document = BuildTaxFormStatement(settings, PreviousPit(settings.Year), FOwner, FCompany,
                                                              YearContext(settings.Year));
        if (FPrintProc)
            FPrintProc(document);
        SetStatus(Format("Oświadczenie na rok %d - złóż je w CEIDG, w e-Urzędzie Skarbowym (INF-FO) albo jako pismo; "
                         "po złożeniu wpisz sposób i datę złożenia i zapisz ustawienia.",
                         settings.Year));
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return true;
}

} // namespace vendaro
