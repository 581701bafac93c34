// The programs in hostile surroundings: a really full disk, a read-only file
// system, immutable files, a user without permissions, and a terminal that
// is closed, signalled, stopped, resized and shrunk under them. In every case
// the program ends (or goes on) as it should and no file is damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vt_session.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return testfiles::read_file(p); }
// Whether `dir` holds a copy of the viewer under way or left behind
// (".lumeda.new" and a suffix).
bool copy_in(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(".lumeda.new", 0) == 0) return true;
    return false;
}
void spill(const fs::path& p, const std::string& s) { testfiles::write_file(p, s); }
int sh(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
// A temporary copy of carvolt's (SALES.$ and two characters) in `d`.
bool copy_left_in(const fs::path& d) {
    for (const auto& e : fs::directory_iterator(d)) {
        std::string n = e.path().filename().string();
        if (n.size() == 9 && n.rfind("SALES.$", 0) == 0) return true;
    }
    return false;
}

const std::string TEXT = "Hostile title\r\nfirst line\r\nsecond line\r\n";
const std::string ENTER_PROMPT = "Press \"ENTER\" to continue.";

bool can_unshare() { return sh("unshare -m --propagation private true 2>/dev/null") == 0; }

class Hostile : public ::testing::Test {
protected:
    fs::path dir;  // the case's directory, 0755 so that another user may enter it

    void SetUp() override {
        char tmpl[] = "/tmp/hostile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::permissions(dir, fs::perms(0755));
    }
    void TearDown() override {
        sh("chattr -R -i " + q(dir) + " 2>/dev/null");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A copy of lumeda with a text to load, in `where`.
    fs::path viewer_in(const fs::path& where) {
        fs::create_directories(where);
        fs::copy_file(LUMEDA_EXE, where / "lumeda", fs::copy_options::overwrite_existing);
        fs::permissions(where / "lumeda", fs::perms(0755));
        spill(where / "LUMEDA.TXT", TEXT);
        return where / "lumeda";
    }
    // The sample menus in `where`.
    void menus_in(const fs::path& where, const std::string& zk_size = "") {
        fs::create_directories(where);
        std::string size = zk_size.empty() ? "" : " --size " + zk_size;
        ASSERT_EQ(sh("cd " + q(where) + " && " MKMENU_EXE " old SALES.EXE --at 23456 >/dev/null && " MKMENU_EXE
                     " new ZK.EXE --at 30000" + size + " >/dev/null && touch -d '2001-02-03 04:05:06' ZK.EXE"),
                  0);
    }

    static vt::Options run(const std::string& program, const fs::path& cwd, std::vector<std::string> args = {}) {
        vt::Options o;
        o.program = program;
        o.args = std::move(args);
        o.cwd = cwd.string();
        return o;
    }
    // `script` in a shell of its own mount namespace, in the pty.
    static vt::Options in_namespace(const std::string& script, const fs::path& cwd) {
        return run("/usr/bin/unshare", cwd, {"-m", "--propagation", "private", "sh", "-c", script});
    }

    // lumeda: F1 F6 where NAME.TXT cannot be created, Enter at the message.
    static void refused_dump(vt::Session& s) {
        ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
        s.send_key(vt::Key::F1);
        ASSERT_TRUE(s.wait_for_text(25, "F6:Dump"));
        s.send_key(vt::Key::F6);
        ASSERT_TRUE(s.wait_for_text(25, "Error: Unable to open: LUMEDA.TXT"));
        s.enter();
    }
    // lumeda: F1 F9 (load), Esc (the update).
    static void load_and_leave(vt::Session& s) {
        ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
        s.send_key(vt::Key::F1);
        ASSERT_TRUE(s.wait_for_text(25, "F6:Dump"));
        s.send_key(vt::Key::F9);
        ASSERT_TRUE(s.wait_for_text(1, "Hostile title"));
        ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
        s.esc();
    }
    // carvolt: the about box, then `name`.
    static void answer(vt::Session& s, const std::string& name) {
        ASSERT_TRUE(s.wait_for_text(25, ENTER_PROMPT));
        s.enter();
        ASSERT_TRUE(s.wait_for_text(5, "Enter Menu Name"));
        s.send_text(name);
        s.enter();
    }
    // The abort screen with `msg`, Enter, exit code 7.
    static void expect_abort(vt::Session& s, const std::string& msg) {
        ASSERT_TRUE(s.wait_for_text(12, msg, 8000));
        s.enter();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited);
        EXPECT_EQ(s.status().code, 7);
        EXPECT_TRUE(s.terminal_restored());
    }
    static void expect_runtime_error(vt::Session& s, int code) {
        ASSERT_TRUE(s.wait_exit(8000));
        ASSERT_TRUE(s.status().exited) << s.status().describe();
        EXPECT_EQ(s.status().code, code);
        char line[40];
        std::snprintf(line, sizeof line, "Runtime error %03d at ", code);
        EXPECT_NE(s.raw_output().find(line), std::string::npos) << s.screen_text();
        EXPECT_TRUE(s.terminal_restored());
    }
};

// ---------------------------------------------------------------------------
// A really full disk: a small tmpfs in a private mount namespace. The
// results are copied out before the namespace (and its tmpfs) goes.
// ---------------------------------------------------------------------------

// The tmpfs at dir/mnt holding `files` from dir/src, `extra` shell commands
// run there first, then `program`; the files afterwards in dir/out.
std::string full_disk_script(const fs::path& dir, long size, const std::string& extra, const std::string& program) {
    return "set -e; mkdir -p " + q(dir / "mnt") + " " + q(dir / "out") + "; mount -t tmpfs -o size=" + std::to_string(size) +
           ",mode=0755 tmpfs " + q(dir / "mnt") + "; cp -p " + q(dir / "src") + "/* " + q(dir / "mnt") + "/; cd " + q(dir / "mnt") +
           "; " + extra + " set +e; " + program + "; rc=$?; cp -pr . " + q(dir / "out") + "/ 2>/dev/null; exit $rc";
}

long pages(long bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST_F(Hostile, FullDiskDuringTheUpgradeCopyKeepsTheOldMenu) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): full-disk test skipped";
    menus_in(dir / "src");
    std::string old_menu = slurp(dir / "src/SALES.EXE"), zk = slurp(dir / "src/ZK.EXE");
    // Room for both samples and half of the copy.
    long size = pages(long(old_menu.size())) + pages(long(zk.size())) + pages(long(zk.size()) / 2);
    vt::Session s(in_namespace(full_disk_script(dir, size, "", CARVOLT_EXE), dir));
    answer(s, "sales");
    expect_abort(s, "Copy Failed: Disk Full! Old Menu kept as SALES.BKP");
    EXPECT_EQ(slurp(dir / "out/SALES.BKP"), old_menu);
    EXPECT_EQ(slurp(dir / "out/ZK.EXE"), zk);
    EXPECT_FALSE(fs::exists(dir / "out/SALES.EXE")) << "no partial copy under the menu's name";
    EXPECT_FALSE(copy_left_in(dir / "out")) << "no partial copy left under the temporary name";
}

