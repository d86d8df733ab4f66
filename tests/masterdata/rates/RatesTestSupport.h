/*
 * Builds dates and manual exchange rates for the rates tests, and gives each test a fresh
 * temporary database with a ready repository.
 */
#pragma once
#include "masterdata/rates/ExchangeRateRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QDate D(int y, int m, int d) { return QDate(y, m, d); }

inline TExchangeRate Manual(const QString& code, const QDate& day, double value)
{
    TExchangeRate r;
    r.CurrencyCode = code;
    r.RateDate = day;
    r.Rate = value;
    r.Source = ersManual;
    return r;
}

// A migrated database with the rates tables and a repository on it.
class RatesDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterExchangeRateMigrations();
        Repo = std::make_unique<TExchangeRateRepository>(&Db.Connection());
        Repo->CreateSchema();
    }

    // Declared before Repo, which is built on its connection: members are destroyed in reverse
    // order, so the repository goes first.
    TTempDatabase Db;
    std::unique_ptr<TExchangeRateRepository> Repo;
};

} // namespace vendaro::test
