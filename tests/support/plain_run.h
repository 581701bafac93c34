// Runs a program the way a script does: in a session of its own with no
// controlling terminal (setsid), standard input from /dev/null or from
// given bytes, standard output and error captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace plainrun {

struct Result {
    std::string out, err;
    int code = -1;  // exit code, or 128 + signal
};

inline std::string slurp(int fd) {
    std::string s;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Runs argv[0] with argv in `dir`. `input` feeds standard input when
// `use_input` is set (through a temporary file, so any size works);
// otherwise standard input is /dev/null.
inline Result run(const std::vector<std::string>& argv, const std::string& dir, const std::string* input = nullptr) {
    char out_t[] = "/tmp/plainrun_out_XXXXXX", err_t[] = "/tmp/plainrun_err_XXXXXX", in_t[] = "/tmp/plainrun_in_XXXXXX";
    int out = ::mkstemp(out_t), err = ::mkstemp(err_t);
    ::unlink(out_t);
    ::unlink(err_t);
    int in = -1;
    if (input) {
        in = ::mkstemp(in_t);
        ::unlink(in_t);
        if (::write(in, input->data(), input->size()) != static_cast<ssize_t>(input->size())) std::abort();
        ::lseek(in, 0, SEEK_SET);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        if (!input) in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    ::close(out);
    ::close(err);
    if (in >= 0) ::close(in);
    return r;
}

// One case of the command-line conventions, run without a terminal.
struct Convention {
    std::string name;
    std::vector<std::string> args;
    std::string out_prefix;  // standard output begins so ("" : empty)
    std::string err;         // standard error, exactly ("*" : one line, any text)
    int code;
};

// Runs `program` with the case's arguments in `cwd` and checks its exit
// code and output.
inline void expect_convention(const std::string& program, const std::string& cwd, const Convention& c) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = run(argv, cwd);
    EXPECT_EQ(r.code, c.code);
    if (c.out_prefix.empty()) EXPECT_EQ(r.out, "");
    else EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix) << r.out;
    if (c.err == "*") {
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace plainrun
