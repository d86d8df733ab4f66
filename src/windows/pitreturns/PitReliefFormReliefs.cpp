// The reliefs page of "Ulgi i małżonek": the list of the year's reliefs, the
// fields of the edited one that follow its kind, the note on the internet
// relief and on blood donations, saving and deleting.
#include "windows/pitreturns/PitReliefForm.h"

#include "base/Format.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// The suffix is for display only. A choice is read back by its index in FKinds, not by its text,
// so the caption can change freely.
QString KindCaption(TPitReliefKind kind, int year)
{
    QString caption = PitReliefKindText(kind);
    if (kind == prkInternet && !InternetReliefExists(year))
        caption += QStringLiteral(" (zniesiona od 2027 r.)");
    return caption;
}

// One column serves three sorts of relief: the child's name, the recipient of a donation, or the
// description for the rest.
QVariant ReliefDetail(const TPitRelief& r)
{
    if (r.Kind == prkChild)
        return r.ChildName();
    return IsPitDonation(r.Kind) ? r.RecipientName : r.Description;
}

// The note under the relief's fields: one line that takes what the row leaves
// and cuts a long text, whose length never widens the window.
class TKindNoteLabel : public TAppElidedLabel {
public:
    explicit TKindNoteLabel(QWidget* parent) : TAppElidedLabel(parent)
    {
        setObjectName(QStringLiteral("lblKindNote"));
        // Plain text keeps characters such as < or & in the note from being read as markup.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setMinimumWidth(200);
    }
    // The hint gives the minimum width, 200, whatever the text. A hint that grew with the text
    // would let a long note push the whole row wider.
    QSize sizeHint() const override { return {minimumWidth(), TAppElidedLabel::sizeHint().height()}; }
};

// An invalid QVariant leaves the cell empty, where a plain value would show months or a share on
// reliefs that have none.
QVariant ChildOnly(const TPitRelief& r, const QVariant& value) { return r.Kind == prkChild ? value : QVariant(); }

} // namespace

// Builds the grid, then the fields, then the line of limits. The selection handler calls
// ShowRelief, which needs the fields, so no row may be focused before they exist.
void TfrmPitReliefs::CreateReliefsPage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabReliefs", tabs, QStringLiteral("Ulgi i odliczenia (PIT/O)"));
    FView = AddGrid("grdReliefs", page, 140);
    GridPrepareView(FView);
    // Hidden but needed: LoadReliefs asks for column number 0 to find a row by its id, so this one
    // stays first.
    FColumns.Add(QStringLiteral("Id"), &TPitRelief::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Osoba"), gvtString, 90,
                 [](const TPitRelief& r) -> QVariant { return PitReliefPersonText(r.Person); });
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 280,
                 [](const TPitRelief& r) -> QVariant { return PitReliefKindText(r.Kind); });
    FColumns.Add(QStringLiteral("Kwota"), gvtCurrency, 100,
                 [](const TPitRelief& r) {
                     // A child relief has no typed amount, as its amount field is hidden, so the
                     // cell is left empty rather than showing 0,00.
                     return r.Kind == prkChild ? QVariant() : QVariant::fromValue(r.Amount);
                 })
        .Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Dziecko / obdarowany / opis"), gvtString, 330, ReliefDetail);
    FColumns.Add(QStringLiteral("Miesiące"), gvtInteger, 70,
                 [](const TPitRelief& r) { return ChildOnly(r, r.Months); });
    FColumns.Add(QStringLiteral("Część podatnika %"), gvtCurrency, 110,
                 [](const TPitRelief& r) { return ChildOnly(r, QVariant::fromValue(r.SharePercent)); })
        .Format = QStringLiteral(",0.##");
    FColumns.CreateColumns(FView);
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
            const int row = GridFocusedRow(FView);
            // Filling the list moves the focus too, and FLoading keeps that from overwriting the
            // edited fields. The range check covers an empty grid or no focused row.
            if (!FLoading && row >= 0 && row < FReliefs.size())
                ShowRelief(FReliefs[row]);
        });
    CreateReliefFields(page);
    FInfo = AddLabel("lblLimits", page, LimitsText(), true);
}

