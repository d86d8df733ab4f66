/*
 * Checks the rules for e-mail addresses, address lists and mail settings without any network. The
 * tests are mostly tables of cases run through one loop, with a short reason printed when a case
 * fails. Settings cases start from UsableSettings and spoil it, so the message returned by
 * Validate can be traced to that change. Expected messages are compared in full, so a changed
 * wording in the settings code has to be repeated in the constants here.
 */
#include "core/mail/MailSettings.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

const QString kNoServer = QStringLiteral("Podaj serwer poczty wychodzącej (SMTP), np. smtp.twojadomena.pl.");
const QString kBadServer =
    QStringLiteral("Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.twojadomena.pl.");
const QString kBadPort = QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).");
const QString kBadSender = QStringLiteral("Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).");
const QString kNoPassword =
    QStringLiteral("Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
const QString kBadSenderName =
    QStringLiteral("Nazwa nadawcy nie może zawierać znaków końca wiersza ani innych znaków sterujących.");

// Must pass Validate as it stands: the "usable" case expects no message, and the other cases rely
// on their own change being the only cause of one.
TMailSettings UsableSettings()
{
    TMailSettings s;
    s.Host = QStringLiteral("smtp.firma.pl");
    s.Port = 587;
    s.UseSsl = true;
    s.UserName = QStringLiteral("biuro@firma.pl");
    s.Password = QStringLiteral("tajne");
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    s.FromName = QStringLiteral("Firma");
    return s;
}

} // namespace

