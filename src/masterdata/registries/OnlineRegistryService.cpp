/*
 * Takes a typed NIP or VAT number, normalises and checks it before any network traffic, then
 * passes it to a registry client and returns that client's answer as a record. The NIP lookups
 * catch registry errors and store them in the record beside the other registry's data, while the
 * CEIDG and VIES calls log the error and rethrow it. REGON and CEIDG clients can be made per call
 * from the function members, so those must be set before the first lookup; the VAT list and VIES
 * clients are held for the life of the service.
 */
#include "masterdata/registries/OnlineRegistryService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/registries/CeidgClient.h"
#include "masterdata/registries/RegonClient.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"

#include <QCoreApplication>
#include <QSettings>

namespace vendaro {

namespace {

const QString kVatListUnavailable = QStringLiteral("Usługa Wykazu podatników VAT nie jest dostępna w tym programie.");

void RequireRegistries(const TNipRegistries& registries)
{
    // An empty set would skip both registry branches and leave records that nobody was asked
    // about, so it is refused before any work.
    if (registries.empty())
        throw EOnlineRegistryError(QStringLiteral("Nie wybrano rejestru do sprawdzenia."));
}

QString InvalidNipText(const QString& input, const char* where)
{
    // Quotes the text as typed, not the normalised digits, so the user recognises the entry. The
    // where argument completes the Polish sentence after "przed" and is read as UTF-8.
    return QStringLiteral("Nieprawidłowy NIP \"") + input.trimmed() + QStringLiteral("\" - sprawdź numer przed ")
        + QString::fromUtf8(where) + u'.';
}

}  // namespace

// Null clients are accepted: without a REGON client one is made per call, and without a VAT list
// or VIES client the service raises or records an error on use.
TOnlineRegistryService::TOnlineRegistryService(IRegonClientPtr regon, IVatWhiteListClientPtr vatWhiteList,
                                               IViesClientPtr vies)
    : FRegon(std::move(regon)), FVatWhiteList(std::move(vatWhiteList)), FVies(std::move(vies))
{
}

QString RegistryAddressSetting(const QString& key)
{
    // The file is located by the application's organisation and name, so both must be set on
    // QCoreApplication before this runs. A missing key gives an empty string.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.value(key).toString().trimmed();
}

std::unique_ptr<TOnlineRegistryService> TOnlineRegistryService::CreateDefault()
{
    // REGON stays null so that RegonClient() reaches the factory set below. All four addresses are
    // read here once; a later change of the settings needs a new service.
    auto service = std::make_unique<TOnlineRegistryService>(
        nullptr, std::make_shared<TVatWhiteListClient>(RegistryAddressSetting(kVatListAddressSetting)),
        std::make_shared<TViesClient>(RegistryAddressSetting(kViesAddressSetting), QStringLiteral("check-vat-number")));
    const QString regonAddress = RegistryAddressSetting(kRegonAddressSetting);
    // The address is captured by value because the lambda outlives this function.
    service->RegonClientFactory = [regonAddress](const QString& key) {
        return std::make_shared<TRegonClient>(key, regonAddress);
    };
    const QString ceidgAddress = RegistryAddressSetting(kCeidgAddressSetting);
    service->CeidgClientFactory = [ceidgAddress](const QString& token) {
        return std::make_shared<TCeidgClient>(token, ceidgAddress);
    };
    return service;
}

// Before "::" the compiler looks only for types and namespaces, so Clock::Now() is the program's
// clock even though the member Clock has the same name.
QDate TOnlineRegistryService::Today() const { return (Clock ? Clock() : Clock::Now()).date(); }

IRegonClientPtr TOnlineRegistryService::RegonClient() const
{
    // A client given to the constructor wins, and then neither the key source nor the factory is
    // consulted.
    if (FRegon)
        return FRegon;
    // The key is read on each call, so a key changed in the meantime works from the next lookup.
    // An empty key is passed on as it is.
    const QString key = RegonUserKeySource ? RegonUserKeySource().trimmed() : QString();
    if (RegonClientFactory)
        return RegonClientFactory(key);
    return std::make_shared<TRegonClient>(key);
}

TNipLookup TOnlineRegistryService::LookupNip(const QString& nip, const TNipRegistries& registries, const QDate& date)
{
    TNipLookup lookup;
    // A wrong selection or NIP is the caller's mistake and throws here; only failures met while
    // asking a registry end up in the record.
    RequireRegistries(registries);
    const QString digits = RegistryNipDigits(nip);
    if (!IsValidRegistryNip(digits))
        throw EOnlineRegistryError(InvalidNipText(nip, "zapytaniem do rejestru"));
    lookup.Nip = digits;
    lookup.Registries = registries;
    // The day matters to the VAT list alone. An invalid date means today.
    const QDate day = DayOf(date);
    if (registries.count(nrRegon)) {
        // Each registry has its own try, so a REGON error still lets the VAT list be asked.
        // RegonChecked is set only after the answer arrives: true with an empty RegonEntities
        // means asked and nothing found.
        try {
            lookup.RegonEntities = RegonClient()->SearchByNip(digits);
            lookup.RegonChecked = true;
        } catch (const EOnlineRegistryError& e) {
            lookup.RegonError = e.Message();
        }
    }
    if (registries.count(nrVat)) {
        try {
            // Raised inside the try so that a missing client becomes VatError like any other
            // failure of this registry.
            if (!FVatWhiteList)
                throw ERegistryServiceError(kVatListUnavailable);
            lookup.Vat = FVatWhiteList->SearchByNip(digits, day);
            lookup.VatChecked = true;
        } catch (const EOnlineRegistryError& e) {
            lookup.VatError = e.Message();
        }
    }
    const QString line = Format("Dane z rejestrów dla NIP %s: %s", FormatNipWithDashes(digits), lookup.Summary());
    // Throws only when no chosen registry answered. If both are chosen, REGON fails and the VAT
    // list answers, the record is returned with RegonError filled and a warning logged; if REGON
    // alone is chosen and fails, the caller gets the exception.
    if (!lookup.RegonChecked && !lookup.VatChecked) {
        LogError(line);
        throw ERegistryServiceError(lookup.Summary());
    }
    if (lookup.HasError())
        LogWarning(line);
    else
        LogInfo(line);
    return lookup;
}

// Unlike LookupNip, a bad number does not throw but gets an error in its own record. Blanks and
// repeats are dropped, so the result can be shorter than nips: match records by Nip, not by
// position.
QList<TNipLookup> TOnlineRegistryService::LookupNips(const QStringList& nips, const TNipRegistries& registries,
                                                     const QDate& date)
{
    QList<TNipLookup> lookups;
    RequireRegistries(registries);
    const QDate day = DayOf(date);
    // Indexes stay right while lookups grows, which pointers to its elements would not.
    QList<int> valid;  // indexes of the lookups that are asked
    for (const QString& nip : nips) {
        const QString digits = RegistryNipDigits(nip);
        // Repeats are compared after normalisation, so two spellings that give the same digits
        // make one record, at the place of the first.
        if (digits.isEmpty() || IndexOfNipLookup(lookups, digits) >= 0)
            continue;
        TNipLookup lookup;
        lookup.Nip = digits;
        lookup.Registries = registries;
        if (IsValidRegistryNip(digits)) {
            // The size before the append is the index this record is about to get.
            valid << int(lookups.size());
        } else {
            const QString text = QStringLiteral("Nieprawidłowy NIP - bez zapytania do rejestru.");
            if (registries.count(nrRegon))
                lookup.RegonError = text;
            if (registries.count(nrVat))
                lookup.VatError = text;
        }
        lookups << lookup;
    }
    // Cuts the valid indexes into runs of at most size: seven indexes with a size of 3 give 3, 3
    // and 1, as mid() stops at the end of the list. With no valid number there are no batches and
    // no registry is asked.
    auto batches = [&valid](int size) {
        QList<QList<int>> result;
        for (int start = 0; start < valid.size(); start += size)
            result << valid.mid(start, size);
        return result;
    };
    if (registries.count(nrRegon)) {
        for (const QList<int>& batch : batches(TRegonClient::kMaxBatch)) {
            try {
                QStringList batchNips;
                for (int i : batch)
                    batchNips << lookups[i].Nip;
                const QList<TRegonEntity> entities = RegonClient()->SearchByNips(batchNips);
                // The whole batch counts as checked once the answer is in, so a number without any
                // entity is a finding, not an error.
                for (int i : batch)
                    lookups[i].RegonChecked = true;
                // One NIP may bring several entities, and their order need not follow the
                // question, so each is placed by its Nip. Entities for numbers outside this batch
                // are ignored.
                for (const TRegonEntity& entity : entities) {
                    const int index = IndexOfNipLookup(lookups, entity.Nip);
                    if (index >= 0 && batch.contains(index))
                        lookups[index].RegonEntities << entity;
                }
            } catch (const EOnlineRegistryError& e) {
                // Only this batch gets the error; the following batches are still asked.
                for (int i : batch)
                    lookups[i].RegonError = e.Message();
            }
        }
    }
    if (registries.count(nrVat)) {
        for (const QList<int>& batch : batches(TVatWhiteListClient::kMaxBatch)) {
            try {
                if (!FVatWhiteList)
                    throw ERegistryServiceError(kVatListUnavailable);
                QStringList batchNips;
                for (int i : batch)
                    batchNips << lookups[i].Nip;
                const QList<TVatWhiteListEntry> entries = FVatWhiteList->SearchByNips(batchNips, day);
                // Walks the numbers asked, not the entries returned, so that each one ends with
                // either an entry or an error. Here a number absent from the answer is an error,
                // unlike in REGON above.
                for (int i : batch) {
                    const int index = IndexOfWhiteListEntry(entries, lookups[i].Nip);
                    if (index < 0)
                        lookups[i].VatError = QStringLiteral("Wykaz VAT nie zwrócił wyniku dla tego numeru.");
                    else if (!entries[index].Error.isEmpty())
                        lookups[i].VatError = entries[index].Error;
                    else {
                        lookups[i].Vat = entries[index];
                        lookups[i].VatChecked = true;
                    }
                }
            } catch (const EOnlineRegistryError& e) {
                for (int i : batch)
                    lookups[i].VatError = e.Message();
            }
        }
    }
    // Nothing is thrown even when every number failed; the caller must look at the errors in the
    // records.
    for (const TNipLookup& lookup : lookups) {
        const QString line = Format("Dane z rejestrów dla NIP %s (zapytanie zbiorcze): %s",
                                    FormatNipWithDashes(lookup.Nip), lookup.Summary());
        if (lookup.HasError())
            LogWarning(line);
        else
            LogInfo(line);
    }
    return lookups;
}

QDate TOnlineRegistryService::RegonStartDate(const TRegonEntity& entity)
{
    // The local variable keeps a client made for this call alive while the raw report pointer is
    // in use. A client without reports gives an invalid date.
    const IRegonClientPtr client = RegonClient();
    IRegonReportClient* report = client->AsReportClient();
    return report ? report->GetStartDate(entity) : QDate();
}

QString TOnlineRegistryService::CeidgToken() const
{
    // An empty result means CEIDG cannot be used: CanUseCeidg() returns false and PrepareCeidg()
    // throws.
    return CeidgTokenFallback ? CeidgTokenFallback().trimmed() : QString();
}

// Common start of both CEIDG calls: checks the NIP first, then the token, and returns the
// normalised number through digits.
ICeidgClientPtr TOnlineRegistryService::PrepareCeidg(const QString& nip, QString& digits) const
{
    digits = RegistryNipDigits(nip);
    if (!IsValidRegistryNip(digits))
        throw EOnlineRegistryError(InvalidNipText(nip, "zapytaniem do CEIDG"));
    const QString token = CeidgToken();
    if (token.isEmpty())
        throw ERegistryServiceError(QStringLiteral("Brak tokenu usługi CEIDG - w „Parametrach programu” nie wpisano "
                                                   "tokenu Hurtowni Danych CEIDG (bezpłatny, na wniosek w ")
                                    + kCeidgPortalUrl + QStringLiteral(")."));
    return CeidgClientFactory ? CeidgClientFactory(token) : std::make_shared<TCeidgClient>(token);
}

TCeidgEntry TOnlineRegistryService::LookupCeidg(const QString& nip)
{
    QString digits;
    const ICeidgClientPtr client = PrepareCeidg(nip, digits);
    const QString dashed = FormatNipWithDashes(digits);
    TCeidgEntry entry;
    try {
        entry = client->SearchByNip(digits);
    } catch (const EOnlineRegistryError& e) {
        LogWarning(Format("CEIDG dla NIP %s: %s", dashed, e.Message()));
        // A bare throw keeps the exception's real type for the caller.
        throw;
    }
    // Filled in for a missing entry too, so the result says which number it answers.
    if (entry.Nip.isEmpty())
        entry.Nip = digits;
    // No entry is an ordinary answer with Found false, not an exception.
    if (entry.Found)
        LogInfo(Format("CEIDG dla NIP %s: %s, działalność %s, rozpoczęcie %s.", dashed, entry.Name,
                       CeidgStatusText(entry),
                       entry.StartDate.isValid() ? entry.StartDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                 : QStringLiteral("-")));
    else
        LogInfo(Format("CEIDG dla NIP %s: brak wpisu.", dashed));
    return entry;
}

QList<TCeidgEntry> TOnlineRegistryService::LookupCeidgPartners(const QString& nipSc)
{
    QString digits;
    const ICeidgClientPtr client = PrepareCeidg(nipSc, digits);
    const QString dashed = FormatNipWithDashes(digits);
    try {
        const QList<TCeidgEntry> partners = client->SearchPartners(digits);
        LogInfo(Format("CEIDG - wspólnicy spółki cywilnej NIP %s: %d.", dashed, int(partners.size())));
        return partners;
    } catch (const EOnlineRegistryError& e) {
        LogWarning(Format("CEIDG - wspólnicy spółki cywilnej NIP %s: %s", dashed, e.Message()));
        throw;
    }
}

TViesResult TOnlineRegistryService::CheckVies(const QString& countryCode, const QString& vatNumber,
                                              const QString& requesterCountryCode, const QString& requesterNumber)
{
    // The country comes first because the number is normalised according to it.
    const QString country = ViesCountryCode(countryCode);
    if (!IsViesCountry(country))
        throw EOnlineRegistryError(QStringLiteral("Kod kraju \"") + countryCode.trimmed()
                                   + QStringLiteral("\" nie należy do systemu VIES (kraje UE; Grecja = EL, Irlandia "
                                                    "Północna = XI)."));
    const QString number = ViesVatNumber(country, vatNumber);
    if (number.isEmpty())
        throw EOnlineRegistryError(QStringLiteral("Podaj numer VAT do sprawdzenia w VIES."));
    // Only Polish numbers are validated as a NIP here; for other countries a non-empty number is
    // enough to ask.
    if (country == u"PL" && !IsValidRegistryNip(number))
        throw EOnlineRegistryError(InvalidNipText(vatNumber, "zapytaniem do VIES"));
    if (!FVies)
        throw ERegistryServiceError(QStringLiteral("Usługa VIES nie jest dostępna w tym programie."));

    // The requester is optional. If its country or number does not pass, both are cleared and the
    // check goes on without them: "PL" with an empty number is sent as no requester at all.
    QString requesterCountry = ViesCountryCode(requesterCountryCode);
    QString requester = ViesVatNumber(requesterCountry, requesterNumber);
    if (!IsViesCountry(requesterCountry) || requester.isEmpty()
        || (requesterCountry == u"PL" && !IsValidRegistryNip(requester))) {
        requesterCountry.clear();
        requester.clear();
    }

    TViesResult result;
    try {
        result = FVies->CheckVat(country, number, requesterCountry, requester);
    } catch (const EOnlineRegistryError& e) {
        LogWarning(Format("VIES %s%s: %s", country, number, e.Message()));
        throw;
    }
    // Gaps in the answer are filled from the question before FullNumber() is used in the log.
    if (result.CountryCode.isEmpty())
        result.CountryCode = country;
    if (result.VatNumber.isEmpty())
        result.VatNumber = number;
    // A number that is not valid is a result to return, not an error.
    LogInfo(Format("VIES %s: numer %s%s.", result.FullNumber(),
                   result.Valid ? QStringLiteral("ważny") : QStringLiteral("nieważny"),
                   result.RequestIdentifier.isEmpty()
                       ? QString()
                       : QStringLiteral(" (numer konsultacji ") + result.RequestIdentifier + u')'));
    return result;
}

}  // namespace vendaro
