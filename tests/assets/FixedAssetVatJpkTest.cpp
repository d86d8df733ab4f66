// The corrections of deducted input VAT of fixed assets, added to the purchase
// register, reach the month's JPK_V7M(3) in K_44 and the file stays valid
// against the official schema: one correction up and one down in one month.
#include "assets/FixedAssetTestSupport.h"
#include "assets/KstCatalogTestSupport.h"
#include "assets/vat/FixedAssetVatBooking.h"
#include "base/Clock.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatProportion.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Service and Assets work on one database, and an entry put into the service's VAT register is
// what Generate reads later. The steps of SetUp build on each other: the company is saved first
// because the tax settings and the cards need its id.
class FixedAssetVatJpk : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2027, 2, 10), QTime(9, 30)));
        RegisterJpkVatSchemas();
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        Company.Kind = ckBusiness;
        Company.Name = S("Usługi Remontowe Jan Kowalski");
        Company.Nip = S("7740001454");
        Company.FirstName = S("Jan");
        Company.LastName = S("Kowalski");
        Company.BirthDate = QDate(1980, 5, 17);
        Company.Email = S("jan.kowalski@poczta.pl");
        Company.ShortName = S("Kowalski");
        TCompanyRepository(Conn()).Save(Company);
        Service = std::make_unique<TJpkVatService>(&Conn());
        Service->CreateSchema();
        Service->SetSchemaCacheDir(Cache.Path());

        TTaxSettingsRepository settings(&Conn());
        settings.CreateSchema();
        TVatSettings vat = NewVatSettings(Company.Id, QDate(2026, 1, 1));
        vat.Period = vpMonthly;
        vat.Status = vpsActive;
        vat.TaxOfficeCode = S("1471");
        settings.SaveVat(vat, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));

        Assets = std::make_unique<TInsertingRepository>(&Conn(), std::make_shared<TNoFixedAssetCompanyData>());
        Assets->CreateSchema();
        Schemas = std::make_unique<TXmlSchemaRepository>(&Conn());
        Schemas->AddMissing(KstFixtureFiles());
        Assets->SetSchemas(Schemas.get());
    }
    // The registered company data and the fixed clock are shared by the whole process, so both are
    // undone here or they would reach later tests. The service goes first, while its company data
    // is still registered.
    void TearDown() override
    {
        Service.reset();
        UnregisterVatCompanyData();
        Clock::SetFixed(QDateTime());
    }
    TDbConnection& Conn() { return Db.Connection(); }

    // A machine bought in March 2026 under the VAT proportion, its input VAT
    // deducted at the preliminary share.
    void SaveMachine(const char* number, const char* deducted)
    {
        TFixedAsset a = TFixedAsset::New(Company.Id, fakTangible, QDate(2026, 3, 10));
        a.InventoryNumber = S(number);
        a.Name = S("Maszyna");
        a.KstSymbol = S("803");
        a.Document = S("FV 1/2026");
        a.InitialValue = M("100000");
        a.Rate = M("20");
        a.InputVat = M("23000");
        // The two cards of the test differ only in this share and their number, so the sign of a
        // correction depends on it.
        a.VatDeductionPercent = M(deducted);
        a.VatProportion = true;
        Assets->Save(a);
    }

    // Declared first and so destroyed last: the repositories and the service are given pointers to
    // its connection.
    TTempDatabase Db;
    TTempDir Cache;
    TCompany Company;
    std::unique_ptr<TJpkVatService> Service;
    std::unique_ptr<TInsertingRepository> Assets;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
};

} // namespace

TEST_F(FixedAssetVatJpk, JanuaryCorrectionsGoIntoK44OfAValidFile)
{
    // 2026: preliminary 60 %, final 75 %. One card deducted at 60 % gains, one
    // deducted at 80 % (a wrong preliminary share) gives VAT back.
    TVatProportionRepository proportions(&Conn());
    proportions.CreateSchema();
    TVatProportion year;
    year.CompanyId = Company.Id;
    year.Year = 2026;
    year.Preliminary = 60;
    year.Final = 75;
    proportions.Save(year, S("anna"));
    SaveMachine("ST/1", "60");
    SaveMachine("ST/2", "80");
    const TFinalProportionFunc finals = [&](int y) { return proportions.FinalFor(Company.Id, y); };

    // Asked for 2027, the list holds the corrections of 2026. With 23 000,00 of input VAT and a
    // fifth per year, the first card gains 15 % / 5 = 690,00 and the second returns 5 % / 5 =
    // 230,00, so the total is 460,00.
    const TVatAdjustmentRows rows =
        ListVatAdjustments(*Assets, &Service->VatRegister(), Company.Id, 2027, finals);
    ASSERT_EQ(rows.size(), 2);
    Money total;
    // Both signs are required below; with two gains the test would not show how a negative K_44
    // gets through the schema.
    bool up = false;
    bool down = false;
    for (const TVatAdjustmentRow& row : rows) {
        EXPECT_EQ(row.Adjustment.PeriodText(), S("01.2027"));
        AddVatAdjustmentEntry(Service->VatRegister(), Company, row.Adjustment);
        total += row.Adjustment.Amount;
        up = up || row.Adjustment.Amount > Money();
        down = down || row.Adjustment.Amount < Money();
    }
    EXPECT_TRUE(up && down);

    // Generated after the entries are in, since the file is built from the register as it stands.
    const TJpkVatSubmission file = Service->Generate(Service->PrepareRequest(Company.Id, 2027, 1), S("anna"));
    EXPECT_EQ(file.SchemaCode, S("JPK_V7M (3)"));
    const TXmlSchemaValidationResult valid = ValidateJpkVatXml(file.Xml, jvMonthly, 2027, 1, &Service->Validator());
    ASSERT_TRUE(valid.IsValid()) << valid.Error.toStdString();
    EXPECT_EQ(valid.Schema.FileName, S("Schemat_JPK_V7M(3)_v1-0E.xsd"));

    // Each correction is an internal purchase document with its K_44, and the
    // declaration carries their sum.
    QStringList kinds;
    Money lines;
    QStringList declared;
    QXmlStreamReader xml(file.Xml);
    // The kind of document and K_44 are collected only inside a purchase row, so the same names
    // elsewhere would not add to them. readElementText stops at the end of the element it read,
    // which leaves the end of the row for the loop to see.
    bool inPurchase = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"ZakupWiersz")
            inPurchase = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"ZakupWiersz")
            inPurchase = true;
        else if (inPurchase && xml.name() == u"DokumentZakupu")
            kinds << xml.readElementText();
        else if (inPurchase && xml.name() == u"K_44")
            lines += Money::Parse(xml.readElementText());
        else if (xml.name() == u"P_44")
            declared << xml.readElementText();
    }
    // A parsing error also ends the loop, so without this check a broken file would look like a
    // short one.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(kinds, QStringList({S("WEW"), S("WEW")}));
    EXPECT_EQ(lines, total);
    ASSERT_EQ(declared.size(), 1);
    // The declaration holds whole zlotys while the rows hold grosze, so the sum is rounded before
    // comparing; 460,00 becomes 460.
    EXPECT_EQ(Money::FromInt(declared.first().toInt()), RoundToZloty(total));
}

} // namespace vendaro::test
