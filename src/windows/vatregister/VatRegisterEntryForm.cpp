/*
 * Copies a register entry into widgets, lets the user change it and hands the result to the
 * register. The constructor builds three tabs, asks for the month's lock, fills the controls from
 * FEntry and then sets what can be edited. Saving runs the other way: EntryFromControls lays the
 * control values over a copy of FEntry, the validation checks them, the register stores them, and
 * FEntry is replaced only after success. FEntry.Kind decides throughout which controls apply, and
 * FAmounts holds null for the fields of the other side. UpdateControls is the one place that
 * enables, disables and hides controls.
 */
#include "windows/vatregister/VatRegisterEntryForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Wpis ewidencji VAT");

// The order matters: LoadControls and EntryFromControls cast between the list index and
// TJpkSalesDocument, so an inserted or moved text would change the meaning of the choice.
QStringList SalesDocumentChoices()
{
    return {QStringLiteral("brak"), QStringLiteral("RO - raport z kasy"), QStringLiteral("WEW - dokument wewnętrzny"),
            QStringLiteral("FP - faktura do paragonu")};
}

// Bound by index to TJpkPurchaseDocument in the same way; keep the texts in the order of that
// enum.
QStringList PurchaseDocumentChoices()
{
    return {QStringLiteral("brak"), QStringLiteral("MK - metoda kasowa dostawcy"),
            QStringLiteral("VAT_RR - faktura VAT RR"), QStringLiteral("WEW - dokument wewnętrzny")};
}

// The spin box gets no parent here; the caller passes it on to AddItem. A value set outside the
// range is clamped by Qt, so a year of 0 shows as 2020 when edYear is loaded.
QSpinBox* NewSpin(const char* name, int from, int to)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(from, to);
    return spin;
}

} // namespace

// Takes copies of the entry and the company but keeps only a pointer to the register, which must
// outlive the form. The caller's entry is not touched here; Execute copies the result back.
TfrmVatRegisterEntry::TfrmVatRegisterEntry(QWidget* owner, TVatRegisterRepository* vatRegister,
                                           const TVatRegisterEntry& entry, const TCompany& company)
    : TAppCodeForm(owner, kTitle), FRegister(vatRegister), FEntry(entry), FCompany(company)
{
    if (!vatRegister)
        throw EArgumentNilError(QStringLiteral("Okno wpisu ewidencji VAT wymaga ewidencji VAT."));
    setObjectName(QStringLiteral("frmVatRegisterEntry"));
    resize(760, 560);
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    TAppGroup* identity = AddGroup("tabDocument", tabs, QStringLiteral("Dowód"));
    BuildIdentity(identity);
    TAppGroup* marks = AddGroup("tabMarks", tabs, QStringLiteral("Oznaczenia"));
    BuildMarks(marks);
    TAppGroup* amounts = AddGroup("tabAmounts", tabs, QStringLiteral("Kwoty"));
    BuildAmounts(amounts);
    // The dialog closes with mrOk only when Save succeeds; after a refusal it stays open with the
    // user's input intact.
    FSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSave->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // An entry with no company (id 0) has no month to look up, so it counts as open. The lock is
    // read once, for the month the entry came with, and does not follow later changes of the month
    // or year controls.
    const TVatPeriodLock lock =
        FEntry.CompanyId != 0 ? FRegister->PeriodLock(FEntry.CompanyId, FEntry.Year, FEntry.Month) : vplOpen;
    FReadOnly = lock != vplOpen;
    // Must come after all three Build methods, because it uses their controls without checking
    // them, except for the amounts.
    LoadControls();
    SetTitle(kTitle, (FEntry.Kind == vrkSales ? QStringLiteral("Sprzedaż") : QStringLiteral("Zakup")) + QStringLiteral(" - ")
                         + VatRegisterSourceCaption(FEntry.Source) + QStringLiteral(" - ") + FCompany.ShortName);
    // The lock message takes precedence over the hint about imported entries, which matters only
    // when the entry can be changed.
    if (FReadOnly)
        SetStatus(TVatRegisterRepository::LockedMessage(lock, FEntry.Year, FEntry.Month));
    else if (FEntry.Source != vrsManual)
        SetStatus(QStringLiteral("Wpis z dokumentu: po zmianie ponowne wczytanie dokumentów go nie nadpisze."));
    // Needed even though loading may already have triggered it: the signals fire only when a value
    // really changes, so an entry equal to the controls' initial state would leave them
    // unadjusted.
    UpdateControls();
}

