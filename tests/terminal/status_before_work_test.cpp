// What a program writes before file work that may take long is on the
// terminal before that work begins: the viewer's "Updating Configuration"
// before it opens its own executable to scan it, carvolt's progress lines
// before the rename, the copy and the transfer.
//
// The program runs under strace, which holds the one system call that starts
// the work for two seconds. While it is held the test reads the terminal and
// checks that the work's results are not there yet: the text came first.
#include <cstdlib>
#include <string>

#include "program_fixture.h"

namespace {

using namespace progfix;

constexpr const char* HOLD_US = "2000000";

// `program` with every call of `syscall` on `path` held HOLD_US microseconds.
vt::Options held(vt::Options o, const std::string& path, const std::string& syscall) {
    std::string program = o.program;
    o.program = "/usr/bin/strace";
    o.args = {"-o", "/dev/null", "-P", path, "-e", "trace=" + syscall,
              "-e", "inject=" + syscall + ":delay_enter=" + HOLD_US, program};
    // A sanitizer build's leak check refuses to run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    return o;
}

class StatusBeforeWork : public Scratch {};

TEST_F(StatusBeforeWork, UpdatingConfigurationShowsBeforeTheExecutableIsOpened) {
    write_file(dir / "LUMEDA.TXT", "Loaded title\r\nLoaded line\r\n");
    fs::path exe = viewer();
    const std::string before = read_file(exe);
    vt::Session s(held(options(exe.string()), exe.string(), "openat"));
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F9:Load"));
    s.send_key(vt::Key::F9);
    ASSERT_TRUE(s.wait_for_text(1, "Loaded title"));
    s.esc();
    ASSERT_TRUE(s.wait_for_text(25, "\u00bb\u00bb\u2550\u2550\u00bb Updating Configuration \u00ab\u2550\u2550\u00ab\u00ab", 1500));
    // The open is held: nothing of the update has happened yet.
    EXPECT_TRUE(read_file(exe) == before) << "the executable changed before the status showed";
    EXPECT_FALSE(fs::exists(dir / ".lumeda.new"));
    EXPECT_FALSE(s.status().ended);
    ASSERT_TRUE(s.wait_exit(10000));
    EXPECT_EQ(s.status().code, 0) << s.status().describe();
    EXPECT_TRUE(read_file(exe) != before) << "not updated";
}

TEST_F(StatusBeforeWork, EveryProgressLineShowsBeforeItsFileWork) {
    const struct {
        const char* path;     // the file whose system call is held
        const char* syscall;
        const char* line;     // on the terminal while it is held
        const char* not_yet;  // a file the work would make, or "" (see below)
    } cases[] = {
        {"SALES.EXE", "renameat2", "* Rename : SALES.EXE to SALES.BKP.", "SALES.BKP"},
        {"ZK.EXE", "openat", "* Copy   : ZK.EXE to SALES.EXE.", "SALES.$$$"},
        {"SALES.BKP", "openat", "* Obtaining 5.0 Configuration.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        menus();
        const std::string zk = read_file(dir / "ZK.EXE");
        vt::Session s(held(options(CARVOLT_PATH), c.path, c.syscall));
        ASSERT_TRUE(s.wait_for_text(25, "Press \"ENTER\" to continue"));
        s.enter();
        ASSERT_TRUE(s.wait_for_text(0, "Enter Menu Name"));
        s.send("sales\r");
        ASSERT_TRUE(s.wait_for_text(0, c.line, 1500));
        if (*c.not_yet) {
            EXPECT_FALSE(fs::exists(dir / c.not_yet)) << c.not_yet << " made before the line showed";
        } else {
            // The transfer has not written the new menu's record yet.
            EXPECT_TRUE(read_file(dir / "SALES.EXE") == zk) << "the record was written before the line showed";
        }
        EXPECT_FALSE(s.status().ended);
        ASSERT_TRUE(s.wait_exit(10000));
        EXPECT_EQ(s.status().code, 0) << s.status().describe();
        EXPECT_TRUE(s.wait_for_text(0, "* Completed: SALES is ready to use.", 0));
        for (const char* f : {"SALES.EXE", "SALES.BKP", "ZK.EXE", "SALES.$$$"}) fs::remove(dir / f);
    }
}

}  // namespace
