/*
 * Sends modal dialogs through a replaceable function, falling back to the dialog's own event loop
 * when none is set.
 */
#include "ui/framework/AppModal.h"

#include <QDialog>

namespace vendaro {

namespace {
TAppModalRunner& Runner()
{
    static TAppModalRunner runner;
    return runner;
}
} // namespace

int RunModal(QDialog& dialog)
{
    // The copy stays callable even if the dialog replaces the runner meanwhile.
    if (const TAppModalRunner runner = Runner())
        return runner(dialog);
    return dialog.exec();
}

void SetModalRunner(TAppModalRunner runner) { Runner() = std::move(runner); }

TAppModalRunnerScope::TAppModalRunnerScope(TAppModalRunner runner) : FPrevious(Runner())
{
    Runner() = std::move(runner);
}

TAppModalRunnerScope::~TAppModalRunnerScope() { Runner() = std::move(FPrevious); }

} // namespace vendaro
