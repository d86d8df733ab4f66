#pragma once
// What the stores of annual return files (PIT returns, the solidarity levy)
// share: the gateway columns of a file row, declared once, and the statements
// that record a send and a later status. The table names come from the stores'
// own constants, never from outside.
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "gateways/EDeclarationFileState.h"
#include "platform/db/DbQuery.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

class TDbConnection;

inline constexpr int kReturnFileNameLength = 120;
inline constexpr int kReturnStatusDescriptionLength = 512;

void BindEDeclarationEnvironment(TDbParam& param, TEDeclarationEnvironment environment);
// "PROD", "TEST" or NULL; any other code raises the gateway's environment error.
TEDeclarationEnvironment ReadEDeclarationEnvironment(const TDbField& field);

// The columns from srodowisko to data_statusu in table order, on a record with
// the members Environment, ReferenceNumber, StatusCode, StatusDescription, Upo,
// CreatedAt, CreatedBy, SentAt, SentBy, StatusAt.
template <class R> void AddReturnFileGatewayColumns(TRowMap<R>& m)
{
    m.Custom(
         QStringLiteral("srodowisko"), [](TDbParam& p, const R& r) { BindEDeclarationEnvironment(p, r.Environment); },
         [](const TDbField& f, R& r) { r.Environment = ReadEDeclarationEnvironment(f); })
        .template Text<&R::ReferenceNumber>(QStringLiteral("numer_referencyjny"), cfNullable | cfTrimmed)
        .template Integer<&R::StatusCode>(QStringLiteral("kod_statusu"))
        .template Text<&R::StatusDescription>(
            QStringLiteral("opis_statusu"), cfNullable, kReturnStatusDescriptionLength)
        .template Memo<&R::Upo>(QStringLiteral("upo"), cfNullable)
        .template DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"))
        .template Text<&R::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
        .template DateTime<&R::SentAt>(QStringLiteral("data_wyslania"))
        .template Text<&R::SentBy>(QStringLiteral("wyslal"), cfNullable)
        .template DateTime<&R::StatusAt>(QStringLiteral("data_statusu"));
}

// Records the gateway's acceptance of a send: environment, the trimmed
// reference, the first status, the sender, one moment for both times. Only a
// row still without a reference number is written, so the test of the caller
// and the mark are one step; false when no row changed (another station
// marked the file first, or it is gone).
bool MarkReturnFileSent(TDbConnection& connection, const QString& table, int id, TEDeclarationEnvironment environment,
    const TEDeclarationResult& result, const QString& login);
// A later status; an answer without a UPO keeps `storedUpo`.
void UpdateReturnFileStatus(TDbConnection& connection, const QString& table, int id, const TEDeclarationResult& result,
    const QString& storedUpo);
// Deletes the file when it is still not sent; false when no row went (gone,
// or sent by another station since the caller read it).
bool DeleteUnsentReturnFile(TDbConnection& connection, const QString& table, int id);

