/*
 * Keeps one text value per user and key in the database. Reading and writing both pass the key and
 * the connection through the same check, then bind the same two key parameters to a fresh query.
 * Writing tries an UPDATE and goes on to an INSERT only when no row was changed.
 */
#include "core/usersettings/UserSettingsStore.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

const QString NoConnectionText = QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika.");

void BindKey(TDbQuery& query, int userId, const QString& key)
{
    SetParamInteger(query, u"id_uzytkownik", userId);
    SetParamText(query, u"klucz", key);
}

} // namespace

TUserSettingsStore::TUserSettingsStore(TDbConnection* connection, int userId)
    : FConnection(connection), FUserId(userId)
{
    if (!connection)
        throw EArgumentNilError(NoConnectionText);
    if (userId < 1)
        throw EArgumentError(QStringLiteral("Ustawienia zapisuje się tylko dla zapisanego użytkownika."));
}

// Runs before each read and write, not once in the constructor, because the connection can be
// closed during the store's life. A key of 200 characters passes; an empty one or one of 201
// raises EArgumentError.
void TUserSettingsStore::CheckStatement(const QString& key) const
{
    if (key.isEmpty() || key.size() > MaxKeyLength)
        throw EArgumentError(Format(QStringLiteral("Niepoprawny klucz ustawienia użytkownika „%s”."), key));
    if (!FConnection->IsOpen())
        throw EDatabaseError(NoConnectionText);
}

bool TUserSettingsStore::Read(const QString& key, QString& value)
{
    // Cleared before the check, so a caller that catches the exception holds an empty value and
    // not an old one.
    value.clear();
    CheckStatement(key);
    TDbQuery query(*FConnection, QStringLiteral("SELECT wartosc FROM uzytkownik_ustawienie "
                                                "WHERE id_uzytkownik = :id_uzytkownik AND klucz = :klucz"));
    BindKey(query, FUserId, key);
    query.Open();
    if (query.Eof())
        return false;
    value = query.Field(0).AsString();
    return true;
}

void TUserSettingsStore::Write(const QString& key, const QString& value)
{
    CheckStatement(key);
    // Taken once, so the UPDATE and the INSERT would carry the same time.
    const QDateTime now = Clock::Now();
    TDbQuery update(*FConnection, QStringLiteral("UPDATE uzytkownik_ustawienie SET wartosc = :wartosc, "
                                                 "data_modyfikacji = :data_modyfikacji "
                                                 "WHERE id_uzytkownik = :id_uzytkownik AND klucz = :klucz"));
    BindKey(update, FUserId, key);
    SetParamMemo(update, u"wartosc", value);
    SetParamDate(update, u"data_modyfikacji", now);
    // A positive count means the row was there; zero falls through to the INSERT.
    if (update.ExecSQL() > 0)
        return;
    TDbQuery insert(*FConnection, QStringLiteral("INSERT INTO uzytkownik_ustawienie "
                                                 "(id_uzytkownik, klucz, wartosc, data_modyfikacji) "
                                                 "VALUES (:id_uzytkownik, :klucz, :wartosc, :data_modyfikacji)"));
    BindKey(insert, FUserId, key);
    SetParamMemo(insert, u"wartosc", value);
    SetParamDate(insert, u"data_modyfikacji", now);
    insert.ExecSQL();
}

} // namespace vendaro
