/*
 * Builds the modal window for one owner's annual PIT return and keeps its controls, the loaded
 * record and the list of generated files in step. A choice in either combo goes through
 * ComboChanged to SelectOwner, which loads FData, shows it with ShowData and then fills the file
 * grid through RefreshFiles. ReadControls is the way back from the edits into FData. FLoaded says
 * whether FData holds a real return, and FLoading mutes the combo and grid handlers while code
 * moves their selection. The layout must be built before anything is selected, because the later
 * steps use its controls without null checks.
 */
#include "windows/pitreturns/PitReturnForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pitreturns/PitReturnService.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/pitreturns/ReturnWindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <algorithm>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zeznanie roczne PIT");

// Position of the hidden Id column in FColumns. It is 0 because BuildSendTab adds that column
// first, so the two must change together.
enum TFileColumn { fcId };

} // namespace

// The steps depend on their order: owners are read before the layout, which fills the owner combo
// from them, and the combos are connected after that, so filling them does not start a load.
// FService is still null during the first SelectOwner, which leaves the file list empty until
// SetService supplies one.
TfrmPitReturn::TfrmPitReturn(QWidget* owner, TPitReturnRepository* repository, TXmlSchemaValidator* validator,
                             const TCompany& company, int year, const QString& login, bool canEdit)
    : TAppCodeForm(owner, kTitle), FRepository(repository), FValidator(validator), FCompany(company), FLogin(login),
      FCanEdit(canEdit)
{
    // Tested before the body uses the repository to read the owners. The validator gets no such
    // test because null is allowed for it.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zeznania PIT wymaga repozytorium zeznań PIT."));
    setObjectName(QStringLiteral("frmPitReturn"));
    setWindowTitle(kTitle);
    SetTitle(kTitle, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));
    // The three collaborators get their defaults here, so a caller can replace them once the
    // window is constructed. The first two lambdas hold a pointer to this window and must not
    // outlive it.
    FileSaver = [this](const QString& name, const QString& filter) { return AskReturnFilePath(this, QStringLiteral("Zapisz plik zeznania"), name, filter); };
    PrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    ConfirmFunc = [](const QString& question) { return AskConfirmation(question, kTitle, false); };
    resize(1040, 660);

    // Read once for the window's lifetime. The combo index is used directly as an index into this
    // list, so its order and size must stay as they are after the layout is built.
    FOwners = FRepository->Advances().Ledger().Owners().GetOwners(FCompany.Id);
    FFirstYear = kFirstYear;
    BuildLayout(year);
    FPartnership->setVisible(false);
    connect(FOwner, &QComboBox::currentIndexChanged, this, &TfrmPitReturn::ComboChanged);
    connect(FYear, &QComboBox::currentIndexChanged, this, &TfrmPitReturn::ComboChanged);

    const int current = Clock::Today().year();
    // Opens on the year before the working year, since a return is filed for a year that has
    // ended, but not before kFirstYear. With today in 2027, a working year of 2027 gives 2026,
    // 2030 is first cut to 2027 and also gives 2026, and 2025 gives 2024, which is raised to 2025.
    SelectOwner(0, std::max(kFirstYear, std::min(year, current) - 1));
    ApplyWindowScale(this);
}

TfrmPitReturn::~TfrmPitReturn() = default;

// The form lives on the stack, so it is destroyed when the modal loop returns. The service is set
// before the loop starts, which loads the file list, and the sending right then updates the
// buttons, so the window opens in its final state.
void TfrmPitReturn::Execute(TPitReturnRepository* repository, TXmlSchemaValidator* validator, const TCompany& company,
                            int year, const QString& login, bool canEdit, TPitReturnService* service, bool canSend)
{
    TfrmPitReturn form(nullptr, repository, validator, company, year, login, canEdit);
    form.SetService(service);
    form.SetCanSend(canSend);
    RunModal(form);
}

