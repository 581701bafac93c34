// The headless backend: the PC without a terminal, for tests.
//
// Keys are queued by the test; a key wait with the queue empty throws
// HeadlessOutOfKeys, so a test that forgets a key fails instead of hanging.
// The screen is read from video_state() (video.h).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"

namespace headless {

struct HeadlessOutOfKeys : std::exception {
    const char* what() const noexcept override { return "headless: no key queued"; }
};

// The headless display, emptied of keys, counters and reports: what each
// power-on of the headless machine shows the PC on (rt/power_on.h).
pc::Backend* headless_display();

void headless_push_key(pc::PcKey key);
// Ordinary characters, each as its own key.
void headless_push_text(std::string_view text);
// An extended key: 0 and its scan code.
void headless_push_scan(uint8_t scan);

int headless_bell_count();        // bells rung (tones started and bell bytes)
int headless_present_count();     // times the screen was presented
int headless_keys_left();
// Reports made after the program stopped (the "Runtime error" line).
const std::vector<std::string>& headless_reports();

// Text of screen row `row` (1..25), characters only, as bytes.
std::string headless_row_text(int row);
// Attribute of cell (col, row), both from 1.
uint8_t headless_attr(int col, int row);

}  // namespace headless
