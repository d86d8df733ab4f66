/*
 * Queries the REGON service over SOAP and turns its answers into entities and start dates. A
 * public query builds a request body, CallInSession puts it between a login and a logout, and
 * CallRegon posts each step and takes the operation's result out of the envelope. That result is
 * text scanned again as XML of its own by ParseSearchResult or ParseStartDate. Element lookups in
 * both passes use one tag scanner that compares local names and skips namespace prefixes. An
 * unusable answer raises ERegistryServiceError, while "nothing found" gives an empty list or an
 * invalid date.
 */
#include "masterdata/registries/RegonClient.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "masterdata/registries/RegistryHttp.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// A small scanner over the tags of a REGON answer. Every search moves forward
// only, so reading an answer is linear in its size whatever it holds (a long
// answer of unclosed tags used to take minutes).
bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-'; }

// At `at` (just after "<" or "</"): an optional "prefix:" and the local name
// `name`, ended by a blank, "/" or ">". The position after the name, or -1.
qsizetype MatchTagName(QStringView xml, qsizetype at, QStringView name)
{
    // The prefix is skipped only when a colon directly follows it; otherwise i stays at the start
    // and the name is compared from there. For "ns:Envelope>" read from 0, j stops at 2, i becomes
    // 3 and the result is 11, the index of ">".
    qsizetype i = at;
    const qsizetype n = xml.size();
    if (i < n && IsNameStart(xml[i])) {
        qsizetype j = i + 1;
        while (j < n && IsNameChar(xml[j]))
            ++j;
        if (j < n && xml[j] == u':')
            i = j + 1; // a prefix
    }
    if (xml.mid(i, name.size()) != name)
        return -1;
    i += name.size();
    // The name must be followed by a character that ends it, so a search for "Nip" passes over
    // "NipX", and a name cut off by the end of the text does not match.
    if (i >= n)
        return -1;
    const QChar c = xml[i];
    return c.isSpace() || c == u'/' || c == u'>' ? i : -1;
}

// Callers test Start first: -1 there means no tag was found, while an empty element has a valid
// Start and only ContentAt at -1.
struct TTagSpan {
    qsizetype Start = -1;     // at "<"
    qsizetype ContentAt = -1; // after ">"; -1 for an empty element "<X/>"
};

// The first start tag of `name` at or after `from`.
TTagSpan FindStartTag(QStringView xml, QStringView name, qsizetype from)
{
    for (qsizetype lt = xml.indexOf(u'<', from); lt >= 0; lt = xml.indexOf(u'<', lt + 1)) {
        const qsizetype after = MatchTagName(xml, lt + 1, name);
        if (after < 0)
            continue;
        const qsizetype gt = xml.indexOf(u'>', after);
        if (gt < 0)
            return {}; // no later tag can end either
        // A slash right before ">" marks an empty element, also after attributes. The index is
        // valid because gt lies beyond the matched name.
        if (xml[gt - 1] == u'/')
            return {lt, -1};
        return {lt, gt + 1};
    }
    return {};
}

// The first end tag of `name` at or after `from`: its start and the position after its ">".
qsizetype FindEndTag(QStringView xml, QStringView name, qsizetype from, qsizetype& end)
{
    for (qsizetype lt = xml.indexOf(u"</", from); lt >= 0; lt = xml.indexOf(u"</", lt + 2)) {
        qsizetype i = MatchTagName(xml, lt + 2, name);
        if (i < 0)
            continue;
        // Blanks may stand between the name and ">", as in "</X >"; anything else there sends the
        // search on. Nesting is not counted, so the first end tag of the name closes the element
        // even if it belongs to an inner one of the same name.
        while (i < xml.size() && xml[i].isSpace())
            ++i;
        if (i < xml.size() && xml[i] == u'>') {
            end = i + 1;
            return lt;
        }
    }
    return -1;
}

