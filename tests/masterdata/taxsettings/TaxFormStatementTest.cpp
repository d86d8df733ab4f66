// The statement on the form of income tax and the cash-method notice: which
// parts a year needs, their texts, the addressee, the identifiers, and the
// tax card that has nothing to file.
#include "core/print/PrintDocument.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/taxsettings/TaxFormStatement.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Settings for one year; tests pass the current year and the previous one as a pair, because the
// texts depend on the change between them. The rate is filled in for the lump sum alone.
TPitSettings Pit(int year, TTaxForm form, bool cash = false)
{
    TPitSettings pit = NewPitSettings(1, 2, year);
    pit.TaxForm = form;
    pit.CashMethod = cash;
    if (form == tfLumpSum)
        pit.LumpSumRate = Money::FromInt(12);
    return pit;
}

// The first address line has blanks around it on purpose, to show that the printed address is
// trimmed. Empty strings for the office or the NIP lead to the fallbacks checked in the last test.
TOwner Owner(const char* office = "1471", const char* nip = "1234563218")
{
    TOwner owner = TOwner::Make(1, Money::FromInt(50));
    owner.FirstName = U("Jan");
    owner.LastName = U("Kowalski");
    owner.Pesel = U("85010112345");
    owner.Nip = U(nip);
    owner.AddressLine1 = U(" ul. Polna 1 ");
    owner.AddressLine2 = U("00-001 Warszawa");
    owner.TaxOfficeCode = U(office);
    return owner;
}

// The NIP differs from the owner's, so a test can tell whose number was printed.
TCompany Company()
{
    TCompany company;
    company.Clear(ckBusiness);
    company.Name = U("Kowalski i Nowak s.c.");
    company.Nip = U("5260250995");
    return company;
}

// The clock is fixed at 12 January 2026, so the printed date does not depend on the day the tests
// run. HasPartners decides whether the company appears as a civil partnership or as the owner's
// own business.
TTaxContext Context(bool partners)
{
    TTaxContext context = NewTaxContext(QDateTime(QDate(2026, 1, 12), QTime(9, 0)));
    context.HasPartners = partners;
    return context;
}

// Returns the value of the first pair with this caption. A missing caption gives a marker text
// instead of an empty string, so a test can tell a pair that was left out from one printed without
// a value, and can assert the absence itself.
QString Pair(const TPrintSection& section, const QString& caption)
{
    for (const TPrintPair& pair : section.Pairs)
        if (pair.Caption == caption)
            return pair.Value;
    return U("(brak)");
}

class TaxFormStatementTest : public ::testing::Test {
protected:
    // Runs before each test, so one process registers the module several times. Without the list,
    // office code 1471 could not be turned into a name.
    void SetUp() override { RegisterOwnersModule(); } // the built-in list of tax offices
};

TEST_F(TaxFormStatementTest, APartnerMovingFromScaleToLinear)
{
    // The current year comes first and the previous one second; swapping them would reverse the
    // change being declared. The last argument is the portal address printed in the filing
    // instructions.
    const TPrintDocument d = BuildTaxFormStatement(Pit(2026, tfLinear), Pit(2025, tfScale), Owner(), Company(),
                                                   Context(true), U("https://portal.test"));
    EXPECT_EQ(d.Title, U("Oświadczenie o formie opodatkowania"));
    EXPECT_EQ(d.Subtitle, U("Jan Kowalski - rok podatkowy 2026"));
    EXPECT_FALSE(d.Landscape);
    // ASSERT stops the test here, because the lines below index both sections.
    ASSERT_EQ(d.Sections.size(), 2); // no cash method: no notice
    const TPrintSection& s = d.Sections[0];
    // A different form in the previous year makes this a statement of change; with the same form
    // the title speaks of a choice.
    EXPECT_EQ(s.Title, U("Oświadczenie o zmianie formy opodatkowania"));
    // The town is not taken from the owner's address but left as 35 dots to fill in by hand; the
    // date comes from the context.
    EXPECT_EQ(Pair(s, U("Miejscowość i data")), QString(35, u'.') + U(", 2026.01.12"));
    EXPECT_EQ(Pair(s, U("Podatnik")), U("Jan Kowalski"));
    EXPECT_EQ(Pair(s, U("NIP")), U("123-456-32-18"));
    EXPECT_EQ(Pair(s, U("Adres zamieszkania")), U("ul. Polna 1, 00-001 Warszawa"));
    EXPECT_EQ(Pair(s, U("Spółka cywilna")), U("Kowalski i Nowak s.c., NIP 526-025-09-95"));
    // The office name between the prefix and the code is left open, so the built-in list can be
    // reworded without breaking the test.
    EXPECT_TRUE(Pair(s, U("Adresat")).startsWith(U("Naczelnik - "))) << Pair(s, U("Adresat")).toStdString();
    EXPECT_TRUE(Pair(s, U("Adresat")).endsWith(U(" (1471)")));
    EXPECT_EQ(Pair(s, U("Forma w roku 2025")), TaxFormCaption(tfScale));
    // With partners, the sentence is limited to the income from the named partnership. The legal
    // basis follows, then empty lines with CRLF endings and 56 dots as the place to sign.
    EXPECT_EQ(s.Notes, U("Oświadczam, że od roku podatkowego 2026 ") + TaxFormChoiceText(tfLinear)
                           + U(" - w zakresie przychodów z udziału w spółce cywilnej Kowalski i Nowak s.c. (NIP "
                               "526-025-09-95). Oświadczenie składam na podstawie art. 9a ust. 2 ustawy z dnia 26 "
                               "lipca 1991 r. o podatku dochodowym od osób fizycznych.\r\n\r\n\r\n")
                           + QString(56, u'.') + U("\r\npodpis podatnika"));
    const TPrintSection& filing = d.Sections[1];
    EXPECT_EQ(filing.Title, U("Sposób i termin złożenia (ta strona zostaje u podatnika)"));
    EXPECT_TRUE(filing.Notes.contains(U("1. CEIDG - wniosek o zmianę wpisu w https://portal.test (logowanie")));
    EXPECT_TRUE(filing.Notes.endsWith(U("program sprawdzi termin.")));
    EXPECT_TRUE(d.Validate().isEmpty()) << d.Validate().toStdString();
}

