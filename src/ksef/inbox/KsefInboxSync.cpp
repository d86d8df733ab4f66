// The download of the KSeF inbox: the plan (database), the fetch (KSeF only)
// and the applying of its result, with the import into purchases and sales.
#include "ksef/inbox/KsefInboxRepository.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "ksef/inbox/KsefInboxInternal.h"
#include "ksef/inbox/PurchaseFromKsef.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/vehicles/PurchaseVehicleChecks.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceXml.h"

#include <algorithm>

namespace vendaro {

using namespace ksefinbox;

namespace {

// A sorted list of upper-case KSeF numbers searched by halves.
class TSortedNumbers {
public:
    void Add(const QString& number)
    {
        const QString key = KeyOf(number);
        if (key.isEmpty())
            return;
        auto it = std::lower_bound(FItems.begin(), FItems.end(), key);
        if (it == FItems.end() || *it != key)
            FItems.insert(it, key);
    }
    // Appends everything first and sorts once, which is cheaper than finding a place for each
    // number in turn. Empty numbers are dropped, and what was already in the list is merged with
    // the new ones.
    void AddAll(const QStringList& numbers)
    {
        FItems.reserve(FItems.size() + numbers.size());
        for (const QString& n : numbers) {
            const QString key = KeyOf(n);
            if (!key.isEmpty())
                FItems.append(key);
        }
        std::sort(FItems.begin(), FItems.end());
        // std::unique removes only neighbouring duplicates, so it has to follow the sort. Contains
        // depends on the sorted order as well.
        FItems.erase(std::unique(FItems.begin(), FItems.end()), FItems.end());
    }
    // The number goes through the same KeyOf as the stored ones, so callers may pass it in any
    // letter case.
    bool Contains(const QString& number) const
    {
        return std::binary_search(FItems.begin(), FItems.end(), KeyOf(number));
    }
    const QStringList& Items() const { return FItems; }

private:
    QStringList FItems;
};

// The progress callback is optional: an empty one is skipped, so Fetch can report every step
// without checking.
void Report(const TKsefFetchProgress& progress, const QString& step, int done, int planned)
{
    if (progress)
        progress(step, done, planned);
}

// Puts the invoice number before each note, because notes of many invoices end up in one list.
// Callers pass the repository's CorrectionNotes straight after the write that produced them,
// before another write can replace them.
QString WithCorrections(const QString& number, const QStringList& notes, QStringList& out)
{
    for (const QString& note : notes)
        out.append(number + QStringLiteral(": ") + note);
    return {};
}

// Stores the payments one by one and returns how many went in. A payment refused with
// EPurchaseError or ECompanyError is logged and the next one is still tried; other exceptions
// leave the method. The purchase must already be saved, since its Id is written into each payment.
int AddKsefPayments(TPurchaseRepository& purchases, const TPurchaseInvoice& purchase, TPurchasePayments payments,
                    const QString& user)
{
    int stored = 0;
    for (TPurchasePayment& payment : payments) {
        payment.PurchaseId = purchase.Id;
        try {
            purchases.AddPayment(payment, user);
            ++stored;
        } catch (const EPurchaseError& e) {
            LogWarning(Format(QStringLiteral("Faktura zakupu %s: zapłata z KSeF nie zapisana - %s"),
                                    purchase.Number, e.Message()));
        } catch (const ECompanyError& e) {
            LogWarning(Format(QStringLiteral("Faktura zakupu %s: zapłata z KSeF nie zapisana - %s"),
                                    purchase.Number, e.Message()));
        }
    }
    return stored;
}

} // namespace

// Collects the company's KSeF numbers already present among sales and purchases, whichever way
// they got there. A table that does not exist adds nothing, so the method also works on a database
// without the sales or purchase tables.
QStringList TKsefInboxRepository::KnownKsefNumbers()
{
    TSortedNumbers known;
    QStringList all;
    // Each query passed here must have the one parameter id_firma and give the number in its first
    // column.
    auto read = [&](const QString& sql) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_firma", FCompanyId);
        q.Open();
        for (; !q.Eof(); q.Next())
            all.append(q.Field(0).AsString());
    };
    if (TableExists(*FConnection, QStringLiteral("faktura"))) {
        read(QStringLiteral("SELECT numer_ksef_spoza_programu FROM faktura WHERE id_firma = :id_firma AND "
                            "numer_ksef_spoza_programu IS NOT NULL"));
        // This check sits inside the one for faktura because the query joins it: the company is
        // filtered on faktura, not on faktura_ksef.
        if (TableExists(*FConnection, QStringLiteral("faktura_ksef")))
            read(QStringLiteral("SELECT k.numer_ksef FROM faktura_ksef k JOIN faktura f ON f.id = k.id_faktura "
                                "WHERE f.id_firma = :id_firma AND k.numer_ksef IS NOT NULL"));
    }
    if (TableExists(*FConnection, QStringLiteral("faktura_zakupu")))
        read(QStringLiteral("SELECT numer_ksef FROM faktura_zakupu WHERE id_firma = :id_firma AND numer_ksef IS NOT NULL"));
    known.AddAll(all);
    return known.Items();
}

