/*
 * Moves one vehicle record between a TVehicle and the controls of a two-tab card. Initialize takes
 * a copy of the record and ShowVehicle fills the controls from it; after that, each change signal
 * runs DataChange or NetValueChange, which refresh dependent fields and the tax notes from
 * EditedVehicle, the reverse trip from controls to record. FLoading is shared by these methods and
 * mutes the signals while code itself writes to a control. SaveVehicle passes the edited copy to
 * the repository and refills the card from the result. Initialize must come before a save, because
 * until then the repository is null and the edit right is off.
 */
#include "windows/assets/VehicleForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace vendaro {

namespace {

const QString kViewOnly = QStringLiteral("Tylko podgląd - zmiany pojazdu wymagają prawa „Pojazdy”.");

// Takes out grouping spaces anywhere in the text, not just at its ends, so "150 000,00" reaches
// the parsers as "150000,00".
QString Stripped(const QString& text)
{
    QString result = text.trimmed();
    result.remove(u' ');
    result.remove(QChar(0x00A0));
    return result;
}

// Zero is shown as an empty edit. TryParseNumber reads an empty edit back as 0, so an unset value
// survives showing and reading unchanged.
QString WholeText(int value) { return value == 0 ? QString() : QString::number(value); }

QString AmountText(Money value) { return value.IsZero() ? QString() : FormatAmountPl(value, 2); }

// "0.##" with a decimal comma.
QString BatteryText(Money value)
{
    // Without this exit a zero would come out of the trimming below as "0" instead of an empty
    // edit.
    if (value.IsZero())
        return {};
    QString text = RoundToGrosz(value).ToFixed(2, u',');
    // Two decimals are written first and the surplus is cut: 64.50 gives "64,50" and then "64,5",
    // while 60.00 gives "60,00", "60," and at last "60". The comma stops the loop, so the zero of
    // 60 itself is kept.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

// A missing date empties the edit, so a date left from the record shown before cannot remain.
void ShowDate(TAppDateEdit* edit, const QDate& date)
{
    if (date.isValid())
        edit->SetDate(date);
    else
        edit->Clear();
}

// Unreadable text becomes -1. TryParseNumber accepts nothing below 0, so -1 in the record cannot
// be confused with a number that was really entered, nor with the 0 of an empty edit.
int ParsedNumber(const QLineEdit* edit)
{
    int value = 0;
    return TfrmVehicle::TryParseNumber(edit->text(), value) ? value : -1;
}

// Same convention as ParsedNumber: -1 for unreadable text, zero for an empty edit.
Money ParsedAmount(const QLineEdit* edit)
{
    Money value;
    return TfrmVehicle::TryParseAmount(edit->text(), value) ? value : Money::FromInt(-1);
}

// Builds combo items for the enum values 0 to count - 1 in order, so an item's index equals its
// enum value. ShowVehicle and EditedVehicle cast between the two without a lookup. Callers pass
// the last enumerator plus one; an enumerator added after that one needs the call changed too.
template <typename T>
QStringList Captions(int count, QString (*caption)(T))
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << caption(T(i));
    return items;
}

// Letters typed into the edit stand in upper case, as on the registration certificate.
void UpperCase(QLineEdit* edit)
{
    // textEdited reports typing but not setText, so the setText below does not call this handler
    // again. For the same reason text filled in by ShowVehicle is not changed to upper case here.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText moves the cursor to the end. Restoring the position lets the user go on typing
        // in the middle of a number.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

// The caption placed beside a control.
QLabel* CaptionLabel(const QWidget* form, const QWidget* control)
{
    // The caption label is not kept in a field, so it is found through its buddy link to the
    // control. The result is null when no label is tied to it, which UpdateFields checks.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label;
    return nullptr;
}

} // namespace

TfrmVehicle::TfrmVehicle(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Nowy pojazd"))
{
    setObjectName(QStringLiteral("frmVehicle"));
    // The day is taken once, so each validation of this card compares with the same date even if
    // the window stays open past midnight.
    FToday = Clock::Today();
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    BuildVehicleTab(tabs);
    BuildUseTab(tabs);
    TAppGroup* info = AddGroup("grpInfo", Body(), QStringLiteral("Rozliczenie pojazdu w PIT i VAT"));
    lblInfo = AddLabel("lblInfo", info, QString(), true);
    lblInfo->setWordWrap(true);
    StatusLabel()->setObjectName(QStringLiteral("lblStatus"));
    // The window closes only after a successful save. When SaveVehicle refuses, it stays open with
    // the typed data and the reason in the status line.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (SaveVehicle())
            done(mrOk);
    });
    btnSave->setDefault(true);
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    // Has to follow both Build methods: the connections need the control pointers, which are null
    // until those have run.
    BindChanges();
    SetStatus(QString());
    resize(720, 600);
}

