// DOS files on a POSIX file system, where they meet what only POSIX has:
// names differing only in case, symbolic and hard links, FIFOs, devices and
// sockets, process limits (open files, file size), writes held until a
// commit, and a busy executable written through a copy that keeps its mode.
// Each test works in a fresh temp dir.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "dosfile_fixture.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "pc/shortstr.h"
#include "rt/runtime.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

// Runs fn in a forked child (for process limits) and returns the text it
// produced; a stop of the program and an abnormal end show in the text.
std::string in_child(const std::function<void(std::string&)>& fn) {
    int p[2];
    // The child reports its text through this pipe, since changes it makes to its own memory never
    // reach the parent.
    if (::pipe(p) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        std::string out;
        try {
            fn(out);
        } catch (const ProgramHalted& h) {
            // Appended, so text fn had produced before the stop is kept: the file-size test
            // expects its two results followed by "halted 101".
            out += "halted " + std::to_string(h.exit_code);
        } catch (...) {
            // Assigned, not appended: after an unexpected exception the partial text is dropped,
            // so it cannot match an expected result by chance.
            out = "exception";
        }
        (void)!::write(p[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(p[1]);
    // The parent's write end had to be closed first. While it stayed open, read would never report
    // the end of the data and the loop below would hang.
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal never reaches its write, so this note is then the whole text
    // returned.
    if (!WIFEXITED(status)) out += " [child died by signal " + std::to_string(WTERMSIG(status)) + "]";
    return out;
}

// Call it in a child only: the limit holds for the whole process, and with the hard limit lowered
// as well an ordinary process cannot raise it again. SIGXFSZ is ignored because its default action
// would kill the process; ignored, a write beyond the limit fails or comes back short, which is
// what the tests look at.
void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &rl);
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

TEST_F(DosFiles, NamesResolveExactFirstThenIgnoringCase) {
    put("Lumeda.txt", "mixed");
    put("LUMEDA.TXT", "upper");
    put("other.dat", "other");
    struct Case {
        std::string name;
        std::string content;
    } cases[] = {
        {at("LUMEDA.TXT"), "upper"},          // exact beats the other spelling
        {at("Lumeda.txt"), "mixed"},
        {at("OTHER.DAT"), "other"},           // only a case-insensitive match
        {dir + "\\Other.Dat", "other"},       // backslash separates too
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        dos::DosFile f;
        dos::assign(f, c.name);
        dos::reset(f, 1);
        char buf[16] = {};
        uint16_t n = dos::block_read(f, buf, sizeof buf);
        close(f);
        EXPECT_EQ(std::string(buf, n), c.content);
    }
}

TEST_F(DosFiles, TooManyOpenFilesIsError4) {
    put("A.TXT", "x");
    std::string name = at("A.TXT");
    std::string out = in_child([&](std::string& result) {
        struct rlimit rl;
        ::getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = 8;
        ::setrlimit(RLIMIT_NOFILE, &rl);
        dos::set_io_checks(false);
        std::vector<dos::DosFile> files(16);
        int first_error = 0;
        for (auto& f : files) {
            dos::assign(f, name);
            dos::reset(f);
            if ((first_error = dos::io_result())) break;
        }
        result = "error " + std::to_string(first_error);
    });
    EXPECT_EQ(out, "error 4");
}

// ---------------------------------------------------------------------------
// Special files and links: only regular files hold data, creates never
// follow a link, nothing ever blocks
// ---------------------------------------------------------------------------

// The kinds of entries that hold no DOS file. `make` builds one at `path`
// (false when this machine cannot, e.g. no right to make device nodes).
struct SpecialKind {
    // More than a label: the erase and rename test skips kinds whose text starts with "link" or
    // equals "directory", so a new kind must be worded to match.
    const char* what;
    std::function<bool(const std::string& path, const std::string& dir)> make;
};

bool make_socket(const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path would leave no room for the terminating zero, which the copy
    // below includes.
    if (s < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // It is bind that creates the socket's entry in the file system.
    bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);  // the socket file stays
    return ok;
}

const std::vector<SpecialKind>& special_kinds() {
    static const std::vector<SpecialKind> kinds = {
        {"FIFO", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"link to a FIFO",
         [](const std::string& p, const std::string& d) {
             // The target is relative, so it resolves in the directory that holds the link. That
             // is why the FIFO is made in d, next to p.
             return ::mkfifo((d + "/fifo.target").c_str(), 0666) == 0 && ::symlink("fifo.target", p.c_str()) == 0;
         }},
        {"link to /dev/zero", [](const std::string& p, const std::string&) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"character device", [](const std::string& p, const std::string&) {
             // Making device nodes normally takes root's rights. Without them mknod fails, make
             // returns false and the callers leave the case out.
             return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;  // zero
         }},
        {"block device", [](const std::string& p, const std::string&) {
             return ::mknod(p.c_str(), S_IFBLK | 0666, ::makedev(7, 0)) == 0;  // loop0
         }},
        {"socket", [](const std::string& p, const std::string&) { return make_socket(p); }},
        {"directory", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0777) == 0; }},
        {"link to a directory",
         [](const std::string& p, const std::string& d) {
             return ::mkdir((d + "/dir.target").c_str(), 0777) == 0 && ::symlink("dir.target", p.c_str()) == 0;
         }},
    };
    return kinds;
}

