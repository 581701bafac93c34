// The terminal backend: the screen image shown on /dev/tty, terminal input
// decoded into PC keys.
//
// Capabilities come from the terminal's terminfo entry; TermOutput keeps a
// shadow of what the terminal shows and works out the bytes that bring it
// to the image, which each present sends in one write. Input is read from
// the tty directly and decoded by KeyDecoder, so no key waits on an Esc
// delay of a curses library.
//
// The signal handlers give the terminal back with nothing but write() and
// tcsetattr() on data prepared in advance (`tty`, below).

#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "cp437.h"
#include "keydecode.h"
#include "machine.h"
#include "runtime.h"
#include "term_glyphs.h"
#include "term_output.h"
#include "term_style.h"
#include "video.h"

namespace pc {

namespace {

// ---------------------------------------------------------------------------
// State the signal handlers use. Filled in normal context before `active` is
// set; the handlers only read it (the restore text is double-buffered so a
// resize can rebuild it while a handler may be reading the other copy).

struct TtyShared {
    int fd = -1;
    termios saved{};     // the terminal's modes before we took it
    termios raw{};       // our raw modes
    char restore[2][512];
    size_t restore_len[2] = {0, 0};
    volatile sig_atomic_t restore_index = 0;
    char enter[256];
    size_t enter_len = 0;
    int wake_write = -1;  // self-pipe: wakes the key wait
    volatile sig_atomic_t active = 0;   // the terminal is ours (raw, alternate screen)
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
};
TtyShared tty;

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int OTHER_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // terminal gone or full: give up, never hang
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void wake() {
    if (tty.wake_write >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(tty.wake_write, &c, 1);
    }
}

// Leaves the alternate screen, shows the cursor, resets attributes and the
// terminal modes. Async-signal-safe; the write cannot block (a stuck or
// vanished terminal loses the bytes instead).
void give_back_raw() {
    if (!tty.active) return;
    tty.active = 0;
    int flags = fcntl(tty.fd, F_GETFL);
    if (flags >= 0) fcntl(tty.fd, F_SETFL, flags | O_NONBLOCK);
    int i = tty.restore_index;
    write_all(tty.fd, tty.restore[i], tty.restore_len[i]);
    tcsetattr(tty.fd, TCSANOW, &tty.saved);
    if (flags >= 0) fcntl(tty.fd, F_SETFL, flags);
}

void reraise(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_fatal(int sig) {
    give_back_raw();
    run_stop_cleanups();
    reraise(sig);
}

void on_crash(int sig) {
    give_back_raw();
    reraise(sig);
}

void on_winch(int) {
    int saved_errno = errno;
    tty.resized = 1;
    wake();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int));

void on_tstp(int) {
    int saved_errno = errno;
    bool was_active = tty.active;
    give_back_raw();
    reraise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_tstp);
    if (was_active) {
        tcsetattr(tty.fd, TCSANOW, &tty.raw);
        write_all(tty.fd, tty.enter, tty.enter_len);
        tty.active = 1;
        tty.resumed = 1;
        wake();
    }
    errno = saved_errno;
}

// A continue after a stop we did not see (SIGSTOP): the shell may have
// changed the modes meanwhile.
void on_cont(int) {
    int saved_errno = errno;
    if (tty.active) {
        tcsetattr(tty.fd, TCSANOW, &tty.raw);
        tty.resumed = 1;
        wake();
    }
    errno = saved_errno;
}

struct sigaction previous[NSIG];

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void install_all() {
    // A stop signal the parent chose to ignore (nohup, a background job)
    // stays ignored.
    for (int s : FATAL_SIGNALS) {
        sigaction(s, nullptr, &previous[s]);
        if (previous[s].sa_handler != SIG_IGN) install(s, on_fatal);
    }
    for (int s : CRASH_SIGNALS) sigaction(s, nullptr, &previous[s]), install(s, on_crash);
    sigaction(SIGTSTP, nullptr, &previous[SIGTSTP]);
    install(SIGTSTP, on_tstp);
    sigaction(SIGCONT, nullptr, &previous[SIGCONT]);
    install(SIGCONT, on_cont);
    sigaction(SIGWINCH, nullptr, &previous[SIGWINCH]);
    install(SIGWINCH, on_winch);
}

void uninstall_all() {
    for (int s : FATAL_SIGNALS) sigaction(s, &previous[s], nullptr);
    for (int s : CRASH_SIGNALS) sigaction(s, &previous[s], nullptr);
    for (int s : OTHER_SIGNALS) sigaction(s, &previous[s], nullptr);
}

// ---------------------------------------------------------------------------

std::string program_name() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "program";
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The terminal cursor stands for the PC's where that would be seen; a cursor
// outside the screen is not.
bool pc_cursor_visible(const VideoState& v) {
    if (v.cursor_row >= SCREEN_ROWS || v.cursor_col >= SCREEN_COLS) return false;
    const uint8_t* cell = v.image + (v.cursor_row * SCREEN_COLS + v.cursor_col) * 2;
    return pc_cursor_seen(v.cursor_start, cell[0], cell[1]);
}

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------

class TerminalBackend final : public Backend {
public:
    bool open(uint8_t& video_mode);

