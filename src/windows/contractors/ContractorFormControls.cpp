// The contractor editor: what the controls show and read, the reactions to
// edits, the header, the relation labels and the status line.
#include "windows/contractors/ContractorForm.h"
#include "windows/contractors/ContractorFormInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/contractors/ContractorFormHooks.h"
#include "windows/contractors/ContractorHistoryForm.h"
#include "windows/settings/FormHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace vendaro {

using namespace contractorform;

namespace {

// Entry 0 of the parent combo. It stands for no parent, so every candidate sits one place lower in
// the combo than in FParentItems.
const QString kNoParent = QStringLiteral("(brak)");
// RefreshRelationLabels picks one of these notes, and FitRelationLabels measures them all to fix
// the label's height. A new note has to go into both, or its text may not fit the height kept for
// it.
const QString kNoteStandalone = QStringLiteral(
    "Kontrahent samodzielny trafia na fakturę jako nabywca. Pola JST i GV są obowiązkowe w FA(3), więc program "
    "wpisuje 2 (nie).");
const QString kNoteRecipient = QStringLiteral(
    "Oddział lub odbiorca: nabywcą jest kontrahent nadrzędny, a ten kontrahent trafia do Podmiot3 jako odbiorca.");
const QString kNoteJst = QStringLiteral(
    "Faktura dla jednostki gminy: nabywcą jest gmina (JST=1), a jednostka jest odbiorcą w Podmiot3 z rolą 8.");
const QString kNoteVatGroup = QStringLiteral(
    "Faktura dla członka grupy VAT: nabywcą jest grupa VAT (GV=1), a członek grupy trafia do Podmiot3 z rolą 10.");
const QString kNoteNoParent =
    QStringLiteral("Wybierz kontrahenta nadrzędnego - bez niego relacja nie trafi na fakturę.");

// Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before the test.
// Enter with Shift, Ctrl or Alt does not count.
bool IsEnterKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QString DateTimeOrDash(const QDateTime& value) { return value.isValid() ? DateTimeText(value) : QStringLiteral("-"); }

// The record keeps its lists as QList while the grids are filled from std::vector. The result is a
// copy, so a change in the record shows in a grid only after the next FillGrids.
template <typename T>
std::vector<T> AsVector(const QList<T>& list)
{
    return std::vector<T>(list.cbegin(), list.cend());
}

} // namespace

// ---- reading and loading the controls -------------------------------------------------------

