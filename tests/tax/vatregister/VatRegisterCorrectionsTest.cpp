// Entries the register adds itself, on a real SQLite file: the bad-debt
// decrease of an issued invoice and its increase after payment, and the
// internal document of a fixed asset given away, with every refusal.
#include "core/db/DbParams.h"

#include <functional>
#include "sales/invoices/InvoiceTestSupport.h"
#include "tax/vatregister/VatRegisterRepository.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it must be in the namespace of
// QString. The macros open that namespace when Qt is built with one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// Runs the work and returns the text of the register's refusal. An empty string means nothing was
// thrown, so comparing with an expected message fails when a refusal is missing. An exception of
// an unrelated type passes through and fails the test.
template <class TWork>
QString Refusal(TWork&& work)
{
    try {
        work();
    } catch (const EVatRegisterError& e) {
        return e.Message();
    }
    return {};
}

// Holds a register over the invoice database, with the clock on 5 March 2026, the issue day used
// in the sales entry below. The corrections are booked in later months chosen by each test.
class VatRegisterCorrectionsTest : public ::testing::Test, public TInvoiceDbFixture {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        OpenInvoices();
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
    }
    void TearDown() override
    {
        Register.reset();
        Clock::Reset();
    }

    // An issued invoice and its sales entry K_19 1 000,00 / K_20 230,00 in March.
    int InvoiceWithEntry(const char* number = "FV 1/03/2026")
    {
        // The invoice has to come first, because the entry carries its id. That link lets the
        // bad-debt correction, which is given an invoice id, reach the amounts booked for it.
        const int invoiceId = IssuedInvoice();
        TVatRegisterEntry e = NewVatRegisterEntry(FCompanyId, vrkSales, 2026, 3);
        e.Source = vrsSalesInvoice;
        e.InvoiceId = invoiceId;
        e.DocumentNumber = S(number);
        e.IssueDate = QDate(2026, 3, 5);
        e.CounterpartyCountry = S("PL");
        e.CounterpartyTaxId = S("5260250995");
        e.CounterpartyName = S("Hurtownia Elektronika Sp. z o.o.");
        e.Amounts.SetValue(jf19, M("1000"));
        e.Amounts.SetValue(jf20, M("230"));
        Register->Save(e);
        return invoiceId;
    }

    std::unique_ptr<TVatRegisterRepository> Register;
};

TEST_F(VatRegisterCorrectionsTest, BadDebtDecreaseAndIncrease)
{
    const int invoiceId = InvoiceWithEntry();
    const QDate due(2026, 3, 19);
    // Half of the invoice is unpaid, so the amounts of the sales entry are taken times -0.5: 1000
    // gives -500 and 230 gives -115. The decrease is booked in September, though the invoice was
    // entered in March.
    const TVatRegisterEntry decrease = Register->AddBadDebtCorrection(FCompanyId, invoiceId, 2026, 9, due, 0.5);
    EXPECT_GT(decrease.Id, 0);
    EXPECT_EQ(decrease.Amounts.GetValue(jf19), M("-500"));
    EXPECT_EQ(decrease.Amounts.GetValue(jf20), M("-115"));
    // The decrease does not point back to the invoice and counts as a manual entry. It is
    // therefore recognised by its correction flag, document number and due day, which is what the
    // search below uses.
    EXPECT_EQ(decrease.InvoiceId, 0);
    EXPECT_EQ(decrease.Source, vrsManual);
    EXPECT_TRUE(decrease.Correction89a);
    EXPECT_EQ(decrease.Correction89aDueDate, due);
    EXPECT_EQ(decrease.Notes, S("Ulga na złe długi (art. 89a ust. 1) - niezapłacone 50% brutto faktury."));
    TVatRegisterEntry found;
    // The number is passed with spaces around it and still matches, so the search trims its input.
    ASSERT_TRUE(Register->FindBadDebtCorrection(FCompanyId, S(" FV 1/03/2026 "), due, found));
    EXPECT_EQ(found.Id, decrease.Id);
    // Another month does not make a second decrease possible; the message names the month of the
    // existing one, September.
    EXPECT_EQ(Refusal([&] { Register->AddBadDebtCorrection(FCompanyId, invoiceId, 2026, 10, due, 0.5); }),
              S("Korekta art. 89a faktury FV 1/03/2026 jest już w ewidencji (09.2026)."));

    // The increase takes positive amounts from the caller. Here they equal the whole decrease, as
    // if the unpaid half had been paid in full.
    TJpkAmounts back;
    back.SetValue(jf19, M("500"));
    back.SetValue(jf20, M("115"));
    const TVatRegisterEntry increase =
        Register->AddBadDebtIncrease(FCompanyId, decrease, 2026, 11, QDate(2026, 11, 3), back);
    // The two kinds of entry differ by their dates: a decrease carries the due day and an increase
    // the payment day with no due day. Setting both would blur that distinction.
    EXPECT_EQ(increase.Correction89aPaymentDate, QDate(2026, 11, 3));
    EXPECT_FALSE(increase.Correction89aDueDate.isValid());
    EXPECT_EQ(increase.Notes, S("Zapłata po uldze na złe długi (art. 89a ust. 4) - korekta za 2026-09."));
    // A different payment day in the same month is still a duplicate, because the refusal goes by
    // invoice and month.
    EXPECT_EQ(Refusal([&] { Register->AddBadDebtIncrease(FCompanyId, decrease, 2026, 11, QDate(2026, 11, 4), back); }),
              S("Zwiększenie art. 89a faktury FV 1/03/2026 za 11.2026 jest już w ewidencji."));

    // The list holds both kinds, the September decrease before the November increase. The original
    // sales entry is not in it, as it is no correction.
    const TVatRegisterEntries all = Register->GetBadDebtCorrections(FCompanyId);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].Id, decrease.Id);
    EXPECT_EQ(all[1].Id, increase.Id);
}

