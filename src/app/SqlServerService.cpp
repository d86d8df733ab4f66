/*
 * Turns a server text into a decision to wait for a SQL Server on this computer, and supplies the
 * tools for that wait. SqlServerServiceName gives a service name, the probe turns it into a state,
 * and ServiceWorthWaiting judges that state together with the time since the system started. The
 * probe and the clock sit in process-wide slots that fall back to the system's own when empty. The
 * wait window only records that the user gave up; the loop that shows it must poll the flag and
 * close it.
 */
#include "app/SqlServerService.h"

#include "base/Format.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <ctime>

namespace vendaro {

namespace {

// The static inside the function exists from the first call, so a probe can be set whatever the
// order in which other files initialise their globals. Getter and setter reach the same pointer
// through the returned reference.
std::shared_ptr<ISqlServiceProbe>& ProbeSlot()
{
    static std::shared_ptr<ISqlServiceProbe> probe;
    return probe;
}

std::shared_ptr<ISqlServerWaitClock>& ClockSlot()
{
    static std::shared_ptr<ISqlServerWaitClock> clock;
    return clock;
}

} // namespace

// --- systemd ------------------------------------------------------------------------

QString TSystemdServiceProbe::UnitOf(const QString& serviceName)
{
    // SQL Server for Linux has the default instance only.
    if (serviceName.compare(QStringLiteral("MSSQLSERVER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("mssql-server.service");
    // A named instance has no unit, so Query reports it as unreadable without starting a process.
    return {};
}

// The values are collected first and judged afterwards, so the order of the lines does not matter.
// "LoadState=loaded", "ActiveState=inactive" and "UnitFileState=enabled" give ssStopped with
// AutoStart set, the case that may be worth waiting for.
TSqlServiceState TSystemdServiceProbe::ParseShowOutput(const QString& output)
{
    QString load;
    QString active;
    QString unitFile;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // The cut is at the first "=", so a value may contain more of them. A line without "=" or
        // with nothing before it is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == u"LoadState")
            load = value;
        else if (name == u"ActiveState")
            active = value;
        else if (name == u"UnitFileState")
            unitFile = value;
    }
    TSqlServiceState state;
    // A unit that systemd does not know is a service that cannot be read.
    if (load.isEmpty() || load == u"not-found")
        return state;
    // Other start types, such as "disabled" or "static", leave the flag false.
    state.AutoStart = unitFile == u"enabled" || unitFile == u"enabled-runtime";
    // A missing ActiveState keeps ssUnreadable, while a word not listed here, such as
    // "deactivating", becomes ssOther. ServiceWorthWaiting refuses both.
    if (active == u"active")
        state.Status = ssRunning;
    else if (active == u"activating")
        state.Status = ssStarting;
    else if (active == u"inactive" || active == u"failed")
        state.Status = ssStopped;
    else if (!active.isEmpty())
        state.Status = ssOther;
    return state;
}

// Blocks the calling thread while systemctl runs: up to 2 s to start, 3 s to finish and 1 s more
// after a kill. Each failure returns the default state, ssUnreadable, so the caller needs no error
// handling.
TSqlServiceState TSystemdServiceProbe::Query(const QString& serviceName)
{
    const QString unit = UnitOf(serviceName);
    if (unit.isEmpty())
        return {};
    QProcess process;
    // Error text stays out of the standard output that ParseShowOutput reads.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("systemctl"), {QStringLiteral("show"), unit, QStringLiteral("--property=LoadState"),
                                                QStringLiteral("--property=ActiveState"),
                                                QStringLiteral("--property=UnitFileState")});
    if (!process.waitForStarted(2000))
        return {};
    if (!process.waitForFinished(3000)) {
        // kill only asks for the end of the process; the short wait lets it finish before the
        // QProcess object is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    // The exit code means something only after a normal exit, so the exit status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return ParseShowOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

qint64 TSystemdServiceProbe::MillisecondsSinceSystemStart()
{
    // CLOCK_BOOTTIME also counts the time the computer was suspended. When it cannot be read the
    // result is 0, which ServiceWorthWaiting takes for a system that has just started.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    // Widened before multiplying; 12 s and 345678901 ns give 12345 ms.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

qint64 TSystemWaitClock::TickMs()
{
    // The steady clock does not jump when the system time is changed. Its start point is
    // arbitrary, so only the difference of two ticks has a meaning.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Event handlers run during the pause, so a click on "Nie czekaj" may already have set the flag
// when this returns, and a slow handler can stretch the pause beyond ms. With zero or less it
// returns at once and handles no events.
void TSystemWaitClock::Sleep(int ms)
{
    // The program waits on the main thread; the wait window keeps answering.
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            break;
        // processEvents returns as soon as nothing is pending, so the sleep below is what keeps
        // the loop from using the processor fully. Its 10 ms limit keeps the window responsive.
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(left, 20)));
        QThread::msleep(ulong(qMin<qint64>(left, 10)));
    }
}

// Makes the system probe on first use and again after an empty one was set. The reference does not
// keep the probe alive, so do not hold it across SetSqlServiceProbe.
ISqlServiceProbe& SqlServiceProbe()
{
    auto& slot = ProbeSlot();
    if (!slot)
        slot = std::make_shared<TSystemdServiceProbe>();
    return *slot;
}

void SetSqlServiceProbe(std::shared_ptr<ISqlServiceProbe> probe) { ProbeSlot() = std::move(probe); }

ISqlServerWaitClock& SqlServerWaitClock()
{
    auto& slot = ClockSlot();
    if (!slot)
        slot = std::make_shared<TSystemWaitClock>();
    return *slot;
}

void SetSqlServerWaitClock(std::shared_ptr<ISqlServerWaitClock> clock) { ClockSlot() = std::move(clock); }

QString LocalComputerName()
{
    const QString name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

// --- names and the rule of waiting ------------------------------------------------------

QString SqlServerServiceName(const QString& serverText, const QString& computerName)
{
    // Worked example: "tcp:.\sqlexpress,1433" loses the protocol, then the port, and splits into
    // host "." and instance "sqlexpress", which gives "MSSQL$SQLEXPRESS".
    QString s = serverText.trimmed();
    // Another prefix, such as "np", gives no service name. So does "::1", whose first colon leaves
    // an empty protocol.
    if (const qsizetype colon = s.indexOf(u':'); colon >= 0) {
        const QString protocol = s.left(colon).trimmed().toLower();
        if (protocol != u"tcp" && protocol != u"lpc" && protocol != u"admin")
            return {};
        s = s.mid(colon + 1).trimmed();
    }
    if (const qsizetype comma = s.indexOf(u','); comma >= 0)
        s = s.left(comma);
    QString host = s;
    QString instance;
    if (const qsizetype slash = s.indexOf(u'\\'); slash >= 0) {
        host = s.left(slash);
        instance = s.mid(slash + 1).trimmed();
    }
    host = host.trimmed();
    // The computer name counts only when it is known; otherwise an empty host would equal an empty
    // name and pass for this computer.
    const bool local = host == u"." || host == u"127.0.0.1"
        || host.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0
        || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || (!computerName.isEmpty() && host.compare(computerName, Qt::CaseInsensitive) == 0);
    if (!local)
        return {};
    // The default instance may be spelled out, so ".\MSSQLSERVER" gives the same service name as
    // ".".
    if (!instance.isEmpty() && instance.compare(QStringLiteral("MSSQLSERVER"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("MSSQL$") + instance.toUpper();
    return QStringLiteral("MSSQLSERVER");
}

QString SqlServerServiceCaption(const QString& serviceName)
{
    const qsizetype dollar = serviceName.indexOf(u'$');
    return QStringLiteral("SQL Server (") + (dollar >= 0 ? serviceName.mid(dollar + 1) : serviceName)
        + QStringLiteral(")");
}

// Running, unreadable and other states are not awaited. A starting service is awaited however long
// the system has been up.
bool ServiceWorthWaiting(const TSqlServiceState& state, qint64 millisecondsSinceSystemStart)
{
    if (state.Status == ssStarting)
        return true;
    // Soon after the system start an automatic service may not have had its turn yet. The limit is
    // exclusive: 599999 ms still waits, 600000 ms does not.
    if (state.Status == ssStopped)
        return state.AutoStart && millisecondsSinceSystemStart < ServiceAutoStartWindowMs;
    return false;
}

// --- the wait window ------------------------------------------------------------------

TSqlServerWaitWindow::TSqlServerWaitWindow(const QString& serviceCaption) : FServiceCaption(serviceCaption)
{
    InitializeAppTheme();
    setObjectName(QStringLiteral("frmSqlServerWait"));
    setWindowTitle(AppTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    SetDesignMinimumWidth(this, 480);
    resize(480, 150);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Czekam na uruchomienie SQL Server…"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    SetDesignFontSize(heading, 12);
    FInfo = new QLabel(this);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* panel = new QWidget(this);
    SetDesignFixedHeight(panel, 32);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addStretch(1);
    FCancelButton = new QPushButton(QStringLiteral("Nie czekaj"), panel);
    FCancelButton->setObjectName(QStringLiteral("btnNoWait"));
    SetDesignFixedWidth(FCancelButton, 130);
    // The click only sets the flag; the window stays open until the wait loop sees it.
    connect(FCancelButton, &QPushButton::clicked, this, [this] { FCancelled = true; });
    panelLayout->addWidget(FCancelButton);
    root->addWidget(heading);
    root->addWidget(FInfo, 1);
    root->addWidget(panel);
    // Gives the label a text before the window is scaled; 60 stands until the loop reports its own
    // figure.
    ShowSecondsLeft(60);
    ApplyWindowScale(this);
}

TSqlServerWaitWindow::~TSqlServerWaitWindow() = default;

void TSqlServerWaitWindow::ShowSecondsLeft(int seconds)
{
    FInfo->setText(Format("Usługa „%s” uruchamia się po starcie komputera. Program połączy się z bazą danych, gdy usługa będzie gotowa (czekam jeszcze najwyżej %d s).",
                          FServiceCaption, seconds));
}

void TSqlServerWaitWindow::reject()
{
    // Escape presses "Nie czekaj"; the loop closes the window.
    FCancelled = true;
}

void TSqlServerWaitWindow::closeEvent(QCloseEvent* event)
{
    FCancelled = true;
    // Ignoring the event keeps the window on screen, so the wait loop alone decides when it goes
    // away.
    event->ignore();
}

} // namespace vendaro
