/*
 * Validates invoice lists, obtains collective identifiers for them and looks up the invoices
 * behind an identifier. Both directions check their input first, then try the store, and only then
 * go through WithClient, which resolves connection, token and client for one request. KSeF
 * refusals pass through TranslateError, which either gives a readable EKsefCollectiveIdError or
 * leaves the original exception to be rethrown. Two things are remembered per object: that the
 * schema was created, and the invoice limit. Answers from KSeF are written back by Record, whose
 * failure costs a log line and not the result.
 */
#include "ksef/collective/KsefCollectiveIdService.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "ksef/session/KsefService.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Stands in when KSeF does not give a usable limit, see MaxInvoices.
const int kDefaultMaxInvoices = 500;

// Shared, unanchored pattern: IsValidKsefNumber wraps it in ^ and $, KsefNumbersIn in
// look-arounds. The hyphen between the two six-digit hex groups is optional, so a match has 35
// characters (10+1+8+1+12+1+2) or 36. Only upper-case hex digits match, so callers upper-case the
// text first.
const QString kNumberBody = QStringLiteral(
    "\\d{10}-\\d{4}(0[1-9]|1[0-2])(0[1-9]|[12]\\d|3[01])-[0-9A-F]{6}-?[0-9A-F]{6}-[0-9A-F]{2}");

// Being noreturn, it lets the checks below run straight on: code after a Refuse may rely on the
// condition having been ruled out.
[[noreturn]] void Refuse(const QString& message) { throw EKsefCollectiveIdError(message); }

// Called from the initializer list, so an empty factory raises before the repository member is
// constructed; FKsefService is declared first and therefore initialized first.
TKsefCollectiveIdService::TServiceFunc RequireFactory(TKsefCollectiveIdService::TServiceFunc factory)
{
    if (!factory)
        throw EArgumentNilError(QStringLiteral("Identyfikatory zbiorcze KSeF wymagają usługi KSeF programu."));
    return factory;
}

} // namespace

TKsefCollectiveIdService::TKsefCollectiveIdService(TServiceFunc ksefService, TDbConnection* connection, int companyId,
                                                   IKsefTransportPtr transport)
    : FKsefService(RequireFactory(std::move(ksefService))),
      FCompanyId(companyId), FTransport(std::move(transport)), FRepository(connection, companyId)
{
}

// Surrounding spaces and lower case are tolerated here but not removed for the caller, so a caller
// that goes on to use the number must trim and upper-case it itself, as Prepare does.
bool TKsefCollectiveIdService::IsValidKsefNumber(const QString& value)
{
    static const QRegularExpression re(QStringLiteral("^") + kNumberBody + QStringLiteral("$"));
    const QString v = value.trimmed().toUpper();
    return (v.size() == 35 || v.size() == 36) && re.match(v).hasMatch();
}

QStringList TKsefCollectiveIdService::KsefNumbersIn(const QString& text)
{
    // The look-arounds reject a number that is glued to further letters or digits: with one more
    // digit in front of the ten-digit part, the text gives no match instead of a wrong one cut out
    // of its middle.
    static const QRegularExpression re(QStringLiteral("(?<![0-9A-Z])") + kNumberBody + QStringLiteral("(?![0-9A-Z])"));
    QStringList numbers;
    for (auto it = re.globalMatch(text.toUpper()); it.hasNext();) {
        // Capture 0 is the whole number; the pattern's own groups hold just the month and the day.
        // Repeats are dropped and the order of first appearance is kept, so the count that
        // TranslateError words its messages by is of distinct numbers.
        const QString n = it.next().captured(0);
        if (!numbers.contains(n))
            numbers << n;
    }
    return numbers;
}

