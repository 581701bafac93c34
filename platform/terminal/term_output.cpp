// The cell-diff renderer: the shadow of the terminal and the bytes that
// bring it to the PC screen image.
#include "term_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace term {

namespace {

// The parameters of a plain SGR sequence ("\x1B[1;33m" gives "1;33"), or
// false when `seq` is something else.
bool sgr_params(std::string_view seq, std::string_view& params) {
    if (seq.size() < 3 || seq[0] != '\x1B' || seq[1] != '[' || seq.back() != 'm') return false;
    params = seq.substr(2, seq.size() - 3);
    for (char c : params)
        if (!(c >= '0' && c <= '9') && c != ';') return false;
    return true;
}

}  // namespace

TermOutput::TermOutput(const TermCaps& caps, Palette palette, const GlyphSet& glyphs)
    : caps_(caps), palette_(palette) {
    // Attributes the terminal cannot set are left out of every look, so a
    // cell never differs from the shadow for something that cannot be sent.
    Look unsupported = 0;
    if (caps_.bold.empty()) unsupported |= BOLD;
    if (caps_.smul.empty()) unsupported |= UNDERLINE;
    if (caps_.blink.empty()) unsupported |= BLINK;
    if (caps_.rev.empty()) unsupported |= REVERSE;
    const auto& looks = palette_looks(palette_);
    for (int a = 0; a < 256; ++a) looks_[a] = looks[static_cast<size_t>(a)] & ~unsupported;
    base_ = looks_[0x07];
    std::memset(cup_len_, 0xFF, sizeof cup_len_);
    std::memset(hpa_len_, 0xFF, sizeof hpa_len_);
    std::memset(vpa_len_, 0xFF, sizeof vpa_len_);
    std::memset(cuf_len_, 0xFF, sizeof cuf_len_);
    cup_shape_ = shape_of(caps_.cup);
    hpa_shape_ = shape_of(caps_.hpa);
    vpa_shape_ = shape_of(caps_.vpa);
    cuf_shape_ = shape_of(caps_.cuf);
    set_glyphs(glyphs);
}

// The glyph tables: each byte's bytes as the terminal takes them. A byte
// that goes out as another one does (0x00 as the space; in a locale
// without é, é as e) shares that one's glyph code, so changing one for the
// other sends nothing.
void TermOutput::set_glyphs(const GlyphSet& glyphs) {
    const bool reverse = !caps_.rev.empty();
    uses_acs_ = false;
    glyph_len_[UNKNOWN] = 0;
    glyph_set_[UNKNOWN] = CharSet::Any;
    // The codes given so far, by what they send: an open-addressed table
    // of (bytes, length, set, solid) keys.
    constexpr size_t SLOTS = 512;
    constexpr uint64_t USED = uint64_t{1} << 63;
    uint64_t keys[SLOTS] = {};
    uint16_t codes[SLOTS];
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<uint8_t>(b);
        solid_[b] = glyphs.cell(ch).reverse && reverse;
        const GlyphForm& form = solid_[b] ? glyphs.cell(ch) : glyphs.text(ch);
        const uint16_t code = static_cast<uint16_t>((b == 0 ? 0x20 : b) + 1);
        std::memcpy(glyph_bytes_[code], form.bytes, sizeof form.bytes);
        glyph_len_[code] = form.len;
        glyph_set_[code] = form.set;
        if (form.set == CharSet::Alternate) uses_acs_ = true;
        glyphs_[b] = code;
        // In UTF-8 every byte but 0x00 (folded into the space above) has a
        // glyph of its own: nothing to share.
        if (glyphs.utf8()) continue;
        uint32_t bytes = 0;
        std::memcpy(&bytes, form.bytes, std::min<size_t>(form.len, sizeof bytes));
        const uint64_t key = USED | bytes | uint64_t{form.len} << 32 | uint64_t{static_cast<uint8_t>(form.set)} << 40 |
                             uint64_t{solid_[b]} << 48;
        size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 55) % SLOTS;
        while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) % SLOTS;
        if (keys[slot] == 0) keys[slot] = key, codes[slot] = code;
        glyphs_[b] = codes[slot];  // the first byte that sends the same
    }
    // A reversed blank is a blank glyph in a reversed look.
    for (int b = 0; b < 256; ++b)
        if (solid_[b]) glyphs_[b] = SPACE;
    sgr0_ends_acs_ = !caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos;
}