// Reads from the database all that Fetch needs, so that Fetch can run without it: the start date
// of each kind, the numbers already known and the invoices still waiting for their file.
TKsefSyncPlan TKsefInboxRepository::PlanSync(const QString& environmentCode, const QDateTime& defaultFromUtc,
                                             int maxDownloads)
{
    TKsefSyncPlan plan;
    plan.EnvironmentCode = environmentCode;
    plan.MaxDownloads = maxDownloads;
    for (TKsefInboxKind kind : {kikSales, kikPurchase}) {
        QDateTime from;
        // A saved sync point wins; the caller's default date serves only a kind that has none in
        // this environment.
        plan.DateFrom[kind] = TryGetSyncFrom(environmentCode, kind, from) ? from : defaultFromUtc.toUTC();
    }
    // Has to run before the rows are read below, so that the states tested there are already put
    // right.
    ReleaseRowsWithoutFile(environmentCode);
    TSortedNumbers program;
    program.AddAll(KnownKsefNumbers());
    QStringList known = program.Items();
    // Fields 0 to 19 are read by position below, so a column added or moved here shifts those
    // indexes; only stan and ma_plik are read by name. The CASE tells whether a file exists
    // without loading it.
    TDbQuery q(*FConnection, QStringLiteral("SELECT numer_ksef, numer_faktury, data_wystawienia, data_przyjecia, "
                                            "data_nadania_numeru, data_trwalego_zapisu, nip_sprzedawcy, "
                                            "nazwa_sprzedawcy, typ_id_nabywcy, id_nabywcy, nazwa_nabywcy, netto, vat, "
                                            "brutto, waluta, rodzaj, tryb, struktura, kod_struktury, skrot, stan, "
                                            "CASE WHEN plik_xml IS NULL THEN 0 ELSE 1 END AS ma_plik "
                                            "FROM ksef_faktura WHERE id_firma = :id_firma AND srodowisko = :srodowisko "
                                            "ORDER BY id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QString number = q.Field(0).AsString();
        // Every row of the inbox counts as known, whatever its state. Those that still need a file
        // travel in Pending, so Fetch does not queue them a second time when the list returns them
        // again.
        known.append(number);
        const int state = q.FieldByName(u"stan").AsInteger();
        const bool hasXml = q.FieldByName(u"ma_plik").AsInteger() != 0;
        // A row waits for download when it is in state 1, or in state 5 without a file. A row in
        // state 5 that has its file is left to ImportDownloaded, which retries from that file.
        // Numbers already in the program are left out too, since LinkKnownInvoices can link them
        // with no download.
        if (!(state == 1 || (state == 5 && !hasXml)) || program.Contains(number))
            continue;
        TKsefInvoiceMetadata m;
        m.KsefNumber = number;
        m.InvoiceNumber = q.Field(1).AsString();
        m.IssueDate = q.Field(2).AsDateTime().date();
        m.InvoicingDate = AsUtc(q.Field(3).AsDateTime());
        m.AcquisitionDate = AsUtc(q.Field(4).AsDateTime());
        m.PermanentStorageDate = AsUtc(q.Field(5).AsDateTime());
        m.SellerNip = q.Field(6).AsString();
        m.SellerName = q.Field(7).AsString();
        m.BuyerIdType = q.Field(8).AsString();
        m.BuyerId = q.Field(9).AsString();
        m.BuyerName = q.Field(10).AsString();
        m.NetAmount = q.Field(11).AsMoney();
        m.VatAmount = q.Field(12).AsMoney();
        m.GrossAmount = q.Field(13).AsMoney();
        m.CurrencyCode = q.Field(14).AsString();
        m.InvoiceType = q.Field(15).AsString();
        m.InvoicingMode = q.Field(16).AsString();
        m.FormCode = q.Field(17).AsString();
        m.FormSystemCode = q.Field(18).AsString();
        m.InvoiceHash = q.Field(19).AsString();
        plan.Pending.push_back(m);
    }
    // The inbox numbers were appended after the sorted ones, so this list may be unsorted and hold
    // repeats. Fetch puts it through TSortedNumbers before searching it.
    plan.Known = known;
    return plan;
}

// Talks to KSeF and touches no database. KSeF errors are not thrown on but recorded: StopMessage
// ends the whole run, while the Failed lists hold single invoices. Whatever was fetched before a
// stop stays in the result, so ApplySync can still store it.
TKsefSyncFetch TKsefInboxRepository::Fetch(const TKsefSyncPlan& plan, IKsefInvoiceSource& source,
                                           const TKsefFetchProgress& progress)
{
    TKsefSyncFetch result;
    TSortedNumbers known;
    known.AddAll(plan.Known);

    // Logging in is an optional ability of the source. An empty step text means there is nothing
    // to log in to now, and a failed login leaves a StopMessage that keeps both loops below from
    // calling KSeF.
    if (auto* login = dynamic_cast<IKsefInvoiceSourceLogin*>(&source)) {
        const QString step = login->LoginStep();
        if (!step.isEmpty()) {
            Report(progress, step, 0, 0);
            try {
                login->Login();
            } catch (const EKsefRateLimit& e) {
                result.StopMessage = KsefRateLimitMessage(e.RetryAfter, false);
            } catch (const EKsefError& e) {
                result.StopMessage = e.Message();
            }
        }
    }

    // Invoices left from earlier runs go first, so they use the download limit before the newly
    // found ones.
    std::vector<TKsefInvoiceMetadata> downloads = plan.Pending;
    // Keys of everything queued so far. Without it an invoice returned by both the sales and the
    // purchase query would be downloaded twice.
    QStringList onList;
    for (const TKsefInvoiceMetadata& m : downloads)
        onList.append(KeyOf(m.KsefNumber));

    for (TKsefInboxKind kind : {kikSales, kikPurchase}) {
        if (!result.StopMessage.isEmpty())
            break;
        Report(progress, Format(QStringLiteral("Pobieranie listy faktur z KSeF (%s)..."), KsefInboxKindCaption(kind)), 0,
               0);
        try {
            // The end point is kept only once the query has succeeded. After an error Hwm stays
            // invalid for this kind, and ApplySync then leaves its sync point where it was.
            QDateTime hwm;
            result.Found[kind] = source.Query(KsefInboxKindSubject(kind), plan.DateFrom[kind], hwm);
            result.Hwm[kind] = hwm;
        } catch (const EKsefRateLimit& e) {
            result.StopMessage = KsefRateLimitMessage(e.RetryAfter, false);
            break;
        } catch (const EKsefError& e) {
            result.StopMessage = e.Message();
            break;
        }
        for (const TKsefInvoiceMetadata& m : result.Found[kind]) {
            const QString key = KeyOf(m.KsefNumber);
            // An invoice in a form the program does not read stays in Found, so it is still listed
            // in the inbox, but its file is not downloaded.
            if (known.Contains(key) || !IsReadableInvoiceForm(m) || onList.contains(key))
                continue;
            downloads.push_back(m);
            onList.append(key);
        }
    }

    // Used for the progress texts. A negative limit is raised to 0 before the cast, as it would
    // otherwise become a huge size_t. With 70 invoices queued and a limit of 60 planned is 60;
    // with a limit of -1 it is 0.
    const int planned = int(std::min<size_t>(downloads.size(), size_t(std::max(plan.MaxDownloads, 0))));
    int done = 0;
    int waits = 0;
    // The index moves only at the end of the body, so that the continue after a wait takes the
    // same invoice again.
    for (size_t i = 0; i < downloads.size();) {
        if (!result.StopMessage.isEmpty() || done >= plan.MaxDownloads)
            break;
        const TKsefInvoiceMetadata& m = downloads[i];
        Report(progress,
               Format(QStringLiteral("Pobieranie pliku faktury %d z %d: %s"), done + 1, planned, m.InvoiceNumber), done,
               planned);
        // Counted before the attempt, so a failed download uses up the limit as well. Only a wait
        // gives the attempt back: with 3 done the fourth makes it 4, and a rate limit returns it
        // to 3.
        ++done;
        try {
            result.Files.push_back({m.KsefNumber, source.Download(m)});
        } catch (const EKsefRateLimit& e) {
            const int s = e.RetryAfter;
            // Only short waits are sat out, of 1 to 120 seconds and at most five in one run. A
            // wait of 30 seconds is taken; one of 600 seconds, an unknown time given as 0, or a
            // sixth limit ends the run with a message.
            if (s >= 1 && s <= 120 && waits < 5) {
                ++waits;
                --done;
                Report(progress,
                       Format(QStringLiteral(
                                  "Limit zapytań KSeF - oczekiwanie %d s przed kolejnym plikiem (pobrano %d z %d)..."),
                              s, done, planned),
                       done, planned);
                source.Wait(s);
                continue; // the same invoice again
            }
            result.StopMessage = KsefRateLimitMessage(s, true);
        } catch (const EKsefConnectionError& e) {
            // A connection error ends the run without blaming the invoice, whose row then keeps
            // its state. Other KSeF errors are charged to this invoice alone and the loop goes on
            // to the next.
            result.StopMessage = e.Message();
        } catch (const EKsefError& e) {
            // The two Failed lists are parallel: a number and its message share an index, so they
            // must grow together.
            result.FailedNumbers.append(m.KsefNumber);
            result.FailedMessages.append(e.Message());
        }
        ++i;
    }
    Report(progress, QStringLiteral("Zapisywanie pobranych faktur..."), planned, planned);
    return result;
}

// Settles rows still waiting for a file whose invoice is already in the program under the same
// KSeF number, and returns how many there were. It uses the same condition as PlanSync, which left
// these numbers out of the download.
int TKsefInboxRepository::LinkKnownInvoices(const QString& environmentCode)
{
    int linked = 0;
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    TInvoiceRepository invoices(FConnection, FCompanyId);
    for (const TKsefInboxItem& item : List(environmentCode)) {
        if (!(item.State == kbsToDownload || (item.State == kbsError && !item.HasXml)))
            continue;
        if (item.Kind == kikPurchase) {
            TPurchaseInvoice purchase;
            if (!purchases.FindByKsefNumber(item.Metadata.KsefNumber, purchase))
                continue;
            // The purchase may already hold the XML; a copy then goes to the inbox row, so that it
            // has its file with no call to KSeF.
            const QString xml = purchases.LoadXml(purchase.Id);
            if (!xml.isEmpty())
                StoreInvoiceFile(environmentCode, item.Metadata.KsefNumber, xml.toUtf8());
            SetState(item.Id, kbsImported, QStringLiteral("Faktura była już w zakupach - powiązano po numerze KSeF."),
                     purchase.Id, 0);
            ++linked;
        } else {
            int invoiceId = 0;
            if (!invoices.FindByKsefNumber(item.Metadata.KsefNumber, invoiceId))
                continue;
            SetState(item.Id, kbsImported, QStringLiteral("Faktura była już w sprzedaży - powiązano po numerze KSeF."),
                     0, invoiceId);
            ++linked;
        }
    }
    return linked;
}

// Writes the result of Fetch in an order that matters: the listed rows first, then their files and
// failures, which are matched to the rows by number, then the links to known invoices, the import,
// and last the count of what still waits.
TKsefSyncResult TKsefInboxRepository::ApplySync(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch,
                                                const QString& user)
{
    RequireCompany();
    TKsefSyncResult result;
    const QString env = plan.EnvironmentCode;
    for (TKsefInboxKind kind : {kikSales, kikPurchase}) {
        for (const TKsefInvoiceMetadata& m : fetch.Found[kind])
            if (AddListedInvoice(env, kind, m))
                ++result.NewInvoices;
        // The sync point moves only after the invoices of this kind have been added. Were it saved
        // first, an error between the two would leave invoices that later queries no longer ask
        // for.
        if (fetch.Hwm[kind].isValid())
            SaveSyncPoint(env, kind, fetch.Hwm[kind]);
    }
    QStringList failedNumbers = fetch.FailedNumbers;
    QStringList failedMessages = fetch.FailedMessages;
    // Evens out the lists before more pairs are appended below. With 3 numbers and 2 messages, the
    // next message would otherwise land at the index of the third number.
    while (failedMessages.size() < failedNumbers.size())
        failedMessages.append(QString());
    for (const TKsefFetchedFile& file : fetch.Files) {
        // Bytes that are not UTF-8 would be imported with replaced letters (a
        // supplier's name garbled): the row shows the error instead.
        if (!IsValidUtf8(file.Data)) {
            failedNumbers.append(file.KsefNumber);
            failedMessages.append(QStringLiteral("Plik faktury pobrany z KSeF nie jest poprawnym tekstem UTF-8 - "
                                                 "faktury nie zapisano. Pobierz ją ponownie lub wpisz ręcznie."));
            continue;
        }
        StoreInvoiceFile(env, file.KsefNumber, file.Data);
        ++result.Downloaded;
    }
    for (qsizetype i = 0; i < failedNumbers.size(); ++i) {
        const QString message = failedMessages.value(i);
        // The condition on stan keeps a failed download from overwriting a row that has moved on,
        // for example one already imported. The row holds at most 512 characters of the message,
        // while the result gets it whole.
        TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_faktura SET stan = 5, komunikat = :komunikat WHERE "
                                                "id_firma = :id_firma AND srodowisko = :srodowisko AND "
                                                "numer_ksef = :numer AND stan IN (1, 5)"));
        SetParamTextNullIfBlank(q, u"komunikat", message.left(512));
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamText(q, u"srodowisko", env);
        SetParamText(q, u"numer", KeyOf(failedNumbers[i]));
        q.ExecSQL();
        result.Messages.append(failedNumbers[i] + QStringLiteral(": ") + message);
    }
    // Runs after the failures are marked, so a row whose download has just failed is still linked
    // if the invoice is already in the program.
    const int linked = LinkKnownInvoices(env);
    const TKsefSyncResult imported = ImportDownloaded(env, user);
    result.Imported = imported.Imported;
    result.VehiclesAssigned = imported.VehiclesAssigned;
    result.PaymentsAdded = imported.PaymentsAdded;
    result.Skipped = imported.Skipped;
    result.Corrections = imported.Corrections;
    result.Linked = imported.Linked + linked;
    result.Errors = imported.Errors + int(fetch.FailedNumbers.size());
    result.Messages += imported.Messages;
    result.StopMessage = fetch.StopMessage;
    // Counted at the very end, when linking has already taken rows out of this state. Rows in
    // error are not included, even those without a file.
    result.Remaining = CountInState(env, kbsToDownload);
    return result;
}

