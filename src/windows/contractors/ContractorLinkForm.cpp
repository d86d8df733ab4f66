/*
 * Edits one contractor link and hands it to the caller's callback. LoadLink copies the link and
 * the candidates into members and controls, and Link() goes the other way, laying the controls'
 * values over the loaded link. An edit runs through EditorChange, which adjusts the enabled
 * controls and validates again. Save validates, calls the callback and replaces the kept link only
 * on success; Execute then copies that link back to its caller.
 */
#include "windows/contractors/ContractorLinkForm.h"

#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

// The role combo's rows are positions in this list: LoadLink, Link and UpdateControls convert by
// index, so combo and list must keep the same order. A role missing here selects no row and is
// read back as rlOther.
const QList<TPartyRole>& TfrmContractorLink::LinkRoles()
{
    static const QList<TPartyRole> roles{rlRecipient, rlPayer, rlAdditionalBuyer, rlFactor, rlEmployee, rlOther};
    return roles;
}

TfrmContractorLink::TfrmContractorLink(QWidget* owner) : TContractorDialog(owner, QStringLiteral("Powiązanie kontrahenta"))
{
    setObjectName(QStringLiteral("frmContractorLink"));
    setWindowTitle(QStringLiteral("Powiązanie kontrahenta"));
    resize(600, 400);

    TAppGroup* group = AddGroup("grpLink", Body(), QStringLiteral("Podmiot trzeci na fakturach"));
    cbRelated = AddCombo("cbRelated", group, QStringLiteral("Kontrahent:"), {});
    cbRelated->setMaxVisibleItems(20);
    cbRelated->setToolTip(QStringLiteral("Kontrahent z kartoteki - na fakturze trafia do Podmiot3."));
    QStringList roles;
    for (const TPartyRole role : LinkRoles())
        roles << PartyRoleCaption(role);
    cbRole = AddCombo("cbRole", group, QStringLiteral("Rola:"), roles);
    cbRole->setToolTip(QStringLiteral("FA(3): Podmiot3/Rola (lub RolaInna + OpisRoli)."));
    edDescription = AddText("edDescription", group, QStringLiteral("Opis roli:"), 256);
    edDescription->setToolTip(QStringLiteral("FA(3): Podmiot3/OpisRoli - tylko dla roli innej."));
    TAppGroup* share = AddPanel("pnlShare", group, ldHorizontal);
    chkShare = AddCheck("chkShare", share, QStringLiteral("Udział (%):"));
    seShare = new QDoubleSpinBox;
    seShare->setObjectName(QStringLiteral("seShare"));
    // The spin box bounds and rounds what is loaded: 120 becomes 100, and 33.3333333 becomes
    // 33.333333.
    seShare->setRange(0, 100);
    seShare->setDecimals(6);
    seShare->setToolTip(QStringLiteral("FA(3): Podmiot3/Udzial - procent udziału dodatkowego nabywcy (0-100)."));
    AddItem(share, seShare);
    share->BoxLayout()->addStretch(1);
    lblRoleHint = AddLabel("lblRoleHint", group, QString());
    lblRoleHint->setWordWrap(true);

    // These are connected before the first LoadLink below, which silences them through FUpdating.
    connect(cbRelated, &QComboBox::currentIndexChanged, this, [this] { EditorChange(); });
    connect(cbRole, &QComboBox::currentIndexChanged, this, [this] { EditorChange(); });
    connect(edDescription, &QLineEdit::textChanged, this, [this] { EditorChange(); });
    connect(chkShare, &QCheckBox::toggled, this, [this] { EditorChange(); });
    connect(seShare, &QDoubleSpinBox::valueChanged, this, [this] { EditorChange(); });

    // Closes the dialog only after a successful save; otherwise it stays open with the entries in
    // place.
    QPushButton* save = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    save->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Puts the controls into a consistent starting state, a new payer link with no contractor
    // chosen, before any caller loads its own.
    TContractorLink empty;
    empty.Role = rlPayer;
    LoadLink(empty, {}, QString());
    ApplyWindowScale(this);
}

// The caller's link changes only after mrOk. It then receives the stored copy, including what the
// callback wrote into it, such as a new id; cancelling leaves it untouched.
bool TfrmContractorLink::Execute(TContractorLink& link, const TContractorParents& candidates,
                                 const QString& contractorName, TContractorLinkSaveFunc saveFunc)
{
    InitializeAppTheme();
    TfrmContractorLink form;
    form.SetSaveFunc(std::move(saveFunc));
    form.LoadLink(link, candidates, contractorName);
    if (RunModal(form) != mrOk)
        return false;
    link = form.StoredLink();
    return true;
}

