// The tax settings repository's family status and other incomes: the spouse,
// the other incomes with their lines, and the history of the internet relief.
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

// ---- family status and other incomes -----------------------------------------------------------------

namespace {

using taxsettingsrows::FieldDay;
using taxsettingsrows::FieldTime;

// The SELECT in FindSpouse and the insert and update in SaveSpouse share this list, so a new
// column has to be added here, in BindSpouse and in ReadSpouse together. The id is left out
// because the record never writes it: the SELECT puts it in front and UpdateRow takes it as a
// separate argument.
const QString kSpouseColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, rodzaj, wspolne, imie, nazwisko, pesel, nip, data_urodzenia, adres, dochod, "
    "skladki_spoleczne, skladki_zaplacone, zaliczki_nalezne, zaliczki, uwagi, zmienil, data_modyfikacji, "
    "adres_jak_podatnika, wojewodztwo, powiat, gmina, ulica, nr_domu, nr_lokalu, miejscowosc, kod_pocztowy");
// Used the same way as the spouse list, with BindOtherIncome as the writer and the body of
// FindOtherIncome as the reader. The income lines have a table of their own and no column here.
const QString kOtherIncomeColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, skladki_spoleczne, skladki_zaplacone, uwagi, zmienil, data_modyfikacji");
const QString kSpouseConflict = QStringLiteral(
    "Stan rodzinny zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
const QString kOtherIncomeConflict = QStringLiteral(
    "Inne przychody zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

// Sets one parameter for each name in kSpouseColumns and serves both the insert and the update.
// The income lines are not bound here; SaveSpouse hands them to ReplaceIncomeLines.
void BindSpouse(TDbQuery& q, const TPitSpouse& s)
{
    SetParamInteger(q, u"id_firma", s.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamInteger(q, u"rok", s.Year);
    // InternetHistory compares these stored codes as literals in its SQL, so a changed code has to
    // be changed there and in the existing rows too.
    SetParamInteger(q, u"rodzaj", PitSpouseKindCode(s.Kind));
    SetParamBoolean(q, u"wspolne", s.Joint);
    SetParamText(q, u"imie", s.FirstName);
    SetParamText(q, u"nazwisko", s.LastName);
    SetParamText(q, u"pesel", s.Pesel);
    SetParamText(q, u"nip", s.Nip);
    SetParamDate(q, u"data_urodzenia", s.BirthDate);
    SetParamText(q, u"adres", s.Address);
    // Amounts are rounded to whole grosze on the way in, so the record read back after a save can
    // differ from the one the caller passed.
    SetParamCurrency(q, u"dochod", RoundToGrosz(s.Income));
    SetParamCurrency(q, u"skladki_spoleczne", RoundToGrosz(s.SocialDeduction));
    SetParamCurrency(q, u"skladki_zaplacone", RoundToGrosz(s.Contributions));
    SetParamCurrency(q, u"zaliczki_nalezne", RoundToGrosz(s.AdvancesDue));
    SetParamCurrency(q, u"zaliczki", RoundToGrosz(s.AdvancesPaid));
    SetParamText(q, u"uwagi", s.Notes);
    SetParamText(q, u"zmienil", s.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
    SetParamBoolean(q, u"adres_jak_podatnika", s.SameAddress);
    SetParamText(q, u"wojewodztwo", s.Voivodeship);
    SetParamText(q, u"powiat", s.County);
    SetParamText(q, u"gmina", s.Commune);
    SetParamText(q, u"ulica", s.Street);
    SetParamText(q, u"nr_domu", s.HouseNumber);
    SetParamText(q, u"nr_lokalu", s.FlatNumber);
    SetParamText(q, u"miejscowosc", s.City);
    SetParamText(q, u"kod_pocztowy", s.PostalCode);
}

// Needs a query that stands on a row and selects id as well as kSpouseColumns. Incomes stays empty
// here, because the lines come from a second table that FindSpouse reads afterwards.
TPitSpouse ReadSpouse(const TDbQuery& q)
{
    TPitSpouse s;
    s.Id = q.FieldByName(u"id").AsInteger();
    s.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    s.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    s.Year = q.FieldByName(u"rok").AsInteger();
    s.Kind = PitSpouseKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    // Flags are kept as numbers; a value other than 0 reads as true.
    s.Joint = q.FieldByName(u"wspolne").AsInteger() != 0;
    s.FirstName = q.FieldByName(u"imie").AsString();
    s.LastName = q.FieldByName(u"nazwisko").AsString();
    s.Pesel = q.FieldByName(u"pesel").AsString();
    s.Nip = q.FieldByName(u"nip").AsString();
    s.BirthDate = FieldDay(q.FieldByName(u"data_urodzenia"));
    s.Address = q.FieldByName(u"adres").AsString();
    s.Income = q.FieldByName(u"dochod").AsMoney();
    s.SocialDeduction = q.FieldByName(u"skladki_spoleczne").AsMoney();
    s.Contributions = q.FieldByName(u"skladki_zaplacone").AsMoney();
    s.AdvancesDue = q.FieldByName(u"zaliczki_nalezne").AsMoney();
    s.AdvancesPaid = q.FieldByName(u"zaliczki").AsMoney();
    s.Notes = q.FieldByName(u"uwagi").AsString();
    s.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    s.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    s.SameAddress = q.FieldByName(u"adres_jak_podatnika").AsInteger() != 0;
    s.Voivodeship = q.FieldByName(u"wojewodztwo").AsString();
    s.County = q.FieldByName(u"powiat").AsString();
    s.Commune = q.FieldByName(u"gmina").AsString();
    s.Street = q.FieldByName(u"ulica").AsString();
    s.HouseNumber = q.FieldByName(u"nr_domu").AsString();
    s.FlatNumber = q.FieldByName(u"nr_lokalu").AsString();
    s.City = q.FieldByName(u"miejscowosc").AsString();
    s.PostalCode = q.FieldByName(u"kod_pocztowy").AsString();
    return s;
}

// Covers the head record only. As with the spouse, the same binder serves insert and update, so it
// must set each name listed in kOtherIncomeColumns.
void BindOtherIncome(TDbQuery& q, const TPitOtherIncome& o)
{
    SetParamInteger(q, u"id_firma", o.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", o.OwnerId);
    SetParamInteger(q, u"rok", o.Year);
    SetParamCurrency(q, u"skladki_spoleczne", RoundToGrosz(o.SocialDeduction));
    SetParamCurrency(q, u"skladki_zaplacone", RoundToGrosz(o.Contributions));
    SetParamText(q, u"uwagi", o.Notes);
    SetParamText(q, u"zmienil", o.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", o.ModifiedAt);
}

} // namespace

// Reads the income lines of one parent row. The spouse and the other incomes keep their lines in
// tables of the same shape, so the caller names the table and its parent column. A parent without
// lines gives an empty array.
TPitIncomeLineArray TTaxSettingsRepository::ReadIncomeLines(const QString& table, const QString& parentColumn,
                                                            int parentId)
{
    TPitIncomeLineArray lines;
    // Table and column names cannot be bound as parameters, so they are joined into the text; the
    // callers here pass fixed literals and only the parent id is bound. Ordering by kolejnosc
    // restores the order in which the lines were saved, and id settles ties.
    TDbQuery q(*FConnection, QStringLiteral("SELECT zrodlo, platnik, przychod, koszty, zaliczka FROM ") + table
                                 + QStringLiteral(" WHERE ") + parentColumn
                                 + QStringLiteral(" = :id ORDER BY kolejnosc, id"));
    SetParamInteger(q, u"id", parentId);
    for (q.Open(); !q.Eof(); q.Next()) {
        TPitIncomeLine line;
        line.Source = PitIncomeSourceOfCode(q.FieldByName(u"zrodlo").AsInteger());
        line.Payer = q.FieldByName(u"platnik").AsString();
        line.Revenue = q.FieldByName(u"przychod").AsMoney();
        line.Costs = q.FieldByName(u"koszty").AsMoney();
        line.Advance = q.FieldByName(u"zaliczka").AsMoney();
        lines.append(line);
    }
    return lines;
}

// Rewrites the whole set instead of comparing old and new lines, so line ids do not survive a
// save. An empty array just clears the set, which is how the delete methods use it. Call it inside
// a transaction, as the callers here do, since a failure between the delete and the last insert
// would otherwise lose lines.
void TTaxSettingsRepository::ReplaceIncomeLines(const QString& table, const QString& parentColumn, int parentId,
                                                const TPitIncomeLineArray& lines)
{
    TDbQuery del(*FConnection,
                 QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + parentColumn + QStringLiteral(" = :id"));
    SetParamInteger(del, u"id", parentId);
    del.ExecSQL();
    for (int i = 0; i < lines.size(); ++i)
        InsertRow(table, parentColumn + QStringLiteral(", kolejnosc, zrodlo, platnik, przychod, koszty, zaliczka"),
                  [&](TDbQuery& q) {
                      SetParamInteger(q, parentColumn, parentId);
                      // Positions start at 1 and follow the array: three lines are stored as 1, 2
                      // and 3, which ReadIncomeLines sorts by.
                      SetParamInteger(q, u"kolejnosc", i + 1);
                      SetParamInteger(q, u"zrodlo", PitIncomeSourceCode(lines[i].Source));
                      SetParamText(q, u"platnik", lines[i].Payer);
                      SetParamCurrency(q, u"przychod", RoundToGrosz(lines[i].Revenue));
                      SetParamCurrency(q, u"koszty", RoundToGrosz(lines[i].Costs));
                      SetParamCurrency(q, u"zaliczka", RoundToGrosz(lines[i].Advance));
                  });
}

// Gives the tax form that the validation of the spouse and of the other incomes depends on. A year
// without income-tax settings is refused here, so those settings have to be saved before either
// record.
TTaxForm TTaxSettingsRepository::RequirePitForm(int ownerId, int year)
{
    TPitSettings pit;
    if (!FindPit(ownerId, year, pit))
        throw ETaxSettingsError(
            Format("Brak ustawień podatku dochodowego na %d r. - uzupełnij je w kartotece właścicieli.", year));
    return pit.TaxForm;
}

// Returns the single record of an owner's year together with its income lines. The key is taken by
// value, so resetting the output cannot disturb it.
bool TTaxSettingsRepository::FindSpouse(int ownerId, int year, TPitSpouse& spouse)
{
    // Cleared first, so that a miss leaves an empty record and not the caller's old data.
    spouse = TPitSpouse();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kSpouseColumns
                                 + QStringLiteral(" FROM pit_malzonek WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    TPitSpouse s = ReadSpouse(q);
    // The lines hang on the id of the spouse row, so the head has to be read first. The output is
    // assigned only after both reads have succeeded.
    s.Incomes = ReadIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), s.Id);
    spouse = s;
    return true;
}

// Works on a normalized copy and does all the checks before the first write, so a refused save
// leaves both the database and the caller's record as they were. On success the caller's record is
// replaced by what was stored.
void TTaxSettingsRepository::SaveSpouse(TPitSpouse& spouse, const QString& login)
{
    TPitSpouse s = NormalizePitSpouse(spouse);
    QString ownerName;
    // The company is taken from the owner, whatever CompanyId the caller filled in, so the record
    // cannot end up under a different company than its owner.
    s.CompanyId = RequireOwner(s.OwnerId, ownerName).CompanyId;
    RequireCompany(s.CompanyId);
    const QString problem = ValidatePitSpouse(s, RequirePitForm(s.OwnerId, s.Year));
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    // One record per owner and year: the stored one is updated whatever key the caller holds.
    TPitSpouse stored;
    // The same read supplies stored.ModifiedAt, which UpdateRow compares below. An id of 0 means
    // that the year has no record yet and selects the insert.
    s.Id = FindSpouse(s.OwnerId, s.Year, stored) ? stored.Id : 0;
    s.ModifiedBy = login.trimmed();
    s.ModifiedAt = Clock::Now();
    // The head row and its lines are written in one transaction, so that a failure on a line does
    // not leave a new head with an incomplete set.
    InTransaction([&] {
        if (s.Id != 0)
            UpdateRow(QStringLiteral("pit_malzonek"), kSpouseColumns, s.Id, stored.ModifiedAt, kSpouseConflict,
                      [&](TDbQuery& q) { BindSpouse(q, s); });
        else
            s.Id = InsertRow(QStringLiteral("pit_malzonek"), kSpouseColumns, [&](TDbQuery& q) { BindSpouse(q, s); });
        // Has to follow the insert, because a new record only gets the id that its lines refer to
        // there.
        ReplaceIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), s.Id, s.Incomes);
    });
    LogInfoFmt("Stan rodzinny właściciela %d za %d r. zapisany przez %s: %s%s", s.OwnerId, s.Year, s.ModifiedBy,
               PitSpouseKindText(s.Kind), s.Joint ? QStringLiteral(", wspólne rozliczenie") : QString());
    // Reading back gives the caller the rounded amounts and the stored modification time. If the
    // row has disappeared in the meantime, the copy just written is returned instead.
    if (!FindSpouse(s.OwnerId, s.Year, spouse))
        spouse = s;
}

// Deleting a year that has no record is not an error: it returns without a check of the company
// and without a log entry.
void TTaxSettingsRepository::DeleteSpouse(int ownerId, int year)
{
    TPitSpouse stored;
    if (!FindSpouse(ownerId, year, stored))
        return;
    RequireCompany(stored.CompanyId);
    InTransaction([&] {
        // The lines go before the row they point to; after it they would be left without a parent,
        // or a foreign key could refuse the deletion.
        ReplaceIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), stored.Id, {});
        DeleteRow(QStringLiteral("pit_malzonek"), stored.Id);
    });
    LogInfoFmt("Usunięto stan rodzinny właściciela %d za %d r.", ownerId, year);
}

