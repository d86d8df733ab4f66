// The KSeF collective lookup with a fake provider, and the match suggestions:
// single documents by number, NIP, account and amount, and collective groups.
#include "base/Exceptions.h"
#include "finance/statements/BankCollectiveLookup.h"
#include "finance/statements/BankMatchSuggestions.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

using namespace bankmatch;

// Decodes as UTF-8 because titles and expected reasons hold Polish letters. M takes plain ASCII
// digits with a dot for decimals, such as "1234.5", so Latin-1 is enough there.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Answers from a table of identifiers, counts the calls, raises when asked to.
class TFakeCollectiveProvider : public IKsefCollectiveIdProvider {
public:
    // Satisfies the interface only; the tests here go from an identifier to its invoices, not the
    // other way.
    QString Generate(const QList<TKsefCollectiveInvoice>&) override { return {}; }
    QStringList InvoicesOf(const QString& identifier) override
    {
        // Recorded before the failure check, so a question that ends in an exception still shows
        // in Asked.
        Asked << identifier;
        if (Fail)
            throw Exception(FailMessage);
        // QHash::value gives an empty list for a missing key, which is how a test plays an
        // identifier unknown to KSeF: it simply sets no answer.
        return Answers.value(identifier);
    }
    // Keys must be trimmed and in upper case, since the lookup passes identifiers on in that form;
    // the key "id-1" would not be found.
    QHash<QString, QStringList> Answers;
    QStringList Asked;
    bool Fail = false;
    QString FailMessage;
};

// ---- the lookup -----------------------------------------------------------------------------

TEST(BankCollectiveLookup, WithoutProviderAnswersNothing)
{
    TBankCollectiveLookup lookup(nullptr);
    // Filled beforehand to prove that a refused lookup also clears the output list, so a caller
    // cannot go on with invoices of an earlier question.
    QStringList invoices{S("x")};
    EXPECT_FALSE(lookup.Enabled());
    EXPECT_FALSE(lookup.TryInvoicesOf(S("ABC"), invoices));
    EXPECT_TRUE(invoices.isEmpty());
    EXPECT_EQ(lookup.Calls(), 0);
    EXPECT_EQ(lookup.Provider(), nullptr);
}

// Follows two identifiers through two passes: ID-1 has invoices and is asked once for good, ID-2
// has none and is asked once in each pass.
TEST(BankCollectiveLookup, CachesKnownAndAsksEmptyAgainNextPass)
{
    auto provider = std::make_shared<TFakeCollectiveProvider>();
    // Five raw entries come down to two: blanks are dropped, the rest trimmed and put in upper
    // case, and the second ksef-b is a duplicate. The order of first appearance stays, so KSEF-B
    // comes before KSEF-A.
    provider->Answers[S("ID-1")] = {S(" ksef-b "), S(""), S("KSEF-A"), S("ksef-b"), S("  ")};
    TBankCollectiveLookup lookup(provider);
    QStringList invoices;
    ASSERT_TRUE(lookup.TryInvoicesOf(S("  id-1 "), invoices));
    EXPECT_EQ(invoices, (QStringList{S("KSEF-B"), S("KSEF-A")}));
    ASSERT_TRUE(lookup.TryInvoicesOf(S("ID-1"), invoices));
    // One question for two lookups: "  id-1 " and "ID-1" share a cache entry because the
    // identifier is normalized before the cache is searched.
    EXPECT_EQ(provider->Asked, QStringList{S("ID-1")});
    // An empty answer is kept for the pass only.
    ASSERT_TRUE(lookup.TryInvoicesOf(S("ID-2"), invoices));
    EXPECT_TRUE(invoices.isEmpty());
    ASSERT_TRUE(lookup.TryInvoicesOf(S("id-2"), invoices));
    // One call for ID-1 and one for ID-2; the repeat in lower case was answered from the empty
    // result kept for this pass.
    EXPECT_EQ(lookup.Calls(), 2);
    lookup.NewPass();
    ASSERT_TRUE(lookup.TryInvoicesOf(S("ID-1"), invoices));
    EXPECT_EQ(invoices.size(), 2);
    ASSERT_TRUE(lookup.TryInvoicesOf(S("ID-2"), invoices));
    // Only ID-2 is added after NewPass. Calls runs on across passes and is not reset by it.
    EXPECT_EQ(lookup.Calls(), 3);
    EXPECT_EQ(provider->Asked, (QStringList{S("ID-1"), S("ID-2"), S("ID-2")}));
}

