#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vendaro::test {

// How the server protects its connections.
enum class TSmtpSecurity {
    None,     // plain text only
    StartTls, // offers STARTTLS after EHLO
    Implicit, // TLS from the first byte (as on port 465)
};

struct TSmtpTestServerOptions {
    TSmtpSecurity Security = TSmtpSecurity::None;
    // When UserName is set, AUTH is offered and MAIL FROM is refused until a
    // client logged in with these.
    QString UserName;
    QString Password;
    // The login mechanisms offered, of "PLAIN" and "LOGIN".
    QStringList AuthMechanisms = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    // RCPT TO these addresses (compared without case) is answered 550.
    QStringList RejectedRecipients;
    // Accepts connections but never greets: a client runs into its time-out.
    bool Silent = false;
};

// One message the server accepted.
struct TSmtpReceivedMessage {
    QString Helo;            // the EHLO or HELO argument
    bool Tls = false;        // the message came over TLS
    QString AuthMechanism;   // "PLAIN", "LOGIN", or empty without a login
    QString AuthUser;
    QString AuthPassword;
    QString MailFrom;        // the address between the angle brackets
    QStringList Recipients;  // likewise, in order
    QByteArray Data;         // the message with dots unstuffed, CR LF kept, without the final "."
};

// A small SMTP server on 127.0.0.1 and a free port, for tests. It serves one
// connection at a time on its own thread and records what it accepts. With TLS
// it uses a self-signed certificate for 127.0.0.1 made at start; CaFile() is
// that certificate, for the client to trust.
class TSmtpTestServer {
public:
    explicit TSmtpTestServer(TSmtpTestServerOptions options = {});
    ~TSmtpTestServer();
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    int Port() const { return FPort; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    // The certificate in PEM; empty without TLS.
    QString CaFile() const { return FCaFile; }

    std::vector<TSmtpReceivedMessage> Messages() const;
    // Every command line received, in order, over all connections (AUTH
    // continuation lines included, message data not).
    QStringList Commands() const;
    // How many connections were accepted.
    int Connections() const { return FConnections; }

private:
    struct TTls;
    class TSession;

    void Run();
    void Record(TSmtpReceivedMessage message);
    void RecordCommand(const QString& line);

    TSmtpTestServerOptions FOptions;
    int FListen = -1;
    int FPort = 0;
    QTemporaryDir FDir;
    QString FCaFile;
    std::unique_ptr<TTls> FTls;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    mutable std::mutex FLock;
    std::vector<TSmtpReceivedMessage> FMessages;
    QStringList FCommands;
    std::thread FThread;
};

// --- reading a received message, for checks ---

struct TMimePart {
    QList<QPair<QString, QByteArray>> Headers; // name and raw value, unfolded
    QByteArray Body;                           // as received, before transfer decoding

    // The raw value of the first header of that name (case ignored); empty when none.
    QByteArray Raw(const QString& name) const;
    bool Has(const QString& name) const;
    // The value with RFC 2047 encoded words decoded.
    QString Decoded(const QString& name) const;
    // A parameter of a header ("boundary", "filename", ...), RFC 2231 and
    // encoded words decoded; empty when absent.
    QString Parameter(const QString& header, const QString& parameter) const;
    // The body after its Content-Transfer-Encoding (quoted-printable, base64, 7bit).
    QByteArray DecodedBody() const;
};

// One message as a mail program would read it.
struct TMimeMail {
    TMimePart Top;
    QList<TMimePart> Parts; // the parts of a multipart message; empty otherwise

    // Splits `data`; raises std::runtime_error when it is not a message.
    static TMimeMail Parse(const QByteArray& data);
    // The text/plain part decoded as UTF-8 (the top part when not multipart).
    QString Text() const;
    // The parts with a Content-Disposition of attachment.
    QList<TMimePart> Attachments() const;
};

// RFC 2047 decoding of one header value (B and Q encodings, UTF-8 and ISO-8859-1).
QString DecodeEncodedWords(const QByteArray& value);

} // namespace vendaro::test