// Checks the list and returns it in the form sent to KSeF, stopping at the first problem with
// EKsefCollectiveIdError. A maxInvoices of 0 or less switches off the upper limit, which lets
// Generate validate the list before it knows the limit. It uses no object state, so running it
// twice on the same list gives the same items.
std::vector<TKsefCollectiveIdInvoice> TKsefCollectiveIdService::Prepare(const QList<TKsefCollectiveInvoice>& invoices,
                                                                        int maxInvoices)
{
    if (invoices.size() < 2)
        Refuse(Format(QStringLiteral("Identyfikator zbiorczy obejmuje co najmniej %d faktury - za jedną fakturę podaj "
                                     "w tytule przelewu jej numer KSeF."),
                      2));
    if (maxInvoices > 0 && invoices.size() > maxInvoices)
        Refuse(Format(QStringLiteral("Identyfikator zbiorczy może obejmować najwyżej %d faktur (wybrano %d) - podziel "
                                     "zapłatę na kilka przelewów."),
                      maxInvoices, int(invoices.size())));
    static const QRegularExpression currencyRe(QStringLiteral("^[A-Z]{3}$"));
    std::vector<TKsefCollectiveIdInvoice> items;
    QStringList taken;
    for (int i = 0; i < invoices.size(); ++i) {
        const TKsefCollectiveInvoice& invoice = invoices[i];
        // From here on the normalized number is used for the checks, the duplicate search and the
        // result; the text as entered appears only in the message about a malformed number.
        const QString number = invoice.KsefNumber.trimmed().toUpper();
        if (number.isEmpty())
            Refuse(Format(QStringLiteral("Faktura nr %d na liście nie ma numeru KSeF - identyfikator zbiorczy obejmuje "
                                         "tylko faktury z numerem KSeF."),
                          i + 1));
        if (!IsValidKsefNumber(number))
            Refuse(Format(QStringLiteral("Nieprawidłowy numer KSeF faktury: „%s” (wzór: NIP-RRRRMMDD-12 znaków "
                                         "szesnastkowych-2 znaki, np. 5265877635-20261105-0100803C4E6A-6F)."),
                          invoice.KsefNumber.trimmed()));
        if (taken.contains(number, Qt::CaseInsensitive))
            Refuse(Format(QStringLiteral("Faktura %s jest na liście więcej niż raz - każdą fakturę podaj raz."), number));
        if (invoice.Amount < Money())
            Refuse(Format(QStringLiteral("Kwota płatności za fakturę %s nie może być ujemna."), number));
        const QString currency = invoice.CurrencyCode.trimmed().toUpper();
        // The currency matters only next to an amount: with amount zero any code is let through,
        // and an empty code is accepted even with an amount. " pln " has already become "PLN" at
        // this point.
        if (!invoice.Amount.IsZero() && !currency.isEmpty() && !currencyRe.match(currency).hasMatch())
            Refuse(Format(QStringLiteral("Nieprawidłowy kod waluty „%s” płatności za fakturę %s (3 litery, np. PLN)."),
                          invoice.CurrencyCode.trimmed(), number));
        taken << number;
        // Payments are in grosz: KSeF, the store and the transfer carry the same amount.
        items.push_back(TKsefCollectiveIdInvoice::Create(number, !invoice.Amount.IsZero(),
                                                         RoundToGrosz(invoice.Amount), currency,
                                                         invoice.Description.trimmed().left(512)));
    }
    return items;
}

