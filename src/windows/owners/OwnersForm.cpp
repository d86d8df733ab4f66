/*
 * Lists a company's owners with their shares, income tax and ZUS state, and runs the changes made
 * to them. Initialize must follow construction, as it brings the repository, company, user and
 * rights; LoadOwners then reads the share schedule that the rows, the summary and the button
 * states are all derived from. Each change goes through a replaceable editor or the repository,
 * after which the list is loaded again and the outcome goes to the status line. Rows are addressed
 * by their index in FOwners, so an index is good only until the next load.
 */
#include "windows/owners/OwnersForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "windows/owners/CeidgPartnersForm.h"
#include "windows/owners/OwnerForm.h"
#include "windows/owners/OwnerShareForm.h"
#include "windows/owners/OwnerWindowStatus.h"

#include <QApplication>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace vendaro {

namespace {

const QString kListTitle = QStringLiteral("Właściciele firmy");

// The administrator's reason for a change in a settled period, asked once.
QString AskUnlockReason(QWidget* parent, const QString& message)
{
    TAppCodeForm dialog(parent, QStringLiteral("Odblokowanie zmiany"));
    dialog.setObjectName(QStringLiteral("frmUnlockReason"));
    dialog.AddLabel("lblMessage", dialog.Body(), message + QStringLiteral("\n\nPowód odblokowania:"), true);
    QLineEdit* reason = dialog.AddText("edReason", dialog.Body(), QString(), 500);
    dialog.AddFooterButton("btnOk", QStringLiteral("OK"), aiOk, nullptr, mrOk);
    dialog.AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // Cancelling gives an empty string, the same as OK with nothing typed; the caller treats both
    // as no unlock.
    return RunModal(dialog) == mrOk ? reason->text() : QString();
}

} // namespace

TfrmOwners::TfrmOwners(QWidget* owner) : TAppCodeForm(owner, kListTitle)
{
    setObjectName(QStringLiteral("frmOwners"));
    TitleLabel()->setObjectName(QStringLiteral("lblTitle"));
    SubtitleLabel()->setObjectName(QStringLiteral("lblSubtitle"));
    resize(960, 520);
    // The day is taken at construction and shared by the rows, the totals and the repository, so
    // they agree with each other even when the window stays open past midnight.
    FToday = Clock::Today();
    SetDefaultEditors();
    TAppGroup* group = AddGroup("grpOwners", Body(),
                                QStringLiteral("Właściciele (wspólnicy) - podatek dochodowy i ZUS rozlicza każdy osobno"));
    FView = AddGrid("grdOwners", group, 260);
    GridPrepareView(FView);
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        table->SetEmptyText(QStringLiteral("Firma nie ma właścicieli - dodaj właściciela przyciskiem Dodaj."));
    BuildColumns();
    TAppGroup* buttons = AddPanel("grpButtons", group, ldHorizontal);
    btnAdd = AddButton("btnAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddOwner(); });
    btnEdit = AddButton("btnEdit", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditOwner(SelectedIndex()); });
    btnDelete = AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClick(); });
    BuildChangeButtons(buttons);
    buttons->BoxLayout()->addStretch(1);
    FGridSearch = new TAppGridSearch(this, buttons, {FView}, 180);
    lblSummary = AddLabel("lblSummary", Body(), QString(), true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // This hooks the selection model the view has now. Qt gives a view a new selection model when
    // its model is replaced, so a later setModel would leave the buttons without updates.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditOwner(SelectedIndex()); });
    FView->installEventFilter(this);
    SetStatus(QString());
    UpdateSummary();
    // Runs last because it touches every button, including those made in BuildChangeButtons.
    UpdateButtons();
}

TfrmOwners::~TfrmOwners() = default;

// Fills the dialog hooks with the real windows; callers test a hook before using it, so each can
// be replaced or emptied. The lambdas capture the window and read its fields when called, which is
// why they can be set in the constructor, before Initialize supplies the repository and the user.
void TfrmOwners::SetDefaultEditors()
{
    OwnerEditor = [this](TOwner& owner) {
        return TfrmOwner::Execute(FRepository, owner, FCompany, FUser, FCanDelete, this);
    };
    ShareEditor = [this](TOwnerShareChangeKind kind) {
        return TfrmOwnerShare::Execute(Repo(), FCompany, FUser, kind, this);
    };
    PartnerPicker = [this](const QList<TCeidgEntry>& partners, const TOwners& owners) {
        return TfrmCeidgPartners::Execute(partners, owners, FCompany, this);
    };
    UnlockReason = [this](const QString& message) { return AskUnlockReason(this, message); };
    Confirm = [](const QString& message, const QString& yesCaption) {
        return AskConfirmation(message, QStringLiteral("Właściciele"), false, yesCaption);
    };
}

