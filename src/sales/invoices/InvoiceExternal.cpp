// Invoices issued outside the program: registered drafts, invoices taken from
// KSeF, the previous program's archive, and the buyers' contractor links.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceTexts.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro {

namespace {

// Keeps a seller that the invoice already has. Otherwise the seller is made from the company's
// present data and put at the front of the parties; an unknown company raises EInvoiceError.
void PutSellerFirst(TInvoice& invoice, TCompanyRepository& companies, int companyId)
{
    if (invoice.HasParty(ipkSeller))
        return;
    TCompany company;
    if (!companies.FindById(companyId, company))
        throw EInvoiceError(QStringLiteral("Nie znaleziono danych firmy wystawiającej fakturę."));
    invoice.Parties.prepend(TInvoiceRepository::SellerFromCompany(company));
}

} // namespace

// Turns an external draft into an issued invoice under the number it got elsewhere. The checks and
// additions work on a loaded copy, so an exception before the transaction leaves the stored draft
// as it was. Returns the invoice as read back from the database.
TInvoice TInvoiceRepository::RegisterExternal(int id, const QString& user)
{
    TInvoice invoice = Load(id);
    if (!invoice.External)
        throw EInvoiceError(QStringLiteral("Rejestruje się tylko faktury spoza programu - fakturę z programu wystaw."));
    if (invoice.State != isDraft)
        throw EInvoiceError(Format(QStringLiteral("Faktura %s jest już zarejestrowana."), invoice.Number));
    // Trimmed before the tests, so a number of spaces counts as missing and "FV/1 " is compared as
    // "FV/1".
    invoice.Number = invoice.Number.trimmed();
    if (invoice.Number.isEmpty())
        throw EInvoiceError(QStringLiteral("Podaj numer faktury nadany w dotychczasowym programie."));
    // The invoice's own id is passed along so that the draft does not collide with itself.
    if (NumberExists(invoice.Number, invoice.Id))
        throw EInvoiceError(Format(QStringLiteral("Faktura o numerze %s jest już w programie."), invoice.Number));
    // The KSeF number is optional: blank passes, while a filled one must have the right form.
    const QString ksef = invoice.ExternalKsefNumber.trimmed();
    if (!ksef.isEmpty() && !IsValidKsefNumber(ksef))
        throw EInvoiceError(Format(QStringLiteral("Numer KSeF „%s” ma niepoprawny zapis (NIP-RRRRMMDD-12 znaków-2 znaki, "
                                                  "35 znaków) - zostaw pole puste dla faktury spoza KSeF."),
                                   ksef));
    PutSellerFirst(invoice, *FCompanies, FCompanyId);
    // A transfer invoice without a main account gets the company's default account for its
    // currency, placed first. If there is none for that currency, the invoice goes on to
    // validation unchanged.
    if (invoice.PaymentForm == pfTransfer && !HasMainBankAccount(invoice.BankAccounts)) {
        TInvoiceBankAccount account;
        if (DefaultBankAccount(invoice.CurrencyCode, account))
            invoice.BankAccounts.prepend(account);
    }
    // Runs after the seller and account are added and before validation, so that the rules judge
    // the completed invoice with fresh totals.
    Calculate(invoice);
    const TInvoiceIssues issues = ValidateInvoice(invoice, true);
    if (HasErrors(issues))
        throw EInvoiceValidation(issues, QStringLiteral("Faktury nie można zarejestrować:"));
    // The number was assigned outside the program, so the invoice belongs to no series and holds
    // no position in one.
    invoice.SeriesId = 0;
    invoice.NumberInSeries = 0;
    invoice.State = isIssued;
    invoice.IssuedBy = user.trimmed();
    invoice.IssuedAt = Clock::Now();
    // Read back before the commit, so that a busy database cannot make a
    // written registration look refused.
    TInvoice stored;
    RunInTransaction(*FConnection, [&] {
        StoreInvoice(invoice, user);
        stored = Load(id);
    });
    // Called after the transaction has finished, with the invoice as stored, so the hook does not
    // act on a registration that was rolled back.
    InvokeStateHook(stored, false, user.trimmed());
    return stored;
}