    void present() override;
    void settle() override;
    bool poll_key(PcKey& key) override;
    PcKey wait_key() override;
    void tone_on(int) override { ring(); }
    void tone_off() override {}
    void bell() override { ring(); }
    void sleep_ms(int ms) override;
    void scrolled(int top, int bottom, int left, int right, int lines) override;
    void shutdown() override;
    void report(std::string_view line) override;

private:
    void prepare_restore_text();
    void read_size();
    void flush();
    void handle_events();
    void repaint_all();
    void check_size();
    bool fits() const { return rows_ >= VIEW_MIN_ROWS && cols_ >= VIEW_MIN_COLS; }
    void draw_notice();
    void read_input();
    void take_keys(const std::vector<PcKey>& got);
    void flush_lone_esc();
    [[noreturn]] void terminal_gone();
    void ring();
    const char* newline() const;

    bool open_ = false;
    TermCaps caps_;
    Palette palette_ = Palette::Mono;
    GlyphSet glyphs_;  // the glyphs in the locale's encoding
    TermOutput* output_ = nullptr;
    std::string out_;  // bytes for the terminal, sent by flush()
    int rows_ = SCREEN_ROWS, cols_ = SCREEN_COLS;  // the terminal's size
    bool too_small_ = false;  // the notice shows instead of the PC screen
    bool notice_shown_ = false;
    uint32_t shown_changes_ = 0;  // video_changes() at the last present
    KeyDecoder decoder_;
    std::deque<PcKey> keys_;
    long long last_byte_ms_ = 0;  // when the decoder's held bytes came
    // How long held bytes wait for the rest of a sequence (ESCDELAY).
    const int esc_delay_ms_ = esc_delay_ms(std::getenv("ESCDELAY"));
    int wake_read_ = -1;
};

TerminalBackend* the_terminal = nullptr;

void shutdown_at_exit() {
    if (the_terminal) the_terminal->shutdown();
}

bool TerminalBackend::open(uint8_t& video_mode) {
    const std::string name = program_name();
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s: no terminal (cannot open /dev/tty)\n", name.c_str());
        return false;
    }
    if (tcgetattr(fd, &tty.saved) != 0) {
        std::fprintf(stderr, "%s: no terminal (/dev/tty is not a terminal)\n", name.c_str());
        ::close(fd);
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        std::fprintf(stderr, "%s: no terminal type (TERM is not set)\n", name.c_str());
        ::close(fd);
        return false;
    }
    // A terminal of the xterm family whose entry this machine lacks runs on
    // xterm's capabilities; any other is named with a way out.
    if (!terminal_caps(term, fd, caps_)) {
        std::fprintf(stderr, "%s: unknown terminal type '%s' (try TERM=%s)\n", name.c_str(), term,
                     suggested_term(term));
        ::close(fd);
        return false;
    }
    if (caps_.cup.empty()) {
        std::fprintf(stderr, "%s: terminal type '%s' cannot place the cursor\n", name.c_str(), term);
        ::close(fd);
        return false;
    }

    int wake_pipe[2];
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: cannot set up the terminal: %s\n", name.c_str(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    tty.fd = fd;
    wake_read_ = wake_pipe[0];
    tty.wake_write = wake_pipe[1];

