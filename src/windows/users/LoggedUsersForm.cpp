/*
 * Lists the sessions reported by the session lock and lets an active administrator ask one of them
 * to log out. LoadSessions is the shared path: it copies the lock's entries into FSessions, fills
 * the grid from them and ends in UpdateButtons; the constructor, the refresh button, the timer and
 * a sent logout all go through it. The grid and FSessions are tied together by the user id in a
 * hidden column, which SelectedIndex turns back into an index. CanManage guards each use of the
 * lock, so without one the window opens with an empty list.
 */
#include "windows/users/LoggedUsersForm.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace vendaro {

namespace {

constexpr int scId = 0; // the first bound column

} // namespace

TfrmUserSessions::TfrmUserSessions(QWidget* owner, TUserSessionLock* lock, const TUser& currentUser)
    : TAppCodeForm(owner, QStringLiteral("Zalogowani użytkownicy")), FLock(lock), FCurrentUser(currentUser)
{
    setObjectName(QStringLiteral("frmUserSessions"));
    resize(860, 480);
    Confirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Wylogowanie użytkownika"), false, QStringLiteral("Wyloguj"));
    };

    TAppGroup* buttons = AddPanel(Body(), ldHorizontal);
    FRefreshButton = AddButton("btnRefresh", buttons, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadSessions(); });
    FLogoutButton = AddButton("btnLogout", buttons, QStringLiteral("Wyloguj"), aiLogout, [this] { LogoutSelected(); });
    // Qt lets Enter press an auto-default button in a dialog; switching it off keeps a stray Enter
    // from starting a logout.
    for (QPushButton* button : {FRefreshButton, FLogoutButton})
        button->setAutoDefault(false);
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = AddGrid("grdSessions", Body(), 300);
    FGrid = new TUsersGrid(view, QString(), true);
    // Has to stay the first column added, because scId is 0; though hidden, it is what focus and
    // selection are read from.
    FColumns.Add(QStringLiteral("Id"), &TSessionRow::UserId, 50).Hidden = true;
    FColumns.Add(QStringLiteral("Użytkownik"), &TSessionRow::UserName, 200);
    FColumns.Add(QStringLiteral("Login"), &TSessionRow::Login, 120);
    FColumns.Add(QStringLiteral("Komputer"), &TSessionRow::ComputerName, 160);
    FColumns.Add(QStringLiteral("Zalogowany od"), &TSessionRow::StartedAt, 140);
    FColumns.Add(QStringLiteral("Stan"), &TSessionRow::State, 180);
    FGrid->Bind(&FColumns);
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };

    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FCloseButton = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    FTimer = new QTimer(this);
    FTimer->setInterval(RefreshIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { LoadSessions(); });

    // Comes after all controls are built, since it writes to the grid, the summary and the
    // buttons.
    LoadSessions();
    if (CanManage())
        FTimer->start();
}

TfrmUserSessions::~TfrmUserSessions() = default;

void TfrmUserSessions::Execute(TUserSessionLock* lock, const TUser& currentUser)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUserSessions>(nullptr, lock, currentUser);
    RunModal(*form);
}

// Closes through the button so that the window ends with mrClose; while the button is not visible,
// the request is ignored.
void TfrmUserSessions::reject()
{
    if (FCloseButton->isVisible())
        FCloseButton->click();
}