// The file operations of one store over its table: reads newest first, the
// send mark, later statuses, deleting. `F` is the store's file record (with
// Id, CompanyId, OwnerId, FileName, ReferenceNumber, Upo and IsSent), `E` its
// error class. Reads find nothing while the table is missing (a database the
// step has not reached yet).
template <class F, class E> class TReturnFileTable {
public:
    // `missingText`: the store's "... o identyfikatorze %d nie istnieje.".
    TReturnFileTable(TDbConnection& connection, const QString& table, const TRowMap<F>& map, const QString& missingText)
        : FConnection(connection), FTable(table), FMap(map), FMissingText(missingText)
    {
    }

    QList<F> Select(const QString& condition, const std::function<void(TDbQuery&)>& bind) const
    {
        QList<F> files;
        if (!TableExists(FConnection, FTable))
            return files;
        TDbQuery q(FConnection, QStringLiteral("SELECT ") + FMap.ColumnList() + QStringLiteral(" FROM ") + FTable
                                    + QStringLiteral(" WHERE ") + condition + QStringLiteral(" ORDER BY id DESC"));
        bind(q);
        q.Open();
        const auto reader = FMap.Reader(q);
        for (; !q.Eof(); q.Next())
            reader.Read(files.emplace_back());
        return files;
    }
    // The owner's files of the year, of every year for 0.
    QList<F> OfOwner(int ownerId, int year) const
    {
        if (year == 0)
            return Select(QStringLiteral("id_wlasciciel = :id_wlasciciel"),
                [&](TDbQuery& q) { SetParamId(q, u"id_wlasciciel", ownerId); });
        return Select(QStringLiteral("id_wlasciciel = :id_wlasciciel AND rok = :rok"), [&](TDbQuery& q) {
            SetParamId(q, u"id_wlasciciel", ownerId);
            SetParamInteger(q, u"rok", year);
        });
    }
    bool Find(int id, F& file) const
    {
        return First(Select(QStringLiteral("id = :id"), [&](TDbQuery& q) { SetParamId(q, u"id", id); }), file);
    }
    F Require(int id) const
    {
        F file;
        if (!Find(id, file))
            throw E(Format(FMissingText, id));
        return file;
    }
    bool FindReported(int ownerId, int year, F& file) const
    {
        return First(Select(QStringLiteral("id_wlasciciel = :id_wlasciciel AND rok = :rok AND ")
                                + EDeclarationReportedCondition(),
                         [&](TDbQuery& q) {
                             SetParamId(q, u"id_wlasciciel", ownerId);
                             SetParamInteger(q, u"rok", year);
                         }),
            file);
    }
    // Of one company, or of all for 0.
    QList<F> Pending(int companyId) const
    {
        if (companyId == 0)
            return Select(EDeclarationPendingCondition(), [](TDbQuery&) {});
        return Select(EDeclarationPendingCondition() + QStringLiteral(" AND id_firma = :id_firma"),
            [&](TDbQuery& q) { SetParamId(q, u"id_firma", companyId); });
    }
    void MarkSent(
        int id, TEDeclarationEnvironment environment, const TEDeclarationResult& result, const QString& login) const
    {
        const F file = Require(id);
        if (file.IsSent())
            RaiseAlreadySent(file);
        if (result.ReferenceId.trimmed().isEmpty())
            throw E(QStringLiteral("Brak numeru referencyjnego wysyłki."));
        // Another station may have marked the file since it was read: its number stays.
        if (!MarkReturnFileSent(FConnection, FTable, id, environment, result, login))
            RaiseAlreadySent(Require(id));
    }
    void UpdateStatus(int id, const TEDeclarationResult& result) const
    {
        const F file = Require(id);
        if (!file.IsSent())
            throw E(QStringLiteral("Plik nie został wysłany - brak stanu do sprawdzenia."));
        UpdateReturnFileStatus(FConnection, FTable, id, result, file.Upo);
    }
    // Nothing for a missing id.
    void Delete(int id) const
    {
        F file;
        if (!Find(id, file))
            return;
        if (!file.IsSent() && DeleteUnsentReturnFile(FConnection, FTable, id))
            return;
        // Sent when read, or sent by another station since.
        if (file.IsSent() || Find(id, file))
            throw E(QStringLiteral("Nie można usunąć pliku wysłanego do urzędu skarbowego."));
    }

private:
    static bool First(const QList<F>& found, F& file)
    {
        file = found.isEmpty() ? F() : found.first();
        return !found.isEmpty();
    }
    [[noreturn]] static void RaiseAlreadySent(const F& file)
    {
        throw E(Format("Plik %s został już wysłany (numer referencyjny %s).", file.FileName, file.ReferenceNumber));
    }

    TDbConnection& FConnection;
    QString FTable;
    const TRowMap<F>& FMap;
    QString FMissingText;
};

} // namespace vendaro
