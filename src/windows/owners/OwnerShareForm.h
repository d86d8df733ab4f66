#pragma once
// One change of the partners of a civil partnership from a day: new shares
// of the current partners, a partner joining, or a partner leaving. The
// owner repository checks and stores it; the window shows the verdict.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/OwnerShares.h"
#include "ui/framework/AppCodeForm.h"

#include <QDate>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppNumberEdit;
class TOwnerRepository;

class TfrmOwnerShare : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository; a null today is the clock's.
    TfrmOwnerShare(QWidget* owner, TOwnerRepository* repository, const TCompany& company, const TUser& user,
                   TOwnerShareChangeKind kind, const QDate& today = QDate());

    // True when the change was stored.
    static bool Execute(TOwnerRepository* repository, const TCompany& company, const TUser& user,
                        TOwnerShareChangeKind kind, QWidget* parent = nullptr);

    // A share as typed ("33,3333", "60 %", "12.5"), else the edit's value; four places.
    static Money ParseShareEdit(const TAppNumberEdit* edit);
    Money SharesTotal() const;
    TOwner EditedNewOwner() const;
    TOwnerShareChange EditedChange() const;
    bool Apply();

    TOwnerShareChangeKind Kind() const { return FKind; }
    const TOwners& Partners() const { return FPartners; }
    TAppDateEdit* DateEdit() const { return FDate; }
    QComboBox* ExitOwnerCombo() const { return FExitOwner; }
    QLineEdit* FirstNameEdit() const { return FFirstName; }
    QLineEdit* LastNameEdit() const { return FLastName; }
    QLineEdit* PeselEdit() const { return FPesel; }
    QLineEdit* NipEdit() const { return FNip; }
    const QList<TAppNumberEdit*>& ShareEdits() const { return FShares; }
    TAppNumberEdit* NewShareEdit() const { return FNewShare; }
    QLineEdit* BasisEdit() const { return FBasis; }
    QLineEdit* UnlockReasonEdit() const { return FUnlockReason; }
    QLabel* TotalLabel() const { return FTotal; }
    QPushButton* SaveButton() const { return FSaveButton; }
    bool Applied() const { return FApplied; }
    const TOwner& NewOwner() const { return FNewOwner; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    QDate ProposedDate(const QDate& last) const;
    void BuildChangeGroup(const QDate& proposed, const QDate& last);
    void BuildJoinGroup();
    void BuildSharesGroup(const QDate& proposed);
    void ExitOwnerChange();
    void UpdateTotal();
    QString AfterChangeNote() const;

    TOwnerRepository* FRepository = nullptr;
    TCompany FCompany;
    TUser FUser;
    TOwnerShareChangeKind FKind = sckChange;
    TOwnerShareSchedule FSchedule;
    TOwners FPartners;
    QDate FToday;
    TAppDateEdit* FDate = nullptr;
    QComboBox* FExitOwner = nullptr;
    QLineEdit* FFirstName = nullptr;
    QLineEdit* FLastName = nullptr;
    QLineEdit* FPesel = nullptr;
    QLineEdit* FNip = nullptr;
    QList<TAppNumberEdit*> FShares;
    TAppNumberEdit* FNewShare = nullptr;
    QLabel* FTotal = nullptr;
    QLineEdit* FBasis = nullptr;
    QLineEdit* FUnlockReason = nullptr;
    QPushButton* FSaveButton = nullptr;
    bool FApplied = false;
    TOwner FNewOwner;
};

// What to check and report after a change of partners.
QString OwnerChangeAfterNote();

} // namespace vendaro
