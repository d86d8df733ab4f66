// The de minimis register, its aid editor and the applicant editor over a
// real database: the three-year total against the limit, the window of each
// aid, the walk over the one-off cards, the buttons and the printouts.
#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetTestSupport.h"
#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/print/PrintReport.h"
#include "windows/assets/DeMinimisForm.h"
#include "windows/assets/DeMinimisWindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {

namespace {

// Other aid of the register: `pln` złoty at `rate` złoty per euro.
TDeMinimisAid OtherAid(int companyId, const QDate& granted, const char* pln, double rate,
                       TDeMinimisSource source = dmsOther, TDeMinimisState state = dmtConfirmed)
{
    // The aid keeps Id 0, so it counts as not yet stored until a test saves it. Its euro value is
    // pln divided by rate: "40000" at 4 gives 10 000 euro, which is why the tests use a rate of 4
    // and round amounts.
    TDeMinimisAid aid;
    aid.CompanyId = companyId;
    aid.Source = source;
    aid.State = state;
    aid.GrantDate = granted;
    aid.Grantor = S("Powiatowy Urząd Pracy w Radomiu");
    aid.AssetName = S("Dotacja na szkolenia");
    aid.ValuePln = M(pln);
    aid.EuroRate = rate;
    // Only an estimated aid goes without a certificate number. A cancelled one therefore carries
    // PUP/12/2025, and the register's reminder about notifying the office depends on that number.
    aid.CertificateNo = state == dmtEstimated ? QString() : S("PUP/12/2025");
    return aid;
}

// Reads the Active colour group explicitly, so the result doesn't depend on whether the window
// under test has focus.
QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::Active, QPalette::WindowText); }

// The colour the limit line must take when the limit is exceeded, and must not take otherwise.
const QColor kDarkRed(192, 0, 0);

// Common fixture for the register and both editors. Every callback the register would answer with
// a dialog or a printer is replaced by a lambda that records the call in the fields below, so a
// test can check what was asked, edited or printed. The lambdas capture this, so a form must not
// be used after its test ends.
class DeMinimisWindows : public TDeMinimisWindowTest {
protected:
    void SetUp() override
    {
        TDeMinimisWindowTest::SetUp();
        FCompanyId = SaveTestCompany(FDb.Connection(), S("Firma testowa"), S("5261040828"));
        TCompanyRepository companies(FDb.Connection());
        companies.FindById(FCompanyId, FCompany);
        // The owner's names are set only on this copy and not saved back to the company table.
        // They are what the default applicant data turn into the authorised person "Jan Kowalski".
        FCompany.FirstName = S("Jan");
        FCompany.LastName = S("Kowalski");
    }

    // Takes the aid by value, so the Id given by Save lands in the copy and is handed back as the
    // result. The caller's aid still has Id 0; a test that needs it to match the stored row must
    // assign the result to it.
    int Store(TDeMinimisAid aid)
    {
        FRepository->Save(aid, S("admin"));
        return aid.Id;
    }
    // The register with its questions, editors and printing recorded.
    std::unique_ptr<TfrmDeMinimis> Register(bool canEdit = true, TFixedAssetRepository* assets = nullptr)
    {
        // With assets left null the form has no card store: its one-off button is hidden and its
        // candidate list is empty.
        auto form = std::make_unique<TfrmDeMinimis>(nullptr, FRepository.get(), assets, FCompany, S("admin"), canEdit);
        // Returning false means the user cancelled, so by default nothing is stored. Tests that
        // need a saved aid set their own editor, which must call Save itself before it returns
        // true.
        form->SetEditor([this](TDeMinimisAid& aid) {
            Edited << aid;
            return false;
        });
        // Returning true accepts the applicant data unchanged, so printing goes on. The count
        // shows whether the editor was opened at all.
        form->SetApplicantEditor([this](TDeMinimisApplicant&) {
            ++ApplicantEdits;
            return true;
        });
        form->SetConfirm([this](const QString& text) {
            Questions << text;
            return true;
        });
        // NextAnswer is read when the question is put, not when the form is built, so a test may
        // change it after calling Register.
        form->SetNextAssetConfirm([this](const QString& text) {
            Questions << text;
            return NextAnswer;
        });
        form->SetPrintProc([this](const TPrintDocument& d) { Printed << d; });
        return form;
    }
    // The limit line is counted from the list passed in aids, so the other aids need not be in the
    // database. Leaving out euroRate passes an empty function, which the editor treats as having
    // no source of rates and disables the rate button.
    std::unique_ptr<TfrmDeMinimisAid> Editor(const TDeMinimisAid& aid, const TDeMinimisAids& aids,
                                             const TEuroRateFunc& euroRate = {})
    {
        return std::make_unique<TfrmDeMinimisAid>(nullptr, FRepository.get(), aid, aids, S("admin"), euroRate,
                                                  TFixedAssets());
    }
    // Prepares the report without a printer and returns its text, so a printout can be checked by
    // the words it contains.
    static QString Text(const TPrintDocument& document)
    {
        TPrintReport report;
        report.Prepare(document);
        return report.PreparedText();
    }

    int FCompanyId = 0;
    TCompany FCompany;
    QList<TDeMinimisAid> Edited;
    QStringList Questions;
    QList<TPrintDocument> Printed;
    int ApplicantEdits = 0;
    bool NextAnswer = true;
};

} // namespace

TEST(DeMinimisFormat, EuroAmounts)
{
    // Thousands are separated, the decimal mark is a comma and there are two decimals: 1234567.891
    // becomes 1 234 567,89. The case of -0.01 matters because the whole part is zero and the minus
    // sign must still be shown.
    EXPECT_EQ(FormatEuro(kDeMinimisLimitEur), S("300 000,00"));
    EXPECT_EQ(kDeMinimisLimitEur, Money::FromInt(300000));
    EXPECT_EQ(FormatEuro(M("1234567.891")), S("1 234 567,89"));
    EXPECT_EQ(FormatEuro(M("-0.01")), S("-0,01"));
    EXPECT_EQ(FormatEuro(Money()), S("0,00"));
}

