#pragma once
// The invoice database with a recurring template repository over it and one
// issued invoice for templates to copy.
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/recurring/RecurringInvoiceRepository.h"

namespace vendaro::test {

class RecurringDbTest : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        FRecurring = std::make_unique<TRecurringInvoiceRepository>(&Repo());
        FSourceId = IssuedInvoice();
    }

    TRecurringInvoiceRepository& Recurring() { return *FRecurring; }
    int Count(const char* table) { return Text(Conn(), S("SELECT COUNT(*) FROM ") + S(table)).toInt(); }

    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
    int FSourceId = 0;
};

} // namespace vendaro::test