// Imports each row that has its file, then goes over the purchases to fill in what is missing. It
// needs no connection to KSeF and can be run on its own.
TKsefSyncResult TKsefInboxRepository::ImportDownloaded(const QString& environmentCode, const QString& user)
{
    TKsefSyncResult result;
    // A "pobrana" row without its file would fail every import: it goes back to download.
    ReleaseDeletedDocuments();
    ReleaseRowsWithoutFile(environmentCode);
    const TKsefInboxItems items = List(environmentCode);
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const TKsefInboxItem& row = items[i];
        // A row in error is tried again at every import as long as it has its file, so removing
        // the cause is enough for it to go through.
        if (!(row.State == kbsDownloaded || (row.State == kbsError && row.HasXml)))
            continue;
        QStringList corrections;
        TKsefInboxItem after;
        try {
            // An import that fails normally returns the row in state kbsError. EKsefInboxError is
            // thrown when the row or its file is missing, and ECompanyError is not handled here,
            // so it ends the whole run.
            after = ImportItem(row.Id, user, corrections);
        } catch (const EKsefInboxError& e) {
            // A row without its file must not stop the rows after it.
            SetState(row.Id, kbsError, e.Message(), row.PurchaseId, row.InvoiceId);
            FindById(row.Id, after);
        }
        result.Corrections += corrections;
        switch (after.State) {
        case kbsImported:
            // The message tells the two cases apart: empty for a document created now, filled in
            // when the invoice was there before. Giving a new document a message would move it
            // from Imported to Linked in the summary.
            if (after.Message.isEmpty())
                ++result.Imported;
            else
                ++result.Linked;
            break;
        case kbsSkipped:
            ++result.Skipped;
            break;
        case kbsError:
            ++result.Errors;
            result.Messages.append(after.Metadata.InvoiceNumber + QStringLiteral(" (") + after.Metadata.KsefNumber +
                                   QStringLiteral("): ") + after.Message);
            break;
        default:
            break;
        }
    }
    // These passes look at the purchases themselves and not at the rows above, so they also
    // complete invoices imported by earlier runs, for example after a contractor or a vehicle has
    // been added.
    QStringList corrections;
    LinkPurchaseSuppliers(user, corrections);
    result.Corrections += corrections;
    result.VehiclesAssigned = AssignPurchaseVehicles(user);
    result.PaymentsAdded = CompletePurchasePayments(user);
    return result;
}

