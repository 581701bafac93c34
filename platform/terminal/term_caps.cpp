// What the terminal can do: its capabilities from terminfo or the built-in
// xterm set, the expansion of parameterised strings, the palette they allow.
#include "term_caps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "terminfo.h"

namespace term {

namespace {

// Capabilities are gathered into one TermCaps record, and its strings are turned into bytes to
// send. terminal_caps tries load_terminfo first and falls back to builtin_xterm_caps for the known
// families; palette_for then picks the colours from the filled record. Strings stay parameterised
// until use: expand_plain handles simple cursor motions quickly, while conditional strings such as
// the built-in setaf go to terminfo_expand through expand_cap. plain_cap_length runs the same
// expand_plain with a counter, so a length and the bytes later written agree.
bool usable(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

}  // namespace

void append_cap(std::string& out, const char* cap) {
    if (!usable(cap)) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            // An unclosed "$<" is no padding and is copied as text.
            if (close) {
                // Stops on the '>', which the loop's own increment then skips: "ab$<5>c" appends
                // "abc".
                p = close;
                continue;
            }
        }
        out.push_back(*p);
    }
}

namespace {

// The first '-'-separated part of a terminal type's name.
std::string_view family_of(std::string_view term) { return term.substr(0, term.find('-')); }

}  // namespace

bool xterm_family(std::string_view term) {
    static constexpr std::string_view FAMILIES[] = {"xterm", "foot",  "ghostty", "alacritty", "wezterm",
                                                    "vte",   "gnome", "konsole", "kitty"};
    // The whole first part must match: "xterm-256color" gives "xterm" and is found, while "xterms"
    // is not.
    const std::string_view family = family_of(term);
    return std::find(std::begin(FAMILIES), std::end(FAMILIES), family) != std::end(FAMILIES);
}

const char* suggested_term(std::string_view term) {
    const std::string_view family = family_of(term);
    return family == "screen" || family == "tmux" ? "screen-256color" : "xterm-256color";
}