TEST_F(DeMinimisWindows, AnEmptyRegisterHasTheWholeLimitAndOnlyItsRegisterButton)
{
    auto form = Register();
    EXPECT_EQ(form->windowTitle(), S("Rejestr pomocy de minimis"));
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa"));
    EXPECT_TRUE(form->Aids().isEmpty());
    EXPECT_EQ(form->UsedEur(), Money());
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_EQ(form->SummaryText(),
              S("Pomoc de minimis w okresie 3 lat (do dziś): 0,00 euro z 300 000,00 euro - pozostało 300 000,00 euro. "
                "Pomoc anulowana (np. zwrot środka trwałego) i pomoc inna niż de minimis nie liczą się do limitu."));
    EXPECT_TRUE(form->RegisterButton()->isEnabled());
    EXPECT_TRUE(form->AddOtherButton()->isEnabled());
    for (QPushButton* b : {form->EditButton(), form->DeleteButton(), form->RequestButton(), form->InformationButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Without an asset store the one-off button is not there at all.
    EXPECT_TRUE(form->FromAssetsButton()->isHidden());
    EXPECT_TRUE(form->Candidates().isEmpty());
    // The register prints even with no rows, while a request needs a selected aid: PrintRequest
    // returns false and explains why in the status line.
    form->PrintRegister();
    ASSERT_EQ(Printed.size(), 1);
    EXPECT_FALSE(form->PrintRequest());
    EXPECT_EQ(form->StatusText(), S("Zaznacz pomoc na liście."));
    EXPECT_TRUE(form->StatusIsError());
    SaveSnapshot(form.get(), S("deminimis_register_empty"));
}

TEST_F(DeMinimisWindows, TheSummaryCountsTheThreeYearsAndTheToDoList)
{
    // 40 000 zł at 4 = 10 000 euro inside; cancelled, non-de minimis and too old ones do not count.
    const int inside = Store(OtherAid(FCompanyId, QDate(2025, 5, 5), "40000", 4));
    Store(OtherAid(FCompanyId, QDate(2025, 6, 5), "80000", 4, dmsOther, dmtCancelled));
    Store(OtherAid(FCompanyId, QDate(2025, 7, 5), "80000", 4, dmsNonDeMinimis));
    // Exactly 36 months before 10.03.2026, the day these tests run on, so it is the latest grant
    // day that already falls outside the window.
    Store(OtherAid(FCompanyId, QDate(2023, 3, 10), "80000", 4));
    // Estimated for more than 30 days: a certificate to ask for.
    const int waiting = Store(OtherAid(FCompanyId, QDate(2026, 1, 20), "4000", 4, dmsOther, dmtEstimated));

    auto form = Register();
    ASSERT_EQ(form->Aids().size(), 5);
    // 10 000 euro from the first aid plus 1 000 from the estimated one. Each of the three left out
    // is worth 20 000 euro, so counting one by mistake would show at once.
    EXPECT_EQ(form->UsedEur(), Money::FromInt(11000));
    EXPECT_EQ(form->SelectedIndex(), 0); // the newest grant day first
    EXPECT_EQ(form->Aids()[0].Id, waiting);
    // The to-do list has two entries: the cancelled aid, because its certificate has already been
    // issued, and the estimated one, because it still has none. The confirmed aids, whether inside
    // or outside the window, ask for nothing.
    EXPECT_EQ(form->SummaryText(),
              S("Pomoc de minimis w okresie 3 lat (do dziś): 11 000,00 euro z 300 000,00 euro - pozostało 289 000,00 "
                "euro. Pomoc anulowana (np. zwrot środka trwałego) i pomoc inna niż de minimis nie liczą się do "
                "limitu.\r\nDo zrobienia:\r\n- Dotacja na szkolenia - pomoc anulowana (np. zwrot środka trwałego), a "
                "urząd wydał zaświadczenie nr PUP/12/2025 - powiadom urząd o korekcie\r\n- Dotacja na szkolenia "
                "(udzielona 20.01.2026, ok. 4 000,00 zł) - wniosek o zaświadczenie do urzędu skarbowego"));
    // Column 6 holds the euro value as a Money, not as formatted text: 4000 / 4 = 1000 for the
    // newest aid in row 0.
    EXPECT_EQ(GridGetValue(form->View(), 0, 6).value<Money>(), Money::FromInt(1000));

    EXPECT_TRUE(form->SelectAid(inside));
    EXPECT_EQ(form->Aids()[form->SelectedIndex()].Id, inside);
    // An unknown Id returns false and leaves the selection where it was. The reload below relies
    // on that, as it must find the aid selected two steps earlier.
    EXPECT_FALSE(form->SelectAid(99999));
    form->LoadAids(0); // keeps the focused row
    EXPECT_EQ(form->Aids()[form->SelectedIndex()].Id, inside);
    SaveSnapshot(form.get(), S("deminimis_register"));
}

TEST_F(DeMinimisWindows, TheLimitIsExceededOnlyAboveThreeHundredThousandEuro)
{
    // 1 196 000 zł at 4 = 299 000 euro already used.
    const TDeMinimisAids aids{OtherAid(FCompanyId, QDate(2025, 1, 10), "1196000", 4)};
    TDeMinimisAid aid = OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 4);
    struct TCase {
        const char* Pln;
        const char* Total;
        bool Exceeded;
    };
    // Each amount is divided by 4 and added to 299 000: 4000 gives exactly 300 000 and is still
    // allowed, 4000.04 gives 1 000.01 and goes over by one cent, 3999.96 gives 999.99 and stays
    // below. The comparison with the limit must therefore be strict.
    const std::vector<TCase> cases = {
        {"4000", "300 000,00", false}, {"4000.04", "300 000,01", true}, {"3999.96", "299 999,99", false}};
    for (const TCase& c : cases) {
        aid.ValuePln = M(c.Pln);
        // A new editor for every case, because the limit line is checked as it stands right after
        // opening, with no field touched.
        auto form = Editor(aid, aids);
        QString expected = S("Pomoc w okresie 3 lat do 01.03.2026 (z tą pozycją): %1 euro z 300 000,00 euro limitu.")
                               .arg(S(c.Total));
        if (c.Exceeded)
            expected += S(" PRZEKROCZONY LIMIT - pomoc w tej wysokości nie przysługuje.");
        EXPECT_EQ(form->LimitInfo()->text(), expected) << c.Pln;
        // Colour and text are checked separately, since a warning could be worded right and still
        // be drawn in the normal colour.
        EXPECT_EQ(TextColour(form->LimitInfo()) == kDarkRed, c.Exceeded) << c.Pln;
        if (!c.Exceeded) {
            EXPECT_EQ(TextColour(form->LimitInfo()), ThemeTextColor()) << c.Pln;
        }
    }
}

TEST_F(DeMinimisWindows, EachAidHasItsOwnThirtySixMonths)
{
    // The other aid is 1 000 euro; the edited one 100 euro granted 10.03.2026.
    const TDeMinimisAid aid = OtherAid(FCompanyId, QDate(2026, 3, 10), "400", 4);
    struct TCase {
        QDate Other;
        const char* Total;
    };
    // The window reaches back from the edited aid's own grant day and includes that day, but not
    // the day exactly 36 months earlier. An aid inside it gives 1 000 + 100 = 1 100 euro; outside
    // it only the edited 100 remain.
    const std::vector<TCase> cases = {
        {QDate(2023, 3, 10), "100,00"},   // exactly 36 months before: outside
        {QDate(2023, 3, 11), "1 100,00"}, // a day later: inside
        {QDate(2026, 3, 10), "1 100,00"}, // the same day
        {QDate(2026, 3, 11), "100,00"},   // after the grant day
    };
    for (const TCase& c : cases) {
        auto form = Editor(aid, {OtherAid(FCompanyId, c.Other, "4000", 4)});
        EXPECT_TRUE(form->LimitInfo()->text().contains(S("(z tą pozycją): %1 euro").arg(S(c.Total))))
            << c.Other.toString().toStdString() << ": " << form->LimitInfo()->text().toStdString();
    }
}

TEST_F(DeMinimisWindows, AnEditedAidCountsOnceWithItsNewValue)
{
    TDeMinimisAid stored = OtherAid(FCompanyId, QDate(2026, 2, 2), "40000", 4); // 10 000 euro
    // The Id is what lets the editor recognise its own row in the list. Without it the stored 10
    // 000 euro would be added to the edited value and the total would read 22 000 instead of 12
    // 000.
    stored.Id = Store(stored);
    const TDeMinimisAid other = OtherAid(FCompanyId, QDate(2025, 2, 2), "8000", 4); // 2 000 euro
    auto form = Editor(stored, {stored, other});
    EXPECT_TRUE(form->LimitInfo()->text().contains(S("(z tą pozycją): 12 000,00 euro")));
    form->ValuePlnEdit()->setText(S("48000"));
    // In Qt setText does not emit editingFinished, so the signal is sent by hand to make the
    // editor take over the value as it would when the user leaves the field. The new total is
    // 48000 / 4 = 12 000 plus the other 2 000.
    emit form->ValuePlnEdit()->editingFinished();
    EXPECT_EQ(form->Aid().ValuePln, M("48000"));
    EXPECT_TRUE(form->LimitInfo()->text().contains(S("(z tą pozycją): 14 000,00 euro")))
        << form->LimitInfo()->text().toStdString();
    EXPECT_EQ(form->EuroInfo()->text(), S("Wartość pomocy: 12 000,00 euro."));
}

TEST_F(DeMinimisWindows, CancelledAndOtherThanDeMinimisAidNeverCount)
{
    // Only the first aid counts, with 2 000 euro. The other two are worth 20 000 each and are left
    // out, one for its state and one for its source.
    const TDeMinimisAids aids{OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4),
                              OtherAid(FCompanyId, QDate(2025, 7, 1), "80000", 4, dmsOther, dmtCancelled),
                              OtherAid(FCompanyId, QDate(2025, 8, 1), "80000", 4, dmsNonDeMinimis)};
    // The edited aid is cancelled as well, so its own 1 000 euro stay out of the total and only
    // the 2 000 of the first aid remain.
    auto cancelled = Editor(OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 4, dmsOther, dmtCancelled), aids);
    EXPECT_TRUE(cancelled->LimitInfo()->text().contains(S("(z tą pozycją): 2 000,00 euro")))
        << cancelled->LimitInfo()->text().toStdString();
    // A cancelled aid with a certificate: the office may be marked as told.
    EXPECT_TRUE(cancelled->OfficeNotifiedCheck()->isEnabled());
    // No editingFinished is sent here: the check box has to follow the certificate field as soon
    // as its text changes. Without a certificate there is nothing to notify the office about.
    cancelled->CertificateNoEdit()->clear();
    EXPECT_FALSE(cancelled->OfficeNotifiedCheck()->isEnabled());

    auto other = Editor(OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 4, dmsNonDeMinimis), aids);
    EXPECT_EQ(other->KindCombo()->currentIndex(), 1);
    EXPECT_EQ(other->KindCombo()->itemText(1), S("Pomoc inna niż de minimis (te same koszty)"));
    const QString fixed = S("Pomoc inna niż de minimis - nie liczy się do limitu 300 000 euro; w formularzu "
                            "informacji - część D (pomoc na te same koszty: ten sam środek trwały).");
    EXPECT_EQ(other->LimitInfo()->text(), fixed);
    // Being outside the limit is not a warning, so the line must have the same colour as the
    // neutral euro line.
    EXPECT_EQ(TextColour(other->LimitInfo()), TextColour(other->EuroInfo()));
    // Switching the kind back makes it count.
    other->KindCombo()->setCurrentIndex(0);
    EXPECT_EQ(other->Aid().Source, dmsOther);
    EXPECT_TRUE(other->LimitInfo()->text().contains(S("(z tą pozycją): 3 000,00 euro")));
}

