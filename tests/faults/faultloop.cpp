// Fault-injection loops: the self-update of lumeda and a whole carvolt
// upgrade, each run in a pseudo-terminal under strace, which kills the
// program at, or fails with an error, the N-th call of one file-related
// system call, for every such call that a clean run makes. After each stop
// the files are checked against what may exist at any moment, and the
// program is run again without faults to a correct end.
//
// carvolt-batch is carvolt's batch form (carvolt SALES), run with no keys.
//
//   faultloop lumeda|carvolt|carvolt-batch [--faults kill|errors|all] [--jobs J]
//             [--syscalls a,b,...] [--errors E1,E2] [--work DIR] [--verbose]
//
// The cases are shared out over J worker processes (forked before any
// pseudo-terminal is made). The exit code is 0 when every case held.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_document.h"
#include "vt_session.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

std::string slurp(const fs::path& p) { return testfiles::read_file(p); }
void spill(const fs::path& p, const std::string& s) { testfiles::write_file(p, s); }
time_t mtime_of(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}
std::optional<std::string> maybe(const fs::path& p) {
    if (!fs::exists(p)) return std::nullopt;
    return slurp(p);
}
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
    return n;
}
std::string join(const std::set<std::string>& s) {
    std::string r;
    for (const auto& x : s) r += (r.empty() ? "" : " ") + x;
    return r;
}

// ---------------------------------------------------------------------------
// One run in a pseudo-terminal, optionally under strace with one injection
// ---------------------------------------------------------------------------

struct Fault {
    std::string syscall;  // empty: no fault
    int n = 0;            // the call that is hit (1-based)
    std::string what;     // "KILL" or an errno name
    std::string describe() const {
        return syscall.empty() ? "clean" : syscall + "#" + std::to_string(n) + ":" + what;
    }
};

// With a fault, `trace_out` receives the trace of the one syscall hit, which
// tells whether the injection happened (injected_at).
vt::Options run_options(const std::string& program, const fs::path& cwd, const Fault& f,
                        const std::string& trace_set = "", const fs::path& trace_out = "",
                        const std::vector<std::string>& args = {}) {
    vt::Options o;
    o.cwd = cwd.string();
    if (!f.syscall.empty() || !trace_set.empty()) {
        o.program = STRACE_PATH;
        o.args = {"-f", "-qq"};
        if (!trace_set.empty()) {
            o.args.insert(o.args.end(), {"-o", trace_out.string(), "-e", "trace=" + trace_set});
        } else {
            std::string action = f.what == "KILL" ? "signal=KILL" : "error=" + f.what;
            o.args.insert(o.args.end(), {"-o", trace_out.empty() ? "/dev/null" : trace_out.string(), "-e", "trace=" + f.syscall, "-e",
                                         "inject=" + f.syscall + ":" + action + ":when=" + std::to_string(f.n)});
        }
        o.args.push_back(program);
    } else {
        o.program = program;
    }
    o.args.insert(o.args.end(), args.begin(), args.end());
    return o;
}

// Whether strace's trace of a faulted run shows the fault made: an injected
// error is marked "(INJECTED)", a kill ends the trace "killed by SIGKILL".
bool injected_at(const fs::path& trace, const Fault& f) {
    std::string t = testfiles::read_file(trace);
    return f.what == "KILL" ? t.find("+++ killed by SIGKILL +++") != std::string::npos
                            : t.find("(INJECTED)") != std::string::npos;
}

// What a driven run showed and how it ended.
struct Run {
    vt::ExitStatus status;
    bool hung = false;
    std::set<std::string> seen;  // screen events that the driver noticed
    std::string raw;             // everything the program wrote to the terminal
    std::string screen;          // the emulated screen at the end
    bool saw(const std::string& e) const { return seen.count(e) != 0; }
};

constexpr int STEP_MS = 1500;   // a step of a run that shows its screen
constexpr int BLIND_MS = 250;   // a step of a run driven blind
constexpr int END_MS = 6000;    // the end of a run

bool row_has(const vt::Session& s, int row, const std::string& text) {
    return s.row_text(row).find(text) != std::string::npos;
}

// Waits until `done` or the program's end. A timeout is not an error here:
// a program whose terminal output fails shows nothing, and after the first
// step that times out the run is driven blind, with short pauses.
struct Waiter {
    vt::Session& s;
    bool blind = false;
    bool operator()(const std::function<bool()>& done, int ms) {
        bool ok = static_cast<bool>(s.wait_until([&] { return s.status().ended || done(); }, "step", blind ? BLIND_MS : ms));
        if (!ok) blind = true;
        return ok;
    }
};

