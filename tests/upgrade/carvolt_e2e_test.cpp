// carvolt end to end: mkmenu's sample files in a scratch directory, carvolt
// run there in a pseudo-terminal and read through a terminal emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_files.h"
#include "menufixture.h"
#include "vt_session.h"

namespace fs = std::filesystem;
using namespace menufix;

namespace {

constexpr long OLD_AT = 23456, ZK_AT = 30000;  // where mkmenu puts the records
const std::string MAKER = "Tarnwick Software Guild";
const std::string PROMPT = "» Enter Menu Name (just Enter to abort): ";
const std::string PROMPT_SHOWN = "» Enter Menu Name (just Enter to abort):";  // rows read without trailing blanks
const std::string ENTER_PROMPT = "»»══» Press \"ENTER\" to continue. «══««";
const std::string PROGRAM_ROW = "Program: Quilmarn Upgrade  Version: 5.20  Date: 07 May 1989";

std::string rep(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// What a directory holds: each file's bytes and modification time.
struct FileState {
    Bytes bytes;
    time_t mtime;
    bool operator==(const FileState&) const = default;
};
using DirState = std::map<std::string, FileState>;

DirState dir_state(const fs::path& dir) {
    DirState st;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat sb;
        ::stat(e.path().c_str(), &sb);
        st[e.path().filename().string()] = {read_file(e.path().string()), sb.st_mtim.tv_sec};
    }
    return st;
}

class Carvolt : public ::testing::Test {
protected:
    fs::path dir;
    DirState initial;

