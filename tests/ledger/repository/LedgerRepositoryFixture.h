/*
 * Gives each test its own database, repository and company under a fixed clock, so times and
 * numbers can be compared exactly. SetUp builds them in that order, since the company needs the
 * schema. The helpers then write through the repository: an owner first, then tax settings for
 * that owner's id, then entries for the company.
 */
#pragma once
// A ledger repository on a fresh SQLite file with one business company, the
// clock at 10 January 2025, and the helpers that add owners, their tax forms
// and entries.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

// Derived classes that override SetUp must call this one first, as the helpers need Repo and
// CompanyId.
class TLedgerRepositoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
        Repo = TLedgerRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
    }
    void TearDown() override
    {
        // The repository works on the connection inside Db, so it is released while Db still
        // exists.
        Repo.reset();
        Clock::Reset();
    }

    int AddOwner(const char* last, const QDate& join, const QDate& exit)
    {
        TOwner owner = TOwner::Make(CompanyId, M("25"));
        owner.FirstName = U("Jan");
        owner.LastName = U(last);
        owner.JoinDate = join;
        owner.ExitDate = exit;
        Repo->Owners().Save(owner);
        return owner.Id;
    }
    void SetPit(int ownerId, int year, TTaxForm form, const char* rate = "0")
    {
        TPitSettings s = NewPitSettings(CompanyId, ownerId, year);
        s.TaxForm = form;
        s.LumpSumRate = M(rate);
        s.FirstRevenueDate = QDate(year, 1, 2);
        Repo->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    TLedgerEntry Entry(TLedgerKind kind, const QDate& day, const char* number)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, kind, day);
        e.DocumentNo = U(number);
        e.Description = U("Sprzedaż towarów");
        // The book keeps revenue in columns, the revenue record by rate, so the same 100 goes to a
        // different place.
        if (kind == lkBook)
            e.SalesRevenue = M("100");
        else
            AddRateAmount(e.Rates, M("8.5"), M("100"));
        return e;
    }
    TLedgerEntry Insert(TLedgerEntry e)
    {
        // Calls InsertEntry directly, so the entry is stored without the renumbering that
        // SaveEntry does. The returned copy has its Id.
        Repo->InTransaction([&] { Repo->InsertEntry(e, U("jnowak")); });
        return e;
    }

    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Repo;
    int CompanyId = 0;
};

} // namespace vendaro::test
