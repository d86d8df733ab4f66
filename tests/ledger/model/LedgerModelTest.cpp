// The ledger's records without a database: codes and captions, rate amounts,
// cleaning and checking an entry, book order and postings.
#include "ledger/model/LedgerModel.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <gtest/gtest.h>
#include <vector>

namespace vendaro::test {

namespace {

// Fixed inputs are run through the ledger's functions and entry methods, and the results are
// compared as values, exact Polish messages or a thrown ELedgerError. Validation rows start from
// an entry that passes and change what the row needs, so the message can be traced to that change.
// Normalizing matters to several other results: it decides which rates, names and markups the
// validation sees. The tests share helpers but no data, so they can run in any order.
QString S(const char* text) { return QString::fromUtf8(text); }
// Amounts are given as text with a decimal point, so values such as 999999999.99 never pass
// through a double.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// A book entry that passes every check.
TLedgerEntry ValidBook()
{
    // Number, description and one amount are the least a manual book entry needs here. The
    // validation table takes each of them away in turn and expects a message.
    TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, 3, 14));
    e.DocumentNo = S("FV 1/03/2025");
    e.Description = S("Sprzedaż towarów");
    e.SalesRevenue = M("100");
    return e;
}

// A revenue-record entry that passes every check.
TLedgerEntry ValidRecord()
{
    // A revenue record needs no description, but its revenue must stand in a rate; SalesRevenue
    // would not count for it.
    TLedgerEntry e = NewLedgerEntry(1, lkRevenueRecord, QDate(2025, 3, 14));
    e.DocumentNo = S("R 1/03/2025");
    AddRateAmount(e.Rates, M("8.5"), M("100"));
    return e;
}

// Builds texts of an exact length for checks at a limit and one character past it.
QString Text(int length) { return QString(length, u'a'); }

} // namespace

TEST(LedgerCodes, KindsSourcesAndModes)
{
    EXPECT_EQ(LedgerKindCode(lkBook), 1);
    EXPECT_EQ(LedgerKindCode(lkRevenueRecord), 2);
    EXPECT_EQ(LedgerKindFromCode(2), lkRevenueRecord);
    EXPECT_EQ(LedgerKindCaption(lkBook), S("Podatkowa księga przychodów i rozchodów"));
    EXPECT_EQ(LedgerKindShortCaption(lkBook), S("KPiR"));
    EXPECT_EQ(LedgerKindShortCaption(lkRevenueRecord), S("Ewidencja przychodów"));
    // Codes on both sides of the valid pair 1 and 2 must throw, with the offending code in the
    // message, instead of turning into some kind.
    for (int code : {0, 3, -1}) {
        try {
            LedgerKindFromCode(code);
            ADD_FAILURE() << code;
        } catch (const ELedgerError& e) {
            EXPECT_EQ(e.Message(), S("Nieznany rodzaj ewidencji: %1.").arg(code));
        }
    }
    // Each code from 0 to 18 must survive decoding and encoding unchanged. A new source has to
    // extend this range, the caption list below and the first rejected code, 19.
    for (int code = 0; code <= 18; ++code)
        EXPECT_EQ(LedgerSourceCode(LedgerSourceFromCode(code)), code);
    for (int code : {19, -1}) {
        try {
            LedgerSourceFromCode(code);
            ADD_FAILURE() << code;
        } catch (const ELedgerError& e) {
            EXPECT_EQ(e.Message(), S("Nieznane źródło zapisu księgi: %1.").arg(code));
        }
    }
    EXPECT_EQ(PartnerContributionModeCode(pcmPartner), 1);
    EXPECT_EQ(PartnerContributionModeCode(pcmCompanyBook), 2);
    // Unlike kinds and sources, an unknown mode does not throw: everything tried here except 2
    // reads as the partner's own settlement.
    for (int code : {0, 1, 3, -5})
        EXPECT_EQ(PartnerContributionModeFromCode(code), pcmPartner) << code;
    EXPECT_EQ(PartnerContributionModeFromCode(2), pcmCompanyBook);
    EXPECT_EQ(PartnerContributionModeCaption(pcmPartner), S("poza KPiR spółki - w rozliczeniu wspólnika"));
    EXPECT_EQ(PartnerContributionModeCaption(pcmCompanyBook), S("w KPiR spółki, przypisane do wspólnika"));
}

