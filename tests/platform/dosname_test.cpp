// DOS names on the disk: code page 437 <-> UTF-8, resolution component by
// component, new names in their resolved directory, and the viewer's NAME
// taken from a UTF-8 executable name. Each test works in a fresh temp dir.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos_errors.h"
#include "dos_scratch.h"
#include "dosfile.h"
#include "dosname.h"
#include "headless.h"
#include "machine.h"
#include "runtime.h"
#include "shortstr.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Code page 437 <-> UTF-8
// ---------------------------------------------------------------------------

TEST(DosNameText, CodePage437AndUtf8ConvertBothWays) {
    struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {"PLAIN.TXT", "PLAIN.TXT"},
        {"caf\x82.txt", "caf\xC3\xA9.txt"},               // é
        {"B\x81" "CHER", "B\xC3\xBC" "CHER"},              // ü, upper-case letters stay ASCII
        {"\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},      // ÄÖÜ
        {"\xE1", "\xC3\x9F"},                              // ß
        {"\xCD\xAF", "\xE2\x95\x90\xC2\xBB"},              // ═»
        {"\xFF", "\xC2\xA0"},                              // no-break space
        {"a\x01" "b\x7F", "a\x01" "b\x7F"},                // control bytes stay bytes
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(dos_name_to_host(c.dos), c.host);
        EXPECT_EQ(host_name_to_dos(c.host), c.dos);
        std::string exact;
        EXPECT_TRUE(host_name_to_dos_exact(c.host, exact));
        EXPECT_EQ(exact, c.dos);
    }
}

TEST(DosNameText, EveryByteComesBackFromTheDisk) {
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(host_name_to_dos(dos_name_to_host(one)), one) << b;
    }
}

TEST(DosNameText, WhatCodePage437CannotShowBecomesAQuestionMark) {
    struct Case {
        const char* what;
        std::string host;
        std::string dos;
    } cases[] = {
        {"a character outside the code page", "\xE6\x97\xA5" "x", "?x"},      // 日
        {"one per character, not per byte", "\xF0\x9F\x98\x80!", "?!"},        // emoji
        {"a stray continuation byte", "a\xBC" "b", "a?b"},
        {"a truncated sequence", "ab\xC3", "ab?"},
        {"an overlong form of '/'", "\xC0\xAF", "??"},
        {"an encoded surrogate", "\xED\xA0\x80", "???"},
        {"Latin-1 bytes, not UTF-8", "caf\xE9", "caf?"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host_name_to_dos(c.host), c.dos);
        std::string exact;
        EXPECT_FALSE(host_name_to_dos_exact(c.host, exact));
    }
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

class DosNames : public DosScratch {
protected:
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
    }
    void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0) << name; }
    std::string get(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> listing(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(sub.empty() ? dir : at(sub))) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct ResolveCase {
    const char* what;
    std::string name;    // relative to the temp dir, as a program spells it
    int code;
    std::string path;    // relative to the temp dir, when found
};

void expect_resolves(const std::string& dir, const std::vector<ResolveCase>& cases, bool for_create) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "unset";
        int r = for_create ? resolve_for_create(dir + "/" + c.name, path)
                           : resolve_existing(dir + "/" + c.name, path);
        EXPECT_EQ(r, c.code);
        if (r == 0 && c.code == 0) {
            EXPECT_EQ(path, dir + "/" + c.path);
        }
    }
}

TEST_F(DosNames, EveryComponentResolvesExactFirstThenIgnoringCase) {
    mkdir("menus");
    put("menus/sales.exe", "s");
    mkdir("Mixed");
    mkdir("Mixed/Deeper");
    put("Mixed/Deeper/Doc.Txt", "d");
    mkdir("data");
    mkdir("DATA");
    put("data/x", "lower");
    put("DATA/x", "upper");
    put("FILE", "a plain file");
    mkdir("file");
    put("file/inner", "i");
    mkdir("real");
    put("real/r.txt", "r");
    ASSERT_EQ(::symlink("real", at("linked").c_str()), 0);
    expect_resolves(dir, {
        {"lower-case directory, upper-case input", "MENUS/SALES.EXE", 0, "menus/sales.exe"},
        {"backslashes and mixed case on the way", "mixed\\DEEPER\\doc.txt", 0, "Mixed/Deeper/Doc.Txt"},
        {"exact directory beats the other case", "data/X", 0, "data/x"},
        {"exact upper-case directory", "DATA/x", 0, "DATA/x"},
        {"several matches: the least in byte order", "Data/x", 0, "DATA/x"},
        {"a file is passed over on the way", "FILE/INNER", 0, "file/inner"},
        {"a link to a directory is a directory", "LINKED/R.TXT", 0, "linked/r.txt"},
        {"double and leading separators", "menus//sales.exe", 0, "menus/sales.exe"},
        {"missing directory", "nodir/SALES.EXE", 3, ""},
        {"missing directory deeper", "MENUS/nodir/SALES.EXE", 3, ""},
        {"a file where a directory must be", "menus/sales.exe/x", 3, ""},
        {"missing file in a found directory", "MENUS/NONE.EXE", 2, ""},
        {"a name that ends in a separator", "MENUS/", 3, ""},
    }, false);
}

