// The display adapter: the 4000-byte text screen image and the video BIOS.
//
// The image is what segment B800 (colour adapter) or B000 (monochrome
// adapter, video mode 7) holds: 25 rows of 80 cells, each a character byte
// followed by an attribute byte; cell (x, y), both from 1, begins at byte
// (y - 1) * 160 + (x - 1) * 2. Only the segment of the current mode is
// backed by memory: reads elsewhere give 0xFF and writes there go nowhere,
// as on a PC with one adapter.
//
// The BIOS entry points count rows and columns from 0, as the BIOS does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr int SCREEN_COLS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_BYTES = SCREEN_COLS * SCREEN_ROWS * 2;  // 4000
inline constexpr uint16_t COLOR_SEGMENT = 0xB800;
inline constexpr uint16_t MONO_SEGMENT = 0xB000;
inline constexpr uint8_t CURSOR_OFF = 0x20;  // start-line bit that hides the cursor

// The adapter's state. The backends read it to show the screen.
struct VideoState {
    uint8_t image[SCREEN_BYTES];
    uint8_t mode;          // 3 colour text, 7 monochrome text
    uint8_t cursor_row;    // page 0, from 0
    uint8_t cursor_col;
    uint8_t cursor_start;  // shape: scan lines; start & 0x20 hides it
    uint8_t cursor_end;
};

// Resets the adapter: blank screen (spaces in attribute 7), cursor at the
// top-left, normal underline cursor, in the given mode.
void video_reset(uint8_t mode);
const VideoState& video_state();

// --- Video BIOS services ---
uint8_t bios_video_mode();                                   // 0Fh
void bios_read_cursor(uint8_t& row, uint8_t& col,            // 03h, page 0
                      uint8_t& start, uint8_t& end);
void bios_set_cursor_shape(uint8_t start, uint8_t end);      // 01h
void bios_set_cursor_pos(uint8_t row, uint8_t col);          // 02h, page 0

// The segment of the current mode's screen memory.
uint16_t video_segment();

// --- Direct access to screen memory at segment:offset ---
void screen_read(uint16_t segment, uint16_t offset, void* dst, size_t count);
void screen_write(uint16_t segment, uint16_t offset, const void* src, size_t count);
void screen_poke(uint16_t segment, uint16_t offset, uint8_t value);
uint8_t screen_peek(uint16_t segment, uint16_t offset);

// The image of the current mode, for the console (which, like the PC's
// console code, writes screen memory directly). Handing it out counts as a
// change.
uint8_t* video_memory();

// Counts changes to the image and the cursor: every write access above and
// every BIOS cursor service bumps it. A display compares it with the value
// it last showed to learn cheaply whether it is behind.
uint32_t video_changes();

}  // namespace pc
