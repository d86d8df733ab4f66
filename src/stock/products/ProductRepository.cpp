#include "stock/products/ProductRepository.h"

#include "stock/products/ProductMath.h"
#include "stock/products/ProductSchema.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <map>

namespace vendaro {

namespace {

struct TFifoInput {
    std::vector<TFifoMove> Moves;
    bool BatchOrder = false;
    Money OpeningPrice;
    Money ShortagePrice;
};

TFifoInput LoadFifoInput(TDbConnection& connection, int productId)
{
    TFifoInput input;
    int boundary = 0;
    {
        TDbQuery q(connection, QStringLiteral("SELECT MIN(granica_pozycji) AS granica FROM magazyn_fifo"));
        q.Open();
        if (!q.Eof())
            boundary = q.FieldByName(u"granica").AsInteger();
    }
    {
        TDbQuery q(connection, QStringLiteral("SELECT t.cena_zakupu, t.partie, o.cena AS cena_otwarcia FROM towar t "
                                              "LEFT JOIN magazyn_fifo_otwarcie o ON o.id_towar = t.id WHERE t.id = :id"));
        q.ParamByName(u"id").SetAsInteger(productId);
        q.Open();
        if (q.Eof())
            return input;
        input.ShortagePrice = q.FieldByName(u"cena_zakupu").AsMoney();
        input.BatchOrder = q.FieldByName(u"partie").AsInteger() != 0;
        const TDbField opening = q.FieldByName(u"cena_otwarcia");
        input.OpeningPrice = opening.IsNull() ? input.ShortagePrice : opening.AsMoney();
    }
    TDbQuery q(connection,
               QStringLiteral("SELECT p.id, p.id_magazyn_dokument, d.rodzaj, d.data, p.kolejnosc, p.rola, p.id_magazyn, "
                              "p.ilosc, p.cena, p.partia, p.data_waznosci, p.id_partia FROM magazyn_pozycja p "
                              "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument WHERE p.id_towar = :id"));
    q.ParamByName(u"id").SetAsInteger(productId);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TFifoMove m;
        m.LineId = q.Field(0).AsInteger();
        m.DocumentId = q.Field(1).AsInteger();
        m.Kind = StockDocumentKindFromCode(q.Field(2).AsInteger());
        m.Date = q.Field(3).AsDate();
        m.Position = q.Field(4).AsInteger();
        m.Role = StockLineRoleFromCode(q.Field(5).AsInteger());
        m.WarehouseId = q.Field(6).AsInteger();
        m.Quantity = q.Field(7).AsMoney();
        m.Price = q.Field(8).AsMoney();
        m.Batch = q.Field(9).AsString();
        m.Expiry = q.Field(10).AsDate();
        m.RequestedLineId = q.Field(11).AsInteger();
        m.Opening = m.LineId <= boundary;
        input.Moves.push_back(std::move(m));
    }
    return input;
}

void SetDateOrNull(TDbParam& param, const QDate& date)
{
    if (date.isValid())
        param.SetAsDate(date);
    else
        param.SetNull(ftDateTime);
}


} // namespace

