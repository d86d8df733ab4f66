#pragma once
// The dialog in which one link of a contractor is entered: another contractor
// of the register that the contractor's invoices carry as a third party, its
// role, the description of an other role and an additional buyer's share. The
// caller's callback stores it; the dialog never touches the database.
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "windows/contractors/ContractorDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace vendaro {

// Stores the link (in and out: it may get its id); true when stored, else a reason (may be empty).
using TContractorLinkSaveFunc = std::function<bool(TContractorLink& link, QString& message)>;

class TfrmContractorLink : public TContractorDialog {
    Q_OBJECT
public:
    explicit TfrmContractorLink(QWidget* owner = nullptr);

    static bool Execute(TContractorLink& link, const TContractorParents& candidates, const QString& contractorName,
                        TContractorLinkSaveFunc saveFunc);

    void LoadLink(const TContractorLink& link, const TContractorParents& candidates, const QString& contractorName);
    bool Save();
    // The link as the controls give it, normalised.
    TContractorLink Link() const;

    const TContractorLink& StoredLink() const { return FLink; }
    const TContractorParents& Candidates() const { return FCandidates; }
    TContractorLinkSaveFunc SaveFunc() const { return FSaveFunc; }
    void SetSaveFunc(TContractorLinkSaveFunc value) { FSaveFunc = std::move(value); }

    QComboBox* RelatedCombo() const { return cbRelated; }
    QComboBox* RoleCombo() const { return cbRole; }
    QLineEdit* DescriptionEdit() const { return edDescription; }
    QCheckBox* ShareCheck() const { return chkShare; }
    QDoubleSpinBox* ShareEdit() const { return seShare; }
    QLabel* RoleHintLabel() const { return lblRoleHint; }

    // The roles a contractor's link may have, in the list's order.
    static const QList<TPartyRole>& LinkRoles();

private:
    void EditorChange();
    void UpdateControls();
    void Revalidate();
    QWidget* FieldControl(TContractorField field) const;

    TContractorLink FLink;
    TContractorParents FCandidates;
    TContractorLinkSaveFunc FSaveFunc;
    bool FUpdating = false;
    bool FShowValidation = false;

    QComboBox* cbRelated = nullptr;
    QComboBox* cbRole = nullptr;
    QLineEdit* edDescription = nullptr;
    QCheckBox* chkShare = nullptr;
    QDoubleSpinBox* seShare = nullptr;
    QLabel* lblRoleHint = nullptr;
};

} // namespace vendaro
