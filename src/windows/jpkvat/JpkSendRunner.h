#pragma once
// What the JPK file windows share of their gateway calls: the exchange with
// the ministry's gateway runs on a worker while a progress dialog shows and
// the window waits, the reference of an upload is recorded on the window's
// thread before the parts go, and the files they write or read for signing.
#include "tax/jpkvat/JpkVatService.h"

#include <QString>
#include <atomic>
#include <functional>

class QProgressDialog;

namespace vendaro {

class TAppCodeForm;

class TJpkSendRunner {
public:
    // `title`: the progress dialog's title ("Wysyłka JPK_VAT").
    TJpkSendRunner(TAppCodeForm* window, const QString& title);

    bool IsBusy() const { return FBusy; }
    // Told when the progress dialog shows (tests press its buttons).
    std::function<void(QProgressDialog& progress)> ProgressShown;

    // Runs the exchange on a worker, the window's body and footer disabled
    // meanwhile; the exchange's exception is raised again here.
    void Run(const QString& text, const std::function<void(const std::atomic_bool& cancel)>& exchange);
    // Called from the worker: runs the work on the window's thread and
    // returns only when it ran, passing its exception on.
    void OnWindowThread(const std::function<void()>& work);

    using TExchange = std::function<void(TJpkVatSendJob& job, const TJpkReferenceCallback& onReference,
                                         const std::atomic_bool* cancel)>;
    // The upload of a prepared job: `exchange` on the worker; the reference
    // goes to `recordSending` on the window's thread, after which the upload
    // can no longer be called off. On failure `abandon` takes the mark back
    // (its own failure only goes to the log, under `logName`) and the
    // exchange's error is raised again.
    void Send(TJpkVatSendJob& job, const QString& fileName, const TExchange& exchange,
              const std::function<void(const QString& reference)>& recordSending,
              const std::function<void()>& abandon, const QString& logName);

private:
    TAppCodeForm* FWindow;
    QString FTitle;
    bool FBusy = false;
    QProgressDialog* FProgress = nullptr;
};

// Written whole or not at all, UTF-8 without a byte-order mark; false with
// the message in `error`.
bool WriteUtf8TextFile(const QString& path, const QString& text, QString& error);
// Metadata signed outside the program: UTF-8 unless a byte-order mark says
// otherwise, at most 10 MiB.
bool ReadSignedMetadataFile(const QString& path, QString& text, QString& error);

} // namespace vendaro
