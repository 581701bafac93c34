// DOS files on the Linux file system: see dosfile.h for the contract.
#include "dosfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include "backend.h"
#include "dos_errors.h"
#include "dosname.h"
#include "host_clock.h"
#include "host_files.h"
#include "host_replacement.h"
#include "runtime.h"

namespace pc {

using host::Fault;
using host::Handle;
using host::kNoHandle;

uint64_t dosfile_detail::write_generation = 1;

// ---------------------------------------------------------------------------
// Results and I/O checking
// ---------------------------------------------------------------------------

namespace {

int last_result = DOS_OK;
bool checks_on = true;

// Records a failure; with checks on it is fatal at once. Callers leave the
// file in a consistent state first: on the headless PC this throws.
void fail(int code, std::string_view op, std::string_view name) {
    if (code == DOS_OK) return;
    if (last_result == DOS_OK) last_result = code;
    if (checks_on) {
        std::string where(op);
        where += ' ';
        where += name;
        run_error(code, where);
    }
}

void fail(int code, std::string_view op, const DosFile& f) { fail(code, op, f.name); }

bool disk_full(Fault fault) { return fault == Fault::DiskFull; }

bool is_open(const DosFile& f) { return f.state != FileState::Closed; }

// File positions are DOS's 32-bit ones: no byte from 2 GiB on can be reached.
// A seek to a negative position, or to one past this limit, puts the file
// at the limit, far past any end the program can see: a read there moves 0
// bytes and so does a write, as on a disk with no room for it. Transfers
// that reach the limit stop at it.
constexpr int64_t kPositionLimit = int64_t{1} << 31;

// How many of `n` bytes at `at` lie below the limit.
size_t below_limit(int64_t at, size_t n) {
    if (at >= kPositionLimit) return 0;
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), kPositionLimit - at));
}

// The descriptor that reads and writes go to: the copy of a busy file once
// it holds the file's bytes, the file itself otherwise.
Handle active_fd(const DosFile& f) { return f.shadow_filled ? f.shadow.copy : f.fd; }

// Writes n bytes (at offset `at`, or at the file position); returns the
// bytes stored, and in `fault` what stopped the rest.
size_t write_all(Handle fd, const uint8_t* p, size_t n, Fault& fault, int64_t at = host::kHere) {
    size_t done = 0;
    fault = host::write_file(fd, p, n, done, at);
    return done;
}

// Reads up to n bytes (at offset `at`, or at the file position), fewer only
// at the end or on a fault.
size_t read_all(Handle fd, uint8_t* p, size_t n, Fault& fault, int64_t at = host::kHere) {
    size_t done = 0;
    fault = host::read_file(fd, p, n, done, at);
    return done;
}

void clear_open_state(DosFile& f) {
    f.fd = kNoHandle;
    f.state = FileState::Closed;
    f.text = false;
    f.buf_pos = 0;
    f.buf_len = 0;
    f.at_eof = false;
    f.shadow = host::Replacement{};
    f.shadow_dir = kNoHandle;
    f.shadow_filled = false;
    f.shadow_base.clear();
    f.real_path.clear();
    f.shadow_lost = false;
    f.stamp_set = false;
    f.stamp = {};
    f.ahead.clear();
    f.ahead_at = 0;
    f.ahead_gen = 0;
    f.pos = 0;
    f.pos_held = false;
    f.regular = -1;
    f.behind_ok = false;
    f.behind.clear();
    f.behind_at = 0;
    f.reserved_to = 0;
    f.behind_lost = false;
}

// ---------------------------------------------------------------------------
// Read-ahead for record size 1 (the byte-by-byte scans): seek only notes the
// position, and a small read is a copy out of a 64 KiB block read with one
// pread. What a program sees is the same as with a positioning and a read
// per call: the bytes, the counts, the end of the file and the position.
// ---------------------------------------------------------------------------

constexpr size_t kAheadSize = 65536;
// Bumped by every change to any file's bytes; each file's own count says
// whether that change was to it, so a copy that reads one file and writes
// another keeps its read-ahead.
using dosfile_detail::write_generation;
std::map<std::pair<uint64_t, uint64_t>, uint64_t> file_generations;

void learn_identity(DosFile& f) {
    if (f.regular >= 0) return;
    host::FileInfo info;
    bool ok = host::file_info(active_fd(f), info) == Fault::None;
    f.regular = ok && info.kind == host::Kind::Regular ? 1 : 0;
    if (ok) f.dev = info.device, f.ino = info.inode;
}

uint64_t file_generation(const DosFile& f) {
    auto it = file_generations.find({f.dev, f.ino});
    return it == file_generations.end() ? 0 : it->second;
}

// The bytes of f's file change (a write, or a create that empties it).
void bytes_changed(DosFile& f) {
    ++write_generation;
    f.ahead.clear();
    if (f.fd == kNoHandle) return;
    learn_identity(f);
    ++file_generations[{f.dev, f.ino}];
}

bool read_ahead_file(DosFile& f) {
    if (f.record_size != 1) return false;
    learn_identity(f);
    return f.regular == 1;
}

// The file position in bytes.
Fault current_position(const DosFile& f, int64_t& at) {
    if (f.pos_held) {
        at = f.pos;
        return Fault::None;
    }
    return host::file_position(active_fd(f), at);
}

