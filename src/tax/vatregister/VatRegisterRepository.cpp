#include "tax/vatregister/VatRegisterRepository.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>

namespace vendaro {

namespace {

// The columns of rejestr_vat that an entry reads and writes, in one place:
// the insert, the update and the reads all use this list.
const QString kEntryColumns = QStringLiteral(
    "id_firma, rodzaj, rok, miesiac, zrodlo, id_faktura, id_faktura_zakupu, numer_dokumentu, data_wystawienia, "
    "data_dostawy, data_otrzymania, kraj_kontrahenta, nip_kontrahenta, nazwa_kontrahenta, oznaczenie_ksef, "
    "numer_ksef, dokument_sprzedazy, dokument_zakupu, import_towarow, gtu, procedury, korekta_89a, "
    "termin_platnosci_89a, data_zaplaty_89a, uwagi, zmieniony_recznie");

QStringList EntryColumnList() { return kEntryColumns.split(QStringLiteral(", ")); }

void BindEntry(TDbQuery& q, const TVatRegisterEntry& e)
{
    SetParamId(q, u"id_firma", e.CompanyId);
    SetParamInteger(q, u"rodzaj", VatRegisterKindCode(e.Kind));
    SetParamInteger(q, u"rok", e.Year);
    SetParamInteger(q, u"miesiac", e.Month);
    SetParamInteger(q, u"zrodlo", int(e.Source) + 1);
    SetParamInteger(q, u"id_faktura", e.InvoiceId, true);
    SetParamInteger(q, u"id_faktura_zakupu", e.PurchaseId, true);
    SetParamTextNotNull(q, u"numer_dokumentu", e.DocumentNumber);
    SetParamDate(q, u"data_wystawienia", e.IssueDate);
    SetParamDate(q, u"data_dostawy", e.DeliveryDate);
    SetParamDate(q, u"data_otrzymania", e.ReceiptDate);
    SetParamText(q, u"kraj_kontrahenta", e.CounterpartyCountry);
    SetParamTextNotNull(q, u"nip_kontrahenta", e.CounterpartyTaxId);
    SetParamTextNotNull(q, u"nazwa_kontrahenta", e.CounterpartyName);
    SetParamInteger(q, u"oznaczenie_ksef", JpkKsefMarkerCode(e.KsefMarker));
    SetParamText(q, u"numer_ksef", e.KsefNumber);
    SetParamInteger(q, u"dokument_sprzedazy", int(e.SalesDocument));
    SetParamInteger(q, u"dokument_zakupu", int(e.PurchaseDocument));
    SetParamBoolean(q, u"import_towarow", e.Import);
    SetParamInteger(q, u"gtu", e.Gtu.Bits);
    SetParamInteger(q, u"procedury", e.Procedures.Bits);
    SetParamBoolean(q, u"korekta_89a", e.Correction89a);
    SetParamDate(q, u"termin_platnosci_89a", e.Correction89aDueDate);
    SetParamDate(q, u"data_zaplaty_89a", e.Correction89aPaymentDate);
    SetParamText(q, u"uwagi", e.Notes);
    SetParamBoolean(q, u"zmieniony_recznie", e.ChangedByHand);
}

// Reads an entry from "id, " + kEntryColumns.
TVatRegisterEntry ReadEntry(const TDbQuery& q)
{
    TVatRegisterEntry e;
    int i = 0;
    e.Id = q.Field(i++).AsInteger();
    e.CompanyId = q.Field(i++).AsInteger();
    TVatRegisterKind kind = vrkSales;
    TryVatRegisterKindFromCode(q.Field(i++).AsInteger(), kind);
    e.Kind = kind;
    e.Year = q.Field(i++).AsInteger();
    e.Month = q.Field(i++).AsInteger();
    const int source = q.Field(i++).AsInteger();
    e.Source = source >= 1 && source <= 4 ? TVatRegisterSource(source - 1) : vrsManual;
    e.InvoiceId = q.Field(i++).AsInteger();
    e.PurchaseId = q.Field(i++).AsInteger();
    e.DocumentNumber = q.Field(i++).AsString();
    e.IssueDate = q.Field(i++).AsDate();
    e.DeliveryDate = q.Field(i++).AsDate();
    e.ReceiptDate = q.Field(i++).AsDate();
    e.CounterpartyCountry = q.Field(i++).AsString();
    e.CounterpartyTaxId = q.Field(i++).AsString();
    e.CounterpartyName = q.Field(i++).AsString();
    TJpkKsefMarker marker = jkmOutsideKsef;
    TryJpkKsefMarkerFromCode(q.Field(i++).AsInteger(), marker);
    e.KsefMarker = marker;
    e.KsefNumber = q.Field(i++).AsString();
    const int sales = q.Field(i++).AsInteger();
    e.SalesDocument = sales >= 0 && sales <= 3 ? TJpkSalesDocument(sales) : jsdNone;
    const int purchase = q.Field(i++).AsInteger();
    e.PurchaseDocument = purchase >= 0 && purchase <= 3 ? TJpkPurchaseDocument(purchase) : jpdNone;
    e.Import = q.Field(i++).AsBoolean();
    e.Gtu.Bits = std::uint16_t(q.Field(i++).AsInteger() & 0x3FFE);
    e.Procedures.Bits = std::uint16_t(q.Field(i++).AsInteger() & ((1 << JpkProcedureCount) - 1));
    e.Correction89a = q.Field(i++).AsBoolean();
    e.Correction89aDueDate = q.Field(i++).AsDate();
    e.Correction89aPaymentDate = q.Field(i++).AsDate();
    e.Notes = q.Field(i++).AsString();
    e.ChangedByHand = q.Field(i++).AsBoolean();
    return e;
}

const QHash<QString, TJpkField>& FieldsByName()
{
    static const QHash<QString, TJpkField> fields = [] {
        QHash<QString, TJpkField> map;
        for (int i = 0; i < JpkFieldCount; ++i)
            map.insert(JpkFieldName(TJpkField(i)), TJpkField(i));
        return map;
    }();
    return fields;
}

QString SelectEntries(const QString& where)
{
    return QStringLiteral("SELECT id, ") + kEntryColumns + QStringLiteral(" FROM rejestr_vat WHERE ") + where;
}

} // namespace

TVatRegisterRepository::TVatRegisterRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Ewidencja VAT wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EVatRegisterError(
            Format("Ewidencja VAT jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider));
    RegisterVatRegisterMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

TVatRegisterRepository::~TVatRegisterRepository() = default;

bool TVatRegisterRepository::IsSupportedProvider(const QString& providerName)
{
    return providerName.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || providerName.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

bool TVatRegisterRepository::SchemaExists()
{
    return TableExists(*FConnection, QStringLiteral("rejestr_vat"))
        && TableExists(*FConnection, QStringLiteral("rejestr_vat_kwota"));
}

void TVatRegisterRepository::CreateSchema()
{
    QString error;
    try {
        FCompanies->CreateSchema();
        if (TDbMigrator::Global().MigrateModule(*FConnection, kVatRegisterMigrationModule, error))
            return;
    } catch (const Exception& e) {
        throw EVatRegisterError(e.Message());
    }
    throw EVatRegisterError(error);
}

// ---- locks --------------------------------------------------------------------------------------

TVatPeriodLock TVatRegisterRepository::PeriodLock(int companyId, int year, int month)
{
    if (!TableExists(*FConnection, QStringLiteral("rejestr_vat_jpk")))
        return vplOpen;
    TDbQuery q(*FConnection, QStringLiteral("SELECT kod_statusu, korekta_otwarta, numer_referencyjny FROM "
                                            "rejestr_vat_jpk WHERE id_firma = :id_firma AND rok = :rok AND miesiac = "
                                            ":miesiac AND srodowisko = 'PROD' ORDER BY id DESC"));
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"miesiac", month);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int status = q.Field(0).AsInteger();
        if (status == 200)
            return q.Field(1).AsInteger() != 0 ? vplOpen : vplAccepted;
        if (q.Field(2).AsString().trimmed().isEmpty() || status == 300 || status > 399)
            continue;
        return vplAwaitingUpo;
    }
    return vplOpen;
}

QString TVatRegisterRepository::LockedMessage(TVatPeriodLock lock, int year, int month)
{
    switch (lock) {
    case vplAccepted:
        return Format("Okres %.2d.%d jest zamknięty - JPK_VAT za ten miesiąc został przyjęty przez Ministerstwo "
                      "Finansów (UPO). Zmiana ewidencji wymaga otwarcia okresu do korekty.",
                      month, year);
    case vplAwaitingUpo:
        return Format("Okres %.2d.%d jest zamknięty - JPK_VAT za ten miesiąc wysłano do Ministerstwa Finansów i czeka "
                      "na UPO. Sprawdź stan pliku w oknie JPK_VAT: po odrzuceniu pliku okres znów jest otwarty, a po "
                      "przyjęciu (UPO) zmiana ewidencji wymaga otwarcia okresu do korekty.",
                      month, year);
    case vplOpen: break;
    }
    return {};
}

QString TVatRegisterRepository::LockReason(TVatPeriodLock lock)
{
    switch (lock) {
    case vplAccepted: return QStringLiteral("JPK_VAT przyjęty (UPO)");
    case vplAwaitingUpo: return QStringLiteral("JPK_VAT wysłany, czeka na UPO");
    case vplOpen: break;
    }
    return {};
}

// Called inside the write transaction: on SQLite it began with BEGIN IMMEDIATE,
// so no other station can record a sent file between this test and the write.
void TVatRegisterRepository::CheckOpen(int companyId, int year, int month)
{
    const TVatPeriodLock lock = PeriodLock(companyId, year, month);
    if (lock != vplOpen)
        throw EVatRegisterLocked(LockedMessage(lock, year, month));
}

// ---- entries ------------------------------------------------------------------------------------

void TVatRegisterRepository::WriteAmounts(int entryId, const TJpkAmounts& amounts, bool replace)
{
    if (replace) {
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM rejestr_vat_kwota WHERE id_rejestr_vat = :id"));
        SetParamId(del, u"id", entryId);
        del.ExecSQL();
    }
    TDbQuery ins(*FConnection, QStringLiteral("INSERT INTO rejestr_vat_kwota (id_rejestr_vat, pole, kwota) VALUES "
                                              "(:id_rejestr_vat, :pole, :kwota)"));
    for (int i = 0; i < JpkFieldCount; ++i) {
        const Money amount = amounts.Values[std::size_t(i)];
        if (amount == Money())
            continue;
        SetParamId(ins, u"id_rejestr_vat", entryId);
        SetParamText(ins, u"pole", JpkFieldName(TJpkField(i)));
        // The column keeps two places; both databases hold the same amount.
        SetParamCurrency(ins, u"kwota", RoundToGrosz(amount));
        ins.ExecSQL();
    }
}

void TVatRegisterRepository::Save(TVatRegisterEntry& entry)
{
    TVatRegisterEntry e = NormalizeVatRegisterEntry(entry);
    const TVatRegisterValidationResult check = ValidateVatRegisterEntry(e);
    if (check.HasError())
        throw EVatRegisterError(check.Message);
    CreateSchema();
    RunInTransaction(*FConnection, [&] {
        if (e.Id != 0) {
            TVatRegisterEntry stored;
            if (!FindById(e.Id, stored))
                throw EVatRegisterError(Format("Wpis ewidencji VAT o identyfikatorze %d nie istnieje.", e.Id));
            if (stored.CompanyId != e.CompanyId)
                throw EVatRegisterError(QStringLiteral("Nie można przenieść wpisu ewidencji VAT do innej firmy."));
            // Moving an entry out of a closed month changes that month too.
            CheckOpen(stored.CompanyId, stored.Year, stored.Month);
        }
        CheckOpen(e.CompanyId, e.Year, e.Month);
        const QDateTime now = Clock::Now();
        const QStringList columns = EntryColumnList();
        if (e.Id == 0) {
            QStringList params;
            for (const QString& c : columns)
                params << u':' + c;
            const QString sql = QStringLiteral("INSERT INTO rejestr_vat (") + kEntryColumns
                + QStringLiteral(", data_utworzenia, data_modyfikacji)");
            const QString values = QStringLiteral(" VALUES (") + params.join(QStringLiteral(", "))
                + QStringLiteral(", :data_utworzenia, :data_modyfikacji)");
            if (IsSqlServerConnection(*FConnection)) {
                TDbQuery q(*FConnection, sql + QStringLiteral(" OUTPUT INSERTED.id") + values);
                BindEntry(q, e);
                SetParamDate(q, u"data_utworzenia", now);
                SetParamDate(q, u"data_modyfikacji", now);
                q.Open();
                e.Id = q.Field(0).AsInteger();
            } else {
                TDbQuery q(*FConnection, sql + values);
                BindEntry(q, e);
                SetParamDate(q, u"data_utworzenia", now);
                SetParamDate(q, u"data_modyfikacji", now);
                q.ExecSQL();
                q.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
                q.Open();
                e.Id = q.Field(0).AsInteger();
            }
            WriteAmounts(e.Id, e.Amounts, false);
        } else {
            QStringList sets;
            for (const QString& c : columns)
                sets << c + QStringLiteral(" = :") + c;
            TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat SET ") + sets.join(QStringLiteral(", "))
                                         + QStringLiteral(", data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            BindEntry(q, e);
            SetParamDate(q, u"data_modyfikacji", now);
            SetParamId(q, u"id", e.Id);
            q.ExecSQL();
            WriteAmounts(e.Id, e.Amounts, true);
        }
    });
    entry = e;
}

void TVatRegisterRepository::Delete(int id)
{
    if (!SchemaExists())
        return;
    RunInTransaction(*FConnection, [&] {
        TVatRegisterEntry stored;
        if (!FindById(id, stored))
            return;
        CheckOpen(stored.CompanyId, stored.Year, stored.Month);
        TDbQuery amounts(*FConnection, QStringLiteral("DELETE FROM rejestr_vat_kwota WHERE id_rejestr_vat = :id"));
        SetParamId(amounts, u"id", id);
        amounts.ExecSQL();
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM rejestr_vat WHERE id = :id"));
        SetParamId(q, u"id", id);
        q.ExecSQL();
    });
}

bool TVatRegisterRepository::FindById(int id, TVatRegisterEntry& entry)
{
    if (id <= 0 || !SchemaExists())
        return false;
    TDbQuery q(*FConnection, SelectEntries(QStringLiteral("id = :id")));
    SetParamId(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    TVatRegisterEntry e = ReadEntry(q);
    q.Close();
    TDbQuery a(*FConnection, QStringLiteral("SELECT pole, kwota FROM rejestr_vat_kwota WHERE id_rejestr_vat = :id"));
    SetParamId(a, u"id", id);
    a.Open();
    const auto& fields = FieldsByName();
    for (; !a.Eof(); a.Next()) {
        const auto it = fields.constFind(a.Field(0).AsString());
        if (it != fields.constEnd())
            e.Amounts.SetValue(*it, a.Field(1).AsMoney());
    }
    entry = e;
    return true;
}

TVatRegisterEntries TVatRegisterRepository::GetEntries(int companyId, int year, int firstMonth, int lastMonth)
{
    TVatRegisterEntries entries;
    if (!SchemaExists())
        return entries;
    const QString where = QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac BETWEEN :od AND :do");
    TDbQuery q(*FConnection, SelectEntries(where) + QStringLiteral(" ORDER BY rodzaj, rok, miesiac, data_wystawienia, id"));
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"od", firstMonth);
    SetParamInteger(q, u"do", lastMonth);
    q.Open();
    QHash<int, qsizetype> indexById;
    for (; !q.Eof(); q.Next()) {
        entries.append(ReadEntry(q));
        indexById.insert(entries.back().Id, entries.size() - 1);
    }
    q.Close();
    // All amounts of the same entries in one pass.
    TDbQuery a(*FConnection, QStringLiteral("SELECT k.id_rejestr_vat, k.pole, k.kwota FROM rejestr_vat_kwota k JOIN "
                                            "rejestr_vat r ON r.id = k.id_rejestr_vat WHERE r.id_firma = :id_firma AND "
                                            "r.rok = :rok AND r.miesiac BETWEEN :od AND :do"));
    SetParamId(a, u"id_firma", companyId);
    SetParamInteger(a, u"rok", year);
    SetParamInteger(a, u"od", firstMonth);
    SetParamInteger(a, u"do", lastMonth);
    a.Open();
    const auto& fields = FieldsByName();
    for (; !a.Eof(); a.Next()) {
        const auto index = indexById.constFind(a.Field(0).AsInteger());
        const auto field = fields.constFind(a.Field(1).AsString());
        if (index != indexById.constEnd() && field != fields.constEnd())
            entries[*index].Amounts.SetValue(*field, a.Field(2).AsMoney());
    }
    return entries;
}

} // namespace vendaro
