// The window's building and its family-status and other-income pages; the
// reliefs page works in PitReliefFormReliefs.cpp.
#include "windows/pitreturns/PitReliefForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/pit/PitIncome.h"
#include "ui/framework/AppModal.h"
#include "windows/pitreturns/PitIncomeEditor.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Ulgi i małżonek");

// The order is fixed by SpouseKindIndex and SpouseKindOfIndex, and UpdateSpouseFields tests the
// positions by number: 0 no spouse, 1 married, 2 single parent, 3 widowed.
QStringList FamilyStatusItems()
{
    return {QStringLiteral("Bez małżonka (rozliczenie indywidualne)"), PitSpouseKindText(pskMarried),
            PitSpouseKindText(pskSingleParent), PitSpouseKindText(pskWidowed)};
}

// An invalid date clears the field, so the date of a record shown earlier cannot stay behind.
void SetDate(TAppDateEdit* edit, const QDate& date)
{
    if (date.isValid())
        edit->SetDate(date);
    else
        edit->Clear();
}

} // namespace

// Position 0 of the list means no spouse, hence the shift by one. It fits FamilyStatusItems while
// the kinds are numbered married 0, single parent 1, widowed 2: widowed then gives 3.
int SpouseKindIndex(TPitSpouseKind kind) { return int(kind) + 1; }

// Any index other than 2 or 3 gives married, also 0 and -1, so EditedSpouse must sort those out
// before calling it.
TPitSpouseKind SpouseKindOfIndex(int index)
{
    return index == 2 ? pskSingleParent : index == 3 ? pskWidowed : pskMarried;
}

// The order of the steps matters. The kinds are chosen before LoadData reads them, the family page
// comes before the spouse income page, which collects its controls, and all pages exist before
// ApplyEditRight and LoadData touch them.
TfrmPitReliefs::TfrmPitReliefs(QWidget* owner, TTaxSettingsRepository* taxes, const TOwner& ownerRec, int year,
                               TTaxForm taxForm, const QString& login, bool canEdit)
    : TAppCodeForm(owner, kTitle), FTaxes(taxes), FOwner(ownerRec), FYear(year), FTaxForm(taxForm), FLogin(login),
      FCanEdit(canEdit)
{
    // Checked before ChooseKinds, which may already ask the repository for saved reliefs.
    if (!taxes)
        throw EArgumentNilError(QStringLiteral("Okno ulg wymaga repozytorium ustawień podatkowych."));
    setObjectName(QStringLiteral("frmPitReliefs"));
    ChooseKinds();
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    CreateReliefsPage(tabs);
    CreateOwnIncomePage(tabs);
    CreateFamilyPage(tabs);
    CreateSpouseIncomePage(tabs);
    // Has no handler and just ends the window with mrClose; saving is left to the buttons on the
    // pages.
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, Format("%s - zeznanie za %d r. (%s)", FOwner.DisplayName(), FYear, TaxFormCaption(FTaxForm)));
    ApplyEditRight();
    LoadData();
    resize(1120, height());
    FitToContent();
}

TfrmPitReliefs::~TfrmPitReliefs() = default;

// The window lives on the stack for the length of the modal run, so the repository must outlive
// this call. The modal result is not passed on, and an exception from the constructor reaches the
// caller.
void TfrmPitReliefs::Execute(TTaxSettingsRepository* taxes, const TOwner& ownerRec, int year, TTaxForm taxForm,
                             const QString& login, bool canEdit)
{
    TfrmPitReliefs form(nullptr, taxes, ownerRec, year, taxForm, login, canEdit);
    RunModal(form);
}

// Fills FKinds with the reliefs offered for this year and tax form, in enum order; LoadData starts
// a new entry with the first of them. The list may end up empty.
void TfrmPitReliefs::ChooseKinds()
{
    // After its abolition the internet relief is offered only to correct or remove a saved one.
    bool internet = InternetReliefExists(FYear);
    // The store is asked only when the year no longer has the relief; one saved internet relief is
    // enough to bring the kind back.
    if (!internet)
        for (const TPitRelief& saved : FTaxes->GetReliefs(FOwner.Id, FYear))
            internet = internet || saved.Kind == prkInternet;
    // Walks the enum by number, so the kinds must run without gaps and a kind placed after
    // prkDonationSeparateActs would not be offered.
    for (int k = prkChild; k <= prkDonationSeparateActs; ++k) {
        const auto kind = TPitReliefKind(k);
        // The tax form is tested for a saved internet relief too: under a form that does not allow
        // it, the kind stays out even though a record exists.
        if (PitReliefAllowed(kind, FTaxForm) && (kind != prkInternet || internet))
            FKinds.append(kind);
    }
}