TKsefInboxItem TKsefInboxRepository::ImportItem(int id, const QString& user)
{
    QStringList corrections;
    return ImportItem(id, user, corrections);
}

// Imports one row and returns it as stored. An exception from the import itself becomes the row's
// error state and message, but ECompanyError passes through and leaves the row as it was.
TKsefInboxItem TKsefInboxRepository::ImportItem(int id, const QString& user, QStringList& corrections)
{
    corrections.clear();
    RequireCompany();
    // Comes before the row is read, so that the state tested below already reflects it.
    ReleaseDeletedDocuments();
    TKsefInboxItem item;
    if (!FindById(id, item))
        throw EKsefInboxError(Format(QStringLiteral("Faktura z KSeF o identyfikatorze %d nie istnieje."), id));
    // Makes a repeated call harmless: an imported row is returned as it is and no second document
    // is made.
    if (item.State == kbsImported)
        return item;
    const QString xml = LoadXml(id);
    if (xml.isEmpty())
        throw EKsefInboxError(Format(QStringLiteral("Faktura %s nie ma pobranego pliku z KSeF - pobierz faktury ponownie."),
                                     item.Metadata.KsefNumber));
    try {
        if (item.Kind == kikPurchase)
            ImportPurchaseItem(item, xml, user, corrections);
        else
            ImportSaleItem(item, xml, user);
    } catch (const ECompanyError&) {
        throw;
    } catch (const Exception& e) {
        item.State = kbsError;
        item.Message = e.Message();
    }
    // The import methods only fill in the item; this is the one place that writes their outcome.
    // The row is then read again so that the caller sees what was really stored.
    SetState(item.Id, item.State, item.Message, item.PurchaseId, item.InvoiceId);
    FindById(item.Id, item);
    return item;
}

