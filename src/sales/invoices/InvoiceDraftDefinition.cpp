/*
 * Ties sales invoices to the draft service: it declares the tables of a working copy, fills new,
 * copied and correcting copies, and saves them through the invoice repository on commit. The kind
 * and origin of a new copy reach InitializeNew through FNewKind and FNewExternal, which are set
 * just for the duration of the Begin call. Between start and commit, Load and Store exchange the
 * whole invoice with the working copy. Each path that changes amounts recalculates before it
 * stores.
 */
#include "sales/invoices/InvoiceDraftDefinition.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

namespace {

// Puts a member back to its resting value however the call ends.
template <typename T>
class TRestore {
public:
    // The destructor writes back the given after value, not the value found in the field, so
    // scopes on one field don't nest. Copying is deleted because a second destructor would reset
    // the field too early.
    TRestore(T& field, T during, T after) : FField(field), FAfter(after) { FField = during; }
    ~TRestore() { FField = FAfter; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FField;
    T FAfter;
};

// Tables linked straight to the header by id_faktura. faktura_podmiot is left out because it has a
// child table of its own and is added separately in the constructor.
const QStringList kChildTables{
    QStringLiteral("faktura_podsumowanie"),      QStringLiteral("faktura_wiersz"),
    QStringLiteral("faktura_korygowana"),        QStringLiteral("faktura_zaliczka"),
    QStringLiteral("faktura_zaliczka_czesciowa"), QStringLiteral("faktura_zamowienie_wiersz"),
    QStringLiteral("faktura_dokument"),          QStringLiteral("faktura_opis"),
    QStringLiteral("faktura_rozliczenie"),       QStringLiteral("faktura_termin_platnosci"),
    QStringLiteral("faktura_zaplata"),           QStringLiteral("faktura_rachunek"),
    QStringLiteral("faktura_nowy_srodek_transportu")};

// Called from the initializer list, so a null repository stops construction before the pointer is
// stored.
TInvoiceRepository* RequireRepository(TInvoiceRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Edycja faktur wymaga repozytorium faktur."));
    return repository;
}

} // namespace

TInvoiceDraftDefinition::TInvoiceDraftDefinition(TInvoiceRepository* repository, const QString& documentType)
    : TDocumentDefinition(documentType, QStringLiteral("faktura")), FRepository(RequireRepository(repository)),
      FClock([] { return Clock::Now(); })
{
    SetVersionField(QStringLiteral("wersja"));
    for (const QString& table : kChildTables)
        Header().AddChild(table, QStringLiteral("id_faktura"));
    // Contacts belong to a party, not to the invoice, so they hang one level deeper and are linked
    // by id_faktura_podmiot.
    TDraftTableDef& parties = Header().AddChild(QStringLiteral("faktura_podmiot"), QStringLiteral("id_faktura"));
    parties.AddChild(QStringLiteral("faktura_podmiot_kontakt"), QStringLiteral("id_faktura_podmiot"));
}

TInvoiceDraftDefinition::~TInvoiceDraftDefinition() = default;

void TInvoiceDraftDefinition::SetClock(std::function<QDateTime()> clock)
{
    // An empty function brings back the program clock. FClock is thus never empty, and Today can
    // call it without a check.
    FClock = clock ? std::move(clock) : std::function<QDateTime()>([] { return Clock::Now(); });
}

QDate TInvoiceDraftDefinition::Today() const { return FClock().date(); }

TDocumentDraftInfo TInvoiceDraftDefinition::BeginNew(TDocumentDrafts& drafts, TInvoiceKind kind)
{
    // drafts.BeginNew has no parameter for the kind, so it is handed over in FNewKind. The scope
    // resets it to ikVat even when the call throws; otherwise the next new invoice would inherit
    // it.
    TRestore<TInvoiceKind> scope(FNewKind, kind, ikVat);
    return drafts.BeginNew();
}

TDocumentDraftInfo TInvoiceDraftDefinition::BeginNewExternal(TDocumentDrafts& drafts, TInvoiceKind kind)
{
    // The flag is set around BeginNew, which adds the scope for the kind, so both hold while the
    // copy is created and both are reset afterwards.
    TRestore<bool> external(FNewExternal, true, false);
    return BeginNew(drafts, kind);
}

TDocumentDraftInfo TInvoiceDraftDefinition::BeginCorrection(TDocumentDrafts& drafts, int invoiceId)
{
    // The correction is built first: if the repository refuses, no working copy has been opened
    // yet.
    TInvoice correction = FRepository->NewCorrection(invoiceId);
    const TDocumentDraftInfo info = BeginNew(drafts, correction.Kind);
    // A failed Store would leave a copy holding just a blank invoice of that kind, so it is
    // discarded and the original exception passed on.
    try {
        Store(drafts, info, correction);
    } catch (...) {
        drafts.Discard(info.Id);
        throw;
    }
    // Read again because Store touched the draft after info was obtained.
    return drafts.Get(info.Id);
}

// Reads the invoice from the working copy's rows and gives it the id of the document being edited
// instead of the loaded one.
TInvoice TInvoiceDraftDefinition::ContextInvoice(TDocumentDraftContext& context)
{
    const TDocumentDraftInfo& info = context.Info();
    TInvoice invoice = FRepository->LoadDraft(info.Id, info.HeaderRowId);
    invoice.Id = context.DocumentId();
    return invoice;
}

void TInvoiceDraftDefinition::InitializeNew(TDocumentDraftContext& context)
{
    const QDate today = Today();
    TInvoice invoice = NewInvoice(FRepository->CompanyId(), FNewKind, today);
    invoice.SaleDate = today;
    invoice.External = FNewExternal;
    // An external invoice gets neither a default issue place nor a series. For the others a
    // missing default series is no error: SeriesId stays as NewInvoice left it.
    if (!FNewExternal) {
        invoice.IssuePlace = FRepository->DefaultIssuePlace();
        TInvoiceSeries series;
        if (FRepository->FindDefaultSeries(FNewKind, series))
            invoice.SeriesId = series.Id;
    }
    FRepository->StoreDraft(context.Info().Id, context.Info().HeaderRowId, invoice);
}

// Keeps the content of the source, such as parties and lines, and resets what belongs to its own
// life: identity, number, state, payments, KSeF data and stamps.
void TInvoiceDraftDefinition::InitializeCopy(TDocumentDraftContext& context)
{
    TInvoice invoice = ContextInvoice(context);
    const QDate today = Today();
    invoice.Id = 0;
    invoice.State = isDraft;
    invoice.Number.clear();
    invoice.NumberInSeries = 0;
    invoice.IssueDate = today;
    // A sale date left blank in the source stays blank in the copy.
    if (invoice.SaleDate.isValid())
        invoice.SaleDate = today;
    invoice.PaymentStatus = psUnpaid;
    invoice.PaymentDate = QDate();
    invoice.Payments.clear();
    invoice.Ksef = TInvoiceKsefInfo();
    ClearInvoiceStamps(invoice);
    // The copy of an external invoice becomes an own one, so its KSeF number is cleared, and so is
    // its series.
    if (invoice.External) {
        invoice.External = false;
        invoice.ExternalKsefNumber.clear();
        invoice.SeriesId = 0;
    }
    if (invoice.IssuePlace.trimmed().isEmpty())
        invoice.IssuePlace = FRepository->DefaultIssuePlace();
    // Follows the same order as Store: amounts first, then the cash method, then the write, so the
    // stored copy holds the results of both.
    FRepository->Calculate(invoice);
    if (!IsProforma())
        FRepository->ApplyCashMethod(invoice);
    FRepository->StoreDraft(context.Info().Id, context.Info().HeaderRowId, invoice);
}

// Only a draft may be edited. An EInvoiceError from reading the state becomes a refusal with its
// message as the reason; other exceptions pass through.
bool TInvoiceDraftDefinition::CanEdit(TDbConnection& /*connection*/, int documentId, QString& reason)
{
    reason.clear();
    try {
        if (FRepository->GetState(documentId) != isDraft) {
            reason = QStringLiteral(
                "Faktura jest wystawiona albo anulowana - zmiany wprowadza się fakturą korygującą.");
            return false;
        }
    } catch (const EInvoiceError& e) {
        reason = e.Message();
        return false;
    }
    return true;
}

int TInvoiceDraftDefinition::CommitDocument(TDocumentDraftContext& context)
{
    // Compares the connection objects themselves. With two connections the save would fall outside
    // the draft service's transaction and could persist without it.
    if (&context.Connection() != &FRepository->Connection())
        throw EDocumentDraftError(QStringLiteral("Wersje robocze faktur i repozytorium faktur muszą używać tego "
                                                 "samego połączenia z bazą (jedna transakcja zapisu)."));
    TInvoice invoice = ContextInvoice(context);
    // Saving against the version the edit began from lets the repository detect a change made
    // meanwhile. That conflict is rethrown as the draft service's own type, with a note that the
    // working copy is kept.
    invoice.Version = context.Info().SourceVersion;
    invoice.State = isDraft;
    try {
        FRepository->Save(invoice, context.Owner().UserName);
    } catch (const EInvoiceConflict& e) {
        throw EDocumentDraftConflict(e.Message() + QStringLiteral(" Wersja robocza została zachowana."));
    }
    return invoice.Id;
}

// Builds a one-line label: kind, number or a placeholder, buyer if named, line count and gross. An
// unnumbered new invoice with two lines reads as the kind followed by "(nowa), pozycje: 2, brutto"
// and the amount with its currency.
QString TInvoiceDraftDefinition::Caption(TDocumentDraftContext& context)
{
    const TInvoice invoice = ContextInvoice(context);
    QString text = InvoiceKindName(invoice.Kind) + QLatin1Char(' ');
    const QString number = invoice.Number.trimmed();
    if (!number.isEmpty())
        text += number;
    else
        text += context.IsNew() ? QStringLiteral("(nowa)") : QStringLiteral("(robocza)");
    const int buyer = IndexOfPartyKind(invoice.Parties, ipkBuyer);
    if (buyer >= 0 && !invoice.Parties[buyer].Party.Name.trimmed().isEmpty())
        text += QStringLiteral(", ") + invoice.Parties[buyer].Party.Name.trimmed();
    text += Format(QStringLiteral(", pozycje: %d, brutto %s %s"), int(invoice.Lines.size()),
                   FormatAmountPl(invoice.TotalGross), invoice.CurrencyCode);
    return text;
}

// Adds warnings but changes nothing: a draft resumed on a later day keeps its issue date and
// exchange rate until the user edits them.
void TInvoiceDraftDefinition::CheckRestore(TDocumentDraftContext& context, QStringList& warnings)
{
    const TInvoice invoice = ContextInvoice(context);
    const QDate today = Today();
    if (invoice.State == isDraft && invoice.IssueDate.isValid() && invoice.IssueDate != today)
        warnings.append(Format(QStringLiteral("Data wystawienia %s jest inna niż dzisiejsza (%s) - sprawdź daty faktury."),
                               FormatDatePl(invoice.IssueDate), FormatDatePl(today)));
    if (invoice.IsForeignCurrency() && !invoice.CurrencyCode.trimmed().isEmpty())
        warnings.append(Format(QStringLiteral("Faktura w walucie %s - sprawdź kurs (z dnia %s)."), invoice.CurrencyCode,
                               invoice.ExchangeRateDate.isValid() ? FormatDatePl(invoice.ExchangeRateDate)
                                                                  : QStringLiteral("-")));
}

TInvoice TInvoiceDraftDefinition::Load(TDocumentDrafts& drafts, const TDocumentDraftInfo& info)
{
    // Only the id of the caller's info is used; the rest is fetched again, so an info obtained
    // earlier still gives the current row and version.
    const TDocumentDraftInfo current = drafts.Get(info.Id);
    TInvoice invoice = FRepository->LoadDraft(current.Id, current.HeaderRowId);
    invoice.Id = current.DocumentId;
    invoice.Version = current.SourceVersion;
    return invoice;
}

void TInvoiceDraftDefinition::Store(TDocumentDrafts& drafts, const TDocumentDraftInfo& info, TInvoice& invoice)
{
    // The owner check comes before any calculation or write, so a refused call leaves both the
    // invoice and the working copy unchanged.
    drafts.CheckOwner(info.Id);
    const TDocumentDraftInfo current = drafts.Get(info.Id);
    FRepository->Calculate(invoice);
    if (!IsProforma())
        FRepository->ApplyCashMethod(invoice);
    FRepository->StoreDraft(current.Id, current.HeaderRowId, invoice);
    drafts.Touch(current.Id);
}

} // namespace vendaro
