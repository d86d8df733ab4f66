#pragma once
// The income JPK files of a taxpayer whose ledger the program keeps:
// JPK_PKPIR(3) from the revenue-and-expense book and JPK_EWP(4) from the
// lump-sum revenue record, for one period inside one year. The request, its
// check and the file text; pure computation, no database.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "ledger/model/LedgerModel.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// A request the check refused, and every refusal while a request is built.
VENDARO_EXCEPTION(EJpkIncomeError, Exception);

// The purpose of a filing; the ordinal is the code of CelZlozenia.
enum TJpkIncomePurpose : int { jipOnDemand, jipFirst, jipCorrection };

// "na żądanie organu", "złożenie po raz pierwszy", "korekta"; any other value reads as the first.
QString JpkIncomePurposeCaption(TJpkIncomePurpose purpose);

// The subject of the file: the company (a partnership) or a natural person.
struct TJpkIncomeTaxpayer {
    bool IsCompany = false;
    QString FullName; // company only
    QString Nip;
    QString FirstName; // person only
    QString LastName;
    QDate BirthDate;
    QString Email; // optional
    QString Phone; // optional
};

// A stocktaking listed in a JPK_PKPIR file.
struct TJpkIncomeInventory {
    QDate Date;
    Money Value;
};
using TJpkIncomeInventories = QList<TJpkIncomeInventory>;

struct TJpkIncomeRequest {
    TLedgerKind Kind = lkBook; // the book gives JPK_PKPIR, the revenue record JPK_EWP
    TJpkIncomePurpose Purpose = jipFirst;
    QDateTime CreatedAt; // local moment of creation
    QDate DateFrom;
    QDate DateTo;
    QString TaxOfficeCode;
    TJpkIncomeTaxpayer Taxpayer;
    TLedgerEntryArray Entries; // book order
    TLedgerIncome Income;      // JPK_PKPIR: income of the year up to the period's last month
    TJpkIncomeInventories Inventories; // JPK_PKPIR: stocktakings inside the period but the opening and closing ones

    // "JPK_PKPIR" or "JPK_EWP".
    QString FormCode() const;
    // "JPK_PKPIR (3)" or "JPK_EWP (4)".
    QString SystemCode() const;
    // The target namespace of the form's schema.
    QString Namespace() const;
};

struct TJpkIncomeBuilder {
    // The first refusal as a message for the user; empty when the file can be written.
    static QString Check(const TJpkIncomeRequest& request);
    // The whole file; raises EJpkIncomeError with the check's message.
    static QString Build(const TJpkIncomeRequest& request);
    // "JPK_EWP_1234567890_2026-01-01_2026-12-31.xml".
    static QString FileName(const TJpkIncomeRequest& request);
};

// "jpk/Schemat_JPK_PKPIR(3)_v1-0.xsd" or the JPK_EWP(4) schema, then the files it imports.
QStringList JpkIncomeSchemaPaths(TLedgerKind kind);
// Adds the JPK_PKPIR(3) and JPK_EWP(4) schemas to the program's built-in list.
void RegisterJpkIncomeSchemas();

// "17", "12.5", "8.5" for the nine rates of the JPK_EWP(4) list; empty for any other rate.
QString JpkIncomeRateText(Money rate);
// The text of a name, description or number: control characters as blanks,
// trimmed, blanks folded, the default when empty, at most 256 characters.
QString JpkIncomeText(const QString& text, const QString& fallback);

} // namespace vendaro
