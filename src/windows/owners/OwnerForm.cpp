/*
 * Edits one owner on tabbed pages, where the tax, ZUS and history pages depend on the owner being
 * saved. Initialize must run after construction: it stores the repository, company, user and
 * owner, then LoadOwner fills the fields and UpdatePages the other pages. Typing leads through
 * DataChange or PeselChanged to UpdateOwnerInfo, which checks the fields without storing them.
 * SaveOwner collects them with EditedOwner, stores them and loads everything again from the new
 * FOwner. FLoading is raised while code fills the controls, so those changes do not count as
 * typing.
 */
#include "windows/owners/OwnerForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/TaxOffices.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/print/PrintReport.h"
#include "windows/owners/OwnerWindowStatus.h"
#include "windows/owners/TaxLossForm.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

namespace vendaro {

namespace {

// Shown in the info label while the share is being typed and in the status line when a save is
// refused for it.
const QString kShareFormatHint = QStringLiteral("Udział w firmie podaj w procentach, np. 100 albo 33,3333.");
const QString kSaveFirst = QStringLiteral(
    "Najpierw zapisz właściciela - ustawienia podatku dochodowego i dane ZUS należą do zapisanego właściciela.");

// Returns the same edit, so a field can be created, given its tooltip and assigned in one
// expression.
QLineEdit* WithHint(QLineEdit* edit, const QString& hint)
{
    if (!hint.isEmpty())
        edit->setToolTip(hint);
    return edit;
}

} // namespace

TfrmOwner::TfrmOwner(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Właściciel"))
{
    setObjectName(QStringLiteral("frmOwner"));
    TitleLabel()->setObjectName(QStringLiteral("lblTitle"));
    SubtitleLabel()->setObjectName(QStringLiteral("lblSubtitle"));
    // Taken once, so the window keeps the same day even if it stays open past midnight.
    FToday = Clock::Today();
    FPrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    // The lambda reads FRepository, FOwner and FUser when it is called, not here, where Initialize
    // has not set them yet.
    FLossesEditor = [this](int year) {
        TfrmTaxLosses::Execute(FRepository, FOwner, year, FUser.Login, true, this);
    };
    {
        // The rollback object restores the previous value at the closing brace, also when building
        // a page throws.
        QScopedValueRollback<bool> loading(FLoading, true);
        grpTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
        FTabs = grpTabs->Tabs();
        BuildDataPage(grpTabs);
        BuildPitPage(grpTabs);
        BuildZusPage(grpTabs);
        BuildHistoryPage(grpTabs);
        BuildUnlockAndFooter();
    }
    // Connected only after all pages exist, because UpdateOwnerInfo reads fields from the whole
    // data page and writes to lblDataInfo.
    ConnectDataChanges();
    SetTitle(QStringLiteral("Właściciel"));
    SetStatus(QString());
}

TfrmOwner::~TfrmOwner() = default;

void TfrmOwner::BuildDataPage(TAppGroup* tabs)
{
    grpData = AddGroup("grpData", tabs, QStringLiteral("Dane właściciela"));
    BuildPersonGroup(grpData);
    BuildContactGroup(grpData);
}

void TfrmOwner::BuildPersonGroup(TAppGroup* page)
{
    TAppGroup* person = AddGroup("grpPerson", page, QStringLiteral("Osoba"));
    edFirstName = AddText("edFirstName", person, QStringLiteral("Imię:"), 100);
    edLastName = AddText("edLastName", person, QStringLiteral("Nazwisko:"), 100);
    edPesel = WithHint(AddText("edPesel", person, QStringLiteral("PESEL:"), 11, 110),
                      QStringLiteral("PESEL właściciela - wymagany w deklaracjach ZUS i zeznaniu PIT"));
    edNip = WithHint(AddText("edNip", person, QStringLiteral("NIP:"), 13, 110),
                    QStringLiteral("NIP właściciela - wspólnik spółki cywilnej ma własny NIP, inny niż NIP spółki"));
    deBirthDate = AddDate("deBirthDate", person, QStringLiteral("Data urodzenia:"));

    // The document's kind and number share one row, right after the birth date.
    auto* document = new TAppGroup(this, QString(), ldHorizontal, true);
    document->setObjectName(QStringLiteral("pnlIdDocument"));
    AddItem(person, document, QStringLiteral("Dokument tożsamości:"));
    // The position in this list is used as the stored document type: LoadOwner sets the index from
    // IdDocumentType and EditedOwner reads it back. A new kind must keep position and constant
    // equal.
    FIdDocumentType = AddCombo("cbIdDocumentType", document, QString(),
                               {IdDocumentTypeText(kIdDocumentNone), IdDocumentTypeText(kIdDocumentIdCard),
                                IdDocumentTypeText(kIdDocumentOther)},
                               190);
    FIdDocumentType->setToolTip(QStringLiteral(
        "Dokument tożsamości jak w zgłoszeniu płatnika w ZUS - trafia do plików KEDU (DRA, zgłoszenia); inny niż w "
        "ZUS albo brak - ePłatnik przy imporcie może utworzyć ZUS ZIPA."));
    FIdDocumentNumber = WithHint(AddText("edIdDocumentNumber", document, QStringLiteral("Seria i numer:"), 11, 110),
                                QStringLiteral("Seria i numer dokumentu, np. ABC123456 (dowód osobisty - 3 litery i "
                                               "6 cyfr)."));
    document->BoxLayout()->addStretch(1);
    // Focus goes from birth date to document kind, number and then share. The chain is built link
    // by link, and the last link has to wait until edShare is created.
    setTabOrder(deBirthDate, FIdDocumentType);
    setTabOrder(FIdDocumentType, FIdDocumentNumber);

    edShare = WithHint(AddText("edShare", person, QStringLiteral("Udział w firmie (%):"), 10, 110),
                      QStringLiteral("Udział w firmie w procentach (jedyny właściciel - 100); suma udziałów najwyżej "
                                     "100%"));
    edShare->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTabOrder(FIdDocumentNumber, edShare);
    QStringList offices;
    try {
        FillTaxOfficeItems(offices);
    } catch (const Exception&) {
        // Without the code list the office is typed as its four-digit code.
        offices.clear();
    }
    // EditedOwner takes the text before the first " - " as the office code, so the items have to
    // start with the code and that separator.
    cbTaxOffice = AddSearchCombo("cbTaxOffice", person, QStringLiteral("Urząd skarbowy (PIT):"), offices);
    cbTaxOffice->setMaxVisibleItems(20);
    // Office names are long: the list opens wider, the field keeps the window's width.
    cbTaxOffice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbTaxOffice->setMinimumContentsLength(30);
    cbTaxOffice->setToolTip(QStringLiteral("Urząd skarbowy właściwy dla podatku dochodowego właściciela - wybierz z "
                                           "listy albo wpisz kod lub fragment nazwy"));
}

void TfrmOwner::BuildContactGroup(TAppGroup* page)
{
    TAppGroup* contact = AddGroup("grpContact", page, QStringLiteral("Kontakt i adres zamieszkania"));
    edEmail = AddText("edEmail", contact, QStringLiteral("E-mail:"), 255);
    edPhone = AddText("edPhone", contact, QStringLiteral("Telefon:"), 20, 160);
    edAddress1 = WithHint(AddText("edAddress1", contact, QStringLiteral("Adres:"), 512),
                         QStringLiteral("Adres zamieszkania - ulica, numer domu i lokalu"));
    edAddress2 = WithHint(AddText("edAddress2", contact, QStringLiteral("Kod i miejscowość:"), 512),
                         QStringLiteral("Adres zamieszkania - kod pocztowy i miejscowość"));
    lblDataInfo = AddLabel("lblDataInfo", contact, QString(), true);
    lblDataInfo->setMinimumHeight(34);
}

void TfrmOwner::BuildUnlockAndFooter()
{
    grpUnlock = AddGroup("grpUnlock", Body(), QStringLiteral("Zmiana podatku dochodowego po terminie (administrator)"));
    edUnlockReason = AddText("edUnlockReason", grpUnlock, QStringLiteral("Powód odblokowania:"), 500);
    edUnlockReason->setToolTip(QStringLiteral(
        "Administrator: powód zmiany PIT po terminie - zapisywany w ustawieniach i w dzienniku"));
    // Hidden until Initialize knows whether the user is an administrator.
    grpUnlock->setVisible(false);
    // The result of SaveOwner is not used: the window stays open after a save, so a new owner can
    // go straight on to the tax and ZUS pages.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { SaveOwner(); });
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

// All handlers end in UpdateOwnerInfo. PESEL has its own because it may also fill in the birth
// date.
void TfrmOwner::ConnectDataChanges()
{
    for (QLineEdit* edit : {edFirstName, edLastName, edNip, FIdDocumentNumber, edShare, edEmail, edPhone, edAddress1,
                            edAddress2})
        connect(edit, &QLineEdit::textChanged, this, [this] { DataChange(); });
    connect(edPesel, &QLineEdit::textChanged, this, [this] { PeselChanged(); });
    connect(deBirthDate, &QDateEdit::dateChanged, this, [this] { DataChange(); });
    connect(FIdDocumentType, &QComboBox::currentIndexChanged, this, [this] { DataChange(); });
    connect(cbTaxOffice, &QComboBox::currentTextChanged, this, [this] { DataChange(); });
}

bool TfrmOwner::Execute(TTaxSettingsRepository* repository, TOwner& owner, const TCompany& company,
                        const TUser& user, bool canDeleteHistory, QWidget* parent)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmOwner>(parent);
    // Set before Initialize, so the permission is already known when the history is loaded.
    form->SetCanDeleteHistory(canDeleteHistory);
    form->Initialize(repository, owner, company, user);
    RunModal(*form);
    // The modal result does not matter, since saving does not close the window. After one
    // successful save the caller gets the last saved owner, even if later edits were abandoned;
    // with none, the caller's owner stays unchanged.
    if (form->FWasSaved)
        owner = form->FOwner;
    return form->FWasSaved;
}

void TfrmOwner::Initialize(TTaxSettingsRepository* repository, const TOwner& owner, const TCompany& company,
                           const TUser& user)
{
    FRepository = repository;
    FCompany = company;
    FUser = user;
    FOwner = owner;
    // An owner without a company is given the one the window was opened for, so the share total
    // and the save refer to it.
    if (FOwner.CompanyId == 0)
        FOwner.CompanyId = company.Id;
    SubtitleLabel()->setText(Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    grpUnlock->setVisible(user.IsAdmin);
    edUnlockReason->clear();
    LoadOwner();
    {
        // The year has to be set before UpdatePages, which loads the tax settings for the value in
        // seYear.
        QScopedValueRollback<bool> loading(FLoading, true);
        seYear->setValue(FToday.year());
    }
    UpdatePages();
}

void TfrmOwner::SetCanDeleteHistory(bool allowed)
{
    FCanDeleteHistory = allowed;
    // Deleting needs the permission, a saved owner and at least one history entry.
    SetControlEnabled(FDeleteHistoryButton, FCanDeleteHistory && FOwner.Id != 0 && !FIdentityHistory.isEmpty());
}

// Null until Initialize supplies a repository, so callers test the result before using it.
TOwnerRepository* TfrmOwner::Owners() const { return FRepository ? &FRepository->Owners() : nullptr; }

void TfrmOwner::LoadOwner()
{
    {
        // Without the flag each setText would run the checks on a mix of old and new fields, and
        // setting the PESEL could fill in a birth date before the stored one is set.
        QScopedValueRollback<bool> loading(FLoading, true);
        edFirstName->setText(FOwner.FirstName);
        edLastName->setText(FOwner.LastName);
        edPesel->setText(FOwner.Pesel);
        edNip->setText(FOwner.Nip);
        edEmail->setText(FOwner.Email);
        edPhone->setText(FOwner.Phone);
        edAddress1->setText(FOwner.AddressLine1);
        edAddress2->setText(FOwner.AddressLine2);
        deBirthDate->SetDate(FOwner.BirthDate);
        edShare->setText(ShareNumberText(FOwner.Share));
        cbTaxOffice->setCurrentText(TaxOfficeDisplayText(FOwner.TaxOfficeCode));
        const int kind = FOwner.IdDocumentType;
        // An unknown document type is shown as the first item, no document, so a later save stores
        // 0 for it.
        FIdDocumentType->setCurrentIndex(kind == kIdDocumentIdCard || kind == kIdDocumentOther ? kind : 0);
        FIdDocumentNumber->setText(FOwner.IdDocumentNumber);
    }
    // Has to be read before ShareEditable, which counts these entries. A new owner has no history.
    FShareHistory = FOwner.Id != 0 && Owners() ? Owners()->GetOwnerShares(FOwner.Id) : TOwnerShares();
    SetControlEnabled(edShare, ShareEditable());
    const QString title = FOwner.Id != 0 ? QStringLiteral("Właściciel: ") + FOwner.DisplayName()
                                         : QStringLiteral("Nowy właściciel");
    TitleLabel()->setText(title);
    setWindowTitle(title);
    UpdateOwnerInfo();
}

// A new owner's share is open for typing. A saved owner's is open only while there is at most one
// history entry and no exit date; after that a single field could not say which period it changes.
bool TfrmOwner::ShareEditable() const
{
    if (FOwner.Id == 0)
        return true;
    return FShareHistory.size() <= 1 && FOwner.ExitDate.isNull();
}

QString TfrmOwner::ShareHistoryText(const TOwner& owner, const TOwnerShares& shares)
{
    const QString period = owner.PeriodText();
    const QString start = period.isEmpty() ? QString() : QStringLiteral("Wspólnik ") + period + u'.';
    const TOwnerShares own = SharesOfOwner(shares, owner.Id);
    // A single share is already in the share field, so only the period sentence is returned, or an
    // empty string when there is no period.
    if (own.size() < 2)
        return start;
    QStringList parts;
    for (const TOwnerShare& share : own)
        parts << (share.ValidFrom.isNull() ? QStringLiteral("od początku")
                                           : QStringLiteral("od ") + OwnerDateText(share.ValidFrom))
                     + u' ' + SharePercentText(share.Share);
    // Without a period the text would begin with the blank before "Udziały"; trimming removes it.
    return (start + QStringLiteral(" Udziały: ") + parts.join(QStringLiteral(", ")) + u'.').trimmed();
}

void TfrmOwner::UpdateOwnerInfo()
{
    Money share;
    // An unreadable share ends the check here with the hint alone, because neither the owner check
    // nor the total means anything without a number.
    if (!TryParseShare(edShare->text(), share)) {
        SetInfo(lblDataInfo, kShareFormatHint, true);
        FDataInfoWarning = true;
        return;
    }
    const TOwnerValidationResult check = ValidateOwner(EditedOwner());
    QString text = check.Message;
    if (Owners() && FOwner.CompanyId != 0) {
        // The typed share is added to what the others hold: 60 and 50 give 110, so the sentence is
        // added, while 60 and 40 give exactly 100 and add nothing. The total does not affect the
        // warning colour, which comes from the owner check alone.
        const Money others = Owners()->SharesTotal(FOwner.CompanyId, FOwner.Id);
        const Money total = others + share;
        if (total != Money::FromInt(100))
            text += Format(" Suma udziałów właścicieli: %s%% (pozostali: %s%%).", ShareNumberText(total),
                           ShareNumberText(others));
    }
    const QString history = ShareHistoryText(FOwner, FShareHistory);
    if (!history.isEmpty())
        text += u' ' + history;
    if (!ShareEditable())
        text += QStringLiteral(" Udział zmienia się w oknie Właściciele (zmiana udziałów, przystąpienie, wystąpienie).");
    FDataInfoWarning = check.Kind == skWarning || check.Kind == skError;
    SetInfo(lblDataInfo, text, FDataInfoWarning);
}

void TfrmOwner::SetInfo(QLabel* label, const QString& text, bool warning)
{
    label->setText(text);
    SetTextColor(label, warning ? ThemeWarningColor() : ThemeTextColor());
}

void TfrmOwner::PeselChanged()
{
    if (FLoading)
        return;
    QDate born;
    // Only an empty birth date is filled, so a date the user entered is never replaced. The flag
    // keeps dateChanged from running the same check that follows below.
    if (deBirthDate->IsEmpty() && PeselBirthDate(NormalizeIdText(edPesel->text()), born)) {
        QScopedValueRollback<bool> loading(FLoading, true);
        deBirthDate->SetDate(born);
    }
    UpdateOwnerInfo();
}

void TfrmOwner::DataChange()
{
    if (!FLoading)
        UpdateOwnerInfo();
}

TOwner TfrmOwner::EditedOwner() const
{
    // Starts from FOwner, so values without a field here, such as Id and ExitDate, are carried
    // over into the save.
    TOwner owner = FOwner;
    if (owner.CompanyId == 0)
        owner.CompanyId = FCompany.Id;
    owner.FirstName = edFirstName->text();
    owner.LastName = edLastName->text();
    owner.Pesel = edPesel->text();
    owner.Nip = edNip->text();
    owner.Email = edEmail->text();
    owner.Phone = edPhone->text();
    owner.AddressLine1 = edAddress1->text();
    owner.AddressLine2 = edAddress2->text();
    owner.BirthDate = deBirthDate->Date();
    Money share;
    // -1 marks a share that cannot be read. UpdateOwnerInfo and SaveOwner both parse the share
    // first and stop, so neither goes on with this value.
    owner.Share = TryParseShare(edShare->text(), share) ? share : Money::FromInt(-1);
    const QString office = cbTaxOffice->currentText();
    // "1234 - Name" gives "1234", and a bare "1234" stays as it is. Text without the separator is
    // taken whole as the code.
    const int dash = office.indexOf(QStringLiteral(" - "));
    owner.TaxOfficeCode = (dash >= 0 ? office.left(dash) : office).trimmed();
    // A combo box with nothing selected has index -1, which is stored as 0.
    owner.IdDocumentType = FIdDocumentType->currentIndex() >= 1 ? FIdDocumentType->currentIndex() : 0;
    owner.IdDocumentNumber = FIdDocumentNumber->text();
    return owner.Normalized();
}

bool TfrmOwner::SaveOwner()
{
    Money share;
    if (!TryParseShare(edShare->text(), share)) {
        SetStatus(kShareFormatHint, true);
        FocusControl(edShare);
        return false;
    }
    TOwner owner = EditedOwner();
    const bool isNew = FOwner.Id == 0;
    // Compared while FOwner still holds the earlier data; after the assignment below there would
    // be no difference left to find.
    const bool identityChanged =
        !isNew && !TOwnerIdentity::FromOwner(FOwner).SameAs(TOwnerIdentity::FromOwner(owner));
    // The lambda holds owner by reference, so FOwner receives it as Save leaves it. After a
    // failure FOwner and the typed text stay, and the user can correct and retry.
    if (!Owners() || !RunOwnerCall([&] { Owners()->Save(owner); }))
        return false;
    FOwner = owner;
    FWasSaved = true;
    // Reloading shows the values in their normalized form and opens the pages that need a saved
    // owner. The status is set last, so it describes the finished save.
    LoadOwner();
    UpdatePages();
    if (isNew)
        SetStatus(QStringLiteral(
            "Zapisano właściciela - możesz uzupełnić ustawienia podatku dochodowego i dane ZUS."));
    else if (identityChanged)
        SetStatus(QStringLiteral(
            "Zapisano dane właściciela. Poprzednie dane identyfikacyjne są w zakładce Historia danych - zmianę zgłoś w "
            "ZUS w 7 dni (ZIUA w oknie deklaracji ZUS albo przez CEIDG); poprawkę pomyłki usuń z historii."));
    else
        SetStatus(QStringLiteral("Zapisano dane właściciela."));
    return true;
}

// The vendaro:: prefix reaches the free function; without it the name would be looked up as this
// member.
bool TfrmOwner::RunOwnerCall(const std::function<void()>& call) { return vendaro::RunOwnerCall(*this, call); }

void TfrmOwner::UpdatePages()
{
    // Id 0 means not saved yet: the tax and ZUS pages then get empty settings and the note to save
    // first.
    const bool saved = FOwner.Id != 0;
    SetPitItemsEnabled(saved);
    SetZusItemsEnabled(saved);
    LoadIdentityHistory();
    if (saved) {
        LoadYear(seYear->value());
        LoadZusVersions(0);
        return;
    }
    FPit = TPitSettings();
    // With no tax form selected the index is -1, so 0 is used for the cast.
    UpdatePitEnabling(TTaxForm(std::max(0, cbTaxForm->currentIndex())), false);
    UpdateLossInfo();
    FPitInfoWarning = false;
    SetInfo(lblPitInfo, kSaveFirst, false);
    FZusHistory.clear();
    FZus = TZusSettings();
    {
        // FSelectingZus marks that the grid is being changed by code, not by the user picking a
        // version.
        QScopedValueRollback<bool> selecting(FSelectingZus, true);
        FZusColumns.FillList(grdZusVersions, FZusHistory);
    }
    FZusInfoWarning = false;
    SetInfo(lblZusInfo, kSaveFirst, false);
}

void TfrmOwner::SetStatus(const QString& text, bool isError) { SetOwnerWindowStatus(*this, text, isError); }

void TfrmOwner::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Label colours are set one by one from the theme, so each has to be set again. This call
    // works from the current fields and leaves unsaved typing alone.
    UpdateOwnerInfo();
    if (FOwner.Id != 0) {
        UpdatePitInfo();
        UpdateZusInfo();
    } else {
        // An unsaved owner has no settings to check again, so the same text is recoloured using
        // the remembered warning flag.
        SetInfo(lblPitInfo, lblPitInfo->text(), FPitInfoWarning);
        SetInfo(lblZusInfo, lblZusInfo->text(), FZusInfoWarning);
    }
    SetTextColor(FHistoryInfo, ThemeTextColor());
    // The error state is a flag: a new theme's colours would not match the old ones.
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
