// The registry of drafts, their owners and the edit locks.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/drafts/DocumentDraftsInternal.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

// Keeps one registry row per draft in dokument_roboczy, with its document, owner, source version
// and times, and ties documents under edit to their drafts in dokument_blokada. Operations that
// take a draft id start with LoadInfo, which refuses missing drafts and those of another document
// type. Changing a draft then requires its owner, while an administrator may discard or take over
// someone else's. DeleteDraft clears the draft rows, the lock and the registry row together, and
// serves both discarding and committing.
constexpr int kMaxOwnerText = 100;
// Owner names and captions beyond these lengths are cut to their first characters before they are
// bound.
constexpr int kMaxCaption = 400;

// Fields are read by position, so the order must stay the same as in kDraftRegistrySelect.
// HeaderRowId is not part of the registry and is left for the caller to fill.
TDocumentDraftInfo ReadInfoRow(const TDbQuery& q)
{
    TDocumentDraftInfo info;
    info.Id = q.Field(0).AsInteger();
    info.DocumentType = q.Field(1).AsString();
    info.DocumentId = q.Field(2).AsInteger();
    info.CompanyId = q.Field(3).AsInteger();
    info.UserId = q.Field(4).AsInteger();
    info.UserName = q.Field(5).AsString();
    info.Station = q.Field(6).AsString();
    info.SourceVersion = q.Field(7).AsInteger();
    info.Started = q.Field(8).AsDateTime();
    info.Modified = q.Field(9).AsDateTime();
    info.Changed = q.Field(10).AsInteger() != 0;
    info.Caption = q.Field(11).AsString();
    return info;
}

// The owner's company and user as the registry stores them (0 as NULL).
QString OwnerCondition(const TDocumentDraftOwner& owner, bool withUser)
{
    // An id of 0 is stored as NULL, and in SQL "= NULL" matches nothing, hence the separate IS
    // NULL form. Company 3 with user 0 gives "id_firma = :id_firma AND id_uzytkownik IS NULL".
    QString sql = owner.CompanyId != 0 ? QStringLiteral("id_firma = :id_firma") : QStringLiteral("id_firma IS NULL");
    if (withUser)
        sql += owner.UserId != 0 ? QStringLiteral(" AND id_uzytkownik = :id_uzytkownik")
                                 : QStringLiteral(" AND id_uzytkownik IS NULL");
    return sql;
}

// Binds both ids even when OwnerCondition left one or both out of the text, so it depends on
// SetParamInteger accepting a name the query does not have.
void BindOwner(TDbQuery& q, const TDocumentDraftOwner& owner)
{
    SetParamInteger(q, u"id_firma", owner.CompanyId);
    SetParamInteger(q, u"id_uzytkownik", owner.UserId);
}

std::vector<TDocumentDraftInfo> ReadInfoList(TDbQuery& q)
{
    std::vector<TDocumentDraftInfo> list;
    for (q.Open(); !q.Eof(); q.Next())
        list.push_back(ReadInfoRow(q));
    return list;
}

QString DashIfEmpty(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// A line about another user's draft, written once the change is committed.
void LogDraftWarning(TDbConnection& connection, const QString& text)
{
    connection.AfterCommit([text] { LogWarning(text); });
}

} // namespace

// Returns false for an unknown id and leaves info as it was. A draft of another type still counts
// as found; rejecting it is up to LoadInfo.
bool TDocumentDrafts::TryReadInfo(int draftId, TDocumentDraftInfo& info)
{
    {
        TDbQuery q(*FConnection, kDraftRegistrySelect + QStringLiteral(" WHERE id = :id"));
        SetParamInteger(q, u"id", draftId);
        q.Open();
        if (q.Eof())
            return false;
        info = ReadInfoRow(q);
    }
    // FTables belongs to this definition's document type. For a draft of another type the header
    // would be looked up in the wrong table, so HeaderRowId is not filled.
    if (SameDraftName(info.DocumentType, FDefinition->DocumentType()))
        info.HeaderRowId = HeaderRowIdOf(info.Id);
    return true;
}