void TfrmOwners::BuildColumns()
{
    // The id column is hidden.
    FColumns.Add(QStringLiteral("Id"), &TRow::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Nazwisko i imię"), &TRow::Name, 180);
    FColumns.Add(QStringLiteral("Udział"), &TRow::Share, 70);
    FColumns.Add(QStringLiteral("Wspólnik"), &TRow::Period, 130);
    FColumns.Add(QStringLiteral("PESEL"), &TRow::Pesel, 100);
    FColumns.Add(QStringLiteral("PIT"), &TRow::Pit, 200);
    FColumns.Add(QStringLiteral("ZUS"), &TRow::Zus, 140);
    FColumns.CreateColumns(FView);
}

void TfrmOwners::BuildChangeButtons(TAppGroup* buttons)
{
    struct TSpec {
        const char* Name;
        QString Caption;
        QString Hint;
        TAppIcon Icon;
        TClick Click;
        // Points at the member that receives the created button, so one loop can fill five
        // different fields.
        QPushButton** Button;
    };
    const TSpec specs[] = {
        {"btnChange", QStringLiteral("Udziały..."), QStringLiteral("Zmiana udziałów wspólników od wybranego dnia"),
         aiEdit, [this] { ChangeShares(sckChange); }, &FChangeButton},
        {"btnJoin", QStringLiteral("Przystąpienie..."),
         QStringLiteral("Przystąpienie nowego wspólnika od wybranego dnia"), aiAdd,
         [this] { ChangeShares(sckJoin); }, &FJoinButton},
        {"btnExit", QStringLiteral("Wystąpienie..."), QStringLiteral("Wystąpienie wspólnika ze spółki (ostatni dzień)"),
         aiDelete, [this] { ChangeShares(sckExit); }, &FExitButton},
        {"btnUndo", QStringLiteral("Cofnij zmianę"), QStringLiteral("Cofnięcie ostatniej zmiany wspólników lub udziałów"),
         aiExit, [this] { UndoClick(); }, &FUndoButton},
        {"btnPartners", QStringLiteral("Wspólnicy z CEIDG..."),
         QStringLiteral("Wspólnicy spółki cywilnej według CEIDG (NIP firmy) - dodanie wspólnika spoza kartoteki jako "
                        "właściciela"),
         aiDownload, [this] { AddFromCeidg(); }, &FPartnersButton},
    };
    for (const TSpec& spec : specs) {
        *spec.Button = AddButton(spec.Name, buttons, spec.Caption, spec.Icon, spec.Click);
        (*spec.Button)->setToolTip(spec.Hint);
    }
    // Stays hidden until SetPartnersLookup brings a lookup that can be called.
    SetControlVisible(FPartnersButton, false);
}

void TfrmOwners::Execute(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user, bool canEdit,
                         bool canDelete, QWidget* parent)
{
    InitializeAppTheme();
    // The form lives on the stack for the modal run and keeps only the raw repository pointer, so
    // the caller's repository must outlive this call.
    TfrmOwners form(parent);
    form.Initialize(repository, company, user, canEdit, canDelete);
    RunModal(form);
}

// Null until a repository is set. The result belongs to the tax settings repository, so it must
// not be deleted or kept longer than that one.
TOwnerRepository* TfrmOwners::Repo() const { return FRepository ? &FRepository->Owners() : nullptr; }

// The member hides the free function of the same name, so the namespace qualifier is needed to
// reach it.
bool TfrmOwners::RunOwnerCall(const std::function<void()>& call) { return vendaro::RunOwnerCall(*this, call); }

void TfrmOwners::Initialize(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user,
                            bool canEdit, bool canDelete)
{
    FRepository = repository;
    FCompany = company;
    FUser = user;
    FCanEdit = canEdit;
    FCanDelete = canDelete;
    SetTitle(kListTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    int created = 0;
    // A refusal leaves created at 0 and its message in the status line. LoadOwners does not write
    // there, so the list still loads and the error stays visible. Users without the edit right
    // never cause an owner to be stored just by opening the window.
    if (FCanEdit && Repo())
        RunOwnerCall([&] { created = Repo()->EnsureDefaultOwner(company); });
    LoadOwners(created);
    if (created != 0)
        SetStatus(QStringLiteral(
            "Dodano właściciela z danymi firmy (udział 100%) - uzupełnij PESEL, ustawienia PIT i dane ZUS."));
}

void TfrmOwners::SetPartnersLookup(TOwnersPartnersLookup lookup)
{
    FPartnersLookup = std::move(lookup);
    SetControlVisible(FPartnersButton, static_cast<bool>(FPartnersLookup));
    UpdateButtons();
}

TfrmOwners::TRow TfrmOwners::RowOf(const TOwner& owner) const
{
    // The values follow the field order of TRow; the last two, Pit and Zus, stay empty when there
    // is no repository to ask.
    TRow row{owner.Id, owner.DisplayName(), owner.ShareText(), owner.PeriodText(), owner.Pesel, {}, {}};
    if (!FRepository)
        return row;
    const int year = FToday.year();
    TPitSettings pit;
    // Tax settings belong to a year, so the text names it: with today in 2025 and nothing stored,
    // the cell reads "2025: brak ustawień". The rate is added for the lump-sum form only. ZUS data
    // is looked up by day instead.
    if (FRepository->FindPit(owner.Id, year, pit)) {
        row.Pit = Format("%d: %s", year, TaxFormCaption(pit.TaxForm));
        if (pit.TaxForm == tfLumpSum)
            row.Pit += u' ' + SharePercentText(pit.LumpSumRate);
    } else {
        row.Pit = Format("%d: brak ustawień", year);
    }
    TZusSettings zus;
    row.Zus = Repo()->FindZusAt(owner.Id, FToday, zus) ? ZusContributionKindCaption(zus.Kind)
                                                       : QStringLiteral("brak danych");
    return row;
}

// Reads everything again and restores the focus. An id of 0 means "keep the current owner", so the
// focused id has to be taken before FOwners is replaced, since the row number may mean someone
// else afterwards. If the id is not in the new list, for instance after a deletion, the first row
// gets the focus.
void TfrmOwners::LoadOwners(int selectId)
{
    if (selectId == 0) {
        const int focused = SelectedIndex();
        if (focused >= 0)
            selectId = FOwners[focused].Id;
    }
    if (Repo()) {
        // Set before the schedule is read, so that the repository works with the same day as the
        // window.
        Repo()->SetToday(FToday);
        FSchedule = Repo()->GetSchedule(FCompany.Id);
    } else {
        FSchedule = TOwnerShareSchedule();
    }
    // Replaced before the grid is filled, because SelectedIndex checks the focused row against the
    // size of this list.
    FOwners = FSchedule.Owners;
    FRows.clear();
    for (const TOwner& owner : FOwners)
        FRows.append(RowOf(owner));
    FColumns.FillList(FView, FRows);
    const int index = IndexOfOwner(FOwners, selectId);
    if (index >= 0)
        GridFocusRecord(FView, index);
    else if (!FOwners.isEmpty())
        GridFocusRecord(FView, 0);
    UpdateSummary();
    UpdateButtons();
}

int TfrmOwners::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    // A row beyond the list counts as no selection, so callers can index FOwners with any result
    // that is not negative.
    return row >= 0 && row < FOwners.size() ? row : -1;
}

bool TfrmOwners::SelectOwner(int index)
{
    if (index < 0 || index >= FOwners.size())
        return false;
    GridFocusRecord(FView, index);
    UpdateButtons();
    return true;
}

TOwner TfrmOwners::SelectedOwner() const
{
    const int index = SelectedIndex();
    return index >= 0 ? FOwners[index] : TOwner();
}

QString TfrmOwners::SummaryText() const { return lblSummary->text(); }

void TfrmOwners::UpdateSummary()
{
    QString text;
    if (FOwners.isEmpty()) {
        text = QStringLiteral("Firma nie ma właścicieli - dodaj właściciela (jednoosobowa działalność: udział 100%, "
                              "spółka cywilna: każdy wspólnik z udziałem).");
        FSummaryWarning = true;
    } else {
        const Money total = FSchedule.TotalAt(FToday);
        // The total of today must be exactly 100: shares of 60 and 30 give 90 and a warning. The
        // flag is kept so that the colour can be worked out again from it.
        FSummaryWarning = total != Money::FromInt(100);
        text = FSummaryWarning ? Format("Suma udziałów: %s%% - powinna wynosić 100%%.", ShareNumberText(total))
                               : Format("Właścicieli: %d, suma udziałów 100%%.",
                                        int(FSchedule.ActiveOwners(FToday).size()));
        int joining = 0;
        int former = 0;
        for (const TOwner& owner : FOwners) {
            // Owners without a join or exit date are in neither count. The exit date is the
            // partner's last day, so someone leaving on 10 May is still a partner on that day and
            // counts as former from 11 May.
            if (owner.JoinDate.isValid() && owner.JoinDate > FToday)
                ++joining;
            else if (owner.ExitDate.isValid() && owner.ExitDate < FToday)
                ++former;
        }
        if (joining > 0)
            text += Format(" Przystępujący: %d.", joining);
        if (former > 0)
            text += Format(" Byli wspólnicy: %d.", former);
    }
    lblSummary->setText(text);
    SetTextColor(lblSummary, FSummaryWarning ? ThemeWarningColor() : ThemeTextColor());
}

// Follows the rights, the selection and the schedule, so it has to run after a change to any of
// them. The methods behind the buttons repeat the rights check, because a double click or Enter
// reaches EditOwner without going through btnEdit.
void TfrmOwners::UpdateButtons()
{
    const bool focused = SelectedIndex() >= 0;
    SetControlEnabled(btnAdd, FCanEdit);
    SetControlEnabled(btnEdit, FCanEdit && focused);
    SetControlEnabled(btnDelete, FCanEdit && FCanDelete && focused);
    for (QPushButton* b : {FChangeButton, FJoinButton, FExitButton})
        SetControlEnabled(b, FCanEdit && !FOwners.isEmpty());
    SetControlEnabled(FUndoButton, FCanEdit && FSchedule.LastChangeDate().isValid());
    SetControlEnabled(FPartnersButton, FCanEdit && static_cast<bool>(FPartnersLookup));
}

bool TfrmOwners::AddOwner() { return AddWith(QString(), QString(), QString()); }

bool TfrmOwners::AddWith(const QString& firstName, const QString& lastName, const QString& nip)
{
    if (!FCanEdit || !OwnerEditor)
        return false;
    // The share still free today becomes the new owner's proposal: with 60 taken, 40 is offered.
    // At 100 or more nothing is left, and a partner can then only come in through a joining, which
    // sets everyone's shares from a day.
    const Money free = Money::FromInt(100) - FSchedule.TotalAt(FToday);
    if (free <= Money()) {
        SetStatus(QStringLiteral("Suma udziałów wynosi już 100% - nowy wspólnik przystępuje do spółki przyciskiem "
                                 "„Przystąpienie...” (udziały wszystkich od dnia przystąpienia)."),
                  true);
        return false;
    }
    TOwner owner = TOwner::Make(FCompany.Id, free);
    owner.FirstName = firstName;
    owner.LastName = lastName;
    owner.Nip = nip;
    const bool saved = OwnerEditor(owner);
    // Loads even when the editor was cancelled. The owner is passed by reference, so an id set by
    // the editor puts the focus on the new row, while an id of 0 keeps the old one.
    LoadOwners(owner.Id);
    if (saved)
        SetStatus(Format("Dodano właściciela %s.", owner.DisplayName()));
    return saved;
}

bool TfrmOwners::AddFromCeidg()
{
    if (!FCanEdit || !FPartnersLookup)
        return false;
    QList<TCeidgEntry> partners;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the try block ends, by a throw as well, so neither
        // the error text nor the partner picker appears under a wait cursor.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        partners = FPartnersLookup();
    } catch (const std::exception& e) {
        // The application's own exceptions carry a QString message; for others the bytes of what()
        // are read as UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&e);
        SetStatus(own ? own->Message() : QString::fromUtf8(e.what()), true);
        return false;
    }
    if (partners.isEmpty()) {
        SetStatus(Format("CEIDG nie podaje wspólników spółki cywilnej o NIP %s - firma nie jest spółką cywilną albo jej "
                         "wspólnicy nie mają wpisu w CEIDG.",
                         FCompany.FormattedNip()));
        return false;
    }
    const int chosen = PartnerPicker ? PartnerPicker(partners, FOwners) : -1;
    // The picker must return a position in the list it was given. A cancelled picker, a missing
    // one (-1) and an index out of range all end here without adding anyone.
    if (chosen < 0 || chosen >= partners.size()) {
        SetStatus(Format("Wspólników spółki w CEIDG: %d - nie dodano właściciela.", int(partners.size())));
        return false;
    }
    const TCeidgEntry& partner = partners[chosen];
    return AddWith(partner.FirstName, partner.LastName, partner.Nip);
}

