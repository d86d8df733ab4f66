/*
 * Gives the contractor dialogs a coloured status line and one shared sequence for saving: check,
 * store, report.
 */
#include "windows/contractors/ContractorDialog.h"

#include "ui/framework/AppTheme.h"

#include <QLabel>

namespace vendaro {

QColor ContractorStatusColor(TStatusKind kind)
{
    switch (kind) {
    case skSuccess:
        return ThemeSuccessColor();
    case skWarning:
        return ThemeWarningColor();
    case skError:
        return ThemeErrorColor();
    default:
        return ThemeTextColor();
    }
}

void TContractorDialog::ShowStatus(const QString& text, TStatusKind kind)
{
    // Remembered so that ThemeChanged can colour the same status again from the new theme.
    FStatusKind = kind;
    SetStatus(text, kind == skError);
    StatusLabel()->setToolTip(text);
    // SetStatus is told only whether it is an error, so warning and success get their colour here.
    SetTextColor(StatusLabel(), ContractorStatusColor(kind));
}

bool TContractorDialog::SaveChecked(const TValidationResult& result, QWidget* failingControl,
                                    const std::function<bool(QString& message)>& store, const QString& failedText,
                                    const QString& savedText)
{
    if (result.IsError()) {
        ShowStatus(result.Message, skError);
        // Focus moves only in a visible window, and a null control is allowed.
        if (failingControl && isVisible())
            FocusControl(failingControl);
        return false;
    }
    // Without a store function, a passed check alone counts as saved.
    if (store) {
        QString message;
        if (!store(message)) {
            ShowStatus(message.isEmpty() ? failedText : message, skError);
            return false;
        }
    }
    ShowStatus(savedText, skSuccess);
    return true;
}

void TContractorDialog::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetTextColor(StatusLabel(), ContractorStatusColor(FStatusKind));
}

} // namespace vendaro
