#pragma once
// One owner's annual income-tax return: the input the return service fills,
// the figures of PIT-36 and PIT-36L, the official form identifiers of a tax
// year and the small rules that name a return's form, schemas and file.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/taxsettings/LumpSumRates.h"
#include "tax/pit/PitAnnual.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// Refusal to build a return file; the message is shown to the user as it is.
VENDARO_EXCEPTION(EPitReturnError, Exception);

class TPitXmlWriter;

struct TPitReturnAddress {
    QString Voivodeship;
    QString County;
    QString Commune;
    QString Street;
    QString HouseNumber;
    QString FlatNumber;
    QString City;
    QString PostalCode;

    // The company and owner records keep an address as a street line and a
    // postal line; never raises, a line that does not split stays whole.
    static TPitReturnAddress FromLines(const QString& streetLine, const QString& postalLine);
};

struct TPitReturnPartnership {
    QString Name;
    QString Nip;
    Money Share; // percent, 50 means half
    Money Revenue; // the whole partnership's
    Money Costs;
    TLedgerRateAmountArray RevenueByRate;
};

struct TPitReturnData {
    TPitAnnualSettlement Settlement;
    TPitAdvanceArray Advances;
    TPitRates Rates;
    QString TaxOfficeCode;
    bool Correction = false;
    QString Nip;
    QString Pesel; // kept, never written: the returns identify the taxpayer by NIP
    QString FirstName;
    QString LastName;
    QDate BirthDate; // null when not entered
    TPitReturnAddress Address;
    QString Phone;
    QString Email;
    TPitReturnPartnership Partnership;
    QString OppKrs;
    Money OppAmount;
    QString OppPurpose;
    bool OppConsent = false;
    QString RefundAccount;
};

// One finding of the checks: a blocking one stops the file, the other warns.
struct TPitReturnIssue {
    bool Blocking = false;
    QString Text;
};
using TPitReturnIssueArray = QList<TPitReturnIssue>;

// One advance period of the return, by the month that ends it; whole złoty.
struct TPitReturnPeriod {
    int Month = 0;
    Money Due;
    Money Paid;
};
using TPitReturnPeriodArray = QList<TPitReturnPeriod>;

// One income source other than the business.
struct TPitReturnSourceRow {
    TPitIncomeSource Source = pisEmployment;
    Money Revenue;
    Money Costs;
    Money Income;
    Money Loss;
    Money Advance; // whole złoty
};
using TPitReturnSourceRowArray = QList<TPitReturnSourceRow>;

// The figures of PIT-36 and PIT-36L.
struct TPitReturnAmounts {
    Money Revenue; // without the IP Box revenue and costs
    Money Costs;
    Money Income; // with the IP Box non-qualified income
    Money Loss;
    Money AdvancesDue;
    TPitReturnSourceRowArray OwnRows;
    Money OwnAdvances;
    Money TotalRevenue;
    Money TotalCosts;
    Money TotalIncome;
    Money TotalSourceAdvances;
    Money LossDeduction;
    Money SocialDeduction;
    Money HealthDeduction;
    Money IncomeAfterSocial;
    Money OtherDeduction;
    Money IncomeAfterDeductions;
    int Method = 1; // 1 alone, 2 with the spouse, 3 with a deceased spouse, 4 single parent
    Money BaseRounded;
    Money CalculatedTax;
    Money TaxDeduction;
    Money TaxAfterDeductions;
    Money Tax; // whole złoty
    Money DueDifference;
    Money AdvancesPaid;
    Money ToPay;
    Money Overpayment;
    Money ChildEntitled;
    Money ChildDeducted;
    Money Contributions;
    Money ChildUnused;
    Money ChildRefund;
    Money ToPayAfterRefund;
    Money TotalRefund;
    bool PitO = false;
    Money IpRevenue;
    Money IpCosts;
    Money BaseIncome;
    Money BaseLoss;
    Money IpNonQualified;
    Money ResearchDeduction;
    Money IpTax;
    bool PitBr = false;
    bool PitIp = false;
    TPitReturnPeriodArray Periods;
    bool JointSpouse = false;
    TPitReturnSourceRowArray SpouseRows;
    Money SpouseRevenue;
    Money SpouseCosts;
    Money SpouseIncome;
    Money SpouseAdvances;
    Money SpouseSocialDeduction;
    Money SpouseIncomeAfterSocial;
    Money SpouseOtherDeduction;
    Money SpouseIncomeAfterDeductions;
    Money CombinedBase;
    Money SpouseTaxDeduction;
    Money SpouseOtherTax;
    Money SpouseChildEntitled;
    Money SpouseChildDeducted;
    Money SpouseContributions;
    Money SpouseChildUnused;
    Money TotalAdvancesDue;
    Money TotalAdvancesPaid;
};

// The common types namespace every form declares as "etd", the same every year.
QString PitCommonTypesNamespace();