// Colours as the terminal takes them: every PC colour explicitly, PC black
// as the terminal's black, never its default colours (a user's theme may
// make those dark on white). In monochrome every look keeps the default
// colours, which the terminal chose to be readable together. The looks of
// all 256 attribute bytes on each palette are made when the program is
// built, not at every start.
const std::array<TermOutput::Look, 256>& TermOutput::palette_looks(Palette palette) {
    static constexpr Palette PALETTES[] = {Palette::Mono, Palette::Colors8, Palette::Colors16, Palette::Colors256,
                                           Palette::Direct};
    static constexpr auto LOOKS = [] {
        std::array<std::array<Look, 256>, std::size(PALETTES)> looks{};
        for (Palette p : PALETTES)
            for (int a = 0; a < 256; ++a)
                looks[static_cast<size_t>(p)][static_cast<size_t>(a)] =
                    look_of(cell_style(static_cast<uint8_t>(a), p));
        return looks;
    }();
    return LOOKS[static_cast<size_t>(palette)];
}

// Whether an erase can leave blanks of look `blank`: no underline or
// reverse, and the background the terminal erases with: the pen's where it
// has back_color_erase, else only its default one (monochrome blanks).
bool TermOutput::erasable(Look blank) const {
    if (blank & (UNDERLINE | REVERSE)) return false;
    return caps_.bce || (blank & BG_MASK) == DEFAULT_BG;
}

// The look of cells the terminal erases now.
TermOutput::Look TermOutput::erase_look() const {
    return static_cast<Look>(ERASED | (caps_.bce ? DEFAULT_FG | (pen_ & BG_MASK) : DEFAULT_LOOK));
}

void TermOutput::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    view_rows_ = std::clamp(rows, 1, pc::SCREEN_ROWS);
    view_cols_ = std::clamp(cols, 1, pc::SCREEN_COLS);
    top_ = std::clamp(top_, 0, pc::SCREEN_ROWS - view_rows_);
    left_ = std::clamp(left_, 0, pc::SCREEN_COLS - view_cols_);
    forget();
}

void TermOutput::forget() {
    need_clear_ = true;
    moved_ = false;
    pen_known_ = false;
    cur_row_ = cur_col_ = -1;
    cursor_shown_ = -1;
    acs_ = Acs::Unknown;
    acs_enabled_ = false;
}

// ------------------------------------------------------------------ SGR ---

// Appends one attribute string, merged into the SGR just before it when
// both are plain SGR sequences ("\x1B[97m" after "\x1B[44m" makes
// "\x1B[44;97m").
void TermOutput::append_sgr(std::string& out, std::string_view piece) {
    std::string_view prefix = piece, params;
    size_t csi = piece.rfind("\x1B[");
    bool tail_sgr = csi != std::string_view::npos && sgr_params(piece.substr(csi), params);
    if (tail_sgr) prefix = piece.substr(0, csi);
    if (!prefix.empty()) {
        out.append(prefix);
        sgr_open_ = std::string::npos;
    }
    if (!tail_sgr) return;
    if (sgr_open_ == out.size() && !out.empty()) {
        out.pop_back();  // the 'm'
        if (out.back() == '[') out += '0';
        out += ';';
        out.append(params.empty() ? std::string_view("0") : params);
        out += 'm';
    } else {
        out.append(piece.substr(csi));
    }
    sgr_open_ = out.size();
}

// Brings the pen to `target` in the bits of `care_mask`; the others stay as
// they are where that costs nothing. Turning an attribute off needs sgr0
// (terminfo has no single "bold off"), a default colour needs op.
void TermOutput::set_look(Look target, Look care_mask, std::string& out) {
    if (pen_known_ && ((pen_ ^ target) & care_mask) == 0) return;
    Look want = static_cast<Look>(((pen_known_ ? pen_ : DEFAULT_LOOK) & ~care_mask) | (target & care_mask));
    bool reset = !pen_known_ || (pen_ & ATTRS & ~want) != 0;
    if (!reset) {
        bool fg_default = (want & FG_MASK) == DEFAULT_FG && (pen_ & FG_MASK) != DEFAULT_FG;
        bool bg_default = (want & BG_MASK) == DEFAULT_BG && (pen_ & BG_MASK) != DEFAULT_BG;
        if (fg_default || bg_default) {
            if (caps_.op.empty()) {
                reset = true;
            } else {
                append_sgr(out, caps_.op);
                pen_ = static_cast<Look>((pen_ & ATTRS) | DEFAULT_LOOK);
            }
        }
    }
    if (reset) {
        append_sgr(out, caps_.sgr0);
        pen_ = DEFAULT_LOOK;
        pen_known_ = true;
        if (acs_ != Acs::Off) acs_ = sgr0_ends_acs_ ? Acs::Off : Acs::Unknown;
    }
    want = static_cast<Look>((pen_ & ~care_mask) | (target & care_mask));
    const struct {
        Look bit;
        const std::string* cap;
    } attrs[] = {{BOLD, &caps_.bold}, {UNDERLINE, &caps_.smul}, {BLINK, &caps_.blink}, {REVERSE, &caps_.rev}};
    for (const auto& a : attrs)
        if ((want & a.bit) && !(pen_ & a.bit) && !a.cap->empty()) {
            append_sgr(out, *a.cap);
            pen_ |= a.bit;
        }
    Look fg = want & FG_MASK, bg = want & BG_MASK;
    if (fg != (pen_ & FG_MASK) && fg != DEFAULT_FG) {
        append_sgr(out, colour(setaf_memo_[fg], false, fg));
        pen_ = static_cast<Look>((pen_ & ~FG_MASK) | fg);
    }
    if (bg != (pen_ & BG_MASK) && bg != DEFAULT_BG) {
        append_sgr(out, colour(setab_memo_[bg >> BG_SHIFT], true, bg >> BG_SHIFT));
        pen_ = static_cast<Look>((pen_ & ~BG_MASK) | bg);
    }
}

