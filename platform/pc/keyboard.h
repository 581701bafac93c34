// The PC keyboard as a program sees it.
#pragma once

#include <cstdint>

#include "key_codes.h"

namespace pc {

// True when a key is waiting; never waits.
bool key_pressed();
// Reads one code, waiting for a key: an ordinary key's character code, or
// 0 followed (on the next call) by the scan code of an extended key.
uint8_t read_key();

// Empties the keyboard buffer: the power-on state.
void keyboard_reset();

}  // namespace pc