void TfrmPitReliefs::CreateReliefFields(TAppGroup* page)
{
    QStringList kinds;
    // Captions are added in the order of FKinds, which is what lets SelectedKind turn an index
    // back into a kind.
    for (const TPitReliefKind kind : FKinds)
        kinds << KindCaption(kind, FYear);
    TAppGroup* kind = AddPanel("pnlReliefKind", page, ldHorizontal);
    FKind = AddCombo("cbReliefKind", kind, QStringLiteral("Rodzaj:"), kinds, 300);
    // The order is fixed: index 1 is read as the spouse and any other index as the taxpayer, here
    // and in the methods that read the choice.
    FPerson = AddCombo("cbReliefPerson", kind, QStringLiteral("Osoba:"),
                       {PitReliefPersonText(prpTaxpayer), PitReliefPersonText(prpSpouse)}, 110);
    FAmount = AddNumber("edReliefAmount", kind, QStringLiteral("Kwota:"), 2, 110);
    FDescription = AddText("edReliefDescription", kind, QStringLiteral("Opis / rodzaj wydatku:"), 200);
    // The description takes the rest of the row; without it the fields stay on the left.
    kind->BoxLayout()->addStretch(1);
    kind->BoxLayout()->setStretchFactor(FDescription, 1000);

    TAppGroup* child = AddPanel("pnlReliefChild", page, ldHorizontal);
    FChildFirstName = AddText("edChildFirstName", child, QStringLiteral("Dziecko - imię:"), 50, 130);
    FChildLastName = AddText("edChildLastName", child, QStringLiteral("nazwisko:"), 100, 160);
    FChildPesel = AddText("edChildPesel", child, QStringLiteral("PESEL:"), 11, 110);
    FChildBirthDate = AddDate("edChildBirthDate", child, QStringLiteral("albo data urodzenia:"));
    child->BoxLayout()->addStretch(1);

    TAppGroup* recipient = AddPanel("pnlReliefRecipient", page, ldHorizontal);
    FRecipient = AddText("edRecipient", recipient, QStringLiteral("Obdarowany - nazwa:"), 200, 320);
    FRecipientNip = AddText("edRecipientNip", recipient, QStringLiteral("KRS / NIP:"), 20, 120);
    FRecipientCountry = AddText("edRecipientCountry", recipient, QStringLiteral("Kraj:"), 2, 40);
    // The note shares the row of the recipient's fields. For an internet relief those are hidden
    // and the note has the row to itself.
    FKindNote = AddItem(recipient, new TKindNoteLabel(this), QString(), ahClient);

    TAppGroup* rest = AddPanel("pnlReliefButtons", page, ldHorizontal);
    FMonths = AddNumber("edChildMonths", rest, QStringLiteral("Miesiące:"), 0, 50);
    FShare = AddNumber("edChildShare", rest, QStringLiteral("Część podatnika %:"), 2, 70);
    FDisabled = AddCheck("chkChildDisabled", rest, QStringLiteral("Niepełnosprawne"));
    FInternetFirst =
        AddCheck("chkInternetFirst", rest, QStringLiteral("Ulgę na internet odliczyłem po raz pierwszy w zeznaniu za 2026 r."));
    FInternetFirst->setToolTip(Format("Za %d r. ulga na internet przysługuje tylko, gdy po raz pierwszy odliczono ją w "
                                      "zeznaniu za %d r. (art. 5 ustawy z 22.10.2026). Zaznacz, gdy program nie ma "
                                      "danych za te lata.",
                                      2027, 2026));
    // Hidden at the start; UpdateReliefFields shows it just for an internet relief in the year
    // 2027.
    SetControlVisible(FInternetFirst, false);
    FNewButton = AddButton("btnNewRelief", rest, QStringLiteral("Nowa ulga"), aiAdd, [this] {
        const int index = FKind->currentIndex();
        // A new relief takes the kind now selected. Without a selection it takes the first of
        // FKinds, and if that list is empty too, the fallback of SelectedKind.
        NewRelief(index >= 0 && index < FKinds.size() ? FKinds[index] : FKinds.value(0, SelectedKind()));
    }, 130);
    FSaveButton = AddButton("btnSaveRelief", rest, QStringLiteral("Zapisz ulgę"), aiSave, [this] { SaveRelief(); }, 130);
    FDeleteButton =
        AddButton("btnDeleteRelief", rest, QStringLiteral("Usuń ulgę"), aiDelete, [this] { DeleteRelief(); }, 130);
    rest->BoxLayout()->addStretch(1);

    connect(FKind, &QComboBox::currentIndexChanged, this, [this] {
        // Qt sends this signal for changes made by code as well. ShowRelief sets many fields under
        // FLoading and then updates the page once, when all of them agree.
        if (!FLoading)
            UpdateReliefFields();
    });
    connect(FPerson, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            UpdateKindNote();
    });
    connect(FInternetFirst, &QCheckBox::toggled, this, [this] {
        if (!FLoading)
            UpdateKindNote();
    });
}