// The pen set so that an erase leaves blanks of look `blank`. In colour a
// pen in the default foreground takes the blank's too: the erased cells then
// hold no default colour at all (a terminal copies the pen's into them).
void TermOutput::make_erasable(Look blank, std::string& out) {
    Look care = CARE_BLANK;
    if (palette_ != Palette::Mono && (!pen_known_ || (pen_ & FG_MASK) == DEFAULT_FG)) care |= FG_MASK;
    set_look(blank, care, out);
}

// --------------------------------------------------------------- motion ---

// The sequence that sets colour `ansi` (a look's number) as the foreground
// or background, as the palette sends it: the terminal's setaf/setab with
// the basic number or the 256-colour entry, or the RGB value itself.
const std::string& TermOutput::colour(Memo& m, bool background, int ansi) const {
    if (!m.done) {
        const TermColour c = terminal_colour(ansi, palette_);
        m.text = c.index >= 0 ? expand_cap(background ? caps_.setab : caps_.setaf, c.index) : rgb_sgr(c.rgb, background);
        m.done = true;
    }
    return m.text;
}

// The cheapest way along row `r` from column `from` to `to`: nothing,
// rewriting a few cells that already show what they should (when the pen
// has their look), cuf1, cuf or hpa. Returns its length, or -1 when there
// is none.
int TermOutput::horizontal_cost(int r, int from, int to, Step& step) const {
    step = Step::None;
    if (from == to) return 0;
    int best = -1;
    auto consider = [&](int cost, Step s) {
        if (cost > 0 && (best < 0 || cost < best)) best = cost, step = s;
    };
    if (from < to) {
        if (to - from == 1) consider(static_cast<int>(caps_.cuf1.size()), Step::Cuf1);
        consider(motion_len(cuf_len_[to - from], caps_.cuf, cuf_shape_, to - from), Step::Cuf);
        // Rewriting costs a byte a cell at least. Only cells that already
        // show what want_ holds are rewritten, so it is right whichever row
        // want_ was last filled for (the cursor's last move in a frame).
        constexpr int MAX_REWRITE = 8;
        if (to - from <= MAX_REWRITE && (best < 0 || to - from < best) && pen_known_) {
            int bytes = 0;
            for (int c = from; c < to && bytes >= 0; ++c) {
                const Cell& w = want_[c];
                bytes = same(shown_[r][c], w) && pen_ == w.look && charset_fits(w.glyph)
                            ? bytes + glyph_len_[w.glyph]
                            : -1;
            }
            consider(bytes, Step::Rewrite);
        }
    }
    consider(motion_len(hpa_len_[to], caps_.hpa, hpa_shape_, to), Step::Hpa);
    return best;
}

void TermOutput::horizontal(int r, int from, int to, Step step, std::string& out) {
    switch (step) {
    case Step::None:
        break;
    case Step::Rewrite:
        for (int c = from; c < to; ++c) {
            const Cell& w = want_[c];
            out.append(glyph_bytes_[w.glyph], glyph_len_[w.glyph]);
            shown_[r][c] = w;
        }
        break;
    case Step::Cuf1:
        out += caps_.cuf1;
        break;
    case Step::Cuf:
        put_motion(caps_.cuf, cuf_shape_, to - from, 0, out);
        break;
    case Step::Hpa:
        put_motion(caps_.hpa, hpa_shape_, to, 0, out);
        break;
    }
}