// Chooses by exception type first, then HTTP status, then KSeF code. Returning nullopt tells the
// caller to rethrow the original with its type intact.
std::optional<EKsefCollectiveIdError> TKsefCollectiveIdService::TranslateError(const EKsefError& e)
{
    // Connection, rate-limit and login failures say nothing about the invoices, so they keep their
    // own types for callers that handle them separately. The test comes before the status checks,
    // so a login error carrying status 403 is not reported as a missing permission.
    if (dynamic_cast<const EKsefConnectionError*>(&e) || dynamic_cast<const EKsefRateLimit*>(&e) ||
        dynamic_cast<const EKsefAuthError*>(&e))
        return std::nullopt;
    if (e.HttpStatus == 403)
        return EKsefCollectiveIdError(
            QStringLiteral("Brak uprawnienia w KSeF do identyfikatorów zbiorczych - token KSeF (albo certyfikat) firmy "
                           "musi mieć jedno z uprawnień: przeglądanie faktur (InvoiceRead), wystawianie faktur "
                           "(InvoiceWrite) albo zarządzanie identyfikatorami zbiorczymi (CollectiveIdentifierManage). "
                           "Nadaj uprawnienie w Aplikacji Podatnika KSeF i wpisz nowy token w ustawieniach KSeF. "
                           "Szczegóły: ") +
            e.Message());
    if (e.HttpStatus != 400)
        return std::nullopt;
    // The refused invoices are known only from the free text of the details. The count picks the
    // wording: none found gives a general sentence, one the singular, more the plural with a list
    // such as "A, B".
    const QStringList numbers = KsefNumbersIn(e.Details);
    const QString list = numbers.join(QStringLiteral(", "));
    const int n = int(numbers.size());
    switch (e.Code) {
    case 21405:
        return EKsefCollectiveIdError(QStringLiteral("KSeF odrzucił dane identyfikatora zbiorczego: ") +
                                      (e.Details.isEmpty() ? e.Message() : e.Details));
    case 71001:
        if (n == 0)
            return EKsefCollectiveIdError(
                QStringLiteral("Co najmniej jedna faktura nie istnieje w KSeF - sprawdź numery KSeF faktur."));
        if (n == 1)
            return EKsefCollectiveIdError(
                Format(QStringLiteral("Faktura %s nie istnieje w KSeF - sprawdź jej numer KSeF."), list));
        return EKsefCollectiveIdError(
            Format(QStringLiteral("Faktury %s nie istnieją w KSeF - sprawdź ich numery KSeF."), list));
    case 71002:
        if (n == 0)
            return EKsefCollectiveIdError(Format(
                QStringLiteral("Co najmniej jedna faktura jest już w największej dopuszczalnej liczbie identyfikatorów "
                               "zbiorczych (%d) - zapłać za nią osobnym przelewem z numerem KSeF w tytule."),
                MaxIdentifiersPerInvoice));
        if (n == 1)
            return EKsefCollectiveIdError(Format(
                QStringLiteral("Faktura %s jest już w największej dopuszczalnej liczbie identyfikatorów zbiorczych (%d) "
                               "- zapłać za nią osobnym przelewem z numerem KSeF w tytule."),
                list, MaxIdentifiersPerInvoice));
        return EKsefCollectiveIdError(Format(
            QStringLiteral("Faktury %s są już w największej dopuszczalnej liczbie identyfikatorów zbiorczych (%d) - "
                           "zapłać za nie osobnymi przelewami z numerem KSeF w tytule."),
            list, MaxIdentifiersPerInvoice));
    case 71004: {
        QString text = QStringLiteral("Faktury mają różnych sprzedawców - identyfikator zbiorczy obejmuje faktury jednego "
                                      "sprzedawcy.");
        if (n == 1)
            text += QStringLiteral(" Inny sprzedawca: faktura ") + list + u'.';
        else if (n > 1)
            text += QStringLiteral(" Inny sprzedawca: faktury ") + list + u'.';
        return EKsefCollectiveIdError(text);
    }
    case 71005:
        if (n == 0)
            return EKsefCollectiveIdError(
                QStringLiteral("Numer KSeF faktury powtarza się na liście - każdą fakturę podaj raz."));
        return EKsefCollectiveIdError(
            Format(QStringLiteral("Faktura %s jest na liście więcej niż raz - każdą fakturę podaj raz."), list));
    default: return std::nullopt;
    }
}

// Every use of the repository in this class goes through here, so the schema is created on first
// need and not in the constructor. The flag is set after CreateSchema returns; if that throws, the
// next call tries again.
TKsefCollectiveIdRepository& TKsefCollectiveIdService::Store()
{
    if (!FSchemaReady) {
        FRepository.CreateSchema();
        FSchemaReady = true;
    }
    return FRepository;
}

