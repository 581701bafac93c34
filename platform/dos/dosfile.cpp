// DOS files on the host's file system: the file object that composes the
// parts (text buffer, byte cache, shadow copy); see dosfile.h for the
// contract.
#include "dosfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dos_errors.h"
#include "dos_time.h"
#include "dosname.h"
#include "pc/backend.h"
#include "pc/name_quote.h"
#include "program_file.h"

namespace dos {

using host::Fault;
using host::Handle;
using host::kNoHandle;

namespace {

void fail(int code, std::string_view op, const DosFile& f) { record_result(code, op, f.name); }
void fail(int code, std::string_view op, std::string_view name) { record_result(code, op, name); }

bool is_open(const DosFile& f) { return f.state != FileState::Closed; }

// The handle that reads and writes go to: the copy of a busy file once it
// holds the file's bytes, the file itself otherwise.
Handle active_fd(const DosFile& f) { return f.shadow.through(f.fd); }

// A closed file variable: every part of the open file given back whole.
void clear_open_state(DosFile& f) {
    f.state = FileState::Closed;
    f.text = false;
    f.fd = kNoHandle;
    f.real_path.clear();
    f.text_buffer = TextBuffer{};
    f.cache = ByteCache{};
    f.shadow = ShadowCopy{};
    f.stamp.reset();
    f.writes_refused = false;
}

// The bytes of f's file change (a write, or a create that empties it).
void bytes_changed(DosFile& f) { f.cache.changed(f.fd == kNoHandle ? kNoHandle : active_fd(f)); }

bool reads_ahead(DosFile& f) { return f.cache.reads_ahead(active_fd(f), f.record_size); }

// Writes out the bytes held behind; when they cannot be stored, that is a
// disk write error (they were reported as written) and the result is false.
bool flush_or_fail(DosFile& f) {
    if (f.cache.flush(f.fd) == Fault::None) return true;
    fail(DOS_DISK_WRITE_ERROR, "write", f);
    return false;
}

// Writes out a text file's buffer. Returns a DOS error.
int flush_text(DosFile& f) {
    bytes_changed(f);
    return f.text_buffer.flush(f.fd);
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
// without a write bit is read-only (`refuse_read_only`). Returns a DOS error;
// `st` is what the host knows of the file.
int check_data_file(Handle fd, bool refuse_read_only, host::FileInfo& st) {
    if (Fault e = host::file_info(fd, st); e != Fault::None) return dos_error(e);
    if (st.kind != host::Kind::Regular) return DOS_ACCESS_DENIED;
    if (refuse_read_only && (st.mode & 0222) == 0) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// Opens the file at `path` as f's with `access` and checks it (as above).
// Returns a DOS error.
int open_checked(DosFile& f, const std::string& path, host::Access access, host::How how, bool refuse_read_only,
                 host::FileInfo& st) {
    Handle fd = kNoHandle;
    if (Fault e = host::open_file(path, access, how, fd); e != Fault::None) return open_error(e);
    if (int bad = check_data_file(fd, refuse_read_only, st)) {
        (void)host::close_file(fd);  // the check's refusal is the error reported
        return bad;
    }
    f.fd = fd;
    f.real_path = path;
    return DOS_OK;
}

// The name at `path` is a symbolic link, opened for reading and writing.
// DOS knows no links: what it leads to is read, and never written through
// it (writes_refused). Only the program's own executable behind it is
// written, through its copy, as under any of its names.
int open_through_link(DosFile& f, const std::string& path) {
    host::FileInfo st;
    if (host::entry_info(path, true, st) == Fault::None && is_program(st))
        return f.shadow.open_program(f.fd, f.real_path);
    int r = open_checked(f, path, host::Access::Read, host::How::Existing, true, st);
    f.writes_refused = r == DOS_OK;
    return r;
}

// Opens an existing file for reading and writing. The program's own
// executable, by any of its names or through a link, and a running
// program's file are written through a copy; any other file is written in
// place only under its own name, never through a link.
int open_existing_for_write(DosFile& f, const std::string& path) {
    if (is_program_entry(path)) return f.shadow.open_program(f.fd, f.real_path);
    Handle fd = kNoHandle;
    Fault e = host::open_file(path, host::Access::ReadWrite, host::How::ExistingEntry, fd);
    if (e == Fault::LinkLoop) return open_through_link(f, path);
    if (e == Fault::Busy) return f.shadow.open_busy(host::real_path(path), f.fd, f.real_path);
    if (e != Fault::None) return open_error(e);
    host::FileInfo st;
    int bad = check_data_file(fd, true, st);
    // The program's file put at the name since it was looked at.
    if (!bad && is_program(st)) {
        (void)host::close_file(fd);  // only looked at, nothing written: its close loses nothing
        return f.shadow.open_program(f.fd, f.real_path);
    }
    if (bad) {
        (void)host::close_file(fd);  // the check's refusal is the error reported
        return bad;
    }
    f.fd = fd;
    f.real_path = path;
    return DOS_OK;
}

// Opens an existing file. Returns a DOS error; on success f is open. For
// reading, a link is followed to the file that holds the data.
int open_existing(DosFile& f, bool for_write) {
    if (for_write && names_program(f.name)) return f.shadow.open_program(f.fd, f.real_path);
    std::string path;
    int r = resolve_existing(f.name, path);
    if (r) return r;
    if (for_write) return open_existing_for_write(f, path);
    host::FileInfo st;
    return open_checked(f, path, host::Access::Read, host::How::Existing, false, st);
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
        host::FileInfo st;
        int bad = check_data_file(fd, !fresh, st);
        if (!bad && !fresh) {
            if (Fault t = host::set_size(fd, 0); t != Fault::None) bad = open_error(t, true);
        }
        if (bad) {
            (void)host::close_file(fd);  // the refusal is the error reported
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
    pc::screen_settle();
    if (is_open(f)) close_quietly(f);
    clear_open_state(f);
}

bool valid_record_size(int rs) { return rs >= 1 && rs <= 65535; }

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

void assign(DosFile& f, std::string_view name) { f.name = std::string(name); }

void reset(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::InOut, [&] { return open_existing(f, true); });
}

void reset_read_only(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::Input, [&] { return open_existing(f, false); });
}

void rewrite(DosFile& f, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut,
                     [&] { return open_created(f, host::Access::ReadWrite); });
    if (is_open(f)) f.cache.start_writing_behind(f.fd, f.record_size);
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
    if (reads_ahead(f)) return f.cache.hold(at);
    if (Fault e = host::seek_file(active_fd(f), at); e != Fault::None) fail(dos_error(e), "seek", f);
}

uint16_t dosfile_detail::block_read_any(DosFile& f, void* buffer, uint16_t count) {
    pc::screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "read", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    int64_t at = 0;
    if (Fault e = f.cache.position(active_fd(f), at); e != Fault::None) {
        fail(dos_error(e), "read", f);
        return 0;
    }
    size_t want = below_limit(at, static_cast<size_t>(count) * f.record_size);
    Fault err = Fault::None;
    size_t got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    if (want == 0) {
        // Nothing to move (at or past the position limit).
    } else if (reads_ahead(f)) {
        got = f.cache.read(active_fd(f), p, want, at, err);
    } else {
        err = host::read_file(active_fd(f), p, want, got);
    }
    auto records = static_cast<uint16_t>(got / f.record_size);
    if (err != Fault::None) fail(dos_error(err), "read", f);
    return records;
}

uint16_t block_write(DosFile& f, const void* buffer, uint16_t count) {
    pc::screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "write", f);
        return 0;
    }
    if (f.state == FileState::Input || f.writes_refused) {
        fail(DOS_ACCESS_DENIED, "write", f);
        return 0;
    }
    int64_t at = 0;
    if (Fault e = f.cache.position(active_fd(f), at); e != Fault::None) {
        fail(dos_error(e), "write", f);
        return 0;
    }
    // Only whole records below the position limit are written; at or past
    // it the count is short, as on a full disk.
    auto size = static_cast<size_t>(f.record_size);
    count = static_cast<uint16_t>(std::min<size_t>(count, below_limit(at, size_t{count} * size) / size));
    size_t want = size_t{count} * size;
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (f.cache.take_write(f.fd, at, p, want)) {
        bytes_changed(f);
        // Bytes already reported as written that cannot be stored are an
        // error, not a short count.
        if (f.cache.behind_full() && !flush_or_fail(f)) return 0;
        return count;
    }
    if (want == 0) return 0;
    if (f.cache.lost()) {  // the file is already short of bytes reported written
        fail(DOS_DISK_WRITE_ERROR, "write", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    if (Fault e = f.cache.sync(active_fd(f)); e != Fault::None) {
        fail(dos_error(e), "write", f);
        return 0;
    }
    bytes_changed(f);
    // A busy file: every write goes to the complete copy; a write the copy
    // cannot take whole discards it, and the file stays as it was.
    if (f.shadow.active()) return f.shadow.write(f.fd, p, want) ? count : 0;
    size_t put = 0;
    Fault err = host::write_file(f.fd, p, want, put);
    auto records = static_cast<uint16_t>(put / f.record_size);
    if (err != Fault::None && err != Fault::DiskFull) fail(dos_error(err, true), "write", f);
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
int check_text(const DosFile& f, FileState want) {
    if (!is_open(f)) return DOS_FILE_NOT_OPEN;
    if (!f.text || f.state != want)
        return want == FileState::Input ? DOS_NOT_OPEN_FOR_INPUT : DOS_NOT_OPEN_FOR_OUTPUT;
    return DOS_OK;
}
}  // namespace

namespace {
// One line of text; `system` adds the LF alone as a line end and feeds
// every byte taken to `check`.
int take_line(DosFile& f, uint8_t* buffer, int capacity, bool system, pc::Utf8Check* check) {
    if (int r = check_text(f, FileState::Input)) {
        fail(r, "read", f);
        return 0;
    }
    TextBuffer& in = f.text_buffer;
    int n = 0;
    Fault fault = Fault::None;
    for (;;) {
        int c = in.peek(f.fd, fault);
        if (c == TextBuffer::kError) {
            fail(dos_error(fault), "read", f);
            break;
        }
        if (c == TextBuffer::kEnd || c == 26) {
            in.set_at_end();
            break;
        }
        in.take();
        if (check) check->feed(static_cast<uint8_t>(c));
        if (system && c == 10) break;
        if (c == 13) {
            int next = in.peek(f.fd, fault);
            if (next == 10) {
                in.take();
                if (check) check->feed(10);
            } else if (next == TextBuffer::kError) {
                fail(dos_error(fault), "read", f);
            }
            break;
        }
        if (n < capacity) buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

void put_line(DosFile& f, std::string_view text, std::string_view line_end) {
    if (int r = check_text(f, FileState::Output)) return fail(r, "write", f);
    auto put = [&](const char* p, size_t n) -> bool {
        while (n > 0) {
            size_t taken = f.text_buffer.put(p, n);
            p += taken;
            n -= taken;
            if (f.text_buffer.full()) {
                if (int r = flush_text(f)) {
                    fail(r, "write", f);
                    return false;
                }
            }
        }
        return true;
    };
    if (put(text.data(), text.size())) put(line_end.data(), line_end.size());
}
}  // namespace

int read_line(DosFile& f, uint8_t* buffer, int capacity) { return take_line(f, buffer, capacity, false, nullptr); }

int read_system_line(DosFile& f, uint8_t* buffer, int capacity, pc::Utf8Check& check) {
    return take_line(f, buffer, capacity, true, &check);
}

void write_line(DosFile& f, std::string_view text) { put_line(f, text, "\r\n"); }

void write_system_line(DosFile& f, std::string_view text) { put_line(f, text, host::text_line_end()); }

bool eof(DosFile& f) {
    if (!is_open(f)) {
        fail(DOS_FILE_NOT_OPEN, "read", f);
        return true;
    }
    if (!f.text) {
        if (!flush_or_fail(f)) return true;
        if (Fault err = f.cache.sync(active_fd(f)); err != Fault::None) {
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
    TextBuffer& in = f.text_buffer;
    if (in.at_end()) return true;
    Fault fault = Fault::None;
    int c = in.peek(f.fd, fault);
    if (c == TextBuffer::kError) {
        fail(dos_error(fault), "read", f);
        return true;
    }
    if (c == TextBuffer::kEnd || c == 26) in.set_at_end();
    return in.at_end();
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
    if (f.cache.flush(f.fd) != Fault::None || f.cache.lost()) {
        code = DOS_DISK_WRITE_ERROR;
        op = "write";
    }
    if (f.fd != kNoHandle) f.cache.release(f.fd);
    if (f.shadow.filled()) {
        bytes_changed(f);
        int c = f.shadow.commit(f.stamp ? &*f.stamp : nullptr);
        if (!code) code = c;
    } else if (f.stamp && f.state != FileState::Input) {
        (void)host::set_modified(f.fd, *f.stamp);  // the data is whole; a time not set fails no close, as on DOS
    }
    f.shadow.close();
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
    pc::screen_settle();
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
    pc::screen_settle();
    std::string where = "rename " + pc::quote_dos_name(f.name) + " to";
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
    if (Fault e = host::rename_no_replace(from, to); e != Fault::None)
        return fail(dos_error(e, true), where, new_name);
    f.name = std::string(new_name);
}

// ---------------------------------------------------------------------------
// Date and time, commit
// ---------------------------------------------------------------------------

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
    return pack_file_time(st.modified);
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
    if (f.writes_refused) return fail(DOS_ACCESS_DENIED, "set date of", f);
    host::FileTime t;
    if (!unpack_file_time(packed, t)) return fail(DOS_INVALID_FUNCTION, "set date of", f);
    if (f.text && f.state == FileState::Output) {
        // Text still buffered would be written after the stamp.
        if (int r = flush_text(f)) return fail(r, "write", f);
    }
    if (!flush_or_fail(f)) return;
    if (Fault e = host::set_modified(active_fd(f), t); e != Fault::None)
        return fail(dos_error(e, true), "set date of", f);
    f.stamp = t;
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
    f.made = MadeFile{};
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
            (void)host::close_file(fd);  // the fault above is the one reported
            return dos_error(i);
        }
        f.fd = fd;
        f.real_path = path;
        f.made = MadeFile{true, st.device, st.inode};
        return DOS_OK;
    }
    return DOS_ACCESS_DENIED;  // every name is taken
}
}  // namespace

void rewrite_new(DosFile& f, std::string_view stem, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut, [&] { return open_new(f, stem); });
    if (is_open(f)) f.cache.start_writing_behind(f.fd, f.record_size);
}

void erase_new(DosFile& f) {
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, "erase", f);
    std::string path;
    if (int r = resolve_existing(f.name, path)) return fail(r, "erase", f);
    host::FileInfo st;
    if (!f.made.made || host::entry_info(path, false, st) != Fault::None || st.device != f.made.device ||
        st.inode != f.made.inode)
        return fail(DOS_ACCESS_DENIED, "erase", f);  // not the file this program made
    if (Fault e = host::remove_entry(path); e != Fault::None) return fail(dos_error(e, true), "erase", f);
    f.made.made = false;
}

void commit_name(DosFile& f) {
    std::string path, dir, base;
    if (int r = resolve_existing(f.name, path)) return fail(r, "commit", f);
    split_unix_path(path, dir, base);
    Handle dh = kNoHandle;
    if (Fault e = host::open_directory(dir, dh); e != Fault::None) return fail(dos_error(e), "commit", f);
    Fault e = host::flush_directory(dh);
    (void)host::close_file(dh);  // only flushed through: the flush's fault is the one reported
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
    if (f.writes_refused) return fail(DOS_ACCESS_DENIED, "set mode of", f);
    if (Fault e = host::set_permissions(active_fd(f), mode & 0777u); e != Fault::None)
        fail(dos_error(e, true), "set mode of", f);
}

// ---------------------------------------------------------------------------
// The standard input and output as text files
// ---------------------------------------------------------------------------

namespace {
// f reads or writes a duplicate of the standard handle `standard`, so that
// its close closes the duplicate only.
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

}  // namespace dos
