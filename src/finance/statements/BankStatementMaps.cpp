/*
 * Ties the statement records to database columns through row maps, each pairing column names with
 * fields, length limits and, where a plain copy will not do, functions that bind and read the
 * value. Each accessor builds its map on the first call and returns the same one afterwards.
 * Custom columns keep rules that span several fields, such as a currency stored only with its
 * amount. The binding functions look at those other fields, so a record has to be complete before
 * it is bound, while each read function sets one field alone and does not depend on column order.
 */
#include "finance/statements/BankStatementMaps.h"

#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

constexpr unsigned kText = cfNullable | cfTrimmed; // trimmed, cut, NULL when empty

// ---- operations -------------------------------------------------------------------------------

using O = TBankOperation;

// The split payment's VAT only for a split payment (zero included).
void BindSplitVat(TDbParam& p, const O& o)
{
    // NULL marks a payment that is not split, which keeps it apart from a split payment with a VAT
    // of 0.00. A SplitVat left in an ordinary operation is not written.
    if (o.SplitPayment)
        BindAmountValue(p, o.SplitVat, 2);
    else
        p.SetNull(ftBCD);
}
// Sets the amount alone; whether the payment is split comes from the mpp column.
void ReadSplitVat(const TDbField& f, O& o) { o.SplitVat = ReadAmountValue(f); }

// The payment currency goes with its amount, or neither is stored.
QString ForeignCurrencyOf(const O& o)
{
    // Both foreign columns are bound through this function, which keeps them in step: 25.00 with
    // "eur" stores 25.00 and "EUR", while a zero amount gives an empty currency and so NULL in
    // both.
    return o.ForeignAmount.IsZero() ? QString() : TrimControl(o.ForeignCurrency).toUpper().left(3);
}
void BindForeignAmount(TDbParam& p, const O& o)
{
    // Tests the cleaned currency and not the amount, so an amount whose currency is blank is not
    // stored alone.
    if (ForeignCurrencyOf(o).isEmpty())
        p.SetNull(ftBCD);
    else
        BindAmountValue(p, o.ForeignAmount, 2);
}
void ReadForeignAmount(const TDbField& f, O& o) { o.ForeignAmount = ReadAmountValue(f); }
void BindForeignCurrency(TDbParam& p, const O& o) { BindTextValue(p, ForeignCurrencyOf(o), cfNullable); }
void ReadForeignCurrency(const TDbField& f, O& o) { o.ForeignCurrency = f.AsString(); }

// ---- stored operations: the settlement columns ------------------------------------------------

using S = TStoredBankOperation;

void BindState(TDbParam& p, const S& s) { BindIntegerValue(p, BankOperationStateCode(s.State)); }
void ReadState(const TDbField& f, S& s) { s.State = BankOperationStateFromCode(f.AsInteger()); }
// A kind only with a document.
void BindDocumentKind(TDbParam& p, const S& s)
{
    // Real kind codes start at 1, so the 0 bound for an operation without a document cannot be
    // taken for a kind.
    BindIntegerValue(p, s.DocumentId != 0 ? BankDocumentKindCode(s.DocumentKind) : 0, cfNullable);
}
// Codes other than 2, 3 and 4 become bdkSale, so the kind means something only when DocumentId is
// not 0; check that first.
void ReadDocumentKind(const TDbField& f, S& s) { s.DocumentKind = BankDocumentKindOfCode(f.AsInteger()); }
// 1 for a settlement that only linked a recorded payment, else NULL.
void BindLinked(TDbParam& p, const S& s) { BindIntegerValue(p, s.Linked && s.State == bosSettled ? 1 : 0, cfNullable); }
void ReadLinked(const TDbField& f, S& s) { s.Linked = f.AsInteger() != 0; }

// ---- white list -------------------------------------------------------------------------------

using W = TBankWhiteListInfo;

