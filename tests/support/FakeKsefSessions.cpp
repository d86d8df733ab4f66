// The fake KSeF's answers of sessions (online and batch, with the uploads of
// batch parts), their invoices and UPOs, and of the invoices received.
#include "support/FakeKsefHandler.h"

namespace vendaro::test {

using namespace fakeksef;

// Shared by online and batch sessions. The session is stored only after the form code and the key
// have passed, so a refused request leaves no entry in S.Sessions.
std::string TFakeKsefHandler::OpenSession(bool batch)
{
    const json enc = Body.value("encryption", json::object());
    const json form = Body.value("formCode", json::object());
    // All three fields must match exactly; a missing one counts as an empty string and fails.
    if (form.value("systemCode", "") != "FA (3)" || form.value("schemaVersion", "") != "1-0E" ||
        form.value("value", "") != "FA") {
        Fail(400, 21405, "Nieprawidłowy kod formularza");
        return {};
    }
    bool ok = false;
    TState::TSession session;
    session.Batch = batch;
    session.Key = RsaOaepDecrypt(S.ServerKey, UnB64(enc.value("encryptedSymmetricKey", "")), ok);
    session.Iv = UnB64(enc.value("initializationVector", ""));
    // The sizes AES-256-CBC needs. Checking them here means that a later failure to decrypt comes
    // from the data or from a wrong key, not from a bad length.
    if (!ok || session.Key.size() != 32 || session.Iv.size() != 16) {
        Fail(400, 21405, "Nie można odszyfrować klucza symetrycznego");
        return {};
    }
    // The middle part tells the kinds apart: SB for batch, SO for online. The date and the random
    // hex digits complete the reference.
    const std::string reference = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() +
                                  (batch ? "-SB-" : "-SO-") + Random(5) + "-" + Random(5) + "-" + Random(1);
    S.Sessions[reference] = session;
    return reference;
}

// Used for an invoice sent online and for each entry of a batch archive. A rejected invoice is
// recorded too, with its code, so that the session can list and count it.
std::string TFakeKsefHandler::IssueInvoice(const std::string& sessionRef, const QByteArray& xml)
{
    TInvoice invoice;
    invoice.SessionReference = QString::fromStdString(sessionRef);
    invoice.InvoiceReference = QString::fromStdString(
        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + "-EE-" + Random(5) + "-" +
        Random(5) + "-" + Random(1));
    invoice.Xml = xml;
    invoice.Hash = QString::fromStdString(B64(Sha256(xml)));
    // Compares digests with the accepted invoices of all sessions, not just this one. A rejected
    // invoice is no original: sending the same malformed XML twice gives 450 both times, while a
    // second copy of an accepted one gives 440 and the number of the first.
    for (const TInvoice& other : S.Invoices)
        if (other.Hash == invoice.Hash && other.Code == 200) {
            invoice.Code = 440;
            invoice.OriginalKsefNumber = other.KsefNumber;
        }
    // Done after the search for duplicates and only while the code is still 200, so that 440 is
    // not replaced.
    if (invoice.Code == 200 && !WellFormedXml(xml))
        invoice.Code = 450;
    // Only an accepted invoice gets a number: the NIP, the date, 12 hex digits and 2 more, joined
    // by dashes. With a ten-digit NIP that makes 35 characters.
    if (invoice.Code == 200)
        invoice.KsefNumber = K.Nip + QDate::currentDate().toString(QStringLiteral("-yyyyMMdd-")) +
                             QString::fromStdString(Random(6)) + u'-' + QString::fromStdString(Random(1));
    // Growing the vector can move its elements, so a pointer taken from FindInvoice before this
    // call must not be used after it.
    S.Invoices.push_back(invoice);
    // The session keeps the reference and not the invoice, which keeps the order of sending and
    // lets SessionResults look the invoice up.
    S.Sessions[sessionRef].Invoices.push_back(invoice.InvoiceReference.toStdString());
    return invoice.InvoiceReference.toStdString();
}

// The fields depend on the code: 200 adds the KSeF number and the dates, 440 adds the number of
// the original, and the rest have just the status.
json TFakeKsefHandler::InvoiceJson(const TInvoice& inv, int ordinal) const
{
    json s = json::object();
    s["ordinalNumber"] = ordinal;
    s["referenceNumber"] = inv.InvoiceReference.toStdString();
    s["invoiceHash"] = inv.Hash.toStdString();
    s["invoiceFileName"] = "faktura-" + std::to_string(ordinal) + ".xml";
    json status = json::object();
    status["code"] = inv.Code;
    status["description"] = inv.Code == 200   ? "Sukces"
                            : inv.Code == 440 ? "Duplikat faktury"
                                              : "Błąd weryfikacji semantyki dokumentu faktury";
    if (inv.Code == 440)
        status["extensions"] = json::object({{"originalKsefNumber", inv.OriginalKsefNumber.toStdString()}});
    if (inv.Code == 200) {
        s["ksefNumber"] = inv.KsefNumber.toStdString();
        // Both dates are the time of the question, as TInvoice is not asked for one; two questions
        // about one invoice give different values.
        s["acquisitionDate"] = UtcText(QDateTime::currentDateTimeUtc());
        s["invoicingDate"] = UtcText(QDateTime::currentDateTimeUtc());
    }
    s["status"] = status;
    return s;
}

// A linear search that returns a pointer into S.Invoices, or null. Rejected invoices are given no
// KSeF number, so they are found by their reference; the patterns of the endpoints demand at least
// one character, so an empty text is not searched for.
const TFakeKsef::TInvoice* TFakeKsefHandler::FindInvoice(const std::string& reference) const
{
    for (const TInvoice& i : S.Invoices)
        if (i.InvoiceReference.toStdString() == reference || i.KsefNumber.toStdString() == reference)
            return &i;
    return nullptr;
}

// A batch part sent to its own address, without a token.
bool TFakeKsefHandler::Upload()
{
    // Matches R.Path and not P, because Answer calls this before P is set and upload paths have no
    // "/v2".
    if (R.Method == "PUT" && std::regex_match(R.Path, Match, std::regex("/upload/([^/]+)/(\\d+)"))) {
        auto session = S.Sessions.find(Match[1]);
        if (session == S.Sessions.end())
            return Fail(404, 21404, "Nieznana sesja wsadowa");
        // Only noted for the test to find: the upload goes on and may still succeed.
        if (R.HasHeader("Authorization"))
            S.LastFailure = QStringLiteral("wysyłka części z nagłówkiem Authorization");
        // An ordinal that was not declared makes a new part with size 0 and an empty hash. No
        // digest equals an empty text, so the check below refuses it.
        TState::TPart& part = session->second.Parts[std::stoi(Match[2])];
        part.Data = QByteArray::fromStdString(R.Body);
        part.Uploaded = true;
        // Size and digest are those of the encrypted bytes as sent; decryption waits until the
        // session is closed.
        if (part.Size != part.Data.size() || B64(Sha256(part.Data)) != part.Hash)
            return Fail(400, 21405, "Rozmiar lub skrót części paczki nie zgadza się z deklaracją");
        A.Status = 201;
        A.Body.clear();
        return true;
    }
    return false;
}

// Sessions opened, sent to and closed.
bool TFakeKsefHandler::Sessions()
{
    if (R.Method == "POST" && P == "/sessions/online") {
        const std::string reference = OpenSession(false);
        // OpenSession has already written the failure, so the request counts as answered.
        if (reference.empty())
            return true;
        json s = json::object();
        s["referenceNumber"] = reference;
        s["validUntil"] = UtcText(QDateTime::currentDateTimeUtc().addSecs(12 * 3600));
        return Reply(201, s);
    }
    if (R.Method == "POST" && std::regex_match(P, Match, std::regex("/sessions/online/([^/]+)/invoices"))) {
        auto session = S.Sessions.find(Match[1]);
        // A closed session and an unknown one get the same answer.
        if (session == S.Sessions.end() || session->second.Closed)
            return Fail(400, 21180, "Sesja nie istnieje lub została zamknięta");
        const QByteArray encrypted = UnB64(Body.value("encryptedInvoiceContent", ""));
        bool ok = false;
        // Decrypted with the key and vector given when the session was opened; each invoice starts
        // from the same vector.
        const QByteArray xml = AesDecrypt(session->second.Key, session->second.Iv, encrypted, ok);
        if (!ok)
            return Fail(400, 21405, "Nie można odszyfrować faktury");
        // Four values must agree: size and digest of the plain XML, and both again for the
        // encrypted bytes. The default -1 can equal no size, so a missing size fails like a wrong
        // one.
        if (Body.value("invoiceSize", qint64(-1)) != xml.size() || Body.value("invoiceHash", "") != B64(Sha256(xml)) ||
            Body.value("encryptedInvoiceSize", qint64(-1)) != encrypted.size() ||
            Body.value("encryptedInvoiceHash", "") != B64(Sha256(encrypted)))
            return Fail(400, 21405, "Rozmiar lub skrót faktury nie zgadza się z treścią");
        // The 202 says only that the invoice arrived. A duplicate or malformed one gets the same
        // answer, and its code appears when the invoice or the session is asked about.
        return Reply(202, json::object({{"referenceNumber", IssueInvoice(Match[1], xml)}}));
    }
    if (R.Method == "POST" && std::regex_match(P, Match, std::regex("/sessions/(online|batch)/([^/]+)/close"))) {
        auto session = S.Sessions.find(Match[2]);
        if (session == S.Sessions.end())
            return Fail(404, 21404, "Sesja nie istnieje");
        TState::TSession& s = session->second;
        // From now on SessionResults counts its pending polls, and an online session takes no more
        // invoices.
        s.Closed = true;
        if (s.Batch) {
            QByteArray zip;
            // The map goes by ascending ordinal, so the archive is joined in the right order even
            // if part 2 was uploaded before part 1. Every part is decrypted on its own, with its
            // own padding.
            for (auto& [ordinal, part] : s.Parts) {
                bool ok = part.Uploaded;
                zip += AesDecrypt(s.Key, s.Iv, part.Data, ok);
                // A part that was not sent has no data; decrypting nothing fails at the final
                // block, so it ends with 405 as well.
                if (!ok) {
                    s.FailedCode = 405;
                    S.LastFailure = QStringLiteral("część paczki nie została wysłana lub nie daje się odszyfrować");
                }
            }
            // Compares the joined, decrypted archive with what the client declared on opening. It
            // is skipped after a bad part, so that the first reason stays in LastFailure.
            if (!s.FailedCode && (zip.size() != s.ZipSize || B64(Sha256(zip)) != s.ZipHash)) {
                s.FailedCode = 405;
                S.LastFailure = QStringLiteral("rozmiar lub skrót paczki ZIP nie zgadza się z deklaracją");
            }
            bool zipOk = false;
            if (!s.FailedCode)
                for (const auto& [name, xml] : ZipEntries(zip, zipOk))
                    IssueInvoice(Match[2], xml);
            // The size and the digest were right, but the bytes are no archive libzip can open.
            if (!s.FailedCode && !zipOk)
                s.FailedCode = 405;
        }
        // Answers 204 for a failed batch too; the client sees FailedCode in the session's status.
        return Empty();
    }
    if (R.Method == "POST" && P == "/sessions/batch") {
        const std::string reference = OpenSession(true);
        if (reference.empty())
            return true;
        // OpenSession has just stored this entry, so the reference leads to it, and the declared
        // sizes and digests are written straight into the state.
        TState::TSession& s = S.Sessions[reference];
        const json file = Body.value("batchFile", json::object());
        s.ZipSize = file.value("fileSize", qint64(0));
        s.ZipHash = file.value("fileHash", "");
        json uploads = json::array();
        for (const json& part : file.value("fileParts", json::array())) {
            const int ordinal = part.value("ordinalNumber", 0);
            // Declared but not uploaded: Upload later fills in the data and compares it with this
            // size and hash.
            s.Parts[ordinal] = {part.value("fileSize", qint64(0)), part.value("fileHash", ""), {}, false};
            json u = json::object();
            u["ordinalNumber"] = ordinal;
            u["method"] = "PUT";
            // Leads back to this server at the path Upload matches: for ordinal 1 it ends in the
            // session's reference and "/1", with no "/v2".
            u["url"] = "http://127.0.0.1:" + std::to_string(S.Port) + "/upload/" + reference + "/" + std::to_string(ordinal);
            u["headers"] = json::object({{"x-ms-blob-type", "BlockBlob"}, {"x-ms-meta-part", ordinal}});
            uploads.push_back(u);
        }
        return Reply(201, json::object({{"referenceNumber", reference}, {"partUploadRequests", uploads}}));
    }
    return false;
}

// What became of a session: its status, its invoices and their UPOs.
bool TFakeKsefHandler::SessionResults()
{
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/sessions/([^/]+)"))) {
        auto session = S.Sessions.find(Match[1]);
        if (session == S.Sessions.end())
            return Fail(404, 21404, "Sesja nie istnieje");
        TState::TSession& s = session->second;
        // The order of the two tests matters: questions about an open session do not use up the
        // pending polls. With SessionPendingPolls 2, the first two questions after closing are
        // pending and the third is not.
        const bool pending = s.Closed && s.Polls++ < K.SessionPendingPolls;
        int ok = 0;
        int failed = 0;
        // Any code but 200 counts as failed, duplicates included.
        for (const std::string& ref : s.Invoices)
            if (const TInvoice* inv = FindInvoice(ref))
                (inv->Code == 200 ? ok : failed)++;
        json st = json::object();
        // A failed batch shows its code at once, even while polls are pending. Otherwise a closed
        // session that is no longer pending gives 200, and an open or pending one 100.
        const int code = s.FailedCode ? s.FailedCode : s.Closed && !pending ? 200 : 100;
        st["status"] = json::object({{"code", code},
                                     {"description", code == 200   ? "Sesja przetworzona pomyślnie"
                                                     : code == 100 ? "Sesja otwarta"
                                                                   : "Błąd weryfikacji paczki"}});
        st["dateCreated"] = UtcText(QDateTime::currentDateTimeUtc());
        st["invoiceCount"] = int(s.Invoices.size());
        st["successfulInvoiceCount"] = ok;
        st["failedInvoiceCount"] = failed;
        // Confirmations are listed only for a processed session. SessionUpoPages sets how many,
        // numbered from 1; with 0 the list is there but empty.
        if (code == 200) {
            json pages = json::array();
            for (int n = 1; n <= K.SessionUpoPages; ++n) {
                json page = json::object();
                page["referenceNumber"] = Match[1].str() + "-UPO-" + std::to_string(n);
                page["downloadUrl"] = "http://127.0.0.1:" + std::to_string(S.Port) + "/upo/" + Match[1].str();
                page["downloadUrlExpirationDate"] = UtcText(QDateTime::currentDateTimeUtc().addSecs(3600));
                pages.push_back(page);
            }
            st["upo"] = json::object({{"pages", pages}});
        }
        return Reply(200, st);
    }
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/sessions/([^/]+)/invoices"))) {
        auto session = S.Sessions.find(Match[1]);
        if (session == S.Sessions.end())
            return Fail(404, 21404, "Sesja nie istnieje");
        const std::string continuation = R.Header("x-continuation-token");
        // The same paging as for collective identifiers: "ct-" and the index of the first invoice
        // of the next page.
        const size_t offset = continuation.empty() ? 0 : std::stoul(continuation.substr(3));
        json list = json::array();
        const auto& refs = session->second.Invoices;
        for (size_t i = offset; i < refs.size() && i < offset + size_t(K.PageSize); ++i)
            list.push_back(InvoiceJson(*FindInvoice(refs[i]), int(i) + 1));
        json page = json::object({{"invoices", list}});
        // With PageSize 2 and 3 invoices the first page gives "ct-2" and the second no token,
        // which ends the paging.
        if (offset + size_t(K.PageSize) < refs.size())
            page["continuationToken"] = "ct-" + std::to_string(offset + size_t(K.PageSize));
        return Reply(200, page);
    }
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/sessions/([^/]+)/invoices/ksef/([^/]+)/upo"))) {
        // Searched among all invoices; the session in the path is not compared.
        const TInvoice* inv = FindInvoice(Match[2]);
        if (!inv)
            return Fail(404, 21404, "Faktura nie istnieje");
        // The fields are set by hand because Reply would send JSON.
        A.Status = 200;
        A.ContentType = "application/xml";
        A.Body = "<Potwierdzenie><NumerKSeFDokumentu>" + inv->KsefNumber.toStdString() +
                      "</NumerKSeFDokumentu></Potwierdzenie>";
        return true;
    }
    // Needs no known session: the confirmation repeats the reference and the page from the path,
    // by which a test can tell what was asked for.
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/sessions/([^/]+)/upo/([^/]+)"))) {
        A.Status = 200;
        A.ContentType = "application/xml";
        A.Body = "<Potwierdzenie><NumerReferencyjnySesji>" + Match[1].str() + "</NumerReferencyjnySesji><Strona>" +
                      Match[2].str() + "</Strona></Potwierdzenie>";
        return true;
    }
    // Each group stops at a slash, so the list of invoices and the longer path of a confirmation
    // do not match here.
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/sessions/([^/]+)/invoices/([^/]+)"))) {
        const TInvoice* inv = FindInvoice(Match[2]);
        if (!inv)
            return Fail(404, 21404, "Faktura nie istnieje");
        // Asked for alone, the invoice gets ordinal 1 whatever its place in the session.
        return Reply(200, InvoiceJson(*inv, 1));
    }
    return false;
}