// Loads a draft for work or throws, so callers can use the result without further checks.
TDocumentDraftInfo TDocumentDrafts::LoadInfo(int draftId)
{
    TDocumentDraftInfo info;
    if (!TryReadInfo(draftId, info))
        throw EDocumentDraftError(
            Format("Wersja robocza %d nie istnieje (została zatwierdzona lub odrzucona).", draftId));
    // Without this check, discarding another type's draft would delete its registry row and lock
    // but clear the wrong draft tables, leaving its rows behind.
    if (!SameDraftName(info.DocumentType, FDefinition->DocumentType()))
        throw EDocumentDraftError(Format("Wersja robocza %d dotyczy dokumentu typu %s, a nie %s.", draftId,
                                         info.DocumentType, FDefinition->DocumentType()));
    return info;
}

// Gives the id of the draft's header row, or 0 when there is none.
int TDocumentDrafts::HeaderRowIdOf(int draftId)
{
    const TDraftRowIdArray ids = QueryIds(QStringLiteral("SELECT id FROM ") + FTables.front()->DraftTable()
                                              + QStringLiteral(" WHERE id_dokument_roboczy = :id_dokument_roboczy"),
                                          [draftId](TDbQuery& q) { SetParamInteger(q, u"id_dokument_roboczy", draftId); });
    return ids.empty() ? 0 : ids.front();
}

// Compares user ids only. Being an administrator does not help here: TakeOver has to come first,
// after which the ids match.
void TDocumentDrafts::EnsureOwner(const TDocumentDraftInfo& info) const
{
    if (info.UserId != FOwner.UserId)
        throw EDocumentDraftError(Format("Wersja robocza należy do użytkownika %s - zmienić ją może tylko on. Administrator może ją przejąć.",
                                         DashIfEmpty(info.UserName)));
}

// Adds the registry row and returns the draft's id. A document id of 0 means a new document and is
// stored as NULL, as are a missing company and user. The caption is not set here; UpdateRegistry
// writes it.
int TDocumentDrafts::CreateRegistry(int documentId, int sourceVersion)
{
    return InsertReturningId(
        QStringLiteral("dokument_roboczy"),
        QStringLiteral("typ_dokumentu, id_dokument, id_firma, id_uzytkownik, uzytkownik, stanowisko, wersja_zrodla, rozpoczeto, zmieniono"),
        QStringLiteral(":typ_dokumentu, :id_dokument, :id_firma, :id_uzytkownik, :uzytkownik, :stanowisko, :wersja_zrodla, :rozpoczeto, :zmieniono"),
        [&](TDbQuery& q) {
            // Taken once, so that both time columns of a fresh draft hold exactly the same moment.
            const QDateTime now = Clock::Now();
            SetParamText(q, u"typ_dokumentu", FDefinition->DocumentType());
            SetParamInteger(q, u"id_dokument", documentId, true);
            SetParamInteger(q, u"id_firma", FOwner.CompanyId, true);
            SetParamInteger(q, u"id_uzytkownik", FOwner.UserId, true);
            SetParamText(q, u"uzytkownik", FOwner.UserName.left(kMaxOwnerText));
            SetParamText(q, u"stanowisko", FOwner.StationName());
            // Zero becomes NULL only for a new document. An existing document at version 0 keeps
            // the 0, which the commit later compares with the stored version.
            SetParamInteger(q, u"wersja_zrodla", sourceVersion, documentId == 0);
            SetParamDateNotNull(q, u"rozpoczeto", now);
            SetParamDateNotNull(q, u"zmieniono", now);
        });
}

// Records that the document is being edited in this draft. There is no separate unlock:
// DeleteDraft removes the row by draft id, so both commit and discard release it.
void TDocumentDrafts::CreateLock(int documentId, int draftId)
{
    TDbQuery q(*FConnection, QStringLiteral("INSERT INTO dokument_blokada (typ_dokumentu, id_dokument, id_dokument_roboczy) VALUES (:typ_dokumentu, :id_dokument, :id_dokument_roboczy)"));
    SetParamText(q, u"typ_dokumentu", FDefinition->DocumentType());
    SetParamInteger(q, u"id_dokument", documentId);
    SetParamInteger(q, u"id_dokument_roboczy", draftId);
    q.ExecSQL();
}

