#pragma once
// Narrow precompiled header of the test programs: GoogleTest and the Qt Core
// types that nearly every test uses. No project header: a change of the
// program must not rebuild every test through it.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>