// Creates a new issued invoice from data received from KSeF. Unlike RegisterExternal it calls
// neither Calculate nor ValidateInvoice and adds no seller: the document is taken as it was
// issued. A malformed or known KSeF number, or a missing or used invoice number, raises
// EInvoiceError before anything is written.
TInvoice TInvoiceRepository::RegisterFromKsef(const TInvoice& source, const QString& ksefNumber, const QString& user)
{
    const QString ksef = ksefNumber.trimmed().toUpper();
    if (!IsValidKsefNumber(ksef))
        throw EInvoiceError(Format(QStringLiteral("Numer KSeF „%s” ma niepoprawny zapis."), ksef));
    // FindByKsefNumber also looks at the KSeF records of invoices issued in the program, so one
    // that the program sent itself is not taken in a second time.
    int existing = 0;
    if (FindByKsefNumber(ksef, existing))
        throw EInvoiceError(Format(QStringLiteral("Faktura o numerze KSeF %s jest już w programie."), ksef));
    TInvoice invoice = source;
    CleanInvoiceTexts(invoice);
    invoice.Number = invoice.Number.trimmed();
    if (invoice.Number.isEmpty())
        throw EInvoiceError(Format(QStringLiteral("Faktura %s z KSeF nie ma numeru (P_2)."), ksef));
    // No row exists yet, so there is no id to exclude and 0 is passed.
    if (NumberExists(invoice.Number, 0))
        throw EInvoiceError(Format(QStringLiteral("Faktura o numerze %s jest już w programie."), invoice.Number));
    // Clearing the id and version makes this a new row whatever the source carried. StoreInvoice
    // fills in the id, which the Load inside the transaction then relies on.
    invoice.Id = 0;
    invoice.Version = 0;
    invoice.External = true;
    invoice.ExternalFromKsef = true;
    invoice.ExternalKsefNumber = ksef;
    invoice.State = isIssued;
    invoice.SeriesId = 0;
    invoice.NumberInSeries = 0;
    invoice.IssuedBy = user.trimmed();
    invoice.IssuedAt = Clock::Now();
    // Done before the store so that a link found here is saved together with the invoice.
    LinkBuyerContractor(invoice);
    TInvoice stored;
    RunInTransaction(*FConnection, [&] {
        StoreInvoice(invoice, user);
        stored = Load(invoice.Id);
    });
    InvokeStateHook(stored, false, user);
    return stored;
}

// Adds an invoice from the previous program's archive when the id is 0 and replaces the stored one
// otherwise. The work is done on a copy, so a failed check leaves the caller's object unchanged;
// on success it receives the invoice as read back. No state hook is called here, unlike in the two
// register methods.
void TInvoiceRepository::SaveArchived(TInvoice& archived, const QString& user)
{
    TInvoice invoice = archived;
    if (invoice.Id != 0) {
        // The stored row decides, not the flags in the caller's object. This keeps an import from
        // overwriting an invoice issued in the program or taken from KSeF.
        const TInvoice stored = Load(invoice.Id);
        if (!stored.External || stored.ExternalFromKsef)
            throw EInvoiceError(Format(QStringLiteral("Faktura %s nie pochodzi z archiwum poprzedniego programu - nie "
                                                      "można jej zastąpić."),
                                       stored.Number));
    }
    CleanInvoiceTexts(invoice);
    invoice.Number = invoice.Number.trimmed();
    if (invoice.Number.isEmpty())
        throw EInvoiceError(QStringLiteral("Faktura z poprzedniego programu nie ma numeru."));
    if (NumberExists(invoice.Number, invoice.Id))
        throw EInvoiceError(Format(QStringLiteral("Faktura o numerze %s jest już w programie."), invoice.Number));
    // Normalised before both the format check and the search, so lower case or stray spaces cannot
    // hide a duplicate.
    invoice.ExternalKsefNumber = invoice.ExternalKsefNumber.trimmed().toUpper();
    if (!invoice.ExternalKsefNumber.isEmpty()) {
        if (!IsValidKsefNumber(invoice.ExternalKsefNumber))
            throw EInvoiceError(
                Format(QStringLiteral("Numer KSeF „%s” ma niepoprawny zapis."), invoice.ExternalKsefNumber));
        int other = 0;
        // Finding the invoice itself is no conflict: saving invoice 42 again finds 42 and passes,
        // while finding 57 is refused.
        if (FindByKsefNumber(invoice.ExternalKsefNumber, other) && other != invoice.Id)
            throw EInvoiceError(Format(QStringLiteral("Faktura o numerze KSeF %s jest już w programie."),
                                       invoice.ExternalKsefNumber));
    }
    PutSellerFirst(invoice, *FCompanies, FCompanyId);
    invoice.External = true;
    invoice.ExternalFromKsef = false;
    invoice.State = isIssued;
    invoice.SeriesId = 0;
    invoice.NumberInSeries = 0;
    LinkBuyerContractor(invoice);
    // User and time are set as a pair, and only when the archive names no issuer. Otherwise both
    // archived values stay, so a repeated import does not move the time of issue.
    if (invoice.IssuedBy.trimmed().isEmpty()) {
        invoice.IssuedBy = user.trimmed();
        invoice.IssuedAt = Clock::Now();
    }
    RunInTransaction(*FConnection, [&] {
        StoreInvoice(invoice, user);
        archived = Load(invoice.Id);
    });
}