// Follows the same pattern as FindSpouse: clear the output, read the head, add the lines by its
// id, and assign the result last.
bool TTaxSettingsRepository::FindOtherIncome(int ownerId, int year, TPitOtherIncome& other)
{
    other = TPitOtherIncome();
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, ") + kOtherIncomeColumns
                   + QStringLiteral(" FROM pit_inne_zrodla WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    TPitOtherIncome o;
    o.Id = q.FieldByName(u"id").AsInteger();
    o.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    o.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    o.Year = q.FieldByName(u"rok").AsInteger();
    o.SocialDeduction = q.FieldByName(u"skladki_spoleczne").AsMoney();
    o.Contributions = q.FieldByName(u"skladki_zaplacone").AsMoney();
    o.Notes = q.FieldByName(u"uwagi").AsString();
    o.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    o.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    o.Incomes = ReadIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), o.Id);
    other = o;
    return true;
}

// Runs like SaveSpouse, with one more outcome: a record that holds nothing is removed, not stored.
void TTaxSettingsRepository::SaveOtherIncome(TPitOtherIncome& other, const QString& login)
{
    TPitOtherIncome o = NormalizePitOtherIncome(other);
    QString ownerName;
    o.CompanyId = RequireOwner(o.OwnerId, ownerName).CompanyId;
    RequireCompany(o.CompanyId);
    // Tested before RequirePitForm, so a year can be emptied even when its income-tax settings do
    // not exist. Nothing stored is fine as well, since DeleteOtherIncome then returns quietly.
    if (!o.HasData()) {
        DeleteOtherIncome(o.OwnerId, o.Year);
        // With the id back at 0 the caller's record no longer refers to the deleted row.
        o.Id = 0;
        other = o;
        return;
    }
    const QString problem = ValidatePitOtherIncome(o, RequirePitForm(o.OwnerId, o.Year));
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    TPitOtherIncome stored;
    // The key is owner and year here too, so an id brought by the caller is overwritten: with row
    // 12 stored for the year, the save updates row 12 even if the caller passed 0.
    o.Id = FindOtherIncome(o.OwnerId, o.Year, stored) ? stored.Id : 0;
    o.ModifiedBy = login.trimmed();
    o.ModifiedAt = Clock::Now();
    InTransaction([&] {
        if (o.Id != 0)
            UpdateRow(QStringLiteral("pit_inne_zrodla"), kOtherIncomeColumns, o.Id, stored.ModifiedAt,
                      kOtherIncomeConflict, [&](TDbQuery& q) { BindOtherIncome(q, o); });
        else
            o.Id = InsertRow(QStringLiteral("pit_inne_zrodla"), kOtherIncomeColumns,
                             [&](TDbQuery& q) { BindOtherIncome(q, o); });
        // Uses o.Id after the branch above, when it is set for a new record as well as for an
        // existing one.
        ReplaceIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), o.Id,
                           o.Incomes);
    });
    // Spaces are stripped from the amount, so a grouped 12 345,67 is logged as 12345,67. The cast
    // to int matches the %d in the format.
    LogInfoFmt("Inne przychody właściciela %d za %d r. zapisane przez %s: źródeł %d, dochód %s", o.OwnerId, o.Year,
               o.ModifiedBy, int(o.Incomes.size()), FormatAmountPl(o.TotalIncome(), 2).remove(u' '));
    if (!FindOtherIncome(o.OwnerId, o.Year, other))
        other = o;
}

