#pragma once
// The window tests of the framework use the fixture and helpers that every
// window test shares (support/windows).
#include "support/windows/WindowTestSupport.h"

namespace vendaro::test {

class TUiTest : public TWindowTest {};

// The folder that holds the settings file of the test program.
inline QString UiSettingsFolder() { return TestSettingsFolder(); }

} // namespace vendaro::test