TEST_F(DosNames, RelativeNamesResolveEveryComponentFromTheCurrentDirectory) {
    mkdir("menus");
    put("menus/sales.exe", "s");
    char old_cwd[4096];
    ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    std::string path;
    int r = resolve_existing("MENUS\\SALES.EXE", path);
    ASSERT_EQ(::chdir(old_cwd), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(path, "menus/sales.exe");
}

TEST_F(DosNames, Utf8EntriesMatchTheirCodePage437Names) {
    mkdir("b\xC3\xBC" "cher");                       // bücher
    put("b\xC3\xBC" "cher/caf\xC3\xA9.txt", "c");    // café.txt
    put("\xE6\x97\xA5.txt", "j");                    // 日.txt: no code page 437 name
    put("raw\xE9.txt", "latin");                     // not UTF-8
    expect_resolves(dir, {
        {"exact code page 437 spelling", "b\x81" "cher/caf\x82.txt", 0, "b\xC3\xBC" "cher/caf\xC3\xA9.txt"},
        {"ignoring ASCII case", "B\x81" "CHER/CAF\x82.TXT", 0, "b\xC3\xBC" "cher/caf\xC3\xA9.txt"},
        {"a code page 437 letter does not fold", "b\x9A" "cher/caf\x82.txt", 3, ""},  // Ü
        {"a Linux path is found by its own bytes", "b\xC3\xBC" "cher/caf\xC3\xA9.txt", 0,
         "b\xC3\xBC" "cher/caf\xC3\xA9.txt"},
        {"no code page 437 name: '?' matches nothing", "?.TXT", 2, ""},
        {"an entry that is not UTF-8: its exact bytes", "raw\xE9.txt", 0, "raw\xE9.txt"},
        {"an entry that is not UTF-8: no case folding", "RAW\xE9.TXT", 2, ""},
    }, false);
}

TEST_F(DosNames, ANewNameIsSpelledInUtf8InItsResolvedDirectory) {
    mkdir("menus");
    put("menus/old.txt", "o");
    expect_resolves(dir, {
        {"an existing file of another case is reused", "MENUS/OLD.TXT", 0, "menus/old.txt"},
        {"a new name keeps its spelling", "MENUS/New.Txt", 0, "menus/New.Txt"},
        {"a new name in UTF-8", "Menus\\B\x81" "CHER.TXT", 0, "menus/B\xC3\xBC" "CHER.TXT"},
        {"in a missing directory", "nodir/NEW.TXT", 3, ""},
    }, true);
}

TEST_F(DosNames, FilesCreatedAndRenamedUnderCodePage437NamesAreUtf8OnTheDisk) {
    mkdir("menus");
    DosFile f;
    assign(f, at("MENUS/\x82t\x82.TXT"));  // été
    text_rewrite(f);
    write_line(f, "summer");
    close(f);
    EXPECT_EQ(listing("menus"), std::vector<std::string>{"\xC3\xA9t\xC3\xA9.TXT"});

    assign(f, at("menus/\x82T\x82.txt"));  // found again ignoring ASCII case
    text_reset(f);
    ShortString<79> line;
    read_line(f, line);
    close(f);
    EXPECT_EQ(line.view(), "summer");

    rename(f, at("MENUS/\x90t\x82.BAK"));  // Été
    EXPECT_EQ(listing("menus"), std::vector<std::string>{"\xC3\x89t\xC3\xA9.BAK"});
    EXPECT_EQ(get("menus/\xC3\x89t\xC3\xA9.BAK"), "summer\r\n");
}

// ---------------------------------------------------------------------------
// The viewer's NAME from its executable's path
// ---------------------------------------------------------------------------

TEST(DosNamePath, SplitPathCountsCharactersOfAUtf8Name) {
    struct Case {
        const char* what;
        std::string path;
        std::string dir, name, ext;
    } cases[] = {
        {"umlaut kept, ASCII upper-cased", "/opt/b\xC3\xBC" "cher", "/opt/", "B\x81" "CHER", ""},
        {"nine two-byte characters cut to eight", "/x/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "/x/", std::string(8, '\x82'), ""},
        {"eighth character multibyte", "/x/abcdefg\xC3\xA9xyz.exe", "/x/", "ABCDEFG\x82", ".EXE"},
        {"extension cut by characters", "/x/n.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "/x/", "N", ".\x82\x82\x82"},
        {"outside the code page", "/x/\xE6\x97\xA5\xE6\x9C\xAC.txt", "/x/", "??", ".TXT"},
        {"a directory in UTF-8", "/d\xC3\xA9j\xC3\xA0/lumeda", "/d\x82j\x85/", "LUMEDA", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir, name, ext;
        split_path(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
    }
}

TEST_F(DosNames, TheTextFileOfAUtf8ExecutableIsCreatedUnderItsUtf8Name) {
    std::string dir_part, name, ext;
    split_path(at("gem\xC3\xBCsekiste"), dir_part, name, ext);  // gemüsekiste
    DosFile f;
    assign(f, at(name + ".TXT"));
    text_rewrite(f);
    close(f);
    EXPECT_EQ(listing(), std::vector<std::string>{"GEM\xC3\xBCSEKI.TXT"});
}

}  // namespace
