// The host's files: the operating system calls under the DOS files and the
// program's identity, in plain types. One implementation per host
// (posix/, win32/); the layers above never call the system themselves.
//
// Every call returns a Fault (Fault::None on success). Calls that the
// system interrupts are retried inside; a transfer goes on after partial
// reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// An open file or directory of the host; kNoHandle for none.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// What stopped a host call, as fine as the DOS layer tells failures apart.
enum class Fault : uint8_t {
    None,
    NotFound,      // no such entry
    NotDirectory,  // a part of the path on the way is no directory
    NameTooLong,
    LinkLoop,      // too many links, or a link where none may be followed
    TooManyOpen,   // no handle free
    Denied,        // permission
    ReadOnlyDisk,  // the file system is mounted read-only
    Busy,          // a running program's file, which cannot be written
    IsDirectory,
    Exists,        // the name is taken (an exclusive create or a rename)
    NotEmpty,      // a directory that holds entries
    InUse,         // a mount point or a locked resource
    BadHandle,
    NoMemory,
    Invalid,       // an argument the call refuses
    CrossDevice,   // a rename across file systems
    DiskFull,      // no room, a quota or a file-size limit
    NoDevice,      // a device without its driver, a FIFO with no reader
    NoMedium,
    NotSupported,  // the file system lacks the operation
    WouldBlock,    // a leased or locked file that an open would wait for
    NotSeekable,
    Other,         // an I/O error or anything else
};

// The kind of a directory entry; Unknown where a listing does not say.
enum class Kind : uint8_t { Unknown, Regular, Directory, Link, Other };

// A file time: seconds since 1970-01-01 00:00 UTC and nanoseconds.
struct FileTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
};

// What the host knows of a file. `device` and `inode` together identify
// the file (two names of one file give the same pair).
struct FileInfo {
    Kind kind = Kind::Unknown;
    uint32_t mode = 0;       // permission bits, set-id and sticky included (07777)
    int64_t size = 0;        // in bytes
    uint64_t device = 0, inode = 0;
    uint64_t links = 0;      // names the file has
    bool owned = false;      // belongs to the effective user
    FileTime modified;
};

inline bool same_file(const FileInfo& a, const FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

// --- Opening ---
enum class Access : uint8_t { Read, Write, ReadWrite };
enum class How : uint8_t {
    Existing,       // an existing file; a link is followed to its data
    ExistingEntry,  // an existing file; a link at the name is refused (LinkLoop)
    New,            // created, only where no entry has the name (Exists); new
                    // files get the permissions of any new file (the umask's)
};
// No open ever waits (a FIFO or a leased file fails at once instead); reads
// and writes of the open file wait as usual. Handles are not inherited by
// programs the process starts and never make a terminal the controlling one.
Fault open_file(const std::string& path, Access access, How how, Handle& file);
// A file in the directory `dir` (a handle from open_directory), by its name
// there, for reading; `follow` says whether a link at the name is followed.
Fault open_file_in(Handle dir, const std::string& name, bool follow, Handle& file);
// A handle that stays on the file at `path` (a final link followed) to
// identify it, and what the host knows of it. The file is not opened for
// transfers: file_info and reopen_for_reading take the handle, nothing else.
Fault hold_file(const std::string& path, Handle& file, FileInfo& info);
// The same file opened afresh for reading, with a position of its own.
Fault reopen_for_reading(Handle file, Handle& again);
// A second handle of the same open file (shared position).
Fault duplicate_handle(Handle file, Handle& copy);
// The process's standard input (0), output (1) and error (2).
Handle standard_handle(int which);
// Closes a handle. A failure is reported, but the handle is gone either way.
Fault close_file(Handle file);

// --- Transfers ---
// At kHere the transfer starts at the file position and moves it; at a
// byte offset it leaves the position alone.
inline constexpr int64_t kHere = -1;
// Reads up to n bytes: fewer only at the end of the file or on a fault.
Fault read_file(Handle file, void* buffer, size_t n, size_t& done, int64_t at = kHere);
// Reads what the file has ready at its position, at most n bytes, waiting
// only while nothing is there (a pipe or a terminal gives a line at a
// time); 0 bytes at the end.
Fault read_some(Handle file, void* buffer, size_t n, size_t& done);
// Writes n bytes: fewer only on a fault (a write that stores nothing is
// DiskFull).
Fault write_file(Handle file, const void* buffer, size_t n, size_t& done, int64_t at = kHere);
// The line end of the system's own text: LF, and CR LF on Windows.
std::string_view text_line_end();
// Text for a person (messages, usage, progress lines), in UTF-8 with LF
// line ends, written whole at the file's position. A console shows its
// characters whatever the console's code page (on Windows it is written in
// UTF-16); a file or a pipe gets the system's text: UTF-8, each LF written
// as text_line_end().
Fault write_text(Handle file, std::string_view utf8);
Fault seek_file(Handle file, int64_t position);
Fault file_position(Handle file, int64_t& position);

// --- The open file ---
Fault file_info(Handle file, FileInfo& info);
// Writes what the file holds out to the disk.
Fault flush_file(Handle file);
Fault set_modified(Handle file, FileTime time);
// Gives the file the permission bits `mode` (07777 at most).
Fault set_permissions(Handle file, uint32_t mode);
Fault set_size(Handle file, int64_t size);
// Reserves disk space for the bytes [from, to) without changing the size,
// so that writing them later cannot run out of room. False where it cannot.
bool reserve_space(Handle file, int64_t from, int64_t to);
// Gives back what reserve_space reserved past the file's end, up to
// `reserved_to`.
void release_space(Handle file, int64_t reserved_to);
// Whether nothing but the disk limits the size of the files the process
// writes (no per-process file-size limit).
bool file_size_unlimited();

// --- Entries by path ---
// What stands at `path`: a final link is followed or is the entry itself.
Fault entry_info(const std::string& path, bool follow, FileInfo& info);
// The same for the entry `name` of the directory `dir`, never following.
Fault entry_info_in(Handle dir, const std::string& name, FileInfo& info);
// Whether the host would let the entry `name` of `dir` be opened for
// writing: None, or what would stop it (Busy for a running program's file).
Fault may_write_entry(Handle dir, const std::string& name);
// Removes the entry whatever its permission bits (the DOS layer applies the
// read-only rule itself).
Fault remove_entry(const std::string& path);
// Renames, never replacing an entry at `to` (Exists then).
Fault rename_no_replace(const std::string& from, const std::string& to);
// The path with links and "." and ".." resolved; the path as it is when
// it cannot be resolved.
std::string real_path(const std::string& path);

// --- Directories ---
// A handle of the directory at `path` ("" for the current one) that stays
// on that directory whatever its path names later.
Fault open_directory(const std::string& path, Handle& dir);
// Writes the directory's entries out to the disk, so that a create or a
// rename just made survives a power cut. File systems that cannot flush a
// directory succeed.
Fault flush_directory(Handle dir);
// Calls `visit` with the name and kind (Unknown when the listing does not
// tell) of each entry of the directory at `path` ("" for the current one),
// "." and ".." left out, in the order the directory holds them.
Fault list_directory(const std::string& path, const std::function<void(std::string_view name, Kind kind)>& visit);

}  // namespace host
