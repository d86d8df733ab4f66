/*
 * Queries the CEIDG register by NIP over HTTP and turns its JSON answers into TCeidgEntry values.
 * A search prepares the number with RegistryNipDigits, builds the address and sends it through
 * Get, which attaches the token and separates an answer, a missing entry and a failure. Bodies
 * then pass through ReadList and ReadEntry, where absent lists and nested objects are tolerated
 * but a body of the wrong shape raises ERegistryServiceError. The constructor settles the token
 * and base address that both searches share. The static builders and parsers use no instance
 * state, so they work without a connection.
 */
#include "masterdata/registries/CeidgClient.h"

#include "base/Format.h"
#include "masterdata/registries/RegistryHttp.h"

#include "masterdata/registries/RegistryJson.h"

namespace vendaro {

namespace {

using json = TRegistryJson;

// Object returns a reference, so what it gives for a missing member has to outlive the call. This
// shared empty object does, and a find on it matches nothing.
const json kAbsent = json::object();

QString Text(const json& object, const char* name) { return RegistryJsonText(object, name); }

// Accepts a JSON boolean as well as the texts "true", in any letter case, and "1". A missing or
// null member counts as no.
bool YesNo(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    const QString text = Text(object, name);
    return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
}

// A missing member, or one that is not an object, gives kAbsent, so nested reads need no check of
// their own. Otherwise the reference points into the given object and must not outlive it.
const json& Object(const json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_object() ? *it : kAbsent;
}

TRegistryAddress ReadAddress(const json& o)
{
    TRegistryAddress a;
    a.Street = Text(o, "ulica");
    a.BuildingNo = Text(o, "budynek");
    a.ApartmentNo = Text(o, "lokal");
    a.PostalCode = Text(o, "kod");
    a.City = Text(o, "miasto");
    a.Commune = Text(o, "gmina");
    a.County = Text(o, "powiat");
    a.Voivodeship = Text(o, "wojewodztwo");
    return a;
}

// A missing member or one that is not an array means no calls, and elements that are not objects
// are passed over, so a callback can look up fields straight away.
template <typename TEach>
void ForEachObject(const json& object, const char* name, TEach each)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_array())
        return;
    for (const json& element : *it)
        if (element.is_object())
            each(element);
}

TCeidgEntry ReadEntry(const json& e)
{
    TCeidgEntry entry;
    // Set for whatever object is read, even one with no fields; ParseResponse relies on it to tell
    // a read entry from its empty starting value.
    entry.Found = true;
    entry.Id = Text(e, "id");
    entry.Name = Text(e, "nazwa");
    entry.Status = Text(e, "status").toUpper();
    entry.StartDate = ParseRegistryDate(Text(e, "dataRozpoczecia"));
    entry.SuspensionDate = ParseRegistryDate(Text(e, "dataZawieszenia"));
    entry.ResumptionDate = ParseRegistryDate(Text(e, "dataWznowienia"));
    entry.EndDate = ParseRegistryDate(Text(e, "dataZakonczenia"));
    entry.RemovalDate = ParseRegistryDate(Text(e, "dataWykreslenia"));
    const json& owner = Object(e, "wlasciciel");
    entry.FirstName = Text(owner, "imie");
    entry.LastName = Text(owner, "nazwisko");
    // The number comes from the nested owner object, not from the entry itself; SearchByNip fills
    // in the number it asked for when this stays empty.
    entry.Nip = Text(owner, "nip");
    entry.Regon = Text(owner, "regon");
    entry.NipRevoked = YesNo(owner, "nipUchylony");
    entry.NipInvalidated = YesNo(owner, "nipUniewaznienie");
    entry.Address = ReadAddress(Object(e, "adresDzialalnosci"));
    entry.CorrespondenceAddress = ReadAddress(Object(e, "adresKorespondencyjny"));
    entry.Phone = Text(e, "telefon");
    entry.Email = Text(e, "email");
    entry.Www = Text(e, "www");
    entry.EDeliveryAddress = Text(e, "adresDoreczenElektronicznych");
    entry.DeathDate = ParseRegistryDate(Text(e, "dataZgonu"));
    entry.MainPkd = Text(Object(e, "pkdGlowny"), "kod");
    ForEachObject(e, "spolki", [&entry](const json& o) {
        // Only the number is kept, so a partnership without one would leave a blank item in the
        // list.
        if (const QString nip = Text(o, "nip"); !nip.isEmpty())
            entry.PartnershipNips << nip;
    });
    ForEachObject(e, "upadlosci", [&entry](const json& o) {
        entry.Bankruptcies.append({Text(o, "rodzajInformacji"), ParseRegistryDate(Text(o, "dataOrzeczenia"))});
    });
    ForEachObject(e, "zakazy", [&entry](const json& o) {
        entry.Bans.append({Text(o, "typ"), Text(o, "opis"), Text(o, "okres"),
                           ParseRegistryDate(Text(o, "dataUprawomocnienia"))});
    });
    return entry;
}

