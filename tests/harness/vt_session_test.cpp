// The harness checked against plain shell commands whose output is known.
#include "vt_session.h"

#include "pty_process.h"

#include <signal.h>

#include <string>

namespace {

// The script travels as one argument, so only the shell interprets it; the options not set here
// keep their defaults, a UTF-8 terminal of 25 rows and 80 columns.
vt::Options shell(const std::string& script) {
    vt::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    return o;
}

// What a program writes and what the emulator then holds in cell (1, 1).
struct SgrCase {
    // The parameters alone; the test puts ESC [ before them and m after.
    const char* sgr;
    int pc_fg;            // plain reading
    int pc_fg_bold_bright;  // reading for an 8-colour terminal
    int pc_bg;
    bool bold, underline, blink, reverse;
};

TEST(VtSession, LightDefaultColoursAndErasesWithoutBackColourErase) {
    // Red erases of each kind, then text after a reset.
    const char* script =
        "printf '\\033[41m\\033[5;6r\\033[6;1H\\n\\033[r"
        "\\033[2;1H\\033[K\\033[3;5H\\033[1K\\033[4;1H\\033[2X\\033[0m\\033[8;1Hok'";
    // The same script runs in both modes, so the expected background is all that differs.
    for (bool bce : {true, false}) {
        SCOPED_TRACE(bce ? "back colour erase" : "erases in the default background");
        vt::Options o = shell(script);
        o.default_fg = vt::LIGHT_FG;
        o.default_bg = vt::LIGHT_BG;
        o.back_color_erase = bce;
        vt::Session s(o);
        ASSERT_TRUE(s.wait_exit());
        ASSERT_TRUE(s.wait_for_text(0, "ok"));
        int want = bce ? 1 : -1;  // ANSI red, or the default
        EXPECT_EQ(s.cell(40, 2).bg_index, want) << "el";
        // The cursor stood in column 5, and 1K erases from the row's start up to it, so column 3
        // is covered.
        EXPECT_EQ(s.cell(3, 3).bg_index, want) << "el1";
        // Column 2 is the last of the two cells that 2X erases from column 1.
        EXPECT_EQ(s.cell(2, 4).bg_index, want) << "ech";
        // The region is rows 5 to 6 and the line feed came on row 6, its bottom, so the region
        // scrolled and row 6 was filled anew.
        EXPECT_EQ(s.cell(10, 6).bg_index, want) << "the row a line feed scrolled in";
        EXPECT_EQ(s.cell(10, 7).bg_index, -1) << "outside the region";
        // Copied into variables because the macros take an address, which the temporary Cell
        // cannot give.
        VTermColor fg = s.cell(1, 8).fg, bg = s.cell(1, 8).bg;
        // Text written after the reset must still be marked as default, not just have the light
        // theme's RGB values.
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg) && VTERM_COLOR_IS_DEFAULT_BG(&bg));
    }
}

TEST(VtSession, ColoursAndAttributesReadBackInPcOrder) {
    // The numbers trace the conversion: SGR 94 is ANSI 12, which is PC 9; SGR 1;34 is ANSI 4, PC
    // 1, and 9 only where bold counts as bright.
    const SgrCase cases[] = {
        {"", 7, 7, 0, false, false, false, false},
        {"31", 4, 4, 0, false, false, false, false},    // red
        {"34", 1, 1, 0, false, false, false, false},    // blue
        {"33", 6, 6, 0, false, false, false, false},    // brown
        {"36", 3, 3, 0, false, false, false, false},    // cyan
        {"94", 9, 9, 0, false, false, false, false},    // bright blue
        {"93", 14, 14, 0, false, false, false, false},  // yellow
        {"1;34", 1, 9, 0, true, false, false, false},   // bold blue
        {"1", 7, 15, 0, true, false, false, false},     // bold on the default colour
        {"37;44", 7, 7, 1, false, false, false, false},
        {"30;46", 0, 0, 3, false, false, false, false},
        {"38;5;3;48;5;4", 6, 6, 1, false, false, false, false},
        {"38;5;200", -1, -1, 0, false, false, false, false},  // outside the 16
        {"4", 7, 7, 0, false, true, false, false},
        {"5;35", 5, 5, 0, false, false, true, false},
        {"7", 7, 7, 0, false, false, false, true},
    };
    for (const SgrCase& c : cases) {
        SCOPED_TRACE(std::string("SGR ") + c.sgr);
        // X carries the attributes and Y follows a reset, so one run shows both that they apply
        // and that they end.
        vt::Session s(shell(std::string("printf '\\033[") + c.sgr + "mX\\033[0mY'"));
        ASSERT_TRUE(s.wait_exit());
        ASSERT_TRUE(s.wait_for_text(1, "XY"));
        vt::Cell x = s.cell(1, 1);
        EXPECT_EQ(x.utf8, "X");
        EXPECT_EQ(vt::pc_foreground(x), c.pc_fg);
        // Without bold the two readings must agree; they differ in the table only for bold on a
        // dark or default colour.
        EXPECT_EQ(vt::pc_foreground(x, true), c.pc_fg_bold_bright);
        EXPECT_EQ(vt::pc_background(x), c.pc_bg);
        EXPECT_EQ(x.bold, c.bold);
        EXPECT_EQ(x.underline, c.underline);
        EXPECT_EQ(x.blink, c.blink);
        EXPECT_EQ(x.reverse, c.reverse);
        vt::Cell y = s.cell(2, 1);  // after the reset: default colours
        EXPECT_EQ(vt::pc_foreground(y), 7);
        EXPECT_EQ(vt::pc_background(y), 0);
        EXPECT_FALSE(y.bold || y.underline || y.blink || y.reverse);
    }
}