void TfrmPitReliefs::CreateOwnIncomePage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabOwnIncome", tabs, QStringLiteral("Inne przychody podatnika"));
    // The editor is a QObject child of this window, which deletes it.
    FOwnIncomes = new TPitIncomeEditor(this, page, QStringLiteral("podatnika"), QStringLiteral("zapisz inne przychody"));
    // Under a form other than the scale the number of lines helps decide whether the page may be
    // edited, so the decision is taken again after each change.
    FOwnIncomes->OnChange = [this] {
        if (!FLoading)
            UpdateOwnIncomeFields();
    };
    TAppGroup* amounts = AddPanel("pnlOwnAmounts", page, ldHorizontal);
    FOwnSocial = AddNumber("edOwnSocial", amounts, QStringLiteral("Składki społeczne pobrane przez płatników:"), 2, 110);
    FOwnSocial->setToolTip(
        QStringLiteral("Składki społeczne pobrane przez płatników - odliczane od dochodu (PIT-36 poz. 208)"));
    FOwnContributions =
        AddNumber("edOwnContributions", amounts, QStringLiteral("Składki pobrane razem (społ. i zdrow.):"), 2, 110);
    FOwnContributions->setToolTip(
        QStringLiteral("Składki społeczne i zdrowotne pobrane razem - limit zwrotu ulgi na dzieci"));
    amounts->BoxLayout()->addStretch(1);
    TAppGroup* notes = AddPanel("pnlOwnNotes", page, ldHorizontal);
    FOwnNotes = AddText("edOwnNotes", notes, QStringLiteral("Uwagi:"), 200, 420);
    FSaveOwnButton = AddButton("btnSaveOwn", notes, QStringLiteral("Zapisz inne przychody"), aiSave,
                               [this] { SaveOtherIncome(); }, 190);
    notes->BoxLayout()->addStretch(1);
    QLabel* info = AddLabel("lblOwnIncomeInfo", page,
                            QStringLiteral("Przychody według skali poza działalnością (PIT-11, PIT-40A / PIT-11A, "
                                           "PIT-8C) - do rozliczenia rocznego, PIT-36 (część E) i daniny "
                                           "solidarnościowej; przy liniowym i ryczałcie - osobne zeznanie."),
                            true);
    info->setToolTip(QStringLiteral(
        "Przychody opodatkowane według skali poza działalnością gospodarczą - kwoty z informacji od płatników (PIT-11, "
        "PIT-40A / PIT-11A, PIT-8C) za rok. Wchodzą do rocznego rozliczenia i zeznania PIT-36 (część E; składki - "
        "poz. 208, zaliczki pobrane przez płatników - poz. 307 i 419) oraz do daniny solidarnościowej. Przy podatku "
        "liniowym i ryczałcie wykazuje się je w osobnym zeznaniu PIT-37 albo PIT-36."));
}

