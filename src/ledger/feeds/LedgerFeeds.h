#pragma once
// The feeds through which the modules that come after the ledger hand it their
// documents: the opening data, the fixed assets, the cash registers, the
// civil-law contracts, the payroll, the owners' ZUS and the business trips.
// Each feed is one slot of the provider catalogue, filled by the owning
// module's registration and cleared again at exit. The records here are the
// ledger's views of the other modules' documents; the owning module converts
// its own into them. An empty slot, or one with an empty function, means the
// module's tables are absent: no postings and no message.
#include "base/Money.h"
#include "core/Providers.h"
#include "ledger/model/LedgerModel.h"
#include "tax/opening/OpeningBalance.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
struct TCompany;
struct TOwner;

// A module's refusal of what the ledger asked through its feed (the fixed-asset
// register refusing a depreciation run, the company's data refused): the
// filling module raises it with its own message, so that the ledger tells a
// refusal it reports as a warning from a database error that passes on.
VENDARO_EXCEPTION(ELedgerFeedRefusal, ELedgerError);

// ---- opening data ----

// The records of the opening data are the tax area's own (TLedgerOpening);
// only their store comes later.
struct TLedgerOpeningFeed {
    // The day the company started keeping its books here; null when none
    // (no row, or no table).
    std::function<QDate(TDbConnection& connection, int companyId)> TransitionDate;
    // False with a cleared record when there is none.
    std::function<bool(TDbConnection& connection, int companyId, TLedgerOpening& opening)> FindLedgerOpening;
};

// ---- fixed assets ----

enum TLedgerDepreciationState : int { ldsPending, ldsPosted };

struct TLedgerDepreciation {
    int Month = 0;
    TLedgerDepreciationState State = ldsPending;
    Money Amount;
    Money NonDeductible;

    Money Deductible() const { return Amount - NonDeductible; }
};

enum TLedgerDisposalKind : int {
    ldkNone,
    ldkSale,
    ldkLiquidation,
    ldkShortage,
    ldkDonation,
    ldkWithdrawal,
    ldkOther,
    ldkReturn,
};

// "Sprzedaż", "Likwidacja", ...; empty for ldkNone.
QString DisposalKindText(TLedgerDisposalKind kind);

struct TLedgerAssetDisposal {
    int AssetId = 0;
    QString InventoryNumber;
    QString Name;
    QDate Date;
    TLedgerDisposalKind Kind = ldkNone;
    QString Reason;
    Money NetValue;
    Money DeductibleNetValue;
    Money ReturnedCosts;
};

struct TLedgerDepreciationGeneration {
    QStringList Differences;
    QString Summary; // the run and its differences in one text
};

struct TLedgerAssetsFeed {
    std::function<bool(TDbConnection& connection)> SchemaExists;
    std::function<QList<TLedgerDepreciation>(TDbConnection& connection, int companyId, int year, int firstMonth,
                                             int lastMonth)>
        GetDepreciation;
    std::function<QList<TLedgerAssetDisposal>(TDbConnection& connection, int companyId, int year, int month)>
        GetDisposals;
    // Generates or regenerates the month's depreciation of every asset as of
    // the day given; the register's refusal arrives as ELedgerFeedRefusal.
    std::function<TLedgerDepreciationGeneration(TDbConnection& connection, int companyId, int year, int month,
                                                const QDate& today)>
        GenerateDepreciation;
    std::function<void(TDbConnection& connection, int companyId, int year, int month, const QString& login)>
        MarkPosted;
};

// ---- cash registers ----

// A final daily report of a cash register.
struct TLedgerFiscalReport {
    int Id = 0;
    QString ReportNo;
    QDate SaleDate;
    QString DeviceNo;
    Money NetTotal;
    Money GrossTotal;
};

struct TLedgerFiscalFeed {
    std::function<bool(TDbConnection& connection)> SchemaExists;
    // The company's final reports with a sale day in [from, to), by sale day,
    // register and report number.
    std::function<QList<TLedgerFiscalReport>(TDbConnection& connection, int companyId, const QDate& from,
                                             const QDate& to)>
        GetReports;
};

