// pager_bench: lumeda against less and against the floor of its first frame,
// in a pseudo-terminal.
//
//   pager_bench --lumeda PATH --spawn PATH [--rounds N] [--quiet-ms N] [--less PATH]
//               [--terms T1,T2...] [--cc PATH] [--save-floor DIR] [--baseline PATH]
//   pager_bench --spawn PATH [--terms T] [--quiet-ms N] --exec PROGRAM [ARG...]
//
// Each run starts a program in an 80 x 25 pty (TERM as given; by default
// xterm-256color, then tmux-256color) read through libvterm.
//
// Sessions, lumeda against less:
//   - the time from the start until the first page is fully on the screen,
//     and the bytes written to the terminal up to then;
//   - bytes and time for each key: PgDn x6, PgUp x6, Down x5, Up x5, End, Home
//     (the keys as the emulator encodes them in the mode the program set);
//   - the program's CPU time and peak memory (its own wait4() rusage,
//     collected by the small `spawn` launcher).
// Starts, lumeda against the floor and less: the program starts, shows its
// first page, gets its quit key at once and ends; first page time, CPU time
// and peak memory of that whole run.
//
// The floor is the least a program can do to show lumeda's first page: a
// static C program without stdio that sets the same raw modes on its
// terminal, writes the bytes lumeda wrote up to its first page in one
// write(), waits for a key, writes the bytes lumeda writes when it leaves,
// and restores the modes. The bytes are captured from lumeda itself on each
// TERM and compiled into the floor's data at benchmark time (with --cc, by
// default the C compiler of the build), so it writes exactly lumeda's frame
// and reads nothing but its key. --save-floor keeps its source and program.
//
// "Fully on the screen" is the same test for all: every document row of the
// first page shows its line, the status or prompt row is not blank, and then
// no output comes for the quiet time; the time is that of the last byte
// before the quiet. A key's time is from sending it to its last output byte.
//
// The document: lumeda's own text, exported with F1 F6 into LUMEDA.TXT in a
// temporary directory (where a copy of lumeda runs), and given to less as
// UTF-8. After one warm-up of each, every round runs the lumeda and less
// sessions, then the three starts in an order shuffled from round to round
// (a fixed seed), so that no start always follows the same program; the
// report shows each figure's median and range and the medians of the
// paired ratios.
//
// --baseline PATH: another build of lumeda (the one a change starts from)
// joins each round's starts, from a directory of its own under the same
// name, and the starts' table gains the ratio lumeda/baseline: two builds
// compared in one run, each round's pair on the same machine moment.
//
// --exec runs one command in the same pty (for profilers: strace, perf,
// valgrind wrapped around lumeda, or a loop of starts): it types Esc each
// time the output went quiet, until the command ends, and prints the time to
// the first quiet, the bytes up to then and the command's rusage.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "bench_util.h"
#include "pc/cp437.h"
#include "pty_process.h"
#include "terminal/terminfo.h"

namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 25, COLS = 80;

