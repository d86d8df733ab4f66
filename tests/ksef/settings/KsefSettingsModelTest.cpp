/*
 * Checks the rules of the KSeF settings types that need neither a database nor a server: how a
 * token is masked, how stored codes become enum values, when credentials and certificates count as
 * valid, and what the user is told as deadlines approach. Most tests walk through values on both
 * sides of a limit and compare complete Polish messages, so a changed wording fails here too.
 * Dates are passed in as arguments. The once-per-day warnings are the exception to this
 * statelessness: they remember earlier calls and must be reset first.
 */
#include "base/Clock.h"
#include "ksef/client/KsefSettings.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::Raised;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
// The mask has a fixed length, so it does not give away how long the token is.
const QString kBullets = QString(8, QChar(0x2022));

// Everything except the token is valid here, so any message from validation concerns the token. It
// is given as raw bytes, which lets a case contain control characters.
TKsefCredentials TokenCredentials(const QByteArray& token)
{
    TKsefCredentials c;
    c.CompanyId = 1;
    c.Environment = keProduction;
    c.Method = kamToken;
    c.AssignToken(TKsefSecret::FromUtf8(token), QStringLiteral("x"));
    return c;
}

} // namespace

TEST(KsefSettingsModel, TokenPreviewAndAssign)
{
    EXPECT_EQ(TKsefCredentials::PreviewOf({}), QString());
    // Twelve characters are masked completely. From 13 on, the first six and last four are shown,
    // which in the next case leaves only GHI hidden.
    EXPECT_EQ(TKsefCredentials::PreviewOf("123456789012"), kBullets);
    EXPECT_EQ(TKsefCredentials::PreviewOf("ABCDEFGHIJKLM"), S("ABCDEF") + kBullets + S("JKLM"));
    TKsefCredentials c;
    // An empty secret discards the preview passed with it, so a preview can never suggest that a
    // token is stored.
    c.AssignToken(TKsefSecret(), S("podgląd"));
    EXPECT_TRUE(c.TokenPreview().isEmpty());
    c.SetToken(S("ABCDEFGHIJKLM"));
    EXPECT_EQ(c.FToken.Reveal(), S("ABCDEFGHIJKLM"));
    EXPECT_EQ(c.TokenPreview(), S("ABCDEF") + kBullets + S("JKLM"));
}

TEST(KsefSettingsModel, CodesAndDates)
{
    // Code 0 is read as a default for these two types, whereas the conversions below raise an
    // error for a code they do not know.
    EXPECT_EQ(KsefKeyAlgorithmFromCode(0), kkaEcdsa);
    EXPECT_EQ(KsefSubjectIdentifierFromCode(0), ksiCertificateSubject);
    EXPECT_EQ(Raised<EKsefSettingsError>([] { KsefAuthMethodFromCode(6); }),
              S("Nieznana metoda uwierzytelnienia KSeF w bazie: 6."));
    EXPECT_EQ(Raised<EKsefSettingsError>([] { KsefCertificateOriginFromCode(3); }),
              S("Nieznane pochodzenie certyfikatu KSeF w bazie: 3."));
    EXPECT_EQ(Raised<EKsefSettingsError>([] { KsefOfflineCertificateStateFromCode(4); }),
              S("Nieznany stan certyfikatu KSeF w bazie: 4."));
    EXPECT_EQ(Raised<EKsefSettingsError>([] { KsefCertificatePurposeFromCode(0); }),
              S("Nieznane przeznaczenie certyfikatu KSeF w bazie: 0."));
    TKsefCompanySettings s;
    // With no date of its own the company falls under the general date, 1 April 2026. A date set
    // explicitly wins even when it is earlier.
    EXPECT_EQ(s.EffectiveObligationDate(), QDate(2026, 4, 1));
    s.ObligationFrom = QDate(2026, 2, 1);
    EXPECT_EQ(s.EffectiveObligationDate(), QDate(2026, 2, 1));
    TKsefAuthMethods methods;
    AddKsefAuthMethod(methods, kamToken);
    AddKsefAuthMethod(methods, kamKsefCertificate);
    // Methods keep the order in which they were added, and an absent one gives -1 rather than an
    // error.
    EXPECT_EQ(IndexOfKsefAuthMethod(methods, kamKsefCertificate), 1);
    EXPECT_EQ(IndexOfKsefAuthMethod(methods, kamCertificate), -1);
    // Two entries allow indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(Raised<ERangeError>([&] { KsefAuthMethodAt(methods, 2); }), S("Indeks 2 poza zakresem tablicy (0..1)."));
}

