// The purchase editor's reactions to its editors: the vehicle and project
// choices, the VAT periods, the document kind, the dates and the supplier.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "ksef/inbox/KsefInboxContractors.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "purchases/approval/PurchaseApproval.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppTheme.h"
#include "windows/purchases/PurchaseFormInternal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace vendaro {

using namespace purchaseform;

// ---- vehicle and projects ----------------------------------------------------------------------

void TfrmPurchase::RefreshVehicleHint(const TPurchaseInvoice& invoice)
{
    // The hint is cleared first, so both early exits, a vehicle already set on the invoice or an
    // empty vehicle list, leave no stale suggestion behind.
    FVehicleHint = {};
    if (invoice.VehicleId != 0 || FVehicles.isEmpty())
        return;
    // The key identifies the supplier, so the repository is asked for the supplier's vehicles only
    // when one of the three parts changes. A supplier without a tax number, with contractor 7 and
    // the name ABC, gives "|7|ABC".
    const QString key =
        Format(QStringLiteral("%s|%d|%s"), invoice.SupplierTaxId.trimmed(), invoice.ContractorId,
               invoice.SupplierName.trimmed());
    if (key != FHintSupplierKey) {
        FHintSupplierKey = key;
        FHintSupplierVehicles = FRepository->SupplierVehicleIds(invoice);
    }
    const QString text = PurchaseVehicleSearchText(invoice, QString()) + QStringLiteral(" | ") + FHintXmlText;
    FVehicleHint = SuggestPurchaseVehicle(invoice, text, FVehicles, FHintSupplierVehicles);
}

void TfrmPurchase::RefreshVehicleInfo()
{
    // The check works on a fresh copy of the edited invoice and leaves FInvoice as it was.
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    const bool hasVehicle = FindPurchaseVehicle(inv, FVehicles, vehicle);
    // The hint must be refreshed before its text and Found() are read below, because the label and
    // the hint button both depend on it.
    RefreshVehicleHint(inv);
    const QString hintText = FVehicleHint.Text(FVehicles);
    const QString mileage = TPurchaseApproval::MileageWarning(FRepository, inv, FVehicles);
    SetControlVisible(VehicleInfoLabel, hasVehicle || !hintText.isEmpty() || !mileage.isEmpty());
    SetControlVisible(VehicleHintButton, FVehicleHint.Found());
    SetControlEnabled(VehicleHintButton, FVehicleHint.Found() && FCanEdit);
    QString text;
    // Without a vehicle the mileage warning follows the hint. The hint may be empty, and trimmed()
    // then removes the leading space. There is no vehicle to compare the deduction with, so the
    // fix button is hidden.
    if (!hasVehicle && !mileage.isEmpty()) {
        text = (hintText + u' ' + mileage).trimmed();
        SetControlVisible(VehicleFixButton, false);
    } else {
        // An invoice without a vehicle counts as agreeing, which keeps the fix button hidden in
        // that case too.
        const bool agrees = !hasVehicle || PurchaseDeductionMatchesVehicle(inv, vehicle);
        SetControlVisible(VehicleFixButton, !agrees);
        SetControlEnabled(VehicleFixButton, !agrees && FCanEdit);
        if (hasVehicle) {
            text = Format(QStringLiteral("Odliczenie VAT według pojazdu: %s. Wydatki na używanie w kosztach KPiR: %d%%."),
                          VehicleVatDeductionText(vehicle, inv.EventDate()),
                          VehicleCostLimitAt(vehicle, QDate()).PitPercent);
            if (!agrees)
                text += Format(QStringLiteral(" Na fakturze %d%% - niezgodne z pojazdem, popraw przed zapisem."),
                               inv.VatDeductionPercent);
            if (!mileage.isEmpty())
                text += u' ' + mileage;
        } else {
            text = hintText;
        }
    }
    VehicleInfoLabel->setText(text);
    VehicleInfoLabel->setToolTip(text);
}