TfrmVehicle::~TfrmVehicle() = default;

// Right-aligns the edit like a column of figures. The text is not turned into a number here;
// ParsedNumber or ParsedAmount does that when the record is read.
QLineEdit* TfrmVehicle::AddNumberText(const char* name, TAppGroup* parent, const QString& caption, int maxLength,
                                      int width)
{
    QLineEdit* edit = AddText(name, parent, caption, maxLength, width);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

void TfrmVehicle::BuildVehicleTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabVehicle", tabs, QStringLiteral("Pojazd"));
    TAppGroup* identity = AddGroup("grpIdentity", page, QStringLiteral("Identyfikacja"));
    edRegistration = AddText("edRegistration", identity, QStringLiteral("Numer rejestracyjny:"), 18, 150);
    edRegistration->setToolTip(QStringLiteral("Numer rejestracyjny z dowodu rejestracyjnego (pole A), np. PO 12345"));
    UpperCase(edRegistration);
    edMake = AddText("edMake", identity, QStringLiteral("Marka:"), 50, 250);
    edMake->setToolTip(QStringLiteral("Marka pojazdu (pole D.1 dowodu rejestracyjnego)"));
    edModel = AddText("edModel", identity, QStringLiteral("Model:"), 50, 250);
    edModel->setToolTip(QStringLiteral("Model pojazdu (pole D.3 dowodu rejestracyjnego)"));
    edVin = AddText("edVin", identity, QStringLiteral("VIN:"), 20, 200);
    UpperCase(edVin);
    edVin->setToolTip(QStringLiteral("Numer identyfikacyjny pojazdu VIN (pole E) - 17 znaków"));
    edProductionYear = AddNumberText("edProductionYear", identity, QStringLiteral("Rok produkcji:"), 4, 70);
    deFirstRegistration = AddDate("deFirstRegistration", identity, QStringLiteral("Pierwsza rejestracja:"));
    deFirstRegistration->setToolTip(QStringLiteral("Data pierwszej rejestracji (pole B dowodu rejestracyjnego)"));

    TAppGroup* kind = AddGroup("grpKind", page, QStringLiteral("Rodzaj, napęd i parametry"));
    // The item count assumes vkOther is the last kind. The other combos of the card rely on their
    // last enumerator in the same way.
    cbKind = AddCombo("cbKind", kind, QStringLiteral("Rodzaj pojazdu:"), Captions(vkOther + 1, &VehicleKindCaption), 250);
    cbPowertrain = AddCombo("cbPowertrain", kind, QStringLiteral("Napęd:"),
                            Captions(vpHydrogen + 1, &VehiclePowertrainCaption), 250);
    cbPowertrain->setToolTip(QStringLiteral("Rodzaj napędu - samochód elektryczny i napędzany wodorem ma limit "
                                            "225 000 zł; hybryda plug-in nie jest samochodem elektrycznym"));
    edEngineCapacity = AddNumberText("edEngineCapacity", kind, QStringLiteral("Pojemność silnika (cm³):"), 15);
    edEngineCapacity->setToolTip(QStringLiteral("Pojemność skokowa silnika spalinowego w cm³ (pole P.1)"));
    edEnginePower = AddNumberText("edEnginePower", kind, QStringLiteral("Moc silnika (kW):"), 15);
    edEnginePower->setToolTip(QStringLiteral("Maksymalna moc netto silnika w kW (pole P.2)"));
    edCo2 = AddNumberText("edCo2", kind, QStringLiteral("Emisja CO2 (g/km):"), 15);
    edCo2->setToolTip(QStringLiteral("Emisja CO2 w g/km (pole V.7 dowodu rejestracyjnego) - poniżej 50 g/km limit "
                                     "150 000 zł, w pozostałych 100 000 zł (nabycie od 2026 r.)"));
    edBattery = AddNumberText("edBattery", kind, QStringLiteral("Pojemność baterii (kWh):"), 15);
    edBattery->setToolTip(
        QStringLiteral("Pojemność baterii trakcyjnej w kWh (pojazdy elektryczne, hybrydowe i wodorowe)"));
    edGrossWeight = AddNumberText("edGrossWeight", kind, QStringLiteral("Dopuszczalna masa całkowita (kg):"), 15);
    edGrossWeight->setToolTip(
        QStringLiteral("Dopuszczalna masa całkowita w kg (pole F.2) - powyżej 3500 kg pełne odliczenie VAT"));
}

