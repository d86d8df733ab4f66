#pragma once
// A control with its object name, in the line that makes it (tests, saved
// layouts and the help find controls by their names):
//     edName = Named("edName", new QLineEdit(page));
#include <QLatin1String>

namespace vendaro {

template <typename T>
T* Named(const char* name, T* control)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace vendaro
