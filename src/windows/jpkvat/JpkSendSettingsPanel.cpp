/*
 * Builds the editors of a company's JPK send settings and carries the values between them and the
 * repository. Load fills the editors and then calls UpdateFields, which derives the visible rows
 * and the description from what the editors show. A change of method or revenue comes back through
 * EditorChanged to UpdateFields, while Save reads the editors with EditedSettings, stores the
 * result and adopts it as FSettings. FSettings is thus the last loaded or saved state, and unsaved
 * edits live only in the widgets. SetToday and SetCertificates have to come before Load, which
 * uses the revenue year and fills the certificate list.
 */
#include "windows/jpkvat/JpkSendSettingsPanel.h"

#include "base/Format.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppTheme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

// The trailing space separates this sentence from the MethodText that UpdateFields appends.
const QString kIntro = QStringLiteral("Dane dla przycisku „Wyślij” na liście plików JPK_VAT (Ewidencja VAT i JPK_VAT, "
                                      "zakładka „Pliki JPK_VAT”). ");

} // namespace

// The defaults for company 0 only hold the place until Load supplies a company. Passing the host
// as QObject parent makes it delete the panel.
TJpkSendSettingsPanel::TJpkSendSettingsPanel(TAppCodeForm* host, TAppGroup* group)
    : QObject(host), FHost(host), FSettings(TJpkSendSettings::Defaults(0))
{
    QStringList methods;
    for (TJpkVatAuthMethod m : FMethods)
        methods << JpkVatAuthMethodText(m);
    FMethod = host->AddCombo("cbJpkMethod", group, QStringLiteral("Uwierzytelnienie:"), methods, 340);
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] { EditorChanged(); });
    // Not connected to EditorChanged: neither the description nor the visible rows depend on which
    // certificate is chosen.
    FCertificate = host->AddCombo("cbJpkCertificate", group, QStringLiteral("Certyfikat:"), {}, 560);
    FRevenue = host->AddText("edJpkRevenue", group, QStringLiteral("Przychód z zeznania:"), 20, 160);
    FRevenue->setToolTip(QStringLiteral(
        "Kwota przychodu wykazana w zeznaniu (PIT) za rok o dwa lata wcześniejszy niż rok wysyłki; puste pole - kwota "
        "z danych początkowych firmy; brak zeznania - 0"));
    connect(FRevenue, &QLineEdit::textChanged, this, [this] { EditorChanged(); });
    QStringList environments;
    for (TJpkEnvironment e : FEnvironments)
        environments << JpkEnvironmentCaption(e);
    FEnvironment = host->AddCombo("cbJpkEnvironment", group, QStringLiteral("Bramka JPK:"), environments, 340);
    FEnvironment->setCurrentIndex(0);
    // A choice with a single entry tells the user nothing, so the row appears only once
    // FEnvironments holds two or more. The combo still exists while hidden, and EditedSettings
    // reads it as usual.
    host->SetControlVisible(FEnvironment, FEnvironments.size() > 1);
    FInfo = host->AddLabel("lblJpkInfo", group, QString(), true);
    FInfo->setWordWrap(true);
    FInfo->setMinimumHeight(64);
    FSaveButton = host->AddButton("btnJpkSave", group, QStringLiteral("Zapisz dane wysyłki"), aiSave,
                                  [this] { Save(); }, 200);
    FSaveButton->setFixedHeight(32);
    AssignAppIcon(FSaveButton, aiSave, 16);
}

QLabel* TJpkSendSettingsPanel::RevenueCaption() const
{
    // The item's caption is the label whose buddy is the editor.
    for (QLabel* label : FHost->findChildren<QLabel*>())
        if (label->buddy() == FRevenue)
            return label;
    // UpdateFields allows for null and then leaves the caption alone.
    return nullptr;
}

QWidget* TJpkSendSettingsPanel::CertificateItem() const { return FCertificate; }
QWidget* TJpkSendSettingsPanel::RevenueItem() const { return FRevenue; }
QWidget* TJpkSendSettingsPanel::EnvironmentItem() const { return FEnvironment; }

// Tests isHidden() rather than isVisible(), so an item counts as shown even while its tab or
// window is not on screen.
bool TJpkSendSettingsPanel::ItemShown(QWidget* item) const { return item && !item->isHidden(); }

void TJpkSendSettingsPanel::SetCertificates(const TKsefCertificateList& certificates)
{
    FCertificates = certificates;
    // Keeps FillCertificates from replacing this list with the one read from the store. The combo
    // itself changes only at the next Load.
    FCertificatesLoaded = true;
}

