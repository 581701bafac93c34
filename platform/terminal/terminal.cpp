// The terminal backend: the screen image shown on /dev/tty, terminal input
// decoded into PC keys.
//
// The parts: the tty taken and given back (tty_control.h), what the
// terminal can do and how the PC shows on it (terminal_profile.h), its
// input (terminal_input.h), and the output here: TermOutput keeps a shadow
// of what the terminal shows and works out the bytes that bring it to the
// image, which each present sends in one write. Input is read from the tty
// directly, so no key waits on an Esc delay of a curses library.

#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "host/host_files.h"
#include "host/host_process.h"
#include "pc/look.h"
#include "pc/name_quote.h"
#include "pc/video.h"
#include "term_glyphs.h"
#include "term_caps.h"
#include "term_output.h"
#include "term_style.h"
#include "terminal_input.h"
#include "terminal_profile.h"
#include "tty_control.h"

namespace term {

namespace {

// The executable's name, as the host tells it at any depth.
std::string program_name() {
    std::optional<std::string> path = host::own_path();
    std::string name = path ? path->substr(path->rfind('/') + 1) : "";
    return name.empty() ? "program" : name;
}

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------

class TerminalBackend final : public pc::ImageDisplay {
public:
    void present() override;
    bool poll_key(pc::PcKey& key) override;
    pc::PcKey wait_key() override;
    void tone_on(int) override { ring(); }
    void tone_off() override {}
    void bell() override { ring(); }
    void sleep_ms(int ms) override;
    void scrolled(int top, int bottom, int left, int right, int lines) override;
    void shutdown() override;
    void report(std::string_view line) override;
    void after_first_frame(void (*task)()) override {
        if (first_frame_out_) task();
        else first_frame_task_ = task;
    }

private:
    bool take_over(uint8_t& video_mode) override;
    Expected<int> open_and_take();
    void prepare_restore_text();
    void read_size();
    void flush();
    void handle_events();
    void repaint_all();
    void check_size();
    bool fits() const { return rows_ >= VIEW_MIN_ROWS && cols_ >= VIEW_MIN_COLS; }
    void draw_notice();
    void read_input();
    void take_waiting_input();
    void flush_lone_esc();
    void ring_for(int dropped_keys);
    void ring();
    const char* newline() const;

