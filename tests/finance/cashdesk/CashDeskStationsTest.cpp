// Two stations on one database file: each thread opens its own connection, as
// a second program would.
#include "CashDeskTestSupport.h"

#include <QSet>
#include <atomic>
#include <thread>

namespace vendaro::test {

namespace {

// The desk opens on 1 March with a zero balance, so the receipts dated 10 and 15 March fall after
// its opening day. Both threads read FDesk and the fixture's company id but change neither; each
// builds its own documents, connection and store.
class CashStationsTest : public CashDbTest {
protected:
    void SetUp() override
    {
        CashDbTest::SetUp();
        FDesk = SavedDesk("KG", QDate(2025, 3, 1));
    }

    TCashDocument Receipt(const QDate& day)
    {
        TCashDocument d = TCashDocument::New(FDesk, cdkReceipt, day);
        d.Amount = M("10");
        d.Category = ccOwnTransfer;
        return d;
    }

    TCashDesk FDesk;
};

} // namespace

TEST_F(CashStationsTest, TwoStationsNumberTheFirstReceiptsOfAKey)
{
    constexpr int perStation = 15;
    // Holds each station until both connections are open, so the first saves overlap while the key
    // has no counter row yet.
    std::atomic<int> ready{0};
    // Each thread writes just the slot of its own index, and the slots are read after both joins,
    // so no lock is needed.
    QList<int> numbers[2];
    QString failures[2];
    const auto station = [&](int index) {
        try {
            auto connection = FDb.OpenAnother();
            TCashDeskRepository store(connection.get(), FCompanyId);
            ++ready;
            while (ready.load() < 2) {
            }
            for (int i = 0; i < perStation; ++i) {
                TCashDocument d = Receipt(QDate(2025, 3, 10));
                store.SaveDocument(d, S("stanowisko"));
                numbers[index].append(d.SequenceNo);
            }
        } catch (const std::exception& e) {
            // An exception leaving a thread function would end the whole program, so its text is
            // kept for the main thread to check.
            failures[index] = ExceptionText(e);
        }
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], QString());
    EXPECT_EQ(failures[1], QString());
    QSet<int> all;
    for (const QList<int>& list : numbers)
        for (const int n : list)
            all.insert(n);
    // Repeated numbers would collapse in the set, so 30 entries rule out duplicates; finding each
    // of 1 to 30 rules out gaps.
    EXPECT_EQ(all.size(), 2 * perStation);
    for (int n = 1; n <= 2 * perStation; ++n)
        EXPECT_TRUE(all.contains(n)) << n;
    EXPECT_EQ(Text(Conn(), S("SELECT ostatni_numer FROM kasa_licznik")), QString::number(2 * perStation));
}

TEST_F(CashStationsTest, ASaveRacingACloseNeverLandsInTheClosedReport)
{
    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 31), S("jkowalski"));
    std::atomic<int> saved{0};
    std::atomic<bool> refused{false};
    std::atomic<bool> failed{false};
    QString failure;
    std::thread cashier([&] {
        try {
            auto connection = FDb.OpenAnother();
            TCashDeskRepository store(connection.get(), FCompanyId);
            // The limit ends the thread, and lets the join return, even if the close never leads
            // to a refusal.
            for (int i = 0; i < 2000 && !refused; ++i) {
                TCashDocument d = Receipt(QDate(2025, 3, 15));
                try {
                    store.SaveDocument(d, S("kasjer"));
                    ++saved;
                } catch (const ECashDeskError& e) {
                    // Only the closed-day refusal is the expected end; another cash desk error
                    // goes on to the outer catch and fails the test.
                    if (!e.Message().startsWith(S("Dzień 15.03.2025 jest w zamkniętym raporcie")))
                        throw;
                    refused = true;
                }
            }
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
            failed = true;
        }
    });
    // The close comes while the cashier is saving.
    while (saved.load() < 3 && !failed.load()) {
    }
    auto connection = FDb.OpenAnother();
    TCashDeskRepository manager(connection.get(), FCompanyId);
    manager.CloseReport(report.Id, S("kierownik"));
    // The join comes before failure is read, because that string is not atomic, and before the
    // last counts are compared.
    cashier.join();
    EXPECT_EQ(failure, QString());
    EXPECT_TRUE(refused.load());
    // The frozen figures hold every document of the report's days, and no more came later.
    const TCashReport closed = Store().LoadReport(report.Id);
    // A receipt that slipped in after the figures were frozen would make the saved count larger
    // than the report's.
    EXPECT_EQ(closed.ReceiptCount, saved.load());
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_dokument")), QString::number(saved.load()));
    EXPECT_EQ(closed.Receipts, M("10") * saved.load());
}

} // namespace vendaro::test
