/*
 * Turns mail settings and a message into one SMTP transaction through libcurl, and decides which
 * kind of sender callers get. BuildMessage checks the input, picks the protocol and builds the
 * envelope and the MIME content without touching the network; Send passes that result to a fresh
 * curl handle and turns a failure into a Polish EMailError. CreateMailSender asks the installed
 * factory first and falls back to the SMTP sender. The factory is shared by the whole program and
 * guarded by a mutex, while everything belonging to one transfer lives on the stack of Send.
 */
#include "core/mail/MailSender.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/mail/MailMime.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace vendaro {

namespace {

const QString kSendFailed = QStringLiteral("Nie udało się wysłać wiadomości: ");
// Starts with a space because it is appended directly after the full stop that ends
// FailureReason's text.
const QString kCheckSettings =
    QStringLiteral(" Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło).");

// Held only while GFactory is copied or replaced, never while the factory runs.
std::mutex GFactoryLock;
TMailSenderFactory GFactory;

// Both CurlSpeaks and Send come through here, so the library is set up before its first use
// whichever runs first. Concurrent first callers wait inside call_once until the setup has
// finished.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CurlSpeaks(const char* protocol)
{
    GlobalInit();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !info->protocols)
        return false;
    // The library's list of protocol names ends with a null pointer. The names are lower case and
    // compared exactly, so callers pass "smtp" or "smtps" in that form.
    for (const char* const* p = info->protocols; *p; ++p) {
        if (std::strcmp(*p, protocol) == 0)
            return true;
    }
    return false;
}

// A failure of the mail library or the system beneath it, not of the server or
// the settings: the user cannot fix it in the mail settings.
bool IsSystemFailure(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FUNCTION_NOT_FOUND:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    // For an upload this code concerns the local reading side, not the server, so advice about the
    // mail settings would mislead.
    case CURLE_READ_ERROR:
        return true;
    default:
        return false;
    }
}

// A Polish reason for a failed transfer, with the library's own words after it.
QString FailureReason(CURLcode code, const char* errorBuffer, const QString& host, int port)
{
    // The buffer starts zeroed, so an empty one means that the library wrote no detail; its
    // general text for the code is used then.
    QString detail = errorBuffer && *errorBuffer ? QString::fromUtf8(errorBuffer).trimmed()
                                                 : QString::fromUtf8(curl_easy_strerror(code));
    // Final full stops are cut because the detail ends up in brackets with a full stop after them.
    while (detail.endsWith(u'.'))
        detail.chop(1);
    QString reason;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = Format("nie znaleziono serwera %s", host);
        break;
    case CURLE_COULDNT_CONNECT:
        reason = Format("nie można połączyć się z serwerem %s na porcie %d", host, port);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reason = Format("serwer %s nie odpowiedział w wyznaczonym czasie", host);
        break;
    case CURLE_LOGIN_DENIED:
        reason = QStringLiteral("serwer odrzucił nazwę użytkownika lub hasło");
        break;
    case CURLE_USE_SSL_FAILED:
        reason = QStringLiteral("serwer nie oferuje połączenia szyfrowanego (STARTTLS)");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        reason = Format("certyfikat serwera nie jest zaufany albo nie należy do serwera %s", host);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        reason = QStringLiteral("nie udało się nawiązać połączenia szyfrowanego (SSL/TLS)");
        break;
    case CURLE_SSL_CACERT_BADFILE:
        reason = QStringLiteral("nie można wczytać zaufanych certyfikatów");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        // These codes are too general by themselves, so the detail's first word tells which SMTP
        // command was refused: "RCPT failed: 550" gives the recipient message. The test for MAIL
        // with 530 must stay ahead of the plain MAIL test, which would otherwise report a missing
        // login as a refused sender address.
        if (detail.startsWith(u"MAIL") && detail.contains(u"530"))
            reason = QStringLiteral("serwer wymaga logowania - podaj użytkownika i hasło");
        else if (detail.startsWith(u"RCPT"))
            reason = QStringLiteral("serwer odrzucił adres odbiorcy");
        else if (detail.startsWith(u"MAIL"))
            reason = QStringLiteral("serwer odrzucił adres nadawcy");
        else if (code == CURLE_WEIRD_SERVER_REPLY)
            reason = QStringLiteral("serwer odpowiedział niezgodnie z protokołem SMTP");
        else
            reason = QStringLiteral("serwer odrzucił wiadomość albo przerwał połączenie");
        break;
    default:
        reason = QStringLiteral("błąd komunikacji z serwerem poczty");
        break;
    }
    return reason + QStringLiteral(" (") + detail + QStringLiteral(").");
}

// A read cursor over the message content. It does not own the bytes, so the array must stay alive
// and unchanged until the transfer returns.
struct TUpload {
    const QByteArray* Data = nullptr;
    qsizetype Position = 0;
};

