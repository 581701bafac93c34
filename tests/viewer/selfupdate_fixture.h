// The self-update's fixture: files standing in for the executable, with a
// record whose every byte differs from the program's own, and the check of
// the record after an update.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/program_file.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "rt/runtime.h"
#include "selfupdate.h"
#include "textio.h"
#include "viewer_fixture.h"

namespace viewertest {

constexpr size_t RECORDAT = 20000;

class SelfUpdate : public ViewerTest {
protected:
    std::string exe;        // the fixture's path
    std::string original;   // its bytes before the update

    void SetUp() override {
        ViewerTest::SetUp();
        exe = (dir / "FIXTURE.EXE").string();
    }
    // A stop leaves the executable open, as the process's end would close
    // it; closed here, so that its directory can be removed (Windows keeps
    // a directory that holds an open file).
    void TearDown() override {
        if (EXEFILE.state != dos::FileState::Closed) {
            dos::set_io_checks(false);
            dos::close(EXEFILE);
            dos::io_result();
            dos::set_io_checks(true);
        }
        ViewerTest::TearDown();
    }

    // A file of filler bytes with a record at `at` (none when it does not
    // fit) whose lines hold
    // "old N" followed by a pattern behind the length, attribute sets that
    // differ from the program's and a file size of `size`.
    static std::string fixture(size_t at, size_t size) {
        std::string f(size, '\0');
        for (size_t i = 0; i < size; ++i) f[i] = static_cast<char>((i * 7 + 3) & 0x7F);
        if (at + RECLEN <= size) {
            TABREC r = shipped_record();
            for (int i = 0; i <= LASTLINE; ++i) {
                for (int k = 0; k < 79; ++k) r.TXTSTRREC[i].ch[k] = static_cast<uint8_t>('a' + (i + k) % 26);
                std::string text = "old " + std::to_string(i);
                r.TXTSTRREC[i].len = static_cast<uint8_t>(text.size());
                std::memcpy(r.TXTSTRREC[i].ch, text.data(), text.size());
            }
            for (int k = 1; k <= 7; ++k) {
                r.EGAATTR[k] = 0x100 + k;
                r.MONATTR[k] = 0x200 + k;
            }
            r.OFFCNFG = 12345;
            r.MAXENTREC = 46;
            std::memcpy(f.data() + at, &r, RECLEN);
        }
        return f;
    }
    static void put(std::string& f, size_t at, const std::string& bytes) { f.replace(at, bytes.size(), bytes); }
    static std::string tag_bytes() {
        TAGSTR t = KEYID;
        return std::string(reinterpret_cast<const char*>(&t), sizeof t);
    }

    void install(const std::string& bytes) {
        original = bytes;
        write_file(exe, bytes);
    }
    // Runs the update; the exit code when it stopped, -1 when it returned.
    int update() {
        try {
            UPDATECONFIGAT(exe);
            return -1;
        } catch (const pc::ProgramHalted& h) {
            return h.exit_code;
        }
    }
    static std::string screen() {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += headless::headless_row_text(r);
        return s;
    }
    // A new document in memory: "new N" lines, MAXENT 23.
    static void new_document() {
        for (int i = 0; i <= LASTLINE; ++i) TXTEQU[i] = "new " + std::to_string(i);
        TXTEQU[5] = "";
        TXTEQU[7] = std::string(79, 'Z');
        MAXENT = 23;
    }
    // The record after the update must hold the new document and keep every
    // other byte of the file.
    void expect_updated(size_t at) {
        std::string now = read_file(exe);
        ASSERT_EQ(now.size(), original.size());
        EXPECT_EQ(now.substr(0, at), original.substr(0, at));
        EXPECT_EQ(now.substr(at + RECLEN), original.substr(at + RECLEN));
        TABREC before, after;
        std::memcpy(&before, original.data() + at, RECLEN);
        std::memcpy(&after, now.data() + at, RECLEN);
        EXPECT_EQ(std::memcmp(&after.KEYIDREC, &before.KEYIDREC, 31), 0);
        EXPECT_EQ(std::memcmp(&after.EGAATTR, &before.EGAATTR, 14), 0);
        EXPECT_EQ(std::memcmp(&after.MONATTR, &before.MONATTR, 14), 0);
        EXPECT_EQ(static_cast<int32_t>(after.OFFCNFG), static_cast<int32_t>(at - 1));
        EXPECT_EQ(static_cast<int>(after.MAXENTREC), 23);
        for (int i = 0; i <= LASTLINE; ++i) {
            const LINESTR& n = after.TXTSTRREC[i];
            ASSERT_EQ(n.str(), TXTEQU[i].str()) << "line " << i;
            // Behind the new length: the file's bytes, not the memory's.
            int len = n.len;
            ASSERT_EQ(std::memcmp(n.ch + len, before.TXTSTRREC[i].ch + len, 79 - len), 0) << "line " << i;
        }
    }
};

// The fixture as the program's own executable: the update writes a new copy
// beside the path it started from and puts it in its place.
class SelfUpdateOfTheProgram : public SelfUpdate {
protected:
    void TearDown() override {
        dos::identify_program();  // the test program itself again
        SelfUpdate::TearDown();
    }
    // Installs the fixture as the executable the program started from.
    void start_from(const std::string& bytes) {
        install(bytes);
        ASSERT_TRUE(dos::identify_program(exe));
        CONFIGOFFSET = RECORDAT - 1;
        new_document();
    }
    // The names in a directory (the test's own by default), sorted.
    std::vector<std::string> listing(const std::filesystem::path& in = {}) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(in.empty() ? dir : in))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace viewertest
