// The console display on a real console (Wine's): the PC's cells, colours
// and cursor in a buffer of its own, keys from console input records, and
// the user's buffer and input mode given back.
#include "wincon/wincon_backend.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "pc/video.h"
#include "rt/runtime.h"

namespace {

using namespace pc;
using namespace wincon;

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The cells of the console's active buffer, rows 0..rows-1 of 80 columns.
std::vector<CHAR_INFO> active_cells(int rows = SCREEN_ROWS) {
    HANDLE out = open_console(L"CONOUT$");
    std::vector<CHAR_INFO> cells(static_cast<size_t>(SCREEN_COLS * rows));
    SMALL_RECT rect{0, 0, SCREEN_COLS - 1, static_cast<SHORT>(rows - 1)};
    BOOL ok = ReadConsoleOutputW(out, cells.data(), COORD{SCREEN_COLS, static_cast<SHORT>(rows)}, COORD{0, 0}, &rect);
    CloseHandle(out);
    if (!ok) cells.clear();
    return cells;
}

void put(int row, int col, const char* text, uint8_t attr) {
    for (size_t i = 0; text[i]; ++i) {
        uint16_t at = static_cast<uint16_t>((row * SCREEN_COLS + col + i) * 2);
        screen_poke(COLOR_SEGMENT, at, static_cast<uint8_t>(text[i]));
        screen_poke(COLOR_SEGMENT, static_cast<uint16_t>(at + 1), attr);
    }
}

INPUT_RECORD key_record(bool down, WORD vk, WORD scan, wchar_t ch, DWORD state = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

// The first `width` cells of the user's buffer on the row above its cursor:
// where the last line written to it stands. Empty when they cannot be read.
std::vector<CHAR_INFO> user_row_above_cursor(int width) {
    HANDLE out = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    std::vector<CHAR_INFO> row(static_cast<size_t>(width));
    bool read = false;
    if (GetConsoleScreenBufferInfo(out, &info) && info.dwCursorPosition.Y > 0) {
        SHORT y = static_cast<SHORT>(info.dwCursorPosition.Y - 1);
        SMALL_RECT rect{0, y, static_cast<SHORT>(width - 1), y};
        read = ReadConsoleOutputW(out, row.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0}, &rect);
    }
    CloseHandle(out);
    if (!read) row.clear();
    return row;
}

std::wstring text_of(const std::vector<CHAR_INFO>& cells) {
    std::wstring text;
    for (const CHAR_INFO& c : cells) text += c.Char.UnicodeChar;
    return text;
}

// Runs the display's control handler as Windows does: on a thread of its
// own. Whether it handled the event.
bool control_event_on_its_own_thread(DWORD event) {
    bool handled = false;
    std::thread([&] { handled = console_control(event); }).join();
    return handled;
}

int stops_run = 0;
void count_stop() { ++stops_run; }

class ConsoleDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Under CTest the program may have no console of its own yet.
        if (!GetConsoleWindow()) {
            HANDLE probe = open_console(L"CONIN$");
            if (probe == INVALID_HANDLE_VALUE) AllocConsole();
            else CloseHandle(probe);
        }
        in_ = open_console(L"CONIN$");
        ASSERT_NE(in_, INVALID_HANDLE_VALUE);
        FlushConsoleInputBuffer(in_);
        SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        // The user's own screen: a marker line at the top.
        HANDLE out = open_console(L"CONOUT$");
        SetConsoleCursorPosition(out, COORD{0, 0});
        DWORD written;
        WriteConsoleW(out, L"USER\r\n", 6, &written, nullptr);
        CloseHandle(out);
    }
    void TearDown() override {
        if (backend_) backend_->shutdown();
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    }
    Backend* open() {
        uint8_t mode = 0;
        video_reset(3);
        backend_ = open_console_backend(mode);
        EXPECT_EQ(mode, 3);
        return backend_;
    }
    HANDLE in_ = INVALID_HANDLE_VALUE;
    Backend* backend_ = nullptr;
};