// The entries of the list member; empty for an empty body or a missing or null list.
QList<TCeidgEntry> ReadList(const QString& text, const char* member)
{
    QList<TCeidgEntry> entries;
    if (text.trimmed().isEmpty())
        return entries;
    const json root = ParseRegistryJson(text);
    // A discarded root marks text that did not parse. Raising here keeps a broken answer from
    // passing for an empty list.
    if (root.is_discarded() || !root.is_object())
        throw ERegistryServiceError(QStringLiteral("Nieprawidłowa odpowiedź usługi ") + kCeidgServiceName
                                    + QStringLiteral(": oczekiwano obiektu JSON."));
    const auto list = root.find(member);
    if (list == root.end() || list->is_null())
        return entries;
    // A missing or null list means no entries, but a member of another type means the answer is
    // not in the expected form.
    if (!list->is_array())
        throw ERegistryServiceError(QStringLiteral("Nieprawidłowa odpowiedź usługi ") + kCeidgServiceName
                                    + Format(": lista wpisów (%s) nie jest tablicą.", QString::fromLatin1(member)));
    for (const json& element : *list)
        if (element.is_object())
            entries << ReadEntry(element);
    return entries;
}

}  // namespace

TCeidgClient::TCeidgClient(const QString& token, const QString& baseUrl)
    : FToken(token.trimmed()), FBaseUrl(baseUrl.trimmed().isEmpty() ? kCeidgDefaultUrl : baseUrl.trimmed())
{
    if (FToken.isEmpty())
        throw ERegistryServiceError(QStringLiteral("Brak tokenu usługi CEIDG (Hurtownia Danych CEIDG)."));
    // The builders append their path directly to the base address, so it has to end in a slash.
    if (!FBaseUrl.endsWith(u'/'))
        FBaseUrl += u'/';
}

QString TCeidgClient::BuildUrl(const QString& baseUrl, const QString& nip)
{
    return baseUrl + QStringLiteral("api/ceidg/v3/firma?nip=") + nip;
}

// Asks for the entries belonging to one civil partnership, at most 50 in the answer. ParsePartners
// expects them under "firmy", while ParseResponse reads "firma".
QString TCeidgClient::BuildPartnersUrl(const QString& baseUrl, const QString& nipSc)
{
    return baseUrl + QStringLiteral("api/ceidg/v3/firmy?nip_sc=") + nipSc + QStringLiteral("&limit=50");
}

QString TCeidgClient::Get(const QString& url, bool& found) const
{
    const TRegistryHttpResponse response =
        RegistryHttpGet(kCeidgServiceName, url, QStringLiteral("application/json"),
                        {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + FToken}}, ConnectionTimeout,
                        ResponseTimeout);
    // The flag is needed beside the text: a 200 answer may have an empty body too, and that one
    // still goes to the parser, which reads it as no entries.
    found = response.StatusCode == 200;
    if (found)
        return response.Content;
    if (response.StatusCode == 204 || response.StatusCode == 404)
        return {};
    throw ERegistryServiceError(ErrorMessage(response.StatusCode, response.StatusText, response.Content));
}

TCeidgEntry TCeidgClient::SearchByNip(const QString& nip)
{
    const QString digits = RegistryNipDigits(nip);
    bool found = false;
    const QString body = Get(BuildUrl(FBaseUrl, digits), found);
    TCeidgEntry entry = found ? ParseResponse(body) : TCeidgEntry();
    // An unsuccessful search therefore also returns the number asked for. Callers must test Found,
    // not Nip, to learn whether there is an entry.
    if (entry.Nip.isEmpty())
        entry.Nip = digits;
    return entry;
}

QList<TCeidgEntry> TCeidgClient::SearchPartners(const QString& nipSc)
{
    bool found = false;
    const QString body = Get(BuildPartnersUrl(FBaseUrl, RegistryNipDigits(nipSc)), found);
    return found ? ParsePartners(body) : QList<TCeidgEntry>();
}

// Picks one entry when the register returns several: an active one beats an inactive one, and
// between equals the later start date wins. With an inactive entry from 2020 and active ones from
// 2015 and 2018, the 2018 entry is chosen. On equal dates the earlier in the list stays, and an
// empty list gives an entry with Found false.
TCeidgEntry TCeidgClient::ParseResponse(const QString& json)
{
    TCeidgEntry chosen;
    for (const TCeidgEntry& candidate : ReadList(json, "firma")) {
        const bool better = !chosen.Found || (candidate.IsActive() && !chosen.IsActive())
            || (candidate.IsActive() == chosen.IsActive() && candidate.StartDate > chosen.StartDate);
        if (better)
            chosen = candidate;
    }
    return chosen;
}

