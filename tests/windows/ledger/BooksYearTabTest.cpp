// The tab "Rodzaj ewidencji" of the tax settings window over the ledger's own
// store of the kind of records per year on a real SQLite file, reached the
// way the command reaches it: through the provider the ledger area fills.
#include "base/Clock.h"
#include "core/Providers.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/model/LedgerSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/main/AppAreas.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/taxsettings/TaxSettingsArea.h"
#include "windows/taxsettings/TaxSettingsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class BooksYearTabTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        TCompanyRepository companies(Db.Connection());
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        companies.Save(Company);
        TAppAreas areas;
        RegisterLedgerArea(areas);
    }

    TTempDatabase Db;
    TCompany Company;
};

TEST_F(BooksYearTabTest, TheLedgersStoreShowsAndKeepsTheYearsKind)
{
    const TTaxSettingsBooksFactory& factory = Provider<TaxSettingsBooksProvider>();
    ASSERT_TRUE(bool(factory));
    const std::shared_ptr<IJdgBooksYearRepository> years = factory(Db.Connection());
    ASSERT_TRUE(years);
    // Entries of 2025 in the KPiR.
    EnsureLedgerTables(Db.Connection());
    for (int i = 0; i < 3; ++i) {
        TDbQuery q(Db.Connection(), U("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia) "
                                      "VALUES (:f, 1, 2025, 3, :d)"));
        q.ParamByName(u"f").SetAsInteger(Company.Id);
        q.ParamByName(u"d").SetAsDate(QDate(2025, 3, 1));
        q.ExecSQL();
    }

    TTaxSettingsBooks books;
    books.Years = years.get();
    books.Facts.Provider = Db.Connection().ProviderName();
    TUser user;
    user.Login = U("jnowak");
    TfrmTaxSettings form;
    form.SetToday(QDate(2026, 5, 12));
    form.Initialize(nullptr, Company, user);
    form.InitializeBooks(books);
    EXPECT_TRUE(form.RecordsTabVisible());
    EXPECT_EQ(form.RecordsView()->model()->index(1, 3).data().toString(), U("3")); // 2025
    // On SQLite the books are not offered; the reason says why.
    form.RecordsKindCombo()->setCurrentIndex(jrkBooks);
    EXPECT_TRUE(form.RecordsInfoLabel()->text().contains(U("(SQLite)")));
    EXPECT_FALSE(form.SaveKindButton()->isEnabled());
    // The same kind with notes: nothing is stored.
    form.RecordsKindCombo()->setCurrentIndex(jrkTaxForms);
    form.RecordsNotesEdit()->setText(U("bez zmian"));
    EXPECT_TRUE(form.SaveRecordsKind());
    EXPECT_TRUE(years->GetYears(Company.Id).isEmpty());
    form.TabsWidget()->setCurrentIndex(form.TabsWidget()->count() - 1);
    form.show();
    SaveSnapshot(&form, U("tax-settings-records-kind"));
}

} // namespace
} // namespace vendaro::test