    // Raw input without translations: 8-bit clean, CR stays CR, no flow
    // control, no signal keys; output unprocessed, so a line feed only
    // moves down (the optimiser's cursor motions count on that).
    termios t = tty.saved;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    tty.raw = t;

    const char* no_color = std::getenv("NO_COLOR");
    palette_ = palette_for(caps_, no_color && *no_color);
    video_mode = palette_ == Palette::Mono ? 7 : 3;
    // The terminal speaks the locale's encoding; the process's own locale
    // stays as it is.
    glyphs_ = GlyphSet(locale_codeset(), LineDrawing{caps_.acsc, caps_.smacs, caps_.rmacs, caps_.enacs},
                       !caps_.rev.empty());
    delete output_;
    output_ = new TermOutput(caps_, palette_, glyphs_);

    if (caps_.smcup.size() < sizeof tty.enter) {
        std::memcpy(tty.enter, caps_.smcup.data(), caps_.smcup.size());
        tty.enter_len = caps_.smcup.size();
    }
    out_.reserve(16384);
    out_ = caps_.smcup;  // goes out with the first screen
    read_size();
    prepare_restore_text();
    repaint_all();
    too_small_ = !fits();
    the_terminal = this;
    open_ = true;
    install_all();
    tty.active = 1;
    static bool registered = false;
    if (!registered) registered = std::atexit(shutdown_at_exit) == 0;
    return true;
}

