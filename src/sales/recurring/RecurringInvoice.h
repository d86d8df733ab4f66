#pragma once
// A recurring invoice template: which issued invoice it copies, how often, on
// which day, for which period, and the names its lines get. The schedule
// arithmetic (issue dates, invoiced periods, their texts and the tokens of
// line names) is pure computation on whole days, without a database.
#include "base/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

struct TInvoice;

VENDARO_EXCEPTION(ERecurringInvoiceError, Exception);

enum TRecurringCycle : unsigned char { rcMonth, rcQuarter, rcYear, rcMonths };
enum TRecurringPeriodMode : unsigned char { rpmCurrent, rpmPrevious };
enum TRecurringSaleDate : unsigned char { rsdPeriodEnd, rsdIssueDate };

struct TRecurringLineName {
    int LineNo = 0;
    QString Name; // may hold the period tokens; at most 512 characters
};
using TRecurringLineNames = QList<TRecurringLineName>;

int AddLineName(TRecurringLineNames& names, const TRecurringLineName& name);
// The name of the first entry of that line; false and an empty name when none.
bool FindLineName(const TRecurringLineNames& names, int lineNo, QString& name);

struct TRecurringTemplate {
    int Id = 0;
    int CompanyId = 0;
    QString Name;
    int SourceInvoiceId = 0;
    TRecurringCycle Cycle = rcMonth;
    int Months = 0;
    int IssueDay = 0;
    TRecurringPeriodMode PeriodMode = rpmCurrent;
    TRecurringSaleDate SaleDate = rsdPeriodEnd;
    int PaymentDays = 0;
    QDate FirstDate;
    QDate LastDate; // NoEndDate: no end
    bool SendKsef = false;
    bool SendEmail = false;
    bool Active = false;
    QString Notes;
    TRecurringLineNames LineNames;
    int Version = 0;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    // Months between two issues: 1, 3, 12, or Months clamped to 1 - 60.
    int IntervalMonths() const;
    bool HasEnd() const;
    // The message of the first rule the template breaks; empty when valid.
    QString Validate() const;
    // "co miesiąc, 10. dnia, bieżący okres (z góry)".
    QString Describe() const;
    // A new template copying an issued invoice month by month from the next month.
    static TRecurringTemplate FromSourceInvoice(const TInvoice& invoice);
};

struct TRecurringOccurrence {
    int TemplateId = 0;
    int Index = 0; // 0 for the first issue
    QDate IssueDate;
    QDate PeriodFrom;
    QDate PeriodTo;
};
using TRecurringOccurrences = QList<TRecurringOccurrence>;

int AddOccurrence(TRecurringOccurrences& occurrences, const TRecurringOccurrence& occurrence);

// The schedule of a template and the texts of its periods.
struct TRecurringSchedule {
    // A schedule list never holds more occurrences than this.
    static constexpr int MaxOccurrences = 1200;

    static QDate NoEndDate() { return QDate(2099, 12, 31); }

    static int CycleCode(TRecurringCycle cycle) { return int(cycle) + 1; }
    static int PeriodModeCode(TRecurringPeriodMode mode) { return int(mode) + 1; }
    static int SaleDateCode(TRecurringSaleDate saleDate) { return int(saleDate) + 1; }
    // Raise ERecurringInvoiceError for a code no member has.
    static TRecurringCycle CycleFromCode(int code);
    static TRecurringPeriodMode PeriodModeFromCode(int code);
    static TRecurringSaleDate SaleDateFromCode(int code);
    static QString CycleText(TRecurringCycle cycle);
    static QString PeriodModeText(TRecurringPeriodMode mode);
    static QString SaleDateText(TRecurringSaleDate saleDate);

    // The first day of the month `months` after the date's month (negative: before).
    static QDate MonthStart(const QDate& date, int months);
    static QDate MonthEnd(const QDate& date);

    static QDate IssueDateAt(const TRecurringTemplate& t, int index);
    static void PeriodOf(const TRecurringTemplate& t, const QDate& issueDate, QDate& from, QDate& to);
    static TRecurringOccurrence OccurrenceAt(const TRecurringTemplate& t, int index);
    // The occurrences issued on or before the day (and the last date), in date order.
    static TRecurringOccurrences OccurrencesUntil(const TRecurringTemplate& t, const QDate& day);
    static TRecurringOccurrences FirstOccurrences(const TRecurringTemplate& t, int count);
    // The last date the schedule may reach: LastDate, or NoEndDate when it has none.
    static QDate LastScheduleDate(const TRecurringTemplate& t);

    static QString PeriodText(const TRecurringTemplate& t, const QDate& from, const QDate& to);
    static QString MonthYearText(const QDate& date);
    // Replaces {okres}, {miesiac}, {kwartal}, {rok}, {od} and {do} in any letter case.
    static QString ApplyTokens(const QString& text, const TRecurringTemplate& t, const TRecurringOccurrence& occurrence);
    // A written quarter or month with its year becomes {okres}.
    static QString TokenizePeriods(const QString& name);

    static QString MonthName(int month);
    static QString QuarterName(int month);
};

} // namespace vendaro