void finish(vt::Session& s, Run& r) {
    if (!s.status().ended) {
        r.hung = true;
        ::kill(s.pid(), SIGKILL);
        s.wait_exit(2000);
    }
    r.status = s.status();
    r.raw = s.raw_output();
    r.screen = s.screen_text();
}

// ---------------------------------------------------------------------------
// lumeda: load NAME.TXT (F1 F9), dump it again (F1 F6), leave with Esc
// (the self-update)
// ---------------------------------------------------------------------------

namespace lum {

const std::string OLD_TITLE = "Lumeda";  // the shipped title row begins so
using faultdoc::dump_of_load;
using faultdoc::NEW_TITLE;
using faultdoc::OLDER_BAK;
using faultdoc::text_to_load;
constexpr const char* XATTR_NAME = "user.faultloop";
constexpr char XATTR_VALUE[] = "kept";

struct Env {
    fs::path exe_src;
    std::string old_exe, new_exe;  // the executable before and after a clean update
    std::string old_dump;          // a dump of the shipped document (a load that failed)
};

void prepare(const Env& env, const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(env.exe_src, dir / "lumeda", fs::copy_options::overwrite_existing);
    fs::permissions(dir / "lumeda", fs::perms(0755));
    // An extended attribute, so that the update's copy carries one across.
    ::setxattr((dir / "lumeda").c_str(), XATTR_NAME, XATTR_VALUE, sizeof XATTR_VALUE - 1, 0);
    spill(dir / "LUMEDA.TXT", text_to_load());
    spill(dir / "LUMEDA.BAK", OLDER_BAK);
}

Run drive(const vt::Options& opt) {
    Run r;
    vt::Session s(opt);
    Waiter wait_or_end{s};
    auto page = [&] { return row_has(s, 25, "Of File:"); };
    auto prompt = [&] { return row_has(s, 25, "F6:Dump"); };
    auto waiting = [&] { return row_has(s, 25, "Press") || row_has(s, 25, "Unable to open"); };
    if (wait_or_end(page, STEP_MS)) r.seen.insert("page");
    s.send_key(vt::Key::F1);
    wait_or_end(prompt, STEP_MS);
    s.send_key(vt::Key::F9);
    wait_or_end([&] { return row_has(s, 1, NEW_TITLE) || waiting(); }, STEP_MS);
    if (waiting()) {
        r.seen.insert("load refused");
        s.enter();
    }
    wait_or_end([&] { return page() && !waiting(); }, STEP_MS);
    if (row_has(s, 1, NEW_TITLE)) r.seen.insert("loaded");
    s.send_key(vt::Key::F1);
    wait_or_end(prompt, STEP_MS);
    s.send_key(vt::Key::F6);
    wait_or_end([&] { return (page() && !row_has(s, 25, "Dumping")) || waiting(); }, STEP_MS);
    if (waiting()) {
        r.seen.insert("dump refused");
        s.enter();
        wait_or_end(page, STEP_MS);
    }
    if (page()) r.seen.insert("dumped");
    s.esc();
    wait_or_end([&] { return row_has(s, 25, "Write Error"); }, END_MS);
    if (!s.status().ended && row_has(s, 25, "Write Error")) r.seen.insert("write error");
    if (!s.status().ended && (r.saw("write error") || wait_or_end.blind)) {
        // The write error waits for a key; blind, it may be waiting unseen.
        s.enter();
    }
    s.wait_exit(END_MS);
    finish(s, r);
    return r;
}

// The files after any stop. Returns the problems found.
std::vector<std::string> check_files(const Env& env, const fs::path& dir) {
    std::vector<std::string> bad;
    auto exe = maybe(dir / "lumeda");
    if (!exe) bad.push_back("the executable is gone");
    else if (*exe != env.old_exe && *exe != env.new_exe)
        bad.push_back("the executable is neither the old nor the new one (" + std::to_string(exe->size()) + " bytes)");
    struct stat st;
    if (::stat((dir / "lumeda").c_str(), &st) == 0 && (st.st_mode & 07777) != 0755)
        bad.push_back("the executable's mode changed");
    char value[16];
    ssize_t n = ::getxattr((dir / "lumeda").c_str(), XATTR_NAME, value, sizeof value);
    if (exe && std::string(value, static_cast<size_t>(std::max<ssize_t>(n, 0))) != XATTR_VALUE)
        bad.push_back("the executable's extended attribute is lost");
    // Only copies of its own are ever made, and none is left named: a
    // stopped run's copy may stay until the next start removes it.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n2 = e.path().filename().string();
        if (n2 != "lumeda" && n2 != "LUMEDA.TXT" && n2 != "LUMEDA.BAK" && n2.rfind(".lumeda.new.", 0) != 0)
            bad.push_back("an unexpected file: " + n2);
    }
    // NAME.TXT / NAME.BAK: the loaded text always survives as one of them
    // until the dump is whole; the older backup may go, nothing else appears.
    auto txt = maybe(dir / "LUMEDA.TXT");
    auto bak = maybe(dir / "LUMEDA.BAK");
    const std::string T0 = text_to_load(), D = dump_of_load(), D0 = env.old_dump;
    auto part_of = [](const std::string& whole, const std::string& part) { return whole.compare(0, part.size(), part) == 0; };
    bool txt_ok = !txt || *txt == T0 || part_of(D, *txt) || part_of(D0, *txt);
    bool bak_ok = !bak || *bak == OLDER_BAK || *bak == T0;
    bool kept = (txt && (*txt == T0 || *txt == D || *txt == D0)) || (bak && *bak == T0);
    if (!txt_ok) bad.push_back("LUMEDA.TXT holds neither the text nor a part of its dump");
    if (!bak_ok) bad.push_back("LUMEDA.BAK holds something unexpected");
    if (!kept) bad.push_back("the text is lost: neither LUMEDA.TXT nor LUMEDA.BAK holds it whole");
    if (bak && *bak == OLDER_BAK && txt && *txt != T0) bad.push_back("LUMEDA.TXT was replaced while the older backup stayed");
    return bad;
}

}  // namespace lum

