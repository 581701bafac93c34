// Plain text in the locale's encoding, for the plain machine (plain.h).
#include "plain.h"
#include "term_glyphs.h"

namespace pc {

// Plain text has no line-drawing set: glyphs the locale lacks become their
// ASCII stand-ins, as on a terminal without one.
std::string locale_text(std::string_view cp437) {
    static const GlyphSet glyphs(locale_codeset(), LineDrawing{}, false);
    return glyphs.encode(cp437);
}

bool locale_utf8() {
    static const bool utf8 = is_utf8_codeset(locale_codeset());
    return utf8;
}

}  // namespace pc
