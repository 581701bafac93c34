// lumeda on real directories: a copy of the built viewer in a scratch
// directory, under names that collide with its own text files, beside text
// files that are links or special files, with a damaged scan start, with
// extended attributes, a mode and a hole, among other users' files, run twice
// at once, and named with non-ASCII letters. Each case drives the viewer in
// a pseudo-terminal as a user does and then looks at the directories: which
// entries are there, their bytes and modes, and what the screen said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

// The record's tag, length byte first, in code page 437 (« 0xAE, » 0xAF),
// and where its CONFIGOFFSET field lies in it.
const std::string RECORD_TAG = "\x1E" "Lumeda \xAE\xAF V1.20 \xAE\xAF 11 Nov 1988";
constexpr size_t CONFIGOFFSET_AT = 22219;
const std::string CORRUPTED = "File corrupted: Re-load from distribution disk!";

// A document whose every line names it, so that a mix of two shows.
std::string named_document(const std::string& name) {
    std::string s = name + " title\r\n";
    for (int i = 1; i <= 46; ++i) s += name + " line " + std::to_string(i) + "\r\n";
    return s;
}

struct Scene {
    TempDir dir{"lumeda_field"};
    TempDir outside{"lumeda_field_outside"};
    fs::path exe;

    // Starts the viewer (the copy, unless told) in `cwd` (the directory,
    // unless told) and waits for its first page.
    std::unique_ptr<vt::Session> start(const fs::path& cwd = {}) const {
        vt::Options o;
        o.program = exe.string();
        o.cwd = (cwd.empty() ? dir.path() : cwd).string();
        auto s = std::make_unique<vt::Session>(o);
        EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
        return s;
    }
};

// The title a fresh start of the executable shows.
std::string title_of_a_new_run(const Scene& sc) {
    auto s = sc.start(sc.outside.path());
    EXPECT_TRUE(s->wait_quiet(100));
    std::string title = s->row_text(1);
    s->esc();
    EXPECT_TRUE(s->wait_exit());
    return title;
}

void open_prompt(vt::Session& s) {
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F6:Dump Text"));
}

void leave(vt::Session& s, int code) {
    s.esc();
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.status().exited && s.status().code == code) << s.status().describe();
}

// What the user does in a case, and what the viewer must answer.
enum class Action {
    DumpRefused,      // F1 F6: "Unable to open" at once; a key, Esc: exit 0
    LoadRefused,      // F1 F9: "File Not Found" at once; Enter, Esc: exit 0
    UpdateCorrupted,  // F1 F9 loads LUMEDA.TXT, Esc: "File corrupted", exit 7
    Update,           // F1 F9 loads LUMEDA.TXT, Esc: exit 0; the next run shows it
    Dump,             // F1 shows the prompt for the case's text name; F6 writes it
};

struct Case {
    const char* name;
    std::string exe_name = "lumeda";
    std::function<void(Scene&)> setup;
    Action action;
    std::string text_name = "LUMEDA.TXT";  // the name in the prompt; created by Dump
    std::function<void(Scene&)> check = nullptr;  // the case's own checks, at the end
};

const std::string LOADED_TITLE = "Loaded in the field";

bool loads(Action a) { return a == Action::UpdateCorrupted || a == Action::Update; }

void drive(const Case& c, Scene& sc, const Listing& before) {
    auto s = sc.start();
    // Nothing is touched at start-up.
    for (const auto& [n, e] : before)
        EXPECT_TRUE(entry(sc.dir / n) == e) << n << " changed at start-up";
    open_prompt(*s);
    switch (c.action) {
    case Action::DumpRefused:
        s->send_key(vt::Key::F6);
        ASSERT_TRUE(s->wait_for_text(25, "Unable to open", 3000));
        s->enter();
        ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
        leave(*s, 0);
        break;
    case Action::LoadRefused:
        s->send_key(vt::Key::F9);
        ASSERT_TRUE(s->wait_for_text(25, "File Not Found", 3000));
        s->enter();
        ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
        leave(*s, 0);
        break;
    case Action::UpdateCorrupted:
        s->send_key(vt::Key::F9);
        ASSERT_TRUE(s->wait_for_text(1, LOADED_TITLE));
        leave(*s, 7);
        EXPECT_NE(joined_screen(*s).find(CORRUPTED), std::string::npos) << s->screen_text();
        break;
    case Action::Update:
        s->send_key(vt::Key::F9);
        ASSERT_TRUE(s->wait_for_text(1, LOADED_TITLE));
        leave(*s, 0);
        EXPECT_EQ(title_of_a_new_run(sc), LOADED_TITLE + " title") << "the update was stored";
        break;
    case Action::Dump:
        EXPECT_EQ(s->row_text(25).rfind(" " + c.text_name + ": F6:Dump Text, F9:Load Text (79 X 276)", 0), 0u)
            << s->row_text(25);
        s->send_key(vt::Key::F6);
        ASSERT_TRUE(s->wait_until([&] { return exists_entry(sc.dir / c.text_name); }, c.text_name));
        ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
        leave(*s, 0);
        break;
    }
}

