// The exchange-rates window driven through its controls over a real rates
// database and a local stand-in for the central bank.
#include "windows/rates/ExchangeRatesForm.h"

#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/rates/NbpClient.h"
#include "masterdata/rates/NbpTestServer.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "../admin/AdminWindowTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Drives the exchange-rates window through its public methods and controls and reads the results
// back from its status text, grid and rate list. The window talks to a service, which stores rates
// in a temporary database and downloads them from a test server. Time comes from the fixture's
// Now, so years, default dates and download ranges are fixed and a test can move the clock. Tests
// store what they need first and then call Open, since the window reads its rates from there;
// questions to the user are recorded and answered with yes.
QDate D(int y, int m, int d) { return QDate(y, m, d); }

class ExchangeRatesFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        RegisterExchangeRateMigrations();
        // The repository borrows the connection and the service borrows the repository, both as
        // plain pointers, so neither may outlive what it points to.
        Repo = std::make_unique<TExchangeRateRepository>(&Db.Connection());
        Repo->CreateSchema();
        Service = std::make_unique<TExchangeRateService>(Repo.get(), std::make_shared<TNbpClient>(Server.BaseUrl()));
        // The clock reads the member on every call, so a new value of Now takes effect at once,
        // even in a window already open.
        Service->SetClock([this] { return Now; });
        Service->SetCurrentUser(QStringLiteral("anna"));
    }

    // Builds the window on the fixture's service and shows it. With canEdit false it opens for
    // browsing only. The caller owns the form and has to let it go before the fixture ends,
    // because the form uses the service and the Confirm callback uses the fixture.
    std::unique_ptr<TfrmExchangeRates> Open(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmExchangeRates>();
        form->Initialize(Service.get(), canEdit);
        // Replaces the question box, which would wait for a click. The recorded texts let a test
        // check both what was asked and that nothing was asked.
        form->Confirm = [this](const QString& question) {
            Questions << question;
            return true;
        };
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Writes a one-currency EUR table straight to the repository, without the service or the
    // server, as if it had been downloaded for that day.
    void StoreNbp(const QDate& day, double rate)
    {
        TNbpTable t;
        t.TableNo = TNbpTestServer::TableNoOf(day);
        t.EffectiveDate = day;
        TExchangeRate r;
        r.CurrencyCode = QStringLiteral("EUR");
        r.Rate = rate;
        t.Rates.push_back(r);
        Repo->SaveNbpTables({t});
    }

    // The order of these members matters: they are destroyed from the bottom up, so the service
    // goes before the repository it points to, and the repository before its database.
    TNbpTestServer Server;
    TTempDatabase Db;
    std::unique_ptr<TExchangeRateRepository> Repo;
    std::unique_ptr<TExchangeRateService> Service;
    QDateTime Now{D(2026, 6, 10), QTime(14, 0)};
    QStringList Questions;
};

} // namespace

