// The payments of all issued invoices read at once give, invoice by invoice,
// exactly what reading one invoice's payments gives; the narrow reads of a
// year's balances give what the list and the payments of a period give.
#include "sales/invoices/InvoiceTestSupport.h"

namespace vendaro::test {
namespace {

// Compares the bulk reads with the reads they stand in for, instead of with fixed amounts. The
// helpers create the ways an invoice gets paid: by flag, at issue, or by a payment registered
// later.
class InvoicePaymentsByInvoiceTest : public InvoiceDbTest {
protected:
    // Registers a payment after issue, so the invoice must already be issued and its id known. The
    // form is fixed, as the tests vary only date, amount and description.
    void Register(int id, QDate day, const char* amount, const char* description = "")
    {
        TInvoiceReceivedPayment p;
        p.InvoiceId = id;
        p.PaymentDate = day;
        p.Amount = M(amount);
        p.Form = pfTransfer;
        p.Description = S(description);
        Repo().RegisterPayment(p, S("anna"));
    }
    // Paid in full by its flag alone, and paid at issue in two parts.
    TInvoice PaidByFlag(QDate day)
    {
        TInvoice invoice = Draft(day);
        invoice.PaymentStatus = psPaid;
        invoice.PaymentDate = day;
        return invoice;
    }
    TInvoice PaidAtIssue(QDate day)
    {
        TInvoice invoice = Draft(day);
        // 50 + 20 here and the 176 registered later make 246, the same total as the 100 + 46 of
        // the other invoice. The second part is dated two days earlier, so the order of entry
        // differs from the order of dates.
        invoice.Payments = {TInvoicePayment{M("50"), day, pfCard, {}},
                            TInvoicePayment{M("20"), day.addDays(-2), pfVoucher, S("bon")}};
        return invoice;
    }
    // Turns each payment into one line of text, so a single comparison covers all seven fields and
    // the order of rows, and a failure prints readable values.
    static QStringList Rows(const TInvoiceReceivedPayments& payments)
    {
        QStringList rows;
        // Each arg() fills the lowest placeholders still open, so the calls have to stay in the
        // order of the fields.
        for (const TInvoiceReceivedPayment& p : payments)
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                        .arg(p.Id)
                        .arg(p.InvoiceId)
                        .arg(p.PaymentDate.toString(Qt::ISODate), p.Amount.ToString())
                        .arg(int(p.Form))
                        .arg(p.Description)
                        .arg(p.AtIssue);
        return rows;
    }
};

TEST_F(InvoicePaymentsByInvoiceTest, EachInvoiceAsGetPaymentsGivesIt)
{
    // One invoice per situation: paid by flag, paid at issue, to be paid by registered payments,
    // and unpaid.
    const QList<int> ids{IssuedInvoice(PaidByFlag(QDate(2026, 3, 2))), IssuedInvoice(PaidAtIssue(QDate(2026, 3, 3))),
                         IssuedInvoice(Draft(QDate(2026, 3, 4))), IssuedInvoice(Draft())};
    // The later payment is registered first, so a result in order of entry would differ from one
    // in order of date.
    Register(ids[2], QDate(2026, 3, 20), "100", "druga");
    Register(ids[2], QDate(2026, 3, 10), "46", "pierwsza");
    Register(ids[1], QDate(2026, 3, 9), "176");
    SavedDraft(); // a draft has no payments

    const std::map<int, TInvoiceReceivedPayments> all = Repo().GetPaymentsByInvoice();
    EXPECT_EQ(all.size(), 3u); // the unpaid invoice has none
    for (const int id : ids) {
        const auto it = all.find(id);
        // An unpaid invoice has no key in the map, which must equal an empty list from
        // GetPayments. Using at() here would throw for it.
        EXPECT_EQ(Rows(it == all.end() ? TInvoiceReceivedPayments() : it->second), Rows(Repo().GetPayments(id)))
            << id;
    }
    // The two parts paid at issue plus the registered 176.
    EXPECT_EQ(all.at(ids[1]).size(), 3);
    EXPECT_EQ(all.at(ids[2])[0].Description, S("pierwsza"));

    // Another company's invoices stay out.
    TInvoiceRepository other(&Conn(), AddCompany(Conn(), "Inna", "7740001454"));
    // The second company shares the database, so only the filter by company keeps the invoices
    // above out of its results.
    other.EnsureDefaultSeries();
    EXPECT_TRUE(other.GetPaymentsByInvoice().empty());
}

TEST_F(InvoicePaymentsByInvoiceTest, IssuedInvoicesAndTheirPaymentsAsTheListAndThePeriodGiveThem)
{
    // The EUR invoice and the receipt invoice are here so that currency, rate and receipt flag
    // take values other than the defaults.
    TInvoice euro = Draft(QDate(2026, 3, 4));
    euro.CurrencyCode = S("EUR");
    euro.ExchangeRate = 4.2512;
    euro.ExchangeRateDate = QDate(2026, 3, 3);
    TInvoice receipt = Draft(QDate(2026, 3, 6));
    receipt.ReceiptInvoice = true;
    const QList<int> ids{IssuedInvoice(PaidByFlag(QDate(2026, 3, 2))), IssuedInvoice(PaidAtIssue(QDate(2026, 3, 3))),
                         IssuedInvoice(euro), IssuedInvoice(receipt), IssuedInvoice(Draft(QDate(2026, 4, 1)))};
    Register(ids[2], QDate(2026, 3, 20), "100");
    Register(ids[1], QDate(2026, 4, 9), "176");
    SavedDraft(Draft(QDate(2026, 3, 1))); // a draft is no balance

    const QDate upTo(2026, 3, 31);
    QStringList expected;
    // The list is read without a filter and narrowed here by state and issue date. The cut-off
    // applies to the issue date alone: Paid is taken as the list gives it, although one payment is
    // dated in April.
    for (const TInvoiceListItem& it : Repo().List(TInvoiceListFilter()))
        if (it.State == isIssued && it.IssueDate <= upTo)
            expected << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(it.Id)
                            .arg(it.IssueDate.toString(Qt::ISODate), it.AmountDue.ToString(), it.Paid.ToString(),
                                 it.CurrencyCode)
                            .arg(it.ExchangeRate)
                            .arg(it.ReceiptInvoice);
    QStringList balances;
    for (const TInvoiceBalanceItem& it : Repo().IssuedBalances(upTo))
        balances << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                        .arg(it.Id)
                        .arg(it.IssueDate.toString(Qt::ISODate), it.AmountDue.ToString(), it.Paid.ToString(),
                             it.CurrencyCode)
                        .arg(it.ExchangeRate)
                        .arg(it.ReceiptInvoice);
    // Only the contents have to agree, not the order in which the two reads return them, so both
    // sides are sorted.
    expected.sort();
    balances.sort();
    EXPECT_EQ(balances, expected);
    EXPECT_EQ(balances.size(), 4) << "the April invoice and the draft stay out";

    // Both ends belong to the period: the earlier part of the invoice paid at issue falls on 1
    // March, the first day, and is counted. The payment of 9 April is not.
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    QStringList period, days;
    for (const TInvoiceReceivedPayment& p : Repo().GetPaymentsInPeriod(from, to))
        period << QStringLiteral("%1|%2|%3").arg(p.InvoiceId).arg(p.PaymentDate.toString(Qt::ISODate), p.Amount.ToString());
    for (const TInvoicePaymentDay& p : Repo().IssuedPaymentDays(from, to))
        days << QStringLiteral("%1|%2|%3").arg(p.InvoiceId).arg(p.PaymentDate.toString(Qt::ISODate), p.Amount.ToString());
    period.sort();
    days.sort();
    EXPECT_EQ(days, period);
    EXPECT_EQ(days.size(), 4) << "the paid flag, two payments at issue and one registered in March";

    // Another company's invoices stay out.
    TInvoiceRepository other(&Conn(), AddCompany(Conn(), "Inna", "7740001454"));
    other.EnsureDefaultSeries();
    EXPECT_TRUE(other.IssuedBalances(upTo).isEmpty());
    EXPECT_TRUE(other.IssuedPaymentDays(from, to).isEmpty());
}

} // namespace
} // namespace vendaro::test
