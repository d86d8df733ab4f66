#pragma once
// Narrow precompiled header of the window layer.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <functional>
