#pragma once
// Every modal window of the program (program dialogs, windows opened without
// tabs, print preview and print dialogs) is run through one place, so that a
// test answers it instead of a user and no modal loop ever blocks a test.
#include <functional>

class QDialog;

namespace vendaro {

// Runs the dialog and returns its result; the dialog is prepared and not shown.
using TAppModalRunner = std::function<int(QDialog&)>;

// QDialog::exec(), or the runner a test has set.
int RunModal(QDialog& dialog);

// Replaces the runner; an empty runner restores QDialog::exec().
void SetModalRunner(TAppModalRunner runner);

// Sets a runner for the lifetime of the object (tests).
class TAppModalRunnerScope {
public:
    explicit TAppModalRunnerScope(TAppModalRunner runner);
    ~TAppModalRunnerScope();
    TAppModalRunnerScope(const TAppModalRunnerScope&) = delete;
    TAppModalRunnerScope& operator=(const TAppModalRunnerScope&) = delete;

private:
    TAppModalRunner FPrevious;
};

} // namespace vendaro
