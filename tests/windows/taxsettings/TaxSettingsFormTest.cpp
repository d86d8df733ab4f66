// The "Rozliczenia z urzędem skarbowym" window on a real database: a company
// without versions, the live check, an administrator's locked save, the
// white-list fetch from a local server, and a theme switch that keeps an error.
#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "windows/taxsettings/TaxSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

// gtest finds PrintTo by argument-dependent lookup, so it has to live in the same namespace as
// QString. The Qt macros open that namespace when Qt itself was built inside one. With it a failed
// comparison prints readable quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
// The expected texts hold Polish letters, so literals are decoded as UTF-8 explicitly.
QString U(const char* text) { return QString::fromUtf8(text); }

// Each test gets a fresh repository with one saved company. StoreVat puts VAT versions into the
// database beforehand, and Open then builds the window over the same repository. The window keeps
// working through that repository, so a form must be gone before TearDown; the tests hold it in a
// local pointer that ends with the test body.
class TaxSettingsFormTest : public TWindowTest {
protected:
    // The order matters: the schema is created before the company is written, and the company is
    // saved before any test uses Company.Id as the key of its VAT versions.
    void SetUp() override
    {
        TWindowTest::SetUp();
        RegisterOwnersModule(); // the built-in code list of tax offices
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        Repo->Companies().Save(Company);
    }
    // The repository was built on the connection of Db, so it is released here, while Db still
    // exists.
    void TearDown() override
    {
        Repo.reset();
        TWindowTest::TearDown();
    }

    // Saves a version as if on the morning its validity began, with the clock and the save context
    // set to the same moment. A January version can therefore still be stored although its
    // deadline has passed by the day the test plays on. The clock is reset at the end, so a test
    // that needs a fixed time must set it after its last StoreVat call.
    void StoreVat(const QDate& from)
    {
        Clock::SetFixed(QDateTime(from, QTime(9, 0)));
        TVatSettings v = NewVatSettings(Company.Id, from);
        v.TaxOfficeCode = U("1471");
        Repo->SaveVat(v, NewTaxContext(QDateTime(from, QTime(9, 0))));
        Clock::Reset();
    }

    // Today is handed over before Initialize because the version shown first and the proposed
    // start date both depend on it. The user differs by login and by the administrator flag, and
    // the login is what an unlocked save records.
    std::unique_ptr<TfrmTaxSettings> Open(bool admin, const QDate& today)
    {
        TUser user;
        user.Login = admin ? U("admin") : U("jnowak");
        user.IsAdmin = admin;
        auto form = std::make_unique<TfrmTaxSettings>();
        form->SetToday(today);
        form->Initialize(Repo.get(), Company, user);
        return form;
    }

    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TCompany Company;
};

TEST_F(TaxSettingsFormTest, ACompanyWithoutVersionsStartsANewOne)
{
    auto form = Open(false, D(2025, 3, 17));
    EXPECT_EQ(form->VatHistory().size(), 0);
    EXPECT_EQ(form->Vat().Id, 0);
    // With no earlier version the new one starts in the current month: 17 March gives 1 March.
    EXPECT_EQ(form->ValidFromEdit()->Date(), D(2025, 3, 1));
    EXPECT_EQ(form->StatusCombo()->currentIndex(), 0);
    EXPECT_EQ(form->PeriodCombo()->currentIndex(), 0);
    EXPECT_TRUE(form->VatInfoLabel()->text().startsWith(U("Nowa wersja - niezapisana. ")));
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->UnlockReasonEdit()->isVisibleTo(form.get()));
    EXPECT_EQ(form->TabsWidget()->count(), 3);
    EXPECT_FALSE(form->RecordsTabVisible()); // no year records given
    EXPECT_TRUE(form->FetchButton()->isHidden());
    // Without an office the check already says what the save will refuse.
    EXPECT_EQ(form->VatInfoLabel()->text(),
              U("Nowa wersja - niezapisana. Podaj kod urzędu skarbowego - jest wymagany w pliku JPK_V7 (KodUrzedu)."));
    EXPECT_TRUE(form->VatInfoIsError());

    form->CashMethodCheck()->setChecked(true);
    EXPECT_EQ(form->PeriodCombo()->currentIndex(), 1);
    // The cash method has just moved the period to index 1. Status index 2 then locks both
    // controls, so neither can be changed while it is chosen.
    form->StatusCombo()->setCurrentIndex(2);
    EXPECT_FALSE(form->PeriodCombo()->isEnabled());
    EXPECT_FALSE(form->CashMethodCheck()->isEnabled());
}

