// Files a program creates for itself (rewrite_new, erase_new, commit_name),
// as they are on every host: a large copy written in small blocks. Each test
// works in a fresh temp dir. Links, mode bits and permissions are in
// newfile_posix_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "headless/headless.h"
#include "newfile_fixture.h"
#include "pc/machine.h"

using namespace pc;

namespace {

// The new file writes behind like a created one: a large copy written in
// small blocks arrives whole, and commit_name flushes its directory.
TEST_F(NewFiles, WritesInSmallBlocksArriveWholeAndTheNameIsCommitted) {
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 511);
    dos::DosFile f;
    dos::rewrite_new(f, dir + "/BIG", 1);
    ASSERT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(f.cache.writes_behind()) << "a record-size-1 copy writes behind";
    for (size_t at = 0; at < bytes.size(); at += 512) {
        auto n = static_cast<uint16_t>(std::min<size_t>(512, bytes.size() - at));
        EXPECT_EQ(dos::block_write(f, bytes.data() + at, n), n);
    }
    dos::commit_file(f);
    close(f);
    ASSERT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("BIG.$00"), bytes);
    rename(f, dir + "/BIG.EXE");
    dos::commit_name(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("BIG.EXE"), bytes);
    dos::DosFile gone;
    dos::assign(gone, dir + "/NONE.EXE");
    dos::commit_name(gone);
    EXPECT_EQ(dos::io_result(), dos::DOS_FILE_NOT_FOUND);
}

}  // namespace
