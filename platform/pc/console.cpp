#include "console.h"

#include <cstring>

#include "backend.h"
#include "keyboard.h"
#include "video.h"

namespace pc {

namespace {

// The open window, in screen coordinates from 1, and the text attribute.
struct ConsoleState {
    int left = 1, top = 1, right = SCREEN_COLS, bottom = SCREEN_ROWS;
    uint8_t attr = 0x07;
} con;

BreakHandler break_handler = nullptr;

uint8_t* cell(int col, int row) {  // both from 1
    return video_memory() + (row - 1) * SCREEN_COLS * 2 + (col - 1) * 2;
}

int cursor_col() { return video_state().cursor_col + 1; }  // screen, from 1
int cursor_row() { return video_state().cursor_row + 1; }
void set_cursor(int col, int row) {
    bios_set_cursor_pos(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

void blank_row(int row) {
    uint8_t* p = cell(con.left, row);
    for (int c = con.left; c <= con.right; ++c, p += 2) {
        p[0] = ' ';
        p[1] = con.attr;
    }
}

void copy_row(int from, int to) {
    std::memmove(cell(con.left, to), cell(con.left, from), static_cast<size_t>(con.right - con.left + 1) * 2);
}

void notify_scroll(int first, int last, int lines) {
    if (Backend* b = backend()) b->scrolled(first - 1, last - 1, con.left - 1, con.right - 1, lines);
}

// Rows first..last of the window move up one; a blank row enters at last.
void rows_up(int first, int last) {
    for (int r = first; r < last; ++r) copy_row(r + 1, r);
    blank_row(last);
    if (first < last) notify_scroll(first, last, 1);
}

// Rows first..last move down one; a blank row enters at first.
void rows_down(int first, int last) {
    for (int r = last; r > first; --r) copy_row(r - 1, r);
    blank_row(first);
    if (first < last) notify_scroll(first, last, -1);
}

// Moves the cursor down one row, scrolling the window at its bottom.
void next_row() {
    int row = cursor_row() + 1;
    if (row > con.bottom) {
        rows_up(con.top, con.bottom);
        row = con.bottom;
    }
    set_cursor(cursor_col(), row);
}

// The BIOS cursor may stand outside the window (another window was open or
// the BIOS moved it); output starts from the nearest cell inside.
void clamp_cursor_into_window() {
    int col = cursor_col(), row = cursor_row();
    if (col < con.left) col = con.left;
    if (col > con.right) col = con.right;
    if (row < con.top) row = con.top;
    if (row > con.bottom) row = con.bottom;
    set_cursor(col, row);
}

}  // namespace

void console_reset() {
    con = ConsoleState{};
    set_cursor(1, 1);
}

void set_break_handler(BreakHandler handler) { break_handler = handler; }

void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > SCREEN_COLS || bottom > SCREEN_ROWS || left > right || top > bottom) return;
    con.left = left;
    con.top = top;
    con.right = right;
    con.bottom = bottom;
    set_cursor(left, top);
}

void window_corners(int& left, int& top, int& right, int& bottom) {
    left = con.left;
    top = con.top;
    right = con.right;
    bottom = con.bottom;
}

void clear_window() {
    for (int r = con.top; r <= con.bottom; ++r) blank_row(r);
    set_cursor(con.left, con.top);
}

void goto_xy(int col, int row) {
    if (col < 1 || row < 1 || col > con.right - con.left + 1 || row > con.bottom - con.top + 1) return;
    set_cursor(con.left + col - 1, con.top + row - 1);
}

int where_x() { return cursor_col() - con.left + 1; }
int where_y() { return cursor_row() - con.top + 1; }

uint8_t text_attr() { return con.attr; }
void set_text_attr(uint8_t attr) { con.attr = attr; }

void write_char(uint8_t c) {
    clamp_cursor_into_window();
    switch (c) {
    case 7:
        if (Backend* b = backend()) b->bell();
        return;
    case 8:
        if (cursor_col() > con.left) set_cursor(cursor_col() - 1, cursor_row());
        return;
    case 10:
        next_row();
        return;
    case 13:
        set_cursor(con.left, cursor_row());
        return;
    default:
        break;
    }
    uint8_t* p = cell(cursor_col(), cursor_row());
    p[0] = c;
    p[1] = con.attr;
    int col = cursor_col() + 1;
    if (col > con.right) {
        set_cursor(con.left, cursor_row());
        next_row();
    } else {
        set_cursor(col, cursor_row());
    }
}

// As write_char for each character, with the printable ones of a row
// written as one run.
void write_text(std::string_view text) {
    auto control = [](uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; };
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (control(c)) {
            write_char(c);
            ++i;
            continue;
        }
        clamp_cursor_into_window();
        const int row = cursor_row();
        int col = cursor_col();
        uint8_t* p = cell(col, row);
        for (; i < text.size() && col <= con.right && !control(static_cast<uint8_t>(text[i])); ++i, ++col, p += 2) {
            p[0] = static_cast<uint8_t>(text[i]);
            p[1] = con.attr;
        }
        if (col > con.right) {
            set_cursor(con.left, row);
            next_row();
        } else {
            set_cursor(col, row);
        }
    }
}

void write_line_end() {
    write_char(13);
    write_char(10);
}

void insert_line() {
    clamp_cursor_into_window();
    rows_down(cursor_row(), con.bottom);
}

void delete_line() {
    clamp_cursor_into_window();
    rows_up(cursor_row(), con.bottom);
}

int read_line(uint8_t* buffer, int capacity) {
    // Up to 127 characters can be typed, as the PC's line input allows;
    // the caller keeps the first `capacity` of them.
    constexpr int TYPED_MAX = 127;
    uint8_t typed[TYPED_MAX];
    int n = 0;
    for (;;) {
        uint8_t c = read_key();
        if (c == 0) {  // extended key: no editing function here
            read_key();
            continue;
        }
        if (c == 13) break;
        if (c == 3) {  // Ctrl-C: echoed as DOS does, then the break is reported
            write_text("^C");
            write_line_end();
            if (break_handler) break_handler();
            n = 0;
            continue;
        }
        if (c == 8) {
            if (n > 0) {
                --n;
                write_text("\b \b");
            }
            continue;
        }
        if (c < 32 || n == TYPED_MAX) continue;
        typed[n++] = c;
        write_char(c);
    }
    write_line_end();
    int kept = n < capacity ? n : capacity;
    std::memcpy(buffer, typed, static_cast<size_t>(kept));
    return kept;
}

}  // namespace pc
