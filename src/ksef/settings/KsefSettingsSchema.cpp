/*
 * Builds the KSeF tables in seven numbered migration steps, registered once with the global
 * migrator. Steps 1 and 2 create the settings, access and certificate tables from shared column
 * lists; steps 3 to 5 add single settings columns. Step 6 widens the certificate and access rules,
 * by ALTER on SQL Server and by rebuilding the tables on SQLite, then enforces one active
 * certificate per company, environment and purpose. Step 7 rewrites stored serial numbers to their
 * normal form and settles the duplicates this reveals. Each step relies on the tables, names and
 * constraints left by the ones before it.
 */
#include "ksef/settings/KsefSettingsSchema.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/client/KsefSettings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/KsefEnvironment.h"

#include <mutex>

namespace vendaro {

namespace {

void Exec(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.ExecSQL();
}

// The opening "(id " belongs to the first part: every list starts with SqlIdentityPrimaryKey,
// which supplies the definition of id but not its name. A list that starts with anything else
// would give a broken statement.
QString Joined(const QString& table, const QStringList& parts)
{
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (id ") + parts.join(QStringLiteral(", "))
           + QStringLiteral(")");
}

// Columns of ksef_ustawienie as step 1 creates them, one row per company through the unique
// id_firma. Columns from steps 3 to 5 must stay out of this list: a new database runs those steps
// too, and their ALTER would fail on a column that already exists.
QStringList SettingsColumns(const TDbConnection& c)
{
    return {SqlIdentityPrimaryKey(c),
            QStringLiteral("id_firma INTEGER NOT NULL"),
            QStringLiteral("srodowisko ") + SqlVarcharType(c, 4) + QStringLiteral(" NOT NULL"),
            QStringLiteral("zmienil ") + SqlVarcharType(c, 50),
            QStringLiteral("data_zmiany ") + SqlDateTimeType(c),
            QStringLiteral("CONSTRAINT fk_ksef_ustawienie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"),
            QStringLiteral("CONSTRAINT uq_ksef_ustawienie_firma UNIQUE (id_firma)"),
            QStringLiteral("CONSTRAINT ck_ksef_ustawienie_srodowisko CHECK (srodowisko IN ('TEST', 'DEMO', 'PROD'))")};
}

// Shared by step 1, which passes 4 as maxMethod, and the SQLite rebuild in step 6, which passes 5;
// a change here alters both. The constraints keep one row per company and environment and allow
// method 4 only in TEST. For example, method 5 fails the check built with 4 and passes the one
// built with 5.
QStringList AccessColumns(const TDbConnection& c, int maxMethod)
{
    return {SqlIdentityPrimaryKey(c),
            QStringLiteral("id_firma INTEGER NOT NULL"),
            QStringLiteral("srodowisko ") + SqlVarcharType(c, 4) + QStringLiteral(" NOT NULL"),
            QStringLiteral("metoda SMALLINT NOT NULL"),
            QStringLiteral("token ") + SqlLongTextType(c),
            QStringLiteral("certyfikat_odcisk ") + SqlVarcharType(c, 40),
            QStringLiteral("identyfikator_podmiotu SMALLINT DEFAULT 1 NOT NULL"),
            QStringLiteral("zmienil ") + SqlVarcharType(c, 50),
            QStringLiteral("data_zmiany ") + SqlDateTimeType(c),
            QStringLiteral("CONSTRAINT fk_ksef_dostep_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"),
            QStringLiteral("CONSTRAINT uq_ksef_dostep_firma_srodowisko UNIQUE (id_firma, srodowisko)"),
            QStringLiteral("CONSTRAINT ck_ksef_dostep_srodowisko CHECK (srodowisko IN ('TEST', 'DEMO', 'PROD'))"),
            Format(QStringLiteral("CONSTRAINT ck_ksef_dostep_metoda CHECK (metoda BETWEEN 1 AND %d)"), maxMethod),
            QStringLiteral("CONSTRAINT ck_ksef_dostep_metoda_test CHECK (metoda <> 4 OR srodowisko = 'TEST')"),
            QStringLiteral("CONSTRAINT ck_ksef_dostep_identyfikator CHECK (identyfikator_podmiotu BETWEEN 1 AND 2)")};
}

// The certificate table; final adds the columns and checks of step 6.
QStringList CertificateColumns(const TDbConnection& c, bool final)
{
    // Without final the list gives the table of step 2, which step 6 then extends, so new columns
    // must not slip into the plain form.
    QStringList parts{SqlIdentityPrimaryKey(c), QStringLiteral("id_firma INTEGER NOT NULL"),
                      QStringLiteral("srodowisko ") + SqlVarcharType(c, 4) + QStringLiteral(" NOT NULL"),
                      QStringLiteral("stan SMALLINT DEFAULT 1 NOT NULL")};
    if (final)
        parts << QStringLiteral("przeznaczenie SMALLINT DEFAULT 2 NOT NULL")
              << QStringLiteral("rodzaj_klucza SMALLINT DEFAULT 2 NOT NULL")
              << QStringLiteral("pochodzenie SMALLINT DEFAULT 1 NOT NULL");
    // The request number is mandatory in the plain form. In the final form it may be NULL, and
    // ck_ksef_certyfikat_wniosek below demands it just for state 1, so a certificate that never
    // had a request can be stored in state 2 or 3.
    parts << QStringLiteral("numer_wniosku ") + SqlVarcharType(c, 50) + (final ? QString() : QStringLiteral(" NOT NULL"))
          << QStringLiteral("numer_seryjny ") + SqlVarcharType(c, 40)
          << QStringLiteral("nazwa ") + SqlVarcharType(c, 100) << QStringLiteral("certyfikat ") + SqlLongTextType(c)
          << QStringLiteral("klucz ") + SqlLongTextType(c) + QStringLiteral(" NOT NULL")
          << QStringLiteral("wazny_od ") + SqlDateTimeType(c) << QStringLiteral("wazny_do ") + SqlDateTimeType(c)
          << QStringLiteral("wnioskowal ") + SqlVarcharType(c, 50)
          << QStringLiteral("data_wniosku ") + SqlDateTimeType(c)
          << QStringLiteral("komunikat ") + SqlVarcharType(c, 512)
          << QStringLiteral("CONSTRAINT fk_ksef_certyfikat_firma FOREIGN KEY (id_firma) REFERENCES firma (id)")
          << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_srodowisko CHECK (srodowisko IN ('TEST', 'DEMO', 'PROD'))")
          << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_stan CHECK (stan BETWEEN 1 AND 3)")
          << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_aktywny CHECK (stan <> 2 OR (numer_seryjny IS NOT NULL AND "
                            "certyfikat IS NOT NULL))");
    if (final)
        parts << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_przeznaczenie CHECK (przeznaczenie BETWEEN 1 AND 2)")
              << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_rodzaj_klucza CHECK (rodzaj_klucza BETWEEN 1 AND 2)")
              << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_pochodzenie CHECK (pochodzenie BETWEEN 1 AND 2)")
              << QStringLiteral("CONSTRAINT ck_ksef_certyfikat_wniosek CHECK (stan <> 1 OR numer_wniosku IS NOT NULL)");
    return parts;
}

// Used by step 2 and again by the SQLite rebuild, where dropping the old table also drops its
// indexes. The index on active certificates is not made here, because step 6 must first clear rows
// that would violate it.
void CreateCertificateIndexes(TDbConnection& c)
{
    // The filter lets many rows wait without a serial number; unfiltered, SQL Server would accept
    // a single NULL per environment. With the environment in the key, the same serial number may
    // occur once in TEST and once in PROD.
    Exec(c, QStringLiteral("CREATE UNIQUE INDEX uq_ksef_certyfikat_numer ON ksef_certyfikat (srodowisko, "
                           "numer_seryjny) WHERE numer_seryjny IS NOT NULL"));
    Exec(c, QStringLiteral("CREATE INDEX ix_ksef_certyfikat_firma ON ksef_certyfikat (id_firma, srodowisko, stan)"));
}

} // namespace

// Safe to call repeatedly and from several threads: call_once lets one caller register and makes
// the others wait. A new schema change belongs in a further step with the next number, since
// databases that already ran a step do not gain from edits to it.
void RegisterKsefSettingsMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& m = TDbMigrator::Global();
        // Guards against adding the same steps twice when the global migrator already knows the
        // module.
        if (m.HasModule(kKsefMigrationModule))
            return;
        m.AddProc(kKsefMigrationModule, 1, QStringLiteral("Ustawienia KSeF firm: środowisko i dane dostępowe"),
                  &CreateKsefSettingsTablesV1);
        m.AddProc(kKsefMigrationModule, 2, QStringLiteral("Certyfikat KSeF typu Offline (kod QR II faktur offline)"),
                  &CreateKsefCertificateTableV2);
        m.AddProc(kKsefMigrationModule, 3, QStringLiteral("Obowiązek wystawiania faktur w KSeF od dnia"),
                  &AddKsefObligationDateV3);
        m.AddProc(kKsefMigrationModule, 4, QStringLiteral("Wysyłka faktur do KSeF w tle"), &AddKsefAutoSendV4);
        m.AddProc(kKsefMigrationModule, 5, QStringLiteral("Pobieranie faktur z KSeF w tle"), &AddKsefAutoDownloadV5);
        m.AddProc(kKsefMigrationModule, 6,
                  QStringLiteral("Certyfikat KSeF do uwierzytelniania: przeznaczenie, rodzaj klucza, pochodzenie, "
                                 "metoda 5"),
                  &ExtendKsefCertificatesV6);
        m.AddProc(kKsefMigrationModule, 7,
                  QStringLiteral("Numer seryjny certyfikatu KSeF jak w API KSeF (certyfikaty wczytane z pliku)"),
                  &NormalizeKsefCertificateSerialsV7);
    });
}