// Recomputes the caption from the draft's present content and, when changed is true, also marks
// the draft as modified. With false the mark and the time stay as they were, so DiscardUnchanged
// can still pick up an untouched draft.
void TDocumentDrafts::UpdateRegistry(const TDocumentDraftInfo& info, bool changed)
{
    QString caption;
    {
        TDocumentDraftContext context(*this, info);
        caption = FDefinition->Caption(context).left(kMaxCaption);
    }
    TDbQuery q(*FConnection, QStringLiteral("UPDATE dokument_roboczy SET opis = :opis")
                                 + (changed ? QStringLiteral(", zmieniono = :zmieniono, zmieniony = 1") : QString())
                                 + QStringLiteral(" WHERE id = :id"));
    SetParamText(q, u"opis", caption);
    SetParamDateNotNull(q, u"zmieniono", Clock::Now());
    SetParamInteger(q, u"id", info.Id);
    q.ExecSQL();
}

// Issues several deletes and opens no transaction itself, so callers must already be in one, as
// Discard is; otherwise a failure midway would leave half a draft.
void TDocumentDrafts::DeleteDraft(int draftId)
{
    // Reverse order of FTables removes children before the parents they refer to, with the header
    // rows last.
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM ") + (*it)->DraftTable()
                                     + QStringLiteral(" WHERE id_dokument_roboczy = :id_dokument_roboczy"));
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        q.ExecSQL();
    }
    {
        TDbQuery q(*FConnection,
                   QStringLiteral("DELETE FROM dokument_blokada WHERE id_dokument_roboczy = :id_dokument_roboczy"));
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        q.ExecSQL();
    }
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM dokument_roboczy WHERE id = :id"));
    SetParamInteger(q, u"id", draftId);
    q.ExecSQL();
}

// ---- public operations ----------------------------------------------------

TDocumentDraftInfo TDocumentDrafts::Get(int draftId) { return LoadInfo(draftId); }

// Looks for a draft of the document whoever owns it, so the result may belong to another user. If
// there are several, the one with the lowest id is returned.
bool TDocumentDrafts::FindForDocument(int documentId, TDocumentDraftInfo& info)
{
    // Cleared first, so that after a false result the caller does not hold data from an earlier
    // search.
    info = TDocumentDraftInfo();
    {
        TDbQuery q(*FConnection, kDraftRegistrySelect
                                     + QStringLiteral(" WHERE typ_dokumentu = :typ_dokumentu AND id_dokument = :id_dokument ORDER BY id"));
        SetParamText(q, u"typ_dokumentu", FDefinition->DocumentType());
        SetParamInteger(q, u"id_dokument", documentId);
        q.Open();
        if (q.Eof())
            return false;
        info = ReadInfoRow(q);
    }
    info.HeaderRowId = HeaderRowIdOf(info.Id);
    return true;
}

// Lists drafts of this document type, most recently modified first. The company always limits the
// list; allUsers lifts only the user condition.
std::vector<TDocumentDraftInfo> TDocumentDrafts::List(bool allUsers)
{
    std::vector<TDocumentDraftInfo> list;
    {
        TDbQuery q(*FConnection, kDraftRegistrySelect + QStringLiteral(" WHERE typ_dokumentu = :typ_dokumentu AND ")
                                     + OwnerCondition(FOwner, !allUsers)
                                     + QStringLiteral(" ORDER BY zmieniono DESC, id DESC"));
        SetParamText(q, u"typ_dokumentu", FDefinition->DocumentType());
        BindOwner(q, FOwner);
        list = ReadInfoList(q);
    }
    // Runs after the list query has been closed by its block, and costs one more query per draft.
    for (TDocumentDraftInfo& info : list)
        info.HeaderRowId = HeaderRowIdOf(info.Id);
    return list;
}

// Lists the owner's drafts of all document types, using only the given connection. HeaderRowId
// stays unset, because the header table depends on the type of each draft.
std::vector<TDocumentDraftInfo> TDocumentDrafts::ListForUser(TDbConnection* connection,
                                                             const TDocumentDraftOwner& owner)
{
    if (!connection)
        throw EDocumentDraftError(QStringLiteral("Wersje robocze dokumentów: brak połączenia z bazą danych."));
    TDbQuery q(*connection, kDraftRegistrySelect + QStringLiteral(" WHERE ") + OwnerCondition(owner, true)
                                + QStringLiteral(" ORDER BY zmieniono DESC, id DESC"));
    BindOwner(q, owner);
    return ReadInfoList(q);
}