TEST(MailAddress, SingleAddressRules)
{
    // "@firma.pl" has 9 characters, so 245 letters before it make exactly 254, the longest address
    // accepted. The case with one more letter makes 255 and must fail.
    const QString local254 = QString(254 - 9, u'a');
    struct TCase {
        QString Text;
        bool Valid;
        const char* Why;
    };
    // Blanks are dropped only at the ends; a blank, tab or line break inside makes the address
    // invalid. Non-ASCII letters are accepted after the @, where IDNA can turn them into ASCII,
    // but not before it.
    const std::vector<TCase> cases = {
        {QStringLiteral("jan@firma.pl"), true, "plain"},
        {QStringLiteral("  jan.kowalski@biuro.firma.pl  "), true, "blanks at the ends are trimmed"},
        {QStringLiteral("jan@żółw.pl"), true, "a non-ASCII domain has an IDNA form"},
        {local254 + QStringLiteral("@firma.pl"), true, "254 characters"},
        {local254 + QStringLiteral("a@firma.pl"), false, "255 characters"},
        {QString(), false, "empty"},
        {QStringLiteral("jan"), false, "no @"},
        {QStringLiteral("@firma.pl"), false, "@ first"},
        {QStringLiteral("jan@@firma.pl"), false, "two @ together"},
        {QStringLiteral("jan@firma@pl.pl"), false, "two @ apart"},
        {QStringLiteral("jan@firmapl"), false, "no dot after @"},
        {QStringLiteral("jan.kowalski@firmapl"), false, "a dot only before @"},
        {QStringLiteral("jan@.firma.pl"), false, "dot right after @"},
        {QStringLiteral("jan@firma.pl."), false, "trailing dot"},
        {QStringLiteral("jan kowalski@firma.pl"), false, "inner blank"},
        {QStringLiteral("jan@firma.pl\r\nBcc: obcy@zly.pl"), false, "line break (header injection)"},
        {QStringLiteral("jan@firma.pl\nRCPT TO:<obcy@zly.pl>"), false, "line break (command injection)"},
        {QStringLiteral("jan@fir\tma.pl"), false, "tab"},
        {QStringLiteral("jan@fir\u0085ma.pl"), false, "next line (C1)"},
        {QStringLiteral("jan>@firma.pl"), false, "angle bracket ends the envelope address"},
        {QStringLiteral("<jan@firma.pl>"), false, "angle brackets"},
        {QStringLiteral("\"jan\"@firma.pl"), false, "quotes"},
        {QStringLiteral("jan:x@firma.pl"), false, "colon"},
        {QStringLiteral("żaneta@firma.pl"), false, "non-ASCII before @"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsValidEmailAddress(c.Text), c.Valid) << c.Why << ": " << c.Text.toStdString();
}

TEST(MailAddress, ListsSplitNormaliseAndValidate)
{
    struct TCase {
        QString Text;
        QStringList Split;
        bool Valid;
    };
    // Commas and semicolons both separate, and empty parts between them vanish. Splitting does not
    // judge the parts: "zly" stays in the result, and only the validity check turns the list down.
    // A list with no parts left is invalid too.
    const std::vector<TCase> cases = {
        {QStringLiteral("a@b.pl"), {QStringLiteral("a@b.pl")}, true},
        {QStringLiteral(" a@b.pl ,; c@d.pl ;"), {QStringLiteral("a@b.pl"), QStringLiteral("c@d.pl")}, true},
        {QStringLiteral("a@b.pl;;c@d.pl"), {QStringLiteral("a@b.pl"), QStringLiteral("c@d.pl")}, true},
        {QStringLiteral(" ; , ;"), {}, false},
        {QString(), {}, false},
        {QStringLiteral("a@b.pl, zly"), {QStringLiteral("a@b.pl"), QStringLiteral("zly")}, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SplitEmailList(c.Text), c.Split) << c.Text.toStdString();
        EXPECT_EQ(IsValidEmailList(c.Text), c.Valid) << c.Text.toStdString();
        // The normal form is the split parts joined with "; ", so two addresses written with ";;"
        // between them come out with a single separator. A list without addresses becomes an empty
        // string.
        EXPECT_EQ(NormalizeEmailList(c.Text), c.Split.join(QStringLiteral("; ")));
    }
}

TEST(MailSettingsCheck, FirstProblemInOrder)
{
    struct TCase {
        const char* Why;
        std::function<void(TMailSettings&)> Change;
        QString Message;
    };
    // An empty message means the settings are usable. The port cases pin both ends of the range: 1
    // and 65535 pass, 0 and 65536 do not.
    const std::vector<TCase> cases = {
        {"usable", [](TMailSettings&) {}, QString()},
        {"no server", [](TMailSettings& s) { s.Host = QStringLiteral("   "); }, kNoServer},
        {"no server comes before a bad port", [](TMailSettings& s) {
             // Both fields are spoiled here, and only the server message may come back, which
             // fixes the order of the checks.
             s.Host.clear();
             s.Port = 0;
         }, kNoServer},
        {"inner blank", [](TMailSettings& s) { s.Host = QStringLiteral("smtp firma.pl"); }, kBadServer},
        {"slash", [](TMailSettings& s) { s.Host = QStringLiteral("smtp://smtp.firma.pl"); }, kBadServer},
        {"port in the name", [](TMailSettings& s) { s.Host = QStringLiteral("smtp.firma.pl:587"); }, kBadServer},
        {"user in the name", [](TMailSettings& s) { s.Host = QStringLiteral("jan@smtp.firma.pl"); }, kBadServer},
        {"line break in the name", [](TMailSettings& s) { s.Host = QStringLiteral("smtp.fir\nma.pl"); }, kBadServer},
        {"blanks at the ends", [](TMailSettings& s) { s.Host = QStringLiteral("  smtp.firma.pl \t"); }, QString()},
        {"port 0", [](TMailSettings& s) { s.Port = 0; }, kBadPort},
        {"port 65536", [](TMailSettings& s) { s.Port = 65536; }, kBadPort},
        {"port 1", [](TMailSettings& s) { s.Port = 1; }, QString()},
        {"port 65535", [](TMailSettings& s) { s.Port = 65535; }, QString()},
        {"no sender", [](TMailSettings& s) { s.FromAddress.clear(); }, kBadSender},
        {"bad sender", [](TMailSettings& s) { s.FromAddress = QStringLiteral("biuro@firma"); }, kBadSender},
        {"user without password", [](TMailSettings& s) { s.Password.clear(); }, kNoPassword},
        {"no user, no password", [](TMailSettings& s) {
             // A user name of blanks counts as none, so the missing password is no problem. A
             // password of blanks, in the next case, does count as a password.
             s.UserName = QStringLiteral(" ");
             s.Password.clear();
         },
         QString()},
        {"password of blanks only is a password", [](TMailSettings& s) { s.Password = QStringLiteral("  "); },
         QString()},
        {"line break in the sender name",
         [](TMailSettings& s) { s.FromName = QStringLiteral("Firma\r\nBcc: obcy@zly.pl"); }, kBadSenderName},
    };
    for (const TCase& c : cases) {
        // A fresh copy for each case, so one change cannot carry over into the next.
        TMailSettings s = UsableSettings();
        c.Change(s);
        EXPECT_EQ(s.Validate(), c.Message) << c.Why;
    }
}

TEST(MailSettingsCheck, CompleteMeansServerAndSender)
{
    TMailSettings s;
    // Default settings have neither server nor sender.
    EXPECT_FALSE(s.IsComplete());
    s.Host = QStringLiteral("smtp.firma.pl");
    s.FromAddress = QStringLiteral("  ");
    EXPECT_FALSE(s.IsComplete());
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    // Server and sender are enough: no user name or password has been set. Blanks alone count as
    // missing for either field, as the checks before and after this one show.
    EXPECT_TRUE(s.IsComplete());
    s.Host = QStringLiteral(" ");
    EXPECT_FALSE(s.IsComplete());
}

TEST(MailSettingsCheck, FromHeaderText)
{
    struct TCase {
        QString Name;
        QString Expected;
    };
    // Double quotes are taken out of the name before it is put in quotes itself, and blanks at its
    // ends are trimmed. A name made of quotes only ends up empty, which leaves the bare address
    // without angle brackets.
    const std::vector<TCase> cases = {
        {QStringLiteral("Firma Kowalski"), QStringLiteral("\"Firma Kowalski\" <biuro@firma.pl>")},
        {QStringLiteral("  Firma \"Nowak\" "), QStringLiteral("\"Firma Nowak\" <biuro@firma.pl>")},
        {QStringLiteral("\"\"\""), QStringLiteral("biuro@firma.pl")},
        {QString(), QStringLiteral("biuro@firma.pl")},
    };
    for (const TCase& c : cases) {
        TMailSettings s;
        // The blanks around the address must not reach the header.
        s.FromAddress = QStringLiteral(" biuro@firma.pl ");
        s.FromName = c.Name;
        EXPECT_EQ(s.FromHeader(), c.Expected);
    }
}