void TfrmVehicle::BuildUseTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabUse", tabs, QStringLiteral("Użytkowanie i podatki"));
    TAppGroup* owning = AddGroup("grpOwnership", page, QStringLiteral("Forma władania"));
    cbOwnership = AddCombo("cbOwnership", owning, QStringLiteral("Forma władania:"),
                           Captions(voPrivate + 1, &VehicleOwnershipCaption), 250);
    deAcquisition = AddDate("deAcquisition", owning, QStringLiteral("Nabycie / umowa z dnia:"));
    deAcquisition->setToolTip(QStringLiteral("Data nabycia samochodu albo zawarcia umowy leasingu / najmu - przed "
                                             "2026 r. limit 150 000 zł (przepisy dotychczasowe)"));
    edContractNumber = AddText("edContractNumber", owning, QStringLiteral("Numer umowy:"), 50, 250);
    edContractNumber->setToolTip(QStringLiteral("Numer umowy leasingu / najmu jak na fakturach leasingodawcy - "
                                                "program rozpoznaje po nim pojazd faktury zakupu"));
    chkDirectDebit = AddCheck("chkDirectDebit", owning, QStringLiteral("Raty płacone poleceniem zapłaty"));
    chkDirectDebit->setToolTip(QStringLiteral(
        "Raty leasingu / najmu pobierane poleceniem zapłaty - faktura zakupu z tym pojazdem dostaje zapłatę w dniu "
        "terminu płatności, a w sobotę, niedzielę lub święto - w pierwszym dniu roboczym po nim"));
    TAppGroup* dates = AddPanel("pnlUseDates", owning, ldHorizontal);
    deUsedFrom = AddDate("deUsedFrom", dates, QStringLiteral("Używany w firmie od:"));
    deUsedTo = AddDate("deUsedTo", dates, QStringLiteral("do:"));
    deUsedTo->setToolTip(QStringLiteral("Koniec używania w firmie (sprzedaż, zwrot z leasingu, koniec umowy); puste - "
                                        "nadal używany"));
    dates->BoxLayout()->addStretch(1);
    TAppGroup* values = AddPanel("pnlValues", owning, ldHorizontal);
    edNetValue = AddNumberText("edNetValue", values, QStringLiteral("Wartość netto z umowy (zł):"), 15);
    edNetValue->setToolTip(QStringLiteral("Wartość samochodu netto z umowy leasingu / najmu - program dolicza VAT, "
                                          "którego nie odliczasz (art. 23 ust. 5a ustawy o PIT), i wpisuje wartość do "
                                          "limitu"));
    // The caption for voOwn is just the starting text; UpdateFields replaces it with the one for
    // the chosen form of ownership.
    edValue = AddNumberText("edValue", values, VehicleValueCaption(voOwn) + QStringLiteral(" (zł):"), 15);
    edValue->setToolTip(QStringLiteral("Cena zakupu (wartość początkowa środka trwałego: cena netto + VAT, którego nie "
                                       "odliczono, np. 50%) albo wartość samochodu z umowy leasingu / najmu - od niej "
                                       "liczy się wskaźnik limitu"));
    values->BoxLayout()->addStretch(1);
    lblLimitShare = new QLabel(this);
    lblLimitShare->setObjectName(QStringLiteral("lblLimitShare"));
    AddItem(owning, lblLimitShare, QStringLiteral("Wskaźnik limitu:"));
    lblLimitShare->setToolTip(QStringLiteral("Część odpisów amortyzacyjnych, kapitału rat leasingu / opłat najmu "
                                             "zaliczana do kosztów: limit / wartość samochodu"));

    TAppGroup* use = AddGroup("grpUse", page, QStringLiteral("Wykorzystanie"));
    cbUse = AddCombo("cbUse", use, QStringLiteral("Sposób:"), Captions(vuBusinessOnly + 1, &VehicleUseCaption), 330);
    deVat26 = AddDate("deVat26", use, QStringLiteral("VAT-26 złożony:"));
    deVat26->setToolTip(QStringLiteral("Data złożenia informacji VAT-26 (7 dni od pierwszego wydatku na pojazd)"));
    chkPrivateUseExcluded = AddCheck("chkPrivateUseExcluded", use, QStringLiteral("Konstrukcja wyklucza użytek prywatny"));
    chkPrivateUseExcluded->setToolTip(QStringLiteral(
        "Konstrukcja wyklucza użytek prywatny (art. 86a ust. 4 pkt 2 ustawy o VAT), np. dostawczy z jednym rzędem "
        "siedzeń - zaświadczenie stacji kontroli pojazdów"));
    edNotes = AddText("edNotes", use, QStringLiteral("Uwagi:"), 1000);
}

