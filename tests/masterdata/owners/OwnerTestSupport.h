#pragma once
// Small fixtures of the owner tests: texts, valid numbers, dates, money and a
// migrated database with a business company.
#include "base/Clock.h"
#include "base/Money.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QString U(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
inline QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Valid PESELs (1985-01-01, 2005-03-15, 1850-11-01) and NIPs of the fixtures.
inline const char* const kPesel1985 = "85010112345";
inline const char* const kPesel2005 = "05231512348";
inline const char* const kPesel1850 = "50910112340";
inline const char* const kPesel1972 = "72031511114";
inline const char* const kNipOwner = "1234563218";
inline const char* const kNipCompany = "5260250995";
inline const char* const kNipOther = "7770001111";

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? U("(brak)") : (q.Field(0).IsNull() ? U("(null)") : q.Field(0).AsString());
}

inline int Count(TDbConnection& c, const QString& sql) { return Text(c, sql).toInt(); }

inline TOwner Person(int companyId, const char* first, const char* last, const char* share = "100")
{
    TOwner o = TOwner::Make(companyId, M(share));
    o.FirstName = U(first);
    o.LastName = U(last);
    return o;
}

// A migrated database with one business company (and, when asked, a revenue-records one).
class OwnerDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
        Repo = std::make_unique<TOwnerRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddCompany(ckBusiness, "Kowalski s.c.", kNipCompany);
    }
    void TearDown() override
    {
        Repo.reset();
        Clock::Reset();
    }

    int AddCompany(TCompanyKind kind, const char* shortName, const char* nip = nullptr)
    {
        TCompany c;
        c.Clear(kind);
        c.ShortName = U(shortName);
        c.Name = U(shortName);
        if (nip)
            c.Nip = U(nip);
        else
            c.Email = U("ewidencja@example.pl");
        c.FirstName = U("Jan");
        c.LastName = U("Kowalski");
        Repo->Companies().Save(c);
        return c.Id;
    }

    TOwner Saved(TOwner owner)
    {
        Repo->Save(owner);
        return owner;
    }

    TTempDatabase Db;
    std::unique_ptr<TOwnerRepository> Repo;
    int CompanyId = 0;
};

} // namespace vendaro::test