TEST(LedgerCodes, EverySourceCaption)
{
    // The position in this list is the source code, so captions must stay in code order, from 0
    // for a manual entry to 18 for a business trip.
    const std::vector<const char*> captions{
        "Zapis ręczny",
        "Faktura sprzedaży",
        "Raport kasowy",
        "Faktura zakupu",
        "Pozostały przychód",
        "Amortyzacja",
        "Spis z natury",
        "Składki ZUS",
        "Zbycie / likwidacja środka trwałego",
        "Zapłata faktury sprzedaży (metoda kasowa)",
        "Faktura sprzedaży - 2 lata bez zapłaty (metoda kasowa)",
        "Zapłata faktury zakupu (metoda kasowa)",
        "Rozliczenie kosztów (metoda memoriałowa)",
        "Rachunek umowy zlecenia / o dzieło",
        "Lista płac - wynagrodzenia",
        "Lista płac - składki płatnika",
        "Rachunek umowy - składki płatnika",
        "Lista płac - wpłaty PPK pracodawcy",
        "Delegacja (podróż służbowa)",
    };
    for (int code = 0; code <= 18; ++code)
        EXPECT_EQ(LedgerSourceCaption(TLedgerSource(code)), S(captions[size_t(code)])) << code;
    // A value outside the enumeration gets the caption of a manual entry. The caption function
    // does not throw, whereas LedgerSourceFromCode does for the same numbers.
    EXPECT_EQ(LedgerSourceCaption(TLedgerSource(19)), S("Zapis ręczny"));
    EXPECT_EQ(LedgerSourceCaption(TLedgerSource(-1)), S("Zapis ręczny"));
}

TEST(LedgerRates, AddSumAndNormalize)
{
    TLedgerRateAmountArray rates;
    // Amounts of one rate are merged as they are added, but a rate whose sum is zero keeps its
    // place. 8.5 % ends at 100 - 100 = 0 and 17 % starts at 0, yet both count among the 4 rates.
    // The total is 0 + 50 + 10 + 0 = 60.
    AddRateAmount(rates, M("8.5"), M("100"));
    AddRateAmount(rates, M("3"), M("50"));
    AddRateAmount(rates, M("8.5"), M("-100"));
    AddRateAmount(rates, M("2"), M("10"));
    AddRateAmount(rates, M("17"), M("0"));
    EXPECT_EQ(RateAmountCount(rates), 4);
    EXPECT_EQ(RateAmountOf(rates, M("8.5")), M("0"));
    EXPECT_EQ(RateAmountOf(rates, M("3")), M("50"));
    EXPECT_EQ(RateAmountsTotal(rates), M("60"));

    const TLedgerRateAmountArray input{
        TLedgerRateAmount::Make(M("8.5"), M("100")), TLedgerRateAmount::Make(M("3"), M("50")),
        TLedgerRateAmount::Make(M("8.5"), M("-100")), TLedgerRateAmount::Make(M("2"), M("10")),
        TLedgerRateAmount::Make(M("17"), M("0"))};
    // Normalizing goes further than adding: it merges equal rates, drops those that come to zero
    // and sorts the rest. Here 8.5 % and 17 % disappear.
    EXPECT_EQ(TLedgerRateAmountArrayHelper::Normalized(input),
              (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("3"), M("50")),
                                      TLedgerRateAmount::Make(M("2"), M("10"))}));
    // 20 % falls between 3 % and 2 %.
    const TLedgerRateAmountArray mixed{TLedgerRateAmount::Make(M("2"), M("1")),
                                       TLedgerRateAmount::Make(M("20"), M("1")),
                                       TLedgerRateAmount::Make(M("3"), M("1")),
                                       TLedgerRateAmount::Make(M("17"), M("1"))};
    const TLedgerRateAmountArray sorted = TLedgerRateAmountArrayHelper::Normalized(mixed);
    ASSERT_EQ(sorted.size(), 4);
    // The order is that of the keys from LumpSumRateOrder: 17 % has 0, 3 % has 8, 20 % has 8100
    // and 2 % has 9900. It is not a plain descending order of rates.
    EXPECT_EQ(sorted[0].Rate, M("17"));
    EXPECT_EQ(sorted[1].Rate, M("3"));
    EXPECT_EQ(sorted[2].Rate, M("20"));
    EXPECT_EQ(sorted[3].Rate, M("2"));
}