// The amounts are fixed text and feed no calculation here, so a changed limit has to be typed in
// again. The twelfth works out as 1 112,04 / 12 = 92,67 a month, so six months for a first child
// give 556,02. The internet limit is left out for years without that relief.
QString TfrmPitReliefs::LimitsText() const
{
    QString text = QStringLiteral("Limity: ");
    if (InternetReliefExists(FYear))
        text += QStringLiteral("internet 760 zł w roku, ");
    return text + QStringLiteral("termomodernizacja 53 000 zł łącznie, darowizny (bez ")
           + QStringLiteral("odrębnych ustaw) i krwiodawstwo razem do 6% dochodu. Ulga na dzieci tylko przy skali: "
                            "1 112,04 zł na pierwsze ")
           + QStringLiteral("i drugie dziecko, 2 000,04 zł na trzecie, 2 700 zł na czwarte i kolejne (1/12 za miesiąc; "
                            "przy jednym dziecku ")
           + QStringLiteral("limit dochodów 112 000 zł małżonków / samotnego rodzica, 56 000 zł pozostałych).");
}

void TfrmPitReliefs::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The note's colour was taken from the old theme and set on the label, so it has to be worked
    // out again.
    UpdateKindNote();
}

// Reads the reliefs again and refills the grid under FLoading, so the edited fields keep what was
// typed. An id that is not in the list leaves both the focus and the fields alone.
void TfrmPitReliefs::LoadReliefs(int id)
{
    FReliefs = FTaxes->GetReliefs(FOwner.Id, FYear);
    FLoading = true;
    FColumns.FillList(FView, FReliefs);
    FLoading = false;
    if (id == 0)
        return;
    for (const TPitRelief& relief : FReliefs)
        if (relief.Id == id) {
            FLoading = true;
            // Moving the focus would call ShowRelief through the selection handler. It is blocked
            // here and called once below, which also works when the row was focused already.
            GridLocateInteger(FView, id, FColumns.Number(0));
            FLoading = false;
            ShowRelief(relief);
            return;
        }
}

// Makes the relief the edited one: FEdited becomes the base that EditedRelief compares with, and
// the fields follow it. Visibility and the note are updated after FLoading is cleared, since the
// handlers were silent until then.
void TfrmPitReliefs::ShowRelief(const TPitRelief& relief)
{
    FLoading = true;
    FEdited = relief;
    // A kind that is not in FKinds gives -1 and clears the selection. EditedRelief then keeps the
    // kind of FEdited, so such a relief does not change its kind when saved.
    FKind->setCurrentIndex(int(FKinds.indexOf(relief.Kind)));
    FPerson->setCurrentIndex(relief.Person == prpSpouse ? 1 : 0);
    FAmount->SetValue(relief.Amount);
    FDescription->setText(relief.Description);
    FChildFirstName->setText(relief.ChildFirstName);
    FChildLastName->setText(relief.ChildLastName);
    FChildPesel->setText(relief.ChildPesel);
    // An invalid date means none was given, so the editor is cleared and does not keep the date of
    // the relief shown before.
    if (relief.ChildBirthDate.isValid())
        FChildBirthDate->SetDate(relief.ChildBirthDate);
    else
        FChildBirthDate->Clear();
    // The number editor works with Money, so 12 months go in as 12,00 and EditedRelief turns them
    // back into an integer.
    FMonths->SetValue(Money::FromInt(relief.Months));
    FShare->SetValue(relief.SharePercent);
    FDisabled->setChecked(relief.ChildDisabled);
    FRecipient->setText(relief.RecipientName);
    FRecipientNip->setText(relief.RecipientNip);
    FRecipientCountry->setText(relief.RecipientCountry);
    FInternetFirst->setChecked(relief.InternetFirstIn2026);
    FLoading = false;
    UpdateReliefFields();
    SetControlEnabled(FDeleteButton, FCanEdit && relief.Id != 0);
}