void TfrmVehicle::BindChanges()
{
    // The lambdas capture the control pointer by value, since they outlive the loop variable.
    // DataChange compares this pointer to find out what was changed.
    for (QLineEdit* edit : {edRegistration, edMake, edModel, edVin, edProductionYear, edEngineCapacity, edEnginePower,
                            edCo2, edBattery, edGrossWeight, edContractNumber, edValue, edNotes})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { DataChange(edit); });
    // The net value has its own handler because it always leads to a new edValue and does not
    // affect which controls are enabled.
    connect(edNetValue, &QLineEdit::textChanged, this, [this] { NetValueChange(); });
    // currentIndexChanged also fires when code sets the index, as do the signals used for the
    // edits, check boxes and dates. DataChange therefore has to test FLoading.
    for (QComboBox* combo : {cbKind, cbPowertrain, cbOwnership, cbUse})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { DataChange(combo); });
    for (QCheckBox* check : {chkDirectDebit, chkPrivateUseExcluded})
        connect(check, &QCheckBox::toggled, this, [this, check] { DataChange(check); });
    for (TAppDateEdit* date : {deFirstRegistration, deAcquisition, deUsedFrom, deUsedTo, deVat26})
        connect(date, &QDateEdit::dateChanged, this, [this, date] { DataChange(date); });
}

// The caller's record is overwritten only after a save; on cancel it stays as it was. WasSaved
// decides this, not the result of the modal run.
bool TfrmVehicle::Execute(TVehicleRepository* repository, TVehicle& vehicle, const TCompany& company, bool canEdit,
                          QWidget* owner)
{
    InitializeAppTheme();
    TfrmVehicle form(owner);
    form.Initialize(repository, vehicle, company, canEdit);
    RunModal(form);
    if (form.WasSaved())
        vehicle = form.Vehicle();
    return form.WasSaved();
}

void TfrmVehicle::Initialize(TVehicleRepository* repository, const TVehicle& vehicle, const TCompany& company,
                             bool canEdit)
{
    // Only the pointer is kept, so the repository must outlive the card.
    FRepository = repository;
    FCompany = company;
    FCanEdit = canEdit;
    FVehicle = vehicle;
    // A record without a company is assigned to the company whose card is being shown; one that
    // already has a company keeps it.
    if (FVehicle.CompanyId == 0)
        FVehicle.CompanyId = company.Id;
    SetControlEnabled(btnSave, FCanEdit);
    ShowVehicle();
    SetStatus(FCanEdit ? QString() : kViewOnly);
}