// The invoices received: their metadata page by page and their XML.
bool TFakeKsefHandler::Invoices()
{
    if (R.Method == "POST" && P == "/invoices/query/metadata") {
        // Read from the target, which holds the query. The 11 and the 9 below are the lengths of
        // "pageOffset=" and "pageSize=", and std::stoi stops at the "&" that follows the digits.
        const int offset = std::stoi(R.Target.substr(R.Target.find("pageOffset=") + 11));
        const int size = std::stoi(R.Target.substr(R.Target.find("pageSize=") + 9));
        // Rejected invoices are filtered out before paging, so that pages stay full. The pointers
        // hold because nothing is added to S.Invoices during this request.
        std::vector<const TInvoice*> accepted;
        for (const TInvoice& inv : S.Invoices)
            if (inv.Code == 200)
                accepted.push_back(&inv);
        json list = json::array();
        // pageOffset counts pages, not invoices: offset 2 with size 10 covers the indexes 20 to
        // 29.
        for (size_t i = size_t(offset) * size_t(size); i < accepted.size() && i < size_t(offset + 1) * size_t(size); ++i) {
            json e = json::object();
            e["ksefNumber"] = accepted[i]->KsefNumber.toStdString();
            // Numbered by position among the accepted invoices and not read from the XML, as are
            // none of the amounts below: index 20 gives number 21.
            e["invoiceNumber"] = "FV/" + std::to_string(i + 1) + "/2026";
            e["issueDate"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
            e["seller"] = json::object({{"nip", K.Nip.toStdString()}, {"name", "Firma Testowa"}});
            e["netAmount"] = 100.0;
            e["grossAmount"] = 123.0;
            e["vatAmount"] = 23.0;
            e["currency"] = "PLN";
            e["formCode"] = json::object({{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}});
            e["invoiceHash"] = accepted[i]->Hash.toStdString();
            list.push_back(e);
        }
        json page = json::object();
        // True only if something lies beyond this page: with offset 0 and size 10, ten accepted
        // invoices give false and eleven give true.
        page["hasMore"] = size_t(offset + 1) * size_t(size) < accepted.size();
        page["isTruncated"] = false;
        page["invoices"] = list;
        return Reply(200, page);
    }
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/invoices/ksef/([^/]+)"))) {
        const TInvoice* inv = FindInvoice(Match[1]);
        if (!inv)
            return Fail(404, 21404, "Faktura nie istnieje");
        A.Status = 200;
        A.ContentType = "application/xml";
        // The XML as it was recorded after decryption, unchanged, so its digest equals the
        // invoiceHash given in the metadata.
        A.Body = inv->Xml.toStdString();
        return true;
    }
    return false;
}

} // namespace vendaro::test
