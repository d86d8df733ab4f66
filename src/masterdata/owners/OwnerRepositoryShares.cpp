// The owner repository's share changes (applying and undoing one, the
// settled periods they may not reach back into), the ZUS settings and the
// identity history of an owner.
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

namespace vendaro {

using namespace ownerrows;

// ---- share changes ---------------------------------------------------------------------------

QString TOwnerRepository::SettledDeclarations(int companyId, const QDate& day)
{
    // A database without the zus_deklaracja table has no declarations to protect, so nothing
    // counts as settled and the query below is not run.
    if (!TableExists(*FConnection, QStringLiteral("zus_deklaracja")))
        return {};
    // Year and month are folded into one number so that they compare in calendar order: December
    // 2023 is 202312 and stays below 202401 for January 2024. The day of the month plays no part,
    // so any day in a month gives the same result.
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT d.rok, d.miesiac, w.nazwisko, w.imie FROM zus_deklaracja d JOIN wlasciciel w ON w.id = d.id_wlasciciel WHERE d.id_firma = :id_firma AND d.stan = 2 AND d.rok * 100 + d.miesiac >= :od ORDER BY d.rok, d.miesiac, w.nazwisko"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamInteger(q, u"od", day.year() * 100 + day.month());
    QStringList entries;
    int rows = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Three declarations are spelled out and later ones only counted. The loop still runs to
        // the end so that the count is right: five rows give three entries and "i 2 kolejnych".
        if (++rows > 3)
            continue;
        entries << Format("%.2d/%d (%s)", q.Field(1).AsInteger(), q.Field(0).AsInteger(),
                          (q.Field(2).AsString().trimmed() + u' ' + q.Field(3).AsString().trimmed()).trimmed());
    }
    QString text = entries.join(QStringLiteral(", "));
    if (rows > 3)
        text += Format(" i %d kolejnych", rows - 3);
    return text.isEmpty() ? text : QStringLiteral("deklaracje ZUS za ") + text;
}

// Returns true only when the period is settled and an administrator has given a reason. With
// nothing settled it returns false without looking at the unlock, and otherwise it throws
// EOwnerShareLocked. Callers use the result to decide whether the unlock is logged, so it must not
// be read as "the change is allowed".
bool TOwnerRepository::CheckSettledPeriod(int companyId, const QDate& day, const TTaxSettingsUnlock& unlock)
{
    const QString list = SettledDeclarations(companyId, day);
    if (list.isEmpty())
        return false;
    const QString message = Format("Zmiana dotyczy okresu już rozliczonego - złożono %s. Zmianę może odblokować administrator, podając powód.", list);
    if (!unlock.HasReason())
        throw EOwnerShareLocked(message);
    if (!unlock.IsAdmin)
        throw EOwnerShareLocked(QStringLiteral("Zmianę w okresie rozliczonym może odblokować tylko administrator. ") + message);
    return true;
}

