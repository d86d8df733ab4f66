/*
 * Puts owner-window messages into the status line and its tooltip, and turns owner and company
 * errors raised by a call into a false result; other exceptions reach the caller.
 */
#include "windows/owners/OwnerWindowStatus.h"

#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppTheme.h"

#include <QLabel>

namespace vendaro {

void SetOwnerWindowStatus(TAppCodeForm& form, const QString& text, bool isError)
{
    // The qualified name bypasses a window's own SetStatus, which may forward here, as the owners
    // list does, and would then recurse without end.
    form.TAppCodeForm::SetStatus(text, isError);
    form.StatusLabel()->setToolTip(text);
    if (!isError && !text.isEmpty())
        SetTextColor(form.StatusLabel(), ThemeSuccessColor());
}

bool RunOwnerCall(TAppCodeForm& form, const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const EOwnerError& e) {
        SetOwnerWindowStatus(form, e.Message(), true);
    } catch (const ECompanyError& e) {
        SetOwnerWindowStatus(form, e.Message(), true);
    }
    return false;
}

} // namespace vendaro
