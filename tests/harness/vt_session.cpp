#include "vt_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <iconv.h>

#include "cp437.h"

extern char** environ;

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

[[noreturn]] void fail_errno(const char* what) {
    throw std::runtime_error(std::string("vt::Session: ") + what + ": " + std::strerror(errno));
}

// Bytes shown the way a person reads an escape sequence: ESC as \e, other
// controls as \xNN.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int cp437_byte_of(char32_t c) {
    if (c == U' ') return 0x20;  // 0x00 shows as a blank too; a blank reads as 0x20
    for (int b = 1; b < 256; ++b)
        if (CP437_UNICODE[b] == c) return b;
    return -1;
}

// Index into the emulator's palette for a colour: 0-255, -1 for the
// terminal's default, -2 for an RGB colour that is none of the 16.
int palette_index(VTermState* state, const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        if (VTERM_COLOR_IS_RGB(&p) && p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green &&
            p.rgb.blue == c.rgb.blue)
            return i;
    }
    return -2;
}

}  // namespace

// ---------------------------------------------------------------- keys ---

std::string_view key_bytes(Key key) {
    switch (key) {
    case Key::Enter: return "\r";
    case Key::Esc: return "\x1b";
    case Key::Tab: return "\t";
    case Key::Backspace: return "\x7f";
    case Key::CtrlC: return "\x03";
    case Key::F1: return "\x1bOP";
    case Key::F2: return "\x1bOQ";
    case Key::F3: return "\x1bOR";
    case Key::F4: return "\x1bOS";
    case Key::F5: return "\x1b[15~";
    case Key::F6: return "\x1b[17~";
    case Key::F7: return "\x1b[18~";
    case Key::F8: return "\x1b[19~";
    case Key::F9: return "\x1b[20~";
    case Key::F10: return "\x1b[21~";
    case Key::F11: return "\x1b[23~";
    case Key::F12: return "\x1b[24~";
    case Key::Up: return "\x1b[A";
    case Key::Down: return "\x1b[B";
    case Key::Right: return "\x1b[C";
    case Key::Left: return "\x1b[D";
    case Key::Home: return "\x1b[H";
    case Key::End: return "\x1b[F";
    case Key::PgUp: return "\x1b[5~";
    case Key::PgDn: return "\x1b[6~";
    case Key::Ins: return "\x1b[2~";
    case Key::Del: return "\x1b[3~";
    }
    return {};
}

// -------------------------------------------------------------- colours ---

int ansi_to_pc(int ansi) {
    static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (ansi < 0 || ansi > 15) return -1;
    return order[ansi & 7] | (ansi & 8);
}

int pc_to_ansi(int pc) {
    // The swap of blue and red, cyan and brown is its own inverse.
    return ansi_to_pc(pc);
}

int pc_foreground(const Cell& cell, bool bold_is_bright) {
    int pc;
    if (cell.fg_index == -1) pc = 7;
    else if (cell.fg_index >= 0 && cell.fg_index < 16) pc = ansi_to_pc(cell.fg_index);
    else return -1;
    if (bold_is_bright && cell.bold && pc < 8) pc += 8;
    return pc;
}

int pc_background(const Cell& cell) {
    if (cell.bg_index == -1) return 0;
    if (cell.bg_index >= 0 && cell.bg_index < 16) return ansi_to_pc(cell.bg_index);
    return -1;
}