TEST(LedgerRates, RateOrderKeys)
{
    struct TCase {
        const char* Rate;
        std::int64_t Key;
    };
    // The rates from 17 to 3 in the first nine rows have fixed places 0 to 8. Any other rate tried
    // here gets 10100 minus the rate in hundredths, so 20 % gives 10100 - 2000 = 8100 and 2 %
    // gives 9900. Hundredths are rounded first: 200.51 becomes 201 and gives 9899, -0.5 becomes 0
    // and gives 10100, and -1.5 becomes -2 and gives 10102.
    for (const TCase& c : std::vector<TCase>{{"17", 0},      {"15", 1},      {"14", 2},      {"12.5", 3},
                                             {"12", 4},      {"10", 5},      {"8.5", 6},     {"5.5", 7},
                                             {"3", 8},       {"20", 8100},   {"2", 9900},    {"0", 10100},
                                             {"2.005", 9900}, // 200.5 -> 200, halves to even
                                             {"2.015", 9898}, // 201.5 -> 202
                                             {"2.0051", 9899}, {"-0.005", 10100}, {"-0.015", 10102}})
        EXPECT_EQ(LumpSumRateOrder(M(c.Rate)), c.Key) << c.Rate;
}

TEST(LedgerEntry, NewEntryAndDerivedAmounts)
{
    // Year and month are derived from the event date, and the entry date starts equal to it. Id 0
    // marks an entry not yet stored, and without any amount the entry counts as empty.
    const TLedgerEntry e = NewLedgerEntry(7, lkRevenueRecord, QDate(2025, 11, 30));
    EXPECT_EQ(e.CompanyId, 7);
    EXPECT_EQ(e.Kind, lkRevenueRecord);
    EXPECT_EQ(e.EventDate, QDate(2025, 11, 30));
    EXPECT_EQ(e.EntryDate, QDate(2025, 11, 30));
    EXPECT_EQ(e.Year, 2025);
    EXPECT_EQ(e.Month, 11);
    EXPECT_EQ(e.Source, lsManual);
    EXPECT_EQ(e.Id, 0);
    EXPECT_TRUE(e.IsEmptyEntry());

    TLedgerEntry book = ValidBook();
    book.OtherRevenue = M("5");
    book.GoodsPurchase = M("10");
    book.IncidentalCosts = M("1");
    book.Salaries = M("20");
    book.OtherCosts = M("2");
    // The 1000 in a rate must not leak into a book entry: its revenue is 100 + 5 = 105. Purchases
    // (10 + 1) and expenses (20 + 2) are separate sums, so neither contains the other.
    book.Rates = {TLedgerRateAmount::Make(M("3"), M("1000"))};
    EXPECT_EQ(book.Revenue(), M("105"));
    EXPECT_EQ(book.PurchaseCosts(), M("11"));
    EXPECT_EQ(book.Expenses(), M("22"));
    TLedgerEntry record = ValidRecord();
    // The reverse holds for the revenue record: the sales column and the cost columns are ignored,
    // and just the 100 in its rate counts.
    record.SalesRevenue = M("5");
    record.GoodsPurchase = M("10");
    record.Salaries = M("10");
    EXPECT_EQ(record.Revenue(), M("100"));
    EXPECT_EQ(record.PurchaseCosts(), M("0"));
    EXPECT_EQ(record.Expenses(), M("0"));

    TLedgerEntry onlyFree = NewLedgerEntry(1, lkBook, QDate(2025, 1, 2));
    // The free amount enters neither revenue nor costs above, but it alone is enough to make an
    // entry not empty.
    onlyFree.FreeAmount = M("1");
    EXPECT_FALSE(onlyFree.IsEmptyEntry());

    TLedgerEntry refs;
    refs.DocumentNo = S("FV 1");
    EXPECT_EQ(refs.DocumentRef(), S("FV 1"));
    // Once a KSeF number is present it takes precedence over the document number as the reference.
    refs.KsefNumber = S("5261040828-20250314-0A1B2C3D4E5F-AB");
    EXPECT_EQ(refs.DocumentRef(), S("5261040828-20250314-0A1B2C3D4E5F-AB"));
}

TEST(LedgerEntry, LooksLikeZusContribution)
{
    struct TCase {
        const char* DocumentNo;
        const char* Description;
        const char* Contractor;
        const char* OtherCosts;
        bool Expected;
    };
    // A hint in any one of the number, the description or the contractor is enough, and the
    // lower-case "zus" is recognised too. The second row repeats the first with other costs of 0
    // and must fail, since without a cost there is no contribution to recognise.
    for (const TCase& c : std::vector<TCase>{
             {"WB 3", "Składki społeczne za marzec", "", "1500", true},
             {"WB 3", "Składki społeczne za marzec", "", "0", false},
             {"zus 03/2025", "Przelew", "", "10", true},
             {"WB 3", "Przelew", "Zakład Ubezpieczeń Społecznych", "10", true},
             {"WB 3", "Czynsz", "Wynajem Sp. z o.o.", "10", false},
         }) {
        TLedgerEntry e = ValidBook();
        e.DocumentNo = S(c.DocumentNo);
        e.Description = S(c.Description);
        e.ContractorName = S(c.Contractor);
        e.OtherCosts = M(c.OtherCosts);
        EXPECT_EQ(e.LooksLikeZusContribution(), c.Expected) << c.Description << " / " << c.OtherCosts;
    }
}

