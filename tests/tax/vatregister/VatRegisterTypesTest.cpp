// The VAT register entry: its stored form, the checks before a save, the
// rounding of floating amounts, the captions and the JPK texts.
#include "tax/vatregister/VatRegisterTypes.h"

#include <gtest/gtest.h>

#include <functional>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must stand in the
// namespace of QString itself. The macro pair opens Qt's namespace when Qt is built with one and
// expands to nothing otherwise. Without the overload a failed comparison would not print readable
// text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// The literals hold Polish letters, so they are decoded as UTF-8. With fromLatin1 each such letter
// would turn into two wrong characters and the caption comparisons would fail.
QString U(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The baseline of both tables: the "valid" case of ValidationTable proves that it passes
// unchanged, so a refusal in another case comes from that case's own edit. Change a value here and
// both tables must be read again, as some checks rely on it, such as the 23 in jf20.
TVatRegisterEntry ValidSale()
{
    TVatRegisterEntry e = NewVatRegisterEntry(1, vrkSales, 2026, 3);
    e.DocumentNumber = U("FV 1/03/2026");
    e.IssueDate = QDate(2026, 3, 2);
    e.CounterpartyCountry = U("PL");
    e.CounterpartyTaxId = U("5260250995");
    e.CounterpartyName = U("Odbiorca sp. z o.o.");
    e.Amounts.SetValue(jf19, M("100"));
    e.Amounts.SetValue(jf20, M("23"));
    return e;
}

// Each case spoils a valid sale, normalises it and looks at the fields it is about. Country codes
// are part of it: "gr" comes out as EL, the prefix that the EU uses for Greek VAT numbers, and a
// tax id of mere blanks comes out as the word brak.
TEST(VatRegisterTypesTest, NormalisationTable)
{
    struct TCase {
        const char* Name;
        std::function<void(TVatRegisterEntry&)> Set;
        std::function<void(const TVatRegisterEntry&)> Check;
    };
    const std::vector<TCase> cases{
        {"polish id loses blanks, hyphens and PL",
         [](TVatRegisterEntry& e) {
             // " PL 123-456-32-18" loses blanks and hyphens, which gives PL1234563218, and then
             // the country prefix, which leaves the ten digits 1234563218.
             e.CounterpartyCountry = U("PL");
             e.CounterpartyTaxId = U(" PL 123-456-32-18");
         },
         [](const TVatRegisterEntry& e) { EXPECT_EQ(e.CounterpartyTaxId, U("1234563218")); }},
        {"no country counts as Poland",
         [](TVatRegisterEntry& e) {
             // An empty country takes the same path as PL, so the prefix and the hyphens go here
             // as well.
             e.CounterpartyCountry = U("");
             e.CounterpartyTaxId = U("PL526-025-09-95");
         },
         [](const TVatRegisterEntry& e) { EXPECT_EQ(e.CounterpartyTaxId, U("5260250995")); }},
        {"foreign id keeps hyphens",
         [](TVatRegisterEntry& e) {
             // The country is trimmed and put in capitals. For a country other than Poland the id
             // loses its blanks but keeps the prefix and the hyphens, so "DE 123-456" ends as
             // DE123-456.
             e.CounterpartyCountry = U(" de ");
             e.CounterpartyTaxId = U("DE 123-456");
         },
         [](const TVatRegisterEntry& e) {
             EXPECT_EQ(e.CounterpartyCountry, U("DE"));
             EXPECT_EQ(e.CounterpartyTaxId, U("DE123-456"));
         }},
        {"GR becomes EL", [](TVatRegisterEntry& e) { e.CounterpartyCountry = U("gr"); },
         [](const TVatRegisterEntry& e) { EXPECT_EQ(e.CounterpartyCountry, U("EL")); }},
        {"empty id becomes brak", [](TVatRegisterEntry& e) { e.CounterpartyTaxId = U("   "); },
         [](const TVatRegisterEntry& e) { EXPECT_EQ(e.CounterpartyTaxId, U("brak")); }},
        {"KSeF number kept with its marker",
         [](TVatRegisterEntry& e) {
             // The number survives because the marker says there is one. It is trimmed and its
             // lower-case letters become capitals, so the same invoice has one spelling in the
             // register.
             e.KsefMarker = jkmKsefNumber;
             e.KsefNumber = U(" 5260250995-20260302-0a1b2c-3d4e5f-a1 ");
         },
         [](const TVatRegisterEntry& e) { EXPECT_EQ(e.KsefNumber, U("5260250995-20260302-0A1B2C-3D4E5F-A1")); }},
        {"KSeF number dropped without its marker",
         [](TVatRegisterEntry& e) {
             // The marker decides and the number follows: a well-formed number is still emptied
             // when the marker is a different one.
             e.KsefMarker = jkmOffline;
             e.KsefNumber = U("5260250995-20260302-0A1B2C-3D4E5F-A1");
         },
         [](const TVatRegisterEntry& e) { EXPECT_TRUE(e.KsefNumber.isEmpty()); }},
        {"sales entry loses the purchase side",
         [](TVatRegisterEntry& e) {
             // jf41 belongs to the purchase side, so a sale must lose it together with the
             // purchase mark, the import flag and the receipt date. The baseline's own jf20 has to
             // stay at 23, which shows that the amounts are cleared by side and not as a whole.
             e.Amounts.SetValue(jf41, M("5"));
             e.PurchaseDocument = jpdInternal;
             e.Import = true;
             e.ReceiptDate = QDate(2026, 3, 5);
         },
         [](const TVatRegisterEntry& e) {
             EXPECT_EQ(e.Amounts.GetValue(jf41), Money());
             EXPECT_EQ(e.Amounts.GetValue(jf20), M("23"));
             EXPECT_EQ(e.PurchaseDocument, jpdNone);
             EXPECT_FALSE(e.Import);
             EXPECT_FALSE(e.ReceiptDate.isValid());
         }},
        {"purchase entry loses the sales side",
         [](TVatRegisterEntry& e) {
             // Turning the baseline into a purchase leaves its sales amounts in place, so jf19
             // starts at 100 and must read as zero afterwards, while the purchase amount in jf42
             // stays.
             e.Kind = vrkPurchase;
             e.Amounts.SetValue(jf42, M("100"));
             e.SalesDocument = jsdInternal;
             e.Gtu.Include(5);
             e.Procedures.Include(jprTp);
             // The mark and its due date are set together, so the check shows that the date goes
             // along with the mark and does not outlive it.
             e.Correction89a = true;
             e.Correction89aDueDate = QDate(2026, 1, 1);
             e.DeliveryDate = QDate(2026, 3, 1);
         },
         [](const TVatRegisterEntry& e) {
             EXPECT_EQ(e.Amounts.GetValue(jf19), Money());
             EXPECT_EQ(e.Amounts.GetValue(jf42), M("100"));
             EXPECT_EQ(e.SalesDocument, jsdNone);
             EXPECT_TRUE(e.Gtu.IsEmpty());
             EXPECT_TRUE(e.Procedures.IsEmpty());
             EXPECT_FALSE(e.Correction89a);
             EXPECT_FALSE(e.Correction89aDueDate.isValid());
             EXPECT_FALSE(e.DeliveryDate.isValid());
         }},
        {"89a dates cleared without the mark",
         [](TVatRegisterEntry& e) { e.Correction89aPaymentDate = QDate(2026, 2, 1); },
         [](const TVatRegisterEntry& e) { EXPECT_FALSE(e.Correction89aPaymentDate.isValid()); }},
        {"texts trimmed",
         [](TVatRegisterEntry& e) {
             // Trimming touches the ends alone: the blank inside "FV 7" is part of the number and
             // stays.
             e.DocumentNumber = U("  FV 7 ");
             e.CounterpartyName = U(" Nabywca ");
             e.Notes = U(" uwaga ");
         },
         [](const TVatRegisterEntry& e) {
             EXPECT_EQ(e.DocumentNumber, U("FV 7"));
             EXPECT_EQ(e.CounterpartyName, U("Nabywca"));
             EXPECT_EQ(e.Notes, U("uwaga"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh entry for every case keeps the edits of one row from leaking into the next, so
        // the rows can be reordered or removed freely.
        TVatRegisterEntry e = ValidSale();
        c.Set(e);
        c.Check(NormalizeVatRegisterEntry(e));
    }
}

// The validation runs straight on the edited entry, with no call to the normalisation before it.
// It names one field, the first that fails, and an empty field name means that the entry may be
// saved.
TEST(VatRegisterTypesTest, ValidationTable)
{
    // The whole text is compared for every case that fails on Month, so a year too early, a year
    // too late and a month out of range share one message.
    const QString period = U("Okres ewidencji: miesiąc od października 2020 r. (JPK_V7; pliki JPK program tworzy od "
                             "stycznia 2022 r.).");
    struct TCase {
        const char* Name;
        std::function<void(TVatRegisterEntry&)> Set;
        const char* Field; // empty: valid
    };
    // The rows sit on both sides of a limit: September and October 2020, a number of 256 and of
    // 257 characters. "period first" breaks the month and the number at once and expects Month,
    // which fixes the order of the checks. 100.005 fails for its third decimal, while
    // 922337203685477.58, 17 digits with two decimals, still fits DECIMAL(18,2).
    const std::vector<TCase> cases{
        {"valid", [](TVatRegisterEntry&) {}, ""},
        {"September 2020", [](TVatRegisterEntry& e) { e.Year = 2020; e.Month = 9; }, "Month"},
        {"October 2020", [](TVatRegisterEntry& e) { e.Year = 2020; e.Month = 10; }, ""},
        {"year 2101", [](TVatRegisterEntry& e) { e.Year = 2101; e.Month = 1; }, "Month"},
        {"month 13", [](TVatRegisterEntry& e) { e.Month = 13; }, "Month"},
        {"period first", [](TVatRegisterEntry& e) { e.Month = 0; e.DocumentNumber.clear(); }, "Month"},
        {"no number", [](TVatRegisterEntry& e) { e.DocumentNumber.clear(); }, "DocumentNumber"},
        {"number of 256", [](TVatRegisterEntry& e) { e.DocumentNumber = QString(256, u'A'); }, ""},
        {"number of 257", [](TVatRegisterEntry& e) { e.DocumentNumber = QString(257, u'A'); }, "DocumentNumber"},
        {"no issue date", [](TVatRegisterEntry& e) { e.IssueDate = QDate(); }, "IssueDate"},
        {"no name", [](TVatRegisterEntry& e) { e.CounterpartyName.clear(); }, "CounterpartyName"},
        {"name brak", [](TVatRegisterEntry& e) { e.CounterpartyName = U("brak"); }, ""},
        {"country of three", [](TVatRegisterEntry& e) { e.CounterpartyCountry = U("POL"); }, "CounterpartyCountry"},
        {"country with digit", [](TVatRegisterEntry& e) { e.CounterpartyCountry = U("P1"); }, "CounterpartyCountry"},
        {"bad KSeF number",
         [](TVatRegisterEntry& e) {
             // The form of the number is checked under this marker, and "123" is refused on
             // KsefNumber, not on the marker.
             e.KsefMarker = jkmKsefNumber;
             e.KsefNumber = U("123");
         },
         "KsefNumber"},
        {"good KSeF number",
         [](TVatRegisterEntry& e) {
             e.KsefMarker = jkmKsefNumber;
             e.KsefNumber = U("5260250995-20260302-0A1B2C-3D4E5F-A1");
         },
         ""},
        {"purchase mark on a sale", [](TVatRegisterEntry& e) { e.PurchaseDocument = jpdCashMethod; },
         "PurchaseDocument"},
        {"GTU on a purchase",
         [](TVatRegisterEntry& e) {
             e.Kind = vrkPurchase;
             // The baseline's sales amounts are emptied so that the GTU mark is the one thing from
             // the sales side left on the purchase. The refusal is reported on SalesDocument,
             // although the document type itself is not set.
             e.Amounts = TJpkAmounts();
             e.Gtu.Include(1);
         },
         "SalesDocument"},
        {"amount beyond DECIMAL(18,2)", [](TVatRegisterEntry& e) { e.Amounts.SetValue(jf19, M("100.005")); },
         "Amounts"},
        {"largest amount", [](TVatRegisterEntry& e) { e.Amounts.SetValue(jf19, M("922337203685477.58")); }, ""},
        {"89a without dates", [](TVatRegisterEntry& e) { e.Correction89a = true; }, "Correction89aDueDate"},
        {"89a with both dates",
         [](TVatRegisterEntry& e) {
             // With the mark set, no date and both dates are refused alike, and both times the due
             // date is the field named. The next case shows that the due date alone is enough.
             e.Correction89a = true;
             e.Correction89aDueDate = QDate(2026, 1, 10);
             e.Correction89aPaymentDate = QDate(2026, 3, 1);
         },
         "Correction89aDueDate"},
        {"89a with its due day",
         [](TVatRegisterEntry& e) {
             e.Correction89a = true;
             e.Correction89aDueDate = QDate(2026, 1, 10);
         },
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVatRegisterEntry e = ValidSale();
        c.Set(e);
        const TVatRegisterValidationResult r = ValidateVatRegisterEntry(e);
        EXPECT_EQ(r.Field, QString::fromLatin1(c.Field));
        // The first character of the expected name tells the two outcomes apart: an empty string
        // starts with the terminating zero and so expects no error. The message is printed when
        // the two disagree.
        EXPECT_EQ(r.HasError(), *c.Field != 0) << r.Message.toStdString();
        if (QString::fromLatin1(c.Field) == u"Month") {
            EXPECT_EQ(r.Message, period);
        }
    }
}

TEST(VatRegisterTypesTest, RoundCentsTable)
{
    // Halves go away from zero on both sides: 0.005 gives 0.01 and -0.005 gives -0.01. The double
    // nearest to 2.675 lies slightly below it and must still give 2.68. 1.0049999999 also counts
    // as a half and gives 1.01, while 1.004 is far enough below to stay at 1.00.
    const std::vector<std::pair<double, const char*>> cases{
        {0.005, "0.01"}, {-0.005, "-0.01"}, {1.0049999999, "1.01"}, {2.675, "2.68"},
        {1.004, "1.00"}, {-2.675, "-2.68"}, {0.0, "0"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(TJpkAmounts::RoundCents(value), M(expected)) << value;
}

TEST(VatRegisterTypesTest, FieldCaptionsInOrder)
{
    // The position in the list is the numeric value of TJpkField, so a field inserted in the
    // enumeration needs its caption at the same place here; otherwise the captions after it shift
    // by one.
    const QStringList expected{
        U("Dostawa zwolniona (netto)"), U("Dostawa poza terytorium kraju (netto)"),
        U("w tym usługi art. 100 ust. 1 pkt 4 (netto)"), U("Dostawa krajowa 0% (netto)"),
        U("Dostawa art. 129 (netto)"), U("Stawka 5% - netto"), U("Stawka 5% - VAT"), U("Stawka 7/8% - netto"),
        U("Stawka 7/8% - VAT"), U("Stawka 22/23% - netto"), U("Stawka 22/23% - VAT"), U("WDT (netto)"),
        U("Eksport (netto)"), U("WNT - netto"), U("WNT - VAT"), U("Import art. 33a - netto"),
        U("Import art. 33a - VAT"), U("Import usług - netto"), U("Import usług - VAT"),
        U("Import usług art. 28b - netto"), U("Import usług art. 28b - VAT"), U("Nabywca podatnikiem - netto"),
        U("Nabywca podatnikiem - VAT"), U("Spis z natury (VAT)"), U("Zwrot ulgi na kasy (VAT)"),
        U("WNT środków transportu (VAT)"), U("WNT paliw art. 103 ust. 5aa (VAT)"),
        U("Kaucja - niezwrócone opakowania (VAT)"), U("Sprzedaż w procedurze marży (brutto)"),
        U("Środki trwałe - netto"), U("Środki trwałe - VAT"), U("Pozostałe nabycia - netto"),
        U("Pozostałe nabycia - VAT"), U("Korekta VAT środków trwałych"), U("Korekta VAT pozostałych nabyć"),
        U("Korekta art. 89b ust. 1"), U("Korekta art. 89b ust. 4"), U("Zakup w procedurze marży")};
    // A fatal check, because the loop below indexes the list up to JpkFieldCount and would read
    // past the end of a shorter one.
    ASSERT_EQ(expected.size(), JpkFieldCount);
    for (int i = 0; i < JpkFieldCount; ++i)
        EXPECT_EQ(JpkFieldCaption(TJpkField(i)), expected[i]) << i;
}

TEST(VatRegisterTypesTest, TextsAndCodes)
{
    TVatRegisterEntry e = ValidSale();
    EXPECT_EQ(JpkGtuText(e), QString());
    // 13 goes in before 1, yet the text lists GTU_01 first: the order comes from the set and not
    // from the calls. Codes below ten are padded to two digits.
    e.Gtu.Include(13);
    e.Gtu.Include(1);
    EXPECT_EQ(JpkGtuText(e), U("GTU_01,GTU_13"));
    // Again included in the opposite order of the expected text, where WSTO_EE comes first.
    e.Procedures.Include(jprBMpvProwizja);
    e.Procedures.Include(jprWstoEe);
    EXPECT_EQ(JpkProceduresText(e), U("WSTO_EE,B_MPV_PROWIZJA"));
    EXPECT_EQ(e.PeriodText(), U("03.2026"));
    // ValidSale sets neither the source nor the KSeF marker, so these two values are the defaults
    // given by NewVatRegisterEntry.
    EXPECT_EQ(e.Source, vrsManual);
    EXPECT_EQ(e.KsefMarker, jkmOutsideKsef);
    EXPECT_EQ(VatRegisterKindCode(vrkPurchase), 2);
    EXPECT_EQ(VatRegisterSourceCaption(vrsFiscalReport), U("Raporty dobowe z kasy"));
    EXPECT_EQ(JpkKsefMarkerCaption(jkmOffline), U("KSeF, bez numeru"));
    // The lookup ignores case and outer blanks. An empty code means no document type and is no
    // error, whereas an unknown one throws.
    EXPECT_EQ(JpkSalesDocumentOf(U(" fp ")), jsdReceiptInvoice);
    EXPECT_EQ(JpkSalesDocumentOf(U("")), jsdNone);
    // A plain try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE
    // is reached when nothing was thrown.
    try {
        JpkSalesDocumentOf(U("XX"));
        ADD_FAILURE();
    } catch (const EArgumentOutOfRangeError& ex) {
        EXPECT_EQ(ex.Message(), U("Nieznany typ dokumentu sprzedaży: XX."));
    }
    TJpkProcedure p{};
    // The Try form reports an unknown code such as "SW" by returning false, where the sales
    // document lookup above throws.
    EXPECT_TRUE(TryJpkProcedureOf(U(" b_spv_dostawa"), p));
    EXPECT_EQ(p, jprBSpvDostawa);
    EXPECT_FALSE(TryJpkProcedureOf(U("SW"), p));
}

// Text() gives the number of skipped invoices, not their names, so two entries in the list read as
// 2. ImportResultSummary starts with that same sentence and adds the removed entries and the
// number of warnings.
TEST(VatRegisterTypesTest, ImportSummary)
{
    TVatRegisterImportResult r;
    r.Added = 3;
    r.Updated = 1;
    r.Skipped = QStringList{U("a"), U("b")};
    EXPECT_EQ(r.Text(), U("Dodano wpisów: 3, zaktualizowano: 1, pominięto faktur: 2."));
    r.Removed = 2;
    r.Warnings = QStringList{U("w")};
    EXPECT_EQ(ImportResultSummary(r), U("Dodano wpisów: 3, zaktualizowano: 1, pominięto faktur: 2. Usunięto "
                                        "nieaktualnych wpisów: 2. Ostrzeżenia: 1."));
}

} // namespace
} // namespace vendaro::test