// Checks the provider before running any statement, so an unsupported database gets an
// EKsefSettingsError and no half-made tables. Later steps depend on this: step 6 treats every
// connection that is not SQL Server as SQLite.
void CreateKsefSettingsTablesV1(TDbConnection& c)
{
    const QString provider = ConnectionProviderName(c);
    if (provider.compare(u"SQL Server", Qt::CaseInsensitive) != 0 && provider.compare(u"SQLite", Qt::CaseInsensitive) != 0)
        throw EKsefSettingsError(
            Format(QStringLiteral("Ustawienia KSeF są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    Exec(c, Joined(QStringLiteral("ksef_ustawienie"), SettingsColumns(c)));
    Exec(c, Joined(QStringLiteral("ksef_dostep"), AccessColumns(c, 4)));
}

void CreateKsefCertificateTableV2(TDbConnection& c)
{
    Exec(c, Joined(QStringLiteral("ksef_certyfikat"), CertificateColumns(c, false)));
    CreateCertificateIndexes(c);
}

// The column is nullable, so existing companies simply have no date. ADD is written without COLUMN
// because SQL Server does not accept that word here, while SQLite treats it as optional.
void AddKsefObligationDateV3(TDbConnection& c)
{
    Exec(c, QStringLiteral("ALTER TABLE ksef_ustawienie ADD obowiazek_od ") + SqlDateTimeType(c));
}

// The default is needed for NOT NULL on a table that may hold rows; existing companies get 0.
void AddKsefAutoSendV4(TDbConnection& c)
{
    Exec(c, QStringLiteral("ALTER TABLE ksef_ustawienie ADD wysylka_w_tle SMALLINT DEFAULT 0 NOT NULL"));
}

void AddKsefAutoDownloadV5(TDbConnection& c)
{
    Exec(c, QStringLiteral("ALTER TABLE ksef_ustawienie ADD pobieranie_w_tle SMALLINT DEFAULT 0 NOT NULL"));
}

// Brings both databases to the same rules by different routes, then retires surplus active
// certificates and adds the index that forbids them. Existing certificates receive purpose 2, key
// kind 2 and origin 1 from the column defaults.
void ExtendKsefCertificatesV6(TDbConnection& c)
{
    // SQL Server can change tables in place, but order matters: columns come before the checks
    // that name them. Existing rows pass the new request check because numer_wniosku was NOT NULL
    // until now. The method check is dropped by the name AccessColumns gave it, so that name must
    // not change.
    if (IsSqlServerConnection(c)) {
        for (const QString& sql : {
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD przeznaczenie SMALLINT DEFAULT 2 NOT NULL"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD rodzaj_klucza SMALLINT DEFAULT 2 NOT NULL"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD pochodzenie SMALLINT DEFAULT 1 NOT NULL"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ALTER COLUMN numer_wniosku ") + SqlVarcharType(c, 50)
                     + QStringLiteral(" NULL"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD CONSTRAINT ck_ksef_certyfikat_przeznaczenie CHECK "
                                "(przeznaczenie BETWEEN 1 AND 2)"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD CONSTRAINT ck_ksef_certyfikat_rodzaj_klucza CHECK "
                                "(rodzaj_klucza BETWEEN 1 AND 2)"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD CONSTRAINT ck_ksef_certyfikat_pochodzenie CHECK "
                                "(pochodzenie BETWEEN 1 AND 2)"),
                 QStringLiteral("ALTER TABLE ksef_certyfikat ADD CONSTRAINT ck_ksef_certyfikat_wniosek CHECK (stan <> 1 "
                                "OR numer_wniosku IS NOT NULL)"),
                 QStringLiteral("ALTER TABLE ksef_dostep DROP CONSTRAINT ck_ksef_dostep_metoda"),
                 QStringLiteral("ALTER TABLE ksef_dostep ADD CONSTRAINT ck_ksef_dostep_metoda CHECK (metoda BETWEEN 1 "
                                "AND 5)")})
            Exec(c, sql);
    } else {
        // SQLite cannot drop a NOT NULL rule through the ALTER forms used above, so each table is
        // built anew under a temporary name, filled, and renamed over the old one.
        Exec(c, Joined(QStringLiteral("ksef_certyfikat_v6"), CertificateColumns(c, true)));
        // Both column lists are spelled out because the new table has a different column order.
        // The ids are copied, so row references and the newest-by-id rule below stay valid; the
        // three new columns are left to their defaults.
        Exec(c, QStringLiteral("INSERT INTO ksef_certyfikat_v6 (id, id_firma, srodowisko, stan, numer_wniosku, "
                               "numer_seryjny, nazwa, certyfikat, klucz, wazny_od, wazny_do, wnioskowal, data_wniosku, "
                               "komunikat) SELECT id, id_firma, srodowisko, stan, numer_wniosku, numer_seryjny, nazwa, "
                               "certyfikat, klucz, wazny_od, wazny_do, wnioskowal, data_wniosku, komunikat FROM "
                               "ksef_certyfikat"));
        Exec(c, QStringLiteral("DROP TABLE ksef_certyfikat"));
        Exec(c, QStringLiteral("ALTER TABLE ksef_certyfikat_v6 RENAME TO ksef_certyfikat"));
        // Has to follow the drop: index names are unique within a SQLite database, and the old
        // table still owned these until then.
        CreateCertificateIndexes(c);
        // The access table is rebuilt only to raise the highest allowed method from 4 to 5.
        Exec(c, Joined(QStringLiteral("ksef_dostep_v6"), AccessColumns(c, 5)));
        Exec(c, QStringLiteral("INSERT INTO ksef_dostep_v6 (id, id_firma, srodowisko, metoda, token, "
                               "certyfikat_odcisk, identyfikator_podmiotu, zmienil, data_zmiany) SELECT id, id_firma, "
                               "srodowisko, metoda, token, certyfikat_odcisk, identyfikator_podmiotu, zmienil, "
                               "data_zmiany FROM ksef_dostep"));
        Exec(c, QStringLiteral("DROP TABLE ksef_dostep"));
        Exec(c, QStringLiteral("ALTER TABLE ksef_dostep_v6 RENAME TO ksef_dostep"));
    }
    // Keeps the active certificate with the highest id for each company and environment. With
    // active ids 3, 5 and 8, rows 3 and 5 find a newer one and go to state 3, while 8 finds none
    // and stays. Purpose needs no comparison, since all rows still carry the default 2 at this
    // point.
    TDbQuery retire(c, QStringLiteral("UPDATE ksef_certyfikat SET stan = 3, komunikat = :komunikat WHERE stan = 2 AND "
                                      "EXISTS (SELECT 1 FROM ksef_certyfikat n WHERE n.id_firma = "
                                      "ksef_certyfikat.id_firma AND n.srodowisko = ksef_certyfikat.srodowisko AND "
                                      "n.stan = 2 AND n.id > ksef_certyfikat.id)"));
    retire.ParamByName(u"komunikat").SetAsString(
        QStringLiteral("Zastąpiony nowszym certyfikatem (porządkowanie bazy, 2026-11-16)."));
    retire.ExecSQL();
    // Fails if two active rows share a key, hence the cleanup just before. Rows in states 1 and 3
    // are outside the filter and may repeat.
    Exec(c, QStringLiteral("CREATE UNIQUE INDEX uq_ksef_certyfikat_aktywny ON ksef_certyfikat (id_firma, srodowisko, "
                           "przeznaczenie) WHERE stan = 2"));
    c.NotifySchemaChanged();
}

// Works in two passes: it first collects the rows whose serial number differs from its normal
// form, then updates them one at a time. Two spellings of one number may have lived side by side
// as different values; once normalized they would collide in uq_ksef_certyfikat_numer, so one row
// of such a pair gives up its number first.
void NormalizeKsefCertificateSerialsV7(TDbConnection& c)
{
    struct TRow {
        int Id;
        TKsefEnvironment Environment;
        TKsefOfflineCertificateState State;
        QString Serial;
    };
    // Reading ends with the inner block, before any update, so the query never walks over a table
    // that is being changed.
    std::vector<TRow> rows;
    {
        TDbQuery q(c, QStringLiteral("SELECT id, srodowisko, stan, numer_seryjny FROM ksef_certyfikat WHERE "
                                     "numer_seryjny IS NOT NULL ORDER BY id"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const QString serial = q.FieldByName(u"numer_seryjny").AsString();
            // Rows already in normal form need no rewrite, but the lookup below can still find
            // them as duplicates.
            if (NormalizeCertificateSerial(serial) == serial)
                continue;
            rows.push_back({q.FieldByName(u"id").AsInteger(), ParseKsefEnvironment(q.FieldByName(u"srodowisko").AsString()),
                            KsefOfflineCertificateStateFromCode(q.FieldByName(u"stan").AsInteger()), serial});
        }
    }
    // Rows come in ascending id. If 3 and 5 hold different spellings of one number and have the
    // same activity, 3 is rewritten first; 5 then finds it, wins as the newer row and takes the
    // number over.
    for (const TRow& r : rows) {
        const QString normal = NormalizeCertificateSerial(r.Serial);
        bool rLost = false;
        // One result is enough to examine: the unique index permits a single row with this number
        // in the environment. The id condition keeps the row from being taken for its own
        // duplicate.
        TDbQuery find(c, QStringLiteral("SELECT id, stan FROM ksef_certyfikat WHERE srodowisko = :srodowisko AND "
                                        "numer_seryjny = :numer_seryjny AND id <> :id"));
        find.ParamByName(u"srodowisko").SetAsString(KsefEnvironmentCode(r.Environment));
        find.ParamByName(u"numer_seryjny").SetAsString(normal);
        find.ParamByName(u"id").SetAsInteger(r.Id);
        find.Open();
        if (!find.Eof()) {
            const int dId = find.FieldByName(u"id").AsInteger();
            const bool dActive = find.FieldByName(u"stan").AsInteger() == 2;
            find.Close();
            const bool rActive = r.State == kosActive;
            // An active row beats an inactive one; when both are active or both are not, the
            // higher id wins. If r is 7 and active and d is 9 and inactive, r wins despite its
            // lower id. If both are active, the second part tests 9 < 7, so r loses.
            const bool rWins = (rActive && !dActive) || (rActive == dActive && dId < r.Id);
            const int loser = rWins ? dId : r.Id;
            const int winner = rWins ? r.Id : dId;
            rLost = !rWins;
            // Clearing the number releases it in the unique index for the winner. The state
            // changes in the same statement because an active row may not have a NULL serial
            // number. The loser's row remains, with a message that names the winner's id.
            TDbQuery retire(c, QStringLiteral("UPDATE ksef_certyfikat SET stan = 3, numer_seryjny = NULL, komunikat = "
                                              ":komunikat WHERE id = :id"));
            retire.ParamByName(u"komunikat").SetAsString(
                Format(QStringLiteral("Duplikat certyfikatu %s zapisanego też w wierszu %d (porządkowanie bazy, "
                                      "2026-11-19)."),
                       normal, winner));
            retire.ParamByName(u"id").SetAsInteger(loser);
            retire.ExecSQL();
        } else {
            find.Close();
        }
        // A losing row must keep its NULL: the normal number already belongs to the other row, and
        // writing it here would break the unique index. A winner is updated only now, after the
        // duplicate has released the number.
        if (!rLost) {
            TDbQuery store(c, QStringLiteral("UPDATE ksef_certyfikat SET numer_seryjny = :numer_seryjny WHERE id = :id"));
            store.ParamByName(u"numer_seryjny").SetAsString(normal);
            store.ParamByName(u"id").SetAsInteger(r.Id);
            store.ExecSQL();
        }
    }
}

} // namespace vendaro