void TfrmContractor::ReadControls()
{
    // While controls are being filled they hold a mix of old and new values, so nothing is read
    // then and the record stays as it is. Contractor() called in that time returns the last record
    // read, normalised.
    if (FUpdating)
        return;
    TContractor& c = FContractor;
    // Taken before TaxId is overwritten below, because the VIES test at the end compares the old
    // number with the new one. Both sides are normalised, so a mere change of notation does not
    // count as another number.
    const QString storedNip = NormalizeNip(c.TaxId);
    c.ShortName = edShortName->text();
    c.Name = edName->text();
    const int kindIndex = cbTaxIdType->currentIndex();
    // The combo index is cast straight to the enum here and back to an index in LoadControls, so
    // the combo's entries must keep the order of TTaxIdType. No selection counts as a NIP, as in
    // the other methods that read the kind.
    c.TaxIdType = kindIndex < 0 ? tiNip : TTaxIdType(kindIndex);
    // Only these two kinds carry a country of their own. For a NIP or an internal identifier the
    // combo shows Poland, but the record gets an empty code.
    c.TaxIdCountry = (c.TaxIdType == tiEuVat || c.TaxIdType == tiOther)
                         ? CountryCodeOfDisplayText(cbTaxIdCountry->currentText())
                         : QString();
    c.TaxId = edTaxId->text();
    c.Eori = edEori->text();
    c.Regon = edRegon->text();
    c.Address.CountryCode = CountryCodeOfDisplayText(cbCountry->currentText());
    c.Address.Line1 = edAddressLine1->text();
    c.Address.Line2 = edAddressLine2->text();
    c.Address.Gln = edGln->text();
    // The correspondence fields are read even when the box is not ticked. The flag alone tells
    // whether the address is in use.
    c.HasCorrespondenceAddress = chkCorrespondence->isChecked();
    c.CorrespondenceAddress.CountryCode = CountryCodeOfDisplayText(cbCorrCountry->currentText());
    c.CorrespondenceAddress.Line1 = edCorrLine1->text();
    c.CorrespondenceAddress.Line2 = edCorrLine2->text();
    c.CorrespondenceAddress.Gln = edCorrGln->text();
    c.Email = edEmail->text();
    c.DocumentEmail = FDocumentEmail->text();
    c.Phone = edPhone->text();
    c.CustomerNo = edCustomerNo->text();
    const int relation = cbRelation->currentIndex();
    c.Relation = relation <= 0 ? crNone : TContractorRelation(relation);
    // Index 0 is the entry for no parent, so combo index 3 means FParentItems[2]. An index outside
    // the list clears the parent. This works only while the combo and FParentItems are rebuilt
    // together, as RebuildParentCombo does.
    const int parent = cbParent->currentIndex();
    if (parent <= 0 || parent > FParentItems.size())
        c.Parent.Clear();
    else
        c.Parent = FParentItems[parent - 1];
    const int method = cbPaymentMethod->currentIndex();
    c.PaymentMethod = method <= 0 ? pmNone : TPaymentMethod(method);
    c.PaymentDays = sePaymentDays->value();
    c.Notes = mmNotes->toPlainText().trimmed();
    c.IsActive = chkActive->isChecked();
    c.RelatedParty = FRelatedParty->isChecked();
    // The VIES answer was about the number it was given.
    if (c.TaxIdType != tiNip || NormalizeNip(c.TaxId) != storedNip) {
        c.ViesActive = false;
        c.ViesDate = QDateTime();
    }
}

TContractor TfrmContractor::Contractor()
{
    // FContractor keeps the texts as typed; only the returned copy is normalised. Calling this has
    // the side effect of bringing the record up to date with the controls.
    ReadControls();
    return FContractor.Normalized();
}

void TfrmContractor::LoadControls()
{
    // This is a reference to the live record, not a copy. FUpdating must therefore be set before
    // the first setter: a change signal that led to ReadControls midway would write the old
    // contents of the controls not yet filled over the values still to be loaded.
    const TContractor& c = FContractor;
    FUpdating = true;
    edShortName->setText(c.ShortName);
    edName->setText(c.Name);
    cbTaxIdType->setCurrentIndex(int(c.TaxIdType));
    // The list depends on the kind, so it is rebuilt for the loaded kind before the code is
    // selected in it.
    FillIdCountryList(c.TaxIdType, c.TaxIdCountry);
    edTaxId->setText(c.TaxId);
    edRegon->setText(c.Regon);
    edEori->setText(c.Eori);
    SelectCountry(cbCountry, c.Address.CountryCode);
    edGln->setText(c.Address.Gln);
    edAddressLine1->setText(c.Address.Line1);
    edAddressLine2->setText(c.Address.Line2);
    edEmail->setText(c.Email);
    FDocumentEmail->setText(c.DocumentEmail);
    edPhone->setText(c.Phone);
    edCustomerNo->setText(c.CustomerNo);
    chkActive->setChecked(c.IsActive);
    FRelatedParty->setChecked(c.RelatedParty);
    chkCorrespondence->setChecked(c.HasCorrespondenceAddress);
    // A correspondence address without a country is offered the country of the main address. With
    // DE there and nothing here the combo shows DE, and the next ReadControls puts DE into the
    // record.
    SelectCountry(cbCorrCountry, c.CorrespondenceAddress.CountryCode.isEmpty() ? c.Address.CountryCode
                                                                               : c.CorrespondenceAddress.CountryCode);
    edCorrLine1->setText(c.CorrespondenceAddress.Line1);
    edCorrLine2->setText(c.CorrespondenceAddress.Line2);
    edCorrGln->setText(c.CorrespondenceAddress.Gln);
    cbRelation->setCurrentIndex(int(c.Relation));
    cbPaymentMethod->setCurrentIndex(int(c.PaymentMethod));
    sePaymentDays->setValue(c.PaymentDays);
    mmNotes->setPlainText(c.Notes);
    RebuildParentCombo();
    FillGrids();
    // The steps below read the controls back through Contractor(), so they have to wait until all
    // controls are filled and the guard is lifted.
    FUpdating = false;
    UpdateIdentifierLayout();
    UpdateCorrespondenceEnabling();
    RefreshHeader();
    ShowValidationStatus();
}

