/*
 * Builds the CREATE TABLE statement of "zaliczka_pit" for the connection's dialect and hooks it up
 * as step 1 of the migration module. The dialect helpers supply the types and the identity key, so
 * the rest of the statement is shared by the database kinds. Registering creates nothing: the SQL
 * is put together when the migrator runs the step with its connection.
 */
#include "tax/pit/PitAdvanceSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"

#include <mutex>

namespace vendaro {

namespace {

const char* kStep1 = "Zaliczki PIT właścicieli według okresów";

} // namespace

// The foreign keys point at "firma" and "wlasciciel", so both tables must exist before this runs.
// The unique key includes "kwartalnie", so one owner may have both a monthly and a quarterly row
// for the same closing month, such as March.
QString PitAdvanceTableSql(const TDbConnection& c)
{
    // Ends with its own comma, so whatever follows it must start straight with a column name;
    // `stamp` has none, and the text after it must bring the comma.
    const QString amount = QStringLiteral(" DECIMAL(15,2) DEFAULT 0 NOT NULL, ");
    const QString stamp = SqlDateTimeType(c);
    QString sql = QStringLiteral("CREATE TABLE zaliczka_pit (id ") + SqlIdentityPrimaryKey(c) +
                  QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rok INTEGER NOT NULL, "
                                 "miesiac SMALLINT NOT NULL, kwartalnie SMALLINT DEFAULT 0 NOT NULL, "
                                 "forma_opodatkowania SMALLINT NOT NULL, ");
    for (const char* column : {"przychod", "koszty", "dochod", "skladki_spoleczne", "skladka_zdrowotna", "strata",
                               "podstawa", "podatek", "zaliczki_poprzednie", "zaliczka"})
        sql += QString::fromLatin1(column) + amount;
    sql += QStringLiteral("termin ") + stamp + QStringLiteral(", stan SMALLINT DEFAULT 1 NOT NULL, opis ") +
           SqlLongTextType(c) + QStringLiteral(", zatwierdzil ") + SqlVarcharType(c, 50) +
           QStringLiteral(", data_zatwierdzenia ") + stamp + QStringLiteral(", zaplacono") + amount +
           QStringLiteral("data_zaplaty ") + stamp + QStringLiteral(", odblokowal ") + SqlVarcharType(c, 50) +
           QStringLiteral(", powod_odblokowania ") + SqlVarcharType(c, 500) + QStringLiteral(", data_odblokowania ") +
           stamp + QStringLiteral(", data_obliczenia ") + stamp +
           QStringLiteral(", CONSTRAINT fk_zaliczka_pit_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                          "CONSTRAINT fk_zaliczka_pit_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel "
                          "(id), CONSTRAINT uq_zaliczka_pit_okres UNIQUE (id_wlasciciel, rok, miesiac, kwartalnie), "
                          "CONSTRAINT ck_zaliczka_pit_stan CHECK (stan IN (1, 2)))");
    return sql;
}

void RegisterPitAdvanceMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kPitAdvanceMigrationModule, 1, QString::fromUtf8(kStep1),
                     [](TDbConnection& c) { c.ExecDirect(PitAdvanceTableSql(c)); });
}

void RegisterPitAdvanceMigrations()
{
    // If registering throws, the flag stays unset and the next call tries again. The overload that
    // takes a migrator has no such guard and adds the step at each call.
    static std::once_flag once;
    std::call_once(once, [] { RegisterPitAdvanceMigrations(TDbMigrator::Global()); });
}

} // namespace vendaro
