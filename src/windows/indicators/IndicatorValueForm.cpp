/*
 * Runs the window in which a user types in or corrects one indicator value. Execute builds the
 * form, Initialize fills it from the given value and the group's definitions, and Save checks the
 * fields, hands a new value to the service and closes the window with mrOk. The combo box rows
 * match FDefinitions by position, and the selected code, the unit and the legal basis are all
 * found that way. FValue holds the value passed in until the service has accepted the new one.
 */
#include "windows/indicators/IndicatorValueForm.h"

#include "base/TypedNumber.h"
#include "masterdata/indicators/IndicatorService.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/indicators/IndicatorFormHelpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace vendaro {

namespace {

// "0.00##" with a decimal comma.
QString EditText(Money value)
{
    // Starts from four decimals and drops trailing zeros while more than two places are left:
    // 4806,0000 becomes 4806,00 and 19,5250 becomes 19,525.
    QString text = value.ToFixed(4, u',');
    while (text.endsWith(u'0') && text.size() - text.indexOf(u',') > 3)
        text.chop(1);
    return text;
}

} // namespace

TfrmIndicatorValue::TfrmIndicatorValue(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Wartość wskaźnika"))
{
    setObjectName(QStringLiteral("frmIndicatorValue"));
    setWindowTitle(QStringLiteral("Wartość wskaźnika"));
    resize(600, 360);

    TAppGroup* group = AddGroup(Body(), QStringLiteral("Wartość wpisana ręcznie"));
    group->setObjectName(QStringLiteral("grpValue"));
    cbIndicator = AddCombo("cbIndicator", group, QStringLiteral("Wskaźnik"), {});
    cbIndicator->setEditable(false);
    cbIndicator->setMaxVisibleItems(20);
    edValidFrom = WithHint(AddDate("edValidFrom", group, QStringLiteral("Obowiązuje od")),
                           QStringLiteral("Pierwszy dzień obowiązywania wartości (np. data wejścia w życie rozporządzenia)"));
    TAppGroup* valueRow = AddPanel(group, ldHorizontal);
    edValue = WithHint(AddText("edValue", valueRow, QStringLiteral("Wartość"), 20, 140),
                       QStringLiteral("Wartość w jednostce wskaźnika, np. 4806,00 lub 19,52"));
    lblUnit = AddLabel("lblUnit", valueRow, QString());
    valueRow->BoxLayout()->addStretch(1);
    edLegalAct = WithHint(AddText("edLegalAct", group, QStringLiteral("Akt prawny"), 200),
                          QStringLiteral("Akt lub obwieszczenie, z którego pochodzi wartość, np. M.P. 2026 poz. 269"));
    lblLegalBasis = AddLabel("lblLegalBasis", group, QString(), true);
    lblLegalBasis->setWordWrap(true);

    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Save(); });
    btnSave->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Connected once both labels exist, because RefreshLabels writes to them.
    connect(cbIndicator, &QComboBox::currentIndexChanged, this, [this] { RefreshLabels(); });
    // There is no service yet, so this is the computer's date; Initialize sets the date again.
    edValidFrom->SetDate(DefaultDate());
}

TfrmIndicatorValue::~TfrmIndicatorValue() = default;

// The caller's value is overwritten only after a save; on cancel it stays as it was.
bool TfrmIndicatorValue::Execute(TIndicatorService* service, TIndicatorGroup group, TIndicatorValue& value)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmIndicatorValue>(nullptr);
    form->Initialize(service, group, value);
    if (RunModal(*form) != mrOk)
        return false;
    value = form->Value();
    return true;
}

// On text that is not a number the result is false and the value is set to zero, not left
// unchanged.
bool TfrmIndicatorValue::TryParseValue(const QString& text, Money& value)
{
    const std::optional<Money> parsed = ParseTypedAmount(text, TTypedAmountRules{Money::Places});
    value = parsed.value_or(Money());
    return parsed.has_value();
}

QDate TfrmIndicatorValue::DefaultDate() const { return FService ? FService->Today() : QDate::currentDate(); }