// Records whether VAT and revenue of an external invoice were settled in the previous program.
// Invoices issued here are refused, as are external ones already booked here.
void TInvoiceRepository::SetSettledByPreviousProgram(int id, bool value, const QString& user)
{
    const TInvoice invoice = Load(id);
    if (!invoice.External)
        throw EInvoiceError(Format(
            QStringLiteral("Faktura %s jest wystawiona w programie - VAT i przychód rozlicza ten program."),
            invoice.Number));
    // Only setting the mark needs this check, since an invoice booked here would otherwise also
    // count as settled elsewhere. Removing the mark goes straight to the update.
    if (value) {
        bool found = false;
        const std::pair<const char*, const char*> sources[] = {
            {"rejestr_vat", "SELECT COUNT(*) FROM rejestr_vat WHERE id_faktura = :id"},
            {"ksiega_zapis", "SELECT COUNT(*) FROM ksiega_zapis WHERE zrodlo = 1 AND id_zrodla = :id"}};
        for (const auto& [table, sql] : sources) {
            // A database may lack either table, and a missing one counts as having no entries.
            // After the first hit the remaining table is not queried.
            if (found || !TableExists(*FConnection, QString::fromLatin1(table)))
                continue;
            TDbQuery q(*FConnection, QString::fromLatin1(sql));
            SetParamInteger(q, u"id", id);
            q.Open();
            found = q.Field(0).AsInteger() > 0;
        }
        if (found)
            throw EInvoiceError(Format(QStringLiteral("Faktura %s jest ujęta w ewidencji VAT albo KPiR programu - nie "
                                                      "można jej oznaczyć jako rozliczonej w poprzednim programie."),
                                       invoice.Number));
    }
    // Changes the single flag without storing the whole invoice again, so the version has to be
    // raised here. A NULL version counts as 0 and becomes 1.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura SET spoza_programu = :spoza_programu, zmienil = :zmienil, "
                                            "data_modyfikacji = :data_modyfikacji, wersja = COALESCE(wersja, 0) + 1 "
                                            "WHERE id = :id AND id_firma = :id_firma"));
    // Both answers are stored as explicit non-zero values, 1 for settled and 2 for not settled, so
    // readers of this column must not treat it as a plain 0/1 flag.
    SetParamInteger(q, u"spoza_programu", value ? 1 : 2);
    SetParamTextNullIfBlank(q, u"zmienil", user.trimmed());
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.ExecSQL();
}

// Looks only within the current company and compares the trimmed number exactly. A blank number is
// bound as NULL, which equals nothing in SQL, so it finds no invoice. On false the id is 0.
bool TInvoiceRepository::FindByNumber(const QString& number, int& invoiceId)
{
    invoiceId = 0;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM faktura WHERE id_firma = :id_firma AND numer = :numer"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNullIfBlank(q, u"numer", number.trimmed());
    q.Open();
    if (q.Eof())
        return false;
    invoiceId = q.Field(0).AsInteger();
    return true;
}

