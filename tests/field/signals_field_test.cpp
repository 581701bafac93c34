// Signals sent from outside to both programs at their first key wait, in a
// pseudo-terminal: every signal whose default action ends a process gives
// the terminal back (normal screen, cursor shown, modes as they were) and
// then ends the program by that very signal; a signal that was ignored when
// the program started stays ignored; the signals that end nothing leave the
// program running.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

const std::string ENTER_PROMPT = "»»══» Press \"ENTER\" to continue. «══««";

enum class Program { Viewer, Upgrade };

struct SignalCase {
    Program program;
    int sig;
};

std::string signal_name(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "RTMIN" + std::to_string(sig - SIGRTMIN);
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? abbrev : std::to_string(sig);
}

std::string case_name(const SignalCase& c) {
    return std::string(c.program == Program::Viewer ? "lumeda" : "carvolt") + "_" + signal_name(c.sig);
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << case_name(c); }

// The program in a scratch directory (the viewer as a copy there), started
// by `shell` when one is given (`exec` runs the program in its place), at
// its first key wait.
struct Started {
    TempDir dir{"signals_field"};
    std::unique_ptr<vt::Session> s;

    Started(Program program, const std::string& shell = "") {
        std::string exe = program == Program::Viewer ? (dir / "lumeda").string() : CARVOLT_PATH;
        if (program == Program::Viewer) fs::copy_file(LUMEDA_EXE, exe);
        vt::Options o;
        o.cwd = dir.path().string();
        if (shell.empty()) {
            o.program = exe;
        } else {
            o.program = "/bin/sh";
            o.args = {"-c", shell + "; exec '" + exe + "'"};
        }
        s = std::make_unique<vt::Session>(o);
        EXPECT_TRUE(program == Program::Viewer ? s->wait_for_text(25, "Of File:") : s->wait_for_text(25, ENTER_PROMPT));
        EXPECT_TRUE(s->wait_quiet(100));
        EXPECT_TRUE(s->alt_screen());
    }
};

void expect_ended_by(const vt::Session& s, int sig) {
    EXPECT_TRUE(s.terminal_restored());
    EXPECT_FALSE(s.status().exited) << s.status().describe();
    EXPECT_EQ(s.status().signal, sig) << s.status().describe();
}

std::vector<SignalCase> with_program(Program program, std::vector<int> sigs) {
    std::vector<SignalCase> cases;
    for (int sig : sigs) cases.push_back({program, sig});
    return cases;
}

// Every catchable signal whose default action ends a process, but SIGXFSZ
// (the programs ignore it: a write past the file-size limit fails as a full
// disk does), and each real-time signal.
std::vector<int> ending_signals() {
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                             SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
}

std::vector<SignalCase> ending_cases() {
    std::vector<SignalCase> cases = with_program(Program::Viewer, ending_signals());
    for (const SignalCase& c : with_program(Program::Upgrade, {SIGUSR1, SIGPIPE, SIGALRM, SIGSYS, SIGRTMIN}))
        cases.push_back(c);
    return cases;
}

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsByIt) {
    Started run(GetParam().program);
    if (HasFailure()) return;
    run.s->signal(GetParam().sig);
    ASSERT_TRUE(run.s->wait_exit());
    expect_ended_by(*run.s, GetParam().sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(ending_cases()),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return case_name(i.param); });

// A signal the shell ignored before it started the program stays ignored,
// a crash signal sent from outside as well; the program then still ends by
// SIGTERM with the terminal given back.
class InheritedIgnore : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InheritedIgnore, StaysIgnored) {
    const int sig = GetParam().sig;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's runtime takes SIGSEGV and SIGBUS for its own reports
    // before the program starts, so no ignore is inherited there.
    if (sig == SIGSEGV || sig == SIGBUS) GTEST_SKIP() << "the sanitizer's runtime owns this signal";
#endif
    Started run(GetParam().program, "trap '' " + std::to_string(sig));
    if (HasFailure()) return;
    run.s->signal(sig);
    ASSERT_TRUE(run.s->wait_quiet(200));
    EXPECT_FALSE(run.s->status().ended) << run.s->status().describe();
    EXPECT_TRUE(run.s->alt_screen());
    run.s->signal(SIGTERM);
    ASSERT_TRUE(run.s->wait_exit());
    expect_ended_by(*run.s, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Signals, InheritedIgnore,
                         ::testing::ValuesIn(with_program(Program::Viewer, {SIGHUP, SIGINT, SIGPIPE, SIGUSR1, SIGALRM,
                                                                            SIGSEGV, SIGBUS, SIGRTMIN})),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return case_name(i.param); });

// Signals that end nothing keep doing nothing: the page stays, keys still
// work, and Esc ends the viewer normally.
class SignalThatEndsNothing : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalThatEndsNothing, LeavesTheProgramRunning) {
    Started run(GetParam().program);
    if (HasFailure()) return;
    run.s->signal(GetParam().sig);
    ASSERT_TRUE(run.s->wait_quiet(200));
    EXPECT_FALSE(run.s->status().ended) << run.s->status().describe();
    EXPECT_TRUE(run.s->alt_screen());
    run.s->send_key(vt::Key::End);
    ASSERT_TRUE(run.s->wait_for_text(25, "End Of File:"));
    run.s->esc();
    ASSERT_TRUE(run.s->wait_exit());
    EXPECT_TRUE(run.s->status().exited && run.s->status().code == 0) << run.s->status().describe();
    EXPECT_TRUE(run.s->terminal_restored());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalThatEndsNothing,
                         ::testing::ValuesIn(with_program(Program::Viewer, {SIGXFSZ, SIGCHLD, SIGURG, SIGWINCH, SIGCONT})),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return case_name(i.param); });

// Started in the background by a shell with job control, the viewer does
// not take the terminal from the job in front: it stops at its first change
// of the terminal's modes (SIGTTOU), and a SIGTERM sent to the stopped job
// ends it once continued (as any stopped program), the shell's modes
// untouched.
TEST(BackgroundStart, StopsBeforeTakingTheTerminalAndEndsOnTerm) {
    TempDir dir("signals_field");
    const std::string exe = (dir / "lumeda").string();
    fs::copy_file(LUMEDA_EXE, exe);
    vt::Options o;
    o.cwd = dir.path().string();
    o.program = "/bin/sh";
    // The job's state from /proc: T stopped, Z ended and not yet reaped.
    o.args = {"-c", "set -m; '" + exe + "' & job=$!; sleep 0.5; "
                    "echo \"state $(cut -d' ' -f3 /proc/$job/stat)\"; kill -TERM $job; kill -CONT $job; sleep 0.3; "
                    "echo \"then $(cut -d' ' -f3 /proc/$job/stat 2>/dev/null || echo gone)\"; sleep 0.2"};
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(0, "then"));
    const std::string screen = vt::joined_screen(s);
    EXPECT_NE(screen.find("state T"), std::string::npos) << s.screen_text();
    EXPECT_TRUE(screen.find("then Z") != std::string::npos || screen.find("then gone") != std::string::npos)
        << s.screen_text();
    EXPECT_FALSE(s.alt_screen());
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.terminal_restored());
}

}  // namespace
