// The DOS files on the Win32 host: native case-insensitive names and the
// spelling a resolved name keeps, writes that reach a created file at once,
// names in code page 437 as UTF-16 on the disk, device names, and a running
// program's image written through a copy that takes its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "dos/dosname.h"
#include "dos/program_file.h"
#include "headless/headless.h"
#include "host/host_replacement.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "rt/runtime.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace pc;
using namespace dos;
using namespace rt;
using namespace headless;

class Win32DosFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        power_on_headless();
        set_io_checks(false);
        dir = testfiles::make_temp_dir("dosfile_win32");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir, ec)) SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir, ec);
    }
    // The DOS name of a file in the test's directory (code page 437 bytes).
    std::string at(const std::string& name) const { return (dir / "").string() + name; }
    void put(const std::wstring& name, const std::string& bytes) { testfiles::write_file(dir / name, bytes); }
    std::string get(const std::wstring& name) { return testfiles::read_file(dir / name); }
    bool exists(const std::wstring& name) { return fs::exists(dir / name); }
    std::vector<std::wstring> names() {
        std::vector<std::wstring> all;
        for (auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename().wstring());
        return all;
    }
};

TEST_F(Win32DosFiles, NamesMatchInAnyCase) {
    put(L"MixedCase.Txt", "data");
    DosFile f;
    assign(f, at("MIXEDCASE.TXT"));
    reset_read_only(f, 1);
    ASSERT_EQ(io_result(), 0);
    uint8_t buf[8];
    EXPECT_EQ(block_read(f, buf, 8), 4);
    close(f);
    // A create through another spelling empties the existing file and keeps its name.
    assign(f, at("mixedcase.txt"));
    rewrite(f, 1);
    ASSERT_EQ(io_result(), 0);
    block_write(f, "new", 3);
    close(f);
    EXPECT_EQ(names(), std::vector<std::wstring>{L"MixedCase.Txt"});
    EXPECT_EQ(get(L"MixedCase.Txt"), "new");
}

TEST_F(Win32DosFiles, CodePage437NamesAreTheirCharactersOnTheDisk) {
    DosFile f;
    assign(f, at("\x82T\x82.TXT"));  // éTé.TXT
    rewrite(f, 1);
    ASSERT_EQ(io_result(), 0);
    close(f);
    EXPECT_EQ(names(), std::vector<std::wstring>{L"\u00E9T\u00E9.TXT"});

    put(L"\u00C7A\u00B0.TXT", "cedilla");  // ÇA°.TXT, made by Windows
    assign(f, at("\x80" "A\xF8.TXT"));
    reset_read_only(f, 1);
    ASSERT_EQ(io_result(), 0);
    uint8_t buf[16];
    EXPECT_EQ(block_read(f, buf, 16), 7);
    close(f);
}

