// What the terminal can do: the capabilities the display uses, from the
// terminal's terminfo entry or the built-in set of the xterm family, the
// expansion of their parameterised strings, and the palette they allow. One
// table (load_terminfo) names every capability read; the renderer
// (term_output.h) and the display ask these.
#pragma once

#include <string>
#include <string_view>

#include "term_style.h"

namespace term {

// The capabilities the optimiser uses: terminfo strings with padding left
// out, empty when the terminal lacks one. Parameterised ones stay in
// terminfo form and are expanded by `expand_cap`.
struct TermCaps {
    std::string cup, hpa, vpa, cr, cud1, cuf, cuf1, home;
    std::string el, el1, clear, csr, ind, ri, indn, rin;
    std::string sgr0, bold, smul, blink, rev, setaf, setab, op;
    std::string civis, cnorm;
    std::string acsc, smacs, rmacs, enacs;  // the line-drawing set
    std::string smcup, rmcup, bel;  // used by the backend, not the optimiser
    bool bce = false;   // erasing fills with the current background
    bool am = true;     // writing the last column wraps
    bool xenl = true;   // ... only when the next glyph comes
    int colors = 0;
    bool rgb = false;   // 24-bit colour (terminfo's extended RGB or Tc flag)
    int entry_rows = 0, entry_cols = 0;  // the entry's size, for a terminal that reports none
};

// Reads the terminfo entry of terminal type `term` into `caps`; false when
// there is none, or it is a generic or hardcopy type. LINES and COLUMNS, when
// set, stand for the entry's size.
bool load_terminfo(const char* term, TermCaps& caps);

// Whether terminal type `term` names an xterm-compatible family (xterm,
// foot, ghostty, alacritty, wezterm, vte, gnome, konsole, kitty: its first
// '-'-separated part), which runs on `builtin_xterm_caps` when terminfo has
// no entry for it.
bool xterm_family(std::string_view term);
// Capabilities every terminal of those families has (xterm's, 256 colours),
// written here rather than read from a file. No back_color_erase: not every
// family erases in the pen's colour, and blanks written are always right.
TermCaps builtin_xterm_caps();
// The capabilities of terminal type `term`: its terminfo entry, else the
// built-in ones when it is of the xterm family; false for neither.
bool terminal_caps(const char* term, TermCaps& caps);
// The terminal type to suggest when `term` has no entry and is of no
// family above: one that runs anywhere (xterm-256color, with its built-in
// capabilities at worst), or screen-256color for names of the terminal
// multiplexers, whose own entries come with the terminfo database.
const char* suggested_term(std::string_view term);

// Appends terminfo string `cap`, "$<...>" padding left out.
void append_cap(std::string& out, const char* cap);
// A parameterised capability expanded, padding left out.
std::string expand_cap(const std::string& cap, int p1, int p2 = 0);
// Appends the expansion of `cap` to `out` when it has only the common
// parameter forms (pushes, %i, %d); false (and `out` partly written) else.
bool expand_plain_cap(std::string_view cap, int p1, int p2, std::string& out);
// The length of that expansion when the capability has only the common
// parameter forms (pushes, %i, %d), found without expanding; else -1.
int plain_cap_length(std::string_view cap, int p1, int p2 = 0);

// The palette the capabilities and the environment allow: Mono when
// `no_color` is true or the terminal lacks 8 colours set through setaf/setab;
// else Direct when the entry says 24-bit colour or `direct_colour` (the
// environment's COLORTERM) does, then by the number of colours.
Palette palette_for(const TermCaps& caps, bool no_color, bool direct_colour = false);
// Whether COLORTERM's value `colorterm` says terminal type `term` shows
// 24-bit colour: "truecolor" or "24bit", except under GNU screen's own types
// (screen, screen-256color, screen.xterm-256color, ...), where it is the
// outer terminal's word and screen drops such colours on the way.
bool colorterm_direct(std::string_view colorterm, std::string_view term);

}  // namespace term
