/*
 * Exercises the log of tax checks on contractors: entries are derived from the difference between
 * two contractor records, stored and read back per company, summed up in one line for a document,
 * and masked once old enough. The first two tests work in memory on static calls; the later ones
 * need the database fixture. Checked, StatusCheck and AccountCheck build the input, the last two
 * under one tax number so that lookups and summaries can combine them.
 */
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "ContractorTestSupport.h"
#include "core/db/DbDialect.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

const QString kNrb1 = S("61109010140000071219812874");

// Status, date and request id are set together, as they describe one check. The currency is PLN
// even for the foreign number below, so it is the number that marks that account as foreign.
TContractorBankAccount Checked(const QString& number, TWhiteListStatus status, const QDateTime& when,
                               const char* request)
{
    TContractorBankAccount a = Account(number, "PLN");
    a.WhiteListStatus = status;
    a.WhiteListDate = when;
    a.WhiteListRequestId = S(request);
    return a;
}

TEST(ContractorCheckFromContractor, WhatChangedGivesEntries)
{
    const QDateTime t1(QDate(2026, 3, 1), QTime(10, 0));
    const QDateTime t2(QDate(2026, 3, 2), QTime(11, 0));
    TContractor before = NipContractor("Alfa", kNipA);
    before.Id = 9;
    TContractor after = before;
    after.VatStatus = vsActive;
    after.VatStatusDate = t1;
    after.VatRequestId = S("Plik płaski 2026-03-01");
    after.ViesActive = true;
    after.ViesDate = t2;
    // Of these three accounts only the first gives an entry: the German IBAN gives none despite
    // its status, and wlNotChecked holds no result. With the VAT status and VIES that makes the
    // three entries expected below.
    after.BankAccounts << Checked(kNrb1, wlListed, t1, "req-1")
                       << Checked(S("DE89370400440532013000"), wlNotListed, t1, "req-1") // foreign
                       << Checked(ValidNrb(S("109010140000071219812875")), wlNotChecked, t1, "req-1");
    const TContractorChecks checks =
        TContractorCheckHistory::FromContractor(before, after, S("jan"), t2, S("KSEF"), 5, S("FV 1/2026"));
    ASSERT_EQ(checks.size(), 3);
    // The order is VAT status, VIES, then accounts. The request id goes with the source: "Plik
    // płaski 2026-03-01" with the white-list file, "req-1" on the account with the API.
    EXPECT_EQ(checks[0].Source, ccsWhiteListFile);
    EXPECT_EQ(checks[0].VatStatus, vsActive);
    // The time is that of the check itself, t1, although t2 is the time handed to the call.
    EXPECT_EQ(checks[0].CheckedAt, t1);
    EXPECT_EQ(checks[1].Source, ccsVies);
    EXPECT_EQ(checks[1].CheckedAt, t2);
    EXPECT_EQ(checks[2].Account, kNrb1);
    EXPECT_EQ(checks[2].Source, ccsVatApi);
    EXPECT_EQ(checks[2].RequestId, S("req-1"));
    for (const TContractorCheck& c : checks) {
        EXPECT_EQ(c.ContractorId, 9);
        EXPECT_EQ(c.User, S("jan"));
        EXPECT_EQ(c.DocumentKind, S("KSEF"));
        EXPECT_EQ(c.DocumentId, 5);
    }
    // Nothing changed: nothing to record.
    EXPECT_TRUE(TContractorCheckHistory::FromContractor(after, after, {}, t2, {}, 0, {}).isEmpty());
    // A VIES time on a contractor that is not a NIP gives no VIES entry.
    TContractor eu = before;
    eu.TaxIdType = tiEuVat;
    eu.TaxIdCountry = S("DE");
    eu.TaxId = S("123");
    TContractor euAfter = eu;
    euAfter.ViesDate = t2;
    EXPECT_TRUE(TContractorCheckHistory::FromContractor(eu, euAfter, {}, t2, {}, 0, {}).isEmpty());
}

TContractorCheck StatusCheck(TVatStatus status, const QDateTime& when)
{
    TContractorCheck c;
    c.TaxId = S(kNipA);
    c.VatStatus = status;
    c.CheckedAt = when;
    return c;
}

