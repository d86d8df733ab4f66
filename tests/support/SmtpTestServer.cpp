/*
 * Runs a small SMTP server on the loopback address in its own thread, and parses received mail for
 * the tests to inspect. The constructor prepares TLS if asked, binds a port and starts the thread
 * last; the thread accepts one client at a time and lets a TSession answer its commands. Sessions
 * hand over commands and finished messages through RecordCommand and Record, and the test thread
 * gets copies through Commands and Messages, with FLock guarding both lists. TMimeMail::Parse then
 * splits the raw data into parts, whose headers and bodies are decoded only on request; malformed
 * input found on the way raises std::runtime_error.
 */
#include "support/SmtpTestServer.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vendaro::test {

namespace {

constexpr int kIdleSeconds = 20; // a silent client is dropped after this

std::runtime_error Failure(const char* what)
{
    // ERR_get_error takes the oldest entry off the thread's OpenSSL queue. With an empty queue the
    // message is just the prefix and the given text.
    unsigned long e = ERR_get_error();
    char text[256] = {};
    if (e)
        ERR_error_string_n(e, text, sizeof text);
    return std::runtime_error(std::string("SMTP test server: ") + what + (e ? std::string(": ") + text : ""));
}

QString Between(const QByteArray& line, char open, char close)
{
    const qsizetype a = line.indexOf(open);
    const qsizetype b = line.indexOf(close, a + 1);
    if (a < 0 || b < 0)
        return {};
    return QString::fromUtf8(line.mid(a + 1, b - a - 1));
}

} // namespace

// The certificate, its key and the server context of TLS connections.
struct TSmtpTestServer::TTls {
    EVP_PKEY* Key = nullptr;
    X509* Certificate = nullptr;
    SSL_CTX* Context = nullptr;

    // The free functions accept null, so a Create that threw halfway is cleaned up too. The
    // context holds its own references to the certificate and key, so releasing all three here is
    // balanced.
    ~TTls()
    {
        SSL_CTX_free(Context);
        X509_free(Certificate);
        EVP_PKEY_free(Key);
    }