std::string utf8_of(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

std::string ExitStatus::describe() const {
    char buf[96];
    if (!ended) return "still running";
    if (exited) std::snprintf(buf, sizeof buf, "exited with code %d", code);
    else std::snprintf(buf, sizeof buf, "killed by signal %d (%s)", signal, strsignal(signal));
    return buf;
}

// -------------------------------------------------------------- session ---

Session::Session(Options options) : options_(std::move(options)) {
    rows_ = options_.rows;
    cols_ = options_.cols;
    vt_ = vterm_new(rows_, cols_);
    if (!vt_) throw std::runtime_error("vt::Session: vterm_new failed");
    vterm_set_utf8(vt_, 1);
    if (options_.default_fg >= 0 || options_.default_bg >= 0) {
        VTermState* state = vterm_obtain_state(vt_);
        VTermColor fg, bg;
        vterm_state_get_default_colors(state, &fg, &bg);
        auto rgb = [](VTermColor& c, long v) {
            if (v >= 0) vterm_color_rgb(&c, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        };
        rgb(fg, options_.default_fg);
        rgb(bg, options_.default_bg);
        vterm_state_set_default_colors(state, &fg, &bg);
    }
    screen_ = vterm_obtain_screen(vt_);
    set_charset();
    vterm_screen_enable_altscreen(screen_, 1);
    // libvterm keeps the pointer: the table lives as long as the program.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.movecursor = &Session::cb_movecursor;
        cb.settermprop = &Session::cb_settermprop;
        cb.bell = &Session::cb_bell;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    try {
        start();
    } catch (...) {
        vterm_free(vt_);
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        throw;
    }
}

Session::~Session() {
    if (pid_ > 0 && !status_.ended) {
        if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_) vterm_free(vt_);
}

void Session::start() {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    // The kernel's default modes of a new pty are a cooked shell terminal.
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) fail_errno("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    if (tcgetattr(slave_, &termios_before_) != 0) fail_errno("tcgetattr");

    // Everything the child needs is built before fork, so the child only
    // makes system calls.
    std::vector<std::string> env;
    auto overridden = [&](std::string_view entry) {
        std::string_view name = entry.substr(0, entry.find('='));
        if (name == "TERM" || name == "NO_COLOR" || name == "LINES" || name == "COLUMNS")
            return true;
        if (!options_.locale.empty() && (name == "LANG" || name.substr(0, 3) == "LC_")) return true;
        for (auto& [k, v] : options_.env)
            if (name == k) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    if (!options_.term.empty()) env.push_back("TERM=" + options_.term);
    if (options_.no_color) env.emplace_back("NO_COLOR=1");
    if (!options_.locale.empty()) env.push_back("LC_ALL=" + options_.locale);
    for (auto& [k, v] : options_.env) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{options_.program};
    args.insert(args.end(), options_.args.begin(), options_.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pid_pipe[2] = {-1, -1};
    if (options_.job_control && pipe2(pid_pipe, O_CLOEXEC) != 0) fail_errno("pipe");

    pid_ = fork();
    if (pid_ < 0) fail_errno("fork");
    if (pid_ == 0) {
        // A session of its own with the pty as controlling terminal, so
        // /dev/tty is the pty.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU,
                        SIGCHLD, SIGWINCH})
            ::signal(sig, SIG_DFL);
        if (!options_.cwd.empty() && chdir(options_.cwd.c_str()) != 0) {
            const char msg[] = "vt::Session: cannot change directory\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(127);
        }
        if (options_.job_control) {
            pid_t job = fork();
            if (job == 0) {
                // Into the foreground in a process group of its own.
                ::signal(SIGTTOU, SIG_IGN);
                setpgid(0, 0);
                tcsetpgrp(0, getpid());
                ::signal(SIGTTOU, SIG_DFL);
                execve(argv[0], argv.data(), envp.data());
                const char msg[] = "vt::Session: cannot execute the program\n";
                (void)!write(2, msg, sizeof msg - 1);
                _exit(127);
            }
            if (job < 0) _exit(127);
            setpgid(job, job);
            (void)!write(pid_pipe[1], &job, sizeof job);
            // The stand-in shell: waits through stops and ends as the job did.
            for (;;) {
                int st = 0;
                pid_t r = waitpid(job, &st, WUNTRACED);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) _exit(127);
                if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
                if (WIFSIGNALED(st)) {
                    ::signal(WTERMSIG(st), SIG_DFL);
                    kill(getpid(), WTERMSIG(st));
                    _exit(128 + WTERMSIG(st));
                }
            }
        }
        execve(argv[0], argv.data(), envp.data());
        const char msg[] = "vt::Session: cannot execute the program\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    program_pid_ = pid_;
    if (options_.job_control) {
        close(pid_pipe[1]);
        pid_t job = -1;
        ssize_t n;
        do {
            n = read(pid_pipe[0], &job, sizeof job);
        } while (n < 0 && errno == EINTR);
        close(pid_pipe[0]);
        if (n == sizeof job) program_pid_ = job;
    }
}

void Session::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("write to pty");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// The emulator decodes UTF-8 only (its line-drawing set included): a
// single-byte encoding reaches it converted.
void Session::set_charset() {
    const std::string& name = options_.charset;
    std::string plain;
    for (char c : name)
        if (c != '-' && c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (plain == "UTF8") return;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("vt::Session: no charset " + name);
    single_byte_ = true;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i), out[8];
        char *ip = &in, *op = out;
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
        high_bytes_[i] = ok ? std::string(out, static_cast<size_t>(op - out)) : "\xEF\xBF\xBD";
    }
    iconv_close(cd);
}

void Session::feed(const char* data, size_t n) {
    raw_.append(data, n);
    std::string_view text(data, n);
    std::string utf8;
    if (single_byte_) {
        for (size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(data[i]);
            if (b < 0x80) utf8 += data[i];
            else utf8 += high_bytes_[b - 0x80];
        }
        text = utf8;
    }
    if (options_.back_color_erase) {
        vterm_input_write(vt_, text.data(), text.size());
    } else {
        std::string fed;
        no_bce_.filter(text, fed);
        vterm_input_write(vt_, fed.data(), fed.size());
    }
    // The emulator's answers (device reports and the like).
    char answer[256];
    size_t got;
    while ((got = vterm_output_read(vt_, answer, sizeof answer)) > 0)
        if (options_.answer_terminal) send(std::string_view(answer, got));
}

size_t Session::pump(int timeout_ms) {
    size_t total = 0;
    int wait = timeout_ms;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail_errno("poll");
        }
        if (r == 0 || !(p.revents & POLLIN)) break;
        char buf[65536];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EIO: no one on the other side
        }
        if (n == 0) break;
        feed(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
        wait = 0;  // having got something, take only what is already there
    }
    reap(false);
    return total;
}

