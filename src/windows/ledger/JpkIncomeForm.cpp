/*
 * Creates income ledger files for a company's taxpayers, lists the stored ones and sends them to
 * the Ministry of Finance gateway. The year narrows FAllOwners to FOwners, which stands behind the
 * taxpayer list; CreateFile generates a file for the choice and stores it. The other actions work
 * on the focused grid row, looked up by id in FSubmissions. Sending prepares a job through
 * FSender, passes the exchange to FRunner and records the outcome, with RunAction turning the
 * expected errors into status text. An action that changed a file successfully reloads the list.
 * FUpdating silences the combo handlers while code sets the combos.
 */
#include "windows/ledger/JpkIncomeForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/users/User.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/widgets/AppWrapLayout.h"
#include "windows/jpkvat/JpkSendRunner.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/ledger/LedgerWindowParts.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <iterator>

namespace vendaro {

namespace {

const QString kCaption = QStringLiteral("Pliki JPK_PKPIR / JPK_EWP");
const QString kLogName = QStringLiteral("JPK_PKPIR / JPK_EWP");

// The position of the hidden id among FColumns. BuildColumns has to add that column first, as the
// search for the focused file and the return to a row both go through it.
enum TColumn { colId };

// The ways in the order of the list "Sposób:".
const TJpkVatAuthMethod kWays[] = {jamAuthData, jamQualifiedSignature, jamExternalSignature};
// The purposes in the order of the list "Cel:".
const TJpkIncomePurpose kPurposes[] = {jipFirst, jipCorrection, jipOnDemand};

// A finished upload says nothing yet about the file being accepted; the user learns that later
// through RefreshSelected.
QString SentText(const TJpkIncomeSubmission& s)
{
    return QStringLiteral("Wysłano plik ") + s.FileName + QStringLiteral(" - sprawdź stan za kilka minut.");
}

// A partner on some day of the year.
bool ActiveInYear(const TOwner& owner, int year)
{
    // A missing date leaves that side open, and one common day is enough. For 2026 a partner who
    // joined on 2026-12-31 counts, one who left on 2025-12-31 does not.
    return (!owner.JoinDate.isValid() || owner.JoinDate <= QDate(year, 12, 31))
           && (!owner.ExitDate.isValid() || owner.ExitDate >= QDate(year, 1, 1));
}

// Answers an empty path when the user cancels; the callers take that as a quiet end without a
// message.
QString DefaultFileSaver(QWidget* owner, const QString& suggestedName)
{
    QFileDialog dialog(owner, QStringLiteral("Zapisz plik"), QString(), QStringLiteral("Plik XML (*.xml)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Adds the extension when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(suggestedName);
    return RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
}

QString DefaultFileOpener(QWidget* owner)
{
    QFileDialog dialog(owner, QStringLiteral("Podpisane metadane InitUpload"), QString(),
                       QStringLiteral("Plik XML (*.xml)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Lets the user confirm only a file that exists, so the caller gets a path it can try to read.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
}

} // namespace

TfrmJpkIncome::TfrmJpkIncome(QWidget* owner, TLedgerRepository* ledger, const TXmlSchemaValidator* validator,
                             const TCompany& company, int year, const QString& login, IJpkTransportPtr transport)
    : TAppCodeForm(owner, kCaption), FLedger(ledger), FCompany(company), FLogin(login)
{
    // Checked before the first use of the pointer, as the repository below is built on the
    // ledger's connection.
    if (!ledger)
        throw EArgumentNilError(QStringLiteral("Okno plików JPK_PKPIR / JPK_EWP wymaga księgi przychodów i rozchodów."));
    setObjectName(QStringLiteral("frmJpkIncome"));
    setWindowTitle(kCaption);
    resize(1100, 640);
    FService = std::make_unique<TJpkIncomeService>(ledger, validator);
    FRepository = std::make_unique<TJpkIncomeRepository>(&ledger->Connection());
    FRepository->CreateSchema();
    // The sender gets a bare pointer to the repository, so the repository is made before it and
    // has to outlive it.
    FSender = std::make_unique<TJpkIncomeSender>(FRepository.get(), ledger, std::move(transport));
    FRunner = std::make_unique<TJpkSendRunner>(this, QStringLiteral("Wysyłka JPK"));
    FAllOwners = ledger->Owners().GetOwners(company.Id);
    // The actions reach the file dialogs and the question before sending only through these three
    // members, so another function put here replaces the dialog without a change in the actions.
    FileSaver = [this](const QString& name) { return DefaultFileSaver(this, name); };
    FileOpener = [this] { return DefaultFileOpener(this); };
    ConfirmFunc = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Wysyłka JPK"), true, QStringLiteral("Wyślij"));
    };
    SetTitle(kCaption, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));

    const int startYear = std::max(year, kFirstYear);
    // Both groups have to exist before SetSelection and LoadSubmissions run: filling the taxpayers
    // may switch the way of sending in the lower group, and UpdateButtons touches buttons of both
    // groups.
    BuildNewFileGroup();
    FView = AddGrid("grdFiles", Body(), 220);
    Body()->SetControlStretch(FView, 1);
    BuildColumns();
    BuildSendingGroup();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // In a dialog Enter presses an auto-default button, so without this Enter in an amount or a
    // list could create or send a file. It runs after the last button is added, to reach them all.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // The first item added to an empty combo becomes the current one and signals a change, which
    // would run YearChanged too early.
    FUpdating = true;
    QStringList years;
    // Item i has to be the year kFirstYear + i, because Year and SetSelection calculate with it.
    // The list ends with the present year or with startYear, whichever is later, so the opening
    // year is found in it.
    for (int y = kFirstYear; y <= std::max(Clock::Today().year(), startYear); ++y)
        years << QString::number(y);
    FYear->addItems(years);
    FEnvironment->setCurrentIndex(0);
    FUpdating = false;
    // The taxpayer list and the first way follow the partners of the year.
    SetSelection(0, startYear, 1, 12, jipFirst);
    // SetSelection keeps the handler of the way silent, so the fitting panel is shown by this
    // direct call.
    WayChanged();
    LoadSubmissions(0);
    // The window starts without any right; Execute grants them once it is built. Code that creates
    // the window itself has to call SetCanSend and SetRights, or creating, sending and deleting
    // stay refused.
    SetCanSend(false);
    SetRights(false, false);
    ApplyWindowScale(this);
}

TfrmJpkIncome::~TfrmJpkIncome()
{
    // The sender first: it wipes the keys of packages waiting for a signature.
    FSender.reset();
    FRepository.reset();
    FService.reset();
}

void TfrmJpkIncome::Execute(TLedgerRepository* ledger, const TXmlSchemaValidator* validator, const TCompany& company,
                            int year, const QString& login, bool canEdit, bool canDelete, bool canSend)
{
    TfrmJpkIncome form(AppMainWindow(), ledger, validator, company, year, login);
    form.SetCanSend(canSend);
    form.SetRights(canEdit, canDelete);
    RunModal(form);
}

// Makes a row for panels and buttons that were created without a group. Adding them to the row's
// layout gives them their parent, and with it their owner.
QWidget* TfrmJpkIncome::WrapRow(const char* name, TAppGroup* parent)
{
    auto* row = new QWidget(this);
    row->setObjectName(QString::fromLatin1(name));
    new TWrapLayout(row);
    AddItem(parent, row, QString(), ahClient);
    // The row wraps to the window's width instead of widening the window to one line.
    row->setSizePolicy(QSizePolicy::Ignored, row->sizePolicy().verticalPolicy());
    return row;
}

void TfrmJpkIncome::BuildNewFileGroup()
{
    TAppGroup* group = AddGroup("grpNewFile", Body(), QStringLiteral("Nowy plik"));
    QWidget* row = WrapRow("pnlNewFile", group);
    // A caption and its combo share one panel, so they move to the next line together when the row
    // wraps.
    const auto field = [&](const char* panelName, const char* name, const QString& caption, const QStringList& items,
                           int width) {
        TAppGroup* panel = AddPanel(panelName, nullptr, ldHorizontal);
        QComboBox* combo = AddCombo(name, panel, caption, items, width);
        row->layout()->addWidget(panel);
        return combo;
    };
    QStringList months;
    // Item 0 is January, so month 3 stands at index 2 as "03 - " and its name. CreateFile adds the
    // 1 back.
    for (int m = 1; m <= 12; ++m)
        months << Format("%.2d - %s", m, PolishMonthName(m));
    FOwner = field("pnlOwner", "cbOwner", QStringLiteral("Podatnik:"), {}, 240);
    FYear = field("pnlYear", "cbYear", QStringLiteral("Rok:"), {}, 80);
    FFromMonth = field("pnlFrom", "cbFromMonth", QStringLiteral("Od:"), months, 150);
    FToMonth = field("pnlTo", "cbToMonth", QStringLiteral("Do:"), months, 150);
    QStringList purposes;
    for (TJpkIncomePurpose purpose : kPurposes)
        purposes << JpkIncomePurposeCaption(purpose);
    FPurpose = field("pnlPurpose", "cbPurpose", QStringLiteral("Cel:"), purposes, 180);
    FCreateButton = AddButton("btnCreate", nullptr, QStringLiteral("Utwórz plik"), aiAdd, [this] { CreateFile(); });
    row->layout()->addWidget(FCreateButton);
    FInfo = AddLabel("lblInfo", group,
                     QStringLiteral("Przekazanie roczne: cały rok, w terminie zeznania (pierwszy raz za 2026 r. "
                                    "podatnicy składający JPK_V7M, pozostali za 2027 r.). Na żądanie organu - okres z "
                                    "wezwania. Wspólnik spółki składa plik z księgą całej spółki."),
                     true);
    // The two handlers react to the user's choice only; code that sets these combos under
    // FUpdating calls the follow-up steps itself.
    connect(FYear, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            YearChanged();
    });
    connect(FOwner, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            OwnerChanged();
    });
}

void TfrmJpkIncome::BuildColumns()
{
    PrepareLedgerWindowGrid(FView, QStringLiteral("Brak plików JPK_PKPIR / JPK_EWP firmy."), [] {});
    // The nine columns keep their widths and scroll sideways.
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        table->SetColumnAutoWidth(false);
    FColumns.Add(QStringLiteral("Id"), &TJpkIncomeSubmission::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Plik"), &TJpkIncomeSubmission::FileName, 260);
    FColumns.Add(QStringLiteral("Okres od"), &TJpkIncomeSubmission::DateFrom, 80);
    FColumns.Add(QStringLiteral("Okres do"), &TJpkIncomeSubmission::DateTo, 80);
    FColumns.Add(QStringLiteral("Cel"), gvtString, 150,
                 [](const TJpkIncomeSubmission& s) { return QVariant(JpkIncomePurposeCaption(s.Purpose)); });
    FColumns.Add(QStringLiteral("Podatnik"), gvtString, 160,
                 [this](const TJpkIncomeSubmission& s) { return QVariant(TaxpayerText(s)); });
    // Wide enough for the whole date and time.
    FColumns.Add(QStringLiteral("Utworzono"), &TJpkIncomeSubmission::CreatedAt, 125);
    FColumns.Add(QStringLiteral("Stan"), gvtString, 220,
                 [](const TJpkIncomeSubmission& s) { return QVariant(s.StateText()); });
    FColumns.Add(QStringLiteral("Numer referencyjny"), &TJpkIncomeSubmission::ReferenceNumber, 230);
    FColumns.CreateColumns(FView);
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
}

void TfrmJpkIncome::BuildSendingGroup()
{
    TAppGroup* group = AddGroup("grpSending", Body(), QStringLiteral("Wysyłka do Ministerstwa Finansów"));
    QWidget* fields = WrapRow("pnlSendFields", group);
    // Each field gets a panel of its own, which lets WayChanged hide the caption together with the
    // editor.
    const auto panel = [&](const char* name) {
        TAppGroup* p = AddPanel(name, nullptr, ldHorizontal);
        fields->layout()->addWidget(p);
        return p;
    };
    FEnvironment = AddCombo("cbEnvironment", panel("pnlEnvironment"), QStringLiteral("Środowisko:"),
                            {QStringLiteral("testowe"), QStringLiteral("produkcyjne")}, 120);
    QStringList ways;
    for (TJpkVatAuthMethod way : kWays)
        ways << JpkVatAuthMethodText(way);
    FAuthMethod = AddCombo("cbAuthMethod", panel("pnlAuthMethod"), QStringLiteral("Sposób:"), ways, 230);
    // At least 230, and as wide as its longest way, so that no caption is cut.
    int widest = 0;
    for (const QString& way : ways)
        widest = std::max(widest, FAuthMethod->fontMetrics().horizontalAdvance(way));
    // Measured in the combo's own font. A longest text of 150 gives 190, so 230 stays; one of 220
    // gives 260.
    SetDesignFixedWidth(FAuthMethod, std::max(230, widest + 40));
    FAmountPanel = panel("pnlAmount");
    FAmount = AddNumber("edAmount", FAmountPanel, QStringLiteral("Przychód z zeznania sprzed 2 lat:"), 2, 130);
    FCertificatePanel = panel("pnlCertificate");
    FCertificate = AddCombo("cbCertificate", FCertificatePanel, QStringLiteral("Certyfikat:"), {}, 320);
    connect(FAuthMethod, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            WayChanged();
    });

    QWidget* buttons = WrapRow("pnlSendButtons", group);
    const auto button = [&](const char* name, const QString& caption, TAppIcon icon, TClick click) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, std::move(click));
        buttons->layout()->addWidget(b);
        return b;
    };
    // These four share the right to send and are switched together in UpdateButtons. The buttons
    // below that save or preview stay out of the list, as they only read the stored file. Operands
    // of << are evaluated from left to right since C++17, which also sets the order of the buttons
    // on the row.
    FSendButtons << button("btnSend", QStringLiteral("Wyślij"), aiServer, [this] { SendSelected(); })
                 << button("btnExportUnsigned", QStringLiteral("Metadane do podpisu..."), aiSave,
                           [this] { ExportUnsigned(); })
                 << button("btnSendSigned", QStringLiteral("Wyślij podpisany..."), aiServer, [this] { SendSigned(); })
                 << button("btnRefresh", QStringLiteral("Sprawdź stan"), aiVerify, [this] { RefreshSelected(); });
    button("btnSaveXml", QStringLiteral("Zapisz XML..."), aiSave, [this] { SaveSelectedXml(); });
    button("btnSaveUpo", QStringLiteral("Zapisz UPO..."), aiSave, [this] { SaveSelectedUpo(); });
    button("btnPreview", QStringLiteral("Podgląd"), aiSearch, [this] { PreviewSelected(); });
    button("btnPreviewUpo", QStringLiteral("Podgląd UPO"), aiSearch, [this] { PreviewSelectedUpo(); });
    FDeleteButton = button("btnDelete", QStringLiteral("Usuń"), aiDelete, [this] { ConfirmDeleteSelected(); });
}

