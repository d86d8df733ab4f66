#pragma once
// A migrated database with two companies and the cash desk's tables, and
// small readers for the cash desk's store tests.
#include "base/Clock.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QString S(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString CashValue(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

inline int AddCashCompany(TDbConnection& connection, const char* name, const char* nip)
{
    TCompanyRepository companies(connection);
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

// The message of the exception `work` raises, of the class E; a failure when none.
template <class E, class TWork>
QString CashRaised(TWork&& work)
{
    try {
        work();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

class CashDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2025, 3, 20), QTime(10, 0, 0)));
        FCompanyId = AddCashCompany(Conn(), "Firma testowa", "5261040828");
        FOtherCompanyId = AddCashCompany(Conn(), "Druga firma", "1100000000");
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
