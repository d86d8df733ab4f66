// The de minimis request and register: the shared small texts, which earlier
// aid the request declares, the register's sum and remainder.
#include "assets/prints/DeMinimisPrints.h"
#include "assets/FixedAssetTestSupport.h"
#include "masterdata/company/Company.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {


// The full and the short name differ so that a test can tell which one a document prints. REGON is
// left unset, and the request is expected to drop that pair.
TCompany AidCompany()
{
    TCompany c;
    c.Name = S("Zakład Ślusarski Jan Kowalski");
    c.ShortName = S("Ślusarz");
    c.Nip = S("5260250995");
    c.AddressLine1 = S("ul. Łąkowa 5");
    c.AddressLine2 = S("00-950 Warszawa");
    return c;
}

// Gives an aid with the same asset, rates and grantor each time; callers vary what decides whether
// it counts: source, grant day, value and state. The euro rate of 4.0 keeps the sums easy to
// follow: 8000 zł is 2000 euro. No certificate and no AssetId are set, so tests that need them add
// them.
TDeMinimisAid Aid(int id, TDeMinimisSource source, const QDate& granted, const char* pln, TDeMinimisState state)
{
    TDeMinimisAid a;
    a.Id = id;
    a.Source = source;
    a.State = state;
    a.GrantDate = granted;
    a.Grantor = S("Naczelnik Urzędu Skarbowego");
    a.LegalBasis = S("art. 22k ust. 7");
    a.AidForm = S("ulga");
    a.AssetName = S("Tokarka");
    a.InitialValue = M("100000");
    a.OneOffAmount = M("100000");
    a.OneOffMonth = granted;
    a.StandardRate = M("14");
    a.TaxRate = M("19");
    a.DiscountRate = M("5.8125");
    a.ValuePln = M(pln);
    a.EuroRate = 4.0;
    return a;
}

// Returns the value of the first pair with this caption. The marker for a missing pair lets a test
// tell a row that was left out from a row printed with an empty value.
QString PairOf(const TPrintSection& section, const char* caption)
{
    for (const TPrintPair& pair : section.Pairs)
        if (pair.Caption == S(caption))
            return pair.Value;
    return S("<none>");
}

TEST(DeMinimisPrintTexts, TheSharedForms)
{
    // A percentage is rounded to at most four decimals and loses its trailing zeros, so 5.81254
    // gives 5,8125% and 19 gives 19%. The euro rate below keeps its four decimals even for zero.
    EXPECT_EQ(DeMinimisPercentText(M("5.8125")), S("5,8125%"));
    EXPECT_EQ(DeMinimisPercentText(M("19")), S("19%"));
    EXPECT_EQ(DeMinimisPercentText(M("5.81254")), S("5,8125%"));
    EXPECT_EQ(EuroRateText(4.3), S("4,3000"));
    EXPECT_EQ(EuroRateText(0), S("0,0000"));
    struct TCase {
        const char* Line1;
        const char* Line2;
        const char* Expected;
    } cases[] = {{"ul. Łąkowa 5", "00-950 Warszawa", "ul. Łąkowa 5, 00-950 Warszawa"},
                 {"", "00-950 Warszawa", "00-950 Warszawa"},
                 {"ul. Łąkowa 5 ", "  ", "ul. Łąkowa 5"},
                 {"", "", ""}};
    // Both address lines are trimmed before they are joined. A blank one takes its comma with it,
    // so "ul. Łąkowa 5 " with a second line of spaces gives just "ul. Łąkowa 5".
    for (const TCase& c : cases) {
        TCompany company;
        company.AddressLine1 = S(c.Line1);
        company.AddressLine2 = S(c.Line2);
        EXPECT_EQ(DeMinimisAddressText(company), S(c.Expected)) << c.Expected;
    }
    // A value made of blanks counts as missing and becomes a dotted line of 54 characters to be
    // filled in by hand.
    EXPECT_EQ(ValueOrDots(S("  ")), QString(54, u'.'));
    EXPECT_EQ(ValueOrDots(S("62.10")), S("62.10"));
    EXPECT_EQ(YesNoText(true), S("[X] tak   [ ] nie"));
    EXPECT_EQ(YesNoText(false), S("[ ] tak   [X] nie"));
    // An unset answer ticks neither box, which is different from a "no".
    EXPECT_EQ(YesNoText(std::nullopt), S("[ ] tak   [ ] nie"));
    EXPECT_EQ(BoxText(true, S("inna: spółka")), S("[X] inna: spółka"));
    EXPECT_EQ(BoxText(false, S("mały")), S("[ ] mały"));
}

