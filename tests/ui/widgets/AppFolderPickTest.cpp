/*
 * Checks the helpers behind file and folder fields: deriving a start folder from typed text,
 * turning a pipe-separated filter string into Qt name filters, and the button that writes a chosen
 * path back into its field. No dialog waits for a person, because a TAppModalRunnerScope hands
 * each QFileDialog to a lambda that inspects it and returns the result code the caller then sees.
 * Paths lie in a temporary directory that belongs to the running test.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppModal.h"
#include "ui/widgets/AppFolderPick.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

using namespace vendaro;

namespace {

class AppFolderPick : public test::TUiTest {
protected:
    QTemporaryDir Dir;
    QString Existing() { return Dir.path(); }
};

TEST_F(AppFolderPick, TheStartFolderComesFromTheField)
{
    QDir(Existing()).mkdir(QStringLiteral("kopie"));
    struct TCase {
        QString Text;
        QString Expected;
    };
    // Surrounding spaces are trimmed, a path to a missing file falls back to its parent folder,
    // and a missing parent or a bare file name gives no start folder.
    const TCase cases[] = {
        {QString(), QString()},
        {QStringLiteral("  ") + Existing() + QStringLiteral("/kopie  "), Existing() + QStringLiteral("/kopie")},
        {Existing() + QStringLiteral("/kopie/dawna.zip"), Existing() + QStringLiteral("/kopie")},
        {Existing() + QStringLiteral("/brak/plik.zip"), QString()},
        {QStringLiteral("plik.zip"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PickStartFolder(c.Text), c.Expected) << c.Text.toStdString();
}

TEST_F(AppFolderPick, FileTypesComeInPairs)
{
    // The last label has no mask after it, so it is dropped rather than turned into a filter
    // without a pattern.
    EXPECT_EQ(PickNameFilters(QStringLiteral("Pliki XML|*.xml|Wszystkie")),
              QStringList{QStringLiteral("Pliki XML (*.xml)")});
    // Masks joined by semicolons in the input must be joined by spaces inside the brackets, the
    // form QFileDialog understands.
    EXPECT_EQ(PickNameFilters(QStringLiteral("Wyciągi|*.sta;*.mt940|Wszystkie pliki|*.*")),
              (QStringList{QStringLiteral("Wyciągi (*.sta *.mt940)"), QStringLiteral("Wszystkie pliki (*.*)")}));
}

TEST_F(AppFolderPick, TheButtonFollowsTheFieldAndWritesTheChoice)
{
    TAppCodeForm form(nullptr, QStringLiteral("Kopia bazy"));
    QLineEdit* edit = form.AddText(form.Body(), QStringLiteral("Folder kopii:"), 260);
    QToolButton* button = AddPickButton(edit, QStringLiteral("Folder kopii bazy danych"), QString());
    auto* action = qobject_cast<TPickAction*>(button->defaultAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Wybierz..."));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Folder kopii bazy danych"));
    // Only the field is switched here; the button has to follow it without a call of its own.
    edit->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());

    // The file does not exist but its folder does, so the dialog should start in that folder.
    edit->setText(Existing() + QStringLiteral("/nie-ma.zip"));
    QString started;
    {
        // Each runner lives in its own block, so the first is gone before the second one is
        // installed.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            // The cast is unchecked and holds only because the action opens a QFileDialog.
            auto& files = static_cast<QFileDialog&>(dialog);
            started = files.directory().absolutePath();
            EXPECT_EQ(files.fileMode(), QFileDialog::Directory);
            return int(QDialog::Rejected);
        });
        action->trigger();
    }
    EXPECT_EQ(started, QDir(Existing()).absolutePath());
    // A rejected dialog must leave the typed text exactly as it was.
    EXPECT_EQ(edit->text(), Existing() + QStringLiteral("/nie-ma.zip"));
    {
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            static_cast<QFileDialog&>(dialog).selectFile(Existing());
            return int(QDialog::Accepted);
        });
        action->trigger();
    }
    // Both sides pass through QDir, so a difference in how the path is written does not fail the
    // test.
    EXPECT_EQ(QDir(edit->text()).absolutePath(), QDir(Existing()).absolutePath());
}

TEST_F(AppFolderPick, AFieldOutsideTheLayoutIsRefused)
{
    QLineEdit loose;
    try {
        AddPickButton(&loose, QStringLiteral("Plik"), QStringLiteral("XML|*.xml"));
        // Reached only when no exception came, which is the failure this test looks for.
        ADD_FAILURE();
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Przycisk wyboru wymaga pola w grupie układu okna."));
    }
}

TEST_F(AppFolderPick, AFileDialogPresetsTheExistingFile)
{
    const QString path = Dir.filePath(QStringLiteral("jpk.xml"));
    QFile file(path);
    // An empty file is enough, since it only has to exist to be preselected.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList filters;
    QStringList selected;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        filters = files.nameFilters();
        selected = files.selectedFiles();
        // Accepting without touching the selection shows that the preset file itself is what comes
        // back.
        return int(QDialog::Accepted);
    });
    const QString chosen = PickFileToOpen(QStringLiteral("Plik JPK"), path, QStringLiteral("Pliki XML|*.xml"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Pliki XML (*.xml)")});
    EXPECT_EQ(selected.value(0), path);
    EXPECT_EQ(chosen, path);
}

} // namespace
