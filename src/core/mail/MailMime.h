#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// The pieces of an Internet message (RFC 5322 with MIME) that the mail sender
// writes itself. Every line ends with CR LF; no line is longer than 78
// characters except where a caller's single word is longer.

// An address for the header and the SMTP envelope: trimmed, its domain in the
// ASCII (IDNA) form. Empty when the domain has none.
QString AsciiMailAddress(const QString& address);

// The value of an unstructured header (Subject): the text itself when it is
// short printable ASCII, else RFC 2047 encoded words ("=?UTF-8?B?...?=") of at
// most 75 characters, never splitting a character, folded with CR LF and a
// space. `nameLength` is the length of "Name: " before the value.
QByteArray EncodeHeaderText(const QString& text, int nameLength);

// A display name and its address for From, To or Cc: a quoted string for an
// ASCII name, encoded words for any other; the bare address without a name.
QByteArray EncodeMailbox(const QString& displayName, const QString& address);

// Quoted-printable (RFC 2045) of the UTF-8 text, its line breaks (CR LF, LF or
// CR) made CR LF, lines soft-broken at 76 characters, blanks at a line's end
// encoded. Ends with CR LF.
QByteArray EncodeQuotedPrintable(const QString& text);

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray EncodeBase64Lines(const QByteArray& data);

// RFC 5322 date: "Thu, 15 Oct 2026 09:05:00 +0200", English names, the value's
// own offset from UTC.
QByteArray MailDate(const QDateTime& value);

// "<32 random hex digits@domain>"; the domain in its ASCII form, or
// "localhost.invalid" when there is none.
QByteArray NewMessageId(const QString& domain);

// One attachment as it goes into the message.
struct TMimeAttachment {
    QString FileName;    // the name only, without a folder
    QByteArray MimeType; // e.g. "application/pdf"
    QByteArray Data;
};

// What a whole message holds; the sender fills it after its checks.
struct TMimeMessageParts {
    QByteArray From;        // encoded mailbox
    QList<QByteArray> To;   // encoded mailboxes
    QList<QByteArray> Cc;   // encoded mailboxes; no header when empty
    QString Subject;
    QString Body;           // plain text
    QDateTime Date;
    QByteArray MessageId;   // with its angle brackets
    QList<TMimeAttachment> Attachments;
};

// The whole message: headers, then a text/plain UTF-8 quoted-printable body, as
// multipart/mixed with base64 parts when there are attachments. There is no Bcc
// header: blind copies exist only in the envelope.
QByteArray BuildMimeMessage(const TMimeMessageParts& parts);

// The MIME type of a file by its name's extension; "application/octet-stream"
// when unknown.
QByteArray MimeTypeForFileName(const QString& fileName);

} // namespace vendaro
