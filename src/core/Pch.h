#pragma once
// Narrow precompiled header of the engine: the Qt Core types that nearly every
// unit uses, nothing from the GUI.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