void BindWhiteListStatus(TDbParam& p, const W& w) { BindIntegerValue(p, BankWhiteListStatusCode(w), cfNullable); }
void ReadWhiteListStatus(const TDbField& f, W& w) { w.Status = BankWhiteListStatusFromCode(f.AsInteger()); }
// No amount without a result.
void BindWhiteListValue(TDbParam& p, const W& w)
{
    // A result whose value is 0.00 is still written as 0.00; NULL stands for bwsNone alone.
    if (w.Status == bwsNone)
        p.SetNull(ftBCD);
    else
        BindAmountValue(p, w.Value, 2);
}
void ReadWhiteListValue(const TDbField& f, W& w) { w.Value = ReadAmountValue(f); }

// ---- links ------------------------------------------------------------------------------------

using L = TBankOperationLink;

// Bound without cfNullable, because a link row carries a kind code from 1 to 4 in any case, unlike
// the operation row, where the kind may be absent.
void BindLinkKind(TDbParam& p, const L& l) { BindIntegerValue(p, BankDocumentKindCode(l.Kind)); }
void ReadLinkKind(const TDbField& f, L& l) { l.Kind = BankDocumentKindOfCode(f.AsInteger()); }
void BindSurplus(TDbParam& p, const L& l) { BindIntegerValue(p, BankSurplusKindCode(l.Surplus), cfNullable); }
void ReadSurplus(const TDbField& f, L& l) { l.Surplus = BankSurplusKindFromCode(f.AsInteger()); }
// The day of a surplus settlement; none on a document row.
void BindSurplusDate(TDbParam& p, const L& l) { BindDayValue(p, l.Surplus == bskNone ? QDate() : l.SurplusDate); }
// NULL becomes an invalid date, the same value that BindSurplusDate binds for a row with bskNone.
void ReadSurplusDate(const TDbField& f, L& l) { l.SurplusDate = f.IsNull() ? QDate() : ReadDay(f); }

// ---- statements -------------------------------------------------------------------------------

using B = TBankStatement;

// Custom only for the upper-casing; the rest is the usual text rule with a limit of 3.
void BindCurrency(TDbParam& p, const B& b) { BindTextValue(p, b.CurrencyCode.toUpper(), kText, false, 3); }
void BindOpening(TDbParam& p, const B& b)
{
    // A balance that was not read is stored as NULL and so stays apart from a true balance of
    // 0.00, the same distinction IsBalanced draws from the flag.
    if (b.HasOpening)
        BindAmountValue(p, b.OpeningBalance, 2);
    else
        p.SetNull(ftBCD);
}
void BindClosing(TDbParam& p, const B& b)
{
    // Tested separately from the opening balance, as a statement may carry one without the other.
    if (b.HasClosing)
        BindAmountValue(p, b.ClosingBalance, 2);
    else
        p.SetNull(ftBCD);
}

} // namespace

