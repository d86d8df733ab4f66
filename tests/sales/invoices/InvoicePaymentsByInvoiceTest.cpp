// The payments of all issued invoices read at once give, invoice by invoice,
// exactly what reading one invoice's payments gives.
#include "sales/invoices/InvoiceTestSupport.h"

namespace vendaro::test {
namespace {

class InvoicePaymentsByInvoiceTest : public InvoiceDbTest {
protected:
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
    static QStringList Rows(const TInvoiceReceivedPayments& payments)
    {
        QStringList rows;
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
    TInvoice paidFlag = Draft(QDate(2026, 3, 2));
    paidFlag.PaymentStatus = psPaid;
    paidFlag.PaymentDate = QDate(2026, 3, 2);
    TInvoice atIssue = Draft(QDate(2026, 3, 3));
    atIssue.Payments = {TInvoicePayment{M("50"), QDate(2026, 3, 3), pfCard, {}},
                        TInvoicePayment{M("20"), QDate(2026, 3, 1), pfVoucher, S("bon")}};
    TInvoice registered = Draft(QDate(2026, 3, 4));
    const QList<int> ids{IssuedInvoice(paidFlag), IssuedInvoice(atIssue), IssuedInvoice(registered),
                         IssuedInvoice(Draft())};
    Register(ids[2], QDate(2026, 3, 20), "100", "druga");
    Register(ids[2], QDate(2026, 3, 10), "46", "pierwsza");
    Register(ids[1], QDate(2026, 3, 9), "176");
    SavedDraft(); // a draft has no payments

    const std::map<int, TInvoiceReceivedPayments> all = Repo().GetPaymentsByInvoice();
    EXPECT_EQ(all.size(), 3u); // the unpaid invoice has none
    for (const int id : ids) {
        const auto it = all.find(id);
        EXPECT_EQ(Rows(it == all.end() ? TInvoiceReceivedPayments() : it->second), Rows(Repo().GetPayments(id)))
            << id;
    }
    EXPECT_EQ(all.at(ids[1]).size(), 3);
    EXPECT_EQ(all.at(ids[2])[0].Description, S("pierwsza"));

    // Another company's invoices stay out.
    TInvoiceRepository other(&Conn(), AddCompany(Conn(), "Inna", "7740001454"));
    other.EnsureDefaultSeries();
    EXPECT_TRUE(other.GetPaymentsByInvoice().empty());
}

} // namespace
} // namespace vendaro::test
