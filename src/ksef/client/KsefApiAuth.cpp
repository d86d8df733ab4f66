// KSeF client: authentication, tokens, and the sessions that carry invoices.
#include "ksef/client/KsefApiInternal.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "ksef/client/KsefCrypto.h"

#include <QUrl>

#include <algorithm>

namespace vendaro {

namespace {

// Reads one token object, shared by the login, redeem and refresh answers. The object and its
// "token" text are mandatory, while "validUntil" may be absent, so a caller has to allow for an
// expiry that was not given.
TKsefTokenInfo ReadTokenInfo(const TKsefJson& object, const QString& name)
{
    const TKsefJson* m = KsefMember(object, name);
    if (!m || !m->is_object())
        throw KsefInvalidResponse(Format(QStringLiteral("brak pola \"%s\"."), name));
    TKsefTokenInfo info;
    // The token is held in a local that can be overwritten. SetValue has to run before fill,
    // because afterwards the local holds only zero characters.
    QString token = JsonRequiredString(*m, QStringLiteral("token"));
    info.SetValue(token);
    token.fill(u'\0');
    info.ValidUntil = TKsefApiClient::ParseDateTime(JsonOptionalString(*m, QStringLiteral("validUntil")));
    return info;
}

// The form identification sent when a session opens. Online and batch sessions both take it from
// here, so the two kinds of session cannot announce different schemas.
TKsefJson FormCode()
{
    TKsefJson form = TKsefJson::object();
    form["systemCode"] = "FA (3)";
    form["schemaVersion"] = "1-0E";
    form["value"] = "FA";
    return form;
}

// Builds the "encryption" object common to both session kinds. The key must arrive already
// encrypted, since this step only turns bytes into Base64 text. The initialization vector is sent
// as given.
TKsefJson EncryptionJson(const QByteArray& encryptedKey, const QByteArray& iv, const QString& publicKeyId)
{
    TKsefJson enc = TKsefJson::object();
    enc["encryptedSymmetricKey"] = EncodeBase64(encryptedKey).toStdString();
    enc["initializationVector"] = EncodeBase64(iv).toStdString();
    // An empty id leaves the member out altogether instead of sending an empty string.
    if (!publicKeyId.isEmpty())
        enc["publicKeyId"] = publicKeyId.toStdString();
    return enc;
}

// Trims an identifier before it is joined into a request path, so a reference pasted with blanks
// around it still gives the same address.
QString PathPart(const QString& text)
{
    return KsefTrim(text);
}

} // namespace

// --- authentication ---

std::vector<TKsefPublicKey> TKsefApiClient::GetPublicKeys() const
{
    // Sent with an empty token, because the keys are needed before any login exists. The Usages
    // flags of the result tell which key fits which encryption.
    return ParsePublicKeys(SendJson(khmGet, QStringLiteral("/security/public-key-certificates"), nullptr, {}));
}

// First step of a login. The order is Challenge, then AuthenticateWithToken or
// AuthenticateWithXades, then GetAuthStatus, then RedeemTokens. No token exists yet, so none is
// passed.
TKsefChallenge TKsefApiClient::Challenge() const
{
    return ParseChallenge(SendJson(khmPost, QStringLiteral("/auth/challenge"), nullptr, {}));
}

// Builds the login body apart from the sending, so it depends on nothing but its arguments. The
// challenge must be the text returned by Challenge, and the token must already be encrypted with
// the key that publicKeyId names.
QString TKsefApiClient::AuthenticateWithTokenJson(const QString& challenge, const TKsefContextIdentifier& context,
                                                  const QByteArray& encryptedToken, const QString& publicKeyId)
{
    TKsefJson body = TKsefJson::object();
    body["challenge"] = challenge.toStdString();
    TKsefJson ctx = TKsefJson::object();
    ctx["type"] = context.KindName().toStdString();
    ctx["value"] = context.Value.toStdString();
    body["contextIdentifier"] = ctx;
    body["encryptedToken"] = EncodeBase64(encryptedToken).toStdString();
    if (!publicKeyId.isEmpty())
        body["publicKeyId"] = publicKeyId.toStdString();
    return KsefJsonText(body);
}

// Starts a login with a KSeF token. The result is not yet an access token: it holds a reference
// number and a temporary authentication token, which GetAuthStatus and RedeemTokens take.
TKsefAuthInit TKsefApiClient::AuthenticateWithToken(const QString& challenge, const TKsefContextIdentifier& context,
                                                    const QByteArray& encryptedToken,
                                                    const QString& publicKeyId) const
{
    const QString body = AuthenticateWithTokenJson(challenge, context, encryptedToken, publicKeyId);
    return ParseAuthInit(SendJsonText(khmPost, QStringLiteral("/auth/ksef-token"), body, {}, {}));
}

// Starts a login with a signed XML document, which goes out as the raw request body and not inside
// JSON. The text is sent as UTF-8, so an encoding declared in the XML has to agree with that. The
// answer has the same shape as for a token login.
TKsefAuthInit TKsefApiClient::AuthenticateWithXades(const QString& signedXml, bool verifyCertificateChain) const
{
    QString path = QStringLiteral("/auth/xades-signature");
    // The parameter is added only for true. With false nothing is sent, which leaves the choice to
    // the server's default.
    if (verifyCertificateChain)
        path += QStringLiteral("?verifyCertificateChain=true");
    return ParseAuthInit(
        SendBytes(khmPost, path, signedXml.toUtf8(), QStringLiteral("application/xml"), {}, {}).BodyText());
}

// Takes the authentication token from the login start, not an access token, because access tokens
// come only from the later RedeemTokens call.
TKsefAuthStatus TKsefApiClient::GetAuthStatus(const QString& referenceNumber,
                                              const QString& authenticationToken) const
{
    return ParseAuthStatus(
        SendJson(khmGet, QStringLiteral("/auth/") + PathPart(referenceNumber), nullptr, authenticationToken));
}

// Exchanges the authentication token for the access and refresh pair. The authentication token
// travels in the place where later calls put the access token, and the request has no body.
TKsefTokens TKsefApiClient::RedeemTokens(const QString& authenticationToken) const
{
    return ParseTokens(SendJson(khmPost, QStringLiteral("/auth/token/redeem"), nullptr, authenticationToken));
}

// Here the refresh token takes the place of the access token. Only a new access token comes back,
// so the caller must keep the refresh token it already has.
TKsefTokenInfo TKsefApiClient::RefreshAccessToken(const QString& refreshToken) const
{
    return ParseTokenRefresh(SendJson(khmPost, QStringLiteral("/auth/token/refresh"), nullptr, refreshToken));
}

// Ends the login session that the given access token belongs to. The answer text is ignored.
void TKsefApiClient::RevokeCurrentSession(const QString& accessToken) const
{
    SendJson(khmDelete, QStringLiteral("/auth/sessions/current"), nullptr, accessToken);
}

// Turns the key list into records. Unlike the other answers this one is a bare array at the top
// level, so ParseJsonObject does not fit. One element that is not an object rejects the whole
// list.
std::vector<TKsefPublicKey> TKsefApiClient::ParsePublicKeys(const QString& json)
{
    const TKsefJson list = ParseOutsideJson(json);
    // A text that is not valid JSON gives a discarded value instead of an exception, so it is
    // tested together with the wrong-type case.
    if (list.is_discarded() || !list.is_array())
        throw KsefInvalidResponse(QStringLiteral("oczekiwano listy certyfikatów kluczy publicznych."));
    std::vector<TKsefPublicKey> keys;
    for (const auto& element : list) {
        if (!element.is_object())
            throw KsefInvalidResponse(QStringLiteral("nieprawidłowy element listy certyfikatów."));
        TKsefPublicKey key;
        // The certificate is the one mandatory member. The ids and validity dates may be missing
        // and are then passed on as whatever an absent text gives.
        key.Certificate = DecodeBase64(JsonRequiredString(element, QStringLiteral("certificate")));
        key.CertificateId = JsonOptionalString(element, QStringLiteral("certificateId"));
        key.PublicKeyId = JsonOptionalString(element, QStringLiteral("publicKeyId"));
        key.ValidFrom = ParseDateTime(JsonOptionalString(element, QStringLiteral("validFrom")));
        key.ValidTo = ParseDateTime(JsonOptionalString(element, QStringLiteral("validTo")));
        const TKsefJson* usage = KsefMember(element, QStringLiteral("usage"));
        if (usage && usage->is_array())
            for (const auto& u : *usage) {
                // KsefJsonString throws on a value that is not a string, so such entries are
                // passed over first.
                if (!u.is_string())
                    continue;
                const QString text = KsefJsonString(u);
                // Usages is a set of bit flags: a certificate listing both names ends with both
                // bits set. Names not known here are ignored, so a new usage on the server does
                // not break the reading of the list.
                if (text.compare(u"KsefTokenEncryption", Qt::CaseInsensitive) == 0)
                    key.Usages |= kkuKsefTokenEncryption;
                else if (text.compare(u"SymmetricKeyEncryption", Qt::CaseInsensitive) == 0)
                    key.Usages |= kkuSymmetricKeyEncryption;
            }
        keys.push_back(key);
    }
    return keys;
}

// Reads the challenge answer. The challenge text and the millisecond time are mandatory, while the
// readable timestamp and the client address are optional.
TKsefChallenge TKsefApiClient::ParseChallenge(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefChallenge c;
    c.Challenge = JsonRequiredString(o, QStringLiteral("challenge"));
    c.Timestamp = ParseDateTime(JsonOptionalString(o, QStringLiteral("timestamp")));
    c.TimestampMs = JsonOptionalInt64(o, QStringLiteral("timestampMs"));
    // Zero stands for a missing number here, so an answer that really carried 0 would be rejected
    // in the same way.
    if (c.TimestampMs == 0)
        throw KsefInvalidResponse(QStringLiteral("brak pola \"timestampMs\"."));
    c.ClientIp = JsonOptionalString(o, QStringLiteral("clientIp"));
    return c;
}

// Both the reference and the token object are needed, since GetAuthStatus asks with the two
// together.
TKsefAuthInit TKsefApiClient::ParseAuthInit(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefAuthInit init;
    init.ReferenceNumber = JsonRequiredString(o, QStringLiteral("referenceNumber"));
    init.AuthenticationToken = ReadTokenInfo(o, QStringLiteral("authenticationToken"));
    return init;
}

// A login that is refused or still running is not an exception here: it comes back as Code with
// its description, and the caller decides whether to ask again. Only an answer without a status
// code is treated as malformed.
TKsefAuthStatus TKsefApiClient::ParseAuthStatus(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefAuthStatus s;
    s.AuthenticationMethod = JsonOptionalString(o, QStringLiteral("authenticationMethod"));
    KsefReadStatus(o, QStringLiteral("brak kodu stanu uwierzytelnienia."), s.Code, s.Description, s.Details);
    return s;
}

// Both tokens must be present. If either object is missing, ReadTokenInfo throws and no
// half-filled pair is returned.
TKsefTokens TKsefApiClient::ParseTokens(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefTokens t;
    t.AccessToken = ReadTokenInfo(o, QStringLiteral("accessToken"));
    t.RefreshToken = ReadTokenInfo(o, QStringLiteral("refreshToken"));
    return t;
}

// Reads only "accessToken", in contrast to ParseTokens, which also demands a refresh token.
TKsefTokenInfo TKsefApiClient::ParseTokenRefresh(const QString& json)
{
    return ReadTokenInfo(ParseJsonObject(json), QStringLiteral("accessToken"));
}

// --- sessions ---

QString TKsefApiClient::OnlineSessionJson(const QByteArray& encryptedKey, const QByteArray& iv,
                                          const QString& publicKeyId)
{
    TKsefJson body = TKsefJson::object();
    body["formCode"] = FormCode();
    body["encryption"] = EncryptionJson(encryptedKey, iv, publicKeyId);
    return KsefJsonText(body);
}

// Opens an interactive session and returns its reference, which the sending, status and close
// calls need. The caller must keep the plain key and the vector, because every invoice of this
// session is encrypted with them.
TKsefOnlineSession TKsefApiClient::OpenOnlineSession(const QString& accessToken, const QByteArray& encryptedKey,
                                                     const QByteArray& iv, const QString& publicKeyId) const
{
    return ParseOnlineSession(SendJsonText(khmPost, QStringLiteral("/sessions/online"),
                                           OnlineSessionJson(encryptedKey, iv, publicKeyId), accessToken, {}));
}

// Encrypts one invoice and describes it twice, as plain XML and as ciphertext, each by hash and
// size. The body carries neither key nor vector, so both must match those given when the session
// was opened.
QString TKsefApiClient::SendInvoiceJson(const QByteArray& xml, const QByteArray& key, const QByteArray& iv,
                                        bool offline, const QString& hashOfCorrectedInvoice)
{
    // Encrypted once and reused below, so the hash, the size and the content all describe the same
    // bytes.
    const QByteArray encrypted = AesCbcEncrypt(key, iv, xml);
    TKsefJson body = TKsefJson::object();
    body["invoiceHash"] = EncodeBase64(Sha256Bytes(xml)).toStdString();
    body["invoiceSize"] = qint64(xml.size());
    body["encryptedInvoiceHash"] = EncodeBase64(Sha256Bytes(encrypted)).toStdString();
    // The size counts ciphertext bytes, not Base64 characters: 1008 encrypted bytes become 1344
    // characters of content, yet the size sent is 1008.
    body["encryptedInvoiceSize"] = qint64(encrypted.size());
    body["encryptedInvoiceContent"] = EncodeBase64(encrypted).toStdString();
    body["offlineMode"] = offline;
    // Only a correction names an earlier invoice. A blank hash counts as none and the member is
    // left out.
    const QString corrected = KsefTrim(hashOfCorrectedInvoice);
    if (!corrected.isEmpty())
        body["hashOfCorrectedInvoice"] = corrected.toStdString();
    return KsefJsonText(body);
}

// Sends one invoice and returns its reference number. That number does not mean acceptance: the
// outcome is read later with GetSessionInvoiceStatus or GetSessionInvoices.
QString TKsefApiClient::SendOnlineInvoice(const QString& accessToken, const QString& sessionReference,
                                          const QByteArray& xml, const QByteArray& key, const QByteArray& iv,
                                          bool offline, const QString& hashOfCorrectedInvoice) const
{
    // Checked before encryption, so an empty file fails locally and no request is made.
    if (xml.isEmpty())
        throw EArgumentError(QStringLiteral("Pusty plik faktury - nie wysłano."));
    const QString body = SendInvoiceJson(xml, key, iv, offline, hashOfCorrectedInvoice);
    const QString answer = SendJsonText(
        khmPost, QStringLiteral("/sessions/online/") + PathPart(sessionReference) + QStringLiteral("/invoices"), body,
        accessToken, {}, hrkUpload);
    return JsonRequiredString(ParseJsonObject(answer), QStringLiteral("referenceNumber"));
}

void TKsefApiClient::CloseOnlineSession(const QString& accessToken, const QString& sessionReference) const
{
    SendJson(khmPost, QStringLiteral("/sessions/online/") + PathPart(sessionReference) + QStringLiteral("/close"),
             nullptr, accessToken);
}

// Describes a whole package before any of it is sent. Sizes and hashes are taken as given, not
// computed, so they must already match the bytes that UploadBatchPart will send later.
QString TKsefApiClient::BatchSessionJson(const QByteArray& encryptedKey, const QByteArray& iv,
                                         const QString& publicKeyId, qint64 zipSize, const QString& zipHash,
                                         const std::vector<TKsefBatchPart>& parts, bool offline)
{
    TKsefJson body = TKsefJson::object();
    body["formCode"] = FormCode();
    TKsefJson file = TKsefJson::object();
    file["fileSize"] = zipSize;
    file["fileHash"] = zipHash.toStdString();
    TKsefJson list = TKsefJson::array();
    for (const TKsefBatchPart& part : parts) {
        TKsefJson p = TKsefJson::object();
        // The number comes from the part itself and not from its position in the vector, so the
        // caller is responsible for the numbering.
        p["ordinalNumber"] = part.OrdinalNumber;
        p["fileSize"] = part.FileSize;
        p["fileHash"] = part.FileHash.toStdString();
        list.push_back(p);
    }
    file["fileParts"] = list;
    body["batchFile"] = file;
    body["encryption"] = EncryptionJson(encryptedKey, iv, publicKeyId);
    body["offlineMode"] = offline;
    return KsefJsonText(body);
}

// Announces the package and gets one upload request per listed address in return. The parts
// themselves go through UploadBatchPart, and CloseBatchSession follows once they are sent.
TKsefBatchSession TKsefApiClient::OpenBatchSession(const QString& accessToken, const QByteArray& encryptedKey,
                                                   const QByteArray& iv, const QString& publicKeyId, qint64 zipSize,
                                                   const QString& zipHash, const std::vector<TKsefBatchPart>& parts,
                                                   bool offline) const
{
    const QString body = BatchSessionJson(encryptedKey, iv, publicKeyId, zipSize, zipHash, parts, offline);
    return ParseBatchSession(SendJsonText(khmPost, QStringLiteral("/sessions/batch"), body, accessToken, {}));
}

// Sends one part by handing the request straight to FTransport, since the address is already
// complete. No access token is put into this request: it carries just the headers that came with
// the upload order.
void TKsefApiClient::UploadBatchPart(const TKsefPartUpload& upload, const QByteArray& data) const
{
    // The address and headers come from the server's answer: only https (or a
    // loopback test server), and no header that could smuggle another one.
    const QUrl url(upload.Url);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    const bool loopback = host == u"127.0.0.1" || host == u"::1" || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
    if (!url.isValid() || !(scheme == u"https" || (scheme == u"http" && loopback)))
        throw KsefInvalidResponse(Format(QStringLiteral("nieprawidłowy adres wysyłki części paczki \"%s\"."), upload.Url));
    auto unsafe = [](const QString& t) { return t.contains(u'\r') || t.contains(u'\n') || t.contains(QChar(0)); };
    for (const TKsefHttpHeader& h : upload.Headers)
        if (unsafe(h.Name) || unsafe(h.Value))
            throw KsefInvalidResponse(QStringLiteral("nieprawidłowy nagłówek wysyłki części paczki."));

    TKsefHttpRequest request;
    // Anything other than POST, including the empty text left by a missing "method", becomes PUT.
    request.Method = upload.Method.compare(u"POST", Qt::CaseInsensitive) == 0 ? khmPost : khmPut;
    request.Url = upload.Url;
    request.Body = data;
    request.Headers = upload.Headers;
    request.Kind = hrkUpload;
    // A content type named by the server wins. The default is set only when there is none, so the
    // two can never compete. Header names are compared without regard to case.
    const bool hasContentType = std::any_of(upload.Headers.begin(), upload.Headers.end(), [](const TKsefHttpHeader& h) {
        return h.Name.compare(u"Content-Type", Qt::CaseInsensitive) == 0;
    });
    if (!hasContentType)
        request.ContentType = QStringLiteral("application/octet-stream");
    // An HTTP error status comes back as an ordinary response, so success has to be tested here
    // and a failure turned into an exception.
    const TKsefHttpResponse response = FTransport->Execute(request);
    if (!response.IsSuccess())
        RaiseFromResponse(response);
}

// Tells the server that no more parts will follow, so it belongs after the last successful upload.
void TKsefApiClient::CloseBatchSession(const QString& accessToken, const QString& sessionReference) const
{
    SendJson(khmPost, QStringLiteral("/sessions/batch/") + PathPart(sessionReference) + QStringLiteral("/close"),
             nullptr, accessToken);
}

// The same path serves online and batch sessions, so the caller need not say which kind the
// reference belongs to.
TKsefSessionStatus TKsefApiClient::GetSessionStatus(const QString& accessToken,
                                                    const QString& sessionReference) const
{
    return ParseSessionStatus(
        SendJson(khmGet, QStringLiteral("/sessions/") + PathPart(sessionReference), nullptr, accessToken));
}

// Asks about one invoice by the reference that SendOnlineInvoice returned, not by its KSeF number.
TKsefInvoiceStatus TKsefApiClient::GetSessionInvoiceStatus(const QString& accessToken,
                                                           const QString& sessionReference,
                                                           const QString& invoiceReference) const
{
    return ParseInvoiceStatus(SendJson(khmGet,
                                       QStringLiteral("/sessions/") + PathPart(sessionReference) +
                                           QStringLiteral("/invoices/") + PathPart(invoiceReference),
                                       nullptr, accessToken));
}

// Collects all pages into one list. The path stays the same for each request, and the continuation
// token alone moves the reading forward.
std::vector<TKsefInvoiceStatus> TKsefApiClient::GetSessionInvoices(const QString& accessToken,
                                                                   const QString& sessionReference) const
{
    std::vector<TKsefInvoiceStatus> result;
    QString token;
    const QString path =
        QStringLiteral("/sessions/") + PathPart(sessionReference) + QStringLiteral("/invoices?pageSize=100");
    for (;;) {
        QString next;
        // The parser fills next through its reference parameter. For example, a first page of 100
        // with a token and a second of 30 without one give 130 entries in two requests.
        const auto page = ParseSessionInvoices(SendJsonText(khmGet, path, {}, accessToken, token), next);
        result.insert(result.end(), page.begin(), page.end());
        if (page.empty() || next.isEmpty())
            break;
        token = next;
    }
    return result;
}

// Fetches the confirmation of a single invoice, addressed by its KSeF number. The XML is returned
// as raw bytes, so no text conversion alters it.
QByteArray TKsefApiClient::DownloadInvoiceUpo(const QString& accessToken, const QString& sessionReference,
                                              const QString& ksefNumber) const
{
    return SendBytes(khmGet,
                     QStringLiteral("/sessions/") + PathPart(sessionReference) + QStringLiteral("/invoices/ksef/") +
                         PathPart(ksefNumber) + QStringLiteral("/upo"),
                     {}, {}, accessToken, QStringLiteral("application/xml"), hrkDownload)
        .Body;
}

// Fetches one confirmation page of the session. The reference comes from UpoPages in the session
// status, and an empty answer is reported as an error, not returned as an empty document.
QByteArray TKsefApiClient::DownloadSessionUpo(const QString& accessToken, const QString& sessionReference,
                                              const QString& upoReference) const
{
    const QByteArray body = SendBytes(khmGet,
                                      QStringLiteral("/sessions/") + PathPart(sessionReference) +
                                          QStringLiteral("/upo/") + PathPart(upoReference),
                                      {}, {}, accessToken, QStringLiteral("application/xml"), hrkDownload)
                                .Body;
    if (body.isEmpty())
        throw KsefInvalidResponse(Format(QStringLiteral("puste UPO sesji %s."), PathPart(sessionReference)));
    return body;
}

// The reference is mandatory, because the session could be neither used nor closed without it.
TKsefOnlineSession TKsefApiClient::ParseOnlineSession(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefOnlineSession s;
    s.ReferenceNumber = JsonRequiredString(o, QStringLiteral("referenceNumber"));
    s.ValidUntil = ParseDateTime(JsonOptionalString(o, QStringLiteral("validUntil")));
    return s;
}

// Reads one invoice entry, for both the single answer and the list. The status code is mandatory,
// while the KSeF number, dates and hash are optional and stay blank when not supplied.
TKsefInvoiceStatus TKsefApiClient::ReadInvoiceStatus(const TKsefJson& o)
{
    TKsefInvoiceStatus s;
    // This is a reference into o, not a copy, so it must not be kept beyond the life of o.
    const TKsefJson& status = KsefReadStatus(o, QStringLiteral("brak kodu stanu faktury."),
                                             s.Code, s.Description, s.Details);
    const TKsefJson* ext = KsefMember(status, QStringLiteral("extensions"));
    if (ext && ext->is_object())
        s.OriginalKsefNumber = JsonOptionalString(*ext, QStringLiteral("originalKsefNumber"));
    s.ReferenceNumber = JsonOptionalString(o, QStringLiteral("referenceNumber"));
    s.InvoiceNumber = JsonOptionalString(o, QStringLiteral("invoiceNumber"));
    s.KsefNumber = JsonOptionalString(o, QStringLiteral("ksefNumber"));
    s.AcquisitionDate = ParseDateTime(JsonOptionalString(o, QStringLiteral("acquisitionDate")));
    s.InvoicingDate = ParseDateTime(JsonOptionalString(o, QStringLiteral("invoicingDate")));
    s.InvoiceHash = JsonOptionalString(o, QStringLiteral("invoiceHash"));
    s.InvoiceFileName = JsonOptionalString(o, QStringLiteral("invoiceFileName"));
    s.OrdinalNumber = KsefInt32Member(o, QStringLiteral("ordinalNumber"));
    return s;
}

TKsefInvoiceStatus TKsefApiClient::ParseInvoiceStatus(const QString& json)
{
    // The temporary object lives until the end of this expression, so the references taken inside
    // ReadInvoiceStatus remain valid.
    return ReadInvoiceStatus(ParseJsonObject(json));
}

// Returns one page and writes the token for the next. A missing list gives an empty page, and
// elements that are not objects are skipped. GetSessionInvoices takes an empty page as the end.
std::vector<TKsefInvoiceStatus> TKsefApiClient::ParseSessionInvoices(const QString& json, QString& continuationToken)
{
    const TKsefJson o = ParseJsonObject(json);
    continuationToken = JsonOptionalString(o, QStringLiteral("continuationToken"));
    std::vector<TKsefInvoiceStatus> page;
    const TKsefJson* list = KsefMember(o, QStringLiteral("invoices"));
    if (list && list->is_array())
        for (const auto& element : *list)
            if (element.is_object())
                page.push_back(ReadInvoiceStatus(element));
    return page;
}

// Reads the state of a session with its counters. A counter that is missing reads as 0, so 0 does
// not prove that the server reported one.
TKsefSessionStatus TKsefApiClient::ParseSessionStatus(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefSessionStatus s;
    KsefReadStatus(o, QStringLiteral("brak kodu stanu sesji."), s.Code, s.Description, s.Details);
    s.DateCreated = ParseDateTime(JsonOptionalString(o, QStringLiteral("dateCreated")));
    s.DateUpdated = ParseDateTime(JsonOptionalString(o, QStringLiteral("dateUpdated")));
    s.ValidUntil = ParseDateTime(JsonOptionalString(o, QStringLiteral("validUntil")));
    s.InvoiceCount = KsefInt32Member(o, QStringLiteral("invoiceCount"));
    s.SuccessfulInvoiceCount = KsefInt32Member(o, QStringLiteral("successfulInvoiceCount"));
    s.FailedInvoiceCount = KsefInt32Member(o, QStringLiteral("failedInvoiceCount"));
    // The confirmation part is optional. When it is absent, UpoPages stays empty and the rest of
    // the status is still usable.
    const TKsefJson* upo = KsefMember(o, QStringLiteral("upo"));
    if (upo && upo->is_object()) {
        const TKsefJson* pages = KsefMember(*upo, QStringLiteral("pages"));
        if (pages && pages->is_array())
            for (const auto& p : *pages) {
                if (!p.is_object())
                    continue;
                TKsefUpoPage page;
                page.ReferenceNumber = JsonOptionalString(p, QStringLiteral("referenceNumber"));
                page.DownloadUrl = JsonOptionalString(p, QStringLiteral("downloadUrl"));
                page.DownloadUrlExpiration =
                    ParseDateTime(JsonOptionalString(p, QStringLiteral("downloadUrlExpirationDate")));
                // A page without a reference is dropped, since DownloadSessionUpo could not ask
                // for it.
                if (!page.ReferenceNumber.isEmpty())
                    s.UpoPages.push_back(page);
            }
    }
    return s;
}

// Reads where and how to send each part. The list of upload requests must be present, and an entry
// that is an object must have an address.
TKsefBatchSession TKsefApiClient::ParseBatchSession(const QString& json)
{
    const TKsefJson o = ParseJsonObject(json);
    TKsefBatchSession s;
    s.ReferenceNumber = JsonRequiredString(o, QStringLiteral("referenceNumber"));
    const TKsefJson* list = KsefMember(o, QStringLiteral("partUploadRequests"));
    if (!list || !list->is_array())
        throw KsefInvalidResponse(QStringLiteral("brak adresów wysyłki części paczki."));
    for (const auto& element : *list) {
        if (!element.is_object())
            continue;
        TKsefPartUpload u;
        u.OrdinalNumber = KsefInt32Member(element, QStringLiteral("ordinalNumber"));
        u.Method = JsonOptionalString(element, QStringLiteral("method"));
        u.Url = JsonRequiredString(element, QStringLiteral("url"));
        const TKsefJson* headers = KsefMember(element, QStringLiteral("headers"));
        if (headers && headers->is_object())
            for (auto it = headers->begin(); it != headers->end(); ++it)
                u.Headers.push_back({QString::fromStdString(it.key()),
                                     it.value().is_string() ? KsefJsonString(it.value())
                                                            : OutsideJsonScalarText(it.value())});
        s.Uploads.push_back(u);
    }
    return s;
}

} // namespace vendaro