TEST_F(ConsoleDisplay, ShowsTheImageInAnEightyByTwentyFiveBufferOfItsOwn) {
    Backend* b = open();
    ASSERT_NE(b, nullptr);
    put(0, 0, "\xC9\xCD\xBB", 0x1F);
    put(12, 30, "Hello \x01", 0x4E);
    put(24, 79, "\xDB", 0x8A);  // blink dropped: bright green on black
    bios_set_cursor_pos(12, 37);
    b->present();

    HANDLE out = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    EXPECT_EQ(info.dwSize.X, SCREEN_COLS);
    EXPECT_EQ(info.dwSize.Y, SCREEN_ROWS);
    EXPECT_EQ(info.dwCursorPosition.X, 37);
    EXPECT_EQ(info.dwCursorPosition.Y, 12);
    CONSOLE_CURSOR_INFO cursor;
    ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor));
    EXPECT_TRUE(cursor.bVisible);
    CloseHandle(out);

    auto cells = active_cells();
    ASSERT_EQ(cells.size(), size_t(SCREEN_COLS * SCREEN_ROWS));
    EXPECT_EQ(cells[0].Char.UnicodeChar, L'\u2554');
    EXPECT_EQ(cells[1].Char.UnicodeChar, L'\u2550');
    EXPECT_EQ(cells[0].Attributes, 0x1F);
    EXPECT_EQ(cells[3].Char.UnicodeChar, L' ');
    EXPECT_EQ(cells[3].Attributes, 0x07);
    std::wstring hello;
    for (int i = 0; i < 7; ++i) hello += cells[12 * SCREEN_COLS + 30 + i].Char.UnicodeChar;
    EXPECT_EQ(hello, L"Hello \u263A");
    EXPECT_EQ(cells[12 * SCREEN_COLS + 30].Attributes, 0x4E);
    EXPECT_EQ(cells[SCREEN_COLS * SCREEN_ROWS - 1].Char.UnicodeChar, L'\u2588');
    EXPECT_EQ(cells[SCREEN_COLS * SCREEN_ROWS - 1].Attributes, 0x0A);

    // A later change reaches the console; a cursor switched off is hidden.
    put(12, 30, "J", 0x2F);
    bios_set_cursor_shape(0x20, 0x00);
    b->present();
    cells = active_cells();
    EXPECT_EQ(cells[12 * SCREEN_COLS + 30].Char.UnicodeChar, L'J');
    EXPECT_EQ(cells[12 * SCREEN_COLS + 30].Attributes, 0x2F);
    out = open_console(L"CONOUT$");
    ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor));
    EXPECT_FALSE(cursor.bVisible);
    CloseHandle(out);
}

TEST_F(ConsoleDisplay, KeysComeFromInputRecordsAsPcKeys) {
    Backend* b = open();
    ASSERT_NE(b, nullptr);
    // Raw input while the program runs: Ctrl-C is a key, not a signal.
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &mode));
    EXPECT_FALSE(mode & ENABLE_PROCESSED_INPUT);
    EXPECT_FALSE(mode & ENABLE_LINE_INPUT);
    EXPECT_FALSE(mode & ENABLE_ECHO_INPUT);

    PcKey none;
    EXPECT_FALSE(b->poll_key(none));
    // Ctrl-C comes first: behind other keys not yet read it would give them
    // up (KeysGoIntoTheFifteenKeyBufferAndCtrlCIsReadFirst).
    INPUT_RECORD records[] = {
        key_record(true, 'C', 0x2E, 3, LEFT_CTRL_PRESSED),
        key_record(true, 'A', 0x1E, L'a'),       key_record(false, 'A', 0x1E, L'a'),
        key_record(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED),
        key_record(true, VK_F1, 0x3B, 0),        key_record(false, VK_F1, 0x3B, 0),
        key_record(true, VK_HOME, 0x47, 0, ENHANCED_KEY),
        key_record(true, 'E', 0x12, L'\u00E9'),
    };
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, records, DWORD(std::size(records)), &written));
    ASSERT_EQ(written, DWORD(std::size(records)));
    PcKey k{};
    ASSERT_TRUE(b->poll_key(k));
    EXPECT_EQ(k.ascii, 3);
    k = b->wait_key();
    EXPECT_EQ(k.ascii, 'a');
    EXPECT_EQ(k.scan, 0x1E);
    k = b->wait_key();
    EXPECT_EQ(k.ascii, 0);
    EXPECT_EQ(k.scan, 0x3B);
    k = b->wait_key();
    EXPECT_EQ(k.ascii, 0);
    EXPECT_EQ(k.scan, 0x47);
    k = b->wait_key();
    EXPECT_EQ(k.ascii, 0x82);
    EXPECT_FALSE(b->poll_key(k));
}

// Keys go from the console's own input into the PC's keyboard buffer of
// fifteen whenever the display runs (a delay included); a key that finds it
// full is dropped, and Ctrl-C is read before the keys typed ahead of it.
TEST_F(ConsoleDisplay, KeysGoIntoTheFifteenKeyBufferAndCtrlCIsReadFirst) {
    Backend* b = open();
    ASSERT_NE(b, nullptr);
    auto typed = [](const std::string& text) {
        std::vector<INPUT_RECORD> records;
        for (char c : text) {
            bool ctrl_c = c == '^';
            WORD vk = ctrl_c ? 'C' : static_cast<WORD>(std::toupper(static_cast<unsigned char>(c)));
            wchar_t ch = ctrl_c ? 3 : static_cast<wchar_t>(c);
            DWORD state = ctrl_c ? LEFT_CTRL_PRESSED : 0;
            records.push_back(key_record(true, vk, 0, ch, state));
            records.push_back(key_record(false, vk, 0, ch, state));
        }
        return records;
    };
    INPUT_RECORD held = key_record(true, 'K', 0x25, L'k');
    held.Event.KeyEvent.wRepeatCount = 30;  // a key held down
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> records;
        std::string read;  // '^' for Ctrl-C
    } cases[] = {
        {"twenty keys", typed("abcdefghijklmnopqrst"), "abcdefghijklmno"},
        {"Ctrl-C behind other keys", typed("xy^z"), "^z"},
        {"a key repeated thirty times", {held}, std::string(15, 'k')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(in_, c.records.data(), DWORD(c.records.size()), &written));
        b->sleep_ms(20);  // the keyboard works while the program waits
        DWORD waiting = 1;
        ASSERT_TRUE(GetNumberOfConsoleInputEvents(in_, &waiting));
        EXPECT_EQ(waiting, 0u) << "input left in the console's own buffer";
        std::string read;
        for (PcKey k; b->poll_key(k);) read += k.ascii == 3 ? '^' : static_cast<char>(k.ascii);
        EXPECT_EQ(read, c.read);
    }
}

