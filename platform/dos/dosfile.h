// DOS files on the host's file system.
//
// Names are code page 437 and resolved as DOS would, component by
// component (dosname.h): the exact name first, otherwise a case-insensitive
// match; a new file takes the name as spelled, in UTF-8 on the disk. Both
// '/' and '\' separate directories.
//
// DOS knows no links and no special files. Only a regular file holds data:
// an open or a create of a directory, FIFO, device or socket fails at once
// with error 5, and no open ever blocks. Opening an existing file follows a
// symbolic link to its data, but nothing is written through a link: a file
// opened for reading and writing by a name that is a link is read from
// what it leads to, and its writes fail with error 5 (the program's own
// executable behind the link is written through its copy, see below). A
// create never follows a link (a link at the name, dangling or not, is
// refused with error 5). Erase and rename act on a link itself, and refuse
// FIFOs, devices and sockets.
//
// Every operation records its result as a DOS error number (dos_result.h).
//
// A file with no write permission bit is read-only for every user, root
// included: opening it for reading and writing, creating it and erasing it
// fail with error 5; it can be opened for reading and renamed. The rule is
// checked on the file that was opened. A link has no write bits of its own
// to lose: it is erased as a link even when it points to a read-only file.
//
// Positions are DOS's 32-bit ones: bytes from 2 GiB on cannot be reached. A
// negative position counts as far past the end, where a read and a write
// move 0 bytes; the size of a larger file counts the bytes below 2 GiB.
//
// The program's own executable (runtime.h), and any file that Linux will
// not open for writing because it is running, is never written in place: it
// is opened for reading, and its writes go to a complete new copy in its
// directory, created exclusively when it is opened; closing the file
// flushes the copy and renames it over the original, so the file is always
// either the old one or the new one. A write that cannot be stored in the
// copy moves 0 bytes and discards the copy; a stop without a close discards
// it too. The program's executable is opened so by its own path (the update
// writes the copy beside the path it started from, in the directory it
// started in), by any name of its file, or by a link that leads to it. A
// copy that cannot be created is a fatal error at the open whose report
// says so ("create the new copy beside NAME"); no room for it shows as a
// write of 0 bytes.
//
// The program's own executable is never erased, renamed or emptied by a
// create: those fail with error 5.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_cache.h"
#include "dos_result.h"
#include "host/host_files.h"
#include "pc/utf8_text.h"
#include "shadow_copy.h"
#include "text_buffer.h"

namespace dos {

enum class FileState : uint8_t { Closed, Input, Output, InOut };

// The file rewrite_new created under a file variable's name, kept after the
// close so that erase_new removes that very file and no other.
struct MadeFile {
    bool made = false;
    uint64_t device = 0, inode = 0;
};

// A DOS file variable: the name assigned, and while it is open the parts
// that the open file holds, each with its own rules. A close gives each
// part back whole.
struct DosFile {
    std::string name;             // as assigned
    FileState state = FileState::Closed;
    int record_size = 128;        // block I/O unit in bytes (1 or 128)
    bool text = false;
    host::Handle fd = host::kNoHandle;  // the open file
    std::string real_path;        // the resolved name of the open file
    TextBuffer text_buffer;       // a text file's lines
    ByteCache cache;              // a record file's read-ahead and write-behind
    ShadowCopy shadow;            // a busy file's copy (see above)
    // Modification time given by set_ftime, applied again at close so that
    // writes after it do not change it.
    std::optional<host::FileTime> stamp;
    MadeFile made;
    // Opened for writing through a symbolic link: read through it, never
    // written (a write, a date or a mode fails with error 5).
    bool writes_refused = false;
};

void assign(DosFile& f, std::string_view name);

// --- Record (untyped) files ---
// Opens an existing file for reading and writing.
void reset(DosFile& f, int record_size = 128);
// Opens an existing file for reading only.
void reset_read_only(DosFile& f, int record_size = 128);
// Creates a file (an existing one is emptied), open for reading and writing.
void rewrite(DosFile& f, int record_size = 128);
// Positions at record `pos`; at or past the end is allowed, and a negative
// position counts as far past the end.
inline void seek(DosFile& f, int32_t pos);
// DOS's 32-bit addition for positions: the sum wraps around as the PC's
// registers do (INT32_MAX + 1 is INT32_MIN, a position far past the end)
// instead of overflowing.
constexpr int32_t dos_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Moves up to `count` records; returns the number moved. Fewer than asked
// (the end of the file, a full disk) is no error.
inline uint16_t block_read(DosFile& f, void* buffer, uint16_t count);
uint16_t block_write(DosFile& f, const void* buffer, uint16_t count);
int32_t file_size(DosFile& f);  // in records

// --- Text files ---
void text_reset(DosFile& f);    // open existing for reading lines
void text_rewrite(DosFile& f);  // create for writing lines
// Reads one line into buffer (at most capacity bytes kept, the rest of the
// line skipped); returns its length. A line ends at CR, an LF right after
// the CR belongs to the line end; byte 26 or the physical end ends the text.
int read_line(DosFile& f, uint8_t* buffer, int capacity);
template <typename S>
void read_line(DosFile& f, S& text) {
    text.len = static_cast<uint8_t>(read_line(f, text.ch, S::capacity));
}
// Writes the text and CR LF. A write that stores fewer bytes than asked is
// error 101.
void write_line(DosFile& f, std::string_view text);
bool eof(DosFile& f);           // text: at the end of the text
// The system's own text, for the scripted forms: a line read ends at CR LF,
// CR or LF alone (otherwise as read_line), and every byte taken, the line
// end included, is fed to `check`; a line written ends with the system's
// line end (host::text_line_end).
int read_system_line(DosFile& f, uint8_t* buffer, int capacity, pc::Utf8Check& check);
void write_system_line(DosFile& f, std::string_view text);

// --- Both ---
void close(DosFile& f);
void erase(DosFile& f);                            // file must be closed
void rename(DosFile& f, std::string_view new_name);  // never replaces
// Commits an open file: what it holds is written out and flushed to the
// disk, so that a rename that follows publishes whole contents even across
// a power cut.
void commit_file(DosFile& f);
// The modification time, packed: date << 16 | time, local time, seconds in
// steps of 2. A set_ftime given the value that get_ftime returned last gives
// the file that file's exact time, so a copy keeps its source's time.
int32_t get_ftime(DosFile& f);
void set_ftime(DosFile& f, int32_t packed);

}  // namespace dos

