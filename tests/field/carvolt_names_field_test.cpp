// carvolt's dialogue answered with names that point where they should not:
// the new menu program itself under any spelling or link, and menus in
// directories whose names hold dots. Each case starts carvolt in a
// pseudo-terminal, types the name at the prompt as a user does, and then
// looks at the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "carvolt_samples.h"
#include "fieldfix.h"
#include "menufixture.h"
#include "test_files.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;
namespace mf = menufix;

using namespace carvoltfield;

// The working directory holds SALES.EXE (release 5.0) and ZK.EXE.
struct Scene {
    TempDir dir{"carvolt_names"};
    fs::path at(const std::string& name) const { return dir / name; }
};

enum class Outcome {
    NothingDone,  // the abort box "Nothing Done!" right after the name; nothing on disk changes
    Completes     // "* Completed", exit 0, the menu upgraded beside its backup
};

struct Case {
    const char* name;
    std::function<void(Scene&)> setup;  // after the samples
    std::string typed;                  // at the prompt
    Outcome outcome;
    std::string cwd = "";               // where carvolt runs, below the scene's directory
    std::string menu = "SALES.EXE";     // the old menu, for Completes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void move_menu(Scene& sc, const std::string& to) {
    fs::create_directories(sc.at(to).parent_path());
    fs::rename(sc.at("SALES.EXE"), sc.at(to));
}

// The run's cwd gets its own ZK.EXE, the menu staying one directory up.
void work_below(Scene& sc) {
    fs::create_directory(sc.at("work"));
    fs::rename(sc.at("ZK.EXE"), sc.at("work/ZK.EXE"));
}

// The old menu kept as NAME.BKP beside it, NAME.EXE the new menu program
// with the old record carried into it; nothing else new or gone.
void expect_upgraded(const Listing& before, const Listing& after, const Case& c) {
    const std::string zk_name = (fs::path(c.cwd) / "ZK.EXE").lexically_normal().string();
    const std::string bkp = fs::path(c.menu).replace_extension(".BKP").string();
    Listing want = before;
    want[bkp] = before.at(c.menu);
    EXPECT_EQ(names(after), names(want)) << "the backup beside the menu, nothing else";
    ASSERT_TRUE(after.count(bkp) && after.count(c.menu)) << names(after);
    EXPECT_TRUE(after.at(bkp).bytes == before.at(c.menu).bytes) << "the backup is the old menu";
    const std::string& old_menu = before.at(c.menu).bytes;
    const std::string& zk = before.at(zk_name).bytes;
    const std::string& now = after.at(c.menu).bytes;
    ASSERT_EQ(now.size(), zk.size());
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + ZK_AT, zk.begin())) << "ZK.EXE's bytes before the record";
    mf::expect_upgraded(mf::Bytes(old_menu.begin() + OLD_AT, old_menu.begin() + OLD_AT + long(mf::SIZE50)),
                        mf::Bytes(zk.begin() + ZK_AT, zk.begin() + ZK_AT + long(mf::SIZE52)),
                        mf::Bytes(now.begin() + ZK_AT, now.begin() + ZK_AT + long(mf::SIZE52)), ZK_AT, MAKER);
    EXPECT_TRUE(after.at(zk_name) == before.at(zk_name)) << "ZK.EXE unchanged";
}

class CarvoltNames : public ::testing::TestWithParam<Case> {};

// Types `text` at the prompt on row 5 as a user does, a few keys at a time,
// each group echoed before the next (a paste of more than the keyboard
// buffer's 15 keys would be cut).
void type_at_prompt(vt::Session& s, const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 8) {
        s.send_text(text.substr(at, 8));
        ASSERT_TRUE(s.wait_for_text(5, "abort): " + text.substr(0, at + 8)));
    }
}

TEST_P(CarvoltNames, AtThePrompt) {
    const Case& c = GetParam();
    Scene sc;
    ASSERT_EQ(testfiles::run_mkmenu(sc.dir.path(), "old SALES.EXE --at " + std::to_string(OLD_AT)), 0);
    ASSERT_EQ(testfiles::run_mkmenu(sc.dir.path(), "new ZK.EXE --at " + std::to_string(ZK_AT)), 0);
    c.setup(sc);
    const Listing before = listing(sc.dir.path());

    vt::Options opt;
    opt.program = CARVOLT_PATH;
    opt.cwd = (sc.dir / c.cwd).string();
    vt::Session s(opt);
    ASSERT_TRUE(s.wait_for_text(25, ENTER_PROMPT));
    s.enter();
    ASSERT_TRUE(s.wait_for_text(5, "Enter Menu Name"));
    type_at_prompt(s, c.typed);
    s.enter();
    if (c.outcome == Outcome::NothingDone) {
        ASSERT_TRUE(s.wait_for_text(12, "»»══» Nothing Done!", 3000));
        EXPECT_EQ(s.screen_text().find("* Rename"), std::string::npos) << "refused before the rename";
        s.enter();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited && s.status().code == 7) << s.status().describe();
        EXPECT_TRUE(listing(sc.dir.path()) == before) << "nothing changed; now: " << names(listing(sc.dir.path()));
    } else {
        ASSERT_TRUE(s.wait_for_text(0, "* Completed", 10000));
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited && s.status().code == 0) << s.status().describe();
        expect_upgraded(before, listing(sc.dir.path()), c);
    }
}

void nothing(Scene&) {}

const Case kCases[] = {
    // The new menu program itself: renaming it would leave nothing to copy.
    {"TheNewMenuProgram", nothing, "zk", Outcome::NothingDone},
    {"TheNewMenuProgramWithItsExtension", nothing, "ZK.EXE", Outcome::NothingDone},
    {"TheNewMenuProgramInMixedCase", nothing, "Zk.Exe", Outcome::NothingDone},
    {"TheNewMenuProgramThroughTheCurrentDirectory", nothing, "./zk", Outcome::NothingDone},
    {"TheNewMenuProgramFromBelow", work_below, "../work/zk", Outcome::NothingDone, "work"},
    {"AMenuThatIsASymlinkToTheNewMenuProgram",
     [](Scene& sc) {
         fs::remove(sc.at("SALES.EXE"));
         fs::create_symlink("ZK.EXE", sc.at("SALES.EXE"));
     },
     "sales", Outcome::NothingDone},
    {"AMenuThatIsAHardLinkToTheNewMenuProgram",
     [](Scene& sc) {
         fs::remove(sc.at("SALES.EXE"));
         fs::create_hard_link(sc.at("ZK.EXE"), sc.at("SALES.EXE"));
     },
     "sales", Outcome::NothingDone},
    {"TheNewMenuProgramIsASymlinkToTheMenu",
     [](Scene& sc) {
         fs::rename(sc.at("ZK.EXE"), sc.at("REAL.EXE"));
         fs::create_symlink("SALES.EXE", sc.at("ZK.EXE"));
     },
     "sales", Outcome::NothingDone},
    // A directory's dots are no extension: only the last part is cut.
    {"ADirectoryWithADot", [](Scene& sc) { move_menu(sc, "sub.d/SALES.EXE"); }, "sub.d/sales", Outcome::Completes, "",
     "sub.d/SALES.EXE"},
    {"ADosPathWithADot", [](Scene& sc) { move_menu(sc, "MY.DIR/SALES.EXE"); }, "MY.DIR\\SALES.exe", Outcome::Completes,
     "", "MY.DIR/SALES.EXE"},
    {"TheCurrentDirectory", nothing, "./sales", Outcome::Completes},
    {"TheParentDirectory", work_below, "../SALES", Outcome::Completes, "work"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CarvoltNames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
