#pragma once
// The invoice test database with a draft service for sales invoices: the
// definition on the repository's connection, owner anna of the test company.
#include "core/drafts/DocumentDrafts.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceTestSupport.h"

namespace vendaro::test {

// User `name` at workstation KASA-1 in the company.
inline TDocumentDraftOwner DraftOwner(int companyId, int userId, const char* name)
{
    TDocumentDraftOwner owner;
    owner.CompanyId = companyId;
    owner.UserId = userId;
    owner.UserName = S(name);
    owner.Station = S("KASA-1");
    return owner;
}

class InvoiceDraftDbTest : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        FDefinition = std::make_unique<TInvoiceDraftDefinition>(FRepository.get(), kSalesInvoiceDraftType);
        FDrafts = std::make_unique<TDocumentDrafts>(&Conn(), FDefinition.get(), Owner(1, "anna"));
    }
    void TearDown() override
    {
        FDrafts.reset();
        FDefinition.reset();
        InvoiceDbTest::TearDown();
    }
    TDocumentDraftOwner Owner(int userId, const char* name, int companyId = 0) const
    {
        return DraftOwner(companyId ? companyId : FCompanyId, userId, name);
    }
    int Count(const QString& sql) { return Text(Conn(), sql).toInt(); }

    std::unique_ptr<TInvoiceDraftDefinition> FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
};

} // namespace vendaro::test
