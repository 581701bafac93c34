// The terminfo reader against the system's compiled entries (checked with
// infocmp's reading of the same files), the search order through the
// environment's directories, broken entries, and the parameter language.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/term_caps.h"

namespace fs = std::filesystem;

namespace {

// The capabilities the program reads, by name.
const std::pair<const char*, int> FLAGS[] = {
    {"am", term::ti::AM}, {"xenl", term::ti::XENL}, {"gn", term::ti::GN}, {"hc", term::ti::HC}, {"bce", term::ti::BCE}};
const std::pair<const char*, int> NUMBERS[] = {
    {"cols", term::ti::COLS}, {"lines", term::ti::LINES}, {"colors", term::ti::COLORS}};
const std::pair<const char*, int> STRINGS[] = {
    {"bel", term::ti::BEL},     {"cr", term::ti::CR},       {"csr", term::ti::CSR},     {"clear", term::ti::CLEAR},
    {"el", term::ti::EL},       {"hpa", term::ti::HPA},     {"cup", term::ti::CUP},     {"cud1", term::ti::CUD1},
    {"home", term::ti::HOME},   {"civis", term::ti::CIVIS}, {"cnorm", term::ti::CNORM}, {"cuf1", term::ti::CUF1},
    {"smacs", term::ti::SMACS}, {"blink", term::ti::BLINK}, {"bold", term::ti::BOLD},   {"smcup", term::ti::SMCUP},
    {"rev", term::ti::REV},     {"smul", term::ti::SMUL},   {"rmacs", term::ti::RMACS}, {"sgr0", term::ti::SGR0},
    {"rmcup", term::ti::RMCUP}, {"kcud1", term::ti::KCUD1}, {"kf1", term::ti::KF1},     {"kf6", term::ti::KF6},
    {"khome", term::ti::KHOME}, {"knp", term::ti::KNP},     {"kpp", term::ti::KPP},     {"kcuu1", term::ti::KCUU1},
    {"indn", term::ti::INDN},   {"cuf", term::ti::CUF},     {"rin", term::ti::RIN},     {"vpa", term::ti::VPA},
    {"ind", term::ti::IND},     {"ri", term::ti::RI},       {"acsc", term::ti::ACSC},   {"enacs", term::ti::ENACS},
    {"kend", term::ti::KEND},   {"el1", term::ti::EL1},     {"op", term::ti::OP},       {"setaf", term::ti::SETAF},
    {"setab", term::ti::SETAB},
};

// infocmp's escapes undone: \E, ^X, \n and the like, \NNN, \0.
std::string unescape(const std::string& s) {
    // The result is compared with the bytes the reader returns, so it must use the entry's own
    // form of a character, not just its meaning. A lone ^ or backslash at the very end has nothing
    // to escape and is copied as it stands.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '^' && i + 1 < s.size()) {
            // A control character is the low five bits of its letter: ^[ is 0x5B & 0x1F = 0x1B,
            // the escape. ^? needs its own case because the mask would turn it into 0x1F instead
            // of DEL.
            char n = s[++i];
            out += n == '?' ? '\x7F' : static_cast<char>(n & 0x1F);
        } else if (c == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            switch (n) {
            case 'E': case 'e': out += '\x1B'; break;
            case 'n': case 'l': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 's': out += ' '; break;
            default:
                if (n >= '0' && n <= '7') {
                    int v = 0, k = 0;
                    // Here i already stands on the first digit. At most three octal digits are
                    // read, so in \0331 the 1 stays a plain character: 0, 3, 3 give 3 * 8 + 3 =
                    // 27, the escape.
                    for (; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + (s[i++] - '0');
                    // The digit loop stops one past the last digit; stepping back lets the outer
                    // loop's own increment land on the next unread character.
                    --i;
                    // A NUL would end the C string that the capability is stored as, so terminfo
                    // writes it as 0200, and \0 has to become that byte to match.
                    out += v == 0 ? '\200' : static_cast<char>(v);
                } else {
                    out += n;  // \\ \, \: \^
                }
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The line-drawing pairs of an acsc string in order (infocmp shows them
// sorted).
std::string pairs_sorted(const std::string& acsc) {
    std::vector<std::string> pairs;
    // An odd byte at the end has no partner and is dropped. For example, "qqaaxx" becomes
    // "aaqqxx".
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) pairs.push_back(acsc.substr(i, 2));
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& p : pairs) out += p;
    return out;
}

// What infocmp reads from entry `name` in directory `dir`: each
// capability's text after its name ("" for a flag, "#N" or "=S"); with
// `extended`, the extended capabilities too.
std::map<std::string, std::string> infocmp(const std::string& dir, const std::string& name, bool extended = false) {
    std::map<std::string, std::string> caps;
    std::string cmd = std::string("infocmp -1 ") + (extended ? "-x " : "") + "-A '" + dir + "' '" + name + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return caps;
    char line[8192];
    bool first = true;
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (l.empty() || l[0] == '#') continue;
        if (first) {  // the names
            first = false;
            continue;
        }
        while (!l.empty() && (l.back() == '\n' || l.back() == ',')) l.pop_back();
        size_t at = l.find_first_not_of('\t');
        if (at == std::string::npos) continue;
        l = l.substr(at);
        size_t mark = l.find_first_of("#=");
        caps[l.substr(0, mark)] = mark == std::string::npos ? "" : l.substr(mark);
    }
    pclose(p);
    return caps;
}

std::string read_bytes(const fs::path& path) {
    // Opened as binary because the entry is compiled data. A file that can't be opened gives an
    // empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool parse_bytes(term::TerminfoEntry& e, const std::string& bytes) {
    std::unique_ptr<char[]> data(new char[bytes.size() + 1]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return e.parse(std::move(data), bytes.size());
}

// The directory of the system that holds entry `name`, if any.
std::optional<std::string> system_dir_of(const std::string& name) {
    // The first directory that has the file wins. Entries lie in a subdirectory named by their
    // first letter, as in x/xterm.
    for (const char* dir : {"/lib/terminfo", "/usr/share/terminfo", "/etc/terminfo"})
        if (fs::exists(fs::path(dir) / name.substr(0, 1) / name)) return dir;
    return std::nullopt;
}

// Environment variables set for one test, then put back.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        // The value is saved on the first call for a name alone, so a test may set the same
        // variable several times and still get back what was there before the test.
        if (!saved_.count(name)) {
            // The old text is copied into a string, as the pointer from getenv may no longer hold
            // after setenv or unsetenv.
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Runs also when a failed ASSERT returns early from the test, so later tests in the process
    // see the former environment.
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    // No value means the variable was not set at all, which is restored by unsetting it and is not
    // the same as an empty one.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A scratch directory, removed at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/terminfo_test.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
    // Puts a copy of system entry `from` at dir/sub as entry `as`.
    fs::path install(const std::string& sub, const std::string& from, const std::string& as) {
        fs::path leaf = dir / sub / as.substr(0, 1);
        fs::create_directories(leaf);
        // The system must have `from`, as the optional is dereferenced directly. Just the file
        // name changes; the names inside the entry stay those of `from`. The returned path is the
        // directory above the letter, ready for use as TERMINFO.
        fs::copy_file(fs::path(*system_dir_of(from)) / from.substr(0, 1) / from, leaf / as);
        return dir / sub;
    }
};

// Legacy entries (16-bit numbers) and those with 32-bit numbers, from both
// system directories where the machine has them.
const char* const ENTRIES[] = {"xterm-256color", "tmux-256color", "screen-256color", "xterm", "tmux",
                               "screen", "linux", "vt100", "vt220", "rxvt-unicode-256color", "dumb",
                               "xterm-direct", "ansi", "cygwin"};

TEST(Terminfo, SystemEntriesReadAsInfocmpReadsThem) {
    int legacy = 0, wide = 0;
    for (const char* name : ENTRIES) {
        auto dir = system_dir_of(name);
        if (!dir) continue;
        SCOPED_TRACE(name);
        const std::string bytes = read_bytes(fs::path(*dir) / std::string(1, name[0]) / name);
        ASSERT_GE(bytes.size(), 2u);
        (bytes[0] == '\x1E' ? wide : legacy) += 1;
        term::TerminfoEntry e;
        ASSERT_TRUE(parse_bytes(e, bytes));
        EXPECT_EQ(e.names().substr(0, e.names().find('|')), name);
        const auto want = infocmp(*dir, name);
        ASSERT_FALSE(want.empty()) << "infocmp read nothing";
        for (auto [cap, index] : FLAGS) EXPECT_EQ(e.flag(index), want.count(cap) > 0) << cap;
        for (auto [cap, index] : NUMBERS) {
            auto it = want.find(cap);
            std::optional<int> n;
            if (it != want.end()) n = static_cast<int>(std::strtol(it->second.c_str() + 1, nullptr, 0));
            EXPECT_EQ(e.number(index), n) << cap;
        }
        for (auto [cap, index] : STRINGS) {
            auto it = want.find(cap);
            const char* s = e.string(index);
            if (it == want.end()) {
                EXPECT_EQ(s, nullptr) << cap;
            } else {
                ASSERT_NE(s, nullptr) << cap;
                std::string got = s, expected = unescape(it->second.substr(1));
                if (index == term::ti::ACSC) got = pairs_sorted(got), expected = pairs_sorted(expected);
                EXPECT_EQ(got, expected) << cap;
            }
        }
    }
    // Both formats were seen (ncurses-base has both kinds).
    EXPECT_GT(legacy, 0);
    EXPECT_GT(wide, 0);
}

TEST(Terminfo, KnownValuesOfTheCommonEntries) {
    term::TerminfoEntry x, t, l;
    ASSERT_TRUE(x.load("xterm-256color"));
    EXPECT_EQ(x.number(term::ti::COLORS), 256);  // a 32-bit number in that entry
    EXPECT_TRUE(x.flag(term::ti::BCE));
    EXPECT_STREQ(x.string(term::ti::CUP), "\x1B[%i%p1%d;%p2%dH");
    ASSERT_TRUE(t.load("tmux-256color"));
    EXPECT_FALSE(t.flag(term::ti::BCE));
    EXPECT_EQ(t.number(term::ti::COLORS), 256);
    ASSERT_TRUE(l.load("linux"));
    EXPECT_EQ(l.number(term::ti::COLORS), 8);
    EXPECT_EQ(l.string(term::ti::SMCUP), nullptr);
}

// The extended (user-defined) flags of the system's entries, as infocmp -x
// lists them beyond what it lists without -x.
TEST(Terminfo, ExtendedFlagsReadAsInfocmpReadsThem) {
    int seen = 0;
    for (const char* name : ENTRIES) {
        auto dir = system_dir_of(name);
        if (!dir) continue;
        SCOPED_TRACE(name);
        term::TerminfoEntry e;
        ASSERT_TRUE(e.load(name));
        const auto standard = infocmp(*dir, name);
        const auto all = infocmp(*dir, name, true);
        for (const auto& [cap, value] : all) {
            if (standard.count(cap) || cap.rfind("OT", 0) == 0) continue;  // OT*: obsolete termcap flags
            if (value.empty()) {
                EXPECT_TRUE(e.extended_flag(cap)) << cap;
                ++seen;
            } else {
                EXPECT_FALSE(e.extended_flag(cap)) << cap << " is no flag";  // a number or a string
            }
        }
        for (const char* flag : {"RGB", "Tc", "AX", "XT"})
            EXPECT_EQ(e.extended_flag(flag), all.count(flag) > 0) << flag;
    }
    EXPECT_GT(seen, 0) << "no entry with extended flags";
}

// 24-bit colour from an entry's extended RGB or Tc flag; an extended part
// cut short leaves the entry without it, and its standard part as it was.
TEST(Terminfo, TwentyFourBitColourFromAnEntrysRgbOrTcFlag) {
    if (system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic";
    Scratch s;
    EnvGuard env;
    const fs::path source = s.dir / "direct.src";
    std::ofstream(source) << "testrgb|with RGB,\n\tRGB, use=xterm-256color,\n"
                             "testtc|with Tc,\n\tTc, use=xterm-256color,\n"
                             "testnone|with neither,\n\tuse=xterm-256color,\n";
    const fs::path db = s.dir / "db";
    fs::create_directories(db);
    const std::string cmd = "tic -x -o '" + db.string() + "' '" + source.string() + "' 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    env.set("TERMINFO", db.c_str());
    const struct {
        const char* term;
        bool rgb;
    } CASES[] = {{"testrgb", true}, {"testtc", true}, {"testnone", false}, {"xterm-256color", false}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.term);
        term::TermCaps caps;
        ASSERT_TRUE(term::load_terminfo(c.term, caps));
        EXPECT_EQ(caps.rgb, c.rgb);
        EXPECT_EQ(term::palette_for(caps, false), c.rgb ? term::Palette::Direct : term::Palette::Colors256);
        EXPECT_EQ(term::palette_for(caps, true), term::Palette::Mono);  // NO_COLOR still wins
    }
    const std::string bytes = read_bytes(db / "t" / "testrgb");
    term::TerminfoEntry whole;
    ASSERT_TRUE(parse_bytes(whole, bytes));
    ASSERT_TRUE(whole.extended_flag("RGB"));
    for (size_t cut = bytes.size(); cut-- > 0;) {
        term::TerminfoEntry e;
        if (!parse_bytes(e, bytes.substr(0, cut))) break;  // into the standard part
        SCOPED_TRACE(cut);
        EXPECT_FALSE(e.extended_flag("RGB"));
        EXPECT_STREQ(e.string(term::ti::CUP), whole.string(term::ti::CUP));
    }
}

TEST(Terminfo, NamesThatAreNoPlainEntryNameAreRefused) {
    term::TerminfoEntry e;
    for (const char* name : {"", ".", "..", "../x/xterm", "x/xterm", "/lib/terminfo/x/xterm", "xterm:vt100",
                             "no-such-terminal-anywhere"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(e.load(name));
    }
    EXPECT_FALSE(e.load(nullptr));
}

TEST(Terminfo, BrokenEntriesAreRefused) {
    const std::string bytes = read_bytes(fs::path(*system_dir_of("xterm")) / "x" / "xterm");
    term::TerminfoEntry e;
    ASSERT_TRUE(parse_bytes(e, bytes));
    // The standard part's length from its header: any cut inside it fails.
    auto le16 = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                                         (static_cast<unsigned char>(bytes[at + 1]) << 8)); };
    size_t standard = 12 + le16(2) + le16(4);
    standard += standard & 1;
    standard += le16(6) * 2 + le16(8) * 2 + le16(10);
    ASSERT_LE(standard, bytes.size());
    for (size_t cut = 0; cut < standard; ++cut) {
        term::TerminfoEntry cut_entry;
        EXPECT_FALSE(parse_bytes(cut_entry, bytes.substr(0, cut))) << cut;
    }
    std::string bad_magic = bytes;
    bad_magic[0] = 0x1B;
    EXPECT_FALSE(parse_bytes(e, bad_magic));
    // A string offset past the table, and a table whose last string has no
    // end: no string.
    std::string bad = bytes.substr(0, standard);
    const size_t offsets = standard - le16(10) - le16(8) * 2;
    const size_t cup = offsets + term::ti::CUP * 2;
    bad[cup] = '\xFF', bad[cup + 1] = '\x7F';
    bad.back() = 'x';
    ASSERT_TRUE(parse_bytes(e, bad));
    EXPECT_EQ(e.string(term::ti::CUP), nullptr);
    int last = -1, last_offset = -1;
    for (int i = 0; i < le16(8); ++i) {
        int o = static_cast<int16_t>(le16(offsets + i * 2));
        if (o > last_offset && i != term::ti::CUP) last = i, last_offset = o;
    }
    ASSERT_GE(last, 0);
    EXPECT_EQ(e.string(last), nullptr);
    // Indexes outside the entry.
    EXPECT_FALSE(e.flag(-1));
    EXPECT_FALSE(e.flag(10000));
    EXPECT_FALSE(e.number(10000).has_value());
    EXPECT_EQ(e.string(10000), nullptr);
}

TEST(Terminfo, SearchOrderThroughTheEnvironment) {
    EnvGuard env;
    env.set("TERMINFO", "/t/info");
    env.set("HOME", "/home/someone");
    env.set("TERMINFO_DIRS", "/a::/b:/lib/terminfo:/a");
    const std::vector<std::string> want = {"/t/info",      "/home/someone/.terminfo", "/a",
                                           "/usr/share/terminfo", "/b", "/lib/terminfo", "/etc/terminfo"};
    EXPECT_EQ(term::TerminfoEntry::search_dirs(), want);
    env.set("TERMINFO", nullptr);
    env.set("HOME", nullptr);
    env.set("TERMINFO_DIRS", nullptr);
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    EXPECT_EQ(term::TerminfoEntry::search_dirs(), system);
}

// A user's own entry, under a name the system lacks or one it has: the
// first directory in the search order wins.
TEST(Terminfo, UsersOwnEntriesComeFirst) {
    Scratch s;
    EnvGuard env;
    const fs::path mine = s.install("mine", "vt100", "myterm");         // TERMINFO
    const fs::path home = s.dir / "home";
    s.install("home/.terminfo", "linux", "myterm");                     // ~/.terminfo
    const fs::path listed = s.install("listed", "xterm-256color", "myterm");  // TERMINFO_DIRS
    s.install("listed", "linux", "xterm-256color");
    env.set("TERMINFO", mine.c_str());
    env.set("HOME", home.c_str());
    env.set("TERMINFO_DIRS", listed.c_str());
    auto colors_of = [](const char* term) {
        term::TerminfoEntry e;
        return e.load(term) ? e.number(term::ti::COLORS).value_or(-1) : -2;
    };
    EXPECT_EQ(colors_of("myterm"), -1);  // vt100's: no colours
    env.set("TERMINFO", nullptr);
    EXPECT_EQ(colors_of("myterm"), 8);   // linux's
    env.set("HOME", nullptr);
    EXPECT_EQ(colors_of("myterm"), 256);
    // Before the system's own entry too.
    EXPECT_EQ(colors_of("xterm-256color"), 8);
    env.set("TERMINFO_DIRS", nullptr);
    EXPECT_EQ(colors_of("myterm"), -2);
    EXPECT_EQ(colors_of("xterm-256color"), 256);

    // As the backend takes it: a user's entry for an unknown name.
    env.set("TERMINFO", listed.c_str());
    term::TermCaps caps;
    ASSERT_TRUE(term::terminal_caps("myterm", caps));
    EXPECT_EQ(caps.colors, 256);
    EXPECT_EQ(term::expand_cap(caps.cup, 2, 3), "\x1B[3;4H");
}

// Something under the entry's name in the first directory that is no entry
// file: the load passes over it at once, as over a missing entry, and takes
// the next directory's entry.
TEST(Terminfo, WhatIsNoRegularFileIsPassedOverAtOnce) {
    Scratch s;
    EnvGuard env;
    const fs::path next = s.install("next", "linux", "myterm");
    const fs::path first = s.dir / "first";
    fs::create_directories(first / "m");
    const fs::path at = first / "m" / "myterm";
    const fs::path fifo = s.dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string entry = read_bytes(fs::path(*system_dir_of("xterm")) / "x" / "xterm");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
        {"a link to a FIFO", [&] { fs::create_symlink(fifo, at); }},
        {"a directory", [&] { fs::create_directory(at); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", at); }},
        // A whole entry, then more bytes than an entry file may hold.
        {"a file too large", [&] { std::ofstream(at, std::ios::binary) << entry << std::string(term::TERMINFO_MAX_ENTRY, '\0'); }},
    };
    env.set("TERMINFO", first.c_str());
    env.set("HOME", nullptr);
    env.set("TERMINFO_DIRS", next.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at);
        c.make();
        auto colors = std::async(std::launch::async, [] {
            term::TerminfoEntry e;
            return e.load("myterm") ? e.number(term::ti::COLORS).value_or(-1) : -2;
        });
        if (colors.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ADD_FAILURE() << "the load waits on " << c.what;
            // A writer lets the waiting open go on, so that the test ends.
            for (const fs::path& p : {at, fifo}) {
                int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        }
        EXPECT_EQ(colors.get(), 8);  // linux's, from the next directory
    }
}

// A generic or hardcopy entry names no terminal to show a screen on.
TEST(Terminfo, GenericAndHardcopyTypesAreNoTerminal) {
    Scratch s;
    EnvGuard env;
    const fs::path dir = s.install("db", "xterm", "fakegeneric");
    s.install("db", "xterm", "fakehardcopy");
    for (auto [name, flag] : {std::pair{"fakegeneric", term::ti::GN}, std::pair{"fakehardcopy", term::ti::HC}}) {
        fs::path file = dir / std::string(1, name[0]) / name;
        std::string bytes = read_bytes(file);
        bytes[12 + static_cast<unsigned char>(bytes[2]) + flag] = 1;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    env.set("TERMINFO", dir.c_str());
    term::TermCaps caps;
    EXPECT_TRUE(term::load_terminfo("xterm", caps));
    EXPECT_FALSE(term::load_terminfo("fakegeneric", caps));
    EXPECT_FALSE(term::load_terminfo("fakehardcopy", caps));
}

TEST(Terminfo, ParameterLanguage) {
    struct Case {
        const char* cap;
        std::vector<int> params;
        std::string want;
    } cases[] = {
        {"\x1B[%i%p1%d;%p2%dH", {4, 9}, "\x1B[5;10H"},
        {"\x1B[%p1%dC", {12}, "\x1B[12C"},
        // xterm-256color's setaf: three branches
        {"\x1B[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {1}, "\x1B[31m"},
        {"\x1B[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {9}, "\x1B[91m"},
        {"\x1B[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {200}, "\x1B[38;5;200m"},
        // linux's sgr-like nesting: conditions inside a then part
        {"%?%p1%t<%?%p2%ta%eb%;>%e-%;", {1, 0}, "<b>"},
        {"%?%p1%t<%?%p2%ta%eb%;>%e-%;", {1, 1}, "<a>"},
        {"%?%p1%t<%?%p2%ta%eb%;>%e-%;", {0, 1}, "-"},
        {"%?%p1%t1%;x", {0}, "x"},
        // vt52-like cursor address by characters, a NUL sent as 0200
        {"\x1BY%p1%' '%+%c%p2%' '%+%c", {3, 65}, "\x1BY#a"},
        {"%p1%c", {0}, "\200"},
        {"%p1%02d|%p2%3d|%p1%x|%p2%X|%p2%o|%p1%:-3d|", {5, 255}, "05|255|5|FF|377|5  |"},
        {"%p1%{3}%*%{2}%/%{4}%m%d", {7}, "2"},  // 7*3/2 = 10, mod 4
        {"%p1%p2%-d|%p1%p2%+%d", {9, 4}, "d|13"},  // without a colon "%-" and "%+" are operators
        {"%p1%:+d|%p1%#o|%p1% d", {8}, "+8|010| 8"},
        {"%p1%{0}%/%d%p1%{0}%m%d", {7}, "00"},  // division by zero gives 0
        {"%p1%PA%p2%Pz%gz%gA%-%d", {2, 10}, "8"},
        {"%p1%p2%&%d,%p1%p2%|%d,%p1%p2%^%d,%p1%!%d,%p1%~%d", {6, 3}, "2,7,5,0,-7"},
        {"%p1%p2%A%d%p1%p2%O%d%p1%p2%=%d%p1%p2%>%d", {0, 3}, "0100"},
        {"100%%", {}, "100%"},
        {"%d%d", {}, "00"},  // an empty stack gives 0
        {"%p1%d$<5>", {1}, "1$<5>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(term::terminfo_expand(c.cap, c.params.data(), static_cast<int>(c.params.size())), c.want);
    }
}

// Every parameterised string of the system's entries that the program
// uses, expanded by the reader's interpreter and by tput (ncurses' own).
TEST(Terminfo, ExpansionsMatchTput) {
    if (system("command -v tput >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tput";
    const std::pair<const char*, std::vector<int>> uses[] = {
        {"cup", {3, 17}}, {"hpa", {40}}, {"vpa", {20}}, {"cuf", {7}}, {"csr", {0, 24}}, {"indn", {3}},
        {"rin", {2}},     {"setaf", {0}}, {"setaf", {12}}, {"setaf", {100}}, {"setab", {4}}, {"setab", {7}},
    };
    for (const char* name : {"xterm-256color", "tmux-256color", "linux", "vt220", "rxvt-unicode-256color"}) {
        auto dir = system_dir_of(name);
        if (!dir) continue;
        term::TerminfoEntry e;
        ASSERT_TRUE(e.load(name));
        for (const auto& [cap, params] : uses) {
            int index = -1;
            for (auto [n, i] : STRINGS)
                if (std::string(n) == cap) index = i;
            const char* s = e.string(index);
            if (!s) continue;
            SCOPED_TRACE(std::string(name) + " " + cap);
            std::string cmd = "TERMINFO='" + *dir + "' tput -T '" + name + "' " + cap;
            for (int p : params) cmd += " " + std::to_string(p);
            FILE* p = popen(cmd.c_str(), "r");
            ASSERT_NE(p, nullptr);
            std::string want;
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) want.append(buf, n);
            pclose(p);
            // tput leaves the padding's delay out; the reader keeps it.
            std::string got = term::terminfo_expand(s, params.data(), static_cast<int>(params.size()));
            std::string got_plain;
            term::append_cap(got_plain, got.c_str());
            EXPECT_EQ(got_plain, want);
        }
    }
}

}  // namespace
