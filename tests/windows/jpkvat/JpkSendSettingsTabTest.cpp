// The "Wysyłka JPK" tab of the tax settings window on a real database: the
// tab after "VAT", the texts before anything is saved, a refused and an
// accepted revenue, the certificate that is not on this computer kept on
// save, a revenue of an earlier year not shown, and the read-only tab.
#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "windows/jpkvat/JpkSendSettingsPanel.h"
#include "windows/jpkvat/JpkSendSettingsTab.h"
#include "windows/taxsettings/TaxSettingsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

// gtest finds PrintTo by argument-dependent lookup, so the overload has to stand in the namespace
// of QString, which these macros open when Qt is built with one. Failed comparisons then print
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The leading space belongs to the text, because the sentence is appended to the rest of the
// information label.
const char* const kNotStored = " Dane wysyłki nie są jeszcze zapisane - „Wyślij” użyje danych autoryzujących.";

// Each test opens the real tax settings window through Open and works on the panel inside it,
// while Stored reads the database behind the window's back. Comparing the two shows whether a
// save, or a refused save, really had its effect.
class JpkSendSettingsTabTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        RegisterOwnersModule();
        // The provider gets this one factory, so the window's tabs do not depend on what other
        // areas register. TearDown clears it again, as the provider is shared by the whole
        // process.
        FillProvider<TaxSettingsTabsProvider>(
            std::make_shared<TTaxSettingsTabFactories>(TTaxSettingsTabFactories{&MakeJpkSendSettingsTab}));
        Clock::SetFixed(QDateTime(QDate(2026, 4, 20), QTime(10, 15)));
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        // The company is saved before any window opens, because the send settings are stored and
        // looked up under Company.Id.
        Repo->Companies().Save(Company);
        User.Login = U("anna");
    }
    void TearDown() override
    {
        // The repository goes before the database it points to, which is a member and outlives
        // TearDown. The clock is released so that later tests do not inherit the fixed time.
        ClearProvider<TaxSettingsTabsProvider>();
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    // Certificates and the current day are handed over before Initialize, which fills the controls
    // from them. Panel points into the returned form, so it is usable only while the caller keeps
    // that form, and each further call redirects it. A null repository opens the window read-only.
    std::unique_ptr<TfrmTaxSettings> Open(TTaxSettingsRepository* repository, const QDate& today,
                                          const TKsefCertificateList& certificates = {})
    {
        auto form = std::make_unique<TfrmTaxSettings>();
        Panel = JpkSendSettingsPanelOf(*form);
        EXPECT_NE(Panel, nullptr);
        Panel->SetCertificates(certificates);
        form->SetToday(today);
        form->Initialize(repository, Company, User);
        return form;
    }
    // A new repository is built for each call, so the result comes from the database and not from
    // anything the panel remembers.
    TJpkSendSettings Stored()
    {
        return TJpkSendSettingsRepository(&Db.Connection()).Get(Company.Id);
    }

    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TCompany Company;
    TUser User;
    TJpkSendSettingsPanel* Panel = nullptr;
};

