// KSeF client: invoice metadata and download, KSeF certificates and tokens,
// collective payment identifiers and context limits.
#include "ksef/client/KsefApiInternal.h"

#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"

#include <QSet>

namespace vendaro {

namespace {

// Trims an identifier for use in a path. The helper is local to this unit.
QString PathPart(const QString& text)
{
    return KsefTrim(text);
}

// Reads a text one level down, such as "nip" inside "seller". A parent that is missing or is not
// an object gives an empty string, so callers need no check of their own.
QString Nested(const TKsefJson& o, const char* parent, const char* name)
{
    const TKsefJson* p = KsefMember(o, QString::fromLatin1(parent));
    return p && p->is_object() ? JsonOptionalString(*p, QString::fromLatin1(name)) : QString();
}

// Reads a JSON number as money. A missing member, or an amount sent as text, gives a default value
// instead of an error.
Money AmountMember(const TKsefJson& o, const QString& name)
{
    const TKsefJson* m = KsefMember(o, name);
    if (!m || !m->is_number())
        return {};
    return Money::FromDouble(m->get<double>());
}

} // namespace

// --- invoices ---

TKsefInvoiceQuery TKsefInvoiceQuery::Create(TKsefInvoiceSubject subject, TKsefInvoiceDateType dateType,
                                            const QDateTime& from, const QDateTime& to)
{
    // The page settings are left at their defaults, to be changed by the caller if needed. An
    // invalid end date is allowed and means an open range.
    TKsefInvoiceQuery q;
    q.Subject = subject;
    q.DateType = dateType;
    q.DateFrom = from;
    q.DateTo = to;
    return q;
}

// Only the buyer value selects "Subject2". Every other value, including one added to the
// enumeration later, asks as "Subject1".
QString TKsefInvoiceQuery::SubjectTypeName() const
{
    return Subject == kisBuyer ? QStringLiteral("Subject2") : QStringLiteral("Subject1");
}

// The issue date is the fallback for any value without its own case.
QString TKsefInvoiceQuery::DateTypeName() const
{
    switch (DateType) {
    case kidInvoicing: return QStringLiteral("Invoicing");
    case kidPermanentStorage: return QStringLiteral("PermanentStorage");
    default: return QStringLiteral("Issue");
    }
}

// One match out of three is enough, because an entry may carry the form value, the system code or
// both. The older "FA (2)" counts as well, although sessions are opened with "FA (3)" only.
bool TKsefInvoiceMetadata::IsFaInvoice() const
{
    return FormCode.compare(u"FA", Qt::CaseInsensitive) == 0 ||
           FormSystemCode.compare(u"FA (3)", Qt::CaseInsensitive) == 0 ||
           FormSystemCode.compare(u"FA (2)", Qt::CaseInsensitive) == 0;
}

// Returns the position of the first match, or -1. The searched number is trimmed and case is
// ignored, but the numbers in the list are compared as stored.
int TKsefInvoiceMetadata::IndexOfKsefNumber(const std::vector<TKsefInvoiceMetadata>& list, const QString& ksefNumber)
{
    const QString key = KsefTrim(ksefNumber);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].KsefNumber.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Builds the filter of a metadata query. The start date is always written, so the caller has to
// set a valid one.
QString TKsefApiClient::InvoiceQueryJson(const TKsefInvoiceQuery& query)
{
    TKsefJson body = TKsefJson::object();
    body["subjectType"] = query.SubjectTypeName().toStdString();
    TKsefJson range = TKsefJson::object();
    range["dateType"] = query.DateTypeName().toStdString();
    range["from"] = FormatDateTime(query.DateFrom).toStdString();
    // Leaving "to" out makes the range open at its end.
    if (query.DateTo.isValid())
        range["to"] = FormatDateTime(query.DateTo).toStdString();
    // The restriction is sent only when the range is measured by permanent storage date, as it
    // refers to that date.
    if (query.DateType == kidPermanentStorage)
        range["restrictToPermanentStorageHwmDate"] = true;
    body["dateRange"] = range;
    return KsefJsonText(body);
}

// Fetches a single page. Going on to the next is left to the caller, who reads HasMore and
// IsTruncated in the result.
TKsefInvoiceMetadataPage TKsefApiClient::QueryInvoiceMetadata(const QString& accessToken,
                                                              const TKsefInvoiceQuery& query) const
{
    // Zero or less means the largest page, and other sizes are forced into 10 to 250: 0 gives 250,
    // 5 gives 10, 100 stays and 1000 gives 250. A negative offset becomes 0.
    const int size = query.PageSize > 0 ? std::clamp(query.PageSize, 10, 250) : 250;
    const int offset = std::max(query.PageOffset, 0);
    const QString path =
        QStringLiteral("/invoices/query/metadata?pageOffset=%1&pageSize=%2&sortOrder=Asc").arg(offset).arg(size);
    const TKsefHttpResponse response = SendBytes(khmPost, path, InvoiceQueryJson(query).toUtf8(),
                                                 QStringLiteral("application/json"), accessToken, {});
    return ParseInvoiceMetadataPage(response.BodyText());
}

// Returns the invoice XML as raw bytes. A blank number is refused before any request, and an empty
// answer is an error, so a caller never stores an empty file as an invoice.
QByteArray TKsefApiClient::DownloadInvoice(const QString& accessToken, const QString& ksefNumber) const
{
    const QString number = KsefTrim(ksefNumber);
    if (number.isEmpty())
        throw EArgumentError(QStringLiteral("Podaj numer KSeF faktury do pobrania."));
    const QByteArray body = SendBytes(khmGet, QStringLiteral("/invoices/ksef/") + number, {}, {}, accessToken,
                                      QStringLiteral("application/xml"), hrkDownload)
                                .Body;
    if (body.isEmpty())
        throw KsefInvalidResponse(Format(QStringLiteral("pusty plik faktury %s."), number));
    return body;
}

// Reads one page strictly: a missing list, or an element that is not an object, rejects the page.
// Skipping such an element would leave out an invoice without the caller noticing.
TKsefInvoiceMetadataPage TKsefApiClient::ParseInvoiceMetadataPage(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefInvoiceMetadataPage page;
    page.HasMore = JsonTrue(o, QStringLiteral("hasMore"));
    page.IsTruncated = JsonTrue(o, QStringLiteral("isTruncated"));
    page.PermanentStorageHwmDate = ParseDateTime(JsonOptionalString(o, QStringLiteral("permanentStorageHwmDate")));
    const TKsefJson* list = KsefMember(o, QStringLiteral("invoices"));
    if (!list || !list->is_array())
        throw KsefInvalidResponse(QStringLiteral("brak pola \"invoices\"."));
    for (const auto& e : *list) {
        if (!e.is_object())
            throw KsefInvalidResponse(QStringLiteral("nieprawidłowy element listy faktur."));
        TKsefInvoiceMetadata m;
        // The KSeF number identifies the entry for later steps such as DownloadInvoice, so it is
        // the one mandatory text.
        m.KsefNumber = JsonRequiredString(e, QStringLiteral("ksefNumber"));
        m.InvoiceNumber = JsonOptionalString(e, QStringLiteral("invoiceNumber"));
        // Only the first ten characters count. "2025-03-07" and "2025-03-07T22:30:00+02:00" both
        // reach the parser as "2025-03-07T00:00:00Z", so a time or offset in the answer cannot
        // move the issue date to another day. An empty text leaves the field unset.
        const QString issue = JsonOptionalString(e, QStringLiteral("issueDate"));
        if (!issue.isEmpty())
            m.IssueDate = ParseDateTime(issue.left(10) + QStringLiteral("T00:00:00Z")).date();
        m.InvoicingDate = ParseDateTime(JsonOptionalString(e, QStringLiteral("invoicingDate")));
        m.AcquisitionDate = ParseDateTime(JsonOptionalString(e, QStringLiteral("acquisitionDate")));
        m.PermanentStorageDate = ParseDateTime(JsonOptionalString(e, QStringLiteral("permanentStorageDate")));
        m.SellerNip = Nested(e, "seller", "nip");
        m.SellerName = Nested(e, "seller", "name");
        // The buyer's number lies two levels down, in "buyer" and then "identifier". Nested covers
        // one level, so the outer object is fetched first.
        const TKsefJson* buyer = KsefMember(e, QStringLiteral("buyer"));
        if (buyer && buyer->is_object()) {
            m.BuyerIdType = Nested(*buyer, "identifier", "type");
            m.BuyerId = Nested(*buyer, "identifier", "value");
            m.BuyerName = JsonOptionalString(*buyer, QStringLiteral("name"));
        }
        m.NetAmount = AmountMember(e, QStringLiteral("netAmount"));
        m.GrossAmount = AmountMember(e, QStringLiteral("grossAmount"));
        m.VatAmount = AmountMember(e, QStringLiteral("vatAmount"));
        m.CurrencyCode = JsonOptionalString(e, QStringLiteral("currency"));
        m.InvoiceType = JsonOptionalString(e, QStringLiteral("invoiceType"));
        m.InvoicingMode = JsonOptionalString(e, QStringLiteral("invoicingMode"));
        m.FormCode = Nested(e, "formCode", "value");
        m.FormSystemCode = Nested(e, "formCode", "systemCode");
        m.InvoiceHash = JsonOptionalString(e, QStringLiteral("invoiceHash"));
        m.HasAttachment = JsonTrue(e, QStringLiteral("hasAttachment"));
        m.IsSelfInvoicing = JsonTrue(e, QStringLiteral("isSelfInvoicing"));
        page.Invoices.push_back(m);
    }
    return page;
}

// --- certificates and KSeF tokens ---

QString CertificateTypeName(TKsefCertificateType type)
{
    // Two names cover the enumeration: whatever is not offline is sent as "Authentication".
    return type == kctOffline ? QStringLiteral("Offline") : QStringLiteral("Authentication");
}

// The reverse of CertificateTypeName. Blank or unknown text reads as an authentication
// certificate, so an unfamiliar type in a list raises no error.
TKsefCertificateType ParseCertificateType(const QString& text)
{
    return KsefTrim(text).compare(u"Offline", Qt::CaseInsensitive) == 0 ? kctOffline : kctAuthentication;
}

// Finds a certificate by serial number regardless of case, and returns the first position or -1.
int TKsefIssuedCertificate::IndexOfSerial(const std::vector<TKsefIssuedCertificate>& list, const QString& serial)
{
    const QString key = KsefTrim(serial);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].SerialNumber.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Reduces a free text to the characters kept below: Latin letters, digits, hyphen, underscore and
// Polish letters. A run of anything else becomes one space, so "Biuro & Dom!" gives "Biuro Dom".
QString TKsefApiClient::CertificateName(const QString& name)
{
    static const QString polish = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    QString result;
    // Remembers that something was dropped since the last kept character. The space is written
    // only when another kept character follows, which is why the final "!" in that example leaves
    // no trace.
    bool gap = false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'-' || u == u'_' || polish.contains(c);
        if (!keep) {
            // Characters dropped before the first kept one leave the flag false, so the name
            // cannot begin with a space.
            gap = !result.isEmpty();
            continue;
        }
        if (gap)
            result += u' ';
        gap = false;
        result += c;
    }
    // The cut can fall just behind an inserted space: 99 kept characters, a gap and one more
    // letter give 101, and the first 100 end in a space. The loop then brings the name to 99.
    result = result.left(100);
    while (result.endsWith(u' '))
        result.chop(1);
    // A text with no usable character would give an empty name, so a fixed one stands in.
    return result.isEmpty() ? QStringLiteral("Certyfikat KSeF") : result;
}

