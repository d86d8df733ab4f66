/*
 * Gives each test a fresh ledger and product schema over one temporary database, with one company,
 * one owner and the clock held at a fixed moment. SetUp builds these on top of the window test
 * base, and TearDown takes them apart before that base goes. The helpers write through the two
 * repositories, or by plain SQL for products, and put what they create under CompanyId. The stock
 * provider starts empty, so a test that wants stock functions fills it before opening a sheet.
 */
#pragma once
// What the stocktaking window tests share: a KPiR company of 2024 and 2025 on
// a real SQLite file with the product tables beside the ledger's, its owner,
// sheets and lines, KPiR entries, and a stock link the test fills by hand.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "stock/products/ProductRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

class TInventoryWindowsFixture : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        ClearProvider<InventoryStockSourceProvider>();
        // Windows opened without a day of their own take this as today.
        Clock::SetFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        Repo = TLedgerRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        Products = std::make_unique<TProductRepository>(Db.Connection());
        Products->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Company = Repo->Companies().Load(CompanyId);
        OwnerId = AddOwner("Jan", "Kowalski", QDate(), QDate());
        // Both years, as tests date sheets in either.
        for (int year : {2024, 2025})
            SetPit(OwnerId, year);
    }
    void TearDown() override
    {
        // The source from UseProductStock reads Products through this fixture, so the link goes
        // before the repository does.
        ClearProvider<InventoryStockSourceProvider>();
        Products.reset();
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    // A null join or exit date leaves that end open. The returned id is the one Save writes into
    // the owner.
    int AddOwner(const char* first, const char* last, const QDate& join, const QDate& exit)
    {
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = U(first);
        owner.LastName = U(last);
        owner.JoinDate = join;
        owner.ExitDate = exit;
        Repo->Owners().Save(owner);
        return owner.Id;
    }
    void SetPit(int ownerId, int year)
    {
        TPitSettings s = NewPitSettings(CompanyId, ownerId, year);
        s.TaxForm = tfScale;
        s.FirstRevenueDate = QDate(year, 1, 2);
        Repo->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    // A KPiR entry of purchases of goods and incidental costs.
    void AddPurchase(const QDate& day, const char* goods, const char* incidental)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, day);
        // 10 February gives "FZ 10/02", so two purchases of one day share a number.
        e.DocumentNo = U("FZ ") + day.toString(QStringLiteral("dd/MM"));
        e.Description = U("Zakup towarów");
        e.GoodsPurchase = M(goods);
        e.IncidentalCosts = M(incidental);
        Repo->InTransaction([&] { Repo->InsertEntry(e, U("jnowak")); });
    }
    TInventory NewSheet(const QDate& day, TInventoryReason reason = irMonthly)
    {
        TInventory s;
        s.InitNew(CompanyId, day, reason);
        s.CompiledBy = U("Jan Kowalski");
        return s;
    }
    // Takes a copy and returns it as SaveInventory left it, so callers must go on with the result
    // to have its Id.
    TInventory Saved(TInventory s)
    {
        Repo->SaveInventory(s, U("jnowak"));
        return s;
    }
    int AddProduct(const char* code, const char* name, const char* price)
    {
        TDbQuery q(Db.Connection(), QStringLiteral("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, "
                                                   "stawka_vat, cena_zakupu) VALUES (:firma, 1, :kod, :nazwa, 'kg', "
                                                   "'23', :cena)"));
        q.ParamByName(u"firma").SetAsInteger(CompanyId);
        q.ParamByName(u"kod").SetAsString(U(code));
        q.ParamByName(u"nazwa").SetAsString(U(name));
        q.ParamByName(u"cena").SetAsBCD(M(price));
        q.ExecSQL();
        return int(q.LastInsertId());
    }
    void Receive(const QDate& day, int productId, const char* quantity, const char* price)
    {
        TStockDocument d;
        d.InitNew(CompanyId, sdkReceipt, day);
        // Saved before its line, because SaveLine needs the document's id.
        Products->SaveDocument(d, U("jan"));
        TStockLine line = TStockLine::Make(productId, M(quantity), M(price), slrItem);
        Products->SaveLine(d.Id, line, U("jan"));
    }
    // The link as the main window fills it, over this database's products.
    void UseProductStock()
    {
        // The getter looks Products up at each call instead of holding the pointer.
        FillProvider<InventoryStockSourceProvider>(std::make_shared<const TInventoryStockSource>(
            TInventoryStock::MakeSource([this] { return Products.get(); })));
    }
    void UseSource(const TInventoryStockSource& source)
    {
        FillProvider<InventoryStockSourceProvider>(std::make_shared<const TInventoryStockSource>(source));
    }

    // Declared before the repositories, so it is destroyed after them.
    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Repo;
    std::unique_ptr<TProductRepository> Products;
    int CompanyId = 0;
    int OwnerId = 0;
    TCompany Company;
};

} // namespace vendaro::test
