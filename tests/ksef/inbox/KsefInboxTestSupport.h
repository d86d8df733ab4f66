/*
 * Tests build invoices with Received and put them in the Invoices of a TReceivedKsef, whose two
 * handlers on the fake answer the metadata query and the file download from that one list.
 * TDownloaderSource then sends the downloader's requests to the same fake, so listing, paging and
 * fetching run through the client code. What happened can be read back from Ranges, Downloads,
 * Waits and Finished. The fake must outlive both objects, and a TReceivedKsef must live as long as
 * requests can arrive, because its handlers hold a pointer to it.
 */
#pragma once
// Received invoices for the KSeF inbox tests: FA(3) files of purchases (the
// test company buys) and sales, a fake KSeF that lists and serves them, and a
// source over the real downloader that records its waits.
#include "base/Format.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "ksef/inbox/KsefInvoiceDownloader.h"
#include "sales/invoices/InvoiceXmlTestSupport.h"
#include "support/FakeKsef.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <regex>

namespace vendaro::test {

inline const char* kOwnNip = "5261040828"; // the company of InvoiceDbTest

// An FA(3) file of a purchase: the supplier sells to the test company.
inline QByteArray PurchaseFile(const QString& number, const char* supplierNip = "5260250995",
                               const char* supplierName = "Hurtownia Elektronika Sp. z o.o.")
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 2));
    inv.Number = number;
    inv.SaleDate = QDate(2026, 3, 2);
    inv.CurrencyCode = S("PLN");
    // Only the two parties appended below may end up in the file. Buyer() makes the data for both
    // sides; the ipk kind decides which one sells.
    inv.Parties.clear();
    inv.Parties.append(MakePartyEntry(ipkSeller, Buyer(supplierName, supplierNip)));
    inv.Parties.append(MakePartyEntry(ipkBuyer, Buyer("Firma testowa sp. z o.o.", kOwnNip)));
    inv.Lines << SaleLine(1, "Papier A4", 10, 20);
    inv.PaymentForm = pfTransfer;
    // Totals are calculated once the line is in and before the XML text is made from the invoice.
    TInvoiceCalculator::Calculate(inv, {});
    return FaText(inv).toUtf8();
}

// One invoice as the fake knows it: the entry it lists and the file it serves. The two are stored
// separately, so a test can make them disagree.
struct TReceived {
    TKsefInvoiceMetadata Metadata;
    QByteArray Xml;
    // Chooses which subject's query lists the invoice; the parties in Metadata don't change with
    // it.
    bool Sale = false;
};

inline TReceived Received(int n, bool sale = false, QByteArray xml = {})
{
    TReceived r;
    r.Sale = sale;
    const QString number = Format(S("FZ/%d/2026"), n);
    // An empty xml means the default purchase file, so a test that needs an empty file must set
    // Xml afterwards.
    r.Xml = xml.isEmpty() ? PurchaseFile(number) : xml;
    TKsefInvoiceMetadata& m = r.Metadata;
    // The number is unique per n: 7 gives 5260250995-20260302-000007000000-07.
    m.KsefNumber = Format(S("5260250995-20260302-%.6d000000-%.2d"), n, n % 100);
    m.InvoiceNumber = number;
    m.IssueDate = QDate(2026, 3, 2);
    m.AcquisitionDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // Each n is stored n seconds after 09:00 UTC, so invoices have distinct, ordered storage
    // times: 7 gives 09:00:07.
    m.PermanentStorageDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addSecs(n);
    m.SellerNip = S("5260250995");
    m.SellerName = S("Hurtownia Elektronika Sp. z o.o.");
    m.BuyerIdType = S("Nip");
    m.BuyerId = S(kOwnNip);
    m.BuyerName = S("Firma testowa sp. z o.o.");
    // These match the default file's line, 10 x 20 = 200 net, with 46 of VAT. They stay the same
    // when another xml is passed.
    m.NetAmount = M("200");
    m.VatAmount = M("46");
    m.GrossAmount = M("246");
    m.CurrencyCode = S("PLN");
    m.FormCode = S("FA");
    m.FormSystemCode = S("FA (3)");
    // Taken from the final bytes, so it must come after Xml is set. A test that replaces Xml later
    // has to recompute it, unless it wants a mismatch.
    m.InvoiceHash = TKsefInvoiceDownloader::HashOf(r.Xml);
    return r;
}

