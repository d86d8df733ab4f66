/*
 * Keeps the data of owners' yearly returns in zeznanie_pit, one row per owner and year, and the
 * generated XML files with their sending state in zeznanie_pit_plik. Load joins figures from the
 * advance store with the stored row or the owner's master data, and Save writes back just the
 * mapped columns. The column maps feed the SQL text, the parameter binding and the reading, so
 * these stay in step. Save has to come before MarkFile, which updates an existing row. The file
 * methods hand their work to a TReturnFileTable, apart from AddFile, which inserts by itself.
 */
#include "tax/pitreturns/PitReturnRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pitreturns/ReturnFileStore.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("zeznanie_pit");
const QString kFileTable = QStringLiteral("zeznanie_pit_plik");
const QString kDuplicateSubject = QStringLiteral("zeznanie za ten rok");

// The data columns of zeznanie_pit, kod_urzedu to korekta in table order:
// what Save writes and Load reads.
const TRowMap<TPitReturnData>& DataMap()
{
    using D = TPitReturnData;
    using A = TPitReturnAddress;
    // Address columns are reached through two member pointers, the address and then its field, so
    // the nested struct is stored flat in the one table. A column added here enters Save and Load
    // together and also needs a migration that adds it to the table.
    return DeclaredRowMap<D>([](TRowMap<D>& m) {
        constexpr unsigned text = cfNullable | cfTrimmed;
        m.Text<&D::TaxOfficeCode>(QStringLiteral("kod_urzedu"), text)
            .Text<&D::Address, &A::Voivodeship>(QStringLiteral("wojewodztwo"), text)
            .Text<&D::Address, &A::County>(QStringLiteral("powiat"), text)
            .Text<&D::Address, &A::Commune>(QStringLiteral("gmina"), text)
            .Text<&D::Address, &A::Street>(QStringLiteral("ulica"), text)
            .Text<&D::Address, &A::HouseNumber>(QStringLiteral("nr_domu"), text)
            .Text<&D::Address, &A::FlatNumber>(QStringLiteral("nr_lokalu"), text)
            .Text<&D::Address, &A::City>(QStringLiteral("miejscowosc"), text)
            .Text<&D::Address, &A::PostalCode>(QStringLiteral("kod_pocztowy"), text)
            .Text<&D::Phone>(QStringLiteral("telefon"), text)
            .Text<&D::Email>(QStringLiteral("email"), text)
            .Text<&D::OppKrs>(QStringLiteral("opp_krs"), text)
            .Amount<&D::OppAmount>(QStringLiteral("opp_kwota"), 2)
            .Text<&D::OppPurpose>(QStringLiteral("opp_cel"), text)
            .Boolean<&D::OppConsent>(QStringLiteral("opp_zgoda"))
            .Custom(
                QStringLiteral("rachunek"),
                [](TDbParam& p, const D& d) {
                    // The account is changed on the way in, by TrimControl and RefundAccountIban,
                    // but read back as stored, which is why it has a custom column. What Load
                    // returns may therefore differ from what was typed.
                    BindTextValue(p, RefundAccountIban(TrimControl(d.RefundAccount)), cfNullable);
                },
                [](const TDbField& f, D& d) { d.RefundAccount = f.IsNull() ? QString() : f.AsString(); })
            .Boolean<&D::Correction>(QStringLiteral("korekta"));
    });
}

// Taking the names from the map keeps the statements in Save to the same columns that Bind fills.
QStringList DataColumns()
{
    QStringList columns;
    for (const TColumn& c : DataMap().Columns())
        columns << c.Name;
    return columns;
}

// The 23 columns of zeznanie_pit_plik in table order.
const TRowMap<TPitReturnFile>& FileMap()
{
    using F = TPitReturnFile;
    // Company and owner carry cfNoUpdate because a file belongs to the same owner from its insert
    // on.
    return DeclaredRowMap<F>([](TRowMap<F>& m) {
        m.Key<&F::Id>(QStringLiteral("id"))
            .Integer<&F::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&F::OwnerId>(QStringLiteral("id_wlasciciel"), cfNoUpdate)
            .Integer<&F::Year>(QStringLiteral("rok"))
            .Text<&F::Form>(QStringLiteral("formularz"), cfNullable | cfTrimmed)
            .Boolean<&F::Correction>(QStringLiteral("korekta"))
            .Text<&F::FileName>(QStringLiteral("nazwa_pliku"), cfNullable | cfTrimmed, kReturnFileNameLength)
            .Memo<&F::Xml>(QStringLiteral("plik_xml"), cfNullable)
            .Text<&F::Sha256>(QStringLiteral("skrot_pliku"), cfNullable)
            .Text<&F::SchemaCode>(QStringLiteral("kod_schematu"), cfNullable)
            .Text<&F::SchemaSha256>(QStringLiteral("skrot_schematu"), cfNullable)
            .Amount<&F::Tax>(QStringLiteral("podatek"), 2)
            .Amount<&F::Balance>(QStringLiteral("saldo"), 2);
        // Adds the columns that concern sending, which the table has after the thirteen mapped
        // above.
        AddReturnFileGatewayColumns(m);
    });
}

