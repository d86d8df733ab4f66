#pragma once
// The wait for a SQL Server on this computer whose service is still starting
// when the program starts: the service name of a server text, the state of the
// service (through a probe: on Linux the systemd unit of SQL Server), whether
// it is worth waiting, and the small window shown while the program waits.
#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;

namespace vendaro {

enum TSqlServiceStatus { ssUnreadable, ssStopped, ssStarting, ssRunning, ssOther };

// The state of a service with its start type; unreadable without the flag is
// the value before any query.
struct TSqlServiceState {
    TSqlServiceStatus Status = ssUnreadable;
    bool AutoStart = false; // the service starts with the system

    bool operator==(const TSqlServiceState&) const = default;
};

// Reads the state of a service and the time since the system started.
class ISqlServiceProbe {
public:
    virtual ~ISqlServiceProbe() = default;
    // Never raises: a service that cannot be read gives ssUnreadable.
    virtual TSqlServiceState Query(const QString& serviceName) = 0;
    virtual qint64 MillisecondsSinceSystemStart() = 0;
};

// The milliseconds and the pause of the wait loop.
class ISqlServerWaitClock {
public:
    virtual ~ISqlServerWaitClock() = default;
    virtual qint64 TickMs() = 0;
    // Pauses; the wait window keeps answering meanwhile.
    virtual void Sleep(int ms) = 0;
};

// On Linux SQL Server runs as the systemd unit "mssql-server" (the default
// instance only; named instances do not exist there): its active state and
// whether it is enabled are read with `systemctl show`.
class TSystemdServiceProbe : public ISqlServiceProbe {
public:
    TSqlServiceState Query(const QString& serviceName) override;
    qint64 MillisecondsSinceSystemStart() override;

    // The systemd unit of a SQL Server service name; empty when there is none.
    static QString UnitOf(const QString& serviceName);
    // The state from the "Name=value" lines of `systemctl show`.
    static TSqlServiceState ParseShowOutput(const QString& output);
};

class TSystemWaitClock : public ISqlServerWaitClock {
public:
    qint64 TickMs() override;
    void Sleep(int ms) override;
};

// The probe and clock the start uses; tests put in their own (empty restores the system's).
ISqlServiceProbe& SqlServiceProbe();
void SetSqlServiceProbe(std::shared_ptr<ISqlServiceProbe> probe);
ISqlServerWaitClock& SqlServerWaitClock();
void SetSqlServerWaitClock(std::shared_ptr<ISqlServerWaitClock> clock);

// This computer's name: the COMPUTERNAME variable when set, else the host name.
QString LocalComputerName();

// The service name of a SQL Server instance on this computer ("MSSQLSERVER",
// "MSSQL$SQLEXPRESS"), or empty for a remote or unusual server text.
QString SqlServerServiceName(const QString& serverText, const QString& computerName);
// "SQL Server (SQLEXPRESS)" for "MSSQL$SQLEXPRESS", "SQL Server (MSSQLSERVER)".
QString SqlServerServiceCaption(const QString& serviceName);
// True while starting; for a stopped service only when it starts automatically
// and the system started less than ten minutes ago.
bool ServiceWorthWaiting(const TSqlServiceState& state, qint64 millisecondsSinceSystemStart);

// Milliseconds after the system start during which a stopped automatic service is still awaited.
inline constexpr qint64 ServiceAutoStartWindowMs = 600000;

// The small window of the wait: "Czekam na uruchomienie SQL Server…", the
// seconds left, and "Nie czekaj", which (like closing the window) sets the
// cancelled flag; the wait loop frees it.
class TSqlServerWaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit TSqlServerWaitWindow(const QString& serviceCaption);
    ~TSqlServerWaitWindow() override;

    void ShowSecondsLeft(int seconds);
    bool Cancelled() const { return FCancelled; }
    QLabel* InfoLabel() const { return FInfo; }
    QPushButton* CancelButton() const { return FCancelButton; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString FServiceCaption;
    QLabel* FInfo = nullptr;
    QPushButton* FCancelButton = nullptr;
    bool FCancelled = false;
};

} // namespace vendaro
