/*
 * Holds the types that carry one lookup from step to step: a key goes into Find, the resulting
 * state tells whether to call ImportFromInbox or Fetch, and a fetch struct goes on to Apply. Fetch
 * is static and takes everything through its arguments, while the other steps need the object with
 * its connection and company.
 */
#pragma once
// One scanned purchase invoice, by its KSeF number or the data of its QR
// link: is it in the purchases, waiting in the KSeF inbox, or to be fetched
// from KSeF; and the move or fetch that follows. Every outcome is a state and
// a Polish message; Fetch touches no database and may run on a worker thread.
#include "ksef/inbox/KsefInboxRepository.h"

#include <QDate>
#include <memory>

namespace vendaro {

class TDbConnection;
class TPurchaseRepository;

VENDARO_EXCEPTION(EPurchaseKsefLookupError, Exception);

// Where the lookup of one purchase reaches KSeF.
class IPurchaseKsefSource {
public:
    virtual ~IPurchaseKsefSource() = default;
    virtual QString EnvironmentCode() = 0;
    // False means that KSeF has no such invoice, and Fetch reports it as NotInKsef. A failed
    // request has to be thrown as an Exception, or it would be taken for that answer.
    virtual bool FindPurchase(const QString& ksefNumber, TKsefInvoiceMetadata& metadata) = 0;
    virtual QByteArray Download(const TKsefInvoiceMetadata& metadata) = 0;
    // Fetch does not call this; FindOrDownload does, after its fetch.
    virtual void Finish() = 0;
};
using IPurchaseKsefSourcePtr = std::shared_ptr<IPurchaseKsefSource>;

// Implemented beside IPurchaseKsefSource by sources that can search by QR data; Fetch finds it
// with a dynamic_cast.
class IPurchaseKsefLinkSource {
public:
    virtual ~IPurchaseKsefLinkSource() = default;
    virtual bool FindPurchaseByLink(const QString& sellerNip, const QDate& issueDate, const QString& invoiceHash,
                                    TKsefInvoiceMetadata& metadata) = 0;
};

// Usable with a number, with link data, or with both. Fields may hold raw scanned text, so Find
// and Fetch work on a Normalized copy.
struct TPurchaseKsefKey {
    QString KsefNumber;
    QString SellerNip;
    QDate IssueDate;
    QString InvoiceHash; // standard Base64
    QString EnvironmentCode;

    TPurchaseKsefKey Normalized() const;
    bool HasNumber() const { return !KsefNumber.trimmed().isEmpty(); }
    bool HasLink() const;
    bool IsEmpty() const { return !HasNumber() && !HasLink(); }
};

// Find gives pksNotFound for an empty key alone. pksImported comes from ImportFromInbox and Apply,
// and pksNotInKsef from Apply.
enum TPurchaseKsefLookupState : unsigned char {
    pksFound, pksInInbox, pksNeedsDownload, pksImported, pksNotFound, pksNotInKsef, pksError
};

struct TPurchaseKsefLookupResult {
    TPurchaseKsefLookupState State = pksNotFound;
    int PurchaseId = 0;
    QString KsefNumber;
    int InboxId = 0;
    // True when the purchase was matched by seller and date, without a number or hash to prove it.
    bool Probable = false;
    QString Message;

    bool HasPurchase() const { return PurchaseId > 0; }
};

// Found with an empty Message is a success. Data may still be empty then, if the form of the
// invoice is one the program cannot read.
struct TPurchaseKsefFetch {
    QString KsefNumber;
    bool Found = false;
    bool NotInKsef = false;
    TKsefInvoiceMetadata Metadata;
    QByteArray Data;
    QString Message;
};

class TPurchaseKsefLookup {
public:
    TPurchaseKsefLookup(TDbConnection* connection, int companyId);
    ~TPurchaseKsefLookup();

    int CompanyId() const { return FCompanyId; }
    TKsefInboxRepository& Inbox() { return *FInbox; }
    TPurchaseRepository& Purchases() { return *FPurchases; }

    TPurchaseKsefLookupResult Find(const TPurchaseKsefKey& key, const QString& environmentCode);
    TPurchaseKsefLookupResult ImportFromInbox(int inboxId, const QString& user);
    static TPurchaseKsefFetch Fetch(const TPurchaseKsefKey& key, IPurchaseKsefSource* source,
                                    const TKsefFetchProgress& progress = {});
    static TPurchaseKsefFetch Fetch(const QString& ksefNumber, IPurchaseKsefSource* source,
                                    const TKsefFetchProgress& progress = {});
    TPurchaseKsefLookupResult Apply(const TPurchaseKsefFetch& fetch, const QString& environmentCode,
                                    const QString& user);
    TPurchaseKsefLookupResult FindOrDownload(const TPurchaseKsefKey& key, IPurchaseKsefSource* source,
                                             const QString& user);

private:
    void PrepareSchema();
    int FirstId(const QString& sql, const QString& value, const QString& environmentCode);
    TPurchaseKsefLookupResult FoundResult(int purchaseId, const QString& pattern);
    TPurchaseKsefLookupResult NumberSearch(const QString& number, const QString& environmentCode);
    TPurchaseKsefLookupResult HashSearch(const TPurchaseKsefKey& key);
    TPurchaseKsefLookupResult SupplierDateSearch(const TPurchaseKsefKey& key);

    // Not owned; the repositories below use the same connection.
    TDbConnection* FConnection = nullptr;
    int FCompanyId = 0;
    std::unique_ptr<TKsefInboxRepository> FInbox;
    std::unique_ptr<TPurchaseRepository> FPurchases;
    bool FSchemaReady = false;
};

} // namespace vendaro
