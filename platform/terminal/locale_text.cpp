// Plain text in the locale's encoding, for the plain machine (rt/plain.h), and
// the printable characters of that encoding for names in messages.
#include "pc/name_quote.h"
#include "term_glyphs.h"

namespace pc {

namespace {

// Plain text has no line-drawing set: glyphs the locale lacks become their
// ASCII stand-ins, as on a terminal without one.
const term::GlyphSet& plain_glyphs() {
    static const term::GlyphSet glyphs(term::locale_codeset(), term::LineDrawing{}, false);
    return glyphs;
}

}  // namespace

std::string locale_text(std::string_view cp437) { return plain_glyphs().encode(cp437); }

const NameCharset& locale_name_charset() {
    static const NameCharset charset = plain_glyphs().name_charset();
    return charset;
}

bool locale_utf8() {
    static const bool utf8 = term::is_utf8_codeset(term::locale_codeset());
    return utf8;
}

}  // namespace pc