// Called by the library repeatedly until it returns 0, which marks the end of the message. With
// 40000 bytes of content and a 16384-byte buffer the calls return 16384, 16384, 7232 and then 0.
size_t ReadContent(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = std::min(room, upload->Data->size() - upload->Position);
    if (n > 0) {
        std::memcpy(buffer, upload->Data->constData() + upload->Position, size_t(n));
        upload->Position += n;
    }
    return size_t(n);
}

// Frees what one transfer holds, whatever way it ends.
struct TCurlTransfer {
    // The library does not copy the recipient list, so it must live as long as the transfer;
    // keeping it beside the handle also frees it when an exception leaves Send early.
    CURL* Handle = nullptr;
    curl_slist* Recipients = nullptr;
    ~TCurlTransfer()
    {
        curl_slist_free_all(Recipients);
        if (Handle)
            curl_easy_cleanup(Handle);
    }
};

// Latin-1 loses nothing here: the addresses passed in have an ASCII local part, checked by
// IsValidEmailAddress, and a domain already in ASCII form.
QByteArray Envelope(const QString& address) { return '<' + address.toLatin1() + '>'; }

} // namespace

TSmtpMailSender::TSmtpMailSender(TSmtpTransportOptions options) : FOptions(std::move(options)) {}

// All checks of the settings, the addresses, the subject and the protocol come before any
// attachment is read, so bad input fails early. The first problem found is raised as an
// EMailError.
TPreparedMail TSmtpMailSender::BuildMessage(const TMailSettings& settings, const TMailMessage& message) const
{
    const QString problem = settings.Validate();
    if (!problem.isEmpty())
        throw EMailError(problem);
    if (!IsValidEmailList(message.ToAddress))
        throw EMailError(QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy."));
    const bool hasCc = !message.CcAddress.trimmed().isEmpty();
    if (hasCc && !IsValidEmailList(message.CcAddress))
        throw EMailError(QStringLiteral("Nieprawidłowy adres kopii wiadomości."));
    // A line break in the subject would end the header and start another one.
    if (HasControlCharacters(message.Subject))
        throw EMailError(
            QStringLiteral("Temat wiadomości nie może zawierać znaków końca wiersza ani innych znaków sterujących."));
    for (const QString& file : message.Attachments) {
        // Also refuses a folder, not just a missing path. The file can still vanish or be locked
        // before it is read, which is why opening it below has its own error.
        if (!QFileInfo(file).isFile())
            throw EMailError(Format("Brak pliku załącznika: %s", file));
    }

    const QString host = settings.Host.trimmed();
    // Encryption on the implicit TLS port, 465 by default, gives "smtps"; on another port such as
    // 587 it gives "smtp" with STARTTLS required. With UseSsl off the result is plain "smtp", even
    // on 465.
    const bool implicitTls = settings.UseSsl && settings.Port == FOptions.ImplicitTlsPort;
    const char* protocol = implicitTls ? "smtps" : "smtp";
    if (!CurlSpeaks(protocol))
        throw EMailError(Format("Wysyłka poczty niedostępna w tym systemie (biblioteka libcurl): brak obsługi protokołu %s.",
                                protocol));

    TPreparedMail mail;
    // Validate admitted only plain host names; a non-ASCII one goes in its IDNA form.
    const bool asciiName = std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 0x80; });
    // An ASCII name is used as it is, matching IsPlainHostName, which runs toAce only on non-ASCII
    // names.
    const QString asciiHost = asciiName ? host : QString::fromLatin1(QUrl::toAce(host));
    mail.Url = QString::fromLatin1(protocol) + QStringLiteral("://") + asciiHost + u':' + QString::number(settings.Port);
    mail.StartTls = settings.UseSsl && !implicitTls;
    mail.UserName = settings.UserName.trimmed();
    mail.Authenticate = !mail.UserName.isEmpty();
    // A password stored without a user name is not carried into the prepared mail, and no login is
    // attempted.
    if (mail.Authenticate)
        mail.Password = settings.Password;
    else
        mail.UserName.clear();

    const QString from = AsciiMailAddress(settings.FromAddress);
    mail.EnvelopeFrom = from;
    QSet<QString> seen;
    // Duplicates are found without regard to case and the first spelling is kept. An address in
    // both To and Cc therefore gets one RCPT TO, though both headers still show it.
    const auto addRecipient = [&](const QString& address) {
        if (!seen.contains(address.toLower())) {
            seen.insert(address.toLower());
            mail.Recipients << address;
        }
    };

    TMimeMessageParts parts;
    QString displayName = settings.FromName.trimmed();
    // A quote inside the name would clash with the quotes put around an ASCII display name.
    displayName.remove(u'"');
    parts.From = EncodeMailbox(displayName, from);
    for (const QString& a : SplitEmailList(message.ToAddress)) {
        const QString ascii = AsciiMailAddress(a);
        parts.To << ascii.toLatin1();
        addRecipient(ascii);
    }
    if (hasCc) {
        for (const QString& a : SplitEmailList(message.CcAddress)) {
            const QString ascii = AsciiMailAddress(a);
            parts.Cc << ascii.toLatin1();
            addRecipient(ascii);
        }
    }
    // Added to the envelope only, so the headers do not reveal the copy. If the sender is already
    // in To or Cc, nothing is added.
    if (settings.CopyToSelf)
        addRecipient(from);
    parts.Subject = message.Subject;
    parts.Body = message.Body;
    parts.Date = Clock::Now();
    // The part after the last '@' becomes the domain of the message id.
    parts.MessageId = NewMessageId(from.mid(from.lastIndexOf(u'@') + 1));
    for (const QString& file : message.Attachments) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EMailError(QStringLiteral("Nie udało się przygotować wiadomości: ")
                             + Format("nie można odczytać pliku załącznika %s (%s).", file, f.errorString()));
        // Only the bare name goes into the message, so the sender's folder structure is not
        // disclosed.
        const QString name = QFileInfo(file).fileName();
        parts.Attachments.append({name, MimeTypeForFileName(name), f.readAll()});
    }
    mail.Content = BuildMimeMessage(parts);
    return mail;
}

