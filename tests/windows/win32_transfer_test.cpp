// The upgrade's copy on the Win32 host: of the old menu's permissions
// Windows has only the read-only attribute, and the copy takes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "transfer_fixture.h"

using namespace menufix;

namespace {

DWORD attributes_of(const char* name) { return GetFileAttributesW(std::filesystem::path(name).c_str()); }

TEST_F(Transfer, CopyexeGivesTheCopyTheOldMenusReadOnlyAttribute) {
    write_file("ZK.EXE", filler(2000));
    // The writable case comes again after the read-only one, so an attribute carried over from the
    // round before would show.
    for (bool read_only : {false, true, false}) {
        SCOPED_TRACE(read_only ? "a read-only old menu" : "a writable old menu");
        write_file("SALES.BKP", Bytes{'o', 'l', 'd'});
        ASSERT_TRUE(SetFileAttributesW(L"SALES.BKP", read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
        COPYEXE("ZK.EXE", "SALES.EXE", "SALES.BKP");
        DWORD copy = attributes_of("SALES.EXE");
        // The failure value has every bit set, so without this check a missing copy would pass for
        // a read-only one.
        ASSERT_NE(copy, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ((copy & FILE_ATTRIBUTE_READONLY) != 0, read_only);
        EXPECT_EQ((attributes_of("SALES.BKP") & FILE_ATTRIBUTE_READONLY) != 0, read_only) << "the old menu keeps its own";
        EXPECT_TRUE(read_file("SALES.EXE") == filler(2000));
        // Windows can refuse to delete a read-only file, so both are made writable before removal;
        // the next round then starts with neither file there.
        SetFileAttributesW(L"SALES.EXE", FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(L"SALES.BKP", FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove("SALES.EXE");
        std::filesystem::remove("SALES.BKP");
    }
}

}  // namespace