// Runs the statements in list order, which matters because the index can be created only after its
// table.
void RunStep(TDbConnection& c, int version)
{
    for (const QString& sql : PitReturnSchemaStatements(c, version))
        c.ExecDirect(sql);
}

// The file operations on the store's table.
TReturnFileTable<TPitReturnFile, EPitReturnError> Files(TDbConnection& connection)
{
    // Built anew for each call around the given connection. The %d in the message stands for the
    // id that was not found.
    return {connection, kFileTable, FileMap(), QStringLiteral("Plik zeznania o identyfikatorze %d nie istnieje.")};
}

} // namespace

// Builds the statements without running them; the connection serves to choose the column types of
// its database. CREATE TABLE fails on a table that exists, so a later change of columns belongs in
// a new version and not in an edited one. An unknown version gives an empty list.
QStringList PitReturnSchemaStatements(const TDbConnection& c, int version)
{
    const QString dt = SqlDateTimeType(c);
    // The leading space lets the type follow a column name directly, as in "kod_urzedu" + text(4).
    const auto text = [&](int n) { return QLatin1Char(' ') + SqlVarcharType(c, n); };
    // The columns both tables begin with. The text ends in a comma and a space, so the next column
    // name can be appended as it is.
    const QString key = QStringLiteral("id ") + SqlIdentityPrimaryKey(c)
                        + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, "
                                         "rok SMALLINT NOT NULL, ");
    // The unique constraint on owner and year is what lets FindRowId and FindRecord read a single
    // row. The columns plik, data_pliku and zapisal are not in DataMap: MarkFile writes them, and
    // Save leaves them alone.
    if (version == 1)
        return {QStringLiteral("CREATE TABLE zeznanie_pit (") + key + QStringLiteral("kod_urzedu") + text(4)
                    + QStringLiteral(", wojewodztwo") + text(36) + QStringLiteral(", powiat") + text(36)
                    + QStringLiteral(", gmina") + text(36) + QStringLiteral(", ulica") + text(65)
                    + QStringLiteral(", nr_domu") + text(9) + QStringLiteral(", nr_lokalu") + text(10)
                    + QStringLiteral(", miejscowosc") + text(56) + QStringLiteral(", kod_pocztowy") + text(6)
                    + QStringLiteral(", telefon") + text(16) + QStringLiteral(", email") + text(255)
                    + QStringLiteral(", opp_krs") + text(10)
                    + QStringLiteral(", opp_kwota DECIMAL(15,2) DEFAULT 0 NOT NULL, opp_cel") + text(240)
                    + QStringLiteral(", opp_zgoda SMALLINT DEFAULT 0 NOT NULL, rachunek") + text(34)
                    + QStringLiteral(", korekta SMALLINT DEFAULT 0 NOT NULL, plik") + text(260)
                    + QStringLiteral(", data_pliku ") + dt + QStringLiteral(", zapisal") + text(50)
                    + QStringLiteral(", data_utworzenia ") + dt + QStringLiteral(", data_modyfikacji ") + dt
                    + QStringLiteral(", CONSTRAINT fk_zeznanie_pit_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                     "CONSTRAINT fk_zeznanie_pit_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES "
                                     "wlasciciel (id), CONSTRAINT uq_zeznanie_pit_rok UNIQUE (id_wlasciciel, rok))"),
            QStringLiteral("CREATE INDEX ix_zeznanie_pit_firma ON zeznanie_pit (id_firma)")};
    // There is no unique constraint here, since one year can have several files, for example a
    // return and its corrections. A plain index on owner and year serves the lookups instead.
    if (version == 2)
        return {QStringLiteral("CREATE TABLE zeznanie_pit_plik (") + key + QStringLiteral("formularz") + text(10)
                    + QStringLiteral(" NOT NULL, korekta SMALLINT DEFAULT 0 NOT NULL, nazwa_pliku") + text(120)
                    + QStringLiteral(" NOT NULL, plik_xml ") + SqlLongTextType(c)
                    + QStringLiteral(" NOT NULL, skrot_pliku") + text(64) + QStringLiteral(", kod_schematu") + text(50)
                    + QStringLiteral(", skrot_schematu") + text(64)
                    + QStringLiteral(", podatek DECIMAL(15,2) DEFAULT 0 NOT NULL, saldo DECIMAL(15,2) DEFAULT 0 NOT "
                                     "NULL, srodowisko")
                    + text(4) + QStringLiteral(", numer_referencyjny") + text(100)
                    + QStringLiteral(", kod_statusu INTEGER DEFAULT 0 NOT NULL, opis_statusu") + text(512)
                    + QStringLiteral(", upo ") + SqlLongTextType(c) + QStringLiteral(", data_utworzenia ") + dt
                    + QStringLiteral(", utworzyl") + text(50) + QStringLiteral(", data_wyslania ") + dt
                    + QStringLiteral(", wyslal") + text(50) + QStringLiteral(", data_statusu ") + dt
                    + QStringLiteral(", CONSTRAINT fk_zeznanie_pit_plik_firma FOREIGN KEY (id_firma) REFERENCES firma "
                                     "(id), CONSTRAINT fk_zeznanie_pit_plik_wlasciciel FOREIGN KEY (id_wlasciciel) "
                                     "REFERENCES wlasciciel (id))"),
            QStringLiteral("CREATE INDEX ix_zeznanie_pit_plik_rok ON zeznanie_pit_plik (id_wlasciciel, rok)")};
    return {};
}

void RegisterPitReturnMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kPitReturnMigrationModule, 1,
        QStringLiteral("Zeznania roczne PIT właścicieli - adres, kontakt, wniosek OPP, rachunek do zwrotu"),
        [](TDbConnection& c) {
            // Refuses other databases before any statement runs, so nothing is left half created.
            if (!IsSqlServerConnection(c) && !IsSQLiteConnection(c))
                throw EPitReturnError(Format("Zeznania PIT są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).",
                    ConnectionProviderName(c)));
            RunStep(c, 1);
        });
    // Does not repeat the provider check, since step 1 of the same module has already made it.
    migrator.AddProc(kPitReturnMigrationModule, 2,
        QStringLiteral("Zeznania roczne PIT: pliki do wysyłki przez e-Deklaracje (stan, UPO)"),
        [](TDbConnection& c) { RunStep(c, 2); });
}

void RegisterPitReturnMigrations()
{
    // Repositories may be constructed many times and from several threads, while the global
    // migrator must get the module once. The HasModule test covers a module that was already added
    // through the other overload.
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (!migrator.HasModule(kPitReturnMigrationModule))
            RegisterPitReturnMigrations(migrator);
    });
}

// A correction of "PIT-36" reads "PIT-36 korekta".
QString TPitReturnFile::KindText() const { return Correction ? Form + QStringLiteral(" korekta") : Form; }

QString TPitReturnFile::StateText() const { return State().StateText(kDuplicateSubject); }

// Gives the position of the first file with that id, or -1 when the list does not hold it, so the
// result must be tested before it is used as an index.
int IndexOfFile(const TPitReturnFiles& files, int id)
{
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files[i].Id == id)
            return int(i);
    return -1;
}

TPitReturnRepository::TPitReturnRepository(TDbConnection* connection) : FConnection(connection)
{
    // Stops here with a clear message, before the advance store is created on a null connection.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Zeznania PIT wymagają połączenia z bazą danych."));
    FAdvances = TPitAdvanceRepository::Create(connection);
    // After the advance store, which registers the tables these refer to.
    RegisterPitReturnMigrations();
}

TPitReturnRepository::~TPitReturnRepository() = default;

// The rate source is kept in the advance store alone, so advances and returns are worked out with
// the same rates.
const TZusRateFunc& TPitReturnRepository::RateFunc() const { return FAdvances->RateFunc(); }

void TPitReturnRepository::SetRateFunc(const TZusRateFunc& rateFunc) { FAdvances->SetRateFunc(rateFunc); }

bool TPitReturnRepository::SchemaExists() { return FAdvances->SchemaExists() && TableExists(*FConnection, kTable); }

