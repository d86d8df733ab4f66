#pragma once
// The amount type named without its definition, for headers that only pass it
// on: a change of Money then rebuilds the units that use amounts, not every
// unit that formats a message or binds a parameter.
namespace vendaro {
class Money;
} // namespace vendaro