TEST_F(DeMinimisWindows, WithoutAEuroRateTheValueIsZeroAndTheRateIsAskedFor)
{
    const TDeMinimisAids aids{OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4)};
    // A rate of 0 means unknown. The aid's value is then taken as zero instead of being divided,
    // so the total shows only the 2 000 euro of the other aid.
    auto form = Editor(OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 0), aids);
    EXPECT_EQ(form->EuroInfo()->text(), S("Wartość w euro - podaj kurs euro z dnia udzielenia pomocy."));
    EXPECT_TRUE(form->LimitInfo()->text().contains(S("(z tą pozycją): 2 000,00 euro")));
    EXPECT_FALSE(form->RateButton()->isEnabled()); // no rate function
    EXPECT_FALSE(form->FetchEuroRate());

    // With a rate function that knows no rate of the day.
    auto asking = Editor(OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 0), aids, [](const QDate&) { return 0.0; });
    EXPECT_TRUE(asking->RateButton()->isEnabled());
    EXPECT_FALSE(asking->FetchEuroRate());
    EXPECT_EQ(asking->StatusText(),
              S("Brak kursu euro NBP z dnia 01.03.2026 w programie - wpisz kurs ręcznie (tabela A NBP)."));
    EXPECT_TRUE(asking->StatusIsError());

    // This function knows a single day, so success also proves that the editor asks for the grant
    // day and no other. The value follows at once: 4000 / 4.2 = 952.38 euro.
    auto known = Editor(OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 0), aids, [](const QDate& day) {
        return day == QDate(2026, 3, 1) ? 4.2 : 0.0;
    });
    EXPECT_TRUE(known->FetchEuroRate());
    EXPECT_EQ(known->Aid().EuroRate, 4.2);
    EXPECT_EQ(known->EuroInfo()->text(), S("Wartość pomocy: 952,38 euro."));
    // Without a grant day nothing is asked and the limit line is empty.
    known->GrantDateEdit()->Clear();
    EXPECT_FALSE(known->FetchEuroRate());
    EXPECT_TRUE(known->LimitInfo()->text().isEmpty());
}

