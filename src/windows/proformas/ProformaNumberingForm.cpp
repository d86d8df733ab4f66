/*
 * Edits the pattern and the counting period of pro forma numbers in a modal dialog. The
 * constructor fills the controls from the stored numbering and connects them to RefreshPreview,
 * which reads them through Numbering and shows either the next number or the reason it cannot be
 * made. Save stores the same Numbering value, and the dialog closes with mrOk after a successful
 * save. Without the right to edit the controls are disabled and the dialog just shows the
 * settings.
 */
#include "windows/proformas/ProformaNumberingForm.h"

#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"

#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

// Called from the initializer list, so a null repository raises the error before the constructor
// body reads the stored numbering.
TProformaRepository* RequireProformas(TProformaRepository* proformas)
{
    if (!proformas)
        throw EArgumentNilError(QStringLiteral("Numeracja pro form wymaga repozytorium pro form."));
    return proformas;
}

} // namespace

TfrmProformaNumbering::TfrmProformaNumbering(QWidget* owner, TProformaRepository* proformas, bool canEdit,
                                             const QDate& today)
    : TAppCodeForm(owner, QStringLiteral("Numeracja pro form"),
                   QStringLiteral("Osobna numeracja - nie zużywa numerów faktur")),
      FProformas(RequireProformas(proformas)), FCanEdit(canEdit), FToday(today)
{
    setObjectName(QStringLiteral("frmProformaNumbering"));
    TAppGroup* group = AddGroup("grpNumber", Body(), QStringLiteral("Numer pro formy"));
    TAppGroup* row = AddPanel("pnlPattern", group, ldHorizontal);
    FPattern = AddText("edPattern", row, QStringLiteral("Wzorzec numeru"), kProformaPatternMaxLength, 220);
    FPattern->setToolTip(QStringLiteral(
        "Pola: {NR} - numer w okresie, {NR:n} - numer dopełniony zerami do n cyfr, {DD} - dzień, {MM} - miesiąc, "
        "{RRRR} / {RR} - rok; np. PF/{NR}/{MM}/{RRRR}"));
    QStringList periods;
    // The position in this list is the stored value: the constructor selects int(Period) and
    // Numbering casts the index back. The order must therefore match the values of
    // TNumberingPeriod, or another period would be shown and saved.
    for (TNumberingPeriod period : {npMonthly, npYearly, npContinuous, npDaily})
        periods << NumberingPeriodName(period);
    FPeriod = AddCombo("cbPeriod", row, QStringLiteral("Okres numeracji"), periods, 150);
    FPreview = AddLabel("lblPreview", group, QString(), true);

    const TProformaNumbering stored = FProformas->Numbering();
    FPattern->setText(stored.Pattern);
    FPeriod->setCurrentIndex(int(stored.Period));
    // Connected after the stored values are set, so filling the controls does not refresh the
    // preview twice; the constructor calls it once at the end.
    connect(FPattern, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
    connect(FPeriod, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });

    // A failed Save leaves the dialog open with the error on the status line.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    if (FCanEdit) {
        AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    } else {
        SetControlEnabled(FSaveButton, false);
        SetControlEnabled(FPattern, false);
        SetControlEnabled(FPeriod, false);
        AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    }
    RefreshPreview();
    // As narrow as the settings allow and no taller than its content.
    resize(560, sizeHint().height());
}

bool TfrmProformaNumbering::Execute(TProformaRepository* proformas, bool canEdit, const QDate& today)
{
    TfrmProformaNumbering form(nullptr, proformas, canEdit, today);
    return RunModal(form) == mrOk;
}

TProformaNumbering TfrmProformaNumbering::Numbering() const
{
    TProformaNumbering numbering;
    numbering.Pattern = FPattern->text().trimmed();
    const int index = FPeriod->currentIndex();
    // A combo without a selection has index -1, which is no period, so monthly is taken instead.
    numbering.Period = index >= 0 ? TNumberingPeriod(index) : npMonthly;
    return numbering;
}

void TfrmProformaNumbering::RefreshPreview()
{
    const TProformaNumbering numbering = Numbering();
    QString text;
    try {
        // Validate is told whether the typed settings differ from the stored ones.
        const QString problem = numbering.Validate(!numbering.SameAs(FProformas->Numbering()));
        text = problem.isEmpty()
                   ? QStringLiteral("Następna pro forma: ") + FProformas->PreviewNumberFor(numbering, FToday)
                   : problem;
    } catch (const EInvoiceError& e) {
        // A numbering error becomes the preview text, so typing an unfinished pattern does not
        // interrupt the user.
        text = e.Message();
    }
    FPreview->setText(text);
    FPreview->setToolTip(text);
}

bool TfrmProformaNumbering::Save()
{
    if (!FCanEdit)
        return false;
    try {
        FProformas->SaveNumbering(Numbering());
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
