/*
 * Checks how invoice numbers are joined for a message: up to five are written out, and a longer
 * list ends with the remainder, so seven give five numbers and "i 2 innych".
 */
#include "ksef/outbox/KsefOutbox.h"

#include <gtest/gtest.h>

using namespace vendaro;

TEST(KsefOutbox, ShortNumberList)
{
    struct TCase {
        int Count;
        QString Text;
    };
    const std::vector<TCase> cases{
        {0, QString()},
        {1, QStringLiteral("FV 1")},
        {5, QStringLiteral("FV 1, FV 2, FV 3, FV 4, FV 5")},
        {7, QStringLiteral("FV 1, FV 2, FV 3, FV 4, FV 5 i 2 innych")},
    };
    for (const TCase& c : cases) {
        QStringList numbers;
        for (int i = 1; i <= c.Count; ++i)
            numbers << QStringLiteral("FV %1").arg(i);
        EXPECT_EQ(ShortNumberList(numbers), c.Text) << c.Count;
    }
}
