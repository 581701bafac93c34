/* spawn: starts a program and reports its own resource use.
 *
 *   spawn REPORT PROGRAM [ARG...]
 *
 * Forks PROGRAM, waits for it with wait4() and writes one line to the file
 * REPORT (created or emptied):  START_NS USER_US SYS_US MAXRSS_KB STATUS
 * START_NS is CLOCK_MONOTONIC just before the fork. Exits with the
 * program's exit code (128 + signal when it was killed).
 *
 * The benchmark driver starts programs through this small process so that
 * the child's peak memory is the program's own: Linux carries the RSS of
 * the process that forked over into the child's ru_maxrss, and this one is
 * far smaller than the driver. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: spawn REPORT PROGRAM [ARG...]\n");
        return 2;
    }
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 126;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    pid_t pid = fork();
    if (pid < 0) return 126;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    while (wait4(pid, &status, 0, &ru) < 0) {
    }
    dprintf(fd, "%lld %lld %lld %ld %d\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
            (long long)ru.ru_utime.tv_sec * 1000000LL + ru.ru_utime.tv_usec,
            (long long)ru.ru_stime.tv_sec * 1000000LL + ru.ru_stime.tv_usec, ru.ru_maxrss, status);
    close(fd);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
