// Password hashes of the user tests are made with the lowest accepted
// iteration count, once for the whole program, so that the suite stays fast;
// PasswordHashTest keeps one test on the real count.
#include "core/users/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

class TFastPasswordHashes : public ::testing::Environment {
public:
    void SetUp() override { vendaro::SetPasswordHashIterations(vendaro::MinPasswordHashIterations); }
    void TearDown() override { vendaro::SetPasswordHashIterations(vendaro::DefaultPasswordHashIterations); }
};

[[maybe_unused]] ::testing::Environment* const gFastHashes =
    ::testing::AddGlobalTestEnvironment(new TFastPasswordHashes);

} // namespace