// Moves the descriptor to the held position.
Fault sync_position(DosFile& f) {
    if (!f.pos_held) return Fault::None;
    f.pos_held = false;
    return host::seek_file(active_fd(f), f.pos);
}

size_t read_through_ahead(DosFile& f, uint8_t* p, size_t n, int64_t at, Fault& err) {
    err = Fault::None;
    bool fresh = f.ahead_gen == write_generation;
    if (!fresh && !f.ahead.empty() && f.ahead_file_gen == file_generation(f)) {
        f.ahead_gen = write_generation;  // the writes since were to other files
        fresh = true;
    }
    auto covers = [&] {
        return fresh && at >= f.ahead_at && at + static_cast<int64_t>(n) <= f.ahead_at + static_cast<int64_t>(f.ahead.size());
    };
    if (!covers()) {
        if (n >= kAheadSize / 2) return read_all(active_fd(f), p, n, err, at);
        // The block holds no byte past the position limit.
        size_t block = below_limit(at, kAheadSize);
        f.ahead.resize(block);
        size_t got = read_all(active_fd(f), f.ahead.data(), block, err, at);
        f.ahead.resize(got);
        f.ahead_at = at;
        f.ahead_gen = write_generation;
        f.ahead_file_gen = file_generation(f);
        if (err != Fault::None) {
            f.ahead.clear();
            return 0;
        }
        n = std::min(n, got);
    }
    std::memcpy(p, f.ahead.data() + (at - f.ahead_at), n);
    return n;
}

// ---------------------------------------------------------------------------
// Write-behind for files created with record size 1
// ---------------------------------------------------------------------------

// Held bytes go out once they reach kBehindSize, so a copy written in
// records that divide it goes out in whole, aligned blocks.
constexpr size_t kBehindSize = 65536;
// Space is reserved ahead in steps that double with the file (up to
// kReserveStep), so a large copy takes few, contiguous reservations: many
// small ones leave the file in pieces that are slower to flush to disk.
constexpr int64_t kReserveStep = int64_t{8} << 20;

// Writes out what `behind` holds. On failure the held bytes are dropped,
// the file holds no more writes, and it is marked short (`behind_lost`):
// its later writes and its close fail.
Fault flush_behind(DosFile& f) {
    if (f.behind.empty()) return Fault::None;
    Fault err;
    write_all(f.fd, f.behind.data(), f.behind.size(), err, f.behind_at);
    f.behind.clear();
    if (err != Fault::None) {
        f.behind_ok = false;
        f.behind_lost = true;
    }
    return err;
}

// Writes out the held bytes; when they cannot be stored, that is a disk
// write error (they were reported as written) and the result is false.
bool flush_or_fail(DosFile& f) {
    if (flush_behind(f) == Fault::None) return true;
    fail(DOS_DISK_WRITE_ERROR, "write", f);
    return false;
}

bool reserve(DosFile& f, int64_t from, int64_t to) { return host::reserve_space(f.fd, from, to); }

// Whether a write of n bytes at `at` may be held: it continues the held
// bytes (or starts them), and the space for it is reserved. Where the next
// step cannot be reserved, the space the write itself needs is enough.
bool hold_write(DosFile& f, int64_t at, size_t n) {
    if (!f.behind.empty() && at != f.behind_at + static_cast<int64_t>(f.behind.size())) return false;
    int64_t start = f.behind.empty() ? at : f.behind_at;
    int64_t end = start + static_cast<int64_t>(f.behind.size() + n);
    if (end <= f.reserved_to) return true;
    int64_t from = std::max(f.reserved_to, at);
    int64_t step = std::clamp(f.reserved_to, static_cast<int64_t>(kBehindSize), kReserveStep);
    int64_t to = std::max(end, from + step);
    if (!reserve(f, from, to)) {
        to = end;
        if (!reserve(f, from, to)) return false;
    }
    f.reserved_to = to;
    return true;
}

// Gives back reserved space that the file did not use, past its end.
void release_reserve(DosFile& f) {
    if (f.reserved_to == 0) return;
    host::release_space(f.fd, f.reserved_to);
    f.reserved_to = 0;
}

// A created file may write behind when nothing limits its size but the disk.
bool may_write_behind(DosFile& f) {
    return read_ahead_file(f) && host::file_size_unlimited();
}

// ---------------------------------------------------------------------------
// Shadow copies of busy files
//
// A file that must not be written in place (the program's own executable, a
// file Linux holds busy) is read where it is, and its writes go to a complete
// new copy in the same directory (host_replacement.h), reached through a
// handle of that directory taken when the file was opened. The copy is
// created at the open; its first write fills it with the file's bytes; the
// close puts it in the file's place.
// ---------------------------------------------------------------------------

// Removes the copy of f (its writes are lost; the original is untouched).
void drop_shadow(DosFile& f) {
    if (!host::has_copy(f.shadow)) return;
    host::drop_replacement(f.shadow);
    f.shadow_filled = false;
}

// Closes what a busy file holds beyond its own descriptor.
void close_shadow_dir(DosFile& f) {
    if (f.shadow_dir != kNoHandle) (void)host::close_file(f.shadow_dir);
    f.shadow_dir = kNoHandle;
}

