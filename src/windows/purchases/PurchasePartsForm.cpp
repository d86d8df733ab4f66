/*
 * Edits a private list of parts, FParts, until their net amounts add up to the net of the purchase
 * line. The add, change, delete, detect and clear actions alter that list and then call Refresh,
 * which refills the grid, rewrites the sum and cost texts and sets which controls are enabled. The
 * focused grid row doubles as the index into the list. Save only checks the sum, and Execute
 * copies the list back to the caller when the window ends with mrOk.
 */
#include "windows/purchases/PurchasePartsForm.h"

#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

TfrmPurchaseLineParts::TfrmPurchaseLineParts(QWidget* owner, const TPurchaseLineParts& parts, const QString& lineName,
                                             Money lineNet, Money lineCost, const TPurchaseVehicleCostRule& rule,
                                             bool hasRule, bool canEdit, std::function<void()> attachmentsOpener)
    : TAppCodeForm(owner, QStringLiteral("Składniki pozycji"),
                   QStringLiteral("Rata leasingu / polisa - koszty KPiR samochodu")),
      FParts(parts), FLineName(lineName), FLineNet(lineNet), FLineCost(lineCost), FRule(rule), FHasRule(hasRule),
      FCanEdit(canEdit), FAttachmentsOpener(std::move(attachmentsOpener))
{
    resize(860, 560);
    TAppGroup* line = AddGroup("grpLine", Body(), QStringLiteral("Pozycja"));
    AddLabel("lblLine", line, Format(QStringLiteral("%s - netto %s"), FLineName, PartMoneyText(FLineNet)));
    QLabel* rules = AddLabel("lblRules", line,
                             QStringLiteral("Kapitał raty (spłata wartości samochodu, opłata wstępna) - w limicie wartości "
                                            "samochodu; odsetki - w całości; AC i GAP - w proporcji 150 000 zł do sumy "
                                            "ubezpieczenia z polisy i 75% przy użytku mieszanym; OC, NNW, assistance i "
                                            "opłaty - 75% przy użytku mieszanym."),
                             true);
    rules->setWordWrap(true);
    TAppGroup* list = AddGroup("grpParts", Body(), QStringLiteral("Składniki"));
    View = AddGrid("grdParts", list, 160);
    GridPrepareView(View);
    // Sums insured of different policies do not add up.
    if (TAppGridTable* table = TAppGridTable::Find(View))
        table->SetSummaryOff(true);
    using TItem = TPurchaseLinePart;
    // Kept in a member because Refresh fills the grid through the same binding after each change.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 260, [](const TItem& p) { return PurchaseLinePartKindCaption(p.Kind); });
    columns.Add(QStringLiteral("Netto"), &TItem::Net, 110).Format = QStringLiteral(",0.00");
    // An empty QVariant leaves the cell blank instead of showing 0,00, both for kinds without a
    // value limit and for a sum insured that is not above zero.
    columns.Add(QStringLiteral("Suma ubezpieczenia"), gvtCurrency, 140, [](const TItem& p) {
        return IsValueLimitedPart(p.Kind) && p.InsuredValue > Money() ? QVariant::fromValue(p.InsuredValue) : QVariant();
    }).Format = QStringLiteral(",0.00");
    columns.CreateColumns(View);
    TAppGroup* row = AddPanel(list, ldHorizontal);
    QStringList kinds;
    // The combo index is the number of the enum value, and the code casts between the two in both
    // directions. The captions must therefore run from 0 without gaps. A kind placed after
    // plpGreenCard stays out of the combo until this bound is moved.
    for (int k = 0; k <= int(plpGreenCard); ++k)
        kinds << PurchaseLinePartKindCaption(TPurchaseLinePartKind(k));
    KindCombo = AddCombo("KindCombo", row, QStringLiteral("Rodzaj:"), kinds, 220);
    AmountEdit = AddNumber("AmountEdit", row, QStringLiteral("Netto:"), 2, 110);
    InsuredEdit = AddNumber("InsuredEdit", row, QStringLiteral("Suma ubezpieczenia:"), 2, 120);
    InsuredEdit->setToolTip(QStringLiteral("AC / GAP: wartość pojazdu przyjęta w polisie (suma ubezpieczenia)"));
    row = AddPanel(list, ldHorizontal);
    FAddButton = AddButton("btnAdd", row, QStringLiteral("Dodaj"), aiAdd, [this] { AddPart(); });
    FChangeButton = AddButton("btnChange", row, QStringLiteral("Zmień"), aiEdit, [this] { ChangePart(); });
    FDeleteButton = AddButton("btnDelete", row, QStringLiteral("Usuń"), aiDelete, [this] { DeletePart(); });
    FDetectButton = AddButton("btnDetect", row, QStringLiteral("Rozpoznaj z opisu"), aiRefresh, [this] { DetectParts(); });
    FDetectButton->setToolTip(QStringLiteral("Składniki z nazwy pozycji (np. „Kapitał ... PLN, Odsetki ... PLN, Dodatki "
                                             "... PLN”)"));
    FClearButton = AddButton("btnClear", row, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearParts(); });
    // Calling an empty std::function throws, hence the test; UpdateControls also hides the button
    // when there is no opener.
    AttachmentsButton = AddButton("btnAttachments", row, QStringLiteral("Plik polisy..."), aiFolder, [this] {
        if (FAttachmentsOpener)
            FAttachmentsOpener();
    });
    AttachmentsButton->setToolTip(QStringLiteral("Załączniki faktury - np. plik polisy jako dowód podziału składki"));
    SumInfo = AddLabel("lblSum", list, QString(), true);
    SumInfo->setWordWrap(true);
    CostInfo = AddLabel("lblCost", list, QString(), true);
    CostInfo->setWordWrap(true);
    // The window closes only when Save returns true; a refused sum leaves it open with the reason
    // in the status.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // The kind decides whether the sum insured can be entered, so the controls are set again on
    // each change.
    connect(KindCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    if (QItemSelectionModel* selection = View->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
            // Moving to a row copies its part into the entry fields, so that ChangePart starts
            // from the present values. With no valid row the fields keep what they hold.
            const int index = SelectedIndex();
            if (index >= 0) {
                KindCombo->setCurrentIndex(int(FParts[index].Kind));
                AmountEdit->SetValue(FParts[index].Net);
                InsuredEdit->SetValue(FParts[index].InsuredValue);
            }
            UpdateControls();
        });
    Refresh();
    // Proposes the missing amount: a net of 1000 with parts of 700 gives 300, and with no parts
    // the whole net. It is set after Refresh, so a row focused during the refill cannot leave its
    // own amount in the field.
    AmountEdit->SetValue(Remaining());
}

