/*
 * Maps the contractor records to their table columns in both directions, for the card, its bank
 * accounts and its links. A Bind function turns a record value into a query parameter and its Read
 * partner turns the fetched field back, with enums passing through a pair of code functions. Three
 * builders list the columns in order and plug these pairs in where a plain text, number or date
 * column is not enough. The card's modification time stands apart: its column has no reader, so
 * ReadModified has to be called once the creation time of the same row is in the record.
 */
#include "masterdata/contractors/ContractorRowMaps.h"

#include "platform/db/DbQuery.h"

namespace vendaro::contractormaps {

namespace {

using C = TContractor;
using A = TContractorAddress;

// The kind is stored as the integer from TaxIdTypeCode and ReadTaxIdType reverses it. The two
// directions must stay in step, or a saved row would come back as another kind; the same goes for
// the other enum pairs below.
void BindTaxIdType(TDbParam& p, const C& c) { BindIntegerValue(p, TaxIdTypeCode(c.TaxIdType)); }
void ReadTaxIdType(const TDbField& f, C& c) { c.TaxIdType = TaxIdTypeOfCode(f.AsInteger()); }
// The correspondence address is stored only when the card has one.
template <QString A::*F>
void BindCorrespondence(TDbParam& p, const C& c)
{
    // With the flag off an empty QString is bound in place of the member, so text still held in
    // the record from an earlier address does not reach the table.
    BindTextValue(p, c.HasCorrespondenceAddress ? c.CorrespondenceAddress.*F : QString(), cfNullable);
}
template <QString A::*F>
void ReadCorrespondence(const TDbField& f, C& c)
{
    // Copies the column without looking at HasCorrespondenceAddress, which has a column of its
    // own. The result therefore does not depend on which of the two is read first.
    c.CorrespondenceAddress.*F = f.AsString();
}
void BindParent(TDbParam& p, const C& c)
{
    // A card without a parent is stored as NULL, typed as integer like the id it replaces, and not
    // as whatever number the record holds.
    if (c.HasParent())
        BindIntegerValue(p, c.Parent.Id);
    else
        p.SetNull(ftInteger);
}
void ReadParent(const TDbField& f, C& c) { c.Parent.Id = f.AsInteger(); }
// A relation counts only together with a parent, so 0 is written without one even if the record
// still holds a relation. A card set to crRecipient with no parent is saved with 0.
void BindRelation(TDbParam& p, const C& c) { BindIntegerValue(p, c.HasParent() ? ContractorRelationCode(c.Relation) : 0); }
void ReadRelation(const TDbField& f, C& c) { c.Relation = ContractorRelationOfCode(f.AsInteger()); }
void BindPayment(TDbParam& p, const C& c) { BindIntegerValue(p, PaymentMethodCode(c.PaymentMethod)); }
void ReadPayment(const TDbField& f, C& c) { c.PaymentMethod = PaymentMethodOfCode(f.AsInteger()); }
void BindVatStatus(TDbParam& p, const C& c) { BindIntegerValue(p, VatStatusCode(c.VatStatus)); }
void ReadVatStatus(const TDbField& f, C& c) { c.VatStatus = VatStatusOfCode(f.AsInteger()); }
void BindSource(TDbParam& p, const C& c) { BindIntegerValue(p, ContractorSourceCode(c.Source)); }
void ReadSource(const TDbField& f, C& c) { c.Source = ContractorSourceOfCode(f.AsInteger()); }
// Has no Read partner, because filling ModifiedAt may need the creation column as well;
// ReadModified does that work.
void BindModified(TDbParam& p, const C& c) { BindDateTimeValue(p, c.ModifiedAt); }

void BindWhiteList(TDbParam& p, const TContractorBankAccount& a)
{
    BindIntegerValue(p, WhiteListStatusCode(a.WhiteListStatus));
}
void ReadWhiteList(const TDbField& f, TContractorBankAccount& a) { a.WhiteListStatus = WhiteListStatusOfCode(f.AsInteger()); }

using L = TContractorLink;
using P = TContractorParent;

void BindRole(TDbParam& p, const L& l) { BindIntegerValue(p, PartyRoleCode(l.Role)); }
void ReadRole(const TDbField& f, L& l) { l.Role = PartyRoleOfCode(f.AsInteger()); }
void BindShare(TDbParam& p, const L& l)
{
    // NULL means that no share was given, which differs from a share of 0. Writing 0.0 for both
    // would make ReadShare set HasShare on links that never had one.
    if (l.HasShare)
        p.SetAsFloat(l.Share);
    else
        p.SetNull(ftFloat);
}
void ReadShare(const TDbField& f, L& l)
{
    // The null test has to come from the field itself, since a stored 0 is a real share. Share is
    // reset to 0.0 for NULL so that a reused record keeps no old value.
    l.HasShare = !f.IsNull();
    l.Share = l.HasShare ? f.AsFloat() : 0.0;
}
// Stands in as the bind function of a custom column that is only read, so nothing is sent for it.
void NoBind(TDbParam&, const L&) {}
void ReadRelatedTaxIdType(const TDbField& f, L& l) { l.Related.TaxIdType = TaxIdTypeOfCode(f.AsInteger()); }

} // namespace

const TRowMap<TContractor>& Card()
{
    return DeclaredRowMap<C>([](TRowMap<C>& m) {
        // The two-member form, such as Address followed by Line1, reaches into a nested record.
        // The four koresp_ columns use custom pairs instead, as their value depends on the flag in
        // ma_adres_koresp. A new column has to be added at the matching place in the card queries
        // too.
        m.Key<&C::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_firma"))
            .Text<&C::ShortName>(QStringLiteral("nazwa_skrocona"), cfNullable)
            .Text<&C::Name>(QStringLiteral("nazwa"), cfNullable)
            .Custom(QStringLiteral("rodzaj_identyfikatora"), BindTaxIdType, ReadTaxIdType)
            .Text<&C::TaxIdCountry>(QStringLiteral("kraj_identyfikatora"), cfNullable)
            .Text<&C::TaxId>(QStringLiteral("identyfikator_podatkowy"), cfNullable)
            .Text<&C::Eori>(QStringLiteral("eori"), cfNullable)
            .Text<&C::Address, &A::CountryCode>(QStringLiteral("kod_kraju"), cfNullable)
            .Text<&C::Address, &A::Line1>(QStringLiteral("adres_linia1"), cfNullable)
            .Text<&C::Address, &A::Line2>(QStringLiteral("adres_linia2"), cfNullable)
            .Text<&C::Address, &A::Gln>(QStringLiteral("gln"), cfNullable)
            .Boolean<&C::HasCorrespondenceAddress>(QStringLiteral("ma_adres_koresp"))
            .Custom(QStringLiteral("koresp_kod_kraju"), BindCorrespondence<&A::CountryCode>,
                    ReadCorrespondence<&A::CountryCode>)
            .Custom(QStringLiteral("koresp_adres_linia1"), BindCorrespondence<&A::Line1>, ReadCorrespondence<&A::Line1>)
            .Custom(QStringLiteral("koresp_adres_linia2"), BindCorrespondence<&A::Line2>, ReadCorrespondence<&A::Line2>)
            .Custom(QStringLiteral("koresp_gln"), BindCorrespondence<&A::Gln>, ReadCorrespondence<&A::Gln>)
            .Text<&C::Email>(QStringLiteral("email"), cfNullable)
            .Text<&C::Phone>(QStringLiteral("telefon"), cfNullable)
            .Text<&C::CustomerNo>(QStringLiteral("numer_klienta"), cfNullable)
            .Custom(QStringLiteral("id_kontrahent_nadrzedny"), BindParent, ReadParent)
            .Custom(QStringLiteral("rola_podmiotu"), BindRelation, ReadRelation)
            .Custom(QStringLiteral("forma_platnosci"), BindPayment, ReadPayment)
            .Integer<&C::PaymentDays>(QStringLiteral("termin_platnosci_dni"))
            .Custom(QStringLiteral("status_vat"), BindVatStatus, ReadVatStatus)
            .DateTime<&C::VatStatusDate>(QStringLiteral("data_statusu_vat"))
            .Text<&C::VatRequestId>(QStringLiteral("numer_zapytania_vat"), cfNullable)
            .Custom(QStringLiteral("zrodlo"), BindSource, ReadSource)
            .Boolean<&C::IsActive>(QStringLiteral("aktywny"))
            .Memo<&C::Notes>(QStringLiteral("uwagi"), cfNullable)
            .DateTime<&C::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Custom(QStringLiteral("data_modyfikacji"), BindModified, nullptr)
            .Text<&C::Regon>(QStringLiteral("regon"), cfNullable)
            .Boolean<&C::RelatedParty>(QStringLiteral("podmiot_powiazany"))
            .Boolean<&C::ViesActive>(QStringLiteral("vies_aktywny"))
            .DateTime<&C::ViesDate>(QStringLiteral("data_vies"))
            .Text<&C::DocumentEmail>(QStringLiteral("email_dokumenty"), cfNullable);
    });
}

// The arguments modified and created are column positions in the query, and a negative one means
// that the query does not select that column. CreatedAt must already be filled from the same row,
// because it may be copied as the result.
void ReadModified(const TDbQuery& q, int modified, int created, TContractor& c)
{
    // Without the column ModifiedAt is left exactly as the caller had it.
    if (modified < 0)
        return;
    // A card saved once carries the same text in both; converting a local time
    // is the dearest part of reading a row.
    const TDbField field = q.Field(modified);
    // NULL clears the value, so a record reused for several rows does not carry over the previous
    // time. The texts are compared only when CreatedAt is valid; otherwise the field is converted
    // on its own.
    if (field.IsNull())
        c.ModifiedAt = QDateTime();
    else if (created >= 0 && c.CreatedAt.isValid() && field.AsString() == q.Field(created).AsString())
        c.ModifiedAt = c.CreatedAt;
    else
        c.ModifiedAt = field.AsDateTime();
}

const TRowMap<TContractorBankAccount>& BankAccount()
{
    using R = TContractorBankAccount;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        // The owner and the position come from the caller, not from the record, and are marked
        // cfNoUpdate, as they are set when the row is inserted.
        m.Key<&R::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_kontrahent"), cfNoUpdate)
            .Outer(QStringLiteral("kolejnosc"), cfNoUpdate)
            .Text<&R::AccountNumber>(QStringLiteral("numer_rachunku"), cfNullable)
            .Text<&R::Currency>(QStringLiteral("waluta"), cfNullable)
            .Text<&R::Swift>(QStringLiteral("swift"), cfNullable)
            .Text<&R::BankName>(QStringLiteral("nazwa_banku"), cfNullable)
            .Text<&R::Description>(QStringLiteral("opis"), cfNullable)
            .Boolean<&R::IsDefault>(QStringLiteral("domyslny"))
            .Custom(QStringLiteral("status_bialej_listy"), BindWhiteList, ReadWhiteList)
            .DateTime<&R::WhiteListDate>(QStringLiteral("data_bialej_listy"))
            .Text<&R::WhiteListRequestId>(QStringLiteral("numer_zapytania_bialej_listy"), cfNullable);
    });
}

