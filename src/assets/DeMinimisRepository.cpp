/*
 * Keeps the aid register, the applicant data and the downloaded base rates in the database, and
 * enforces the rules that need a look at other rows. Two shared mappings tie record fields to
 * columns and serve both reading and writing. Before a table is used, CreateSchema brings the
 * module's tables up to date. An aid is saved along one path: cleaned copy, validation, search for
 * a duplicate, time stamp, write, and only then is the caller's record replaced; a cancellation
 * for a returned asset takes the same path. The base rates are replaced as a whole inside one
 * transaction.
 */
#include "assets/DeMinimisRepository.h"

#include "assets/FixedAsset.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

// The SELECT and DELETE statements below spell the table names out again, so a renamed table has
// to be changed there too.
const QString AidTable = QStringLiteral("pomoc_de_minimis");
const QString ApplicantTable = QStringLiteral("pomoc_de_minimis_podmiot");

// A column of a stored code: ordinal + 1, an unknown code (NULL too) read as the fallback.
template <class R>
class TCodeMap : public TRowMap<R> {
protected:
    template <auto M, auto ToCode, auto FromCode>
    void Code(const QString& name)
    {
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Enum;
        // The field and both converters are template arguments, so the lambdas capture nothing.
        // The untyped pointer must point to an R.
        c.GetEnum = [](const void* r) { return ToCode(static_cast<const R*>(r)->*M); };
        c.SetEnum = [](void* r, int v) { static_cast<R*>(r)->*M = FromCode(v); };
        // Add belongs to a base class that depends on R, so the compiler finds it only through
        // this->.
        this->Add(std::move(c));
    }
};

// An id of another table: NULL when below 1.
template <int TDeMinimisAid::*M>
void BindOptionalId(TDbParam& param, const TDeMinimisAid& aid)
{
    BindIntegerValue(param, aid.*M > 0 ? aid.*M : 0, cfNullable);
}

template <int TDeMinimisAid::*M>
void ReadOptionalId(const TDbField& field, TDeMinimisAid& aid)
{
    aid.*M = field.AsInteger();
}

// The aid's columns in the order of the table; texts cut to their columns,
// an empty one stored as NULL.
class TAidMapping final : public TCodeMap<TDeMinimisAid> {
public:
    TAidMapping()
    {
        using A = TDeMinimisAid;
        Key<&A::Id>(QStringLiteral("id"));
        Integer<&A::CompanyId>(QStringLiteral("id_firma"));
        // FindByAsset and FindHoliday write these codes as literals: rodzaj 1 is the one-off
        // write-off, rodzaj 4 the contribution holiday, stan 3 a cancelled aid. Codes are ordinal
        // + 1, so reordering an enum would change the meaning of both the saved rows and those
        // queries.
        Code<&A::Source, &DeMinimisSourceCode, &DeMinimisSourceFromCode>(QStringLiteral("rodzaj"));
        Code<&A::State, &DeMinimisStateCode, &DeMinimisStateFromCode>(QStringLiteral("stan"));
        Day<&A::GrantDate>(QStringLiteral("data_udzielenia"));
        Text<&A::Grantor>(QStringLiteral("podmiot"), cfNullable, 300);
        Text<&A::LegalBasis>(QStringLiteral("podstawa_prawna"), cfNullable, 500);
        Text<&A::AidForm>(QStringLiteral("forma"), cfNullable, 200);
        Custom(QStringLiteral("id_srodka_trwalego"), &BindOptionalId<&A::AssetId>, &ReadOptionalId<&A::AssetId>);
        Text<&A::AssetName>(QStringLiteral("opis"), cfNullable, 300);
        Amount<&A::InitialValue>(QStringLiteral("wartosc_poczatkowa"), 2);
        Amount<&A::OneOffAmount>(QStringLiteral("kwota_odpisu"), 2);
        Day<&A::OneOffMonth>(QStringLiteral("miesiac_odpisu"));
        Amount<&A::StandardRate>(QStringLiteral("stawka_amortyzacji"), 4);
        Amount<&A::TaxRate>(QStringLiteral("stawka_podatku"), 4);
        Amount<&A::DiscountRate>(QStringLiteral("stopa_referencyjna"), 4);
        Amount<&A::ValuePln>(QStringLiteral("wartosc_zl"), 2);
        Float<&A::EuroRate>(QStringLiteral("kurs_euro"));
        Text<&A::CertificateNo>(QStringLiteral("nr_zaswiadczenia"), cfNullable, 100);
        Day<&A::CertificateDate>(QStringLiteral("data_zaswiadczenia"));
        Text<&A::Notes>(QStringLiteral("uwagi"), cfNullable, 1000);
        // Author and creation time are written with the new row only. An update leaves them as
        // stored, whatever the record carries.
        Text<&A::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate, 50);
        DateTime<&A::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate);
        DateTime<&A::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        Boolean<&A::OfficeNotified>(QStringLiteral("urzad_powiadomiony"));
        Custom(QStringLiteral("id_wlasciciela"), &BindOptionalId<&A::HolidayOwnerId>,
               &ReadOptionalId<&A::HolidayOwnerId>);
        Day<&A::HolidayMonth>(QStringLiteral("okres_wakacji"));
        Code<&A::DateMode, &GrantDateModeCode, &GrantDateModeFromCode>(QStringLiteral("tryb_daty"));
        Day<&A::PaymentDate>(QStringLiteral("data_zaplaty"));
    }
};

