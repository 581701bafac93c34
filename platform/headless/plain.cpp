#include "plain.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "backend.h"
#include "dosfile.h"
#include "dos_errors.h"
#include "machine.h"
#include "runtime.h"
#include "term_glyphs.h"

namespace pc {

void machine_start(Backend* b, uint8_t mode);  // machine.cpp

namespace {

std::string program_name;
std::string subject;
int output_error = 0;  // the DOS error of the first failed line of standard output

// Writes all of `line` to the descriptor; false on an error (errno tells).
bool write_all(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// PREFIX is already in the locale's encoding, TEXT is code page 437. Each
// line is written at once, unbuffered, so that a failure shows at its line.
void write_line_to(int fd, std::string_view prefix, std::string_view text) {
    if (fd == 1 && output_error != 0) return;
    std::string line = std::string(prefix) + locale_text(text) + "\n";
    if (!write_all(fd, line) && fd == 1) output_error = dos_error_from_errno(errno, true);
}

// No display and no keyboard: presenting does nothing, the speaker is
// silent, and a key wait is a fault of the program.
class PlainBackend final : public Backend {
public:
    void present() override {}
    bool poll_key(PcKey&) override { return false; }
    PcKey wait_key() override {
        print_error("no keyboard: this use of the program cannot wait for a key");
        std::fflush(stdout);
        std::_Exit(1);
    }
    void tone_on(int) override {}
    void tone_off() override {}
    void bell() override {}
    void sleep_ms(int) override {}
    void scrolled(int, int, int, int, int) override {}
    void shutdown() override {}
    void report(std::string_view line) override { print_error(line); }
};

}  // namespace

void power_on_plain(std::string_view program) {
    // The executable the program started from, as on the terminal.
    identify_program();
    program_name = program;
    // A closed standard output shows as a failing write, not a kill.
    std::signal(SIGPIPE, SIG_IGN);
    static PlainBackend plain;
    machine_start(&plain, 3);
    remove_stale_program_copies();
}

void print_line(std::string_view cp437) { write_line_to(1, "", cp437); }

void print_error(std::string_view cp437) {
    std::string prefix = program_name.empty() ? std::string() : program_name + ": ";
    if (!subject.empty()) prefix += subject + ": ";
    write_line_to(2, prefix, cp437);
}

void set_message_subject(std::string_view text) { subject = text; }

int output_result() { return output_error; }

// Plain text has no line-drawing set: glyphs the locale lacks become their
// ASCII stand-ins, as on a terminal without one.
std::string locale_text(std::string_view cp437) {
    static const GlyphSet glyphs(locale_codeset(), LineDrawing{}, false);
    return glyphs.encode(cp437);
}

}  // namespace pc