// The advance store's tables come first, because the foreign keys here point to firma and
// wlasciciel. Its exception is rethrown as EPitReturnError, so callers have one type to catch for
// both parts.
void TPitReturnRepository::CreateSchema()
{
    try {
        FAdvances->CreateSchema();
    } catch (const EPitAdvanceError& e) {
        throw EPitReturnError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kPitReturnMigrationModule, error))
        throw EPitReturnError(error);
}

TOwner TPitReturnRepository::RequireOwner(int ownerId)
{
    TOwner owner;
    // Id 0 stands for no owner and is refused without a query.
    if (ownerId == 0 || !FAdvances->Ledger().Owners().FindById(ownerId, owner))
        throw EPitReturnError(Format("Właściciel o identyfikatorze %d nie istnieje.", ownerId));
    return owner;
}

// The settlement, advances and rates are fetched afresh on every call and are not saved with the
// return, so a change in the ledger shows at the next load. Personal data likewise comes from the
// owner's current record.
TPitReturnData TPitReturnRepository::Load(int ownerId, int year)
{
    const TOwner owner = RequireOwner(ownerId);
    TPitReturnData data;
    data.Settlement = FAdvances->AnnualSettlement(ownerId, year);
    data.Advances = FAdvances->GetAdvances(ownerId, year);
    data.Rates = FAdvances->RatesFor(year);
    data.Nip = owner.Nip;
    data.Pesel = owner.Pesel;
    data.FirstName = owner.FirstName;
    data.LastName = owner.LastName;
    data.BirthDate = owner.BirthDate;

    bool found = false;
    // Loading must also work before the tables exist; the owner's data then fills the form and
    // nothing is created.
    if (TableExists(*FConnection, kTable)) {
        // Takes the newest row up to the year asked for, so address and contact data carry over.
        // With rows for 2021 and 2023, loading 2024 starts from 2023, and loading 2022 starts from
        // 2021.
        TDbQuery q(*FConnection, QStringLiteral("SELECT rok, ") + DataMap().ColumnList()
                                     + QStringLiteral(" FROM zeznanie_pit WHERE id_wlasciciel = :id_wlasciciel AND "
                                                      "rok <= :rok ORDER BY rok DESC"));
        SetParamId(q, u"id_wlasciciel", ownerId);
        SetParamInteger(q, u"rok", year);
        q.Open();
        if (!q.Eof()) {
            found = true;
            // Read into a separate object and copied field by field, because assigning it whole
            // would wipe the settlement and personal data set above.
            const TPitReturnData stored = DataMap().Read(q);
            data.TaxOfficeCode = stored.TaxOfficeCode;
            data.Address = stored.Address;
            data.Phone = stored.Phone;
            data.Email = stored.Email;
            data.OppKrs = stored.OppKrs;
            data.OppPurpose = stored.OppPurpose;
            data.OppConsent = stored.OppConsent;
            data.RefundAccount = stored.RefundAccount;
            // The amount and the correction belong to the year's own return.
            if (q.FieldByName(u"rok").AsInteger() == year) {
                data.OppAmount = stored.OppAmount;
                data.Correction = stored.Correction;
            }
        }
    }
    // First return of this owner: contact data comes from the master data, and its two free
    // address lines are split into the separate fields.
    if (!found) {
        data.TaxOfficeCode = owner.TaxOfficeCode;
        data.Phone = owner.Phone;
        data.Email = owner.Email;
        data.Address = TPitReturnAddress::FromLines(owner.AddressLine1, owner.AddressLine2);
    }
    // A stored row may have no tax office; this one field then falls back to the owner's, while
    // other empty fields stay as saved.
    if (data.TaxOfficeCode.isEmpty())
        data.TaxOfficeCode = owner.TaxOfficeCode;
    if (data.Settlement.IsPartner)
        FillPartnership(owner, year, data);
    return data;
}

