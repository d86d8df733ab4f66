// The owner card on a real database: a new owner, the live check with the
// shares of the other owners, the PESEL filling the birth date, a share that
// only the owners list may change, saving with and without a change of
// identity, the identity history, and the ZUS versions page.
#include "ui/framework/AppDialog.h"
#include "windows/owners/OwnerCardTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

// Gives GoogleTest a readable way to print QString, then checks the owner card page by page.
// PrintTo sits in QString's own namespace because the test library finds it by argument-dependent
// lookup. The tests type into the widgets, watch the live info lines, call the save or delete
// methods, and compare the status with the rows in the repository. The clock is moved by hand
// where an entry's time matters, and delete questions are answered by a lambda put in place before
// the click.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

const char* const kSaveFirst =
    "Najpierw zapisz właściciela - ustawienia podatku dochodowego i dane ZUS należą do zapisanego właściciela.";

// The fixed day, 20 March 2025, decides several expected dates: a first ZUS version starts on 1
// March, and a further one is proposed for 1 April.
class OwnerFormTest : public OwnerCardTest {
protected:
    OwnerFormTest() : OwnerCardTest(D(2025, 3, 20)) {}

    // Writes straight to the repository, past the card's own checks, so a test can prepare any set
    // of versions before opening the card.
    void StoreZus(int ownerId, const QDate& from, TZusContributionKind kind = zkFull)
    {
        TZusSettings z = TZusSettings::Make(ownerId, from);
        z.Kind = kind;
        Repo->Owners().SaveZus(z);
    }
};

