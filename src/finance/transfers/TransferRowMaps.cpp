/*
 * Describes the tables of company accounts, transfers and their documents as row maps that tie
 * each column to a record field, so that one declaration serves both binding parameters and
 * reading rows. The public functions hand out constant references to these maps. Enumerations pass
 * through small bind and read helpers because the tables hold codes. What a map cannot take from
 * the record, the place of a document on its transfer and a substitute for its empty number, is
 * left to the caller.
 */
#include "finance/transfers/TransferRowMaps.h"

#include "base/Format.h"
#include "platform/db/DbQuery.h"

namespace vendaro::transfermaps {

namespace {

using T = TTransfer;

// The enumeration columns are converted by explicit code functions in both directions, so what the
// table holds does not depend on the enumerators' own values. Each Bind has to stay the inverse of
// its Read, otherwise a row that is read and saved again changes its meaning.
void BindKind(TDbParam& p, const T& t) { BindIntegerValue(p, TransferKindToCode(t.Kind)); }
void ReadKind(const TDbField& f, T& t) { t.Kind = TransferKindFromCode(f.AsInteger()); }
void BindStatus(TDbParam& p, const T& t) { BindIntegerValue(p, TransferStatusToCode(t.Status)); }
void ReadStatus(const TDbField& f, T& t) { t.Status = TransferStatusFromCode(f.AsInteger()); }
void BindWhiteList(TDbParam& p, const T& t) { BindIntegerValue(p, TransferWhiteListStatusToCode(t.WhiteListStatus)); }
void ReadWhiteList(const TDbField& f, T& t) { t.WhiteListStatus = TransferWhiteListStatusFromCode(f.AsInteger()); }

} // namespace

// The map writes domyslny just as the record has it. That a currency has one default account is
// kept by the repository's SaveAccount, which clears the others.
const TRowMap<TCompanyBankAccount>& Account()
{
    using A = TCompanyBankAccount;
    return DeclaredRowMap<A>([](TRowMap<A>& m) {
        m.Key<&A::Id>(QStringLiteral("id"))
            .Integer<&A::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&A::Name>(QStringLiteral("nazwa"), cfNullable)
            .Text<&A::AccountNumber>(QStringLiteral("numer"), cfNullable)
            .Text<&A::CurrencyCode>(QStringLiteral("waluta"), cfNullable)
            .Boolean<&A::IsDefault>(QStringLiteral("domyslny"))
            .Boolean<&A::Active>(QStringLiteral("aktywny"));
    });
}

// Unlike in Account(), id_firma is written by an update too, so TTransferService::Save compares
// the company with the stored row first. id_przelew_eksport is also updated from the record, which
// is why Save copies the stored export id before writing.
const TRowMap<TTransfer>& Transfer()
{
    return DeclaredRowMap<T>([](TRowMap<T>& m) {
        m.Key<&T::Id>(QStringLiteral("id"))
            .Integer<&T::CompanyId>(QStringLiteral("id_firma"))
            .Custom(QStringLiteral("rodzaj"), BindKind, ReadKind)
            .Custom(QStringLiteral("stan"), BindStatus, ReadStatus)
            .Integer<&T::CompanyAccountId>(QStringLiteral("id_firma_rachunek"), cfNullable)
            .Text<&T::PayerAccount>(QStringLiteral("rachunek_zleceniodawcy"), cfNullable)
            .Text<&T::RecipientName>(QStringLiteral("odbiorca_nazwa"), cfNullable)
            .Text<&T::RecipientAddress1>(QStringLiteral("odbiorca_adres1"), cfNullable)
            .Text<&T::RecipientAddress2>(QStringLiteral("odbiorca_adres2"), cfNullable)
            .Text<&T::RecipientAccount>(QStringLiteral("odbiorca_rachunek"), cfNullable)
            .Text<&T::RecipientNip>(QStringLiteral("odbiorca_nip"), cfNullable)
            .Integer<&T::ContractorId>(QStringLiteral("id_kontrahent"), cfNullable)
            .Amount<&T::Amount>(QStringLiteral("kwota"), 2)
            .Text<&T::CurrencyCode>(QStringLiteral("waluta"), cfNullable)
            .Text<&T::Title>(QStringLiteral("tytul"), cfNullable)
            .Day<&T::ExecutionDate>(QStringLiteral("data_realizacji"))
            .Text<&T::InvoiceNumber>(QStringLiteral("numer_faktury"), cfNullable)
            .Amount<&T::VatAmount>(QStringLiteral("kwota_vat"), 2)
            .Text<&T::TaxIdentifierType>(QStringLiteral("typ_identyfikatora"), cfNullable)
            .Text<&T::TaxIdentifier>(QStringLiteral("identyfikator"), cfNullable)
            .Text<&T::TaxPeriod>(QStringLiteral("okres"), cfNullable)
            .Text<&T::TaxForm>(QStringLiteral("symbol_formularza"), cfNullable)
            .Text<&T::TaxObligationId>(QStringLiteral("identyfikacja_zobowiazania"), cfNullable)
            .Custom(QStringLiteral("status_bialej_listy"), BindWhiteList, ReadWhiteList)
            .DateTime<&T::WhiteListDate>(QStringLiteral("data_bialej_listy"))
            .Text<&T::WhiteListEvidence>(QStringLiteral("dowod_bialej_listy"), cfNullable, 50)
            .Integer<&T::ExportId>(QStringLiteral("id_przelew_eksport"), cfNullable)
            .Text<&T::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&T::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .DateTime<&T::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Text<&T::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Text<&T::CollectiveId>(QStringLiteral("identyfikator_zbiorczy"), cfNullable);
    });
}

// There is no key column here: a document row is placed by its transfer and its lp, and saving a
// transfer replaces its documents as a set.
const TRowMap<TTransferDocument>& Document()
{
    using D = TTransferDocument;
    return DeclaredRowMap<D>([](TRowMap<D>& m) {
        m.Outer(QStringLiteral("id_przelew"))
            .Outer(QStringLiteral("lp"))
            .Integer<&D::PurchaseId>(QStringLiteral("id_faktura_zakupu"), cfNullable)
            .Text<&D::Number>(QStringLiteral("numer"), cfNullable, 256)
            .Text<&D::KsefNumber>(QStringLiteral("numer_ksef"), cfNullable, 35)
            .Amount<&D::Amount>(QStringLiteral("kwota"), 2)
            .Amount<&D::VatAmount>(QStringLiteral("kwota_vat"), 2);
    });
}

// Overrides the value that the map binds for numer, so it belongs after the map's own binding.
// With lp 3 and an empty Number the row gets "Dokument 3"; a document with a number, or a query
// without that parameter, is left alone. The limit of 256 repeats the one in Document() and should
// change with it.
void BindDocumentNumber(TDbQuery& query, const TTransferDocument& document, int lp)
{
    // A document without a number is named by its place on the transfer.
    if (TDbParam* p = query.FindParam(u"numer"); p && document.Number.isEmpty())
        BindTextValue(*p, Format("Dokument %d", lp), cfNullable, false, 256);
}

} // namespace vendaro::transfermaps