// Fills the copy of a busy file with the file and moves the file position
// over to it. Returns false on any failure; the copy is discarded then.
bool start_shadow(DosFile& f) {
    bytes_changed(f);
    int64_t pos = 0;
    if (host::file_position(f.fd, pos) != Fault::None) return false;
    auto failed = [&] {
        drop_shadow(f);
        return false;
    };
    if (!host::has_copy(f.shadow) || !host::replacement_held(f.shadow)) return failed();
    if (host::fill_replacement(f.shadow, f.fd) != Fault::None) return failed();
    if (host::seek_file(f.shadow.copy, pos) != Fault::None) return failed();
    f.shadow_filled = true;
    return true;
}

// Flushes the copy and renames it over the original. Returns a DOS error.
int commit_shadow(DosFile& f) {
    bytes_changed(f);
    if (!host::replacement_held(f.shadow)) {  // discarded by a stop
        drop_shadow(f);
        return DOS_DISK_WRITE_ERROR;
    }
    Fault fault = host::commit_replacement(f.shadow, f.stamp_set ? &f.stamp : nullptr);
    f.shadow_filled = false;
    return dos_error(fault, true);
}

// Opens the writes of f, whose bytes are read from `src`, to go to a new
// copy in `dir` that replaces the entry `base` there; `shown` names the
// file in a report. Takes over both handles. Returns a DOS error.
int open_through_copy(DosFile& f, Handle src, Handle dir, const std::string& base, const std::string& shown) {
    auto refuse = [&](int code) {
        (void)host::close_file(src);
        (void)host::close_file(dir);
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
    at_stop(discard_shadow_copies);
    host::Replacement copy;
    if (!host::reserve_replacement(dir, base, copy)) return refuse(DOS_TOO_MANY_OPEN_FILES);
    Fault made = host::create_replacement(copy);
    if (made != Fault::None && !disk_full(made)) {
        // Reported as what it is: the copy could not be made beside the file.
        int code = refuse(dos_error(made, true));
        fail(code, "create the new copy beside", shown);
        return code;
    }
    f.fd = src;
    f.shadow = copy;
    f.shadow_dir = dir;
    f.shadow_base = base;
    if (made != Fault::None) f.shadow_lost = true;  // no room for it: the first write reports a write error
    f.real_path = shown;
    return DOS_OK;
}

// Opens the program's own executable for writing through a copy: the bytes
// come from the file now standing at the path it started from, or from the
// running file when none stands there; the copy replaces the entry in the
// directory it started in, whatever the path names now.
int open_program_for_update(DosFile& f) {
    const ProgramFile* self = program_file();
    Handle src = kNoHandle;
    Fault e = host::open_file_in(self->directory, self->base, false, src);
    host::FileInfo st;
    if (e == Fault::None && (host::file_info(src, st) != Fault::None || st.kind != host::Kind::Regular)) {
        (void)host::close_file(src);
        src = kNoHandle;
        e = Fault::NotFound;
    }
    if (e != Fault::None) {
        if (e != Fault::NotFound && e != Fault::LinkLoop) return dos_error(e);
        if (Fault r = host::reopen_for_reading(self->file, src); r != Fault::None) return dos_error(r);
    }
    Handle dir = kNoHandle;
    if (Fault r = host::duplicate_handle(self->directory, dir); r != Fault::None) {
        (void)host::close_file(src);
        return dos_error(r);
    }
    return open_through_copy(f, src, dir, self->base, self->path);
}

// Opens a busy file (one the host will not open for writing) at `path` for
// writing through a copy beside it.
int open_busy_for_update(DosFile& f, const std::string& path) {
    std::string dir_path, base;
    split_unix_path(path, dir_path, base);
    Handle dir = kNoHandle;
    if (Fault e = host::open_directory(dir_path, dir); e != Fault::None) return dos_error(e);
    Handle src = kNoHandle;
    if (Fault e = host::open_file_in(dir, base, true, src); e != Fault::None) {
        (void)host::close_file(dir);
        return dos_error(e);
    }
    return open_through_copy(f, src, dir, base, path);
}

// Whether a name given to an open is the program's own path as the
// platform reports it: the update of the executable opens it so.
bool names_program(const std::string& name) {
    const ProgramFile* self = program_file();
    return self && name == self->path;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

void close_quietly(DosFile& f);

// The DOS answer to a failed open: what cannot hold data (a socket, a FIFO
// with no reader, a device without its driver, a link where no link may be
// followed, a directory, a leased file) cannot be opened, error 5.
int open_error(Fault fault, bool writing = false) {
    switch (fault) {
        case Fault::NoDevice:
        case Fault::NotSupported:
        case Fault::LinkLoop:
        case Fault::IsDirectory:
        case Fault::WouldBlock:
            return DOS_ACCESS_DENIED;
        default: return dos_error(fault, writing);
    }
}

// Checks what an open file is: only a regular file holds data, and one
// without a write bit is read-only (`refuse_read_only`). Returns a DOS error.
int check_data_file(Handle fd, bool refuse_read_only) {
    host::FileInfo st;
    if (Fault e = host::file_info(fd, st); e != Fault::None) return dos_error(e);
    if (st.kind != host::Kind::Regular) return DOS_ACCESS_DENIED;
    if (refuse_read_only && (st.mode & 0222) == 0) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// Opens an existing file. Returns a DOS error; on success f is open. A link
// is followed to the file that holds the data.
int open_existing(DosFile& f, bool for_write) {
    if (for_write && names_program(f.name)) return open_program_for_update(f);
    std::string path;
    int r = resolve_existing(f.name, path);
    if (r) return r;
    // The program's own executable, or a running one: written through a copy.
    if (for_write && is_program_entry(path)) return open_program_for_update(f);
    Handle fd = kNoHandle;
    Fault e = host::open_file(path, for_write ? host::Access::ReadWrite : host::Access::Read, host::How::Existing, fd);
    if (e == Fault::Busy && for_write) {
        return open_busy_for_update(f, host::real_path(path));
    } else if (e != Fault::None) {
        return open_error(e);
    } else {
        f.real_path = path;
    }
    if (int bad = check_data_file(fd, for_write)) {
        (void)host::close_file(fd);
        return bad;
    }
    f.fd = fd;
    return DOS_OK;
}

// Creates a file, or empties an existing regular file, never through a
// link: an entry of that name that is a link (dangling or not), a directory,
// a FIFO, a device or a socket is refused with error 5 and nothing is
// written anywhere. An existing file is emptied only once it is known to be
// a regular file that may be written.
int open_created(DosFile& f, host::Access access) {
    std::string path;
    int r = resolve_for_create(f.name, path);
    if (r) return r;
    if (is_program_entry(path)) return DOS_ACCESS_DENIED;  // never emptied
    // The name may come and go meanwhile: a few rounds settle it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Handle fd = kNoHandle;
        Fault e = host::open_file(path, access, host::How::New, fd);
        bool fresh = e == Fault::None;
        if (!fresh) {
            if (e != Fault::Exists) return open_error(e, true);
            e = host::open_file(path, access, host::How::ExistingEntry, fd);
            if (e == Fault::NotFound) continue;
            if (e != Fault::None) return open_error(e, true);
        }
        int bad = check_data_file(fd, !fresh);
        if (!bad && !fresh) {
            if (Fault t = host::set_size(fd, 0); t != Fault::None) bad = open_error(t, true);
        }
        if (bad) {
            (void)host::close_file(fd);
            return bad;
        }
        f.fd = fd;
        bytes_changed(f);  // emptied
        f.real_path = path;
        return DOS_OK;
    }
    return DOS_ACCESS_DENIED;
}

// Opening a file variable that is open closes it first, as DOS programs
// expect; a failure of that close is recorded like any other.
void prepare_open(DosFile& f) {
    screen_settle();
    if (is_open(f)) close_quietly(f);
    clear_open_state(f);
}

bool valid_record_size(int rs) { return rs >= 1 && rs <= 65535; }

}  // namespace

void assign(DosFile& f, std::string_view name) { f.name = std::string(name); }

namespace {
// Opens f as a record file: `open` does the opening proper and returns 0 or
// a DOS error; `state` is the access the file is open for.
template <typename Open>
void open_record_file(DosFile& f, int record_size, const char* what, FileState state, Open open) {
    prepare_open(f);
    if (!valid_record_size(record_size)) return fail(DOS_INVALID_FUNCTION, what, f);
    if (int r = open()) {
        clear_open_state(f);
        return fail(r, what, f);
    }
    f.state = state;
    f.record_size = record_size;
}
}  // namespace

void reset(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::InOut, [&] { return open_existing(f, true); });
}