// The index counts from kFirstYear, so index 2 is the third year of the list; a combo without a
// choice counts as index 0.
int TfrmJpkIncome::Year() const { return kFirstYear + std::max(0, FYear->currentIndex()); }

TJpkEnvironment TfrmJpkIncome::Environment() const
{
    // Only the second item means production. No choice at all falls back to the test environment,
    // so a real filing takes a deliberate selection.
    return FEnvironment->currentIndex() == 1 ? jgeProduction : jgeTest;
}

TJpkVatAuthMethod TfrmJpkIncome::AuthMethod() const
{
    const int index = FAuthMethod->currentIndex();
    // The index is checked before it reaches the array, as a combo without a choice gives -1.
    return index >= 0 && index < int(std::size(kWays)) ? kWays[index] : jamAuthData;
}

void TfrmJpkIncome::SetAuthMethod(TJpkVatAuthMethod method)
{
    // A way that is not on the list leaves the present choice alone.
    const auto found = std::find(std::begin(kWays), std::end(kWays), method);
    if (found != std::end(kWays))
        FAuthMethod->setCurrentIndex(int(found - std::begin(kWays)));
}

bool TfrmJpkIncome::IsBusy() const { return FRunner->IsBusy(); }

// Sets the whole choice for a new file in one go, with the handlers silent, and then lets
// OwnerChanged run once. The year comes first because FillOwners reads it back from the combo. The
// year list has to be filled already, since its length gives the upper limit of the year. Months
// outside the range move to the nearest end: 0 becomes January and 15 December.
void TfrmJpkIncome::SetSelection(int ownerIndex, int year, int monthFrom, int monthTo, TJpkIncomePurpose purpose)
{
    FUpdating = true;
    FYear->setCurrentIndex(std::clamp(year - kFirstYear, 0, FYear->count() - 1));
    FillOwners();
    // An index outside the list leaves no taxpayer chosen, and CreateFile then asks for one.
    FOwner->setCurrentIndex(ownerIndex >= 0 && ownerIndex < FOwner->count() ? ownerIndex : -1);
    FFromMonth->setCurrentIndex(std::clamp(monthFrom, 1, 12) - 1);
    FToMonth->setCurrentIndex(std::clamp(monthTo, 1, 12) - 1);
    const auto found = std::find(std::begin(kPurposes), std::end(kPurposes), purpose);
    FPurpose->setCurrentIndex(found != std::end(kPurposes) ? int(found - std::begin(kPurposes)) : 0);
    FUpdating = false;
    OwnerChanged();
}

