/*
 * Builds the company data window in code, loads a record into its boxes and takes the edited
 * record back out. Execute drives the modal run: Initialize shows the caller's company, the user
 * edits it or fetches registry data, and Save validates what the boxes hold and passes it to the
 * repository when there is one. FCompany is the baseline: EditedCompany lays the boxes over a copy
 * of it, and after construction only Initialize and Save replace it, so a fetch changes the boxes
 * alone. Initialize writes straight into the controls, so they must exist before it runs.
 */
#include "windows/company/CompanyForm.h"

#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace vendaro {

namespace {

QString TitleOf(const TCompany& company)
{
    return company.Id != 0 ? QStringLiteral("Firma ") + company.ShortName : QStringLiteral("Nowa firma");
}

// The wait cursor for as long as a registry answers, restored however the call ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so each push needs exactly one pop; a copied object would pop
    // twice and take away a cursor set elsewhere.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Gives back the edit it was handed, so the call can wrap AddText inside the assignment; an empty
// hint leaves the tooltip untouched.
QLineEdit* Named(QLineEdit* edit, const char* name, const QString& hint = QString())
{
    edit->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        edit->setToolTip(hint);
    return edit;
}

}  // namespace

TfrmCompany::TfrmCompany(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Nowa firma"))
{
    setObjectName(QStringLiteral("frmCompany"));
    setWindowTitle(QStringLiteral("Firma"));

    grpCompany = AddGroup(Body(), QStringLiteral("Firma"));
    grpCompany->setObjectName(QStringLiteral("grpCompany"));
    // The order of the two captions matters: index 0 is ckBusiness and index 1 is
    // ckRevenueRecords, and both ShowCompany and SelectedKind count on it.
    cbKind = AddCombo(grpCompany, QStringLiteral("Rodzaj:"),
                      {CompanyKindCaption(ckBusiness), CompanyKindCaption(ckRevenueRecords)}, 300);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    edShortName = Named(AddText(grpCompany, QStringLiteral("Nazwa skrócona:"), kCompanyShortNameMax), "edShortName",
                        QStringLiteral("Nazwa pokazywana na liście firm i w pasku stanu"));
    edName = Named(AddText(grpCompany, QStringLiteral("Pełna nazwa:"), kCompanyNameMax), "edName");
    edNip = Named(AddText(grpCompany, QStringLiteral("NIP:"), 20, 160), "edNip");
    edRegon = Named(AddText(grpCompany, QStringLiteral("REGON:"), 14, 160), "edRegon",
                    QStringLiteral("REGON firmy - 9 lub 14 cyfr, opcjonalny (np. deklaracje ZUS)"));
    FZusShortName = Named(AddText(grpCompany, QStringLiteral("Nazwa skrócona w ZUS:"), kCompanyZusShortNameMax, 300),
                          "edZusShortName",
                          QStringLiteral("Nazwa skrócona płatnika tak jak w ZUS (PUE/eZUS - dane płatnika), do 31 znaków - "
                                         "trafia do plików KEDU (DRA, zgłoszenia); inna niż w ZUS - ePłatnik przy imporcie "
                                         "tworzy ZUS ZIPA. Puste - nazwa skrócona firmy."));
    edBdo = Named(AddText(grpCompany, QStringLiteral("Numer BDO:"), 9, 160), "edBdo",
                  QStringLiteral("Numer rejestrowy BDO - 9 cyfr, opcjonalny; firma wpisana do rejestru BDO podaje go na "
                                 "fakturach"));
    edEmail = Named(AddText(grpCompany, QStringLiteral("E-mail:"), 255), "edEmail");
    deStartDate = AddDate(grpCompany, QStringLiteral("Rozpoczęcie działalności:"));
    deStartDate->setObjectName(QStringLiteral("deStartDate"));
    deStartDate->setToolTip(
        QStringLiteral("Data rozpoczęcia działalności (CEIDG) - np. nowa działalność w rozliczeniach PIT"));
    btnFetchRegistry = AddButton(grpCompany, QStringLiteral("Pobierz z rejestrów"), aiDownload, [this] {
        FetchFromRegistry();
    });
    btnFetchRegistry->setObjectName(QStringLiteral("btnFetchRegistry"));
    // A focused auto-default button takes Enter in a Qt dialog; switching that off here and on the
    // cancel button leaves Enter to btnSave, the default.
    btnFetchRegistry->setAutoDefault(false);
    btnFetchRegistry->setToolTip(QStringLiteral("Nazwa, właściciel, adres, REGON i data rozpoczęcia działalności z CEIDG, "
                                                "REGON (GUS) i Wykazu podatników VAT - po NIP firmy"));

    // The underscore keeps this local apart from the constructor's owner parameter, whose name
    // can't be declared again in the same scope.
    TAppGroup* owner_ = AddGroup(Body(), QStringLiteral("Właściciel"));
    owner_->setObjectName(QStringLiteral("grpOwner"));
    edFirstName = Named(AddText(owner_, QStringLiteral("Imię:"), kCompanyPersonNameMax), "edFirstName");
    edLastName = Named(AddText(owner_, QStringLiteral("Nazwisko:"), kCompanyPersonNameMax), "edLastName");
    deBirthDate = AddDate(owner_, QStringLiteral("Data urodzenia:"));
    deBirthDate->setObjectName(QStringLiteral("deBirthDate"));
    deBirthDate->setToolTip(QStringLiteral("Data urodzenia właściciela - dane autoryzujące przy wysyłce JPK"));
    edPhone = Named(AddText(owner_, QStringLiteral("Telefon:"), 32, 200), "edPhone");

    TAppGroup* address = AddGroup(Body(), QStringLiteral("Adres"));
    address->setObjectName(QStringLiteral("grpAddress"));
    edAddressLine1 = Named(AddText(address, QStringLiteral("Adres:"), kCompanyAddressLineMax), "edAddressLine1",
                           QStringLiteral("Ulica i numer"));
    edAddressLine2 = Named(AddText(address, QStringLiteral("Kod i miejscowość:"), kCompanyAddressLineMax),
                           "edAddressLine2", QStringLiteral("Kod pocztowy i miejscowość"));
    TAppGroup* regions = AddPanel(address, ldHorizontal);
    edVoivodeship = Named(AddText(regions, QStringLiteral("Województwo:"), kCompanyRegionMax), "edVoivodeship",
                          QStringLiteral("Województwo siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierane z "
                                         "CEIDG / REGON)"));
    edCounty = Named(AddText(regions, QStringLiteral("Powiat:"), kCompanyRegionMax), "edCounty",
                     QStringLiteral("Powiat siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierany z CEIDG / "
                                    "REGON)"));
    edCommune = Named(AddText(regions, QStringLiteral("Gmina:"), kCompanyRegionMax), "edCommune",
                      QStringLiteral("Gmina siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierana z CEIDG / "
                                     "REGON)"));

    TAppGroup* corr = AddGroup(Body(), QStringLiteral("Adres do korespondencji (jeśli inny)"));
    corr->setObjectName(QStringLiteral("grpCorrAddress"));
    edCorrAddressLine1 = Named(AddText(corr, QStringLiteral("Adres:"), kCompanyAddressLineMax), "edCorrAddressLine1",
                               QStringLiteral("Adres do korespondencji, jeśli inny niż adres firmy - ulica i numer "
                                              "(FA(3): AdresKoresp)"));
    edCorrAddressLine2 = Named(AddText(corr, QStringLiteral("Kod i miejscowość:"), kCompanyAddressLineMax),
                               "edCorrAddressLine2",
                               QStringLiteral("Adres do korespondencji - kod pocztowy i miejscowość"));

    // FSaved is set before done ends the modal run, because Execute reads that flag and not the
    // modal result. When Save fails, the window stays open with the reason in the status line.
    btnSave = AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save()) {
            FSaved = true;
            done(mrOk);
        }
    });
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);

    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { ApplyKindLook(); });

    // Leaves a freshly built form usable without Execute: an empty business company, no repository
    // and, as no lookup is set yet, no fetch button.
    FCompany.Clear(ckBusiness);
    SetControlVisible(btnFetchRegistry, false);
    SetStatus(QString());
    Initialize(FCompany, nullptr);
}

