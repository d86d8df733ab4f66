#pragma once
// A migrated database with two companies and the cash desk's tables for the
// cash desk's store tests; the companies, readers and invoice parts are those
// of the invoice tests.
#include "base/Clock.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

class CashDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2025, 3, 20), QTime(10, 0, 0)));
        FCompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        FOtherCompanyId = AddCompany(Conn(), "Druga firma", "1100000000");
        FStore = std::make_unique<TCashDeskRepository>(&Conn(), FCompanyId);
        FStore->CreateSchema();
    }
    void TearDown() override { Clock::Reset(); }

    TDbConnection& Conn() { return FDb.Connection(); }
    TCashDeskRepository& Store() { return *FStore; }

    // A saved PLN desk opened on the day, yearly numbering, monthly reports.
    TCashDesk SavedDesk(const char* symbol = "KG", const QDate& opening = QDate(2025, 3, 10),
                        const char* balance = "0", TCashDeskRepository* store = nullptr)
    {
        TCashDesk desk = TCashDesk::New(FCompanyId, opening);
        desk.Symbol = S(symbol);
        desk.OpeningBalance = M(balance);
        (store ? *store : Store()).SaveDesk(desk, S("jkowalski"));
        return desk;
    }

    // A document written straight into the table (the store's own saving aside).
    void InsertDocument(const TCashDesk& desk, TCashDocumentKind kind, const QDate& day, const char* amount, int number)
    {
        TDbQuery q(Conn(), S("INSERT INTO kasa_dokument (id_firma, id_kasa, rodzaj, numer, numer_kolejny, "
                             "klucz_numeracji, data, kwota, waluta, kategoria) VALUES (:f, :k, :r, :n, :nr, :kl, "
                             ":d, :kw, 'PLN', 'PRZELEW_WLASNY')"));
        q.ParamByName(u"f").SetAsInteger(desk.CompanyId);
        q.ParamByName(u"k").SetAsInteger(desk.Id);
        q.ParamByName(u"r").SetAsInteger(CashDocumentKindCode(kind));
        q.ParamByName(u"n").SetAsString(QString::number(number));
        q.ParamByName(u"nr").SetAsInteger(number);
        q.ParamByName(u"kl").SetAsInteger(day.year() * 100);
        q.ParamByName(u"d").SetAsDate(day);
        q.ParamByName(u"kw").SetAsMoney(M(amount));
        q.ExecSQL();
    }

    TTempDatabase FDb;
    std::unique_ptr<TCashDeskRepository> FStore;
    int FCompanyId = 0;
    int FOtherCompanyId = 0;
};

} // namespace vendaro::test