// The service is fetched anew for each request, and the shared_ptr keeps it alive until the
// request returns. The request must not keep the client reference: with an own transport, the
// client is a local that ends with this call.
template <typename F>
auto TKsefCollectiveIdService::WithClient(F&& request)
    -> decltype(request(std::declval<const TKsefApiClient&>(), QString()))
{
    const std::shared_ptr<TKsefService> service = FKsefService();
    if (!service)
        Refuse(QStringLiteral("Połączenie z KSeF jest niedostępne - sprawdź ustawienia KSeF firmy."));
    const TKsefConnectionInfo info = service->GetConnectionInfo(FCompanyId);
    const QString token = service->AccessToken(info);
    // An own transport replaces only the client that carries the request; connection data and the
    // access token still come from the service.
    if (FTransport) {
        const TKsefApiClient api = TKsefApiClient::ForEnvironment(info.Environment, FTransport);
        return request(api, token);
    }
    return request(*service->Authenticator(info.Environment)->Api(), token);
}

// Asks KSeF at most once per object when an answer comes back; FMaxInvoices of 0 means not known
// yet.
int TKsefCollectiveIdService::MaxInvoices(const TKsefApiClient& api, const QString& token)
{
    if (FMaxInvoices >= 1)
        return FMaxInvoices;
    try {
        const int limit = api.GetContextLimits(token).CollectiveIdMaxInvoices;
        // A limit below 2 is unusable, because Prepare demands at least two invoices and every
        // list would be refused; a reported 0 or 1 therefore becomes 500.
        FMaxInvoices = limit >= 2 ? limit : kDefaultMaxInvoices;
    } catch (const EKsefConnectionError&) {
        // Not remembered, so the next call asks again once the connection is back. This handler
        // must stay ahead of the one for the base class, which does store the default for the
        // object's lifetime.
        return kDefaultMaxInvoices;
    } catch (const EKsefError& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie odczytano limitu faktur identyfikatora zbiorczego - przyjęto %d (%s)."),
                      kDefaultMaxInvoices, e.Message());
        FMaxInvoices = kDefaultMaxInvoices;
    }
    return FMaxInvoices;
}

// Best effort: by now KSeF has already answered, so a store failure must not take the identifier
// or the invoice list away from the caller. The empty check also protects the use of front() in
// the warning.
void TKsefCollectiveIdService::Record(const std::vector<TKsefCollectiveIdEntry>& entries)
{
    if (entries.empty())
        return;
    try {
        Store().Save(entries);
    } catch (const Exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie zapisano faktur identyfikatora zbiorczego %s firmy %d: %s"),
                      entries.front().Identifier, FCompanyId, e.Message());
    }
}

