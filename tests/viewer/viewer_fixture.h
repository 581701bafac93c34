// Shared set-up for the viewer's unit tests: a headless PC, the record and
// the viewer's globals back at their shipped state, and a scratch directory
// as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "browser.h"
#include "docrecord.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "screen.h"
#include "test_files.h"

namespace viewertest {

// The record as the binary carries it, taken before any test changes it.
inline const TABREC& shipped_record() {
    static const TABREC copy = LUMEDAREC;
    return copy;
}

using testfiles::read_file;
using testfiles::write_file;

class ViewerTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path old_cwd;

    void SetUp() override {
        // A second SetUp without a TearDown would leak the first directory
        // and leave the test in it: use fresh() to start again.
        ASSERT_TRUE(dir.empty()) << "SetUp called twice; use fresh()";
        (void)shipped_record();
        LUMEDAREC = shipped_record();
        rt::power_on_headless(3);
        INITKEYID();
        for (int k = 1; k <= 7; ++k) ACTATTR[k] = COLORS[k];
        VIDEOSEG = 0xB800;
        KBKEY = 0;
        BREAKEXIT = 0;
        UPDATED = false;
        SEX = 1;
        dir = testfiles::make_temp_dir("lumeda_unit");
        ASSERT_FALSE(dir.empty());
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        TMPNAME = "LUMEDA";
        TMPPATH = "LUMEDA.TXT";
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
        dir.clear();
        LUMEDAREC = shipped_record();
    }
    // Starts again from the shipped state in a new, empty directory, as a
    // new test would (TearDown and SetUp of the actual fixture).
    void fresh() {
        TearDown();
        SetUp();
    }

    static std::string row(int r) { return headless::headless_row_text(r); }
    // The first n characters of a screen row.
    static std::string row_prefix(int r, int n) { return row(r).substr(0, n); }
};

}  // namespace viewertest