inline std::string IsoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Installs on a fake KSeF a list of received invoices (both subjects) and
// their files; records the date ranges it was asked for.
class TReceivedKsef {
public:
    explicit TReceivedKsef(TFakeKsef& fake) : FFake(fake)
    {
        fake.AddScript("POST", "^/v2/invoices/query/metadata$", [this](const TFakeKsef::TRequest& r, TFakeKsef::TAnswer& a) {
            const nlohmann::json body = nlohmann::json::parse(r.Body);
            // Subject1 asks as the seller and gets the sales; any other subject gets the
            // purchases.
            const bool seller = body.value("subjectType", "") == "Subject1";
            const auto range = body["dateRange"];
            // pageOffset counts pages, not invoices, and the request must carry it. The 11 skips
            // the text "pageOffset=".
            const int offset = std::stoi(r.Target.substr(r.Target.find("pageOffset=") + 11));
            std::lock_guard guard(FLock);
            Ranges.push_back({QDateTime::fromString(QString::fromStdString(range.value("from", "")), Qt::ISODateWithMs),
                              QDateTime::fromString(QString::fromStdString(range.value("to", "")), Qt::ISODateWithMs)});
            nlohmann::json list = nlohmann::json::array();
            std::vector<const TReceived*> matching;
            // The requested range is only recorded, not applied: every invoice of the subject is
            // listed whatever its dates.
            for (const TReceived& inv : Invoices)
                if (inv.Sale == seller)
                    matching.push_back(&inv);
            const size_t size = size_t(PageSize);
            for (size_t i = size_t(offset) * size; i < matching.size() && i < size_t(offset + 1) * size; ++i) {
                const TKsefInvoiceMetadata& m = matching[i]->Metadata;
                nlohmann::json e = nlohmann::json::object();
                e["ksefNumber"] = m.KsefNumber.toStdString();
                e["invoiceNumber"] = m.InvoiceNumber.toStdString();
                e["issueDate"] = m.IssueDate.toString(Qt::ISODate).toStdString();
                e["acquisitionDate"] = IsoUtc(m.AcquisitionDate);
                e["permanentStorageDate"] = IsoUtc(m.PermanentStorageDate);
                e["seller"] = {{"nip", m.SellerNip.toStdString()}, {"name", m.SellerName.toStdString()}};
                e["buyer"] = {{"identifier", {{"type", m.BuyerIdType.toStdString()}, {"value", m.BuyerId.toStdString()}}},
                              {"name", m.BuyerName.toStdString()}};
                e["netAmount"] = m.NetAmount.ToDouble();
                e["grossAmount"] = m.GrossAmount.ToDouble();
                e["vatAmount"] = m.VatAmount.ToDouble();
                e["currency"] = m.CurrencyCode.toStdString();
                e["formCode"] = {{"systemCode", m.FormSystemCode.toStdString()}, {"value", m.FormCode.toStdString()}};
                e["invoiceHash"] = m.InvoiceHash.toStdString();
                list.push_back(e);
            }
            nlohmann::json page = nlohmann::json::object();
            // With PageSize 2 and 5 matches, pages 0 and 1 report more (2 < 5, 4 < 5) and page 2
            // holds the last one (6 < 5 is false).
            page["hasMore"] = size_t(offset + 1) * size < matching.size();
            page["isTruncated"] = false;
            page["invoices"] = list;
            a = TFakeKsef::TAnswer::Of(200, page.dump());
            return true;
        });
        fake.AddScript("GET", "^/v2/invoices/ksef/", [this](const TFakeKsef::TRequest& r, TFakeKsef::TAnswer& a) {
            const QString number = QString::fromStdString(r.Path.substr(std::string("/v2/invoices/ksef/").size()));
            std::lock_guard guard(FLock);
            for (const TReceived& inv : Invoices)
                if (inv.Metadata.KsefNumber == number) {
                    a = TFakeKsef::TAnswer::Of(200, inv.Xml.toStdString(), "application/xml");
                    return true;
                }
            // An unknown number gets a KSeF-style error body rather than a bare 404.
            a = TFakeKsef::TAnswer::Of(404, R"({"exception":{"exceptionDetailList":[{"exceptionCode":21404,"exceptionDescription":"Faktura nie istnieje"}]}})");
            return true;
        });
    }

    int Downloads(const QString& number) const
    {
        // Counts requests, not distinct files, so a repeated download of one number shows up as 2.
        int n = 0;
        for (const auto& r : FFake.RequestsTo("GET", "/v2/invoices/ksef/" + number.toStdString()))
            (void)r, ++n;
        return n;
    }

    std::vector<TReceived> Invoices;
    // Lower it to force several pages from a few invoices. It must stay above 0, or pages would be
    // empty while hasMore stays true.
    int PageSize = 250;
    // One entry per page request, so a query read in three pages adds three equal ranges.
    std::vector<std::pair<QDateTime, QDateTime>> Ranges;

private:
    TFakeKsef& FFake;
    // Held only inside the handlers; tests should touch Invoices and Ranges while no request is
    // running.
    std::mutex FLock;
};

// A source over the real downloader and REST client; waits are recorded, never slept.
class TDownloaderSource : public IKsefInvoiceSource {
public:
    explicit TDownloaderSource(TFakeKsef& fake)
        : Downloader(std::make_shared<TKsefApiClient>(fake.BaseUrl(), nullptr), [] { return S("token"); })
    {
    }
    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject subject, const QDateTime& from, QDateTime& hwm) override
    {
        // The upper bound is a null QDateTime, so only the start is given; hwm is handed on for
        // the downloader to set.
        return Downloader.QueryAll(subject, kidPermanentStorage, from, QDateTime(), hwm);
    }
    QByteArray Download(const TKsefInvoiceMetadata& m) override { return Downloader.Download(m); }
    void Finish() override { ++Finished; }
    void Wait(int seconds) override { Waits.push_back(seconds); }

    TKsefInvoiceDownloader Downloader;
    std::vector<int> Waits;
    int Finished = 0;
};

} // namespace vendaro::test