TEST_F(DeMinimisWindows, SavingStoresTheAidOrKeepsTheWindowWithTheRefusal)
{
    TDeMinimisAid aid = OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 4);
    auto form = Editor(aid, {});
    EXPECT_EQ(form->windowTitle(), S("Nowa pomoc"));
    EXPECT_EQ(form->SubtitleText(), S("Inna pomoc de minimis"));
    EXPECT_TRUE(form->Pages()->isTabVisible(0));
    EXPECT_FALSE(form->Pages()->isTabVisible(1)); // the calculation is for one-off aid only
    form->CertificateNoEdit()->clear();          // confirmed without a certificate
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), S("Pomoc potwierdzona zaświadczeniem - podaj numer zaświadczenia."));
    EXPECT_TRUE(form->StatusIsError());
    // A refused save must leave the saved aid without an Id, so that the caller can't take it for
    // a stored one.
    EXPECT_EQ(form->SavedAid().Id, 0);
    // The spaces check that saving trims the number; the row read back has to hold "PUP/1".
    form->CertificateNoEdit()->setText(S("  PUP/1  "));
    ASSERT_TRUE(form->Save());
    EXPECT_GT(form->SavedAid().Id, 0);
    TDeMinimisAid stored;
    ASSERT_TRUE(FRepository->FindById(form->SavedAid().Id, stored));
    EXPECT_EQ(stored.CertificateNo, S("PUP/1"));
    EXPECT_EQ(stored.CreatedBy, S("admin"));

    // Execute copies the saved aid back only after a save and the OK result.
    TAppModalRunnerScope answer([](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmDeMinimisAid*>(&dialog);
        return editor && editor->Save() ? int(mrOk) : int(mrCancel);
    });
    TDeMinimisAid another = OtherAid(FCompanyId, QDate(2026, 3, 2), "100", 4);
    ASSERT_TRUE(TfrmDeMinimisAid::Execute(FRepository.get(), another, {}, S("admin"), {}, {}));
    EXPECT_GT(another.Id, stored.Id);
    // Set while the previous answer is still in scope; the newest one applies. After a cancel the
    // caller's aid must come back untouched, with Id 0.
    TAppModalRunnerScope cancel([](QDialog&) { return int(mrCancel); });
    TDeMinimisAid untouched = OtherAid(FCompanyId, QDate(2026, 3, 3), "100", 4);
    EXPECT_FALSE(TfrmDeMinimisAid::Execute(FRepository.get(), untouched, {}, S("admin"), {}, {}));
    EXPECT_EQ(untouched.Id, 0);
}

TEST_F(DeMinimisWindows, OtherAidKeepsALinkToACardTheWindowWasNotGiven)
{
    TDeMinimisAid aid = OtherAid(FCompanyId, QDate(2026, 3, 1), "4000", 4);
    // No card list is given to the editor, so Id 77 can't be matched. The combo shows an extra
    // entry for it instead of falling back to "(nie dotyczy)", otherwise merely opening and saving
    // the aid would drop the link.
    aid.AssetId = 77;
    auto form = Editor(aid, {});
    EXPECT_EQ(form->AssetCombo()->currentText(), S("(środek trwały spoza listy)"));
    EXPECT_EQ(form->Aid().AssetId, 77);
    form->AssetCombo()->setCurrentIndex(0);
    EXPECT_EQ(form->AssetCombo()->currentText(), S("(nie dotyczy)"));
    EXPECT_EQ(form->Aid().AssetId, 0);
}

TEST_F(DeMinimisWindows, AHolidayAidTakesItsDayFromTheModeAndCannotBeDeleted)
{
    // Month 11.2025 paid on 15.12.2025. In the first-day mode the grant day is 01.11.2025; in the
    // payment mode it is the day of payment.
    TDeMinimisAid holiday = TDeMinimisRules::NewHolidayAid(FCompanyId, 5, S("Jan Kowalski"), QDate(2025, 11, 1),
                                                           M("1773.96"), gdmFirstDay, QDate(2025, 12, 15));
    holiday.EuroRate = 4.2;
    holiday.Id = Store(holiday);
    // The rate depends on the day of the month: 4.25 on a 15th, 4.2 otherwise. This shows whether
    // changing the mode fetches the rate again for the new grant day without the button being
    // pressed.
    auto editor = Editor(holiday, {holiday}, [](const QDate& day) { return day.day() == 15 ? 4.25 : 4.2; });
    EXPECT_EQ(editor->windowTitle(), S("Pomoc"));
    EXPECT_FALSE(editor->DateModeCombo()->isHidden());
    EXPECT_TRUE(editor->KindCombo()->isHidden());
    EXPECT_EQ(editor->PaymentInfo()->text(),
              S("Wartość pomocy - składki społeczne za 11.2025 finansowane z budżetu państwa (deklaracja ZUS). "
                "Składki za ten miesiąc zapłacono 15.12.2025."));
    // Index 1 is the payment mode. One change has to update three things together: the grant day,
    // the euro rate of that day and the mode kept in the aid. Going back to index 0 restores the
    // first day of the month.
    editor->DateModeCombo()->setCurrentIndex(1);
    EXPECT_EQ(editor->GrantDateEdit()->Date(), QDate(2025, 12, 15));
    EXPECT_EQ(editor->Aid().EuroRate, 4.25);
    EXPECT_EQ(editor->Aid().DateMode, gdmPayment);
    editor->DateModeCombo()->setCurrentIndex(0);
    EXPECT_EQ(editor->GrantDateEdit()->Date(), QDate(2025, 11, 1));

    auto form = Register();
    ASSERT_EQ(form->SelectedIndex(), 0);
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    // DeleteAid refuses by itself, not only through the disabled button, and does so before
    // asking: Questions stays empty and the row remains.
    EXPECT_FALSE(form->DeleteAid());
    EXPECT_EQ(form->StatusText(), S("Wakacje składkowe wpisuje program z deklaracji ZUS - usuń zaznaczenie wakacji "
                                    "składkowych w deklaracji za ten miesiąc albo oznacz pomoc stanem „anulowana”."));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(form->Aids().size(), 1);
}