TEST_F(TaxSettingsFormTest, OpensOnTheVersionInForceAndStartsTheNextMonth)
{
    StoreVat(D(2025, 1, 1));
    StoreVat(D(2025, 7, 1));
    auto form = Open(false, D(2025, 9, 10));
    EXPECT_EQ(form->Vat().ValidFrom, D(2025, 7, 1));
    // Versions are listed oldest first. On 10 September the July version, index 1, is the latest
    // that has already started.
    EXPECT_EQ(form->SelectedVatIndex(), 1);
    EXPECT_TRUE(form->DeleteButton()->isEnabled());
    form->NewButton()->click();
    EXPECT_EQ(form->Vat().Id, 0);
    // When versions exist the next one is proposed for the following month, so 10 September gives
    // 1 October. The tax office is carried over from the version shown.
    EXPECT_EQ(form->ValidFromEdit()->Date(), D(2025, 10, 1));
    EXPECT_EQ(form->TaxOfficeCombo()->currentText().left(4), U("1471"));
    EXPECT_EQ(form->StatusText(), U("Nowa wersja ustawień VAT - uzupełnij dane i zapisz."));
}

TEST_F(TaxSettingsFormTest, ALockedSaveAsksAnAdministratorForAReason)
{
    StoreVat(D(2025, 1, 1));
    StoreVat(D(2025, 4, 1));
    // Set after both StoreVat calls, since each of them resets the clock. On 1 June the April
    // version is in force, so the January one has to be selected by hand below.
    Clock::SetFixed(QDateTime(D(2025, 6, 1), QTime(10, 0)));
    const QString lock = U("Okres od 01.01.2025 jest już rozliczony - ustawień VAT nie można zmienić wstecz. Termin "
                           "minął 25.02.2025 - zmianę może odblokować administrator, podając powód.");

    auto clerk = Open(false, D(2025, 6, 1));
    clerk->SelectVat(0);
    // A real change is needed to meet the lock. The live check reports it as an error before the
    // save is even tried.
    clerk->RegistrationEdit()->SetDate(D(2020, 5, 4));
    EXPECT_TRUE(clerk->VatInfoIsError());
    EXPECT_FALSE(clerk->SaveVat());
    EXPECT_EQ(clerk->StatusText(), lock);

    auto admin = Open(true, D(2025, 6, 1));
    admin->SelectVat(0);
    admin->RegistrationEdit()->SetDate(D(2020, 5, 4));
    admin->show();
    EXPECT_FALSE(admin->SaveVat());
    // An administrator without a reason is refused like the clerk, but the message goes on to ask
    // for one.
    EXPECT_EQ(admin->StatusText(), lock + U(" Wpisz powód odblokowania i zapisz ponownie."));
    EXPECT_TRUE(admin->StatusIsError());
    admin->TabsWidget()->setCurrentIndex(1);
    SaveSnapshot(admin.get(), QStringLiteral("tax-settings-locked"));
    EXPECT_LE(admin->width(), 900); // the long message does not widen the window

    // A theme switch keeps the error (an earlier build turned it green).
    SetAppThemeMode(tmDark, false);
    // Lets the style and palette events of the switch arrive before the colour is read.
    ProcessPendingEvents();
    EXPECT_TRUE(admin->StatusIsError());
    // The flag alone could stay right while the label kept a stale colour, so the painted colour
    // is compared too.
    EXPECT_EQ(admin->StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
    // The theme belongs to the whole application, so it is put back for the tests that follow.
    SetAppThemeMode(tmLight, false);
    ProcessPendingEvents();

    // The spaces around the reason are deliberate: the stored text further down has none.
    admin->UnlockReasonEdit()->setText(U("  korekta rejestracji  "));
    EXPECT_TRUE(admin->SaveVat());
    EXPECT_EQ(admin->StatusText(), U("Zapisano ustawienia VAT od 01.01.2025."));
    // An emptied field means the next locked save needs a reason of its own.
    EXPECT_TRUE(admin->UnlockReasonEdit()->text().isEmpty());
    TVatSettings stored;
    ASSERT_TRUE(Repo->FindVatAt(Company.Id, D(2025, 1, 1), stored));
    EXPECT_EQ(stored.UnlockedBy, U("admin"));
    EXPECT_EQ(stored.UnlockReason, U("korekta rejestracji"));
    EXPECT_EQ(stored.VatRegistrationDate, D(2020, 5, 4));
    Clock::Reset();
}

TEST_F(TaxSettingsFormTest, TheWhiteListFillsStatusAndRegistration)
{
    // The server answers one path and gives 404 for the rest, so a lookup with a wrong number
    // fails the test. The reply mixes two date orders, year first for the registration and day
    // first for the request time, and the status line must show both as day.month.year.
    THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/api/search/nip/5260250995")
            response.set_content(R"({"result":{"subject":{"name":"KOWALSKI","nip":"5260250995",
                "statusVat":"Czynny","registrationLegalDate":"2019-05-20"},
                "requestId":"r-1","requestDateTime":"10-03-2025 10:15:30"}})",
                                 "application/json");
        else
            response.status = 404;
    });
    // Declared before the form, which keeps a pointer to it, so it outlives the form.
    TOnlineRegistryService registry(nullptr, std::make_shared<TVatWhiteListClient>(server.Url(QString())), nullptr);
    auto form = Open(false, D(2025, 3, 10));
    form->SetRegistry(&registry);
    EXPECT_FALSE(form->FetchButton()->isHidden());
    // Starts from another status, so index 0 after the fetch comes from the reply and not from the
    // default.
    form->StatusCombo()->setCurrentIndex(2);
    EXPECT_TRUE(form->FetchFromVatList());
    EXPECT_EQ(form->StatusCombo()->currentIndex(), 0);
    EXPECT_EQ(form->RegistrationEdit()->Date(), D(2019, 5, 20));
    EXPECT_EQ(form->StatusText().toStdString(),
              U("Wykaz podatników VAT (stan na 10.03.2025, zapytanie r-1): czynny podatnik VAT, rejestracja VAT 20.05.2019 - "
                "uzupełniono. Sprawdź dane i zapisz („Zapisz VAT”).").toStdString());
    EXPECT_EQ(form->VatHistory().size(), 0); // nothing saved
}

