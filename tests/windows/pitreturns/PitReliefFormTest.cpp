// "Ulgi i małżonek" on a real SQLite file with the tax settings store: the
// kinds offered by year and form, the family status and its fields, the other
// incomes, the reliefs with their kind-dependent fields, notes and colours, the
// store's refusals, and a user without the right to change.
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/pit/PitIncome.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/pitreturns/PitIncomeEditor.h"
#include "windows/pitreturns/PitReliefForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString itself, which the Qt macros open when Qt is built inside one. With it a failed
// comparison prints readable quoted text; without it GoogleTest would print the string as a
// container of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
// The expected texts hold Polish letters, so the literals are decoded as UTF-8; fromLatin1 would
// break each such letter into two wrong characters.
QString U(const char* text) { return QString::fromUtf8(text); }
// Amounts are written with a dot and no currency, as in "6.4". The literals are pure ASCII, so
// Latin-1 decoding is enough here.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Collects the texts in their order in the list, so a comparison with a QStringList also fixes the
// order, on which the index-based selections of these tests depend.
QStringList ComboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Reads the palette role WindowText, the place where the window has to put the colour of a note. A
// colour set through a style sheet would not be seen here.
QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// Gives each test a database of its own with one business company and one owner, but no PIT
// settings. A test calls SavePit for its years first and then Open, because the settings and the
// fixed clock have to be in place when the window loads.
class PitReliefFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = U("Kowalski");
        company.Name = U("Jan Kowalski");
        company.Nip = U("5260250995");
        company.FirstName = U("Jan");
        company.LastName = U("Kowalski");
        // The company is saved before the owner is made, because TOwner::Make takes company.Id and
        // the owner's row has to refer to a stored company.
        Repo->Companies().Save(company);
        Owner = TOwner::Make(company.Id, M("100"));
        Owner.FirstName = U("Jan");
        Owner.LastName = U("Kowalski");
        Repo->Owners().Save(Owner);
    }
    void TearDown() override
    {
        // The repository works on the connection of Db, so it goes first, before the base class
        // cleans up. The windows are locals of the tests and are already gone by now, which
        // matters because they hold Repo as a raw pointer.
        Repo.reset();
        TWindowTest::TearDown();
    }

    // Stores the owner's settings for a year with the given tax form. A second call for the same
    // year finds the row and changes only the form: SavePit(2026) followed by SavePit(2026,
    // tfLinear) leaves one 2026 record, now linear, with its first revenue date kept.
    void SavePit(int year, TTaxForm form = tfScale)
    {
        const QDateTime day(D(year, 3, 10), QTime(9, 0));
        // The clock stays fixed after the call, so the last SavePit decides what "today" is for
        // everything that follows, including a window opened for another year.
        Clock::SetFixed(day);
        TPitSettings s;
        if (!Repo->FindPit(Owner.Id, year, s)) {
            s = NewPitSettings(0, Owner.Id, year);
            s.FirstRevenueDate = D(year, 3, 5);
        }
        s.TaxForm = form;
        Repo->SavePit(s, NewTaxContext(day));
    }

    // The tax form is handed over and not looked up here, so a caller has to pass the one it saved
    // with SavePit. The window gets Repo as a plain pointer and must be destroyed before it.
    std::unique_ptr<TfrmPitReliefs> Open(int year, TTaxForm form = tfScale, bool canEdit = true)
    {
        return std::make_unique<TfrmPitReliefs>(nullptr, Repo.get(), Owner, year, form, U("anna"), canEdit);
    }

    // Builds a line without a payer, for tests that put finished lines into an editor or a record
    // and do not go through the input fields.
    TPitIncomeLine Line(TPitIncomeSource source, const char* revenue, const char* costs, const char* advance)
    {
        TPitIncomeLine line;
        line.Source = source;
        line.Revenue = M(revenue);
        line.Costs = M(costs);
        line.Advance = M(advance);
        return line;
    }

    // Fills the input fields only; nothing reaches the list until AddIncome or UpdateIncome is
    // called. The combo index is the enum value, so the sources must be listed in the order of
    // TPitIncomeSource.
    void Type(TPitIncomeEditor* editor, TPitIncomeSource source, const char* revenue, const char* costs,
              const char* advance)
    {
        // The source goes first because it decides which fields are on. The amounts are then set
        // from code, which works on a disabled field too, so a test can offer costs for a source
        // that has none.
        editor->SourceCombo()->setCurrentIndex(int(source));
        editor->RevenueEdit()->SetValue(M(revenue));
        editor->CostsEdit()->SetValue(M(costs));
        editor->AdvanceEdit()->SetValue(M(advance));
    }

    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TOwner Owner;
};

