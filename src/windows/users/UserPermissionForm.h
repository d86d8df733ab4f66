#pragma once
// The small dialog that edits the levels granted for one program function:
// one box per level the function offers. It stores nothing: the user and
// role editors keep the returned set with their record.
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vendaro {

class TfrmUserPermission : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmUserPermission(QWidget* owner = nullptr);
    ~TfrmUserPermission() override;

    // Shows the dialog modally; on "Zatwierdź" the edited set goes into
    // permissions and the result is true, otherwise the set is untouched.
    static bool Execute(const TAppFunction& function, TUserPermissions& permissions, const QString& userName,
                        bool forRole);

    void LoadPermissions(const TAppFunction& function, TUserPermissions permissions, const QString& userName,
                         bool forRole);
    // Ticks or clears one level: any level ticks "Podgląd" too, clearing
    // "Podgląd" clears them all; levels the function does not offer are ignored.
    void SetPermission(TUserPermission permission, bool checked);
    QCheckBox* CheckBox(TUserPermission permission) const;

    TUserPermissions Permissions() const { return FPermissions; }
    const TAppFunction& AppFunction() const { return FFunction; }

    QPushButton* AllButton() const { return FAllButton; }
    QPushButton* NoneButton() const { return FNoneButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QLabel* HintLabel() const { return FHint; }

protected:
    void ThemeChanged() override;

private:
    void PermissionChange(QCheckBox* sender);
    void ShowPermissions();

    TAppFunction FFunction;
    TUserPermissions FPermissions;
    bool FUpdating = false;
    std::array<QCheckBox*, UserPermissionCount> FChecks{};
    QPushButton* FAllButton = nullptr;
    QPushButton* FNoneButton = nullptr;
    QPushButton* FOkButton = nullptr;
    QLabel* FHint = nullptr;
};

} // namespace vendaro
