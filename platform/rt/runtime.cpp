// The program's name split as DOS shows it, the fatal report, I/O checking.
#include "runtime.h"

#include <cstdio>

#include "dos/dos_result.h"
#include "dos/dosname.h"
#include "pc/machine.h"

namespace rt {

// The first `max` characters of a code page 437 text, ASCII letters in upper
// case (code page 437 letters stay as they are, as DOS upper-cases names).
static std::string upper_cut(std::string_view s, size_t max) {
    std::string out(s.substr(0, max));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

void split_path(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
    // A Linux path is UTF-8; the parts are the program's code page 437, one
    // byte per character, so the cuts count characters.
    std::string dos = dos::host_name_to_dos(path);
    std::string_view p = dos;
    auto sep = p.find_last_of("/\\");
    size_t base_at = sep == std::string_view::npos ? 0 : sep + 1;
    dir = std::string(p.substr(0, base_at));
    std::string_view base = p.substr(base_at);
    auto dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        name = upper_cut(base, 8);
        ext.clear();
    } else {
        name = upper_cut(base.substr(0, dot), 8);
        ext = upper_cut(base.substr(dot), 4);
    }
}

void run_error(int code, std::string_view location) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", code);
    std::string line = std::string("Runtime error ") + number + " at " + std::string(location) + ".";
    pc::stop_after_fatal_error(code, line);
}

void start_io_checks() {
    dos::set_failure_check(run_error);
    dos::set_io_checks(true);
    dos::io_result();
}

int run_program(void (*entry)()) {
    int exit_code = pc::run_until_halt(entry);
    dos::set_io_checks(true);
    dos::io_result();
    return exit_code;
}

}  // namespace rt
