// The viewer's files in the fault loops (the Linux strace loop and the
// Win32 host's in-process loop): the text a run loads, what its dump then
// writes, and the older backup beside it, so that every outcome of a run
// can be told from the others by the files' bytes.
#pragma once

#include <string>

namespace faultdoc {

inline const std::string NEW_TITLE = "Faultloop new title";
inline const std::string OLDER_BAK = "an older backup\r\n";

// The text to load: 30 lines, so that the load fills the page to 46 lines
// and the dump differs from it.
inline std::string text_to_load() {
    std::string s = NEW_TITLE + "\r\n";
    for (int i = 1; i <= 29; ++i) s += "loaded line " + std::to_string(i) + "\r\n";
    return s;
}

// What a dump of that text after the load writes: 47 lines.
inline std::string dump_of_load() {
    std::string s = text_to_load();
    for (int i = 30; i <= 46; ++i) s += "\r\n";
    return s;
}

}  // namespace faultdoc