TEST_F(DeMinimisWindows, DeletingAsksAndTheNonDeMinimisAidHasNoRequest)
{
    const int kept = Store(OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4));
    const int gone = Store(OtherAid(FCompanyId, QDate(2025, 9, 1), "8000", 4, dmsNonDeMinimis));
    auto form = Register();
    // The buttons depend on the selected aid. One that is not de minimis can be deleted, but has
    // neither a certificate request nor an information form.
    ASSERT_TRUE(form->SelectAid(gone));
    EXPECT_FALSE(form->RequestButton()->isEnabled());
    EXPECT_FALSE(form->InformationButton()->isEnabled());
    EXPECT_TRUE(form->DeleteButton()->isEnabled());
    ASSERT_TRUE(form->DeleteAid());
    EXPECT_EQ(Questions, QStringList{S("Usunąć z rejestru pomoc „Dotacja na szkolenia” z dnia 01.09.2025? Zwrot "
                                       "środka trwałego lub korektę lepiej oznaczyć stanem „anulowana” - zostaje ślad "
                                       "w rejestrze.")});
    EXPECT_EQ(form->StatusText(), S("Usunięto pomoc z rejestru."));
    ASSERT_EQ(form->Aids().size(), 1);
    EXPECT_EQ(form->Aids()[0].Id, kept);
    // After the deletion the remaining row becomes the selected one and the buttons are set again
    // for it, so the request can be printed without another selection.
    EXPECT_TRUE(form->RequestButton()->isEnabled());
    ASSERT_TRUE(form->PrintRequest());
    ASSERT_EQ(Printed.size(), 1);
}

TEST_F(DeMinimisWindows, WithoutTheEditRightNothingOpensAndTheFormPrintsStoredOrDefaultData)
{
    Store(OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4));
    auto form = Register(false);
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->AddOtherButton()->isEnabled());
    // The methods check the right themselves. Edited stays empty, so not even the recording editor
    // was called, whatever state the buttons are in.
    EXPECT_FALSE(form->EditAid());
    EXPECT_FALSE(form->AddOther());
    EXPECT_FALSE(form->DeleteAid());
    EXPECT_TRUE(Edited.isEmpty());

    // Without the edit right the applicant editor is skipped and the form is printed straight
    // away. Nothing is stored yet, so the data come from the company's defaults.
    ASSERT_TRUE(form->PrintInformationForm());
    EXPECT_EQ(ApplicantEdits, 0);
    ASSERT_EQ(Printed.size(), 1);
    EXPECT_TRUE(Text(Printed[0]).contains(S("Jan Kowalski"))) << "the owner is the default authorised person";

    TDeMinimisApplicant stored = TDeMinimisApplicant::Defaults(FCompany);
    stored.PersonName = S("Anna Nowak");
    // Saved after the form was built. The next printout must already show the new person, so the
    // applicant has to be read on each print and not kept from the first one.
    FRepository->SaveApplicant(stored);
    ASSERT_TRUE(form->PrintInformationForm());
    ASSERT_EQ(Printed.size(), 2);
    EXPECT_TRUE(Text(Printed[1]).contains(S("Anna Nowak")));
    EXPECT_EQ(ApplicantEdits, 0);

    // With the right the applicant editor comes first; a cancel prints nothing.
    auto editing = Register(true);
    // Replaces the recorder that accepts everything. The editor must receive the stored applicant,
    // not the defaults, and its false has to stop the print: Printed stays at the two documents
    // made earlier.
    editing->SetApplicantEditor([this](TDeMinimisApplicant& applicant) {
        ++ApplicantEdits;
        EXPECT_EQ(applicant.PersonName, S("Anna Nowak"));
        return false;
    });
    EXPECT_FALSE(editing->PrintInformationForm());
    EXPECT_EQ(ApplicantEdits, 1);
    EXPECT_EQ(Printed.size(), 2);
}

TEST_F(DeMinimisWindows, UnreadableDataLeaveTheWindowUsable)
{
    Store(OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4));
    auto form = Register();
    ASSERT_EQ(form->Aids().size(), 1);
    // The table is replaced by one with a single unrelated column, so reading the applicant fails
    // while the register's own rows are still readable. The failure must end in the status line
    // with nothing printed, not in an exception out of the window.
    FDb.Connection().ExecDirect(S("DROP TABLE pomoc_de_minimis_podmiot"));
    FDb.Connection().ExecDirect(S("CREATE TABLE pomoc_de_minimis_podmiot (zly INTEGER)"));
    EXPECT_FALSE(form->PrintInformationForm());
    EXPECT_TRUE(form->StatusText().startsWith(S("Nie można odczytać danych podmiotu: "))) << form->StatusText().toStdString();
    EXPECT_TRUE(Printed.isEmpty());

    FDb.Connection().ExecDirect(S("DROP TABLE pomoc_de_minimis"));
    FDb.Connection().ExecDirect(S("CREATE TABLE pomoc_de_minimis (zly INTEGER)"));
    // A failed reload empties the list instead of leaving the old rows, so the buttons that need a
    // selected aid go off while printing the register stays possible.
    form->LoadAids(0);
    EXPECT_TRUE(form->Aids().isEmpty());
    EXPECT_TRUE(form->StatusText().startsWith(S("Nie można odczytać rejestru pomocy de minimis: ")));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->RegisterButton()->isEnabled());
    EXPECT_FALSE(form->EditButton()->isEnabled());
}

