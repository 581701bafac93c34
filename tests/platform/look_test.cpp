// The PC's look as every display takes it: blanks, the cursor, the
// power-on screen, the monochrome adapter, and the rules of a display that
// shows the image (open once, settle only when behind).
#include "pc/look.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/backend.h"
#include "pc/video.h"

namespace {

// Sets the environment variable `name` to `value`; null unsets it.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");  // "" unsets it there
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

TEST(Look, BlankGlyphsAreSpaceNulAndTheNoBreakSpace) {
    for (int ch = 0; ch < 256; ++ch)
        EXPECT_EQ(pc::blank_glyph(static_cast<uint8_t>(ch)), ch == 0x00 || ch == 0x20 || ch == 0xFF) << ch;
}

TEST(Look, PcCursorIsSeenUnlessOffOrOnACellSolidInItsColour) {
    const struct {
        uint8_t start, ch, attr;
        bool seen;
    } CASES[] = {
        {6, 'A', 0x07, true},     // the normal cursor on text
        {6, ' ', 0x07, true},     // on a blank: grey on black
        {0x20, 'A', 0x07, false}, // shape off
        {0x26, ' ', 0x1F, false}, // shape off, whatever the start line
        {6, 0xDB, 0x70, false},   // the parked cursor: a black block
        {6, 0xDB, 0x1E, false},   // any full block shows in its foreground
        {6, ' ', 0x77, false},    // a blank in its own foreground colour
        {6, 0x00, 0x00, false},
        {6, 0xFF, 0x11, false},
        {6, ' ', 0xF7, false},    // the blink bit is not the background
        {6, ' ', 0x7F, true},     // bright white on grey differs
        {6, ' ', 0x70, true},     // black on grey
        {6, 0xB2, 0x77, true},    // a shaded block is not solid
        {0, 0xDC, 0x70, true},    // nor a half block
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " byte " << int(c.ch) << " attr " << int(c.attr));
        EXPECT_EQ(pc::pc_cursor_seen(c.start, c.ch, c.attr), c.seen);
        // The adapter's own cursor on a cell of its image: the same rule.
        pc::VideoState v{};
        v.cursor_row = 4;
        v.cursor_col = 9;
        v.cursor_start = c.start;
        v.cursor_end = 7;
        v.image[(4 * pc::SCREEN_COLS + 9) * 2] = c.ch;
        v.image[(4 * pc::SCREEN_COLS + 9) * 2 + 1] = c.attr;
        EXPECT_EQ(pc::pc_cursor_visible(v), c.seen);
    }
}

TEST(Look, CursorOutsideTheScreenIsNotSeen) {
    pc::VideoState v{};
    for (int i = 0; i < pc::SCREEN_BYTES; i += 2) v.image[i] = 'A', v.image[i + 1] = 0x07;
    v.cursor_start = 6;
    v.cursor_end = 7;
    const struct {
        uint8_t row, col;
        bool seen;
    } CASES[] = {{24, 79, true}, {25, 0, false}, {0, 80, false}, {0xFF, 0xFF, false}};
    for (const auto& c : CASES) {
        v.cursor_row = c.row;
        v.cursor_col = c.col;
        EXPECT_EQ(pc::pc_cursor_visible(v), c.seen) << int(c.row) << "," << int(c.col);
    }
}

TEST(Look, PowerOnScreenIsAllSpacesInAttributeSeven) {
    pc::VideoState v{};
    for (int i = 0; i < pc::SCREEN_BYTES; i += 2) v.image[i] = ' ', v.image[i + 1] = 0x07;
    EXPECT_TRUE(pc::is_power_on_screen(v.image));
    const struct {
        int offset;
        uint8_t value;
    } CHANGES[] = {{0, 'x'}, {1, 0x00}, {pc::SCREEN_BYTES - 2, 0x00}, {pc::SCREEN_BYTES - 1, 0x17}};
    for (const auto& c : CHANGES) {
        pc::VideoState changed = v;
        changed.image[c.offset] = c.value;
        EXPECT_FALSE(pc::is_power_on_screen(changed.image)) << c.offset;
    }
}