TPitReliefKind TfrmPitReliefs::SelectedKind() const
{
    const int index = FKind->currentIndex();
    return index >= 0 && index < FKinds.size() ? FKinds[index] : prkOtherIncome;
}

// Shows the fields that fit the selected kind. Hiding is only visual for the result: EditedRelief
// reads hidden fields as well and leaves the final form of the record to NormalizePitRelief.
void TfrmPitReliefs::UpdateReliefFields()
{
    const TPitReliefKind kind = SelectedKind();
    const bool child = kind == prkChild;
    const bool donation = IsPitDonation(kind);
    SetControlVisible(FAmount, !child);
    SetControlVisible(FDescription, !child && !donation);
    for (QWidget* control : std::initializer_list<QWidget*>{FChildFirstName, FChildLastName, FChildPesel,
                                                            FChildBirthDate, FMonths, FShare, FDisabled})
        SetControlVisible(control, child);
    for (QWidget* control : std::initializer_list<QWidget*>{FRecipient, FRecipientNip, FRecipientCountry})
        SetControlVisible(control, donation);
    // The person is offered only at the scale, and not for a child relief.
    SetControlVisible(FPerson, FTaxForm == tfScale && !child);
    SetControlVisible(FInternetFirst, kind == prkInternet && FYear == 2027);
    UpdateKindNote();
}

// Chooses the text, tooltip and colour from the kind, the person and the tick, so it has to run
// after a change of any of them. Other kinds leave the text empty, which hides the note and clears
// both tooltips.
void TfrmPitReliefs::UpdateKindNote()
{
    QString note;
    QString hint;
    QColor colour = ThemeTextColor();
    const TPitReliefKind kind = SelectedKind();
    if (kind == prkInternet) {
        const TPitInternetCheck check = InternetCheck();
        note = check.Text;
        // The label may cut the text, so the tooltip carries it in full.
        hint = check.Text;
        if (check.IsBlocked())
            colour = ThemeErrorColor();
        else if (check.Status == piUnverified)
            colour = ThemeWarningColor();
    } else if (kind == prkBloodDonation) {
        // Blood donation has two texts: one goes on the row, the other into the tooltips of the
        // note and the amount.
        note = BloodDonationHint(FYear, true);
        hint = BloodDonationHint(FYear, false);
    }
    FKindNote->setText(note);
    FKindNote->setToolTip(hint);
    SetTextColor(FKindNote, colour);
    SetControlVisible(FKindNote, !note.isEmpty());
    FAmount->setToolTip(hint);
}

// Checks what is on the screen, not what is stored: the person and the tick come from the
// controls, so the verdict follows each change before saving.
TPitInternetCheck TfrmPitReliefs::InternetCheck() const
{
    const TPitReliefPerson person = FPerson->currentIndex() == 1 ? prpSpouse : prpTaxpayer;
    bool declared = FInternetFirst->isChecked();
    // A declaration on another saved internet relief of the same person counts too. If relief 7 of
    // the spouse has the tick and relief 9 is being edited without it, the result is still
    // declared. The edited relief is skipped by its id, because its tick on the screen replaces
    // the saved one.
    for (const TPitRelief& saved : FReliefs)
        if (saved.Id != FEdited.Id && saved.Kind == prkInternet && saved.Person == person && saved.InternetFirstIn2026)
            declared = true;
    return CheckInternetRelief(FYear, FInternetHistory[person], declared);
}

void TfrmPitReliefs::NewRelief(TPitReliefKind kind)
{
    ShowRelief(NewPitRelief(FOwner.CompanyId, FOwner.Id, FYear, kind));
}