// ---------------------------------------------------------------------------
// carvolt: Enter at the about box, the name, Enter at an abort screen
// ---------------------------------------------------------------------------

namespace car {

const std::string ENTER_PROMPT = "Press \"ENTER\" to continue.";

struct Env {
    fs::path carvolt, mkmenu;
    std::string old_menu, zk, upgraded;  // SALES.EXE, ZK.EXE, and SALES.EXE after a clean upgrade
    time_t old_time = 0, zk_time = 0;
    fs::path samples;  // a directory with SALES.EXE and ZK.EXE as made once
};

void prepare(const Env& env, const fs::path& dir) {
    fs::create_directories(dir);
    for (const char* n : {"SALES.EXE", "ZK.EXE"})
        fs::copy_file(env.samples / n, dir / n, fs::copy_options::overwrite_existing);
    // copy_file keeps no times: give the copies the samples' ones.
    for (const char* n : {"SALES.EXE", "ZK.EXE"}) {
        struct stat st;
        ::stat((env.samples / n).c_str(), &st);
        timespec t[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, (dir / n).c_str(), t, 0);
    }
}

Run drive(const vt::Options& opt) {
    Run r;
    vt::Session s(opt);
    Waiter wait_or_end{s};
    auto about = [&] { return row_has(s, 25, ENTER_PROMPT); };
    if (wait_or_end(about, STEP_MS)) r.seen.insert("about");
    s.enter();
    wait_or_end([&] { return row_has(s, 5, "Enter Menu Name"); }, STEP_MS);
    s.send_text("sales");
    s.enter();
    auto not_found = [&] { return s.screen_text().find("Menu Not Found: SALES.EXE") != std::string::npos; };
    wait_or_end([&] { return row_has(s, 25, ENTER_PROMPT) || not_found(); }, END_MS);
    if (!s.status().ended && not_found()) {
        // The menu could not be opened (the fault hit that probe): the
        // prompt comes again, and an empty answer gives up.
        r.seen.insert("not found");
        s.enter();
        wait_or_end([&] { return row_has(s, 25, ENTER_PROMPT); }, END_MS);
    }
    if (!s.status().ended && row_has(s, 25, ENTER_PROMPT)) {
        for (int row = 1; row <= 25; ++row)
            if (row_has(s, row, "Abort")) r.seen.insert("abort");
        r.seen.insert("abort: " + s.row_text(12));
    }
    // The abort screen waits for Enter; blind, it may be waiting unseen.
    if (!s.status().ended && (r.saw("abort") || wait_or_end.blind)) s.enter();
    s.wait_exit(END_MS);
    if (s.screen_text().find("Completed: SALES is ready to use.") != std::string::npos) r.seen.insert("completed");
    finish(s, r);
    return r;
}

// The batch form: no keys; its lines go to the terminal as they come.
Run drive_batch(const vt::Options& opt) {
    Run r;
    vt::Session s(opt);
    s.wait_exit(END_MS);
    if (s.raw_output().find("Completed: SALES is ready to use.") != std::string::npos) r.seen.insert("completed");
    if (s.raw_output().find("carvolt: SALES: ") != std::string::npos ||
        s.raw_output().find("carvolt: ZK.EXE: ") != std::string::npos)
        r.seen.insert("batch message");
    finish(s, r);
    return r;
}

// The temporary copies in the directory (SALES.$ and two characters), with
// their bytes.
bool is_copy_name(const std::string& n) {
    auto tag = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); };
    return n.size() == 9 && n.compare(0, 7, "SALES.$") == 0 && tag(n[7]) && tag(n[8]);
}
std::map<std::string, std::string> copies_in(const fs::path& dir) {
    std::map<std::string, std::string> copies;
    for (const std::string& n : names_in(dir))
        if (is_copy_name(n)) copies[n] = slurp(dir / n);
    return copies;
}

