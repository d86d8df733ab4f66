#pragma once
// The user's new recovery codes, shown once, with a button that copies them.
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/login/TwoFactorSetupForm.h"

#include <QStringList>

namespace vendaro {

class TfrmTwoFactorRecoveryCodes : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmTwoFactorRecoveryCodes(QWidget* owner, const TUser& user, const QStringList& codes);

    // Shows the codes modally.
    static void Execute(const TUser& user, const QStringList& codes);

    // "Kopiuj kody": one code a line, CR LF between them.
    void CopyCodes();

    TCopyTextProc CopyText() const { return FCopyText; }
    void SetCopyText(TCopyTextProc copy) { FCopyText = std::move(copy); }
    TAppGridView* View() const { return FView; }
    const QStringList& Codes() const { return FCodes; }

private:
    QStringList FCodes;
    TAppGridView* FView = nullptr;
    TCopyTextProc FCopyText;
};

} // namespace vendaro
