#pragma once
// A QR code of a text, drawn dark on white at any size with its quiet zone,
// so that a phone camera reads it also in the dark appearance of the program.
#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

namespace vendaro {

class TTwoFactorQrCode : public QWidget {
    Q_OBJECT
public:
    // Modules of light margin around the code, as the QR standard asks.
    static constexpr int QuietZone = 4;

    explicit TTwoFactorQrCode(QWidget* parent = nullptr);

    // Encodes the text (UTF-8, error correction M); an empty text or one too
    // long for a QR code shows nothing.
    void SetText(const QString& text);
    QString Text() const { return FText; }
    // Modules per side; 0 when nothing is shown.
    int ModuleCount() const { return FSize; }
    bool IsDark(int x, int y) const;
    // The code with its quiet zone, `pixelsPerModule` pixels per module.
    QImage ToImage(int pixelsPerModule) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    int FSize = 0;
    QVector<bool> FModules;
};

} // namespace vendaro