TEST_F(TaxSettingsFormTest, AnExemptionAlreadyChosenIsKept)
{
    TVatWhiteListEntry entry;
    entry.Found = true;
    entry.Status = vlsExempt;
    entry.Nip = U("5260250995");
    entry.RegistrationLegalDate = D(2019, 5, 20);
    // The function is static and works on plain records, so neither a window nor a stored company
    // is needed.
    TVatSettings v = NewVatSettings(1, D(2025, 1, 1));
    v.Status = vpsExemptObjective;
    QString message;
    EXPECT_TRUE(TfrmTaxSettings::ApplyVatListEntry(v, entry, message));
    // The list says exempt without telling which kind, so the more exact choice already made wins.
    // The message still ends with the request to choose the kind.
    EXPECT_EQ(v.Status, vpsExemptObjective);
    EXPECT_TRUE(message.endsWith(U(" Wybierz rodzaj zwolnienia (podmiotowe / przedmiotowe).")));

    TVatWhiteListEntry removed;
    removed.Nip = U("5260250995");
    removed.RemovalDate = D(2024, 2, 1);
    removed.CheckDate = D(2025, 3, 10);
    TVatSettings unchanged = NewVatSettings(1, D(2025, 1, 1));
    // Found is left unset and a removal date is given. The result is false, and the message names
    // the date of removal.
    EXPECT_FALSE(TfrmTaxSettings::ApplyVatListEntry(unchanged, removed, message));
    EXPECT_EQ(message, U("Wykaz podatników VAT (stan na 10.03.2025): firmy o NIP 526-025-09-95 nie ma w wykazie jako "
                         "podatnika VAT (wykreślona 01.02.2024) - dane bez zmian."));
}

} // namespace
} // namespace vendaro::test
