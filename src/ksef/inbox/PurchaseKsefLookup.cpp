/*
 * Resolves a scanned invoice key to a stored purchase, a row of the KSeF inbox or a download. Find
 * searches the database from the strongest evidence to the weakest: KSeF number, then file hash,
 * then seller and issue date. Fetch asks the source and leaves its outcome in a plain struct, and
 * Apply later stores that struct through the inbox repository, so the network step sits between
 * two database steps. FindOrDownload runs the whole chain on the calling thread. The database
 * steps share one connection and one company id, and Find, ImportFromInbox and Apply call
 * PrepareSchema before they read the inbox.
 */
#include "ksef/inbox/PurchaseKsefLookup.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceTypes.h"

namespace vendaro {

namespace {

// Lets tax numbers written in different ways compare equal: "PL 123-456-78-90" and "1234567890"
// both give "1234567890".
QString Digits(const QString& text)
{
    QString d;
    for (const QChar c : text)
        if (c.isDigit())
            d += c;
    return d;
}

QString Day(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// The callback may be empty, as it is with the default argument of Fetch. Both counters are passed
// as zero because these steps have no countable progress.
void Report(const TKsefFetchProgress& progress, const QString& text)
{
    if (progress)
        progress(text, 0, 0);
}

} // namespace

// The number and the environment code are upper-cased since they are compared as text later. The
// hash is just trimmed: Base64 is case-sensitive, so changing its case would make it a different
// hash.
TPurchaseKsefKey TPurchaseKsefKey::Normalized() const
{
    TPurchaseKsefKey k;
    k.KsefNumber = KsefNumber.trimmed().toUpper();
    k.SellerNip = Digits(SellerNip);
    k.IssueDate = IssueDate;
    k.InvoiceHash = InvoiceHash.trimmed();
    k.EnvironmentCode = EnvironmentCode.trimmed().toUpper();
    return k;
}

// The issue date is not required here. A link without a valid date can still be searched by hash,
// and SupplierDateSearch checks the date for itself.
bool TPurchaseKsefKey::HasLink() const
{
    return !Digits(SellerNip).isEmpty() && !InvoiceHash.trimmed().isEmpty();
}

// The connection is dereferenced for the purchase repository, so it must not be null. It is kept
// as a raw pointer and has to outlive this object.
TPurchaseKsefLookup::TPurchaseKsefLookup(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId),
      FInbox(std::make_unique<TKsefInboxRepository>(connection, companyId))
{
    FPurchases = std::make_unique<TPurchaseRepository>(*connection, companyId);
}

// Defined here because the header just forward-declares TPurchaseRepository, and unique_ptr needs
// the complete type to delete it.
TPurchaseKsefLookup::~TPurchaseKsefLookup() = default;

void TPurchaseKsefLookup::PrepareSchema()
{
    if (FSchemaReady)
        return;
    FInbox->CreateSchema();
    // Set after CreateSchema has returned, so a call that throws leaves the flag false and the
    // next call tries again.
    FSchemaReady = true;
}

// The statement passed in must already have a WHERE clause and use :id_firma and :wartosc, because
// a further condition and the ordering are appended to it. With several matching rows the highest
// id wins; with none the result is 0, which callers read as "no row".
int TPurchaseKsefLookup::FirstId(const QString& sql, const QString& value, const QString& environmentCode)
{
    TDbQuery q(*FConnection, sql + (environmentCode.isEmpty() ? QString() : QStringLiteral(" AND srodowisko = :srodowisko")) +
                                 QStringLiteral(" ORDER BY 1 DESC"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"wartosc", value);
    // The parameter exists in the SQL just when the condition was appended, so both places test
    // the same thing.
    if (!environmentCode.isEmpty())
        SetParamText(q, u"srodowisko", environmentCode);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// The pattern needs three %s places, filled in this order: invoice number, supplier name, issue
// date.
TPurchaseKsefLookupResult TPurchaseKsefLookup::FoundResult(int purchaseId, const QString& pattern)
{
    const TPurchaseInvoice p = FPurchases->Load(purchaseId);
    TPurchaseKsefLookupResult r;
    r.State = pksFound;
    r.PurchaseId = p.Id;
    r.KsefNumber = p.KsefNumber;
    r.Message = Format(pattern, p.Number, p.SupplierName, Day(p.IssueDate));
    return r;
}

// Looks in the purchases first, without regard to the environment, then for an inbox row in the
// given one. The result stays pksNotFound just when neither place has the number; Find treats each
// other state as final.
TPurchaseKsefLookupResult TPurchaseKsefLookup::NumberSearch(const QString& number, const QString& environmentCode)
{
    TPurchaseInvoice purchase;
    if (FPurchases->FindByKsefNumber(number, purchase))
        return FoundResult(purchase.Id, QStringLiteral("Faktura zakupu %s (%s, wystawiona %s) jest w programie."));
    TPurchaseKsefLookupResult r;
    r.KsefNumber = number;
    const int inboxId = FirstId(QStringLiteral("SELECT id FROM ksef_faktura WHERE id_firma = :id_firma AND "
                                               "numer_ksef = :wartosc"),
                                number, environmentCode);
    TKsefInboxItem item;
    // An id of 0 means FirstId found no row. The not-found state returned here lets Find go on to
    // the QR link data.
    if (inboxId == 0 || !FInbox->FindById(inboxId, item)) {
        r.State = pksNotFound;
        return r;
    }
    r.InboxId = item.Id;
    // The inbox holds sales invoices too, and such a row must not be offered for import as a
    // purchase.
    if (item.Kind == kikSales) {
        r.State = pksError;
        r.Message = Format(QStringLiteral("Faktura %s to faktura sprzedaży firmy, nie zakup."), number);
        return r;
    }
    // The inbox row can point to a purchase that the search by number above did not return. If
    // that purchase cannot be found by its id either, the code falls through and judges the row by
    // its file, as if it had not been imported.
    if (item.State == kbsImported && item.PurchaseId > 0 && FPurchases->FindById(item.PurchaseId, purchase)) {
        TPurchaseKsefLookupResult found = FoundResult(
            item.PurchaseId, QStringLiteral("Faktura zakupu %s (%s, wystawiona %s) jest w programie (z listy faktur z KSeF)."));
        found.InboxId = item.Id;
        return found;
    }
    // The file is already stored, so FindOrDownload answers this state with ImportFromInbox and
    // does not need KSeF.
    if (item.HasXml) {
        r.State = pksInInbox;
        r.Message = Format(QStringLiteral("Faktura %s jest pobrana z KSeF (okno „Faktury z KSeF”), ale nie ma jej w "
                                          "zakupach - można ją przenieść do zakupów."),
                           number);
        return r;
    }
    // From here the row has no file. A readable form can be downloaded unless the row was skipped
    // in the inbox window; a skipped row gives an error, which keeps FindOrDownload from fetching
    // it after all.
    if (IsReadableInvoiceForm(item.Metadata)) {
        if (item.State == kbsSkipped) {
            r.State = pksError;
            r.Message = Format(QStringLiteral("Faktura %s została pominięta w oknie „Faktury z KSeF” - wpisz ją ręcznie "
                                              "albo pobierz w tym oknie."),
                               number);
        } else {
            r.State = pksNeedsDownload;
            r.Message = Format(
                QStringLiteral("Faktura %s jest na liście faktur z KSeF bez pobranego pliku - można ją pobrać z KSeF."),
                number);
        }
        return r;
    }
    r.State = pksError;
    r.Message = Format(QStringLiteral("Faktura %s ma strukturę %s, której program nie odczytuje - wpisz ją ręcznie."),
                       number, item.Metadata.FormSystemCode);
    return r;
}

// Compares the hash from the QR link with the stored purchase files, then with the inbox rows. The
// first query gets an empty environment, so FirstId adds no such condition; the second is limited
// to the environment of the key, if it has one.
TPurchaseKsefLookupResult TPurchaseKsefLookup::HashSearch(const TPurchaseKsefKey& key)
{
    const int purchaseId = FirstId(QStringLiteral("SELECT z.id FROM faktura_zakupu z JOIN faktura_zakupu_plik p ON "
                                                  "p.id_faktura_zakupu = z.id WHERE z.id_firma = :id_firma AND "
                                                  "p.skrot_pliku = :wartosc"),
                                   key.InvoiceHash, QString());
    if (purchaseId > 0)
        return FoundResult(purchaseId, QStringLiteral("Faktura zakupu %s (%s, wystawiona %s) jest w programie - "
                                                      "znaleziona po kodzie QR (skrót pliku faktury)."));
    const int inboxId = FirstId(QStringLiteral("SELECT id FROM ksef_faktura WHERE id_firma = :id_firma AND skrot = :wartosc"),
                                key.InvoiceHash, key.EnvironmentCode);
    TKsefInboxItem item;
    // An inbox row found by hash supplies its own number and environment, so NumberSearch can
    // apply the same checks as for a scanned number.
    if (inboxId > 0 && FInbox->FindById(inboxId, item))
        return NumberSearch(item.Metadata.KsefNumber, item.EnvironmentCode);
    // A default result has the state pksNotFound, which makes Find try SupplierDateSearch next.
    return {};
}

// The weakest search, accepted only when it is unambiguous. One invoice of this seller on that day
// is returned as a probable match; with two, count is 2 and the result is not found, since nothing
// here could tell them apart.
TPurchaseKsefLookupResult TPurchaseKsefLookup::SupplierDateSearch(const TPurchaseKsefKey& key)
{
    if (!key.IssueDate.isValid())
        return {};
    TPurchaseListFilter filter;
    filter.DateFrom = key.IssueDate;
    filter.DateTo = key.IssueDate;
    filter.Text = key.SellerNip;
    filter.IncludeRejected = true;
    int match = 0;
    int count = 0;
    // The text filter narrows the list, but the match is decided here: the tax number is compared
    // by its digits and the date exactly.
    for (const TPurchaseInvoice& p : FPurchases->List(filter))
        if (Digits(p.SupplierTaxId) == key.SellerNip && p.IssueDate == key.IssueDate) {
            match = p.Id;
            ++count;
        }
    if (count != 1)
        return {};
    TPurchaseKsefLookupResult r = FoundResult(
        match, QStringLiteral("Faktura zakupu %s (%s, wystawiona %s) - jedyna faktura tego dostawcy z datą z kodu QR; "
                              "sprawdź, czy to ta faktura (bez numeru KSeF i pliku z KSeF nie da się tego potwierdzić)."));
    // Tells the caller that the match rests on seller and date alone and needs a person to confirm
    // it.
    r.Probable = true;
    return r;
}

// Each search runs only if the stronger one before it found nothing, and an error from a search
// ends the whole lookup. An empty key is the one case that returns pksNotFound; any other key
// without a local match ends as pksNeedsDownload or pksError.
TPurchaseKsefLookupResult TPurchaseKsefLookup::Find(const TPurchaseKsefKey& given, const QString& environmentCode)
{
    const TPurchaseKsefKey key = given.Normalized();
    TPurchaseKsefLookupResult r;
    if (key.IsEmpty()) {
        r.Message = QStringLiteral("Na skanie nie odczytano numeru KSeF ani kodu QR faktury.");
        return r;
    }
    // Checked before any database work. A malformed number ends the lookup even if the key also
    // carries link data.
    if (key.HasNumber() && !IsValidKsefNumber(key.KsefNumber)) {
        r.State = pksError;
        r.KsefNumber = key.KsefNumber;
        r.Message = Format(QStringLiteral("Nieprawidłowy numer KSeF: „%s”."), key.KsefNumber);
        return r;
    }
    PrepareSchema();
    const QString companyEnv = environmentCode.trimmed().toUpper();
    // The environment given by the caller takes precedence, and that of the key fills in when the
    // caller gave none.
    const QString env = companyEnv.isEmpty() ? key.EnvironmentCode : companyEnv;
    if (key.HasNumber()) {
        // A KSeF number begins with the seller's NIP, so one that begins with the company's own
        // NIP belongs to a sale. For a company with NIP 1234567890, a number starting with
        // 1234567890 is refused. The empty check matters because startsWith is true for an empty
        // string and would refuse every number.
        const QString nip = Digits(FInbox->Companies().Load(FCompanyId).Nip);
        if (!nip.isEmpty() && key.KsefNumber.startsWith(nip)) {
            r.State = pksError;
            r.KsefNumber = key.KsefNumber;
            r.Message = Format(QStringLiteral("Numer KSeF %s ma NIP firmy - to faktura sprzedaży firmy, nie zakup."),
                               key.KsefNumber);
            return r;
        }
        r = NumberSearch(key.KsefNumber, env);
        if (r.State != pksNotFound)
            return r;
    }
    // Reached when the key has no number or the number is unknown locally. The hash identifies a
    // file, so it goes before the guess by seller and date.
    if (key.HasLink()) {
        r = HashSearch(key);
        if (r.State == pksNotFound)
            r = SupplierDateSearch(key);
        if (r.State != pksNotFound)
            return r;
    }
    r = TPurchaseKsefLookupResult();
    // Empty for a key with link data alone. FindOrDownload relies on this to choose between
    // fetching by number and fetching by link.
    r.KsefNumber = key.KsefNumber;
    // Compared after the local searches, so an invoice that is already stored is still reported
    // whatever environment its code names. The check needs both codes; if either is missing, the
    // download is offered.
    if (!key.EnvironmentCode.isEmpty() && !companyEnv.isEmpty() && key.EnvironmentCode != companyEnv) {
        r.State = pksError;
        r.Message = key.HasNumber()
                        ? Format(QStringLiteral("Kod QR faktury %s pochodzi ze środowiska KSeF %s, a firma pracuje w "
                                                "środowisku %s - faktury nie można pobrać."),
                                 key.KsefNumber, key.EnvironmentCode, companyEnv)
                        : Format(QStringLiteral("Kod QR faktury (NIP sprzedawcy %s, wystawiona %s) pochodzi ze "
                                                "środowiska KSeF %s, a firma pracuje w środowisku %s - faktury nie "
                                                "można pobrać."),
                                 key.SellerNip, Day(key.IssueDate), key.EnvironmentCode, companyEnv);
        return r;
    }
    r.State = pksNeedsDownload;
    r.Message = key.HasNumber()
                    ? Format(QStringLiteral("Faktury %s nie ma w programie - można ją pobrać z KSeF."), key.KsefNumber)
                    : Format(QStringLiteral("Faktury z kodu QR (NIP sprzedawcy %s, wystawiona %s) nie ma w programie - "
                                            "można ją wyszukać i pobrać z KSeF."),
                             key.SellerNip, Day(key.IssueDate));
    return r;
}

// ImportItem does the work and returns the row as it stands afterwards. Its message is used both
// ways: as a remark when the import succeeded and as the reason when it did not.
TPurchaseKsefLookupResult TPurchaseKsefLookup::ImportFromInbox(int inboxId, const QString& user)
{
    PrepareSchema();
    QStringList corrections;
    const TKsefInboxItem item = FInbox->ImportItem(inboxId, user, corrections);
    TPurchaseKsefLookupResult r;
    r.InboxId = inboxId;
    r.KsefNumber = item.Metadata.KsefNumber;
    // Success needs both the imported state and a purchase id, because the caller goes on to use
    // PurchaseId.
    if (item.State == kbsImported && item.PurchaseId > 0) {
        r.State = pksImported;
        r.PurchaseId = item.PurchaseId;
        r.Message = item.Message.isEmpty()
                        ? Format(QStringLiteral("Faktura %s przeniesiona z listy faktur z KSeF do zakupów („do "
                                                "sprawdzenia”)."),
                                 item.Metadata.KsefNumber)
                        : Format(QStringLiteral("Faktura %s: %s"), item.Metadata.KsefNumber, item.Message);
        // ImportItem fills this list, and its texts are appended so that the user sees them
        // together with the result.
        if (!corrections.isEmpty())
            r.Message += u' ' + corrections.join(u' ');
        return r;
    }
    r.State = pksError;
    r.Message = Format(QStringLiteral("Faktury %s nie przeniesiono do zakupów: %s"), item.Metadata.KsefNumber, item.Message);
    return r;
}

TPurchaseKsefFetch TPurchaseKsefLookup::Fetch(const QString& ksefNumber, IPurchaseKsefSource* source,
                                              const TKsefFetchProgress& progress)
{
    TPurchaseKsefKey key;
    // The key carries no link data, so the overload below searches by number.
    key.KsefNumber = ksefNumber;
    return Fetch(key, source, progress);
}

// The outcome is spread over Found, NotInKsef and Message. Success leaves Message empty, and Apply
// depends on that: any text there counts as a failure. Errors derived from Exception end up in
// Message instead of leaving this method.
TPurchaseKsefFetch TPurchaseKsefLookup::Fetch(const TPurchaseKsefKey& given, IPurchaseKsefSource* source,
                                              const TKsefFetchProgress& progress)
{
    const TPurchaseKsefKey key = given.Normalized();
    TPurchaseKsefFetch f;
    f.KsefNumber = key.KsefNumber;
    if (!source) {
        f.Message = QStringLiteral("Połączenie z KSeF jest niedostępne - sprawdź ustawienia KSeF firmy.");
        return f;
    }
    // When the key has both a number and link data, the number is used.
    const bool byLink = key.HasLink() && !key.HasNumber();
    const QString description = Format(QStringLiteral("NIP sprzedawcy %s, wystawiona %s"), key.SellerNip, Day(key.IssueDate));
    // Searching by link is an optional interface beside the main one. The cast gives null for a
    // source without it, which matters just for a key that has no number.
    auto* linkSource = dynamic_cast<IPurchaseKsefLinkSource*>(source);
    if (byLink && !linkSource) {
        f.Message = Format(QStringLiteral("Faktury z kodu QR (%s) nie można wyszukać w KSeF bez numeru KSeF - pobierz "
                                          "faktury w oknie „Faktury z KSeF” albo wpisz fakturę ręcznie."),
                           description);
        return f;
    }
    try {
        // Login is optional as well. An empty step text means there is nothing to do now, and
        // Login is then not called.
        if (auto* login = dynamic_cast<IKsefInvoiceSourceLogin*>(source)) {
            const QString step = login->LoginStep();
            if (!step.isEmpty()) {
                Report(progress, step);
                login->Login();
            }
        }
        bool found = false;
        if (byLink) {
            Report(progress, Format(QStringLiteral("Wyszukiwanie faktury z kodu QR w KSeF (%s)..."), description));
            found = linkSource->FindPurchaseByLink(key.SellerNip, key.IssueDate, key.InvoiceHash, f.Metadata);
            if (found) {
                // The returned hash is compared when KSeF supplied one, so that a different
                // invoice is not stored under this QR code. The throw is caught below and becomes
                // the message of the fetch.
                if (!f.Metadata.InvoiceHash.isEmpty() && f.Metadata.InvoiceHash != key.InvoiceHash)
                    throw EPurchaseKsefLookupError(QStringLiteral("KSeF zwrócił fakturę o innym skrócie pliku niż w kodzie QR."));
                // A link key has no number of its own, so it is taken from the metadata. Apply
                // later looks up the stored row and the purchase by it.
                f.KsefNumber = f.Metadata.KsefNumber.trimmed().toUpper();
                if (f.KsefNumber.isEmpty())
                    throw EPurchaseKsefLookupError(QStringLiteral("KSeF nie podał numeru KSeF faktury z kodu QR."));
            } else {
                f.NotInKsef = true;
                f.Message = Format(QStringLiteral("W KSeF nie ma faktury zakupu firmy z kodu QR (%s; firma jako nabywca) - "
                                                  "sprawdź kod QR na skanie."),
                                   description);
            }
        } else {
            Report(progress, Format(QStringLiteral("Wyszukiwanie faktury %s w KSeF..."), key.KsefNumber));
            found = source->FindPurchase(key.KsefNumber, f.Metadata);
            if (!found) {
                f.NotInKsef = true;
                f.Message = Format(QStringLiteral("W KSeF nie ma faktury zakupu firmy o numerze %s (firma jako nabywca) - "
                                                  "sprawdź numer na skanie."),
                                   key.KsefNumber);
            }
        }
        if (found) {
            f.Found = true;
            // An invoice in an unreadable form still counts as found, but Data stays empty and
            // Apply passes on its metadata alone.
            if (IsReadableInvoiceForm(f.Metadata)) {
                Report(progress, Format(QStringLiteral("Pobieranie pliku faktury %s..."), f.Metadata.InvoiceNumber));
                f.Data = source->Download(f.Metadata);
            }
        }
    } catch (const EKsefRateLimit& e) {
        // Found may already be true if Download was the call that failed. The data is cleared, and
        // the message makes Apply report an error instead of storing half a result.
        f.Data.clear();
        // Seconds are rounded up to whole minutes so that the user does not retry too early: 60
        // gives 1 and 61 gives (61 + 59) / 60 = 2. A wait below one second has no usable figure
        // and says "later".
        f.Message = QStringLiteral("Przekroczono limit zapytań do KSeF") +
                    (e.BeyondRange()      ? Format(QStringLiteral(" - spróbuj ponownie po %s."), RetryTimeText(e.RetryAfter))
                     : e.RetryAfter >= 1 ? Format(QStringLiteral(" - spróbuj ponownie za %d min."), (e.RetryAfter + 59) / 60)
                                         : QStringLiteral(" - spróbuj ponownie później."));
    } catch (const Exception& e) {
        f.Data.clear();
        f.Message = QStringLiteral("Nie pobrano faktury z KSeF: ") + e.Message();
    }
    return f;
}

// Stores what Fetch brought, as a sync of one invoice, so the inbox row and the purchase are made
// by the same code as in a full sync. A fetch that failed or found nothing returns before any
// database access.
TPurchaseKsefLookupResult TPurchaseKsefLookup::Apply(const TPurchaseKsefFetch& fetch, const QString& environmentCode,
                                                     const QString& user)
{
    const QString number = fetch.KsefNumber.trimmed().toUpper();
    TPurchaseKsefLookupResult r;
    r.KsefNumber = number;
    if (fetch.NotInKsef) {
        r.State = pksNotInKsef;
        r.Message = fetch.Message;
        return r;
    }
    // Found alone is not enough, since a failed download leaves it true together with a message.
    if (!(fetch.Found && fetch.Message.isEmpty())) {
        r.State = pksError;
        r.Message = !fetch.Message.isEmpty()
                        ? fetch.Message
                        : (number.isEmpty() ? QStringLiteral("Nie pobrano faktury z KSeF.")
                                            : Format(QStringLiteral("Nie pobrano faktury %s z KSeF."), number));
        return r;
    }
    PrepareSchema();
    const QString env = environmentCode.trimmed().toUpper();
    TKsefSyncPlan plan;
    plan.EnvironmentCode = env;
    plan.MaxDownloads = 1;
    TKsefSyncFetch sync;
    sync.Found[kikPurchase].push_back(fetch.Metadata);
    // Without a downloaded file the sync gets the metadata alone, which happens for forms the
    // program cannot read.
    if (!fetch.Data.isEmpty())
        sync.Files.push_back({fetch.Metadata.KsefNumber, fetch.Data});
    const TKsefSyncResult applied = FInbox->ApplySync(plan, sync, user);
    const int inboxId = FirstId(QStringLiteral("SELECT id FROM ksef_faktura WHERE id_firma = :id_firma AND numer_ksef = :wartosc"),
                                number, env);
    TKsefInboxItem item;
    const bool hasRow = inboxId > 0 && FInbox->FindById(inboxId, item);
    r.InboxId = inboxId;
    TPurchaseInvoice purchase;
    // Success is judged by whether a purchase with this number now exists, not by the counts of
    // the sync. A purchase that was there before therefore also gives pksImported.
    if (FPurchases->FindByKsefNumber(number, purchase)) {
        r.State = pksImported;
        r.PurchaseId = purchase.Id;
        r.Message = hasRow && !item.Message.isEmpty()
                        ? Format(QStringLiteral("Faktura %s (%s): %s"), purchase.Number, number, item.Message)
                        : Format(QStringLiteral("Faktura %s (%s) pobrana z KSeF i zapisana w zakupach („do sprawdzenia”)."),
                                 purchase.Number, purchase.SupplierName);
        if (!applied.Corrections.isEmpty())
            r.Message += u' ' + applied.Corrections.join(u' ');
        return r;
    }
    r.State = pksError;
    // The message of the inbox row is the more specific reason; the sync summary stands in when
    // there is no row or its message is empty.
    r.Message = Format(QStringLiteral("Faktury %s nie zapisano w zakupach: %s"), number,
                       hasRow && !item.Message.isEmpty() ? item.Message : KsefSyncSummary(applied));
    return r;
}

// The environment comes from the source when there is one, and otherwise from the key. Without a
// source the local search and the import from the inbox still work; just the download is refused.
TPurchaseKsefLookupResult TPurchaseKsefLookup::FindOrDownload(const TPurchaseKsefKey& key, IPurchaseKsefSource* source,
                                                              const QString& user)
{
    const QString env = source ? source->EnvironmentCode() : key.EnvironmentCode;
    TPurchaseKsefLookupResult found = Find(key, env);
    if (found.State == pksInInbox)
        return ImportFromInbox(found.InboxId, user);
    if (found.State != pksNeedsDownload)
        return found;
    if (!source) {
        found.State = pksError;
        found.Message += QStringLiteral(" Połączenie z KSeF jest niedostępne.");
        return found;
    }
    TPurchaseKsefFetch fetch;
    // The number can be set even for a key with link data alone: HashSearch may have found an
    // inbox row without a file, and the fetch then goes by the number of that row.
    if (!found.KsefNumber.isEmpty())
        fetch = Fetch(found.KsefNumber, source);
    else
        fetch = Fetch(key, source);
    // Called after Fetch whether or not it found the invoice, and before Apply starts its database
    // work.
    source->Finish();
    return Apply(fetch, env, user);
}

} // namespace vendaro
