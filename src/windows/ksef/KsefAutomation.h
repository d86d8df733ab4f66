#pragma once
// The main window's KSeF background work for the chosen company: every five
// minutes the automatic send and (at most every 900 s) the automatic download,
// the KSeF part of the company's status text, the KSeF reminder after start
// and after a change of company, and the stop of the workers before the
// company changes or the window closes.
#include "core/Providers.h"
#include "ksef/background/KsefAutoDownload.h"
#include "ksef/background/KsefAutoSend.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace vendaro {

class TMainHost;
struct TMainRegistry;
class TDbConnection;

void RegisterKsefAutomation(TMainRegistry& registry);

// The work of one main window; made on first use, freed by the stop.
struct TKsefAutomation {
    std::unique_ptr<TKsefAutoSender> Sender;
    std::unique_ptr<TKsefAutoDownloader> Downloader;
    bool SignNoted = false;
    bool DownloadSignNoted = false;
    QDateTime DownloadNext;
    int NewInvoices = 0;
    QString RemindersText;
    int Urgent = 0;
    QString ReminderEnvironment;
    QString TokenWarning;
    QString TokenHint;
};
// The state of the host's window (made when missing).
TKsefAutomation& KsefAutomationOf(TMainHost& host);

// Gateways for the automatic sender; by default over the session's KSeF service.
using TKsefGatewayFactory = std::function<IKsefInvoiceGatewayPtr(TMainHost& host)>;
void SetKsefGatewayFactory(TKsefGatewayFactory factory);

// The company's KSeF inbox and its invoice source for the automatic download.
// Empty until the program has a KSeF inbox: the download then answers false.
using TKsefAutoInboxFactory = std::function<std::shared_ptr<IKsefAutoInbox>(TDbConnection& connection, int companyId)>;
using TKsefAutoSourceFactory = std::function<IKsefInvoiceSourcePtr(TMainHost& host)>;
void SetKsefAutoInbox(TKsefAutoInboxFactory inbox, TKsefAutoSourceFactory source);
using KsefAutoInboxProvider = TProviderKey<TKsefAutoInboxFactory, "KsefAutoInbox">;
using KsefAutoSourceProvider = TProviderKey<TKsefAutoSourceFactory, "KsefAutoSource">;
// Told of every finished automatic download with its result text (an open
// inbox window shows the new rows); empty when nobody listens.
using TKsefAutoDownloadListener = std::function<void(TMainHost& host, const QString& text)>;
void SetKsefAutoDownloadListener(TKsefAutoDownloadListener listener);
using KsefAutoDownloadListenerProvider = TProviderKey<TKsefAutoDownloadListener, "KsefAutoDownloadListener">;

// True when a send was started (or its error reported). The completion writes
// the log and, with a registry, reads the KSeF status text again.
bool RunKsefAutoSend(TMainHost& host, TMainRegistry* registry = nullptr);
bool RunKsefAutoDownload(TMainHost& host, bool force);
// Waits (processing the main thread's queue) while a worker runs, at most 120 s, then frees the work.
void StopKsefBackgroundWork(TMainHost& host);

// The KSeF part of the company's status text; also keeps the reminders for the KSeF reminder.
QString ReadKsefStatus(TMainHost& host);
// The KSeF reminder's question text; empty when nothing is urgent.
QString KsefReminderText(TMainHost& host);

// The collective payment identifiers of the chosen company; null without a database or company.
IKsefCollectiveIdProviderPtr KsefCollectiveIds(TMainHost& host);
// The unfinished sends of the company in an environment; a database error is logged and gives none.
TKsefUnfinishedSends KsefUnfinishedSends(TMainHost& host, const QString& environmentCode);

} // namespace vendaro
