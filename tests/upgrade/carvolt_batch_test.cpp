// carvolt's command-line forms, run as a script runs them: no terminal
// (setsid), standard input from /dev/null. Each case: the arguments, the
// files before, the files after, standard output and error, the exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_files.h"
#include "menufixture.h"
#include "plain_run.h"
#include "vt_session.h"

namespace fs = std::filesystem;
using namespace menufix;

namespace {

constexpr long OLD_AT = 23456, ZK_AT = 30000;  // where mkmenu puts the records
const std::string MAKER = "Tarnwick Software Guild";

struct Snapshot {
    Bytes bytes;
    time_t mtime;
};
using DirState = std::map<std::string, Snapshot>;  // relative path -> contents

DirState dir_state(const fs::path& dir) {
    DirState st;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        struct stat sb;
        ::stat(e.path().c_str(), &sb);
        st[fs::relative(e.path(), dir).string()] = {read_file(e.path().string()), sb.st_mtim.tv_sec};
    }
    return st;
}

// What a file must be after the run: another file as it was before (its
// bytes and date), or the upgrade of an old menu (ZK.EXE's bytes with the
// old menu's configuration carried into its record, dated like ZK.EXE).
struct Want {
    enum Kind { Was, UpgradeOf } kind;
    std::string from;  // a file of the state before
};
Want was(const std::string& f) { return {Want::Was, f}; }
Want upgrade_of(const std::string& f) { return {Want::UpgradeOf, f}; }

struct Case {
    std::string name;
    std::function<void(const fs::path&)> setup;  // beyond SALES.EXE, STOCK.EXE and ZK.EXE
    std::vector<std::string> args;
    std::map<std::string, Want> after;  // every file after the run
    std::string out, err;
    int code;
};

const std::string RENAME(const std::string& n) { return "* Rename : " + n + ".EXE to " + n + ".BKP.\n"; }
const std::string COPY(const std::string& n) { return "* Copy   : ZK.EXE to " + n + ".EXE.\n"; }
const std::string OBTAIN = "* Obtaining 5.0 Configuration.\n";
const std::string MODIFY = "* Modifying 5.2 Configuration.\n";
std::string COMPLETED(const std::string& n) { return "* Completed: " + n + " is ready to use.\n"; }
std::string UPGRADED(const std::string& n) { return RENAME(n) + COPY(n) + OBTAIN + MODIFY + COMPLETED(n); }

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CarvoltBatch : public ::testing::TestWithParam<Case> {
protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/carvolt_batch_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        mkmenu("old SALES.EXE --at " + std::to_string(OLD_AT));
        mkmenu("old STOCK.EXE --at " + std::to_string(OLD_AT));
        // STOCK differs from SALES in its code, so that each file's origin shows.
        Bytes stock = read_file((dir / "STOCK.EXE").string());
        stock[100] ^= 0x5A;
        write_file((dir / "STOCK.EXE").string(), stock);
        mkmenu("new ZK.EXE --at " + std::to_string(ZK_AT));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void mkmenu(const std::string& args) {
        ASSERT_EQ(testfiles::run_mkmenu(dir, args), 0) << args;
    }
};

void expect_files(const DirState& before, const DirState& now, const std::map<std::string, Want>& after) {
    std::vector<std::string> names, wanted;
    for (const auto& [n, s] : now) names.push_back(n);
    for (const auto& [n, w] : after) wanted.push_back(n);
    EXPECT_EQ(names, wanted) << "the files after the run";
    for (const auto& [n, w] : after) {
        if (!now.count(n)) continue;
        const Snapshot& got = now.at(n);
        const Snapshot& src = before.at(w.from);
        if (w.kind == Want::Was) {
            EXPECT_TRUE(got.bytes == src.bytes) << n << " should hold what " << w.from << " held";
            EXPECT_EQ(got.mtime, src.mtime) << n << "'s date";
            continue;
        }
        const Bytes& zk = before.at("ZK.EXE").bytes;
        ASSERT_EQ(got.bytes.size(), zk.size()) << n;
        EXPECT_TRUE(Bytes(got.bytes.begin(), got.bytes.begin() + ZK_AT) == Bytes(zk.begin(), zk.begin() + ZK_AT)) << n;
        expect_upgraded(Bytes(src.bytes.begin() + OLD_AT, src.bytes.begin() + OLD_AT + long(SIZE50)),
                        Bytes(zk.begin() + ZK_AT, zk.begin() + ZK_AT + long(SIZE52)),
                        Bytes(got.bytes.begin() + ZK_AT, got.bytes.begin() + ZK_AT + long(SIZE52)), ZK_AT, MAKER);
        EXPECT_EQ(got.mtime, before.at("ZK.EXE").mtime) << n << " is dated like ZK.EXE";
    }
}