TEST_F(OwnerFormTest, ANewOwnerAsksToBeSavedFirst)
{
    auto form = Open(TOwner::Make(0, M("100")));
    EXPECT_EQ(form->TitleText(), U("Nowy właściciel"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski s.c. (NIP 526-025-09-95)"));
    // The order of the tabs matters beyond the captions, since later tests pick pages by index: 2
    // for ZUS and 3 for the history.
    EXPECT_EQ(form->TabsWidget()->count(), 4);
    EXPECT_EQ(form->TabsWidget()->tabText(0), U("Dane właściciela"));
    EXPECT_EQ(form->TabsWidget()->tabText(1), U("Podatek dochodowy"));
    EXPECT_EQ(form->TabsWidget()->tabText(2), U("ZUS"));
    EXPECT_EQ(form->TabsWidget()->tabText(3), U("Historia danych"));
    EXPECT_EQ(form->ZusInfoLabel()->text(), U(kSaveFirst));
    for (QWidget* w : std::initializer_list<QWidget*>{form->ZusKindCombo(), form->ZusFromEdit(), form->NewZusButton(),
                                                      form->SaveZusButton(), form->DeleteZusButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form->HistoryInfoLabel()->text(),
              U("Najpierw zapisz właściciela - historia danych należy do zapisanego właściciela."));
    EXPECT_FALSE(form->DeleteHistoryButton()->isEnabled());
    EXPECT_TRUE(form->ShareEdit()->isEnabled());
    EXPECT_EQ(form->ShareEdit()->text(), U("100"));
    // isVisibleTo asks whether the group would be visible once the form is shown, so it gives a
    // true answer even though this form never appears on screen.
    EXPECT_FALSE(form->UnlockGroup()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->SaveZus());
    EXPECT_EQ(form->StatusText(), U("Najpierw zapisz właściciela."));

    form->FirstNameEdit()->setText(U("Jan"));
    form->LastNameEdit()->setText(U("Kowalski"));
    // The info line reacts to the text at once, and SaveOwner refuses the same text, so an
    // unreadable share never reaches the database from here.
    form->ShareEdit()->setText(U("abc"));
    EXPECT_EQ(form->DataInfoLabel()->text(), U("Udział w firmie podaj w procentach, np. 100 albo 33,3333."));
    EXPECT_TRUE(form->DataInfoIsWarning());
    EXPECT_FALSE(form->SaveOwner());
    EXPECT_TRUE(form->StatusIsError());
    // A dot works as well as a comma, and a trailing percent sign is dropped: "33.3333 %" becomes
    // 33.3333.
    form->ShareEdit()->setText(U("33.3333 %"));
    EXPECT_EQ(form->EditedOwner().Share, M("33.3333"));
    form->ShareEdit()->setText(U("100"));
    form->IdDocumentTypeCombo()->setCurrentIndex(2);
    // The number is normalised when saved: letters become capitals, and the hyphen and the space
    // go, so "ab-123 456" is stored as AB123456.
    form->IdDocumentNumberEdit()->setText(U("ab-123 456"));
    ASSERT_TRUE(form->SaveOwner()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(),
              U("Zapisano właściciela - możesz uzupełnić ustawienia podatku dochodowego i dane ZUS."));
    EXPECT_TRUE(form->WasSaved());
    EXPECT_EQ(form->TitleText(), U("Właściciel: Kowalski Jan"));
    TOwner stored;
    // The id comes from the card, so the card must have taken over the id given to the new row by
    // the save.
    ASSERT_TRUE(Repo->Owners().FindById(form->Owner().Id, stored));
    EXPECT_EQ(stored.IdDocumentType, kIdDocumentOther);
    EXPECT_EQ(stored.IdDocumentNumber, U("AB123456"));
    EXPECT_EQ(stored.CompanyId, Company.Id);
    // Saved: the ZUS page opens on a new version and history belongs to the owner.
    EXPECT_TRUE(form->SaveZusButton()->isEnabled());
    EXPECT_TRUE(form->ZusInfoLabel()->text().startsWith(U("Nowa wersja - niezapisana. ")));
    EXPECT_TRUE(form->HistoryInfoLabel()->text().startsWith(U("Brak zmian danych identyfikacyjnych.")));
}

TEST_F(OwnerFormTest, TheSumRemarkDependsOnTheOtherOwners)
{
    const TOwner sole = Saved("Jan", "Kowalski", "100");
    auto form = Open(sole);
    EXPECT_FALSE(form->DataInfoLabel()->text().contains(U("Suma udziałów"))) << form->DataInfoLabel()->text().toStdString();

    TOwner jan = sole;
    // Jan goes down to 50% before Anna is added, because her 40% on top of his 100% would exceed
    // the limit on the sum.
    jan.Share = M("50");
    Repo->Owners().Save(jan);
    const TOwner anna = Saved("Anna", "Nowak", "40");
    struct TCase {
        TOwner Owner;
        const char* Remark;
    };
    // The total is 50 + 40 = 90 on both cards, but the "others" part leaves out the owner shown:
    // 40 for Jan and 50 for Anna.
    const TCase cases[] = {
        {jan, " Suma udziałów właścicieli: 90% (pozostali: 40%)."},
        {anna, " Suma udziałów właścicieli: 90% (pozostali: 50%)."},
    };
    for (const TCase& c : cases) {
        auto card = Open(c.Owner);
        EXPECT_TRUE(card->DataInfoLabel()->text().contains(U(c.Remark))) << card->DataInfoLabel()->text().toStdString();
    }
}

TEST_F(OwnerFormTest, APeselFillsOnlyAnEmptyBirthDate)
{
    auto form = Open(Saved("Jan", "Kowalski", "50"));
    // The first six digits, 850101, give 1 January 1985. The check digit is valid too: the
    // weighted sum of the first ten digits is 75, and 5 more makes a full ten.
    form->PeselEdit()->setText(U("85010112345"));
    EXPECT_EQ(form->BirthDateEdit()->Date(), D(1985, 1, 1));

    auto other = Open(Saved("Anna", "Nowak", "50"));
    // The date is entered before the PESEL, so the field is no longer empty. The typed date then
    // stays, and the mismatch is reported as a warning.
    other->BirthDateEdit()->SetDate(D(1980, 5, 5));
    other->PeselEdit()->setText(U("85010112345"));
    EXPECT_EQ(other->BirthDateEdit()->Date(), D(1980, 5, 5));
    EXPECT_TRUE(other->DataInfoLabel()->text().startsWith(U("Data urodzenia nie zgadza się z numerem PESEL (01.01.1985).")))
        << other->DataInfoLabel()->text().toStdString();
    EXPECT_TRUE(other->DataInfoIsWarning());
}

TEST_F(OwnerFormTest, ShareChangedOnlyInTheOwnersWindowAfterDatedChanges)
{
    TOwner jan = Saved("Jan", "Kowalski", "50");
    TOwner anna = Saved("Anna", "Nowak", "50");
    // Without any dated change the share is a plain field of the owner and can be edited on the
    // card.
    auto before = Open(jan);
    EXPECT_TRUE(before->ShareEditable());

    TOwnerShareChange change;
    change.Kind = sckChange;
    change.Date = D(2025, 2, 1);
    // A dated change lists the new share of each partner, and here 60 + 40 keeps the sum at 100.
    change.Shares = {{jan.Id, M("60")}, {anna.Id, M("40")}};
    TOwner none;
    Repo->Owners().ApplyShareChange(Company.Id, change, none);
    // Jan is read again because the local copy was made before the change and still holds 50%.
    ASSERT_TRUE(Repo->Owners().FindById(jan.Id, jan));
    auto after = Open(jan);
    EXPECT_FALSE(after->ShareEditable());
    EXPECT_FALSE(after->ShareEdit()->isEnabled());
    const QString info = after->DataInfoLabel()->text();
    EXPECT_TRUE(info.contains(U(" Udziały: od początku 50%, od 01.02.2025 60%."))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(
        U(" Udział zmienia się w oknie Właściciele (zmiana udziałów, przystąpienie, wystąpienie).")))
        << info.toStdString();

    // An owner who left has no editable share even with one share row.
    TOwner gone = jan;
    // This owner exists only in memory. ShareHistoryText is static and works from the owner and
    // the list it is given, so no row with id 77 is needed.
    gone.Id = 77;
    gone.ExitDate = D(2025, 1, 31);
    EXPECT_EQ(TfrmOwner::ShareHistoryText(gone, {}), U("Wspólnik do 31.01.2025."));
}

TEST_F(OwnerFormTest, SavingKeepsThePreviousIdentityOnlyWhenItChanged)
{
    auto form = Open(Saved("Jan", "Kowalski", "100"));
    // The e-mail address is not part of the identity, so saving it adds no history entry. It is
    // also stored in lower case.
    form->EmailEdit()->setText(U("Jan@Example.PL"));
    ASSERT_TRUE(form->SaveOwner());
    EXPECT_EQ(form->StatusText(), U("Zapisano dane właściciela."));
    EXPECT_TRUE(form->IdentityHistory().isEmpty());
    EXPECT_EQ(form->Owner().Email, U("jan@example.pl"));

    // The moment of the save becomes the time of the history entry, which the delete question
    // later quotes as 21.03.2025 09:30. Separate days also make the order of the two entries
    // certain.
    Clock::SetFixed(QDateTime(D(2025, 3, 21), QTime(9, 30)));
    form->LastNameEdit()->setText(U("Nowak"));
    ASSERT_TRUE(form->SaveOwner());
    EXPECT_EQ(form->StatusText(),
              U("Zapisano dane właściciela. Poprzednie dane identyfikacyjne są w zakładce Historia danych - zmianę "
                "zgłoś w ZUS w 7 dni (ZIUA w oknie deklaracji ZUS albo przez CEIDG); poprawkę pomyłki usuń z "
                "historii."));
    Clock::SetFixed(QDateTime(D(2025, 3, 22), QTime(9, 30)));
    form->LastNameEdit()->setText(U("Zielińska"));
    ASSERT_TRUE(form->SaveOwner());
    // Two changes of surname leave two replaced identities, Kowalski and then Nowak. The current
    // name, Zielińska, is not among them.
    ASSERT_EQ(form->IdentityHistory().size(), 2);
    EXPECT_EQ(form->IdentityHistory()[0].LastName, U("Nowak")); // the newest first
    EXPECT_EQ(GridGetValue(form->HistoryGrid(), 0, 2).toString(), U("Nowak"));
    EXPECT_TRUE(form->DeleteHistoryButton()->isEnabled());
    EXPECT_TRUE(form->HistoryInfoLabel()->text().startsWith(U("Poprzednie dane identyfikacyjne zapisane")));

    // Deleting asks first; No keeps the entry.
    QStringList questions;
    // Captured by reference below, so changing this variable later changes the answer given by the
    // same runner.
    int answer = mrNo;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        questions << dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
        return answer;
    });
    // No row is focused yet, so the click ends with a hint in the status and the question is never
    // asked.
    form->DeleteHistoryClick();
    EXPECT_EQ(form->StatusText(), U("Zaznacz wpis historii danych."));
    EXPECT_TRUE(questions.isEmpty());
    // Row 1 is the older entry, Kowalski, because the list starts with the newest.
    GridFocusRecord(form->HistoryGrid(), 1);
    form->DeleteHistoryClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], U("Usunąć wpis historii danych z 21.03.2025 09:30 (Kowalski Jan)? Program nie podpowie tych "
                              "danych w zgłoszeniu zmiany do ZUS (ZIUA)."));
    EXPECT_EQ(form->IdentityHistory().size(), 2);
    answer = mrYes;
    form->DeleteHistoryClick();
    ASSERT_EQ(form->IdentityHistory().size(), 1);
    EXPECT_EQ(form->StatusText(), U("Usunięto wpis historii danych: Kowalski Jan."));
    // One entry is left, so index 5 is out of range. It is turned down with the same message as a
    // missing selection.
    EXPECT_FALSE(form->DeleteIdentityHistory(5));
    EXPECT_EQ(form->StatusText(), U("Zaznacz wpis historii danych."));

    form->TabsWidget()->setCurrentIndex(3);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("owner-card-history"));

    // Without the delete right the button stays off.
    auto viewer = Open(form->Owner(), false, false);
    EXPECT_EQ(viewer->IdentityHistory().size(), 1);
    EXPECT_FALSE(viewer->DeleteHistoryButton()->isEnabled());
    EXPECT_FALSE(viewer->DeleteIdentityHistory(0));
}