// Builds the certificate request body. The CSR is passed as bytes and encoded here, so it must not
// be Base64 text already. Without a valid start date the member is left out.
QString TKsefApiClient::EnrollmentJson(const QString& name, TKsefCertificateType type, const QByteArray& csr,
                                       const QDateTime& validFrom)
{
    TKsefJson body = TKsefJson::object();
    body["certificateName"] = CertificateName(name).toStdString();
    body["certificateType"] = CertificateTypeName(type).toStdString();
    body["csr"] = EncodeBase64(csr).toStdString();
    if (validFrom.isValid())
        body["validFrom"] = FormatDateTime(validFrom).toStdString();
    return KsefJsonText(body);
}

// Builds the token request. Permissions keep their order and are only trimmed, and the description
// is sent even when it is empty.
QString TKsefApiClient::KsefTokenJson(const QStringList& permissions, const QString& description)
{
    TKsefJson body = TKsefJson::object();
    TKsefJson list = TKsefJson::array();
    for (const QString& p : permissions)
        list.push_back(KsefTrim(p).toStdString());
    body["permissions"] = list;
    body["description"] = KsefTrim(description).toStdString();
    return KsefJsonText(body);
}

// Tells whether another certificate may be requested and how many remain, which is worth knowing
// before EnrollCertificate is called.
TKsefCertificateLimits TKsefApiClient::GetCertificateLimits(const QString& accessToken) const
{
    return ParseCertificateLimits(SendJson(khmGet, QStringLiteral("/certificates/limits"), nullptr, accessToken));
}

