// The controlling terminal taken and given back: see tty_control.h.
#include "tty_control.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "pc/machine.h"

namespace term::tty {

namespace {

// ---------------------------------------------------------------------------
// State the signal handlers use. Filled in normal context before `active` is
// set; the handlers only read it (the restore text is double-buffered so a
// resize can rebuild it while a handler may be reading the other copy).

struct TtyShared {
    int fd = -1;
    termios saved{};     // the terminal's modes before we took it
    termios raw{};       // our raw modes
    char restore[2][512]{};
    size_t restore_len[2] = {0, 0};
    volatile sig_atomic_t restore_index = 0;
    char enter[256]{};
    size_t enter_len = 0;
    int wake_write = -1;  // self-pipe: wakes the key wait
    volatile sig_atomic_t active = 0;   // the terminal is ours (raw, alternate screen)
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
};
constinit TtyShared tty;

// The signals whose default action ends the process, but for a crash's:
// each gives the terminal back, runs the stop clean-ups and ends the
// process by the same signal. The real-time signals (SIGRTMIN to SIGRTMAX,
// known at run time) are among them. SIGKILL and SIGSTOP cannot be caught;
// the signals that are ignored by default (SIGCHLD, SIGURG, SIGWINCH) keep
// that.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// The signals of a crash: the process may be broken, so only the terminal
// is given back before it ends by the signal.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int OTHER_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};

// A set of signals, one bit per signal number (bit 0: signal 1).
using SignalBits = uint64_t;
static_assert(NSIG - 1 <= 64, "one bit per signal");
constexpr SignalBits bit(int sig) { return SignalBits{1} << (sig - 1); }

// Which signals the handlers took, written before they are in place.
struct SignalsTaken {
    SignalBits ending = 0;          // ending signals taken from their default action
    SignalBits ignored_crashes = 0;  // crash signals that were ignored before
};
constinit SignalsTaken taken;

// From the raw modes until the handlers are in place every signal but a
// crash's (and the job-control stops, SIGTTOU and SIGTTIN) is held: one
// that comes meanwhile waits and then finds the handlers, instead of
// ending the process with the terminal raw. The handlers go in once the
// first screen is out (arm), so that the first screen does not wait for
// some fifty calls.
sigset_t mask_before_take;
bool holding = false;

void wake() {
    if (tty.wake_write >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(tty.wake_write, &c, 1);
    }
}

// Leaves the alternate screen, shows the cursor, resets attributes and the
// terminal modes. Async-signal-safe; the write cannot block (a stuck or
// vanished terminal loses the bytes instead).
void give_back_raw() {
    if (!tty.active) return;
    tty.active = 0;
    int flags = fcntl(tty.fd, F_GETFL);
    if (flags >= 0) fcntl(tty.fd, F_SETFL, flags | O_NONBLOCK);
    int i = tty.restore_index;
    write_all(tty.fd, tty.restore[i], tty.restore_len[i]);
    tcsetattr(tty.fd, TCSANOW, &tty.saved);
    if (flags >= 0) fcntl(tty.fd, F_SETFL, flags);
}

void reraise(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_ending(int sig) {
    give_back_raw();
    pc::run_stop_cleanups();
    reraise(sig);
}

// Sent by another process (kill, sigqueue, tgkill), not raised by a fault
// or by this process itself (abort).
bool sent_from_outside(const siginfo_t* info) {
    return info && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) &&
           info->si_pid != getpid();
}

// A crash signal that was ignored before stays ignored when another
// process sends it; a fault of this process ends it all the same (the
// kernel does not let a fault be ignored), so the terminal is given back.
void on_crash(int sig, siginfo_t* info, void*) {
    if ((taken.ignored_crashes & bit(sig)) && sent_from_outside(info)) return;
    give_back_raw();
    reraise(sig);
}

void on_winch(int) {
    int saved_errno = errno;
    tty.resized = 1;
    wake();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), struct sigaction* old = nullptr);

void on_tstp(int) {
    int saved_errno = errno;
    bool was_active = tty.active;
    give_back_raw();
    reraise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_tstp);
    if (was_active) {
        tcsetattr(tty.fd, TCSANOW, &tty.raw);
        write_all(tty.fd, tty.enter, tty.enter_len);
        tty.active = 1;
        tty.resumed = 1;
        wake();
    }
    errno = saved_errno;
}

// A continue after a stop we did not see (SIGSTOP): the shell may have
// changed the modes meanwhile.
void on_cont(int) {
    int saved_errno = errno;
    if (tty.active) {
        tcsetattr(tty.fd, TCSANOW, &tty.raw);
        tty.resumed = 1;
        wake();
    }
    errno = saved_errno;
}

// The actions the crash and stop handlers replaced, one slot per signal
// (not one per signal number: the start writes the few it uses, on one
// page). An ending signal replaced only its default action.
constexpr int HANDLED_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,
                                   SIGTRAP, SIGSYS,  SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previous_actions[std::size(HANDLED_SIGNALS)];

