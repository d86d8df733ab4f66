/*
 * Tests when an environment variable turns the parameter check on, and which unset parameters a
 * query lists.
 */
#include "core/db/DbParamCheck.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

TEST(DbParamCheck, OnlyTheValueOneSwitchesItOn)
{
    const QByteArray saved = qgetenv("HALVO_PARAM_CHECK");
    // Starts from off, so the loop shows that a rejected value does not switch it on.
    SetParamCheck(false);
    for (const char* off : {"01", "true", "yes", "", "0"}) {
        qputenv("HALVO_PARAM_CHECK", off);
        EXPECT_FALSE(InstallParamCheckFromEnvironment()) << off;
        EXPECT_FALSE(IsParamCheckOn()) << off;
    }
    // Blanks around the text are ignored, yet "01" above fails, so it is not compared as a number.
    qputenv("HALVO_PARAM_CHECK", " 1 ");
    EXPECT_TRUE(InstallParamCheckFromEnvironment());
    EXPECT_TRUE(IsParamCheckOn());
    qputenv("HALVO_PARAM_CHECK", saved);
    SetParamCheck(true);
}

TEST(DbParamCheck, OutputParametersAreNeverReported)
{
    test::TTempDatabase db;
    TDbQuery q(db.Connection(), QStringLiteral("SELECT :wynik, :wejscie"));
    q.ParamByName(u"wynik").SetDirection(pdOutput);
    // This direction still takes a value in, so it is listed.
    q.ParamByName(u"wejscie").SetDirection(pdInputOutput);
    EXPECT_EQ(q.UnsetParamNames(), QStringList{QStringLiteral("wejscie")});
}

} // namespace
