// The KPiR window on a real SQLite file posted by the ledger engine: the
// period lists, both column sets, the state and summary lines, posting,
// manual entries, closing and reopening months, the partners' combo and the
// years without a known kind of records.
#include "base/Clock.h"
#include "ledger/LedgerDocuments.h"
#include "ledger/repository/LedgerRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/LedgerForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

class LedgerFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Ledger = TLedgerRepository::Create(&Db.Connection());
        Ledger->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Company = Ledger->LoadCompany(CompanyId);
        Admin.Login = U("admin");
        Admin.IsAdmin = true;
        Clerk.Login = U("jnowak");
    }
    void TearDown() override
    {
        Ledger.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    std::unique_ptr<TfrmLedger> Open(const TUser& user, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmLedger>(nullptr, Ledger.get(), Company, user, canEdit, true);
        // The editor saves what it is given, as the entry editor would after OK.
        form->EntryEditor = [this](TLedgerEntry& entry) {
            if (Edit)
                Edit(entry);
            Ledger->SaveEntry(entry, U("jnowak"));
            return true;
        };
        form->MessageProc = [this](const QString& text) { Messages << text; };
        return form;
    }
    QString Cell(TfrmLedger& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }
    QString Header(TfrmLedger& form, int column)
    {
        return TAppGridTable::Find(form.View())->Column(column)->Caption();
    }
    int AddManual(const QDate& day, const char* number, const char* other)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, day);
        e.DocumentNo = U(number);
        e.Description = U("Czynsz");
        e.ContractorName = U("Najem");
        e.ContractorAddress = U(" Kraków ");
        e.OtherCosts = M(other);
        Ledger->SaveEntry(e, U("jnowak"));
        return e.Id;
    }

    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Ledger;
    TCompany Company;
    int CompanyId = 0;
    TUser Admin;
    TUser Clerk;
    QStringList Messages;
    std::function<void(TLedgerEntry&)> Edit;
};

TEST_F(LedgerFormTest, OpensThePreviousMonthWithTheBooksColumnsAndPostsIt)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    TLedgerDocuments docs(Db.Connection(), CompanyId);
    docs.AddSale("FV 7/2026", QDate(2026, 4, 14));
    auto form = Open(Admin);
    EXPECT_EQ(form->Year(), 2026);
    EXPECT_EQ(form->Month(), 4);
    EXPECT_EQ(form->YearCombo()->count(), 8);
    EXPECT_EQ(form->YearCombo()->itemText(0), U("2020"));
    EXPECT_EQ(form->MonthCombo()->itemText(3), U("04 - kwiecień"));
    EXPECT_EQ(form->TitleText(), U("Podatkowa księga przychodów i rozchodów"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95)"));
    EXPECT_EQ(form->ColumnsKind(), 1);
    EXPECT_EQ(Header(*form, 3), U("3-4 Nr KSeF / dowodu"));
    EXPECT_EQ(Header(*form, 15), U("18 B+R"));
    EXPECT_EQ(Header(*form, 17), U("Źródło"));
    EXPECT_EQ(form->StateText(), U("kwiecień 2026 - miesiąc otwarty; zapisy do 20.05.2026."));
    EXPECT_TRUE(form->Entries().isEmpty());

    ASSERT_TRUE(form->PostMonth()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Zaksięgowano kwiecień 2026: nowe 1, odświeżone 0, usunięte 0."));
    ASSERT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(form->SelectedIndex(), 0);
    EXPECT_EQ(Cell(*form, 0, 3), U("FV 7/2026"));
    EXPECT_EQ(Cell(*form, 0, 4), U("PL5260250995"));
    EXPECT_EQ(Cell(*form, 0, 6), U("1 000,00"));
    EXPECT_EQ(Cell(*form, 0, 7), QString()); // no other revenue: an empty cell
    EXPECT_EQ(Cell(*form, 0, 8), U("1 000,00"));
    EXPECT_EQ(form->SummaryText(), U("Zapisów: 1. Okres: przychód 1 000,00 zł, zakupy (12+13) 0,00 zł, wydatki (16) "
                                     "0,00 zł. Od początku roku: przychód 1 000,00 zł, zakupy 0,00 zł, wydatki 0,00 zł."));
    // A posted entry is not deleted from the window.
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->DeleteEntry(0));
    EXPECT_TRUE(form->StatusText().startsWith(U("Zapis pochodzi z dokumentu (")));
    EXPECT_TRUE(form->StatusIsError());
}