TEST_P(CarvoltBatch, Runs) {
    const Case& c = GetParam();
    if (c.setup) c.setup(dir);
    DirState before = dir_state(dir);
    std::vector<std::string> argv = {CARVOLT_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    plainrun::Result r = plainrun::run(argv, dir.string());
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    expect_files(before, dir_state(dir), c.after);
}

void copy_menu(const fs::path& from, const fs::path& to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

const std::map<std::string, Want> UNCHANGED = {
    {"SALES.EXE", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}};

const Case CASES[] = {
    {"TwoMenus", nullptr, {"SALES", "stock.exe"},
     {{"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")},
      {"STOCK.EXE", upgrade_of("STOCK.EXE")}, {"STOCK.BKP", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SALES") + UPGRADED("STOCK"), "", 0},
    {"OneMissingAmongOthers", nullptr, {"sales", "nothere", "Stock"},
     {{"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")},
      {"STOCK.EXE", upgrade_of("STOCK.EXE")}, {"STOCK.BKP", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SALES") + UPGRADED("STOCK"), "carvolt: NOTHERE: Menu Not Found: NOTHERE.EXE\n", 7},
    {"LeftoverBackup",
     [](const fs::path& d) { write_file((d / "SALES.BKP").string(), Bytes{'o', 'l', 'd'}); },
     {"SALES", "STOCK"},
     {{"SALES.EXE", was("SALES.EXE")}, {"SALES.BKP", was("SALES.BKP")},
      {"STOCK.EXE", upgrade_of("STOCK.EXE")}, {"STOCK.BKP", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     RENAME("SALES") + UPGRADED("STOCK"), "carvolt: SALES: Error Renaming Menu: SALES\n", 7},
    {"MenuAlreadyAt52",
     [](const fs::path& d) { copy_menu(d / "ZK.EXE", d / "NEWER.EXE"); },
     {"NEWER", "SALES"},
     {{"NEWER.EXE", was("ZK.EXE")}, {"NEWER.BKP", was("NEWER.EXE")},
      {"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")},
      {"STOCK.EXE", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     RENAME("NEWER") + COPY("NEWER") + OBTAIN + UPGRADED("SALES"),
     "carvolt: NEWER: Obtain: File Corrupted, Re-load from distribution disk!\n", 7},
    {"PathWithZkFromCurrentDirectory",
     [](const fs::path& d) {
         fs::create_directory(d / "shop");
         fs::rename(d / "STOCK.EXE", d / "shop" / "STOCK.EXE");
     },
     {"shop/stock"},
     {{"SALES.EXE", was("SALES.EXE")}, {"shop/STOCK.EXE", upgrade_of("shop/STOCK.EXE")},
      {"shop/STOCK.BKP", was("shop/STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SHOP/STOCK"), "", 0},
    {"DryRunChangesNothing",
     [](const fs::path& d) {
         copy_menu(d / "ZK.EXE", d / "NEWER.EXE");
         write_file((d / "STOCK.BKP").string(), Bytes{'o', 'l', 'd'});
         ::chmod((d / "STOCK.BKP").c_str(), 0444);  // a read-only leftover still blocks the rename
     },
     {"--dry-run", "SALES", "NEWER", "STOCK", "GONE"},
     {{"SALES.EXE", was("SALES.EXE")}, {"NEWER.EXE", was("NEWER.EXE")}, {"STOCK.EXE", was("STOCK.EXE")},
      {"STOCK.BKP", was("STOCK.BKP")}, {"ZK.EXE", was("ZK.EXE")}},
     "* Checked: SALES can be upgraded.\n",
     "carvolt: NEWER: Obtain: File Corrupted, Re-load from distribution disk!\n"
     "carvolt: STOCK: Error Renaming Menu: STOCK\n"
     "carvolt: GONE: Menu Not Found: GONE.EXE\n",
     7},
    {"DryRunAllGood", nullptr, {"--dry-run", "SALES", "STOCK"}, UNCHANGED,
     "* Checked: SALES can be upgraded.\n* Checked: STOCK can be upgraded.\n", "", 0},
    {"NoNewMenuProgramTouchesNothing", [](const fs::path& d) { fs::remove(d / "ZK.EXE"); },
     {"SALES", "STOCK"}, {{"SALES.EXE", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")}}, "",
     "carvolt: ZK.EXE: Fatal Error: Can not open: ZK.EXE\n", 7},
    {"NewMenuProgramWithoutRecord",
     [](const fs::path& d) { write_file((d / "ZK.EXE").string(), filler(40000)); },
     {"--dry-run", "SALES"}, UNCHANGED, "",
     "carvolt: ZK.EXE: Modify: File corrupted, Re-load from distribution disk!\n", 7},
    {"NewMenuProgramAmongTheMenus", nullptr, {"SALES", "zk", "STOCK"},
     {{"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")},
      {"STOCK.EXE", upgrade_of("STOCK.EXE")}, {"STOCK.BKP", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SALES") + UPGRADED("STOCK"), "carvolt: ZK: Not Upgraded: ZK.EXE is the new menu program ZK.EXE\n", 7},
    {"DoubleDashEndsOptions", nullptr, {"--", "--dry-run"}, UNCHANGED, "",
     "carvolt: --DRY-RUN: Menu Not Found: --DRY-RUN.EXE\n", 7},
    {"LinksToTheNewMenuProgram",
     [](const fs::path& d) {
         fs::create_symlink("ZK.EXE", d / "LINK.EXE");
         fs::create_hard_link(d / "ZK.EXE", d / "HARD.EXE");
     },
     {"LINK", "HARD", "./zk", "SALES"},
     // (The symbolic link is no regular file of the listing; ZK.EXE it names is.)
     {{"HARD.EXE", was("ZK.EXE")}, {"SALES.EXE", upgrade_of("SALES.EXE")},
      {"SALES.BKP", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SALES"),
     "carvolt: LINK: Not Upgraded: LINK.EXE is the new menu program ZK.EXE\n"
     "carvolt: HARD: Not Upgraded: HARD.EXE is the new menu program ZK.EXE\n"
     "carvolt: ./ZK: Not Upgraded: ./ZK.EXE is the new menu program ZK.EXE\n",
     7},
    // Only the last part of a path loses its extension.
    {"DotsInDirectories",
     [](const fs::path& d) {
         fs::create_directory(d / "sub.d");
         fs::rename(d / "STOCK.EXE", d / "sub.d" / "STOCK.EXE");
         fs::create_directory(d / "MY.DIR");
         fs::rename(d / "SALES.EXE", d / "MY.DIR" / "SALES.EXE");
     },
     {"sub.d/stock.exe", "MY.DIR\\SALES"},
     {{"sub.d/STOCK.EXE", upgrade_of("sub.d/STOCK.EXE")}, {"sub.d/STOCK.BKP", was("sub.d/STOCK.EXE")},
      {"MY.DIR/SALES.EXE", upgrade_of("MY.DIR/SALES.EXE")}, {"MY.DIR/SALES.BKP", was("MY.DIR/SALES.EXE")},
      {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("SUB.D/STOCK") + UPGRADED("MY.DIR\\SALES"), "", 0},
    {"ThroughTheCurrentDirectory", nullptr, {"./sales"},
     {{"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")},
      {"ZK.EXE", was("ZK.EXE")}},
     UPGRADED("./SALES"), "", 0},
};

INSTANTIATE_TEST_SUITE_P(Forms, CarvoltBatch, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return info.param.name; });

// The conventions: each without a terminal, nothing on disk touched.
class CarvoltConventions : public CarvoltBatch {};

const plainrun::Convention CONVENTIONS[] = {
    {"Help", {"--help"}, "Usage: carvolt ", "", 0},
    {"Version", {"--version"}, "carvolt 5.20 (build ", "", 0},
    {"UnknownOption", {"--frobnicate", "SALES"}, "", "carvolt: unknown option '--frobnicate' (try 'carvolt --help')\n", 2},
    {"ShortOption", {"-n", "SALES"}, "", "carvolt: unknown option '-n' (try 'carvolt --help')\n", 2},
    {"DryRunWithoutMenu", {"--dry-run"}, "", "carvolt: --dry-run needs at least one MENU (try 'carvolt --help')\n", 2},
    {"EmptyMenuName", {"SALES", ""}, "", "carvolt: an empty MENU name (try 'carvolt --help')\n", 2},
    {"ValueForFlag", {"--dry-run=yes", "SALES"}, "", "carvolt: option '--dry-run' takes no value (try 'carvolt --help')\n", 2},
    // Without arguments the dialogue runs, and it needs a terminal.
    {"DialogueNeedsTerminal", {}, "", "*", 1},
    {"DoubleDashAloneIsTheDialogue", {"--"}, "", "*", 1},
};

TEST_F(CarvoltConventions, WithoutTerminal) {
    for (const plainrun::Convention& c : CONVENTIONS) {
        SCOPED_TRACE(c.name);
        DirState before = dir_state(dir);
        plainrun::expect_convention(CARVOLT_PATH, dir.string(), c);
        DirState now = dir_state(dir);
        EXPECT_EQ(now.size(), before.size());
        for (const auto& [n, s] : before) EXPECT_TRUE(now.count(n) && now[n].bytes == s.bytes) << n;
    }
}

// A fatal file error stops the whole batch with its error number: here the
// flush of the first menu's copy fails (an I/O error injected by strace),
// the copy is removed, the old menu stays SALES.BKP, and STOCK is never
// touched.
TEST_F(CarvoltBatch, FatalErrorStopsTheBatch) {
    if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace missing";
    DirState before = dir_state(dir);
    // A sanitizer build's leak check refuses to run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string no_leak_check = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    plainrun::Result r = plainrun::run({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                        "-e", "inject=fsync:error=EIO:when=1", "env", no_leak_check, CARVOLT_PATH,
                                        "SALES", "STOCK"},
                                       dir.string());
    EXPECT_EQ(r.out, RENAME("SALES") + COPY("SALES"));
    EXPECT_NE(r.err.find("carvolt: SALES: Runtime error "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("STOCK"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, 7);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", r.code);
    EXPECT_TRUE(r.err.starts_with("carvolt: SALES: Runtime error " + std::string(number) + " at ")) << r.err;
    expect_files(before, dir_state(dir),
                 {{"SALES.BKP", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}});
}

// Runs carvolt with ARGS in DIR, without a terminal, its standard output
// made by SET_UP in the child (standard error into err.txt there); returns
// the exit code, or -1 when it did not exit.
int run_with_output(const fs::path& dir, const std::vector<std::string>& args, const std::function<void()>& set_up) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int in = ::open("/dev/null", O_RDONLY);
        int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        set_up();
        std::vector<char*> argv = {const_cast<char*>(CARVOLT_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output that cannot be written stops the batch with the write
// error, but only once the menu under way is done: SALES is upgraded whole,
// STOCK is never touched. The report names standard output, not SALES,
// whose upgrade did not fail.
TEST_F(CarvoltBatch, FailingStandardOutputStopsAfterTheMenu) {
    struct Case {
        const char* what;
        std::function<void()> set_up;
        int code;  // the DOS error of the failed write
    } cases[] = {
        {"a full disk", [] { ::dup2(::open("/dev/full", O_WRONLY), 1); }, 101},
        {"closed", [] { ::close(1); }, 6},
        {"a pipe without a reader",
         [] {
             int p[2];
             if (::pipe(p) != 0) ::_exit(126);
             ::close(p[0]);
             ::dup2(p[1], 1);
         },
         101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        DirState before = dir_state(dir);
        EXPECT_EQ(run_with_output(dir, {"SALES", "STOCK"}, c.set_up), c.code);
        Bytes err = read_file((dir / "err.txt").string());
        char want[80];
        std::snprintf(want, sizeof want, "carvolt: Runtime error %03d at write standard output.\n", c.code);
        EXPECT_EQ(std::string(err.begin(), err.end()), want);
        fs::remove(dir / "err.txt");
        expect_files(before, dir_state(dir),
                     {{"SALES.EXE", upgrade_of("SALES.EXE")}, {"SALES.BKP", was("SALES.EXE")},
                      {"STOCK.EXE", was("STOCK.EXE")}, {"ZK.EXE", was("ZK.EXE")}});
    }
}

// Started with its standard input, output and error closed, carvolt opens
// no file in their places: the report of a failed write (an I/O error
// injected by strace into the first write to the new SALES.EXE) goes
// nowhere, and SALES.EXE stays the plain copy of ZK.EXE that it was.
TEST_F(CarvoltBatch, ClosedStandardHandlesNeverTakeAFile) {
    if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace missing";
    DirState before = dir_state(dir);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string no_leak_check = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    plainrun::Result r = plainrun::run({"strace", "-f", "-qq", "-o", "/dev/null", "-P", "SALES.EXE", "-e", "trace=write",
                                        "-e", "inject=write:error=EIO:when=1", "env", no_leak_check, "sh", "-c",
                                        "exec \"$0\" SALES <&- >&- 2>&-", CARVOLT_PATH},
                                       dir.string());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, 7);
    expect_files(before, dir_state(dir),
                 {{"SALES.EXE", was("ZK.EXE")}, {"SALES.BKP", was("SALES.EXE")}, {"STOCK.EXE", was("STOCK.EXE")},
                  {"ZK.EXE", was("ZK.EXE")}});
}

// A dry run tells what the real run of the same names does, a menu named
// twice included: the second time the real run finds the first one's
// backup in the way. Two entries of one file (a hard link) are two menus.
TEST_F(CarvoltBatch, DryRunPredictsTheRealRun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> setup;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"the same name twice", nullptr, {"SALES", "SALES"}, 7},
        {"with its extension, in another case", nullptr, {"SALES", "sales.exe"}, 7},
        {"through the current directory, after another menu", nullptr, {"SALES", "STOCK", "./Sales"}, 7},
        {"through a link to the directory",
         [](const fs::path& d) { fs::create_directory_symlink(".", d / "here"); }, {"SALES", "here/SALES"}, 7},
        {"a hard link of the menu", [](const fs::path& d) { fs::create_hard_link(d / "SALES.EXE", d / "HARD.EXE"); },
         {"SALES", "HARD"}, 0},
        {"two menus", nullptr, {"STOCK", "SALES"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plainrun::Result runs[2];
        for (bool dry : {true, false}) {
            TearDown();
            SetUp();
            if (c.setup) c.setup(dir);
            DirState before = dir_state(dir);
            std::vector<std::string> argv = {CARVOLT_PATH};
            if (dry) argv.push_back("--dry-run");
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            runs[dry] = plainrun::run(argv, dir.string());
            if (dry) {
                DirState now = dir_state(dir);
                EXPECT_EQ(now.size(), before.size()) << "the dry run changes nothing";
                for (const auto& [n, s] : before) EXPECT_TRUE(now.count(n) && now[n].bytes == s.bytes) << n;
            }
        }
        EXPECT_EQ(runs[false].code, c.code) << runs[false].err;
        EXPECT_EQ(runs[true].code, runs[false].code) << runs[true].out << runs[true].err;
        EXPECT_EQ(runs[true].err, runs[false].err) << "the same menus fail, for the same reasons";
    }
}

// The lines are in the locale's encoding: a name in UTF-8 on the disk is
// code page 437 inside, and comes out as UTF-8 in a UTF-8 locale and with
// its ASCII stand-in in the C locale.
TEST_F(CarvoltBatch, LinesInTheLocalesEncoding) {
    fs::rename(dir / "SALES.EXE", dir / "caf\u00e9.EXE");
    struct Locale {
        std::string lc_all, name;
    };
    for (const Locale& l : {Locale{"C.UTF-8", "CAF\u00e9"}, Locale{"C", "CAFe"}}) {
        SCOPED_TRACE(l.lc_all);
        plainrun::Result r =
            plainrun::run({"env", "LC_ALL=" + l.lc_all, CARVOLT_PATH, "--dry-run", "caf\u00e9", "gone\u00e9"}, dir.string());
        EXPECT_EQ(r.out, "* Checked: " + l.name + " can be upgraded.\n");
        std::string gone = l.lc_all == "C" ? "GONEe" : "GONE\u00e9";
        EXPECT_EQ(r.err, "carvolt: " + gone + ": Menu Not Found: " + gone + ".EXE\n");
        EXPECT_EQ(r.code, 7);
    }
}

// On a terminal the batch draws nothing full-screen: no control sequence
// at all (no alternate screen, no colours), just its lines, and the prompt
// of the dialogue never shows.
TEST_F(CarvoltBatch, OnATerminalOnlyLines) {
    vt::Options opt;
    opt.program = CARVOLT_PATH;
    opt.args = {"SALES", "GONE"};
    opt.cwd = dir.string();
    vt::Session s(opt);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 7);
    EXPECT_EQ(s.raw_output().find('\x1b'), std::string::npos) << s.raw_output();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.row_text(1), "* Rename : SALES.EXE to SALES.BKP.");
    EXPECT_EQ(s.row_text(5), "* Completed: SALES is ready to use.");
    EXPECT_EQ(s.row_text(6), "carvolt: GONE: Menu Not Found: GONE.EXE");
    EXPECT_EQ(s.screen_text().find("Enter Menu Name"), std::string::npos);
}

}  // namespace