// Leaves VatStatus at its default, so the entry speaks of the account alone; StatusCheck does the
// opposite. The summary has to join the two kinds.
TContractorCheck AccountCheck(const QString& number, TWhiteListStatus status, const QDateTime& when)
{
    TContractorCheck c;
    c.TaxId = S(kNipA);
    c.Account = number;
    c.AccountStatus = status;
    c.CheckedAt = when;
    return c;
}

TEST(ContractorCheckDocumentSummary, Table)
{
    const QDateTime newest(QDate(2026, 3, 10), QTime(9, 0));
    const QDateTime older(QDate(2026, 3, 1), QTime(9, 0));
    const QString nrb2 = ValidNrb(S("109010140000071219812875"));
    // A negative GrossPln means that there is no exchange rate, unlike the zero Money() in the PLN
    // rows.
    const Money none = Money::FromInt(-1);
    struct TCase {
        const char* Name;
        TContractorChecks Checks;
        Money Gross;
        const char* Currency;
        Money GrossPln;
        const char* Text;
        bool Warning;
    };
    const TContractorChecks unlisted{StatusCheck(vsActive, newest), AccountCheck(kNrb1, wlNotListed, older)};
    // kNrb1 appears twice, and its newest check, listed, wins over the older unlisted one. With
    // nrb2 that makes two accounts, not three.
    const TContractorChecks listed{AccountCheck(kNrb1, wlListed, newest), AccountCheck(kNrb1, wlNotListed, older),
                                   AccountCheck(nrb2, wlListed, older)};
    // The limit of 15 000 PLN must be exceeded: 15000.00 gives no warning, 15000.01 does. An empty
    // currency counts as PLN; other codes are trimmed and put in upper case. For EUR the PLN value
    // decides, so 4000 EUR warns because of 17 123,45 PLN. Without a rate the limit cannot be
    // judged, so even 10 EUR to an unlisted account warns, while a listed account does not.
    const std::vector<TCase> cases{
        {"empty", {}, Money::FromInt(100), "PLN", Money(), "", false},
        {"15 000.00 to an unlisted account", unlisted, Money::Parse(u"15000.00"), "PLN", Money(),
         "Czynny podatnik VAT, rachunek spoza wykazu (10.03.2026)", false},
        {"15 000.01 to an unlisted account", unlisted, Money::Parse(u"15000.01"), "", Money(),
         "UWAGA: płatność powyżej 15 000 zł na rachunek spoza wykazu - Czynny podatnik VAT, rachunek spoza wykazu "
         "(10.03.2026)",
         true},
        {"EUR over the limit", unlisted, Money::FromInt(4000), "eur", Money::Parse(u"17123.45"),
         "UWAGA: płatność powyżej 15 000 zł (17 123,45 zł po kursie NBP) na rachunek spoza wykazu - Czynny podatnik "
         "VAT, rachunek spoza wykazu (10.03.2026)",
         true},
        {"EUR without a rate", unlisted, Money::FromInt(10), " eur ", none,
         "UWAGA: rachunek spoza wykazu, faktura w EUR bez kursu NBP - sprawdź próg 15 000 zł - Czynny podatnik VAT, "
         "rachunek spoza wykazu (10.03.2026)",
         true},
        {"EUR without a rate, all listed", {AccountCheck(kNrb1, wlListed, newest)}, Money::FromInt(10), "EUR", none,
         "rachunek na wykazie (10.03.2026)", false},
        {"the same account twice counts once, newest first", listed, Money::FromInt(20000), "PLN", Money(),
         "rachunki na wykazie: 2 (10.03.2026)", false},
        {"exempt alone", {StatusCheck(vsExempt, newest)}, Money::FromInt(1), "PLN", Money(),
         "UWAGA: Podatnik zwolniony z VAT, bez rachunku na fakturze (10.03.2026)", true},
        {"some listed", {AccountCheck(kNrb1, wlListed, newest), AccountCheck(nrb2, wlNotListed, older)},
         Money::FromInt(1), "PLN", Money(), "rachunki na wykazie: 1 z 2 (10.03.2026)", false},
    };
    for (const TCase& c : cases) {
        // Starts as the opposite of the expected value, so the row passes only if DocumentSummary
        // writes the flag.
        bool warning = !c.Warning;
        EXPECT_EQ(TContractorCheckHistory::DocumentSummary(c.Checks, c.Gross, S(c.Currency), warning, c.GrossPln),
                  S(c.Text))
            << c.Name;
        EXPECT_EQ(warning, c.Warning) << c.Name;
    }
}