// The applicant data is one row per company, found by id_firma. There is no key entry here, so
// SaveApplicant decides between insert and update and supplies the condition itself.
class TApplicantMapping final : public TCodeMap<TDeMinimisApplicant> {
public:
    TApplicantMapping()
    {
        using P = TDeMinimisApplicant;
        // Not changed by an update, where the company's id only picks the row.
        Integer<&P::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate);
        Text<&P::CommuneId>(QStringLiteral("identyfikator_gminy"), cfNullable, 7);
        Text<&P::LegalForm>(QStringLiteral("forma_prawna"), cfNullable, 200);
        Code<&P::Size, &EnterpriseSizeCode, &EnterpriseSizeFromCode>(QStringLiteral("wielkosc"));
        Text<&P::Pkd>(QStringLiteral("pkd"), cfNullable, 10);
        Boolean<&P::Pkd2007>(QStringLiteral("pkd_2007"));
        Day<&P::FoundedDate>(QStringLiteral("data_utworzenia"));
        // The relations share one number, one bit each: a) and c) together are stored as 1 + 4 =
        // 5.
        Integer<&P::Links>(QStringLiteral("powiazania"));
        Text<&P::LinkedTaxIds>(QStringLiteral("powiazane_nip"), cfNullable, 500);
        Amount<&P::LinkedAidEur>(QStringLiteral("powiazane_pomoc_euro"), 2);
        Integer<&P::Reorganization>(QStringLiteral("przeksztalcenia"));
        Text<&P::ReorganizationNotes>(QStringLiteral("przeksztalcenia_opis"), cfNullable, 1000);
        Boolean<&P::Fishery>(QStringLiteral("rybolowstwo"));
        Boolean<&P::Agriculture>(QStringLiteral("rolnictwo"));
        Boolean<&P::AidForAgriFishery>(QStringLiteral("pomoc_na_rolnictwo"));
        Text<&P::Separation>(QStringLiteral("rozdzielnosc"), cfNullable, 500);
        Boolean<&P::SameCostsAid>(QStringLiteral("pomoc_te_same_koszty"));
        Text<&P::PersonName>(QStringLiteral("osoba"), cfNullable, 100);
        Text<&P::Position>(QStringLiteral("stanowisko"), cfNullable, 100);
        Text<&P::Phone>(QStringLiteral("telefon"), cfNullable, 30);
        DateTime<&P::ModifiedAt>(QStringLiteral("data_modyfikacji"));
    }
};

const TAidMapping& Aids()
{
    // Built at the first call and shared by the later ones; being const, it cannot be altered by a
    // query.
    static const TAidMapping mapping;
    return mapping;
}

const TApplicantMapping& Applicants()
{
    static const TApplicantMapping mapping;
    return mapping;
}

} // namespace

// The connection is borrowed and has to outlive the repository.
TDeMinimisRepository::TDeMinimisRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EDeMinimisError(QStringLiteral("Brak połączenia z bazą danych (rejestr pomocy de minimis)."));
    // Happens for each repository made, so registering must bear repetition. The migrations
    // themselves run in CreateSchema.
    RegisterDeMinimisMigrations();
}

void TDeMinimisRepository::CreateSchema()
{
    if (FSchemaReady)
        return;
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kDeMinimisMigrationModule, error))
        throw EDeMinimisError(error);
    // Set only after a success, so a failed migration raises now and is tried again at the next
    // call.
    FSchemaReady = true;
}

