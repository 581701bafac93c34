// DOS names on the Linux file system.
//
// A DOS program spells a name in any case and with '\' or '/' between
// directories. The name resolves to the file of exactly that name when there
// is one, otherwise to an entry of its directory whose last component matches
// case-insensitively (ASCII letters only, as DOS folds them). A name that
// matches nothing keeps its spelling, so a new file takes the name as given.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The name with every '\' turned into '/'.
std::string dos_to_unix_path(std::string_view name);

// The directory part of a Unix path with its trailing '/' ("" for none) and
// the last component.
void split_unix_path(const std::string& path, std::string& dir, std::string& base);

// ASCII case-insensitive equality of two names.
bool dos_name_equal(std::string_view a, std::string_view b);

// Resolves the name of an existing file into `path`. Returns 0, or the DOS
// error: 2 when the directory holds no such file, 3 when a directory on the
// way is missing, 5 when a directory on the way may not be searched.
int resolve_existing(std::string_view name, std::string& path);

// Resolves a name for creating: an existing match as above, otherwise the
// name as spelled when its directory exists (error 3 when it does not).
int resolve_for_create(std::string_view name, std::string& path);

// The fixed hidden name beside `path` under which a complete new copy of the
// file is written before it replaces the file: "dir/.base.new".
std::string shadow_name_for(const std::string& path);

}  // namespace pc