void TfrmPitReliefs::CreateFamilyPage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabFamily", tabs, QStringLiteral("Stan rodzinny"));
    TAppGroup* status = AddPanel("pnlFamilyStatus", page, ldHorizontal);
    FSpouseKind = AddCombo("cbSpouseKind", status, QStringLiteral("Stan:"), FamilyStatusItems(), 330);
    status->BoxLayout()->addStretch(1);
    // A line of its own: beside the list its long caption is cut at 150 %.
    FJoint = AddCheck("chkJoint", page,
                      QStringLiteral("Wspólne rozliczenie - z małżonkiem albo jako samotny rodzic (tylko skala; "
                                     "małżonek bez liniowego i ryczałtu)"));
    TAppGroup* identity = AddPanel("pnlSpouseIdentity", page, ldHorizontal);
    FFirstName = AddText("edSpouseFirstName", identity, QStringLiteral("Imię:"), 50, 140);
    FLastName = AddText("edSpouseLastName", identity, QStringLiteral("Nazwisko:"), 100, 180);
    FPesel = AddText("edSpousePesel", identity, QStringLiteral("PESEL:"), 11, 110);
    FNip = AddText("edSpouseNip", identity, QStringLiteral("NIP:"), 13, 110);
    FBirthDate = AddDate("edSpouseBirthDate", identity, QStringLiteral("Data urodzenia:"));
    identity->BoxLayout()->addStretch(1);
    FSameAddress = AddCheck("chkSameAddress", page,
                            QStringLiteral("Adres zamieszkania małżonka taki jak podatnika (zeznanie - bez adresu "
                                           "małżonka)"));
    TAppGroup* region = AddPanel("pnlSpouseRegion", page, ldHorizontal);
    FVoivodeship = AddText("edSpouseVoivodeship", region, QStringLiteral("Województwo:"), 36, 150);
    FCounty = AddText("edSpouseCounty", region, QStringLiteral("Powiat:"), 36, 150);
    FCommune = AddText("edSpouseCommune", region, QStringLiteral("Gmina:"), 36, 150);
    region->BoxLayout()->addStretch(1);
    TAppGroup* street = AddPanel("pnlSpouseStreet", page, ldHorizontal);
    FStreet = AddText("edSpouseStreet", street, QStringLiteral("Ulica:"), 65, 200);
    FHouseNumber = AddText("edSpouseHouseNumber", street, QStringLiteral("Nr domu:"), 9, 60);
    FFlatNumber = AddText("edSpouseFlatNumber", street, QStringLiteral("Nr lokalu:"), 10, 60);
    FPostalCode = AddText("edSpousePostalCode", street, QStringLiteral("Kod pocztowy:"), 6, 70);
    FCity = AddText("edSpouseCity", street, QStringLiteral("Miejscowość:"), 56, 170);
    street->BoxLayout()->addStretch(1);
    TAppGroup* buttons = AddPanel("pnlFamilyButtons", page, ldHorizontal);
    FSaveSpouseButton = AddButton("btnSaveSpouse", buttons, QStringLiteral("Zapisz stan rodzinny"), aiSave,
                                  [this] { SaveSpouse(); }, 180);
    buttons->BoxLayout()->addStretch(1);
    AddLabel("lblFamilyInfo", page,
             QStringLiteral("Odliczenia małżonka (osoba „Małżonek” na liście ulg) i jego część ulgi na dzieci - tylko "
                            "przy wspólnym rozliczeniu."),
             true);
    // Kept apart from FSpouseFields because these also depend on the same-address box.
    FAddressFields = {FVoivodeship, FCounty, FCommune, FStreet, FHouseNumber, FFlatNumber, FPostalCode, FCity};
    // Both handlers stay quiet while ShowSpouse fills the page; it calls UpdateSpouseFields once
    // at its end, when the status and the address box both hold their new values.
    connect(FSpouseKind, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            UpdateSpouseFields();
    });
    connect(FSameAddress, &QCheckBox::toggled, this, [this] {
        if (!FLoading)
            UpdateSpouseFields();
    });
}

