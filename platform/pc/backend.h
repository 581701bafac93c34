// What shows the PC to a user: the narrow interface between the emulated
// machine and a terminal (or a test). The machine calls it; the program
// code never does.
#pragma once

#include <cstdint>
#include <string_view>

#include "key_codes.h"
#include "video.h"

namespace pc {

class Backend {
public:
    virtual ~Backend() = default;

    // Brings the display up to date with the screen image and cursor.
    // Called whenever the program waits (key wait, delay) and at exit.
    virtual void present() = 0;

    // Work that may take long is about to begin (a file is opened, created,
    // renamed or erased, a block read or written): a display that is behind
    // the screen image catches up first, so what the program wrote before
    // that work is seen while it runs. Costs a comparison when nothing
    // changed since the last present.
    virtual void settle() {}

    // A key if one is waiting; never blocks.
    virtual bool poll_key(PcKey& key) = 0;
    // Waits for a key, showing the screen meanwhile.
    virtual PcKey wait_key() = 0;

    // The speaker: a tone starts (the terminal rings its bell) and stops.
    virtual void tone_on(int hertz) = 0;
    virtual void tone_off() = 0;
    virtual void bell() = 0;
    virtual void sleep_ms(int ms) = 0;

    // A hint from the console: rows top..bottom (0-based, inclusive) of
    // columns left..right moved by `lines` (positive: up, negative: down).
    // The image already holds the result; a terminal may reach it by a
    // scroll instead of repainting.
    virtual void scrolled(int top, int bottom, int left, int right, int lines) = 0;

    // Gives the display back (a terminal to the state it had before).
    // Safe to call more than once.
    virtual void shutdown() = 0;

    // A line for the user after shutdown (the fatal error report).
    virtual void report(std::string_view line) = 0;

    // Runs `task` once the first screen is out, so that work the first
    // screen does not need never holds it up; a display that shows no
    // screen runs it at once.
    virtual void after_first_frame(void (*task)()) { task(); }

    // A test watches the machine through this display: a stop throws
    // ProgramHalted (machine.h) instead of ending the process.
    virtual bool watched_by_test() const { return false; }
};

// A display that shows the screen image on a screen of its own (a terminal,
// a console window): what every such display keeps alike.
//
// It is opened once and stays open until shutdown(); an open while it is
// open keeps the screen it has and gives the video mode it opened in. A
// settle() presents only while it is open and only when the image or the
// cursor changed since the last present.
class ImageDisplay : public Backend {
public:
    // Takes the screen over unless it is open already; sets `video_mode` to
    // the mode the PC shows in there. False when there is none to take.
    bool open(uint8_t& video_mode) {
        if (!open_ && !take_over(video_mode_)) return false;
        video_mode = video_mode_;
        return true;
    }

    void settle() final {
        if (open_ && video_changes() != shown_changes_) present();
    }

protected:
    // Takes the screen over and sets `video_mode`; on success sets open_
    // (at the moment from which shutdown() has something to give back).
    virtual bool take_over(uint8_t& video_mode) = 0;
    // present() calls it as it takes the image it shows.
    void mark_shown() { shown_changes_ = video_changes(); }

    bool open_ = false;  // from a successful take-over to shutdown()

private:
    uint8_t video_mode_ = 3;
    uint32_t shown_changes_ = 0;
};

// The display of kind D (an ImageDisplay), made once for the process, since
// its signal or control handlers may still point at it after a shutdown,
// and opened at each power-on; null when it cannot open.
template <class D>
Backend* open_image_display(uint8_t& video_mode) {
    static D* display = nullptr;
    if (!display) display = new D();
    if (!display->open(video_mode)) return nullptr;
    return display;
}

// Calls settle() on the backend in use, if any (the file operations do).
void screen_settle();

// The backend in use; null before power-on.
Backend* backend();
void set_backend(Backend* b);

}  // namespace pc