const TRowMap<TBankOperation>& OperationMap()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // the returned reference stays valid while the program runs. The lambda lets the map be filled
    // step by step and still be const.
    static const TRowMap<O> map = [] {
        TRowMap<O> m;
        // Outer columns name no field of TBankOperation: the statement, the company and the state
        // have to be supplied by the code that writes the row. The numbers are length limits, so a
        // title is cut at 512 characters, while Details goes to a memo column without one. The 64
        // of the key is exactly its count of hexadecimal digits.
        m.Outer(QStringLiteral("id_wyciag"))
            .Outer(QStringLiteral("id_firma"))
            .Text<&O::Key>(QStringLiteral("klucz"), kText, 64)
            .Day<&O::ValueDate>(QStringLiteral("data_waluty"))
            .Day<&O::BookingDate>(QStringLiteral("data_ksiegowania"))
            .Amount<&O::Amount>(QStringLiteral("kwota"), 2)
            .Boolean<&O::Reversal>(QStringLiteral("storno"))
            .Text<&O::Code>(QStringLiteral("kod"), kText, 10)
            .Text<&O::TransactionType>(QStringLiteral("typ"), kText, 4)
            .Text<&O::Reference>(QStringLiteral("referencja"), kText, 40)
            .Text<&O::BankReference>(QStringLiteral("referencja_banku"), kText, 40)
            .Text<&O::Title>(QStringLiteral("tytul"), kText, 512)
            .Text<&O::CounterpartyName>(QStringLiteral("kontrahent"), kText, 256)
            .Text<&O::CounterpartyAddress>(QStringLiteral("adres"), kText, 256)
            .Text<&O::CounterpartyAccount>(QStringLiteral("rachunek_kontrahenta"), kText, 34)
            .Memo<&O::Details>(QStringLiteral("szczegoly"), cfNullable)
            .Boolean<&O::SplitPayment>(QStringLiteral("mpp"))
            .Custom(QStringLiteral("mpp_vat"), BindSplitVat, ReadSplitVat)
            .Text<&O::SplitTaxId>(QStringLiteral("mpp_nip"), kText, 30)
            .Text<&O::SplitInvoice>(QStringLiteral("mpp_faktura"), kText, 256)
            .Outer(QStringLiteral("stan"))
            .Custom(QStringLiteral("kwota_waluta"), BindForeignAmount, ReadForeignAmount)
            .Custom(QStringLiteral("waluta_platnosci"), BindForeignCurrency, ReadForeignCurrency);
        return m;
    }();
    return map;
}

const TRowMap<TStoredBankOperation>& StoredMap()
{
    static const TRowMap<S> map = [] {
        TRowMap<S> m;
        // Covers the settlement side of an operation, so stan, an Outer column in OperationMap, is
        // here bound from State. Columns marked cfReadOnly are for reading: account, currency,
        // number and dates describe the statement, and the counts and sums describe linked
        // documents and surplus. Changing those fields in the record does not change what is
        // stored.
        m.Key<&S::Id>(QStringLiteral("id"))
            .Integer<&S::StatementId>(QStringLiteral("id_wyciag"), cfReadOnly)
            .Text<&S::Account>(QStringLiteral("rachunek"), cfReadOnly)
            .Text<&S::CurrencyCode>(QStringLiteral("waluta"), cfReadOnly)
            .Custom(QStringLiteral("stan"), BindState, ReadState)
            .Custom(QStringLiteral("rodzaj_dokumentu"), BindDocumentKind, ReadDocumentKind)
            .Integer<&S::DocumentId>(QStringLiteral("id_dokumentu"), cfNullable)
            .Integer<&S::PaymentId>(QStringLiteral("id_zaplaty"), cfNullable)
            .Text<&S::DocumentText>(QStringLiteral("dokument"), kText, 256)
            .Text<&S::SettledBy>(QStringLiteral("rozliczyl"), kText, 50)
            .DateTime<&S::SettledAt>(QStringLiteral("data_rozliczenia"))
            .Custom(QStringLiteral("powiazana"), BindLinked, ReadLinked)
            .Text<&S::StatementNumber>(QStringLiteral("wyciag_numer"), cfReadOnly)
            .Day<&S::StatementDateFrom>(QStringLiteral("wyciag_data_od"), cfReadOnly)
            .Day<&S::StatementDateTo>(QStringLiteral("wyciag_data_do"), cfReadOnly)
            .Text<&S::CollectiveId>(QStringLiteral("identyfikator_zbiorczy"), cfReadOnly)
            .Integer<&S::DocumentCount>(QStringLiteral("liczba_dokumentow"), cfReadOnly)
            .Amount<&S::CollectiveAmount>(QStringLiteral("kwota_dokumentow"), 2, cfReadOnly)
            .Integer<&S::SurplusCount>(QStringLiteral("liczba_nadwyzki"), cfReadOnly)
            .Amount<&S::SurplusAmount>(QStringLiteral("kwota_nadwyzki"), 2, cfReadOnly);
        return m;
    }();
    return map;
}