// Gets the subject data that the server supplies for a certificate request. It comes before
// EnrollCertificate, which needs the finished CSR.
TKsefEnrollmentData TKsefApiClient::GetEnrollmentData(const QString& accessToken) const
{
    return ParseEnrollmentData(
        SendJson(khmGet, QStringLiteral("/certificates/enrollments/data"), nullptr, accessToken));
}

// Submits the request and returns only a reference number. The certificate follows later:
// GetEnrollmentStatus supplies its serial number, and RetrieveCertificates takes that to fetch the
// content.
QString TKsefApiClient::EnrollCertificate(const QString& accessToken, const QString& name, TKsefCertificateType type,
                                          const QByteArray& csr, const QDateTime& validFrom) const
{
    if (csr.isEmpty())
        throw EArgumentError(QStringLiteral("Brak wniosku certyfikacyjnego (CSR)."));
    const QString answer = SendJsonText(khmPost, QStringLiteral("/certificates/enrollments"),
                                        EnrollmentJson(name, type, csr, validFrom), accessToken, {});
    return JsonRequiredString(ParseJsonObject(answer), QStringLiteral("referenceNumber"));
}

// Reads the progress of one request once. Repeating the question until the state changes is up to
// the caller.
TKsefEnrollmentStatus TKsefApiClient::GetEnrollmentStatus(const QString& accessToken,
                                                          const QString& referenceNumber) const
{
    return ParseEnrollmentStatus(SendJson(
        khmGet, QStringLiteral("/certificates/enrollments/") + PathPart(referenceNumber), nullptr, accessToken));
}

