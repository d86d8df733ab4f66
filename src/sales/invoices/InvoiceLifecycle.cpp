// Issuing, cancelling, deleting and correcting invoices, and the cash-method flag.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/taxsettings/VatRegisterRules.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceTexts.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro {

// Takes an invoice from draft to issued, cancelled, deleted or corrected, and sets the cash-method
// flag on the way. Issue completes the draft, calculates and validates it, then numbers, stores
// and reads it back in one transaction, and queues the hooks for after the commit. Cancel and
// Delete check the state, the external flag and the KSeF record before they write. NewCorrection
// builds a draft from the original and its latest issued correction, without storing it. The
// queries that name the company filter by FCompanyId, so an invoice of another company looks like
// one that does not exist.
bool TInvoiceRepository::IsExternalInvoice(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT spoza_programu FROM faktura WHERE id = :id AND id_firma = "
                                            ":id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    return !q.Eof() && q.Field(0).AsInteger() != 0;
}

// Returns 0 when no correction in state 2 refers to the invoice. The latest is chosen by issue
// date and then by id: of corrections 15 and 18 issued on the same day, 18 wins.
int TInvoiceRepository::LatestIssuedCorrection(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT f.id FROM faktura_korygowana k JOIN faktura f ON f.id = "
                                            "k.id_faktura WHERE k.id_faktura_korygowana = :id AND f.stan = 2 ORDER "
                                            "BY f.data_wystawienia DESC, f.id DESC"));
    SetParamInteger(q, u"id", id);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// A number the counter gives may already be carried by another invoice of the
// company: typed by hand, or formatted alike by another series. The unique index
// would refuse it, the counter would roll back with the issue, and every later
// issue of the series and period would meet the same number again. Refusing it
// here names the number and the way out.
void TInvoiceRepository::CheckTypedNumber(const TInvoice& invoice)
{
    if (NumberExists(invoice.Number, invoice.Id))
        throw EInvoiceError(Format(
            QStringLiteral("Numer %s ma już inna faktura tej firmy (wpisany ręcznie albo nadany przez inną serię). "
                           "Ustaw \"Ostatni wystawiony numer\" serii w oknie serii numeracji tak, aby numeracja "
                           "ominęła ten numer, albo wpisz numer ręcznie."),
            invoice.Number.trimmed()));
}

