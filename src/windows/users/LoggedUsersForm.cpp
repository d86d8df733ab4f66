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

constexpr int scId = 0;
constexpr int scName = 1;
constexpr int scLogin = 2;
constexpr int scComputer = 3;
constexpr int scStarted = 4;
constexpr int scState = 5;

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
    for (QPushButton* button : {FRefreshButton, FLogoutButton})
        button->setAutoDefault(false);
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = AddGrid("grdSessions", Body(), 300);
    FGrid = new TUsersGrid(view, QString(), true);
    FGrid->AddColumn(QStringLiteral("Id"), uckInteger, 50, true);
    FGrid->AddColumn(QStringLiteral("Użytkownik"), uckText, 200);
    FGrid->AddColumn(QStringLiteral("Login"), uckText, 120);
    FGrid->AddColumn(QStringLiteral("Komputer"), uckText, 160);
    FGrid->AddColumn(QStringLiteral("Zalogowany od"), uckDateTime, 140);
    FGrid->AddColumn(QStringLiteral("Stan"), uckText, 180);
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };

    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FCloseButton = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    FTimer = new QTimer(this);
    FTimer->setInterval(RefreshIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { LoadSessions(); });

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

void TfrmUserSessions::reject()
{
    if (FCloseButton->isVisible())
        FCloseButton->click();
}

bool TfrmUserSessions::CanManage() const { return FLock && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

QString TfrmUserSessions::SummaryText() const { return FSummary->text(); }

void TfrmUserSessions::LoadSessions()
{
    const int focusedUser = FGrid->FocusedInteger(scId);
    FSessions.clear();
    QString error;
    if (CanManage()) {
        try {
            FSessions = FLock->Sessions();
        } catch (const std::exception& e) {
            error = QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionText(e);
            LogError(error);
            FSessions.clear();
        }
    }

    FGrid->BeginUpdate();
    FGrid->SetRowCount(int(FSessions.size()));
    for (int row = 0; row < FSessions.size(); ++row) {
        const TUserSessionEntry& entry = FSessions[row];
        FGrid->SetValue(row, scId, entry.UserId);
        FGrid->SetValue(row, scName, entry.UserName);
        FGrid->SetValue(row, scLogin, entry.Login);
        FGrid->SetValue(row, scComputer, entry.ComputerName);
        FGrid->SetValue(row, scStarted, entry.StartedAt.isValid() ? QVariant(entry.StartedAt.toLocalTime()) : QVariant());
        FGrid->SetValue(row, scState,
                        entry.IsCurrent         ? QStringLiteral("ten program")
                        : entry.LogoutRequested ? QStringLiteral("wylogowywanie...")
                                                : QString());
    }
    FGrid->EndUpdate();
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

bool TfrmUserSessions::LogoutSelected()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    const TUserSessionEntry entry = FSessions[index];
    if (entry.IsCurrent) {
        SetStatus(QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."), true);
        return false;
    }
    const QString computer =
        entry.ComputerName.isEmpty() ? QString() : QStringLiteral(" (komputer ") + entry.ComputerName + QStringLiteral(")");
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
