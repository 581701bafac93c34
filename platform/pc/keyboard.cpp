#include "keyboard.h"

#include "backend.h"

namespace pc {

namespace {
// The keyboard buffer: one key taken from the backend by key_pressed(), and
// the scan code still owed after a 0 was returned.
bool have_key = false;
PcKey held{};
bool scan_pending = false;
uint8_t pending_scan = 0;
}  // namespace

void keyboard_reset() {
    have_key = false;
    scan_pending = false;
}

bool key_pressed() {
    if (scan_pending || have_key) return true;
    Backend* b = backend();
    if (b && b->poll_key(held)) have_key = true;
    return have_key;
}

uint8_t read_key() {
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    PcKey key;
    if (have_key) {
        key = held;
        have_key = false;
    } else {
        key = backend()->wait_key();
    }
    if (key.ascii == 0) {
        scan_pending = true;
        pending_scan = key.scan;
    }
    return key.ascii;
}

}  // namespace pc