void reset_read_only(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::Input, [&] { return open_existing(f, false); });
}

void rewrite(DosFile& f, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut, [&] { return open_created(f, host::Access::ReadWrite); });
    if (is_open(f)) f.behind_ok = may_write_behind(f);
}

// ---------------------------------------------------------------------------
// Record files
// ---------------------------------------------------------------------------

namespace {
// Returns a DOS error when f is not an open record file.
int check_record_file(const DosFile& f) {
    if (!is_open(f)) return DOS_FILE_NOT_OPEN;
    if (f.text) return DOS_INVALID_FUNCTION;
    return DOS_OK;
}
}  // namespace

void dosfile_detail::seek_any(DosFile& f, int32_t pos) {
    if (int r = check_record_file(f)) return fail(r, "seek", f);
    int64_t at = pos < 0 ? kPositionLimit : std::min(int64_t{pos} * f.record_size, kPositionLimit);
    if (read_ahead_file(f)) {
        f.pos = at;
        f.pos_held = true;
        return;
    }
    if (Fault e = host::seek_file(active_fd(f), at); e != Fault::None) fail(dos_error(e), "seek", f);
}

uint16_t dosfile_detail::block_read_any(DosFile& f, void* buffer, uint16_t count) {
    screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "read", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    int64_t at = 0;
    if (Fault e = current_position(f, at); e != Fault::None) {
        fail(dos_error(e), "read", f);
        return 0;
    }
    size_t want = below_limit(at, static_cast<size_t>(count) * f.record_size);
    Fault err = Fault::None;
    size_t got = 0;
    if (want == 0) {
        // Nothing to move (at or past the position limit).
    } else if (read_ahead_file(f)) {
        got = read_through_ahead(f, static_cast<uint8_t*>(buffer), want, at, err);
        f.pos = at + static_cast<int64_t>(got);
        f.pos_held = true;
    } else {
        got = read_all(active_fd(f), static_cast<uint8_t*>(buffer), want, err);
    }
    auto records = static_cast<uint16_t>(got / f.record_size);
    if (err != Fault::None) fail(dos_error(err), "read", f);
    return records;
}

