// The owner repository's rows: the column lists of owners, shares and ZUS
// settings, and their readers and binders.
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerRepositoryRows.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro::ownerrows {

// Translates owners, shares and ZUS settings between database rows and their structs. The readers
// take fields by position, so each depends on the order of its full column list, while the binders
// fill parameters by name and depend only on the spelling. A new column therefore has to go into
// the full list, the insert list, the parameter list, the reader and the binder together. The
// owner and share readers also use a stamp cache that the caller passes in and keeps for one read.
const QString kOwnerColumns = QStringLiteral(
    "id, id_firma, imie, nazwisko, pesel, nip, data_urodzenia, udzial, email, telefon, adres_linia1, adres_linia2, "
    "kod_urzedu, data_przystapienia, data_wystapienia, dokument_rodzaj, dokument_numer, data_utworzenia, "
    "data_modyfikacji");
// Leaves out id: InsertRow returns the new one and UpdateRow takes it as its own argument. Save
// hands this list to UpdateRow as well, with the same binder as for an insert.
const QString kOwnerInsertColumns = QStringLiteral(
    "id_firma, imie, nazwisko, pesel, nip, data_urodzenia, udzial, email, telefon, adres_linia1, adres_linia2, "
    "kod_urzedu, data_przystapienia, data_wystapienia, dokument_rodzaj, dokument_numer, data_utworzenia, "
    "data_modyfikacji");
// The insert columns with a colon in front, in the same order, so that columns and values pair up
// in an INSERT. BindOwner sets exactly these names.
const QString kOwnerInsertParams = QStringLiteral(
    ":id_firma, :imie, :nazwisko, :pesel, :nip, :data_urodzenia, :udzial, :email, :telefon, :adres_linia1, "
    ":adres_linia2, :kod_urzedu, :data_przystapienia, :data_wystapienia, :dokument_rodzaj, :dokument_numer, "
    ":data_utworzenia, :data_modyfikacji");
// ReadShare counts its fields from 0 in this order; a column put in the middle shifts the indexes
// after it.
const QString kShareColumns = QStringLiteral(
    "id, id_wlasciciel, data_od, udzial, podstawa, odblokowal, powod_odblokowania, data_utworzenia, data_modyfikacji");
const QString kShareInsertColumns = QStringLiteral(
    "id_wlasciciel, data_od, udzial, podstawa, odblokowal, powod_odblokowania, data_utworzenia, data_modyfikacji");
const QString kShareInsertParams = QStringLiteral(
    ":id_wlasciciel, :data_od, :udzial, :podstawa, :odblokowal, :powod_odblokowania, :data_utworzenia, "
    ":data_modyfikacji");
const QString kZusColumns = QStringLiteral(
    "id, id_wlasciciel, data_od, rodzaj_skladek, prawo_do_emerytury, niepelnosprawnosc, chorobowe, zwolnienie_fp, "
    "podstawa_zadeklarowana, data_utworzenia, data_modyfikacji");
// Again without id; the names must match those that BindZus sets.
const QString kZusInsertColumns = QStringLiteral(
    "id_wlasciciel, data_od, rodzaj_skladek, prawo_do_emerytury, niepelnosprawnosc, chorobowe, zwolnienie_fp, "
    "podstawa_zadeklarowana, data_utworzenia, data_modyfikacji");
const QString kZusInsertParams = QStringLiteral(
    ":id_wlasciciel, :data_od, :rodzaj_skladek, :prawo_do_emerytury, :niepelnosprawnosc, :chorobowe, "
    ":zwolnienie_fp, :podstawa_zadeklarowana, :data_utworzenia, :data_modyfikacji");

// A day column: its date part. The stored text form is read directly, which
// spares the local-time conversion of a full date-time (the schedule is read
// inside per-month loops).
QDate ReadDay(const TDbField& field)
{
    // Takes the first ten characters as yyyy-mm-dd and ignores what follows: "2024-03-15 00:00:00"
    // gives year 2024, month 3, day 15.
    if (field.Kind() == TDbValueKind::Text) {
        const QString t = field.AsString();
        if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-') {
            bool okYear = false, okMonth = false, okDay = false;
            const QDate day(QStringView(t).mid(0, 4).toInt(&okYear), QStringView(t).mid(5, 2).toInt(&okMonth),
                            QStringView(t).mid(8, 2).toInt(&okDay));
            // A text with the right dashes but no real day, such as 2024-02-30, is not returned
            // here and falls through to the field's own conversion.
            if (okYear && okMonth && okDay && day.isValid())
                return day;
        }
    }
    // Also reached by text that is shorter than ten characters or has another layout, the empty
    // text included.
    return field.AsDate();
}

