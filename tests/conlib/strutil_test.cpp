// The text functions as tables of cases, and the file probe on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dosfile.h"
#include "libstate.h"
#include "strutil.h"
#include "test_files.h"

using libtest::s255;

namespace {

// Runs each text function over a table of inputs and exact results, then probes real files in a
// temporary directory with FILEEXISTS. The tables lean on the edges: empty texts, zero and
// negative widths, and widths around 255, the most a String255 holds. sp and cycle build the long
// expected texts, and s255 turns a test text into the library's type. The file tests make their
// own directory for each test and remove it afterwards.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
// The first n characters of `pattern` repeated without end.
std::string cycle(const std::string& pattern, size_t n) {
    // An empty pattern is allowed only with n = 0, since the index is taken modulo its size.
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(pattern[i % pattern.size()]);
    return s;
}

// The width is an int here and is cast to int16_t at the call, so table values must fit 16 bits.
struct TextCase {
    std::string text;
    int width;
    std::string want;
};

TEST(StrUtil, UpperstrChangesOnlyAsciiLetters) {
    // The literal is split because a hex escape takes every hex digit that follows, and b and c
    // are hex digits.
    EXPECT_EQ(UPPERSTR("\x84" "bc").str(), "\x84" "BC");  // the CP437 letter stays
    // The brace and the backquote are the direct neighbours of z and a in ASCII, so a range test
    // that is off by one would change them.
    EXPECT_EQ(UPPERSTR("sales.exe 1-z{`@").str(), "SALES.EXE 1-Z{`@");
    EXPECT_EQ(UPPERSTR("").str(), "");
}

TEST(StrUtil, TrimsRemoveOnlySpacesAtTheirEnd) {
    struct Case {
        std::string text, ltrim, rtrim;
    } cases[] = {
        {"   ", "", ""},
        {"", "", ""},
        {" a b ", "a b ", " a b"},
        {"\tx\t", "\tx\t", "\tx\t"},  // a tab is not a space
        {"  x", "x", "  x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTRIM(s255(c.text)).str(), c.ltrim) << "'" << c.text << "'";
        EXPECT_EQ(RTRIM(s255(c.text)).str(), c.rtrim) << "'" << c.text << "'";
    }
}

TEST(StrUtil, ReplicateRepeatsAndCutsAt255) {
    // The number is the length of the result, not the count of copies: "ab" at 5 ends in the
    // middle of a copy.
    const TextCase cases[] = {
        {"ab", 5, "ababa"},
        {"abcdef", 4, "abcd"},
        {"x", 0, ""},
        {"x", -3, ""},
        {"x", 1, "x"},
        {"x", 255, std::string(255, 'x')},
        {"x", 256, std::string(255, 'x')},
        {"x", 300, std::string(255, 'x')},
        {"abc", 254, cycle("abc", 254)},
        {"abcdefghij", 300, cycle("abcdefghij", 255)},
        {"", 5, ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(REPLICATE(s255(c.text), static_cast<int16_t>(c.width)).str(), c.want)
            << "'" << c.text << "' x " << c.width;
}

TEST(StrUtil, RjustPadsLeftOrKeepsTheLastCharacters) {
    // Widths above 255 pad first and lose the right end afterwards: "abc" in 256 is 253 spaces and
    // "abc", of which 255 characters keep only "ab". In 1000 the text lies wholly past the cut.
    const TextCase cases[] = {
        {"abc", 3, "abc"},
        {"abc", 5, "  abc"},
        {"abcdef", 4, "cdef"},
        {"abc", 0, ""},
        {"abc", -2, ""},
        {"", 2, "  "},
        {"abc", 255, sp(252) + "abc"},
        {"abc", 256, sp(253) + "ab"},
        {"abc", 1000, sp(255)},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(RJUST(s255(c.text), static_cast<int16_t>(c.width)).str(), c.want) << "'" << c.text << "' in " << c.width;
}

TEST(StrUtil, LjustPadsRightOrKeepsTheFirstCharacters) {
    const TextCase cases[] = {
        {"abcdef", 4, "abcd"},
        {"", 3, "   "},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -1, ""},
        {"abc", 300, "abc" + sp(252)},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(LJUST(s255(c.text), static_cast<int16_t>(c.width)).str(), c.want) << "'" << c.text << "' in " << c.width;
}

TEST(StrUtil, CenterstrTrimsCentresAndShowsTheMiddleOfLongTexts) {
    // An odd space goes to the right: "AB" in 5 has 3 spare cells, 1 before and 2 after. Cutting
    // follows the same split, so "ABCDEFG" in 4 loses 1 character on the left and 2 on the right.
    // In 300, 149 spaces and "AB" leave room for 104 more up to 255.
    const TextCase cases[] = {
        {"  AB ", 5, " AB  "},
        {"ABCDEF", 4, "BCDE"},
        {"ABCDEFG", 4, "BCDE"},
        {"   ", 4, sp(4)},
        {"", 3, sp(3)},
        {"AB", 0, ""},
        {"AB", -5, ""},
        {"ABC", 30, sp(13) + "ABC" + sp(14)},
        {"AB", 30, sp(14) + "AB" + sp(14)},
        {"ABC", 76, sp(36) + "ABC" + sp(37)},
        {"AB", 300, sp(149) + "AB" + sp(104)},
        {" a  b ", 6, " a  b "},  // inner spaces stay
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(CENTERSTR(s255(c.text), static_cast<int16_t>(c.width)).str(), c.want)
            << "'" << c.text << "' in " << c.width;
}

TEST(StrUtil, FunctionsLeaveTheCallersStringAlone) {
    // The text has outer spaces and small letters, so each of the four functions has something to
    // change.
    String255 s = "  ab  ";
    (void)LTRIM(s);
    (void)RTRIM(s);
    (void)CENTERSTR(s, 10);
    (void)UPPERSTR(s);
    EXPECT_EQ(s.str(), "  ab  ");
}

class FileExists : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        libtest::fresh_pc();
        dir = testfiles::make_temp_dir("conlib_fileexists");
        ASSERT_FALSE(dir.empty());
    }
    // Write permission is given back first, since some systems refuse to delete a read-only file.
    // The error_code forms keep a failure here from throwing out of the teardown.
    void TearDown() override {
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::string make(const std::string& name, const std::string& body) {
        std::string p = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before it is probed.
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
};

TEST_F(FileExists, TrueOnlyForAFileThatOpensForReadingAndWriting) {
    std::string writable = make("MENU.EXE", "contents");
    std::string readonly = make("LOCKED.EXE", "x");
    namespace fs = std::filesystem;
    // Taken away only after make has written the file. The file exists and can be read, yet the
    // probe must say false.
    fs::permissions(readonly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::filesystem::create_directory(dir / "SUB.EXE");
    struct Case {
        std::string name;
        bool want;
    } cases[] = {
        {"", false},
        {writable, true},
        {(dir / "menu.exe").string(), true},  // DOS names match without case
        {(dir / "MISSING.EXE").string(), false},
        {(dir / "NODIR" / "MENU.EXE").string(), false},
        {readonly, false},
        {(dir / "SUB.EXE").string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FILEEXISTS(s255(c.name)), c.want) << "'" << c.name << "'";
        // Checked after every probe, since an error left pending would show up at the caller's
        // next file operation.
        EXPECT_EQ(dos::io_result(), 0) << "a failed probe leaves no error behind";
    }
}

TEST_F(FileExists, LeavesTheFileAndItsTimeUntouched) {
    std::string p = make("SALES.EXE", "0123456789");
    namespace fs = std::filesystem;
    using namespace std::chrono;
    // A time long past, so that any write by the probe would visibly move it. Whole seconds
    // survive file systems with coarse times, and from_sys converts to the clock that
    // last_write_time takes.
    const auto stamp = file_clock::from_sys(sys_seconds(seconds(1000000000)));
    fs::last_write_time(p, stamp);
    EXPECT_TRUE(FILEEXISTS(s255(p)));
    EXPECT_EQ(fs::last_write_time(p), stamp);
    EXPECT_EQ(fs::file_size(p), 10u);
}

}  // namespace
