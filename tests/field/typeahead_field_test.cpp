// Typing ahead, pasting and Ctrl-C in both programs, in a pseudo-terminal:
// thousands of keys written to the terminal at once cost at most the
// fifteen keys the PC's keyboard buffer holds, and a Ctrl-C behind them is
// the program's next key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

// Far longer than the work of fifteen keys (each of the viewer's beeps takes
// 0.1 s), far shorter than the work of the whole paste.
constexpr int PASTE_KEYS = 5000;
constexpr int PROMPT_LIMIT_MS = 15000;

const std::string PASTE(PASTE_KEYS, 'x');
const std::string CTRL_C = "\x03";

std::unique_ptr<vt::Session> start(const fs::path& program, const fs::path& cwd) {
    vt::Options o;
    o.program = program.string();
    o.cwd = cwd.string();
    return std::make_unique<vt::Session>(o);
}

// A copy of the viewer in a scratch directory.
struct Viewer {
    TempDir dir{"typeahead_viewer"};
    fs::path exe = dir / "lumeda";
    Viewer() { fs::copy_file(LUMEDA_EXE, exe); }
};

// ---------------------------------------------------------- the paste ---

// A paste of thousands of keys the viewer does not know, then Ctrl-C: the
// viewer leaves at once with exit code 0, where the paste finds it.
TEST(TypeaheadViewer, CtrlCAfterAPasteOfThousandsOfKeysLeavesAtOnce) {
    const struct {
        const char* name;
        std::vector<vt::Key> before;  // where the paste finds the viewer
        const char* shows;            // on row 25 there
    } cases[] = {
        {"the page", {}, "Of File:"},
        {"the F1 prompt", {vt::Key::F1}, "F6:Dump Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Viewer v;
        const std::string exe_before = read_file(v.exe);
        auto s = start(v.exe, v.dir.path());
        ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
        for (vt::Key k : c.before) s->send_key(k);
        ASSERT_TRUE(s->wait_for_text(25, c.shows));
        s->send(PASTE + CTRL_C);
        ASSERT_TRUE(s->wait_exit(PROMPT_LIMIT_MS));
        EXPECT_TRUE(s->status().exited && s->status().code == 0) << s->status().describe();
        EXPECT_TRUE(s->terminal_restored());
        EXPECT_TRUE(read_file(v.exe) == exe_before) << "Ctrl-C stores nothing";
    }
}

// The same paste without Ctrl-C: the viewer beeps for the keys its keyboard
// buffer took, no more, and then answers the next key.
TEST(TypeaheadViewer, APasteCostsAtMostFifteenKeys) {
    Viewer v;
    auto s = start(v.exe, v.dir.path());
    ASSERT_TRUE(s->wait_for_text(25, "Top Of File"));
    s->send(PASTE);
    // Fifteen beeps of 0.1 s, then silence.
    ASSERT_TRUE(s->wait_quiet(500, PROMPT_LIMIT_MS)) << "still working through the paste";
    s->send_key(vt::Key::PgDn);
    ASSERT_TRUE(s->wait_for_text(25, "Mid Of File"));
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0) << s->status().describe();
}

// carvolt's name prompt: a name pasted at once gives its first fifteen
// characters, the keyboard buffer's worth; a Ctrl-C behind a paste of
// thousands of keys is the break, at once, with the keys before it that
// carvolt had not read given up.
TEST(TypeaheadCarvolt, APasteAtTheNamePromptGivesFifteenKeysAndCtrlCBreaksAtOnce) {
    const std::string PROMPT = "» Enter Menu Name (just Enter to abort): ";
    const std::string NAME = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";  // 40 keys
    const struct {
        const char* name;
        std::string pasted;
        bool ctrl_c;            // right behind the paste, else typed once it is quiet
        std::string exactly;    // the keys taken, when one read gets the whole paste
        size_t at_most;         // else: a paste this long may reach carvolt in
                                // more than one read, each filling the buffer anew
    } cases[] = {
        {"a name pasted", NAME, false, NAME.substr(0, 15), 15},
        {"thousands of keys, then Ctrl-C", PASTE, true, "", 2 * 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("typeahead_carvolt");
        for (const char* args : {"old SALES.EXE", "new ZK.EXE"})
            ASSERT_EQ(testfiles::run_mkmenu(dir.path(), args), 0) << args;
        const Listing before = listing(dir.path());
        auto s = start(CARVOLT_PATH, dir.path());
        ASSERT_TRUE(s->wait_for_text(25, "Press \"ENTER\" to continue"));
        s->enter();
        ASSERT_TRUE(s->wait_for_text(5, PROMPT.substr(0, PROMPT.size() - 1)));
        s->send_text("sal");
        ASSERT_TRUE(s->wait_for_text(5, PROMPT + "sal"));
        if (c.ctrl_c) {
            s->send(c.pasted + CTRL_C);
        } else {
            s->send(c.pasted);
            ASSERT_TRUE(s->wait_quiet(300, PROMPT_LIMIT_MS));
            s->ctrl_c();
        }
        ASSERT_TRUE(s->wait_exit(PROMPT_LIMIT_MS));
        EXPECT_TRUE(s->status().exited && s->status().code == 255) << s->status().describe();
        // What was typed stands on the normal screen after the break.
        std::string all = joined_screen(*s);
        size_t at = all.find(PROMPT + "sal");
        ASSERT_NE(at, std::string::npos) << s->screen_text();
        size_t typed = at + PROMPT.size() + 3, end = all.find("^C", typed);
        ASSERT_NE(end, std::string::npos) << s->screen_text();
        const std::string taken = all.substr(typed, end - typed);
        EXPECT_LE(taken.size(), c.at_most) << "keys taken from the paste: " << taken;
        EXPECT_EQ(taken, c.pasted.substr(0, taken.size())) << "the paste's first keys, in order";
        if (!c.exactly.empty()) {
            EXPECT_EQ(taken, c.exactly);
        }
        EXPECT_TRUE(listing(dir.path()) == before) << "the break changes nothing";
    }
}

}  // namespace