class ContractorCheckHistoryTest : public ContractorDbTest {};

TEST_F(ContractorCheckHistoryTest, StoresAndReadsEntries)
{
    TContractorCheckHistory h(Conn(), FCompanyId);
    TContractorCheck nip = StatusCheck(vsActive, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    nip.ContractorId = 4;
    nip.Name = S("  Alfa  ");
    nip.DocumentKind = S(" ksef ");
    nip.DocumentId = 12;
    nip.User = QString(60, u'u');
    TContractorCheck eu = StatusCheck(vsNotRegistered, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    eu.TaxIdCountry = S(" de ");
    eu.Source = ccsVies;
    TContractorCheck account = AccountCheck(kNrb1, wlNotListed, QDateTime());
    h.Add({nip, eu, account});

    const TContractorChecks byNip = h.ForTaxId(S(kNipA), {});
    ASSERT_EQ(byNip.size(), 2); // not the one with a country
    EXPECT_EQ(byNip[0].CheckedAt, Clock::Now()); // no time given: now, the newest
    EXPECT_EQ(byNip[0].AccountStatus, wlNotListed);
    EXPECT_EQ(byNip[1].Name, S("Alfa"));
    EXPECT_EQ(byNip[1].User.size(), 50);
    EXPECT_EQ(byNip[1].VatStatus, vsActive);
    EXPECT_EQ(h.ForTaxId(S(kNipA), S("de")).size(), 1);
    // The tax number matches nothing, so the one hit comes from the contractor id alone.
    EXPECT_EQ(h.ForContractor(4, S("0000000000"), {}).size(), 1);
    const TContractorChecks documents = h.ForDocuments(S("Ksef"));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].DocumentKind, S("KSEF"));
    // The kind is stored trimmed and in upper case (" ksef " became "KSEF"), and the searches
    // ignore case too.
    EXPECT_EQ(FilterContractorChecks(byNip, S("ksef"), 12).size(), 1);
    EXPECT_EQ(documents[0].ResultText(), S("Czynny podatnik VAT"));
    EXPECT_EQ(byNip[0].ResultText(), S("rachunek 61 1090 1014 0000 0712 1981 2874 spoza wykazu"));

    // Another company sees none of them.
    TContractorCheckHistory other(Conn(), FOtherCompanyId);
    EXPECT_TRUE(other.ForTaxId(S(kNipA), {}).isEmpty());

    // Anonymisation masks once.
    EXPECT_EQ(TContractorCheckHistory::AnonymizeBefore(Conn(), FCompanyId, QDate(2026, 3, 2), S("usunięte")), 1);
    // Only the entry of 1 March lies before the limit; the others are from 2 March 09:00 and from
    // the clock's present. The second call finds it already masked and counts 0.
    EXPECT_EQ(TContractorCheckHistory::AnonymizeBefore(Conn(), FCompanyId, QDate(2026, 3, 2), S("usunięte")), 0);
    // Company 0 is not a wildcard: even with a limit in 2030 the count is 0.
    EXPECT_EQ(TContractorCheckHistory::AnonymizeBefore(Conn(), 0, QDate(2030, 1, 1), S("x")), 0);

    // A missing tax number is refused by the table.
    TContractorCheck noNumber = nip;
    noNumber.TaxId.clear();
    EXPECT_NE(Raised<EDatabaseError>([&] { h.Add({noNumber}); }), S("(nic)"));

    EXPECT_EQ(Raised<EContractorCheckHistoryError>([&] { TContractorCheckHistory none(Conn(), 0); }),
              S("Wybierz firmę - historia sprawdzeń dotyczy wybranej firmy."));
}

TEST_F(ContractorCheckHistoryTest, AnonymizeBeforeWithoutTheTable)
{
    // No history object is made in this test, so the table does not exist yet. The static call
    // must cope with that and must not create it, hence the same check before and after.
    EXPECT_FALSE(TableExists(Conn(), S("kontrahent_sprawdzenie")));
    EXPECT_EQ(TContractorCheckHistory::AnonymizeBefore(Conn(), FCompanyId, QDate(2030, 1, 1), S("x")), 0);
    EXPECT_FALSE(TableExists(Conn(), S("kontrahent_sprawdzenie")));
}

} // namespace