void TfrmVehicle::ShowVehicle()
{
    // Each setter below would otherwise fire DataChange on a half-filled card, and EditedVehicle
    // would mix the old and the new record. ValueForLimit does not run either, so the stored value
    // appears as it was saved.
    FLoading = true;
    const TVehicle& v = FVehicle;
    edRegistration->setText(v.RegistrationNumber);
    edMake->setText(v.Make);
    edModel->setText(v.Model);
    edVin->setText(v.Vin);
    edContractNumber->setText(v.ContractNumber);
    edNotes->setText(v.Notes);
    edProductionYear->setText(WholeText(v.ProductionYear));
    edEngineCapacity->setText(WholeText(v.EngineCapacity));
    edEnginePower->setText(WholeText(v.EnginePower));
    edCo2->setText(WholeText(v.Co2Emission));
    edGrossWeight->setText(WholeText(v.GrossWeight));
    edBattery->setText(BatteryText(v.BatteryCapacity));
    edValue->setText(AmountText(v.Value));
    edNetValue->setText(AmountText(v.NetValue));
    ShowDate(deFirstRegistration, v.FirstRegistrationDate);
    ShowDate(deAcquisition, v.AcquisitionDate);
    ShowDate(deUsedFrom, v.UsedFrom);
    ShowDate(deUsedTo, v.UsedTo);
    ShowDate(deVat26, v.Vat26Date);
    // The enum value serves directly as the item index, see Captions.
    cbKind->setCurrentIndex(int(v.Kind));
    cbPowertrain->setCurrentIndex(int(v.Powertrain));
    cbOwnership->setCurrentIndex(int(v.Ownership));
    cbUse->setCurrentIndex(int(v.Use));
    chkDirectDebit->setChecked(v.DirectDebit);
    chkPrivateUseExcluded->setChecked(v.PrivateUseExcluded);
    FLoading = false;
    // While this flag is set, deUsedFrom follows the acquisition date. It is set for a new
    // vehicle, or when the record itself reports its date as the default, and DataChange clears it
    // once the user changes deUsedFrom.
    FUsedFromDefault = v.Id == 0 || v.UsedFromIsDefault();
    // The acquisition date last seen, against which FollowAcquisition compares deUsedFrom.
    FAcquisition = v.AcquisitionDate;
    const QString title = v.Id != 0 ? QStringLiteral("Pojazd: ") + v.Caption() : QStringLiteral("Nowy pojazd");
    SetTitle(title, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));
    setWindowTitle(title);
    // The signals were muted during filling, so the enabled states and the notes are brought up to
    // date here, after the last control is set.
    UpdateFields();
    UpdateInfo();
}

bool TfrmVehicle::TryParseNumber(const QString& text, int& value)
{
    const QString s = Stripped(text);
    // Set before any exit, so the output is 0 and not a leftover both for empty text and for a
    // failure.
    value = 0;
    if (s.isEmpty())
        return true;
    bool ok = false;
    // toInt fails for "12,5" and for numbers beyond the int range, such as 3000000000. "-5"
    // converts and is then refused by the sign test, while "3 500" has lost its space and gives
    // 3500.
    const int parsed = s.toInt(&ok);
    if (!ok || parsed < 0)
        return false;
    value = parsed;
    return true;
}

bool TfrmVehicle::TryParseAmount(const QString& text, Money& value)
{
    QString s = Stripped(text);
    value = Money();
    if (s.isEmpty())
        return true;
    // Both separators become a point, so "1234,50" and "1234.50" read the same. A point used for
    // thousands is not understood: "1.234,50" turns into "1.234.50" and is refused for its two
    // points.
    s.replace(u',', u'.');
    if (s.count(u'.') > 1)
        return false;
    const std::optional<Money> parsed = Money::TryParse(s);
    if (!parsed || *parsed < Money())
        return false;
    value = *parsed;
    return true;
}