long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string utf8_of(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One program in a pty (the tests' driver), its screen kept by libvterm.
// The program runs under the `spawn` launcher, which writes its rusage to a
// report file when it ends.
class Pty {
public:
    Pty(const std::string& spawn, const std::vector<std::string>& argv, const std::string& cwd,
        const std::string& term)
        : report_path_(report_file()) {
        vt_ = vterm_new(ROWS, COLS);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        vt::PtySpawn how;
        how.program = spawn;
        how.args = {report_path_};
        how.args.insert(how.args.end(), argv.begin(), argv.end());
        how.cwd = cwd;
        how.env = vt::environment_with({{"TERM", term}, {"LANG", "C.UTF-8"}, {"LESSHISTFILE", "-"}},
                                       {"LC_ALL", "NO_COLOR", "COLORTERM", "LESS", "LESSOPEN", "LESSCLOSE"});
        how.rows = ROWS;
        how.cols = COLS;
        how.keep_terminal = false;  // the end of the program's side shows as a hang-up
        try {
            proc_ = std::make_unique<vt::PtyProcess>(how);
        } catch (...) {
            vterm_free(vt_);
            throw;
        }
    }
    ~Pty() {
        proc_.reset();  // kills and reaps the launcher if it still runs
        ::unlink(report_path_.c_str());
        vterm_free(vt_);
    }

    // Reads what is there, waiting at most `timeout_ms` for the first bytes.
    // Returns the bytes read; `last_ns` is when the last of them came.
    size_t pump(int timeout_ms) {
        if (hung_up) return 0;
        std::string got;
        size_t n = proc_->read(got, timeout_ms);
        if (n == 0) {
            // Nothing in the time, or every process on the terminal closed it.
            if (proc_->poll_exit().ended) hung_up = true;
            return 0;
        }
        last_ns = now_ns();
        bytes += n;
        seen += got;
        vterm_input_write(vt_, got.data(), n);
        drain_answers();
        return n;
    }

    // Pumps until `done()` holds and then no output came for `quiet_ms`.
    bool settle(const std::function<bool()>& done, int quiet_ms, int timeout_ms = 10000) {
        long long end = now_ns() + timeout_ms * 1000000LL;
        bool ok = done();
        while (!hung_up && now_ns() < end) {
            size_t n = pump(quiet_ms);
            if (n == 0 && ok) return true;
            if (n > 0) ok = done();
        }
        return hung_up && ok;  // no more output can come
    }

    void key(VTermKey k) {
        if (keymap) {
            auto it = keymap->find(k);
            if (it != keymap->end()) {
                send(it->second.data(), it->second.size());
                return;
            }
        }
        vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
        send_generated();
    }
    void text(char32_t c) {
        vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
        send_generated();
    }

    std::string row(int r) const {  // 1-based, UTF-8, trailing blanks cut
        std::string s;
        for (int c = 0; c < COLS; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
            char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
            s += utf8_of(ch);
        }
        return rtrim(s);
    }

    // Waits for the program's end, pumping; fills the launcher's report.
    bool finish(int timeout_ms, long long& start_ns, double& cpu_ms, long& maxrss_kb, int& status) {
        long long end = now_ns() + timeout_ms * 1000000LL;
        while (!ended() && now_ns() < end) {
            if (hung_up) poll(nullptr, 0, 1);  // nothing to read: wait for the end
            pump(20);
        }
        if (!ended()) return false;
        char line[256] = {0};
        std::FILE* f = std::fopen(report_path_.c_str(), "r");
        if (!f) return false;
        bool got = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        long long user_us, sys_us;
        if (!got || std::sscanf(line, "%lld %lld %lld %ld %d", &start_ns, &user_us, &sys_us, &maxrss_kb, &status) != 5)
            return false;
        cpu_ms = (user_us + sys_us) / 1000.0;
        return true;
    }

    // True once the program (its launcher) has ended; reaps it.
    bool ended() { return proc_->poll_exit().ended; }

    size_t bytes = 0;
    long long last_ns = 0;
    bool hung_up = false;  // the terminal's other side is closed
    std::string seen;  // every byte the program wrote, in order
    const std::map<int, std::string>* keymap = nullptr;  // keys sent as these bytes

private:
    void drain_answers() {
        char buf[256];
        while (vterm_output_read(vt_, buf, sizeof buf) > 0) {
        }
    }
    void send_generated() {
        char buf[64];
        send(buf, vterm_output_read(vt_, buf, sizeof buf));
    }
    void send(const char* buf, size_t n) { proc_->write(std::string_view(buf, n)); }

    // A report file of its own for each start (several may be made at once).
    static std::string report_file() {
        static int made = 0;
        return (fs::temp_directory_path() /
                ("pager_bench." + std::to_string(::getpid()) + "." + std::to_string(++made) + ".rusage"))
            .string();
    }

    std::string report_path_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::unique_ptr<vt::PtyProcess> proc_;
};

struct KeyStep {
    const char* name;
    VTermKey key;
    int times;
};
const KeyStep STEPS[] = {
    {"PgDn", VTERM_KEY_PAGEDOWN, 6}, {"PgUp", VTERM_KEY_PAGEUP, 6}, {"Down", VTERM_KEY_DOWN, 5},
    {"Up", VTERM_KEY_UP, 5},         {"End", VTERM_KEY_END, 1},     {"Home", VTERM_KEY_HOME, 1},
};
constexpr int NSTEPS = sizeof STEPS / sizeof STEPS[0];

struct Run {
    double first_ms = 0;
    double first_bytes = 0;
    double key_bytes[NSTEPS] = {};  // mean per press
    double key_ms[NSTEPS] = {};
    double cpu_ms = 0;
    double maxrss_kb = 0;
    std::string first_output;  // the bytes up to the first page
    std::string last_output;   // the bytes after the quit key
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    int first_doc_row;   // the screen row of document line 1
    int doc_rows;        // document rows on the first page
    bool quit_with_esc;  // else 'q'
};

struct Setup {
    std::string spawn;
    std::string dir;
    std::string term = "xterm-256color";
    std::vector<std::string> lines;  // the document, UTF-8, trailing blanks cut
    int quiet_ms = 40;
    std::map<int, std::string> keys;  // VTermKey -> the bytes this terminal type sends
    std::string save_floor;           // a directory to keep the floor programs in
};

// libvterm encodes keys as an xterm does. Another terminal type sends the
// keys that its terminfo entry names (as tmux does for the programs in it),
// so a program that decodes only its entry's strings still gets its keys.
std::map<int, std::string> terminal_keys(const std::string& term) {
    std::map<int, std::string> keys;
    if (term.starts_with("xterm")) return keys;
    ::term::TerminfoEntry entry;
    if (!entry.load(term.c_str())) return keys;
    const std::pair<int, int> caps[] = {
        {VTERM_KEY_PAGEDOWN, ::term::ti::KNP}, {VTERM_KEY_PAGEUP, ::term::ti::KPP},  {VTERM_KEY_DOWN, ::term::ti::KCUD1},
        {VTERM_KEY_UP, ::term::ti::KCUU1},     {VTERM_KEY_END, ::term::ti::KEND},    {VTERM_KEY_HOME, ::term::ti::KHOME},
        {VTERM_KEY_FUNCTION(1), ::term::ti::KF1}, {VTERM_KEY_FUNCTION(6), ::term::ti::KF6},
    };
    for (auto [k, index] : caps) {
        const char* v = entry.string(index);
        if (v && *v) keys[k] = v;
    }
    return keys;
}

// One run of `prog`: its first page, then the key steps (with `keys`) or
// none, then its quit key and its end.
Run run_once(const Program& prog, const Setup& setup, bool keys) {
    Run r;
    long long t0 = now_ns();
    Pty pty(setup.spawn, prog.argv, setup.dir, setup.term);
    pty.keymap = &setup.keys;
    auto first_page = [&] {
        for (int i = 0; i < prog.doc_rows; ++i)
            if (pty.row(prog.first_doc_row + i) != setup.lines[static_cast<size_t>(i)]) return false;
        return !pty.row(ROWS).empty();
    };
    if (!pty.settle(first_page, setup.quiet_ms))
        throw std::runtime_error(prog.name + ": the first page did not appear on " + setup.term);
    long long first_ns = pty.last_ns;
    r.first_bytes = static_cast<double>(pty.bytes);
    r.first_output = pty.seen;

    for (int s = 0; keys && s < NSTEPS; ++s) {
        double bytes = 0, ms = 0;
        for (int i = 0; i < STEPS[s].times; ++i) {
            size_t before = pty.bytes;
            long long sent = now_ns();
            pty.last_ns = 0;
            pty.key(STEPS[s].key);
            pty.settle([] { return true; }, setup.quiet_ms);
            bytes += static_cast<double>(pty.bytes - before);
            if (pty.last_ns > 0) ms += (pty.last_ns - sent) / 1e6;
        }
        r.key_bytes[s] = bytes / STEPS[s].times;
        r.key_ms[s] = ms / STEPS[s].times;
    }

    size_t before_quit = pty.seen.size();
    if (prog.quit_with_esc) pty.key(VTERM_KEY_ESCAPE);
    else pty.text(U'q');
    long long start_ns = t0;
    double cpu_ms = 0;
    long maxrss = 0;
    int status = 0;
    if (!pty.finish(5000, start_ns, cpu_ms, maxrss, status))
        throw std::runtime_error(prog.name + ": did not end");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(prog.name + ": ended with status " + std::to_string(status));
    r.last_output = pty.seen.substr(before_quit);
    r.first_ms = (first_ns - start_ns) / 1e6;
    r.cpu_ms = cpu_ms;
    r.maxrss_kb = static_cast<double>(maxrss);
    return r;
}

// Runs lumeda once with F1 F6 so it writes its document to LUMEDA.TXT.
std::vector<std::string> export_document(const Setup& setup, const std::string& lumeda) {
    {
        Pty pty(setup.spawn, {lumeda}, setup.dir, setup.term);
        pty.keymap = &setup.keys;
        pty.settle([&] { return !pty.row(ROWS).empty(); }, 100);
        pty.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
        pty.settle([] { return true; }, 100);
        pty.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)));
        pty.settle([] { return true; }, 200);
        pty.key(VTERM_KEY_ESCAPE);
        long long s;
        double c;
        long m;
        int st;
        if (!pty.finish(5000, s, c, m, st)) throw std::runtime_error("lumeda: export run did not end");
    }
    std::ifstream in(fs::path(setup.dir) / "LUMEDA.TXT", std::ios::binary);
    if (!in) throw std::runtime_error("lumeda did not export LUMEDA.TXT");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string u;
        for (unsigned char ch : line) u += utf8_of(CP437_UNICODE[ch]);
        lines.push_back(u);
    }
    // The export holds the title line first, then the document lines.
    if (lines.size() < 2) throw std::runtime_error("LUMEDA.TXT is too short");
    lines.erase(lines.begin());
    std::ofstream out(fs::path(setup.dir) / "document.txt", std::ios::binary);
    for (auto& l : lines) out << l << '\n';
    for (auto& l : lines) l = rtrim(l);
    return lines;
}