// Space for the copy is reserved ahead in growing steps; a disk with room
// for the copy but not for the next step still takes the copy whole.
TEST_F(Hostile, ADiskWithJustRoomForTheCopyCompletesTheUpgrade) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): full-disk test skipped";
    menus_in(dir / "src", "300000");
    std::string old_menu = slurp(dir / "src/SALES.EXE"), zk = slurp(dir / "src/ZK.EXE");
    long size = pages(long(old_menu.size())) + 2 * pages(long(zk.size())) + 2 * 4096;
    vt::Session s(in_namespace(full_disk_script(dir, size, "", CARVOLT_EXE), dir));
    answer(s, "sales");
    ASSERT_TRUE(s.wait_exit(8000));
    EXPECT_EQ(s.status().code, 0) << s.screen_text();
    EXPECT_EQ(slurp(dir / "out/SALES.BKP"), old_menu);
    std::string copy = slurp(dir / "out/SALES.EXE");
    ASSERT_EQ(copy.size(), zk.size());
    EXPECT_EQ(copy.substr(0, 30000), zk.substr(0, 30000)) << "the copy ahead of the record";
    EXPECT_EQ(copy.substr(30000 + 13201), zk.substr(30000 + 13201)) << "the copy behind the record";
    EXPECT_FALSE(copy_left_in(dir / "out"));
}

TEST_F(Hostile, FullDiskDuringTheSelfUpdateLeavesTheExecutableWhole) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): full-disk test skipped";
    viewer_in(dir / "src");
    std::string exe = slurp(LUMEDA_EXE);
    // Room for the executable but not for its new copy.
    long size = pages(long(exe.size())) + 16 * 4096;
    vt::Session s(in_namespace(full_disk_script(dir, size, "", "./lumeda"), dir));
    load_and_leave(s);
    ASSERT_TRUE(s.wait_for_text(25, "Write Error: Re-load from distribution disk!", 8000));
    s.enter();
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 7);
    EXPECT_TRUE(s.terminal_restored());
    EXPECT_EQ(slurp(dir / "out/lumeda"), exe);
    EXPECT_FALSE(copy_in(dir / "out")) << "the failed copy is removed";
}