void Session::reap(bool block) {
    if (status_.ended || pid_ <= 0) return;
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    status_.ended = true;
    if (WIFEXITED(st)) {
        status_.exited = true;
        status_.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        status_.signal = WTERMSIG(st);
    }
}

testing::AssertionResult Session::timeout_failure(std::string_view what, int timeout_ms) const {
    std::string tail = raw_.size() > 400 ? raw_.substr(raw_.size() - 400) : raw_;
    return testing::AssertionFailure()
           << "timed out after " << timeout_ms << " ms waiting for " << what << "; the program "
           << status_.describe() << "; " << raw_.size() << " bytes of output, ending in:\n"
           << escaped(tail) << "\nThe screen:\n"
           << screen_text();
}

testing::AssertionResult Session::wait_until(const std::function<bool()>& done,
                                             std::string_view what, int timeout_ms) {
    auto start = Clock::now();
    for (;;) {
        pump(0);
        if (done()) return testing::AssertionSuccess();
        int left = timeout_ms - elapsed_ms(start);
        if (left <= 0) return timeout_failure(what, timeout_ms);
        pump(left < 10 ? left : 10);
    }
}

testing::AssertionResult Session::wait_for_text(int row, std::string_view utf8, int timeout_ms) {
    auto shows = [&] {
        if (row > 0) return row_text(row).find(utf8) != std::string::npos;
        for (int r = 1; r <= rows_; ++r)
            if (row_text(r).find(utf8) != std::string::npos) return true;
        return false;
    };
    std::string what = "\"" + std::string(utf8) + "\" " +
                       (row > 0 ? "on row " + std::to_string(row) : std::string("on the screen"));
    return wait_until(shows, what, timeout_ms);
}

testing::AssertionResult Session::wait_quiet(int quiet_ms, int timeout_ms) {
    auto start = Clock::now();
    auto last = Clock::now();
    for (;;) {
        int left = timeout_ms - elapsed_ms(start);
        if (left <= 0)
            return timeout_failure(std::to_string(quiet_ms) + " ms without output", timeout_ms);
        int slice = quiet_ms - elapsed_ms(last);
        if (slice <= 0) return testing::AssertionSuccess();
        if (pump(slice < left ? slice : left) > 0) last = Clock::now();
    }
}

testing::AssertionResult Session::wait_exit(int timeout_ms) {
    testing::AssertionResult r =
        wait_until([this] { return status_.ended; }, "the program to end", timeout_ms);
    // The pty keeps what the program wrote before it ended (we hold the
    // slave side open), so this reads all of it.
    while (pump(0) > 0) {
    }
    return r;
}