// The steps before the transaction change only the loaded copy, so a refusal there leaves the
// stored draft as it was and takes no number from the counter.
TInvoice TInvoiceRepository::Issue(int id, const QString& user)
{
    TInvoice invoice = Load(id);
    if (invoice.External)
        throw EInvoiceError(QStringLiteral("Faktura spoza programu nie jest wystawiana - zarejestruj ją z numerem "
                                           "nadanym w dotychczasowym programie."));
    if (invoice.State != isDraft)
        throw EInvoiceError(Format(QStringLiteral("Faktura %s jest już wystawiona albo anulowana."), invoice.Number));
    // The company is read only when the seller or the BDO number is missing, and each is filled
    // only if absent, so a seller already on the draft is kept.
    if (!invoice.HasParty(ipkSeller) || invoice.Bdo.trimmed().isEmpty()) {
        TCompany company;
        if (!FCompanies->FindById(FCompanyId, company))
            throw EInvoiceError(QStringLiteral("Nie znaleziono danych firmy wystawiającej fakturę."));
        if (!invoice.HasParty(ipkSeller))
            invoice.Parties.prepend(SellerFromCompany(company));
        if (invoice.Bdo.trimmed().isEmpty())
            invoice.Bdo = company.Bdo;
    }
    const TInvoiceFooterSettings footers = FooterSettings();
    // Unlike the seller, both footers are replaced without a check: the issued invoice carries the
    // settings of the moment of issue, whatever the draft held.
    invoice.Footer = footers.Text1;
    invoice.Footer2 = footers.Text2;
    // A transfer needs an account to pay into. The default for the invoice's currency goes in
    // front of the accounts already listed; if there is none, the invoice goes on to validation
    // without it.
    if (invoice.PaymentForm == pfTransfer && !HasMainBankAccount(invoice.BankAccounts)) {
        TInvoiceBankAccount account;
        if (DefaultBankAccount(invoice.CurrencyCode, account))
            invoice.BankAccounts.prepend(account);
    }
    // The seller, footers and account come from the company and the settings
    // now; what an XML file cannot carry is left out of them as of any text.
    CleanInvoiceTexts(invoice);
    Calculate(invoice);
    // This has to run while the state is still isDraft, since ApplyCashMethod leaves other states
    // alone, and before validation, so that the flag checked is the one stored.
    ApplyCashMethod(invoice);
    const TInvoiceIssues issues = ValidateInvoice(invoice, false);
    if (HasErrors(issues))
        throw EInvoiceValidation(issues, QStringLiteral("Faktury nie można wystawić:"));
    const QString who = user.trimmed();
    // The issued invoice is read back before the commit: once it is written, a
    // busy database must not turn the answer into a refusal.
    TInvoice issued;
    RunInTransaction(*FConnection, [&] {
        // A number typed on the draft skips the counter altogether and leaves SeriesId as it was;
        // only a blank one is drawn from a series.
        if (invoice.Number.trimmed().isEmpty()) {
            TInvoiceSeries series;
            bool found = false;
            if (invoice.SeriesId != 0) {
                for (const TInvoiceSeries& s : GetSeries(true))
                    if (s.Id == invoice.SeriesId && s.AcceptsKind(invoice.Kind)) {
                        series = s;
                        found = true;
                    }
            }
            // The chosen series is only a preference. If the draft names series 7 but 7 is not
            // among those returned or does not accept this kind, found stays false, the default
            // for the kind is used, and its id replaces 7 below.
            if (!found && !FindDefaultSeries(invoice.Kind, series))
                throw EInvoiceError(Format(
                    QStringLiteral("Brak serii numeracji dla rodzaju „%s” - dodaj serię w ustawieniach faktur."),
                    InvoiceKindName(invoice.Kind)));
            invoice.Number = NextNumber(series, invoice.IssueDate, invoice.NumberInSeries);
            invoice.SeriesId = series.Id;
        }
        CheckTypedNumber(invoice);
        invoice.State = isIssued;
        invoice.IssuedBy = who;
        invoice.IssuedAt = Clock::Now();
        StoreInvoice(invoice, user);
        issued = Load(id);
    });
    // The followers hear of the invoice once it is really stored: an issue
    // inside a caller's transaction may still be rolled back.
    FConnection->AfterCommit([this, issued, who] {
        InvokeStateHook(issued, false, who);
        if (Provider<InvoiceIssuedHookProvider>()) {
            try {
                Provider<InvoiceIssuedHookProvider>()(*this, issued, false, who);
            } catch (...) {
                // The invoice is issued; a failing follower must not say otherwise.
            }
        }
    });
    return issued;
}

// Only an issued invoice made in the program and without a KSeF record can be cancelled. The row
// stays, with its number, and only its state and change data are updated.
void TInvoiceRepository::Cancel(int id, const QString& user)
{
    if (GetState(id) != isIssued)
        throw EInvoiceError(QStringLiteral("Anulować można tylko wystawioną fakturę (roboczą - usunąć)."));
    if (IsExternalInvoice(id))
        throw EInvoiceError(QStringLiteral("Faktury spoza programu nie anuluje się w programie - błędną rejestrację usuń."));
    if (HasKsefRecord(id))
        throw EInvoiceError(
            QStringLiteral("Faktura została przesłana do KSeF - nie można jej anulować, wystaw fakturę korygującą."));
    // COALESCE lets a row without a version start counting: NULL becomes 1, and 4 becomes 5.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura SET stan = :stan, zmienil = :zmienil, data_modyfikacji = "
                                            ":data_modyfikacji, wersja = COALESCE(wersja, 0) + 1 WHERE id = :id AND "
                                            "id_firma = :id_firma"));
    SetParamInteger(q, u"stan", InvoiceStateCode(isCancelled));
    SetParamTextNullIfBlank(q, u"zmienil", user.trimmed());
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    TInvoice cancelled;
    RunInTransaction(*FConnection, [&] {
        q.ExecSQL();
        // Read after the update and inside the same transaction, so the hook receives the
        // cancelled state and the new version. Without a hook the load is spared.
        if (Provider<InvoiceStateHookProvider>())
            cancelled = Load(id);
    });
    if (Provider<InvoiceStateHookProvider>())
        InvokeStateHook(cancelled, true, user);
}