// Order matters: local validation, search for a reusable identifier, and only then a request that
// creates one in KSeF.
QString TKsefCollectiveIdService::Generate(const QList<TKsefCollectiveInvoice>& invoices)
{
    // Without the limit, as reading it needs a connection. A malformed list is refused, and a
    // reusable identifier found, without contacting KSeF.
    std::vector<TKsefCollectiveIdInvoice> items = Prepare(invoices, 0);
    std::vector<TKsefCollectiveIdEntry> wanted;
    for (const TKsefCollectiveIdInvoice& item : items)
        wanted.push_back(TKsefCollectiveIdEntry::Make(QString(), item.KsefNumber, true, item.HasPayment, item.Amount,
                                                      item.CurrencyCode, item.Description));
    QString reused;
    try {
        reused = Store().FindUnused(wanted);
    } catch (const Exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie sprawdzono niewykorzystanych identyfikatorów zbiorczych firmy %d: %s"),
                      FCompanyId, e.Message());
        // A store that cannot be searched counts as nothing to reuse, and generation goes on.
        reused.clear();
    }
    if (!reused.isEmpty()) {
        LogInfoFmt(QStringLiteral("KSeF: ponownie użyto niewykorzystanego identyfikatora zbiorczego %s (%d faktur, bez "
                                  "przelewu) firmy %d - bez nowego identyfikatora w KSeF."),
                   reused, int(items.size()), FCompanyId);
        return reused;
    }
    const QString identifier = WithClient([&](const TKsefApiClient& api, const QString& token) {
        // Second pass, now with the real limit: with a limit of 500, a list of 501 is refused
        // before the request is sent. The result replaces items, so what is recorded below is
        // exactly what was sent. It stands outside the try, because its refusals are already
        // readable.
        items = Prepare(invoices, MaxInvoices(api, token));
        try {
            return NormalizeCollectiveId(api.GenerateCollectiveId(token, items));
        } catch (const EKsefError& e) {
            if (auto translated = TranslateError(e))
                throw *translated;
            // A bare throw keeps the dynamic type of the exception; throwing e would cut it down
            // to EKsefError.
            throw;
        }
    });
    // Checked before Record, so a malformed answer is neither stored nor handed out.
    if (!IsValidCollectiveId(identifier))
        Refuse(Format(QStringLiteral("KSeF zwrócił nieprawidłowy identyfikator zbiorczy „%s” - spróbuj ponownie "
                                     "później."),
                      identifier));
    std::vector<TKsefCollectiveIdEntry> entries;
    for (const TKsefCollectiveIdInvoice& item : items)
        entries.push_back(TKsefCollectiveIdEntry::Make(identifier, item.KsefNumber, true, item.HasPayment, item.Amount,
                                                       item.CurrencyCode, item.Description));
    Record(entries);
    LogInfoFmt(QStringLiteral("KSeF: wygenerowano identyfikator zbiorczy %s (%d faktur) firmy %d."), identifier,
               int(items.size()), FCompanyId);
    return identifier;
}

// An invalid identifier gives an empty list without touching store or network. Unlike in Generate,
// an error while reading the store passes on to the caller.
QStringList TKsefCollectiveIdService::InvoicesOf(const QString& identifier)
{
    if (!IsValidCollectiveId(identifier))
        return {};
    const QString id = NormalizeCollectiveId(identifier);
    const QStringList known = Store().InvoicesOf(id);
    if (!known.isEmpty())
        return known;
    const std::vector<TKsefCollectiveIdInvoice> items =
        WithClient([&](const TKsefApiClient& api, const QString& token) {
            try {
                return api.GetCollectiveIdInvoices(token, QStringList{id});
            } catch (const EKsefError& e) {
                // KSeF not knowing the identifier is an answer, not a failure, and ends as an
                // empty list. Nothing is recorded for it, so a later call asks again. Both returns
                // need the same type, as the lambda's return type is deduced from them.
                if (e.HttpStatus == 404 && !dynamic_cast<const EKsefConnectionError*>(&e))
                    return std::vector<TKsefCollectiveIdInvoice>();
                if (auto translated = TranslateError(e))
                    throw *translated;
                throw;
            }
        });
    QStringList numbers;
    std::vector<TKsefCollectiveIdEntry> entries;
    for (const TKsefCollectiveIdInvoice& item : items) {
        const QString number = item.KsefNumber.trimmed().toUpper();
        if (number.isEmpty())
            continue;
        // An entry naming another identifier is dropped; one naming none is kept, since only this
        // identifier was asked for.
        if (!item.CollectiveIdentifier.isEmpty() && NormalizeCollectiveId(item.CollectiveIdentifier) != id)
            continue;
        if (numbers.contains(number))
            continue;
        numbers << number;
        // The false marks the identifier as learned from KSeF. For a repeated number the first
        // entry's payment data is the one stored.
        entries.push_back(TKsefCollectiveIdEntry::Make(id, number, false, item.HasPayment, item.Amount,
                                                       item.CurrencyCode, item.Description));
    }
    Record(entries);
    return numbers;
}

} // namespace vendaro