// ---- the income editor -------------------------------------------------------------

TEST_F(PitReliefFormTest, TheIncomeEditorKeepsItsLinesAndTotals)
{
    SavePit(2026);
    auto form = Open(2026);
    TPitIncomeEditor* editor = form->OwnIncomes();

    // A pension has no costs: the field is off, 0 is kept, the cell is empty.
    Type(editor, pisPension, "5000", "300", "400");
    EXPECT_FALSE(editor->CostsEdit()->isEnabled());
    // Type has just put 300 into the disabled costs field. The edited line must still say 0, so
    // the editor has to go by the source and not by what the field holds.
    EXPECT_EQ(editor->EditedIncome().Costs, Money());
    ASSERT_TRUE(editor->AddIncome());
    EXPECT_EQ(editor->Incomes()[0].Costs, Money());
    // An empty cell may come back either as an invalid variant or as a null one; both count as
    // empty. Only a real value, a 0 included, fails the check.
    EXPECT_FALSE(GridGetValue(editor->View(), 0, 4).isValid() && !GridGetValue(editor->View(), 0, 4).isNull());
    EXPECT_EQ(GridGetValue(editor->View(), 0, 3).value<Money>(), M("5000"));
    EXPECT_EQ(editor->FocusedIncome(), 0);
    // The editor has no status line of its own: its messages appear in the window, with the word
    // for the taxpayer, and remind the user that the list is not stored yet.
    EXPECT_EQ(form->StatusText(),
              U("Dodano przychód podatnika: Emerytury - renty krajowe - zapisz inne przychody."));

    // All three amounts 0 are refused; an advance alone is a line.
    Type(editor, pisEmployment, "0", "0", "0");
    EXPECT_FALSE(editor->AddIncome());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), U("Przychody podatnika (Wynagrodzenia i inne przychody ze stosunku pracy): podaj "
                                    "przychód (koszty, zaliczkę) z tego źródła."));
    EXPECT_EQ(editor->Incomes().size(), 1);
    Type(editor, pisEmployment, "0", "0", "100");
    EXPECT_TRUE(editor->AddIncome());

    // Within a source a loss nets; a loss of another source does not.
    Type(editor, pisEmployment, "10000", "3000", "900");
    // Row 1 is the employment line that held only an advance of 100. It is replaced in place, so
    // the list still has two lines, the pension at 0 and this one at 1.
    ASSERT_TRUE(editor->UpdateIncome(1));
    EXPECT_EQ(form->StatusText(),
              U("Zmieniono przychód podatnika: Wynagrodzenia i inne przychody ze stosunku pracy - zapisz inne przychody."));
    Type(editor, pisEmployment, "2000", "4000", "100");
    ASSERT_TRUE(editor->AddIncome());
    Type(editor, pisPersonalActivity, "1000", "1500", "0");
    ASSERT_TRUE(editor->AddIncome());
    // Revenue is 5000 + 10000 + 2000 + 1000 = 18000 and costs are 0 + 3000 + 4000 + 1500 = 8500.
    // Income is summed by source: pension 5000, employment 7000 - 2000 = 5000, personal activity a
    // loss of 500 that counts as 0. That makes 10000 and not 18000 - 8500 = 9500. Advances are 400
    // + 900 + 100 = 1400.
    EXPECT_EQ(editor->SummaryLabel()->text(),
              U("Razem: przychód 18 000,00 zł, koszty 8 500,00 zł, dochód 10 000,00 zł (suma dochodów źródeł), "
                "zaliczki pobrane 1 400,00 zł."));
    // Index 3 is the personal activity line, the last one. Afterwards the list ends at index 2 and
    // no row is focused, so the same call again is out of range and returns false without removing
    // anything.
    ASSERT_TRUE(editor->DeleteIncome(3));
    EXPECT_EQ(form->StatusText(), U("Usunięto przychód podatnika: Działalność wykonywana osobiście (np. umowy zlecenia) "
                                    "- zapisz inne przychody."));
    EXPECT_EQ(editor->FocusedIncome(), -1);
    EXPECT_FALSE(editor->DeleteIncome(3));

    // Focusing a row shows its line.
    ASSERT_TRUE(GridFocusRecord(editor->View(), 1));
    EXPECT_EQ(editor->RevenueEdit()->Value(), M("10000"));
    EXPECT_TRUE(editor->UpdateButton()->isEnabled());

    // New lines clear the fields to an empty employment line with no row focused.
    editor->SetIncomes({Line(pisOther, "1", "0", "0")});
    EXPECT_EQ(editor->FocusedIncome(), -1);
    EXPECT_EQ(editor->SourceCombo()->currentIndex(), int(pisEmployment));
    EXPECT_TRUE(editor->PayerEdit()->text().isEmpty());
    EXPECT_EQ(editor->RevenueEdit()->Value(), Money());
    EXPECT_FALSE(editor->UpdateButton()->isEnabled());

    // Not editable: every control off and the three operations refused.
    editor->SetEditable(false);
    for (QWidget* control : std::initializer_list<QWidget*>{
             editor->SourceCombo(), editor->PayerEdit(), editor->RevenueEdit(), editor->CostsEdit(),
             editor->AdvanceEdit(), editor->AddButton(), editor->UpdateButton(), editor->DeleteButton()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The fields can still be filled from code, so a valid line of 5 is on offer. The refusals
    // below therefore come from the operations themselves and not from empty amounts or from
    // disabled buttons.
    Type(editor, pisEmployment, "5", "0", "0");
    EXPECT_FALSE(editor->AddIncome());
    EXPECT_FALSE(editor->UpdateIncome(0));
    EXPECT_FALSE(editor->DeleteIncome(0));
    EXPECT_EQ(editor->Incomes().size(), 1);
}

// ---- kinds offered -------------------------------------------------------------------

TEST_F(PitReliefFormTest, TheInternetReliefAfterItsAbolition)
{
    SavePit(2028);
    {
        auto form = Open(2028);
        EXPECT_FALSE(form->Kinds().contains(prkInternet));
        EXPECT_TRUE(form->InfoLabel()->text().startsWith(U("Limity: termomodernizacja 53 000 zł łącznie, darowizny")));
    }
    // Only an older program could have saved one; the store refuses it now.
    TDbQuery insert(Db.Connection(),
                    QStringLiteral("INSERT INTO pit_ulga (id_firma, id_wlasciciel, rok, osoba, rodzaj, kwota) VALUES "
                                   "(:firma, :wlasciciel, 2028, 1, 2, 500)"));
    // The row is written past the repository, with the year, person 1, kind 2 and the amount fixed
    // in the SQL. Kind 2 has to come back as prkInternet, so a change to the stored numbers of the
    // kinds would show here.
    insert.ParamByName(u"firma").SetAsInteger(Owner.CompanyId);
    insert.ParamByName(u"wlasciciel").SetAsInteger(Owner.Id);
    insert.ExecSQL();
    // A new window is needed because the kinds on offer depend on what is saved for the year. The
    // saved relief brings its kind back, labelled as abolished, so that the row can still be
    // shown.
    auto form = Open(2028);
    EXPECT_TRUE(form->Kinds().contains(prkInternet));
    EXPECT_TRUE(ComboItems(form->KindCombo()).contains(U("Internet (zniesiona od 2027 r.)")));
    ASSERT_TRUE(GridFocusRecord(form->View(), 0));
    EXPECT_EQ(form->KindNoteLabel()->text(),
              U("Ulga na internet zniesiona od 2027 r. - ustawa z 22.10.2026. Za 2028 r. nie ma możliwości jej "
                "odliczenia - zapisana kwota nie jest uwzględniana."));
    EXPECT_EQ(TextColour(form->KindNoteLabel()), ThemeErrorColor());
    // Although the kind is listed again, the line of limits still starts with thermomodernisation:
    // the year alone decides whether the internet limit is named.
    EXPECT_TRUE(form->InfoLabel()->text().startsWith(U("Limity: termomodernizacja")));

    SavePit(2026);
    auto before = Open(2026);
    // For 2026 the internet limit heads the text. The child amounts are yearly sums that split
    // evenly into months: 1 112,04 / 12 = 92,67 and 2 000,04 / 12 = 166,67, while 2 700 / 12 =
    // 225.
    EXPECT_EQ(before->InfoLabel()->text(),
              U("Limity: internet 760 zł w roku, termomodernizacja 53 000 zł łącznie, darowizny (bez odrębnych ustaw) "
                "i krwiodawstwo razem do 6% dochodu. Ulga na dzieci tylko przy skali: 1 112,04 zł na pierwsze i drugie "
                "dziecko, 2 000,04 zł na trzecie, 2 700 zł na czwarte i kolejne (1/12 za miesiąc; przy jednym dziecku "
                "limit dochodów 112 000 zł małżonków / samotnego rodzica, 56 000 zł pozostałych)."));
}

TEST_F(PitReliefFormTest, TheLinearFormOffersItsKindsAlone)
{
    SavePit(2026);
    // The other incomes are saved while 2026 is still on the scale. The next SavePit turns that
    // year linear and leaves the record in place, while 2025 is linear with no record. These are
    // the two states compared below.
    TPitOtherIncome saved = NewPitOtherIncome(Owner.CompanyId, Owner.Id, 2026);
    saved.Incomes = {Line(pisEmployment, "1000", "0", "0")};
    Repo->SaveOtherIncome(saved, U("anna"));
    SavePit(2026, tfLinear);
    SavePit(2025, tfLinear);

    auto form = Open(2026, tfLinear);
    const QVector<TPitReliefKind> kinds = {prkThermo, prkIkze, prkOtherIncome, prkOtherTax, prkDonationEducation,
                                           prkDonationSeparateActs};
    // The vectors are compared in order, and the position in Kinds is also the index in the kind
    // combo. Index 1, chosen next, is therefore prkIkze.
    EXPECT_EQ(form->Kinds(), kinds);
    EXPECT_TRUE(form->PersonCombo()->isHidden());
    form->KindCombo()->setCurrentIndex(1);
    EXPECT_TRUE(form->PersonCombo()->isHidden());
    // Even with a spouse chosen the joint settlement stays off, because it belongs to the tax
    // scale. Under the scale a test below can tick it with this same entry.
    form->SpouseKindCombo()->setCurrentIndex(1);
    EXPECT_FALSE(form->JointCheck()->isEnabled());
    // Saved other incomes can still be corrected under the linear form...
    EXPECT_TRUE(form->OwnIncomes()->Editable());
    EXPECT_TRUE(form->SaveOwnButton()->isEnabled());

    // ...but none started.
    auto empty = Open(2025, tfLinear);
    EXPECT_FALSE(empty->OwnIncomes()->Editable());
    EXPECT_FALSE(empty->OwnSocialEdit()->isEnabled());
    EXPECT_FALSE(empty->SaveOwnButton()->isEnabled());
}

// ---- family status -------------------------------------------------------------------

TEST_F(PitReliefFormTest, TheFamilyStatusAndItsFields)
{
    SavePit(2026);
    auto form = Open(2026);
    // The order is fixed because the tests choose by index: 0 no spouse, 1 married, 2 single
    // parent, 3 widowed.
    EXPECT_EQ(ComboItems(form->SpouseKindCombo()),
              QStringList({U("Bez małżonka (rozliczenie indywidualne)"), U("Małżonek (związek małżeński przez cały rok)"),
                           U("Osoba samotnie wychowująca dziecko"),
                           U("Wdowa / wdowiec (rozliczenie z małżonkiem zmarłym)")}));
    EXPECT_EQ(form->SpouseKindCombo()->currentIndex(), 0);
    EXPECT_TRUE(form->SameAddressCheck()->isChecked());
    EXPECT_FALSE(form->FirstNameEdit()->isEnabled());
    EXPECT_FALSE(form->JointCheck()->isEnabled());

    // A single parent: no spouse data, but the joint settlement under the scale.
    form->SpouseKindCombo()->setCurrentIndex(2);
    for (QWidget* control : std::initializer_list<QWidget*>{form->FirstNameEdit(), form->PeselEdit(),
                                                            form->SameAddressCheck(), form->CityEdit(),
                                                            form->SocialEdit()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(form->SpouseIncomes()->Editable());
    EXPECT_TRUE(form->JointCheck()->isEnabled());

    // The same address turns the eight address fields off.
    form->SpouseKindCombo()->setCurrentIndex(1);
    EXPECT_TRUE(form->FirstNameEdit()->isEnabled());
    EXPECT_TRUE(form->SpouseIncomes()->Editable());
    // The same-address box is ticked from the start, so choosing a spouse turns on the names but
    // leaves the address fields off until the box is cleared. Both conditions have to hold for
    // them: a spouse and a different address.
    EXPECT_FALSE(form->CityEdit()->isEnabled());
    form->SameAddressCheck()->setChecked(false);
    EXPECT_TRUE(form->CityEdit()->isEnabled());
    EXPECT_TRUE(form->VoivodeshipEdit()->isEnabled());
    form->SameAddressCheck()->setChecked(true);
    EXPECT_FALSE(form->PostalCodeEdit()->isEnabled());

    // The store's refusal is shown and what was typed stays.
    form->JointCheck()->setChecked(true);
    // The names are still empty, so the store refuses. The window must not reload after a refusal,
    // or the chosen kind and the ticked joint settlement would be lost along with anything typed.
    EXPECT_FALSE(form->SaveSpouse());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), U("Podaj imię i nazwisko małżonka."));
    EXPECT_EQ(form->SpouseKindCombo()->currentIndex(), 1);
    EXPECT_TRUE(form->JointCheck()->isChecked());

    form->FirstNameEdit()->setText(U(" Anna "));
    form->LastNameEdit()->setText(U("Kowalska"));
    form->PeselEdit()->setText(U("44051401359"));
    // The stored income must be 30000 - 3000 = 27000. The advance of 2000 is tax already taken and
    // does not lower it.
    form->SpouseIncomes()->SetIncomes({Line(pisEmployment, "30000", "3000", "2000")});
    ASSERT_TRUE(form->SaveSpouse());
    EXPECT_EQ(form->StatusText(),
              U("Zapisano stan rodzinny za 2026 r.: Małżonek (związek małżeński przez cały rok), wspólne rozliczenie."));
    TPitSpouse stored;
    ASSERT_TRUE(Repo->FindSpouse(Owner.Id, 2026, stored));
    EXPECT_EQ(stored.FirstName, U("Anna"));
    EXPECT_EQ(stored.Income, M("27000"));
    // The name was typed with blanks around it. After a successful save the field shows the
    // trimmed name, the same as the stored one.
    EXPECT_EQ(form->FirstNameEdit()->text(), U("Anna"));

    // "Bez małżonka" saved deletes the family status of the year.
    form->SpouseKindCombo()->setCurrentIndex(0);
    // Index 0 gives a record that counts as not present, and saving it removes the stored row
    // instead of writing an empty one. FindSpouse then returns false.
    EXPECT_FALSE(form->EditedSpouse().IsPresent());
    ASSERT_TRUE(form->SaveSpouse());
    EXPECT_EQ(form->StatusText(), U("Rok 2026: rozliczenie indywidualne, bez małżonka."));
    EXPECT_FALSE(Repo->FindSpouse(Owner.Id, 2026, stored));
}

TEST_F(PitReliefFormTest, OtherIncomesAreSavedAndEmptied)
{
    SavePit(2026);
    auto form = Open(2026);
    // The message adds up both lines: income 10000 - 3000 + 500 = 7500 and advances 900 + 50 =
    // 950. The social contributions of 1200 are stored beside the lines and do not lower the
    // income shown.
    form->OwnIncomes()->SetIncomes({Line(pisEmployment, "10000", "3000", "900"), Line(pisOther, "500", "0", "50")});
    form->OwnSocialEdit()->SetValue(M("1200"));
    form->OwnNotesEdit()->setText(U("  PIT-11 od dwóch płatników "));
    ASSERT_TRUE(form->SaveOtherIncome());
    EXPECT_EQ(form->StatusText(),
              U("Zapisano inne przychody za 2026 r.: źródeł 2, dochód 7 500,00 zł, zaliczki pobrane 950,00 zł."));
    TPitOtherIncome stored;
    ASSERT_TRUE(Repo->FindOtherIncome(Owner.Id, 2026, stored));
    EXPECT_EQ(stored.Notes, U("PIT-11 od dwóch płatników"));
    EXPECT_EQ(stored.SocialDeduction, M("1200"));

    // With no lines and no contributions there is nothing to keep, so the save deletes the year's
    // record. The test does not clear the notes: a note typed earlier is no reason to keep an
    // otherwise empty record.
    form->OwnIncomes()->SetIncomes({});
    form->OwnSocialEdit()->SetValue(Money());
    ASSERT_TRUE(form->SaveOtherIncome());
    EXPECT_EQ(form->StatusText(), U("Rok 2026: bez innych przychodów podatnika."));
    EXPECT_FALSE(Repo->FindOtherIncome(Owner.Id, 2026, stored));
}

// ---- reliefs -----------------------------------------------------------------------------

TEST_F(PitReliefFormTest, ReliefsAreStartedSavedChangedAndDeleted)
{
    SavePit(2026);
    auto form = Open(2026);
    // A year without reliefs opens with a new relief of the first kind.
    EXPECT_EQ(form->KindCombo()->currentIndex(), 0);
    EXPECT_EQ(form->EditedRelief().Kind, prkChild);
    EXPECT_EQ(form->EditedRelief().Id, 0);
    EXPECT_EQ(form->MonthsEdit()->Value(), M("12"));
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_TRUE(form->AmountEdit()->isHidden());
    EXPECT_FALSE(form->ChildPeselEdit()->isHidden());
    EXPECT_TRUE(form->PersonCombo()->isHidden());

    // The store's refusal is shown; the fields keep what was typed.
    form->ChildFirstNameEdit()->setText(U("Ola"));
    form->ChildLastNameEdit()->setText(U("Kowalska"));
    form->ChildPeselEdit()->setText(U("44051401359"));
    // 13 is just above the range of 1 to 12. The field itself accepts it, so the refusal comes
    // only when the relief is saved.
    form->MonthsEdit()->SetValue(M("13"));
    EXPECT_FALSE(form->SaveRelief());
    EXPECT_EQ(form->StatusText(), U("Ulga na dzieci: liczba miesięcy musi mieścić się w zakresie 1-12."));
    EXPECT_EQ(form->MonthsEdit()->Value(), M("13"));
    EXPECT_EQ(form->ChildFirstNameEdit()->text(), U("Ola"));

    form->MonthsEdit()->SetValue(M("6.4")); // a whole number of months
    form->ShareEdit()->SetValue(M("50"));
    ASSERT_TRUE(form->SaveRelief());
    EXPECT_EQ(form->StatusText(), U("Zapisano: Ulga na dzieci: Ola Kowalska (6 mies., 50%)."));
    ASSERT_EQ(form->Reliefs().size(), 1);
    // The id is remembered to tell a change from a replacement: the later save under another kind
    // must leave one relief with this same id.
    const int id = form->Reliefs()[0].Id;
    EXPECT_EQ(form->Reliefs()[0].Months, 6);
    EXPECT_TRUE(form->DeleteButton()->isEnabled());
    EXPECT_EQ(GridGetValue(form->View(), 0, 4).toString(), U("Ola Kowalska"));

    // A changed kind keeps the id and takes the new kind's defaults.
    const int donation = int(form->Kinds().indexOf(prkDonationPublic));
    form->KindCombo()->setCurrentIndex(donation);
    EXPECT_FALSE(form->RecipientEdit()->isHidden());
    EXPECT_TRUE(form->DescriptionEdit()->isHidden());
    EXPECT_FALSE(form->PersonCombo()->isHidden());
    form->RecipientEdit()->setText(U("Fundacja Pomocy"));
    form->RecipientNipEdit()->setText(U("0000-123-456"));
    form->AmountEdit()->SetValue(M("250"));
    // The edited relief is already normalised before saving: the hyphens of the recipient's number
    // are dropped, an untouched country reads PL, and the 6 months of the child relief become 0
    // because a donation has none.
    TPitRelief edited = form->EditedRelief();
    EXPECT_EQ(edited.Id, id);
    EXPECT_EQ(edited.RecipientCountry, U("PL"));
    EXPECT_EQ(edited.RecipientNip, U("0000123456"));
    EXPECT_EQ(edited.Months, 0);
    form->RecipientCountryEdit()->setText(U("de"));
    EXPECT_EQ(form->EditedRelief().RecipientCountry, U("DE"));
    // An emptied country counts as PL again, which the saved relief confirms further down. The
    // "de" typed before, read as DE, must leave no trace.
    form->RecipientCountryEdit()->clear();
    form->KindCombo()->setCurrentIndex(0);
    edited = form->EditedRelief();
    EXPECT_EQ(edited.Months, 6); // the kind is the saved one again: the fields count
    // Going to the child kind and back keeps the recipient and the amount of 250 in the fields, so
    // the donation can be saved without typing them again.
    form->KindCombo()->setCurrentIndex(donation);
    ASSERT_TRUE(form->SaveRelief()) << form->StatusText().toStdString();
    ASSERT_EQ(form->Reliefs().size(), 1);
    EXPECT_EQ(form->Reliefs()[0].Id, id);
    EXPECT_EQ(form->Reliefs()[0].Kind, prkDonationPublic);
    EXPECT_EQ(form->Reliefs()[0].RecipientCountry, U("PL"));
    EXPECT_EQ(form->StatusText(),
              U("Zapisano: Darowizny na cele pożytku publicznego: 250,00 zł - Fundacja Pomocy."));

    // Deleting asks nothing and starts a new relief of the same kind.
    ASSERT_TRUE(form->DeleteRelief());
    EXPECT_EQ(form->StatusText(), U("Usunięto: Darowizny na cele pożytku publicznego: 250,00 zł - Fundacja Pomocy."));
    EXPECT_TRUE(form->Reliefs().isEmpty());
    EXPECT_EQ(form->EditedRelief().Id, 0);
    EXPECT_EQ(form->EditedRelief().Kind, prkDonationPublic);
    // The relief in the fields is new, with Id 0, so there is nothing to delete and the call
    // returns false.
    EXPECT_FALSE(form->DeleteRelief());
    EXPECT_TRUE(Repo->GetReliefs(Owner.Id, 2026).isEmpty());
}

TEST_F(PitReliefFormTest, TheNotesOfTheInternetReliefAndOfBloodDonations)
{
    SavePit(2027);
    auto form = Open(2027);
    form->KindCombo()->setCurrentIndex(int(form->Kinds().indexOf(prkBloodDonation)));
    // The note under the kind and the tooltip of the amount are checked separately, since each
    // carries its own wording of how the amount is worked out.
    EXPECT_EQ(form->KindNoteLabel()->text(), U("Kwota: podwojona rekompensata za 1 litr × liczba litrów"));
    EXPECT_EQ(form->AmountEdit()->toolTip(), BloodDonationHint(2027, false));
    EXPECT_FALSE(form->KindNoteLabel()->isHidden());
    EXPECT_TRUE(form->InternetFirstCheck()->isHidden());

    // NewRelief starts the kind directly, without going through the combo. No relief is stored for
    // 2025 or 2026, so the program cannot tell whether the deduction may go on and asks for the
    // taxpayer's statement.
    form->NewRelief(prkInternet);
    EXPECT_FALSE(form->InternetFirstCheck()->isHidden());
    EXPECT_EQ(form->InternetCheck().Status, piNeedsDeclaration);
    EXPECT_TRUE(form->KindNoteLabel()->text().endsWith(
        U("Program nie ma danych za 2025 i 2026 r. - jeżeli tak było, zaznacz „Ulgę na internet odliczyłem po raz "
          "pierwszy w zeznaniu za 2026 r.”.")));
    EXPECT_EQ(TextColour(form->KindNoteLabel()), ThemeErrorColor());

    // Saved while blocked: the information tells it will not be deducted.
    form->AmountEdit()->SetValue(M("500"));
    // A blocked relief is stored all the same, because the statement may still be ticked later.
    // The message adds the reason it will not be deducted, but the save succeeded and the status
    // is no error.
    ASSERT_TRUE(form->SaveRelief());
    EXPECT_EQ(form->StatusText(), U("Zapisano: Internet: 500,00 zł. Nie zostanie odliczona: ") + form->InternetCheck().Text);
    EXPECT_FALSE(form->StatusIsError());

    // Ticking the statement changes the note at once.
    form->InternetFirstCheck()->setChecked(true);
    EXPECT_EQ(form->KindNoteLabel()->text(),
              U("Ulga na internet za 2027 r. - według oświadczenia odliczona po raz pierwszy w zeznaniu za 2026 r. "
                "(art. 5 ustawy z 22.10.2026)."));
    EXPECT_EQ(TextColour(form->KindNoteLabel()), ThemeTextColor());

    // A theme change re-colours the note.
    form->InternetFirstCheck()->setChecked(false);
    SetAppThemeMode(tmDark, false);
    // ThemeErrorColor is read after the switch, so the expected colour is that of the new theme. A
    // label still holding the colour from before would fail wherever the two themes differ.
    EXPECT_EQ(TextColour(form->KindNoteLabel()), ThemeErrorColor());
    // The theme belongs to the whole application, so the light one is set again before the test
    // ends; otherwise later tests in the same run would start in the dark one.
    SetAppThemeMode(tmLight, false);
    EXPECT_EQ(TextColour(form->KindNoteLabel()), ThemeErrorColor());
}

TEST_F(PitReliefFormTest, WithoutTheRightToChangeNothingIsSaved)
{
    SavePit(2026);
    auto form = Open(2026, tfScale, false);
    const QList<QWidget*> controls = {
        form->SpouseKindCombo(), form->SaveSpouseButton(), form->SaveIncomesButton(), form->KindCombo(),
        form->PersonCombo(), form->AmountEdit(), form->DescriptionEdit(), form->ChildFirstNameEdit(),
        form->ChildLastNameEdit(), form->ChildPeselEdit(), form->ChildBirthDateEdit(), form->MonthsEdit(),
        form->ShareEdit(), form->DisabledCheck(), form->RecipientEdit(), form->RecipientNipEdit(),
        form->RecipientCountryEdit(), form->InternetFirstCheck(), form->NewButton(), form->SaveButton(),
        form->DeleteButton()};
    // Guards the list itself: a control dropped from it by mistake would otherwise leave the loop
    // below passing with less checked.
    EXPECT_EQ(controls.size(), 21);
    for (QWidget* control : controls)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(form->OwnIncomes()->Editable());
    EXPECT_FALSE(form->SpouseIncomes()->Editable());
    // The methods are called directly, past the disabled buttons, so each has to check the right
    // itself. The list needs std::function because every lambda has a type of its own.
    for (const auto& save : std::initializer_list<std::function<bool()>>{
             [&] { return form->SaveSpouse(); }, [&] { return form->SaveOtherIncome(); },
             [&] { return form->SaveRelief(); }}) {
        EXPECT_FALSE(save());
        EXPECT_EQ(form->StatusText(), U("Brak prawa zmian."));
        EXPECT_TRUE(form->StatusIsError());
    }
    EXPECT_FALSE(form->DeleteRelief());
    // A missing repository is refused in the constructor, before anything is read from it. The
    // other arguments are valid, so the null pointer is the only reason for the exception.
    EXPECT_EQ(Raised<EArgumentNilError>(
                  [&] { TfrmPitReliefs(nullptr, nullptr, Owner, 2026, tfScale, U("anna"), true); }),
              U("Okno ulg wymaga repozytorium ustawień podatkowych."));
}

TEST_F(PitReliefFormTest, TheTitleAndThePages)
{
    SavePit(2027);
    // The relief and the spouse are written through the repository before the window opens, so the
    // pages below show loaded data and not typed data.
    TPitRelief gift = NewPitRelief(Owner.CompanyId, Owner.Id, 2027, prkBloodDonation);
    gift.Amount = M("520");
    gift.RecipientName = U("Regionalne Centrum Krwiodawstwa");
    gift.RecipientNip = U("0000123456");
    Repo->SaveRelief(gift, U("anna"));
    TPitSpouse spouse = NewPitSpouse(Owner.CompanyId, Owner.Id, 2027);
    spouse.FirstName = U("Anna");
    spouse.LastName = U("Kowalska");
    spouse.Pesel = U("44051401359");
    spouse.Joint = true;
    spouse.Incomes = {Line(pisEmployment, "48000", "3000", "2900")};
    Repo->SaveSpouse(spouse, U("anna"));

    auto form = Open(2027);
    EXPECT_EQ(form->TitleText(), U("Ulgi i małżonek"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski Jan - zeznanie za 2027 r. (Skala podatkowa (zasady ogólne))"));
    ASSERT_TRUE(GridFocusRecord(form->View(), 0));
    EXPECT_EQ(form->KindNoteLabel()->text(), BloodDonationHint(2027, true));
    form->show();
    auto* tabs = form->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    // The order of the pages is part of the check, since the tabs are compared by index. The
    // snapshots are numbered from 1, so the first page gives pit_reliefs_1.
    const char* pages[] = {"Ulgi i odliczenia (PIT/O)", "Inne przychody podatnika", "Stan rodzinny", "Dochody małżonka"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), U(pages[i]));
        tabs->setCurrentIndex(i);
        SaveSnapshot(form.get(), QStringLiteral("pit_reliefs_%1").arg(i + 1));
    }
    // The reliefs are on the first page, so it has to be in front again before the new internet
    // relief is started, or the snapshot would show another page.
    tabs->setCurrentIndex(0);
    form->NewRelief(prkInternet);
    SaveSnapshot(form.get(), QStringLiteral("pit_reliefs_internet"));
}

} // namespace
} // namespace vendaro::test