// Checks the change against the state read in the same transaction, then stores it as share
// versions that start on the change date. A join also adds an owner row and an exit also closes
// one. All refusals are thrown before the first write. A warning does not stop the change; it
// comes back in the result for the caller to show.
TOwnerValidationResult TOwnerRepository::ApplyShareChange(int companyId, const TOwnerShareChange& changeIn,
                                                          TOwner& newOwner, const TTaxSettingsUnlock& unlock)
{
    RequireCompany(companyId);
    TOwnerShareChange change = changeIn;
    change.Basis = change.Basis.trimmed();

    TOwnerValidationResult result;
    bool unlocked = false;
    int newId = 0;
    TOwner joining;
    QString unlockedBy;
    QString unlockReason;
    // The reads, the checks and the writes share one write transaction (on
    // SQLite begun with BEGIN IMMEDIATE): a second change started at the same
    // time waits and then sees this one's change day.
    InTransaction([&] {
        // WithLegacyShares may add entries that have no row yet, and these carry Id 0. The
        // schedule is built from the completed list and stays a picture of the state before the
        // change, which the comparison of old and new shares further down relies on.
        const TOwners owners = GetOwners(companyId);
        const TOwnerShares shares = WithLegacyShares(owners, GetShares(companyId));
        const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(owners, shares);
        result = ValidateShareChange(schedule, change);
        if (result.IsError())
            throw EOwnerError(result.Message);

        // ValidateShareChange has already made sure that a join has exactly one part with owner 0,
        // the newcomer's. Company, join date, exit date and share are taken from the change and
        // overwrite whatever the caller put into newOwner.
        if (change.Kind == sckJoin) {
            if (newOwner.Id != 0)
                throw EOwnerError(QStringLiteral("Przystępujący wspólnik musi być nowym właścicielem - ten jest już w kartotece."));
            joining = newOwner.Normalized();
            joining.CompanyId = companyId;
            joining.JoinDate = change.Date;
            joining.ExitDate = QDate();
            joining.Share = PartValueOf(change.Shares, 0);
            const TOwnerValidationResult check = ValidateOwner(joining);
            if (check.IsError())
                throw EOwnerError(check.Message);
            CheckUniqueIds(joining, owners);
        }

        // The month tested is the first one the change touches. For an exit that is the month of
        // the last day as a partner, so an exit effective on 1 April is checked from March.
        unlocked = CheckSettledPeriod(companyId, change.FirstAffectedMonth(), unlock);
        const QDateTime stamp = Clock::Now();
        unlockedBy = unlocked ? unlock.UserLogin : QString();
        unlockReason = unlocked ? unlock.Reason.trimmed() : QString();

        // Shares that existed only as filled-in entries become real rows before the new versions
        // are added, so the share that applied before the change is on record too. They keep their
        // own start date and do not get the basis or the unlock data of this change.
        for (TOwnerShare implicit : shares) {
            if (implicit.Id != 0)
                continue;
            implicit.CreatedAt = stamp;
            implicit.ModifiedAt = stamp;
            InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                      [&implicit](TDbQuery& q) { BindShare(q, implicit); });
        }
        // All rows written through this helper share one start date, basis, time stamp and unlock
        // note. The start date is what ties them together: UndoLastShareChange finds the rows of a
        // change by it.
        const auto addVersion = [&](int ownerId, Money share) {
            TOwnerShare version;
            version.OwnerId = ownerId;
            version.ValidFrom = change.Date;
            version.Share = share;
            version.Basis = change.Basis;
            version.UnlockedBy = unlockedBy;
            version.UnlockReason = unlockReason;
            version.CreatedAt = stamp;
            version.ModifiedAt = stamp;
            InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                      [&version](TDbQuery& q) { BindShare(q, version); });
        };
        if (change.Kind == sckJoin) {
            joining.CreatedAt = stamp;
            joining.ModifiedAt = stamp;
            // The owner row goes in first because the share version needs the new id.
            newId = InsertRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, kOwnerInsertParams,
                              [&joining](TDbQuery& q) { BindOwner(q, joining); });
            joining.Id = newId;
            addVersion(newId, joining.Share);
        }
        // The change date is the first day without the partner, so the stored exit date is the day
        // before: a change on 2024-04-01 stores 2024-03-31. The version with a zero share then
        // starts on the change date itself.
        if (change.Kind == sckExit) {
            TDbQuery q(*FConnection, QStringLiteral("UPDATE wlasciciel SET data_wystapienia = :data_wystapienia, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            SetParamDate(q, u"data_wystapienia", change.ExitLastDay());
            SetParamDate(q, u"data_modyfikacji", stamp);
            SetParamInteger(q, u"id", change.ExitOwnerId);
            q.ExecSQL();
            addVersion(change.ExitOwnerId, Money());
        }
        // Only partners whose share really moves get a new version. Going from 50/30/20 to
        // 50/20/30 writes two rows, and the first partner's old version simply stays in force. The
        // newcomer's part has owner 0 and was stored above.
        for (const TOwnerPart& part : change.Shares)
            if (part.OwnerId != 0 && schedule.ShareOf(part.OwnerId, change.Date) != part.Value)
                addVersion(part.OwnerId, part.Value);
    });

    // Logged after the transaction has finished, so a change that throws inside it leaves no entry
    // about an unlock.
    if (unlocked)
        LogWarningFmt(QStringLiteral("Zmiana wspólników firmy %d w okresie rozliczonym (%s od %s) odblokowana przez %s: %s"),
                      companyId, ShareChangeKindCaption(change.Kind), change.Date.toString(QStringLiteral("yyyy-MM-dd")),
                      unlockedBy, unlockReason);
    // The caller gets the newcomer as read back from the database, with the new id, or the values
    // just written if the row cannot be found.
    if (change.Kind == sckJoin) {
        TOwner stored;
        newOwner = FindById(newId, stored) ? stored : joining;
    }
    return result;
}