TEST_F(DeMinimisWindows, AddingOtherAidAndEditingReloadWithTheAffectedRow)
{
    const int first = Store(OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4));
    Store(OtherAid(FCompanyId, QDate(2025, 9, 1), "8000", 4));
    auto form = Register();
    // This editor behaves like a confirmed dialog: it records the aid as it was offered, then
    // fills it in, saves it and returns true. Edited therefore holds the proposal from before the
    // changes, and Save gives a new aid the Id by which the register finds its row.
    form->SetEditor([this](TDeMinimisAid& aid) {
        Edited << aid;
        aid.AssetName = S("Dotacja z PUP");
        aid.Grantor = S("PUP");
        aid.EuroRate = 4;
        aid.ValuePln = M("400");
        aid.CertificateNo = S("Z/2");
        FRepository->Save(aid, S("admin"));
        return true;
    });
    ASSERT_TRUE(form->AddOther());
    ASSERT_EQ(Edited.size(), 1);
    EXPECT_EQ(Edited[0].Source, dmsOther);
    EXPECT_EQ(Edited[0].State, dmtConfirmed);
    // A new aid is proposed with today's date, which is 10.03.2026 in these tests.
    EXPECT_EQ(Edited[0].GrantDate, QDate(2026, 3, 10));
    EXPECT_EQ(Edited[0].CompanyId, FCompanyId);
    EXPECT_EQ(form->StatusText(), S("Dodano pomoc de minimis do rejestru."));
    EXPECT_EQ(form->Aids()[form->SelectedIndex()].AssetName, S("Dotacja z PUP"));

    // The older aid is chosen on purpose. After the edit the selection must still be on it,
    // although a reload that simply took the first row would land on the newest one.
    ASSERT_TRUE(form->SelectAid(first));
    ASSERT_TRUE(form->EditAid());
    EXPECT_EQ(Edited[1].Id, first);
    EXPECT_EQ(form->StatusText(), S("Zapisano pomoc de minimis."));
    EXPECT_EQ(form->Aids()[form->SelectedIndex()].Id, first);
}

TEST_F(DeMinimisWindows, DiscountRateOfTheProgramsTableWithoutAProvider)
{
    // The value starts at 0, so the amount checked below can come only from the calculation on the
    // second page, which is visible for a one-off aid.
    TDeMinimisAid aid = OtherAid(FCompanyId, QDate(2025, 9, 20), "0", 4);
    aid.Source = dmsOneOffDepreciation;
    aid.InitialValue = M("100000");
    aid.OneOffAmount = M("100000");
    aid.OneOffMonth = QDate(2025, 8, 1);
    aid.StandardRate = M("20");
    aid.TaxRate = M("32");
    auto form = Editor(aid, {});
    EXPECT_TRUE(form->Pages()->isTabVisible(1));
    // An empty provider leaves the program's own table as the source of the base rate. The result
    // is that rate plus one percentage point: 5.78 stands for a base of 4.78.
    form->SetRatesProvider({});
    ASSERT_TRUE(form->FetchDiscountRate());
    EXPECT_EQ(form->DiscountRateEdit()->Value(), M("5.78"));
    EXPECT_EQ(form->StatusText(), S("Stopa referencyjna z dnia 20.09.2025: 5,78% (stopa bazowa + 1 pkt proc.; "
                                    "źródło: tabela programu)."));
    // The value follows the new rate.
    EXPECT_EQ(form->ValuePlnEdit()->Value(),
              TDeMinimisRules::OneOffAidValue(M("100000"), M("100000"), QDate(2025, 8, 1), 20, 32, 5.78));
    // The comparison above would also hold if both sides were zero, so the value is checked to be
    // positive as well.
    EXPECT_GT(form->ValuePlnEdit()->Value(), Money());

    // A day for which the program's table has no base rate. The fetch fails and asks for the rate
    // to be typed in; a missing grant day below gets its own message.
    form->GrantDateEdit()->SetDate(QDate(1990, 1, 1));
    EXPECT_FALSE(form->FetchDiscountRate());
    EXPECT_EQ(form->StatusText(),
              S("Brak stopy bazowej z dnia 01.01.1990 - wpisz stopę referencyjną ręcznie (komunikat UOKiK)."));
    form->GrantDateEdit()->Clear();
    EXPECT_FALSE(form->FetchDiscountRate());
    EXPECT_EQ(form->StatusText(), S("Podaj dzień udzielenia pomocy - stopa obowiązuje w tym dniu."));
    EXPECT_TRUE(form->StatusIsError());
    SaveSnapshot(form.get(), S("deminimis_aid_calculation"));
}

