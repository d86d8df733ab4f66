#include "app/VendaroApplication.h"
#include "ui/framework/AppWindows.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Qt appends a display name that was set on its own to every window title
// ("Vendaro - Biuro - Admin — Vendaro"); the program's names leave it unset,
// so the display name only follows the program name and the dialogs that
// show the program's title still read "Vendaro".
TEST(ProgramNamesTest, TheProgramTitleComesFromTheProgramName)
{
    const QString organization = QCoreApplication::organizationName();
    const QString name = QCoreApplication::applicationName();
    TVendaroApplication::SetProgramNames();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Halvo Software"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vendaro"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Vendaro"));
    EXPECT_EQ(AppTitle(), QStringLiteral("Vendaro"));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(name);
}

} // namespace