void TfrmIndicatorValue::Initialize(TIndicatorService* service, TIndicatorGroup group, const TIndicatorValue& value)
{
    // Stored first, because DefaultDate below takes its day from the service.
    FService = service;
    FGroup = group;
    FValue = value;
    FDefinitions = DefinitionsOfGroup(group);
    SetTitle(QStringLiteral("Wartość wskaźnika"), IndicatorGroupCaption(group));
    // Qt selects the first row as soon as it is added, which would call RefreshLabels in the
    // middle of filling. The signals are held back and the selection is taken away again.
    cbIndicator->blockSignals(true);
    cbIndicator->clear();
    for (const TIndicatorDefinition& d : FDefinitions)
        cbIndicator->addItem(d.Name);
    cbIndicator->setCurrentIndex(-1);
    cbIndicator->blockSignals(false);
    // An Id of 0 marks a new value: it starts with an empty amount and legal act, and keeps a
    // given code and date.
    if (value.Id != 0) {
        setWindowTitle(QStringLiteral("Zmiana wartości wskaźnika"));
        SetData(value.Code, value.ValidFrom, EditText(value.Value), value.LegalAct);
    } else {
        setWindowTitle(QStringLiteral("Nowa wartość wskaźnika"));
        SetData(value.Code, value.ValidFrom.isValid() ? value.ValidFrom : DefaultDate(), QString(), QString());
        // A new value without a known code starts at the first indicator. A corrected one is left
        // unselected in that case, so that it does not move to another indicator unnoticed.
        if (cbIndicator->currentIndex() < 0 && cbIndicator->count() > 0)
            cbIndicator->setCurrentIndex(0);
    }
    RefreshLabels();
    SetControlEnabled(btnSave, service != nullptr);
    ShowStatus(QString(), false);
}

void TfrmIndicatorValue::SetData(const QString& code, const QDate& validFrom, const QString& valueText,
                                 const QString& legalAct)
{
    cbIndicator->setCurrentIndex(IndexOfIndicator(FDefinitions, code));
    edValidFrom->SetDate(validFrom);
    edValue->setText(valueText);
    edLegalAct->setText(legalAct);
    // Needed even though the combo box has a handler: when the index does not change, no signal
    // comes.
    RefreshLabels();
}

QString TfrmIndicatorValue::SelectedCode() const
{
    const int index = cbIndicator->currentIndex();
    return index >= 0 && index < int(FDefinitions.size()) ? FDefinitions[size_t(index)].Code : QString();
}

// Without a selection the unit is blank and the legal text of the whole group is shown.
void TfrmIndicatorValue::RefreshLabels()
{
    const int index = cbIndicator->currentIndex();
    if (index >= 0 && index < int(FDefinitions.size())) {
        const TIndicatorDefinition& d = FDefinitions[size_t(index)];
        lblUnit->setText(IndicatorUnitSymbol(d.UnitKind));
        lblLegalBasis->setText(QStringLiteral("Podstawa prawna: ") + d.LegalBasis);
    } else {
        lblUnit->clear();
        lblLegalBasis->setText(IndicatorGroupLegalText(FGroup));
    }
}

// A field that fails its check, or a refusal by the service, leaves the window open with the
// message in the status line and the typed text in place.
bool TfrmIndicatorValue::Save()
{
    if (!FService)
        return false;
    TIndicatorValue v;
    // The Id is carried over from the value being edited, so it is 0 for a new one.
    v.Id = FValue.Id;
    v.Code = SelectedCode();
    v.ValidFrom = edValidFrom->Date();
    v.LegalAct = edLegalAct->text();
    v.Source = isManual;
    if (v.Code.isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz wskaźnik."), true);
        return false;
    }
    if (!TryParseValue(edValue->text(), v.Value)) {
        ShowStatus(QStringLiteral("Podaj wartość jako liczbę, np. 4806,00 lub 19,52."), true);
        return false;
    }
    try {
        FService->SaveManualValue(v);
    } catch (const EIndicatorError& e) {
        ShowStatus(e.Message(), true);
        return false;
    }
    // Must come before done, since Execute reads the result from FValue when the modal loop has
    // ended.
    FValue = v;
    ShowStatus(QStringLiteral("Zapisano: ") + v.Description() + QStringLiteral("."), false);
    done(mrOk);
    return true;
}

void TfrmIndicatorValue::ShowStatus(const QString& text, bool isError) { ShowIndicatorStatus(*this, text, isError); }

void TfrmIndicatorValue::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The success colour was set on the label by hand, so the same text is shown again to take its
    // colour from the new theme.
    ShowStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
