// A program started in a pseudo-terminal of its own: the one pty driver of
// the end-to-end tests, the fault tests and the benchmarks.
//
//   vt::PtyProcess p({.program = "/path/to/lumeda", .env = vt::environment_with({{"TERM", "xterm"}})});
//   p.write("\x1bOP");                  // bytes the program reads as typed
//   std::string out;
//   while (p.read(out, 100) > 0) {}     // what it wrote, as it comes
//   p.wait();                           // and p.status() tells how it ended
//
// The program leads a session of its own with the pty as its controlling
// terminal (so /dev/tty is the pty), with the default signal dispositions
// and no signal blocked. Nothing of the caller's is inherited but the
// environment given.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

// How the program ended.
struct ExitStatus {
    bool ended = false;   // reaped
    bool exited = false;  // normal exit (code valid); else killed by `signal`
    int code = -1;
    int signal = 0;
    std::string describe() const;
};

struct PtySpawn {
    std::string program;               // path of the executable
    std::vector<std::string> args;     // argv[1..]
    std::string cwd;                   // working directory; empty: inherit
    std::vector<std::string> env;      // the whole environment, NAME=value
    int rows = 25;
    int cols = 80;
    // Start the program as a job-control shell would: a stand-in shell leads
    // the session and the program runs in its own foreground process group.
    // Needed for SIGTSTP, which the kernel does not act on for a process
    // group without a parent in its session. The exit status is the
    // program's.
    bool job_control = false;
    // Keep the pty's own side open here too, so that output is never lost
    // and the terminal's modes can be read. Off, closing the master side
    // (close_master) hangs the program's terminal up.
    bool keep_terminal = true;
};

// The caller's environment with `set` added or replacing, and the names in
// `unset` left out (a name ending in '*' leaves out every name it begins).
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& set,
                                          const std::vector<std::string>& unset = {});

class PtyProcess {
public:
    // Starts the program. Throws std::runtime_error when the pty or the
    // process cannot be made (a missing executable shows as exit code 127).
    explicit PtyProcess(const PtySpawn& spawn);
    // Kills the program (SIGKILL) if it still runs and reaps it.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return program_pid_; }  // the program's own process

    // Writes all of `bytes` for the program to read.
    void write(std::string_view bytes);
    // Appends what the program wrote to `out`, waiting at most `timeout_ms`
    // for the first bytes (0: only what is there), then taking what is
    // already there. Returns the bytes read: 0 on a timeout and once no one
    // holds the other side.
    size_t read(std::string& out, int timeout_ms);
    // Reaps the program if it ended (waiting for its end with `block`).
    const ExitStatus& poll_exit(bool block = false);
    // Waits for the end, at most `timeout_ms` (-1: without a limit). False
    // when it did not come: the program is killed and reaped then. Output
    // meanwhile is read and dropped, so that a program writing to a full
    // pty can end. status() tells how it ended.
    bool wait(int timeout_ms = -1);
    const ExitStatus& status() const { return status_; }

    // New size: the kernel sends SIGWINCH to the foreground process group.
    void resize(int rows, int cols);
    void signal(int sig);  // to the program
    bool stopped() const;  // stopped (by SIGTSTP or the like)
    // Closes the master side: without keep_terminal the program's terminal
    // is hung up.
    void close_master();
    // The pty's modes before the start and now (keep_terminal only).
    const termios& termios_before() const { return termios_before_; }
    termios termios_now() const;

private:
    void start(const PtySpawn& spawn);

    pid_t pid_ = -1;          // our child: the program, or the stand-in shell
    pid_t program_pid_ = -1;  // the program
    int master_ = -1;
    int slave_ = -1;
    termios termios_before_{};
    ExitStatus status_;
};

}  // namespace vt
