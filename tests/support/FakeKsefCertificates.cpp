// The fake KSeF's answers of certificates (limits, enrollments, retrieval,
// queries, revocation), KSeF tokens, collective identifiers and limits.
#include "support/FakeKsefHandler.h"

#include "sales/invoices/KsefCollectiveId.h"

#include <openssl/err.h>

#include <algorithm>

namespace vendaro::test {

using namespace fakeksef;

// Certificate limits, enrollments and their certificates, revocation.
bool TFakeKsefHandler::Certificates()
{
    // Fixed numbers: enrollments made in a test do not lower the remaining counts.
    if (R.Method == "GET" && P == "/certificates/limits") {
        json l = json::object();
        l["canRequest"] = true;
        l["enrollment"] = json::object({{"limit", 300}, {"remaining", 299}});
        l["certificate"] = json::object({{"limit", 100}, {"remaining", 99}});
        return Reply(200, l);
    }
    if (R.Method == "GET" && P == "/certificates/enrollments/data") {
        json d = json::object();
        d["commonName"] = "Firma Testowa \"Alfa\"";
        d["countryName"] = "PL";
        d["organizationName"] = "Firma Testowa Sp. z o.o.";
        // The only field here that follows the server's settings; the others are constants.
        d["organizationIdentifier"] = "VATPL-" + K.Nip.toStdString();
        return Reply(200, d);
    }
    if (R.Method == "POST" && P == "/certificates/enrollments") {
        const QByteArray csrDer = UnB64(Body.value("csr", ""));
        // d2i_X509_REQ moves the pointer it is given past what it read, so it gets a copy and not
        // the start of the array.
        const unsigned char* cp = reinterpret_cast<const unsigned char*>(csrDer.constData());
        X509_REQ* req = d2i_X509_REQ(nullptr, &cp, long(csrDer.size()));
        // A borrowed pointer into the request: it must not be freed, and is not to be used after
        // X509_REQ_free below.
        EVP_PKEY* key = req ? X509_REQ_get0_pubkey(req) : nullptr;
        // The request must be signed with the private key that belongs to the public key inside
        // it. Input that does not parse leaves key null, and valid is then false without the check
        // being run.
        const bool valid = key && X509_REQ_verify(req, key) == 1;
        X509_REQ_free(req);
        // A failed parse or check leaves entries in OpenSSL's error queue of this thread; they are
        // removed so that later OpenSSL calls do not report them.
        ERR_clear_error();
        if (!valid)
            return Fail(400, 25002, "Nieprawidłowy wniosek certyfikacyjny");
        const std::string reference = "CE-" + Random(8);
        // The request is kept as DER and parsed again when the certificate is made. The empty
        // serial at the end means that none has been issued yet.
        S.Enrollments[reference] = {csrDer, Body.value("certificateName", ""), Body.value("certificateType", ""), 0, {}};
        return Reply(202, json::object({{"referenceNumber", reference}}));
    }
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/certificates/enrollments/([^/]+)"))) {
        auto e = S.Enrollments.find(Match[1]);
        if (e == S.Enrollments.end())
            return Fail(404, 21404, "Wniosek nie istnieje");
        // A reference and not a copy, since the polls and the serial must stay in the state for
        // the next question.
        TState::TEnrollment& en = e->second;
        json s = json::object();
        s["requestDate"] = UtcText(QDateTime::currentDateTimeUtc());
        // With EnrollmentPendingPolls 1 the first question gets code 100 and the second makes the
        // certificate. With 0 the first question makes it.
        if (en.Polls++ < K.EnrollmentPendingPolls) {
            s["status"] = json::object({{"code", 100}, {"description", "Wniosek przyjęty do realizacji"}});
            return Reply(200, s);
        }
        // Issuing happens once: later questions find the serial set and get the same number, not a
        // second certificate.
        if (en.Serial.empty()) {
            const unsigned char* cp = reinterpret_cast<const unsigned char*>(en.Csr.constData());
            X509_REQ* req = d2i_X509_REQ(nullptr, &cp, long(en.Csr.size()));
            // Setting the top bit also keeps the first byte from being zero: 0x1F becomes 0x9F.
            // The number in the certificate therefore keeps all 16 bytes, and its hex form has the
            // same 32 digits as the key in S.Issued.
            QByteArray serial = RandomBytes(16);
            serial[0] = char(quint8(serial[0]) | 0x80); // a sign byte in the encoding
            // The key and the subject come from the client's request, the issuer and the signing
            // key from the state. The type Offline gets nonRepudiation as key usage; any other
            // type gets digitalSignature.
            X509* cert = MakeCertificate(X509_REQ_get0_pubkey(req), X509_REQ_get_subject_name(req), S.IssuerKey,
                                         X509_get_subject_name(S.Issuer), serial,
                                         en.Type == "Offline" ? "critical,nonRepudiation" : "critical,digitalSignature");
            en.Serial = HexUpper(serial).toStdString();
            // DerOf makes a copy of its own, so the X509 can be freed afterwards.
            // /certificates/retrieve and /certificates/query read this entry.
            S.Issued[en.Serial] = {DerOf(cert), en.Name, en.Type};
            X509_free(cert);
            // Freed last, because the key and the subject name passed to MakeCertificate belong to
            // the request.
            X509_REQ_free(req);
        }
        s["status"] = json::object({{"code", 200}, {"description", "Certyfikat wydany"}});
        s["certificateSerialNumber"] = en.Serial;
        return Reply(200, s);
    }
    if (R.Method == "POST" && P == "/certificates/retrieve") {
        json list = json::array();
        for (const json& serial : Body.value("certificateSerialNumbers", json::array())) {
            auto it = S.Issued.find(serial.get<std::string>());
            // An unknown serial is left out of the list and is no error; if none is known, the
            // answer is 200 with an empty list.
            if (it == S.Issued.end())
                continue;
            json c = json::object();
            c["certificate"] = B64(it->second.Der);
            c["certificateName"] = it->second.Name;
            c["certificateSerialNumber"] = it->first;
            c["certificateType"] = it->second.Type;
            list.push_back(c);
        }
        return Reply(200, json::object({{"certificates", list}}));
    }
    if (R.Method == "POST" && P == "/certificates/query") {
        json list = json::array();
        // The map is ordered by serial, so the certificates come in that order and not in the
        // order of issue.
        for (const auto& [serial, issued] : S.Issued)
            if (issued.Type == Body.value("type", ""))
                list.push_back(json::object({{"certificateSerialNumber", serial}, {"name", issued.Name},
                                             {"type", issued.Type}, {"status", "Active"}}));
        return Reply(200, json::object({{"certificates", list}, {"hasMore", false}}));
    }
    if (R.Method == "POST" && std::regex_match(P, Match, std::regex("/certificates/([^/]+)/revoke")))
        return Empty();
    return false;
}

