/*
 * Turns the PC image's pairs of character and attribute bytes into console cells. The display's
 * repaint and the text left behind after the program ends share the same per-cell conversions, so
 * both look alike. Nothing is remembered here: the caller keeps the cells last drawn and must
 * update them after drawing a span, or the next comparison reports it again.
 */
#include "wincon_cells.h"

#include "pc/cp437.h"
#include "pc/look.h"

namespace wincon {

uint16_t console_attribute(uint8_t attr, uint8_t mode) {
    if (mode != 7) return attr & 0x7F;
    // The console has no blink; its reverse video is black on grey.
    const pc::MonoLook mono = pc::mono_look(attr);
    if (!mono.shown) return 0x00;
    if (mono.reverse) return 0x70;
    uint16_t fg = mono.bright ? 0x0F : 0x07;
    // Added to the brightness, not replacing it: bright and underlined gives 0x800F.
    if (mono.underline) fg |= 0x8000;  // COMMON_LVB_UNDERSCORE
    return fg;
}

wchar_t console_glyph(uint8_t ch) {
    return ch == 0 ? L' ' : static_cast<wchar_t>(CP437_UNICODE[ch]);
}

void image_cells(const uint8_t* image, uint8_t mode, Cell* out) {
    for (int i = 0; i < CELLS; ++i)
        out[i] = Cell{console_glyph(image[2 * i]), console_attribute(image[2 * i + 1], mode)};
}

std::vector<Span> changed_spans(const Cell* shown, const Cell* now) {
    std::vector<Span> spans;
    for (int row = 0; row < pc::SCREEN_ROWS; ++row) {
        const Cell* a = shown + row * pc::SCREEN_COLS;
        const Cell* b = now + row * pc::SCREEN_COLS;
        int left = 0, right = pc::SCREEN_COLS - 1;
        while (left < pc::SCREEN_COLS && a[left] == b[left]) ++left;
        // Past this test some cell differs, so the scan from the right stops at `left` at the
        // latest. Changes in columns 3 and 10 give one span, 3..10.
        if (left == pc::SCREEN_COLS) continue;
        while (a[right] == b[right]) --right;
        spans.push_back(Span{row, left, right});
    }
    return spans;
}

int cursor_percent(uint8_t start, uint8_t end) {
    // Shape 6..7 covers two of eight lines: 25 percent.
    int s = start & 0x07, e = end & 0x07;
    int lines = e >= s ? e - s + 1 : 8;  // a wrapped shape fills the cell
    int percent = lines * 100 / 8;
    return percent < 1 ? 1 : percent > 100 ? 100 : percent;
}

std::vector<std::vector<Cell>> visible_rows(const uint8_t* image, uint8_t mode) {
    auto shows = [&](int row, int col) {
        const uint8_t* cell = image + (row * pc::SCREEN_COLS + col) * 2;
        uint16_t attr = console_attribute(cell[1], mode);
        // A blank still shows through a background or an underline.
        return !(pc::blank_glyph(cell[0]) && (attr & 0xF0) == 0 && !(attr & 0x8000));
    };
    std::vector<std::vector<Cell>> rows;
    int last_row = -1;
    for (int row = 0; row < pc::SCREEN_ROWS; ++row)
        for (int col = 0; col < pc::SCREEN_COLS; ++col)
            if (shows(row, col)) last_row = row;
    // Blank rows in between stay as empty rows, keeping the vertical layout.
    for (int row = 0; row <= last_row; ++row) {
        int end = pc::SCREEN_COLS;
        while (end > 0 && !shows(row, end - 1)) --end;
        std::vector<Cell> cells;
        for (int col = 0; col < end; ++col) {
            const uint8_t* cell = image + (row * pc::SCREEN_COLS + col) * 2;
            cells.push_back(Cell{console_glyph(cell[0]), console_attribute(cell[1], mode)});
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace wincon