TEST_F(VatRegisterCorrectionsTest, BadDebtRefusals)
{
    const int invoiceId = InvoiceWithEntry();
    const QDate due(2026, 3, 19);
    // Has a document number but neither the correction flag nor a due day, so it cannot serve as
    // the base of an increase. The copy made from it below adds both and passes that check.
    TVatRegisterEntry notDecrease;
    notDecrease.DocumentNumber = S("FV 1/03/2026");
    TJpkAmounts some;
    some.SetValue(jf20, M("1"));
    TVatRegisterEntry decrease = notDecrease;
    decrease.Correction89a = true;
    decrease.Correction89aDueDate = due;
    // Each row spoils one thing and keeps the other arguments valid, so the message can come from
    // just one check. The lambdas capture the locals by reference, which holds because they run
    // inside this same test.
    struct TCase {
        const char* Name;
        std::function<void()> Work;
        const char* Message;
    };
    const std::vector<TCase> cases{
        {"share 0", [&] { Register->AddBadDebtCorrection(FCompanyId, invoiceId, 2026, 9, due, 0); },
         "Korekta art. 89a: niezapłacona część faktury musi być większa od zera."},
        {"share above 1", [&] { Register->AddBadDebtCorrection(FCompanyId, invoiceId, 2026, 9, due, 1.01); },
         "Korekta art. 89a: niezapłacona część faktury musi być większa od zera."},
        {"no due day", [&] { Register->AddBadDebtCorrection(FCompanyId, invoiceId, 2026, 9, QDate(), 0.5); },
         "Korekta art. 89a wymaga terminu płatności faktury."},
        {"no invoice", [&] { Register->AddBadDebtCorrection(FCompanyId, 999, 2026, 9, due, 0.5); },
         "Korekta art. 89a: brak faktury o identyfikatorze 999."},
        {"not a decrease",
         [&] { Register->AddBadDebtIncrease(FCompanyId, notDecrease, 2026, 11, QDate(2026, 11, 3), some); },
         "Zwiększenie art. 89a ust. 4 dotyczy wpisu korekty z terminem płatności."},
        {"no payment day", [&] { Register->AddBadDebtIncrease(FCompanyId, decrease, 2026, 11, QDate(), some); },
         "Zwiększenie art. 89a ust. 4 wymaga daty zapłaty."},
        {"no amounts",
         [&] { Register->AddBadDebtIncrease(FCompanyId, decrease, 2026, 11, QDate(2026, 11, 3), TJpkAmounts()); },
         "Faktura FV 1/03/2026: brak kwot zwiększenia."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Refusal(c.Work), S(c.Message));
    }
    // An invoice without its register entry names the reason.
    const int bare = IssuedInvoice();
    // The check stops at the start of the message because the number of this invoice is chosen by
    // the fixture and not known here.
    EXPECT_TRUE(Refusal([&] { Register->AddBadDebtCorrection(FCompanyId, bare, 2026, 9, due, 0.5); })
                    .startsWith(S("Korekta art. 89a: faktura ")));
}