void TfrmPitReliefs::CreateSpouseIncomePage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabSpouseIncome", tabs, QStringLiteral("Dochody małżonka"));
    // No OnChange is set: the number of the spouse's lines does not decide which controls work.
    // The lines wait in the editor until EditedSpouse collects them.
    FSpouseIncomes = new TPitIncomeEditor(this, page, QStringLiteral("małżonka"), QStringLiteral("zapisz stan rodzinny"));
    TAppGroup* amounts = AddPanel("pnlSpouseAmounts", page, ldHorizontal);
    FSocial = AddNumber("edSpouseSocial", amounts, QStringLiteral("Składki społeczne odliczane od dochodu:"), 2, 110);
    FContributions =
        AddNumber("edSpouseContributions", amounts, QStringLiteral("Składki zapłacone (społ. i zdrow.):"), 2, 110);
    amounts->BoxLayout()->addStretch(1);
    TAppGroup* buttons = AddPanel("pnlSpouseIncomeButtons", page, ldHorizontal);
    // Does the same as the button on the family page. Both pages edit one record, so either button
    // saves the contents of both.
    FSaveIncomesButton = AddButton("btnSaveSpouseIncomes", buttons, QStringLiteral("Zapisz stan rodzinny"), aiSave,
                                   [this] { SaveSpouse(); }, 180);
    buttons->BoxLayout()->addStretch(1);
    AddLabel("lblSpouseIncomeInfo", page,
             QStringLiteral("Kwoty z informacji od płatników (PIT-11, PIT-40A / PIT-11A, PIT-8C) - przychody, koszty i "
                            "zaliczki za rok. Dochód małżonka i jego zaliczki w rozliczeniu to sumy źródeł. Działalność "
                            "gospodarcza małżonka (załącznik PIT/B małżonka) - poza zakresem programu."),
             true);
    // Gathers controls from two pages, so CreateFamilyPage must have run before; otherwise the
    // list would take pointers not yet set.
    FSpouseFields = {FJoint, FFirstName, FLastName, FPesel, FNip, FBirthDate, FSameAddress, FSocial, FContributions};
}

// Covers the controls whose state here depends on the edit right alone. The remaining spouse
// fields and the other-income page are left to UpdateSpouseFields and UpdateOwnIncomeFields, which
// test FCanEdit themselves.
void TfrmPitReliefs::ApplyEditRight()
{
    const QList<QWidget*> controls = {
        FSpouseKind,  FSaveSpouseButton, FSaveIncomesButton, FKind,          FPerson,       FAmount,
        FDescription, FChildFirstName,   FChildLastName,     FChildPesel,    FChildBirthDate, FMonths,
        FShare,       FDisabled,         FRecipient,         FRecipientNip,  FRecipientCountry, FInternetFirst,
        FNewButton,   FSaveButton,       FDeleteButton,
    };
    for (QWidget* control : controls)
        SetControlEnabled(control, FCanEdit);
    // The choice between taxpayer and spouse makes sense just under the scale, the one form for
    // which UpdateSpouseFields opens joint settlement.
    SetControlVisible(FPerson, FTaxForm == tfScale);
}

// Fills the pages from the store for this owner and year. Each Find call reports separately
// whether a record exists, and the Show methods use that flag to tell a missing record from a
// saved one with default values.
void TfrmPitReliefs::LoadData()
{
    TPitSpouse spouse;
    const bool spouseFound = FTaxes->FindSpouse(FOwner.Id, FYear, spouse);
    ShowSpouse(spouse, spouseFound);
    TPitOtherIncome other;
    const bool otherFound = FTaxes->FindOtherIncome(FOwner.Id, FYear, other);
    ShowOtherIncome(other, otherFound);
    // Emptied first, so that nothing remains when the internet relief is not offered. When it is,
    // the history is read for each person separately.
    FInternetHistory = {};
    if (FKinds.contains(prkInternet))
        for (const TPitReliefPerson person : {prpTaxpayer, prpSpouse})
            FInternetHistory[person] = FTaxes->InternetHistory(FOwner.Id, FYear, person);
    LoadReliefs();
    // With no saved relief the page opens on a new entry. first() must not be called on an empty
    // list, so without any offered kind the selected one is used.
    if (FReliefs.isEmpty())
        NewRelief(FKinds.isEmpty() ? SelectedKind() : FKinds.first());
}

// Returns false in every case, so a save method can report and leave in one statement. The method
// of the same name in TPitIncomeEditor works the other way round and gives true for a refusal.
bool TfrmPitReliefs::Refused(const QString& problem)
{
    SetStatus(problem, true);
    return false;
}

// ---- family status ------------------------------------------------------------------

