#pragma once
// The toolkit's built-in English texts (in ribbons, toolbars, editors, tabs,
// and the stock dialogs) shown in Polish. Installed once at start; from then
// on every window shows them.
#include <QString>
#include <QTranslator>

namespace vendaro {

struct TAppTextReplacement {
    const char* English;
    const char* Polish;
};

// The Polish text of a built-in English text; the text itself when the
// program has none.
QString AppPolishText(const QString& english);

// Answers the toolkit's translation requests from the program's tables.
class TAppTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Installs the toolkit's own Polish translations and the program's table on
// top of them; repeated calls do nothing.
void InstallAppTexts();

} // namespace vendaro