// Cases show by their names in test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LumedaField : public ::testing::TestWithParam<Case> {};

TEST_P(LumedaField, Run) {
    const Case& c = GetParam();
    Scene sc;
    sc.exe = sc.dir / c.exe_name;
    fs::copy_file(LUMEDA_EXE, sc.exe);
    c.setup(sc);
    if (loads(c.action)) write_file(sc.dir / "LUMEDA.TXT", named_document(LOADED_TITLE));
    const Listing before = listing(sc.dir.path()), outside_before = listing(sc.outside.path());
    const Entry exe_before = entry(sc.exe);

    drive(c, sc, before);
    if (HasFatalFailure()) return;

    EXPECT_TRUE(listing(sc.outside.path()) == outside_before) << "a file outside the directory changed";
    Listing after = listing(sc.dir.path());
    EXPECT_TRUE(names_are_utf8(after));
    // The directory holds what it held (no temporary file left, nothing
    // created through a link), the dumped text besides; only an update
    // changes the executable.
    Listing want = before;
    if (c.action == Action::Dump) {
        want[c.text_name] = after.count(c.text_name) ? after.at(c.text_name) : Entry{};
        EXPECT_GT(want[c.text_name].size, 0) << "the dump";
    }
    bool updates = c.action == Action::Update;
    EXPECT_EQ(names(after), names(want));
    for (const auto& [n, e] : want) {
        if (after.count(n) && !(updates && fs::path(n) == c.exe_name)) {
            EXPECT_TRUE(after.at(n) == e) << n << " changed";
        }
    }
    EXPECT_TRUE(S_ISREG(entry(sc.exe).mode)) << "the executable keeps its name";
    if (!updates) {
        EXPECT_TRUE(entry(sc.exe) == exe_before) << "the executable keeps its bytes";
    }
    if (c.check) c.check(sc);
}

// Stamps `value` into the copy's CONFIGOFFSET, found by the record's tag.
void stamp_configoffset(const Scene& sc, int32_t value) {
    std::string bytes = read_file(sc.exe);
    size_t at = bytes.find(RECORD_TAG);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(RECORD_TAG, at + 1), std::string::npos) << "one record";
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + CONFIGOFFSET_AT + i] = static_cast<char>(u >> (8 * i));
    write_file(sc.exe, bytes);
}

void chown_nobody(const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0) << p; }

const std::string XATTR = "user.note", XATTR_VALUE = "kept through updates";
constexpr off_t HOLE = off_t{8} << 20;