    void SetUp() override {
        char tmpl[] = "/tmp/carvolt_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        mkmenu("old SALES.EXE --at " + std::to_string(OLD_AT));
        mkmenu("new ZK.EXE --at " + std::to_string(ZK_AT));
        initial = dir_state(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void mkmenu(const std::string& args) {
        ASSERT_EQ(testfiles::run_mkmenu(dir, args), 0) << args;
    }
    Bytes file(const std::string& name) { return read_file((dir / name).string()); }
    time_t mtime(const std::string& name) {
        struct stat sb;
        return ::stat((dir / name).c_str(), &sb) == 0 ? sb.st_mtim.tv_sec : -1;
    }
    bool exists(const std::string& name) { return fs::exists(dir / name); }

    // carvolt in the scratch directory; `fsize_limit` > 0 runs it under a
    // file-size limit, so that a write past it stores short (a full disk).
    std::unique_ptr<vt::Session> start(long fsize_limit = 0) {
        vt::Options opt;
        opt.cwd = dir.string();
        if (fsize_limit > 0) {
            opt.program = "/usr/bin/prlimit";
            opt.args = {"--fsize=" + std::to_string(fsize_limit), CARVOLT_PATH};
        } else {
            opt.program = CARVOLT_PATH;
        }
        return std::make_unique<vt::Session>(opt);
    }

    // Checks the header banner on rows 1 to 3.
    static void expect_header(vt::Session& s) {
        std::string pad(4, ' ');  // W = 71, first column 5
        EXPECT_EQ(s.row_text(1), pad + "╒" + rep("═", 18) + "╤" + rep("═", 10) + "╤" + rep("═", 13) + "╤" +
                                     rep("═", 25) + "╕");
        EXPECT_EQ(s.row_text(2), pad + "│ Quilmarn Upgrade │ Ver 5.20 │ 07 May 1989 │ " + MAKER + " │");
        EXPECT_EQ(s.row_text(3), pad + "╘" + rep("═", 18) + "╧" + rep("═", 10) + "╧" + rep("═", 13) + "╧" +
                                     rep("═", 25) + "╛");
        EXPECT_EQ(vt::pc_foreground(s.cell(5, 2)), 7) << "frame in FRAMECOLOR 7";
        EXPECT_EQ(vt::pc_foreground(s.cell(7, 2)), 13) << "name in IDCOLOR";
    }

    // From the start to the name prompt: header, the about box waiting for
    // Enter (other keys ignored), then the header alone and the prompt.
    void pass_about(vt::Session& s) {
        ASSERT_TRUE(s.wait_for_text(25, ENTER_PROMPT));
        ASSERT_TRUE(s.wait_quiet(100));
        expect_header(s);
        // B = 61, X = 10: the box spans columns 10 to 70, rows 8 to 18.
        std::string pad(9, ' ');
        EXPECT_EQ(s.row_text(8), pad + "╒" + rep("═", 59) + "╕");
        EXPECT_EQ(s.row_text(9), pad + "│ «*» Quilmarn Upgrade «*» Version 5.20 «*» 07 May 1989 «*» │");
        EXPECT_EQ(s.row_text(10), pad + "╞" + rep("═", 59) + "╡");
        EXPECT_NE(s.row_text(11).find("Written and published by " + MAKER), std::string::npos);
        EXPECT_NE(s.row_text(15).find(MAKER), std::string::npos);
        EXPECT_EQ(s.row_text(18), pad + "╘" + rep("═", 59) + "╛");
        EXPECT_EQ(s.row_text(25).substr(0, 20), std::string(20, ' '));
        EXPECT_EQ(s.cursor_col(), 80);
        EXPECT_EQ(s.cursor_row(), 25);
        s.send("x");
        s.send_key(vt::Key::F1);
        ASSERT_TRUE(s.wait_quiet(150));
        EXPECT_NE(s.row_text(9).find("Version 5.20"), std::string::npos) << "still waiting for Enter";
        EXPECT_TRUE(dir_state(dir) == initial) << "nothing on disk changes before the name";
        s.enter();
        ASSERT_TRUE(s.wait_for_text(5, PROMPT_SHOWN));
        ASSERT_TRUE(s.wait_quiet(100));
        expect_header(s);
        for (int r = 6; r <= 25; ++r) EXPECT_EQ(s.row_text(r), "") << "row " << r;
        EXPECT_EQ(s.row_text(4), "");
    }

    // The abort screen with `msg`; Enter ends the run with exit code 7.
    static void expect_abort(vt::Session& s, const std::string& msg) {
        ASSERT_TRUE(s.wait_for_text(12, "»»══» " + msg));
        ASSERT_TRUE(s.wait_quiet(100));
        EXPECT_NE(s.row_text(11).find("] Abort ["), std::string::npos) << s.screen_text();
        EXPECT_NE(s.row_text(12).find("│ »»══» " + msg + " │"), std::string::npos) << s.screen_text();
        EXPECT_EQ(s.row_text(24).find(PROGRAM_ROW), (79 - PROGRAM_ROW.size()) / 2);
        EXPECT_EQ(s.row_text(25).find(ENTER_PROMPT), 20u);
        s.send("q");
        ASSERT_TRUE(s.wait_quiet(100));
        EXPECT_FALSE(s.status().ended) << "only Enter ends the abort screen";
        s.enter();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited);
        EXPECT_EQ(s.status().code, 7);
        EXPECT_TRUE(s.terminal_restored());
    }

    void type_name(vt::Session& s, const std::string& name) {
        s.send_text(name);
        s.enter();
    }
};

TEST_F(Carvolt, UpgradesASampleMenuTypedInLowerCase) {
    Bytes old_menu = file("SALES.EXE");
    Bytes zk = file("ZK.EXE");
    auto s = start();
    pass_about(*s);
    type_name(*s, "sales");
    ASSERT_TRUE(s->wait_for_text(0, "* Completed: SALES is ready to use."));
    ASSERT_TRUE(s->wait_exit());
    EXPECT_TRUE(s->status().exited);
    EXPECT_EQ(s->status().code, 0);
    EXPECT_TRUE(s->terminal_restored());

    // The screen the run left, given back to the normal screen.
    const std::vector<std::string> rows = {
        "",
        PROMPT + "sales",
        "",
        "",
        "* Rename : SALES.EXE to SALES.BKP.",
        "",
        "* Copy   : ZK.EXE to SALES.EXE.",
        "",
        "* Obtaining 5.0 Configuration.",
        "",
        "* Modifying 5.2 Configuration.",
        "",
        "* Completed: SALES is ready to use.",
    };
    int top = 0;
    for (int r = 1; r <= 25 && !top; ++r)
        if (s->row_text(r).find("╒═") != std::string::npos) top = r;
    ASSERT_GT(top, 0) << s->screen_text();
    EXPECT_NE(s->row_text(top + 1).find("│ Quilmarn Upgrade │ Ver 5.20 │"), std::string::npos);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(s->row_text(top + 3 + static_cast<int>(i)), rows[i]) << "row " << 4 + i << "\n" << s->screen_text();

    // The files: the old menu kept whole, the new one ZK.EXE with the
    // carried record, dated like ZK.EXE; no temporary file left.
    EXPECT_TRUE(file("SALES.BKP") == old_menu);
    EXPECT_EQ(mtime("SALES.BKP"), initial["SALES.EXE"].mtime);
    Bytes now = file("SALES.EXE");
    ASSERT_EQ(now.size(), zk.size());
    EXPECT_TRUE(Bytes(now.begin(), now.begin() + ZK_AT) == Bytes(zk.begin(), zk.begin() + ZK_AT));
    EXPECT_TRUE(Bytes(now.begin() + ZK_AT + long(SIZE52), now.end()) == Bytes(zk.begin() + ZK_AT + long(SIZE52), zk.end()));
    expect_upgraded(Bytes(old_menu.begin() + OLD_AT, old_menu.begin() + OLD_AT + long(SIZE50)),
                    Bytes(zk.begin() + ZK_AT, zk.begin() + ZK_AT + long(SIZE52)),
                    Bytes(now.begin() + ZK_AT, now.begin() + ZK_AT + long(SIZE52)), ZK_AT, MAKER);
    EXPECT_EQ(mtime("SALES.EXE"), mtime("ZK.EXE"));
    EXPECT_TRUE(file("ZK.EXE") == zk);
    EXPECT_EQ(mtime("ZK.EXE"), initial["ZK.EXE"].mtime);
    EXPECT_EQ(dir_state(dir).size(), 3u) << "SALES.EXE, SALES.BKP, ZK.EXE and nothing else";
}

// The typed name is found through every directory of its path ignoring
// case, and in code page 437: a typed é is "é" on the disk. The new files
// take the names as the program spells them, in UTF-8.
TEST_F(Carvolt, FindsMenusThroughLowerCaseDirectoriesAndUtf8Names) {
    struct Case {
        const char* what;
        std::string menu;                   // the old menu on the disk
        std::string typed;                  // as the user types it (UTF-8 terminal)
        std::string shown;                  // the name in the completion line
        std::string backup, upgraded;       // on the disk afterwards
    } cases[] = {
        {"lower-case directory", "menus/sales.exe", "menus/sales", "MENUS/SALES", "menus/SALES.BKP", "menus/SALES.EXE"},
        {"UTF-8 name", "caf\xC3\xA9.exe", "caf\xC3\xA9", "CAF\xC3\xA9", "CAF\xC3\xA9.BKP", "CAF\xC3\xA9.EXE"},
        {"UTF-8 directory", "d\xC3\xA9p\xC3\xB4t/stock.exe", "D\xC3\xA9P\xC3\xB4T\\Stock", "D\xC3\xA9P\xC3\xB4T\\STOCK",
         "d\xC3\xA9p\xC3\xB4t/STOCK.BKP", "d\xC3\xA9p\xC3\xB4t/STOCK.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path menu = dir / c.menu;
        fs::create_directories(menu.parent_path());
        fs::copy_file(dir / "SALES.EXE", menu, fs::copy_options::overwrite_existing);
        Bytes old_menu = file(c.menu);
        auto s = start();
        ASSERT_TRUE(s->wait_for_text(25, ENTER_PROMPT));
        s->enter();
        ASSERT_TRUE(s->wait_for_text(5, PROMPT_SHOWN));
        type_name(*s, c.typed);
        ASSERT_TRUE(s->wait_for_text(0, "* Completed: " + c.shown + " is ready to use.")) << s->screen_text();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
        EXPECT_FALSE(exists(c.menu)) << "the old menu took its backup name";
        EXPECT_TRUE(file(c.backup) == old_menu);
        EXPECT_EQ(file(c.upgraded).size(), file("ZK.EXE").size());
        fs::remove(dir / c.backup);
        fs::remove(dir / c.upgraded);
    }
}

TEST_F(Carvolt, MenuNotFoundAsksAgain) {
    auto s = start();
    pass_about(*s);
    type_name(*s, "nosuch.exe");
    ASSERT_TRUE(s->wait_for_text(8, "»»══» Menu Not Found: NOSUCH.EXE"));
    ASSERT_TRUE(s->wait_for_text(10, PROMPT_SHOWN));
    ASSERT_TRUE(s->wait_quiet(100));
    EXPECT_EQ(s->row_text(5), PROMPT + "nosuch.exe");
    EXPECT_EQ(s->row_text(6), "");
    EXPECT_EQ(s->row_text(7), "");
    EXPECT_EQ(s->row_text(8), "»»══» Menu Not Found: NOSUCH.EXE");
    EXPECT_EQ(s->row_text(9), "");
    EXPECT_EQ(s->row_text(10), PROMPT_SHOWN);
    EXPECT_EQ(s->cursor_row(), 10);
    EXPECT_EQ(s->cursor_col(), static_cast<int>(PROMPT.size()) - 1 + 1) << "after the prompt (» is two bytes, one column)";
    type_name(*s, "Sales");
    ASSERT_TRUE(s->wait_for_text(13, "* Rename : SALES.EXE to SALES.BKP."));
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
}

TEST_F(Carvolt, EmptyNameAbortsWithNothingDone) {
    auto s = start();
    pass_about(*s);
    s->enter();
    expect_abort(*s, "Nothing Done!");
    EXPECT_TRUE(dir_state(dir) == initial);
}

TEST_F(Carvolt, LeftoverBackupStopsTheRenameAndChangesNothing) {
    mkmenu("old SALES.BKP --at 21000");
    initial = dir_state(dir);
    auto s = start();
    pass_about(*s);
    type_name(*s, "sales");
    expect_abort(*s, "Error Renaming Menu: SALES");
    EXPECT_TRUE(dir_state(dir) == initial);
}

TEST_F(Carvolt, MissingZkLeavesTheOldMenuAsBackup) {
    fs::remove(dir / "ZK.EXE");
    initial = dir_state(dir);
    auto s = start();
    pass_about(*s);
    type_name(*s, "sales");
    expect_abort(*s, "Fatal Error: Can not open: ZK.EXE");
    DirState now = dir_state(dir);
    EXPECT_EQ(now.size(), 1u);
    EXPECT_TRUE(now["SALES.BKP"] == initial["SALES.EXE"]);
}

// The copy made, then a scan finds no record: NAME.EXE is a plain copy of
// ZK.EXE with its date, NAME.BKP the old menu, ZK.EXE untouched.
TEST_F(Carvolt, CorruptedRecordsStopAfterAPlainCopy) {
    struct Case {
        std::string setup;  // mkmenu arguments that replace a sample
        std::string message;
    } cases[] = {
        {"new SALES.EXE", "Obtain: File Corrupted, Re-load from distribution disk!"},
        {"new ZK.EXE --bad-tag", "Modify: File corrupted, Re-load from distribution disk!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        TearDown();
        SetUp();
        mkmenu(c.setup);
        initial = dir_state(dir);
        auto s = start();
        pass_about(*s);
        type_name(*s, "sales");
        expect_abort(*s, c.message);
        DirState now = dir_state(dir);
        EXPECT_EQ(now.size(), 3u);
        EXPECT_TRUE(now["SALES.BKP"] == initial["SALES.EXE"]);
        EXPECT_TRUE(now["SALES.EXE"] == initial["ZK.EXE"]) << "a plain copy, dated like ZK.EXE";
        EXPECT_TRUE(now["ZK.EXE"] == initial["ZK.EXE"]);
    }
}

// Ctrl-C at the name prompt is the break of DOS line input: "^C" is echoed
// and carvolt stops at once with the break's exit code, before anything on
// disk is touched, also at a prompt asked again.
TEST_F(Carvolt, CtrlCAtThePromptStopsWithTheBreakCodeAndChangesNothing) {
    const struct {
        const char* name;
        const char* not_found;  // typed first, to be asked again
        const char* typed;      // typed before Ctrl-C
        int prompt_row;         // where the prompt stands on the PC screen
    } cases[] = {
        {"first prompt, a name half typed", nullptr, "sal", 5},
        {"prompt asked again, nothing typed", "nosuch", "", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = start();
        pass_about(*s);
        if (c.not_found) {
            type_name(*s, c.not_found);
            ASSERT_TRUE(s->wait_for_text(c.prompt_row, PROMPT_SHOWN));
        }
        s->send_text(c.typed);
        ASSERT_TRUE(s->wait_for_text(c.prompt_row, *c.typed ? PROMPT + c.typed : PROMPT_SHOWN));
        s->ctrl_c();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_TRUE(s->status().exited) << s->status().describe();
        EXPECT_EQ(s->status().code, 255);
        EXPECT_TRUE(s->terminal_restored());
        // The screen it stopped with, on the normal screen: the echo of the
        // break on the prompt's row and nothing of an upgrade after it.
        EXPECT_TRUE(s->wait_for_text(0, PROMPT + c.typed + "^C", 0)) << s->screen_text();
        EXPECT_FALSE(s->wait_for_text(0, "* Rename", 0));
        EXPECT_TRUE(dir_state(dir) == initial) << "SALES.EXE and ZK.EXE unchanged, no SALES.BKP";
        EXPECT_FALSE(exists("SALES.BKP"));
    }
}

TEST_F(Carvolt, FullDiskDuringTheCopyStopsWithTheOldMenuKept) {
    auto s = start(20000);  // ZK.EXE is 45546 bytes
    pass_about(*s);
    type_name(*s, "sales");
    expect_abort(*s, "Copy Failed: Disk Full! Old Menu kept as SALES.BKP");
    DirState now = dir_state(dir);
    EXPECT_EQ(now.size(), 2u) << "no SALES.EXE and no temporary copy";
    EXPECT_TRUE(now["SALES.BKP"] == initial["SALES.EXE"]);
    EXPECT_TRUE(now["ZK.EXE"] == initial["ZK.EXE"]);
}

// An entry already under the old fixed name of the copy, or under the name
// the copy takes now, is left exactly as it is, and so is whatever it links
// to: the upgrade completes with a copy of its own.
TEST_F(Carvolt, AnExistingNameForTheCopyIsNeverWrittenThrough) {
    char tmpl[] = "/tmp/carvolt_e2e_elsewhere_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path elsewhere = tmpl;
    const Bytes mine = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}, outside = {'o', 'u', 't', 's', 'i', 'd', 'e'};
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a user's own file", [&](const fs::path& p) { write_file(p.string(), mine); }},
        {"a symbolic link to ZK.EXE", [](const fs::path& p) { fs::create_symlink("ZK.EXE", p); }},
        {"a hard link to ZK.EXE", [&](const fs::path& p) { fs::create_hard_link(dir / "ZK.EXE", p); }},
        {"a symbolic link to a file in another directory",
         [&](const fs::path& p) { fs::create_symlink(elsewhere / "FILE", p); }},
    };
    for (const char* entry : {"SALES.$$$", "SALES.$00"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry) + " is " + c.what);
            [&] {
                TearDown();
                SetUp();
                write_file((elsewhere / "FILE").string(), outside);
                c.make(dir / entry);
                initial = dir_state(dir);
                Bytes zk = file("ZK.EXE");
                auto s = start();
                pass_about(*s);
                type_name(*s, "sales");
                ASSERT_TRUE(s->wait_for_text(0, "* Completed: SALES is ready to use.")) << s->screen_text();
                ASSERT_TRUE(s->wait_exit());
                EXPECT_EQ(s->status().code, 0);
                EXPECT_TRUE(file("ZK.EXE") == zk) << "ZK.EXE unchanged";
                EXPECT_EQ(mtime("ZK.EXE"), initial["ZK.EXE"].mtime);
                EXPECT_TRUE(read_file((elsewhere / "FILE").string()) == outside) << "the file elsewhere unchanged";
                EXPECT_TRUE(fs::exists(fs::symlink_status(dir / entry))) << "the entry stays";
                if (std::string(c.what) == "a user's own file") {
                    EXPECT_TRUE(file(entry) == mine) << "kept byte for byte";
                }
                EXPECT_TRUE(file("SALES.BKP") == initial["SALES.EXE"].bytes);
                Bytes now = file("SALES.EXE");
                ASSERT_EQ(now.size(), zk.size());
                EXPECT_TRUE(Bytes(now.begin(), now.begin() + ZK_AT) == Bytes(zk.begin(), zk.begin() + ZK_AT));
                EXPECT_EQ(dir_state(dir).size(), 4u) << "SALES.EXE, SALES.BKP, ZK.EXE, the entry, and no copy left";
            }();
        }
    }
    fs::remove_all(elsewhere);
}

// The new menu is as executable as the old one was, without its set-id bits.
TEST_F(Carvolt, TheNewMenuGetsTheOldMenusModeWithoutSetIdBits) {
    struct Case {
        mode_t old_menu, new_menu;
    } cases[] = {{0755, 0755}, {04755, 0755}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_menu);
        TearDown();
        SetUp();
        ::chmod((dir / "SALES.EXE").c_str(), c.old_menu);
        auto s = start();
        pass_about(*s);
        type_name(*s, "sales");
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0) << s->screen_text();
        struct stat st;
        ASSERT_EQ(::stat((dir / "SALES.EXE").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.new_menu);
        ASSERT_EQ(::stat((dir / "SALES.BKP").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.old_menu) << "the old menu keeps its mode";
    }
}

// No name is free for the copy beside the menu: the abort names the copy
// that could not be created (not the menu), and nothing else changes.
TEST_F(Carvolt, ACopyThatCannotBeCreatedIsNamedInTheAbort) {
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char a : digits)
        for (char b : digits) write_file((dir / (std::string("SALES.$") + a + b)).string(), Bytes{'u', 's', 'e', 'r'});
    initial = dir_state(dir);
    auto s = start();
    pass_about(*s);
    type_name(*s, "sales");
    expect_abort(*s, "Fatal Error: Can not open: SALES.$ZZ");
    DirState now = dir_state(dir);
    EXPECT_TRUE(now["SALES.BKP"] == initial["SALES.EXE"]) << "the old menu kept as SALES.BKP";
    EXPECT_EQ(now.count("SALES.EXE"), 0u);
    now.erase("SALES.BKP");
    initial.erase("SALES.EXE");
    EXPECT_TRUE(now == initial) << "ZK.EXE and every file already there unchanged";
}

}  // namespace