// Ends in one of three ways: the purchase is found by its KSeF number, a purchase entered without
// that number is recognised and completed, or a new one is created. The first two leave a message,
// the third clears it.
void TKsefInboxRepository::ImportPurchaseItem(TKsefInboxItem& item, const QString& xml, const QString& user,
                                              QStringList& corrections)
{
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    TPurchaseInvoice existing;
    // Checked before parsing, so an invoice already in purchases is linked even when its XML could
    // not be read.
    if (purchases.FindByKsefNumber(item.Metadata.KsefNumber, existing)) {
        item.State = kbsImported;
        item.PurchaseId = existing.Id;
        item.Message = QStringLiteral("Faktura była już w zakupach.");
        return;
    }
    const TInvoice invoice = TInvoiceXml::Parse(xml);
    TPurchaseInvoice purchase = PurchaseFromKsefInvoice(invoice, item.Metadata, FCompanyId);
    if (purchases.FindDuplicate(purchase, existing)) {
        // A purchase that already carries a KSeF number keeps it; only one without it is loaded,
        // marked and saved.
        if (existing.KsefMarker != jkmKsefNumber) {
            TPurchaseInvoice fresh = purchases.Load(existing.Id);
            fresh.KsefMarker = jkmKsefNumber;
            fresh.KsefNumber = purchase.KsefNumber;
            purchases.Save(fresh, user);
            WithCorrections(fresh.Number, purchases.CorrectionNotes(), corrections);
        }
        // The file is added only where there is none, so one stored earlier is not overwritten.
        if (purchases.LoadXml(existing.Id).isEmpty())
            purchases.SaveXml(existing.Id, xml, QStringLiteral("KSeF"));
        item.State = kbsImported;
        item.PurchaseId = existing.Id;
        item.Message = QStringLiteral("Faktura była już w zakupach (wpisana ręcznie) - dopisano numer KSeF i plik.");
        return;
    }
    const TContractor supplier = purchase.SupplierContractor();
    // A supplier without a tax number cannot be matched to a contractor. The purchase is saved all
    // the same, and LinkPurchaseSuppliers can link it later if a match turns up.
    if (supplier.TaxIdType != tiNone && !supplier.TaxId.trimmed().isEmpty()) {
        TContractorRepository contractors(*FConnection, FCompanyId);
        TContractor found;
        if (contractors.FindByTaxId(supplier.TaxIdType, supplier.TaxIdCountry, supplier.TaxId, found))
            purchase.ContractorId = found.Id;
    }
    // Stands before Save, so that a vehicle set here is stored together with the purchase.
    SuggestVehicleForPurchase(purchases, purchase, xml);
    // Must precede the file and the payments, as both are stored under the purchase's Id.
    purchases.Save(purchase, user);
    purchases.SaveXml(purchase.Id, xml, QStringLiteral("KSeF"));
    TVehicles vehicles;
    bool loaded = false;
    const TInvoice again = TInvoiceXml::Parse(xml);
    AddKsefPayments(purchases, purchase, PaymentsForPurchase(purchases, again, purchase, vehicles, loaded), user);
    item.State = kbsImported;
    item.PurchaseId = purchase.Id;
    item.Message.clear();
}

