// The DOS files on the Win32 host: native case-insensitive names, the
// read-only attribute, rename without replace, file times, names in code
// page 437 as UTF-16 on the disk, and a running program's image written
// through a copy that takes its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_errors.h"
#include "dosfile.h"
#include "headless.h"
#include "host_replacement.h"
#include "machine.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace pc;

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
    void set_read_only(const std::wstring& name) {
        ASSERT_TRUE(SetFileAttributesW((dir / name).c_str(), FILE_ATTRIBUTE_READONLY));
    }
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

TEST_F(Win32DosFiles, TheReadOnlyAttributeRefusesWritesAndEraseButNotReadingOrRename) {
    put(L"RO.DAT", "keep");
    set_read_only(L"RO.DAT");
    DosFile f;
    assign(f, at("RO.DAT"));
    reset(f, 1);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "open for reading and writing";
    rewrite(f, 1);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "create";
    erase(f);
    EXPECT_EQ(io_result(), DOS_ACCESS_DENIED) << "erase";
    EXPECT_EQ(get(L"RO.DAT"), "keep");
    reset_read_only(f, 1);
    EXPECT_EQ(io_result(), 0);
    close(f);
    rename(f, at("RO2.DAT"));
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get(L"RO2.DAT"), "keep");
    EXPECT_FALSE(exists(L"RO.DAT"));
}

TEST_F(Win32DosFiles, RenameNeverReplacesAFileOfTheNameInAnyCase) {
    put(L"A.TXT", "a");
    put(L"B.TXT", "b");
    DosFile f;
    assign(f, at("A.TXT"));
    for (const char* target : {"B.TXT", "b.txt", "B.txt"}) {
        rename(f, at(target));
        EXPECT_NE(io_result(), 0) << target;
    }
    EXPECT_EQ(get(L"A.TXT"), "a");
    EXPECT_EQ(get(L"B.TXT"), "b");
    rename(f, at("C.TXT"));
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get(L"C.TXT"), "a");
}

TEST_F(Win32DosFiles, ACopyStampedWithItsSourcesTimeKeepsItToTheSecond) {
    put(L"SRC.EXE", std::string(3000, 's'));
    // An odd second, which DOS's packed time (steps of 2) cannot hold.
    HANDLE h = CreateFileW((dir / L"SRC.EXE").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME st{1994, 3, 0, 17, 12, 34, 57, 0};
    FILETIME odd;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &odd));
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &odd));
    CloseHandle(h);

    DosFile src, dst;
    assign(src, at("SRC.EXE"));
    assign(dst, at("DST.EXE"));
    reset(src, 1);
    int32_t stamp = get_ftime(src);
    rewrite(dst, 1);
    uint8_t buf[512];
    uint16_t n;
    while ((n = block_read(src, buf, 512)) > 0) block_write(dst, buf, n);
    set_ftime(dst, stamp);
    block_write(dst, "tail", 4);  // a write after the stamp must not move it
    close(src);
    close(dst);
    ASSERT_EQ(io_result(), 0);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((dir / L"DST.EXE").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME got;
    ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &got));
    EXPECT_EQ(got.wYear, 1994);
    EXPECT_EQ(got.wDay, 17);
    EXPECT_EQ(got.wHour, 12);
    EXPECT_EQ(got.wMinute, 34);
    EXPECT_EQ(got.wSecond, 57);
    EXPECT_EQ(fs::file_size(dir / L"DST.EXE"), 3004u);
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

TEST_F(Win32DosFiles, ATemporaryNameTakenIsPassedOver) {
    put(L"WORK.$00", "taken");
    DosFile f;
    rewrite_new(f, at("WORK"), 1);
    ASSERT_EQ(io_result(), 0);
    EXPECT_EQ(f.name, at("WORK.$01"));
    close(f);
    EXPECT_EQ(get(L"WORK.$00"), "taken");
    erase_new(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_FALSE(exists(L"WORK.$01"));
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
