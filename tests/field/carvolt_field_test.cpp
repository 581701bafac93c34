// carvolt on real directories: a NAME.$$$ that already exists as a file or
// a link, a ZK.EXE that holds no data, lower-case directories, UTF-8 names
// and the menu's mode. Each case starts carvolt in a pseudo-terminal (where
// ZK.EXE holds no data, under a file-size limit, so that a runaway copy
// stays small), answers the dialogue
// as a user does and then looks at the directory: which entries are there,
// their bytes and modes, and that nothing outside it changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_files.h"
#include "carvolt_samples.h"
#include "fieldfix.h"
#include "menufixture.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;
namespace mf = menufix;

using namespace carvoltfield;
constexpr long FSIZE_LIMIT = 4L << 20;  // larger than any sample file

// The scene of one case: the working directory with the samples and a
// directory beside it that nothing may touch.
struct Scene {
    TempDir dir{"carvolt_field"};
    TempDir outside{"carvolt_field_outside"};
    mf::Bytes old_record, zk_record;  // the records before the run

    void mkmenu(const std::string& args) const {
        ASSERT_EQ(testfiles::run_mkmenu(dir.path(), args), 0) << args;
    }
    fs::path at(const std::string& name) const { return dir / name; }
};

enum class Outcome {
    Completes,    // "* Completed", exit 0, the menu upgraded beside its backup
    CannotOpenZk  // at once the abort box for ZK.EXE, exit 7 after Enter
};

struct Case {
    const char* name;
    std::function<void(Scene&)> setup;  // after the samples SALES.EXE and ZK.EXE
    std::string menu = "SALES.EXE";     // the old menu as it lies on disk
    std::string typed = "sales";        // what the user types at the prompt
    Outcome outcome = Outcome::Completes;
    std::function<void(Scene&)> check = nullptr;  // checks of the case's own
};

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
bool has_extension(const std::string& name, const std::string& ext) {
    return name.size() > ext.size() && upper_ascii(name.substr(name.size() - ext.size())) == ext;
}

mode_t perms(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The old menu moved to a name with the extension .BKP beside it, and a new
// menu with the extension .EXE (perhaps under the old menu's own name),
// ZK.EXE with the old record carried across; no other new name.
void expect_upgrade(const Scene& sc, const Listing& before, const Listing& after, const std::string& menu) {
    fs::path where = fs::path(menu).parent_path();
    std::vector<std::string> bkps, exes;
    for (const auto& [n, e] : after) {
        if (fs::path(n).parent_path() != where || (before.count(n) && n != menu)) continue;
        if (has_extension(n, ".BKP")) bkps.push_back(n);
        if (has_extension(n, ".EXE") && fs::path(n).filename() != "ZK.EXE") exes.push_back(n);
    }
    ASSERT_EQ(bkps.size(), 1u) << "one backup beside the menu; after: " << names(after);
    ASSERT_EQ(exes.size(), 1u) << "one new menu beside it; after: " << names(after);
    const std::string bkp = bkps[0], exe = exes[0];
    Listing want = before;
    want.erase(menu);
    want[bkp] = want[exe] = Entry{};
    EXPECT_EQ(names(after), names(want)) << "nothing else new, nothing else gone";
    EXPECT_TRUE(after.at(bkp).bytes == before.at(menu).bytes) << "the backup is the old menu";
    EXPECT_TRUE(S_ISREG(after.at(exe).mode));
    mf::Bytes now(after.at(exe).bytes.begin(), after.at(exe).bytes.end());
    mf::Bytes zk(before.at("ZK.EXE").bytes.begin(), before.at("ZK.EXE").bytes.end());
    ASSERT_EQ(now.size(), zk.size()) << exe;
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + ZK_AT, zk.begin())) << "ZK.EXE's bytes before the record";
    mf::expect_upgraded(sc.old_record, sc.zk_record,
                        mf::Bytes(now.begin() + ZK_AT, now.begin() + ZK_AT + long(mf::SIZE52)), ZK_AT, MAKER);
}

// Cases show by their names in test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CarvoltField : public ::testing::TestWithParam<Case> {};