void TfrmContractor::FillIdCountryList(TTaxIdType kind, const QString& code)
{
    // Clearing and refilling would otherwise signal a change for each intermediate selection.
    // Callers refresh the layout and the header themselves.
    const QSignalBlocker block(cbTaxIdCountry);
    cbTaxIdCountry->clear();
    QStringList items;
    switch (kind) {
    // Both kinds get Poland as the only entry and the passed code is ignored.
    // UpdateIdentifierLayout disables the combo for them.
    case tiNip:
    case tiInternal:
        cbTaxIdCountry->addItem(CountryDisplayText(QStringLiteral("PL")));
        cbTaxIdCountry->setCurrentIndex(0);
        return;
    case tiEuVat:
        FillCountryList(items, true);
        break;
    case tiOther:
        FillCountryList(items, false);
        // The entry with an empty country comes first, so an identifier of this kind can also be
        // kept without a country. SelectCountry finds it when the code is empty.
        items.prepend(CountryDisplayText(QString()));
        break;
    // An identifier of kind tiNone leaves the list empty; its row is hidden by
    // UpdateIdentifierLayout.
    default:
        return;
    }
    cbTaxIdCountry->addItems(items);
    SelectCountry(cbTaxIdCountry, code);
}

void TfrmContractor::SelectCountry(QComboBox* combo, const QString& code)
{
    // Signals are blocked, so a caller that needs the header or the status refreshed has to do it
    // afterwards.
    const QSignalBlocker block(combo);
    if (code.isEmpty()) {
        const int none = combo->findText(CountryDisplayText(QString()));
        if (none >= 0) {
            combo->setCurrentIndex(none);
            return;
        }
    }
    // Entries are compared by the code taken from their text and without regard to case, so a
    // stored "de" selects the entry of DE.
    for (int i = 0; i < combo->count(); ++i)
        if (CountryCodeOfDisplayText(combo->itemText(i)).compare(code, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    // A code that is not in the list is added as a new entry. Without it the combo would stay on
    // another country, and the next ReadControls would replace the stored code with that one.
    combo->addItem(CountryDisplayText(code));
    combo->setCurrentIndex(combo->count() - 1);
}

void TfrmContractor::UpdateIdentifierLayout()
{
    // Works from the combo and not from FContractor, which may not have been read yet after a
    // change of the kind. EditorChange, HandleVatPrefix and LoadControls call it once the combo
    // holds the new kind.
    const int index = cbTaxIdType->currentIndex();
    const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
    const bool any = kind != tiNone;
    grpIdentification->SetControlVisible(rowTaxIdCountry, any);
    grpIdentification->SetControlVisible(rowTaxId, any);
    if (lblTaxIdCountry)
        lblTaxIdCountry->setText(kind == tiEuVat ? QStringLiteral("Kraj UE:") : QStringLiteral("Kraj:"));
    // EditorChange uses this enabled state to learn whether the previous kind had a country of its
    // own, so it must follow the kind exactly.
    cbTaxIdCountry->setEnabled(kind == tiEuVat || kind == tiOther);
    // The registry button serves a NIP only, while VIES and the VAT check also take an EU VAT
    // number. For the latter the check button and the group title below switch from the white list
    // to VIES.
    btnRegistry->setEnabled(kind == tiNip);
    btnVies->setEnabled(kind == tiNip || kind == tiEuVat);
    btnCheckVat->setEnabled(kind == tiNip || kind == tiEuVat);
    if (kind == tiEuVat) {
        btnCheckVat->setText(QStringLiteral("Sprawdź w VIES"));
        grpVatStatus->Frame()->setTitle(QStringLiteral("Status VAT (VIES)"));
    } else {
        btnCheckVat->setText(QStringLiteral("Sprawdź na białej liście"));
        grpVatStatus->Frame()->setTitle(QStringLiteral("Status VAT (biała lista)"));
    }
    switch (kind) {
    case tiNip:
        edTaxId->setToolTip(QStringLiteral(
            "NIP - FA(3): DaneIdentyfikacyjne/NIP - 10 cyfr; kreski i prefiks PL są usuwane. Numer z prefiksem innego "
            "kraju UE (np. IE...) zmienia rodzaj na numer VAT UE."));
        break;
    case tiEuVat:
        edTaxId->setToolTip(QStringLiteral(
            "Numer VAT UE - FA(3): NrVatUE - bez prefiksu kraju, najwyżej 12 znaków (numer wklejony z prefiksem - kraj "
            "z prefiksu)."));
        break;
    case tiOther:
        edTaxId->setToolTip(QStringLiteral("Numer identyfikacji podatkowej - FA(3): NrID - najwyżej 50 znaków."));
        break;
    case tiInternal:
        edTaxId->setToolTip(QStringLiteral(
            "Identyfikator wewnętrzny - FA(3): IDWew - NIP-12345, tylko dla jednostki podrzędnej (Podmiot3)."));
        break;
    default:
        break;
    }
    // A card that is not on the screen yet needs no new fit for the rows shown or hidden above.
    if (isVisible())
        QueueFit(this);
}

void TfrmContractor::UpdateCorrespondenceEnabling()
{
    // The fields are only disabled, not cleared, so unticking the box and ticking it again brings
    // the typed address back.
    const bool on = chkCorrespondence->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{cbCorrCountry, edCorrLine1, edCorrLine2, edCorrGln})
        control->setEnabled(on);
}

void TfrmContractor::RebuildParentCombo()
{
    // The old value is kept and restored at the end, because LoadControls calls this with its own
    // guard set, which must hold until its last control is filled. The guard matters here too: a
    // read after clear() would find no selection and wipe the parent from the record.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    FParentItems.clear();
    // A stored contractor cannot be its own parent, so its own entry is left out. A new one has
    // the id 0 and nothing to exclude.
    for (const TContractorParent& parent : FParents)
        if (FContractor.Id == 0 || parent.Id != FContractor.Id)
            FParentItems.append(parent);
    // A stored parent always shows, also when it is no longer a candidate.
    if (FContractor.Parent.IsAssigned() && IndexOfContractorParent(FParentItems, FContractor.Parent.Id) < 0)
        FParentItems.append(FContractor.Parent);
    cbParent->clear();
    cbParent->addItem(kNoParent);
    int selected = 0;
    for (int i = 0; i < FParentItems.size(); ++i) {
        cbParent->addItem(FParentItems[i].Caption());
        // The extra 1 skips the entry for no parent: a match at FParentItems[0] is entry 1 of the
        // combo.
        if (FContractor.Parent.IsAssigned() && FParentItems[i].Id == FContractor.Parent.Id)
            selected = i + 1;
    }
    cbParent->setCurrentIndex(selected);
    FUpdating = wasUpdating;
}

void TfrmContractor::FillGrids()
{
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    // Both positions are taken before the rows are replaced, as refilling may move the focus. They
    // are positions and not ids: after row 0 of three is deleted, a focus on row 1 lands on the
    // record that was row 2.
    const int account = SelectedBankAccount();
    const int link = SelectedLink();
    FAccountRows = AsVector(FContractor.BankAccounts);
    FLinkRows = AsVector(FContractor.Links);
    FAccountColumns.Fill(grdAccounts, FAccountRows);
    FLinkColumns.Fill(grdLinks, FLinkRows);
    // A position past the new end is not restored. With the focus on row 2 of three and one row
    // deleted, only rows 0 and 1 remain and the old position is dropped.
    if (account >= 0 && account < int(FAccountRows.size()))
        GridFocusRecord(grdAccounts, account);
    if (link >= 0 && link < int(FLinkRows.size()))
        GridFocusRecord(grdLinks, link);
    FUpdating = wasUpdating;
    // Runs after the refill and the focus, so the buttons are set for the rows now shown.
    UpdateButtons();
}

// ---- edits -------------------------------------------------------------------------------------

bool TfrmContractor::HandleVatPrefix()
{
    // Turns a number typed or pasted with a country prefix into an EU VAT number: the prefix goes
    // to the country combo and the rest stays in the field. True means that the controls were
    // changed and the header and status refreshed, so the caller must stop there.
    const int index = cbTaxIdType->currentIndex();
    const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
    if (kind != tiNip && kind != tiEuVat)
        return false;
    QString prefix;
    QString number;
    // The split works on a copy without spaces and in capitals, so a prefix in small letters or
    // with a space after it is recognised too.
    if (!SplitVatPrefix(RemoveWhitespace(edTaxId->text()).toUpper(), prefix, number))
        return false;
    // The kind, country and number change in three steps, and the guard keeps a half-changed
    // identifier from being read or handled again. It can simply be lifted afterwards, since both
    // callers return early when it is already set.
    FUpdating = true;
    cbTaxIdType->setCurrentIndex(int(tiEuVat));
    FillIdCountryList(tiEuVat, prefix);
    edTaxId->setText(number);
    edTaxId->setCursorPosition(number.size());
    FUpdating = false;
    UpdateIdentifierLayout();
    FShowValidation = true;
    RefreshHeader();
    ShowValidationStatus();
    // The kind was remembered before the combo changed, so this tells a switch from NIP apart from
    // a prefix in a number that was already EU VAT. It comes after ShowValidationStatus, which
    // would otherwise overwrite the message.
    if (kind == tiNip)
        ShowStatus(Format(QStringLiteral("Numer z prefiksem %s - identyfikator zmieniony na numer VAT UE (%s). Sprawdź "
                                         "go w VIES."),
                          prefix, CountryDisplayText(prefix)),
                   skInfo);
    return true;
}

void TfrmContractor::EditorChange(QObject* sender)
{
    // Changes made by the program itself end here; only edits by the user go on. The edit reaches
    // the record through RefreshHeader, which calls Contractor().
    if (FUpdating)
        return;
    FShowValidation = true;
    if (sender == edTaxId && HandleVatPrefix())
        return;
    if (sender == cbTaxIdType) {
        const int index = cbTaxIdType->currentIndex();
        const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
        // The combo still has the enabled state of the previous kind, because
        // UpdateIdentifierLayout runs only below. Going from EU VAT with DE to another foreign
        // identifier keeps DE; coming from a NIP, the disabled combo's Poland is dropped and the
        // code is empty.
        const QString kept =
            cbTaxIdCountry->isEnabled() ? CountryCodeOfDisplayText(cbTaxIdCountry->currentText()) : QString();
        FillIdCountryList(kind, kept);
        UpdateIdentifierLayout();
    }
    if (sender == chkCorrespondence)
        UpdateCorrespondenceEnabling();
    RefreshHeader();
    ShowValidationStatus();
}

void TfrmContractor::EditorExit(QLineEdit* edit)
{
    // Tidies a field when the focus leaves it, so the text does not change under the cursor while
    // typing. All fields lose surplus spaces, and the cases below go further: a REGON of
    // "123-456-785" becomes "123456785".
    if (FUpdating)
        return;
    const QString text = CollapseWhitespace(edit->text());
    QString normal = text;
    if (edit == edTaxId) {
        // The prefix is looked for before the NIP rules apply, since it changes the kind on which
        // the normalisation below depends.
        if (HandleVatPrefix())
            return;
        const int index = cbTaxIdType->currentIndex();
        const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
        if (kind == tiNip)
            normal = NormalizeNip(text);
        else if (kind == tiEuVat || kind == tiInternal)
            normal = RemoveWhitespace(text).toUpper();
    } else if (edit == edEmail || edit == edPhone || edit == edGln || edit == edCorrGln) {
        normal = RemoveWhitespace(text);
    } else if (edit == FDocumentEmail) {
        normal = NormalizeDocumentEmails(text);
    } else if (edit == edEori) {
        normal = RemoveWhitespace(text).toUpper();
    } else if (edit == edRegon) {
        normal = RemoveWhitespace(text).remove(u'-');
    }
    // An already normal text is left alone, because setText would clear the undo history and move
    // the cursor.
    if (normal != edit->text())
        edit->setText(normal);
}

bool TfrmContractor::eventFilter(QObject* watched, QEvent* event)
{
    // The field is tidied, but the event still goes on to the base class and to the widget, which
    // needs it to finish losing the focus.
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            EditorExit(edit);
    } else if (event->type() == QEvent::KeyPress && (watched == grdAccounts || watched == grdLinks)) {
        // Enter in a list edits its row and never reaches the default button.
        if (IsEnterKey(static_cast<QKeyEvent*>(event))) {
            OpenGridRow(static_cast<QWidget*>(watched));
            return true;
        }
    }
    return TContractorDialog::eventFilter(watched, event);
}