// After a failure the lookup stops calling the provider until NewPass, so one dead connection
// costs a run of operations a single failed attempt.
TEST(BankCollectiveLookup, StopsAskingAfterTheFirstFailureOfAPass)
{
    auto provider = std::make_shared<TFakeCollectiveProvider>();
    provider->Answers[S("ID-1")] = {S("K1")};
    TBankCollectiveLookup lookup(provider);
    QStringList invoices;
    // Puts ID-1 into the cache while the provider still works; the check after the failure depends
    // on this order.
    ASSERT_TRUE(lookup.TryInvoicesOf(S("ID-1"), invoices));
    provider->Fail = true;
    provider->FailMessage = S("  Przekroczono czas oczekiwania  ");
    EXPECT_FALSE(lookup.TryInvoicesOf(S("ID-2"), invoices));
    // The exception does not leave the lookup: its message is kept, trimmed, as Error, and the
    // caller sees only false.
    EXPECT_EQ(lookup.Error(), S("Przekroczono czas oczekiwania"));
    EXPECT_FALSE(lookup.TryInvoicesOf(S("ID-3"), invoices));
    // ID-1 and the failed ID-2 make two; ID-3 was refused without a call.
    EXPECT_EQ(lookup.Calls(), 2);
    // Cached before the failure: still answered.
    ASSERT_TRUE(lookup.TryInvoicesOf(S("id-1"), invoices));
    EXPECT_EQ(invoices, QStringList{S("K1")});
    // A blank message gives the standard text; a new pass asks again.
    lookup.NewPass();
    // NewPass clears the error as well as the block on asking.
    EXPECT_TRUE(lookup.Error().isEmpty());
    provider->FailMessage = S("   ");
    EXPECT_FALSE(lookup.TryInvoicesOf(S("ID-3"), invoices));
    EXPECT_EQ(lookup.Error(), S("brak połączenia z KSeF"));
    // The third call shows that the provider was really asked again, now for ID-3, rather than
    // refused from memory.
    EXPECT_EQ(lookup.Calls(), 3);
}

// ---- texts ----------------------------------------------------------------------------------