TEST(DeMinimisPrints, ARequestWithoutEarlierAidDeclaresNone)
{
    // None of the four aids may count as earlier aid, each for its own reason: the first is the
    // one the request is about, the second is cancelled, the third is not de minimis, and the
    // fourth was granted one day before the period begins.
    const TDeMinimisAid aid = Aid(1, dmsOneOffDepreciation, QDate(2026, 3, 20), "8000", dmtEstimated);
    const TDeMinimisAid cancelled = Aid(2, dmsOneOffDepreciation, QDate(2025, 3, 20), "4000", dmtCancelled);
    const TDeMinimisAid other = Aid(3, dmsNonDeMinimis, QDate(2025, 5, 20), "4000", dmtConfirmed);
    const TDeMinimisAid tooOld = Aid(4, dmsOther, QDate(2023, 3, 20), "4000", dmtConfirmed);
    const TPrintDocument document =
        DeMinimisRequestDocument(AidCompany(), aid, {aid, cancelled, other, tooOld}, QString());
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_FALSE(document.Landscape);
    EXPECT_EQ(document.Title, S("Wniosek o wydanie zaświadczenia o pomocy de minimis"));
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(s.Title, S("Wniosek"));
    EXPECT_FALSE(s.HasTable());
    // With an empty office text the addressee ends in 47 dots.
    EXPECT_EQ(PairOf(s, "Adresat"), S("Naczelnik Urzędu Skarbowego w ") + QString(47, u'.'));
    EXPECT_EQ(PairOf(s, "Wnioskodawca"), S("Zakład Ślusarski Jan Kowalski (Ślusarz)"));
    EXPECT_EQ(PairOf(s, "REGON"), S("<none>"));
    EXPECT_EQ(PairOf(s, "Adres"), S("ul. Łąkowa 5, 00-950 Warszawa"));
    // The month comes from OneOffMonth, which Aid sets to the grant day; the day of that date is
    // not printed.
    EXPECT_EQ(PairOf(s, "Miesiąc dokonania odpisu"), S("2026.03"));
    EXPECT_EQ(PairOf(s, "Stawka amortyzacji z wykazu"), S("14%"));
    EXPECT_EQ(PairOf(s, "Dzień udzielenia pomocy"),
              S("2026.03.20 (przyjęty: termin zapłaty zaliczki za miesiąc odpisu)"));
    // The euro value is the zloty value divided by the aid's own rate: 8000 / 4.0 = 2000.
    EXPECT_EQ(PairOf(s, "Wartość pomocy brutto"),
              S("8 000,00 zł = 2 000,00 euro (kurs 4,0000 zł/euro) - wartość wyliczona przez wnioskodawcę"));
    EXPECT_TRUE(PairOf(s, "Sposób wyliczenia").endsWith(S("stawka podatku 19%, stopa referencyjna 5,8125%.")));
    // The period includes the grant day, so three years ending on 2026.03.20 begin on 2023.03.21.
    // The aid of 2023.03.20 misses it by a day, and the declaration says that no aid was received.
    EXPECT_TRUE(s.Notes.startsWith(S("Oświadczam, że w okresie 3 lat przed dniem udzielenia pomocy (od 2023.03.21 do "
                                     "2026.03.20) nie otrzymałem/am pomocy de minimis.\r\n\r\nZałączniki:\r\n1. ")))
        << s.Notes.toStdString();
    EXPECT_TRUE(s.Notes.endsWith(S("\r\n\r\n\r\n") + QString(50, u'.') + S("\r\npodpis wnioskodawcy")));
}

