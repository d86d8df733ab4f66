#pragma once

namespace vendaro {

// The kind of a status text in the windows and of a validation result. Apart
// from the contractor checks, so that a module can use it without their field
// names (whose cfNone would meet the row mapping's flag of that name).
enum TStatusKind : int { skSuccess, skInfo, skWarning, skError };

} // namespace vendaro
