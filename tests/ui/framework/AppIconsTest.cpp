/*
 * Checks the built-in SVG icons as text, as rendered pixels and as button glyphs. Every icon is
 * held to a shared head with five colour classes, then drawn to prove that the classes take
 * effect. Three drawings are compared letter by letter, and the last test paints the whole set on
 * one sheet that can be saved for viewing.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppScale.h"

#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>

using namespace vendaro;

namespace {

class AppIconsTest : public test::TUiTest {};

// Must match the start of each icon exactly, spaces included, since the tests compare it as a
// prefix and build whole drawings from it.
const QString Head = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
    "viewBox=\"0 0 32 32\"><style type=\"text/css\">.Black{fill:#727272;}.Blue{fill:#1177D7;}.Red{fill:#D11C1C;}"
    ".Green{fill:#039C23;}.Yellow{fill:#FFB115;}</style>");

TEST_F(AppIconsTest, EveryIconIsAValidDrawingInTheFiveColours)
{
    static const QRegularExpression classes(QStringLiteral("class=\"([A-Za-z]+)\""));
    for (int i = 0; i < AppIconCount; ++i) {
        SCOPED_TRACE(i);
        const QString svg = AppIconSvg(TAppIcon(i));
        EXPECT_TRUE(svg.startsWith(Head));
        EXPECT_TRUE(svg.endsWith(QStringLiteral("</svg>")));
        // Leaves only the shapes: the head is skipped and the 6 characters of the closing svg tag
        // are cut off. Without this the colour check below would find the fill rules of the head.
        const QString body = svg.mid(Head.size(), svg.size() - Head.size() - 6);
        EXPECT_FALSE(body.isEmpty());
        EXPECT_FALSE(body.contains(QStringLiteral("fill:"))) << "colours come from the classes only";
        // Looks only at classes that are present. A shape with no class at all is caught by the
        // pixel check further down.
        for (auto it = classes.globalMatch(body); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(QStringList({"Black", "Blue", "Red", "Green", "Yellow"}).contains(name)) << name.toStdString();
        }
        QSvgRenderer renderer(svg.toUtf8());
        EXPECT_TRUE(renderer.isValid());
        // Painted, and in the colours of the classes: a path whose class was
        // lost would be drawn in the renderer's default black.
        const QImage image = AppIconImage(TAppIcon(i), 32);
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Edge pixels are partly transparent through smoothing, so only fully opaque ones
                // are judged.
                if (qAlpha(pixel) < 255)
                    continue;
                ++painted;
                // Default black has 0 in all channels, while the darkest class, #727272, reaches
                // 0x72. The limit of 0x60 lies between them.
                EXPECT_GE(std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}), 0x60) << x << "," << y;
            }
        // A valid drawing can still be empty, so some area must really be covered.
        EXPECT_GT(painted, 20);
    }
}

TEST_F(AppIconsTest, ThreeIconsHaveTheirFixedDrawings)
{
    EXPECT_EQ(AppIconSvg(aiAdd), Head + QStringLiteral("<path class=\"Green\" d=\"M28,14H18V4h-4v10H4v4h10v10h4V18h10V14z\"/></svg>"));
    EXPECT_EQ(AppIconSvg(aiMinus), Head + QStringLiteral("<path class=\"Red\" d=\"M28,14H4v4h24V14z\"/></svg>"));
    // Later shapes are painted over earlier ones, so the black mark has to follow the yellow
    // triangle.
    EXPECT_EQ(AppIconSvg(aiWarning),
              Head + QStringLiteral("<path class=\"Yellow\" d=\"M16,2L1,29h30L16,2z\"/><path class=\"Black\" "
                                    "d=\"M14,11h4v9h-4V11z M14,22h4v4h-4V22z\"/></svg>"));
}

TEST_F(AppIconsTest, ButtonGlyphFollowsTheWindowScale)
{
    QDialog form;
    auto* button = new QPushButton(QStringLiteral("Zapisz"), &form);
    AssignAppIcon(button, aiSave, 16);
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull());
    EXPECT_FALSE(button->icon().pixmap(32, 32).isNull());
    // The size given to AssignAppIcon is the one for 100 percent. Applying 150 percent to the form
    // has to reach the button inside it: 16 becomes 24.
    ChangeWindowScale(150, false);
    ApplyWindowScale(&form);
    EXPECT_EQ(button->iconSize(), QSize(24, 24));
}

} // namespace

namespace {

TEST_F(AppIconsTest, IconSheetForALook)
{
    // Sixteen columns and four rows of 40 pixel cells. An icon of 32 sits 4 pixels inside its
    // cell, so icon 17 lands in column 1, row 1, at 44, 44. The sheet has room for 64 icons.
    QImage sheet(16 * 40, 4 * 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < AppIconCount; ++i)
        painter.drawImage(QPoint((i % 16) * 40 + 4, (i / 16) * 40 + 4), AppIconImage(TAppIcon(i), 32));
    // Painting has to be finished before the image is saved.
    painter.end();
    EXPECT_FALSE(sheet.isNull());
    // The file is written only when the variable names a folder; an ordinary run leaves nothing on
    // disk.
    if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty())
        sheet.save(folder + QStringLiteral("/icons.png"));
}

} // namespace