// Moves the cursor to (r, c) by the shortest of: cup, home, a horizontal
// move on the same row, CR first, line feeds down (cud1), vpa; each of the
// relative ones followed by the cheapest horizontal move.
void TermOutput::move_to(int r, int c, std::string& out) {
    if (cur_row_ == r && cur_col_ == c) return;
    enum class Start { Cup, Home, Here, Cr, Down, CrDown, Vpa, CrVpa };
    Start best = Start::Cup;
    Step best_step = Step::None;
    int best_cost = motion_len(cup_len_[r][c], caps_.cup, cup_shape_, r, c);
    const int down = cur_row_ >= 0 && r > cur_row_ && r - cur_row_ <= 3 ? r - cur_row_ : 0;
    const int cr = static_cast<int>(caps_.cr.size());
    // Every relative start goes on from the cursor's column or from 0.
    Step here_step = Step::None, zero_step = Step::None;
    const int here_cost = cur_col_ >= 0 ? horizontal_cost(r, cur_col_, c, here_step) : -1;
    const int zero_cost = horizontal_cost(r, 0, c, zero_step);
    auto consider = [&](Start start, int prefix, int from) {
        Step step = from == 0 ? zero_step : here_step;
        int h = from == 0 ? zero_cost : here_cost;
        if (h >= 0 && prefix + h < best_cost) best = start, best_step = step, best_cost = prefix + h;
    };
    if (r == 0 && c == 0 && !caps_.home.empty() && static_cast<int>(caps_.home.size()) < best_cost)
        best = Start::Home, best_step = Step::None, best_cost = static_cast<int>(caps_.home.size());
    if (cur_row_ == r && cur_col_ >= 0) consider(Start::Here, 0, cur_col_);
    if (cur_row_ == r && cr > 0) consider(Start::Cr, cr, 0);
    if (down > 0 && !caps_.cud1.empty()) {
        int lf = down * static_cast<int>(caps_.cud1.size());
        if (cur_col_ >= 0) consider(Start::Down, lf, cur_col_);
        if (cr > 0) consider(Start::CrDown, cr + lf, 0);
    }
    if (!caps_.vpa.empty()) {
        int v = motion_len(vpa_len_[r], caps_.vpa, vpa_shape_, r);
        if (cur_col_ >= 0) consider(Start::Vpa, v, cur_col_);
        if (cr > 0) consider(Start::CrVpa, cr + v, 0);
    }
    int from = 0;
    switch (best) {
    case Start::Cup:
        put_motion(caps_.cup, cup_shape_, r, c, out);
        from = c;
        break;
    case Start::Home:
        out += caps_.home;
        break;
    case Start::Here:
        from = cur_col_;
        break;
    case Start::Cr:
        out += caps_.cr;
        break;
    case Start::Down:
    case Start::CrDown:
        if (best == Start::CrDown) out += caps_.cr;
        for (int i = 0; i < down; ++i) out += caps_.cud1;
        from = best == Start::Down ? cur_col_ : 0;
        break;
    case Start::Vpa:
    case Start::CrVpa:
        if (best == Start::CrVpa) out += caps_.cr;
        put_motion(caps_.vpa, vpa_shape_, r, 0, out);
        from = best == Start::Vpa ? cur_col_ : 0;
        break;
    }
    horizontal(r, from, c, best_step, out);
    sgr_open_ = std::string::npos;
    cur_row_ = r;
    cur_col_ = c;
}

// ---------------------------------------------------------------- cells ---

// The line-drawing set switched for glyph code `glyph`, where its bytes
// need the other set.
void TermOutput::use_charset(uint16_t glyph, std::string& out) {
    const CharSet set = glyph_set_[glyph];
    if (set == CharSet::Any) return;
    const Acs want = set == CharSet::Alternate ? Acs::On : Acs::Off;
    if (acs_ == want) return;
    if (want == Acs::On) {
        if (!acs_enabled_) out += caps_.enacs;
        acs_enabled_ = true;
        out += caps_.smacs;
    } else {
        out += caps_.rmacs;
    }
    sgr_open_ = std::string::npos;
    acs_ = want;
}

// Whether glyph code `glyph` shows as it should in the set now in use.
bool TermOutput::charset_fits(uint16_t glyph) const {
    const CharSet set = glyph_set_[glyph];
    return set == CharSet::Any || acs_ == (set == CharSet::Alternate ? Acs::On : Acs::Off);
}

// The normal set, as every frame leaves the terminal.
void TermOutput::charset_off(std::string& out) {
    if (!uses_acs_ || acs_ == Acs::Off) return;
    out += caps_.rmacs;
    sgr_open_ = std::string::npos;
    acs_ = Acs::Off;
}