TEST(DeMinimisPrints, AnAidOfTheSameDayCountsAsEarlierAid)
{
    // The source dmsOther turns the request into an information: title and section title change,
    // the subtitle is the AssetName, and the pair with the calculation is gone.
    TDeMinimisAid aid = Aid(1, dmsOther, QDate(2026, 3, 20), "8000", dmtConfirmed);
    aid.AssetName = S("Dotacja na szkolenia");
    aid.CertificateNo = S("Z/7");
    aid.CertificateDate = QDate(2026, 4, 2);
    // Granted on the very day of the aid being printed, this one still belongs in the table,
    // because the period includes its last day.
    TDeMinimisAid sameDay = Aid(2, dmsOneOffDepreciation, QDate(2026, 3, 20), "4000", dmtConfirmed);
    sameDay.CertificateNo = S("Z/5");
    const TDeMinimisAid cancelled = Aid(3, dmsOneOffDepreciation, QDate(2025, 3, 20), "4000", dmtCancelled);
    const TPrintDocument document =
        DeMinimisRequestDocument(AidCompany(), aid, {aid, sameDay, cancelled}, S("Urzędu Skarbowego w Kielcach"));
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_EQ(document.Title, S("Informacja o pomocy de minimis"));
    EXPECT_EQ(document.Subtitle, S("Dotacja na szkolenia"));
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(s.Title, S("Pomoc de minimis"));
    // The office text follows "Naczelnik" directly, so the caller passes it already in the
    // genitive.
    EXPECT_EQ(PairOf(s, "Adresat"), S("Naczelnik Urzędu Skarbowego w Kielcach"));
    EXPECT_EQ(PairOf(s, "Dzień udzielenia pomocy"), S("2026.03.20"));
    EXPECT_EQ(PairOf(s, "Zaświadczenie"), S("Z/7 z dnia 2026.04.02"));
    EXPECT_EQ(PairOf(s, "Sposób wyliczenia"), S("<none>"));
    ASSERT_EQ(s.Columns.size(), 7);
    // Of the three aids passed in, the printed one and the cancelled one are left out. The ASSERT
    // also guards the access to the first row below.
    ASSERT_EQ(s.Rows.size(), 1);
    // The third cell joins LegalBasis and AidForm with a space. The two amounts are the same aid
    // in zloty and in euro: 4000 / 4.0 = 1000.
    EXPECT_EQ(s.Rows[0].Cells, (QStringList{S("1"), S("Naczelnik Urzędu Skarbowego"), S("art. 22k ust. 7 ulga"),
                                            S("2026.03.20"), S("4 000,00"), S("1 000,00"), S("Z/5")}));
    EXPECT_EQ(s.Totals[0].Cells[4], S("4 000,00"));
    // The declared total repeats the euro sum of the table, here its single row of 1000, and sets
    // it against the limit of 300 000 euro.
    EXPECT_EQ(s.Notes, S("Oświadczam, że w okresie 3 lat przed dniem udzielenia pomocy (od 2023.03.21 do 2026.03.20) "
                         "otrzymałem/am pomoc de minimis wymienioną w tabeli powyżej - łącznie 1 000,00 euro (limit "
                         "300 000 euro).\r\n\r\n\r\n") +
                           QString(50, u'.') + S("\r\npodpis wnioskodawcy"));
}