TEST_F(TaxFormStatementTest, StatementTextsByForm)
{
    struct TCase {
        TTaxForm Previous, Now;
        // When false, a default-constructed previous year is passed and the Previous value of the
        // row is ignored.
        bool HasPrevious;
        const char* Starts;
        const char* Ends;
    };
    // Leaving the lump sum adds a resignation before the new choice, and moving to it cites the
    // 1998 act instead of the 1991 one. Without a previous year the text is a plain choice, with
    // no resignation.
    const TCase cases[] = {
        {tfLumpSum, tfScale, true,
         "Oświadczam, że od roku podatkowego 2026 rezygnuję z opodatkowania ryczałtem od przychodów ewidencjonowanych i "
         "wybieram opodatkowanie dochodów z pozarolniczej działalności gospodarczej na zasadach ogólnych",
         "(art. 27 ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób fizycznych)."},
        {tfScale, tfLumpSum, true,
         "Oświadczam, że od roku podatkowego 2026 wybieram opodatkowanie przychodów z pozarolniczej działalności "
         "gospodarczej ryczałtem od przychodów ewidencjonowanych.",
         " Oświadczenie składam na podstawie art. 9 ust. 1 ustawy z dnia 20 listopada 1998 r. o zryczałtowanym "
         "podatku dochodowym od niektórych przychodów osiąganych przez osoby fizyczne."},
        {tfScale, tfScale, false, "Oświadczam, że od roku podatkowego 2026 wybieram opodatkowanie dochodów",
         "(art. 27 ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób fizycznych)."},
    };
    for (const TCase& c : cases) {
        const TPitSettings previous = c.HasPrevious ? Pit(2025, c.Previous) : TPitSettings();
        const QString text = StatementText(Pit(2026, c.Now), previous, Company(), false);
        // Only the beginning and the end are fixed, so the wording between them may change.
        EXPECT_TRUE(text.startsWith(U(c.Starts))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(U(c.Ends))) << text.toStdString();
    }
}

TEST_F(TaxFormStatementTest, TheSameFormNeedsNoStatementButPrintsIt)
{
    const TPrintDocument d =
        BuildTaxFormStatement(Pit(2026, tfScale), Pit(2025, tfScale), Owner(), Company(), Context(false));
    ASSERT_EQ(d.Sections.size(), 2);
    EXPECT_EQ(d.Sections[0].Title, U("Oświadczenie o wyborze formy opodatkowania"));
    EXPECT_TRUE(Pair(d.Sections[0], U("Działalność gospodarcza")).startsWith(U("Kowalski i Nowak s.c.")));
    // The statement is still printed, and the filing page is where the reader learns that nothing
    // has to be filed.
    EXPECT_TRUE(Pair(d.Sections[1], U("Oświadczenie o formie opodatkowania"))
                    .endsWith(U(" (forma bez zmiany względem roku poprzedniego - oświadczenie nie jest wymagane, "
                                "wybór obowiązuje nadal)")));
    // No address was passed to the builder, so the instructions use the default one.
    EXPECT_TRUE(d.Sections[1].Notes.contains(BusinessPortalAddress()));
}

