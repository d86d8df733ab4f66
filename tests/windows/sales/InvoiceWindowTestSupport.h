#pragma once
// A window test over a real SQLite file: one company, its invoice repository
// with the default series, and helpers that store drafts and issue them.
#include "core/db/Database.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/main/AppSession.h"

namespace vendaro::test {

class InvoiceWindowTest : public TWindowTest, public TInvoiceDbFixture {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 30)));
        OpenInvoices();
        FCompany.Id = FCompanyId;
        FCompany.ShortName = S("Firma testowa");
        FCompany.Name = S("Firma testowa sp. z o.o.");
        FCompany.Nip = S("5261040828");
    }
    void TearDown() override
    {
        FRepository.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    // The session works on its own connection to the test's database file; false when it does not connect.
    bool ConnectSession(TAppSession& session)
    {
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = S("SQLite");
        params.Database = FDb.FilePath();
        session.Database = std::make_unique<TdmDatabase>();
        return session.Database->Connect(params);
    }

    TCompany FCompany;
};

} // namespace vendaro::test
