/*
 * Uploads a prepared JPK package to the gateway over HTTP and asks the gateway how an upload
 * stands. Send posts the metadata document, matches the addresses in the answer to the package's
 * parts, sends the parts, then closes the upload with the list of blob names. Status reads the
 * state of one upload by its reference number. Requests go through Exchange to the shared
 * transport, and an answer with the wrong status ends in RaiseAnswer, which logs and throws. Text
 * taken from answers passes through JsonText, so a missing field arrives as an empty string and is
 * judged by the caller.
 */
#include "gateways/JpkGatewayClient.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/OutsideInput.h"
#include "gateways/GatewayTransport.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace vendaro {

namespace {

class TJpkHttpTransport : public IJpkTransport {
public:
    TKsefHttpResponse Execute(const TKsefHttpRequest& request) override
    {
        // The callback turns a transport failure into EJpkConnectionError. That class derives from
        // EJpkGatewayError, so a caller can catch both kinds together or tell a missing answer
        // from a refusal.
        return ExecuteGatewayRequest(FTransport, request, QStringLiteral("bramką JPK"),
                                     [](const QString& m) { throw EJpkConnectionError(m); });
    }

private:
    TKsefHttpTransport FTransport;
};

QString JsonText(const nlohmann::ordered_json& object, const char* name)
{
    // The test for the key must come first: operator[] on a const nlohmann object has undefined
    // behaviour when the key is absent.
    if (!object.is_object() || !object.contains(name))
        return {};
    return OutsideJsonScalarText(object[name]);
}

// The gateway's message of a refusal: "Message" and the texts of "Errors".
QString AnswerMessage(const TKsefHttpResponse& response)
{
    const auto json = ParseOutsideJson(response.Body);
    QString message = JsonText(json, "Message");
    if (json.is_object() && json.contains("Errors") && json["Errors"].is_array())
        for (const auto& e : json["Errors"])
            if (const QString t = OutsideJsonScalarText(e); !t.isEmpty())
                message += (message.isEmpty() ? QString() : QStringLiteral(" ")) + t;
    // "Message" A with "Errors" b and c gives "A b c"; without "Message" the text starts at b with
    // no leading space. When neither yields text, the body itself is quoted, so the refusal still
    // says something.
    return OutsideExcerpt(message.isEmpty() ? response.BodyText() : message);
}

bool IsAllowedPartAddress(const QString& address)
{
    // The addresses come from the gateway's answer, so they are checked before invoice data goes
    // to them. A relative address fails for want of a host, and plain http passes only for a
    // loopback host.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == u"https" || (scheme == u"http" && IsGatewayLoopbackHost(url.host())));
}

} // namespace

IJpkTransportPtr DefaultJpkTransport() { return std::make_shared<TJpkHttpTransport>(); }

// The address is looked up once, here, so a later change of the setting does not reach a client
// that already exists.
TJpkGatewayClient::TJpkGatewayClient(TJpkEnvironment environment, IJpkTransportPtr transport)
    : TJpkGatewayClient(JpkGatewayAddress(environment), std::move(transport))
{
}

TJpkGatewayClient::TJpkGatewayClient(const QString& baseAddress, IJpkTransportPtr transport)
    : FBase(baseAddress.trimmed()), FTransport(transport ? std::move(transport) : DefaultJpkTransport())
{
    // Paths are appended with their own leading slash, so a base ending in "//" loses both slashes
    // first. An empty base simply ends the loop.
    while (FBase.endsWith(u'/'))
        FBase.chop(1);
}

TKsefHttpResponse TJpkGatewayClient::Exchange(const TKsefHttpRequest& request)
{
    return FTransport->Execute(request);
}

void TJpkGatewayClient::RaiseAnswer(const QString& step, const TKsefHttpResponse& response)
{
    // Callers rely on this never returning: the code after their status check reads the answer as
    // a good one.
    const QString message = AnswerMessage(response);
    LogWarning(Format("Bramka JPK: %s - HTTP %d: %s", step, response.StatusCode, message));
    throw EJpkGatewayError(Format("Bramka JPK odrzuciła żądanie %s (HTTP %d): %s", step, response.StatusCode, message));
}

