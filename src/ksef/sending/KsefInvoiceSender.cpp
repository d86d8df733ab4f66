/*
 * Delivers invoice files to KSeF in interactive or batch sessions, polls for the verdicts and
 * collects the confirmations (UPO). Send sorts the input into groups, and SendGroup runs one group
 * and copies its results back to the input positions. Both kinds of session follow the same path:
 * encrypt under a fresh key, open, deliver, close, poll, then fetch the UPO. Requests made through
 * Api() run inside Call, which holds the waits per limit group and the stop mark FStop. Once set,
 * FStop stays for the life of the sender, and the polling loops check it to end early.
 */
#include "ksef/sending/KsefInvoiceSender.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/session/KsefAuthenticator.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vendaro {

namespace {

// Milliseconds. The polling loops start with this pause and double it up to kLongestDelay.
const int kFirstDelay = 1000;
const int kLongestDelay = 5000;

// The two batch modes are separate because a batch session is opened with one offline flag for the
// whole package. An interactive group may mix both kinds, since the flag goes with each invoice.
enum TGroupMode { gmInteractive, gmBatchOnline, gmBatchOffline };

// "Rejected" with details "bad date" gives "Rejected: bad date"; empty details add no colon.
QString StatusText(const QString& description, const QString& details)
{
    return details.isEmpty() ? description : description + QStringLiteral(": ") + details;
}

// The libzip archive handle, closed or discarded when it goes out of scope.
struct TZipWriter {
    // A reference of our own, kept beside the one that the archive holds, so the bytes can be read
    // after the archive is closed.
    zip_source_t* Source = nullptr;
    zip_t* Archive = nullptr;
    ~TZipWriter()
    {
        // Archive is set only while it is open. Discarding drops the archive's own reference to
        // the source, and the line after releases ours.
        if (Archive)
            zip_discard(Archive);
        if (Source)
            zip_source_free(Source);
    }
};

// The text is copied before the throw, because unwinding destroys the archive and source that may
// own the error.
[[noreturn]] void RaiseZip(const char* what, zip_error_t* error)
{
    const QString text = QString::fromUtf8(error ? zip_error_strerror(error) : "");
    throw Exception(Format(QStringLiteral("Nie utworzono archiwum ZIP (%s): %s"), QString::fromLatin1(what), text));
}

} // namespace

// --- results ---

bool TKsefSendResult::Accepted() const { return Status.IsSuccess() || Status.IsDuplicate(); }

// Looks at the reference and status but not at Error, so an invoice whose polling was cut short
// still counts as pending. With a reference and no acceptance, code 299 is pending and code 300 is
// not.
bool TKsefSendResult::Pending() const
{
    return !InvoiceReference.isEmpty() && !Accepted() && Status.Code <= 299;
}

// For a duplicate, the number comes from the earlier acceptance, so the caller gets a usable
// number either way. An empty string means not accepted.
QString TKsefSendResult::AcceptedKsefNumber() const
{
    if (Status.IsSuccess())
        return Status.KsefNumber;
    if (Status.IsDuplicate())
        return Status.OriginalKsefNumber;
    return QString();
}

QString TKsefSendResult::Message() const
{
    // An error from sending or polling takes precedence over the status text, which may be blank
    // or out of date by then.
    if (!Error.isEmpty())
        return Error;
    if (Status.IsDuplicate())
        return Format(QStringLiteral("Faktura była już przyjęta w KSeF (numer %s)."), Status.OriginalKsefNumber);
    return StatusText(Status.Description, Status.Details);
}

// --- the sender ---

TKsefInvoiceSender::TKsefInvoiceSender(std::shared_ptr<TKsefAuthenticator> authenticator, TAccessToken accessToken)
    : FAuthenticator(std::move(authenticator)), FAccessToken(std::move(accessToken))
{
    // Both are checked here because later code dereferences the authenticator and calls the token
    // function without testing them.
    if (!FAuthenticator)
        throw EArgumentNilError(QStringLiteral("Wysyłka faktur do KSeF wymaga klienta API."));
    if (!FAccessToken)
        throw EArgumentNilError(QStringLiteral("Wysyłka faktur do KSeF wymaga tokena dostępu."));
}

