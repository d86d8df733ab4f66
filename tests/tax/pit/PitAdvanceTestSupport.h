#pragma once
// The company of the advance tests on a real SQLite file: one owner taxed
// linearly (19 %), whose KPiR holds 10 000,00 zł revenue and 4 000,00 zł costs
// in every month, so each month adds 6 000,00 zł income and 1 140,00 zł tax.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {

class PitAdvanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2027, 2, 10), QTime(9, 0)));
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        TOwner owner = TOwner::Make(CompanyId, M("100"));
        owner.FirstName = U("Anna");
        owner.LastName = U("Nowak");
        Repo->Ledger().Owners().Save(owner);
        OwnerId = owner.Id;
        SaveSettings(tfLinear, apMonthly);
    }
    void TearDown() override { Clock::Reset(); }

    void SaveSettings(TTaxForm form, TAdvancePeriod period)
    {
        TPitSettings s;
        if (!Repo->Ledger().TaxSettings().FindPit(OwnerId, 2026, s))
            s = NewPitSettings(CompanyId, OwnerId, 2026);
        s.TaxForm = form;
        s.AdvancePeriod = period;
        s.LumpSumRate = form == tfLumpSum ? M("8.5") : Money();
        s.FirstRevenueDate = QDate(2026, 1, 2);
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))),
                                             MakeTaxSettingsUnlock(U("admin"), true, U("Zmiana okresu")));
    }
    // The same revenue and costs in each of the months.
    void AddMonths(int first, int last, const char* revenue = "10000", const char* cost = "4000")
    {
        for (int m = first; m <= last; ++m) {
            TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2026, m, 10));
            e.DocumentNo = U("FV/") + QString::number(++FNumber);
            e.Description = U("Sprzedaż");
            e.SalesRevenue = M(revenue);
            e.OtherCosts = M(cost);
            Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
        }
    }
    TPitAdvanceArray Advances() { return Repo->GetAdvances(OwnerId, 2026); }
    // The stored advance of the month and kind; a failure when there is none.
    TPitAdvance At(int month, bool quarterly = false)
    {
        for (const TPitAdvance& a : Advances())
            if (a.PeriodMonth == month && a.Quarterly == quarterly)
                return a;
        ADD_FAILURE() << "no advance of month " << month << (quarterly ? " (quarterly)" : "");
        return {};
    }
    // "1:m:c 3:q:a": month, kind and state of every stored advance.
    QString Shape()
    {
        QStringList parts;
        for (const TPitAdvance& a : Advances())
            parts << QString::number(a.PeriodMonth) + (a.Quarterly ? U(":q") : U(":m")) +
                         (a.State == pasApproved ? U(":a") : U(":c"));
        return parts.join(u' ');
    }
    // Every column of every row of the table, to show that nothing changed.
    QString TableText()
    {
        TDbQuery q(Db.Connection(), U("SELECT * FROM zaliczka_pit ORDER BY id"));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList fields;
            for (int i = 0; i < q.FieldCount(); ++i)
                fields << (q.Field(i).IsNull() ? U("NULL") : q.Field(i).AsString());
            rows << fields.join(u'|');
        }
        return rows.join(u'\n');
    }
    // Approves the advances of the months in order, as "ksiegowa".
    void ApproveMonths(const QList<int>& months, bool quarterly = false)
    {
        for (const int m : months)
            Repo->Approve(At(m, quarterly).Id, U("ksiegowa"));
    }
    static TTaxSettingsUnlock Admin(const char* reason = "Korekta przychodu")
    {
        return MakeTaxSettingsUnlock(U("admin"), true, U(reason));
    }

    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;

private:
    int FNumber = 0;
};

} // namespace vendaro::test
