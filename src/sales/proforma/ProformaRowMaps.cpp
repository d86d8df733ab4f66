/*
 * Translates pro forma records to and from their database columns through five row maps, each
 * built on first use and then shared for the life of the program. Plain members are mapped by
 * member pointer, while values that sit in a list, need a code or depend on another column go
 * through the small Bind and Read functions. Some of those readers look at what another column has
 * already put into the record, so the column order in Header() and ListRow() is part of the logic.
 * RoundAmounts prepares the record's amounts and does no binding itself.
 */
#include "sales/proforma/ProformaRowMaps.h"

#include "masterdata/company/Contractor.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRowMaps.h"

namespace vendaro::proformamaps {

namespace {

constexpr unsigned kBlank = cfBlankAsNull;
constexpr unsigned kZero = cfNullable;
constexpr unsigned kRead = cfReadOnly;

using I = TInvoice;

// Normalises on the way out only: " eur " is bound as "EUR", and a blank code as "PLN", so the
// column never receives an empty currency from here. The record itself is const and keeps its
// original text.
void BindCurrency(TDbParam& p, const I& r)
{
    const QString code = r.CurrencyCode.trimmed().toUpper();
    BindTextValue(p, code.isEmpty() ? QStringLiteral("PLN") : code);
}
void ReadCurrency(const TDbField& f, I& r) { r.CurrencyCode = f.AsString(); }
void BindCalculation(TDbParam& p, const I& r) { BindIntegerValue(p, InvoiceCalculationCode(r.Calculation)); }
void ReadCalculation(const TDbField& f, I& r) { r.Calculation = InvoiceCalculationFromCode(f.AsInteger()); }
// The kZero flag goes with the reader below, which takes NULL as pfNone instead of passing it to
// the code conversion.
void BindPaymentForm(TDbParam& p, const I& r) { BindIntegerValue(p, PaymentFormCode(r.PaymentForm), kZero); }
void ReadPaymentForm(const TDbField& f, I& r)
{
    r.PaymentForm = f.IsNull() ? pfNone : PaymentFormFromCode(f.AsInteger());
}

// Only the first payment term is kept; a loaded due date is the only term.
void BindDueDate(TDbParam& p, const I& r)
{
    BindDayValue(p, r.PaymentTerms.isEmpty() ? QDate() : r.PaymentTerms.front().DueDate);
}
void ReadDueDate(const TDbField& f, I& r)
{
    const QDate due = ReadDay(f);
    // Cleared even when the column is NULL, so a record that is reused for loading cannot keep the
    // terms of the one before it.
    r.PaymentTerms.clear();
    if (due.isValid()) {
        TInvoicePaymentTerm term;
        term.DueDate = due;
        r.PaymentTerms.append(term);
    }
}

// Only the main bank account (not a factor's, with a number) is kept; a loaded
// account number is the only account.
const TInvoiceBankAccount* MainAccount(const I& r)
{
    const int index = MainBankAccountIndex(r.BankAccounts);
    return index < 0 ? nullptr : &r.BankAccounts[index];
}
// Hands back the first account and creates it when the list is empty. ReadAccount calls it right
// after clearing the list, so there it always starts from a new account.
TInvoiceBankAccount& LoadedAccount(I& r)
{
    if (r.BankAccounts.isEmpty())
        r.BankAccounts.append(TInvoiceBankAccount());
    return r.BankAccounts.front();
}
void BindAccount(TDbParam& p, const I& r)
{
    const TInvoiceBankAccount* a = MainAccount(r);
    BindTextValue(p, a ? a->Number : QString(), kBlank);
}
// Decides whether the loaded record has an account at all: the list is emptied and refilled only
// for a non-empty number. It has to run before ReadSwift and ReadBankName, because it would wipe
// out what they had stored.
void ReadAccount(const TDbField& f, I& r)
{
    r.BankAccounts.clear();
    if (!f.AsString().isEmpty())
        LoadedAccount(r).Number = f.AsString();
}
void BindSwift(TDbParam& p, const I& r)
{
    const TInvoiceBankAccount* a = MainAccount(r);
    BindTextValue(p, a ? a->Swift : QString(), kBlank);
}
void ReadSwift(const TDbField& f, I& r)
{
    // Without an account number there is no account to complete, so a SWIFT code stored alone is
    // dropped on loading. ReadBankName follows the same rule.
    if (!r.BankAccounts.isEmpty())
        r.BankAccounts.front().Swift = f.AsString();
}
void BindBankName(TDbParam& p, const I& r)
{
    const TInvoiceBankAccount* a = MainAccount(r);
    BindTextValue(p, a ? a->BankName : QString(), kBlank);
}
void ReadBankName(const TDbField& f, I& r)
{
    if (!r.BankAccounts.isEmpty())
        r.BankAccounts.front().BankName = f.AsString();
}

using TEntry = TInvoicePartyEntry;
using TParty = TInvoiceParty;

void BindPartyKind(TDbParam& p, const TEntry& e) { BindIntegerValue(p, PartyKindCode(e.Kind)); }
void ReadPartyKind(const TDbField& f, TEntry& e) { e.Kind = PartyKindFromCode(f.AsInteger()); }
// Only a third party has a role; the others store NULL.
void BindRole(TDbParam& p, const TEntry& e)
{
    if (e.Kind == ipkThirdParty)
        BindIntegerValue(p, PartyRoleCode(e.Party.Role));
    else
        p.SetNull(ftSmallint);
}
// NULL leaves the role as it already stands in the entry, so the caller should pass a fresh entry
// rather than a reused one.
void ReadRole(const TDbField& f, TEntry& e)
{
    if (!f.IsNull())
        e.Party.Role = PartyRoleOfCode(f.AsInteger());
}
// HasShare decides, not the amount: a share of 0 is stored as 0, and NULL means that no share was
// given. ReadShare restores the same distinction and sets the amount to 0.0 for NULL.
void BindShare(TDbParam& p, const TEntry& e)
{
    if (e.Party.HasShare)
        p.SetAsFloat(e.Party.Share);
    else
        p.SetNull(ftFloat);
}
void ReadShare(const TDbField& f, TEntry& e)
{
    e.Party.HasShare = !f.IsNull();
    e.Party.Share = f.IsNull() ? 0.0 : f.AsFloat();
}

using L = TProformaListItem;
void ReadListState(const TDbField& f, L& r) { r.State = ProformaStateFromCode(f.AsInteger()); }
// Needs faktura_id to be read first. With InvoiceId 0 there is no linked invoice, so the column is
// not converted and the row keeps the state it had.
void ReadInvoiceState(const TDbField& f, L& r)
{
    if (r.InvoiceId != 0)
        r.InvoiceState = InvoiceStateFromCode(f.AsInteger());
}
void ReadInvoiceNumber(const TDbField& f, L& r)
{
    if (r.InvoiceId != 0)
        r.InvoiceNumber = f.AsString();
}
// The country of a foreign tax id only; a Polish NIP or no type shows none.
void ReadTaxIdCountry(const TDbField& f, L& r) { r.BuyerTaxIdCountry = f.AsString(); }
// Works as a correction to ReadTaxIdCountry, which stores the country whatever the type. It must
// therefore run second: in the opposite order the country of a Polish NIP would be written back
// after being cleared.
void ReadTaxIdKind(const TDbField& f, L& r)
{
    if (f.IsNull() || f.AsInteger() == TaxIdTypeCode(tiNip))
        r.BuyerTaxIdCountry.clear();
}
// Fills the binder argument of the Custom columns in ListRow(), which are declared read-only and
// have nothing to write.
void NoBind(TDbParam&, const L&) {}

} // namespace

// Maps the header, including the single payment term and bank account that the pro forma keeps
// from the invoice's lists. The columns marked cfNoUpdate are the company, the number with its
// position in the period, the version and the creation stamp: an edit through this map does not
// rewrite them. The modification stamp lacks the flag because it changes with an edit. Keep
// rachunek ahead of swift and nazwa_banku, since the readers of those two only complete an account
// that ReadAccount has created.
const TRowMap<TInvoice>& Header()
{
    static const TRowMap<I> map = [] {
        TRowMap<I> m;
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&I::Number>(QStringLiteral("numer"), cfTrimmed | cfNoUpdate)
            .Integer<&I::NumberInSeries>(QStringLiteral("numer_w_okresie"), cfNoUpdate)
            .Integer<&I::ContractorId>(QStringLiteral("id_kontrahent"), kZero)
            .Day<&I::IssueDate>(QStringLiteral("data_wystawienia"))
            .Text<&I::IssuePlace>(QStringLiteral("miejsce_wystawienia"), kBlank)
            .Day<&I::SaleDate>(QStringLiteral("data_sprzedazy"))
            .Custom(QStringLiteral("waluta"), BindCurrency, ReadCurrency)
            .Float<&I::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero)
            .Day<&I::ExchangeRateDate>(QStringLiteral("data_kursu"))
            .Text<&I::ExchangeTableNo>(QStringLiteral("numer_tabeli_kursu"), kBlank)
            .Custom(QStringLiteral("sposob_liczenia"), BindCalculation, ReadCalculation)
            .Amount<&I::TotalNet>(QStringLiteral("suma_netto"), 2)
            .Amount<&I::TotalVat>(QStringLiteral("suma_vat"), 2)
            .Amount<&I::TotalGross>(QStringLiteral("suma_brutto"), 2)
            .Boolean<&I::SplitPayment>(QStringLiteral("podzielona_platnosc"))
            .Enum<&I::Exemption>(QStringLiteral("zwolnienie"))
            .Text<&I::ExemptionText>(QStringLiteral("podstawa_zwolnienia"), kBlank)
            .Enum<&I::Margin>(QStringLiteral("procedura_marzy"))
            .Custom(QStringLiteral("forma_platnosci"), BindPaymentForm, ReadPaymentForm)
            .Text<&I::OtherPaymentDescription>(QStringLiteral("opis_innej_platnosci"), kBlank)
            .Custom(QStringLiteral("termin_platnosci"), BindDueDate, ReadDueDate)
            .Custom(QStringLiteral("rachunek"), BindAccount, ReadAccount)
            .Custom(QStringLiteral("swift"), BindSwift, ReadSwift)
            .Custom(QStringLiteral("nazwa_banku"), BindBankName, ReadBankName)
            .Memo<&I::Notes>(QStringLiteral("uwagi"), kBlank)
            .Integer<&I::Version>(QStringLiteral("wersja"), cfNoUpdate)
            .Text<&I::CreatedBy>(QStringLiteral("utworzyl"), kBlank | cfNoUpdate)
            .DateTime<&I::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&I::ModifiedBy>(QStringLiteral("zmienil"), kBlank)
            .DateTime<&I::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        return m;
    }();
    return map;
}

