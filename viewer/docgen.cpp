// Build tool: turns the shipped document (UTF-8 text, one line per line, the
// first line the title bar) into the record's initialiser, and refuses a
// document of the wrong shape.
//
//   docgen DOCUMENT.txt OUTPUT.h
//
// Shape: a title of exactly 77 characters; every line at most 79 characters
// of code page 437; the document lines a whole number of 23-line pages, 23 to
// 276 of them; no byte that the console acts on (bell, backspace, LF, CR) or
// that ends a loaded text (Ctrl-Z), and no NUL, so that a dump and a load give
// the document back.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr int TITLEWIDTH = 77;
constexpr int LINEWIDTH = 79;
constexpr int PAGE = 23;
constexpr int MAXLINES = 276;

bool fail(const std::string& where, int line, const std::string& what) {
    std::cerr << where << ":" << line << ": " << what << "\n";
    return false;
}

// Decodes one UTF-8 line into code page 437 bytes.
bool to_cp437(const std::string& in, std::string& out, const std::string& where, int line) {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0) return fail(where, line, "invalid UTF-8");
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= in.size()) return fail(where, line, "invalid UTF-8");
            cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        }
        i += extra + 1;
        int byte = -1;
        if (cp >= 0x20 && cp < 0x7F)
            byte = static_cast<int>(cp);
        else
            for (int b = 1; b < 256; ++b)
                if (CP437_UNICODE[b] == cp) {
                    byte = b;
                    break;
                }
        if (byte < 0) return fail(where, line, "character outside code page 437");
        if (byte == 7 || byte == 8 || byte == 10 || byte == 13 || byte == 26)
            return fail(where, line, "control character in the document");
        out.push_back(static_cast<char>(byte));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: docgen DOCUMENT.txt OUTPUT.h\n";
        return 2;
    }
    std::string where = argv[1];
    std::ifstream in(where, std::ios::binary);
    if (!in) {
        std::cerr << where << ": cannot open\n";
        return 1;
    }
    std::vector<std::string> lines;
    std::string raw;
    bool ok = true;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line;
        if (!to_cp437(raw, line, where, number)) {
            ok = false;
            continue;
        }
        int width = number == 1 ? TITLEWIDTH : LINEWIDTH;
        if (number == 1 ? static_cast<int>(line.size()) != width : static_cast<int>(line.size()) > width)
            ok = fail(where, number,
                      (number == 1 ? "title must be exactly " : "line longer than ") + std::to_string(width) +
                          " characters (" + std::to_string(line.size()) + ")");
        lines.push_back(line);
    }
    int doclines = static_cast<int>(lines.size()) - 1;
    if (doclines < PAGE || doclines > MAXLINES || doclines % PAGE != 0)
        ok = fail(where, number,
                  std::to_string(doclines) + " document lines: need a multiple of 23 from 23 to 276");
    if (!ok) return 1;

    std::ostringstream out;
    out << "// Generated from " << where << " by docgen; do not edit.\n#pragma once\n\n";
    out << "#define DOCLASTLINE " << doclines << "\n\n#define DOCTEXT \\\n";
    for (const std::string& line : lines) {
        out << "    DOCLINE(\"";
        for (unsigned char c : line) {
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?')
                out << c;
            else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\%03o", c);
                out << esc;
            }
        }
        out << "\", " << line.size() << "), \\\n";
    }
    out << "\n";
    std::ofstream o(argv[2], std::ios::binary);
    o << out.str();
    return o ? 0 : 1;
}
