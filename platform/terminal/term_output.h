// The terminal's output optimiser: a shadow of what the terminal shows (cells,
// cursor, current attributes) and the diff that brings it to the screen image
// with few bytes. Capabilities come from term_caps; the optimiser itself never
// touches a file descriptor, so tests feed its output to a terminal emulator.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/video.h"
#include "term_caps.h"
#include "term_glyphs.h"
#include "term_style.h"

namespace term {

class TermOutput {
public:
    // `caps`: the terminal's capabilities, referred to, not copied: they
    // must outlive the optimiser. `glyphs`: how each glyph goes out in the
    // terminal's encoding.
    TermOutput(const TermCaps& caps, Palette palette, const GlyphSet& glyphs = GlyphSet());

    // The terminal's size; what it shows is forgotten (the next frame clears).
    void resize(int rows, int cols);
    // The terminal's contents, attributes and cursor are unknown (after a
    // suspend, or when something else wrote to it): the next frame clears.
    void forget();

    // The console moved full-width rows top..bottom (0-based, inclusive) by
    // `lines` (positive: up). The moves until the next frame are combined;
    // the frame brings each block of rows that moved to its place by one
    // scroll of a region and shifts the shadow alike, then sends only the
    // rows that came in. False when the terminal cannot scroll a region (the
    // frame then sends the moved rows).
    bool scroll(int top, int bottom, int lines);

    // Appends what brings the terminal to `image` with the cursor at (row,
    // col) or hidden. Nothing when it already shows that. A terminal of 80 x
    // 25 or more shows the image whole at its top left; a smaller one (not
    // below VIEW_MIN_COLS x VIEW_MIN_ROWS) shows the part of it in a
    // viewport of its own size that holds the cursor's cell, hidden or not
    // (a hidden cursor counts where it was parked). The viewport moves only
    // when the cursor leaves it, and only as far as needed.
    void frame(const uint8_t* image, bool cursor_visible, int cursor_row, int cursor_col,
               std::string& out);

    // Appends a screen that shows only `text`, wrapped at the terminal's
    // width, cursor hidden (the too-small notice). The next frame clears.
    void notice(std::string_view text, std::string& out);

private:
    // A cell's look: colours and attributes packed in 13 bits.
    using Look = uint16_t;
    static constexpr Look FG_MASK = 0x1F, BG_SHIFT = 5, BG_MASK = 0xF << BG_SHIFT;
    static constexpr Look BOLD = 1 << 9, UNDERLINE = 1 << 10, BLINK = 1 << 11, REVERSE = 1 << 12;
    static constexpr Look DEFAULT_FG = 0x1F, DEFAULT_BG = 0xF << BG_SHIFT;
    static constexpr Look DEFAULT_LOOK = DEFAULT_FG | DEFAULT_BG;
    static constexpr Look ATTRS = BOLD | UNDERLINE | BLINK | REVERSE;
    static constexpr Look CARE_ALL = 0x1FFF;
    // A cell left by an erase (el, el1, clear, a scroll): a space in the
    // background the erase had; the terminal decides the rest.
    static constexpr Look ERASED = 1 << 13;
    // What an erased cell shows: its background, no underline or reverse.
    static constexpr Look CARE_BLANK = BG_MASK | UNDERLINE | REVERSE;

    // A cell as the terminal shows it: glyph (the CP437 byte + 1, 0x00
    // folded into the space; 0 when unknown) and look.
    struct Cell {
        uint16_t glyph = 0;
        Look look = 0;
    };
    static constexpr uint16_t UNKNOWN = 0;
    static constexpr uint16_t SPACE = 0x20 + 1;
    // A written cell matches in every colour and attribute, blanks too (a
    // blank's foreground does not show, but it stays the PC's); an erased
    // one stands for a space in its background.
    static bool same(const Cell& shown, const Cell& want) {
        if (shown.look & ERASED)
            return want.glyph == SPACE && shown.glyph == SPACE && ((shown.look ^ want.look) & CARE_BLANK) == 0;
        return shown.glyph == want.glyph && shown.look == want.look;
    }