TfrmCompany::~TfrmCompany() = default;

// The caller's company is written only after a successful save, so cancelling leaves it as it was.
// A null repository is allowed: Save then only keeps the record in the form, and the result is
// still true.
bool TfrmCompany::Execute(TCompany& company, TCompanyRepository* repository, const TCompanyRegistryLookupFunc& lookup)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmCompany>(nullptr);
    form->Initialize(company, repository);
    form->SetRegistryLookup(lookup);
    RunModal(*form);
    if (!form->FSaved)
        return false;
    company = form->Company();
    return true;
}

// Follows Initialize, which disables the kind for a stored company: with Id 0 the focus starts in
// the kind box, with another id in the short name.
QWidget* TfrmCompany::InitialFocusControl() const
{
    return cbKind->isEnabled() ? static_cast<QWidget*>(cbKind) : edShortName;
}

// The form keeps only the edit that AddText returns, so the caption is found as the label whose
// buddy is edNip. With nullptr, ApplyKindLook leaves the caption alone.
QLabel* TfrmCompany::NipCaption() const
{
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == edNip)
            return label;
    return nullptr;
}

// An empty function hides the fetch button; FetchFromRegistry tests for it as well, being public
// and callable without the button.
void TfrmCompany::SetRegistryLookup(TCompanyRegistryLookupFunc lookup)
{
    FRegistryLookup = std::move(lookup);
    SetControlVisible(btnFetchRegistry, bool(FRegistryLookup));
}

