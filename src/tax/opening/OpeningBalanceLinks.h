#pragma once
// What the opening data answers for modules that come before it: the
// previous-year facts of the tax settings' context.

namespace vendaro {

// Fills the tax settings' previous-year source; called by the opening area.
void RegisterOpeningBalanceLinks();

} // namespace vendaro
