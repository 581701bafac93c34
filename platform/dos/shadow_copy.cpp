#include "shadow_copy.h"

#include "dos_errors.h"
#include "dos_result.h"
#include "dosname.h"
#include "pc/machine.h"
#include "program_file.h"

namespace dos {

using host::Fault;
using host::Handle;
using host::kNoHandle;

void ShadowCopy::drop() {
    if (!host::has_copy(copy_)) return;
    host::drop_replacement(copy_);
    filled_ = false;
}

void ShadowCopy::close() {
    drop();  // a copy never written to: nothing to replace
    if (dir_ != kNoHandle) (void)host::close_file(dir_);  // a directory only looked through
    *this = ShadowCopy{};
}

// Fills the copy with the file and moves the file position over to it.
// False on any failure; the copy is discarded then.
bool ShadowCopy::fill(Handle file) {
    int64_t pos = 0;
    if (host::file_position(file, pos) != Fault::None) return false;
    auto failed = [&] {
        drop();
        return false;
    };
    if (!host::has_copy(copy_) || !host::replacement_held(copy_)) return failed();
    if (host::fill_replacement(copy_, file) != Fault::None) return failed();
    if (host::seek_file(copy_.copy, pos) != Fault::None) return failed();
    filled_ = true;
    return true;
}

bool ShadowCopy::write(Handle file, const void* p, size_t n) {
    if (lost_) return false;
    if (!filled_ && !fill(file)) {
        lost_ = true;
        return false;
    }
    size_t done = 0;
    if (host::write_file(copy_.copy, p, n, done) != Fault::None || done != n) {
        drop();
        lost_ = true;
        return false;
    }
    return true;
}

int ShadowCopy::commit(const host::FileTime* stamp) {
    if (!host::replacement_held(copy_)) {  // discarded by a stop
        drop();
        return DOS_DISK_WRITE_ERROR;
    }
    Fault fault = host::commit_replacement(copy_, stamp);
    filled_ = false;
    return dos_error(fault, true);
}

// The writes of the file read from `src` go to a new copy in `dir` that
// replaces the entry `base` there. Takes over both handles. Returns a DOS
// error; `shown` names the file in a report.
int ShadowCopy::open_through_copy(Handle src, Handle dir, const std::string& base, const std::string& shown) {
    auto refuse = [&](int code) {
        (void)host::close_file(src);  // refused: the refusal is the error reported
        (void)host::close_file(dir);  // refused: the refusal is the error reported
        return code;
    };
    host::FileInfo st;
    if (Fault e = host::file_info(src, st); e != Fault::None) return refuse(dos_error(e));
    if ((st.mode & 0222) == 0) return refuse(DOS_ACCESS_DENIED);  // read-only for every user
    // The host's own check of the file where it stands (a running file
    // answers "busy", which is why it is copied).
    Fault writable = host::may_write_entry(dir, base);
    if (writable != Fault::None && writable != Fault::Busy && writable != Fault::NotFound)
        return refuse(DOS_ACCESS_DENIED);
    // A stop of the program, however it comes, discards the copies.
    pc::at_stop(discard_shadow_copies);
    host::Replacement copy;
    if (!host::reserve_replacement(dir, base, copy)) return refuse(DOS_TOO_MANY_OPEN_FILES);
    Fault made = host::create_replacement(copy);
    if (made != Fault::None && made != Fault::DiskFull) {
        // Reported as what it is: the copy could not be made beside the file.
        int code = refuse(dos_error(made, true));
        record_result(code, "create the new copy beside", shown);
        return code;
    }
    copy_ = copy;
    dir_ = dir;
    base_ = base;
    filled_ = false;
    lost_ = made != Fault::None;  // no room for it: the first write reports a write error
    return DOS_OK;
}

int ShadowCopy::open_program(Handle& file, std::string& shown) {
    const ProgramFile* self = program_file();
    Handle src = kNoHandle;
    Fault e = host::open_file_in(self->directory, self->base, false, src);
    host::FileInfo st;
    if (e == Fault::None && (host::file_info(src, st) != Fault::None || st.kind != host::Kind::Regular)) {
        (void)host::close_file(src);  // not a regular file, only looked at and not used
        src = kNoHandle;
        e = Fault::NotFound;
    }
    if (e != Fault::None) {
        if (e != Fault::NotFound && e != Fault::LinkLoop) return dos_error(e);
        if (Fault r = host::reopen_for_reading(self->file, src); r != Fault::None) return dos_error(r);
    }
    Handle dir = kNoHandle;
    if (Fault r = host::duplicate_handle(self->directory, dir); r != Fault::None) {
        (void)host::close_file(src);  // the fault below is the one reported
        return dos_error(r);
    }
    int code = open_through_copy(src, dir, self->base, self->path);
    if (code == DOS_OK) shown = self->path;
    if (code == DOS_OK) file = src;
    return code;
}

int ShadowCopy::open_busy(const std::string& path, Handle& file, std::string& shown) {
    std::string dir_path, base;
    split_unix_path(path, dir_path, base);
    Handle dir = kNoHandle;
    if (Fault e = host::open_directory(dir_path, dir); e != Fault::None) return dos_error(e);
    Handle src = kNoHandle;
    if (Fault e = host::open_file_in(dir, base, true, src); e != Fault::None) {
        (void)host::close_file(dir);  // the fault below is the one reported
        return dos_error(e);
    }
    int code = open_through_copy(src, dir, base, path);
    if (code == DOS_OK) shown = path;
    if (code == DOS_OK) file = src;
    return code;
}

bool names_program(std::string_view name) {
    const ProgramFile* self = program_file();
    return self && name == self->path;
}

void discard_shadow_copies() { host::discard_replacements(); }

void remove_stale_shadow(const std::string& path) {
    if (path.empty()) return;
    std::string dir_path, base;
    split_unix_path(host::real_path(path), dir_path, base);
    Handle dir = kNoHandle;
    if (host::open_directory(dir_path, dir) != Fault::None) return;
    host::remove_left_replacements(dir, base);
    (void)host::close_file(dir);  // a directory only looked through
}

void remove_stale_program_copies() {
    if (const ProgramFile* self = program_file()) host::remove_left_replacements(self->directory, self->base);
}

}  // namespace dos
