// The upgrade's copy on Linux: symbolic links at the names the copy could
// take, the old menu's mode bits, a directory this user may not write (a
// child that drops root), and a full disk (made with a file size limit,
// which Windows lacks).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/power_on.h"
#include "transfer_fixture.h"

using namespace menufix;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The same with symbolic links at those names.
TEST_F(Transfer, CopyexeNeverWritesThroughASymbolicLinkAtAName) {
    expect_copy_passes_over({
        {"a symbolic link to ZK.EXE", [](const std::string& p) { fs::create_symlink("ZK.EXE", p); }},
        {"a symbolic link to a file elsewhere", [](const std::string& p) {
             fs::create_symlink(fs::absolute("elsewhere/FILE"), p);
         }},
    });
}

// The new menu gets the old menu's permissions without set-id bits,
// whatever the umask would give a new file.
TEST_F(Transfer, CopyexeGivesTheCopyTheOldMenusModeWithoutSetIdBits) {
    mode_t saved = ::umask(077);
    write_file("ZK.EXE", filler(2000));
    ::chmod("ZK.EXE", 0600);
    struct Case {
        mode_t old_menu, copy;
    } cases[] = {{0755, 0755}, {04755, 0755}, {06775, 0775}, {0644, 0644}, {0700, 0700}};
    for (const Case& c : cases) {
        write_file("SALES.BKP", Bytes{'o', 'l', 'd'});
        ::chmod("SALES.BKP", c.old_menu);
        COPYEXE("ZK.EXE", "SALES.EXE", "SALES.BKP");
        EXPECT_EQ(mode_of("SALES.EXE"), c.copy) << std::oct << c.old_menu;
        EXPECT_EQ(mode_of("SALES.BKP"), c.old_menu) << "the old menu keeps its own";
        fs::remove("SALES.EXE");
    }
    ::umask(saved);
}

// A directory where this user may not create the copy: the abort names the
// temporary copy that could not be made. Root passes permission checks, so
// the copy runs as an unprivileged user in a child.
TEST_F(Transfer, CopyexeIntoADirectoryWithoutWriteAccessNamesTheCopy) {
    write_file("ZK.EXE", filler(2000));
    fs::create_directory("out");
    write_file("out/MENU.BKP", Bytes{'o', 'l', 'd'});
    ::chmod("out", 0555);
    ::chmod(".", 0755);
    ::chmod("ZK.EXE", 0666);  // opened for reading and writing
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        rt::power_on_headless();
        std::string msg = abort_message([] { COPYEXE("ZK.EXE", "out/MENU.EXE", "out/MENU.BKP"); });
        std::fprintf(stderr, "abort message: %s\n", msg.c_str());
        ::_exit(msg == "Fatal Error: Can not open: out/MENU.$00" ? 0 : msg == "Fatal Error: Can not open: out/MENU.EXE" ? 2 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod("out", 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the destination was named instead of the copy";
    EXPECT_EQ(listing("out"), std::vector<std::string>{"MENU.BKP"});
}

TEST_F(Transfer, CopyexeOnAFullDiskDropsThePartialCopy) {
    Bytes src = filler(5000);
    write_file("ZK.EXE", src);
    write_file("MENU.BKP", Bytes{'o', 'l', 'd'});
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1500;  // the copy's fourth block cannot be stored whole
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    COPYEXE("ZK.EXE", "MENU.EXE", "MENU.BKP");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(COPYSHORT);
    EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP", "ZK.EXE"})) << "no copy under any name";
    EXPECT_TRUE(read_file("ZK.EXE") == src);
}

}  // namespace