TEST_P(CarvoltField, Run) {
    const Case& c = GetParam();
    Scene sc;
    sc.mkmenu("old SALES.EXE --at " + std::to_string(OLD_AT));
    sc.mkmenu("new ZK.EXE --at " + std::to_string(ZK_AT));
    mf::Bytes old_menu = mf::read_file(sc.at("SALES.EXE").string());
    mf::Bytes zk = mf::read_file(sc.at("ZK.EXE").string());
    sc.old_record.assign(old_menu.begin() + OLD_AT, old_menu.begin() + OLD_AT + long(mf::SIZE50));
    sc.zk_record.assign(zk.begin() + ZK_AT, zk.begin() + ZK_AT + long(mf::SIZE52));
    c.setup(sc);
    const Listing before = listing(sc.dir.path()), outside_before = listing(sc.outside.path());
    ASSERT_TRUE(before.count(c.menu)) << names(before);

    vt::Options opt;
    opt.cwd = sc.dir.path().string();
    if (c.outcome == Outcome::CannotOpenZk) {
        opt.program = "/usr/bin/prlimit";
        opt.args = {"--fsize=" + std::to_string(FSIZE_LIMIT), CARVOLT_PATH};
    } else {
        opt.program = CARVOLT_PATH;
    }
    {
        vt::Session s(opt);
        ASSERT_TRUE(s.wait_for_text(25, ENTER_PROMPT));
        s.enter();
        ASSERT_TRUE(s.wait_for_text(5, "Enter Menu Name"));
        s.send_text(c.typed);
        s.enter();
        if (c.outcome == Outcome::Completes) {
            ASSERT_TRUE(s.wait_for_text(0, "* Completed", 10000));
            ASSERT_TRUE(s.wait_exit());
            EXPECT_TRUE(s.status().exited && s.status().code == 0) << s.status().describe();
        } else {
            ASSERT_TRUE(s.wait_for_text(12, "Fatal Error: Can not open: ZK.EXE", 3000));
            s.enter();
            ASSERT_TRUE(s.wait_exit());
            EXPECT_TRUE(s.status().exited && s.status().code == 7) << s.status().describe();
        }
    }

    const Listing after = listing(sc.dir.path());
    EXPECT_TRUE(listing(sc.outside.path()) == outside_before) << "a file outside the directory changed";
    for (const auto& [n, e] : after)
        EXPECT_LE(e.size, 1 << 20) << n << " is a big file";
    // Whatever the program did not make is as it was (ZK.EXE, the user's files).
    for (const auto& [n, e] : before) {
        if (n != c.menu && after.count(n)) {
            EXPECT_TRUE(after.at(n) == e) << n << " changed";
        }
    }
    EXPECT_TRUE(names_are_utf8(after));
    if (c.outcome == Outcome::Completes) {
        expect_upgrade(sc, before, after, c.menu);
    } else {
        Listing want = before;
        want.erase("SALES.EXE");
        want["SALES.BKP"] = before.at("SALES.EXE");
        EXPECT_EQ(names(after), names(want)) << "the old menu as SALES.BKP and nothing else new";
        if (after.count("SALES.BKP")) {
            EXPECT_TRUE(after.at("SALES.BKP").bytes == before.at("SALES.EXE").bytes);
        }
    }
    if (c.check) c.check(sc);
}

void replace_zk(Scene& sc, const std::function<int(const char*)>& make) {
    fs::remove(sc.at("ZK.EXE"));
    ASSERT_EQ(make(sc.at("ZK.EXE").c_str()), 0);
}

const Case kCases[] = {
    {"ExistingTempNameIsTheUsersFile",
     [](Scene& sc) { write_file(sc.at("SALES.$$$"), "my own notes\r\n"); }},
    {"TempNameIsASymlinkToZk",
     [](Scene& sc) { fs::create_symlink("ZK.EXE", sc.at("SALES.$$$")); }},
    {"TempNameIsAHardLinkToZk",
     [](Scene& sc) { fs::create_hard_link(sc.at("ZK.EXE"), sc.at("SALES.$$$")); }},
    {"TempNameIsASymlinkToAFileOutside",
     [](Scene& sc) {
         write_file(sc.outside / "precious.dat", "a file in another directory\n");
         fs::create_symlink(sc.outside / "precious.dat", sc.at("SALES.$$$"));
     }},
    {"ZkIsAFifo", [](Scene& sc) { replace_zk(sc, [](const char* p) { return ::mkfifo(p, 0644); }); },
     "SALES.EXE", "sales", Outcome::CannotOpenZk},
    {"ZkIsADirectory", [](Scene& sc) { replace_zk(sc, [](const char* p) { return ::mkdir(p, 0755); }); },
     "SALES.EXE", "sales", Outcome::CannotOpenZk},
    {"ZkIsASymlinkToDevZero",
     [](Scene& sc) { replace_zk(sc, [](const char* p) { return ::symlink("/dev/zero", p); }); },
     "SALES.EXE", "sales", Outcome::CannotOpenZk},
    {"MenuInALowerCaseDirectory",
     [](Scene& sc) {
         fs::create_directory(sc.at("menus"));
         fs::rename(sc.at("SALES.EXE"), sc.at("menus/sales.exe"));
     },
     "menus/sales.exe", "menus/sales"},
    {"Utf8MenuName",
     [](Scene& sc) { fs::rename(sc.at("SALES.EXE"), sc.at("caf\u00e9.exe")); },
     "caf\u00e9.exe", "caf\u00e9",
     Outcome::Completes,
     [](Scene& sc) {
         // The new names are the typed é in UTF-8, in either case.
         int found = 0;
         for (const auto& [n, e] : listing(sc.dir.path()))
             if (n != "ZK.EXE" && n != "caf\u00e9.exe") {
                 std::string stem = n.substr(0, n.find('.'));
                 EXPECT_TRUE(upper_ascii(stem) == "CAF\u00e9" || upper_ascii(stem) == "CAF\u00c9") << n;
                 ++found;
             }
         EXPECT_EQ(found, 2);
     }},
    {"NewMenuTakesTheOldMenusMode",
     [](Scene& sc) { ::chmod(sc.at("SALES.EXE").c_str(), 0755); },
     "SALES.EXE", "sales", Outcome::Completes,
     [](Scene& sc) { EXPECT_EQ(perms(sc.at("SALES.EXE")), 0755u); }},
    {"NewMenuTakesTheOldMenusModeWithoutSetId",
     [](Scene& sc) { ::chmod(sc.at("SALES.EXE").c_str(), 04755); },
     "SALES.EXE", "sales", Outcome::Completes,
     [](Scene& sc) { EXPECT_EQ(perms(sc.at("SALES.EXE")), 0755u); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, CarvoltField, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