// ------------------------------------------------------------- the floor ---

std::string c_array(const char* name, const std::string& bytes) {
    std::string out = "static const char " + std::string(name) + "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%s%d,", i % 24 ? "" : "\n", static_cast<signed char>(bytes[i]));
        out += b;
    }
    return out + "0};\n";  // a trailing 0 keeps an empty text a valid array
}

// The floor program's source: lumeda's raw modes (the same flags), its first
// page and its leaving bytes as data, nothing else.
std::string floor_source(const std::string& frame, const std::string& leave) {
    return c_array("frame", frame) + c_array("leave", leave) + R"(
#include <termios.h>
#include <unistd.h>

int main(void) {
    struct termios saved, raw;
    char key[64];
    if (tcgetattr(0, &saved) != 0) return 1;
    raw = saved;
    raw.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~(tcflag_t)OPOST;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~(tcflag_t)(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    if (write(1, frame, sizeof frame - 1) != (ssize_t)(sizeof frame - 1)) return 1;
    if (read(0, key, sizeof key) <= 0) return 1;
    if (write(1, leave, sizeof leave - 1) != (ssize_t)(sizeof leave - 1)) return 1;
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
)";
}

std::string term_tag(const std::string& term) {
    std::string t;
    for (char c : term) t += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return t;
}

// Captures lumeda's first page and leaving bytes on setup.term and builds
// the floor that writes them; returns its path.
std::string build_floor(const Setup& setup, const Program& lumeda, const std::string& cc) {
    Run captured = run_once(lumeda, setup, false);
    fs::path base = fs::path(setup.dir) / ("floor_" + term_tag(setup.term));
    fs::path src = base.string() + ".c";
    std::ofstream(src, std::ios::binary) << floor_source(captured.first_output, captured.last_output);
    if (benchutil::run_command({cc, "-O2", "-static", "-o", base.string(), src.string()}) != 0)
        throw std::runtime_error("cannot build the floor with " + cc + " -static (is the static C library there?)");
    if (!setup.save_floor.empty()) {
        fs::create_directories(setup.save_floor);
        for (const fs::path& p : {src, base})
            fs::copy_file(p, fs::path(setup.save_floor) / p.filename(), fs::copy_options::overwrite_existing);
    }
    return base.string();
}

// ------------------------------------------------------------- reporting ---

using benchutil::median;

struct Figure {
    std::string name;
    std::function<double(const Run&)> get;
};

// One table: a column per program, then the median of the paired ratios
// first/other for each other program named in `ratio_to`.
void report(const std::vector<std::string>& names, const std::vector<std::vector<Run>>& runs,
            const std::vector<Figure>& figs, const std::vector<size_t>& ratio_to) {
    std::printf("%-20s", "figure");
    for (const auto& n : names) std::printf(" %26s", (n + " median [min-max]").c_str());
    for (size_t j : ratio_to) std::printf(" %14s", (names[0] + "/" + names[j]).c_str());
    std::printf("\n");
    for (const Figure& f : figs) {
        std::printf("%-20s", f.name.c_str());
        for (const auto& v : runs) {
            std::vector<double> x;
            for (const Run& r : v) x.push_back(f.get(r));
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f [%.2f-%.2f]", median(x), *std::min_element(x.begin(), x.end()),
                          *std::max_element(x.begin(), x.end()));
            std::printf(" %26s", buf);
        }
        for (size_t j : ratio_to) {
            std::vector<double> ratio;
            for (size_t i = 0; i < runs[0].size(); ++i) {
                double y = f.get(runs[j][i]);
                if (y > 0) ratio.push_back(f.get(runs[0][i]) / y);
            }
            char r[32];
            if (ratio.empty()) std::snprintf(r, sizeof r, "-");
            else std::snprintf(r, sizeof r, "%.3f", median(ratio));
            std::printf(" %14s", r);
        }
        std::printf("\n");
    }
}

