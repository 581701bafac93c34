// pager_bench: lumeda against less on the same document, in a pseudo-terminal.
//
//   pager_bench --lumeda PATH --spawn PATH [--rounds N] [--quiet-ms N] [--less PATH]
//
// Each run starts the program in an 80 x 25 pty (TERM=xterm-256color) read
// through libvterm and measures:
//   - the time from the start until the first page is fully on the screen,
//     and the bytes written to the terminal up to then;
//   - bytes and time for each key: PgDn x6, PgUp x6, Down x5, Up x5, End, Home
//     (the keys as the emulator encodes them in the mode the program set);
//   - the program's CPU time and peak memory (its own wait4() rusage,
//     collected by the small `spawn` launcher).
// "Fully on the screen" is the same test for both: every document row of the
// first page shows its line, the status or prompt row is not blank, and then
// no output comes for the quiet time; the time is that of the last byte
// before the quiet. A key's time is from sending it to its last output byte.
//
// The document: lumeda's own text, exported with F1 F6 into LUMEDA.TXT in a
// temporary directory (where a copy of lumeda runs), and given to less as
// UTF-8. The programs run alternately, lumeda first, after one warm-up round
// each; the report shows each figure's median and range and the median of
// the paired ratios lumeda/less.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vterm.h>

#include "bench_util.h"
#include "cp437.h"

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

// One program in a pty, its screen kept by libvterm.
class Pty {
public:
    Pty(const std::string& spawn, const std::vector<std::string>& argv, const std::string& cwd) {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        winsize ws{};
        ws.ws_row = ROWS;
        ws.ws_col = COLS;
        vt_ = vterm_new(ROWS, COLS);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            int fd = dup(report[1]);  // without close-on-exec, for spawn
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("NO_COLOR");
            unsetenv("LESS");
            unsetenv("LESSOPEN");
            unsetenv("LESSCLOSE");
            setenv("LESSHISTFILE", "-", 1);
            std::vector<std::string> args = {spawn, std::to_string(fd)};
            args.insert(args.end(), argv.begin(), argv.end());
            std::vector<char*> cargs;
            for (auto& a : args) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execv(spawn.c_str(), cargs.data());
            _exit(127);
        }
        close(report[1]);
        report_ = report[0];
    }
    ~Pty() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (report_ >= 0) close(report_);
        vterm_free(vt_);
    }

    // Reads what is there, waiting at most `timeout_ms` for the first bytes.
    // Returns the bytes read; `last_ns` is when the last of them came.
    size_t pump(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return 0;
        char buf[65536];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return 0;
        last_ns = now_ns();
        bytes += static_cast<size_t>(n);
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
        drain_answers();
        return static_cast<size_t>(n);
    }

    // Pumps until `done()` holds and then no output came for `quiet_ms`.
    bool settle(const std::function<bool()>& done, int quiet_ms, int timeout_ms = 10000) {
        long long end = now_ns() + timeout_ms * 1000000LL;
        bool ok = done();
        while (now_ns() < end) {
            size_t n = pump(quiet_ms);
            if (n == 0 && ok) return true;
            if (n > 0) ok = done();
        }
        return false;
    }

    void key(VTermKey k) {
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
        while (now_ns() < end) {
            pump(20);
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                reaped_ = true;
                break;
            }
        }
        if (!reaped_) return false;
        char line[256] = {0};
        ssize_t n = read(report_, line, sizeof line - 1);
        if (n <= 0) return false;
        long long user_us, sys_us;
        if (std::sscanf(line, "%lld %lld %lld %ld %d", &start_ns, &user_us, &sys_us, &maxrss_kb, &status) != 5)
            return false;
        cpu_ms = (user_us + sys_us) / 1000.0;
        return true;
    }

    size_t bytes = 0;
    long long last_ns = 0;

private:
    void drain_answers() {
        char buf[256];
        while (vterm_output_read(vt_, buf, sizeof buf) > 0) {
        }
    }
    void send_generated() {
        char buf[64];
        size_t n = vterm_output_read(vt_, buf, sizeof buf);
        for (size_t off = 0; off < n;) {
            ssize_t w = write(master_, buf + off, n - off);
            if (w <= 0) throw std::runtime_error("write to pty");
            off += static_cast<size_t>(w);
        }
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    bool reaped_ = false;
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
    std::vector<std::string> lines;  // the document, UTF-8, trailing blanks cut
    int quiet_ms = 40;
};