QString TfrmJpkIncome::PartnershipText() const { return FCompany.ShortName + QStringLiteral(" (spółka)"); }

void TfrmJpkIncome::FillOwners()
{
    // The service files for the company while two or more owners are
    // partners together in the period: the list offers what it will do for
    // the year, the partnership as one item standing for its first partner.
    const int year = Year();
    const bool partnership = JpkIncomePartnersTogether(FAllOwners, QDate(year, 1, 1), QDate(year, 12, 31));
    // Remembered by id before the list is cleared, because the same index may mean another person
    // in the new year.
    const int chosenId = FOwner->currentIndex() >= 0 && FOwner->currentIndex() < FOwners.size()
                             ? FOwners[FOwner->currentIndex()].Id
                             : 0;
    FOwners.clear();
    // With a partnership only the first active partner gets in. Partners A, B and C, all active in
    // the year, leave A in FOwners, shown under the company's name; the file is then created with
    // A's id.
    for (const TOwner& owner : FAllOwners)
        if (ActiveInYear(owner, year) && (!partnership || FOwners.isEmpty()))
            FOwners.append(owner);
    // Restored rather than simply cleared: SetSelection calls this with the flag already raised,
    // and its later settings of the combos still need the silence.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    FOwner->clear();
    for (const TOwner& owner : FOwners)
        FOwner->addItem(partnership ? PartnershipText() : owner.DisplayName());
    // The first taxpayer is taken unless the one chosen before is still on the list; an empty list
    // gives -1.
    int index = FOwners.isEmpty() ? -1 : 0;
    for (int i = 0; i < FOwners.size(); ++i)
        if (FOwners[i].Id == chosenId)
            index = i;
    FOwner->setCurrentIndex(index);
    FUpdating = wasUpdating;
    // The way is switched only when the year crosses between a partnership and a single taxpayer.
    // Between two years of the same kind the user's own choice of way stays.
    if (partnership != FIsPartnership) {
        FIsPartnership = partnership;
        // A partnership files with a signature: authorisation data are a person's.
        SetAuthMethod(partnership ? jamQualifiedSignature : jamAuthData);
    }
}