TEST_F(ExchangeRatesFormTest, ParsesRatesAsUsersTypeThem)
{
    struct Case {
        const char* Text;
        bool Ok;
        double Value;
    };
    // Comma and dot both work as the decimal mark, and spaces are dropped, the no-break space
    // included: 1, no-break space, 234,56 gives 1234.56. Empty or blank text, letters and a second
    // comma are refused.
    const std::vector<Case> cases = {
        {"4,2512", true, 4.2512},       {"4.2512", true, 4.2512},   {" 1 234,5 ", true, 1234.5},
        {"1\u00A0234,56", true, 1234.56}, {"", false, 0},            {"  ", false, 0},
        {"abc", false, 0},              {"4,25,1", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that the refused cases prove that the parser sets the value to 0 rather
        // than leaving it alone.
        double value = -1;
        EXPECT_EQ(TfrmExchangeRates::TryParseRate(QString::fromUtf8(c.Text), value), c.Ok) << c.Text;
        EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
    }
}

TEST_F(ExchangeRatesFormTest, YearsAndAManualRateOfAnOldYear)
{
    auto form = Open();
    // The clock stands in 2026, and the list runs back ten years: 2026 to 2016 is 11 entries.
    ASSERT_EQ(form->cbYear->count(), 11);
    EXPECT_EQ(form->cbYear->itemText(0), QStringLiteral("2026"));
    EXPECT_EQ(form->cbYear->itemText(10), QStringLiteral("2016"));
    EXPECT_EQ(form->cbCurrency->itemText(0), QStringLiteral("Wszystkie waluty"));
    EXPECT_EQ(form->TitleText(), QStringLiteral("Kursy walut"));

    // 2014 lies outside the offered years and the code is typed in small letters. Saving has to
    // add that one year, making 12 entries without 2015, switch to it and store the code as CHF.
    form->SetManualRate(QStringLiteral("chf"), D(2014, 3, 14), QStringLiteral("3,4567"), QString());
    ASSERT_TRUE(form->SaveManualRate()) << form->StatusText().toStdString();
    EXPECT_EQ(form->cbYear->count(), 12);
    EXPECT_EQ(form->cbYear->currentText(), QStringLiteral("2014"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Zapisano kurs: CHF 3,4567 z 2014-03-14 (kurs wpisany ręcznie)."));
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_EQ(form->Rates().size(), 1u);
    EXPECT_EQ(form->SelectedRateId(), form->Rates()[0].Id);
    EXPECT_EQ(form->Rates()[0].EnteredBy, QStringLiteral("anna"));
    // Index 0 is the entry for all currencies, so CHF is the first real one.
    EXPECT_EQ(form->cbCurrency->findText(QStringLiteral("CHF")), 1);
    // Zero means that no rate is being edited: after a save the panel is empty and ready for a new
    // rate.
    EXPECT_EQ(form->EditId(), 0);
    EXPECT_TRUE(form->edManualCurrency->text().isEmpty());
}

TEST_F(ExchangeRatesFormTest, BadRatesAreNotSaved)
{
    auto form = Open();
    // A null text and a word give the same message; the date is a Tuesday, so only the rate can be
    // at fault.
    for (const QString& text : {QString(), QStringLiteral("cztery")}) {
        form->SetManualRate(QStringLiteral("EUR"), D(2026, 6, 9), text, QString());
        EXPECT_FALSE(form->SaveManualRate());
        EXPECT_EQ(form->StatusText(), QStringLiteral("Podaj kurs waluty jako liczbę, np. 4,2512."));
        EXPECT_TRUE(form->StatusIsError());
    }
    form->SetManualRate(QStringLiteral("EUR"), D(2026, 6, 7), QStringLiteral("4,3"), QString()); // a Sunday
    EXPECT_FALSE(form->SaveManualRate());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("W dniu 2026-06-07 NBP nie publikuje tabel kursów")));
    // Goes to the repository rather than the window, to be sure that none of the three attempts
    // left a row behind.
    EXPECT_EQ(Repo->RateCount(), 0);
}

TEST_F(ExchangeRatesFormTest, DownloadedRatesCannotBeChangedOrDeleted)
{
    StoreNbp(D(2026, 6, 9), 4.25);
    auto form = Open();
    ASSERT_TRUE(form->SelectRate(form->Rates()[0].Id));
    EXPECT_FALSE(form->btnDelete->isEnabled());
    // The methods are called directly, past the disabled button, so the refusal has to come from
    // them as well.
    EXPECT_FALSE(form->EditSelectedRate());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Kursu pobranego z NBP nie można zmieniać."));
    EXPECT_FALSE(form->DeleteSelectedRate());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Kursu pobranego z NBP nie można usunąć."));
    // The refusal comes before the question: nobody is asked to confirm a deletion that cannot
    // happen.
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(GridGetValue(form->tvRates, 0, 2).toString(), QStringLiteral("4,2500"));
    EXPECT_EQ(GridGetValue(form->tvRates, 0, 4).toString(), QStringLiteral("NBP"));
}

TEST_F(ExchangeRatesFormTest, EditingAndDeletingTheRateInThePanel)
{
    TExchangeRate manual;
    manual.CurrencyCode = QStringLiteral("GBP");
    manual.RateDate = D(2026, 6, 9);
    manual.Rate = 5.1;
    Service->SaveManualRate(manual);
    auto form = Open();
    // The save has to write the new id back into manual, as it is used here to find the row.
    ASSERT_TRUE(form->SelectRate(manual.Id));
    ASSERT_TRUE(form->EditSelectedRate());
    EXPECT_EQ(form->EditId(), manual.Id);
    EXPECT_EQ(form->btnSaveRate->text(), QStringLiteral("Zapisz zmianę"));
    EXPECT_EQ(form->edManualRate->text(), QStringLiteral("5,1000"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Zmiana kursu GBP z dnia 09.06.2026."));

    // Deletes the very rate that is open in the panel. The panel must then leave edit mode,
    // otherwise a later save would aim at a row that is gone.
    ASSERT_TRUE(form->DeleteSelectedRate());
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Usunąć kurs GBP 5,1000 z 2026-06-09 (kurs wpisany ręcznie)?")});
    EXPECT_EQ(form->EditId(), 0);
    EXPECT_EQ(form->btnSaveRate->text(), QStringLiteral("Zapisz kurs"));
    EXPECT_TRUE(form->Rates().empty());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Usunięto kurs: GBP 5,1000 z 2026-06-09 (kurs wpisany ręcznie)."));
}

TEST_F(ExchangeRatesFormTest, WithoutTheRightOnlyBrowsingAndLookup)
{
    StoreNbp(D(2026, 6, 9), 4.25);
    auto form = Open(false);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Brak uprawnień do zmian kursów walut - tylko podgląd."));
    EXPECT_FALSE(form->StatusIsError());
    // The element type is spelled out because buttons and edits have different pointer types, from
    // which the compiler could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{form->btnDownload, form->btnDelete, form->edManualCurrency,
                                                      form->edManualRate, form->btnNewRate, form->btnSaveRate})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->btnLookup->isEnabled());
    form->SelectRate(form->Rates()[0].Id);
    // Disabled buttons are not enough: both methods must also refuse when called directly.
    EXPECT_FALSE(form->EditSelectedRate());
    EXPECT_FALSE(form->SaveManualRate());

    // Looking up changes nothing, so it stays open to this user. For 10 June the rate of 9 June is
    // found, and the code may be typed in small letters.
    ASSERT_TRUE(form->LookupPreviousDayRate(QStringLiteral("eur"), D(2026, 6, 10)));
    EXPECT_EQ(form->LookupResultText(),
              QStringLiteral("Kurs dnia poprzedniego dla 10.06.2026: EUR 4,2500 z 2026-06-09 (tabela 160/A/NBP/2026)"));
    EXPECT_FALSE(form->LookupPreviousDayRate(QStringLiteral("EURO"), D(2026, 6, 10)));
    EXPECT_EQ(form->LookupResultText(), QStringLiteral("Nieprawidłowy kod waluty \"EURO\"."));
    EXPECT_TRUE(form->StatusIsError());
}