TEST(LedgerEntry, NormalizedBookEntry)
{
    TLedgerEntry e = ValidBook();
    // Year and month are set wrong on purpose. Normalizing must recompute them from the event
    // date, because callers cannot be relied on to keep the three in step.
    e.Year = 2020;
    e.Month = 1;
    e.EntryDate = QDate(2025, 3, 20);
    e.KsefNumber = S("  5261040828-20250314-0a1b2c3d4e5f-ab ");
    e.DocumentNo = S("  FV 1  ");
    e.ContractorTaxId = S(" pl 123-456 78 90 ");
    e.ContractorName = S("Jan Kowalski");
    e.ContractorAddress = S("ul. Polna 1");
    e.Description = S("  Sprzedaż  ");
    e.FreeText = S(" a ");
    e.ResearchDescription = S(" b ");
    e.Notes = S(" c ");
    e.Rates = {TLedgerRateAmount::Make(M("3"), M("10"))};
    e.ProjectId = 5;
    e.HasProjectMarkup = true;
    e.ProjectMarkup = M("10");
    const TLedgerEntry n = NormalizedLedgerEntry(e);
    EXPECT_EQ(n.Year, 2025);
    EXPECT_EQ(n.Month, 3);
    // The book keeps no entry date, so the 20 March set above is cleared; a revenue record keeps
    // one. The rates go for the same reason, as they belong to the record.
    EXPECT_FALSE(n.EntryDate.isValid());
    EXPECT_TRUE(n.Rates.isEmpty());
    EXPECT_EQ(n.KsefNumber, S("5261040828-20250314-0A1B2C3D4E5F-AB"));
    EXPECT_EQ(n.DocumentNo, S("FV 1"));
    // Spaces and dashes are removed from the tax identifier and its letters raised. Because an
    // identifier is present, the name and address are dropped as well.
    EXPECT_EQ(n.ContractorTaxId, S("PL1234567890"));
    EXPECT_TRUE(n.ContractorName.isEmpty());
    EXPECT_TRUE(n.ContractorAddress.isEmpty());
    EXPECT_EQ(n.Description, S("Sprzedaż"));
    // One joined comparison covers the trimming of three texts: a space left in any of them would
    // break "abc".
    EXPECT_EQ(n.FreeText + n.ResearchDescription + n.Notes, S("abc"));
    EXPECT_EQ(n.ProjectId, 5);
    EXPECT_TRUE(n.HasProjectMarkup);
    EXPECT_EQ(n.ProjectMarkup, M("10"));
    // Upper case by Unicode rules, whatever the machine's locale.
    e.KsefNumber = S("ąę-ß");
    // Upper-casing can lengthen a text: "ß" becomes "SS", so 4 characters turn into 5. A length
    // limit therefore has to be measured after this step.
    EXPECT_EQ(NormalizedLedgerEntry(e).KsefNumber, S("ĄĘ-SS"));

    // A project belongs only to a manual book entry; a markup only to a project.
    struct TCase {
        TLedgerKind Kind;
        TLedgerSource Source;
        int ProjectId;
        bool Markup;
        int ExpectedProject;
        bool ExpectedMarkup;
    };
    // The first row keeps both fields. The next two lose the project through the source or the
    // kind, and the markup goes with it. A negative project id counts as none. In the last row the
    // project stays, but the amount 12.5 is reset to 0 because its flag is off.
    for (const TCase& c : std::vector<TCase>{{lkBook, lsManual, 5, true, 5, true},
                                             {lkBook, lsPurchase, 5, true, 0, false},
                                             {lkRevenueRecord, lsManual, 5, true, 0, false},
                                             {lkBook, lsManual, -3, true, 0, false},
                                             {lkBook, lsManual, 5, false, 5, false}}) {
        TLedgerEntry p = ValidBook();
        p.Kind = c.Kind;
        p.Source = c.Source;
        p.ProjectId = c.ProjectId;
        p.HasProjectMarkup = c.Markup;
        p.ProjectMarkup = M("12.5");
        const TLedgerEntry q = NormalizedLedgerEntry(p);
        EXPECT_EQ(q.ProjectId, c.ExpectedProject);
        EXPECT_EQ(q.HasProjectMarkup, c.ExpectedMarkup);
        EXPECT_EQ(q.ProjectMarkup, c.ExpectedMarkup ? M("12.5") : M("0"));
    }
}

