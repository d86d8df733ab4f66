#pragma once
// The subjective VAT exemption (art. 113): whether the company was ever an
// active VAT payer or exempt, the year's sales against the limit with the
// daily record of art. 109 ust. 1, the day the limit was passed, the texts of
// the status bar and the reminder, and the exemption an exempt seller's new
// invoice gets.
#include "base/Money.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceTypes.h"
#include "core/Providers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

class TDbConnection;

struct TVatStatusProfile {
    bool HasSettings = false;
    bool EverActive = false;
    bool EverExempt = false;
    // The VAT registers apply: no settings yet, or ever an active payer.
    bool ShowsVatRegisters() const { return !HasSettings || EverActive; }
};

// One sales document of the year, counted or left out with its reason.
struct TVatExemptionDocument {
    int InvoiceId = 0;
    QString Number;
    QDate Day;
    QString BuyerName;
    Money Amount;
    QString Excluded; // empty: counted; else why not (art. 113 ust. 2)
};
using TVatExemptionDocuments = QList<TVatExemptionDocument>;

// One day of the record of art. 109 ust. 1.
struct TVatExemptionDay {
    QDate Day;
    Money Amount;
    Money Running;
    int Documents = 0;
};
using TVatExemptionDays = QList<TVatExemptionDay>;

struct TVatExemptionSummary {
    int Year = 0;
    bool Exempt = false;
    Money BaseLimit;
    Money Limit;
    QDate StartDate; // within the year when the company started in it
    TVatExemptionDocuments Documents;
    TVatExemptionDocuments Excluded;
    TVatExemptionDays Days;
    Money Total;
    QDate ExceededOn;
    QStringList Warnings;

    // Percent of the limit used, to the hundredth; 0 without a limit.
    Money UsedPercent() const;
    QString StatusText() const;
    QString ReminderText() const;
    // 90 % of the limit reached, or passed.
    bool NeedsReminder() const;
};

// Sales that no invoice shows (fiscal reports, sales without invoice) of a
// year, by day; filled by the modules that keep them.
using TVatExemptionExtraSales = std::function<TVatExemptionDays(TDbConnection&, int companyId, int year)>;
using VatExemptionFiscalSalesProvider = TProviderKey<TVatExemptionExtraSales, "VatExemptionFiscalSales">;
using VatExemptionOtherSalesProvider = TProviderKey<TVatExemptionExtraSales, "VatExemptionOtherSales">;

struct TPrintDocument;

// The daily record of sales (art. 109 ust. 1) of the summary's year, with the
// limit and the documents left out.
TPrintDocument BuildVatExemptionPrint(const QString& companyName, const TVatExemptionSummary& summary);

// The limit of a company started in the year: base × days from the start to
// 31 December / days of the year, to the grosz.
Money VatExemptionLimitFrom(Money base, const QDate& startDate);
// The running total's first day above the limit; a null date when never.
void FillVatExemptionDays(TVatExemptionSummary& summary);

class TVatExemptionReader {
public:
    TVatExemptionReader(TDbConnection& connection, const TCompany& company);

    TVatStatusProfile Profile();
    void Summary(TVatExemptionSummary& summary, int year);
    // The year's summary when the company is exempt under art. 113 on the day.
    bool Monitor(const QDate& date, TVatExemptionSummary& summary);
    // An exempt seller's invoice gets the exemption of art. 113 ust. 1 (ust. 9
    // in the year the business started).
    void InvoiceDefaults(TInvoiceVatDefaults& defaults, const QDate& date);

private:
    bool ExemptOn(const QDate& date);
    TDbConnection& FConnection;
    TCompany FCompany;
};

} // namespace vendaro