// Defined here, where GridBinding.h is included, because destroying the unique_ptr needs the full
// TGridBinding type.
TfrmPurchaseLineParts::~TfrmPurchaseLineParts() = default;

bool TfrmPurchaseLineParts::Execute(TPurchaseLineParts& parts, const QString& lineName, Money lineNet, Money lineCost,
                                    const TPurchaseVehicleCostRule& rule, bool hasRule, bool canEdit,
                                    std::function<void()> attachmentsOpener)
{
    TfrmPurchaseLineParts form(nullptr, parts, lineName, lineNet, lineCost, rule, hasRule, canEdit,
                               std::move(attachmentsOpener));
    // On any other result the caller's list stays as it was.
    if (RunModal(form) != mrOk)
        return false;
    parts = form.Parts();
    return true;
}

Money TfrmPurchaseLineParts::Sum() const
{
    Money sum;
    for (const TPurchaseLinePart& p : FParts)
        sum += p.Net;
    return sum;
}

int TfrmPurchaseLineParts::SelectedIndex() const
{
    // The row number is used directly as the list index, which counts on the rows standing in the
    // order of FParts. No focus, or a row past the end, gives -1.
    const int row = GridFocusedRow(View);
    return row >= 0 && row < FParts.size() ? row : -1;
}

TPurchaseLinePart TfrmPurchaseLineParts::EditedPart() const
{
    // Qt reports -1 when nothing is chosen in a combo; max turns that into the first kind, so the
    // cast gets a valid number.
    const TPurchaseLinePartKind kind = TPurchaseLinePartKind(std::max(0, KindCombo->currentIndex()));
    // A kind without a value limit gets a zero sum insured, even if the disabled field still shows
    // a number from an earlier choice.
    return TPurchaseLinePart::Make(kind, AmountEdit->Value(),
                                   IsValueLimitedPart(kind) ? InsuredEdit->Value() : Money());
}