struct OpenOp {
    const char* what;
    std::function<void(dos::DosFile&)> op;
};

const std::vector<OpenOp>& open_ops() {
    static const std::vector<OpenOp> ops = {
        {"open", [](dos::DosFile& f) { dos::reset(f); }},
        {"open for reading", [](dos::DosFile& f) { dos::reset_read_only(f, 1); }},
        {"open a text", [](dos::DosFile& f) { dos::text_reset(f); }},
        {"create", [](dos::DosFile& f) { dos::rewrite(f, 1); }},
        {"create a text", [](dos::DosFile& f) { dos::text_rewrite(f); }},
    };
    return ops;
}

// Runs one operation on `name` in a child that an alarm stops after two
// seconds; the result is "code N", or the signal that ended a hang.
std::string outcome_in_time(const std::string& name, const std::function<void(dos::DosFile&)>& op) {
    return in_child([&](std::string& out) {
        ::alarm(2);
        dos::set_io_checks(false);
        dos::DosFile f;
        dos::assign(f, name);
        op(f);
        int code = dos::io_result();
        if (f.state != dos::FileState::Closed) out += "left open, ";
        out += "code " + std::to_string(code);
    });
}

TEST_F(DosFiles, EveryEntryButARegularFileIsRefusedAtOnceWithError5) {
    for (auto& kind : special_kinds()) {
        SCOPED_TRACE(kind.what);
        std::string name = at("NAME.TXT");
        if (!kind.make(name, dir)) {
            std::cout << "[ note ] cannot make a " << kind.what << " here: case left out\n";
            continue;
        }
        // lstat looks at the entry itself, not at what a link points to. An unchanged inode and
        // mode show that no operation replaced the entry with a new file of the same name.
        struct stat before, after;
        ASSERT_EQ(::lstat(name.c_str(), &before), 0);
        for (auto& op : open_ops()) {
            SCOPED_TRACE(op.what);
            EXPECT_EQ(outcome_in_time(name, op.op), "code 5");
        }
        ASSERT_EQ(::lstat(name.c_str(), &after), 0) << "the entry is still there";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The whole directory is emptied, because some kinds leave a target such as fifo.target
        // beside the entry, and the next kind needs NAME.TXT free.
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST_F(DosFiles, AFifoHeldOpenByAnotherProgramIsRefusedToo) {
    // Held open at both ends, the FIFO lets every open through at once; a
    // read would then wait for ever for bytes that never come.
    ASSERT_EQ(::mkfifo(at("PIPE.TXT").c_str(), 0666), 0);
    // Opened for reading and writing, this one descriptor serves as both ends, so the open does
    // not wait for a partner.
    int holder = ::open(at("PIPE.TXT").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    for (auto& op : open_ops()) {
        SCOPED_TRACE(op.what);
        EXPECT_EQ(outcome_in_time(at("PIPE.TXT"), op.op), "code 5");
    }
    // FIONREAD gives the number of unread bytes in the FIFO. The holder never reads, so a byte
    // written by one of the creates would still be counted here.
    int waiting = 0;
    EXPECT_EQ(::ioctl(holder, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "nothing was written into it";
    ::close(holder);
}

TEST_F(DosFiles, ACreateNeverFollowsALinkAndWritesNothingAnywhere) {
    std::string outside = dir + ".outside";
    fs::create_directory(outside);
    struct Case {
        const char* what;
        std::string target;          // the link's text
        const char* target_bytes;    // the target's bytes before, or null for none
    } cases[] = {
        {"dangling link out of the directory", outside + "/CREATED.TXT", nullptr},
        {"dangling relative link", "CREATED.TXT", nullptr},
        {"link to a file out of the directory", outside + "/KEEP.TXT", "keep me"},
        {"link to a file beside it", "KEEP.TXT", "keep me"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string target_path = c.target[0] == '/' ? c.target : at(c.target);
        if (c.target_bytes) std::ofstream(target_path, std::ios::binary) << c.target_bytes;
        ASSERT_EQ(::symlink(c.target.c_str(), at("NAME.TXT").c_str()), 0);
        for (auto& op : open_ops()) {
            if (std::string(op.what).rfind("create", 0) != 0) continue;
            SCOPED_TRACE(op.what);
            EXPECT_EQ(outcome_in_time(at("NAME.TXT"), op.op), "code 5");
            EXPECT_TRUE(fs::is_symlink(at("NAME.TXT"))) << "the link stays a link";
            if (c.target_bytes) {
                std::ifstream in(target_path, std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                EXPECT_EQ(ss.str(), c.target_bytes) << "the target is untouched";
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(target_path))) << "nothing created at the target";
            }
        }
        // The same name in lower case resolves to the link too.
        EXPECT_EQ(outcome_in_time(at("name.txt"), [](dos::DosFile& f) { dos::text_rewrite(f); }), "code 5");
        fs::remove(at("NAME.TXT"));
        fs::remove(target_path);
    }
    fs::remove_all(outside);
}

TEST_F(DosFiles, OpeningAnExistingFileFollowsALinkToItsData) {
    put("DATA.TXT", "line\r\n");
    ASSERT_EQ(::symlink("DATA.TXT", at("LINK.TXT").c_str()), 0);
    dos::DosFile f;
    dos::assign(f, at("link.txt"));
    dos::text_reset(f);
    ShortString<79> line;
    read_line(f, line);
    close(f);
    EXPECT_EQ(line.view(), "line");
    dos::reset(f, 1);
    EXPECT_EQ(dos::file_size(f), 6);
    close(f);
    dos::set_io_checks(false);
    ASSERT_EQ(::symlink("MISSING.TXT", at("DANGLING.TXT").c_str()), 0);
    assign(f, at("DANGLING.TXT"));
    text_reset(f);
    EXPECT_EQ(dos::io_result(), 2) << "a dangling link holds no file";
}

// A name that is a link is a file of its own to DOS: it reads what the link
// leads to, but nothing is written through it, in place or otherwise.
TEST_F(DosFiles, AFileOpenedForWritingThroughALinkIsReadButNeverWritten) {
    put("DATA", "the data", 0644);
    ASSERT_EQ(::symlink("DATA", at("LINK").c_str()), 0);
    dos::set_io_checks(false);
    dos::DosFile f;
    dos::assign(f, at("LINK"));
    dos::reset(f, 1);
    ASSERT_EQ(dos::io_result(), 0);
    char bytes[8];
    EXPECT_EQ(dos::block_read(f, bytes, 8), 8);
    EXPECT_EQ(std::string(bytes, 8), "the data");
    dos::seek(f, 0);
    EXPECT_EQ(dos::block_write(f, "XX", 2), 0);
    EXPECT_EQ(dos::io_result(), 5);
    dos::set_ftime(f, dos::get_ftime(f));
    EXPECT_EQ(dos::io_result(), 5);
    dos::set_fmode(f, 0600);
    EXPECT_EQ(dos::io_result(), 5);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("DATA"), "the data");
    EXPECT_EQ(dos::get_fmode(f), 0644);
    EXPECT_EQ(listing(), (std::vector<std::string>{"DATA", "LINK"}));
}

TEST_F(DosFiles, EraseAndRenameActOnALinkItself) {
    struct Case {
        const char* what;
        const char* target;      // the link's text
        mode_t target_mode;      // 0: no target
    } cases[] = {
        {"link to a file", "FILE.DAT", 0644},
        {"link to a read-only file", "FILE.DAT", 0444},
        {"dangling link", "MISSING.DAT", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target_mode) put(c.target, "target", c.target_mode);
        ASSERT_EQ(::symlink(c.target, at("LINK.TXT").c_str()), 0);
        dos::set_io_checks(false);

        dos::DosFile f;
        dos::assign(f, at("link.txt"));
        rename(f, at("LINK.BAK"));
        EXPECT_EQ(dos::io_result(), 0) << "rename";
        ASSERT_TRUE(fs::is_symlink(at("LINK.BAK"))) << "the link itself moved";
        EXPECT_EQ(fs::read_symlink(at("LINK.BAK")), c.target);
        EXPECT_FALSE(exists("LINK.TXT"));

        dos::erase(f);
        EXPECT_EQ(dos::io_result(), 0) << "erase";
        EXPECT_FALSE(exists("LINK.BAK")) << "the link is gone";
        if (c.target_mode) {
            EXPECT_EQ(get(c.target), "target") << "its target stays";
        }
        EXPECT_EQ(listing(), c.target_mode ? std::vector<std::string>{c.target} : std::vector<std::string>{});
        fs::remove(at(c.target));
    }
}

TEST_F(DosFiles, EraseAndRenameRefuseEntriesThatHoldNoDosFile) {
    for (auto& kind : special_kinds()) {
        std::string what = kind.what;
        // Links are files of their own name; a directory may be renamed.
        if (what.rfind("link", 0) == 0 || what == "directory") continue;
        SCOPED_TRACE(what);
        if (!kind.make(at("NAME.TXT"), dir)) continue;
        dos::set_io_checks(false);
        dos::DosFile f;
        dos::assign(f, at("NAME.TXT"));
        dos::erase(f);
        EXPECT_EQ(dos::io_result(), 5) << "erase";
        rename(f, at("NAME.BAK"));
        EXPECT_EQ(dos::io_result(), 5) << "rename";
        EXPECT_EQ(listing(), std::vector<std::string>{"NAME.TXT"});
        fs::remove(at("NAME.TXT"));
    }
}

TEST_F(DosFiles, CommitWritesOutHeldBytesBeforeTheClose) {
    dos::DosFile f;
    dos::assign(f, at("COPY.BIN"));
    dos::rewrite(f, 1);
    std::string bytes(3000, 'q');
    ASSERT_EQ(dos::block_write(f, bytes.data(), 3000), 3000);
    EXPECT_EQ(get("COPY.BIN"), "");  // still held
    dos::commit_file(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("COPY.BIN"), bytes);
    close(f);
    dos::DosFile closed;
    dos::assign(closed, at("COPY.BIN"));
    dos::set_io_checks(false);
    dos::commit_file(closed);
    EXPECT_EQ(dos::io_result(), dos::DOS_FILE_NOT_OPEN);
}

// ---------------------------------------------------------------------------
// A full disk: a file-size limit in a child process
// ---------------------------------------------------------------------------

TEST_F(DosFiles, AWritePastTheFileSizeLimitIsAShortCountOrError101) {
    std::string block_name = at("BLOCK.BIN"), text_name = at("TEXT.TXT");
    std::string out = in_child([&](std::string& result) {
        limit_file_size(1000);
        dos::set_io_checks(false);
        dos::DosFile f;
        dos::assign(f, block_name);
        dos::rewrite(f, 1);
        std::vector<uint8_t> data(3000, 'b');
        uint16_t n = dos::block_write(f, data.data(), 3000);
        result += "block " + std::to_string(n) + " result " + std::to_string(dos::io_result());
        close(f);
        dos::io_result();

        assign(f, text_name);
        dos::text_rewrite(f);
        for (int i = 0; i < 30; ++i) dos::write_line(f, std::string(70, 't'));
        close(f);
        result += "; text result " + std::to_string(dos::io_result()) + "; ";

        // With checks on, the same text write stops the program with 101.
        dos::set_io_checks(true);
        text_rewrite(f);
        for (int i = 0; i < 30; ++i) dos::write_line(f, std::string(70, 't'));
        close(f);
        result += "not stopped";
    });
    EXPECT_EQ(out, "block 1000 result 0; text result 101; halted 101");
    EXPECT_EQ(fs::file_size(text_name), 1000u) << "what fits is stored";
    EXPECT_EQ(fs::file_size(block_name), 1000u);
}

// ---------------------------------------------------------------------------
// A busy executable: writes go to a complete copy that replaces it at close
// ---------------------------------------------------------------------------

class BusyExecutable : public DosFiles {
protected:
    // Stays -1 until a program is started, and TearDown kills only a positive pid: passed to kill,
    // -1 would mean every process it may signal.
    pid_t running = -1;
    // The file's bytes, read before the program starts; the tests compare against them to show
    // that the file was left alone or changed only where written.
    std::string original;

    // Copies the system's sleep program into the temp dir as `name`, with
    // `mode`, and starts it so that Linux holds the file busy.
    void start_busy(const std::string& name, mode_t mode) {
        std::string path = at(name);
        fs::copy_file("/bin/sleep", path);
        ::chmod(path.c_str(), mode);
        original = get(name);
        // The child becomes the copied program, which sleeps for 30 seconds unless TearDown kills
        // it sooner. Should the exec fail, _exit ends the child so that it does not run on as a
        // second test process.
        running = ::fork();
        if (running == 0) {
            ::execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the exec has happened: the file refuses writers.
        for (int i = 0; i < 500; ++i) {
            int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0 && errno == ETXTBSY) return;
            // An open that succeeds means the exec has not happened yet. The descriptor is closed
            // at once, because Linux refuses to execute a file that is open for writing. With 500
            // tries 2 ms apart, the wait lasts about a second.
            if (fd >= 0) ::close(fd);
            ::usleep(2000);
        }
        FAIL() << "the program never became busy";
    }
    // Kills the program and reaps it before the base class tears down, so the scratch file is no
    // longer running by then.
    void TearDown() override {
        if (running > 0) {
            ::kill(running, SIGKILL);
            ::waitpid(running, nullptr, 0);
        }
        DosFiles::TearDown();
    }
    // A name of the kind the copies of `name` get.
    std::string shadow(const std::string& name, const std::string& suffix = "Ab3xY9") const {
        // For "prog" the default gives ".prog.new.Ab3xY9": a dot, the name, ".new." and six
        // letters or digits.
        return "." + name + ".new." + suffix;
    }
};

TEST_F(BusyExecutable, WritesReplaceTheFileWholeAtCloseKeepingItsMode) {
    start_busy("prog", 0751);
    dos::DosFile f;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    EXPECT_EQ(dos::file_size(f), static_cast<int32_t>(original.size()));
    dos::seek(f, 100);
    EXPECT_EQ(dos::block_write(f, "ABCD", 4), 4);
    EXPECT_NE(f.shadow.copy_handle(), host::kNoHandle);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"})) << "the copy has no name while it is written";
    EXPECT_EQ(get("prog"), original) << "the file itself is untouched until close";
    seek(f, 98);
    char buf[6];
    EXPECT_EQ(dos::block_read(f, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), original.substr(98, 2) + "ABCD") << "reads see the writes";
    seek(f, static_cast<int32_t>(original.size()));
    EXPECT_EQ(dos::block_write(f, "END", 3), 3);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);

    std::string expect = original;
    expect.replace(100, 4, "ABCD");
    expect += "END";
    EXPECT_EQ(get("prog"), expect);
    struct stat st;
    ASSERT_EQ(::stat(at("prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"})) << "no copy left";
}

TEST_F(BusyExecutable, AFailedWriteLeavesTheOriginalByteIdenticalAndNoCopy) {
    start_busy("prog", 0755);
    std::string name = at("prog");
    std::string out = in_child([&](std::string& result) {
        limit_file_size(4096);  // far less than the program
        dos::set_io_checks(false);
        dos::DosFile f;
        dos::assign(f, name);
        dos::reset(f, 1);
        dos::seek(f, 10);
        uint16_t first = dos::block_write(f, "ABCD", 4);
        uint16_t second = block_write(f, "EF", 2);
        int write_result = dos::io_result();
        close(f);
        result = "moved " + std::to_string(first) + "," + std::to_string(second) + " result " +
                 std::to_string(write_result) + " close " + std::to_string(dos::io_result());
    });
    EXPECT_EQ(out, "moved 0,0 result 0 close 0");
    EXPECT_EQ(get("prog"), original);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
}

TEST_F(BusyExecutable, AReadOnlyBusyFileIsRefusedAndUnchanged) {
    start_busy("prog", 0555);
    dos::set_io_checks(false);
    dos::DosFile f;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    EXPECT_EQ(dos::io_result(), 5);
    EXPECT_EQ(f.state, dos::FileState::Closed);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
    EXPECT_EQ(get("prog"), original);
}

TEST_F(BusyExecutable, AStopWithoutCloseDiscardsTheCopy) {
    start_busy("prog", 0755);
    dos::DosFile f;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    ASSERT_EQ(dos::block_write(f, "XX", 2), 2);
    dos::discard_shadow_copies();
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
    EXPECT_EQ(get("prog"), original);
    dos::set_io_checks(false);
    close(f);  // the copy is gone: the close cannot commit it
    EXPECT_NE(dos::io_result(), 0);
    EXPECT_EQ(get("prog"), original);
}

TEST_F(BusyExecutable, AFatalErrorWhileACopyIsOpenDiscardsIt) {
    start_busy("prog", 0755);
    dos::DosFile f, other;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    dos::block_write(f, "XX", 2);
    assign(other, at("MISSING"));
    EXPECT_THROW(reset(other), ProgramHalted);
    EXPECT_FALSE(exists(shadow("prog")));
    EXPECT_EQ(get("prog"), original);
    (void)host::close_file(f.fd);
    (void)host::close_file(f.shadow.copy_handle());
}

TEST_F(BusyExecutable, LeftoverCopiesAreRemovedOnlyWhenNoRunHoldsThem) {
    start_busy("prog", 0755);
    // A copy left by a killed run: no lock on it.
    put(shadow("prog"), "stale");
    dos::remove_stale_shadow(at("prog"));
    EXPECT_FALSE(exists(shadow("prog")));

    // A copy another run is writing: locked, so it stays, and our own
    // update goes through a copy of its own.
    put(shadow("prog"), "busy");
    int held = ::open(at(shadow("prog")).c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    dos::remove_stale_shadow(at("prog"));
    EXPECT_EQ(get(shadow("prog")), "busy");
    dos::DosFile f;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    EXPECT_EQ(dos::block_write(f, "XX", 2), 2);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get(shadow("prog")), "busy");
    EXPECT_EQ(get("prog").substr(0, 2), "XX");
    ::close(held);
    dos::remove_stale_shadow(at("prog"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
}

TEST_F(BusyExecutable, OnlyThisUsersOwnLeftoversUnderTheCopysNamesAreRemoved) {
    start_busy("prog", 0755);
    put("victim", "precious");
    struct Case {
        std::string name;
        const char* what;
    } kept[] = {
        {shadow("prog", "Other1"), "another user's file"},
        {shadow("prog", "Link01"), "a symbolic link"},
        {shadow("prog", "Hard01"), "a second name of a file"},
        {".prog.new", "no suffix"},
        {shadow("prog", "long123"), "a longer suffix"},
        {shadow("prog", "a-b_c."), "other letters"},
        {".other.new.Ab3xY9", "another file's copy name"},
    };
    put(kept[0].name, "theirs");
    ASSERT_EQ(::chown(at(kept[0].name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink(at("victim").c_str(), at(kept[1].name).c_str()), 0);
    ASSERT_EQ(::link(at("victim").c_str(), at(kept[2].name).c_str()), 0);
    for (size_t i = 3; i < std::size(kept); ++i) put(kept[i].name, "mine");
    put(shadow("prog", "Stale1"), "stale");
    dos::remove_stale_shadow(at("prog"));
    EXPECT_FALSE(exists(shadow("prog", "Stale1")));
    for (const Case& c : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(at(c.name)))) << c.what;
    EXPECT_EQ(get("victim"), "precious");
    // None of them is in the way of an update.
    dos::DosFile f;
    dos::assign(f, at("prog"));
    dos::reset(f, 1);
    EXPECT_EQ(dos::block_write(f, "XX", 2), 2);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("prog").substr(0, 2), "XX");
    EXPECT_EQ(get("victim"), "precious");
    EXPECT_EQ(get(kept[0].name), "theirs");
}

// ---------------------------------------------------------------------------
// The program's own executable is never erased, renamed or emptied
// ---------------------------------------------------------------------------

// A link that leads to the program's file opens it as its own path does:
// the writes go to a new copy that replaces the file, and a program that
// holds the old file still reads the old bytes.
TEST_F(ProgramsOwnFile, ALinkToItIsWrittenThroughTheCopyAndStaysALink) {
    ASSERT_EQ(::symlink("prog", at("link").c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(::stat(at("prog").c_str(), &before), 0);
    int held = ::open(at("prog").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    dos::DosFile f;
    dos::assign(f, at("link"));
    dos::reset(f, 1);
    ASSERT_EQ(dos::io_result(), 0);
    EXPECT_EQ(dos::block_write(f, "XX", 2), 2);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("prog"), "XXe program's bytes");
    char old[32] = {};
    EXPECT_EQ(::pread(held, old, sizeof old, 0), 19);
    ::close(held);
    EXPECT_STREQ(old, "the program's bytes") << "written in place";
    ASSERT_EQ(::stat(at("prog").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(fs::read_symlink(at("link")), "prog");
    EXPECT_EQ(listing(), (std::vector<std::string>{"link", "prog"}));
}

TEST_F(ProgramsOwnFile, EveryNameOfItIsRefusedWithError5AndTheFileStaysWhole) {
    ASSERT_EQ(::link(at("prog").c_str(), at("alias").c_str()), 0);
    for (const char* name : {"prog", "PROG", "alias"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(try_all(name), (std::vector<int>{5, 5, 5, 5, 5}));
        EXPECT_EQ(get("prog"), "the program's bytes");
        EXPECT_FALSE(exists("renamed"));
    }
    // A link to it is a file of its own: it is erased, the program stays.
    ASSERT_EQ(::symlink("prog", at("link").c_str()), 0);
    dos::DosFile f;
    dos::assign(f, at("link"));
    dos::erase(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("prog"), "the program's bytes");
}

}  // namespace