// ---------------------------------------------------------------- screen ---

Cell Session::cell(int col, int row) const {
    Cell c;
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return c;
    VTermScreenCell sc;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &sc);
    c.utf8.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && sc.chars[i] != 0; ++i)
        c.utf8 += utf8_of(sc.chars[i]);
    c.ch = sc.chars[0] ? sc.chars[0] : U' ';
    if (c.utf8.empty()) c.utf8 = " ";
    c.cp437 = c.utf8.size() == utf8_of(c.ch).size() ? cp437_byte_of(c.ch) : -1;
    c.fg = sc.fg;
    c.bg = sc.bg;
    VTermState* state = vterm_obtain_state(vt_);
    c.fg_index = palette_index(state, sc.fg, true);
    c.bg_index = palette_index(state, sc.bg, false);
    c.bold = sc.attrs.bold;
    c.underline = sc.attrs.underline != 0;
    c.blink = sc.attrs.blink;
    c.reverse = sc.attrs.reverse;
    return c;
}

std::string Session::row_text(int row) const {
    std::string s;
    if (row < 1 || row > rows_) return s;
    for (int col = 1; col <= cols_; ++col) {
        VTermScreenCell sc;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &sc);
        if (sc.chars[0] == 0xFFFFFFFF) continue;  // right half of a wide glyph
        s += cell(col, row).utf8;
    }
    size_t end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string Session::screen_text() const {
    std::string s;
    char buf[128];
    std::snprintf(buf, sizeof buf, "    +%s+\n", std::string(static_cast<size_t>(cols_), '-').c_str());
    std::string rule = buf;
    s += rule;
    for (int row = 1; row <= rows_; ++row) {
        std::string text = row_text(row);
        size_t glyphs = 0;
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++glyphs;
        std::snprintf(buf, sizeof buf, "%3d |", row);
        s += buf;
        s += text;
        if (glyphs < static_cast<size_t>(cols_)) s += std::string(cols_ - glyphs, ' ');
        s += "|\n";
    }
    s += rule;
    std::snprintf(buf, sizeof buf, "cursor at column %d, row %d, %s; %s screen\n", cursor_col(),
                  cursor_row(), cursor_visible_ ? "visible" : "hidden",
                  alt_screen_ ? "alternate" : "normal");
    s += buf;
    return s;
}

int Session::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int Session::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int Session::cb_movecursor(VTermPos, VTermPos, int, void*) { return 1; }

int Session::cb_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
    return 1;
}

int Session::cb_bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
}

// ------------------------------------------------------------------- pty ---

void Session::resize(int rows, int cols) {
    pump(0);  // what came before is laid out at the old size
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) fail_errno("TIOCSWINSZ");
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

void Session::signal(int sig) {
    if (program_pid_ > 0 && !status_.ended) kill(program_pid_, sig);
}

bool Session::stopped() const {
    if (program_pid_ <= 0 || status_.ended) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(program_pid_));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // "pid (name) S ...": the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    return close && close[1] == ' ' && (close[2] == 'T' || close[2] == 't');
}

termios Session::termios_now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

testing::AssertionResult Session::terminal_restored() const {
    std::string problems;
    if (alt_screen_) problems += "the alternate screen is still on; ";
    if (!cursor_visible_) problems += "the cursor is still hidden; ";
    termios now = termios_now();
    const termios& was = termios_before_;
    char buf[128];
    auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a == b) return;
        std::snprintf(buf, sizeof buf, "%s was %#o, now %#o; ", name, a, b);
        problems += buf;
    };
    flags("c_iflag", was.c_iflag, now.c_iflag);
    flags("c_oflag", was.c_oflag, now.c_oflag);
    flags("c_cflag", was.c_cflag, now.c_cflag);
    flags("c_lflag", was.c_lflag, now.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (was.c_cc[i] == now.c_cc[i]) continue;
        std::snprintf(buf, sizeof buf, "c_cc[%d] was %d, now %d; ", i, was.c_cc[i], now.c_cc[i]);
        problems += buf;
    }
    if (problems.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the terminal is not as it was: " << problems
                                       << "\nThe screen:\n"
                                       << screen_text();
}

}  // namespace vt