TEST(BankMatchTexts, NormalizeAndFindNumbers)
{
    // Blanks at the ends go, runs of blanks become one, blanks around the slash vanish and letters
    // turn to upper case. The blank between FV and 12 has no separator beside it and stays.
    EXPECT_EQ(NormalizeMatchText(S("  fv  12 / 2025\tza  towar ")), S("FV 12/2025 ZA TOWAR"));
    EXPECT_EQ(NormalizeMatchText(S("a -  b")), S("A-B"));
    // A number needs at least three characters and a digit, and must stand alone in the text. A
    // letter, a digit or a continuing slash beside it spoils the find, while a hyphen before it or
    // a full stop after it does not. Blanks inside the number do not count, so "FV 12/2025" is
    // found in "fv12/2025".
    const struct {
        const char* Number;
        const char* Text;
        bool Found;
    } cases[] = {
        {"FV/12/2025", "Zapłata za FV / 12 /2025 dziękuję", true},
        {"FV 12/2025", "zaplata fv12/2025", true},
        {"12/2025", "FV 112/2025", false},       // the tail of a longer number
        {"12/2025", "FVA12/2025", false},        // glued to a letter
        {"12/2025", "FV-12/2025.", true},
        {"12/2025", "12/2025", true},
        {"A1", "faktura A1", false},             // two characters
        {"FV-ABC", "faktura FV-ABC", false},     // no digit
        {"   ", "faktura", false},
        {"FV 7", "FV 7/2025 i FV 7", true},      // the second occurrence counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextContainsNumber(S(c.Number), S(c.Text)), c.Found) << c.Number << " in " << c.Text;
    // A blank token must be refused explicitly, as an empty string is contained in every text.
    EXPECT_FALSE(ContainsNumberToken(S("ABC"), S("  ")));
    EXPECT_FALSE(ContainsNumberToken(S("AB"), S("ABC")));
}

TEST(BankMatchTexts, TaxIdsAccountsAndAllotments)
{
    // Only digits are compared: the PL prefix and the separators fall away on both sides, wherever
    // the groups are split.
    EXPECT_TRUE(TextContainsTaxId(S("PL 526-025-09-95"), S("NIP 526 025 09 95 za FV 1")));
    EXPECT_TRUE(TextContainsTaxId(S("5260250995"), S("nip:526-02-50-995")));
    // The ten digits are there, but as the tail of an eleven-digit run, so they belong to another
    // number.
    EXPECT_FALSE(TextContainsTaxId(S("5260250995"), S("15260250995")));
    // Seven digits are too few even when the texts are equal; eight, in the next check, are
    // enough, and letters glued to them do no harm.
    EXPECT_FALSE(TextContainsTaxId(S("1234567"), S("1234567")));
    EXPECT_TRUE(TextContainsTaxId(S("12345678"), S("x12345678y")));

    // A full account of 26 digits. A shorter one matches when it is the tail of the other, in
    // either order of arguments, if it has enough digits: 16 pass, 15 do not.
    const QString full = S("61109010140000071219812874");
    EXPECT_TRUE(SameBankAccount(full, full));
    EXPECT_TRUE(SameBankAccount(full, S("0000071219812874")));
    EXPECT_TRUE(SameBankAccount(S("0000071219812874"), full));
    EXPECT_FALSE(SameBankAccount(full, S("000071219812874")));
    EXPECT_FALSE(SameBankAccount(full, QString()));
    // Two missing accounts are not the same account; otherwise operations without one would match
    // documents without one.
    EXPECT_FALSE(SameBankAccount(QString(), QString()));

    Money rest;
    // Fills the amounts in list order, so the caller must sort by age first. 250 over three times
    // 100 gives 100, 100 and 50, and rest receives what no entry could take, here zero.
    EXPECT_EQ(AllocateOldestFirst(M("250"), {M("100"), M("100"), M("100")}, rest),
              (QList<Money>{M("100"), M("100"), M("50")}));
    EXPECT_EQ(rest, Money());
    // A negative outstanding amount takes nothing and adds nothing to the pool: 350 - 100 - 200
    // leaves 50. Its place in the result is kept with a zero, so positions still agree with the
    // input.
    EXPECT_EQ(AllocateOldestFirst(M("350"), {M("100"), M("-5"), M("200")}, rest),
              (QList<Money>{M("100"), Money(), M("200")}));
    EXPECT_EQ(rest, M("50"));
    // A negative payment allots nothing, and rest is overwritten with zero instead of keeping the
    // 50 from the call before.
    EXPECT_EQ(AllocateOldestFirst(M("-5"), {M("1")}, rest), QList<Money>{Money()});
    EXPECT_EQ(rest, Money());
}

// ---- single documents -----------------------------------------------------------------------

TBankDocument Doc(TBankDocumentKind kind, int id, const char* number, const char* outstanding,
                  const char* currency = "", const QDate& issued = QDate(2025, 1, 10))
{
    TBankDocument d;
    d.Kind = kind;
    d.Id = id;
    d.Number = S(number);
    d.Outstanding = M(outstanding);
    // Left empty by default, which the matcher treats as PLN.
    d.CurrencyCode = S(currency);
    d.IssueDate = issued;
    d.PartyName = S("Odbiorca");
    return d;
}

// The sign gives the direction: a positive amount is money in and is matched with sales, a
// negative one is money out and is matched with purchases.
TBankOperation Pay(const char* amount, const char* title = "")
{
    TBankOperation o;
    o.Amount = M(amount);
    o.Title = S(title);
    o.ValueDate = QDate(2025, 2, 1);
    return o;
}

// One row of the table: the input of MatchSingleDocument and the three results checked.
struct TSingleCase {
    const char* Name;
    TBankOperation Operation;
    QString Currency;
    TBankDocuments Documents;
    TBankMatchLevel Level;
    // Position in Documents, not the Id of the document; -1 when nothing is suggested.
    int Index;
    // Compared in full. It can be set even with bmlNone, when the matcher explains why it makes no
    // choice.
    const char* Reason;
};

TEST(BankMatchSingle, Cases)
{
    // Number and amount both fit the document in its case, so the reversal flag alone must stop
    // the match.
    TBankOperation reversal = Pay("100", "FV 1/2025");
    reversal.Reversal = true;
    TBankOperation byAccount = Pay("40", "zaliczka");
    // Written with PL and blanks, while the document holds just the last 16 digits; the case needs
    // both the cleaning and the tail comparison.
    byAccount.CounterpartyAccount = S("PL61 1090 1014 0000 0712 1981 2874");
    TBankDocument withAccount = Doc(bdkSale, 1, "FV 9/2025", "100");
    withAccount.Accounts = {S("0000071219812874")};
    TBankOperation byNip = Pay("100", "przelew");
    // The NIP stands in the counterparty name and not in the title, so the name has to be searched
    // too.
    byNip.CounterpartyName = S("Odbiorca NIP 526-025-09-95");
    TBankDocument withNip = Doc(bdkSale, 1, "FV 9/2025", "100");
    withNip.PartyTaxId = S("PL5260250995");
    // The same signs with twice the amount: NIP with an equal amount is medium, but NIP with an
    // overpayment is no suggestion at all.
    TBankOperation nipOver = byNip;
    nipOver.Amount = M("200");
    TBankOperation mpp = Pay("-123", "/VAT/23/IDC/5260250995/INV/...");
    mpp.SplitInvoice = S("5260250995-20250110-0A1B2C-3D");
    TBankDocument withKsef = Doc(bdkPurchase, 1, "ZAK/1", "123");
    // Differs from the operation's number in letter case and outer blanks, which the comparison
    // must ignore.
    withKsef.KsefNumber = S(" 5260250995-20250110-0a1b2c-3d ");
    TBankOperation mppNumber = Pay("-123", "zapłata");
    // SplitInvoice may carry an ordinary invoice number as well as a KSeF number; the reason text
    // tells which of them was found.
    mppNumber.SplitInvoice = S("zak / 1");

    // Level follows from the sign and the amount. A document number with the equal amount is
    // strong, with a part of it medium, with more than it weak. NIP with the equal amount is
    // medium, an account with a part is weak, and a lone equal amount is weak only if one document
    // has it. A second document fitting equally well lowers strong to medium. The cases for
    // numbers not found use 99 against 100, as an equal amount would give a weak match by itself.
    const std::vector<TSingleCase> cases{
        {"reversal", reversal, {}, {Doc(bdkSale, 1, "FV 1/2025", "100")}, bmlNone, -1, ""},
        {"zero", Pay("0", "FV 1/2025"), {}, {Doc(bdkSale, 1, "FV 1/2025", "100")}, bmlNone, -1, ""},
        {"money in against sales only", Pay("100", "FV 1/2025"), {},
         {Doc(bdkPurchase, 1, "FV 1/2025", "100"), Doc(bdkLedger, 2, "FV 1/2025", "100"),
          Doc(bdkZus, 3, "FV 1/2025", "100"), Doc(bdkSale, 4, "FV 1/2025", "100")},
         bmlStrong, 3, "numer faktury w tytule, kwota równa należności"},
        {"money out against purchases only", Pay("-100", "FV 1/2025"), {},
         {Doc(bdkSale, 1, "FV 1/2025", "100"), Doc(bdkLedger, 2, "FV 1/2025", "100")}, bmlNone, -1, ""},
        {"EUR operation, PLN document", Pay("100", "FV 1/2025"), S("eur"), {Doc(bdkSale, 1, "FV 1/2025", "100")},
         bmlNone, -1, ""},
        {"blank currency is PLN", Pay("100", "FV 1/2025"), S(" "), {Doc(bdkSale, 1, "FV 1/2025", "100", "pln")},
         bmlStrong, 0, "numer faktury w tytule, kwota równa należności"},
        {"EUR against EUR", Pay("100", "FV 1/2025"), S("EUR"), {Doc(bdkSale, 1, "FV 1/2025", "100", "eur")},
         bmlStrong, 0, "numer faktury w tytule, kwota równa należności"},
        {"two equal amounts, no other sign", Pay("100", "przelew"), {},
         {Doc(bdkSale, 1, "FV 1/2025", "100"), Doc(bdkSale, 2, "FV 2/2025", "100")}, bmlNone, -1,
         "kwota pasuje do kilku dokumentów (2) - wskaż fakturę"},
        {"one equal amount, no other sign", Pay("100", "przelew"), {}, {Doc(bdkSale, 1, "FV 1/2025", "100")}, bmlWeak,
         0, "kwota równa należności"},
        {"two numbers in the title, both equal", Pay("100", "FV 1/2025 FV 2/2025"), {},
         {Doc(bdkSale, 1, "FV 1/2025", "100"), Doc(bdkSale, 2, "FV 2/2025", "100")}, bmlMedium, 0,
         "numer faktury w tytule, kwota równa należności; pasuje też do innych dokumentów (1)"},
        {"spaces around the slash", Pay("100", "za FV / 12 /2025"), {}, {Doc(bdkSale, 1, "FV/12/2025", "100")},
         bmlStrong, 0, "numer faktury w tytule, kwota równa należności"},
        {"glued tail not found", Pay("100", "FV 112/2025"), {}, {Doc(bdkSale, 1, "12/2025", "99")}, bmlNone, -1, ""},
        {"two-character number never found", Pay("100", "F1"), {}, {Doc(bdkSale, 1, "F1", "99")}, bmlNone, -1, ""},
        {"over is weak", Pay("1500", "FV 1/2025"), {}, {Doc(bdkSale, 1, "FV 1/2025", "1234.5")}, bmlWeak, 0,
         "numer faktury w tytule, kwota większa niż należność (1 234,50)"},
        {"partial by account is weak", byAccount, {}, {withAccount}, bmlWeak, 0,
         "rachunek kontrahenta z kartoteki, zapłata częściowa (należność 100,00)"},
        {"partial by number is medium", Pay("40", "FV 9/2025"), {}, {withAccount}, bmlMedium, 0,
         "numer faktury w tytule, zapłata częściowa (należność 100,00)"},
        {"NIP and equal amount", byNip, {}, {withNip}, bmlMedium, 0, "NIP kontrahenta, kwota równa należności"},
        {"MPP KSeF number", mpp, {}, {withKsef}, bmlStrong, 0, "numer KSeF w komunikacie MPP, kwota równa należności"},
        {"MPP invoice number", mppNumber, {}, {withKsef}, bmlStrong, 0,
         "numer faktury w komunikacie MPP, kwota równa należności"},
        {"KSeF number in the title", Pay("-123", "zapłata 5260250995-20250110-0A1B2C-3D"), {}, {withKsef}, bmlStrong,
         0, "numer KSeF w tytule, kwota równa należności"},
        {"party with over amount is none", nipOver, {}, {withNip}, bmlNone, -1, ""},
    };
    for (const TSingleCase& c : cases) {
        // Currency belongs to the account and is passed apart from the operation; blank means PLN,
        // and letter case is ignored.
        const TBankMatch m = MatchSingleDocument(c.Operation, c.Currency, c.Documents);
        EXPECT_EQ(m.Level, c.Level) << c.Name;
        EXPECT_EQ(m.DocumentIndex, c.Index) << c.Name;
        EXPECT_EQ(m.Reason, S(c.Reason)) << c.Name;
    }
}

// SuggestMatches works through operations in order and lowers its own copy of the documents after
// a match. 200 is open, so the first 100 is a part (medium), the second equals the 100 left
// (strong), and the third finds nothing open.
TEST(BankMatchSingle, TwoHalvesOfOneInvoice)
{
    const TBankDocuments documents{Doc(bdkSale, 1, "FV 5/2025", "200")};
    const QList<TBankMatch> matches =
        SuggestMatches({Pay("100", "FV 5/2025 cz. 1"), Pay("100", "FV 5/2025 cz. 2"), Pay("100", "FV 5/2025")}, {},
                       documents, nullptr);
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].Level, bmlMedium);
    EXPECT_EQ(matches[1].Level, bmlStrong);
    EXPECT_EQ(matches[1].Reason, S("numer faktury w tytule, kwota równa należności"));
    // Paid in full: no longer a candidate.
    EXPECT_EQ(matches[2].Level, bmlNone);
    // The caller's list must stay as it was, since suggestions are not yet settlements.
    EXPECT_EQ(documents[0].Outstanding, M("200"));
}

