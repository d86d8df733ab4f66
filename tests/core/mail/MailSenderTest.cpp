/*
 * Tests building and sending of mail at three levels: the MIME helpers alone, the TPreparedMail
 * that BuildMessage returns, and real delivery to a local SMTP test server. LocalSettings and
 * TrustServer take host, port and certificate from a running server, so the server has to be
 * created first and outlive the sending. What arrives is read back through Messages and Commands
 * and parsed with TMimeMail. The clock and the sender factory are process-wide, and the MailSender
 * fixture resets both after its tests.
 */
#include "base/Clock.h"
#include "core/mail/MailMime.h"
#include "core/mail/MailSender.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TMimeMail;
using vendaro::test::TSmtpSecurity;
using vendaro::test::TSmtpTestServer;
using vendaro::test::TSmtpTestServerOptions;

namespace {

// A failed delivery reads as this text, then a reason, then kCheckSettings. Messages from the
// checks made before sending carry neither part.
const QString kSendFailed = QStringLiteral("Nie udało się wysłać wiadomości: ");
const QString kCheckSettings =
    QStringLiteral(" Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło).");

// Settings for the test server: plain text, no login.
TMailSettings LocalSettings(const TSmtpTestServer& server)
{
    TMailSettings s;
    s.Host = server.Host();
    s.Port = server.Port();
    s.UseSsl = false;
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    s.FromName = QStringLiteral("Biuro Rachunkowe Łąka");
    return s;
}

// Its recipient is the address that the "recipient refused" case tells the test server to reject;
// change both together.
TMailMessage SimpleMessage()
{
    TMailMessage m;
    m.ToAddress = QStringLiteral("klient@odbiorca.pl");
    m.Subject = QStringLiteral("Faktura");
    m.Body = QStringLiteral("Dzień dobry");
    return m;
}

// Makes the test server's own certificate authority known to the client. Without it, a TLS
// connection to that server ends in the "certificate not trusted" failure.
TSmtpTransportOptions TrustServer(const TSmtpTestServer& server)
{
    TSmtpTransportOptions o;
    o.CaFile = server.CaFile();
    return o;
}

// The message text of the EMailError that `send` raises; fails the test when none.
template <typename TSend>
QString ErrorOf(TSend send)
{
    // Only EMailError is caught; another exception type goes on to GoogleTest and fails the test
    // there.
    try {
        send();
    } catch (const EMailError& e) {
        return e.Message();
    }
    // ADD_FAILURE records the failure and carries on, which a function with a return value needs,
    // since the ASSERT macros can only be used in void functions. The caller then compares an
    // empty text.
    ADD_FAILURE() << "no EMailError";
    return {};
}

// The header block of a prepared message.
QString Headers(const QByteArray& content)
{
    // The + 2 keeps the line end of the last header, so a search for "\r\nName: value\r\n" finds
    // that one as well. For "A: 1\r\n\r\nbody" the index is 4 and the result is "A: 1\r\n". The
    // first header has no line end before it and needs startsWith.
    return QString::fromLatin1(content.left(content.indexOf("\r\n\r\n") + 2));
}

// TearDown also runs after a failed ASSERT, so a fixed clock or a replaced factory does not reach
// the next test.
class MailSender : public ::testing::Test {
protected:
    void TearDown() override
    {
        Clock::Reset();
        // An empty function brings back the default sender. The factory set in a test may hold
        // references to that test's local variables, so it must not stay in place.
        SetMailSenderFactory({});
    }
    test::TTempDir Dir;
};

} // namespace

// --- checks before anything is sent ---

