#pragma once
// How the opening data windows read their amount fields: the text as typed
// at the moment of the save (a field left by a keyboard shortcut has not
// taken its text yet), to 0.0001 zł; an empty field is 0.
#include "base/Money.h"

class QLineEdit;

namespace vendaro {

// False when the text is not an amount.
bool TypedFieldAmount(const QLineEdit* edit, Money& amount);

} // namespace vendaro
