/*
 * Runs the KSeF send and download in the background of a main window and turns the company's KSeF
 * state into status and reminder texts. A timer job tries the send and then the download; each
 * checks company, database, rights, settings and sign-in before starting its worker, and the
 * outcome returns through a callback. Workers and texts live in one TKsefAutomation per host. The
 * reminder is built from what ReadKsefStatus stored there, so the status must be read first.
 * Workers are bound to a company when made, so StopKsefBackgroundWork must run before the company
 * changes.
 */
#include "windows/ksef/KsefAutomation.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/ProgramParameters.h"
#include "ksef/collective/KsefCollectiveIdService.h"
#include "ksef/inbox/KsefServiceInvoiceGateway.h"
#include "ksef/session/KsefService.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "sales/invoices/KsefEnvironment.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "windows/ksef/KsefArea.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>

namespace vendaro {

namespace {

const int kDownloadSpacingSeconds = 900;
const int kStopLimitSeconds = 120;

// The gateways of the tests; empty in use, when the session's KSeF service sends.
TKsefGatewayFactory& GatewayFactory()
{
    static TKsefGatewayFactory factory;
    return factory;
}

// The key is the window's address, so the entry has to be erased by StopKsefBackgroundWork before
// the window goes. A later window at the same address would otherwise take over its workers and
// flags.
std::map<const TMainHost*, std::unique_ptr<TKsefAutomation>>& States()
{
    static std::map<const TMainHost*, std::unique_ptr<TKsefAutomation>> states;
    return states;
}

// A quiet test for the background work. It comes before KsefService, which would throw for the
// same missing connection or company.
bool CompanyWithNip(TMainHost& host)
{
    return host.IsConnected() && host.HasCompany() && host.Connection() &&
           !host.CurrentCompany().Nip.trimmed().isEmpty();
}

// The company's KSeF settings, when they exist.
bool CompanySettings(TMainHost& host, TKsefCompanySettings& settings)
{
    // This goes through KsefService, so it may create the session's service and may throw; both
    // background runs call it inside their try block. ReadKsefStatus uses its own repository
    // instead, so showing the status does not create the service.
    return KsefService(host)->Repository().FindSettings(host.CurrentCompany().Id, settings);
}

void LogResult(const QString& text, bool error)
{
    if (text.isEmpty())
        return;
    if (error)
        LogWarning(text);
    else
        LogInfo(text);
}

} // namespace

TKsefAutomation& KsefAutomationOf(TMainHost& host)
{
    // The index operator inserts an empty pointer for an unknown host, which is filled just below.
    auto& state = States()[&host];
    if (!state)
        state = std::make_unique<TKsefAutomation>();
    return *state;
}

void SetKsefGatewayFactory(TKsefGatewayFactory factory) { GatewayFactory() = std::move(factory); }

void SetKsefAutoInbox(TKsefAutoInboxFactory inbox, TKsefAutoSourceFactory source)
{
    // The download needs both functions: with either one empty RunKsefAutoDownload answers false.
    FillProvider<KsefAutoInboxProvider>(std::move(inbox));
    FillProvider<KsefAutoSourceProvider>(std::move(source));
}

void SetKsefAutoDownloadListener(TKsefAutoDownloadListener listener)
{
    FillProvider<KsefAutoDownloadListenerProvider>(std::move(listener));
}

bool RunKsefAutoSend(TMainHost& host, TMainRegistry* registry)
{
    // The refusals up to the busy test are silent, because the timer asks again every few minutes
    // and would fill the log.
    if (!CompanyWithNip(host) || !TKsefSettingsRepository::IsSupportedProvider(host.ProviderName()))
        return false;
    if (!host.CurrentUser().HasPermission(QStringLiteral("INVOICES"), upSend))
        return false;
    // The invoice list's own KSeF actions are not in the program yet; nothing to wait for there.
    TKsefAutomation& state = KsefAutomationOf(host);
    // Send and download do not overlap: a running download holds back the send here, and
    // RunKsefAutoDownload makes the matching test for a running send.
    if (state.Downloader && state.Downloader->Busy())
        return false;
    try {
        const std::shared_ptr<TKsefService> service = KsefService(host);
        const int companyId = host.CurrentCompany().Id;
        TKsefCompanySettings settings;
        if (!CompanySettings(host, settings) || !settings.AutoSend)
            return false;
        // The wait for a signature is logged once, not on every timer tick. SignNoted is cleared
        // as soon as no signature is needed, so a later need is logged again.
        if (service->NeedsExternalSignature(companyId)) {
            if (!state.SignNoted)
                LogInfo(QStringLiteral("KSeF: wysyłka w tle czeka na podpis dokumentu uwierzytelnienia (podpis poza "
                                       "programem)."));
            state.SignNoted = true;
            return false;
        }
        state.SignNoted = false;
        // The sender keeps the connection, company and login it was made with and is reused by
        // later runs. New values take effect only after the stop has freed it.
        if (!state.Sender)
            state.Sender = std::make_unique<TKsefAutoSender>(host.Connection(), companyId, host.CurrentUser().Login);
        TMainHost* hostPtr = &host;
        // The shared pointer in the capture keeps the service alive for as long as the sender
        // holds this function, even after the session has dropped it. The test factory is looked
        // up when a gateway is asked for, not here.
        const TKsefAutoGatewayFunc gateway = [hostPtr, service, companyId]() -> IKsefInvoiceGatewayPtr {
            if (GatewayFactory())
                return GatewayFactory()(*hostPtr);
            return TKsefServiceInvoiceGateway::Create(service, companyId);
        };
        return state.Sender->Run(KsefEnvironmentCode(settings.Environment), settings.EffectiveObligationDate(), gateway,
                                 [hostPtr, registry](const TKsefAutoSendResult& result) {
                                     // The result is logged before the status is read again;
                                     // without a registry only the log is written.
                                     LogResult(KsefAutoSendResultText(result), !result.Error.isEmpty());
                                     if (registry)
                                         registry->Status.Read(*hostPtr, QStringLiteral("Ksef"));
                                 });
    } catch (const Exception& e) {
        // The exception ends here, so a failed send does not keep the timer job from trying the
        // download next.
        LogWarning(QStringLiteral("KSeF: wysyłka w tle - ") + e.Message());
        return false;
    }
}

bool RunKsefAutoDownload(TMainHost& host, bool force)
{
    TKsefAutomation& state = KsefAutomationOf(host);
    // An invalid DownloadNext means that no download has been started yet, so the first one need
    // not wait. Force skips only this waiting time; all the tests below still apply.
    if (!force && state.DownloadNext.isValid() && Clock::Now() < state.DownloadNext)
        return false;
    if (!CompanyWithNip(host) || !TKsefSettingsRepository::IsSupportedProvider(host.ProviderName()))
        return false;
    // Without the KSeF inbox there is nothing to download into.
    if (!Provider<KsefAutoInboxProvider>() || !Provider<KsefAutoSourceProvider>())
        return false;
    if (!host.CurrentUser().HasPermission(QStringLiteral("KSEF_INBOX"), upReceive))
        return false;
    // When the send of the same timer tick is still running, the download is refused before
    // DownloadNext is set. It can therefore go on a later tick without waiting the full spacing.
    if ((state.Sender && state.Sender->Busy()) || (state.Downloader && state.Downloader->Busy()))
        return false;
    try {
        const std::shared_ptr<TKsefService> service = KsefService(host);
        const int companyId = host.CurrentCompany().Id;
        TKsefCompanySettings settings;
        if (!CompanySettings(host, settings) || !settings.AutoDownload)
            return false;
        // The download has its own flag, so the send and the download each log their wait for a
        // signature once.
        if (service->NeedsExternalSignature(companyId)) {
            if (!state.DownloadSignNoted)
                LogInfo(QStringLiteral("KSeF: pobieranie w tle czeka na podpis dokumentu uwierzytelnienia (podpis "
                                       "poza programem)."));
            state.DownloadSignNoted = true;
            return false;
        }
        state.DownloadSignNoted = false;
        if (!state.Downloader)
            state.Downloader = std::make_unique<TKsefAutoDownloader>(
                Provider<KsefAutoInboxProvider>()(*host.Connection(), companyId), host.CurrentUser().Login);
        // Set before Run, so a download that fails also waits. Started at 10:00, the next is due
        // at 10:15: ticks at 10:05 and 10:10 are refused, and one at exactly 10:15 passes because
        // the test is a strict less-than.
        state.DownloadNext = Clock::Now().addSecs(kDownloadSpacingSeconds);
        // The opening balance's transition date joins when that module exists.
        QDate from = Clock::Today().addMonths(-1);
        // The range begins on the first day of the previous month: on 31 March the month step
        // gives the last day of February, and this line makes it 1 February. A date before the
        // default KSeF start is then raised to that start.
        from = QDate(from.year(), from.month(), 1);
        if (from < TInvoiceKsefOutbox::DefaultKsefStart())
            from = TInvoiceKsefOutbox::DefaultKsefStart();
        TMainHost* hostPtr = &host;
        return state.Downloader->Run(
            KsefEnvironmentCode(settings.Environment), QDateTime(from, QTime(0, 0)),
            [hostPtr] { return Provider<KsefAutoSourceProvider>()(*hostPtr); },
            [hostPtr](const TKsefAutoDownloadResult& result) {
                const QString text = KsefAutoDownloadResultText(result);
                LogResult(text, !result.Error.isEmpty());
                // The state is looked up again through the host, so the callback holds no
                // reference to an entry that the stop may have erased. The count adds up over the
                // runs: 3 new invoices and then 2 give 5.
                KsefAutomationOf(*hostPtr).NewInvoices += result.Sync.NewInvoices;
                if (const TKsefAutoDownloadListener& listener = Provider<KsefAutoDownloadListenerProvider>())
                    listener(*hostPtr, text);
            });
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("KSeF: pobieranie w tle - ") + e.Message());
        return false;
    }
}