// Fetches the content of several certificates in one request. The serial numbers are trimmed but
// neither counted nor filtered, so the caller controls the size of the list.
std::vector<TKsefIssuedCertificate> TKsefApiClient::RetrieveCertificates(const QString& accessToken,
                                                                         const QStringList& serialNumbers) const
{
    TKsefJson body = TKsefJson::object();
    TKsefJson list = TKsefJson::array();
    for (const QString& s : serialNumbers)
        list.push_back(KsefTrim(s).toStdString());
    body["certificateSerialNumbers"] = list;
    return ParseIssuedCertificates(SendJson(khmPost, QStringLiteral("/certificates/retrieve"), &body, accessToken));
}

// Lists certificates of one type, optionally with one status, and joins all pages. The same body
// is sent each time, and only the offset in the address changes.
std::vector<TKsefCertificateListItem> TKsefApiClient::QueryCertificates(const QString& accessToken,
                                                                        TKsefCertificateType type,
                                                                        const QString& status) const
{
    TKsefJson body = TKsefJson::object();
    body["type"] = CertificateTypeName(type).toStdString();
    if (!KsefTrim(status).isEmpty())
        body["status"] = KsefTrim(status).toStdString();
    std::vector<TKsefCertificateListItem> result;
    // The offset counts pages, not certificates: values 0, 1 and 2 ask for the first, second and
    // third group of 50.
    for (int offset = 0;; ++offset) {
        const QString answer = SendJson(
            khmPost, QStringLiteral("/certificates/query?pageOffset=%1&pageSize=50").arg(offset), &body, accessToken);
        const auto page = ParseCertificateList(answer);
        result.insert(result.end(), page.begin(), page.end());
        // The "hasMore" flag is not part of the parsed list, so the answer is read a second time
        // for it. An empty page also ends the loop, even if the flag still claims more.
        if (!JsonTrue(ParseJsonObject(answer), QStringLiteral("hasMore")) || page.empty())
            break;
    }
    return result;
}

// The reason is optional, but a body is sent either way: without a reason it is an empty JSON
// object.
void TKsefApiClient::RevokeCertificate(const QString& accessToken, const QString& serialNumber,
                                       const QString& reason) const
{
    TKsefJson body = TKsefJson::object();
    if (!KsefTrim(reason).isEmpty())
        body["revocationReason"] = KsefTrim(reason).toStdString();
    SendJson(khmPost, QStringLiteral("/certificates/") + PathPart(serialNumber) + QStringLiteral("/revoke"), &body,
             accessToken);
}