// ---- collective payments --------------------------------------------------------------------

class BankMatchCollective : public ::testing::Test {
protected:
    void SetUp() override
    {
        Provider = std::make_shared<TFakeCollectiveProvider>();
        Lookup = std::make_unique<TBankCollectiveLookup>(Provider);
        // Built once per test, so answers and titles use the same identifier with a matching
        // checksum.
        Identifier = MakeId("0123456789AB");
        // Deliberately out of date order: by issue date the positions are 1, 2, 0. A matcher that
        // kept list order would fail the checks on DocumentIndexes.
        Documents = {Invoice(1, "K-3", "300", QDate(2025, 1, 20)), Invoice(2, "K-1", "100", QDate(2025, 1, 5)),
                     Invoice(3, "K-2", "200", QDate(2025, 1, 10))};
    }
    // The last part is KsefCrc8 of everything before its hyphen, so it must be computed again
    // whenever the middle changes.
    static QString MakeId(const char* middle)
    {
        const QString head = S("5260250995-IZ202501-") + S(middle);
        return head + u'-' + KsefCrc8(head);
    }
    static TBankDocument Invoice(int id, const char* ksef, const char* outstanding, const QDate& issued)
    {
        TBankDocument d = Doc(bdkSale, id, "", outstanding, "", issued);
        d.Number = S("FV ") + QString::number(id) + S("/2025");
        d.KsefNumber = S(ksef);
        return d;
    }

