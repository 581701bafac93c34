// The PC's look: what the screen image shows, the same on every display.
//
// A display turns the image into its own cells, colours and cursor; these
// rules say what the PC itself would show, so that each display asks them
// instead of writing them again: which glyphs are blanks, whether the
// cursor can be seen, when a display is monochrome and what the monochrome
// adapter makes of an attribute, and whether the screen is still the one
// the PC powered on with.
#pragma once

#include <cstdint>

#include "video.h"

namespace pc {

// A glyph that draws nothing: space, the 0x00 blank and the no-break space
// (0xFF).
bool blank_glyph(uint8_t ch);

// Whether the PC's cursor can be seen: it is drawn in the foreground colour
// of the cell it stands on, so it is not seen when its shape is off (start
// line bit 0x20) or when that cell shows solid in its foreground colour: a
// full block (0xDB), or a blank whose foreground is its background (the
// blink bit is no part of the background).
bool pc_cursor_seen(uint8_t cursor_start, uint8_t ch, uint8_t attr);

// The same for the adapter's cursor on its own image; a cursor outside the
// screen is not seen.
bool pc_cursor_visible(const VideoState& v);

// True when the 4000-byte image is the power-on screen (all spaces in
// attribute 7): a display that ends on it leaves nothing to read.
bool is_power_on_screen(const uint8_t* image);

// The display is asked to be monochrome: NO_COLOR is set to a non-empty
// value.
bool no_color_requested();

// The video mode the PC powers on in: 7 (the monochrome adapter) on a
// monochrome display, else 3.
inline constexpr uint8_t power_on_video_mode(bool monochrome) { return monochrome ? 7 : 3; }

// How the monochrome adapter shows attribute `attr`: 0x00 (with or without
// the intensity and blink bits) shows nothing at all; 0x70 in reverse; any
// other in normal video, underlined where the foreground is 1; the
// intensity bit bright and bit 7 blinking in every case that shows.
struct MonoLook {
    bool shown = false;
    bool bright = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
};
constexpr MonoLook mono_look(uint8_t attr) {
    MonoLook look;
    const uint8_t colours = attr & 0x77;
    if (colours == 0x00) return look;
    look.shown = true;
    look.bright = (attr & 0x08) != 0;
    look.blink = (attr & 0x80) != 0;
    if (colours == 0x70) look.reverse = true;
    else if ((attr & 0x07) == 1) look.underline = true;
    return look;
}

}  // namespace pc
