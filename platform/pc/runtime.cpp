// The program's own executable, path splitting and the fatal report.
#include "runtime.h"

#include <csignal>
#include <cstdio>

#include "dos_errors.h"
#include "dosname.h"
#include "host_process.h"
#include "machine.h"
#include "static_init.h"

namespace pc {

namespace {

PC_CONSTINIT_STRINGS ProgramFile identity;
bool identified = false;

void forget_identity() {
    // The handles are closed before the fields are reset, because the assignment below would lose
    // them. With nothing held, both tests skip.
    if (identity.file != host::kNoHandle) (void)host::close_file(identity.file);
    if (identity.directory != host::kNoHandle) (void)host::close_file(identity.directory);
    identity = ProgramFile{};
    identified = false;
}

}  // namespace

bool identify_program() { return identify_program(host::running_executable()); }

bool identify_program(const std::string& exe) {
    using host::Fault;
    // Dropping the old identity first means that a failure further down leaves none, not the
    // previous one.
    forget_identity();
    host::Handle file = host::kNoHandle;
    host::FileInfo running;
    if (host::hold_file(exe, file, running) != Fault::None) return false;
    host::Handle directory = host::kNoHandle;
    std::string base, path;
    // `file` is open from here on, so a file that is not regular or cannot be located must release
    // it before returning.
    if (running.kind != host::Kind::Regular ||
        host::locate_executable(exe, running, directory, base, path) != Fault::None) {
        (void)host::close_file(file);
        return false;
    }
    identity.path = path;
    // Counts on `path` ending in `base`: "/opt/menu/lumeda" with base "lumeda" keeps 16 - 6 = 10
    // characters, "/opt/menu/".
    identity.dir = path.substr(0, path.size() - base.size());
    identity.base = base;
    identity.running = running;
    identity.file = file;
    identity.directory = directory;
    identified = true;
    return true;
}

const ProgramFile* program_file() { return identified ? &identity : nullptr; }

std::string program_path() { return identified ? identity.path : host::own_path(); }

bool is_program(const host::FileInfo& file) {
    if (!identified) return false;
    if (host::same_file(file, identity.running)) return true;
    // Looked up anew on each call, as the file under this name can be replaced during the run.
    // Going through the held directory handle ties the lookup to the directory found at
    // identification.
    host::FileInfo current;
    return host::entry_info_in(identity.directory, identity.base, current) == host::Fault::None &&
           host::same_file(file, current);
}

bool is_program_entry(const std::string& path) {
    host::FileInfo entry;
    return identified && host::entry_info(path, false, entry) == host::Fault::None && is_program(entry);
}

bool is_program_file(std::string_view name) {
    std::string path;
    return resolve_existing(name, path) == DOS_OK && is_program_entry(path);
}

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
    std::string dos = host_name_to_dos(path);
    std::string_view p = dos;
    auto sep = p.find_last_of("/\\");
    size_t base_at = sep == std::string_view::npos ? 0 : sep + 1;
    dir = std::string(p.substr(0, base_at));
    std::string_view base = p.substr(base_at);
    // Searching the base alone keeps a dot in a directory name out of it. For
    // "data/archive.old.txt" the last dot splits off ".TXT", and "archive.old" is cut to
    // "ARCHIVE."; ".menurc" gives an empty name and ".MEN".
    auto dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        name = upper_cut(base, 8);
        ext.clear();
    } else {
        name = upper_cut(base.substr(0, dot), 8);
        ext = upper_cut(base.substr(dot), 4);
    }
}

namespace {
constexpr int kMaxCleanups = 8;
StopCleanup cleanups[kMaxCleanups];
volatile sig_atomic_t cleanup_count = 0;  // filled slots; a slot is filled before it counts
}  // namespace

void at_stop(StopCleanup cleanup) {
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup) return;
    // With the table full, a further clean-up is ignored and the caller is not told.
    if (cleanup_count == kMaxCleanups) return;
    // The count is raised last, since run_stop_cleanups may run from a signal handler in between
    // and calls each slot the count covers.
    cleanups[cleanup_count] = cleanup;
    cleanup_count = cleanup_count + 1;
}

void run_stop_cleanups() {
    // The table is left as it is, so a second call runs the same clean-ups again.
    for (int i = 0; i < cleanup_count; ++i) cleanups[i]();
}

void run_error(int code, std::string_view location) {
    char number[8];
    // Pads to three digits, so code 2 prints as 002.
    std::snprintf(number, sizeof number, "%03d", code);
    std::string line = std::string("Runtime error ") + number + " at " + std::string(location) + ".";
    stop_after_fatal_error(code, line);
}

}  // namespace pc
