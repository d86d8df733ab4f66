#pragma once
// A KPiR of 2024 and 2025 (one owner on the tax scale) on a fresh SQLite file
// with the sales and purchase tables, today 10 June 2025, and the helpers
// that add purchases, manual entries and close months.
#include "ledger/LedgerDocuments.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "support/FakeLedgerFeeds.h"
#include "support/Raised.h"

namespace vendaro::test {

class TLedgerPurchaseFixture : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        Docs = std::make_unique<TLedgerDocuments>(Db.Connection(), CompanyId);
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        for (int year : {2024, 2025})
            SetPit(OwnerId, year, tfScale);
        Repo->SetToday(QDate(2025, 6, 10));
    }
    void TearDown() override
    {
        Docs.reset();
        TLedgerRepositoryFixture::TearDown();
    }
    // A saved approved purchase as the purchase module loads it.
    TPurchaseInvoice Purchase(const char* number, const QDate& issued)
    {
        return Docs->Purchases->Load(Docs->AddPurchase(number, issued));
    }
    void CashMethod() { Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kasowa = 1")); }
    void CloseUpTo(int year, int month)
    {
        for (int m = 1; m <= month; ++m)
            Repo->ClosePeriod(CompanyId, year, m, U("jnowak"));
    }
    TLedgerEntry Manual(const QDate& day, const char* number)
    {
        TLedgerEntry e = Entry(lkBook, day, number);
        Repo->SaveEntry(e, U("jnowak"));
        return e;
    }
    QString Book(int year)
    {
        return Value(Db.Connection(), U("SELECT group_concat(lp || ':' || numer_dowodu, ' ') FROM (SELECT lp, "
                                        "numer_dowodu FROM ksiega_zapis WHERE rok = %1 ORDER BY lp)")
                                          .arg(year));
    }
    QString Counts(const TLedgerPostResult& r)
    {
        return U("%1/%2/%3/%4").arg(r.Created).arg(r.Updated).arg(r.Removed).arg(r.Unchanged);
    }

    TFakeLedgerFeeds Feeds;
    std::unique_ptr<TLedgerDocuments> Docs;
    int OwnerId = 0;
};

} // namespace vendaro::test
