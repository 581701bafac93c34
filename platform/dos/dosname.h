// DOS names on the Linux file system: the one place that decides which
// directory entry a program's name stands for.
//
// Inside the programs a name is code page 437 bytes (é is 0x82); on the disk
// names are UTF-8 ("é"). Bytes below 0x80 are the same on both sides.
//
// A name is resolved component by component, '/' and '\' both separating,
// and the name ending at a NUL byte as DOS's names do. For every directory on
// the way, as for the last part, the entry is chosen in this order:
//   1. the entry whose name is exactly the component in UTF-8;
//   2. the entry whose name is exactly the component's own bytes, so that a
//      Linux path (the program's own path) and an entry whose name is not
//      valid UTF-8 are found as they are;
//   3. otherwise an entry that matches ignoring the case of ASCII letters, as
//      DOS folds them, compared in code page 437. Only entries whose names
//      are valid UTF-8 made of code page 437 characters take part. When
//      several match, the least name in byte order wins, so the same name
//      always resolves to the same file.
// A directory on the way must be a directory (or a link to one): entries of
// other types are passed over there. The last part may be any entry, a
// symbolic link included (a link is a file of that name). A name that matches
// nothing keeps its spelling: a new file takes the name as the program spells
// it, in UTF-8, in its resolved directory.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// A code page 437 name as the disk spells it: bytes from 0x80 become the
// UTF-8 of their glyph, bytes below 0x80 stay as they are.
std::string dos_name_to_host(std::string_view cp437);

// A UTF-8 name as a program spells it: ASCII stays, a character of code page
// 437 becomes its byte, and every other character, as every byte that starts
// no valid UTF-8 sequence, becomes '?'.
std::string host_name_to_dos(std::string_view utf8);

// As host_name_to_dos, but false when the name is not valid UTF-8 or holds a
// character outside code page 437 (`cp437` is then unspecified).
bool host_name_to_dos_exact(std::string_view utf8, std::string& cp437);

// The name with every '\' turned into '/' (no other change).
std::string dos_to_unix_path(std::string_view name);

// The directory part of a Unix path with its trailing '/' ("" for none) and
// the last component.
void split_unix_path(const std::string& path, std::string& dir, std::string& base);

// ASCII case-insensitive equality of two names.
bool dos_name_equal(std::string_view a, std::string_view b);

// Resolves the directories of a name: `dir` becomes the Linux path of its
// directory with a trailing '/' ("" for the current one) and `last` the last
// part as the program spells it. Returns 0, or the DOS error: 3 when a
// directory on the way is missing (or the name ends in a separator), 5 when
// a directory on the way may not be searched, 2 for an empty name.
int resolve_parent(std::string_view name, std::string& dir, std::string& last);

// Resolves the name of an existing entry into its Linux path. Returns 0, or
// the DOS error: 2 when the directory holds no such entry, 3 and 5 as above.
int resolve_existing(std::string_view name, std::string& path);

// Whether two names resolve to one existing file (the same file reached
// through links or other names included).
bool same_existing_file(std::string_view a, std::string_view b);

// Whether two names stand for one directory entry, existing or not: their
// last parts are equal ignoring case, as DOS compares names, and their
// directories resolve to one existing directory (reached through any path
// or link). Two links to one file are two entries.
bool same_entry(std::string_view a, std::string_view b);

// Resolves a name for creating: an existing match as above, otherwise the
// name as spelled, in UTF-8, in its resolved directory (error 3 when that
// does not exist).
int resolve_for_create(std::string_view name, std::string& path);

}  // namespace dos
