#pragma once
// Small fixtures of the purchase repository tests: a migrated database with two
// companies, a valid approved invoice, and readers of single values.
#include "base/Clock.h"
#include "core/Logger.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QString S(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString Value(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

// The text the program log gained since it was made.
class TPurchaseLogTail {
public:
    TPurchaseLogTail() : FStart(QFileInfo(LogFileName()).size()) {}
    QString Text() const
    {
        FlushLog();
        QFile file(LogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(std::min(FStart, file.size()));
        return QString::fromUtf8(file.readAll());
    }

private:
    qint64 FStart;
};

// A company of the tests; its id.
inline int AddTestCompany(TCompanyRepository& companies, const char* name, const char* nip)
{
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = S(name);
    c.Name = S(name) + S(" sp. z o.o.");
    c.Nip = S(nip);
    c.AddressLine1 = S("ul. Polna 1");
    c.AddressLine2 = S("00-001 Warszawa");
    companies.Save(c);
    return c.Id;
}

// A temporary database with two companies and the purchase tables.
class PurchaseDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 30, 15, 250)));
        TCompanyRepository companies(Conn());
        FCompanyId = AddTestCompany(companies, "Firma testowa", "9999999999");
        FOtherCompanyId = AddTestCompany(companies, "Druga firma", "1100000000");
        FRepository = std::make_unique<TPurchaseRepository>(Conn(), FCompanyId);
        FRepository->CreateSchema();
    }
    void TearDown() override { Clock::Reset(); }

    // An approved VAT invoice of 100.00 net at 23 %, issued and received on the day.
    TPurchaseInvoice Approved(const char* number, const char* taxId = "5261040828",
                              const QDate& date = QDate(2026, 3, 2)) const
    {
        TPurchaseInvoice inv = NewPurchaseInvoice(FCompanyId, date);
        inv.Number = S(number);
        inv.SupplierName = S("Hurtownia Elektronika Sp. z o.o.");
        inv.SupplierTaxId = S(taxId);
        inv.Amounts = {NewPurchaseAmount(S("23"), M("100"), M("23"), false)};
        return inv;
    }
    TPurchaseInvoice Saved(TPurchaseInvoice inv, TPurchaseRepository* repository = nullptr)
    {
        (repository ? *repository : Repo()).Save(inv, S("jkowalski"));
        return inv;
    }
    // A line of its own at 23 %.
    static TPurchaseLine Line(const char* name, const char* net, TPurchaseLineUse use = pluCost)
    {
        const Money n = M(net);
        return NewPurchaseLine(S(name), S("23"), n, PurchaseVatOf(n, S("23")), use);
    }

    TDbConnection& Conn() { return FDb.Connection(); }
    TPurchaseRepository& Repo() { return *FRepository; }

    TTempDatabase FDb;
    std::unique_ptr<TPurchaseRepository> FRepository;
    int FCompanyId = 0;
    int FOtherCompanyId = 0;
};

} // namespace vendaro::test