// Adds up the whole company's revenue and costs, this owner's included. The sums are added to what
// `data` already holds, so it must be called once on a fresh object, as Load does.
void TPitReturnRepository::FillPartnership(const TOwner& owner, int year, TPitReturnData& data)
{
    TOwnerRepository& owners = FAdvances->Ledger().Owners();
    TCompany company;
    // If the company is not found, its name and NIP stay empty and the totals are still worked
    // out.
    if (FAdvances->Ledger().Companies().FindById(owner.CompanyId, company)) {
        data.Partnership.Name = company.Name;
        data.Partnership.Nip = company.Nip;
    }
    // The share is taken on the last day of the year, or on the exit date if that is earlier: a
    // partner who left on 30 June 2024 gets the share of that day and not of 31 December.
    QDate day(year, 12, 31);
    if (owner.ExitDate.isValid() && owner.ExitDate < day)
        day = owner.ExitDate;
    data.Partnership.Share = owners.GetSchedule(owner.CompanyId).ShareOf(owner.Id, day);
    for (const TOwner& partner : owners.GetOwners(owner.CompanyId)) {
        TPitAdvanceInput input;
        try {
            input = FAdvances->BuildInput(partner.Id, year, 12, Money());
        } catch (const EPitAdvanceError&) {
            continue; // no input of the year (no settings, a tax card): not part of the totals
        }
        // For a partner on the lump sum the revenue is the total of the amounts by rate; for the
        // other tax forms it is the plain revenue figure. Both go into one company total.
        data.Partnership.Revenue += input.TaxForm == tfLumpSum ? RateAmountsTotal(input.RevenueByRate) : input.Revenue;
        data.Partnership.Costs += input.Costs;
        // The split by rate is gathered from all partners whose input could be built, whatever
        // their tax form.
        for (const TLedgerRateAmount& amount : input.RevenueByRate)
            AddRateAmount(data.Partnership.RevenueByRate, amount.Rate, amount.Amount);
    }
}

