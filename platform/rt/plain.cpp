#include "plain.h"

#include "dos/dos_errors.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "pc/backend.h"
#include "pc/machine.h"
#include "pc/name_quote.h"
#include "pc/static_init.h"
#include "power_on.h"

namespace rt {

namespace {

PC_CONSTINIT_STRINGS std::string program_name;  // as messages show it, in the locale's encoding
PC_CONSTINIT_STRINGS std::string subject;       // the same
int output_error = 0;  // the DOS error of the first failed line of standard output

// PREFIX is already in the locale's encoding, TEXT is code page 437. Each
// line is written at once, unbuffered, so that a failure shows at its line.
void write_line_to(int which, std::string_view prefix, std::string_view text) {
    if (which == 1 && output_error != 0) return;
    std::string line = std::string(prefix) + pc::locale_text(text) + "\n";
    host::Fault fault = host::write_text(host::standard_handle(which), line);
    if (fault != host::Fault::None && which == 1) output_error = dos::dos_error(fault, true);
}

// No display and no keyboard: presenting does nothing, the speaker is
// silent, and a key wait is a fault of the program.
class PlainBackend final : public pc::Backend {
public:
    void present() override {}
    bool poll_key(pc::PcKey&) override { return false; }
    // Ends the program as a fatal error does: the stop's clean-ups, then
    // the message (report), exit code 1.
    pc::PcKey wait_key() override {
        pc::stop_after_fatal_error(1, "no keyboard: this use of the program cannot wait for a key");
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
    program_name = pc::quote_locale_name(program);
    // A closed standard output shows as a failing write, not a kill.
    host::ignore_broken_pipe();
    power_on_with([](uint8_t& video_mode) -> pc::Backend* {
        static PlainBackend plain;
        video_mode = 3;
        return &plain;
    });
}

void print_line(std::string_view cp437) { write_line_to(1, "", cp437); }

void print_error(std::string_view cp437) {
    std::string prefix = program_name.empty() ? std::string() : program_name + ": ";
    if (!subject.empty()) prefix += subject + ": ";
    write_line_to(2, prefix, cp437);
}

void set_message_subject(std::string_view name) { subject = pc::quote_locale_name(name); }

void set_message_subject_dos(std::string_view cp437) { subject = pc::locale_text(pc::quote_dos_name(cp437)); }

void clear_message_subject() { subject.clear(); }

int output_result() { return output_error; }

}  // namespace rt