TEST_F(Hostile, FullDiskDuringADumpKeepsThePreviousTextAsBackup) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): full-disk test skipped";
    viewer_in(dir / "src");
    long size = pages(long(fs::file_size(LUMEDA_EXE))) + 16 * 4096;
    // Fill what is left, so that the dump's first block cannot be stored.
    vt::Session s(in_namespace(full_disk_script(dir, size, "head -c 999999 /dev/zero > FILL 2>/dev/null || true;", "./lumeda"), dir));
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F6:Dump"));
    s.send_key(vt::Key::F6);
    expect_runtime_error(s, 101);
    EXPECT_EQ(slurp(dir / "out/LUMEDA.BAK"), TEXT) << "the previous text survives as the backup";
    EXPECT_EQ(slurp(dir / "out/lumeda"), slurp(LUMEDA_EXE));
}

// ---------------------------------------------------------------------------
// A read-only file system: a read-only bind mount over the directory.
// ---------------------------------------------------------------------------

std::string read_only_script(const fs::path& d, const std::string& program) {
    return "set -e; mount --bind " + q(d) + " " + q(d) + "; mount -o remount,bind,ro " + q(d) + "; cd " + q(d) + "; set +e; " + program;
}

TEST_F(Hostile, ReadOnlyFileSystemRefusesTheDumpAndTheUpdateAndChangesNothing) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): read-only mount test skipped";
    viewer_in(dir / "ro");
    vt::Session s(in_namespace(read_only_script(dir / "ro", "./lumeda"), dir));
    refused_dump(s);
    load_and_leave(s);  // the text loads: reading is allowed
    expect_runtime_error(s, 5);
    EXPECT_EQ(slurp(dir / "ro/lumeda"), slurp(LUMEDA_EXE));
    EXPECT_EQ(slurp(dir / "ro/LUMEDA.TXT"), TEXT);
    EXPECT_FALSE(fs::exists(dir / "ro/LUMEDA.BAK"));
}

TEST_F(Hostile, ReadOnlyFileSystemReportsTheMenuAsNotFound) {
    if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here (unshare -m refused): read-only mount test skipped";
    menus_in(dir / "ro");
    std::string before = slurp(dir / "ro/SALES.EXE");
    vt::Session s(in_namespace(read_only_script(dir / "ro", CARVOLT_EXE), dir));
    answer(s, "sales");
    ASSERT_TRUE(s.wait_for_text(0, "Menu Not Found: SALES.EXE"));
    s.enter();  // an empty answer gives up
    expect_abort(s, "Nothing Done!");
    EXPECT_EQ(slurp(dir / "ro/SALES.EXE"), before);
    EXPECT_FALSE(fs::exists(dir / "ro/SALES.BKP"));
}

// ---------------------------------------------------------------------------
// Immutable files (chattr +i), where the file system has them
// ---------------------------------------------------------------------------

bool make_immutable(const fs::path& p) { return sh("chattr +i " + q(p) + " 2>/dev/null") == 0; }

TEST_F(Hostile, ImmutableExecutableIsAFatalErrorAndStaysAsItWas) {
    fs::path exe = viewer_in(dir);
    if (!make_immutable(exe)) GTEST_SKIP() << "chattr +i not supported here: immutable-file test skipped";
    vt::Session s(run(exe.string(), dir));
    load_and_leave(s);
    expect_runtime_error(s, 5);
    EXPECT_EQ(slurp(exe), slurp(LUMEDA_EXE));
    EXPECT_FALSE(copy_in(dir));
}

TEST_F(Hostile, ImmutableMenuProgramStopsTheUpgradeWithTheOldMenuKept) {
    menus_in(dir);
    std::string old_menu = slurp(dir / "SALES.EXE"), zk = slurp(dir / "ZK.EXE");
    if (!make_immutable(dir / "ZK.EXE")) GTEST_SKIP() << "chattr +i not supported here: immutable-file test skipped";
    vt::Session s(run(CARVOLT_EXE, dir));
    answer(s, "sales");
    expect_abort(s, "Fatal Error: Can not open: ZK.EXE");
    EXPECT_EQ(slurp(dir / "SALES.BKP"), old_menu);
    EXPECT_FALSE(fs::exists(dir / "SALES.EXE"));
    EXPECT_FALSE(copy_left_in(dir));
    EXPECT_EQ(slurp(dir / "ZK.EXE"), zk);
}

// ---------------------------------------------------------------------------
// An unprivileged user among root's files
// ---------------------------------------------------------------------------