TVehicle TfrmVehicle::EditedVehicle() const
{
    // Starting from the stored record keeps the Id and whatever else has no control on the card.
    TVehicle v = FVehicle;
    if (v.CompanyId == 0)
        v.CompanyId = FCompany.Id;
    v.RegistrationNumber = edRegistration->text();
    v.Make = edMake->text();
    v.Model = edModel->text();
    v.Vin = edVin->text();
    v.ContractNumber = edContractNumber->text();
    v.Notes = edNotes->text();
    // A combo with nothing selected has index -1, which is raised to 0, the first enum value, so
    // the cast stays in range.
    v.Kind = TVehicleKind(std::max(0, cbKind->currentIndex()));
    v.Powertrain = TVehiclePowertrain(std::max(0, cbPowertrain->currentIndex()));
    v.Ownership = TVehicleOwnership(std::max(0, cbOwnership->currentIndex()));
    v.Use = TVehicleUse(std::max(0, cbUse->currentIndex()));
    v.ProductionYear = ParsedNumber(edProductionYear);
    v.EnginePower = ParsedNumber(edEnginePower);
    v.GrossWeight = ParsedNumber(edGrossWeight);
    // Reads the powertrain assigned above, so the order matters. The edits keep their text when
    // disabled; only the record gets 0, and switching back to a combustion engine brings the typed
    // figures into it again.
    const bool zeroEmission = IsZeroEmissionPowertrain(v.Powertrain);
    v.EngineCapacity = zeroEmission ? 0 : ParsedNumber(edEngineCapacity);
    v.Co2Emission = zeroEmission ? 0 : ParsedNumber(edCo2);
    v.BatteryCapacity = HasTractionBattery(v.Powertrain) ? ParsedAmount(edBattery) : Money();
    v.Value = ParsedAmount(edValue);
    v.NetValue = ParsedAmount(edNetValue);
    v.FirstRegistrationDate = deFirstRegistration->Date();
    v.AcquisitionDate = deAcquisition->Date();
    v.UsedFrom = deUsedFrom->Date();
    v.UsedTo = deUsedTo->Date();
    // The date counts only for vuBusinessOnly; for another use the record gets an empty date even
    // if the disabled edit still shows one.
    v.Vat26Date = v.Use == vuBusinessOnly ? deVat26->Date() : QDate();
    v.PrivateUseExcluded = IsVatLimitedVehicleKind(v.Kind) && chkPrivateUseExcluded->isChecked();
    v.DirectDebit = chkDirectDebit->isChecked();
    // Validation, the tax notes and the save all work on this normalized record, so the user is
    // warned about the same data that would be stored.
    return NormalizeVehicle(v);
}

// Enables the controls that matter for the chosen powertrain, use, kind and ownership. The
// conditions for engine capacity, CO2, battery, VAT-26 and the private-use box repeat those in
// EditedVehicle, which drops these values when the control is disabled. Change both methods
// together, or the card will offer a field whose entry is ignored.
void TfrmVehicle::UpdateFields()
{
    const auto powertrain = TVehiclePowertrain(std::max(0, cbPowertrain->currentIndex()));
    const auto ownership = TVehicleOwnership(std::max(0, cbOwnership->currentIndex()));
    const auto kind = TVehicleKind(std::max(0, cbKind->currentIndex()));
    SetControlEnabled(edEngineCapacity, !IsZeroEmissionPowertrain(powertrain));
    SetControlEnabled(edCo2, !IsZeroEmissionPowertrain(powertrain));
    SetControlEnabled(edBattery, HasTractionBattery(powertrain));
    SetControlEnabled(deVat26, cbUse->currentIndex() == int(vuBusinessOnly));
    SetControlEnabled(chkPrivateUseExcluded, IsVatLimitedVehicleKind(kind));
    SetControlEnabled(chkDirectDebit, IsDirectDebitOwnership(ownership));
    SetControlVisible(edNetValue, IsLeaseOrRentalOwnership(ownership));
    if (QLabel* caption = CaptionLabel(this, edValue))
        caption->setText(VehicleValueCaption(ownership) + QStringLiteral(" (zł):"));
}

void TfrmVehicle::UpdateInfo()
{
    const TVehicle v = EditedVehicle();
    lblLimitShare->setText(VehicleLimitText(v));
    // The same check result supplies the message and the colour. Kinds other than a warning or an
    // error are not shown.
    const TVehicleValidationResult check = ValidateVehicle(v, FToday);
    const bool problem = check.Kind == skWarning || check.Kind == skError;
    QString text = VehicleTaxNotes(v);
    // The problem goes on the first line, with the tax notes kept below it.
    if (problem)
        text = check.Message + u'\n' + text;
    lblInfo->setText(text);
    SetTextColor(lblInfo, problem ? ThemeWarningColor() : ThemeTextColor());
}

QString TfrmVehicle::InfoText() const { return lblInfo->text(); }