QString TJpkGatewayClient::Send(const TJpkPackage& package, const QString& metadataDocument,
                                const TJpkReferenceCallback& onReference)
{
    if (package.IsEmpty())
        throw EJpkGatewayError(QStringLiteral("Brak przygotowanego pliku JPK."));
    TKsefHttpRequest init;
    init.Method = khmPost;
    init.Url = FBase + QStringLiteral("/InitUploadSigned");
    init.ContentType = QStringLiteral("application/xml");
    init.Accept = QStringLiteral("application/json");
    init.Body = metadataDocument.toUtf8();
    const TKsefHttpResponse initAnswer = Exchange(init);
    if (initAnswer.StatusCode != 200)
        RaiseAnswer(QStringLiteral("InitUpload"), initAnswer);
    const auto json = ParseOutsideJson(initAnswer.Body);
    const QString reference = JsonText(json, "ReferenceNumber");
    static const QRegularExpression referencePattern(QStringLiteral("^[0-9A-Za-z]{1,64}$"));
    // A non-object answer or a missing field gives an empty reference, which the pattern refuses,
    // so the lines below can treat the answer as a JSON object.
    if (!referencePattern.match(reference).hasMatch())
        throw EJpkGatewayError(QStringLiteral("Bramka JPK nie podała numeru referencyjnego wysyłki."));
    // One branch is a temporary, so the result is a copy whose life the const reference extends to
    // the end of Send.
    const auto& list = json.contains("RequestToUploadFileList") ? json["RequestToUploadFileList"]
                                                                 : nlohmann::ordered_json();
    const int addressCount = list.is_array() ? int(list.size()) : 0;
    // Equal counts, together with the refusal of unknown and repeated names below, mean that each
    // part gets exactly one address. For three parts, the answer 001, 002, 002 passes here but
    // stops at the third entry.
    if (addressCount != package.Parts.size())
        throw EJpkGatewayError(Format("Bramka JPK zwróciła %d adresów wysyłki dla %d części pliku.", addressCount,
                                      int(package.Parts.size())));

    // Every address is checked before the first part leaves.
    struct TUpload {
        // Points into package.Parts, so it is valid only while the caller's package is left
        // unchanged during Send.
        const TJpkPackagePart* Part = nullptr;
        TKsefHttpRequest Request;
        QString BlobName;
    };
    // Kept in the order of the gateway's list, not by OrdinalNumber; the blob names in
    // FinishUpload follow the same order.
    std::vector<TUpload> uploads;
    QSet<QString> seen;
    for (const auto& entry : list) {
        const QString fileName = JsonText(entry, "FileName");
        const auto part = std::find_if(package.Parts.begin(), package.Parts.end(),
                                       [&](const TJpkPackagePart& p) { return p.FileName == fileName; });
        if (part == package.Parts.end() || seen.contains(fileName))
            throw EJpkGatewayError(Format("Bramka JPK wskazała nieznany plik %s.", OutsideExcerpt(fileName)));
        seen.insert(fileName);
        TUpload upload;
        upload.Part = &*part;
        upload.BlobName = JsonText(entry, "BlobName");
        upload.Request.Method = khmPut;
        upload.Request.Url = JsonText(entry, "Url");
        upload.Request.Kind = hrkUpload;
        upload.Request.Body = part->Data;
        if (!IsAllowedPartAddress(upload.Request.Url))
            throw EJpkGatewayError(Format("Bramka JPK podała niedozwolony adres wysyłki pliku %s (wymagany https).",
                                          fileName));
        if (entry.contains("HeaderList") && entry["HeaderList"].is_array())
            for (const auto& h : entry["HeaderList"]) {
                const QString name = JsonText(h, "Key");
                // The content type has its own field in the request, so it is taken out of the
                // header list whatever its letter case. A header without a name is dropped.
                if (name.compare(QStringLiteral("Content-Type"), Qt::CaseInsensitive) == 0)
                    upload.Request.ContentType = JsonText(h, "Value");
                else if (!name.isEmpty())
                    upload.Request.Headers.push_back({name, JsonText(h, "Value")});
            }
        uploads.push_back(std::move(upload));
    }
    // From here on the caller knows the reference, even if a part or FinishUpload fails later and
    // Send throws instead of returning it.
    if (onReference)
        onReference(reference);
    for (const TUpload& upload : uploads) {
        const TKsefHttpResponse answer = Exchange(upload.Request);
        // The first refused part ends the upload: the remaining parts are not sent and
        // FinishUpload is not called.
        if (!answer.IsSuccess())
            RaiseAnswer(Format("wysyłki pliku %s", upload.Part->FileName), answer);
    }

    nlohmann::ordered_json finish;
    finish["ReferenceNumber"] = reference.toStdString();
    finish["AzureBlobNameList"] = nlohmann::ordered_json::array();
    for (const TUpload& upload : uploads)
        finish["AzureBlobNameList"].push_back(upload.BlobName.toStdString());
    TKsefHttpRequest done;
    done.Method = khmPost;
    done.Url = FBase + QStringLiteral("/FinishUpload");
    done.ContentType = QStringLiteral("application/json");
    done.Accept = QStringLiteral("application/json");
    done.Body = QByteArray::fromStdString(finish.dump());
    const TKsefHttpResponse doneAnswer = Exchange(done);
    if (doneAnswer.StatusCode != 200)
        RaiseAnswer(QStringLiteral("FinishUpload"), doneAnswer);
    LogInfo(Format("Bramka JPK: wysłano plik %s, numer referencyjny %s", package.FileName, reference));
    return reference;
}