void TDocumentDrafts::CheckOwner(int draftId) { EnsureOwner(LoadInfo(draftId)); }

// To be called after the draft's rows have changed: it refreshes the caption and the modification
// time and sets the mark that protects the draft from DiscardUnchanged.
void TDocumentDrafts::Touch(int draftId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    UpdateRegistry(info, true);
}

// Removes a draft without touching the real document. Owners may do it silently; an administrator
// may do it to another user's draft, which leaves a warning in the log.
void TDocumentDrafts::Discard(int draftId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    const bool otherUser = info.UserId != FOwner.UserId;
    if (otherUser && !FOwner.IsAdministrator)
        throw EDocumentDraftError(Format("Wersję roboczą użytkownika %s może odrzucić tylko on albo administrator.",
                                         DashIfEmpty(info.UserName)));
    InTransaction([&] {
        DeleteDraft(draftId);
        if (otherUser)
            LogDraftWarning(*FConnection, Format("Odrzucono wersję roboczą %d dokumentu %s użytkownika %s (odrzucił: %s).",
                                                 draftId, FDefinition->DocumentType(), info.OwnerText(),
                                                 FOwner.UserName));
    });
}

// Makes the current user the owner, so that EnsureOwner lets them edit and commit. The draft's
// company, content and modification time do not change. On one's own draft it merely refreshes the
// user name and station.
void TDocumentDrafts::TakeOver(int draftId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    const bool otherUser = info.UserId != FOwner.UserId;
    if (otherUser && !FOwner.IsAdministrator)
        throw EDocumentDraftError(Format("Wersję roboczą użytkownika %s może przejąć tylko administrator.",
                                         DashIfEmpty(info.UserName)));
    TDbQuery q(*FConnection, QStringLiteral("UPDATE dokument_roboczy SET id_uzytkownik = :id_uzytkownik, uzytkownik = :uzytkownik, stanowisko = :stanowisko WHERE id = :id"));
    SetParamInteger(q, u"id_uzytkownik", FOwner.UserId, true);
    SetParamText(q, u"uzytkownik", FOwner.UserName.left(kMaxOwnerText));
    SetParamText(q, u"stanowisko", FOwner.StationName());
    SetParamInteger(q, u"id", draftId);
    q.ExecSQL();
    if (otherUser)
        LogDraftWarning(*FConnection, Format("Przejęto wersję roboczą %d dokumentu %s użytkownika %s (przejął: %s).",
                                             draftId, FDefinition->DocumentType(), info.OwnerText(),
                                             FOwner.UserName));
}

// Discards the current user's drafts that were never marked as modified and returns how many there
// were, 0 if none.
int TDocumentDrafts::DiscardUnchanged()
{
    const TDraftRowIdArray ids =
        QueryIds(QStringLiteral("SELECT id FROM dokument_roboczy WHERE typ_dokumentu = :typ_dokumentu AND zmieniony = 0 AND ")
                     + OwnerCondition(FOwner, true),
                 [this](TDbQuery& q) {
                     SetParamText(q, u"typ_dokumentu", FDefinition->DocumentType());
                     BindOwner(q, FOwner);
                 });
    // The ids were collected beforehand, so no query is open on the registry while its rows are
    // deleted. Each draft goes through its own Discard call; an exception stops the loop and skips
    // the remaining ones.
    for (int id : ids)
        Discard(id);
    return int(ids.size());
}

// Replaces the list with what the definition reports about resuming this draft. It does not check
// the owner, so another user's draft can be examined too.
void TDocumentDrafts::RestoreWarnings(int draftId, QStringList& warnings)
{
    warnings.clear();
    const TDocumentDraftInfo info = LoadInfo(draftId);
    TDocumentDraftContext context(*this, info);
    FDefinition->CheckRestore(context, warnings);
}

} // namespace vendaro