void TfrmVatRegisterEntry::BuildIdentity(TAppGroup* parent)
{
    TAppGroup* period = AddPanel("pnlPeriod", parent, ldHorizontal);
    FMonth = AddItem(period, NewSpin("edMonth", 1, 12), QStringLiteral("Miesiąc:"));
    FYear = AddItem(period, NewSpin("edYear", 2020, 2100), QStringLiteral("Rok:"));
    period->BoxLayout()->addStretch(1);
    FNumber = AddText("edNumber", parent, QStringLiteral("Numer dowodu:"), 256);
    TAppGroup* dates = AddPanel("pnlDates", parent, ldHorizontal);
    FIssueDate = AddDate("edIssueDate", dates, QStringLiteral("Data wystawienia:"));
    FDeliveryDate = AddDate("edDeliveryDate", dates, QStringLiteral("Data sprzedaży:"));
    FReceiptDate = AddDate("edReceiptDate", dates, QStringLiteral("Data otrzymania:"));
    dates->BoxLayout()->addStretch(1);
    TAppGroup* party = AddGroup("grpCounterparty", parent, QStringLiteral("Kontrahent"));
    TAppGroup* ids = AddPanel("pnlIds", party, ldHorizontal);
    FCountry = AddText("edCountry", ids, QStringLiteral("Kraj:"), 2, 50);
    FTaxId = AddText("edTaxId", ids, QStringLiteral("NIP / numer VAT:"), 256, 220);
    ids->BoxLayout()->addStretch(1);
    FName = AddText("edName", party, QStringLiteral("Nazwa:"), 256);
    TAppGroup* ksef = AddPanel("pnlKsef", parent, ldHorizontal);
    FMarker = AddCombo("cbKsefMarker", ksef, QStringLiteral("KSeF:"), KsefMarkerChoices(), 150);
    FKsefNumber = AddText("edKsefNumber", ksef, QStringLiteral("Numer KSeF:"), 64, 320);
    ksef->BoxLayout()->addStretch(1);
    // Connected after the list is filled, so that filling it cannot call UpdateControls while most
    // controls are still null.
    connect(FMarker, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    FNotes = AddText("edNotes", parent, QStringLiteral("Uwagi:"), 500);
}

void TfrmVatRegisterEntry::BuildMarks(TAppGroup* parent)
{
    TAppGroup* documents = AddPanel("pnlDocuments", parent, ldHorizontal);
    FSalesDocument = AddCombo("cbSalesDocument", documents, QStringLiteral("Typ dokumentu sprzedaży:"),
                              SalesDocumentChoices(), 220);
    FPurchaseDocument = AddCombo("cbPurchaseDocument", documents, QStringLiteral("Oznaczenie dowodu zakupu:"),
                                 PurchaseDocumentChoices(), 240);
    FImport = AddCheck("chkImport", documents, QStringLiteral("IMP - import towarów (art. 33a)"));
    documents->BoxLayout()->addStretch(1);
    TAppGroup* gtu = AddGroup("grpGtu", parent, QStringLiteral("GTU"), ldHorizontal);
    // Index i stands for code i + 1, so the box at index 0 is chkGtu01 with the caption 01.
    // LoadControls and EntryFromControls use the same shift.
    for (int i = 0; i < 13; ++i) {
        FGtu[std::size_t(i)] = AddCheck(Format("chkGtu%.2d", i + 1).toLatin1().constData(), gtu,
                                        Format("%.2d", i + 1));
        FGtu[std::size_t(i)]->setToolTip(Format("GTU_%.2d", i + 1));
    }
    gtu->BoxLayout()->addStretch(1);
    TAppGroup* procedures = AddGroup("grpProcedures", parent, QStringLiteral("Procedury"));
    TAppGroup* row = nullptr;
    for (int i = 0; i < JpkProcedureCount; ++i) {
        // Starts a new row after every six boxes, at i = 0, 6, 12 and so on. The row before it is
        // closed with a stretch that keeps its boxes to the left; the last row gets its stretch
        // after the loop.
        if (i % 6 == 0) {
            if (row)
                row->BoxLayout()->addStretch(1);
            row = AddPanel(Format("pnlProcedures%d", i / 6).toLatin1().constData(), procedures, ldHorizontal);
        }
        const QString code = JpkProcedureElement(TJpkProcedure(i));
        FProcedures[std::size_t(i)] = AddCheck(("chk" + code).toLatin1().constData(), row, code);
    }
    if (row)
        row->BoxLayout()->addStretch(1);
    TAppGroup* badDebt = AddGroup("grpCorrection89a", parent, QStringLiteral("Ulga na złe długi (art. 89a)"),
                                  ldHorizontal);
    FCorrection89a = AddCheck("chkCorrection89a", badDebt, QStringLiteral("Korekta art. 89a"));
    FDueDate89a = AddDate("edDueDate89a", badDebt, QStringLiteral("Termin płatności:"));
    FPaymentDate89a = AddDate("edPaymentDate89a", badDebt, QStringLiteral("Data zapłaty:"));
    badDebt->BoxLayout()->addStretch(1);
    connect(FCorrection89a, &QCheckBox::toggled, this, [this] { UpdateControls(); });
}

// Creates number fields for the entry's own side only. This relies on each side being an unbroken
// run of TJpkField: sales from 0 to jfSalesMargin, purchases from jf40 to jfPurchaseMargin.
void TfrmVatRegisterEntry::BuildAmounts(TAppGroup* parent)
{
    const bool sales = FEntry.Kind == vrkSales;
    const int first = sales ? 0 : int(jf40);
    const int last = sales ? int(jfSalesMargin) : int(jfPurchaseMargin);
    const int count = last - first + 1;
    TAppGroup* columns = AddPanel("pnlAmounts", parent, ldHorizontal);
    // Rounded up so that two columns are enough: 7 fields give 4 and 3, while rounding down to 3
    // would start a third column for the last one.
    const int perColumn = (count + 1) / 2;
    TAppGroup* column = nullptr;
    for (int i = first; i <= last; ++i) {
        if ((i - first) % perColumn == 0)
            column = AddPanel(Format("pnlAmounts%d", (i - first) / perColumn).toLatin1().constData(), columns);
        const TJpkField field = TJpkField(i);
        TAppNumberEdit* edit = AddNumber(("ed" + JpkFieldName(field)).toLatin1().constData(), column,
                                         JpkFieldName(field) + QStringLiteral(" ") + JpkFieldCaption(field) + u':',
                                         2, 120);
        FAmounts[std::size_t(i)] = edit;
    }
}

void TfrmVatRegisterEntry::LoadControls()
{
    const TVatRegisterEntry& e = FEntry;
    FYear->setValue(e.Year);
    FMonth->setValue(e.Month);
    FNumber->setText(e.DocumentNumber);
    FIssueDate->SetDate(e.IssueDate);
    FDeliveryDate->SetDate(e.DeliveryDate);
    FReceiptDate->SetDate(e.ReceiptDate);
    FCountry->setText(e.CounterpartyCountry);
    FTaxId->setText(e.CounterpartyTaxId);
    FName->setText(e.CounterpartyName);
    // This may fire UpdateControls in the middle of loading, which is harmless because all the
    // controls exist by now and the constructor calls it again at the end.
    FMarker->setCurrentIndex(KsefMarkerChoiceIndex(e.KsefMarker));
    FKsefNumber->setText(e.KsefNumber);
    FSalesDocument->setCurrentIndex(int(e.SalesDocument));
    FPurchaseDocument->setCurrentIndex(int(e.PurchaseDocument));
    FImport->setChecked(e.Import);
    for (int i = 0; i < 13; ++i)
        FGtu[std::size_t(i)]->setChecked(e.Gtu.Has(i + 1));
    for (int i = 0; i < JpkProcedureCount; ++i)
        FProcedures[std::size_t(i)]->setChecked(e.Procedures.Has(TJpkProcedure(i)));
    FCorrection89a->setChecked(e.Correction89a);
    FDueDate89a->SetDate(e.Correction89aDueDate);
    FPaymentDate89a->SetDate(e.Correction89aPaymentDate);
    FNotes->setText(e.Notes);
    for (int i = 0; i < JpkFieldCount; ++i)
        if (TAppNumberEdit* edit = FAmounts[std::size_t(i)])
            edit->SetValue(e.Amounts.GetValue(TJpkField(i)));
}

// Starts from a copy of FEntry so that what has no control here, such as the company, the kind,
// the source and the amounts of the other side, passes through unchanged.
TVatRegisterEntry TfrmVatRegisterEntry::EntryFromControls() const
{
    TVatRegisterEntry e = FEntry;
    e.Year = FYear->value();
    e.Month = FMonth->value();
    e.DocumentNumber = FNumber->text();
    e.IssueDate = FIssueDate->Date();
    e.DeliveryDate = FDeliveryDate->Date();
    e.ReceiptDate = FReceiptDate->Date();
    e.CounterpartyCountry = FCountry->text();
    e.CounterpartyTaxId = FTaxId->text();
    e.CounterpartyName = FName->text();
    // The marker depends on both the choice and the typed KSeF number, so both are passed.
    e.KsefMarker = KsefMarkerFromChoice(FMarker->currentIndex(), FKsefNumber->text());
    e.KsefNumber = FKsefNumber->text();
    // A combo box with nothing selected reports -1; it is read as the first choice, "brak".
    e.SalesDocument = TJpkSalesDocument(std::max(0, FSalesDocument->currentIndex()));
    e.PurchaseDocument = TJpkPurchaseDocument(std::max(0, FPurchaseDocument->currentIndex()));
    e.Import = FImport->isChecked();
    // Emptied first because the loop only adds codes; otherwise a code the user has unticked would
    // survive from the copy. The procedures below are handled the same way.
    e.Gtu = TJpkGtus();
    for (int i = 0; i < 13; ++i)
        if (FGtu[std::size_t(i)]->isChecked())
            e.Gtu.Include(i + 1);
    e.Procedures = TJpkProcedures();
    for (int i = 0; i < JpkProcedureCount; ++i)
        if (FProcedures[std::size_t(i)]->isChecked())
            e.Procedures.Include(TJpkProcedure(i));
    e.Correction89a = FCorrection89a->isChecked();
    e.Correction89aDueDate = FDueDate89a->Date();
    e.Correction89aPaymentDate = FPaymentDate89a->Date();
    e.Notes = FNotes->text();
    for (int i = 0; i < JpkFieldCount; ++i)
        if (TAppNumberEdit* edit = FAmounts[std::size_t(i)])
            e.Amounts.SetValue(TJpkField(i), edit->Value());
    return e;
}

// Translates the field names used by the validation into controls. A new name there needs a line
// here, or its refusal is shown without a control to focus.
QWidget* TfrmVatRegisterEntry::ControlOfField(const QString& field) const
{
    if (field == u"Month")
        return FMonth;
    if (field == u"DocumentNumber")
        return FNumber;
    if (field == u"IssueDate")
        return FIssueDate;
    if (field == u"CounterpartyName")
        return FName;
    if (field == u"CounterpartyTaxId")
        return FTaxId;
    if (field == u"CounterpartyCountry")
        return FCountry;
    if (field == u"KsefNumber")
        return FKsefNumber;
    if (field == u"PurchaseDocument")
        return FPurchaseDocument;
    if (field == u"SalesDocument")
        return FSalesDocument;
    if (field == u"Correction89a")
        return FCorrection89a;
    if (field == u"Correction89aDueDate")
        return FDueDate89a;
    if (field == u"Amounts") {
        // The validation names the amounts as a whole, so the first existing field gets the focus:
        // index 0 for sales, jf40 for purchases, where the earlier slots are null.
        for (TAppNumberEdit* edit : FAmounts)
            if (edit)
                return edit;
    }
    return nullptr;
}

// Checks, stores and only then adopts the entry. Each failure returns false before FEntry changes,
// so the next attempt is still compared with the last stored state.
bool TfrmVatRegisterEntry::Save()
{
    if (FReadOnly)
        return false;
    TVatRegisterEntry e = EntryFromControls();
    // The check sees a normalised temporary, while e keeps the values as the controls gave them.
    const TVatRegisterValidationResult check = ValidateVatRegisterEntry(NormalizeVatRegisterEntry(e));
    if (check.HasError()) {
        SetStatus(check.Message, true);
        FocusControl(ControlOfField(check.Field));
        return false;
    }
    // An imported entry changed here is the user's: a new import leaves it.
    if (e.Source != vrsManual && !(e == FEntry))
        e.ChangedByHand = true;
    // A refusal by the register is shown in the status line without moving the focus, since the
    // exception names no field. Exceptions of other types pass through to the caller.
    try {
        FRegister->Save(e);
    } catch (const Exception& ex) {
        SetStatus(ex.Message(), true);
        return false;
    }
    FEntry = e;
    return true;
}

// Works out every state afresh from FReadOnly, the kind, the marker and the art. 89a box, so it
// can be called at any time once the controls are built.
void TfrmVatRegisterEntry::UpdateControls()
{
    const bool sales = FEntry.Kind == vrkSales;
    const bool editable = !FReadOnly;
    for (QWidget* w : {static_cast<QWidget*>(FYear), static_cast<QWidget*>(FMonth), static_cast<QWidget*>(FNumber),
                       static_cast<QWidget*>(FIssueDate), static_cast<QWidget*>(FCountry),
                       static_cast<QWidget*>(FTaxId), static_cast<QWidget*>(FName), static_cast<QWidget*>(FMarker),
                       static_cast<QWidget*>(FNotes)})
        SetControlEnabled(w, editable);
    // The number can be typed only with the first marker choice. Picking another one disables the
    // field but does not clear its text.
    SetControlEnabled(FKsefNumber, editable && FMarker->currentIndex() == 0);
    // Hidden controls are still loaded and read back, so a date belonging to the other side is
    // kept on saving.
    SetControlVisible(FDeliveryDate, sales);
    SetControlVisible(FReceiptDate, !sales);
    SetControlEnabled(FDeliveryDate, editable);
    SetControlEnabled(FReceiptDate, editable);
    SetControlVisible(FSalesDocument, sales);
    SetControlVisible(FPurchaseDocument, !sales);
    SetControlVisible(FImport, !sales);
    SetControlEnabled(FSalesDocument, editable);
    SetControlEnabled(FPurchaseDocument, editable);
    SetControlEnabled(FImport, editable);
    // For a purchase the GTU and procedure boxes stay visible but disabled, and codes already set
    // are preserved.
    for (QCheckBox* c : FGtu)
        SetControlEnabled(c, editable && sales);
    for (QCheckBox* c : FProcedures)
        SetControlEnabled(c, editable && sales);
    SetControlEnabled(FCorrection89a, editable && sales);
    // Unticking the correction only disables its two dates; their values stay in the controls and
    // still go into the entry.
    SetControlEnabled(FDueDate89a, editable && sales && FCorrection89a->isChecked());
    SetControlEnabled(FPaymentDate89a, editable && sales && FCorrection89a->isChecked());
    for (TAppNumberEdit* edit : FAmounts)
        if (edit)
            SetControlEnabled(edit, editable);
    SetControlVisible(FSave, editable);
}

// In a read-only form the number field is disabled, so no control is proposed for the focus.
QWidget* TfrmVatRegisterEntry::InitialFocusControl() const { return FReadOnly ? nullptr : FNumber; }

// Runs the form on the stack, under the main window when no owner is given. The caller's entry is
// overwritten only after a successful save; on cancel it keeps its old values.
bool TfrmVatRegisterEntry::Execute(TVatRegisterRepository* vatRegister, TVatRegisterEntry& entry,
                                   const TCompany& company, QWidget* owner)
{
    TfrmVatRegisterEntry form(owner ? owner : AppMainWindow(), vatRegister, entry, company);
    if (RunModal(form) != mrOk)
        return false;
    entry = form.Entry();
    return true;
}

} // namespace vendaro
