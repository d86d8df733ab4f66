/*
 * Runs the SQL that records a send, stores a later status and deletes an unsent file, for
 * whichever table the caller names. A NULL numer_referencyjny is what marks a row as unsent, and
 * the send and the delete test it inside the statement itself, so two stations cannot both succeed
 * on one row. TReturnFileTable reads the row first and turns a false result into its own error.
 */
#include "tax/pitreturns/ReturnFileStore.h"

#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"

namespace vendaro {

void BindEDeclarationEnvironment(TDbParam& param, TEDeclarationEnvironment environment)
{
    BindTextValue(param, EDeclarationEnvironmentCode(environment));
}

TEDeclarationEnvironment ReadEDeclarationEnvironment(const TDbField& field)
{
    return EDeclarationEnvironmentFromCode(field.IsNull() ? QString() : field.AsString());
}

bool MarkReturnFileSent(TDbConnection& connection, const QString& table, int id, TEDeclarationEnvironment environment,
    const TEDeclarationResult& result, const QString& login)
{
    TDbQuery q(connection, QStringLiteral("UPDATE ") + table
                               + QStringLiteral(" SET srodowisko = :srodowisko, numer_referencyjny = :numer, "
                                                "kod_statusu = :kod, opis_statusu = :opis, data_wyslania = :data, "
                                                "wyslal = :wyslal, data_statusu = :data2 WHERE id = :id AND "
                                                "numer_referencyjny IS NULL"));
    const QDateTime now = Clock::Now();
    SetParamText(q, u"srodowisko", EDeclarationEnvironmentCode(environment));
    // TReturnFileTable::MarkSent has already refused a blank reference, so the row leaves the
    // unsent state with a real number.
    SetParamText(q, u"numer", result.ReferenceId.trimmed());
    SetParamInteger(q, u"kod", result.Status);
    // Cut to the length declared for opis_statusu in the row map, since the gateway's text may be
    // longer.
    SetParamText(q, u"opis", result.Description.left(kReturnStatusDescriptionLength));
    SetParamDate(q, u"data", now);
    SetParamText(q, u"wyslal", login);
    SetParamDate(q, u"data2", now);
    SetParamId(q, u"id", id);
    return q.ExecSQL() > 0;
}

void UpdateReturnFileStatus(TDbConnection& connection, const QString& table, int id, const TEDeclarationResult& result,
    const QString& storedUpo)
{
    // The statement does not test whether the file was sent; TReturnFileTable::UpdateStatus checks
    // that beforehand.
    TDbQuery q(connection, QStringLiteral("UPDATE ") + table
                               + QStringLiteral(" SET kod_statusu = :kod, opis_statusu = :opis, upo = :upo, "
                                                "data_statusu = :data WHERE id = :id"));
    SetParamInteger(q, u"kod", result.Status);
    SetParamText(q, u"opis", result.Description.left(kReturnStatusDescriptionLength));
    // The upo column is written on each update, so the stored text has to be bound again or it
    // would be lost.
    SetParamMemo(q, u"upo", result.Upo.isEmpty() ? storedUpo : result.Upo);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

bool DeleteUnsentReturnFile(TDbConnection& connection, const QString& table, int id)
{
    TDbQuery q(connection,
        QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = :id AND numer_referencyjny IS NULL"));
    SetParamId(q, u"id", id);
    return q.ExecSQL() > 0;
}

} // namespace vendaro
