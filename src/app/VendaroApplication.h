#pragma once
// The program's application object. Qt lets no exception pass its event
// loop; this object catches what a window's event handling let escape and
// hands it to the program's handler of unexpected errors, after which the
// program goes on.
#include <QApplication>
#include <exception>
#include <functional>

namespace vendaro {

class TVendaroApplication : public QApplication {
    Q_OBJECT
public:
    using TExceptionHandler = std::function<void(QObject* sender, const std::exception& exception)>;

    TVendaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The organisation and program names (settings paths, dialog titles).
    // An empty display name: Qt would append a display name to every window
    // title, and the windows that should carry the program name already do.
    static void SetProgramNames();

    // The handler of exceptions that no window handled; empty: they are rethrown.
    static TExceptionHandler ExceptionHandler;
};

} // namespace vendaro
