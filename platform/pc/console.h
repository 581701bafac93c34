// The console unit: text output, windows and line input on the screen image.
//
// A window is an inclusive rectangle of screen cells (columns 1..80, rows
// 1..25). The cursor is the BIOS cursor of page 0; the console addresses it
// relative to the window, from (1, 1) at the window's top-left cell. Every
// write, clear, insert and delete uses the current text attribute.
//
// Text output acts on four control bytes: bell (7) beeps, backspace (8)
// moves one cell left within the row, line feed (10) moves one row down and
// carriage return (13) to the window's left column. Every other byte is a
// glyph written at the cursor. The cursor wraps at the window's right edge;
// moving below the window's bottom row scrolls the window up one row.
#pragma once

#include <cstdint>
#include <string_view>

#include "shortstr.h"

namespace pc {

// Opens a window by its inclusive corners; the cursor goes to its top-left.
// Corners outside the screen or crossed are ignored.
void window(int left, int top, int right, int bottom);
void window_corners(int& left, int& top, int& right, int& bottom);

void clear_window();             // blanks in the attribute, cursor to (1, 1)
void goto_xy(int col, int row);  // window-relative; ignored outside the window
int where_x();                   // window-relative column of the cursor
int where_y();                   // window-relative row of the cursor

uint8_t text_attr();
void set_text_attr(uint8_t attr);

void write_char(uint8_t c);
void write_text(std::string_view text);
template <int N>
void write_text(const ShortString<N>& text) {
    write_text(text.view());
}
void write_line_end();  // CR LF: column 1 of the next row (scrolling at the bottom)

void insert_line();  // blank row at the cursor row; rows below move down
void delete_line();  // cursor row removed; rows below move up, blank row at the bottom

// Line input with echo. Typed characters are echoed at the cursor;
// backspace removes the last one; Enter ends the input with a line end.
// At most `capacity` characters are kept. Ctrl-C is the break: "^C" and a
// line end are echoed and the break is reported to the break handler; if
// that returns, the input starts over.
int read_line(uint8_t* buffer, int capacity);
template <int N>
void read_line(ShortString<N>& text) {
    text.len = static_cast<uint8_t>(read_line(text.ch, N));
}

// Puts the console in its power-on state: whole-screen window, attribute 7.
void console_reset();

// Who hears the break that line input reports: the machine, which decides
// what it means (machine.h). None: the break is echoed only.
using BreakHandler = void (*)();
void set_break_handler(BreakHandler handler);

}  // namespace pc
