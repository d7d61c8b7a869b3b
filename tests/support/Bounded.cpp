/*
 * Runs work in a forked child under resource limits and brings back its exit code and memory
 * growth. The exit code travels through the wait status; the growth goes through a pipe, since an
 * exit status holds only 8 bits. The parent reads the pipe first, which blocks until the child
 * reports or dies, and then collects the child.
 */
#include "Bounded.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define BOUNDED_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOUNDED_ASAN 1
#endif
#endif

namespace test {

namespace {

// Resident and virtual size of this process in kB, from /proc.
void currentSizes(long& residentKb, long& virtualKb)
{
    residentKb = virtualKb = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return;
    long pages = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2) {
        const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
        virtualKb = pages * pageKb;
        residentKb = resident * pageKb;
    }
    std::fclose(f);
}

}  // namespace

BoundedRun runBounded(const std::function<int()>& work, std::size_t memoryBytes, int cpuSeconds)
{
    BoundedRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        close(pipeFds[0]);
        platform::setMessageHandler([](const platform::Message&) {});
        long residentKb = 0, virtualKb = 0;
        currentSizes(residentKb, virtualKb);
        rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds)};
        setrlimit(RLIMIT_CPU, &cpu);
        // Work that blocks instead of computing is ended by the clock.
        alarm(static_cast<unsigned>(cpuSeconds) * 4 + 10);
#ifndef BOUNDED_ASAN
        // The limit counts what is already mapped, so the allowance is added to the present
        // virtual size.
        const rlim_t space = static_cast<rlim_t>(virtualKb) * 1024 + memoryBytes;
        rlimit as{space, space};
        setrlimit(RLIMIT_AS, &as);
#endif
        const int code = work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in kB on Linux, as residentKb is.
        const long growth = usage.ru_maxrss - residentKb;
        if (write(pipeFds[1], &growth, sizeof growth) != sizeof growth) _exit(255);
        // _exit leaves out the exit handlers and static destructors inherited from the parent; a
        // code of 256 would arrive as 0.
        _exit(code & 0xff);
    }
    // While the parent held a write end, read would never see the end of the pipe after a killed
    // child.
    close(pipeFds[1]);
    long growth = 0;
    const bool reported = read(pipeFds[0], &growth, sizeof growth) == sizeof growth;
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    run.finished = reported && WIFEXITED(status);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakGrowthKb = growth;
    return run;
}

bool underAddressSanitizer()
{
#ifdef BOUNDED_ASAN
    return true;
#else
    return false;
#endif
}

}  // namespace test