TEST(VtSession, RedHelloAndItsBytes) {
    vt::Session s(shell("printf '\\033[31mhello'"));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.row_text(1), "hello");
    for (int col = 1; col <= 5; ++col) EXPECT_EQ(vt::pc_foreground(s.cell(col, 1)), 4);
    EXPECT_EQ(s.raw_output(), "\x1b[31mhello");
    // Five bytes of escape sequence and five letters.
    EXPECT_EQ(s.bytes_total(), 10u);
    // The cursor rests after the fifth letter, and without a line feed it stays on row 1.
    EXPECT_EQ(s.cursor_col(), 6);
    EXPECT_EQ(s.cursor_row(), 1);
}

TEST(VtSession, GlyphsMapBackToCodePage437) {
    // ╔ ☺ ▼ ⌂ · and a blank, a plain letter, and a glyph outside the code page.
    vt::Session s(shell("printf '\\342\\225\\224\\342\\230\\272\\342\\226\\274"
                        "\\342\\214\\202\\302\\267 A\\342\\202\\254'"));
    ASSERT_TRUE(s.wait_exit());
    // One entry per column. The blank must read as 0x20, not as 0x00, which looks the same, and
    // the euro sign has no byte.
    const int expected[] = {0xC9, 0x01, 0x1F, 0x7F, 0xFA, 0x20, 'A', -1};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(s.cell(i + 1, 1).cp437, expected[i]);
    }
    EXPECT_EQ(s.cell(1, 1).utf8, "\xE2\x95\x94");
    // An erased cell holds no character, yet has to read as a blank.
    EXPECT_EQ(s.cell(40, 10).cp437, 0x20);  // never written
}

TEST(VtSession, KeysArriveAsXtermSendsThem) {
    struct {
        vt::Key key;
        const char* hex;
    } cases[] = {
        {vt::Key::F1, "1b 4f 50"},      {vt::Key::F4, "1b 4f 53"},
        {vt::Key::F5, "1b 5b 31 35 7e"}, {vt::Key::F12, "1b 5b 32 34 7e"},
        {vt::Key::Up, "1b 5b 41"},      {vt::Key::Home, "1b 5b 48"},
        {vt::Key::End, "1b 5b 46"},     {vt::Key::PgDn, "1b 5b 36 7e"},
        {vt::Key::Del, "1b 5b 33 7e"},  {vt::Key::CtrlC, "03"},
        {vt::Key::Enter, "0d"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hex);
        std::string want = c.hex;
        // Two digits a byte with a space between: "1b 4f 50" has 8 characters, and (8 + 1) / 3 is
        // 3 bytes.
        int count = static_cast<int>((want.size() + 1) / 3);
        // Raw mode lets Enter arrive as 0d and Ctrl-C as 03 instead of being translated or turned
        // into a signal. dd stops after the expected count, which ends the script.
        vt::Session s(shell("stty raw -echo; echo ready; dd bs=1 count=" + std::to_string(count) +
                            " 2>/dev/null | od -An -tx1"));
        // "ready" is printed after stty, so a key sent now cannot arrive before raw mode is on.
        ASSERT_TRUE(s.wait_for_text(1, "ready"));
        s.send_key(c.key);
        ASSERT_TRUE(s.wait_exit());
        // Searched for rather than compared: in raw mode a line feed does not return to column 1,
        // so od's line starts further right.
        EXPECT_NE(s.row_text(2).find(want), std::string::npos) << s.screen_text();
    }
}

