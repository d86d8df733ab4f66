/*
 * Edits one stocktaking line through a set of editors and hands it back only after OK. The
 * constructor builds the editors and connects them, LoadItem fills them from FItem, and EditedItem
 * turns their contents back into a line. That one conversion serves the value label, the check of
 * OK and the result of Execute, so all three see the same line. FLoading keeps ItemChanged quiet
 * while the editors are being filled.
 */
#include "windows/ledger/InventoryItemForm.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

// Texts in the order of the enum, so that a combo index is the numeric value of the kind: LoadItem
// and EditedItem cast between the two without a table. This holds while iikGoods is 0 and the
// kinds run without gaps up to iikWaste.
QStringList KindTexts()
{
    QStringList texts;
    for (int kind = iikGoods; kind <= iikWaste; ++kind)
        texts << InventoryItemKindText(TInventoryItemKind(kind));
    return texts;
}

} // namespace

// A line number of 0 means a line not yet numbered and gives the heading for a new one; number 7
// gives "Pozycja 7". The line is copied into FItem, so the caller's own stays as it is while the
// dialog is open.
TfrmInventoryItem::TfrmInventoryItem(QWidget* owner, const TInventoryItem& item, TInventoryValuation valuation,
                                     Money incidentalIndex)
    : TAppCodeForm(owner, item.No == 0 ? QStringLiteral("Nowa pozycja spisu") : Format("Pozycja %d", item.No),
                   QStringLiteral("Spis z natury")),
      FItem(item), FValuation(valuation), FIndex(incidentalIndex)
{
    setObjectName(QStringLiteral("frmInventoryItem"));
    setWindowTitle(QStringLiteral("Spis z natury"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    SetDesignMinimumWidth(this, 560);

    // Captions above their fields: the long caption of the purchase price
    // would otherwise push every field to the right.
    Body()->FormLayout()->setRowWrapPolicy(QFormLayout::WrapAllRows);
    FKind = AddCombo("cbKind", Body(), QStringLiteral("Rodzaj składnika:"), KindTexts(), 260);
    FName = AddText("edName", Body(), QStringLiteral("Szczegółowe określenie składnika:"), 200);
    TAppGroup* amounts = AddPanel("pnlAmounts", Body(), ldHorizontal);
    FUnit = AddText("edUnit", amounts, QStringLiteral("J.m.:"), 20, 80);
    FQuantity = AddNumber("edQuantity", amounts, QStringLiteral("Ilość:"), 4, 120);
    FPrice = AddNumber("edPrice", amounts, QStringLiteral("Cena (zł):"), 2, 110);
    FPurchasePrice = AddNumber("edPurchasePrice", Body(),
                               QStringLiteral("Cena zakupu (nabycia), gdy wycena jest niższa (§ 22 ust. 8):"), 2, 110);
    FForeign = AddCheck("chkForeign", Body(), QStringLiteral("Towar obcy (bez wyceny)"));
    FForeignOwner = AddText("edForeignOwner", Body(), QStringLiteral("Właściciel towaru obcego:"), 200);
    FNotes = AddText("edNotes", Body(), QStringLiteral("Uwagi:"), 500);
    FValue = AddLabel("lblValue", Body(), QString(), true);
    FValue->setWordWrap(true);

    AddFooterButton("btnOk", QStringLiteral("OK"), aiOk, [this] {
        if (Accept())
            done(mrOk);
    });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Connected before LoadItem runs; the FLoading flag there keeps these handlers from
    // calculating on half-filled editors.
    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { ItemChanged(); });
    connect(FForeign, &QCheckBox::toggled, this, [this] { ItemChanged(); });
    for (TAppNumberEdit* edit : {FQuantity, FPrice})
        connect(edit, &TAppNumberEdit::ValueChanged, this, [this] { ItemChanged(); });
    LoadItem();
    SetStatus(QString());
    ApplyWindowScale(this);
}

void TfrmInventoryItem::LoadItem()
{
    {
        // The flag falls back at the end of this inner block, also when a setter throws. The block
        // has to close before the ItemChanged call below, which would otherwise return at once and
        // leave the label empty.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FKind->setCurrentIndex(int(FItem.Kind));
        FName->setText(FItem.Name);
        // A line without a unit is offered "szt.", so pressing OK on it stores that unit.
        FUnit->setText(FItem.UnitName.isEmpty() ? QStringLiteral("szt.") : FItem.UnitName);
        FQuantity->SetValue(FItem.Quantity);
        FPrice->SetValue(FItem.UnitPrice);
        FPurchasePrice->SetValue(FItem.PurchasePrice);
        FForeign->setChecked(FItem.Foreign);
        FForeignOwner->setText(FItem.ForeignOwner);
        FNotes->setText(FItem.Notes);
    }
    ItemChanged();
}

TInventoryItem TfrmInventoryItem::EditedItem() const
{
    TInventoryItem item = FItem;
    const int kind = FKind->currentIndex();
    // A combo with nothing chosen has index -1, which counts as goods.
    item.Kind = kind >= 0 ? TInventoryItemKind(kind) : iikGoods;
    item.Name = FName->text().trimmed();
    item.UnitName = FUnit->text().trimmed();
    item.Quantity = FQuantity->Value();
    item.Foreign = FForeign->isChecked();
    // The tick decides which fields count, whatever the disabled editors still hold. With 12.50 in
    // the price editor a foreign line gets price 0; without the tick the same editor gives 12.50
    // again. The owner works the other way round and is dropped from own goods.
    item.UnitPrice = item.Foreign ? Money() : FPrice->Value();
    item.PurchasePrice = item.Foreign ? Money() : FPurchasePrice->Value();
    item.ForeignOwner = item.Foreign ? FForeignOwner->text().trimmed() : QString();
    item.Notes = FNotes->text().trimmed();
    return item;
}

void TfrmInventoryItem::ItemChanged()
{
    if (FLoading)
        return;
    const bool foreign = FForeign->isChecked();
    SetControlEnabled(FPrice, !foreign);
    SetControlEnabled(FPurchasePrice, !foreign);
    SetControlEnabled(FForeignOwner, foreign);
    // Foreign goods leave here, since the line has no value to calculate.
    if (foreign) {
        FValue->setText(QStringLiteral("Towar obcy - ujmowany tylko ilościowo."));
        return;
    }
    // Calculated from the editors, not from FItem, so the label shows what OK would hand over.
    const TInventoryItem item = EditedItem();
    FValue->setText(Format("Cena wyceny %s zł, wartość %s zł", FormatAmountPl(item.ValuationPrice(FValuation, FIndex)),
                           FormatAmountPl(item.Value(FValuation, FIndex))));
}

bool TfrmInventoryItem::Accept()
{
    // The typed texts first: an amount still being typed counts.
    for (TAppNumberEdit* edit : {FQuantity, FPrice, FPurchasePrice})
        emit edit->editingFinished();
    // An empty text means that the line passed; otherwise it is the message for the user.
    const QString problem = ValidateInventoryItem(EditedItem());
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }
    SetStatus(QString());
    return true;
}

QWidget* TfrmInventoryItem::InitialFocusControl() const { return FName; }

bool TfrmInventoryItem::Execute(TInventoryItem& item, TInventoryValuation valuation, Money incidentalIndex)
{
    InitializeAppTheme();
    TfrmInventoryItem form(nullptr, item, valuation, incidentalIndex);
    if (RunModal(form) != mrOk)
        return false;
    // Reached only after OK, so cancelling or closing the dialog leaves the caller's line
    // untouched.
    item = form.EditedItem();
    return true;
}

} // namespace vendaro