// Recalculates edValue from the net contract value and the VAT percent that applies to the vehicle
// as edited, replacing what stood there. It does not refresh the notes, so its callers run
// UpdateInfo afterwards.
void TfrmVehicle::ValueForLimit()
{
    const TVehicle v = EditedVehicle();
    // The comparison covers an empty net value, read as 0, and an unreadable one, read as -1. In
    // both cases edValue keeps its present text.
    if (!IsLeaseOrRentalOwnership(v.Ownership) || v.NetValue <= Money())
        return;
    const int vatPercent = VehicleCostLimitAt(v, QDate()).VatPercent;
    // edValue is bound to DataChange; muting it avoids a nested run in the middle of the caller's
    // update.
    FLoading = true;
    edValue->setText(FormatAmountPl(VehicleValueForLimit(v.NetValue, vatPercent), 2));
    FLoading = false;
}

void TfrmVehicle::FollowAcquisition()
{
    const QDate day = deAcquisition->Date();
    // A cleared date leaves FAcquisition alone, so the link to deUsedFrom is still recognised when
    // a new date is entered.
    if (!day.isValid())
        return;
    const QDate usedFrom = deUsedFrom->Date();
    // The date in use moves along when it is empty, still a default, or equal to the previous
    // acquisition date. With acquisition on 5 March, a start the user set to 5 March follows a
    // change to 7 March, but one set to 10 March stays.
    if (!usedFrom.isValid() || FUsedFromDefault || usedFrom == FAcquisition) {
        // Without the mute, DataChange would take this write for the user's own edit and clear
        // FUsedFromDefault, and the next change of the acquisition date might no longer be
        // followed.
        FLoading = true;
        deUsedFrom->SetDate(day);
        FLoading = false;
    }
    FAcquisition = day;
}

void TfrmVehicle::DataChange(QObject* sender)
{
    if (FLoading)
        return;
    // The dates are settled first, because the later steps read the whole card through
    // EditedVehicle. UpdateInfo comes last so that its notes include the adjusted date and value.
    if (sender == deAcquisition)
        FollowAcquisition();
    else if (sender == deUsedFrom)
        FUsedFromDefault = false;
    UpdateFields();
    // Just these four controls trigger a new value for the limit. After other changes a value
    // typed by hand is left standing.
    if (sender == cbUse || sender == cbOwnership || sender == cbKind || sender == chkPrivateUseExcluded)
        ValueForLimit();
    UpdateInfo();
}

void TfrmVehicle::NetValueChange()
{
    if (FLoading)
        return;
    ValueForLimit();
    UpdateInfo();
}

bool TfrmVehicle::SaveVehicle()
{
    // Checked here as well as by the disabled button, since SaveVehicle is public and can be
    // called directly.
    if (!FCanEdit || !FRepository) {
        SetStatus(QStringLiteral("Tylko podgląd - zmiany pojazdu są zablokowane."), true);
        return false;
    }
    // The store works on a copy, so after a refusal FVehicle and the controls are as they were
    // before the attempt.
    TVehicle v = EditedVehicle();
    // Noted before the save, as v.Id may not tell a new vehicle from an edited one afterwards.
    const bool stored = v.Id != 0;
    try {
        FRepository->Save(v);
    } catch (const EVehicleError& e) {
        // The store's refusals are shown as they are worded. Exceptions of other types pass on to
        // the caller.
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Must precede ShowVehicle, which fills the controls from FVehicle. That refill also resets
    // the date-following state to the saved record.
    FVehicle = v;
    FWasSaved = true;
    ShowVehicle();
    SetStatus(Format(stored ? "Zapisano pojazd %s." : "Dodano pojazd %s.", v.Caption()));
    return true;
}

void SetVehicleStatus(TAppCodeForm& form, const QString& text, bool isError)
{
    // Called through the base class, this runs the SetStatus of TAppCodeForm and not the one of
    // the vehicle windows, which would lead straight back here. The success colour is applied
    // after it, so it is the one that remains.
    form.SetStatus(text, isError);
    if (!isError)
        SetTextColor(form.StatusLabel(), ThemeSuccessColor());
}

void TfrmVehicle::SetStatus(const QString& text, bool isError) { SetVehicleStatus(*this, text, isError); }

void TfrmVehicle::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Text colours were taken from the theme when they were set. Running the same updates again,
    // with the current status text and error flag, picks up the new theme's colours.
    UpdateInfo();
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