TJpkStatus TJpkGatewayClient::Status(const QString& referenceNumber)
{
    // The reference becomes part of the address path, so only 1 to 64 ASCII letters and digits are
    // let through; a slash or a question mark would change which address is asked.
    const QString reference = referenceNumber.trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{1,64}$"));
    if (!pattern.match(reference).hasMatch())
        throw EJpkGatewayError(Format("Nieprawidłowy numer referencyjny: %s.", OutsideExcerpt(referenceNumber)));
    TKsefHttpRequest request;
    request.Method = khmGet;
    request.Url = FBase + QStringLiteral("/Status/") + reference;
    request.Accept = QStringLiteral("application/json");
    request.Kind = hrkDownload;
    const TKsefHttpResponse answer = Exchange(request);
    if (answer.StatusCode != 200)
        RaiseAnswer(QStringLiteral("Status"), answer);
    const auto json = ParseOutsideJson(answer.Body, kGatewayStatusMaxBytes);
    if (!json.is_object() || !json.contains("Code"))
        throw EJpkGatewayError(QStringLiteral("Nieczytelna odpowiedź bramki JPK (brak kodu stanu)."));
    TJpkStatus status;
    bool ok = false;
    status.Code = JsonText(json, "Code").toInt(&ok);
    // Code may be 0 by default, so the conversion flag, not the value, tells whether a number
    // came; an empty or non-numeric text is refused.
    if (!ok)
        throw EJpkGatewayError(QStringLiteral("Nieczytelna odpowiedź bramki JPK (brak kodu stanu)."));
    status.Description = JsonText(json, "Description");
    if (status.Description.isEmpty())
        status.Description = StatusDescription(status.Code);
    status.Details = JsonText(json, "Details");
    status.Upo = JsonText(json, "Upo");
    status.Timestamp = JsonText(json, "Timestamp");
    return status;
}

QString TJpkGatewayClient::StatusDescription(int code)
{
    // Stands in only when the gateway sent no description. Code 120 has its own wording; another
    // code, say 200, becomes "Kod stanu 200".
    if (code == 120)
        return QStringLiteral("Sesja zakończona, trwa weryfikacja dokumentu");
    return Format("Kod stanu %d", code);
}

} // namespace vendaro