uint16_t block_write(DosFile& f, const void* buffer, uint16_t count) {
    screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "write", f);
        return 0;
    }
    if (f.state == FileState::Input) {
        fail(DOS_ACCESS_DENIED, "write", f);
        return 0;
    }
    int64_t at = 0;
    if (Fault e = current_position(f, at); e != Fault::None) {
        fail(dos_error(e), "write", f);
        return 0;
    }
    // Only whole records below the position limit are written; at or past
    // it the count is short, as on a full disk.
    auto size = static_cast<size_t>(f.record_size);
    count = static_cast<uint16_t>(std::min<size_t>(count, below_limit(at, size_t{count} * size) / size));
    size_t want = size_t{count} * size;
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (f.behind_ok && want > 0 && want <= kBehindSize / 2) {
        if (hold_write(f, at, want)) {
            bytes_changed(f);
            if (f.behind.empty()) f.behind_at = at;
            f.behind.insert(f.behind.end(), p, p + want);
            f.pos = at + static_cast<int64_t>(want);
            f.pos_held = true;
            // Bytes already reported as written that cannot be stored are
            // an error, not a short count.
            if (f.behind.size() >= kBehindSize && !flush_or_fail(f)) return 0;
            return count;
        }
        f.behind_ok = false;  // no room to reserve: write straight from now on
    }
    if (want == 0) return 0;
    if (f.behind_lost) {  // the file is already short of bytes reported written
        fail(DOS_DISK_WRITE_ERROR, "write", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    Fault err = sync_position(f);
    if (err != Fault::None) {
        fail(dos_error(err), "write", f);
        return 0;
    }
    bytes_changed(f);
    if (!f.shadow_base.empty()) {
        // A busy file: every write goes to the complete copy; a write the
        // copy cannot take whole discards it, and the file stays as it was.
        if (f.shadow_lost) return 0;
        if (!f.shadow_filled && !start_shadow(f)) {
            f.shadow_lost = true;
            return 0;
        }
        if (write_all(f.shadow.copy, p, want, err) != want) {
            drop_shadow(f);
            f.shadow_lost = true;
            return 0;
        }
        return count;
    }
    size_t put = write_all(f.fd, p, want, err);
    auto records = static_cast<uint16_t>(put / f.record_size);
    if (err != Fault::None && !disk_full(err)) fail(dos_error(err, true), "write", f);
    return records;
}

int32_t file_size(DosFile& f) {
    if (int r = check_record_file(f)) {
        fail(r, "size of", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    host::FileInfo st;
    if (Fault e = host::file_info(active_fd(f), st); e != Fault::None) {
        fail(dos_error(e), "size of", f);
        return 0;
    }
    // Only the bytes below the position limit count; 2^31 of them in
    // records of 1 byte is one more than a long integer holds.
    int64_t records = std::min(st.size, kPositionLimit) / f.record_size;
    return static_cast<int32_t>(std::min<int64_t>(records, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Text files
// ---------------------------------------------------------------------------

void text_reset(DosFile& f) {
    prepare_open(f);
    int r = open_existing(f, false);
    if (r) {
        clear_open_state(f);
        return fail(r, "open", f);
    }
    f.state = FileState::Input;
    f.text = true;
}

void text_rewrite(DosFile& f) {
    prepare_open(f);
    int r = open_created(f, host::Access::Write);
    if (r) {
        clear_open_state(f);
        return fail(r, "create", f);
    }
    f.state = FileState::Output;
    f.text = true;
}

namespace {
constexpr int kEnd = -1;    // the physical end of the file
constexpr int kError = -2;  // a read error; `fault` tells which

// The next byte of a text file being read, without taking it.
int peek_byte(DosFile& f, Fault& fault) {
    if (f.buf_pos < f.buf_len) return f.buffer[f.buf_pos];
    size_t got = 0;
    fault = host::read_some(f.fd, f.buffer, sizeof f.buffer, got);
    if (fault != Fault::None) return kError;
    f.buf_pos = 0;
    f.buf_len = static_cast<int>(got);
    return got == 0 ? kEnd : f.buffer[0];
}

int check_text(const DosFile& f, FileState want) {
    if (!is_open(f)) return DOS_FILE_NOT_OPEN;
    if (!f.text || f.state != want)
        return want == FileState::Input ? DOS_NOT_OPEN_FOR_INPUT : DOS_NOT_OPEN_FOR_OUTPUT;
    return DOS_OK;
}

// Writes out the text buffer. Returns a DOS error: 101 when fewer bytes were
// stored than asked. The buffer is emptied either way.
int flush_text(DosFile& f) {
    bytes_changed(f);
    if (f.buf_len == 0) return DOS_OK;
    Fault err;
    size_t put = write_all(f.fd, f.buffer, static_cast<size_t>(f.buf_len), err);
    bool whole = put == static_cast<size_t>(f.buf_len);
    f.buf_len = 0;
    if (whole) return DOS_OK;
    if (err == Fault::None || disk_full(err)) return DOS_DISK_WRITE_ERROR;
    return dos_error(err, true);
}
}  // namespace

int read_line(DosFile& f, uint8_t* buffer, int capacity) {
    if (int r = check_text(f, FileState::Input)) {
        fail(r, "read", f);
        return 0;
    }
    int n = 0;
    Fault fault = Fault::None;
    for (;;) {
        int c = peek_byte(f, fault);
        if (c == kError) {
            fail(dos_error(fault), "read", f);
            break;
        }
        if (c == kEnd || c == 26) {
            f.at_eof = true;
            break;
        }
        ++f.buf_pos;
        if (c == 13) {
            int next = peek_byte(f, fault);
            if (next == 10) ++f.buf_pos;
            else if (next == kError) fail(dos_error(fault), "read", f);
            break;
        }
        if (n < capacity) buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

void write_line(DosFile& f, std::string_view text) {
    if (int r = check_text(f, FileState::Output)) return fail(r, "write", f);
    auto put = [&](const char* p, size_t n) -> bool {
        while (n > 0) {
            size_t room = sizeof f.buffer - static_cast<size_t>(f.buf_len);
            size_t take = n < room ? n : room;
            std::memcpy(f.buffer + f.buf_len, p, take);
            f.buf_len += static_cast<int>(take);
            p += take;
            n -= take;
            if (f.buf_len == static_cast<int>(sizeof f.buffer)) {
                if (int r = flush_text(f)) {
                    fail(r, "write", f);
                    return false;
                }
            }
        }
        return true;
    };
    if (put(text.data(), text.size())) put("\r\n", 2);
}

bool eof(DosFile& f) {
    if (!is_open(f)) {
        fail(DOS_FILE_NOT_OPEN, "read", f);
        return true;
    }
    if (!f.text) {
        if (!flush_or_fail(f)) return true;
        if (Fault err = sync_position(f); err != Fault::None) {
            fail(dos_error(err), "read", f);
            return true;
        }
        int64_t pos = 0;
        host::FileInfo st;
        Fault err = host::file_position(active_fd(f), pos);
        if (err == Fault::None) err = host::file_info(active_fd(f), st);
        if (err != Fault::None) {
            fail(dos_error(err), "read", f);
            return true;
        }
        return pos >= std::min(st.size, kPositionLimit);
    }
    if (f.state != FileState::Input) {
        fail(DOS_NOT_OPEN_FOR_INPUT, "read", f);
        return true;
    }
    if (f.at_eof) return true;
    Fault fault = Fault::None;
    int c = peek_byte(f, fault);
    if (c == kError) {
        fail(dos_error(fault), "read", f);
        return true;
    }
    if (c == kEnd || c == 26) f.at_eof = true;
    return f.at_eof;
}

// ---------------------------------------------------------------------------
// Close, erase, rename
// ---------------------------------------------------------------------------

namespace {
// Closes f and returns a DOS error with the operation it belongs to.
int close_file(DosFile& f, const char*& op) {
    int code = DOS_OK;
    op = "close";
    if (f.text && f.state == FileState::Output) {
        code = flush_text(f);
        if (code) op = "write";
    }
    if (flush_behind(f) != Fault::None || f.behind_lost) {
        code = DOS_DISK_WRITE_ERROR;
        op = "write";
    }
    if (f.fd != kNoHandle) release_reserve(f);
    if (f.shadow_filled) {
        int c = commit_shadow(f);
        if (!code) code = c;
    } else if (f.stamp_set && f.state != FileState::Input) {
        (void)host::set_modified(f.fd, f.stamp);
    }
    drop_shadow(f);  // a copy never written to: nothing to replace
    close_shadow_dir(f);
    if (f.fd != kNoHandle) {
        Fault e = host::close_file(f.fd);
        if (e != Fault::None && !code) code = dos_error(e, true);
    }
    clear_open_state(f);
    return code;
}

void close_quietly(DosFile& f) {
    const char* op;
    int code = close_file(f, op);
    fail(code, op, f);
}
}  // namespace

void close(DosFile& f) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "close", f);
    const char* op;
    int code = close_file(f, op);
    fail(code, op, f);
}

namespace {
// Whether the entry at `path` is a file to DOS for erasing and renaming: a
// regular file, or a symbolic link, which is a file of its own (the entry
// itself is erased or renamed, never what it points to). `allow_directory`
// lets a directory through. Returns 0 or a DOS error; `st` is the entry's.
int check_entry(const std::string& path, bool allow_directory, host::FileInfo& st) {
    if (Fault e = host::entry_info(path, false, st); e != Fault::None) return dos_error(e);
    if (st.kind == host::Kind::Regular || st.kind == host::Kind::Link) return DOS_OK;
    if (st.kind == host::Kind::Directory && allow_directory) return DOS_OK;
    return DOS_ACCESS_DENIED;  // a FIFO, device or socket holds no DOS file
}
}  // namespace

void erase(DosFile& f) {
    screen_settle();
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, "erase", f);
    std::string path;
    if (int r = resolve_existing(f.name, path)) return fail(r, "erase", f);
    if (is_program_entry(path)) return fail(DOS_ACCESS_DENIED, "erase", f);  // the program's own file
    host::FileInfo st;
    if (int r = check_entry(path, false, st)) return fail(r, "erase", f);
    // The read-only rule is the entry's own: a link has no write bits to
    // lose, so a link to a read-only file is erased as a link.
    if (st.kind == host::Kind::Regular && (st.mode & 0222) == 0) return fail(DOS_ACCESS_DENIED, "erase", f);
    if (Fault e = host::remove_entry(path); e != Fault::None) fail(dos_error(e, true), "erase", f);
}

void rename(DosFile& f, std::string_view new_name) {
    screen_settle();
    std::string where = "rename " + f.name + " to";
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, where, new_name);
    std::string from;
    if (int r = resolve_existing(f.name, from)) return fail(r, where, new_name);
    // The program's own file keeps its name; as the new name it exists, and
    // a rename never replaces.
    if (is_program_entry(from)) return fail(DOS_ACCESS_DENIED, where, new_name);
    host::FileInfo st;
    if (int r = check_entry(from, true, st)) return fail(r, where, new_name);
    std::string to;
    int r = resolve_existing(new_name, to);
    if (r == DOS_OK) return fail(DOS_ACCESS_DENIED, where, new_name);  // any case
    if (r != DOS_FILE_NOT_FOUND) return fail(r, where, new_name);
    if (int c = resolve_for_create(new_name, to)) return fail(c, where, new_name);
    if (Fault e = host::rename_no_replace(from, to); e != Fault::None) return fail(dos_error(e, true), where, new_name);
    f.name = std::string(new_name);
}

// ---------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------

namespace {
// The exact time behind the packed value that get_ftime returned last.
struct {
    bool valid = false;
    int32_t packed = 0;
    host::FileTime exact{};
} last_read_time;

constexpr int32_t kEarliest = (1 << 5 | 1) << 16;  // 1 Jan 1980 00:00:00

int32_t pack_time(int64_t seconds) {
    host::LocalTime tm;
    if (!host::to_local_time(seconds, tm)) return kEarliest;
    if (tm.year < 1980) return kEarliest;
    if (tm.year > 2107) tm = host::LocalTime{2107, 12, 31, 23, 59, 58};
    uint32_t date = static_cast<uint32_t>((tm.year - 1980) << 9 | tm.month << 5 | tm.day);
    uint32_t time = static_cast<uint32_t>(tm.hour << 11 | tm.minute << 5 | tm.second / 2);
    return static_cast<int32_t>(date << 16 | time);
}

// The time a packed value stands for; false when it stands for none.
bool unpack_time(int32_t packed, host::FileTime& time) {
    auto v = static_cast<uint32_t>(packed);
    host::LocalTime tm;
    tm.year = static_cast<int>((v >> 25) & 0x7F) + 1980;
    tm.month = static_cast<int>((v >> 21) & 0x0F);
    tm.day = static_cast<int>((v >> 16) & 0x1F);
    tm.hour = static_cast<int>((v >> 11) & 0x1F);
    tm.minute = static_cast<int>((v >> 5) & 0x3F);
    tm.second = static_cast<int>(v & 0x1F) * 2;
    int64_t seconds = 0;
    if (!host::from_local_time(tm, seconds)) return false;
    time = host::FileTime{seconds, 0};
    return true;
}
}  // namespace

int32_t get_ftime(DosFile& f) {
    if (!is_open(f)) {
        fail(DOS_FILE_NOT_OPEN, "get date of", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    host::FileInfo st;
    if (Fault e = host::file_info(active_fd(f), st); e != Fault::None) {
        fail(dos_error(e), "get date of", f);
        return 0;
    }
    int32_t packed = pack_time(st.modified.seconds);
    last_read_time.valid = true;
    last_read_time.packed = packed;
    last_read_time.exact = st.modified;
    return packed;
}

void commit_file(DosFile& f) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "commit", f);
    if (f.text && f.state == FileState::Output) {
        if (int r = flush_text(f)) return fail(r, "write", f);
    }
    if (!flush_or_fail(f)) return;
    if (Fault e = host::flush_file(active_fd(f)); e != Fault::None) fail(dos_error(e, true), "commit", f);
}

void set_ftime(DosFile& f, int32_t packed) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "set date of", f);
    host::FileTime t;
    if (last_read_time.valid && last_read_time.packed == packed) t = last_read_time.exact;
    else if (!unpack_time(packed, t)) t.seconds = -1;
    if (t.seconds == -1) return fail(DOS_INVALID_FUNCTION, "set date of", f);
    if (f.text && f.state == FileState::Output) {
        // Text still buffered would be written after the stamp.
        if (int r = flush_text(f)) return fail(r, "write", f);
    }
    if (!flush_or_fail(f)) return;
    if (Fault e = host::set_modified(active_fd(f), t); e != Fault::None)
        return fail(dos_error(e, true), "set date of", f);
    f.stamp_set = true;
    f.stamp = t;
}

int io_result() {
    int r = last_result;
    last_result = DOS_OK;
    return r;
}

void set_io_checks(bool on) { checks_on = on; }
bool io_checks() { return checks_on; }

void discard_shadow_copies() { host::discard_replacements(); }

void remove_stale_shadow(const std::string& path) {
    if (path.empty()) return;
    std::string dir_path, base;
    split_unix_path(host::real_path(path), dir_path, base);
    Handle dir = kNoHandle;
    if (host::open_directory(dir_path, dir) != Fault::None) return;
    host::remove_left_replacements(dir, base);
    (void)host::close_file(dir);
}

void remove_stale_program_copies() {
    if (const ProgramFile* self = program_file()) host::remove_left_replacements(self->directory, self->base);
}

// ---------------------------------------------------------------------------
// Files a program creates for itself, and permission bits
// ---------------------------------------------------------------------------

namespace {
constexpr char kNewNameDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kNewNameBase = sizeof kNewNameDigits - 1;

// The n-th name rewrite_new tries: STEM.$ and n in two base-36 digits.
std::string new_name(std::string_view stem, int n) {
    std::string name(stem);
    name += ".$";
    name += kNewNameDigits[n / kNewNameBase];
    name += kNewNameDigits[n % kNewNameBase];
    return name;
}

// Creates f under the first free name. Returns 0 or a DOS error; f.name is
// the name created or the last one tried.
int open_new(DosFile& f, std::string_view stem) {
    f.made_new = false;
    for (int n = 0; n < kNewNameBase * kNewNameBase; ++n) {
        f.name = new_name(stem, n);
        std::string path;
        int r = resolve_existing(f.name, path);
        if (r == DOS_OK) continue;  // a file of this name, in some case
        if (r != DOS_FILE_NOT_FOUND) return r;
        if ((r = resolve_for_create(f.name, path))) return r;
        Handle fd = kNoHandle;
        Fault e = host::open_file(path, host::Access::ReadWrite, host::How::New, fd);
        if (e == Fault::Exists) continue;  // taken since the lookup
        if (e != Fault::None) return dos_error(e, true);
        host::FileInfo st;
        if (Fault i = host::file_info(fd, st); i != Fault::None) {
            // Not knowing which file it is, the program may not erase it
            // later: the empty file stays.
            (void)host::close_file(fd);
            return dos_error(i);
        }
        f.fd = fd;
        f.real_path = path;
        f.made_new = true;
        f.made_dev = st.device;
        f.made_ino = st.inode;
        return DOS_OK;
    }
    return DOS_ACCESS_DENIED;  // every name is taken
}
}  // namespace

void rewrite_new(DosFile& f, std::string_view stem, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut, [&] { return open_new(f, stem); });
    if (is_open(f)) f.behind_ok = may_write_behind(f);
}

void erase_new(DosFile& f) {
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, "erase", f);
    std::string path;
    if (int r = resolve_existing(f.name, path)) return fail(r, "erase", f);
    host::FileInfo st;
    if (!f.made_new || host::entry_info(path, false, st) != Fault::None || st.device != f.made_dev ||
        st.inode != f.made_ino)
        return fail(DOS_ACCESS_DENIED, "erase", f);  // not the file this program made
    if (Fault e = host::remove_entry(path); e != Fault::None) return fail(dos_error(e, true), "erase", f);
    f.made_new = false;
}

