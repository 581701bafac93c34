// DOS files on the real file system: name resolution, the read-only rule,
// record and text I/O, rename, time stamps, errors, a full disk, and the copy
// that stands in for a busy executable. Each test works in a fresh temp dir.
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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dos_errors.h"
#include "dos_scratch.h"
#include "dosfile.h"
#include "headless.h"
#include "machine.h"
#include "runtime.h"
#include "shortstr.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

class DosFiles : public DosScratch {
protected:

    void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
        ::chmod(at(name).c_str(), mode);
    }
    std::string get(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const {
        struct stat st;
        return ::lstat(at(name).c_str(), &st) == 0;
    }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Runs fn in a forked child (for process limits) and returns the text it
// produced; a stop of the program and an abnormal end show in the text.
std::string in_child(const std::function<void(std::string&)>& fn) {
    int p[2];
    if (::pipe(p) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        std::string out;
        try {
            fn(out);
        } catch (const ProgramHalted& h) {
            out += "halted " + std::to_string(h.exit_code);
        } catch (...) {
            out = "exception";
        }
        (void)!::write(p[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(p[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) out += " [child died by signal " + std::to_string(WTERMSIG(status)) + "]";
    return out;
}

void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &rl);
}

// ---------------------------------------------------------------------------
// Text lines
// ---------------------------------------------------------------------------

struct LineCase {
    const char* what;
    std::string bytes;
    int capacity;
    std::vector<std::string> lines;
};

TEST_F(DosFiles, TextLinesFollowTheLineEndRules) {
    const std::string lone_lf_line = "ab\ncd";
    const std::vector<LineCase> cases = {
        {"CR alone ends a line", "ab\rcd", 5, {"ab", "cd"}},
        {"CR LF ends a line", "ab\r\ncd\r\n", 5, {"ab", "cd"}},
        {"lone LF is a character", "ab\ncd\r\n", 5, {lone_lf_line}},
        {"LF CR: LF is text, CR ends", "a\n\rb", 5, {"a\n", "b"}},
        {"CR CR LF: an empty line", "a\r\r\nb", 5, {"a", "", "b"}},
        {"CR CR at the end", "a\r\r", 5, {"a", ""}},
        {"Ctrl-Z ends the text", std::string("ab\x1A") + "cd\r\n", 5, {"ab"}},
        {"Ctrl-Z behind a line end", "ab\r\n\x1A\r\nmore", 5, {"ab"}},
        {"last line without line end", "ab\r\ncd", 5, {"ab", "cd"}},
        {"longer than the capacity: rest skipped", "abcdefgh\r\nxy", 5, {"abcde", "xy"}},
        {"capacity exactly reached", "abcde\r\nxy", 5, {"abcde", "xy"}},
        {"empty file", "", 5, {}},
        {"only Ctrl-Z", "\x1A", 5, {}},
        {"a single line end", "\r\n", 5, {""}},
        {"CR at the buffer edge, LF behind it", std::string(511, 'x') + "\r\ny", 79,
         {std::string(79, 'x'), "y"}},
        {"long line across buffer refills", std::string(1500, 'q') + "\rz", 79,
         {std::string(79, 'q'), "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("T.TXT", c.bytes);
        DosFile f;
        assign(f, at("T.TXT"));
        text_reset(f);
        std::vector<std::string> got;
        uint8_t buf[80];
        while (!eof(f) && got.size() < 10) {
            int n = read_line(f, buf, c.capacity);
            got.emplace_back(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_TRUE(eof(f));
        EXPECT_EQ(read_line(f, buf, c.capacity), 0) << "a read at the end moves nothing";
        close(f);
        EXPECT_EQ(io_result(), 0);
    }
}

TEST_F(DosFiles, EofIsTrueRightAfterTheLastLineEnd) {
    put("T.TXT", "abc\r\n");
    DosFile f;
    assign(f, at("T.TXT"));
    text_reset(f);
    EXPECT_FALSE(eof(f));
    ShortString<79> line;
    read_line(f, line);
    EXPECT_EQ(line.view(), "abc");
    EXPECT_TRUE(eof(f));
    close(f);
}

TEST_F(DosFiles, WrittenLinesEndInCrLfAndSurviveBufferFlushes) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(std::string(static_cast<size_t>(i * 3), char('A' + i % 26)));
    lines.push_back("tab\there \x1B and \xAE\xAF");
    DosFile f;
    assign(f, at("OUT.TXT"));
    text_rewrite(f);
    std::string expect;
    for (auto& l : lines) {
        write_line(f, l);
        expect += l + "\r\n";
    }
    close(f);
    EXPECT_EQ(get("OUT.TXT"), expect);

    text_reset(f);
    std::vector<std::string> back;
    uint8_t buf[255];
    while (!eof(f)) {
        int n = read_line(f, buf, 255);
        back.emplace_back(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    close(f);
    EXPECT_EQ(back, lines);
}

TEST_F(DosFiles, TextCreateEmptiesAnExistingFileAndUsesDefaultMode) {
    put("OLD.TXT", "old contents\r\n");
    DosFile f;
    assign(f, at("OLD.TXT"));
    text_rewrite(f);
    write_line(f, "new");
    close(f);
    EXPECT_EQ(get("OLD.TXT"), "new\r\n");

    mode_t old_mask = ::umask(022);
    assign(f, at("FRESH.TXT"));
    text_rewrite(f);
    close(f);
    ::umask(old_mask);
    struct stat st;
    ASSERT_EQ(::stat(at("FRESH.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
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
        DosFile f;
        assign(f, c.name);
        reset(f, 1);
        char buf[16] = {};
        uint16_t n = block_read(f, buf, sizeof buf);
        close(f);
        EXPECT_EQ(std::string(buf, n), c.content);
    }
}

TEST_F(DosFiles, CreateReusesAFileOfAnotherCaseAndOtherwiseKeepsTheSpelling) {
    put("menu.exe", "old");
    DosFile f;
    assign(f, at("MENU.EXE"));
    rewrite(f, 1);
    block_write(f, "new", 3);
    close(f);
    assign(f, at("New.Txt"));
    rewrite(f, 1);
    close(f);
    EXPECT_EQ(listing(), (std::vector<std::string>{"New.Txt", "menu.exe"}));
    EXPECT_EQ(get("menu.exe"), "new");
}

TEST_F(DosFiles, RelativeNamesWithBackslashesResolveFromTheCurrentDirectory) {
    fs::create_directory(at("sub"));
    put("sub/file.txt", "x");
    char old_cwd[4096];
    ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    DosFile f;
    assign(f, "sub\\FILE.TXT");
    set_io_checks(false);
    reset(f);
    int r = io_result();
    if (r == 0) close(f);
    ASSERT_EQ(::chdir(old_cwd), 0);
    EXPECT_EQ(r, 0);
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

TEST_F(DosFiles, MissingFilesAndPathsGiveTheirDosNumbers) {
    put("plain", "x");
    set_io_checks(false);
    struct Case {
        const char* what;
        std::function<void(DosFile&)> op;
        std::string name;
        int code;
    } cases[] = {
        {"open missing file", [](DosFile& f) { reset(f); }, at("NONE.TXT"), 2},
        {"open read only missing", [](DosFile& f) { reset_read_only(f); }, at("NONE.TXT"), 2},
        {"text open missing", [](DosFile& f) { text_reset(f); }, at("NONE.TXT"), 2},
        {"erase missing", [](DosFile& f) { erase(f); }, at("NONE.TXT"), 2},
        {"rename missing", [](DosFile& f) { rename(f, "x"); }, at("NONE.TXT"), 2},
        {"open in missing dir", [](DosFile& f) { reset(f); }, at("nodir/A.TXT"), 3},
        {"create in missing dir", [](DosFile& f) { rewrite(f); }, at("nodir/A.TXT"), 3},
        {"text create in missing dir", [](DosFile& f) { text_rewrite(f); }, at("nodir/A.TXT"), 3},
        {"a file on the way", [](DosFile& f) { reset(f); }, at("plain/A.TXT"), 3},
        {"empty name", [](DosFile& f) { reset(f); }, "", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DosFile f;
        assign(f, c.name);
        c.op(f);
        EXPECT_EQ(io_result(), c.code);
        EXPECT_EQ(f.state, FileState::Closed);
    }
}

TEST_F(DosFiles, OperationsOnAClosedFileGive103) {
    set_io_checks(false);
    DosFile f;
    assign(f, at("X"));
    uint8_t buf[4];
    struct Case {
        const char* what;
        std::function<void()> op;
    } cases[] = {
        {"close", [&] { close(f); }},
        {"block read", [&] { block_read(f, buf, 1); }},
        {"block write", [&] { block_write(f, buf, 1); }},
        {"seek", [&] { seek(f, 0); }},
        {"file size", [&] { file_size(f); }},
        {"read line", [&] { read_line(f, buf, 4); }},
        {"write line", [&] { write_line(f, "x"); }},
        {"get time", [&] { get_ftime(f); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.op();
        EXPECT_EQ(io_result(), DOS_FILE_NOT_OPEN);
    }
}

TEST_F(DosFiles, AFailureStaysRecordedUntilReadAndReadingClearsIt) {
    put("OK.TXT", "x");
    set_io_checks(false);
    DosFile missing, ok;
    assign(missing, at("MISSING"));
    assign(ok, at("OK.TXT"));
    reset(missing);
    reset(ok);  // succeeds, does not hide the failure
    close(ok);
    EXPECT_EQ(io_result(), 2);
    EXPECT_EQ(io_result(), 0);
}

TEST_F(DosFiles, WithChecksOnAFailureIsAFatalRuntimeError) {
    struct Case {
        std::function<void(DosFile&)> op;
        std::string name;
        int code;
        std::string report;
    } cases[] = {
        {[](DosFile& f) { reset(f); }, at("LUMEDA.TXT"), 2, "Runtime error 002 at open " + at("LUMEDA.TXT") + "."},
        {[](DosFile& f) { rewrite(f); }, at("no/X.EXE"), 3, "Runtime error 003 at create " + at("no/X.EXE") + "."},
        {[](DosFile& f) { close(f); }, "A.TXT", 103, "Runtime error 103 at close A.TXT."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.report);
        power_on_headless();
        DosFile f;
        assign(f, c.name);
        try {
            c.op(f);
            ADD_FAILURE() << "no stop";
        } catch (const ProgramHalted& h) {
            EXPECT_EQ(h.exit_code, c.code);
        }
        ASSERT_FALSE(headless_reports().empty());
        EXPECT_EQ(headless_reports().back(), c.report);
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
        set_io_checks(false);
        std::vector<DosFile> files(16);
        int first_error = 0;
        for (auto& f : files) {
            assign(f, name);
            reset(f);
            if ((first_error = io_result())) break;
        }
        result = "error " + std::to_string(first_error);
    });
    EXPECT_EQ(out, "error 4");
}

// ---------------------------------------------------------------------------
// Read-only files and access
// ---------------------------------------------------------------------------

TEST_F(DosFiles, AFileWithoutWriteBitsIsReadOnlyForEveryoneRootIncluded) {
    put("RO.TXT", "line one\r\n", 0444);
    set_io_checks(false);
    DosFile f;
    assign(f, at("RO.TXT"));

    reset(f);
    EXPECT_EQ(io_result(), 5) << "open for reading and writing";
    EXPECT_EQ(f.state, FileState::Closed);
    rewrite(f);
    EXPECT_EQ(io_result(), 5) << "create";
    text_rewrite(f);
    EXPECT_EQ(io_result(), 5) << "text create";
    erase(f);
    EXPECT_EQ(io_result(), 5) << "erase";
    EXPECT_EQ(get("RO.TXT"), "line one\r\n");

    reset_read_only(f, 1);
    ASSERT_EQ(io_result(), 0);
    char buf[4];
    EXPECT_EQ(block_read(f, buf, 4), 4);
    EXPECT_EQ(block_write(f, buf, 4), 0);
    EXPECT_EQ(io_result(), 5) << "writing a file opened read only";
    close(f);

    text_reset(f);
    ASSERT_EQ(io_result(), 0);
    ShortString<79> line;
    read_line(f, line);
    EXPECT_EQ(line.view(), "line one");
    close(f);

    rename(f, at("RO.BAK"));
    EXPECT_EQ(io_result(), 0) << "a read-only file can be renamed";
    EXPECT_TRUE(exists("RO.BAK"));
}

TEST_F(DosFiles, ADirectoryIsAccessDenied) {
    fs::create_directory(at("SUBDIR"));
    set_io_checks(false);
    DosFile f;
    assign(f, at("SUBDIR"));
    std::function<void()> ops[] = {[&] { reset(f); }, [&] { reset_read_only(f); }, [&] { text_reset(f); },
                                   [&] { rewrite(f); }, [&] { erase(f); }};
    for (auto& op : ops) {
        op();
        EXPECT_EQ(io_result(), 5);
        EXPECT_EQ(f.state, FileState::Closed);
    }
    EXPECT_TRUE(fs::is_directory(at("SUBDIR")));
}

// ---------------------------------------------------------------------------
// Special files and links: only regular files hold data, creates never
// follow a link, nothing ever blocks
// ---------------------------------------------------------------------------

// The kinds of entries that hold no DOS file. `make` builds one at `path`
// (false when this machine cannot, e.g. no right to make device nodes).
struct SpecialKind {
    const char* what;
    std::function<bool(const std::string& path, const std::string& dir)> make;
};

bool make_socket(const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (s < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);  // the socket file stays
    return ok;
}

const std::vector<SpecialKind>& special_kinds() {
    static const std::vector<SpecialKind> kinds = {
        {"FIFO", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"link to a FIFO",
         [](const std::string& p, const std::string& d) {
             return ::mkfifo((d + "/fifo.target").c_str(), 0666) == 0 && ::symlink("fifo.target", p.c_str()) == 0;
         }},
        {"link to /dev/zero", [](const std::string& p, const std::string&) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"character device", [](const std::string& p, const std::string&) {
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
    std::function<void(DosFile&)> op;
};

const std::vector<OpenOp>& open_ops() {
    static const std::vector<OpenOp> ops = {
        {"open", [](DosFile& f) { reset(f); }},
        {"open for reading", [](DosFile& f) { reset_read_only(f, 1); }},
        {"open a text", [](DosFile& f) { text_reset(f); }},
        {"create", [](DosFile& f) { rewrite(f, 1); }},
        {"create a text", [](DosFile& f) { text_rewrite(f); }},
    };
    return ops;
}

// Runs one operation on `name` in a child that an alarm stops after two
// seconds; the result is "code N", or the signal that ended a hang.
std::string outcome_in_time(const std::string& name, const std::function<void(DosFile&)>& op) {
    return in_child([&](std::string& out) {
        ::alarm(2);
        set_io_checks(false);
        DosFile f;
        assign(f, name);
        op(f);
        int code = io_result();
        if (f.state != FileState::Closed) out += "left open, ";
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
        struct stat before, after;
        ASSERT_EQ(::lstat(name.c_str(), &before), 0);
        for (auto& op : open_ops()) {
            SCOPED_TRACE(op.what);
            EXPECT_EQ(outcome_in_time(name, op.op), "code 5");
        }
        ASSERT_EQ(::lstat(name.c_str(), &after), 0) << "the entry is still there";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST_F(DosFiles, AFifoHeldOpenByAnotherProgramIsRefusedToo) {
    // Held open at both ends, the FIFO lets every open through at once; a
    // read would then wait for ever for bytes that never come.
    ASSERT_EQ(::mkfifo(at("PIPE.TXT").c_str(), 0666), 0);
    int holder = ::open(at("PIPE.TXT").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    for (auto& op : open_ops()) {
        SCOPED_TRACE(op.what);
        EXPECT_EQ(outcome_in_time(at("PIPE.TXT"), op.op), "code 5");
    }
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
        EXPECT_EQ(outcome_in_time(at("name.txt"), [](DosFile& f) { text_rewrite(f); }), "code 5");
        fs::remove(at("NAME.TXT"));
        fs::remove(target_path);
    }
    fs::remove_all(outside);
}

TEST_F(DosFiles, OpeningAnExistingFileFollowsALinkToItsData) {
    put("DATA.TXT", "line\r\n");
    ASSERT_EQ(::symlink("DATA.TXT", at("LINK.TXT").c_str()), 0);
    DosFile f;
    assign(f, at("link.txt"));
    text_reset(f);
    ShortString<79> line;
    read_line(f, line);
    close(f);
    EXPECT_EQ(line.view(), "line");
    reset(f, 1);
    EXPECT_EQ(file_size(f), 6);
    close(f);
    set_io_checks(false);
    ASSERT_EQ(::symlink("MISSING.TXT", at("DANGLING.TXT").c_str()), 0);
    assign(f, at("DANGLING.TXT"));
    text_reset(f);
    EXPECT_EQ(io_result(), 2) << "a dangling link holds no file";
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
        set_io_checks(false);

        DosFile f;
        assign(f, at("link.txt"));
        rename(f, at("LINK.BAK"));
        EXPECT_EQ(io_result(), 0) << "rename";
        ASSERT_TRUE(fs::is_symlink(at("LINK.BAK"))) << "the link itself moved";
        EXPECT_EQ(fs::read_symlink(at("LINK.BAK")), c.target);
        EXPECT_FALSE(exists("LINK.TXT"));

        erase(f);
        EXPECT_EQ(io_result(), 0) << "erase";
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
        set_io_checks(false);
        DosFile f;
        assign(f, at("NAME.TXT"));
        erase(f);
        EXPECT_EQ(io_result(), 5) << "erase";
        rename(f, at("NAME.BAK"));
        EXPECT_EQ(io_result(), 5) << "rename";
        EXPECT_EQ(listing(), std::vector<std::string>{"NAME.TXT"});
        fs::remove(at("NAME.TXT"));
    }
}

// ---------------------------------------------------------------------------
// Rename and erase
// ---------------------------------------------------------------------------

TEST_F(DosFiles, RenameNeverReplacesAnExistingFileInAnyCase) {
    struct Case {
        const char* existing;
        const char* target;
    } cases[] = {{"A.BAK", "A.BAK"}, {"A.BAK", "a.bak"}, {"a.bak", "A.BAK"}, {"A.bak", "a.BAK"}};
    set_io_checks(false);
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " <- " + c.target);
        put("A.TXT", "text");
        put(c.existing, "backup");
        auto before = listing();
        DosFile f;
        assign(f, at("A.TXT"));
        rename(f, at(c.target));
        EXPECT_EQ(io_result(), 5);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(get("A.TXT"), "text");
        EXPECT_EQ(get(c.existing), "backup");
        EXPECT_EQ(f.name, at("A.TXT")) << "the file keeps its name";
        fs::remove(at(c.existing));
    }
}

TEST_F(DosFiles, RenameMovesTheFileAndTheFileVariableTakesTheNewName) {
    put("menu.exe", "program");
    DosFile f;
    assign(f, at("MENU.EXE"));  // found ignoring case
    rename(f, at("MENU.BKP"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP"}));
    EXPECT_EQ(f.name, at("MENU.BKP"));
    reset(f, 1);  // the variable now names the renamed file
    char buf[7];
    EXPECT_EQ(block_read(f, buf, 7), 7);
    close(f);
    set_io_checks(false);
    rename(f, at("nodir/MENU.BKP"));
    EXPECT_EQ(io_result(), 3);
    EXPECT_TRUE(exists("MENU.BKP"));
}

TEST_F(DosFiles, EraseRemovesAClosedFileAndRefusesAnOpenOne) {
    put("GONE.TXT", "x");
    DosFile f;
    assign(f, at("gone.txt"));
    reset(f);
    set_io_checks(false);
    erase(f);
    EXPECT_EQ(io_result(), 5);
    EXPECT_TRUE(exists("GONE.TXT"));
    close(f);
    erase(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_FALSE(exists("GONE.TXT"));
}

// ---------------------------------------------------------------------------
// Record files
// ---------------------------------------------------------------------------

TEST_F(DosFiles, BlockCountsWithRecordSizes1And128) {
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i);
    put("DATA.BIN", data);
    DosFile f;
    assign(f, at("DATA.BIN"));
    uint8_t buf[1024];

    reset(f, 128);
    EXPECT_EQ(file_size(f), 2);
    EXPECT_EQ(block_read(f, buf, 3), 2) << "a partial record is not counted";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 300), data) << "its bytes still arrive";
    seek(f, 1);
    EXPECT_EQ(block_read(f, buf, 1), 1);
    EXPECT_EQ(buf[0], 128);
    close(f);

    reset(f, 1);
    EXPECT_EQ(file_size(f), 300);
    seek(f, 298);
    EXPECT_EQ(block_read(f, buf, 2), 2);
    EXPECT_EQ(block_read(f, buf, 2), 0);
    seek(f, 10);
    EXPECT_EQ(block_write(f, "XYZ", 3), 3);
    close(f);
    EXPECT_EQ(get("DATA.BIN").substr(8, 6), std::string("\x08\x09XYZ\x0D", 6));
    EXPECT_EQ(io_result(), 0);
}

TEST_F(DosFiles, SeekAtOrPastTheEndIsAllowedAndAReadThereMovesNothing) {
    put("S.BIN", "0123456789");
    DosFile f;
    assign(f, at("S.BIN"));
    reset(f, 1);
    uint8_t buf[4];
    for (int32_t pos : {10, 11, 5000}) {
        seek(f, pos);
        EXPECT_EQ(block_read(f, buf, 2), 0) << pos;
    }
    EXPECT_EQ(io_result(), 0);
    EXPECT_TRUE(eof(f)) << "a record file is at its end past its last byte";
    seek(f, 9);
    EXPECT_FALSE(eof(f));
    seek(f, 20);
    EXPECT_EQ(block_write(f, "AB", 2), 2);
    EXPECT_EQ(file_size(f), 22);
    close(f);

}

// DOS positions are 32-bit: a negative one is far past the end, where
// nothing is read or written and no error arises.
TEST_F(DosFiles, ANegativePositionCountsAsFarPastTheEnd) {
    put("S.BIN", std::string(300, 'x'));
    for (int record_size : {1, 128}) {
        for (int32_t pos : {-1, -5, INT32_MIN, dos_add(INT32_MAX, 1)}) {
            SCOPED_TRACE(std::to_string(record_size) + " at " + std::to_string(pos));
            DosFile f;
            assign(f, at("S.BIN"));
            reset(f, record_size);
            uint8_t buf[256];
            seek(f, pos);
            EXPECT_EQ(block_read(f, buf, 2), 0);
            EXPECT_TRUE(eof(f));
            EXPECT_EQ(block_write(f, "AB", 1), 0) << "a write there moves nothing";
            EXPECT_EQ(block_read(f, buf, 1), 0);
            seek(f, 1);  // back to a real position
            EXPECT_EQ(block_read(f, buf, 1), 1);
            close(f);
            EXPECT_EQ(io_result(), 0);
            EXPECT_EQ(get("S.BIN"), std::string(300, 'x'));
        }
    }
}

TEST(DosPositions, AdditionWrapsAsThePcsRegistersDo) {
    struct Case {
        int32_t a, b, sum;
    } cases[] = {
        {INT32_MAX, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX}, {-1, 1, 0}, {7440, 1, 7441}, {5, -7, -2},
    };
    for (auto& c : cases) EXPECT_EQ(dos_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// A file past 2 GiB: the bytes from 2^31 on cannot be reached, its size
// counts those below, and nothing wraps around to its start.
TEST_F(DosFiles, BytesFrom2GiBOnCannotBeReached) {
    constexpr int64_t limit = int64_t{1} << 31;
    {
        int fd = ::open(at("BIG.BIN").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "abcdefgh", 8, limit - 4), 8);  // straddles the limit
        ::close(fd);
    }
    DosFile f;
    assign(f, at("BIG.BIN"));
    uint8_t buf[256] = {};
    reset(f, 1);
    EXPECT_EQ(file_size(f), INT32_MAX);
    seek(f, INT32_MAX - 3);
    EXPECT_EQ(block_read(f, buf, 8), 4) << "the read stops at the limit";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    EXPECT_TRUE(eof(f));
    seek(f, INT32_MAX);
    EXPECT_EQ(block_write(f, "XY", 2), 1) << "so does a write";
    seek(f, dos_add(INT32_MAX, 1));
    EXPECT_EQ(block_read(f, buf, 4), 0) << "no wrap to the start";
    close(f);

    reset(f, 128);
    EXPECT_EQ(file_size(f), limit / 128);
    seek(f, static_cast<int32_t>(limit / 128 - 1));
    EXPECT_EQ(block_read(f, buf, 2), 1) << "the last whole record below the limit";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 124, 4), "abcX");
    seek(f, static_cast<int32_t>(limit / 128));
    EXPECT_EQ(block_read(f, buf, 1), 0);
    EXPECT_EQ(block_write(f, buf, 1), 0);
    close(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(fs::file_size(at("BIG.BIN")), static_cast<uintmax_t>(limit + 4)) << "no byte past the limit";
    int fd = ::open(at("BIG.BIN").c_str(), O_RDONLY);
    char tail[4];
    EXPECT_EQ(::pread(fd, tail, 4, limit), 4);
    ::close(fd);
    EXPECT_EQ(std::string(tail, 4), "efgh");
}

TEST_F(DosFiles, CreateEmptiesARecordFileOpenForReadingAndWriting) {
    put("C.BIN", "previous content");
    DosFile f;
    assign(f, at("C.BIN"));
    rewrite(f, 1);
    EXPECT_EQ(file_size(f), 0);
    block_write(f, "abc", 3);
    seek(f, 0);
    char buf[3];
    EXPECT_EQ(block_read(f, buf, 3), 3);
    close(f);
    EXPECT_EQ(get("C.BIN"), "abc");
}

// A record-size-1 file serves small reads from a block read ahead: a write
// to the file, through the same file variable or another one open on the
// same file, must be seen by the next read, as with a read per call.
TEST_F(DosFiles, ReadsAfterAWriteToTheSameFileSeeTheNewBytes) {
    struct Case {
        const char* what;
        bool same_variable;
        int writer_record_size;
    } cases[] = {
        {"the same file variable", true, 1},
        {"another file variable, record size 1", false, 1},
        {"another file variable, record size 128", false, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(1000, '.');
        put("AHEAD.BIN", bytes);
        DosFile reader, other;
        assign(reader, at("AHEAD.BIN"));
        assign(other, at("AHEAD.BIN"));
        reset(reader, 1);
        char got[4];
        seek(reader, 1);  // two small reads inside the block read ahead
        ASSERT_EQ(block_read(reader, got, 2), 2);
        seek(reader, 512);
        ASSERT_EQ(block_read(reader, got, 2), 2);
        ASSERT_EQ(std::string(got, 2), "..");

        std::string record(128, 'N');
        DosFile& writer = c.same_variable ? reader : other;
        if (!c.same_variable) reset(other, c.writer_record_size);
        if (c.writer_record_size == 1) {
            seek(writer, 512);
            ASSERT_EQ(block_write(writer, "NEW!", 4), 4);
        } else {
            seek(writer, 4);  // bytes 512..639
            ASSERT_EQ(block_write(writer, record.data(), 1), 1);
        }
        seek(reader, 512);
        ASSERT_EQ(block_read(reader, got, 4), 4);
        EXPECT_EQ(std::string(got, 4), c.writer_record_size == 1 ? "NEW!" : "NNNN");
        seek(reader, 511);
        ASSERT_EQ(block_read(reader, got, 2), 2);
        EXPECT_EQ(std::string(got, 2), ".N");
        if (!c.same_variable) close(other);
        close(reader);
        EXPECT_EQ(io_result(), 0);
    }
}

// A created record file collects small writes and writes them out in large
// blocks: what reaches the file, and what any other operation sees between
// the writes, is exactly what unbuffered writes would give, and no space
// reserved for the held writes stays allocated past the end.
TEST_F(DosFiles, HeldWritesOfACreatedFileReadBackExactly) {
    std::string expected;
    DosFile f;
    assign(f, at("COPY.BIN"));
    rewrite(f, 1);
    uint8_t block[512];
    for (int i = 0; i < 200; ++i) {  // 100 KiB: past one held block
        for (int k = 0; k < 512; ++k) block[k] = static_cast<uint8_t>(i * 7 + k);
        ASSERT_EQ(block_write(f, block, 512), 512);
        expected.append(reinterpret_cast<char*>(block), 512);
        if (i == 150) {
            EXPECT_EQ(file_size(f), 151 * 512);  // the held bytes count
            seek(f, 1000);
            char probe[4];
            ASSERT_EQ(block_read(f, probe, 4), 4);
            EXPECT_EQ(std::string(probe, 4), expected.substr(1000, 4));
            seek(f, 151 * 512);  // back to the end, writing goes on there
        }
    }
    ASSERT_EQ(block_write(f, block, 0), 0);
    block_write(f, "tail", 4);
    expected += "tail";
    close(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get("COPY.BIN"), expected);
    struct stat st;
    ASSERT_EQ(::stat(at("COPY.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(expected.size()));
    EXPECT_LE(st.st_blocks * 512, st.st_size + 8192) << "reserved space left allocated";
}

TEST_F(DosFiles, CommitWritesOutHeldBytesBeforeTheClose) {
    DosFile f;
    assign(f, at("COPY.BIN"));
    rewrite(f, 1);
    std::string bytes(3000, 'q');
    ASSERT_EQ(block_write(f, bytes.data(), 3000), 3000);
    EXPECT_EQ(get("COPY.BIN"), "");  // still held
    commit_file(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get("COPY.BIN"), bytes);
    close(f);
    DosFile closed;
    assign(closed, at("COPY.BIN"));
    set_io_checks(false);
    commit_file(closed);
    EXPECT_EQ(io_result(), DOS_FILE_NOT_OPEN);
}

// ---------------------------------------------------------------------------
// A full disk: a file-size limit in a child process
// ---------------------------------------------------------------------------

TEST_F(DosFiles, AWritePastTheFileSizeLimitIsAShortCountOrError101) {
    std::string block_name = at("BLOCK.BIN"), text_name = at("TEXT.TXT");
    std::string out = in_child([&](std::string& result) {
        limit_file_size(1000);
        set_io_checks(false);
        DosFile f;
        assign(f, block_name);
        rewrite(f, 1);
        std::vector<uint8_t> data(3000, 'b');
        uint16_t n = block_write(f, data.data(), 3000);
        result += "block " + std::to_string(n) + " result " + std::to_string(io_result());
        close(f);
        io_result();

        assign(f, text_name);
        text_rewrite(f);
        for (int i = 0; i < 30; ++i) write_line(f, std::string(70, 't'));
        close(f);
        result += "; text result " + std::to_string(io_result()) + "; ";

        // With checks on, the same text write stops the program with 101.
        set_io_checks(true);
        text_rewrite(f);
        for (int i = 0; i < 30; ++i) write_line(f, std::string(70, 't'));
        close(f);
        result += "not stopped";
    });
    EXPECT_EQ(out, "block 1000 result 0; text result 101; halted 101");
    EXPECT_EQ(fs::file_size(text_name), 1000u) << "what fits is stored";
    EXPECT_EQ(fs::file_size(block_name), 1000u);
}

// ---------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------

TEST_F(DosFiles, PackedTimeIsLocalDosDateAndTime) {
    put("T.BIN", "x");
    struct tm tm = {};
    tm.tm_year = 1999 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
    tm.tm_isdst = -1;
    timespec times[2] = {{0, UTIME_OMIT}, {::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("T.BIN").c_str(), times, 0), 0);
    DosFile f;
    assign(f, at("T.BIN"));
    reset(f, 1);
    uint32_t packed = static_cast<uint32_t>(get_ftime(f));
    close(f);
    EXPECT_EQ(packed >> 16, (19u << 9) | (12u << 5) | 31u);
    EXPECT_EQ(packed & 0xFFFF, (23u << 11) | (59u << 5) | 29u);

    // A value of our own: the file gets that local time, to two seconds.
    uint32_t mine = ((2001u - 1980) << 9 | 2u << 5 | 3u) << 16 | (4u << 11 | 5u << 5 | 3u);
    reset(f, 1);
    set_ftime(f, static_cast<int32_t>(mine));
    close(f);
    struct stat st;
    ASSERT_EQ(::stat(at("T.BIN").c_str(), &st), 0);
    struct tm got;
    ::localtime_r(&st.st_mtime, &got);
    EXPECT_EQ((std::vector<int>{got.tm_year + 1900, got.tm_mon + 1, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec}),
              (std::vector<int>{2001, 2, 3, 4, 5, 6}));
}

TEST_F(DosFiles, ACopyStampedWithItsSourcesTimeKeepsTheExactTime) {
    put("SRC.EXE", std::string(2000, 's'));
    timespec odd = {1'000'000'001, 123'456'789};  // odd seconds and nanoseconds
    timespec times[2] = {{0, UTIME_OMIT}, odd};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("SRC.EXE").c_str(), times, 0), 0);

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

    struct stat st;
    ASSERT_EQ(::stat(at("DST.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, odd.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, odd.tv_nsec);
    EXPECT_EQ(fs::file_size(at("DST.EXE")), 2004u);
}

// ---------------------------------------------------------------------------
// A busy executable: writes go to a complete copy that replaces it at close
// ---------------------------------------------------------------------------

class BusyExecutable : public DosFiles {
protected:
    pid_t running = -1;
    std::string original;

    // Copies the system's sleep program into the temp dir as `name`, with
    // `mode`, and starts it so that Linux holds the file busy.
    void start_busy(const std::string& name, mode_t mode) {
        std::string path = at(name);
        fs::copy_file("/bin/sleep", path);
        ::chmod(path.c_str(), mode);
        original = get(name);
        running = ::fork();
        if (running == 0) {
            ::execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the exec has happened: the file refuses writers.
        for (int i = 0; i < 500; ++i) {
            int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0 && errno == ETXTBSY) return;
            if (fd >= 0) ::close(fd);
            ::usleep(2000);
        }
        FAIL() << "the program never became busy";
    }
    void TearDown() override {
        if (running > 0) {
            ::kill(running, SIGKILL);
            ::waitpid(running, nullptr, 0);
        }
        DosFiles::TearDown();
    }
    // A name of the kind the copies of `name` get.
    std::string shadow(const std::string& name, const std::string& suffix = "Ab3xY9") const {
        return "." + name + ".new." + suffix;
    }
};

TEST_F(BusyExecutable, WritesReplaceTheFileWholeAtCloseKeepingItsMode) {
    start_busy("prog", 0751);
    DosFile f;
    assign(f, at("prog"));
    reset(f, 1);
    EXPECT_EQ(file_size(f), static_cast<int32_t>(original.size()));
    seek(f, 100);
    EXPECT_EQ(block_write(f, "ABCD", 4), 4);
    EXPECT_NE(f.shadow.copy_handle(), host::kNoHandle);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"})) << "the copy has no name while it is written";
    EXPECT_EQ(get("prog"), original) << "the file itself is untouched until close";
    seek(f, 98);
    char buf[6];
    EXPECT_EQ(block_read(f, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), original.substr(98, 2) + "ABCD") << "reads see the writes";
    seek(f, static_cast<int32_t>(original.size()));
    EXPECT_EQ(block_write(f, "END", 3), 3);
    close(f);
    EXPECT_EQ(io_result(), 0);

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
        set_io_checks(false);
        DosFile f;
        assign(f, name);
        reset(f, 1);
        seek(f, 10);
        uint16_t first = block_write(f, "ABCD", 4);
        uint16_t second = block_write(f, "EF", 2);
        int write_result = io_result();
        close(f);
        result = "moved " + std::to_string(first) + "," + std::to_string(second) + " result " +
                 std::to_string(write_result) + " close " + std::to_string(io_result());
    });
    EXPECT_EQ(out, "moved 0,0 result 0 close 0");
    EXPECT_EQ(get("prog"), original);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
}

TEST_F(BusyExecutable, AReadOnlyBusyFileIsRefusedAndUnchanged) {
    start_busy("prog", 0555);
    set_io_checks(false);
    DosFile f;
    assign(f, at("prog"));
    reset(f, 1);
    EXPECT_EQ(io_result(), 5);
    EXPECT_EQ(f.state, FileState::Closed);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
    EXPECT_EQ(get("prog"), original);
}

TEST_F(BusyExecutable, AStopWithoutCloseDiscardsTheCopy) {
    start_busy("prog", 0755);
    DosFile f;
    assign(f, at("prog"));
    reset(f, 1);
    ASSERT_EQ(block_write(f, "XX", 2), 2);
    discard_shadow_copies();
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog"}));
    EXPECT_EQ(get("prog"), original);
    set_io_checks(false);
    close(f);  // the copy is gone: the close cannot commit it
    EXPECT_NE(io_result(), 0);
    EXPECT_EQ(get("prog"), original);
}

TEST_F(BusyExecutable, AFatalErrorWhileACopyIsOpenDiscardsIt) {
    start_busy("prog", 0755);
    DosFile f, other;
    assign(f, at("prog"));
    reset(f, 1);
    block_write(f, "XX", 2);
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
    remove_stale_shadow(at("prog"));
    EXPECT_FALSE(exists(shadow("prog")));

    // A copy another run is writing: locked, so it stays, and our own
    // update goes through a copy of its own.
    put(shadow("prog"), "busy");
    int held = ::open(at(shadow("prog")).c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    remove_stale_shadow(at("prog"));
    EXPECT_EQ(get(shadow("prog")), "busy");
    DosFile f;
    assign(f, at("prog"));
    reset(f, 1);
    EXPECT_EQ(block_write(f, "XX", 2), 2);
    close(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get(shadow("prog")), "busy");
    EXPECT_EQ(get("prog").substr(0, 2), "XX");
    ::close(held);
    remove_stale_shadow(at("prog"));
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
    remove_stale_shadow(at("prog"));
    EXPECT_FALSE(exists(shadow("prog", "Stale1")));
    for (const Case& c : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(at(c.name)))) << c.what;
    EXPECT_EQ(get("victim"), "precious");
    // None of them is in the way of an update.
    DosFile f;
    assign(f, at("prog"));
    reset(f, 1);
    EXPECT_EQ(block_write(f, "XX", 2), 2);
    close(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get("prog").substr(0, 2), "XX");
    EXPECT_EQ(get("victim"), "precious");
    EXPECT_EQ(get(kept[0].name), "theirs");
}

// ---------------------------------------------------------------------------
// The program's own executable is never erased, renamed or emptied
// ---------------------------------------------------------------------------

class ProgramsOwnFile : public DosFiles {
protected:
    void SetUp() override {
        DosFiles::SetUp();
        put("prog", "the program's bytes", 0755);
        ASSERT_TRUE(identify_program(at("prog")));
        set_io_checks(false);
    }
    void TearDown() override {
        identify_program();  // the test program itself again
        DosFiles::TearDown();
    }
    // Tries each operation on `name`; returns the DOS results.
    std::vector<int> try_all(const std::string& name) {
        std::vector<int> results;
        DosFile f;
        assign(f, at(name));
        erase(f);
        results.push_back(io_result());
        rename(f, at("renamed"));
        results.push_back(io_result());
        rewrite(f, 1);
        results.push_back(io_result());
        text_rewrite(f);
        results.push_back(io_result());
        DosFile other;
        put("other", "x");
        assign(other, at("other"));
        rename(other, at(name));
        results.push_back(io_result());
        return results;
    }
};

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
    DosFile f;
    assign(f, at("link"));
    erase(f);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(get("prog"), "the program's bytes");
}

TEST_F(ProgramsOwnFile, TheFileThatReplacedItWhereItStartedIsProtectedToo) {
    put("newer", "another run's update", 0755);
    ASSERT_EQ(::rename(at("newer").c_str(), at("prog").c_str()), 0);
    EXPECT_EQ(try_all("prog"), (std::vector<int>{5, 5, 5, 5, 5}));
    EXPECT_EQ(get("prog"), "another run's update");
}

}  // namespace
