// DOS names resolved on a POSIX file system, component by component to the
// disk's own spelling, where names DOS cannot tell apart may stand side by
// side: entries differing only in case, links to directories, and names
// that are not UTF-8. Each test works in a fresh temp dir.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "dos/dosname.h"
#include "dosname_fixture.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

TEST_F(DosNames, EveryComponentResolvesExactFirstThenIgnoringCase) {
    mkdir("menus");
    put("menus/sales.exe", "s");
    mkdir("Mixed");
    mkdir("Mixed/Deeper");
    put("Mixed/Deeper/Doc.Txt", "d");
    // An input spelled Data fits both directories but neither exactly. The least name in byte
    // order wins: 'D' is 0x44 and 'd' is 0x64, so DATA is taken.
    mkdir("data");
    mkdir("DATA");
    put("data/x", "lower");
    put("DATA/x", "upper");
    // The plain file FILE matches the first component of FILE/INNER exactly but cannot be walked
    // into, so the search must go on to the directory file.
    put("FILE", "a plain file");
    mkdir("file");
    put("file/inner", "i");
    mkdir("real");
    put("real/r.txt", "r");
    // The target is relative to the link's own directory. The resolved path keeps the link's name,
    // linked/r.txt, and does not go through to real.
    ASSERT_EQ(::symlink("real", at("linked").c_str()), 0);
    // Code 3 means that a directory on the way failed or that the name ends in a separator; code 2
    // means that the directory was found but not the file in it.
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

TEST_F(DosNames, Utf8EntriesMatchTheirCodePage437Names) {
    // The literal is broken after \xBC because a hex escape takes in the hex digits that follow
    // it, and the c of cher is one.
    mkdir("b\xC3\xBC" "cher");                       // bücher
    put("b\xC3\xBC" "cher/caf\xC3\xA9.txt", "c");    // café.txt
    put("\xE6\x97\xA5.txt", "j");                    // 日.txt: no code page 437 name
    put("raw\xE9.txt", "latin");                     // not UTF-8
    // \x81 is ü and \x9A is Ü, so b\x9Acher misses the directory and gives 3, not 2.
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

TEST_F(DosNames, RelativeNamesResolveEveryComponentFromTheCurrentDirectory) {
    mkdir("menus");
    put("menus/sales.exe", "s");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    std::string path;
    int r = dos::resolve_existing("MENUS\\SALES.EXE", path);
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(old_cwd);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(path, "menus/sales.exe");
}

TEST_F(DosNames, ANewNameIsSpelledInUtf8InItsResolvedDirectory) {
    mkdir("menus");
    put("menus/old.txt", "o");
    // For creation a missing last component still gives 0 and a path, but the directories before
    // it must exist. An existing entry of another case is taken, so OLD.TXT does not become a
    // second file beside old.txt.
    expect_resolves(dir, {
        {"an existing file of another case is reused", "MENUS/OLD.TXT", 0, "menus/old.txt"},
        {"a new name keeps its spelling", "MENUS/New.Txt", 0, "menus/New.Txt"},
        {"a new name in UTF-8", "Menus\\B\x81" "CHER.TXT", 0, "menus/B\xC3\xBC" "CHER.TXT"},
        {"in a missing directory", "nodir/NEW.TXT", 3, ""},
    }, true);
}

}  // namespace