const TKsefApiClient& TKsefInvoiceSender::Api() const { return *FAuthenticator->Api(); }

void TKsefInvoiceSender::Wait(int milliseconds)
{
    // Zero and negative waits return before Sleep is called, so a replacement for it sees positive
    // values.
    if (milliseconds <= 0)
        return;
    if (Sleep)
        Sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Does not retry: a rate-limit error is recorded and passed on, and the pause is served by the
// next call of the same group. Other groups are not held up by it, while FStop blocks them all.
// The callers ask for the access token inside the request, so it is obtained after the pause and
// not before it.
template <typename F>
auto TKsefInvoiceSender::Call(TKsefLimitGroup group, F&& request) -> decltype(request())
{
    if (FStop)
        throw *FStop; // a block longer than a run waits has ended the run
    if (FBlockedMs[group] > 0) {
        // The block is cleared before waiting, so one 429 costs one pause. A Retry-After of 30 is
        // stored as 30000 and delays one later call by 30 seconds.
        const int wait = FBlockedMs[group];
        FBlockedMs[group] = 0;
        Wait(wait);
    }
    // Counted before the request runs, so failed requests are included and calls refused by FStop
    // are not.
    ++FRequests[group];
    try {
        return request();
    } catch (const EKsefRateLimit& e) {
        // Without a Retry-After the shortest pause that KSeF documents for a block.
        if (e.BeyondRange())
            FStop = std::make_shared<EKsefRateLimit>(e);
        else
            FBlockedMs[group] = ClampRetryAfter(e.RetryAfter) * 1000;
        throw;
    }
}

TKsefEncryptionData TKsefInvoiceSender::NewEncryption()
{
    // Each call makes new key data wrapped for KSeF's public key. The caller must Clear it on
    // every way out.
    const TKsefPublicKey key = FAuthenticator->PublicKey(kkuSymmetricKeyEncryption);
    return NewKsefEncryptionData(key.Certificate, key.PublicKeyId);
}

// The threshold applies to the online and offline groups separately. At 20, an input of 25 online,
// 5 offline and 2 corrections gives a batch of 25 and an interactive session of 7, while 15 online
// and 15 offline give 30 interactive ones. Results keep the order of the input.
std::vector<TKsefSendResult> TKsefInvoiceSender::Send(const std::vector<TKsefOutgoingInvoice>& invoices)
{
    std::vector<TKsefSendResult> results(invoices.size());
    std::vector<int> interactive;
    std::vector<int> online;
    std::vector<int> offline;
    for (size_t i = 0; i < invoices.size(); ++i) {
        results[i].Key = invoices[i].Key;
        // Tested before Offline, because SendBatch refuses technical corrections; they go
        // interactive however many there are.
        if (!invoices[i].HashOfCorrectedInvoice.isEmpty())
            interactive.push_back(int(i));
        else if (invoices[i].Offline)
            offline.push_back(int(i));
        else
            online.push_back(int(i));
    }
    const auto byBatch = [this](const std::vector<int>& group) {
        return BatchThreshold > 0 && int(group.size()) >= BatchThreshold;
    };
    // A group too small for a batch moves over whole. The emptied list then makes its SendGroup
    // call below do nothing.
    if (!byBatch(online)) {
        interactive.insert(interactive.end(), online.begin(), online.end());
        online.clear();
    }
    if (!byBatch(offline)) {
        interactive.insert(interactive.end(), offline.begin(), offline.end());
        offline.clear();
    }
    SendGroup(interactive, invoices, results, gmInteractive);
    SendGroup(online, invoices, results, gmBatchOnline);
    SendGroup(offline, invoices, results, gmBatchOffline);
    return results;
}

// A KSeF error that ends one group becomes the Error of each of its invoices, so the remaining
// groups still run. Other exceptions pass through to the caller of Send.
void TKsefInvoiceSender::SendGroup(const std::vector<int>& positions, const std::vector<TKsefOutgoingInvoice>& invoices,
                                   std::vector<TKsefSendResult>& results, int mode)
{
    if (positions.empty())
        return;
    std::vector<TKsefOutgoingInvoice> group;
    group.reserve(positions.size());
    for (int p : positions)
        group.push_back(invoices[size_t(p)]);
    std::vector<TKsefSendResult> groupResults;
    try {
        groupResults = mode == gmInteractive ? SendInteractive(group) : SendBatch(group, mode == gmBatchOffline);
    } catch (const EKsefError& e) {
        groupResults.assign(group.size(), TKsefSendResult());
        for (size_t i = 0; i < group.size(); ++i) {
            groupResults[i].Key = group[i].Key;
            groupResults[i].Error = e.Message();
        }
    }
    // Maps group order to input order: with positions 1 and 4, the second group result lands in
    // results[4].
    for (size_t i = 0; i < positions.size() && i < groupResults.size(); ++i)
        results[size_t(positions[i])] = groupResults[i];
}

// Opens one session for all the invoices, sends them one at a time, closes the session and only
// then polls. Failures after opening are recorded per invoice, so those already sent keep their
// references.
std::vector<TKsefSendResult> TKsefInvoiceSender::SendInteractive(const std::vector<TKsefOutgoingInvoice>& invoices)
{
    std::vector<TKsefSendResult> results(invoices.size());
    for (size_t i = 0; i < invoices.size(); ++i)
        results[i].Key = invoices[i].Key;
    if (invoices.empty())
        return results;

    TKsefEncryptionData encryption = NewEncryption();
    QString session;
    try {
        session = Call(klgSession, [&] {
                      return Api().OpenOnlineSession(FAccessToken(), encryption.EncryptedSymmetricKey,
                                                     encryption.InitializationVector, encryption.PublicKeyId);
                  }).ReferenceNumber;
    } catch (const EKsefError& e) {
        encryption.Clear();
        // This code is handled as a changed public key of KSeF's: the cached keys are dropped and
        // the session is opened once more with new encryption data. Other codes go to the caller.
        if (e.Code != 21470)
            throw;
        FAuthenticator->InvalidatePublicKeys();
        encryption = NewEncryption();
        // Needs its own handlers, because an exception thrown inside a catch block does not reach
        // the sibling catch (...) below.
        try {
            session = Call(klgSession, [&] {
                          return Api().OpenOnlineSession(FAccessToken(), encryption.EncryptedSymmetricKey,
                                                         encryption.InitializationVector, encryption.PublicKeyId);
                      }).ReferenceNumber;
        } catch (...) {
            encryption.Clear();
            throw;
        }
    } catch (...) {
        encryption.Clear();
        throw;
    }

    // Used on both the normal and the failing path. The key is wiped first, as nothing more is
    // encrypted in this session, and a failed close must not hide the results of the sending.
    const auto closeSession = [&] {
        encryption.Clear();
        try {
            Call(klgSession, [&] {
                Api().CloseOnlineSession(FAccessToken(), session);
                return 0;
            });
        } catch (const EKsefError&) {
            // A session left open expires on its own; the invoices are already in.
        }
    };
    try {
        QString stopReason;
        for (size_t i = 0; i < invoices.size(); ++i) {
            TKsefSendResult& r = results[i];
            r.SessionReference = session;
            // After a rate limit or a lost connection the remaining invoices are marked as not
            // sent without trying them. Their references stay empty, so the polling skips them.
            if (!stopReason.isEmpty()) {
                r.Error = QStringLiteral("Nie wysłano: ") + stopReason;
                continue;
            }
            try {
                r.InvoiceReference = Call(klgInvoiceSend, [&] {
                    return Api().SendOnlineInvoice(FAccessToken(), session, invoices[i].Xml, encryption.SymmetricKey,
                                                   encryption.InitializationVector, invoices[i].Offline,
                                                   invoices[i].HashOfCorrectedInvoice);
                });
            } catch (const EKsefRateLimit& e) {
                r.Error = e.Message();
                stopReason = e.Message();
            } catch (const EKsefConnectionError& e) {
                r.Error = e.Message();
                stopReason = e.Message();
            } catch (const EKsefError& e) {
                r.Error = e.Message();
            }
        }
    } catch (...) {
        closeSession();
        throw;
    }
    closeSession();

    // Status poll: 1, 2, 4, 5, 5, ... seconds between rounds.
    int delay = kFirstDelay;
    // Adds up the pauses between rounds, not the time spent in requests or rate-limit waits. With
    // PollTimeout at 60000 the sum goes 1, 3, 7, 12 and so on to 57 and 62 seconds, and a last
    // round follows the final pause.
    int waited = 0;
    for (;;) {
        for (TKsefSendResult& r : results) {
            // Settled invoices are not asked about again, which also means that the UPO is tried
            // once per success here.
            if (r.InvoiceReference.isEmpty() || r.Accepted() || r.Status.IsFailed())
                continue;
            try {
                r.Status = Call(klgStatus, [&] {
                    return Api().GetSessionInvoiceStatus(FAccessToken(), session, r.InvoiceReference);
                });
            } catch (const EKsefError&) {
                // The previous status stays and the next round asks again. If the error set FStop,
                // the check after this round ends the loop.
                continue;
            }
            if (r.Status.IsSuccess())
                FetchInvoiceUpo(r);
        }
        const bool pending = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.Pending(); });
        // Checked after a full round, so statuses are read once even when PollTimeout is 0.
        if (!pending || waited >= PollTimeout || FStop)
            break;
        Wait(delay);
        waited += delay;
        delay = std::min(delay * 2, kLongestDelay);
    }
    // The references stay in place, so Refresh can ask about these invoices later.
    if (FStop)
        for (TKsefSendResult& r : results)
            if (r.Pending() && r.Error.isEmpty())
                r.Error = FStop->Message();

    const bool anyAccepted = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.Accepted(); });
    const bool anyPending = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.Pending(); });
    // With an invoice still pending, the session UPO is not asked for, which saves a wait of up to
    // SessionUpoTimeout. The same pages go to each result of the session, rejected ones included.
    if (anyAccepted && !anyPending) {
        const QStringList pages = SessionUpo(session, SessionUpoTimeout);
        for (TKsefSendResult& r : results)
            r.SessionUpo = pages;
    }
    return results;
}

