// The shadow copy of a busy file: the program's own executable, or any file
// the host will not open for writing because it is running, is never
// written in place. It is opened for reading, and its writes go to a
// complete new copy in its directory (host_replacement.h), created when it
// is opened; the first write fills the copy with the file's bytes, and
// closing the file puts the copy in the file's place, so the file is always
// either the old one or the new one. A write that cannot be stored in the
// copy moves 0 bytes and discards the copy (lost(): later writes move
// nothing); a stop without a close discards it too.
#pragma once

#include <string>
#include <string_view>

#include "host/host_files.h"
#include "host/host_replacement.h"

namespace dos {

class ShadowCopy {
public:
    // Whether the file is such a busy file, written through a copy.
    bool active() const { return !base_.empty(); }
    // The handle reads and writes go to: the copy once it holds the file's
    // bytes, `file` (the file itself) otherwise.
    host::Handle through(host::Handle file) const { return filled_ ? copy_.copy : file; }
    // The copy holds the file's bytes and takes the writes.
    bool filled() const { return filled_; }
    bool lost() const { return lost_; }
    // The copy itself, when there is one.
    host::Handle copy_handle() const { return copy_.copy; }

    // Opens the program's own executable for writing through a copy: the
    // bytes come from the file now standing at the path it started from,
    // or from the running file when none stands there; the copy replaces
    // the entry in the directory it started in, whatever the path names
    // now. Sets `file` (the file read) and `shown` (its name in reports).
    // Returns a DOS error.
    int open_program(host::Handle& file, std::string& shown);
    // Opens the busy file at `path` for writing through a copy beside it.
    int open_busy(const std::string& path, host::Handle& file, std::string& shown);

    // Stores n bytes at the position of `file` in the copy (filling it
    // first). False when the copy cannot take them whole: it is discarded,
    // and the file stays as it was.
    bool write(host::Handle file, const void* p, size_t n);
    // Puts the filled copy in the file's place, given `stamp` as its
    // modification time when not null. Returns a DOS error.
    int commit(const host::FileTime* stamp);
    // Discards the copy and lets go of the directory.
    void close();

private:
    int open_through_copy(host::Handle src, host::Handle dir, const std::string& base, const std::string& shown);
    bool fill(host::Handle file);
    void drop();

    host::Replacement copy_;             // the copy, when there is one
    host::Handle dir_ = host::kNoHandle;  // the directory the copy replaces the file in
    std::string base_;                   // the file's name there
    bool filled_ = false;
    bool lost_ = false;
};

// Whether a name given to an open is the program's own path as the
// platform reports it: the update of the executable opens it so.
bool names_program(std::string_view name);

// Removes the shadow copies of files still open (a stop without a close).
// Async-signal-safe.
void discard_shadow_copies();
// Removes the copies of the file at `path` left by runs that were killed
// before they could commit or discard them: only files under the names the
// copies get (".NAME.new.XXXXXX"), regular, this user's, with no other
// name, and locked by no run; never a link's target.
void remove_stale_shadow(const std::string& path);
// The same for the program's own executable, in the directory it started
// in. Called at power-on.
void remove_stale_program_copies();

}  // namespace dos