// An invoice sent from the program comes back in the sales list, so the number is looked up first
// and such a row is only linked. Only an unknown one is parsed and registered under its KSeF
// number.
void TKsefInboxRepository::ImportSaleItem(TKsefInboxItem& item, const QString& xml, const QString& user)
{
    TInvoiceRepository invoices(FConnection, FCompanyId);
    int invoiceId = 0;
    if (invoices.FindByKsefNumber(item.Metadata.KsefNumber, invoiceId)) {
        item.State = kbsImported;
        item.InvoiceId = invoiceId;
        item.Message = QStringLiteral("Faktura wysłana z programu albo zarejestrowana wcześniej.");
        return;
    }
    const TInvoice registered = invoices.RegisterFromKsef(TInvoiceXml::Parse(xml), item.Metadata.KsefNumber, user);
    item.State = kbsImported;
    item.InvoiceId = registered.Id;
    item.Message.clear();
}

int TKsefInboxRepository::LinkPurchaseSuppliers(const QString& user)
{
    QStringList corrections;
    return LinkPurchaseSuppliers(user, corrections);
}

// Goes through the purchases with no contractor and links those whose supplier's tax number is now
// found. Purchases already linked are not touched. Returns the number linked.
int TKsefInboxRepository::LinkPurchaseSuppliers(const QString& user, QStringList& corrections)
{
    corrections.clear();
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    TContractorRepository contractors(*FConnection, FCompanyId);
    int count = 0;
    for (const TPurchaseInvoice& p : purchases.List(TPurchaseListFilter())) {
        if (p.ContractorId != 0)
            continue;
        const TContractor supplier = p.SupplierContractor();
        if (supplier.TaxIdType == tiNone || supplier.TaxId.trimmed().isEmpty())
            continue;
        TContractor found;
        if (!contractors.FindByTaxId(supplier.TaxIdType, supplier.TaxIdCountry, supplier.TaxId, found))
            continue;
        purchases.SetContractor(p.Id, found.Id, user);
        WithCorrections(p.Number, purchases.CorrectionNotes(), corrections);
        ++count;
    }
    return count;
}