bool TfrmOwners::EditOwner(int index)
{
    if (!FCanEdit || index < 0 || index >= FOwners.size() || !OwnerEditor)
        return false;
    // The editor works on a copy, so a cancelled edit leaves FOwners untouched.
    TOwner owner = FOwners[index];
    const bool saved = OwnerEditor(owner);
    LoadOwners(owner.Id);
    if (saved)
        SetStatus(Format("Zapisano właściciela %s.", owner.DisplayName()));
    return saved;
}

void TfrmOwners::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0 || !Confirm)
        return;
    // Only the click asks; DeleteOwner itself deletes without a question.
    if (Confirm(Format("Usunąć właściciela %s razem z jego danymi ZUS?", FOwners[index].DisplayName()),
                QStringLiteral("Usuń")))
        DeleteOwner(index);
}

bool TfrmOwners::DeleteOwner(int index)
{
    if (!FCanEdit || !FCanDelete || index < 0 || index >= FOwners.size() || !Repo())
        return false;
    // A copy, because LoadOwners replaces FOwners and the name is still needed for the message.
    const TOwner owner = FOwners[index];
    if (!RunOwnerCall([&] { Repo()->Delete(owner.Id); }))
        return false;
    LoadOwners(0);
    SetStatus(Format("Usunięto właściciela %s.", owner.DisplayName()));
    return true;
}