// Starts from a copy of FEdited so that values without a field, such as the id, are kept.
// NormalizePitRelief comes last and sees the complete record.
TPitRelief TfrmPitReliefs::EditedRelief() const
{
    TPitRelief r = FEdited;
    const TPitReliefKind kind = FKind->currentIndex() >= 0 ? SelectedKind() : FEdited.Kind;
    // A changed kind starts from that kind's defaults of months, share and country.
    const bool changed = kind != FEdited.Kind;
    if (changed) {
        r = NewPitRelief(FOwner.CompanyId, FOwner.Id, FYear, kind);
        // Keeping the id makes a change of kind an edit of the same record and not a second
        // relief.
        r.Id = FEdited.Id;
        // The store tells a lost update by the stamp read with the record.
        r.ModifiedBy = FEdited.ModifiedBy;
        r.ModifiedAt = FEdited.ModifiedAt;
    }
    r.Person = FPerson->currentIndex() == 1 ? prpSpouse : prpTaxpayer;
    r.Amount = FAmount->Value();
    r.Description = FDescription->text();
    r.ChildFirstName = FChildFirstName->text();
    r.ChildLastName = FChildLastName->text();
    r.ChildPesel = FChildPesel->text();
    r.ChildBirthDate = FChildBirthDate->Date();
    if (!changed) {
        // Raw() counts in units of 1/Money::Scale, so dividing gives whole months: 5,00 becomes 5.
        // Rounding first keeps the division from simply cutting off a fraction.
        r.Months = int(RoundToZloty(FMonths->Value()).Raw() / Money::Scale);
        r.SharePercent = FShare->Value();
    }
    r.ChildDisabled = FDisabled->isChecked();
    r.RecipientName = FRecipient->text();
    r.RecipientNip = FRecipientNip->text();
    // After a change of kind an empty field leaves the default country of the new kind, while a
    // typed one wins. With the kind unchanged an emptied field is taken as it is.
    if (!changed || !FRecipientCountry->text().trimmed().isEmpty())
        r.RecipientCountry = FRecipientCountry->text();
    r.InternetFirstIn2026 = FInternetFirst->isChecked();
    return NormalizePitRelief(r);
}

// Only ETaxSettingsError becomes a message in the window; other exceptions pass to the caller. The
// list is reloaded only after a successful save, so a refusal does not disturb the fields.
bool TfrmPitReliefs::SaveRelief()
{
    if (!FCanEdit)
        return Refused(QStringLiteral("Brak prawa zmian."));
    TPitRelief r = EditedRelief();
    try {
        FTaxes->SaveRelief(r, FLogin);
    } catch (const ETaxSettingsError& e) {
        return Refused(e.Message());
    }
    LoadReliefs(r.Id);
    // Shows the saved relief even when the reloaded list did not contain it, and brings the fields
    // to the normalized values.
    ShowRelief(r);
    QString text = QStringLiteral("Zapisano: ") + r.Describe() + u'.';
    // A blocked internet relief is still saved, and the status adds why it will not be deducted.
    // The check needs ShowRelief first, since it reads FEdited and the fields.
    if (r.Kind == prkInternet) {
        const TPitInternetCheck check = InternetCheck();
        if (check.IsBlocked())
            text += QStringLiteral(" Nie zostanie odliczona: ") + check.Text;
    }
    SetStatus(text);
    return true;
}

bool TfrmPitReliefs::DeleteRelief()
{
    if (!FCanEdit || FEdited.Id == 0)
        return false;
    // The copy is needed because NewRelief below overwrites FEdited, while the kind and the status
    // text still come from the deleted relief.
    const TPitRelief deleted = FEdited;
    try {
        FTaxes->DeleteRelief(deleted.Id);
    } catch (const ETaxSettingsError& e) {
        return Refused(e.Message());
    }
    LoadReliefs();
    // Replaces the deleted record in the fields with a new one of the same kind, so a later save
    // does not carry the deleted id.
    NewRelief(deleted.Kind);
    SetStatus(QStringLiteral("Usunięto: ") + deleted.Describe() + u'.');
    return true;
}

} // namespace vendaro
