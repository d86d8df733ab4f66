#pragma once
// A database with the fixed-asset register, its classification, the VAT
// register and one company, for the tests of what the register writes into
// the VAT register (the store's and the windows').
#include "assets/FixedAssetTestSupport.h"
#include "assets/KstCatalogTestSupport.h"
#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "tax/vatregister/VatRegisterRepository.h"

namespace vendaro::test {

class TFixedAssetVatDb {
public:
    TFixedAssetVatDb()
    {
        Clock::SetFixed(QDateTime(QDate(2026, 2, 10), QTime(9, 30)));
        Assets = std::make_unique<TInsertingRepository>(&Conn(), std::make_shared<TNoFixedAssetCompanyData>());
        Assets->CreateSchema();
        Schemas = std::make_unique<TXmlSchemaRepository>(&Conn());
        Schemas->AddMissing(KstFixtureFiles());
        Assets->SetSchemas(Schemas.get());
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
        CompanyId = SaveTestCompany(Conn(), S("Firma testowa"), S("5261040828"));
        Assets->Companies().FindById(CompanyId, Company);
    }
    ~TFixedAssetVatDb() { Clock::SetFixed(QDateTime()); }

    TDbConnection& Conn() { return Db.Connection(); }
    int Count(const char* sql) { return StoredValue(Conn(), S(sql)).toInt(); }

    // A machine used from March 2025 for 100 000,00, not saved.
    TFixedAsset Machine(const char* number, const char* inputVat, const char* deducted)
    {
        TFixedAsset a = TFixedAsset::New(CompanyId, fakTangible, QDate(2025, 3, 10));
        a.InventoryNumber = S(number);
        a.Name = S("Maszyna");
        a.KstSymbol = S("803");
        a.Document = S("FV 1/2025");
        a.InitialValue = M("100000");
        a.Rate = M("20");
        a.InputVat = M(inputVat);
        a.VatDeductionPercent = M(deducted);
        return a;
    }
    // The month's JPK_VAT file accepted: the register refuses changes to it.
    void LockMonth(int year, int month)
    {
        TDbQuery q(Conn(), S("INSERT INTO rejestr_vat_jpk (id_firma, rok, miesiac, wariant, cel, srodowisko, "
                             "nazwa_pliku, plik_xml, skrot_pliku, kod_statusu, numer_referencyjny, data_utworzenia) "
                             "VALUES (:f, :r, :m, 1, 1, 'PROD', 'JPK.xml', '<x/>', 'abc', 200, 'R', "
                             "'2026-02-20 00:00:00.000')"));
        SetParamId(q, u"f", CompanyId);
        SetParamInteger(q, u"r", year);
        SetParamInteger(q, u"m", month);
        q.ExecSQL();
    }

    TTempDatabase Db;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
    std::unique_ptr<TInsertingRepository> Assets;
    std::unique_ptr<TVatRegisterRepository> Register;
    int CompanyId = 0;
    TCompany Company;
};

} // namespace vendaro::test