TEST_F(LedgerFormTest, ClosedMonthsAndTheWholeYear)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    for (int m = 1; m <= 3; ++m)
        Ledger->ClosePeriod(CompanyId, 2026, m, U("jnowak"));
    auto form = Open(Clerk);
    form->SetPeriod(2026, 3, true);
    EXPECT_EQ(form->StateText(), U("Rok 2026 - zamknięte miesiące: 3 z 12."));
    for (QPushButton* b : {form->PostButton(), form->AddEntryButton(), form->CloseMonthButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(form->AddEntry());
    EXPECT_EQ(form->StatusText(), U("Wybierz miesiąc zapisu."));

    form->SetPeriod(2026, 3, false);
    EXPECT_EQ(form->StateText(), U("marzec 2026 - miesiąc zamknięty."));
    EXPECT_FALSE(form->AddEntry());
    EXPECT_EQ(form->StatusText(), U("Miesiąc jest zamknięty - zapis może dodać administrator po otwarciu miesiąca."));
    EXPECT_FALSE(form->ReopenMonth(U("korekta")));
    EXPECT_EQ(form->StatusText(), U("Zamknięty miesiąc może otworzyć tylko administrator, podając powód."));
    EXPECT_FALSE(form->ReasonEdit()->isVisibleTo(form.get()));

    auto admin = Open(Admin);
    admin->SetPeriod(2026, 2, false);
    EXPECT_TRUE(admin->ReasonEdit()->isVisibleTo(admin.get()));
    EXPECT_TRUE(admin->ReopenButton()->isEnabled());
    EXPECT_FALSE(admin->ReopenMonth(QString()));
    EXPECT_EQ(admin->StatusText(), U("Podaj powód otwarcia zamkniętego miesiąca."));
    EXPECT_TRUE(admin->ReopenMonth(U("korekta faktury")));
    EXPECT_EQ(admin->StatusText(), U("Otwarto miesięcy: 2."));
    EXPECT_EQ(admin->StateText(), U("luty 2026 - miesiąc otwarty; zapisy do 20.03.2026 (termin minął)."));
    admin->SetPeriod(2026, 3, false);
    EXPECT_FALSE(admin->CloseMonth());
    EXPECT_TRUE(admin->StatusText().startsWith(U("Najpierw zamknij 02/2026")));
    admin->SetPeriod(2026, 2, false);
    EXPECT_TRUE(admin->CloseMonth());
    EXPECT_EQ(admin->StatusText(), U("Zamknięto luty 2026."));
    EXPECT_EQ(admin->StateText(), U("luty 2026 - miesiąc zamknięty."));
}

TEST_F(LedgerFormTest, ManualEntriesAreAddedOnTheMonthsLastDayAndDeleted)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    const int rent = AddManual(QDate(2026, 3, 5), "R 1", "500");
    auto form = Open(Clerk);
    form->SetPeriod(2026, 3, false);
    ASSERT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(Cell(*form, 0, 4), U("Najem Kraków"));
    Edit = [](TLedgerEntry& e) {
        EXPECT_EQ(e.EventDate, QDate(2026, 3, 31));
        e.DocumentNo = U("R 2");
        e.Description = U("Prąd");
        e.OtherCosts = M("120");
    };
    ASSERT_TRUE(form->AddEntry()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Dodano zapis nr 2."));
    ASSERT_EQ(form->Entries().size(), 2);
    EXPECT_EQ(form->Entries()[form->SelectedIndex()].DocumentNo, U("R 2")) << "the new entry is selected";
    EXPECT_TRUE(form->SummaryText().contains(U("wydatki (16) 620,00 zł")));

    const int index = LedgerEntryIndexOfId(form->Entries(), rent);
    EXPECT_TRUE(form->DeleteEntry(index));
    EXPECT_EQ(form->StatusText(), U("Usunięto zapis R 1."));
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_EQ(form->Entries().size(), 1);

    auto viewer = Open(Clerk, false);
    viewer->SetPeriod(2026, 3, false);
    EXPECT_FALSE(viewer->DeleteButton()->isEnabled());
    EXPECT_FALSE(viewer->AddEntry());
    EXPECT_FALSE(viewer->PostMonth());
}

TEST_F(LedgerFormTest, YearsWithoutAKindAndTheRevenueRecordColumns)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2025);
    auto form = Open(Admin);
    EXPECT_FALSE(form->HasKind());
    EXPECT_EQ(form->ColumnsKind(), 0);
    EXPECT_EQ(form->StateText(), U("Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę "
                                   "opodatkowania w kartotece właścicieli."));
    EXPECT_TRUE(form->SummaryText().isEmpty());
    EXPECT_FALSE(form->PostMonth());
    EXPECT_FALSE(form->IncomeButton()->isEnabled());

    // 2026 by lump sum: the revenue record's columns, built once for the kind.
    TOwner owner = Ledger->Owners().GetOwners(CompanyId).first();
    TPitSettings s = NewPitSettings(CompanyId, owner.Id, 2026);
    s.TaxForm = tfLumpSum;
    s.LumpSumRate = M("8.5");
    s.FirstRevenueDate = QDate(2026, 1, 2);
    Ledger->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
    form->RefreshEntries();
    EXPECT_TRUE(form->HasKind());
    EXPECT_EQ(form->Kind(), lkRevenueRecord);
    EXPECT_EQ(form->ColumnsKind(), 2);
    EXPECT_EQ(form->TitleText(), U("Ewidencja przychodów"));
    EXPECT_EQ(Header(*form, 2), U("Data wpisu"));
    EXPECT_EQ(Header(*form, 6), U("17%"));
    EXPECT_EQ(Header(*form, 12), U("8,5%"));
    EXPECT_EQ(Header(*form, 16), U("Ogółem"));
    EXPECT_FALSE(form->IncomeButton()->isEnabled());
    const TAppGridColumn* before = TAppGridTable::Find(form->View())->Column(6);
    form->SetPeriod(2026, 2, false);
    EXPECT_EQ(TAppGridTable::Find(form->View())->Column(6), before) << "the same kind keeps its columns";
    // A new revenue entry of a past month: its entry date is not before today.
    Edit = [](TLedgerEntry& e) {
        EXPECT_EQ(e.EventDate, QDate(2026, 2, 28));
        EXPECT_EQ(e.EntryDate, QDate(2026, 5, 12));
        e.DocumentNo = U("P 1");
        AddRateAmount(e.Rates, M("8.5"), M("300"));
    };
    ASSERT_TRUE(form->AddEntry()) << form->StatusText().toStdString();
    EXPECT_EQ(Cell(*form, 0, 12), U("300,00"));
    EXPECT_EQ(Cell(*form, 0, 6), QString());
    EXPECT_EQ(Cell(*form, 0, 16), U("300,00"));
    form->show();
    SaveSnapshot(form.get(), U("kpir-revenue-record"));
    EXPECT_EQ(form->SummaryText(), U("Zapisów: 1. Przychód w okresie: 300,00 zł; od początku roku: 300,00 zł."));
}