// Creates a KSeF token, returning its secret value and handing out the reference number through
// the last parameter. That reference is what GetKsefTokenStatus and RevokeKsefToken need.
TKsefSecret TKsefApiClient::GenerateKsefToken(const QString& accessToken, const QStringList& permissions,
                                              const QString& description, QString& referenceNumber) const
{
    // Cleared first, so that after a failure the caller does not find the number of an earlier
    // token there.
    referenceNumber.clear();
    if (permissions.isEmpty())
        throw EArgumentError(QStringLiteral("Podaj uprawnienia tokena KSeF."));
    QString answer =
        SendJsonText(khmPost, QStringLiteral("/tokens"), KsefTokenJson(permissions, description), accessToken, {});
    const TKsefJson o = ParseJsonObject(answer);
    // The answer text contains the token, so it is overwritten once parsed. This must stay behind
    // ParseJsonObject, and everything below reads from o.
    answer.fill(u'\0');
    // Stored before the token is read. If reading the token then fails, the caller still has the
    // reference of the token that was created.
    referenceNumber = JsonRequiredString(o, QStringLiteral("referenceNumber"));
    QString token = JsonRequiredString(o, QStringLiteral("token"));
    // The secret has to be made before the local text is overwritten on the next step.
    TKsefSecret secret = TKsefSecret::FromString(token);
    token.fill(u'\0');
    return secret;
}

// Here "status" is a plain text, not the object with code and description found in the enrollment
// answer, so KsefReadStatus is not used.
QString TKsefApiClient::GetKsefTokenStatus(const QString& accessToken, const QString& referenceNumber) const
{
    const QString answer =
        SendJson(khmGet, QStringLiteral("/tokens/") + PathPart(referenceNumber), nullptr, accessToken);
    return JsonRequiredString(ParseJsonObject(answer), QStringLiteral("status"));
}

// Revokes by reference number. The secret value itself is not needed for this.
void TKsefApiClient::RevokeKsefToken(const QString& accessToken, const QString& referenceNumber) const
{
    SendJson(khmDelete, QStringLiteral("/tokens/") + PathPart(referenceNumber), nullptr, accessToken);
}

// Reads two independent limits, one for requests and one for certificates. If either object is
// missing, its fields keep their initial values and the other is still read.
TKsefCertificateLimits TKsefApiClient::ParseCertificateLimits(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefCertificateLimits l;
    l.CanRequest = JsonTrue(o, QStringLiteral("canRequest"));
    const TKsefJson* e = KsefMember(o, QStringLiteral("enrollment"));
    if (e && e->is_object()) {
        l.EnrollmentLimit = KsefInt32Member(*e, QStringLiteral("limit"));
        l.EnrollmentRemaining = KsefInt32Member(*e, QStringLiteral("remaining"));
    }
    const TKsefJson* c = KsefMember(o, QStringLiteral("certificate"));
    if (c && c->is_object()) {
        l.CertificateLimit = KsefInt32Member(*c, QStringLiteral("limit"));
        l.CertificateRemaining = KsefInt32Member(*c, QStringLiteral("remaining"));
    }
    return l;
}

// Reads the subject data for a certificate request. Common name and country are mandatory. The
// others are optional, as a person and an organization do not fill the same fields.
TKsefEnrollmentData TKsefApiClient::ParseEnrollmentData(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefEnrollmentData d;
    d.CommonName = JsonRequiredString(o, QStringLiteral("commonName"));
    d.CountryName = JsonRequiredString(o, QStringLiteral("countryName"));
    // The given name may be a list or a single text. From a list the strings are joined with a
    // space before each, so "A" and "B" make " A B", and trimming gives "A B". Entries that are
    // not strings are left out.
    const TKsefJson* given = KsefMember(o, QStringLiteral("givenName"));
    if (given && given->is_array()) {
        QString joined;
        for (const auto& g : *given)
            if (g.is_string())
                joined += u' ' + KsefJsonString(g);
        d.GivenName = KsefTrim(joined);
    } else {
        d.GivenName = JsonOptionalString(o, QStringLiteral("givenName"));
    }
    d.Surname = JsonOptionalString(o, QStringLiteral("surname"));
    d.SerialNumber = JsonOptionalString(o, QStringLiteral("serialNumber"));
    d.UniqueIdentifier = JsonOptionalString(o, QStringLiteral("uniqueIdentifier"));
    d.OrganizationName = JsonOptionalString(o, QStringLiteral("organizationName"));
    d.OrganizationIdentifier = JsonOptionalString(o, QStringLiteral("organizationIdentifier"));
    return d;
}

// The state code is mandatory, but the serial number is not, so a request that has produced no
// certificate yet can still be read.
TKsefEnrollmentStatus TKsefApiClient::ParseEnrollmentStatus(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefEnrollmentStatus s;
    KsefReadStatus(o, QStringLiteral("brak kodu stanu wniosku certyfikacyjnego."), s.Code, s.Description, s.Details);
    s.RequestDate = ParseDateTime(JsonOptionalString(o, QStringLiteral("requestDate")));
    s.CertificateSerialNumber = JsonOptionalString(o, QStringLiteral("certificateSerialNumber"));
    return s;
}

