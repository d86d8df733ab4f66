// The contractor registry's rules: applying what REGON, the white list, VIES
// and CEIDG answered to a contractor, and sharing a check with the
// contractors of the same number.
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

// The same text as in the bulk check, so changes saved to the source company carry one origin
// whichever way they came.
const QString kRegistrySource = QStringLiteral("Sprawdzenie w rejestrach");

// Replaces the name without condition, unlike the Fill rules, but keeps a short name the user
// already has. A new short name is the first 100 characters of the name.
void SetName(TContractor& contractor, const QString& name)
{
    contractor.Name = CollapseWhitespace(name);
    if (contractor.ShortName.trimmed().isEmpty())
        contractor.ShortName = contractor.Name.left(100);
}

// Call it after the name has been filled; with a blank name it leaves the short name blank.
void FillShortName(TContractor& contractor)
{
    if (contractor.ShortName.trimmed().isEmpty() && !contractor.Name.trimmed().isEmpty())
        contractor.ShortName = contractor.Name.left(100);
}

// Upper case without spaces and dashes, a leading PL dropped.
QString ComparableAccount(const QString& number)
{
    // Lets the same account match however it was typed: "pl12 3456-78" and "12345678" both give
    // "12345678". Upper case comes first so that a small "pl" is dropped too; other country
    // prefixes stay.
    QString t = number.toUpper();
    t.remove(u' ');
    t.remove(u'-');
    if (t.startsWith(QStringLiteral("PL")))
        t.remove(0, 2);
    return t;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------

QString TContractorRegistry::ApplyLookup(TContractor& contractor, const TNipLookup& lookup, bool usedFile,
                                         bool fileStatusKnown, const QDateTime& checkedAt)
{
    // Collects one phrase per outcome and joins them with commas; the text is empty when neither
    // registry brought an answer or an error.
    QStringList parts;
    // An entity wins over an error, and an error over "not found", so a failed query is not
    // reported as a missing entity.
    if (lookup.HasRegon()) {
        const TRegonEntity entity = lookup.MainRegonEntity();
        parts << (FillFromRegon(contractor, entity) ? QStringLiteral("uzupełniono dane z REGON")
                                                    : QStringLiteral("dane w REGON zgodne"));
        // Only a notice: a closed business still has its data filled in above.
        if (entity.EndDate.isValid())
            parts << Format("podmiot zakończył działalność %s", FormatDatePl(entity.EndDate));
    } else if (!lookup.RegonError.isEmpty()) {
        parts << QStringLiteral("REGON: ") + lookup.RegonError;
    } else if (lookup.RegonChecked) {
        parts << QStringLiteral("brak podmiotu w REGON");
    }
    // When the flat file already settled the VAT status, an online answer or error is neither
    // applied nor mentioned.
    if (!fileStatusKnown) {
        if (lookup.VatChecked) {
            // The registry's own request time is stored beside its request identifier; checkedAt
            // steps in when the answer has none.
            const QDateTime at = AtOr(lookup.Vat.RequestDateTime, checkedAt);
            // After a flat-file check only the status is taken from the online answer, so the
            // account results are left as they are. Otherwise the accounts are judged by this
            // answer as well.
            if (usedFile)
                ApplyWhiteListStatus(contractor, lookup.Vat, at);
            else
                ApplyWhiteList(contractor, lookup.Vat, at);
            parts << EntryStatusText(lookup.Vat);
        } else if (!lookup.VatError.isEmpty()) {
            parts << QStringLiteral("Wykaz VAT: ") + lookup.VatError;
        }
    }
    return parts.join(QStringLiteral(", "));
}

// Fills blanks and never replaces what the contractor already has. True means that the REGON
// number, name or address was filled; a short name made on the way does not count.
bool TContractorRegistry::FillFromRegon(TContractor& contractor, const TRegonEntity& entity)
{
    bool filled = false;
    const QString regon = entity.Regon.trimmed();
    if (!regon.isEmpty() && contractor.Regon.trimmed().isEmpty()) {
        contractor.Regon = regon;
        filled = true;
    }
    const QString name = CollapseWhitespace(entity.Name);
    if (contractor.Name.trimmed().isEmpty() && !name.isEmpty()) {
        contractor.Name = name;
        filled = true;
    }
    FillShortName(contractor);
    // Both lines must be blank, so that half of a typed address is not mixed with half of the
    // registry's. The country is set along with the lines because REGON holds Polish entities.
    if (contractor.Address.Line1.trimmed().isEmpty() && contractor.Address.Line2.trimmed().isEmpty()
        && !entity.Address.IsEmpty()) {
        contractor.Address.CountryCode = QStringLiteral("PL");
        contractor.Address.Line1 = entity.Address.Line1();
        contractor.Address.Line2 = entity.Address.Line2();
        filled = true;
    }
    return filled;
}

// The replacing counterpart of FillFromRegon: name and address are overwritten even if they were
// typed by hand, so the entity must be one that was really found. Only the REGON number is kept
// when the entity brings none.
void TContractorRegistry::ApplyRegon(TContractor& contractor, const TRegonEntity& entity)
{
    SetName(contractor, entity.Name);
    contractor.Address.CountryCode = QStringLiteral("PL");
    contractor.Address.Line1 = entity.Address.Line1();
    contractor.Address.Line2 = entity.Address.Line2();
    const QString regon = entity.Regon.trimmed();
    if (!regon.isEmpty())
        contractor.Regon = regon;
    contractor.Source = csRegistry;
}

void TContractorRegistry::ApplyWhiteListStatus(TContractor& contractor, const TVatWhiteListEntry& entry,
                                               const QDateTime& checkedAt)
{
    // Everything except active and exempt, including a number not on the list, becomes "not
    // registered".
    switch (entry.Status) {
    case vlsActive: contractor.VatStatus = vsActive; break;
    case vlsExempt: contractor.VatStatus = vsExempt; break;
    default: contractor.VatStatus = vsNotRegistered; break;
    }
    // Date and request identifier are written for a negative answer too, since that is also a
    // completed check.
    contractor.VatStatusDate = checkedAt;
    contractor.VatRequestId = entry.RequestId;
    // An entry that was not found has no name or address to offer, so the contractor's data stays
    // untouched.
    if (!entry.Found)
        return;
    const QString name = CollapseWhitespace(entry.Name);
    if (contractor.Name.trimmed().isEmpty() && !name.isEmpty())
        contractor.Name = name;
    FillShortName(contractor);
    const QString address = entry.Address();
    if (contractor.Address.Line1.trimmed().isEmpty() && contractor.Address.Line2.trimmed().isEmpty()
        && !address.isEmpty()) {
        // The list gives the address as one text, while the contractor keeps two lines.
        SplitAddress(address, contractor.Address.Line1, contractor.Address.Line2);
        contractor.Address.CountryCode = QStringLiteral("PL");
    }
}

// Judges the domestic accounts and then sets the VAT status, both with the same time and request
// identifier. Foreign accounts are skipped, because the Polish list says nothing about them.
void TContractorRegistry::ApplyWhiteList(TContractor& contractor, const TVatWhiteListEntry& entry,
                                         const QDateTime& checkedAt)
{
    for (TContractorBankAccount& account : contractor.BankAccounts) {
        if (!account.IsDomestic())
            continue;
        // If the number itself is not on the list, every domestic account becomes not listed,
        // without looking for it in the entry.
        account.WhiteListStatus = entry.Found && entry.HasAccount(account.AccountNumber) ? wlListed : wlNotListed;
        account.WhiteListDate = checkedAt;
        account.WhiteListRequestId = entry.RequestId;
    }
    ApplyWhiteListStatus(contractor, entry, checkedAt);
}

// Points to a flat-file check by the day of the file and the number of the check; check 17 ends in
// "nr 17".
QString TContractorRegistry::WhiteListEvidence(const TWhiteListCheck& check)
{
    return QStringLiteral("Plik płaski ") + IsoDay(check.FileDate) + QStringLiteral(" nr ") + QString::number(check.Id);
}

// VIES only says valid or not valid, so the exempt status cannot come from here. Name and address
// are filled only where the contractor has none.
void TContractorRegistry::ApplyVies(TContractor& contractor, const TViesResult& result, const QDateTime& checkedAt)
{
    contractor.VatStatus = result.Valid ? vsActive : vsNotRegistered;
    contractor.VatStatusDate = checkedAt;
    contractor.VatRequestId = result.RequestIdentifier;
    // For an invalid number the status, date and identifier written above are the whole result.
    if (!result.Valid)
        return;
    const QString name = CollapseWhitespace(result.Name);
    if (contractor.Name.trimmed().isEmpty() && !name.isEmpty())
        contractor.Name = name;
    FillShortName(contractor);
    if (contractor.Address.Line1.trimmed().isEmpty() && contractor.Address.Line2.trimmed().isEmpty()
        && !result.Address.trimmed().isEmpty()) {
        // VIES separates address lines with line breaks. The first piece becomes Line1 and the
        // other non-blank ones are joined into Line2: "A", "B", an empty line and "C" give "A" and
        // "B, C".
        const QStringList pieces = result.Address.split(QStringLiteral("\r\n"));
        QStringList rest;
        for (int i = 1; i < pieces.size(); ++i)
            if (!pieces[i].trimmed().isEmpty())
                rest << pieces[i].trimmed();
        contractor.Address.CountryCode = AddressCountry(result.CountryCode);
        contractor.Address.Line1 = CollapseWhitespace(pieces.value(0));
        contractor.Address.Line2 = CollapseWhitespace(rest.join(QStringLiteral(", ")));
    }
}

void TContractorRegistry::ApplyNipVies(TContractor& contractor, const TViesResult& result, const QDateTime& checkedAt)
{
    // For an EU VAT number the VIES answer belongs in VatStatus through ApplyVies, so these fields
    // stay empty for it.
    if (contractor.TaxIdType != tiNip)
        return;
    contractor.ViesActive = result.Valid;
    contractor.ViesDate = checkedAt;
}

// Builds one warning from all risks of the entry, separated by semicolons, or returns an empty
// text when there is none, so the caller can test for emptiness.
QString TContractorRegistry::CeidgRiskText(const TCeidgEntry& entry)
{
    if (!entry.HasRisk())
        return {};
    QStringList items;
    if (entry.NipRevoked)
        items << QStringLiteral("NIP uchylony");
    if (entry.NipInvalidated)
        items << QStringLiteral("NIP unieważniony");
    if (entry.DeathDate.isValid())
        items << QStringLiteral("zgon przedsiębiorcy ") + FormatDatePl(entry.DeathDate);
    for (const TCeidgBankruptcy& b : entry.Bankruptcies) {
        // A record without a kind must still show up in the warning, so it gets a general name;
        // the bans below do the same.
        QString item = b.Kind.trimmed().isEmpty() ? QStringLiteral("upadłość / restrukturyzacja") : b.Kind.trimmed();
        if (b.Date.isValid())
            item += QStringLiteral(" (orzeczenie ") + FormatDatePl(b.Date) + u')';
        items << item;
    }
    for (const TCeidgBan& ban : entry.Bans) {
        // With a blank kind, the period "3 lata" and no date, the item reads "zakaz na okres 3
        // lata".
        QString item = ban.Kind.trimmed().isEmpty() ? QStringLiteral("zakaz") : ban.Kind.trimmed();
        if (!ban.Period.trimmed().isEmpty())
            item += QStringLiteral(" na okres ") + ban.Period.trimmed();
        if (ban.FinalDate.isValid())
            item += QStringLiteral(" (prawomocny ") + FormatDatePl(ban.FinalDate) + u')';
        items << item;
    }
    return QStringLiteral("CEIDG - uwaga: ") + items.join(QStringLiteral("; "))
        + QStringLiteral(". Sprawdź kontrahenta przed transakcją.");
}

// Cuts at the first comma only: "A, B, C" gives "A" and "B, C". Without a comma everything goes to
// line1 and line2 is cleared, so no old second line remains.
void TContractorRegistry::SplitAddress(const QString& text, QString& line1, QString& line2)
{
    const QString collapsed = CollapseWhitespace(text);
    const int comma = collapsed.indexOf(u',');
    if (comma < 0) {
        line1 = collapsed;
        line2.clear();
        return;
    }
    line1 = collapsed.left(comma).trimmed();
    line2 = collapsed.mid(comma + 1).trimmed();
}

// VIES has its own codes for Greece (EL) and Northern Ireland (XI), while an address uses the ISO
// country codes GR and GB. Other codes pass through trimmed and in upper case.
QString TContractorRegistry::AddressCountry(const QString& viesCountryCode)
{
    const QString code = viesCountryCode.trimmed().toUpper();
    if (code == QLatin1String("EL"))
        return QStringLiteral("GR");
    if (code == QLatin1String("XI"))
        return QStringLiteral("GB");
    return code;
}

// ---- sharing -------------------------------------------------------------------------------

bool MergeRegistryCheck(TContractor& target, const TContractor& source)
{
    // VAT status, VIES, REGON number and each account are judged separately, so the target can
    // take a newer VAT status and keep its own newer VIES result. Dates must be strictly newer, so
    // merging the same source again changes nothing and returns False.
    bool changed = false;
    if (source.VatStatusDate.isValid()
        && (!target.VatStatusDate.isValid() || source.VatStatusDate > target.VatStatusDate)) {
        // Status, date and identifier move together; a mix of two checks would prove neither.
        target.VatStatus = source.VatStatus;
        target.VatStatusDate = source.VatStatusDate;
        target.VatRequestId = source.VatRequestId;
        changed = true;
    }
    // Both sides must be NIP contractors, because only for them are these fields filled.
    if (target.TaxIdType == tiNip && source.TaxIdType == tiNip && source.ViesDate.isValid()
        && (!target.ViesDate.isValid() || source.ViesDate > target.ViesDate)) {
        target.ViesActive = source.ViesActive;
        target.ViesDate = source.ViesDate;
        changed = true;
    }
    // The REGON number has no check date to compare, so it only fills a blank and never replaces
    // another number.
    if (target.Regon.trimmed().isEmpty() && !source.Regon.trimmed().isEmpty()) {
        target.Regon = source.Regon;
        changed = true;
    }
    for (TContractorBankAccount& t : target.BankAccounts) {
        // Accounts are matched by number, since Ids belong to separate records in each company.
        // Accounts known only to the source are not added to the target.
        const QString number = ComparableAccount(t.AccountNumber);
        for (const TContractorBankAccount& s : source.BankAccounts) {
            // Skips source accounts that were never checked, are not newer or have another number.
            // If the source lists a number twice, the newer check wins, because t already carries
            // the date taken from the first.
            if (s.WhiteListStatus == wlNotChecked || !s.WhiteListDate.isValid()
                || (t.WhiteListDate.isValid() && s.WhiteListDate <= t.WhiteListDate)
                || ComparableAccount(s.AccountNumber) != number)
                continue;
            t.WhiteListStatus = s.WhiteListStatus;
            t.WhiteListDate = s.WhiteListDate;
            t.WhiteListRequestId = s.WhiteListRequestId;
            changed = true;
        }
    }
    return changed;
}

// Goes through the companies, finds each checked contractor by tax identifier, merges into a copy
// and saves only when something changed. A failure while saving becomes a message for that
// contractor and the others go on.
TContractorShareResult ShareContractorCheck(TContractorRepository* contractors, const TContractors& checked,
                                            const QDateTime& checkedAt, const QString& user, bool includeSource,
                                            const TCompanyEditRight& canEdit)
{
    TContractorShareResult result;
    if (checked.isEmpty() || !contractors || contractors->CompanyId() <= 0)
        return result;
    TDbConnection& connection = contractors->Connection();
    TCompanyRepository companies(connection);
    TCompany source;
    // Without the source company there is no name for the history and change texts, so nothing is
    // shared.
    if (!companies.FindById(contractors->CompanyId(), source))
        return result;
    const QString sourceName = source.ShortName.trimmed().isEmpty() ? source.Name : source.ShortName;

    for (const TCompany& company : companies.GetCompanies()) {
        const bool isSource = company.Id == source.Id;
        if (isSource && !includeSource)
            continue;
        // A company whose contractors the user may not change is only read, to count it.
        const bool allowed = isSource || (canEdit && canEdit(company.Id));
        bool skippedHere = false;
        TContractorRepository repository(connection, company.Id);
        // Created with the first entry to write, so companies without a change need no history
        // object.
        std::unique_ptr<TContractorCheckHistory> history;
        const QString changeSource = isSource ? kRegistrySource
                                              : QStringLiteral("Sprawdzenie w innej firmie ") + sourceName;
        int savedHere = 0;
        for (const TContractor& given : checked) {
            TContractor found;
            if (!repository.FindByTaxId(given.TaxIdType, given.TaxIdCountry, given.TaxId, found))
                continue;
            if (!repository.FindById(found.Id, found))
                continue;
            // "found" stays as it was read: the history entries and the account comparison below
            // need the state before the merge.
            TContractor merged = found;
            if (!MergeRegistryCheck(merged, given))
                continue;
            // Tested after the merge, so a company counts as skipped only if it would really have
            // received something.
            if (!allowed) {
                skippedHere = true;
                continue;
            }
            const QString shortName = found.ShortName.trimmed().isEmpty() ? found.Name : found.ShortName;
            const QString label = Format("%s (%s), firma %s", shortName, found.TaxIdText(), company.ShortName);
            try {
                // These entries say that the check came from another company, which would be
                // untrue for the source company itself.
                if (!isSource) {
                    if (!history)
                        history = std::make_unique<TContractorCheckHistory>(connection, company.Id);
                    // The source company takes the place of the document: kind "FIRMA" with its Id
                    // leads back to where the check was made.
                    const TContractorChecks entries = TContractorCheckHistory::FromContractor(
                        found, merged, user, checkedAt, QStringLiteral("FIRMA"), source.Id,
                        QStringLiteral("Sprawdzenie w firmie ") + sourceName);
                    QStringList historyMessages;
                    StoreContractorChecks(history.get(), entries, historyMessages);
                    for (const QString& m : historyMessages)
                        result.Messages << label + QStringLiteral(": ") + m;
                }
                // Saving the card gives back the stored record; the merged accounts are kept apart.
                TContractorBankAccounts accounts = merged.BankAccounts;
                repository.Save(merged, changeSource);
                for (TContractorBankAccount& account : accounts) {
                    if (account.Id == 0)
                        continue;
                    // Comparing dates is enough here, as MergeRegistryCheck changes an account
                    // only together with its date.
                    for (const TContractorBankAccount& old : found.BankAccounts)
                        if (old.Id == account.Id && old.WhiteListDate != account.WhiteListDate) {
                            repository.SaveBankAccount(merged.Id, account, changeSource);
                            break;
                        }
                }
                // Reached only when the card and its accounts were saved, so a contractor that
                // failed halfway is not counted.
                ++savedHere;
                if (isSource)
                    ++result.SourceUpdated;
                else
                    ++result.Updated;
            } catch (const std::exception& e) {
                result.Messages << label + QStringLiteral(": ") + ExceptionText(e);
            }
        }
        if (!isSource && savedHere > 0)
            ++result.Companies;
        // Counts companies, not contractors: three contractors held back in one company add 1.
        if (skippedHere)
            ++result.Skipped;
    }
    return result;
}

// Each non-zero counter gives one sentence, and the text is empty when all are zero. With 3
// contractors updated in 2 companies, the second sentence ends in "3 (firm: 2)."
QString TContractorShareResult::Summary() const
{
    QString text;
    if (SourceUpdated > 0)
        text = Format("Wynik zapisany w kartotece kontrahentów: %d.", SourceUpdated);
    if (Updated > 0) {
        if (!text.isEmpty())
            text += u' ';
        text += Format("Wynik przeniesiony do tych samych kontrahentów w innych firmach: %d (firm: %d).", Updated,
                       Companies);
    }
    if (Skipped > 0) {
        if (!text.isEmpty())
            text += u' ';
        text += Format("Nie przeniesiono do firm bez prawa zmiany kontrahentów: %d.", Skipped);
    }
    return text;
}

void StoreContractorChecks(TContractorCheckHistory* history, const TContractorChecks& checks, QStringList& messages)
{
    // A null history simply turns recording off.
    if (!history || checks.isEmpty())
        return;
    try {
        history->Add(checks);
    } catch (const ECompanyError&) {
        throw;
    } catch (const std::exception& e) {
        // A failed history entry does not keep the caller from saving the contractor.
        messages << QStringLiteral("Historia sprawdzeń: ") + ExceptionText(e);
    }
}

TCompanyEditRight ContractorEditRight(TDbConnection& connection, const TUser& user)
{
    // The returned function keeps a reference to the connection, which must outlive it, and its
    // own copy of the user as of now.
    return [&connection, user](int companyId) {
        // Access to the company is tested first, so even an administrator gets no right in a
        // company closed to them.
        if (!user.CanAccessCompany(companyId))
            return false;
        if (user.IsAdmin)
            return true;
        // Rights depend on the company, so they are loaded into a fresh copy on each call; rights
        // from one company cannot carry over to the next question.
        TUser scoped = user;
        TUserRepository(connection).ApplyCompany(scoped, companyId);
        return scoped.HasPermission(QStringLiteral("CONTRACTORS"), upEdit);
    };
}

}  // namespace vendaro