Run run_once(const Program& prog, const Setup& setup) {
    Run r;
    long long t0 = now_ns();
    Pty pty(setup.spawn, prog.argv, setup.dir);
    auto first_page = [&] {
        for (int i = 0; i < prog.doc_rows; ++i)
            if (pty.row(prog.first_doc_row + i) != setup.lines[static_cast<size_t>(i)]) return false;
        return !pty.row(ROWS).empty();
    };
    if (!pty.settle(first_page, setup.quiet_ms))
        throw std::runtime_error(prog.name + ": the first page did not appear");
    long long first_ns = pty.last_ns;
    r.first_bytes = static_cast<double>(pty.bytes);

    for (int s = 0; s < NSTEPS; ++s) {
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
    r.first_ms = (first_ns - start_ns) / 1e6;
    r.cpu_ms = cpu_ms;
    r.maxrss_kb = static_cast<double>(maxrss);
    return r;
}

// Runs lumeda once with F1 F6 so it writes its document to LUMEDA.TXT.
std::vector<std::string> export_document(const Setup& setup, const std::string& lumeda) {
    {
        Pty pty(setup.spawn, {lumeda}, setup.dir);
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

using benchutil::median;

struct Figure {
    std::string name;
    std::function<double(const Run&)> get;
};

void report(const std::vector<Run>& a, const std::vector<Run>& b) {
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

    std::printf("%-20s %26s %26s %14s\n", "figure", "lumeda median [min-max]", "less median [min-max]",
                "lumeda/less");
    for (const Figure& f : figs) {
        std::vector<double> va, vb, ratio;
        for (size_t i = 0; i < a.size(); ++i) {
            double x = f.get(a[i]), y = f.get(b[i]);
            va.push_back(x);
            vb.push_back(y);
            if (y > 0) ratio.push_back(x / y);
        }
        auto cell = [](const std::vector<double>& v) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f [%.2f-%.2f]", median(v), *std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
            return std::string(buf);
        };
        char r[32];
        if (ratio.empty()) std::snprintf(r, sizeof r, "-");
        else std::snprintf(r, sizeof r, "%.3f", median(ratio));
        std::printf("%-20s %26s %26s %14s\n", f.name.c_str(), cell(va).c_str(), cell(vb).c_str(), r);
    }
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

}  // namespace

int main(int argc, char** argv) {
    std::string lumeda, spawn, less = find_on_path("less");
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
        else if (a == "--less") less = next();
        else if (a == "--rounds") rounds = std::atoi(next().c_str());
        else if (a == "--quiet-ms") setup.quiet_ms = std::atoi(next().c_str());
        else {
            std::fprintf(stderr,
                         "usage: pager_bench --lumeda PATH --spawn PATH [--less PATH] [--rounds N] [--quiet-ms N]\n");
            return 2;
        }
    }
    if (lumeda.empty() || spawn.empty() || less.empty() || rounds < 1) {
        std::fprintf(stderr, "pager_bench: need --lumeda, --spawn and less on the PATH\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    char tmpl[] = "/tmp/pager_bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    setup.dir = tmpl;
    setup.spawn = fs::absolute(spawn);
    int rc = 0;
    try {
        fs::path exe = fs::path(setup.dir) / "lumeda";
        fs::copy_file(lumeda, exe);
        fs::permissions(exe, fs::perms::owner_all);
        setup.lines = export_document(setup, exe);
        if (setup.lines.size() < 24) throw std::runtime_error("the document is shorter than a page");

        Program ours{"lumeda", {exe}, 2, 23, true};
        Program peer{"less", {less, "document.txt"}, 1, 24, false};
        std::printf("document: %zu lines; %d rounds after a warm-up; quiet time %d ms\n", setup.lines.size(), rounds,
                    setup.quiet_ms);
        run_once(ours, setup);
        run_once(peer, setup);
        std::vector<Run> a, b;
        for (int i = 0; i < rounds; ++i) {
            a.push_back(run_once(ours, setup));
            b.push_back(run_once(peer, setup));
        }
        report(a, b);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pager_bench: %s\n", e.what());
        rc = 1;
    }
    fs::remove_all(setup.dir);
    return rc;
}