bool TfrmOwners::ChangeShares(TOwnerShareChangeKind kind)
{
    if (!FCanEdit || !FRepository || !ShareEditor)
        return false;
    // The highest id before the change tells a new partner from the old ones: with ids 4 and 7, a
    // partner stored as 8 is selected after a joining. It must be taken before the reload, and it
    // relies on new ids being higher than the existing ones.
    int largest = 0;
    for (const TOwner& owner : FOwners)
        largest = std::max(largest, owner.Id);
    const bool saved = ShareEditor(kind);
    // Loads before the result is tested, so the list is fresh after a cancelled dialog too.
    LoadOwners(0);
    if (!saved)
        return false;
    if (kind == sckJoin)
        for (int i = 0; i < FOwners.size(); ++i)
            if (FOwners[i].Id > largest)
                SelectOwner(i);
    UpdateButtons();
    SetStatus(Format("%s - zapisano. %s", ShareChangeKindCaption(kind), OwnerChangeAfterNote()));
    return true;
}

void TfrmOwners::UndoClick()
{
    const QDate last = FSchedule.LastChangeDate();
    if (!last.isValid() || !Confirm)
        return;
    if (Confirm(Format("Cofnąć ostatnią zmianę wspólników lub udziałów (od %s)? Cofnięcie przystąpienia usuwa wspólnika "
                       "razem z jego danymi ZUS.",
                       DateText(last)),
                QStringLiteral("Cofnij")))
        UndoLastChange();
}