// FillOwners changes the taxpayer silently, so the amount is refreshed by hand afterwards.
// WayChanged comes last, when the way that suits the new list is already set.
void TfrmJpkIncome::YearChanged()
{
    FillOwners();
    OwnerChanged();
    WayChanged();
}

void TfrmJpkIncome::OwnerChanged()
{
    const int index = FOwner->currentIndex();
    if (index < 0 || index >= FOwners.size())
        return;
    // Replaces whatever was typed for the previous taxpayer with the stored amount of this one.
    // For a partnership that is its first partner.
    FAmount->SetValue(FSender->DefaultAuthData(FOwners[index].Id, Clock::Today()).Amount);
}

void TfrmJpkIncome::WayChanged()
{
    const TJpkVatAuthMethod way = AuthMethod();
    FAmountPanel->setVisible(way == jamAuthData);
    FCertificatePanel->setVisible(way == jamQualifiedSignature);
    // The certificates are read when this way is first needed, so a user who sends with
    // authorisation data does not wait for them.
    if (way == jamQualifiedSignature)
        LoadCertificates();
}

void TfrmJpkIncome::LoadCertificates()
{
    if (FCertificatesLoaded)
        return;
    // Raised before the reading, so a folder that cannot be read is tried once in the life of the
    // window and not at each change of way.
    FCertificatesLoaded = true;
    FCertificate->clear();
    FCertificates.clear();
    try {
        FCertificates = CurrentStoreCertificates(false);
    } catch (const Exception& e) {
        // FCertificates and the combo run in parallel, and SendSelected uses the combo's index in
        // both. After a failure both are empty, and sending ends with a prompt instead of a
        // signature.
        FCertificates.clear();
        SetStatus(QStringLiteral("Nie odczytano certyfikatów z folderu certyfikatów programu: ") + e.Message(), true);
        return;
    }
    for (const TKsefCertificateInfo& certificate : FCertificates)
        FCertificate->addItem(CertificateDescription(certificate));
    // A single certificate is the one to use; else the last one used, if any.
    FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, FCertificates.size() == 1 ? 0 : -1));
}