struct sigaction* previous(int sig) {
    size_t i = 0;
    while (HANDLED_SIGNALS[i] != sig) ++i;  // only handled signals are asked for
    return &previous_actions[i];
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

// The handler of a signal that ends the process: every other signal waits
// while it gives the terminal back, so a second one cannot cut that short.
void install_ending(int sig, struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = on_ending;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

void install_crash(int sig, struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(sig, &sa, old);
}

bool ours(const struct sigaction& a) {
    if (a.sa_flags & SA_SIGINFO) return a.sa_sigaction == on_crash;
    return a.sa_handler == on_ending || a.sa_handler == on_tstp || a.sa_handler == on_cont ||
           a.sa_handler == on_winch;
}

// An ending signal is taken from its default action only: one that was
// ignored (nohup, a shell's background job, a shell's ignored SIGPIPE)
// stays ignored, one with a handler keeps it; either is put back before
// it can arrive.
void take_ending(int sig) {
    struct sigaction old;
    install_ending(sig, &old);
    if (old.sa_handler == SIG_DFL) taken.ending |= bit(sig);
    else sigaction(sig, &old, nullptr);
}

// Each handler in one call that also keeps the action it replaces, with
// every signal held until all of a group are in place: the crash handlers
// when the terminal becomes ours, the others when the first screen is out.
void install_crash_handlers() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    taken = SignalsTaken{};
    for (int s : CRASH_SIGNALS) {
        install_crash(s, previous(s));
        if (previous(s)->sa_handler == SIG_IGN) taken.ignored_crashes |= bit(s);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void install_other_handlers() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    for (int s : ENDING_SIGNALS) take_ending(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) take_ending(s);
    install(SIGTSTP, on_tstp, previous(SIGTSTP));
    install(SIGCONT, on_cont, previous(SIGCONT));
    install(SIGWINCH, on_winch, previous(SIGWINCH));
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Holds every signal but a crash's and the terminal's job-control stops,
// keeping the mask to go back to. SIGTTOU and SIGTTIN stay as they were: a
// program moved to the background stops at its next change of the
// terminal's modes, as it always did, instead of taking the terminal from
// the job in front.
void hold_signals() {
    if (holding) return;
    sigset_t held;
    sigfillset(&held);
    for (int s : CRASH_SIGNALS) sigdelset(&held, s);
    sigdelset(&held, SIGTTOU);
    sigdelset(&held, SIGTTIN);
    sigprocmask(SIG_BLOCK, &held, &mask_before_take);
    holding = true;
}

// Puts `action` back for `sig`, unless the program set an action of its
// own meanwhile (the machine ignores SIGXFSZ once it runs): that stays.
void put_back(int sig, const struct sigaction& action) {
    struct sigaction now;
    sigaction(sig, &action, &now);
    if (!ours(now)) sigaction(sig, &now, nullptr);
}

void uninstall_all() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        if (taken.ending & bit(s)) put_back(s, dfl);
    for (int s : CRASH_SIGNALS) put_back(s, *previous(s));
    for (int s : OTHER_SIGNALS) put_back(s, *previous(s));
}

}  // namespace

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // terminal gone or full: give up, never hang
        p += w;
        n -= static_cast<size_t>(w);
    }
}

Expected<int> open_terminal() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Unexpected{"no terminal (cannot open /dev/tty)"};
    if (tcgetattr(fd, &tty.saved) != 0) {
        ::close(fd);
        return Unexpected{"no terminal (/dev/tty is not a terminal)"};
    }
    return fd;
}

Expected<int> take(int fd) {
    int wake_pipe[2];
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return Unexpected{std::string("cannot set up the terminal: ") + std::strerror(errno)};
    tty.fd = fd;
    tty.wake_write = wake_pipe[1];

    // Raw input without translations: 8-bit clean, CR stays CR, no flow
    // control, no signal keys; output unprocessed, so a line feed only
    // moves down (the optimiser's cursor motions count on that).
    termios t = tty.saved;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    // Held from here, not before the modes change: a program started in
    // the background stops in tcsetattr (SIGTTOU) with nothing held, so a
    // signal sent to the stopped job ends it as it always did.
    hold_signals();
    tty.raw = t;
    return wake_pipe[0];
}

void set_enter_text(std::string_view enter) {
    if (enter.size() < sizeof tty.enter) {
        std::memcpy(tty.enter, enter.data(), enter.size());
        tty.enter_len = enter.size();
    }
}

void set_restore_text(std::string_view restore) {
    int next = 1 - tty.restore_index;
    size_t n = std::min(restore.size(), sizeof tty.restore[next]);
    std::memcpy(tty.restore[next], restore.data(), n);
    tty.restore_len[next] = n;
    tty.restore_index = next;
}

void activate() {
    install_crash_handlers();
    tty.active = 1;
}

void arm() {
    if (!holding) return;
    install_other_handlers();
    holding = false;
    sigprocmask(SIG_SETMASK, &mask_before_take, nullptr);
}

int fd() { return tty.fd; }
bool active() { return tty.active; }
bool resize_pending() { return tty.resized; }
bool resume_pending() { return tty.resumed; }

bool take_resize() {
    if (!tty.resized) return false;
    tty.resized = 0;
    return true;
}

bool take_resume() {
    if (!tty.resumed) return false;
    tty.resumed = 0;
    return true;
}

void drain_wake(int wake_read) {
    char drain[64];
    while (::read(wake_read, drain, sizeof drain) > 0) {
    }
}

void give_back(std::string_view last) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    write_all(tty.fd, last.data(), last.size());
    if (tty.active) {
        int i = tty.restore_index;
        write_all(tty.fd, tty.restore[i], tty.restore_len[i]);
    }
    tcsetattr(tty.fd, TCSANOW, &tty.saved);
    tty.active = 0;
    uninstall_all();
    // Signals held since the take (the handlers never went in) now find
    // their usual actions, the terminal given back.
    if (holding) old = mask_before_take;
    holding = false;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void hang_up() {
    give_back_raw();
    pc::run_stop_cleanups();
    reraise(SIGHUP);
    std::_Exit(129);
}

bool line_feed_returns() { return (tty.saved.c_oflag & OPOST) && (tty.saved.c_oflag & ONLCR); }

}  // namespace term::tty
