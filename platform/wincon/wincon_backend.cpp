#include "wincon_backend.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_files.h"
#include "pc/cp437.h"
#include "pc/key_buffer.h"
#include "pc/look.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "wincon_cells.h"
#include "wincon_keys.h"

namespace wincon {

namespace {

class ConsoleBackend final : public pc::ImageDisplay {
public:
    ConsoleBackend() { InitializeCriticalSection(&lock_); }
    void present() override;
    bool poll_key(pc::PcKey& key) override;
    pc::PcKey wait_key() override;
    void tone_on(int) override { bell(); }
    void tone_off() override {}
    void bell() override;
    void sleep_ms(int ms) override;
    void scrolled(int, int, int, int, int) override {}
    void shutdown() override;
    void report(std::string_view line) override;

private:
    bool take_over(uint8_t& video_mode) override;
    [[noreturn]] void console_gone();
    void read_events(bool wait);
    void ring_for(int dropped_keys);
    void write_user(const std::wstring& text);

    HANDLE in_ = INVALID_HANDLE_VALUE;    // CONIN$
    HANDLE user_ = INVALID_HANDLE_VALUE;  // the user's screen buffer
    HANDLE screen_ = INVALID_HANDLE_VALUE;  // the PC's screen buffer
    DWORD saved_in_mode_ = 0;
    WORD user_attributes_ = 0x07;
    uint8_t mode_ = 3;
    Cell shown_[CELLS]{};
    bool all_stale_ = true;
    COORD shown_cursor_{-1, -1};
    CONSOLE_CURSOR_INFO shown_cursor_info_{0, FALSE};
    pc::KeyBuffer keys_;  // what the console's input gave, Ctrl-C first
    CRITICAL_SECTION lock_;
};

ConsoleBackend* the_console = nullptr;

BOOL WINAPI on_control(DWORD event) { return console_control(event) ? TRUE : FALSE; }

// A crash gives the console back before Windows reports it and ends the
// process.
LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    if (the_console) the_console->shutdown();
    pc::run_stop_cleanups();
    return EXCEPTION_CONTINUE_SEARCH;
}

bool ConsoleBackend::take_over(uint8_t& video_mode) {
    // The handles of an earlier run on this machine (kept for its report).
    for (HANDLE* h : {&in_, &user_}) {
        if (*h != INVALID_HANDLE_VALUE) CloseHandle(*h);
        *h = INVALID_HANDLE_VALUE;
    }
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    user_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (in_ == INVALID_HANDLE_VALUE || user_ == INVALID_HANDLE_VALUE || !GetConsoleMode(in_, &mode)) {
        // Said where it can be; the refusal stands whether or not it is read.
        (void)host::write_text(host::standard_handle(2), "This program needs a console window to run in.\n");
        return false;
    }
    saved_in_mode_ = mode;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(user_, &info)) user_attributes_ = info.wAttributes;

    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
        // Said where it can be; the refusal stands whether or not it is read.
        (void)host::write_text(host::standard_handle(2), "Cannot make a screen buffer in this console (error " +
                                                             std::to_string(GetLastError()) + ").\n");
        return false;
    }
    // 80 x 25: a window larger than that shrinks first, since a buffer may
    // not be smaller than its window; a smaller window scrolls over it.
    COORD size{pc::SCREEN_COLS, pc::SCREEN_ROWS};
    CONSOLE_SCREEN_BUFFER_INFO now;
    if (GetConsoleScreenBufferInfo(screen_, &now)) {
        SMALL_RECT window = now.srWindow;
        int width = window.Right - window.Left + 1, height = window.Bottom - window.Top + 1;
        if (width > pc::SCREEN_COLS || height > pc::SCREEN_ROWS) {
            SMALL_RECT fit{0, 0, static_cast<SHORT>(std::min(width, pc::SCREEN_COLS) - 1),
                           static_cast<SHORT>(std::min(height, pc::SCREEN_ROWS) - 1)};
            SetConsoleWindowInfo(screen_, TRUE, &fit);
        }
    }
    SetConsoleScreenBufferSize(screen_, size);
    SetConsoleActiveScreenBuffer(screen_);

    mode_ = pc::power_on_video_mode(pc::no_color_requested());
    video_mode = mode_;

    // Raw keys: no processed input (Ctrl-C is key 3), no line input, no
    // echo, no mouse selection; window size events repaint.
    SetConsoleMode(in_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    the_console = this;
    SetConsoleCtrlHandler(on_control, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    open_ = true;
    all_stale_ = true;
    return true;
}

void ConsoleBackend::present() {
    EnterCriticalSection(&lock_);
    if (!open_) {
        LeaveCriticalSection(&lock_);
        return;
    }
    const pc::VideoState& v = pc::video_state();
    mark_shown();
    Cell now[CELLS];
    image_cells(v.image, mode_, now);
    if (all_stale_) {
        for (Cell& c : shown_) c = Cell{0xFFFF, 0xFFFF};
        shown_cursor_ = COORD{-1, -1};
        shown_cursor_info_ = CONSOLE_CURSOR_INFO{0, FALSE};
        all_stale_ = false;
    }
    for (const Span& s : changed_spans(shown_, now)) {
        SMALL_RECT rect{static_cast<SHORT>(s.left), static_cast<SHORT>(s.row),
                        static_cast<SHORT>(s.right), static_cast<SHORT>(s.row)};
        WriteConsoleOutputW(screen_, reinterpret_cast<const CHAR_INFO*>(now), COORD{pc::SCREEN_COLS, pc::SCREEN_ROWS},
                            COORD{static_cast<SHORT>(s.left), static_cast<SHORT>(s.row)}, &rect);
        for (int col = s.left; col <= s.right; ++col)
            shown_[s.row * pc::SCREEN_COLS + col] = now[s.row * pc::SCREEN_COLS + col];
    }
    CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor_percent(v.cursor_start, v.cursor_end)),
                             pc::pc_cursor_visible(v) ? TRUE : FALSE};
    // A hidden cursor stays where it was parked, so a window smaller than the
    // screen keeps showing that cell.
    COORD at{static_cast<SHORT>(v.cursor_col < pc::SCREEN_COLS ? v.cursor_col : pc::SCREEN_COLS - 1),
             static_cast<SHORT>(v.cursor_row < pc::SCREEN_ROWS ? v.cursor_row : pc::SCREEN_ROWS - 1)};
    if (at.X != shown_cursor_.X || at.Y != shown_cursor_.Y) {
        SetConsoleCursorPosition(screen_, at);
        shown_cursor_ = at;
    }
    if (info.dwSize != shown_cursor_info_.dwSize || info.bVisible != shown_cursor_info_.bVisible) {
        SetConsoleCursorInfo(screen_, &info);
        shown_cursor_info_ = info;
    }
    LeaveCriticalSection(&lock_);
}