TEST_F(DeMinimisWindows, TheApplicantEditorReadsAndSavesItsThreePages)
{
    TDeMinimisApplicant applicant = TDeMinimisApplicant::Defaults(FCompany);
    // Each bit stands for one check box, counted from the lowest: 0b10010 sets boxes 1 and 4.
    // Likewise 0b0100 in Reorganization sets box 2.
    applicant.Links = 0b10010;
    applicant.LinkedTaxIds = S("5260250995");
    applicant.Reorganization = 0b0100;
    applicant.ReorganizationNotes = S("podział spółki X");
    TfrmDeMinimisApplicant form(nullptr, FRepository.get(), applicant, FCompany);
    EXPECT_EQ(form.windowTitle(), S("Dane do formularza informacji"));
    EXPECT_EQ(form.SubtitleText(), S("pomoc de minimis - Firma testowa"));
    ASSERT_EQ(form.Pages()->count(), 3);
    EXPECT_EQ(form.Pages()->tabText(1), S("Powiązania"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.LinkCheck(i)->isChecked(), i == 1 || i == 4) << i;
    // The links have indexes 0 to 4; for the first index past them the lookup returns null.
    EXPECT_EQ(form.GetLinkCheck(5), nullptr);
    EXPECT_TRUE(form.ReorganizationCheck(2)->isChecked());
    EXPECT_EQ(form.PersonEdit()->text(), S("Jan Kowalski"));

    // Two digits instead of the seven required. The save is refused and the window stays open with
    // the reason, so the same form can be corrected and saved below.
    form.CommuneEdit()->setText(S("12"));
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Identyfikator gminy (TERYT) ma 7 cyfr, np. 1061011 - wyszukiwarka TERYT na "
                                   "stronie GUS."));
    form.CommuneEdit()->setText(S("1061011"));
    form.PkdEdit()->setText(S(" 62.10 "));
    // Clears bit 1 of 0b10010, which leaves 0b10000 in the stored record. Box 4 is not touched and
    // must survive the save.
    form.LinkCheck(1)->setChecked(false);
    form.SizeCombo()->setCurrentIndex(2);
    ASSERT_TRUE(form.Save());
    TDeMinimisApplicant stored;
    ASSERT_TRUE(FRepository->FindApplicant(FCompanyId, stored));
    EXPECT_EQ(stored.CommuneId, S("1061011"));
    EXPECT_EQ(stored.Pkd, S("62.10"));
    EXPECT_EQ(stored.Links, 0b10000);
    EXPECT_EQ(stored.Size, desMedium);
    EXPECT_EQ(form.SavedApplicant().CommuneId, S("1061011"));
    SaveSnapshot(&form, S("deminimis_applicant"));
}

// ---- the walk over the one-off cards ----------------------------------------------------------------

class DeMinimisFromAssets : public DeMinimisWindows {
protected:
    void SetUp() override
    {
        DeMinimisWindows::SetUp();
        FAssets = std::make_unique<TInsertingRepository>(&FDb.Connection(), std::make_shared<TNoFixedAssetCompanyData>());
        // The card tables are created on the same database as the register, after the base SetUp,
        // because the cards need the connection and the company Id it prepares.
        FAssets->CreateSchema();
        for (const char* name : {"Koparka", "Ładowarka", "Wiertnica"})
            FCards << Card(name);
        // Differs from the candidates in not being given the one-off method, so the walk must pass
        // over it.
        TFixedAsset linear = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 5, 5));
        linear.InventoryNumber = S("ST/9");
        linear.Name = S("Zwykła");
        linear.KstSymbol = S("803");
        linear.InitialValue = M("20000");
        linear.Rate = M("20");
        FAssets->Insert(linear);
        // A card returned to its seller is no longer a candidate.
        TFixedAsset returned = CardOf("Zwrócona");
        returned.DisposalKind = dkReturn;
        returned.DisposalDate = QDate(2025, 8, 1);
        FAssets->Insert(returned);
    }
    // A one-off de minimis card entered in May 2025.
    TFixedAsset CardOf(const char* name) const
    {
        TFixedAsset card = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 5, 5));
        // The number comes from the cards already in FCards, and a card is added there only after
        // its insert: the three get ST/1 to ST/3 and the returned one ST/4. The linear card uses
        // ST/9 to stay clear of them.
        card.InventoryNumber = S("ST/%1").arg(FCards.size() + 1);
        card.Name = S(name);
        card.KstSymbol = S("803");
        card.InitialValue = M("100000");
        card.Method = dmOneOffDeMinimis;
        card.Rate = M("20");
        return card;
    }
    int Card(const char* name) { return FAssets->Insert(CardOf(name)); }
    // Works on the connection owned by the base fixture. As a member of the derived class it is
    // destroyed first, while that connection still exists.
    std::unique_ptr<TInsertingRepository> FAssets;
    // Ids of the three one-off cards in the order of insertion, which is also the order in which
    // the candidates are expected.
    QList<int> FCards;
};

TEST_F(DeMinimisFromAssets, CandidatesAreOneOffCardsWithoutAnAid)
{
    auto form = Register(true, FAssets.get());
    EXPECT_FALSE(form->FromAssetsButton()->isHidden());
    EXPECT_TRUE(form->FromAssetsButton()->isEnabled());
    const TFixedAssets candidates = form->Candidates();
    ASSERT_EQ(candidates.size(), 3) << "neither the linear card nor the returned one";
    EXPECT_EQ(candidates[0].Id, FCards[0]);
    EXPECT_EQ(form->FromAssetsButton()->text(), S("Z jednorazowej amortyzacji (3)"));

    // The proposal: the grant day of the 20th after the write-off month, the euro rate of that day.
    form->SetEuroRate([](const QDate& day) { return day == QDate(2025, 6, 20) ? 4.25 : 0.0; });
    const TDeMinimisAid aid = form->AidFromAsset(candidates[0]);
    EXPECT_EQ(aid.Source, dmsOneOffDepreciation);
    EXPECT_EQ(aid.AssetId, FCards[0]);
    EXPECT_EQ(aid.CompanyId, FCompanyId);
    EXPECT_EQ(aid.GrantDate, QDate(2025, 6, 20));
    EXPECT_EQ(aid.EuroRate, 4.25);
    EXPECT_EQ(aid.DiscountRate, M("6.73"));

    // The newest one-off aid's rate serves where no base rate covers the day.
    TFixedAsset old = candidates[1];
    // Only the copy is changed, not the stored card. An entry in 2015 puts the grant day on
    // 20.06.2015, a day without a base rate, and the discount rate stays 0 as long as no one-off
    // aid is registered.
    old.EntryDate = QDate(2015, 5, 5);
    EXPECT_EQ(form->AidFromAsset(old).DiscountRate, Money()) << "nothing to fall back on yet";
    TDeMinimisAid registered = form->AidFromAsset(candidates[2]);
    registered.DiscountRate = M("7.5");
    FRepository->Save(registered, S("admin"));
    // The aid was saved directly through the repository, so the form learns of it only by
    // reloading. The card linked to it then leaves the candidates, 3 to 2, and its 7.5 becomes the
    // fallback rate.
    form->LoadAids(0);
    EXPECT_EQ(form->Candidates().size(), 2);
    EXPECT_EQ(form->AidFromAsset(old).DiscountRate, M("7.5"));
    EXPECT_EQ(form->AidFromAsset(old).GrantDate, QDate(2015, 6, 20));
}

