/*
 * Stands in for the display and keyboard by recording what the program does. Keys pushed by a test
 * wait in a queue that polls and waits drain in order, while bells, presents and reports gather
 * for the test to read back. One object holds all this; the first headless_display() call creates
 * it, and the key, count and report functions reach it through the same pointer, so that call must
 * come first.
 */
#include "headless.h"

#include <deque>

#include "pc/video.h"

namespace headless {

namespace {

class HeadlessBackend final : public pc::Backend {
public:
    std::deque<pc::PcKey> keys;
    int bells = 0;
    int presents = 0;
    std::vector<std::string> reports;

    void present() override { ++presents; }
    bool poll_key(pc::PcKey& key) override {
        if (keys.empty()) return false;
        key = keys.front();
        keys.pop_front();
        return true;
    }
    pc::PcKey wait_key() override {
        // Presents before looking for a key, so each wait adds to the present count, even one that
        // throws.
        present();
        pc::PcKey key;
        if (!poll_key(key)) throw HeadlessOutOfKeys();
        return key;
    }
    void tone_on(int) override { ++bells; }
    void tone_off() override {}
    void bell() override { ++bells; }
    void sleep_ms(int) override {}
    void scrolled(int, int, int, int, int) override {}
    void shutdown() override {}
    void report(std::string_view line) override { reports.emplace_back(line); }
    bool watched_by_test() const override { return true; }
};

HeadlessBackend* the_headless = nullptr;

}  // namespace

// Each power-on of the headless machine starts from a clean keyboard and
// counters.
pc::Backend* headless_display() {
    if (!the_headless) the_headless = new HeadlessBackend();
    // The object is reused, so keys pushed before a power-on are lost.
    the_headless->keys.clear();
    the_headless->bells = 0;
    the_headless->presents = 0;
    the_headless->reports.clear();
    return the_headless;
}

void headless_push_key(pc::PcKey key) { the_headless->keys.push_back(key); }
void headless_push_text(std::string_view text) {
    for (char c : text) headless_push_key(pc::PcKey{static_cast<uint8_t>(c), 0});
}
void headless_push_scan(uint8_t scan) { headless_push_key(pc::PcKey{0, scan}); }
int headless_bell_count() { return the_headless->bells; }
int headless_present_count() { return the_headless->presents; }
int headless_keys_left() { return static_cast<int>(the_headless->keys.size()); }
const std::vector<std::string>& headless_reports() { return the_headless->reports; }

std::string headless_row_text(int row) {
    std::string s;
    // A cell is two bytes, character then attribute: with 80 columns, row 2 starts at offset 160.
    const uint8_t* p = pc::video_state().image + (row - 1) * pc::SCREEN_COLS * 2;
    for (int c = 0; c < pc::SCREEN_COLS; ++c) s.push_back(static_cast<char>(p[c * 2]));
    return s;
}

uint8_t headless_attr(int col, int row) {
    // With 80 columns, column 3 of row 2 is 160 + 4 + 1 = 165.
    return pc::video_state().image[(row - 1) * pc::SCREEN_COLS * 2 + (col - 1) * 2 + 1];
}

}  // namespace headless