// The official identifiers of the forms of one tax year; namespaces in full.
struct TPitReturnSchemas {
    int Year = 0;
    QString Pit36;
    QString Pit36Version;
    QString Pit36L;
    QString Pit36LVersion;
    QString Pit28;
    QString Pit28Code;
    QString Pit28Variant;
    QString Pit28Version;
    QString Pit28B;
    QString Pit28BVersion;
    QString PitB;
    QString PitBX;
    QString PitBVariant;
    QString PitO3X;
    QString PitO36LX;
    QString PitO28;
    QString PitOVariant;
    QString PitBR36;
    QString PitBR36X;
    QString PitBRVersion;
    QString PitIP36;
    QString PitIP36X;
    QString PitIPVersion;
    bool DonationRecipientId = false;

    // Years up to 2025 take the first set, 2026 and later the second.
    static TPitReturnSchemas ForYear(int year);
};

// Taxed jointly with a living or deceased spouse: only at the tax scale.
bool PitJointWithSpouse(const TPitAnnualSettlement& s);

// The advance periods of a return: per month the first stored advance of that
// month and of the settlement's periodicity, due and paid in whole złoty.
// `due` and `paid` receive the sums. Shared by the PIT-36 and PIT-28 figures.
TPitReturnPeriodArray PitReturnPeriods(const TPitReturnData& data, Money& due, Money& paid);

class TPitReturnBuilder {
public:
    // "PIT-36L" (linear), "PIT-28" (lump sum), "PIT-36" for any other form.
    static QString FormCode(const TPitReturnData& data);
    // The XSD files the writers are made for; the code compared without case.
    static QStringList SchemaFiles(const QString& formCode);
    // "PIT-36_2025_Nowak_Anna.xml" with the characters a Windows file name may
    // not hold and spaces turned into underscores.
    static QString FileName(const TPitReturnData& data);

    // The figures of PIT-36 and PIT-36L; pure.
    static TPitReturnAmounts Calculate(const TPitReturnData& data);
    // Whether attachment PIT/O is written.
    static bool NeedsPitO(const TPitReturnData& data);
    // One row per income source that has any amount, in source order.
    static TPitReturnSourceRowArray SourceRows(const TPitIncomeLineArray& lines);

    // Every check of the return in its fixed order, each adding its finding;
    // the lump-sum findings are taken in. Never raises.
    static TPitReturnIssueArray Validate(const TPitReturnData& data);
    // The XML of the return; EPitReturnError listing every finding when one
    // of them is blocking.
    static QString Build(const TPitReturnData& data);
    static QString BuildPit36(const TPitReturnData& data, const TPitReturnAmounts& amounts);
    static QString BuildPit36L(const TPitReturnData& data, const TPitReturnAmounts& amounts);

    // Pieces shared by the forms and their attachments.
    static void WriteHeader(TPitXmlWriter& w, const TPitReturnData& data, const QString& formCode,
                            const QString& codeAttributes, const QString& variant, const QString& purposePosition);
    static void WritePerson(TPitXmlWriter& w, const TPitReturnData& data, const QString& birthDatePosition);
    // The first position is the base of the row's source plus `shift` (62 for the spouse).
    static void WriteSourceRow(TPitXmlWriter& w, const TPitReturnSourceRow& row, int shift);
    // The public-benefit organisation from position `first` on; nothing without a KRS number.
    static void WriteOpp(TPitXmlWriter& w, const TPitReturnData& data, int first);
    // The single given name of a first-name field: the part before the first space.
    static QString FirstGivenName(const QString& firstName);
    // `AdresZamieszkania` of residence with its `AdresPol`.
    static void WriteAddress(TPitXmlWriter& w, const TPitReturnAddress& address);

    // The attachments; every element carries the prefix but those of the
    // common types, which keep "etd".
    static void WritePitB(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& amounts,
                          const QString& prefix, bool withSubject);
    // The form is told by the prefix, without case: "zo3x" PIT-36, "zo36lx"
    // PIT-36L, any other PIT-28.
    static void WritePitO(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix);
    static void WritePitBR(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& amounts,
                           const QString& prefix, bool withSubject);
    static void WritePitIP(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix, bool withSubject);
    static void WriteAttachmentSubject(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix);
};

// The texts that are neither empty nor already in the result, joined with
// "; "; the default text for none; at most 240 characters.
QString JoinDescriptions(const QStringList& texts, const QString& defaultText);

bool HasBlockingIssues(const TPitReturnIssueArray& issues);
// Every text, blocking or not, joined with CR LF in list order.
QString PitIssuesText(const TPitReturnIssueArray& issues);
TPitReturnIssue PitIssue(bool blocking, const QString& text);
// 1.5 % of the tax with the grosze cut down to whole tens.
Money OppLimit(Money tax);
// Upper case, no spaces or hyphens; 26 digits (a Polish account) get "PL".
QString RefundAccountIban(const QString& account);

} // namespace vendaro