[[noreturn]] void Invalid(const QString& reason)
{
    throw ERegistryServiceError(QStringLiteral("Nieprawidłowa odpowiedź usługi ") + kRegonServiceName
                                + QStringLiteral(": ") + reason);
}

// A missing element and an empty one both come back as empty text, so use this only where the two
// mean the same.
QString Trimmed(const QString& xml, const char* name)
{
    return TRegonClient::ElementText(xml, QString::fromLatin1(name)).trimmed();
}

// A non-empty error code of a REGON data block: "4" is "nothing found" (true: skip), any other raises.
bool IsNotFoundBlock(const QString& block, bool englishFallback)
{
    // No code, or an empty one, means ordinary data. On true ParseSearchResult moves to the next
    // block and ParseStartDate returns no date.
    const QString code = Trimmed(block, "ErrorCode");
    if (code.isEmpty())
        return false;
    if (code == u"4")
        return true;
    QString message = Trimmed(block, "ErrorMessagePl");
    if (message.isEmpty() && englishFallback)
        message = Trimmed(block, "ErrorMessageEn");
    throw ERegistryServiceError(
        Format("Usługa %s zgłosiła błąd %s: %s", kRegonServiceName, OutsideExcerpt(code, 40), OutsideExcerpt(message)));
}

}  // namespace

TRegonClient::TRegonClient(const QString& userKey, const QString& serviceUrl)
    : FUserKey(userKey.trimmed()), FServiceUrl(serviceUrl.trimmed().isEmpty() ? kRegonDefaultUrl : serviceUrl.trimmed())
{
}

QString TRegonClient::BuildEnvelope(const QString& serviceUrl, const QString& operation, const QString& body)
{
    // The operation name completes the Action header and must be the same operation the body
    // holds. Only the service address is escaped here; the body goes in as ready XML, so callers
    // escape the values they put into it.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:ns=\"http://CIS/BIR/PUBL/2014/07\" "
                          "xmlns:dat=\"http://CIS/BIR/PUBL/2014/07/DataContract\">"
                          "<soap:Header xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"><wsa:To>")
        + XmlEscapeText(serviceUrl)
        + QStringLiteral("</wsa:To><wsa:Action>http://CIS/BIR/PUBL/2014/07/IUslugaBIRzewnPubl/") + operation
        + QStringLiteral("</wsa:Action></soap:Header><soap:Body>") + body
        + QStringLiteral("</soap:Body></soap:Envelope>");
}

QString TRegonClient::ExtractEnvelope(const QString& response)
{
    const QStringView xml(response);
    const QStringView name(u"Envelope");
    const TTagSpan first = FindStartTag(xml, name, 0);
    if (first.Start < 0)
        Invalid(QStringLiteral("brak koperty SOAP."));
    // Text before the first start tag and after the last end tag is cut off, so wrapping around
    // the envelope does no harm. Each round searches from the end of the previous match, which
    // makes the loop finish; with no end tag at all, end stays -1 and the answer is refused.
    qsizetype end = -1;
    qsizetype closeEnd = 0;
    for (qsizetype at = first.Start; FindEndTag(xml, name, at, closeEnd) >= 0; at = closeEnd)
        end = closeEnd; // the last one
    if (end < 0)
        Invalid(QStringLiteral("niepełna koperta SOAP."));
    return response.mid(first.Start, end - first.Start);
}

// The found flag separates an element that is there but empty ("<X/>" or "<X></X>") from one that
// is missing or never closed. CallRegon depends on this: an empty login result means a refused
// key, a missing one a malformed answer.
QString TRegonClient::ElementText(const QString& xml, const QString& name, bool& found)
{
    const QStringView text(xml);
    const TTagSpan start = FindStartTag(text, name, 0);
    found = false;
    if (start.Start < 0)
        return {};
    if (start.ContentAt < 0) {
        found = true;
        return {};
    }
    qsizetype closeEnd = 0;
    const qsizetype close = FindEndTag(text, name, start.ContentAt, closeEnd);
    if (close < 0)
        return {}; // nor has any later start tag an end
    found = true;
    // Entities are decoded after the cut, so markup escaped inside the content cannot be mistaken
    // for this element's end tag. Once decoded, a result that carries escaped XML can be scanned
    // for tags in its turn.
    return XmlDecodeEntities(xml.mid(start.ContentAt, close - start.ContentAt));
}