TEST_F(MailSender, ChecksComeFirstWithTheirMessages)
{
    const QString missing = Dir.File(QStringLiteral("brak.pdf"));
    // A folder with the name of a PDF, so a check that looked only at the name or at mere
    // existence would let it through.
    QDir(Dir.Path()).mkdir(QStringLiteral("folder.pdf"));
    const QString folder = Dir.File(QStringLiteral("folder.pdf"));
    QFile present(Dir.File(QStringLiteral("jest.pdf")));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("%PDF-1.4");
    // Closed before use, so the written bytes are on disk and not in the file's buffer.
    present.close();

    struct TCase {
        const char* Why;
        std::function<void(TMailSettings&, TMailMessage&)> Change;
        QString Message;
    };
    // Covers the order of the checks as well as their texts: settings, recipient, copy, subject,
    // attachments. Where a case spoils two things, only the message of the earlier check is
    // expected.
    const std::vector<TCase> cases = {
        {"settings first", [](TMailSettings& s, TMailMessage& m) {
             // Port and recipient are both wrong here, and the port message must win.
             s.Port = 0;
             m.ToAddress.clear();
         },
         QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).")},
        {"no recipient", [](TMailSettings&, TMailMessage& m) { m.ToAddress = QStringLiteral(" ; , "); },
         QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy.")},
        {"recipient with a header after a line break",
         [](TMailSettings&, TMailMessage& m) { m.ToAddress = QStringLiteral("a@b.pl\r\nBcc: obcy@zly.pl"); },
         QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy.")},
        {"one bad recipient in a list",
         [](TMailSettings&, TMailMessage& m) { m.ToAddress = QStringLiteral("a@b.pl; zly@adres"); },
         QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy.")},
        {"bad copy", [](TMailSettings&, TMailMessage& m) { m.CcAddress = QStringLiteral("kopia@"); },
         QStringLiteral("Nieprawidłowy adres kopii wiadomości.")},
        {"copy of separators only", [](TMailSettings&, TMailMessage& m) { m.CcAddress = QStringLiteral(" ;"); },
         QStringLiteral("Nieprawidłowy adres kopii wiadomości.")},
        {"subject with a header after a line break",
         [](TMailSettings&, TMailMessage& m) { m.Subject = QStringLiteral("Faktura\r\nBcc: obcy@zly.pl"); },
         QStringLiteral("Temat wiadomości nie może zawierać znaków końca wiersza ani innych znaków sterujących.")},
        {"subject with a lone line feed", [](TMailSettings&, TMailMessage& m) { m.Subject = QStringLiteral("a\nb"); },
         QStringLiteral("Temat wiadomości nie może zawierać znaków końca wiersza ani innych znaków sterujących.")},
        {"missing attachment, found in list order",
         [&](TMailSettings&, TMailMessage& m) { m.Attachments = {present.fileName(), missing, folder}; },
         QStringLiteral("Brak pliku załącznika: ") + missing},
        {"a folder is no attachment", [&](TMailSettings&, TMailMessage& m) { m.Attachments = {folder}; },
         QStringLiteral("Brak pliku załącznika: ") + folder},
    };
    // A closed port: any attempt to send would end in another message.
    TSmtpTransportOptions options;
    TSmtpMailSender sender(options);
    for (const TCase& c : cases) {
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = 9;
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        // The message and the settings are valid before Change runs, so the expected message comes
        // from the change alone.
        TMailMessage m = SimpleMessage();
        c.Change(s, m);
        // BuildMessage and Send must refuse with the same bare text. A message starting with
        // kSendFailed would show that Send had tried to connect.
        EXPECT_EQ(ErrorOf([&] { sender.BuildMessage(s, m); }), c.Message) << c.Why;
        EXPECT_EQ(ErrorOf([&] { sender.Send(s, m); }), c.Message) << c.Why;
    }
}

TEST_F(MailSender, ConnectionChoiceFollowsPortAndEncryption)
{
    struct TCase {
        int Port;
        bool UseSsl;
        QString Url;
        bool StartTls;
    };
    // With encryption on, port 465 gives smtps and no STARTTLS, while other ports give smtp with
    // STARTTLS required. With encryption off, the scheme is smtp even on 465, and STARTTLS is not
    // asked for.
    const std::vector<TCase> cases = {
        {465, true, QStringLiteral("smtps://smtp.firma.pl:465"), false},
        {587, true, QStringLiteral("smtp://smtp.firma.pl:587"), true},
        {25, true, QStringLiteral("smtp://smtp.firma.pl:25"), true},
        {587, false, QStringLiteral("smtp://smtp.firma.pl:587"), false},
        {465, false, QStringLiteral("smtp://smtp.firma.pl:465"), false},
    };
    TSmtpMailSender sender;
    for (const TCase& c : cases) {
        TMailSettings s;
        // The blanks must be gone from the URL.
        s.Host = QStringLiteral(" smtp.firma.pl ");
        s.Port = c.Port;
        s.UseSsl = c.UseSsl;
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        const TPreparedMail mail = sender.BuildMessage(s, SimpleMessage());
        EXPECT_EQ(mail.Url, c.Url);
        EXPECT_EQ(mail.StartTls, c.StartTls) << c.Url.toStdString();
    }
    // Non-ASCII domains are turned into their ASCII (xn--) form in both the URL and the envelope
    // sender. The part of the address before the @ stays as it is.
    TMailSettings idn;
    idn.Host = QStringLiteral("poczta.żółw.pl");
    idn.Port = 587;
    idn.FromAddress = QStringLiteral("biuro@żółw.pl");
    const TPreparedMail mail = sender.BuildMessage(idn, SimpleMessage());
    EXPECT_EQ(mail.Url, QStringLiteral("smtp://poczta.xn--w-uga1v8h.pl:587"));
    EXPECT_EQ(mail.EnvelopeFrom, QStringLiteral("biuro@xn--w-uga1v8h.pl"));
}

TEST_F(MailSender, LoginOnlyWithAUserName)
{
    TSmtpMailSender sender;
    TMailSettings s;
    s.Host = QStringLiteral("smtp.firma.pl");
    s.Port = 587;
    s.UseSsl = true;
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    // A password may stay in the settings after the user name has been removed. The prepared mail
    // then carries neither of them and does not log in.
    s.Password = QStringLiteral("zapisane hasło");
    TPreparedMail mail = sender.BuildMessage(s, SimpleMessage());
    EXPECT_FALSE(mail.Authenticate);
    EXPECT_TRUE(mail.UserName.isEmpty());
    EXPECT_TRUE(mail.Password.isEmpty());

    // Blanks around the user name are trimmed, but those around a password may belong to it and
    // are kept.
    s.UserName = QStringLiteral(" biuro@firma.pl ");
    s.Password = QStringLiteral(" hasło ");
    mail = sender.BuildMessage(s, SimpleMessage());
    EXPECT_TRUE(mail.Authenticate);
    EXPECT_EQ(mail.UserName, QStringLiteral("biuro@firma.pl"));
    EXPECT_EQ(mail.Password, QStringLiteral(" hasło ")); // not trimmed

    // A login over a plain connection would send the password in clear text.
    s.UseSsl = false;
    try {
        sender.BuildMessage(s, SimpleMessage());
        // Reached only when BuildMessage raises nothing; FAIL ends the test at once and is not
        // itself caught below.
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Logowanie do serwera SMTP bez szyfrowania wysłałoby dane logowania "
                                              "otwartym tekstem - włącz połączenie szyfrowane (SSL/TLS) albo usuń "
                                              "nazwę użytkownika."));
    }
}

TEST_F(MailSender, EnvelopeAndHeaders)
{
    // BuildMessage takes the Date header from Clock, so a fixed time lets the test compute the
    // same value afterwards.
    Clock::SetFixed(QDateTime(QDate(2026, 10, 15), QTime(7, 5, 0), Qt::UTC));
    TSmtpMailSender sender;
    TMailSettings s;
    s.Host = QStringLiteral("smtp.firma.pl");
    s.Port = 587;
    s.FromAddress = QStringLiteral(" biuro@firma.pl ");
    // Only quotes, so nothing is left of the name and the From header holds the bare address.
    s.FromName = QStringLiteral("\"\"");
    s.CopyToSelf = true;
    TMailMessage m = SimpleMessage();
    // Holds an empty part, both separators and the first address again with a capital letter. The
    // envelope treats the two spellings as one recipient and keeps the first, while the To header
    // still lists all three entries as typed.
    m.ToAddress = QStringLiteral("a@odbiorca.pl;; b@odbiorca.pl, A@odbiorca.pl");
    m.CcAddress = QStringLiteral("  ksiegowa@firma.pl ");
    const TPreparedMail mail = sender.BuildMessage(s, m);

    EXPECT_EQ(mail.EnvelopeFrom, QStringLiteral("biuro@firma.pl"));
    // Every address once; the blind copy to the sender only in the envelope.
    EXPECT_EQ(mail.Recipients, QStringList({"a@odbiorca.pl", "b@odbiorca.pl", "ksiegowa@firma.pl", "biuro@firma.pl"}));
    // The envelope decides who gets the mail and the headers what the readers see, so they are
    // checked apart: the sender's own copy appears in Recipients and not in the headers.
    const QString headers = Headers(mail.Content);
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nFrom: biuro@firma.pl\r\n")));
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nTo: a@odbiorca.pl, b@odbiorca.pl, A@odbiorca.pl\r\n")));
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nCc: ksiegowa@firma.pl\r\n")));
    // No Bcc header line (the random Message-ID may itself hold the letters "bcc").
    EXPECT_FALSE(headers.contains(QRegularExpression(QStringLiteral("(^|\r\n)Bcc:"),
                                                     QRegularExpression::CaseInsensitiveOption)));
    // Date is the first header, so it is matched at the very start, without a line end before it.
    EXPECT_TRUE(headers.startsWith(QStringLiteral("Date: ") + QString::fromLatin1(MailDate(Clock::Now()))));
    // The part before the @ is random, so only its shape is tested: 32 lowercase hex digits. The
    // part after it is the sender's domain.
    EXPECT_TRUE(headers.contains(QRegularExpression(QStringLiteral("\r\nMessage-ID: <[0-9a-f]{32}@firma\\.pl>\r\n"))));
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nMIME-Version: 1.0\r\n")));
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\n")));
    EXPECT_TRUE(headers.contains(QStringLiteral("\r\nContent-Transfer-Encoding: quoted-printable\r\n")));

    // A copy of blanks only makes no Cc header; no copy to self, no blind copy.
    m.CcAddress = QStringLiteral("   ");
    s.CopyToSelf = false;
    // Blanks alone mean no copy is wanted, whereas separators alone are refused as a bad copy
    // address in ChecksComeFirstWithTheirMessages.
    const TPreparedMail plain = sender.BuildMessage(s, m);
    EXPECT_FALSE(Headers(plain.Content).contains(QStringLiteral("\r\nCc:")));
    EXPECT_EQ(plain.Recipients, QStringList({"a@odbiorca.pl", "b@odbiorca.pl"}));
}

TEST_F(MailSender, MessageLinesAreCrLfAndShort)
{
    TSmtpMailSender sender;
    TMailSettings s;
    s.Host = QStringLiteral("smtp.firma.pl");
    s.Port = 587;
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    // The name, subject, body and recipient list are all too long for one line, so folding is
    // exercised for encoded headers, for the address list and for the body.
    s.FromName = QStringLiteral("Przedsiębiorstwo Handlowo-Usługowe „Żółta Łódź” spółka z ograniczoną "
                                "odpowiedzialnością");
    TMailMessage m = SimpleMessage();
    m.Subject = QStringLiteral("Zażółć gęślą jaźń – wezwanie do zapłaty 😀 ").repeated(3);
    // Mixes LF, a lone CR and CRLF, all of which must come out as CRLF. Each of the 300 letters
    // takes two UTF-8 bytes and so six characters when encoded, 1800 in all, which forces many
    // soft line breaks.
    m.Body = QStringLiteral("wiersz\nunix\rmac\r\nwindows ") + QString(300, u'ż');
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("odbiorca%1@firma-z-dluga-nazwa.pl").arg(i);
    m.ToAddress = many.join(u';');
    const QByteArray content = sender.BuildMessage(s, m).Content;

    EXPECT_FALSE(content.contains("\r\r"));
    // ASSERT rather than EXPECT, so a broken message stops at the first wrong byte and does not
    // report thousands.
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] == '\n') {
            ASSERT_TRUE(i > 0 && content[i - 1] == '\r') << "bare LF at " << i;
        }
        if (content[i] == '\r') {
            ASSERT_TRUE(i + 1 < content.size() && content[i + 1] == '\n') << "bare CR at " << i;
        }
        ASSERT_LT(static_cast<unsigned char>(content[i]), 0x80) << "8-bit byte at " << i;
    }
    // The limit is 78 characters; the extra 1 is the CR that stays on the line when splitting at
    // LF.
    for (const QByteArray& line : content.split('\n'))
        EXPECT_LE(line.size(), 78 + 1) << line.toStdString();
    // RFC 2047 allows at most 75 characters in one encoded word, counting its delimiters.
    // Splitting at whitespace isolates the words, because folding puts blanks between them.
    for (const auto& word : QString::fromLatin1(content).split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (word.startsWith(QStringLiteral("=?"))) {
            EXPECT_LE(word.size(), 75) << word.toStdString();
        }
    }

    // Reading the message back shows that folding and encoding lost nothing: the subject must keep
    // even its trailing blank.
    const TMimeMail mail = TMimeMail::Parse(content);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Subject")), m.Subject);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("From")), QStringLiteral("Przedsiębiorstwo Handlowo-Usługowe „Żółta "
                                                                        "Łódź” spółka z ograniczoną odpowiedzialnością "
                                                                        "<biuro@firma.pl>"));
    // Blanks are removed because the header puts one after each comma, whereas the list joined
    // here has none.
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("To")).remove(u' '), many.join(u','));
    EXPECT_EQ(mail.Text(), QStringLiteral("wiersz\r\nunix\r\nmac\r\nwindows ") + QString(300, u'ż'));
}