TEST_F(OwnerFormTest, RefusalsStayInTheStatusAndSurviveAThemeSwitch)
{
    Saved("Jan", "Kowalski", "60");
    // Opened as an administrator, which is what makes the unlock group appear. The right does not
    // lift the limit on shares: 60 + 50 would be 110%, so the save is still refused.
    auto form = Open(TOwner::Make(0, M("50")), true);
    EXPECT_TRUE(form->UnlockGroup()->isVisibleTo(form.get()));
    form->FirstNameEdit()->setText(U("Anna"));
    form->LastNameEdit()->setText(U("Nowak"));
    EXPECT_FALSE(form->SaveOwner());
    EXPECT_EQ(form->StatusText(), U("Suma udziałów właścicieli przekroczyłaby 100% - pozostali mają razem 60%, dostępne "
                                    "40%. Najpierw zmniejsz udział innego właściciela."));
    EXPECT_FALSE(form->WasSaved());
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("owner-card-refused"));
    // The label's colour has to be worked out again for the new theme; one kept from the light
    // theme would not match ThemeErrorColor in the dark one.
    SetAppThemeMode(tmDark, false);
    // Lets queued events run, so the restyling is finished before the colour is read.
    ProcessPendingEvents();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
    // The theme belongs to the whole application, so it is put back to light for the tests that
    // follow.
    SetAppThemeMode(tmLight, false);
    ProcessPendingEvents();
}