// Writes the changed cells from column c on that share the first one's
// look; returns the column after them.
int TermOutput::write_run(int r, int c, int end, std::string& out) {
    // Without xenl a glyph in the last column wraps at once, and in the
    // bottom-right corner would scroll the screen: that one cell is left.
    if (caps_.am && !caps_.xenl && r == rows_ - 1 && end == cols_) {
        if (c == end - 1) return end;
        --end;
    }
    const Cell* want = want_;
    Cell* shown = shown_[r];
    move_to(r, c, out);
    set_look(want[c].look, CARE_ALL, out);
    // The glyphs' bytes gather here and go out at once, or before a switch
    // of the character set.
    char run[pc::SCREEN_COLS * sizeof glyph_bytes_[0]];
    size_t n = 0;
    const Look look = pen_;
    for (;;) {
        // The cells of this look that differ from what the terminal shows.
        int stop = c + 1;
        while (stop < end && want[stop].look == look && !same(shown[stop], want[stop])) ++stop;
        for (int k = c; k < stop; ++k) {
            const uint16_t g = want[k].glyph;
            if (glyph_set_[g] != CharSet::Any && !charset_fits(g)) {
                out.append(run, n);
                n = 0;
                use_charset(g, out);
            }
            std::memcpy(run + n, glyph_bytes_[g], sizeof glyph_bytes_[g]);
            n += glyph_len_[g];
        }
        std::copy(want + c, want + stop, shown + c);
        c = stop;
        // A gap of a cell or two that already shows what it should (the
        // space between two words), with more of this look after it: the
        // run goes on over it when rewriting it is the cheapest move there,
        // as the next run's motion would have chosen.
        if (c >= end || want[c].look != look) break;
        int next = c;
        while (next < end && next - c <= 2 && same(shown[next], want[next])) ++next;
        if (next >= end || next - c > 2 || want[next].look != look) break;
        Step step;
        if (horizontal_cost(r, c, next, step) > 2 || step != Step::Rewrite) break;
        for (; c < next; ++c) {
            std::memcpy(run + n, glyph_bytes_[want[c].glyph], sizeof glyph_bytes_[want[c].glyph]);
            n += glyph_len_[want[c].glyph];
            shown[c] = want[c];
        }
    }
    out.append(run, n);
    sgr_open_ = std::string::npos;
    cur_col_ = c;
    if (c >= cols_) {
        if (caps_.am && !caps_.xenl) {
            ++cur_row_;
            cur_col_ = 0;
        } else {
            cur_col_ = caps_.am ? -1 : cols_ - 1;  // a pending wrap: only CR or cup are sure
        }
    }
    return c;
}

void TermOutput::clear_screen(std::string& out) {
    if (!caps_.csr.empty()) {
        out += expand_cap(caps_.csr, 0, rows_ - 1);
        cur_row_ = cur_col_ = -1;
    }
    pen_known_ = false;  // also brings the character set back (sgr0)
    // Cleared to PC blanks where the terminal erases in colour; else to its
    // default colours, which the frame then overwrites.
    if (erasable(base_)) make_erasable(base_, out);
    else set_look(DEFAULT_LOOK, CARE_ALL, out);
    Cell fill{UNKNOWN, 0};
    if (!caps_.clear.empty()) {
        out += caps_.clear;
        sgr_open_ = std::string::npos;
        fill = {SPACE, erase_look()};
        cur_row_ = cur_col_ = 0;
    }
    for (auto& row : shown_)
        for (Cell& cell : row) cell = fill;
    std::fill_n(row_done_, pc::SCREEN_ROWS, false);
    need_clear_ = false;
    paint_outside(out);
}

// ------------------------------------------------------ outside the PC ---

// Whether the cells of a larger terminal outside the viewport need PC blanks
// written to show PC black, as on every terminal: in colour, where an erase
// leaves the terminal's default background (no back_color_erase).
bool TermOutput::paints_outside() const {
    return palette_ != Palette::Mono && !erasable(base_) && (cols_ > view_cols_ || rows_ > view_rows_);
}

// PC blanks over terminal row `r` from column `from` to the edge; `r` may be
// below the PC screen, which the shadow does not hold.
void TermOutput::blank_outside(int r, int from, std::string& out) {
    int end = cols_;
    // Without xenl a glyph in the bottom-right corner would scroll the screen.
    if (caps_.am && !caps_.xenl && r == rows_ - 1) --end;
    if (from >= end) return;
    out += expand_cap(caps_.cup, r, from);
    sgr_open_ = std::string::npos;
    set_look(base_, CARE_ALL, out);
    out.append(static_cast<size_t>(end - from), ' ');
    sgr_open_ = std::string::npos;
    cur_row_ = cur_col_ = -1;  // at the edge: a pending wrap
}

// The whole area outside the viewport in PC black.
void TermOutput::paint_outside(std::string& out) {
    if (!paints_outside()) return;
    for (int r = 0; r < rows_; ++r) blank_outside(r, r < view_rows_ ? view_cols_ : 0, out);
}