TermCaps builtin_xterm_caps() {
    // (Some one-byte strings are assigned as characters: GCC 12's optimiser
    // warns falsely of an overlapping copy for those literals.)
    TermCaps c;
    // %i makes the zero-based parameters one-based: row 0, column 0 gives "\x1B[1;1H".
    c.cup = "\x1B[%i%p1%d;%p2%dH";
    c.hpa = "\x1B[%i%p1%dG";
    c.vpa = "\x1B[%i%p1%dd";
    c.cr = "\r";
    c.cud1.assign(1, '\n');
    c.cuf = "\x1B[%p1%dC";
    c.cuf1 = "\x1B[C";
    c.home = "\x1B[H";
    c.el = "\x1B[K";
    c.el1 = "\x1B[1K";
    c.clear = "\x1B[H\x1B[2J";
    c.csr = "\x1B[%i%p1%d;%p2%dr";
    c.ind.assign(1, '\n');
    c.ri = "\x1BM";
    c.indn = "\x1B[%p1%dS";
    c.rin = "\x1B[%p1%dT";
    // Holds the rmacs string too, so resetting attributes also leaves the line-drawing set.
    c.sgr0 = "\x1B(B\x1B[m";
    c.bold = "\x1B[1m";
    c.smul = "\x1B[4m";
    c.blink = "\x1B[5m";
    c.rev = "\x1B[7m";
    // Three ranges: 3 gives "33", 12 gives "94" (12 - 8 after a 9), and 200 gives "38;5;200".
    c.setaf = "\x1B[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.setab = "\x1B[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.op = "\x1B[39;49m";
    c.civis = "\x1B[?25l";
    c.cnorm = "\x1B[?25h";
    // Each character is paired with itself. There is no '0' pair, so a full block drawn through
    // this set becomes the checkerboard 'a'.
    c.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    c.smacs = "\x1B(0";
    c.rmacs = "\x1B(B";
    c.smcup = "\x1B[?1049h";
    c.rmcup = "\x1B[?1049l";
    c.bel.assign(1, '\a');
    c.bce = false;
    c.am = true;
    c.xenl = true;
    c.colors = 256;
    c.entry_rows = 24;
    c.entry_cols = 80;
    return c;
}

bool terminal_caps(const char* term, TermCaps& caps) {
    // A failed load returns before writing to `caps`, so when this function returns false the
    // caller's record is unchanged.
    if (load_terminfo(term, caps)) return true;
    if (!xterm_family(term)) return false;
    caps = builtin_xterm_caps();
    return true;
}

Palette palette_for(const TermCaps& caps, bool no_color, bool direct_colour) {
    // Tested first, so `no_color` or a missing setaf or setab wins even over an entry that claims
    // 24-bit colour.
    if (no_color || caps.setaf.empty() || caps.setab.empty() || caps.colors < 8) return Palette::Mono;
    if (caps.rgb || direct_colour) return Palette::Direct;
    if (caps.colors >= 256) return Palette::Colors256;
    if (caps.colors >= 16) return Palette::Colors16;
    return Palette::Colors8;
}

bool colorterm_direct(std::string_view colorterm, std::string_view term) {
    if (colorterm != "truecolor" && colorterm != "24bit") return false;
    // Cuts at '.' as well as '-', unlike family_of, so "screen.xterm-256color" is also recognised
    // as screen.
    return term.substr(0, term.find_first_of("-.")) != "screen";
}

namespace {

// A size from the environment (LINES, COLUMNS), which overrides the entry's
// for a terminal that reports none; 0 when unset or not a number.
int env_size(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    // Trailing text ("80x") is rejected, and the upper bound keeps the cast to int lossless, even
    // when strtol saturates on overflow.
    return *end == '\0' && n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

}  // namespace

namespace {

// The common parameter forms ("\x1B[%i%p1%d;%p2%dH": pushes, %i, %d and
// literal text) expanded directly; false for anything else (the general
// interpreter's, terminfo_expand).
template <typename Out>
bool expand_plain(std::string_view cap, int p1, int p2, Out& out) {
    int stack[2], depth = 0;
    for (size_t i = 0; i < cap.size(); ++i) {
        if (cap[i] != '%') {
            out += cap[i];
            continue;
        }
        if (++i >= cap.size()) return false;
        char op = cap[i];
        if (op == '%') {
            out += '%';
        } else if (op == 'i') {
            // Affects later pushes only; a value already on the stack keeps its old number.
            ++p1, ++p2;
        } else if (op == 'p' && i + 1 < cap.size() && (cap[i + 1] == '1' || cap[i + 1] == '2') && depth < 2) {
            stack[depth++] = cap[++i] == '1' ? p1 : p2;
        } else if (op == 'd' && depth > 0) {
            char digits[12];
            int v = stack[--depth], n = 0;
            // Digits are produced for non-negative values only; `out` may already hold part of the
            // text here.
            if (v < 0) return false;
            // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1.
            // The do loop runs once for 0, which prints "0".
            do digits[n++] = static_cast<char>('0' + v % 10), v /= 10;
            while (v > 0);
            while (n > 0) out += digits[--n];
        } else {
            return false;
        }
    }
    return true;
}

// Counts what expand_plain writes.
struct Counter {
    int n = 0;
    // Offers the one operation expand_plain needs of a string, so the template can count without
    // storing.
    Counter& operator+=(char) {
        ++n;
        return *this;
    }
};

}  // namespace

int plain_cap_length(std::string_view cap, int p1, int p2) {
    Counter count;
    // Padding is refused because expand_plain would count it as text. For the built-in cup at 9,
    // 79 the result is 8: "\x1B[10;80H".
    if (cap.empty() || cap.find("$<") != std::string_view::npos || !expand_plain(cap, p1, p2, count)) return -1;
    return count.n;
}

// Does not look for padding: "$<5>" would be copied as text, so `cap` must already be stripped, as
// load_terminfo does.
bool expand_plain_cap(std::string_view cap, int p1, int p2, std::string& out) { return expand_plain(cap, p1, p2, out); }

std::string expand_cap(const std::string& cap, int p1, int p2) {
    std::string s;
    if (cap.empty()) return s;
    if (cap.find("$<") == std::string::npos && expand_plain(std::string_view(cap), p1, p2, s)) return s;
    const int params[2] = {p1, p2};
    // Drops whatever expand_plain wrote before it gave up.
    s.clear();
    append_cap(s, terminfo_expand(cap, params, 2).c_str());
    return s;
}

bool load_terminfo(const char* term, TermCaps& c) {
    TerminfoEntry e;
    if (!e.load(term)) return false;
    // A generic type ("unknown", "dialup") or a hardcopy terminal names no
    // terminal that can show a screen.
    if (e.flag(ti::GN) || e.flag(ti::HC)) return false;
    static constexpr struct {
        std::string TermCaps::*cap;
        int index;
    } STRINGS[] = {
        {&TermCaps::cup, ti::CUP},     {&TermCaps::hpa, ti::HPA},     {&TermCaps::vpa, ti::VPA},
        {&TermCaps::cr, ti::CR},       {&TermCaps::cud1, ti::CUD1},   {&TermCaps::cuf, ti::CUF},
        {&TermCaps::cuf1, ti::CUF1},   {&TermCaps::home, ti::HOME},   {&TermCaps::el, ti::EL},
        {&TermCaps::el1, ti::EL1},     {&TermCaps::clear, ti::CLEAR}, {&TermCaps::csr, ti::CSR},
        {&TermCaps::ind, ti::IND},     {&TermCaps::ri, ti::RI},       {&TermCaps::indn, ti::INDN},
        {&TermCaps::rin, ti::RIN},     {&TermCaps::sgr0, ti::SGR0},   {&TermCaps::bold, ti::BOLD},
        {&TermCaps::smul, ti::SMUL},   {&TermCaps::blink, ti::BLINK}, {&TermCaps::rev, ti::REV},
        {&TermCaps::setaf, ti::SETAF}, {&TermCaps::setab, ti::SETAB}, {&TermCaps::op, ti::OP},
        {&TermCaps::civis, ti::CIVIS}, {&TermCaps::cnorm, ti::CNORM}, {&TermCaps::smacs, ti::SMACS},
        {&TermCaps::rmacs, ti::RMACS}, {&TermCaps::enacs, ti::ENACS}, {&TermCaps::smcup, ti::SMCUP},
        {&TermCaps::rmcup, ti::RMCUP}, {&TermCaps::bel, ti::BEL},
    };
    for (const auto& s : STRINGS) {
        // append_cap only appends, so a string left from an earlier load is cleared first; an
        // absent capability ends up empty.
        std::string& cap = c.*s.cap;
        cap.clear();
        append_cap(cap, e.string(s.index));
    }
    // The line-drawing pairs as they are: "$<" there is no padding.
    const char* acsc = e.string(ti::ACSC);
    c.acsc = acsc ? acsc : "";
    c.bce = e.flag(ti::BCE);
    c.am = e.flag(ti::AM);
    c.xenl = e.flag(ti::XENL);
    // A missing or negative count becomes 0, which palette_for treats as monochrome.
    c.colors = std::max(0, e.number(ti::COLORS).value_or(0));
    c.rgb = e.extended_flag("RGB") || e.extended_flag("Tc");
    const int lines = env_size("LINES"), columns = env_size("COLUMNS");
    // Rows and columns are settled separately: LINES alone overrides the rows and leaves the
    // entry's columns.
    c.entry_rows = lines > 0 ? lines : std::max(0, e.number(ti::LINES).value_or(0));
    c.entry_cols = columns > 0 ? columns : std::max(0, e.number(ti::COLS).value_or(0));
    return true;
}

}  // namespace term