void TSmtpMailSender::Send(const TMailSettings& settings, const TMailMessage& message)
{
    TPreparedMail mail = BuildMessage(settings, message);
    const QString host = settings.Host.trimmed();

    GlobalInit();
    char errorBuffer[CURL_ERROR_SIZE] = {}; // outlives the handle that writes into it
    TCurlTransfer t;
    t.Handle = curl_easy_init();
    if (!t.Handle)
        throw EMailError(kSendFailed + QStringLiteral("nie można uruchomić biblioteki libcurl."));

    const QByteArray url = mail.Url.toLatin1();
    const QByteArray from = Envelope(mail.EnvelopeFrom);
    for (const QString& r : mail.Recipients) {
        // A failed append returns null and leaves the existing list intact. Assigning the result
        // straight to t.Recipients would lose that list, and the destructor could no longer free
        // it.
        curl_slist* next = curl_slist_append(t.Recipients, Envelope(r).constData()); // copies the text
        if (!next)
            throw std::bad_alloc();
        t.Recipients = next;
    }
    QByteArray userName = mail.UserName.toUtf8();
    QByteArray password = mail.Password.toUtf8();
    const QByteArray caFile = FOptions.CaFile.toLocal8Bit();
    TUpload upload{&mail.Content, 0};

    CURL* h = t.Handle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps the library from using signals for its timeouts, which would not work with sending
    // from several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(FOptions.ConnectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(FOptions.ResponseTimeoutSeconds));
    // Less than one byte per second for the whole response timeout ends the transfer. No limit is
    // set on the total time, so a large attachment on a slow line can finish as long as data keeps
    // moving.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(FOptions.ResponseTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the check of its
    // issuer above.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Sets the lowest version accepted; newer ones can still be negotiated.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // CURLUSESSL_ALL makes the transfer fail when the server lacks STARTTLS instead of going on
    // unencrypted. For "smtps" NONE is right, because the URL scheme already starts TLS.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(mail.StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (mail.Authenticate) {
        curl_easy_setopt(h, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, t.Recipients);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // Lets the library announce the message size, so a server that supports it can refuse an
    // oversized message before the content is sent.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(mail.Content.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadContent);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);

    const CURLcode code = curl_easy_perform(h);
    // The library keeps its own copies until cleanup; ours go at once.
    password.fill('\0');
    userName.fill('\0');
    mail.Password.fill(u'\0');
    if (code == CURLE_OK)
        return;
    const QString reason = FailureReason(code, errorBuffer, host, settings.Port);
    // Both branches give the reason; only failures that the user might cure in the settings also
    // get the advice to check them.
    if (IsSystemFailure(code))
        throw EMailError(kSendFailed + reason);
    throw EMailError(kSendFailed + reason + kCheckSettings);
}

IMailSenderPtr NewMailSender() { return CreateMailSender(ProgramMailAccountId); }

IMailSenderPtr CreateMailSender(int companyId)
{
    // The factory is copied under the lock and called after it is released. A factory that itself
    // calls SetMailSenderFactory or CreateMailSender would otherwise block on the same
    // non-recursive mutex.
    TMailSenderFactory factory;
    {
        std::lock_guard lock(GFactoryLock);
        factory = GFactory;
    }
    if (factory) {
        if (IMailSenderPtr sender = factory(companyId))
            return sender;
    }
    return std::make_shared<TSmtpMailSender>();
}

// Affects later calls of CreateMailSender only: senders already handed out keep working, and a
// call that has just copied the old factory may still use it.
void SetMailSenderFactory(TMailSenderFactory factory)
{
    std::lock_guard lock(GFactoryLock);
    GFactory = std::move(factory);
}

} // namespace vendaro