// ---- header, relation labels, status ----------------------------------------------------------

void TfrmContractor::RefreshHeader()
{
    // One normalised copy feeds the title, the badges, the relation labels and the preview, so
    // they all show the same state. Taking it also reads the controls into the record, which is
    // why the edit handlers do not call ReadControls themselves.
    const TContractor c = Contractor();
    const QString title = c.ShortName.isEmpty() ? kNewTitle : c.ShortName;
    QString subtitle = c.Name;
    if (c.TaxIdType != tiNone) {
        if (!subtitle.isEmpty())
            subtitle += QStringLiteral(" · ");
        subtitle += c.TaxIdText();
    }
    if (c.Id > 0)
        subtitle += Format(QStringLiteral(" · ID %d"), c.Id);
    SetTitle(title, subtitle);
    setWindowTitle(kCaption + QStringLiteral(" - ") + title);
    const QString source = ContractorSourceCaption(c.Source);
    lblSource->setText(source);
    lblSourceInfo->setText(source);
    const QString status = c.VatStatusCaption();
    // The colours come from the current theme and are set on the labels, so ThemeChanged has to
    // run this method again.
    const QColor color = c.VatStatus == vsActive          ? ThemeSuccessColor()
                         : c.VatStatus == vsExempt        ? ThemeWarningColor()
                         : c.VatStatus == vsNotRegistered ? ThemeErrorColor()
                                                          : ThemeTextColor();
    for (QLabel* label : {lblVatBadge, lblVatStatus}) {
        label->setText(status);
        SetTextColor(label, color);
    }
    lblVatDate->setText(DateTimeOrDash(c.VatStatusDate));
    lblVatRequestId->setText(c.VatRequestId.isEmpty() ? QStringLiteral("-") : c.VatRequestId);
    // A parent means something only with a relation, so entry 0 of the relation combo disables the
    // choice. The chosen parent stays in the combo.
    cbParent->setEnabled(cbRelation->currentIndex() > 0);
    RefreshRelationLabels(c);
    lblCreated->setText(c.CreatedAt.isValid() ? DateTimeText(c.CreatedAt) : QStringLiteral("(nowy)"));
    lblModified->setText(DateTimeOrDash(c.ModifiedAt));
    mmXml->setPlainText(ContractorPartiesPreviewXml(c));
}