// Returns 0 when there is no row, which callers read as "insert" or "not saved yet". The table
// must exist, so Save creates the schema first and MarkFile tests for the table.
int TPitReturnRepository::FindRowId(int ownerId, int year)
{
    TDbQuery q(*FConnection,
        QStringLiteral("SELECT id FROM zeznanie_pit WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamId(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

void TPitReturnRepository::Save(int ownerId, const TPitReturnData& data)
{
    // Checked before CreateSchema, so a wrong id does not touch the database.
    const TOwner owner = RequireOwner(ownerId);
    CreateSchema();
    // The year comes from the settlement inside `data`, so an object not obtained from Load must
    // have it set, or the row lands under the wrong year.
    const int year = data.Settlement.Year;
    // Decides between update and insert. If another session inserts the same owner and year in
    // between, the unique constraint rejects the second row.
    const int id = FindRowId(ownerId, year);
    // Taken once, so a new row has equal creation and modification times.
    const QDateTime now = Clock::Now();
    const QStringList columns = DataColumns();
    QString sql;
    if (id != 0) {
        // Company, owner, year and creation time are not in the SET list and keep their values
        // from the insert.
        sql = QStringLiteral("UPDATE zeznanie_pit SET ") + SetListOf(columns)
              + QStringLiteral(", data_modyfikacji = :data_modyfikacji WHERE id = :id");
    } else {
        sql = InsertSql(kTable,
            QStringList{QStringLiteral("id_firma"), QStringLiteral("id_wlasciciel"), QStringLiteral("rok")} + columns
                + QStringList{QStringLiteral("data_utworzenia"), QStringLiteral("data_modyfikacji")},
            FConnection->Dialect(), false);
    }
    TDbQuery q(*FConnection, sql);
    DataMap().Bind(q, data);
    // Both statements contain this parameter; the ones set below exist in just one of them, hence
    // the branch.
    SetParamDate(q, u"data_modyfikacji", now);
    if (id != 0) {
        SetParamId(q, u"id", id);
    } else {
        SetParamId(q, u"id_firma", owner.CompanyId);
        SetParamId(q, u"id_wlasciciel", ownerId);
        SetParamInteger(q, u"rok", year);
        SetParamDate(q, u"data_utworzenia", now);
    }
    q.ExecSQL();
}

// Notes the file's name, time and author on the return's own row, replacing those of an earlier
// file. It does not add to zeznanie_pit_plik; that is the work of AddFile.
void TPitReturnRepository::MarkFile(int ownerId, int year, const QString& fileName, const QString& login)
{
    RequireOwner(ownerId);
    const int id = TableExists(*FConnection, kTable) ? FindRowId(ownerId, year) : 0;
    // A row is not created here, because it would hold none of the return's data.
    if (id == 0)
        throw EPitReturnError(
            Format("Brak zapisanych danych zeznania za %d r. - zapisz dane przed utworzeniem pliku.", year));
    TDbQuery q(*FConnection,
        QStringLiteral("UPDATE zeznanie_pit SET plik = :plik, data_pliku = :data_pliku, zapisal = :zapisal "
                       "WHERE id = :id"));
    SetParamText(q, u"plik", fileName.trimmed());
    SetParamDate(q, u"data_pliku", Clock::Now());
    SetParamText(q, u"zapisal", login.trimmed());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

bool TPitReturnRepository::FindRecord(int ownerId, int year, TPitReturnRecord& record)
{
    // Reset first, so a caller who ignores the false result does not see values of an earlier
    // call.
    record = TPitReturnRecord();
    if (!TableExists(*FConnection, kTable))
        return false;
    // Matches the exact year, unlike Load, which also accepts an earlier row.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, rok, plik, data_pliku, zapisal FROM zeznanie_pit WHERE "
                                            "id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamId(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    record.Id = q.FieldByName(u"id").AsInteger();
    record.Year = q.FieldByName(u"rok").AsInteger();
    record.FileName = q.FieldByName(u"plik").AsString();
    const TDbField date = q.FieldByName(u"data_pliku");
    // The date is NULL until MarkFile has run, and an invalid QDateTime tells the caller so.
    record.FileDate = date.IsNull() ? QDateTime() : date.AsDateTime();
    record.SavedBy = q.FieldByName(u"zapisal").AsString();
    return true;
}

TPitReturnFiles TPitReturnRepository::GetFiles(int ownerId, int year)
{
    return Files(*FConnection).OfOwner(ownerId, year);
}

bool TPitReturnRepository::FindFile(int id, TPitReturnFile& file) { return Files(*FConnection).Find(id, file); }

bool TPitReturnRepository::FindReported(int ownerId, int year, TPitReturnFile& file)
{
    return Files(*FConnection).FindReported(ownerId, year, file);
}

// Asks by company rather than by owner and year, so one call covers the files of all its owners.
TPitReturnFiles TPitReturnRepository::GetPendingFiles(int companyId) { return Files(*FConnection).Pending(companyId); }

// Fills in CreatedAt and Id on the caller's object as well as adding the row. Unlike Save it does
// not create the tables, so the schema must already be in place.
void TPitReturnRepository::AddFile(TPitReturnFile& file)
{
    // The table's NOT NULL would let blank text through, so blank XML and blank names are refused
    // here, before anything is written.
    if (file.Xml.trimmed().isEmpty())
        throw EPitReturnError(QStringLiteral("Plik zeznania jest pusty."));
    if (file.FileName.trimmed().isEmpty())
        throw EPitReturnError(QStringLiteral("Podaj nazwę pliku zeznania."));
    file.CreatedAt = Clock::Now();
    // Reference, UPO and the send columns stay NULL: a new file is not sent.
    TDbQuery q(*FConnection,
        QStringLiteral("INSERT INTO zeznanie_pit_plik (id_firma, id_wlasciciel, rok, formularz, korekta, "
                       "nazwa_pliku, plik_xml, skrot_pliku, kod_schematu, skrot_schematu, podatek, saldo, "
                       "srodowisko, kod_statusu, data_utworzenia, utworzyl)")
            + (FConnection->Dialect() == TDbDialect::SqlServer ? QStringLiteral(" OUTPUT INSERTED.id VALUES (")
                                                               : QStringLiteral(" VALUES ("))
            + QStringLiteral(":id_firma, :id_wlasciciel, :rok, :formularz, :korekta, :nazwa_pliku, :plik_xml, "
                             ":skrot_pliku, :kod_schematu, :skrot_schematu, :podatek, :saldo, :srodowisko, 0, "
                             ":data_utworzenia, :utworzyl)"));
    FileMap().Bind(q, file);
    // SQL Server returns the new id through the OUTPUT clause; SQLite gets a plain INSERT. Both go
    // through the same call, and the id lets the caller pass the file on to MarkSent or
    // UpdateStatus.
    file.Id = int(ExecInsertReturningId(q));
}

// Like the other forwarding methods, this one just chooses the table; the handling of the sending
// state is in TReturnFileTable.
void TPitReturnRepository::MarkSent(
    int id, TEDeclarationEnvironment environment, const TEDeclarationResult& result, const QString& login)
{
    Files(*FConnection).MarkSent(id, environment, result, login);
}

void TPitReturnRepository::UpdateStatus(int id, const TEDeclarationResult& result)
{
    Files(*FConnection).UpdateStatus(id, result);
}

void TPitReturnRepository::DeleteFile(int id) { Files(*FConnection).Delete(id); }

} // namespace vendaro
