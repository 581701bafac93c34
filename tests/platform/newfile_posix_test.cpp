// Files a program creates for itself (rewrite_new, erase_new, commit_name)
// and the permission-bit extension (get_fmode, set_fmode) on a POSIX file
// system: existing links and directories passed over, the umask's mode, a
// directory without write permission, and set-id bits. Each test works in a
// fresh temp dir.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "headless/headless.h"
#include "newfile_fixture.h"
#include "pc/machine.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

struct stat lstat_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Whatever an existing entry is, the new file takes another name and the
// entry, and what it points to, stay exactly as they were.
TEST_F(NewFiles, ExistingNamesArePassedOverAndLeftAlone) {
    fs::create_directory(at("elsewhere"));
    std::ofstream(at("elsewhere/target")) << "outside";
    put("ZK.EXE", "program");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;  // makes the entry MENU.$00
        const char* entry;
    } cases[] = {
        {"a user's file", [&](const std::string& p) { std::ofstream(p) << "mine"; }, "MENU.$00"},
        {"the same name in lower case", [&](const std::string& p) { std::ofstream(p) << "mine"; }, "menu.$00"},
        {"a symbolic link to a file here", [&](const std::string& p) { fs::create_symlink("ZK.EXE", p); }, "MENU.$00"},
        {"a hard link to a file here", [&](const std::string& p) { fs::create_hard_link(at("ZK.EXE"), p); }, "MENU.$00"},
        {"a link to a file elsewhere", [&](const std::string& p) { fs::create_symlink(at("elsewhere/target"), p); }, "MENU.$00"},
        {"a dangling link", [&](const std::string& p) { fs::create_symlink(at("nowhere"), p); }, "MENU.$00"},
        {"a directory", [&](const std::string& p) { fs::create_directory(p); }, "MENU.$00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(at(c.entry));
        dos::DosFile f;
        EXPECT_EQ(create_new(f, dir + "/MENU", "copy"), dir + "/MENU.$01");
        EXPECT_EQ(get("MENU.$01"), "copy");
        EXPECT_EQ(get("ZK.EXE"), "program");
        EXPECT_EQ(get("elsewhere/target"), "outside");
        EXPECT_FALSE(fs::exists(at("nowhere"))) << "nothing created through a dangling link";
        EXPECT_TRUE(fs::exists(fs::symlink_status(at(c.entry))));
        dos::erase_new(f);
        EXPECT_EQ(dos::io_result(), 0);
        EXPECT_FALSE(fs::exists(at("MENU.$01")));
        fs::remove_all(at(c.entry));
    }
}

TEST_F(NewFiles, NamesCountOnInTwoCharactersAndTheNewFileGetsTheUmasksMode) {
    // The names taken so far are skipped; the numbering runs 0-9, A-Z.
    for (const char* taken : {"MENU.$00", "MENU.$01", "MENU.$02", "MENU.$03", "MENU.$04", "MENU.$05", "MENU.$06",
                              "MENU.$07", "MENU.$08", "MENU.$09"})
        put(taken, "x");
    ::umask(027);
    dos::DosFile f;
    EXPECT_EQ(create_new(f, dir + "/MENU"), dir + "/MENU.$0A");
    EXPECT_EQ(lstat_of(at("MENU.$0A")).st_mode & 07777, 0640u);
    EXPECT_EQ(lstat_of(at("MENU.$0A")).st_nlink, 1u);
    for (const char* n : {"MENU.$00", "MENU.$09"}) EXPECT_EQ(get(n), "x");
}

TEST_F(NewFiles, EveryNameTakenOrNoRoomForOneIsADosError) {
    struct Case {
        const char* what;
        std::string stem;
        int error;
        std::string name_tried;
    } cases[] = {
        {"missing directory", dir + "/nodir/MENU", dos::DOS_PATH_NOT_FOUND, dir + "/nodir/MENU.$00"},
        {"directory without write permission", dir + "/ro/MENU", dos::DOS_ACCESS_DENIED, dir + "/ro/MENU.$00"},
        {"every name taken", dir + "/full/M", dos::DOS_ACCESS_DENIED, dir + "/full/M.$ZZ"},
    };
    fs::create_directory(at("ro"));
    fs::create_directory(at("full"));
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char a : digits)
        for (char b : digits) std::ofstream(at(std::string("full/M.$") + a + b));
    // Root passes permission checks: take the rights away from it as well.
    bool root = ::geteuid() == 0;
    ::chmod(at("ro").c_str(), 0555);
    ::chmod(dir.c_str(), 0755);  // searchable by the unprivileged child
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (root && c.error == dos::DOS_ACCESS_DENIED && c.stem.find("/ro/") != std::string::npos) {
            // As root the permission bits do not stop a create: drop the
            // capability in a child to see the real refusal.
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
                dos::DosFile f;
                dos::rewrite_new(f, c.stem, 1);
                int r = dos::io_result();
                ::_exit(r == c.error && f.name == c.name_tried && f.state == dos::FileState::Closed ? 0 : 1);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
            continue;
        }
        dos::DosFile f;
        dos::rewrite_new(f, c.stem, 1);
        EXPECT_EQ(dos::io_result(), c.error);
        EXPECT_EQ(f.name, c.name_tried);
        EXPECT_EQ(f.state, dos::FileState::Closed);
    }
    EXPECT_TRUE(fs::is_empty(at("ro")));
    EXPECT_EQ(std::distance(fs::directory_iterator(at("full")), fs::directory_iterator()), 36 * 36);
}