void TfrmPurchase::MatchDeductionToVehicle()
{
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    // Nothing happens when the deduction already fits the vehicle, so a repeated call does not
    // overwrite the current status text.
    if (!FindPurchaseVehicle(inv, FVehicles, vehicle) || PurchaseDeductionMatchesVehicle(inv, vehicle))
        return;
    // EditorChanged returns while FLoading is set, so moving the combo here starts no second round
    // of reactions. The old value is put back instead of false, because a caller may already be
    // loading.
    const bool loading = FLoading;
    FLoading = true;
    DeductionCombo->setCurrentIndex(DeductionIndex(PurchaseVehicleDeduction(inv, vehicle)));
    FLoading = loading;
    SetStatus(Format(QStringLiteral("Odliczenie VAT według pojazdu %s: %s. Ręcznie można wybrać tylko 0%% (faktura bez "
                                    "prawa do odliczenia)."),
                     vehicle.Caption(), VehicleVatDeductionText(vehicle, inv.EventDate())),
              false);
}

bool TfrmPurchase::SetDeductionFromVehicle()
{
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    // The right to edit is tested here because MatchDeductionToVehicle does not test it itself.
    if (!FCanEdit || !FindPurchaseVehicle(inv, FVehicles, vehicle) || PurchaseDeductionMatchesVehicle(inv, vehicle))
        return false;
    // This call moves only the combo, under FLoading, so FInvoice has to be read again afterwards
    // before the controls and the summary are refreshed.
    MatchDeductionToVehicle();
    FInvoice = EditedInvoice();
    UpdateControls();
    RefreshSummary();
    return true;
}

bool TfrmPurchase::ApplyVehicleHint()
{
    if (!FCanEdit || !FVehicleHint.Found())
        return false;
    // A copy is needed because RefreshVehicleHint clears FVehicleHint once a vehicle is set, while
    // the id and the reason are still used after the combo has changed.
    const TPurchaseVehicleHint hint = FVehicleHint;
    const int index = VehicleIndexOf(FVehicles, hint.VehicleId);
    if (index < 0)
        return false;
    // Row 0 stands for no vehicle, so the vehicle at position 2 of the list is row 3. FLoading is
    // left alone here, so that the combo's reaction can run and bring FInvoice up to date for the
    // status text.
    VehicleCombo->setCurrentIndex(index + 1);
    const TVehicle& vehicle = FVehicles[index];
    SetStatus(Format(QStringLiteral("Ustawiono pojazd %s (%s). Odliczenie VAT: %d%% - %s."), vehicle.Caption(),
                     hint.Reason, FInvoice.VatDeductionPercent,
                     VehicleVatDeductionText(vehicle, FInvoice.EventDate())),
              false);
    // The result tells whether the choice really reached FInvoice, not merely whether the combo
    // was moved.
    return FInvoice.VehicleId == hint.VehicleId;
}

void TfrmPurchase::FillProjects()
{
    FProjects.clear();
    const bool loading = FLoading;
    FLoading = true;
    ProjectCombo->clear();
    ProjectCombo->addItem(QStringLiteral("(bez projektu)"));
    if (ProjectLinksAvailable()) {
        FProjects = ProjectChoices(FRepository->CompanyId(), FInvoice.ProjectIds());
        for (const TProjectChoice& p : FProjects)
            ProjectCombo->addItem(p.Caption());
    }
    // A project that is unset or not found gives -1, and adding one selects row 0, the entry
    // without a project. The first project in the list is therefore row 1.
    const int index = FInvoice.ProjectId >= 1 ? ProjectChoiceIndexOf(FProjects, FInvoice.ProjectId) : -1;
    ProjectCombo->setCurrentIndex(index + 1);
    FLoading = loading;
}

QString TfrmPurchase::LineProjectText(int index) const
{
    if (!ProjectLinksAvailable())
        return QString();
    // A line value of -1 means expressly no project and gets its own text. It must be tested
    // before the id below, where any value of zero or less yields an empty text.
    if (FInvoice.Lines[index].ProjectId == -1)
        return QStringLiteral("bez projektu");
    const int id = FInvoice.LineProjectId(index);
    if (id <= 0)
        return QString();
    // A project absent from the choices is still shown by its number, so id 42 reads "projekt 42".
    const int found = ProjectChoiceIndexOf(FProjects, id);
    return found >= 0 ? FProjects[found].Caption() : Format(QStringLiteral("projekt %d"), id);
}

