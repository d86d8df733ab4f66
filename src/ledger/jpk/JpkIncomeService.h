#pragma once
// A JPK_PKPIR or JPK_EWP file made from a choice of company, owner, year,
// months and purpose: the request read from the ledger with its warnings, the
// file written, checked against the form version and validated against the
// official schema. Storing and sending are in JpkIncomeSender.h.
#include "ledger/jpk/JpkIncome.h"
#include "masterdata/owners/Owner.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

namespace vendaro {

class TLedgerRepository;
class TXmlSchemaValidator;

// The outcome of one generation.
struct TJpkIncomeFile {
    TJpkIncomeRequest Request;
    QString Xml;        // empty when building failed
    QString FileName;
    QString SchemaCode; // the schema the text was validated against; empty when not validated
    QStringList Warnings;
    QString Error;      // why the file cannot be used; empty when it can

    bool IsValid() const { return Error.isEmpty() && !Xml.isEmpty(); }
};

// Whether two or more of the owners are partners together on some day of the
// period: the company then files, else the chosen owner. Partners who left
// before it, or joined after it, do not count: a former partnership now run
// by one owner files as that person.
bool JpkIncomePartnersTogether(const TOwners& owners, const QDate& from, const QDate& to);

using TJpkIncomeClock = std::function<QDateTime()>;

class TJpkIncomeService {
public:
    // EArgumentNilError without a ledger; without a validator no file is
    // validated. An empty clock is the program clock.
    TJpkIncomeService(TLedgerRepository* ledger, const TXmlSchemaValidator* validator,
                      TJpkIncomeClock clock = nullptr);

    TLedgerRepository& Ledger() const { return *FLedger; }

    // Raises EJpkIncomeError with the first refusal.
    TJpkIncomeRequest BuildRequest(int companyId, int ownerId, int year, int monthFrom, int monthTo,
                                   TJpkIncomePurpose purpose, QStringList& warnings);
    // Never raises for a refusal of the request or of the file: the reason is in Error.
    TJpkIncomeFile Generate(int companyId, int ownerId, int year, int monthFrom, int monthTo,
                            TJpkIncomePurpose purpose);
    // The text as UTF-8 without a byte-order mark, replacing the file at once
    // or not at all; EJpkIncomeError for a file with errors or a path that
    // cannot be written.
    static void SaveToFile(const TJpkIncomeFile& file, const QString& path);

private:
    void FillTaxpayer(TJpkIncomeRequest& request, int companyId, int ownerId);
    void FillBook(TJpkIncomeRequest& request, int companyId, int year, int monthFrom, int monthTo);
    void AddWarnings(const TJpkIncomeRequest& request, int companyId, int year, int monthFrom, int monthTo,
                     QStringList& warnings);

    TLedgerRepository* FLedger;
    const TXmlSchemaValidator* FValidator;
    TJpkIncomeClock FClock;
};

} // namespace vendaro