    // The value is in openssl configuration syntax. The certificate is passed as both issuer and
    // subject because it signs itself. X509_add_ext stores a copy, which is why the extension is
    // freed here.
    void AddExtension(int nid, const char* value)
    {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, Certificate, Certificate, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext)
            throw Failure("certificate extension");
        X509_add_ext(Certificate, ext, -1);
        X509_EXTENSION_free(ext);
    }

    // A self-signed P-256 certificate for 127.0.0.1 valid for a day.
    void Create(const QString& pemFile)
    {
        Key = EVP_EC_gen("P-256");
        Certificate = X509_new();
        if (!Key || !Certificate)
            throw Failure("key");
        // The version field counts from zero, so 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(Certificate, 2);
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // With the top bit cleared the serial fits in 63 bits, and its DER form needs no extra
        // leading zero byte to stay positive.
        serial[0] &= 0x7F;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(Certificate));
        BN_free(bn);
        // A start one hour in the past keeps a small clock difference from making the certificate
        // "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(Certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Certificate), 86400);
        X509_set_pubkey(Certificate, Key);
        X509_NAME* name = X509_get_subject_name(Certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(Certificate, name);
        AddExtension(NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(NID_key_usage, "critical,digitalSignature,keyCertSign");
        // "hash" is computed from the certificate's public key, so X509_set_pubkey has to come
        // before this.
        AddExtension(NID_subject_key_identifier, "hash");
        AddExtension(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // The signature covers every field set above; a change to the certificate after this point
        // would make it invalid.
        if (!X509_sign(Certificate, Key, EVP_sha256()))
            throw Failure("signature");

        // Only the certificate goes to the file, for clients to load as their trusted CA. The
        // private key stays in memory.
        BIO* bio = BIO_new_file(pemFile.toLocal8Bit().constData(), "w");
        if (!bio || !PEM_write_bio_X509(bio, Certificate)) {
            BIO_free(bio);
            throw Failure("certificate file");
        }
        BIO_free(bio);

        Context = SSL_CTX_new(TLS_server_method());
        if (!Context || !SSL_CTX_use_certificate(Context, Certificate) || !SSL_CTX_use_PrivateKey(Context, Key))
            throw Failure("TLS context");
    }
};

// One client connection, served on the server's thread.
class TSmtpTestServer::TSession {
public:
    TSession(TSmtpTestServer& server, int fd) : S(server), Fd(fd) {}
    // Run of the server creates the session as a temporary, so this runs before it closes the
    // descriptor, and SSL_shutdown can still send its closing alert. The session itself does not
    // close Fd.
    ~TSession()
    {
        if (Ssl) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
    }

    void Run()
    {
        if (S.FOptions.Security == TSmtpSecurity::Implicit && !StartTls())
            return;
        Reply("220 127.0.0.1 ESMTP test server");
        QByteArray line;
        while (ReadLine(line)) {
            S.RecordCommand(QString::fromUtf8(line));
            const qsizetype space = line.indexOf(' ');
            const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
            const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
            if (verb == "EHLO") {
                ResetTransaction();
                Message.Helo = QString::fromUtf8(arg);
                Reply("250-127.0.0.1 hello " + arg);
                // Offered only while the connection is still plain; the EHLO that a client repeats
                // after the handshake no longer lists it.
                if (S.FOptions.Security == TSmtpSecurity::StartTls && !Ssl)
                    Reply("250-STARTTLS");
                if (!S.FOptions.UserName.isEmpty())
                    Reply("250-AUTH " + S.FOptions.AuthMechanisms.join(u' ').toLatin1());
                // "250-" announces further lines and "250 " ends the reply, so this line must stay
                // last; a client would otherwise keep waiting.
                Reply("250 8BITMIME");
            } else if (verb == "HELO") {
                ResetTransaction();
                Message.Helo = QString::fromUtf8(arg);
                Reply("250 127.0.0.1");
            } else if (verb == "STARTTLS") {
                if (S.FOptions.Security != TSmtpSecurity::StartTls || Ssl) {
                    Reply("502 5.5.1 STARTTLS not offered");
                    continue;
                }
                Reply("220 2.0.0 Ready to start TLS");
                if (!StartTls())
                    return;
                // Nothing said before the handshake counts afterwards.
                Message = TSmtpReceivedMessage();
                // The assignment above also cleared the flag that StartTls had set, so it is set
                // again here.
                Message.Tls = true;
                Authenticated = false;
            } else if (verb == "AUTH") {
                // False means that the client is gone. Refused credentials return true, and the
                // client may try again on the same connection.
                if (!Authenticate(arg))
                    return;
            } else if (verb == "MAIL") {
                if (!S.FOptions.UserName.isEmpty() && !Authenticated) {
                    Reply("530 5.7.0 Authentication required");
                    continue;
                }
                ResetTransaction();
                Message.MailFrom = Between(arg, '<', '>');
                // A separate flag is needed because "MAIL FROM:<>" is a valid sender that leaves
                // MailFrom empty.
                HasSender = true;
                Reply("250 2.1.0 Ok");
            } else if (verb == "RCPT") {
                if (!HasSender) {
                    Reply("503 5.5.1 Need MAIL first");
                    continue;
                }
                const QString to = Between(arg, '<', '>');
                // A refused address is not recorded, but the transaction goes on with the others.
                // If every recipient is refused, DATA gets the 503 below.
                if (S.FOptions.RejectedRecipients.contains(to, Qt::CaseInsensitive)) {
                    Reply("550 5.1.1 Recipient address rejected");
                    continue;
                }
                Message.Recipients << to;
                Reply("250 2.1.5 Ok");
            } else if (verb == "DATA") {
                if (Message.Recipients.isEmpty()) {
                    Reply("503 5.5.1 Need RCPT first");
                    continue;
                }
                Reply("354 End data with <CR><LF>.<CR><LF>");
                if (!ReadData())
                    return;
                // Recorded before the reply, so a test whose client has seen the final 250 finds
                // the mail in Messages() without waiting. The call passes a copy, and Message
                // lives on for the next mail.
                S.Record(Message);
                Reply("250 2.0.0 Ok: queued");
                ResetTransaction();
            } else if (verb == "RSET") {
                ResetTransaction();
                Reply("250 2.0.0 Ok");
            } else if (verb == "NOOP") {
                Reply("250 2.0.0 Ok");
            } else if (verb == "QUIT") {
                Reply("221 2.0.0 Bye");
                return;
            } else {
                Reply("502 5.5.2 Command not recognized");
            }
        }
    }

private:
    // Clears only what belongs to one mail. Helo, Tls and the login fields stay, so a second mail
    // on the same connection is recorded with them as well.
    void ResetTransaction()
    {
        Message.MailFrom.clear();
        Message.Recipients.clear();
        Message.Data.clear();
        HasSender = false;
    }

    bool StartTls()
    {
        // Bytes received before the handshake are dropped, so commands sent in plain text right
        // behind STARTTLS are not carried out as if they had come through TLS.
        Buffer.clear();
        Ssl = SSL_new(S.FTls->Context);
        SSL_set_fd(Ssl, Fd);
        if (SSL_accept(Ssl) != 1) {
            ERR_clear_error();
            return false;
        }
        Message.Tls = true;
        return true;
    }

    // Handles PLAIN and LOGIN, with the first response either on the AUTH line or sent after a 334
    // prompt. Response lines are recorded as commands too, in the form in which they arrived. The
    // result is false only when the connection ends in the middle of the exchange.
    bool Authenticate(const QByteArray& arg)
    {
        const QList<QByteArray> words = arg.split(' ');
        const QByteArray mechanism = words.value(0).toUpper();
        if (S.FOptions.UserName.isEmpty() || !S.FOptions.AuthMechanisms.contains(QString::fromLatin1(mechanism))) {
            Reply("504 5.5.4 Unrecognized authentication type");
            return true;
        }
        QByteArray user;
        QByteArray password;
        if (mechanism == "PLAIN") {
            QByteArray response = words.value(1);
            if (response.isEmpty()) {
                Reply("334 ");
                if (!ReadLine(response))
                    return false;
                S.RecordCommand(QString::fromUtf8(response));
            }
            // The decoded response has three fields separated by zero bytes: authorization
            // identity, user and password. With the first one empty, the user "jan" is still at
            // index 1. The value() calls give empty arrays when fields are missing, so a short
            // response simply fails the comparison.
            const QList<QByteArray> fields = QByteArray::fromBase64(response).split('\0');
            user = fields.value(1);
            password = fields.value(2);
        } else if (mechanism == "LOGIN") {
            // LOGIN sends user and password as two base64 lines. The user may already be on the
            // AUTH line; the password is always prompted for.
            QByteArray u = words.value(1);
            if (u.isEmpty()) {
                Reply("334 VXNlcm5hbWU6");
                if (!ReadLine(u))
                    return false;
                S.RecordCommand(QString::fromUtf8(u));
            }
            Reply("334 UGFzc3dvcmQ6");
            QByteArray p;
            if (!ReadLine(p))
                return false;
            S.RecordCommand(QString::fromUtf8(p));
            user = QByteArray::fromBase64(u);
            password = QByteArray::fromBase64(p);
        } else {
            // Reached when the options list a mechanism other than these two: the server then
            // advertises it but refuses its use.
            Reply("504 5.5.4 Unrecognized authentication type");
            return true;
        }
        Message.AuthMechanism = QString::fromLatin1(mechanism);
        Message.AuthUser = QString::fromUtf8(user);
        Message.AuthPassword = QString::fromUtf8(password);
        Authenticated = !S.FOptions.UserName.isEmpty() && Message.AuthUser == S.FOptions.UserName
                        && Message.AuthPassword == S.FOptions.Password;
        Reply(Authenticated ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication credentials invalid");
        return true;
    }

    // Collects lines up to a lone "." and undoes dot-stuffing: "..abc" on the wire is stored as
    // ".abc". Each line is stored with CRLF, even if it arrived with a bare LF. False means that
    // the connection ended first, and then nothing is recorded.
    bool ReadData()
    {
        QByteArray line;
        while (ReadLine(line)) {
            if (line == ".")
                return true;
            if (line.startsWith('.'))
                line.remove(0, 1);
            Message.Data += line + "\r\n";
        }
        return false;
    }

    // Takes one line without its ending and leaves the rest for the next call. With "NOOP\r\nQU"
    // in Buffer it returns "NOOP" and keeps "QU" until more bytes arrive, so pipelined commands
    // are served in order.
    bool ReadLine(QByteArray& line)
    {
        for (;;) {
            const qsizetype end = Buffer.indexOf('\n');
            if (end >= 0) {
                line = Buffer.left(end);
                if (line.endsWith('\r'))
                    line.chop(1);
                Buffer.remove(0, end + 1);
                return true;
            }
            if (!ReadMore())
                return false;
        }
    }

    bool ReadMore()
    {
        // Bytes already decrypted inside the SSL object do not make the socket readable, so
        // polling for them could wait in vain; they are read at once.
        if (!(Ssl && SSL_pending(Ssl) > 0)) {
            // The time limit starts anew with each wait, so it bounds silence and not the length
            // of a session. Polling in steps of 100 ms lets FStop take effect quickly.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kIdleSeconds);
            for (;;) {
                if (S.FStop || std::chrono::steady_clock::now() > deadline)
                    return false;
                pollfd p{Fd, POLLIN, 0};
                const int r = poll(&p, 1, 100);
                if (r > 0)
                    break;
                if (r < 0 && errno != EINTR)
                    return false;
            }
        }
        char chunk[4096];
        const int n = Ssl ? SSL_read(Ssl, chunk, sizeof chunk) : int(recv(Fd, chunk, sizeof chunk, 0));
        // End of stream, error and timeout are treated alike: each one ends the session.
        if (n <= 0)
            return false;
        Buffer.append(chunk, n);
        return true;
    }

    void Reply(const QByteArray& text)
    {
        const QByteArray line = text + "\r\n";
        if (Ssl)
            SSL_write(Ssl, line.constData(), int(line.size()));
        else
            send(Fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    }

    TSmtpTestServer& S;
    int Fd;
    SSL* Ssl = nullptr;
    // Received bytes not yet taken as lines; it can hold part of a line or several lines.
    QByteArray Buffer;
    TSmtpReceivedMessage Message;
    bool Authenticated = false;
    bool HasSender = false;
};

TSmtpTestServer::TSmtpTestServer(TSmtpTestServerOptions options) : FOptions(std::move(options))
{
    if (FOptions.Security != TSmtpSecurity::None) {
        FTls = std::make_unique<TTls>();
        FCaFile = FDir.filePath(QStringLiteral("smtp-test-server.pem"));
        FTls->Create(FCaFile);
    }
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        throw std::runtime_error("SMTP test server: socket");
    const int yes = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // the system picks a free port
    socklen_t length = sizeof address;
    if (bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(FListen, 8) != 0
        || getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // here.
        close(FListen);
        throw std::runtime_error("SMTP test server: cannot listen on 127.0.0.1");
    }
    // Binding to port 0 left the choice to the system; getsockname has written the chosen port
    // into address.
    FPort = ntohs(address.sin_port);
    // Started last, because Run uses the listening socket, the options and the TLS context from
    // its first connection on.
    FThread = std::thread([this] { Run(); });
}

// The order matters: the thread uses FListen until it has been joined, so the socket is closed
// only after that.
TSmtpTestServer::~TSmtpTestServer()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    close(FListen);
}

void TSmtpTestServer::Run()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++FConnections;
        // These limits cover blocking calls outside the poll loop of ReadMore, such as the
        // handshake and replies. Without them a stalled client could hold the thread, and with it
        // the join in the destructor.
        const timeval timeout{kIdleSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (FOptions.Silent) {
            // Hold the connection without a word until the client gives up.
            char sink[256];
            while (!FStop) {
                pollfd c{fd, POLLIN, 0};
                // Input is read and thrown away, or poll would keep reporting the same bytes. A
                // result of 0 from recv means that the client has closed.
                if (poll(&c, 1, 100) > 0 && recv(fd, sink, sizeof sink, 0) <= 0)
                    break;
            }
        } else {
            TSession(*this, fd).Run();
        }
        close(fd);
    }
}

void TSmtpTestServer::Record(TSmtpReceivedMessage message)
{
    std::lock_guard lock(FLock);
    FMessages.push_back(std::move(message));
}

void TSmtpTestServer::RecordCommand(const QString& line)
{
    std::lock_guard lock(FLock);
    FCommands << line;
}

// Returns a copy made under the lock, so the caller can go through it while the server thread adds
// more.
std::vector<TSmtpReceivedMessage> TSmtpTestServer::Messages() const
{
    std::lock_guard lock(FLock);
    return FMessages;
}

QStringList TSmtpTestServer::Commands() const
{
    std::lock_guard lock(FLock);
    return FCommands;
}

// --- reading messages ---

namespace {

// "=C5=82" becomes the two bytes C5 82, and "a=\r\nb" becomes "ab". An escape that cannot be read
// as a hexadecimal number raises instead of passing through, so that an encoder's mistake shows up
// in the test.
QByteArray DecodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (in.mid(i + 1, 2) == "\r\n") {
            i += 2; // soft line break
            continue;
        }
        if (in.mid(i + 1, 1) == "\n") {
            i += 1;
            continue;
        }
        bool ok = false;
        const int value = in.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            throw std::runtime_error("bad quoted-printable escape");
        out += char(value);
        i += 2;
    }
    return out;
}

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray c = charset.toLower();
    if (c == "utf-8" || c == "utf8" || c == "us-ascii")
        return QString::fromUtf8(bytes);
    if (c == "iso-8859-1")
        return QString::fromLatin1(bytes);
    throw std::runtime_error("unknown charset " + c.toStdString());
}