// The files after any stop (the upgrade's table of stops). `earlier` are
// the partial copies an earlier stop left, which must stay as they are.
// `state` receives the name of the state found.
std::vector<std::string> check_files(const Env& env, const fs::path& dir, std::string& state,
                                     const std::map<std::string, std::string>& earlier = {}) {
    std::vector<std::string> bad;
    auto exe = maybe(dir / "SALES.EXE");
    auto bkp = maybe(dir / "SALES.BKP");
    auto zk = maybe(dir / "ZK.EXE");
    if (!zk || *zk != env.zk || mtime_of(dir / "ZK.EXE") != env.zk_time) bad.push_back("ZK.EXE changed");
    std::map<std::string, std::string> copies = copies_in(dir);
    std::set<std::string> names = names_in(dir);
    for (const auto& [n, bytes] : copies) names.erase(n);
    for (const auto& [n, bytes] : earlier) {
        auto it = copies.find(n);
        if (it == copies.end() || it->second != bytes) bad.push_back(n + ", left by the stop before, was changed or removed");
        if (it != copies.end()) copies.erase(it);
    }
    names.erase("SALES.EXE");
    names.erase("SALES.BKP");
    names.erase("ZK.EXE");
    if (!names.empty()) bad.push_back("unexpected files: " + join(names));
    for (const auto& [n, bytes] : copies)
        if (env.zk.compare(0, bytes.size(), bytes) != 0) bad.push_back(n + " is not a part of ZK.EXE");
    bool tmp = !copies.empty();
    if (copies.size() > 1) bad.push_back("more than one copy made in one run");
    bool old_exe = exe && *exe == env.old_menu && mtime_of(dir / "SALES.EXE") == env.old_time;
    bool old_bkp = bkp && *bkp == env.old_menu && mtime_of(dir / "SALES.BKP") == env.old_time;
    if (old_exe && !bkp && !tmp) state = "before the rename";
    else if (!exe && old_bkp) state = tmp ? "renamed, copy under way" : "renamed, no copy";
    else if (old_bkp && !tmp && *exe == env.zk && mtime_of(dir / "SALES.EXE") == env.zk_time) state = "plain copy";
    else if (old_bkp && !tmp && *exe == env.upgraded) state = mtime_of(dir / "SALES.EXE") == env.zk_time ? "upgraded" : "upgraded, undated";
    else {
        state = "bad";
        if (!old_exe && !old_bkp) bad.push_back("the old menu is lost (neither SALES.EXE nor SALES.BKP holds it with its date)");
        else if (exe && exe->size() < env.zk.size() && env.zk.compare(0, exe->size(), *exe) == 0)
            bad.push_back("SALES.EXE is a partial copy of ZK.EXE");
        else bad.push_back("files in a state no stop may leave: SALES.EXE " + std::string(exe ? std::to_string(exe->size()) + " bytes" : "missing") +
                           ", SALES.BKP " + (bkp ? (old_bkp ? "the old menu" : "other") : "missing") + (tmp ? ", a copy present" : ""));
    }
    return bad;
}

// What a user does after a stopped upgrade before trying again: the old
// menu back under its own name. A leftover partial copy stays: the next
// upgrade leaves it alone and builds its copy under a fresh name.
void restore(const fs::path& dir) {
    if (fs::exists(dir / "SALES.BKP")) {
        fs::remove(dir / "SALES.EXE");
        fs::rename(dir / "SALES.BKP", dir / "SALES.EXE");
    }
}

}  // namespace car

// ---------------------------------------------------------------------------
// The verdict on one stop
// ---------------------------------------------------------------------------

