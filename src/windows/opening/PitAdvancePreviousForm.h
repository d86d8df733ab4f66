#pragma once
// One PIT advance period before the transition day, typed in from the
// previous program: the amount due for the period and its payment. Opened
// from the opening data window; read-only without the right to change.
#include "tax/pit/PitAdvance.h"
#include "ui/framework/AppCodeForm.h"

class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppNumberEdit;
class TPitAdvanceRepository;

class TfrmPitAdvancePrevious : public TAppCodeForm {
    Q_OBJECT
public:
    // EArgumentNilError without a repository.
    TfrmPitAdvancePrevious(QWidget* owner, TPitAdvanceRepository* repository, const TPitAdvance& advance,
                           const QString& login, bool canEdit);

    // Modal; true when saved, `advance` then holding the stored advance.
    static bool Execute(TPitAdvanceRepository* repository, TPitAdvance& advance, const QString& login,
                        bool canEdit);

    // Stores the typed amounts; a refusal goes to the status line.
    bool Save();

    const TPitAdvance& Advance() const { return FAdvance; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    TAppNumberEdit* PaidAmountEdit() const { return FPaidAmount; }
    TAppDateEdit* PaidDateEdit() const { return FPaidDate; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void ShowStatus(const QString& text, bool isError);

    TPitAdvanceRepository* FRepository;
    TPitAdvance FAdvance;
    QString FLogin;
    bool FCanEdit;
    TAppNumberEdit* FAmount = nullptr;
    TAppNumberEdit* FPaidAmount = nullptr;
    TAppDateEdit* FPaidDate = nullptr;
    QPushButton* FSaveButton = nullptr;
};

} // namespace vendaro
