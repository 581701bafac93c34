// Names outside ASCII given on the command line, in every form that takes
// one: lumeda's --export, --import and --exe, carvolt's menus in a batch,
// and the viewer's own name (its NAME.TXT). A name whose every character
// has a code page 437 form (é, Ω) works as typed and lies on the disk in
// UTF-8; one with a character outside it (€, a CJK character) is refused
// with one line on standard error and exit code 2, and nothing on the disk
// changes: it is never turned into another name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct NameCase {
    const char* what;
    std::string stem;   // as the user types it
    std::string upper;  // as the programs spell it (ASCII letters upper-cased)
    bool dos;           // every character has a code page 437 form
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

const NameCase NAMES[] = {
    {"EAcute", u8s(u8"été"), u8s(u8"éTé"), true},
    {"Omega", u8s(u8"Ωmega"), u8s(u8"ΩMEGA"), true},
    {"Euro", u8s(u8"€uro"), "", false},
    {"Cjk", u8s(u8"東京"), "", false},
};

const std::string REFUSED = ": not a DOS name (a character outside code page 437)";

// A scratch directory with the viewer (and for the batch, a menu named
// after the case and ZK.EXE), worked in by the shell in a UTF-8 locale.
struct NameScene : testing::TestWithParam<NameCase> {
    TempDir dir{"names_field"};
    const NameCase& name = GetParam();

    void SetUp() override { fs::copy_file(LUMEDA_EXE, dir / "lumeda"); }
    int shell(const std::string& command) const {
        return run_shell("cd '" + dir.path().string() + "' && export LC_ALL=C.UTF-8 && " + command);
    }
    std::string err() const { return read_file(dir / "err.txt"); }
    // The first line of what the viewer EXE holds now.
    std::string title_of(const std::string& exe) const {
        EXPECT_EQ(shell("./lumeda --exe '" + exe + "' --export - | head -n 1 >title.txt"), 0);
        std::string t = read_file(dir / "title.txt");
        fs::remove(dir / "title.txt");
        return t;
    }
};

TEST_P(NameScene, ExportWritesTheNameAsTypedOrRefusesIt) {
    const std::string file = name.stem + ".txt";
    Listing before = listing(dir.path());
    int rc = shell("./lumeda --export '" + file + "' 2>err.txt");
    const std::string message = err();
    fs::remove(dir / "err.txt");
    if (name.dos) {
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(shell("./lumeda --export - >doc.txt"), 0);
        EXPECT_TRUE(exists_entry(dir / file)) << names(listing(dir.path()));
        EXPECT_TRUE(read_file(dir / file) == read_file(dir / "doc.txt")) << "the export under its own name";
        EXPECT_EQ(listing(dir.path()).size(), before.size() + 2) << names(listing(dir.path()));
    } else {
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(message, "lumeda: " + file + REFUSED + "\n");
        EXPECT_EQ(listing(dir.path()), before) << "after the refusal: " << names(listing(dir.path()));
    }
}

TEST_P(NameScene, ImportReadsTheNameAsTypedOrRefusesIt) {
    const std::string file = name.stem + ".txt";
    write_file(dir / file, "The imported title\r\nits line\r\n");
    const std::string viewer = read_file(dir / "lumeda");
    int rc = shell("./lumeda --import '" + file + "' 2>err.txt");
    if (name.dos) {
        ASSERT_EQ(rc, 0) << err();
        EXPECT_EQ(title_of("lumeda"), "The imported title\r\n");
    } else {
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(err(), "lumeda: " + file + REFUSED + "\n");
        EXPECT_TRUE(read_file(dir / "lumeda") == viewer) << "the viewer changed";
    }
}

TEST_P(NameScene, ExeWorksOnTheViewerNamedOrRefusesIt) {
    fs::copy_file(dir / "lumeda", dir / name.stem);
    const std::string other = read_file(dir / name.stem), viewer = read_file(dir / "lumeda");
    write_file(dir / "new.txt", "Another viewer's title\r\n");
    int rc = shell("./lumeda --exe '" + name.stem + "' --import new.txt 2>err.txt");
    EXPECT_TRUE(read_file(dir / "lumeda") == viewer) << "the running viewer changed";
    if (name.dos) {
        ASSERT_EQ(rc, 0) << err();
        EXPECT_EQ(title_of(name.stem), "Another viewer's title\r\n");
    } else {
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(err(), "lumeda: " + name.stem + REFUSED + "\n");
        EXPECT_TRUE(read_file(dir / name.stem) == other) << "the viewer named changed";
    }
}

TEST_P(NameScene, TheBatchUpgradesTheMenuNamedOrRefusesIt) {
    ASSERT_EQ(testfiles::run_mkmenu(dir.path(), "old '" + name.stem + ".EXE' --at 23456"), 0);
    ASSERT_EQ(testfiles::run_mkmenu(dir.path(), "new ZK.EXE --at 30000"), 0);
    const std::string old_menu = read_file(dir / (name.stem + ".EXE"));
    Listing before = listing(dir.path());
    int rc = shell("'" CARVOLT_PATH "' '" + name.stem + "' >out.txt 2>err.txt");
    std::string out = read_file(dir / "out.txt");
    if (name.dos) {
        ASSERT_EQ(rc, 0) << out << err();
        EXPECT_NE(out.find("* Completed: " + name.upper + " is ready to use."), std::string::npos) << out;
        EXPECT_TRUE(read_file(dir / (name.upper + ".BKP")) == old_menu) << names(listing(dir.path()));
        EXPECT_TRUE(names_are_utf8(listing(dir.path())));
    } else {
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err(), "carvolt: " + name.stem + REFUSED + "\n");
        fs::remove(dir / "out.txt");
        fs::remove(dir / "err.txt");
        EXPECT_EQ(listing(dir.path()), before) << "after the refusal: " << names(listing(dir.path()));
    }
}

TEST_P(NameScene, TheViewersOwnNameNamesItsTextFileOrIsRefused) {
    fs::rename(dir / "lumeda", dir / name.stem);
    if (!name.dos) {
        EXPECT_EQ(shell("./'" + name.stem + "' </dev/null 2>err.txt"), 2);
        EXPECT_EQ(err(), name.stem + ": " + name.stem + REFUSED +
                             "; the viewer's text file is named after it: rename the viewer\n");
        return;
    }
    vt::Options o;
    o.program = (dir / name.stem).string();
    o.cwd = dir.path().string();
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, " " + name.upper + ".TXT: F6:Dump Text"));
    s.send_key(vt::Key::F6);
    const fs::path dump = dir / (name.upper + ".TXT");
    EXPECT_TRUE(s.wait_until([&] { return exists_entry(dump); }, name.upper + ".TXT"))
        << names(listing(dir.path()));
    s.esc();
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.status().exited && s.status().code == 0) << s.status().describe();
}

INSTANTIATE_TEST_SUITE_P(Names, NameScene, testing::ValuesIn(NAMES),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.what; });

}  // namespace