void StopKsefBackgroundWork(TMainHost& host)
{
    // A plain find is used because KsefAutomationOf would create a state just to stop it.
    auto it = States().find(&host);
    if (it == States().end())
        return;
    TKsefAutomation& state = *it->second;
    const auto busy = [&state] {
        return (state.Sender && state.Sender->Busy()) || (state.Downloader && state.Downloader->Busy());
    };
    // The cancel is sent only while a worker is busy and only if the session has a service;
    // otherwise the code goes straight to the wait.
    TAppSession* session = host.Session();
    // Waiting KSeF calls of the workers stop at the service's cancel flag.
    if (TKsefService* service = session ? session->Service<TKsefService>() : nullptr; busy() && service)
        service->Cancel();
    QElapsedTimer started;
    started.start();
    // Events are processed instead of sleeping, so work queued for the main thread is still
    // handled during the wait. Each pass handles them for at most 100 ms, and the whole wait ends
    // after 120 * 1000 = 120000 ms even if a worker is still busy.
    while (busy() && started.elapsed() < kStopLimitSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // A late worker finds its guard dead: it neither writes nor calls back.
    States().erase(it);
    // The service (a cancelled one included) is made again on the next need;
    // the service goes before the repository it uses.
    if (session)
        FreeKsefService(*session);
}

QString ReadKsefStatus(TMainHost& host)
{
    TKsefAutomation& state = KsefAutomationOf(host);
    // Everything is cleared before the first return, so a company without KSeF does not show the
    // reminders or warnings of the one chosen before.
    state.RemindersText.clear();
    state.Urgent = 0;
    state.ReminderEnvironment.clear();
    state.TokenWarning.clear();
    state.TokenHint.clear();
    // The settings table is looked for first, so reading the status does not create the KSeF
    // schema in a database that has none. CreateSchema below runs only where that table already
    // exists.
    if (!CompanyWithNip(host) || !TKsefSettingsRepository::IsSupportedProvider(host.ProviderName()) ||
        !TableExists(*host.Connection(), QStringLiteral("ksef_ustawienie")))
        return QString();
    QString status;
    try {
        TKsefSettingsRepository repository(host.Connection());
        repository.CreateSchema();
        const int companyId = host.CurrentCompany().Id;
        TKsefCompanySettings settings;
        if (!repository.FindSettings(companyId, settings))
            return QString();
        // Production is the normal case and adds no text; another environment is named so that the
        // user notices it.
        if (settings.Environment != keProduction)
            status = QStringLiteral("KSeF: środowisko ") + KsefEnvironmentName(settings.Environment).toLower();
        bool warnings = true;
        if (host.Session() && host.Session()->Parameters) {
            // This read has its own try block: if the option cannot be read, warnings stay on and
            // the rest of the status is still built.
            try {
                warnings = host.Session()->Parameters->GetBoolean(QStringLiteral("ksef_pasek_ostrzezenie_token"), true);
            } catch (const Exception& e) {
                LogWarning(QStringLiteral("Nie odczytano opcji ostrzeżenia KSeF na pasku stanu: ") + e.Message());
            }
        }
        if (warnings) {
            const QDateTime now = Clock::Now();
            TKsefCredentials credentials;
            // The warnings of the current credentials and of the offline certificate share one
            // text. With A and B the result is "A - B"; with B alone it is "B", since the
            // separator is added only after existing text. Hints are joined the same way, but on
            // separate lines.
            if (settings.CurrentCredentials(credentials)) {
                state.TokenWarning = credentials.DeadlineStatus(now);
                state.TokenHint = credentials.DeadlineStatusDetails(now);
            }
            TKsefStoredOfflineCertificate offline;
            if (repository.FindActiveOfflineCertificate(companyId, settings.Environment, offline)) {
                const QString warning = CertificateStatus(kctOffline, offline.ValidTo, now);
                const QString hint = CertificateStatusDetails(kctOffline, offline.ValidTo, now);
                if (!warning.isEmpty())
                    state.TokenWarning += (state.TokenWarning.isEmpty() ? QString() : QStringLiteral(" - ")) + warning;
                if (!hint.isEmpty())
                    state.TokenHint += (state.TokenHint.isEmpty() ? QString() : QStringLiteral("\n")) + hint;
            }
            if (!state.TokenWarning.isEmpty())
                status += (status.isEmpty() ? QString() : QStringLiteral(" - ")) + state.TokenWarning;
        }
        // The reminders do not depend on the warnings option. Without the view right or the
        // invoice table Urgent stays 0, which also keeps KsefReminderText silent.
        if (host.IsLoggedIn() && host.CurrentUser().HasPermission(QStringLiteral("INVOICES"), upView) &&
            TableExists(*host.Connection(), QStringLiteral("faktura_ksef"))) {
            TInvoiceKsefOutbox outbox(host.Connection(), companyId);
            const TKsefReminders reminders = outbox.Reminders(KsefEnvironmentCode(settings.Environment), Clock::Today(),
                                                              settings.EffectiveObligationDate());
            state.RemindersText = reminders.Text();
            state.Urgent = reminders.UrgentCount();
            state.ReminderEnvironment = reminders.EnvironmentCode;
            const QString text = reminders.StatusText();
            if (!text.isEmpty())
                status += (status.isEmpty() ? QString() : QStringLiteral(" - ")) + text;
        }
    } catch (const Exception& e) {
        // The parts of the status collected before the error are still returned.
        LogWarning(QStringLiteral("Nie odczytano stanu KSeF firmy: ") + e.Message());
    }
    return status;
}

QString KsefReminderText(TMainHost& host)
{
    const TKsefAutomation& state = KsefAutomationOf(host);
    if (state.Urgent == 0)
        return QString();
    // Only a non-production environment is named in the question. The comparison ignores case, so
    // "prod" counts as production too.
    const QString environment = state.ReminderEnvironment.compare(u"PROD", Qt::CaseInsensitive) == 0
                                    ? QString()
                                    : QStringLiteral(" (środowisko ") + state.ReminderEnvironment + u')';
    return Format(QStringLiteral("Faktury sprzedaży firmy %s wymagają działania w KSeF%s:"),
                  host.CurrentCompany().ShortName, environment) +
           QStringLiteral("\n\n") + state.RemindersText + QStringLiteral("\n\n") +
           QStringLiteral("Faktury offline trzeba przesłać do KSeF najpóźniej w dniu terminu („Wyślij do KSeF” w oknie "
                          "faktur). ") +
           QStringLiteral("Otworzyć faktury sprzedaży?");
}

IKsefCollectiveIdProviderPtr KsefCollectiveIds(TMainHost& host)
{
    if (!host.IsConnected() || !host.HasCompany() || !host.Connection())
        return nullptr;
    TMainHost* hostPtr = &host;
    // The sign-in and the service are left to the function, so creating the provider opens no
    // window. The company id is fixed here while the function uses the host's current company, so
    // a new provider is needed after a company change.
    return std::make_shared<TKsefCollectiveIdService>(
        [hostPtr] {
            EnsureKsefSignIn(*hostPtr);
            return KsefService(*hostPtr);
        },
        host.Connection(), host.CurrentCompany().Id);
}

TKsefUnfinishedSends KsefUnfinishedSends(TMainHost& host, const QString& environmentCode)
{
    try {
        // Without the table there can be no unfinished sends, so the empty result is returned
        // before the outbox queries it.
        if (!host.Connection() || !host.HasCompany() || !TableExists(*host.Connection(), QStringLiteral("faktura_ksef")))
            return TKsefUnfinishedSends();
        TInvoiceKsefOutbox outbox(host.Connection(), host.CurrentCompany().Id);
        return outbox.Unfinished(environmentCode);
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("KSeF: nie sprawdzono niezakończonych wysyłek - ") + e.Message());
        return TKsefUnfinishedSends();
    }
}