    // Shared with Lookup, so a test can change the answers after the lookup has been built.
    std::shared_ptr<TFakeCollectiveProvider> Provider;
    // Made anew in SetUp, so no cached answer or call count passes from one test to the next.
    std::unique_ptr<TBankCollectiveLookup> Lookup;
    QString Identifier;
    TBankDocuments Documents;
};

TEST_F(BankMatchCollective, WholeGroupForItsSumIsStrongOldestFirst)
{
    Provider->Answers[Identifier] = {S("k-1"), S("K-2"), S("K-3")};
    // The title holds the identifier in lower case, while CollectiveId is expected in its original
    // upper case. The buffer of qPrintable lives until the end of this statement, long enough for
    // Pay to copy it.
    const TBankOperation pay = Pay("600", qPrintable(S("Zapłata ") + Identifier.toLower()));
    QString note;
    const TBankMatch m = MatchCollectivePayment(pay, {}, Documents, Lookup.get(), note);
    EXPECT_EQ(m.Level, bmlStrong);
    EXPECT_TRUE(note.isEmpty());
    EXPECT_EQ(m.DocumentIndexes, (QList<int>{1, 2, 0}));
    // For a group the single index names the first document to be paid, here the oldest.
    EXPECT_EQ(m.DocumentIndex, 1);
    // Runs parallel to DocumentIndexes: the amount at a position belongs to the document at the
    // same position.
    EXPECT_EQ(m.Amounts, (QList<Money>{M("100"), M("200"), M("300")}));
    EXPECT_EQ(m.CollectiveId, Identifier);
    EXPECT_EQ(m.Reason, S("identyfikator zbiorczy KSeF (3 faktury), kwota równa sumie należności"));
    EXPECT_TRUE(m.IsCollective());
}

