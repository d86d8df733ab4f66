/*
 * Feeds invoices from KSeF to two users: the inbox download, which lists everything from a given
 * date, and the lookup of a single purchase by KSeF number or link data. Both constructors load
 * the connection data, try to restore a session and build a downloader that calls Token for its
 * access token. Token keeps the latest tokens in FTokens, which LoginStep inspects and Finish
 * passes back to the service. The single lookup turns its key into a UTC window, queries that
 * window and picks the matching entry from the list.
 */
#include "ksef/inbox/KsefServiceInvoiceSource.h"

#include "base/Clock.h"
#include "sales/invoices/KsefEnvironment.h"

#include <algorithm>
#include <thread>

namespace vendaro {

QString KsefLoginStepText(TKsefAuthMethod method)
{
    switch (method) {
    case kamToken:
        return QStringLiteral("Logowanie do KSeF tokenem...");
    case kamCertificate:
    case kamTestCertificate:
        return QStringLiteral("Logowanie do KSeF podpisem certyfikatem - KSeF sprawdza certyfikat u wystawcy, to może "
                              "potrwać kilka minut...");
    case kamExternalSignature:
    case kamKsefCertificate:
        return QStringLiteral("Logowanie do KSeF...");
    }
    // Reached only by a value outside the enumerators above; leaving out a default label lets
    // compilers warn when a new method is not handled.
    return QStringLiteral("Logowanie do KSeF...");
}

TKsefServiceInvoiceSource::TKsefServiceInvoiceSource(std::shared_ptr<TKsefService> service, int companyId)
    : FService(std::move(service))
{
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Pobieranie faktur wymaga usługi KSeF."));
    FInfo = FService->GetConnectionInfo(companyId);
    TKsefSession session;
    if (FService->RestoreSession(FInfo, session))
        FTokens = session.Tokens;
    const std::shared_ptr<TKsefAuthenticator> authenticator = FService->Authenticator(FInfo.Environment);
    // A copy of the hook is kept for Wait, which uses the base class's wait when the hook is
    // empty.
    FSleep = authenticator->Sleep;
    FDownloader = std::make_unique<TKsefInvoiceDownloader>(authenticator->Api(), [this] { return Token(); });
}

IKsefInvoiceSourcePtr TKsefServiceInvoiceSource::Create(std::shared_ptr<TKsefService> service, int companyId)
{
    return std::make_shared<TKsefServiceInvoiceSource>(std::move(service), companyId);
}

// The tokens must be stored before the access token is returned, or the next call and Finish would
// work with the old set.
QString TKsefServiceInvoiceSource::Token()
{
    FTokens = FService->EnsureTokens(FInfo, FTokens);
    return FTokens.AccessToken.Value();
}

std::vector<TKsefInvoiceMetadata> TKsefServiceInvoiceSource::Query(TKsefInvoiceSubject subject, const QDateTime& from,
                                                                   QDateTime& hwm)
{
    // Filters by permanent storage date and passes a null QDateTime as the upper end, whereas the
    // purchase lookups below give both ends.
    return FDownloader->QueryAll(subject, kidPermanentStorage, from, QDateTime(), hwm);
}

QByteArray TKsefServiceInvoiceSource::Download(const TKsefInvoiceMetadata& metadata)
{
    return FDownloader->Download(metadata);
}

void TKsefServiceInvoiceSource::Finish() { FService->RememberSession(FInfo, FTokens); }

void TKsefServiceInvoiceSource::Wait(int seconds)
{
    if (!FSleep) {
        IKsefInvoiceSource::Wait(seconds);
        return;
    }
    // One second is waited as four slices of 250 ms.
    for (int left = seconds * 1000; left > 0; left -= 250)
        FSleep(std::min(left, 250));
}

QString TKsefServiceInvoiceSource::LoginStep()
{
    // An empty text tells the caller that no login is due; the check leaves FTokens as it is.
    if (!FService->NeedsAuthentication(FTokens))
        return {};
    return KsefLoginStepText(FInfo.Credentials.Method);
}

// The returned token is dropped: the call matters for filling FTokens, so that the login happens
// here and not inside the next request.
void TKsefServiceInvoiceSource::Login() { Token(); }

// --- the purchase source ---

namespace {

// Makes differently written tax numbers comparable: "PL 123-456-78-90" gives "1234567890", and a
// text without digits gives an empty string.
QString DigitsOf(const QString& text)
{
    QString d;
    for (const QChar c : text)
        if (c.isDigit())
            d += c;
    return d;
}

} // namespace

TKsefServicePurchaseSource::TKsefServicePurchaseSource(std::shared_ptr<TKsefService> service, int companyId)
    : FService(std::move(service))
{
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Pobieranie faktury z KSeF wymaga usługi KSeF."));
    FInfo = FService->GetConnectionInfo(companyId);
    TKsefSession session;
    if (FService->RestoreSession(FInfo, session))
        FTokens = session.Tokens;
    FDownloader = std::make_unique<TKsefInvoiceDownloader>(FService->Authenticator(FInfo.Environment)->Api(),
                                                           [this] { return Token(); });
}

IPurchaseKsefSourcePtr TKsefServicePurchaseSource::Create(std::shared_ptr<TKsefService> service, int companyId)
{
    return std::make_shared<TKsefServicePurchaseSource>(std::move(service), companyId);
}

QString TKsefServicePurchaseSource::Token()
{
    FTokens = FService->EnsureTokens(FInfo, FTokens);
    return FTokens.AccessToken.Value();
}

// The Clock member hides the namespace of the same name, hence the qualified call. A set member
// replaces the system time, which makes the windows testable.
QDateTime TKsefServicePurchaseSource::NowUtc() const { return Clock ? Clock().toUTC() : vendaro::Clock::NowUtc(); }

QString TKsefServicePurchaseSource::EnvironmentCode() { return KsefEnvironmentCode(FInfo.Environment); }

bool TKsefServicePurchaseSource::SearchRange(const QString& ksefNumber, const QDateTime& nowUtc, QDateTime& from,
                                             QDateTime& to)
{
    from = QDateTime();
    to = QDateTime();
    const QString n = ksefNumber.trimmed().toUpper();
    // The number starts with a ten-character NIP, a hyphen and a date as yyyyMMdd, so 19
    // characters are the least that hold the date. The length is tested first because n[10] needs
    // it.
    if (n.size() < 19 || n[10] != u'-')
        return false;
    bool okY = false, okM = false, okD = false;
    const int y = n.mid(11, 4).toInt(&okY);
    const int m = n.mid(15, 2).toInt(&okM);
    const int d = n.mid(17, 2).toInt(&okD);
    const QDate day(y, m, d);
    if (!okY || !okM || !okD || !day.isValid())
        return false;
    const QDateTime midnight(day, QTime(0, 0), Qt::UTC);
    from = midnight.addSecs(-48 * 3600);
    // For 20260210 the window runs from 8 February to 21 February, 00:00 UTC; if it is now 12
    // February 09:00, it ends there. A date two or more days ahead puts the start at or past now,
    // so the result is false, though from and to are already filled.
    to = std::min(midnight.addSecs(264 * 3600), nowUtc.toUTC());
    return to > from;
}

bool TKsefServicePurchaseSource::LinkSearchRange(const QDate& issueDate, const QDateTime& nowUtc, QDateTime& from,
                                                 QDateTime& to)
{
    from = QDateTime();
    to = QDateTime();
    if (!issueDate.isValid())
        return false;
    const QDateTime midnight(issueDate, QTime(0, 0), Qt::UTC);
    from = midnight.addSecs(-24 * 3600);
    // An issue day of 10 March gives 9 March 00:00 to 13 March 00:00 UTC, cut at the current time.
    to = std::min(midnight.addSecs(72 * 3600), nowUtc.toUTC());
    return to > from;
}

bool TKsefServicePurchaseSource::FindPurchase(const QString& ksefNumber, TKsefInvoiceMetadata& metadata)
{
    // Cleared first so that a false result never leaves an earlier invoice in the caller's
    // variable.
    metadata = TKsefInvoiceMetadata();
    QDateTime from, to, hwm;
    if (!SearchRange(ksefNumber, NowUtc(), from, to))
        return false;
    const QString wanted = ksefNumber.trimmed().toUpper();
    // The high-water mark is required by QueryAll but not used here.
    for (const TKsefInvoiceMetadata& m : FDownloader->QueryAll(kisBuyer, kidInvoicing, from, to, hwm))
        if (m.KsefNumber.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            metadata = m;
            return true;
        }
    return false;
}

bool TKsefServicePurchaseSource::FindPurchaseByLink(const QString& sellerNip, const QDate& issueDate,
                                                    const QString& invoiceHash, TKsefInvoiceMetadata& metadata)
{
    metadata = TKsefInvoiceMetadata();
    const QString hash = invoiceHash.trimmed();
    QDateTime from, to, hwm;
    if (hash.isEmpty() || !LinkSearchRange(issueDate, NowUtc(), from, to))
        return false;
    const QString nip = DigitsOf(sellerNip);
    for (const TKsefInvoiceMetadata& m : FDownloader->QueryAll(kisBuyer, kidIssue, from, to, hwm)) {
        const QString listedNip = DigitsOf(m.SellerNip);
        // The hash must match exactly, including letter case. The NIP and issue date can only rule
        // an entry out when they are known: an entry without a seller NIP or date still matches by
        // its hash.
        if (m.InvoiceHash == hash && (nip.isEmpty() || listedNip.isEmpty() || listedNip == nip) &&
            (!m.IssueDate.isValid() || m.IssueDate == issueDate)) {
            metadata = m;
            return true;
        }
    }
    return false;
}

QByteArray TKsefServicePurchaseSource::Download(const TKsefInvoiceMetadata& metadata)
{
    return FDownloader->Download(metadata);
}

void TKsefServicePurchaseSource::Finish() { FService->RememberSession(FInfo, FTokens); }

QString TKsefServicePurchaseSource::LoginStep()
{
    return FService->NeedsAuthentication(FTokens) ? KsefLoginStepText(FInfo.Credentials.Method) : QString();
}

void TKsefServicePurchaseSource::Login() { Token(); }

} // namespace vendaro