TEST(DeMinimisPrints, TheRegisterListsEveryAidAndItsRemainderTurnsNegative)
{
    // At the rate of 4.0 this aid is worth 1 200 000 / 4 = 300 000 euro, which uses up the whole
    // limit. The next one adds 40 004 / 4 = 10 001 euro and takes the sum over it.
    TDeMinimisAid big = Aid(1, dmsOneOffDepreciation, QDate(2025, 6, 1), "1200000", dmtConfirmed);
    big.CertificateNo = S("Z/1");
    const TDeMinimisAid more = Aid(2, dmsOther, QDate(2026, 1, 10), "40004", dmtEstimated);
    // This aid and the next are worth 20 000 euro each. They get rows in the register but must
    // stay out of its sum, so a filter in the wrong place would show in the totals.
    const TDeMinimisAid cancelled = Aid(3, dmsOneOffDepreciation, QDate(2026, 2, 1), "80000", dmtCancelled);
    const TDeMinimisAid other = Aid(4, dmsNonDeMinimis, QDate(2026, 2, 1), "80000", dmtConfirmed);
    const TPrintDocument document =
        DeMinimisRegisterDocument(AidCompany(), {big, more, cancelled, other}, QDate(2026, 3, 31));
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_TRUE(document.Landscape);
    EXPECT_EQ(document.Title, S("Rejestr pomocy de minimis"));
    EXPECT_EQ(document.Subtitle, S("Ślusarz (NIP 526-025-09-95) - stan na 2026.03.31"));
    const TPrintSection& s = document.Sections[0];
    ASSERT_EQ(s.Columns.size(), 9);
    ASSERT_EQ(s.Rows.size(), 4); // the cancelled and the non-de minimis aid are listed too
    EXPECT_EQ(s.Rows[0].Cells[6], S("4,0000"));
    // The last cell is the caption of the state, followed by the certificate number when the aid
    // has one.
    EXPECT_EQ(s.Rows[0].Cells[8], DeMinimisStateCaption(dmtConfirmed) + S(", nr Z/1"));
    EXPECT_EQ(s.Totals[0].Cells[3], S("Pomoc w okresie 3 lat do 2026.03.31"));
    // 300 000 + 10 001 = 310 001 euro. The remainder in the notes is 300 000 - 310 001 = -10 001;
    // it is printed as a negative number and not cut off at zero.
    EXPECT_EQ(s.Totals[0].Cells[7], S("310 001,00"));
    EXPECT_TRUE(s.Notes.contains(S("Wykorzystano 310 001,00 euro, pozostało -10 001,00 euro.")))
        << s.Notes.toStdString();
}


