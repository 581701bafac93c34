// mkmenu: the sample files hold their record past the scan start, decoys
// ahead of it, and are the same on every run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "menufixture.h"

namespace fs = std::filesystem;
using namespace menufix;

namespace {

// Each test gets a scratch directory of its own. run() works inside it, so file names in the
// arguments are relative to it, and file() and mtime() look them up in the same place.
class Mkmenu : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/mkmenu_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Goes through the shell with mkmenu's output discarded. The result is mkmenu's exit code, or
    // -1 when the shell did not exit normally.
    int run(const std::string& args) {
        std::string cmd = "cd '" + dir.string() + "' && '" MKMENU_PATH "' " + args + " >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    Bytes file(const std::string& name) { return read_file((dir / name).string()); }
    // Whole seconds, or -1 when stat fails.
    time_t mtime(const std::string& name) {
        struct stat sb;
        return ::stat((dir / name).c_str(), &sb) == 0 ? sb.st_mtim.tv_sec : -1;
    }
};

// Positions of the pairs 30, 'Q' in a file.
std::vector<long> pairs(const Bytes& b) {
    std::vector<long> at;
    // i + 1 < size() also holds for an empty file, where size() - 1 would wrap round to a huge
    // count.
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 30 && b[i + 1] == 'Q') at.push_back(long(i));
    return at;
}

TEST_F(Mkmenu, SamplesHoldOneValidRecordPastTheScanStartBehindDecoys) {
    struct Case {
        std::string args, file;
        // The offset the scan starts from and the offset the record must be at.
        long scan, at;
        size_t rec;
        std::string tag;
        size_t tag_compare;  // characters of the tag that count
    } cases[] = {
        {"old SALES.EXE", "SALES.EXE", 20860, 23456, SIZE50, TAG50_TEXT, 16},
        {"new ZK.EXE", "ZK.EXE", 28520, 30000, SIZE52, TAG52_TEXT, 30},
        {"old A.EXE --at 20861", "A.EXE", 20860, 20861, SIZE50, TAG50_TEXT, 16},
        {"new B.EXE --at 40000 --size 1048576", "B.EXE", 28520, 40000, SIZE52, TAG52_TEXT, 30},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.args), 0) << c.args;
        Bytes b = file(c.file);
        ASSERT_GE(b.size(), size_t(c.at) + c.rec) << c.args;
        EXPECT_EQ(b[0], 'M');
        int valid = 0, decoys_past_start = 0;
        for (long p : pairs(b)) {
            // Checked first, so that the tag is not read past the end when a pair lies close to
            // it.
            bool whole = size_t(p) + c.rec <= b.size();
            bool tag_ok = whole && b[size_t(p)] == 30 &&
                          std::string(reinterpret_cast<const char*>(&b[size_t(p) + 1]), c.tag_compare) ==
                              c.tag.substr(0, c.tag_compare);
            if (tag_ok) {
                ++valid;
                EXPECT_EQ(p, c.at) << c.args << ": the only valid record";
            } else if (p > c.scan && p < c.at) {
                ++decoys_past_start;
            }
        }
        EXPECT_EQ(valid, 1) << c.args;
        // The record at 20861 is one byte past its scan start of 20860, which leaves no room for
        // decoys. The one at 23456 has 2596 bytes before it and must have at least two.
        if (c.at > c.scan + 100) {
            EXPECT_GE(decoys_past_start, 2) << c.args << ": the scan has decoys to pass";
        }
    }
    EXPECT_EQ(file("B.EXE").size(), 1048576u);
    // The record holds a 32-bit number one less than its own offset in the file: 29999 for a
    // record at 30000.
    EXPECT_EQ(get32(file("ZK.EXE"), 30000 + 13197), 29999);
}

TEST_F(Mkmenu, SamplesAreDeterministicWithFixedDates) {
    ASSERT_EQ(run("old SALES.EXE"), 0);
    ASSERT_EQ(run("new ZK.EXE"), 0);
    fs::create_directory(dir / "again");
    ASSERT_EQ(run("old again/SALES.EXE"), 0);
    ASSERT_EQ(run("new again/ZK.EXE"), 0);
    EXPECT_TRUE(file("SALES.EXE") == file("again/SALES.EXE"));
    EXPECT_TRUE(file("ZK.EXE") == file("again/ZK.EXE"));
    EXPECT_EQ(mtime("ZK.EXE"), mtime("again/ZK.EXE"));
    // The two kinds carry different dates, so a file's date shows which of them it was copied
    // from.
    EXPECT_NE(mtime("ZK.EXE"), mtime("SALES.EXE"));
    EXPECT_EQ(mtime("ZK.EXE") % 2, 0) << "a DOS time stamp holds even seconds";
}

TEST_F(Mkmenu, OldSampleTextsHaveSpacesToTrim) {
    ASSERT_EQ(run("old SALES.EXE"), 0);
    Bytes rec = file("SALES.EXE");
    // Cut down to the record alone, because title50, label50 and cmd50 give offsets from its
    // start.
    rec = Bytes(rec.begin() + 23456, rec.begin() + 23456 + long(SIZE50));
    std::string title = get_str(rec, title50(0));
    std::string label = get_str(rec, label50(0, 1));
    std::string cmd = get_str(rec, cmd50(0, 1));
    EXPECT_EQ(title.front(), ' ');
    EXPECT_EQ(label.front(), ' ');
    EXPECT_EQ(cmd.back(), ' ');
    EXPECT_NE(trimmed(title), title);
}

TEST_F(Mkmenu, OptionsForBrokenSamples) {
    // A 5.2 sample whose tag the upgrade rejects: one build date apart.
    ASSERT_EQ(run("new ZK.EXE --bad-tag"), 0);
    Bytes b = file("ZK.EXE");
    std::string tag = get_str(b, 30000);
    EXPECT_EQ(tag.size(), 30u);
    EXPECT_NE(tag, TAG52_TEXT);
    // The length and first 16 characters still match, so the difference lies in the last 14 and
    // only a comparison of the full tag finds it.
    EXPECT_EQ(tag.substr(0, 16), TAG52_TEXT.substr(0, 16));
    // A size that ends inside the record cuts it short.
    ASSERT_EQ(run("old CUT.EXE --size 30000"), 0);
    EXPECT_EQ(file("CUT.EXE").size(), 30000u);
    // Bad arguments are refused with no file written.
    for (const char* args : {"", "mid X.EXE", "old", "old Y.EXE --size", "old Y.EXE --at -5", "old Y.EXE --what"})
        EXPECT_EQ(run(args), 2) << args;
    // Three of the argument lists name Y.EXE correctly before the faulty option, so a file opened
    // before all the options were checked would show up here.
    EXPECT_FALSE(fs::exists(dir / "Y.EXE"));
}

}  // namespace