// The key is the exact stored text, so ten versions written by one change cost a single conversion
// and nine lookups. The cache grows with each new text and is never emptied here.
QDateTime ReadStamp(const TDbField& field, TStampCache& cache)
{
    // Only the text form is looked up in the cache; other kinds go straight to the field's
    // conversion.
    if (field.Kind() != TDbValueKind::Text)
        return field.AsDateTime();
    const QString text = field.AsString();
    auto it = cache.constFind(text);
    if (it == cache.constEnd())
        it = cache.insert(text, field.AsDateTime());
    return *it;
}

TOwner ReadOwner(const TDbQuery& q, TStampCache& stamps)
{
    // The columns of kOwnerColumns, in its order.
    TOwner o;
    o.Id = q.Field(0).AsInteger();
    o.CompanyId = q.Field(1).AsInteger();
    o.FirstName = q.Field(2).AsString();
    o.LastName = q.Field(3).AsString();
    o.Pesel = q.Field(4).AsString();
    o.Nip = q.Field(5).AsString();
    o.BirthDate = ReadDay(q.Field(6));
    // Rounded to four decimals, halves away from zero: 33.33335 becomes 33.3334. Save compares
    // this value with the edited share to decide whether the share has changed.
    o.Share = RoundTo(q.Field(7).AsMoney(), 4, TRoundingMode::HalfAwayFromZero);
    o.Email = q.Field(8).AsString();
    o.Phone = q.Field(9).AsString();
    o.AddressLine1 = q.Field(10).AsString();
    o.AddressLine2 = q.Field(11).AsString();
    o.TaxOfficeCode = q.Field(12).AsString();
    // The join and exit dates may be null. Save treats a null join date as membership from the
    // very beginning, and a null exit date as an owner who has not left.
    o.JoinDate = ReadDay(q.Field(13));
    o.ExitDate = ReadDay(q.Field(14));
    o.IdDocumentType = q.Field(15).AsInteger();
    o.IdDocumentNumber = q.Field(16).AsString();
    o.CreatedAt = ReadStamp(q.Field(17), stamps);
    o.ModifiedAt = ReadStamp(q.Field(18), stamps);
    return o;
}

// Fields follow kShareColumns. The stamps go through the cache because versions written by one
// change carry the same text.
TOwnerShare ReadShare(const TDbQuery& q, TStampCache& stamps)
{
    TOwnerShare s;
    s.Id = q.Field(0).AsInteger();
    s.OwnerId = q.Field(1).AsInteger();
    s.ValidFrom = ReadDay(q.Field(2));
    s.Share = q.Field(3).AsMoney();
    s.Basis = q.Field(4).AsString();
    s.UnlockedBy = q.Field(5).AsString();
    s.UnlockReason = q.Field(6).AsString();
    s.CreatedAt = ReadStamp(q.Field(7), stamps);
    s.ModifiedAt = ReadStamp(q.Field(8), stamps);
    return s;
}