// The file system's own lookup ignores case: a resolved name keeps the
// program's spelling, with '/' separating, and reaches the entry however the
// disk spells it; a new name is the UTF-8 of its characters.
TEST_F(Win32DosFiles, ResolvedNamesKeepTheProgramsSpelling) {
    fs::create_directory(dir / L"menus");
    put(L"menus\\sales.exe", "s");
    std::string base = at("");
    for (char& c : base)
        if (c == '\\') c = '/';
    std::string path;
    EXPECT_EQ(resolve_existing(at("MENUS\\SALES.EXE"), path), 0);
    EXPECT_EQ(path, base + "MENUS/SALES.EXE");
    EXPECT_EQ(resolve_for_create(at("Menus\\B\x81" "CHER.TXT"), path), 0);
    EXPECT_EQ(path, base + "Menus/B\xC3\xBC" "CHER.TXT");
    EXPECT_EQ(resolve_existing(at("nodir\\SALES.EXE"), path), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(resolve_for_create(at("nodir\\NEW.TXT"), path), DOS_PATH_NOT_FOUND);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    int r = resolve_existing("MENUS\\SALES.EXE", path);
    fs::current_path(old_cwd);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(path, "MENUS/SALES.EXE");
}

// Windows reserves no disk space ahead of a file's end, so a created file
// holds back none of its writes: each is in the file at once.
TEST_F(Win32DosFiles, ACreatedFilesWritesReachTheFileAtOnce) {
    DosFile f;
    assign(f, at("COPY.BIN"));
    rewrite(f, 1);
    std::string bytes(3000, 'q');
    ASSERT_EQ(block_write(f, bytes.data(), 3000), 3000);
    EXPECT_EQ(get(L"COPY.BIN"), bytes);
    commit_file(f);
    EXPECT_EQ(io_result(), 0);
    close(f);
    commit_file(f);
    EXPECT_EQ(io_result(), DOS_FILE_NOT_OPEN);
}

// Windows's device names stand in every directory; they hold no data, so
// they are refused at once, never opened (a read of CON would wait for the
// console, a write to NUL would vanish).
TEST_F(Win32DosFiles, DeviceNamesAreRefusedAsFilesThatCannotBeOpened) {
    for (const char* name : {"CON", "NUL", "con", "AUX", "COM1", "LPT1", "PRN"}) {
        DosFile f;
        assign(f, at(name));
        reset_read_only(f, 1);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << name << " opened for reading";
        rewrite(f, 1);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << name << " created";
        text_reset(f);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << name << " opened as text";
        close(f);
        io_result();
    }
    EXPECT_TRUE(names().empty());
}

// A new file passes over every entry that has its name, in any case, and
// leaves it as it was; the names count on 0-9, A-Z.
TEST_F(Win32DosFiles, ATemporaryNameTakenIsPassedOver) {
    put(L"ZK.EXE", "program");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes the entry WORK.$00
        const wchar_t* entry;
    } cases[] = {
        {"a user's file", [&](const fs::path& p) { testfiles::write_file(p, "taken"); }, L"WORK.$00"},
        {"the same name in lower case", [&](const fs::path& p) { testfiles::write_file(p, "taken"); }, L"work.$00"},
        {"a second name of a file here", [&](const fs::path& p) { fs::create_hard_link(dir / L"ZK.EXE", p); }, L"WORK.$00"},
        {"a directory", [&](const fs::path& p) { fs::create_directory(p); }, L"WORK.$00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(dir / c.entry);
        DosFile f;
        rewrite_new(f, at("WORK"), 1);
        ASSERT_EQ(io_result(), 0);
        EXPECT_EQ(f.name, at("WORK.$01"));
        block_write(f, "copy", 4);
        close(f);
        EXPECT_EQ(get(L"WORK.$01"), "copy");
        EXPECT_EQ(get(L"ZK.EXE"), "program");
        EXPECT_TRUE(exists(c.entry));
        erase_new(f);
        EXPECT_EQ(io_result(), 0);
        EXPECT_FALSE(exists(L"WORK.$01"));
        fs::remove_all(dir / c.entry);
    }
    for (int i = 0; i < 10; ++i) put(L"WORK.$0" + std::to_wstring(i), "x");
    DosFile f;
    rewrite_new(f, at("WORK"), 1);
    EXPECT_EQ(f.name, at("WORK.$0A"));
    close(f);
    EXPECT_EQ(io_result(), 0);
}

TEST_F(Win32DosFiles, EveryNameTakenOrNoDirectoryForANewFileIsADosError) {
    fs::create_directory(dir / L"full");
    const std::wstring digits = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (wchar_t a : digits)
        for (wchar_t b : digits) put(std::wstring(L"full\\M.$") + a + b, "");
    DosFile f;
    rewrite_new(f, at("full\\M"), 1);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED);
    EXPECT_EQ(f.state, FileState::Closed);
    rewrite_new(f, at("nodir\\M"), 1);
    EXPECT_EQ(io_result(), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(f.state, FileState::Closed);
}

// erase_new removes the file it made, read-only or not, and never another
// one put in its place or a file only assigned by name.
TEST_F(Win32DosFiles, EraseNewRemovesOnlyTheFileItMade) {
    DosFile f;
    rewrite_new(f, at("MENU"), 1);
    ASSERT_EQ(io_result(), 0);
    block_write(f, "partial", 7);
    close(f);
    fs::rename(dir / L"MENU.$00", dir / L"moved");
    put(L"MENU.$00", "someone else's");
    erase_new(f);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED);
    EXPECT_EQ(get(L"MENU.$00"), "someone else's");
    DosFile other;
    assign(other, at("moved"));
    erase_new(other);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED);
    EXPECT_EQ(get(L"moved"), "partial");
    fs::remove(dir / L"MENU.$00");
    fs::rename(dir / L"moved", dir / L"MENU.$00");
    ASSERT_TRUE(SetFileAttributesW((dir / L"MENU.$00").c_str(), FILE_ATTRIBUTE_READONLY));
    erase_new(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_TRUE(names().empty());
}

