#pragma once
// What the tests of the login and company selection windows share: settings
// in a private folder, a pinned font, quick password hashes, the text of the
// program log written during a test, and a fixture that puts the program-wide
// window state back between tests.
#include <QString>
#include "support/windows/WindowTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

class QWidget;

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{ \"" << list.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

class QPushButton;
class QWidget;

namespace vendaro::test {

// The text the program log file gained since the capture was made.
class TLoginLogCapture {
public:
    TLoginLogCapture();
    QString Text() const;
    bool Contains(const QString& text) const { return Text().contains(text); }

private:
    QString FFile;
    qint64 FStart = 0;
};

// The push button of a window with this caption, or nullptr.
QPushButton* ButtonOf(QWidget& window, const QString& caption);

class TLoginWindowTest : public TWindowTest {};

} // namespace vendaro::test