TEST_F(JpkSendSettingsTabTest, TheTabFollowsVatAndSavesTheRevenue)
{
    auto form = Open(Repo.get(), QDate(2026, 4, 20));
    QTabWidget* tabs = form->TabsWidget();
    EXPECT_EQ(tabs->tabText(2), U("Wysyłka JPK"));
    EXPECT_EQ(tabs->tabText(1), U("VAT"));
    // The tab is chosen before the window is shown so that the snapshot captures it.
    tabs->setCurrentIndex(2);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("jpk-send-tab"));

    EXPECT_EQ(Panel->MethodCombo()->currentText(), U("Dane autoryzujące (kwota przychodu)"));
    EXPECT_EQ(Panel->MethodCombo()->count(), 3);
    EXPECT_TRUE(Panel->ItemShown(Panel->RevenueItem()));
    EXPECT_FALSE(Panel->ItemShown(Panel->CertificateItem()));
    EXPECT_FALSE(Panel->ItemShown(Panel->EnvironmentItem()));
    // The year asked for is the current one minus two: a window opened in April 2026 wants the
    // 2024 return.
    EXPECT_EQ(Panel->RevenueCaption()->text(), U("Przychód z zeznania za 2024 r.:"));
    EXPECT_TRUE(Panel->InfoLabel()->text().startsWith(
        U("Dane dla przycisku „Wyślij” na liście plików JPK_VAT (Ewidencja VAT i JPK_VAT, zakładka „Pliki JPK_VAT”). "
          "Dane autoryzujące: NIP, imię, nazwisko i data urodzenia z danych firmy oraz kwota przychodu z zeznania za "
          "2024 r. - pole puste i brak kwoty w danych początkowych firmy: 0 zł.")));
    EXPECT_TRUE(Panel->InfoLabel()->text().endsWith(U(kNotStored)));
    EXPECT_TRUE(Panel->SaveButton()->isEnabled());

    // A negative number, a word and a dot used as a thousands separator are all refused. Nothing
    // may be stored after any of them, so the record is checked inside the loop.
    for (const char* wrong : {"-5", "abc", "1.234,56"}) {
        Panel->RevenueEdit()->setText(U(wrong));
        EXPECT_FALSE(Panel->Save()) << wrong;
        EXPECT_EQ(form->StatusText(), U("Podaj kwotę przychodu z zeznania (liczba nieujemna) albo zostaw pole puste."));
        EXPECT_TRUE(form->StatusIsError());
        EXPECT_FALSE(Stored().Stored);
    }
    Panel->RevenueEdit()->setText(U("1 234,56"));
    // The accepted amount goes through the button's click, while the refused ones called Save
    // directly, so both routes are covered.
    Panel->SaveButton()->click();
    EXPECT_EQ(form->StatusText(), U("Zapisano dane wysyłki JPK_VAT: Dane autoryzujące (kwota przychodu)."));
    EXPECT_FALSE(form->StatusIsError());
    const TJpkSendSettings stored = Stored();
    EXPECT_TRUE(stored.Stored);
    // The year is stored next to the amount, which later lets the panel tell whether the amount
    // still belongs to the return it asks for.
    EXPECT_EQ(stored.RevenueYear, 2024);
    EXPECT_EQ(stored.Revenue, Money::Parse(u"1234.56"));
    EXPECT_EQ(stored.ModifiedBy, U("anna"));
    EXPECT_TRUE(Panel->InfoLabel()->text().contains(U("z zeznania za 2024 r.. Zapisano ")))
        << Panel->InfoLabel()->text().toStdString();
    EXPECT_TRUE(Panel->InfoLabel()->text().endsWith(U(" (anna).")));
    EXPECT_EQ(Panel->RevenueEdit()->text(), U("1 234,56"));
}