bool TfrmUserSessions::CanManage() const { return FLock && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

QString TfrmUserSessions::SummaryText() const { return FSummary->text(); }

void TfrmUserSessions::LoadSessions()
{
    // Read before the grid is refilled, so that a timed refresh can return to the same user.
    const int focusedUser = FGrid->FocusedInteger(scId);
    FSessions.clear();
    QString error;
    if (CanManage()) {
        try {
            FSessions = FLock->Sessions();
        } catch (const std::exception& e) {
            error = QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionText(e);
            LogError(error);
            // A failed read leaves an empty list and a count of 0, with the error in the status; a
            // running timer tries again at its next tick.
            FSessions.clear();
        }
    }

    // An invalid start time stays blank. The own session's state wins over a pending logout, and
    // an ordinary session shows none.
    std::vector<TSessionRow> rows;
    rows.reserve(size_t(FSessions.size()));
    for (const TUserSessionEntry& entry : FSessions)
        rows.push_back({entry.UserId, entry.UserName, entry.Login, entry.ComputerName,
                        entry.StartedAt.isValid() ? entry.StartedAt.toLocalTime() : QDateTime(),
                        entry.IsCurrent         ? QStringLiteral("ten program")
                        : entry.LogoutRequested ? QStringLiteral("wylogowywanie...")
                                                : QString()});
    FColumns.Fill(FGrid->View(), rows);
    // Falls back to the first row when nothing was focused or the focused user has gone: with 7
    // focused and only 4 and 9 left, 4 gets the focus.
    if (!(focusedUser != 0 && FGrid->LocateInteger(focusedUser, scId)) && !FSessions.isEmpty())
        FGrid->FocusRow(0);

    FSummary->setText(
        CanManage()
            ? Format(QStringLiteral("Zalogowanych: %d. Jeden użytkownik może pracować w programie tylko w jednym miejscu naraz; wylogowany program uruchomi się ponownie z oknem logowania."),
                     int(FSessions.size()))
            : QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora."));
    if (!error.isEmpty())
        SetStatus(error, true);
    UpdateButtons();
}

void TfrmUserSessions::UpdateButtons()
{
    const int index = SelectedIndex();
    SetControlEnabled(FRefreshButton, CanManage());
    SetControlEnabled(FLogoutButton, CanManage() && index >= 0 && !FSessions[index].IsCurrent);
}

// Looks the user up by id, not by grid row, so the result fits FSessions whatever order the grid
// shows. With ids 4, 9 and 12 and 9 focused it gives 1; id 0 means no focused row and gives -1.
int TfrmUserSessions::SelectedIndex() const
{
    const int userId = FGrid->FocusedInteger(scId);
    if (userId == 0)
        return -1;
    for (int i = 0; i < FSessions.size(); ++i)
        if (FSessions[i].UserId == userId)
            return i;
    return -1;
}

bool TfrmUserSessions::SelectUser(int userId)
{
    const bool found = FGrid->LocateInteger(userId, scId);
    UpdateButtons();
    return found;
}

// True means that the request was accepted, not that the other program has already ended.
bool TfrmUserSessions::LogoutSelected()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    // A copy, because LoadSessions replaces FSessions while the name is still needed for the
    // status text.
    const TUserSessionEntry entry = FSessions[index];
    if (entry.IsCurrent) {
        SetStatus(QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."), true);
        return false;
    }
    const QString computer =
        entry.ComputerName.isEmpty() ? QString() : QStringLiteral(" (komputer ") + entry.ComputerName + QStringLiteral(")");
    // An unset Confirm counts as a refusal.
    if (!Confirm
        || !Confirm(Format(QStringLiteral("Wylogować użytkownika %s%s? Zmiany niezapisane w oknach otwartych w jego programie mogą zostać utracone."),
                           entry.UserName, computer)))
        return false;

    bool requested = false;
    try {
        // A session whose program ended since the last refresh (its row may
        // outlive a killed program) is not logged in any more: nothing to ask.
        requested = FLock->IsActive(entry.UserId) && FLock->RequestLogout(entry.UserId, FCurrentUser.DisplayName());
    } catch (const std::exception& e) {
        LogError(Format(QStringLiteral("Nie udało się wylogować użytkownika %s: %s"), entry.Login, ExceptionText(e)));
        SetStatus(QStringLiteral("Nie udało się wylogować użytkownika: ") + ExceptionText(e), true);
        return false;
    }
    if (!requested) {
        LoadSessions();
        // Set after the reload, so that the outcome of the logout is the last status shown.
        SetStatus(Format(QStringLiteral("Użytkownik %s nie jest już zalogowany."), entry.UserName));
        return false;
    }
    LogInfo(Format(QStringLiteral("Administrator %s wylogował użytkownika %s%s."), FCurrentUser.Login, entry.Login, computer));
    LoadSessions();
    SetStatus(Format(QStringLiteral("Wysłano wylogowanie użytkownika %s - jego program wyloguje się w ciągu kilku sekund."),
                     entry.UserName));
    return true;
}

} // namespace vendaro