bool can_drop_to_nobody() {
    return ::geteuid() == 0 && sh("setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null") == 0;
}
vt::Options as_nobody(const std::string& program, const fs::path& cwd) {
    vt::Options o;
    o.program = "/usr/bin/setpriv";
    o.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program};
    o.cwd = cwd.string();
    return o;
}

TEST_F(Hostile, UserWithoutWriteAccessGetsMessagesAndChangesNothing) {
    if (!can_drop_to_nobody()) GTEST_SKIP() << "not root or no setpriv: unprivileged-user test skipped";
    fs::path exe = viewer_in(dir);  // root's directory and files, 0755 and 0644
    vt::Session s(as_nobody(exe.string(), dir));
    refused_dump(s);
    load_and_leave(s);
    expect_runtime_error(s, 5);
    EXPECT_EQ(slurp(exe), slurp(LUMEDA_EXE));
    EXPECT_EQ(slurp(dir / "LUMEDA.TXT"), TEXT);
    EXPECT_FALSE(fs::exists(dir / "LUMEDA.BAK"));
    EXPECT_FALSE(copy_in(dir));
}

TEST_F(Hostile, UserWhoMayNotRenameInTheDirectoryGetsTheRenameError) {
    if (!can_drop_to_nobody()) GTEST_SKIP() << "not root or no setpriv: unprivileged-user test skipped";
    menus_in(dir);
    fs::permissions(dir / "SALES.EXE", fs::perms(0666));  // the menu may be opened, the directory not written
    std::string before = slurp(dir / "SALES.EXE");
    vt::Session s(as_nobody(CARVOLT_EXE, dir));
    answer(s, "sales");
    expect_abort(s, "Error Renaming Menu: SALES");
    EXPECT_EQ(slurp(dir / "SALES.EXE"), before);
    EXPECT_FALSE(fs::exists(dir / "SALES.BKP"));
}

// ---------------------------------------------------------------------------
// Terminal faults
// ---------------------------------------------------------------------------

// Signals from outside at a key wait: the program ends, gives the terminal
// back and changes no file.
TEST_F(Hostile, SignalsAtAKeyWaitEndTheProgramAndChangeNoFile) {
    struct Case {
        const char* program;
        int sig;
    } cases[] = {{"lumeda", SIGTERM}, {"lumeda", SIGINT}, {"lumeda", SIGHUP},
                 {"carvolt", SIGTERM}, {"carvolt", SIGINT}, {"carvolt", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " signal " + std::to_string(c.sig));
        TearDown();
        SetUp();
        bool viewer = std::string(c.program) == "lumeda";
        std::unique_ptr<vt::Session> s;
        if (viewer) {
            fs::path exe = viewer_in(dir);
            s = std::make_unique<vt::Session>(run(exe.string(), dir));
            ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
            s->send_key(vt::Key::F1);
            ASSERT_TRUE(s->wait_for_text(25, "F6:Dump"));
            s->send_key(vt::Key::F9);  // loaded: a normal end would rewrite the executable
            ASSERT_TRUE(s->wait_for_text(1, "Hostile title"));
        } else {
            menus_in(dir);
            s = std::make_unique<vt::Session>(run(CARVOLT_EXE, dir));
            ASSERT_TRUE(s->wait_for_text(25, ENTER_PROMPT));
            s->enter();
            ASSERT_TRUE(s->wait_for_text(5, "Enter Menu Name"));
            s->send_text("sal");  // half typed
        }
        ASSERT_TRUE(s->wait_quiet(100));
        auto before = viewer ? slurp(dir / "lumeda") : slurp(dir / "SALES.EXE");
        s->signal(c.sig);
        ASSERT_TRUE(s->wait_exit());
        EXPECT_TRUE(s->terminal_restored());
        EXPECT_FALSE(s->status().exited && s->status().code == 0) << "a signal is no normal end: " << s->status().describe();
        EXPECT_EQ(viewer ? slurp(dir / "lumeda") : slurp(dir / "SALES.EXE"), before);
        EXPECT_FALSE(copy_in(dir));
        EXPECT_FALSE(fs::exists(dir / "SALES.BKP"));
    }
}