// Reads certificates together with their content. The list must exist, and every entry that is an
// object needs a serial number and the certificate itself, which is decoded from Base64 to bytes.
std::vector<TKsefIssuedCertificate> TKsefApiClient::ParseIssuedCertificates(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    const TKsefJson* list = KsefMember(o, QStringLiteral("certificates"));
    if (!list || !list->is_array())
        throw KsefInvalidResponse(QStringLiteral("brak listy certyfikatów."));
    std::vector<TKsefIssuedCertificate> result;
    for (const auto& e : *list) {
        if (!e.is_object())
            continue;
        TKsefIssuedCertificate c;
        c.SerialNumber = JsonRequiredString(e, QStringLiteral("certificateSerialNumber"));
        c.Name = JsonOptionalString(e, QStringLiteral("certificateName"));
        c.CertificateType = ParseCertificateType(JsonOptionalString(e, QStringLiteral("certificateType")));
        c.Der = DecodeBase64(JsonRequiredString(e, QStringLiteral("certificate")));
        result.push_back(c);
    }
    return result;
}

// Reads the overview entries, which have no certificate content. It is more lenient than
// ParseIssuedCertificates: a missing list gives an empty result, which QueryCertificates takes as
// the end.
std::vector<TKsefCertificateListItem> TKsefApiClient::ParseCertificateList(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    std::vector<TKsefCertificateListItem> result;
    const TKsefJson* list = KsefMember(o, QStringLiteral("certificates"));
    if (!list || !list->is_array())
        return result;
    for (const auto& e : *list) {
        if (!e.is_object())
            continue;
        TKsefCertificateListItem c;
        c.SerialNumber = JsonOptionalString(e, QStringLiteral("certificateSerialNumber"));
        c.Name = JsonOptionalString(e, QStringLiteral("name"));
        c.CertificateType = ParseCertificateType(JsonOptionalString(e, QStringLiteral("type")));
        c.CommonName = JsonOptionalString(e, QStringLiteral("commonName"));
        c.Status = JsonOptionalString(e, QStringLiteral("status"));
        c.ValidFrom = ParseDateTime(JsonOptionalString(e, QStringLiteral("validFrom")));
        c.ValidTo = ParseDateTime(JsonOptionalString(e, QStringLiteral("validTo")));
        c.RequestDate = ParseDateTime(JsonOptionalString(e, QStringLiteral("requestDate")));
        result.push_back(c);
    }
    return result;
}

// --- collective identifiers ---

TKsefCollectiveIdInvoice TKsefCollectiveIdInvoice::Create(const QString& ksefNumber, bool hasPayment, Money amount,
                                                          const QString& currency, const QString& description)
{
    // Number and currency are trimmed and upper-cased at once, so entries made here share one
    // spelling.
    TKsefCollectiveIdInvoice i;
    i.KsefNumber = KsefAsciiUpper(KsefTrim(ksefNumber));
    i.HasPayment = hasPayment;
    // Without a payment the passed amount and currency are ignored. With one, a blank currency
    // means PLN.
    if (hasPayment) {
        i.Amount = amount;
        const QString c = KsefAsciiUpper(KsefTrim(currency));
        i.CurrencyCode = c.isEmpty() ? QStringLiteral("PLN") : c;
    }
    i.Description = KsefTrim(description);
    return i;
}

// Finds an invoice by KSeF number, ignoring case and blanks around the searched text. The result
// is the first position or -1.
int TKsefCollectiveIdInvoice::IndexOfKsefNumber(const std::vector<TKsefCollectiveIdInvoice>& list,
                                                const QString& ksefNumber)
{
    const QString key = KsefTrim(ksefNumber);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].KsefNumber.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Builds the list of invoices to be joined under one identifier. The texts are normalized again
// here, since an entry can also be filled field by field without Create.
QString TKsefApiClient::CollectiveIdJson(const std::vector<TKsefCollectiveIdInvoice>& invoices)
{
    TKsefJson body = TKsefJson::object();
    TKsefJson list = TKsefJson::array();
    for (const TKsefCollectiveIdInvoice& i : invoices) {
        TKsefJson e = TKsefJson::object();
        e["ksefNumber"] = KsefAsciiUpper(KsefTrim(i.KsefNumber)).toStdString();
        // HasPayment alone decides whether a payment is sent, so an amount of zero still goes out
        // when the flag is set.
        if (i.HasPayment) {
            TKsefJson pay = TKsefJson::object();
            pay["amount"] = i.Amount.ToDouble();
            const QString c = KsefAsciiUpper(KsefTrim(i.CurrencyCode));
            pay["currency"] = (c.isEmpty() ? QStringLiteral("PLN") : c).toStdString();
            e["payment"] = pay;
        }
        if (!KsefTrim(i.Description).isEmpty())
            e["description"] = KsefTrim(i.Description).toStdString();
        list.push_back(e);
    }
    body["invoices"] = list;
    return KsefJsonText(body);
}

