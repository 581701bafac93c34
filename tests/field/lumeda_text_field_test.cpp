// lumeda's scripted import and text export with the text files of the
// system: a note written by the shell (UTF-8, LF line ends) imported and
// then looked at in the viewer on a UTF-8 terminal; the text export read by
// grep, head and diff; a dump made with F6 in the viewer imported back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A viewer copy in a scratch directory, run by the shell there.
struct TextScene {
    TempDir dir{"lumeda_text_field"};
    TextScene() { fs::copy_file(LUMEDA_EXE, dir / "lumeda"); }
    // Runs a shell command in the directory, in the locale given.
    int shell(const std::string& locale, const std::string& command) const {
        return run_shell("cd '" + dir.path().string() + "' && export LC_ALL=" + locale + " && " + command);
    }
    std::unique_ptr<vt::Session> start() const {
        vt::Options o;
        o.program = (dir / "lumeda").string();
        o.cwd = dir.path().string();
        auto s = std::make_unique<vt::Session>(o);
        EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
        return s;
    }
};

const std::string NOTES_LINES[] = {u8s(u8"Café notes"), u8s(u8"naïve ½ ░▒▓ ╔═╗"), "line 3"};

// Writes the notes with the shell's printf, as a user's script would.
void write_notes(const TextScene& sc) {
    std::string text;
    for (const std::string& l : NOTES_LINES) text += l + "\\n";
    ASSERT_EQ(sc.shell("C.UTF-8", "printf '" + text + "' >notes.txt"), 0);
}

TEST(LumedaTextField, ANoteWrittenOnLinuxShowsAsWrittenInTheViewer) {
    TextScene sc;
    write_notes(sc);
    ASSERT_EQ(sc.shell("C.UTF-8", "./lumeda --import notes.txt 2>err.txt"), 0);
    EXPECT_EQ(read_file(sc.dir / "err.txt"), "");
    auto s = sc.start();
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(s->row_text(r), NOTES_LINES[r - 1]) << "row " << r;
    EXPECT_EQ(s->row_text(4), "");
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_TRUE(s->status().exited && s->status().code == 0) << s->status().describe();
}

TEST(LumedaTextField, TheTextExportIsReadByGrepHeadAndDiff) {
    TextScene sc;
    write_notes(sc);
    ASSERT_EQ(sc.shell("C.UTF-8", "./lumeda --import notes.txt"), 0);
    ASSERT_EQ(sc.shell("C.UTF-8", "./lumeda --export out.txt --text"), 0);
    EXPECT_EQ(sc.shell("C.UTF-8", "grep -qx 'naïve ½ ░▒▓ ╔═╗' out.txt"), 0);
    EXPECT_EQ(sc.shell("C.UTF-8", "head -n 3 out.txt | diff - notes.txt >/dev/null"), 0);
    EXPECT_EQ(sc.shell("C.UTF-8", "test \"$(wc -l <out.txt)\" -eq 24"), 0) << "the title and one page";
    // In the C locale the glyphs it lacks come as the screen's stand-ins.
    EXPECT_EQ(sc.shell("C", "./lumeda --export - --text | grep -qx 'naive % ::# +-+'"), 0);
}

TEST(LumedaTextField, ADumpMadeWithF6ImportsUnchangedInAUtf8Locale) {
    TextScene sc;
    {
        auto s = sc.start();
        s->send_key(vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, "F6:Dump Text"));
        s->send_key(vt::Key::F6);
        ASSERT_TRUE(s->wait_until([&] { return exists_entry(sc.dir / "LUMEDA.TXT"); }, "LUMEDA.TXT"));
        s->esc();
        ASSERT_TRUE(s->wait_exit());
    }
    write_notes(sc);
    ASSERT_EQ(sc.shell("C.UTF-8", "cp lumeda other && ./lumeda --exe other --import notes.txt"), 0);
    ASSERT_EQ(sc.shell("C.UTF-8", "./lumeda --exe other --import LUMEDA.TXT 2>err.txt"), 0);
    EXPECT_EQ(read_file(sc.dir / "err.txt"), "");
    ASSERT_EQ(sc.shell("C.UTF-8", "./lumeda --exe other --export back.txt"), 0);
    EXPECT_TRUE(read_file(sc.dir / "back.txt") == read_file(sc.dir / "LUMEDA.TXT")) << "the dump read back differs";
}

}  // namespace