TEST_F(JpkSendSettingsTabTest, AMissingCertificateIsKeptAndTheMethodShowsItsItems)
{
    TJpkSendSettings s = TJpkSendSettings::Defaults(Company.Id);
    s.AuthMethod = jamQualifiedSignature;
    // This thumbprint is missing from the list given to Open below, as if the certificate were
    // installed on another computer.
    s.CertificateThumbprint = U("DEADBEEF");
    {
        TJpkSendSettingsRepository repository(&Db.Connection());
        repository.CreateSchema();
        repository.Save(s, U("anna"));
    }
    TKsefCertificateInfo other;
    other.Thumbprint = U("0011AA");
    other.DisplayName = U("Anna Nowak");
    auto form = Open(Repo.get(), QDate(2026, 4, 20), {other});
    EXPECT_TRUE(Panel->ItemShown(Panel->CertificateItem()));
    EXPECT_FALSE(Panel->ItemShown(Panel->RevenueItem()));
    // One entry is the available certificate at index 0, the other a placeholder for the saved
    // one, which is selected.
    ASSERT_EQ(Panel->CertificateCombo()->count(), 2);
    EXPECT_EQ(Panel->CertificateCombo()->currentText(), U("Zapisany certyfikat (niedostępny na tym komputerze)"));
    EXPECT_TRUE(Panel->InfoLabel()->text().contains(U("Podpis kwalifikowany certyfikatem z folderu certyfikatów programu")));
    // Saving with the placeholder selected must write the old thumbprint back. Otherwise a save on
    // another computer would lose the user's choice.
    ASSERT_TRUE(Panel->Save());
    EXPECT_EQ(Stored().CertificateThumbprint, U("DEADBEEF"));
    Panel->CertificateCombo()->setCurrentIndex(0);
    ASSERT_TRUE(Panel->Save());
    EXPECT_EQ(Stored().CertificateThumbprint, U("0011AA"));

    // The third method signs outside the program, so it needs neither a certificate nor a revenue
    // and both items disappear.
    Panel->MethodCombo()->setCurrentIndex(2);
    EXPECT_FALSE(Panel->ItemShown(Panel->CertificateItem()));
    EXPECT_FALSE(Panel->ItemShown(Panel->RevenueItem()));
    EXPECT_TRUE(Panel->InfoLabel()->text().contains(
        U("Podpis poza programem: „Wyślij” zapisze metadane do podpisu - podpisz je (np. na gov.pl podpisem "
          "zaufanym) i wskaż podpisany plik bez zamykania okna JPK_VAT.")));
}

TEST_F(JpkSendSettingsTabTest, ARevenueOfAnEarlierYearIsNotShown)
{
    TJpkSendSettings s = TJpkSendSettings::Defaults(Company.Id);
    s.RevenueYear = 2024;
    s.Revenue = Money::FromInt(5000);
    {
        TJpkSendSettingsRepository repository(&Db.Connection());
        repository.CreateSchema();
        repository.Save(s, U("anna"));
    }
    // In February 2027 the panel asks for 2025, and the stored amount is for 2024, so the field
    // stays empty instead of offering an outdated figure.
    auto form = Open(Repo.get(), QDate(2027, 2, 1));
    EXPECT_EQ(Panel->RevenueEdit()->text(), QString());
    EXPECT_EQ(Panel->RevenueCaption()->text(), U("Przychód z zeznania za 2025 r.:"));
    form.reset();
    // On the last day of 2026 the year asked for is still 2024, so the stored amount comes back.
    // The switch happens at the turn of the calendar year.
    form = Open(Repo.get(), QDate(2026, 12, 31));
    EXPECT_EQ(Panel->RevenueEdit()->text(), U("5 000,00"));
    // Saving with the editor emptied stores no revenue.
    Panel->RevenueEdit()->clear();
    ASSERT_TRUE(Panel->Save());
    // Year 0 marks a record without a revenue, so an emptied field differs from an amount of 0 for
    // a given year.
    EXPECT_EQ(Stored().RevenueYear, 0);
}

TEST_F(JpkSendSettingsTabTest, WithoutTheStoreTheTabIsReadOnly)
{
    auto form = Open(nullptr, QDate(2026, 4, 20));
    form->TabsWidget()->setCurrentIndex(2);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("jpk-send-tab-readonly"));
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget* editor : {static_cast<QWidget*>(Panel->MethodCombo()), static_cast<QWidget*>(Panel->RevenueEdit()),
                            static_cast<QWidget*>(Panel->CertificateCombo()), static_cast<QWidget*>(Panel->SaveButton())})
        EXPECT_FALSE(editor->isEnabled());
    EXPECT_TRUE(Panel->InfoLabel()->text().endsWith(U(kNotStored)));
    // The call bypasses the disabled button, so the panel has to refuse by itself and give the
    // reason.
    EXPECT_FALSE(Panel->Save());
    EXPECT_EQ(form->StatusText(), U("Brak możliwości zmiany danych wysyłki - wymagane prawo zmian ustawień."));
    EXPECT_TRUE(form->StatusIsError());
}

} // namespace
} // namespace vendaro::test