// erase_new removes the file it made and never another one put in its place.
TEST_F(NewFiles, EraseNewRemovesOnlyTheFileItMade) {
    dos::DosFile f;
    std::string name = create_new(f, dir + "/MENU", "partial");
    ASSERT_EQ(name, dir + "/MENU.$00");
    // The copy is moved away and another file takes its name.
    fs::rename(name, at("moved"));
    put("MENU.$00", "someone else's");
    dos::erase_new(f);
    EXPECT_EQ(dos::io_result(), dos::DOS_ACCESS_DENIED);
    EXPECT_EQ(get("MENU.$00"), "someone else's");
    EXPECT_EQ(get("moved"), "partial");
    // A link to the copy under its name is not the copy either.
    fs::remove(at("MENU.$00"));
    fs::create_symlink("moved", at("MENU.$00"));
    erase_new(f);
    EXPECT_EQ(dos::io_result(), dos::DOS_ACCESS_DENIED);
    EXPECT_EQ(get("moved"), "partial");
    // A file assigned by name and never made by rewrite_new is not erased.
    dos::DosFile other;
    dos::assign(other, at("moved"));
    dos::erase_new(other);
    EXPECT_EQ(dos::io_result(), dos::DOS_ACCESS_DENIED);
    EXPECT_EQ(get("moved"), "partial");
    // Back under its name, the copy goes, read-only or not.
    fs::remove(at("MENU.$00"));
    fs::rename(at("moved"), name);
    ::chmod(name.c_str(), 0444);
    erase_new(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(NewFiles, PermissionBitsWithoutSetIdBits) {
    put("OLD", "old");
    put("NEW", "new");
    struct Case {
        mode_t old_mode;
        uint16_t reported;
    } cases[] = {{0755, 0755}, {04755, 0755}, {02750, 0750}, {01777, 0777}, {0600, 0600}, {0444, 0444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_mode);
        ::chmod(at("OLD").c_str(), c.old_mode);
        dos::DosFile old_file, new_file;
        dos::assign(old_file, at("OLD"));
        uint16_t mode = dos::get_fmode(old_file);  // closed: by its name
        EXPECT_EQ(dos::io_result(), 0);
        EXPECT_EQ(mode, c.reported);
        assign(new_file, at("NEW"));
        dos::reset(new_file, 1);
        EXPECT_EQ(get_fmode(new_file), 0644) << "open: the open file";
        dos::set_fmode(new_file, static_cast<uint16_t>(c.old_mode));  // set-id asked for, not given
        close(new_file);
        EXPECT_EQ(dos::io_result(), 0);
        EXPECT_EQ(lstat_of(at("NEW")).st_mode & 07777, c.reported);
        ::chmod(at("NEW").c_str(), 0644);
    }
    // Through a link: the file it names.
    ::chmod(at("OLD").c_str(), 0750);
    fs::create_symlink("OLD", at("LINK"));
    dos::DosFile link;
    dos::assign(link, at("LINK"));
    EXPECT_EQ(dos::get_fmode(link), 0750);
    // A missing file, and a mode given to a closed file.
    dos::DosFile none;
    dos::assign(none, at("NONE"));
    dos::get_fmode(none);
    EXPECT_EQ(dos::io_result(), dos::DOS_FILE_NOT_FOUND);
    dos::set_fmode(link, 0700);
    EXPECT_EQ(dos::io_result(), dos::DOS_FILE_NOT_OPEN);
    EXPECT_EQ(lstat_of(at("OLD")).st_mode & 07777, 0750u);
}

}  // namespace
