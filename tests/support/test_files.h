// Whole-file reads and writes for tests, as bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testfiles {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A new empty directory for a test: /tmp/PREFIX_XXXXXX, or on Windows the
// same under the user's temporary folder. Empty on failure.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
#ifdef _WIN32
    static unsigned counter = 0;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = std::filesystem::temp_directory_path(ec) /
                   (prefix + "_" + std::to_string(_getpid()) + "_" + std::to_string(counter++));
        if (std::filesystem::create_directory(dir, ec)) return dir;
    }
    return {};
#else
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl;
#endif
}

#ifdef MKMENU_PATH
// Runs the sample maker in `dir` (for example "old SALES.EXE --at 23456"),
// its report left out; the shell's status (0: made).
inline int run_mkmenu(const std::filesystem::path& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" MKMENU_PATH "' " + args + " >/dev/null";
    return std::system(cmd.c_str());
}
#endif

}  // namespace testfiles