void TJpkSendSettingsPanel::Load(TJpkSendSettingsRepository* repository, const TCompany& company, const TUser& user,
                                 bool canEdit)
{
    FRepository = repository;
    FCompany = company;
    FUser = user;
    FCanEdit = canEdit;
    // These defaults remain in use when there is no repository to read from.
    FSettings = TJpkSendSettings::Defaults(company.Id);
    if (repository)
        FSettings = repository->Get(company.Id);
    {
        // While the flag is set, EditorChanged ignores the signals of the setters below, which
        // would otherwise refresh the description from half-filled editors. It is restored at the
        // end of the block, also on an exception, and UpdateFields then runs once for the finished
        // state.
        const QScopedValueRollback<bool> loading(FLoading, true);
        // A stored method that is not offered, such as jamNone, gives -1 from indexOf and is
        // raised to 0, the first entry, jamAuthData.
        FMethod->setCurrentIndex(std::max<qsizetype>(0, FMethods.indexOf(FSettings.AuthMethod)));
        FillCertificates();
        // A revenue stored for another year is not shown, because saving would stamp it with the
        // current revenue year.
        FRevenue->setText(FSettings.HasRevenueFor(CurrentRevenueYear())
                              ? TJpkSendSettings::FormatAmount(FSettings.Revenue)
                              : QString());
        FEnvironment->setCurrentIndex(0);
        if (const qsizetype at = FEnvironments.indexOf(FSettings.Environment); at >= 0)
            FEnvironment->setCurrentIndex(int(at));
    }
    for (QWidget* editor : {static_cast<QWidget*>(FMethod), static_cast<QWidget*>(FCertificate),
                            static_cast<QWidget*>(FRevenue), static_cast<QWidget*>(FEnvironment),
                            static_cast<QWidget*>(FSaveButton)})
        FHost->SetControlEnabled(editor, canEdit);
    UpdateFields();
}

void TJpkSendSettingsPanel::FillCertificates()
{
    if (!FCertificatesLoaded) {
        // Set before the attempt, so a failed read is not repeated at every Load; the list then
        // stays empty until SetCertificates replaces it.
        FCertificatesLoaded = true;
        try {
            FCertificates = CurrentStoreCertificates(false);
        } catch (const std::exception&) {
            // An unreadable folder offers no certificate; the user sees an empty list.
            FCertificates.clear();
        }
    }
    FMissingThumbprint.clear();
    FCertificate->clear();
    // Items are added in list order, so a combo index below FCertificates.size() is also the index
    // in FCertificates. EditedSettings relies on this, so the combo must not be sorted or given a
    // leading item.
    for (const TKsefCertificateInfo& info : FCertificates)
        FCertificate->addItem(CertificateDescription(info));
    if (!FSettings.CertificateThumbprint.isEmpty()) {
        int index = IndexOfThumbprint(FCertificates, FSettings.CertificateThumbprint);
        // A saved certificate absent from this computer gets an extra item after the real ones,
        // and its thumbprint is kept aside. Saving other fields here therefore does not lose the
        // choice. With two certificates the extra item has index 2.
        if (index < 0) {
            FMissingThumbprint = FSettings.CertificateThumbprint;
            FCertificate->addItem(QStringLiteral("Zapisany certyfikat (niedostępny na tym komputerze)"));
            index = FCertificate->count() - 1;
        }
        FCertificate->setCurrentIndex(index);
    } else {
        FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, -1));
    }
}

// The combo index is a position in FMethods, not the enum value; with nothing selected the answer
// is jamAuthData.
TJpkVatAuthMethod TJpkSendSettingsPanel::SelectedMethod() const
{
    const int index = FMethod->currentIndex();
    return index >= 0 && index < FMethods.size() ? FMethods[index] : jamAuthData;
}

QString TJpkSendSettingsPanel::MethodText(TJpkVatAuthMethod method) const
{
    switch (method) {
    case jamQualifiedSignature:
        return QStringLiteral("Podpis kwalifikowany certyfikatem z folderu certyfikatów programu na tym komputerze "
                              "(karta albo token podłączony przy wysyłce); bez wybranego certyfikatu - ostatnio "
                              "użyty.");
    case jamExternalSignature:
        return QStringLiteral("Podpis poza programem: „Wyślij” zapisze metadane do podpisu - podpisz je (np. na ")
               + JpkEServicesPortal()
               + QStringLiteral(" podpisem zaufanym) i wskaż podpisany plik bez zamykania okna JPK_VAT.");
    case jamAuthData:
    // Both leave the switch for the authorisation data text below.
    case jamNone: break;
    }
    QString text = Format("Dane autoryzujące: NIP, imię, nazwisko i data urodzenia z danych firmy oraz kwota przychodu "
                          "z zeznania za %d r.",
                          CurrentRevenueYear());
    // A typed amount is not parsed here; a wrong one is reported by Save.
    if (!FRevenue->text().trimmed().isEmpty())
        return text + u'.';
    Money amount;
    QString source;
    // Shows what a blank field will mean. EditedSettings also writes year 0 for a blank revenue,
    // so the lookup must not see the amount still held in FSettings.
    TJpkSendSettings opening = FSettings;
    opening.RevenueYear = 0; // only the company's opening data count
    if (FRepository && FRepository->RevenueFor(opening, CurrentRevenueYear(), amount, source))
        return text + Format(" - pole puste: kwota z danych początkowych firmy (%s zł).",
                             TJpkSendSettings::FormatAmount(amount));
    return text + QStringLiteral(" - pole puste i brak kwoty w danych początkowych firmy: 0 zł.");
}

