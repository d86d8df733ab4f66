#pragma once
// Small fixtures of the contractor tests: texts, valid numbers, a company with
// a migrated database, and contractors as a user would enter them.
#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QString S(const char* text) { return QString::fromUtf8(text); }

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

// A Polish account number (NRB) of 26 digits whose check digits hold, from
// 24 digits of bank and account.
inline QString ValidNrb(const QString& bban24)
{
    const int check = 98 - IbanMod97(QStringLiteral("PL00") + bban24);
    return QStringLiteral("%1").arg(check, 2, 10, QChar(u'0')) + bban24;
}

// Valid NIPs, a REGON and an internal id of the fixtures.
inline const char* const kNipA = "1234563218";
inline const char* const kNipB = "5260250995";
inline const char* const kNipC = "1010000002";
inline const char* const kNipCompany2 = "1100000000";

// A contractor ready to save: a name, a NIP and an address.
inline TContractor NipContractor(const char* shortName, const char* nip)
{
    TContractor c;
    c.InitNew();
    c.ShortName = S(shortName);
    c.Name = S(shortName) + S(" sp. z o.o.");
    c.TaxId = S(nip);
    c.Address.Line1 = S("ul. Polna 1");
    c.Address.Line2 = S("00-001 Warszawa");
    return c;
}

inline TContractorBankAccount Account(const QString& number, const char* currency, bool isDefault = false)
{
    TContractorBankAccount a;
    a.AccountNumber = number;
    a.Currency = S(currency);
    a.IsDefault = isDefault;
    return a;
}

// A temporary database with two companies and their contractor tables.
class ContractorDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250)));
        TCompanyRepository companies(Conn());
        TCompany c;
        c.Clear(ckBusiness);
        c.ShortName = S("Firma testowa");
        c.Name = S("Firma testowa sp. z o.o.");
        c.Nip = S("9999999999");
        companies.Save(c);
        FCompanyId = c.Id;
        TCompany other;
        other.Clear(ckBusiness);
        other.ShortName = S("Druga firma");
        other.Name = S("Druga firma");
        other.Nip = S(kNipCompany2);
        companies.Save(other);
        FOtherCompanyId = other.Id;
        FRepository = std::make_unique<TContractorRepository>(Conn(), FCompanyId);
        FRepository->CreateSchema();
    }
    void TearDown() override { Clock::Reset(); }

    TDbConnection& Conn() { return FDb.Connection(); }
    TContractorRepository& Repo() { return *FRepository; }

    // Saves and returns the stored record.
    TContractor Saved(TContractor c, TContractorRepository* repo = nullptr)
    {
        (repo ? *repo : Repo()).Save(c, S("Test"));
        return c;
    }

    TTempDatabase FDb;
    int FCompanyId = 0;
    int FOtherCompanyId = 0;
    std::unique_ptr<TContractorRepository> FRepository;
};

} // namespace vendaro::test
