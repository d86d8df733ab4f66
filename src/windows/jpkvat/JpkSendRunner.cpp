/*
 * Keeps the window's thread in an event loop while a worker does a blocking exchange. Run owns the
 * worker and the progress dialog; OnWindowThread is the way back from the worker, and it depends
 * on the loop in Run to get its work done. Send joins the two for an upload and undoes the mark on
 * failure. Exceptions cross between the threads as exception_ptr, and FProgress is read and
 * changed on the window's thread only. The two file functions stand apart and report failure by
 * their result and a message.
 */
#include "windows/jpkvat/JpkSendRunner.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "ui/framework/AppCodeForm.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStringDecoder>
#include <exception>
#include <optional>
#include <thread>

namespace vendaro {

namespace {

// Signed metadata are a few kilobytes; anything far larger is another file.
constexpr qint64 kSignedFileLimit = 10 * 1024 * 1024;

} // namespace

TJpkSendRunner::TJpkSendRunner(TAppCodeForm* window, const QString& title) : FWindow(window), FTitle(title) {}

// Call it on the window's thread, as it creates widgets. The flag only asks for a stop: the
// exchange has to look at it, and Run returns only when the exchange has ended.
void TJpkSendRunner::Run(const QString& text, const std::function<void(const std::atomic_bool& cancel)>& exchange)
{
    std::atomic_bool cancel{false};
    std::exception_ptr failure;
    QEventLoop loop;
    QProgressDialog progress(text, QStringLiteral("Przerwij"), 0, 0, FWindow);
    progress.setObjectName(QStringLiteral("dlgJpkProgress"));
    progress.setWindowTitle(FTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
    FProgress = &progress;
    FBusy = true;
    FWindow->Body()->setEnabled(false);
    FWindow->Footer()->setEnabled(false);
    progress.show();
    if (ProgressShown)
        ProgressShown(progress);
    std::thread worker([&] {
        try {
            exchange(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that an exchange that ends before the loop starts still stops it: the event
        // waits and is handled once the loop runs. A direct quit at that moment would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses locals of this method by reference, so it must be finished before they go.
    // After the join `failure` can be read without a lock.
    worker.join();
    FProgress = nullptr;
    progress.hide();
    FWindow->Body()->setEnabled(true);
    FWindow->Footer()->setEnabled(true);
    FBusy = false;
    if (failure)
        std::rethrow_exception(failure);
}

void TJpkSendRunner::OnWindowThread(const std::function<void()>& work)
{
    std::exception_ptr failure;
    // The blocking call makes it fine to capture locals by reference. Called on the window's own
    // thread it would wait for itself for ever.
    QMetaObject::invokeMethod(
        FWindow,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TJpkSendRunner::Send(TJpkVatSendJob& job, const QString& fileName, const TExchange& exchange,
                          const std::function<void(const QString& reference)>& recordSending,
                          const std::function<void()>& abandon, const QString& logName)
{
    try {
        Run(Format("Wysyłanie pliku %s do Ministerstwa Finansów...", fileName), [&](const std::atomic_bool& cancel) {
            exchange(
                job,
                [&](const QString& reference) {
                    // The exchange stands still in its callback until the reference is recorded.
                    // If recording throws, the exception comes out of that callback on the worker.
                    OnWindowThread([&] {
                        recordSending(reference);
                        // The upload has begun: it can no longer be called off.
                        if (FProgress) {
                            FProgress->setCancelButton(nullptr);
                            FProgress->setLabelText(
                                Format("Wysyłanie pliku %s - numer referencyjny %s...", fileName, reference));
                        }
                    });
                },
                &cancel);
        });
    } catch (...) {
        // The exchange's own error is the one to show; a failing clean-up only goes to the log.
        try {
            // Runs after any failure of the exchange, including one that came before a reference
            // was recorded.
            abandon();
        } catch (const Exception& e) {
            LogWarning(Format("%s: nie cofnięto oznaczenia wysyłki pliku %d: %s", logName, job.SubmissionId,
                              e.Message()));
        }
        throw;
    }
}

bool WriteUtf8TextFile(const QString& path, const QString& text, QString& error)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file, and commit puts it in place. Leaving early, also after
    // a short write, keeps an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = Format("Nie zapisano pliku %s: %s", QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

bool ReadSignedMetadataFile(const QString& path, QString& text, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = Format("Nie można odczytać pliku %s: %s", QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // Checked before reading, so a huge file is not loaded into memory. Exactly 10485760 bytes
    // still pass; one more is refused.
    if (file.size() > kSignedFileLimit) {
        error = Format("Plik %s jest za duży na podpisane metadane (ponad %d MB).", QDir::toNativeSeparators(path),
                       int(kSignedFileLimit / (1024 * 1024)));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // UTF-8 unless a byte-order mark names another encoding.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    // A file starting with FF FE, for instance, is read as UTF-16 little-endian, and one without a
    // mark as UTF-8.
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    text = decoder.decode(bytes);
    // By now `text` has been overwritten, so a caller must go by the result and not by the text.
    if (decoder.hasError()) {
        error = Format("Plik %s nie jest tekstem UTF-8.", QDir::toNativeSeparators(path));
        return false;
    }
    // Drops a mark the decoder may have left, so the text begins with its first real character.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);
    return true;
}

} // namespace vendaro