// The console is gone (closed, or its handles broken): nothing will come.
void ConsoleBackend::console_gone() {
    shutdown();
    pc::run_stop_cleanups();
    std::_Exit(129);
}

// Moves the waiting console events into the keyboard buffer; with `wait`,
// waits until it holds a key. Every call takes all the console holds, so
// that nothing waits in the console's own input buffer: a paste costs at
// most the buffer's fifteen keys, and a Ctrl-C behind it is found at once.
void ConsoleBackend::read_events(bool wait) {
    INPUT_RECORD records[64];
    int dropped = 0;
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
            // The console is gone: nothing will ever come.
            console_gone();
        }
        if (waiting == 0 && (!wait || !keys_.empty())) break;
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, records, waiting > 0 && waiting < 64 ? waiting : (waiting ? 64 : 1), &got))
            console_gone();
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                all_stale_ = true;
                present();
                continue;
            }
            if (r.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            KeyEvent e{k.bKeyDown != FALSE, k.wVirtualKeyCode, k.wVirtualScanCode,
                               k.uChar.UnicodeChar, k.dwControlKeyState};
            pc::PcKey key;
            if (!pc_key(e, key)) continue;
            for (WORD n = 0; n < (k.wRepeatCount ? k.wRepeatCount : 1); ++n)
                if (!keys_.arrive(key)) ++dropped;
        }
    }
    ring_for(dropped);
}