void TInvoiceRepository::Delete(int id)
{
    const TInvoiceState state = GetState(id);
    const bool external = IsExternalInvoice(id);
    // Two cases may be deleted: a draft, and an issued invoice registered from outside the
    // program. A cancelled invoice is refused even when it is external.
    if (!(state == isDraft || (state == isIssued && external)))
        throw EInvoiceError(
            QStringLiteral("Usunąć można tylko fakturę roboczą - wystawioną można anulować albo skorygować."));
    if (HasKsefRecord(id))
        throw EInvoiceError(QStringLiteral("Faktura została przesłana do KSeF - nie można jej usunąć."));
    TInvoice before;
    // The hook needs the invoice's content, which is gone after the DELETE, so it is loaded first.
    // Drafts are deleted without notice.
    const bool notify = state == isIssued && Provider<InvoiceStateHookProvider>();
    if (notify)
        before = Load(id);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    try {
        q.ExecSQL();
    } catch (const EDatabaseError& e) {
        // A busy database says nothing about references, so that error goes on unchanged, as do
        // errors on drafts. For an external invoice any other database error is reported as data
        // still referring to it.
        if (!e.IsBusy() && state == isIssued && external)
            throw EInvoiceError(QStringLiteral("Nie można usunąć faktury spoza programu, do której odwołują się inne "
                                               "dane (korekty, rozliczenie zaliczki, zapłaty, ewidencja VAT)."));
        throw;
    }
    if (notify)
        InvokeStateHook(before, true, QString());
}