QList<TCeidgEntry> TCeidgClient::ParsePartners(const QString& json) { return ReadList(json, "firmy"); }

// Matches the trimmed code in any letter case. An unknown code gives an empty text, which lets
// ErrorMessage fall back on the server's own message.
QString TCeidgClient::ErrorCodeText(const QString& code)
{
    static const std::pair<const char*, const char*> kTexts[] = {
        {"NIEPOPRAWNY_ZAKRES_DAT", "nieprawidłowy zakres dat"},
        {"NIEPOPRAWNY_NUMER_NIP", "nieprawidłowy numer NIP"},
        {"NIEPOPRAWNY_NUMER_NIP_SC", "nieprawidłowy NIP spółki cywilnej"},
        {"NIEPOPRAWNY_NUMER_STRONY", "nieprawidłowy numer strony wyników"},
        {"NIEPOPRAWNY_ROZMIAR_STRONY", "nieprawidłowy rozmiar strony wyników"},
        {"NIEPOPRAWNY_KOD_POCZTOWY", "nieprawidłowy kod pocztowy"},
        {"NIEPOPRAWNY_NUMER_REGON", "nieprawidłowy numer REGON"},
        {"NIEPOPRAWNY_NUMER_REGON_SC", "nieprawidłowy REGON spółki cywilnej"},
        {"BRAK_PARAMETROW_ZAPYTANIA", "brak parametrów zapytania"},
        {"NIEPOPRAWNA_LISTA_PARAMETROW", "nieprawidłowa lista parametrów zapytania"},
        {"NIEDOZWOLONE_POLE_SORTOWANIA", "niedozwolone pole sortowania"},
        {"NIEPOPRAWNA_ILOSC_IDENTYFIKATOROW", "nieprawidłowa liczba identyfikatorów"},
        {"BRAK_IDENTYFIKATORA", "brak identyfikatora wpisu"},
        {"NIEPOPRAWNY_STATUS", "nieprawidłowy status działalności"},
        {"NIEDOZWOLONE_POLE", "niedozwolone pole zapytania"},
        {"NIECZYTELNY_IDENTYFIKATOR", "nieczytelny identyfikator wpisu"},
    };
    const QString key = code.trimmed();
    for (const auto& [name, text] : kTexts)
        if (key.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(text);
    return {};
}

QString TCeidgClient::ErrorMessage(int statusCode, const QString& statusText, const QString& body)
{
    QString code, message;
    const json root = ParseRegistryJson(body.trimmed());
    // The body of a failed request need not be JSON; then both texts stay empty and the message
    // rests on the status code alone.
    if (!root.is_discarded() && root.is_object()) {
        code = OutsideExcerpt(Text(root, "code"), 40);
        message = OutsideExcerpt(Text(root, "message"));
    }
    QString detail = ErrorCodeText(code);
    if (detail.isEmpty())
        detail = message;
    // The code follows the explanation in brackets, as in "brak identyfikatora wpisu
    // (BRAK_IDENTYFIKATORA)". An unknown code that came without a message is not shown, because
    // there is no detail to attach it to.
    if (!detail.isEmpty() && !code.isEmpty())
        detail += QStringLiteral(" (") + code + u')';
    const QString prefix = kCeidgServiceName + QStringLiteral(": ");
    switch (statusCode) {
    case 400:
        return prefix + (detail.isEmpty() ? QStringLiteral("nieprawidłowe zapytanie (sprawdź NIP)") : detail) + u'.';
    case 401:
    case 403:
        // The server's detail is left out here; the user is sent to the token setting whatever the
        // body said.
        return prefix + QStringLiteral("token jest nieprawidłowy lub wygasł - sprawdź token CEIDG (okno "
                                       "„Parametry programu”).");
    case 429:
        return prefix + QStringLiteral("przekroczono limit zapytań (1000 na godzinę) - spróbuj ponownie później.");
    case 503:
        return prefix + QStringLiteral("usługa jest chwilowo niedostępna")
            + (detail.isEmpty() ? QString() : QStringLiteral(" - ") + detail)
            + QStringLiteral(". Spróbuj ponownie później.");
    default:
        return Format("%s: błąd HTTP %d (%s)%s.", kCeidgServiceName, statusCode, statusText,
                      detail.isEmpty() ? QString() : QStringLiteral(" - ") + detail);
    }
}

}  // namespace vendaro
