/*
 * Describes once how a TKsefInboxItem maps to the columns of ksef_faktura, for reading and writing
 * alike: the repository's Select takes its column list and reader from here, and AddListedInvoice
 * its INSERT and binding. Custom columns pair a bind function with a read function, and the
 * templates take the metadata member as an argument, so one pair serves many columns. Texts are
 * trimmed and cut on the way in, moments are converted to UTC, and kind and state pass through
 * their numeric codes.
 */
#include "ksef/inbox/KsefInboxRowMap.h"

#include "ksef/inbox/KsefInboxInternal.h"
#include "platform/db/DbQuery.h"

namespace vendaro::ksefinbox {

namespace {

using I = TKsefInboxItem;
using M = TKsefInvoiceMetadata;

// The metadata's texts as KSeF gave them, trimmed and cut to the column.
template <QString M::*F, int N>
void BindCut(TDbParam& p, const I& item)
{
    // N has to match the column width in CreateTablesV1. Trimming comes first so blanks do not
    // take up room, and a blank text is stored as NULL. A 600-character seller name therefore
    // comes back with 512.
    BindTextValue(p, (item.Metadata.*F).trimmed().left(N), cfBlankAsNull);
}
template <QString M::*F>
void ReadText(const TDbField& f, I& item)
{
    item.Metadata.*F = f.AsString();
}
// The moments of KSeF are kept in UTC without a zone.
template <QDateTime M::*F>
void BindMoment(TDbParam& p, const I& item)
{
    // Must stay paired with ReadMoment: dropping the conversion on one side only would shift each
    // stored moment by its offset from UTC.
    BindDateTimeValue(p, ForStore(item.Metadata.*F));
}
template <QDateTime M::*F>
void ReadMoment(const TDbField& f, I& item)
{
    item.Metadata.*F = AsUtc(f.AsDateTime());
}
// The stored value is the code from KsefInboxKindCode, not the position in the enum, and the table
// accepts only 1 and 2.
void BindKind(TDbParam& p, const I& item) { BindIntegerValue(p, KsefInboxKindCode(item.Kind)); }
void ReadKind(const TDbField& f, I& item) { item.Kind = KsefInboxKindFromCode(f.AsInteger()); }
// Unlike the other texts, the number is not cut, because it identifies the invoice and two
// shortened numbers could become equal. Reading returns this normalized form, not the spelling in
// which it was listed.
void BindNumber(TDbParam& p, const I& item) { BindTextValue(p, KeyOf(item.Metadata.KsefNumber), cfNullable); }
void BindState(TDbParam& p, const I& item) { BindIntegerValue(p, KsefInboxStateCode(item.State)); }
void ReadState(const TDbField& f, I& item) { item.State = KsefInboxStateFromCode(f.AsInteger()); }
// Uses the same limit of 512 as SetState, the width of komunikat.
void BindMessage(TDbParam& p, const I& item) { BindTextValue(p, item.Message.trimmed().left(512), cfBlankAsNull); }
void ReadMessage(const TDbField& f, I& item) { item.Message = f.AsString(); }

} // namespace

// The stored file has no entry here: StoreInvoiceFile writes it and LoadXml reads it, so a list
// does not load every document.
const TRowMap<TKsefInboxItem>& InboxRow()
{
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        // The issue date is mapped as a plain day and not as a moment, since a conversion to UTC
        // could move it to the neighbouring date. The last four columns are read-only because they
        // are set after the insert by StoreInvoiceFile, SetState and ReleaseDeletedDocuments.
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::CompanyId>(QStringLiteral("id_firma"))
            .Text<&I::EnvironmentCode>(QStringLiteral("srodowisko"), cfNullable)
            .Custom(QStringLiteral("kierunek"), BindKind, ReadKind)
            .Custom(QStringLiteral("numer_ksef"), BindNumber, ReadText<&M::KsefNumber>)
            .Custom(QStringLiteral("numer_faktury"), BindCut<&M::InvoiceNumber, 256>, ReadText<&M::InvoiceNumber>)
            .Day<&I::Metadata, &M::IssueDate>(QStringLiteral("data_wystawienia"))
            .Custom(QStringLiteral("data_przyjecia"), BindMoment<&M::InvoicingDate>, ReadMoment<&M::InvoicingDate>)
            .Custom(QStringLiteral("data_nadania_numeru"), BindMoment<&M::AcquisitionDate>,
                    ReadMoment<&M::AcquisitionDate>)
            .Custom(QStringLiteral("data_trwalego_zapisu"), BindMoment<&M::PermanentStorageDate>,
                    ReadMoment<&M::PermanentStorageDate>)
            .Custom(QStringLiteral("nip_sprzedawcy"), BindCut<&M::SellerNip, 20>, ReadText<&M::SellerNip>)
            .Custom(QStringLiteral("nazwa_sprzedawcy"), BindCut<&M::SellerName, 512>, ReadText<&M::SellerName>)
            .Custom(QStringLiteral("typ_id_nabywcy"), BindCut<&M::BuyerIdType, 10>, ReadText<&M::BuyerIdType>)
            .Custom(QStringLiteral("id_nabywcy"), BindCut<&M::BuyerId, 50>, ReadText<&M::BuyerId>)
            .Custom(QStringLiteral("nazwa_nabywcy"), BindCut<&M::BuyerName, 512>, ReadText<&M::BuyerName>)
            .Amount<&I::Metadata, &M::NetAmount>(QStringLiteral("netto"), 2)
            .Amount<&I::Metadata, &M::VatAmount>(QStringLiteral("vat"), 2)
            .Amount<&I::Metadata, &M::GrossAmount>(QStringLiteral("brutto"), 2)
            .Custom(QStringLiteral("waluta"), BindCut<&M::CurrencyCode, 3>, ReadText<&M::CurrencyCode>)
            .Custom(QStringLiteral("rodzaj"), BindCut<&M::InvoiceType, 10>, ReadText<&M::InvoiceType>)
            .Custom(QStringLiteral("tryb"), BindCut<&M::InvoicingMode, 10>, ReadText<&M::InvoicingMode>)
            .Custom(QStringLiteral("struktura"), BindCut<&M::FormCode, 10>, ReadText<&M::FormCode>)
            .Custom(QStringLiteral("kod_struktury"), BindCut<&M::FormSystemCode, 20>, ReadText<&M::FormSystemCode>)
            .Custom(QStringLiteral("skrot"), BindCut<&M::InvoiceHash, 44>, ReadText<&M::InvoiceHash>)
            .Custom(QStringLiteral("stan"), BindState, ReadState)
            .Custom(QStringLiteral("komunikat"), BindMessage, ReadMessage)
            .Integer<&I::PurchaseId>(QStringLiteral("id_faktura_zakupu"), cfReadOnly)
            .Integer<&I::InvoiceId>(QStringLiteral("id_faktura"), cfReadOnly)
            .DateTime<&I::DownloadedAt>(QStringLiteral("data_pobrania"), cfReadOnly)
            .DateTime<&I::ImportedAt>(QStringLiteral("data_przeniesienia"), cfReadOnly);
    });
}

} // namespace vendaro::ksefinbox
