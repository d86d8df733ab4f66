// The CEIDG partners of a civil partnership against the company's owners:
// who counts as known, how NIPs are shown, and what may be chosen.
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/owners/CeidgPartnersForm.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// An entry as CEIDG would return it for a person found; without a NIP argument the number is empty
// and only the names can match.
TCeidgEntry Partner(const char* first, const char* last, const char* nip = "")
{
    TCeidgEntry e;
    e.Found = true;
    e.FirstName = U(first);
    e.LastName = U(last);
    e.Nip = U(nip);
    e.StartDate = QDate(2020, 5, 4);
    return e;
}

TOwner Owner(const char* first, const char* last, const char* nip = "")
{
    TOwner o;
    o.FirstName = U(first);
    o.LastName = U(last);
    o.Nip = U(nip);
    return o;
}

TCompany Company()
{
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = U("Kowalski s.c.");
    c.Nip = U("5260250995");
    return c;
}

using CeidgPartnersFormTest = TWindowTest;

TEST_F(CeidgPartnersFormTest, WhoIsAlreadyAnOwner)
{
    // The members Partner and Owner hide the helper functions of the same name only inside this
    // struct; the table below still calls the functions.
    struct TCase {
        TCeidgEntry Partner;
        TOwner Owner;
        bool Known;
    };
    // The first row matches by number alone, as the names differ: 123-456-32-18 without dashes is
    // 1234563218. The second has no numbers and matches by name. In the last, the number and the
    // last name both differ.
    const TCase cases[] = {
        {Partner("Jan", "Kowalski", "123-456-32-18"), Owner("X", "Y", "1234563218"), true},  // NIP digits
        {Partner("Jan", "Kowalski"), Owner(" JAN ", "kowalski "), true},                      // case and blanks
        {Partner("Łukasz", "Nowak"), Owner("łukasz", "Nowak"), false},                          // Ł is not ł
        {Partner("", ""), Owner("", ""), false},                                                 // no last name
        {Partner("Jan", "Kowalski", "1234563218"), Owner("Jan", "Nowak", "5260250995"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmCeidgPartners::IsKnown(c.Partner, {c.Owner}), c.Known)
            << c.Partner.FirstName.toStdString() << ' ' << c.Partner.LastName.toStdString();
}

TEST_F(CeidgPartnersFormTest, AKnownPartnerCannotBeChosen)
{
    // Jan's owner record has no NIP, so he is recognised by name although the CEIDG entry carries
    // a number. Anna is new.
    const QList<TCeidgEntry> partners{Partner("Jan", "Kowalski", "1234563218"), Partner("Anna", "Nowak", "12345")};
    TfrmCeidgPartners form(nullptr, partners, {Owner("Jan", "Kowalski")}, Company());
    EXPECT_EQ(form.TitleText(), U("Wspólnicy z CEIDG"));
    EXPECT_EQ(form.SubtitleText(), U("Spółka cywilna Kowalski s.c. (NIP 526-025-09-95)"));
    EXPECT_EQ(form.StatusText(), U("Wspólników w CEIDG: 2."));
    // Column 3 holds the NIP and column 7 whether the partner is already an owner, both read as
    // the grid shows them.
    EXPECT_EQ(GridGetValue(form.View(), 0, 3).toString(), U("123-456-32-18"));
    EXPECT_EQ(GridGetValue(form.View(), 1, 3).toString(), U("12345")); // not a NIP: as received
    EXPECT_EQ(GridGetValue(form.View(), 0, 7).toString(), U("tak"));
    EXPECT_EQ(GridGetValue(form.View(), 1, 7).toString(), U("nie"));

    // The first row is selected on opening even when that partner is known, so the button starts
    // disabled here.
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_FALSE(form.ChooseButton()->isEnabled());
    // Choose repeats the check behind the disabled button and puts the reason in the status line.
    EXPECT_FALSE(form.Choose());
    EXPECT_EQ(form.StatusText(), U("Jan Kowalski jest już właścicielem firmy - zmień dane w oknie właściciela."));
    form.show();
    SaveSnapshot(&form, QStringLiteral("ceidg-partners"));
    EXPECT_TRUE(form.SelectPartner(1));
    EXPECT_TRUE(form.ChooseButton()->isEnabled());
    EXPECT_TRUE(form.Choose());
    // The choice is the partner's index in the list passed in, counted from 0.
    EXPECT_EQ(form.Chosen(), 1);

    // With no partners there is no selection, and Choose asks for one instead of reading a row.
    TfrmCeidgPartners empty(nullptr, {}, {}, Company());
    EXPECT_EQ(empty.SelectedIndex(), -1);
    EXPECT_FALSE(empty.Choose());
    EXPECT_EQ(empty.StatusText(), U("Zaznacz wspólnika na liście."));
}

TEST_F(CeidgPartnersFormTest, ClosingWithoutAChoiceGivesMinusOne)
{
    TAppModalRunnerScope runner([](QDialog& dialog) {
        auto* form = static_cast<TfrmCeidgPartners*>(&dialog);
        // Selecting is not choosing: row 0 is marked, yet closing with mrClose must give -1 and
        // not 0.
        form->SelectPartner(0);
        return int(mrClose);
    });
    EXPECT_EQ(TfrmCeidgPartners::Execute({Partner("Anna", "Nowak")}, {}, Company()), -1);
}

} // namespace
} // namespace vendaro::test