TEST_F(DeMinimisFromAssets, CancellingTheLastCardEndsWithoutAQuestion)
{
    auto form = Register(true, FAssets.get());
    // Save the first card's aid, cancel the second and (after Yes) the third.
    int calls = 0;
    form->SetEditor([&](TDeMinimisAid& aid) {
        Edited << aid;
        // The first call saves and the walk moves on without asking. The second is a cancel, so
        // the question appears and is answered yes. The third is a cancel on the last card, where
        // there is nothing left to ask about.
        if (++calls > 1)
            return false;
        aid.EuroRate = 4.25;
        FRepository->Save(aid, S("admin"));
        return true;
    });
    // The result counts the aids added, not the cards visited: one saved, two skipped.
    EXPECT_EQ(form->AddFromAssets(), 1);
    ASSERT_EQ(Edited.size(), 3);
    ASSERT_EQ(Questions.size(), 1) << "the question after the second card only";
    EXPECT_EQ(Questions[0], S("Pominięto kartę %1. Dodać pomoc z następnej karty: %2 (zostało kart: 1)?")
                                .arg(Edited[1].AssetName, Edited[2].AssetName));
    EXPECT_EQ(form->StatusText(), S("Dodano do rejestru pomoc z jednorazowej amortyzacji: 1. Pominięto kart: 2."));
    ASSERT_EQ(form->Aids().size(), 1);
    // After the walk the selection is on the aid that was added, and the button's count has
    // dropped from 3 to 2.
    EXPECT_EQ(form->Aids()[form->SelectedIndex()].AssetId, FCards[0]);
    EXPECT_EQ(form->FromAssetsButton()->text(), S("Z jednorazowej amortyzacji (2)"));
}

TEST_F(DeMinimisFromAssets, AnEarlierCancelAsksAndNoEndsTheWalk)
{
    auto form = Register(true, FAssets.get());
    NextAnswer = false;
    EXPECT_EQ(form->AddFromAssets(), 0);
    EXPECT_EQ(Edited.size(), 1);
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].endsWith(S("(zostało kart: 2)?")));
    // Only the card that was actually cancelled counts as skipped. The two the walk never reached
    // are not in the number, although the question gave them as remaining.
    EXPECT_EQ(form->StatusText(), S("Bez zmian w rejestrze. Pominięto kart: 1."));

    // Every card registered: nothing to walk.
    for (const TFixedAsset& card : form->Candidates()) {
        TDeMinimisAid aid = form->AidFromAsset(card);
        aid.EuroRate = 4;
        FRepository->Save(aid, S("admin"));
    }
    // Needed before the next walk, since the aids were saved past the form. With no candidates
    // left the walk returns 0 with its own message, and the button loses the number in brackets.
    form->LoadAids(0);
    EXPECT_EQ(form->AddFromAssets(), 0);
    EXPECT_EQ(form->StatusText(),
              S("Wszystkie karty z jednorazową amortyzacją de minimis mają już wpis w rejestrze."));
    EXPECT_EQ(form->FromAssetsButton()->text(), S("Z jednorazowej amortyzacji"));

    // Without the right nothing is walked.
    auto viewing = Register(false, FAssets.get());
    EXPECT_FALSE(viewing->FromAssetsButton()->isEnabled());
    // Nothing is registered for lack of the right, not for lack of cards alone: the button is
    // disabled and the walk ends with 0.
    EXPECT_EQ(viewing->AddFromAssets(), 0);
}

TEST_F(DeMinimisFromAssets, PicturesAtOneHundredAndOneHundredFiftyPercent)
{
    Store(OtherAid(FCompanyId, QDate(2025, 6, 1), "8000", 4));
    // 1 196 000 / 4 = 299 000 euro, and with the 2 000 of the first aid the register shows 301
    // 000, so the pictures include an exceeded limit and an aid waiting for its certificate.
    Store(OtherAid(FCompanyId, QDate(2026, 1, 2), "1196000", 4, dmsOther, dmtEstimated));
    for (int scale : {100, 150}) {
        // The scale is changed before any window of the pass is created, so each one is built at
        // the size it is pictured in.
        ChangeWindowScale(scale, false);
        const QString suffix = QString::number(scale);
        auto form = Register(true, FAssets.get());
        form->show();
        SaveSnapshot(form.get(), S("deminimis_register_") + suffix);
        // The aid is only proposed and never saved, so the card is still a candidate in the second
        // pass and both scales show the same data.
        TDeMinimisAid aid = form->AidFromAsset(form->Candidates()[0]);
        aid.EuroRate = 4.25;
        auto editor = Editor(aid, form->Aids(), [](const QDate&) { return 4.25; });
        editor->show();
        for (int page = 0; page < 3; ++page) {
            editor->Pages()->setCurrentIndex(page);
            SaveSnapshot(editor.get(), S("deminimis_aid_%1_%2").arg(page).arg(suffix));
        }
        // Other aid with the asset choice, and a contribution holiday with its day and payment.
        auto other = std::make_unique<TfrmDeMinimisAid>(nullptr, FRepository.get(), form->Aids()[0], form->Aids(),
                                                        S("admin"), TEuroRateFunc(), FAssets->GetAssets(FCompanyId));
        other->show();
        SaveSnapshot(other.get(), S("deminimis_aid_other_") + suffix);
        // The payment mode with an empty payment day: the picture shows a holiday whose
        // contributions have no payment date yet.
        TDeMinimisAid holiday = TDeMinimisRules::NewHolidayAid(FCompanyId, 5, S("Jan Kowalski"), QDate(2025, 11, 1),
                                                               M("1773.96"), gdmPayment, QDate());
        auto holidayForm = Editor(holiday, form->Aids());
        holidayForm->show();
        SaveSnapshot(holidayForm.get(), S("deminimis_aid_holiday_") + suffix);
        TfrmDeMinimisApplicant applicant(nullptr, FRepository.get(), TDeMinimisApplicant::Defaults(FCompany),
                                         FCompany);
        applicant.show();
        for (int page = 0; page < 3; ++page) {
            applicant.Pages()->setCurrentIndex(page);
            SaveSnapshot(&applicant, S("deminimis_applicant_%1_%2").arg(page).arg(suffix));
        }
    }
    // The last pass leaves the scale at 150, so it is set back to 100 for the tests that run after
    // this one.
    ChangeWindowScale(100, false);
}

} // namespace vendaro::test
