// The fixture of the upgrade's file work on real files: a headless PC in a
// scratch directory as the current directory, the abort message a step
// ended with, and the directory's listing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_setup.h"
#include "headless/headless.h"
#include "menufixture.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "scrstate.h"
#include "test_files.h"
#include "transfer.h"

namespace menufix {

// The files of a directory (the scratch directory by default), sorted.
inline std::vector<std::string> listing(const std::string& d = ".") {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Transfer : public ::testing::Test {
protected:
    std::filesystem::path dir, home;
    void SetUp() override {
        rt::power_on_headless();
        SCREENDEPTH = 0;
        VIDEOSEG = 0;
        dir = testfiles::make_temp_dir("carvolt_transfer");
        ASSERT_FALSE(dir.empty());
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        if (MENUFILE.state != dos::FileState::Closed) {
            dos::set_io_checks(false);
            dos::close(MENUFILE);
            dos::io_result();
            dos::set_io_checks(true);
        }
        std::filesystem::current_path(home);
        testfiles::remove_tree(dir);
    }

    // Runs `step`; returns the abort message shown on row 12 ("" when the
    // step returned without an abort).
    template <typename F>
    std::string abort_message(F step) {
        try {
            step();
        } catch (const headless::HeadlessOutOfKeys&) {
            std::string row = headless::headless_row_text(12);
            size_t start = row.find("\xAF\xAF\xCD\xCD\xAF ");
            if (start == std::string::npos) return "?";
            row = row.substr(start + 6);
            row = row.substr(0, row.find_last_not_of(' ') + 1);  // up to the frame's side
            return row.substr(0, row.find_last_not_of(' ', row.size() - 2) + 1);
        }
        return "";
    }
    static Bytes bytes_at(const Bytes& b, size_t at, size_t n) {
        return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    }
    static long long mtime(const std::string& p) { return testfiles::modified(p).seconds; }
    static void set_mtime(const std::string& p, long long t) { ASSERT_TRUE(testfiles::set_modified(p, {t, 0})) << p; }
    static bool exists(const std::string& p) { return std::filesystem::exists(p); }

    // A kind of entry that already has a name the copy could take, made by
    // `make` at that name.
    struct EntryKind {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    static inline const Bytes kUsersBytes = {'m', 'i', 'n', 'e'};
    static inline const Bytes kOutsideBytes = {'o', 'u', 't'};
    // Whatever already has a name the copy could take, under the old fixed
    // name or the ones tried now, keeps its bytes, and so does what it links
    // to ("elsewhere/FILE" stands for a file outside); the copy completes
    // under a name of its own.
    void expect_copy_passes_over(const std::vector<EntryKind>& kinds) {
        namespace fs = std::filesystem;
        Bytes zk = filler(5000, 11);
        fs::create_directory("elsewhere");
        for (const char* entry : {"SALES.$$$", "SALES.$00", "sales.$00"}) {
            for (const EntryKind& k : kinds) {
                SCOPED_TRACE(std::string(entry) + " as " + k.what);
                rt::power_on_headless();
                write_file("ZK.EXE", zk);
                write_file("elsewhere/FILE", kOutsideBytes);
                write_file("SALES.BKP", Bytes{'o', 'l', 'd'});
                k.make(entry);
                EXPECT_EQ(abort_message([] { COPYEXE("ZK.EXE", "SALES.EXE", "SALES.BKP"); }), "");
                EXPECT_TRUE(read_file("SALES.EXE") == zk);
                EXPECT_TRUE(read_file("ZK.EXE") == zk) << "ZK.EXE unchanged";
                EXPECT_TRUE(read_file("elsewhere/FILE") == kOutsideBytes) << "the file elsewhere unchanged";
                EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << "the entry stays";
                if (std::string(k.what) == "a user's own file") {
                    EXPECT_TRUE(read_file(entry) == kUsersBytes);
                }
                EXPECT_EQ(listing().size(), 5u) << "ZK.EXE, SALES.BKP, SALES.EXE, the entry, elsewhere";
                for (const char* n : {"SALES.EXE", "SALES.BKP", entry}) fs::remove(n);
            }
        }
    }
};

}  // namespace menufix
