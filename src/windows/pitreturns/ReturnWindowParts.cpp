#include "windows/pitreturns/ReturnWindowParts.h"

#include "base/Format.h"
#include "windows/jpkvat/JpkSendRunner.h"

namespace vendaro {

QString ReturnSendQuestion(const QString& fileName, const TEDeclarationSendControls& panel, const QString& phrase)
{
    return Format("Wysłać plik %s przez e-Deklaracje (%s) %s?", fileName,
                  EDeclarationEnvironmentCaption(panel.GetEnvironment()), phrase);
}

QString WriteReturnContent(const QString& path, const QString& content)
{
    const QString text = content.startsWith(QChar(0xFEFF)) ? content.mid(1) : content;
    QString error;
    return WriteUtf8TextFile(path, text, error) ? QString() : error;
}

} // namespace vendaro