// Decided by the file's own period and not by the year chosen above, so a row keeps its taxpayer
// while the user changes the choice for a new file. An owner who is no longer known gives an empty
// text.
QString TfrmJpkIncome::TaxpayerText(const TJpkIncomeSubmission& s) const
{
    if (JpkIncomePartnersTogether(FAllOwners, s.DateFrom, s.DateTo))
        return PartnershipText();
    for (const TOwner& owner : FAllOwners)
        if (owner.Id == s.OwnerId)
            return owner.DisplayName();
    return QString();
}

void TfrmJpkIncome::LoadSubmissions(int focusId)
{
    // With 0 the focus stays where it is. The id has to be read now, because SelectedSubmission
    // searches the list that is replaced just below.
    if (focusId == 0)
        focusId = SelectedSubmission().Id;
    FSubmissions = FRepository->GetSubmissions(FCompany.Id, 0);
    TAppGridTable* table = TAppGridTable::Find(FView);
    if (table)
        table->BeginUpdate();
    // The grid may come without a table helper; the list is filled either way, and the helper only
    // wraps the filling in one update.
    FColumns.FillList(FView, FSubmissions);
    if (table)
        table->EndUpdate();
    // The wanted file may be gone. After a deletion the remembered id is the deleted one, it is
    // not found here, and the focus goes to the first row; an empty list gets no focus.
    const auto kept = std::find_if(FSubmissions.begin(), FSubmissions.end(),
                                   [focusId](const TJpkIncomeSubmission& s) { return s.Id == focusId; });
    if (kept != FSubmissions.end())
        GridLocateInteger(FView, focusId, FColumns.Number(colId));
    else if (!FSubmissions.isEmpty())
        GridFocusRecord(FView, 0);
    UpdateButtons();
}

// Gives back a copy, so an action can go on using the file after LoadSubmissions has replaced the
// list. An Id of 0 in the answer means that no file is selected, and callers have to test it
// first.
TJpkIncomeSubmission TfrmJpkIncome::SelectedSubmission() const
{
    const int id = GridFocusedInteger(FView, FColumns.Number(colId));
    for (const TJpkIncomeSubmission& s : FSubmissions)
        if (id != 0 && s.Id == id)
            return s;
    return TJpkIncomeSubmission();
}