TEST_F(LedgerFormTest, ManualDepreciationByNumberDescriptionOrAmount)
{
    const struct {
        const char* Number;
        const char* Description;
        const char* Costs;
        bool HasRecords;
        bool Expected;
    } cases[] = {
        {"AM/03", "", "0", true, true},      {"AM1", "", "0", true, true},
        {"AM 2026", "", "0", true, true},    {"am", "", "0", true, true},
        {"AMAZON", "", "0", true, false},    {"X 1", "Amortyzacja marca", "0", true, true},
        {"X 1", "", "410", true, true},      {"X 1", "", "400", true, false},
        {"AM/03", "", "0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2026, 3, 31));
        e.DocumentNo = U(c.Number);
        e.Description = U(c.Description);
        e.OtherCosts = M(c.Costs);
        EXPECT_EQ(TfrmLedger::IsManualDepreciation(e, c.HasRecords, M("410")), c.Expected);
    }
    TLedgerEntry posted = NewLedgerEntry(1, lkBook, QDate(2026, 3, 31));
    posted.DocumentNo = U("AM/03");
    posted.Source = lsDepreciation;
    EXPECT_FALSE(TfrmLedger::IsManualDepreciation(posted, true, M("0")));
}

TEST_F(LedgerFormTest, PartnersComboWithTwoOwners)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    auto single = Open(Admin);
    EXPECT_FALSE(single->PartnerModeCombo()->isVisibleTo(single.get()));
    TOwner first = Ledger->Owners().GetOwners(CompanyId).first();
    first.Share = M("50");
    Ledger->Owners().Save(first);
    TOwner second = TOwner::Make(CompanyId, M("50"));
    second.FirstName = U("Anna");
    second.LastName = U("Nowak");
    Ledger->Owners().Save(second);
    auto form = Open(Admin);
    EXPECT_TRUE(form->PartnerModeCombo()->isVisibleTo(form.get()));
    EXPECT_EQ(form->PartnerModeCombo()->currentIndex(), 0);
    EXPECT_TRUE(form->SetPartnerMode(pcmCompanyBook));
    EXPECT_EQ(Ledger->PartnerContributionMode(CompanyId), pcmCompanyBook);
    EXPECT_EQ(form->PartnerModeCombo()->currentIndex(), 1);
    EXPECT_TRUE(form->StatusText().startsWith(U("Składki ZUS wspólników: w KPiR spółki, przypisane do wspólnika.")));
    auto viewer = Open(Admin, false);
    EXPECT_FALSE(viewer->PartnerModeCombo()->isEnabled());
    EXPECT_FALSE(viewer->SetPartnerMode(pcmPartner));
}

TEST_F(LedgerFormTest, YearDependentButtonsRunTheirWindowsForTheChosenYear)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kosztow = %1 WHERE rok = 2025")
                                   .arg(CostMethodCode(cmAccrual)));
    auto form = Open(Admin);
    EXPECT_FALSE(form->CostAccrualsButton()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CashInvoicesButton()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->IncomeButton()->isEnabled());
    EXPECT_FALSE(form->JpkButton()->isEnabled());
    QList<int> years;
    form->CostAccrualsEditor = [&years](int year) { years << year; };
    form->show();
    SaveSnapshot(form.get(), U("kpir-book"));
    form->SetPeriod(2025, 12, false);
    ASSERT_TRUE(form->CostAccrualsButton()->isVisibleTo(form.get()));
    form->CostAccrualsButton()->click();
    EXPECT_EQ(years, QList<int>{2025});
}

} // namespace
} // namespace vendaro::test