// The program's own file is refused to erase, rename and create under every
// name it has: any spelling of its name and a second name (a hard link).
TEST_F(Win32DosFiles, TheProgramsOwnFileIsRefusedUnderEveryNameOfIt) {
    put(L"PROG.EXE", "the program's bytes");
    ASSERT_TRUE(identify_program(at("PROG.EXE")));
    struct Restore {
        ~Restore() { identify_program(); }  // the test program itself again
    } restore;
    fs::create_hard_link(dir / L"PROG.EXE", dir / L"ALIAS.EXE");
    put(L"OTHER", "x");
    for (const char* name : {"PROG.EXE", "prog.exe", "ALIAS.EXE"}) {
        SCOPED_TRACE(name);
        DosFile f, other;
        assign(f, at(name));
        erase(f);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "erase";
        rename(f, at("RENAMED"));
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "rename";
        rewrite(f, 1);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "create";
        text_rewrite(f);
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "text create";
        assign(other, at("OTHER"));
        rename(other, at(name));
        EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "rename onto it";
        EXPECT_EQ(get(L"PROG.EXE"), "the program's bytes");
        EXPECT_FALSE(exists(L"RENAMED"));
    }
}

// A running program's image cannot be written in place: the writes go to a
// copy that takes its place at the close, the image moved aside meanwhile,
// and the image left aside goes at the next clean-up once it no longer runs.
TEST_F(Win32DosFiles, ARunningImageIsReplacedWholeThroughACopy) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW(self, (dir / L"BUSY.EXE").c_str(), FALSE));
    const std::string original = get(L"BUSY.EXE");

    // A started process (held suspended) keeps its image mapped.
    std::wstring line = L"\"" + (dir / L"BUSY.EXE").wstring() + L"\" --gtest_list_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi));

    DosFile f;
    assign(f, at("BUSY.EXE"));
    reset(f, 1);
    ASSERT_EQ(io_result(), 0);
    seek(f, 0);
    block_write(f, "MZ!", 3);
    ASSERT_EQ(io_result(), 0);
    EXPECT_EQ(get(L"BUSY.EXE"), original) << "nothing changes before the close";
    close(f);
    ASSERT_EQ(io_result(), 0);

    std::string now = get(L"BUSY.EXE");
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now.substr(0, 3), "MZ!");
    EXPECT_EQ(now.substr(3), original.substr(3));
    // Besides the new file, at most the old image moved aside, whole.
    std::vector<std::wstring> left;
    for (const std::wstring& n : names())
        if (n != L"BUSY.EXE") left.push_back(n);
    ASSERT_LE(left.size(), 1u);
    if (!left.empty()) {
        EXPECT_EQ(left[0].rfind(L".BUSY.EXE.old.", 0), 0u) << left[0];
        EXPECT_EQ(get(left[0]), original);
    }

    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    host::Handle d = host::kNoHandle;
    ASSERT_EQ(host::open_directory(dir.string(), d), host::Fault::None);
    host::remove_left_replacements(d, "BUSY.EXE");
    (void)host::close_file(d);
    EXPECT_EQ(names(), std::vector<std::wstring>{L"BUSY.EXE"});
}

}  // namespace