TEST(MailMime, DateIsEnglishWithTheOffset)
{
    // The offset is given in seconds: 7200 is +0200, and -(3 * 3600 + 1800) = -12600 is -0330,
    // where hours and minutes must both carry the sign correctly. A one-digit day has no leading
    // zero, but hours, minutes and seconds do.
    EXPECT_EQ(MailDate(QDateTime(QDate(2026, 10, 15), QTime(9, 5, 7), Qt::OffsetFromUTC, 7200)),
              QByteArray("Thu, 15 Oct 2026 09:05:07 +0200"));
    EXPECT_EQ(MailDate(QDateTime(QDate(2027, 1, 3), QTime(23, 0), Qt::OffsetFromUTC, -(3 * 3600 + 1800))),
              QByteArray("Sun, 3 Jan 2027 23:00:00 -0330"));
}

TEST(MailMime, QuotedPrintableKeepsTheText)
{
    struct TCase {
        QString Text;
        QByteArray Encoded;
    };
    // A blank or tab at the end of a line must be escaped, because mail systems may strip it
    // there; elsewhere it can stay. Dots at the start of a line pass unchanged, as doubling them
    // belongs to the SMTP transfer and not to this encoding. The result ends with CRLF even for
    // empty text.
    const std::vector<TCase> cases = {
        {QStringLiteral("a=b"), "a=3Db\r\n"},
        {QStringLiteral("koniec "), "koniec=20\r\n"},
        {QStringLiteral("tab\t\nx"), "tab=09\r\nx\r\n"},
        {QStringLiteral("ł"), "=C5=82\r\n"},
        {QStringLiteral(".\n..kropki"), ".\r\n..kropki\r\n"},
        {QString(), "\r\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EncodeQuotedPrintable(c.Text), c.Encoded) << c.Text.toStdString();
    // Soft breaks never split an escape.
    const QByteArray long_ = EncodeQuotedPrintable(QString(100, u'ą'));
    for (const QByteArray& line : long_.split('\n')) {
        // 76 characters are allowed, and the CR left by the split makes 77. The piece after the
        // last LF is empty, which the next check allows for.
        EXPECT_LE(line.size(), 77);
        EXPECT_TRUE(line.isEmpty() || line.endsWith("=\r") || line.endsWith("\r"));
    }
}

TEST(MailMime, HeaderWordsStayShortAndDecodeBack)
{
    // Chosen to be awkward at a break: two-byte letters, a surrogate pair that must not be cut in
    // half, blanks that folding could swallow, and "=?", which looks like the start of an encoded
    // word.
    const QString pieces[] = {QStringLiteral("ż"), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("😀"),
                              QStringLiteral("Łódź "), QStringLiteral("=?")};
    QString text;
    for (int i = 0; i < 240; ++i) {
        // Picks the pieces in a fixed but uneven order, starting 0, 1, 2, 4, 5, 0, 2, 3, so a
        // failure repeats on the next run. The text grows by one piece per round, which moves the
        // fold points through many positions.
        text += pieces[(i * 7 + i / 3) % 6];
        const QByteArray value = EncodeHeaderText(text, 9);
        // The 9 passed to the encoder is the width already used on the first line, as by "Subject:
        // ". Only that line starts with "=?", since folded lines begin with a blank, so 9 is added
        // there alone. 79 is 78 plus the CR.
        for (const QByteArray& line : value.split('\n'))
            ASSERT_LE(line.size() + (line.startsWith("=?") ? 9 : 0), 79) << text.toStdString();
        // simplified() turns each fold into one blank, so the split gives the single encoded
        // words.
        for (const QByteArray& word : value.simplified().split(' '))
            ASSERT_LE(word.size(), 75) << text.toStdString();
        // Taking out the line ends unfolds the header, and decoding must give exactly the text put
        // in, blanks included.
        ASSERT_EQ(test::DecodeEncodedWords(QByteArray(value).replace("\r\n", "")), text);
    }
    // Plain ASCII is left readable and not encoded. In a mailbox name the quotes protect the
    // comma, and a backslash inside them has to be doubled.
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("Faktura 1/2026"), 9), QByteArray("Faktura 1/2026"));
    EXPECT_EQ(EncodeMailbox(QStringLiteral("Jan \\ Kowalski, S.A."), QStringLiteral("a@b.pl")),
              QByteArray("\"Jan \\\\ Kowalski, S.A.\" <a@b.pl>"));
}