std::vector<Figure> session_figures() {
    std::vector<Figure> figs = {
        {"first page, ms", [](const Run& r) { return r.first_ms; }},
        {"first page, bytes", [](const Run& r) { return r.first_bytes; }},
    };
    for (int s = 0; s < NSTEPS; ++s) {
        figs.push_back({std::string(STEPS[s].name) + ", bytes/key", [s](const Run& r) { return r.key_bytes[s]; }});
        figs.push_back({std::string(STEPS[s].name) + ", ms/key", [s](const Run& r) { return r.key_ms[s]; }});
    }
    figs.push_back({"CPU time, ms", [](const Run& r) { return r.cpu_ms; }});
    figs.push_back({"peak memory, KiB", [](const Run& r) { return r.maxrss_kb; }});
    return figs;
}

std::vector<Figure> start_figures() {
    return {
        {"first page, ms", [](const Run& r) { return r.first_ms; }},
        {"first page, bytes", [](const Run& r) { return r.first_bytes; }},
        {"CPU time, ms", [](const Run& r) { return r.cpu_ms; }},
        {"peak memory, KiB", [](const Run& r) { return r.maxrss_kb; }},
    };
}

// The medians of the paired ratios a/b of one figure.
double paired_ratio(const std::vector<Run>& a, const std::vector<Run>& b, const Figure& f) {
    std::vector<double> ratio;
    for (size_t i = 0; i < a.size(); ++i)
        if (f.get(b[i]) > 0) ratio.push_back(f.get(a[i]) / f.get(b[i]));
    return median(ratio);
}