TEST_F(BankMatchCollective, LessIsMediumMoreIsWeak)
{
    Provider->Answers[Identifier] = {S("K-1"), S("K-2"), S("K-3")};
    const QString title = S("Zapłata ") + Identifier;
    QString note;
    TBankMatch m = MatchCollectivePayment(Pay("250", qPrintable(title)), {}, Documents, Lookup.get(), note);
    EXPECT_EQ(m.Level, bmlMedium);
    // 250 pays the 100 of the oldest, then 150 of the next 200. The third invoice stays in the
    // group with zero, so the two lists keep equal length.
    EXPECT_EQ(m.Amounts, (QList<Money>{M("100"), M("150"), Money()}));
    EXPECT_EQ(m.Reason, S("identyfikator zbiorczy KSeF (3 faktury), zapłata częściowa (suma należności 600,00) - od "
                          "najstarszej faktury"));
    // 650 against 600 pays the invoices in full, and the 50 left over is named in the reason but
    // allotted to none of them.
    m = MatchCollectivePayment(Pay("650", qPrintable(title)), {}, Documents, Lookup.get(), note);
    EXPECT_EQ(m.Level, bmlWeak);
    EXPECT_EQ(m.Reason, S("identyfikator zbiorczy KSeF (3 faktury), kwota większa niż suma należności (600,00) - "
                          "faktury w całości, nadwyżka 50,00 nierozliczona"));
    // Two matches with one question: the second took the group from the cache of the lookup.
    EXPECT_EQ(Provider->Asked.size(), 1);
}