// Creates the controls that ShowData, RefreshFiles and UpdateButtons use, so it has to run once
// before any of them.
void TfrmPitReturn::BuildLayout(int year)
{
    // The rows of this window wrap onto further lines when the window is narrow (150 %).
    auto* topRow = new TReturnWrapRow(this, "pnlTop");
    TWrapLayout* topWrap = topRow->Layout();
    TAppGroup* top = AddPanel("pnlLists", nullptr, ldHorizontal);
    QStringList owners;
    // The names go in the same order as FOwners, so combo index n stands for FOwners[n].
    for (const TOwner& o : std::as_const(FOwners))
        owners << o.DisplayName();
    FOwner = AddCombo("cbOwner", top, QStringLiteral("Podatnik:"), owners, 260);
    QStringList years;
    // The list runs without gaps from FFirstYear, so a year is FFirstYear plus its index, and
    // ComboChanged and SelectOwner rely on this. With today in 2026 and a working year of 2027 it
    // holds 2025, 2026 and 2027, and index 2 means 2027. Including FFirstYear in the maximum keeps
    // at least one entry even if the clock shows an earlier year.
    const int lastYear = std::max({Clock::Today().year(), year, FFirstYear});
    for (int y = FFirstYear; y <= lastYear; ++y)
        years << QString::number(y);
    FYear = AddCombo("cbYear", top, QStringLiteral("Rok podatkowy:"), years, 80);
    topWrap->addWidget(top);
    AddItem(Body(), topRow, QString(), ahClient);
    FSummary = AddLabel("lblSummary", Body(), QString(), true);

    FTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Body()->SetControlStretch(FTabs, 1);
    BuildDataTab(AddGroup("tabData", FTabs, QStringLiteral("Dane zeznania")));
    BuildSendTab(AddGroup("tabSend", FTabs, QStringLiteral("Wysyłka (e-Deklaracje)")));

    AddFooterButton("btnCheck", QStringLiteral("Sprawdź"), aiOk, [this] { CheckReturn(); });
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz dane"), aiSave, [this] { SaveData(); });
    FFileButton = AddFooterButton("btnFile", QStringLiteral("Zapisz plik XML..."), aiDownload, [this] { SaveFile(); });
    FPrintButton = AddFooterButton("btnPrint", QStringLiteral("Drukuj..."), aiPrint, [this] { PrintReturn(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // In a Qt dialog, Enter can press an auto-default button, so typing Enter in an edit could
    // start a save or a send. The loop reaches buttons that already exist as children, so it has
    // to stay after the tabs and the footer are built.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

// Lays out the edits that ShowData fills and ReadControls reads. A new edit here needs a matching
// line in both of those methods.
void TfrmPitReturn::BuildDataTab(TAppGroup* tab)
{
    // The two groups stand side by side, one under the other when the window is narrow.
    auto* sides = new TReturnWrapRow(this, "pnlSides");
    TWrapLayout* sidesWrap = sides->Layout();
    FAddressGroup = AddGroup("grpTaxpayer", nullptr, QStringLiteral("Podatnik i adres zamieszkania"));
    sidesWrap->addWidget(FAddressGroup);
    FTaxpayer = AddLabel("lblTaxpayer", FAddressGroup, QString(), true);
    TAppGroup* row1 = AddPanel("pnlContact", FAddressGroup, ldHorizontal);
    FTaxOffice = AddText("edTaxOffice", row1, QStringLiteral("Urząd skarbowy (kod):"), 4, 60);
    FPhone = AddText("edPhone", row1, QStringLiteral("Telefon:"), 16, 120);
    FEmail = AddText("edEmail", row1, QStringLiteral("E-mail:"), 255, 200);
    TAppGroup* row2 = AddPanel("pnlRegion", FAddressGroup, ldHorizontal);
    FVoivodeship = AddText("edVoivodeship", row2, QStringLiteral("Województwo:"), 36, 150);
    FCounty = AddText("edCounty", row2, QStringLiteral("Powiat:"), 36, 150);
    FCommune = AddText("edCommune", row2, QStringLiteral("Gmina:"), 36, 150);
    TAppGroup* row3 = AddPanel("pnlStreet", FAddressGroup, ldHorizontal);
    FStreet = AddText("edStreet", row3, QStringLiteral("Ulica:"), 65, 200);
    FHouseNumber = AddText("edHouseNumber", row3, QStringLiteral("Nr domu:"), 9, 60);
    FFlatNumber = AddText("edFlatNumber", row3, QStringLiteral("Nr lokalu:"), 10, 60);
    TAppGroup* row4 = AddPanel("pnlCity", FAddressGroup, ldHorizontal);
    FPostalCode = AddText("edPostalCode", row4, QStringLiteral("Kod pocztowy:"), 6, 70);
    FCity = AddText("edCity", row4, QStringLiteral("Miejscowość:"), 56, 220);
    // These three rows hold just the eight controls of AddressControls, so ShowData can hide them
    // whole. The first row stays out of the list because the tax office, phone and e-mail remain
    // visible for the linear form.
    FAddressRows = {row2, row3, row4};

    TAppGroup* opp = AddGroup("grpOpp", nullptr, QStringLiteral("Wniosek OPP, zwrot nadpłaty"));
    sidesWrap->addWidget(opp);
    AddItem(tab, sides, QString(), ahClient);
    TAppGroup* oppRow = AddPanel("pnlOpp", opp, ldHorizontal);
    FOppKrs = AddText("edOppKrs", oppRow, QStringLiteral("KRS:"), 10, 100);
    FOppAmount = AddNumber("edOppAmount", oppRow, QStringLiteral("Kwota 1,5%:"), 2, 100);
    FOppPurpose = AddText("edOppPurpose", opp, QStringLiteral("Cel szczegółowy:"), 240);
    FOppConsent = AddCheck("chkOppConsent", opp, QStringLiteral("Zgoda na przekazanie OPP imienia, nazwiska, adresu i kwoty"));
    FAccount = AddText("edAccount", opp, QStringLiteral("Rachunek do zwrotu nadpłaty:"), 40);
    FCorrection = AddCheck("chkCorrection", opp, QStringLiteral("Korekta zeznania (art. 81 Ordynacji podatkowej)"));

    // Placed on the tab itself, outside the two groups, and shown by ShowData for a partner in a
    // partnership.
    FPartnership = AddLabel("lblPartnership", tab, QString(), true);
    AddLabel("lblDataInfo", tab,
             QStringLiteral("Zeznanie PIT-36 (skala), PIT-36L (liniowy) albo PIT-28 (ryczałt) z załącznikami (PIT/B, "
                            "PIT/O) - ulgi i wspólne rozliczenie z małżonkiem wpisuje się w oknie zaliczek PIT („Ulgi "
                            "i małżonek”). Plik można zapisać na dysku albo wysłać na zakładce „Wysyłka "
                            "(e-Deklaracje)”."),
             true);
}

// Creates the send panel, the file buttons and the grid. FSend has to exist before the first
// RefreshFiles, because UpdateButtons reads the sending right from it.
void TfrmPitReturn::BuildSendTab(TAppGroup* tab)
{
    auto* sendRow = new TReturnWrapRow(this, "pnlSend");
    auto* sendGroup = new QGroupBox(QStringLiteral("Wysyłka"), this);
    sendGroup->setObjectName(QStringLiteral("grpSendPanel"));
    FSend = new TEDeclarationSendControls(this, sendGroup, QStringLiteral("Zeznanie PIT podpisane poza programem"));
    sendRow->Layout()->addWidget(sendGroup);
    AddItem(tab, sendRow, QString(), ahClient);
    connect(FSend, &TEDeclarationSendControls::HintChanged, this, [this](const QString& hint) { SetStatus(hint); });

    auto* buttons = new TReturnWrapRow(this, "pnlFileButtons");
    TWrapLayout* buttonsWrap = buttons->Layout();
    // Makes a button without a parent panel and hands it to the wrapping row, which places it. The
    // returned pointer is kept in a field so that UpdateButtons can enable or disable the button.
    const auto button = [&](const char* name, const QString& caption, TAppIcon icon, TClick click) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, std::move(click));
        buttonsWrap->addWidget(b);
        return b;
    };
    FGenerateButton = button("btnGenerate", QStringLiteral("Utwórz plik do wysłania"), aiAdd, [this] { GenerateFile(); });
    // The focused file is looked up at the moment of the click, so the handler follows the current
    // row. With no row focused the id passed on is 0.
    FSendButton = button("btnSend", QStringLiteral("Wyślij"), aiServer, [this] { SendFile(FocusedFile().Id); });
    FRefreshButton =
        button("btnRefresh", QStringLiteral("Sprawdź stan / UPO"), aiVerify, [this] { RefreshFile(FocusedFile().Id); });
    FSaveXmlButton = button("btnSaveXml", QStringLiteral("Zapisz XML"), aiSave, [this] { SaveXml(); });
    FSaveUpoButton = button("btnSaveUpo", QStringLiteral("Zapisz UPO"), aiDownload, [this] { SaveUpo(); });
    FPreviewButton = button("btnPreview", QStringLiteral("Podgląd"), aiSearch, [this] { Preview(); });
    FPreviewUpoButton = button("btnPreviewUpo", QStringLiteral("Podgląd UPO"), aiSearch, [this] { PreviewUpo(); });
    FDeleteFileButton =
        button("btnDeleteFile", QStringLiteral("Usuń plik"), aiDelete, [this] { DeleteFile(FocusedFile().Id); });

    AddItem(tab, buttons, QString(), ahClient);

    FFilesView = AddGrid("grdFiles", tab, 120);
    tab->SetControlStretch(FFilesView, 1);
    GridPrepareView(FFilesView);
    // A sum of the files' balances means nothing: the files are versions of one return.
    if (TAppGridTable* table = TAppGridTable::Find(FFilesView))
        table->SetSummaryOff(true);
    // Must remain the first column, because fcId addresses it by position. It is hidden from the
    // user but carries the id by which FocusedFile and FocusFile find a row.
    FColumns.Add(QStringLiteral("Id"), gvtInteger, 0, [](const TPitReturnFile& f) { return QVariant(f.Id); }).Hidden =
        true;
    FColumns.Add(QStringLiteral("Plik"), gvtString, 270, [](const TPitReturnFile& f) { return QVariant(f.FileName); });
    FColumns.Add(QStringLiteral("Formularz"), gvtString, 110,
                 [](const TPitReturnFile& f) { return QVariant(f.KindText()); });
    FColumns.Add(QStringLiteral("Utworzono"), gvtDateTime, 115,
                 [](const TPitReturnFile& f) { return QVariant(f.CreatedAt); });
    FColumns
        .Add(QStringLiteral("Do zapłaty (-) nadpłata"), gvtCurrency, 130,
             [](const TPitReturnFile& f) { return QVariant::fromValue(f.Balance); })
        .Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Stan"), gvtString, 230, [](const TPitReturnFile& f) { return QVariant(f.StateText()); });
    FColumns.Add(QStringLiteral("Numer referencyjny"), gvtString, 230,
                 [](const TPitReturnFile& f) { return QVariant(f.ReferenceNumber); });
    FColumns.CreateColumns(FFilesView);
    // Connected after the columns are created. A Qt view gets a new selection model when its model
    // is replaced, so this connection would be lost if the grid were later given another model.
    connect(FFilesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // While RefreshFiles refills the grid the current row moves for technical reasons, so the
        // handler stays quiet then and RefreshFiles updates the buttons once at the end.
        if (!FLoading)
            UpdateButtons();
    });

    AddLabel("lblSendInfo", tab,
             QStringLiteral("Plik powstaje z bieżących danych zeznania (sprawdzenie i zapis danych, schemat MF). "
                            "Kolejne zeznanie za rok po przyjętym w urzędzie - zaznacz korektę na zakładce „Dane "
                            "zeznania”. Dane autoryzujące - podatnik i przychód z zeznania sprzed dwóch lat; wspólne "
                            "rozliczenie wysyła podatnik."),
             true);
}

// ShowData hides these controls for the linear form. They must match the rows in FAddressRows,
// otherwise a control and its row would be switched differently.
QList<QWidget*> TfrmPitReturn::AddressControls() const
{
    return {FVoivodeship, FCounty, FCommune, FStreet, FHouseNumber, FFlatNumber, FPostalCode, FCity};
}

void TfrmPitReturn::ComboChanged()
{
    // FLoading stops SelectOwner from calling itself through the combos it sets. Without the index
    // test, an empty year combo (index -1) would ask for the year before FFirstYear, for example
    // 2024. An owner index of -1 is let through, as SelectOwner handles it.
    if (FLoading || FYear->currentIndex() < 0)
        return;
    SelectOwner(FOwner->currentIndex(), FFirstYear + FYear->currentIndex());
}

// Drops the old return first, then loads the new one, so a failure leaves an empty window instead
// of the previous owner's data. The controls and the file list are refreshed on every path that
// returns.
bool TfrmPitReturn::SelectOwner(int ownerIndex, int year)
{
    FLoaded = false;
    {
        // The handler stays detached while the combos are set, also when a step fails.
        const QScopedValueRollback<bool> loading(FLoading, true);
        // An index outside the list becomes -1, which Qt shows as no selection, and the test below
        // then takes the path without an owner.
        FOwner->setCurrentIndex(ownerIndex >= 0 && ownerIndex < FOwners.size() ? ownerIndex : -1);
        const int yearIndex = year - FFirstYear;
        // A year outside the list just leaves the combo blank. The load below uses the year
        // argument, not the combo.
        FYear->setCurrentIndex(yearIndex >= 0 && yearIndex < FYear->count() ? yearIndex : -1);
    }
    FData = TPitReturnData();
    if (FOwner->currentIndex() < 0) {
        SetStatus(QStringLiteral("Firma nie ma właścicieli - dodaj właściciela w kartotece właścicieli."), true);
        ShowData();
        RefreshFiles();
        return false;
    }
    try {
        FData = FRepository->Load(FOwners[FOwner->currentIndex()].Id, year);
        // Set after Load has returned, so an exception in it leaves the flag false.
        FLoaded = true;
        SetStatus(Format("Zeznanie %s za %d r. - uzupełnij dane i zapisz plik XML.", FData.Settlement.ReturnForm(),
                         year));
    } catch (const Exception& e) {
        // An exception can also come after Load has filled FData, while the status text is being
        // made. Clearing both again keeps the data and the flag in agreement.
        FData = TPitReturnData();
        FLoaded = false;
        SetStatus(e.Message(), true);
    }
    ShowData();
    // Comes after the load because the list is read for the owner and year in FData.Settlement. An
    // error in it replaces the status text set above.
    RefreshFiles();
    return FLoaded;
}

// Copies FData to the controls, overwriting whatever was typed. It also runs when nothing is
// loaded, and the default record then empties the edits.
void TfrmPitReturn::ShowData()
{
    const TPitAnnualSettlement& s = FData.Settlement;
    if (FLoaded) {
        const TPitReturnAmounts a = TPitReturnBuilder::Calculate(FData);
        const auto zl = [](Money value) { return FormatAmountPl(value) + QStringLiteral(" zł"); };
        // A balance of exactly zero is not an overpayment, so it is shown as an amount to pay of
        // zero.
        const QString balance = a.Overpayment > Money() ? QStringLiteral("nadpłata ") + zl(a.Overpayment)
                                                        : QStringLiteral("do zapłaty ") + zl(a.ToPay);
        // Income and loss are merged into one signed figure: income 0 with a loss of 5000 shows as
        // -5000.
        FSummary->setText(Format("%s (%s): przychód %s, koszty %s, dochód %s; podatek należny %s; zaliczki należne %s, "
                                 "wpłacone %s; %s - termin %s.",
                                 s.ReturnForm(), TaxFormCaption(s.TaxForm), zl(a.Revenue), zl(a.Costs),
                                 zl(a.Income - a.Loss), zl(a.Tax), zl(a.AdvancesDue), zl(a.AdvancesPaid), balance,
                                 DateText(s.Deadline())));
        // The personal data is a label, not edits, and ReadControls does not touch it. A missing
        // birth date is written out as "brak".
        FTaxpayer->setText(Format("%s %s, NIP %s, PESEL %s, data urodzenia %s (zmiana - kartoteka właścicieli)",
                                  FData.FirstName, FData.LastName, FData.Nip, FData.Pesel,
                                  FData.BirthDate.isValid() ? DateText(FData.BirthDate) : QStringLiteral("brak")));
    } else {
        FSummary->setText(
            QStringLiteral("Brak rozliczenia rocznego - sprawdź ustawienia PIT właściciela i zaliczki roku."));
        FTaxpayer->clear();
    }

    const TPitReturnAddress& address = FData.Address;
    FTaxOffice->setText(FData.TaxOfficeCode);
    FPhone->setText(FData.Phone);
    FEmail->setText(FData.Email);
    FVoivodeship->setText(address.Voivodeship);
    FCounty->setText(address.County);
    FCommune->setText(address.Commune);
    FStreet->setText(address.Street);
    FHouseNumber->setText(address.HouseNumber);
    FFlatNumber->setText(address.FlatNumber);
    FPostalCode->setText(address.PostalCode);
    FCity->setText(address.City);
    FOppKrs->setText(FData.OppKrs);
    FOppAmount->SetValue(FData.OppAmount);
    FOppPurpose->setText(FData.OppPurpose);
    FOppConsent->setChecked(FData.OppConsent);
    FAccount->setText(FData.RefundAccount);
    FCorrection->setChecked(FData.Correction);

    const bool partner = FLoaded && s.IsPartner;
    if (partner) {
        const TPitReturnPartnership& p = FData.Partnership;
        // The share as "0.####": up to four places, no trailing zeros.
        QString share = FormatAmountPl(p.Share, 4);
        // The loop ends at the decimal comma, so zeros of the whole part stay: "33,3300" becomes
        // "33,33" and "50,0000" becomes "50,". This relies on the text having its decimal part, as
        // a plain "50" would be cut to "5".
        while (share.endsWith(u'0'))
            share.chop(1);
        // Removes the comma left behind by a whole number, so "50," becomes "50".
        if (share.endsWith(u','))
            share.chop(1);
        FPartnership->setText(Format("Wspólnik spółki %s (NIP %s): udział %s%% (%s); przychód spółki %s, koszty %s - "
                                     "załącznik PIT/B, część C.",
                                     p.Name, p.Nip, share, s.ShareText, FormatAmountPl(p.Revenue) + QStringLiteral(" zł"),
                                     FormatAmountPl(p.Costs) + QStringLiteral(" zł")));
    } else {
        FPartnership->clear();
    }
    FPartnership->setVisible(partner);

    // False just for a loaded return with linear tax. With nothing loaded the address stays
    // visible.
    const bool address8 = !(FLoaded && s.TaxForm == tfLinear);
    for (QWidget* control : AddressControls())
        SetControlVisible(control, address8);
    for (TAppGroup* row : std::as_const(FAddressRows))
        row->setVisible(address8);

    // Saving and the XML file need the right to edit, while printing needs just a loaded return.
    // The buttons of the second tab are handled by UpdateButtons.
    FSaveButton->setEnabled(FLoaded && FCanEdit);
    FFileButton->setEnabled(FLoaded && FCanEdit);
    FPrintButton->setEnabled(FLoaded);
}

// The reverse of ShowData: takes the edited fields into FData, with spaces trimmed from the texts,
// and leaves the settlement and personal data as loaded. The address is read even when its rows
// are hidden, so the loaded address goes back into the record, trimmed, and is not lost.
void TfrmPitReturn::ReadControls()
{
    FData.TaxOfficeCode = FTaxOffice->text().trimmed();
    FData.Address.Voivodeship = FVoivodeship->text().trimmed();
    FData.Address.County = FCounty->text().trimmed();
    FData.Address.Commune = FCommune->text().trimmed();
    FData.Address.Street = FStreet->text().trimmed();
    FData.Address.HouseNumber = FHouseNumber->text().trimmed();
    FData.Address.FlatNumber = FFlatNumber->text().trimmed();
    FData.Address.PostalCode = FPostalCode->text().trimmed();
    FData.Address.City = FCity->text().trimmed();
    FData.Phone = FPhone->text().trimmed();
    FData.Email = FEmail->text().trimmed();
    FData.OppKrs = FOppKrs->text().trimmed();
    FData.OppPurpose = FOppPurpose->text().trimmed();
    FData.RefundAccount = FAccount->text().trimmed();
    // An empty edit means no amount, so zero is stored without asking the number edit for a value.
    FData.OppAmount = FOppAmount->text().trimmed().isEmpty() ? Money() : FOppAmount->Value();
    FData.OppConsent = FOppConsent->isChecked();
    FData.Correction = FCorrection->isChecked();
}

// Reloads the list because it depends on the service. With null the list becomes empty and the
// buttons that need a service are disabled.
void TfrmPitReturn::SetService(TPitReturnService* service)
{
    FService = service;
    RefreshFiles();
}

// The send panel holds the one copy of this right, so the panel and the buttons cannot disagree
// about it.
bool TfrmPitReturn::CanSend() const { return FSend->CanSend; }

void TfrmPitReturn::SetCanSend(bool canSend)
{
    FSend->CanSend = canSend;
    UpdateButtons();
}

// Goes from the row's hidden id to the record, not from the row number, so it does not depend on
// the order of rows in the grid. The result is a copy and stays valid after RefreshFiles replaces
// the list.
TPitReturnFile TfrmPitReturn::FocusedFile() const
{
    const int id = GridFocusedInteger(FFilesView, FColumns.Number(fcId));
    const int index = id != 0 ? IndexOfFile(FFiles, id) : -1;
    return index >= 0 ? FFiles[index] : TPitReturnFile();
}

void TfrmPitReturn::FocusFile(int fileId)
{
    // Does nothing for id 0 or for a file that has left the list, so the grid keeps the row it
    // already has.
    if (fileId != 0 && IndexOfFile(FFiles, fileId) >= 0)
        GridLocateInteger(FFilesView, fileId, FColumns.Number(fcId));
}

// Reloads the files of the current owner and year and tries to return to the same file. Without a
// service or a loaded return the list is simply empty.
void TfrmPitReturn::RefreshFiles()
{
    // Has to be read before the list is cleared, since FocusedFile looks the id up in FFiles.
    const int focused = FocusedFile().Id;
    FFiles.clear();
    if (FService && FLoaded) {
        try {
            FFiles = FService->Returns()->GetFiles(FData.Settlement.OwnerId, FData.Settlement.Year);
            // Offers the default authorisation amount for this owner in the send panel. It shares
            // the try block with the list, so a failure here also empties the files just read.
            FSend->SetAuthAmount(FService->DefaultAuthData(FData.Settlement.OwnerId, QDate()).Amount);
        } catch (const Exception& e) {
            FFiles.clear();
            SetStatus(e.Message(), true);
        }
    }
    {
        // Mutes the row handler while rows are replaced and focus is restored. The previous value
        // comes back at the end of the block, also when an exception leaves it.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FColumns.FillList(FFilesView, FFiles);
        FocusFile(focused);
    }
    UpdateButtons();
}

// Derives the state of the second tab's buttons from the focused file and the rights. Call it
// after a change to the file list, the focused row, the service, the loaded state or the sending
// right.
void TfrmPitReturn::UpdateButtons()
{
    const TPitReturnFile f = FocusedFile();
    const bool service = FService != nullptr;
    const bool canSend = CanSend();
    const bool has = f.Id != 0;
    const bool sent = f.IsSent();
    FGenerateButton->setEnabled(service && FCanEdit && FLoaded);
    // Sending and deleting need an unsent file, while checking the state needs a sent one, so Send
    // and Refresh are not enabled together. For a sent file still without UPO, Refresh can be
    // enabled while Send, Delete and both UPO buttons are off.
    FSendButton->setEnabled(service && FCanEdit && canSend && has && !sent);
    FRefreshButton->setEnabled(service && FCanEdit && canSend && has && sent);
    FDeleteFileButton->setEnabled(service && FCanEdit && has && !sent);
    // Saving the XML and the preview need neither the service nor the right to edit, just a
    // focused file.
    FSaveXmlButton->setEnabled(has);
    FSaveUpoButton->setEnabled(!f.Upo.isEmpty());
    FPreviewButton->setEnabled(has);
    FPreviewUpoButton->setEnabled(!f.Upo.isEmpty());
}

// Catches Exception and types derived from it; others pass on to the caller. When the action
// itself returns false, the status line is left as the action set it.
bool TfrmPitReturn::Guarded(const std::function<bool()>& action)
{
    try {
        return action();
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
}

} // namespace vendaro
