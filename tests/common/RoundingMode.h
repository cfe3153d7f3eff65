#pragma once
// The floating-point rounding mode of the thread changed for a test and put
// back afterwards; `modes` lists every mode a test can try.
#include <cfenv>

class RoundingModeScope {
public:
    explicit RoundingModeScope(int mode) : old_(std::fegetround()) { ok_ = std::fesetround(mode) == 0; }
    ~RoundingModeScope() { std::fesetround(old_); }
    RoundingModeScope(const RoundingModeScope&) = delete;
    RoundingModeScope& operator=(const RoundingModeScope&) = delete;
    // Whether the mode was taken.
    bool ok() const { return ok_; }

    static constexpr int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

private:
    int old_;
    bool ok_ = false;
};