// A stop with a non-zero code must say why: the program's own message or
// the fatal report with the same number. Returns the kind of stop or an
// empty string with `why` set.
std::string explain_stop(const Run& r, const Fault& f, const std::string& program, std::string& why) {
    const vt::ExitStatus& st = r.status;
    if (r.hung) {
        why = "hangs";
        return "";
    }
    if (!st.exited) {
        if (st.signal == SIGKILL && f.what == "KILL") return "killed";
        // A failed read or poll of the terminal is the terminal gone: the
        // terminal backend gives the terminal back and ends by SIGHUP.
        if (st.signal == SIGHUP && f.what != "KILL" && (f.syscall == "read" || f.syscall == "ppoll" || f.syscall == "poll"))
            return "terminal lost";
        why = "ended by signal " + std::to_string(st.signal);
        return "";
    }
    if (st.code == 0) return "exit 0";
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", st.code);
    if (r.raw.find(report) != std::string::npos) return "runtime error";
    if (st.code == 7) {
        // lumeda's and carvolt's own stops; a blind run (terminal output
        // failing) cannot show them.
        if (r.saw("write error") || r.saw("abort") || r.saw("batch message") ||
            r.raw.find("File corrupted") != std::string::npos)
            return "own message";
        if (!r.saw("page") && !r.saw("about") && program != "carvolt-batch") return "own message (not shown)";
    }
    if (st.code == 127 && r.raw.find("error while loading shared libraries") != std::string::npos) return "did not load";
    // The terminal backend refuses to start on a terminal it cannot set up
    // (its terminal description unreadable, for instance): one line on
    // standard error that begins with the program's name, before any file work.
    if (r.raw.rfind(program + ": ", 0) == 0 && (r.raw.find("terminal") != std::string::npos)) return "no terminal";
    why = "exit " + std::to_string(st.code) + " without a message that says why";
    return "";
}

// ---------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------

struct Options {
    std::string program;
    std::vector<std::string> syscalls = {"openat", "read", "write", "pread64", "pwrite64", "lseek",
                                         "close", "fsync", "fdatasync", "rename", "renameat", "renameat2", "link",
                                         "linkat", "unlink", "unlinkat", "fchmod", "fchown", "ftruncate", "fallocate",
                                         "utimensat", "flock", "newfstatat", "fstat", "faccessat", "faccessat2",
                                         "flistxattr", "fgetxattr", "fsetxattr", "getdents64"};
    std::vector<std::string> errors = {"ENOSPC", "EIO", "EROFS", "EACCES", "EDQUOT"};
    bool kills = true, fails = true;
    int jobs = 2;
    fs::path work;
    bool verbose = false;
    int only_n = 0;  // one call number only (0: all)
};

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> v;
    std::stringstream ss(s);
    std::string x;
    while (std::getline(ss, x, ',')) if (!x.empty()) v.push_back(x);
    return v;
}

// The syscall a line of a trace written with -f -o begins: "PID name(...";
// empty for other lines (signals, exits, resumed calls).
std::string call_of(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == 0 || i == line.size() || !std::isspace(static_cast<unsigned char>(line[i]))) return "";
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && (std::islower(static_cast<unsigned char>(line[i])) ||
                               std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '_'))
        ++i;
    return i > start && i < line.size() && line[i] == '(' ? line.substr(start, i - start) : "";
}

// Counts the calls of each syscall in a trace written with -f -o.
std::map<std::string, int> count_calls(const fs::path& trace) {
    std::map<std::string, int> n;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (std::string c = call_of(line); !c.empty()) ++n[c];
    return n;
}

struct Tally {
    int cases = 0, failures = 0;
    int hit = 0;  // cases in which strace really made the fault
    std::map<std::string, int> kinds;  // how the stops ended
    std::map<std::string, int> states; // carvolt: the states the files were found in
};

struct Program {
    std::function<void(const fs::path&)> prepare;
    std::function<Run(const vt::Options&)> drive;
    // Checks after a stop; returns problems; may name a state.
    std::function<std::vector<std::string>(const fs::path&, const Run&, const Fault&, const std::string& kind, std::string& state)> check;
    // The run without faults after a stop; returns problems.
    std::function<std::vector<std::string>(const fs::path&)> rerun;
    std::string name;      // lumeda, carvolt or carvolt-batch
    std::string exe_name;  // what strace starts, relative to the case directory or absolute
    std::vector<std::string> args;  // its arguments
};

