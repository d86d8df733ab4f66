#pragma once
// Data files built into the program (cmake/EmbedData.cmake): lists that come
// with the program and must be there without any folder beside it.
#include <QByteArray>
#include <QString>

namespace vendaro {

// The bytes of the built-in file of that bare name; empty when the program
// carries no such file.
QByteArray EmbeddedDataFile(const QString& fileName);

} // namespace vendaro