// ---- aids -----------------------------------------------------------------------------------------

TDeMinimisAids TDeMinimisRepository::QueryAids(const QString& sql, const std::function<void(TDbQuery&)>& params)
{
    // Must come before the query, so that the first read on a new database finds the table and
    // returns an empty list.
    CreateSchema();
    TDbQuery query(*FConnection, sql);
    // The callback fills the parameters named in `sql`; this has to happen before Open sends the
    // statement.
    params(query);
    query.Open();
    TDeMinimisAids aids;
    const auto reader = Aids().Reader(query);
    for (; !query.Eof(); query.Next())
        aids.append(reader.Read());
    return aids;
}

TDeMinimisAids TDeMinimisRepository::GetAids(int companyId)
{
    // Cancelled aids are included. The id settles equal grant days, so the later entry comes first
    // and the order stays the same from call to call.
    return QueryAids(
        QStringLiteral("SELECT * FROM pomoc_de_minimis WHERE id_firma = :id_firma ORDER BY data_udzielenia DESC, id DESC"),
        [companyId](TDbQuery& q) { q.ParamByName(u"id_firma").SetAsInteger(companyId); });
}

bool TDeMinimisRepository::FindById(int id, TDeMinimisAid& aid)
{
    // Cleared first, so that a miss leaves a default record with Id 0 and not the caller's old
    // data.
    aid = {};
    const TDeMinimisAids found = QueryAids(QStringLiteral("SELECT * FROM pomoc_de_minimis WHERE id = :id"),
                                           [id](TDbQuery& q) { q.ParamByName(u"id").SetAsInteger(id); });
    if (found.isEmpty())
        return false;
    aid = found.first();
    return true;
}

// Finds the standing one-off aid of an asset. Cancelled rows are left out, so a cancelled aid does
// not stand in the way of a new one; among several hits the highest id wins.
bool TDeMinimisRepository::FindByAsset(int companyId, int assetId, TDeMinimisAid& aid)
{
    aid = {};
    const TDeMinimisAids found =
        QueryAids(QStringLiteral("SELECT * FROM pomoc_de_minimis WHERE id_firma = :id_firma AND id_srodka_trwalego = "
                                 ":id_srodka AND rodzaj = 1 AND stan <> 3 ORDER BY id DESC"),
                  [&](TDbQuery& q) {
                      q.ParamByName(u"id_firma").SetAsInteger(companyId);
                      q.ParamByName(u"id_srodka").SetAsInteger(assetId);
                  });
    if (found.isEmpty())
        return false;
    aid = found.first();
    return true;
}

bool TDeMinimisRepository::FindHoliday(int companyId, int ownerId, const QDate& month, TDeMinimisAid& aid,
                                       bool includeCancelled)
{
    aid = {};
    if (!month.isValid())
        return false;
    // Any day of the month will do as the argument: 15.03.2025 looks for the row of 01.03.2025.
    const QDate first = MonthStart(month);
    // The month is matched as a range of one day, from 01.03 up to but not including 02.03, so a
    // value stored with a time of day is still found.
    QString sql = QStringLiteral("SELECT * FROM pomoc_de_minimis WHERE id_firma = :id_firma AND rodzaj = 4 AND "
                                 "id_wlasciciela = :id_wlasciciela AND okres_wakacji >= :okres_od AND okres_wakacji < "
                                 ":okres_do");
    // With cancelled rows let in, the row with the highest id is returned whatever its state, so
    // the caller has to look at State.
    if (!includeCancelled)
        sql += QStringLiteral(" AND stan <> 3");
    sql += QStringLiteral(" ORDER BY id DESC");
    const TDeMinimisAids found = QueryAids(sql, [&](TDbQuery& q) {
        q.ParamByName(u"id_firma").SetAsInteger(companyId);
        q.ParamByName(u"id_wlasciciela").SetAsInteger(ownerId);
        SetParamDate(q, u"okres_od", first);
        SetParamDate(q, u"okres_do", first.addDays(1));
    });
    if (found.isEmpty())
        return false;
    aid = found.first();
    return true;
}