TEST(VtSession, ExitStatusAndSignals) {
    {
        vt::Session s(shell("exit 3"));
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited);
        EXPECT_EQ(s.status().code, 3);
    }
    {
        // exec puts sleep in the shell's place, so the signal reaches it directly and the status
        // is its own.
        vt::Session s(shell("echo up; exec sleep 30"));
        ASSERT_TRUE(s.wait_for_text(1, "up"));
        s.signal(SIGTERM);
        ASSERT_TRUE(s.wait_exit());
        // Ended by a signal, so this is no normal exit and the signal's number counts instead of a
        // code.
        EXPECT_FALSE(s.status().exited);
        EXPECT_EQ(s.status().signal, SIGTERM);
    }
    {
        vt::Options o;
        o.program = "/nonexistent/program";
        vt::Session s(o);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.status().code, 127);
        // The program has ended, but its output was pumped into the screen and can still be
        // searched.
        EXPECT_TRUE(s.wait_for_text(1, "cannot execute"));
    }
}

TEST(VtSession, EnvironmentDirectoryAndControllingTerminal) {
    // Opening /dev/tty works only for a process with a controlling terminal, so the last line
    // tells whether the pty became one.
    vt::Options o = shell("echo \"$TERM/$NO_COLOR/$FOO\"; pwd; tty; "
                             "{ : </dev/tty; } 2>/dev/null && echo ctty || echo no ctty");
    o.cwd = "/tmp";
    o.env = {{"FOO", "bar"}};
    o.no_color = true;
    vt::Session s(o);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.row_text(1), "xterm-256color/1/bar");
    EXPECT_EQ(s.row_text(2), "/tmp");
    // rfind from position 0 tests for a prefix, as the number of the pty varies.
    EXPECT_EQ(s.row_text(3).rfind("/dev/pts/", 0), 0u) << s.screen_text();
    EXPECT_EQ(s.row_text(4), "ctty");
    EXPECT_EQ(s.status().code, 0);

    // ${TERM-unset} gives the word only if TERM is not set at all; a TERM set to nothing would
    // print nothing.
    vt::Options plain = shell("echo \"[$NO_COLOR]${TERM-unset}\"");
    plain.term = "";
    plain.env = {{"NO_COLOR", ""}};  // an explicit value wins over the default unset
    vt::Session t(plain);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.row_text(1), "[]unset");
}

TEST(VtSession, TerminalRestoredSeesWhatWasLeftBehind) {
    struct {
        const char* script;
        bool restored;
        const char* complaint;
    } cases[] = {
        {"old=$(stty -g); stty raw -echo; printf '\\033[?1049h\\033[?25l'; "
         "printf '\\033[?25h\\033[?1049l'; stty \"$old\"",
         true, ""},
        {"stty raw -echo", false, "c_lflag"},
        {"printf '\\033[?1049h'", false, "alternate screen"},
        {"printf '\\033[?25l'", false, "cursor is still hidden"},
    };
    // The first script changes modes, screen and cursor and undoes it all; each of the others
    // leaves one kind of change behind, which the message must name.
    for (auto& c : cases) {
        SCOPED_TRACE(c.script);
        vt::Session s(shell(c.script));
        ASSERT_TRUE(s.wait_exit());
        testing::AssertionResult r = s.terminal_restored();
        EXPECT_EQ(static_cast<bool>(r), c.restored) << r.message();
        EXPECT_NE(std::string(r.message()).find(c.complaint), std::string::npos) << r.message();
    }
}

TEST(VtSession, AlternateScreenKeepsTheNormalOne) {
    // The pause keeps the alternate screen up long enough for the wait to see it; without it, both
    // switches could arrive in a single read.
    vt::Session s(shell("echo before; printf '\\033[?1049h'; echo inside; sleep 0.2; "
                        "printf '\\033[?1049l'"));
    ASSERT_TRUE(s.wait_for_text(0, "inside"));
    EXPECT_TRUE(s.alt_screen());
    ASSERT_TRUE(s.wait_exit());
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.row_text(1), "before");
    // "inside" was written to the other buffer and must not show here.
    EXPECT_EQ(s.row_text(2), "");
}

TEST(VtSession, ResizeReachesTheProgram) {
    // The trap is set before "waiting" appears, so the resize cannot come too early. The sleeps
    // are short because a shell runs a trap only once its foreground command has ended.
    vt::Session s(shell("stty size; trap 'stty size; exit 0' WINCH; echo waiting; "
                        "while :; do sleep 0.05; done"));
    ASSERT_TRUE(s.wait_for_text(2, "waiting"));
    EXPECT_EQ(s.row_text(1), "25 80");
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    // stty prints rows before columns, the order resize takes them in.
    EXPECT_EQ(s.row_text(3), "30 100");
}

