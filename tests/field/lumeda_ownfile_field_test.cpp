// lumeda's own file on real directories: a viewer named through symbolic
// links (--exe), a viewer started in a directory deeper than a path reaches,
// and a viewer with a second hard-link name. Each case runs the built viewer
// as a script or a user does and then looks at the files: which entries are
// there, which file each name is, its bytes, and what a program that held
// the old file open reads.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "plain_run.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

// A document whose every line names it.
std::string named_document(const std::string& name) {
    std::string s = name + " title\r\n";
    for (int i = 1; i <= 30; ++i) s += name + " line " + std::to_string(i) + "\r\n";
    return s;
}

// What the viewer `exe` holds, as its export shows it.
std::string document_of(const fs::path& exe) {
    plainrun::Result r = plainrun::run({LUMEDA_EXE, "--exe", exe.string(), "--export", "-"}, "");
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

bool begins_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// ---------------------------------------------------------------------------
// --exe through symbolic links
// ---------------------------------------------------------------------------

struct LinkScene {
    TempDir work{"lumeda_link"};
    TempDir other{"lumeda_link_other"};
    fs::path viewer;  // the viewer's file the links lead to
};

struct LinkCase {
    const char* name;
    // Places the viewer (sets sc.viewer) and its links; returns the name
    // given to --exe, relative to the working directory.
    std::function<std::string(LinkScene&)> setup;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

void place_viewer(LinkScene& sc, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(LUMEDA_EXE, at);
    sc.viewer = at;
}

const LinkCase kLinkCases[] = {
    {"ALinkBesideIt",
     [](LinkScene& sc) {
         place_viewer(sc, sc.work / "viewer");
         fs::create_symlink("viewer", sc.work / "notes");
         return std::string("notes");
     }},
    {"AChainOfLinks",
     [](LinkScene& sc) {
         place_viewer(sc, sc.work / "viewer");
         fs::create_symlink("second", sc.work / "notes");
         fs::create_symlink("viewer", sc.work / "second");
         return std::string("notes");
     }},
    {"ALinkToAViewerInAnotherDirectory",
     [](LinkScene& sc) {
         place_viewer(sc, sc.other / "viewer");
         fs::create_symlink(sc.viewer, sc.work / "notes");
         return std::string("notes");
     }},
    // Each link's target is read from the directory the link stands in.
    {"RelativeLinksThroughASubdirectory",
     [](LinkScene& sc) {
         place_viewer(sc, sc.work / "bin" / "viewer");
         fs::create_symlink("viewer", sc.work / "bin" / "current");
         fs::create_symlink("bin/current", sc.work / "notes");
         return std::string("notes");
     }},
};

class LumedaFieldLinkedExe : public ::testing::TestWithParam<LinkCase> {};

// The import stores the text in the file the link leads to as every update
// stores it: a new file renamed over the old one, never a write into it. A
// program that held the old file keeps reading the old bytes, the links stay
// as they were, and no other entry appears on either side.
TEST_P(LumedaFieldLinkedExe, ImportWritesANewCopyOfTheFileTheLinkLeadsTo) {
    const LinkCase& c = GetParam();
    LinkScene sc;
    const std::string exe = c.setup(sc);
    write_file(sc.work / "in.txt", named_document("Linked"));
    const Listing work_before = listing(sc.work.path()), other_before = listing(sc.other.path());
    const std::string old_bytes = read_file(sc.viewer);
    struct stat before;
    ASSERT_EQ(::stat(sc.viewer.c_str(), &before), 0);
    int held = ::open(sc.viewer.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    plainrun::Result r = plainrun::run({LUMEDA_EXE, "--exe", exe, "--import", "in.txt"}, sc.work.path().string());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");

    std::string seen(old_bytes.size() + 1, '\0');
    ssize_t n = ::pread(held, seen.data(), seen.size(), 0);
    ::close(held);
    EXPECT_TRUE(n == static_cast<ssize_t>(old_bytes.size()) && seen.compare(0, old_bytes.size(), old_bytes) == 0)
        << "the file that was open changed: it was written in place";
    struct stat after;
    ASSERT_EQ(::lstat(sc.viewer.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_NE(after.st_ino, before.st_ino) << "no new file took the viewer's name";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_TRUE(begins_with(document_of(sc.viewer), named_document("Linked"))) << "the text was stored";

    for (const auto& [side, was] : {std::pair{&sc.work, work_before}, std::pair{&sc.other, other_before}}) {
        const Listing now = listing(side->path());
        EXPECT_EQ(names(now), names(was)) << "entries left or lost in " << side->path();
        for (const auto& [name, e] : was) {
            if (side->path() / name != sc.viewer && now.count(name)) {
                EXPECT_TRUE(now.at(name) == e) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LumedaFieldLinkedExe, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// A directory deeper than a path reaches
// ---------------------------------------------------------------------------

// Removes everything in the directory `dir`, reached by descriptors alone.
void remove_contents(int dir) {
    int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
    if (!d) return;
    std::vector<std::pair<std::string, bool>> entries;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") entries.emplace_back(name, e->d_type == DT_DIR);
    }
    ::closedir(d);
    for (const auto& [name, is_dir] : entries) {
        if (is_dir) {
            int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                remove_contents(sub);
                ::close(sub);
            }
        }
        ::unlinkat(dir, name.c_str(), is_dir ? AT_REMOVEDIR : 0);
    }
}

// The test works in a directory of 20 levels of 240 letters each (4,820
// bytes of path, more than PATH_MAX), made one level at a time from a
// descriptor; the viewer is a copy in it, started by the relative name
// ./lumeda, as from a shell that went down there step by step.
class LumedaFieldDeepDirectory : public ::testing::Test {
protected:
    TempDir top{"lumeda_deep"};
    int back = -1;  // the test's own working directory

    void SetUp() override {
        back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back, 0);
        int fd = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string level(240, 'd');
        for (int i = 0; i < 20 && fd >= 0; ++i) {
            ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
            int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchdir(fd), 0);
        ::close(fd);
        char cwd[PATH_MAX];
        errno = 0;
        ASSERT_EQ(::getcwd(cwd, sizeof cwd), nullptr) << "the directory is not deeper than a path reaches";
        write_file("lumeda", read_file(LUMEDA_EXE));
        ASSERT_EQ(::chmod("lumeda", 0755), 0);
    }
    void TearDown() override {
        if (back < 0) return;
        EXPECT_EQ(::fchdir(back), 0);
        ::close(back);
        int fd = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            remove_contents(fd);
            ::close(fd);
        }
    }

    // The names in the working directory, sorted.
    static std::string here() {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(".")) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        std::string s;
        for (const auto& name : n) s += (s.empty() ? "" : " ") + name;
        return s;
    }
    static std::unique_ptr<vt::Session> start() {
        vt::Options o;
        o.program = "./lumeda";  // in the working directory, which it inherits
        auto s = std::make_unique<vt::Session>(o);
        EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
        return s;
    }
};

// Standard error without the sanitizer runtime's own notes (in a sanitizer
// build it warns that it cannot read a path this deep for its reports).
std::string program_messages(const std::string& err) {
    std::string kept, line;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        line = err.substr(at, end - at);
        if (!(line.starts_with("==") && line.find("==WARNING: ") != std::string::npos)) kept += line;
        at = end;
    }
    return kept;
}

TEST_F(LumedaFieldDeepDirectory, ImportAndExportFromTheCommandLine) {
    write_file("in.txt", named_document("Deep"));
    plainrun::Result r = plainrun::run({"./lumeda", "--import", "in.txt"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(program_messages(r.err), "");
    r = plainrun::run({"./lumeda", "--export", "out.txt"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(program_messages(r.err), "");
    EXPECT_TRUE(begins_with(read_file("out.txt"), named_document("Deep")));
    r = plainrun::run({"./lumeda", "--export", "-"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(begins_with(r.out, named_document("Deep")));
    EXPECT_EQ(here(), "in.txt lumeda out.txt");
}

TEST_F(LumedaFieldDeepDirectory, F6DumpsToTheTextFileOfItsOwnName) {
    auto s = start();
    s->send_key(vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, "F6:Dump Text"));
    EXPECT_TRUE(begins_with(s->row_text(25), " LUMEDA.TXT: F6:Dump Text")) << s->row_text(25);
    s->send_key(vt::Key::F6);
    ASSERT_TRUE(s->wait_until([] { return exists_entry("LUMEDA.TXT"); }, "LUMEDA.TXT"));
    ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_TRUE(s->status().exited && s->status().code == 0) << s->status().describe();
    EXPECT_EQ(here(), "LUMEDA.TXT lumeda");
    EXPECT_TRUE(begins_with(read_file("LUMEDA.TXT"), "The Quilmarn System"));
}

// The text is put under the name the prompt shows, so that the update on
// leaving is tried whatever name the dump takes.
TEST_F(LumedaFieldDeepDirectory, EscStoresTheLoadedText) {
    auto s = start();
    s->send_key(vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, "F6:Dump Text"));
    const std::string prompt = s->row_text(25);
    const std::string text_name = prompt.substr(1, prompt.find(':') - 1);
    write_file(text_name, named_document("Deep"));
    s->send_key(vt::Key::F9);
    ASSERT_TRUE(s->wait_for_text(1, "Deep title"));
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_TRUE(s->status().exited && s->status().code == 0) << s->status().describe() << "\n" << s->screen_text();
    EXPECT_EQ(here(), text_name + " lumeda") << "no copy left behind";
    plainrun::Result r = plainrun::run({"./lumeda", "--export", "-"}, "");
    EXPECT_TRUE(begins_with(r.out, named_document("Deep"))) << "the text was stored";
}

// ---------------------------------------------------------------------------
// Hard links
// ---------------------------------------------------------------------------

// An update puts a new file in the place of the one name it works on; a
// second name of the old file keeps that file, whole, with its old text.
TEST(LumedaFieldHardLinks, AnUpdateReplacesOnlyTheNameItWorksOn) {
    TempDir dir{"lumeda_hardlink"};
    fs::copy_file(LUMEDA_EXE, dir / "lumeda");
    ASSERT_EQ(::link((dir / "lumeda").c_str(), (dir / "notes").c_str()), 0);
    const std::string shipped = document_of(dir / "notes");
    write_file(dir / "in.txt", named_document("Linked"));
    struct stat before;
    ASSERT_EQ(::stat((dir / "notes").c_str(), &before), 0);

    plainrun::Result r = plainrun::run({(dir / "lumeda").string(), "--import", "in.txt"}, dir.path().string());
    EXPECT_EQ(r.code, 0) << r.err;

    EXPECT_TRUE(begins_with(document_of(dir / "lumeda"), named_document("Linked")));
    EXPECT_EQ(document_of(dir / "notes"), shipped);
    EXPECT_TRUE(read_file(dir / "notes") == read_file(LUMEDA_EXE)) << "the other name's file changed";
    struct stat notes, lumeda;
    ASSERT_EQ(::stat((dir / "notes").c_str(), &notes), 0);
    ASSERT_EQ(::stat((dir / "lumeda").c_str(), &lumeda), 0);
    EXPECT_EQ(notes.st_ino, before.st_ino);
    EXPECT_EQ(notes.st_nlink, 1u);
    EXPECT_EQ(lumeda.st_nlink, 1u);
}

}  // namespace
