// The tax settings repository's tax losses and PIT reliefs: their columns,
// readers and binders, reads, saves and deletions.
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepositoryInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsSchema.h"
#include "masterdata/taxsettings/TaxSettingsValidation.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <algorithm>
#include <mutex>

namespace vendaro {

// ---- tax losses ------------------------------------------------------------------------------------

namespace {

using taxsettingsrows::FieldDay;
using taxsettingsrows::FieldTime;

// Leaves out data_utworzenia on purpose: the insert in SaveLoss appends it, while the update uses
// the bare list, so the creation time is written once and later saves cannot change it. The
// deductions have their own table.
const QString kLossColumns =
    QStringLiteral("id_firma, id_wlasciciel, rok_straty, kwota, uwagi, zmienil, data_modyfikacji");
const QString kLossConflict = QStringLiteral(
    "Stratę podatkową zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
// Shared by the SELECT in GetReliefs and by the insert and update in SaveRelief. A new column
// needs a line in BindRelief and in ReadRelief as well.
const QString kReliefColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, osoba, rodzaj, kwota, opis, miesiace, udzial, dziecko_imie, dziecko_nazwisko, "
    "dziecko_pesel, dziecko_data_urodzenia, dziecko_niepelnosprawne, obdarowany_nazwa, obdarowany_nip, "
    "obdarowany_kraj, zmienil, data_modyfikacji, internet_pierwszy_raz_2026");
const QString kReliefConflict = QStringLiteral(
    "Ulgę PIT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

// Expects id and data_utworzenia in the SELECT next to kLossColumns. Deductions stays empty until
// GetLosses fills it.
TTaxLoss ReadLoss(const TDbQuery& q)
{
    TTaxLoss l;
    l.Id = q.FieldByName(u"id").AsInteger();
    l.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    l.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    l.LossYear = q.FieldByName(u"rok_straty").AsInteger();
    l.Amount = q.FieldByName(u"kwota").AsMoney();
    l.Notes = q.FieldByName(u"uwagi").AsString();
    l.CreatedAt = FieldTime(q.FieldByName(u"data_utworzenia"));
    l.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    l.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    return l;
}

// Sets just the names in kLossColumns; the insert has to bind data_utworzenia itself.
void BindLoss(TDbQuery& q, const TTaxLoss& l)
{
    SetParamInteger(q, u"id_firma", l.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", l.OwnerId);
    SetParamInteger(q, u"rok_straty", l.LossYear);
    SetParamCurrency(q, u"kwota", RoundToGrosz(l.Amount));
    // Blank notes are stored as NULL, unlike the modifier's login below, which is written as it
    // is.
    SetParamTextNullIfBlank(q, u"uwagi", l.Notes);
    SetParamText(q, u"zmienil", l.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", l.ModifiedAt);
}

// Person and kind are turned back from their stored codes by the counterparts of the functions
// that BindRelief uses, so both directions have to change together.
TPitRelief ReadRelief(const TDbQuery& q)
{
    TPitRelief r;
    r.Id = q.FieldByName(u"id").AsInteger();
    r.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    r.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    r.Year = q.FieldByName(u"rok").AsInteger();
    r.Person = PitReliefPersonOfCode(q.FieldByName(u"osoba").AsInteger());
    r.Kind = PitReliefKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    r.Amount = q.FieldByName(u"kwota").AsMoney();
    r.Description = q.FieldByName(u"opis").AsString();
    r.Months = q.FieldByName(u"miesiace").AsInteger();
    r.SharePercent = q.FieldByName(u"udzial").AsMoney();
    r.ChildFirstName = q.FieldByName(u"dziecko_imie").AsString();
    r.ChildLastName = q.FieldByName(u"dziecko_nazwisko").AsString();
    r.ChildPesel = q.FieldByName(u"dziecko_pesel").AsString();
    r.ChildBirthDate = FieldDay(q.FieldByName(u"dziecko_data_urodzenia"));
    r.ChildDisabled = q.FieldByName(u"dziecko_niepelnosprawne").AsInteger() != 0;
    r.RecipientName = q.FieldByName(u"obdarowany_nazwa").AsString();
    r.RecipientNip = q.FieldByName(u"obdarowany_nip").AsString();
    r.RecipientCountry = q.FieldByName(u"obdarowany_kraj").AsString();
    r.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    r.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    r.InternetFirstIn2026 = q.FieldByName(u"internet_pierwszy_raz_2026").AsInteger() != 0;
    return r;
}

// Serves insert and update alike. The optional texts, such as the description and the child's and
// recipient's details, become NULL when blank, so a relief that does not use them leaves those
// columns empty.
void BindRelief(TDbQuery& q, const TPitRelief& r)
{
    SetParamInteger(q, u"id_firma", r.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", r.OwnerId);
    SetParamInteger(q, u"rok", r.Year);
    SetParamInteger(q, u"osoba", PitReliefPersonCode(r.Person));
    SetParamInteger(q, u"rodzaj", PitReliefKindCode(r.Kind));
    SetParamCurrency(q, u"kwota", RoundToGrosz(r.Amount));
    SetParamTextNullIfBlank(q, u"opis", r.Description);
    SetParamInteger(q, u"miesiace", r.Months);
    // The share is a percentage but travels as a money value, so it keeps two decimal places:
    // 33.33 is stored exactly.
    SetParamCurrency(q, u"udzial", RoundToGrosz(r.SharePercent));
    SetParamTextNullIfBlank(q, u"dziecko_imie", r.ChildFirstName);
    SetParamTextNullIfBlank(q, u"dziecko_nazwisko", r.ChildLastName);
    SetParamTextNullIfBlank(q, u"dziecko_pesel", r.ChildPesel);
    SetParamDate(q, u"dziecko_data_urodzenia", r.ChildBirthDate);
    SetParamBoolean(q, u"dziecko_niepelnosprawne", r.ChildDisabled);
    SetParamTextNullIfBlank(q, u"obdarowany_nazwa", r.RecipientName);
    SetParamTextNullIfBlank(q, u"obdarowany_nip", r.RecipientNip);
    SetParamTextNullIfBlank(q, u"obdarowany_kraj", r.RecipientCountry);
    SetParamText(q, u"zmienil", r.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", r.ModifiedAt);
    SetParamBoolean(q, u"internet_pierwszy_raz_2026", r.InternetFirstIn2026);
}

} // namespace

// Loads the losses in order of their year and then the deductions of each, also by year. An owner
// without losses gets an empty array.
TTaxLossArray TTaxSettingsRepository::GetLosses(int ownerId)
{
    TTaxLossArray result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, data_utworzenia, ") + kLossColumns
                                 + QStringLiteral(" FROM strata_podatkowa WHERE id_wlasciciel = :id_wlasciciel "
                                                  "ORDER BY rok_straty"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadLoss(q));
    // The second pass starts after the first query has been read to its end and sends one query
    // per loss, so three losses cost four queries. The loop variable is a reference; with a copy
    // the deductions would be lost.
    for (TTaxLoss& loss : result) {
        TDbQuery d(*FConnection, QStringLiteral("SELECT id, rok, kwota, jednorazowe, uwagi FROM strata_odliczenie "
                                                "WHERE id_strata_podatkowa = :id ORDER BY rok"));
        SetParamInteger(d, u"id", loss.Id);
        for (d.Open(); !d.Eof(); d.Next()) {
            TTaxLossDeduction deduction;
            deduction.Id = d.FieldByName(u"id").AsInteger();
            deduction.Year = d.FieldByName(u"rok").AsInteger();
            deduction.Amount = d.FieldByName(u"kwota").AsMoney();
            deduction.OneOff = d.FieldByName(u"jednorazowe").AsInteger() != 0;
            deduction.Notes = d.FieldByName(u"uwagi").AsString();
            loss.Deductions.append(deduction);
        }
    }
    return result;
}

// Finds the owner of the row and picks the loss out of GetLosses, so there is one place that
// assembles a loss with its deductions. The output is cleared first and stays empty on a miss.
bool TTaxSettingsRepository::FindLoss(int id, TTaxLoss& loss)
{
    loss = TTaxLoss();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel FROM strata_podatkowa WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    for (const TTaxLoss& l : GetLosses(q.Field(0).AsInteger()))
        if (l.Id == id) {
            loss = l;
            return true;
        }
    // Reached when the row was there for the first query but is gone from the list, for example
    // deleted in between.
    return false;
}

// Checks a trimmed and sorted copy, writes the head row and then the whole set of deductions, and
// reads the result back. A refusal before the transaction changes neither the database nor the
// caller's record.
void TTaxSettingsRepository::SaveLoss(TTaxLoss& loss, const QString& login)
{
    TTaxLoss l = loss;
    l.Notes = l.Notes.trimmed();
    for (TTaxLossDeduction& d : l.Deductions)
        d.Notes = d.Notes.trimmed();
    // Sorted before validation and storage, so both see the deductions in the order in which
    // GetLosses returns them.
    TTaxLossDeductionArrayHelper::SortByYear(l.Deductions);
    QString ownerName;
    // The owner decides the company; the value the caller brought is overwritten.
    l.CompanyId = RequireOwner(l.OwnerId, ownerName).CompanyId;
    RequireCompany(l.CompanyId);
    const QString problem = ValidateTaxLoss(l);
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    // An owner has one loss per year. Comparing ids lets a loss be saved over itself: loss 7 of
    // 2023 passes when edited, while a new one (id 0) for 2023 is refused as long as loss 7
    // exists.
    for (const TTaxLoss& other : GetLosses(l.OwnerId))
        if (other.Id != l.Id && other.LossYear == l.LossYear)
            throw ETaxSettingsError(Format("Strata z %d r. jest już wpisana - zmień ją.", l.LossYear));
    const QDateTime now = Clock::Now();
    // Has to be taken before ModifiedAt is overwritten below. It is the time the caller read, and
    // UpdateRow needs it to notice a change saved by someone else meanwhile.
    const QDateTime readModifiedAt = l.ModifiedAt;
    if (l.Id != 0) {
        TTaxLoss stored;
        // A loss deleted elsewhere gets its own message here, before the update is tried.
        if (!FindLoss(l.Id, stored))
            throw ETaxSettingsError(
                QStringLiteral("Strata nie istnieje - mogła zostać usunięta na innym stanowisku."));
        // The update does not write the creation time; it is copied so that the record handed back
        // carries the stored value and not the caller's.
        l.CreatedAt = stored.CreatedAt;
    } else {
        l.CreatedAt = now;
    }
    l.ModifiedBy = login.trimmed();
    l.ModifiedAt = now;
    InTransaction([&] {
        if (l.Id != 0) {
            // The head is updated before the deductions are touched, so a conflict is raised while
            // the old set is still in place.
            UpdateRow(QStringLiteral("strata_podatkowa"), kLossColumns, l.Id, readModifiedAt, kLossConflict,
                      [&](TDbQuery& q) { BindLoss(q, l); });
            // The old deductions are removed as a set and inserted again below, so their ids
            // change with each save and should not be kept by callers.
            TDbQuery del(*FConnection,
                         QStringLiteral("DELETE FROM strata_odliczenie WHERE id_strata_podatkowa = :id"));
            SetParamInteger(del, u"id", l.Id);
            del.ExecSQL();
        } else {
            // The id returned here is what the deduction rows refer to, so the head has to be
            // inserted before them.
            l.Id = InsertRow(QStringLiteral("strata_podatkowa"), kLossColumns + QStringLiteral(", data_utworzenia"),
                             [&](TDbQuery& q) {
                                 BindLoss(q, l);
                                 SetParamDate(q, u"data_utworzenia", l.CreatedAt);
                             });
        }
        // Runs for new and existing losses alike. Without deductions nothing is inserted, and an
        // edited loss is left with none.
        for (const TTaxLossDeduction& d : l.Deductions)
            InsertRow(QStringLiteral("strata_odliczenie"),
                      QStringLiteral("id_strata_podatkowa, rok, kwota, jednorazowe, uwagi"), [&](TDbQuery& q) {
                          SetParamInteger(q, u"id_strata_podatkowa", l.Id);
                          SetParamInteger(q, u"rok", d.Year);
                          SetParamCurrency(q, u"kwota", RoundToGrosz(d.Amount));
                          SetParamBoolean(q, u"jednorazowe", d.OneOff);
                          SetParamTextNullIfBlank(q, u"uwagi", d.Notes);
                      });
    });
    LogInfoFmt("Strata podatkowa właściciela %d z %d r. (%s zł) zapisana przez %s, odliczenia: %d.", l.OwnerId,
               l.LossYear, FormatAmountPl(l.Amount, 2).remove(u' '), l.ModifiedBy, int(l.Deductions.size()));
    // The read brings the new deduction ids and the rounded amounts to the caller; the written
    // copy is only the fallback for a row that has vanished since.
    if (!FindLoss(l.Id, loss))
        loss = l;
}

// An unknown id is ignored without a log entry. The loss is read in full first, because the
// company check and the log line need its data after the row is gone.
void TTaxSettingsRepository::DeleteLoss(int id)
{
    TTaxLoss loss;
    if (!FindLoss(id, loss))
        return;
    RequireCompany(loss.CompanyId);
    InTransaction([&] {
        // Deductions go first, since they refer to the loss row; both deletions share one
        // transaction.
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM strata_odliczenie WHERE id_strata_podatkowa = :id"));
        SetParamInteger(del, u"id", id);
        del.ExecSQL();
        DeleteRow(QStringLiteral("strata_podatkowa"), id);
    });
    LogWarningFmt("Usunięto stratę podatkową właściciela %d z %d r.", loss.OwnerId, loss.LossYear);
}

Money TTaxSettingsRepository::LossDeductionFor(int ownerId, int year)
{
    // Computed from the stored losses each time, so deductions edited but not yet saved are not
    // included.
    return TaxLossDeductionsFor(GetLosses(ownerId), year);
}

// ---- reliefs ---------------------------------------------------------------------------------------

TPitReliefArray TTaxSettingsRepository::GetReliefs(int ownerId, int year)
{
    // The id order keeps the entries in a stable sequence between reads. Unlike the spouse record,
    // an owner's year can hold many reliefs, so the result is a list.
    TPitReliefArray result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kReliefColumns
                                 + QStringLiteral(" FROM pit_ulga WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok "
                                                  "ORDER BY id"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadRelief(q));
    return result;
}

// Works like FindLoss: the id gives the owner and year, and the entry is then picked from
// GetReliefs, which leaves ReadRelief with a single caller.
bool TTaxSettingsRepository::FindRelief(int id, TPitRelief& relief)
{
    relief = TPitRelief();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel, rok FROM pit_ulga WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    // Fields are read by position here: 0 is id_wlasciciel and 1 is rok, in the order of the
    // SELECT above.
    for (const TPitRelief& r : GetReliefs(q.Field(0).AsInteger(), q.Field(1).AsInteger()))
        if (r.Id == id) {
            relief = r;
            return true;
        }
    return false;
}

// The id decides the path: 0 inserts a new entry, another value updates that row. The checks run
// on a normalized copy, and the caller's record is replaced only at the end.
void TTaxSettingsRepository::SaveRelief(TPitRelief& relief, const QString& login)
{
    TPitRelief r = NormalizePitRelief(relief);
    QString ownerName;
    r.CompanyId = RequireOwner(r.OwnerId, ownerName).CompanyId;
    RequireCompany(r.CompanyId);
    TPitSettings pit;
    // The tax form of the same owner and year is needed by ValidatePitRelief, so a relief cannot
    // be saved before the income-tax settings of its year.
    if (!FindPit(r.OwnerId, r.Year, pit))
        throw ETaxSettingsError(Format("Brak ustawień podatku dochodowego na %d r. - forma opodatkowania decyduje o "
                                       "ulgach. Uzupełnij je w kartotece właścicieli.",
                                       r.Year));
    const QString problem = ValidatePitRelief(r, pit.TaxForm);
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    // Only the existence of the row matters; its contents are not used further. New entries skip
    // the lookup.
    TPitRelief stored;
    if (r.Id != 0 && !FindRelief(r.Id, stored))
        throw ETaxSettingsError(QStringLiteral("Ulga nie istnieje - mogła zostać usunięta na innym stanowisku."));
    // Saved before the new time replaces it, as in SaveLoss, so that UpdateRow compares the row
    // with the version the caller had read.
    const QDateTime readModifiedAt = r.ModifiedAt;
    r.ModifiedBy = login.trimmed();
    r.ModifiedAt = Clock::Now();
    // A relief is a single row without child rows, so no transaction is opened around the write.
    if (r.Id != 0)
        UpdateRow(QStringLiteral("pit_ulga"), kReliefColumns, r.Id, readModifiedAt, kReliefConflict,
                  [&](TDbQuery& q) { BindRelief(q, r); });
    else
        r.Id = InsertRow(QStringLiteral("pit_ulga"), kReliefColumns, [&](TDbQuery& q) { BindRelief(q, r); });
    LogInfoFmt("Ulga PIT właściciela %d za %d r. zapisana przez %s: %s", r.OwnerId, r.Year, r.ModifiedBy,
               r.Describe());
    // Gives the caller the entry as stored, including the id of a new one; if it can no longer be
    // found, the written copy is returned.
    if (!FindRelief(r.Id, relief))
        relief = r;
}

// A missing entry is passed over in silence. The relief read beforehand supplies the company to
// check and the description for the log, which is written after the row has been deleted.
void TTaxSettingsRepository::DeleteRelief(int id)
{
    TPitRelief relief;
    if (!FindRelief(id, relief))
        return;
    RequireCompany(relief.CompanyId);
    DeleteRow(QStringLiteral("pit_ulga"), id);
    LogInfoFmt("Usunięto ulgę PIT właściciela %d za %d r.: %s", relief.OwnerId, relief.Year, relief.Describe());
}

} // namespace vendaro