// The Outer column has no counterpart in TInvoiceLine, so its value has to come from the caller.
// Money is mapped with Amount at 2 decimals, while quantity, prices, discount and rates use Float
// and are not limited to the grosz by this map.
const TRowMap<TInvoiceLine>& Line()
{
    using W = TInvoiceLine;
    static const TRowMap<W> map = [] {
        TRowMap<W> m;
        m.Outer(QStringLiteral("id_faktura_proforma"))
            .Integer<&W::LineNo>(QStringLiteral("nr_wiersza"))
            .Day<&W::SaleDate>(QStringLiteral("data_sprzedazy"))
            .Text<&W::Name>(QStringLiteral("nazwa"), kBlank)
            .Text<&W::Index>(QStringLiteral("indeks"), kBlank)
            .Text<&W::Gtin>(QStringLiteral("gtin"), kBlank)
            .Text<&W::Pkwiu>(QStringLiteral("pkwiu"), kBlank)
            .Text<&W::Cn>(QStringLiteral("cn"), kBlank)
            .Text<&W::Pkob>(QStringLiteral("pkob"), kBlank)
            .Text<&W::UnitName>(QStringLiteral("jednostka"), kBlank)
            .Float<&W::Quantity>(QStringLiteral("ilosc"))
            .Float<&W::NetPrice>(QStringLiteral("cena_netto"))
            .Float<&W::GrossPrice>(QStringLiteral("cena_brutto"), kZero)
            .Float<&W::Discount>(QStringLiteral("rabat"), kZero)
            .Amount<&W::NetValue>(QStringLiteral("wartosc_netto"), 2)
            .Amount<&W::GrossValue>(QStringLiteral("wartosc_brutto"), 2, kZero)
            .Amount<&W::VatAmount>(QStringLiteral("kwota_vat"), 2, kZero)
            .Text<&W::VatRate>(QStringLiteral("stawka_vat"), kBlank)
            .Float<&W::OssRate>(QStringLiteral("stawka_oss"), kZero)
            .Boolean<&W::Annex15>(QStringLiteral("zalacznik_15"))
            .Amount<&W::ExciseAmount>(QStringLiteral("kwota_akcyzy"), 2, kZero)
            .Text<&W::Gtu>(QStringLiteral("gtu"), kBlank)
            .Text<&W::ProcedureCode>(QStringLiteral("procedura"), kBlank)
            .Float<&W::ExchangeRate>(QStringLiteral("kurs_waluty"), kZero)
            .Integer<&W::ProductId>(QStringLiteral("id_towar"), kZero);
        return m;
    }();
    return map;
}

