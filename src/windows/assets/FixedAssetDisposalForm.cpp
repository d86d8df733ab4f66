/*
 * Lets the user record the sale, withdrawal or donation of a fixed asset on its card, then either
 * books VAT for a free transfer or calls the invoice function for a sale. FAsset holds the last
 * known card and the controls hold the edits; EditedAsset merges the two, and the VAT text, the
 * notes and saving all work from that merged copy. A control change runs UpdateControls and then
 * UpdateInfo, unless FLoading is set. SaveDisposal stores the card first and only then books or
 * invoices, so a failure in the second step leaves the disposal saved. Once the card carries a VAT
 * entry or invoice id, the form is locked.
 */
#include "windows/assets/FixedAssetDisposalForm.h"

#include "assets/Depreciation.h"
#include "assets/DepreciationRecords.h"
#include "assets/FixedAssetRepository.h"
#include "assets/FixedAssetValidation.h"
#include "assets/vat/FixedAssetVatBooking.h"
#include "assets/vat/VatAdjustment91.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// The position here is also the combo index: BuildControls adds the captions in this order, and
// SetKind and SelectedKind translate through it. Index 0, the sale, is the default kind.
const TDisposalKind kKinds[] = {dkSale, dkWithdrawal, dkDonation};

// Finds a control's caption through the label's buddy, so the text can change with the kind
// without keeping label pointers. The result is null when no label has the control as its buddy,
// so callers test it.
QLabel* CaptionOf(QWidget* form, QWidget* control)
{
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label;
    return nullptr;
}

} // namespace

// Works on its own copy of the card, so the caller's asset stays as it was until Execute copies
// the result back. The repository is required; a null VAT register or an empty invoice function
// only turns off the matching follow-up step. An invalid `today` is replaced by the clock's day.
TfrmFixedAssetDisposal::TfrmFixedAssetDisposal(QWidget* owner, TFixedAssetRepository* repository,
                                               const TFixedAsset& asset, const TCompany& company,
                                               TVatRegisterRepository* vatRegister,
                                               TFixedAssetSaleInvoiceFunc saleInvoicing, const QDate& today)
    : TAppCodeForm(owner, QStringLiteral("Zbycie / wycofanie")), FRepository(repository), FCompany(company),
      FAsset(asset), FVatRegister(vatRegister), FSaleInvoicing(std::move(saleInvoicing)),
      FToday(today.isValid() ? today : Clock::Today())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Zbycie środka trwałego wymaga ewidencji środków trwałych."));
    setObjectName(QStringLiteral("frmFixedAssetDisposal"));
    // A card with id 0 has no stored changes to read, so FChanges stays empty for it.
    if (FAsset.Id != 0)
        FChanges = FRepository->GetChanges(FAsset.Id);
    FVehicles = FRepository->GetVehicles(FAsset.CompanyId);
    FTransition = FRepository->TransitionDate(FAsset.CompanyId);
    FSuspensions = FRepository->GetSuspensions(FAsset.CompanyId);
    // An entry deleted in the register since: the disposal is no longer booked.
    TVatRegisterEntry entry;
    // Clearing the id makes IsBooked false unless an invoice is linked, which unlocks the form.
    // Without a register the entry can't be looked up, so the link is kept and the form stays
    // locked.
    if (FAsset.DisposalVatEntryId != 0 && FVatRegister && !FVatRegister->FindById(FAsset.DisposalVatEntryId, entry))
        FAsset.DisposalVatEntryId = 0;
    // Filling the controls fires their change signals. The flag holds the handlers back so they
    // don't recalculate from half-filled controls; one refresh follows when everything is set.
    FLoading = true;
    BuildControls();
    LoadDisposal();
    FLoading = false;
    UpdateControls();
    UpdateInfo();
}

// Returns true when the card was stored, even if the VAT or invoice step after it failed;
// `isError` and `resultText` then tell what went wrong. When nothing was stored, `asset` is left
// unchanged and the text is empty.
bool TfrmFixedAssetDisposal::Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                                     TVatRegisterRepository* vatRegister, TFixedAssetSaleInvoiceFunc saleInvoicing,
                                     QString& resultText, bool& isError, QWidget* owner)
{
    resultText.clear();
    isError = false;
    TfrmFixedAssetDisposal form(owner ? owner : AppMainWindow(), repository, asset, company, vatRegister,
                                std::move(saleInvoicing));
    RunModal(form);
    // Asks WasSaved, not the dialog's result: after a failed VAT booking the user may leave with
    // Close, yet the card has already been stored and the caller needs its new state.
    if (!form.WasSaved())
        return false;
    asset = form.Asset();
    resultText = form.ResultText();
    isError = form.ResultIsError();
    return true;
}