// Brings row `r` to `want`: changed cells only, the blanks at its end by
// el and those at its start by el1 where that is shorter.
void TermOutput::row(int r, std::string& out) {
    Cell* shown = shown_[r];
    const Cell* want = want_;
    int first = 0;
    while (first < view_cols_ && same(shown[first], want[first])) ++first;
    if (first == view_cols_) return;

    // Blanks to the end of the row, all of one look, erased by el. An erase
    // runs to the terminal's edge, so a coloured one only when the viewport's
    // row is the whole line.
    int tail = view_cols_;
    const Look tail_look = want[view_cols_ - 1].look & CARE_BLANK;
    if (!caps_.el.empty() && want[view_cols_ - 1].glyph == SPACE && erasable(tail_look) &&
        (cols_ == view_cols_ || (tail_look & BG_MASK) == (base_ & BG_MASK))) {
        int start = view_cols_, changed = 0;
        bool one_look = true;  // every blank in the look of the last write before them
        while (start > first && want[start - 1].glyph == SPACE && (want[start - 1].look & CARE_BLANK) == tail_look) {
            --start;
            if (!same(shown[start], want[start])) ++changed;
        }
        for (int c = start; c < view_cols_ && one_look; ++c)
            one_look = start > 0 && want[c].look == want[start - 1].look;
        // Writing a few blanks may be cheaper, unless they need an SGR.
        if (changed > (one_look ? static_cast<int>(caps_.el.size()) : 0)) tail = start;
    }

    // Blanks from the start of the row, of one look, erased by el1 (which
    // erases the cursor's cell too).
    const Look head_look = want[0].look & CARE_BLANK;
    if (!caps_.el1.empty() && want[0].glyph == SPACE && erasable(head_look)) {
        int head = 0, changed = 0;
        while (head < tail && want[head].glyph == SPACE && (want[head].look & CARE_BLANK) == head_look) {
            if (!same(shown[head], want[head])) ++changed;
            ++head;
        }
        if (head < tail && changed > static_cast<int>(caps_.el1.size()) + 2) {
            move_to(r, head - 1, out);
            make_erasable(want[0].look, out);
            out += caps_.el1;
            sgr_open_ = std::string::npos;
            for (int c = 0; c < head; ++c) shown[c] = {SPACE, erase_look()};
            first = head;
        }
    }

    for (int c = first; c < tail;) {
        if (same(shown[c], want[c])) ++c;
        else c = write_run(r, c, tail, out);
    }

    if (tail < view_cols_) {
        move_to(r, tail, out);
        make_erasable(want[view_cols_ - 1].look, out);
        out += caps_.el;
        sgr_open_ = std::string::npos;
        for (int c = tail; c < view_cols_; ++c) shown[c] = {SPACE, erase_look()};
    }
}

// --------------------------------------------------------------- frames ---

bool TermOutput::scroll(int top, int bottom, int lines) {
    const int height = bottom - top + 1;
    if (need_clear_ || caps_.csr.empty() || caps_.cup.empty()) return false;
    if (top < 0 || bottom >= pc::SCREEN_ROWS || top >= bottom || lines == 0) return false;
    if (lines >= height || -lines >= height) return false;
    if (lines > 0 ? caps_.ind.empty() && caps_.indn.empty() : caps_.ri.empty() && caps_.rin.empty()) return false;
    if (!moved_) {
        for (int r = 0; r < pc::SCREEN_ROWS; ++r) moved_from_[r] = static_cast<int8_t>(r);
        moved_ = true;
    }
    int8_t* m = moved_from_;
    if (lines > 0) {
        for (int r = top; r <= bottom - lines; ++r) m[r] = m[r + lines];
        for (int r = bottom - lines + 1; r <= bottom; ++r) m[r] = -1;
    } else {
        for (int r = bottom; r >= top - lines; --r) m[r] = m[r + lines];
        for (int r = top; r < top - lines; ++r) m[r] = -1;
    }
    return true;
}

// The combined moves as region scrolls. The moves keep the rows' order, so
// the blocks that moved up, done from the top, and those that moved down,
// done from the bottom, never scroll away what another block still needs.
void TermOutput::apply_moves(std::string& out) {
    if (!moved_) return;
    moved_ = false;
    struct Block {
        int first, last, by;  // rows first..last came from `by` rows below (negative: above)
    };
    Block up[pc::SCREEN_ROWS], down[pc::SCREEN_ROWS];
    int ups = 0, downs = 0;
    for (int r = 0; r < pc::SCREEN_ROWS;) {
        int from = moved_from_[r];
        if (from < 0 || from == r) {
            ++r;
            continue;
        }
        int by = from - r, last = r;
        while (last + 1 < pc::SCREEN_ROWS && moved_from_[last + 1] == last + 1 + by) ++last;
        (by > 0 ? up[ups++] : down[downs++]) = {r, last, by};
        r = last + 1;
    }
    for (int i = 0; i < ups; ++i) scroll_in_view(up[i].first, up[i].last + up[i].by, up[i].by, out);
    for (int i = downs - 1; i >= 0; --i) scroll_in_view(down[i].first + down[i].by, down[i].last, down[i].by, out);
}

