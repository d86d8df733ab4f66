/*
 * Checks that the access record built from a user takes the name, the id and the permission levels
 * of five function codes, each into its own field.
 */
#include "books/KrJournalAccess.h"

#include <gtest/gtest.h>

namespace vendaro::test {

TEST(KrJournalAccess, TakesTheUsersLevelsOnEachBooksKey)
{
    TUser user;
    user.Id = 7;
    user.Login = QStringLiteral("anowak");
    user.FullName = QStringLiteral("Anna Nowak");
    struct TKey {
        const char* Code;
        TUserPermissions Levels;
    };
    // The five sets all differ, so a field filled from the wrong code shows up as a mismatch. The
    // empty set stands for a key that is listed but grants nothing.
    const std::vector<TKey> keys{{"KR_JOURNAL", {upView, upAdd}},
                                 {"KR_APPROVE", {upEdit}},
                                 {"KR_REPORTS", {upView, upPrint}},
                                 {"KR_CLOSING", {}},
                                 {"KR_ACCOUNTS", {upView, upDelete}}};
    for (const TKey& key : keys) {
        TFunctionPermission p;
        p.FunctionCode = QString::fromLatin1(key.Code);
        p.Permissions = key.Levels;
        user.Permissions.append(p);
    }
    const TKrJournalAccess access = TKrJournalAccess::ForUser(user);
    EXPECT_EQ(access.UserName, user.DisplayName());
    EXPECT_EQ(access.UserId, 7);
    EXPECT_FALSE(access.IsAdmin);
    // Must follow the order of keys, because the loop below pairs the two lists by index.
    const std::vector<TUserPermissions> got{access.Journal, access.Approve, access.Reports, access.Closing,
                                            access.Accounts};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(got[i], user.EffectivePermissions(QString::fromLatin1(keys[i].Code))) << keys[i].Code;
    EXPECT_TRUE(access.Closing.IsEmpty());
}

} // namespace vendaro::test