bool TfrmOwners::UndoLastChange()
{
    if (!FCanEdit || !Repo())
        return false;
    TTaxSettingsUnlock unlock;
    QString done;
    // The first try goes without an unlock. If the period is locked, an administrator is asked for
    // a reason and the call is repeated with it; a second lock finds the reason already given and
    // ends in the status line, so the question cannot repeat endlessly. Other users, and a blank
    // reason, get the refusal at once.
    for (;;) {
        try {
            done = Repo()->UndoLastShareChange(FCompany.Id, unlock);
            break;
        } catch (const EOwnerShareLocked& e) {
            if (FUser.IsAdmin && !unlock.HasReason() && UnlockReason) {
                const QString reason = UnlockReason(e.Message());
                if (!reason.trimmed().isEmpty()) {
                    // The administrator flag can be a plain true here, since this branch is
                    // reached only when FUser.IsAdmin holds.
                    unlock = MakeTaxSettingsUnlock(FUser.Login, true, reason);
                    continue;
                }
            }
            SetStatus(e.Message(), true);
            return false;
        } catch (const EOwnerError& e) {
            SetStatus(e.Message(), true);
            return false;
        } catch (const ECompanyError& e) {
            SetStatus(e.Message(), true);
            return false;
        }
    }
    LoadOwners(0);
    SetStatus(done);
    return true;
}

bool TfrmOwners::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SelectedIndex() >= 0) {
            EditOwner(SelectedIndex());
            // Returning true stops the key here, so the grid does not handle it as well; without a
            // selected row it goes on to the base class.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

void TfrmOwners::SetStatus(const QString& text, bool isError) { SetOwnerWindowStatus(*this, text, isError); }

void TfrmOwners::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The summary colour comes from the theme, so it has to be set again from FSummaryWarning.
    UpdateSummary();
    // The error state is a flag: a new theme's colours would not match the old ones.
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