void TfrmJpkIncome::SetCanSend(bool canSend)
{
    FCanSend = canSend;
    UpdateButtons();
}

void TfrmJpkIncome::SetRights(bool canEdit, bool canDelete)
{
    FCanEdit = canEdit;
    FCanDelete = canDelete;
    UpdateButtons();
}

void TfrmJpkIncome::UpdateButtons()
{
    for (QPushButton* b : FSendButtons) {
        b->setEnabled(FCanSend);
        // A disabled button explains in its tooltip which permission is lacking.
        b->setToolTip(FCanSend ? QString() : PermissionDeniedMessage(upSend));
    }
    FCreateButton->setEnabled(FCanEdit);
    FCreateButton->setToolTip(FCanEdit ? QString() : PermissionDeniedMessage(upEdit));
    FDeleteButton->setEnabled(FCanDelete);
    FDeleteButton->setToolTip(FCanDelete ? QString() : PermissionDeniedMessage(upDelete));
}

// Runs an action and reports the listed errors on the status line, answering false. Other
// exceptions pass through, which RunSend relies on to tell an interrupted upload from a failed
// one. The success text appears only after the action has returned; an empty one leaves the status
// line for the caller to fill.
bool TfrmJpkIncome::RunAction(const std::function<void()>& action, const QString& successText)
{
    try {
        action();
    } catch (const EJpkIncomeSendError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EJpkIncomeSubmissionError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EJpkGatewayError& e) {
        SetStatus(QStringLiteral("Bramka MF: ") + e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EKsefCertificate& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    if (!successText.isEmpty())
        SetStatus(successText, false);
    return true;
}

// The buttons are disabled without the right, yet the actions can also be called directly, so they
// ask again here and show the refusal.
bool TfrmJpkIncome::CheckRight(bool held, TUserPermission level)
{
    if (held)
        return true;
    SetStatus(PermissionDeniedMessage(level), true);
    return false;
}

bool TfrmJpkIncome::CheckSendRight() { return CheckRight(FCanSend, upSend); }

bool TfrmJpkIncome::WriteFile(const QString& path, const QString& text)
{
    QString error;
    if (WriteUtf8TextFile(path, text, error))
        return true;
    SetStatus(error, true);
    return false;
}

bool TfrmJpkIncome::CreateFile()
{
    if (!CheckRight(FCanEdit, upEdit))
        return false;
    const int index = FOwner->currentIndex();
    if (index < 0 || index >= FOwners.size()) {
        SetStatus(QStringLiteral("Wybierz podatnika (właściciela)."), true);
        return false;
    }
    const TOwner owner = FOwners[index];
    // The limits 0 and 2 are the ends of kPurposes; a combo without a choice gives the first
    // purpose. A fourth purpose needs a new upper limit.
    const TJpkIncomePurpose purpose = kPurposes[std::clamp(FPurpose->currentIndex(), 0, 2)];
    FLastFile = FService->Generate(FCompany.Id, owner.Id, Year(), FFromMonth->currentIndex() + 1,
                                   FToMonth->currentIndex() + 1, purpose);
    const QString warnings = FLastFile.Warnings.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" Uwaga: ") + FLastFile.Warnings.join(u' ');
    // A file that failed its check is not stored, so the list never offers it for sending. Its
    // warnings follow the error in the same message.
    if (!FLastFile.IsValid()) {
        SetStatus(FLastFile.Error + warnings, true);
        return false;
    }
    TJpkIncomeSubmission stored;
    if (!RunAction([&] { stored = FSender->Save(FLastFile, FCompany.Id, owner.Id, FLogin); }, QString()))
        return false;
    // The new file gets the focus, so the sending buttons act on it at once. The status comes
    // after the reload and is highlighted when there are warnings, although the file is stored and
    // the answer is true.
    LoadSubmissions(stored.Id);
    SetStatus(Format("Utworzono plik %s (%s, zgodny ze schematem %s).%s", stored.FileName,
                     JpkIncomePurposeCaption(stored.Purpose),
                     stored.SchemaCode.isEmpty() ? QStringLiteral("-") : stored.SchemaCode, warnings),
              !warnings.isEmpty());
    return true;
}

// The common path of the three ways of sending; they differ only in how prepare builds the job.
// Preparing, uploading and recording form one action, so an expected error in any of them reaches
// the status line and ends the rest. An interruption arrives as EAbort and gets its own message.
bool TfrmJpkIncome::RunSend(const TJpkIncomeSubmission& file, const std::function<TJpkIncomeSendJob()>& prepare)
{
    try {
        const bool sent = RunAction(
            [&] {
                TJpkIncomeSendJob job = prepare();
                // Handed over at each exchange, so a value set after the window was built still
                // counts.
                FRunner->ProgressShown = ProgressShown;
                FRunner->Send(
                    job, file.FileName, &TJpkIncomeSender::ExchangeSend,
                    [&](const QString& reference) { FSender->RecordSending(job, reference); },
                    [&] { FSender->AbandonSend(job); }, kLogName);
                // Runs once Send has returned normally; an exception skips it. The job lives in
                // this lambda and the callbacks refer to it, so Send has to be over with all of
                // them before it returns.
                FSender->RecordSend(job);
            },
            SentText(file));
        if (!sent)
            return false;
    } catch (const EAbort&) {
        SetStatus(Format("Wysyłkę pliku %s przerwano - plik nie został wysłany.", file.FileName), true);
        return false;
    }
    LoadSubmissions(file.Id);
    return true;
}

bool TfrmJpkIncome::SendSelected()
{
    if (!CheckSendRight())
        return false;
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0) {
        SetStatus(QStringLiteral("Zaznacz plik do wysłania."), true);
        return false;
    }
    const TJpkVatAuthMethod way = AuthMethod();
    // Nothing to ask before a way that sends nothing from here.
    if (way == jamExternalSignature) {
        SetStatus(QStringLiteral("Podpis poza programem: zapisz metadane do podpisu, a po podpisaniu wyślij podpisany "
                                 "plik."),
                  true);
        return false;
    }
    // Taken once before the question, so the environment the user confirms is the one the job is
    // prepared for.
    const TJpkEnvironment environment = Environment();
    if (environment == jgeProduction
        && !ConfirmFunc(Format("Wysłać plik %s do Ministerstwa Finansów (środowisko produkcyjne)?", file.FileName)))
        return false;
    if (way == jamAuthData) {
        // Read at the click. The other data come from the owner of the stored file, not from the
        // taxpayer chosen above for a new one, and only the amount is replaced by what the editor
        // shows.
        const Money amount = FAmount->Value();
        return RunSend(file, [&] {
            TJpkAuthData auth = FSender->DefaultAuthData(file.OwnerId, Clock::Today());
            auth.Amount = amount;
            return FSender->PrepareSendWithAuthData(file.Id, environment, auth, FLogin);
        });
    }
    const int index = FCertificate->currentIndex();
    // Catches both an empty certificate list and a list without a choice; the prompt gets the
    // number of certificates to tell the two apart.
    if (index < 0 || index >= int(FCertificates.size())) {
        SetStatus(CertificatePrompt(int(FCertificates.size())), true);
        return false;
    }
    const QString thumbprint = FCertificates[std::size_t(index)].Thumbprint;
    return RunSend(file, [&] {
        // The key's password is asked here, on the window's thread; only the upload goes to the worker.
        IKsefSignerPtr signer = std::make_shared<TKsefStoreSigner>(thumbprint);
        // Reached only when the signer could be made, so a certificate whose key did not open is
        // not remembered as the last one used.
        RememberLastCertificate(thumbprint);
        return FSender->PrepareSendWithSignature(file.Id, environment, signer, FLogin);
    });
}