// The terminal's size: what the tty reports, else the terminfo entry's.
void TerminalBackend::read_size() {
    winsize ws{};
    if (ioctl(tty.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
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
    write_all(tty.fd, out_.data(), out_.size());
    out_.clear();
}

// The text the handlers write to give the terminal back: cancel any
// sequence cut off mid-way, reset attributes, full scroll region, cursor
// to the bottom line and visible, leave the alternate screen.
void TerminalBackend::prepare_restore_text() {
    std::string r = "\x18";
    r += caps_.sgr0;
    if (glyphs_.uses_alternate()) r += caps_.rmacs;
    r += expand_cap(caps_.csr, 0, rows_ - 1);
    r += expand_cap(caps_.cup, rows_ - 1, 0);
    r += caps_.cnorm;
    r += caps_.rmcup;
    int next = 1 - tty.restore_index;
    size_t n = std::min(r.size(), sizeof tty.restore[next]);
    std::memcpy(tty.restore[next], r.data(), n);
    tty.restore_len[next] = n;
    tty.restore_index = next;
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
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
    if (tty.resumed) {
        tty.resumed = 0;
        // The give-back reset the attributes, the scroll region and the
        // cursor: everything is drawn again from a cleared screen.
        repaint_all();
    }
    if (tty.resized) {
        tty.resized = 0;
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
    shown_changes_ = video_changes();
    if (too_small_) {
        if (!notice_shown_) draw_notice();
    } else {
        const VideoState& v = video_state();
        output_->frame(v.image, pc_cursor_visible(v), v.cursor_row, v.cursor_col, out_);
    }
    flush();
}

void TerminalBackend::settle() {
    if (open_ && video_changes() != shown_changes_) present();
}

void TerminalBackend::scrolled(int top, int bottom, int left, int right, int lines) {
    if (!open_ || too_small_) return;
    if (left != 0 || right != SCREEN_COLS - 1) return;  // part rows: the diff does it
    if (top < 0 || bottom >= SCREEN_ROWS || top >= bottom || lines == 0) return;
    int height = bottom - top + 1;
    if (lines >= height || -lines >= height) return;
    // The terminal scrolls its region alike; the next present sends the
    // rows that came in.
    output_->scroll(top, bottom, lines);
}

void TerminalBackend::terminal_gone() {
    give_back_raw();
    run_stop_cleanups();
    reraise(SIGHUP);
    std::_Exit(129);
}

void TerminalBackend::read_input() {
    char buf[256];
    ssize_t n = ::read(tty.fd, buf, sizeof buf);
    if (n > 0) {
        std::vector<PcKey> got;
        std::string_view bytes(buf, static_cast<size_t>(n));
        std::string utf8;
        if (!glyphs_.utf8()) {  // the decoder reads UTF-8
            glyphs_.decode_input(bytes, utf8);
            bytes = utf8;
        }
        decoder_.feed(bytes, got);
        take_keys(got);
        last_byte_ms_ = now_ms();
        return;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) terminal_gone();
}

// Keys typed while the notice shows are held for the program until the
// terminal is large enough again, as many as the PC's keyboard buffer
// holds; a key more rings the bell, as the PC does when its buffer is full.
constexpr size_t HELD_KEYS_MAX = 15;

void TerminalBackend::take_keys(const std::vector<PcKey>& got) {
    for (const PcKey& k : got) {
        if (too_small_ && keys_.size() >= HELD_KEYS_MAX) {
            ring();
            continue;
        }
        keys_.push_back(k);
    }
}

// Held bytes that nothing followed within the Esc delay of the last one
// are what they are alone (a lone Esc: the Esc key).
void TerminalBackend::flush_lone_esc() {
    if (!decoder_.pending() || now_ms() - last_byte_ms_ < esc_delay_ms_) return;
    std::vector<PcKey> got;
    decoder_.flush(got);
    take_keys(got);
}

// No key reaches the program while the notice shows: it would act on a
// screen the user cannot see. A terminal that was resized or resumed shows
// the screen again before the first key is given.
bool TerminalBackend::poll_key(PcKey& key) {
    if (open_) {
        if (tty.resized || tty.resumed) present();
        for (;;) {
            pollfd p{tty.fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            if (p.revents & POLLIN) read_input();
            else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) terminal_gone();
            else break;
        }
        flush_lone_esc();
        if (too_small_) return false;
    }
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

PcKey TerminalBackend::wait_key() {
    present();
    while (keys_.empty() || too_small_) {
        if (!open_) {
            // After shutdown there is nothing to read keys from.
            terminal_gone();
        }
        int timeout = -1;
        if (decoder_.pending()) {
            long long left = esc_delay_ms_ - (now_ms() - last_byte_ms_);
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p[2] = {{tty.fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        int n = ::poll(p, 2, timeout);
        if (n < 0) {
            if (errno != EINTR) terminal_gone();
            present();  // a resize or a resume may be waiting
            continue;
        }
        if (n == 0) {
            flush_lone_esc();
            continue;
        }
        if (p[1].revents) present();
        if (p[0].revents & POLLIN) read_input();
        else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) terminal_gone();
    }
    PcKey key = keys_.front();
    keys_.pop_front();
    return key;
}

void TerminalBackend::sleep_ms(int ms) {
    present();
    long long end = now_ms() + (ms > 0 ? ms : 0);
    for (;;) {
        long long left = end - now_ms();
        if (left <= 0) return;
        pollfd p{wake_read_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        if (open_) {
            present();  // a resize or a resume: show the screen again
        } else {
            char drain[64];
            while (::read(wake_read_, drain, sizeof drain) > 0) {
            }
        }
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
    // No handler may act half-way through the give-back.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    flush();
    if (tty.active) {
        int i = tty.restore_index;
        write_all(tty.fd, tty.restore[i], tty.restore_len[i]);
    }
    tcsetattr(tty.fd, TCSANOW, &tty.saved);
    tty.active = 0;
    uninstall_all();
    sigprocmask(SIG_SETMASK, &old, nullptr);

    // What the program left on the PC screen stays readable on the normal
    // screen, as after a DOS program.
    const uint8_t* image = video_state().image;
    if (!is_power_on_screen(image)) {
        std::string text = screen_dump(image, palette_, newline(), glyphs_);
        write_all(tty.fd, text.data(), text.size());
    }
}

void TerminalBackend::report(std::string_view line) {
    shutdown();
    std::string text = glyphs_.encode(line) + newline();
    write_all(tty.fd, text.data(), text.size());
}

// The line end for the normal screen: the terminal's own modes decide
// whether LF alone returns the carriage.
const char* TerminalBackend::newline() const {
    return (tty.saved.c_oflag & OPOST) && (tty.saved.c_oflag & ONLCR) ? "\n" : "\r\n";
}

}  // namespace

Backend* open_terminal_backend(uint8_t& video_mode) {
    static TerminalBackend* backend = nullptr;
    if (!backend) backend = new TerminalBackend();
    if (!backend->open(video_mode)) return nullptr;
    return backend;
}

void power_on() { power_on_with(open_terminal_backend); }

}  // namespace pc