void RegisterKsefAutomation(TMainRegistry& registry)
{
    // The jobs and the reminder keep this pointer, so the registry must live as long as they can
    // run.
    TMainRegistry* reg = &registry;
    registry.Jobs.Add({MainKsefAutoTimer, QStringLiteral("KSeF: wysyłka i pobieranie w tle"), [reg](TMainHost& host) {
                           // The send goes first, and while it runs the download of the same tick
                           // is refused.
                           RunKsefAutoSend(host, reg);
                           RunKsefAutoDownload(host, false);
                       }});
    registry.Jobs.AddStopper({QStringLiteral("KSeF"), [](TMainHost& host) { StopKsefBackgroundWork(host); }});
    // The name "Ksef" must match the one RunKsefAutoSend passes to Status.Read, or a finished send
    // would not refresh this text.
    registry.Status.Add({QStringLiteral("Ksef"), srSession, [](TMainHost& host) { return ReadKsefStatus(host); },
                         QStringLiteral("stanu KSeF firmy")});
    TMainReminder reminder;
    reminder.Slot = QStringLiteral("Ksef");
    reminder.Name = QStringLiteral("Przypomnienie KSeF");
    reminder.NeedsCompany = true;
    reminder.LogPrefix = QStringLiteral("Przypomnienie KSeF: ");
    reminder.Run = [reg](TMainHost& host) {
        const QString text = KsefReminderText(host);
        if (text.isEmpty())
            return;
        if (AskConfirmation(text, QStringLiteral("Przypomnienie KSeF"), true, QStringLiteral("Otwórz faktury")))
            TMainCommandRoad::Run(host, reg->Commands, QStringLiteral("Invoices"));
    };
    registry.Reminders.Add(reminder);
}

} // namespace vendaro
