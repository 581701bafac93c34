// The plain machine: a key wait finds no keyboard, a fatal error that ends
// the program as every fatal error does.
#include <gtest/gtest.h>

#include <unistd.h>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "rt/plain.h"

namespace {

// The stop's clean-ups (the removal of shadow copies among them) run
// before the message, and the exit code is 1.
TEST(PlainMachineDeathTest, AKeyWaitEndsTheProgramThroughTheMachinesStop) {
    EXPECT_EXIT(
        {
            rt::power_on_plain("prog");
            pc::at_stop([] {
                static const char text[] = "cleaned up\n";
                (void)!::write(2, text, sizeof text - 1);  // the test reads it, or fails
            });
            pc::read_key();
        },
        testing::ExitedWithCode(1), "^cleaned up\nprog: no keyboard: this use of the program cannot wait for a key\n$");
}

}  // namespace