// KSeF tokens: generated, asked about, revoked.
bool TFakeKsefHandler::KsefTokens()
{
    if (R.Method == "POST" && P == "/tokens") {
        // The token's text goes to the client in the answer and is not kept; later requests use
        // the reference.
        const std::string reference = "TK-" + Random(8);
        S.KsefTokens[reference] = "Pending";
        return Reply(202, json::object({{"referenceNumber", reference}, {"token", "ksef-token-" + Random(16)}}));
    }
    // The same path serves two operations: DELETE revokes, and any other method gets the current
    // status.
    if (std::regex_match(P, Match, std::regex("/tokens/([^/]+)"))) {
        auto t = S.KsefTokens.find(Match[1]);
        if (t == S.KsefTokens.end())
            return Fail(404, 21404, "Token nie istnieje");
        if (R.Method == "DELETE") {
            // The entry stays with its new status, so a later question answers "Revoked" and not
            // 404.
            t->second = "Revoked";
            return Empty();
        }
        return Reply(200, json::object({{"referenceNumber", t->first}, {"status", t->second}}));
    }
    return false;
}

// Collective identifiers, their invoices, and the context limits.
bool TFakeKsefHandler::CollectiveIdentifiers()
{
    if (R.Method == "POST" && P == "/collective-identifiers") {
        const json invoices = Body.value("invoices", json::array());
        // A missing list counts as an empty one and is refused here too.
        if (invoices.size() < 2)
            return Fail(400, 21405, "Identyfikator zbiorczy wymaga co najmniej dwóch faktur");
        const std::string base = K.Nip.toStdString() + "-IZ" +
                                 QDate::currentDate().toString(QStringLiteral("yyyyMM")).toStdString() + "-" + Random(6);
        // The check characters cover the whole base, before the dash that joins them to it. The
        // base is the NIP, "-IZ" with year and month, a dash and the 12 hex digits of Random(6).
        const std::string id = base + "-" + KsefCrc8(QString::fromStdString(base)).toStdString();
        // Keeps the client's order, which the paged list below follows.
        for (const json& i : invoices)
            S.Collective[id].push_back(i.value("ksefNumber", ""));
        return Reply(201, json::object({{"collectiveIdentifierNumber", id}}));
    }
    if (R.Method == "POST" && P == "/collective-identifiers/invoices") {
        // Flattens the lists of all requested identifiers into one sequence, so that a page can
        // run across the border between two of them. The order of the request must stay the same
        // from page to page, as the offset counts in this sequence.
        std::vector<std::pair<std::string, std::string>> all;
        for (const json& id : Body.value("collectiveIdentifierNumbers", json::array()))
            for (const std::string& number : S.Collective[id.get<std::string>()])
                all.emplace_back(id.get<std::string>(), number);
        const std::string continuation = R.Header("x-continuation-token");
        // Skips the three characters of "ct-" and reads the offset. With PageSize 2 and 5 invoices
        // the pages start at 0, 2 and 4, reached by no token, "ct-2" and "ct-4".
        const size_t offset = continuation.empty() ? 0 : std::stoul(continuation.substr(3));
        json list = json::array();
        for (size_t i = offset; i < all.size() && i < offset + size_t(K.PageSize); ++i)
            list.push_back(json::object({{"ksefNumber", all[i].second}, {"collectiveIdentifierNumber", all[i].first},
                                         {"payment", json::object({{"amount", 123.45}, {"currency", "pln"}})}}));
        json page = json::object({{"invoices", list}});
        // No token on the last page tells the client to stop: at offset 4 of 5, 4 + 2 is not below
        // 5.
        if (offset + size_t(K.PageSize) < all.size())
            page["continuationToken"] = "ct-" + std::to_string(offset + size_t(K.PageSize));
        return Reply(200, page);
    }
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/collective-identifiers/ksef/([^/]+)"))) {
        json list = json::array();
        // The map leads from identifier to invoices, so the reverse question looks through all the
        // lists. An invoice in several of them yields several identifiers, one in none an empty
        // list.
        for (const auto& [id, numbers] : S.Collective)
            if (std::find(numbers.begin(), numbers.end(), Match[1].str()) != numbers.end())
                list.push_back(json::object({{"collectiveIdentifierNumber", id}, {"createdInCurrentContext", true},
                                             {"dateCreated", UtcText(QDateTime::currentDateTimeUtc())}}));
        return Reply(200, json::object({{"collectiveIdentifiers", list}}));
    }
    if (R.Method == "GET" && P == "/limits/context")
        return Reply(200, json::object({{"collectiveIdentifier", json::object({{"maxInvoices", 100}})}}));
    return false;
}

} // namespace vendaro::test