// ---- ZUS page ----

TEST_F(OwnerFormTest, ZusOpensOnTheVersionInForce)
{
    // A share of 20% leaves room for the two owners of 40% added in the loop: 20 + 40 + 40 = 100.
    const TOwner none = Saved("Jan", "Kowalski", "20");
    auto fresh = Open(none);
    EXPECT_EQ(fresh->Zus().Id, 0);
    // A version starts on the first day of a month, so a new one opened on 20 March is proposed
    // for 1 March.
    EXPECT_EQ(fresh->ZusFromEdit()->Date(), D(2025, 3, 1));
    EXPECT_EQ(fresh->ZusKindCombo()->currentText(), U("Pełne składki"));
    EXPECT_TRUE(fresh->ZusInfoLabel()->text().startsWith(U("Nowa wersja - niezapisana. ")));
    EXPECT_FALSE(fresh->DeleteZusButton()->isEnabled());

    struct TCase {
        QDate First, Second;
        QDate Expected;
    };
    const TCase cases[] = {
        {D(2025, 1, 1), D(2025, 7, 1), D(2025, 1, 1)},  // March: January is in force
        {D(2025, 5, 1), D(2025, 7, 1), D(2025, 7, 1)},  // both ahead: the last one
    };
    int n = 0;
    for (const TCase& c : cases) {
        // The counter keeps the surnames distinct. The temporary byte array behind constData lives
        // until the end of this statement, long enough for Saved to read it.
        const TOwner owner = Saved("Anna", (QStringLiteral("Nowak") + QString::number(++n)).toUtf8().constData(), "40");
        StoreZus(owner.Id, c.First);
        StoreZus(owner.Id, c.Second);
        auto form = Open(owner);
        EXPECT_EQ(form->Zus().ValidFrom, c.Expected);
        // The selected row and the edited version are tracked separately, so both are checked to
        // point at the same dates.
        EXPECT_EQ(form->ZusHistory()[form->SelectedZusIndex()].ValidFrom, c.Expected);
        EXPECT_TRUE(form->ZusInfoLabel()->text().startsWith(U("Zapisana wersja. ")));
        EXPECT_TRUE(form->DeleteZusButton()->isEnabled());
        EXPECT_EQ(GridGetValue(form->ZusGrid(), 0, 2).toString(), U("Pełne składki"));
        EXPECT_EQ(GridGetValue(form->ZusGrid(), 0, 3).toString(), U("05 10 0 0"));
    }
}