// A KSeF number can sit in two places: on the invoice row for external invoices, or in
// faktura_ksef for those with a KSeF record. Both are searched within the current company. The
// input is trimmed and put in upper case first, and a blank one matches nothing.
bool TInvoiceRepository::FindByKsefNumber(const QString& ksefNumber, int& invoiceId)
{
    invoiceId = 0;
    const QString number = ksefNumber.trimmed().toUpper();
    // EXISTS keeps one result row per invoice even if several KSeF records match. The same value
    // is bound under two names, one for each place.
    TDbQuery q(*FConnection, QStringLiteral("SELECT f.id FROM faktura f WHERE f.id_firma = :id_firma AND "
                                            "(f.numer_ksef_spoza_programu = :numer OR EXISTS (SELECT 1 FROM "
                                            "faktura_ksef k WHERE k.id_faktura = f.id AND k.numer_ksef = :numer2))"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNullIfBlank(q, u"numer", number);
    SetParamTextNullIfBlank(q, u"numer2", number);
    q.Open();
    if (q.Eof())
        return false;
    invoiceId = q.Field(0).AsInteger();
    return true;
}

// Links invoices without a contractor to the contractor with the buyer's tax id and returns how
// many were linked. The candidates are first read into a list and then updated in one transaction,
// so an exception there undoes the whole batch. Invoices whose buyer is not found stay unlinked
// and can be matched by a later call.
int TInvoiceRepository::LinkBuyersByTaxId()
{
    if (!TableExists(*FConnection, QStringLiteral("kontrahent")))
        return 0;
    QList<TUnlinkedBuyer> buyers;
    {
        // The inner block ends the reading query before the updates begin. Sorting by invoice and
        // party order keeps the buyers of one invoice together, which the lastTaken test needs.
        TDbQuery q(*FConnection, QStringLiteral("SELECT f.id, p.id AS id_podmiot, p.rodzaj_identyfikatora, "
                                                "p.kraj_identyfikatora, p.identyfikator_podatkowy FROM faktura f JOIN "
                                                "faktura_podmiot p ON p.id_faktura = f.id AND p.rodzaj = :rodzaj "
                                                "WHERE f.id_firma = :id_firma AND (f.id_kontrahent IS NULL OR "
                                                "f.id_kontrahent = 0) AND p.identyfikator_podatkowy IS NOT NULL "
                                                "ORDER BY f.id, p.kolejnosc"));
        SetParamInteger(q, u"rodzaj", PartyKindCode(ipkBuyer));
        SetParamInteger(q, u"id_firma", FCompanyId);
        // Set only when a buyer is accepted, so an unusable one does not use up the invoice. If
        // invoice 7 has a buyer with a blank tax id, then two with filled ones, the second is
        // taken and the third skipped.
        int lastTaken = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            const int invoiceId = q.Field(0).AsInteger();
            if (invoiceId == lastTaken)
                continue;
            const TTaxIdType type = TaxIdTypeOfCode(q.Field(2).AsInteger());
            const QString taxId = q.Field(4).AsString().trimmed();
            if (type == tiNone || taxId.isEmpty())
                continue;
            buyers.append(TUnlinkedBuyer{invoiceId, q.Field(1).AsInteger(), type, q.Field(3).AsString(), taxId});
            lastTaken = invoiceId;
        }
    }
    if (buyers.isEmpty())
        return 0;
    int linked = 0;
    RunInTransaction(*FConnection, [&] {
        TContractorRepository contractors(*FConnection, FCompanyId);
        // Remembers misses as 0 as well as hits, so ten invoices of one buyer cost one contractor
        // search even when it finds nobody.
        QHash<QString, int> cache;
        for (const TUnlinkedBuyer& b : buyers) {
            // Type and country are part of the key because the same digits can belong to different
            // buyers. The country is put in upper case so that "pl" and "PL" share an entry.
            const QString key =
                Format(QStringLiteral("%d|%s|%s"), TaxIdTypeCode(b.TaxIdType), b.TaxIdCountry.toUpper(), b.TaxId);
            auto found = cache.constFind(key);
            int contractorId = 0;
            if (found != cache.constEnd()) {
                contractorId = found.value();
            } else {
                TContractor contractor;
                if (contractors.FindByTaxId(b.TaxIdType, b.TaxIdCountry, b.TaxId, contractor))
                    contractorId = contractor.Id;
                cache.insert(key, contractorId);
            }
            if (contractorId == 0)
                continue;
            // Repeats the condition of the first query so that a link made since then is not
            // overwritten. Zero changed rows means the invoice is no longer free, and it is
            // neither counted nor has its party changed.
            TDbQuery invoice(*FConnection, QStringLiteral("UPDATE faktura SET id_kontrahent = :id_kontrahent WHERE id = "
                                                          ":id AND id_firma = :id_firma AND (id_kontrahent IS NULL OR "
                                                          "id_kontrahent = 0)"));
            SetParamInteger(invoice, u"id_kontrahent", contractorId);
            SetParamInteger(invoice, u"id", b.InvoiceId);
            SetParamInteger(invoice, u"id_firma", FCompanyId);
            if (invoice.ExecSQL() == 0)
                continue;
            // Keeps the buyer row in step with the invoice but respects a link it already has. The
            // invoice counts as linked either way.
            TDbQuery party(*FConnection, QStringLiteral("UPDATE faktura_podmiot SET id_kontrahent = :id_kontrahent "
                                                        "WHERE id = :id AND (id_kontrahent IS NULL OR id_kontrahent = "
                                                        "0)"));
            SetParamInteger(party, u"id_kontrahent", contractorId);
            SetParamInteger(party, u"id", b.PartyId);
            party.ExecSQL();
            ++linked;
        }
    });
    return linked;
}

} // namespace vendaro
