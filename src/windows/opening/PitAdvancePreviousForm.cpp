/*
 * Shows one advance in a dialog, checks what the user typed and hands it to the repository. Data
 * goes from the caller's TPitAdvance into FAdvance and the controls, then back through Save, which
 * replaces FAdvance with what SavePrevious returns. Execute copies that to the caller only when
 * the dialog ends with mrOk, and the save button gives mrOk only after Save succeeds. FCanEdit
 * governs both the enabled controls and whether Save goes ahead.
 */
#include "windows/opening/PitAdvancePreviousForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/company/Company.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "windows/opening/OpeningFields.h"

#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

// ThemeChanged compares the status line with this text, so it also serves as a marker.
const QString kReadOnly = QStringLiteral("Brak prawa zmian - zaliczka tylko do podglądu.");

} // namespace

TfrmPitAdvancePrevious::TfrmPitAdvancePrevious(QWidget* owner, TPitAdvanceRepository* repository,
                                               const TPitAdvance& advance, const QString& login, bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Zaliczka PIT za ") + advance.PeriodText(),
                   QStringLiteral("Zaliczka z poprzedniego programu")),
      FRepository(repository), FAdvance(advance), FLogin(login), FCanEdit(canEdit)
{
    // Checked before any control is built; Save uses FRepository without testing it again.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zaliczki wymaga repozytorium zaliczek PIT."));
    setObjectName(QStringLiteral("frmPitAdvancePrevious"));
    resize(520, 340);

    TAppGroup* due = AddGroup("grpAdvance", Body(), QStringLiteral("Zaliczka"));
    AddLabel("lblAdvance", due,
             Format(QStringLiteral("Kwota z dotychczasowego programu: zaliczka należna za %s - kwota tego okresu, nie "
                                   "narastająco od początku roku (także 0, gdy zaliczki nie było). Termin wpłaty: %s."),
                    advance.PeriodText(), DateText(advance.Deadline)),
             true);
    FAmount = AddNumber("edAmount", due, QStringLiteral("Zaliczka należna (zł):"), 0, 130);
    TAppGroup* payment = AddGroup("grpPayment", Body(), QStringLiteral("Zapłata"));
    FPaidAmount = AddNumber("edPaidAmount", payment, QStringLiteral("Zapłacono (zł):"), 2, 130);
    FPaidDate = AddDate("edPaidDate", payment, QStringLiteral("Data zapłaty:"));
    AddLabel("lblPayment", payment, QStringLiteral("Bez zapłaty - zostaw 0 i pustą datę."), true);

    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    FAmount->SetValue(advance.Advance);
    FPaidAmount->SetValue(advance.PaidAmount);
    // An invalid PaidDate means there is no payment date: the editor is left empty, and Save turns
    // an empty editor back into a null QDate.
    if (advance.PaidDate.isValid())
        FPaidDate->SetDate(advance.PaidDate);
    else
        FPaidDate->Clear();
    for (QWidget* control : std::initializer_list<QWidget*>{FAmount, FPaidAmount, FPaidDate, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    if (!FCanEdit)
        SetStatus(kReadOnly);
    ApplyWindowScale(this);
}

bool TfrmPitAdvancePrevious::Execute(TPitAdvanceRepository* repository, TPitAdvance& advance, const QString& login,
                                     bool canEdit)
{
    InitializeAppTheme();
    TfrmPitAdvancePrevious form(nullptr, repository, advance, login, canEdit);
    if (RunModal(form) != mrOk)
        return false;
    advance = form.Advance();
    return true;
}

bool TfrmPitAdvancePrevious::Save()
{
    // Save is public, so the disabled button alone does not keep a call from getting here.
    if (!FCanEdit) {
        ShowStatus(kReadOnly, true);
        return false;
    }
    const QDate paidDate = FPaidDate->IsEmpty() ? QDate() : FPaidDate->Date();
    Money amount;
    Money paid;
    // Both texts must parse before the repository is called, so one wrong amount stores nothing.
    if (!TypedFieldAmount(FAmount, amount) || !TypedFieldAmount(FPaidAmount, paid)) {
        ShowStatus(QStringLiteral("Kwota jest niepoprawna - wpisz liczbę, np. 1 250,00."), true);
        return false;
    }
    try {
        // Owner and month come from FAdvance because the window has no fields for them. When
        // SavePrevious throws, the assignment does not happen: FAdvance keeps its earlier value
        // and the window stays open with the typed text.
        FAdvance = FRepository->SavePrevious(FAdvance.OwnerId, FAdvance.PeriodMonth, amount, paid, paidDate, FLogin);
    } catch (const EPitAdvanceError& e) {
        ShowStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        ShowStatus(e.Message(), true);
        return false;
    }
    ShowStatus(Format(QStringLiteral("Zapisano zaliczkę za %s."), FAdvance.PeriodText()), false);
    return true;
}

QWidget* TfrmPitAdvancePrevious::InitialFocusControl() const { return FCanEdit ? FAmount : nullptr; }

void TfrmPitAdvancePrevious::ShowStatus(const QString& text, bool isError)
{
    // The success colour goes on after the text is set; errors and an empty text keep the colour
    // SetStatus gave.
    SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

void TfrmPitAdvancePrevious::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The constructor sets the read-only notice without the error flag, so passing it through
    // ShowStatus here would paint it as a success.
    if (StatusText() != kReadOnly)
        ShowStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
