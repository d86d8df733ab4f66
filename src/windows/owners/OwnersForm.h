#pragma once
// "Właściciele firmy": the owners of the chosen company with their income tax
// and ZUS of today, share changes, joins and exits from a day, the undo of the
// last change, and partners taken from CEIDG. The window holds no data: the
// owner card, the share change window and the CEIDG partners window edit.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/registries/OnlineRegistry.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/owners/OwnersCommand.h"

#include <QDate>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace vendaro {

class TAppGridSearch;
class TAppGridView;
class TOwnerRepository;
class TTaxSettingsRepository;

using TOwnerEditorFunc = std::function<bool(TOwner& owner)>;
using TOwnerShareEditorFunc = std::function<bool(TOwnerShareChangeKind kind)>;
// Gets the lock message, returns the reason entered (empty: none).
using TOwnerUnlockReasonFunc = std::function<QString(const QString& message)>;
// Gets the partners and the owners, returns the chosen partner's index or -1.
using TOwnerPartnerPickerFunc = std::function<int(const QList<TCeidgEntry>& partners, const TOwners& owners)>;
// Asks a yes-or-no question with its confirming caption; true for yes.
using TOwnersConfirmFunc = std::function<bool(const QString& message, const QString& yesCaption)>;

class TfrmOwners : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmOwners(QWidget* owner = nullptr);
    ~TfrmOwners() override;

    // Modal, without the CEIDG lookup.
    static void Execute(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user, bool canEdit,
                        bool canDelete = false, QWidget* parent = nullptr);

    // canDelete: the delete level of the owners' function key (deleting
    // owners and their identity history).
    void Initialize(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user, bool canEdit,
                    bool canDelete = false);
    // Keeps a repository that the window owns (the main window's tab).
    void KeepRepository(std::shared_ptr<TTaxSettingsRepository> repository) { FKeptRepository = std::move(repository); }

    void LoadOwners(int selectId);
    int SelectedIndex() const;
    bool SelectOwner(int index);
    bool AddOwner();
    bool AddFromCeidg();
    bool EditOwner(int index);
    void DeleteClick();
    bool DeleteOwner(int index);
    bool ChangeShares(TOwnerShareChangeKind kind);
    void UndoClick();
    bool UndoLastChange();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }
    void SetPartnersLookup(TOwnersPartnersLookup lookup);
    const TOwners& Owners() const { return FOwners; }
    TOwner SelectedOwner() const;
    QString SummaryText() const;
    bool SummaryIsWarning() const { return FSummaryWarning; }
    const TOwnerShareSchedule& Schedule() const { return FSchedule; }
    TAppGridView* OwnersView() const { return FView; }
    QPushButton* AddOwnerButton() const { return btnAdd; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* ChangeButton() const { return FChangeButton; }
    QPushButton* JoinButton() const { return FJoinButton; }
    QPushButton* ExitButton() const { return FExitButton; }
    QPushButton* UndoButton() const { return FUndoButton; }
    QPushButton* PartnersButton() const { return FPartnersButton; }

    // Replaceable (tests): the editors, the reason prompt, the partner picker and the questions.
    TOwnerEditorFunc OwnerEditor;
    TOwnerShareEditorFunc ShareEditor;
    TOwnerUnlockReasonFunc UnlockReason;
    TOwnerPartnerPickerFunc PartnerPicker;
    TOwnersConfirmFunc Confirm;

protected:
    void ThemeChanged() override;
    // Enter on a focused row edits the owner.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One grid row of an owner.
    struct TRow {
        int Id = 0;
        QString Name;
        QString Share;
        QString Period;
        QString Pesel;
        QString Pit;
        QString Zus;
    };

    void BuildColumns();
    void BuildChangeButtons(TAppGroup* buttons);
    void SetDefaultEditors();
    TOwnerRepository* Repo() const;
    TRow RowOf(const TOwner& owner) const;
    void UpdateSummary();
    void UpdateButtons();
    bool AddWith(const QString& firstName, const QString& lastName, const QString& nip);
    bool RunOwnerCall(const std::function<void()>& call);

    TTaxSettingsRepository* FRepository = nullptr;
    std::shared_ptr<TTaxSettingsRepository> FKeptRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit = false;
    bool FCanDelete = false;
    TOwners FOwners;
    QDate FToday;
    TOwnerShareSchedule FSchedule;
    TOwnersPartnersLookup FPartnersLookup;
    bool FSummaryWarning = false;

    QList<TRow> FRows;
    TGridBinding<TRow> FColumns;
    TAppGridView* FView = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    QLabel* lblSummary = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* FChangeButton = nullptr;
    QPushButton* FJoinButton = nullptr;
    QPushButton* FExitButton = nullptr;
    QPushButton* FUndoButton = nullptr;
    QPushButton* FPartnersButton = nullptr;
};

} // namespace vendaro