TEST_F(ConsoleDisplay, GivesTheUserBufferAndModeBackAndLeavesTheLastScreenReadable) {
    DWORD before = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &before));
    Backend* b = open();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(active_cells(1)[0].Char.UnicodeChar, L'U');  // the PC's buffer is showing
    put(0, 0, "Upgraded 3 menus", 0x0E);
    b->present();
    b->shutdown();
    b->shutdown();  // a second give-back does nothing
    backend_ = nullptr;
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &after));
    EXPECT_EQ(after, before);
    auto cells = active_cells(1);
    ASSERT_FALSE(cells.empty());
    std::wstring marker;
    for (int i = 0; i < 4; ++i) marker += cells[i].Char.UnicodeChar;
    EXPECT_EQ(marker, L"USER");

    // The PC screen's rows were written into the user's buffer where its
    // cursor stood.
    std::vector<CHAR_INFO> row = user_row_above_cursor(16);
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(text_of(row), L"Upgraded 3 menus");
    EXPECT_EQ(row[0].Attributes, 0x0E);
}

// Windows ends the process after the handler; what must be done before is
// done by the handler: the console given back, the stop's clean-ups run.
TEST_F(ConsoleDisplay, ABreakAClosedWindowLogoffOrShutdownGiveTheConsoleBackAndRunTheStopsCleanups) {
    static bool registered = false;
    if (!registered) at_stop(count_stop);
    registered = true;
    DWORD before = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &before));
    struct Case {
        DWORD event;
        const char* text;
    };
    for (const Case& c : {Case{CTRL_BREAK_EVENT, "Break"}, Case{CTRL_CLOSE_EVENT, "Close"},
                          Case{CTRL_LOGOFF_EVENT, "Logoff"}, Case{CTRL_SHUTDOWN_EVENT, "Shutdown"}}) {
        SCOPED_TRACE(c.text);
        Backend* b = open();
        ASSERT_NE(b, nullptr);
        put(0, 0, c.text, 0x1E);
        b->present();
        int runs = stops_run;

        // Ctrl-C is handled and changes nothing: with processed input off it
        // is the program's key 3.
        EXPECT_TRUE(control_event_on_its_own_thread(CTRL_C_EVENT));
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(in_, &mode));
        EXPECT_FALSE(mode & ENABLE_PROCESSED_INPUT);
        EXPECT_EQ(stops_run, runs);

        EXPECT_FALSE(control_event_on_its_own_thread(c.event));  // Windows's own handler ends the process
        EXPECT_EQ(stops_run, runs + 1);
        ASSERT_TRUE(GetConsoleMode(in_, &mode));
        EXPECT_EQ(mode, before);
        std::wstring expected(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(text_of(user_row_above_cursor(static_cast<int>(expected.size()))), expected);
        backend_ = nullptr;
    }
}

TEST_F(ConsoleDisplay, NoColorShowsTheScreenAsTheMonochromeAdapter) {
    _putenv_s("NO_COLOR", "1");
    uint8_t mode = 0;
    video_reset(7);
    backend_ = open_console_backend(mode);
    _putenv_s("NO_COLOR", "");  // removes it
    ASSERT_NE(backend_, nullptr);
    EXPECT_EQ(mode, 7);
    video_reset(mode);
    const char* text = "ABCD";
    const uint8_t attrs[] = {0x01, 0x0F, 0x70, 0x1E};
    for (int i = 0; i < 4; ++i) {
        screen_poke(MONO_SEGMENT, static_cast<uint16_t>(2 * i), static_cast<uint8_t>(text[i]));
        screen_poke(MONO_SEGMENT, static_cast<uint16_t>(2 * i + 1), attrs[i]);
    }
    backend_->present();
    auto cells = active_cells(1);
    ASSERT_GE(cells.size(), 4u);
    EXPECT_EQ(cells[0].Char.UnicodeChar, L'A');
    EXPECT_EQ(cells[0].Attributes, 0x07 | COMMON_LVB_UNDERSCORE);
    EXPECT_EQ(cells[1].Attributes, 0x0F);
    EXPECT_EQ(cells[2].Attributes, 0x70);
    EXPECT_EQ(cells[3].Attributes, 0x0F);
}

}  // namespace