void TfrmPurchaseLineParts::Refresh()
{
    FColumns->FillList(View, FParts);
    const Money sum = Sum();
    if (FParts.isEmpty()) {
        QString text = QStringLiteral("Bez składników - pozycja w KPiR jak wydatek na samochód (przy użytku mieszanym 75%).");
        // Detection runs here only to choose the wording; FParts stays empty until the user asks
        // for the split.
        if (!DetectLineParts(FLineName, FLineNet).isEmpty())
            text += QStringLiteral(" Opis pozycji zawiera podział - przy księgowaniu zostanie rozpoznany („Rozpoznaj z "
                                   "opisu” pokaże go tutaj).");
        SumInfo->setText(text);
    } else if (sum != FLineNet) {
        // The difference is negative when the parts exceed the line: a net of 1000 and parts of
        // 1100 give -100 as the missing amount.
        SumInfo->setText(Format(QStringLiteral("Suma składników %s, netto pozycji %s - brakuje %s."), PartMoneyText(sum),
                                PartMoneyText(FLineNet), PartMoneyText(FLineNet - sum)));
    } else {
        SumInfo->setText(Format(QStringLiteral("Suma składników %s = netto pozycji."), PartMoneyText(sum)));
    }
    // FRule is read only past this test, since without a vehicle it carries nothing to show.
    if (!FHasRule) {
        CostInfo->setText(QStringLiteral("Pozycja bez pojazdu - składniki nie zmieniają kosztu KPiR."));
    } else if (FParts.isEmpty() || sum != FLineNet) {
        // The share is a fraction: 0.75 becomes 75, and 2/3 becomes 66,6667, as the 'g' format
        // keeps six significant digits without trailing zeros and the dot is replaced by the
        // Polish decimal comma.
        CostInfo->setText(Format(QStringLiteral("Pojazd %s: kapitał w kosztach %s%%, wydatki na używanie %d%%."),
                                 FRule.VehicleName, QString::number(FRule.CapitalShare * 100, 'g', 6).replace(u'.', u','),
                                 FRule.PitPercent));
    } else {
        // The preview is worked out only when the parts equal the net, so an unfinished split does
        // not appear as a final cost. What gets divided is FLineCost, not the net.
        const TPurchaseLinePartCost cost = ComputeLinePartCost(FParts, FLineCost, FRule);
        QString text = Format(QStringLiteral("Podgląd KPiR: w kosztach %s z %s (netto + VAT nieodliczony)."),
                              PartMoneyText(cost.Cost), PartMoneyText(FLineCost));
        const QString note = LinePartCostNote(FRule, cost);
        if (!note.isEmpty())
            text += u' ' + note;
        CostInfo->setText(text);
    }
    // Comes last because the refill may change the focused row, on which the change and delete
    // buttons depend.
    UpdateControls();
}

void TfrmPurchaseLineParts::UpdateControls()
{
    // Without the right to edit, these are off while the grid, the attachments button and Cancel
    // are left alone, so the window still serves for viewing.
    for (QWidget* c : std::initializer_list<QWidget*>{KindCombo, AmountEdit, FAddButton, FDetectButton, FClearButton,
                                                      FSaveButton})
        SetControlEnabled(c, FCanEdit);
    const TPurchaseLinePartKind kind = TPurchaseLinePartKind(std::max(0, KindCombo->currentIndex()));
    SetControlEnabled(InsuredEdit, FCanEdit && IsValueLimitedPart(kind));
    SetControlEnabled(FChangeButton, FCanEdit && SelectedIndex() >= 0);
    SetControlEnabled(FDeleteButton, FCanEdit && SelectedIndex() >= 0);
    SetControlVisible(AttachmentsButton, bool(FAttachmentsOpener));
}