TEST(VtSession, WaitsCountBytesAndFailWithTheScreen) {
    // The pause lets the mark fall between the two words, and read holds the program still for the
    // waits that follow.
    vt::Session s(shell("printf 'one'; sleep 0.3; printf 'two'; read x; printf 'three'"));
    ASSERT_TRUE(s.wait_for_text(1, "one"));
    s.mark();
    ASSERT_TRUE(s.wait_for_text(1, "onetwo"));
    EXPECT_EQ(s.output_since_mark(), "two");
    ASSERT_TRUE(s.wait_quiet(100));
    // The program is blocked in read, so this has to run out; the message is then checked for the
    // condition, the screen and the program's state.
    testing::AssertionResult miss = s.wait_for_text(5, "never", 200);
    EXPECT_FALSE(miss);
    std::string msg = miss.message();
    EXPECT_NE(msg.find("\"never\" on row 5"), std::string::npos) << msg;
    // Row numbers are padded to three places, hence the two spaces.
    EXPECT_NE(msg.find("  1 |onetwo"), std::string::npos) << msg;
    EXPECT_NE(msg.find("still running"), std::string::npos) << msg;
    s.mark();
    s.enter();
    ASSERT_TRUE(s.wait_exit());
    // Enter sends a carriage return; the terminal takes it as a line feed and echoes that as
    // "\r\n", 2 bytes, which with "three" make 7.
    EXPECT_EQ(s.output_since_mark(), "\r\nthree");  // the echoed Enter, then the text
    EXPECT_EQ(s.bytes_since_mark(), 7u);
}

TEST(VtSession, AnswersTheTerminalOnlyWhenAsked) {
    // The script asks for the cursor's position and reads 6 bytes, the length of the answer ESC [
    // 1 ; 1 R. Raw mode delivers them without a line end, and echo is off so that they do not show
    // twice.
    vt::Options o = shell("stty raw -echo; printf '\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c");
    o.answer_terminal = true;
    vt::Session s(o);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_NE(s.row_text(1).find("033   [   1   ;   1   R"), std::string::npos) << s.screen_text();

    o.answer_terminal = false;
    vt::Session quiet(o);
    // With the answer dropped, dd waits for input that never comes, so the wait must fail; the
    // destructor then kills the program.
    EXPECT_FALSE(quiet.wait_exit(300));
}

}  // namespace

namespace {

TEST(VtSession, JobControlLetsTheProgramStop) {
    // $$ is the shell itself, so the script stops itself and can go on only when something
    // continues it.
    const char* script = "echo \"pid $$\"; kill -TSTP $$; echo resumed; exit 4";
    {
        vt::Options o = shell(script);
        o.job_control = true;
        vt::Session s(o);
        ASSERT_TRUE(s.wait_for_text(1, "pid " + std::to_string(s.pid())));
        ASSERT_TRUE(s.wait_until([&] { return s.stopped(); }, "the program to stop"));
        // Nothing after the kill has run yet, which shows that the stop took effect.
        EXPECT_EQ(s.row_text(2), "");
        s.signal(SIGCONT);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.row_text(2), "resumed");
        EXPECT_EQ(s.status().code, 4);  // the program's own status
    }
    {
        // Without a parent in its session the kernel drops the stop.
        vt::Session s(shell(script));
        ASSERT_TRUE(s.wait_exit());
        // Reached without any SIGCONT, so the script ran straight on.
        EXPECT_EQ(s.row_text(2), "resumed");
    }
}

// The pty driver alone: a wait that runs out kills the program and says so;
// without the terminal kept, closing the master hangs the program up.
TEST(PtyProcess, AWaitThatRunsOutKillsAndAClosedMasterHangsUp) {
    vt::PtySpawn spawn;
    spawn.program = "/bin/sh";
    spawn.args = {"-c", "sleep 10"};
    spawn.env = vt::environment_with({});
    {
        vt::PtyProcess p(spawn);
        // The limit is far below the 10 seconds of sleep, so the wait has to run out.
        EXPECT_FALSE(p.wait(100));
        EXPECT_TRUE(p.status().ended);
        EXPECT_EQ(p.status().signal, SIGKILL);
    }
    spawn.args = {"-c", "echo ready; read line; echo never"};
    spawn.keep_terminal = false;
    vt::PtyProcess p(spawn);
    std::string out;
    // At most 50 reads of up to 100 ms each, so a program that says nothing cannot hold the test
    // for much more than 5 seconds.
    for (int i = 0; i < 50 && out.find("ready") == std::string::npos; ++i) p.read(out, 100);
    ASSERT_NE(out.find("ready"), std::string::npos);
    p.close_master();
    ASSERT_TRUE(p.wait(5000));
    // Exit code 0 would mean that the script got past read to its last echo; death by a signal or
    // another code both count as hung up.
    EXPECT_FALSE(p.status().exited && p.status().code == 0) << p.status().describe();
}

}  // namespace