void commit_name(DosFile& f) {
    std::string path, dir, base;
    if (int r = resolve_existing(f.name, path)) return fail(r, "commit", f);
    split_unix_path(path, dir, base);
    Handle dh = kNoHandle;
    if (Fault e = host::open_directory(dir, dh); e != Fault::None) return fail(dos_error(e), "commit", f);
    Fault e = host::flush_directory(dh);
    (void)host::close_file(dh);
    if (e != Fault::None) fail(dos_error(e, true), "commit", f);
}

uint16_t get_fmode(DosFile& f) {
    host::FileInfo st;
    if (is_open(f)) {
        if (Fault e = host::file_info(active_fd(f), st); e != Fault::None) {
            fail(dos_error(e), "get mode of", f);
            return 0;
        }
    } else {
        std::string path;
        if (int r = resolve_existing(f.name, path)) {
            fail(r, "get mode of", f);
            return 0;
        }
        if (Fault e = host::entry_info(path, true, st); e != Fault::None) {
            fail(dos_error(e), "get mode of", f);
            return 0;
        }
    }
    return static_cast<uint16_t>(st.mode & 0777);
}

void set_fmode(DosFile& f, uint16_t mode) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "set mode of", f);
    if (Fault e = host::set_permissions(active_fd(f), mode & 0777u); e != Fault::None)
        fail(dos_error(e, true), "set mode of", f);
}

}  // namespace pc

// ---------------------------------------------------------------------------
// The standard input and output as text files
// ---------------------------------------------------------------------------

namespace pc {

namespace {
// f reads or writes a duplicate of `standard`, so that its close closes
// the duplicate only.
void open_standard(DosFile& f, int standard, FileState state, const char* name) {
    prepare_open(f);
    f.name = name;
    Handle fd = kNoHandle;
    if (Fault e = host::duplicate_handle(host::standard_handle(standard), fd); e != Fault::None)
        return fail(dos_error(e), state == FileState::Input ? "open" : "create", f);
    f.fd = fd;
    f.state = state;
    f.text = true;
}
}  // namespace

void text_reset_standard(DosFile& f) { open_standard(f, 0, FileState::Input, "standard input"); }
void text_rewrite_standard(DosFile& f) { open_standard(f, 1, FileState::Output, "standard output"); }

}  // namespace pc