// Maps an entry whose details sit one level down, hence the pairs of member pointers through
// TEntry::Party. The two Outer columns are not adjacent: rodzaj stands between them, which matters
// to anyone matching values to columns by position.
const TRowMap<TInvoicePartyEntry>& Party()
{
    static const TRowMap<TEntry> map = [] {
        TRowMap<TEntry> m;
        m.Outer(QStringLiteral("id_faktura_proforma"))
            .Custom(QStringLiteral("rodzaj"), BindPartyKind, ReadPartyKind)
            .Outer(QStringLiteral("kolejnosc"))
            .Integer<&TEntry::Party, &TParty::ContractorId>(QStringLiteral("id_kontrahent"), kZero)
            .Custom(QStringLiteral("rola"), BindRole, ReadRole)
            .Text<&TEntry::Party, &TParty::OtherRoleDescription>(QStringLiteral("opis_roli"), kBlank)
            .Custom(QStringLiteral("udzial"), BindShare, ReadShare);
        // The name, address and tax id columns come from the invoice module's helper, so a change
        // made there also changes the columns expected of the pro forma party table.
        invoicemaps::AddPartyIdentityColumns(m);
        return m;
    }();
    return map;
}

// Both Outer columns come from the caller: the id of the party row and the contact's position. The
// party row therefore has to exist, with its id known, before its contacts are written.
const TRowMap<TPartyContact>& Contact()
{
    static const TRowMap<TPartyContact> map = [] {
        TRowMap<TPartyContact> m;
        m.Outer(QStringLiteral("id_faktura_proforma_podmiot"))
            .Outer(QStringLiteral("kolejnosc"))
            .Text<&TPartyContact::Email>(QStringLiteral("email"), kBlank)
            .Text<&TPartyContact::Phone>(QStringLiteral("telefon"), kBlank);
        return m;
    }();
    return map;
}