TEST_F(BankMatchCollective, TwoOfThreeInTheProgramFromTheMessage)
{
    // K-9 has no document here. The 300 equals the 100 and 200 that are open, yet the incomplete
    // group keeps the match at medium instead of strong.
    Provider->Answers[Identifier] = {S("K-1"), S("K-2"), S("K-9")};
    TBankOperation pay = Pay("300", "przelew");
    // The identifier comes from the split payment field and not from the title, which changes the
    // wording of the reason.
    pay.SplitInvoice = Identifier;
    QString note;
    const TBankMatch m = MatchCollectivePayment(pay, {}, Documents, Lookup.get(), note);
    EXPECT_EQ(m.Level, bmlMedium);
    EXPECT_EQ(m.Reason, S("identyfikator zbiorczy KSeF w komunikacie MPP (3 faktury), w programie 2 z 3, kwota równa "
                          "sumie należności"));
    EXPECT_EQ(m.DocumentIndexes, (QList<int>{1, 2}));
}

TEST_F(BankMatchCollective, NotesWhenNothingCanBeSuggested)
{
    // The title names an invoice as well, so the last part of the test has a single document to
    // fall back on.
    const QString title = S("Zapłata ") + Identifier + S(" FV 1/2025");
    QString note;
    // Unknown in KSeF.
    TBankMatch m = MatchCollectivePayment(Pay("300", qPrintable(title)), {}, Documents, Lookup.get(), note);
    EXPECT_EQ(m.Level, bmlNone);
    EXPECT_EQ(note, S("identyfikator zbiorczy KSeF nieznany w KSeF"));
    // Known, but none of its invoices open here.
    Lookup->NewPass();
    Provider->Answers[Identifier] = {S("K-7"), S("K-8")};
    m = MatchCollectivePayment(Pay("300", qPrintable(title)), {}, Documents, Lookup.get(), note);
    EXPECT_EQ(note, S("identyfikator zbiorczy KSeF (2 faktury) - brak ich należności w programie"));
    // KSeF out of reach: the single-document suggestion still made, with the note.
    auto failing = std::make_shared<TFakeCollectiveProvider>();
    // FailMessage stays empty, so the standard text about the connection is expected in the note.
    failing->Fail = true;
    TBankCollectiveLookup offline(failing);
    const QList<TBankMatch> matches = SuggestMatches({Pay("300", qPrintable(title))}, {}, Documents, &offline);
    // FV 1/2025 has 300 open, the amount paid, so the single match is strong by its number alone
    // and does not suffer from the failed lookup.
    EXPECT_EQ(matches[0].Level, bmlStrong);
    EXPECT_EQ(matches[0].DocumentIndex, 0);
    // The note is joined to the reason of the single match after a semicolon, so the user still
    // learns that the group could not be checked.
    EXPECT_EQ(matches[0].Reason, S("numer faktury w tytule, kwota równa należności; identyfikator zbiorczy KSeF - brak "
                                   "połączenia z KSeF"));
    EXPECT_EQ(offline.Calls(), 1);
    // No lookup, a reversal, a zero amount: nothing asked.
    EXPECT_EQ(MatchCollectivePayment(Pay("300", qPrintable(title)), {}, Documents, nullptr, note).Level, bmlNone);
    // note still held the text of the earlier call; a match without a lookup must clear it, or the
    // old explanation would be shown with another operation.
    EXPECT_TRUE(note.isEmpty());
}