// Takes back the latest change day and returns a sentence describing what was undone. No record of
// the change as such is consulted: its parts are recognised by date alone, as share versions
// starting that day, owners who joined that day and owners whose last day was the day before.
// Calling it again goes one change day further back.
QString TOwnerRepository::UndoLastShareChange(int companyId, const TTaxSettingsUnlock& unlock)
{
    RequireCompany(companyId);
    QString result;
    bool unlocked = false;
    InTransaction([&] {
        // The stored rows are kept apart from the completed list because only they have ids that
        // can be deleted. The completed list serves to find the last change day.
        const TOwners owners = GetOwners(companyId);
        const TOwnerShares stored = GetShares(companyId);
        const QDate last = TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, stored)).LastChangeDate();
        if (last.isNull())
            throw EOwnerError(QStringLiteral("Brak zmian wspólników i udziałów do cofnięcia."));
        TOwners joined;
        TOwners exited;
        for (const TOwner& owner : owners) {
            if (owner.JoinDate == last)
                joined.append(owner);
            if (!owner.ExitDate.isNull() && owner.ExitDate.addDays(1) == last)
                exited.append(owner);
        }
        // Undoing a join deletes the owner, so every owner who joined that day is tested for
        // attached data before anything is changed.
        for (const TOwner& owner : joined) {
            const QString blockers = DeleteBlockers(owner.Id);
            if (!blockers.isEmpty())
                throw EOwnerError(Format("Nie można cofnąć przystąpienia wspólnika %s - są do niego przypisane dane: %s.",
                                         owner.DisplayName(), blockers));
        }
        // An exit's month is that of the leaving partner's last day.
        const QDate lockDay = exited.isEmpty() ? last : last.addDays(-1);
        // This is the same month that FirstAffectedMonth gives when the change is applied. With a
        // last change day of 2024-04-01, an exit is checked from March 2024 and a join from April
        // 2024.
        unlocked = CheckSettledPeriod(companyId, QDate(lockDay.year(), lockDay.month(), 1), unlock);

        const QDateTime stamp = Clock::Now();
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_udzial WHERE id = :id"));
        // Removing the versions of that day brings the previous ones back into force without
        // touching them. Rows filled in while the change was applied start earlier, or have no
        // start date, and therefore stay.
        for (const TOwnerShare& s : stored)
            if (s.ValidFrom == last) {
                SetParamInteger(q, u"id", s.Id);
                q.ExecSQL();
            }
        // Clearing the exit date makes the partner active again. The zero share that began on the
        // change day has just been deleted, so the share held before the exit applies once more.
        for (const TOwner& owner : exited) {
            TDbQuery u(*FConnection, QStringLiteral("UPDATE wlasciciel SET data_wystapienia = :data_wystapienia, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            SetParamDate(u, u"data_wystapienia", QDate());
            SetParamDate(u, u"data_modyfikacji", stamp);
            SetParamInteger(u, u"id", owner.Id);
            u.ExecSQL();
        }
        for (const TOwner& owner : joined)
            DeleteOwnerRows(owner.Id);

        // The names come from the owner copies read at the start, so they are still available
        // after the rows are gone.
        result = QStringLiteral("Cofnięto zmianę od ") + OwnerDateText(last);
        for (const TOwner& owner : joined)
            result += QStringLiteral(", przystąpienie: ") + owner.DisplayName();
        for (const TOwner& owner : exited)
            result += QStringLiteral(", wystąpienie: ") + owner.DisplayName();
        result += u'.';
    });
    if (unlocked)
        LogWarningFmt(QStringLiteral("Cofnięcie zmiany wspólników firmy %d w okresie rozliczonym odblokowane przez %s: %s (%s)"),
                      companyId, unlock.UserLogin, unlock.Reason.trimmed(), result);
    return result;
}

// ---- ZUS settings and identity history -------------------------------------------------------