TEST(Look, MonochromeAdapterShowsAttributes) {
    const struct {
        uint8_t attr;
        bool shown, bright, underline, reverse, blink;
    } CASES[] = {
        {0x00, false, false, false, false, false}, {0x08, false, false, false, false, false},
        {0x88, false, false, false, false, false}, {0x07, true, false, false, false, false},
        {0x0F, true, true, false, false, false},   {0x01, true, false, true, false, false},
        {0x09, true, true, true, false, false},    {0x70, true, false, false, true, false},
        {0xF0, true, false, false, true, true},    {0x78, true, true, false, true, false},
        {0x71, true, false, true, false, false},   {0x1F, true, true, false, false, false},
        {0x87, true, false, false, false, true},   {0x17, true, false, false, false, false},
    };
    for (const auto& c : CASES) {
        const pc::MonoLook m = pc::mono_look(c.attr);
        SCOPED_TRACE(testing::Message() << "attr " << std::hex << int(c.attr));
        EXPECT_EQ(m.shown, c.shown);
        EXPECT_EQ(m.bright, c.bright);
        EXPECT_EQ(m.underline, c.underline);
        EXPECT_EQ(m.reverse, c.reverse);
        EXPECT_EQ(m.blink, c.blink);
    }
}

TEST(Look, NoColorSetToAnythingAsksForTheMonochromeAdapter) {
    const char* saved = std::getenv("NO_COLOR");
    const std::string kept = saved ? saved : "";
    const struct {
        const char* value;  // null: unset
        bool mono;
    } CASES[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", true}, {"no", true}};
    for (const auto& c : CASES) {
        set_env("NO_COLOR", c.value);
        EXPECT_EQ(pc::no_color_requested(), c.mono) << (c.value ? c.value : "unset");
    }
    set_env("NO_COLOR", saved ? kept.c_str() : nullptr);
    EXPECT_EQ(pc::power_on_video_mode(true), 7);
    EXPECT_EQ(pc::power_on_video_mode(false), 3);
}

// A display with a screen of its own, counting what it is asked to do.
class CountingDisplay final : public pc::ImageDisplay {
public:
    int take_overs = 0, presents = 0;
    uint8_t mode_on_open = 7;
    bool can_open = true;

    void present() override {
        ++presents;
        mark_shown();
    }
    bool poll_key(pc::PcKey&) override { return false; }
    pc::PcKey wait_key() override { return pc::PcKey{}; }
    void tone_on(int) override {}
    void tone_off() override {}
    void bell() override {}
    void sleep_ms(int) override {}
    void scrolled(int, int, int, int, int) override {}
    void shutdown() override { open_ = false; }
    void report(std::string_view) override {}

private:
    bool take_over(uint8_t& video_mode) override {
        ++take_overs;
        if (!can_open) return false;
        video_mode = mode_on_open;
        open_ = true;
        return true;
    }
};

TEST(ImageDisplay, OpensOnceAndGivesItsModeToEveryOpen) {
    CountingDisplay d;
    d.can_open = false;
    uint8_t mode = 3;
    EXPECT_FALSE(d.open(mode));
    d.can_open = true;
    EXPECT_TRUE(d.open(mode));
    EXPECT_EQ(mode, 7);
    // Open again while open: the screen it has, in the mode it opened in.
    mode = 3;
    EXPECT_TRUE(d.open(mode));
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(d.take_overs, 2);
    // After a shutdown the next open takes the screen over again.
    d.shutdown();
    d.mode_on_open = 3;
    EXPECT_TRUE(d.open(mode));
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(d.take_overs, 3);
}

TEST(ImageDisplay, SettlePresentsOnlyWhileOpenAndBehind) {
    pc::video_reset(3);
    CountingDisplay d;
    d.settle();
    EXPECT_EQ(d.presents, 0);  // not open
    uint8_t mode;
    ASSERT_TRUE(d.open(mode));
    d.settle();
    EXPECT_EQ(d.presents, 1);  // nothing shown yet
    d.settle();
    EXPECT_EQ(d.presents, 1);  // nothing changed since
    pc::screen_poke(pc::COLOR_SEGMENT, 0, 'x');
    d.settle();
    EXPECT_EQ(d.presents, 2);
    pc::bios_set_cursor_pos(3, 4);
    d.settle();
    EXPECT_EQ(d.presents, 3);  // the cursor counts too
    d.shutdown();
    pc::screen_poke(pc::COLOR_SEGMENT, 0, 'y');
    d.settle();
    EXPECT_EQ(d.presents, 3);  // given back
}

}  // namespace