TEST(LedgerEntry, NormalizedRevenueRecordEntry)
{
    TLedgerEntry e = ValidRecord();
    // A missing entry date is filled with the event date in a revenue record, while in a book
    // entry it would stay empty.
    e.EntryDate = QDate();
    e.ContractorName = S("Jan Kowalski");
    e.ContractorAddress = S("ul. Polna 1");
    // These columns belong to the book. Each gets a nonzero value so that one left uncleared would
    // be noticed.
    e.SalesRevenue = e.OtherRevenue = e.GoodsPurchase = e.IncidentalCosts = e.Salaries = e.OtherCosts = M("1");
    e.FreeText = e.ResearchDescription = S("x");
    e.FreeAmount = e.ResearchAmount = M("2");
    // The two amounts at 2 % merge into 10 + 1 = 11, and 8.5 % moves in front of them because its
    // key is 6 against 9900.
    e.Rates = {TLedgerRateAmount::Make(M("2"), M("10")), TLedgerRateAmount::Make(M("8.5"), M("5")),
               TLedgerRateAmount::Make(M("2"), M("1"))};
    const TLedgerEntry n = NormalizedLedgerEntry(e);
    EXPECT_EQ(n.EntryDate, n.EventDate);
    // ValidRecord has no tax identifier, so here the name goes because of the kind of entry, not
    // because an identifier replaces it.
    EXPECT_TRUE(n.ContractorName.isEmpty());
    EXPECT_TRUE(n.ContractorAddress.isEmpty());
    EXPECT_TRUE(n.FreeText.isEmpty());
    EXPECT_TRUE(n.ResearchDescription.isEmpty());
    for (Money m : {n.SalesRevenue, n.OtherRevenue, n.GoodsPurchase, n.IncidentalCosts, n.Salaries, n.OtherCosts,
                    n.FreeAmount, n.ResearchAmount})
        EXPECT_TRUE(m.IsZero());
    EXPECT_EQ(n.Rates, (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("8.5"), M("5")),
                                               TLedgerRateAmount::Make(M("2"), M("11"))}));
    // The tax identifier stays; name and address go even without one.
    e.ContractorTaxId = S("pl 123-456 78 90");
    EXPECT_EQ(NormalizedLedgerEntry(e).ContractorTaxId, S("PL1234567890"));
}

