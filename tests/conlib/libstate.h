// Shared helpers for the console library's tests: a headless PC with the
// library's state back at its start values, and screen readers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "frames.h"
#include "headless/headless.h"
#include "identity.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rt/power_on.h"
#include "scrstate.h"

namespace libtest {

// Powers on a headless PC in `mode` and puts every library global back to
// its initial value (tests change them, and they live for the process).
inline void fresh_pc(int mode = 3) {
    rt::power_on_headless(mode);
    IDCOLOR = 13;
    CONTACTCOLOR = 10;
    FRAMECOLOR = 6;
    STATUSCOLOR = 0x1B;
    ABORTCOLOR = 12;
    BODYCOLOR = 15;
    BASECOLOR = 7;
    VIDEOSEG = 0;
    SCREENDEPTH = 0;
    STACKSLOT = false;
    FRAMESTYLE = 2;
    PROGNAME = "TAMBRIL";
    PROGVER = "2.00";
    PROGDATE = "07 Mar 1989";
    EXTRALINE = "";
}

// A test text as the library's string type.
inline String255 s255(const std::string& s) { return String255(std::string_view(s)); }

inline uint8_t ch(int col, int row) { return pc::video_state().image[(row - 1) * 160 + (col - 1) * 2]; }
inline uint8_t attr(int col, int row) { return headless::headless_attr(col, row); }
inline int cursor_col() { return pc::video_state().cursor_col + 1; }  // screen, from 1
inline int cursor_row() { return pc::video_state().cursor_row + 1; }
// Characters of row `row`, columns from..to (inclusive).
inline std::string cells(int row, int from, int to) {
    return headless::headless_row_text(row).substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}
inline std::string image() {
    return std::string(reinterpret_cast<const char*>(pc::video_state().image), pc::SCREEN_BYTES);
}
// Fills the screen with a pattern that differs in every cell of a row.
inline void scribble(uint8_t seed) {
    uint8_t* p = pc::video_memory();
    for (int i = 0; i < pc::SCREEN_BYTES; i += 2) {
        p[i] = static_cast<uint8_t>('A' + (i / 2 + seed) % 26);
        p[i + 1] = static_cast<uint8_t>(seed);
    }
}

}  // namespace libtest