void TfrmPitReliefs::ShowSpouse(const TPitSpouse& spouse, bool found)
{
    // Without the flag, setting the status or the address box would run UpdateSpouseFields on a
    // half-filled page.
    FLoading = true;
    // Without a record the kind in the default structure means nothing, so the list goes to
    // position 0, no spouse.
    FSpouseKind->setCurrentIndex(found ? SpouseKindIndex(spouse.Kind) : 0);
    FJoint->setChecked(spouse.Joint);
    FFirstName->setText(spouse.FirstName);
    FLastName->setText(spouse.LastName);
    FPesel->setText(spouse.Pesel);
    FNip->setText(spouse.Nip);
    SetDate(FBirthDate, spouse.BirthDate);
    // A missing record starts with the box ticked, so the address fields stay closed until the
    // user unticks it.
    FSameAddress->setChecked(!found || spouse.SameAddress);
    FVoivodeship->setText(spouse.Voivodeship);
    FCounty->setText(spouse.County);
    FCommune->setText(spouse.Commune);
    FStreet->setText(spouse.Street);
    FHouseNumber->setText(spouse.HouseNumber);
    FFlatNumber->setText(spouse.FlatNumber);
    FPostalCode->setText(spouse.PostalCode);
    FCity->setText(spouse.City);
    FSocial->SetValue(spouse.SocialDeduction);
    FContributions->SetValue(spouse.Contributions);
    FSpouseIncomes->SetIncomes(spouse.Incomes);
    FLoading = false;
    UpdateSpouseFields();
}

// Decides what can be edited from the status, the address box, the tax form and the edit right. It
// changes no values: entries typed for a married status stay in the closed fields and are there
// again if the user returns to it.
void TfrmPitReliefs::UpdateSpouseFields()
{
    const int index = FSpouseKind->currentIndex();
    // Married and widowed carry data of a spouse; no spouse (0) and single parent (2) do not.
    const bool edited = index == 1 || index == 3;
    // FJoint is in this list too, but its own rule further down must have the last word. For a
    // single parent under the scale the loop closes it and the later call opens it again.
    for (QWidget* control : FSpouseFields)
        SetControlEnabled(control, FCanEdit && edited);
    for (QWidget* control : FAddressFields)
        SetControlEnabled(control, FCanEdit && edited && !FSameAddress->isChecked());
    // A single parent settles jointly too, without any spouse data.
    SetControlEnabled(FJoint, FCanEdit && index >= 1 && FTaxForm == tfScale);
    FSpouseIncomes->SetEditable(FCanEdit && edited);
}

// Builds the record afresh from the company, owner and year instead of changing the loaded one.
// Closed fields are read as well, so what is kept of them for the chosen status is up to
// NormalizePitSpouse.
TPitSpouse TfrmPitReliefs::EditedSpouse() const
{
    const int index = FSpouseKind->currentIndex();
    // Covers position 0 and an empty combo. SaveSpouse relies on this blank record not being
    // present and deletes the stored one.
    if (index <= 0)
        return TPitSpouse();
    TPitSpouse s = NewPitSpouse(FOwner.CompanyId, FOwner.Id, FYear);
    s.Kind = SpouseKindOfIndex(index);
    s.Joint = FJoint->isChecked();
    s.FirstName = FFirstName->text();
    s.LastName = FLastName->text();
    s.Pesel = FPesel->text();
    s.Nip = FNip->text();
    s.BirthDate = FBirthDate->Date();
    s.SameAddress = FSameAddress->isChecked();
    s.Voivodeship = FVoivodeship->text();
    s.County = FCounty->text();
    s.Commune = FCommune->text();
    s.Street = FStreet->text();
    s.HouseNumber = FHouseNumber->text();
    s.FlatNumber = FFlatNumber->text();
    s.PostalCode = FPostalCode->text();
    s.City = FCity->text();
    s.SocialDeduction = FSocial->Value();
    s.Contributions = FContributions->Value();
    s.Incomes = FSpouseIncomes->Incomes();
    return NormalizePitSpouse(s);
}