// The targets: lumeda's first page within 1.25 x the floor's time and its
// peak memory within 1.5 x the floor's; bytes per key at most less's.
void report_targets(const std::vector<Run>& lumeda_start, const std::vector<Run>& floor_start,
                    const std::vector<Run>& lumeda_session, const std::vector<Run>& less_session) {
    std::vector<Figure> sf = start_figures();
    double t = paired_ratio(lumeda_start, floor_start, sf[0]);
    double m = paired_ratio(lumeda_start, floor_start, sf[3]);
    std::printf("targets: first page/floor %.3f (at most 1.25) %s; peak memory/floor %.3f (at most 1.5) %s;",
                t, t <= 1.25 ? "met" : "NOT met", m, m <= 1.5 ? "met" : "NOT met");
    std::vector<Figure> kf = session_figures();
    bool keys_ok = true;
    for (const Figure& f : kf)
        if (f.name.find("bytes/key") != std::string::npos)
            keys_ok = keys_ok && paired_ratio(lumeda_session, less_session, f) <= 1.0;
    std::printf(" bytes per key at most less's: %s\n", keys_ok ? "met" : "NOT met");
}

// --------------------------------------------------------------- driving ---

void bench_term(Setup setup, const std::string& exe, const std::string& less, const std::string& cc,
                int rounds, const std::string& baseline_exe) {
    Program ours{"lumeda", {exe}, 2, 23, true};
    Program peer{"less", {less, "document.txt"}, 1, 24, false};
    std::string floor_exe = build_floor(setup, ours, cc);
    Program base{"floor", {floor_exe}, 2, 23, true};
    Program baseline{"baseline", {baseline_exe}, 2, 23, true};
    if (!baseline_exe.empty()) run_once(baseline, setup, false);

    run_once(ours, setup, true);
    run_once(peer, setup, true);
    Run f = run_once(base, setup, false);
    Run l = run_once(ours, setup, false);
    if (f.first_output != l.first_output)
        throw std::runtime_error("the floor's first page differs from lumeda's on " + setup.term);

    std::vector<Run> a, b;
    std::vector<const Program*> start_progs = {&ours, &base, &peer};  // lumeda, floor, less[, baseline]
    if (!baseline_exe.empty()) start_progs.push_back(&baseline);
    const int nstarts = static_cast<int>(start_progs.size());
    std::vector<std::vector<Run>> starts(start_progs.size());
    // The starts of a round in an order shuffled from round to round (the
    // same seed each run): a start finds the caches as the one before it
    // left them, so no program may always follow the same other (less,
    // the largest, would slow whichever came after it).
    std::mt19937 shuffler(20270103);
    std::vector<int> order(static_cast<size_t>(nstarts));
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < rounds; ++i) {
        a.push_back(run_once(ours, setup, true));
        b.push_back(run_once(peer, setup, true));
        std::shuffle(order.begin(), order.end(), shuffler);
        for (int p : order) starts[static_cast<size_t>(p)].push_back(run_once(*start_progs[p], setup, false));
    }
    std::printf("\nTERM=%s: first page %zu bytes, leaving %zu bytes\n", setup.term.c_str(), l.first_output.size(),
                l.last_output.size());
    std::printf("sessions (first page, the keys, quit):\n");
    report({"lumeda", "less"}, {a, b}, session_figures(), {1});
    std::printf("starts (first page, quit):\n");
    if (baseline_exe.empty()) report({"lumeda", "floor", "less"}, starts, start_figures(), {1, 2});
    else report({"lumeda", "floor", "less", "baseline"}, starts, start_figures(), {1, 2, 3});
    report_targets(starts[0], starts[1], a, b);
}

