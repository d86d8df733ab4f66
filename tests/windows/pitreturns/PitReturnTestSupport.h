#pragma once
// The annual return windows on a real SQLite file: a business of two partners
// (Anna Nowak, linear tax, with her card filled in; Piotr Wiśniewski at the
// scale, without a birth date), a KPiR of the year 2026, the returns' store, a
// schema store with STAND-IN form schemas (the official XSDs are not in the
// program's tree) and the fake e-Declarations gateway on 127.0.0.1. The
// program clock is 10 February 2027.
#include "base/Clock.h"
#include "core/db/Database.h"
#include "core/users/AppFunctionCatalogue.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnServiceTestSupport.h"
#include "ui/main/AppSession.h"

#include <memory>

namespace vendaro::test {

class PitReturnWindowFixture : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        SetToday(QDate(2027, 2, 10));
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Repo->Ledger().Companies().FindById(CompanyId, Company);

        TOwner anna = TOwner::Make(CompanyId, M("50"));
        anna.FirstName = U("Anna");
        anna.LastName = U("Nowak");
        anna.Nip = U("5260250995");
        anna.BirthDate = QDate(1980, 5, 17);
        anna.TaxOfficeCode = U("1206");
        anna.AddressLine1 = QString::fromUtf8("ul. Długa 5/12");
        anna.AddressLine2 = QString::fromUtf8("31-147 Kraków");
        Repo->Ledger().Owners().Save(anna);
        Anna = anna;
        TOwner piotr = TOwner::Make(CompanyId, M("50"));
        piotr.FirstName = U("Piotr");
        piotr.LastName = QString::fromUtf8("Wiśniewski");
        piotr.Nip = U("5261040828");
        Repo->Ledger().Owners().Save(piotr);
        Piotr = piotr;
        Settings(anna.Id, tfLinear);
        Settings(piotr.Id, tfScale);
    }
    void TearDown() override
    {
        ClearModuleSchemaSlots();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    static void SetToday(const QDate& day) { Clock::SetFixed(QDateTime(day, QTime(9, 0))); }

    void Settings(int ownerId, TTaxForm form)
    {
        TPitSettings s = NewPitSettings(CompanyId, ownerId, 2026);
        s.TaxForm = form;
        s.AdvancePeriod = apMonthly;
        s.FirstRevenueDate = QDate(2026, 1, 2);
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))),
                                             MakeTaxSettingsUnlock(U("admin"), true, U("Ustawienia")));
    }
    // The same revenue and costs in each of the months of 2026.
    void AddMonths(int first, int last, const char* revenue = "10000", const char* cost = "4000")
    {
        for (int m = first; m <= last; ++m) {
            TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2026, m, 10));
            e.DocumentNo = U("FV/") + QString::number(++FNumber);
            e.Description = QString::fromUtf8("Sprzedaż");
            e.SalesRevenue = M(revenue);
            e.OtherCosts = M(cost);
            Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
        }
    }
    // The schemas and the gateway the returns' services need.
    void AddSchemas(const TXmlSchemaFiles& files)
    {
        Schemas = std::make_unique<TStandInSchemas>(Db.Connection(), files, Dir.File(U("xsd")));
        Fake = std::make_unique<TFakeEDeclarationGateway>(kSigSchema);
        Transport = std::make_shared<TFakeAddressTransport>(Fake->Url());
    }

    TTempDir Dir;
    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    TCompany Company;
    TOwner Anna;
    TOwner Piotr;
    std::unique_ptr<TStandInSchemas> Schemas;
    std::unique_ptr<TFakeEDeclarationGateway> Fake;
    std::shared_ptr<TFakeAddressTransport> Transport;
    int FNumber = 0;
};

// The main window's session for the commands: the test's database file, the
// company, and a user who is no administrator and holds only the rights the
// test gives on PIT_ADVANCES (whose send level the program's catalogue names).
class TReturnCommandSession {
public:
    class THost : public TTestMainHost {
    public:
        bool HasCompany() const override { return Company.Id != 0; }
    };

    bool Bind(const QString& databaseFile, const TCompany& company)
    {
        RegisterAppFunctionCatalogue();
        TDbConnectionParams params;
        params.Name = QStringLiteral("Test");
        params.Provider = QStringLiteral("SQLite");
        params.Database = databaseFile;
        Session.Database = std::make_unique<TdmDatabase>();
        if (!Session.Database->Connect(params))
            return false;
        Host.BoundSession = &Session;
        Host.Company = company;
        Host.User.Id = 2;
        Host.User.Login = QStringLiteral("ksiegowa");
        Host.User.IsActive = true;
        Host.User.IsAdmin = false;
        return true;
    }
    ~TReturnCommandSession()
    {
        Session.FreeServices();
        Session.Database.reset();
    }
    void Rights(const TUserPermissions& rights)
    {
        Host.User.Permissions.SetPermissions(QStringLiteral("PIT_ADVANCES"), rights);
    }

    THost Host;
    TAppSession Session;
};

} // namespace vendaro::test