TEST_F(TaxFormStatementTest, TheTaxCardPrintsOnlyTheEndOfTheCashMethod)
{
    TPitSettings card = Pit(2026, tfTaxCard);
    // The date on which the notice was filed; it is printed on the filing page and does not by
    // itself call for a notice, as the refusal below shows.
    card.CashMethodNoticeDate = QDate(2026, 1, 8);
    const TPrintDocument d =
        BuildTaxFormStatement(card, Pit(2025, tfScale, true), Owner(), Company(), Context(false));
    // The cash method was on in 2025 and is off in 2026, so the notice of resignation takes the
    // place of the form statement, and the filing page follows it.
    ASSERT_EQ(d.Sections.size(), 2);
    EXPECT_EQ(d.Sections[0].Title, U("Zawiadomienie o rezygnacji z metody kasowej (art. 14c ustawy o PIT)"));
    EXPECT_TRUE(d.Sections[0].Notes.startsWith(
        U("Zawiadamiam o rezygnacji z metody kasowej rozliczania przychodów z pozarolniczej działalności gospodarczej, "
          "o której mowa w art. 14c ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób fizycznych, od roku "
          "podatkowego 2026.")));
    // The marker text proves that the filing page has no pair for the form statement.
    EXPECT_EQ(Pair(d.Sections[1], U("Oświadczenie o formie opodatkowania")), U("(brak)"));
    EXPECT_EQ(Pair(d.Sections[1], U("Złożono zawiadomienie")), U("2026.01.08"));
    EXPECT_TRUE(d.Sections[1].Notes.startsWith(U("Zawiadomienie o metodzie kasowej składa się na piśmie")));

    try {
        // With the tax card in both years and no cash method there is no part left to print, so
        // the builder throws instead of returning an empty document. The message names the year
        // from the settings.
        BuildTaxFormStatement(card, Pit(2025, tfTaxCard), Owner(), Company(), Context(false));
        ADD_FAILURE() << "nothing to print, no refusal";
    } catch (const EPrintDocumentError& e) {
        EXPECT_EQ(e.Message(), U("Karty podatkowej nie wybiera się oświadczeniem (od 2022 r. tylko kontynuacja) - "
                                 "wybierz formę opodatkowania na rok 2026."));
    }
}

TEST_F(TaxFormStatementTest, AddresseeAndIdentifiers)
{
    // No code gives a dotted line to fill in by hand, while a code missing from the list is
    // printed as it stands, so the reader can still find the office.
    EXPECT_EQ(TaxOfficeAddressee(QString()), U("Naczelnik Urzędu Skarbowego ") + QString(54, u'.'));
    EXPECT_EQ(TaxOfficeAddressee(U("9999")), U("Naczelnik urzędu skarbowego, kod 9999"));
    TPrintSection section;
    StatementHeader(section, Owner("", ""), Company(), false, QDate(2026, 1, 12));
    EXPECT_EQ(Pair(section, U("NIP")), U("526-025-09-95")); // the company's for an owner without one
    EXPECT_EQ(Pair(section, U("Adresat")), U("Naczelnik Urzędu Skarbowego ") + QString(54, u'.'));
    // A missing first name must not leave a leading space before the last name.
    TOwner nameless = Owner();
    nameless.FirstName.clear();
    EXPECT_EQ(TaxpayerName(nameless), U("Kowalski"));
    // The cash method chosen under lump sum cites the lump-sum act as well.
    TPitSettings lump = Pit(2026, tfLumpSum, true);
    EXPECT_EQ(CashMethodNoticeText(lump),
              U("Zawiadamiam, że od roku podatkowego 2026 wybieram metodę kasową rozliczania przychodów z "
                "pozarolniczej działalności gospodarczej, o której mowa w art. 14c ustawy z dnia 26 lipca 1991 r. o "
                "podatku dochodowym od osób fizycznych w związku z art. 6 ust. 1g ustawy z dnia 20 listopada 1998 r. "
                "o zryczałtowanym podatku dochodowym od niektórych przychodów osiąganych przez osoby fizyczne."));
    // A notice is due when the use of the cash method changes: here it starts with no earlier
    // settings. Using it in both years, as in the next check, needs none.
    EXPECT_TRUE(NeedsCashMethodNotice(lump, TPitSettings(), Context(false)));
    EXPECT_FALSE(NeedsCashMethodNotice(Pit(2026, tfScale, true), Pit(2025, tfScale, true), Context(false)));
}

} // namespace
} // namespace vendaro