const TRowMap<TBankWhiteListInfo>& WhiteListMap()
{
    static const TRowMap<W> map = [] {
        TRowMap<W> m;
        // The map names neither a key nor an operation, so the caller has to pick the row these
        // columns belong to. Status and value are both custom, and a record with bwsNone leaves
        // the value NULL.
        m.Custom(QStringLiteral("bl_status"), BindWhiteListStatus, ReadWhiteListStatus)
            .Text<&W::TaxId>(QStringLiteral("bl_nip"), kText, 30)
            .Custom(QStringLiteral("bl_wartosc"), BindWhiteListValue, ReadWhiteListValue)
            .DateTime<&W::CheckedAt>(QStringLiteral("bl_data_sprawdzenia"))
            .Text<&W::Evidence>(QStringLiteral("bl_dowod"), kText, 100)
            .Text<&W::Message>(QStringLiteral("bl_opis"), kText, 256)
            .Text<&W::CheckedBy>(QStringLiteral("bl_sprawdzil"), kText, 50)
            .Day<&W::ZawNrDate>(QStringLiteral("zaw_nr_data"))
            .Text<&W::ZawNrBy>(QStringLiteral("zaw_nr_zlozyl"), kText, 50);
        return m;
    }();
    return map;
}

const TRowMap<TBankOperationLink>& LinkMap()
{
    static const TRowMap<L> map = [] {
        TRowMap<L> m;
        // The position in kolejnosc has no field in the record, so it comes from the code that
        // writes the list. A row stands for a document or for a surplus, told apart by Surplus,
        // and the surplus day is kept only for the latter.
        m.Integer<&L::OperationId>(QStringLiteral("id_wyciag_operacja"))
            .Outer(QStringLiteral("kolejnosc"))
            .Custom(QStringLiteral("rodzaj_dokumentu"), BindLinkKind, ReadLinkKind)
            .Integer<&L::DocumentId>(QStringLiteral("id_dokumentu"))
            .Integer<&L::PaymentId>(QStringLiteral("id_zaplaty"), cfNullable)
            .Amount<&L::Amount>(QStringLiteral("kwota"), 2)
            .Text<&L::DocumentText>(QStringLiteral("dokument"), kText, 256)
            .Text<&L::KsefNumber>(QStringLiteral("numer_ksef"), kText, 35)
            .Text<&L::CollectiveId>(QStringLiteral("identyfikator_zbiorczy"), kText, 256)
            .Custom(QStringLiteral("nadwyzka"), BindSurplus, ReadSurplus)
            .Custom(QStringLiteral("data_nadwyzki"), BindSurplusDate, ReadSurplusDate)
            .Text<&L::SettledBy>(QStringLiteral("rozliczyl"), kText, 50)
            .DateTime<&L::SettledAt>(QStringLiteral("data_rozliczenia"));
        return m;
    }();
    return map;
}

const TRowMap<TBankStatement>& StatementMap()
{
    static const TRowMap<B> map = [] {
        TRowMap<B> m;
        // The custom columns have no read function, so the map serves writing. HasOpening and
        // HasClosing have no column either and live on only in whether a balance is NULL.
        // Operations are not part of this row; they are written through OperationMap, which points
        // back by id_wyciag.
        m.Outer(QStringLiteral("id_firma"))
            .Text<&B::Account>(QStringLiteral("rachunek"), kText, 34)
            .Text<&B::Reference>(QStringLiteral("referencja"), kText, 35)
            .Text<&B::Number>(QStringLiteral("numer"), kText, 35)
            .Custom(QStringLiteral("waluta"), BindCurrency, nullptr)
            .Day<&B::OpeningDate>(QStringLiteral("data_od"))
            .Custom(QStringLiteral("saldo_poczatkowe"), BindOpening, nullptr)
            .Day<&B::ClosingDate>(QStringLiteral("data_do"))
            .Custom(QStringLiteral("saldo_koncowe"), BindClosing, nullptr)
            .Outer(QStringLiteral("plik"))
            .Outer(QStringLiteral("wczytal"))
            .Outer(QStringLiteral("data_wczytania"));
        return m;
    }();
    return map;
}

} // namespace vendaro