    TerminalProfile profile_;
    const TermCaps& caps_ = profile_.caps;
    TermOutput* output_ = nullptr;
    std::string out_;  // bytes for the terminal, sent by flush()
    int rows_ = pc::SCREEN_ROWS, cols_ = pc::SCREEN_COLS;  // the terminal's size
    bool too_small_ = false;  // the notice shows instead of the PC screen
    bool notice_shown_ = false;
    TerminalInput input_;
    int wake_read_ = -1;
    bool first_frame_out_ = false;          // the first present has flushed
    void (*first_frame_task_)() = nullptr;  // what waits for it
};

TerminalBackend* the_terminal = nullptr;

void shutdown_at_exit() {
    if (the_terminal) the_terminal->shutdown();
}

// Opens the terminal, reads what its type can do and takes it: the wake
// pipe's read end, or why not (the terminal closed again).
Expected<int> TerminalBackend::open_and_take() {
    Expected<int> fd = tty::open_terminal();
    if (!fd) return fd;
    Expected<void> caps = read_capabilities(profile_.caps);
    if (!caps) {
        ::close(*fd);
        return Unexpected{caps.error()};
    }
    Expected<int> wake_read = tty::take(*fd);
    if (!wake_read) ::close(*fd);
    return wake_read;
}

bool TerminalBackend::take_over(uint8_t& video_mode) {
    Expected<int> wake_read = open_and_take();
    if (!wake_read) {
        // The program's name only for a message: found when one is needed.
        (void)host::write_text(host::standard_handle(2),  // nothing is left to tell a failure to
                               pc::quote_locale_name(program_name()) + ": " + wake_read.error() + "\n");
        return false;
    }
    wake_read_ = *wake_read;
    choose_presentation(profile_, video_mode);
    delete output_;
    output_ = new TermOutput(caps_, profile_.palette, profile_.glyphs);

    tty::set_enter_text(caps_.smcup);
    out_.reserve(4096);
    out_ = caps_.smcup;  // goes out with the first screen
    read_size();
    prepare_restore_text();
    repaint_all();
    too_small_ = !fits();
    the_terminal = this;
    open_ = true;
    tty::activate();
    static bool registered = false;
    if (!registered) registered = std::atexit(shutdown_at_exit) == 0;
    return true;
}

// The terminal's size: what the tty reports, else the terminfo entry's.
void TerminalBackend::read_size() {
    winsize ws{};
    if (ioctl(tty::fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    } else if (caps_.entry_rows > 0 && caps_.entry_cols > 0) {
        rows_ = caps_.entry_rows;
        cols_ = caps_.entry_cols;
    }
    output_->resize(rows_, cols_);
}

void TerminalBackend::flush() {
    if (out_.empty()) return;
    tty::write_all(tty::fd(), out_.data(), out_.size());
    out_.clear();
}

// The text the handlers write to give the terminal back: cancel any
// sequence cut off mid-way, reset attributes, full scroll region, the screen
// cleared in the terminal's own colours (on the alternate screen that is
// left next, where there is one; else the screen the user gets back), cursor
// visible, leave the alternate screen.
void TerminalBackend::prepare_restore_text() {
    std::string r = "\x18";
    r += caps_.sgr0;
    if (profile_.glyphs.uses_alternate()) r += caps_.rmacs;
    r += expand_cap(caps_.csr, 0, rows_ - 1);
    if (!caps_.clear.empty()) r += caps_.clear;
    else r += expand_cap(caps_.cup, rows_ - 1, 0);
    r += caps_.cnorm;
    r += caps_.rmcup;
    tty::set_restore_text(r);
}

// 80 x 25 or more shows the PC screen whole, down to VIEW_MIN_COLS x
// VIEW_MIN_ROWS through a viewport (TermOutput); anything smaller shows the
// notice.
void TerminalBackend::check_size() {
    bool small = !fits();
    if (small != too_small_) repaint_all();
    too_small_ = small;
}

// Forgets what the terminal shows: the next present clears and redraws.
void TerminalBackend::repaint_all() {
    output_->forget();
    notice_shown_ = false;
}

void TerminalBackend::handle_events() {
    tty::drain_wake(wake_read_);
    if (tty::take_resume()) {
        // The give-back reset the attributes, the scroll region and the
        // cursor: everything is drawn again from a cleared screen.
        repaint_all();
    }
    if (tty::take_resize()) {
        read_size();
        prepare_restore_text();
        repaint_all();
        check_size();
    }
}

void TerminalBackend::draw_notice() {
    output_->notice(too_small_notice(cols_, rows_), out_);
    notice_shown_ = true;
}

void TerminalBackend::present() {
    if (!open_) return;
    handle_events();
    mark_shown();
    if (too_small_) {
        if (!notice_shown_) draw_notice();
    } else {
        const pc::VideoState& v = pc::video_state();
        output_->frame(v.image, pc::pc_cursor_visible(v), v.cursor_row, v.cursor_col, out_);
    }
    flush();
    if (!first_frame_out_) {
        first_frame_out_ = true;
        tty::arm();
        if (auto task = std::exchange(first_frame_task_, nullptr)) task();
    }
}

void TerminalBackend::scrolled(int top, int bottom, int left, int right, int lines) {
    if (!open_ || too_small_) return;
    if (left != 0 || right != pc::SCREEN_COLS - 1) return;  // part rows: the diff does it
    if (top < 0 || bottom >= pc::SCREEN_ROWS || top >= bottom || lines == 0) return;
    int height = bottom - top + 1;
    if (lines >= height || -lines >= height) return;
    // The terminal scrolls its region alike; the next present sends the
    // rows that came in.
    output_->scroll(top, bottom, lines);
}

// The keyboard buffer is full: each key dropped rings the bell, as the PC
// does, all in one write.
void TerminalBackend::ring_for(int dropped_keys) {
    if (!open_ || dropped_keys <= 0) return;
    for (int i = 0; i < dropped_keys; ++i) out_ += caps_.bel;
    flush();
}

// Terminal input goes into the PC's keyboard buffer as soon as it is read,
// whatever the program is doing (keys held while the notice shows
// included), so nothing waits in the terminal's own queue: a paste costs at
// most the buffer's fifteen keys, and a Ctrl-C behind it is found at once.
void TerminalBackend::read_input() {
    char buf[4096];
    ssize_t n = ::read(tty::fd(), buf, sizeof buf);
    if (n > 0) {
        ring_for(input_.feed(std::string_view(buf, static_cast<size_t>(n)), profile_.glyphs, now_ms()));
        return;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) tty::hang_up();
}

// Everything the terminal has sent so far, without waiting.
void TerminalBackend::take_waiting_input() {
    for (;;) {
        pollfd p{tty::fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLIN) read_input();
        else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) tty::hang_up();
        else return;
    }
}

void TerminalBackend::flush_lone_esc() { ring_for(input_.flush_lone_esc(now_ms())); }

// No key reaches the program while the notice shows: it would act on a
// screen the user cannot see. A terminal that was resized or resumed shows
// the screen again before the first key is given.
bool TerminalBackend::poll_key(pc::PcKey& key) {
    if (open_) {
        if (tty::resize_pending() || tty::resume_pending()) present();
        take_waiting_input();
        flush_lone_esc();
        if (too_small_) return false;
    }
    if (!input_.has_key()) return false;
    key = input_.take_key();
    return true;
}

// All input that came meanwhile is taken first, so that a Ctrl-C typed
// behind other keys is the key given.
pc::PcKey TerminalBackend::wait_key() {
    present();
    if (open_) {
        take_waiting_input();
        flush_lone_esc();
    }
    while (!input_.has_key() || too_small_) {
        if (!open_) {
            // After shutdown there is nothing to read keys from.
            tty::hang_up();
        }
        std::optional<int> esc_wait = input_.ms_until_lone_esc(now_ms());
        pollfd p[2] = {{tty::fd(), POLLIN, 0}, {wake_read_, POLLIN, 0}};
        int n = ::poll(p, 2, esc_wait.value_or(-1));  // -1: no time limit
        if (n < 0) {
            if (errno != EINTR) tty::hang_up();
            present();  // a resize or a resume may be waiting
            continue;
        }
        if (n == 0) {
            flush_lone_esc();
            continue;
        }
        if (p[1].revents) present();
        if (p[0].revents & POLLIN) take_waiting_input();
        else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) tty::hang_up();
    }
    return input_.take_key();
}

// The keyboard works while the program waits: keys typed meanwhile go into
// its buffer, and those that find it full are dropped with the bell then.
void TerminalBackend::sleep_ms(int ms) {
    present();
    long long end = now_ms() + (ms > 0 ? ms : 0);
    for (;;) {
        long long left = end - now_ms();
        if (left <= 0) return;
        pollfd p[2] = {{wake_read_, POLLIN, 0}, {open_ ? tty::fd() : -1, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left)) <= 0) continue;
        if (p[0].revents) {
            if (open_) present();  // a resize or a resume: show the screen again
            else tty::drain_wake(wake_read_);
        }
        if (open_ && p[1].revents) take_waiting_input();
    }
}