void TfrmContractorLink::LoadLink(const TContractorLink& link, const TContractorParents& candidates,
                                  const QString& contractorName)
{
    FLink = link;
    FCandidates = candidates;
    // A stored link always shows its contractor, also one no longer offered.
    if (link.Related.Id > 0 && IndexOfContractorParent(FCandidates, link.Related.Id) < 0)
        FCandidates.append(link.Related);
    // Filling the controls emits change signals. Without the flag, EditorChange would validate
    // half-loaded values and count the loading as an edit.
    FUpdating = true;
    cbRelated->clear();
    for (const TContractorParent& candidate : FCandidates)
        cbRelated->addItem(candidate.Caption());
    // The explicit -1 matters for a new link: Qt can select the first item added to an empty
    // combo, which would look like a choice the user made.
    cbRelated->setCurrentIndex(link.Related.Id > 0 ? IndexOfContractorParent(FCandidates, link.Related.Id) : -1);
    cbRole->setCurrentIndex(int(LinkRoles().indexOf(link.Role)));
    edDescription->setText(link.OtherRoleDescription);
    chkShare->setChecked(link.HasShare);
    seShare->setValue(link.Share);
    FUpdating = false;
    const QString title =
        link.Id != 0 ? QStringLiteral("Powiązanie kontrahenta") : QStringLiteral("Nowe powiązanie");
    SetTitle(title, contractorName.isEmpty() ? QString() : QStringLiteral("Kontrahent: ") + contractorName);
    setWindowTitle(title);
    // An existing link is judged at once; a new one shows a neutral prompt until the first edit or
    // save.
    FShowValidation = link.Id != 0;
    UpdateControls();
    Revalidate();
}

// Starts from the loaded link so that fields without a control, such as the id, survive. Combo
// rows match positions in FCandidates, and no selection clears the related contractor. Disabled
// controls are read too; what becomes of their values is up to Normalized().
TContractorLink TfrmContractorLink::Link() const
{
    TContractorLink link = FLink;
    const int related = cbRelated->currentIndex();
    if (related >= 0 && related < FCandidates.size())
        link.Related = FCandidates[related];
    else
        link.Related.Clear();
    const int role = cbRole->currentIndex();
    link.Role = role >= 0 && role < LinkRoles().size() ? LinkRoles()[role] : rlOther;
    link.OtherRoleDescription = edDescription->text();
    link.HasShare = chkShare->isChecked();
    link.Share = seShare->value();
    return link.Normalized();
}

// The description belongs to rlOther and the share to rlAdditionalBuyer, whose percentage also
// needs the tick. Disabling clears nothing: after switching from additional buyer to payer and
// back, the tick and the percentage are still there.
void TfrmContractorLink::UpdateControls()
{
    const int index = cbRole->currentIndex();
    const TPartyRole role = index >= 0 && index < LinkRoles().size() ? LinkRoles()[index] : rlOther;
    SetControlEnabled(edDescription, role == rlOther);
    SetControlEnabled(chkShare, role == rlAdditionalBuyer);
    SetControlEnabled(seShare, role == rlAdditionalBuyer && chkShare->isChecked());
    lblRoleHint->setText(PartyRoleHint(role));
}

void TfrmContractorLink::Revalidate()
{
    if (!FShowValidation) {
        ShowStatus(QStringLiteral("Wybierz kontrahenta i rolę."), skInfo);
        return;
    }
    // Uses the same arguments as Save, so the status shown while typing agrees with the check made
    // on saving.
    const TValidationResult result = ValidateContractorLink(Link(), 0, 0, {});
    ShowStatus(result.Message, result.Kind);
}

void TfrmContractorLink::EditorChange()
{
    if (FUpdating)
        return;
    FShowValidation = true;
    UpdateControls();
    Revalidate();
}

// Gives Save the control that belongs to the field a validation result names; null for a field
// this dialog has no editor for.
QWidget* TfrmContractorLink::FieldControl(TContractorField field) const
{
    switch (field) {
    case cfLinkRelated:
        return cbRelated;
    case cfLinkRole:
        return cbRole;
    case cfLinkDescription:
        return edDescription;
    case cfLinkShare:
        return seShare;
    default:
        return nullptr;
    }
}

// Works on a local copy, so a refused or failed save leaves FLink as it was. Validation is
// switched on first, so a new link nobody edited also gets its real messages from then on.
bool TfrmContractorLink::Save()
{
    FShowValidation = true;
    TContractorLink link = Link();
    const TValidationResult result = ValidateContractorLink(link, 0, 0, {});
    // The lambda captures the copy by reference: an id written by the callback reaches FLink
    // below, and a later Save starts from it. With no callback set, an empty function is passed
    // on.
    const auto store = FSaveFunc ? std::function<bool(QString&)>([&](QString& message) { return FSaveFunc(link, message); })
                                 : std::function<bool(QString&)>();
    if (!SaveChecked(result, FieldControl(result.Field), store, QStringLiteral("Nie udało się zapisać powiązania."),
                     QStringLiteral("Zapisano powiązanie.")))
        return false;
    FLink = link;
    return true;
}

} // namespace vendaro
