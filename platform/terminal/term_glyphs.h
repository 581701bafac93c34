// Code page 437 glyphs in the terminal's own encoding, which is the user's
// locale's (host::locale_codeset()).
//
// In a UTF-8 locale every glyph is its UTF-8 form. In any other locale a
// glyph goes out as the locale's own character where the locale has it as
// one printable byte (pc::printable_byte: é, £, ½, ° in Latin-1; ASCII
// everywhere), through the host's converter; box and block glyphs through
// the terminal's line-drawing set (terminfo acsc, smacs/rmacs), double lines
// as the single ones that set has, shades and half blocks as its
// checkerboard, ■ as its diamond, and the full block as a blank in reverse
// video; anything else as the close ASCII character of CP437_ASCII. Every
// form is one character that the terminal shows in exactly one cell.
//
// Input goes the other way: the locale's bytes for typed characters are
// turned into the UTF-8 the key decoder reads. Plain text without a
// line-drawing set is the PC's own (pc/locale_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace term {

// The terminal's line-drawing set as terminfo gives it (empty: none).
struct LineDrawing {
    std::string acsc;   // pairs: VT100 line-drawing character, the terminal's
    std::string smacs;  // into the set
    std::string rmacs;  // out of it
    std::string enacs;  // makes it available (sent once before the first smacs)
};

// Which character set a glyph's bytes are meant for. Any: the bytes show the
// same in both (a space, and ASCII characters the set does not replace).
enum class CharSet : uint8_t { Any, Normal, Alternate };

// One glyph as the terminal is sent it.
struct GlyphForm {
    char bytes[4] = {' '};
    uint8_t len = 1;
    CharSet set = CharSet::Any;
    bool reverse = false;  // a blank in reverse video (the full block)
    char32_t shows = U' ';  // what the terminal then shows
};

class GlyphSet {
public:
    // UTF-8: every glyph as itself.
    GlyphSet();
    // The glyphs for a terminal whose encoding is `codeset` (a C library
    // codeset name, as host::locale_codeset() gives it), with line-drawing set
    // `acs` and, with `reverse_video`, the reverse attribute.
    GlyphSet(std::string_view codeset, const LineDrawing& acs, bool reverse_video);

    bool utf8() const { return utf8_; }
    // True when some glyph goes through the line-drawing set.
    bool uses_alternate() const { return uses_alternate_; }
    const LineDrawing& line_drawing() const { return acs_; }

    // Byte `ch` in a cell, where its attributes can be reversed.
    const GlyphForm& cell(uint8_t ch) const { return cell_[ch]; }
    // Byte `ch` in plain text (never reversed).
    const GlyphForm& text(uint8_t ch) const { return text_[ch]; }

    // Code page 437 text as the terminal takes it: each byte's text form,
    // the line-drawing set switched on and off where needed and off at the
    // end (assumed off at the start).
    std::string encode(std::string_view cp437) const;

    // Terminal input in this encoding as UTF-8, appended to `out`: bytes
    // below 0x80 unchanged, every other byte that is a printable character
    // of the encoding as that character, the rest unchanged.
    void decode_input(std::string_view bytes, std::string& out) const;

private:
    bool utf8_ = true;
    bool uses_alternate_ = false;
    LineDrawing acs_;
    GlyphForm cell_[256];
    GlyphForm text_[256];
    // Input byte 0x80 + i as UTF-8 (length 0: passed unchanged).
    char input_[128][4] = {};
    uint8_t input_len_[128] = {};
};

// Tracks the line-drawing set while text goes out: appends smacs or rmacs
// (and enacs before the first smacs) where a glyph needs the other set.
class CharSetPen {
public:
    explicit CharSetPen(const LineDrawing& acs) : acs_(acs) {}
    void use(CharSet set, std::string& out);
    // Back to the normal set.
    void off(std::string& out) { use(CharSet::Normal, out); }
    bool on() const { return on_; }

private:
    const LineDrawing& acs_;
    bool on_ = false;
    bool enabled_ = false;
};

}  // namespace term
