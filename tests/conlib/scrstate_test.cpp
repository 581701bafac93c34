// Screen state: adapter detection, the clear, the marker, window-state
// slots, the three-level screen stack and the status line.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "libstate.h"
#include "strutil.h"

using namespace libtest;

namespace {

// Window corners, window-relative cursor and attribute of the console now.
struct ConsoleView {
    // Positions count from 1, and x and y from the window's corner: with the window at (10,5),
    // cursor (3,2) is screen column 12, row 6.
    int left, top, right, bottom, x, y;
    uint8_t attr;
    // Compares all seven fields, so one EXPECT_EQ covers the complete console state.
    bool operator==(const ConsoleView&) const = default;
};
ConsoleView console_now() {
    ConsoleView v{};
    pc::window_corners(v.left, v.top, v.right, v.bottom);
    v.x = pc::where_x();
    v.y = pc::where_y();
    v.attr = pc::text_attr();
    return v;
}
// GoogleTest prints a failed comparison through this operator. The attribute is cast to int
// because a uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& os, const ConsoleView& v) {
    return os << "window (" << v.left << "," << v.top << ")-(" << v.right << "," << v.bottom << ") cursor (" << v.x
              << "," << v.y << ") attr " << int(v.attr);
}
void set_console(const ConsoleView& v) {
    // The window has to be set before the cursor, whose coordinates are relative to it.
    pc::window(v.left, v.top, v.right, v.bottom);
    pc::goto_xy(v.x, v.y);
    pc::set_text_attr(v.attr);
}

TEST(ScrState, IsmonoDetectsTheAdapterFromTheVideoMode) {
    struct Case {
        int mode;
        bool mono;
        uint16_t seg;
    } cases[] = {{3, false, 0xB800}, {7, true, 0xB000}};
    for (const Case& c : cases) {
        fresh_pc(c.mode);
        // ISMONO must run before the segment is checked: fresh_pc leaves VIDEOSEG at 0, so the
        // value seen next was set by this call.
        EXPECT_EQ(ISMONO(), c.mono) << "mode " << c.mode;
        EXPECT_EQ(VIDEOSEG, c.seg) << "mode " << c.mode;
    }
}

TEST(ScrState, ClearallBlanksTheScreenInBasecolorWithTheWholeScreenWindow) {
    fresh_pc();
    scribble(0x4E);
    // A clear confined to this small window would leave the pattern standing around it.
    pc::window(10, 10, 20, 20);
    BASECOLOR = 0x17;
    CLEARALL();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(ch(c, r), ' ');
            ASSERT_EQ(attr(c, r), 0x17);
        }
    EXPECT_EQ(console_now(), (ConsoleView{1, 1, 80, 25, 1, 1, 0x17}));
}

TEST(ScrState, ParkcursorMarksTheLastCellWithoutScrolling) {
    for (int mode : {3, 7}) {
        fresh_pc(mode);
        scribble(0x21);
        std::string before = image();
        PARKCURSOR(80, 25);
        EXPECT_EQ(ch(80, 25), 0xDB) << "mode " << mode;
        EXPECT_EQ(attr(80, 25), 0x70) << "mode " << mode;
        EXPECT_EQ(cursor_col(), 80);
        EXPECT_EQ(cursor_row(), 25);
        std::string after = image();
        // The last cell occupies bytes 3998 and 3999 of the 4000-byte image, so the first 3998
        // bytes are everything but the marker. A scroll would move rows and change them.
        EXPECT_EQ(after.substr(0, 3998), before.substr(0, 3998)) << "nothing else changed, no scroll";
    }
}

TEST(ScrState, SavewinstateAndRestwinstateBringBackWindowCursorAndAttribute) {
    fresh_pc();
    set_console({10, 5, 40, 12, 3, 2, 0x2F});
    SAVEWINSTATE();
    EXPECT_EQ(console_now(), (ConsoleView{1, 1, 80, 25, 1, 1, 0x2F})) << "whole screen open after a save";
    // Every field is changed, so that none can match after the restore merely by having been left
    // alone.
    set_console({1, 20, 80, 25, 7, 3, 0x01});
    RESTWINSTATE();
    EXPECT_EQ(console_now(), (ConsoleView{10, 5, 40, 12, 3, 2, 0x2F}));
    // The same cursor in screen terms: 10+3-1=12 and 5+2-1=6.
    EXPECT_EQ(cursor_col(), 12);
    EXPECT_EQ(cursor_row(), 6);
}