// Identifiers are upper-cased as in GetCollectiveIdInvoices, so the builder gives the same result
// when called directly with raw text. It does not remove blanks or duplicates from the list.
QString TKsefApiClient::CollectiveIdInvoicesJson(const QStringList& identifiers)
{
    TKsefJson body = TKsefJson::object();
    TKsefJson list = TKsefJson::array();
    for (const QString& id : identifiers)
        list.push_back(KsefAsciiUpper(KsefTrim(id)).toStdString());
    body["collectiveIdentifierNumbers"] = list;
    return KsefJsonText(body);
}

// Asks for one identifier covering all the given invoices. Fewer than two are refused before a
// request is made. Only the count is checked, not whether the same invoice appears twice.
QString TKsefApiClient::GenerateCollectiveId(const QString& accessToken,
                                             const std::vector<TKsefCollectiveIdInvoice>& invoices) const
{
    if (invoices.size() < 2)
        throw EArgumentError(QStringLiteral("Identyfikator zbiorczy obejmuje co najmniej 2 faktury."));
    const QString answer =
        SendJsonText(khmPost, QStringLiteral("/collective-identifiers"), CollectiveIdJson(invoices), accessToken, {});
    return JsonRequiredString(ParseJsonObject(answer), QStringLiteral("collectiveIdentifierNumber"));
}

// Finds the invoices behind several identifiers. The list is cleaned first, then asked for in
// groups, and each group is read page by page. If no usable identifier remains, no request is made
// and the result is empty.
std::vector<TKsefCollectiveIdInvoice> TKsefApiClient::GetCollectiveIdInvoices(const QString& accessToken,
                                                                              const QStringList& identifiers) const
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString& raw : identifiers) {
        // Normalized before the comparison, so " ab1 " and "AB1" count as one. Otherwise the same
        // identifier could be asked for twice and its invoices would appear twice in the result.
        const QString id = KsefAsciiUpper(KsefTrim(raw));
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids << id;
    }
    std::vector<TKsefCollectiveIdInvoice> result;
    const QString path = QStringLiteral("/collective-identifiers/invoices?pageSize=%1").arg(500);
    // Groups of ten: 23 identifiers make requests of 10, 10 and 3, because mid returns only what
    // is left at the end.
    for (qsizetype start = 0; start < ids.size(); start += 10) {
        const QString body = CollectiveIdInvoicesJson(ids.mid(start, 10));
        // Declared inside the outer loop so that each group starts without a token. A token left
        // from the previous group would belong to a different body.
        QString token;
        for (;;) {
            const QString previous = token;
            QString next;
            const auto page = ParseCollectiveIdInvoices(SendJsonText(khmPost, path, body, accessToken, token), next);
            result.insert(result.end(), page.begin(), page.end());
            // Besides an empty page or a missing token, a token equal to the one just used ends
            // the loop, as it would only ask for the same page again.
            if (page.empty() || next.isEmpty() || next == previous)
                break;
            token = next;
        }
    }
    return result;
}

// The opposite direction: finds the identifiers that contain one invoice. The number is part of
// the address, so a blank one is refused first. Paging ends under the same three conditions as in
// GetCollectiveIdInvoices.
std::vector<TKsefCollectiveIdInfo> TKsefApiClient::GetInvoiceCollectiveIds(const QString& accessToken,
                                                                           const QString& ksefNumber) const
{
    const QString number = KsefAsciiUpper(KsefTrim(ksefNumber));
    if (number.isEmpty())
        throw EArgumentError(QStringLiteral("Podaj numer KSeF faktury."));
    const QString path = QStringLiteral("/collective-identifiers/ksef/%1?pageSize=%2").arg(number).arg(200);
    std::vector<TKsefCollectiveIdInfo> result;
    QString token;
    for (;;) {
        const QString previous = token;
        QString next;
        const auto page = ParseInvoiceCollectiveIds(SendJsonText(khmGet, path, {}, accessToken, token), next);
        result.insert(result.end(), page.begin(), page.end());
        if (page.empty() || next.isEmpty() || next == previous)
            break;
        token = next;
    }
    return result;
}