TEST(MailMime, TypesOfAttachments)
{
    // The type follows from the extension, whatever its case; a name without one falls back to the
    // general binary type.
    EXPECT_EQ(MimeTypeForFileName(QStringLiteral("faktura.pdf")), QByteArray("application/pdf"));
    EXPECT_EQ(MimeTypeForFileName(QStringLiteral("FA.XML")), QByteArray("application/xml"));
    EXPECT_EQ(MimeTypeForFileName(QStringLiteral("bez_rozszerzenia")), QByteArray("application/octet-stream"));
}

// --- real sending to the local test server ---

TEST_F(MailSender, APolishMessageWithAttachmentsArrivesIntact)
{
    Clock::SetFixed(QDateTime(QDate(2026, 10, 15), QTime(7, 5, 0), Qt::UTC));
    TSmtpTestServer server;

    // Takes all 256 byte values, among them NUL and bare CR and LF: 1000 bytes are three full
    // rounds and 232 more. Any treatment of the attachment as text would change it.
    QByteArray binary;
    for (int i = 0; i < 1000; ++i)
        binary += char(i % 256);
    binary += "\r\n.\r\n"; // the end-of-data mark inside the file changes nothing
    // The sign between 1 and 2026 only looks like a slash; a real one would separate folders. With
    // the Polish letters it makes the name non-ASCII, while the XML name tests quotes inside a
    // header parameter.
    const QString pdf = Dir.File(QStringLiteral("Faktura żółta 1∕2026.pdf"));
    const QString xml = Dir.File(QStringLiteral("FA \"3\".xml"));
    for (const auto& [name, data] : {std::pair{pdf, binary}, std::pair{xml, QByteArray("<Faktura>ąę</Faktura>")}}) {
        // The file object goes out of scope in each round, which closes the file and writes it out
        // before Send reads it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    TMailSettings s = LocalSettings(server);
    s.CopyToSelf = true;
    TMailMessage m;
    m.ToAddress = QStringLiteral("Klient@Odbiorca.pl; drugi@odbiorca.pl");
    m.CcAddress = QStringLiteral("ksiegowa@firma.pl");
    m.Subject = QStringLiteral("Faktura nr 1/10/2026 – zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    // Lines that a transfer may damage: a lone dot, leading dots, "From " at the start of a line,
    // a trailing blank, text that already looks like an escape, and a line too long to send whole.
    // LF and CRLF are mixed as well.
    m.Body = QStringLiteral("Dzień dobry,\n\nw załączeniu przesyłamy fakturę.\n.\n..dwie kropki\n"
                            ".kropka na początku\nFrom the start\nkoniec ze spacją \n= znak równości =3D\n")
             + QString(200, u'ś') + QStringLiteral("\nPozdrawiamy\r\nZespół „Łąka”");
    m.Attachments = {pdf, xml};

    TSmtpMailSender sender;
    sender.Send(s, m);

    const auto messages = server.Messages();
    // Fatal, because the next lines read element 0.
    ASSERT_EQ(messages.size(), 1u);
    const auto& got = messages[0];
    EXPECT_FALSE(got.Tls);
    EXPECT_TRUE(got.AuthMechanism.isEmpty());
    EXPECT_EQ(got.MailFrom, QStringLiteral("biuro@firma.pl"));
    // The capital letters of the first address survive. The order is To, then Cc, then the
    // sender's own copy, which must leave no Bcc header behind.
    EXPECT_EQ(got.Recipients,
              QStringList({"Klient@Odbiorca.pl", "drugi@odbiorca.pl", "ksiegowa@firma.pl", "biuro@firma.pl"}));

    const TMimeMail mail = TMimeMail::Parse(got.Data);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Subject")), m.Subject);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("From")), QStringLiteral("Biuro Rachunkowe Łąka <biuro@firma.pl>"));
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("To")), QStringLiteral("Klient@Odbiorca.pl, drugi@odbiorca.pl"));
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Cc")), QStringLiteral("ksiegowa@firma.pl"));
    EXPECT_FALSE(mail.Top.Has(QStringLiteral("Bcc")));
    EXPECT_EQ(mail.Top.Raw(QStringLiteral("Date")), MailDate(Clock::Now()));
    EXPECT_TRUE(mail.Top.Raw(QStringLiteral("Message-ID")).endsWith("@firma.pl>"));
    // Works out the expected text: first everything to LF, then LF to CRLF. Replacing LF directly
    // would turn the CRLF already in the body into CR CR LF.
    QString body = m.Body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(mail.Text(), body);

    const auto attachments = mail.Attachments();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].Parameter(QStringLiteral("Content-Disposition"), QStringLiteral("filename")),
              QStringLiteral("Faktura żółta 1∕2026.pdf"));
    EXPECT_EQ(attachments[0].Parameter(QStringLiteral("Content-Type"), QStringLiteral("name")),
              QStringLiteral("Faktura żółta 1∕2026.pdf"));
    EXPECT_TRUE(attachments[0].Raw(QStringLiteral("Content-Type")).startsWith("application/pdf;"));
    // Compared byte by byte with what was written to disk, so neither the dots nor the line ends
    // inside may have changed.
    EXPECT_EQ(attachments[0].DecodedBody(), binary);
    EXPECT_EQ(attachments[1].Parameter(QStringLiteral("Content-Disposition"), QStringLiteral("filename")),
              QStringLiteral("FA \"3\".xml"));
    EXPECT_EQ(attachments[1].DecodedBody(), QByteArray("<Faktura>ąę</Faktura>"));
}

