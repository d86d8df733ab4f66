/*
 * Prepares the common ground for the tests of the advances window and records what the window asks
 * and prints. SetUp stores the company, its owner and the tax settings for 2026; a test then adds
 * ledger months and calls Open, which builds the form on the shared repository. Questions are
 * answered with Answer and collected in Questions, and print documents go to Printed, so no test
 * waits for a user. User and Company are handed over in Open, so a test changes them before that
 * call.
 */
#pragma once
// The advances window on a real SQLite file: a business whose one owner is
// taxed linearly (19 %) with monthly advances, and a KPiR of 10 000,00 zł
// revenue and 4 000,00 zł costs in each month the test asks for. The program
// clock is the day the test sets; the window takes it as "today".
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "windows/pitreturns/PitAdvancesForm.h"

#include <memory>

namespace vendaro::test {

class PitAdvancesWindowTest : public TWindowTest {
protected:
    // The steps build on each other: the schema comes before the first row, the company before its
    // owner, and the owner before the settings that carry both Ids.
    void SetUp() override
    {
        TWindowTest::SetUp();
        SetToday(QDate(2026, 5, 12));
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Repo->Ledger().Companies().FindById(CompanyId, Company);
        TOwner owner = TOwner::Make(CompanyId, M("100"));
        owner.FirstName = U("Anna");
        owner.LastName = U("Nowak");
        owner.Nip = U("5260250995");
        Repo->Ledger().Owners().Save(owner);
        // Copied after saving, so that Owner has the Id under which the database knows it.
        Owner = owner;
        TPitSettings s = NewPitSettings(CompanyId, owner.Id, 2026);
        s.TaxForm = tfLinear;
        s.AdvancePeriod = apMonthly;
        s.FirstRevenueDate = QDate(2026, 1, 2);
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
        User.Clear();
        User.Login = U("ksiegowa");
        User.IsAdmin = false;
    }
    // The form holds a bare pointer to the repository and therefore goes first. The clock is
    // shared by the whole program and must not stay fixed for later tests.
    void TearDown() override
    {
        Form.reset();
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    static void SetToday(const QDate& day) { Clock::SetFixed(QDateTime(day, QTime(9, 0))); }

    void AddMonths(int first, int last)
    {
        // Both ends are included: AddMonths(1, 4) writes four entries, each dated the 10th and
        // saved in its own transaction.
        for (int m = first; m <= last; ++m) {
            TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2026, m, 10));
            e.DocumentNo = U("FV/") + QString::number(m);
            e.Description = U("Sprzedaż");
            e.SalesRevenue = M("10000");
            e.OtherCosts = M("4000");
            Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
        }
    }

    TfrmPitAdvances& Open(bool canEdit = true)
    {
        // The previous window is destroyed by this assignment, so references returned by earlier
        // calls become invalid.
        Form = std::make_unique<TfrmPitAdvances>(nullptr, Repo.get(), Company, User, canEdit);
        Form->ConfirmFunc = [this](const QString& question) {
            Questions << question;
            return Answer;
        };
        Form->PrintProc = [this](const TPrintDocument& document) { Printed << document; };
        return *Form;
    }

    // Focuses the advance of the month.
    void Focus(int month)
    {
        const int index = IndexOfAdvancePeriod(Form->Advances(), month);
        // A failed assertion leaves only this helper, not the calling test, which goes on with the
        // focus unchanged.
        ASSERT_GE(index, 0) << "no advance of month " << month;
        Form->LoadAdvances(Form->Advances()[index].Id);
    }
    int FocusedMonth() const
    {
        const int index = Form->SelectedIndex();
        // 0 stands for "nothing focused" and cannot be mistaken for a month.
        return index < 0 ? 0 : Form->Advances()[index].PeriodMonth;
    }

    // Declared before the repository and the form, so it is destroyed after them even when
    // TearDown did not run.
    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    TCompany Company;
    TOwner Owner;
    TUser User;
    std::unique_ptr<TfrmPitAdvances> Form;
    bool Answer = true;
    QStringList Questions;
    QList<TPrintDocument> Printed;
};

} // namespace vendaro::test