// Gives a vehicle to purchases in state 1 that came with a KSeF number and have none yet. Returns
// how many were saved with one.
int TKsefInboxRepository::AssignPurchaseVehicles(const QString& user)
{
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    TPurchaseListFilter filter;
    filter.StateCode = 1;
    QList<int> ids;
    for (const TPurchaseInvoice& p : purchases.List(filter))
        if (p.VehicleId == 0 && p.KsefMarker == jkmKsefNumber)
            ids.append(p.Id);
    // The three early returns spare the loading and searching of each invoice when there is no
    // candidate, no vehicle table or no vehicle.
    if (ids.isEmpty())
        return 0;
    TVehicleRepository vehicleRepository(*FConnection);
    if (!vehicleRepository.SchemaExists())
        return 0;
    const TVehicles vehicles = vehicleRepository.GetVehicles(FCompanyId);
    if (vehicles.isEmpty())
        return 0;
    int count = 0;
    for (int id : ids) {
        // Each purchase is handled on its own: one refused by the repository is passed over
        // without being counted, and the rest still get their turn.
        try {
            TPurchaseInvoice purchase = purchases.Load(id);
            const QString xml = purchases.LoadXml(id);
            const TPurchaseVehicleHint hint = SuggestPurchaseVehicle(purchase, PurchaseVehicleSearchText(purchase, xml),
                                                                     vehicles, purchases.SupplierVehicleIds(purchase));
            QString note;
            if (!AssignHintedVehicle(purchase, hint, vehicles, note) || purchase.VehicleId == 0)
                continue;
            // The purchase is a copy in memory, so leaving here drops the vehicle just assigned
            // and the stored record stays unchanged.
            if (!CheckPurchaseVehicle(purchase, vehicles).Error.isEmpty())
                continue;
            // Existing notes come first, so a cut at 1000 characters shortens the new note: 990
            // characters, a space and a note of 30 make 1021, and the last 21 are lost.
            if (!note.isEmpty())
                purchase.Notes = (purchase.Notes + u' ' + note).trimmed().left(1000);
            purchases.Save(purchase, user);
            ++count;
        } catch (const EPurchaseError&) {
        } catch (const ECompanyError&) {
        }
    }
    return count;
}

