// Helpers shared by the micro-benchmarks: scratch directories, files of
// filler bytes, and timing a whole command as a process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" char** environ;

namespace benchutil {

namespace fs = std::filesystem;

// A directory under /tmp, removed at exit.
inline const fs::path& scratch_dir() {
    static fs::path dir = [] {
        char tmpl[] = "/tmp/menutools_bench.XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        fs::path d = tmpl;
        static fs::path for_exit = d;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(for_exit, ec);
        });
        return d;
    }();
    return dir;
}

// `size` bytes of deterministic filler in which byte `avoid` never occurs.
inline std::vector<uint8_t> filler(size_t size, uint8_t avoid) {
    std::vector<uint8_t> b(size);
    uint32_t s = 12345;
    for (auto& c : b) {
        s = s * 1103515245u + 12345u;
        c = static_cast<uint8_t>(s >> 16);
        if (c == avoid) c = static_cast<uint8_t>(avoid + 1);
    }
    return b;
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Runs a command (no shell) with its output thrown away; returns its exit code.
inline int run_command(const std::vector<std::string>& argv, const fs::path& cwd = {}) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The median of `v` (0 for none).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    if (n == 0) return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace benchutil
