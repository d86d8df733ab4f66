/*
 * Runs Qt's event dispatch inside a try block, so an exception escaping an event handler goes to
 * one replaceable handler, or is rethrown when none is set.
 */
#include "app/VendaroApplication.h"

#include <stdexcept>

namespace vendaro {

TVendaroApplication::TExceptionHandler TVendaroApplication::ExceptionHandler;

TVendaroApplication::TVendaroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TVendaroApplication::SetProgramNames()
{
    setOrganizationName(QStringLiteral("Halvo Software"));
    setApplicationName(QStringLiteral("Vendaro"));
    // Every title ends with the empty display name, so Qt appends nothing.
    setApplicationDisplayName(QString());
}

bool TVendaroApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Works on a copy, so a handler that replaces or clears ExceptionHandler while it runs
        // does not destroy the function being executed.
        const TExceptionHandler handler = ExceptionHandler;
        if (!handler)
            throw;
        handler(receiver, e);
    } catch (...) {
        const TExceptionHandler handler = ExceptionHandler;
        if (!handler)
            throw;
        handler(receiver, std::runtime_error("Nieznany rodzaj wyjątku."));
    }
    // After a handled exception the event counts as not processed.
    return false;
}

} // namespace vendaro