// --exec: one command in the pty; Esc each time its output went quiet,
// until it ends (so a profiler's loop of many starts gets its keys).
int exec_once(const Setup& setup, const std::vector<std::string>& argv) {
    long long t0 = now_ns();
    Pty pty(setup.spawn, argv, setup.dir, setup.term);
    pty.keymap = &setup.keys;
    double first_ms = -1;
    size_t first_bytes = 0;
    int keys = 0;
    while (!pty.ended()) {
        size_t before = pty.bytes;
        bool out = pty.settle([&] { return pty.bytes > before; }, setup.quiet_ms, 1000);
        if (first_ms < 0 && pty.bytes > 0) {
            first_ms = (pty.last_ns - t0) / 1e6;
            first_bytes = pty.bytes;
        }
        if (out && !pty.ended()) {
            pty.key(VTERM_KEY_ESCAPE);
            ++keys;
        }
    }
    long long s;
    double cpu;
    long rss;
    int st;
    if (!pty.finish(1000, s, cpu, rss, st)) {
        std::fprintf(stderr, "pager_bench: no report from %s\n", argv[0].c_str());
        return 1;
    }
    std::printf("first output quiet after %.2f ms, %zu bytes; %d Esc keys; CPU %.2f ms, peak memory %ld KiB, "
                "status %d\n",
                first_ms, first_bytes, keys, cpu, rss, st);
    return 0;
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        fs::path p = fs::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

#ifndef BENCH_CC
#define BENCH_CC "cc"
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string lumeda, baseline, spawn, less = find_on_path("less"), cc = BENCH_CC;
    std::vector<std::string> terms = {"xterm-256color", "tmux-256color"}, exec_argv;
    int rounds = 30;
    Setup setup;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--lumeda") lumeda = next();
        else if (a == "--spawn") spawn = next();
        else if (a == "--baseline") baseline = next();
        else if (a == "--less") less = next();
        else if (a == "--rounds") rounds = std::atoi(next().c_str());
        else if (a == "--quiet-ms") setup.quiet_ms = std::atoi(next().c_str());
        else if (a == "--terms") terms = split_commas(next());
        else if (a == "--cc") cc = next();
        else if (a == "--save-floor") setup.save_floor = fs::absolute(next());
        else if (a == "--exec") {
            exec_argv.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr,
                         "usage: pager_bench --lumeda PATH --spawn PATH [--less PATH] [--rounds N] [--quiet-ms N]\n"
                         "                   [--terms T1,T2...] [--cc PATH] [--save-floor DIR] [--baseline PATH]\n"
                         "       pager_bench --spawn PATH [--terms T] [--quiet-ms N] --exec PROGRAM [ARG...]\n");
            return 2;
        }
    }
    if (spawn.empty() || terms.empty()) {
        std::fprintf(stderr, "pager_bench: need --spawn and a terminal type\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    setup.spawn = fs::absolute(spawn);
    setup.term = terms[0];
    setup.keys = terminal_keys(setup.term);
    if (!exec_argv.empty()) {
        setup.dir = fs::current_path();
        return exec_once(setup, exec_argv);
    }
    if (lumeda.empty() || less.empty() || rounds < 1) {
        std::fprintf(stderr, "pager_bench: need --lumeda, --spawn and less on the PATH\n");
        return 2;
    }

    char tmpl[] = "/tmp/pager_bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    setup.dir = tmpl;
    int rc = 0;
    try {
        fs::path exe = fs::path(setup.dir) / "lumeda";
        fs::copy_file(lumeda, exe);
        fs::permissions(exe, fs::perms::owner_all);
        setup.lines = export_document(setup, exe);
        fs::path baseline_exe;
        if (!baseline.empty()) {
            fs::create_directory(fs::path(setup.dir) / "baseline");
            baseline_exe = fs::path(setup.dir) / "baseline" / "lumeda";
            fs::copy_file(baseline, baseline_exe);
            fs::permissions(baseline_exe, fs::perms::owner_all);
        }
        if (setup.lines.size() < 24) throw std::runtime_error("the document is shorter than a page");
        std::printf("document: %zu lines; %d rounds after a warm-up; quiet time %d ms; floor built with %s\n",
                    setup.lines.size(), rounds, setup.quiet_ms, cc.c_str());
        for (const std::string& t : terms) {
            setup.term = t;
            setup.keys = terminal_keys(t);
            bench_term(setup, exe, less, cc, rounds, baseline_exe);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pager_bench: %s\n", e.what());
        rc = 1;
    }
    fs::remove_all(setup.dir);
    return rc;
}
