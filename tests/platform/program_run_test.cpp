// run_program: a program run inside another, as a batch runs its steps.
#include <gtest/gtest.h>

#include "dos/dosfile.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "rt/runtime.h"

namespace {

// Counts the entries into the little programs below that increment it. SetUp clears it, so a test
// sees its own runs and not those of an earlier test.
int steps = 0;

void returns() { ++steps; }
void halts_with_7() {
    ++steps;
    pc::halt(7);
}
// Leaves two things behind for the next run to trip over: checks switched off, and a failed reset
// whose result is never fetched with io_result.
void leaves_checks_off() {
    dos::set_io_checks(false);
    dos::DosFile f;
    dos::assign(f, "/nonexistent/dir/file");
    dos::reset(f);  // fails, recorded only
    pc::halt(3);
}
void fails_fatally() { rt::run_error(5, "open X"); }

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        rt::power_on_headless();
        steps = 0;
    }
};

TEST_F(ProgramRun, ReturnsTheExitCodeOfItsHalt) {
    struct Case {
        void (*entry)();
        int code;
    };
    // The pair runs twice so that a 0 has to follow a 7: an exit code left over from the previous
    // run would show in the third round.
    for (const Case& c : {Case{returns, 0}, Case{halts_with_7, 7}, Case{returns, 0}, Case{halts_with_7, 7}})
        EXPECT_EQ(rt::run_program(c.entry), c.code);
    EXPECT_EQ(steps, 4);
}

TEST_F(ProgramRun, NextRunStartsWithChecksOnAndNoResult) {
    EXPECT_EQ(rt::run_program(leaves_checks_off), 3);
    EXPECT_TRUE(dos::io_checks());
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(ProgramRun, FatalErrorEndsTheMachineNotTheRun) {
    try {
        rt::run_program(fails_fatally);
        FAIL() << "run_program returned after a fatal error";
    } catch (const pc::ProgramHalted& h) {
        EXPECT_TRUE(h.fatal);
        // The 5 is the first argument of run_error in fails_fatally, carried out by the exception
        // that passes through run_program.
        EXPECT_EQ(h.exit_code, 5);
    }
    // Outside any run a halt stops the (headless) machine again.
    try {
        pc::halt(0);
        FAIL();
    } catch (const pc::ProgramHalted& h) {
        EXPECT_FALSE(h.fatal);
    }
}

}  // namespace