TEST_F(OwnerFormTest, ZusEditingChecksAndStores)
{
    const TOwner owner = Saved("Jan", "Kowalski", "100");
    auto form = Open(owner);
    // The start relief takes no social contributions, whatever was filled in.
    form->SicknessCheck()->setChecked(true);
    // Filled in before the kind changes, so the test can show that EditedZus drops values that are
    // already present.
    form->DeclaredBaseEdit()->setText(U("5652.00"));
    EXPECT_EQ(form->EditedZus().DeclaredBase, M("5652"));
    form->ZusKindCombo()->setCurrentIndex(int(zkStartRelief));
    EXPECT_FALSE(form->SicknessCheck()->isEnabled());
    EXPECT_FALSE(form->LaborFundExemptCheck()->isEnabled());
    EXPECT_FALSE(form->DeclaredBaseEdit()->isEnabled());
    // EditedZus returns no sickness insurance and a zero base for the start relief, so the
    // controls that were disabled cannot leak old values into the row.
    const TZusSettings relief = form->EditedZus();
    EXPECT_FALSE(relief.VoluntarySickness);
    EXPECT_EQ(relief.DeclaredBase, Money());

    // The 15th is refused in the line and on save.
    form->ZusFromEdit()->SetDate(D(2025, 3, 15));
    EXPECT_TRUE(form->ZusInfoIsWarning());
    EXPECT_FALSE(form->SaveZus());
    EXPECT_TRUE(form->StatusIsError());
    // The refused save wrote nothing, so the owner still has no version at all.
    EXPECT_TRUE(Repo->Owners().GetZusSettings(owner.Id).isEmpty());

    // The date is put right first, which leaves the unreadable base as the only thing wrong.
    form->ZusFromEdit()->SetDate(D(2025, 3, 1));
    form->DeclaredBaseEdit()->setText(U("12,5,0"));
    EXPECT_EQ(form->ZusInfoLabel()->text(),
              U("Podstawę składek podaj w złotych, np. 5652,00 (puste - najniższa podstawa)."));
    EXPECT_FALSE(form->SaveZus());
    // An empty base is allowed and stored as zero, meaning the lowest base; only text that cannot
    // be read is refused.
    form->DeclaredBaseEdit()->setText(QString());
    ASSERT_TRUE(form->SaveZus()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Zapisano dane ZUS od 01.03.2025."));
    TZusSettingsList stored = Repo->Owners().GetZusSettings(owner.Id);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].Kind, zkStartRelief);
    EXPECT_FALSE(stored[0].VoluntarySickness);
    EXPECT_EQ(stored[0].DeclaredBase, Money());
    EXPECT_TRUE(form->ZusInfoLabel()->text().startsWith(U("Zapisana wersja. ")));

    // "Nowa wersja" on 20 March: 1 April, a copy of the version shown.
    form->NewZusButton()->click();
    EXPECT_EQ(form->StatusText(), U("Nowa wersja danych ZUS - uzupełnij dane i zapisz."));
    EXPECT_EQ(form->Zus().Id, 0);
    EXPECT_EQ(form->ZusFromEdit()->Date(), D(2025, 4, 1));
    EXPECT_EQ(form->ZusKindCombo()->currentIndex(), int(zkStartRelief));
    // An unsaved version has no row in the grid, which the index shows as -1.
    EXPECT_EQ(form->SelectedZusIndex(), -1);
    form->ZusKindCombo()->setCurrentIndex(int(zkFull));
    form->DeclaredBaseEdit()->setText(U("5 652,00"));
    ASSERT_TRUE(form->SaveZus()) << form->StatusText().toStdString();
    EXPECT_EQ(form->ZusHistory().size(), 2);
    EXPECT_EQ(form->Zus().ValidFrom, D(2025, 4, 1));
    // The versions run from the oldest, so April is row 1 and March row 0. March has a zero base,
    // and the grid shows that as an empty cell.
    EXPECT_EQ(GridGetValue(form->ZusGrid(), 1, 6).value<Money>(), M("5652"));
    EXPECT_TRUE(GridGetValue(form->ZusGrid(), 0, 6).isNull());

    // Deleting asks, then shows the version in force today.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
                  U("Usunąć dane ZUS obowiązujące od 01.04.2025?"));
        return int(mrYes);
    });
    form->DeleteZusClick();
    EXPECT_EQ(form->StatusText(), U("Usunięto dane ZUS od 01.04.2025."));
    // With April gone, the card falls back to the March version, which is in force on the
    // fixture's day.
    EXPECT_EQ(form->Zus().ValidFrom, D(2025, 3, 1));
    form->TabsWidget()->setCurrentIndex(2);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("owner-card-zus"));
}

} // namespace
} // namespace vendaro::test
