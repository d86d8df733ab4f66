#pragma once
// Unsettled surpluses of bank operations: a customer paid more than was due,
// or the company paid a supplier too much. The bank statements' link fills
// the slot with a factory of their source; while it is empty no surpluses
// are shown. Also the functions that filter, total and describe surpluses.
#include "base/Money.h"
#include "core/Providers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

struct TSettlementSurplus {
    bool Receivable = true; // a customer's surplus (the company owes it back)
    int SourceId = 0;
    QDate Date;
    QString Counterparty;
    QString TaxId;
    int ContractorId = 0;
    Money Amount;
    QString CurrencyCode;
    QString Description;

    QString Currency() const;
};
using TSettlementSurpluses = QList<TSettlementSurplus>;

class ISettlementSurplusSource {
public:
    virtual ~ISettlementSurplusSource() = default;
    virtual TSettlementSurpluses GetSurpluses(int companyId, const QDate& asOf) = 0;
};
using ISettlementSurplusSourcePtr = std::shared_ptr<ISettlementSurplusSource>;

using TSettlementSurplusSourceFactory = std::function<ISettlementSurplusSourcePtr(TDbConnection& connection)>;
using SettlementSurplusSourceProvider = TProviderKey<TSettlementSurplusSourceFactory, "SettlementSurplusSource">;

void RegisterSettlementSurplusSource(TSettlementSurplusSourceFactory factory);
void UnregisterSettlementSurplusSource();
ISettlementSurplusSourcePtr CreateSettlementSurplusSource(TDbConnection& connection);

void AddSurplus(TSettlementSurpluses& surpluses, const TSettlementSurplus& surplus);
TSettlementSurpluses SurplusesOfSide(const TSettlementSurpluses& surpluses, bool receivable);
// By the tax id without "-" and " " (case kept); without a tax id by the
// trimmed name (ASCII case ignored) among surpluses without one.
TSettlementSurpluses SurplusesOfCounterparty(const TSettlementSurpluses& surpluses, const QString& taxId,
                                             const QString& name);
Money SurplusSum(const TSettlementSurpluses& surpluses, const QString& currency);
// "1 234,50 PLN, 10,00 EUR": the positive totals per currency in order of appearance.
QString SurplusAmountsText(const TSettlementSurpluses& surpluses);
// The key SurplusesOfCounterparty compares: trimmed, without "-" and " ", case kept.
QString SurplusTaxIdKey(const QString& taxId);

} // namespace vendaro