void TfrmPurchase::RefreshVatPeriods()
{
    const TPurchaseInvoice inv = EditedInvoice();
    // When the rules cannot be read, default rules are used and the window is still worked out, so
    // these two kinds of error do not interrupt editing.
    try {
        FVatRules = FRepository->VatRules(inv);
    } catch (const EPurchaseError&) {
        FVatRules = {};
    } catch (const ECompanyError&) {
        FVatRules = {};
    }
    const TPurchaseDeductionWindow window = inv.DeductionWindow(FVatRules);
    if (!window.Earliest.isValid()) {
        FVatPeriodFirst = QDate();
        return;
    }
    const QDate first = window.Earliest;
    // This counts the months after the first one. From November 2024 to February 2025 it gives 12
    // + 2 - 11 = 3, so the combo gets rows 0 to 3. Without a latest month only the default row is
    // offered.
    const int n = window.Latest.isValid()
                      ? (window.Latest.year() - first.year()) * 12 + window.Latest.month() - first.month()
                      : 0;
    // The row starts from the period held in FInvoice: with a first month of November 2024,
    // January 2025 gives 12 + 1 - 11 = 2. A row above 0 already selected in the combo takes
    // precedence, and a result outside the window falls back to the default row.
    int entry = 0;
    if (FInvoice.VatYear > 0 && FInvoice.VatMonth > 0)
        entry = (FInvoice.VatYear - first.year()) * 12 + FInvoice.VatMonth - first.month();
    if (VatPeriodCombo->currentIndex() > 0)
        entry = VatPeriodCombo->currentIndex();
    if (entry < 0 || entry > n)
        entry = 0;
    // The rows count from this month: row 0 is the month itself and row i lies i months later.
    FVatPeriodFirst = first;
    const bool loading = FLoading;
    // Clearing and refilling moves the combo's current index, so the reactions are held off until
    // the final row is set.
    FLoading = true;
    VatPeriodCombo->clear();
    VatPeriodCombo->addItem(QStringLiteral("Domyślny: ") + MonthYearText(first.year(), first.month()));
    for (int i = 1; i <= n; ++i) {
        const QDate month = first.addMonths(i);
        VatPeriodCombo->addItem(MonthYearText(month.year(), month.month()));
    }
    VatPeriodCombo->setCurrentIndex(entry);
    FLoading = loading;
    VatPeriodInfoLabel->setText(inv.DeductionHint(FVatRules));
}

// ---- reactions ------------------------------------------------------------------------------------

void TfrmPurchase::EditorChanged(QWidget* control)
{
    if (FLoading)
        return;
    // An internal document and a goods import both force the same marker row. The combo index is
    // -1 when nothing is selected, and std::max turns that into row 0 before the cast.
    if (control == KindCombo && KindCombo->currentIndex() == InternalDocumentIndex())
        KsefMarkerCombo->setCurrentIndex(2);
    else if (control == TransactionCombo
             && IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex()))))
        KsefMarkerCombo->setCurrentIndex(2);
    // Kinds after row 6 cannot be combined with the cash method: choosing row 7 clears the check
    // box, row 6 leaves it alone.
    if (control == KindCombo && CashMethodCheck->isChecked() && KindCombo->currentIndex() > 6) {
        FLoading = true;
        CashMethodCheck->setChecked(false);
        FLoading = false;
    }
    // This may change the kind, the marker and the cash method, so it has to run before the
    // editors are read into FInvoice below.
    if (control == KindCombo || control == CashMethodCheck || control == KsefMarkerCombo || control == TransactionCombo)
        SyncOtherDocument(control);
    // Changing the deduction by hand is checked as well: a value that does not match the chosen
    // vehicle is replaced by the vehicle's own.
    if (control == VehicleCombo || control == DeductionCombo)
        MatchDeductionToVehicle();
    // VAT amounts in PLN belong to the previous transaction type. They are zeroed in the lines and
    // in the amounts before EditedInvoice builds the new state, so that the old values are not
    // carried over.
    if (control == TransactionCombo) {
        for (TPurchaseLine& l : FInvoice.Lines)
            l.VatPln = Money();
        for (TPurchaseAmount& a : FInvoice.Amounts)
            a.VatPln = Money();
        SuggestRate(false);
    }
    if (control == CurrencyCombo)
        SuggestRate(true);
    // A rate typed by hand no longer belongs to the date of the earlier rate, so that date is
    // dropped.
    if (control == RateEdit)
        FInvoice.ExchangeRateDate = QDate();
    FInvoice = EditedInvoice();
    // RefreshVatPeriods may select another row in the period combo, hence the second reading after
    // it.
    if (control == KindCombo || control == CashMethodCheck || control == TransactionCombo) {
        RefreshVatPeriods();
        FInvoice = EditedInvoice();
    }
    if (control == ProjectCombo || control == TransactionCombo || control == CurrencyCombo || control == RateEdit)
        RefreshLines();
    UpdateControls();
    RefreshSummary();
}

