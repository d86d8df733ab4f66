// The contractor registry's instance: its actions and their events, the
// check against the file of VAT payers, the queries of the registries and of
// VIES, and the record of a check.
// The rules that apply what the registries answered, and the sharing of a
// check with other contractors, are in ContractorRegistryRules.cpp.
#include "masterdata/registries/ContractorRegistry.h"
#include "masterdata/registries/ContractorRegistryInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/users/User.h"
#include "core/users/UserRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/whitelist/WhiteListService.h"

#include <optional>

namespace vendaro {

using namespace registrytexts;

namespace {

const QString kNoRegistries = QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie.");

// Only ever moves the kind upwards, so a later good result cannot hide an earlier warning. It
// compares the numeric values, which makes the order of TStatusKind part of the rule.
void Raise(TStatusKind& kind, TStatusKind to)
{
    if (int(to) > int(kind))
        kind = to;
}

QString RequestText(const TVatWhiteListEntry& entry)
{
    return entry.RequestId.isEmpty() ? QString()
                                     : QStringLiteral(" (identyfikator zapytania ") + entry.RequestId + u')';
}

// What REGON answered, written into the contractor and told in a sentence.
QString RegonAnswerText(TContractor& contractor, const TNipLookup& lookup, const QString& nipText, TStatusKind& kind)
{
    QString regonText;
    // On an error the contractor is left untouched; the text and the warning are the only trace.
    if (!lookup.RegonError.isEmpty()) {
        regonText = QStringLiteral("REGON: ") + lookup.RegonError;
        Raise(kind, skWarning);
    } else if (lookup.HasRegon()) {
        const TRegonEntity entity = lookup.MainRegonEntity();
        TContractorRegistry::ApplyRegon(contractor, entity);
        regonText = QStringLiteral("Pobrano dane z rejestru REGON: ") + contractor.Name + u'.';
        // The data of a closed business is still applied; the valid end date only adds a sentence
        // and a warning.
        if (entity.EndDate.isValid()) {
            regonText += Format(" Podmiot zakończył działalność %s.", FormatDatePl(entity.EndDate));
            Raise(kind, skWarning);
        }
    } else {
        regonText = Format("Nie znaleziono podmiotu o %s w rejestrze REGON.", nipText);
        Raise(kind, skWarning);
    }
    return regonText;
}

// The VAT status read from the flat file, completed by the API where the file did not know it.
QString FileVatText(TContractor& contractor, const TNipLookup& lookup, bool askedVat, const QString& fileMessage,
                    bool fileKnown, const QString& lookupError, const QDateTime& now, TStatusKind& kind)
{
    QString vatText = fileMessage;
    // Becomes true when either source settles the status. If the file did not and the API failed
    // or was not asked, the contractor keeps its old status and the message says so.
    bool known = fileKnown;
    if (askedVat) {
        if (!lookup.VatError.isEmpty()) {
            vatText += QStringLiteral(" Wykaz VAT (API): ") + lookup.VatError;
        } else {
            // ApiVatText calls ApplyWhiteList at this point instead. Here FileCheck has already
            // written the results of the file into the accounts.
            TContractorRegistry::ApplyWhiteListStatus(contractor, lookup.Vat, AtOr(lookup.Vat.RequestDateTime, now));
            vatText += QStringLiteral(" Status z Wykazu VAT (API): ") + EntryStatusText(lookup.Vat)
                + RequestText(lookup.Vat) + u'.';
            known = true;
            if (!lookup.Vat.Found || lookup.Vat.Status != vlsActive)
                Raise(kind, skWarning);
        }
    }
    if (!known) {
        vatText += QStringLiteral(" Status VAT bez zmian.");
        Raise(kind, skWarning);
    }
    // Holds the error of a lookup that failed as a whole. It is added even when the file settled
    // the status, since other registries asked in the same lookup, such as REGON, went unanswered.
    if (!lookupError.isEmpty()) {
        vatText += u' ' + lookupError;
        Raise(kind, skWarning);
    }
    return vatText;
}

// The VAT status and the listed accounts as the API of the white list answered them.
QString ApiVatText(TContractor& contractor, const TNipLookup& lookup, const QString& nipText, const QDateTime& now,
                   TStatusKind& kind)
{
    QString vatText;
    if (!lookup.VatError.isEmpty()) {
        vatText = QStringLiteral("Wykaz VAT: ") + lookup.VatError;
        Raise(kind, skWarning);
    } else {
        TContractorRegistry::ApplyWhiteList(contractor, lookup.Vat, AtOr(lookup.Vat.RequestDateTime, now));
        vatText = Format("%s: %s", nipText, EntryStatusText(lookup.Vat)) + RequestText(lookup.Vat) + u'.';
        if (!lookup.Vat.Found || lookup.Vat.Status != vlsActive)
            Raise(kind, skWarning);
        // Counted after ApplyWhiteList, from the statuses the accounts now carry. Foreign accounts
        // are left out of both numbers: with three domestic accounts, two of them listed, and one
        // foreign, the text says "2 z 3" and the kind rises to a warning.
        int domestic = 0;
        int listed = 0;
        for (const TContractorBankAccount& account : contractor.BankAccounts) {
            if (!account.IsDomestic())
                continue;
            ++domestic;
            if (account.WhiteListStatus == wlListed)
                ++listed;
        }
        if (domestic > 0) {
            vatText += Format(" Rachunki w wykazie: %d z %d.", listed, domestic);
            if (listed < domestic) {
                Raise(kind, skWarning);
                // With virtual accounts an unlisted number is not conclusive, so the user is told
                // to check it by hand.
                if (lookup.Vat.HasVirtualAccounts)
                    vatText += QStringLiteral(" Podmiot ma rachunki wirtualne - sprawdź numer w wykazie ręcznie.");
            }
        }
    }
    return vatText;
}

}  // namespace

// ---- instance ------------------------------------------------------------------------------

TContractorRegistry::TContractorRegistry(TOnlineRegistryService* service) : FService(service) {}

// A clock set in FClock replaces the system one for the fallback times and the record of a check.
QDateTime TContractorRegistry::Now() const { return FClock ? FClock() : Clock::Now(); }

QString TContractorRegistry::NipText(const TContractor& contractor)
{
    return QStringLiteral("NIP ") + FormatTaxIdWithDashes(contractor.TaxId);
}

// The null test comes first, so a registry without a white list service simply reports no file.
// FileCheck relies on this having been true.
bool TContractorRegistry::FileAvailable() const { return FWhiteList && FWhiteList->HasData(FWhiteList->Today()); }

// Unlike the other three actions, this one leaves no record of a check and shares nothing with
// other contractors.
void TContractorRegistry::FetchRegon(QObject*, TContractor& contractor, QString& message, TStatusKind& kind)
{
    QueryRegistries(contractor, {nrRegon}, message, kind);
}

void TContractorRegistry::CheckVat(QObject*, TContractor& contractor, QString& message, TStatusKind& kind)
{
    // The query changes the contractor in place, so the earlier state has to be copied first for
    // RecordCheck to compare with.
    const TContractor before = contractor;
    if (contractor.TaxIdType == tiEuVat)
        QueryVies(contractor, message, kind);
    else
        QueryRegistries(contractor, {nrVat}, message, kind);
    RecordCheck(before, contractor, message, kind);
}

void TContractorRegistry::FetchAll(QObject*, TContractor& contractor, QString& message, TStatusKind& kind)
{
    const TContractor before = contractor;
    // Both registries go into one request. There is no turn to VIES as in CheckVat, so an EU VAT
    // number ends with the error that only a NIP can be looked up.
    QueryRegistries(contractor, {nrRegon, nrVat}, message, kind);
    RecordCheck(before, contractor, message, kind);
}

void TContractorRegistry::CheckVies(QObject*, TContractor& contractor, QString& message, TStatusKind& kind)
{
    const TContractor before = contractor;
    QueryVies(contractor, message, kind);
    RecordCheck(before, contractor, message, kind);
}

// The returned event holds a bare pointer to this registry, as do the three below, so the registry
// must outlive whatever keeps them.
TContractorActionEvent TContractorRegistry::FetchRegonEvent()
{
    return [this](QObject* s, TContractor& c, QString& m, TStatusKind& k) { FetchRegon(s, c, m, k); };
}

TContractorActionEvent TContractorRegistry::CheckVatEvent()
{
    return [this](QObject* s, TContractor& c, QString& m, TStatusKind& k) { CheckVat(s, c, m, k); };
}

TContractorActionEvent TContractorRegistry::FetchAllEvent()
{
    return [this](QObject* s, TContractor& c, QString& m, TStatusKind& k) { FetchAll(s, c, m, k); };
}

TContractorActionEvent TContractorRegistry::CheckViesEvent()
{
    return [this](QObject* s, TContractor& c, QString& m, TStatusKind& k) { CheckVies(s, c, m, k); };
}

// Checks against the file alone, with no online query and no record. The result tells whether the
// file was consulted; statusKnown tells whether it settled the VAT status. The accounts are
// updated even when it did not, and the severity found by FileCheck is dropped.
bool TContractorRegistry::CheckFile(TContractor& contractor, bool& statusKnown, QString& message)
{
    message.clear();
    statusKnown = false;
    if (contractor.TaxIdType != tiNip || !FileAvailable())
        return false;
    TStatusKind kind = skSuccess;
    FileCheck(contractor, statusKnown, message, kind);
    return true;
}

// Looks up each domestic account together with the NIP and takes the VAT status from the first
// listed one. If none is listed, the NIP is tried without an account. Needs FileAvailable to be
// true, since FWhiteList is used without a test.
void TContractorRegistry::FileCheck(TContractor& contractor, bool& statusKnown, QString& message, TStatusKind& kind)
{
    // Read once, so that the lookups and the date in the message agree even if midnight passes
    // meanwhile.
    const QDate day = FWhiteList->Today();
    const QString nipText = NipText(contractor);
    int checked = 0;
    int listed = 0;
    int virtualCount = 0;
    std::optional<TWhiteListCheck> found;
    QString errors;
    for (TContractorBankAccount& account : contractor.BankAccounts) {
        if (!account.IsDomestic())
            continue;
        ++checked;
        try {
            const TWhiteListCheck check = FWhiteList->Check(contractor.TaxId, account.AccountNumber, day, QString());
            account.WhiteListStatus = check.IsOnList() ? wlListed : wlNotListed;
            account.WhiteListDate = check.CheckedAt;
            account.WhiteListRequestId = WhiteListEvidence(check);
            if (check.IsOnList()) {
                ++listed;
                if (check.HasMask())
                    ++virtualCount;
                if (!found)
                    found = check;
            }
        } catch (const EWhiteListError& e) {
            // A failed lookup leaves this account's previous marks in place and does not stop the
            // others. The account still counts as checked, so the total shows it as not listed.
            errors += u' ' + e.Message();
        }
    }
    // Also covers a contractor with no domestic accounts, for whom the loop above asked nothing.
    if (!found) {
        try {
            const TWhiteListCheck check = FWhiteList->Check(contractor.TaxId, QString(), day, QString());
            if (check.IsOnList())
                found = check;
        } catch (const EWhiteListError& e) {
            errors += u' ' + e.Message();
        }
    }
    // Not being in the file does not make the taxpayer inactive: the stored VAT status stays, and
    // QueryRegistries asks the API instead.
    statusKnown = found.has_value();
    if (found) {
        contractor.VatStatus = found->Outcome == wlrExempt ? vsExempt : vsActive;
        contractor.VatStatusDate = found->CheckedAt;
        contractor.VatRequestId = WhiteListEvidence(*found);
        message = Format("%s: %s (biała lista - plik płaski MF z dnia %s).", nipText,
                         WhiteListResultText(found->Outcome), IsoDay(day));
        if (found->Outcome == wlrExempt)
            Raise(kind, skWarning);
    } else {
        message = Format("%s: brak na białej liście z pliku płaskiego MF z dnia %s", nipText, IsoDay(day))
            + (checked == 0
                   ? QStringLiteral(" - podatnik bez rachunków nie występuje na wykazie (podaj rachunek kontrahenta).")
                   : QStringLiteral(" - żaden z rachunków nie jest na wykazie."));
    }
    if (checked > 0) {
        // With three accounts checked, two listed and one of those matched by a mask, this reads
        // "Rachunki w wykazie: 2 z 3, w tym wirtualne: 1."
        message += Format(" Rachunki w wykazie: %d z %d", listed, checked);
        if (virtualCount > 0)
            message += Format(", w tym wirtualne: %d", virtualCount);
        message += u'.';
        if (listed < checked)
            Raise(kind, skWarning);
    }
    if (!errors.isEmpty()) {
        message += errors;
        Raise(kind, skWarning);
    }
}

// Runs in a fixed order: the file first, then one online lookup for whatever is still open, then
// the texts for REGON, VAT and CEIDG joined into one message. The contractor is updated along the
// way, so a partial failure keeps what was already learned.
void TContractorRegistry::QueryRegistries(TContractor& contractor, const TNipRegistries& requested, QString& message,
                                          TStatusKind& kind)
{
    const bool useFile = requested.count(nrVat) && contractor.TaxIdType == tiNip && FileAvailable();
    // Without the online service the file alone is enough to go on, but only when VAT was
    // requested for a NIP.
    if (!FService && !useFile) {
        message = kNoRegistries;
        kind = skInfo;
        return;
    }
    if (contractor.TaxIdType != tiNip) {
        message = QStringLiteral("Dane z rejestrów REGON i Wykazu podatników VAT można pobrać tylko dla NIP.");
        kind = skError;
        return;
    }
    // The starting point for Raise. It must come before FileCheck, which can already raise it.
    kind = skSuccess;
    QString fileMessage;
    bool fileKnown = false;
    if (useFile)
        FileCheck(contractor, fileKnown, fileMessage, kind);

    // What is left to ask online. For REGON and VAT together, a status settled by the file leaves
    // only REGON; otherwise both are asked.
    TNipRegistries ask = requested;
    if (useFile) {
        ask.erase(nrVat);
        if (!fileKnown)
            ask.insert(nrVat);
    }
    // Emptying the set also protects the steps below: the CEIDG part uses FService only when REGON
    // is still in it.
    if (!FService)
        ask.clear();

    TNipLookup lookup;
    QString lookupError;
    if (!ask.empty()) {
        try {
            lookup = FService->LookupNip(contractor.TaxId, ask, QDate());
        } catch (const EOnlineRegistryError& e) {
            // Without the file nothing has been learned, so the error becomes the whole answer.
            // With it, the file's result is kept and the error is only added to the text.
            if (!useFile) {
                message = e.Message();
                kind = skError;
                return;
            }
            lookupError = e.Message();
            // Otherwise the empty lookup would be read as an answer, and REGON would report that
            // the entity was not found.
            ask.clear();
        }
    }
    const QDateTime now = Now();
    const QString nipText = NipText(contractor);

    QString regonText;
    if (ask.count(nrRegon))
        regonText = RegonAnswerText(contractor, lookup, nipText, kind);

    QString vatText;
    // The file's text is used even when the API completed it; ApiVatText is for the case where the
    // file was not consulted at all.
    if (useFile)
        vatText = FileVatText(contractor, lookup, ask.count(nrVat) > 0, fileMessage, fileKnown, lookupError, now, kind);
    else if (requested.count(nrVat))
        vatText = ApiVatText(contractor, lookup, nipText, now, kind);

    QString ceidgText;
    if (ask.count(nrRegon) && FService->CanUseCeidg()) {
        bool risk = false;
        ceidgText = CeidgNotice(contractor, risk);
        if (risk)
            Raise(kind, skWarning);
    }

    QStringList parts;
    for (const QString& part : {regonText, vatText, ceidgText})
        if (!part.isEmpty())
            parts << part;
    message = parts.join(u' ');
}

// Checks a NIP under the country code PL and an EU VAT number under its own country; other
// identifiers are refused. On a service error the contractor stays unchanged.
void TContractorRegistry::QueryVies(TContractor& contractor, QString& message, TStatusKind& kind)
{
    if (!FService) {
        message = kNoRegistries;
        kind = skInfo;
        return;
    }
    QString country;
    if (contractor.TaxIdType == tiNip)
        country = QStringLiteral("PL");
    else if (contractor.TaxIdType == tiEuVat)
        country = contractor.TaxIdCountry;
    else {
        message = QStringLiteral("W VIES można sprawdzić tylko NIP lub numer VAT UE.");
        kind = skError;
        return;
    }
    TViesResult result;
    try {
        result = FService->CheckVies(country, contractor.TaxId, QStringLiteral("PL"), FRequesterNip);
    } catch (const EOnlineRegistryError& e) {
        message = e.Message();
        kind = skError;
        return;
    }
    const QString consultation = result.RequestIdentifier.isEmpty()
        ? QString()
        : QStringLiteral(" (numer konsultacji ") + result.RequestIdentifier + u')';
    const QDateTime at = AtOr(result.RequestDate, Now());
    if (contractor.TaxIdType == tiEuVat) {
        ApplyVies(contractor, result, at);
        if (result.Valid) {
            message = Format("Numer %s jest ważny w VIES%s.", result.FullNumber(), consultation);
            kind = skSuccess;
        } else {
            message = Format("Numer %s jest nieważny w VIES%s.", result.FullNumber(), consultation);
            kind = skWarning;
        }
        return;
    }
    // For a NIP, a negative answer only means the contractor is not registered for EU VAT, so it
    // has its own rule and wording instead of calling the number invalid.
    ApplyNipVies(contractor, result, at);
    if (result.Valid) {
        message = Format("%s jest aktywny w VIES - kontrahent jest zarejestrowany jako podatnik VAT UE%s.",
                         NipText(contractor), consultation);
        kind = skSuccess;
    } else {
        message = Format("%s nie jest aktywny w VIES - kontrahent nie jest zarejestrowany jako podatnik VAT UE%s.",
                         NipText(contractor), consultation);
        kind = skWarning;
    }
}

// Works from the difference between the two states, after the query is done. Failures here are
// added to the message and raise the kind to at least a warning; the result of the check itself
// stands.
void TContractorRegistry::RecordCheck(const TContractor& before, const TContractor& after, QString& message,
                                      TStatusKind& kind)
{
    const QDateTime now = Now();
    const TContractorChecks checks =
        TContractorCheckHistory::FromContractor(before, after, FUserName, now, QString(), 0, QString());
    // Nothing to record also means nothing to share, so both steps are skipped.
    if (checks.isEmpty())
        return;
    if (FHistory) {
        try {
            FHistory->Add(checks);
        } catch (const std::exception& e) {
            message += QStringLiteral(" Historia sprawdzeń nie została zapisana: ") + ExceptionText(e);
            Raise(kind, skWarning);
        }
    }
    // Has its own try block, so a history that could not be saved does not keep the result from
    // the other contractors.
    if (FContractors) {
        try {
            const TContractorShareResult shared =
                ShareContractorCheck(FContractors, {after}, now, FUserName, false, FShareRight);
            const QString summary = shared.Summary();
            if (!summary.isEmpty())
                message += u' ' + summary;
            // Just the first message is shown, to keep the text short, but its presence is enough
            // for a warning.
            if (!shared.Messages.isEmpty()) {
                message += u' ' + shared.Messages.first();
                Raise(kind, skWarning);
            }
        } catch (const std::exception& e) {
            message += QStringLiteral(" Wyniku nie przeniesiono do innych firm: ") + ExceptionText(e);
            Raise(kind, skWarning);
        }
    }
}

// Returns a text for the user and writes nothing into the contractor. A failed query gives a text
// with risk left false, so it is mentioned without raising the kind. FService must be set;
// QueryRegistries ensures that before calling.
QString TContractorRegistry::CeidgNotice(const TContractor& contractor, bool& risk)
{
    risk = false;
    try {
        const QString text = CeidgRiskText(FService->LookupCeidg(contractor.TaxId));
        risk = !text.isEmpty();
        return text;
    } catch (const EOnlineRegistryError& e) {
        return QStringLiteral("CEIDG nie sprawdzono: ") + e.Message();
    }
}

}  // namespace vendaro