// Fields follow kZusColumns. No stamp cache is passed, so both stamps are converted anew for each
// row.
TZusSettings ReadZus(const TDbQuery& q)
{
    TZusSettings z;
    z.Id = q.Field(0).AsInteger();
    z.OwnerId = q.Field(1).AsInteger();
    z.ValidFrom = ReadDay(q.Field(2));
    // The three enums are stored as integer codes; BindZus writes them with the matching functions
    // in the other direction, so both sides must know the same codes.
    z.Kind = ZusContributionKindFromCode(q.Field(3).AsInteger());
    z.PensionRight = ZusPensionRightFromCode(q.Field(4).AsInteger());
    z.Disability = ZusDisabilityFromCode(q.Field(5).AsInteger());
    // Any nonzero number reads as true, though BindZus writes only 1 or 0.
    z.VoluntarySickness = q.Field(6).AsInteger() != 0;
    z.LaborFundExempt = q.Field(7).AsInteger() != 0;
    z.DeclaredBase = q.Field(8).AsMoney();
    z.CreatedAt = q.Field(9).AsDateTime();
    z.ModifiedAt = q.Field(10).AsDateTime();
    return z;
}

// Binds all parameters of kOwnerInsertParams but not the id, so one binder serves both insert and
// update. Texts are written as they stand; Save passes an owner that it has normalized before.
void BindOwner(TDbQuery& q, const TOwner& o)
{
    SetParamInteger(q, u"id_firma", o.CompanyId);
    SetParamText(q, u"imie", o.FirstName);
    SetParamText(q, u"nazwisko", o.LastName);
    SetParamText(q, u"pesel", o.Pesel);
    SetParamText(q, u"nip", o.Nip);
    SetParamDate(q, u"data_urodzenia", o.BirthDate);
    // Shares are bound as exact decimals, so 33.3333 stays 33.3333.
    SetParamCurrency(q, u"udzial", o.Share);
    SetParamText(q, u"email", o.Email);
    SetParamText(q, u"telefon", o.Phone);
    SetParamText(q, u"adres_linia1", o.AddressLine1);
    SetParamText(q, u"adres_linia2", o.AddressLine2);
    SetParamText(q, u"kod_urzedu", o.TaxOfficeCode);
    SetParamDate(q, u"data_przystapienia", o.JoinDate);
    SetParamDate(q, u"data_wystapienia", o.ExitDate);
    SetParamInteger(q, u"dokument_rodzaj", o.IdDocumentType);
    SetParamText(q, u"dokument_numer", o.IdDocumentNumber);
    SetParamDate(q, u"data_utworzenia", o.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", o.ModifiedAt);
}

// The basis and the unlock reason are trimmed only on their way into the query, so the struct in
// memory can still hold outer spaces that the row does not.
void BindShare(TDbQuery& q, const TOwnerShare& s)
{
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamDate(q, u"data_od", s.ValidFrom);
    SetParamCurrency(q, u"udzial", s.Share);
    SetParamText(q, u"podstawa", s.Basis.trimmed());
    SetParamText(q, u"odblokowal", s.UnlockedBy);
    SetParamText(q, u"powod_odblokowania", s.UnlockReason.trimmed());
    SetParamDate(q, u"data_utworzenia", s.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
}

// The counterpart of ReadZus: enums go out as codes and flags as 1 or 0, under the names in
// kZusInsertParams. The id is not bound.
void BindZus(TDbQuery& q, const TZusSettings& z)
{
    SetParamInteger(q, u"id_wlasciciel", z.OwnerId);
    SetParamDate(q, u"data_od", z.ValidFrom);
    SetParamInteger(q, u"rodzaj_skladek", ZusContributionKindCode(z.Kind));
    SetParamInteger(q, u"prawo_do_emerytury", ZusPensionRightCode(z.PensionRight));
    SetParamInteger(q, u"niepelnosprawnosc", ZusDisabilityCode(z.Disability));
    SetParamInteger(q, u"chorobowe", z.VoluntarySickness ? 1 : 0);
    SetParamInteger(q, u"zwolnienie_fp", z.LaborFundExempt ? 1 : 0);
    // A DECIMAL(15,2) column: rounded to the grosz first, as SQL Server would.
    SetParamCurrency(q, u"podstawa_zadeklarowana", RoundToGrosz(z.DeclaredBase), true);
    SetParamDate(q, u"data_utworzenia", z.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", z.ModifiedAt);
}

} // namespace vendaro::ownerrows