const Case kCases[] = {
    {"ExecutableNamedLikeItsText", "notes.txt", [](Scene&) {}, Action::DumpRefused},
    {"ExecutableNamedLikeItsBackup", "NOTES.BAK", [](Scene&) {}, Action::DumpRefused},
    {"TextIsADanglingSymlink", "lumeda",
     [](Scene& sc) { fs::create_symlink(sc.outside / "target.txt", sc.dir / "LUMEDA.TXT"); },
     Action::DumpRefused, "LUMEDA.TXT",
     [](Scene& sc) { EXPECT_FALSE(exists_entry(sc.outside / "target.txt")); }},
    {"TextIsAFifo", "lumeda", [](Scene& sc) { ASSERT_EQ(::mkfifo((sc.dir / "LUMEDA.TXT").c_str(), 0644), 0); },
     Action::LoadRefused},
    {"TextIsASymlinkToDevZero", "lumeda", [](Scene& sc) { fs::create_symlink("/dev/zero", sc.dir / "LUMEDA.TXT"); },
     Action::LoadRefused},
    {"NegativeConfigOffset", "lumeda", [](Scene& sc) { stamp_configoffset(sc, -100); }, Action::UpdateCorrupted},
    {"HugeConfigOffset", "lumeda", [](Scene& sc) { stamp_configoffset(sc, 0x7FFFFFF0); }, Action::UpdateCorrupted},
    {"UpdateKeepsXattrModeAndHole", "lumeda",
     [](Scene& sc) {
         ASSERT_EQ(::setxattr(sc.exe.c_str(), XATTR.c_str(), XATTR_VALUE.data(), XATTR_VALUE.size(), 0), 0);
         ASSERT_EQ(::chmod(sc.exe.c_str(), 0750), 0);
         ASSERT_EQ(::truncate(sc.exe.c_str(), static_cast<off_t>(fs::file_size(sc.exe)) + HOLE), 0);
     },
     Action::Update, "LUMEDA.TXT",
     [](Scene& sc) {
         char value[64] = {};
         ssize_t n = ::getxattr(sc.exe.c_str(), XATTR.c_str(), value, sizeof value);
         EXPECT_EQ(n > 0 ? std::string(value, static_cast<size_t>(n)) : "(none)", XATTR_VALUE);
         struct stat st;
         ASSERT_EQ(::stat(sc.exe.c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0750u);
         off_t built = static_cast<off_t>(fs::file_size(LUMEDA_EXE));
         EXPECT_EQ(st.st_size, built + HOLE);
         EXPECT_LT(st.st_blocks * 512, built + (off_t{1} << 20)) << "the hole was filled";
     }},
    {"OtherUsersFilesAtTheTempNames", "lumeda",
     [](Scene& sc) {
         for (const char* n : {".lumeda.new", ".lumeda.new.Xq3v9z"}) {
             write_file(sc.dir / n, "another user's file\n");
             chown_nobody(sc.dir / n);
         }
     },
     Action::Update},
    {"StaleSymlinksAtTheTempNames", "lumeda",
     [](Scene& sc) {
         write_file(sc.outside / "elsewhere.txt", "a file in another directory\n");
         fs::create_symlink(sc.outside / "elsewhere.txt", sc.dir / ".lumeda.new");
         fs::create_symlink(sc.outside / "gone", sc.dir / ".lumeda.new.Xq3v9z");
     },
     Action::Update},
    {"NonAsciiExecutableName", "b\u00fccher", [](Scene&) {}, Action::Dump, "B\u00fcCHER.TXT"},
    {"NonAsciiExecutableNameCutToEightCharacters", "b\u00fccher\u00fcbersicht", [](Scene&) {}, Action::Dump,
     "B\u00fcCHER\u00fcB.TXT"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LumedaField, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Two runs of one executable at once, each loading its own text, leave one
// after the other: the executable then holds one of the two texts whole,
// still works, and no temporary file is left.
TEST(LumedaFieldTwoRuns, OneTextWholeAndNoTemporaryFiles) {
    Scene sc;
    sc.exe = sc.dir / "lumeda";
    fs::copy_file(LUMEDA_EXE, sc.exe);
    const std::string names_[] = {"Alpha", "Beta"};
    std::unique_ptr<vt::Session> runs[2];
    for (int i = 0; i < 2; ++i) {
        fs::path work = sc.outside / names_[i];
        fs::create_directory(work);
        write_file(work / "LUMEDA.TXT", named_document(names_[i]));
        runs[i] = sc.start(work);
        open_prompt(*runs[i]);
        runs[i]->send_key(vt::Key::F9);
        ASSERT_TRUE(runs[i]->wait_for_text(1, names_[i] + " title"));
    }
    runs[0]->esc();
    ASSERT_TRUE(runs[0]->wait_exit());
    EXPECT_TRUE(runs[0]->status().exited && runs[0]->status().code == 0) << runs[0]->status().describe();
    struct stat first;
    ASSERT_EQ(::stat(sc.exe.c_str(), &first), 0);
    runs[1]->esc();
    ASSERT_TRUE(runs[1]->wait_exit());
    EXPECT_TRUE(runs[1]->status().exited) << runs[1]->status().describe();

    EXPECT_EQ(names(listing(sc.dir.path())), "lumeda") << "no temporary file left";
    auto s = sc.start(sc.outside.path());
    ASSERT_TRUE(s->wait_quiet(100));
    std::string title = s->row_text(1);
    std::string shown = title == "Alpha title" ? "Alpha" : title == "Beta title" ? "Beta" : "";
    ASSERT_FALSE(shown.empty()) << "title row: " << title;
    // The second run's text gets there only as a new file, never written
    // into the file the first run left.
    struct stat last;
    ASSERT_EQ(::stat(sc.exe.c_str(), &last), 0);
    if (shown == "Beta") {
        EXPECT_NE(last.st_ino, first.st_ino) << "the second run wrote into the first run's file in place";
    }
    auto whole = [&](int first) {
        for (int r = 2; r <= 24; ++r)
            if (s->row_text(r) != shown + " line " + std::to_string(first + r - 2)) return false;
        return true;
    };
    EXPECT_TRUE(s->wait_until([&] { return whole(1); }, "the first page of " + shown));
    s->send_key(vt::Key::End);
    EXPECT_TRUE(s->wait_until([&] { return whole(24); }, "the last page of " + shown));
    leave(*s, 0);
    EXPECT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check '" + sc.exe.string() + "' >/dev/null"), 0);
}

}  // namespace