void TfrmFixedAssetDisposal::BuildControls()
{
    resize(780, height());
    SetTitle(QStringLiteral("Zbycie / wycofanie"), FAsset.Caption());
    QStringList kinds;
    for (TDisposalKind kind : kKinds)
        kinds << DisposalKindCaption(kind);
    TAppGroup* kindRow = AddPanel("pnlKind", Body(), ldHorizontal);
    FKind = AddCombo("cbKind", kindRow, QStringLiteral("Sposób:"), kinds, 280);
    FDate = AddDate("edDate", kindRow, QStringLiteral("Dzień zbycia / przekazania:"));
    kindRow->BoxLayout()->addStretch(1);

    FValueRow = AddPanel("pnlValue", Body(), ldHorizontal);
    FValue = AddNumber("edValue", FValueRow, QStringLiteral("Cena sprzedaży netto (zł):"), 2, 130);
    FChargeVat = AddCheck("chkChargeVat", FValueRow, QStringLiteral("nalicz VAT (art. 7 ust. 2)"));
    QStringList rates;
    for (const QString& rate : DisposalVatRates())
        rates << DisposalVatRateCaption(rate);
    FRate = AddCombo("cbRate", FValueRow, QStringLiteral("Stawka VAT:"), rates, 80);
    FVatText = AddSummaryLabel("lblVat", FValueRow);
    // Room for "VAT 99 999,99 zł, brutto 999 999,99 zł" whole.
    SetDesignFixedSize(FVatText, 230, 21);
    FValueRow->BoxLayout()->addStretch(1);

    FDocumentRow = AddPanel("pnlDocument", Body(), ldHorizontal);
    FDocument = AddText("edDocument", FDocumentRow, QStringLiteral("Faktura sprzedaży:"), 100, 220);
    FPostVat = AddCheck("chkPostVat", FDocumentRow,
                        QStringLiteral("ujmij w ewidencji sprzedaży VAT (dowód wewnętrzny WEW)"));
    FCreateInvoice = AddCheck("chkInvoice", FDocumentRow,
                              QStringLiteral("wystaw fakturę sprzedaży (okno faktury z pozycją środka)"));
    FDocumentRow->BoxLayout()->addStretch(1);

    FInfo = AddLabel("lblInfo", Body(), QString(), true);
    FInfo->setWordWrap(true);
    // SaveDisposal answers false when the user still has something to correct or retry, and the
    // window then stays open.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (SaveDisposal())
            done(mrOk);
    });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // Connected last, because the handlers read all the controls through EditedAsset and need
    // every one of them to exist.
    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
    connect(FDate, &QDateEdit::dateChanged, this, [this] { ControlChanged(); });
    connect(FValue, &TAppNumberEdit::ValueChanged, this, [this] { ControlChanged(); });
    connect(FRate, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    connect(FDocument, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
    for (QCheckBox* check : {FChargeVat, FPostVat, FCreateInvoice})
        connect(check, &QCheckBox::toggled, this, [this] { ControlChanged(); });
}

// Tells a disposal this window can edit from a write-off of a kind without a value. The latter is
// not loaded into the fields, apart from its date, and is replaced on saving.
bool TfrmFixedAssetDisposal::HasWindowDisposal() const
{
    return FAsset.IsDisposed() && DisposalKindHasValue(FAsset.DisposalKind);
}

// Either link locks the form: UpdateControls disables the fields and SaveDisposal refuses.
bool TfrmFixedAssetDisposal::IsBooked() const
{
    return FAsset.DisposalVatEntryId != 0 || FAsset.DisposalInvoiceId != 0;
}

// Fills the controls from the card's own disposal, or with defaults for a new one. The kind must
// be set first, as the document number proposed further down depends on it.
void TfrmFixedAssetDisposal::LoadDisposal()
{
    const bool own = HasWindowDisposal();
    SetKind(own ? FAsset.DisposalKind : dkSale);
    if (!own)
        FKind->setCurrentIndex(0);
    FDate->SetDate(FAsset.IsDisposed() ? FAsset.DisposalDate : FToday);
    FValue->SetValue(own ? FAsset.DisposalValue : Money());
    // A saved free transfer shows what was chosen then: a stored rate means VAT was charged. In
    // other cases, a sale included, the box follows the input VAT deducted on purchase, so it is
    // already right if the user switches to a free transfer.
    FChargeVat->setChecked(own && DisposalKindIsFreeTransfer(FAsset.DisposalKind)
                               ? !FAsset.DisposalVatRate.trimmed().isEmpty()
                               : FAsset.HasDeductedInputVat());
    // A stored rate that is no longer in the list gives -1, which falls back to the first rate.
    const int rate = own ? int(DisposalVatRates().indexOf(FAsset.DisposalVatRate.trimmed())) : 0;
    FRate->setCurrentIndex(rate < 0 ? 0 : rate);
    FDocument->setText(own ? FAsset.DisposalReason : QString());
    if (FDocument->text().trimmed().isEmpty() && DisposalKindIsFreeTransfer(SelectedKind()))
        FDocument->setText(FAsset.InternalDocumentNumber());
    FPostVat->setChecked(FVatRegister != nullptr);
    FCreateInvoice->setChecked(bool(FSaleInvoicing));
}

// A kind outside kKinds leaves the selection as it is.
void TfrmFixedAssetDisposal::SetKind(TDisposalKind kind)
{
    for (int i = 0; i < int(std::size(kKinds)); ++i)
        if (kKinds[i] == kind)
            FKind->setCurrentIndex(i);
}

// With nothing selected the combo index is -1, and the answer is then a sale.
TDisposalKind TfrmFixedAssetDisposal::SelectedKind() const
{
    const int index = FKind->currentIndex();
    return index >= 0 && index < int(std::size(kKinds)) ? kKinds[index] : dkSale;
}

// Proposes the internal document number for a free transfer and removes it again for a sale, where
// the field holds an invoice number. A number typed by the user survives both switches, because
// only an empty field is filled and only the exact proposal is cleared.
void TfrmFixedAssetDisposal::KindChanged()
{
    if (FLoading)
        return;
    // Changing the document text would otherwise call ControlChanged and refresh everything twice.
    FLoading = true;
    const QString document = FDocument->text().trimmed();
    if (DisposalKindIsFreeTransfer(SelectedKind()) && document.isEmpty())
        FDocument->setText(FAsset.InternalDocumentNumber());
    else if (SelectedKind() == dkSale && document == FAsset.InternalDocumentNumber())
        FDocument->clear();
    FLoading = false;
    UpdateControls();
    UpdateInfo();
}

void TfrmFixedAssetDisposal::ControlChanged()
{
    if (FLoading)
        return;
    UpdateControls();
    UpdateInfo();
}

// Builds the card as it would be saved, without touching FAsset. Fields the window doesn't show,
// such as the booking ids, come over from FAsset.
TFixedAsset TfrmFixedAssetDisposal::EditedAsset() const
{
    TFixedAsset a = FAsset;
    a.DisposalKind = SelectedKind();
    a.DisposalDate = FDate->Date();
    a.DisposalValue = RoundToGrosz(FValue->Value());
    const QStringList rates = DisposalVatRates();
    const int rate = FRate->currentIndex();
    // A sale takes its rate from the combo whatever the hidden VAT box says. A free transfer with
    // the box unchecked gets an empty rate, which the rest of the form reads as no VAT.
    const bool withVat = a.DisposalKind == dkSale || FChargeVat->isChecked();
    a.DisposalVatRate = withVat ? rates.value(rate >= 0 && rate < rates.size() ? rate : 0) : QString();
    a.DisposalReason = FDocument->text();
    return a.Normalized();
}

// Brings captions, visibility, enabled state and the VAT text in line with the kind, the VAT box
// and the booking links. It changes no input values, so calling it again is harmless.
void TfrmFixedAssetDisposal::UpdateControls()
{
    const bool sale = SelectedKind() == dkSale;
    const bool booked = IsBooked();
    const bool withVat = sale || FChargeVat->isChecked();
    if (QLabel* caption = CaptionOf(this, FValue))
        caption->setText(sale ? QStringLiteral("Cena sprzedaży netto (zł):") : QStringLiteral("Wartość rynkowa netto (zł):"));
    if (QLabel* caption = CaptionOf(this, FDocument))
        caption->setText(sale ? QStringLiteral("Faktura sprzedaży:") : QStringLiteral("Dowód wewnętrzny:"));
    SetControlVisible(FChargeVat, !sale);
    SetControlVisible(FPostVat, !sale);
    SetControlVisible(FCreateInvoice, sale);
    for (QWidget* w : std::initializer_list<QWidget*>{FKind, FDate, FValue, FChargeVat, FDocument})
        SetControlEnabled(w, !booked);
    SetControlEnabled(FRate, !booked && withVat);
    // Booking needs a rate and a register. Disabling the box doesn't uncheck it, so SaveDisposal
    // tests both conditions again.
    SetControlEnabled(FPostVat, withVat && !booked && FVatRegister);
    SetControlEnabled(FCreateInvoice, !booked && bool(FSaleInvoicing));
    SetControlEnabled(FSaveButton, !booked);

    const TFixedAsset edited = EditedAsset();
    QString text;
    // The order matters: an empty rate and the exempt "zw" have no tax amount to show. Otherwise a
    // net value of 1 000,00 with a VAT of 230,00 is shown with a gross of 1 230,00.
    if (edited.DisposalVatRate.isEmpty())
        text = sale ? QString() : QStringLiteral("bez VAT");
    else if (edited.DisposalVatRate == u"zw")
        text = QStringLiteral("zwolnione z VAT, brutto ") + MoneyText(edited.DisposalValue);
    else
        text = Format("VAT %s, brutto %s", MoneyText(edited.DisposalVat),
                      MoneyText(edited.DisposalValue + edited.DisposalVat));
    FVatText->setText(text);
    FVatText->setToolTip(text);
}

void TfrmFixedAssetDisposal::UpdateInfo()
{
    bool warning = false;
    FInfo->setText(InfoItems(warning).join(u' '));
    FInfoIsWarning = warning;
    SetTextColor(FInfo, warning ? ThemeWarningColor() : ThemeTextColor());
}

// Collects the notes under the form from the edited card, so they follow each change before
// anything is saved. `warning` is only ever raised here, never reset, so the caller passes it in
// as false.
QStringList TfrmFixedAssetDisposal::InfoItems(bool& warning) const
{
    QStringList items;
    const TFixedAsset edited = EditedAsset();
    // This tests FAsset, not the edited card, whose kind has already been replaced by the combo's.
    if (FAsset.IsDisposed() && !DisposalKindHasValue(FAsset.DisposalKind)) {
        items << Format("Karta ma wyksięgowanie „%s” z %s - zapis je zastąpi.", DisposalKindCaption(FAsset.DisposalKind),
                        FormatDatePl(FAsset.DisposalDate));
        warning = true;
    }
    if (edited.DisposalDate.isValid()) {
        // The plan is calculated with the disposal date currently entered, so the undepreciated
        // value moves with the date.
        const TDepreciationPlan plan = CalculateDepreciationPlan(edited, FChanges, FTransition, FSuspensions);
        items << Format("Wartość niezamortyzowana na dzień %s: %s.", FormatDatePl(edited.DisposalDate),
                        MoneyText(plan.DisposalNetValue));
    }
    switch (edited.DisposalKind) {
    case dkSale: items << QStringLiteral("PIT: przychód z faktury sprzedaży, wartość niezamortyzowana - koszt w dniu sprzedaży."); break;
    case dkDonation: items << QStringLiteral("PIT: bez przychodu, wartość niezamortyzowana nie jest kosztem."); break;
    default:
        items << QStringLiteral("PIT: bez przychodu, wartość niezamortyzowana nie jest kosztem; sprzedaż wycofanego "
                                "środka przed upływem 6 lat od pierwszego dnia miesiąca po wycofaniu - przychód z "
                                "działalności (art. 14 ust. 2 pkt 1 ustawy o PIT).");
        break;
    }
    if (edited.DisposalKind == dkSale) {
        if (FAsset.DisposalInvoiceId != 0) {
            const QString number = FAsset.DisposalReason.trimmed();
            items << Format("Faktura sprzedaży zapisana%s - zmiany w module faktur.",
                            number.isEmpty() ? QString() : QStringLiteral(" (") + number + u')');
        } else if (!FSaleInvoicing) {
            items << Format("Fakturę wystaw w module faktur - pozycja z numerem inwentarzowym %s.",
                            FAsset.InventoryNumber.trimmed());
        }
    }
    AddVatItems(edited, items, warning);
    // Shows a validation error while the user is still typing. It doesn't disable the save button.
    const TFixedAssetValidationResult check = ValidateFixedAsset(edited, nullptr);
    if (check.Kind == skError) {
        items << check.Message;
        warning = true;
    }
    return items;
}

// Adds the notes on VAT for a free transfer, then those on the input VAT correction that the
// disposal causes.
void TfrmFixedAssetDisposal::AddVatItems(const TFixedAsset& edited, QStringList& items, bool& warning) const
{
    if (DisposalKindIsFreeTransfer(edited.DisposalKind) && !edited.DisposalVatRate.isEmpty()) {
        items << Format("VAT: nieodpłatne przekazanie (art. 7 ust. 2 ustawy o VAT) - podstawa: wartość rynkowa z dnia "
                        "przekazania (art. 29a ust. 2), dowód wewnętrzny w ewidencji sprzedaży za %s, bez faktury.",
                        edited.DisposalDate.isValid() ? FormatMonthYearPl(edited.DisposalDate) : QStringLiteral("?"));
        if (FAsset.DisposalVatEntryId != 0) {
            items << Format("Ujęto w ewidencji VAT (dowód %s) - zmiany w ewidencji VAT.", FAsset.DisposalReason);
        } else if (!FVatRegister) {
            items << QStringLiteral("Bez prawa zmian ewidencji VAT (JPK_VAT) - dowód ujmij ręcznie w ewidencji VAT.");
            warning = true;
        }
    } else if (DisposalKindIsFreeTransfer(edited.DisposalKind)) {
        items << QStringLiteral("VAT: bez podatku - przy nabyciu nie przysługiwało prawo do odliczenia (art. 7 ust. 2).");
        // The user has unchecked VAT although the card shows deducted input VAT. This is only a
        // warning; the save goes on.
        if (FAsset.HasDeductedInputVat()) {
            items << QStringLiteral("Uwaga: na karcie jest odliczony VAT naliczony przy nabyciu - przekazanie podlega VAT.");
            warning = true;
        }
    }
    if (edited.DisposalDate.isValid() && VatAdjustmentYears(edited) > 0) {
        const TVatAdjustments list =
            ComputeVatAdjustments(edited, FChanges, IsVatVehicleAsset(edited, FVehicles), TFinalProportionFunc());
        // The calculation can return adjustments of other kinds as well; only those caused by the
        // disposal belong in this window.
        for (const TVatAdjustment& a : list)
            if (a.Kind == vakSale)
                items << Format("Korekta VAT art. 91 ust. 4-6: %s za %s (okno „Korekty VAT (art. 91)”).",
                                MoneyText(a.Amount), a.PeriodText());
    }
}

// Turns a refusal by the asset or company rules into text for the status line; other exceptions
// pass through. Callers hand in a copy and assign it to FAsset only on success, so a failed save
// leaves the form's card as it was.
bool TfrmFixedAssetDisposal::SaveCard(TFixedAsset& card, QString& error)
{
    try {
        FRepository->Save(card);
        return true;
    } catch (const EFixedAssetError& e) {
        error = e.Message();
    } catch (const ECompanyError& e) {
        error = e.Message();
    }
    return false;
}

// Checks the input, stores the card, then books VAT or makes the invoice. True closes the window;
// false keeps it open.
bool TfrmFixedAssetDisposal::SaveDisposal()
{
    if (IsBooked()) {
        SetStatus(QStringLiteral("Zbycie jest już ujęte (faktura albo ewidencja VAT) - zmiany w module faktur, "
                                 "ewidencji VAT i na karcie."),
                  true);
        return false;
    }
    TFixedAsset card = EditedAsset();
    if (!card.DisposalDate.isValid()) {
        SetStatus(QStringLiteral("Podaj dzień zbycia / przekazania."), true);
        return false;
    }
    // Only a sale has its value checked here; a free transfer with a zero value goes on to the
    // save.
    if (card.DisposalKind == dkSale && card.DisposalValue < Money::FromRaw(100)) {
        SetStatus(QStringLiteral("Podaj cenę sprzedaży netto."), true);
        return false;
    }
    // For example, a donation with a rate, a register and the box checked is booked; the same
    // donation with VAT unchecked has an empty rate and is only saved on the card.
    const bool bookVat = DisposalKindIsFreeTransfer(card.DisposalKind) && !card.DisposalVatRate.isEmpty() &&
                         FVatRegister && FPostVat->isChecked();
    if (bookVat && card.DisposalReason.trimmed().isEmpty()) {
        SetStatus(QStringLiteral("Podaj numer dowodu wewnętrznego (np. ") + FAsset.InternalDocumentNumber() +
                      QStringLiteral(")."),
                  true);
        return false;
    }
    QString error;
    if (!SaveCard(card, error)) {
        SetStatus(error, true);
        return false;
    }
    // Must come before the follow-up steps, since BookVat and CreateInvoice both start from
    // FAsset. From here on Execute reports a saved card whatever happens next.
    FAsset = card;
    FWasSaved = true;
    FResultIsError = false;
    FResultText = Format("Zapisano: %s %s z %s.", DisposalKindCaption(card.DisposalKind).toLower(), card.Caption(),
                         FormatDatePl(card.DisposalDate));
    QString text;
    if (bookVat) {
        // The card is stored but not linked to an entry, so the form stays unlocked and open, and
        // saving again retries the booking.
        if (!BookVat(text)) {
            FResultText += QStringLiteral(" Nie ujęto VAT: ") + text;
            FResultIsError = true;
            SetStatus(QStringLiteral("Zapisano zbycie na karcie, ale nie ujęto VAT: ") + text, true);
            UpdateControls();
            UpdateInfo();
            return false;
        }
    } else if (card.DisposalKind == dkSale && FSaleInvoicing && FCreateInvoice->isChecked()) {
        // A missing invoice doesn't keep the window open: the disposal is stored and the invoice
        // can be issued in the invoice module. The failure is passed on through the result flag
        // and text.
        FResultIsError = !CreateInvoice(text);
    }
    FResultText += text;
    UpdateControls();
    UpdateInfo();
    SetStatus(FResultText, FResultIsError);
    return true;
}

// Books from a copy and takes it over only on success, so a failed booking leaves no entry id in
// FAsset that would lock the form. On failure `text` holds the bare reason, and SaveDisposal puts
// its own words before it.
bool TfrmFixedAssetDisposal::BookVat(QString& text)
{
    try {
        TFixedAsset card = FAsset;
        const TVatRegisterEntry entry = BookFixedAssetSupply(*FRepository, *FVatRegister, card);
        FAsset = card;
        text = Format(" Dowód %s ujęty w ewidencji sprzedaży VAT za %s.", card.DisposalReason, entry.PeriodText());
        return true;
    } catch (const EVatRegisterError& e) {
        text = e.Message();
    } catch (const ECompanyError& e) {
        text = e.Message();
    } catch (const EFixedAssetError& e) {
        text = e.Message();
    }
    return false;
}

// Runs the invoice function and links its invoice to the card with a second save. `text` starts
// with a space because it is appended to the message about the saved card.
bool TfrmFixedAssetDisposal::CreateInvoice(QString& text)
{
    int invoiceId = 0;
    QString number;
    // A successful answer without an id counts as not saved, as there would be nothing to link.
    if (!FSaleInvoicing(FAsset, invoiceId, number) || invoiceId == 0) {
        text = Format(" Faktura sprzedaży nie została zapisana - wystaw ją w module faktur (pozycja z numerem %s).",
                      FAsset.InventoryNumber);
        return false;
    }
    TFixedAsset card = FAsset;
    card.DisposalInvoiceId = invoiceId;
    // A draft has no number yet, so the document text entered by the user is kept.
    if (!number.isEmpty())
        card.DisposalReason = number;
    QString error;
    // The invoice already exists at this point. If the link can't be stored, FAsset stays as first
    // saved and the message says that the invoice was saved without it.
    if (!SaveCard(card, error)) {
        text = QStringLiteral(" Faktura zapisana, karta bez powiązania z fakturą: ") + error;
        return false;
    }
    FAsset = card;
    text = number.isEmpty() ? QStringLiteral(" Zapisano fakturę roboczą - wystaw ją w module faktur.")
                            : Format(" Wystawiono fakturę %s.", number);
    return true;
}

} // namespace vendaro