TEST(LedgerEntry, EveryCheckAtItsBoundary)
{
    using TChange = void (*)(TLedgerEntry&);
    // Change is a plain function pointer, so a row's lambda cannot capture anything; each row has
    // to be complete in itself.
    struct TCase {
        const char* Name;
        bool Record;
        TChange Change;
        const char* Message; // empty: valid
    };
    // The entry is judged as it looks after normalizing, which explains the rows that seem too
    // lenient. A tax identifier of 30 letters followed by " - " has 33 characters but passes, and
    // a missing entry date is filled in. Adding -100 to the 100 at 8.5 % leaves no rate at all, so
    // the record fails as if it had none.
    const std::vector<TCase> cases{
        {"valid book", false, [](TLedgerEntry&) {}, ""},
        {"valid record", true, [](TLedgerEntry&) {}, ""},
        {"no company", false, [](TLedgerEntry& e) { e.CompanyId = 0; }, "Wybierz firmę - zapis należy do firmy."},
        {"record without date", true, [](TLedgerEntry& e) { e.EventDate = QDate(); },
         "Podaj datę uzyskania przychodu."},
        {"book without date", false, [](TLedgerEntry& e) { e.EventDate = QDate(); },
         "Podaj datę zdarzenia gospodarczego."},
        {"entry date a day early", true, [](TLedgerEntry& e) { e.EntryDate = e.EventDate.addDays(-1); },
         "Data wpisu nie może być wcześniejsza niż data uzyskania przychodu."},
        {"entry date missing", true, [](TLedgerEntry& e) { e.EntryDate = QDate(); }, ""},
        {"entry date same day", true, [](TLedgerEntry& e) { e.EntryDate = e.EventDate; }, ""},
        {"no numbers", false, [](TLedgerEntry& e) { e.DocumentNo = S("   "); },
         "Podaj numer dowodu księgowego (albo numer faktury w KSeF)."},
        {"only a KSeF number", false,
         [](TLedgerEntry& e) {
             // Either number identifies the document, so clearing the document number is fine as
             // long as the KSeF number is there.
             e.DocumentNo.clear();
             e.KsefNumber = S("5261040828-20250314-0A1B2C3D4E5F-AB");
         },
         ""},
        {"number 100", false, [](TLedgerEntry& e) { e.DocumentNo = Text(100); }, ""},
        {"number 101", false, [](TLedgerEntry& e) { e.DocumentNo = Text(101); },
         "Numer dowodu może mieć najwyżej 100 znaków."},
        {"KSeF 40", false, [](TLedgerEntry& e) { e.KsefNumber = Text(40); }, ""},
        {"KSeF 41", false, [](TLedgerEntry& e) { e.KsefNumber = Text(41); },
         "Numer KSeF może mieć najwyżej 40 znaków."},
        {"book without description", false, [](TLedgerEntry& e) { e.Description = S(" "); },
         "Podaj opis zdarzenia gospodarczego (kolumna 8)."},
        {"record without description", true, [](TLedgerEntry& e) { e.Description.clear(); }, ""},
        {"description 200", false, [](TLedgerEntry& e) { e.Description = Text(200); }, ""},
        {"description 201", false, [](TLedgerEntry& e) { e.Description = Text(201); },
         "Teksty zapisu mogą mieć najwyżej 200 znaków."},
        {"name 201", false, [](TLedgerEntry& e) { e.ContractorName = Text(201); },
         "Teksty zapisu mogą mieć najwyżej 200 znaków."},
        {"name 201 with a tax id", false,
         [](TLedgerEntry& e) {
             // The same name of 201 characters fails without an identifier. With one, normalizing
             // drops the name before its length is checked.
             e.ContractorName = Text(201);
             e.ContractorTaxId = S("1234567890");
         },
         ""},
        {"address 201", false, [](TLedgerEntry& e) { e.ContractorAddress = Text(201); },
         "Teksty zapisu mogą mieć najwyżej 200 znaków."},
        {"column 17 text 201", false, [](TLedgerEntry& e) { e.FreeText = Text(201); },
         "Teksty zapisu mogą mieć najwyżej 200 znaków."},
        {"column 18 text 201", false, [](TLedgerEntry& e) { e.ResearchDescription = Text(201); },
         "Teksty zapisu mogą mieć najwyżej 200 znaków."},
        {"notes 500", false, [](TLedgerEntry& e) { e.Notes = Text(500); }, ""},
        {"notes 501", false, [](TLedgerEntry& e) { e.Notes = Text(501); }, "Uwagi mogą mieć najwyżej 500 znaków."},
        {"tax id 30", false, [](TLedgerEntry& e) { e.ContractorTaxId = Text(30); }, ""},
        {"tax id 31", false, [](TLedgerEntry& e) { e.ContractorTaxId = Text(31); },
         "Identyfikator podatkowy kontrahenta może mieć najwyżej 30 znaków."},
        {"tax id 31 with spaces", false, [](TLedgerEntry& e) { e.ContractorTaxId = Text(30) + S(" - "); }, ""},
        {"markup 1000", false,
         [](TLedgerEntry& e) {
             // The markup is checked only when a project carries it, so the boundary rows need
             // both the project id and the flag. The limits 0 and 1000 belong to the allowed
             // range.
             e.ProjectId = 3;
             e.HasProjectMarkup = true;
             e.ProjectMarkup = M("1000");
         },
         ""},
        {"markup 1000.01", false,
         [](TLedgerEntry& e) {
             e.ProjectId = 3;
             e.HasProjectMarkup = true;
             e.ProjectMarkup = M("1000.01");
         },
         "Narzut refaktury (projekt): od 0 do 1000%."},
        {"markup below 0", false,
         [](TLedgerEntry& e) {
             e.ProjectId = 3;
             e.HasProjectMarkup = true;
             e.ProjectMarkup = M("-0.01");
         },
         "Narzut refaktury (projekt): od 0 do 1000%."},
        {"markup without project", false,
         [](TLedgerEntry& e) {
             // 5000 is far over the limit, yet the entry is valid: without a project the markup is
             // cleared before the check.
             e.HasProjectMarkup = true;
             e.ProjectMarkup = M("5000");
         },
         ""},
        {"sales 999 999 999.99", false, [](TLedgerEntry& e) { e.SalesRevenue = M("999999999.99"); }, ""},
        {"sales 1 000 000 000.00", false, [](TLedgerEntry& e) { e.SalesRevenue = M("1000000000.00"); },
         "Kwota zapisu jest za duża."},
        {"other costs -1 000 000 000.00", false, [](TLedgerEntry& e) { e.OtherCosts = M("-1000000000"); },
         "Kwota zapisu jest za duża."},
        {"column 18 too large", false,
         [](TLedgerEntry& e) {
             // The description is filled in so that the size of the amount is what fails, not the
             // missing text that the next row tests.
             e.ResearchAmount = M("1000000000");
             e.ResearchDescription = S("Badania");
         },
         "Kwota zapisu jest za duża."},
        {"column 18 without text", false, [](TLedgerEntry& e) { e.ResearchAmount = M("1"); },
         "Podaj opis kosztu działalności badawczo-rozwojowej (kolumna 18)."},
        {"rate 20", true, [](TLedgerEntry& e) { e.Rates = {TLedgerRateAmount::Make(M("20"), M("1"))}; },
         "Stawka ryczałtu 20% nie istnieje."},
        {"rate 7.25", true, [](TLedgerEntry& e) { e.Rates = {TLedgerRateAmount::Make(M("7.25"), M("1"))}; },
         "Stawka ryczałtu 7,25% nie istnieje."},
        {"rate amount 999 999 999.99", true,
         [](TLedgerEntry& e) { e.Rates = {TLedgerRateAmount::Make(M("2"), M("999999999.99"))}; }, ""},
        {"rate amount 1 000 000 000", true,
         [](TLedgerEntry& e) { e.Rates = {TLedgerRateAmount::Make(M("2"), M("1000000000"))}; },
         "Kwota zapisu jest za duża."},
        {"record without rates", true, [](TLedgerEntry& e) { e.Rates.clear(); },
         "Podaj kwotę przychodu w stawce ryczałtu."},
        {"record with rates summing to 0", true,
         [](TLedgerEntry& e) { AddRateAmount(e.Rates, M("8.5"), M("-100")); },
         "Podaj kwotę przychodu w stawce ryczałtu."},
        {"record without rates from a stocktaking", true,
         [](TLedgerEntry& e) {
             // A stocktaking entry may carry no amount at all; the rule demanding one is lifted
             // for this source, here and in the book row below.
             e.Rates.clear();
             e.Source = lsInventory;
         },
         ""},
        {"book with only a description", false, [](TLedgerEntry& e) { e.SalesRevenue = Money(); },
         "Podaj kwotę przychodu albo wydatku."},
        {"book with only a description from a stocktaking", false,
         [](TLedgerEntry& e) {
             e.SalesRevenue = Money();
             e.Source = lsInventory;
         },
         ""},
        {"book with only column 17", false,
         [](TLedgerEntry& e) {
             // Column 17 alone satisfies the rule that some amount must be given, in line with
             // IsEmptyEntry.
             e.SalesRevenue = Money();
             e.FreeAmount = M("1");
         },
         ""},
        {"partner's sale", false, [](TLedgerEntry& e) { e.OwnerId = 4; },
         "Wydatek wspólnika może zawierać tylko koszty (bez przychodu)."},
        {"partner's expense", false,
         [](TLedgerEntry& e) {
             // The sale that ValidBook brings has to be removed, since an entry with an owner may
             // hold costs only. For that reason an owner can never fit a revenue record, whose
             // content is revenue.
             e.OwnerId = 4;
             e.SalesRevenue = Money();
             e.OtherCosts = M("50");
         },
         ""},
        {"partner in the revenue record", true, [](TLedgerEntry& e) { e.OwnerId = 4; },
         "Wydatek wspólnika może zawierać tylko koszty (bez przychodu)."},
    };
    for (const TCase& c : cases) {
        // Each row starts from a fresh entry, so no change carries over into the next one.
        TLedgerEntry e = c.Record ? ValidRecord() : ValidBook();
        c.Change(e);
        EXPECT_EQ(ValidateLedgerEntry(e), S(c.Message)) << c.Name;
    }
}

