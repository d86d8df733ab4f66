#pragma once
#include "core/mail/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

// A mail sender: sends one message synchronously and raises EMailError with a
// Polish message on any failure.
class IMailSender {
public:
    virtual ~IMailSender() = default;
    virtual void Send(const TMailSettings& settings, const TMailMessage& message) = 0;
};

using IMailSenderPtr = std::shared_ptr<IMailSender>;

// How the SMTP sender talks to the server. The defaults are the program's;
// tests point CaFile at the certificate of their local server.
struct TSmtpTransportOptions {
    int ConnectTimeoutSeconds = 30;   // connection, TLS handshake and greeting
    int ResponseTimeoutSeconds = 60;  // no byte moving for this long ends the transfer
    QString CaFile;                   // trusted certificates (PEM); empty: the system's
    int ImplicitTlsPort = 465;        // with UseSsl this port speaks TLS from the start
};

// Everything that goes to the server for one message.
struct TPreparedMail {
    QString Url;                // "smtp://host:port" or "smtps://host:port"
    bool StartTls = false;      // STARTTLS required before anything else is sent
    bool Authenticate = false;  // log in with UserName and Password
    QString UserName;
    QString Password;
    QString EnvelopeFrom;       // MAIL FROM
    QStringList Recipients;     // RCPT TO: To, Cc, then the blind copy; no duplicates
    QByteArray Content;         // the Internet message, CR LF line ends
};

// Sends plain-text mail over SMTP with libcurl: STARTTLS, or TLS from the start
// on port 465, the server's certificate and name always verified. It holds no
// state besides its options, so one instance serves any number of messages on
// any thread.
class TSmtpMailSender : public IMailSender {
public:
    explicit TSmtpMailSender(TSmtpTransportOptions options = {});

    // Checks everything and prepares the message without sending it.
    TPreparedMail BuildMessage(const TMailSettings& settings, const TMailMessage& message) const;
    // BuildMessage, then one SMTP transaction. Nothing is retried or logged.
    void Send(const TMailSettings& settings, const TMailMessage& message) override;

    const TSmtpTransportOptions& Options() const { return FOptions; }

private:
    TSmtpTransportOptions FOptions;
};

// The program's mail sender: the installed factory's (asked for the program
// account) when there is one, else a new TSmtpMailSender.
IMailSenderPtr NewMailSender();
// The sender through which a module sends a company's mail: the installed
// factory's when there is one, else a new TSmtpMailSender.
IMailSenderPtr CreateMailSender(int companyId);

// An optional factory of senders, installed at start by the program (or by a
// test) and cleared with an empty function. It may raise EMailError to refuse
// mail for an account; a nullptr answer falls back to the SMTP sender.
using TMailSenderFactory = std::function<IMailSenderPtr(int companyId)>;
void SetMailSenderFactory(TMailSenderFactory factory);

} // namespace vendaro