// The stored record is read first because the row id is needed for the lines and the company id
// for the check.
void TTaxSettingsRepository::DeleteOtherIncome(int ownerId, int year)
{
    TPitOtherIncome stored;
    if (!FindOtherIncome(ownerId, year, stored))
        return;
    RequireCompany(stored.CompanyId);
    InTransaction([&] {
        ReplaceIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), stored.Id,
                           {});
        DeleteRow(QStringLiteral("pit_inne_zrodla"), stored.Id);
    });
    LogInfoFmt("Usunięto inne przychody właściciela %d za %d r.", ownerId, year);
}

// Builds two lists of years: those with a deducted relief and those in which the person is known
// from other records. Which tables count as knowing the person depends on whether it is the spouse
// or the owner.
TPitInternetHistory TTaxSettingsRepository::InternetHistory(int ownerId, int year, TPitReliefPerson person)
{
    TPitInternetHistory history;
    // Runs one query and adds its first column to the chosen list. The withPerson flag has to
    // agree with the SQL: it is true exactly for the queries that name :osoba.
    const auto collect = [&](const QString& sql, bool deducted, bool withPerson) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_wlasciciel", ownerId);
        SetParamInteger(q, u"rok", year);
        if (withPerson)
            SetParamInteger(q, u"osoba", PitReliefPersonCode(person));
        for (q.Open(); !q.Eof(); q.Next())
            AddPitYear(deducted ? history.DeductedYears : history.KnownYears, q.Field(0).AsInteger());
    };
    // Strictly earlier years only: for 2026 the newest year that can be found is 2025, so entries
    // of the year being settled do not count as history.
    const QString owned = QStringLiteral(" WHERE id_wlasciciel = :id_wlasciciel AND rok < :rok");
    // An entry with a zero amount does not count as a deduction. The literal 2 has to stay in step
    // with PitReliefKindCode, which writes this column.
    collect(QStringLiteral("SELECT DISTINCT rok FROM pit_ulga") + owned
                + QStringLiteral(" AND osoba = :osoba AND rodzaj = 2 AND kwota > 0"),
            true, true);
    // Rows are keyed by the owner, so for the spouse an owner's year alone proves nothing. Only
    // relief entries under the spouse's own person code count, and family records with joint
    // settlement and kind 1 or 3, the codes written by PitSpouseKindCode.
    if (person == prpSpouse) {
        collect(QStringLiteral("SELECT DISTINCT rok FROM pit_ulga") + owned + QStringLiteral(" AND osoba = :osoba"),
                false, true);
        collect(QStringLiteral("SELECT DISTINCT rok FROM pit_malzonek") + owned
                    + QStringLiteral(" AND wspolne <> 0 AND rodzaj IN (1, 3)"),
                false, false);
        return history;
    }
    // For anyone but the spouse, a row of the owner in one of these tables makes the year known.
    // DISTINCT works within one table, so the same year can reach AddPitYear several times. A
    // table absent from the database is passed over, where querying it would fail.
    for (const QString& table : {QStringLiteral("pit_ulga"), QStringLiteral("pit_malzonek"),
                                 QStringLiteral("pit_inne_zrodla"), QStringLiteral("zeznanie_pit")})
        if (TableExists(*FConnection, table))
            collect(QStringLiteral("SELECT DISTINCT rok FROM ") + table + owned, false, false);
    return history;
}

} // namespace vendaro
