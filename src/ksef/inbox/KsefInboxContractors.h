#pragma once
// Suppliers and contractors from KSeF invoices: the contractor of a
// purchase's supplier (from its stored FA file when it has one), bank accounts
// added without repeating numbers, purchases linked to contractors (created
// from the files on the user's command), and the plan of contractors that the
// inbox's parties would add to the register.
#include "ksef/inbox/KsefContractorImport.h"
#include "ksef/inbox/KsefInboxTypes.h"
#include "masterdata/registries/ContractorRegistryCheck.h"

namespace vendaro {

class TContractorRepository;
class TKsefInboxRepository;
class TPurchaseRepository;
struct TPurchaseInvoice;

struct TKsefContractorCandidate {
    TContractor Contractor;
    QString InvoiceNumber;
    TKsefInboxKind Kind = kikPurchase;
    bool UsedFile = false;
    bool FileStatusKnown = false;
    QString FileMessage;

    bool HasTaxId() const;
};

struct TKsefContractorPlan {
    QList<TKsefContractorCandidate> Candidates;
    int Existing = 0;
    int NoTaxId = 0;
    QStringList Messages;
};

struct TKsefContractorImportResult {
    int Created = 0;
    int Existing = 0;
    int Skipped = 0;
    int NoTaxId = 0;
    int Accounts = 0;
    int VatChecked = 0;
    int VatNotActive = 0;
    int RegonFilled = 0;
    QStringList CreatedNames;
    QStringList Messages;
    QString SharedSummary; // the spreading of registry results to other companies, when any
};

TContractor ContractorFromPurchase(TPurchaseRepository& purchases, const TPurchaseInvoice& purchase);
int AddContractorBankAccounts(TContractorRepository& contractors, int contractorId,
                              const TContractorBankAccounts& accounts, QStringList& messages,
                              const QString& note = QString());
TSupplierLinkResult LinkSupplierContractors(TPurchaseRepository& purchases, TContractorRepository& contractors,
                                            const QString& user);
bool KsefContractorCandidateOf(const TKsefInboxItem& item, const QString& xml, TKsefContractorCandidate& candidate);
TKsefContractorPlan PlanKsefContractorImport(TKsefInboxRepository& inbox, const QString& environmentCode,
                                             TContractorRepository& contractors);
QString KsefContractorKey(const TContractor& contractor);
TContractorCheckItems KsefCandidatesToCheckItems(const QList<TKsefContractorCandidate>& candidates);
QString KsefContractorImportSummary(const TKsefContractorImportResult& result);

} // namespace vendaro