// Writes the metadata for signing outside the program; an empty path asks the user for one. The
// package's keys stay with FSender, so SendSigned has to follow in this same window: closing it
// wipes them and the signed metadata can no longer be used.
bool TfrmJpkIncome::ExportUnsigned(const QString& path)
{
    if (!CheckSendRight())
        return false;
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0)
        return false;
    QString metadata;
    if (!RunAction([&] { metadata = FSender->PrepareExternalSignature(file.Id, Environment()); }, QString()))
        return false;
    // Only the last extension is cut, so "a.b.xml" is offered as "a.b_InitUpload.xml".
    const QString target =
        path.isEmpty() ? FileSaver(QFileInfo(file.FileName).completeBaseName() + QStringLiteral("_InitUpload.xml"))
                       : path;
    if (target.isEmpty() || !WriteFile(target, metadata))
        return false;
    SetStatus(QStringLiteral("Metadane zapisane: ") + QDir::toNativeSeparators(target) + QStringLiteral(" - podpisz je na ")
                  + JpkEServicesPortal() + QStringLiteral(" („Podpisz dokument elektronicznie”, podpis ")
                  + QStringLiteral("zaufany albo kwalifikowany) i wyślij podpisany plik bez zamykania okna."),
              false);
    return true;
}

// The file focused now has to be the one whose metadata were exported, because its id leads the
// sender to the waiting package. An empty path opens the file dialog, and cancelling that ends the
// action without a message.
bool TfrmJpkIncome::SendSigned(const QString& path)
{
    if (!CheckSendRight())
        return false;
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0)
        return false;
    const QString source = path.isEmpty() ? FileOpener() : path;
    if (source.isEmpty())
        return false;
    QString text;
    QString error;
    // Read before RunSend, so an unreadable file stops here and no job is prepared.
    if (!ReadSignedMetadataFile(source, text, error)) {
        SetStatus(error, true);
        return false;
    }
    const TJpkEnvironment environment = Environment();
    return RunSend(file, [&] { return FSender->PrepareSendExternallySigned(file.Id, environment, text, FLogin); });
}