TZusSettingsList TOwnerRepository::GetZusSettings(int ownerId)
{
    // The oldest entry comes first. FindZusAt and SaveZus pass this list on to the functions that
    // look up and check entries.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kZusColumns
                                 + QStringLiteral(" FROM wlasciciel_zus WHERE id_wlasciciel = :id_wlasciciel ORDER BY data_od"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    TZusSettingsList list;
    for (q.Open(); !q.Eof(); q.Next())
        list.append(ReadZus(q));
    return list;
}

bool TOwnerRepository::FindZusById(int id, TZusSettings& settings)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kZusColumns + QStringLiteral(" FROM wlasciciel_zus WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    // On a miss the output is reset to an empty entry, so a caller that ignores the result does
    // not go on with old values.
    if (q.Eof()) {
        settings = TZusSettings();
        return false;
    }
    settings = ReadZus(q);
    return true;
}

bool TOwnerRepository::FindZusAt(int ownerId, const QDate& day, TZusSettings& settings)
{
    // Picks the entry for the day from the owner's whole list; a negative index means that none
    // applies, and the output is then reset as in FindZusById.
    const TZusSettingsList list = GetZusSettings(ownerId);
    const int index = ZusSettingsIndexAt(list, day);
    if (index < 0) {
        settings = TZusSettings();
        return false;
    }
    settings = list[index];
    return true;
}

// Id 0 inserts a new entry and any other id updates an existing one, which must still exist and
// keep its owner. On return the argument holds the entry as stored, including its id and time
// stamps.
void TOwnerRepository::SaveZus(TZusSettings& settings)
{
    RequireSavedOwner(settings.OwnerId);
    TZusSettings stored;
    if (settings.Id != 0) {
        if (!FindZusById(settings.Id, stored))
            throw EOwnerError(Format("Dane ZUS o identyfikatorze %d nie istnieją - mogły zostać usunięte.", settings.Id));
        if (stored.OwnerId != settings.OwnerId)
            throw EOwnerError(QStringLiteral("Nie można przenieść danych ZUS do innego właściciela."));
    }
    // The entry is checked against all stored entries of the owner. For an update that list still
    // contains the old version of the same entry.
    const TZusValidationResult check = ValidateZusSettings(settings, GetZusSettings(settings.OwnerId));
    if (check.IsError())
        throw EOwnerError(check.Message);
    TZusSettings row = settings.Normalized();
    const QDateTime stamp = Clock::Now();
    // Insert and update bind the row through the same BindZus and column list, so the original
    // creation time has to be carried over or an update would replace it.
    row.CreatedAt = stored.IsSet() ? stored.CreatedAt : stamp;
    row.ModifiedAt = stamp;
    InTransaction([&] {
        if (row.Id == 0)
            row.Id = InsertRow(QStringLiteral("wlasciciel_zus"), kZusInsertColumns, kZusInsertParams,
                               [&row](TDbQuery& q) { BindZus(q, row); });
        else
            UpdateRow(QStringLiteral("wlasciciel_zus"), kZusInsertColumns, row.Id, [&row](TDbQuery& q) { BindZus(q, row); });
    });
    TZusSettings reloaded;
    settings = FindZusById(row.Id, reloaded) ? reloaded : row;
}

void TOwnerRepository::DeleteZus(int id)
{
    // The entry is read first both to report a missing id and to learn its owner, which
    // RequireSavedOwner needs.
    TZusSettings stored;
    if (!FindZusById(id, stored))
        throw EOwnerError(Format("Dane ZUS o identyfikatorze %d nie istnieją.", id));
    RequireSavedOwner(stored.OwnerId);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_zus WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

TOwnerIdentities TOwnerRepository::GetIdentityHistory(int ownerId)
{
    // Newest change first; the id settles the order of entries with the same time. The fields
    // below are read by position, so the column order here and the indexes there must change
    // together.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_wlasciciel, data_zmiany, imie, nazwisko, pesel, data_urodzenia FROM wlasciciel_historia WHERE id_wlasciciel = :id_wlasciciel ORDER BY data_zmiany DESC, id DESC"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    TOwnerIdentities list;
    for (q.Open(); !q.Eof(); q.Next()) {
        TOwnerIdentity identity;
        identity.Id = q.Field(0).AsInteger();
        identity.OwnerId = q.Field(1).AsInteger();
        identity.ChangedAt = q.Field(2).AsDateTime();
        identity.FirstName = q.Field(3).AsString();
        identity.LastName = q.Field(4).AsString();
        identity.Pesel = q.Field(5).AsString();
        identity.BirthDate = ReadDay(q.Field(6));
        list.append(identity);
    }
    return list;
}

void TOwnerRepository::DeleteIdentityHistory(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel FROM wlasciciel_historia WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        throw EOwnerError(Format("Wpis historii danych o identyfikatorze %d nie istnieje.", id));
    // The owner id is taken out before the query is closed and is checked before the delete runs.
    const int ownerId = q.Field(0).AsInteger();
    q.Close();
    RequireSavedOwner(ownerId);
    TDbQuery d(*FConnection, QStringLiteral("DELETE FROM wlasciciel_historia WHERE id = :id"));
    SetParamInteger(d, u"id", id);
    d.ExecSQL();
}

} // namespace vendaro
