// The video adapter: screen memory by mode, BIOS cursor services.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/video.h"
#include "rt/power_on.h"

using namespace pc;

namespace {

TEST(Video, ScreenMemoryLiesAtTheSegmentOfTheMode) {
    struct Case {
        int mode;
        uint16_t live, dead;
    };
    // Powering on again for each mode gives the blank first cell that the check of image[0] relies
    // on.
    for (Case c : {Case{3, 0xB800, 0xB000}, Case{7, 0xB000, 0xB800}}) {
        rt::power_on_headless(c.mode);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(bios_video_mode(), c.mode);
        EXPECT_EQ(video_segment(), c.live);
        // The last cell of an 80 by 25 screen: (24 * 80 + 79) * 2 = 3998 holds the character and
        // 3999 its attribute.
        screen_poke(c.live, 3998, 0xDB);
        screen_poke(c.live, 3999, 0x70);
        EXPECT_EQ(video_state().image[3998], 0xDB);
        EXPECT_EQ(video_state().image[3999], 0x70);
        screen_poke(c.dead, 0, 'X');  // no memory there
        // Still blank, so the write to the other segment was dropped and not redirected into the
        // image.
        EXPECT_EQ(video_state().image[0], ' ');
        EXPECT_EQ(screen_peek(c.dead, 0), 0xFF);
    }
}

TEST(Video, BlockCopiesRoundTripTheWholeImage) {
    rt::power_on_headless(3);
    uint8_t saved[SCREEN_BYTES];
    // Offset 160 is the start of the second row, 80 cells of two bytes on.
    screen_poke(0xB800, 160, 'A');
    screen_read(0xB800, 0, saved, sizeof saved);
    EXPECT_EQ(saved[160], 'A');
    // Changes the cell after the save, so the final 'A' can only come from screen_write.
    screen_poke(0xB800, 160, 'B');
    screen_write(0xB800, 0, saved, sizeof saved);
    EXPECT_EQ(screen_peek(0xB800, 160), 'A');
}

TEST(Video, CursorPositionAndShapeOfPageZero) {
    rt::power_on_headless(3);
    bios_set_cursor_pos(24, 79);
    bios_set_cursor_shape(CURSOR_OFF | 6, 7);
    uint8_t row, col, start, end;
    bios_read_cursor(row, col, start, end);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 79);
    // The off flag stays in the start line as read back: 0x20 | 6 = 0x26.
    EXPECT_EQ(start, 0x26);
    EXPECT_EQ(end, 7);
}

}  // namespace