TEST_F(MailSender, StartTlsWithLoginIsVerifiedAndEncrypted)
{
    // The server offers just one mechanism per round, so the client has to manage with either of
    // them.
    for (const QString& mechanism : {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")}) {
        TSmtpTestServerOptions options;
        options.Security = TSmtpSecurity::StartTls;
        options.UserName = QStringLiteral("biuro@firma.pl");
        // The non-ASCII letter and the trailing blank must reach the server unchanged.
        options.Password = QStringLiteral("Hasło z ł i spacją ");
        options.AuthMechanisms = {mechanism};
        TSmtpTestServer server(options);

        TMailSettings s = LocalSettings(server);
        s.UseSsl = true;
        s.UserName = QStringLiteral(" biuro@firma.pl ");
        s.Password = options.Password;
        TSmtpMailSender(TrustServer(server)).Send(s, SimpleMessage());

        const auto messages = server.Messages();
        ASSERT_EQ(messages.size(), 1u) << mechanism.toStdString();
        EXPECT_TRUE(messages[0].Tls);
        EXPECT_EQ(messages[0].AuthMechanism, mechanism);
        EXPECT_EQ(messages[0].AuthUser, QStringLiteral("biuro@firma.pl"));
        EXPECT_EQ(messages[0].AuthPassword, options.Password);
        const QStringList commands = server.Commands();
        // indexOf gives -1 when the command was never sent, which the assertion after it catches.
        // The loop then makes sure that no AUTH came earlier, because the login would have
        // travelled unencrypted.
        const auto starttls = commands.indexOf(QStringLiteral("STARTTLS"));
        ASSERT_GE(starttls, 0);
        for (qsizetype i = 0; i < starttls; ++i)
            EXPECT_FALSE(commands[i].startsWith(QStringLiteral("AUTH"))) << "login before encryption";
    }
}

TEST_F(MailSender, ImplicitTlsOnItsPort)
{
    TSmtpTestServerOptions options;
    options.Security = TSmtpSecurity::Implicit;
    TSmtpTestServer server(options);
    // A server that expects TLS from the first byte. The port set as ImplicitTlsPort makes the
    // sender choose smtps for it, as it does for 465 by default.
    TSmtpTransportOptions transport = TrustServer(server);
    transport.ImplicitTlsPort = server.Port(); // the test server cannot have port 465
    TMailSettings s = LocalSettings(server);
    s.UseSsl = true;
    TSmtpMailSender sender(transport);
    EXPECT_TRUE(sender.BuildMessage(s, SimpleMessage()).Url.startsWith(QStringLiteral("smtps://")));
    sender.Send(s, SimpleMessage());
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(server.Messages()[0].Tls);
}

TEST_F(MailSender, NoLoginWithoutAUserNameEvenWithAPassword)
{
    TSmtpTestServer server;
    // The settings have a password but no user name. LoginOnlyWithAUserName checks this on the
    // prepared mail; here the commands the server received are checked too.
    TMailSettings s = LocalSettings(server);
    s.Password = QStringLiteral("zapisane hasło");
    TSmtpMailSender().Send(s, SimpleMessage());
    ASSERT_EQ(server.Messages().size(), 1u);
    for (const QString& c : server.Commands())
        EXPECT_FALSE(c.startsWith(QStringLiteral("AUTH"), Qt::CaseInsensitive)) << c.toStdString();
}

TEST_F(MailSender, ServerAndConnectionFailuresHaveTheirMessages)
{
    struct TCase {
        const char* Why;
        TSmtpTestServerOptions Server;
        std::function<void(TMailSettings&, TSmtpTransportOptions&, const TSmtpTestServer&)> Change;
        QString Reason; // the start of the reason after "Nie udało się wysłać wiadomości: "
    };
    TSmtpTestServerOptions tls;
    tls.Security = TSmtpSecurity::StartTls;
    TSmtpTestServerOptions login;
    login.UserName = QStringLiteral("biuro@firma.pl");
    login.Password = QStringLiteral("dobre");
    // Copied after user name and password are set, so both login servers expect the same ones;
    // only the encryption differs.
    TSmtpTestServerOptions loginTls = login;
    loginTls.Security = TSmtpSecurity::StartTls;
    TSmtpTestServerOptions rejecting;
    rejecting.RejectedRecipients = {QStringLiteral("klient@odbiorca.pl")};
    TSmtpTestServerOptions silent;
    silent.Silent = true;

    // The expected reasons stop at the opening bracket, because the detail inside it is not
    // compared. A server given as {} has default options: no encryption and no login.
    const std::vector<TCase> cases = {
        {"certificate not trusted", tls,
         [](TMailSettings& s, TSmtpTransportOptions& o, const TSmtpTestServer&) {
             s.UseSsl = true;
             // Undoes TrustServer, so the server's certificate has no known issuer.
             o.CaFile.clear();
         },
         QStringLiteral("certyfikat serwera nie jest zaufany albo nie należy do serwera 127.0.0.1 (")},
        {"no STARTTLS offered", {},
         [](TMailSettings& s, TSmtpTransportOptions&, const TSmtpTestServer&) { s.UseSsl = true; },
         QStringLiteral("serwer nie oferuje połączenia szyfrowanego (STARTTLS) (")},
        {"TLS expected from the first byte", {},
         [](TMailSettings& s, TSmtpTransportOptions& o, const TSmtpTestServer& server) {
             s.UseSsl = true;
             // The client starts TLS at once while this server talks plain text, so the handshake
             // fails.
             o.ImplicitTlsPort = server.Port();
         },
         QStringLiteral("nie udało się nawiązać połączenia szyfrowanego (SSL/TLS) (")},
        {"wrong password", loginTls,
         [](TMailSettings& s, TSmtpTransportOptions&, const TSmtpTestServer&) {
             // Encryption is needed to get this far: with a user name over a plain connection
             // BuildMessage refuses before connecting. "login required" can use a plain server
             // because it sends no user name.
             s.UseSsl = true;
             s.UserName = QStringLiteral("biuro@firma.pl");
             s.Password = QStringLiteral("złe hasło");
         },
         QStringLiteral("serwer odrzucił nazwę użytkownika lub hasło (")},
        {"login required", login, [](TMailSettings&, TSmtpTransportOptions&, const TSmtpTestServer&) {},
         QStringLiteral("serwer wymaga logowania - podaj użytkownika i hasło (")},
        {"recipient refused", rejecting, [](TMailSettings&, TSmtpTransportOptions&, const TSmtpTestServer&) {},
         QStringLiteral("serwer odrzucił adres odbiorcy (")},
        {"server silent", silent,
         [](TMailSettings&, TSmtpTransportOptions& o, const TSmtpTestServer&) {
             // Keeps the wait for the silent server short.
             o.ConnectTimeoutSeconds = 1;
             o.ResponseTimeoutSeconds = 1;
         },
         QStringLiteral("serwer 127.0.0.1 nie odpowiedział w wyznaczonym czasie (")},
    };
    for (const TCase& c : cases) {
        TSmtpTestServer server(c.Server);
        TMailSettings s = LocalSettings(server);
        TSmtpTransportOptions o = TrustServer(server);
        // Runs after LocalSettings and TrustServer, so a case can override what they have set, and
        // gets the server because its port is known only now.
        c.Change(s, o, server);
        const QString error = ErrorOf([&] { TSmtpMailSender(o).Send(s, SimpleMessage()); });
        EXPECT_TRUE(error.startsWith(kSendFailed + c.Reason)) << c.Why << ": " << error.toStdString();
        EXPECT_TRUE(error.endsWith(kCheckSettings)) << c.Why << ": " << error.toStdString();
        // Every text contains the empty string, so the check makes sense only when a password is
        // set.
        if (!s.Password.isEmpty()) {
            EXPECT_FALSE(error.contains(s.Password)) << c.Why;
        }
        EXPECT_TRUE(server.Messages().empty()) << c.Why;
    }

    // Nobody listens on a port that a server has just given up.
    int closedPort = 0;
    {
        TSmtpTestServer gone;
        // The inner block destroys the server right after its port is read, which leaves a port
        // number that was free a moment ago and has no listener.
        closedPort = gone.Port();
    }
    TMailSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = closedPort;
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    // Keeps the text before the first bracket, including the blank in front of it; the detail
    // after it is not compared.
    EXPECT_EQ(ErrorOf([&] { TSmtpMailSender().Send(s, SimpleMessage()); }).section(u'(', 0, 0),
              kSendFailed + QStringLiteral("nie można połączyć się z serwerem 127.0.0.1 na porcie %1 ").arg(closedPort));
}

TEST_F(MailSender, FactorySlotServesBothEntryPoints)
{
    // Without a factory both functions give the plain SMTP sender, whatever the company id.
    EXPECT_NE(dynamic_cast<TSmtpMailSender*>(NewMailSender().get()), nullptr);
    EXPECT_NE(dynamic_cast<TSmtpMailSender*>(CreateMailSender(7).get()), nullptr);

    TSmtpTestServerOptions options;
    // With TLS on, a message arrives only through a sender that knows this server's certificate
    // authority. The default sender does not, so two delivered messages prove that the factory's
    // senders were used.
    options.Security = TSmtpSecurity::StartTls;
    TSmtpTestServer server(options);
    QList<int> asked;
    SetMailSenderFactory([&](int companyId) -> IMailSenderPtr {
        // Noted before the null return, so the fallback case shows up in the list too.
        asked << companyId;
        if (companyId == 99)
            return nullptr; // falls back to the plain SMTP sender
        return std::make_shared<TSmtpMailSender>(TrustServer(server));
    });
    TMailSettings s = LocalSettings(server);
    s.UseSsl = true;
    NewMailSender()->Send(s, SimpleMessage());
    CreateMailSender(7)->Send(s, SimpleMessage());
    EXPECT_EQ(server.Messages().size(), 2u);
    EXPECT_NE(dynamic_cast<TSmtpMailSender*>(CreateMailSender(99).get()), nullptr);
    // NewMailSender asks the factory with company 0 and CreateMailSender passes its id on. The two
    // calls made before the factory was set are not in the list.
    EXPECT_EQ(asked, QList<int>({0, 7, 99}));
}