// Read-only throughout, as the row is assembled by a query. Two orders must survive any edit:
// nabywca_kraj before nabywca_rodzaj_identyfikatora, and faktura_id before faktura_numer and
// faktura_stan, because the later reader of each group relies on the earlier value.
const TRowMap<TProformaListItem>& ListRow()
{
    static const TRowMap<L> map = [] {
        TRowMap<L> m;
        m.Integer<&L::Id>(QStringLiteral("id"), kRead)
            .Text<&L::Number>(QStringLiteral("numer"), kRead)
            .Custom(QStringLiteral("stan"), NoBind, ReadListState, kRead)
            .Day<&L::IssueDate>(QStringLiteral("data_wystawienia"), kRead)
            .Day<&L::DueDate>(QStringLiteral("termin_platnosci"), kRead)
            .Integer<&L::ContractorId>(QStringLiteral("id_kontrahent"), kRead)
            .Text<&L::BuyerName>(QStringLiteral("nabywca_nazwa"), kRead)
            .Text<&L::BuyerTaxId>(QStringLiteral("nabywca_identyfikator"), kRead)
            .Custom(QStringLiteral("nabywca_kraj"), NoBind, ReadTaxIdCountry, kRead)
            .Custom(QStringLiteral("nabywca_rodzaj_identyfikatora"), NoBind, ReadTaxIdKind, kRead)
            .Amount<&L::TotalNet>(QStringLiteral("suma_netto"), 2, kRead)
            .Amount<&L::TotalVat>(QStringLiteral("suma_vat"), 2, kRead)
            .Amount<&L::TotalGross>(QStringLiteral("suma_brutto"), 2, kRead)
            .Text<&L::CurrencyCode>(QStringLiteral("waluta"), kRead)
            .Integer<&L::InvoiceId>(QStringLiteral("faktura_id"), kRead)
            .Custom(QStringLiteral("faktura_numer"), NoBind, ReadInvoiceNumber, kRead)
            .Custom(QStringLiteral("faktura_stan"), NoBind, ReadInvoiceState, kRead)
            .DateTime<&L::RealizedAt>(QStringLiteral("data_realizacji"), kRead);
        return m;
    }();
    return map;
}

// Covers exactly the members that Header() and Line() map with Amount, so a new Amount column
// needs a line here too. Each value is rounded on its own and totals are not summed again: three
// lines of 0.333 become 0.33 each, while their total of 0.999 becomes 1.00. Prices and quantities
// keep their precision. The record is changed in place.
void RoundAmounts(TInvoice& proforma)
{
    proforma.TotalNet = RoundToGrosz(proforma.TotalNet);
    proforma.TotalVat = RoundToGrosz(proforma.TotalVat);
    proforma.TotalGross = RoundToGrosz(proforma.TotalGross);
    for (TInvoiceLine& line : proforma.Lines) {
        line.NetValue = RoundToGrosz(line.NetValue);
        line.GrossValue = RoundToGrosz(line.GrossValue);
        line.VatAmount = RoundToGrosz(line.VatAmount);
        line.ExciseAmount = RoundToGrosz(line.ExciseAmount);
    }
}

} // namespace vendaro::proformamaps
