// What the terminal is and how the PC shows on it: the capabilities of its
// type (one look-up of the terminal's entry), the palette (16 or 8 colours,
// or monochrome) and the PC's glyphs in the locale's encoding.
#pragma once

#include <cstdint>
#include <string>

#include "expected.h"
#include "term_caps.h"
#include "term_glyphs.h"
#include "term_style.h"

namespace term {

struct TerminalProfile {
    TermCaps caps;
    Palette palette = Palette::Mono;
    GlyphSet glyphs;  // the glyphs in the locale's encoding
};

// Reads the capabilities of the terminal type TERM names into `caps` (in
// place: they are many strings, not to be copied at every start); why
// there are none when there is no type, no entry for it, or one that
// cannot place the cursor.
Expected<void> read_capabilities(TermCaps& caps);
// The palette and glyphs for those capabilities (NO_COLOR set: monochrome),
// and the video mode the PC starts in: 7 on a monochrome display, else 3.
void choose_presentation(TerminalProfile& profile, uint8_t& video_mode);

}  // namespace term