// --- Fast paths of the byte-by-byte scans ---
// While a record-size-1 file holds its position in its cache, a seek only
// notes the position and a small read inside the fresh read-ahead block is
// a copy. Everything else goes through the full operations.
namespace dos {
namespace dosfile_detail {
void seek_any(DosFile& f, int32_t pos);
uint16_t block_read_any(DosFile& f, void* buffer, uint16_t count);
}  // namespace dosfile_detail

inline void seek(DosFile& f, int32_t pos) {
    if (!f.cache.seek_held(pos)) dosfile_detail::seek_any(f, pos);
}

inline uint16_t block_read(DosFile& f, void* buffer, uint16_t count) {
    if (f.cache.read_held(buffer, count)) return count;
    return dosfile_detail::block_read_any(f, buffer, count);
}
}  // namespace dos

// --- Files a program creates for itself (a temporary copy) ---
namespace dos {
// Creates a new file, open for reading and writing, under the first of the
// names STEM.$00, STEM.$01, ... STEM.$0Z, STEM.$10, ... STEM.$ZZ (a dollar
// sign and two digits or capital letters) that no file has in any case.
// The name is taken exclusively, never through an existing entry (a file, a
// link, dangling or not): a name taken meanwhile is passed over. f.name is
// the name created, or after a failure the name whose creation failed. The
// file gets the permissions of any new file (the umask's). Record size 1
// writes behind as rewrite does. Errors: 3 the directory does not exist,
// 5 it may not be written or every name is taken, 4 no handle free.
void rewrite_new(DosFile& f, std::string_view stem, int record_size = 128);
// Erases the file that rewrite_new created for f, whatever its permissions,
// when f.name still names that very file; otherwise nothing is removed and
// the result is error 5. f must be closed.
void erase_new(DosFile& f);
// Flushes to disk the directory that holds f's name, so that a create or a
// rename just made survives a power cut.
void commit_name(DosFile& f);

// This platform's extension, without a DOS counterpart: a file's permission
// bits, read, write and execute for owner, group and others (0777). Set-id
// and sticky bits lie outside it: never reported, never given.
//
// The permission bits of f: of the open file, or of the file an assigned
// name resolves to (a link followed, as opening follows it).
uint16_t get_fmode(DosFile& f);
// Gives the open file f the permission bits `mode` & 0777.
void set_fmode(DosFile& f, uint16_t mode);
}  // namespace dos

// --- The standard input and output as text files ---
namespace dos {
// Opens f for reading lines from the program's standard input (a pipe, a
// file or a terminal), or for writing lines to its standard output, as
// DOS's text files with an empty name are. Reads and writes follow the
// text-file rules above; closing f leaves the program's own standard
// input and output open. Error 4 when no handle is free.
void text_reset_standard(DosFile& f);
void text_rewrite_standard(DosFile& f);
}  // namespace dos
