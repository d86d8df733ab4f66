/*
 * Edits one ledger entry in a modal dialog whose fields differ between the book and the revenue
 * record. The constructor copies the entry, loads the choice lists, builds the controls, fills
 * them from the copy and then decides what may be edited. EditedEntry goes the other way: it lays
 * the values of the controls over the held copy, and both the running totals and Save rely on it.
 * The held copy changes when the repository has accepted the entry, and Execute then hands it to
 * the caller. The repository is not owned and must outlive the window.
 */
#include "windows/ledger/LedgerEntryForm.h"

#include "base/Format.h"
#include "core/Providers.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

const QString kDocumentInfo = QStringLiteral(
    "Zapis pochodzi z dokumentu - datę, numery i kwoty zmienia się w dokumencie, a potem księguje miesiąc ponownie.");
// Begins with a space because LoadEntry appends it directly to kDocumentInfo.
const QString kRatesInfo = QStringLiteral(" Przychód można rozdzielić na stawki (ta sama suma).");
// Item 0 of the owner list; it stands for OwnerId 0, so the owners themselves start at item 1.
const QString kPartnership = QStringLiteral("Spółki (dzielony według udziałów)");
const QString kNoProject = QStringLiteral("(bez projektu)");
constexpr int kAmountWidth = 130;

// Captions above their edits: the rows of several fields side by side stay
// within the window's width.
void CaptionsAbove(TAppGroup* group)
{
    // A group without a form layout is left as it is.
    if (QFormLayout* form = group->FormLayout())
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
}

// Skips null pointers, so a caller can list fields that exist in one kind of entry and not in the
// other.
void SetEnabled(const QList<QWidget*>& controls, bool enabled)
{
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(enabled);
}

} // namespace