TProductRepository::TProductRepository(TDbConnection& connection) : FConnection(connection)
{
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EProductError(
            Format(QStringLiteral("Towary i magazyn są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    FIsSqlServer = provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(connection);
}

TProductRepository::~TProductRepository() = default;

bool TProductRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

QDateTime TProductRepository::CurrentTime() const { return FClock ? FClock() : Clock::Now(); }

bool TProductRepository::SchemaExists() { return TableExists(FConnection, QStringLiteral("magazyn_pozycja")); }

TCompany TProductRepository::RequireCompany(int companyId)
{
    TCompany company;
    if (!FCompanies->FindById(companyId, company))
        throw EProductError(Format(QStringLiteral("Nie znaleziono firmy (id %d)."), companyId));
    return company;
}

void TProductRepository::CreateSchema()
{
    FCompanies->CreateSchema();
    RegisterProductMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kProductMigrationModule, error))
        throw EProductError(error);
}

TFifoResult TProductRepository::FifoOf(int productId, const QDate& dateLimit)
{
    const TFifoInput input = LoadFifoInput(FConnection, productId);
    return TStockFifo::Run(input.Moves, input.BatchOrder, input.OpeningPrice, input.ShortagePrice, dateLimit);
}

void TProductRepository::RebuildFifo(int productId)
{
    RunInTransaction(FConnection, [&] { RebuildOne(productId); });
}

int TProductRepository::RebuildFifo(const QList<int>& productIds)
{
    RunInTransaction(FConnection, [&] {
        for (int id : productIds)
            RebuildOne(id);
    });
    return int(productIds.size());
}

void TProductRepository::RebuildOne(int productId)
{
    const TFifoInput input = LoadFifoInput(FConnection, productId);
    const TFifoResult result =
        TStockFifo::Run(input.Moves, input.BatchOrder, input.OpeningPrice, input.ShortagePrice, QDate());

    std::map<int, Money> stored;
    for (const TFifoMove& m : input.Moves)
        stored[m.LineId] = m.Price;
    TDbQuery price(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET cena = :cena WHERE id = :id"));
    for (const TFifoLineCost& cost : result.Costs) {
        if (stored[cost.LineId] == cost.Price)
            continue; // only changed prices are written
        price.ParamByName(u"cena").SetAsBCD(cost.Price);
        price.ParamByName(u"id").SetAsInteger(cost.LineId);
        price.ExecSQL();
    }

    for (const char16_t* table : {u"DELETE FROM magazyn_partia WHERE id_towar = :id",
                                  u"DELETE FROM magazyn_rozchod_partii WHERE id_towar = :id"}) {
        TDbQuery del(FConnection, QString::fromUtf16(table));
        del.ParamByName(u"id").SetAsInteger(productId);
        del.ExecSQL();
    }

    TDbQuery slice(FConnection,
                   QStringLiteral("INSERT INTO magazyn_partia (id_towar, id_magazyn, id_pozycja_przychodu, id_dokument, "
                                  "data, partia, data_waznosci, cena, ilosc, kolejnosc) VALUES (:id_towar, :id_magazyn, "
                                  ":id_pozycja_przychodu, :id_dokument, :data, :partia, :data_waznosci, :cena, :ilosc, "
                                  ":kolejnosc)"));
    for (const TFifoSlice& s : result.Slices) {
        slice.ParamByName(u"id_towar").SetAsInteger(productId);
        slice.ParamByName(u"id_magazyn").SetAsInteger(s.WarehouseId);
        slice.ParamByName(u"id_pozycja_przychodu").SetAsInteger(s.SourceLineId);
        slice.ParamByName(u"id_dokument").SetAsInteger(s.SourceDocumentId);
        SetDateOrNull(slice.ParamByName(u"data"), s.SourceDate);
        if (s.Batch.isEmpty())
            slice.ParamByName(u"partia").SetNull(ftWideString);
        else
            slice.ParamByName(u"partia").SetAsString(s.Batch);
        SetDateOrNull(slice.ParamByName(u"data_waznosci"), s.Expiry);
        slice.ParamByName(u"cena").SetAsBCD(s.Price);
        slice.ParamByName(u"ilosc").SetAsBCD(s.Quantity);
        slice.ParamByName(u"kolejnosc").SetAsInteger(s.Sequence);
        slice.ExecSQL();
    }

    TDbQuery use(FConnection,
                 QStringLiteral("INSERT INTO magazyn_rozchod_partii (id_towar, id_pozycja, id_pozycja_przychodu, "
                                "id_magazyn, partia, data_waznosci, ilosc, cena, brak) VALUES (:id_towar, :id_pozycja, "
                                ":id_pozycja_przychodu, :id_magazyn, :partia, :data_waznosci, :ilosc, :cena, :brak)"));
    for (const TFifoAllocation& a : result.Allocations) {
        use.ParamByName(u"id_towar").SetAsInteger(productId);
        use.ParamByName(u"id_pozycja").SetAsInteger(a.LineId);
        use.ParamByName(u"id_pozycja_przychodu").SetAsInteger(a.SourceLineId);
        use.ParamByName(u"id_magazyn").SetAsInteger(a.WarehouseId);
        if (a.Batch.isEmpty())
            use.ParamByName(u"partia").SetNull(ftWideString);
        else
            use.ParamByName(u"partia").SetAsString(a.Batch);
        SetDateOrNull(use.ParamByName(u"data_waznosci"), a.Expiry);
        use.ParamByName(u"ilosc").SetAsBCD(a.Quantity);
        use.ParamByName(u"cena").SetAsBCD(a.Price);
        use.ParamByName(u"brak").SetAsSmallInt(a.Shortage ? 1 : 0);
        use.ExecSQL();
    }
}

} // namespace vendaro
