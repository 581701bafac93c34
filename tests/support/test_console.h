// Checks of the headless PC's console state for tests.
#pragma once

#include <gtest/gtest.h>

#include "pc/console.h"

namespace testconsole {

// The console's open window has these inclusive corners.
inline testing::AssertionResult window_is(int left, int top, int right, int bottom) {
    int l, t, r, b;
    pc::window_corners(l, t, r, b);
    if (l == left && t == top && r == right && b == bottom) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "window (" << l << ", " << t << ")-(" << r << ", " << b
                                       << "), expected (" << left << ", " << top << ")-(" << right
                                       << ", " << bottom << ")";
}

}  // namespace testconsole