TEST(DeMinimisPrints, TheInformationFormOfAOneOffAid)
{
    TDeMinimisApplicant applicant;
    applicant.LegalForm = S("osoba fizyczna prowadząca działalność gospodarczą");
    applicant.Size = desSmall;
    // Each bit stands for one lettered question of item 9, counted from a), so bit 1 ticks b).
    applicant.Links = 0b00010; // b)
    applicant.LinkedTaxIds = S("1234563218");
    applicant.LinkedAidEur = M("1500");
    applicant.Agriculture = true;
    TDeMinimisAid aid = Aid(1, dmsOneOffDepreciation, QDate(2026, 3, 20), "8000", dmtEstimated);
    // The shared AssetId links the grant to this aid. It brings the grant into the table of the
    // fourth section, and since the grant is not de minimis, it also answers the question about
    // other aid for the same costs with yes.
    aid.AssetId = 5;
    TDeMinimisAid grant = Aid(2, dmsNonDeMinimis, QDate(2026, 1, 5), "3000", dmtConfirmed);
    grant.AssetId = 5;
    grant.AssetName = S("Dotacja do tokarki");
    const TPrintDocument document =
        DeMinimisInformationFormDocument(AidCompany(), applicant, aid, {aid, grant}, QDate(2026, 3, 25));
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_FALSE(document.Landscape);
    EXPECT_TRUE(document.Subtitle.contains(S("(Dz. U. z 2026 r. poz. 449)")));
    ASSERT_EQ(document.Sections.size(), 5);
    const TPrintSection& a = document.Sections[0];
    EXPECT_EQ(PairOf(a, "1. NIP podmiotu"), S("526-025-09-95"));
    // Fields that the applicant left empty are printed as dots, so the form can be completed by
    // hand.
    EXPECT_EQ(PairOf(a, "4. Identyfikator gminy (TERYT)"), QString(54, u'.'));
    // A legal form given as free text is printed behind the box "inna".
    EXPECT_EQ(PairOf(a, "5. Forma prawna podmiotu"), S("[X] inna: osoba fizyczna prowadząca działalność gospodarczą"));
    EXPECT_EQ(PairOf(a, "6. Wielkość podmiotu (zał. I do rozporządzenia 651/2014)"),
              S("[ ] ") + EnterpriseSizeCaption(desMicro) + S("   [X] ") + EnterpriseSizeCaption(desSmall) +
                  S("   [ ] ") + EnterpriseSizeCaption(desMedium) + S("   [ ] ") + EnterpriseSizeCaption(desOther));
    EXPECT_EQ(PairOf(a, "7. Klasa PKD działalności, w związku z którą podmiot ubiega się o pomoc"), QString(54, u'.'));
    EXPECT_EQ(PairOf(a, "8. Data utworzenia podmiotu"), QString(54, u'.'));
    EXPECT_EQ(PairOf(a, "9. Powiązania z innymi przedsiębiorcami - b) jeden przedsiębiorca ma prawo wyznaczyć lub "
                        "odwołać większość członków organu zarządzającego lub nadzorczego innego przedsiębiorcy"),
              S("[X] tak   [ ] nie"));
    EXPECT_EQ(PairOf(a, "9. Łączna pomoc de minimis powiązanych przedsiębiorców w okresie 3 lat (euro)"),
              S("1 500,00"));
    // The questions of item 10 were left at their default, which prints as "no" and not as
    // unanswered. With no such enterprise named, the row for their tax numbers is left out
    // altogether.
    EXPECT_EQ(PairOf(a, "10. W okresie 3 lat przed wnioskiem podmiot d) powstał w wyniku przekształcenia "
                        "przedsiębiorcy"),
              S("[ ] tak   [X] nie"));
    EXPECT_EQ(PairOf(a, "10. NIP i pomoc de minimis tych przedsiębiorców (euro), kapitał przy podziale"), S("<none>"));
    // Pins the number of rows, so that a row added to or lost from this section is noticed even if
    // the checks above do not name it.
    EXPECT_EQ(a.Pairs.size(), 19);
    const TPrintSection& b = document.Sections[1];
    // For a one-off depreciation the second section has no questions at all; a note explains why
    // it is not filled in.
    EXPECT_TRUE(b.Pairs.isEmpty());
    EXPECT_TRUE(b.Notes.startsWith(S("Nie wypełnia się - wartość pomocy z jednorazowego odpisu")));
    // Agriculture is set and no separation of accounts is given, so the answer is "no". The next
    // test leaves Agriculture unset and gets "not applicable".
    EXPECT_EQ(PairOf(document.Sections[2], "3. Rozdzielność rachunkowa (w jaki sposób)"),
              S("[ ] tak   [X] nie   [ ] nie dotyczy"));
    const TPrintSection& d = document.Sections[3];
    EXPECT_EQ(PairOf(d, "1. Pomoc przeznaczona na pokrycie dających się zidentyfikować kosztów"),
              S("[X] tak   [ ] nie"));
    EXPECT_EQ(PairOf(d, "2. Pomoc inna niż de minimis na te same koszty"), S("[X] tak   [ ] nie"));
    // The aid the form is about has the same AssetId but gets no row of its own; only the grant is
    // listed.
    ASSERT_EQ(d.Rows.size(), 1);
    EXPECT_EQ(d.Rows[0].Cells[4], S("Dotacja do tokarki"));
    EXPECT_TRUE(d.Totals.isEmpty());
    // The costs are taken from the aid itself: its AssetName, InitialValue and OneOffAmount. The
    // closing sentence tells the user which point to fill in by hand, because another aid covers
    // the same costs.
    EXPECT_EQ(d.Notes, S("Koszty: Tokarka - wartość początkowa 100 000,00 zł (jednorazowy odpis amortyzacyjny "
                         "100 000,00 zł). Tabela (pkt 3) - pomoc z rejestru przypisana do tego samego środka "
                         "trwałego; przeznaczenie i formę pomocy podaje się kodami z rozporządzenia RM z 7 sierpnia "
                         "2008 r. w sprawie sprawozdań o udzielonej pomocy publicznej. Pomoc inna niż de minimis na te "
                         "same koszty - wypełnij pkt 4 lit. a-h (opis przedsięwzięcia, koszty kwalifikujące się, "
                         "intensywność, lokalizacja, cele, etapy, daty) ręcznie."));
    const TPrintSection& e = document.Sections[4];
    EXPECT_EQ(PairOf(e, "Data"), S("2026.03.25"));
    EXPECT_EQ(PairOf(e, "Numer telefonu"), QString(54, u'.'));
    EXPECT_EQ(e.Notes, S("\r\n\r\n") + QString(50, u'.') + S("\r\npodpis"));
}