TEST(KsefSettingsModel, UsableAtItsBounds)
{
    TKsefStoredOfflineCertificate c;
    c.State = kosActive;
    c.CertificateDer = "der";
    c.KeyBlob = "key";
    c.ValidFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    c.ValidTo = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    // Both ends of the validity period are inclusive; one second after the end is already too
    // late.
    EXPECT_TRUE(c.IsUsableAt(c.ValidFrom));
    EXPECT_TRUE(c.IsUsableAt(c.ValidTo));
    EXPECT_FALSE(c.IsUsableAt(c.ValidTo.addSecs(1)));
    // Dates alone are not enough: without its private key, or while still pending, the certificate
    // cannot be used even inside its period.
    c.KeyBlob.clear();
    EXPECT_FALSE(c.IsUsableAt(c.ValidFrom));
    c.KeyBlob = "key";
    c.State = kosPending;
    EXPECT_FALSE(c.IsUsableAt(c.ValidFrom));
}

TEST(KsefSettingsModel, TokenValidation)
{
    // An empty Message means that the token is expected to be valid.
    struct TCase {
        QByteArray Token;
        QString Message;
    };
    const QString enter = S("Wpisz token KSeF wygenerowany w Aplikacji Podatnika KSeF.");
    const QString spaces = S("Token KSeF nie może zawierać spacji ani znaków sterujących - skopiuj go ponownie w całości.");
    // The order of checks matters: 1000 letters and a space break two rules, and the length is
    // reported. A trailing space is refused, not trimmed. The literal with \x7f is split in two
    // because the following c would otherwise be read as another hexadecimal digit.
    const std::vector<TCase> cases{
        {QByteArray(), enter},
        {QByteArray("   "), enter},
        {QByteArray(1000, 'a') + " ", S("Token KSeF jest za długi (najwyżej 1000 znaków).")},
        {QByteArray("abc "), spaces},
        {QByteArray("ab\x7f" "c"), spaces},
        {QByteArray(1000, 'a'), QString()},
    };
    // Only the first 20 bytes go into the failure output, since some tokens have a thousand.
    for (const TCase& c : cases)
        EXPECT_EQ(ValidateKsefCredentials(TokenCredentials(c.Token)), c.Message) << c.Token.left(20).constData();

    TKsefCredentials thumb;
    thumb.CompanyId = 1;
    thumb.Method = kamCertificate;
    // Colons and spaces may be mixed: without them 40 hexadecimal digits remain, the length of a
    // SHA-1 thumbprint. The four digits tried next are too few.
    thumb.CertificateThumbprint = S("ab:cd:ef:01:23:45:67:89:ab:cd ef 01 23 45 67 89 ab cd ef 01");
    EXPECT_EQ(ValidateKsefCredentials(thumb), QString());
    thumb.CertificateThumbprint = S("abcd");
    EXPECT_EQ(ValidateKsefCredentials(thumb), S("Wybierz certyfikat z magazynu certyfikatów Windows."));

    TKsefCredentials selfSigned;
    selfSigned.CompanyId = 1;
    selfSigned.Method = kamTestCertificate;
    selfSigned.Environment = keTest;
    EXPECT_EQ(ValidateKsefCredentials(selfSigned), QString());
    selfSigned.Environment = keProduction;
    EXPECT_EQ(ValidateKsefCredentials(selfSigned),
              S("Metoda \"Certyfikat testowy (tylko środowisko testowe)\" jest niedostępna w środowisku ")
                  + KsefEnvironmentName(keProduction)
                  + S(" - certyfikat samopodpisany Ministerstwo Finansów przyjmuje tylko w środowisku testowym."));
    // The environment is still wrong at this point, so the message shows that the missing company
    // is reported first.
    selfSigned.CompanyId = 0;
    EXPECT_EQ(ValidateKsefCredentials(selfSigned), S("Wybierz firmę, której dotyczą dane dostępowe KSeF."));
}

TEST(KsefSettingsModel, TokenDeadlineByDay)
{
    struct TCase {
        QDate Day;
        bool Warning;
        QString Status;
    };
    // The warning covers December only, including both its first and last day. Afterwards it
    // stops, but the status stays and changes from announcing the deadline to asking for another
    // method.
    const std::vector<TCase> cases{
        {QDate(2026, 11, 30), false, QString()},
        {QDate(2026, 12, 1), true, S("KSeF: logowanie tokenem tylko do 31.12.2026")},
        {QDate(2026, 12, 31), true, S("KSeF: logowanie tokenem tylko do 31.12.2026")},
        {QDate(2027, 1, 1), false, S("KSeF: logowanie tokenem zakończone 31.12.2026 - zmień metodę")},
    };
    for (const TCase& c : cases) {
        const QDateTime now(c.Day, QTime(12, 0));
        EXPECT_EQ(!TokenDeadlineWarning(kamToken, now).isEmpty(), c.Warning) << c.Day.toString().toStdString();
        EXPECT_EQ(TokenDeadlineStatus(kamToken, now), c.Status);
        // The deadline concerns tokens alone, so another method has no status on any of these
        // days.
        EXPECT_TRUE(TokenDeadlineStatus(kamKsefCertificate, now).isEmpty());
    }
    // Midnight at the start of the new year already counts as after the deadline.
    EXPECT_TRUE(TokenDeadlineNotice(kamToken, QDateTime(QDate(2027, 1, 1), QTime(0, 0)))
                    .startsWith(S("Tokenem KSeF była możliwość logowania do 31.12.2026")));
    EXPECT_TRUE(TokenDeadlineStatusDetails(kamToken, QDateTime(QDate(2027, 1, 1), QTime(0, 0)))
                    .contains(S("KSeF może odrzucić token")));
    EXPECT_TRUE(TokenDeadlineNotice(kamToken, QDateTime(QDate(2026, 6, 1), QTime(0, 0)))
                    .endsWith(S("do tego czasu obowiązuje ta data.")));
    EXPECT_TRUE(TokenRejectedMessage(S("401")).endsWith(S("Odpowiedź KSeF: 401")));
}

