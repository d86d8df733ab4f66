#pragma once
// Small fixtures of the transfer tests: texts, valid account numbers and NIPs,
// a valid transfer, and a migrated database with two companies.
#include "base/Clock.h"
#include "finance/transfers/Transfer.h"
#include "masterdata/whitelist/WhiteList.h"
#include "finance/transfers/TransferRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QString S(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// A Polish account number (NRB) of 26 digits whose check digits hold, from 24
// digits of bank and account.
inline QString ValidNrb(const char* bban24)
{
    const QString bban = QString::fromLatin1(bban24);
    const int check = 98 - IbanMod97(QStringLiteral("PL00") + bban);
    return QStringLiteral("%1").arg(check, 2, 10, QChar(u'0')) + bban;
}

inline const QString kPayerNrb = ValidNrb("109010140000071219812874");
inline const QString kRecipientNrb = ValidNrb("249000050000400030900682");
inline const QString kOtherNrb = ValidNrb("102010260000042270201111");
inline const char* const kNipA = "5261040828";
inline const char* const kNipB = "5260250995";

// An ordinary transfer that passes every rule.
inline TTransfer ValidTransfer()
{
    TTransfer t = TTransfer::MakeNew(1, QDate(2026, 10, 15));
    t.PayerAccount = kPayerNrb;
    t.RecipientName = S("Hurtownia Elektronika Sp. z o.o.");
    t.RecipientAccount = kRecipientNrb;
    t.Amount = M("1230");
    t.Title = S("Faktura FV 12/10/2026");
    return t;
}

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

// A temporary database with two companies and the transfer tables.
class TransferDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 10, 15), QTime(9, 30, 15, 250)));
        TCompanyRepository companies(Conn());
        FCompanyId = AddCompany(companies, "Firma testowa", "9999999999");
        FOtherCompanyId = AddCompany(companies, "Druga firma", "1100000000");
        FRepository = std::make_unique<TTransferRepository>(Conn());
        FRepository->CreateSchema();
    }
    void TearDown() override { Clock::Reset(); }

    static int AddCompany(TCompanyRepository& companies, const char* name, const char* nip)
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

    TDbConnection& Conn() { return FDb.Connection(); }
    TTransferRepository& Repo() { return *FRepository; }

    // A stored account of the company.
    TCompanyBankAccount SavedAccount(const QString& number, const char* currency = "PLN", bool isDefault = false,
                                     const char* name = "", int companyId = 0)
    {
        TCompanyBankAccount a = TCompanyBankAccount::MakeNew(companyId ? companyId : FCompanyId);
        a.AccountNumber = number;
        a.CurrencyCode = S(currency);
        a.IsDefault = isDefault;
        a.Name = S(name);
        Repo().SaveAccount(a);
        return a;
    }

    TTempDatabase FDb;
    std::unique_ptr<TTransferRepository> FRepository;
    int FCompanyId = 0;
    int FOtherCompanyId = 0;
};

} // namespace vendaro::test
