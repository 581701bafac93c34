// The runtime on the Win32 host: the program's own path, and the DOS
// numbers that Win32 errors become.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dos/dos_errors.h"
#include "dos/program_file.h"
#include "host/host_files.h"
#include "host/win32/win32_fault.h"
#include "rt/runtime.h"

using namespace dos;
using namespace rt;

namespace {

// The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot stand
// in a function that returns one. After a failure the caller still gets the info as the call left
// it, so its own comparisons may fail as well.
host::FileInfo info_of(const std::string& path) {
    host::FileInfo info;
    EXPECT_EQ(host::entry_info(path, true, info), host::Fault::None) << path;
    return info;
}

// The path is GetModuleFileNameW's, written with '/' as the platform splits
// paths, and names this very file.
TEST(Win32Runtime, ProgramPathIsTheRunningExecutable) {
    ASSERT_TRUE(identify_program());
    std::string path = program_path();
    // Stops the test before path[1] is indexed; "C:/" alone would be too short, as a file name
    // must follow.
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path[1], ':') << path;
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    const ProgramFile* self = program_file();
    ASSERT_NE(self, nullptr);
    // The two parts are joined with nothing between them, so dir has to end in its own '/':
    // "C:/t/" and "a.exe" give "C:/t/a.exe".
    EXPECT_EQ(self->dir + self->base, path);
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 0u);
    // Asks for attributes alone and shares every access, so the open does not conflict with the
    // running image.
    HANDLE h = CreateFileW(module, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION bh;
    ASSERT_TRUE(GetFileInformationByHandle(h, &bh));
    CloseHandle(h);
    host::FileInfo mine = info_of(path);
    EXPECT_EQ(mine.device, bh.dwVolumeSerialNumber);
    // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined;
    // halves 1 and 2 give 0x100000002.
    EXPECT_EQ(mine.inode, static_cast<uint64_t>(bh.nFileIndexHigh) << 32 | bh.nFileIndexLow);
    EXPECT_TRUE(is_program_entry(path));
    EXPECT_TRUE(is_program_file(path));
    // The name in another case and with backslashes is the same file.
    std::string other = path;
    // Only ASCII letters change, by 32 ('a' 97 to 'A' 65): "C:/t/a.exe" becomes "C:\T\A.EXE".
    for (char& c : other) c = c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_TRUE(is_program_file(other)) << other;
}

TEST(Win32Runtime, Win32ErrorsMapThroughTheHostsFaultsToTheNearestDosNumber) {
    struct Case {
        DWORD err;
        // The fault carries no direction, so this flag alone tells the two ERROR_CRC rows apart:
        // read error when false, write error when true.
        bool writing;
        int dos;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, false, DOS_FILE_NOT_FOUND},   {ERROR_PATH_NOT_FOUND, false, DOS_PATH_NOT_FOUND},
        {ERROR_INVALID_DRIVE, false, DOS_PATH_NOT_FOUND},    {ERROR_TOO_MANY_OPEN_FILES, false, DOS_TOO_MANY_OPEN_FILES},
        {ERROR_ACCESS_DENIED, false, DOS_ACCESS_DENIED},     {ERROR_SHARING_VIOLATION, true, DOS_ACCESS_DENIED},
        {ERROR_WRITE_PROTECT, true, DOS_ACCESS_DENIED},      {ERROR_FILE_EXISTS, true, DOS_ACCESS_DENIED},
        {ERROR_ALREADY_EXISTS, true, DOS_ACCESS_DENIED},     {ERROR_INVALID_HANDLE, false, DOS_INVALID_HANDLE},
        {ERROR_NOT_SAME_DEVICE, true, DOS_NOT_SAME_DEVICE},  {ERROR_DISK_FULL, true, DOS_DISK_WRITE_ERROR},
        {ERROR_HANDLE_DISK_FULL, true, DOS_DISK_WRITE_ERROR}, {ERROR_NOT_ENOUGH_MEMORY, false, DOS_NOT_ENOUGH_MEMORY},
        {ERROR_NOT_READY, false, DOS_DRIVE_NOT_READY},       {ERROR_DIR_NOT_EMPTY, true, DOS_ACCESS_DENIED},
        {ERROR_CRC, false, DOS_DISK_READ_ERROR},             {ERROR_CRC, true, DOS_DISK_WRITE_ERROR},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT, so the trace names the Win32 error that failed.
        SCOPED_TRACE(c.err);
        EXPECT_EQ(dos_error(host::fault_from_win32(c.err), c.writing), c.dos);
    }
}

}  // namespace
