// Runs one command with its standard streams redirected to files and prints
// its wall time, CPU time, peak resident set and exit status on one line:
//
//   measure IN OUT ERR COMMAND [ARG...]
//   -> "wall=0.123456 cpu=0.120000 hwm_kib=3840 maxrss_kib=3900 status=0"
//
// The peak resident set is read from the child's own /proc/PID/status
// (VmHWM) at the moment it exits, caught with ptrace's exit event. That is
// the high-water mark of the program's own address space only. The rusage
// figure (maxrss_kib) is printed too, but it can include the launcher's
// pages held between fork and exec, so it is only a fallback: when ptrace is
// not allowed, hwm_kib is 0 and the caller uses maxrss_kib.
//
// status is the exit status, or 128 + the signal number for a child killed
// by a signal.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long vm_hwm_kib(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

void redirect(const char* path, int fd, int flags) {
    int f = open(path, flags, 0644);
    if (f < 0 || dup2(f, fd) < 0) {
        std::perror(path);
        _exit(127);
    }
    close(f);
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: measure IN OUT ERR COMMAND [ARG...]\n");
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        redirect(argv[1], 0, O_RDONLY);
        redirect(argv[2], 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(argv[3], 2, O_WRONLY | O_CREAT | O_TRUNC);
        // Failure here only loses the exact peak figure; the run goes on.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[4], argv + 4);
        std::perror(argv[4]);
        _exit(127);
    }

    bool traced = false;
    long hwm = 0;
    int status = 0;
    rusage usage{};
    for (;;) {
        if (wait4(pid, &status, 0, &usage) < 0) {
            if (errno == EINTR) continue;
            std::perror("wait4");
            return 2;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        int sig = WSTOPSIG(status);
        int event = status >> 16;
        if (!traced && sig == SIGTRAP && event == 0) {
            // The stop after the first exec: ask for the exit event, and
            // for later execs (a wrapper script) as events, not SIGTRAPs.
            const long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC;
            traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                            reinterpret_cast<void*>(options)) == 0;
            sig = 0;
        } else if (sig == SIGTRAP && event == PTRACE_EVENT_EXEC) {
            sig = 0;
        } else if (sig == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            hwm = vm_hwm_kib(pid);
            sig = 0;
        }
        // Any other stop is a signal meant for the child: pass it on.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
    }
    clock_gettime(CLOCK_MONOTONIC, &end);

    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    double wall = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    std::printf("wall=%.6f cpu=%.6f hwm_kib=%ld maxrss_kib=%ld status=%d\n", wall,
                seconds(usage.ru_utime) + seconds(usage.ru_stime), hwm, usage.ru_maxrss, code);
    return 0;
}