bool TfrmPurchaseLineParts::AddPart()
{
    // The right is tested here too, because the method is public and can be called without the
    // button.
    if (!FCanEdit)
        return false;
    const TPurchaseLinePart part = EditedPart();
    // Only a zero net is refused; a negative amount passes this check.
    if (part.Net == Money()) {
        SetStatus(QStringLiteral("Podaj kwotę netto składnika."), true);
        return false;
    }
    FParts.append(part);
    Refresh();
    // After adding 700 to a line of 1000 the field offers 300, so one more click on the add button
    // would complete the sum.
    AmountEdit->SetValue(Remaining());
    SetStatus(Format(QStringLiteral("Dodano składnik: %s %s."), PurchaseLinePartKindCaption(part.Kind),
                     PartMoneyText(part.Net)));
    return true;
}

bool TfrmPurchaseLineParts::ChangePart()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0)
        return false;
    // Read before Refresh, since a change of focus during the refill may overwrite the entry
    // fields with another part.
    const TPurchaseLinePart part = EditedPart();
    if (part.Net == Money()) {
        SetStatus(QStringLiteral("Podaj kwotę netto składnika."), true);
        return false;
    }
    FParts[index] = part;
    Refresh();
    SetStatus(Format(QStringLiteral("Zmieniono składnik: %s %s."), PurchaseLinePartKindCaption(part.Kind),
                     PartMoneyText(part.Net)));
    return true;
}

bool TfrmPurchaseLineParts::DeletePart()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0)
        return false;
    // The index was taken before the list changes; after removal it may point at the next part or
    // past the end, so it is not used again.
    FParts.removeAt(index);
    Refresh();
    AmountEdit->SetValue(Remaining());
    SetStatus(QStringLiteral("Usunięto składnik."));
    return true;
}

bool TfrmPurchaseLineParts::DetectParts()
{
    if (!FCanEdit)
        return false;
    const TPurchaseLineParts found = DetectLineParts(FLineName, FLineNet);
    // A failed detection returns before FParts is touched, so parts entered by hand survive it.
    if (found.isEmpty()) {
        SetStatus(QStringLiteral("Opis pozycji nie zawiera podziału raty (np. „Kapitał ... PLN, Odsetki ... PLN”) - wpisz "
                                 "składniki ręcznie."),
                  true);
        return false;
    }
    // The found parts replace the list instead of joining it, so detecting twice does not double
    // them.
    FParts = found;
    Refresh();
    AmountEdit->SetValue(Remaining());
    SetStatus(QStringLiteral("Składniki z opisu pozycji: ") + LinePartsText(found) + u'.');
    return true;
}

void TfrmPurchaseLineParts::ClearParts()
{
    if (!FCanEdit)
        return;
    FParts.clear();
    Refresh();
    // With no parts left the remaining amount is the whole net.
    AmountEdit->SetValue(FLineNet);
    SetStatus(QStringLiteral("Usunięto wszystkie składniki."));
}

bool TfrmPurchaseLineParts::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - składniki tylko do podglądu."), true);
        return false;
    }
    const Money sum = Sum();
    // An empty list is accepted and means a line without a split. Otherwise the match must be
    // exact: parts of 999.99 against a net of 1000.00 are refused with 0.01 missing.
    if (FParts.isEmpty() || sum == FLineNet)
        return true;
    SetStatus(Format(QStringLiteral("Suma składników (%s) musi być równa netto pozycji (%s) - brakuje %s."),
                     PartMoneyText(sum), PartMoneyText(FLineNet), PartMoneyText(FLineNet - sum)),
              true);
    return false;
}

} // namespace vendaro