TEST_F(ExchangeRatesFormTest, NewRateDateIsTheLatestPublicationDay)
{
    // On a Saturday the proposed date goes back to Friday the 12th. On Monday the 8th it is that
    // same day, even at 10 in the morning. The second case reuses the open window, so
    // NewManualRate has to ask the clock again.
    Now = QDateTime(D(2026, 6, 13), QTime(10, 0)); // a Saturday
    auto form = Open();
    EXPECT_EQ(form->edManualDate->Date(), D(2026, 6, 12));
    Now = QDateTime(D(2026, 6, 8), QTime(10, 0)); // a Monday
    form->NewManualRate();
    EXPECT_EQ(form->edManualDate->Date(), D(2026, 6, 8));
}

TEST_F(ExchangeRatesFormTest, DownloadsTheCurrentAndAPastYear)
{
    // From 1 to 9 January 2026 there are five publication days: the 2nd, 5th, 7th, 8th and 9th,
    // once New Year, the weekend and Epiphany are left out. With two currencies per table that
    // makes 10 rates, and the currency list holds both plus the entry for all.
    Now = QDateTime(D(2026, 1, 9), QTime(13, 0));
    auto form = Open();
    ASSERT_TRUE(form->btnDownload->isEnabled());
    ASSERT_TRUE(form->DownloadRates()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Kursy walut NBP: pobrano tabel 5 (2026-01-02 - 2026-01-09), zapisano kursów 10."));
    EXPECT_EQ(form->Rates().size(), 10u);
    EXPECT_EQ(form->cbCurrency->count(), 3);

    // The currency filter narrows the view, not the download: the status counts both currencies,
    // two rates per publication day, while the window lists only the USD half.
    form->SetFilter(2025, QStringLiteral("usd"));
    EXPECT_EQ(form->SelectedCurrency(), QStringLiteral("USD"));
    ASSERT_TRUE(form->DownloadRates());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Kursy walut NBP z roku 2025: zapisano kursów %1.")
                                      .arg(2 * NbpPublicationDays(D(2025, 1, 1), D(2025, 12, 31)).size()));
    EXPECT_EQ(form->Rates().size(), size_t(NbpPublicationDays(D(2025, 1, 1), D(2025, 12, 31)).size()));

    // From here on the server answers every range with error 500. The year moves to 2024, for
    // which nothing has been downloaded yet.
    Server.SetHandler([](const QDate&, const QDate&) { return TNbpTestServer::TAnswer{500, "x"}; });
    form->SetFilter(2024, QString());
    EXPECT_FALSE(form->DownloadRates());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Serwer NBP zwrócił błąd 500")));
}

TEST_F(ExchangeRatesFormTest, SnapshotAtBothScales)
{
    StoreNbp(D(2026, 6, 9), 4.25);
    StoreNbp(D(2026, 6, 8), 4.2612);
    TExchangeRate manual;
    manual.CurrencyCode = QStringLiteral("GBP");
    manual.RateDate = D(2026, 6, 9);
    // More decimals than the four seen in the other tests, to show how a long rate fits the grid
    // and the panel.
    manual.Rate = 5.12345678;
    Service->SaveManualRate(manual);
    for (int scale : {100, 150}) {
        // The scale is set before the form is built. The form of the previous round is already
        // destroyed by then, as it lives only inside the loop body.
        ChangeWindowScale(scale, false);
        auto form = Open();
        form->LookupPreviousDayRate(QStringLiteral("EUR"), D(2026, 6, 10));
        form->SelectRate(manual.Id);
        // Editing works on the selected row, so the selection comes first; the picture then shows
        // the panel filled in and the lookup result together.
        form->EditSelectedRate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->width() <= WorkAreaOf(form.get()).width());
        vendaro::test::SaveSnapshot(form.get(), QStringLiteral("exchange-rates-%1").arg(scale));
    }
    ChangeWindowScale(100, false);
}