TEST(KsefSettingsModel, CertificateDaysLeft)
{
    // Local day X ends at 18:00 local time.
    const QDate x(2027, 3, 15);
    // Built from local time and converted to UTC, so the expected days hold whatever time zone the
    // test machine uses.
    const QDateTime validTo = QDateTime(x, QTime(18, 0)).toUTC();
    struct TCase {
        QDateTime Now;
        QString Status;
        QString DaysPart;
    };
    // Days are counted by calendar date, not in blocks of 24 hours: at noon on the day before, 30
    // hours remain and the text says one day. On the last day the hour decides, so at 18:01 the
    // certificate has expired although the date is the same.
    const std::vector<TCase> cases{
        {QDateTime(x.addDays(-31), QTime(12, 0)), QString(), QString()},
        {QDateTime(x.addDays(-30), QTime(12, 0)), S("KSeF: certyfikat ważny do 15.03.2027"), S("(jeszcze 30 dni)")},
        {QDateTime(x.addDays(-1), QTime(12, 0)), S("KSeF: certyfikat ważny do 15.03.2027"), S("(jeszcze 1 dzień)")},
        {QDateTime(x, QTime(12, 0)), S("KSeF: certyfikat ważny do 15.03.2027"), S("(to ostatni dzień)")},
        {QDateTime(x, QTime(18, 1)), S("KSeF: certyfikat wygasł 15.03.2027 - zamów nowy"), QString()},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CertificateStatus(kctAuthentication, validTo, c.Now), c.Status) << c.Now.toString().toStdString();
        const QString warning = CertificateExpiryWarning(kctAuthentication, validTo, c.Now);
        // No day count means no warning at all. This includes the expired case, where only the
        // status still speaks.
        if (c.DaysPart.isEmpty())
            EXPECT_TRUE(warning.isEmpty());
        else
            EXPECT_TRUE(warning.contains(c.DaysPart)) << warning.toStdString();
    }
    EXPECT_TRUE(CertificateValidityNotice(kctOffline, validTo, QDateTime(x.addDays(1), QTime(0, 0)))
                    .startsWith(S("Certyfikat KSeF trybu offline wygasł 15.03.2027")));
    EXPECT_EQ(CertificateStatus(kctOffline, validTo, QDateTime(x, QTime(12, 0))),
              S("KSeF: certyfikat offline ważny do 15.03.2027"));
}

TEST(KsefSettingsModel, WarningsOncePerDayPerPurpose)
{
    // The stamps are shared by the whole process, so a warning given by an earlier test could
    // silence the first one here.
    ResetKsefOncePerDayStampsForTests();
    // This day lies inside both warning periods: the December one for tokens and the last 30 days
    // of the certificate below.
    const QDateTime day(QDate(2026, 12, 10), QTime(9, 0));
    EXPECT_FALSE(TokenDeadlineWarningOncePerDay(kamToken, day).isEmpty());
    EXPECT_TRUE(TokenDeadlineWarningOncePerDay(kamToken, day.addSecs(3600)).isEmpty());
    EXPECT_FALSE(TokenDeadlineWarningOncePerDay(kamToken, day.addDays(1)).isEmpty());
    const QDateTime validTo = QDateTime(QDate(2026, 12, 20), QTime(12, 0)).toUTC();
    EXPECT_FALSE(CertificateExpiryWarningOncePerDay(kctAuthentication, validTo, day).isEmpty());
    // Each purpose has its own stamp, so the authentication warning just given must not use up the
    // offline one.
    EXPECT_FALSE(CertificateExpiryWarningOncePerDay(kctOffline, validTo, day).isEmpty());
    EXPECT_TRUE(CertificateExpiryWarningOncePerDay(kctAuthentication, validTo, day).isEmpty());
    EXPECT_TRUE(CertificateExpiryWarningOncePerDay(kctOffline, validTo, day).isEmpty());
}