void TfrmContractor::RefreshRelationLabels(const TContractor& c)
{
    // The short name is preferred and the full name stands in when it is blank.
    const QString display = c.ShortName.trimmed().isEmpty() ? c.Name : c.ShortName.trimmed();
    QString buyer;
    QString recipient;
    // With a parent the parent is shown as the buyer and this contractor as the third party, with
    // marks and role taken from the relation. Without one this contractor is the buyer itself,
    // with JST=2 and GV=2, even if a relation is already chosen.
    if (c.HasParent()) {
        buyer = Format(QStringLiteral("Podmiot2 (nabywca): JST=%d · GV=%d · %s"),
                       ContractorRelationJstMark(c.Relation), ContractorRelationVatGroupMark(c.Relation),
                       c.Parent.ShortCaption());
        recipient = Format(QStringLiteral("Podmiot3 (rola %d): %s, %s"), ContractorRelationCode(c.Relation),
                           c.TaxIdText(), display);
    } else {
        buyer = Format(QStringLiteral("Podmiot2 (nabywca): JST=2 · GV=2 · %s, %s"), c.TaxIdText(), display);
        recipient = QStringLiteral("Podmiot3: brak - kontrahent samodzielny");
    }
    lblRelationBuyer->setText(buyer);
    lblRelationBuyer->setToolTip(buyer);
    lblRelationRecipient->setText(recipient);
    lblRelationRecipient->setToolTip(recipient);
    lblRelationWhen->setText(ContractorRelationHint(c.Relation));
    QString note;
    // The order matters: a missing parent is tested before the single relations, so its prompt
    // replaces their notes until a parent is chosen. The last branch takes every remaining
    // relation, so a new one needs a branch of its own.
    if (c.Relation == crNone)
        note = kNoteStandalone;
    else if (!c.HasParent())
        note = kNoteNoParent;
    else if (c.Relation == crRecipient)
        note = kNoteRecipient;
    else if (c.Relation == crJstUnit)
        note = kNoteJst;
    else
        note = kNoteVatGroup;
    lblRelationNote->setText(note);
}