// The keyboard buffer is full: each key dropped rings the bell, as the PC
// does, all in one write.
void ConsoleBackend::ring_for(int dropped_keys) {
    if (!open_ || dropped_keys <= 0) return;
    std::wstring bells(static_cast<size_t>(dropped_keys), L'\a');
    DWORD written;
    WriteConsoleW(screen_, bells.data(), static_cast<DWORD>(bells.size()), &written, nullptr);
}

bool ConsoleBackend::poll_key(pc::PcKey& key) {
    if (open_) read_events(false);
    if (keys_.empty()) return false;
    key = keys_.take();
    return true;
}

pc::PcKey ConsoleBackend::wait_key() {
    present();
    read_events(true);
    return keys_.take();
}

// The keyboard works while the program waits: keys typed meanwhile go into
// its buffer, and those that find it full are dropped with the bell then.
void ConsoleBackend::sleep_ms(int ms) {
    present();
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
        if (open_) read_events(false);
        ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        DWORD left = static_cast<DWORD>(end - now);
        if (!open_) {
            Sleep(left);
            return;
        }
        WaitForSingleObject(in_, left);
    }
}

void ConsoleBackend::bell() {
    if (!open_) return;
    DWORD written;
    WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
}

void ConsoleBackend::write_user(const std::wstring& text) {
    DWORD written;
    if (!WriteConsoleW(user_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        // No console to write to: standard error takes it as text.
        std::string utf8;
        for (wchar_t c : text) append_utf8(utf8, static_cast<char32_t>(c));
        // The last place left to write to: a failure here has no one to tell.
        (void)host::write_text(host::standard_handle(2), utf8);
    }
}

void ConsoleBackend::shutdown() {
    EnterCriticalSection(&lock_);
    if (!open_) {
        LeaveCriticalSection(&lock_);
        return;
    }
    open_ = false;
    SetConsoleActiveScreenBuffer(user_);
    SetConsoleMode(in_, saved_in_mode_);
    SetConsoleCtrlHandler(on_control, FALSE);
    // What the program left on the PC screen stays readable in the user's
    // buffer, as after a DOS program.
    const uint8_t* image = pc::video_state().image;
    if (!pc::is_power_on_screen(image)) {
        for (const auto& row : visible_rows(image, mode_)) {
            size_t i = 0;
            while (i < row.size()) {
                size_t j = i;
                std::wstring run;
                while (j < row.size() && row[j].attr == row[i].attr) run += row[j++].ch;
                SetConsoleTextAttribute(user_, row[i].attr);
                write_user(run);
                i = j;
            }
            SetConsoleTextAttribute(user_, user_attributes_);
            write_user(L"\r\n");
        }
    }
    SetConsoleTextAttribute(user_, user_attributes_);
    CloseHandle(screen_);
    screen_ = INVALID_HANDLE_VALUE;
    LeaveCriticalSection(&lock_);
}

void ConsoleBackend::report(std::string_view line) {
    shutdown();
    std::wstring text;
    for (unsigned char c : line) text += console_glyph(c);
    write_user(text + L"\r\n");
}

}  // namespace

bool console_control(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
        return true;  // processed input is off; a Ctrl-C that still comes is key 3's business
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The console is given back and the stop's clean-ups run (copies in
        // progress removed); then Windows's own handler ends the process.
        if (the_console) the_console->shutdown();
        pc::run_stop_cleanups();
        return false;
    default:
        return false;
    }
}

pc::Backend* open_console_backend(uint8_t& video_mode) { return pc::open_image_display<ConsoleBackend>(video_mode); }

}  // namespace wincon