void TfrmPurchase::SyncOtherDocument(QWidget* control)
{
    const bool goodsImport =
        IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex())));
    // A goods import excludes the other-document kind, so the kind goes back to row 0 and the
    // message explains why. FLoading can simply be set to false afterwards, since EditorChanged
    // gets this far only when it was false.
    if (control == KindCombo && KindCombo->currentIndex() == kOtherIndex && goodsImport) {
        FLoading = true;
        KindCombo->setCurrentIndex(0);
        FLoading = false;
        SetStatus(QStringLiteral("Import towarów - dokument celny ma w JPK oznaczenie DI z rodzaju transakcji. „Inny "
                                 "dokument” - najpierw zmień rodzaj transakcji."),
                  true);
        return;
    }
    // For the kind and the cash method the kind combo decides. A marker change is judged by the
    // edited invoice, and a transaction change ends the other-document state only when it is a
    // goods import.
    if (control == KindCombo || control == CashMethodCheck)
        SetOtherDocument(KindCombo->currentIndex() == kOtherIndex);
    else if (FOtherDocument && goodsImport) {
        SetStatus(QStringLiteral("Import towarów - rodzaj „Faktura”, dokument celny ma w JPK oznaczenie DI z rodzaju "
                                 "transakcji."));
        SetOtherDocument(false);
    } else if (control != TransactionCombo)
        SetOtherDocument(EditedInvoice().IsOtherDocument());
    // If the edited invoice still counts as an other document while the state is off, the marker
    // moves to row 1 so that the two agree.
    if (!FOtherDocument && EditedInvoice().IsOtherDocument()) {
        FLoading = true;
        KsefMarkerCombo->setCurrentIndex(1);
        FLoading = false;
    }
}

void TfrmPurchase::SetOtherDocument(bool on)
{
    // Switching off twice does nothing. Switching on twice runs again, which sets the dependent
    // fields anew if one of them was changed meanwhile.
    if (on == FOtherDocument && !on)
        return;
    FLoading = true;
    if (on) {
        // The marker and the KSeF number are remembered only on entry. A second pass would
        // otherwise store the values forced below and lose the earlier ones. Any marker row other
        // than 0 is remembered as row 1, with an empty number.
        if (!FOtherDocument) {
            FKsefBeforeOther = KsefMarkerCombo->currentIndex() == 0 ? 0 : 1;
            FKsefNumberBeforeOther = FKsefBeforeOther == 0 ? KsefNumberEdit->text() : QString();
        }
        KindCombo->setCurrentIndex(kOtherIndex);
        CashMethodCheck->setChecked(false);
        CorrectedNumberEdit->clear();
        KsefMarkerCombo->setCurrentIndex(2);
        KsefNumberEdit->clear();
    } else {
        // The kind is reset only if it still shows the other document, so a kind the user has just
        // picked is kept.
        if (KindCombo->currentIndex() == kOtherIndex)
            KindCombo->setCurrentIndex(0);
        // Internal documents and goods imports keep the marker row that EditorChanged gave them,
        // so the remembered values are not restored for them.
        if (KindCombo->currentIndex() != InternalDocumentIndex()
            && !IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex())))) {
            KsefMarkerCombo->setCurrentIndex(FKsefBeforeOther);
            KsefNumberEdit->setText(FKsefNumberBeforeOther);
        }
    }
    FLoading = false;
    FOtherDocument = on;
    RefreshCaptions();
}

void TfrmPurchase::DateChanged()
{
    if (FLoading)
        return;
    // The vehicle's deduction is looked up by the event date, so it is matched to the new date
    // before the invoice is read and the VAT periods are rebuilt from it.
    MatchDeductionToVehicle();
    FInvoice = EditedInvoice();
    RefreshVatPeriods();
    RefreshSummary();
    if (SuggestRate(false)) {
        FInvoice = EditedInvoice();
        RefreshLines();
    }
    UpdateControls();
}

