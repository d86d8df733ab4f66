#pragma once
// What the tests of the de minimis windows share: today fixed at 10.03.2026,
// the process list of downloaded base rates emptied around each test (as at
// a program start), and the register's store on a fresh database.
#include "assets/DeMinimisRepository.h"
#include "base/Clock.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <memory>

namespace vendaro::test {

class TDeMinimisWindowTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        SetDownloadedBaseRates({});
        FRepository = std::make_unique<TDeMinimisRepository>(&FDb.Connection());
        FRepository->CreateSchema();
    }
    void TearDown() override
    {
        Clock::SetFixed(QDateTime());
        SetDownloadedBaseRates({});
        TWindowTest::TearDown();
    }

    TTempDatabase FDb;
    std::unique_ptr<TDeMinimisRepository> FRepository;
};

} // namespace vendaro::test
