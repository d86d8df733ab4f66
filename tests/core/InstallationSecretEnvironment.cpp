// Every test of this program that encrypts with the default secret uses an
// installation secret file of its own in a temporary folder, never the user's.
#include "platform/InstallationSecret.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TInstallationSecretEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>();
        qputenv(vendaro::InstallationSecretVariable, FDir->filePath(QStringLiteral("instalacja.key")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv(vendaro::InstallationSecretVariable);
        FDir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TInstallationSecretEnvironment);

} // namespace
