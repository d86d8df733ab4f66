/*
 * Builds the program's main window on a started session and registers it as the application's main
 * window for as long as it lives. The window keeps a reference to the session, so the session has
 * to outlive it.
 */
#include "app/AppMainWindow.h"

#include "app/AppSession.h"
#include "app/VendaroApp.h"
#include "core/Format.h"
#include "ui/framework/AppWindows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

namespace vendaro {

TfrmMainPlaceholder::TfrmMainPlaceholder(TAppSession& session) : FSession(session)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(TVendaroApp::ProgramTitle);
    auto* centre = new QLabel(TVendaroApp::ProgramTitle, this);
    centre->setAlignment(Qt::AlignCenter);
    QFont font = centre->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    centre->setFont(font);
    setCentralWidget(centre);
    // The text is composed once here, so later changes in the session do not show.
    FStatus = new QLabel(
        Format("Firma: %s | Użytkownik: %s | %s", session.Company.ShortName, session.User.DisplayName(),
               session.ConnectionInfo),
        this);
    FStatus->setObjectName(QStringLiteral("lblMainStatus"));
    statusBar()->addWidget(FStatus, 1);
    resize(1024, 700);
    SetAppMainWindow(this);
}

TfrmMainPlaceholder::~TfrmMainPlaceholder()
{
    // Clears the registration only if it is still this window's own, so a window registered since
    // then keeps its place.
    if (AppMainWindow() == this)
        SetAppMainWindow(nullptr);
}

QString TfrmMainPlaceholder::StatusText() const { return FStatus->text(); }

// The backup runs before the base class handles the event, while the window and its session still
// exist.
void TfrmMainPlaceholder::closeEvent(QCloseEvent* event)
{
    // One automatic backup when it is due and an administrator works.
    TVendaroApp::RunAutoBackup(FSession);
    QMainWindow::closeEvent(event);
}

std::unique_ptr<QWidget> CreateAppMainWindow(TAppSession& session)
{
    return std::make_unique<TfrmMainPlaceholder>(session);
}

} // namespace vendaro