QString TRegonClient::ElementText(const QString& xml, const QString& name)
{
    bool found = false;
    return ElementText(xml, name, found);
}

QString TRegonClient::CallRegon(const QString& operation, const QString& body, const QString& sessionId) const
{
    TRegistryHttpHeaders headers;
    // The session travels as an HTTP header. Login passes an empty id because no session exists
    // yet, and then no header is sent.
    if (!sessionId.isEmpty())
        headers.append({QStringLiteral("sid"), sessionId});
    const TRegistryHttpResponse response =
        RegistryHttpPost(kRegonServiceName, FServiceUrl, QString(), headers, BuildEnvelope(FServiceUrl, operation, body),
                         QStringLiteral("application/soap+xml; charset=utf-8"), ConnectionTimeout, ResponseTimeout);
    if (response.StatusCode == 200) {
        bool found = false;
        // The result element is named after the operation, for example ZalogujResult for Zaloguj.
        const QString result = ElementText(ExtractEnvelope(response.Content), operation + QStringLiteral("Result"), found);
        if (!found)
            throw ERegistryServiceError(Format("Nieprawidłowa odpowiedź usługi %s: brak wyniku operacji %s.",
                                               kRegonServiceName, operation));
        return result;
    }
    QString detail;
    // The fault text is looked up only when the body mentions an envelope, so another kind of
    // error page adds no detail and the message ends with the status and a full stop.
    if (response.Content.contains(u"Envelope"))
        detail = OutsideExcerpt(ElementText(response.Content, QStringLiteral("Text")));
    throw ERegistryServiceError(Format("Usługa %s zwróciła błąd %d (%s)%s", kRegonServiceName, response.StatusCode,
                                       OutsideExcerpt(response.StatusText, 80),
                                       detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
}

QString TRegonClient::CallInSession(const QString& operation, const QString& body) const
{
    // Checked before any request, so a missing key costs no network call.
    if (FUserKey.isEmpty())
        throw ERegistryServiceError(
            QStringLiteral("Nie podano klucza użytkownika usługi REGON (GUS BIR) - klucz wydaje GUS."));
    const QString sessionId =
        CallRegon(QStringLiteral("Zaloguj"),
                  QStringLiteral("<ns:Zaloguj><ns:pKluczUzytkownika>") + XmlEscapeText(FUserKey)
                      + QStringLiteral("</ns:pKluczUzytkownika></ns:Zaloguj>"),
                  QString())
            .trimmed();
    // A refused key is recognised by an empty session id in an otherwise correct answer; nothing
    // is logged out then, since no session was opened.
    if (sessionId.isEmpty())
        throw ERegistryServiceError(
            QStringLiteral("Usługa REGON (GUS BIR) odrzuciła klucz użytkownika - sprawdź klucz wydany przez GUS."));
    auto logout = [&] {
        try {
            CallRegon(QStringLiteral("Wyloguj"),
                      QStringLiteral("<ns:Wyloguj><ns:pIdentyfikatorSesji>") + XmlEscapeText(sessionId)
                          + QStringLiteral("</ns:pIdentyfikatorSesji></ns:Wyloguj>"),
                      sessionId);
        } catch (...) {
            // A failed logout must not hide the query's own answer or error.
        }
    };
    QString result;
    try {
        result = CallRegon(operation, body, sessionId);
    } catch (...) {
        // The logout lambda handles its own exception completely, so the throw that follows still
        // passes on the query's error.
        logout();
        throw;
    }
    // The session is closed before the caller parses the result, so a parsing error cannot leave
    // it open.
    logout();
    return result;
}

QList<TRegonEntity> TRegonClient::ParseSearchResult(const QString& xml)
{
    // An empty result is treated as a lost session or a bad key, not as "nothing found", which
    // arrives as a block with error code 4.
    if (xml.trimmed().isEmpty())
        throw ERegistryServiceError(QStringLiteral("Usługa REGON (GUS BIR) nie zwróciła danych - sesja wygasła lub "
                                                   "klucz użytkownika jest nieprawidłowy."));
    QList<TRegonEntity> entities;
    bool any = false;
    const QStringView text(xml);
    const QStringView daneName(u"dane");
    for (qsizetype from = 0;;) {
        const TTagSpan start = FindStartTag(text, daneName, from);
        if (start.Start < 0)
            break;
        // The scanner also accepts prefixed names, so the raw text after "<" is compared again:
        // for "<x:dane>" it is "x:da" and the tag is passed over. The search then restarts one
        // character further on.
        if (start.ContentAt < 0 || text.mid(start.Start + 1, 4) != daneName) { // "<dane/>" or a prefixed name
            from = start.Start + 1;
            continue;
        }
        qsizetype closeEnd = 0;
        const qsizetype close = FindEndTag(text, daneName, start.ContentAt, closeEnd);
        if (close < 0)
            break;
        from = closeEnd;
        // Set before the error code is read, so an answer made only of "nothing found" blocks
        // returns an empty list instead of failing as one without data.
        any = true;
        const QString block = xml.mid(start.ContentAt, close - start.ContentAt);
        if (IsNotFoundBlock(block, true))
            continue;
        TRegonEntity e;
        e.Regon = Trimmed(block, "Regon");
        e.Nip = Trimmed(block, "Nip");
        e.NipStatus = Trimmed(block, "StatusNip");
        e.Name = Trimmed(block, "Nazwa");
        e.EntityType = Trimmed(block, "Typ");
        bool ok = false;
        // An unreadable number becomes 0, for which StartDateReport names no report for type F, so
        // GetStartDate sends no request.
        e.SilosId = Trimmed(block, "SilosID").toInt(&ok);
        if (!ok)
            e.SilosId = 0;
        e.EndDate = ParseRegistryDate(Trimmed(block, "DataZakonczeniaDzialalnosci"));
        e.Address.Street = Trimmed(block, "Ulica");
        e.Address.BuildingNo = Trimmed(block, "NrNieruchomosci");
        e.Address.ApartmentNo = Trimmed(block, "NrLokalu");
        e.Address.PostalCode = Trimmed(block, "KodPocztowy");
        e.Address.City = Trimmed(block, "Miejscowosc");
        e.Address.PostOffice = Trimmed(block, "MiejscowoscPoczty");
        e.Address.Commune = Trimmed(block, "Gmina");
        e.Address.County = Trimmed(block, "Powiat");
        e.Address.Voivodeship = Trimmed(block, "Wojewodztwo");
        // One of the two is enough to identify an entity; a block with neither fails the whole
        // answer rather than yielding a blank row.
        if (e.Regon.isEmpty() && e.Name.isEmpty())
            Invalid(QStringLiteral("podmiot bez numeru REGON i nazwy."));
        entities << e;
    }
    if (!any)
        Invalid(QStringLiteral("brak danych podmiotu."));
    return entities;
}

QList<TRegonEntity> TRegonClient::SearchByNip(const QString& nip)
{
    return ParseSearchResult(CallInSession(
        QStringLiteral("DaneSzukajPodmioty"),
        QStringLiteral("<ns:DaneSzukajPodmioty><ns:pParametryWyszukiwania><dat:Nip>")
            + XmlEscapeText(RegistryNipDigits(nip))
            + QStringLiteral("</dat:Nip></ns:pParametryWyszukiwania></ns:DaneSzukajPodmioty>")));
}

QList<TRegonEntity> TRegonClient::SearchByNips(const QStringList& nips)
{
    // An empty list returns without opening a session, and a list over the limit is refused before
    // login. The numbers go into one element joined by commas, so up to 20 of them cost a single
    // session.
    if (nips.isEmpty())
        return {};
    if (nips.size() > kMaxBatch)
        throw ERegistryServiceError(
            Format("%s: zapytanie zbiorcze obejmuje najwyżej %d numerów NIP.", kRegonServiceName, kMaxBatch));
    QStringList digits;
    for (const QString& nip : nips)
        digits << RegistryNipDigits(nip);
    return ParseSearchResult(CallInSession(
        QStringLiteral("DaneSzukajPodmioty"),
        QStringLiteral("<ns:DaneSzukajPodmioty><ns:pParametryWyszukiwania><dat:Nipy>")
            + XmlEscapeText(digits.join(u','))
            + QStringLiteral("</dat:Nipy></ns:pParametryWyszukiwania></ns:DaneSzukajPodmioty>")));
}

QString TRegonClient::StartDateReport(const QString& entityType, int silosId)
{
    // Type P has one report whatever silosId is; type F needs silosId from 1 to 4 to choose its
    // report. Case and outer blanks do not matter, so " f " with 2 gives the agricultural report.
    // Any other combination gives an empty name, meaning there is no report to ask for.
    const QString type = entityType.trimmed().toUpper();
    if (type == u"P")
        return QStringLiteral("BIR11OsPrawna");
    if (type != u"F")
        return {};
    switch (silosId) {
    case 1: return QStringLiteral("BIR11OsFizycznaDzialalnoscCeidg");
    case 2: return QStringLiteral("BIR11OsFizycznaDzialalnoscRolnicza");
    case 3: return QStringLiteral("BIR11OsFizycznaDzialalnoscPozostala");
    case 4: return QStringLiteral("BIR11OsFizycznaDzialalnoscSkreslonaDo20141108");
    default: return {};
    }
}

QDate TRegonClient::ParseStartDate(const QString& xml)
{
    if (xml.trimmed().isEmpty())
        throw ERegistryServiceError(QStringLiteral("Usługa REGON (GUS BIR) nie zwróciła raportu - sesja wygasła lub "
                                                   "klucz użytkownika jest nieprawidłowy."));
    // The whole report is checked as one block; a "nothing found" code gives an invalid date, any
    // other code raises.
    if (IsNotFoundBlock(xml, false))
        return {};
    // The part of the element name before the underscore differs between reports, so any word is
    // accepted there, and \1 requires the end tag to repeat the same full name. The first match
    // counts; its second group is the date text, and without a match the date is invalid.
    static const QRegularExpression re(QStringLiteral("<(\\w+_dataRozpoczeciaDzialalnosci)\\s*>([^<]*)</\\1\\s*>"));
    const QRegularExpressionMatch match = re.match(xml);
    return match.hasMatch() ? ParseRegistryDate(match.captured(2).trimmed()) : QDate();
}

QDate TRegonClient::GetStartDate(const TRegonEntity& entity)
{
    // Without a report name or a REGON number there is nothing to query, so an invalid date is
    // returned before any login.
    const QString report = StartDateReport(entity.EntityType, entity.SilosId);
    if (report.isEmpty() || entity.Regon.trimmed().isEmpty())
        return {};
    return ParseStartDate(CallInSession(QStringLiteral("DanePobierzPelnyRaport"),
                                        QStringLiteral("<ns:DanePobierzPelnyRaport><ns:pRegon>")
                                            + XmlEscapeText(entity.Regon.trimmed())
                                            + QStringLiteral("</ns:pRegon><ns:pNazwaRaportu>") + report
                                            + QStringLiteral("</ns:pNazwaRaportu></ns:DanePobierzPelnyRaport>")));
}

}  // namespace vendaro