void TfrmContractor::FitRelationLabels()
{
    // The tab keeps its height whatever relation is chosen: each label is as
    // high as the tallest of the texts it can show.
    const int margin = 6 * FormScalePercent(this) / 100;
    // Word wrap makes the height depend on the width, so each text is measured at the label's
    // width less a margin on both sides. At a scale of 150 percent the margin is 9, and a label
    // 318 wide wraps at 300. The lower limit of 50 covers a label that has no real width yet.
    auto fit = [margin](QLabel* label, const QStringList& texts) {
        const int width = qMax(50, label->width() - 2 * margin);
        const QFontMetrics metrics(label->font());
        int height = metrics.boundingRect(QStringLiteral("Ag")).height();
        for (const QString& text : texts)
            height = qMax(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
        label->setMinimumHeight(height + margin);
    };
    fit(lblRelationNote, {kNoteStandalone, kNoteRecipient, kNoteNoParent, kNoteJst, kNoteNoParent, kNoteVatGroup,
                          kNoteNoParent});
    QStringList hints;
    // The relations are listed by hand, so a new one has to be added here for its hint to be
    // measured.
    for (TContractorRelation relation : {crNone, crRecipient, crJstUnit, crVatGroupMember})
        hints << ContractorRelationHint(relation);
    fit(lblRelationWhen, hints);
}

void TfrmContractor::resizeEvent(QResizeEvent* event)
{
    // The labels have their new width only after the layout has run, and another width wraps the
    // texts into another number of lines.
    TContractorDialog::resizeEvent(event);
    FitRelationLabels();
}

void TfrmContractor::ThemeChanged()
{
    TContractorDialog::ThemeChanged();
    // The preview memo is still null until its tab is built, and RefreshHeader writes to it, so an
    // earlier theme change stops at the base class.
    if (mmXml) {
        RefreshHeader();
        FitRelationLabels();
    }
}

QString TfrmContractor::StatusText() const { return TContractorDialog::StatusText(); }

void TfrmContractor::ShowValidationStatus()
{
    // The result is stored even while it is not shown, so LastValidation() is current on an
    // untouched card too. Until the first edit or Validate() the user sees a neutral prompt and
    // not errors about fields not yet filled in.
    FLastValidation = ValidateContractor(Contractor());
    if (FShowValidation)
        ShowStatus(FLastValidation.Message, FLastValidation.Kind);
    else
        ShowStatus(QStringLiteral("Uzupełnij dane kontrahenta."), skInfo);
}

void TfrmContractor::ShowOutcome(const QString& text, TStatusKind kind)
{
    // For the result of an action: the check is brought up to date, but its message does not
    // replace the given text.
    FLastValidation = ValidateContractor(Contractor());
    ShowStatus(text, kind);
}

void TfrmContractor::GoToField(const TValidationResult& result)
{
    QWidget* control = nullptr;
    // Stays at -1 for the fields of the basic tab, so only fields on other tabs name theirs in the
    // switch.
    int tab = -1;
    switch (result.Field) {
    case cfShortName: control = edShortName; break;
    case cfName: control = edName; break;
    case cfTaxIdType: control = cbTaxIdType; break;
    case cfTaxIdCountry: control = cbTaxIdCountry; break;
    case cfTaxId: control = edTaxId; break;
    case cfEori: control = edEori; break;
    case cfRegon: control = edRegon; break;
    case cfCountry: control = cbCountry; break;
    case cfAddressLine1: control = edAddressLine1; break;
    case cfAddressLine2: control = edAddressLine2; break;
    case cfGln: control = edGln; break;
    case cfEmail: control = edEmail; break;
    case cfDocumentEmail: control = FDocumentEmail; break;
    case cfPhone: control = edPhone; break;
    case cfCustomerNo: control = edCustomerNo; break;
    case cfCorrespondenceCountry: control = cbCorrCountry; tab = tabCorrespondence; break;
    case cfCorrespondenceLine1: control = edCorrLine1; tab = tabCorrespondence; break;
    case cfCorrespondenceLine2: control = edCorrLine2; tab = tabCorrespondence; break;
    case cfCorrespondenceGln: control = edCorrGln; tab = tabCorrespondence; break;
    case cfRelation: control = cbRelation; tab = tabRelation; break;
    case cfParent: control = cbParent; tab = tabRelation; break;
    case cfPaymentDays: control = sePaymentDays; tab = tabPayment; break;
    case cfBankAccounts: control = grdAccounts; tab = tabAccounts; break;
    case cfLinks: control = grdLinks; tab = tabLinks; break;
    // A result that points to no field leaves the tab and the focus as they are.
    case cfNoField: return;
    default: tab = tabBasic; break;
    }
    if (tab < 0)
        tab = tabBasic;
    // The tab changes first, because a control on a hidden page is not visible and the test before
    // FocusControl would skip it.
    FTabs->setCurrentIndex(tab);
    if (result.Field == cfBankAccounts && result.AccountIndex >= 0)
        SelectBankAccount(result.AccountIndex);
    // AccountIndex serves both lists: here it is the row of the link and not of an account.
    if (result.Field == cfLinks && result.AccountIndex >= 0)
        SelectLink(result.AccountIndex);
    // On a card that is not shown, or for a field in a hidden row, the tab is still chosen but the
    // focus does not move.
    if (control && isVisible() && control->isVisible())
        FocusControl(control);
}

bool TfrmContractor::Validate()
{
    ReadControls();
    // From here on the later refreshes show the result of the check as well, no longer the neutral
    // prompt.
    FShowValidation = true;
    FLastValidation = ValidateContractor(Contractor());
    ShowStatus(FLastValidation.Message, FLastValidation.Kind);
    // Only an error stops the caller. A result of a milder kind is shown on the status line and
    // still returns true.
    if (FLastValidation.IsError()) {
        GoToField(FLastValidation);
        return false;
    }
    return true;
}

} // namespace vendaro
