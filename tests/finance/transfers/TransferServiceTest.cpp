// The transfer service object of the session: its repository, white list, clock and user.
#include "finance/transfers/TransferService.h"
#include "TransferTestSupport.h"

namespace vendaro::test {

namespace {

TEST_F(TransferDbTest, ServiceHoldsItsRepositoryClockAndUser)
{
    EXPECT_EQ(Raised<EArgumentNilError>([] { TTransferService service(nullptr, nullptr); }),
              S("Usługa przelewów wymaga repozytorium."));

    TTransferService service(&Repo(), nullptr);
    EXPECT_EQ(service.Repository(), &Repo());
    EXPECT_EQ(service.WhiteList(), nullptr); // no white-list service: an empty slot
    EXPECT_EQ(service.CurrentTime(), Clock::Now());
    EXPECT_EQ(service.Today(), QDate(2026, 10, 15));

    service.SetClock([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)); });
    EXPECT_EQ(service.CurrentTime(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(service.Today(), QDate(2026, 12, 31));
    service.SetClock({});
    EXPECT_EQ(service.Today(), QDate(2026, 10, 15));

    service.SetCurrentUser(S("jkowalski"));
    EXPECT_EQ(service.CurrentUser(), S("jkowalski"));
}

} // namespace

} // namespace vendaro::test