// Splits "head\r\n\r\nbody" and unfolds the header lines.
void ParsePart(const QByteArray& data, TMimePart& part)
{
    qsizetype split = data.indexOf("\r\n\r\n");
    qsizetype bodyStart = split + 4;
    // Without any blank line between header and body, the data is accepted only if it starts with
    // a line break, meaning an empty header: "\r\nabc" has the body "abc".
    if (split < 0) {
        if (!data.startsWith("\r\n"))
            throw std::runtime_error("no blank line after the header");
        split = 0;
        bodyStart = 2;
    }
    const QByteArray head = data.left(split);
    part.Body = data.mid(bodyStart);
    QList<QByteArray> lines;
    for (const QByteArray& line : head.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        // A line starting with a blank continues the one before it. Its blank is kept, so
        // "Subject: a\r\n b" becomes "Subject: a b".
        if (!l.isEmpty() && (l[0] == ' ' || l[0] == '\t') && !lines.isEmpty())
            lines.last() += l;
        else if (!l.isEmpty())
            lines << l;
    }
    for (const QByteArray& l : lines) {
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0)
            throw std::runtime_error("header line without a name: " + l.toStdString());
        part.Headers.append({QString::fromLatin1(l.left(colon)), l.mid(colon + 1).trimmed()});
    }
}

} // namespace