void TerminalBackend::ring() {
    if (!open_) return;
    out_ += caps_.bel;
    flush();
}

void TerminalBackend::shutdown() {
    if (!open_) return;
    open_ = false;
    tty::give_back(out_);
    out_.clear();

    // What the program left on the PC screen stays readable on the normal
    // screen, as after a DOS program: plain text, each row within the
    // terminal's width (one cell short where writing the last column would
    // wrap at once, so no row takes two lines).
    const uint8_t* image = pc::video_state().image;
    if (!pc::is_power_on_screen(image)) {
        const int width = caps_.am && !caps_.xenl ? cols_ - 1 : cols_;
        std::string text = screen_dump(image, profile_.palette, width, newline(), profile_.glyphs);
        tty::write_all(tty::fd(), text.data(), text.size());
    }
}

void TerminalBackend::report(std::string_view line) {
    shutdown();
    std::string text = profile_.glyphs.encode(line) + newline();
    tty::write_all(tty::fd(), text.data(), text.size());
}

// The line end for the normal screen: the terminal's own modes decide
// whether LF alone returns the carriage.
const char* TerminalBackend::newline() const { return tty::line_feed_returns() ? "\n" : "\r\n"; }

}  // namespace

pc::Backend* open_terminal_backend(uint8_t& video_mode) { return pc::open_image_display<TerminalBackend>(video_mode); }

}  // namespace term