// A signal in the middle of the self-update: the executable is the old or
// the new one, and the copy being written is removed at once.
TEST_F(Hostile, SignalsDuringTheUpdateLeaveTheOldOrTheNewExecutable) {
    std::string shipped = slurp(LUMEDA_EXE);
    std::string updated;
    {
        fs::path exe = viewer_in(dir);
        vt::Session s(run(exe.string(), dir));
        load_and_leave(s);
        ASSERT_TRUE(s.wait_exit());
        ASSERT_EQ(s.status().code, 0);
        updated = slurp(exe);
        ASSERT_NE(updated, shipped);
    }
    int delays_us[] = {0, 200, 1000, 3000, 10000};
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        for (int delay : delays_us) {
            SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay) + " us");
            fs::path exe = viewer_in(dir);
            vt::Session s(run(exe.string(), dir));
            load_and_leave(s);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            s.signal(sig);
            ASSERT_TRUE(s.wait_exit());
            std::string now = slurp(exe);
            EXPECT_TRUE(now == shipped || now == updated) << "neither the old nor the new executable";
            EXPECT_FALSE(copy_in(dir)) << "the copy under way is removed by the signal";
            EXPECT_TRUE(s.terminal_restored());
        }
    }
}

// The terminal closed under the program (the pty master goes away): the
// kernel hangs up the session; the program ends soon and changes nothing.
TEST_F(Hostile, ClosedTerminalEndsTheProgramWithoutChangingFiles) {
    for (const char* program : {"lumeda", "carvolt"}) {
        SCOPED_TRACE(program);
        TearDown();
        SetUp();
        bool viewer = std::string(program) == "lumeda";
        fs::path exe = viewer ? viewer_in(dir) : fs::path(CARVOLT_EXE);
        if (!viewer) menus_in(dir);
        std::string watched = viewer ? slurp(exe) : slurp(dir / "SALES.EXE");
        // The pty's own side is not kept: closing the master hangs it up.
        vt::PtySpawn spawn;
        spawn.program = exe.string();
        spawn.cwd = dir.string();
        spawn.env = vt::environment_with({{"TERM", "xterm-256color"}});
        spawn.keep_terminal = false;
        vt::PtyProcess p(spawn);
        // Read until the program has drawn its first screen.
        std::string out;
        const std::string ready = viewer ? "Of File:" : "ENTER";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.find(ready) == std::string::npos && std::chrono::steady_clock::now() < until)
            p.read(out, 100);
        ASSERT_NE(out.find(ready), std::string::npos);
        if (viewer) {
            // Loaded, so that a normal end would rewrite the executable.
            p.write("\x1bOP");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            p.write("\x1b[20~");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        p.close_master();
        EXPECT_TRUE(p.wait(5000)) << "still running 5 s after its terminal was closed";
        const vt::ExitStatus& status = p.status();
        EXPECT_FALSE(status.exited && status.code == 0) << "a hang-up is no normal end";
        EXPECT_FALSE(!status.exited && (status.signal == SIGSEGV || status.signal == SIGABRT));
        EXPECT_EQ(viewer ? slurp(exe) : slurp(dir / "SALES.EXE"), watched);
        EXPECT_FALSE(copy_in(dir));
        EXPECT_FALSE(fs::exists(dir / "SALES.BKP"));
    }
}

// Stopped and continued, resized in a burst, shrunk below 40 x 12 and grown
// again: the viewer keeps its state, answers keys and ends normally.
TEST_F(Hostile, StopContinueResizeBurstAndSmallTerminalLeaveTheViewerWorking) {
    fs::path exe = viewer_in(dir);
    vt::Options o = run(exe.string(), dir);
    o.job_control = true;
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F6:Dump"));
    s.send_key(vt::Key::F9);
    ASSERT_TRUE(s.wait_for_text(1, "Hostile title"));
    ASSERT_TRUE(s.wait_quiet(150));

    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_until([&] { return s.stopped(); }, "the program stopped"));
    EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen(); }, "the terminal given back while stopped"));
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for_text(1, "Hostile title"));
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));

    const int sizes[][2] = {{30, 100}, {24, 80}, {25, 79}, {10, 40}, {50, 200}, {25, 80}, {5, 5}, {40, 90}};
    for (int round = 0; round < 5; ++round)
        for (auto& sz : sizes) s.resize(sz[0], sz[1]);
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for_text(1, "Hostile title"));
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));

    s.resize(11, 70);  // below 40 x 12
    ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("Terminal too small") != std::string::npos; }, "the small-terminal notice"));
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for_text(1, "Hostile title"));
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    EXPECT_EQ(slurp(exe), slurp(LUMEDA_EXE)) << "nothing written before Esc";

    s.esc();  // the update, then a normal end
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.status().exited);
    EXPECT_EQ(s.status().code, 0);
    EXPECT_TRUE(s.terminal_restored());
    EXPECT_NE(slurp(exe), slurp(LUMEDA_EXE));
    EXPECT_FALSE(copy_in(dir));
}

}  // namespace
