// DOS names on the disk, as they are on every host: code page 437 <-> UTF-8,
// files created and renamed under code page 437 names, and the viewer's NAME
// taken from a UTF-8 executable name. Each test works in a fresh temp dir.
// The spelling of resolved names, and names only POSIX can hold (differing
// only in case, not UTF-8), are in dosname_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dosname_fixture.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "pc/shortstr.h"
#include "rt/runtime.h"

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
    // Both directions are checked from one table, so a pair here must be a true inverse. The exact
    // conversion has to succeed as well and agree with the plain one, since nothing in these names
    // needs a '?'.
    for (auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(dos::dos_name_to_host(c.dos), c.host);
        EXPECT_EQ(dos::host_name_to_dos(c.host), c.dos);
        std::string exact;
        EXPECT_TRUE(dos::host_name_to_dos_exact(c.host, exact));
        EXPECT_EQ(exact, c.dos);
    }
}

TEST(DosNameText, EveryByteComesBackFromTheDisk) {
    // The loop starts at 1 because a file name cannot hold a NUL. Two bytes that shared one UTF-8
    // form would fail here, as one of them would come back as the other.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(dos::host_name_to_dos(dos::dos_name_to_host(one)), one) << b;
    }
}

TEST(DosNameText, WhatCodePage437CannotShowBecomesAQuestionMark) {
    // A well-formed character gives one '?' however long it is: the four-byte emoji becomes a
    // single mark. Bytes that form no valid character give one '?' apiece, so the overlong C0 AF
    // becomes two and the surrogate ED A0 80 three.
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
        EXPECT_EQ(dos::host_name_to_dos(c.host), c.dos);
        std::string exact;
        // The exact conversion reports the loss through its result; what it leaves in the string
        // is not checked.
        EXPECT_FALSE(dos::host_name_to_dos_exact(c.host, exact));
    }
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

TEST_F(DosNames, FilesCreatedAndRenamedUnderCodePage437NamesAreUtf8OnTheDisk) {
    mkdir("menus");
    dos::DosFile f;
    // MENUS has to lead into the existing menus, and the é bytes have to reach the disk as C3 A9,
    // while the new name keeps its own case.
    dos::assign(f, at("MENUS/\x82t\x82.TXT"));  // été
    dos::text_rewrite(f);
    dos::write_line(f, "summer");
    close(f);
    EXPECT_EQ(listing("menus"), std::vector<std::string>{"\xC3\xA9t\xC3\xA9.TXT"});

    // T and txt differ in case from the entry on the disk and are folded; the two \x82 bytes match
    // as they are. A failed match would leave text_reset without its file.
    assign(f, at("menus/\x82T\x82.txt"));  // found again ignoring ASCII case
    dos::text_reset(f);
    ShortString<79> line;
    read_line(f, line);
    close(f);
    EXPECT_EQ(line.view(), "summer");

    // The file is closed before it is renamed. \x90 is É, a different letter from \x82 as far as
    // matching goes, so the new name is spelled C3 89 on the disk.
    rename(f, at("MENUS/\x90t\x82.BAK"));  // Été
    // A list of exactly one entry also shows that the old name is gone.
    EXPECT_EQ(listing("menus"), std::vector<std::string>{"\xC3\x89t\xC3\xA9.BAK"});
    // The CR LF was written by write_line; read_line above gave the line without it.
    EXPECT_EQ(get("menus/\xC3\x89t\xC3\xA9.BAK"), "summer\r\n");
}

// ---------------------------------------------------------------------------
// Identity: one entry, one file
// ---------------------------------------------------------------------------

// Two names of one entry are the same however the directory is spelled; a
// hard link is the same file under another entry.
TEST_F(DosNames, TwoNamesAreOneEntryOrOneFile) {
    // The separate files hold the same four bytes, so that a comparison by content would wrongly
    // call COPY.EXE the same file.
    put("SALES.EXE", "menu");
    put("COPY.EXE", "menu");
    mkdir("menus");
    put("menus/SALES.EXE", "menu");
    fs::create_hard_link(testfiles::utf8_path(at("SALES.EXE")), testfiles::utf8_path(at("HARD.EXE")));
    // entry is the answer expected of same_entry, file that of same_existing_file. They part in
    // two cases: a hard link is another entry of one file, and NEW.EXE is one entry with no file
    // behind it yet.
    struct Case {
        const char* what;
        std::string a, b;
        bool entry, file;
    } cases[] = {
        {"one spelling", "SALES.EXE", "SALES.EXE", true, true},
        {"another case", "SALES.EXE", "sales.exe", true, true},
        {"through the current directory", "SALES.EXE", "./SALES.EXE", true, true},
        {"through a directory and back", "SALES.EXE", "menus/../SALES.EXE", true, true},
        {"relative and absolute", "SALES.EXE", at("SALES.EXE"), true, true},
        {"DOS separators", "menus/SALES.EXE", "MENUS\\sales.exe", true, true},
        {"another directory", "SALES.EXE", "menus/SALES.EXE", false, false},
        {"a hard link", "SALES.EXE", "HARD.EXE", false, true},
        {"a copy", "SALES.EXE", "COPY.EXE", false, false},
        {"an entry still to be made", "NEW.EXE", "./new.exe", true, false},
        {"a missing directory", "nodir/A.EXE", "nodir/A.EXE", false, false},
    };
    fs::path home = fs::current_path();
    // The relative names in the table are resolved from here. The checks in the loop are EXPECTs,
    // which do not leave the test when they fail, so the old directory is restored below.
    fs::current_path(testfiles::utf8_path(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dos::same_entry(c.a, c.b), c.entry);
        // The answer must not depend on the order of the two names.
        EXPECT_EQ(dos::same_entry(c.b, c.a), c.entry);
        EXPECT_EQ(dos::same_existing_file(c.a, c.b), c.file);
    }
    fs::current_path(home);
}

// ---------------------------------------------------------------------------
// The viewer's NAME from its executable's path
// ---------------------------------------------------------------------------

TEST(DosNamePath, SplitPathCountsCharactersOfAUtf8Name) {
    // The path goes in as UTF-8 and the parts come out in code page 437. The name is cut to eight
    // characters and the extension to three after its dot, both with ASCII letters upper-cased;
    // the directory keeps its case. Cutting by bytes would split abcdefgé in the middle of its
    // last letter.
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
        rt::split_path(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
    }
}

TEST_F(DosNames, TheTextFileOfAUtf8ExecutableIsCreatedUnderItsUtf8Name) {
    std::string dir_part, name, ext;
    // The name is cut after eight characters, GEMüSEKI, with ü as the single byte \x81. No file of
    // that name has to exist for the path to be split.
    rt::split_path(at("gem\xC3\xBCsekiste"), dir_part, name, ext);  // gemüsekiste
    dos::DosFile f;
    // The name from split_path is already in code page 437, which is what assign is given here;
    // the UTF-8 form comes back when the file is created.
    dos::assign(f, at(name + ".TXT"));
    dos::text_rewrite(f);
    close(f);
    EXPECT_EQ(listing(), std::vector<std::string>{"GEM\xC3\xBCSEKI.TXT"});
}

}  // namespace
