#include "app/VendaroApplication.h"
#include "ui/framework/AppWindows.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Qt appends the display name to every window title that does not already
// end with it ("Vendaro - Biuro - Admin — Vendaro"); the program's display
// name is empty, so nothing is appended, and the dialogs that show the
// program's title still read "Vendaro".
TEST(ProgramNamesTest, NoDisplayNameIsAppendedAndTheProgramTitleStays)
{
    const QString organization = QCoreApplication::organizationName();
    const QString name = QCoreApplication::applicationName();
    TVendaroApplication::SetProgramNames();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Halvo Software"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vendaro"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString());
    EXPECT_EQ(AppTitle(), QStringLiteral("Vendaro"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vendaro"));
    EXPECT_EQ(AppTitle(), QStringLiteral("Vendaro"));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(name);
}

} // namespace