TInvoice TInvoiceRepository::NewCorrection(int invoiceId)
{
    const TInvoice original = Load(invoiceId);
    if (original.State != isIssued)
        throw EInvoiceError(QStringLiteral("Korygować można tylko wystawioną fakturę."));
    const int latest = LatestIssuedCorrection(original.Id);
    // The header comes from the original, but parties and lines come from the latest issued
    // correction, so a second correction starts from what the first one left.
    const TInvoice base = latest != 0 ? Load(latest) : original;
    TInvoice r = NewInvoice(FCompanyId, CorrectionKindFor(original.Kind), Clock::Today());
    r.ContractorId = original.ContractorId;
    r.CurrencyCode = original.CurrencyCode;
    r.ExchangeRate = original.ExchangeRate;
    r.ExchangeRateDate = original.ExchangeRateDate;
    r.ExchangeTableNo = original.ExchangeTableNo;
    r.Calculation = original.Calculation;
    r.CashMethod = original.CashMethod;
    r.SelfBilling = original.SelfBilling;
    r.ReverseCharge = original.ReverseCharge;
    r.SplitPayment = original.SplitPayment;
    r.Exemption = original.Exemption;
    r.ExemptionText = original.ExemptionText;
    r.TriangularProcedure = original.TriangularProcedure;
    r.Margin = original.Margin;
    r.SaleDate = original.SaleDate;
    r.PeriodFrom = original.PeriodFrom;
    r.PeriodTo = original.PeriodTo;
    r.Advances = original.Advances;
    r.BankAccounts = original.BankAccounts;
    r.IssuePlace = original.IssuePlace.trimmed();
    if (r.IssuePlace.isEmpty())
        r.IssuePlace = DefaultIssuePlace();
    // Only these four kinds of party pass to the correction; entries of other kinds on the base
    // are dropped.
    for (const TInvoicePartyEntry& e : base.Parties)
        if (e.Kind == ipkSeller || e.Kind == ipkBuyer || e.Kind == ipkThirdParty || e.Kind == ipkAuthorized)
            r.Parties.append(e);
    // The reference names the original even when the content was taken from a later correction.
    r.Corrected.append(
        TInvoiceCorrectedRef{original.Id, original.Number, original.IssueDate, original.EffectiveKsefNumber()});
    for (const TInvoiceLine& l : base.Lines) {
        // Before lines in the base describe a state already superseded. If the original had 10
        // pieces and the first correction turned 10 into 8, only the 8 is taken, and the new pair
        // starts as 8 before and 8 after.
        if (l.Before)
            continue;
        TInvoiceLine before = l;
        // The zero id makes both copies new lines, while CorrectedLineId keeps the link to the
        // line of the base. The pair is equal at first, so the correction changes nothing until
        // the after line is edited.
        before.Id = 0;
        before.Before = true;
        before.CorrectedLineId = l.Id;
        TInvoiceLine after = before;
        after.Before = false;
        r.Lines << before << after;
    }
    for (const TInvoiceLine& l : base.OrderLines) {
        if (l.Before)
            continue;
        TInvoiceLine before = l;
        before.Id = 0;
        before.Before = true;
        TInvoiceLine after = before;
        after.Before = false;
        r.OrderLines << before << after;
    }
    // For advance kinds the amount due and the rate before the correction are kept apart from the
    // lines. AmountDue starts equal to the amount before, so the difference is zero at first.
    if (IsAdvanceKind(original.Kind)) {
        r.AmountBeforeCorrection = base.AmountDue;
        r.AmountDue = base.AmountDue;
        r.RateBeforeCorrection = base.ExchangeRate;
    }
    return r;
}

// The setting in force is the one with the latest start not after the given day. With the method
// on from 1 January and off from 1 July, 30 June gives true and 1 July gives false. An invalid
// day, a missing table or no setting gives false.
bool TInvoiceRepository::CompanyCashMethod(const QDate& day)
{
    if (!day.isValid() || !TableExists(*FConnection, QStringLiteral("ustawienie_vat")))
        return false;
    TDbQuery q(*FConnection, QStringLiteral("SELECT metoda_kasowa FROM ustawienie_vat WHERE id_firma = :id_firma AND "
                                            "data_od < :data_do ORDER BY data_od DESC"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"data_do", day.addDays(1));
    q.Open();
    return !q.Eof() && q.Field(0).AsInteger() != 0;
}

bool TInvoiceRepository::CashMethodApplies(const TInvoice& invoice)
{
    QStringList codes;
    for (const auto& s : invoice.Summary)
        codes << SummaryCategoryCode(s.Category);
    // A settlement adds the categories of its own lines to those of the summary, so one found only
    // in the lines can still rule the method out. Before lines do not count.
    if (invoice.Kind == ikSettlement)
        for (const auto& l : invoice.Lines)
            if (!l.Before)
                codes << SummaryCategoryCode(l.SummaryCategory(invoice.Margin != mpNone));
    if (!CashMethodCategoriesAllowed(codes))
        return false;
    // The setting is looked up for the tax point day, not simply the issue date, so a change of
    // method between the two is judged by the former.
    return CompanyCashMethod(VatTaxPointDay(invoice.IssueDate, invoice.SaleDate, invoice.PeriodTo));
}

// External invoices, those from KSeF and corrections keep the flag they came with; NewCorrection
// copies it from the original.
void TInvoiceRepository::ApplyCashMethod(TInvoice& invoice)
{
    if (invoice.State == isDraft && !invoice.External && !invoice.ExternalFromKsef && !IsCorrectionKind(invoice.Kind))
        invoice.CashMethod = CashMethodApplies(invoice);
}

} // namespace vendaro
