/*
 * Opens a pty, forks a child onto its slave side, and lets the caller type, read, resize, signal
 * and reap through the master side. The methods share two process ids: pid_ is the direct child
 * and the one to reap, program_pid_ is the program itself, and they differ only under job control,
 * where a small waiting process sits between. The outcome is collected once, by poll_exit, and
 * kept in status_. wait and the destructor both end through it, and later calls answer from the
 * stored result.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vt {

namespace {

// Call it straight after the failing call, because the message is built from the current errno.
[[noreturn]] void fail_errno(const char* what) {
    throw std::runtime_error(std::string("vt::PtyProcess: ") + what + ": " + std::strerror(errno));
}

}  // namespace

std::string ExitStatus::describe() const {
    char buf[96];
    if (!ended) return "still running";
    if (exited) std::snprintf(buf, sizeof buf, "exited with code %d", code);
    else std::snprintf(buf, sizeof buf, "killed by signal %d (%s)", signal, strsignal(signal));
    return buf;
}

// Inherited variables named in `set` are dropped before the new values are appended, so a replaced
// name does not occur twice. A name in both `set` and `unset` ends up set.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& set,
                                          const std::vector<std::string>& unset) {
    auto left_out = [&](std::string_view name) {
        for (auto& [k, v] : set)
            if (name == k) return true;
        for (const std::string& u : unset) {
            // The star is cut off and the rest compared as a prefix: "LC_*" becomes "LC_" and
            // leaves out LC_ALL, while plain "LC" leaves out LC alone.
            if (!u.empty() && u.back() == '*' ? name.starts_with(std::string_view(u).substr(0, u.size() - 1))
                                              : name == u)
                return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (!left_out(entry.substr(0, entry.find('=')))) env.emplace_back(entry);
    }
    for (auto& [k, v] : set) env.push_back(k + "=" + v);
    return env;
}

PtyProcess::PtyProcess(const PtySpawn& spawn) {
    try {
        start(spawn);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptors opened so far are
        // closed here.
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        throw;
    }
}

void PtyProcess::start(const PtySpawn& spawn) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(spawn.rows);
    ws.ws_col = static_cast<unsigned short>(spawn.cols);
    // The kernel's default modes of a new pty are a cooked shell terminal.
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) fail_errno("openpty");
    // The child's copies on 0, 1 and 2 made by dup2 do not carry this flag, so they survive execve
    // while these originals close. A master left open in the program would keep its own terminal
    // from hanging up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Read before the fork, while the program cannot have changed the modes yet.
    if (tcgetattr(slave_, &termios_before_) != 0) fail_errno("tcgetattr");

    // Everything the child needs is built before fork, so the child only
    // makes system calls.
    std::vector<std::string> env = spawn.env;
    // The pointers refer into the strings of `env` and `args`, so neither vector may change from
    // here to execve.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{spawn.program};
    args.insert(args.end(), spawn.args.begin(), spawn.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string cwd = spawn.cwd;

    int pid_pipe[2] = {-1, -1};
    if (spawn.job_control && pipe2(pid_pipe, O_CLOEXEC) != 0) fail_errno("pipe");

    pid_ = fork();
    if (pid_ < 0) fail_errno("fork");
    if (pid_ == 0) {
        // A session of its own with the pty as controlling terminal, so
        // /dev/tty is the pty.
        setsid();
        // Only a session leader without a controlling terminal can take one, hence after setsid.
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        // Blocked and ignored signals are inherited through fork and execve, so both are reset
        // here.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH})
            ::signal(sig, SIG_DFL);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            const char msg[] = "vt::PtyProcess: cannot change directory\n";
            (void)!::write(2, msg, sizeof msg - 1);
            // _exit skips the exit handlers and stdio buffers copied from the caller, which would
            // otherwise run or be flushed twice.
            _exit(127);
        }
        if (spawn.job_control) {
            pid_t job = fork();
            if (job == 0) {
                // Into the foreground in a process group of its own.
                ::signal(SIGTTOU, SIG_IGN);
                // SIGTTOU is ignored meanwhile because tcsetpgrp from a background group would
                // stop the job. The shell makes the same setpgid call, so the group exists
                // whichever of the two runs first.
                setpgid(0, 0);
                tcsetpgrp(0, getpid());
                ::signal(SIGTTOU, SIG_DFL);
                execve(argv[0], argv.data(), envp.data());
                const char msg[] = "vt::PtyProcess: cannot execute the program\n";
                (void)!::write(2, msg, sizeof msg - 1);
                _exit(127);
            }
            if (job < 0) _exit(127);
            setpgid(job, job);
            (void)!::write(pid_pipe[1], &job, sizeof job);
            // The stand-in shell: waits through stops and ends as the job did.
            for (;;) {
                int st = 0;
                // With WUNTRACED a stop is returned too; it matches neither test below and the
                // loop waits on.
                pid_t r = waitpid(job, &st, WUNTRACED);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) _exit(127);
                if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
                if (WIFSIGNALED(st)) {
                    ::signal(WTERMSIG(st), SIG_DFL);
                    // Dying of the same signal makes the caller's waitpid see a signal death. The
                    // exit below is reached only if that signal does not kill: 15 would give 143.
                    kill(getpid(), WTERMSIG(st));
                    _exit(128 + WTERMSIG(st));
                }
            }
        }
        execve(argv[0], argv.data(), envp.data());
        const char msg[] = "vt::PtyProcess: cannot execute the program\n";
        (void)!::write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    program_pid_ = pid_;
    if (spawn.job_control) {
        // The caller's write end must go first, or the read below would never see end of file when
        // the shell exits without sending an id.
        close(pid_pipe[1]);
        pid_t job = -1;
        ssize_t n;
        do {
            n = ::read(pid_pipe[0], &job, sizeof job);
        } while (n < 0 && errno == EINTR);
        close(pid_pipe[0]);
        if (n == sizeof job) program_pid_ = job;
    }
    if (!spawn.keep_terminal) {
        close(slave_);
        slave_ = -1;
    }
}

PtyProcess::~PtyProcess() {
    if (pid_ > 0 && !status_.ended) {
        // Killing the shell alone would leave the job running, so the job is killed as well.
        if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
        kill(pid_, SIGKILL);
        poll_exit(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void PtyProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("write to pty");
        }
        // The pty may accept only part of the bytes; the loop goes on with the rest and blocks
        // while the pty is full.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

size_t PtyProcess::read(std::string& out, int timeout_ms) {
    if (master_ < 0) return 0;
    size_t total = 0;
    int wait = timeout_ms;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail_errno("poll");
        }
        // A hangup can be reported together with POLLIN, so remaining output is read before the
        // loop ends.
        if (r == 0 || !(p.revents & POLLIN)) break;
        char buf[65536];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EIO: no one on the other side
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
        wait = 0;  // having got something, take only what is already there
    }
    return total;
}

const ExitStatus& PtyProcess::poll_exit(bool block) {
    // Once reaped, the process id may be reused by the system, so it is not waited for again.
    if (status_.ended || pid_ <= 0) return status_;
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG waitpid returns 0 while the child runs, and the status stays as it was.
    if (r != pid_) return status_;
    status_.ended = true;
    if (WIFEXITED(st)) {
        status_.exited = true;
        status_.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        status_.signal = WTERMSIG(st);
    }
    return status_;
}

bool PtyProcess::wait(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The end wakes the wait at once where the kernel gives a process
    // handle to poll; elsewhere it is looked for every few milliseconds.
    int ended_fd = pid_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)) : -1;
    std::string drained;
    while (!poll_exit().ended) {
        int left = 10;
        if (timeout_ms >= 0) {
            auto now = Clock::now();
            // With a timeout of 0 a program still running at the first check is killed at once.
            if (now >= until) {
                if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
                kill(pid_, SIGKILL);
                poll_exit(true);
                if (ended_fd >= 0) close(ended_fd);
                return false;
            }
            // The conversion drops fractions, so one is added: 0.4 ms left gives 1 rather than a
            // poll that returns immediately and spins.
            left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        }
        // poll skips negative descriptors, which covers a missing process handle and a closed
        // master.
        pollfd p[2] = {{master_, POLLIN, 0}, {ended_fd, POLLIN, 0}};
        int r = poll(p, 2, ended_fd >= 0 ? left : std::min(left, 10));
        if (r > 0 && (p[0].revents & POLLIN)) {
            drained.clear();
            read(drained, 0);
        } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR)) && !(p[1].revents & POLLIN)) {
            // No one holds the terminal any more; only the end is left.
            p[0].fd = -1;
            // A hung-up master makes poll return at once each time, so this pass waits on the
            // process handle alone, or just sleeps up to 10 ms without one.
            poll(&p[1], 1, ended_fd >= 0 ? left : std::min(left, 10));
        }
    }
    if (ended_fd >= 0) close(ended_fd);
    return true;
}

void PtyProcess::resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) fail_errno("TIOCSWINSZ");
}

void PtyProcess::signal(int sig) {
    // Nothing is sent after the reaping, when the id could belong to another process.
    if (program_pid_ > 0 && !status_.ended) kill(program_pid_, sig);
}

bool PtyProcess::stopped() const {
    if (program_pid_ <= 0 || status_.ended) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(program_pid_));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // "pid (name) S ...": the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    // For "7 (a) b) T 1" the last parenthesis is the one before T, so a name containing
    // parentheses does not mislead. 'T' is a stop by signal, 't' a stop under a tracer.
    return close && close[1] == ' ' && (close[2] == 'T' || close[2] == 't');
}

void PtyProcess::close_master() {
    if (master_ >= 0) close(master_);
    // The -1 keeps the destructor from closing the descriptor again and makes read return 0.
    master_ = -1;
}

termios PtyProcess::termios_now() const {
    termios t{};
    // Without the slave side open the result stays zero-filled.
    if (slave_ >= 0) tcgetattr(slave_, &t);
    return t;
}

}  // namespace vt