void TfrmCompany::Initialize(const TCompany& company, TCompanyRepository* repository)
{
    FCompany = company;
    FRepository = repository;
    ShowCompany(FCompany);
    // Only a company with Id 0 may pick its kind; a stored one opens with the box locked.
    SetControlEnabled(cbKind, FCompany.Id == 0);
    SetTitle(TitleOf(FCompany));
    setWindowTitle(QStringLiteral("Firma"));  // the header carries the company, the caption stays short
    SetStatus(QString());
    // Needed after ShowCompany, which blocks the combo's signal: without this call a
    // ckRevenueRecords record could open with the caption and boxes of a business.
    ApplyKindLook();
}

void TfrmCompany::ShowCompany(const TCompany& c)
{
    // Keeps setCurrentIndex from running ApplyKindLook before the other boxes are filled.
    const QSignalBlocker block(cbKind);
    cbKind->setCurrentIndex(c.Kind == ckRevenueRecords ? 1 : 0);
    edShortName->setText(c.ShortName);
    edName->setText(c.Name);
    edNip->setText(c.FormattedNip());
    edRegon->setText(c.Regon);
    FZusShortName->setText(c.ZusShortName);
    edBdo->setText(c.Bdo);
    edEmail->setText(c.Email);
    edFirstName->setText(c.FirstName);
    edLastName->setText(c.LastName);
    deBirthDate->SetDate(c.BirthDate);
    edPhone->setText(c.Phone);
    edAddressLine1->setText(c.AddressLine1);
    edAddressLine2->setText(c.AddressLine2);
    edVoivodeship->setText(c.Voivodeship);
    edCounty->setText(c.County);
    edCommune->setText(c.Commune);
    edCorrAddressLine1->setText(c.CorrAddressLine1);
    edCorrAddressLine2->setText(c.CorrAddressLine2);
    deStartDate->SetDate(c.StartDate);
}

TCompanyKind TfrmCompany::SelectedKind() const
{
    // Whatever isn't index 1 counts as a business, including -1 when nothing is selected.
    return cbKind->currentIndex() == 1 ? ckRevenueRecords : ckBusiness;
}

// Hides boxes without clearing them, so switching the kind there and back keeps a typed BDO
// number; it is EditedCompany that drops the values for a revenue-records company.
void TfrmCompany::ApplyKindLook()
{
    const bool business = SelectedKind() == ckBusiness;
    if (QLabel* caption = NipCaption())
        caption->setText(business ? QStringLiteral("NIP:") : QStringLiteral("NIP (opcjonalnie):"));
    grpCompany->SetControlVisible(edBdo, business);
    grpCompany->SetControlVisible(FZusShortName, business);
}