TEST(DeMinimisPrints, TheInformationFormOfOtherAidLeavesSectionBUnanswered)
{
    TDeMinimisApplicant applicant;
    applicant.Pkd = S("25.62");
    // The flag adds the remark about PKD 2007 behind the code.
    applicant.Pkd2007 = true;
    TDeMinimisAid aid = Aid(1, dmsOther, QDate(2026, 3, 20), "8000", dmtConfirmed);
    const TPrintDocument document =
        DeMinimisInformationFormDocument(AidCompany(), applicant, aid, {aid}, QDate(2026, 3, 25));
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_EQ(PairOf(document.Sections[0], "7. Klasa PKD działalności, w związku z którą podmiot ubiega się o pomoc"),
              S("25.62 - według PKD 2007"));
    const TPrintSection& b = document.Sections[1];
    // Eleven pairs are needed here, since the last one is read by its index 10 below.
    ASSERT_EQ(b.Pairs.size(), 11);
    EXPECT_EQ(b.Pairs[1].Value, S("[ ] tak   [ ] nie   [ ] nie dotyczy"));
    EXPECT_EQ(b.Pairs[10].Caption, S("3. W okresie 3 lat przed wnioskiem: i) inne okoliczności wskazujące na "
                                     "trudności w zakresie płynności finansowej"));
    // No question of this section may be answered on the applicant's behalf. The comparison covers
    // just the start of each value, so it fits rows with and without the third box "nie dotyczy".
    for (const TPrintPair& pair : b.Pairs)
        EXPECT_TRUE(pair.Value.startsWith(S("[ ] tak   [ ] nie"))) << pair.Caption.toStdString();
    EXPECT_EQ(PairOf(document.Sections[2], "3. Rozdzielność rachunkowa (w jaki sposób)"),
              S("[ ] tak   [ ] nie   [X] nie dotyczy"));
    const TPrintSection& d = document.Sections[3];
    // This aid has no AssetId and its source is not a one-off depreciation, so both questions stay
    // open for the applicant to tick.
    EXPECT_EQ(PairOf(d, "1. Pomoc przeznaczona na pokrycie dających się zidentyfikować kosztów"),
              S("[ ] tak   [ ] nie"));
    EXPECT_EQ(PairOf(d, "2. Pomoc inna niż de minimis na te same koszty"), S("[ ] tak   [ ] nie   [ ] nie dotyczy"));
    // The list holds nothing but the aid itself, which leaves the section without a table and
    // without notes.
    EXPECT_FALSE(d.HasTable());
    EXPECT_EQ(d.Notes, QString());
}

} // namespace

} // namespace vendaro::test
