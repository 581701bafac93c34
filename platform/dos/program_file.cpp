// The program's own executable: identified once, compared by identity.
#include "program_file.h"

#include "dos_errors.h"
#include "dosname.h"
#include "host/host_process.h"
#include "pc/static_init.h"

namespace dos {

namespace {

PC_CONSTINIT_STRINGS ProgramFile identity;
bool identified = false;

void forget_identity() {
    // Held only to know the file, never written: their closes lose nothing.
    if (identity.file != host::kNoHandle) (void)host::close_file(identity.file);
    if (identity.directory != host::kNoHandle) (void)host::close_file(identity.directory);
    identity = ProgramFile{};
    identified = false;
}

}  // namespace

bool identify_program() {
    std::optional<std::string> exe = host::running_executable();
    if (!exe) {
        forget_identity();
        return false;
    }
    return identify_program(*exe);
}

bool identify_program(const std::string& exe) {
    using host::Fault;
    forget_identity();
    host::Handle file = host::kNoHandle;
    host::FileInfo running;
    if (host::hold_file(exe, file, running) != Fault::None) return false;
    host::Handle directory = host::kNoHandle;
    std::string base, path;
    if (running.kind != host::Kind::Regular ||
        host::locate_executable(exe, running, directory, base, path) != Fault::None) {
        (void)host::close_file(file);  // not the program's file: only held, never written
        return false;
    }
    identity.path = path;
    identity.dir = path.substr(0, path.size() - base.size());
    identity.base = base;
    identity.running = running;
    identity.file = file;
    identity.directory = directory;
    identified = true;
    return true;
}

const ProgramFile* program_file() { return identified ? &identity : nullptr; }

// As DOS tells a program its own path: "" when it cannot.
std::string program_path() { return identified ? identity.path : host::own_path().value_or(""); }

bool is_program(const host::FileInfo& file) {
    if (!identified) return false;
    if (host::same_file(file, identity.running)) return true;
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

}  // namespace dos