TEST_F(BankMatchCollective, LevelsDecideBetweenCollectiveAndSingle)
{
    Provider->Answers[Identifier] = {S("K-1"), S("K-2"), S("K-3")};
    // Weak collective (more than the sum) loses to a medium single (partial by number).
    Documents.append(Doc(bdkSale, 4, "FV 44/2025", "1000"));
    // Names both the group, worth 600, and the separate invoice of 1000, so each payment below has
    // two rival suggestions.
    const QString title = S("Zapłata ") + Identifier + S(" FV 44/2025");
    TBankMatch m = MatchOperation(Pay("650", qPrintable(title)), {}, Documents, Lookup.get());
    EXPECT_EQ(m.Level, bmlMedium);
    EXPECT_EQ(m.DocumentIndex, 3);
    EXPECT_FALSE(m.IsCollective());
    // The losing collective suggestion is not dropped silently: its reason is added to that of the
    // winner.
    EXPECT_EQ(m.Reason, S("numer faktury w tytule, zapłata częściowa (należność 1 000,00); identyfikator zbiorczy KSeF "
                          "(3 faktury), kwota większa niż suma należności (600,00) - faktury w całości, nadwyżka 50,00 "
                          "nierozliczona"));
    // Equal levels (medium and medium): the collective one wins.
    m = MatchOperation(Pay("250", qPrintable(title)), {}, Documents, Lookup.get());
    EXPECT_EQ(m.Level, bmlMedium);
    // 250 is a part of both the 600 and the 1000, so both suggestions are medium and only the rule
    // for ties decides.
    EXPECT_TRUE(m.IsCollective());

    // A run lowers what the group took; the caller's documents stay.
    const QList<TBankMatch> run =
        SuggestMatches({Pay("250", qPrintable(title)), Pay("350", qPrintable(S("Zapłata ") + Identifier))}, {},
                       Documents, Lookup.get());
    // The oldest invoice was paid by the first: two of three left, for their sum.
    EXPECT_EQ(run[1].Level, bmlMedium);
    // The first payment gave 100 to position 1 and 150 to position 2, leaving 50 and 300. The 350
    // equals that sum, but with one invoice of the group gone the level is medium.
    EXPECT_EQ(run[1].DocumentIndexes, (QList<int>{2, 0}));
    EXPECT_EQ(run[1].Amounts, (QList<Money>{M("50"), M("300")}));
    EXPECT_EQ(run[1].Reason, S("identyfikator zbiorczy KSeF (3 faktury), w programie 2 z 3, kwota równa sumie "
                               "należności"));
    // Both payments worked on a copy; the invoice paid in full within the run is still open in the
    // caller's list.
    EXPECT_EQ(Documents[1].Outstanding, M("100"));
}

} // namespace
} // namespace vendaro::test