bool TfrmJpkIncome::RefreshSelected()
{
    if (!CheckSendRight())
        return false;
    const TJpkIncomeSubmission file = SelectedSubmission();
    // A status can be asked for only after a sending, so a stored but unsent file is turned away
    // with the same message as no selection.
    if (file.Id == 0 || !file.IsSent()) {
        SetStatus(QStringLiteral("Zaznacz wysłany plik."), true);
        return false;
    }
    TJpkIncomeSubmission refreshed;
    // Prepared and recorded on this thread, with only the exchange given to the runner. The record
    // returns the updated file, which supplies the row to focus and the state to show.
    const bool done = RunAction(
        [&] {
            TJpkIncomeStatusJob job = FSender->PrepareStatus(file.Id);
            FRunner->ProgressShown = ProgressShown;
            FRunner->Run(Format("Sprawdzanie stanu pliku %s...", file.FileName),
                         [&](const std::atomic_bool&) { TJpkIncomeSender::ExchangeStatus(job); });
            refreshed = FSender->RecordStatus(job);
        },
        QString());
    if (!done)
        return false;
    LoadSubmissions(refreshed.Id);
    // A rejected file is highlighted like an error, but the answer stays true because the check
    // itself succeeded.
    SetStatus(refreshed.FileName + QStringLiteral(": ") + refreshed.StateText(), refreshed.IsRejected());
    return true;
}

bool TfrmJpkIncome::SaveSelectedXml(const QString& path)
{
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0)
        return false;
    const QString target = path.isEmpty() ? FileSaver(file.FileName) : path;
    // Writes the stored text as it is; nothing is generated anew, so later changes in the ledger
    // do not reach the saved file.
    if (target.isEmpty() || !WriteFile(target, file.Xml))
        return false;
    SetStatus(QStringLiteral("Zapisano ") + QDir::toNativeSeparators(target) + u'.', false);
    return true;
}

bool TfrmJpkIncome::SaveSelectedUpo(const QString& path)
{
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0)
        return false;
    // The confirmation belongs to the stored file and is missing until a status check has brought
    // it, hence the hint to check the state.
    if (file.Upo.isEmpty()) {
        SetStatus(QStringLiteral("Plik nie ma jeszcze UPO - sprawdź stan wysyłki."), true);
        return false;
    }
    const QString target = path.isEmpty() ? FileSaver(QStringLiteral("UPO_") + file.FileName) : path;
    if (target.isEmpty() || !WriteFile(target, file.Upo))
        return false;
    SetStatus(QStringLiteral("Zapisano UPO: ") + QDir::toNativeSeparators(target) + u'.', false);
    return true;
}

bool TfrmJpkIncome::PreviewSelected()
{
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik na liście."), true);
        return false;
    }
    // Shown from the stored text, so the preview needs neither a sending nor a saved copy on disk.
    return PreviewOfficialVisualization(file.FileName, file.Xml, file.FileName);
}

bool TfrmJpkIncome::PreviewSelectedUpo()
{
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik na liście."), true);
        return false;
    }
    if (file.Upo.isEmpty()) {
        SetStatus(QStringLiteral("Wybrany plik nie ma UPO - sprawdź jego stan."), true);
        return false;
    }
    return ShowUpoDocument(QStringLiteral("UPO - ") + file.FileName, file.Upo, file.FileName);
}

// Asks first and leaves the work to DeleteSelected, which reads the selection and checks the right
// again and can therefore also be called without the question.
bool TfrmJpkIncome::ConfirmDeleteSelected()
{
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0 || !CheckRight(FCanDelete, upDelete))
        return false;
    if (!AskConfirmation(Format("Usunąć niewysłany plik %s?", file.FileName), QStringLiteral("Pliki JPK"), false,
                         QStringLiteral("Usuń")))
        return false;
    return DeleteSelected();
}

bool TfrmJpkIncome::DeleteSelected()
{
    if (!CheckRight(FCanDelete, upDelete))
        return false;
    const TJpkIncomeSubmission file = SelectedSubmission();
    if (file.Id == 0)
        return false;
    // A refusal by the repository comes as an exception. RunAction shows it, and the list keeps
    // its row and focus because the reload below is skipped.
    if (!RunAction([&] { FRepository->Delete(file.Id); }, QStringLiteral("Usunięto plik ") + file.FileName + u'.'))
        return false;
    LoadSubmissions(0);
    return true;
}

} // namespace vendaro
