#pragma once
// The status line of the owner windows: errors in the theme's error colour,
// other texts in its success colour, and the refusals of the owner
// repository shown there.
#include <QString>
#include <functional>

namespace vendaro {

class TAppCodeForm;

void SetOwnerWindowStatus(TAppCodeForm& form, const QString& text, bool isError);
// Runs a call of the owner repository; its refusal (an owner or a company
// error) goes to the status line as an error and gives false.
bool RunOwnerCall(TAppCodeForm& form, const std::function<void()>& call);

} // namespace vendaro