// Adds payments to KSeF purchases that have none, and returns the number of purchases completed,
// not of payments.
int TKsefInboxRepository::CompletePurchasePayments(const QString& user)
{
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    TPurchaseListFilter filter;
    filter.StateCode = 1;
    filter.IncludeRejected = true;
    // Kept outside the loop and handed to every PaymentsForPurchase call, so what one call leaves
    // here serves the next.
    TVehicles vehicles;
    bool loaded = false;
    int count = 0;
    for (const TPurchaseInvoice& header : purchases.List(filter)) {
        // A paid amount other than zero means payments are already there, so running this again
        // does not add them twice. A total of zero leaves nothing to pay.
        if (header.KsefMarker != jkmKsefNumber || !header.PaidAmount.IsZero() || header.TotalGross.IsZero())
            continue;
        try {
            const QString xml = header.HasXml ? purchases.LoadXml(header.Id) : QString();
            // A purchase without a file is not skipped: an empty invoice is passed, and the
            // payments can then come only from the purchase and the vehicles.
            const TInvoice invoice = xml.trimmed().isEmpty() ? TInvoice() : TInvoiceXml::Parse(xml);
            if (AddKsefPayments(purchases, header, PaymentsForPurchase(purchases, invoice, header, vehicles, loaded),
                                user) > 0)
                ++count;
        } catch (const Exception& e) {
            LogWarning(Format(QStringLiteral("Faktura zakupu %s: zapłata z KSeF nie uzupełniona - %s"),
                                    header.Number, e.Message()));
        }
    }
    return count;
}

} // namespace vendaro