TEST(LedgerEntries, ArrayHelpers)
{
    TLedgerEntryArray entries;
    // The ids are 10 to 40, the first two entries fall in March and the last two in April. Only
    // the third is a purchase; the source ids run from 1 to 4.
    for (int i = 1; i <= 4; ++i) {
        TLedgerEntry e = ValidBook();
        e.Id = i * 10;
        e.Month = i <= 2 ? 3 : 4;
        e.Source = i == 3 ? lsPurchase : lsSalesInvoice;
        e.SourceId = i;
        AddLedgerEntry(entries, e);
    }
    EXPECT_EQ(LedgerEntryCount(entries), 4);
    EXPECT_EQ(LedgerEntryIndexOfId(entries, 30), 2);
    EXPECT_EQ(LedgerEntryIndexOfId(entries, 31), -1);
    EXPECT_EQ(LedgerEntryIndexOfSource(entries, lsPurchase, 3), 2);
    // Source id 3 exists, but under a purchase. Ids of different sources may coincide, so a match
    // needs both the source and its id.
    EXPECT_EQ(LedgerEntryIndexOfSource(entries, lsSalesInvoice, 3), -1);
    const TLedgerEntryArray april = LedgerEntriesOfMonth(entries, 4);
    ASSERT_EQ(april.size(), 2);
    EXPECT_EQ(april[0].Id, 30);
    EXPECT_EQ(april[1].Id, 40);
    EXPECT_TRUE(LedgerEntriesOfMonth(entries, 5).isEmpty());
}