// These rules need other rows, which ValidateAid, given a single record, cannot see. Comparing the
// ids lets a saved aid be stored over itself, while a new one, with Id 0, collides with any hit.
// The tests on the record come first, so the database is asked only when the rule applies.
void TDeMinimisRepository::CheckDuplicates(const TDeMinimisAid& aid)
{
    TDeMinimisAid found;
    if (aid.Source == dmsOneOffDepreciation && aid.AssetId > 0 && TDeMinimisRules::CountsTowardLimit(aid)
        && FindByAsset(aid.CompanyId, aid.AssetId, found) && found.Id != aid.Id)
        throw EDeMinimisError(Format("Pomoc z jednorazowego odpisu tego środka trwałego jest już w rejestrze (dzień "
                                     "udzielenia %s).",
                                     FormatDatePl(found.GrantDate)));
    // A cancelled holiday skips the check: March 2025 may hold cancelled entries beside one
    // standing aid.
    if (TDeMinimisRules::IsHoliday(aid) && aid.State != dmtCancelled
        && FindHoliday(aid.CompanyId, aid.HolidayOwnerId, aid.HolidayMonth, found, false) && found.Id != aid.Id)
        throw EDeMinimisError(
            Format("Wakacje składkowe za %s są już w rejestrze.", FormatMonthYearPl(aid.HolidayMonth)));
}

void TDeMinimisRepository::Save(TDeMinimisAid& aid, const QString& user)
{
    // The work is done on a copy, so when a check or the write raises, the caller's record is
    // unchanged.
    TDeMinimisAid stored = TDeMinimisRules::NormalizedAid(aid);
    if (const QString message = TDeMinimisRules::ValidateAid(stored); !message.isEmpty())
        throw EDeMinimisError(message);
    if (stored.CompanyId < 1)
        throw EDeMinimisError(QStringLiteral("Pomoc de minimis bez firmy."));
    // Needed here although the lookups call it too: CheckDuplicates runs no query for many aids,
    // and the write that follows goes straight to the mapping.
    CreateSchema();
    CheckDuplicates(stored);
    stored.ModifiedAt = Clock::Now();
    if (stored.Id > 0) {
        // No row changed means that the aid was deleted after it was read. It is reported and not
        // inserted again.
        if (Aids().Update(*FConnection, AidTable, stored) == 0)
            throw EDeMinimisError(QStringLiteral("Pomocy nie ma już w rejestrze (usunięta w międzyczasie)."));
    } else {
        // One clock reading serves both stamps, so they are equal on a new row.
        stored.CreatedAt = stored.ModifiedAt;
        // Cut to the width of the column, so the record handed back agrees with the stored row.
        stored.CreatedBy = user.left(50);
        stored.Id = int(Aids().Insert(*FConnection, AidTable, stored));
    }
    // The caller gets the cleaned fields, the stamps and the new id, so a second Save of the same
    // record updates and does not insert.
    aid = stored;
}

bool TDeMinimisRepository::CancelForReturnedAsset(int companyId, int assetId, const QDate& returnDate,
                                                  const QString& document, const QString& user, TDeMinimisAid& aid)
{
    // False also when the aid is already cancelled, so repeating the call adds no second note.
    if (!FindByAsset(companyId, assetId, aid))
        return false;
    const QString documentPart = document.isEmpty() ? QString() : QStringLiteral(" (") + document + u')';
    QString note = Format("Anulowana - zwrot środka trwałego do sprzedawcy %s%s, odpisy wycofane z kosztów.",
                          returnDate.toString(QStringLiteral("yyyy-MM-dd")), documentPart);
    // A certificate already issued still states the aid, so the note asks for the office to be
    // told.
    if (!TrimControl(aid.CertificateNo).isEmpty())
        note += QStringLiteral(" Poinformuj urząd o zwrocie (korekta zaświadczenia).");
    aid.State = dmtCancelled;
    // The new note goes below the earlier ones; trimming removes the leading line break when there
    // were none.
    aid.Notes = TrimControl(aid.Notes + QStringLiteral("\r\n") + note);
    // Save checks the cancelled aid like any other. If it raises, `aid` already holds the new
    // state and note while the row does not, so the caller should drop the record.
    Save(aid, user);
    return true;
}

void TDeMinimisRepository::Delete(int id)
{
    CreateSchema();
    TDbQuery query(*FConnection, QStringLiteral("DELETE FROM pomoc_de_minimis WHERE id = :id"));
    query.ParamByName(u"id").SetAsInteger(id);
    // The number of deleted rows is not looked at, so an id that is already gone is no error.
    query.ExecSQL();
}

// ---- applicant ------------------------------------------------------------------------------------

