#pragma once
// Narrow precompiled header of the window test programs: that of every test
// program and the widgets nearly every window test touches.
#include "support/TestPch.h"

#include <QApplication>
#include <QWidget>