bool TfrmPurchase::SelectContractor(int index)
{
    // The index is a position in FContractors, not a combo row. The empty row arrives here as -1
    // and leaves the typed supplier untouched.
    if (index < 0 || index >= FContractors.size())
        return false;
    const TContractor& c = FContractors[index];
    const bool loading = FLoading;
    // All the supplier editors are filled under FLoading, so no reaction sees a half-changed
    // supplier. FInvoice is read once at the end.
    FLoading = true;
    ContractorCombo->setCurrentIndex(index + 1);
    SupplierNameEdit->setText(c.Name);
    SupplierCountryEdit->setText(c.TaxIdType == tiNip ? QStringLiteral("PL") : c.TaxIdCountry.toUpper());
    SupplierTaxIdEdit->setText(c.TaxId);
    FLoading = loading;
    FInvoice = EditedInvoice();
    return true;
}

void TfrmPurchase::ContractorChanged()
{
    if (FLoading)
        return;
    if (SelectContractor(ContractorCombo->currentIndex() - 1))
        SuggestTransaction();
    FInvoice = EditedInvoice();
    UpdateControls();
}

void TfrmPurchase::SupplierChanged()
{
    if (FLoading)
        return;
    FInvoice = EditedInvoice();
    // When a transaction was proposed, SuggestTransaction has already refreshed the lines and set
    // the status, so only the other case is handled here.
    if (!SuggestTransaction())
        RefreshSummary();
}

void TfrmPurchase::SupplierTaxIdChanged()
{
    if (FLoading || !FCanEdit)
        return;
    QString text = SupplierTaxIdEdit->text();
    // Spaces and letter case do not matter: "de 123 456 789" becomes "DE123456789", which is split
    // into country DE and number 123456789.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    text = text.toUpper();
    const QString prefix = text.left(2);
    // The length test comes first, so the two prefix characters exist when they are read.
    const bool letters = text.size() >= 4 && prefix[0] >= u'A' && prefix[0] <= u'Z' && prefix[1] >= u'A'
                         && prefix[1] <= u'Z';
    QString country;
    QString number;
    // The VAT prefix EL is stored as country code GR. PL is excluded here because it has the
    // stricter test below.
    if (letters && prefix != QStringLiteral("PL") && IsViesCountry(prefix)) {
        country = prefix == QStringLiteral("EL") ? QStringLiteral("GR") : prefix;
        // A Polish number is split only when exactly ten digits follow the prefix: "PL1234567890"
        // qualifies, while "PL123-456-78-90" stays as typed.
        number = text.mid(2);
    } else if (prefix == QStringLiteral("PL") && text.size() == 12
               && QRegularExpression(QStringLiteral("^\\d{10}$")).match(text.mid(2)).hasMatch()) {
        country = QStringLiteral("PL");
        number = text.mid(2);
    } else {
        return;
    }
    FLoading = true;
    SupplierCountryEdit->setText(country);
    SupplierTaxIdEdit->setText(number);
    FLoading = false;
    // The reaction is called once by hand, after both editors are filled. FLoading must be false
    // by then, or SupplierChanged would return at once.
    SupplierChanged();
}

bool TfrmPurchase::SuggestTransaction()
{
    FInvoice = EditedInvoice();
    const TPurchaseTransaction suggested = FInvoice.SuggestedTransaction();
    // A proposal replaces only the domestic type, so a foreign type chosen earlier is never
    // overwritten. FInvoice has been read from the editors even when the result is false.
    if (!FCanEdit || FInvoice.Transaction != ptrDomestic || suggested == ptrDomestic)
        return false;
    FLoading = true;
    TransactionCombo->setCurrentIndex(int(suggested));
    FLoading = false;
    // EditorChanged did not run for the combo change above, so its clearing of the PLN VAT amounts
    // is repeated here.
    for (TPurchaseLine& l : FInvoice.Lines)
        l.VatPln = Money();
    for (TPurchaseAmount& a : FInvoice.Amounts)
        a.VatPln = Money();
    FInvoice = EditedInvoice();
    RefreshVatPeriods();
    FInvoice = EditedInvoice();
    RefreshLines();
    SetStatus(Format(QStringLiteral("Dostawca z zagranicy - rodzaj transakcji: %s (VAT nalicza nabywca; zmień, jeśli "
                                    "inny)."),
                     PurchaseTransactionCaption(suggested)));
    return true;
}

bool TfrmPurchase::SuggestRate(bool force)
{
    // The session has no exchange-rate service for this window yet: the rate is typed by hand.
    Q_UNUSED(force);
    return false;
}

