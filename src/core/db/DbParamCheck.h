#pragma once
#include "platform/db/DbTypes.h"

namespace vendaro {

class TDbQuery;

// Raised before a statement runs with a parameter that nobody gave a value.
VENDARO_EXCEPTION(EDbParamNotSet, EDatabaseError);

// Refuses `query` when it has unset parameters (names and statement in the message).
void CheckUnsetParams(const TDbQuery& query);

// Switches the check on for every statement of the program when the environment
// variable HALVO_PARAM_CHECK is "1" (trimmed). Returns whether it is on.
bool InstallParamCheckFromEnvironment();
// Switches the check on or off directly (tests).
void SetParamCheck(bool on);
bool IsParamCheckOn();

} // namespace vendaro