TfrmLedgerEntry::TfrmLedgerEntry(QWidget* owner, TLedgerRepository* repository, const TLedgerEntry& entry,
                                 const QString& login, bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Nowy zapis"))
{
    // Checked before anything else because LoadChoices already calls the repository.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zapisu wymaga księgi przychodów i rozchodów."));
    FRepository = repository;
    FEntry = entry;
    FLogin = login;
    FCanEdit = canEdit;
    setObjectName(QStringLiteral("frmLedgerEntry"));
    setWindowTitle(LedgerKindCaption(FEntry.Kind));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(760, 600);
    SetDesignMinimumWidth(this, 760);

    // Must run before the groups are built: the combo boxes are filled from these lists and their
    // visibility comes from the flags set here.
    LoadChoices();
    BuildDocumentGroup();
    if (IsBook())
        BuildAmountsGroup();
    else
        BuildRatesGroup();
    FNotes = AddText("edNotes", Body(), IsBook() ? QStringLiteral("Uwagi (kol. 19):") : QStringLiteral("Uwagi:"), 500);
    FTotals = AddLabel("lblTotals", Body(), QString());
    FInfo = AddLabel("lblInfo", Body(), QString(), true);
    FInfo->setWordWrap(true);
    BuildFooter();
    // The order matters: ApplyReadOnly reads the state of the own-markup check box, which
    // LoadEntry sets.
    LoadEntry();
    ApplyReadOnly();
    SetStatus(QString());
    ApplyWindowScale(this);
}

// ---- building ----

void TfrmLedgerEntry::LoadChoices()
{
    FOwners = FRepository->Owners().GetOwners(FEntry.CompanyId);
    // A single owner leaves nothing to choose, so the field is hidden then. An entry that already
    // names an owner still shows it, even when the company has one owner or none.
    FOwnerVisible = IsBook() && (FOwners.size() > 1 || FEntry.OwnerId != 0);
    FProjectVisible = IsBook() && IsManual() && ProjectLinksAvailable();
    // Without the project row the list stays empty and EditedEntry leaves the project data of the
    // entry untouched.
    if (FProjectVisible)
        FProjects = ProjectChoices(FEntry.CompanyId, {FEntry.ProjectId});
}

// Each field gets a panel of its own inside the row, so that its caption stands above it while the
// fields stay side by side.
TAppGroup* TfrmLedgerEntry::AddColumn(const char* name, TAppGroup* row)
{
    TAppGroup* column = AddPanel(name, row);
    CaptionsAbove(column);
    return column;
}

void TfrmLedgerEntry::BuildDocumentGroup()
{
    TAppGroup* group = AddGroup("grpDocument", Body(), QStringLiteral("Dowód"));
    group->FormLayout()->setRowWrapPolicy(QFormLayout::WrapLongRows);
    TAppGroup* numbers = AddPanel("pnlNumbers", group, ldHorizontal);
    FEventDate = AddDate("deEventDate", AddColumn("pnlEventDate", numbers),
                         IsBook() ? QStringLiteral("Data zdarzenia (kol. 2):") : QStringLiteral("Data uzyskania przychodu:"));
    // The book has no such edit; FEntryDate is tested for null wherever it is used.
    if (!IsBook())
        FEntryDate = AddDate("deEntryDate", AddColumn("pnlEntryDate", numbers), QStringLiteral("Data wpisu:"));
    FKsefNumber = AddText("edKsefNumber", AddColumn("pnlKsefNumber", numbers), QStringLiteral("Numer KSeF:"), 40, 300);
    TAppGroup* documentNo = AddColumn("pnlDocumentNo", numbers);
    FDocumentNo = AddText("edDocumentNo", documentNo, QStringLiteral("Numer dowodu:"), 100);
    // The document number takes the width that the other fields of the row leave over.
    numbers->SetControlStretch(documentNo, 1);
    FTaxId = AddText("edTaxId", group,
                     QStringLiteral("Identyfikator podatkowy kontrahenta (z kodem kraju, np. PL5261040828):"), 30);
    // These three edits are built for the book alone, so loading and reading back must test
    // IsBook() before touching them.
    if (IsBook()) {
        TAppGroup* party = AddPanel("pnlParty", group, ldHorizontal);
        TAppGroup* name = AddColumn("pnlName", party);
        FName = AddText("edName", name, QStringLiteral("Imię i nazwisko (nazwa) - bez identyfikatora:"), 200);
        TAppGroup* address = AddColumn("pnlAddress", party);
        FAddress = AddText("edAddress", address, QStringLiteral("Adres - bez identyfikatora:"), 200);
        party->SetControlStretch(name, 1);
        party->SetControlStretch(address, 1);
        FDescription = AddText("edDescription", group, QStringLiteral("Opis zdarzenia gospodarczego (kol. 8):"), 200);
    }
    FAssetSale = AddCheck("chkAssetSale", group,
                          QStringLiteral("Zbycie środka trwałego / WNiP - przychód i koszt poza dochodem do składki "
                                         "zdrowotnej"));
    BuildPartnerAndProject(group);
}

// Both choices are built even when they are hidden, so loading can set them without null checks.
void TfrmLedgerEntry::BuildPartnerAndProject(TAppGroup* group)
{
    QStringList owners{kPartnership};
    for (const TOwner& owner : FOwners)
        owners << owner.DisplayName();
    FOwner = AddCombo("cbOwner", group, QStringLiteral("Wydatek wspólnika:"), owners);
    // While hidden in the book, the combo stands at item 0 and reads back as OwnerId 0, which is
    // the value the entry had.
    SetControlVisible(FOwner, FOwnerVisible);

    QStringList projects{kNoProject};
    for (const TProjectChoice& choice : FProjects)
        projects << choice.Caption();
    TAppGroup* row = AddPanel("pnlProject", group, ldHorizontal);
    FProject = AddCombo("cbProject", row, QStringLiteral("Projekt:"), projects, 280);
    FOwnMarkup = AddCheck("chkOwnMarkup", row, QStringLiteral("Własny narzut refaktury"));
    FMarkup = AddNumber("edMarkup", row, QStringLiteral("Narzut (%):"), 2, 70);
    group->SetControlVisible(row, FProjectVisible);
    // Follows the check box while the user edits; ApplyReadOnly sets the same state once after
    // loading.
    connect(FOwnMarkup, &QCheckBox::toggled, this, [this](bool on) { SetControlEnabled(FMarkup, FCanEdit && on); });
}

void TfrmLedgerEntry::BuildAmountsGroup()
{
    TAppGroup* group = AddGroup("grpAmounts", Body(), QStringLiteral("Kwoty"));
    TAppGroup* columns = AddPanel("pnlAmounts", group, ldHorizontal);
    TAppGroup* revenue = AddColumn("pnlRevenue", columns);
    FSales = AddNumber("edSales", revenue, QStringLiteral("9 - Sprzedaż towarów i usług:"), 2, kAmountWidth);
    FOther = AddNumber("edOther", revenue, QStringLiteral("10 - Pozostałe przychody:"), 2, kAmountWidth);
    TAppGroup* purchases = AddColumn("pnlPurchases", columns);
    FGoods = AddNumber("edGoods", purchases, QStringLiteral("12 - Zakup towarów i materiałów:"), 2, kAmountWidth);
    FIncidental = AddNumber("edIncidental", purchases, QStringLiteral("13 - Koszty uboczne zakupu:"), 2, kAmountWidth);
    TAppGroup* expenses = AddColumn("pnlExpenses", columns);
    FSalaries = AddNumber("edSalaries", expenses, QStringLiteral("14 - Wynagrodzenia:"), 2, kAmountWidth);
    FOtherCosts = AddNumber("edOtherCosts", expenses, QStringLiteral("15 - Pozostałe wydatki:"), 2, kAmountWidth);
    TAppGroup* free = AddPanel("pnlFree", group, ldHorizontal);
    FFreeText = AddText("edFreeText", free, QStringLiteral("17 - Opis:"), 200);
    FFreeAmount = AddNumber("edFreeAmount", free, QStringLiteral("Kwota:"), 2, 120);
    TAppGroup* research = AddPanel("pnlResearch", group, ldHorizontal);
    FResearchText = AddText("edResearchText", research, QStringLiteral("18 - Koszt B+R (art. 26e), opis:"), 200);
    FResearchAmount = AddNumber("edResearchAmount", research, QStringLiteral("Wartość:"), 2, 120);
    free->SetControlStretch(FFreeText, 1);
    research->SetControlStretch(FResearchText, 1);
    // These six amounts refresh the totals line. The amounts of columns 17 and 18 are not
    // connected, so changing them leaves the line as it is.
    for (TAppNumberEdit* edit : {FSales, FOther, FGoods, FIncidental, FSalaries, FOtherCosts})
        connect(edit, &TAppNumberEdit::ValueChanged, this, [this] { UpdateTotals(); });
}

void TfrmLedgerEntry::BuildRatesGroup()
{
    TAppGroup* group = AddGroup("grpRates", Body(), QStringLiteral("Przychody według stawek ryczałtu"), ldHorizontal);
    // FRates and FRateValues run in parallel: the edit at index i holds the amount of the rate at
    // index i. Loading and reading back depend on that, so neither list may be reordered or
    // filtered alone.
    FRateValues = LumpSumRates();
    TAppGroup* column = nullptr;
    for (int i = 0; i < FRateValues.size(); ++i) {
        // A new panel starts at every fifth rate: indexes 0 to 4 go to pnlRates1, and index 5
        // gives 5 / 5 + 1 = 2, so it opens pnlRates2. Index 0 always opens a panel, so column is
        // set before its first use.
        if (i % 5 == 0)
            column = AddPanel(QStringLiteral("pnlRates%1").arg(i / 5 + 1).toLatin1().constData(), group);
        // The name comes from a temporary byte array that lives until the end of this statement,
        // so the pointer must not be kept in a variable for later use.
        TAppNumberEdit* edit =
            AddNumber(QStringLiteral("edRate%1").arg(i + 1).toLatin1().constData(), column,
                      FormatRatePercent(FRateValues[i]) + u':', 2, kAmountWidth);
        connect(edit, &TAppNumberEdit::ValueChanged, this, [this] { UpdateTotals(); });
        FRates << edit;
    }
}

void TfrmLedgerEntry::BuildFooter()
{
    FScanButton = new TAppDocumentScanButton(this);
    // The window closes with mrOk after a successful save; a refused one leaves it open with the
    // reason in the status line.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
}

// ---- loading ----

void TfrmLedgerEntry::LoadEntry()
{
    const QScopedValueRollback<bool> loading(FLoading, true);
    const TLedgerEntry& e = FEntry;
    QString subtitle = LedgerKindCaption(e.Kind);
    if (!IsManual())
        subtitle += QStringLiteral(" - ") + LedgerSourceCaption(e.Source);
    SetTitle(e.Id != 0 ? Format(QStringLiteral("Zapis nr %d"), e.OrdinalNo) : QStringLiteral("Nowy zapis"), subtitle);
    if (e.EventDate.isValid())
        FEventDate->SetDate(e.EventDate);
    else
        FEventDate->Clear();
    if (FEntryDate) {
        // A missing entry date is proposed as the event date. With an event on 5 March and no
        // entry date the edit shows 5 March, and saving stores that date unless the user changes
        // it.
        const QDate entryDate = e.EntryDate.isValid() ? e.EntryDate : e.EventDate;
        if (entryDate.isValid())
            FEntryDate->SetDate(entryDate);
        else
            FEntryDate->Clear();
    }
    FKsefNumber->setText(e.KsefNumber);
    FDocumentNo->setText(e.DocumentNo);
    FTaxId->setText(e.ContractorTaxId);
    if (IsBook()) {
        FName->setText(e.ContractorName);
        FAddress->setText(e.ContractorAddress);
        FDescription->setText(e.Description);
    }
    FNotes->setText(e.Notes);
    FAssetSale->setChecked(e.AssetSale);

    // Maps OwnerId to a combo item: 0 gives item 0, and the owner at list index 1 gives item 2.
    // The loop stops at the first match and does not run for OwnerId 0. An owner missing from the
    // list leaves -1, no selection, and EditedEntry then keeps the original OwnerId.
    int owner = -1;
    if (e.OwnerId == 0)
        owner = 0;
    for (int i = 0; i < FOwners.size() && owner < 0; ++i)
        if (FOwners[i].Id == e.OwnerId)
            owner = i + 1;
    FOwner->setCurrentIndex(owner);
    // Projects are shifted by one as well, because item 0 means no project; an id not found in the
    // list shows as item 0.
    const int project = e.ProjectId >= 1 ? ProjectChoiceIndexOf(FProjects, e.ProjectId) : -1;
    FProject->setCurrentIndex(project >= 0 ? project + 1 : 0);
    FOwnMarkup->setChecked(e.HasProjectMarkup);
    FMarkup->SetValue(e.ProjectMarkup);

    if (IsBook()) {
        FSales->SetValue(e.SalesRevenue);
        FOther->SetValue(e.OtherRevenue);
        FGoods->SetValue(e.GoodsPurchase);
        FIncidental->SetValue(e.IncidentalCosts);
        FSalaries->SetValue(e.Salaries);
        FOtherCosts->SetValue(e.OtherCosts);
        FFreeText->setText(e.FreeText);
        FFreeAmount->SetValue(e.FreeAmount);
        FResearchText->setText(e.ResearchDescription);
        FResearchAmount->SetValue(e.ResearchAmount);
    } else {
        for (int i = 0; i < FRates.size(); ++i)
            FRates[i]->SetValue(RateAmountOf(e.Rates, FRateValues[i]));
    }
    if (!IsManual())
        FInfo->setText(IsBook() ? kDocumentInfo : kDocumentInfo + kRatesInfo);
    SetControlVisible(FInfo, !IsManual());
    // Called explicitly so that the totals appear even when no amount edit has reported a change.
    UpdateTotals();
}

void TfrmLedgerEntry::ApplyReadOnly()
{
    // On an entry made from a document these fields stay locked even with the edit right, because
    // they are changed in the document and posted again.
    const bool documentFields = FCanEdit && IsManual();
    SetEnabled({FEventDate, FEntryDate, FKsefNumber, FDocumentNo, FTaxId, FName, FAddress, FOwner}, documentFields);
    if (IsBook())
        SetEnabled({FSales, FOther, FGoods, FIncidental, FSalaries, FOtherCosts}, documentFields);
    // These remain open on document entries too, since they need the edit right alone. The save
    // button is in the list, so a user without that right cannot press it.
    SetEnabled({FDescription, FNotes, FAssetSale, FProject, FOwnMarkup, FFreeText, FFreeAmount, FResearchText,
                FResearchAmount, FSaveButton},
               FCanEdit);
    // The rates of a document entry can be edited so that its revenue can be divided among them;
    // UpdateTotals shows when the sum departs from the original.
    for (TAppNumberEdit* edit : FRates)
        edit->setEnabled(FCanEdit);
    FMarkup->setEnabled(FCanEdit && FOwnMarkup->isChecked());
}

void TfrmLedgerEntry::UpdateTotals()
{
    // The amount edits are connected before the label is created, so a change reported during
    // building finds no label yet.
    if (!FTotals)
        return;
    const TLedgerEntry e = EditedEntry();
    if (IsBook()) {
        FTotals->setText(Format(QStringLiteral("11 - Razem przychód: %s zł     16 - Razem wydatki: %s zł"),
                                FormatLedgerMoney(e.Revenue()), FormatLedgerMoney(e.Expenses())));
        return;
    }
    QString text = Format(QStringLiteral("Ogółem przychód: %s zł"), FormatLedgerMoney(e.Revenue()));
    // Compares with the entry as loaded or last saved. If a document brought 1000.00 and the rates
    // now hold 600.00 and 300.00, the line shows 900.00 and adds that the sum must be 1000.00. It
    // is a message and does not disable saving.
    if (!IsManual() && e.Revenue() != FEntry.Revenue())
        text += Format(QStringLiteral(" - suma musi wynosić %s zł"), FormatLedgerMoney(FEntry.Revenue()));
    FTotals->setText(text);
}

// ---- reading back and saving ----

void TfrmLedgerEntry::ReadAmounts(TLedgerEntry& e) const
{
    e.SalesRevenue = FSales->Value();
    e.OtherRevenue = FOther->Value();
    e.GoodsPurchase = FGoods->Value();
    e.IncidentalCosts = FIncidental->Value();
    e.Salaries = FSalaries->Value();
    e.OtherCosts = FOtherCosts->Value();
    e.FreeText = FFreeText->text();
    e.FreeAmount = FFreeAmount->Value();
    e.ResearchDescription = FResearchText->text();
    e.ResearchAmount = FResearchAmount->Value();
}

TLedgerEntry TfrmLedgerEntry::EditedEntry() const
{
    // Starting from the held entry keeps the values that have no control here, such as the id, the
    // kind and the source.
    TLedgerEntry e = FEntry;
    // An empty date edit is passed on as an invalid QDate.
    e.EventDate = FEventDate->IsEmpty() ? QDate() : FEventDate->Date();
    e.EntryDate = FEntryDate && !FEntryDate->IsEmpty() ? FEntryDate->Date() : QDate();
    e.KsefNumber = FKsefNumber->text();
    e.DocumentNo = FDocumentNo->text();
    e.ContractorTaxId = FTaxId->text();
    if (IsBook()) {
        e.ContractorName = FName->text();
        e.ContractorAddress = FAddress->text();
        e.Description = FDescription->text();
    }
    e.Notes = FNotes->text();
    e.AssetSale = FAssetSale->isChecked();
    if (FProjectVisible) {
        const int index = FProject->currentIndex();
        // Item 3 is FProjects[2]; item 0 or no selection gives project 0.
        e.ProjectId = index >= 1 && index <= FProjects.size() ? FProjects[index - 1].Id : 0;
        e.HasProjectMarkup = FOwnMarkup->isChecked();
        // Without the check mark the markup is stored as zero, even if the disabled edit still
        // shows a number such as 12.50.
        e.ProjectMarkup = e.HasProjectMarkup ? FMarkup->Value() : Money();
    }
    if (!IsBook()) {
        // The rates are rebuilt from the edits and zero amounts are dropped: edits holding 0,
        // 200.00 and 0 leave one rate with 200.00.
        e.Rates.clear();
        for (int i = 0; i < FRates.size(); ++i)
            if (!FRates[i]->Value().IsZero())
                AddRateAmount(e.Rates, FRateValues[i], FRates[i]->Value());
        // The owner and the book's amounts keep their values from the held entry.
        return e;
    }
    const int owner = FOwner->currentIndex();
    // Any index outside the list, including -1 for an owner that was not found, changes nothing.
    if (owner == 0)
        e.OwnerId = 0;
    else if (owner >= 1 && owner <= FOwners.size())
        e.OwnerId = FOwners[owner - 1].Id;
    ReadAmounts(e);
    return e;
}

bool TfrmLedgerEntry::Save()
{
    // Tested here as well as through the disabled button, because Save can also be called
    // directly.
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - zapisu nie można zapisać."), true);
        return false;
    }
    TLedgerEntry e = EditedEntry();
    try {
        // Works on a copy, so a refusal leaves FEntry unchanged and the user's input stays in the
        // controls. Ledger and company errors become a status message; other exceptions pass on to
        // the caller.
        FRepository->SaveEntry(e, FLogin);
    } catch (const ELedgerError& error) {
        SetStatus(error.Message(), true);
        return false;
    } catch (const ECompanyError& error) {
        SetStatus(error.Message(), true);
        return false;
    }
    FEntry = e;
    FWasSaved = true;
    // Must follow the assignment of FEntry, whose Id it passes on as the id of the saved entry.
    FScanButton->Saved(FEntry.Id);
    return true;
}

