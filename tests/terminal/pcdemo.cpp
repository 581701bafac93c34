// pcdemo: a small program on the emulated PC for the terminal tests.
//
// It fills the screen with what the terminal backend has to show (colours,
// bright and blinking attributes, every attribute byte, all 256 glyphs, a
// window that wraps and scrolls, the bottom-right cell), then reads keys and
// logs each one's codes ("61" for an ordinary key, "00 3B" for an extended
// one) until Esc, and ends with exit code 0.
//
// Before each key wait it writes its screen image to the file named by
// PCDEMO_DUMP, if set: the 4000-byte image, then the video mode, cursor row,
// cursor column, cursor start and end line (4005 bytes). The file is
// replaced whole, so a reader never sees half of it.
//
// A few upper-case keys act as well as being logged: H hides the cursor,
// S shows it, B rings the bell, E stops with the fatal report
// "Runtime error 005 at pcdemo test." (exit code 5), W keeps the demo busy
// for 1.5 seconds (a delay) before its next key wait.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "rt/power_on.h"
#include "rt/runtime.h"

namespace {

// The key log: full width, so its scrolling can reach the terminal as a
// scroll; the latest key also stands on the status row with a count.
constexpr int LOG_TOP = 20, LOG_BOTTOM = 24;

void dump_image(const char* path) {
    const pc::VideoState& v = pc::video_state();
    std::string tmp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    std::fwrite(v.image, 1, pc::SCREEN_BYTES, f);
    const uint8_t tail[5] = {v.mode, v.cursor_row, v.cursor_col, v.cursor_start, v.cursor_end};
    std::fwrite(tail, 1, sizeof tail, f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

void text_at(int col, int row, uint8_t attr, const char* text) {
    pc::goto_xy(col, row);
    pc::set_text_attr(attr);
    pc::write_text(text);
}

void draw_screen() {
    char line[96];
    pc::window(1, 1, 80, 25);
    std::snprintf(line, sizeof line, " pcdemo  video mode %d %-57s", pc::bios_video_mode(), "");
    text_at(1, 1, 0x1F, line);

    // Attributes a program uses every day.
    text_at(1, 2, 0x0F, "bright white");
    text_at(14, 2, 0x0C, "light red");
    text_at(24, 2, 0x0A, "light green");
    text_at(1, 3, 0x4E, " yellow on red ");
    text_at(17, 3, 0x8E, "blinking yellow");
    text_at(1, 4, 0x70, " black on grey ");
    text_at(17, 4, 0xF1, "blink blue on grey");
    text_at(1, 5, 0x01, "blue (underlined in mono)");
    text_at(1, 6, 0x09, "light blue");
    text_at(12, 6, 0x06, "brown");
    text_at(18, 6, 0x03, "cyan");
    text_at(23, 6, 0x05, "magenta");
    text_at(1, 7, 0x1E, " yellow on blue ");
    text_at(18, 7, 0x2F, " white on green ");

    // All 256 glyphs, rows 2-9, columns 41-72, written straight into screen
    // memory (the console would act on bell, backspace, LF and CR).
    uint16_t seg = pc::video_segment();
    for (int b = 0; b < 256; ++b) {
        int col = 41 + b % 32, row = 2 + b / 32;
        uint16_t off = static_cast<uint16_t>((row - 1) * 160 + (col - 1) * 2);
        pc::screen_poke(seg, off, static_cast<uint8_t>(b));
        pc::screen_poke(seg, static_cast<uint16_t>(off + 1), 0x07);
    }

    // Every attribute byte: rows 11-18 are backgrounds 0-7, columns 1-16
    // foregrounds 0-15, columns 17-32 the same with blink.
    for (int a = 0; a < 256; ++a) {
        int col = 1 + (a & 15) + ((a & 0x80) ? 16 : 0), row = 11 + ((a >> 4) & 7);
        uint16_t off = static_cast<uint16_t>((row - 1) * 160 + (col - 1) * 2);
        pc::screen_poke(seg, off, static_cast<uint8_t>('A' + (a & 15)));
        pc::screen_poke(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(a));
    }

    // A small window that wraps long text and scrolls it.
    pc::window(41, 11, 60, 15);
    pc::set_text_attr(0x1E);
    pc::clear_window();
    pc::write_text("This text is longer than the window is wide, so it wraps at the "
                   "right edge and then scrolls the window up when it reaches the "
                   "bottom row.");
    pc::write_line_end();
    pc::write_text("Last line.");
    pc::window(1, 1, 80, 25);

    // The bottom-right cell: showing it must not scroll the terminal.
    pc::screen_poke(seg, pc::SCREEN_BYTES - 2, 0xFE);
    pc::screen_poke(seg, pc::SCREEN_BYTES - 1, 0x4F);
}

void show_status(const char* codes, int count) {
    char line[48];
    std::snprintf(line, sizeof line, " last key: %-5s #%-4d ", codes, count);
    pc::window(1, 1, 80, 25);
    text_at(1, 25, 0x70, line);
}

}  // namespace

int main() {
    rt::power_on();
    const char* dump = std::getenv("PCDEMO_DUMP");
    draw_screen();
    show_status("", 0);

    int log_col = 1, log_row = 1, count = 0;
    bool first = true;
    for (;;) {
        // The cursor waits after the last logged key.
        pc::window(1, LOG_TOP, 80, LOG_BOTTOM);
        pc::goto_xy(log_col, log_row);
        if (dump) dump_image(dump);

        uint8_t code = pc::read_key();
        char codes[8];
        if (code == 0) std::snprintf(codes, sizeof codes, "00 %02X", pc::read_key());
        else std::snprintf(codes, sizeof codes, "%02X", code);

        pc::window(1, LOG_TOP, 80, LOG_BOTTOM);
        pc::set_text_attr(0x07);
        pc::goto_xy(log_col, log_row);
        if (!first) pc::write_line_end();
        first = false;
        pc::write_text(codes);
        log_col = pc::where_x();
        log_row = pc::where_y();
        show_status(codes, ++count);

        if (code == 27) break;
        if (code == 'H') pc::bios_set_cursor_shape(pc::CURSOR_OFF, 0);
        if (code == 'S') pc::bios_set_cursor_shape(6, 7);
        if (code == 'B') pc::write_char(7);
        if (code == 'E') rt::run_error(5, "pcdemo test");
        if (code == 'W') pc::delay(1500);
    }
    pc::halt(0);
}
