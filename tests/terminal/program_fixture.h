// The real programs in a pseudo-terminal, for the terminal tests: a copy of
// lumeda, or carvolt with mkmenu's sample menus, in a scratch directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_files.h"
#include "vt_session.h"

namespace progfix {

namespace fs = std::filesystem;
using testfiles::read_file;
using testfiles::write_file;

inline const std::string STATPGDN =
    " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit ";
inline const std::string STATDFLT =
    " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit ";
inline const std::string PROMPT =
    " LUMEDA.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit ";

// UTF-8 text as one code point per cell.
inline std::u32string cells_of(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

// The shipped document's source, one string per line (0: the title).
inline std::vector<std::string> shipped_lines() {
    std::vector<std::string> lines;
    std::ifstream in(LUMEDA_DOC);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

// The viewer's PC screen for the page from document line `top`: 25 rows
// of 80 cells, title on row 1, the page on rows 2 to 24, the status and the
// parked cursor's block on row 25.
inline std::vector<std::u32string> viewer_screen(const std::vector<std::string>& doc, int top,
                                                 const std::string& status) {
    std::vector<std::u32string> rows(25);
    auto fit = [](std::u32string s) {
        s.resize(80, U' ');
        return s;
    };
    rows[0] = fit(cells_of(doc[0]));
    rows[0][79] = U' ';
    for (int r = 2; r <= 24; ++r) {
        size_t line = static_cast<size_t>(top + r - 2);
        rows[r - 1] = fit(line < doc.size() ? cells_of(doc[line]) : U"");
    }
    rows[24] = fit(cells_of(status));
    rows[24][79] = U'\u2588';
    return rows;
}

// True when the terminal shows `screen` through a viewport whose top-left
// cell is the PC's (left + 1, top + 1), and nothing beyond the PC screen.
inline bool shows_through(const vt::Session& s, const std::vector<std::u32string>& screen, int top, int left) {
    for (int row = 1; row <= s.rows(); ++row)
        for (int col = 1; col <= s.cols(); ++col) {
            int pc_row = row + top, pc_col = col + left;
            char32_t want = pc_row <= 25 && pc_col <= 80 ? screen[pc_row - 1][pc_col - 1] : U' ';
            char32_t got = s.cell(col, row).ch;
            if (got != want && !(want == U' ' && got == 0)) return false;
        }
    return true;
}

// A scratch directory, removed at the end.
class Scratch : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/terminal_programs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = fs::canonical(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A copy of lumeda in the directory.
    fs::path viewer() {
        fs::path exe = dir / "lumeda";
        fs::copy_file(LUMEDA_EXE, exe);
        return exe;
    }
    // carvolt's sample menus in the directory.
    void menus() {
        for (const char* args : {"old SALES.EXE", "new ZK.EXE"}) ASSERT_EQ(testfiles::run_mkmenu(dir, args), 0) << args;
    }
    vt::Options options(const std::string& program, int rows = 25, int cols = 80) {
        vt::Options o;
        o.program = program;
        o.cwd = dir.string();
        o.rows = rows;
        o.cols = cols;
        return o;
    }
};

}  // namespace progfix