    void set_glyphs(const GlyphSet& glyphs);
    static constexpr Look look_of(const CellStyle& s) {
        Look l = 0;
        l |= s.fg < 0 ? DEFAULT_FG : static_cast<Look>(s.fg);
        l |= s.bg < 0 ? DEFAULT_BG : static_cast<Look>(s.bg << BG_SHIFT);
        if (s.bold) l |= BOLD;
        if (s.underline) l |= UNDERLINE;
        if (s.blink) l |= BLINK;
        if (s.reverse) l |= REVERSE;
        return l;
    }
    static const std::array<Look, 256>& palette_looks(Palette palette);
    bool erasable(Look blank) const;
    Look erase_look() const;
    void clear_screen(std::string& out);
    void row(int r, std::string& out);
    int write_run(int r, int c, int end, std::string& out);
    // A memo of a parameterised capability expanded once (the colours).
    struct Memo {
        std::string text;
        bool done = false;
    };
    const std::string& colour(Memo& m, bool background, int ansi) const;
    // A motion with only the common parameter forms, by its parts: so many
    // literal bytes and the parameters it prints as decimals.
    struct PlainShape {
        bool ok = false;
        int literal = 0;
        int prints = 0;
        uint8_t param[4] = {};  // 0: the first parameter, 1: the second
        bool incremented[4] = {};  // pushed after %i
        int length(int p1, int p2) const;
    };
    static PlainShape shape_of(std::string_view cap);
    // The length of a cursor motion's expansion, kept in `len` (0xFF until
    // found) in small tables, so that weighing the motions touches little
    // memory; the motions chosen are expanded straight into the output.
    int motion_len(uint8_t& len, const std::string& cap, const PlainShape& shape, int p1, int p2 = 0) const {
        if (len == 0xFF) {
            int n = shape.ok ? shape.length(p1, p2) : static_cast<int>(expand_cap(cap, p1, p2).size());
            len = static_cast<uint8_t>(std::min(std::max(n, 0), 0xFE));
        }
        return len;
    }
    void put_motion(const std::string& cap, const PlainShape& shape, int p1, int p2, std::string& out) const;

    enum class Step { None, Rewrite, Cuf1, Cuf, Hpa };
    void move_to(int r, int c, std::string& out);
    int horizontal_cost(int r, int from, int to, Step& step) const;
    void horizontal(int r, int from, int to, Step step, std::string& out);
    void set_look(Look target, Look care_mask, std::string& out);
    void append_sgr(std::string& out, std::string_view piece);
    void make_erasable(Look blank, std::string& out);
    void use_charset(uint16_t glyph, std::string& out);
    bool charset_fits(uint16_t glyph) const;
    void charset_off(std::string& out);
    void apply_moves(std::string& out);
    void follow_cursor(int cursor_row, int cursor_col, std::string& out);
    bool scroll_region(int top, int bottom, int lines, std::string& out);
    void scroll_in_view(int top, int bottom, int lines, std::string& out);
    bool paints_outside() const;
    void blank_outside(int r, int from, std::string& out);
    void paint_outside(std::string& out);

    const TermCaps& caps_;
    Palette palette_;
    Look looks_[256];          // attribute byte -> look
    uint16_t glyphs_[256];     // character byte -> glyph code (bytes that look alike share one)
    bool solid_[256];          // character byte shown as a blank in reverse video
    char glyph_bytes_[257][4];  // glyph code -> the bytes sent for it
    uint8_t glyph_len_[257];
    CharSet glyph_set_[257];   // glyph code -> the character set its bytes need
    Look base_;                // the PC blank (space in attribute 7) as first cleared

    int rows_ = pc::SCREEN_ROWS, cols_ = pc::SCREEN_COLS;
    // The viewport: the PC cells from row top_, column left_ on, view_rows_
    // by view_cols_ of them, shown from the terminal's top left. Everything
    // below is in terminal coordinates, except the scroll hints
    // (moved_from_), which count PC rows.
    int top_ = 0, left_ = 0;
    int view_rows_ = pc::SCREEN_ROWS, view_cols_ = pc::SCREEN_COLS;
    bool need_clear_ = true;
    Cell shown_[pc::SCREEN_ROWS][pc::SCREEN_COLS];
    Cell want_[pc::SCREEN_COLS];  // the row of the image being sent
    // Rows the terminal shows as `image_` has them (the PC row shown there
    // at the last frame): unchanged in the next image, they need no look.
    uint8_t image_[pc::SCREEN_ROWS][pc::SCREEN_COLS * 2];
    bool row_done_[pc::SCREEN_ROWS] = {};
    int cur_row_ = -1, cur_col_ = -1;  // -1: unknown (a column after the last one is unknown)
    bool pen_known_ = false;
    Look pen_ = DEFAULT_LOOK;
    // The line-drawing set, part of the pen; unknown after a forget and
    // after an sgr0 that may leave it on. Only glyphs that need one set or
    // the other switch it, and every frame ends with it off.
    enum class Acs : uint8_t { Off, On, Unknown };
    Acs acs_ = Acs::Unknown;
    bool uses_acs_ = false;      // some glyph goes through the set
    bool acs_enabled_ = false;   // enacs sent since the terminal was forgotten
    bool sgr0_ends_acs_ = false;  // sgr0 includes rmacs
    int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
    // Where each row's content was at the last frame (-1: gone), as the
    // scroll hints since then moved it.
    int8_t moved_from_[pc::SCREEN_ROWS];
    mutable Memo setaf_memo_[16], setab_memo_[8];
    mutable uint8_t cup_len_[pc::SCREEN_ROWS][pc::SCREEN_COLS], hpa_len_[pc::SCREEN_COLS], vpa_len_[pc::SCREEN_ROWS],
        cuf_len_[pc::SCREEN_COLS];
    // Whether each motion has only the common parameter forms (expanded
    // without the general interpreter).
    PlainShape cup_shape_, hpa_shape_, vpa_shape_, cuf_shape_;
    bool moved_ = false;
    size_t sgr_open_ = std::string::npos;  // where an SGR that can take more ends in `out`
};

}  // namespace term