// Writes the archive into a growing libzip buffer, closes it, then reopens that buffer to read the
// bytes. Any failing step that is checked raises through RaiseZip, and the writer releases the
// handles.
QByteArray ZipInMemory(const std::vector<std::pair<QByteArray, QByteArray>>& entries, int level)
{
    TZipWriter writer;
    zip_error_t error;
    zip_error_init(&error);
    writer.Source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!writer.Source)
        RaiseZip("bufor", &error);
    writer.Archive = zip_open_from_source(writer.Source, ZIP_TRUNCATE, &error);
    if (!writer.Archive)
        RaiseZip("archiwum", &error);
    zip_source_keep(writer.Source); // the archive's close would free it otherwise
    for (const auto& [name, data] : entries) {
        // The last argument, 0, leaves the bytes with the caller and libzip does not copy them.
        // The entries must therefore outlive zip_close, which is when they are read and deflated.
        zip_source_t* entry = zip_source_buffer(writer.Archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!entry)
            RaiseZip("pozycja", zip_get_error(writer.Archive));
        const zip_int64_t index = zip_file_add(writer.Archive, name.constData(), entry, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the entry source only when the add succeeds, so after a
            // failure it must be freed here.
            zip_source_free(entry);
            RaiseZip("pozycja", zip_get_error(writer.Archive));
        }
        zip_set_file_compression(writer.Archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    if (zip_close(writer.Archive) != 0)
        RaiseZip("zapis", zip_get_error(writer.Archive));
    // A successful close has already freed the archive; leaving the pointer set would make the
    // destructor discard it a second time.
    writer.Archive = nullptr;
    if (zip_source_open(writer.Source) != 0)
        RaiseZip("odczyt", zip_source_error(writer.Source));
    zip_source_seek(writer.Source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(writer.Source);
    zip_source_seek(writer.Source, 0, SEEK_SET);
    // A failed tell gives -1: the buffer is then empty, nothing is read, and the comparison of 0
    // with -1 below raises the error.
    QByteArray bytes(qsizetype(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
    const zip_int64_t read = size > 0 ? zip_source_read(writer.Source, bytes.data(), zip_uint64_t(size)) : 0;
    zip_source_close(writer.Source);
    if (read != size)
        RaiseZip("odczyt", zip_source_error(writer.Source));
    return bytes;
}

QByteArray TKsefInvoiceSender::BuildPackage(const std::vector<TKsefOutgoingInvoice>& invoices)
{
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    entries.reserve(invoices.size());
    // Names follow the position from 1, so three invoices become "1.xml", "2.xml" and "3.xml".
    // Results are later matched by hash, not by these names.
    for (size_t i = 0; i < invoices.size(); ++i)
        entries.emplace_back(QByteArray::number(qulonglong(i + 1)) + ".xml", invoices[i].Xml);
    return ZipInMemory(entries);
}

// Opens the batch session with the parts encrypted under a new key; a key of
// KSeF's that has changed is fetched again once.
TKsefBatchSession TKsefInvoiceSender::OpenBatch(const QByteArray& zip, const std::vector<QByteArray>& pieces,
                                               std::vector<QByteArray>& encrypted, bool offline)
{
    std::vector<TKsefBatchPart> parts;
    TKsefBatchSession batch;
    for (int attempt = 0;; ++attempt) {
        TKsefEncryptionData encryption = NewEncryption();
        // A second attempt has a new key, so the parts of the first are useless; without clearing,
        // both sets would be announced together.
        encrypted.clear();
        parts.clear();
        try {
            for (size_t i = 0; i < pieces.size(); ++i) {
                encrypted.push_back(AesCbcEncrypt(encryption.SymmetricKey, encryption.InitializationVector, pieces[i]));
                // Part numbers start at 1. Size and hash here describe the encrypted bytes that
                // will be uploaded, while the session request below gives those of the whole
                // unencrypted ZIP.
                parts.push_back({int(i + 1), encrypted.back().size(), EncodeBase64(Sha256Bytes(encrypted.back()))});
            }
            batch = Call(klgSession, [&] {
                return Api().OpenBatchSession(FAccessToken(), encryption.EncryptedSymmetricKey,
                                              encryption.InitializationVector, encryption.PublicKeyId, zip.size(),
                                              EncodeBase64(Sha256Bytes(zip)), parts, offline);
            });
            encryption.Clear();
            break;
        } catch (const EKsefError& e) {
            encryption.Clear();
            // One repeat at most: the first 21470 refreshes the public keys and loops, a second
            // one is thrown.
            if (e.Code != 21470 || attempt > 0)
                throw;
            FAuthenticator->InvalidatePublicKeys();
        } catch (...) {
            encryption.Clear();
            throw;
        }
    }
    return batch;
}

// Uploads the encrypted parts to the addresses KSeF gave and closes the session.
void TKsefInvoiceSender::UploadBatch(const TKsefBatchSession& batch, const std::vector<QByteArray>& encrypted)
{
    for (size_t i = 0; i < encrypted.size(); ++i) {
        // Upload addresses are looked up by part number and not by place in the list: encrypted[0]
        // goes to the address for part 1.
        const int index = TKsefPartUpload::IndexOfOrdinal(batch.Uploads, int(i + 1));
        if (index < 0)
            throw EKsefError(Format(QStringLiteral("KSeF nie podał adresu wysyłki części %d paczki."), int(i + 1)),
                             0, 0, QString());
        Call(klgUpload, [&] {
            Api().UploadBatchPart(batch.Uploads[size_t(index)], encrypted[i]);
            return 0;
        });
    }
    // Comes after the last part, since closing tells KSeF that the package is complete.
    Call(klgSession, [&] {
        Api().CloseBatchSession(FAccessToken(), batch.ReferenceNumber);
        return 0;
    });
}

// The session's status once KSeF has processed the package, or when the wait ends.
TKsefSessionStatus TKsefInvoiceSender::WaitForBatch(const QString& sessionReference)
{
    TKsefSessionStatus status;
    int delay = kFirstDelay;
    int waited = 0;
    for (;;) {
        try {
            status = Call(klgStatus, [&] { return Api().GetSessionStatus(FAccessToken(), sessionReference); });
        } catch (const EKsefError&) {
            // Drops the status of an earlier round, so the result reflects the latest query.
            // Polling goes on unless the time is up or FStop is set.
            status = TKsefSessionStatus();
        }
        // At least one query is made. With BatchTimeout at 300000 the pauses can reach 302
        // seconds: 7 for the first three, then 59 of 5 seconds.
        if (status.IsSuccess() || status.IsFailed() || waited >= BatchTimeout || FStop)
            break;
        Wait(delay);
        waited += delay;
        delay = std::min(delay * 2, kLongestDelay);
    }
    return status;
}

// Each invoice's reference, status and UPO, found in the session's list by its hash.
void TKsefInvoiceSender::ReadBatchResults(std::vector<TKsefSendResult>& results, const QStringList& hashes,
                                          const TKsefSessionStatus& status, const QString& sessionReference)
{
    std::vector<TKsefInvoiceStatus> listed;
    try {
        listed = Call(klgStatus, [&] { return Api().GetSessionInvoices(FAccessToken(), sessionReference); });
    } catch (const EKsefError&) {
        // With no list, every invoice takes one of the unlisted branches below.
        listed.clear();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        TKsefSendResult& r = results[i];
        // hashes[i] must belong to results[i]; SendBatch fills both in one loop. An invoice found
        // in the list takes its own status even when the session as a whole failed.
        const int match = TKsefInvoiceStatus::IndexOfHash(listed, hashes[qsizetype(i)]);
        if (match >= 0) {
            r.InvoiceReference = listed[size_t(match)].ReferenceNumber;
            r.Status = listed[size_t(match)];
            if (r.Status.IsSuccess())
                FetchInvoiceUpo(r);
        } else if (status.IsFailed()) {
            r.Error = QStringLiteral("Sesja wsadowa odrzucona: ") + StatusText(status.Description, status.Details);
        } else if (FStop) {
            r.Error = FStop->Message();
        } else {
            r.Error = QStringLiteral("Paczka faktur jeszcze w przetwarzaniu - wyślij ponownie później (KSeF rozpozna "
                                     "fakturę już przyjętą).");
        }
    }
}

std::vector<TKsefSendResult> TKsefInvoiceSender::SendBatch(const std::vector<TKsefOutgoingInvoice>& invoices,
                                                           bool offline)
{
    // Checked before anything is built or sent, so a direct caller gets the exception with no
    // session opened.
    for (const TKsefOutgoingInvoice& invoice : invoices)
        if (!invoice.HashOfCorrectedInvoice.isEmpty())
            throw EArgumentError(QStringLiteral("Korektę techniczną wysyła się tylko w sesji interaktywnej."));
    std::vector<TKsefSendResult> results(invoices.size());
    QStringList hashes;
    for (size_t i = 0; i < invoices.size(); ++i) {
        results[i].Key = invoices[i].Key;
        // The hash of the plain XML, taken before zipping and encryption, is what ties an invoice
        // to its entry in the session's list.
        hashes << EncodeBase64(Sha256Bytes(invoices[i].Xml));
    }
    if (invoices.empty())
        return results;

    const QByteArray zip = BuildPackage(invoices);
    // At least one byte, or a PartSize of 0 would keep the loop below from advancing. With the
    // default size, a ZIP of 250000000 bytes gives two parts of 104857600 and one of 40284800.
    const qsizetype partSize = std::max(PartSize, 1);
    std::vector<QByteArray> pieces;
    for (qsizetype offset = 0; offset < zip.size(); offset += partSize)
        pieces.push_back(zip.mid(offset, partSize));

    std::vector<QByteArray> encrypted;
    const TKsefBatchSession batch = OpenBatch(zip, pieces, encrypted, offline);
    // Set before the upload, so the session can still be identified when the upload fails.
    for (TKsefSendResult& r : results)
        r.SessionReference = batch.ReferenceNumber;

    try {
        UploadBatch(batch, encrypted);
    } catch (const EKsefError& e) {
        for (TKsefSendResult& r : results)
            r.Error = QStringLiteral("Nie wysłano paczki faktur: ") + e.Message();
        return results;
    }
    // Frees the encrypted copy of the package before a wait that can last minutes.
    encrypted.clear();

    const TKsefSessionStatus status = WaitForBatch(batch.ReferenceNumber);
    ReadBatchResults(results, hashes, status, batch.ReferenceNumber);
    const bool anyAccepted = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.Accepted(); });
    if (anyAccepted && status.IsSuccess()) {
        // The session is already finished, so a timeout of 0 is enough: one status query and no
        // pauses.
        const QStringList pages = SessionUpo(batch.ReferenceNumber, 0);
        for (TKsefSendResult& r : results)
            r.SessionUpo = pages;
    }
    return results;
}

// A failed download leaves Upo empty and does not touch the status, so the invoice still counts as
// accepted. Duplicates are skipped, because their status is not a success.
void TKsefInvoiceSender::FetchInvoiceUpo(TKsefSendResult& result)
{
    if (!result.Status.IsSuccess() || result.Status.KsefNumber.isEmpty())
        return;
    try {
        const QByteArray upo = Call(klgUpo, [&] {
            return Api().DownloadInvoiceUpo(FAccessToken(), result.SessionReference, result.Status.KsefNumber);
        });
        result.Upo = QString::fromUtf8(upo);
    } catch (const EKsefError&) {
        result.Upo.clear();
    }
}

// Returns all the pages or none: a failed status query or page download gives an empty list. A
// timeout of 0 means a single look.
QStringList TKsefInvoiceSender::SessionUpo(const QString& sessionReference, int timeout)
{
    const QString session = sessionReference.trimmed();
    if (session.isEmpty())
        return {};
    int delay = kFirstDelay;
    int waited = 0;
    for (;;) {
        TKsefSessionStatus status;
        try {
            status = Call(klgStatus, [&] { return Api().GetSessionStatus(FAccessToken(), session); });
        } catch (const EKsefError&) {
            return {};
        }
        // Success without pages is not enough; the loop keeps asking until pages appear or the
        // time runs out.
        if (status.IsSuccess() && !status.UpoPages.empty()) {
            QStringList pages;
            try {
                for (const TKsefUpoPage& page : status.UpoPages)
                    pages << QString::fromUtf8(Call(klgUpo, [&] {
                        return Api().DownloadSessionUpo(FAccessToken(), session, page.ReferenceNumber);
                    }));
            } catch (const EKsefError&) {
                return {};
            }
            return pages;
        }
        if (status.IsFailed() || waited >= timeout)
            return {};
        Wait(delay);
        waited += delay;
        delay = std::min(delay * 2, kLongestDelay);
    }
}

// Asks again about an invoice sent earlier, using the stored references. Unlike the polling loops,
// it lets an error of the status query reach the caller.
TKsefSendResult TKsefInvoiceSender::Refresh(int key, const QString& sessionReference, const QString& invoiceReference,
                                            bool upoOnly)
{
    TKsefSendResult result;
    result.Key = key;
    result.SessionReference = sessionReference;
    result.InvoiceReference = invoiceReference;
    if (!upoOnly) {
        result.Status = Call(klgStatus, [&] {
            return Api().GetSessionInvoiceStatus(FAccessToken(), sessionReference, invoiceReference);
        });
        FetchInvoiceUpo(result);
    }
    // With upoOnly the status and the invoice UPO are not fetched and stay at their defaults, so
    // the caller must not take them as news about the invoice.
    if (upoOnly || result.Accepted())
        result.SessionUpo = SessionUpo(sessionReference, 0);
    return result;
}

} // namespace vendaro
