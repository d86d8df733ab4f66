#pragma once
// One contractor filled and verified from the public registries (REGON, the VAT list,
// the local white-list flat file, CEIDG, VIES): the object behind the registry buttons
// of the contractor editor, and the rules by which registry answers are written into a
// contractor. A check is recorded in the company's check history and handed to the
// same contractor in the other companies.
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/registries/ContractorRegistryCheck.h"
#include "masterdata/whitelist/WhiteList.h"

#include <functional>

class QObject;

namespace vendaro {

class TWhiteListService;
struct TUser;

// The editor's registry buttons: the handler changes the contractor in place and sets
// the message and its kind that the editor shows.
using TContractorActionEvent =
    std::function<void(QObject* sender, TContractor& contractor, QString& message, TStatusKind& kind)>;

class TContractorRegistry {
public:
    // The service may be null: then no registry is asked.
    explicit TContractorRegistry(TOnlineRegistryService* service);

    TOnlineRegistryService* Service() const { return FService; }
    TWhiteListService* WhiteList() const { return FWhiteList; }
    void SetWhiteList(TWhiteListService* value) { FWhiteList = value; }
    QString RequesterNip() const { return FRequesterNip; }
    void SetRequesterNip(const QString& value) { FRequesterNip = value; }
    std::function<QDateTime()> Clock() const { return FClock; }
    void SetClock(std::function<QDateTime()> value) { FClock = std::move(value); }
    TContractorCheckHistory* History() const { return FHistory; }
    void SetHistory(TContractorCheckHistory* value) { FHistory = value; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    TContractorRepository* Contractors() const { return FContractors; }
    void SetContractors(TContractorRepository* value) { FContractors = value; }
    // The companies into which a check may be shared; empty shares into none.
    TCompanyEditRight ShareRight() const { return FShareRight; }
    void SetShareRight(TCompanyEditRight value) { FShareRight = std::move(value); }

    void FetchRegon(QObject* sender, TContractor& contractor, QString& message, TStatusKind& kind);
    void CheckVat(QObject* sender, TContractor& contractor, QString& message, TStatusKind& kind);
    void FetchAll(QObject* sender, TContractor& contractor, QString& message, TStatusKind& kind);
    void CheckVies(QObject* sender, TContractor& contractor, QString& message, TStatusKind& kind);
    // The four handlers bound to this object, for the editor.
    TContractorActionEvent FetchRegonEvent();
    TContractorActionEvent CheckVatEvent();
    TContractorActionEvent FetchAllEvent();
    TContractorActionEvent CheckViesEvent();

    // Checks the contractor against today's flat file; True when the file was used.
    bool CheckFile(TContractor& contractor, bool& statusKnown, QString& message);
    bool FileAvailable() const;

    // ---- rules for writing registry answers into a contractor ----
    static QString ApplyLookup(TContractor& contractor, const TNipLookup& lookup, bool usedFile, bool fileStatusKnown,
                               const QDateTime& checkedAt);
    static bool FillFromRegon(TContractor& contractor, const TRegonEntity& entity);
    static void ApplyRegon(TContractor& contractor, const TRegonEntity& entity);
    static void ApplyWhiteList(TContractor& contractor, const TVatWhiteListEntry& entry, const QDateTime& checkedAt);
    static void ApplyWhiteListStatus(TContractor& contractor, const TVatWhiteListEntry& entry,
                                     const QDateTime& checkedAt);
    static QString WhiteListEvidence(const TWhiteListCheck& check);
    static void ApplyVies(TContractor& contractor, const TViesResult& result, const QDateTime& checkedAt);
    static void ApplyNipVies(TContractor& contractor, const TViesResult& result, const QDateTime& checkedAt);
    static QString CeidgRiskText(const TCeidgEntry& entry);
    static void SplitAddress(const QString& text, QString& line1, QString& line2);
    static QString AddressCountry(const QString& viesCountryCode);
    // "NIP 123-456-78-90".
    static QString NipText(const TContractor& contractor);

private:
    QDateTime Now() const;
    void FileCheck(TContractor& contractor, bool& statusKnown, QString& message, TStatusKind& kind);
    void QueryRegistries(TContractor& contractor, const TNipRegistries& requested, QString& message,
                         TStatusKind& kind);
    void QueryVies(TContractor& contractor, QString& message, TStatusKind& kind);
    void RecordCheck(const TContractor& before, const TContractor& after, QString& message, TStatusKind& kind);
    QString CeidgNotice(const TContractor& contractor, bool& risk);

    TOnlineRegistryService* FService = nullptr;
    TWhiteListService* FWhiteList = nullptr;
    QString FRequesterNip;
    std::function<QDateTime()> FClock;
    TContractorCheckHistory* FHistory = nullptr;
    QString FUserName;
    TContractorRepository* FContractors = nullptr;
    TCompanyEditRight FShareRight;
};

// Copies the newer registry results of source into target; True when anything changed.
bool MergeRegistryCheck(TContractor& target, const TContractor& source);

// Hands registry results to the contractor with the same identifier in every other
// company the user may edit (and the source company itself when asked).
TContractorShareResult ShareContractorCheck(TContractorRepository* contractors, const TContractors& checked,
                                            const QDateTime& checkedAt, const QString& user, bool includeSource,
                                            const TCompanyEditRight& canEdit);

// The companies where the user holds the right to edit contractors.
TCompanyEditRight ContractorEditRight(TDbConnection& connection, const TUser& user);

}  // namespace vendaro
