/*
 * Turns a text into a grid of dark and light modules with libqrencode and paints it as a square.
 * SetText fills the size and the module list; painting on screen and exporting an image both read
 * them through IsDark, so the two show the same code. A size of 0 stands for "no code".
 */
#include "windows/login/TwoFactorQrCode.h"

#include "ui/framework/AppScale.h"

#include <QPainter>
#include <algorithm>
#include <qrencode.h>

namespace vendaro {

TTwoFactorQrCode::TTwoFactorQrCode(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgQrCode"));
    SetDesignFixedSize(this, 180, 180);
}

void TTwoFactorQrCode::SetText(const QString& text)
{
    FText = text;
    // The old code is dropped before encoding, so an empty text or a failed encoding (a null
    // result) leaves a blank widget, not the previous code.
    FSize = 0;
    FModules.clear();
    const QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty()) {
        if (QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M)) {
            FSize = code->width;
            FModules.resize(FSize * FSize);
            // The encoder keeps the colour in the lowest bit of each module byte and other flags
            // above it, so the byte must be masked.
            for (int i = 0; i < FSize * FSize; ++i)
                FModules[i] = (code->data[i] & 1) != 0;
            QRcode_free(code);
        }
    }
    update();
}

bool TTwoFactorQrCode::IsDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= FSize || y >= FSize)
        return false;
    return FModules[y * FSize + x];
}

QImage TTwoFactorQrCode::ToImage(int pixelsPerModule) const
{
    // The quiet zone counts on both sides: 25 modules at 4 pixels give (25 + 8) * 4 = 132 pixels a
    // side.
    const int modules = FSize + 2 * QuietZone;
    const int scale = std::max(1, pixelsPerModule);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < FSize; ++y)
        for (int x = 0; x < FSize; ++x)
            if (IsDark(x, y))
                painter.fillRect((x + QuietZone) * scale, (y + QuietZone) * scale, scale, scale, Qt::black);
    return image;
}

void TTwoFactorQrCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (FSize == 0)
        return;
    // Whole pixels per module keep the edges sharp; the code stays square and centred.
    const int modules = FSize + 2 * QuietZone;
    const int side = std::min(width(), height());
    // With 180 pixels and 25 modules the scale is 180 / 33 = 5, the drawn side 165, and the first
    // module starts at 7 + 20 = 27.
    const int scale = std::max(1, side / modules);
    const int drawn = modules * scale;
    const int left = (width() - drawn) / 2 + QuietZone * scale;
    const int top = (height() - drawn) / 2 + QuietZone * scale;
    for (int y = 0; y < FSize; ++y)
        for (int x = 0; x < FSize; ++x)
            if (IsDark(x, y))
                painter.fillRect(left + x * scale, top + y * scale, scale, scale, Qt::black);
}

} // namespace vendaro