bool TfrmPitReliefs::SaveSpouse()
{
    // Tested here as well as on the buttons, so a direct call is refused too.
    if (!FCanEdit)
        return Refused(QStringLiteral("Brak prawa zmian."));
    TPitSpouse s = EditedSpouse();
    try {
        // Going back to no spouse removes the record for the year. The page is not filled again,
        // so the old entries remain in the closed fields until the window is closed.
        if (!s.IsPresent()) {
            FTaxes->DeleteSpouse(FOwner.Id, FYear);
            SetStatus(Format("Rok %d: rozliczenie indywidualne, bez małżonka.", FYear));
            return true;
        }
        FTaxes->SaveSpouse(s, FLogin);
    } catch (const ETaxSettingsError& e) {
        // A refusal by the store leaves the typed values in place for correction. Exceptions of
        // other types are not caught here and go on to the caller.
        return Refused(e.Message());
    }
    // Shows the normalised record, so the fields match what was saved rather than what was typed.
    ShowSpouse(s, true);
    SetStatus(Format("Zapisano stan rodzinny za %d r.: %s%s.", FYear, PitSpouseKindText(s.Kind),
                     s.Joint ? QStringLiteral(", wspólne rozliczenie") : QString()));
    return true;
}

// ---- other incomes ---------------------------------------------------------------------

void TfrmPitReliefs::ShowOtherIncome(const TPitOtherIncome& income, bool found)
{
    FLoading = true;
    // A record without data counts as none. This must be set before UpdateOwnIncomeFields, which
    // reads it.
    FOwnAssigned = found && income.HasData();
    FOwnSocial->SetValue(income.SocialDeduction);
    FOwnContributions->SetValue(income.Contributions);
    FOwnNotes->setText(income.Notes);
    FOwnIncomes->SetIncomes(income.Incomes);
    FLoading = false;
    UpdateOwnIncomeFields();
}

// Example under a form other than the scale: one saved line makes the page editable. Deleting it
// leaves a count of 0, but FOwnAssigned is still true, so the save button works and the removal
// can be stored. Once the record is saved without data, ShowOtherIncome clears FOwnAssigned and
// the page closes.
void TfrmPitReliefs::UpdateOwnIncomeFields()
{
    // Under another form saved incomes can still be corrected or removed, but none started.
    const bool editable = FCanEdit
                          && (FTaxForm == tfScale || FOwnAssigned || PitIncomeLineCount(FOwnIncomes->Incomes()) > 0);
    FOwnIncomes->SetEditable(editable);
    for (QWidget* control : std::initializer_list<QWidget*>{FOwnSocial, FOwnContributions, FOwnNotes, FSaveOwnButton})
        SetControlEnabled(control, editable);
}

// Starts from a new record with the company, owner and year, so nothing is carried over from the
// loaded one except what the page shows.
TPitOtherIncome TfrmPitReliefs::EditedOtherIncome() const
{
    TPitOtherIncome o = NewPitOtherIncome(FOwner.CompanyId, FOwner.Id, FYear);
    o.Incomes = FOwnIncomes->Incomes();
    o.SocialDeduction = FOwnSocial->Value();
    o.Contributions = FOwnContributions->Value();
    o.Notes = FOwnNotes->text();
    return NormalizePitOtherIncome(o);
}

// Unlike SaveSpouse it has no branch for deletion: an emptied record goes to SaveOtherIncome of
// the store like any other, and the outcome is read from the record afterwards.
bool TfrmPitReliefs::SaveOtherIncome()
{
    if (!FCanEdit)
        return Refused(QStringLiteral("Brak prawa zmian."));
    TPitOtherIncome o = EditedOtherIncome();
    try {
        FTaxes->SaveOtherIncome(o, FLogin);
    } catch (const ETaxSettingsError& e) {
        return Refused(e.Message());
    }
    // An Id of 0 after saving is shown as no record, which lets UpdateOwnIncomeFields close the
    // page under a form other than the scale.
    ShowOtherIncome(o, o.Id != 0);
    // An emptied record gets its own message, as a count of 0 sources with zero amounts would not
    // say that the year has no other income.
    if (o.HasData())
        SetStatus(Format("Zapisano inne przychody za %d r.: źródeł %d, dochód %s zł, zaliczki pobrane %s zł.", FYear,
                         PitIncomeLineCount(o.Incomes), FormatAmountPl(o.TotalIncome()),
                         FormatAmountPl(o.TotalAdvance())));
    else
        SetStatus(Format("Rok %d: bez innych przychodów podatnika.", FYear));
    return true;
}

} // namespace vendaro
