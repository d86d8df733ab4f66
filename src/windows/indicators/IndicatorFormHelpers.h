#pragma once
// What the two indicator windows share: the status line's colours and the
// hint of a control.
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppTheme.h"

#include <QLabel>

namespace vendaro {

// An error in the error colour, any other text in the success colour.
inline void ShowIndicatorStatus(TAppCodeForm& form, const QString& text, bool isError)
{
    form.SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(form.StatusLabel(), ThemeSuccessColor());
}

template <typename T>
T* WithHint(T* control, const QString& hint)
{
    control->setToolTip(hint);
    return control;
}

} // namespace vendaro