bool TDeMinimisRepository::FindApplicant(int companyId, TDeMinimisApplicant& applicant)
{
    // A company without a row leaves default values here, CompanyId 0 included; Defaults makes the
    // proposal for that case.
    applicant = {};
    CreateSchema();
    TDbQuery query(*FConnection, QStringLiteral("SELECT * FROM pomoc_de_minimis_podmiot WHERE id_firma = :id_firma"));
    query.ParamByName(u"id_firma").SetAsInteger(companyId);
    query.Open();
    if (query.Eof())
        return false;
    Applicants().Read(query, applicant);
    applicant.CompanyId = companyId;
    return true;
}

void TDeMinimisRepository::SaveApplicant(TDeMinimisApplicant& applicant)
{
    TDeMinimisApplicant stored = applicant.Normalized();
    if (const QString message = stored.Validate(); !message.isEmpty())
        throw EDeMinimisError(message);
    stored.ModifiedAt = Clock::Now();
    TDeMinimisApplicant existing;
    // Tells whether the company has a row and, through FindApplicant, also brings the schema up to
    // date before the write.
    if (FindApplicant(stored.CompanyId, existing)) {
        // The mapping has no key to build a condition from, so it is given here. Bind fills its
        // :id_firma together with the columns.
        TDbQuery query(*FConnection, Applicants().UpdateSql(ApplicantTable, QStringLiteral("id_firma = :id_firma")));
        Applicants().Bind(query, stored);
        query.ExecSQL();
    } else {
        Applicants().Insert(*FConnection, ApplicantTable, stored, false);
    }
    applicant = stored;
}

// ---- base rates -----------------------------------------------------------------------------------

TDeMinimisBaseRates TDeMinimisRepository::GetBaseRates(QDateTime& downloadedAt)
{
    // Stays null when nothing is stored, which StartRatesUpdate takes as a reason to download.
    downloadedAt = {};
    CreateSchema();
    TDbQuery query(*FConnection, QStringLiteral("SELECT data_od, data_do, stopa_bazowa, data_pobrania FROM "
                                                "pomoc_de_minimis_stopa ORDER BY data_od DESC"));
    query.Open();
    TDeMinimisBaseRates rows;
    for (; !query.Eof(); query.Next()) {
        // NULL marks the period still open and becomes a null date, which Covers reads as having
        // no end.
        const TDbField to = query.Field(1);
        rows.append(TDeMinimisBaseRate::Make(ReadDay(query.Field(0)), to.IsNull() ? QDate() : ReadDay(to),
                                             query.Field(2).AsFloat()));
        const QDateTime at = query.Field(3).AsDateTime();
        // The latest stamp of the rows counts. SaveBaseRates writes the same one to each row, so
        // one would do, but a row without a stamp is passed over.
        if (at.isValid() && (!downloadedAt.isValid() || at > downloadedAt))
            downloadedAt = at;
    }
    return rows;
}

void TDeMinimisRepository::SaveBaseRates(const TDeMinimisBaseRates& rates, const QDateTime& downloadedAt)
{
    // An empty list would otherwise delete the stored rates and put nothing in their place.
    if (rates.isEmpty())
        return;
    CreateSchema();
    // Deleting and inserting belong together: if an insert fails, the former list has to remain
    // and not a part of the new one.
    RunInTransaction(*FConnection, [&] {
        TDbQuery(*FConnection, QStringLiteral("DELETE FROM pomoc_de_minimis_stopa")).ExecSQL();
        TDbQuery insert(*FConnection, QStringLiteral("INSERT INTO pomoc_de_minimis_stopa (data_od, data_do, "
                                                     "stopa_bazowa, data_pobrania) VALUES (:data_od, :data_do, "
                                                     ":stopa_bazowa, :data_pobrania)"));
        for (const TDeMinimisBaseRate& row : rates) {
            BindDayValue(insert.ParamByName(u"data_od"), row.DateFrom);
            // A null end has to be bound as well. The query is reused for each row and would
            // otherwise keep the end date of the row before.
            BindDayValue(insert.ParamByName(u"data_do"), row.DateTo);
            insert.ParamByName(u"stopa_bazowa").SetAsFloat(row.BaseRate);
            // The same stamp goes into each row. StartRatesUpdate compares its date with today,
            // and so downloads again only on a later day.
            BindDateTimeValue(insert.ParamByName(u"data_pobrania"), downloadedAt);
            insert.ExecSQL();
        }
    });
}

} // namespace vendaro