// ---- the rest ----

void TfrmLedgerEntry::SetScans(TAppDocumentScansPtr scans)
{
    FScans = std::move(scans);
    // Binds the member, not the parameter, which has been moved from by now.
    FScanButton->Bind(FScans, FEntry.Id);
}

QWidget* TfrmLedgerEntry::InitialFocusControl() const
{
    // The event date is disabled on document entries and without the edit right. Focus then goes
    // to the description, or to the notes in the revenue record, which has no description edit.
    return FEventDate->isEnabled() ? static_cast<QWidget*>(FEventDate) : static_cast<QWidget*>(FDescription ? FDescription : FNotes);
}

void TfrmLedgerEntry::showEvent(QShowEvent* event)
{
    TAppCodeForm::showEvent(event);
    // Done on showing because Execute binds the scans after the constructor has finished.
    FScanButton->ShowPending();
}

bool TfrmLedgerEntry::Execute(TLedgerRepository* repository, TLedgerEntry& entry, const QString& login, bool canEdit,
                              TAppDocumentScansPtr scans)
{
    InitializeAppTheme();
    TfrmLedgerEntry form(nullptr, repository, entry, login, canEdit);
    form.SetScans(std::move(scans));
    RunModal(form);
    // Relies on the saved flag, so after a cancel the caller's entry is left exactly as it was
    // passed in.
    if (!form.WasSaved())
        return false;
    entry = form.Entry();
    return true;
}

TAppDocumentScansPtr TfrmLedgerEntry::LedgerEntryScans(int companyId, int pendingDocumentId)
{
    const TAppDocumentScansFactory& factory = Provider<AppDocumentScansProvider>();
    // Returns null when no module has filled the provider.
    return factory ? factory(QStringLiteral("kpir"), companyId, pendingDocumentId) : nullptr;
}

} // namespace vendaro