// Reads the limits that apply to the context of the given access token.
TKsefContextLimits TKsefApiClient::GetContextLimits(const QString& accessToken) const
{
    return ParseContextLimits(SendJson(khmGet, QStringLiteral("/limits/context"), nullptr, accessToken));
}

// Reads one page of invoices and writes the token for the next. A malformed list or element is an
// error, so it cannot pass for the empty page that ends the reading.
std::vector<TKsefCollectiveIdInvoice> TKsefApiClient::ParseCollectiveIdInvoices(const QString& json,
                                                                                QString& continuationToken)
{
    const TKsefJson o = ParseJsonObject(json);
    continuationToken = JsonOptionalString(o, QStringLiteral("continuationToken"));
    const TKsefJson* list = KsefMember(o, QStringLiteral("invoices"));
    if (!list || !list->is_array())
        throw KsefInvalidResponse(QStringLiteral("brak pola \"invoices\"."));
    std::vector<TKsefCollectiveIdInvoice> page;
    for (const auto& e : *list) {
        if (!e.is_object())
            throw KsefInvalidResponse(QStringLiteral("nieprawidłowy element listy faktur identyfikatora zbiorczego."));
        TKsefCollectiveIdInvoice i;
        i.KsefNumber = KsefAsciiUpper(JsonRequiredString(e, QStringLiteral("ksefNumber")));
        i.CollectiveIdentifier = KsefAsciiUpper(JsonOptionalString(e, QStringLiteral("collectiveIdentifierNumber")));
        const TKsefJson* pay = KsefMember(e, QStringLiteral("payment"));
        if (pay && pay->is_object()) {
            const TKsefJson* amount = KsefMember(*pay, QStringLiteral("amount"));
            // A payment counts only if its amount is a number. Otherwise HasPayment and the
            // currency stay as they were initialized, even when the answer names a currency.
            if (amount && amount->is_number()) {
                i.HasPayment = true;
                // The number is turned back into its JSON text and parsed as a decimal, so 1234.50
                // reaches Money as "1234.5". The currency is kept as received, without the PLN
                // default that Create applies.
                i.Amount = Money::Parse(QString::fromStdString(amount->dump()));
                i.CurrencyCode = KsefAsciiUpper(JsonOptionalString(*pay, QStringLiteral("currency")));
            }
        }
        i.Description = JsonOptionalString(e, QStringLiteral("description"));
        i.DetailsHidden = JsonTrue(e, QStringLiteral("detailsHidden"));
        page.push_back(i);
    }
    return page;
}

// Reads one page of identifiers for an invoice, as strictly as ParseCollectiveIdInvoices. The
// identifier is upper-cased to match the spelling used in requests, so it can be passed on
// directly.
std::vector<TKsefCollectiveIdInfo> TKsefApiClient::ParseInvoiceCollectiveIds(const QString& json,
                                                                             QString& continuationToken)
{
    const TKsefJson o = ParseJsonObject(json);
    continuationToken = JsonOptionalString(o, QStringLiteral("continuationToken"));
    const TKsefJson* list = KsefMember(o, QStringLiteral("collectiveIdentifiers"));
    if (!list || !list->is_array())
        throw KsefInvalidResponse(QStringLiteral("brak pola \"collectiveIdentifiers\"."));
    std::vector<TKsefCollectiveIdInfo> page;
    for (const auto& e : *list) {
        if (!e.is_object())
            throw KsefInvalidResponse(QStringLiteral("nieprawidłowy element listy identyfikatorów zbiorczych."));
        TKsefCollectiveIdInfo info;
        info.Identifier = KsefAsciiUpper(JsonRequiredString(e, QStringLiteral("collectiveIdentifierNumber")));
        info.CreatedInCurrentContext = JsonTrue(e, QStringLiteral("createdInCurrentContext"));
        info.DateCreated = ParseDateTime(JsonOptionalString(e, QStringLiteral("dateCreated")));
        page.push_back(info);
    }
    return page;
}

// A missing object leaves the limit at its initial value, while an object without "maxInvoices"
// sets it to 0. Neither case is an error.
TKsefContextLimits TKsefApiClient::ParseContextLimits(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefContextLimits l;
    const TKsefJson* c = KsefMember(o, QStringLiteral("collectiveIdentifier"));
    if (c && c->is_object())
        l.CollectiveIdMaxInvoices = KsefInt32Member(*c, QStringLiteral("maxInvoices"));
    return l;
}

} // namespace vendaro