// Works from the current editors, not from FSettings, except for the note on the last save. Hidden
// editors keep their values.
void TJpkSendSettingsPanel::UpdateFields()
{
    const TJpkVatAuthMethod method = SelectedMethod();
    FHost->SetControlVisible(FCertificate, method == jamQualifiedSignature);
    FHost->SetControlVisible(FRevenue, method == jamAuthData);
    if (QLabel* caption = RevenueCaption())
        caption->setText(Format("Przychód z zeznania za %d r.:", CurrentRevenueYear()));
    QString text = kIntro + MethodText(method);
    if (FSettings.Stored)
        text += Format(" Zapisano %s%s.", DateTimeText(FSettings.ModifiedAt),
                       FSettings.ModifiedBy.isEmpty() ? QString()
                                                      : QStringLiteral(" (") + FSettings.ModifiedBy + u')');
    else
        text += QStringLiteral(" Dane wysyłki nie są jeszcze zapisane - „Wyślij” użyje danych autoryzujących.");
    FInfo->setText(text);
    SetTextColor(FInfo, ThemeTextColor());
}

void TJpkSendSettingsPanel::EditorChanged()
{
    if (!FLoading)
        UpdateFields();
}

// Fills `settings` from the editors without changing the panel. It starts from FSettings, so
// values that have no editor survive a save. After false, `settings` is only partly filled and
// must not be stored.
bool TJpkSendSettingsPanel::EditedSettings(TJpkSendSettings& settings, QString& error) const
{
    error.clear();
    settings = FSettings;
    settings.CompanyId = FCompany.Id;
    settings.AuthMethod = SelectedMethod();
    const int position = FCertificate->currentIndex();
    const int count = int(FCertificates.size());
    // Three cases: a listed certificate, no selection, or the extra item for an unavailable one.
    // With two certificates, index 1 takes the second thumbprint, -1 clears it, and 2 keeps
    // FMissingThumbprint.
    if (position >= 0 && position < count)
        settings.CertificateThumbprint = FCertificates[std::size_t(position)].Thumbprint;
    else if (position < 0)
        settings.CertificateThumbprint.clear();
    else
        settings.CertificateThumbprint = FMissingThumbprint;
    const QString revenue = FRevenue->text().trimmed();
    // Year 0 marks that no revenue was given; amount and year are set together below, only after
    // the text has been parsed.
    settings.RevenueYear = 0;
    settings.Revenue = Money();
    if (!revenue.isEmpty()) {
        Money amount;
        if (!TJpkSendSettings::TryParseAmount(revenue, amount)) {
            error = QStringLiteral("Podaj kwotę przychodu z zeznania (liczba nieujemna) albo zostaw pole puste.");
            return false;
        }
        settings.RevenueYear = CurrentRevenueYear();
        settings.Revenue = amount;
    }
    const int environment = FEnvironment->currentIndex();
    settings.Environment =
        environment >= 0 && environment < FEnvironments.size() ? FEnvironments[environment] : jgeProduction;
    return true;
}

bool TJpkSendSettingsPanel::Save()
{
    if (!FCanEdit || !FRepository) {
        DoStatus(QStringLiteral("Brak możliwości zmiany danych wysyłki - wymagane prawo zmian ustawień."), true);
        return false;
    }
    TJpkSendSettings settings;
    QString error;
    if (!EditedSettings(settings, error)) {
        DoStatus(error, true);
        // The revenue is checked whichever method is selected, so the faulty field may be hidden
        // and unable to take the focus.
        if (!FRevenue->isHidden())
            TAppCodeForm::FocusControl(FRevenue);
        return false;
    }
    try {
        // Only EJpkSendSettingsError is turned into a status message; other exceptions reach the
        // caller. FSettings is still unchanged at this point.
        FRepository->Save(settings, FUser.Login);
    } catch (const EJpkSendSettingsError& e) {
        DoStatus(e.Message(), true);
        return false;
    }
    // Has to precede UpdateFields, whose note on the last save reads FSettings.
    FSettings = settings;
    UpdateFields();
    DoStatus(QStringLiteral("Zapisano dane wysyłki JPK_VAT: ") + JpkVatAuthMethodText(settings.AuthMethod) + u'.', false);
    return true;
}

void TJpkSendSettingsPanel::DoStatus(const QString& text, bool isError)
{
    if (OnStatus)
        OnStatus(text, isError);
}

} // namespace vendaro