// Turns words of the form =?charset?B or Q?payload?= into text and keeps the rest as Latin-1. For
// "=?utf-8?Q?a_b?= =?utf-8?Q?c?=" the words give "a b" and "c", the blank between them is dropped,
// and the result is "a bc". Each word is decoded by itself, so a multi-byte character must not be
// split across two words.
QString DecodeEncodedWords(const QByteArray& value)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)"));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = text.mid(pos, m.capturedStart() - pos);
        // Blanks between two encoded words are not part of the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        const QByteArray charset = m.captured(1).toLatin1();
        const QByteArray payload = m.captured(3).toLatin1();
        QByteArray bytes;
        if (m.captured(2).toUpper() == u"B") {
            const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw std::runtime_error("bad base64 in an encoded word");
            bytes = *decoded;
        } else {
            QByteArray q = payload;
            // In Q encoding "_" stands for a space. It is replaced before the escapes are decoded,
            // so that a real underscore written as "=5F" survives.
            q.replace('_', ' ');
            bytes = DecodeQuotedPrintable(q);
        }
        out += DecodeCharset(bytes, charset);
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    out += text.mid(pos);
    return out;
}

// The first header with the name wins, whatever its letter case. A missing header and an empty one
// both give an empty result; Has tells them apart.
QByteArray TMimePart::Raw(const QString& name) const
{
    for (const auto& [n, v] : Headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

bool TMimePart::Has(const QString& name) const
{
    for (const auto& h : Headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString TMimePart::Decoded(const QString& name) const { return DecodeEncodedWords(Raw(name)); }

// Finds a parameter after the main value of a header: for attachment; filename="a;b.pdf" and
// "filename" it returns "a;b.pdf". The plain and the extended "filename*" form both match, and the
// one that stands first in the header is returned. A missing parameter gives a null string.
QString TMimePart::Parameter(const QString& header, const QString& parameter) const
{
    const QByteArray value = Raw(header);
    // Split at ";" outside quoted strings.
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // An escaped pair is copied whole, so that \" inside a quoted string does not end it. The
        // backslashes are removed later, once the parameter has been found.
        if (c == '\\' && quoted && i + 1 < value.size()) {
            current += c;
            current += value[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    items << current.trimmed();
    for (const QByteArray& item : items.mid(1)) {
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            continue;
        const QString name = QString::fromLatin1(item.left(eq)).trimmed();
        QByteArray v = item.mid(eq + 1).trimmed();
        // The extended form is charset'language'text with percent escapes: utf-8''a%20b gives "a
        // b". The language between the quotes is skipped.
        if (name.compare(parameter + u'*', Qt::CaseInsensitive) == 0) {
            const qsizetype first = v.indexOf('\'');
            const qsizetype second = v.indexOf('\'', first + 1);
            if (first < 0 || second < 0)
                throw std::runtime_error("bad extended parameter");
            return DecodeCharset(QByteArray::fromPercentEncoding(v.mid(second + 1)), v.left(first));
        }
        if (name.compare(parameter, Qt::CaseInsensitive) == 0) {
            if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2) {
                v = v.mid(1, v.size() - 2);
                QByteArray unescaped;
                for (qsizetype i = 0; i < v.size(); ++i) {
                    if (v[i] == '\\' && i + 1 < v.size())
                        ++i;
                    unescaped += v[i];
                }
                v = unescaped;
            }
            return DecodeEncodedWords(v);
        }
    }
    return {};
}

QByteArray TMimePart::DecodedBody() const
{
    const QByteArray encoding = Raw(QStringLiteral("Content-Transfer-Encoding")).toLower();
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(Body);
    if (encoding == "base64") {
        // The strict decoding below refuses characters outside the base64 alphabet, so the line
        // breaks of the wrapped body are taken out first.
        QByteArray compact = Body;
        compact.replace("\r\n", "");
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("bad base64 body");
        return *decoded;
    }
    return Body;
}

// Splits one level of multipart: a nested multipart stays undivided in the Body of its part. Mail
// of another type keeps its text in Top and has no Parts.
TMimeMail TMimeMail::Parse(const QByteArray& data)
{
    TMimeMail mail;
    ParsePart(data, mail.Top);
    const QString boundary = mail.Top.Parameter(QStringLiteral("Content-Type"), QStringLiteral("boundary"));
    if (!mail.Top.Raw(QStringLiteral("Content-Type")).toLower().startsWith("multipart/")) {
        // The line break before the end of the data ends the last line; it is
        // not part of the text.
        if (mail.Top.Body.endsWith("\r\n"))
            mail.Top.Body.chop(2);
        return mail;
    }
    if (boundary.isEmpty())
        throw std::runtime_error("multipart without a boundary");
    const QByteArray delimiter = "--" + boundary.toLatin1();
    // The added line break lets a boundary on the very first body line match the same
    // "\r\n--boundary" search as the later ones.
    const QByteArray body = "\r\n" + mail.Top.Body;
    qsizetype pos = body.indexOf("\r\n" + delimiter);
    if (pos < 0)
        throw std::runtime_error("no first boundary");
    for (;;) {
        const qsizetype start = pos + 2 + delimiter.size();
        if (body.mid(start, 2) == "--")
            break; // the closing delimiter
        const qsizetype lineEnd = body.indexOf("\r\n", start);
        const qsizetype next = body.indexOf("\r\n" + delimiter, lineEnd);
        if (lineEnd < 0 || next < 0)
            throw std::runtime_error("unterminated part");
        TMimePart part;
        // The part runs from the line after its delimiter up to the line break before the next
        // one. That break belongs to the delimiter, so it is not included in the part's body.
        ParsePart(body.mid(lineEnd + 2, next - lineEnd - 2), part);
        mail.Parts << part;
        pos = next;
    }
    return mail;
}

// Mail without parts gives its decoded body whatever the content type; multipart mail gives the
// first text/plain part, or a null string if there is none.
QString TMimeMail::Text() const
{
    if (Parts.isEmpty())
        return QString::fromUtf8(Top.DecodedBody());
    for (const TMimePart& p : Parts) {
        if (p.Raw(QStringLiteral("Content-Type")).toLower().startsWith("text/plain"))
            return QString::fromUtf8(p.DecodedBody());
    }
    return {};
}

// Only parts marked "attachment" count, in the order of the mail; inline parts and those without a
// Content-Disposition are left out.
QList<TMimePart> TMimeMail::Attachments() const
{
    QList<TMimePart> result;
    for (const TMimePart& p : Parts) {
        if (p.Raw(QStringLiteral("Content-Disposition")).toLower().startsWith("attachment"))
            result << p;
    }
    return result;
}

} // namespace vendaro::test