TEST_F(VatRegisterCorrectionsTest, FixedAssetSupplyAndItsRefusals)
{
    // The day gives the period, so 20 March lands in 03.2026, and the rate of 23 sends the base to
    // K_19 and the tax to K_20. The document number is stored without the spaces around it, which
    // the duplicate row below relies on.
    const TVatRegisterEntry e = Register->AddFixedAssetSupply(FCompanyId, QDate(2026, 3, 20), S(" WEW 1/2026 "),
                                                             S("Przekazanie samochodu"), S("23"), M("10000"), M("2300"));
    EXPECT_GT(e.Id, 0);
    EXPECT_EQ(e.DocumentNumber, S("WEW 1/2026"));
    EXPECT_EQ(e.PeriodText(), S("03.2026"));
    EXPECT_EQ(e.CounterpartyCountry, S("PL"));
    EXPECT_EQ(e.SalesDocument, jsdInternal);
    EXPECT_EQ(e.Amounts.GetValue(jf19), M("10000"));
    EXPECT_EQ(e.Amounts.GetValue(jf20), M("2300"));

    // The rows cover a base below one grosz, a rate that is not domestic, a taxed rate without
    // tax, a number already used and an unknown company. Zero tax is refused at 8%, while the last
    // row passes it with zw and fails just on the company.
    struct TCase {
        int Company;
        const char* Number;
        const char* Rate;
        const char* Net;
        const char* Tax;
        const char* Message;
    };
    const int company = FCompanyId;
    const std::vector<TCase> cases{
        {company, "WEW 2", "23", "0.001", "1", "Przekazanie środka trwałego: podaj wartość rynkową (podstawę "
                                               "opodatkowania)."},
        {company, "WEW 2", "22", "100", "22", "Przekazanie środka trwałego: stawka VAT 22 nie dotyczy dostawy w kraju."},
        {company, "WEW 2", "8", "100", "0", "Przekazanie środka trwałego: brak podatku należnego przy stawce 8%."},
        {company, "WEW 1/2026", "23", "100", "23", "Dowód WEW 1/2026 jest już w ewidencji sprzedaży (03.2026)."},
        {company + 50, "WEW 3", "zw", "100", "0", "Firma o identyfikatorze %d nie istnieje."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        QString expected = S(c.Message);
        // The id of the unknown company depends on the one created at run time, so the text holds
        // a placeholder. Replacing it leaves the other messages unchanged, as none of them
        // contains it.
        expected.replace(S("%d"), QString::number(company + 50));
        EXPECT_EQ(Refusal([&] {
                      Register->AddFixedAssetSupply(c.Company, QDate(2026, 3, 21), S(c.Number), S("opis"), S(c.Rate),
                                                    M(c.Net), M(c.Tax));
                  }),
                  expected);
    }
    // A closed month refuses with the lock's text.
    TDbQuery q(Conn(), S("INSERT INTO rejestr_vat_jpk (id_firma, rok, miesiac, wariant, cel, srodowisko, nazwa_pliku, "
                         "plik_xml, skrot_pliku, kod_statusu, numer_referencyjny, data_utworzenia) VALUES (:f, 2026, 4, "
                         "1, 1, 'PROD', 'JPK.xml', '<x/>', 'abc', 200, 'R', '2026-05-01 00:00:00.000')"));
    // The filed month is written straight into the table for this company. Status 200 makes the
    // register treat April 2026 as accepted, which closes it to new entries.
    SetParamId(q, u"f", FCompanyId);
    q.ExecSQL();
    // The number is new and the zw supply with zero tax is valid, so the lock on April is the sole
    // reason to refuse. The supply of 20 March above went through because its month was open.
    EXPECT_EQ(Refusal([&] {
                  Register->AddFixedAssetSupply(FCompanyId, QDate(2026, 4, 2), S("WEW 5"), S("opis"), S("zw"),
                                                M("100"), M("0"));
              }),
              TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 4));
}

} // namespace
} // namespace vendaro::test
