/*
 * Shows a list of recovery codes in a read-only grid and copies them to the clipboard on request.
 * The codes are copied into the window when it is built, and both the grid and the copy button
 * work from that one list. Copying goes through a replaceable function that defaults to the
 * program's clipboard.
 */
#include "windows/login/TwoFactorRecoveryCodesForm.h"

#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"

#include <QPushButton>
#include <QStandardItemModel>

namespace vendaro {

TfrmTwoFactorRecoveryCodes::TfrmTwoFactorRecoveryCodes(QWidget* owner, const TUser& user, const QStringList& codes)
    : TAppCodeForm(owner, QStringLiteral("Kody zapasowe"), user.DisplayName()), FCodes(codes),
      FCopyText([](const QString& text) { TAppClipboard::SetText(text); })
{
    setObjectName(QStringLiteral("frmTwoFactorRecoveryCodes"));
    resize(520, height());
    AddLabel(Body(),
             QStringLiteral("Zapisz te kody w bezpiecznym miejscu (np. wydrukuj albo zapisz w menedżerze haseł) - program nie pokaże ich ponownie. Gdy nie masz telefonu, wpisz kod zapasowy zamiast kodu z aplikacji; każdy kod działa tylko raz. Nowe kody (poprzednie przestaną działać) utworzysz w oknie „Logowanie dwuetapowe”."),
             true);
    FView = AddGrid(Body(), 300);
    auto* model = new QStandardItemModel(0, 1, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Kod zapasowy")});
    for (const QString& code : FCodes) {
        auto* item = new QStandardItem(code);
        // Items of a standard model can be edited by default, and an edit here would show a code
        // that differs from the one copied.
        item->setEditable(false);
        model->appendRow(item);
    }
    FView->setModel(model);

    // Without this Enter could press the copy button instead of "Gotowe", the default button.
    AddFooterButton(QStringLiteral("Kopiuj kody"), aiCopy, [this] { CopyCodes(); })->setAutoDefault(false);
    AddFooterButton(QStringLiteral("Gotowe"), aiOk, nullptr, mrOk)->setDefault(true);
}

void TfrmTwoFactorRecoveryCodes::Execute(const TUser& user, const QStringList& codes)
{
    TfrmTwoFactorRecoveryCodes form(nullptr, user, codes);
    RunModal(form);
}

void TfrmTwoFactorRecoveryCodes::CopyCodes()
{
    // The copy function may raise; the error goes to the status line and the window stays open, so
    // the codes can still be written down.
    try {
        if (FCopyText)
            FCopyText(FCodes.join(QStringLiteral("\r\n")));
        SetStatus(QStringLiteral("Skopiowano kody zapasowe do schowka."));
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można skopiować kodów: ") + ExceptionText(e), true);
    }
}

} // namespace vendaro