// Scrolls PC rows top..bottom by `lines` as far as the viewport shows them.
// The part of the region in view scrolls; the rows that would come in from
// outside the view are blank in the shadow and left to the diff.
void TermOutput::scroll_in_view(int top, int bottom, int lines, std::string& out) {
    top = std::max(top, top_) - top_;
    bottom = std::min(bottom, top_ + view_rows_ - 1) - top_;
    if (bottom - top + 1 > std::abs(lines)) scroll_region(top, bottom, lines, out);
}

// Moves the viewport as little as needed to hold the cursor's cell. A move
// up or down scrolls the terminal alike where it can, so only the rows that
// come into view are sent; a sideways move repaints.
void TermOutput::follow_cursor(int cursor_row, int cursor_col, std::string& out) {
    auto follow = [](int origin, int size, int total, int at) {
        at = std::clamp(at, 0, total - 1);
        if (at < origin) origin = at;
        else if (at >= origin + size) origin = at - size + 1;
        return std::clamp(origin, 0, total - size);
    };
    const int top = follow(top_, view_rows_, pc::SCREEN_ROWS, cursor_row);
    const int left = follow(left_, view_cols_, pc::SCREEN_COLS, cursor_col);
    if (top == top_ && left == left_) return;
    const int by = top - top_;
    const bool can_scroll = !caps_.csr.empty() && !caps_.cup.empty() && std::abs(by) < view_rows_ &&
                            !(by > 0 ? caps_.ind.empty() && caps_.indn.empty() : caps_.ri.empty() && caps_.rin.empty());
    top_ = top;
    if (need_clear_ || left != left_ || !can_scroll) {
        left_ = left;
        need_clear_ = true;
        return;
    }
    scroll_region(0, view_rows_ - 1, by, out);
}

// Scrolls rows top..bottom by `lines` (positive: up) with the region set
// to them, and the shadow alike.
bool TermOutput::scroll_region(int top, int bottom, int lines, std::string& out) {
    const bool up = lines > 0;
    const int n = up ? lines : -lines;
    const std::string& one = up ? caps_.ind : caps_.ri;
    const std::string& many = up ? caps_.indn : caps_.rin;
    if (one.empty() && many.empty()) return false;

    // The rows that come in take the pen's background (bce) or the default
    // one: where they can, make them PC blanks, the likeliest thing to stand
    // there; else the frame writes them.
    if (erasable(base_)) make_erasable(base_, out);
    out += expand_cap(caps_.csr, top, bottom);
    out += expand_cap(caps_.cup, up ? bottom : top, 0);
    std::string steps;
    for (int i = 0; i < n && !one.empty(); ++i) steps += one;
    std::string counted = expand_cap(many, n);
    out += steps.empty() || (!counted.empty() && counted.size() < steps.size()) ? counted : steps;
    out += expand_cap(caps_.csr, 0, rows_ - 1);
    sgr_open_ = std::string::npos;
    cur_row_ = cur_col_ = -1;

    std::fill(row_done_ + top, row_done_ + bottom + 1, false);
    const Cell blank{SPACE, erase_look()};
    if (up) {
        for (int r = top; r <= bottom - n; ++r) std::copy_n(shown_[r + n], pc::SCREEN_COLS, shown_[r]);
        for (int r = bottom - n + 1; r <= bottom; ++r) std::fill_n(shown_[r], pc::SCREEN_COLS, blank);
    } else {
        for (int r = bottom; r >= top + n; --r) std::copy_n(shown_[r - n], pc::SCREEN_COLS, shown_[r]);
        for (int r = top; r < top + n; ++r) std::fill_n(shown_[r], pc::SCREEN_COLS, blank);
    }
    // The rows that came in are blank to the terminal's edge, past the
    // viewport too.
    if (paints_outside() && cols_ > view_cols_) {
        const int first = up ? bottom - n + 1 : top;
        for (int r = first; r < first + n; ++r) blank_outside(r, view_cols_, out);
    }
    return true;
}