// One case: prepare, run with the fault, check, run again, check.
std::vector<std::string> run_case(const Program& p, const Fault& f, const fs::path& dir, Tally& t, bool verbose) {
    auto t0 = std::chrono::steady_clock::now();
    std::error_code ec;
    fs::remove_all(dir, ec);
    p.prepare(dir);
    fs::path trace = dir.string() + ".trace";  // beside the case directory, whose files are checked
    fs::remove(trace, ec);
    Run r = p.drive(run_options(p.exe_name.front() == '/' ? p.exe_name : (dir / p.exe_name).string(), dir, f, "", trace, p.args));
    if (injected_at(trace, f)) ++t.hit;
    std::string why;
    std::string kind = explain_stop(r, f, p.name, why);
    std::vector<std::string> bad;
    if (kind.empty()) bad.push_back(why);
    std::string state;
    auto more = p.check(dir, r, f, kind, state);
    bad.insert(bad.end(), more.begin(), more.end());
    ++t.kinds[kind.empty() ? "FAULTY" : kind];
    if (!state.empty()) ++t.states[state];
    if (bad.empty()) {
        auto again = p.rerun(dir);
        for (auto& a : again) bad.push_back("run after the stop: " + a);
    }
    if (verbose || !bad.empty()) {
        char took[32];
        std::snprintf(took, sizeof took, " (%.2f s)", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::string msg = f.describe() + ": " + (kind.empty() ? "?" : kind) + (state.empty() ? "" : " [" + state + "]") + took;
        for (auto& b : bad) msg += "\n    " + b;
        if (!bad.empty()) msg += "\n    screen at the end:\n" + r.screen;
        if (!bad.empty() && verbose) msg += "\n    output:\n" + r.raw;
        std::fprintf(stdout, "%s\n", msg.c_str());
        std::fflush(stdout);
    }
    ++t.cases;
    if (!bad.empty()) ++t.failures;
    return bad;
}

int usage() {
    std::fprintf(stderr,
                 "usage: faultloop lumeda|carvolt|carvolt-batch [--faults kill|errors|all] [--jobs J] [--syscalls a,b] "
                 "[--errors E1,E2] [--work DIR] [--n N] [--verbose]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc < 2) return usage();
    o.program = argv[1];
    if (o.program != "lumeda" && o.program != "carvolt" && o.program != "carvolt-batch") return usage();
    bool batch = o.program == "carvolt-batch";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--faults") {
            std::string v = next();
            o.kills = v == "kill" || v == "all";
            o.fails = v == "errors" || v == "all";
        } else if (a == "--jobs") o.jobs = std::max(1, std::atoi(next().c_str()));
        else if (a == "--syscalls") o.syscalls = split(next());
        else if (a == "--errors") o.errors = split(next());
        else if (a == "--work") o.work = next();
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--n") o.only_n = std::atoi(next().c_str());
        else return usage();
    }
    if (o.work.empty()) {
        char tmpl[] = "/tmp/faultloop_XXXXXX";
        if (!::mkdtemp(tmpl)) return 1;
        o.work = tmpl;
    }
    fs::create_directories(o.work);

    // ---- The program, its reference results and its checks ----
    lum::Env le;
    car::Env ce;
    Program p;
    p.name = o.program;
    if (o.program == "lumeda") {
        le.exe_src = LUMEDA_EXE;
        le.old_exe = slurp(le.exe_src);
        p.exe_name = "lumeda";
        p.prepare = [&](const fs::path& d) { lum::prepare(le, d); };
        p.drive = lum::drive;
        p.check = [&](const fs::path& d, const Run& r, const Fault&, const std::string& kind, std::string& state) {
            auto bad = lum::check_files(le, d);
            std::string exe = slurp(d / "lumeda");
            state = exe == le.new_exe ? "new document" : "old document";
            if (kind == "exit 0") {
                // Reported as success: what the run did must be there whole.
                if (r.saw("loaded") && exe != le.new_exe) bad.push_back("exit 0 after a load, but the executable holds the old document");
                // The dump writes the loaded text, or the shipped one when the load was refused.
                auto txt = maybe(d / "LUMEDA.TXT");
                bool whole = r.saw("loaded") ? txt == lum::dump_of_load()
                             : r.saw("load refused") ? txt == le.old_dump
                                                     : (txt == lum::dump_of_load() || txt == le.old_dump);
                if (r.saw("dumped") && !r.saw("dump refused") && !whole)
                    bad.push_back("exit 0 after a dump, but LUMEDA.TXT is not the whole dump");
            }
            return bad;
        };
        p.rerun = [&](const fs::path& d) {
            std::vector<std::string> bad;
            // The next run, as a user would start it: the text to load again in place.
            spill(d / "LUMEDA.TXT", lum::text_to_load());
            Run r = lum::drive(run_options((d / "lumeda").string(), d, Fault{}));
            if (!r.status.exited || r.status.code != 0) bad.push_back("did not end with exit 0: " + r.status.describe());
            if (!r.saw("page")) bad.push_back("showed no page");
            if (slurp(d / "lumeda") != le.new_exe) bad.push_back("the executable does not hold the new document");
            if (maybe(d / "LUMEDA.TXT") != lum::dump_of_load() || maybe(d / "LUMEDA.BAK") != lum::text_to_load())
                bad.push_back("LUMEDA.TXT and LUMEDA.BAK are not the dump and the text");
            auto names = names_in(d);
            if (names != std::set<std::string>{"lumeda", "LUMEDA.TXT", "LUMEDA.BAK"}) bad.push_back("files left: " + join(names));
            if (!bad.empty()) bad.push_back("screen:\n" + r.screen);
            return bad;
        };
    } else {
        ce.carvolt = CARVOLT_EXE;
        ce.mkmenu = MKMENU_EXE;
        ce.samples = o.work / "samples";
        fs::create_directories(ce.samples);
        std::string cmd = "cd '" + ce.samples.string() + "' && '" + ce.mkmenu.string() + "' old SALES.EXE --at 23456 >/dev/null && '" +
                          ce.mkmenu.string() + "' new ZK.EXE --at 30000 >/dev/null && touch -d '2001-02-03 04:05:06' ZK.EXE && touch -d '1999-01-01 10:00:00' SALES.EXE";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "mkmenu failed\n");
            return 1;
        }
        ce.old_menu = slurp(ce.samples / "SALES.EXE");
        ce.zk = slurp(ce.samples / "ZK.EXE");
        ce.old_time = mtime_of(ce.samples / "SALES.EXE");
        ce.zk_time = mtime_of(ce.samples / "ZK.EXE");
        p.exe_name = ce.carvolt.string();
        if (batch) p.args = {"SALES"};
        p.prepare = [&](const fs::path& d) { car::prepare(ce, d); };
        p.drive = batch ? car::drive_batch : car::drive;
        p.check = [&](const fs::path& d, const Run& r, const Fault& f, const std::string& kind, std::string& state) {
            auto bad = car::check_files(ce, d, state);
            // A date that cannot be read or set is ignored: the upgrade then
            // ends well with the menu dated by its writing.
            bool stamp_fault = f.syscall == "utimensat" || f.syscall == "newfstatat" || f.syscall == "fstat";
            if (kind == "exit 0" && state != "upgraded" && !(stamp_fault && state == "upgraded, undated"))
                bad.push_back("exit 0, but the files are in the state: " + state);
            // The screen reaches the terminal when the program waits or ends;
            // a failed terminal write is not reported, so only then may the
            // last line be missing.
            if (kind == "exit 0" && r.saw("about") && !r.saw("completed") && f.syscall != "write")
                bad.push_back("exit 0 without \"Completed\"");
            // The batch's lines are its standard output: one that cannot be
            // written is an error, never a silent exit 0.
            if (kind == "exit 0" && batch && !r.saw("completed")) bad.push_back("batch: exit 0 without \"Completed\"");
            return bad;
        };
        p.rerun = [&](const fs::path& d) {
            std::vector<std::string> bad;
            car::restore(d);
            auto earlier = car::copies_in(d);
            Run r = (batch ? car::drive_batch : car::drive)(run_options(ce.carvolt.string(), d, Fault{}, "", "", p.args));
            if (!r.status.exited || r.status.code != 0) bad.push_back("did not end with exit 0: " + r.status.describe());
            std::string state;
            auto b = car::check_files(ce, d, state, earlier);
            bad.insert(bad.end(), b.begin(), b.end());
            if (state != "upgraded") bad.push_back("the files are in the state: " + state);
            if (!bad.empty()) bad.push_back("screen:\n" + r.screen);
            return bad;
        };
    }

    // ---- A clean run, traced: the reference result and the call counts ----
    fs::path ref = o.work / "reference";
    p.prepare(ref);
    std::string set;
    for (auto& s : o.syscalls) set += (set.empty() ? "" : ",") + s;
    fs::path trace = o.work / "trace";
    Run clean = p.drive(run_options(p.exe_name.front() == '/' ? p.exe_name : (ref / p.exe_name).string(), ref, Fault{}, set, trace, p.args));
    if (!clean.status.exited || clean.status.code != 0) {
        std::fprintf(stderr, "the clean run failed: %s\n%s\n", clean.status.describe().c_str(), clean.screen.c_str());
        return 1;
    }
    if (o.program == "lumeda") {
        // The same keys without a text to load: the dump of the shipped document.
        fs::path ref0 = o.work / "reference0";
        p.prepare(ref0);
        fs::remove(ref0 / "LUMEDA.TXT");
        Run r0 = lum::drive(run_options((ref0 / "lumeda").string(), ref0, Fault{}));
        le.old_dump = slurp(ref0 / "LUMEDA.TXT");
        if (!r0.saw("load refused") || le.old_dump.empty() || r0.status.code != 0) {
            std::fprintf(stderr, "the run without a text failed\n%s\n", r0.screen.c_str());
            return 1;
        }
        le.new_exe = slurp(ref / "lumeda");
        if (le.new_exe == le.old_exe) {
            std::fprintf(stderr, "the clean run did not update the executable\n");
            return 1;
        }
    } else {
        ce.upgraded = slurp(ref / "SALES.EXE");
        std::string state;
        auto bad = car::check_files(ce, ref, state);
        if (state != "upgraded" || !bad.empty()) {
            std::fprintf(stderr, "the clean run did not upgrade: %s\n", state.c_str());
            return 1;
        }
    }
    std::map<std::string, int> counts = count_calls(trace);
    if (counts.empty()) {
        std::fprintf(stderr, "FAILED: the traced clean run left no calls in %s: strace did not trace it\n", trace.c_str());
        return 1;
    }

    std::vector<Fault> cases;
    int kill_points = 0, error_points = 0;
    for (const auto& sc : o.syscalls) {
        int n = counts.count(sc) ? counts[sc] : 0;
        for (int i = 1; i <= n; ++i) {
            if (o.only_n && i != o.only_n) continue;
            if (o.kills) {
                cases.push_back({sc, i, "KILL"});
                ++kill_points;
            }
            if (o.fails)
                for (const auto& e : o.errors) {
                    cases.push_back({sc, i, e});
                    ++error_points;
                }
        }
    }
    std::printf("%s: calls in a clean run:", o.program.c_str());
    for (const auto& sc : o.syscalls)
        if (counts.count(sc)) std::printf(" %s %d", sc.c_str(), counts[sc]);
    std::printf("\n%s: %d kill points, %d error points (%zu errors each), %d jobs\n", o.program.c_str(), kill_points,
                error_points, o.errors.size(), o.jobs);
    std::fflush(stdout);
    if (cases.empty()) {
        std::printf("FAILED: no fault point to test\n");
        return 1;
    }

    // ---- The cases, shared out over worker processes ----
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::pair<pid_t, int>> workers;
    for (int w = 0; w < o.jobs; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            Tally t;
            for (size_t i = static_cast<size_t>(w); i < cases.size(); i += static_cast<size_t>(o.jobs))
                run_case(p, cases[i], o.work / ("w" + std::to_string(w)), t, o.verbose);
            std::string out = std::to_string(t.cases) + " " + std::to_string(t.failures) + " " + std::to_string(t.hit) + "\n";
            for (auto& [k, v] : t.kinds) out += "K " + std::to_string(v) + " " + k + "\n";
            for (auto& [k, v] : t.states) out += "S " + std::to_string(v) + " " + k + "\n";
            [[maybe_unused]] ssize_t wr = ::write(fds[1], out.data(), out.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        workers.push_back({pid, fds[0]});
    }
    Tally all;
    bool lost_worker = false;
    for (auto& [pid, fd] : workers) {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        ::close(fd);
        int status;
        ::waitpid(pid, &status, 0);
        std::istringstream in(out);
        int cases_done = -1, failures = 0, hit = 0;
        in >> cases_done >> failures >> hit;
        if (cases_done < 0) lost_worker = true;
        all.cases += std::max(0, cases_done);
        all.failures += failures;
        all.hit += hit;
        std::string tag, name;
        int v;
        while (in >> tag >> v && std::getline(in, name)) {
            name.erase(0, name.find_first_not_of(' '));
            (tag == "K" ? all.kinds : all.states)[name] += v;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %d cases in %.1f s, %d failed, %d with the fault made\n  how the stops ended:", o.program.c_str(),
                all.cases, secs, all.failures, all.hit);
    for (auto& [k, v] : all.kinds) std::printf(" %s %d;", k.c_str(), v);
    if (!all.states.empty()) {
        std::printf("\n  the files found:");
        for (auto& [k, v] : all.states) std::printf(" %s %d;", k.c_str(), v);
    }
    std::printf("\n");
    if (lost_worker) std::printf("a worker process was lost\n");
    // A loop in which strace made no fault tested nothing.
    bool covered = all.hit > 0;
    if (!covered) std::printf("FAILED: strace made none of the %d faults: nothing was tested\n", all.cases);
    bool ok = all.failures == 0 && !lost_worker && covered && all.cases == static_cast<int>(cases.size());
    std::error_code ec;
    if (ok && !o.verbose) fs::remove_all(o.work, ec);
    return ok ? 0 : 1;
}