// ---- civil-law contracts ----

enum TLedgerContractKind : int { lckMandate, lckSpecificWork };

// An approved bill of a civil-law contract as the ledger sees it.
struct TContractLedgerBill {
    int BillId = 0;
    int CompanyId = 0;
    QString Number;
    QDate PaymentDate;
    Money Gross;
    Money PayerPension;
    Money PayerDisability;
    Money Accident;
    Money LaborFund;
    Money Fgsp;
    QString ContractNumber;
    TLedgerContractKind ContractKind = lckMandate;
    QString PersonFullName;
    QString PersonAddress;

    Money PayerSocial() const { return PayerPension + PayerDisability + Accident; }
    Money PayerContributions() const { return PayerSocial() + LaborFund + Fgsp; }
    // "Rachunek %s do umowy %s".
    QString Caption() const;
    QString Description() const;
    QString ContributionsDescription() const;
    // "Składki płatnika: społeczne 179,30, FGŚP 1,00."; empty without contributions.
    QString ContributionsText() const;
};

struct TLedgerContractsFeed {
    // Approved bills with a payment day from the day of `from` to the day of
    // `to`, by payment day and id.
    std::function<QList<TContractLedgerBill>(TDbConnection& connection, int companyId, const QDate& from,
                                             const QDate& to)>
        ContractLedgerBillsPaidBetween;
};

// ---- payroll ----

// One approved payroll with its items summed.
struct TPayrollLedgerEntry {
    int Id = 0;
    int CompanyId = 0;
    QString Number;
    int Year = 0;          // the wage month
    int Month = 0;
    QDate PaymentDate;     // null when not set
    QString Description;
    int EmployeeCount = 0;
    Money Gross;
    Money PayerSocial;
    Money LaborFund;
    Money Fgsp;
    Money Fep;
    Money PpkEmployer;

    Money PayerContributions() const { return PayerSocial + LaborFund + Fgsp + Fep; }
    // "Lista płac %s za %.2d.%d".
    QString Caption() const;
    QString ContributionsText() const;
    QString PpkText() const;
};

// The state of the bank transfers of a payroll month.
struct TPayrollTransfers {
    bool Available = false;
    int Count = 0;
    int Sent = 0;
    Money SentAmount;
    QDate LastDate;

    bool AllSent() const { return Count > 0 && Sent == Count; }
};

// The payroll part (employees and contract bills) of a company's ZUS month.
struct TZusPayrollPart {
    bool Found = false;
    Money Employees;
    Money ContractBills;

    bool IsEmpty() const { return !Found; }
    Money Total() const { return IsEmpty() ? Money() : Employees + ContractBills; }
};

struct TLedgerPayrollFeed {
    // Approved payrolls whose wage month lies from the month of `from` to the
    // month of `to`, by year, month, payment day and id.
    std::function<QList<TPayrollLedgerEntry>(TDbConnection& connection, int companyId, const QDate& from,
                                             const QDate& to)>
        PayrollLedgerEntriesBetween;
    std::function<TPayrollTransfers(TDbConnection& connection, int companyId, int year, int month)> ZusTransferState;
    std::function<TPayrollTransfers(TDbConnection& connection, int companyId, int year, int month)> PpkTransferState;
    std::function<TZusPayrollPart(TDbConnection& connection, const TOwner& owner, const TCompany& company, int year,
                                  int month)>
        ReadZusPayrollPart;
};

// The 15th of the month after the day's month.
QDate PpkPaymentDeadline(const QDate& day);
// Without an owner's tax id, true; else whether the digits of both tax ids agree.
bool PayrollPayerMatches(const TOwner& owner, const TCompany& company);

// ---- owners' ZUS ----

// The owner's declaration in force for a month, as amounts due.
struct TLedgerZusDeclaration {
    QDate DueDate;
    Money SocialPart;
    Money LaborFund;
    Money HealthPart;  // with the annual surcharge
    Money TotalDue;    // as the declarations module counts it (no social part in a contribution holiday)
    bool PreviousProgram = false; // taken over from the previous program, payments perhaps not recorded
    Money Total;       // the declaration's own total
};