TEST(LedgerEntries, SortForBook)
{
    // The rows fix the order of the keys: date, then ordinal number with 0 last, then source, then
    // id with 0 last. Row 3 precedes row 4 by its ordinal number although its source sorts later,
    // and row 5 precedes row 6 by its source although its id is higher.
    struct TRow {
        int Tag;
        int Year;
        int Month;
        int Day;
        int OrdinalNo;
        TLedgerSource Source;
        int Id;
    };
    // Listed in the expected order, then shuffled.
    const std::vector<TRow> expected{
        {1, 2024, 12, 31, 0, lsManual, 0},
        {2, 2025, 1, 5, 0, lsManual, 9},
        {3, 2025, 2, 1, 1, lsPurchase, 5},
        {4, 2025, 2, 1, 2, lsManual, 4},
        {5, 2025, 2, 1, 0, lsManual, 3},      // unnumbered after numbered of the day
        {6, 2025, 2, 1, 0, lsSalesInvoice, 1},
        {7, 2025, 2, 1, 0, lsPurchase, 2},
        {8, 2025, 2, 1, 0, lsPurchase, 0},    // new entries last
        {9, 2025, 2, 1, 0, lsPurchase, 0},    // equal in every key: kept in order
        {10, 2025, 2, 2, 1, lsManual, 1},
        {11, 2025, 3, 1, 1, lsManual, 1},
    };
    TLedgerEntryArray entries;
    // Index 7 comes before index 8 here, so tags 8 and 9, equal in every key, enter in their
    // expected order. Swapping them would break the check that the sort is stable.
    for (int i : {10, 4, 7, 0, 6, 2, 8, 1, 3, 9, 5}) {
        const TRow& r = expected[size_t(i)];
        TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(r.Year, r.Month, r.Day));
        e.OrdinalNo = r.OrdinalNo;
        e.Source = r.Source;
        e.Id = r.Id;
        // The tag travels in the notes, which take no part in the sorting, so the result can be
        // read back as a list of numbers.
        e.Notes = QString::number(r.Tag);
        entries.append(e);
    }
    TLedgerEntryArrayHelper::SortForBook(entries);
    QStringList tags;
    for (const TLedgerEntry& e : entries)
        tags << e.Notes;
    EXPECT_EQ(tags.join(u' '), S("1 2 3 4 5 6 7 8 9 10 11"));
    TLedgerEntryArray none;
    TLedgerEntryArrayHelper::SortForBook(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(LedgerEntries, PostingsEqual)
{
    auto posting = [](TLedgerSource source, int sourceId, int month, const char* hash) {
        TLedgerEntry e = ValidBook();
        e.Source = source;
        e.SourceId = sourceId;
        e.Month = month;
        e.SourceHash = S(hash);
        return e;
    };
    // Both postings have source id 1 and differ in source and hash, so a comparison by id alone
    // would confuse them.
    const TLedgerEntryArray a{posting(lsSalesInvoice, 1, 3, "aa"), posting(lsPurchase, 1, 3, "bb")};
    EXPECT_TRUE(LedgerPostingsEqual(a, a));
    EXPECT_TRUE(LedgerPostingsEqual(a, {a[1], a[0]}));
    EXPECT_FALSE(LedgerPostingsEqual(a, {a[0]}));
    // The second posting changes one thing at a time: source id, month, hash and, further down,
    // year. Each must be enough to make the sets differ, since a document moved to another month
    // needs posting again even with the same hash.
    EXPECT_FALSE(LedgerPostingsEqual(a, {a[0], posting(lsPurchase, 2, 3, "bb")}));
    EXPECT_FALSE(LedgerPostingsEqual(a, {a[0], posting(lsPurchase, 1, 4, "bb")}));
    EXPECT_FALSE(LedgerPostingsEqual(a, {a[0], posting(lsPurchase, 1, 3, "cc")}));
    TLedgerEntry otherYear = a[1];
    otherYear.Year = 2026;
    EXPECT_FALSE(LedgerPostingsEqual(a, {a[0], otherYear}));
    // Other fields do not count.
    TLedgerEntry changed = a[1];
    // The amount differs but the hash does not, and the hash stands for the content. A change to a
    // posting's amounts is therefore noticed only if its hash changes too.
    changed.OtherCosts = M("99");
    EXPECT_TRUE(LedgerPostingsEqual(a, {a[0], changed}));
    EXPECT_TRUE(LedgerPostingsEqual({}, {}));
}

} // namespace vendaro::test