void TermOutput::frame(const uint8_t* image, bool cursor_visible, int cursor_row, int cursor_col,
                       std::string& out) {
    sgr_open_ = std::string::npos;
    if (rows_ < VIEW_MIN_ROWS || cols_ < VIEW_MIN_COLS) return;
    // The console's scrolls where the terminal showed them, then the
    // viewport to the cursor.
    if (!need_clear_) apply_moves(out);
    moved_ = false;
    follow_cursor(cursor_row, cursor_col, out);
    if (need_clear_) clear_screen(out);
    sgr_open_ = std::string::npos;
    const bool mono = palette_ == Palette::Mono;
    for (int r = 0; r < view_rows_; ++r) {
        const uint8_t* p = image + (r + top_) * pc::SCREEN_COLS * 2;
        // A row the terminal showed at the last frame, unchanged since.
        if (row_done_[r] && std::memcmp(p, image_[r], sizeof image_[r]) == 0) continue;
        std::memcpy(image_[r], p, sizeof image_[r]);
        const uint8_t* cell = p + left_ * 2;
        for (int c = 0; c < view_cols_; ++c, cell += 2) {
            const uint8_t ch = cell[0], attr = cell[1];
            // A full block as a reversed blank.
            want_[c] = {glyphs_[ch], static_cast<Look>(looks_[attr] ^ (solid_[ch] ? REVERSE : 0))};
        }
        // A cell the monochrome adapter shows as nothing is a plain blank.
        if (mono) {
            cell = p + left_ * 2;
            for (int c = 0; c < view_cols_; ++c, cell += 2)
                if ((cell[1] & 0x77) == 0) want_[c] = {SPACE, DEFAULT_LOOK};
        }
        row(r, out);
        row_done_[r] = true;
    }
    charset_off(out);
    // A cursor that cannot be hidden waits where the PC's hidden one is
    // parked, not wherever the drawing stopped.
    if (cursor_visible || caps_.civis.empty()) {
        move_to(std::clamp(cursor_row - top_, 0, view_rows_ - 1), std::clamp(cursor_col - left_, 0, view_cols_ - 1),
                out);
        if (cursor_visible && cursor_shown_ != 1 && !caps_.cnorm.empty()) {
            out += caps_.cnorm;
            cursor_shown_ = 1;
        }
    } else if (cursor_shown_ != 0) {
        out += caps_.civis;
        cursor_shown_ = 0;
    }
}

void TermOutput::notice(std::string_view text, std::string& out) {
    sgr_open_ = std::string::npos;
    pen_known_ = false;
    set_look(DEFAULT_LOOK, CARE_ALL, out);
    charset_off(out);
    out += caps_.clear;
    for (int r = 0; r < rows_ && static_cast<size_t>(r) * cols_ < text.size(); ++r) {
        out += expand_cap(caps_.cup, r, 0);
        out.append(text.substr(static_cast<size_t>(r) * cols_, cols_));
    }
    if (!caps_.civis.empty()) out += caps_.civis;
    forget();
    cursor_shown_ = caps_.civis.empty() ? -1 : 0;
}

// The same forms as expand_plain reads, found once per capability.
TermOutput::PlainShape TermOutput::shape_of(std::string_view cap) {
    PlainShape shape;
    if (cap.empty()) return shape;
    struct Pushed {
        uint8_t param;
        bool incremented;
    } stack[2];
    int depth = 0;
    bool incremented = false;
    for (size_t i = 0; i < cap.size(); ++i) {
        if (cap[i] != '%') {
            ++shape.literal;
            continue;
        }
        if (++i >= cap.size()) return shape;
        const char op = cap[i];
        if (op == '%') {
            ++shape.literal;
        } else if (op == 'i' && !incremented) {  // a second %i is left to the interpreter
            incremented = true;
        } else if (op == 'p' && i + 1 < cap.size() && (cap[i + 1] == '1' || cap[i + 1] == '2') && depth < 2) {
            stack[depth++] = {static_cast<uint8_t>(cap[++i] - '1'), incremented};
        } else if (op == 'd' && depth > 0 && shape.prints < 4) {
            --depth;
            shape.param[shape.prints] = stack[depth].param;
            shape.incremented[shape.prints] = stack[depth].incremented;
            ++shape.prints;
        } else {
            return shape;
        }
    }
    shape.ok = true;
    return shape;
}

int TermOutput::PlainShape::length(int p1, int p2) const {
    int n = literal;
    for (int k = 0; k < prints; ++k) {
        int v = (param[k] == 0 ? p1 : p2) + (incremented[k] ? 1 : 0);
        if (v < 0) return -1;
        do ++n, v /= 10;
        while (v > 0);
    }
    return n;
}

void TermOutput::put_motion(const std::string& cap, const PlainShape& shape, int p1, int p2, std::string& out) const {
    const size_t at = out.size();
    if (shape.ok && expand_plain_cap(cap, p1, p2, out)) return;
    out.resize(at);
    out += expand_cap(cap, p1, p2);
}

}  // namespace term