struct TLedgerZusPayment {
    int Id = 0;
    int OwnerId = 0;
    int Year = 0;  // the period paid for
    int Month = 0;
    QDate PaymentDate;
    Money Amount;
};
using TLedgerZusPayments = QList<TLedgerZusPayment>;

struct TLedgerOwnerZusFeed {
    std::function<bool(TDbConnection& connection)> SchemaExists;
    std::function<bool(TDbConnection& connection, int ownerId, int year, int month, TLedgerZusDeclaration& declaration)>
        FindEffective;
    std::function<TLedgerZusPayments(TDbConnection& connection, int ownerId, const QDate& from, const QDate& to)>
        GetPaymentsPaidBetween;
    std::function<TLedgerZusPayments(TDbConnection& connection, int ownerId, int year, int month)> GetPayments;
};

// A copy by payment day; payments of one day keep their order.
TLedgerZusPayments SortZusPaymentsByDate(const TLedgerZusPayments& payments);
// The owner's share of a ZUS payment that also paid the payroll part.
Money OwnerShareOfZusPayment(Money payment, Money declarationDue, const TZusPayrollPart& payrollPart);

struct TZusPaymentSplit {
    Money Social;
    Money LaborFund;
    Money Health;
};
// A payment split over the declaration's parts; the health part takes what
// the roundings leave.
TZusPaymentSplit SplitZusPayment(const TLedgerZusDeclaration& declaration, Money amount);

// ---- business trips ----

enum TLedgerTripPersonKind : int { ltpEmployee, ltpOwner, ltpCooperating, ltpOther };

struct TBusinessTripLedgerEntry {
    int Id = 0;
    int CompanyId = 0;
    QString Number;
    TLedgerTripPersonKind PersonKind = ltpEmployee;
    int PersonId = 0;
    QString PersonName;
    QString Purpose;
    QString Destination;
    bool IsForeign = false;
    QDate CostDate;        // the settlement day, else the approval day
    int PayoutMethod = 0;
    Money TotalPln;
    Money ExemptPln;
    Money ExcessPln;
    Money TaxCostPln;
    Money BalancePln;
    QString Note;          // the trips module's note on the excess or the part outside costs

    // What goes into the other costs: the tax cost of an owner or a
    // cooperating person, the exempt part of anyone else.
    Money Column15Pln() const;
    QString Caption() const;
    QString Notes() const { return Note; }
};

struct TLedgerTripsFeed {
    // Settled or approved trips whose cost day lies in [from, to), by that day and id.
    std::function<QList<TBusinessTripLedgerEntry>(TDbConnection& connection, int companyId, const QDate& from,
                                                  const QDate& to)>
        BusinessTripLedgerEntriesBetween;
};

// ---- the slots ----

using LedgerOpeningFeedProvider = TProviderKey<std::shared_ptr<const TLedgerOpeningFeed>, "LedgerOpeningFeed">;
using LedgerAssetsFeedProvider = TProviderKey<std::shared_ptr<const TLedgerAssetsFeed>, "LedgerAssetsFeed">;
using LedgerFiscalFeedProvider = TProviderKey<std::shared_ptr<const TLedgerFiscalFeed>, "LedgerFiscalFeed">;
using LedgerContractsFeedProvider = TProviderKey<std::shared_ptr<const TLedgerContractsFeed>, "LedgerContractsFeed">;
using LedgerPayrollFeedProvider = TProviderKey<std::shared_ptr<const TLedgerPayrollFeed>, "LedgerPayrollFeed">;
using LedgerOwnerZusFeedProvider = TProviderKey<std::shared_ptr<const TLedgerOwnerZusFeed>, "LedgerOwnerZusFeed">;
using LedgerTripsFeedProvider = TProviderKey<std::shared_ptr<const TLedgerTripsFeed>, "LedgerTripsFeed">;

} // namespace vendaro
