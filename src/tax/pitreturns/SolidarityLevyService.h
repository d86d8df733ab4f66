#pragma once
// The solidarity levy of one owner and income year from start to end: the
// incomes gathered from the year's PIT settlement and the entered figures, the
// levy, the DSF-1 file made, validated and stored, sent to the e-Declarations
// gateway in one of three ways, its status and UPO, and the print of the
// return. Used on the main thread; each gateway call is synchronous.
#include "base/Exceptions.h"
#include "core/print/PrintDocument.h"
#include "gateways/EDeclarationGateway.h"
#include "masterdata/indicators/ZusRateFunc.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "tax/pitreturns/SolidarityLevy.h"
#include "tax/pitreturns/SolidarityLevyRepository.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TPitReturnRepository;
class TXmlSchemaRepository;
class TXmlSchemaValidator;

VENDARO_EXCEPTION(ESolidarityLevyServiceError, Exception);

// The prepared state of one owner and year, handed to the window and back.
struct TSolidarityLevyRequest {
    TOwner Owner;
    int Year = 0;
    bool HasSettlement = false;
    TTaxForm TaxForm = tfScale;
    QString BusinessSource;
    bool HasEntered = false;
    TSolidarityLevyEntered Entered;
    TSolidarityLevyCalculation Calculation;
    TSolidarityLevyTaxpayer Taxpayer;
    bool HasReported = false;
    TSolidarityLevyFile Reported;
    QDate Deadline;
    TPitReturnIssueArray Issues;

    bool Correction() const { return HasReported || Entered.FiledOutside; }
    TSolidarityLevyDocument Document() const;
};

class TSolidarityLevyService {
public:
    // The stores on the connection, a schema store and a validator over it
    // without a cache folder of its own; the transport may be null.
    TSolidarityLevyService(TDbConnection* connection, IEDeclarationTransportPtr transport = nullptr);
    ~TSolidarityLevyService();
    TSolidarityLevyService(const TSolidarityLevyService&) = delete;
    TSolidarityLevyService& operator=(const TSolidarityLevyService&) = delete;

    TSolidarityLevyRepository& Repository() const { return *FRepository; }
    TPitReturnRepository& Returns() const { return *FReturns; }
    TXmlSchemaRepository& Schemas() const { return *FSchemas; }
    const std::function<QDateTime()>& Clock() const { return FClock; }
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }
    const TZusRateFunc& RateFunc() const;
    void SetRateFunc(const TZusRateFunc& rateFunc);
    QString SchemaCacheDir() const;
    void SetSchemaCacheDir(const QString& folder);

    // The PIT return tables, the levy tables, the schema table, then the
    // built-in schemas the store lacks.
    void CreateSchema();
    // The defaults, with the rate function's values above 0.
    TSolidarityLevyRates Rates(int year) const;
    TSolidarityLevyRequest Prepare(int ownerId, int year);
    void SaveEntered(int ownerId, int year, const TSolidarityLevyEntered& entered, const QString& login);
    TSolidarityLevyFile Generate(const TSolidarityLevyRequest& request, const QString& login);

    TSolidarityLevyFile SendWithAuthData(int fileId, TEDeclarationEnvironment environment,
                                         const TJpkAuthData& authData, const QString& login);
    TSolidarityLevyFile SendWithSignature(int fileId, TEDeclarationEnvironment environment,
                                          const IKsefSignerPtr& signer, const QString& login);
    TSolidarityLevyFile SendExternallySigned(int fileId, TEDeclarationEnvironment environment,
                                             const QString& signedXml, const QString& login);
    TSolidarityLevyFile RefreshStatus(int fileId);
    TJpkAuthData DefaultAuthData(int ownerId, const QDate& sendDate);

    // `file` with Id 0: the request's current state.
    static TPrintDocument PrintDocument(const TSolidarityLevyRequest& request, const TSolidarityLevyFile& file);

private:
    QDateTime Now() const;
    TOwner RequireOwner(int ownerId);
    TSolidarityLevyFile LoadFile(int fileId);
    void CheckBeforeSend(const TSolidarityLevyFile& file, TEDeclarationEnvironment environment);
    TSolidarityLevyFile StoreSend(const TSolidarityLevyFile& file, TEDeclarationEnvironment environment,
                                  const TEDeclarationResult& result, const QString& login);
    void Business(TSolidarityLevyRequest& request, Money& income, Money& contributions);

    std::unique_ptr<TSolidarityLevyRepository> FRepository;
    std::unique_ptr<TPitReturnRepository> FReturns;
    IEDeclarationTransportPtr FTransport;
    std::unique_ptr<TXmlSchemaRepository> FSchemas;
    std::unique_ptr<TXmlSchemaValidator> FValidator;
    std::function<QDateTime()> FClock;
};

} // namespace vendaro
