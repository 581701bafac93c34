// Replacement copies: a complete new copy of a file, written beside it in
// its directory while the file stays in place, that takes the file's place
// whole when committed. The file at the name is always either the old one or
// the new one, and a copy never committed leaves no trace. The DOS files
// write so to a file that must not be written in place (the program's own
// executable, a running program's file).
//
// The copies of a run are held by it: a start-up's clean-up of copies left
// by killed runs passes them over. A stop of the program discards them all
// (discard_replacements), from any context.
#pragma once

#include <string>

#include "host_files.h"

namespace host {

// One copy under way. The fields belong to the functions below.
struct Replacement {
    Handle dir = kNoHandle;   // the directory of the file (the caller's handle)
    std::string base;         // the file's name there
    Handle copy = kNoHandle;  // the copy, open for reading and writing
    int slot = -1;            // its entry in the table a stop discards
    std::string name;         // the copy's own name while it has one
};

inline bool has_copy(const Replacement& r) { return r.copy != kNoHandle; }

// Takes a place for a copy of the file `base` in `dir` in the table a stop
// discards; false when the run holds as many copies as it can. The caller
// keeps `dir` open until the copy is committed or dropped.
bool reserve_replacement(Handle dir, const std::string& base, Replacement& r);
// Creates the empty copy in the place taken. On a fault no copy is made and
// the place is given back.
Fault create_replacement(Replacement& r);
// Whether the copy is still the run's own (a stop discards it).
bool replacement_held(const Replacement& r);
// Fills the copy with what `original` holds: its bytes (holes stay holes),
// its permission bits without set-id bits, its owner where permitted, and
// its extended attributes. The copy's position is left to the caller.
Fault fill_replacement(Replacement& r, Handle original);
// Puts the copy in the file's place: given `stamp` as its modification time
// when not null, written out to the disk, renamed over the file, and the
// directory written out. The copy is dropped whatever the result.
Fault commit_replacement(Replacement& r, const FileTime* stamp);
// Removes the copy; the file is untouched. Does nothing without a copy.
void drop_replacement(Replacement& r);

// Removes every copy the run holds. Async-signal-safe.
void discard_replacements();
// Removes the copies of the file `base` in `dir` left by runs that were
// killed before they could commit or drop them: only files under the names
// copies get, regular, this user's, with no other name, held by no run.
void remove_left_replacements(Handle dir, const std::string& base);

}  // namespace host