bool TfrmPurchase::AddSupplierToContractors()
{
    if (!FCanEdit || !FContractorCreator)
        return false;
    FInvoice = EditedInvoice();
    if (FInvoice.SupplierName.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz nazwę dostawcy - dopiero wtedy można go dodać do kartoteki."), true);
        return false;
    }
    // Both sides of the comparison are reduced to one form: "PL 123-456-78-90" and "1234567890"
    // both give "1234567890". The parameter is taken by value because it is edited in place.
    auto key = [](QString id) {
        id.remove(QRegularExpression(QStringLiteral("\\s")));
        id = id.toUpper().remove(u'-');
        if (id.startsWith(QStringLiteral("PL")))
            id = id.mid(2);
        return id;
    };
    const QString k = key(FInvoice.SupplierTaxId);
    // An empty number is not compared, because it would match the first contractor without a tax
    // number.
    if (!k.isEmpty())
        for (int i = 0; i < FContractors.size(); ++i)
            if (key(FContractors[i].TaxId) == k) {
                SelectContractor(i);
                UpdateControls();
                SetStatus(Format(QStringLiteral("Dostawca %s jest już w kartotece kontrahentów - wybrano go na fakturze."),
                                 FContractors[i].Name));
                // An existing contractor also counts as success, since the supplier ends up
                // selected on the invoice either way.
                return true;
            }
    TContractor contractor = ContractorFromPurchase(*FRepository, FInvoice);
    // Success needs both a true result and a non-zero Id, so the creator has to fill the Id in the
    // object it is given.
    if (!FContractorCreator(contractor) || contractor.Id == 0) {
        UpdateControls();
        return false;
    }
    // The list and the combo must grow together, because SelectContractor relies on row = index +
    // 1. The new entry is the last one in both.
    FContractors.append(contractor);
    FLoading = true;
    ContractorCombo->addItem(contractor.Caption());
    FLoading = false;
    SelectContractor(int(FContractors.size()) - 1);
    UpdateControls();
    SetStatus(Format(QStringLiteral("Dodano %s do kartoteki kontrahentów%s i wybrano na fakturze - zapisz fakturę."),
                     contractor.Name,
                     contractor.BankAccounts.isEmpty()
                         ? QString()
                         : Format(QStringLiteral(" (rachunki bankowe: %d)"), int(contractor.BankAccounts.size()))));
    return true;
}

void TfrmPurchase::SetContractorCreator(TPurchaseContractorFunc creator)
{
    FContractorCreator = std::move(creator);
    UpdateControls();
}

void TfrmPurchase::SetAssetCardCreator(TPurchaseAssetCardFunc creator)
{
    FAssetCardCreator = std::move(creator);
    UpdateControls();
}

void TfrmPurchase::SetSupplierCheck(TPurchaseSupplierCheckFunc check)
{
    FSupplierCheck = std::move(check);
    // Running the check at once fills the label for an invoice that is already open when the
    // function is installed.
    RunSupplierCheck();
}

void TfrmPurchase::RunSupplierCheck()
{
    QString text;
    // Only an invoice that has an Id is checked, and it is FInvoice, not a new reading of the
    // editors. A standard exception from the check becomes label text, so it cannot break off
    // loading or saving.
    if (FSupplierCheck && FInvoice.Id != 0) {
        try {
            text = FSupplierCheck(FInvoice);
        } catch (const std::exception& e) {
            text = QStringLiteral("Sprawdzenie dostawcy: ") + ExceptionText(e);
        }
    }
    const QString shown = text.isEmpty() ? QString() : QStringLiteral("Dostawca: ") + text;
    SupplierCheckLabel->setText(shown);
    SupplierCheckLabel->setToolTip(shown);
    // The warning colour is decided from the raw text, because the shown text begins with the
    // added caption and would not match.
    const QColor color = text.startsWith(QStringLiteral("UWAGA")) ? ThemeErrorColor() : ThemeTextColor();
    SupplierCheckLabel->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void TfrmPurchase::AddStatus(const QString& text, bool isWarning)
{
    const QString added = text.trimmed();
    if (added.isEmpty())
        return;
    const QString current = StatusText().trimmed();
    // An error state is kept: adding a neutral text to an error status still leaves it an error.
    SetStatus(current.isEmpty() ? added : current + u' ' + added, isWarning || StatusIsError());
}

} // namespace vendaro