const TRowMap<TContractorLink>& Link()
{
    return DeclaredRowMap<L>([](TRowMap<L>& m) {
        // The columns from nazwa_skrocona on describe the linked contractor and fill l.Related.
        // They are cfReadOnly because they belong to that contractor's own card: saving a link
        // stores just its id in id_kontrahent_powiazany.
        m.Key<&L::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_kontrahent"), cfNoUpdate)
            .Integer<&L::Related, &P::Id>(QStringLiteral("id_kontrahent_powiazany"))
            .Outer(QStringLiteral("kolejnosc"), cfNoUpdate)
            .Custom(QStringLiteral("rola"), BindRole, ReadRole)
            .Text<&L::OtherRoleDescription>(QStringLiteral("opis_roli"), cfNullable)
            .Custom(QStringLiteral("udzial"), BindShare, ReadShare)
            .Text<&L::Related, &P::ShortName>(QStringLiteral("nazwa_skrocona"), cfReadOnly)
            .Text<&L::Related, &P::Name>(QStringLiteral("nazwa"), cfReadOnly)
            .Custom(QStringLiteral("rodzaj_identyfikatora"), NoBind, ReadRelatedTaxIdType, cfReadOnly)
            .Text<&L::Related, &P::TaxIdCountry>(QStringLiteral("kraj_identyfikatora"), cfReadOnly)
            .Text<&L::Related, &P::TaxId>(QStringLiteral("identyfikator_podatkowy"), cfReadOnly)
            .Text<&L::Related, &P::Address, &A::CountryCode>(QStringLiteral("kod_kraju"), cfReadOnly)
            .Text<&L::Related, &P::Address, &A::Line1>(QStringLiteral("adres_linia1"), cfReadOnly)
            .Text<&L::Related, &P::Address, &A::Line2>(QStringLiteral("adres_linia2"), cfReadOnly)
            .Text<&L::Related, &P::Address, &A::Gln>(QStringLiteral("gln"), cfReadOnly);
    });
}

} // namespace vendaro::contractormaps