// Pushes three screens, each with its own image, window, cursor and
// attribute; a fourth push is ignored; pops bring them back in turn.
void check_stack(int mode) {
    fresh_pc(mode);
    const std::array<ConsoleView, 4> states = {{
        {1, 1, 80, 25, 5, 5, 0x07},
        {10, 5, 40, 12, 3, 2, 0x1E},
        {2, 2, 79, 24, 70, 20, 0x4F},
        {30, 10, 50, 15, 21, 6, 0x70},
    }};
    std::array<std::string, 4> images;
    for (int level = 0; level < 4; ++level) {
        // The seed sets both the letters and the attribute, so each level has an image of its own.
        // The image is taken before the push.
        scribble(static_cast<uint8_t>(0x10 + level));
        set_console(states[static_cast<size_t>(level)]);
        images[static_cast<size_t>(level)] = image();
        SAVESCREEN();
        // The depth reads 1, 2, 3 and then stays at 3, because the fourth push is ignored.
        EXPECT_EQ(SCREENDEPTH, level < 3 ? level + 1 : 3);
        if (level < 3) {
            ConsoleView after = console_now();
            EXPECT_EQ(after, (ConsoleView{1, 1, 80, 25, 1, 1, states[static_cast<size_t>(level)].attr}))
                << "after push " << level + 1;
        }
    }
    // Screen and console are spoiled first, so the first pop has to bring back everything itself.
    scribble(0x66);
    set_console({5, 5, 6, 6, 1, 1, 0x55});
    // Level 3 returns images[2], down to level 1 with images[0]; the fourth image is never given
    // back, as its push held nothing.
    for (int level = 3; level >= 1; --level) {
        RESTSCREEN();
        EXPECT_EQ(SCREENDEPTH, level - 1);
        EXPECT_TRUE(image() == images[static_cast<size_t>(level - 1)]) << "image of level " << level;
        EXPECT_EQ(console_now(), states[static_cast<size_t>(level - 1)]) << "state of level " << level;
    }
    std::string last = image();
    ConsoleView state = console_now();
    RESTSCREEN();
    EXPECT_EQ(SCREENDEPTH, 0);
    EXPECT_TRUE(image() == last) << "a pop with nothing held changes nothing";
    EXPECT_EQ(console_now(), state);
}

TEST(ScrState, StackHoldsThreeLevelsOnColourAndMonochromeAdapters) {
    check_stack(3);
    // fresh_pc set VIDEOSEG to 0 and check_stack does not call ISMONO, so saving and restoring
    // screens found the segment without the caller's help.
    EXPECT_EQ(VIDEOSEG, 0xB800);
    check_stack(7);
    EXPECT_EQ(VIDEOSEG, 0xB000);
}

TEST(ScrState, StatuslineFillsColumns1To79AndKeepsTheCallersState) {
    struct Case {
        std::string msg;
        std::string shown;
    } cases[] = {
        {"", std::string(79, ' ')},
        {"Ready.", "Ready." + std::string(73, ' ')},
        {std::string(100, 'm'), std::string(79, 'm')},
    };
    // The text is padded or cut to 79 columns: "Ready." gets 73 blanks, and 100 letters lose 21.
    for (const Case& c : cases) {
        fresh_pc();
        scribble(0x31);
        uint8_t last_cell = ch(80, 25);
        // Rows 1 to 24 take 24*160=3840 bytes; a scroll caused by writing on row 25 would show up
        // in them.
        std::string top = image().substr(0, 3840);
        // The window covers rows 5 to 12 only, so the line can reach row 25 only by leaving the
        // window, which must then be put back.
        set_console({10, 5, 40, 12, 3, 2, 0x2F});
        STATUSLINE(s255(c.msg));
        EXPECT_EQ(cells(25, 1, 79), c.shown);
        for (int col = 1; col <= 79; ++col) ASSERT_EQ(attr(col, 25), 0x1B) << col;
        EXPECT_EQ(ch(80, 25), last_cell) << "column 80 not written";
        EXPECT_TRUE(image().substr(0, 3840) == top) << "rows 1-24 unchanged, no scroll";
        EXPECT_EQ(console_now(), (ConsoleView{10, 5, 40, 12, 3, 2, 0x2F}));
    }
}

}  // namespace