TCompany TfrmCompany::EditedCompany() const
{
    // Starting from FCompany carries over the id and whatever else has no box here.
    TCompany c = FCompany;
    c.Kind = SelectedKind();
    c.ShortName = edShortName->text();
    c.Name = edName->text();
    c.Nip = edNip->text();
    c.Regon = edRegon->text();
    c.Email = edEmail->text();
    c.FirstName = edFirstName->text();
    c.LastName = edLastName->text();
    c.Phone = edPhone->text();
    c.AddressLine1 = edAddressLine1->text();
    c.AddressLine2 = edAddressLine2->text();
    c.Voivodeship = edVoivodeship->text();
    c.County = edCounty->text();
    c.Commune = edCommune->text();
    c.CorrAddressLine1 = edCorrAddressLine1->text();
    c.CorrAddressLine2 = edCorrAddressLine2->text();
    const bool business = c.Kind == ckBusiness;
    // These two are kept for a business only: with ckRevenueRecords, text left in the hidden boxes
    // reads as empty, so it is neither validated nor stored.
    c.Bdo = business ? edBdo->text() : QString();
    c.ZusShortName = business ? FZusShortName->text() : QString();
    c.BirthDate = deBirthDate->Date();
    c.StartDate = deStartDate->Date();
    return c.Normalized();
}

bool TfrmCompany::FetchFromRegistry()
{
    if (!FRegistryLookup) {
        SetStatus(QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie."), true);
        return false;
    }
    // The lookup works on a copy of what the boxes hold now, unsaved typing included, so a failed
    // call leaves both the boxes and FCompany unchanged.
    TCompany company = EditedCompany();
    if (company.Nip.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz NIP firmy - dane z rejestrów są pobierane po NIP."), true);
        FocusControl(edNip);
        return false;
    }
    QString message;
    bool merged = false;
    {
        const TWaitCursor wait;
        try {
            // The lookup fills company and message in place; a standard exception counts as no
            // merge, and its text takes the place of the message.
            merged = FRegistryLookup(company, message);
        } catch (const std::exception& e) {
            merged = false;
            message = QString::fromUtf8(e.what());
        }
    }
    if (merged)
        ShowCompany(company);
    SetStatus(message, !merged);
    return merged;
}

// A field without a case here gives nullptr, so a new TCompanyField value needs its box added for
// Save to be able to focus it.
QWidget* TfrmCompany::FieldControl(TCompanyField field) const
{
    switch (field) {
    case cpfKind: return cbKind;
    case cpfShortName: return edShortName;
    case cpfName: return edName;
    case cpfNip: return edNip;
    case cpfEmail: return edEmail;
    case cpfFirstName: return edFirstName;
    case cpfLastName: return edLastName;
    case cpfBirthDate: return deBirthDate;
    case cpfPhone: return edPhone;
    case cpfAddressLine1: return edAddressLine1;
    case cpfAddressLine2: return edAddressLine2;
    case cpfRegon: return edRegon;
    case cpfStartDate: return deStartDate;
    case cpfBdo: return edBdo;
    case cpfCorrAddressLine1: return edCorrAddressLine1;
    case cpfCorrAddressLine2: return edCorrAddressLine2;
    case cpfVoivodeship: return edVoivodeship;
    case cpfCounty: return edCounty;
    case cpfCommune: return edCommune;
    case cpfZusShortName: return FZusShortName;
    case cpfNone: break;
    }
    return nullptr;
}

bool TfrmCompany::Save()
{
    const TCompany company = EditedCompany();
    const TCompanyValidationResult validation = ValidateCompany(company);
    if (validation.IsInvalid()) {
        SetStatus(validation.Message, true);
        FocusControl(FieldControl(validation.Field));  // a hidden box is never focused
        return false;
    }
    // Without a repository the checked record is simply kept in FCompany, and no id is assigned.
    if (!FRepository) {
        FCompany = company;
        return true;
    }
    // A separate copy goes to the repository, so FCompany takes over only a record that was
    // stored; after an error it keeps its previous state and the boxes keep the user's typing.
    TCompany saved = company;
    try {
        FRepository->Save(saved);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FCompany = saved;
    SetStatus(QStringLiteral("Zapisano firmę."));
    return true;
}

}  // namespace vendaro
