#pragma once
// What the units of the user window share.

namespace vendaro::userform {

// Restores a flag when the scope ends, also on an exception.
class TUpdatingScope {
public:
    explicit TUpdatingScope(bool& flag) : FFlag(flag), FPrevious(flag) { FFlag = true; }
    ~TUpdatingScope() { FFlag = FPrevious; }

private:
    bool& FFlag;
    bool FPrevious;
};

} // namespace vendaro::userform
